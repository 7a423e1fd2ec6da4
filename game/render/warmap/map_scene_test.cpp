/*
 * Exercises a war-map scene end to end against a scripted camera: two synthetic terrain grids are
 * loaded into an arena, built, and then driven frame by frame. The fixture owns the heap, the fake
 * host and the scene, and its build helper runs arena, terrain bytes, setup and build in that
 * order. A test then places the camera, calls Update so that levels are chosen and blocks built or
 * released, and checks either the block records or the device log that a draw pass wrote. Derived
 * fixtures add a fake file source, which must be filled before the build because the build reads
 * it. The stream pools are globals, so teardown order matters between tests.
 */
#include "game/render/warmap/map_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_blocks.h"
#include "engine/gfx/stream_test_support.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/render/warmap/map_terrain_fixture.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/war_map_blobs.h"
#include "tools/testing/failing_allocator.h"

namespace {

// Pins the order in which the level rules win. An invisible block gives 7 whatever else holds, and
// so does a distance of 6200 or more, even for an untextured block (7000 gives 7, not 5). Next, an
// untextured block is 5, and last a far zoom raises anything finer to 4 while leaving 5 alone, as
// 3000 shows.
TEST(MapSceneLevels, LevelByDistanceAndZoom) {
  struct Case {
    f32 distance;
    bool farZoom, untextured, visible;
    u8 level;
  };
  // The pairs around 500, 2000 and 6200 fix the bounds as inclusive at the lower end: 499.9 is
  // still level 0 and 500.0 is already level 1.
  const Case cases[] = {
      {0.0f, false, false, true, 0},      {499.9f, false, false, true, 0}, {500.0f, false, false, true, 1},
      {1000.0f, false, false, true, 2},   {1600.0f, false, false, true, 3}, {1999.0f, false, false, true, 4},
      {2000.0f, false, false, true, 5},   {6199.0f, false, false, true, 5}, {6200.0f, false, false, true, 7},
      {100.0f, true, false, true, 4},     {1900.0f, true, false, true, 4},  {3000.0f, true, false, true, 5},
      {100.0f, false, true, true, 5},     {100.0f, true, true, true, 5},    {100.0f, false, false, false, 7},
      {100.0f, false, true, false, 7},    {7000.0f, false, true, true, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseMapBlockLevel(c.distance, c.farZoom, c.untextured, c.visible), c.level)
        << c.distance << " far " << c.farZoom << " untextured " << c.untextured << " visible " << c.visible;
}

TEST(MapSceneLevels, AtlasTilingByZoom) {
  struct Case {
    f32 zoom;
    u32 a, b;
  };
  // The values 51.9, 52, 129 and 130 bracket the two switches, so each step pair starts exactly at
  // its bound: 8/4 below 52, 4/4 from there, and 2/2 from 130.
  const Case cases[] = {{0.0f, 8, 4}, {51.9f, 8, 4}, {52.0f, 4, 4}, {129.0f, 4, 4}, {130.0f, 2, 2}, {5000.0f, 2, 2}};
  for (const Case& c : cases) {
    const SMapAtlasTiling t = PickMapAtlasTiling(c.zoom);
    EXPECT_EQ(t.stepA, c.a) << c.zoom;
    EXPECT_EQ(t.stepB, c.b) << c.zoom;
  }
  f32 d[6];
  GetLevelDistances(d);
  // These are the bounds behind the level table above: 1600 lies between 1500 and 1750 and so
  // gives level 3. Passing the sixth bound gives 7, the level that invisible blocks get too,
  // rather than 6.
  EXPECT_EQ(std::vector<f32>(d, d + 6), (std::vector<f32>{500, 1000, 1500, 1750, 2000, 6200}));
  // An entry holds x in bits 0 to 5, z in bits 6 to 11 and the level from bit 12 up. Here that is
  // 47 + 1472 + 20480 = 21999. Six bits reach index 63, which limits a grid to 64 blocks a side.
  EXPECT_EQ(PackMapLevelEntry(47, 23, 5), 47 | (23 << 6) | (5 << 12));
}

// What the scene reads of the renderer, with a camera the test moves.
class FakeHost : public IMapSceneHost {
 public:
  FakeHost() {
    camera.eye = {0.0f, 0.0f, 0.0f, 1.0f};
    camera.target = {0.0f, 0.0f, 0.0f, 1.0f};
    SetVisible(true);
  }
  const orgl::S_CAMERA* GetCamera() override { return &camera; }
  const SMapSceneBlock* GetPresetSceneBlock() const override { return presetBlock; }
  // Steps are summed rather than stored, so a test can tell how much time went by in total; one
  // Update with a moved camera adds 1/60.
  void AdvanceShaderTime(f32 step) override { shaderTime += step; }
  // The scene makes this call in a level pass, so counting the calls counts the passes. Tests use
  // the counter to prove that a frame with an unmoved camera did no level work.
  void SetSeaWaterEnabled(bool on) override {
    ++levelPasses;
    seaWater = on;
  }
  // Eye at (x, y, z), looking straight down from `zoom` above the target.
  void Place(f32 x, f32 y, f32 z, f32 zoom) {
    camera.eye = {x, y, z, 1.0f};
    camera.target = {x, y - zoom, z, 1.0f};
    // The serial feeds one matrix element in SetVisible. Two placements at the same spot therefore
    // still differ, and the next Update sees a changed view. SetVisible must run after the
    // increment to pick it up.
    ++m_serial;
    SetVisible(m_visible);
  }
  // A projection that keeps every map point inside the clip volume, or
  // pushes every point off to the right.
  void SetVisible(bool visible) {
    m_visible = visible;
    orgl::S_FLOAT_MATRIX44& m = camera.viewProjection;
    // Points are scaled by 1e-4 and w stays 1, so a point at x 240 lands at 0.024 when visible and
    // at 10.024, far past w, when not. The 0.5 offset holds depth in the middle of the range.
    m = {};
    m.m[0][0] = m.m[2][2] = 1e-4f;
    m.m[1][1] = 1e-4f + static_cast<f32>(m_serial) * 1e-8f;  // a new matrix per placement
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    m.m[3][0] = visible ? 0.0f : 10.0f;
  }
  // Null stands for no current preset, in which case the sky keeps its default discs. It has to be
  // set before the build for its values to show up there.
  const SMapSceneBlock* presetBlock = nullptr;
  orgl::S_CAMERA camera{};
  f32 shaderTime = 0.0f;
  u32 levelPasses = 0;
  bool seaWater = false;
  IMapEffects* GetEffects() const override { return nullptr; }
  u32 GetMapFlag() const override { return 1; }
  void ApplyWeatherChange() override {}

 private:
  u32 m_serial = 0;
  bool m_visible = true;
};

// Stands in for the water tasks and keeps the calls as text in the order they came, for example
// "build 0,0" or "release 1,0". Tests clear the list between steps so that each comparison covers
// one Update.
class RecordingWater : public IMapWaterBlocks {
 public:
  void BuildBlock(u32 bx, u32 bz, bool far) override {
    calls.push_back("build " + std::to_string(bx) + "," + std::to_string(bz) + (far ? " far" : ""));
  }
  void ReleaseBlock(u32 bx, u32 bz) override { calls.push_back("release " + std::to_string(bx) + "," + std::to_string(bz)); }
  std::vector<std::string> calls;
};

// BuildScene passes the length of each of these tables as a literal (3, 1 and 6), so adding or
// removing a row means changing the count there too.
constexpr SStreamPoolClass kTestGroundVertexClasses[] = {{4 * 1024 * 12, 6}, {4 * 1024 * 16, 12}, {4 * 1024 * 32, 6}};
constexpr SStreamPoolClass kTestGroundIndexClasses[] = {{1024 * 6 * 2, 12}};
constexpr SStreamPoolClass kTestLodVertexClasses[] = {{480, 0}, {840, 4}, {1800, 4}, {4680, 4}, {14280, 4}, {48840, 0}};

// A scene over a 64 x 64-sample grid 0 (2 x 2 blocks of 80 units) at the
// origin and a 32 x 32-sample grid 1 (one block) at x 200.
class MapSceneTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the code below would run on a half-made fixture.
    if (HasFatalFailure()) return;
    m_heapBlock.reset(new u8[kHeapBytes]);
    ASSERT_TRUE(m_heap.Initialize(m_heapBlock.get(), kHeapBytes, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount));
    // The scene starts without an arena. BuildScene creates it, which lets tests try a failing
    // allocator or an unbuilt scene first.
    scene = std::make_unique<CMapScene>();
  }
  void ReleaseMore() override {
    WaitRenderTimestamp(kTimestampSlotScene);  // the ground pass's query
    // A ground pass can leave its last shader begun, and that shader is still recorded here, so it
    // is ended before the scene goes.
    if (current) current->End();
    current = nullptr;
    // Members are destroyed in reverse order, and the heap is declared after the scene, so it
    // would go first. Giving the arena back and dropping the scene here keeps the scene from
    // outliving the memory it was given.
    if (scene) scene->ReleaseArena();
    scene.reset();
  }

