#include "engine/core/noise.h"

#include <cmath>
#include <utility>

namespace {

// Lattice cell (mod 256) and the position within it.
struct Cell {
  i32 index;
  f32 fraction;
};

Cell Split(f32 v) {
  const f32 cell = std::floor(v);
  f32 wrapped = cell;
  // Beyond 2^24 every float is whole; wrap before converting to an integer.
  if (!(std::fabs(cell) < 16777216.0f)) wrapped = std::isfinite(cell) ? std::fmod(cell, 256.0f) : 0.0f;
  return {static_cast<i32>(wrapped) & 255, v - cell};
}

f32 Fade(f32 t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
f32 Lerp(f32 t, f32 a, f32 b) { return a + t * (b - a); }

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
    s = s * 69069u + 1u;
    std::swap(permutation[i], permutation[(s >> 16) & 255]);
  }
}

void InitNoisePermutation(u8 permutation[256]) { InitNoisePermutationSeeded(permutation, 1); }

f32 Noise3(const u8 permutation[256], f32 x, f32 y, f32 z) {
  auto p = [permutation](i32 i) { return i32{permutation[i & 255]}; };
  const Cell cx = Split(x), cy = Split(y), cz = Split(z);
  const f32 fx = cx.fraction, fy = cy.fraction, fz = cz.fraction;
  const f32 u = Fade(fx), v = Fade(fy), w = Fade(fz);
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
    for (int i = 0; i < n / 2; ++i) g[i] = Lerp(t, g[2 * i], g[2 * i + 1]);
  }
  return g[0];
}

f32 FractalNoise3(const u8 permutation[256], f32 x, f32 y, f32 z, i32 octaves, f32 persistence) {
  f32 sum = 0.0f, amplitude = 1.0f, scale = 1.0f;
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
