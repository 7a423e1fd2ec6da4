// The character's full-body IK rig over the engine's character IK rig.
#include "game/battle/model/chara_ik_rig.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle/model/chara_leg_ik.h"

namespace {

// Update visits just these two chains, so the rig's other chains keep the target and active state
// they already have.
constexpr u32 kLegChains[] = {orgl::CCharacterIkRig::kLegLeft, orgl::CCharacterIkRig::kLegRight};

// The matrix holds its axes in rows 0 to 2 and its translation in row 3, and p.w is ignored
// because p is taken as a point. With identity axes and m[3][1] = -12, a point at y = 5 comes out
// at y = -7.
orgl::S_FLOAT_VECTOR4 ToWorld(const orgl::S_FLOAT_MATRIX44& m, const orgl::S_FLOAT_VECTOR4& p) {
  orgl::S_FLOAT_VECTOR4 out{};
  for (u32 c = 0; c < 3; ++c) (&out.x)[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
  out.w = 1.0f;
  return out;
}

}  // namespace

CCharaIkRig* CCharaIkRig::Create(orgl::IMemoryAllocator* allocator, std::span<const PoseJoint> bindPose) {
  if (!allocator || bindPose.empty()) return nullptr;
  CCharaIkRig* owner = orgl::NewObject<CCharaIkRig>(allocator, orgl::kAllocTagGame);
  if (!owner) return nullptr;
  // Set before anything can fail, because Destroy takes the allocator from the object it frees.
  owner->m_allocator = allocator;
  owner->m_jointCount = static_cast<u32>(bindPose.size());
  owner->m_ground = {StageGroundForLegIk, nullptr};
  owner->m_parents = static_cast<u32*>(allocator->Alloc(u64{owner->m_jointCount} * sizeof(u32), &orgl::kAllocInfoGame));
  if (!owner->m_parents) {
    Destroy(owner);
    return nullptr;
  }
  for (u32 j = 0; j < owner->m_jointCount; ++j)
    owner->m_parents[j] = bindPose[j].parent < 0 ? orgl::kNoParentJoint : static_cast<u32>(bindPose[j].parent);
  // The rig reads (and normalises) a copy: the bind pose is the model data's.
  std::vector<PoseJoint> copy(bindPose.begin(), bindPose.end());
  owner->m_rig = orgl::CCharacterIkRig::Create(allocator, {AsIkPoseRecords(copy), {owner->m_parents, owner->m_jointCount}},
                                               &owner->m_ground);
  if (!owner->m_rig) {
    Destroy(owner);
    return nullptr;
  }
  owner->m_rig->m_chainsOn = 1;
  return owner;
}

void CCharaIkRig::Destroy(CCharaIkRig* owner) {
  if (!owner) return;
  orgl::IMemoryAllocator* allocator = owner->m_allocator;
  orgl::CCharacterIkRig::Destroy(owner->m_rig);
  if (owner->m_parents) allocator->Free(owner->m_parents);
  orgl::DeleteObject(allocator, owner);
}

orgl::S_JOINT_TRANSFORM CCharaIkRig::ModelTransform(std::span<const PoseJoint> records, u32 joint) const {
  // Root first down to the joint; parents precede their children, so the
  // walk is no longer than the skeleton.
  u32 path[64];
  u32 depth = 0;
  // The walk climbs from the joint to the root, and the loop below reads the path backwards. For
  // joint 5 under 2 under 0 the path is {5, 2, 0}, composed as 0, 2, 5.
  for (u32 j = joint; j != orgl::kNoParentJoint && depth < std::size(path); j = m_parents[j]) path[depth++] = j;
  orgl::S_JOINT_TRANSFORM model{{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 0}};
  while (depth > 0) {
    const PoseJoint& r = records[path[--depth]];
    orgl::S_JOINT_TRANSFORM local{{r.position[0], r.position[1], r.position[2], 1.0f},
                                  {r.rotation[0], r.rotation[1], r.rotation[2], r.rotation[3]},
                                  {r.scale[0], r.scale[1], r.scale[2], 0.0f}};
    orgl::ComposeTransform(&model, &model, &local);
  }
  return model;
}

bool CCharaIkRig::Update(std::span<PoseJoint> records, const orgl::S_FLOAT_MATRIX44& world,
                         const orgl::S_FLOAT_VECTOR4& facing, f32 seconds, const CStage* stage) {
  // A longer span is accepted. A shorter one is refused before any chain target or remembered
  // position changes.
  if (records.size() < m_jointCount) return false;
  m_ground.stage = const_cast<CStage*>(stage);
  const f32 characterGround = world.m[3][1];
  for (u32 c : kLegChains) {
    orgl::S_IK_RIG_CHAIN& chain = m_rig->m_chains[c];
    const orgl::S_FLOAT_VECTOR4 foot = ModelTransform(records, chain.elements[2].node).translation;
    orgl::S_FLOAT_VECTOR4 normal;
    const f32 ground = StageGroundForLegIk(m_ground.stage, ToWorld(world, foot), &normal);
    // The target starts at the motion's own foot, so x and z stay as animated and just the height
    // is corrected. With the character at -12 and the ground at 0, the foot's target rises by 12.
    chain.target = foot;
    // The frame stands upright: a height in the world is one in the model.
    if (std::isfinite(ground)) chain.target.y += ground - characterGround;
    // A foot with no finite ground height leaves its chain inactive for this frame.
    chain.active = std::isfinite(ground) ? 1 : 0;
  }
  const orgl::S_FLOAT_VECTOR4 position{world.m[3][0], world.m[3][1], world.m[3][2], 0.0f};
  f32 speed = 0.0f;
  // The first update has no earlier position and a zero time step cannot be divided by, so both
  // give speed 0. Height is left out: a move of 3 in x and 4 in z over 0.5 seconds gives 10 units
  // per second.
  if (m_placed && seconds > 0.0f) {
    const f32 dx = position.x - m_lastPosition.x, dz = position.z - m_lastPosition.z;
    speed = std::sqrt(dx * dx + dz * dz) / seconds;
  }
  // The rig gets this frame's facing together with the previous one, so m_lastFacing may be
  // replaced only after this call.
  m_rig->Update({AsIkPoseRecords(records), {m_parents, m_jointCount}}, 0.0f, seconds, world, facing, m_lastFacing,
                std::isfinite(speed) ? speed : 0.0f);
  m_lastFacing = facing;
  m_lastPosition = position;
  m_placed = 1;
  return m_rig->m_lastWritten != 0;
}
