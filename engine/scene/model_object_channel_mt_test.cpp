// Motion commands on the model-object channel's worker give what the same
// commands give when run on the main thread.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/channel_test_system.h"
#include "engine/core/model_object_channel.h"
#include "engine/scene/model_object_operations.h"
#include "engine/scene/model_object_test_support.h"
#include "engine/scene/motion_blend.h"
#include "tools/fixtures/motion_file.h"

namespace {

using namespace orgl;
using talv::testing::CBoneArray;

struct Op23 {
  const void* motion;
  f32 time;
  u16 set;
};
struct Op20 {
  const void* motion;
  f32 time, weight;
  u16 set;
};
struct Op7 {
  u8 scaleMode;
  const void* world;
};
struct Op10 {
  void* out;
  u8 scaleMode, paletteMode;
};

class ModelObjectChannelWorker : public ChannelTest {};

TEST_F(ModelObjectChannelWorker, WorkerResultsMatchTheMainThread) {
  talv::testing::CRigHeap rig;
  ASSERT_TRUE(rig.Ok());
  // The 4 bones of the chain set the size of the bone arrays, the poses and the matrix comparison
  // below.
  talv::fixtures::RigSpec spec = talv::fixtures::RigChain(4, 0.2f);
  // The translation sits in the last row, so this inverse bind shifts x by -1.
  spec.inverseBinds = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1}};
  spec.palettes = {{{0, 0, 0}, {0, 1, 2}, {0, 3, 3}}};
  spec.meshes = {{0, {0}}};
  CModelData* data = rig.LoadModel(spec);
  ASSERT_NE(data, nullptr);
  talv::fixtures::A1gFile a, b;
  using talv::fixtures::A1gTurnTrack;
  a.sets = {{A1gTurnTrack(0, 0.1f, 1), A1gTurnTrack(1, 0.3f, 2), A1gTurnTrack(2, 0.5f, 3)}};
  b.sets = {{A1gTurnTrack(1, -0.4f, 4), A1gTurnTrack(3, 0.8f, 5)}};
  CMotionData* first = rig.Load<CMotionData>(talv::fixtures::WriteA1g(a));
  CMotionData* second = rig.Load<CMotionData>(talv::fixtures::WriteA1g(b));
  ASSERT_TRUE(first && second);

  constexpr u32 kObjects = 24;
  const S_MODEL_CHANNEL_WORKER_DESC worker = {0, 3, 1, 128};
  u32 budgets[kModelCommandBudgetCount] = {};
  budgets[0] = 64;
  CModelObjectChannel* channel = CModelObjectChannel::Create(budgets, nullptr, GetModelObjectOperations(), worker, nullptr);
  ASSERT_NE(channel, nullptr);

  std::vector<CBoneArray> onWorker, onMain;
  // The palette has 3 entries of 48 bytes in matrix form, which is 144 bytes or 36 floats per
  // object.
  std::vector<std::vector<f32>> paletteWorker(kObjects, std::vector<f32>(36)), paletteMain(kObjects, std::vector<f32>(36));
  // Reserved so that growth moves no CBoneArray whose Bones() pointer is already in a recorded
  // block.
  onWorker.reserve(kObjects);
  onMain.reserve(kObjects);
  for (u32 i = 0; i < kObjects; ++i) {
    onWorker.emplace_back(4);
    onMain.emplace_back(4);
    // Time runs from 0 to 0.69 and weight from 0 to 23/24, so the objects differ in their input
    // and a mixed-up result can show.
    const f32 time = 0.03f * static_cast<f32>(i), weight = static_cast<f32>(i) / kObjects;
    CModelCommandBlockWriter writer(MakeModelCommandHeader(data, onWorker[i].Bones(), 0));
    const Op23 op23 = {first, time, 0};
    const Op20 op20 = {second, time, weight, 0};
    const Op7 op7 = {0, nullptr};
    const Op10 op10 = {paletteWorker[i].data(), 0, 0};
    // The order mirrors the direct calls below: 25 resets to the bind pose, 23 sets the first
    // motion, 20 blends the second, 11 stands for SetBonePoses, 7 for ApplyPose and 10 for the
    // palette.
    ASSERT_TRUE(writer.Add(25, nullptr) && writer.Add(23, &op23) && writer.Add(20, &op20) && writer.Add(11, nullptr) &&
                writer.Add(7, &op7) && writer.Add(10, &op10));
    ASSERT_TRUE(writer.Record(channel));

    S_MODEL_OBJECT object;
    object.modelData = data;
    object.boneMatrices = onMain[i].Bones();
    std::vector<S_MOTION_POSE> poses(4);
    S_POSE_CONTEXT pose;
    SetPair(&pose, &object, poses.data(), 4);
    ResetToBindPose(pose);
    PoseSetMotion(pose, first, time, 0);
    PoseBlendMotion(pose, second, time, weight, 0);
    SetBonePoses(pose);
    ApplyPose(&object, nullptr);
    object.paletteOutput = paletteMain[i].data();
    UpdateBoneMatricesMode0(object);
  }
  channel->Sync();  // the worker runs the blocks
  channel->Sync();  // and this waits until it has
  for (u32 i = 0; i < kObjects; ++i) {
    EXPECT_EQ(paletteWorker[i], paletteMain[i]) << i;
    // Compared byte for byte without tolerance, so both paths must do the same arithmetic in the
    // same order.
    EXPECT_EQ(std::memcmp(onWorker[i].Bones(), onMain[i].Bones(), 4 * sizeof(S_FLOAT_MATRIX44)), 0) << i;
  }
  // The channel goes before the model and motions its blocks refer to. The heap must then be
  // empty, so a reference left over on either path fails the test.
  ReleaseResourceRef(channel);
  for (CResource* r : std::vector<CResource*>{data, first, second}) ReleaseResourceRef(r);
  EXPECT_EQ(rig.Used(), 0u);
}

}  // namespace
