/*
 * Places a camera around a target by yaw, pitch and distance, driven by timed moves or by the pad.
 * Starting a move stores its two ends and its time; Update then runs the target move, the angle
 * move and the stick control, in that order, and each places the eye afresh. Unless m_extension is
 * set, SetAngles derives the distance from the pitch, so it replaces the distance a target move
 * has just given.
 */
#include "game/render/orbit_camera.h"

#include <cmath>

#include "engine/core/maths.h"
#include "game/data/game_options.h"
#include "game/render/camera_common.h"
#include "game/render/map_renderer.h"

using game_camera::Clamp;
using orgl::S_FLOAT_VECTOR4;

namespace {

MapPadReader s_mapPadReader = nullptr;

constexpr f32 kOrbitNearDistance = 175.0f;  // at -10 degrees
constexpr f32 kOrbitDistanceSpan = 250.0f;  // added towards -80 degrees
constexpr f32 kOrbitTurnRate = 2.0943952f;  // times 0.5: 60 degrees a second at full stick
constexpr S_FLOAT_VECTOR4 kOverviewTarget{1812.5f, 0.0f, 960.0f, 1.0f};
constexpr f32 kOverviewDistance = 4190.0f;
constexpr f32 kOverviewPitch = -76.0f * 0.017453292f;
constexpr S_FLOAT_VECTOR4 kMapDefaultEye{2520.0f, 145.0f, 1475.0f, 1.0f};

// Gives 0 at kPitchMin, the steepest view, and 1 at the other end of the range; GetPitchFactor
// turns this round.
f32 OrbitPitchFactorOf(f32 pitch) {
  return Clamp(std::fabs((pitch - COrbitCamera::kPitchMin) / COrbitCamera::kPitchRange), 0.0f, 1.0f);
}

}  // namespace

void SetMapPadReader(MapPadReader reader) { s_mapPadReader = reader; }

// Without a reader the sticks read as centred. x and y pan the target, z and w turn the camera.
S_FLOAT_VECTOR4 ReadMapPad() { return s_mapPadReader ? s_mapPadReader() : S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f}; }

COrbitCamera::COrbitCamera() { m_extension = 0; }

void COrbitCamera::Setup(const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
                         f32 fieldOfView, f32 roll, f32 aspect) {
  CSceneCamera::Setup(eye, target, nearZ, farZ, fieldOfView, roll, aspect);
}

f32 COrbitCamera::GetPitchFactor() const { return 1.0f - OrbitPitchFactorOf(m_pitch); }

f32 COrbitCamera::GetDistance() const {
  const S_FLOAT_VECTOR4 offset{eye.x - target.x, eye.y - target.y, eye.z - target.z, 0.0f};
  return Vec3Length(&offset);
}

S_FLOAT_VECTOR4 COrbitCamera::EyeDirection() const {
  const S_FLOAT_VECTOR4 offset{eye.x - target.x, eye.y - target.y, eye.z - target.z, 0.0f};
  const f32 squared = Vec3Dot(&offset, &offset);
  // An eye on the target has no direction, so +z stands in and the division by zero is avoided.
  // The negated comparison also catches NaN.
  if (!(squared >= game_camera::kEpsilon)) return {0.0f, 0.0f, 1.0f, 0.0f};
  const f32 length = std::sqrt(squared);
  return {offset.x / length, offset.y / length, offset.z / length, 0.0f};
}

void COrbitCamera::PlaceEye(const S_FLOAT_VECTOR4& direction, f32 distance) {
  eye = {target.x + direction.x * distance, target.y + direction.y * distance, target.z + direction.z * distance,
         1.0f};
}

void COrbitCamera::SetAngles(f32 yaw, f32 pitch) {
  if (std::isfinite(yaw)) m_yaw = game_camera::Wrap(yaw);
  if (std::isfinite(pitch)) m_pitch = Clamp(pitch, kPitchMin, kPitchMax);
  // At -45 degrees, halfway, the factor is 0.5 and the distance 0.5 * 250 + 175 = 300. With
  // m_extension set, the present distance is kept.
  const f32 distance = m_extension ? GetDistance() : (1.0f - OrbitPitchFactorOf(m_pitch)) * kOrbitDistanceSpan + kOrbitNearDistance;
  const f32 cp = std::cos(m_pitch);
  // A negative pitch looks down, so -sin puts the eye above the target.
  PlaceEye({cp * std::sin(m_yaw), -std::sin(m_pitch), cp * std::cos(m_yaw), 0.0f}, distance);
}

void COrbitCamera::SetDistance(f32 distance) { PlaceEye(EyeDirection(), distance); }

void COrbitCamera::SetOrbitTarget(const S_FLOAT_VECTOR4& to, f32 distance, f32 moveTime) {
  m_fromTarget = target;
  m_toTarget = to;
  // Both ends begin at the present distance, so a distance argument of 0 or less leaves it
  // unchanged.
  m_fromDistance = m_toDistance = GetDistance();
  if (distance > 0.0f) m_toDistance = distance;
  if (moveTime <= 0.0f) {
    m_moveDuration = 0.0f;
    // Read before the target changes, because the direction is measured from the target and would
    // turn with it.
    const S_FLOAT_VECTOR4 direction = EyeDirection();
    m_toTarget.w = 1.0f;
    m_fromTarget = m_toTarget;
    target = m_toTarget;
    PlaceEye(direction, m_toDistance);
  } else {
    m_moveDuration = moveTime;
  }
  m_moveElapsed = 0.0f;
}