  // Loads both grids (grid 0 from `grid0`) and builds the scene.
  bool BuildScene(::test::MapTerrainFile& grid0, u32 grid0Samples = 64, u32 blockSamples = 32, u32 grid1Samples = 32) {
    ::test::MapTerrainFile grid1(grid1Samples, grid1Samples);
    // The arena comes first because the terrain loads need it; without one, LoadTerrainBytes
    // returns false. Any failing step makes the helper return false at once, leaving the scene as
    // far as it got.
    if (!scene->CreateArena(&m_heap)) return false;
    const std::vector<u8> a = grid0.Bytes(), b = grid1.Bytes();
    // Both byte vectors end with this function, so whatever the scene needs of the terrain later
    // has to be in its own storage by then.
    if (!scene->LoadTerrainBytes(0, a.data(), a.size()) || !scene->LoadTerrainBytes(1, b.data(), b.size())) return false;
    CMapScene::SBuildSetup setup = CMapScene::DefaultSetup(scene.get());
    // Every grid description is reset first, so no default leaks into the tests. With 32 samples
    // at 2.5 units a block spans 80 units, which puts grid 0's block centres at 40 and 120 and,
    // with its origin at 200, grid 1's first at 240.
    for (SMapGridDesc& d : setup.grids) {
      d = SMapGridDesc{};
      d.spacingX = d.spacingZ = 2.5f;
      d.blockSamplesX = d.blockSamplesZ = 32;
    }
    setup.grids[0].samplesX = setup.grids[0].samplesZ = grid0Samples;
    setup.grids[0].blockSamplesX = setup.grids[0].blockSamplesZ = blockSamples;
    // An empty vector becomes a null pointer, meaning that the test supplies no block textures; in
    // the blob tests the entries then come from the grid's own blob. A filled vector is passed by
    // pointer, so it should stay unchanged after the build.
    setup.grids[0].blockTextures = grid0Textures.empty() ? nullptr : grid0Textures.data();
    setup.grids[1].samplesX = setup.grids[1].samplesZ = grid1Samples;
    setup.grids[1].originX = 200.0f;
    setup.groundVertexClasses = kTestGroundVertexClasses;
    setup.groundVertexClassCount = 3;
    setup.groundIndexClasses = kTestGroundIndexClasses;
    setup.groundIndexClassCount = 1;
    setup.lodVertexClasses = kTestLodVertexClasses;
    setup.lodVertexClassCount = 6;
    if (!scene->Build(&host, setup)) return false;
    // Only grid 0 gets the recorder, and only after a successful build. A test that wants real
    // water streams has to put the grid's own task back.
    scene->SetWaterBlocks(0, &water);
    return true;
  }
  // Returns a copy in row order, index z * width + x. In a 2 x 2 grid the entries are blocks (0,
  // 0), (1, 0), (0, 1) and (1, 1), and the copy does not change with later Updates.
  std::vector<u8> Levels(u32 grid) const { return scene->GetGrid(grid).levels; }

  static constexpr u64 kHeapBytes = 18u << 20;
  FakeHost host;
  RecordingWater water;
  std::vector<u16> grid0Textures;
  std::unique_ptr<CMapScene> scene;
  orgl::CShader* current = nullptr;

 private:
  std::unique_ptr<u8[]> m_heapBlock;
  orgl::CMemoryAllocator m_heap;
};

// Building alone chooses no level: all blocks wait as not built until the first Update with a
// camera. The arena check is an exact sum, so it also catches a terrain that was stored twice or
// not at all.
TEST_F(MapSceneTest, BuildLeavesEveryBlockUnbuiltAndTheArenaHoldsBothTerrains) {
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  EXPECT_TRUE(scene->IsBuilt());
  EXPECT_EQ(Levels(0), std::vector<u8>(4, kMapLevelNotBuilt));
  EXPECT_EQ(Levels(1), std::vector<u8>(1, kMapLevelNotBuilt));
  EXPECT_EQ(scene->Arena().used, CMapTerrainData::StorageBytes(1152, 491) + CMapTerrainData::StorageBytes(216, 126));
  EXPECT_LE(scene->Arena().used, kMapSceneArenaBytes);
  EXPECT_FLOAT_EQ(scene->GetGrid(1).grid.textureRect.uMax, 0.30419921875f);
  EXPECT_FALSE(scene->LoadTerrainSource(2, 0));
  EXPECT_FALSE(scene->LoadTerrainSource(0, 1));
}

TEST_F(MapSceneTest, GridsBeyondWhatALevelEntryAddressesAreRefused) {
  ::test::MapTerrainFile grid0(288, 288);  // 72 x 72 blocks of 4 samples
  // 288 samples in blocks of 4 give 72 blocks a side. Index 71 does not fit the six bits of a
  // level entry: an x of 64 would already read as z 1. The refusal must leave no level list
  // behind.
  EXPECT_FALSE(BuildScene(grid0, 288, 4));
  EXPECT_FALSE(scene->IsBuilt());
  EXPECT_TRUE(Levels(0).empty());
}

TEST_F(MapSceneTest, FailedArenaLeavesNoTerrainStorage) {
  talv::testing::CFailingAllocator failing(Heap(), 0);
  // The allocator is set up to fail, so the scene must report it and keep a capacity of 0. The
  // load below then has nowhere to put its data and has to refuse as well.
  EXPECT_FALSE(scene->CreateArena(&failing));
  EXPECT_EQ(scene->Arena().capacity, 0u);
  ::test::MapTerrainFile grid0(64, 64);
  const std::vector<u8> bytes = grid0.Bytes();
  EXPECT_FALSE(scene->LoadTerrainBytes(0, bytes.data(), bytes.size()));
}

