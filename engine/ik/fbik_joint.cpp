/*
 * Implements the hinge, universal, ball and free joints of the full-body IK tree: their
 * degree-of-freedom axes, the motion that solved rates produce, the rotation that restores a
 * locked axis, and the rates that push an angle back inside its limits. Each joint keeps one frame
 * on the child side and one on the parent side, and most tests work on the rotation of the first
 * relative to the second. Storage size and construction are chosen by the record's kind.
 * EvaluateLimits stores rates and active flags in the joint, and GetLimitRates merely copies them,
 * so it has to be called after EvaluateLimits for the same pose.
 */
#include "engine/ik/fbik_joint.h"

#include <cmath>
#include <new>

#include "engine/ik/ik_vector.h"

namespace orgl {

using ik::Add;
using ik::Conj;
using ik::Cross;
using ik::Dot;
using ik::Length;
using ik::Mul;
using ik::Rotate;
using ik::Scale;
using ik::Sub;

namespace {

constexpr f32 kJointEps = 1.1920929e-5f;
// The square of kJointEps, for comparing squared lengths without taking a root.
constexpr f32 kJointEpsSq = 1.4210855e-10f;
constexpr S_FLOAT_VECTOR4 kJointUnit[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// The clamp is needed because rounding can push the dot product of two unit vectors just past 1,
// where acos returns NaN.
f32 JointAcos(f32 c) { return std::acos(ik::Clamp1(c)); }

S_FLOAT_QUATERNION NormalisedQuat(const S_FLOAT_QUATERNION& q) {
  S_FLOAT_QUATERNION out = q;
  ik::StoreNormalised(&out, q);
  return out;
}

// (a · sin(θ/2), cos(θ/2)).
S_FLOAT_QUATERNION HalfAngleQuat(const S_FLOAT_VECTOR4& a, f32 theta) {
  const f32 s = std::sin(0.5f * theta);
  return {a.x * s, a.y * s, a.z * s, std::cos(0.5f * theta)};
}

// Scales the vector of `count` rates to at most the limit rate.
void ClampRateLength(f32* const* rates, u32 count) {
  // One common factor keeps the direction of the combined rate. With a limit of m, rates of 3m and
  // 4m have length 5m and become 0.6m and 0.8m. Taking pointers lets a caller leave out rates that
  // are not active.
  f32 sq = 0.0f;
  for (u32 i = 0; i < count; ++i) sq += *rates[i] * *rates[i];
  const f32 len = std::sqrt(sq);
  if (len > kFbIkMaxLimitRate) {
    const f32 k = kFbIkMaxLimitRate / len;
    for (u32 i = 0; i < count; ++i) *rates[i] *= k;
  }
}

// Shared projection tail: θ from the angle test, axis a in the joint frame,
// the correction turned into `frame`'s space.
bool ProjectionQuat(f32 theta, S_FLOAT_VECTOR4 a, const S_FLOAT_QUATERNION& frame, S_FLOAT_QUATERNION* out) {
  // A false return means nothing to correct, and *out is left unwritten. The second test, on the
  // axis length, guards the division: the cross product also vanishes when the two directions are
  // opposite, where no single axis is defined.
  if (theta < kJointEps) return false;
  const f32 len = Length(a);
  if (len < kJointEps) return false;
  a = Scale(a, 1.0f / len);
  *out = HalfAngleQuat(Rotate(frame, a), theta);
  return true;
}

// The hinge's axis a = z × unit Z and θ between them.
bool HingeProjection(const S_FLOAT_VECTOR4& z, const S_FLOAT_QUATERNION& frame, S_FLOAT_QUATERNION* out) {
  // Example: z = (0.6, 0, 0.8) gives an angle of acos(0.8), about 0.644, and the axis (0, -0.6,
  // 0). Turning by that angle about -Y brings z onto (0, 0, 1).
  return ProjectionQuat(JointAcos(z.z), {z.y, -z.x, 0.0f, 0.0f}, frame, out);
}

// The universal joint's X axis r pulled onto the parent frame's XY plane.
bool UniversalProjection(const S_FLOAT_VECTOR4& r, const S_FLOAT_QUATERNION& frame, S_FLOAT_QUATERNION* out) {
  // Drops the Z part of r and turns r towards what remains. For r = (0.6, 0, 0.8), p becomes (1,
  // 0, 0) and the correction is acos(0.6), about 0.927, around +Y. An r along Z has no nearest
  // direction in the plane, so there is no correction.
  S_FLOAT_VECTOR4 p{r.x, r.y, 0.0f, 0.0f};
  const f32 len = Length(p);
  if (len < kJointEps) return false;
  p = Scale(p, 1.0f / len);
  return ProjectionQuat(JointAcos(Dot(p, r)), Cross(r, p), frame, out);
}

// Copies the inactive entries too; for those the value may be an angle and not a rate, so readers
// must check the active flag.
u32 CopyLimitRates(const f32* fromRates, const u8* fromActive, u32 count, u32 activeCount, f32* rates, u8* active) {
  for (u32 i = 0; i < count; ++i) {
    rates[i] = fromRates[i];
    active[i] = fromActive[i];
  }
  return activeCount;
}

}  // namespace

// These counts have to agree with each class's GetDofCount and with the number of axes its
// GetDofAxes writes.
u32 FbIkJointDofCount(u32 kind) {
  switch (kind) {
    case kFbIkHinge: return 1;
    case kFbIkBall: return 3;
    case kFbIkUniversal: return 2;
    case kFbIkFree: return 6;
    default: return 0;
  }
}

u32 FbIkJointStorageSize(u32 kind) {
  // Rounds up to a multiple of 16: 100 becomes 112, and 112 stays 112.
  constexpr auto round16 = [](u64 n) { return static_cast<u32>((n + 15) & ~u64{15}); };
  switch (kind) {
    case kFbIkHinge: return round16(sizeof(CFbIkHingeJoint));
    case kFbIkBall: return round16(sizeof(CFbIkBallJoint));
    case kFbIkUniversal: return round16(sizeof(CFbIkUniversalJoint));
    case kFbIkFree: return round16(sizeof(CFbIkFreeJoint));
    default: return 0;
  }
}

// Builds the joint in place, so storage must hold at least FbIkJointStorageSize(kind) bytes,
// suitably aligned, and stays the caller's to free. An unknown kind has size 0 there and gives
// null here. The two transforms are read just for records given in model space.
CFbIkJoint* ConstructFbIkJoint(void* storage, const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                               const S_JOINT_TRANSFORM& parent) {
  switch (record.kind) {
    case kFbIkHinge: return new (storage) CFbIkHingeJoint(record, child, parent);
    case kFbIkBall: return new (storage) CFbIkBallJoint(record, child, parent);
    case kFbIkUniversal: return new (storage) CFbIkUniversalJoint(record, child, parent);
    case kFbIkFree: return new (storage) CFbIkFreeJoint(record, child, parent);
    default: return nullptr;
  }
}

// Returns true when theta is outside [lo, hi]; lo > hi means a range that runs across ±π. The
// correction is written in both cases: outside it is the signed turn to the nearer bound, inside
// it is the signed offset to the nearer bound, which callers must not apply as a correction.
bool TestAngleRange(f32 theta, f32 lo, f32 hi, f32* correction) {
  const bool wraps = lo > hi;
  const bool inside = wraps ? (theta <= hi || theta >= lo) : (lo <= theta && theta <= hi);
  if (!inside) {
    const f32 dLo = ik::WrappedDistance(theta - lo);
    const f32 dHi = ik::WrappedDistance(theta - hi);
    f32 c;
    // The nearer bound wins, and the turn must go through the forbidden side: down to hi or up to
    // lo. For the range [0, 3] and theta = -3, hi is nearer; hi - theta is 6, so a full turn is
    // taken off and c is about -0.283, a short step across -π.
    if (dLo >= dHi) {
      c = hi - theta;
      if (c > 0.0f) c -= ik::kTwoPi;
    } else {
      c = lo - theta;
      if (c < 0.0f) c += ik::kTwoPi;
    }
    *correction = c;
    return true;
  }
  // Unrolls a wrapping range so that plain differences work. For lo = 3, hi = -3 and theta = 3.1,
  // hi becomes about 3.283, so lo is nearer and the offset is -0.1.
  if (wraps) {
    hi += ik::kTwoPi;
    if (theta < lo) theta += ik::kTwoPi;
  }
  *correction = (hi - theta) >= (theta - lo) ? lo - theta : hi - theta;
  return false;
}

// ---- base ---------------------------------------------------------------------

CFbIkJoint::CFbIkJoint(u32 kind, const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                       const S_JOINT_TRANSFORM& parent)
    : m_kind(kind), m_linkOrdinal(record.linkOrdinal), m_weight(record.weight) {
  // Model-space records are moved into the two nodes' own frames, so the joint follows them when
  // the pose changes. The anchor undoes translation, then rotation, then scale; a zero scale
  // component would divide by zero.
  if (record.modelSpace) {
    const S_FLOAT_VECTOR4 local = Rotate(Conj(child.rotation), Sub(record.anchor, child.translation));
    m_anchor = {local.x / child.scale.x, local.y / child.scale.y, local.z / child.scale.z, 0.0f};
    m_childSide = NormalisedQuat(Mul(Conj(child.rotation), record.childSide));
    m_parentSide = NormalisedQuat(Mul(Conj(parent.rotation), record.parentSide));
  } else {
    m_anchor = record.anchor;
    m_childSide = record.childSide;
    m_parentSide = record.parentSide;
  }
  // Set on both paths, whatever w the record carried.
  m_anchor.w = 1.0f;
  // A cached matrix form of m_childSide that FrameAxis reads, so the two must change together.
  QuatToMatrix(&m_childFrame, &m_childSide);
}

void CFbIkJoint::RelativeRotation(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent,
                                  S_FLOAT_QUATERNION* qp, S_FLOAT_QUATERNION* relative) const {
  // Both joint frames are taken to the transforms' common space first. The result carries a vector
  // from the child's joint frame into the parent's, and is the identity when the two frames
  // coincide.
  const S_FLOAT_QUATERNION qc = Mul(child.rotation, m_childSide);
  *qp = Mul(parent.rotation, m_parentSide);
  *relative = Mul(Conj(*qp), qc);
}

// Reports each degree of freedom as a rotation, which suits the hinge, universal and ball. The
// free joint overrides it for its translations.
void CFbIkJoint::GetDofAxisAndKind(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof,
                                   u8* angular, S_FLOAT_VECTOR4* axis) const {
  GetDofAxis(child, parent, dof, axis);
  *angular = 1;
}

S_FLOAT_QUATERNION CFbIkJoint::LocalRelativeRotation(const S_JOINT_TRANSFORM& local) const {
  // Equals the relative rotation above with the parent's rotation cancelled, since a child's world
  // rotation is the parent's times the local one. It needs no world transforms.
  return Mul(Conj(m_parentSide), Mul(local.rotation, m_childSide));
}

// Row i of the child frame is that joint axis in the child's node space. The rotation passed in
// decides the result's space: a local rotation gives the parent's space, a world rotation gives
// world space.
S_FLOAT_VECTOR4 CFbIkJoint::FrameAxis(const S_FLOAT_QUATERNION& rotation, u32 i) const {
  const f32* row = m_childFrame.m[i];
  return Rotate(rotation, {row[0], row[1], row[2], 0.0f});
}

// ---- hinge --------------------------------------------------------------------

CFbIkHingeJoint::CFbIkHingeJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                                 const S_JOINT_TRANSFORM& parent)
    : CFbIkJoint(kFbIkHinge, record, child, parent), m_lower(record.limits[0]), m_upper(record.limits[1]) {}

u32 CFbIkHingeJoint::GetSize() const { return FbIkJointStorageSize(kFbIkHinge); }
u32 CFbIkHingeJoint::GetDofCount() const { return 1; }

// The hinge turns about Z of its child frame, here expressed in the parent's space.
u32 CFbIkHingeJoint::GetDofAxes(const S_JOINT_TRANSFORM& local, S_FLOAT_VECTOR4* axes, u8* angular) const {
  axes[0] = FrameAxis(local.rotation, 2);
  angular[0] = 1;
  return 1;
}

void CFbIkHingeJoint::GetDofAxis(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM&, u32,
                                 S_FLOAT_VECTOR4* axis) const {
  *axis = FrameAxis(child.rotation, 2);
}

// Leaves the linear output unwritten, so callers must look at hasLinear before reading it. The
// angular flag is cleared for a negligible rate.
void CFbIkHingeJoint::DofsToMotion(const S_JOINT_TRANSFORM& local, const f32* dofs, S_FLOAT_VECTOR4*,
                                   S_FLOAT_VECTOR4* angular, u8* hasLinear, u8* hasAngular) const {
  *angular = Rotate(Mul(local.rotation, m_childSide), {0.0f, 0.0f, dofs[0], 0.0f});
  *hasAngular = std::fabs(dofs[0]) > kJointEps;
  *hasLinear = 0;
}

// Here the motion stays in the joint frame and the angular flag is set even for a zero rate,
// unlike in DofsToMotion.
void CFbIkHingeJoint::DofsToLocalMotion(const f32* dofs, S_FLOAT_VECTOR4*, S_FLOAT_VECTOR4* angular, u8* hasLinear,
                                        u8* hasAngular) const {
  *angular = {0.0f, 0.0f, dofs[0], 0.0f};
  *hasAngular = 1;
  *hasLinear = 0;
}

bool CFbIkHingeJoint::GetWorldProjection(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent,
                                         S_FLOAT_QUATERNION* correction) const {
  // Just the direction of the child's Z matters, so the free turn about the hinge is not
  // disturbed. The parent's joint frame then carries the correction into world space.
  S_FLOAT_QUATERNION qp, r;
  RelativeRotation(child, parent, &qp, &r);
  return HingeProjection(Rotate(r, kJointUnit[2]), qp, correction);
}

// The same test from the local transform; with m_parentSide as the frame, the correction comes out
// in the parent's space.
bool CFbIkHingeJoint::GetLocalProjection(const S_JOINT_TRANSFORM& local, S_FLOAT_QUATERNION* correction) const {
  const S_FLOAT_QUATERNION r = LocalRelativeRotation(local);
  return HingeProjection(Rotate(r, kJointUnit[2]), m_parentSide, correction);
}

bool CFbIkHingeJoint::EvaluateLimits(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, f32 gain,
                                     f32 step, bool clampRates) {
  S_FLOAT_QUATERNION qp, r;
  RelativeRotation(child, parent, &qp, &r);
  // The hinge angle is the heading of the child's X axis in the parent frame's XY plane.
  const S_FLOAT_VECTOR4 m0 = Rotate(r, kJointUnit[0]);
  f32 c = 0.0f;
  const bool outside = TestAngleRange(std::atan2(m0.y, m0.x), m_lower, m_upper, &c);
  if (outside) {
    // Turns an angle into a rate. With an upper limit of 1 and an angle of 1.2, c is -0.2; a gain
    // of 0.5 and a step of 1/60 make it -6 before the clamp. The step must not be zero.
    c = c * gain / step;
    if (clampRates && std::fabs(c) > kFbIkMaxLimitRate) c = std::copysign(kFbIkMaxLimitRate, c);
  }
  // Inside the limits this holds the plain angle to the nearer bound, neither scaled nor clamped.
  m_rate = c;
  m_active = outside;
  return outside;
}

u32 CFbIkHingeJoint::GetLimitRates(f32* rates, u8* active) const {
  rates[0] = m_rate;
  active[0] = m_active;
  return m_active ? 1 : 0;
}

// ---- universal ----------------------------------------------------------------

CFbIkUniversalJoint::CFbIkUniversalJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                                         const S_JOINT_TRANSFORM& parent)
    : CFbIkJoint(kFbIkUniversal, record, child, parent),
      m_range1{record.limits[0], record.limits[1]},
      m_range0{record.limits[2], record.limits[3]} {}

