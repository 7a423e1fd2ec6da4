// Model-object command blocks: half sizes from the budgets, the operand table
// and the interpreter over fake model operations (no threads).
#include "engine/core/model_object_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using orgl::S_JOINT_TRANSFORM;
using orgl::S_MODEL_COMMAND_BLOCK;
using orgl::S_MODEL_OBJECT_CONTEXT;
using orgl::S_TRANSFORM_HOLDER;

// Pins the size of one half of the channel: first the total for the game's own budgets, then what
// each kind of command adds to it.
TEST(ModelObjectChannelHalf, SizeFromTheBudgets) {
  EXPECT_EQ(orgl::CModelObjectChannel::GetHalfSize(orgl::kGameModelCommandBudgets), 835648u);

  // Bytes each single command of a kind reserves (before rounding to 16).
  const struct {
    int kind;
    u64 bytes;
  } perKind[] = {{0, 48}, {24, 24}, {15, 24}, {5, 24}, {2, 32},  {16, 32}, {21, 32}, {3, 40},  {1, 16},
                 {28, 16}, {27, 16}, {7, 16}, {19, 8}, {8, 8},   {9, 0},   {11, 0}};
  for (const auto& k : perKind) {
    u32 budgets[orgl::kModelCommandBudgetCount] = {};
    // Sixteen commands of one kind make the sum a multiple of 16 already, so the rounding cannot
    // hide a wrong size: kind 24 gives 16 * 24 = 384, kind 19 gives 16 * 8 = 128.
    budgets[k.kind] = 16;
    EXPECT_EQ(orgl::CModelObjectChannel::GetHalfSize(budgets), 16 * k.bytes) << "kind " << k.kind;
  }
  u32 one[orgl::kModelCommandBudgetCount] = {};
  // A single command of kind 19 needs 8 bytes, and the half is rounded up to 16.
  one[19] = 1;
  EXPECT_EQ(orgl::CModelObjectChannel::GetHalfSize(one), 16u);
  u32 huge[orgl::kModelCommandBudgetCount];
  // Kind 0 alone then asks for 48 * 0xFFFFFFFF bytes, so the sum has to be kept in 64 bits; a
  // 32-bit sum could never pass the comparison below.
  for (u32& b : huge) b = 0xFFFFFFFFu;
  EXPECT_GT(orgl::CModelObjectChannel::GetHalfSize(huge), u64{0xFFFFFFFFu});  // no wrap-around
}

TEST(ModelObjectBlocks, OperandSizes) {
  // The sizes are written out again instead of read from the header's table, so a change to one
  // entry shows up here. A wrong entry would shift the operands of every later opcode in a block.
  const u32 expected[31] = {0,  40, 32, 32, 16, 16, 0,  16, 24, 16, 16, 0,  0,  16, 32, 8,
                            16, 8,  16, 32, 24, 16, 24, 16, 16, 0,  16, 16, 16, 16, 0};
  for (u32 op = 0; op < 31; ++op) EXPECT_EQ(orgl::ModelOpOperandSize(op), expected[op]) << op;
  // Opcodes from 31 up have no table entry; the range check has to answer 0 for them before the
  // table is indexed.
  for (u32 op : {31u, 32u, 200u, 255u}) EXPECT_EQ(orgl::ModelOpOperandSize(op), 0u);
}

// Logs every operation with the offset of its operands in the block.
class FakeOps : public orgl::IModelObjectOperations {
 public:
  // Keeps both the pointer and a copy: the pointers tell whether two operations got the same
  // context, and the copy lets a test read the fields after the run, when the context itself may
  // be gone.
  void RunContextOperation(u32 opcode, S_MODEL_OBJECT_CONTEXT* context, const u8* operands) override {
    Log("ctx" + std::to_string(opcode), operands);
    contexts.push_back(context);
    contextCopies.push_back(*context);
  }
  void RunHolderOperation(u32 opcode, u32 holder, S_TRANSFORM_HOLDER* h, const u8* operands) override {
    Log("holder" + std::to_string(holder) + " op" + std::to_string(opcode), operands);
    EXPECT_EQ(h->transforms, scratch);
  }
  // The flag is read from the context, so the log also shows that it was stored before this call.
  void ApplyPose(S_MODEL_OBJECT_CONTEXT* c, const void* params) override {
    log.push_back("apply flag" + std::to_string(c->poseFlag) + (params ? " params" : " default"));
  }
  void ApplyPoseBlended(S_MODEL_OBJECT_CONTEXT* c, const void* motion, const void* blend) override {
    log.push_back("blended flag" + std::to_string(c->poseFlag) + (motion && blend ? " both" : " missing"));
  }
  void SetBonePoses(S_TRANSFORM_HOLDER*) override { log.push_back("setposes"); }
  void ResetToBindPose(S_TRANSFORM_HOLDER*) override { log.push_back("bind"); }
  void UpdateBoneMatricesMode0(S_MODEL_OBJECT_CONTEXT*, void* d) override { Dest("mode0", d); }
  void UpdateBoneMatricesMode1(S_MODEL_OBJECT_CONTEXT*, void* d) override { Dest("mode1", d); }
  void UpdateBoneMatricesMode1Ex(S_MODEL_OBJECT_CONTEXT*, void* d) override { Dest("mode1ex", d); }
  // Lets a test choose the bone count through the header: Header(6) makes a model of six bones.
  u32 GetBoneCount(const S_MODEL_OBJECT_CONTEXT* c) override { return c->modelDataIndex; }

