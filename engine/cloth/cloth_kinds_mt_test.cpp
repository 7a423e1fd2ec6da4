// Sets of cloth sheets, ponytails and skinned cloths stepped on two cloth
// channel workers write the same joints and points as twins stepped on the
// calling thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "engine/cloth/cloth_data_test_support.h"
#include "engine/cloth/cloth_object.h"
#include "engine/cloth/cloth_simulation.h"
#include "engine/cloth/ponytail_object.h"
#include "engine/cloth/skinned_cloth_object.h"
#include "engine/core/channel_fakes.h"

namespace {

namespace fx = talv::fixtures;
constexpr u32 kKindSets = 4;
constexpr u32 kKindFrames = 30;
constexpr f32 kKindStep = 1.0f / 60;

// One set with a pose, joints and binding of its own, so that twins do not share input or output.
// The lists hold it by pointer: Create is given the addresses of pose and binding, and a growing
// vector would move them.
struct KindTwin {
  ::test::CTestPose pose{16};
  std::vector<orgl::S_FLOAT_MATRIX44> joints;
  orgl::S_MODEL_OBJECT binding;
  orgl::CClothObjectSet* set = nullptr;
};

class ClothKindsOnWorkers : public ::test::ClothDataTest {};

// Worker and single twins get identical input each frame and differ in which thread steps them, so
// after the last frame their results must be equal.
TEST_F(ClothKindsOnWorkers, SetsSteppedOnTwoWorkersMatchOneThread) {
  fx::McClothRecords records;
  records.bones.assign(16, fx::McBone{});
  records.bones[1].angleZ = -1.3f;
  for (u32 b = 2; b < 5; ++b) records.bones[b].position[0] = 10;
  fx::McPonytail tail;
  tail.nodes = 4;
  records.ponytails = {fx::McPonytailRecord(tail)};
  fx::McSheetGrid sheet;
  sheet.rootJoint = 5;
  records.sheets = {fx::McSheetRecord(sheet)};
  fx::McSkinnedGrid skinned;
  skinned.driverJoint = 6;
  skinned.firstJoint = 8;
  records.skinned = {fx::McSkinnedRecord(skinned)};
  orgl::CModelData* data = Load(fx::McClothModel(records));
  ASSERT_NE(data, nullptr);

  std::vector<std::unique_ptr<KindTwin>> workers, single;
  for (u32 i = 0; i < kKindSets; ++i)
    for (auto* list : {&workers, &single}) {
      auto twin = std::make_unique<KindTwin>();
      // boneMatrices starts one matrix in, leaving index -1 for the root; bone 6 is therefore
      // joints[7], which the frame loop relies on.
      twin->joints.assign(records.bones.size() + 1, orgl::kIdentityMatrix);
      twin->binding.modelData = data;
      twin->binding.boneMatrices = twin->joints.data() + 1;
      twin->set = orgl::CClothObjectSet::Create(&twin->binding, &twin->pose, nullptr, 0, 1, 0);
      ASSERT_NE(twin->set, nullptr);
      // A set lacking one of the kinds could still match its twin, so each kind is required up
      // front.
      ASSERT_NE(twin->set->GetPonytail(0), nullptr);
      ASSERT_NE(twin->set->GetCloth(0), nullptr);
      ASSERT_NE(twin->set->GetSkinned(0), nullptr);
      twin->set->SetVectorAll({200, 0, 50, 0});
      sets.push_back(twin->set);
      list->push_back(std::move(twin));
    }

  NullModelObjectOps ops;
  orgl::CClothChannel* channel =
      orgl::CClothChannel::Create(nullptr, 64, 64, {3, 2, 2, nullptr, 0x10000, orgl::GetClothSimulation(), &ops});
  ASSERT_NE(channel, nullptr);
  std::atomic<u32> completion{0};
  for (u32 frame = 1; frame <= kKindFrames; ++frame) {
    for (u32 i = 0; i < kKindSets; ++i)
      for (auto* list : {&workers, &single}) {
        KindTwin& t = *(*list)[i];
        // The phase i gives each pair of twins its own motion, while both twins of a pair get the
        // same value.
        const f32 s = std::sin(0.2f * static_cast<f32>(frame) + static_cast<f32>(i));
        t.pose.matrices[0] = ::test::Translation(8 * s, 0, 2 * s);
        for (u32 c = 0; c < 2; ++c) {
          t.pose.matrices[6 + c] = ::test::Translation(5.0f * c + 3 * s, 0, 0);
          t.joints[7 + c] = t.pose.matrices[6 + c];  // the drivers' joints as the snapshot reads them
        }
        // Flipping and capturing for all sets is done on this thread before the first PostJob, so
        // a frame's inputs are in place before a worker can start on it.
        t.set->FlipOutputAll(1);
        t.set->CaptureSnapshots(0);
      }
    for (u32 i = 0; i < kKindSets; ++i)
      channel->PostJob(workers[i]->set, kKindStep, &completion, nullptr, 0);
    // Runs while the workers may still be stepping; the wait below holds back the next frame's
    // changes to poses and joints until the count is zero.
    for (auto& t : single) t->set->UpdateBuffered(0, kKindStep);
    while (completion.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  }
  orgl::ReleaseResourceRef(channel);

  for (u32 i = 0; i < kKindSets; ++i) {
    const KindTwin &a = *workers[i], &b = *single[i];
    // Compared without a tolerance: the same steps on the same input are expected to give the same
    // floats on either thread.
    for (size_t j = 0; j < a.joints.size(); ++j)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(a.joints[j].m[r][c], b.joints[j].m[r][c]) << i << " " << j;
    // Rules out a match between cloths that never stepped: the ponytail must average more than one
    // sub-step a frame, the others at least one.
    EXPECT_GT(a.set->GetPonytail(0)->GetSubSteps(), kKindFrames);
    EXPECT_GE(a.set->GetSkinned(0)->GetSubSteps(), kKindFrames);
    const orgl::CClothObject* sa = a.set->GetCloth(0);
    EXPECT_GE(sa->GetSubSteps(), kKindFrames);
    const orgl::CClothObject* sb = b.set->GetCloth(0);
    for (u32 p = 0; p < sa->GetPointCount(); ++p) EXPECT_EQ(sa->GetCurrent()[p].x, sb->GetCurrent()[p].x) << p;
  }
}

}  // namespace
