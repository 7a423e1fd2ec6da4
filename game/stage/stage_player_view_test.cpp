// The per-player stage view: creation by stage band and its tear-down,
// registration with the pass lists, the grass and river pass states, the
// draw callbacks, the caster visitor, the instance effects and the stage's
// per-player hooks.
#include "game/stage/stage_player_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/scene/occluder_volume.h"
#include "engine/scene/terrain_display_list.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/data/fake_file_source.h"
#include "game/stage/stage.h"
#include "game/stage/stage_draw_list_set.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_grass.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/cov_file.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/texture_file.h"
#include "tools/fixtures/vfrv_file.h"
#include "game/data/flow_state_ids.h"

namespace stage_player_view_test {
namespace {

// Serialises a one-chunk VFRV fixture; SetUp wraps it as section 0 of a section table so the
// shared terrain has real data to load.
std::vector<u8> TerrainSection() { return ::talv::fixtures::WriteVfrvFile(::talv::fixtures::VfrvOneChunk()); }

// One recorded pass-list call. The fake stores 0 for whatever a list does not take, and the
// defaulted comparison covers the object and callback pointers, so comparing two vectors checks
// order, target and slot function together.
struct Entry {
  std::string list;
  u32 priority;
  u32 flag;
  u32 sub;  // phase sub-list or cascade
  void* object;
  StagePassCallback callback;
  bool operator==(const Entry&) const = default;
};

// Logs what the river pass does with the drawing object. Null binds are logged as well, which lets
// a test see the unbinding bind at the end of the pass.
class CRiverDrawing final : public IStageRiverDrawing {
 public:
  void BindRiverPass(orgl::CResource* resource, const void* const* lists) override {
    binds.push_back(resource);
    // Only the last value is kept, so after a whole pass it shows what the closing bind handed
    // over.
    boundLists = lists;
  }
  void DrawRiver(IStageRiver* river, StagePassDrawContext*, const orgl::S_CAMERA&) override { drawn.push_back(river); }
  std::vector<orgl::CResource*> binds;
  const void* const* boundLists = nullptr;
  std::vector<IStageRiver*> drawn;
};

// Stands in for the battle presentation and records each call instead of drawing. The pass set and
// pass number given to the Add calls are dropped, so nothing here checks those two arguments.
class CServices final : public IStageViewServices {
 public:
  void AddPassDepthEntry(void*, u32, u32 priority, void* object, StagePassCallback cb) override {
    entries.push_back({"depth", priority, 0, 0, object, cb});
  }
  void AddPassMainEntry(void*, u32, u32 priority, u32 flag, void* object, StagePassCallback cb) override {
    entries.push_back({"main", priority, flag, 0, object, cb});
  }
  void AddPassPhaseEntry(void*, u32, u32 priority, u32 sub, u32 flag, void* object, StagePassCallback cb) override {
    entries.push_back({"phase", priority, flag, sub, object, cb});
  }
  void AddPassEnvironmentEntry(void*, u32, u32 priority, u32 flag, void* object, StagePassCallback cb) override {
    entries.push_back({"environment", priority, flag, 0, object, cb});
  }
  void AddPassLateEntry(void*, u32, u32 priority, u32 flag, void* object, StagePassCallback cb) override {
    entries.push_back({"late", priority, flag, 0, object, cb});
  }
  void AddPassShadowEntry(void*, u32, u32 priority, void* object, StagePassCallback cb) override {
    entries.push_back({"shadow", priority, 0, 0, object, cb});
  }
  void AddPassCascadeEntry(void*, u32, u32 priority, u32 cascade, void* object, StagePassCallback cb) override {
    entries.push_back({"cascade", priority, 0, cascade, object, cb});
  }
  // Answers only setting 14. The default 0 lets the grass draw; a test sets 1 to switch the grass
  // passes off.
  u32 GetConfigValue(u32 index) override { return index == kSettingGrassQuality ? grassQuality : 0; }
  // With no scene the terrain passes draw nothing, which leaves their texture test and pending
  // callback as the only effects to observe.
  IStageRenderServices* GetRenderServices() override { return nullptr; }
  IStageRiverDrawing* GetRiverDrawing() override { return &rivers; }
  void FillGrassPass(const StagePassDrawContext&, StageGrassPass*) override { ++grassPasses; }
  const SStageCloudParams* GetCloudParams(const void* sceneView) override {
    // The scene view pointer itself is read as the cloud parameters, so a test may hand over only
    // null or the address of an SStageCloudParams.
    return sceneView ? static_cast<const SStageCloudParams*>(sceneView) : nullptr;
  }
  void DrawStageObjects(StageObjectDrawer drawer, StageViewDrawRecord* record) override {
    draws.push_back({u32(drawer), record->passNumber});
    // The record belongs to the view and is refilled for each draw, so the first and last words
    // are copied out here and not read back through the pointer later.
    lastWords[0] = record->words[0];
    lastWords[1] = record->words[4];
  }
  void DrawStageObjectCascade(StageViewDrawRecord* record, u32 cascade) override {
    // Adding 100 keeps cascades apart from the drawer values 0 to 3 in the same log: cascade 2 is
    // stored as 102.
    draws.push_back({100 + cascade, record->passNumber});
  }
  void SetLightListA(void*, const u8*, u32 count) override { lightsA = count; }
  void SetLightListB(void*, const u8*, u32 count) override { lightsB = count; }
  // Acts as a small effect manager: each start gets a new serial, beginning at 1, and the serial
  // stays in the alive set until StopEffect or the test removes it.
  EffectHandle StartEffectById(u32 id, const orgl::S_FLOAT_MATRIX44& world) override {
    starts.push_back(id);
    startX = world.m[3][0];
    alive.insert(++serial);
    return {serial, 0};
  }
  bool IsEffectAlive(EffectHandle h) override { return alive.count(h.serial) != 0; }
  void StopEffect(EffectHandle h) override {
    // Counts calls, not effects ended, so a stop for a handle that is no longer alive would show
    // up in the tests as well.
    ++stops;
    alive.erase(h.serial);
  }

