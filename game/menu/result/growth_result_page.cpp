/*
 * Shows the party one member at a time after a battle: portrait, growth figures compared with the
 * record from before, and the messages and pop-ups that follow from the difference. Reset has to
 * come first, then AddPartyMember, then opening the page. ShowPartyMember loads the two records
 * into the page and hands the status panel pointers to them; the panel stamps its badges, and
 * StepFlow waits for that before it works through the pop-ups. RunMessageChecks runs beside it
 * with the tier and rank messages. In kWaitDecide a button press moves to the next member, or
 * closes the page with 1 after the last.
 */
#include "game/menu/result/growth_result_page.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "game/data/chara_rules.h"
#include "game/data/chara_upgrades.h"
#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/hud/hud_common.h"
#include "game/menu/common/money_overlay_page.h"
#include "game/menu/growth/chara_upgrade_layout.h"
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_services.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/lists/weapon_panels.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/digit_strip.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace growth_result_local {
constexpr u32 kHudGroup = 2;
// The portrait and name plate numbers are bases to which a chara number is added: chara 12 uses
// sheets 16633 and 17478.
constexpr u32 kPortraitSheet = 16621, kNamePlateSheet = 17466, kTierSheet = 17218, kGainsSheet = 17222;
// The rank sprites run downwards from kFirstRankSprite: value 0 is sprite 143 and value 6 is
// sprite 137.
constexpr u32 kTierEmpty = 136, kTierFilled = 135, kUpArrow = 157, kFirstRankSprite = 143;
constexpr u32 kGainsSprite = 81;
constexpr u32 kPopupLayer = 8, kPlateLayer = 8;
constexpr u32 kTextList = 5, kLabelList = 6;
// The chara class, held to 3 at most, is added to the first number, giving texts 103 to 106; 107
// is kept for the linked cap chara.
constexpr u32 kGroupNameText = 103, kLinkedGroupText = 107;
constexpr u32 kStageALabel = 125, kStageCLabel = 124, kTierLabel = 127, kWeaponLabel = 132;
constexpr u32 kGainsTitle = 283, kPointsText = 404;
// Rects are left, top, right, bottom, written as origin plus size.
constexpr f32 kStatusRect[4] = {984, 126, 984 + 822, 126 + 642};
constexpr f32 kPortraitRect[4] = {120, 120, 120 + 960, 120 + 960};
constexpr f32 kGainsRect[4] = {1260, 768, 1260 + 546, 768 + 192};
constexpr f32 kMoneyRect[4] = {1302, 54, 1302 + 534, 54 + 84};
constexpr u32 kMaxTierPips = 5;
constexpr u32 kWeaponLevelForFullGauge = 5;
constexpr u32 kStageBPips = 3;
// Stage rows of the upgrade screen's lock bits: stage A, B, C and the level cap.
constexpr u32 kStageRows[4] = {1, 2, 3, 5};

const SUiSpriteRecord* Hud(u32 sheet, u32 n) { return HudSprite(&g_UiResourceGroups[kHudGroup], sheet, n); }

// Accepts a null record and draws nothing, so callers can pass on a lookup's result unchecked.
void Sprite(const SUiSpriteRecord* s, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha, const u8* colour = nullptr) {
  if (!s) return;
  const f32 r[4] = {x, y, x + w, y + h};
  g_Renderer2D.DrawSpriteInRect(*s, r, layer, alpha, colour, true);
}

// Reads three bytes of `rgb` and takes the alpha separately, so three-byte colour tables are
// enough here.
void Fill(f32 x, f32 y, f32 w, f32 h, const u8* rgb, u8 alpha, u32 layer) {
  const u8 c[4] = {rgb[0], rgb[1], rgb[2], alpha};
  (void)g_Renderer2D.FillRectXY(x, y, x + w, y + h, c, layer, true);
}

// Size lowered by 1 until the text is narrower than `limit` (not below 1).
f32 FitSize(const char* text, f32 size, f32 limit) {
  // The printer is left at the last size tried. Callers rely on or undo this: PrintText resets the
  // style afterwards, and the status panel's Draw measures the text again at that size.
  CTextPrinter& p = g_TextPrinter;
  for (;; size -= 1) {
    p.size = size;
    p.lineHeight = size;
    f32 w = 0, h = 0;
    (void)p.MeasureWidth(text, &w, &h, 0);
    // The size test ends the loop for a text that never fits. The width must be strictly smaller,
    // so a text exactly `limit` wide is still shrunk by one step.
    if (w < limit || size <= 1) return size;
  }
}

// A `limit` of 0 prints at the given size and a negative `outline` prints without one. The style
// is reset on both sides so that nothing leaks from or into other users of the shared printer.
void PrintText(const char* text, f32 x, f32 y, f32 size, i32 colour, i32 align, u8 alpha, u32 layer, f32 limit = 0,
               i32 outline = -1) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = limit > 0 ? FitSize(text, size, limit) : size;
  p.lineHeight = p.size;
  p.alignment = align;
  p.SetColor(colour);
  if (outline >= 0) {
    p.SetOutlineColor(outline);
    p.SetEdge(2);
  }
  p.SetAlpha(alpha);
  (void)p.Print(text, x, y, layer);
  p.ResetStyle();
}

