/*
 * Turns the motion of a cloth's root matrix into what a step needs in root space: velocities,
 * accelerations, gravity and wind. TrackRootFrame and BuildStepFrame advance the same state (the
 * root, its inverse and its two velocities) and measure motion against what the last call left
 * there. CalcFrameAcceleration takes the finished frame to a per-point acceleration; the gust,
 * drag and normal routines keep no state.
 */
#include "engine/cloth/cloth_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/noise.h"

namespace orgl {

namespace {

// Row vector times the upper 3x3 of the inverse: the translation row is left out, so this suits
// directions and rates but not positions.
S_FLOAT_VECTOR4 RotateIntoRoot(const S_FLOAT_MATRIX44& inverse, const S_FLOAT_VECTOR4& u) {
  S_FLOAT_VECTOR4 out;
  for (int c = 0; c < 3; ++c) (&out.x)[c] = u.x * inverse.m[0][c] + u.y * inverse.m[1][c] + u.z * inverse.m[2][c];
  out.w = u.w;
  return out;
}

S_FLOAT_VECTOR4 Scaled(const S_FLOAT_VECTOR4& v, f32 k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }

// Gust noise over the reference permutation (the gust pattern follows from it).
f32 Fade(f32 t) { return t * t * t * (t * (t * 6 - 15) + 10); }
f32 Lerp(f32 t, f32 a, f32 b) { return a + t * (b - a); }
// Picks one of twelve cube-edge directions: g selects the axis pair and its low two bits the
// signs. For g = 6 the pair is (u, w) with the second negated, giving u - w.
f32 Gradient(u32 hash, f32 u, f32 v, f32 w) {
  const u32 g = hash % 12;
  f32 a, b;
  if (g < 4) a = u, b = v;
  else if (g < 8) a = u, b = w;
  else a = v, b = w;
  return ((g & 1) ? -a : a) + ((g & 2) ? -b : b);
}
u32 Perm(u32 i) { return kReferenceNoisePermutation[i & 255]; }

}  // namespace

void CClothBaseObject::TrackRootFrame(f32 dt, const ClothSnapshot* snapshot) {
  const S_FLOAT_VECTOR4 oldT{m_root.m[3][0], m_root.m[3][1], m_root.m[3][2], m_root.m[3][3]};
  S_FLOAT_MATRIX44 n;
  ReadRootMatrix(&n, snapshot);
  m_root = n;
  if (dt > 0) {
    const f32 inv = 1 / dt;
    m_rootVelocity = {(n.m[3][0] - oldT.x) * inv, (n.m[3][1] - oldT.y) * inv, (n.m[3][2] - oldT.z) * inv,
                      (n.m[3][3] - oldT.w) * inv};
    S_FLOAT_MATRIX44 d;
    // m_rootInverse still belongs to the previous root here, so d is the rotation made since then;
    // refreshing the inverse earlier would lose it.
    Mat44Multiply(&d, &m_rootInverse, &n);
    RotationVectorFromMatrix(&m_rootAngularVelocity, d);
    m_rootAngularVelocity = Scaled(m_rootAngularVelocity, inv);
    ClearFlagsLocked(kClothRootFresh);
  }
  if (!InverseAffineMatrix(&m_rootInverse, &n)) m_rootInverse = kIdentityMatrix;
}

// False means the root jumped past a warp limit. The frame is then unwritten, but the root, its
// inverse and the velocities have already advanced, so the next call measures from the new place.
bool CClothBaseObject::BuildStepFrame(ClothStepFrame* frame, f32 dt, f32 invDt, const ClothSnapshot* snapshot,
                                      u8* snapped) {
  S_FLOAT_MATRIX44 n;
  ReadRootMatrix(&n, snapshot);
  *snapped = 0;
  if (GetFlags() & kClothSnap) {
    ClearFlagsLocked(kClothSnap);
    m_root = n;
    if (!InverseAffineMatrix(&m_rootInverse, &n)) m_rootInverse = kIdentityMatrix;
    *snapped = 1;
  }
  const f32 inv2 = invDt * invDt;
  const S_FLOAT_VECTOR4 v = m_rootVelocity, w = m_rootAngularVelocity;
  S_FLOAT_VECTOR4 a;
  // What the old velocity does not explain is acceleration. From rest, 60 units in a step of 1/60
  // s give 60 x 3600 = 216000, and adding a dt below brings the velocity to 3600.
  for (int c = 0; c < 4; ++c) (&a.x)[c] = ((n.m[3][c] - m_root.m[3][c]) - dt * (&v.x)[c]) * inv2;
  S_FLOAT_MATRIX44 d;
  Mat44Multiply(&d, &m_rootInverse, &n);
  S_FLOAT_VECTOR4 theta, alpha;
  RotationVectorFromMatrix(&theta, d);
  for (int c = 0; c < 4; ++c) (&alpha.x)[c] = ((&theta.x)[c] - dt * (&w.x)[c]) * inv2;

  m_root = n;
  S_FLOAT_MATRIX44 inverse;
  if (!InverseAffineMatrix(&inverse, &n)) inverse = kIdentityMatrix;
  m_rootInverse = inverse;
  for (int c = 0; c < 4; ++c) {
    (&m_rootVelocity.x)[c] += (&a.x)[c] * dt;
    (&m_rootAngularVelocity.x)[c] += (&alpha.x)[c] * dt;
  }

  // The first frame after a reset has no earlier motion to compare with, so its jump feeds the
  // velocities but neither the warp test nor the accelerations.
  if (GetFlags() & kClothRootFresh) {
    ClearFlagsLocked(kClothRootFresh);
    a = {0, 0, 0, 0};
    alpha = {0, 0, 0, 0};
  } else {
    const f32 a2 = Vec3Dot(&a, &a), alpha2 = Vec3Dot(&alpha, &alpha);
    if ((GetFlags() & kClothWarpCheck) && !(GetFlags() & kClothSettling) &&
        (a2 > m_warpLinear || alpha2 > m_warpAngular))
      return false;
    if (GetFlags() & kClothMotionLimit) {
      // The limits are held squared, as a2 is. Where |a| equals the limit L the result is L / 2,
      // and it approaches L as |a| grows; the velocities above keep the unlimited motion.
      a = Scaled(a, 1 / (1 + std::sqrt(a2 / m_motionLinear)));
      alpha = Scaled(alpha, 1 / (1 + std::sqrt(alpha2 / m_motionAngular)));
    }
  }
  frame->rootVelocity = RotateIntoRoot(inverse, v);
  frame->rootAcceleration = RotateIntoRoot(inverse, a);
  frame->rootAngularVelocity = RotateIntoRoot(inverse, w);
  frame->rootAngularAcceleration = RotateIntoRoot(inverse, alpha);
  // In a frame accelerating by a, points feel -a, so it is folded into gravity here and
  // CalcFrameAcceleration must not subtract it again.
  const S_FLOAT_VECTOR4 g{m_gravity.x - a.x, m_gravity.y - a.y, m_gravity.z - a.z, m_gravity.w - a.w};
  frame->gravity = RotateIntoRoot(inverse, g);
  frame->wind = RotateIntoRoot(inverse, GetWind());
  return true;
}

void CalcFrameAcceleration(const ClothStepFrame& frame, S_FLOAT_VECTOR4* acceleration, const S_FLOAT_VECTOR4& r,
                           const S_FLOAT_VECTOR4& v, S_FLOAT_VECTOR4* outsideVelocity) {
  const S_FLOAT_VECTOR4& w = frame.rootAngularVelocity;
  const S_FLOAT_VECTOR4& alpha = frame.rootAngularAcceleration;
  S_FLOAT_VECTOR4 ar, wr, wwr, wv;
  Vec3Cross(&ar, &alpha, &r);
  Vec3Cross(&wr, &w, &r);
  Vec3Cross(&wwr, &w, &wr);
  Vec3Cross(&wv, &w, &v);
  const S_FLOAT_VECTOR4& g = frame.gravity;
  *acceleration = {g.x - ar.x - wwr.x - 2 * wv.x, g.y - ar.y - wwr.y - 2 * wv.y, g.z - ar.z - wwr.z - 2 * wv.z, g.w};
  *outsideVelocity = {wr.x + v.x, wr.y + v.y, wr.z + v.z, v.w};
}

f32 GustNoise(const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& shift, f32 frequency, f32 amplitude) {
  const f32 scale = frequency * 0.01f;
  const f32 g = PerlinNoise3((p.x + shift.x) * scale, (p.y + shift.y) * scale, (p.z + shift.z) * scale);
  return g * (g < 0 ? std::min(amplitude, 1.0f) : amplitude);
}

void ApplyAirDrag(S_FLOAT_VECTOR4* a, const S_FLOAT_VECTOR4& r, const S_FLOAT_VECTOR4& n, f32 kN, f32 kT) {
  // n must be unit length or zero. A zero normal, as CalcPointNormals gives for degenerate points,
  // makes rn zero, and all of r is then damped by kT.
  const f32 rn = Vec3Dot(&r, &n);
  for (int c = 0; c < 3; ++c) {
    const f32 normalPart = rn * (&n.x)[c];
    (&a->x)[c] -= kN * normalPart + kT * ((&r.x)[c] - normalPart);
  }
}

void RotationVectorFromMatrix(S_FLOAT_VECTOR4* out, const S_FLOAT_MATRIX44& m) {
  // For a rotation by angle A, t is 2 + 2 cos A and c is 2 sin A times the axis.
  const f32 t = m.m[0][0] + m.m[1][1] + m.m[2][2] + 1;
  S_FLOAT_VECTOR4 c{m.m[1][2] - m.m[2][1], m.m[2][0] - m.m[0][2], m.m[0][1] - m.m[1][0], 0};
  if (t < 1e-6f) {
    const f32 c2 = Vec3Dot(&c, &c);
    if (c2 > 1e-6f) {
      const f32 k = trig::kPi / std::sqrt(c2);
      *out = {c.x * k, c.y * k, c.z * k, 0};
      return;
    }
    // A half turn: the axis from the diagonal of the symmetric part
    // (M = 2aa^T - I), signs from its off-diagonal terms.
    f32 a[3];
    for (int i = 0; i < 3; ++i) a[i] = std::sqrt(std::max(0.0f, (m.m[i][i] + 1) * 0.5f));
    // An axis and its negative describe the same half turn, so the largest component is taken as
    // positive and the others get their signs relative to it.
    int big = 0;
    for (int i = 1; i < 3; ++i)
      if (a[i] > a[big]) big = i;
    for (int i = 0; i < 3; ++i)
      if (i != big && m.m[big][i] + m.m[i][big] < 0) a[i] = -a[i];
    *out = {a[0] * trig::kPi, a[1] * trig::kPi, a[2] * trig::kPi, 0};
    return;
  }
  // The lengths are pi - 2 cos(A/2) for t under the switch and 2 tan(A/2) otherwise. They meet at
  // t = 2.478, about 76 degrees, where both give roughly 1.567.
  const f32 k = t < 2.478f ? (trig::kPi - std::sqrt(t)) / std::sqrt((4 - t) * t) : 2 / t;
  *out = {c.x * k, c.y * k, c.z * k, 0};
}

f32 PerlinNoise3(f32 x, f32 y, f32 z) {
  // Beyond the integer range (or NaN) the lattice is meaningless: no gust.
  constexpr f32 kNoiseRange = 1e15f;
  // Written as a negated less-than so that NaN, which fails these comparisons, also returns 0; the
  // bound keeps the i64 casts below in range.
  if (!(std::fabs(x) < kNoiseRange && std::fabs(y) < kNoiseRange && std::fabs(z) < kNoiseRange)) return 0;
  const f32 fx0 = std::floor(x), fy0 = std::floor(y), fz0 = std::floor(z);
  // Masking wraps negative cells too: -1 becomes 255, so the pattern repeats every 256 cells on
  // both sides of zero.
  const u32 xi = static_cast<u32>(static_cast<i64>(fx0)) & 255, yi = static_cast<u32>(static_cast<i64>(fy0)) & 255,
            zi = static_cast<u32>(static_cast<i64>(fz0)) & 255;
  const f32 fx = x - fx0, fy = y - fy0, fz = z - fz0;
  const f32 u = Fade(fx), v = Fade(fy), w = Fade(fz);
  const u32 A = Perm(xi) + yi, AA = Perm(A) + zi, AB = Perm(A + 1) + zi;
  const u32 B = Perm(xi + 1) + yi, BA = Perm(B) + zi, BB = Perm(B + 1) + zi;
  return Lerp(w,
              Lerp(v, Lerp(u, Gradient(Perm(AA), fx, fy, fz), Gradient(Perm(BA), fx - 1, fy, fz)),
                   Lerp(u, Gradient(Perm(AB), fx, fy - 1, fz), Gradient(Perm(BB), fx - 1, fy - 1, fz))),
              Lerp(v, Lerp(u, Gradient(Perm(AA + 1), fx, fy, fz - 1), Gradient(Perm(BA + 1), fx - 1, fy, fz - 1)),
                   Lerp(u, Gradient(Perm(AB + 1), fx, fy - 1, fz - 1),
                        Gradient(Perm(BB + 1), fx - 1, fy - 1, fz - 1))));
}

void CalcPointNormals(u32 first, u32 end, S_FLOAT_VECTOR4* normals, const S_FLOAT_VECTOR4* positions,
                      const void* indexTable, u32 rowStride) {
  const u8* table = static_cast<const u8*>(indexTable);
  for (u32 i = first; i < end; ++i) {
    i32 idx[4];
    std::memcpy(idx, table + u64{i} * rowStride, sizeof idx);
    for (i32& k : idx)
      if (k < 0) k = static_cast<i32>(i);
    S_FLOAT_VECTOR4 e0, e1, n;
    Vec4Sub(&e0, &positions[idx[1]], &positions[idx[0]]);
    Vec4Sub(&e1, &positions[idx[3]], &positions[idx[2]]);
    Vec3Cross(&n, &e0, &e1);
    const f32 n2 = Vec3Dot(&n, &n);
    // Parallel or zero-length edges give no direction to normalise, so the normal becomes zero
    // instead of a division by almost nothing.
    if (n2 > 1e-6f) {
      const f32 k = 1 / std::sqrt(n2);
      normals[i] = {n.x * k, n.y * k, n.z * k, 0};
    } else {
      normals[i] = {0, 0, 0, 0};
    }
  }
}

}  // namespace orgl
