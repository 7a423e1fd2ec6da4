/*
 * Finds a share row by entry number and hands out its instance or the function generated for it.
 * Both lookups go through one linear search, so the two agree on the row, and an absent entry
 * comes back as null.
 */
#include "game/rig/rig_network2.h"

#include <utility>

namespace {

constexpr i32 SecondShareRowOf(i32 entry) {
  // Row and entry numbers differ because the entries have a gap: entry 63 sits in row 2, and entry
  // 5 gives −1.
  for (u32 row = 0; row < kRigSecondShareEntryCount; ++row)
    if (RigSecondShareTable[row].entry == entry) return static_cast<i32>(row);
  return -1;
}

template <u32 kRow>
void EvaluateSecondShareRow(JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* block) {
  RunRigNetwork(RigSecondShareTable[kRow].instance, joints, scratch, scratchSize, block);
}

template <u32... kRows>
constexpr std::array<EvaluateSupportJointRig*, kRigSecondShareEntryCount> MakeSecondShareEntryPoints(
    std::integer_sequence<u32, kRows...>) {
  return {&EvaluateSecondShareRow<kRows>...};
}

constexpr std::array<EvaluateSupportJointRig*, kRigSecondShareEntryCount> kSecondShareEntryPoints =
    MakeSecondShareEntryPoints(std::make_integer_sequence<u32, kRigSecondShareEntryCount>{});

}  // namespace

const RigInstance* FindRigSecondShareInstance(i32 entry) {
  const i32 row = SecondShareRowOf(entry);
  return row < 0 ? nullptr : &RigSecondShareTable[row].instance;
}

EvaluateSupportJointRig* RigSecondShareEvaluator(i32 entry) {
  const i32 row = SecondShareRowOf(entry);
  return row < 0 ? nullptr : kSecondShareEntryPoints[row];
}