// A missing text becomes an empty string, so the result can go straight to measuring and
// formatting.
const char* MenuText(u32 list, u32 entry) {
  const char* t = g_MenuTextBank.GetText(list, entry);
  return t ? t : "";
}

// `out` is terminated first, so a number that is no chara yields an empty name; `size` must be at
// least 1.
void CharaName(u32 chara, char* out, u32 size) {
  out[0] = '\0';
  if (chara < growth_result::kNoChara) GetPersonName(chara, out, size, false, 0);
}

bool PopupShowing() { return !IsPopupPanelHidden(); }

u32 PointGain() { return menu::BattlePointsGained(); }

}  // namespace growth_result_local
namespace grl = growth_result_local;

// ---- rules -------------------------------------------------------------------------------------------

namespace growth_result {

// Badge numbers follow the positions in DrawStages, not the order of the ranks. Badge 1 has no
// rule and answers false, so it is neither stamped nor drawn.
bool BadgeCheck(u32 badge, const CCharaGrowth& growth) {
  switch (badge) {
    case 0:
      return CanUpgradeRankC(growth);
    case 2:
      return CanUpgradeRankA(growth);
    case 3:
      return CanUpgradeRankD(growth);
    case 4:
      return CanUpgradeRankB(growth);
    default:
      return false;
  }
}

bool CanPromote(const CCharaGrowth& growth) { return HasAnyUpgrade(growth); }

// Compares tiers, not levels: a level gained inside the same tier does not count as a rise.
bool HasTierRisen(const CCharaGrowth& before, const CCharaGrowth& after) {
  return after.GetLevelTierValue() > before.GetLevelTierValue();
}

// One cleared lock bit among the four rows is enough; the feature is off only while all four are
// set.
bool IsPromotionFeatureOn() {
  for (u32 row : grl::kStageRows)
    if (!g_ProgressData.IsBitSet(CCharaUpgradeMenuPage::kLockBit + row)) return true;
  return false;
}

// Gives the weapon in slot 1 of the chara's owner entry if it is learned but not yet announced,
// otherwise kNoWeapon. Each lookup is range checked before its result is used as an index or flag
// offset. The answer changes once StepFlow sets the announced flag, so a caller that needs the
// weapon later has to keep it.
u32 UnannouncedWeapon(u32 chara) {
  if (chara >= kNoChara) return kNoWeapon;
  const u32 owner = GetWeaponOwnerOf(chara);
  if (owner >= kWeaponOwnerCount) return kNoWeapon;
  const u32 weapon = GetWeaponSlotIndex(owner, 1);
  if (weapon >= kWeaponIdCount) return kNoWeapon;
  return IsGameFlagSet(kFlagWeaponLearned + weapon) && !IsGameFlagSet(kFlagWeaponAnnounced + weapon) ? weapon
                                                                                                     : kNoWeapon;
}

// Progress within the current rank, from 0 to 1. It is full at the highest rank and from weapon
// level 5 on, whatever the points say.
f32 WeaponGaugeRatio(const CCharaGrowth& growth, u32 weaponLevel) {
  if (weaponLevel >= grl::kWeaponLevelForFullGauge || growth.m_weaponRank >= kMaxWeaponRank) return 1.0f;
  return std::min(static_cast<f32>(growth.m_rankPoints) / static_cast<f32>(kRankPointsPerRank), 1.0f);
}

// A missing earlier record, an unknown stat and a lowered value all give 0, which keeps the
// unsigned subtraction from wrapping: 100 to 120 gives 20, 120 to 100 gives 0.
u32 StatGain(const CCharaGrowth* before, const CCharaGrowth& after, u32 stat) {
  if (!before || stat >= kStatCount || after.m_stats[stat] <= before->m_stats[stat]) return 0;
  return after.m_stats[stat] - before->m_stats[stat];
}

// The stored step counts from 0 and is shown from 1. A step of 9 shows as 10 for the linked cap
// chara, whose limit is 11, and as 8 for anyone else.
u32 ShownStageA(const CCharaGrowth& growth) {
  return std::min<u32>(growth.m_growthStep + 1u, growth.m_charaId == kLinkedCapChara ? 11 : 8);
}

}  // namespace growth_result
namespace gr = growth_result;

// ---- portrait and gains ------------------------------------------------------------------------------

