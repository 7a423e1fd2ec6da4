// The battle load's road over a small fixture stage with a real terrain:
// open files, start with its header parts, terrain, stage map, build mode
// and the objects step, then a frame and the shut-down.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/environment/cloud_layers.h"
#include "engine/gfx/tex_context.h"
#include "engine/scene/camera.h"
#include "engine/gfx/texture.h"
#include "engine/scene/terrain.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_view_test_support.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_environment.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_host_test_support.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/cov_file.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/sky_sprite_file.h"
#include "tools/fixtures/stage_grass.h"
#include "tools/fixtures/route_data.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/stage_objects.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace stage_load_road_test {
namespace {

namespace fx = ::talv::fixtures;

// One chunk over [0, 16]^2 with one texture block and a flat height map
// (cells of 1000) at `height`.
// Ground at `height` at x = 0, rising by `rise` for each 1000 along x.
std::vector<u8> TerrainSection(f32 height, f32 rise = 0.0f) {
  fx::VfrvFile f = fx::VfrvOneChunk();
  fx::MhvGrid grid;
  grid.width = grid.height = 2;
  grid.cellSize = 1000.0f;
  grid.minHeight = 0.0f;
  grid.maxHeight = 100.0f;
  for (u32 i = 0; i < 9; ++i) grid.heights.push_back(height + rise * static_cast<f32>(i % 3));
  f.blocks[3] = fx::WriteMhvFile(grid);
  return fx::WriteVfrvFile(f);
}

// A texture set of two textures 2^log2Width wide.
std::vector<u8> TextureFile(u32 log2Width) {
  fx::GtFile textures;
  textures.textures.push_back(fx::GtPlain(log2Width, 1, 1));
  textures.textures.push_back(fx::GtPlain(log2Width, 2, 1));
  return fx::WriteTextureFile(textures);
}

std::vector<u8> ShaderSection() {
  return fx::WriteShaderFile(fx::TerrainShaderSpec({0x10000000u}, "terrain"));
}

// What the players' views draw through: the pass lists take nothing, the
// sky's pass is asked for and refused.
class CViewServices final : public CNullStageViewServices {
 public:
  bool FillEnvironmentPass(const StagePassDrawContext&, SStageEnvironmentPass*, SStageEnvironmentRecord*) override {
    ++environmentPasses;
    return false;
  }
  void SetLightListA(void*, const u8*, u32 count) override { lightsA = count; }
  void SetLightListB(void*, const u8*, u32 count) override { lightsB = count; }
  u32 environmentPasses = 0;
  u32 lightsA = 0, lightsB = 0;
};

// Lends one target a pool id.
class CTargetPool final : public IRenderTargetPool {
 public:
  FlowRenderTarget Acquire(u32 id) override {
    auto it = targets.find(id);
    if (it == targets.end() || lent.count(id)) return nullptr;
    lent[id] = it->second;
    return it->second;
  }
  void Release(FlowRenderTarget target) override {
    for (auto it = lent.begin(); it != lent.end(); ++it)
      if (it->second == target) {
        lent.erase(it);
        return;
      }
    ADD_FAILURE() << "released a target not lent";
  }
  std::map<u32, orgl::CDX11Texture*> targets, lent;
};

class StageLoadRoadTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    if (HasFatalFailure()) return;
    // The stage's memory and the file heap come from a heap of their own:
    // the engine's test heap is too small for the stage's windows and grass block.
    m_files = std::make_unique<CFakeFileSource>(&m_stageHeap);
    SetGameDataFileSource(m_files.get(), &m_stageHeap);
    std::vector<StageObjectClass> classes;
    for (u32 k = 0; k < kStageKindCount; ++k) classes.push_back({k, 100 + k, 0, 1, {}});
    const std::vector<StageDistanceClass> distances{{0, 100.0f, 200.0f, 1, {}}};
    const std::vector<StageMaskEntry> masks{{255, 0, 255, 0}};
    m_files->Set(kStageInfoTablesFileId,
                 fx::BuildStageInfoTables({{}, fx::RecordBytes(classes), fx::RecordBytes(distances), fx::RecordBytes(masks)}));
    // The terrain step's sky files.
    m_files->Set(kStageCloudFile, TextureFile(1));
    fx::SkySpriteFileSpec surface;
    surface.sprites = {{0, 1, 0, 2, 0}};
    m_files->Set(kStageRiverSurfaceFile, fx::WriteSkySpriteFile(surface));
    m_files->Set(kStageSkyModelFile, fx::WriteModelFile(fx::McMeshModel({})));
    m_files->Set(kStageSkyTextureFile, TextureFile(1));
    m_map = CreateSlotStageMap(&m_stageHeap);
    ASSERT_NE(m_map, nullptr);
  }
  void ReleaseMore() override {
    DestroyStage(m_stage);
    m_stage = nullptr;
    if (m_map) DestroySlotStageMap(&m_stageHeap);
    m_map = nullptr;
    SetGameDataFileSource(nullptr, nullptr);
    m_files.reset();
    orgl::g_CreateTerrainCollisionHook = nullptr;
    EXPECT_TRUE(m_pool.lent.empty()) << "the stage gives its targets back";
    for (auto& [id, t] : m_pool.targets) orgl::ReleaseResourceRef(t);
    m_pool.targets.clear();
  }
  void MakeTargets() {
    for (u32 id : {29u, 28u, 30u, 31u, 32u}) {
      orgl::CDX11Texture* t = device->CreateTargetTexture(16, 16, 1, 0, 0, 0, false, 1, false);
      ASSERT_NE(t, nullptr);
      m_pool.targets[id] = t;
    }
  }

  void AddStage(u32 stage, f32 height = 10.0f, bool badPlacements = false, bool textures = false, f32 rise = 0.0f) {
    fx::ObjectSectionFixture s;
    s.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1200.0f, 0.0f, 2600.0f)});
    if (badPlacements) s.placementList[0] = 9;
    s.types = {::test::StageType(0, 0)};
    const f32 lo[3] = {-100, 0, -100}, hi[3] = {100, 50, 100};
    s.models = {::test::StageModel(0, 0, lo, hi)};
    const std::vector<u8> header =
        fx::BuildStageHeaderBlock({fx::WriteRouteData(fx::OpenRouteGrid(2, 2)), fx::WriteStageCellMap(20, 20, {}),
                     fx::WriteCollisionCells(20, 20), {}, fx::WriteObjectSection(s)});
    const std::vector<u8> section2 =
        fx::BuildSectionTable({{}, fx::BuildSectionTable({textures ? TextureFile(2) : std::vector<u8>{}, {},
                                                          fx::BuildStageResourceList({16})})});
    const std::vector<u8> objects =
        fx::BuildSectionTable({header, {}, section2, {}, {}, fx::BuildStageLightSection(1, 1)});
    const std::vector<u8> terrain =
        fx::BuildSectionTable({TerrainSection(height, rise), ShaderSection(), ShaderSection(), ShaderSection()});
    m_entries.Set(GetStageFileId(stage, 0), fx::WriteStageFile(objects));
    m_entries.Set(GetStageTerrainFileId(stage, 0), fx::WriteStageFile(terrain));
  }

  CStage* Make(u32 stage) {
    S_STAGE_CREATE record;
    MakeStageCreateInfo(&record, &m_stageHeap, &m_stageHeap, stage, 0, 0);
    m_stage = CreateStage(&m_stageHeap, record, &m_host);
    if (m_stage) {
      m_stage->m_entryReader = &m_entries;
      m_stage->SetDevice(device);
    }
    return m_stage;
  }

  stage_test::CTerrainCollisionReader m_collisionReader;
  CTestHeap m_stageHeap;
  std::unique_ptr<CFakeFileSource> m_files;
  stage_test::CMemoryStageEntryReader m_entries;
  ::test::FakeBattleHost m_host;
  CTargetPool m_pool;
  CStageMap* m_map = nullptr;
  CStage* m_stage = nullptr;
};

