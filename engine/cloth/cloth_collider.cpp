/*
 * Carries colliders through the sub-steps of a cloth step and resolves points against them.
 * Preparation turns each binding into a work record, whose inverse matrices take points into a
 * space where the collider is a unit sphere, a unit cylinder along x or the half-space below z =
 * 0. The moving pass and the rest pass both advance every active record themselves before testing
 * points, so one pass over a record array uses up one sub-step. Within a record, matrix[half] is
 * the collider now and matrix[1 - half] the collider one sub-step earlier; the moving tests need
 * both, the push-outs only the current one.
 */
#include "engine/cloth/cloth_collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/cloth/cloth_vector.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;

using cloth::Add4;
using cloth::Dot3;
using cloth::Sub4;
using cloth::Unit3;
V4 ColliderPoint(const V4& p, const S_FLOAT_MATRIX44& m) { return cloth::TransformPoint(p, m); }
V4 ColliderDirection(const V4& d, const S_FLOAT_MATRIX44& m) { return cloth::TransformDirection(d, m); }
V4 Mul4(const V4& a, f32 k) { return cloth::Scale4(a, k); }
const V4 kAxisX{1, 0, 0, 0};

// Points are row vectors here, with the translation in row 3, so normals go through the transposed
// inverse. That keeps them perpendicular to a surface under uneven scale, but changes their
// length, which NormalToRoot restores.
void NormalMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& inverse) {
  *out = kIdentityMatrix;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out->m[r][c] = inverse.m[c][r];
}

// Rebuilds the frame from its z row, y row and origin alone. PlaneMovingTest reads the plane's
// normal straight from row 2, which is right only while the rows are perpendicular.
void Orthonormalise(S_FLOAT_MATRIX44* m) {
  const V4 forward{m->m[2][0], m->m[2][1], m->m[2][2], 0};
  const V4 up{m->m[1][0], m->m[1][1], m->m[1][2], 0};
  const V4 at{m->m[3][0], m->m[3][1], m->m[3][2], 1};
  MatrixLookAt(m, &forward, &up, &at);
}

// A matrix without an inverse, such as a collider scaled to zero, gets the identity, so later code
// never reads an unset matrix.
void InverseOrIdentity(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& m) {
  if (!InverseAffineMatrix(out, &m)) *out = kIdentityMatrix;
}

// Steps 6-11 of a moving test, shared by every kind: s the contact point in
// normalised space (w 1), n the root-space normal.
bool FinishContact(ClothContact* c, bool had, const V4& s, const V4& n, f32 t, const V4& previous, const V4& current,
                   f32 retention, const ColliderWorkRecord& w) {
  const S_FLOAT_MATRIX44& cur = w.matrix[w.half];
  const S_FLOAT_MATRIX44& prev = w.matrix[1 - w.half];
  V4 sc, sp;
  const V4 s1{s.x, s.y, s.z, s.w};
  Vec4Transform(&sc, &cur, &s1);
  Vec4Transform(&sp, &prev, &s1);
  // m is how far the surface itself moved at the contact, r the point's motion seen from that
  // surface, and vn the part of r that goes into the surface.
  const V4 m = Sub4(sc, sp);
  const V4 r = Sub4(Sub4(current, previous), m);
  const f32 vn = -Dot3(r, n);
  f32 k = retention;
  if (vn > 0.001f) {
    const f32 r2 = Dot3(r, r);
    // vn * vn / r2 is the squared cosine between the motion and the normal, so a head-on hit keeps
    // nothing and a grazing one nearly all of the retention. For r = (3, -4, 0) and n = (0, 1, 0),
    // vn is 4, r2 is 25 and k is 0.36 * retention. The threshold on vn also keeps r2 above zero.
    k = retention * std::max(0.0f, 1 - vn * vn / r2);
  }
  // Adding vn * n strips the normal part of r; what is left is damped by k, and the surface's own
  // motion is added back whole.
  V4 response{(r.x + vn * n.x) * k + m.x, (r.y + vn * n.y) * k + m.y, (r.z + vn * n.z) * k + m.z, r.w * k + m.w};
  // The share of the sub-step left after the contact; the response is applied for that long.
  f32 f = 1 - t;
  if (had) {
    // Keeps a second contact from sliding through the plane of the first. With h = 0.1 above the
    // old plane, vo = 0.5 and f = 0.6, the slide would sink 0.3, so f becomes 0.2 and stops on the
    // plane. A negative h gives f = 0. The old normal is a reference into *c, so the writes below
    // must come after this.
    const V4& old = c->normal;
    const f32 vo = -Dot3(response, old);
    if (vo > 1e-6f) {
      const f32 h = Dot3(old, Sub4(sc, c->position));
      if (h < vo * f) f = std::max(h, 0.0f) / vo;
    }
  }
  c->position = {sc.x + response.x * f, sc.y + response.y * f, sc.z + response.z * f, response.w * f + sc.w};
  if (c->position.w == 0) c->position.w = 1;  // keeps the weight word marking a contact
  // The contact time goes into w, where BeginContact finds it as the limit for the next collider.
  c->normal = {n.x, n.y, n.z, t};
  c->response = response;
  return true;
}

