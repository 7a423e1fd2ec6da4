/*
 * Moves a camera between two views in straight lines and remembers the view it took over. BlendTo
 * and BlendBack set the two ends through Begin; Update, given the elapsed seconds, walks the
 * camera along them through Place. m_active outlasts the blend: it stays set while the camera
 * rests at its goal and falls when the way back is done.
 */
#include "game/event/field/camera_blend.h"

#include <cmath>

#include "game/event/field/field_world.h"

namespace {

bool IsFinite(const orgl::S_FLOAT_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
f32 Duration(f32 d) { return std::isfinite(d) ? d : 0.0f; }

orgl::S_FLOAT_VECTOR4 Lerp(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f};
}

}  // namespace

void CBattleCameraBlend::BlendTo(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target,
                                 f32 duration, IFieldWorld& world) {
  // The words come from event data: a point that is not a number moves nothing.
  if (!IsFinite(eye) || !IsFinite(target)) return;
  duration = Duration(duration);
  if (!m_active) {
    // The goal is the fallback: if the world writes no view, BlendBack returns there. A later
    // BlendTo while active keeps the first saved view.
    m_savedEye = eye;
    m_savedTarget = target;
    (void)world.GameCameraView(&m_savedEye, &m_savedTarget);
    m_camera.Setup(m_savedEye, m_savedTarget, CSceneCamera::kDefaultNear, CSceneCamera::kDefaultFar, kFieldOfView,
                   0.0f, 16.0f / 9.0f);
    m_active = true;
  }
  if (!Begin(eye, target, duration, kBlendTo)) Place(1.0f);
}

void CBattleCameraBlend::BlendBack(f32 duration) {
  if (!m_active) return;
  duration = Duration(duration);
  if (!Begin(m_savedEye, m_savedTarget, duration, kBlendBack)) m_active = false;
}

bool CBattleCameraBlend::Begin(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 duration,
                               u32 mode) {
  // Starting from the camera's present place lets a new blend interrupt a running one without a
  // jump.
  m_fromEye = m_camera.eye;
  m_fromTarget = m_camera.target;
  m_goalEye = eye;
  m_goalTarget = target;
  m_duration = duration;
  m_timer = 0.0f;
  m_mode = duration > 0.0f ? mode : kIdle;
  return m_mode != kIdle;
}

void CBattleCameraBlend::Update(f32 seconds) {
  if (m_mode == kIdle) return;
  m_timer += seconds;
  // 1 s into a 4 s blend gives 0.25; the cap at 1 stops a long step from overshooting the goal.
  const f32 t = m_timer >= m_duration ? 1.0f : m_timer / m_duration;
  Place(t);
  if (t < 1.0f) return;
  if (m_mode == kBlendBack) m_active = false;
  m_mode = kIdle;
}

void CBattleCameraBlend::Place(f32 t) {
  m_camera.SetEye(Lerp(m_fromEye, m_goalEye, t));
  m_camera.SetTarget(Lerp(m_fromTarget, m_goalTarget, t));
  m_camera.Update(false, false);
}
