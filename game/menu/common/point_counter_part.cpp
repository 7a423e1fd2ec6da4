/*
 * Draws a points bar whose number either follows the roster's points or stays at a given value.
 * ResetPointCounter and ShowValue each set the number and the mode together; Update moves the
 * number only in rolling mode, and Draw picks the label from the same mode. Both texts go through
 * the shared text printer, so its style is reset after each print.
 */
#include "game/menu/common/point_counter_part.h"

#include <cstdio>

#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_factory.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace {

constexpr f32 kBar[4] = {0, 12, 534, 84};  // corner to corner
constexpr f32 kIcon[4] = {0, 0, 96, 84};
constexpr f32 kLabelAt[2] = {94, 30};
constexpr f32 kLabelMaxWidth = 188;
constexpr f32 kValueRight[2] = {480, 30};
constexpr f32 kTextSize = 36;
constexpr i32 kTextColour = 1;

// Shifts a corner-to-corner box by (x, y); the size stays the same.
void PlaceRect(const f32 in[4], f32 x, f32 y, f32 out[4]) {
  out[0] = in[0] + x;
  out[1] = in[1] + y;
  out[2] = in[2] + x;
  out[3] = in[3] + y;
}

}  // namespace

CPointCounterPart* CreatePointsPanel(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CPointCounterPart>(allocator);
}

void CPointCounterPart::ResetPointCounter() {
  shown = g_RosterData.m_points;
  labelSwitch = kRolling;
}

void CPointCounterPart::ShowValue(u32 value) {
  shown = value;
  labelSwitch = kFixed;
}

u32 CPointCounterPart::Update(f32 dt) {
  const u32 result = CMenuPart::Update(dt);
  // The base update has already run, so the update that completes the opening can also roll the
  // first point.
  if (state != kOpen || labelSwitch != kRolling) return result;
  // One point a frame whatever the frame length, so gains count visibly.
  const u32 points = g_RosterData.m_points;
  // Both tests use one copy of the points, so a step up cannot be undone by the next line: 40
  // toward 41 gives 41, and 41 > 41 is false.
  if (shown < points) ++shown;
  if (shown > points) --shown;
  return result;
}

void CPointCounterPart::Draw(u32 layer) {
  const f32 ox = rect[0] + GetSlideX(slideKind), oy = rect[1] + GetSlideY(slideKind);
  const u8 alpha = GetAlpha();
  f32 r[4];
  PlaceRect(kBar, ox, oy, r);
  DrawCommonBar85(r, layer, alpha);
  if (const SUiSpriteRecord* icon = GetCommonSprite(kIconSprite)) {
    PlaceRect(kIcon, ox, oy, r);
    g_Renderer2D.DrawSpriteInRect(*icon, r, layer, alpha, nullptr, true);
  }

  CTextPrinter& p = g_TextPrinter;
  const char* label = g_MenuTextBank.GetText(kLabelList, labelSwitch == kFixed ? kGainedLabel : kPointsLabel);
  if (label) {
    p.SetEdge(0);
    p.SetColor(kTextColour);
    p.size = p.lineHeight = kTextSize;
    // A long translation shrinks to the space before the number.
    while (p.size > 1.0f) {
      f32 width = 0;
      p.MeasureWidth(label, &width, nullptr, 1);
      if (width <= kLabelMaxWidth) break;
      p.size -= 1.0f;
    }
    p.Print(label, ox + kLabelAt[0], oy + kLabelAt[1], layer);
    p.ResetStyle();
  }

  // Enough for the largest u32, which has ten digits, and the terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%u", shown);
  p.SetEdge(0);
  p.SetColor(kTextColour);
  p.alignment = 1;
  p.fixedAdvanceOn = 1;
  // Every digit advances 36 * 3 / 4 = 27 pixels, so the number does not jitter while it rolls.
  p.fixedAdvance = static_cast<u32>(kTextSize * 3.0f / 4.0f);
  p.size = p.lineHeight = kTextSize;
  p.Print(number, ox + kValueRight[0], oy + kValueRight[1], layer);
  p.ResetStyle();
}
