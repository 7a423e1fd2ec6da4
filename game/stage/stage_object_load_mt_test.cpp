// A small fixture stage through the header and objects steps: route grid,
// map data, wall grid, the object set, rivers, light lists and volume grid
// come out of the stage file; a stage with a refused piece fails.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_files.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_host_test_support.h"
#include "game/stage/stage_file_reader.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_object_data.h"
#include "game/stage/stage_object_record_table.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_job_posts.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_visibility_source.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stage_wall_grid.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/route_data.h"
#include "tools/testing/wait.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/stage_objects.h"

namespace {

namespace fx = talv::fixtures;

// Switches for what AddStage writes; the defaults give a stage with every piece this struct
// covers, so a test names only what differs. Designated initialisers must follow the declaration
// order, which a new or moved field has to respect. badPlacements acts only while objects is true,
// because the list it spoils is written in that branch.
struct FixtureStage {
  bool objects = true;
  bool badPlacements = false;  // a placement list of an unknown version
  bool rivers = true;
  u32 lightsA = 2, lightsB = 1;
};

// Game data tables come from m_files, the stage's own files from m_entries. A test calls AddStage
// for every stage it needs, then Load, or the single steps when it has to look or act between
// them. One map serves every stage a test creates.
class StageObjectLoadTest : public ::testing::Test {
 protected:
  // m_files takes its allocator from m_system, so m_system has to stay declared first: members are
  // built in declaration order, whatever this list says.
  StageObjectLoadTest() : m_system(orgl::S_FILE_SYSTEM_CONFIG{}, u64{64} << 20), m_files(Heap()) {
    SetGameDataFileSource(&m_files, Heap());
    // Class i has kind i; two distance classes; one mask entry.
    std::vector<StageObjectClass> classes;
    for (u32 k = 0; k < kStageKindCount; ++k) classes.push_back({k, 100 + k, 0, 1, {}});
    const std::vector<StageDistanceClass> distances{{0, 100.0f, 200.0f, 1, {}}, {0, 50.0f, 0.0f, 1, {}}};
    const std::vector<StageMaskEntry> masks{{255, 0, 255, 0}};
    m_files.Set(kStageInfoTablesFileId,
                fx::BuildStageInfoTables({{}, fx::RecordBytes(classes), fx::RecordBytes(distances), fx::RecordBytes(masks)}));
    m_map = CreateSlotStageMap(Heap());
  }
  // The stage goes before the map it points to, and the file source is unset while m_files is
  // still alive, since members die only after this body. m_stage is null here when a test has
  // already destroyed its stage.
  ~StageObjectLoadTest() override {
    DestroyStage(m_stage);
    DestroySlotStageMap(Heap());
    SetGameDataFileSource(nullptr, nullptr);
  }
  orgl::IMemoryAllocator* Heap() const { return m_system.Get()->GetAllocator(); }

