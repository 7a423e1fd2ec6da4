#include "game/menu/battleentry/war_minimap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/maths.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/render/map_renderer.h"

namespace test::war_minimap_tests {

using orgl::S_FLOAT_MATRIX44;
using talv::testing::S_CAPTURED_QUAD;

class WarMinimapTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    UseOrbitCameraForWarMap();
    renderer = std::make_unique<CMapRenderer>();
    minimap.Show();
  }
  void ReleaseParts() override {
    g_pMapRenderer = nullptr;
    renderer.reset();
    SetMapCameraFactory(nullptr);
    BattleEntryTest::ReleaseParts();
  }
  // The camera whose clip-to-world matrix is `world` (rows x, y, z, w).
  void SetCamera(const S_FLOAT_MATRIX44& world, const orgl::S_FLOAT_VECTOR4& eye) {
    g_pMapRenderer = renderer.get();
    orgl::CCamera* camera = renderer->GetCamera();
    ASSERT_TRUE(MatrixInverseIfRegular(&camera->viewProjection, &world));
    camera->eye = eye;
  }
  std::vector<S_CAPTURED_QUAD> Draw() {
    return Capture([&] { minimap.Render(4); });
  }
  std::unique_ptr<CMapRenderer> renderer;
  CWarMinimap minimap;
};

TEST_F(WarMinimapTest, WithoutACameraOnlyTheFrameDraws) {
  const std::vector<S_CAPTURED_QUAD> quads = Draw();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].Left(), 1484.0f);
  EXPECT_FLOAT_EQ(quads[0].Top(), 85.0f);
  EXPECT_FLOAT_EQ(quads[0].Width(), 212.0f);
  EXPECT_FLOAT_EQ(quads[0].Height(), 104.0f);
  EXPECT_EQ(minimap.camera, nullptr);
}

TEST_F(WarMinimapTest, StraightDownCameraMapsItsFootprintInGridUnits) {
  // Far corners 100 below the ground under an eye 100 up: every ray meets
  // the ground half way, at x 503 +- 101, z 301 +- 51.
  const S_FLOAT_MATRIX44 world{{{202.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 102.0f, 0.0f},
                                {0.0f, -100.0f, 0.0f, 0.0f},
                                {503.0f, 0.0f, 301.0f, 1.0f}}};
  SetCamera(world, {503.0f, 100.0f, 301.0f, 1.0f});
  f32 points[4][2];
  ASSERT_TRUE(minimap.ComputeViewQuad(*renderer->GetCamera(), points));
  const f32 xs[2] = {402.0f, 604.0f}, zs[2] = {250.0f, 352.0f};
  for (u32 i = 0; i < 4; ++i) {
    const f32 gx = std::trunc(xs[i & 1] / 2.5f), gz = std::trunc(zs[i >> 1] / 2.5f);
    EXPECT_NEAR(points[i][0], gx / (1536.0f / 212.0f) + 1484.0f, 1e-3f) << i;
    EXPECT_NEAR(points[i][1], gz / (768.0f / 104.0f) + 85.0f, 1e-3f) << i;
  }
  // The frame, the mask rectangle, the frame's masking copy and four lines.
  EXPECT_EQ(Draw().size(), 7u);
  EXPECT_EQ(minimap.camera, renderer->GetCamera());
}

TEST_F(WarMinimapTest, RaysMissingTheGroundUseTheirFarPoints) {
  // Looking at the horizon: the lower corners (clip y -1) end below the
  // ground, the upper ones 500 above it and 8000 out (points kept off the
  // grid lines, so the truncation is not at the mercy of rounding).
  const S_FLOAT_MATRIX44 world{{{4000.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 600.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 8000.0f, 0.0f},
                                {1001.25f, -100.0f, 501.25f, 1.0f}}};
  const orgl::S_FLOAT_VECTOR4 eye{1000.0f, 50.0f, 500.0f, 1.0f};
  SetCamera(world, eye);
  f32 points[4][2];
  ASSERT_TRUE(minimap.ComputeViewQuad(*renderer->GetCamera(), points));
  f32 farPoint[2];
  minimap.MapToMinimap({5001.25f, 500.0f, 8501.25f, 1.0f}, farPoint);
  EXPECT_NEAR(points[3][0], farPoint[0], 1e-2f);
  EXPECT_NEAR(points[3][1], farPoint[1], 1e-2f);
  EXPECT_GT(points[3][1], 85.0f + 104.0f);  // beyond the minimap: the mask clips it
  // The lower corners meet the ground: 50 / 750 of the way to y = -700.
  f32 ground[2];
  const f32 t = 50.0f / 750.0f;
  minimap.MapToMinimap({1001.25f - 4000.0f * t, 0.0f, 501.25f + 8000.0f * t, 1.0f}, ground);
  EXPECT_NEAR(points[0][0], ground[0], 1e-2f);
  EXPECT_NEAR(points[0][1], ground[1], 1e-2f);

  // An eye level with a far point: the ray runs along the ground's height, the far point stands.
  SetCamera(world, {1000.0f, 500.0f, 500.0f, 1.0f});
  ASSERT_TRUE(minimap.ComputeViewQuad(*renderer->GetCamera(), points));
  EXPECT_NEAR(points[3][0], farPoint[0], 1e-2f);
}

TEST_F(WarMinimapTest, SingularViewProjectionDrawsTheFrameOnly) {
  g_pMapRenderer = renderer.get();
  renderer->GetCamera()->viewProjection = S_FLOAT_MATRIX44{};
  f32 points[4][2] = {{-7.0f, -7.0f}};
  EXPECT_FALSE(minimap.ComputeViewQuad(*renderer->GetCamera(), points));
  EXPECT_FLOAT_EQ(points[0][0], -7.0f);
  EXPECT_EQ(Draw().size(), 1u);
}

}  // namespace test::war_minimap_tests