void CGrowthPortraitPart::Draw(u32 layer) {
  if (chara >= gr::kNoChara - 1) return;  // 69, the custom chara, has no sheet
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  if (const SUiSpriteRecord* s = grl::Hud(grl::kPortraitSheet + chara, 0))
    g_Renderer2D.DrawSpriteInRect(*s, r, layer, GetAlpha(), nullptr, true);
}

void CGrowthGainsPanel::Draw(u32 layer) {
  f32 r[4];
  // Only the rect's top left corner is used; the frame and its contents have fixed sizes and move
  // with the slide.
  GetRect(r);
  ApplySlide(r);
  const f32 x = r[0], y = r[1];
  const u8 a = GetAlpha();
  const f32 frame[4] = {x, y, x + 546, y + 192};
  DrawCommonFrame63(frame, layer, a);
  const f32 bar[4] = {x + 30, y + 48, x + 516, y + 60};
  DrawCommonBar60(bar, layer, a);
  grl::PrintText(grl::MenuText(grl::kLabelList, grl::kGainsTitle), x + 54, y + 18, 30, 1, 0, a, layer);
  grl::Sprite(grl::Hud(grl::kGainsSheet, grl::kGainsSprite), x + 78, y + 66, 120, 120, layer, a);
  char text[128];
  // The formatter takes signed values, so the unsigned points are capped before the cast;
  // otherwise a huge count would turn negative.
  const i32 value = static_cast<i32>(std::min<u32>(points, 0x7FFFFFFF));
  (void)FormatValues(text, sizeof text, grl::MenuText(grl::kLabelList, grl::kPointsText), &value, 1);
  grl::PrintText(text, x + 198, y + 120, 36, 1, 0, a, layer);
  if (weapon < gr::kNoWeapon) {
    // Image number 0 means the weapon has no picture, and the bank is not asked for it.
    const u32 image = GetWeaponImageId(weapon);
    if (const SUiSpriteRecord* s = image ? g_ImageBank.GetSprite(image) : nullptr)
      grl::Sprite(s, x + 360, y + 66, 120, 102, layer, a);
  }
}

// ---- status panel ------------------------------------------------------------------------------------

bool CGrowthStatusPanel::Init(orgl::IMemoryAllocator* allocator) {
  // Badges made before a failed allocation stay in the array, where Term can find them.
  for (CStampIcon*& badge : badges) {
    badge = CMenuObject::Create<CStampIcon>(allocator);
    if (!badge) return false;
  }
  return true;
}

void CGrowthStatusPanel::Term(orgl::IMemoryAllocator* allocator) {
  for (CStampIcon*& badge : badges) {
    CMenuObject::Destroy(allocator, badge);
    badge = nullptr;
  }
}

// Keeps the pointers, not copies, so both records must stay alive and in place while the panel
// shows them. A null `before` turns off gains and arrows. Resetting the badges removes the
// previous member's stamps before the new round starts.
void CGrowthStatusPanel::Set(const CCharaGrowth* after, const CCharaGrowth* before, u32 position) {
  growth = after;
  roster = before;
  partyPosition = position;
  for (CStampIcon* badge : badges)
    if (badge) badge->Reset();
  badgeTimer = kBadgeFrames;
  badgeIndex = 0;
  subState = kStamping;
}

bool CGrowthStatusPanel::BadgesApply() const {
  return growth && gr::IsPromotionFeatureOn() && growth->m_charaId != gr::kUnpromotedChara;
}

// RunMessageChecks uses this to hold its messages back until the last stamp has come down.
bool CGrowthStatusPanel::IsBadgeLanding() const {
  for (const CStampIcon* badge : badges)
    if (badge && badge->IsVisible() && badge->mode == CStampIcon::kLanding) return true;
  return false;
}

u32 CGrowthStatusPanel::Update(f32 dt) {
  (void)CMenuPart::Update(dt);
  if (!IsVisible()) return 0;
  for (CStampIcon* badge : badges) (void)badge->Step(dt);
  // kStamped passes to kDone on the next update of the visible panel; kDone is what StepFlow waits
  // for.
  if (subState == kStamped) {
    subState = kDone;
  } else if (subState == kStamping && !grl::PopupShowing()) {
    // The countdown stands still while a pop-up is showing, so no badge is stamped behind it.
    badgeTimer -= dt;
    if (badgeTimer > 0) return 0;
    if (BadgesApply()) {
      // Stamps one badge per countdown and resumes behind the last one. With badges 0 and 3 due,
      // the first expiry stamps 0, the second passes over 1 and 2 and stamps 3, and the third
      // finds none and ends the round.
      for (u32 i = badgeIndex; i < gr::kBadges; ++i) {
        if (!gr::BadgeCheck(i, *growth)) continue;
        badges[i]->SetAnimate(1);
        badges[i]->timer = 0;
        badges[i]->Open();
        UiPlaySe(kSeBadge);
        badgeTimer = kBadgeFrames;
        badgeIndex = i + 1;
        return 0;
      }
    }
    badgeTimer = kLastWait;
    // Set even when no badge applied: RunMessageChecks takes this value as the sign that stamping
    // is over.
    badgeIndex = gr::kBadges;
    subState = kStamped;
  }
  return 0;
}

