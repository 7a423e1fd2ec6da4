// The scene builder's cycle on its thread with the stage job pool; the jobs
// of kinds 1-3 are test doubles behind the posts seam.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/test_system.h"
#include "engine/scene/occluder_volume.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_scene_builder.h"
#include "tools/testing/wait.h"
#include "game/data/flow_state_ids.h"

namespace {

// Bounds the builder's waits, which have no timeout of their own, so a cycle that never ends
// cannot block the test run unnoticed.
constexpr std::chrono::milliseconds kBuilderHangGuard{10000};

// The kernels' doubles count what they accept into their list, past its
// capacity, as the real ones do.
struct BuilderTestInput {
  u32* count;
  u32 accepted;
};

// Writes only the count. The list items stay as SetUp prepared them, so any change a test finds in
// them comes from the builder's finishing steps.
void BuilderTestBody(void* input, void* /*work*/) {
  const auto* in = static_cast<const BuilderTestInput*>(input);
  if (in->count) *in->count = in->accepted;
}

// One player's lists A, B and the draw items, each of capacity 4.
struct BuilderTestLists {
  static constexpr u32 kCapacity = 4;
  StageGatheredObject gathered[kCapacity];
  StageCulledInstance culled[kCapacity];
  u64 drawItems[kCapacity];
  u32 counts[3];
  // Indexed by job kind minus one, like counts. A test raises these above the capacity to provoke
  // the clamp.
  u32 accepted[3] = {kCapacity, kCapacity, kCapacity};
};

// Read through the query installed in SetUp. BeginCycle takes the value once per cycle, so a test
// sets it before beginning one.
std::atomic<u32> g_builderFlowState{0};

// Stage data double: every player sees through one occluder volume (inside
// |x| < 1, |y| < 1, deeper than 5 along -z); object 0 lies behind it, object 1
// beside it; two instances per player.
class BuilderTestData : public IStageVisibilityData {
 public:
  BuilderTestData() {
    // A point is inside where every plane gives a positive value: this one yields 1 - x, so x has
    // to be below 1, and plane 4 yields -z - 5, so z has to be below -5.
    m_volume.planes[0] = {-1, 0, 0, 1};
    m_volume.planes[1] = {1, 0, 0, 1};
    m_volume.planes[2] = {0, -1, 0, 1};
    m_volume.planes[3] = {0, 1, 0, 1};
    m_volume.planes[4] = {0, 0, -1, -5};
    m_volume.nearDepth = 5;
    m_occluder.SetViewPlane({0, 0, 1, 0});
    m_occluder.SetVolumes(&m_volume, 1);
    m_occluder.SetEnabled(true);
    for (u32 i = 0; i < 2; ++i) {
      m_worlds[i] = orgl::kIdentityMatrix;
      // Row 3 holds the translation. Object 0 sits at (0, 0, -8), where plane 4 gives 3 and the
      // side planes 1, so it is inside. Object 1 at x = 5 gets -4 from plane 0 and is outside.
      m_worlds[i].m[3][0] = i == 0 ? 0.0f : 5.0f;
      m_worlds[i].m[3][2] = -8.0f;
    }
  }

  const orgl::COccluder* GetOccluder(u32 /*slot*/) override { return &m_occluder; }
  bool GetObjectBox(u32 object, StageObjectBox* box) override {
    // The gathered lists name objects 0 to 3, so entries 2 and 3 meet this refusal and have to
    // keep their fades.
    if (object >= 2) return false;
    *box = {{0, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 0}, &m_worlds[object]};
    return true;
  }
  StageFadeColumn GetInstanceFades(u32 slot) override { return {fades[slot], sizeof(f32), 2}; }
  // Called on the builder thread while the test may be reading, hence the atomic counter.
  void UpdateObjectPlayerFades(u32 slot) override { updates[slot].fetch_add(1); }

  // The start value differs from the culled instances' 0.5, so a fade that was set can be told
  // from one left alone.
  f32 fades[2][2] = {{0.1f, 0.1f}, {0.1f, 0.1f}};
  std::atomic<u32> updates[2] = {};

