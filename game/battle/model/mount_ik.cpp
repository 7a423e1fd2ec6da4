// A mount's body pitched along the ground under its feet.
#include "game/battle/model/mount_ik.h"

#include <algorithm>
#include <cmath>

#include "game/stage/stage_ground.h"

namespace {

// Turns two ground heights into a pitch for the mount's root joint. MountGroundPoints samples the
// ground behind and ahead of the mount, and Update takes the slope between the points, eases the
// kept pitch toward it and turns the root of the working pose by the weighted result.
constexpr f32 kEpsilon = 1.1920929e-5f;
constexpr u32 kModeNone = 2, kModeAirborne = 3;

}  // namespace

CMountIk* CMountIk::Create(orgl::IMemoryAllocator* allocator, const CCharaModelSet& set) {
  if (!allocator || !set.poseRecord || set.poseRecord->capacity == 0) return nullptr;
  CMountIk* ik = orgl::NewObject<CMountIk>(allocator, orgl::kAllocTagGame);
  if (ik) ik->m_allocator = allocator;
  return ik;
}

void CMountIk::Destroy(CMountIk* ik) {
  if (ik) orgl::DeleteObject(ik->m_allocator, ik);
}

bool CMountIk::Update(CCharaModelSet& set, u32 mode, const orgl::S_FLOAT_MATRIX44& world, f32 seconds,
                      const orgl::S_FLOAT_VECTOR4 (&ground)[2], f32 weight) {
  SPoseBuffer* record = set.poseRecord;
  // Leaving here keeps the eased pitch, so a later call goes on from it.
  if (mode == kModeNone || !record || !record->working || record->capacity == 0) return false;
  // The slope along the mount's forward axis: rise over the horizontal run.
  f32 target = 0.0f;
  const orgl::S_FLOAT_VECTOR4 d{ground[1].x - ground[0].x, ground[1].y - ground[0].y, ground[1].z - ground[0].z, 0.0f};
  const f32 run = d.x * world.m[2][0] + d.z * world.m[2][2];
  // Points that coincide or lie reversed along the forward axis leave the target level. A rise of
  // 1 over a run of 2 gives 0.46 radians; 2 over 2 gives 0.79, cut to 0.52 by the default limit.
  if (mode != kModeAirborne && std::isfinite(run) && std::isfinite(d.y) && run > kEpsilon)
    target = std::clamp(std::atan2(d.y, run), -maxPitch, maxPitch);
  // The negated test also sends a NaN time straight to the target.
  if (!m_started || !(seconds > 0.0f)) {
    m_pitch = target;
  } else {
    // At 60 frames a second and rate 8 this closes about 13% of the gap; the cap at 1 keeps a long
    // frame from overshooting.
    m_pitch += (target - m_pitch) * std::min(1.0f, seconds * rate);
  }
  m_started = 1;
  // The weight scales only what is shown, so easing continues at weight 0.
  const f32 shown = m_pitch * std::clamp(std::isfinite(weight) ? weight : 0.0f, 0.0f, 1.0f);
  if (std::fabs(shown) <= kEpsilon) return false;
  // Nose up is a turn about the model's x axis by minus the slope angle.
  const orgl::S_FLOAT_QUATERNION turn{std::sin(-0.5f * shown), 0.0f, 0.0f, std::cos(-0.5f * shown)};
  PoseJoint& root = record->working[0];
  const orgl::S_FLOAT_QUATERNION old{root.rotation[0], root.rotation[1], root.rotation[2], root.rotation[3]};
  orgl::S_FLOAT_QUATERNION q;
  QuatMultiply(&q, &turn, &old);
  const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > kEpsilon) || !std::isfinite(length)) return false;
  root.rotation[0] = q.x / length;
  root.rotation[1] = q.y / length;
  root.rotation[2] = q.z / length;
  root.rotation[3] = q.w / length;
  return true;
}

void MountGroundPoints(const void* stage, const orgl::S_FLOAT_MATRIX44& world, f32 reach,
                       orgl::S_FLOAT_VECTOR4 (&out)[2]) {
  for (u32 k = 0; k < 2; ++k) {
    // Hind point first, the order Update expects.
    const f32 along = k == 0 ? -reach : reach;
    orgl::S_FLOAT_VECTOR4 p{world.m[3][0] + world.m[2][0] * along, world.m[3][1], world.m[3][2] + world.m[2][2] * along,
                            1.0f};
    p.y = GetGroundHeight(static_cast<const CStage*>(stage), p, 0.0f, nullptr, 1);
    out[k] = p;
  }
}
