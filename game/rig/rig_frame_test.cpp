/*
 * Checks the scratch arena, the evaluator table, the choice of entry, the per-update gate and the
 * evaluation call through their public functions. The arena test states the exact block layout, so
 * it depends on the allocator's bookkeeping sizes. The evaluation test passes its own evaluator,
 * which records its arguments in a global and then overwrites its block, so that the resource can
 * be compared afterwards. The tests that use a heap end by requiring that none of it is still in
 * use.
 */
#include "game/rig/rig_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/rig/rig_param.h"
#include "game/rig/rig_test_support.h"
#include "tools/fixtures/rig_data.h"

namespace rig_frame_test {

TEST(RigScratch, BlocksFollowEachOtherAndEvaluationsReuseThem) {
  auto buffer = std::make_unique<rig_test::RigScratchBuffer>();
  u8* base = buffer->bytes;
  const u64 sizes[] = {100, 16, 0, 4096, 1};
  u8* first[5];
  for (int run = 0; run < 2; ++run) {
    RigBeginScratch(base, kRigScratchSize);
    // The first block starts 160 bytes in, and each later one 32 bytes past the rounded end of the
    // one before: 160, 304, 352, 400 and 4528 for these sizes.
    u8* expected = base + 160;
    for (int i = 0; i < 5; ++i) {
      u8* block = static_cast<u8*>(RigAllocScratch(nullptr, sizes[i]));
      EXPECT_EQ(block, expected) << i;
      if (run == 0) first[i] = block;
      // The second run lays the allocator over the same buffer without freeing anything, so equal
      // addresses show that the old blocks were dropped.
      EXPECT_EQ(block, first[i]);
      // An empty request still takes 16 bytes, which the general rounding would turn into 0.
      const u64 rounded = sizes[i] == 0 ? 16 : (sizes[i] + 15) & ~u64{15};
      expected = block + rounded + 32;
      EXPECT_EQ(RigScratchAllocator().GetBlockHeader(block)->tag, kRigAllocTag);
    }
  }
  // Releasing the last block lets the next request take its place.
  void* last = RigAllocScratch(nullptr, 64);
  EXPECT_EQ(RigAllocScratch(last, 64), last);
  // Headers and live blocks already use part of the buffer, so a request for its full size must
  // fail.
  EXPECT_EQ(RigAllocScratch(nullptr, kRigScratchSize), nullptr);
}

TEST(RigEvaluatorTable, LookupAndEntryChoice) {
  EXPECT_EQ(GetSupportJointRig(-1), nullptr);
  EXPECT_EQ(GetSupportJointRig(71), nullptr);
  EXPECT_EQ(GetSupportJointRig(27), RigEvaluatorTable[27].evaluate);
  EXPECT_EQ(RigEvaluatorTable[7].jointCount, 133u);
  EXPECT_EQ(GetSupportJointRigJointCount(GetSupportJointRig(7)), 133u);
  EXPECT_EQ(GetSupportJointRigJointCount(GetSupportJointRig(66)), RigEvaluatorTable[66].jointCount);
  EXPECT_EQ(GetSupportJointRigJointCount(nullptr), 0u);

  struct Case {
    i16 modelId;
    u32 flags;
    u32 mode;
    i32 entry;
  };
  // 0x8 is kRigParamOwnRig, 0x800 is kRigParamTalks and 0x808 is both. Models 638 and 10 with 0x8
  // alone get entry 12 in mode 0 but entry 0 in mode 1, while 633 with both bits keeps entry 7 in
  // both modes.
  const Case cases[] = {
      {833, 0, 0, 0},       {836, 0, 0, 1},         {838, 0x8, 0, kRigEntryNone},
      {633, 0x808, 0, 7},   {633, 0x808, 1, 7},     {694, 0x8, 0, 66},
      {694, 0x8, 1, 66},    {688, 0x8, 0, 62},      {688, 0x8, 1, 62},
      {638, 0x8, 0, 12},    {10, 0x8, 0, 12},       {638, 0x8, 1, 0},
      {10, 0x8, 1, 0},      {638, 0x800, 0, 0},     {10, 0, 0, 0},
      {900, 0x8, 0, 0},     {1216, 0x8, 0, 0},      {1216, 0, 0, 0},
      {1217, 0x8, 0, kRigEntryNone},                {71, 0x8, 0, kRigEntryNone},
      {72, 0x8, 0, kRigEntryNone},                  {690, 0x8, 0, 64},
      {691, 0x8, 0, 65},    {698, 0x8, 1, 70},      {-5, 0x8, 0, kRigEntryNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseSupportJointRigEntry(c.modelId, c.flags, c.mode), c.entry)
        << c.modelId << " flags " << c.flags << " mode " << c.mode;
}

TEST(RigUpdateGate, ActionsBelow900HoldTheRigExceptForSomeCharacters) {
  struct Case {
    RigUpdateCharacter character;
    bool run;
  };
  auto make = [](bool hasAction, i32 action, u8 classId, u32 kind, i16 model, u32 flags) {
    RigUpdateCharacter c;
    c.active = true;
    c.hasAction = hasAction;
    c.actionId = action;
    c.classId = classId;
    c.kindFlags = kind;
    c.modelId = model;
    c.flagWord = flags;
    return c;
  };
  RigUpdateCharacter inactive = make(false, 0, 1, 0, 638, 0);
  // Having no action lets an active character's rig run, so only the cleared flag can make this
  // case fail.
  inactive.active = false;
  // Actions 899 and 900 mark the threshold. The other active cases with an action stay at 899:
  // 0x800000 is kRigKindSpecial23, and class 0 runs with models 687 and 70 or with the 0x800 flag,
  // while class 1 with model 688 and that flag doesn't.
  const Case cases[] = {
      {make(true, 899, 1, 0, 638, 0), false},      {make(true, 900, 1, 0, 638, 0), true},
      {make(false, 0, 1, 0, 638, 0), true},        {make(true, 899, 1, 0x800000, 638, 0), true},
      {make(true, 899, 0, 0, 628 + 59, 0), true},  {make(true, 899, 0, 0, 70, 0), true},
      {make(true, 899, 0, 0, 638, 0x800), true},   {make(true, 899, 0, 0, 638, 0), false},
      {make(true, 899, 1, 0, 628 + 60, 0x800), false}, {inactive, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ShouldRunSupportJointRig(cases[i].character), cases[i].run) << i;
}

// What the test evaluator saw of its call.
struct SeenCall {
  bool called = false;
  bool scratchAligned = false;
  bool blockAligned = false;
  u64 scratchSize = 0;
  std::vector<u8> block;
};
// A global, because an evaluator is a plain function pointer whose arguments have no room for test
// state.
SeenCall g_seen;

void ScribblingEvaluator(JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* block) {
  g_seen.called = true;
  g_seen.scratchAligned = reinterpret_cast<uptr>(scratch) % 16 == 0;
  g_seen.blockAligned = reinterpret_cast<uptr>(block) % 16 == 0;
  g_seen.scratchSize = scratchSize;
  // The bytes must be saved before the fill below destroys them.
  g_seen.block.assign(reinterpret_cast<u8*>(block), reinterpret_cast<u8*>(block) + kRigParamMinSize);
  std::memset(block, 0x5a, kRigBlockCopySize);
  joints[62].scale[0] = 9.0f;
}

TEST(RigUpdateCall, CopiesTheBlockAndLendsAlignedScratch) {
  rig_test::CRigTestHeap heap;
  const std::vector<u8> bytes = talv::fixtures::BuildRigParamBlock(4400, 3);
  CRigParamResource* block = CRigParamResource::Create(bytes.data(), static_cast<u32>(bytes.size()), heap.Get());
  ASSERT_NE(block, nullptr);
  std::vector<JointPoseRecord> joints = rig_test::Skeleton(120, 1);
  g_seen = {};
  RunSupportJointRig(ScribblingEvaluator, *block, joints.data());
  EXPECT_TRUE(g_seen.called);
  EXPECT_TRUE(g_seen.scratchAligned);
  EXPECT_TRUE(g_seen.blockAligned);
  EXPECT_EQ(g_seen.scratchSize, kRigScratchSize);
  EXPECT_EQ(std::memcmp(g_seen.block.data(), bytes.data(), kRigParamMinSize), 0);
  // The evaluator filled its block with 0x5a, so unchanged resource bytes show that it worked on a
  // copy. The joints are the caller's own and keep its write.
  EXPECT_EQ(std::memcmp(block->GetData(), bytes.data(), bytes.size()), 0);
  EXPECT_EQ(joints[62].scale[0], 9.0f);
  orgl::ReleaseOwnedResource(block);
  EXPECT_EQ(heap.Get()->GetUsedSize(), 0u);
}

TEST(RigSystemObject, CreatedFromAndFreedIntoItsAllocator) {
  rig_test::CRigTestHeap heap;
  RigSystem* system = CreateRigSystem(heap.Get());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->allocator, heap.Get());
  EXPECT_EQ(system->word, reinterpret_cast<u64>(heap.Get()));
  const RigSystemDescriptor other{42};
  // Initialising again replaces the word but not the recorded allocator, which DestroyRigSystem
  // needs to free the object.
  EXPECT_EQ(RigSystemInitialize(system, &other), 1);
  EXPECT_EQ(system->word, 42u);
  DestroyRigSystem(system);
  EXPECT_EQ(heap.Get()->GetUsedSize(), 0u);
}

}  // namespace rig_frame_test
