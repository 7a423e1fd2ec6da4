#include "game/stage/stage_object_worker.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_object_test_support.h"
#include "tools/testing/wait.h"

namespace {

namespace fx = talv::fixtures;

// n objects of model 0 (one part, travelling along x at 60 units a second),
// alternating between kind 0 (worker pass) and kind 17 (main pass; a
// barricade runs its placement motion).
std::vector<u8> MovingSection(u32 n) {
  fx::ObjectSectionFixture f;
  std::vector<fx::PlacementFixture> places(n);
  for (u32 i = 0; i < n; ++i) {
    places[i].type = static_cast<u16>(i % 2);
    places[i].position[0] = 1000.0f + 100.0f * i;
    places[i].position[2] = 1000.0f;
  }
  f.placementList = fx::WritePlacementList(places, 3);
  f.types = {::test::StageType(0, 0), ::test::StageType(0, 17)};
  ::test::UseOneBoxModel(f);
  fx::MotionRecordFixture travel;
  travel.period = 100.0f;
  travel.velocity[0] = 60.0f;
  f.motion = fx::WriteMotionSection({0}, {travel});
  return fx::WriteObjectSection(f);
}

TEST(StageObjectWorker, BothPassesRunEveryFrameWithoutRaces) {
  orgl::test::CTestSystem system;
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(MovingSection(16)), nullptr);
  w.classes[17].parameter = 0;  // manages its passage: stays in the update pass
  CStageObjectSet* set = w.Build(w.Source(40, 40));
  ASSERT_NE(set, nullptr);
  set->ResetPlacements();
  for (u32 i = 0; i < 16; ++i) ASSERT_TRUE(set->GetRecord(i)->stateFlags & kStageStateUpdate) << i;
  CStageObjectWorker* worker = CStageObjectWorker::Create(&w.heap);
  ASSERT_NE(worker, nullptr);
  talv::testing::CallWithHangGuard("object frames", [&] {
    for (u32 frame = 0; frame < 30; ++frame) {
      w.data->GetMotionTable()->Update(1.0f / 60);
      UpdateStageObjects(worker, set, 1.0f / 60);
      // After the wait the records are settled: every object moved alike.
      const f32 moved = set->GetRecord(0)->world.m[3][0] - 1000.0f;
      for (u32 i = 1; i < 16; ++i) EXPECT_FLOAT_EQ(set->GetRecord(i)->world.m[3][0] - (1000.0f + 100.0f * i), moved);
    }
  });
  EXPECT_EQ(worker->GetFramesRun(), 30u);
  EXPECT_GT(set->GetRecord(0)->world.m[3][0], 1000.0f);
  worker->WaitDone();  // nothing pending: returns at once
  CStageObjectWorker::Destroy(worker);
}

TEST(StageObjectWorker, StopsWhetherOrNotItEverRan) {
  orgl::test::CTestSystem system;
  CTestHeap heap;
  talv::testing::CallWithHangGuard("idle stop", [&] { CStageObjectWorker::Destroy(CStageObjectWorker::Create(&heap)); });
  CStageObjectWorker* worker = CStageObjectWorker::Create(&heap);
  ASSERT_NE(worker, nullptr);
  talv::testing::CallWithHangGuard("empty frame", [&] {
    worker->StartFrame(nullptr, 0.0f);
    worker->WaitDone();
  });
  EXPECT_EQ(worker->GetFramesRun(), 1u);
  CStageObjectWorker::Destroy(worker);
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

}  // namespace