TEST_F(MapSceneTest, LevelsFollowTheCameraAndOnlyChangedBlocksMove) {
  ::test::MapTerrainFile grid0(64, 64);
  grid0Textures = {1, 1, 1, 0};  // block (1, 1) has no map texture
  ASSERT_TRUE(BuildScene(grid0));
  // Block centres: x 40 and 120, z 40 and 120; grid 1's at (240, 40).
  host.Place(-880.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  // From x -880 the block centres are 920, 1000 and about 923 units away, giving 1, 2 and 1;
  // exactly 1000 already counts as level 2. Block (1, 1) is coarse for want of a texture. Grid 1's
  // centre is 1120 away and also gives 2.
  EXPECT_EQ(Levels(0), (std::vector<u8>{1, 2, 1, 5}));
  EXPECT_EQ(Levels(1), (std::vector<u8>{2}));
  EXPECT_EQ(scene->GetGrid(0).lod.Record(0, 0).level, 1u);
  EXPECT_NE(scene->GetGrid(0).lod.Record(1, 0).vertices, nullptr);
  EXPECT_TRUE(scene->GetGrid(0).coarse.IsCoarse(3));
  EXPECT_TRUE(host.seaWater);
  EXPECT_FLOAT_EQ(host.shaderTime, 1.0f / 60.0f);

  // A frame without camera movement runs no pass.
  const u32 passes = host.levelPasses;
  // Nothing was placed since the last Update, so the view matrix is the same and the pass counter
  // must stand still.
  scene->Update();
  EXPECT_EQ(host.levelPasses, passes);

  // Close to block (0, 0): full detail there; the others keep their level
  // and are neither released nor rebuilt.
  host.Place(40.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  // The three textured blocks are now 0, 80 and 80 units away, so all of them move to level 0 and
  // make up the three rebuilds. The coarse block keeps 5 and is not counted. Going from one built
  // level to another is a rebuild and adds nothing to the release count.
  EXPECT_EQ(Levels(0), (std::vector<u8>{0, 0, 0, 5}));
  EXPECT_EQ(scene->LastRebuildCount(0), 3u);
  EXPECT_EQ(scene->LastReleaseCount(0), 0u);
  EXPECT_NE(scene->GetGrid(0).ground.Record(0, 0).surface, nullptr);
  // A block has either a full-detail surface or a reduced-detail mesh. Going to level 0 must clear
  // the reduced record, and the zoomed-out step below checks the reverse, that the surface is
  // gone.
  EXPECT_EQ(scene->GetGrid(0).lod.Record(0, 0).level, kMapLodNone);

  // Zoomed out beyond 593: nothing finer than level 4.
  host.Place(40.0f, 0.0f, 40.0f, 700.0f);
  scene->Update();
  EXPECT_EQ(Levels(0), (std::vector<u8>{4, 4, 4, 5}));
  EXPECT_EQ(scene->GetGrid(0).ground.Record(0, 0).surface, nullptr);

  // Out of view: every block is released.
  host.SetVisible(false);
  scene->Update();
  EXPECT_EQ(Levels(0), std::vector<u8>(4, kMapLevelNotBuilt));
  // The coarse block counts as released too, and its mark in the coarse mesh is cleared, so the
  // strip no longer includes it.
  EXPECT_EQ(scene->LastReleaseCount(0), 4u);
  EXPECT_FALSE(scene->GetGrid(0).coarse.IsCoarse(3));
}

TEST_F(MapSceneTest, WaterFollowsTheLevelsAndTheGround) {
  ::test::MapTerrainFile grid0(64, 64);
  grid0.SetAll(0, 1);        // not flat ground, which never holds water
  grid0.SetWater(0, 0, 40);  // a tile of block (0, 0)
  ASSERT_TRUE(BuildScene(grid0));
  ASSERT_TRUE(scene->GetGrid(0).grid.Block(0, 0).flags & kMapBlockWater);
  host.Place(40.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  // All four blocks were built in this Update, yet only the one flagged as holding water asks for
  // a mesh.
  EXPECT_EQ(water.calls, (std::vector<std::string>{"build 0,0"}));
  // Another built level keeps the mesh (no release; the build is a no-op
  // for a block that has one).
  water.calls.clear();
  host.Place(40.0f, 0.0f, 40.0f, 700.0f);
  scene->Update();
  EXPECT_EQ(water.calls, (std::vector<std::string>{"build 0,0"}));
  // Leaving the ground drops every block's water; coming back builds it.
  water.calls.clear();
  host.Place(40.0f, 0.0f, 40.0f, 1100.0f);
  scene->Update();
  EXPECT_FALSE(host.seaWater);
  // Switching the sea off releases water by walking the whole grid, x first and then z, without
  // asking which blocks have any. That is why blocks that never built water show up here. The
  // switch lies somewhere between a zoom of 1000 and 1100.
  EXPECT_EQ(water.calls, (std::vector<std::string>{"release 0,0", "release 1,0", "release 0,1", "release 1,1"}));
  water.calls.clear();
  host.Place(40.0f, 0.0f, 40.0f, 1000.0f);
  scene->Update();
  EXPECT_EQ(water.calls, (std::vector<std::string>{"build 0,0"}));
  // Out of view: released with its block.
  water.calls.clear();
  host.SetVisible(false);
  scene->Update();
  // Unlike the walk over the whole grid above, a release that comes with a culled block is sent
  // for the block flagged with water alone.
  EXPECT_EQ(water.calls, (std::vector<std::string>{"release 0,0"}));
}

TEST_F(MapSceneTest, ItsOwnWaterTasksTakeStreamsFromTheSizedPools) {
  ::test::MapTerrainFile grid0(64, 64);
  grid0.SetAll(0, 63);
  for (u32 tz = 0; tz < 16; ++tz)
    for (u32 tx = 0; tx < 16; ++tx) grid0.SetWater(tx, tz, 10);
  grid0.SetHeight(10, 10, 0, 5);  // a shore inside block (0, 0)
  ASSERT_TRUE(BuildScene(grid0));
  // BuildScene installed the recorder, which takes no streams. The grid's own task must be back in
  // place before the first Update, or the water records checked below would stay empty.
  scene->SetWaterBlocks(0, &scene->GetGrid(0).waterTask);
  scene->SizeWaterPools();
  ASSERT_EQ(g_waterVertexPool.ClassCount(), 1u);
  host.Place(40.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  // This name hides the fixture's recorder for the rest of the test.
  const CWaterSurfaceTask& water = scene->GetGrid(0).waterTask;
  EXPECT_NE(water.At(0, 0).vertices, nullptr);
  // The shore gives block (0, 0) a mesh of its own, while block (1, 1) is a plain sheet that can
  // use the quad shared between blocks. Only the first takes a stream from the pool, hence one in
  // use.
  EXPECT_FALSE(water.IsSharedQuad(water.At(0, 0)));
  EXPECT_TRUE(water.IsSharedQuad(water.At(1, 1)));  // one sheet
  EXPECT_EQ(g_waterVertexPool.InUse(0), 1u);
  // Losing the device must hand the stream back, and Restore must make it again without an Update
  // in between. A count of 1 afterwards shows that the old stream was not left counted as in use.
  ASSERT_EQ(scene->Invalidate(device), 0);
  EXPECT_EQ(water.At(0, 0).vertices, nullptr);
  ASSERT_EQ(scene->Restore(device), 0);
  EXPECT_NE(water.At(0, 0).vertices, nullptr);
  EXPECT_EQ(g_waterVertexPool.InUse(0), 1u);
  scene->ReleaseAll();
  EXPECT_FALSE(g_waterVertexPool.IsInitialized());
}

TEST_F(MapSceneTest, EachPassMovesAtMostAThousandBlocksPerKind) {
  // 64 x 64 blocks of 4 x 4 samples, none with a map texture: all coarse.
  ::test::MapTerrainFile grid0(256, 256);
  // Texture 0 makes a block coarse at any distance below 6200, so all 4096 blocks ask for the same
  // level in the first pass and the limit per pass is what decides the progress.
  grid0Textures.assign(64 * 64, 0);
  ASSERT_TRUE(BuildScene(grid0, 256, 4));
  const auto built = [&] {
    const std::vector<u8> l = Levels(0);
    return static_cast<u32>(std::count(l.begin(), l.end(), kMapLevelCoarse));
  };
  // 4096 blocks at 1000 a pass take four full passes and a last one of 96. The blocks left over
  // must be picked up by later passes, not forgotten.
  const u32 expectedBuilt[] = {1000, 2000, 3000, 4000, 4096};
  for (u32 pass = 0; pass < 5; ++pass) {
    // The zoom changes by one unit each time so that the camera counts as moved; an Update with
    // the same view would do nothing and the backlog would stay.
    host.Place(100.0f, 0.0f, 100.0f, 100.0f + static_cast<f32>(pass));
    scene->Update();
    EXPECT_EQ(built(), expectedBuilt[pass]) << pass;
  }
  host.SetVisible(false);
  const u32 expectedLeft[] = {3096, 2096, 1096, 96, 0};
  for (u32 pass = 0; pass < 5; ++pass) {
    // Place applies the remembered visibility again, so the blocks stay out of view while the
    // matrix still changes. Releases then drain at the same 1000 a pass: 4096, 3096, down to 96
    // and 0.
    host.Place(100.0f, 0.0f, 100.0f, 100.0f + static_cast<f32>(pass));
    scene->Update();
    EXPECT_EQ(built(), expectedLeft[pass]) << pass;
    EXPECT_LE(scene->LastReleaseCount(0), kMapLevelListCapacity);
  }
}

TEST_F(MapSceneTest, DeviceLossDropsEveryBlockAndRestoreRebuildsThem) {
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  host.Place(40.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  ASSERT_EQ(Levels(0), (std::vector<u8>{0, 0, 0, 0}));
  // After a loss the levels must read as not built, since the streams are gone. Restore then
  // chooses and builds the levels again by itself, from the camera's last position, without
  // waiting for an Update.
  ASSERT_EQ(scene->Invalidate(device), 0);
  EXPECT_EQ(Levels(0), std::vector<u8>(4, kMapLevelNotBuilt));
  EXPECT_EQ(Levels(1), std::vector<u8>(1, kMapLevelNotBuilt));
  EXPECT_EQ(scene->GetGrid(0).ground.Record(0, 0).surface, nullptr);
  ASSERT_EQ(scene->Restore(device), 0);
  EXPECT_EQ(Levels(0), (std::vector<u8>{0, 0, 0, 0}));
  EXPECT_NE(scene->GetGrid(0).ground.Record(1, 1).surface, nullptr);
}

TEST_F(MapSceneTest, PoolStreamsTheDeviceCannotMakeFailTheBuildAndTheRestore) {
  ::test::MapTerrainFile grid0(64, 64);
  // The count of live device objects is the baseline for the failed build, which has to undo
  // everything it made before the failure.
  const u32 live = plat::test::LiveGpuObjects();
  // The build's first device object is a ground pool's stream.
  plat::test::FailGpuCreation(1);
  // The result is kept and the injected failure switched off before anything is checked, so that
  // no failing assertion can leave it armed for later tests.
  const bool built = BuildScene(grid0);
  plat::test::FailGpuCreation(0);
  EXPECT_FALSE(built);
  EXPECT_FALSE(scene->IsBuilt());
  EXPECT_TRUE(CVertexStreamPool::Registry().empty());
  EXPECT_TRUE(CIndexStreamPool::Registry().empty());
  EXPECT_EQ(plat::test::LiveGpuObjects(), live);

  // BuildScene creates an arena again for the new scene, so the old one goes back to the heap
  // first.
  scene->ReleaseArena();
  scene = std::make_unique<CMapScene>();
  ASSERT_TRUE(BuildScene(grid0));
  host.Place(40.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  ASSERT_EQ(scene->Invalidate(device), 0);
  // The restore's first: every other part is still restored.
  plat::test::FailGpuCreation(1);
  // Restore reports the failure but carries on past it, so the coarse mesh has its vertices again
  // although one pool does not.
  const i32 restored = scene->Restore(device);
  plat::test::FailGpuCreation(0);
  EXPECT_EQ(restored, kMapRenderFailure);
  EXPECT_NE(scene->GetGrid(0).coarse.Vertices(), nullptr);
  // A partly restored scene must still accept a full Invalidate and Restore, which then brings
  // back all levels.
  ASSERT_EQ(scene->Invalidate(device), 0);
  ASSERT_EQ(scene->Restore(device), 0);
  EXPECT_EQ(Levels(0), (std::vector<u8>{0, 0, 0, 0}));
}

// The device callbacks can arrive before any build, and they must succeed without doing anything.
// The host is handed over by Build, so Update has no camera to ask here either.
TEST_F(MapSceneTest, AnUnbuiltSceneIgnoresDeviceEvents) {
  EXPECT_EQ(scene->Attach(device, nullptr), 0);
  EXPECT_EQ(scene->Restore(device), 0);
  EXPECT_EQ(scene->Invalidate(device), 0);
  EXPECT_EQ(scene->Detach(device), 0);
  scene->Update();  // no camera pass without a build
  EXPECT_EQ(host.levelPasses, 0u);
}

TEST_F(MapSceneTest, GroundAndReflectionPassesRecordTheirStatesInOrder) {
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  const u32* from = device->GetWritePointer();
  // No draw context is set, so the test sees the states of the pass itself; they are set and
  // undone whether or not anything is drawn.
  scene->DrawGround(device);
  std::vector<std::string> log = LogSince(from);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "SetDepthBiasEnable 1");
  // Only the start of the line is compared, since the remaining digits depend on how the float is
  // printed.
  EXPECT_EQ(log[1].rfind("SetDepthBias 0.0001", 0), 0u) << log[1];
  EXPECT_EQ(log.back(), "SetDepthBiasEnable 0");
  EXPECT_NE(GetRenderTimestamp(kTimestampSlotScene), 0u);
  // The pass has left a query pending, which is waited for before the next pass is recorded.
  WaitRenderTimestamp(kTimestampSlotScene);

  // States a previous pass left behind.
  device->SetDepthTest(false);
  device->SetDepthFunc(7);
  device->SetClipPlaneMask(1);
  from = device->GetWritePointer();
  scene->DrawReflection(device);
  log = LogSince(from);
  // Gives the position of a line, or the log's size if it is missing. The checks below rely on
  // that: once the last position is known to be inside the log, the chain of less-than comparisons
  // proves that the earlier lines exist as well.
  const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  const auto depthTest = at("SetDepthTest 1"), depthFunc = at("SetDepthFunc 3"), clip = at("SetClipPlaneMask 2"),
             unclip = at("SetClipPlaneMask 0");
  // The reset may already leave the depth states as the pass wants them.
  ASSERT_LT(unclip, static_cast<std::ptrdiff_t>(log.size()));
  EXPECT_LT(depthTest, clip);
  EXPECT_LT(depthFunc, clip);
  EXPECT_LT(clip, unclip);
}

// The draws of every pass, in order: primitive kind and index count.
std::vector<std::string> Draws(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind("DrawIndexed ", 0) == 0) out.push_back(l.substr(12));
  return out;
}

std::string Strip(u32 count) { return "4 0 " + std::to_string(count); }

TEST_F(MapSceneTest, GroundPassDrawsCoarseThenReducedThenFullDetailBlocks) {
  ::test::MapTerrainFile grid0(64, 64);
  grid0Textures = {1, 1, 1, 0};
  ASSERT_TRUE(BuildScene(grid0));
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  shaders[kMapShaderCoarse] = Make(talv::testing::SimpleSpec());
  shaders[kMapShaderLod] = Make(talv::testing::SimpleSpec());
  shaders[kMapShaderGround] = Make(talv::testing::SimpleSpec());
  ASSERT_TRUE(shaders[1] && shaders[4] && shaders[5]);
  SMapDrawContext ctx;
  ctx.shaders = shaders;
  ctx.current = &current;
  scene->SetDrawContext(ctx);
  // Block (0, 0) and (0, 1) at full detail, (1, 0) at level 1, (1, 1)
  // coarse; grid 1's block at level 1.
  host.Place(-400.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  // From x -400 the centres are 440, 520 and about 447 units away, which gives 0, 1 and 0 around
  // the bound of 500. Grid 1's block is at 640 and gives 1. One view thus holds all three kinds of
  // block.
  ASSERT_EQ(Levels(0), (std::vector<u8>{0, 1, 0, 5}));
  ASSERT_EQ(Levels(1), (std::vector<u8>{1}));
  const CMapScene::Grid& g0 = scene->GetGrid(0);
  // A block draws its first layer with that layer's own indices if it has them and with the shared
  // full-block indices otherwise, so the expected count has to be chosen the same way.
  const auto baseCount = [&](u32 bx, u32 bz) {
    const CMapGroundBlocks::Layer& l = g0.ground.Record(bx, bz).layers[0];
    return l.indices ? l.indexCount : g0.ground.SharedIndexCount();
  };
  // The strip must not be empty, or the expected first draw would be one of zero indices.
  ASSERT_GT(g0.coarse.IndexCount(), 0u);

  const u32* from = device->GetWritePointer();
  scene->DrawGround(device);
  const std::vector<std::string> log = LogSince(from);
  // The sea floor follows the coarse meshes; block (1, 1), without a map
  // texture, also draws its flat quad among the reduced-detail blocks.
  EXPECT_EQ(Draws(log), (std::vector<std::string>{Strip(g0.coarse.IndexCount()), Strip(kMapSeaIndexCount),
                                                   Strip(g0.lod.LevelIndexCount(1)), Strip(4),
                                                   Strip(scene->GetGrid(1).lod.LevelIndexCount(1)), Strip(baseCount(0, 0)),
                                                   Strip(baseCount(0, 1))}));
  EXPECT_EQ(log.front(), "SetDepthBiasEnable 1");
  EXPECT_EQ(log.back(), "SetDepthBiasEnable 0");
  // The ground shader stays begun for the next pass.
  EXPECT_EQ(current, shaders[kMapShaderGround]);

  // The clip-plane pass draws grid 0's reduced and full-detail blocks only.
  from = device->GetWritePointer();
  scene->DrawReflection(device);
  const std::vector<std::string> reflection = LogSince(from);
  EXPECT_EQ(Draws(reflection),
            (std::vector<std::string>{Strip(g0.lod.LevelIndexCount(1)), Strip(4), Strip(baseCount(0, 0)),
                                      Strip(baseCount(0, 1))}));
  const auto clip = std::find(reflection.begin(), reflection.end(), "SetClipPlaneMask 2");
  const auto firstDraw = std::find_if(reflection.begin(), reflection.end(),
                                      [](const std::string& l) { return l.rfind("DrawIndexed", 0) == 0; });
  // The clip plane has to be on before the first draw, and off again at the very end so that later
  // passes are not clipped.
  EXPECT_LT(clip, firstDraw);
  EXPECT_EQ(reflection.back(), "SetClipPlaneMask 0");
}

TEST_F(MapSceneTest, ObjectAndReflectionPassesDrawTheSkyUntilTheCameraPullsBack) {
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  // Just this one shader exists, which leaves the sky as the source of the draws counted below.
  shaders[kMapShaderConstantColor] = Make(talv::testing::SimpleSpec());
  SMapDrawContext ctx;
  ctx.shaders = shaders;
  ctx.current = &current;
  scene->SetDrawContext(ctx);
  EXPECT_EQ(scene->SkyDome().GetDiscParams().sizes[2], 35.0f) << "no preset: the default discs";
  scene->PrepareObjects();  // the first frame settles the sky's start-up fade
  const std::string dome = "DrawIndexed 4 0 " + std::to_string(CMapSkyDomeTask::kIndexCount);
  // The sky layer and the haze shell; no disc texture, no disc.
  const struct {
    f32 zoom;
    size_t domes;
  } cases[] = {{100.0f, 2}, {1176.0f, 2}, {1177.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    host.Place(40.0f, 0.0f, 40.0f, c.zoom);
    EXPECT_EQ(Count(Record([&] { scene->DrawObjects(device); }), dome), c.domes);
    EXPECT_EQ(Count(Record([&] { scene->DrawReflection(device); }), dome), c.domes);
  }
}

TEST_F(MapSceneTest, TheSkyDiscsComeFromTheCurrentPresetsSceneBlock) {
  SSkyDiscParams discs{};
  discs.sizes[2] = 20.0f;
  discs.elevation = 15.0f;
  discs.normalEnabled[0] = 1;
  SMapSceneBlock block{};
  // The scene block is filled with the disc parameters' bytes, reading sizeof block bytes from
  // them, so the block must not be larger than the parameter struct.
  std::memcpy(&block, &discs, sizeof block);
  // The preset is read during the build; no Update or PrepareObjects follows before the values are
  // checked.
  host.presetBlock = &block;
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  const SSkyDiscParams& held = scene->SkyDome().GetDiscParams();
  EXPECT_EQ(held.sizes[2], 20.0f);
  EXPECT_EQ(held.elevation, 15.0f);
  EXPECT_EQ(held.normalEnabled[0], 1u);
  // A field left at zero must arrive as zero too, so the block is taken as a whole and not merged
  // field by field.
  EXPECT_EQ(held.reflectionEnabled[2], 0u);
}

TEST_F(MapSceneTest, DrawsWithoutTheirShaderRecordNothing) {
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  // This table is present but its entries are null. That differs from leaving the table pointer
  // unset, where the scene falls back on the shaders of its own resources.
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  SMapDrawContext ctx;
  ctx.shaders = shaders;
  ctx.current = &current;
  scene->SetDrawContext(ctx);
  host.Place(40.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  const u32* from = device->GetWritePointer();
  scene->DrawGround(device);
  EXPECT_TRUE(Draws(LogSince(from)).empty());
  // With no shader to begin, the pass must not leave a stale one marked as current.
  EXPECT_EQ(current, nullptr);
}

}  // namespace

namespace {

TEST_F(MapSceneTest, WaterPassDrawsTheSeaOnlyNearTheGround) {
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  // All the water shaders are present, so a single draw in the log means that the grids have no
  // water to show, not that a shader was missing.
  for (u32 i : {kMapShaderCalmWater, kMapShaderStreamWater, kMapShaderRiverBed}) {
    shaders[i] = Make(talv::testing::SimpleSpec());
    ASSERT_NE(shaders[i], nullptr);
  }
  SMapParamBlock calm{};
  SMapDrawContext ctx;
  ctx.shaders = shaders;
  ctx.current = &current;
  ctx.calmWater = &calm;
  scene->SetDrawContext(ctx);

  host.Place(-400.0f, 0.0f, 40.0f, 100.0f);
  scene->Update();
  ASSERT_TRUE(scene->NearGround());
  const u32* from = device->GetWritePointer();
  scene->DrawWater(device);
  const std::vector<std::string> log = LogSince(from);
  EXPECT_EQ(Draws(log), (std::vector<std::string>{Strip(kMapSeaIndexCount)}));
  EXPECT_EQ(log.front(), "SetDepthBiasEnable 1");

  // Higher up the surface colour fades with the camera's distance.
  calm.values[3] = 0.8f;
  host.Place(-400.0f, 0.0f, 40.0f, 714.7f);
  scene->Update();
  ASSERT_TRUE(scene->NearGround());
  scene->DrawWater(device);
  const f32* diffuse = manager->GetTable(orgl::eST_MATERIAL)->Slot(orgl::eMS_DIFF).value.floats;
  // The block's 0.8 comes out as 0.4, so at this zoom the fade is one half. The value is read from
  // the material table that the draw filled.
  EXPECT_FLOAT_EQ(diffuse[3], 0.4f);

  host.Place(-400.0f, 0.0f, 40.0f, 3000.0f);
  scene->Update();
  ASSERT_FALSE(scene->NearGround());
  from = device->GetWritePointer();
  scene->DrawWater(device);
  EXPECT_TRUE(Draws(LogSince(from)).empty()) << "far from the ground the sea's surface is off";
}

// The renderer as the scene resources see it.
class SceneResourcesHost : public IMapResourcesHost {
 public:
  // Tests change the field behind this to ask for another set of texture files; the scene notices
  // at the next ApplyAppearance.
  u32 GetAppearanceSet() override { return appearance; }
  const SMapParamBlock& GetCalmWater() override { return water; }
  const SMapParamBlock& GetStreamWater() override { return water; }
  void SetShaderColorBlock(orgl::CShader*) override {}
  void SetReflectionTarget(orgl::CShader*, SMapWaterReflection*, orgl::CDX11Texture*) override {}
  u32 appearance = 0;
  SMapParamBlock water{};
};

TEST_F(MapSceneTest, BuildLoadsTheResourcesTheDrawsUseAndReleaseAllDropsThem) {
  CGameDataTestEnvironment env;
  // The scene gives its line pools and blobs back before the heaps go, whatever happens below.
  struct ReleaseFirst {
    CMapScene* scene;
    // Declared after the test environment, this runs before the environment's heaps are destroyed,
    // even when an assertion leaves the test early. On the normal path ReleaseAll has already run
    // once, so it must bear a second call.
    ~ReleaseFirst() { scene->ReleaseAll(); }
  } releaseFirst{scene.get()};
  // This is the one file the source holds. The load still counts as complete, and shaders whose
  // files are absent are simply null.
  env.source.Set(15953, talv::fixtures::WriteShaderFile(talv::testing::SimpleSpec()));
  SceneResourcesHost resourcesHost;
  int renderScene = 0;
  // Must come before the build, which loads the resources through this host.
  scene->SetResourcesHost(&resourcesHost, &renderScene, nullptr);
  ::test::MapTerrainFile grid0(64, 64);
  ASSERT_TRUE(BuildScene(grid0));
  CMapSceneResources& resources = scene->Resources();
  ASSERT_TRUE(resources.IsLoaded());
  ASSERT_NE(resources.GetShader(kMapShaderSeaFloor), nullptr);
  EXPECT_EQ(resources.GetShader(kMapShaderCalmWater), nullptr) << "no file for it";
  EXPECT_EQ(scene->GetGrid(0).ground.textures, resources.GetContext(kMapContextTerrain));
  EXPECT_EQ(scene->GetGrid(1).ground.textures, resources.GetContext(kMapContextTerrain));

  // Without a shader table of the renderer the ground pass takes the resources'.
  SMapDrawContext ctx;
  ctx.current = &current;
  scene->SetDrawContext(ctx);
  const u32* from = device->GetWritePointer();
  scene->DrawGround(device);
  EXPECT_EQ(Draws(LogSince(from)), (std::vector<std::string>{Strip(kMapSeaIndexCount)}));
  WaitRenderTimestamp(kTimestampSlotScene);
  EXPECT_EQ(current, nullptr) << "the later ground draws find no shader of their own and end the floor's";

  // Forced appearance changes reread the variants; an unforced one with the same set does nothing.
  (void)env.source.TakeReads();
  scene->ApplyAppearance(false);
  EXPECT_TRUE(env.source.TakeReads().empty());
  resourcesHost.appearance = 1;
  scene->ApplyAppearance(false);
  EXPECT_FALSE(env.source.TakeReads().empty());

  scene->ReleaseAll();
  EXPECT_FALSE(resources.IsLoaded());
  EXPECT_EQ(scene->GetGrid(0).ground.textures, nullptr);
  EXPECT_EQ(env.mainHeap.GetUsedSize(), 0u) << "blobs and line pools go back";
  EXPECT_EQ(env.fileHeap.GetUsedSize(), 0u);
}

// The scene with resources loaded from the fixture files: the grid blobs
// and one shader, the rest missing.
class MapSceneBlobTest : public MapSceneTest {
 protected:
  void SetUp() override {
    MapSceneTest::SetUp();
    if (HasFatalFailure()) return;
    // The source exists from here on, so a test can add blobs and textures until it calls
    // BuildScene.
    env = std::make_unique<CGameDataTestEnvironment>();
    env->source.Set(15953, talv::fixtures::WriteShaderFile(talv::testing::SimpleSpec()));
    scene->SetResourcesHost(&resourcesHost, &renderScene, nullptr);
  }
  void ReleaseMore() override {
    // Blobs and line pools go back before the heaps.
    if (scene) scene->ReleaseAll();
    // The base step destroys the scene, which still points at the environment's data, so the
    // environment is reset last. Left to the destructors, this fixture's members would go before
    // the base's.
    MapSceneTest::ReleaseMore();
    env.reset();
  }
  // Takes effect at the next build only, because that is when the files are read.
  void SetBlob(u32 grid, const std::vector<u8>& bytes) {
    env->source.Set(talv::fixtures::kWarMapGridBlobFiles[grid], bytes);
  }
  const std::vector<u16>& Textures(u32 grid) const { return scene->GetGrid(grid).blockTextures; }

  std::unique_ptr<CGameDataTestEnvironment> env;
  SceneResourcesHost resourcesHost;
  int renderScene = 0;
};

TEST_F(MapSceneBlobTest, EachGridTakesItsOwnBlobsBlockTextures) {
  using talv::fixtures::WarMapGridBlob;
  SetBlob(0, WarMapGridBlob(4, 4).SetBlock(3, 2, 0).SetBlock(1, 1, 7).Bytes());
  SetBlob(1, WarMapGridBlob(2, 2).SetBlock(1, 0, 0).SetBlock(0, 1, 9).Bytes());
  ::test::MapTerrainFile grid0(128, 128);
  ASSERT_TRUE(BuildScene(grid0, 128, 32, 64));
  // A block that the blob leaves alone has entry 1. Entries are in row order, so block (3, 2) of a
  // grid 4 wide is index 11 and block (1, 1) is index 5.
  std::vector<u16> expected0(16, 1);
  expected0[2 * 4 + 3] = 0;
  expected0[1 * 4 + 1] = 7;
  EXPECT_EQ(Textures(0), expected0);
  // Grid 1 is 2 wide: block (1, 0) is index 1 and block (0, 1) is index 2. Both grids use
  // different values, so swapped blobs would show.
  EXPECT_EQ(Textures(1), (std::vector<u16>{1, 0, 9, 1}));
  EXPECT_EQ(scene->GetGrid(0).grid.blockTextures, Textures(0).data()) << "the grid reads the scene's copy";

  // Over block (2, 2): the untextured block (3, 2) is coarse (or culled)
  // and carries the flat quad; block (1, 1) with texture 7 is built in
  // full detail like any textured block.
  host.Place(200.0f, 0.0f, 200.0f, 100.0f);
  scene->Update();
  const u8 untextured = Levels(0)[2 * 4 + 3];
  EXPECT_TRUE(untextured == kMapLevelCoarse || untextured == kMapLevelNotBuilt) << int(untextured);
  EXPECT_TRUE(scene->GetGrid(0).lod.IsFlat(scene->GetGrid(0).lod.Record(3, 2)));
  // Its centre at (120, 120) is about 113 units from the camera, well under 500, so the only thing
  // that could keep it from full detail is its texture entry.
  EXPECT_EQ(Levels(0)[1 * 4 + 1], 0u);
  EXPECT_NE(scene->GetGrid(0).ground.Record(1, 1).surface, nullptr);
}

TEST_F(MapSceneBlobTest, AShortBlobIsNotHandedOver) {
  using talv::fixtures::WarMapGridBlob;
  std::vector<u8> shortBlob = WarMapGridBlob(2, 2).SetBlock(0, 0, 0).Bytes();
  shortBlob.pop_back();  // half a block short
  SetBlob(0, WarMapGridBlob(2, 2).SetBlock(0, 0, 3).Bytes());
  SetBlob(1, shortBlob);
  ::test::MapTerrainFile grid0(64, 64);
  // The short blob does not fail the build. Grid 1 falls back to entry 1 for all its blocks, and
  // the 0 written to its first block must not come through.
  ASSERT_TRUE(BuildScene(grid0, 64, 32, 64));
  EXPECT_EQ(Textures(0), (std::vector<u16>{3, 1, 1, 1}));
  EXPECT_EQ(Textures(1), (std::vector<u16>(4, 1)));
  // A longer blob gives the grid its first blocks' entries.
  std::vector<u16> out;
  // Three entries are offered and two asked for, so block (1, 0) supplies the last one used. Null
  // data, in contrast, is refused.
  const std::vector<u8> longer = WarMapGridBlob(3, 1).SetBlock(1, 0, 5).Bytes();
  EXPECT_TRUE(ReadMapBlockTextures(longer.data(), longer.size(), 2, &out));
  EXPECT_EQ(out, (std::vector<u16>{1, 5}));
  EXPECT_FALSE(ReadMapBlockTextures(nullptr, 0, 2, &out));
}

TEST_F(MapSceneBlobTest, AFailedResourceLoadStopsBeforeAnyGrid) {
  SetBlob(0, talv::fixtures::WarMapGridBlob(2, 2).Bytes());
  // Taken before the build, so that the comparison at the end covers all that the failed load
  // allocated.
  const u64 mainBefore = env->mainHeap.GetUsedSize();
  // The first device creation of the build is the reflection target.
  plat::test::FailGpuCreation(1);
  ::test::MapTerrainFile grid0(64, 64);
  EXPECT_FALSE(BuildScene(grid0));
  plat::test::FailGpuCreation(0);
  EXPECT_FALSE(scene->IsBuilt());
  EXPECT_FALSE(scene->Resources().IsLoaded());
  // The resources are loaded before any grid is set up, so their failure must leave both grids and
  // the global pools untouched.
  for (u32 g = 0; g < 2; ++g) {
    EXPECT_TRUE(scene->GetGrid(g).grid.blocks.empty()) << g;
    EXPECT_TRUE(Levels(g).empty()) << g;
  }
  EXPECT_FALSE(g_groundVertexPool.IsInitialized());
  EXPECT_FALSE(g_groundIndexPool.IsInitialized());
  EXPECT_FALSE(g_lodVertexPool.IsInitialized());
  const u64 arenaUsed = scene->Arena().used;
  scene->ReleaseAll();
  // ReleaseAll gives back blobs and pools but leaves the terrain in the arena; that memory goes
  // with ReleaseArena.
  EXPECT_EQ(scene->Arena().used, arenaUsed);
  EXPECT_EQ(env->mainHeap.GetUsedSize(), mainBefore) << "the blobs went back";
  EXPECT_EQ(env->fileHeap.GetUsedSize(), 0u);
}

// The terrain meshes' textures from resources whose every texture is its
// own: each set a texture file of distinct textures; the reduced-detail
// and coarse shaders bind their context's slots 0-3 to samplers 0-3.
class MapSceneTextureTest : public MapSceneBlobTest {
 protected:
  // The size is a power of two: the default 2 gives textures 4 wide, and 4 gives 16. Tests tell a
  // reloaded file from the old one by that width. A count of 0 writes a valid file without
  // textures.
  void PutTextures(u32 id, u32 count, u32 sizeLog2 = 2) {
    talv::fixtures::GtFile file;
    for (u32 i = 0; i < count; ++i) file.textures.push_back(talv::fixtures::GtPlain(sizeLog2, sizeLog2, 1));
    env->source.Set(id, talv::fixtures::WriteTextureFile(file));
  }
  // A shader with one texture-stage block whose list puts texture i on stage i.
  static talv::fixtures::ShaderFileSpec StageSpec() {
    talv::fixtures::ShaderFileSpec spec = talv::testing::SimpleSpec();
    std::vector<u8> stages(40, 0);
    stages[0] = u8(orgl::kStagesCoordsFree);
    stages[4] = 4;
    spec.stateRecords[4] = {stages};
    return spec;
  }
  // Replaces the list on a shader that is already loaded, so it can run only after the build has
  // made the shaders.
  static void UseStageList(orgl::CShader* shader) {
    orgl::S_TEXTURE_STAGE_LIST list{};
    list.entryCount = list.stageCount = 4;
    list.spMap = -1;
    for (u16 i = 0; i < 4; ++i) list.entries[i] = {i, i, 0, 0, 1, 1};
    shader->m_stageList = list;
  }
  // Grid 0 of 2 x 2 blocks with textures 5, 9 (past the list), 7 and 0;
  // grid 1 of 2 x 2 blocks, block (0, 0) texture 2.
  void BuildTextured(u32 grid1CoarseTextures = 2) {
    using talv::fixtures::WarMapGridBlob;
    // The list written for grid 0 below has 8 textures, entries 0 to 7, so 5 and 7 are found, 9
    // falls past the end, and 0 means no map texture.
    SetBlob(0, WarMapGridBlob(2, 2).SetBlock(0, 0, 5).SetBlock(1, 0, 9).SetBlock(0, 1, 7).SetBlock(1, 1, 0).Bytes());
    SetBlob(1, WarMapGridBlob(2, 2).SetBlock(0, 0, 2).Bytes());
    PutTextures(15902, 8);  // grid 0's list
    PutTextures(15914, 4);  // grid 1's list
    PutTextures(15906, 2);  // grid 0's coarse set
    PutTextures(15918, grid1CoarseTextures);  // grid 1's coarse set
    PutTextures(15896, 2);  // common ground
    PutTextures(15942, 1);  // detail: a single texture
    PutTextures(15898, 5);  // terrain
    PutTextures(15897, 1);
    for (u32 id : {15953u, 15956u}) env->source.Set(id, talv::fixtures::WriteShaderFile(StageSpec()));
    ::test::MapTerrainFile grid0(64, 64);
    ASSERT_TRUE(BuildScene(grid0, 64, 32, 64));
    CMapSceneResources& r = scene->Resources();
    ASSERT_NE(r.GetShader(kMapShaderLod), nullptr);
    ASSERT_NE(r.GetShader(kMapShaderCoarse), nullptr);
    UseStageList(r.GetShader(kMapShaderLod));
    UseStageList(r.GetShader(kMapShaderCoarse));
    SMapDrawContext ctx;
    // The shader table stays unset, so the draws use the shaders loaded here, whose stage lists
    // were just replaced.
    ctx.current = &current;
    scene->SetDrawContext(ctx);
    // Grid 0: levels 1, 2, 1 and coarse; grid 1 at level 2.
    host.Place(-880.0f, 0.0f, 40.0f, 100.0f);
    scene->Update();
  }
  // Looks the binding up anew on each call, so after a reload it gives the new set's entry and
  // never a remembered one.
  orgl::S_TEXTURE_BINDING* SetSlot(EMapTextureSet set, i32 i) const { return scene->Resources().GetSet(set)->GetSlot(i); }
  orgl::S_TEXTURE_BINDING* Terrain(i32 i) const { return scene->Resources().GetContext(kMapContextTerrain)->GetSlot(i); }
  orgl::CDX11TexContext* Lod(u32 grid, u32 bx, u32 bz) const { return scene->GetGrid(grid).lod.Record(bx, bz).textures; }
  // A pixel sampler binding of the texture's view, as the draw log shows it
  // (slot, then the view after the sampler key).
  static std::pair<std::string, std::string> Binds(u32 slot, const orgl::S_TEXTURE_BINDING* t) {
    // The head ends with a space and the tail starts with one, so slot 1 cannot match slot 10 and
    // the view has to match as a whole word. The sampler key between them is ignored.
    return {"SetTextureSampler 4 " + std::to_string(slot) + " ",
            " " + (t ? talv::testing::CLogTarget::Str(static_cast<const void*>(t->SelectedView())) : std::string("null"))};
  }
  // The draw log from its first DrawIndexed on, as "draw N" and the binds.
  std::vector<std::string> GroundLog() {
    const u32* from = device->GetWritePointer();
    scene->DrawGround(device);
    std::vector<std::string> log = LogSince(from);
    WaitRenderTimestamp(kTimestampSlotScene);
    return log;
  }
  // The binding is recorded, and a draw of `indices` follows it.
  static bool BoundBeforeDraw(const std::vector<std::string>& log, const std::pair<std::string, std::string>& bind,
                              u32 indices) {
    // Once the binding is seen the flag stays set, and the search goes on to the first draw with
    // the wanted count; other lines may lie between them. A draw that comes before the binding
    // does not count.
    bool bound = false;
    for (const std::string& l : log) {
      const auto& [head, tail] = bind;
      if (l.rfind(head, 0) == 0 && l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
        bound = true;
      if (bound && l.rfind("DrawIndexed 4 0 " + std::to_string(indices), 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(MapSceneTextureTest, ReducedDetailBlocksTakeTheirTextureByIndex) {
  BuildTextured();
  // An assertion that fails inside BuildTextured returns from the helper alone, so each test has
  // to check before it uses the scene.
  if (HasFatalFailure()) return;
  ASSERT_EQ(Levels(0), (std::vector<u8>{1, 2, 1, 5}));
  // Texture 5: entry 5 of grid 0's list, the terrain context's 1 and 3;
  // the one-texture detail set leaves slot 2 empty.
  orgl::CDX11TexContext* five = Lod(0, 0, 0);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->GetSlot(0), SetSlot(kMapSet15902, 5));
  EXPECT_EQ(five->GetSlot(1), Terrain(1));
  EXPECT_EQ(five->GetSlot(2), nullptr);
  EXPECT_EQ(five->GetSlot(3), Terrain(3));
  EXPECT_EQ(Lod(0, 0, 1)->GetSlot(0), SetSlot(kMapSet15902, 7));
  // Past the list: nothing in slot 0.
  EXPECT_EQ(Lod(0, 1, 0)->GetSlot(0), nullptr);
  EXPECT_EQ(Lod(0, 1, 0)->GetSlot(1), Terrain(1));
  // Texture 0: the common ground texture and the flat quad.
  EXPECT_EQ(Lod(0, 1, 1)->GetSlot(0), SetSlot(kMapSet15896, 0));
  EXPECT_TRUE(scene->GetGrid(0).lod.IsFlat(scene->GetGrid(0).lod.Record(1, 1)));
  // Grid 1 reads its own list.
  EXPECT_EQ(Lod(1, 0, 0)->GetSlot(0), SetSlot(kMapSet15914, 2));
  // Block (1, 0) was not set in grid 1's blob, so it has the default entry 1 and takes the second
  // texture of that grid's list.
  EXPECT_EQ(Lod(1, 1, 0)->GetSlot(0), SetSlot(kMapSet15914, 1));

  // The checks above compare bindings held by the block contexts; from here on the log shows that
  // those bindings reach the device ahead of the draws they belong to.
  const std::vector<std::string> log = GroundLog();
  const CMapLodBlocks& lod = scene->GetGrid(0).lod;
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(0, SetSlot(kMapSet15902, 5)), lod.LevelIndexCount(1))) << ::testing::PrintToString(log);
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(1, Terrain(1)), lod.LevelIndexCount(1)));
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(3, Terrain(3)), lod.LevelIndexCount(1)));
  // The block past the list draws without a slot-0 texture.
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(0, nullptr), lod.LevelIndexCount(2)));
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(0, SetSlot(kMapSet15896, 0)), 4));  // the flat quad
}

TEST_F(MapSceneTextureTest, EachGridsCoarseMeshTakesItsOwnSet) {
  BuildTextured();
  if (HasFatalFailure()) return;
  orgl::CDX11TexContext* coarse0 = scene->GetGrid(0).coarse.textures;
  orgl::CDX11TexContext* coarse1 = scene->GetGrid(1).coarse.textures;
  ASSERT_NE(coarse0, nullptr);
  ASSERT_NE(coarse1, nullptr);
  EXPECT_EQ(coarse0->GetSlot(0), SetSlot(kMapSet15906, 0));
  EXPECT_EQ(coarse1->GetSlot(0), SetSlot(kMapSet15918, 0));
  // The textures are all distinct, so two grids sharing one set by mistake could not pass this.
  EXPECT_NE(coarse0->GetSlot(0), coarse1->GetSlot(0));
  for (orgl::CDX11TexContext* c : {coarse0, coarse1}) {
    EXPECT_EQ(c->GetSlot(1), Terrain(1));
    EXPECT_EQ(c->GetSlot(2), nullptr);
    EXPECT_EQ(c->GetSlot(3), Terrain(3));
  }
  // Grid 0 has a coarse block, (1, 1), so its strip is not empty and the draw can be found by its
  // index count.
  EXPECT_TRUE(BoundBeforeDraw(GroundLog(), Binds(0, SetSlot(kMapSet15906, 0)), scene->GetGrid(0).coarse.IndexCount()));
}

TEST_F(MapSceneTextureTest, AnEmptyCoarseSetLeavesSlotZeroEmptyAndTheStripDraws) {
  BuildTextured(0);
  if (HasFatalFailure()) return;
  CMapCoarseMesh& grid1 = scene->GetGrid(1).coarse;
  ASSERT_NE(grid1.textures, nullptr);
  EXPECT_EQ(grid1.textures->GetSlot(0), nullptr);
  EXPECT_EQ(grid1.textures->GetSlot(1), Terrain(1));
  // Grid 1's blocks all have textures and sit at level 2, so its strip is empty. One block is
  // marked by hand, and the indices must be refreshed before the strip contains it. No Update
  // follows that could clear the mark.
  grid1.SetCoarse(0, 0, true);
  grid1.RefreshIndices();
  // Grid 1's strip draws after grid 0's (each one block: the same count).
  const std::vector<std::string> log = GroundLog();
  // The two strips log the same line, so finding it twice shows that the one without a slot-0
  // texture was not skipped.
  EXPECT_EQ(Count(log, "DrawIndexed 4 0 " + std::to_string(grid1.IndexCount())), 2u) << ::testing::PrintToString(log);
}

TEST_F(MapSceneTextureTest, AnAppearanceChangeRebindsWithoutRebuildingABlock) {
  BuildTextured();
  if (HasFatalFailure()) return;
  // Appearance set 1's grid-0 list and terrain, of larger textures.
  PutTextures(15903, 8, 4);
  PutTextures(15899, 5, 4);
  const std::vector<u8> levels = Levels(0);
  // The stream pointers and pool counts are kept to prove that nothing was rebuilt: a rebuild
  // could land on the same level and still take another stream.
  std::vector<orgl::CDX11VertexStream*> streams;
  for (u32 bz = 0; bz < 2; ++bz)
    for (u32 bx = 0; bx < 2; ++bx) streams.push_back(scene->GetGrid(0).lod.Record(bx, bz).vertices);
  std::vector<u32> inUse;
  for (u32 c = 0; c < g_lodVertexPool.ClassCount(); ++c) inUse.push_back(g_lodVertexPool.InUse(c));

  resourcesHost.appearance = 1;
  // The call is not forced, but the host now reports set 1 instead of 0, and that alone is enough
  // to read the files again.
  scene->ApplyAppearance(false);
  EXPECT_EQ(Levels(0), levels);
  for (u32 c = 0; c < g_lodVertexPool.ClassCount(); ++c) EXPECT_EQ(g_lodVertexPool.InUse(c), inUse[c]) << c;
  // Counts through the saved streams in the order they were stored, z outside and x inside.
  u32 i = 0;
  for (u32 bz = 0; bz < 2; ++bz)
    for (u32 bx = 0; bx < 2; ++bx) EXPECT_EQ(scene->GetGrid(0).lod.Record(bx, bz).vertices, streams[i++]);
  // A width of 16 instead of 4 proves that the new files are in place before the bindings are
  // compared; otherwise unchanged textures would pass too.
  ASSERT_EQ(SetSlot(kMapSet15902, 5)->width, 16u);
  ASSERT_EQ(Terrain(1)->width, 16u);
  EXPECT_EQ(Lod(0, 0, 0)->GetSlot(0), SetSlot(kMapSet15902, 5));
  EXPECT_EQ(Lod(0, 0, 0)->GetSlot(1), Terrain(1));
  EXPECT_EQ(scene->GetGrid(0).ground.textures, scene->Resources().GetContext(kMapContextTerrain));

  // The next frame draws with the new textures.
  const std::vector<std::string> log = GroundLog();
  const u32 level1 = scene->GetGrid(0).lod.LevelIndexCount(1);
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(0, SetSlot(kMapSet15902, 5)), level1));
  EXPECT_TRUE(BoundBeforeDraw(log, Binds(1, Terrain(1)), level1));
}

TEST_F(MapSceneTextureTest, TheSkyDomeTakesTheSkySetAtBuildAndAfterAForcedReload) {
  // Written before BuildTextured, since the build that reads it happens in there.
  PutTextures(15930, 2);
  BuildTextured();
  if (HasFatalFailure()) return;
  orgl::CDX11TexContext* sky = scene->Resources().GetSet(kMapSet15930);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(scene->SkyDome().GetSkyTextures(), sky);
  // Forcing rereads the sets although the appearance is the same, so the sky's context may be
  // replaced.
  scene->ApplyAppearance(true);  // every set read again
  ASSERT_NE(scene->Resources().GetSet(kMapSet15930), nullptr);
  // The set is fetched again rather than compared with the earlier pointer, so the dome fails here
  // if it kept a context that the reload replaced.
  EXPECT_EQ(scene->SkyDome().GetSkyTextures(), scene->Resources().GetSet(kMapSet15930));
}

}  // namespace
