/*
 * Tests the far view's two meshes, first without a device and then through a recorded call log.
 * The first two tests check vertices, distance switches, placements and the quad's fade by calling
 * the static and stepping methods directly. The draw test builds both meshes on the fixture's
 * device, records what Draw sends to it and keeps the state and draw calls for comparison.
 */
#include "game/render/warmap/map_far_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shader/shader_test_fixture.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_scene_resources.h"

namespace map_far_view_test {
namespace {

// The samples times the spacing give 3840 by 1920, the extents used in the placement checks.
CMapBlockGrid Grid0() {
  CMapBlockGrid grid;
  grid.spacingX = grid.spacingZ = 2.5f;
  grid.samplesX = 1536;
  grid.samplesZ = 768;
  return grid;
}

TEST(MapFarView, MeshesVisibilityAndPlacement) {
  SMapFarViewVertex frame[kMapFrameVertexCount];
  BuildMapFrameVertices(frame);
  // Vertex 5 is corner 1 of strip 1, the lower inner corner of the left piece. Its u is -0.15 +
  // 0.5 = 0.35.
  EXPECT_FLOAT_EQ(frame[5].x, -0.15f);
  EXPECT_FLOAT_EQ(frame[5].z, -0.15f);
  EXPECT_EQ(frame[5].u, MapFloatToHalf(0.35f));
  EXPECT_EQ(frame[15].v, MapFloatToHalf(1.0f));
  EXPECT_EQ(frame[9].colour, 0xFFFFFFFFu);
  EXPECT_EQ(kMapFrameIndices[21], 15);

  CMapFrameMesh mesh;
  CMapHighQuad quad;
  struct Case {
    f32 distance;
    u32 frameOn, quadOn;
  };
  // Both switches need a distance strictly above the limit, so exactly 400 and exactly 2688 are
  // still off. The second limit is (4190 + 1186) / 2 = 2688.
  for (const Case& c : {Case{400.0f, 0, 0}, Case{400.001f, 1, 0}, Case{2688.0f, 1, 0}, Case{2688.5f, 1, 1}}) {
    mesh.UpdateVisibility(c.distance);
    quad.UpdateVisibility(c.distance);
    EXPECT_EQ(mesh.enabled, c.frameOn) << c.distance;
    EXPECT_EQ(quad.enabled, c.quadOn) << c.distance;
  }

  const CMapBlockGrid grid = Grid0();
  const MapMatrix f = CMapFrameMesh::Placement(grid);
  EXPECT_FLOAT_EQ(f.m[0][0], 3840.0f * 1.05f);
  EXPECT_FLOAT_EQ(f.m[3][1], 151.905f);
  EXPECT_FLOAT_EQ(f.m[3][2], 960.0f);
  // 16:9 is wide (depth 0.72); 4:3, exactly 1.3333334, is not (0.78).
  const MapMatrix wide = CMapHighQuad::Placement(grid, IsWideScreen(1920, 1080));
  EXPECT_FLOAT_EQ(wide.m[2][2], 1920.0f * 0.72f);
  EXPECT_FLOAT_EQ(wide.m[0][0], 3840.0f * 0.7f);
  EXPECT_FLOAT_EQ(wide.m[3][0], 1812.5f);
  EXPECT_FLOAT_EQ(wide.m[3][1], 2036.58f);
  EXPECT_FLOAT_EQ(wide.m[3][2], 1416.825f);
  const MapMatrix narrow = CMapHighQuad::Placement(grid, IsWideScreen(1024, 768));
  EXPECT_FLOAT_EQ(narrow.m[2][2], 1920.0f * 0.78f);
  EXPECT_FLOAT_EQ(narrow.m[3][1], 2429.55f);
  EXPECT_FLOAT_EQ(narrow.m[3][2], 1514.805f);
}

TEST(MapFarView, TheQuadFadesBetweenItsTwoColours) {
  CMapHighQuad quad;
  for (u32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(quad.NextColour().z, 1.0f);  // no fade: colour 0
  quad.StartFade(1, 4);
  // Blue changes most between the two colours, from 1 to 109 / 255. Four draws show 0, 1/4, 1/2
  // and 3/4 of that change, and the full colour first appears on the fifth call.
  const f32 blue[4] = {1.0f, 1.0f - 0.25f * (1.0f - 109.0f / 255.0f), 1.0f - 0.5f * (1.0f - 109.0f / 255.0f),
                       1.0f - 0.75f * (1.0f - 109.0f / 255.0f)};
  for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(quad.NextColour().z, blue[i], 1e-6f) << i;
  EXPECT_EQ(quad.colourIndex, 1);
  EXPECT_EQ(quad.targetIndex, -1);
  EXPECT_EQ(quad.fadeFrames, 0u);
  EXPECT_NEAR(quad.NextColour().x, 227.0f / 255.0f, 1e-6f);
  quad.StartFade(0, 0);  // at once
  EXPECT_FLOAT_EQ(quad.NextColour().y, 1.0f);
  // Target 5 is refused before a field is written, so no fade of 3 draws begins.
  quad.StartFade(5, 3);  // no such colour
  EXPECT_EQ(quad.fadeFrames, 0u);
}

class MapFarViewDrawTest : public talv::testing::ShaderObjectTest {
 protected:
  // The shader left current by a draw is ended before the pointer to it is cleared, and then the
  // meshes give up their device resources.
  void ReleaseMore() override {
    if (current) current->End();
    current = nullptr;
    mesh.Release();
    quad.Release();
  }
  // The context points at the fixture's shader table and current pointer. A shader entered later
  // is seen by a context made earlier, and a draw reports its shader back through current.
  SMapDrawContext Context() {
    SMapDrawContext ctx;
    ctx.device = device;
    ctx.shaders = shaders;
    ctx.current = &current;
    return ctx;
  }
  static std::vector<std::string> States(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log)
      for (const char* p : {"SetDepthTest", "SetDepthFunc", "SetAlphaTest ", "SetBlendEnable", "SetDepthWrite",
                            "DrawIndexed", "Draw "})
        if (l.rfind(p, 0) == 0) out.push_back(l);
    return out;
  }

  CMapFrameMesh mesh;
  CMapHighQuad quad;
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  orgl::CShader* current = nullptr;
};

TEST_F(MapFarViewDrawTest, BothDrawWithTheConstantColourShaderAndRestoreDepthWrites) {
  ASSERT_TRUE(mesh.Build(device));
  ASSERT_TRUE(quad.Build(device));
  const CMapBlockGrid grid = Grid0();
  const SMapDrawContext ctx = Context();
  // Without the constant-colour shader nothing is drawn.
  EXPECT_TRUE(States(Record([&] { mesh.Draw(ctx, grid, nullptr); })).empty());
  shaders[kMapShaderConstantColor] = Make(talv::testing::SimpleSpec());
  const std::vector<std::string> frame = States(Record([&] { mesh.Draw(ctx, grid, nullptr); }));
  ASSERT_FALSE(frame.empty());
  // The last state call must turn depth writes on, since the set-up turned them off and later
  // draws would inherit that.
  EXPECT_EQ(frame.back(), "SetDepthWrite 1");
  EXPECT_TRUE(Has(frame, "SetDepthWrite 0"));
  EXPECT_TRUE(Has(frame, "SetDepthFunc 3"));
  EXPECT_TRUE(Has(frame, "SetBlendEnable 0 1"));
  // The numbers are the strip topology, the start and the 22 indices; a count of 1 means a single
  // pass drew.
  EXPECT_EQ(Count(frame, "DrawIndexed 4 0 22"), 1u);
  EXPECT_EQ(current, shaders[kMapShaderConstantColor]);

  const std::vector<std::string> high = States(Record([&] { quad.Draw(ctx, grid, nullptr, true); }));
  EXPECT_EQ(Count(high, "Draw 4 0 4"), 1u);
  EXPECT_EQ(high.back(), "SetDepthWrite 1");
  // Switched off: nothing.
  mesh.UpdateVisibility(400.0f);
  // 400 lies on the frame's limit and far below the quad's, so it switches both off.
  quad.UpdateVisibility(400.0f);
  EXPECT_TRUE(States(Record([&] { mesh.Draw(ctx, grid, nullptr); })).empty());
  EXPECT_TRUE(States(Record([&] { quad.Draw(ctx, grid, nullptr, true); })).empty());
}

}  // namespace
}  // namespace map_far_view_test
