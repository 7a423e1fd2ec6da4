// Cloth sets stepped on the cloth channel's workers through the model-object
// channel's opcode 13 against the same sets stepped on one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/cloth_test_support.h"
#include "engine/core/channel_fakes.h"
#include "engine/core/channel_test_system.h"
#include "engine/core/model_object_channel.h"

namespace {

constexpr u32 kChannelSets = 6;
constexpr u32 kChannelFrames = 40;
constexpr f32 kChannelStep = 1.0f / 60;

// A set together with the pose and binding it is created on. Each twin is allocated on its own, so
// the addresses handed to CreateFromVerletRecords stay put while the vectors grow.
struct SetTwin {
  ::test::CTestPose pose;
  orgl::S_MODEL_OBJECT binding;
  orgl::CClothObjectSet* set = nullptr;
};

// Depends on nothing but set and frame, so both twins of a set get bit-identical matrices. The set
// number shifts the phase and the height, so no two sets move alike.
orgl::S_FLOAT_MATRIX44 Motion(u32 set, u32 frame) {
  const f32 t = static_cast<f32>(frame) * kChannelStep;
  orgl::S_FLOAT_MATRIX44 m;
  const orgl::S_FLOAT_VECTOR4 y{0, 1, 0, 0};
  ::Mat44FromAxisAngle(&m, &y, std::sin(t * 3.0f + static_cast<f32>(set)) * 0.8f);
  m.m[3][0] = 40 * std::sin(t * 5.0f + static_cast<f32>(set));
  m.m[3][1] = 10 * static_cast<f32>(set);
  m.m[3][2] = 20 * std::cos(t * 4.0f);
  return m;
}

class ClothChannelSteps : public ChannelTest {};

TEST_F(ClothChannelSteps, SetsSteppedByOpcode13OnTwoWorkersMatchOneThread) {
  NullModelObjectOps ops;
  orgl::CClothChannel* cloth = orgl::CClothChannel::Create(
      nullptr, 64, 64, {3, 2, 2, nullptr, 0x10000, orgl::GetClothSimulation(), &ops});
  ASSERT_NE(cloth, nullptr);
  EXPECT_EQ(cloth->GetWorkerCount(), 2u);
  u32 budgets[orgl::kModelCommandBudgetCount] = {};
  budgets[0] = 64;
  orgl::CModelObjectChannel* channel = orgl::CModelObjectChannel::Create(budgets, cloth, &ops, {0, 3, 1, 128}, nullptr);
  ASSERT_NE(channel, nullptr);
  orgl::ReleaseResourceRef(cloth);

  // Every set is built from this one record: 8 x 8, so 64 points each.
  auto grid = ::test::MakeGrid(8, 8, 5);
  grid->Params().gustAmplitude = 0.5f;
  grid->Params().gustFrequency = 2;
  std::vector<std::unique_ptr<SetTwin>> workers, single;
  for (u32 i = 0; i < kChannelSets; ++i)
    for (auto* list : {&workers, &single}) {
      auto twin = std::make_unique<SetTwin>();
      twin->pose.matrices[0] = Motion(i, 0);
      twin->set = orgl::CClothObjectSet::CreateFromVerletRecords(&twin->binding, &twin->pose, nullptr, &grid->Record(),
                                                                 1, 0, 1);
      ASSERT_NE(twin->set, nullptr);
      twin->set->SetVectorAll({200, 0, 50, 0});
      list->push_back(std::move(twin));
    }

  for (u32 frame = 1; frame <= kChannelFrames; ++frame) {
    for (u32 i = 0; i < kChannelSets; ++i) {
      for (auto* list : {&workers, &single}) {
        // Pose, flip and capture are done on this thread before the set's command is recorded, and
        // both twins go through the same calls.
        SetTwin& t = *(*list)[i];
        t.pose.matrices[0] = Motion(i, frame);
        t.set->FlipOutputAll(1);
        t.set->CaptureSnapshots(0);
      }
      // Add takes an address and no size, so the fields must lie just as opcode 13 reads them: set
      // pointer, step, padding.
      struct {
        void* cloth;
        f32 step;
        u32 pad;
      } op{workers[i]->set, kChannelStep, 0};
      orgl::S_MODEL_COMMAND_BLOCK header{};
      orgl::CModelCommandBlockWriter writer(header);
      ASSERT_TRUE(writer.Add(13, &op));
      ASSERT_TRUE(writer.Record(channel));
    }
    channel->Sync();  // the worker takes the blocks
    channel->Sync();  // and this waits for them and their cloth jobs
    // The reference twins step only after the second Sync, so the two lists never run at once.
    for (auto& t : single) t->set->UpdateBuffered(0, kChannelStep);
  }

  for (u32 i = 0; i < kChannelSets; ++i) {
    const orgl::CVerletClothObject* a = workers[i]->set->GetVerlet(0);
    const orgl::CVerletClothObject* b = single[i]->set->GetVerlet(0);
    // One sub-step a frame gives 40; a set dropped or stepped twice would show here.
    EXPECT_EQ(a->GetSubSteps(), kChannelFrames);
    // Compares raw bits with no tolerance, over the 64 points of the grid.
    EXPECT_EQ(std::memcmp(a->GetPublished(), b->GetPublished(), sizeof(orgl::S_FLOAT_VECTOR4) * 64), 0) << i;
  }
  // The sets go before the channel; the last Sync has already waited for their jobs.
  for (auto* list : {&workers, &single})
    for (auto& t : *list) orgl::CClothObjectSet::Destroy(t->set);
  orgl::ReleaseResourceRef(channel);
}

}  // namespace
