/*
 * Steps the wind records by one frame: the advance functions take over the scene's wind, add to
 * the phases in proportion to dt and the root of the strength, and wrap them through WrapWindPhase
 * so they keep their precision.
 */
#include "engine/environment/vegetation_wind.h"

#include <cmath>

namespace orgl {

f32 WrapWindPhase(f32 phase, f32 limit) {
  // Beyond some size subtracting 2 pi no longer changes a float, and the loop would not end. fmod
  // leaves less than a turn above limit. Phases at or below limit, negative ones too, pass
  // unchanged.
  if (phase > limit + trig::kLoopLimit) phase = limit + std::fmod(phase - limit, trig::kTwoPi);
  while (phase > limit) phase -= trig::kTwoPi;
  return phase;
}

// Clears the rates and factors too, so they are set after this call.
void InitGrassWind(S_GRASS_WIND* wind) { *wind = S_GRASS_WIND{}; }

void AdvanceGrassWind(S_GRASS_WIND* wind, f32 strength, const S_FLOAT_VECTOR4& direction, f32 dt) {
  wind->direction = direction;
  // A negative strength would give NaN here and stay in both phases.
  const f32 power = std::sqrt(strength);
  wind->attribute.y = wind->attributeSource;
  wind->power = power;
  wind->attribute.z = power * wind->attributeFactor;
  wind->phase = WrapWindPhase(wind->phase + power * wind->phaseRate * dt, trig::kTwoPi);
  wind->oscillationPhase = WrapWindPhase(wind->oscillationPhase + power * wind->oscillationRate * dt, trig::kTwoPi);
}

void InitTreeWind(S_TREE_WIND* wind) {
  S_TREE_WIND fresh{};
  fresh.strengthFactor = wind->strengthFactor;
  fresh.boxOffset = wind->boxOffset;
  fresh.heightOffset = wind->heightOffset;
  for (u32 i = 0; i < 4; ++i) fresh.pairs[i] = wind->pairs[i];
  *wind = fresh;
}

void LoadTreeWind(S_TREE_WIND* wind, const f32 (&values)[kTreeWindLoadedFloats]) {
  wind->strengthFactor = values[0];
  wind->boxOffset = values[1];
  wind->heightOffset = values[2];
  for (u32 i = 0; i < 4; ++i) wind->pairs[i] = {values[3 + 2 * i], values[4 + 2 * i]};
}

void AdvanceTreeWind(S_TREE_WIND* wind, f32 strength, const S_FLOAT_VECTOR4& direction, f32 dt,
                     const S_FLOAT_VECTOR4* leafPair) {
  wind->direction = direction;
  wind->power = strength;
  const f32 s = std::sqrt(strength);
  const f32 w = dt * trig::kTwoPi * s;
  const f32 a = s * wind->strengthFactor;
  f32 amplitudes[4];
  f32* running = &wind->runningPhases.x;
  for (u32 i = 0; i < 4; ++i) {
    amplitudes[i] = a * wind->pairs[i].amplitudeFactor;
    running[i] += w * wind->pairs[i].frequency;
  }
  wind->attribute1.x = amplitudes[0];
  wind->attribute1.z = amplitudes[1];
  wind->attribute2.x = amplitudes[2];
  wind->attribute2.y = amplitudes[3];

  S_FLOAT_VECTOR4 leaf = direction;
  if (leafPair) Vec4Sub(&leaf, &leafPair[1], &leafPair[0]);
  Vec3NormalizeSafe(&leaf);
  wind->leafCardDirection = leaf;

  const f32 k = wind->phaseShift;
  // The running phase stops at 1 - k turns, so the shifted output ends at one turn: with k = 0.25,
  // 1.5 pi + 0.5 pi.
  const f32 limit = (1.0f - k) * trig::kTwoPi;
  f32* output = &wind->outputPhases.x;
  for (u32 i = 0; i < 4; ++i) {
    running[i] = WrapWindPhase(running[i], limit);
    output[i] = k * trig::kTwoPi + running[i];
  }
}

}  // namespace orgl