void CGrowthStatusPanel::DrawRows(f32 x, f32 y, u32 layer, u8 a) const {
  static constexpr f32 kRowY[8] = {120, 180, 264, 324, 384, 444, 504, 564};
  // What each row shows: a stat number from 0 to 4, 5 for experience, or -1 for a row that gets
  // only its label here because its figures are drawn by DrawStages.
  static constexpr i32 kRowStat[8] = {-1, 5, 0, -1, 1, 2, 3, 4};
  static constexpr u32 kTotalColour[6] = {94, 86, 88, 89, 92, 90};  // experience, stats 0-4
  static constexpr u32 kBaseColour[6] = {82, 74, 76, 77, 80, 78};
  // The stat value that fills the gauge, per stat: 120 in stat 0 fills 120 / 497, about 24
  // percent.
  static constexpr u32 kMaximum[5] = {497, 600, 497, 501, 494};
  static constexpr u8 kGainColour[4] = {112, 204, 255, 255};
  // The modulo keeps owner and slot inside the roster's weapon table, whatever the record holds.
  const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(growth->m_charaId) % kWeaponOwnerCount,
                                                       growth->m_equippedWeapon % kWeaponSlotCount, false);
  for (u32 row = 0; row < 8; ++row) {
    const f32 ry = y + kRowY[row];
    const f32 label[4] = {x + 60, ry, x + 60 + 144, ry + 48};
    DrawStatBadge(row, label, layer, a);
    const i32 stat = kRowStat[row];
    if (stat < 0) continue;
    const f32 gx = x + 162, gy = ry + 12;
    const u32 colourRow = stat == 5 ? 0 : static_cast<u32>(stat) + 1;
    f32 total = 0, base = 0;
    if (stat == 5) {
      // Experience has no weapon share, so both gauges get the same length.
      total = base = growth->GetExpRatio();
    } else {
      const f32 m = static_cast<f32>(kMaximum[stat]);
      total = static_cast<f32>(growth->GetTotalStat(static_cast<u32>(stat), weapon)) / m;
      base = static_cast<f32>(growth->m_stats[stat]) / m;
    }
    u8 colour[4];
    const f32 gauge[4] = {gx, gy, gx + 216, gy + 36};
    // The total, which takes the weapon into account, is drawn first and the chara's own value
    // over it. The order matters: drawn the other way round, the total would cover the own value.
    DrawFramedGaugeA(gauge, std::clamp(total, 0.0f, 1.0f), layer, a, TableColourBytes(kTotalColour[colourRow], a, colour),
                     true);
    DrawFramedGaugeA(gauge, std::clamp(base, 0.0f, 1.0f), layer, a, TableColourBytes(kBaseColour[colourRow], a, colour),
                     false);
    // The gain compares the chara's own stats, so a change of weapon does not show up as growth.
    const u32 gain = stat == 5 ? 0 : gr::StatGain(roster, *growth, static_cast<u32>(stat));
    if (gain == 0) continue;
    u8 c[4] = {kGainColour[0], kGainColour[1], kGainColour[2], a};
    const f32 px = gx + 150, py = gy + 12;
    grl::PrintText("+", px, py, 24, 1, 0, a, layer);
    // As many digit cells as the gain has (at most three).
    DrawCommonNumber(static_cast<i32>(std::min<u32>(gain, 999)), px + 24, py, 24, 24, layer, c);
  }
}