  // Operand positions are logged as distances from the block's first byte, so `block` has to point
  // at the block being run before the interpreter starts.
  void Log(const std::string& what, const u8* operands) {
    log.push_back(what + " @" + std::to_string(operands - block));
  }
  void Dest(const char* what, void* d) { log.push_back(std::string(what) + (d == destination ? " dest" : " ?")); }

  const u8* block = nullptr;
  S_JOINT_TRANSFORM* scratch = nullptr;
  void* destination = nullptr;
  std::vector<std::string> log;
  std::vector<S_MODEL_OBJECT_CONTEXT*> contexts;
  std::vector<S_MODEL_OBJECT_CONTEXT> contextCopies;
};

using Log = std::vector<std::string>;

class Interpreter : public ::testing::Test {
 protected:
  void SetUp() override {
    ops_.scratch = scratch_;
    ops_.destination = &destination_;
  }
  orgl::S_MODEL_BLOCK_RUNNER Runner() { return {&ops_, scratch_, 4, nullptr, nullptr}; }
  // Returns the bytes the block took, or 0 when it was refused. Leaving out `available` offers the
  // whole block; a smaller number plays a recording that was cut short.
  u32 Run(const orgl::CModelCommandBlockWriter& writer, u32 available = ~0u) {
    ops_.block = writer.GetBytes();
    return orgl::RunModelCommandBlock(Runner(), writer.GetBytes(), available == ~0u ? writer.GetSize() : available);
  }
  // The attachment index is set by hand because the zero left by the initialiser is not the value
  // for "none".
  static S_MODEL_COMMAND_BLOCK Header(u16 dataIndex = 0) {
    S_MODEL_COMMAND_BLOCK h{};
    h.modelDataIndex = dataIndex;
    h.attachmentIndex = orgl::kModelNoAttachment;
    return h;
  }

  FakeOps ops_;
  S_JOINT_TRANSFORM scratch_[4] = {};
  int destination_ = 0;
};

TEST_F(Interpreter, EveryOpcodeConsumesItsOperandsAndReachesItsOperation) {
  struct Step {
    u8 opcode;
    std::string line;
  };
  // Offsets start after the 48-byte header and advance by the table sizes.
  const std::vector<std::vector<Step>> blocks = {
      {{1, "ctx1 @48"}, {2, "ctx2 @88"}, {3, "ctx3 @120"}, {4, "ctx4 @152"}, {5, "ctx5 @168"}, {6, "ctx6 @184"},
       {9, "ctx9 @184"}, {16, "ctx16 @200"}},
      {{17, "ctx17 @48"}, {19, "holder0 op19 @56"}, {20, "holder0 op20 @88"}, {21, "holder0 op21 @112"},
       {22, "holder0 op22 @128"}, {23, "holder0 op23 @152"}, {24, "holder0 op24 @168"}, {26, "holder0 op26 @184"}},
      {{12, "holder1 op12 @48"}, {28, "holder1 op28 @48"}, {29, "holder1 op29 @64"}, {30, "holder1 op30 @80"},
       {11, "setposes"}, {25, "bind"}, {31, ""}, {255, ""}},
  };
  // Each list fills the eight slots of one block. An opcode without operands leaves the offset
  // alone, which is why opcodes 6 and 9 are both logged at 184 in the first list.
  for (const auto& steps : blocks) {
    orgl::CModelCommandBlockWriter writer(Header());
    Log expected;
    u32 size = 48;
    for (const Step& s : steps) {
      ASSERT_TRUE(writer.Add(s.opcode, nullptr));
      // Opcodes 31 and 255 take a slot but reach no operation, so they add no line to the expected
      // log.
      if (!s.line.empty()) expected.push_back(s.line);
      size += orgl::ModelOpOperandSize(s.opcode);
    }
    // Opcode 6 has no operands, so it is the number of slots that refuses it and not the room for
    // its record.
    EXPECT_FALSE(writer.Add(6, nullptr)) << "a block holds eight opcodes";
    ops_.log.clear();
    EXPECT_EQ(Run(writer), size);
    EXPECT_EQ(ops_.log, expected);
  }
}

TEST_F(Interpreter, ZeroOpcodeEndsTheBlock) {
  u8 bytes[128] = {};
  S_MODEL_COMMAND_BLOCK header = Header();
  // The header is filled in directly to put a zero between two opcodes. The size is 48 + 16 = 64;
  // opcode 1 would bring it to 104, which still fits the 128 bytes, so 64 proves the walk stopped
  // at the zero.
  header.opcodes[0] = 4;
  header.opcodes[1] = 0;
  header.opcodes[2] = 1;  // never reached, its operands never counted
  std::memcpy(bytes, &header, sizeof header);
  ops_.block = bytes;
  EXPECT_EQ(orgl::GetModelCommandBlockSize(bytes, sizeof bytes), 64u);
  EXPECT_EQ(orgl::RunModelCommandBlock(Runner(), bytes, sizeof bytes), 64u);
  EXPECT_EQ(ops_.log, (Log{"ctx4 @48"}));
}