TEST_F(StageLoadRoadTest, TheRoadReachesTheEndOfTheObjectsStep) {
  AddStage(72);
  ASSERT_NE(Make(72), nullptr);
  ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 2, m_map));
  EXPECT_EQ(m_stage->m_loaded, 1u);
  EXPECT_EQ(m_stage->m_objectsLoaded, 1u);
  EXPECT_EQ(m_stage->m_buildMode, 3u);
  EXPECT_EQ(m_stage->m_stageMap, m_map);
  ASSERT_NE(m_stage->GetActiveData(), nullptr);
  EXPECT_EQ(m_stage->GetActiveData()->GetObjectCount(), 1u);
  ASSERT_NE(m_stage->GetActiveTerrain(), nullptr);
  EXPECT_NE(m_stage->GetActiveTerrain()->GetTerrain(), nullptr);
  ASSERT_NE(m_stage->GetLightLists(), nullptr);
  // One frame with the builder's inputs of both slots, then the shut-down.
  m_stage->Update(1.0f / 60.0f);
  if (CStageSceneBuilder* builder = m_stage->m_sceneBuilder) {
    for (u32 slot = 0; slot < 2; ++slot) {
      builder->SetView(slot, StageViewRecord{});
      builder->SetLightRequest(slot, StageLightRequest{});
      builder->SetSecondView(slot, StageSecondViewRecord{});
    }
  }
  m_stage->SubmitSceneBuildInputs();
  m_stage->WaitSceneBuild();
  EXPECT_EQ(m_stage->m_frameCounter, 1u);
}

