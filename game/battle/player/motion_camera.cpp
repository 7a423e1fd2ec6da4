/*
 * Plays a recorded camera path relative to a frame taken from a character or given in the request.
 * Start loads the request, turns its switches into flags and builds the frame; it must succeed
 * before Update is of use. Each Update advances the clock, samples the path, adapts it to the
 * character, carries eye and target into the world and sets up the base camera. The exit block and
 * the time left decide the blend weight, and CheckBehind can rewrite that block to begin the blend
 * early. Once the ended flag is set, Update does nothing.
 */
#include "game/battle/player/motion_camera.h"

#include <cassert>

#include "engine/core/utility.h"
#include "engine/scene/motion_data.h"
#include "game/battle/character.h"
#include "game/battle/player/game_camera_internal.h"
#include "game/battle/state/battle_state.h"
#include "game/stage/stage.h"

using orgl::S_FLOAT_VECTOR4;

namespace {

// In seconds: widens the blend window and shortens the path walk, so rounding at the end does not
// matter.
constexpr f32 kEndSlack = 0.0011920929f;
constexpr f32 kBehindCosine = -0.17364818f;  // cos 100 degrees
constexpr f32 kClearance = 8.0f;
// Ground may rise this far over the eye before the place is refused: for an eye at 50, ground at
// 150 passes and 151 does not.
constexpr f32 kGroundAboveEye = 100.0f;
constexpr f32 kHoldLimit = 16.0f;

// Request switch (1-based) -> flag bit.
struct SSwitchBit {
  u32 switchNumber;
  u32 bit;
};
// Not one to one: switch 7 sets bits 5 and 6, and switches 11 and 12 share bit 10. Switch 8 has no
// bit, because Start reads it directly.
constexpr SSwitchBit kSwitchBits[] = {{1, 0},  {2, 1},  {3, 2},  {4, 3},   {5, 4},   {6, 5},   {7, 5},  {7, 6},
                                      {9, 8},  {10, 9}, {11, 10}, {12, 10}, {13, 12}, {14, 13}, {15, 14}};

// Treats p as a position: the origin is always added and p's w is ignored. Indexing from the x
// member relies on x, y and z being adjacent floats.
S_FLOAT_VECTOR4 ToWorld(const SCameraFrame& frame, const S_FLOAT_VECTOR4& p) {
  auto axis = [&](int i) {
    return (&frame.xAxis.x)[i] * p.x + (&frame.yAxis.x)[i] * p.y +
           (&frame.zAxis.x)[i] * p.z + (&frame.origin.x)[i];
  };
  return {axis(0), axis(1), axis(2), 1.0f};
}

// A place the camera may not stand: ground over it or a flagged cell.
bool EyeInsideStage(const CStage* stage, const S_FLOAT_VECTOR4& eye) {
  if (StageGridContains(stage->m_grid, eye.x, eye.z, true, 0)) return true;
  return GetGroundHeight(stage, eye) > eye.y + kGroundAboveEye;
}

// Can be null, so callers test it before any stage query.
const CStage* BattleStage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }

}  // namespace

CMotionCamera::CMotionCamera() {
  ResetExitBlock();
  SetStoredAspect(1.7777778f);
}

// A 0 in the x of row 4 means no blend, so CheckBehind sets that field only after calling this.
void CMotionCamera::ResetExitBlock() {
  m_exit[0] = m_exit[1] = {0.0f, 0.0f, 0.0f, 0.0f};
  m_exit[2] = {CGameCamera::kNotSet, CGameCamera::kNotSet, CGameCamera::kNotSet, -1.0f};
  m_exit[3] = {-1.0f, 0.0f, 0.0f, 0.0f};
  m_exit[4] = {0.0f, 0.0f, 0.0f, 0.0f};
}

