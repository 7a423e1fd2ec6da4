/*
 * Draws one glossary term and keeps the list of its text pages. SetTerm stores the term and layout
 * and collects the page numbers; after that the owner moves pageIndex, and Draw shows whatever
 * page it points at on the next frame. Sheet art is looked up anew for each draw and left out when
 * its group is not loaded, while the text is printed regardless. The texts share one global
 * printer, so the style is reset before each of them.
 */
#include "game/menu/system/glossary_term_view.h"

#include <cstdio>

#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr u32 kBoxSprite = 1, kTitleSprite = 4, kFrameSprite = 0, kFrameCentreSprite = 3, kFrameSideSprite = 2;
constexpr u32 kPageLines = 10;
// The title bar is 792 wide (186 to 978), so a name of 720 leaves 36 at either end. Page text
// starts at 132 and wraps at 1032, 18 inside the ruled bars on both sides.
constexpr f32 kNameWidth = 720, kTextWrap = 900;

// Sprite n of the glossary sheet from whichever group holds it. The HUD
// group never does, and the battle load fills it on the loader thread while
// the load screen's tips draw: it is not looked at.
const SUiSpriteRecord* SheetSprite(u32 n) {
  for (u32 g = 0; g < kUiGroupCount; ++g) {
    const CUiResourceGroup& group = g_UiResourceGroups[g];
    // The first group holding the sheet decides the answer, even if its sprite is null; later
    // groups are not tried.
    if (g != kUiHudGroup && group.HasSheet(CGlossaryTermView::kSheet)) return group.GetSprite(CGlossaryTermView::kSheet, n);
  }
  return nullptr;
}

void DrawSprite(u32 n, f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  if (const SUiSpriteRecord* sprite = SheetSprite(n)) {
    const f32 at[4] = {l, t, r, b};
    g_Renderer2D.DrawSpriteInRect(*sprite, at, layer, alpha, nullptr, true);
  }
}

void DrawSlices(u32 n, f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  const SUiSpriteRecord* sprite = SheetSprite(n);
  if (!sprite) return;
  const SUiSpriteRect& texels = GetSpriteRect(*sprite);
  // The division is done in floats so that widths not divisible by three keep their fraction: 96
  // texels are cut at 32 and 64, 100 at 33.3 and 66.7.
  const f32 third = static_cast<f32>(texels.w) / 3;
  g_Renderer2D.DrawThreeSliceSprite(sprite, l, t, r, b, third, 2 * third, layer, alpha, nullptr, 1.0f);
}

}  // namespace

// Only the transitions end here: an owner closing with the view waits for it.
u32 CGlossaryTermView::Update(f32) {
  if (state == kOpening && IsAnimDone()) state = kOpen;
  if (state == kClosing && IsAnimDone()) state = kHidden;
  return 0;
}

void CGlossaryTermView::SetTerm(i32 value, u32 layoutFlag) {
  term = value;
  layout = layoutFlag;
  pageIndex = 0;
  // A negative term must not reach the cast: -1 would become 4294967295. It gets no pages instead.
  pageCount = value >= 0 ? glossary::CollectPages(static_cast<u32>(value), pages) : 0;
}

void CGlossaryTermView::Draw(u32 layer) {
  if (term < 0 || static_cast<u32>(term) >= glossary::kTermCount) return;
  const bool browse = layout == kBrowseLayout;
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  // Just the left and top are used. The sizes below are fixed, so a rect of another size moves the
  // box but does not scale it.
  const f32 L = at[0], T = at[1];
  const u8 alpha = GetAlpha();

  DrawSprite(kBoxSprite, L + 4, T + 4, L + 1160, T + (browse ? 608 : 692), layer, alpha);
  if (const SUiSpriteRecord* bar = GetCommonSprite(60)) {
    // Event layout offsets are 90 more than the browse ones, which leaves room for the frame drawn
    // at the end.
    const f32 top = browse ? 150 : 240;
    for (u32 k = 0; k < 10; ++k) {
      const f32 r[4] = {L + 114, T + top + 42 * static_cast<f32>(k), L + 1050, T + top + 12 + 42 * static_cast<f32>(k)};
      g_Renderer2D.DrawSpriteInRect(*bar, r, layer, alpha, nullptr, true);
    }
  }
  const f32 titleTop = browse ? 24 : 114;
  DrawSlices(kTitleSprite, L + 186, T + titleTop, L + 978, T + titleTop + 60, layer, alpha);

  CTextPrinter& p = g_TextPrinter;
  // The name, narrowed a point at a time until it fits; the height stays.
  const char* name = glossary::GetTermName(static_cast<u32>(term));
  p.ResetStyle();
  p.size = p.lineHeight = 36;
  // The comma measures first and then compares, so w is fresh on each pass. The size test ends the
  // loop for a name that cannot fit.
  for (f32 w = 0; p.size > 1 && (p.MeasureWidth(name, &w, nullptr, 1), w > kNameWidth);) p.size -= 1;
  p.alignment = 2;
  p.SetColor(176);
  p.SetOutlineColor(177);
  p.SetAlpha(alpha);
  p.Print(name, L + 582, T + titleTop + 30, layer);

  if (pageIndex < pageCount) {
    const char* text = glossary::GetPageText(pages[pageIndex]);
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    // Line height 30 plus spacing 12 makes 42, the step between the bars above. Shrinking below
    // changes the size alone, so this sum stays.
    p.lineSpacing = 12;
    p.wrapWidth = static_cast<i32>(kTextWrap);
    for (u32 lines = 0; p.size > 1 && (p.MeasureF(text, nullptr, nullptr, &lines, 1), lines > kPageLines);)
      p.size -= 1;
    p.SetColor(1);
    p.SetAlpha(alpha);
    p.Print(text, L + 132, T + (browse ? 123 : 213), layer);
  }

  if (pageCount > 1) {
    // Two u32 values of ten digits, the slash and the terminator need 22 characters.
    char counter[24];
    std::snprintf(counter, sizeof counter, "%u/%u", pageIndex + 1, pageCount);
    p.ResetStyle();
    p.size = p.lineHeight = 30;
    p.alignment = 2;
    p.fixedAdvanceOn = 1;
    p.fixedAdvance = 22;  // three quarters of the size
    p.SetColor(1);
    p.SetAlpha(alpha);
    p.Print(counter, L + 582, T + (browse ? 561 : 651), layer);
  }

  if (!browse) {
    // The frame ends at T + 114, where the title bar begins. Its ornaments mirror around 462, half
    // of 924.
    const f32 fl = L + 120, ft = T + 18;
    DrawSlices(kFrameSprite, fl, ft, fl + 924, ft + 96, layer, alpha);
    DrawSprite(kFrameCentreSprite, fl + 306, ft + 12, fl + 618, ft + 84, layer, alpha);
    DrawSprite(kFrameSideSprite, fl + 210, ft + 18, fl + 294, ft + 78, layer, alpha);
    DrawSprite(kFrameSideSprite, fl + 630, ft + 18, fl + 714, ft + 78, layer, alpha);
  }
}

CGlossaryTermView* CreateGlossaryTermView(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CGlossaryTermView>(allocator);
}