 private:
  orgl::S_OCCLUSION_VOLUME m_volume{};
  orgl::COccluder m_occluder;
  orgl::S_FLOAT_MATRIX44 m_worlds[2];
};

// Kind 0 is the real cell-span job, so step 4 truly writes the row spans; kinds 1-3 share the
// counting double.
constexpr StageJobKind kBuilderKinds[kStageJobKindCount] = {
    kCellSpanJobKind, {64, 16, BuilderTestBody}, {64, 16, BuilderTestBody}, {64, 16, BuilderTestBody}};

// Stands in for the stage drawing: records each start as a slot and kind pair, then posts a real
// job to the pool, so completion reaches the builder through the listener as in the game.
class RecordingPosts : public IStageJobPosts {
 public:
  explicit RecordingPosts(CStageJobManager* manager) : m_manager(manager) {}

  bool StartObjectGatheringJob(StageJobHolder* holder, u32 slot, const StageViewRecord& /*view*/,
                               const StageCullingPlanes& planes, IStageJobListener* listener) override {
    // Step 4 has filled the planes by the time step 5 starts.
    EXPECT_EQ(planes.planeCount >= 6, true);
    return Start(holder, slot, 1, listener);
  }
  bool StartInstanceCullingJob(StageJobHolder* holder, u32 slot, const StageViewRecord& /*view*/,
                               const StageCullingPlanes& /*planes*/, IStageJobListener* listener) override {
    return Start(holder, slot, 2, listener);
  }
  bool StartDrawItemJob(StageJobHolder* holder, u32 slot, IStageJobListener* listener) override {
    return Start(holder, slot, 3, listener);
  }

  // Returns a copy made under the lock, because the builder thread may be adding starts at the
  // same time.
  std::vector<std::pair<u32, u32>> Starts() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_starts;
  }
  // Set when the step-5 start found the slot's row spans already written.
  std::atomic<u32> rowSpansReady{0};
  u32* rowSpans[2] = {};
  BuilderTestLists lists[2];

 private:
  bool Start(StageJobHolder* holder, u32 slot, u32 kind, IStageJobListener* listener) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_starts.emplace_back(slot, kind);
    }
    // SetUp fills the spans with this pattern. Finding it gone shows that the cell-span job had
    // finished before gathering began.
    if (kind == 1 && rowSpans[slot] && rowSpans[slot][0] != 0xDEADBEEFu) rowSpansReady.fetch_add(1);
    holder->manager = m_manager;
    holder->slot = m_manager->AcquireJob(kind);
    // Without a record the holder has no slot, and the builder then treats the step as finished
    // with nothing posted.
    if (!holder->slot) return false;
    BuilderTestLists& list = lists[slot];
    void* items[3] = {list.gathered, list.culled, list.drawItems};
    // The output and the job's input share one count pointer, so the builder clamps the very
    // number the job wrote.
    holder->output = {items[kind - 1], &list.counts[kind - 1], BuilderTestLists::kCapacity};
    new ((*holder->slot)->input) BuilderTestInput{&list.counts[kind - 1], list.accepted[kind - 1]};
    // Posted last: the job may run at once and needs its input complete.
    return PostJob(*holder->slot, listener);
  }

  CStageJobManager* m_manager;
  std::mutex m_lock;
  std::vector<std::pair<u32, u32>> m_starts;
};

class StageSceneBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A state that is neither the cutscene nor the event scene, so objects are hidden and the view
    // is kept as given.
    g_builderFlowState = 20;
    SetStageFlowStateQuery([] { return g_builderFlowState.load(); });
    orgl::IMemoryAllocator* heap = m_system.Get()->GetAllocator();
    m_manager = CStageJobManager::Create(heap, m_system.Get(), kBuilderKinds);
    ASSERT_NE(m_manager, nullptr);
    m_posts = std::make_unique<RecordingPosts>(m_manager);
    for (BuilderTestLists& list : m_posts->lists) {
      for (u32 i = 0; i < BuilderTestLists::kCapacity; ++i) {
        list.gathered[i] = StageGatheredObject{};
        // Each entry names the object of its own index, which lets the tests check a fade by list
        // position.
        list.gathered[i].object = static_cast<u16>(i);
        list.gathered[i].fade = list.gathered[i].secondFade = 1.0f;
        list.culled[i] = StageCulledInstance{};
        list.culled[i].instance = static_cast<u16>(i);
        list.culled[i].owner = kStageInstanceOwner;
        list.culled[i].finalFade = 0.5f;
      }
    }
    StageSceneBuilderSetup setup{m_manager, StageGridDesc{8, 6, 0.0f, 100.0f}, {}, m_posts.get(), &m_data};
    // The results have to be in the setup before Create, which copies it into the builder.
    for (u32 slot = 0; slot < 2; ++slot) {
      m_results[slot] = CStageCullingResult::Create(nullptr, 6, heap);
      ASSERT_NE(m_results[slot], nullptr);
      for (u32 r = 0; r < 6; ++r) m_results[slot]->GetRowSpans()[r] = 0xDEADBEEFu;
      setup.results[slot] = m_results[slot];
      m_posts->rowSpans[slot] = m_results[slot]->GetRowSpans();
    }
    m_builder = CStageSceneBuilder::Create(heap, m_system.Get(), setup);
    ASSERT_NE(m_builder, nullptr);
  }
  void TearDown() override {
    talv::testing::CallWithHangGuard(
        "builder teardown",
        [&] {
          // The pointers are null if SetUp stopped early. The cycle is ended before Destroy, which
          // needs an idle builder, and the manager goes after the builder that releases jobs to
          // it.
          if (m_builder) {
            m_builder->EndCycle();
            m_builder->Destroy();
          }
          if (m_manager) m_manager->Destroy();
        },
        kBuilderHangGuard);
    for (CStageCullingResult* result : m_results)
      if (result) result->Destroy();
    SetStageFlowStateQuery(nullptr);
  }

  // Gives the slot's three own inputs, which finish steps 0-2. Inputs complete is left to the
  // caller, so a test can hold the cycle at step 5.
  void GiveInputs(u32 slot) {
    StageViewRecord view{};
    // Every coordinate is positive and each offset small, so in the event scene the camera moves
    // by three times (30, -10, 60).
    view.eye = {100.0f, 50.0f, 200.0f, 1.0f};
    view.target = {130.0f, 40.0f, 260.0f, 1.0f};
    view.up = {0.0f, 1.0f, 0.0f, 0.0f};
    view.fieldOfView = 0.8f;
    view.aspect = 1.5f;
    view.nearZ = 10.0f;
    view.farZ = 5000.0f;
    view.orthoZoom = 1.0f;
    view.viewProjection = orgl::kIdentityMatrix;
    view.viewProjection.m[2][3] = 1.0f;  // w = z
    view.viewProjection.m[3][3] = 0.0f;
    m_builder->SetView(slot, view);
    m_builder->SetLightRequest(slot, StageLightRequest{{0.0f, -1.0f, 0.2f, 0.0f}, {10, 20, 40, 80}, 4, 1.0f});
    m_builder->SetSecondView(slot, StageSecondViewRecord{view, 1});
  }

  void EndCycleGuarded() {
    talv::testing::CallWithHangGuard("end cycle", [&] { m_builder->EndCycle(); }, kBuilderHangGuard);
  }

  orgl::test::CTestSystem m_system;
  BuilderTestData m_data;
  CStageJobManager* m_manager = nullptr;
  std::unique_ptr<RecordingPosts> m_posts;
  CStageCullingResult* m_results[2] = {};
  CStageSceneBuilder* m_builder = nullptr;
};

