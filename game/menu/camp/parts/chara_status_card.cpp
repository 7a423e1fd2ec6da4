/*
 * Draws one character's status card from the roster record each time it is asked, keeping only the
 * character index, the badge choice and the inherited panel state between draws. Every piece is
 * placed as an offset from one slid origin, so the whole card moves together. The helpers share
 * the global text printer: a text style is begun first, then adjusted, then printed, because
 * beginning a style discards the previous one. An index beyond the roster gets the empty frames
 * alone.
 */
#include <algorithm>
#include <cstdio>

#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace cs = chara_status;

namespace chara_status_card_draw {

constexpr u32 kLabelList = 6;  // menu bank
constexpr u32 kLevelLabel = 121, kExpLabel = 123, kCounterLabel = 124, kFirstKindLabel = 103;
constexpr u32 kFixedKindChara = 65, kFixedKind = 4, kKindCount = 5;
// Indexed by weapon kind, in step with the labels that start at kFirstKindLabel: kind 2 takes icon
// 128 and label 105. Kinds 0 and 4 share an icon.
constexpr u32 kKindIcons[kKindCount] = {126, 125, 128, 127, 126};
constexpr u32 kPortraitBase = 16196, kPortraitGroup = 8, kPortraitSet = 1;
constexpr u32 kOutlineEight = 3;
constexpr f32 kRowStep = 54, kNameRoom = 216;
constexpr u8 kPlate[3] = {64, 24, 12};
constexpr u8 kExpColour[4] = {96, 224, 252, 255};

// Rows 1, 3 and 4: a stat's total over its base.
struct SCardStat {
  u32 row, label, stat;
  // Value at which the gauge is full; a total of 300 against 600 fills half.
  f32 cap;
  u8 total[4];
  u8 base[4];
};
constexpr SCardStat kStats[3] = {
    {1, 108, 0, 497, {208, 252, 192, 255}, {112, 240, 120, 255}},
    {3, 110, 1, 600, {248, 184, 160, 255}, {248, 96, 112, 255}},
    {4, 111, 2, 497, {232, 252, 212, 255}, {180, 240, 120, 255}},
};
constexpr u32 kExpRow = 0, kPipRow = 2, kPipLabel = 109;

const char* Label(u32 entry) { return g_MenuTextBank.GetText(kLabelList, entry); }

// Turns card-relative edges into absolute ones: left, top, right, bottom, not width and height.
void At(f32 out[4], const f32 o[2], f32 left, f32 top, f32 right, f32 bottom) {
  out[0] = o[0] + left, out[1] = o[1] + top, out[2] = o[0] + right, out[3] = o[1] + bottom;
}

void BeginText(u32 colour, f32 size, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.size = p.lineHeight = size;
}

// The glyph width lowered a point at a time (the height stays) while the
// text is wider than `room`.
void NarrowTo(const char* text, f32 room) {
  CTextPrinter& p = g_TextPrinter;
  f32 width = 0;
  p.MeasureWidth(text, &width, nullptr, 1);
  while (p.size > 1.0f && width > room) {
    p.size -= 1.0f;
    p.MeasureWidth(text, &width, nullptr, 1);
  }
}

void DrawSprite(const SUiSpriteRecord* sprite, const f32 r[4], u32 layer, u8 alpha) {
  if (sprite) g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

}  // namespace chara_status_card_draw
namespace cscd = chara_status_card_draw;

// The index is stored unchecked; Draw does the range test before using it on the roster.
void CCharaStatusCard::SetChara(u32 charaIndex, u32 badge) {
  chara = charaIndex;
  badgeForm = badge;
}

void CCharaStatusCard::Draw(u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  const u8 alpha = GetAlpha();
  // The slide is added here once; everything below is relative to this corner.
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  // 1. Frames and bars.
  cscd::At(r, o, 0, 0, kWidth, kHeight);
  DrawCommonFrame63(r, layer, alpha);
  cscd::At(r, o, -6, -6, kWidth + 6, kHeight + 6);
  DrawCommonFrame99(r, layer, alpha);
  if (chara >= kRosterCharaCount) return;  // no roster record to show
  const CCharaGrowth& record = g_RosterData.m_growth[chara];
  const CEquipItem* weapon = cs::CarriedWeapon(chara, record);
  cscd::At(r, o, 36, 498, 402, 510);
  DrawCommonBar60(r, layer, alpha);
  cscd::At(r, o, 60, 120, 204, 168);
  DrawCommonBar121(r, layer, alpha);
  cscd::At(r, o, 192, 156, 396, 168);
  DrawCommonBar122(r, layer, alpha);

  // 2. Level.
  cscd::BeginText(cs::kLabelColour, 30, alpha);
  cscd::At(r, o, 90, 132, 150, 162);
  CCharaStatusPanel::DrawLabel(cscd::Label(cscd::kLevelLabel), r, layer);
  char text[128];
  std::snprintf(text, sizeof text, "%d", static_cast<i32>(record.m_level));
  cscd::BeginText(cs::kNumberColour, 36, alpha);
  // Alignment is changed for the level number only and put back straight after printing.
  p.alignment = 1;
  p.Print(text, o[0] + 300, o[1] + 126, layer);
  p.alignment = 0;

  // 3. Experience, the three stats and the pips.
  auto rowLabel = [&](u32 row, u32 entry) {
    const f32 dy = cscd::kRowStep * static_cast<f32>(row);
    cscd::At(r, o, 60, 174 + dy, 204, 222 + dy);
    DrawCommonBar121(r, layer, alpha);
    cscd::BeginText(cs::kLabelColour, 30, alpha);
    cscd::At(r, o, 90, 186 + dy, 150, 216 + dy);
    CCharaStatusPanel::DrawLabel(cscd::Label(entry), r, layer);
    cscd::At(r, o, 162, 186 + dy, 378, 222 + dy);
  };
  rowLabel(cscd::kExpRow, cscd::kExpLabel);
  DrawFramedGaugeB(r, record.GetExpRatio(), layer, alpha, cscd::kExpColour, true);
  for (const cscd::SCardStat& s : cscd::kStats) {
    rowLabel(s.row, s.label);
    const f32 total = static_cast<f32>(record.GetTotalStat(s.stat, weapon));
    // The total goes down first and the base follows in the same rectangle, so the stretch between
    // them shows what is added to the base. A total of 620 over a cap of 600 is held at 1.
    DrawFramedGaugeB(r, std::min(total / s.cap, 1.0f), layer, alpha, s.total, true);
    DrawFramedGaugeB(r, static_cast<f32>(record.m_stats[s.stat]) / s.cap, layer, alpha, s.base, false);
  }
  rowLabel(cscd::kPipRow, cscd::kPipLabel);
  cs::DrawSegmentsAt(record.m_rankA, r, layer, alpha);

  // 4. Weapon kind.
  const u32 kind = chara == cscd::kFixedKindChara ? cscd::kFixedKind : record.m_type;
  if (kind < cscd::kKindCount) {
    cscd::At(r, o, 42, 453, 102, 501);
    cscd::DrawSprite(GetCommonSprite(cscd::kKindIcons[kind]), r, layer, alpha);
    const char* name = cscd::Label(cscd::kFirstKindLabel + kind);
    cscd::BeginText(cs::kNumberColour, 30, alpha);
    cscd::NarrowTo(name, 390 - 102);
    p.Print(name, o[0] + 102, o[1] + 465, layer);
  }

  // 5. The counter.
  cscd::BeginText(cs::kTitleColour, 30, alpha);
  // Outline settings must follow BeginText, which resets the style; the next BeginText drops them
  // again before the number.
  p.SetOutlineColor(cs::kTitleOutlineColour);
  p.SetEdge(cscd::kOutlineEight);
  p.Print(cscd::Label(cscd::kCounterLabel), o[0] + 108, o[1] + 516, layer);
  cscd::BeginText(cs::kNumberColour, 36, alpha);
  std::snprintf(text, sizeof text, "%d", record.m_rankB);
  p.Print(text, o[0] + 270, o[1] + 510, layer);

  // 6. Name plate.
  cscd::At(r, o, 72, 36, 414, 96);
  const u8 plate[4] = {cscd::kPlate[0], cscd::kPlate[1], cscd::kPlate[2], alpha};
  DrawCommonFrame56(r, layer, plate);
  GetPersonName(chara, text, sizeof text, true, 0);
  cscd::BeginText(cs::kNameColour, 36, alpha);
  // The buffer now holds the name, replacing the counter digits already printed.
  cscd::NarrowTo(text, cscd::kNameRoom);
  p.Print(text, o[0] + 126, o[1] + 48, layer);

  // 7. Portrait.
  const SUiSpriteRecord* portrait = nullptr;
  u8 portraitAlpha = alpha;
  if (portraitSource == kPortraitByRecord) {
    portrait = g_ImageBank.Group(cscd::kPortraitGroup).GetSpriteClamped(cscd::kPortraitBase + g_CharaParamTable.GetRecordId(chara, false));
  } else if (portraitSource == kPortraitByIndex && g_ImageBank.Set(cscd::kPortraitSet).IsInitialized()) {
    portrait = g_ImageBank.GetSprite(cscd::kPortraitBase + chara);
    // Portraits picked by index are drawn fully opaque and do not follow the card's alpha.
    portraitAlpha = 255;
  }
  cscd::At(r, o, 30, 24, 114, 108);
  cscd::DrawSprite(portrait, r, layer, portraitAlpha);

  // 8. Badge.
  cscd::At(r, o, 123, -18, 315, 18);
  cscd::DrawSprite(GetCommonSprite(badgeForm == 0 ? cs::kFirstBadgeSprite : cs::kOtherBadgeSprite), r, layer, alpha);
  // Leaves the shared printer without this card's style for whoever prints next.
  p.ResetStyle();
}
