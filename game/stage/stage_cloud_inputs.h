#pragma once
// The cloud inputs a player view's cloud update takes from the scene view,
// made safe before they reach the cloud plane, circle and particles: sizes
// kept above zero (scales are multiplied by new / old size), fade limits in
// order, the particle level inside the atlas, and rates that never divide
// by zero.
#include "platform/types.h"

constexpr f32 kStageCloudMinSize = 1.1920929e-5f;
constexpr u32 kStageCloudMaxLevel = 31;

// At least the smallest size (a NaN size counts as the smallest).
[[nodiscard]] f32 ClampCloudSize(f32 size);
// What a scale factor is multiplied by when its size moves from old to new
// (both clamped first).
[[nodiscard]] f32 CloudSizeRatio(f32 newSize, f32 oldSize);
// An angle in degrees as turns, times the size.
[[nodiscard]] f32 CloudAngleTurns(f32 degrees, f32 size);
// value / old rate; 0 when the old rate is 0 (or the result is not finite).
[[nodiscard]] f32 CloudRateRatio(f32 value, f32 oldRate);
// 1 / (value x 30); 0 for a value of 0.
[[nodiscard]] f32 CloudParticleRate(f32 value);
// 0 <= a <= b <= c <= d <= 1, d first cut to 1.
void ClampCloudLimits(f32 limits[4]);
[[nodiscard]] f32 ClampCloudAmount(f32 amount);
[[nodiscard]] u32 ClampCloudLevel(i32 level);
[[nodiscard]] u32 ClampCloudParticleCount(u32 count, u32 capacity);
