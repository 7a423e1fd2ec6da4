#pragma once
// Vector, matrix and quaternion maths shared by engine and game code, and
// the shared random generator.
//
// Conventions: vectors are four f32 (x, y, z, w); matrices are 16 f32,
// row-major, with points as row vectors multiplied on the left (v' = v·M)
// and the translation in row 3; quaternions are (x, y, z, w) with w the
// scalar part. Angles are radians unless a function says degrees. Functions
// named Vec3 work on x, y, z and keep w from their (first) input. Outputs
// come first; every function may write over one of its inputs unless it says
// otherwise.
#include <atomic>
#include <cmath>

#include "platform/types.h"

namespace orgl {

// Lengths, distances and determinants below this count as zero.
inline constexpr f32 kMathsEpsilon = 1.1920929e-5f;

struct alignas(16) S_FLOAT_VECTOR4 {
  f32 x, y, z, w;
};
// Same layout; slerp also runs over positions.
using S_FLOAT_QUATERNION = S_FLOAT_VECTOR4;

struct alignas(16) S_FLOAT_MATRIX44 {
  f32 m[4][4];
};
inline constexpr S_FLOAT_MATRIX44 kIdentityMatrix = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct S_FLOAT_VECTOR2 {
  f32 x, y;
};

namespace simd {
typedef f32 f32x4 __attribute__((vector_size(16)));
inline f32x4 Load(const void* p) {
  f32x4 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(void* p, f32x4 v) { __builtin_memcpy(p, &v, sizeof v); }
}  // namespace simd

namespace trig {
constexpr f32 kTwoPi = 6.2831855f;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kHalfPi = 1.5707964f;
// Beyond this many turns the reduction uses fmod instead of a subtraction loop.
constexpr f32 kLoopLimit = kTwoPi * 16.0f;

// t - t³/6 + t⁵/120
inline f32 SinPoly(f32 t) {
  const f32 t2 = t * t;
  return t * (t2 * t2 - 20.0f * t2 + 120.0f) * 0.008333334f;
}
// 1 - t²/2 + t⁴/24 - t⁶/720
inline f32 CosPoly(f32 t) {
  const f32 t2 = t * t;
  return ((t2 * t2 + 360.0f) * (30.0f - t2) - 10080.0f) * 0.0013888889f;
}

// |x| reduced into [0, 2π); NaN for infinities and NaN.
f32 ReduceLargeAngle(f32 a);

// Brings x into [0, π/2] and reports the signs of its sine and cosine there.
struct Reduced {
  f32 a;
  f32 sinSign;
  f32 cosSign;
};
inline Reduced Reduce(f32 x) {
  f32 a = std::fabs(x);
  if (!(a < kLoopLimit)) a = ReduceLargeAngle(a);
  while (a >= kTwoPi) a -= kTwoPi;
  Reduced r{a, x < 0.0f ? -1.0f : 1.0f, 1.0f};
  if (r.a >= kPi) {
    r.a -= kPi;
    r.sinSign = -r.sinSign;
    r.cosSign = -r.cosSign;
  }
  if (r.a >= kHalfPi) {
    r.a = kPi - r.a;
    r.cosSign = -r.cosSign;
  }
  return r;
}
inline f32 ReducedSin(f32 a) { return a < 0.6683185f ? SinPoly(a) : CosPoly(kHalfPi - a); }
inline f32 ReducedCos(f32 a) { return a < 0.9083185f ? CosPoly(a) : SinPoly(kHalfPi - a); }
}  // namespace trig

}  // namespace orgl

// ---- Trigonometry ---------------------------------------------------------
// Polynomial sine and cosine, within about 1.3e-5; exactly 0 and 1 at 0.
// Non-finite angles give NaN.

inline f32 FastSin(f32 x) {
  if (x == 0.0f) return 0.0f;
  const orgl::trig::Reduced r = orgl::trig::Reduce(x);
  return r.sinSign * orgl::trig::ReducedSin(r.a);
}

inline f32 FastCos(f32 x) {
  if (x == 0.0f) return 1.0f;
  const orgl::trig::Reduced r = orgl::trig::Reduce(x);
  return r.cosSign * orgl::trig::ReducedCos(r.a);
}

inline void SinCos(f32 x, f32* sine, f32* cosine) {
  if (x == 0.0f) {
    *sine = 0.0f;
    *cosine = 1.0f;
    return;
  }
  const orgl::trig::Reduced r = orgl::trig::Reduce(x);
  *sine = r.sinSign * orgl::trig::ReducedSin(r.a);
  *cosine = r.cosSign * orgl::trig::ReducedCos(r.a);
}

// Minimax polynomials after wrapping to [-π, π]; single-precision accurate.
void SinCosPrecise(f32 x, f32* sine, f32* cosine);

// ---- Vectors --------------------------------------------------------------

inline void Vec4Sub(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b) {
  orgl::simd::Store(out, orgl::simd::Load(a) - orgl::simd::Load(b));
}
inline constexpr auto& Vec4Subtract = Vec4Sub;

inline void Vec4Max(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b) {
  *out = {a->x > b->x ? a->x : b->x, a->y > b->y ? a->y : b->y, a->z > b->z ? a->z : b->z,
          a->w > b->w ? a->w : b->w};
}
inline void Vec4Min(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b) {
  *out = {a->x < b->x ? a->x : b->x, a->y < b->y ? a->y : b->y, a->z < b->z ? a->z : b->z,
          a->w < b->w ? a->w : b->w};
}
// Each component clamped to [min, max]; the max test comes first.
void Vec4Clamp(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v, const orgl::S_FLOAT_VECTOR4* min,
               const orgl::S_FLOAT_VECTOR4* max);
// True when any of the four components is a NaN.
bool Vec4HasNaN(const orgl::S_FLOAT_VECTOR4* v);

inline orgl::S_FLOAT_VECTOR2 Vec2Sub(orgl::S_FLOAT_VECTOR2 a, orgl::S_FLOAT_VECTOR2 b) { return {a.x - b.x, a.y - b.y}; }
// The 2-D operators of menus and the HUD write `out` and return it.
inline orgl::S_FLOAT_VECTOR2* Vec2Scale(const orgl::S_FLOAT_VECTOR2* v, orgl::S_FLOAT_VECTOR2* out, f32 s) {
  *out = {v->x * s, v->y * s};
  return out;
}
inline orgl::S_FLOAT_VECTOR2* Vec2Add(const orgl::S_FLOAT_VECTOR2* a, orgl::S_FLOAT_VECTOR2* out,
                                      const orgl::S_FLOAT_VECTOR2* b) {
  *out = {a->x + b->x, a->y + b->y};
  return out;
}
// No zero test: dividing by 0 gives infinities or NaN.
inline orgl::S_FLOAT_VECTOR2* Vec2Divide(const orgl::S_FLOAT_VECTOR2* v, orgl::S_FLOAT_VECTOR2* out, f32 d) {
  *out = {v->x / d, v->y / d};
  return out;
}

inline f32 Vec3Dot(const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z;
}
inline f32 Vec3Length(const orgl::S_FLOAT_VECTOR4* v) { return std::sqrt(Vec3Dot(v, v)); }

// a × b; w = 0.
inline void Vec3Cross(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b) {
  *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x, 0.0f};
}
// x, y, z divided by their length, w kept; no zero test.
inline void Vec3Normalize(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v) {
  const f32 inv = 1.0f / Vec3Length(v);
  *out = {v->x * inv, v->y * inv, v->z * inv, v->w};
}
// Normalises x, y, z in place; a vector with x, y and z all 0 stays as it is.
void Vec3NormalizeSafe(orgl::S_FLOAT_VECTOR4* v);
inline void Vec3Scale(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v, f32 factor) {
  *out = {v->x * factor, v->y * factor, v->z * factor, v->w};
}