// What a moving test starts from. A new contact later than tMax is refused; tMax is 1 unless an
// earlier contact stands and is not the deeper one.
struct ContactStart {
  V4 p;  // the point (or the deeper contact) in normalised space
  f32 tMax;
  bool had;
};

}  // namespace

void PrepareColliderMotion(ClothColliderBinding* binding, u32 n, f32 invN, f32 rate,
                           const S_FLOAT_MATRIX44& rootInverse, const S_FLOAT_MATRIX44& w, ColliderWorkRecord* work,
                           u32 kind) {
  // These three are set for a disabled binding as well; of the rest it gets only a rate, so its
  // matrices must not be read.
  work->stepsLeft = n;
  work->half = 0;
  work->kind = kind;
  S_FLOAT_MATRIX44 c;
  // Brings the collider into root space, where the cloth points are.
  Mat44Multiply(&c, &w, &rootInverse);
  if (kind == eCLOTH_COLLIDER_PLANE) Orthonormalise(&c);
  if (binding->enabled) {
    work->rate = rate;
    // Both halves start on the last step's frame: one inverse serves them.
    work->matrix[0] = work->matrix[1] = binding->frame;
    InverseOrIdentity(&work->inverse[0], binding->frame);
    work->inverse[1] = work->inverse[0];
    NormalMatrix(&work->normal, work->inverse[0]);
    work->target = c;
    InverseOrIdentity(&work->targetInverse, c);
    S_FLOAT_MATRIX44 d;
    MatrixMultiplyAffine(&d, &c, &work->inverse[0]);
    const V4 t{c.m[3][0] - binding->frame.m[3][0], c.m[3][1] - binding->frame.m[3][1],
               c.m[3][2] - binding->frame.m[3][2], 0};
    // With a single sub-step AdvanceCollider copies the target, so the whole change needs no
    // splitting.
    if (n < 2) {
      work->rotationStep = d;
      work->translationStep = t;
    } else {
      RotationStepFromMatrix(&work->rotationStep, d, n);
      work->translationStep = Mul4(t, invN);
    }
  } else {
    work->rate = -1;
  }
  // Must come last, as the code above still reads the old frame as its starting point. It is
  // stored for disabled bindings too, so one that is switched on later starts from where it was
  // last step.
  binding->frame = c;
}

void RotationStepFromMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_MATRIX44& d, u32 n) {
  // Only the z and y rows go in, so that the quaternion comes from a rotation without the matrix's
  // scale.
  const V4 forward{d.m[2][0], d.m[2][1], d.m[2][2], 0}, up{d.m[1][0], d.m[1][1], d.m[1][2], 0};
  S_FLOAT_MATRIX44 r;
  MatrixLookDirection(&r, &forward, &up);
  S_FLOAT_QUATERNION q;
  MatrixToQuaternion(&q, &r);
  f32 xyz2 = q.x * q.x + q.y * q.y + q.z * q.z;
  // q and -q are the same rotation; a non-negative w picks the one of at most half a turn, so the
  // collider goes the short way round.
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
  // Too small a turn to split. Nothing is lost for good, since the last sub-step copies the
  // target.
  if (xyz2 <= 1e-6f) {
    *out = kIdentityMatrix;
    return;
  }
  // Rounding can push the vector part to length 1 or over, where the square root below would fail;
  // this is a half turn, with w = 0.
  if (xyz2 >= 1) {
    const f32 k = 1 / std::sqrt(xyz2);
    q = {q.x * k, q.y * k, q.z * k, 0};
    xyz2 = 1;
  } else {
    q.w = std::sqrt(1 - xyz2);
  }
  if (n == 2) {
    // Half-angle formulas in place of the trigonometry. A 90 degree turn has w = 0.7071, so w2 =
    // 0.9239 and factor = 0.5412, which takes the vector length from 0.7071 to 0.3827, a 45 degree
    // turn.
    f32 w2 = std::sqrt((q.w + 1) * 0.5f);
    f32 factor;
    if (w2 <= 1e-6f) w2 = factor = 0.70710677f;
    else factor = 0.5f / w2;
    q = {q.x * factor, q.y * factor, q.z * factor, w2};
  } else {
    const f32 len = std::sqrt(xyz2);
    if (len >= kMathsEpsilon) {
      // The vector length is the sine of half the turn. For 90 degrees and n = 3, the half angle
      // of 45 becomes 15, so each sub-step turns by 30.
      const f32 angle = std::atan2(len, q.w) / static_cast<f32>(n);
      const f32 k = std::sin(angle) / len;
      q = {q.x * k, q.y * k, q.z * k, std::cos(angle)};
    }
  }
  QuatToMatrix(out, &q);
}

