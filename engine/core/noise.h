#pragma once
// Improved gradient noise over a caller-owned 256-byte permutation, and its
// fractal sums, for swaying objects and effects.
#include "platform/types.h"

// Shuffles 0..255 with a 32-bit linear congruential sequence from the seed.
void InitNoisePermutationSeeded(u8 permutation[256], u32 seed);
// Seed 1.
void InitNoisePermutation(u8 permutation[256]);

// The permutation of the published reference implementation of improved
// noise (151, 160, 137, ...), for data that must match it bit for bit.
extern const u8 kReferenceNoisePermutation[256];

// Not rescaled; 0 at every lattice point.
f32 Noise3(const u8 permutation[256], f32 x, f32 y, f32 z);
f32 Noise4(const u8 permutation[256], f32 x, f32 y, f32 z, f32 w);

// Σ persistence^k · Noise(2^k·p) over k < octaves; 0 for no octaves.
f32 FractalNoise3(const u8 permutation[256], f32 x, f32 y, f32 z, i32 octaves, f32 persistence);
f32 FractalNoise4(const u8 permutation[256], f32 x, f32 y, f32 z, f32 w, i32 octaves, f32 persistence);