// v·M, all four components.
inline void Vec4Transform(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_MATRIX44* m, const orgl::S_FLOAT_VECTOR4* v) {
  using orgl::simd::Load;
  const f32 x = v->x, y = v->y, z = v->z, w = v->w;
  orgl::simd::Store(out, x * Load(m->m[0]) + y * Load(m->m[1]) + z * Load(m->m[2]) + w * Load(m->m[3]));
}
// (x, y, z)·(upper 3×3 of M); w kept.
void Vec3TransformNormal(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_MATRIX44* m, const orgl::S_FLOAT_VECTOR4* v);
// v·Rx(angle), v·Ry(angle); w kept.
void Vec4RotateX(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v, f32 angle);
void Vec4RotateY(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v, f32 angle);
// Rodrigues rotation of v about a unit axis; w kept.
void Vec3RotateAxisAngle(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* v, const orgl::S_FLOAT_VECTOR4* axis,
                         f32 angle);
// q·v·q* for a unit quaternion; w of v kept.
void QuatRotateVector(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_QUATERNION* q, const orgl::S_FLOAT_VECTOR4* v);
// Unit direction (-sin a·cos b, -sin b, -cos a·cos b) of a yaw a and pitch b in degrees; w = 0.
void DirectionFromYawPitch(orgl::S_FLOAT_VECTOR4* out, f32 yawDegrees, f32 pitchDegrees);
// Angle of (x, y) from +y: positive towards +x, π straight down.
f32 Vec2Angle(f32 x, f32 y);
// The plane through three points: unit normal of (a - b) × (a - c) in x, y, z
// and -(a·n) in w; collinear points give the zero plane, an infinite cross
// product NaN.
orgl::S_FLOAT_VECTOR4 PlaneFromPoints(const orgl::S_FLOAT_VECTOR4* a, const orgl::S_FLOAT_VECTOR4* b,
                                      const orgl::S_FLOAT_VECTOR4* c);