void CGrowthStatusPanel::DrawStages(f32 x, f32 y, u32 layer, u8 a) const {
  static constexpr u8 kOn[3] = {228, 132, 164}, kOff[3] = {96, 96, 96};
  // The first m_rankA of the three pips are lit: a value of 2 colours two and leaves the third
  // grey.
  for (u32 i = 0; i < grl::kStageBPips; ++i)
    grl::Fill(x + 168 + 66 * i, y + 342, 72, 24, i < growth->m_rankA ? kOn : kOff, a, layer);
  if (BadgesApply()) {
    static constexpr f32 kBadgeAt[gr::kBadges][2] = {{18, 114}, {18, 174}, {18, 318}, {402, 114}, {402, 174}};
    for (u32 i = 0; i < gr::kBadges; ++i) {
      if (!gr::BadgeCheck(i, *growth) || !badges[i]->IsVisible()) continue;
      // The badges are placed at every draw because x and y already contain the panel's slide; a
      // position set once would stay behind while the panel moves.
      badges[i]->rect[0] = x + kBadgeAt[i][0];
      badges[i]->rect[1] = y + kBadgeAt[i][1];
      badges[i]->rect[2] = badges[i]->rect[0] + 60;
      badges[i]->rect[3] = badges[i]->rect[1] + 60;
      badges[i]->Render(layer);
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(growth->m_level));
  grl::PrintText(text, x + 228 + 72, y + 127, 36, 1, 1, a, layer);
  const u32 labels[3] = {grl::kStageALabel, grl::kStageCLabel, grl::kTierLabel};
  for (u32 i = 0; i < 3; ++i) {
    grl::PrintText(grl::MenuText(grl::kLabelList, labels[i]), x + 468, y + 126 + 60 * i, 30, 65, 0, a, layer, 216, 66);
    const f32 bar[4] = {x + 450, y + 156 + 60 * i, x + 786, y + 168 + 60 * i};
    DrawCommonBar60(bar, layer, a);
  }
  std::snprintf(text, sizeof text, "%u", gr::ShownStageA(*growth));
  grl::PrintText(text, x + 726, y + 120, 36, 1, 1, a, layer);
  std::snprintf(text, sizeof text, "%u", static_cast<u32>(growth->m_rankB));
  grl::PrintText(text, x + 726, y + 180, 36, 1, 1, a, layer);
  // Capped to the number of pips, so that a higher tier still matches a pip and keeps its arrow.
  const u32 tier = std::min(growth->GetLevelTierValue(), grl::kMaxTierPips);
  const bool rose = roster && gr::HasTierRisen(*roster, *growth);
  for (u32 i = 0; i < grl::kMaxTierPips; ++i) {
    const f32 px = x + 576 + 30 * i, py = y + 240;
    grl::Sprite(grl::Hud(grl::kTierSheet, i < tier ? grl::kTierFilled : grl::kTierEmpty), px, py, 30, 30, layer, a);
    // The arrow sits above the last filled pip only: at tier 3 that is the third. Tier 0 matches
    // no pip.
    if (rose && i + 1 == tier) grl::Sprite(GetCommonSprite(grl::kUpArrow), px, py - 30, 30, 30, layer, a);
  }
}

void CGrowthStatusPanel::DrawWeapon(f32 x, f32 y, u32 layer, u8 a) const {
  static constexpr u8 kGauge[3] = {76, 232, 220}, kGaugeWithRoster[3] = {200, 252, 252};
  const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(growth->m_charaId) % kWeaponOwnerCount,
                                                       growth->m_equippedWeapon % kWeaponSlotCount, false);
  grl::PrintText(grl::MenuText(grl::kLabelList, grl::kWeaponLabel), x + 468, y + 396, 30, 65, 0, a, layer, 60);
  const f32 bar[4] = {x + 450, y + 426, x + 786, y + 438};
  DrawCommonBar60(bar, layer, a);
  // An empty slot leaves out the name alone; badge, gauge and rank are still drawn.
  if (weapon && !weapon->IsEmpty()) {
    if (const char* name = GetWeaponName(weapon->weaponId))
      grl::PrintText(name, x + 552, y + 396, 30, 1, 0, a, layer, 210);
  }
  const f32 label[4] = {x + 468, y + 438, x + 612, y + 486};
  DrawStatBadge(8, label, layer, a);
  const u32 level = weapon ? weapon->rank : 0;
  const f32 ratio = gr::WeaponGaugeRatio(*growth, level);
  // With an earlier record this bar shows the present progress and a slimmer one on top shows the
  // old. Half a rank now and a quarter before give widths of 102 and 48.
  grl::Fill(x + 582, y + 462, 204 * ratio, 24, roster ? kGaugeWithRoster : kGauge, a, layer);
  // From weapon level 5 on both ratios would be full, so the comparison and the arrow are dropped.
  if (roster && level < grl::kWeaponLevelForFullGauge) {
    grl::Fill(x + 588, y + 466, 192 * gr::WeaponGaugeRatio(*roster, level), 16, kGauge, a, layer);
    if (growth->m_weaponRank > roster->m_weaponRank)
      grl::Sprite(GetCommonSprite(grl::kUpArrow), x + 438, y + 474, 72, 48, layer, a);
  }
  // Below weapon level 5 the chara's weapon rank picks the sprite, from there on the weapon's own
  // level does. The cap of 6 keeps the number inside the run of rank sprites.
  const u32 value = std::min<u32>(level < grl::kWeaponLevelForFullGauge ? growth->m_weaponRank : level, 6);
  grl::Sprite(GetCommonSprite(grl::kFirstRankSprite - value), x + 414, y + 432, 60, 60, layer, a);
}

