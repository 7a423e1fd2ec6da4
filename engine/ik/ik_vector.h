#pragma once
// Small value helpers over the core maths types for the IK solvers.
#include <cmath>

#include "engine/core/maths.h"

namespace orgl::ik {

using V4 = S_FLOAT_VECTOR4;
using Q4 = S_FLOAT_QUATERNION;

constexpr f32 kEpsilon = 1.1920929e-5f;
using trig::kHalfPi;
using trig::kPi;
using trig::kTwoPi;

inline V4 Add(const V4& a, const V4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f}; }
inline V4 Sub(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
inline V4 Scale(const V4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, 0.0f}; }
inline f32 Dot(const V4& a, const V4& b) { return Vec3Dot(&a, &b); }
inline f32 Length(const V4& a) { return Vec3Length(&a); }
inline V4 Cross(const V4& a, const V4& b) {
  V4 out;
  Vec3Cross(&out, &a, &b);
  out.w = 0.0f;
  return out;
}
inline V4 Rotate(const Q4& q, const V4& v) {
  V4 out;
  QuatRotateVector(&out, &q, &v);
  out.w = 0.0f;
  return out;
}
inline Q4 Conj(const Q4& q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Q4 Mul(const Q4& a, const Q4& b) {
  Q4 out;
  QuatMultiply(&out, &a, &b);
  return out;
}
constexpr Q4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};
// Rotation about a unit axis.
inline Q4 AxisAngle(const V4& axis, f32 angle) {
  const f32 s = std::sin(0.5f * angle);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}
// |d| folded onto [0, π]: the angular distance of an angle difference in [−2π, 2π].
inline f32 WrappedDistance(f32 d) {
  d = std::fabs(d);
  return d > kPi ? kTwoPi - d : d;
}
inline f32 Clamp1(f32 c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }
// *q = normalise(v) unless v is shorter than ε (then *q is kept).
inline void StoreNormalised(Q4* q, const Q4& v) {
  const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
  if (!(len >= kEpsilon) || !std::isfinite(len)) return;
  const f32 inv = 1.0f / len;
  *q = {v.x * inv, v.y * inv, v.z * inv, v.w * inv};
}

}  // namespace orgl::ik
