#pragma once
// The frame every support-joint rig evaluator shares: the joint pose records
// it rewrites, the scratch arena its temporaries come from, the table of the
// 71 evaluators, the choice of a character's entry and the per-update call.
#include <array>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "platform/types.h"

class CRigParamResource;

// The local pose of one skeleton joint as the model object keeps it.
struct JointPoseRecord {
  f32 scale[3];
  i32 parent;                         // negative for a root
  orgl::S_FLOAT_QUATERNION rotation;  // relative to the parent
  orgl::S_FLOAT_VECTOR4 translation;  // in the parent's frame, before its scale; w carried along
};
static_assert(sizeof(JointPoseRecord) == 48);

constexpr u32 kRigEvaluatorCount = 71;
constexpr u32 kRigScratchSize = 32768;
constexpr u32 kRigBlockCopySize = 5120;
constexpr u32 kRigAllocTag = 822;
constexpr u32 kRigFirstSecondaryJoint = 62;
constexpr u32 kRigSecondaryJointCount = 26;
constexpr i32 kRigEntryNone = -1;

// (joints, scratch, scratch size, private block copy).
using EvaluateSupportJointRig = void(JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* block);

// ---- Scratch arena ---------------------------------------------------------

// This thread's scratch allocator. Each thread that evaluates rigs (battle,
// event actors, the model preview) has its own, so evaluations on two
// threads never share one.
orgl::CMemoryAllocator& RigScratchAllocator();
// Lays this thread's allocator over a 16-byte aligned buffer (16-byte
// alignment, 16-byte size classes, 16 classes); every earlier block is
// dropped without being freed.
void RigBeginScratch(void* buffer, u64 size);
// Frees `release` (when not null), then takes a 16-byte aligned block of
// `size` bytes tagged 822; null when the arena is exhausted.
[[nodiscard]] void* RigAllocScratch(void* release, u64 size);

// ---- Evaluator table and entry choice ---------------------------------------

struct RigEvaluatorEntry {
  EvaluateSupportJointRig* evaluate;  // never null
  u16 jointCount;                     // the gather count and the length of its joint mask
};
extern const std::array<RigEvaluatorEntry, kRigEvaluatorCount> RigEvaluatorTable;

// The evaluator of entry 0-70; null for other indices.
EvaluateSupportJointRig* GetSupportJointRig(i32 index);
// How many joints `evaluator` gathers (the longest mask of the entries it
// serves); 0 for a function that is not in the table.
u32 GetSupportJointRigJointCount(EvaluateSupportJointRig* evaluator);

// The bits of the model-set parameters' flag word and the character's kind
// flags that the rig choice reads (the battle asserts they are its own).
inline constexpr u32 kRigParamOwnRig = 1u << 3;    // the model has its own rig
inline constexpr u32 kRigParamTalks = 1u << 11;    // the own rig applies in every game mode and action
inline constexpr u32 kRigKindSpecial23 = 1u << 23;  // the rig runs whatever the action

// The entry of a character's model: model id (signed 16-bit), the
// character's flag word and the game mode word (0: the default mode);
// kRigEntryNone when the model has no rig.
i32 ChooseSupportJointRigEntry(i16 modelId, u32 flagWord, u32 gameMode);

// ---- Per-update call --------------------------------------------------------

// What the battle world's update knows of a character when it decides on
// the rig.
struct RigUpdateCharacter {
  bool active = false;      // top bit of the first state-flag word
  bool hasAction = false;   // a current action record exists
  i32 actionId = 0;
  u8 classId = 0;
  u32 kindFlags = 0;  // kRigKind*
  i16 modelId = 0;
  u32 flagWord = 0;  // kRigParam*
};
// True when the update evaluates the character's rig this frame (the model
// set holding both an evaluator and a block is the caller's test).
bool ShouldRunSupportJointRig(const RigUpdateCharacter& character);

// One evaluation as every call site makes it: the block's bytes copied into
// a private 16-byte aligned 5,120-byte buffer and a 32,768-byte scratch,
// both in this frame. The caller checks the block fits the evaluators.
void RunSupportJointRig(EvaluateSupportJointRig* evaluator, const CRigParamResource& block, JointPoseRecord* joints);

// ---- Rig system object ------------------------------------------------------

struct RigSystemDescriptor {
  u64 word;
};
// The object the game resource manager creates at start-up; no evaluation
// reads it.
struct RigSystem {
  u64 word;
  orgl::IMemoryAllocator* allocator;
};
static_assert(sizeof(RigSystem) == 16);

// Copies the descriptor's word; always 1.
i32 RigSystemInitialize(RigSystem* system, const RigSystemDescriptor* descriptor);
// Takes the object from `allocator` (tag 45) and initialises it with that
// allocator as the descriptor word; null when the allocation fails.
[[nodiscard]] RigSystem* CreateRigSystem(orgl::IMemoryAllocator* allocator);
// Frees the object through the allocator recorded in it; null does nothing.
void DestroyRigSystem(RigSystem* system);