u32 CFbIkUniversalJoint::GetSize() const { return FbIkJointStorageSize(kFbIkUniversal); }
u32 CFbIkUniversalJoint::GetDofCount() const { return 2; }

// The first axis moves with the child and the second is fixed to the parent. They are
// perpendicular while the child's X lies in the parent frame's XY plane, which the projection
// restores.
u32 CFbIkUniversalJoint::GetDofAxes(const S_JOINT_TRANSFORM& local, S_FLOAT_VECTOR4* axes, u8* angular) const {
  axes[0] = FrameAxis(local.rotation, 0);
  axes[1] = Rotate(m_parentSide, kJointUnit[2]);
  angular[0] = angular[1] = 1;
  return 2;
}

void CFbIkUniversalJoint::GetDofAxis(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof,
                                     S_FLOAT_VECTOR4* axis) const {
  // Any other index leaves *axis as it was.
  if (dof == 0) {
    *axis = FrameAxis(child.rotation, 0);
  } else if (dof == 1) {
    *axis = Rotate(parent.rotation, Rotate(m_parentSide, kJointUnit[2]));
  }
}

// Sums the two turns in the parent's space, each about its own axis as returned by GetDofAxes.
void CFbIkUniversalJoint::DofsToMotion(const S_JOINT_TRANSFORM& local, const f32* dofs, S_FLOAT_VECTOR4*,
                                       S_FLOAT_VECTOR4* angular, u8* hasLinear, u8* hasAngular) const {
  *angular = Add(Rotate(Mul(local.rotation, m_childSide), {dofs[0], 0.0f, 0.0f, 0.0f}),
                 Rotate(m_parentSide, {0.0f, 0.0f, dofs[1], 0.0f}));
  *hasAngular = dofs[0] * dofs[0] + dofs[1] * dofs[1] > kJointEpsSq;
  *hasLinear = 0;
}