void CGrowthStatusPanel::Draw(u32 layer) {
  if (!growth) return;
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  const f32 x = r[0], y = r[1];
  const u8 a = GetAlpha();
  const u32 chara = growth->m_charaId;
  const f32 frame[4] = {x, y, x + 822, y + 642};
  DrawCommonFrame63(frame, layer, a);
  const f32 outer[4] = {x - 6, y - 6, x + 828, y + 648};
  DrawCommonFrame99(outer, layer, a);
  const u8 nameBand[4] = {64, 24, 12, a};
  const f32 band[4] = {x + 72, y + 36, x + 798, y + 96};
  DrawCommonFrame56(band, layer, nameBand);
  char name[96];
  grl::CharaName(chara, name, sizeof name);
  grl::PrintText(name, x + 126, y + 48, 36, 68, 0, a, layer, 8 * 36);
  const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
  // The linked cap chara passes even without a record, and the choice below reads `record` only
  // for the others, where it is known not to be null.
  if (record || chara == gr::kLinkedCapChara) {
    const u32 group = chara == gr::kLinkedCapChara ? grl::kLinkedGroupText
                                                    : grl::kGroupNameText + std::min<u32>(record->charaClass, 3);
    const char* groupName = grl::MenuText(grl::kLabelList, group);
    g_TextPrinter.ResetStyle();
    // The size is fitted here rather than in PrintText because the resulting width also places the
    // emblem, which moves left as the name grows: a width of 150 puts its left edge at x + 546, a
    // width of 210 at x + 486.
    const f32 size = grl::FitSize(groupName, 30, 210);
    f32 w = 0, h = 0;
    (void)g_TextPrinter.MeasureWidth(groupName, &w, &h, 0);
    grl::PrintText(groupName, x + 762, y + 54, size, 1, 1, a, layer);
    const f32 emblem[4] = {x + 486 - (w - 210), y + 42, x + 546 - (w - 210), y + 90};
    DrawCharaKindIcon(chara, emblem, layer, a);
  }
  if (chara < gr::kNoChara) {
    if (const SUiSpriteRecord* icon = g_ImageBank.GetSprite(GetPortraitImageId(chara, false)))
      grl::Sprite(icon, x + 30, y + 24, 84, 84, layer, a);
  }
  DrawRows(x, y, layer, a);
  DrawStages(x, y, layer, a);
  DrawWeapon(x, y, layer, a);
}

// ---- page --------------------------------------------------------------------------------------------

CMenuWindow* CreateGrowthResultPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGrowthResultPage>(allocator);
}

bool CGrowthResultPage::OnInit(orgl::IMemoryAllocator* allocator) {
  portrait = CMenuObject::Create<CGrowthPortraitPart>(allocator);
  status = CMenuObject::Create<CGrowthStatusPanel>(allocator);
  gains = CMenuObject::Create<CGrowthGainsPanel>(allocator);
  money = CreateMoneyPart(allocator);
  // The parts are checked together after all four attempts; those that were made stay in their
  // members for OnTerm. Child slot 1 is left unset.
  if (!portrait || !status || !gains || !money || !AllocChildren(allocator, 5)) return false;
  // The page opens its parts itself: none is waited for when it opens.
  SetChild(0, portrait, kDefaultChildLayer, true, false, false, false);
  SetChild(2, status, kDefaultChildLayer, true, false, false, false);
  SetChild(3, gains, kDefaultChildLayer, true, false, false, false);
  SetChild(4, money, kDefaultChildLayer, true, false, false, false);
  money->SnapToValue();
  std::copy(std::begin(grl::kMoneyRect), std::end(grl::kMoneyRect), money->rect);
  return true;
}

void CGrowthResultPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, portrait);
  CMenuObject::Destroy(allocator, status);
  CMenuObject::Destroy(allocator, gains);
  CMenuObject::Destroy(allocator, money);
  portrait = nullptr;
  status = nullptr;
  gains = nullptr;
  money = nullptr;
}

// Prepares the page for a new party and must run before AddPartyMember, since it empties the list.
void CGrowthResultPage::Reset(bool battleWon) {
  captionMessage = kCaption;
  iconGroup = kHeaderTitle;
  iconIndex = -1;
  current = count = 0;
  std::fill(std::begin(party), std::end(party), gr::kNoChara);
  won = battleWon ? 1 : 0;
  if (money) {
    IMenuBattleResults* results = menu::BattleResults();
    // The sum is made in 64 bits so that it cannot wrap, then cut to the counter's largest value
    // before the cast.
    const u64 amount = u64{g_RosterData.m_money} + (results ? results->MoneyGain() : 0u);
    money->displayed = static_cast<i32>(std::min<u64>(amount, CMoneyCounter::kMaxShown));
    money->hold = 1;
  }
}