// Returns 1 when the motion can play, and 0 without a motion or with a blocked path. Only the
// missing motion sets the ended flag, so a blocked path shows in the return value alone.
u32 CMotionCamera::Start(const SCameraMotionRequest& request) {
  m_flags = 0;
  for (int i = 0; i < 5; ++i) m_exit[i] = request.exitBlock[i];
  m_motion = request.motion;
  m_near = request.nearZ;
  m_far = request.farZ;
  SetStoredAspect(request.aspect);
  m_character = request.character;
  m_jointSlot = request.jointSlot;
  m_fixedSampleTime = request.fixedSampleTime;
  if (!m_motion) {
    m_flags = kFlagEnded;
    return 0;
  }
  const f32 length = m_motion->GetDuration();
  // Out-of-range durations mean the full motion. For a length of 3, a request of 2 gives 2, while
  // -1 and 5 both give 3.
  m_duration = request.duration >= 0.0f && request.duration <= length ? request.duration : length;
  auto on = [&](u32 number) { return request.switches[number - 1] != 0; };
  for (const SSwitchBit& s : kSwitchBits)
    if (on(s.switchNumber)) m_flags |= 1u << s.bit;
  m_elapsed = 0.0f;
  if (m_character)
    RebuildFrame();
  else
    m_frame = request.frame;
  const f32 limit = on(8) && !on(9) ? kHoldLimit : 0.0f;
  m_frameLimits = {limit, limit, limit, 0.0f};
  // Needs the frame built above, since the path is tested in world space. The -1 asks for the
  // whole motion.
  if (on(12) && IsPathBlocked(m_frame, *m_motion, 1.0f, -1.0f)) return 0;
  return 1;
}

void CMotionCamera::RebuildFrame() {
  ComputeFrame(&m_frame, *m_character, m_jointSlot, (m_flags & kFlagSecondPosition) != 0,
               (m_flags & kFlagPlainFacing) != 0);
}

void CMotionCamera::ComputeFrame(SCameraFrame* frame, const CCharacter& character, i32 jointSlot, bool secondPosition,
                                 bool plainFacing) {
  S_FLOAT_VECTOR4 origin;
  // Slots 0 and below never name a joint here. If the joint can't be read, the frame falls back to
  // the character's position at ground height.
  const bool atJoint = jointSlot > 0 && character.IsPresent() && !character.IsVisualFlagSetCurrent() &&
                       character.GetJointTranslation(jointSlot, &origin);
  if (!atJoint)
    origin = secondPosition ? character.m_groundPosition
                            : S_FLOAT_VECTOR4{character.m_position.x, character.m_groundPosition.y,
                                              character.m_position.z, 1.0f};
  origin.w = 1.0f;
  const bool alternate = !plainFacing && (character.m_stateA & kCharaStateANoGroundStep) != 0;
  const S_FLOAT_VECTOR4 z = alternate ? character.m_alternateFacing : character.m_facing;
  frame->zAxis = {z.x, z.y, z.z, 0.0f};
  frame->yAxis = {0.0f, 1.0f, 0.0f, 0.0f};
  // This is the y axis crossed with z, so a character facing +z gets +x. Nothing is normalised, so
  // the axes are unit length only if the facing is level and unit length.
  frame->xAxis = {z.z, 0.0f, -z.x, 0.0f};
  frame->origin = origin;
}