// The second rate goes to Z, not Y, matching the joint's second axis.
void CFbIkUniversalJoint::DofsToLocalMotion(const f32* dofs, S_FLOAT_VECTOR4*, S_FLOAT_VECTOR4* angular,
                                            u8* hasLinear, u8* hasAngular) const {
  *angular = {dofs[0], 0.0f, dofs[1], 0.0f};
  *hasAngular = 1;
  *hasLinear = 0;
}

bool CFbIkUniversalJoint::GetWorldProjection(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent,
                                             S_FLOAT_QUATERNION* correction) const {
  // Tests the child's X axis, which must stay in the plane perpendicular to the parent's Z.
  S_FLOAT_QUATERNION qp, r;
  RelativeRotation(child, parent, &qp, &r);
  return UniversalProjection(Rotate(r, kJointUnit[0]), qp, correction);
}

bool CFbIkUniversalJoint::GetLocalProjection(const S_JOINT_TRANSFORM& local, S_FLOAT_QUATERNION* correction) const {
  const S_FLOAT_QUATERNION r = LocalRelativeRotation(local);
  return UniversalProjection(Rotate(r, kJointUnit[0]), m_parentSide, correction);
}

bool CFbIkUniversalJoint::EvaluateLimits(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, f32 gain,
                                         f32 step, bool clampRates) {
  S_FLOAT_QUATERNION qp, r;
  RelativeRotation(child, parent, &qp, &r);
  const S_FLOAT_VECTOR4 m0 = Rotate(r, kJointUnit[0]);
  const S_FLOAT_VECTOR4 m1 = Rotate(r, kJointUnit[1]);
  // acos loses the sign, so Y supplies it. alpha is the turn about the parent's Z and belongs to
  // degree of freedom 1, which is why it is tested against m_range1, filled from the first pair of
  // record limits.
  f32 alpha = JointAcos(m0.x);
  if (m0.y < 0.0f) alpha = -alpha;
  f32 c1 = 0.0f, c0 = 0.0f;
  const bool out1 = TestAngleRange(alpha, m_range1[0], m_range1[1], &c1);
  // Undoing alpha about Z leaves the turn about X alone. For a turn of 0.3 about X followed by 0.5
  // about Z, alpha is 0.5, y becomes (0, cos 0.3, sin 0.3) and beta is 0.3.
  const S_FLOAT_VECTOR4 y = Rotate(HalfAngleQuat(kJointUnit[2], -alpha), m1);
  f32 beta = JointAcos(y.y);
  if (y.z < 0.0f) beta = -beta;
  const bool out0 = TestAngleRange(beta, m_range0[0], m_range0[1], &c0);
  // An angle inside its range keeps its raw offset to the nearer bound, so that entry is not a
  // rate.
  if (out0) c0 = c0 * gain / step;
  if (out1) c1 = c1 * gain / step;
  m_rates[0] = c0;
  m_rates[1] = c1;
  m_active[0] = out0;
  m_active[1] = out1;
  m_activeCount = u32{out0} + u32{out1};
  if (clampRates) {
    // Two violated limits share one length clamp, which keeps their ratio. A lone one is clamped
    // by itself so that the other entry's offset does not count towards the length.
    if (out0 && out1) {
      f32* both[2] = {&m_rates[0], &m_rates[1]};
      ClampRateLength(both, 2);
    } else if (out0 || out1) {
      f32* one[1] = {&m_rates[out0 ? 0 : 1]};
      ClampRateLength(one, 1);
    }
  }
  return out0 || out1;
}

