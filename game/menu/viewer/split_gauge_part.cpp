/*
 * Turns a total and the extra part of it into a bar fill and a segment that continues it. Set does
 * the arithmetic relative to the part's origin and keeps the fill in m_gauge and the segment's
 * width and offset in the m_extra fields. Draw adds the position and the slide, so the part can
 * slide without another Set. m_extraShown picks the closing piece: the bar's own end or the
 * segment.
 */
#include "game/menu/viewer/split_gauge_part.h"

#include <algorithm>
#include <cmath>

#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/ui/parts/common_parts.h"

u32 CSplitGaugePart::Update(f32) {
  if (IsOpening() && IsAnimDone()) Show();
  else if (IsClosing() && IsAnimDone()) Hide();
  return 0;
}

// A value of 60 in 0 to 100 on a bar 300 long gives 180. An empty range gives 0 instead of a
// division by zero.
f32 CSplitGaugePart::GetFillLength() const {
  const f32 span = m_gauge.maxValue - m_gauge.minValue;
  return span > 0.0f ? (m_gauge.value - m_gauge.minValue) / span * m_gauge.fullWidth : 0.0f;
}

void CSplitGaugePart::Set(const f32 pos[2], const SSplitGaugeBar& bar, const u8 extraColour[4], f32 total, f32 extra,
                          f32 maximum) {
  m_position[0] = pos[0];
  m_position[1] = pos[1];
  m_bar = bar;
  std::copy(extraColour, extraColour + 4, m_extraColour);
  m_extraShown = extra != 0.0f ? 1u : 0u;
  // The bar's pieces are laid out from the part's origin; Draw moves them.
  m_gauge.SetPosition(0.0f, 0.0f);
  m_gauge.capsShown = 1;
  m_gauge.minValue = 0.0f;
  // An unusable range becomes 0, which GetFillLength answers with a length of 0.
  m_gauge.maxValue = std::isfinite(bar.rangeMax) && bar.rangeMax > 0.0f ? bar.rangeMax : 0.0f;
  m_gauge.fullWidth = std::isfinite(bar.length) && bar.length > 0.0f ? bar.length : 0.0f;
  const f32 x = ScaleX(bar.left), y = ScaleY(bar.top);
  m_gauge.bar[1].SetRect(x, y, x, y);
  m_gauge.SetBarSprite(bar.sprite, bar.cap, bar.height);
  m_gauge.SetColor(bar.colour);
  // Sized afresh even when the value stands.
  m_gauge.value = m_gauge.maxValue + 1.0f;
  const f32 value = total - extra;
  m_gauge.SetValue(std::isfinite(value) ? value : 0.0f, false);
  // A total past the maximum leaves the segment only the room up to it; a
  // maximum of 0 leaves none.
  f32 width = 0.0f;
  if (maximum > 0.0f) {
    // With total 120, extra 40 and maximum 100 the fill stands at 80, so 20 is left: 20 / 100 *
    // 300 - 12 = 48.
    const f32 part = total > maximum ? maximum - (total - extra) : extra;
    width = part / maximum * m_gauge.fullWidth;
    if (m_extraShown) width -= kSegmentInset;
  }
  if (!std::isfinite(width) || width < 0.0f) width = 0.0f;
  if (!(maximum > 0.0f)) m_extraShown = 0;
  m_extraWidth = width;
  // Read after SetValue, because the segment starts where the new fill ends.
  m_extraOrigin[0] = GetFillLength() + m_bar.left;
  m_extraOrigin[1] = m_bar.top;
}

void CSplitGaugePart::Draw(u32 layer) {
  const f32 x = GetSlideX(slideKind) + m_position[0];
  const f32 y = GetSlideY(slideKind) + m_position[1];
  const u8 alpha = GetAlpha();
  m_gauge.SetPosition(ScaleX(x), ScaleY(y));
  m_gauge.SetAlpha(alpha);
  m_gauge.Draw(layer);
  if (!m_extraShown) {
    // A full bar drew its end piece already.
    if (m_gauge.value < m_gauge.maxValue) m_gauge.DrawRightCap(layer);
    return;
  }
  if (!(m_extraWidth > 0.0f)) return;
  const SUiSpriteRecord* sprite = GetCommonSprite(kSegmentSprite);
  if (!sprite) return;
  const f32 sx = x + m_extraOrigin[0], sy = y + m_extraOrigin[1];
  for (u32 i = 0; i < 2; ++i)
    g_Renderer2D.DrawSprite(*sprite, sx, sy, sx + m_extraWidth, sy + m_bar.height, layer, alpha, m_extraColour, true);
}