// ---- Matrices -------------------------------------------------------------

// a·b; out may be a or b.
inline orgl::S_FLOAT_MATRIX44* Mat44Multiply(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* a,
                                             const orgl::S_FLOAT_MATRIX44* b) {
  using orgl::simd::Load;
  const orgl::simd::f32x4 b0 = Load(b->m[0]), b1 = Load(b->m[1]), b2 = Load(b->m[2]), b3 = Load(b->m[3]);
  for (int r = 0; r < 4; ++r) {
    const f32 a0 = a->m[r][0], a1 = a->m[r][1], a2 = a->m[r][2], a3 = a->m[r][3];
    orgl::simd::Store(out->m[r], a0 * b0 + a1 * b1 + a2 * b2 + a3 * b3);
  }
  return out;
}
// b·a.
inline orgl::S_FLOAT_MATRIX44* Mat44MultiplyReversed(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* a,
                                                     const orgl::S_FLOAT_MATRIX44* b) {
  return Mat44Multiply(out, b, a);
}
// a·b taken as affine transforms (column 3 of both read as (0, 0, 0, 1)); the
// result's column 3 is (0, 0, 0, 1).
orgl::S_FLOAT_MATRIX44* MatrixMultiplyAffine(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* a,
                                             const orgl::S_FLOAT_MATRIX44* b);
orgl::S_FLOAT_MATRIX44* Mat44Transpose(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m);
// Inverse of a rigid transform: transposed 3×3, translation -(t·Rᵀ), column 3 (0, 0, 0, 1).
orgl::S_FLOAT_MATRIX44* Mat44InverseOrthonormal(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m);
// Inverse of a transform whose first three rows are orthogonal but may be
// scaled (a rotation with a scale per axis): rows divided by their squared
// lengths, then transposed; last column (0, 0, 0, 1).
orgl::S_FLOAT_MATRIX44* InverseOrthogonalTransform(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m);
// True when all 16 elements are equal as numbers (0.0 equals -0.0; a NaN
// equals nothing, so a matrix holding one is never equal to itself).
inline bool MatrixEquals(const orgl::S_FLOAT_MATRIX44* a, const orgl::S_FLOAT_MATRIX44* b) {
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c)
      if (!(a->m[r][c] == b->m[r][c])) return false;
  return true;
}
// General inverse by cofactors. The determinant, when asked for, fills all
// four lanes. A singular matrix gives non-finite elements.
orgl::S_FLOAT_MATRIX44* MatrixInverse(orgl::S_FLOAT_MATRIX44* out, orgl::S_FLOAT_VECTOR4* determinant,
                                      const orgl::S_FLOAT_MATRIX44* m);