void PrepareColliders(CClothBaseObject* object, u32 count, ColliderWorkRecord* work, f32 span, u32 n,
                      const ClothSnapshot* snapshot) {
  ClothColliderBinding* bindings = object->GetColliders();
  const f32 invN = 1.0f / static_cast<f32>(n);
  // Three sub-steps over 1/60 s give a rate of 180; any rate from zero up marks the record active.
  const f32 rate = static_cast<f32>(n) / span;
  for (u32 i = 0; i < count; ++i) {
    ClothColliderBinding& b = bindings[i];
    S_FLOAT_MATRIX44 w;
    // The joint matrix is chosen per collider: the snapshot's if it has one, else the live pose's,
    // else the record's local matrix stands alone.
    const S_FLOAT_MATRIX44* joint = snapshot ? snapshot->Colliders()[i] : nullptr;
    if (snapshot && joint) Mat44Multiply(&w, &b.record->local, joint);
    else if (b.pose) b.pose->MultiplyByAttachMatrix(b.record->joint, &w, &b.record->local);
    else w = b.record->local;
    PrepareColliderMotion(&b, n, invN, rate, object->GetRootInverse(), w, &work[i], b.record->kind);
  }
}

void AdvanceCollider(ColliderWorkRecord* w) {
  const u32 i = w->half;
  // Flipping first makes the old current half the previous one, which the moving tests need for
  // the surface's motion.
  w->half = 1 - i;
  const u32 o = 1 - i;
  if (w->stepsLeft <= 1) {
    // Copying the target keeps rounding from the added-up steps out of the end position. Calls
    // past the last sub-step fill both halves with it, so the collider then stands still.
    w->matrix[o] = w->target;
    w->inverse[o] = w->targetInverse;
  } else {
    // Rotation and translation advance apart: the 3x3 part turns in place while the origin moves
    // in a straight line, instead of swinging round the root's origin.
    S_FLOAT_MATRIX44 next = kIdentityMatrix;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        next.m[r][c] = w->matrix[i].m[r][0] * w->rotationStep.m[0][c] + w->matrix[i].m[r][1] * w->rotationStep.m[1][c] +
                       w->matrix[i].m[r][2] * w->rotationStep.m[2][c];
    for (int c = 0; c < 3; ++c) next.m[3][c] = w->matrix[i].m[3][c] + (&w->translationStep.x)[c];
    for (int r = 0; r < 3; ++r) next.m[r][3] = w->matrix[i].m[r][3];
    w->matrix[o] = next;
    InverseOrIdentity(&w->inverse[o], next);
  }
  // The count is unsigned, so it must stop at zero rather than wrap round.
  if (w->stepsLeft > 0) --w->stepsLeft;
  NormalMatrix(&w->normal, w->inverse[o]);
}