TEST_F(StageLoadRoadTest, TheRoadGivesEachViewItsSkyAndTheBuilderTheirOccluders) {
  AddStage(72);
  ::talv::fixtures::CovFile cov;
  cov.quads = {::talv::fixtures::CovRectXY(-5, -5, 5, 5, 0)};
  m_files->Set(7132 + 72, ::talv::fixtures::WriteCovFile(cov));
  MakeTargets();
  CViewServices views;
  m_host.viewServices = &views;
  m_host.targetPool = &m_pool;
  ASSERT_NE(Make(72), nullptr);
  ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 2, m_map));

  // The terrain step loaded the sky's files and borrowed its targets.
  const CStageEnvironment* sky = m_stage->GetEnvironmentObject();
  ASSERT_NE(sky, nullptr);
  EXPECT_NE(sky->GetCloudSource(), nullptr);
  EXPECT_NE(sky->GetRiverSurface(), nullptr);
  EXPECT_NE(sky->GetSkyModel(), nullptr);
  EXPECT_NE(sky->GetSkyTextures(), nullptr);
  EXPECT_EQ(sky->GetTarget(0), m_pool.targets[29]);
  EXPECT_EQ(m_pool.lent.size(), 5u);

  // Box collision of stage 72 from the objects step.
  EXPECT_NE(m_stage->m_boxCollision, nullptr);
  ASSERT_NE(m_stage->m_sceneBuilder, nullptr);
  IStageVisibilityData* data = m_stage->m_sceneBuilder->GetVisibilityData();
  ASSERT_NE(data, nullptr);
  for (u32 p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    CStagePlayerView* view = m_stage->GetPlayerView(p);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetEnvironment(), nullptr);
    EXPECT_EQ(view->GetEnvironment()->GetTarget(0), sky->GetTarget(0));
    ASSERT_NE(view->GetOccluder(), nullptr);
    EXPECT_EQ(data->GetOccluder(p), view->GetOccluder());
  }

  // The hooks reach the player's sky and the stage's light lists.
  CStagePlayerEnvironment* e = m_stage->GetPlayerView(0)->GetEnvironment();
  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 10, -10, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
  m_stage->SetPlayerEnvironment(0, camera);
  EXPECT_EQ(e->GetSkyModel(), sky->GetSkyModel());
  EXPECT_EQ(e->GetSkyCamera().eye.y, 10.0f);
  m_stage->SetPlayerViewWords(0, 3, 4);
  EXPECT_EQ(e->GetViewWords()[0], 3u);
  EXPECT_EQ(e->GetViewWords()[1], 4u);
  m_stage->GetPlayerOverlayData(0, nullptr);
  EXPECT_EQ(views.lightsA, 1u);
  StagePassDrawContext pass;
  pass.context = device;
  for (u32 i = 0; i < CStagePlayerView::kCoordinators; ++i) {
    CStageDrawCoordinator& c = m_stage->GetPlayerView(0)->GetCoordinator(i);
    if (c.kind == 1 || c.kind == 5) c.DrawSlot1(&pass);
  }
  EXPECT_EQ(views.environmentPasses, 2u) << "both forms ask for the sky's pass";
  m_stage->UpdateAllPlayerViews(1.0f / 60.0f);

  // A rebuild of the passes: the targets go back and come again, and the
  // players capture anew.
  m_stage->ResetPlayerCaptures(&m_pool);
  EXPECT_TRUE(m_pool.lent.empty());
  EXPECT_EQ(e->GetTarget(0), nullptr);
  ASSERT_TRUE(m_stage->RebindPlayerCaptures(&m_pool));
  EXPECT_EQ(e->GetTarget(0), m_pool.targets[29]);
  EXPECT_FALSE(e->IsCaptureDone());

  // One frame with both slots' inputs, then the shut-down gives the targets back.
  m_stage->Update(1.0f / 60.0f);
  for (u32 slot = 0; slot < 2; ++slot) {
    m_stage->SetPlayerView(slot, camera);
    m_stage->m_sceneBuilder->SetLightRequest(slot, StageLightRequest{});
    m_stage->m_sceneBuilder->SetSecondView(slot, StageSecondViewRecord{});
  }
  m_stage->SubmitSceneBuildInputs();
  m_stage->WaitSceneBuild();
  DestroyStage(m_stage);
  m_stage = nullptr;
  EXPECT_TRUE(m_pool.lent.empty());
}

