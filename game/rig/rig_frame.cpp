/*
 * Picks the support joint rig evaluator for a character, decides whether it may run, and runs it
 * on a copy of the parameter block. ChooseSupportJointRigEntry yields an index, GetSupportJointRig
 * turns that into a function from the table or null, and RunSupportJointRig needs a non-null one.
 * Scratch memory comes from an arena kept per thread, which RigBeginScratch must set up on that
 * thread before RigAllocScratch is used.
 */
#include "game/rig/rig_frame.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/rig/rig_network.h"
#include "game/rig/rig_network2.h"
#include "game/rig/rig_param.h"

namespace {

// Not locked: one evaluation at a time per thread.
thread_local orgl::CMemoryAllocator t_rigScratch;

constexpr orgl::S_ALLOCATION_INFO kRigScratchInfo = orgl::AllocInfo(kRigAllocTag);

// Character model ids 628-698 stand for character indices 0-70.
i32 CharaIndexOfModel(i32 modelId) {
  // Model 628 becomes 0 and 698 becomes 70; an id outside the range, such as 627, passes through
  // unchanged.
  return modelId >= 628 && modelId <= 698 ? modelId - 628 : modelId;
}

constexpr bool InRange(i32 v, i32 low, i32 high) { return v >= low && v <= high; }

}  // namespace

orgl::CMemoryAllocator& RigScratchAllocator() { return t_rigScratch; }

void RigBeginScratch(void* buffer, u64 size) {
  assert(reinterpret_cast<uptr>(buffer) % 16 == 0);
  // A buffer too small for one block leaves the arena refusing every request.
  (void)t_rigScratch.Initialize(buffer, size, 4, 4, 16);
}

void* RigAllocScratch(void* release, u64 size) {
  // The old block goes back first so that its room can serve the new request; its contents must no
  // longer be needed.
  t_rigScratch.Free(release);
  return t_rigScratch.AllocAligned(size, 16, &kRigScratchInfo);
}

// Entries 2-62 come from the network's instance table, entries 0, 1 and
// 63-70 from the second share's.
const std::array<RigEvaluatorEntry, kRigEvaluatorCount> RigEvaluatorTable = [] {
  std::array<RigEvaluatorEntry, kRigEvaluatorCount> table{};
  for (i32 entry = kRigNetworkFirstEntry; entry <= kRigNetworkLastEntry; ++entry)
    table[entry] = {RigNetworkEvaluator(entry), FindRigInstance(entry)->jointCount};
  for (const RigSecondShareRow& row : RigSecondShareTable)
    table[row.entry] = {RigSecondShareEvaluator(row.entry), row.instance.jointCount};
  // Catches an entry that neither loop filled. The loop variable is unused when asserts are
  // compiled out.
  for ([[maybe_unused]] const RigEvaluatorEntry& e : table) assert(e.evaluate && e.jointCount > 87);
  return table;
}();

EvaluateSupportJointRig* GetSupportJointRig(i32 index) {
  if (index < 0 || index >= static_cast<i32>(kRigEvaluatorCount)) return nullptr;
  return RigEvaluatorTable[index].evaluate;
}

u32 GetSupportJointRigJointCount(EvaluateSupportJointRig* evaluator) {
  u32 count = 0;
  // One evaluator may stand in several entries, so the largest joint count wins. An evaluator that
  // is not in the table gives 0.
  for (const RigEvaluatorEntry& entry : RigEvaluatorTable)
    if (entry.evaluate == evaluator) count = std::max<u32>(count, entry.jointCount);
  return count;
}

i32 ChooseSupportJointRigEntry(i16 modelId, u32 flagWord, u32 gameMode) {
  i32 entry = kRigEntryNone;
  if (InRange(modelId, 832, 834)) entry = 0;
  if (InRange(modelId, 835, 837)) entry = 1;
  const i32 m = CharaIndexOfModel(modelId);
  // Ids 832-837 lie in neither range and leave here with the 0 or 1 set above; other ids outside
  // both ranges get kRigEntryNone.
  if (!InRange(m, 0, 72) && !InRange(m, 862, 1216)) return entry;
  if (!(flagWord & kRigParamOwnRig)) return 0;
  if (!(flagWord & kRigParamTalks) && gameMode != 0 && !InRange(m, 59, 61) && !InRange(m, 64, 70)) return 0;
  if (InRange(m, 862, 1216)) return 0;
  if (InRange(m, 64, 70)) return m;
  // Indices 0-63 shift by two, so model 630 is index 2 and takes entry 4. Indices 71 and 72 would
  // land past the table and get none.
  return m + 2 < static_cast<i32>(kRigEvaluatorCount) ? m + 2 : kRigEntryNone;
}

bool ShouldRunSupportJointRig(const RigUpdateCharacter& c) {
  if (!c.active) return false;
  // Action 900 lets the rig run, 899 goes on to the exceptions below.
  if (!c.hasAction || c.actionId >= 900) return true;
  // An action below 900 holds the rig, except for these characters.
  if (c.kindFlags & kRigKindSpecial23) return true;
  return c.classId == 0 && (InRange(CharaIndexOfModel(c.modelId), 59, 70) || (c.flagWord & kRigParamTalks));
}

void RunSupportJointRig(EvaluateSupportJointRig* evaluator, const CRigParamResource& block, JointPoseRecord* joints) {
  assert(evaluator && block.GetData());
  assert(block.FitsEvaluators());
  // Zero-filled, so a block shorter than the copy leaves zeros behind it. Its size must not exceed
  // kRigBlockCopySize. The evaluator works on the copy, not on the resource's data.
  alignas(16) f32 copy[kRigBlockCopySize / 4] = {};
  // Lives on the stack for this call alone, so no pointer into it may be kept afterwards.
  alignas(16) u8 scratch[kRigScratchSize];
  std::memcpy(copy, block.GetData(), block.GetSize());
  evaluator(joints, scratch, kRigScratchSize, copy);
}

i32 RigSystemInitialize(RigSystem* system, const RigSystemDescriptor* descriptor) {
  system->word = descriptor->word;
  return 1;
}

RigSystem* CreateRigSystem(orgl::IMemoryAllocator* allocator) {
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  void* memory = allocator->AllocAligned(sizeof(RigSystem), 16, &info);
  if (!memory) return nullptr;
  auto* system = static_cast<RigSystem*>(memory);
  *system = {0, allocator};
  const RigSystemDescriptor descriptor{reinterpret_cast<u64>(allocator)};
  RigSystemInitialize(system, &descriptor);
  return system;
}

void DestroyRigSystem(RigSystem* system) {
  // The system carries the allocator it came from, so its block goes back to the right one; null
  // is ignored.
  if (system) system->allocator->Free(system);
}