  void AddStage(u32 stage, const FixtureStage& f) {
    // Two by three route cells at 10 map cells each give a map of 20 by 30, so the cell map and
    // wall cells below are written at that size. Change one and the others must follow.
    const std::vector<u8> route = fx::WriteRouteData(fx::OpenRouteGrid(2, 3));
    const std::vector<u8> cells = fx::WriteStageCellMap(20, 30, {});
    const std::vector<u8> walls = fx::WriteCollisionCells(20, 30);
    std::vector<u8> objects;
    if (f.objects) {
      fx::ObjectSectionFixture s;
      s.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1200.0f, 0.0f, 2600.0f),
                                                ::test::StagePlacement(0, 8000.0f, 0.0f, 9000.0f)});
      // Only the first byte changes, after the writer has finished, so the rest of the list stays
      // well formed and this byte alone causes the refusal.
      if (f.badPlacements) s.placementList[0] = 9;
      s.types = {::test::StageType(0, 0)};
      const f32 lo[3] = {-100, 0, -100}, hi[3] = {100, 50, 100};
      s.models = {::test::StageModel(0, 0, lo, hi)};
      s.attached = {};
      objects = fx::WriteObjectSection(s);
    }
    // The position in the list is the entry's index, so empty entries keep their place. Without
    // objects the fifth entry is still there, with zero bytes.
    const std::vector<u8> header = fx::BuildStageHeaderBlock({route, cells, walls, {}, objects});
    // Three resource entries, one of them zero; the load test expects three slots, so the zero
    // entry counts as well.
    const std::vector<u8> section2 =
        fx::BuildSectionTable({{}, fx::BuildSectionTable({{}, {}, fx::BuildStageResourceList({16, 0, 8})})});
    fx::StageRiverFixture river;
    // One river written twice, which is where the expected count of 2 comes from. Its points are
    // groups of four floats: (0, 0, 0, 1) and (100, 0, 0, 1).
    river.level = 40.0f;
    river.points = {0, 0, 0, 1, 100, 0, 0, 1};
    // Without rivers the section has no bytes at all, which differs from a table whose entries are
    // empty.
    const std::vector<u8> section3 =
        f.rivers ? fx::BuildSectionTable({fx::BuildStageRiverData({river, river}), {}}) : std::vector<u8>{};
    fx::StageVolumeFixture volume;
    // In x and z the volume reaches from 1000 - 600 = 400 to 1000 + 600 = 1600; y keeps the
    // fixture's default.
    volume.centre[0] = 1000.0f;
    volume.centre[2] = 1000.0f;
    volume.halfExtents[0] = volume.halfExtents[2] = 600.0f;
    const std::vector<u8> section4 = fx::BuildStageVolumeSection({volume});
    const std::vector<u8> section5 = fx::BuildStageLightSection(f.lightsA, f.lightsB);
    const std::vector<u8> file = fx::BuildSectionTable({header, {}, section2, section3, section4, section5});
    m_entries.Set(GetStageFileId(stage, 0), fx::WriteStageFile(file));
    m_entries.Set(GetStageTerrainFileId(stage, 0), fx::WriteStageFile(fx::BuildSectionTable({})));
  }

  // Creation, files, start with its header parts, the map, the objects step.
  // The terrain step is left out (the fixture has no terrain): loaded is set.
  bool Load(u32 stage) {
    // Stops at the first step that fails. After a failure past creation m_stage stays set, so the
    // test can inspect the half-loaded stage, and must destroy it before another Load overwrites
    // the pointer.
    S_STAGE_CREATE record;
    MakeStageCreateInfo(&record, Heap(), Heap(), stage, 0, 0);
    m_stage = CreateStage(Heap(), record, &m_host);
    if (!m_stage) return false;
    // The reader, map and services go in before OpenFiles and Start, the first steps that work on
    // the stage's files.
    m_stage->m_entryReader = &m_entries;
    m_stage->m_stageMap = m_map;
    m_stage->SetObjectLoadServices(m_services);
    if (!m_stage->OpenFiles() || !m_stage->Start(false)) return false;
    m_stage->m_loaded = 1;
    return m_stage->SetStageMap(m_map) && m_stage->LoadObjects();
  }

  // The per-player hooks' share of a frame: the builder's inputs of slot 0.
  void Frame(f32 step) {
    // Update begins a build cycle, and the cycle then waits for its inputs. View, light request
    // and second view are therefore all given before the submit that ends the frame, here as
    // default records.
    m_stage->Update(step);
    if (CStageSceneBuilder* builder = m_stage->m_sceneBuilder) {
      builder->SetView(0, StageViewRecord{});
      builder->SetLightRequest(0, StageLightRequest{});
      builder->SetSecondView(0, StageSecondViewRecord{});
    }
    m_stage->SubmitSceneBuildInputs();
  }

  orgl::test::CTestSystem m_system;
  CFakeFileSource m_files;
  // Handed to the stage inside Load, so a test that wants its own services fills this in first.
  StageObjectLoadServices m_services;
  stage_test::CMemoryStageEntryReader m_entries;
  ::test::FakeBattleHost m_host;
  CStageMap* m_map = nullptr;
  // Owned by the fixture. A test that destroys the stage itself sets this to null, or the
  // destructor would destroy it a second time.
  CStage* m_stage = nullptr;
};

