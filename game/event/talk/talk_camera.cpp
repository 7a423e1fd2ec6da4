/*
 * Moves the talk camera in time steps, using two kinds of motion. Orbit, dolly, pan and
 * field-of-view change add a share to the camera's current values, while the channels write
 * absolute values between a start and an end. Update runs the channels last, so an active channel
 * overrides what the others did to its field in that step. ApplyPreset works out a new eye and
 * target from a subject, then either writes them at once as a cut or hands them to the eye and
 * target channels as a glide.
 */
#include "game/event/talk/talk_camera.h"

#include <algorithm>
#include <cassert>
#include <cmath>

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

namespace {

constexpr f32 kHalfPi = 1.5707964f;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kDegree = 0.017453292f;
constexpr f32 kNoTurn = 1.1920929e-5f;
constexpr f32 kNoHeading = 1.1920929e-5f;
constexpr f32 kCutTurn = 1.0471976f;      // 60 degrees
constexpr f32 kNearActor = 150.0f;        // actors this close to the eye are not tested
constexpr f32 kBlockingDistance = 130.0f;  // from the eye's line of travel
constexpr f32 kShortGlide = 75.0f;
constexpr f32 kGlideUnitsPerSecond = 125.0f;
constexpr f32 kMinGlide = 0.75f;
constexpr f32 kMaxGlide = 1.5f;

// The stepping rule of the timed animations: the share of `total` this step
// adds, easing out over the last second. False (animation finished) when no
// time was left at the start.
bool StepTimed(f32* remaining, f32 duration, f32 total, f32 step, f32* amount) {
  if (*remaining <= 0.0f) {
    *amount = 0.0f;
    return false;
  }
  *amount = total / duration * step;
  *remaining -= step;
  if (*remaining < 1.0f) *amount *= *remaining;
  return true;
}

f32 HeadingXZ(const S_FLOAT_VECTOR4& v) {
  // Without this, rounding noise in a vertical direction would come out as an arbitrary heading.
  if (std::fabs(v.x) < kNoHeading && std::fabs(v.z) < kNoHeading) return 0.0f;
  return std::atan2(v.x, v.z);
}

S_FLOAT_VECTOR4 Sub(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

f32 Length3(const S_FLOAT_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// x and z by the ground-plane length; a vector without a ground-plane part stays zero.
S_FLOAT_VECTOR4 GroundUnit(const S_FLOAT_VECTOR4& v, f32 y) {
  const f32 length = std::sqrt(v.x * v.x + v.z * v.z);
  // Avoids dividing by zero; w becomes 0 here, whereas the normal path keeps it.
  if (length == 0.0f) return {0.0f, y, 0.0f, 0.0f};
  return {v.x / length, y, v.z / length, v.w};
}

// p + o·R for a point p and an offset o turned as a row vector; w of p kept.
S_FLOAT_VECTOR4 PlaceOffset(const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& o, const S_FLOAT_MATRIX44& r) {
  S_FLOAT_VECTOR4 turned;
  Vec3TransformNormal(&turned, &r, &o);
  return {p.x + turned.x, p.y + turned.y, p.z + turned.z, p.w};
}

}  // namespace

f32 AngleBetweenXZ(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, bool wrap) {
  f32 angle = HeadingXZ(b) - HeadingXZ(a);
  // Each heading lies within [-pi, pi], so their difference is at most one full turn out and a
  // single correction is enough. From 170 to -170 degrees the raw result is -340, which becomes
  // 20.
  if (wrap) {
    if (angle > kPi) angle -= 2.0f * kPi;
    if (angle < -kPi) angle += 2.0f * kPi;
  }
  return angle;
}

i32 CTalkCamera::Reset() {
  // The pan runs on.
  for (SChannel& c : m_channels) c.mode = eIDLE, c.duration = 0.0f, c.remaining = 0.0f;
  StopTimedAnimations();
  m_channelsActive = 0;
  m_cut = 0;
  m_presetsEnabled = 1;
  m_lastPreset = -1;
  return 1;
}

void CTalkCamera::Clear() {
  Reset();
  m_presetsEnabled = 0;
}

// Leaves the pan alone, which Reset relies on. StopAnimations and ApplyPreset have to clear m_pan
// themselves.
void CTalkCamera::StopTimedAnimations() {
  m_yaw = {};
  m_pitch = {};
  m_dolly = {};
  m_fov = {};
}

void CTalkCamera::StopAnimations() {
  for (SChannel& c : m_channels) c.mode = eIDLE, c.duration = 0.0f, c.remaining = 0.0f;
  StopTimedAnimations();
  m_pan = {};
}

const CTalkCamera::SChannel& CTalkCamera::GetChannel(u32 index) const {
  assert(index < eCHANNEL_COUNT);
  // Where assert is compiled out, an index past the end yields the last channel, eFAR.
  return m_channels[std::min<u32>(index, eCHANNEL_COUNT - 1)];
}

S_FLOAT_VECTOR4 CTalkCamera::CurrentValue(u32 channel) const {
  switch (channel) {
    case eEYE: return eye;
    case eTARGET: return target;
    case eFIELD_OF_VIEW: return {fieldOfView, 0.0f, 0.0f, 0.0f};
    case eROLL: return {roll, 0.0f, 0.0f, 0.0f};
    case eEXTRA: return {spare, 0.0f, 0.0f, 0.0f};
    case eNEAR: return {nearZ, 0.0f, 0.0f, 0.0f};
    default: return {farZ, 0.0f, 0.0f, 0.0f};
  }
}

// Written straight into the fields: the talk scene rebuilds the matrices.
void CTalkCamera::StoreValue(u32 channel, const S_FLOAT_VECTOR4& value) {
  switch (channel) {
    case eEYE: eye = value; break;
    case eTARGET: target = value; break;
    case eFIELD_OF_VIEW: fieldOfView = value.x; break;
    case eROLL: roll = value.x; break;
    case eEXTRA: spare = value.x; break;
    case eNEAR: nearZ = value.x; break;
    default: farZ = value.x; break;
  }
}

void CTalkCamera::StartChannel(const SChannel& record, u32 index) {
  assert(index < eCHANNEL_COUNT);
  if (index >= eCHANNEL_COUNT) return;
  SChannel& c = m_channels[index];
  c = record;
  c.remaining = c.duration;
  // Overwrites the start held in the record, so a caller need not fill it in. StartChannels
  // differs here: it keeps the start values it is given.
  c.start = CurrentValue(index);
}

// Replaces all seven channels, so a default record also ends whatever its channel was doing.
void CTalkCamera::StartChannels(const SChannel (&records)[eCHANNEL_COUNT]) {
  for (u32 i = 0; i < eCHANNEL_COUNT; ++i) {
    m_channels[i] = records[i];
    m_channels[i].remaining = m_channels[i].duration;
  }
}

void CTalkCamera::StartPan(f32 time, f32 right, f32 up) { m_pan = {time, time, right, up}; }

void CTalkCamera::StartOrbit(i32 mode, f32 time, f32 angle) {
  if (angle == 0.0f) angle = kDefaultOrbitAngle;
  // Yaw and pitch have separate state, so starting one leaves the other running and both can turn
  // the eye together.
  if (mode == eYAW_POSITIVE || mode == eYAW_NEGATIVE) {
    m_yaw = {static_cast<u32>(mode), time, time, angle};
  } else if (mode == ePITCH_NEGATIVE || mode == ePITCH_POSITIVE) {
    m_pitch = {static_cast<u32>(mode), time, time, angle};
  } else {
    m_yaw = {eORBIT_OFF, 0.0f, 0.0f, 0.0f};
    m_pitch = {eORBIT_OFF, 0.0f, 0.0f, 0.0f};
  }
}

void CTalkCamera::StartDolly(u32 mode, f32 time, f32 distance) { m_dolly = {mode, time, time, distance}; }

void CTalkCamera::StartFovChange(u32 mode, f32 time, f32 angle) { m_fov = {mode, time, time, angle}; }

void CTalkCamera::Update(f32 step) {
  // Cleared before anything moves, so a cut is visible from ApplyPreset until the next Update.
  m_cut = 0;
  StepOrbit(step);

  f32 amount;
  if (m_dolly.mode != eDOLLY_OFF) {
    if (StepTimed(&m_dolly.remaining, m_dolly.duration, m_dolly.amount, step, &amount))
      Dolly(m_dolly.mode == eDOLLY_REVERSED ? -amount : amount);
    else
      m_dolly.mode = eDOLLY_OFF;
  }
  // The pan has no mode; time left is its running state. StartPan sets duration to the same time,
  // so a pan started with zero time never reaches the divisions below.
  if (m_pan.remaining > 0.0f) {
    f32 right, up;
    const f32 duration = m_pan.duration;
    StepTimed(&m_pan.remaining, duration, m_pan.right, step, &right);
    // The up share eases with the same remaining time as the right share.
    up = m_pan.up / duration * step;
    if (m_pan.remaining < 1.0f) up *= m_pan.remaining;
    Pan(right, up);
  }
  if (m_fov.mode != 0) {
    if (StepTimed(&m_fov.remaining, m_fov.duration, m_fov.amount, step, &amount))
      SetFieldOfView(fieldOfView + (m_fov.mode == 1 ? -amount : amount) * kDegree);
    else
      m_fov.mode = 0;
  }
  if (m_channelsActive != 0) StepChannels(step);
}

// Turns the eye about the target and leaves the target where it is. Both angles are merged into
// one rotation about an axis taken from the camera's present orientation, so the axis follows the
// camera as it moves.
void CTalkCamera::StepOrbit(f32 step) {
  f32 yaw = 0.0f, pitch = 0.0f;
  // A finished animation ends the orbit's update: the other one skips this step.
  if (m_yaw.mode != eORBIT_OFF) {
    if (!StepTimed(&m_yaw.remaining, m_yaw.duration, m_yaw.angle, step, &yaw)) {
      m_yaw.mode = eORBIT_OFF;
      return;
    }
    if (m_yaw.mode == eYAW_NEGATIVE) yaw = -yaw;
  }
  if (m_pitch.mode != eORBIT_OFF) {
    if (!StepTimed(&m_pitch.remaining, m_pitch.duration, m_pitch.angle, step, &pitch)) {
      m_pitch.mode = eORBIT_OFF;
      return;
    }
    if (m_pitch.mode == ePITCH_NEGATIVE) pitch = -pitch;
  }
  yaw *= kDegree;
  pitch *= kDegree;
  // The two angles are treated as perpendicular parts of one rotation. A pitch of 3 and a yaw of 4
  // degrees make a single 5 degree turn about 0.6 of the side axis plus 0.8 of the up axis.
  const f32 angle = std::sqrt(pitch * pitch + yaw * yaw);
  // With almost no turn the axis has no usable direction, so the eye stays put.
  if (angle < kNoTurn) return;

  const S_FLOAT_VECTOR4 offset = Sub(eye, target);
  const S_FLOAT_VECTOR4 worldUp = {0.0f, 1.0f, 0.0f, 0.0f};
  S_FLOAT_MATRIX44 view, basis;
  MatrixViewFromDirection(&view, &eye, &offset, &worldUp);
  // Inverting the view gives the camera's axes in world space: row 0 is the side axis, row 1 the
  // up axis.
  MatrixInverse(&basis, nullptr, &view);
  const f32(&b)[4][4] = basis.m;
  S_FLOAT_VECTOR4 axis = {pitch * b[0][0] + yaw * b[1][0], pitch * b[0][1] + yaw * b[1][1],
                          pitch * b[0][2] + yaw * b[1][2], 0.0f};
  const f32 length = Length3(axis);
  if (length > 0.0f) axis = {axis.x / length, axis.y / length, axis.z / length, 0.0f};
  S_FLOAT_MATRIX44 turn;
  Mat44FromAxisAngle(&turn, &axis, angle);
  S_FLOAT_VECTOR4 turned;
  Vec3TransformNormal(&turned, &turn, &offset);
  SetEye({target.x + turned.x, target.y + turned.y, target.z + turned.z, eye.w});
}

// A finished channel goes idle by itself, but channels-active stays set, so later calls just skip
// the idle ones.
void CTalkCamera::StepChannels(f32 step) {
  for (u32 i = 0; i < eCHANNEL_COUNT; ++i) {
    SChannel& c = m_channels[i];
    if (c.mode == eIDLE) continue;
    c.remaining -= step;
    S_FLOAT_VECTOR4 value = {0.0f, 0.0f, 0.0f, 0.0f};
    // The last step stores the end value itself, so a glide lands exactly whatever the step size.
    // A jump gets there on its first step and ignores its duration.
    if (c.mode == eJUMP || c.remaining <= 0.0f) {
      value = c.end;
      c.mode = eIDLE, c.duration = 0.0f, c.remaining = 0.0f;
    } else {
      // Both other curves are built on top of this first sine. At half the time s is about 0.71
      // for eEASE_OUT, 0.90 for eDOUBLE_EASE_OUT and 0.80 for eEASE_IN_OUT.
      f32 s = FastSin((c.duration - c.remaining) / c.duration * kHalfPi);
      if (c.mode == eDOUBLE_EASE_OUT) s = FastSin(s * kHalfPi);
      if (c.mode == eEASE_IN_OUT) s = (FastSin(s * kPi - kHalfPi) + 1.0f) * 0.5f;
      if (c.mode == eEASE_OUT || c.mode == eDOUBLE_EASE_OUT || c.mode == eEASE_IN_OUT) {
        value = {c.start.x + (c.end.x - c.start.x) * s, c.start.y + (c.end.y - c.start.y) * s,
                 c.start.z + (c.end.z - c.start.z) * s, c.start.w + (c.end.w - c.start.w) * s};
      } else if (c.mode == eSPLINE) {
        CatmullRomPoint(&value, &c.start, &c.controlA, &c.controlB, &c.end, s);
      }
    }
    StoreValue(i, value);
  }
}

bool CTalkCamera::IsLineBlocked(const S_FLOAT_VECTOR4& newEye, std::span<const S_FLOAT_VECTOR4> actors) const {
  const f32 mx = newEye.x - eye.x, mz = newEye.z - eye.z;
  const f32 mm = mx * mx + mz * mz;
  // A purely vertical move has no line on the ground: every tested actor is
  // farther than 150 from the eye, so none lies within 130 of it.
  if (mm == 0.0f) return false;
  const size_t count = std::min<size_t>(actors.size(), kMaxTestedActors);
  for (size_t i = 0; i < count; ++i) {
    const f32 dx = actors[i].x - eye.x, dz = actors[i].z - eye.z;
    if (dx * dx + dz * dz <= kNearActor * kNearActor) continue;
    // t is not limited to 0..1, so the test uses the whole line through both eye positions. With a
    // move of (0, 100), an actor at (100, 400) from the eye gives t = 4 and lies 100 from the
    // line, which blocks.
    const f32 t = (dx * mx + dz * mz) / mm;
    const f32 ox = dx - t * mx, oz = dz - t * mz;
    if (ox * ox + oz * oz <= kBlockingDistance * kBlockingDistance) return true;
  }
  return false;
}

void CTalkCamera::ApplyPreset(const S_FLOAT_VECTOR4& position, const S_FLOAT_VECTOR4& facing,
                              std::span<const S_FLOAT_VECTOR4> actors, f32 pullBack, i32 preset) {
  if (m_presetsEnabled == 0) return;
  // Past the tables, or the two all-zero follow offsets (no direction to pull back along).
  const u32 set = m_extension;
  // These limits also keep k below inside the tables: its largest value is 5 * 14 + 11 = 81 of 84
  // entries.
  if (set >= kTalkCameraPresetSets || preset < kPresetBySide || preset >= 12) return;
  // Placed after the checks, so a refused call leaves running animations untouched.
  StopTimedAnimations();
  m_pan = {};

  const S_FLOAT_VECTOR4 a = GroundUnit({position.x, position.y, position.z - 300.0f, position.w}, position.y);
  const S_FLOAT_VECTOR4 f = GroundUnit(facing, 0.0f);
  // The sign of the ground-plane cross product picks the side. For a subject at x = 100, z = 0
  // facing +z, it is about -0.32, giving preset 7; at x = -100 it is positive, giving 6.
  if (preset == kPresetBySide)
    m_lastPreset = f.x * a.z - f.z * a.x < 0.0f ? 7 : 6;
  else
    m_lastPreset = preset;

  const S_FLOAT_VECTOR4 forward = {0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_QUATERNION q;
  QuatFromTwoVectors(&q, &forward, &f);
  S_FLOAT_MATRIX44 r;
  QuatToMatrix(&r, &q);
  const u32 k = set * kTalkCameraPresetsPerSet + static_cast<u32>(m_lastPreset);
  const STalkCameraRecord& offsets = TalkCameraFollowOffsets[k];
  S_FLOAT_VECTOR4 newEye = PlaceOffset(position, offsets.eye, r);
  const S_FLOAT_VECTOR4 newTarget = PlaceOffset(position, offsets.target, r);

  const S_FLOAT_VECTOR4 back = Sub(newTarget, newEye);
  const f32 backLength = Length3(back);
  if (backLength > 0.0f) {
    // Moves the eye straight away from the target, which stays fixed. An eye 190 from its target
    // with a pullBack of 50 ends up 240 away.
    const f32 s = -pullBack / backLength;
    newEye = {newEye.x + back.x * s, newEye.y + back.y * s, newEye.z + back.z * s, newEye.w};
  }

  bool cut;
  // Compares the present view heading with the new one. The wrap makes a change of 350 degrees
  // count as 10, which does not cut by itself.
  if (std::fabs(AngleBetweenXZ(Sub(target, eye), back, true)) >= kCutTurn)
    cut = true;
  else if (newEye.x == eye.x && newEye.y == eye.y && newEye.z == eye.z && newEye.w == eye.w)
    cut = false;
  else
    cut = IsLineBlocked(newEye, actors);

  if (cut) {
    // Otherwise an unfinished glide would pull the eye and target off the new placement at the
    // next Update.
    StopAnimations();
    target = newTarget;
    eye = newEye;
    const STalkCameraRecord& placement = TalkCameraPresets[k];
    SetFieldOfView(placement.fieldOfView * kDegree);
    SetRoll(placement.roll * kDegree);
    m_cut = 1;
    return;
  }

  // The longer of the two paths sets the time, so eye and target arrive together.
  const f32 distance = std::max(Length3(Sub(newEye, eye)), Length3(Sub(newTarget, target)));
  // Up to 75 units takes 0.75 seconds, and each further 125 units adds one second. 137.5 units
  // take 1.25 seconds, and the 1.5 second limit is reached at 168.75.
  const f32 duration =
      distance <= kShortGlide
          ? kMinGlide
          : std::clamp(kMinGlide + (distance - kShortGlide) / kGlideUnitsPerSecond, kMinGlide, kMaxGlide);
  // Records left at their default idle the other channels, so a glide keeps the present field of
  // view and roll; only a cut sets them.
  SChannel records[eCHANNEL_COUNT] = {};
  records[eEYE] = {eEASE_OUT, eye, newEye, {}, {}, duration, 0.0f};
  records[eTARGET] = {eEASE_OUT, target, newTarget, {}, {}, duration, 0.0f};
  StartChannels(records);
  // StartChannels does not set this, and Update skips the channels while it is 0.
  m_channelsActive = 1;
}