// Inputs handed over at once after BeginCycle (before or after the builder's
// first wait) run the whole cycle; slot 1 is never touched with mask 1.
TEST_F(StageSceneBuilderTest, SlotMaskOneRunsOnlySlotZero) {
  ASSERT_TRUE(m_builder->BeginCycle(1));
  GiveInputs(0);
  m_builder->SetInputsComplete();
  talv::testing::CallWithHangGuard(
      "waits",
      [&] {
        m_builder->WaitObjectsGathered();
        m_builder->WaitInstancesCulled();
      },
      kBuilderHangGuard);
  EndCycleGuarded();
  EXPECT_EQ(m_builder->GetFinishedSteps(0), 0xFFu);
  // Slot 1 has never been active, so its steps still have their initial value.
  EXPECT_EQ(m_builder->GetFinishedSteps(1), 0u);
  EXPECT_EQ(m_builder->GetPlanes(1).planeCount, 0u);
  // More than a plain view's six: the light request and the second view take part in the planes.
  EXPECT_GT(m_builder->GetPlanes(0).planeCount, 6u);
  // The order is fixed even though the jobs run on a pool, because steps 6 and 7 each wait for the
  // step before them.
  const std::vector<std::pair<u32, u32>> expected = {{0, 1}, {0, 2}, {0, 3}};
  EXPECT_EQ(m_posts->Starts(), expected);
  EXPECT_EQ(m_posts->rowSpansReady.load(), 1u);
  EXPECT_EQ(m_results[1]->GetRowSpans()[0], 0xDEADBEEFu);
  // Every record is back.
  for (u32 kind = 0; kind < kStageJobKindCount; ++kind) EXPECT_EQ(m_manager->GetFreeMask(kind), 0x03u);
}

TEST_F(StageSceneBuilderTest, OpenCycleRefusesBeginAndEndCycleRepeats) {
  ASSERT_TRUE(m_builder->BeginCycle(3));
  // The idle event was reset by the first call and is signalled only when the cycle ends, so the
  // refusal does not depend on timing.
  EXPECT_FALSE(m_builder->BeginCycle(3));
  // Slot 1 goes first here and second in the next cycle: the order of the slots does not matter.
  GiveInputs(1);
  GiveInputs(0);
  m_builder->SetInputsComplete();
  EndCycleGuarded();
  EndCycleGuarded();  // already ended: returns at once
  EXPECT_EQ(m_builder->GetFinishedSteps(0), 0xFFu);
  EXPECT_EQ(m_builder->GetFinishedSteps(1), 0xFFu);
  // Two slots with three posted kinds each. The record is never cleared, so the second cycle
  // brings it to 12.
  EXPECT_EQ(m_posts->Starts().size(), 6u);
  EXPECT_EQ(m_posts->rowSpansReady.load(), 2u);

  // The next frame's cycle runs the same way.
  ASSERT_TRUE(m_builder->BeginCycle(3));
  GiveInputs(0);
  GiveInputs(1);
  m_builder->SetInputsComplete();
  EndCycleGuarded();
  EXPECT_EQ(m_posts->Starts().size(), 12u);
  EXPECT_EQ(m_builder->GetCyclesRun(), 2u);
  EXPECT_EQ(m_manager->GetPool()->GetDroppedPosts(), 0u);
}

// Steps 4-7 wait for their prerequisites: without inputs complete nothing
// past step 4 starts, and the cycle stays open.
TEST_F(StageSceneBuilderTest, GatheringWaitsForInputsComplete) {
  ASSERT_TRUE(m_builder->BeginCycle(1));
  GiveInputs(0);
  // 0x10 is step 4. It needs only the view, the light request and the second view, so it finishes
  // while inputs complete is still missing.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return (m_builder->GetFinishedSteps(0) & 0x10u) != 0; },
                                       kBuilderHangGuard));
  EXPECT_NE(m_results[0]->GetRowSpans()[0], 0xDEADBEEFu);
  // Step 5 needs 0x18, steps 3 and 4, and so far has only the latter. The cell-span job is not
  // recorded here, as it does not go through the posts.
  EXPECT_TRUE(m_posts->Starts().empty());
  EXPECT_FALSE(m_builder->BeginCycle(1));
  m_builder->SetInputsComplete();
  EndCycleGuarded();
  EXPECT_EQ(m_posts->Starts().size(), 3u);
}

