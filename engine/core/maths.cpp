/*
 * Implements vector, matrix and quaternion operations for row vectors: a point is multiplied from
 * the left, rows 0-2 of a matrix hold the axes and row 3 the translation. Euler angles and
 * quaternions are first turned into a 3×3 block by EulerRows or QuatRows, then completed to an
 * affine matrix by SetRows or Compose. Angles are in radians except in DirectionFromYawPitch.
 * Several functions copy their input, or finish reading it, before they write, so that the output
 * may be the same object as an input; keep that order when editing. The one mutable variable
 * defined here is the random state, which SeedSharedRandom sets.
 */
#include "engine/core/maths.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <limits>

#include "engine/core/system.h"

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

// Atomic so that threads can share it without a data race; it holds 0 until SeedSharedRandom runs.
std::atomic<u32> g_sharedRandomState{0};

namespace {

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

// Rows 0-2 of a rotation (w 0), row 3 (0, 0, 0, 1) unless the caller sets it.
void SetRows(S_FLOAT_MATRIX44* out, const f32 rows[3][3]) {
  for (int r = 0; r < 3; ++r) {
    out->m[r][0] = rows[r][0];
    out->m[r][1] = rows[r][1];
    out->m[r][2] = rows[r][2];
    out->m[r][3] = 0.0f;
  }
  out->m[3][0] = out->m[3][1] = out->m[3][2] = 0.0f;
  out->m[3][3] = 1.0f;
}

// Ignores t->w and forces the corner to 1, so a vector with any w can serve as a position.
void SetTranslation(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* t) {
  out->m[3][0] = t->x;
  out->m[3][1] = t->y;
  out->m[3][2] = t->z;
  out->m[3][3] = 1.0f;
}

// Rx·Ry·Rz, X applied first.
void EulerRows(const f32* angles, f32 rows[3][3]) {
  // With row vectors, row 0 is where the x axis ends up: angles (0, 0, π/2) give row 0 = (0, 1,
  // 0), so positive z turns +x towards +y. MatrixToEuler relies on this exact layout.
  f32 sx, cx, sy, cy, sz, cz;
  SinCos(angles[0], &sx, &cx);
  SinCos(angles[1], &sy, &cy);
  SinCos(angles[2], &sz, &cz);
  const f32 e[3][3] = {{cy * cz, cy * sz, -sy},
                       {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
                       {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows[r][c] = e[r][c];
}

// Expects a unit quaternion, as nothing is normalised here. A quarter turn about z, (0, 0, 0.7071,
// 0.7071), gives row 0 = (1 - 2 * 0.5, 2 * 0.5, 0) = (0, 1, 0), the same as EulerRows.
void QuatRows(const S_FLOAT_QUATERNION* q, f32 rows[3][3]) {
  const f32 x = q->x, y = q->y, z = q->z, w = q->w;
  const f32 e[3][3] = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)},
                       {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)},
                       {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y)}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows[r][c] = e[r][c];
}

// Rows 0-2 (row r scaled by scale[r] when a scale is given), then row 3 =
// (t, 1) or (0, 0, 0, 1).
S_FLOAT_MATRIX44* Compose(S_FLOAT_MATRIX44* out, f32 rows[3][3], const f32* scale, const S_FLOAT_VECTOR4* t) {
  // Scaling whole rows applies the scale before the rotation, along the object's own axes. It
  // changes the caller's rows in place and leaves the translation unscaled.
  if (scale)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) rows[r][c] *= scale[r];
  SetRows(out, rows);
  if (t) SetTranslation(out, t);
  return out;
}

// Applies (x, y) -> (x·c - y·s, x·s + y·c) to lanes i and j of every row.
S_FLOAT_MATRIX44* RotateLanes(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle, int i, int j) {
  f32 s, c;
  SinCos(angle, &s, &c);
  // This is M times the rotation, so it includes row 3: the position swings round the origin along
  // with the axes.
  for (int r = 0; r < 4; ++r) {
    // Both lanes are read before either is written, since out may be m.
    const f32 a = m->m[r][i], b = m->m[r][j];
    for (int k = 0; k < 4; ++k) out->m[r][k] = m->m[r][k];
    out->m[r][i] = a * c - b * s;
    out->m[r][j] = a * s + b * c;
  }
  return out;
}

// Rows i and j of M (x, y, z) become c·row i + s·row j and c·row j - s·row i;
// the result is affine.
S_FLOAT_MATRIX44* RotateRowsLocal(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle, int i, int j) {
  f32 s, c;
  SinCos(angle, &s, &c);
  // This is the rotation times M, so the object turns about its own axes and the translation in
  // row 3 stays put. The copy lets both new rows be built from the old ones when out is m.
  S_FLOAT_MATRIX44 r = *m;
  for (int k = 0; k < 3; ++k) {
    r.m[i][k] = c * m->m[i][k] + s * m->m[j][k];
    r.m[j][k] = c * m->m[j][k] - s * m->m[i][k];
  }
  r.m[0][3] = r.m[1][3] = r.m[2][3] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
  return out;
}

}  // namespace