// The general inverse written to out only when the matrix is invertible
// (a non-zero, finite determinant); otherwise out is left as it was and
// false returned.
[[nodiscard]] bool MatrixInverseIfRegular(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m);
// Inverse of an affine matrix (3×3 by cofactors, then the translation).
// When the determinant is exactly 0, out is left untouched and null returned.
orgl::S_FLOAT_MATRIX44* InverseAffineMatrix(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m);
// M·R(angle): every row rotated about X, Y or Z.
orgl::S_FLOAT_MATRIX44* Mat44RotateX(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 angle);
orgl::S_FLOAT_MATRIX44* Mat44RotateY(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 angle);
orgl::S_FLOAT_MATRIX44* Mat44RotateZ(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 angle);
// Rx(angle)·M and Ry(angle)·M: the matrix turned about its own X or Y axis
// (affine result: w 0 in rows 0-2, 1 in row 3).
orgl::S_FLOAT_MATRIX44* MatrixRotateLocalX(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 angle);
orgl::S_FLOAT_MATRIX44* MatrixRotateLocalY(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 angle);
// Rz(angle)·M: rows 0 and 1 mixed, row 2 and the translation kept.
orgl::S_FLOAT_MATRIX44* MatrixRotateLocalZ(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 angle);
// M·(Rx·Ry·Rz) of three angles.
orgl::S_FLOAT_MATRIX44* Mat44FromEulerXYZ(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m, f32 x, f32 y,
                                          f32 z);
// Rx·Ry·Rz of angles[0..2] with row 3 = (t.x, t.y, t.z, 1).
orgl::S_FLOAT_MATRIX44* MatrixFromEulerTranslation(orgl::S_FLOAT_MATRIX44* out, const f32* angles,
                                                   const orgl::S_FLOAT_VECTOR4* translation);
// The same with rows 0-2 scaled by scale[0..2].
orgl::S_FLOAT_MATRIX44* MatrixFromScaleEulerTranslation(orgl::S_FLOAT_MATRIX44* out, const f32* scale,
                                                        const f32* angles, const orgl::S_FLOAT_VECTOR4* translation);
// Rows 0-2 of the quaternion's rotation scaled by scale[0..2]; row 3 = (t.x,
// t.y, t.z, 1). The quaternion is used as given, not normalised.
orgl::S_FLOAT_MATRIX44* MatrixFromScaleRotTrans(orgl::S_FLOAT_MATRIX44* out, const f32* scale,
                                                const orgl::S_FLOAT_QUATERNION* q,
                                                const orgl::S_FLOAT_VECTOR4* translation);
orgl::S_FLOAT_MATRIX44* QuaternionTranslationToMatrix(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_QUATERNION* q,
                                                      const orgl::S_FLOAT_VECTOR4* translation);
// Rotation about an axis (normalised here; a zero or infinite axis becomes
// the zero vector); row 3 (0, 0, 0, 1).
orgl::S_FLOAT_MATRIX44* Mat44FromAxisAngle(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4* axis, f32 angle);
// M·T(t): every row's x, y, z gain the row's w times t.
orgl::S_FLOAT_MATRIX44* MatrixPostTranslate(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m,
                                            const orgl::S_FLOAT_VECTOR4* t);
// Row 2 = normalised forward, row 0 = normalised (up × forward), row 1 =
// forward × row 0; row 3 the position (w 1), or (0, 0, 0, 1) for the
// direction-only form.
orgl::S_FLOAT_MATRIX44* MatrixLookAt(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4* forward,
                                     const orgl::S_FLOAT_VECTOR4* up, const orgl::S_FLOAT_VECTOR4* position);
orgl::S_FLOAT_MATRIX44* MatrixLookDirection(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4* forward,
                                            const orgl::S_FLOAT_VECTOR4* up);
// A view matrix at `eye` looking along `direction`: its columns are the
// frame's axes z = normalise(direction), x = normalise(up × z), y = z × x,
// row 3 (−x·eye, −y·eye, −z·eye, 1). With direction = eye − target this is
// the right-handed look-at of the cameras.
orgl::S_FLOAT_MATRIX44* MatrixViewFromDirection(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_VECTOR4* eye,
                                                const orgl::S_FLOAT_VECTOR4* direction,
                                                const orgl::S_FLOAT_VECTOR4* up);
// The Catmull-Rom point of p0..p3 at t, all four components: p1 at t = 0,
// p2 at t = 1.
orgl::S_FLOAT_VECTOR4* CatmullRomPoint(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4* p0,
                                       const orgl::S_FLOAT_VECTOR4* p1, const orgl::S_FLOAT_VECTOR4* p2,
                                       const orgl::S_FLOAT_VECTOR4* p3, f32 t);
