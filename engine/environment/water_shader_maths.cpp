/*
 * Works out values for drawing water: the current normal-map frame, mirrored and refracted
 * cameras, depth and projection constants, an option-name hash and a base light colour. The
 * functions keep no state and do not call one another; both cameras start as a copy of the scene
 * camera, so fields they do not touch carry over. Normalised3 and the refractive index serve the
 * refraction camera.
 */
#include "engine/environment/water_shader_maths.h"

#include <algorithm>
#include <cmath>

namespace orgl {

namespace {

constexpr f32 kWaterRefractiveIndex = 1.33299f;

S_FLOAT_VECTOR4 Normalised3(const S_FLOAT_VECTOR4& v) {
  const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negated test so that a NaN length also gives the zero vector.
  if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length, 0.0f};
}

}  // namespace

i32 WaterNormalMapFrame(i32 count, f32 rate, f32 time) {
  if (count <= 0 || !(rate > 0.0f)) return count > 0 ? 0 : -1;
  // Wrapping by the period comes first, which keeps large times in range: 4 frames at rate 2 and
  // time 5.5 leave 1.5 seconds, so frame 3. Negative times give a negative phase, which the clamp
  // turns into frame 0.
  const f32 phase = std::fmod(time, static_cast<f32>(count) / rate) * rate;
  if (!std::isfinite(phase)) return 0;
  // The inner clamp precedes the cast because converting an out-of-range float to an integer is
  // undefined; the outer one catches a phase rounded up to count.
  return std::clamp(static_cast<i32>(std::clamp(phase, 0.0f, static_cast<f32>(count))), 0, count - 1);
}

S_WATER_CAMERA ReflectionCamera(const S_WATER_CAMERA& scene, f32 waterLevel, f32 fieldOfViewScale) {
  S_WATER_CAMERA out = scene;
  out.eye.y = 2.0f * waterLevel - scene.eye.y;
  out.target.y = 2.0f * waterLevel - scene.target.y;
  out.roll = -scene.roll;
  out.fieldOfView = scene.fieldOfView * fieldOfViewScale;
  return out;
}

S_WATER_CAMERA RefractionCamera(const S_WATER_CAMERA& scene, f32 h, f32 maxWaveAmplitude, f32 fieldOfViewScale) {
  const f32 k = kWaterRefractiveIndex;
  S_WATER_CAMERA out = scene;
  out.eye.y = (scene.eye.y - h) * k + h;
  out.target.y = (scene.target.y - h) * k + h;
  const S_FLOAT_VECTOR4 d = Normalised3({scene.target.x - scene.eye.x, scene.target.y - scene.eye.y,
                                         scene.target.z - scene.eye.z, 0.0f});
  // d × (-d.z, 0, d.x): across d, pointing down.
  const S_FLOAT_VECTOR4 u = Normalised3({d.x * d.y, -(d.x * d.x + d.z * d.z), d.y * d.z, 0.0f});
  const f32 far = scene.farZ, halfTan = std::tan(scene.fieldOfView * 0.5f);
  // The middle of the scene view's lower edge at its far plane; the refraction far plane is put
  // through this point.
  const S_FLOAT_VECTOR4 p = {scene.eye.x + d.x * far + u.x * halfTan * far, scene.eye.y + d.y * far + u.y * halfTan * far,
                             scene.eye.z + d.z * far + u.z * halfTan * far, 0.0f};
  const S_FLOAT_VECTOR4 d2 = Normalised3({out.target.x - out.eye.x, out.target.y - out.eye.y,
                                          out.target.z - out.eye.z, 0.0f});
  // Angle between the new view direction and straight down: 0 looking down, pi / 2 looking level.
  const f32 a = std::acos(std::clamp(-d2.y, -1.0f, 1.0f));
  const f32 v = scene.fieldOfView * fieldOfViewScale;
  const f32 height = out.eye.y - (h + maxWaveAmplitude);
  out.fieldOfView = v;
  // Requires the eye above the raised surface and the lower view edge pointing downwards. As c is
  // at least v / 2, this also keeps cos(a - c) positive.
  if (height > 0.0f && a - v * 0.5f < 1.5707964f) {
    const f32 c = std::atan(std::sqrt(1.0f + scene.aspect * scene.aspect) * std::tan(v * 0.5f));
    // Depth along the view axis at which the steepest corner ray meets the raised surface. Looking
    // straight down, a = 0 and the result is simply height.
    out.nearZ = std::cos(c) * height / std::cos(a - c);
    out.farZ = (p.x - out.eye.x) * d2.x + (p.y - out.eye.y) * d2.y + (p.z - out.eye.z) * d2.z;
  } else {
    out.nearZ = scene.nearZ;
    out.farZ = scene.farZ * k;
  }
  return out;
}

S_FLOAT_VECTOR2 WaterDepthCoefficients(f32 nearZ, f32 farZ, bool reversedDepth, f32 z0, f32 z1) {
  const f32 n = reversedDepth ? farZ : nearZ, f = reversedDepth ? nearZ : farZ;
  // For planes 1 and 100 and range [0, 1] this gives x = 1 and y = -0.99, so a stored depth of 1
  // yields 0.01 = 1 / 100. The planes must be non-zero and z0 must differ from z1.
  return {(1.0f + (f - n) * z0 / ((z1 - z0) * f)) / n, ((n - f) / (n * f)) / (z1 - z0)};
}

void WaterTextureRows(const S_FLOAT_MATRIX44& m, S_FLOAT_VECTOR4 rows[3]) {
  static constexpr u32 kColumns[3] = {0, 1, 3};
  for (u32 r = 0; r < 3; ++r) {
    const u32 c = kColumns[r];
    rows[r] = {m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]};
  }
}

u32 WaterOptionNameHash(const char* name) {
  u32 h = 0;
  // The signed char cast gives bytes above 127 the same hash whether plain char is signed or not.
  // A null name hashes to 0 like an empty one, and "ab" gives 97 * 27 + 98 = 2717.
  for (const char* c = name; c && *c; ++c) h = h * 27u + static_cast<u32>(static_cast<i32>(static_cast<signed char>(*c)));
  return h;
}

S_FLOAT_VECTOR4 LitWaterBase(const S_FLOAT_VECTOR4& ambient, const S_FLOAT_VECTOR4* lightDirection,
                             const S_FLOAT_VECTOR4* lightColor) {
  S_FLOAT_VECTOR4 base = ambient;
  if (lightDirection && lightColor) {
    // A light pointing straight down counts fully, one pointing level or upwards adds nothing. The
    // w of ambient passes through unclamped.
    const f32 facing = std::max(0.0f, -lightDirection->y);
    base.x += facing * lightColor->x;
    base.y += facing * lightColor->y;
    base.z += facing * lightColor->z;
  }
  base.x = std::clamp(base.x, 0.0f, 1.0f);
  base.y = std::clamp(base.y, 0.0f, 1.0f);
  base.z = std::clamp(base.z, 0.0f, 1.0f);
  return base;
}

}  // namespace orgl