namespace {

// Steps 1-2 of a moving test: the point, or an earlier contact that lies
// deeper by `depth` (smaller is deeper), in the current half's space.
template <class Depth>
ContactStart BeginContact(const ClothContact* c, const V4& current, const ColliderWorkRecord& w, Depth depth) {
  const S_FLOAT_MATRIX44& inv = w.inverse[w.half];
  ContactStart s{ColliderPoint(current, inv), 1, c->position.w != 0};
  if (s.had) {
    const V4 cp = ColliderPoint(c->position, inv);
    // If the earlier contact lies deeper in this collider than the point does, it is tested in the
    // point's place with the full time range. Otherwise it stands, and only a contact no later
    // than it can replace it.
    if (depth(cp) < depth(s.p)) s.p = cp;
    else s.tMax = c->normal.w;
  }
  return s;
}

V4 NormalToRoot(const V4& n, const ColliderWorkRecord& w) {
  return Unit3(ColliderDirection(n, w.normal), V4{0, 0, 0, 0});
}

}  // namespace

bool SphereMovingTest(ClothContact* c, const V4& previous, const V4& current, f32 retention,
                      const ColliderWorkRecord& w) {
  const ContactStart st = BeginContact(c, current, w, [](const V4& v) { return Dot3(v, v); });
  const V4& p = st.p;
  const f32 e2 = Dot3(p, p);
  if (e2 > 1) return false;
  // Taking the old point through the previous half's inverse folds the collider's motion into the
  // segment from q to p, so the test can treat the sphere as fixed.
  const V4 q = ColliderPoint(previous, w.inverse[1 - w.half]);
  const f32 f2 = Dot3(q, q);
  V4 s;
  f32 t;
  const V4 d = Sub4(p, q);
  const f32 d2 = Dot3(d, d), qd = Dot3(q, d);
  // Quarter of the discriminant of |q + t * d| = 1. From q = (3, 0, 0) to p = (0.5, 0, 0), d2 is
  // 6.25, qd is -7.5 and disc is 6.25, so the entry time is (7.5 - 2.5) / 6.25 = 0.8, at x = 1.
  const f32 disc = (1 - f2) * d2 + qd * qd;
  if (e2 > f2 && st.tMax < 1) {
    // An earlier contact stands and the point is on its way out: it is put on the surface nearest
    // its end position, with no time left to slide.
    s = Unit3(p, kAxisX);
    t = 1;
  } else if (f2 > 1 && d2 >= 1e-6f && disc >= 0) {
    t = (-qd - std::sqrt(disc)) / d2;
    if (t > st.tMax) return false;
    s = Unit3(Add4(q, Mul4(d, t)), kAxisX);
  } else {
    // Already inside, or no usable entry root: out radially from the previous position at time 0.
    s = Unit3(q, kAxisX);
    t = 0;
  }
  s.w = 1;
  return FinishContact(c, st.had, s, NormalToRoot(s, w), t, previous, current, retention, w);
}

namespace {
// At most 1 exactly when the point is inside a cylinder of radius 1 about x with caps at x = -1
// and 1; both terms are squares.
f32 CylinderNorm(const V4& v) { return std::max(v.x * v.x, v.y * v.y + v.z * v.z); }

// The nearest surface point of a point and its normalised-space normal.
void CylinderSurface(const V4& v, V4* s, V4* n) {
  const f32 r2 = v.y * v.y + v.z * v.z;
  // The side wall wins when the point is relatively farther from the axis than along it: (0.2,
  // 0.5, 0) goes to (0.2, 1, 0). A tie goes to the cap, so r2 is above zero whenever it is divided
  // by.
  if (r2 > v.x * v.x) {
    const f32 k = 1 / std::sqrt(r2);
    *s = {v.x, v.y * k, v.z * k, 1};
    *n = {0, v.y * k, v.z * k, 0};
  } else {
    const f32 sign = v.x < 0 ? -1.0f : 1.0f;
    *s = {sign, v.y, v.z, 1};
    *n = {sign, 0, 0, 0};
  }
}
}  // namespace