void COrbitCamera::StartAngleMove(f32 yaw, f32 pitch, f32 moveTime) {
  m_fromYaw = m_yaw, m_toYaw = yaw;
  m_fromPitch = m_pitch, m_toPitch = pitch;
  if (moveTime <= 0.0f) {
    SetAngles(yaw, pitch);
    m_angleDuration = m_angleElapsed = 0.0f;
  } else {
    m_angleDuration = moveTime;
    m_angleElapsed = 0.0f;
  }
}

void COrbitCamera::StartOrbit(const S_FLOAT_VECTOR4& to, f32 distance, f32 yaw, f32 pitch, f32 moveTime) {
  SetOrbitTarget(to, distance, moveTime);
  StartAngleMove(yaw, pitch, moveTime);
}

void COrbitCamera::OrbitTo(const S_FLOAT_VECTOR4& to, f32 moveTime) {
  StartOrbit(to, kFocusDistance, 0.0f, kFocusPitch, moveTime);
}

void COrbitCamera::StartOverview(f32 moveTime) {
  // Set before the moves start, so that SetAngles keeps the overview distance. It also turns the
  // stick control off.
  m_extension = 1;
  SetOrbitTarget(kOverviewTarget, kOverviewDistance, moveTime);
  StartAngleMove(0.0f, kOverviewPitch, moveTime);
}

void COrbitCamera::ResetToMapDefault() {
  // Without a place (no table, or an empty one) the target stays where it is.
  if (const SMapPlace* first = FindMapPlace(0))
    target = {static_cast<f32>(first->x), static_cast<f32>(first->y), static_cast<f32>(first->z), 1.0f};
  eye = kMapDefaultEye;
  // Takes effect when m_extension is set; otherwise SetAngles below works out the distance from
  // the pitch.
  SetDistance(kFocusDistance);
  m_yaw = 0.0f, m_pitch = kFocusPitch;
  SetAngles(0.0f, kFocusPitch);
}

void COrbitCamera::Update(f32 dt) {
  if (!std::isfinite(dt)) dt = 0.0f;
  if (m_moveDuration > 0.0f) {
    m_moveElapsed += dt;
    const S_FLOAT_VECTOR4 direction = EyeDirection();
    if (m_moveElapsed < m_moveDuration) {
      f32 t = Clamp(m_moveElapsed / m_moveDuration, 0.0f, 1.0f);
      // At half time t becomes sin(pi / 4) = 0.71, so the move starts fast and slows towards its
      // end.
      if (!m_extension) t = std::sin(t * 1.5707964f);  // eased unless the distance is kept
      const f32 distance = m_fromDistance + (m_toDistance - m_fromDistance) * t;
      target = {m_fromTarget.x * (1.0f - t) + m_toTarget.x * t, m_fromTarget.y * (1.0f - t) + m_toTarget.y * t,
                m_fromTarget.z * (1.0f - t) + m_toTarget.z * t, 1.0f};
      PlaceEye(direction, distance);
    } else {
      // Lands on the exact end values however far dt overshot, and the zero duration marks the
      // move as done.
      m_toTarget.w = 1.0f;
      target = m_toTarget;
      PlaceEye(direction, m_toDistance);
      m_moveDuration = 0.0f;
    }
  }
  if (m_angleDuration > 0.0f) {
    m_angleElapsed += dt;
    if (m_angleElapsed < m_angleDuration) {
      const f32 s = m_angleElapsed / m_angleDuration;
      SetAngles(m_fromYaw + (m_toYaw - m_fromYaw) * s, m_fromPitch + (m_toPitch - m_fromPitch) * s);
    } else {
      SetAngles(m_toYaw, m_toPitch);
      m_angleDuration = 0.0f;
    }
  }
  UpdateStickControl(dt);
}

void COrbitCamera::UpdateStickControl(f32 dt) {
  if (!m_stickControl || m_extension) return;
  const S_FLOAT_VECTOR4 offset{eye.x - target.x, eye.y - target.y, eye.z - target.z, eye.w - target.w};
  const f32 length = Vec3Length(&offset);
  // An eye on the target has heading 0, as one straight above it.
  const f32 heading = length > 0.0f ? Vec2Angle(offset.x / length, offset.z / length) : 0.0f;
  const f32 s = std::sin(heading), c = std::cos(heading);

  const S_FLOAT_VECTOR4 pad = ReadMapPad();
  // The factor runs from 0 to 1, so k lies between 2 and 5.
  const f32 k = GetPitchFactor() * 3.0f + 2.0f;  // steeper views pan faster
  const f32 lx = pad.x * k, ly = pad.y * k;      // per frame, not per second
  // The stick is turned by the heading, so it pans relative to the view. At heading 0, s is 0 and
  // c is 1: pad x adds to x and pad y takes from z.
  const S_FLOAT_VECTOR4 moved{Clamp(target.x + (c * lx - s * ly), kPanMinX, kPanMaxX), target.y,
                              Clamp(target.z + (-s * lx - c * ly), kPanMinZ, kPanMaxZ), target.w};
  SetTarget(moved);
  // The old offset is applied to the clamped target, so at the border the eye stops too.
  SetEye({moved.x + offset.x, moved.y + offset.y, moved.z + offset.z, 1.0f});

  const SCameraOptions options = GetCameraOptions(0);
  f32 rx = pad.z, ry = pad.w;
  if (options.horizontalAxis == 1) rx = -rx;
  if (options.verticalAxis == 1) ry = -ry;
  // At full stick and dt = 1/60 the step is 2.094 * 0.5 / 60 = 0.01745 radians, one degree.
  // SetAngles places the eye around the target as it now stands, so the pan has to come first.
  SetAngles(m_yaw + rx * kOrbitTurnRate * dt * -0.5f, m_pitch + ry * kOrbitTurnRate * dt * 0.5f);
}
