#pragma once
// The frame's inputs of the effects: the brightness factor every effect is
// drawn with, from the scene's clock, the stage and the battle's setting.
#include "platform/types.h"

class CEffectManager;

inline constexpr u32 kEffectLightBreakpoints = 15;
inline constexpr f32 kEffectLightBreakpoint[kEffectLightBreakpoints] = {
    0.0f, 3.5f, 4.5f, 5.5f, 5.5f, 6.0f, 6.5f, 12.0f, 16.0f, 17.0f, 18.0f, 18.0f, 18.9f, 19.8f, 24.0f};
inline constexpr u32 kEffectLightRow[kEffectLightBreakpoints] = {7, 7, 7, 5, 6, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7};

// The segment of the clock: index i of its start and the way u through it.
// Below 0 (or not a number): 0 and 0; 24 and above: the last segment's end.
struct EffectLightSegment {
  u32 index;
  f32 u;
};
EffectLightSegment FindEffectLightSegment(f32 hours);
// Table L: stage group g (0 or 1), variant w (0-3), row (0-7), band (0-2).
f32 EffectLightTable(u32 g, u32 w, u32 row, u32 band);
// The blend of the segment's two rows, clamped to 0-1.
f32 EffectLightScaleAt(f32 hours, u32 g, u32 w, u32 band);
// The manager's clock with the battle's stage and light setting.
f32 ComputeEffectLightScale(const CEffectManager* m);