bool CylinderMovingTest(ClothContact* c, const V4& previous, const V4& current, f32 retention,
                        const ColliderWorkRecord& w) {
  const ContactStart st = BeginContact(c, current, w, CylinderNorm);
  const V4& p = st.p;
  const f32 e2 = CylinderNorm(p);
  if (e2 > 1) return false;
  const V4 q = ColliderPoint(previous, w.inverse[1 - w.half]);
  const f32 f2 = CylinderNorm(q);
  V4 s, n;
  f32 t = 0;
  bool found = false;
  const V4 d = Sub4(p, q);
  if (e2 > f2 && st.tMax < 1) {
    CylinderSurface(p, &s, &n);
    t = 1;
    found = true;
  } else if (f2 > 1) {
    // The side wall is solved first, in the yz plane alone, as a circle.
    const f32 qyz2 = q.y * q.y + q.z * q.z, dyz2 = d.y * d.y + d.z * d.z, qd = q.y * d.y + q.z * d.z;
    const f32 disc = (1 - qyz2) * dyz2 + qd * qd;
    if (qyz2 > 1 && dyz2 >= 1e-6f && disc >= 0) {
      t = (-qd - std::sqrt(disc)) / dyz2;
      if (t > st.tMax) return false;
      const V4 e = Add4(q, Mul4(d, t));
      // From q = (4, 2, 0) to p = (0, 0.5, 0) the wall is met at t = 2/3, where x is still 1.33.
      // The cap at x = 1 is crossed at t = 0.75 with y = 0.875, and that is the contact.
      if (std::fabs(e.x) > 1 && std::fabs(d.x) > 1e-6f) {
        // Beyond a cap: the contact is where the segment crosses that cap.
        const f32 sign = e.x < 0 ? -1.0f : 1.0f;
        t = std::clamp((sign - q.x) / d.x, 0.0f, 1.0f);
        if (t > st.tMax) return false;
        const V4 e2p = Add4(q, Mul4(d, t));
        s = {sign, e2p.y, e2p.z, 1};
        n = {sign, 0, 0, 0};
      } else {
        const f32 k = 1 / std::sqrt(e.y * e.y + e.z * e.z);
        s = {e.x, e.y * k, e.z * k, 1};
        n = {0, e.y * k, e.z * k, 0};
      }
      found = true;
    } else if (qyz2 <= 1 && std::fabs(d.x) > 1e-6f) {
      // Outside only beyond a cap: entry through that cap.
      const f32 sign = q.x < 0 ? -1.0f : 1.0f;
      t = std::clamp((sign - q.x) / d.x, 0.0f, 1.0f);
      if (t > st.tMax) return false;
      const V4 e = Add4(q, Mul4(d, t));
      s = {sign, e.y, e.z, 1};
      n = {sign, 0, 0, 0};
      found = true;
    }
  }
  // The point began inside, or its motion gave no usable crossing, so it leaves from its previous
  // position.
  if (!found) {
    CylinderSurface(q, &s, &n);
    t = 0;
  }
  return FinishContact(c, st.had, s, NormalToRoot(n, w), t, previous, current, retention, w);
}

bool PlaneMovingTest(ClothContact* c, const V4& previous, const V4& current, f32 retention,
                     const ColliderWorkRecord& w) {
  const ContactStart st = BeginContact(c, current, w, [](const V4& v) { return v.z; });
  const V4& p = st.p;
  if (p.z >= 0) return false;
  const V4 q = ColliderPoint(previous, w.inverse[1 - w.half]);
  V4 s;
  f32 t;
  // Sinking further, or not limited by an earlier contact: look for the crossing. Otherwise the
  // point is rising, and its end position is projected onto the plane at time 1.
  if (p.z <= q.z || st.tMax >= 1) {
    if (q.z <= 0 || p.z - q.z > -1e-6f) {
      s = {q.x, q.y, 0, 1};
      t = 0;
    } else {
      // From z = 1 to z = -3 the plane is crossed at t = 0.25.
      t = -q.z / (p.z - q.z);
      if (t > st.tMax) return false;
      s = {q.x + (p.x - q.x) * t, q.y + (p.y - q.y) * t, 0, 1};
    }
  } else {
    s = {p.x, p.y, 0, 1};
    t = 1;
  }
  const S_FLOAT_MATRIX44& cur = w.matrix[w.half];
  const V4 n = Unit3(V4{cur.m[2][0], cur.m[2][1], cur.m[2][2], 0}, V4{0, 0, 1, 0});
  return FinishContact(c, st.had, s, n, t, previous, current, retention, w);
}