namespace orgl::trig {

f32 ReduceLargeAngle(f32 a) {
  // Written as a negated comparison so that NaN fails it too, along with +infinity. Negative
  // infinity gets past, but fmod returns NaN for it.
  if (!(a <= FLT_MAX)) return kNaN;
  // fmod keeps the sign of its first argument, so -7 becomes about -0.717 and not 5.566.
  return static_cast<f32>(std::fmod(static_cast<f64>(a), 6.283185307179586));
}

}  // namespace orgl::trig

void SinCosPrecise(f32 x, f32* sine, f32* cosine) {
  // Nearest whole number of turns, halves away from zero; the remainder is
  // taken in double so that the float 2π's error does not grow with the turns.
  const f32 turns = x * 0.15915494f;
  // For x = 5, turns is 0.796, q is 1 and y becomes 5 - 6.283 = -1.283. The half is added with the
  // sign of x because trunc rounds towards zero.
  const f32 q = std::trunc(x >= 0.0f ? turns + 0.5f : turns - 0.5f);
  f64 y = static_cast<f64>(x) - static_cast<f64>(q) * 6.283185307179586;
  f32 sign = 1.0f;
  // The polynomials below are used only on [-π/2, π/2], so the outer quarters are mirrored: sin(π
  // - y) equals sin y, while the cosine changes sign. For x = 3, y becomes 0.1416 and sign -1,
  // giving sine 0.141 and cosine -0.990.
  if (y > 1.5707963267948966) {
    y = 3.141592653589793 - y;
    sign = -1.0f;
  } else if (y < -1.5707963267948966) {
    y = -3.141592653589793 - y;
    sign = -1.0f;
  }
  const f32 a = static_cast<f32>(y);
  const f32 t = a * a;
  *sine = a * (1.0f + t * (-0.16666667f + t * (0.008333331f + t * (-0.00019840874f +
                                                                     t * (2.7525562e-6f - t * 2.3889859e-8f)))));
  *cosine = sign * (1.0f + t * (-0.5f + t * (0.041666638f + t * (-0.0013888378f +
                                                                  t * (2.4760495e-5f - t * 2.6051615e-7f)))));
}

// ---- Vectors --------------------------------------------------------------

void Vec4Clamp(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, const S_FLOAT_VECTOR4* min,
               const S_FLOAT_VECTOR4* max) {
  // A NaN value fails both comparisons and is returned unchanged.
  auto clamp = [](f32 value, f32 lo, f32 hi) { return value >= hi ? hi : (value < lo ? lo : value); };
  *out = {clamp(v->x, min->x, max->x), clamp(v->y, min->y, max->y), clamp(v->z, min->z, max->z),
          clamp(v->w, min->w, max->w)};
}

bool Vec4HasNaN(const S_FLOAT_VECTOR4* v) {
  return std::isnan(v->x) || std::isnan(v->y) || std::isnan(v->z) || std::isnan(v->w);
}

void Vec3NormalizeSafe(S_FLOAT_VECTOR4* v) {
  const f32 lengthSquared = Vec3Dot(v, v);
  // A zero vector stays zero; dividing by its length would turn it into NaN. The w lane is not
  // touched in either case.
  if (lengthSquared == 0.0f) return;
  const f32 inv = 1.0f / std::sqrt(lengthSquared);
  v->x *= inv;
  v->y *= inv;
  v->z *= inv;
}

// Row 3 is left out, so the vector is turned and scaled but not moved, and w passes through from
// v.
void Vec3TransformNormal(S_FLOAT_VECTOR4* out, const S_FLOAT_MATRIX44* m, const S_FLOAT_VECTOR4* v) {
  const f32 x = v->x, y = v->y, z = v->z;
  *out = {x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0], x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1],
          x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2], v->w};
}

// A positive angle turns +y towards +z, in agreement with EulerRows.
void Vec4RotateX(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 angle) {
  f32 s, c;
  SinCos(angle, &s, &c);
  *out = {v->x, v->y * c - v->z * s, v->y * s + v->z * c, v->w};
}

// A positive angle turns +z towards +x, hence the signs opposite to those in Vec4RotateX.
void Vec4RotateY(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, f32 angle) {
  f32 s, c;
  SinCos(angle, &s, &c);
  *out = {v->x * c + v->z * s, v->y, v->z * c - v->x * s, v->w};
}

void Vec3RotateAxisAngle(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* v, const S_FLOAT_VECTOR4* axis, f32 angle) {
  f32 s, c;
  SinCos(angle, &s, &c);
  // Rodrigues' formula: the part of v along the axis is kept, the rest is turned using axis × v.
  // The axis must have unit length, because along and cross both scale with it.
  S_FLOAT_VECTOR4 cross;
  Vec3Cross(&cross, axis, v);
  const f32 along = Vec3Dot(axis, v) * (1.0f - c);
  *out = {v->x * c + along * axis->x + cross.x * s, v->y * c + along * axis->y + cross.y * s,
          v->z * c + along * axis->z + cross.z * s, v->w};
}

