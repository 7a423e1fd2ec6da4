/*
 * Runs the cloud layer against a fake file source and a device whose calls can be recorded. One
 * test follows loading and its failures, one compares the per-frame values with hand-worked
 * numbers, and one reads the recorded calls of Draw. The last test needs none of this and checks
 * the zoom factor as a plain function.
 */
#include "game/render/warmap/map_cloud_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/environment/sky_shaders.h"
#include "engine/gfx/render_state.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_sea_task.h"
#include "tools/fixtures/texture_file.h"

namespace map_cloud_layer_test {
namespace {

// The size is what tells the files apart: the tests store 4 x 4 under one id and 8 x 8 under the
// other, then compare widths.
std::vector<u8> CloudTexture(u32 size) {
  talv::fixtures::GtFile file;
  file.textures = {talv::fixtures::GtPlain(size, size, 1)};
  return talv::fixtures::WriteTextureFile(file);
}

// Fills by hand just the fields that UpdatePlacement reads, without Initialize or terrain.
CMapBlockGrid Grid0() {
  CMapBlockGrid grid;
  grid.spacingX = grid.spacingZ = 2.5f;
  grid.samplesX = 1536;
  grid.samplesZ = 768;
  return grid;
}

class MapCloudLayerTest : public talv::testing::ShaderObjectTest {
 protected:
  // Ends a shader still current, so a test that stops half way leaves none begun, then lets go of
  // the plane and shader.
  void ReleaseMore() override {
    if (current) current->End();
    current = nullptr;
    clouds.Release();
  }
  SMapDrawContext Context() {
    SMapDrawContext ctx;
    ctx.device = device;
    // Points at the fixture's own member, which is how a test sees Draw clear it.
    ctx.current = &current;
    return ctx;
  }

