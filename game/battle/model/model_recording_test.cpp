// Model set recording: the step time given to the cloth, the blocks recorded
// per shown part and second instance, the flags a record clears, and the
// frame buffers handed between the jobs and the renderer.
#include "game/battle/model/model_recording.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/model_object_test_support.h"
#include "game/battle/model/chara_model.h"

namespace {

// Runs the recording functions on the calling thread against a sink that keeps the model and first
// opcode of accepted blocks, so a test can compare what was recorded, and in which order, without
// a channel or worker. Sets are assembled by hand: plain models do where only pointers, masks and
// flags matter, and the fixture loads chain skeletons where joint counts or parents count. Memory
// comes from small arenas sized by the test, which lets a test run one full on purpose.
struct ListSink final : IModelBlockSink {
  bool Record(const orgl::CModelCommandBlockWriter& block) override {
    // Refusing comes before anything is stored, so an empty list after a refusal shows that no
    // block was accepted.
    if (refuse) return false;
    const auto* header = reinterpret_cast<const orgl::S_MODEL_COMMAND_BLOCK*>(block.GetBytes());
    models.push_back(static_cast<CGameCharaModel*>(header->model));
    opcodes.push_back(header->opcodes[0]);
    return true;
  }
  void WaitForLastSteps() override {}
  bool refuse = false;
  std::vector<CGameCharaModel*> models;
  std::vector<u8> opcodes;
};

// An arena over its own storage, with exactly the asked capacity and a start on a 16-byte
// boundary, so offsets inside it predict pointer alignment.
struct RecordArena {
  // The 16 spare bytes cover the shift below, which is at most 15.
  explicit RecordArena(u64 bytes) : storage(bytes + 16) {
    auto at = reinterpret_cast<uintptr_t>(storage.data());
    // An address 8 past a boundary moves up by 8; the outer modulo turns the 16 of an already
    // aligned address into 0.
    buffer.buffer = storage.data() + ((16 - at % 16) % 16);
    buffer.capacity = bytes;
  }
  std::vector<u8> storage;
  orgl::S_FRAME_BUFFER buffer{};
};

TEST(ModelRecordingTest, StepSecondsAreClampedToOneFrame) {
  struct Case {
    f32 dt;
    u32 state;
    bool thirty;
    f32 expected;
  };
  // The negative step expects the floor and not 0: only a tiny step such as 0.000001 counts as no
  // time, while -0.1 goes on to the clamp and stops at its lower end.
  const Case cases[] = {
      {0.1f, 0, false, kRecordStepCap60},  {0.1f, 0, true, kRecordStepCap30},
      {0.000001f, 0, false, 0.0f},         {0.01f, 0, false, 0.01f},
      {0.01f, kViewStateNoStepTime, false, 0.0f}, {-0.1f, 0, false, kRecordStepFloor},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordStepSeconds(c.dt, c.state, c.thirty), c.expected) << c.dt;
}

TEST(ModelRecordingTest, RecordsShownPartsAndTheirSecondInstances) {
  CCharaModelSet set;
  set.Reset();
  CGameCharaModel body, parts[3], seconds[3];
  set.parts[0] = &body;
  // Second instance i belongs to part i + 1, as the body in slot 0 comes before the parts.
  for (u32 i = 0; i < 3; ++i) {
    set.parts[i + 1] = &parts[i];
    set.second[i] = &seconds[i];
  }
  set.partCount = 4;
  set.secondCount = 3;
  orgl::S_FLOAT_MATRIX44 joints[2] = {orgl::kIdentityMatrix, orgl::kIdentityMatrix};
  set.poseView.jointMatrices = joints;
  set.clothSettleTime = 0.5f;
  set.flags |= kModelSetResetCloth | kModelSetSettleCloth;
  RecordArena arena(4096);

  // Part mask 0: nothing recorded, but the set's matrices are shared and the
  // one-frame flags cleared.
  ListSink sink;
  // The draw mask is still 0 here, so this call shows that sharing matrices and clearing requests
  // do not depend on a part being drawn.
  RecordModelSetUpdate(&set, &sink, &arena.buffer, 1.0f / 60.0f, false);
  EXPECT_TRUE(sink.models.empty());
  EXPECT_EQ(parts[2].jointMatrices, joints);
  EXPECT_EQ(seconds[0].boneMatrices, joints);
  EXPECT_EQ(body.boneMatrices, joints);
  EXPECT_EQ(set.flags & (kModelSetResetCloth | kModelSetSettleCloth | kModelSetFreshReset), 0u);
  EXPECT_EQ(set.clothSettleTime, -1.0f);

  // Parts 1 and 3 shown: their palettes, then second instances 0 and 2.
  set.DrawBlock().partMask = 0b1011;
  // Mask 0b1011 has bits 0, 1 and 3. Bit 0 is the body, which gets no block itself but lets the
  // second instances start at index 0; bits 1 and 3 give parts[0] and parts[2], then their second
  // instances.
  RecordModelSetUpdate(&set, &sink, &arena.buffer, 1.0f / 60.0f, false);
  const std::vector<CGameCharaModel*> expected = {&parts[0], &parts[2], &seconds[0], &seconds[2]};
  EXPECT_EQ(sink.models, expected);
  for (const u8 op : sink.opcodes) EXPECT_EQ(op, 10);
  // Bit i of this mask stands for second[i], so it is the part mask without the body's bit: 0b1011
  // shifted down by one is 0b101.
  EXPECT_EQ(set.DrawBlock().secondMask, 0b101u);

  // Hidden second instances, and a set the update passes by.
  sink.models.clear();
  set.DrawBlock().state |= kViewStateHideSecond;
  // The parts stay shown, so two blocks remain, and the second mask must be rewritten to 0 and not
  // keep last frame's 0b101.
  RecordModelSetUpdate(&set, &sink, &arena.buffer, 1.0f / 60.0f, false);
  EXPECT_EQ(sink.models.size(), 2u);
  EXPECT_EQ(set.DrawBlock().secondMask, 0u);
  sink.models.clear();
  // The reset request is set again because the earlier recordings cleared it; it has to outlast a
  // call that skips the set.
  set.flags |= kModelSetNoUpdate | kModelSetResetCloth;
  RecordModelSetUpdate(&set, &sink, &arena.buffer, 1.0f / 60.0f, false);
  EXPECT_TRUE(sink.models.empty());
  EXPECT_NE(set.flags & kModelSetResetCloth, 0u) << "a passed-by set keeps its requests";

  // A refused block leaves the rest alone.
  set.flags &= ~kModelSetNoUpdate;
  sink.refuse = true;
  RecordModelSetUpdate(&set, &sink, &arena.buffer, 1.0f / 60.0f, false);
  EXPECT_TRUE(sink.models.empty());
  EXPECT_EQ(set.stateBits & kModelSetStateClothRecorded, 0u);
}

TEST(ModelRecordingTest, ArenaTakesAlignedBlocksUntilFull) {
  RecordArena arena(64);
  void* a = TakeFromArena(&arena.buffer, 8);
  void* b = TakeFromArena(&arena.buffer, 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<u8*>(b) - static_cast<u8*>(a), 16);
  // The 8-byte block is padded to 16, so 32 bytes are used by now and 48 more would end at 80,
  // past the capacity of 64.
  EXPECT_EQ(TakeFromArena(&arena.buffer, 48), nullptr);
  // The refused request must not have moved the used count: exactly 32 bytes are left, and this
  // takes them all.
  EXPECT_NE(TakeFromArena(&arena.buffer, 32), nullptr);
  EXPECT_EQ(TakeFromArena(&arena.buffer, 1), nullptr);
}

class ModelWithDataTest : public ::testing::Test {
 protected:
  // The models let go of their data before the load references are dropped. Both models are
  // released in each test, though some never initialise the part, so releasing has to accept a
  // model without data.
  void TearDown() override {
    part.ReleaseModelData();
    body.ReleaseModelData();
    for (orgl::CModelData* d : data) orgl::ReleaseResourceRef(d);
  }
  // Adds a chain model to the list that TearDown releases; a failed load marks the test failed and
  // returns null, so callers assert on the result before using it.
  orgl::CModelData* Load(u32 bones) {
    orgl::CModelData* d = heap.LoadModel(talv::fixtures::RigChain(bones));
    EXPECT_NE(d, nullptr);
    if (d) data.push_back(d);
    return d;
  }
  // Declared first and so destroyed last, after the models and the list of data that live in it.
  talv::testing::CRigHeap heap;
  std::vector<orgl::CModelData*> data;
  CGameCharaModel body, part;
};

TEST_F(ModelWithDataTest, FrameBuffersHandThisFramesMatricesToTheRenderer) {
  ASSERT_TRUE(heap.Ok());
  orgl::CModelData* d = Load(4);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(body.Init(d, nullptr, heap.Heap(), nullptr), 1u);
  EXPECT_EQ(body.parent, nullptr);
  CCharaModelSet set;
  set.Reset();
  set.parts[0] = &body;
  set.partCount = 1;
  RecordArena arena(4096);

  // The first bind has no finished matrices to hand over; it only gives the jobs an array to fill.
  BindModelSetFrameBuffers(&set, &arena.buffer);
  orgl::S_FLOAT_MATRIX44* first = set.poseView.jointMatrices;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(set.poseView.jointCount, 4u);
  EXPECT_EQ(body.boneMatrices, nullptr) << "nothing finished yet";
  EXPECT_TRUE(MatrixEquals(&first[-1], &orgl::kIdentityMatrix)) << "the root slot in front";
  // A mark in the first array: finding it in the second one shows that the contents were copied
  // and not just the pointer moved.
  first[2].m[3][0] = 7.0f;

  set.flags |= kModelSetKeepMatrices;
  BindModelSetFrameBuffers(&set, &arena.buffer);
  EXPECT_EQ(body.boneMatrices, first);
  EXPECT_EQ(body.jointMatrices, first);
  EXPECT_EQ(set.poseView.previousJointMatrices, first);
  ASSERT_NE(set.poseView.jointMatrices, first);
  EXPECT_EQ(set.poseView.jointMatrices[2].m[3][0], 7.0f) << "kept across the rebind";
  EXPECT_EQ(set.drawCulling, &set.DrawBlock().culling);

  // A full arena leaves the jobs without an array.
  RecordArena tiny(64);
  // A matrix is 64 bytes, so this arena holds one, while four joints and the root slot need 320.
  BindModelSetFrameBuffers(&set, &tiny.buffer);
  EXPECT_EQ(set.poseView.jointMatrices, nullptr);
}

TEST_F(ModelWithDataTest, BodyShapeOffsetsMoveTheBodysMatrices) {
  ASSERT_TRUE(heap.Ok());
  orgl::CModelData* d = Load(4);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(body.Init(d, nullptr, heap.Heap(), nullptr), 1u);
  CCharaModelSet set;
  set.Reset();
  set.parts[0] = &body;
  set.partCount = 1;
  // Four joints plus the root slot in front, so joint j sits at joints[j + 1]; x holds the array
  // index to show that it stays untouched.
  orgl::S_FLOAT_MATRIX44 joints[5];
  for (u32 i = 0; i < 5; ++i) {
    joints[i] = orgl::kIdentityMatrix;
    joints[i].m[3][0] = f32(i);
  }
  set.poseView.jointMatrices = joints + 1;
  auto shape = std::make_unique<SBodyShapeTable>();
  for (orgl::S_FLOAT_VECTOR4& e : shape->entries) e = {};
  // Only joint 1 gets an offset, so movement further down the chain must come from its parent.
  shape->Offset(1) = {0.0f, 0.5f, 0.0f, 0.0f};
  set.bodyShape = shape.get();
  ListSink sink;
  RecordArena arena(4096);
  RecordModelSetUpdate(&set, &sink, &arena.buffer, 1.0f / 60.0f, false);
  EXPECT_EQ(joints[1].m[3][1], 0.0f) << "joint 0 has no offset";
  EXPECT_FLOAT_EQ(joints[2].m[3][1], 0.5f);
  EXPECT_FLOAT_EQ(joints[3].m[3][1], 0.5f) << "joint 2 follows its parent";
  EXPECT_FLOAT_EQ(joints[4].m[3][1], 0.5f) << "and so does joint 3";
  EXPECT_EQ(joints[2].m[3][0], 2.0f) << "an offset along y only";
}

TEST_F(ModelWithDataTest, PartHangsFromTheBodysSkeleton) {
  ASSERT_TRUE(heap.Ok());
  orgl::CModelData* d = Load(4);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(body.Init(d, nullptr, heap.Heap(), nullptr), 1u);
  ASSERT_EQ(part.Init(d, nullptr, heap.Heap(), &body), 1u);
  EXPECT_EQ(part.parent, &body);
  EXPECT_EQ(part.attachBone, -1);
  EXPECT_EQ(part.partFactor, 1.0f);
  EXPECT_EQ(part.tintScale, 1.0f);
  orgl::S_FLOAT_MATRIX44 a, b;
  part.GetBoneWorldMatrix(1, &a);
  // With the parent bit the part answers for bone 2 of the body's skeleton, not its own.
  part.GetBoneWorldMatrix(2 | orgl::kParentBoneBit, &b);
  EXPECT_FLOAT_EQ(b.m[3][0] - a.m[3][0], 1.0f) << "the body's rest pose, one bone further along x";
  // Asked directly, the body is expected to give identity for the same bone.
  body.GetBoneWorldMatrix(2, &b);
  EXPECT_TRUE(MatrixEquals(&b, &orgl::kIdentityMatrix));
}

}  // namespace