bool InnerSphereMovingTest(ClothContact* c, const V4& previous, const V4& current, f32 retention,
                           const ColliderWorkRecord& w) {
  // Points are kept inside this one, so farther from the centre counts as deeper and the measure
  // is negated.
  const ContactStart st = BeginContact(c, current, w, [](const V4& v) { return -Dot3(v, v); });
  const V4& p = st.p;
  const f32 e2 = Dot3(p, p);
  if (e2 < 1) return false;
  const V4 q = ColliderPoint(previous, w.inverse[1 - w.half]);
  const f32 f2 = Dot3(q, q);
  V4 s;
  f32 t;
  const V4 d = Sub4(p, q);
  const f32 d2 = Dot3(d, d), qd = Dot3(q, d);
  if (f2 > e2 && st.tMax < 1) {
    s = Unit3(p, kAxisX);
    t = 1;
  } else if (f2 < 1 && d2 >= 1e-6f) {
    // Exit root of the segment from inside.
    t = (-qd + std::sqrt((1 - f2) * d2 + qd * qd)) / d2;
    if (t > st.tMax) return false;
    s = Unit3(Add4(q, Mul4(d, t)), kAxisX);
  } else {
    s = Unit3(q, kAxisX);
    t = 0;
  }
  s.w = 1;
  // The allowed side is the inside, so the normal points to the centre.
  const V4 inward{-s.x, -s.y, -s.z, 0};
  return FinishContact(c, st.had, s, NormalToRoot(inward, w), t, previous, current, retention, w);
}

namespace {

// Root-space box of every point a moving pass may test: the current points
// and the contacts found so far (a non-finite point leaves no box).
struct PointBox {
  using F4 = simd::f32x4;
  using I4 = decltype(F4{} < F4{});
  static constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();
  F4 lo{kInfinity, kInfinity, kInfinity, 0}, hi{-kInfinity, -kInfinity, -kInfinity, 0};
  I4 bad{};
  void Add(const V4& point) {
    const F4 p{point.x, point.y, point.z, 0};
    // Only a NaN differs from itself. It would fail both comparisons below and vanish from the
    // box, hence the separate flag; infinities do enter the box and are caught in CannotTouch.
    bad |= p != p;
    lo = p < lo ? p : lo;
    hi = p > hi ? p : hi;
  }
};

// True only when every point of the box lies so far outside the collider's
// reach that its test would find no contact for any of them: the box taken
// into the current half's normalised space (centre and extent through the
// inverse), widened by far more than the tests' own rounding.
bool CannotTouch(const ColliderWorkRecord& w, const PointBox& box) {
  using F4 = PointBox::F4;
  if (box.bad[0] | box.bad[1] | box.bad[2]) return false;
  // The current half is enough: each test gives up according to the current point or an earlier
  // contact, and the box holds both. The previous point has no say in that.
  const S_FLOAT_MATRIX44& inv = w.inverse[w.half];
  const F4 centre = (box.lo + box.hi) * 0.5f, half = (box.hi - box.lo) * 0.5f;
  const auto abs = [](F4 v) { return v < 0 ? -v : v; };
  const F4 r0 = simd::Load(inv.m[0]), r1 = simd::Load(inv.m[1]), r2 = simd::Load(inv.m[2]),
           r3 = simd::Load(inv.m[3]);
  const F4 a0 = abs(r0), a1 = abs(r1), a2 = abs(r2), ac = abs(centre);
  const F4 mid = centre[0] * r0 + centre[1] * r1 + centre[2] * r2 + r3;
  // Absolute matrix entries give the half-size of the box that encloses the transformed box.
  const F4 extent = half[0] * a0 + half[1] * a1 + half[2] * a2;
  const F4 size = ac[0] * a0 + ac[1] * a1 + ac[2] * a2 + abs(r3) + extent;
  const F4 lo = mid - extent - size * 1e-5f, hi = mid + extent + size * 1e-5f;
  f32 near2[3], far2[3];
  for (int k = 0; k < 3; ++k) {
    // Also catches an empty range, whose untouched infinite bounds have no finite centre.
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return false;
    // An interval that straddles zero has its nearest value at 0: -1 to 3 gives 0 and 3, while 2
    // to 3 gives 2 and 3.
    const f32 nearest = lo[k] > 0 ? lo[k] : hi[k] < 0 ? -hi[k] : 0;
    const f32 farthest = std::max(std::fabs(lo[k]), std::fabs(hi[k]));
    near2[k] = nearest * nearest;
    far2[k] = farthest * farthest;
  }
  constexpr f32 kOutside = 1.0001f, kInside = 0.9999f;
  switch (w.kind) {
    case eCLOTH_COLLIDER_SPHERE: return near2[0] + near2[1] + near2[2] > kOutside;
    case eCLOTH_COLLIDER_CYLINDER: return near2[0] > kOutside || near2[1] + near2[2] > kOutside;
    case eCLOTH_COLLIDER_PLANE: return lo[2] > 0;
    case eCLOTH_COLLIDER_INNER_SPHERE: return far2[0] + far2[1] + far2[2] < kInside;
    default: return false;
  }
}

}  // namespace

