#pragma once
// The grass and tree wind records: advanced by the stage every frame from
// the scene's wind (strength and direction) and turned into the grass and
// tree shaders' constants. The records are the caller's.
#include "engine/core/maths.h"

namespace orgl {

struct S_GRASS_WIND {
  // On every advance .y becomes attributeSource and .z power x attributeFactor.
  S_FLOAT_VECTOR4 attribute;
  S_FLOAT_VECTOR4 direction;
  f32 power;
  f32 phase;
  f32 attributeSource;
  f32 phaseRate;
  f32 oscillationPhase;
  f32 attributeFactor;
  f32 oscillationRate;
};

struct S_TREE_WIND_PAIR {
  f32 amplitudeFactor;
  f32 frequency;
};

struct S_TREE_WIND {
  // The eleven loaded values.
  f32 strengthFactor;
  f32 boxOffset;
  f32 heightOffset;
  S_TREE_WIND_PAIR pairs[4];
  // Advanced state (zeroed by InitTreeWind).
  S_FLOAT_VECTOR4 direction;
  f32 power;
  f32 phaseShift;  // fraction of a turn
  S_FLOAT_VECTOR4 outputPhases;
  S_FLOAT_VECTOR4 runningPhases;
  S_FLOAT_VECTOR4 attribute1;
  S_FLOAT_VECTOR4 attribute2;
  S_FLOAT_VECTOR4 leafCardDirection;
};

constexpr u32 kTreeWindLoadedFloats = 11;

void InitGrassWind(S_GRASS_WIND* wind);
// strength: the scene's wind power (its square root drives the grass).
void AdvanceGrassWind(S_GRASS_WIND* wind, f32 strength, const S_FLOAT_VECTOR4& direction, f32 dt);

void InitTreeWind(S_TREE_WIND* wind);
// Strength factor, box offset, height offset, then four (amplitude factor,
// frequency) pairs.
void LoadTreeWind(S_TREE_WIND* wind, const f32 (&values)[kTreeWindLoadedFloats]);
// leafPair (p, q), when given, turns the leaf cards along q - p instead of
// the wind direction.
void AdvanceTreeWind(S_TREE_WIND* wind, f32 strength, const S_FLOAT_VECTOR4& direction, f32 dt,
                     const S_FLOAT_VECTOR4* leafPair = nullptr);

// Subtracts 2 pi while the phase is above limit (large phases are reduced
// with fmod first, so the loop stays short).
f32 WrapWindPhase(f32 phase, f32 limit);

}  // namespace orgl
