// The character's leg IK over the engine's ground IK controller.
#include "game/battle/model/chara_leg_ik.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/ik/pose_access.h"
#include "game/stage/stage_ground.h"

namespace {

// The one slot of the controller's contact array that Solve fills; it has to stay below the
// contact count of 1 set there.
constexpr u32 kFootContact = 0;

// The spare 32 bytes cover the alignment of both arrays, since each needs at most 15 bytes of
// padding to reach a 16-byte boundary.
u64 ScratchBytes(u32 joints) {
  // ImportPose's two working arrays, each 16-aligned.
  return u64{joints} * sizeof(orgl::S_JOINT_TRANSFORM) + u64{joints} * sizeof(u32) + 32;
}

}  // namespace

std::span<orgl::S_IK_POSE_RECORD> AsIkPoseRecords(std::span<PoseJoint> records) {
  // A bone record is an IK pose record whose scale w holds the parent, which
  // the IK never reads or writes.
  static_assert(sizeof(PoseJoint) == sizeof(orgl::S_IK_POSE_RECORD));
  static_assert(offsetof(PoseJoint, rotation) == offsetof(orgl::S_IK_POSE_RECORD, rotation));
  static_assert(offsetof(PoseJoint, position) == offsetof(orgl::S_IK_POSE_RECORD, translation));
  // This is a view and not a copy: what the IK writes through it lands directly in the caller's
  // bone records, and it lasts no longer than they do.
  return {reinterpret_cast<orgl::S_IK_POSE_RECORD*>(records.data()), records.size()};
}

f32 StageGroundForLegIk(void* stage, const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* normal) {
  return GetGroundHeight(static_cast<const CStage*>(stage), position, 0.0f, normal, 1);
}

// The ground query is made without a normal, and the upright one is filled in here, so the height
// matches StageGroundForLegIk while a slope has no effect on the result's direction.
f32 StageGroundLevelForLegIk(void* stage, const orgl::S_FLOAT_VECTOR4& position, orgl::S_FLOAT_VECTOR4* normal) {
  const f32 height = GetGroundHeight(static_cast<const CStage*>(stage), position, 0.0f, nullptr, 1);
  if (normal) *normal = {0.0f, 1.0f, 0.0f, 0.0f};
  return height;
}

