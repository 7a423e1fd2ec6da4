// The effect generator, the noise tables (built once per process) and
// their GPU buffers, the noise functions and the cube root.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/test_system.h"
#include "engine/effect/effect_noise.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/gfx_test_support.h"

namespace orgl::noise_test {
namespace {

// Builds both tables from fixed seeds (no effect once built).
void BuildTables() {
  // The tests that read the tables go through here first, so their contents do not depend on the
  // order the tests run in. The first call also moves the shared generator state, so a test that
  // needs a known state sets it afterwards.
  SeedNoiseValues(7);
  SeedNoiseVectors(11);
}

TEST(EffectRandom, StepsTheSharedStateWithTheEffectRule) {
  SetEffectRandomState(1);
  // 1 × 69069 + 1 = 69070, whose upper half is 1.
  EXPECT_EQ(EffectRandomUnit(), 1.0f / 65535.0f);
  EXPECT_EQ(GetEffectRandomState(), 69070u);
  // Set again because the call above has already stepped the state.
  SetEffectRandomState(1);
  EXPECT_EQ(EffectRandomSigned(), (1.0f / 65535.0f - 0.5f) * 2.0f);
  SetEffectRandomState(0xFFFFFFFFu);
  // The product wraps: the new state is 2^32 - 69068, whose upper half is 65534.
  EXPECT_EQ(EffectRandomU16(), u16((0xFFFFFFFFu * 69069u + 1u) >> 16));
}

TEST(EffectRandom, UsesTheLockObjectWhileAnEffectSystemHoldsIt) {
  ::orgl::test::CTestSystem system;
  // AcquireEffectNoise creates the lock through the system object, so without one the next
  // assertions could not hold.
  ASSERT_NE(system.Get(), nullptr);
  ASSERT_TRUE(AcquireEffectNoise());
  ASSERT_TRUE(AcquireEffectNoise());
  SetEffectRandomState(1);
  // The same number as without a lock object: the lock guards the sequence but does not alter it.
  EXPECT_EQ(EffectRandomUnit(), 1.0f / 65535.0f);
  // Two acquisitions need two releases; this one leaves the object in place for the remaining
  // holder.
  EXPECT_EQ(ReleaseEffectNoise(), 1u);
  EXPECT_EQ(ReleaseEffectNoise(), 0u);
  EXPECT_EQ(ReleaseEffectNoise(), 0u);  // nothing left to release
}

TEST(EffectNoiseTables, PermutationIsAPermutationAndIndicesWrap) {
  std::vector<bool> seen(256);
  // at() throws for an entry above 255. With 256 entries and 256 marks, finding each mark set also
  // rules out duplicates.
  for (u32 p : EffectNoisePermutation) seen.at(p) = true;
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_EQ(NoisePermute(0), 225);
  EXPECT_EQ(NoisePermute(256), 225);
  // -1 has low byte 255, so it reads the last entry.
  EXPECT_EQ(NoisePermute(-1), 52);
}

TEST(EffectNoiseTables, SeedingAfterBuildingChangesNothing) {
  BuildTables();
  std::vector<f32> values(GetNoiseValues(), GetNoiseValues() + kEffectNoiseSize);
  std::vector<S_FLOAT_VECTOR4> vectors(GetNoiseVectors(), GetNoiseVectors() + kEffectNoiseSize);
  SetEffectRandomState(1234);
  SeedNoiseValues(99);
  SeedNoiseVectors(99);
  // Shows that a late seed returns before it writes the generator state, not merely that the
  // tables stay the same.
  EXPECT_EQ(GetEffectRandomState(), 1234u);
  // Compared byte by byte, since even a rebuild with tiny differences would be a failure.
  EXPECT_EQ(std::memcmp(values.data(), GetNoiseValues(), values.size() * sizeof(f32)), 0);
  EXPECT_EQ(std::memcmp(vectors.data(), GetNoiseVectors(), vectors.size() * sizeof(S_FLOAT_VECTOR4)), 0);
}

TEST(EffectNoiseTables, ValuesAreUnitAndVectorsLieInTheBallWithZeroMean) {
  BuildTables();
  // Summed in f64 so that the test's own rounding stays far below the tolerance; what remains
  // comes from subtracting a rounded f32 mean.
  f64 sum[3] = {};
  for (u32 i = 0; i < kEffectNoiseSize; ++i) {
    EXPECT_GE(GetNoiseValues()[i], 0.0f);
    EXPECT_LE(GetNoiseValues()[i], 1.0f);
    const S_FLOAT_VECTOR4& g = GetNoiseVectors()[i];
    sum[0] += g.x, sum[1] += g.y, sum[2] += g.z;
    // The limit is 2 and not 1, because moving the mean to zero can push a vector out of the unit
    // ball.
    EXPECT_LT(std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z), 2.0f);
    EXPECT_EQ(g.w, 0.0f);
  }
  for (f64 s : sum) EXPECT_NEAR(s, 0.0, 1e-4);
}

TEST(EffectNoise, FractalOfNoOctavesIsZeroAndALatticePointReadsItsValue) {
  BuildTables();
  const f32* v = GetNoiseValues();
  EXPECT_EQ(NoiseFractal1(0.3f, 0), 0.0f);
  // Coordinate 0 is cell 0 with fraction 0, so only entry P[0] = 225 counts and the comparison can
  // be exact.
  EXPECT_EQ(NoiseFractal1(0.0f, 1), v[225]);
  EXPECT_EQ(NoiseFractalSigned1(0.0f, 1), 2.0f * v[225] - 1.0f);
  // Two octaves at a lattice point: the second reads the same point at 2x.
  EXPECT_FLOAT_EQ(NoiseFractal1(1.0f / 16.0f, 2), v[155] + 0.5f * v[210]);
  // Halfway between lattice points the smooth weight is one half.
  EXPECT_FLOAT_EQ(NoiseFractal1(1.0f / 32.0f, 1), 0.5f * (v[225] + v[155]));
  // Huge and non-finite coordinates stay inside the tables.
  EXPECT_TRUE(std::isfinite(NoiseFractal1(3e38f, 3)));
  // NaN fails the range test in Lattice and is treated as cell 0.
  EXPECT_TRUE(std::isfinite(NoiseFractal1(std::nanf(""), 1)));
}

TEST(EffectNoise, VectorNoiseAtLatticePointsReadsTheHashedVector) {
  BuildTables();
  const S_FLOAT_VECTOR4* g = GetNoiseVectors();
  S_FLOAT_VECTOR4 out;
  const S_FLOAT_VECTOR4 origin = {0, 0, 0, 0};
  // At a lattice point the lowest corner has weight 1 and the others 0, so the result is one table
  // vector.
  NoiseVectorN(&out, &origin, 1);
  EXPECT_EQ(out.x, g[225].x);
  EXPECT_EQ(out.z, g[225].z);
  // Two coordinates at (1, 2)/16: h = P[1] + 2.
  const S_FLOAT_VECTOR4 p = {1.0f / 16.0f, 2.0f / 16.0f, 0, 0};
  NoiseVectorN(&out, &p, 2);
  EXPECT_EQ(out.y, g[EffectNoisePermutation[155 + 2]].y);
  NoiseVector1(&out, 0.0f, 3);
  // Seed 3 moves cell 0 to cell 3.
  EXPECT_EQ(out.x, g[EffectNoisePermutation[3]].x);
}

TEST(EffectNoise, VectorNoiseOfNoDimensionsIsZero) {
  BuildTables();
  // Starts with nonzero values, so that a function which left its output alone would be noticed.
  S_FLOAT_VECTOR4 out = {9, 9, 9, 9};
  const S_FLOAT_VECTOR4 v = {0.3f, 0.2f, 0.1f, 0.7f};
  NoiseVectorN(&out, &v, 0);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.w, 0.0f);
  NoiseVectorFractalN(&out, &v, 2.0f, 3, 0);
  EXPECT_EQ(out.y, 0.0f);
}