// Stage 72: outside the stages with environment textures, so no device is needed.
TEST_F(StageObjectLoadTest, AFixtureStageLoadsItsHeaderPartsAndObjects) {
  AddStage(72, {});
  ASSERT_TRUE(Load(72));
  // Header: the route grid's extent gives the map size (cells x 10).
  ASSERT_NE(m_map->GetRouteGrid(), nullptr);
  EXPECT_EQ(m_stage->m_fileReader->m_mapWidth, 20);
  EXPECT_EQ(m_stage->m_fileReader->m_mapHeight, 30);
  ASSERT_NE(m_stage->m_mapData, nullptr);
  EXPECT_EQ(m_stage->m_mapData->width, 20);
  // The same pointer, not a copy: the map reads the stage's cell data in place, so it has to let
  // go of it when the stage is destroyed, as the end of this test checks.
  EXPECT_EQ(m_map->GetStageCellMap(), m_stage->m_mapData);
  ASSERT_NE(m_stage->m_wallGrid, nullptr);
  EXPECT_EQ(m_stage->m_wallGrid->GetWidth(), 20);
  EXPECT_EQ(m_stage->m_wallGrid->GetHeight(), 30);
  EXPECT_EQ(g_pStageWallGrid, nullptr) << "the battle session puts the battle stage's grid in the slot";
  // Objects: both placements, the first in its fine cell (2, 5).
  ASSERT_NE(m_stage->GetActiveData(), nullptr);
  EXPECT_EQ(m_stage->GetActiveData()->GetObjectCount(), 2u);
  // Index 0 holds the stage's own object data, index 1 that of an override.
  EXPECT_EQ(m_stage->GetCurrentObjectList(), m_stage->m_objectData[0]);
  const u16* begin = nullptr;
  EXPECT_EQ(m_stage->GetActiveData()->GetFineCell(2, 5, &begin), 1u);
  // Records of the objects step.
  ASSERT_NE(m_stage->GetActiveRivers(), nullptr);
  ASSERT_EQ(m_stage->GetActiveRivers()->GetRiverCount(), 2u);
  ASSERT_NE(m_stage->GetLightLists(), nullptr);
  EXPECT_EQ(m_stage->GetLightLists()->GetCountA(), 2u);
  EXPECT_EQ(m_stage->GetLightLists()->GetCountB(), 1u);
  ASSERT_NE(m_stage->GetVolumeGrid(), nullptr);
  EXPECT_EQ(m_stage->GetVolumeGrid()->GetVolumeCount(), 1u);
  ASSERT_NE(m_stage->m_resourceList, nullptr);
  EXPECT_EQ(m_stage->m_resourceList->GetSlotCount(), 3u);
  EXPECT_EQ(m_stage->m_objectsLoaded, 1u);
  // Shut-down empties the map's route grid, which read the freed header
  // block.
  DestroyStage(m_stage);
  m_stage = nullptr;
  ASSERT_NE(m_map->GetRouteGrid(), nullptr);
  EXPECT_EQ(m_map->GetRouteGrid()->Width(), 0u);
  EXPECT_EQ(m_map->GetStageCellMap(), nullptr);
}

TEST_F(StageObjectLoadTest, ARefusedPlacementListFailsTheStartAndAStageWithoutObjectsStillLoads) {
  AddStage(72, FixtureStage{.badPlacements = true});
  EXPECT_FALSE(Load(72));
  EXPECT_EQ(m_stage->GetActiveData(), nullptr);
  // The failed load left a stage behind; it goes before the next Load replaces the pointer.
  DestroyStage(m_stage);
  m_stage = nullptr;

  // The light counts keep their defaults, so this also shows that light lists load without objects
  // or rivers.
  AddStage(73, FixtureStage{.objects = false, .rivers = false});
  ASSERT_TRUE(Load(73));
  EXPECT_EQ(m_stage->GetActiveData(), nullptr);
  EXPECT_EQ(m_stage->GetActiveRivers(), nullptr);  // no section 3: no rivers
  EXPECT_NE(m_stage->GetLightLists(), nullptr);
}

