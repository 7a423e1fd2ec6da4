#pragma once
// The character driver's leg IK: the engine's ground IK controller over a
// copy of the model set's working pose, with the published stage as its
// ground. Standing characters plant both feet on the ground under them.
#include <span>

#include "engine/ik/ground_ik_controller.h"
#include "game/battle/model/chara_model_set.h"

class CStage;

// One leg: the knee's two angle limits (radians), the foot-first, foot-turn,
// rest-up and knee axes, whether the knee is limited, and the hip, knee,
// ankle and foot-end skeleton joints.
struct SCharaLegIkLeg {
  f32 kneeLower = 0.0f, kneeUpper = 0.0f;
  orgl::S_FLOAT_VECTOR4 axes[4] = {};
  u8 limited = 0;
  u32 joints[4] = {};
};

struct SCharaLegIkConfig {
  SCharaLegIkLeg legs[2];
};

// Solve modes of the character's leg IK.
enum ECharaLegIkMode : u32 {
  eLEG_IK_STAND = 0,    // both feet planted on the ground
  eLEG_IK_MOVE = 1,     // the motion's legs; the ground is picked up again afresh
  eLEG_IK_NONE = 2,     // nothing solved
  eLEG_IK_AIRBORNE = 3, // the motion's legs (in the air or held)
};

class CCharaLegIk {
 public:
  CCharaLegIk() = default;
  CCharaLegIk(const CCharaLegIk&) = delete;
  CCharaLegIk& operator=(const CCharaLegIk&) = delete;
  // Null when memory cannot be had or the joint count is 0.
  [[nodiscard]] static CCharaLegIk* Create(orgl::IMemoryAllocator* allocator, u32 jointCount);
  static void Destroy(CCharaLegIk* ik);

  // False when a joint is outside the skeleton or the legs cannot be set up
  // over the pose (the previous configuration is kept then).
  [[nodiscard]] bool Configure(const SCharaLegIkConfig& config);
  // Copies the records (local transforms) and parents in; false, nothing
  // read, when they are shorter than the skeleton or a parent does not
  // precede its joint.
  [[nodiscard]] bool SetPose(std::span<PoseJoint> records, const i16* parents, const orgl::S_FLOAT_MATRIX44& world);
  // Stand: solves both legs toward the stage's ground with the reference
  // point `referenceHeight` above the root joint. Other modes solve nothing
  // and drop the smoothed ground, so the next stand starts from the ground
  // as it is. True when the pose changed.
  bool Solve(u32 mode, f32 referenceHeight, const CStage* stage);
  // The solved local transforms back into the records; the records' parent
  // words are kept. False, nothing written, when the span is shorter than
  // the skeleton or the solved pose is not finite.
  [[nodiscard]] bool WriteBack(std::span<PoseJoint> records);

  // The foot solver turns each foot toward the ground's normal; off, the
  // feet keep the motion's turn and only the heights are met. The model's
  // switch (`enabled`) holds across solves; each solve turns it on only for
  // a standing pose.
  void EnableFootSolver(bool enabled) { m_footSolverEnabled = enabled ? 1 : 0; }
  bool FootSolverEnabled() const { return m_footSolverEnabled != 0; }

  bool IsConfigured() const { return m_configured != 0; }
  u32 JointCount() const { return m_jointCount; }
  const orgl::CGroundIkController* Controller() const { return m_controller; }

 private:
  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CGroundIkController* m_controller = nullptr;
  orgl::S_IK_STAGE_GROUND m_ground{};
  orgl::S_FLOAT_MATRIX44 m_world{};
  u32* m_parents = nullptr;
  u8* m_scratch = nullptr;
  u64 m_scratchBytes = 0;
  u32 m_jointCount = 0;
  u8 m_configured = 0;
  u8 m_posed = 0;
  u8 m_footSolverEnabled = 1;
};

// The bone records as the IK reads and writes them (the same layout).
std::span<orgl::S_IK_POSE_RECORD> AsIkPoseRecords(std::span<PoseJoint> records);

// The stage's ground height and normal under a position, as the leg IK's
// ground query asks for them (stage: a CStage; null: flat ground at 0).
f32 StageGroundForLegIk(void* stage, const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* normal);
// The same height with the normal straight up (the feet are not turned).
f32 StageGroundLevelForLegIk(void* stage, const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* normal);

// The leg IK set-up of every character body: knee limits -3pi/4 and
// -3pi/40, the axes (1,0,0), (0,0,1), (0,1,0), (0,0,-1), limited knees, and
// the given skeleton joints (hip, knee, ankle, foot end) of each leg.
[[nodiscard]] SCharaLegIkConfig MakeCharaLegIkConfig(const u32 (&left)[4], const u32 (&right)[4]);