TEST_F(StageLoadRoadTest, AFailedSkyFileOrAPoolThatLendsNotFailsTheTerrainStep) {
  AddStage(72);
  m_files->Remove(kStageSkyModelFile);
  ASSERT_NE(Make(72), nullptr);
  EXPECT_FALSE(RunStageLoad(&m_host, m_stage, 1, m_map));
  EXPECT_EQ(m_stage->m_loaded, 0u);
  DestroyStage(m_stage);
  m_stage = nullptr;

  m_files->Set(kStageSkyModelFile, fx::WriteModelFile(fx::McMeshModel({})));
  MakeTargets();
  m_pool.lent[30] = m_pool.targets[30];  // already lent elsewhere
  m_host.targetPool = &m_pool;
  ASSERT_NE(Make(72), nullptr);
  EXPECT_FALSE(RunStageLoad(&m_host, m_stage, 1, m_map));
  EXPECT_EQ(m_stage->m_loaded, 0u);
  EXPECT_EQ(m_pool.lent.size(), 1u) << "what was borrowed went back";
  m_pool.lent.clear();
}

TEST_F(StageLoadRoadTest, AnAbortBeforeTheObjectsStepFailsTheRoad) {
  AddStage(72);
  ASSERT_NE(Make(72), nullptr);
  m_host.aborted = true;
  EXPECT_FALSE(RunStageLoad(&m_host, m_stage, 1, m_map));
  EXPECT_EQ(m_stage->m_objectsLoaded, 0u);
}

