#pragma once
// The rig network every support-joint rig evaluator runs between its gather
// and its scatter, the nine joint masks, and the instance table that binds
// entries 2-62 of RigEvaluatorTable to a mask and a constraint-node variant.
// Entries are data: one network function, one row per entry, and one
// generated entry point per row.
#include <array>

#include "game/rig/rig_frame.h"
#include "platform/types.h"

// Every mask selects joints 0-6, 9-20 and 61-87; only the length differs.
template <u16 kLength>
constexpr std::array<u8, kLength> MakeRigJointMask() {
  std::array<u8, kLength> mask{};
  for (u32 j = 0; j < kLength; ++j) mask[j] = (j <= 6 || (j >= 9 && j <= 20) || (j >= 61 && j <= 87)) ? 1 : 0;
  return mask;
}
inline constexpr auto RigJointMaskA = MakeRigJointMask<120>();
inline constexpr auto RigJointMaskB = MakeRigJointMask<133>();
inline constexpr auto RigJointMaskC = MakeRigJointMask<127>();
inline constexpr auto RigJointMaskD = MakeRigJointMask<123>();
inline constexpr auto RigJointMaskE = MakeRigJointMask<121>();
inline constexpr auto RigJointMaskF = MakeRigJointMask<118>();
inline constexpr auto RigJointMaskG = MakeRigJointMask<126>();
inline constexpr auto RigJointMaskH = MakeRigJointMask<124>();
inline constexpr auto RigJointMaskI = MakeRigJointMask<122>();

enum class RigConstraintVariant : u8 { kNode, kAlt };
// The 14-float constraint weights record: usual (roll gains 0.4, 0.3), no
// roll (entry 66), and the Alt pattern (floor h on the aim items).
enum class RigWeightsPattern : u8 { kUsual, kNoRoll, kAlt };

struct RigInstance {
  const u8* mask;
  u16 jointCount;  // the mask's length and the gather's count
  RigConstraintVariant variant;
  RigWeightsPattern pattern;
};

constexpr i32 kRigNetworkFirstEntry = 2;
constexpr i32 kRigNetworkLastEntry = 62;
constexpr u32 kRigNetworkEntryCount = kRigNetworkLastEntry - kRigNetworkFirstEntry + 1;

template <size_t kLength>
constexpr RigInstance RigNodeRow(const std::array<u8, kLength>& mask) {
  return {mask.data(), static_cast<u16>(kLength), RigConstraintVariant::kNode, RigWeightsPattern::kUsual};
}
template <size_t kLength>
constexpr RigInstance RigAltRow(const std::array<u8, kLength>& mask) {
  return {mask.data(), static_cast<u16>(kLength), RigConstraintVariant::kAlt, RigWeightsPattern::kAlt};
}

// Row e − 2 binds entry e.
inline constexpr std::array<RigInstance, kRigNetworkEntryCount> RigInstanceTable = {
      RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskE), RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),   // 2-5
      RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskB), RigNodeRow(RigJointMaskC), RigAltRow(RigJointMaskF),   // 6-9
      RigNodeRow(RigJointMaskD), RigNodeRow(RigJointMaskD), RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF),  // 10-13
      RigNodeRow(RigJointMaskG), RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF),  // 14-17
      RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskE), RigNodeRow(RigJointMaskI),  // 18-21
      RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),   // 22-25
      RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),   // 26-29
      RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskI), RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),   // 30-33
      RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF),  // 34-37
      RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskE),  // 38-41
      RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),  RigAltRow(RigJointMaskF),   // 42-45
      RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF),  // 46-49
      RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF), RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskI),  // 50-53
      RigAltRow(RigJointMaskF),  RigNodeRow(RigJointMaskG), RigNodeRow(RigJointMaskH), RigNodeRow(RigJointMaskI),  // 54-57
      RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskI), RigNodeRow(RigJointMaskF), RigNodeRow(RigJointMaskF),  // 58-61
      RigNodeRow(RigJointMaskF),                                                                       // 62
};

// The row of entry 2-62; null for other entries.
const RigInstance* FindRigInstance(i32 entry);

// The constraint weights record of a pattern, h = block float 1076.
void RigFillConstraintWeights(RigWeightsPattern pattern, f32 h, f32 weights[14]);

// One evaluation of `instance`: scratch over (scratch, scratchSize),
// gather, the network on the block copy, scatter of joints 62-87. A result
// that is not finite, or whose axis rows the scatter cannot normalise, is
// replaced by the joint's gathered matrix, so the joint keeps its animated
// pose. Stops before the scatter when the scratch cannot hold the work.
void RunRigNetwork(const RigInstance& instance, JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* block);

// The generated entry point of entry 2-62; null for other entries.
EvaluateSupportJointRig* RigNetworkEvaluator(i32 entry);