  std::vector<Entry> entries;
  u32 grassQuality = 0;
  u32 grassPasses = 0;
  CRiverDrawing rivers;
  std::vector<std::pair<u32, u32>> draws;  // drawer (100 + cascade), pass number
  u32 lastWords[2] = {};
  u32 lightsA = 0, lightsB = 0;
  std::vector<u32> starts;
  f32 startX = 0.0f;
  u32 stops = 0;
  u32 serial = 0;
  std::set<u32> alive;
  bool FillEnvironmentPass(const StagePassDrawContext& pass, SStageEnvironmentPass* out,
                           SStageEnvironmentRecord* record) override {
    (void)pass, (void)out, (void)record;
    // False means the pass draws no sky, so the output structures may stay unfilled.
    return false;
  }
};

// Only the address matters: the river pass test compares which objects were drawn and in which
// order.
class FakeRiver final : public IStageRiver {
 public:
  void SetLevel(f32) override {}
  void Update(f32) override {}
};

// Fixture for a view built on a real recording device, a loaded terrain and fake files. SetUp
// makes the terrain but no view; each test picks its stage through MakeView or ViewSetup, because
// the stage number decides whether occluders are loaded.
class StagePlayerViewTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this test the code
    // below would go on with a device that may not exist.
    if (HasFatalFailure()) return;
    // The terrain is not made from the member heap, so that heap's block count reflects only what
    // a view allocates.
    terrain = CStageTerrain::Create(nullptr, nullptr);
    ASSERT_NE(terrain, nullptr);
    ::stage_test::CVectorSTBSource source(::talv::fixtures::BuildSectionTable({TerrainSection()}));
    CSTBSectionTable table(&source);
    ASSERT_TRUE(table.ReadInline(CSTBSectionTable::kTopRoom));
    ASSERT_TRUE(terrain->LoadTerrain(device, table.GetSectionRange(0)));
    ::talv::fixtures::CovFile cov;
    cov.quads = {::talv::fixtures::CovRectXY(-5, -5, 5, 5, 0)};
    // Registers the occluder file of stage 10, number 7137 + 10 = 7147. Stage 11 would need 7148,
    // which stays absent on purpose.
    env.source.Set(7137 + 10, ::talv::fixtures::WriteCovFile(cov));
  }
  // The view goes first because it holds a pointer to the terrain. Both members are nulled so that
  // neither can be released a second time.
  void ReleaseMore() override {
    CStagePlayerView::Destroy(view);
    view = nullptr;
    CStageTerrain::Destroy(terrain);
    terrain = nullptr;
  }
  StagePlayerViewSetup ViewSetup(u32 stage, orgl::IMemoryAllocator* allocator) {
    // Zero initialisation leaves the scene, environment and device null, so these views have no
    // sky data.
    StagePlayerViewSetup s{};
    s.allocator = allocator;
    s.slot = 0;
    s.stageNumber = stage;
    s.gridRows = 8;
    s.terrain = terrain;
    s.services = &services;
    return s;
  }
  // Stage 80 lies above the occluder limit, so the default view needs no occluder file. The
  // assertion leaves only this helper; a test that calls it goes on even when creation failed.
  void MakeView(u32 stage = 80) {
    view = CStagePlayerView::Create(ViewSetup(stage, &heap));
    ASSERT_NE(view, nullptr);
  }
  StagePassDrawContext Pass() {
    StagePassDrawContext pass;
    pass.context = device;
    return pass;
  }
  // Every state the grass and river passes set, set the other way first.
  void Unsettle() {
    // The device records a state only when it differs from its mirror, so a pass run on settled
    // states would leave nothing to compare. Call this before taking the write pointer, or these
    // settings would be counted as the pass's own.
    device->SetDepthTest(false);
    device->SetDepthFunc(1);
    device->SetColorWriteBits(0, 0, false);
    device->SetDepthWrite(false);
    device->SetBlendEnable(0, true);
    device->SetCullMode(2);
    device->SetStencilEnable(false);
    device->SetStencilWriteMask(0);
  }
  // Runs one callback on a fresh pass context and returns just the command words it recorded, by
  // taking the write pointer immediately before the call.
  std::vector<u32> Words(void (*call)(StagePassDrawContext*, void*), void* object) {
    StagePassDrawContext pass = Pass();
    const u32* from = device->GetWritePointer();
    call(&pass, object);
    return WordsSince(from);
  }
  // List B of the view with these records.
  void SetCulled(std::initializer_list<StageCulledInstance> records) {
    // Writes straight into the view's list and replaces the count, so earlier records do not carry
    // over. There is no check against the list's capacity of 7680; keep the record lists short.
    StageListDesc& list = view->GetDrawLists()->Culled();
    auto* items = static_cast<StageCulledInstance*>(list.items);
    u32 n = 0;
    for (const StageCulledInstance& r : records) items[n++] = r;
    list.count = n;
  }