TEST_F(StageLoadRoadTest, TerrainHeightFollowsTheOverrideTerrainWhileItLoadsAndShows) {
  AddStage(72, 10.0f);
  AddStage(30, 40.0f, /*badPlacements=*/true);  // its objects fail after its terrain
  AddStage(31, 70.0f);
  ASSERT_NE(Make(72), nullptr);
  ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 1, m_map));
  EXPECT_NEAR(m_stage->GetTerrainHeight(500.0f, 500.0f), 10.0f, 0.01f);
  orgl::S_FLOAT_VECTOR4 normal{};
  m_stage->GetTerrainNormal(500.0f, 500.0f, &normal);
  EXPECT_NEAR(normal.y, 1.0f, 1e-4f);
  // A load that stops in the objects keeps loading set: the override terrain answers.
  EXPECT_FALSE(m_stage->LoadOverride(30, 0));
  EXPECT_EQ(m_stage->m_overrideWords[1], 1u);
  EXPECT_NEAR(m_stage->GetTerrainHeight(500.0f, 500.0f), 40.0f, 0.01f);
  m_stage->DropOverride();  // leaves loading set; the override terrain is gone
  EXPECT_NEAR(m_stage->GetTerrainHeight(500.0f, 500.0f), 10.0f, 0.01f);
  // A whole load: the own terrain until the swap, then the override's.
  ASSERT_TRUE(m_stage->LoadOverride(31, 0));
  EXPECT_NEAR(m_stage->GetTerrainHeight(500.0f, 500.0f), 10.0f, 0.01f);
  m_stage->RequestSwap();
  m_stage->Update(0.0f);
  EXPECT_NEAR(m_stage->GetTerrainHeight(500.0f, 500.0f), 70.0f, 0.01f);
  EXPECT_NE(m_stage->GetActiveData(), m_stage->m_objectSets[0]);
  if (CStageSceneBuilder* builder = m_stage->m_sceneBuilder) {
    builder->SetView(0, StageViewRecord{});
    builder->SetLightRequest(0, StageLightRequest{});
    builder->SetSecondView(0, StageSecondViewRecord{});
  }
  m_stage->SubmitSceneBuildInputs();
  m_stage->WaitSceneBuild();
  m_stage->DropOverride();
}

// The ground normal comes from the active terrain's height map: the own
// sloped ground, then the flat override's once it shows; the grass scene's
// normal callback answers the same.
TEST_F(StageLoadRoadTest, TerrainNormalFollowsTheSlopeOfTheActiveTerrain) {
  constexpr f32 kRise = 40.0f;  // per 1000 along x
  AddStage(72, 10.0f, false, false, kRise);
  AddStage(31, 70.0f);
  ASSERT_NE(Make(72), nullptr);
  ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 1, m_map));
  const f32 slope = kRise / 1000.0f, length = std::sqrt(slope * slope + 1.0f);
  for (const auto& [x, z] : {std::pair{500.0f, 500.0f}, std::pair{1500.0f, 250.0f}, std::pair{1250.0f, 1750.0f}}) {
    SCOPED_TRACE(testing::Message() << x << ", " << z);
    EXPECT_NEAR(m_stage->GetTerrainHeight(x, z), 10.0f + slope * x, 0.05f);
    orgl::S_FLOAT_VECTOR4 own{}, asked{}, grass{};
    m_stage->GetTerrainNormal(x, z, &own);
    m_stage->TerrainNormalAt(&asked, x, z);
    GrassGroundNormal(&grass, x, z, m_stage);
    for (const orgl::S_FLOAT_VECTOR4& n : {own, asked, grass}) {
      EXPECT_NEAR(n.x, -slope / length, 1e-4f);
      EXPECT_NEAR(n.y, 1.0f / length, 1e-4f);
      EXPECT_NEAR(n.z, 0.0f, 1e-4f);
    }
  }
  ASSERT_TRUE(m_stage->LoadOverride(31, 0));
  m_stage->RequestSwap();
  m_stage->Update(0.0f);
  ASSERT_NEAR(m_stage->GetTerrainHeight(1500.0f, 250.0f), 70.0f, 0.01f);
  orgl::S_FLOAT_VECTOR4 flat{};
  m_stage->TerrainNormalAt(&flat, 1500.0f, 250.0f);
  EXPECT_NEAR(flat.x, 0.0f, 1e-4f);
  EXPECT_NEAR(flat.y, 1.0f, 1e-4f);
  m_stage->DropOverride();
}