TEST_F(Interpreter, BlockRunningPastTheRecordedBytesRunsNothing) {
  orgl::CModelCommandBlockWriter writer(Header());
  writer.Add(6, nullptr);
  writer.Add(1, nullptr);
  // The block is 48 + 0 + 40 = 88 bytes and 80 are offered. Opcode 6 would fit by itself, yet the
  // log stays empty, so the whole block is measured before its first operation runs.
  EXPECT_EQ(Run(writer, writer.GetSize() - 8), 0u);
  // Here even the 48-byte header is incomplete.
  EXPECT_EQ(Run(writer, 40), 0u);
  EXPECT_TRUE(ops_.log.empty());
}

TEST_F(Interpreter, NamedOperationsDecodeTheirOperands) {
  // One layout serves both opcodes: opcode 8 takes all 24 bytes, while the 16-byte record of
  // opcode 7 ends after `a`.
  struct {
    u8 flag;
    u8 pad[7];
    const void* a;
    const void* b;
  } pose{3, {}, nullptr, nullptr}, blended{1, {}, &destination_, &destination_};
  // The mode is looked at first and the variant only splits mode 1: mode 0 with variant 1 still
  // runs mode0, while mode 1 runs mode1 or mode1ex for variant 0 or 1.
  struct {
    void* destination;
    u8 variant;
    u8 mode;
    u8 pad[6];
  } mode0{&destination_, 1, 0, {}}, mode1{&destination_, 0, 1, {}}, mode1ex{&destination_, 1, 1, {}},
      other{&destination_, 0, 2, {}};
  orgl::CModelCommandBlockWriter writer(Header());
  writer.Add(7, &pose);
  writer.Add(8, &blended);
  writer.Add(10, &mode0);
  writer.Add(10, &mode1);
  writer.Add(10, &mode1ex);
  writer.Add(10, &other);
  Run(writer);
  // A null parameter block is passed on for the model to use its default; mode 2 does nothing.
  EXPECT_EQ(ops_.log, (Log{"apply flag3 default", "blended flag1 both", "mode0 dest", "mode1 dest", "mode1ex dest"}));
}

TEST_F(Interpreter, ScratchCopiesFollowTheBoneCountWithinTheScratch) {
  S_JOINT_TRANSFORM outside[6] = {};
  // The two arrays start with different values, 100 to 105 outside and 0 to 3 in the scratch, so
  // each element shows whether it was copied.
  for (int i = 0; i < 6; ++i) outside[i].translation.x = static_cast<f32>(100 + i);
  for (int i = 0; i < 4; ++i) scratch_[i].translation.x = static_cast<f32>(i);
  // Direction 0 copies from `other` into the scratch, direction 1 from the scratch to `other`.
  struct {
    u32 direction;
    u32 pad;
    S_JOINT_TRANSFORM* other;
  } in{0, 0, outside}, out{1, 0, outside};

  // Two bones from the caller into the scratch.
  orgl::CModelCommandBlockWriter load(Header(2));
  load.Add(18, &in);
  Run(load);
  EXPECT_EQ(scratch_[1].translation.x, 101.0f);
  EXPECT_EQ(scratch_[2].translation.x, 2.0f);

  // A bone count from the model file beyond the scratch copies only what the scratch holds.
  orgl::CModelCommandBlockWriter store(Header(6));
  // Six bones are cut to the four the scratch holds: element 3 receives 3, and element 4 keeps its
  // 104.
  store.Add(27, &out);
  Run(store);
  EXPECT_EQ(outside[3].translation.x, 3.0f);
  EXPECT_EQ(outside[4].translation.x, 104.0f);
}

TEST_F(Interpreter, ContextComesFromTheHeader) {
  S_MODEL_COMMAND_BLOCK header = Header(77);
  // The fakes only compare this pointer and never follow it, so any distinct address will do.
  header.model = reinterpret_cast<orgl::CModelObject*>(&destination_);
  header.attachmentValue = 5;
  orgl::CModelCommandBlockWriter writer(header);
  writer.Add(6, nullptr);
  writer.Add(1, nullptr);
  ops_.log.clear();
  Run(writer);
  // Stops the test here if an operation did not run, since the lines below index both vectors.
  ASSERT_EQ(ops_.contexts.size(), 2u);
  EXPECT_EQ(ops_.contexts[0], ops_.contexts[1]) << "one context for the whole block";
  const S_MODEL_OBJECT_CONTEXT& c = ops_.contextCopies[0];
  EXPECT_EQ(c.model, header.model);
  EXPECT_EQ(c.modelDataIndex, 77);
  EXPECT_EQ(c.attachmentValue, 5);
  EXPECT_EQ(c.attachmentIndex, orgl::kModelNoAttachment);
}

}  // namespace
