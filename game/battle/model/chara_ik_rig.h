#pragma once
// The character's full-body IK rig: the engine's rig over a copy of the
// model set's working pose, its leg chains reaching for the stage's ground
// under each foot, solved once a frame.
#include <span>

#include "engine/ik/character_ik_rig.h"
#include "game/battle/model/chara_model_set.h"

class CStage;

class CCharaIkRig {
 public:
  CCharaIkRig() = default;
  CCharaIkRig(const CCharaIkRig&) = delete;
  CCharaIkRig& operator=(const CCharaIkRig&) = delete;
  // Built over the skeleton's bind pose; null when memory cannot be had or
  // the skeleton does not carry the rig's body (its limbs' joints in chains).
  [[nodiscard]] static CCharaIkRig* Create(orgl::IMemoryAllocator* allocator, std::span<const PoseJoint> bindPose);
  static void Destroy(CCharaIkRig* rig);

  // Each foot (a leg chain's end) moved up or down by the stage's ground
  // under it against the ground under the character (the origin of `world`,
  // which stands upright), then the rig solved over the records. True when
  // the solved pose was written back.
  bool Update(std::span<PoseJoint> records, const orgl::S_FLOAT_MATRIX44& world, const orgl::S_FLOAT_VECTOR4& facing,
              f32 seconds, const CStage* stage);

  const orgl::CCharacterIkRig* Rig() const { return m_rig; }
  u32 JointCount() const { return m_jointCount; }

 private:
  // The joint's model-space transform from the records' local transforms.
  [[nodiscard]] orgl::S_JOINT_TRANSFORM ModelTransform(std::span<const PoseJoint> records, u32 joint) const;

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::CCharacterIkRig* m_rig = nullptr;
  orgl::S_IK_STAGE_GROUND m_ground{};
  u32* m_parents = nullptr;
  u32 m_jointCount = 0;
  orgl::S_FLOAT_VECTOR4 m_lastFacing{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 m_lastPosition{};
  u8 m_placed = 0;
};