u32 CFbIkUniversalJoint::GetLimitRates(f32* rates, u8* active) const {
  return CopyLimitRates(m_rates, m_active, 2, m_activeCount, rates, active);
}

// ---- ball ---------------------------------------------------------------------

CFbIkBallJoint::CFbIkBallJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                               const S_JOINT_TRANSFORM& parent)
    : CFbIkJoint(kFbIkBall, record, child, parent), m_twistFollowsSwing(record.twistFollowsSwing) {
  // The swing half-angles are ordered +Z, -Z, -Y, +Y. Twist entry 0 applies without swing, and
  // entry i + 1 applies at the full swing of slot i.
  for (u32 i = 0; i < 4; ++i) m_swing[i] = record.limits[i];
  for (u32 i = 0; i < 5; ++i) {
    m_twistLower[i] = record.twistLower[i];
    m_twistUpper[i] = record.twistUpper[i];
  }
}

u32 CFbIkBallJoint::GetSize() const { return FbIkJointStorageSize(kFbIkBall); }
u32 CFbIkBallJoint::GetDofCount() const { return 3; }
// A ball locks no rotation.
bool CFbIkBallJoint::GetWorldProjection(const S_JOINT_TRANSFORM&, const S_JOINT_TRANSFORM&, S_FLOAT_QUATERNION*) const {
  return false;
}
bool CFbIkBallJoint::GetLocalProjection(const S_JOINT_TRANSFORM&, S_FLOAT_QUATERNION*) const { return false; }