// The override set is freed by the drop and by the shut-down. A cycle begun
// over it by the last update, its inputs given but for the last (so its
// gathering and culling jobs have not run yet), runs out before the set goes:
// its jobs read the set's cell pools and its models through the sources.
TEST_F(StageLoadRoadTest, TheCycleOverTheOverrideSetRunsOutBeforeTheSetIsFreed) {
  for (const bool shutDown : {false, true}) {
    SCOPED_TRACE(shutDown ? "shut down" : "dropped");
    AddStage(72);
    AddStage(31, 70.0f);
    ASSERT_NE(Make(72), nullptr);
    ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 1, m_map));
    CStageSceneBuilder* builder = m_stage->m_sceneBuilder;
    ASSERT_NE(builder, nullptr);
    CStageDrawListSet* lists = m_stage->m_jobPosts->GetDrawListSet(0);
    ASSERT_NE(lists, nullptr);
    // The override's object seen from above.
    orgl::CCamera camera;
    camera.SetupAndUpdate({1200, 500, 1000, 1}, {1200, 0, 2600, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 10000.0f, 1.0f,
                          0.0f);
    const auto giveInputs = [&] {
      m_stage->SetPlayerView(0, camera);
      builder->SetLightRequest(0, StageLightRequest{});
      builder->SetSecondView(0, StageSecondViewRecord{});
    };
    ASSERT_TRUE(m_stage->LoadOverride(31, 0));
    m_stage->RequestSwap();
    m_stage->Update(0.0f);
    const CStageObjectSet* dropped = m_stage->m_objectSets[1];
    ASSERT_EQ(m_stage->GetDrawTables().set, dropped);
    giveInputs();
    m_stage->SubmitSceneBuildInputs();
    m_stage->WaitSceneBuild();
    ASSERT_EQ(lists->Gathered().count, 1u) << "the override's object is in view";

    m_stage->Update(0.0f);
    giveInputs();
    const u32 cycles = builder->GetCyclesRun();
    if (shutDown) {
      DestroyStage(m_stage);
      m_stage = nullptr;
      continue;
    }
    m_stage->DropOverride();
    EXPECT_EQ(builder->GetCyclesRun(), cycles + 1) << "the open cycle ran out at the drop";
    EXPECT_EQ(m_stage->GetDrawTables().set, nullptr);
    for (u32 array = 0; array < 4; ++array) EXPECT_EQ(lists->Array(array).count, 0u) << array;
    // The frame's last input comes late: no cycle is open for it.
    m_stage->SubmitSceneBuildInputs();
    m_stage->WaitSceneBuild();
    EXPECT_EQ(builder->GetCyclesRun(), cycles + 1);
    // The next frame's jobs work on the own set.
    m_stage->Update(0.0f);
    EXPECT_EQ(m_stage->GetDrawTables().set, m_stage->m_objectSets[0]);
    giveInputs();
    m_stage->SubmitSceneBuildInputs();
    m_stage->WaitSceneBuild();
    EXPECT_EQ(builder->GetCyclesRun(), cycles + 2);
    DestroyStage(m_stage);
    m_stage = nullptr;
  }
}

// A one-block grass field of 2000 x 2000 for the stage's files.
void AddGrass(CFakeFileSource* files, u32 stage) {
  const fx::StageGrassHeader h = fx::FixtureStageGrassHeader();
  fx::GtFile texture;
  texture.textures.push_back(fx::GtPlain(2, 2, 1));
  files->Set(GetStageGrassHeaderFileId(stage, 0), fx::WriteStageGrassHeader(h));
  files->Set(GetStageGrassBlockFileId(stage, 0), fx::WriteStageGrassBlocks({fx::WriteTextureFile(texture)}));
}