  // Declared before `clouds`, so it is destroyed after them.
  CGameDataTestEnvironment env;
  CMapCloudLayer clouds;
  orgl::CShader* current = nullptr;
};

TEST_F(MapCloudLayerTest, EachAppearanceSetTakesItsTextureAndASetAboveThreeKeepsThePlane) {
  EXPECT_EQ(CMapCloudLayer::TextureFileOf(0), 15929u);
  EXPECT_EQ(CMapCloudLayer::TextureFileOf(1), 15929u);
  EXPECT_EQ(CMapCloudLayer::TextureFileOf(2), 15928u);
  EXPECT_EQ(CMapCloudLayer::TextureFileOf(3), 15928u);
  env.source.Set(15929, CloudTexture(4));
  env.source.Set(15928, CloudTexture(8));
  u32 widths[4] = {};
  for (u32 set : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(set);
    ASSERT_TRUE(clouds.LoadPlane(set));
    ASSERT_NE(clouds.plane, nullptr);
    ASSERT_NE(clouds.plane->GetTexture(), nullptr);
    widths[set] = clouds.plane->GetTexture()->m_binding.width;
    EXPECT_EQ(clouds.plane->GetColumns(), 32u);
    EXPECT_EQ(clouds.plane->GetLayerCount(), 2u);
    EXPECT_FLOAT_EQ(clouds.plane->m_layers[0].scaleU, 2.0f);
    EXPECT_FLOAT_EQ(clouds.plane->m_layers[1].scaleV, 16.0f);
  }
  EXPECT_EQ(widths[0], widths[1]);
  EXPECT_EQ(widths[2], widths[3]);
  EXPECT_NE(widths[0], widths[2]);
  // Comparing pointers shows that set 4 left the same plane in place rather than building an equal
  // one.
  orgl::CCloudPlane* kept = clouds.plane;
  EXPECT_FALSE(clouds.LoadPlane(4));
  EXPECT_EQ(clouds.plane, kept);
  // A missing texture leaves no plane; without the shader Load holds nothing.
  env.source.Remove(15929);
  EXPECT_FALSE(clouds.LoadPlane(0));
  EXPECT_EQ(clouds.plane, nullptr);
  env.source.Set(15929, CloudTexture(4));
  // The texture is back but the source has no shader file, so Load makes the plane and then has to
  // drop it.
  EXPECT_FALSE(clouds.Load());
  EXPECT_EQ(clouds.plane, nullptr);
  EXPECT_EQ(clouds.shader, nullptr);
  // The same failure inside Reset, which enables the layer all the same.
  clouds.Reset();
  EXPECT_EQ(clouds.enabled, 1u);
}

TEST_F(MapCloudLayerTest, TheDriveScrollsAlongXColoursByCoverageAndCentresOnGridZero) {
  const CMapBlockGrid grid = Grid0();
  clouds.Update(3.0f, grid);  // no plane: nothing
  env.source.Set(15929, CloudTexture(4));
  ASSERT_TRUE(clouds.LoadPlane(0));
  orgl::CCloudPlane& plane = *clouds.plane;
  clouds.UpdateScroll();
  // 0.3 is the default windSpeed; the 8000 below is 32 columns of 250.
  const f32 c = std::cos(0.5235988f) * 0.3f;
  EXPECT_FLOAT_EQ(plane.m_layers[0].speedU, c / 8000.0f * 2.0f);
  EXPECT_EQ(plane.m_layers[0].speedV, 0.0f);
  EXPECT_FLOAT_EQ(plane.m_layers[1].speedU, 0.5f * c / 8000.0f * 16.0f);
  EXPECT_EQ(plane.m_layers[1].speedV, 0.0f);
  struct Case {
    f32 coverage;
    orgl::S_FLOAT_VECTOR4 colour;
  };
  // The ends must give colourA and colourB exactly, and the middle their mean: x = (1 + 0.7) / 2 =
  // 0.85.
  for (const Case& k : {Case{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}}, Case{1.0f, {0.7f, 0.75f, 0.8f, 1.0f}},
                        Case{0.5f, {0.85f, 0.875f, 0.9f, 1.0f}}}) {
    clouds.coverage = k.coverage;
    clouds.UpdatePlacement(grid);
    EXPECT_FLOAT_EQ(plane.m_colour.x, k.colour.x) << k.coverage;
    EXPECT_FLOAT_EQ(plane.m_colour.z, k.colour.z) << k.coverage;
    EXPECT_FLOAT_EQ(plane.m_fadeTarget, k.coverage);
  }
  // Half the grid is 1536 * 2.5 / 2 = 1920 and half the plane 4000, hence -2080; along z it is 960
  // - 4000 = -3040.
  EXPECT_FLOAT_EQ(plane.m_originX, -2080.0f);
  EXPECT_FLOAT_EQ(plane.m_originZ, -3040.0f);
  clouds.height = 12.0f;
  clouds.Update(3.0f, grid);
  EXPECT_FLOAT_EQ(plane.GetHeight(), 12.0f);
}

TEST_F(MapCloudLayerTest, DrawEndsTheScenesShaderAndRecordsNothingWhileDisabled) {
  orgl::CShader* sceneShader = Make(talv::testing::SimpleSpec());
  // Really begun, because Draw is expected to end it.
  ASSERT_TRUE(sceneShader->Begin());
  current = sceneShader;
  const SMapDrawContext ctx = Context();
  clouds.enabled = 0;
  // Neither a device call nor a change of shader may happen while disabled.
  EXPECT_TRUE(Record([&] { clouds.Draw(ctx); }).empty());
  EXPECT_EQ(current, sceneShader);
  clouds.enabled = 1;
  // Starts from states that differ from the ones Draw sets, so its changes are real ones.
  device->SetDepthWrite(true);
  device->SetCullMode(orgl::kCullNone);
  // No plane is loaded, so Draw still sets and restores its states but draws no grid.
  const std::vector<std::string> log = Record([&] { clouds.Draw(ctx); });
  EXPECT_EQ(current, nullptr);
  EXPECT_TRUE(Has(log, "SetCullMode 2"));
  EXPECT_TRUE(Has(log, "SetDepthWrite 0"));
  EXPECT_EQ(log.back(), "SetDepthWrite 1");
}

TEST(MapZoomFactor, FullNearTheGroundNoneFromNearGroundDistanceOn) {
  EXPECT_FLOAT_EQ(GetMapZoomFactor(362.0f), 1.0f);
  EXPECT_FLOAT_EQ(GetMapZoomFactor(100.0f), 1.0f);
  // Linear between 362 and 1067.4: (1067.4 - 700) / (1067.4 - 362) = 367.4 / 705.4 = 0.5208.
  EXPECT_NEAR(GetMapZoomFactor(700.0f), 0.5208, 1e-4);
  EXPECT_FLOAT_EQ(GetMapZoomFactor(1067.4f), 0.0f);
  EXPECT_FLOAT_EQ(GetMapZoomFactor(5000.0f), 0.0f);
}

}  // namespace
}  // namespace map_cloud_layer_test