// Axis 0 is the twist about the child's X; axes 1 and 2 carry the swing. EvaluateLimits fills its
// rates in the same order.
u32 CFbIkBallJoint::GetDofAxes(const S_JOINT_TRANSFORM& local, S_FLOAT_VECTOR4* axes, u8* angular) const {
  for (u32 i = 0; i < 3; ++i) {
    axes[i] = FrameAxis(local.rotation, i);
    angular[i] = 1;
  }
  return 3;
}

void CFbIkBallJoint::GetDofAxis(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM&, u32 dof,
                                S_FLOAT_VECTOR4* axis) const {
  if (dof < 3) *axis = FrameAxis(child.rotation, dof);
}

void CFbIkBallJoint::DofsToMotion(const S_JOINT_TRANSFORM& local, const f32* dofs, S_FLOAT_VECTOR4*,
                                  S_FLOAT_VECTOR4* angular, u8* hasLinear, u8* hasAngular) const {
  *angular = Rotate(Mul(local.rotation, m_childSide), {dofs[0], dofs[1], dofs[2], 0.0f});
  *hasAngular = dofs[0] * dofs[0] + dofs[1] * dofs[1] + dofs[2] * dofs[2] > kJointEpsSq;
  *hasLinear = 0;
}

void CFbIkBallJoint::DofsToLocalMotion(const f32* dofs, S_FLOAT_VECTOR4*, S_FLOAT_VECTOR4* angular, u8* hasLinear,
                                       u8* hasAngular) const {
  *angular = {dofs[0], dofs[1], dofs[2], 0.0f};
  *hasAngular = 1;
  *hasLinear = 0;
}