TEST_F(StageObjectLoadTest, TheAbortFlagStopsTheObjectsStep) {
  AddStage(72, {});
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, Heap(), Heap(), 72, 0, 0);
  m_stage = CreateStage(Heap(), record, &m_host);
  ASSERT_NE(m_stage, nullptr);
  m_stage->m_entryReader = &m_entries;
  ASSERT_TRUE(m_stage->OpenFiles());
  ASSERT_TRUE(m_stage->Start(false));
  // Raised only after Start has succeeded, so the objects step is the one that meets the flag.
  // Load cannot be used here because it runs both steps in one call.
  m_host.aborted = true;
  EXPECT_FALSE(m_stage->LoadObjects());
  EXPECT_EQ(m_stage->m_objectsLoaded, 0u);
}

TEST_F(StageObjectLoadTest, TerrainQueriesWithoutTerrainAndStateRoundTrip) {
  AddStage(72, {});
  ASSERT_TRUE(Load(72));
  // The terrain object has no height map: flat ground at 0, straight up.
  EXPECT_EQ(m_stage->GetTerrainHeight(100.0f, 100.0f), 0.0f);
  // Filled with 7 so that a call which writes nothing, or leaves out a checked component, fails
  // the comparisons below.
  orgl::S_FLOAT_VECTOR4 normal{7.0f, 7.0f, 7.0f, 7.0f};
  m_stage->GetTerrainNormal(0.0f, 0.0f, &normal);
  EXPECT_EQ(normal.x, 0.0f);
  EXPECT_EQ(normal.y, 1.0f);
  EXPECT_EQ(normal.w, 0.0f);
  // The stage part, the map's snapshot and the set's states, read back.
  std::vector<u8> block(kStageSuspendBytes + kStageMapSnapshotBytes + m_stage->GetObjectStateBytes() + 16, 0xCD);
  // One call writes all three parts back to back. The block has 16 bytes more than their sum, so a
  // save that runs slightly long stays inside the vector and shows as a wrong end.
  u8* end = m_stage->SaveStageState(block.data());
  EXPECT_EQ(static_cast<u64>(end - block.data()),
            kStageSuspendBytes + kStageMapSnapshotBytes + m_stage->GetObjectStateBytes());
  // Reading back takes three calls in the order of writing: stage part, map snapshot, object
  // states. Each returns the position where the next one starts, so the last must arrive exactly
  // at the end of the save.
  const u8* cursor = m_stage->LoadState(block.data());
  cursor = m_map->RestoreSnapshot(cursor);
  EXPECT_EQ(m_stage->RestoreAfterLoad(cursor), end);
}

TEST_F(StageObjectLoadTest, TheObjectsStepMakesTheBoxCollisionOfStages70To73Only) {
  for (const u32 stage : {70u, 72u, 73u, 74u}) {
    SCOPED_TRACE(stage);
    AddStage(stage, {});
    ASSERT_TRUE(Load(stage));
    // The lowest stage tried is 70, so the upper bound alone separates 70, 72 and 73, which get
    // the box collision, from 74, which does not.
    EXPECT_EQ(m_stage->m_boxCollision != nullptr, stage <= 73);
    DestroyStage(m_stage);
    m_stage = nullptr;
  }
}

TEST_F(StageObjectLoadTest, TheHeaderStepHandsTheDefaultSetToTheSweepsAndAnotherStageLeavesThem) {
  AddStage(72, {});
  AddStage(73, {});
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, Heap(), Heap(), 72, 0, 0);
  m_stage = CreateStage(Heap(), record, &m_host);
  ASSERT_NE(m_stage, nullptr);
  m_stage->m_entryReader = &m_entries;
  ASSERT_TRUE(m_stage->OpenFiles());
  ASSERT_TRUE(m_stage->Start(false));
  // Published by the start, before the map is recorded or the objects load.
  const SStageSweepGrids& grids = GetStageSweepGrids();
  // Only creation, OpenFiles and Start have run. This test never calls SetStageMap or fills
  // m_stageMap, yet the map expected below is the one made in the fixture's constructor.
  EXPECT_EQ(grids.stage, m_stage);
  EXPECT_EQ(grids.map, m_map) << "the map that took the route grid";
  // The sweeps read the collision map of the object set, which therefore already exists after
  // Start, before LoadObjects.
  EXPECT_EQ(grids.walls, m_stage->GetActiveData()->GetCollisionMap());
  EXPECT_NE(grids.objects, nullptr);
  EXPECT_NE(grids.cellStarts, nullptr);

  // An event scene's own stage keeps its set to itself.
  MakeStageCreateInfo(&record, Heap(), Heap(), 73, 0, 0);
  CStage* other = CreateStage(Heap(), record, &m_host);
  ASSERT_NE(other, nullptr);
  other->m_entryReader = &m_entries;
  ASSERT_TRUE(other->OpenFiles());
  ASSERT_TRUE(other->Start(false));
  EXPECT_EQ(GetStageSweepGrids().stage, m_stage);
  // Destroying a stage that did not publish the grids must leave them alone; only the end of the
  // publishing stage, below, clears them.
  DestroyStage(other);
  EXPECT_EQ(GetStageSweepGrids().stage, m_stage);

  DestroyStage(m_stage);
  m_stage = nullptr;
  EXPECT_EQ(GetStageSweepGrids().stage, nullptr);
  EXPECT_EQ(GetStageSweepGrids().objects, nullptr);
}

