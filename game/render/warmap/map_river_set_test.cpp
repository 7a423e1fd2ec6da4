/*
 * Checks the ribbon geometry, the strip joining and the draw passes of the river set against
 * values worked out by hand. Each test loads polylines through the set's own file format, then
 * either builds single ribbons into a plain vector or runs the chunk build and reads the recorded
 * device calls. The grid starts without terrain, so ribbons lie at height 0 until a test hangs a
 * terrain on it.
 */
#include "game/render/warmap/map_river_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_polyline_fixture.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_terrain_data.h"
#include "game/render/warmap/map_terrain_fixture.h"

namespace map_river_set_test {
namespace {

// Keeps the arguments of the indexed draws alone, in call order. The prefix with its trailing
// space is 12 characters, so "DrawIndexed 4 0 6" becomes "4 0 6".
std::vector<std::string> RiverDraws(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind("DrawIndexed ", 0) == 0) out.push_back(l.substr(12));
  return out;
}

class MapRiverSetTest : public talv::testing::ShaderObjectTest {
 protected:
  // The base set-up makes the device that the rivers take their declaration from, so a fatal
  // failure there must stop this one before Init.
  void SetUp() override {
    ShaderObjectTest::SetUp();
    if (HasFatalFailure()) return;
    grid.spacingX = grid.spacingZ = 2.5f;
    grid.samplesX = grid.samplesZ = 64;
    rivers.Init(device, kMapRiverCapacityA, &grid);
  }
  // A shader left current by a draw is ended before the rivers drop their streams. The destructor
  // of the set calls Release once more, so Release has to bear a second call.
  void ReleaseMore() override {
    if (current) current->End();
    current = nullptr;
    rivers.Release();
  }
  // Loads lines of (kind, points as x, z, width).
  void Load(std::vector<::test::MapLineFile::Line> lines) {
    ::test::MapLineFile file;
    u8 header[8];
    // The set writes the header itself, so the file passes its own AcceptHeader and the tests
    // depend on the line data alone.
    rivers.MakeHeader(header);
    std::copy(header, header + 8, file.header);
    file.lines = std::move(lines);
    const std::vector<u8> bytes = file.Bytes();
    ASSERT_TRUE(rivers.LoadFromBytes(bytes.data(), bytes.size()));
  }
  std::vector<SMapRiverVertex> Ribbon(u32 line, u32 first, std::vector<u16>* indices) {
    // A ribbon has two vertices per point. The buffer starts two larger than that and is then cut
    // to the count BuildRibbon returns, which is 0 for a single point.
    std::vector<SMapRiverVertex> v(2 * rivers.Polylines()[line].pointCount + 2);
    v.resize(rivers.BuildRibbon(rivers.Polylines()[line], first, v.data(), indices));
    return v;
  }