// Takes the child's X and Y axes in the parent's joint frame. The direction in which X leans picks
// an elliptical swing limit, then the swing is removed and the remaining twist is tested against a
// range that may depend on that swing.
CFbIkBallJoint::BallTest CFbIkBallJoint::TestLimits(const S_FLOAT_VECTOR4& m0, const S_FLOAT_VECTOR4& m1) const {
  enum { kPlusZ = 0, kMinusZ = 1, kMinusY = 2, kPlusY = 3 };  // swing half-angle slots
  const f32 x = m0.x, y = m0.y, z = m0.z;
  // The factor is 2/π, so u counts quarter turns from +Y towards +Z. A lean halfway between them
  // gives u = 0.5, the first quadrant, and a blend weight f of 0.5 between its two ends.
  const f32 u = std::atan2(z, y) * 0.63661975f;
  f32 a, b, f;
  u32 end0, end1;
  if (u >= 0.0f && u < 1.0f) {
    a = m_swing[kPlusZ], b = m_swing[kPlusY], end0 = 4, end1 = 1, f = u;
  } else if (u >= 1.0f && u <= 2.0f) {
    a = m_swing[kPlusZ], b = m_swing[kMinusY], end0 = 1, end1 = 3, f = u - 1.0f;
  } else if (u >= -2.0f && u < -1.0f) {
    a = m_swing[kMinusZ], b = m_swing[kMinusY], end0 = 3, end1 = 2, f = u + 2.0f;
  } else {
    // The clamp keeps the blend weight in [0, 1] for whatever value of u reaches this last branch.
    a = m_swing[kMinusZ], b = m_swing[kPlusY], end0 = 2, end1 = 4, f = std::fmin(std::fmax(u + 1.0f, 0.0f), 1.0f);
  }
  BallTest t{};
  f32 theta, r;
  S_FLOAT_VECTOR4 yAxis;
  // With no sideways part the lean has no direction and the divisions below would fail, so theta
  // is taken as 0. m1 stands in as the swing axis, and the Y axis needs no unswinging.
  if (y * y < kJointEpsSq && z * z < kJointEpsSq) {
    theta = 0.0f;
    r = m_swing[kMinusZ];
    t.swingAxis = m1;
    yAxis = m1;
  } else {
    // The radius at this angle of an ellipse with half-angle b along Y and a along Z; c2 is the
    // squared cosine of the lean direction from Y. A pure Y lean gives b and a pure Z lean gives
    // a. For a = 0.6 and b = 0.3 at 45 degrees, r is about 0.38. Two zero half-angles give r = 0.
    const f32 c2 = y * y / (y * y + z * z);
    const f32 denominator = std::sqrt(a * a * c2 + b * b * (1.0f - c2));
    r = denominator > 0.0f ? a * b / denominator : 0.0f;
    // The cross product of the child's X with the parent's X, so turning by theta about it brings
    // the child's X back in line. Applying that turn to m1 removes the swing and leaves the twist
    // alone.
    S_FLOAT_VECTOR4 n{0.0f, z, -y, 0.0f};
    n = Scale(n, 1.0f / Length(n));
    t.swingAxis = n;
    theta = JointAcos(x);
    yAxis = Rotate(HalfAngleQuat(n, theta), m1);
  }
  t.swingOutside = theta > r;
  // Negative while inside the limit, where it gives the remaining margin.
  t.swingExcess = theta - r;
  const f32 tau = std::atan2(yAxis.z, yAxis.y);
  if (m_twistFollowsSwing) {
    // w grows from 0 at the centre to 1 at the swing limit and blends the unswung range towards
    // the range at the edge. With w = f = 0.5, a centre value of -1 and end values of -0.4 and
    // -0.2, the lower bound is -0.5 - 0.15 = -0.65.
    const f32 w = r > 0.0f ? std::fmin(theta / r, 1.0f) : 1.0f;
    const f32 lo = (1.0f - w) * m_twistLower[0] + w * ((1.0f - f) * m_twistLower[end0] + f * m_twistLower[end1]);
    const f32 hi = (1.0f - w) * m_twistUpper[0] + w * ((1.0f - f) * m_twistUpper[end0] + f * m_twistUpper[end1]);
    t.twistLower = std::fmin(std::fmax(lo, -ik::kPi), ik::kPi);
    t.twistUpper = std::fmin(std::fmax(hi, -ik::kPi), ik::kPi);
  } else {
    t.twistLower = m_twistLower[0];
    t.twistUpper = m_twistUpper[0];
  }
  t.twistOutside = TestAngleRange(tau, t.twistLower, t.twistUpper, &t.twistCorrection);
  return t;
}