void CollideMovingPoints(u32 first, u32 end, V4* previous, V4* current, u32 count, ColliderWorkRecord* work,
                         f32 retention, ClothContact* contacts) {
  PointBox box;
  for (u32 i = first; i < end; ++i) {
    // A zero w marks the point as having no contact yet.
    contacts[i].position = {0, 0, 0, 0};
    box.Add(current[i]);
  }
  for (u32 k = 0; k < count; ++k) {
    ColliderWorkRecord& w = work[k];
    if (!w.Active()) continue;
    // Must run even if the box check then skips the collider, or its motion would fall a sub-step
    // behind.
    AdvanceCollider(&w);
    bool (*test)(ClothContact*, const V4&, const V4&, f32, const ColliderWorkRecord&) = nullptr;
    switch (w.kind) {
      case eCLOTH_COLLIDER_SPHERE: test = SphereMovingTest; break;
      case eCLOTH_COLLIDER_CYLINDER: test = CylinderMovingTest; break;
      case eCLOTH_COLLIDER_PLANE: test = PlaneMovingTest; break;
      case eCLOTH_COLLIDER_INNER_SPHERE: test = InnerSphereMovingTest; break;
      default: break;
    }
    if (!test || CannotTouch(w, box)) continue;
    for (u32 i = first; i < end; ++i)
      if (test(&contacts[i], previous[i], current[i], retention, w)) box.Add(contacts[i].position);
  }
  for (u32 i = first; i < end; ++i) {
    const ClothContact& c = contacts[i];
    if (c.position.w == 0) continue;
    // Written back only after the last collider, so that all tests see the same motion. The
    // previous position is placed so that current minus previous equals the response.
    current[i] = {c.position.x, c.position.y, c.position.z, 1};
    previous[i] = Sub4(current[i], c.response);
  }
}

void SpherePushOut(V4* position, const V4& direction, const ColliderWorkRecord& w) {
  const S_FLOAT_MATRIX44& inv = w.inverse[w.half];
  V4 p = ColliderPoint(*position, inv);
  const f32 p2 = Dot3(p, p);
  const V4 d = ColliderDirection(direction, inv);
  const f32 d2 = Dot3(d, d);
  if (p2 >= 1 || d2 <= 1e-6f) return;
  const f32 pd = Dot3(p, d);
  // The forward root along the direction. For p = (0.5, 0, 0) and d = (0.5, 0, 0), s is (0.5 -
  // 0.25) / 0.25 = 1, which lands on x = 1.
  const f32 s = (std::sqrt((1 - p2) * d2 + pd * pd) - pd) / d2;
  if (s <= 0) return;
  p = {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z, 1};
  // w follows the move by the same s, and is worked out before the transform overwrites the
  // vector.
  const f32 w4 = position->w + s * direction.w;
  *position = ColliderPoint(p, w.matrix[w.half]);
  position->w = w4;
}

void CylinderPushOut(V4* position, const V4& direction, const ColliderWorkRecord& w) {
  const S_FLOAT_MATRIX44& inv = w.inverse[w.half];
  V4 p = ColliderPoint(*position, inv);
  // Written as a negated range check so that a NaN leaves here too.
  if (!(p.x > -1 && p.x < 1)) return;
  const V4 d = ColliderDirection(direction, inv);
  const f32 dyz2 = d.y * d.y + d.z * d.z;
  if (dyz2 <= 1e-6f) return;
  const f32 pyz2 = p.y * p.y + p.z * p.z, b = p.y * d.y + p.z * d.z;
  const f32 disc = (1 - pyz2) * dyz2 + b * b;
  // disc / dyz2 is 1 minus the squared distance at which the line passes the axis. A point outside
  // the radius is left alone if that distance is about 0.866 or more.
  if (disc <= dyz2 / 4 && pyz2 >= 1) return;
  if (disc < 0) return;
  f32 s = (std::sqrt(disc) - b) / dyz2;
  if (s <= 0) return;
  V4 moved{p.x + s * d.x, p.y + s * d.y, p.z + s * d.z, 1};
  // Leaving the wall past a cap would overshoot, so the move ends on the cap. For p = (0.5, 0, 0)
  // and d = (1, 0.5, 0), s drops from 2 to 0.5, giving (1, 0.25, 0).
  if ((moved.x < -1 || moved.x > 1) && std::fabs(d.x) > 0) {
    const f32 cap = moved.x < -1 ? -1.0f : 1.0f;
    s = (cap - p.x) / d.x;
    moved = {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z, 1};
  }
  const f32 w4 = position->w;
  *position = ColliderPoint(moved, w.matrix[w.half]);
  position->w = w4;
}

