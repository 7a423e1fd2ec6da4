/*
 * Checks the noise functions through their properties: tables that hold each byte once, zeros on
 * the lattice, a period of 256, bounded and continuous values, and octave sums that match a sum
 * written out by hand. Most tests build their own seeded table, so none depends on another's
 * state.
 */
#include "engine/core/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Wraps the array so that a table can be returned and copied by value.
struct Permutation {
  u8 p[256];
};

Permutation Seeded(u32 seed) {
  Permutation result;
  InitNoisePermutationSeeded(result.p, seed);
  return result;
}

TEST(Noise, PermutationDependsOnlyOnTheSeed) {
  const Permutation a = Seeded(77), b = Seeded(77), c = Seeded(78);
  EXPECT_EQ(std::memcmp(a.p, b.p, 256), 0);
  EXPECT_NE(std::memcmp(a.p, c.p, 256), 0);
  Permutation sorted = a;
  std::sort(sorted.p, sorted.p + 256);
  // After sorting, entry i equals i only if each value from 0 to 255 occurs exactly once.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted.p[i], i);
  Permutation standard;
  InitNoisePermutation(standard.p);
  const Permutation one = Seeded(1);
  EXPECT_EQ(std::memcmp(standard.p, one.p, 256), 0);
  // Pins the actual sequence for seed 1; a changed generator or swap order would still yield a
  // permutation, but different noise.
  const u8 head[8] = {188, 89, 70, 27, 132, 230, 55, 215};
  EXPECT_EQ(std::memcmp(one.p, head, 8), 0);
}

TEST(Noise, ReferencePermutationIsAPermutation) {
  Permutation sorted;
  std::memcpy(sorted.p, kReferenceNoisePermutation, 256);
  std::sort(sorted.p, sorted.p + 256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted.p[i], i);
  EXPECT_EQ(kReferenceNoisePermutation[0], 151);
  EXPECT_EQ(kReferenceNoisePermutation[1], 160);
  EXPECT_EQ(kReferenceNoisePermutation[255], 180);
}

TEST(Noise, ZeroAtLatticePoints) {
  const Permutation perm = Seeded(5);
  // Covers negative cells, the wrap at 255 to 257, and magnitudes where every float is whole and
  // the integer conversion needs the wrap in front of it.
  const f32 points[][4] = {{0, 0, 0, 0}, {1, 2, 3, 4}, {-7, 12, -300, 9}, {255, 256, 257, -1}, {1e30f, -1e30f, 4e9f, 0}};
  for (const auto& q : points) {
    EXPECT_EQ(Noise3(perm.p, q[0], q[1], q[2]), 0.0f);
    EXPECT_EQ(Noise4(perm.p, q[0], q[1], q[2], q[3]), 0.0f);
  }
}

TEST(Noise, RepeatsEvery256AndVariesInBetween) {
  const Permutation perm = Seeded(9);
  f32 lo = 0, hi = 0;
  for (int i = 0; i < 500; ++i) {
    const f32 x = 0.37f * i, y = 0.11f * i + 0.5f, z = 0.23f * i + 0.25f, w = 0.5f;
    const f32 n3 = Noise3(perm.p, x, y, z), n4 = Noise4(perm.p, x, y, z, w);
    lo = std::min(lo, n3);
    hi = std::max(hi, n3);
    ASSERT_LE(std::fabs(n3), 1.5f);
    ASSERT_LE(std::fabs(n4), 2.0f);
    // The shifted coordinates lose low fraction bits to rounding, so the values agree only nearly.
    EXPECT_NEAR(Noise3(perm.p, x + 256, y - 512, z), n3, 2e-4f);
    EXPECT_NEAR(Noise4(perm.p, x, y, z + 256, w - 256), n4, 2e-4f);
  }
  // The bounds above would also hold for a constant zero; these two lines demand real variation.
  EXPECT_LT(lo, -0.2f);
  EXPECT_GT(hi, 0.2f);
  // Continuous: a small move changes little.
  EXPECT_NEAR(Noise3(perm.p, 3.5f, 1.25f, 7.75f), Noise3(perm.p, 3.5001f, 1.25f, 7.75f), 1e-3f);
  EXPECT_TRUE(std::isnan(Noise3(perm.p, std::numeric_limits<f32>::quiet_NaN(), 0.5f, 0.5f)));
}

TEST(Noise, FractalSumsScaledOctaves) {
  const Permutation perm = Seeded(3);
  const f32 x = 1.3f, y = -2.7f, z = 0.45f, w = 5.1f;
  EXPECT_EQ(FractalNoise3(perm.p, x, y, z, 0, 0.5f), 0.0f);
  EXPECT_EQ(FractalNoise4(perm.p, x, y, z, w, -2, 0.5f), 0.0f);
  // One octave has weight and scale 1, so equality is exact here, while the longer sums allow for
  // rounding.
  EXPECT_EQ(FractalNoise3(perm.p, x, y, z, 1, 0.5f), Noise3(perm.p, x, y, z));
  const f32 expected3 = Noise3(perm.p, x, y, z) + 0.5f * Noise3(perm.p, 2 * x, 2 * y, 2 * z) +
                        0.25f * Noise3(perm.p, 4 * x, 4 * y, 4 * z);
  EXPECT_FLOAT_EQ(FractalNoise3(perm.p, x, y, z, 3, 0.5f), expected3);
  const f32 expected4 = Noise4(perm.p, x, y, z, w) + 0.7f * Noise4(perm.p, 2 * x, 2 * y, 2 * z, 2 * w);
  EXPECT_FLOAT_EQ(FractalNoise4(perm.p, x, y, z, w, 2, 0.7f), expected4);
}

}  // namespace