bool CFbIkBallJoint::EvaluateLimits(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, f32 gain,
                                    f32 step, bool clampRates) {
  S_FLOAT_QUATERNION qp, r;
  RelativeRotation(child, parent, &qp, &r);
  const S_FLOAT_VECTOR4 m1 = Rotate(r, kJointUnit[1]);
  const S_FLOAT_VECTOR4 m2 = Rotate(r, kJointUnit[2]);
  const BallTest t = TestLimits(Rotate(r, kJointUnit[0]), m1);
  // Inside the range the plain offset to the nearer bound is stored, as for the other joints.
  m_rates[0] = t.twistOutside ? t.twistCorrection * gain / step : t.twistCorrection;
  if (t.swingOutside) {
    // The axis is perpendicular to the child's X, so projecting onto the child's Y and Z keeps the
    // whole correction and leaves the twist rate untouched.
    const S_FLOAT_VECTOR4 swing = Scale(t.swingAxis, t.swingExcess * gain / step);
    m_rates[1] = Dot(m1, swing);
    m_rates[2] = Dot(m2, swing);
  } else {
    m_rates[1] = m_rates[2] = t.swingExcess;
  }
  m_active[0] = t.twistOutside;
  // Swing is one test but drives two degrees of freedom, so it sets two flags and adds 2 to the
  // count.
  m_active[1] = m_active[2] = t.swingOutside;
  m_activeCount = (t.twistOutside ? 1u : 0u) + (t.swingOutside ? 2u : 0u);
  if (clampRates) {
    f32* all[3] = {&m_rates[0], &m_rates[1], &m_rates[2]};
    // The count identifies the case: 3 is both limits, 1 is twist alone, and 2 is swing alone,
    // which starts at entry 1.
    if (m_activeCount == 3) ClampRateLength(all, 3);
    else if (m_activeCount == 1) ClampRateLength(all, 1);
    else if (m_activeCount == 2) ClampRateLength(all + 1, 2);
  }
  return t.swingOutside || t.twistOutside;
}