void CGrowthResultPage::AddPartyMember(u32 chara) {
  // Empty slots and surplus members are dropped without notice, and later ones close up: adding 12
  // and then 70 leaves a count of 1.
  if (chara >= gr::kNoChara || count >= kParty) return;
  party[count++] = chara;
}

void CGrowthResultPage::LoadRecords() {
  const u32 chara = CurrentChara();
  IMenuBattleResults* results = menu::BattleResults();
  after = CCharaGrowth{};
  before = CCharaGrowth{};
  hasBefore = 0;
  // The battle's record counts only when the call succeeds and it names a real chara; whatever a
  // rejected call wrote to `after` is replaced below.
  const bool fromBattle = results && current < IMenuBattleResults::kPartyPositions &&
                          results->GrowthRecord(current, after) && after.m_charaId < gr::kNoChara;
  if (chara < kRosterCharaCount) {
    hasBefore = 1;
    // The battle's copy of the earlier record comes first. The present roster entry fills in when
    // there is none.
    if (!results || !results->RosterRecordBefore(chara, before)) before = g_RosterData.m_growth[chara];
  }
  if (!fromBattle) {
    // Without the battle's record the chara shows its roster record and no gains.
    after = hasBefore ? before : CCharaGrowth{};
  }
  // Set last, because an empty fallback record carries no chara of its own and the panel takes
  // name, icon and weapon owner from this field.
  after.m_charaId = chara;
}

void CGrowthResultPage::ShowPartyMember(bool first) {
  // Has to come before status->Set, which hands out pointers to the records loaded here.
  LoadRecords();
  const u32 chara = CurrentChara();
  std::copy(std::begin(grl::kStatusRect), std::end(grl::kStatusRect), status->rect);
  status->Set(&after, hasBefore ? &before : nullptr, current);
  status->timer = 0;
  status->Open();
  portrait->chara = chara;
  std::copy(std::begin(grl::kPortraitRect), std::end(grl::kPortraitRect), portrait->rect);
  portrait->timer = 0;
  portrait->Open();
  const u32 weapon = gr::UnannouncedWeapon(chara);
  // The points are shown once, with the first member. Later members open the panel only for a
  // weapon of their own and otherwise close it. After a lost battle the panel is not opened at
  // all.
  if (first) {
    if (grl::PointGain() != 0 || weapon != gr::kNoWeapon) {
      gains->points = grl::PointGain();
      gains->weapon = weapon;
      gains->chara = chara;
      std::copy(std::begin(grl::kGainsRect), std::end(grl::kGainsRect), gains->rect);
      if (won) gains->Open();
    }
  } else {
    gains->points = 0;
    gains->weapon = weapon;
    gains->chara = chara;
    if (won && weapon != gr::kNoWeapon)
      gains->Open();
    else
      gains->Close();
  }
  // Clears the checks and the pop-up marker of the previous member; left set, they would suppress
  // this member's messages.
  tierChecked = rankChecked = messageShowing = 0;
  popupStarted = 0;
  flowState = kWaitBadges;
}

void CGrowthResultPage::OnOpen() {
  if (g_pPopupPanel) g_pPopupPanel->Hide();
  // ShowPartyMember does not close the gains panel for the first member, so one left over from an
  // earlier opening has to be hidden here.
  gains->Hide();
  money->timer = 0;
  money->Open();
  current = 0;
  if (count == 0) {
    // Nobody to show: the page waits for decide.
    flowState = kWaitDecide;
    status->Hide();
    portrait->Hide();
    return;
  }
  ShowPartyMember(true);
}

void CGrowthResultPage::UpdateInput(f32) {
  // Buttons count only once the member's flow is through and no pop-up covers the page, so a press
  // that puts a pop-up away cannot also skip the member.
  if (flowState != kWaitDecide || grl::PopupShowing()) return;
  if (!(UiGetPad(param).pressed & (menu::DecideButtonMask() | menu::CancelButtonMask()))) return;
  UiPlaySe(kSeDecide);
  ++current;
  if (current < count) {
    ShowPartyMember(false);
  } else {
    CloseWithResult(1);
  }
}

