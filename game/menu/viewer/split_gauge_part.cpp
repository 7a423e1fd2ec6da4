#include "game/menu/viewer/split_gauge_part.h"

#include <algorithm>
#include <cmath>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"

u32 CSplitGaugePart::Update(f32) {
  if (IsOpening() && IsAnimDone()) Show();
  else if (IsClosing() && IsAnimDone()) Hide();
  return 0;
}

f32 CSplitGaugePart::GetFillLength() const {
  if (!(m_bar.rangeMax > 0.0f)) return 0.0f;
  return std::clamp(m_barValue / m_bar.rangeMax, 0.0f, 1.0f) * m_bar.length;
}

void CSplitGaugePart::Set(const f32 pos[2], const SSplitGaugeBar& bar, const u8 extraColour[4], f32 total, f32 extra,
                          f32 maximum) {
  m_position[0] = pos[0];
  m_position[1] = pos[1];
  m_bar = bar;
  m_barValue = total - extra;
  std::copy(extraColour, extraColour + 4, m_extraColour);
  m_extraShown = extra != 0.0f ? 1u : 0u;
  // A total past the maximum leaves the segment only the room up to it; a
  // maximum of 0 leaves none.
  f32 width = 0.0f;
  if (maximum > 0.0f) {
    const f32 part = total > maximum ? maximum - (total - extra) : extra;
    width = part / maximum * m_bar.length;
    if (m_extraShown) width -= kSegmentInset;
  }
  if (!std::isfinite(width) || width < 0.0f) width = 0.0f;
  if (!(maximum > 0.0f)) m_extraShown = 0;
  m_extraWidth = width;
  m_extraOrigin[0] = GetFillLength() + m_bar.left;
  m_extraOrigin[1] = m_bar.top;
}

void CSplitGaugePart::Draw(u32 layer) {
  const f32 x = GetSlideX(slideKind) + m_position[0];
  const f32 y = GetSlideY(slideKind) + m_position[1];
  const u8 alpha = GetAlpha();
  u8 colour[4] = {m_bar.colour[0], m_bar.colour[1], m_bar.colour[2],
                  static_cast<u8>(static_cast<u32>(m_bar.colour[3]) * alpha / 255u)};
  const f32 left = x + m_bar.left, top = y + m_bar.top;
  const f32 fill = GetFillLength();
  if (fill > 0.0f) g_Renderer2D.FillRectXY(left, top, left + fill, top + m_bar.height, colour, layer, true);
  if (!m_extraShown || !(m_extraWidth > 0.0f)) return;
  const SUiSpriteRecord* sprite = GetCommonSprite(kSegmentSprite);
  if (!sprite) return;
  const f32 sx = x + m_extraOrigin[0], sy = y + m_extraOrigin[1];
  for (u32 i = 0; i < 2; ++i)
    g_Renderer2D.DrawSprite(*sprite, sx, sy, sx + m_extraWidth, sy + m_bar.height, layer, alpha, m_extraColour, true);
}