  CGameDataTestEnvironment env;
  CMapBlockGrid grid;
  CMapRiverSet rivers;
  orgl::CShader* current = nullptr;
};

TEST_F(MapRiverSetTest, HeaderIsTheRiverMagicWithAZeroWord) {
  u8 header[8];
  rivers.MakeHeader(header);
  EXPECT_EQ(std::vector<u8>(header, header + 8), (std::vector<u8>{'1', '4', 'V', 'G', 0, 0, 0, 0}));
  EXPECT_TRUE(rivers.AcceptHeader(header));
  header[4] = 1;
  EXPECT_FALSE(rivers.AcceptHeader(header));
  // One differing letter in the magic must be enough to refuse the file, even with the zero word
  // in place.
  const u8 overlay[8] = {'1', '4', 'R', 'G', 0, 0, 0, 0};
  EXPECT_FALSE(rivers.AcceptHeader(overlay));
}

TEST_F(MapRiverSetTest, StraightRibbonExactly) {
  Load({{0, {0, 0, 2, 10, 0, 2, 20, 0, 2}}});
  std::vector<u16> indices;
  const std::vector<SMapRiverVertex> v = Ribbon(0, 0, &indices);
  ASSERT_EQ(v.size(), 6u);
  // Each point adds its odd vertex before its even one, so three points give the pairs 1 0, 3 2
  // and 5 4.
  EXPECT_EQ(indices, (std::vector<u16>{1, 0, 3, 2, 5, 4}));
  // Half width 1 to either side of the line along x.
  EXPECT_EQ(std::vector<f32>({v[0].x, v[0].z, v[1].x, v[1].z}), std::vector<f32>({0.0f, 1.0f, 0.0f, -1.0f}));
  EXPECT_EQ(std::vector<f32>({v[4].x, v[4].z, v[5].x, v[5].z}), std::vector<f32>({20.0f, 1.0f, 20.0f, -1.0f}));
  EXPECT_EQ(v[2].y, 0.0f);
  // Tangent (-dx, -0, -dz, 1) with a negative zero.
  EXPECT_EQ(std::vector<u16>(v[0].tangent, v[0].tangent + 4), (std::vector<u16>{0xC900, 0x8000, 0x8000, 0x3C00}));
  EXPECT_EQ(std::vector<u16>(v[3].uv0, v[3].uv0 + 2), (std::vector<u16>{MapFloatToHalf(1.0f), MapFloatToHalf(4.0f)}));
  // Kind 0: u 0.25 / 0.5, v rounded to whole repeats (S = 0.625 -> 1).
  EXPECT_EQ(v[0].uv1[0], MapFloatToHalf(0.25f));
  EXPECT_EQ(v[1].uv1[0], MapFloatToHalf(0.5f));
  // The length 20 over the texture length 32 gives 0.625 repeats, stretched to 1. The middle point
  // at 10 has 0.3125 and is stretched alike, to 0.5.
  EXPECT_EQ(v[2].uv1[1], MapFloatToHalf(0.5f));
  EXPECT_EQ(v[4].uv1[1], MapFloatToHalf(1.0f)) << "a kind 0 ribbon ends on a whole repeat";
  EXPECT_EQ(v[0].colour, kMapRiverPlain);
}

TEST_F(MapRiverSetTest, FadingKindsRunTheirHalfOfTheTextureAndTurnTransparentAtTheirEnd) {
  Load({{2, {0, 0, 2, 10, 0, 2, 20, 0, 2}}, {3, {0, 5, 2, 0, 15, 2}}, {1, {0, 0, 4, 0, 1, 4}}});
  std::vector<u16> indices;
  const std::vector<SMapRiverVertex> in = Ribbon(0, 0, &indices);
  // Only the alpha byte goes to zero at the fading end; the colour stays white, so the blend does
  // not darken on the way.
  EXPECT_EQ(in[0].colour, 0x00FFFFFFu);
  EXPECT_EQ(in[2].colour, kMapRiverPlain);
  EXPECT_EQ(in[0].uv1[1], MapFloatToHalf(0.0f));
  EXPECT_EQ(in[2].uv1[1], MapFloatToHalf(0.25f));
  EXPECT_EQ(in[4].uv1[1], MapFloatToHalf(0.5f));
  EXPECT_EQ(in[5].uv1[0], MapFloatToHalf(1.0f));
  indices.clear();
  const std::vector<SMapRiverVertex> out = Ribbon(1, 0, &indices);
  EXPECT_EQ(out[0].colour, kMapRiverPlain);
  EXPECT_EQ(out[3].colour, 0x00FFFFFFu);
  // The kind that fades out takes the second half of the texture, 0.5 to 1, where the one that
  // fades in took 0 to 0.5.
  EXPECT_EQ(out[0].uv1[1], MapFloatToHalf(0.5f));
  EXPECT_EQ(out[2].uv1[1], MapFloatToHalf(1.0f));
  // Kind 1 shorter than a repeat still makes one: S = 1/64 rounds to 0.
  indices.clear();
  const std::vector<SMapRiverVertex> short1 = Ribbon(2, 0, &indices);
  EXPECT_EQ(short1[0].uv1[0], MapFloatToHalf(0.5f));
  EXPECT_EQ(short1[2].uv1[1], MapFloatToHalf(1.0f));
}

TEST_F(MapRiverSetTest, RibbonsJoinIntoOneStripAndSinglePointsAddNothing) {
  Load({{0, {0, 0, 2, 10, 0, 2, 20, 0, 2}}, {0, {5, 5, 2}}, {1, {0, 10, 2, 10, 10, 2}}});
  rivers.Build();
  ASSERT_EQ(rivers.Chunks().size(), 1u);
  EXPECT_EQ(rivers.Chunks()[0].vertexCount, 10u);
  EXPECT_EQ(rivers.Chunks()[0].indexCount, 6u + 2u + 4u);
  std::vector<u16> indices;
  std::vector<SMapRiverVertex> v(8);
  EXPECT_EQ(rivers.BuildRibbon(rivers.Polylines()[1], 6, v.data(), &indices), 0u);
  EXPECT_TRUE(indices.empty()) << "no joining indices for a single point";
  EXPECT_EQ(rivers.BuildRibbon(rivers.Polylines()[2], 6, v.data(), &indices), 4u);
  // The strip before ends in 5, 4. The joining pair repeats that 4 and the first index of the new
  // ribbon, 7, which makes triangles of no area between the two.
  EXPECT_EQ(indices, (std::vector<u16>{4, 7, 7, 6, 9, 8}));
}

TEST_F(MapRiverSetTest, ARibbonOfNoLengthStaysFinite) {
  Load({{0, {3, 3, 2, 3, 3, 2}}, {2, {3, 3, 2, 3, 3, 2}}});
  for (u32 line = 0; line < 2; ++line) {
    std::vector<u16> indices;
    for (const SMapRiverVertex& v : Ribbon(line, 0, &indices)) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z)) << line;
      // A half float with all five exponent bits set is an infinity or a NaN, which is what a
      // division by the zero length would leave here.
      EXPECT_NE(v.uv1[1] & 0x7C00, 0x7C00) << line;
    }
  }
}