void QuatRotateVector(S_FLOAT_VECTOR4* out, const S_FLOAT_QUATERNION* q, const S_FLOAT_VECTOR4* v) {
  // v + w·t + q × t with t = 2·(q × v): q·v·q* without building the matrix.
  const S_FLOAT_VECTOR4 axis{q->x, q->y, q->z, 0.0f};
  // Needs a unit quaternion. For a quarter turn about z and v = (1, 0, 0), t is (0, 1.414, 0) and
  // u is (-1, 0, 0), so the result is (0, 1, 0).
  S_FLOAT_VECTOR4 t, u;
  Vec3Cross(&t, &axis, v);
  t = {2.0f * t.x, 2.0f * t.y, 2.0f * t.z, 0.0f};
  Vec3Cross(&u, &axis, &t);
  *out = {v->x + q->w * t.x + u.x, v->y + q->w * t.y + u.y, v->z + q->w * t.z + u.z, v->w};
}

void DirectionFromYawPitch(S_FLOAT_VECTOR4* out, f32 yawDegrees, f32 pitchDegrees) {
  f32 sa, ca, sb, cb;
  SinCos(yawDegrees * 0.017453292f, &sa, &ca);
  SinCos(pitchDegrees * 0.017453292f, &sb, &cb);
  // Yaw 0 and pitch 0 look along -z; yaw 90 looks along -x, and a positive pitch looks down
  // towards -y.
  const S_FLOAT_VECTOR4 d{-sa * cb, -sb, -ca * cb, 0.0f};
  Vec3Normalize(out, &d);
}

f32 Vec2Angle(f32 x, f32 y) {
  // The angle is measured from +y towards +x: (1, 0) gives π/2, (-1, 0) gives -π/2 and (0, -1)
  // gives π. Handling x = 0 here also keeps (0, 0) from dividing zero by zero; it yields 0.
  if (x == 0.0f || std::isnan(x)) return y >= 0.0f ? 0.0f : orgl::trig::kPi;
  f32 cosine = y / std::sqrt(x * x + y * y);
  // Rounding can push the quotient just beyond ±1, where acos returns NaN.
  cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
  const f32 angle = std::acos(cosine);
  return x > 0.0f ? angle : -angle;
}

S_FLOAT_VECTOR4 PlaneFromPoints(const S_FLOAT_VECTOR4* a, const S_FLOAT_VECTOR4* b, const S_FLOAT_VECTOR4* c) {
  const S_FLOAT_VECTOR4 ab{a->x - b->x, a->y - b->y, a->z - b->z, 0.0f};
  const S_FLOAT_VECTOR4 ac{a->x - c->x, a->y - c->y, a->z - c->z, 0.0f};
  S_FLOAT_VECTOR4 n;
  Vec3Cross(&n, &ab, &ac);
  const f32 lengthSquared = Vec3Dot(&n, &n);
  if (std::isinf(lengthSquared)) return {kNaN, kNaN, kNaN, kNaN};
  // Coincident or collinear points span no plane and give four zeros, which callers can test for.
  if (lengthSquared == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  Vec3Scale(&n, &n, 1.0f / std::sqrt(lengthSquared));
  // Points p on the plane satisfy n·p + w = 0. For a = (0, 0, 5), b = (1, 0, 5), c = (0, 1, 5) the
  // normal is (0, 0, 1) and w is -5.
  n.w = -Vec3Dot(a, &n);
  return n;
}

// ---- Matrices -------------------------------------------------------------

S_FLOAT_MATRIX44* MatrixMultiplyAffine(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* a, const S_FLOAT_MATRIX44* b) {
  using orgl::simd::Load;
  // All of b is loaded before the first store, and each row of a is read before that row is
  // written, so out may be either operand.
  const orgl::simd::f32x4 b0 = Load(b->m[0]), b1 = Load(b->m[1]), b2 = Load(b->m[2]), b3 = Load(b->m[3]);
  for (int r = 0; r < 4; ++r) {
    // The fourth column of a is not read: it is taken to be (0, 0, 0, 1), which is why b3 is added
    // for row 3 alone. Projection matrices need the full multiply.
    orgl::simd::f32x4 row = a->m[r][0] * b0 + a->m[r][1] * b1 + a->m[r][2] * b2;
    if (r == 3) row += b3;
    row[3] = r == 3 ? 1.0f : 0.0f;
    orgl::simd::Store(out->m[r], row);
  }
  return out;
}

S_FLOAT_MATRIX44* Mat44Transpose(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m) {
  // Without the copy, transposing in place would overwrite elements still to be read.
  const S_FLOAT_MATRIX44 s = *m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = s.m[c][r];
  return out;
}

S_FLOAT_MATRIX44* InverseOrthogonalTransform(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m) {
  const S_FLOAT_MATRIX44 s = *m;
  f32 inv[3];
  // Rows 0-2 must be perpendicular and non-zero but may have any length. Dividing by the squared
  // length both undoes the scale and leaves the inverse scale: row 0 = (2, 0, 0) with translation
  // x = 6 gives 2 * 0.25 = 0.5 and -(6 * 2) * 0.25 = -3.
  for (int r = 0; r < 3; ++r) {
    const f32 sq = s.m[r][0] * s.m[r][0] + s.m[r][1] * s.m[r][1] + s.m[r][2] * s.m[r][2];
    inv[r] = 1.0f / sq;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out->m[r][c] = s.m[c][r] * inv[c];
    out->m[r][3] = 0.0f;
    out->m[3][r] = -(s.m[3][0] * s.m[r][0] + s.m[3][1] * s.m[r][1] + s.m[3][2] * s.m[r][2]) * inv[r];
  }
  out->m[3][3] = 1.0f;
  return out;
}

// The shortcut for a pure rotation plus translation: the transpose is the inverse only while rows
// 0-2 are perpendicular and of unit length. With scaled rows use InverseOrthogonalTransform.
S_FLOAT_MATRIX44* Mat44InverseOrthonormal(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m) {
  const S_FLOAT_MATRIX44 s = *m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out->m[r][c] = s.m[c][r];
    out->m[r][3] = 0.0f;
    out->m[3][r] = -(s.m[3][0] * s.m[r][0] + s.m[3][1] * s.m[r][1] + s.m[3][2] * s.m[r][2]);
  }
  out->m[3][3] = 1.0f;
  return out;
}