TEST_F(StageObjectLoadTest, TheSceneBuilderReadsBoxesAndFadesFromTheStage) {
  AddStage(72, {});
  ASSERT_TRUE(Load(72));
  ASSERT_NE(m_stage->m_sceneBuilder, nullptr);
  IStageVisibilityData* data = m_stage->m_sceneBuilder->GetVisibilityData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, m_stage->m_visibilityData);
  EXPECT_EQ(data->GetOccluder(0), nullptr) << "no player views";
  EXPECT_EQ(data->GetOccluder(5), nullptr);

  // The job sources' tables (the stage's instance and object records).
  StagePlacedObjectRecord objects[2] = {};
  objects[1].centre = {1, 2, 3, 1};
  objects[1].halfExtent = {4, 5, 6, 0};
  StageDrawInstanceRecord instances[3] = {};
  StageJobSources& sources = *m_stage->m_jobSources;
  // The free-standing objects are the stage's record table, none in use.
  ASSERT_NE(m_stage->m_recordTable, nullptr);
  EXPECT_EQ(sources.freeObjects.items, m_stage->m_recordTable->Get(0));
  ASSERT_EQ(sources.freeObjects.count, kStageObjectRecordCount);
  for (u32 i = 0; i < kStageObjectRecordCount; ++i) EXPECT_EQ(sources.freeObjects.items[i].inUse, 0u) << i;
  // The tables are live stage state and now point at arrays on this test's stack, so they must be
  // emptied again before the test returns.
  sources.objects = {objects, 2};
  sources.instances = {instances, 3};
  StageObjectBox box{};
  // Object 1 is the second record: centre and half extent arrive as values, while the world matrix
  // is a pointer into the record itself.
  ASSERT_TRUE(data->GetObjectBox(1, &box));
  EXPECT_EQ(box.centre.z, 3.0f);
  EXPECT_EQ(box.halfExtent.y, 5.0f);
  EXPECT_EQ(box.world, &objects[1].world);
  EXPECT_FALSE(data->GetObjectBox(2, &box)) << "past the table";
  // A column starts at the first instance's fade for that player, and the stride is the size of a
  // whole record. Two strides on from the start lies instances[2].playerFade[1], which the write
  // below reaches.
  const StageFadeColumn fades = data->GetInstanceFades(1);
  ASSERT_EQ(fades.count, 3u);
  EXPECT_EQ(fades.stride, sizeof(StageDrawInstanceRecord));
  *reinterpret_cast<f32*>(reinterpret_cast<u8*>(fades.first) + 2 * fades.stride) = 0.25f;
  EXPECT_EQ(instances[2].playerFade[1], 0.25f);
  // playerFade is asked for player 2 here, and an index without a column gives a count of 0, not
  // an error.
  EXPECT_EQ(data->GetInstanceFades(2).count, 0u);
  // The fixture destroys the stage after the local arrays are gone, so no pointer to them may
  // remain.
  sources.objects = {};
  sources.instances = {};
}

