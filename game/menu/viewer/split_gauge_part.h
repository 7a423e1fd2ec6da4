#pragma once
// A value gauge whose last portion shows as a separate coloured segment: the
// HUD's bar gauge filled to the main value (total - extra), then a segment
// of common-sheet sprite 90 for the extra; without an extra the bar's own
// end piece closes it. A status panel sets it from a character's life every
// frame. Positions on the 1920 x 1080 screen.
#include "game/hud/hud_officer_rows.h"
#include "game/ui/menu/menu_object.h"

// The bar's content: its sprite (left end piece, middle, right end piece of
// `cap` texels each end), where it sits inside the part, its full length,
// height, the value its full length stands for and its fill colour.
struct SSplitGaugeBar {
  const SUiSpriteRecord* sprite = nullptr;
  f32 cap = 8.0f;
  f32 left = 0.0f, top = 0.0f;
  f32 length = 300.0f, height = 12.0f;
  f32 rangeMax = 100.0f;
  u8 colour[4] = {255, 255, 255, 255};
};

class CSplitGaugePart : public CMenuObject {
 public:
  static constexpr u32 kSegmentSprite = 90;  // of the common sheet
  static constexpr f32 kSegmentInset = 12.0f;

  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Position, the bar's look, the extra segment's colour, the total, the
  // extra part of it and the maximum. A maximum of 0 (or less) leaves no
  // room for the segment.
  void Set(const f32 pos[2], const SSplitGaugeBar& bar, const u8 extraColour[4], f32 total, f32 extra, f32 maximum);

  // The bar's fill end from its left edge.
  [[nodiscard]] f32 GetFillLength() const;

  SSplitGaugeBar m_bar;
  CHudGaugeSprites m_gauge;
  u32 m_extraShown = 0;
  f32 m_position[2] = {0.0f, 0.0f};
  f32 m_extraOrigin[2] = {0.0f, 0.0f};  // relative to the position
  f32 m_extraWidth = 0.0f;
  u8 m_extraColour[4] = {255, 255, 255, 255};
  i32 m_alphaFactor = -1;
};