void PlanePushOut(V4* position, const V4& direction, const ColliderWorkRecord& w) {
  const S_FLOAT_MATRIX44& inv = w.inverse[w.half];
  V4 p = ColliderPoint(*position, inv);
  if (p.z >= 0) return;
  V4 d = ColliderDirection(direction, inv);
  d.w = direction.w;
  p.w = position->w;
  // After these branches d.z is at least 0.7071, so the division below is bounded. Steep downward
  // directions are reversed, and those flatter than 45 degrees are raised to it.
  if (d.z < -0.7071f) {
    d = {-d.x, -d.y, -d.z, -d.w};
  } else if (d.z < 0.7071f) {
    const f32 h2 = d.x * d.x + d.y * d.y;
    if (h2 <= 0) {
      d = {0, 0, 1, d.w};
    } else {
      const f32 g = 1 / h2;
      if (d.z < 0) p = Add4(p, Mul4(d, d.z * g * p.z));
      // Scales the horizontal part so that, with z = 0.7071, the direction has length 1.
      const f32 k = std::sqrt(0.50000966f * g);
      d = {d.x * k, d.y * k, 0.7071f, d.w};
    }
  }
  const f32 u = p.z / d.z;
  p = Sub4(p, Mul4(d, u));
  const f32 w4 = p.w;
  *position = ColliderPoint(p, w.matrix[w.half]);
  position->w = w4;
}

void InnerSpherePushIn(V4* position, const V4& direction, const ColliderWorkRecord& w) {
  const S_FLOAT_MATRIX44& inv = w.inverse[w.half];
  V4 p = ColliderPoint(*position, inv);
  const f32 p2 = Dot3(p, p);
  const V4 d = ColliderDirection(direction, inv);
  const f32 d2 = Dot3(d, d);
  if (p2 <= 1 || d2 <= 1e-6f) return;
  const f32 pd = Dot3(p, d);
  const f32 disc = pd * pd - d2 * (p2 - 1);
  if (disc >= 0) {
    // The root nearest the point along the direction.
    const f32 r = std::sqrt(disc);
    const f32 s0 = (-pd - r) / d2, s1 = (-pd + r) / d2;
    // The smaller move wins whichever way it goes, so the direction's sign does not matter. For p
    // at x = 1.5 and d = 0.5, the roots are -5 and -1, and -1 lands on x = 1.
    const f32 s = std::fabs(s0) < std::fabs(s1) ? s0 : s1;
    p = {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z, 1};
  } else {
    p = Unit3(p, kAxisX);  // the line misses the sphere: radially in
    p.w = 1;
  }
  const f32 w4 = position->w;
  *position = ColliderPoint(p, w.matrix[w.half]);
  position->w = w4;
}

void CollideRestPoints(u32 first, u32 end, V4* positions, const V4* directions, u32 count, ColliderWorkRecord* work) {
  for (u32 k = 0; k < count; ++k) {
    ColliderWorkRecord& w = work[k];
    if (!w.Active()) continue;
    AdvanceCollider(&w);
    void (*test)(V4*, const V4&, const ColliderWorkRecord&) = nullptr;
    switch (w.kind) {
      case eCLOTH_COLLIDER_SPHERE: test = SpherePushOut; break;
      case eCLOTH_COLLIDER_CYLINDER: test = CylinderPushOut; break;
      case eCLOTH_COLLIDER_PLANE: test = PlanePushOut; break;
      case eCLOTH_COLLIDER_INNER_SPHERE: test = InnerSpherePushIn; break;
      default: break;
    }
    if (!test) continue;
    // Points are moved in place, so each collider sees what the ones before it left, and the last
    // has the final word.
    for (u32 i = first; i < end; ++i) test(&positions[i], directions[i], w);
  }
}

}  // namespace orgl