// The jobs count past their lists' capacity; the finishes clamp the counts.
// Once the objects are gathered the occluder has hidden object 0; once the
// instances are culled the player's instance fades are set (read here right
// after each wait, while the builder goes on).
TEST_F(StageSceneBuilderTest, StepFinishesClampListsHideObjectsAndSetFades) {
  for (BuilderTestLists& list : m_posts->lists)
    for (u32& accepted : list.accepted) accepted = BuilderTestLists::kCapacity + 3;
  ASSERT_TRUE(m_builder->BeginCycle(3));
  GiveInputs(0);
  GiveInputs(1);
  m_builder->SetInputsComplete();
  talv::testing::CallWithHangGuard(
      "waits",
      [&] {
        m_builder->WaitObjectsGathered();
        for (const BuilderTestLists& list : m_posts->lists) {
          EXPECT_EQ(list.counts[0], BuilderTestLists::kCapacity);
          // Object 0 lies inside the occluder volume, so its second fade drops from 1 to 0; object
          // 1 beside it keeps 1.
          EXPECT_EQ(list.gathered[0].secondFade, 0.0f);
          EXPECT_EQ(list.gathered[1].secondFade, 1.0f);
          EXPECT_EQ(list.gathered[2].secondFade, 1.0f);  // no such object
        }
        m_builder->WaitInstancesCulled();
        for (u32 slot = 0; slot < 2; ++slot) {
          EXPECT_EQ(m_posts->lists[slot].counts[1], BuilderTestLists::kCapacity);
          // 0.5 is the final fade SetUp gave the culled instances, carried into the player's fade
          // column.
          EXPECT_EQ(m_data.fades[slot][0], 0.5f);
          EXPECT_EQ(m_data.fades[slot][1], 0.5f);
          EXPECT_EQ(m_data.updates[slot].load(), 1u);
        }
      },
      kBuilderHangGuard);
  EndCycleGuarded();
  for (u32 slot = 0; slot < 2; ++slot) {
    // Checked only after the cycle has ended, because neither wait covers the draw items of step
    // 7.
    EXPECT_EQ(m_posts->lists[slot].counts[2], BuilderTestLists::kCapacity);
    EXPECT_EQ(m_builder->GetHiddenObjects(slot), 1u);
  }
}

// In the cutscene no object is hidden; in the event scene the culling camera
// is pulled back, elsewhere the view is kept as given.
TEST_F(StageSceneBuilderTest, FlowStatesOfTheCycle) {
  struct Case {
    u32 flowState;
    u32 hidden;
    f32 eyeX;
  };
  // In the event scene eye.x becomes 100 - 3 * 30 = 10, with target.x at 130.
  const Case cases[] = {{eSTATE_BATTLE_CUTSCENE, 0, 100.0f}, {eSTATE_EVENT_SCENE, 1, 10.0f}, {20, 1, 100.0f}};
  for (const Case& c : cases) {
    g_builderFlowState = c.flowState;
    // The lists are shared by all cases, and a case that hides object 0 leaves its fade at 0.
    m_posts->lists[0].gathered[0].secondFade = 1.0f;
    ASSERT_TRUE(m_builder->BeginCycle(1));
    GiveInputs(0);
    m_builder->SetInputsComplete();
    EndCycleGuarded();
    EXPECT_EQ(m_builder->GetHiddenObjects(0), c.hidden) << c.flowState;
    EXPECT_EQ(m_posts->lists[0].gathered[0].secondFade, c.hidden ? 0.0f : 1.0f) << c.flowState;
    EXPECT_FLOAT_EQ(m_builder->GetView(0).eye.x, c.eyeX) << c.flowState;
  }
}

// Bit n stands for step n. Running and requested split the eight steps without overlap, and each
// prerequisite mask names earlier steps only: 0x07 is steps 0-2, 0x18 steps 3 and 4, 0x20 step 5
// and 0x40 step 6. A mask naming a step that waits on it in turn would keep the cycle open
// forever.
TEST(StageSceneBuilderStepsTest, StepTableMasks) {
  EXPECT_EQ(CStageSceneBuilder::kStepsRunning, 0x0Fu);
  EXPECT_EQ(CStageSceneBuilder::kStepsRequested, 0xF0u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[4], 0x07u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[5], 0x18u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[6], 0x20u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[7], 0x40u);
}

}  // namespace