// Uses a bare CStage that was never opened or started, whereas the fixture test above asks a
// loaded stage without terrain data. Both must give the same answer.
TEST(StageTerrainQueries, NoTerrainGivesStraightUpAndHeightZero) {
  CStage stage;
  orgl::S_FLOAT_VECTOR4 normal{5.0f, 5.0f, 5.0f, 5.0f};
  stage.GetTerrainNormal(10.0f, 10.0f, &normal);
  EXPECT_EQ(normal.x, 0.0f);
  EXPECT_EQ(normal.y, 1.0f);
  EXPECT_EQ(normal.z, 0.0f);
  EXPECT_EQ(normal.w, 0.0f);
  EXPECT_EQ(stage.GetTerrainHeight(10.0f, 10.0f), 0.0f);
}

}  // namespace

namespace {

TEST_F(StageObjectLoadTest, OverrideObjectsSwapInAtTheNextUpdateAndTheDropFreesThem) {
  AddStage(72, {});
  AddStage(73, FixtureStage{.rivers = false, .lightsA = 0, .lightsB = 0});
  ASSERT_TRUE(Load(72));
  CStageObjectSet* own = m_stage->GetActiveData();
  ASSERT_TRUE(m_stage->LoadOverrideObjects(73, 0));
  ASSERT_NE(m_stage->m_objectSets[1], nullptr);
  EXPECT_EQ(m_stage->m_objectSets[1]->GetObjectCount(), 2u);
  EXPECT_EQ(m_stage->m_overrideObjectWindow, nullptr);  // freed once loaded
  EXPECT_EQ(m_stage->GetActiveData(), own);             // not before the swap
  // Two requests before one update still make a single swap. If each request toggled, the second
  // would cancel the first and the checks below would fail.
  m_stage->RequestSwap();
  m_stage->RequestSwap();
  Frame(0.0f);
  EXPECT_EQ(m_stage->GetActiveData(), m_stage->m_objectSets[1]);
  EXPECT_EQ(m_stage->GetCurrentObjectList(), m_stage->m_objectData[1]);
  EXPECT_TRUE(m_stage->IsVariantActive());
  Frame(0.0f);  // the override set updates on the main thread only
  // Unlike the swap in, the drop takes effect at once: the checks follow without another frame.
  m_stage->DropOverride();
  EXPECT_EQ(m_stage->m_objectSets[1], nullptr);
  EXPECT_EQ(m_stage->m_objectData[1], nullptr);
  EXPECT_EQ(m_stage->GetActiveData(), own);
  EXPECT_FALSE(m_stage->IsVariantActive());
  // The last Frame submitted a build, which is left to finish before the fixture destroys the
  // stage.
  m_stage->WaitSceneBuild();
}

TEST_F(StageObjectLoadTest, AnOverrideStageWithoutFilesLoadsNoObjects) {
  AddStage(72, {});
  ASSERT_TRUE(Load(72));
  // Stage 40 was never added to m_entries. That counts as success with nothing to show, so a
  // caller has to look at m_objectSets[1], not at the result, to know whether an override exists.
  EXPECT_TRUE(m_stage->LoadOverrideObjects(40, 0));  // no file: an empty stream, nothing built
  EXPECT_EQ(m_stage->m_objectSets[1], nullptr);
  m_stage->DropOverride();
}

}  // namespace