void CMotionCamera::Update(f32 dt, f32 battleDt) {
  if (m_flags & kFlagEnded) return;
  // Checked before the character is used further down; the picture stays as it was last set up.
  if (m_character && (!m_character->IsPresent() || m_character->IsVisualFlagSetCurrent())) {
    m_flags |= kFlagEnded;
    return;
  }
  assert(m_motion && "Start comes first");
  const f32 t = (m_flags & kFlagBattleTime) ? battleDt : dt;
  if (m_character && (m_flags & (kFlagHold | kFlagHoldSecond | kFlagFrameOnce))) {
    RebuildFrame();
    m_flags &= ~kFlagFrameOnce;
  }
  if (!(m_flags & kFlagHold)) m_elapsed = game_camera::Clamp(m_elapsed + t, 0.0f, m_duration);
  // A step of nearly 0 releases nothing. The first real step clears kFlagHold without advancing
  // the clock, and the next one advances it and clears kFlagHoldSecond.
  if (std::fabs(t) >= game_camera::kEpsilon) {
    if (m_flags & kFlagHold)
      m_flags &= ~kFlagHold;
    else
      m_flags &= ~kFlagHoldSecond;
  }

  f32 sampleTime = m_elapsed;
  if (m_fixedSampleTime >= 0.0f) {
    // The fixed time counts frames: 45 is 0.75 s at 60 per second, or 1.5 s in frame mode 2. A
    // negative value selects the running clock.
    const f32 s = m_fixedSampleTime / (GetCameraFrameMode() == 2 ? 30.0f : 60.0f);
    sampleTime = s > m_duration ? m_duration : s;
  }

  if (m_character && (m_flags & kFlagFrameEachUpdate)) {
    const S_FLOAT_VECTOR4 previous = m_frame.origin;
    RebuildFrame();
    if (m_flags & kFlagHold) {
      // Each camera trails by its own limits.
      for (int i = 0; i < 3; ++i) {
        f32& axis = (&m_frame.origin.x)[i];
        const f32 was = (&previous.x)[i], limit = (&m_frameLimits.x)[i];
        if (std::fabs(axis - was) < limit)
          axis = was;
        else
          axis += axis > was ? -limit : limit;
      }
    }
  }

  // The sample's result is ignored, so these starting values stand for whatever it leaves
  // unwritten.
  S_FLOAT_VECTOR4 pathEye{0.0f, 0.0f, 0.0f, 1.0f}, pathTarget{0.0f, 0.0f, 0.0f, 1.0f};
  f32 pathRoll = 0.0f, pathFieldOfView = fieldOfView, unused = 0.0f;
  (void)m_motion->SampleTransform(0, &pathEye, &pathTarget, &pathRoll, &pathFieldOfView, &unused, 0, sampleTime);

  if (m_character) {
    pathEye.y *= m_character->m_scale;
    pathTarget.y *= m_character->m_scale;
    if ((m_character->m_appearanceFlags & kCharaAppearanceSized) && m_character->m_appearanceExtension) {
      // Size 5 gives a factor of 1.5. An eye 200 away moves to 300, but one 400 away stops at 550,
      // because at most 150 is added.
      const f32 f = static_cast<f32>(m_character->m_appearanceExtension->size) / 10.0f + 1.0f;
      const S_FLOAT_VECTOR4 away{pathEye.x - pathTarget.x, pathEye.y - pathTarget.y, pathEye.z - pathTarget.z, 0.0f};
      const f32 d = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
      if (f > 1.0f && d > game_camera::kEpsilon) {
        const f32 s = std::min(d * f, d + 150.0f) / d;
        pathEye = {pathTarget.x + away.x * s, pathTarget.y + away.y * s, pathTarget.z + away.z * s, 1.0f};
      }
    }
  }
  if (m_flags & kFlagTargetAtOrigin) {
    // The eye is shifted first, while the target still holds its old value; this keeps the offset
    // between them.
    pathEye = {pathEye.x - pathTarget.x, pathEye.y - pathTarget.y, pathEye.z - pathTarget.z, 1.0f};
    pathTarget = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  const S_FLOAT_VECTOR4 worldEye = ToWorld(m_frame, pathEye), worldTarget = ToWorld(m_frame, pathTarget);

  if (BattleStage() && (m_flags & kFlagEndWhenObstructed) && IsObstructed(worldTarget, worldEye)) {
    // Jumps to the end and skips Setup, so the obstructed view is never shown. With a blend length
    // set, the weight is then 1.
    m_elapsed = m_duration;
    return;
  }
  orgl::CCamera::Setup(worldEye, worldTarget, {0.0f, 1.0f, 0.0f, 0.0f}, pathRoll, pathFieldOfView, m_near, m_far,
                       aspect);
  (void)CheckBehind();
  viewDirty = projectionDirty = 1;
}

// Rises from 0 to 1 over the last part of the motion: with a blend of 0.5 and 0.25 left it is 0.5.
// CheckBehind reads any weight from 0 up as a running blend, which relies on kNoBlend being
// negative.
f32 CMotionCamera::GetBlendWeight() const {
  const f32 blend = m_exit[4].x;
  const f32 left = m_duration - m_elapsed;
  if (blend > 0.0f && left < blend + kEndSlack) return game_camera::Clamp(1.0f - left / blend, 0.0f, 1.0f);
  return kNoBlend;
}

// Reads the eye that Setup has just stored, so Update calls it afterwards. The result says whether
// the test ran, not whether the eye was behind.
u32 CMotionCamera::CheckBehind() {
  if (GetBlendWeight() >= 0.0f || !(m_flags & kFlagEndBehind)) return 0;
  const S_FLOAT_VECTOR4 forward{0.0f, 0.0f, 1.0f, 0.0f};
  const S_FLOAT_VECTOR4 z{m_frame.zAxis.x, 0.0f, m_frame.zAxis.z, 0.0f};
  const S_FLOAT_VECTOR4 toEye{eye.x - m_frame.origin.x, 0.0f, eye.z - m_frame.origin.z, 0.0f};
  S_FLOAT_VECTOR4 a, b;
  NormalizeHorizontal(&a, &z, &forward);
  NormalizeHorizontal(&b, &toEye, &forward);
  if (a.x * b.x + a.z * b.z <= kBehindCosine) {
    ResetExitBlock();
    // Makes the blend last for all the time left, so it starts at weight 0 now and later calls
    // return early.
    m_exit[4].x = m_duration - m_elapsed;
  }
  return 1;
}

bool CMotionCamera::IsObstructed(const S_FLOAT_VECTOR4& target, const S_FLOAT_VECTOR4& eye) const {
  const CStage* stage = BattleStage();
  if (!stage) return false;
  S_FLOAT_VECTOR4 hit, normal;
  if (QueryStageCollision(stage, &hit, &normal, eye, target, kClearance)) return true;
  // A flagged cell counts only if both ends stand on one, unlike EyeInsideStage, where the eye
  // alone is enough.
  if (StageGridContains(stage->m_grid, eye.x, eye.z, true, 0) &&
      StageGridContains(stage->m_grid, target.x, target.z, true, 0))
    return true;
  return GetGroundHeight(stage, eye) > eye.y + kGroundAboveEye;
}

// Step and length count sixtieths of a second, and a negative length means the whole motion. A
// motion of 2 s with step 1 tests the counters 0 to 119.
bool CMotionCamera::IsPathBlocked(const SCameraFrame& frame, const orgl::CMotionData& motion, f32 step,
                                  f32 length) const {
  const CStage* stage = BattleStage();
  if (!stage || !(step > 0.0f)) return false;  // without a stage the walk would only advance
  const f32 end = (length >= 0.0f ? length / 60.0f : motion.GetDuration()) - kEndSlack;
  // The motion's length comes from its file: stop where the counter no
  // longer grows.
  for (f32 counter = 0.0f; counter / 60.0f < end && counter + step != counter; counter += step) {
    S_FLOAT_VECTOR4 pathEye{0.0f, 0.0f, 0.0f, 1.0f}, pathTarget{0.0f, 0.0f, 0.0f, 1.0f};
    f32 roll = 0.0f, fov = 0.0f, unused = 0.0f;
    (void)motion.SampleTransform(0, &pathEye, &pathTarget, &roll, &fov, &unused, 0, counter / 60.0f);
    const S_FLOAT_VECTOR4 worldEye = ToWorld(frame, pathEye), worldTarget = ToWorld(frame, pathTarget);
    S_FLOAT_VECTOR4 hit, normal;
    if (QueryStageCollision(stage, &hit, &normal, worldEye, worldTarget, kClearance)) return true;
    if (EyeInsideStage(stage, worldEye)) return true;
  }
  return false;
}
