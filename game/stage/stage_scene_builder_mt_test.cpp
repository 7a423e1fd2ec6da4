// The scene builder's cycle on its thread with the stage job pool; the jobs
// of kinds 1-3 are test doubles behind the posts seam.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_scene_builder.h"
#include "tools/testing/wait.h"

namespace {

constexpr std::chrono::milliseconds kBuilderHangGuard{10000};

void BuilderTestBody(void* input, void* /*work*/) { static_cast<std::atomic<u32>*>(input)->fetch_add(1); }

constexpr StageJobKind kBuilderKinds[kStageJobKindCount] = {
    kCellSpanJobKind, {64, 16, BuilderTestBody}, {64, 16, BuilderTestBody}, {64, 16, BuilderTestBody}};

class RecordingPosts : public IStageJobPosts {
 public:
  explicit RecordingPosts(CStageJobManager* manager) : m_manager(manager) {}

  bool StartObjectGatheringJob(StageJobHolder* holder, u32 slot, const StageViewRecord& /*view*/,
                               const StageCullingPlanes& planes, IStageJobListener* listener) override {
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

  std::vector<std::pair<u32, u32>> Starts() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_starts;
  }
  // Set when the step-5 start found the slot's row spans already written.
  std::atomic<u32> rowSpansReady{0};
  u32* rowSpans[2] = {};

 private:
  bool Start(StageJobHolder* holder, u32 slot, u32 kind, IStageJobListener* listener) {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_starts.emplace_back(slot, kind);
    }
    if (kind == 1 && rowSpans[slot] && rowSpans[slot][0] != 0xDEADBEEFu) rowSpansReady.fetch_add(1);
    holder->manager = m_manager;
    holder->slot = m_manager->AcquireJob(kind);
    if (!holder->slot) return false;
    new ((*holder->slot)->input) std::atomic<u32>(0);
    return PostJob(*holder->slot, listener);
  }

  CStageJobManager* m_manager;
  std::mutex m_lock;
  std::vector<std::pair<u32, u32>> m_starts;
};

class StageSceneBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orgl::IMemoryAllocator* heap = m_system.Get()->GetAllocator();
    m_manager = CStageJobManager::Create(heap, m_system.Get(), kBuilderKinds);
    ASSERT_NE(m_manager, nullptr);
    m_posts = std::make_unique<RecordingPosts>(m_manager);
    StageSceneBuilderSetup setup{m_manager, StageGridDesc{8, 6, 0.0f, 100.0f}, {}, m_posts.get()};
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
          if (m_builder) {
            m_builder->EndCycle();
            m_builder->Destroy();
          }
          if (m_manager) m_manager->Destroy();
        },
        kBuilderHangGuard);
    for (CStageCullingResult* result : m_results)
      if (result) result->Destroy();
  }

  void GiveInputs(u32 slot) {
    StageViewRecord view{};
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
  EXPECT_EQ(m_builder->GetFinishedSteps(1), 0u);
  EXPECT_EQ(m_builder->GetPlanes(1).planeCount, 0u);
  EXPECT_GT(m_builder->GetPlanes(0).planeCount, 6u);
  const std::vector<std::pair<u32, u32>> expected = {{0, 1}, {0, 2}, {0, 3}};
  EXPECT_EQ(m_posts->Starts(), expected);
  EXPECT_EQ(m_posts->rowSpansReady.load(), 1u);
  EXPECT_EQ(m_results[1]->GetRowSpans()[0], 0xDEADBEEFu);
  // Every record is back.
  for (u32 kind = 0; kind < kStageJobKindCount; ++kind) EXPECT_EQ(m_manager->GetFreeMask(kind), 0x03u);
}

TEST_F(StageSceneBuilderTest, OpenCycleRefusesBeginAndEndCycleRepeats) {
  ASSERT_TRUE(m_builder->BeginCycle(3));
  EXPECT_FALSE(m_builder->BeginCycle(3));
  GiveInputs(1);
  GiveInputs(0);
  m_builder->SetInputsComplete();
  EndCycleGuarded();
  EndCycleGuarded();  // already ended: returns at once
  EXPECT_EQ(m_builder->GetFinishedSteps(0), 0xFFu);
  EXPECT_EQ(m_builder->GetFinishedSteps(1), 0xFFu);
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
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return (m_builder->GetFinishedSteps(0) & 0x10u) != 0; },
                                       kBuilderHangGuard));
  EXPECT_NE(m_results[0]->GetRowSpans()[0], 0xDEADBEEFu);
  EXPECT_TRUE(m_posts->Starts().empty());
  EXPECT_FALSE(m_builder->BeginCycle(1));
  m_builder->SetInputsComplete();
  EndCycleGuarded();
  EXPECT_EQ(m_posts->Starts().size(), 3u);
}

TEST(StageSceneBuilderStepsTest, StepTableMasks) {
  EXPECT_EQ(CStageSceneBuilder::kStepsRunning, 0x0Fu);
  EXPECT_EQ(CStageSceneBuilder::kStepsRequested, 0xF0u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[4], 0x07u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[5], 0x18u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[6], 0x20u);
  EXPECT_EQ(CStageSceneBuilder::kPrerequisites[7], 0x40u);
}

}  // namespace