S_FLOAT_MATRIX44* MatrixInverse(S_FLOAT_MATRIX44* out, S_FLOAT_VECTOR4* determinant, const S_FLOAT_MATRIX44* m) {
  // a refers to the caller's matrix, so all sixteen results are gathered in r before out is
  // written.
  const f32(&a)[4][4] = m->m;
  // 2×2 minors of rows 0-1 (s) and rows 2-3 (c).
  const f32 s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  const f32 s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  const f32 s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  const f32 s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  const f32 s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  const f32 s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  const f32 c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  const f32 c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  const f32 c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  const f32 c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  const f32 c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  const f32 c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  const f32 det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // No test for a singular matrix here: a zero determinant fills the result with infinities or
  // NaN. MatrixInverseIfRegular is the variant that checks.
  const f32 inv = 1.0f / det;
  const f32 r[4][4] = {
      {(a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv, (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv,
       (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv, (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv},
      {(-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv, (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv,
       (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv, (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv},
      {(a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv, (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv,
       (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv, (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv},
      {(-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv, (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv,
       (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv, (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = r[i][j];
  // The determinant is optional and is repeated in all four lanes.
  if (determinant) *determinant = {det, det, det, det};
  return out;
}

bool MatrixInverseIfRegular(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m) {
  // Inverting into a local leaves out untouched when the function returns false.
  S_FLOAT_MATRIX44 inverse;
  S_FLOAT_VECTOR4 determinant;
  MatrixInverse(&inverse, &determinant, m);
  // Rejects an overflowed or NaN determinant as well as zero.
  if (determinant.x == 0.0f || !std::isfinite(determinant.x)) return false;
  *out = inverse;
  return true;
}

S_FLOAT_MATRIX44* InverseAffineMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m) {
  const f32 a = m->m[0][0], b = m->m[0][1], c = m->m[0][2];
  const f32 d = m->m[1][0], e = m->m[1][1], f = m->m[1][2];
  const f32 g = m->m[2][0], h = m->m[2][1], i = m->m[2][2];
  const f32 ca = e * i - f * h, cb = c * h - b * i, cc = b * f - c * e;
  // Expansion down the first column; ca, cb and cc are reused as the first row of the inverse.
  const f32 det = a * ca + d * cb + g * cc;
  // A singular 3×3 part returns null with out unchanged, so the result must be checked before it
  // is used.
  if (det == 0.0f) return nullptr;
  const f32 r = 1.0f / det;
  const f32 inv[3][3] = {{ca * r, cb * r, cc * r},
                         {(g * f - d * i) * r, (a * i - g * c) * r, (d * c - a * f) * r},
                         {(d * h - g * e) * r, (g * b - a * h) * r, (a * e - d * b) * r}};
  // SetRows clears row 3, so the translation is saved first in case out is m.
  const f32 t[3] = {m->m[3][0], m->m[3][1], m->m[3][2]};
  SetRows(out, inv);
  for (int j = 0; j < 3; ++j) out->m[3][j] = -(t[0] * inv[0][j] + t[1] * inv[1][j] + t[2] * inv[2][j]);
  return out;
}

S_FLOAT_MATRIX44* Mat44RotateX(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle) {
  return RotateLanes(out, m, angle, 1, 2);
}

S_FLOAT_MATRIX44* Mat44RotateY(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle) {
  // The lanes go in the order 2, 0 because a positive turn about y carries z towards x; swapping
  // them would reverse the direction.
  return RotateLanes(out, m, angle, 2, 0);
}

S_FLOAT_MATRIX44* Mat44RotateZ(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle) {
  return RotateLanes(out, m, angle, 0, 1);
}

S_FLOAT_MATRIX44* MatrixRotateLocalX(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle) {
  return RotateRowsLocal(out, m, angle, 1, 2);
}

S_FLOAT_MATRIX44* MatrixRotateLocalY(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle) {
  return RotateRowsLocal(out, m, angle, 2, 0);
}

S_FLOAT_MATRIX44* MatrixRotateLocalZ(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 angle) {
  return RotateRowsLocal(out, m, angle, 0, 1);
}

// The rotation is combined with m, with m as the first factor, and does not replace it;
// EulerToMatrix gives the rotation alone.
S_FLOAT_MATRIX44* Mat44FromEulerXYZ(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, f32 x, f32 y, f32 z) {
  const f32 angles[3] = {x, y, z};
  f32 rows[3][3];
  EulerRows(angles, rows);
  S_FLOAT_MATRIX44 rotation;
  SetRows(&rotation, rows);
  return Mat44Multiply(out, m, &rotation);
}

S_FLOAT_MATRIX44* MatrixFromEulerTranslation(S_FLOAT_MATRIX44* out, const f32* angles,
                                             const S_FLOAT_VECTOR4* translation) {
  f32 rows[3][3];
  EulerRows(angles, rows);
  return Compose(out, rows, nullptr, translation);
}

S_FLOAT_MATRIX44* MatrixFromScaleEulerTranslation(S_FLOAT_MATRIX44* out, const f32* scale, const f32* angles,
                                                  const S_FLOAT_VECTOR4* translation) {
  f32 rows[3][3];
  EulerRows(angles, rows);
  return Compose(out, rows, scale, translation);
}

S_FLOAT_MATRIX44* MatrixFromScaleRotTrans(S_FLOAT_MATRIX44* out, const f32* scale, const S_FLOAT_QUATERNION* q,
                                          const S_FLOAT_VECTOR4* translation) {
  f32 rows[3][3];
  QuatRows(q, rows);
  return Compose(out, rows, scale, translation);
}

S_FLOAT_MATRIX44* QuaternionTranslationToMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_QUATERNION* q,
                                                const S_FLOAT_VECTOR4* translation) {
  f32 rows[3][3];
  QuatRows(q, rows);
  return Compose(out, rows, nullptr, translation);
}

S_FLOAT_MATRIX44* Mat44FromAxisAngle(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* axis, f32 angle) {
  const f32 length = Vec3Length(axis);
  f32 x = 0.0f, y = 0.0f, z = 0.0f;
  // The axis need not have unit length. A zero or infinite one is replaced by (0, 0, 0), which
  // leaves cos(angle) on the diagonal of rows 0-2 and zeros beside it.
  if (length != 0.0f && !std::isinf(length)) {
    x = axis->x / length;
    y = axis->y / length;
    z = axis->z / length;
  }
  f32 s, c;
  SinCosPrecise(angle, &s, &c);
  const f32 k = 1.0f - c;
  const f32 rows[3][3] = {{c + k * x * x, k * x * y + s * z, k * x * z - s * y},
                          {k * x * y - s * z, c + k * y * y, k * y * z + s * x},
                          {k * x * z + s * y, k * y * z - s * x, c + k * z * z}};
  SetRows(out, rows);
  return out;
}

S_FLOAT_MATRIX44* MatrixPostTranslate(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* m, const S_FLOAT_VECTOR4* t) {
  // Copied first, as t may point into out.
  const f32 tx = t->x, ty = t->y, tz = t->z;
  for (int r = 0; r < 4; ++r) {
    // The offset is weighted by the fourth column. In an affine matrix that is 0 for rows 0-2 and
    // 1 for row 3, so only the translation moves; a projection matrix shifts in other rows too.
    const f32 w = m->m[r][3];
    out->m[r][0] = m->m[r][0] + w * tx;
    out->m[r][1] = m->m[r][1] + w * ty;
    out->m[r][2] = m->m[r][2] + w * tz;
    out->m[r][3] = w;
  }
  return out;
}

S_FLOAT_MATRIX44* MatrixLookDirection(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* forward,
                                      const S_FLOAT_VECTOR4* up) {
  // The rows become side, true up and forward. The given up need only be roughly right, since it
  // is rebuilt from the other two, but it must not be parallel to forward or side has no
  // direction. Forward +z with up +y gives the identity.
  S_FLOAT_VECTOR4 f, side, trueUp;
  Vec3Normalize(&f, forward);
  Vec3Cross(&side, up, &f);
  Vec3Normalize(&side, &side);
  Vec3Cross(&trueUp, &f, &side);
  const f32 rows[3][3] = {{side.x, side.y, side.z}, {trueUp.x, trueUp.y, trueUp.z}, {f.x, f.y, f.z}};
  SetRows(out, rows);
  return out;
}

S_FLOAT_MATRIX44* MatrixLookAt(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* forward, const S_FLOAT_VECTOR4* up,
                               const S_FLOAT_VECTOR4* position) {
  // Position may be row 3 of out, which MatrixLookDirection resets, so it is copied beforehand.
  const S_FLOAT_VECTOR4 p = *position;
  MatrixLookDirection(out, forward, up);
  SetTranslation(out, &p);
  return out;
}

S_FLOAT_MATRIX44* MatrixViewFromDirection(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4* eye,
                                          const S_FLOAT_VECTOR4* direction, const S_FLOAT_VECTOR4* up) {
  S_FLOAT_MATRIX44 axes;  // rows x, y, z of the frame
  MatrixLookDirection(&axes, direction, up);
  const f32(&a)[4][4] = axes.m;
  // The view is the inverse of the look matrix: axes transposed, and the eye projected on each
  // axis and negated. An eye at (0, 0, -10) looking along +z puts the origin at z = 10.
  auto along = [&](int r) { return -(a[r][0] * eye->x + a[r][1] * eye->y + a[r][2] * eye->z); };
  *out = {{{a[0][0], a[1][0], a[2][0], 0.0f},
           {a[0][1], a[1][1], a[2][1], 0.0f},
           {a[0][2], a[1][2], a[2][2], 0.0f},
           {along(0), along(1), along(2), 1.0f}}};
  return out;
}

S_FLOAT_VECTOR4* CatmullRomPoint(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* p0, const S_FLOAT_VECTOR4* p1,
                                 const S_FLOAT_VECTOR4* p2, const S_FLOAT_VECTOR4* p3, f32 t) {
  using orgl::simd::Load;
  const f32 t2 = t * t, t3 = t2 * t;
  // The four weights add up to 1. At t = 0 only w1 is 1 and at t = 1 only w2, so the curve runs
  // from p1 to p2 while p0 and p3 shape the tangents. At t = 0.5 they are -0.0625, 0.5625, 0.5625
  // and -0.0625.
  const f32 w0 = t2 - 0.5f * t3 - 0.5f * t;
  const f32 w1 = 1.5f * t3 - 2.5f * t2 + 1.0f;
  const f32 w2 = 2.0f * t2 - 1.5f * t3 + 0.5f * t;
  const f32 w3 = 0.5f * t3 - 0.5f * t2;
  orgl::simd::Store(out, w0 * Load(p0) + w1 * Load(p1) + w2 * Load(p2) + w3 * Load(p3));
  return out;
}

bool Matrix33Inverse(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44* matrix) {
  const f32(&m)[4][4] = matrix->m;
  const f32 a = m[0][0], b = m[0][1], c = m[0][2];
  const f32 d = m[1][0], e = m[1][1], f = m[1][2];
  const f32 g = m[2][0], h = m[2][1], i = m[2][2];
  const f32 ca = e * i - f * h, cb = c * h - b * i, cc = b * f - c * e;
  const f32 det = a * ca + d * cb + g * cc;
  // On failure out keeps its old contents. On success the translation is dropped and row 3 is (0,
  // 0, 0, 1), unlike in InverseAffineMatrix.
  if (det == 0.0f) return false;
  const f32 r = 1.0f / det;
  *out = {{{ca * r, cb * r, cc * r, 0.0f},
           {(g * f - d * i) * r, (a * i - g * c) * r, (d * c - a * f) * r, 0.0f},
           {(d * h - g * e) * r, (g * b - a * h) * r, (a * e - d * b) * r, 0.0f},
           {0.0f, 0.0f, 0.0f, 1.0f}}};
  return true;
}

S_FLOAT_MATRIX44* EulerToMatrix(S_FLOAT_MATRIX44* out, const f32* angles) {
  f32 rows[3][3];
  EulerRows(angles, rows);
  SetRows(out, rows);
  return out;
}

namespace {
constexpr f32 kGimbalLow = 0.9999881f;
constexpr f32 kGimbalHigh = 1.0000119f;
constexpr f32 kEpsilonWide = 0.0011920929f;

// atan2(y, x), or ±π/2 by the sign of y when x is within ε of 0.
f32 GuardedAtan2(f32 y, f32 x) {
  if (x >= -orgl::kMathsEpsilon && x <= orgl::kMathsEpsilon)
    return y >= 0.0f ? orgl::trig::kHalfPi : -orgl::trig::kHalfPi;
  return std::atan2(y, x);
}
}  // namespace

f32* MatrixToEuler(f32* angles, const S_FLOAT_MATRIX44* matrix) {
  const f32(&m)[4][4] = matrix->m;
  // Row 0 is (cos y cos z, cos y sin z, −sin y).
  f32 s = -m[0][2];
  // Rounding in the matrix can leave s slightly outside ±1, where asin would give NaN.
  if (s >= 1.0f) s = 1.0f;
  if (s <= -1.0f) s = -1.0f;
  const f32 magnitude = std::fabs(s);
  // With y at ±π/2, x and z turn about the same line and cannot be told apart, so z is set to 0
  // and x takes the whole turn. Angles (0.5, π/2, 0.2) come back as (0.3, π/2, 0).
  if (magnitude >= kGimbalLow && magnitude <= kGimbalHigh) {
    // With z = 0, row 1 is (·, cos x, ·) and row 2 (·, −sin x, ·).
    angles[1] = s >= 0.0f ? orgl::trig::kHalfPi : -orgl::trig::kHalfPi;
    angles[2] = 0.0f;
    angles[0] = GuardedAtan2(-m[2][1], m[1][1]);
    return angles;
  }
  // asin limits y to ±π/2, so cos y is taken as non-negative from here on. A y of 2 returns as
  // 1.1416 with x and z half a turn round, which is the same rotation.
  angles[1] = std::asin(s);
  const f32 z = GuardedAtan2(m[0][1], m[0][0]);
  angles[2] = z;
  if (m[2][2] >= -orgl::kMathsEpsilon && m[2][2] <= orgl::kMathsEpsilon) {
    angles[0] = m[1][2] >= 0.0f ? orgl::trig::kHalfPi : -orgl::trig::kHalfPi;
  } else if (m[1][2] * m[1][2] + m[2][2] * m[2][2] > kEpsilonWide) {
    angles[0] = std::atan2(m[1][2], m[2][2]);
  } else {
    // cos y is small: recover x from rows 1 and 2 turned back by z.
    f32 sz, cz;
    SinCos(z, &sz, &cz);
    // Multiplied out, the arguments are sin x and cos x times the same factor, sin² y cos² z +
    // sin² z, which atan2 cancels. Neither depends on the small cos y.
    angles[0] = std::atan2(m[1][0] * cz * s + m[2][0] * sz, m[2][0] * cz * s - m[1][0] * sz);
  }
  return angles;
}

// Uses half angles and the same order as EulerRows, X first, so both describe the same rotation.
S_FLOAT_QUATERNION* EulerToQuaternion(S_FLOAT_QUATERNION* out, const f32* angles) {
  f32 sx, cx, sy, cy, sz, cz;
  SinCos(angles[0] * 0.5f, &sx, &cx);
  SinCos(angles[1] * 0.5f, &sy, &cy);
  SinCos(angles[2] * 0.5f, &sz, &cz);
  *out = {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
          cx * cy * cz + sx * sy * sz};
  return out;
}

S_FLOAT_VECTOR4* QuaternionToAxisAngle(S_FLOAT_VECTOR4* out, const S_FLOAT_QUATERNION* q) {
  // The input need not be normalised but must not be zero.
  const f32 inv = 1.0f / std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
  const f32 x = q->x * inv, y = q->y * inv, z = q->z * inv;
  f32 w = q->w * inv;
  if (w >= 1.0f) w = 1.0f;
  if (w <= -1.0f) w = -1.0f;
  const f32 half = std::acos(w);
  const f32 s = FastSin(half);
  // For almost no rotation the axis is undefined and dividing by s would blow up, so a fixed z
  // axis with angle 0 is returned. This also covers w near -1, a full turn.
  if (s >= -kEpsilonWide && s <= kEpsilonWide) {
    *out = {0.0f, 0.0f, 1.0f, 0.0f};
  } else {
    *out = {x / s, y / s, z / s, 2.0f * half};
  }
  return out;
}

// ---- Quaternions ----------------------------------------------------------

S_FLOAT_QUATERNION* QuatMultiply(S_FLOAT_QUATERNION* out, const S_FLOAT_QUATERNION* a, const S_FLOAT_QUATERNION* b) {
  *out = {a->w * b->x + a->x * b->w + a->y * b->z - a->z * b->y,
          a->w * b->y + a->y * b->w + a->z * b->x - a->x * b->z,
          a->w * b->z + a->z * b->w + a->x * b->y - a->y * b->x,
          a->w * b->w - (a->x * b->x + a->y * b->y + a->z * b->z)};
  return out;
}

S_FLOAT_MATRIX44* QuatToMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_QUATERNION* q) {
  f32 rows[3][3];
  QuatRows(q, rows);
  return Compose(out, rows, nullptr, nullptr);
}

S_FLOAT_QUATERNION* MatrixToQuaternion(S_FLOAT_QUATERNION* out, const S_FLOAT_MATRIX44* matrix) {
  const f32(&m)[4][4] = matrix->m;
  const f32 trace = m[0][0] + m[1][1] + m[2][2];
  f32 q[4];  // x, y, z, w
  // The matrix must be a pure rotation. Then trace + 1 equals 4w², so root is 2w and f is 1 /
  // (4w); differences such as m[1][2] - m[2][1] equal 4wx.
  if (trace > 0.0f) {
    const f32 root = std::sqrt(trace + 1.0f);
    const f32 f = 0.5f / root;
    q[3] = 0.5f * root;
    q[0] = (m[1][2] - m[2][1]) * f;
    q[1] = (m[2][0] - m[0][2]) * f;
    q[2] = (m[0][1] - m[1][0]) * f;
  } else {
    // Here w may be close to zero, so the largest of x, y, z is the divisor instead. (i, j, k)
    // stays a cyclic order, which fixes the sign of w. A half turn about y has diagonal (-1, 1,
    // -1): i = 1, root = 2, y = 1 and w = 0.
    int i = 0, j = 1, k = 2;
    if (m[1][1] > m[0][0]) i = 1, j = 2, k = 0;
    if (m[2][2] > m[i][i]) i = 2, j = 0, k = 1;
    const f32 root = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
    const f32 f = 0.5f / root;
    q[i] = 0.5f * root;
    q[3] = (m[j][k] - m[k][j]) * f;
    q[j] = (m[i][j] + m[j][i]) * f;
    q[k] = (m[i][k] + m[k][i]) * f;
  }
  *out = {q[0], q[1], q[2], q[3]};
  return out;
}

S_FLOAT_QUATERNION* QuatFromTwoVectors(S_FLOAT_QUATERNION* out, const S_FLOAT_VECTOR4* a, const S_FLOAT_VECTOR4* b) {
  // Both vectors must have unit length, so that d is the cosine of the angle between them.
  const f32 d = Vec3Dot(a, b);
  S_FLOAT_VECTOR4 c;
  Vec3Cross(&c, a, b);
  const bool crossTiny = std::fabs(c.x) <= orgl::kMathsEpsilon && std::fabs(c.y) <= orgl::kMathsEpsilon && std::fabs(c.z) <= orgl::kMathsEpsilon;
  if (d > 1.0f || (crossTiny && d >= 0.0f)) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
  } else if (!crossTiny && d >= -0.9988079f) {
    // s is the cosine of half the angle, and c has length 2 * sin(half) * cos(half), so dividing
    // by 2s leaves sin(half). Turning x to y gives d = 0 and (0, 0, 0.7071, 0.7071).
    const f32 s = std::sqrt((d + 1.0f) * 0.5f);
    const f32 k = 1.0f / (2.0f * s);
    *out = {c.x * k, c.y * k, c.z * k, s};
  } else {
    // Opposite directions: a half turn about an axis perpendicular to a,
    // built from the coordinate axis along a's smallest component.
    const f32 ax = std::fabs(a->x), ay = std::fabs(a->y), az = std::fabs(a->z);
    // The axis along the smallest component is farthest from parallel to a, which keeps the cross
    // product well away from zero. For a = (1, 0, 0) the tie leaves e on z, and the turn is about
    // y.
    S_FLOAT_VECTOR4 e{0.0f, 0.0f, 1.0f, 0.0f};
    if (ax < ay && ax < az) e = {1.0f, 0.0f, 0.0f, 0.0f};
    else if (ay <= ax && ay < az) e = {0.0f, 1.0f, 0.0f, 0.0f};
    S_FLOAT_VECTOR4 axis;
    Vec3Cross(&axis, &e, a);
    Vec3Normalize(&axis, &axis);
    *out = {axis.x, axis.y, axis.z, 0.0f};
  }
  return out;
}

S_FLOAT_QUATERNION* QuatSlerp(S_FLOAT_QUATERNION* out, const S_FLOAT_QUATERNION* a, const S_FLOAT_QUATERNION* b,
                              f32 t) {
  const f32 d = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
  // With |d| at 0.9 or more, plain linear weights are used and the result is not renormalised, so
  // its length can fall a little below 1.
  f32 wa = 1.0f - t, wb = t;
  if (d > -0.9f && d < 0.9f) {
    // θ = acos|d| from an arc-sine series; sin(kθ)/sin θ from the quintic
    // sine polynomial P(s) = s² - 20s + 120 over s = (kθ)².
    const f32 d2 = d * d;
    f32 theta = orgl::trig::kHalfPi -
                d * (1.0f + d2 * (0.16666667f + d2 * (0.075f + d2 * (0.04464286f + d2 * 0.041791946f))));
    // A negative d makes theta larger than a quarter turn; mirroring it gives the angle to -b,
    // which the sign change of wb then selects.
    if (theta >= orgl::trig::kHalfPi) theta = orgl::trig::kPi - theta;
    const f32 big = theta * theta;
    auto p = [](f32 s) { return s * s - 20.0f * s + 120.0f; };
    const f32 inv = 1.0f / p(big);
    const f32 u = 1.0f - t;
    // sin x is roughly x * P(x²) / 120, so both θ and 120 cancel in the ratio. With d = 0 and t =
    // 0.5 each weight is 0.5 * 108.04 / 76.74 = 0.704, against an exact 0.7071.
    wb = t * p(t * t * big) * inv;
    wa = u * p(u * u * big) * inv;
  }
  // q and -q are the same rotation, so flipping b takes the shorter way round.
  if (d < 0.0f) wb = -wb;
  *out = {wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z, wa * a->w + wb * b->w};
  return out;
}

// ---- Shared random generator ----------------------------------------------

void SeedSharedRandom() {
  // The system object must exist before seeding; the assert is compiled out when NDEBUG is
  // defined.
  assert(orgl::g_pSystem);
  // Relaxed order makes the store itself atomic but publishes no other data to the threads that
  // read the state.
  g_sharedRandomState.store(static_cast<u32>(orgl::g_pSystem->GetCounter()), std::memory_order_relaxed);
}
