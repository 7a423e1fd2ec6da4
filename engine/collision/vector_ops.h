#pragma once
// Value-returning vec4 arithmetic for the collision library. Add, Sub, Scale
// and MulAdd work on all four components; the 3 functions on x, y, z only.
#include <cmath>

#include "engine/collision/primitives.h"
#include "engine/core/maths.h"

namespace orgl::cvec {

using V4 = S_FLOAT_VECTOR4;

inline V4 Add(const V4& a, const V4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline V4 Sub(const V4& a, const V4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline V4 Scale(const V4& a, f32 s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
// a + b·s
inline V4 MulAdd(const V4& a, const V4& b, f32 s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s}; }
inline V4 Neg(const V4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline V4 WithW(const V4& a, f32 w) { return {a.x, a.y, a.z, w}; }

// Component k (0 x, 1 y, 2 z, 3 w).
inline f32 Comp(const V4& v, int k) {
  switch (k) {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    default: return v.w;
  }
}
inline f32& Comp(V4& v, int k) {
  switch (k) {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    default: return v.w;
  }
}

inline f32 Dot3(const V4& a, const V4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline f32 LengthSq3(const V4& a) { return Dot3(a, a); }
inline f32 Length3(const V4& a) { return std::sqrt(Dot3(a, a)); }
// a × b with w 0.
inline V4 Cross3(const V4& a, const V4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// x, y, z over their length, w 0; the caller rules out the zero vector.
inline V4 Unit3(const V4& a) {
  const f32 inv = 1.0f / Length3(a);
  return {a.x * inv, a.y * inv, a.z * inv, 0.0f};
}
// |a − b| ≤ tolerance on x, y and z.
inline bool NearlyEqual3(const V4& a, const V4& b, f32 tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
// |v| ≤ bound on x, y and z.
inline bool WithinBound3(const V4& v, f32 bound) {
  return std::fabs(v.x) <= bound && std::fabs(v.y) <= bound && std::fabs(v.z) <= bound;
}
// Unit3(v), or fallback when v has no length.
inline V4 UnitOr(const V4& v, const V4& fallback) {
  const f32 length = Length3(v);
  return length > 0.0f ? V4{v.x / length, v.y / length, v.z / length, 0.0f} : fallback;
}
inline V4 AsPoint(const V4& p) { return {p.x, p.y, p.z, 1.0f}; }
// Unit axis k, w 0.
inline V4 UnitAxis(int k) {
  V4 e{0.0f, 0.0f, 0.0f, 0.0f};
  Comp(e, k) = 1.0f;
  return e;
}

// p with w 1 times M (all four result components).
inline V4 TransformPoint(const S_FLOAT_MATRIX44& m, const V4& p) {
  const V4 q{p.x, p.y, p.z, 1.0f};
  V4 out;
  Vec4Transform(&out, &m, &q);
  return out;
}
// (x, y, z) times the upper 3×3 of M, w kept.
inline V4 TransformDir(const S_FLOAT_MATRIX44& m, const V4& d) {
  V4 out;
  Vec3TransformNormal(&out, &m, &d);
  return out;
}

inline V4 Centroid(const STriangle& t) { return Scale(Add(Add(t.v[0], t.v[1]), t.v[2]), 1.0f / 3.0f); }

}  // namespace orgl::cvec
