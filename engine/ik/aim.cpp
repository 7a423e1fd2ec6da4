/*
 * Turns one joint's direction toward a target within its swing and twist limits, and prepares
 * mixed hinge and ball chains for solving. A ball joint takes the shortest turn, has the result
 * pulled back inside its limits and hands back a model-space delta from its old orientation, while
 * a hinge joint goes to HingeCcdStep. PrepareChain has to run before a solve, because the solver
 * rebuilds positions from the child offsets it stores.
 */
#include "engine/ik/chain_solvers.h"
#include "engine/ik/ik_vector.h"

namespace orgl {
using namespace ik;

namespace {
constexpr V4 kAxisX{1.0f, 0.0f, 0.0f, 0.0f};
constexpr V4 kAxisY{0.0f, 1.0f, 0.0f, 0.0f};
constexpr V4 kAxisZ{0.0f, 0.0f, 1.0f, 0.0f};

}  // namespace

void ClampSwingTwist(const IkBallPart& element, const S_FLOAT_QUATERNION& reference, S_FLOAT_QUATERNION* orientation) {
  const Q4 rel = Mul(Conj(reference), *orientation);
  const V4 x = Rotate(rel, kAxisX);
  // s is the axis that carries the swung X back onto the reference X, so a turn by +theta undoes
  // the swing and -theta recreates it.
  V4 s = Cross(x, kAxisX);
  f32 theta = std::acos(Clamp1(Dot(x, kAxisX)));
  f32 limit = 0.0f;
  const f32 sLength = Length(s);
  if (sLength >= kEpsilon) {
    s = Scale(s, 1.0f / sLength);
    const f32 a = element.swingLimitY, b = element.swingLimitZ;
    if (element.swingLimited && a >= kEpsilon && b >= kEpsilon) {
      // An ellipse: a towards Z, b towards Y.
      const f32 phi = std::atan2(Dot(x, kAxisY) * a / b, Dot(x, kAxisZ));
      limit = std::hypot(a * std::cos(phi), b * std::sin(phi));
    }
  } else {
    // X lies along or opposite the reference, so the cross product gives no axis; the axis with
    // the wider limit stands in and theta becomes 0 or π.
    const bool aboutY = element.swingLimitY > element.swingLimitZ;
    s = aboutY ? kAxisY : kAxisZ;
    limit = aboutY ? element.swingLimitY : element.swingLimitZ;
    theta = Dot(x, kAxisX) >= 0.0f ? 0.0f : kPi;
  }
  const bool swingExceeded = element.swingLimited && theta > limit;

  bool twistOutside = false;
  f32 twist = 0.0f;
  if (element.twistLimited) {
    // Undoing the swing first leaves pure twist, read from where Y lands in the YZ plane.
    const V4 w = Rotate(AxisAngle(s, theta), Rotate(rel, kAxisY));
    const f32 tau = std::atan2(w.z, w.y);
    const f32 lo = element.twistLower, hi = element.twistUpper;
    twistOutside = lo <= hi ? !(lo < tau && tau <= hi) : (hi < tau && tau < lo);
    if (twistOutside) twist = WrappedDistance(tau - lo) < WrappedDistance(tau - hi) ? lo : hi;
  }

  Q4 result;
  if (twistOutside) {
    const Q4 swing = AxisAngle(s, swingExceeded ? -limit : -theta);
    result = Mul(reference, Mul(swing, AxisAngle(kAxisX, twist)));
  } else if (swingExceeded) {
    // Turns back the excess alone: a swing of 30 degrees against a limit of 20 is returned by 10.
    result = Mul(reference, Mul(AxisAngle(s, theta - limit), rel));
  } else {
    return;
  }
  StoreNormalised(orientation, result);
}

bool AimJointRotation(const IkChainElement& element, const S_FLOAT_VECTOR4& current, const S_FLOAT_VECTOR4& target,
                      const S_FLOAT_QUATERNION& parentOrientation, const S_FLOAT_QUATERNION& currentOrientation,
                      S_FLOAT_QUATERNION* out, const S_FLOAT_VECTOR4& next, bool isFirst) {
  if (element.isHinge) {
    return HingeCcdStep(element.hinge, current, target, next, parentOrientation, currentOrientation, isFirst, out);
  }
  const IkBallPart& ball = element.ball;
  const f32 currentLength = Length(current), targetLength = Length(target);
  if (!(currentLength >= kEpsilon) || !(targetLength >= kEpsilon)) return false;
  const V4 u = Scale(current, 1.0f / currentLength);
  const V4 t = Scale(target, 1.0f / targetLength);
  const f32 c = Clamp1(Dot(u, t));
  const V4 k = Cross(u, t);
  const f32 kLength = Length(k);
  Q4 q;
  if (kLength > kEpsilon) {
    q = Mul(AxisAngle(Scale(k, 1.0f / kLength), std::acos(c)), currentOrientation);
  } else {
    // Aligned directions go on only when swing is limited, since the current orientation may
    // already lie outside the cone.
    if (c < 0.0f || !ball.swingLimited) return false;
    q = currentOrientation;
  }
  if (ball.swingLimited || ball.twistLimited) {
    ClampSwingTwist(ball, Mul(parentOrientation, ball.restOrientation), &q);
  }
  const Q4 delta = Mul(q, Conj(currentOrientation));
  *out = kIdentity;
  StoreNormalised(out, delta);
  return true;
}

bool PrepareChain(CPose* pose, IkChainElement* elements, u32 count) {
  auto nodeOf = [elements](u32 i) { return elements[i].isHinge ? elements[i].hinge.node : elements[i].ball.node; };
  if (count == 0) return false;
  for (u32 i = 0; i < count; ++i) {
    if (nodeOf(i) >= pose->m_jointCount) return false;
  }
  for (u32 i = count - 1; i-- > 0;) {
    const u32 node = nodeOf(i);
    const S_JOINT_TRANSFORM own = *GetWorldMatrix(pose, node);
    if (elements[i].isHinge) {
      const u32 parent = i == 0 ? pose->m_parents[node] : nodeOf(i - 1);
      // hingeAxis must already hold the axis in the node frame; it goes to model space here
      // because SetUpHingeElement takes it that way and converts it back.
      const V4 axis = Rotate(own.rotation, elements[i].hinge.hingeAxis);
      SetUpHingeElement(&elements[i].hinge, pose, axis, i == 0, node, parent, nodeOf(i + 1));
    } else {
      const V4 child = GetWorldMatrix(pose, nodeOf(i + 1))->translation;
      elements[i].ball.childOffset = Rotate(Conj(own.rotation), Sub(child, own.translation));
    }
  }
  return true;
}

}  // namespace orgl
