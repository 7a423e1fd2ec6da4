/*
 * Computes gradient noise in three and four dimensions from a permutation table that the caller
 * passes in. Each coordinate is split into a lattice cell and a fraction; the cells are hashed
 * through the table to pick a gradient at every surrounding corner, and the faded fractions blend
 * the corner values into one. The fractal sums repeat this at doubling frequencies. No state is
 * kept between calls, so the result depends on the table and the arguments alone.
 */
#include "engine/core/noise.h"

#include <cmath>
#include <utility>

namespace {

// Lattice cell (mod 256) and the position within it.
struct Cell {
  i32 index;
  f32 fraction;
};

// Floor, not truncation, keeps the fraction in step below zero: -0.25 gives cell -1, so index 255
// and fraction 0.75. NaN and infinities take index 0, but their fraction is NaN, which carries
// through to the result.
Cell Split(f32 v) {
  const f32 cell = std::floor(v);
  f32 wrapped = cell;
  // Beyond 2^24 every float is whole; wrap before converting to an integer.
  if (!(std::fabs(cell) < 16777216.0f)) wrapped = std::isfinite(cell) ? std::fmod(cell, 256.0f) : 0.0f;
  return {static_cast<i32>(wrapped) & 255, v - cell};
}

// Rises from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join without
// a visible crease.
f32 Fade(f32 t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
f32 Lerp(f32 t, f32 a, f32 b) { return a + t * (b - a); }

// Dot product with one of twelve edge directions. As 12 is a multiple of 4, the low two bits of h
// and m agree, so the signs can come from h: h = 14 gives m = 2 and x - y.
f32 Grad3(i32 h, f32 x, f32 y, f32 z) {
  const i32 m = h % 12;
  const f32 u = m < 8 ? x : y;
  const f32 v = m < 4 ? y : z;
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

f32 Grad4(i32 h, f32 x, f32 y, f32 z, f32 w) {
  h &= 31;
  const f32 u = h < 24 ? x : y;
  const f32 v = h < 12 ? y : z;
  const f32 t = h < 8 ? z : w;
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v) + ((h & 4) ? -t : t);
}

}  // namespace

void InitNoisePermutationSeeded(u8 permutation[256], u32 seed) {
  for (int i = 0; i < 256; ++i) permutation[i] = static_cast<u8>(i);
  u32 s = seed;
  for (int i = 0; i < 256; ++i) {
    // The swap index comes from bits 16 to 23 because the low bits of such a sequence repeat after
    // short periods. Swapping keeps every value present exactly once, whatever the index.
    s = s * 69069u + 1u;
    std::swap(permutation[i], permutation[(s >> 16) & 255]);
  }
}

const u8 kReferenceNoisePermutation[256] = {
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225,
    140, 36, 103, 30, 69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148,
    247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32,
    57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175,
    74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122,
    60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54,
    65, 25, 63, 161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169,
    200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186, 3, 64,
    52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212,
    207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9,
    129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104,
    218, 246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241,
    81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157,
    184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93,
    222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180,
};

void InitNoisePermutation(u8 permutation[256]) { InitNoisePermutationSeeded(permutation, 1); }

f32 Noise3(const u8 permutation[256], f32 x, f32 y, f32 z) {
  auto p = [permutation](i32 i) { return i32{permutation[i & 255]}; };
  const Cell cx = Split(x), cy = Split(y), cz = Split(z);
  const f32 fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
  const f32 u = Fade(fx), v = Fade(fy), w = Fade(fz);
  // The hash chains the axes as p[p[p[X] + Y] + Z]. In aa, ab, ba and bb the first letter is the x
  // side and the second the y side; adding 1 later reaches the far z side. Sums may pass 255,
  // since p masks them.
  const i32 a = p(cx.index) + cy.index, aa = p(a) + cz.index, ab = p(a + 1) + cz.index;
  const i32 b = p(cx.index + 1) + cy.index, ba = p(b) + cz.index, bb = p(b + 1) + cz.index;
  const f32 front = Lerp(v, Lerp(u, Grad3(p(aa), fx, fy, fz), Grad3(p(ba), fx - 1, fy, fz)),
                        Lerp(u, Grad3(p(ab), fx, fy - 1, fz), Grad3(p(bb), fx - 1, fy - 1, fz)));
  const f32 back = Lerp(v, Lerp(u, Grad3(p(aa + 1), fx, fy, fz - 1), Grad3(p(ba + 1), fx - 1, fy, fz - 1)),
                       Lerp(u, Grad3(p(ab + 1), fx, fy - 1, fz - 1), Grad3(p(bb + 1), fx - 1, fy - 1, fz - 1)));
  return Lerp(w, front, back);
}

f32 Noise4(const u8 permutation[256], f32 x, f32 y, f32 z, f32 w) {
  auto p = [permutation](i32 i) { return i32{permutation[i & 255]}; };
  const Cell c[4] = {Split(x), Split(y), Split(z), Split(w)};
  // Corner i has offset bit k along axis k; hashed p[p[p[p[X] + Y] + Z] + W].
  f32 g[16];
  for (int i = 0; i < 16; ++i) {
    const i32 o[4] = {i & 1, (i >> 1) & 1, (i >> 2) & 1, (i >> 3) & 1};
    i32 h = p(c[0].index + o[0]);
    for (int k = 1; k < 4; ++k) h = p(h + c[k].index + o[k]);
    g[i] = Grad4(h, c[0].fraction - o[0], c[1].fraction - o[1], c[2].fraction - o[2], c[3].fraction - o[3]);
  }
  // Collapse x first, then y, z and w.
  for (int axis = 0, n = 16; axis < 4; ++axis, n /= 2) {
    const f32 t = Fade(c[axis].fraction);
    // Neighbours 2i and 2i + 1 differ only in the lowest remaining offset bit, so each pass
    // removes one axis: 16, 8, 4, 2, 1 values. Writing in place works because g[i] is never a
    // value still to be read.
    for (int i = 0; i < n / 2; ++i) g[i] = Lerp(t, g[2 * i], g[2 * i + 1]);
  }
  return g[0];
}

f32 FractalNoise3(const u8 permutation[256], f32 x, f32 y, f32 z, i32 octaves, f32 persistence) {
  f32 sum = 0.0f, amplitude = 1.0f, scale = 1.0f;
  // With persistence 0.5, three octaves weigh 1, 0.5 and 0.25; the sum is not divided by 1.75.
  for (i32 k = 0; k < octaves; ++k, amplitude *= persistence, scale *= 2.0f)
    sum += amplitude * Noise3(permutation, x * scale, y * scale, z * scale);
  return sum;
}

f32 FractalNoise4(const u8 permutation[256], f32 x, f32 y, f32 z, f32 w, i32 octaves, f32 persistence) {
  f32 sum = 0.0f, amplitude = 1.0f, scale = 1.0f;
  for (i32 k = 0; k < octaves; ++k, amplitude *= persistence, scale *= 2.0f)
    sum += amplitude * Noise4(permutation, x * scale, y * scale, z * scale, w * scale);
  return sum;
}
