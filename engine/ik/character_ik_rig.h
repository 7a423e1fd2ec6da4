#pragma once
// The per-character full-body IK rig: a dynamic link tree over the body
// joints of a humanoid skeleton, aligned each frame to the ground below the
// character, leaning the hips and chest into turns through a second-order
// follower, with two leg and two arm hinge chains.
#include <span>

#include "engine/ik/chain_solvers.h"
#include "engine/ik/fbik_dynamic.h"

namespace orgl {

// What a ground probe reports.
struct S_IK_GROUND_HIT {
  f32 heightDifference;  // point's height above the ground
  S_FLOAT_VECTOR4 point;
  S_FLOAT_VECTOR4 normal;
};

// A ground probe below a point: false when there is none within maxDrop.
using IkRigGroundProbe = bool (*)(void* context, const S_FLOAT_VECTOR4& point, f32 maxDrop, S_IK_GROUND_HIT* hit);

// The stage's ground query: the ground height below the position and its
// normal.
struct S_IK_STAGE_GROUND {
  f32 (*getGroundHeight)(void* stage, const S_FLOAT_VECTOR4& position, S_FLOAT_VECTOR4* normal);
  void* stage;  // null: flat ground at height 0
};

// Asks the stage (an S_IK_STAGE_GROUND, or null for none) from 1000 units
// above the point. Fails when the point lies more than 1 unit beyond maxDrop
// above the ground.
bool ProbeGround(void* context, const S_FLOAT_VECTOR4& point, f32 maxDrop, S_IK_GROUND_HIT* hit);

// A model's bones as the rig reads and writes them.
struct S_IK_MODEL_BONES {
  std::span<S_IK_POSE_RECORD> records;
  std::span<const u32> parents;
};

// Second-order follower: value b follows target a.
struct S_IK_FOLLOWER {
  f32 target, value, velocity, step, spring, damping;
};
void StepFollower(S_IK_FOLLOWER* follower);

inline constexpr u32 kIkRigLinkCount = 16;
inline constexpr u32 kIkRigFirstJoint = 2, kIkRigLastJoint = 20;

// One row of the body table.
struct S_IK_BODY_LINK {
  u32 first, second;      // skeleton joints; equal: the given length is used
  f32 length;             // 0: measured between the joints
  f32 widthA, widthB;
  S_FLOAT_VECTOR4 centre;  // w 1: given offset; w 0: half the length
};
extern const S_IK_BODY_LINK kIkBodyTable[kIkRigLinkCount];

struct S_IK_RIG_CHAIN {
  IkHingeElement elements[3];
  S_FLOAT_VECTOR4 target;  // model space; set by the owner
  u8 active;               // solved while the chains are on
};

class CCharacterIkRig {
 public:
  enum { kLegLeft, kLegRight, kArmLeft, kArmRight, kChainCount };
  static constexpr f32 kDefaultParams[7] = {145, 55, 90, -40, 171, 40, 15};
  static constexpr f32 kDefaultLeanMultiplier = 0.31415927f;
  static constexpr f32 kDefaultSecondValue = 200.0f;
  static constexpr f32 kDefaultReach = 1e20f;
  static constexpr f32 kChainBendLimit = 2.984513f;

  // Allocated (tag 45) and initialised over the skeleton; null when the
  // skeleton lacks a body joint, a chain's joints do not hang one from the
  // other, memory cannot be had, or the tree cannot be built.
  [[nodiscard]] static CCharacterIkRig* Create(IMemoryAllocator* allocator, const S_IK_MODEL_BONES& skeleton,
                                               void* sceneContext);
  static void Destroy(CCharacterIkRig* rig);

  [[nodiscard]] bool Initialize(const S_IK_MODEL_BONES& skeleton);

  // Once a frame: reads the model's bones, aligns to the ground, steps the
  // lean follower, solves the tree when the chains are on, and writes the
  // result back. The model keeps its bones when the solve fails.
  void Update(const S_IK_MODEL_BONES& model, f32 blend, f32 step, const S_FLOAT_MATRIX44& character,
              const S_FLOAT_VECTOR4& facingA, const S_FLOAT_VECTOR4& facingB, f32 speed);

  // The frame on the ground below the position: rows side, up, forward,
  // origin. 0, or −1 when the facing has no horizontal extent or a probe
  // finds no ground.
  i32 ComputeGroundFrame(const S_FLOAT_VECTOR4& position, const S_FLOAT_VECTOR4& facing, const f32* p,
                         S_FLOAT_MATRIX44* frame) const;
  // Rows side, up and forward from a unit slope direction; world up blended
  // in by `blend`. A slope along world up keeps the flat basis of `facing`.
  static void BuildSlopeBasis(const S_FLOAT_VECTOR4& slope, const S_FLOAT_VECTOR4& facing, f32 blend,
                              S_FLOAT_MATRIX44* frame);
  // out := inverse of the ground frame below `frame` (leaned when the chains
  // are on); the identity when that frame is missing or singular.
  bool AlignToGround(f32 lean, const S_FLOAT_MATRIX44& frame, S_FLOAT_MATRIX44* out) const;
  // The orientation targets of links 9 and 0 and, with the second flag, the
  // centre-of-mass target.
  void SetBodyTargets();

  IMemoryAllocator* m_allocator = nullptr;
  CPose* m_inputPose = nullptr;
  CPose* m_treePose = nullptr;
  CFbIkDynamicLinkTree* m_tree = nullptr;
  u32 m_jointCount = 0;
  f32 m_params[7] = {};
  IkRigGroundProbe m_probe = nullptr;
  f32 m_reach = 0;
  void* m_probeContext = nullptr;
  f32 m_leanMultiplier = 0;
  f32 m_secondValue = 0;
  f32 m_slopeBlend = 0;
  u8 m_chainsOn = 0;
  u8 m_secondFlag = 0;
  S_IK_RIG_CHAIN m_chains[kChainCount] = {};
  S_FLOAT_VECTOR4 m_position{};
  S_FLOAT_VECTOR4 m_facing{0, 0, 1, 0};
  f32 m_leanAngle = 0;
  S_IK_FOLLOWER m_follower{};
  S_FLOAT_MATRIX44 m_groundAlignment{};
  FbIkConstraint m_bodyTargets[2] = {};
  i32 m_bodyTargetCount = 0;
  FbIkDynamicConstraint m_centreTargets[1] = {};
  i32 m_centreTargetCount = 0;
  u8 m_lastWritten = 0;  // the last Update wrote the tree's pose back
  u8* m_scratch = nullptr;
  u64 m_scratchSize = 0;

 private:
  void Release();
};

}  // namespace orgl
