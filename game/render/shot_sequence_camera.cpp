/*
 * Plays a list of camera moves, each a from-shot and a to-shot with a duration, a hold and a kind
 * that picks the motion. Start copies the list and loads the first entry; BeginShot turns both
 * shots into records of distance and angles. Each Update computes the shown record from the
 * elapsed time, sets the camera up from it, and only then adds the step and perhaps loads the next
 * entry, which therefore shows on the following call. The eye's speed is measured outside dolly
 * entries and carried into the dollies that follow.
 */
#include "game/render/shot_sequence_camera.h"

#include <cassert>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/core/utility.h"
#include "game/render/camera_common.h"

using game_camera::Clamp;
using game_camera::AddScaled;
using game_camera::Wrap;
using orgl::S_FLOAT_VECTOR4;

namespace {

f32 ShotLerp(f32 a, f32 b, f32 w) { return a + w * (b - a); }

S_FLOAT_VECTOR4 ShotDelta(const S_FLOAT_VECTOR4& to, const S_FLOAT_VECTOR4& from) {
  return {to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
}

// Unit from -> to; zero when the two coincide (no motion along it).
S_FLOAT_VECTOR4 ShotUnitTowards(const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to) {
  const S_FLOAT_VECTOR4 d = ShotDelta(to, from);
  const f32 length = Vec3Length(&d);
  // Written as a negated test so that a NaN length also ends up here and gives the zero vector.
  if (!(length >= game_camera::kEpsilon)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {d.x / length, d.y / length, d.z / length, 0.0f};
}

// Distance, pitch and yaw of the view from eye to target; level and facing
// +z when they coincide.
void ShotViewAngles(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, f32* distance, f32* pitch, f32* yaw) {
  // Positive pitch looks down: from an eye at (0, 10, 0) to a target at (0, 0, 10) the height
  // ratio is -0.707, so pitch is 45 degrees and yaw 0.
  const S_FLOAT_VECTOR4 d = ShotDelta(target, eye);
  *distance = Vec3Length(&d);
  if (!(*distance >= game_camera::kEpsilon)) {
    *pitch = *yaw = 0.0f;
    return;
  }
  *pitch = std::asin(-Clamp(d.y / *distance, -1.0f, 1.0f));
  *yaw = Wrap(std::atan2(d.x, d.z));
}

void TakeShotProjection(CShotSequenceCamera::SShotRecord* record, const SCameraShotPair::SShot& shot) {
  record->roll = shot.roll;
  record->extra = shot.extra;
  record->fieldOfView = shot.fieldOfView;
  record->farZ = shot.farZ;
  record->nearZ = shot.nearZ;
  record->target = shot.target;
}

}  // namespace

SCameraShotSequence::SCameraShotSequence() {
  const f32 n = kCameraNotSet;
  for (SCameraShotPair& entry : entries) {
    for (SCameraShotPair::SShot* shot : {&entry.from, &entry.to}) {
      shot->eye = shot->target = {0.0f, 0.0f, 0.0f, 0.0f};
      shot->roll = shot->extra = shot->fieldOfView = n;
      shot->farZ = shot->nearZ = -1.0f;
    }
  }
}

CShotSequenceCamera::CShotSequenceCamera() { SetStoredAspect(m_aspectRatio); }

void CShotSequenceCamera::DecomposeShotPoints(SShotRecord* record, const S_FLOAT_VECTOR4& eye,
                                              const S_FLOAT_VECTOR4& target) {
  record->eye = eye;
  const S_FLOAT_VECTOR4 d = ShotDelta(target, eye);
  record->distance = Vec3Length(&d);
  // An eye on its target has no pitch to give: keep the old one.
  if (record->distance >= game_camera::kEpsilon) record->pitch = std::asin(-Clamp(d.y / record->distance, -1.0f, 1.0f));
  // A vertical view has no heading, so the record keeps the yaw it had before.
  if (std::fabs(d.x) >= game_camera::kEpsilon || std::fabs(d.z) >= game_camera::kEpsilon) record->yaw = Wrap(Vec2Angle(d.x, d.z));
}

u32 CShotSequenceCamera::BeginShot(const SCameraShotPair::SShot& from, const SCameraShotPair::SShot& to, f32 duration,
                                   f32 hold) {
  DecomposeShotPoints(&m_from, from.eye, from.target);
  TakeShotProjection(&m_from, from);
  DecomposeShotPoints(&m_to, to.eye, to.target);
  TakeShotProjection(&m_to, to);
  // Both yaws must be absolute up to here. From 30 to 50 degrees stores 20, and Blend adds the
  // weighted part back: 30 + 0.5 * 20 = 40 at half weight.
  m_to.yaw = Wrap(m_to.yaw - m_from.yaw);  // a relative turn
  m_duration = duration;
  m_hold = hold;
  m_elapsed = 0.0f;
  return 1;
}

u32 CShotSequenceCamera::Start(const SCameraShotSequence& sequence) {
  if (sequence.count <= 0) return 0;
  m_sequence = sequence;
  // Entries past the array's end do not exist.
  m_sequence.count = std::min(sequence.count, SCameraShotSequence::kCapacity);
  m_index = 0;
  const SCameraShotPair& first = m_sequence.entries[0];
  BeginShot(first.from, first.to, first.duration, first.hold);
  m_forceAdvance = 0;
  SetEye(first.from.eye);
  SetTarget(first.from.target);
  // A first entry of kind 2 shows its from-shot.
  m_shot = m_from;
  Update(0.0f);
  CSceneCamera::Update(true, true);
  // With no speed carried, a sequence that opens with kind 3 stays at its from-shot, while kind 4
  // moves at kMinDollySpeed.
  m_carriedSpeed = 0.0f;
  m_keptSwitch = sequence.ownerSwitch;
  return 1;
}

void CShotSequenceCamera::Blend(f32 w) {
  SShotRecord& s = m_shot;
  s.eye = {ShotLerp(m_from.eye.x, m_to.eye.x, w), ShotLerp(m_from.eye.y, m_to.eye.y, w), ShotLerp(m_from.eye.z, m_to.eye.z, w),
           m_from.eye.w};
  s.distance = ShotLerp(m_from.distance, m_to.distance, w);
  s.pitch = Wrap(ShotLerp(m_from.pitch, m_to.pitch, w));
  s.roll = Wrap(ShotLerp(m_from.roll, m_to.roll, w));
  s.yaw = Wrap(m_from.yaw + w * m_to.yaw);
  s.extra = ShotLerp(m_from.extra, m_to.extra, w);
  s.fieldOfView = ShotLerp(m_from.fieldOfView, m_to.fieldOfView, w);
  s.farZ = ShotLerp(m_from.farZ, m_to.farZ, w);
  s.nearZ = ShotLerp(m_from.nearZ, m_to.nearZ, w);
  const f32 cp = std::cos(s.pitch);
  // The target is rebuilt from the blended distance and angles, not blended as a point, so it
  // stays consistent with the pitch and yaw in the record.
  s.target = AddScaled(s.eye, s.distance, {cp * std::sin(s.yaw), -std::sin(s.pitch), cp * std::cos(s.yaw), 0.0f});
  s.target.w = 1.0f;
}

void CShotSequenceCamera::Dolly(const SCameraShotPair& entry, bool fast) {
  SShotRecord& s = m_shot;
  s = m_from;
  s.roll = Wrap(s.roll), s.pitch = Wrap(s.pitch), s.yaw = Wrap(s.yaw);
  if (std::fabs(m_elapsed) < game_camera::kEpsilon) return;
  // A dolly goes on at the speed the previous entry ended with.
  const f32 speed = fast ? std::max(m_carriedSpeed, kMinDollySpeed) : m_carriedSpeed;
  // Measured from the start of the entry, not summed frame by frame, so the frame rate does not
  // matter: speed 2 for 1.5 seconds gives 3 units. The to-shot supplies only the direction and
  // does not stop the move.
  const f32 travelled = m_elapsed * speed;
  s.eye = AddScaled(m_from.eye, travelled, ShotUnitTowards(entry.from.eye, entry.to.eye));
  s.target = AddScaled(m_from.target, travelled, ShotUnitTowards(entry.from.target, entry.to.target));
  s.target.w = 1.0f;
}

void CShotSequenceCamera::Arc(const SCameraShotPair& entry, bool clockwise) {
  f32 d1, p1, y1, d2, p2, y2;
  // Taken afresh from the entry, since the yaw in m_to is already relative to m_from.
  ShotViewAngles(entry.from.eye, entry.from.target, &d1, &p1, &y1);
  ShotViewAngles(entry.to.eye, entry.to.target, &d2, &p2, &y2);
  f32 turn = y2 - y1;
  if (!clockwise && turn < 0.0f) turn += game_camera::kPi;
  if (clockwise && turn > 0.0f) turn -= game_camera::kPi;
  // Not limited to 1: the arc goes on while the entry holds.
  const f32 u = m_duration >= game_camera::kEpsilon ? m_elapsed / m_duration : 1.0f;
  SShotRecord& s = m_shot;
  s = m_from;
  s.distance = d1 + u * (d2 - d1);
  const f32 yaw = y1 + u * turn, pitch = p1 + u * (p2 - p1);
  // The horizontal back direction turned about the world x axis by the pitch.
  const S_FLOAT_VECTOR4 back{-std::sin(yaw), std::cos(yaw) * std::sin(pitch), -std::cos(yaw) * std::cos(pitch), 0.0f};
  // The eye circles the from-shot's target; the to-shot only supplies distance and angles.
  s.target = entry.from.target;
  s.eye = AddScaled(entry.from.target, s.distance, back);
  s.pitch = Wrap(pitch);
  s.yaw = Wrap(yaw);
  s.roll = Wrap(s.roll);
}

void CShotSequenceCamera::Update(f32 dt) {
  assert(m_index >= 0 && m_index < SCameraShotSequence::kCapacity);
  const SCameraShotPair& entry = m_sequence.entries[m_index];
  const f32 t = m_duration < game_camera::kEpsilon ? 1.0f : std::min(m_elapsed / m_duration, 1.0f);
  const bool dolly = entry.kind == 3 || entry.kind == 4;
  switch (entry.kind) {
    case 1:
      // Starts slowly and ends at full speed: halfway through, the weight is 1 - cos(45 degrees),
      // about 0.29.
      Blend(1.0f - std::cos(t * game_camera::kPi * 0.5f));
      break;
    case 2:
      break;  // no shot of its own: the last frame's stays
    case 3:
    case 4:
      Dolly(entry, entry.kind == 4);
      break;
    case 5:
    case 6:
      Arc(entry, entry.kind == 6);
      break;
    default:
      Blend(RepeatBlendFactor(t, 3));
      break;
  }
  // A zero step carries no speed.
  if (!dolly && std::fabs(m_elapsed) >= game_camera::kEpsilon && dt > 0.0f) {
    // Has to run before Setup, while eye still holds the last frame's position. Moving 0.5 units
    // in 0.1 seconds carries a speed of 5. The condition leaves out the first frame of an entry,
    // so a jump between entries does not count as motion.
    const S_FLOAT_VECTOR4 moved = ShotDelta(m_shot.eye, eye);
    m_carriedSpeed = Vec3Length(&moved) / dt;
  }
  orgl::CCamera::Setup(m_shot.eye, m_shot.target, *GetDefaultUpVector(), m_shot.roll, m_shot.fieldOfView,
                       m_shot.nearZ, m_shot.farZ, m_aspectRatio);
  spare = m_shot.extra;
  m_elapsed += dt;
  // The last entry is never left, so its time runs on. For the others BeginShot restarts the time
  // at 0 and drops what ran past the end.
  if ((m_elapsed > m_hold + m_duration - kAdvanceSlack || m_forceAdvance) && m_index + 1 < m_sequence.count) {
    ++m_index;
    const SCameraShotPair& next = m_sequence.entries[m_index];
    BeginShot(next.from, next.to, next.duration, next.hold);
  }
  viewDirty = 1;
}
