#pragma once
// The second share of RigEvaluatorTable: entries 0, 1 and 63-70. They run
// the network of rig_network.h with the roll constraint node and differ
// from its rows only in their mask lengths and, in entry 66, in the roll
// gains (none). One row per entry, one generated entry point per row.
#include <array>

#include "game/rig/rig_network.h"
#include "platform/types.h"

constexpr u32 kRigSecondShareEntryCount = 10;

struct RigSecondShareRow {
  i32 entry;
  RigInstance instance;
};

template <size_t kLength>
constexpr RigInstance RigNoRollRow(const std::array<u8, kLength>& mask) {
  return {mask.data(), static_cast<u16>(kLength), RigConstraintVariant::kNode, RigWeightsPattern::kNoRoll};
}

inline constexpr std::array<RigSecondShareRow, kRigSecondShareEntryCount> RigSecondShareTable = {{
    {0, RigNodeRow(RigJointMaskA)},     // model ids 832-834, 862-1216 and the fallback
    {1, RigNodeRow(RigJointMaskA)},     // model ids 835-837
    {63, RigNodeRow(RigJointMaskG)},    // chara index 61
    {64, RigNodeRow(RigJointMaskF)},    // chara indices 64 and 62
    {65, RigNodeRow(RigJointMaskF)},    // chara indices 65 and 63
    {66, RigNoRollRow(RigJointMaskF)},  // chara index 66
    {67, RigNodeRow(RigJointMaskF)},
    {68, RigNodeRow(RigJointMaskF)},
    {69, RigNodeRow(RigJointMaskI)},
    {70, RigNodeRow(RigJointMaskF)},
}};

// The row of entry 0, 1 or 63-70; null for other entries.
const RigInstance* FindRigSecondShareInstance(i32 entry);

// The generated entry point of entry 0, 1 or 63-70; null for other entries.
EvaluateSupportJointRig* RigSecondShareEvaluator(i32 entry);