// The inverse of the upper 3×3 into the upper 3×3 of out, w 0 in rows 0-2,
// row 3 (0, 0, 0, 1). The source is read whole first, so out may be m. A
// determinant of exactly 0 (either sign) leaves out unchanged and gives false.
bool Matrix33Inverse(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_MATRIX44* m);
// Rx(x)·Ry(y)·Rz(z) of angles[0..2] (fast SinCos); row 3 (0, 0, 0, 1).
orgl::S_FLOAT_MATRIX44* EulerToMatrix(orgl::S_FLOAT_MATRIX44* out, const f32* angles);
// Angles (x, y, z) with Rx·Ry·Rz equal to the rotation in the upper 3×3:
// y in [−π/2, π/2], x and z in [−π, π]. Within 100 ulps of a pole (the gimbal
// case) y is ±π/2, z is 0 and x carries the combined turn. Writes y, z, x.
f32* MatrixToEuler(f32* angles, const orgl::S_FLOAT_MATRIX44* m);
// The quaternion of Rx·Ry·Rz (qz·qy·qx, fast SinCos of the half angles); not
// normalised.
orgl::S_FLOAT_QUATERNION* EulerToQuaternion(orgl::S_FLOAT_QUATERNION* out, const f32* angles);
// (axis, angle in w) of q normalised; the angle lies in [0, 2π] (w < 0 gives
// more than π about the same axis). Half-angle sines within 0.0011920929 of
// 0 give (0, 0, 1, 0).
orgl::S_FLOAT_VECTOR4* QuaternionToAxisAngle(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_QUATERNION* q);

// ---- Quaternions ----------------------------------------------------------

// Hamilton product a ⊗ b.
orgl::S_FLOAT_QUATERNION* QuatMultiply(orgl::S_FLOAT_QUATERNION* out, const orgl::S_FLOAT_QUATERNION* a,
                                       const orgl::S_FLOAT_QUATERNION* b);
// Rotation matrix of a unit quaternion; row 3 and column 3 (0, 0, 0, 1).
orgl::S_FLOAT_MATRIX44* QuatToMatrix(orgl::S_FLOAT_MATRIX44* out, const orgl::S_FLOAT_QUATERNION* q);
// Quaternion of the rotation in the upper 3×3 (trace method, largest
// diagonal when the trace is not positive); not normalised.
orgl::S_FLOAT_QUATERNION* MatrixToQuaternion(orgl::S_FLOAT_QUATERNION* out, const orgl::S_FLOAT_MATRIX44* m);
// Shortest-arc rotation turning unit direction a into unit direction b.
orgl::S_FLOAT_QUATERNION* QuatFromTwoVectors(orgl::S_FLOAT_QUATERNION* out, const orgl::S_FLOAT_VECTOR4* a,
                                             const orgl::S_FLOAT_VECTOR4* b);
// Spherical interpolation with polynomial arc cosine and sine, the short way;
// linear weights when |a·b| ≥ 0.9. Not normalised.
orgl::S_FLOAT_QUATERNION* QuatSlerp(orgl::S_FLOAT_QUATERNION* out, const orgl::S_FLOAT_QUATERNION* a,
                                    const orgl::S_FLOAT_QUATERNION* b, f32 t);

// ---- Shared random generator ----------------------------------------------

// The one random state of the program. Saves and other subsystems read it
// directly, overwrite it with a seed, or step it with StepSharedRandom.
extern std::atomic<u32> g_sharedRandomState;

// state := state × 1103515245 + 12345; returns the new state. Concurrent
// callers each get a step of their own.
inline u32 StepSharedRandom() {
  u32 state = g_sharedRandomState.load(std::memory_order_relaxed);
  u32 next;
  do {
    next = state * 1103515245u + 12345u;
  } while (!g_sharedRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return next;
}

// (new state >> 16) mod n; 0 without a step when n < 2.
inline u32 RandomBelow(u32 n) {
  if (n < 2) return 0;
  return (StepSharedRandom() >> 16) % n;
}

// Seeds the state with the low 32 bits of the engine counter.
void SeedSharedRandom();
