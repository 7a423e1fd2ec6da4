// The stage frame beside the "ObjectPlacementUpdate" thread: the worker pass
// runs while the main thread goes on, and the swap and the shut-down wait
// for it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_host_test_support.h"
#include "game/stage/stage_load.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage_object_worker.h"
#include "tools/testing/wait.h"

namespace {

namespace fx = talv::fixtures;

// n moving objects of kind 0, the worker pass's.
std::vector<u8> MovingObjects(u32 n) {
  fx::ObjectSectionFixture f;
  std::vector<fx::PlacementFixture> places(n);
  for (u32 i = 0; i < n; ++i) {
    places[i].position[0] = 1000.0f + 100.0f * i;
    places[i].position[2] = 1000.0f;
  }
  f.placementList = fx::WritePlacementList(places, 3);
  f.types = {::test::StageType(0, 0)};
  ::test::UseOneBoxModel(f);
  fx::MotionRecordFixture travel;
  travel.period = 100.0f;
  travel.velocity[0] = 60.0f;
  f.motion = fx::WriteMotionSection({0}, {travel});
  return fx::WriteObjectSection(f);
}

TEST(StageFrame, PlacementPassesRunBesideTheFrameAndStopBeforeSwapsAndShutDown) {
  orgl::test::CTestSystem system;
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(MovingObjects(8)), nullptr);
  CStageObjectSet* set = w.Build(w.Source(40, 40));
  ASSERT_NE(set, nullptr);
  set->ResetPlacements();
  ::test::FakeBattleHost host;
  host.gameMode = 0;
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, &w.heap, &w.heap, 4, 0, 0);
  CStage* stage = CreateStage(&w.heap, record, &host);
  ASSERT_NE(stage, nullptr);
  stage->m_loaded = 1;
  stage->m_objectSets[0] = set;
  stage->m_objectData[0] = w.data;  // its placement motions move with the frame
  talv::testing::CallWithHangGuard("stage frames", [&] {
    for (u32 frame = 0; frame < 40; ++frame) {
      // Every tenth frame swaps to the (absent) override data and back: the
      // swap waits for the running pass.
      if (frame % 10 == 9) stage->RequestSwap();
      RunStageFrame(stage, 1.0f / 60);
    }
    stage->WaitPlacementPass();
  });
  // Frames 9-18 and 29-38 show the override data: its set runs, the default set does not.
  EXPECT_EQ(stage->m_placementWorker->GetFramesRun(), 20u);
  EXPECT_EQ(host.flushes, 4u);
  EXPECT_GT(set->GetRecord(0)->world.m[3][0], 1000.0f);
  // The last frame's pass may still run while the stage goes.
  RunStageFrame(stage, 1.0f / 60);
  talv::testing::CallWithHangGuard("shut-down", [&] { DestroyStage(stage); });
}

// An object of list 0 the worker pass updates every frame (it reads the
// record's flags).
class ListedObject final : public CStageObject {
 public:
  ListedObject() : CStageObject(kStageTypeList0) {}
  void InitTransform(const StageObjectTransform& t) override {
    CStageObject::InitTransform(t);
    Record()->stateFlags |= kStageStateUpdate;
    SetTransform(t);
  }
};

CStageObject* CreateListed(const StageObjectBuildContext& context) {
  auto* object = new (context.allocator->Alloc(sizeof(ListedObject), nullptr)) ListedObject();
  if (!InitStageObject(object, context)) {
    DestroyStageObject(object, context.allocator);
    return nullptr;
  }
  return object;
}

// The slot and group operations change the objects the placement pass
// updates: they wait for a running pass (ThreadSanitizer sees the race
// otherwise).
TEST(StageFrame, SlotAndGroupOperationsWaitForTheRunningPlacementPass) {
  orgl::test::CTestSystem system;
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(MovingObjects(8)), nullptr);
  const std::vector<StageObjectKind> kinds(kStageKindCount, StageObjectKind{CreateListed, 0, kStageTypeList0});
  StageObjectSetSource source = w.Source(40, 40);
  source.kinds = kinds.data();
  CStageObjectSet* set = w.Build(source);
  ASSERT_NE(set, nullptr);
  set->ResetPlacements();
  const u8 groupFlags[2] = {0, 1};
  w.data->SetGroupFlags(groupFlags, 2);
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    set->GetObject(i)->m_groupId = 1;
    set->SetObjectCounter(i, 1000);
  }
  ::test::FakeBattleHost host;
  S_STAGE_CREATE record;
  MakeStageCreateInfo(&record, &w.heap, &w.heap, 4, 0, 0);
  CStage* stage = CreateStage(&w.heap, record, &host);
  ASSERT_NE(stage, nullptr);
  stage->m_loaded = 1;
  stage->m_objectSets[0] = set;
  stage->m_objectData[0] = w.data;
  stage->m_slotIds[0] = 3;
  talv::testing::CallWithHangGuard("operations beside the pass", [&] {
    for (u32 frame = 0; frame < 20; ++frame) {
      RunStageFrame(stage, 1.0f / 60);
      stage->SetGroupedObjectsHidden(frame % 2 == 0);
      RunStageFrame(stage, 1.0f / 60);
      stage->ResetObjectsOfState2();
      RunStageFrame(stage, 1.0f / 60);
      stage->DecrementSlotCounter(0);
    }
    stage->WaitPlacementPass();
  });
  ASSERT_EQ(set->ListSize(0), 8u);  // all in the worker pass
  EXPECT_EQ(stage->GetSlotCounter(0), 980);
  EXPECT_EQ(set->GetRecord(0)->stateFlags & (kStageStateVisible | kStageStateCollision),
            kStageStateVisible | kStageStateCollision);  // the last call showed them
  talv::testing::CallWithHangGuard("shut-down", [&] { DestroyStage(stage); });
}

}  // namespace
