/*
 * Draws the tab bar and times the jump of its arrow. Flash loads the time in seconds, Update
 * drains it frame by frame, and Draw turns what is left into a shift in pixels. LabelSize and Draw
 * both work on the shared g_TextPrinter and reset it when done, so no size or colour leaks into
 * later text. NextSelectTab holds no state and just picks an index.
 */
#include "game/menu/battleentry/tab_header.h"

#include "game/data/text_bank.h"
#include "game/menu/battleentry/hint_bar_part.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace {

constexpr u32 kTabLabelList = 6, kTabLabelFirst = 47, kTabLabelColour = 68;
constexpr u32 kTabIconSprite = 153, kTabArrowSprite = 25, kTabButtonSprite = 2;
constexpr f32 kTabLabelSize = 30, kTabLabelLimit = 240;

void TabSprite(const SUiSpriteRecord* sprite, f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  if (!sprite) return;
  const f32 r[4] = {x, y, x + w, y + h};
  g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, nullptr, true);
}

}  // namespace

u32 NextSelectTab(u32 current, const u32 (&enabled)[2]) {
  const u32 other = current == 0 ? 1 : 0;
  return enabled[other] ? other : current;
}

u32 CBattleSelectTabHeader::Update(f32 dt) {
  // dt counts frames, so the division gives seconds: at 60 frames per second a dt of 1 takes 1/60
  // s off, and the 0.2 s last 12 steps.
  flash -= dt / static_cast<f32>(UiFramesPerSecond());
  // What single-precision steps leave of the flash counts as run out.
  if (flash < CHintBarPart::kPulseRest) flash = 0.0f;
  return CMenuPart::Update(dt);
}

f32 CBattleSelectTabHeader::LabelSize(const char* text) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.size = p.lineHeight = kTabLabelSize;
  // The floor of 1 ends the search for a text that never fits; such a label is then drawn wider
  // than the limit.
  while (p.size > 1.0f) {
    f32 w = 0;
    p.MeasureWidth(text, &w, nullptr, 1);
    if (w <= kTabLabelLimit) break;
    p.size -= 1.0f;
  }
  const f32 size = p.size;
  p.ResetStyle();
  return size;
}

void CBattleSelectTabHeader::Draw(u32 layer) {
  f32 at[4];
  GetRect(at);
  ApplySlide(at);
  const f32 L = at[0], T = at[1];
  const u8 alpha = GetAlpha();
  const f32 bar[4] = {L, T, L + 576, T + 96};
  DrawCommonBar51(bar, layer, alpha);
  TabSprite(GetCommonSprite(kTabIconSprite), L + 132, T + 18, 60, 48, layer, alpha);
  const char* label = g_MenuTextBank.GetText(kTabLabelList, kTabLabelFirst + (tab == kGoalTab ? 1 : 0));
  CTextPrinter& p = g_TextPrinter;
  // Must come before the size and colour are set, since LabelSize resets the printer on its way
  // out.
  const f32 size = LabelSize(label);
  p.size = p.lineHeight = size;
  p.SetColor(static_cast<i32>(kTabLabelColour));
  p.SetAlpha(alpha);
  p.Print(label, L + 198, T + 30, layer);
  p.ResetStyle();
  TabSprite(GetMenuSheetSprite(kTabButtonSprite), L + 468, T + 27, 36, 36, layer, alpha);
  // The arrow jumps at once and glides back evenly: with 0.1 s left the shift is 0.1 / 0.2 * 5 =
  // 2.5 px.
  const f32 shift = flash / kFlashTime * kFlashReach;
  TabSprite(GetCommonSprite(kTabArrowSprite), L + 492 + shift, T + 18, 36, 48, layer, alpha);
}