namespace {

// A frame that began a cycle and never gave its inputs (an aborted battle
// frame) must not hold the shut-down.
TEST_F(StageObjectLoadTest, ShutDownClosesACycleLeftWithoutInputs) {
  AddStage(72, {});
  ASSERT_TRUE(Load(72));
  ASSERT_NE(m_stage->m_sceneBuilder, nullptr);
  m_stage->Update(0.0f);  // begins a cycle; no view, light or inputs follow
  // The failure tested for is a wait that never ends, hence the guard around the destroy.
  talv::testing::CallWithHangGuard("stage shut-down", [&] {
    DestroyStage(m_stage);
    m_stage = nullptr;
  });
}

// The battle frame's hooks alone (no stage view, as in a battle whose host
// gives no view services) complete every cycle: with shadows the second
// view's record, without them an absent second view.
TEST_F(StageObjectLoadTest, ThePlayerHooksGiveTheBuilderEveryInputWithoutAStageView) {
  AddStage(72, {});
  ASSERT_TRUE(Load(72));
  CStageSceneBuilder* builder = m_stage->m_sceneBuilder;
  ASSERT_NE(builder, nullptr);
  ASSERT_EQ(m_stage->GetPlayerView(0), nullptr);
  orgl::S_CAMERA camera{};
  camera.eye = {100.0f, 200.0f, 300.0f, 1.0f};
  // Taken after the load, so only the cycles of the loop below are counted.
  const u32 before = builder->GetCyclesRun();
  // Frames 0 and 2 report no second view, frames 1 and 3 give its matrices, so each way of
  // completing a cycle runs twice.
  for (u32 frame = 0; frame < 4; ++frame) {
    m_stage->Update(1.0f / 60.0f);
    m_stage->SetPlayerView(0, camera);
    m_stage->RequestPlayerViewBuild(0, camera, orgl::S_FLOAT_VECTOR4{0.0f, -1.0f, 0.0f, 0.0f},
                                    StagePlayerCameraRecord{});
    if (frame % 2)
      m_stage->SetPlayerViewMatrices(0, camera, orgl::S_FLOAT_VECTOR4{}, 0);
    else
      m_stage->SetPlayerNoSecondView(0);
    m_stage->SubmitSceneBuildInputs();
    // Waiting in every frame lets each cycle finish before the next begins, which makes the final
    // count exactly 4.
    talv::testing::CallWithHangGuard("stage scene build", [&] { m_stage->WaitSceneBuild(); });
  }
  EXPECT_EQ(builder->GetCyclesRun() - before, 4u);
  EXPECT_EQ(builder->GetView(0).eye.z, 300.0f);
  EXPECT_EQ(m_stage->m_frameCounter, 4u);
}

}  // namespace

namespace {

// Writes each call as a pair, strength then delta, into a vector shared by all instances, so the
// list shows both the values and the order of the calls.
class CountingSway final : public IStageSwayObject {
 public:
  explicit CountingSway(std::vector<f32>* deltas) : m_deltas(deltas) {}
  void Advance(f32 strength, const orgl::S_FLOAT_VECTOR4&, f32 delta) override {
    m_deltas->push_back(strength);
    m_deltas->push_back(delta);
  }

 private:
  std::vector<f32>* m_deltas;
};

TEST_F(StageObjectLoadTest, EnvironmentAdvancesTheSwayByTheTimeSinceTheLastFrame) {
  AddStage(72, {});
  // The sway file is game data, so it goes into m_files, and it has to be there before Load, like
  // the services set below.
  m_files.Set(CStageSwaySet::GetFileId(72), fx::BuildStageSwayFile(2, {0, 1}));
  std::vector<f32> calls;
  IStageRecordServices records;
  records.createSwayObject = [&calls](const f32*) -> IStageSwayObject* { return new CountingSway(&calls); };
  m_services.records = &records;
  ASSERT_TRUE(Load(72));
  ASSERT_NE(m_stage->GetSwaySet(), nullptr);
  ASSERT_NE(m_stage->GetSwayObject(1), nullptr);
  EXPECT_EQ(m_stage->GetSwayObject(2), nullptr);
  StageSwayInput sway;
  sway.strength = 0.5f;
  // The time before the first call counts as 0, so the deltas are 1 - 0 = 1, then 3 - 1 = 2, then
  // 3 - 3 = 0, which makes no call at all.
  sway.time = 1.0f;
  m_stage->UpdateEnvironment(0, sway);
  sway.time = 3.0f;
  m_stage->UpdateEnvironment(0, sway);
  m_stage->UpdateEnvironment(0, sway);  // no time passed: nothing advances
  // Two objects, each advanced by 1 then by 2.
  EXPECT_EQ(calls, (std::vector<f32>{0.5f, 1.0f, 0.5f, 1.0f, 0.5f, 2.0f, 0.5f, 2.0f}));
  // Set by hand to hide the sway objects without loading an override, and put back to 0 before the
  // stage shuts down.
  m_stage->m_overrideWords[0] = 1;
  EXPECT_EQ(m_stage->GetSwayObject(1), nullptr);  // none while the override data shows
  m_stage->m_overrideWords[0] = 0;
}

}  // namespace