u32 CFbIkBallJoint::GetLimitRates(f32* rates, u8* active) const {
  return CopyLimitRates(m_rates, m_active, 3, m_activeCount, rates, active);
}

// ---- free ---------------------------------------------------------------------

CFbIkFreeJoint::CFbIkFreeJoint(const FbIkJointRecord& record, const S_JOINT_TRANSFORM& child,
                               const S_JOINT_TRANSFORM& parent)
    : CFbIkJoint(kFbIkFree, record, child, parent) {}

u32 CFbIkFreeJoint::GetSize() const { return FbIkJointStorageSize(kFbIkFree); }
u32 CFbIkFreeJoint::GetDofCount() const { return 6; }
bool CFbIkFreeJoint::GetWorldProjection(const S_JOINT_TRANSFORM&, const S_JOINT_TRANSFORM&, S_FLOAT_QUATERNION*) const {
  return false;
}
bool CFbIkFreeJoint::GetLocalProjection(const S_JOINT_TRANSFORM&, S_FLOAT_QUATERNION*) const { return false; }

// Degrees 0 to 2 translate along the fixed unit axes, and 3 to 5 rotate about the child's frame
// axes. The other methods of this joint use the same split.
u32 CFbIkFreeJoint::GetDofAxes(const S_JOINT_TRANSFORM& local, S_FLOAT_VECTOR4* axes, u8* angular) const {
  for (u32 i = 0; i < 3; ++i) {
    axes[i] = kJointUnit[i];
    angular[i] = 0;
    axes[3 + i] = FrameAxis(local.rotation, i);
    angular[3 + i] = 1;
  }
  return 6;
}

void CFbIkFreeJoint::GetDofAxisAndKind(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM& parent, u32 dof,
                                       u8* angular, S_FLOAT_VECTOR4* axis) const {
  GetDofAxis(child, parent, dof, axis);
  *angular = dof >= 3;
}

void CFbIkFreeJoint::GetDofAxis(const S_JOINT_TRANSFORM& child, const S_JOINT_TRANSFORM&, u32 dof,
                                S_FLOAT_VECTOR4* axis) const {
  // The translation axes are not turned by either transform. An index of 6 or more leaves *axis
  // unwritten.
  if (dof < 3) *axis = kJointUnit[dof];
  else if (dof < 6) *axis = FrameAxis(child.rotation, dof - 3);
}

// The linear flag is set even when the translation is zero, while the angular one depends on the
// size of the rotation.
void CFbIkFreeJoint::DofsToMotion(const S_JOINT_TRANSFORM& local, const f32* dofs, S_FLOAT_VECTOR4* linear,
                                  S_FLOAT_VECTOR4* angular, u8* hasLinear, u8* hasAngular) const {
  *angular = Rotate(Mul(local.rotation, m_childSide), {dofs[3], dofs[4], dofs[5], 0.0f});
  *linear = {dofs[0], dofs[1], dofs[2], 0.0f};
  *hasAngular = dofs[3] * dofs[3] + dofs[4] * dofs[4] + dofs[5] * dofs[5] > kJointEpsSq;
  *hasLinear = 1;
}

void CFbIkFreeJoint::DofsToLocalMotion(const f32* dofs, S_FLOAT_VECTOR4* linear, S_FLOAT_VECTOR4* angular,
                                       u8* hasLinear, u8* hasAngular) const {
  *angular = {dofs[3], dofs[4], dofs[5], 0.0f};
  *linear = {dofs[0], dofs[1], dofs[2], 0.0f};
  *hasAngular = 1;
  *hasLinear = 1;
}

// A free joint has no limits. Clearing the stored values makes a later GetLimitRates report six
// inactive zero rates.
bool CFbIkFreeJoint::EvaluateLimits(const S_JOINT_TRANSFORM&, const S_JOINT_TRANSFORM&, f32, f32, bool) {
  for (u32 i = 0; i < 6; ++i) {
    m_active[i] = 0;
    m_rates[i] = 0.0f;
  }
  m_activeCount = 0;
  return false;
}

u32 CFbIkFreeJoint::GetLimitRates(f32* rates, u8* active) const {
  return CopyLimitRates(m_rates, m_active, 6, m_activeCount, rates, active);
}

}  // namespace orgl