void CGrowthResultPage::RunMessageChecks() {
  // Messages wait until the last badge has been stamped and has landed.
  if (grl::PopupShowing() || status->badgeIndex < gr::kBadges || status->IsBadgeLanding()) return;
  const u32 chara = CurrentChara();
  char name[96], text[512];
  // At most one check runs per call, the tier before the rank. Each marks itself as done whether
  // or not it has something to say, so neither message can repeat for the same member.
  if (!tierChecked && !messageShowing) {
    tierChecked = 1;
    if (chara < gr::kNoChara && hasBefore && gr::IsPromotionFeatureOn() && gr::HasTierRisen(before, after)) {
      grl::CharaName(chara, name, sizeof name);
      const char* strings[1] = {name};
      (void)FormatText(text, sizeof text, grl::MenuText(grl::kTextList, kTextTierRose), S_FORMAT_ARGS{nullptr, 0, strings, 1});
      messageShowing = 1;
      // The callback clears the marker when the message ends; until then the rank check is held
      // back.
      ShowMessage(text, [](CMenuWindow* w) { static_cast<CGrowthResultPage*>(w)->messageShowing = 0; }, 0);
      UiPlaySe(kSeDecide);
    }
  } else if (!rankChecked && !messageShowing) {
    rankChecked = 1;
    if (hasBefore && after.m_weaponRank > before.m_weaponRank) {
      grl::CharaName(chara, name, sizeof name);
      const char* strings[1] = {name};
      (void)FormatText(text, sizeof text, grl::MenuText(grl::kTextList, kTextRankRose), S_FORMAT_ARGS{nullptr, 0, strings, 1});
      ShowMessage(text, nullptr, 0);
      UiPlaySe(kSeDecide);
      // A rank message sends the flow straight to kWaitDecide, from whichever state it had
      // reached.
      flowState = kWaitDecide;
    }
  }
}

// Meant to be called every frame with the same entry until it returns true. The first call shows
// the entry unless its flag says it was seen; an entry already seen returns true at once when no
// other pop-up is up.
bool CGrowthResultPage::StepPopup(u32 entry, f32 dt) {
  if (!popupStarted) {
    popupStarted = 1;
    if (g_pPopupPanel && !IsGameFlagSet(CPopupPanel::kSeenFlag + entry))
      g_pPopupPanel->Show(0, static_cast<i32>(entry), 1, 1, 1, 1);
  }
  if (grl::PopupShowing()) {
    (void)g_pPopupPanel->Step(dt);
    return false;
  }
  // Cleared so that the next entry can start its own pop-up.
  popupStarted = 0;
  return true;
}

// Takes at most one transition per call. With nothing to report, a member goes from kWaitBadges
// through kPromote, kPoints and kWeapon to kWaitDecide in four calls once the badges are done.
void CGrowthResultPage::StepFlow(f32 dt) {
  const u32 chara = CurrentChara();
  switch (flowState) {
    case kWaitBadges:
      if (status->subState == CGrowthStatusPanel::kDone) flowState = kPromote;
      break;
    case kPromote:
      flowState = gr::IsPromotionFeatureOn() && gr::CanPromote(after) ? kPromotePopup : kPoints;
      break;
    case kPromotePopup:
      if (StepPopup(kPopupPromote, dt)) flowState = kPoints;
      break;
    case kPoints:
      flowState = grl::PointGain() > 0 ? kPointsPopup : kWeapon;
      break;
    case kPointsPopup:
      if (StepPopup(kPopupPoints, dt)) flowState = kWeapon;
      break;
    case kWeapon: {
      const u32 weapon = gr::UnannouncedWeapon(chara);
      if (weapon == gr::kNoWeapon) {
        flowState = kWaitDecide;
        break;
      }
      // Marked before the message appears, so the weapon is announced once. The gains panel holds
      // its own copy of the number and keeps showing it.
      SetGameFlag(gr::kFlagWeaponAnnounced + weapon);
      ShowMessage(grl::MenuText(grl::kTextList, kTextWeapon), nullptr, 0);
      flowState = kWeaponPopup;
      break;
    }
    case kWeaponPopup:
      // Runs once the message box has closed (the window holds the page till then).
      if (StepPopup(kPopupWeapon, dt)) flowState = kWaitDecide;
      break;
    default:
      break;
  }
}

u32 CGrowthResultPage::UpdateMain(f32 dt) {
  if (count > 0) {
    RunMessageChecks();
    // Asked after the message checks, so a message opened in this very frame already stops the
    // flow. With an empty party neither runs and the page stays in kWaitDecide.
    if (!IsBoxBusy()) StepFlow(dt);
  }
  return 0;
}

void CGrowthResultPage::DrawMain(u32) {
  const u32 chara = CurrentChara();
  if (chara < gr::kNoChara) {
    const S_CHARA_RECORD* record = g_CharaParamTable.GetRecord(chara);
    // A chara whose record names a linked chara uses that one's name plate; without a record its
    // own number is used.
    const u32 n = record && record->linkedChara < gr::kNoChara ? record->linkedChara : chara;
    // The plate borrows the portrait's alpha, so the two fade together when the member changes.
    grl::Sprite(grl::Hud(grl::kNamePlateSheet + n, 0), 66, 738, 720, 192, grl::kPlateLayer, portrait->GetAlpha());
  }
  if (grl::PopupShowing()) g_pPopupPanel->Render(grl::kPopupLayer);
}
