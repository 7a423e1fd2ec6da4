/*
 * Checks the pure functions behind the water shaders' inputs by feeding them small scenes and
 * comparing the results with values that can be worked out by hand. The tests share no state, so
 * they can run in any order. Exact comparisons stand where the arithmetic gives representable
 * numbers, and tolerant ones where rounding is expected. Several inputs, such as the matrix filled
 * with its own indices, are chosen so that a wrong result shows which element was picked.
 */
#include "engine/environment/water_shader_maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test {
namespace {

TEST(WaterShaderMaths, NormalMapFrameFollowsTimeAndStaysInTheList) {
  EXPECT_EQ(orgl::WaterNormalMapFrame(4, 2.0f, 5.1f), 2);
  // A time just short of 2 must still give the last index, 3; rounding to nearest instead of down
  // would give 4, outside the list.
  EXPECT_EQ(orgl::WaterNormalMapFrame(4, 2.0f, 1.999999f), 3);
  EXPECT_EQ(orgl::WaterNormalMapFrame(4, 2.0f, 0.0f), 0);
  // An empty list has no valid index, so callers get -1 and must test for it before indexing.
  EXPECT_EQ(orgl::WaterNormalMapFrame(0, 2.0f, 5.1f), -1);
  // The step of 0.0371 does not divide the period evenly, so the sweep samples many different
  // positions between frame changes.
  for (f32 t = 0.0f; t < 10.0f; t += 0.0371f) {
    const i32 i = orgl::WaterNormalMapFrame(4, 2.0f, t);
    EXPECT_GE(i, 0);
    EXPECT_LE(i, 3);
  }
}

TEST(WaterShaderMaths, ReflectionCameraMirrorsAboutTheWater) {
  // The last three members differ in value, so a mix-up between them and the roll of 0.3 would
  // show.
  const orgl::S_WATER_CAMERA scene = {{3, 10, 4, 1}, {20, 2, 5, 1}, {0, 1, 0, 0}, 1.0f, 500.0f, 1.0f, 1.5f, 0.3f};
  const orgl::S_WATER_CAMERA r = orgl::ReflectionCamera(scene, 0.0f, 1.25f);
  // Mirroring about height h maps y to 2h - y: at h = 0 the eye goes from 10 to -10 and the target
  // from 2 to -2, while x stays.
  EXPECT_EQ(r.eye.y, -10.0f);
  EXPECT_EQ(r.eye.x, 3.0f);
  EXPECT_EQ(r.target.y, -2.0f);
  // A mirror image turns the other way, so the roll changes sign.
  EXPECT_EQ(r.roll, -0.3f);
  EXPECT_FLOAT_EQ(r.fieldOfView, 1.25f);
  EXPECT_EQ(r.nearZ, 1.0f);
  EXPECT_EQ(r.farZ, 500.0f);
  // With the water at 5 the eye at 10 lands at 2 x 5 - 10 = 0, which shows that the height is used
  // and y is not merely negated.
  EXPECT_EQ(orgl::ReflectionCamera(scene, 5.0f, 1.0f).eye.y, 0.0f);
}

TEST(WaterShaderMaths, ReflectanceAtNormalIncidence) {
  // The expected value is ((n - 1) / (n + 1)) squared: (0.33 / 2.33) squared is about 0.0201. An
  // index of 1 means no boundary, hence exactly 0.
  EXPECT_NEAR(orgl::NormalIncidenceReflectance(1.33f), 0.02f, 0.0005f);
  EXPECT_EQ(orgl::NormalIncidenceReflectance(1.0f), 0.0f);
}

TEST(WaterShaderMaths, DepthCoefficientsInvertStoredDepth) {
  const f32 n = 10.0f, f = 1000.0f;
  const orgl::S_FLOAT_VECTOR2 plain = orgl::WaterDepthCoefficients(n, f, false, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(plain.x, 1.0f / n);
  EXPECT_FLOAT_EQ(plain.y, (n - f) / (n * f));
  // Reversed depth swaps the roles of n and f: a stored 0 now gives 1 / f = 0.001 and a stored 1
  // gives 1 / n = 0.1.
  const orgl::S_FLOAT_VECTOR2 reversed = orgl::WaterDepthCoefficients(n, f, true, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(reversed.x, 1.0f / f);
  EXPECT_FLOAT_EQ(reversed.y, (f - n) / (n * f));
  // A standard projection stores depth f (z - n) / (z (f - n)); the
  // coefficients give back 1 / z.
  for (const f32 z : {10.0f, 55.0f, 999.0f}) {
    // For z = 55 the stored depth is 1000 x 45 / (55 x 990), about 0.8264, and 0.1 - 0.099 x
    // 0.8264 gives 0.01818, which is 1 / 55.
    const f32 stored = f * (z - n) / (z * (f - n));
    EXPECT_NEAR(plain.x + plain.y * stored, 1.0f / z, 1e-6f);
  }
}

TEST(WaterShaderMaths, RefractionCameraBendsBelowTheSurface) {
  const orgl::S_WATER_CAMERA scene = {{0, 100, 0, 1}, {0, 0, 100, 1}, {0, 1, 0, 0}, 1.0f, 1000.0f, 1.0f, 1.5f, 0.0f};
  const orgl::S_WATER_CAMERA r = orgl::RefractionCamera(scene, 0.0f, 5.0f, 1.0f);
  // The eye's height above the water is scaled by the refraction index, 100 to 133.299; the target
  // lies on the surface and therefore stays at 0.
  EXPECT_FLOAT_EQ(r.eye.y, 100.0f * 1.33299f);
  EXPECT_FLOAT_EQ(r.target.y, 0.0f);
  EXPECT_GT(r.nearZ, 1.0f);
  EXPECT_GT(r.farZ, r.nearZ);
  // Below the surface nothing is fitted.
  orgl::S_WATER_CAMERA under = scene;
  under.eye.y = -50.0f;
  const orgl::S_WATER_CAMERA u = orgl::RefractionCamera(under, 0.0f, 5.0f, 1.0f);
  EXPECT_EQ(u.nearZ, 1.0f);
  // The near plane is left at 1, but the far plane is still stretched by the index, 1000 to
  // 1332.99.
  EXPECT_FLOAT_EQ(u.farZ, 1000.0f * 1.33299f);
}

TEST(WaterShaderMaths, TextureRowsDropTheDepthColumn) {
  orgl::S_FLOAT_MATRIX44 m;
  // Each element is 10 x row + column, so a value names the place it came from: 23 is row 2,
  // column 3.
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) m.m[r][c] = static_cast<f32>(10 * r + c);
  orgl::S_FLOAT_VECTOR4 rows[3];
  orgl::WaterTextureRows(m, rows);
  EXPECT_EQ(rows[0].x, 0.0f);
  // Output rows are matrix columns: rows[0].w is 30, from row 3 of column 0. The third output row
  // takes column 3, so column 2 is the one left out.
  EXPECT_EQ(rows[0].w, 30.0f);
  EXPECT_EQ(rows[1].y, 11.0f);
  EXPECT_EQ(rows[2].x, 3.0f);
  EXPECT_EQ(rows[2].z, 23.0f);
}

TEST(WaterShaderMaths, OptionNameHashAndLitBase) {
  EXPECT_EQ(orgl::WaterOptionNameHash(""), 0u);
  // Each character is added after multiplying the sum so far by 27: 65 x 27 + 98 = 1853.
  EXPECT_EQ(orgl::WaterOptionNameHash("Ab"), u32{'A'} * 27 + 'b');
  const orgl::S_FLOAT_VECTOR4 ambient = {0.2f, 0.3f, 0.9f, 1}, down = {0, -0.5f, 0, 0}, colour = {1, 1, 1, 1};
  // The direction's y of -0.5 adds half the colour to the ambient: x becomes 0.2 + 0.5 = 0.7,
  // while z would reach 1.4 and is cut to 1.
  const orgl::S_FLOAT_VECTOR4 lit = orgl::LitWaterBase(ambient, &down, &colour);
  EXPECT_FLOAT_EQ(lit.x, 0.7f);
  EXPECT_EQ(lit.z, 1.0f);  // clamped
  EXPECT_EQ(orgl::LitWaterBase(ambient, nullptr, nullptr).x, 0.2f);
}

}  // namespace
}  // namespace test