TEST(EffectNoise, FractalsSumOctavesWithHalvingAmplitudes) {
  BuildTables();
  const S_FLOAT_VECTOR4 v = {0.31f, 0.27f, 0.13f, 0.71f};
  S_FLOAT_VECTOR4 one, two, base, doubled;
  NoiseVectorN(&base, &v, 4);
  // The second octave samples at twice the point, so the expected sum can be formed from two
  // single calls.
  const S_FLOAT_VECTOR4 v2 = {v.x * 2, v.y * 2, v.z * 2, v.w * 2};
  NoiseVectorN(&doubled, &v2, 4);
  NoiseVectorFractalN(&one, &v, 3.0f, 1, 4);
  NoiseVectorFractalN(&two, &v, 3.0f, 2, 4);
  EXPECT_FLOAT_EQ(one.x, 3.0f * base.x);
  // The amplitudes for 3.0 are 3.0 and then 1.5.
  EXPECT_FLOAT_EQ(two.x, 3.0f * base.x + 1.5f * doubled.x);

  NoiseVector1(&base, 0.3f, 5);
  NoiseVector1(&doubled, 0.6f, 5);
  NoiseVectorFractal1(&two, 0.3f, 2, 5);
  // This variant takes no amplitude; its octaves weigh 1 and 0.5.
  EXPECT_FLOAT_EQ(two.y, base.y + 0.5f * doubled.y);
}