TEST_F(StageLoadRoadTest, TheOverrideBringsItsOwnGrassWhichIsCurrentWhileItShows) {
  AddStage(72);
  AddStage(31, 70.0f);
  AddStage(32, 70.0f);
  AddGrass(m_files.get(), 31);
  ASSERT_NE(Make(72), nullptr);
  ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 1, m_map));
  EXPECT_EQ(m_stage->m_grass[0], nullptr) << "stage 72 has no grass files";
  ASSERT_TRUE(m_stage->LoadOverride(31, 0));
  CStageGrassField* grass = m_stage->m_grass[1];
  ASSERT_NE(grass, nullptr) << "the override stage's grass";
  EXPECT_EQ(grass->GetBlockCount(), 1u);
  EXPECT_EQ(m_stage->GetCurrentGrass(), nullptr) << "the own data stays current until the swap";
  m_stage->RequestSwap();
  m_stage->Update(0.0f);
  EXPECT_EQ(m_stage->GetCurrentGrass(), grass);
  m_stage->DropOverride();
  EXPECT_EQ(m_stage->m_grass[1], nullptr);
  EXPECT_EQ(m_stage->GetCurrentGrass(), nullptr);
  // An override without grass files loads all the same, without grass.
  ASSERT_TRUE(m_stage->LoadOverride(32, 0));
  EXPECT_EQ(m_stage->m_grass[1], nullptr);
  m_stage->DropOverride();
}

TEST_F(StageLoadRoadTest, StagesFiftyOneAndFiftyTwoSelectTheirObjectSet) {
  m_files->Set(7206, TextureFile(1));
  m_files->Set(7207, TextureFile(1));
  m_files->Set(7244, TextureFile(1));
  const struct {
    u32 stage, set;
  } cases[] = {{51, 7}, {52, 1}, {50, 0}, {72, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    AddStage(c.stage);
    ASSERT_NE(Make(c.stage), nullptr);
    ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 1, m_map));
    ASSERT_NE(m_stage->m_objectData[0], nullptr);
    EXPECT_EQ(m_stage->m_objectData[0]->GetSelectedSet(), c.set);
    DestroyStage(m_stage);
    m_stage = nullptr;
  }
}

TEST_F(StageLoadRoadTest, ObjectTexturesGetAnisotropicFiltersAndAddressModeTwo) {
  AddStage(72, 10.0f, false, /*textures=*/true);
  ASSERT_NE(Make(72), nullptr);
  ASSERT_TRUE(RunStageLoad(&m_host, m_stage, 1, m_map));
  orgl::CDX11TexContext* set = m_stage->GetObjectTextureSet();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetCount(), 2);
  for (i32 i = 0; i < set->GetCount(); ++i) {
    const u64 key = set->GetSlot(i)->samplerKey;
    EXPECT_EQ(key & 0xFC00u, 0xA800u) << i;  // magnification, minification and mip filter 2
    EXPECT_EQ(key & 0x7u, 0x2u) << i;        // bits 0 and 2 clear, bit 1 set
  }
}

TEST_F(StageLoadRoadTest, OrdinaryStagesLoadTheirThreeEnvironmentTextureSets) {
  AddStage(12);
  m_files->Set(7206, TextureFile(1));
  m_files->Set(7207, TextureFile(2));
  ASSERT_NE(Make(12), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  EXPECT_FALSE(m_stage->Start(false));  // file 7244 is missing: the object set-up fails
  DestroyStage(m_stage);
  m_stage = nullptr;

  m_files->Set(7244, TextureFile(3));
  ASSERT_NE(Make(12), nullptr);
  ASSERT_TRUE(m_stage->OpenFiles());
  ASSERT_TRUE(m_stage->Start(false));
  for (u32 slot = 0; slot < 3; ++slot) {
    ASSERT_NE(m_stage->GetEnvironmentTexture(slot), nullptr) << slot;
    EXPECT_EQ(m_stage->GetEnvironmentTexture(slot)->GetSlot(0)->width, 2u << slot) << slot;
  }
  // LoadStageTexture: n = 48 counts as 0; the current set moves to previous.
  EXPECT_TRUE(m_stage->LoadStageTexture(48));
  EXPECT_TRUE(m_stage->LoadStageTexture(1));
  EXPECT_FALSE(m_stage->LoadStageTexture(5));  // no file 7211
}

}  // namespace
}  // namespace stage_load_road_test