TEST_F(MapRiverSetTest, BedThenWaterPassDrawEveryChunk) {
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  shaders[kMapShaderRiverBed] = Make(talv::testing::SimpleSpec());
  shaders[kMapShaderStreamWater] = Make(talv::testing::SimpleSpec());
  SMapParamBlock stream{};
  SMapDrawContext ctx;
  ctx.device = device;
  ctx.shaders = shaders;
  ctx.current = &current;
  ctx.streamWater = &stream;

  // Without lines the passes record their states but no draw.
  rivers.Build();
  // The context carries only the two river shaders and the stream water block, which is all the
  // two passes are given here.
  std::vector<std::string> log = Record([&] { rivers.Draw(ctx); });
  EXPECT_TRUE(RiverDraws(log).empty());
  EXPECT_TRUE(Has(log, "SetDepthWrite 0"));

  Load({{0, {0, 0, 2, 10, 0, 2, 20, 0, 2}}});
  rivers.Build();
  log = Record([&] { rivers.Draw(ctx); });
  EXPECT_EQ(RiverDraws(log), (std::vector<std::string>{"4 0 6", "4 0 6"}));
  EXPECT_EQ(current, shaders[kMapShaderStreamWater]);
  // The water pass comes last and must turn depth writing on again, or whatever is drawn next
  // would leave no depth.
  EXPECT_EQ(log.back(), "SetDepthWrite 1");

  rivers.SetEnabled(false);
  // A disabled set must record nothing at all, not even the state changes an empty set still
  // makes.
  EXPECT_TRUE(Record([&] { rivers.Draw(ctx); }).empty());
}

TEST_F(MapRiverSetTest, RibbonsLieOnTheHigherOfGroundAndWaterAndDarkenOnFlaggedCells) {
  ::test::MapTerrainFile file(64, 32);
  file.SetAll(40, 0);
  file.SetWater(2, 0, 20);           // tile (2, 0): x 20-30, z 0-10
  file.SetAttribute(8, 2, 0x20 / 8, 0);  // cell (8, 2) under (21, 5): the file stores flags / 8
  ::test::OwnedMapTerrain terrain;
  ASSERT_TRUE(terrain.Load(file.Bytes(), 2, 2));
  grid.terrain = &terrain.data;
  grid.samplesX = 64, grid.samplesZ = 32;
  Load({{0, {1, 5, 2, 21, 5, 2}}});
  std::vector<u16> indices;
  const std::vector<SMapRiverVertex> v = Ribbon(0, 0, &indices);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0].y, HeightFromUnits(40));
  EXPECT_FLOAT_EQ(v[2].y, WaterLevelFromByte(20)) << "the water stands above the ground there";
  EXPECT_EQ(v[0].colour, kMapRiverPlain);
  EXPECT_EQ(v[2].colour, kMapRiverDark);
  // The terrain is a local of this test while the grid belongs to the fixture, so the pointer is
  // cleared before it would dangle during tear-down.
  grid.terrain = nullptr;
}

}  // namespace
}  // namespace map_river_set_test
