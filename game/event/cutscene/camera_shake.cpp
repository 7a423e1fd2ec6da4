/*
 * Shakes a camera through six channels: two pans, yaw, pitch, field of view and roll. SetPreset
 * fills the channels, Update fades their amplitudes and moves each current value towards random
 * targets, and Apply adds the current values to a camera. Apply works on top of what the camera
 * holds, so a second call on the same camera adds the shake again. While disabled, Update and
 * Apply do nothing and the channels keep their state.
 */
#include "game/event/cutscene/camera_shake.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/maths.h"
#include "engine/scene/camera.h"

namespace {

constexpr f32 kDegToRad = 0.017453292f;
// Highest amplitude for each channel, in the row order of SetPreset. The last four are degrees,
// which Apply turns into radians.
constexpr f32 kUpperLimit[CCameraShake::kChannels] = {100.0f, 100.0f, 30.0f, 30.0f, 10.0f, 160.0f};

// One draw of the shared generator in [0, 1).
f32 Draw() { return static_cast<f32>((StepSharedRandom() >> 16) % 65535u) / 65536.0f; }

struct V3 {
  f32 x, y, z;
};
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// v turned by angle about the unit axis (right-handed).
V3 Turn(V3 v, V3 axis, f32 angle) {
  // Rodrigues' formula; an axis not of unit length would distort the result. Turning (1, 0, 0) by
  // 90 degrees about Y gives (0, 0, -1).
  const f32 c = std::cos(angle), s = std::sin(angle), k = Dot(axis, v) * (1.0f - c);
  const V3 x = Cross(axis, v);
  return {v.x * c + x.x * s + axis.x * k, v.y * c + x.y * s + axis.y * k, v.z * c + x.z * s + axis.z * k};
}
V3 Unit(V3 v) {
  const f32 n = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged instead of being divided by zero.
  return n > 0.0f ? V3{v.x / n, v.y / n, v.z / n} : v;
}

}  // namespace

