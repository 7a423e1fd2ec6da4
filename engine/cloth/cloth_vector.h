#pragma once
// Small four-float helpers of the cloth steps (points w 1, directions w 0).
#include <cmath>

#include "engine/core/maths.h"

namespace orgl::cloth {

using V4 = S_FLOAT_VECTOR4;

inline V4 TransformPoint(const V4& p, const S_FLOAT_MATRIX44& m) {
  const V4 in{p.x, p.y, p.z, 1};
  V4 out;
  Vec4Transform(&out, &m, &in);
  return out;
}
inline V4 TransformDirection(const V4& d, const S_FLOAT_MATRIX44& m) {
  V4 out;
  Vec3TransformNormal(&out, &m, &d);
  out.w = 0;
  return out;
}
inline f32 Dot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 Length3(const V4& a) { return std::sqrt(Dot3(a, a)); }
inline V4 Add4(const V4& a, const V4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline V4 Sub4(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline V4 Scale4(const V4& a, f32 k) { return {a.x * k, a.y * k, a.z * k, a.w * k}; }
// a normalised in x, y, z (w kept), or the fallback for a zero vector.
inline V4 Unit3(const V4& a, const V4& fallback) {
  const f32 l2 = Dot3(a, a);
  if (!(l2 > 0)) return fallback;
  const f32 k = 1 / std::sqrt(l2);
  return {a.x * k, a.y * k, a.z * k, a.w};
}

}  // namespace orgl::cloth
