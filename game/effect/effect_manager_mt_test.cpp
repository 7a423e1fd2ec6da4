#include <gtest/gtest.h>

#include <atomic>

#include "game/effect/effect_manager.h"
#include "game/effect/effect_manager_test_support.h"

namespace {

// Counts the worker's frames and checks that none overlaps the main pass.
class COverlapTarget final : public IEffectFrameTarget {
 public:
  bool BeginList(u32) override {
    inFrame.store(true);
    return true;
  }
  void PostUpdate(u32, orgl::CEffectObject* object, f32) override { touched += object->GetContainerCount(); }
  void EndList(u32 list) override {
    if (list == kEffectDisplayListCount - 1) ++frames;
    inFrame.store(false);
  }
  std::atomic<bool> inFrame{false};
  std::atomic<u32> frames{0};
  u32 touched = 0;  // worker only
  void FinishFrame() override {}
};

TEST(EffectManagerThreads, MainPassNeverOverlapsAWorkerFrame) {
  test::CEffectManagerFixture f{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(8, 0),
                                std::vector<talv::fixtures::EffectRecordFixture>{{}}};
  ASSERT_TRUE(f.ok);
  COverlapTarget target;
  f.controller->SetFrameTarget(&target);
  // Record 0 plays effect 0, which is not loaded: play effect 1 through the controller.
  for (u32 frame = 0; frame < 200; ++frame) {
    const EffectHandle h = f.controller->CreateInstance({1, 0, frame & 1, 0, 0});
    f.manager->SetupEffectView(0.01f, 0.01f);
    f.manager->WaitForWorkerIdle();
    EXPECT_FALSE(target.inFrame.load());
    if (frame % 3 == 0) f.controller->EndInstance(h);
  }
  EXPECT_EQ(target.frames.load(), 200u);
  f.controller->SetFrameTarget(nullptr);
}

TEST(EffectManagerThreads, TerminationEndsAWaitingWorkerAndOneInAFrame) {
  for (u32 round = 0; round < 2; ++round) {
    test::CEffectManagerFixture f{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(8, 0),
                                  std::vector<talv::fixtures::EffectRecordFixture>{{}}};
    ASSERT_TRUE(f.ok);
    if (round == 1) f.manager->SetupEffectView(0.01f, 0.01f);  // destroyed while it may update
    // The fixture's destructor terminates: it must not hang.
  }
  SUCCEED();
}

}  // namespace