SCharaLegIkConfig MakeCharaLegIkConfig(const u32 (&left)[4], const u32 (&right)[4]) {
  SCharaLegIkConfig config;
  const u32* joints[2] = {left, right};
  for (u32 k = 0; k < 2; ++k) {
    SCharaLegIkLeg& leg = config.legs[k];
    // The limits are -135 and -13.5 degrees. Both are negative, so the allowed range does not
    // include a straight knee at 0.
    leg.kneeLower = -3.0f * std::numbers::pi_v<f32> / 4.0f;
    leg.kneeUpper = -3.0f * std::numbers::pi_v<f32> / 40.0f;
    leg.axes[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    leg.axes[1] = {0.0f, 0.0f, 1.0f, 0.0f};
    leg.axes[2] = {0.0f, 1.0f, 0.0f, 0.0f};
    leg.axes[3] = {0.0f, 0.0f, -1.0f, 0.0f};
    leg.limited = 1;
    for (u32 j = 0; j < 4; ++j) leg.joints[j] = joints[k][j];
  }
  return config;
}

CCharaLegIk* CCharaLegIk::Create(orgl::IMemoryAllocator* allocator, u32 jointCount) {
  if (!allocator || jointCount == 0) return nullptr;
  CCharaLegIk* ik = orgl::NewObject<CCharaLegIk>(allocator, orgl::kAllocTagGame);
  if (!ik) return nullptr;
  ik->m_allocator = allocator;
  ik->m_jointCount = jointCount;
  ik->m_ground = {StageGroundForLegIk, nullptr};
  ik->m_scratchBytes = ScratchBytes(jointCount);
  ik->m_controller = orgl::CGroundIkController::Create(allocator, 0, jointCount, 0, 0.0f, &ik->m_ground);
  ik->m_parents = static_cast<u32*>(allocator->Alloc(u64{jointCount} * sizeof(u32), &orgl::kAllocInfoGame));
  ik->m_scratch = static_cast<u8*>(allocator->Alloc(ik->m_scratchBytes, &orgl::kAllocInfoGame));
  // All three allocations are attempted first and checked together, so one failure path hands
  // whatever was obtained to Destroy.
  if (!ik->m_controller || !ik->m_parents || !ik->m_scratch) {
    Destroy(ik);
    return nullptr;
  }
  return ik;
}

void CCharaLegIk::Destroy(CCharaLegIk* ik) {
  if (!ik) return;
  orgl::IMemoryAllocator* allocator = ik->m_allocator;
  orgl::CGroundIkController::Destroy(ik->m_controller);
  if (ik->m_parents) allocator->Free(ik->m_parents);
  if (ik->m_scratch) allocator->Free(ik->m_scratch);
  orgl::DeleteObject(allocator, ik);
}

// The joints of each leg are read in the order hip, knee, ankle, foot end. The set-up is built in
// a local, so a bad joint in the second leg returns before the controller has seen the first. A
// failure leaves m_configured as it was, and an earlier good configuration still lets Solve run.
bool CCharaLegIk::Configure(const SCharaLegIkConfig& config) {
  orgl::IkLegPairSetup setup{};
  setup.up = {0.0f, 1.0f, 0.0f, 0.0f};
  setup.forward = {0.0f, 0.0f, 1.0f, 0.0f};
  for (u32 k = 0; k < 2; ++k) {
    const SCharaLegIkLeg& leg = config.legs[k];
    for (u32 joint : leg.joints)
      if (joint >= m_jointCount) return false;
    orgl::IkLegDesc& d = setup.legs[k];
    d.footFirstAxis = leg.axes[0];
    d.footTurnAxis = leg.axes[1];
    d.restUp = leg.axes[2];
    d.kneeAxis = leg.axes[3];
    d.kneeLower = leg.kneeLower;
    d.kneeUpper = leg.kneeUpper;
    d.kneeLimited = leg.limited;
    d.hip = leg.joints[0];
    d.knee = leg.joints[1];
    d.ankle = leg.joints[2];
    d.footEnd = leg.joints[3];
  }
  if (!m_controller->SetUp(setup)) return false;
  m_configured = 1;
  return true;
}

bool CCharaLegIk::SetPose(std::span<PoseJoint> records, const i16* parents, const orgl::S_FLOAT_MATRIX44& world) {
  // Cleared first, so that after a failed import Solve and WriteBack refuse to work on the pose of
  // an earlier frame.
  m_posed = 0;
  if (!parents || records.size() < m_jointCount) return false;
  // Any negative parent marks a root and becomes kNoParentJoint; a plain cast would turn -1 into a
  // huge joint index.
  for (u32 j = 0; j < m_jointCount; ++j) m_parents[j] = parents[j] < 0 ? orgl::kNoParentJoint : static_cast<u32>(parents[j]);
  orgl::S_IK_SCRATCH scratch{m_scratch, 0, m_scratchBytes};
  orgl::S_FLOAT_VECTOR4 rootOffset;
  if (!orgl::ImportPose(AsIkPoseRecords(records), {m_parents, m_jointCount}, &scratch, false, &rootOffset,
                        m_controller->m_pose))
    return false;
  // Solve takes no matrix of its own and uses this one, so pose and placement always come from the
  // same SetPose call.
  m_world = world;
  m_posed = 1;
  return true;
}

// Needs a successful Configure and a successful SetPose beforehand; without them it returns before
// the mode is looked at, and the controller is not reset either.
bool CCharaLegIk::Solve(u32 mode, f32 referenceHeight, const CStage* stage) {
  if (!m_configured || !m_posed) return false;
  orgl::CGroundIkController& c = *m_controller;
  if (mode != eLEG_IK_STAND) {
    // The legs follow the motion; the next stand picks the ground up afresh.
    c.Reset();
    return false;
  }
  // Tested after the mode, so a non-finite height cannot keep the other modes from resetting the
  // controller.
  if (!std::isfinite(referenceHeight)) return false;
  m_ground.stage = const_cast<CStage*>(stage);
  // Only a standing pose reaches here: the model's switch decides.
  m_ground.getGroundHeight = m_footSolverEnabled ? StageGroundForLegIk : StageGroundLevelForLegIk;
  c.m_params->referenceHeight = referenceHeight;
  c.m_contactCount = 1;
  c.m_contacts[kFootContact].flags = orgl::kGroundContactEnabled | orgl::kGroundContactUpdate;
  c.m_contacts[kFootContact].pose = nullptr;  // the solved pose stays in the controller's
  return c.Solve(m_world);
}

// Needs an imported pose but does not ask whether Solve changed it. All joints are checked before
// the export begins, so one bad value in the last joint leaves every record untouched instead of
// half the skeleton written.
bool CCharaLegIk::WriteBack(std::span<PoseJoint> records) {
  if (!m_posed) return false;
  // Only a sound solve reaches the model: a pose that went non-finite (a
  // broken motion or ground) keeps the motion's records.
  orgl::CPose* pose = m_controller->m_pose;
  for (u32 k = 0; k < pose->m_jointCount; ++k) {
    // The local transform is refreshed before it is read, so the check sees the values that belong
    // to the solved pose.
    orgl::RefreshLocalTransform(pose, k);
    const orgl::S_JOINT_TRANSFORM& t = pose->m_local[k];
    // Three translation, four rotation and three scale values are tested; the eleventh entry is a
    // constant zero that always passes.
    const f32 v[11] = {t.translation.x, t.translation.y, t.translation.z, t.rotation.x, t.rotation.y,
                       t.rotation.z,    t.rotation.w,    t.scale.x,       t.scale.y,   t.scale.z, 0.0f};
    for (const f32 x : v)
      if (!std::isfinite(x)) return false;
  }
  return orgl::ExportPose(pose, AsIkPoseRecords(records));
}