  ::CGameDataTestEnvironment env;
  // Every view block comes from here, so a count of 0 after Destroy, or after a failed Create,
  // shows that nothing was kept.
  CTestHeap heap;
  CServices services;
  CStageTerrain* terrain = nullptr;
  CStagePlayerView* view = nullptr;
};

// ---- creation ---------------------------------------------------------------------------

TEST_F(StagePlayerViewTest, OccludersOnlyBelowStage75AndAMissingFileFailsTheView) {
  MakeView(80);
  EXPECT_EQ(view->GetOccluderSet(), nullptr);
  // The builder's occluder test then has nothing to hide objects with.
  EXPECT_EQ(view->GetOccluder(), nullptr);
  // The draw record must point at the view's own parts, since the stage object drawers receive the
  // lists and parameters only through it.
  EXPECT_EQ(view->GetDrawRecord().drawLists, view->GetDrawLists());
  EXPECT_EQ(view->GetDrawRecord().params, view->GetDrawParams());
  ASSERT_NE(view->GetTerrainView(0), nullptr);
  ASSERT_NE(view->GetTerrainView(1), nullptr);
  EXPECT_EQ(view->GetDrawLists()->Culled().capacity, 7680u);
  // Four times the culled list: 4 x 7680 = 30720.
  EXPECT_EQ(view->GetDrawLists()->Items().capacity, 30720u);
  CStagePlayerView::Destroy(view);
  // Destroyed by hand to check the heap, so the pointer is cleared before ReleaseMore sees it.
  view = nullptr;
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);

  // Empties the read log, so the comparison below sees only what creating the stage 10 view reads.
  env.source.TakeReads();
  MakeView(10);
  ASSERT_NE(view->GetOccluderSet(), nullptr);
  EXPECT_EQ(view->GetOccluder()->GetQuadsInUse(), 1u);
  EXPECT_EQ(env.source.TakeReads(), std::vector<u32>{7147});
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);  // the file block went back
  CStagePlayerView::Destroy(view);
  view = nullptr;

  EXPECT_EQ(CStagePlayerView::Create(ViewSetup(11, &heap)), nullptr);  // no file 7148
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  // Stage 80 reads no occluder file, which leaves the missing terrain as the only cause of this
  // failure.
  StagePlayerViewSetup noTerrain = ViewSetup(80, &heap);
  noTerrain.terrain = nullptr;
  EXPECT_EQ(CStagePlayerView::Create(noTerrain), nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

// Lets n allocations through and fails after that, raising n by one until creation succeeds, so
// each allocation is the failing one once. Stage 10 is used so that loading the occluders is part
// of the sequence.
TEST_F(StagePlayerViewTest, EveryFailedAllocationTearsTheViewDown) {
  for (u32 n = 0;; ++n) {
    SCOPED_TRACE(n);
    CTestHeap failing;
    failing.FailAfter(n);
    CStagePlayerView* made = CStagePlayerView::Create(ViewSetup(10, &failing));
    if (made) {
      // Guards against a hollow pass: success after five or fewer allocations would mean that
      // failures are not reaching Create.
      EXPECT_GT(n, 5u);
      CStagePlayerView::Destroy(made);
      EXPECT_EQ(failing.CountUsedBlocks(), 0u);
      break;
    }
    EXPECT_EQ(failing.CountUsedBlocks(), 0u);
    // Ends the loop if creation never succeeds, for instance when the stage 10 file is missing.
    ASSERT_LT(n, 200u);
  }
}

TEST_F(StagePlayerViewTest, OverrideStagesWithoutOccludersSwitchTheSetOffUntilDefaultDataReturns) {
  MakeView(10);
  // The same pointer is checked throughout: switching the set off changes the occluder's state and
  // does not replace the object.
  const orgl::COccluder* occluder = view->GetOccluder();
  ASSERT_NE(occluder, nullptr);
  orgl::CCamera camera;
  // The eye stands 20 units from the origin and looks at the 10 by 10 quad of the cover file, so
  // the one quad yields one volume.
  camera.SetupAndUpdate({0, 0, -20, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
  view->SetOccluderView(camera, false, 0);
  EXPECT_TRUE(occluder->IsValid());
  EXPECT_EQ(occluder->GetVolumeCount(), 1);
  view->SetOccluderView(camera, true, 50);  // another override stage: left as it is
  EXPECT_TRUE(occluder->IsValid());
  for (u32 stage : {101u, 116u, 117u}) {
    SCOPED_TRACE(stage);
    // Switches the set on again first, so each stage number is seen to turn it off by itself and
    // not through the round before.
    view->SetOccluderView(camera, false, 0);
    view->SetOccluderView(camera, true, stage);
    EXPECT_FALSE(occluder->IsValid());
    EXPECT_EQ(occluder->GetVolumeCount(), 0);
  }
  // Only the volumes built for the camera are dropped. Because the quads remain, the next
  // default-data call can rebuild the volume without reading the file again.
  EXPECT_EQ(occluder->GetQuadsInUse(), 1u);  // the loaded quads stay
  view->SetOccluderView(camera, false, 0);
  EXPECT_TRUE(occluder->IsValid());
  EXPECT_EQ(occluder->GetVolumeCount(), 1);
}

TEST_F(StagePlayerViewTest, TerrainDepthWaitsForPassTextureZero) {
  MakeView();
  StagePassDrawContext pass = Pass();
  int runs = 0;
  // The callback is a plain function pointer, so the lambda cannot capture; the counter travels
  // through pendingArgument.
  pass.pending = [](StagePassDrawContext*, void* count) { ++*static_cast<int*>(count); };
  pass.pendingArgument = &runs;
  CallCoordinatorSlot1(&pass, &view->GetCoordinator(0));
  EXPECT_EQ(runs, 0);  // no pass texture: nothing at all
  // The early return must leave the pending callback in place, so that a later draw can still run
  // it.
  EXPECT_NE(pass.pending, nullptr);
  view->passTextures[0] = reinterpret_cast<orgl::CDX11Texture*>(&runs);  // only tested for presence here
  CallCoordinatorSlot1(&pass, &view->GetCoordinator(0));
  EXPECT_EQ(runs, 1);  // the services give no scene: only the pending callback ran
  EXPECT_EQ(pass.pending, nullptr);
  // Takes the false texture pointer out again before the view is torn down.
  view->passTextures[0] = nullptr;
}

TEST_F(StagePlayerViewTest, ForwardedRequestsSeeTheFocusBox) {
  MakeView();
  // Row 3 holds the box's position; its y of 2 is the value the visitor must see.
  view->GetCullingResult()->focusBox.row[3] = {1, 2, 3, 1};
  // The callback is a data member and not a virtual method, so extra state goes into a derived
  // struct and the callback casts back to it.
  struct Visitor : StageBoxVisitor {
    f32 seenY = 0.0f;
  } visitor;
  visitor.visitBox = [](StageBoxVisitor* v, const StageOrientedBox* box, u32 word) -> u32 {
    static_cast<Visitor*>(v)->seenY = box->row[3].y;
    return word + 1;
  };
  // The word passes through to the callback and its result comes back: 41 + 1 = 42.
  EXPECT_EQ(view->ForwardRequest(&visitor, 41), 42u);
  EXPECT_EQ(visitor.seenY, 2.0f);
  EXPECT_EQ(view->ForwardRequest(nullptr, 41), 0u);
}

// ---- registration ---------------------------------------------------------------------

TEST_F(StagePlayerViewTest, RegistrationPutsEachCoordinatorInItsListsInOrder) {
  MakeView();
  // Only an address to pass as the pass set; the fake services never look at it.
  int passes = 0;
  view->RegisterSceneDrawEntries(&passes, 1);
  // Entries hold coordinators as untyped pointers, so the expected list is written by index into
  // the view's array, which is not the kind: index 3 has kind 5.
  auto c = [&](u32 i) -> void* { return &view->GetCoordinator(i); };
  // Indexes by kind: 0:0 1:1 2:2 5:3 3:4 4:5 6:6 7:7 8:8, second 2, 6, 4 at 9, 10, 11.
  const std::vector<Entry> expected = {
      {"depth", 4, 0, 0, c(0), CallCoordinatorSlot1},
      {"depth", 4, 0, 0, c(1), CallCoordinatorSlot1},
      {"main", 4, 1, 0, c(6), CallCoordinatorSlot1},
      {"main", 4, 1, 0, c(5), CallCoordinatorSlot1},
      {"main", 4, 1, 0, c(2), CallCoordinatorSlot1},
      {"main", 4, 1, 0, c(3), CallCoordinatorSlot1},
      {"main", 4, 1, 0, c(7), CallCoordinatorSlot1},
      {"main", 2, 1, 0, c(8), CallCoordinatorSlot1},
      {"phase", 4, 1, 0, c(6), CallCoordinatorSlot2},
      {"phase", 4, 1, 0, c(5), CallCoordinatorSlot2},
      {"phase", 4, 1, 0, c(2), CallCoordinatorSlot2},
      {"phase", 4, 1, 0, c(7), CallCoordinatorSlot2},
      {"phase", 4, 1, 1, c(4), CallCoordinatorSlot2},
      {"environment", 4, 1, 0, c(3), CallCoordinatorSlot1},
      {"late", 2, 1, 0, c(8), CallCoordinatorSlot4},
      {"shadow", 4, 0, 0, c(10), CallCoordinatorSlot3},
      {"shadow", 4, 0, 0, c(11), CallCoordinatorSlot3},
      {"shadow", 4, 0, 0, c(9), CallCoordinatorSlot3},
      {"cascade", 4, 0, 0, &view->GetCascadeCoordinator(0), CallCascadeCoordinatorSlot1},
      {"cascade", 4, 0, 1, &view->GetCascadeCoordinator(1), CallCascadeCoordinatorSlot1},
      {"cascade", 4, 0, 2, &view->GetCascadeCoordinator(2), CallCascadeCoordinatorSlot1},
      {"cascade", 4, 0, 3, &view->GetCascadeCoordinator(3), CallCascadeCoordinatorSlot1},
  };
  // The fake keeps one log for all lists, so this fixes the order across lists as well as inside
  // each one.
  EXPECT_EQ(services.entries, expected);
  // Kinds 2, 6 and 4 appear twice. The second set, indexes 9 to 11, is registered only for
  // shadows, while the first set serves the main and phase lists.
  const u32 kinds[] = {0, 1, 2, 5, 3, 4, 6, 7, 8, 2, 6, 4};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(view->GetCoordinator(i).kind, kinds[i]) << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(view->GetCascadeCoordinator(i).index, i32(i));
}

// ---- grass and river passes -----------------------------------------------------------

TEST_F(StagePlayerViewTest, GrassPassesRecordTheirFiveStatesOnlyWhereTheMirrorDiffers) {
  MakeView();
  // Index 5 is the grass coordinator of kind 4; the assertion below keeps the test honest if the
  // kind table is reordered.
  void* grass = &view->GetCoordinator(5);
  ASSERT_EQ(view->GetCoordinator(5).kind, 4u);
  Unsettle();
  EXPECT_EQ(Words(CallCoordinatorSlot1, grass),
            (std::vector<u32>{0x00010015, 0x00030016, 0x17000007, 0x00010006, 0x0000000B}));
  // The first call has settled the mirror, so the same pass now records nothing.
  EXPECT_TRUE(Words(CallCoordinatorSlot1, grass).empty());
  // Slot 2 sets the same five states as slot 1 but swaps the third and fourth, and the word
  // comparison depends on that order.
  Unsettle();
  EXPECT_EQ(Words(CallCoordinatorSlot2, grass),
            (std::vector<u32>{0x00010015, 0x00030016, 0x00010006, 0x17000007, 0x0000000B}));
  // Three calls so far, including the one that recorded no words: the pass data is filled whether
  // or not a state changed.
  EXPECT_EQ(services.grassPasses, 3u);

  // A quality of 1 makes the pass return before it sets a state or asks for pass data, so the
  // count stays at 3 although the states were unsettled again.
  services.grassQuality = 1;
  Unsettle();
  EXPECT_TRUE(Words(CallCoordinatorSlot1, grass).empty());
  EXPECT_TRUE(Words(CallCoordinatorSlot2, grass).empty());
  EXPECT_EQ(services.grassPasses, 3u);
}

TEST_F(StagePlayerViewTest, RiverPassSetsItsStatesAroundTheRiversAndRestoresThem) {
  MakeView();
  FakeRiver rivers[2];
  IStageRiver* pointers[2] = {&rivers[0], &rivers[1]};
  orgl::CCamera camera;
  // Fills the view's river list, from which the pass draws; the fake rivers must therefore outlive
  // the draw call below.
  view->GetRivers()->Collect(pointers, 2, nullptr, 0, camera);
  Unsettle();
  StagePassDrawContext pass = Pass();
  int pendingRuns = 0;
  pass.pending = [](StagePassDrawContext*, void* count) { ++*static_cast<int*>(count); };
  pass.pendingArgument = &pendingRuns;
  const u32* from = device->GetWritePointer();
  // Index 4 has kind 3, the river coordinator, which is registered only with slot 2.
  CallCoordinatorSlot2(&pass, &view->GetCoordinator(4));
  // The first seven calls prepare the rivers; the last three switch the stencil off and reset its
  // function and operations. Depth, cull mode and stencil write mask keep the values set here, so
  // what draws next cannot count on its earlier ones.
  const std::vector<std::string> expected = {
      "SetDepthTest 1",         "SetDepthWrite 1",        "SetCullMode 1",          "SetStencilEnable 1",
      "SetStencilFunc 7 80 255", "SetStencilOps 0 0 2",   "SetStencilWriteMask 255", "SetStencilEnable 0",
      "SetStencilFunc 7 255 255", "SetStencilOps 0 0 0",
  };
  EXPECT_EQ(LogSince(from), expected);
  EXPECT_EQ(pendingRuns, 1);
  EXPECT_EQ(pass.pending, nullptr);
  EXPECT_EQ(services.rivers.drawn, (std::vector<IStageRiver*>{&rivers[0], &rivers[1]}));
  ASSERT_EQ(services.rivers.binds.size(), 2u);
  // The second bind carries a null resource and null lists, which releases what the first bind
  // attached.
  EXPECT_EQ(services.rivers.binds[1], nullptr);
  EXPECT_EQ(services.rivers.boundLists, nullptr);
  EXPECT_EQ(view->GetDrawParams()->target, nullptr);
}

// ---- draw callbacks and words -----------------------------------------------------------

TEST_F(StagePlayerViewTest, ObjectCallbacksCarryTheirDrawerPassNumberAndWords) {
  MakeView();
  // Different numbers for each setter show which parameter word each argument lands in.
  view->SetViewWords(5, 6);
  view->SetViewWordsB(7, 8);
  view->SetViewWordC(9);
  view->SetViewWordD(10);
  const CStageDrawParams* p = view->GetDrawParams();
  EXPECT_EQ(p->words[0], 6u);  // the second value stays
  EXPECT_EQ(p->words[1], 7u);
  EXPECT_EQ(p->words[2], 8u);
  EXPECT_EQ(p->words[3], 9u);
  EXPECT_EQ(p->words[4], 10u);

  StagePassDrawContext pass = Pass();
  // Eight calls give seven draws. The slot picks the pass number and the kind picks the drawer:
  // slot 2 of kind 6 logs {0, 2}, slot 3 of the second kind 6 logs {3, 3}, and slot 2 of kind 8
  // logs nothing.
  CallCoordinatorSlot1(&pass, &view->GetCoordinator(6));  // kind 6
  CallCoordinatorSlot2(&pass, &view->GetCoordinator(6));
  CallCoordinatorSlot3(&pass, &view->GetCoordinator(10));
  CallCoordinatorSlot4(&pass, &view->GetCoordinator(6));
  CallCoordinatorSlot2(&pass, &view->GetCoordinator(7));  // kind 7
  CallCoordinatorSlot4(&pass, &view->GetCoordinator(8));  // kind 8
  CallCoordinatorSlot2(&pass, &view->GetCoordinator(8));  // blank
  CallCascadeCoordinatorSlot1(&pass, &view->GetCascadeCoordinator(2));
  const std::vector<std::pair<u32, u32>> expected = {{0, 0}, {0, 2}, {3, 3}, {0, 0}, {1, 2}, {2, 0}, {102, 1}};
  EXPECT_EQ(services.draws, expected);
  // The drawer finds the parameter words in the draw record, so the values set through the setters
  // must be copied there before the draw.
  EXPECT_EQ(services.lastWords[0], 6u);
  EXPECT_EQ(services.lastWords[1], 10u);
  // The record still points at the last pass context after the draw, so it may be followed only
  // while that context exists.
  EXPECT_EQ(view->GetDrawRecord().pass, &pass);
}

TEST_F(StagePlayerViewTest, DrawItemsGoToTheParameterSlots) {
  MakeView();
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][1] = 42.0f;
  view->SetDrawItem(3, nullptr, &m);
  // The matrix fills rows 0 to 3 of the item's block, so m[3][1] arrives as the y of row 3. Row 4
  // stays 0 with a null object.
  EXPECT_EQ(view->GetDrawParams()->block[3][3].y, 42.0f);
  EXPECT_EQ(view->GetDrawParams()->block[3][4].x, 0.0f);
  view->SetDrawItem(6, nullptr, &m);  // past the six slots: ignored
}

// ---- caster visitor -------------------------------------------------------------------

struct CapturingVisitor : StageCasterVisitor {
  // Boxes are copied because the pointer is only relied on during the callback; model records are
  // kept as pointers to prove that they come from the caller's table.
  std::vector<StageOrientedBox> boxes;
  std::vector<const StageDrawModelRecord*> models;
};

TEST_F(StagePlayerViewTest, OnlyInstancesWithCascadeBitsReachTheCasterVisitor) {
  MakeView();
  StageDrawInstanceRecord instances[2] = {};
  for (StageDrawInstanceRecord& r : instances) {
    r.world = orgl::kIdentityMatrix;
    // The translation of 10 and the model centre of 1 add up to the 11 expected below, which shows
    // that the centre goes through the world matrix.
    r.world.m[3][0] = 10.0f;
  }
  StageDrawModelRecord models[1] = {};
  models[0].centre[0] = 1.0f;
  models[0].halfExtent[0] = 2.0f;
  models[0].halfExtent[1] = 3.0f;
  models[0].halfExtent[2] = 4.0f;
  StageCulledInstance withBits{};
  withBits.instance = 0;
  withBits.cascadeBits = 0x04;  // cascade bits only
  StageCulledInstance without{};
  without.instance = 1;
  StageCulledInstance outside{};
  // The table has two entries, so index 9 must be rejected before the instance is read, even
  // though its cascade bits are set.
  outside.instance = 9;  // past the table
  outside.cascadeBits = 1;
  SetCulled({withBits, without, outside});

  CapturingVisitor visitor;
  visitor.visitBox = [](StageCasterVisitor* v, const StageOrientedBox* box, const StageDrawModelRecord* model) -> u32 {
    auto* self = static_cast<CapturingVisitor*>(v);
    self->boxes.push_back(*box);
    self->models.push_back(model);
    return 0;
  };
  StageCasterSources sources{};
  sources.instances = {instances, 2};
  sources.models[0] = {models, 1};
  view->VisitCasters(&visitor, sources);
  ASSERT_EQ(visitor.boxes.size(), 1u);
  EXPECT_EQ(visitor.models[0], &models[0]);
  const StageOrientedBox& box = visitor.boxes[0];
  // Rows 0 to 2 are the box's axes scaled by the half extents. With an identity rotation these are
  // 2 on x, 3 on y and 4 on z.
  EXPECT_FLOAT_EQ(box.row[0].x, 2.0f);
  EXPECT_FLOAT_EQ(box.row[1].y, 3.0f);
  EXPECT_FLOAT_EQ(box.row[2].z, 4.0f);
  EXPECT_FLOAT_EQ(box.row[3].x, 11.0f);  // the model's centre through the matrix
  EXPECT_FLOAT_EQ(box.row[3].w, 1.0f);
  view->VisitCasters(nullptr, sources);  // no visitor: nothing

  // The model table follows the instance's type, as the cull job reads it.
  instances[0].type = 1;
  view->VisitCasters(&visitor, sources);
  EXPECT_EQ(visitor.boxes.size(), 1u) << "type 1 reads the second table, empty here";
  sources.models[1] = {models, 1};
  view->VisitCasters(&visitor, sources);
  // The visitor keeps its boxes between calls, so 2 means one new box since the first visit.
  EXPECT_EQ(visitor.boxes.size(), 2u);
}

// ---- instance effects -----------------------------------------------------------------

class StageInstanceEffectsTest : public StagePlayerViewTest {
 protected:
  void SetUp() override {
    StagePlayerViewTest::SetUp();
    if (HasFatalFailure()) return;
    MakeView();
    // The instance is set up to pass every condition: type 1 matches bit 1 of the effect bits (1
    // << 1 = 0x02), it has no model and it is drawn. Each test then breaks one condition.
    instance.type = 1;
    instance.model = kStageNoModel;
    instance.drawn = 1;
    instance.world = orgl::kIdentityMatrix;
    instance.world.m[3][0] = 77.0f;
    slot.effectBits = 0x02;
    slot.effectIndex = 0;
    slot.handle = kInvalidEffectHandle;
  }
  // Plays one frame with a single culled record. The slot keeps its handle between calls, so
  // repeated runs behave like successive frames for the same instance.
  void Run(u8 level, f32 distance, u32 flowState) {
    StageCulledInstance r{};
    r.instance = 0;
    r.level = level;
    r.distance = distance;
    SetCulled({r});
    // The effect table is the one member effectId, read at the call, so a test may change the id
    // before it runs a frame.
    view->UpdateInstanceEffects({{&instance, 1}, &slot, &effectId, 1}, flowState);
  }
  StageDrawInstanceRecord instance{};
  StageInstanceEffectSlot slot{};
  // An ordinary id, which follows the distance rules; tests for the exception set 161 instead.
  u32 effectId = 20;
};

TEST_F(StageInstanceEffectsTest, EventSceneStartsAndStopsNothing) {
  // Uses the id that ignores distance, so the event scene alone must be what prevents the start,
  // and in the second run the stop.
  effectId = kStageEffectAlwaysOn;
  Run(0, 100, eSTATE_EVENT_SCENE);
  instance.drawn = 0;
  Run(0, 100, eSTATE_EVENT_SCENE);
  EXPECT_TRUE(services.starts.empty());
  EXPECT_EQ(services.stops, 0u);
}

TEST_F(StageInstanceEffectsTest, Effect161FollowsTheDrawnByteAtAnyDistance) {
  effectId = kStageEffectAlwaysOn;
  // Level 2 at this distance would start nothing for an ordinary id, so a start here can come only
  // from the rule for 161.
  Run(2, 99999.0f, 0);
  EXPECT_EQ(services.starts, std::vector<u32>{161});
  EXPECT_EQ(services.startX, 77.0f);
  Run(2, 99999.0f, 0);  // still alive: not started twice
  EXPECT_EQ(services.starts.size(), 1u);
  instance.drawn = 0;
  Run(2, 99999.0f, 0);
  EXPECT_EQ(services.stops, 1u);
  EXPECT_TRUE(services.alive.empty());
}

TEST_F(StageInstanceEffectsTest, DistanceLimitsByFlowState) {
  struct Case {
    u8 level;
    f32 distance;
    u32 flowState;
    bool started;
  };
  // The range is open at both ends: 7499 starts, 7500 does not, and neither does 0. The battle
  // cutscene moves the upper end to 15000, and in the event player state even 99999 starts.
  const Case cases[] = {
      {1, 100.0f, 0, true},
      {1, 7499.0f, 0, true},
      {1, 7500.0f, 0, false},
      {1, 0.0f, 0, false},
      {1, 8000.0f, eSTATE_BATTLE_CUTSCENE, true},
      {1, 15000.0f, eSTATE_BATTLE_CUTSCENE, false},
      {1, 99999.0f, eSTATE_EVENT_PLAYER, true},
      {2, 100.0f, 0, false},  // level 2 remembers no effect
      {3, 100.0f, 0, false},  // not a point instance level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << u32(c.level) << " " << c.distance << " " << c.flowState);
    // Each case starts clean: with a live effect and its handle left over, a case that should
    // start one would find it running and count 0.
    services.starts.clear();
    services.alive.clear();
    slot.handle = kInvalidEffectHandle;
    Run(c.level, c.distance, c.flowState);
    EXPECT_EQ(services.starts.size(), c.started ? 1u : 0u);
  }
}

TEST_F(StageInstanceEffectsTest, LeavingTheDistanceOrTheDrawnStateStopsTheEffect) {
  Run(0, 100.0f, 0);
  ASSERT_EQ(services.starts.size(), 1u);
  // 9000 is past the normal limit of 7500, so the running effect is stopped; coming back to 100
  // starts a new one, the second start.
  Run(0, 9000.0f, 0);
  EXPECT_EQ(services.stops, 1u);
  Run(0, 100.0f, 0);
  EXPECT_EQ(services.starts.size(), 2u);
  instance.drawn = 0;
  Run(0, 100.0f, 0);
  EXPECT_EQ(services.stops, 2u);
  // Instances with a model, bad effect indexes and missing tables are passed over.
  instance.drawn = 1;
  instance.model = 3;
  Run(0, 100.0f, 0);
  instance.model = kStageNoModel;
  // The effect table has one entry, so index 5 must be refused before the id is read.
  slot.effectIndex = 5;
  Run(0, 100.0f, 0);
  EXPECT_EQ(services.starts.size(), 2u);
  // List B still holds the last record here, so the null tables themselves must end the update.
  view->UpdateInstanceEffects({}, 0);
}

// ---- the stage's hooks ----------------------------------------------------------------

TEST_F(StagePlayerViewTest, StageHooksReachThePlayersView) {
  // A bare stage filled by hand with only what making a view needs; number 80 avoids the occluder
  // file.
  CStage stage;
  stage.m_allocator = &heap;
  stage.m_terrain = terrain;
  stage.m_stageNumber = 80;
  CStagePlayerView* made = stage.CreatePlayerView(1, nullptr, &services);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(stage.GetPlayerView(1), made);
  EXPECT_EQ(made->GetSlot(), 1u);
  EXPECT_EQ(made->GetDrawRecord().stage, &stage);
  EXPECT_EQ(stage.GetPlayerView(0), nullptr);
  // Only slots 0 and 1 exist, so slot 2 is refused without making a view.
  EXPECT_EQ(stage.CreatePlayerView(2, nullptr, &services), nullptr);

  stage.SetPlayerViewWordsB(1, 3, 4);
  stage.SetPlayerViewWordsB(0, 5, 6);  // no view: nothing
  EXPECT_EQ(made->GetDrawParams()->words[1], 3u);
  // Any non-null address will do, since the stage only stores it and hands it back. It is cleared
  // again below, before the view is destroyed.
  auto* texture = reinterpret_cast<orgl::CDX11Texture*>(&stage);
  stage.SetViewPassTexture(1, 1, texture);
  EXPECT_EQ(stage.GetViewPassTexture(1, 1), texture);
  // A view has two pass textures, so index 2 is out of range and reads as null.
  EXPECT_EQ(stage.GetViewPassTexture(1, 2), nullptr);
  stage.SetViewPassTexture(1, 1, nullptr);

  orgl::CCamera camera;
  camera.SetupAndUpdate({0, 10, -10, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 1000.0f, 1.0f, 0.0f);
  stage.SetPlayerView(1, camera);
  EXPECT_EQ(stage.m_lastView.eye.y, 10.0f);
  EXPECT_EQ(made->GetCullingResult()->viewProjection.m[0][0], camera.viewProjection.m[0][0]);
  StagePlayerCameraRecord record{{10, 20, 30, 40}, 0.5f};
  // Bit 1 stands for player slot 1: 1 << 1 = 2.
  stage.m_playerBuildBits = 2;
  stage.RequestPlayerViewBuild(1, camera, {0, -1, 0, 0}, record);
  // The near box reaches to the last split distance on the negative z side: 40 becomes -40.
  EXPECT_EQ(made->GetCullingResult()->nearBox.min.z, -40.0f);
  stage.SetPlayerViewMatrices(1, camera, {0, -1, 0, 0}, 0);
  EXPECT_EQ(made->GetSecondView().present, 1u);
  // The next five calls have no expectations of their own; they show that the hooks run with slot
  // 0 empty and with few of the stage's parts present.
  stage.SetPlayerTerrainView(1, camera);
  stage.UpdatePlayerObjects(1, camera);
  stage.UpdatePlayerPlacement(1, camera);
  stage.UpdateAllPlayerViews(0.016f);
  stage.UpdatePlayerViewFrames();

  // The views must go before the heap is counted and while the terrain they point to still exists.
  stage.DestroyPlayerViews();
  EXPECT_EQ(stage.GetPlayerView(1), nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  // ReleaseMore destroys the terrain, so the stage gives up its pointer before it goes out of
  // scope.
  stage.m_terrain = nullptr;  // the fixture's
}

}  // namespace
}  // namespace stage_player_view_test
