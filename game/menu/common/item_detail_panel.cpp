/*
 * Rebuilds the whole panel on every Draw from two fields, itemId and mode, which SetItem fills.
 * One left and top edge, L and T, is worked out first, and the plate, name, stars, description and
 * bars hang off it. All text goes through the shared g_TextPrinter, so each text block starts with
 * ResetStyle. FitGlyphWidth leaves its result in that printer's size, where the print that follows
 * picks it up.
 */
#include "game/menu/common/item_detail_panel.h"

#include "game/data/item_data.h"
#include "game/data/text_bank.h"
#include "game/data/texts.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kDetailTitleList = 6, kDetailTitleEntry = 394;
constexpr f32 kDetailModeShift = 30;
constexpr u32 kDetailStarSprite = 39;
constexpr f32 kDetailNameBox[4] = {138, 72, 432, 36};  // x, y, w, h
constexpr f32 kDetailDescription[2] = {54, 156};
constexpr i32 kDetailWrap = 600;
constexpr u32 kDetailMaxLines = 3;
constexpr u32 kDetailDescriptionBytes = 1024;

// The largest glyph width (from `size` down to 1) at which measure() is at
// most `limit`; the printer's size is left at it.
template <class Measure>
void FitGlyphWidth(f32 size, f32 limit, Measure measure) {
  CTextPrinter& p = g_TextPrinter;
  // measure must depend on p.size, the one value that changes between calls. lineHeight is left
  // alone, so letters get narrower but not shorter. At width 1 the loop ends even if the text is
  // still over the limit.
  p.size = size;
  while (p.size > 1.0f && measure() > limit) p.size -= 1.0f;
}

}  // namespace

bool CItemDetailPanel::Init(orgl::IMemoryAllocator*) {
  rect[0] = rect[1] = 0;
  rect[2] = kWidth;
  rect[3] = kHeight;
  return true;
}

void CItemDetailPanel::Draw(u32 layer) {
  // Checked before any look-up: the table holds items 0-285 only.
  if (itemId < 0 || static_cast<u32>(itemId) >= kItemCount) return;
  const u32 item = static_cast<u32>(itemId);
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(item);
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const f32 L = at[0], T = at[1] - (mode == kTitleMode ? 0.0f : kDetailModeShift);
  const u8 alpha = GetAlpha();
  CTextPrinter& p = g_TextPrinter;

  // The top edge is at[1], not T, so without the title only the bottom edge moves up: the frame is
  // 306 high in mode 1 and 276 otherwise.
  const f32 frame[4] = {L, at[1], L + kWidth, T + kHeight};
  if (mode == kTitleMode) {
    DrawCommonFrame62(frame, layer, alpha);
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    p.alignment = 2;
    p.SetColor(1);
    p.SetAlpha(alpha);
    p.Print(g_MenuTextBank.GetText(kDetailTitleList, kDetailTitleEntry), L + 54 + 300, T + 30 + 15, layer);
  } else {
    DrawCommonFrame63(frame, layer, alpha);
  }

  const f32 plate[4] = {L + 18, T + 60, L + 690, T + 120};
  const u8 plateColour[4] = {255, 255, 255, alpha};
  DrawCommonFrame56(plate, layer, plateColour);

  // The name, condensed one glyph-width step at a time to the box's width.
  const bool material = record && record->category == eITEM_MATERIAL;
  const f32 nameX = L + kDetailNameBox[0], nameY = T + kDetailNameBox[1];
  const f32 boxW = kDetailNameBox[2], boxH = kDetailNameBox[3];
  p.ResetStyle();
  p.lineHeight = boxH;
  if (material) {
    FitGlyphWidth(boxH, boxW, [&] { return GetItemNameWidth(item, boxH); });
    // The label is placed by its left edge, so it is measured again at the final width and centred
    // by hand: a 400 px label in the 432 px box starts 16 px in.
    const f32 width = GetItemNameWidth(item, boxH);
    DrawItemLabelSquare(item, nameX + (boxW - width) / 2, nameY, p.size, boxH, layer, 0, alpha);
  } else {
    const char* name = g_ItemTable.GetName(item);
    FitGlyphWidth(boxH, boxW, [&] {
      f32 w = 0;
      p.MeasureWidth(name, &w, nullptr, 1);
      return w;
    });
    p.alignment = 2;
    p.SetColor(0);
    p.SetAlpha(alpha);
    p.Print(name, nameX + boxW / 2, nameY + boxH / 2, layer);
  }

  if (material && record) {
    if (const SUiSpriteRecord* star = GetCommonSprite(kDetailStarSprite)) {
      // Grade counts from 0, so grade 2 draws three stars. They are 36 px apart and centred on L +
      // 354: n = 3 gives x = L + 300, 336 and 372.
      const f32 n = static_cast<f32>(record->grade) + 1;
      for (u32 k = 0; k <= record->grade; ++k) {
        const f32 x = L + 354 - 18 * n + 36 * static_cast<f32>(k);
        const f32 r[4] = {x, T + 110, x + 48, T + 158};
        g_Renderer2D.DrawSpriteInRect(*star, r, layer, alpha, nullptr, true);
      }
    }
  }

  // The description, condensed until it takes at most three lines.
  char description[kDetailDescriptionBytes] = {};
  // Items of other categories, and those without a record, keep the empty buffer and show no
  // description.
  if (material) {
    CTextPrinter::CopyText(description, sizeof description, GetItemDescription(item));
  } else if (record && record->category == eITEM_CATEGORY_1) {
    (void)g_ItemTable.FormatDescription(static_cast<u32>(g_ItemTable.GetSubIndex(item)), description,
                                        sizeof description);
  }
  p.ResetStyle();
  p.lineHeight = 30;
  p.lineSpacing = 10;
  p.wrapWidth = kDetailWrap;
  // Here the limit is a line count, not a width: the same helper narrows the glyphs until Measure
  // reports three lines or fewer.
  FitGlyphWidth(30, static_cast<f32>(kDetailMaxLines), [&] {
    u32 lines = 0;
    p.Measure(description, nullptr, nullptr, &lines, 1);
    return static_cast<f32>(lines);
  });
  p.SetColor(1);
  p.SetAlpha(alpha);
  p.Print(description, L + kDetailDescription[0], T + kDetailDescription[1], layer);

  // The text starts at T + 156 and advances 30 + 10 px a line, so its lines end at 186, 226 and
  // 266, where the bars begin. Changing lineHeight or lineSpacing means moving these too.
  for (const f32 y : {186.0f, 226.0f, 266.0f}) {
    const f32 r[4] = {L + 36, T + y, L + 36 + 636, T + y + 12};
    DrawCommonBar60(r, layer, alpha);
  }
  p.ResetStyle();
}

CItemDetailPanel* CreateItemDetailPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CItemDetailPanel>(allocator);
}
