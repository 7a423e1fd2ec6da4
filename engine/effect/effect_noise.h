#pragma once
// The effect subsystem's one random generator and its lattice value noise:
// a fixed 256-entry permutation, 256 random values and 256 random vectors,
// built once per process from the generator. Everything mutable is guarded
// by the effect noise lock object, which the effect systems share.
#include "engine/core/maths.h"

namespace orgl {

class CDX11Buffer;
class CDX11GraphicsDevice;

constexpr u32 kEffectNoiseSize = 256;
extern const u32 EffectNoisePermutation[kEffectNoiseSize];

// Noise buffer codes as the device takes them: format 25, 23 and 0, one
// element each, shader-resource binding.
constexpr u32 kEffectNoiseBufferCount = 3;
constexpr u32 kNoisePermutationBuffer = 0, kNoiseValueBuffer = 1, kNoiseVectorBuffer = 2;

// The lock object: created at the first acquisition, destroyed at the last
// release (both under the resource lock). False without a system object.
[[nodiscard]] bool AcquireEffectNoise();
u32 ReleaseEffectNoise();
// The three GPU tables, built on first use; false when the count stays 0.
[[nodiscard]] bool AcquireEffectNoiseBuffers(CDX11GraphicsDevice* device);
u32 ReleaseEffectNoiseBuffers();
// Null until acquired or when the device refused it.
CDX11Buffer* GetEffectNoiseBuffer(u32 index);

// The generator: state := state × 69069 + 1, each call under the lock.
f32 EffectRandomUnit();    // (state >> 16) / 65535, in [0, 1]
f32 EffectRandomSigned();  // the unit value mapped to [-1, 1]
u16 EffectRandomU16();     // state >> 16
u32 GetEffectRandomState();
void SetEffectRandomState(u32 state);

// Tables; a seed after the table was built has no effect.
void SeedNoiseValues(u32 seed);
void SeedNoiseVectors(u32 seed);
const f32* GetNoiseValues();                // 256 values
const S_FLOAT_VECTOR4* GetNoiseVectors();   // 256 vectors, each component of mean 0
inline i32 NoisePermute(i32 i) { return static_cast<i32>(EffectNoisePermutation[static_cast<u32>(i) & 0xFF]); }

// Value noise (coordinates scaled by 16 onto the lattice).
f32 NoiseFractal1(f32 x, u32 octaves);
f32 NoiseFractalSigned1(f32 x, u32 octaves);
void NoiseVector1(S_FLOAT_VECTOR4* out, f32 x, i32 seed);
void NoiseVectorFractal1(S_FLOAT_VECTOR4* out, f32 x, u32 octaves, i32 seed);
// Over 1-4 coordinates (linear weights); 0 for no coordinate.
void NoiseVectorN(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, u32 dimensions);
void NoiseVectorFractalN(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 amplitude, u32 octaves, u32 dimensions);
// Lattice-value differences along x, y, z over four coordinates (w = 0).
void NoiseDifference4(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v);
void NoiseDifferenceFractal4(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 amplitude, u32 octaves);

// Polynomial cube root, within 2e-4 relative.
f32 CubeRoot(f32 x);

}  // namespace orgl