// Amplitudes are listed upper then lower, as in the record.
const CCameraShake::Preset CCameraShake::kPresetTable[kPresets] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.25f, 0.25f, 7.5f, 7.5f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0.5f, 0.5f, 15.0f, 15.0f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {1.0f, 1.0f, 30.0f, 30.0f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {2.0f, 2.0f, 60.0f, 60.0f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {7.5f, 7.5f, 0.25f, 0.25f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {15.0f, 15.0f, 0.5f, 0.5f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {30.0f, 30.0f, 1.0f, 1.0f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {60.0f, 60.0f, 2.0f, 2.0f, 0.8f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1.25f, 1.25f, 0.9f, 0.03f, 0.25f, 0.25f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2.5f, 2.5f, 0.9f, 0.03f, 0.5f, 0.5f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5.0f, 5.0f, 0.9f, 0.03f, 1.0f, 1.0f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 10.0f, 10.0f, 0.9f, 0.03f, 2.0f, 2.0f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1.25f, 1.25f, 0.9f, 0.03f, 2.5f, 2.5f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 2.5f, 2.5f, 0.9f, 0.03f, 5.0f, 5.0f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5.0f, 5.0f, 0.9f, 0.03f, 10.0f, 10.0f, 0.9f, 0.03f, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 10.0f, 10.0f, 0.9f, 0.03f, 20.0f, 20.0f, 0.9f, 0.03f, 1},
};

void CCameraShake::SetPreset(u32 n) {
  assert(n < kPresets);
  const Preset& p = kPresetTable[n];
  m_preset = p;
  const f32 fields[kChannels][4] = {
      {p.panRightUpper, p.panRightLower, p.panDecay, p.panDuration},
      {p.panUpUpper, p.panUpLower, p.panDecay, p.panDuration},
      {p.yawUpper, p.yawLower, p.turnDecay, p.turnDuration},
      {p.pitchUpper, p.pitchLower, p.turnDecay, p.turnDuration},
      {p.fovUpper, p.fovLower, p.fovDecay, p.fovDuration},
      {p.rollUpper, p.rollLower, p.rollDecay, p.rollDuration},
  };
  for (u32 k = 0; k < kChannels; ++k) {
    // Channel takes lower before upper, the reverse of the rows above. Target and current start at
    // 0, so the camera stays still until the first duration has run out.
    m_channels[k] = Channel{0.0f, 0.0f, 0.0f, fields[k][1], fields[k][0], fields[k][2], fields[k][3], 0};
  }
}

void CCameraShake::NewStep(Channel& c) const {
  const f32 r1 = Draw();
  const f32 r2 = Draw();
  const f32 ratio = c.lower / c.upper;
  // a lies between ratio and 1, so 2a - 1 spans 2 * ratio - 1 to 1. With lower 5 and upper 10 the
  // size is 0 to 10; with equal limits, as in the presets, it is exactly upper.
  const f32 a = ratio + r1 * (1.0f - ratio);
  if (m_preset.mode == 0) {
    const f32 sign = r2 > 0.5f ? 1.0f : -1.0f;
    c.target = (2.0f * a - 1.0f) * sign * c.upper;
  } else {
    const f32 previous = c.target;
    // The chance of turning the sign is 0.8, then 0.95 after one repeat. After two it is 1.1,
    // above any draw, so the turn is certain.
    const f32 p = 0.8f + 0.15f * static_cast<f32>(c.sameSign);
    f32 sign = previous > 0.0f ? 1.0f : -1.0f;
    if (r2 <= p) sign = -sign;
    c.target = (2.0f * a - 1.0f) * sign * c.upper;
    const bool same = (c.target >= 0.0f) == (previous >= 0.0f);
    c.sameSign = same ? c.sameSign + 1 : 0;
  }
  c.elapsed = 0.0f;
}

void CCameraShake::Update(f32 step) {
  if (!m_enabled) return;
  for (u32 k = 0; k < kChannels; ++k) {
    Channel& c = m_channels[k];
    if (c.duration <= 0.0f) continue;
    // Decay acts once per call, whatever the step: at 0.8 an amplitude of 1 is 0.64 after two
    // calls. Upper goes first because it bounds lower, which keeps the ratio in NewStep at most 1.
    c.upper = std::clamp(c.decay * c.upper, 0.0f, kUpperLimit[k]);
    c.lower = std::clamp(c.decay * c.lower, 0.0f, c.upper);
    // Ends a faded channel and keeps NewStep from dividing by a zero upper.
    if (c.upper < 1e-7f) {
      c = Channel{};
      continue;
    }
    // Right after NewStep elapsed is 0 and the whole gap closes at once; later calls close a
    // smaller share. With duration 0.02 and step 1/60, every second call draws a new target.
    if (c.duration > c.elapsed) c.current += (c.target - c.current) * (c.duration - c.elapsed) / c.duration;
    c.elapsed += step;
    if (c.elapsed < c.duration) continue;
    NewStep(c);
  }
}

void CCameraShake::Apply(orgl::CCamera& camera) const {
  if (!m_enabled) return;
  camera.Pan(m_channels[ePAN_RIGHT].current, m_channels[ePAN_UP].current);
  // Turn the view about the camera's own X axis, then its own (turned) Y axis.
  camera.Update(false, false);
  const orgl::S_FLOAT_MATRIX44& v = camera.view;
  const V3 right = Unit({v.m[0][0], v.m[1][0], v.m[2][0]});
  V3 up = Unit({v.m[0][1], v.m[1][1], v.m[2][1]});
  // The eye stays in place and only the view direction turns. Up is pitched along with it, so the
  // yaw axis stays square to the view.
  V3 d = {camera.target.x - camera.eye.x, camera.target.y - camera.eye.y, camera.target.z - camera.eye.z};
  const f32 pitch = m_channels[ePITCH].current * kDegToRad, yaw = m_channels[eYAW].current * kDegToRad;
  d = Turn(d, right, pitch);
  up = Turn(up, right, pitch);
  d = Turn(d, up, yaw);
  camera.SetTarget({camera.eye.x + d.x, camera.eye.y + d.y, camera.eye.z + d.z, camera.target.w});
  // A negative offset could exceed the angle itself; the floor keeps the field of view positive.
  camera.SetFieldOfView(std::max(0.0001f, camera.fieldOfView + m_channels[eFOV].current * kDegToRad));
  camera.SetRoll(camera.roll + m_channels[eROLL].current * kDegToRad);
}