TEST(EffectNoise, DifferenceFieldIsConstantInsideACellAlongTheFirstThreeCoordinates) {
  BuildTables();
  S_FLOAT_VECTOR4 a, b;
  // Scaled by 16, the first three coordinates of both points stay below 1 and so in cell 0. The
  // fourth is equal in both, because it is the one that is interpolated: 0.2 becomes cell 3 with
  // fraction 0.2.
  const S_FLOAT_VECTOR4 p = {0.01f, 0.02f, 0.03f, 0.2f}, q = {0.05f, 0.06f, 0.04f, 0.2f};
  NoiseDifference4(&a, &p);
  NoiseDifference4(&b, &q);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.w, 0.0f);
  S_FLOAT_VECTOR4 f;
  NoiseDifferenceFractal4(&f, &p, 2.0f, 1);
  EXPECT_FLOAT_EQ(f.x, 2.0f * a.x);
}

TEST(EffectNoise, CubeRootIsWithinThePolynomialsError) {
  struct Case {
    f32 x, root, relative;
  } cases[] = {{8.0f, 2.0f, 2e-4f},      {-1.0f, -1.0f, 2e-4f}, {27.0f, 3.0f, 1e-6f},
               {0.125f, 0.5f, 2e-4f},    {1e-9f, 1e-3f, 2e-4f}, {-3.375f, -1.5f, 2e-4f}};
  // The tolerance is relative, and fabs keeps it positive for the negative roots. The small and
  // negative cases exercise negative exponents and the restored sign.
  for (const Case& c : cases) EXPECT_NEAR(CubeRoot(c.x), c.root, std::fabs(c.root) * c.relative) << c.x;
  EXPECT_EQ(CubeRoot(0.0f), 0.0f);
}

class EffectNoiseBufferTest : public talv::testing::GfxTest {};

TEST_F(EffectNoiseBufferTest, BuffersHoldTheThreeTablesWhileUsersRemain) {
  BuildTables();
  ASSERT_TRUE(AcquireEffectNoiseBuffers(device));
  // A second user, so that the first release below must leave the buffers alive.
  ASSERT_TRUE(AcquireEffectNoiseBuffers(device));
  const u32 sizes[3] = {1024, 1024, 4096};
  const void* tables[3] = {EffectNoisePermutation, GetNoiseValues(), GetNoiseVectors()};
  CDX11Buffer* first = GetEffectNoiseBuffer(kNoisePermutationBuffer);
  for (u32 i = 0; i < kEffectNoiseBufferCount; ++i) {
    CDX11Buffer* b = GetEffectNoiseBuffer(i);
    ASSERT_NE(b, nullptr) << i;
    EXPECT_EQ(b->GetSize(), sizes[i]);
    const std::vector<u8> bytes = Bytes(b->m_buffer.get(), 0);
    ASSERT_EQ(bytes.size(), sizes[i]);
    // Reads the GPU contents back and compares them with the CPU tables, which catches a wrong
    // source or size.
    EXPECT_EQ(std::memcmp(bytes.data(), tables[i], sizes[i]), 0) << i;
  }
  EXPECT_EQ(ReleaseEffectNoiseBuffers(), 1u);
  // The same pointer as before: a release that leaves users behind does not recreate the buffer.
  EXPECT_EQ(GetEffectNoiseBuffer(kNoisePermutationBuffer), first);
  EXPECT_EQ(ReleaseEffectNoiseBuffers(), 0u);
  EXPECT_EQ(GetEffectNoiseBuffer(kNoiseValueBuffer), nullptr);
}

}  // namespace
}  // namespace orgl::noise_test
