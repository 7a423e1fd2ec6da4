/*
 * Solves pose chains by bending copies of their model-space transforms toward a target, then
 * blending the result with the pose. Both drivers check the chain, copy the transforms, solve, and
 * finish in BlendAndWrite, which rebuilds positions from the stored child offsets. A hinge chain
 * first has its plane oriented, then takes the closed form for three elements or RunCcd for other
 * counts; a mixed chain goes to RunCcd directly. The set-up functions must fill the element
 * vectors before a solve, and the last element serves as the chain's end without a turn of its
 * own.
 */
#include "engine/ik/chain_solvers.h"

#include <cassert>

#include "engine/ik/ik_vector.h"

namespace orgl {
using namespace ik;

namespace {
constexpr f32 kHintEpsilon = 0.0011920929f;

// Perpendicular to a direction along z, in the xy plane; x when none exists.
V4 PerpendicularInXY(const V4& t) {
  if (std::fabs(t.x) > kEpsilon || std::fabs(t.y) > kEpsilon) {
    V4 e{t.y, -t.x, 0.0f, 0.0f};
    return Scale(e, 1.0f / Length(e));
  }
  return {1.0f, 0.0f, 0.0f, 0.0f};
}

// Turns transforms[from .. count−1] by q about transforms[from]'s position.
void TurnChain(const Q4& turn, S_JOINT_TRANSFORM* transforms, u32 from, u32 count) {
  Q4 q = kIdentity;
  StoreNormalised(&q, turn);
  const V4 pivot = transforms[from].translation;
  for (u32 k = from; k < count; ++k) {
    StoreNormalised(&transforms[k].rotation, Mul(q, transforms[k].rotation));
    const V4 p = Add(pivot, Rotate(q, Sub(transforms[k].translation, pivot)));
    transforms[k].translation = p;
  }
}

bool IsAncestor(const CPose* pose, u32 ancestor, u32 node) {
  // Starting at the parent means a node is not its own ancestor, so a repeated node is refused.
  // The early stop relies on parents having lower indices than their children.
  u32 p = pose->m_parents[node];
  while (p != kNoParentJoint && p > ancestor) p = pose->m_parents[p];
  return p == ancestor;
}

// Shared shape of both drivers: the element accessors differ.
struct HingeView {
  const IkHingeElement* e;
  u32 Node(u32 i) const { return e[i].node; }
  const V4& ChildOffset(u32 i) const { return e[i].childOffset; }
};
struct ChainView {
  const IkChainElement* e;
  u32 Node(u32 i) const { return e[i].isHinge ? e[i].hinge.node : e[i].ball.node; }
  const V4& ChildOffset(u32 i) const { return e[i].isHinge ? e[i].hinge.childOffset : e[i].ball.childOffset; }
  f32 Weight(u32 i) const { return e[i].isHinge ? e[i].hinge.weight : e[i].ball.weight; }
};

template <typename View>
bool ChainIsValid(const View& v, u32 count, const CPose* pose, const S_JOINT_TRANSFORM* output) {
  if (count < 2 || (output == nullptr && count > kIkMaxChainWithoutOutput)) return false;
  for (u32 i = 0; i < count; ++i) {
    if (v.Node(i) >= pose->m_jointCount) return false;
    if (i > 0 && !IsAncestor(pose, v.Node(i - 1), v.Node(i))) return false;
  }
  return true;
}

Q4 ChainParentRotation(CPose* pose, u32 node) {
  const u32 parent = pose->m_parents[node];
  return parent == kNoParentJoint ? kIdentity : GetWorldMatrix(pose, parent)->rotation;
}

// Blends the solved chain with the pose, rebuilds it from the blended
// rotations and writes it into the pose when no output was given.
template <typename View>
void BlendAndWrite(const View& v, u32 count, f32 blend, CPose* pose, S_JOINT_TRANSFORM* w, bool writePose) {
  // Runs from the tip down so that w[i - 1] still holds its model-space rotation when w[i] becomes
  // relative to it. Afterwards w[1] onward hold relative rotations until the rebuild below.
  for (u32 i = count - 1; i >= 1; --i) {
    const Q4 solved = Mul(Conj(w[i - 1].rotation), w[i].rotation);
    // The pose's rotation of node i relative to node i−1, through any nodes
    // between them.
    Q4 original = kIdentity;
    // Ends because ChainIsValid has shown that node i - 1 is an ancestor of node i.
    for (u32 n = v.Node(i); n != v.Node(i - 1); n = pose->m_parents[n]) {
      RefreshLocalTransform(pose, n);
      original = Mul(pose->m_local[n].rotation, original);
    }
    Q4 blended;
    QuatSlerp(&blended, &original, &solved, blend);
    StoreNormalised(&w[i].rotation, blended);
  }
  Q4 root;
  QuatSlerp(&root, &GetWorldMatrix(pose, v.Node(0))->rotation, &w[0].rotation, blend);
  StoreNormalised(&w[0].rotation, root);
  // Must go root to tip: each step needs the finished model-space rotation and position of w[i].
  // Positions come from the child offsets, so the segment lengths are those measured at set-up,
  // and w[0] keeps its place.
  for (u32 i = 0; i + 1 < count; ++i) {
    StoreNormalised(&w[i + 1].rotation, Mul(w[i].rotation, w[i + 1].rotation));
    w[i + 1].translation = Add(w[i].translation, Rotate(w[i].rotation, v.ChildOffset(i)));
  }
  if (writePose) {
    for (u32 i = 0; i < count; ++i) SetModelTransform(pose, v.Node(i), w[i]);
  }
}

template <typename View, typename Step, typename Weight>
void RunCcd(i32 iterations, f32 tolerance, const V4& target, const Q4& chainParent, u32 count, S_JOINT_TRANSFORM* w,
            Weight weightOf, Step step) {
  for (i32 pass = 0; pass < iterations; ++pass) {
    // Tested once per pass and before the first turn, so an end already close enough leaves the
    // chain as it is. The comparison is strict, so a tolerance of 0 does not stop the passes
    // early.
    if (Length(Sub(w[count - 1].translation, target)) < tolerance) return;
    for (u32 j = 0; j + 1 < count; ++j) {
      const f32 weight = weightOf(j);
      if (weight == 0.0f) continue;
      const V4 joint = w[j].translation;
      // Taken afresh for each joint, since the turns of earlier joints have moved the end and
      // everything after them.
      const V4 a = Sub(w[count - 1].translation, joint);
      const V4 b = Sub(target, joint);
      const V4 c = Sub(w[j + 1].translation, joint);
      Q4 q;
      if (!step(j, a, b, c, j == 0 ? chainParent : w[j - 1].rotation, w[j].rotation, &q)) continue;
      if (weight != 1.0f) {
        Q4 part;
        QuatSlerp(&part, &kIdentity, &q, weight);
        StoreNormalised(&q, part);
      }
      TurnChain(q, w, j, count);
    }
  }
}
}  // namespace

f32 WrapAngle(f32 angle) {
  if (!std::isfinite(angle)) return angle;
  // A bounded loop for ordinary inputs; remainder for far-off ones.
  if (std::fabs(angle) > 8.0f * kTwoPi) angle = std::remainder(angle, kTwoPi);
  while (angle > kPi) angle -= kTwoPi;
  while (angle < -kPi) angle += kTwoPi;
  return angle;
}

// A plain range excludes its lower bound, so an angle exactly there returns true with its value
// unchanged. Equal bounds contain no angle, so the result is pinned to that value. For the wrapped
// range 2.5 to -2.5, an angle of 0.5 is 2.0 from the lower bound and 3.0 from the upper, and
// becomes 2.5.
bool ClampAngleToRange(f32* angle, f32 lower, f32 upper) {
  const f32 a = *angle;
  const bool inside = lower <= upper ? (lower < a && a <= upper) : (a <= upper || a >= lower);
  if (inside) return false;
  *angle = WrappedDistance(a - lower) >= WrappedDistance(a - upper) ? upper : lower;
  return true;
}

// t must have unit length, or the projection below leaves a part along the axis. The direction
// from parent to joint, flattened into the hinge plane, becomes angle zero, so an unbent joint
// reads 0.
void SetUpHingeElement(IkHingeElement* element, CPose* pose, const S_FLOAT_VECTOR4& t, bool isFirst, u32 node,
                       u32 parentNode, u32 childNode) {
  const S_JOINT_TRANSFORM own = *GetWorldMatrix(pose, node);
  const V4 parentPos =
      parentNode == kNoParentJoint ? own.translation : GetWorldMatrix(pose, parentNode)->translation;
  const Q4 parentRot = parentNode == kNoParentJoint ? own.rotation : GetWorldMatrix(pose, parentNode)->rotation;
  const V4 d = Sub(own.translation, parentPos);
  V4 e = Sub(d, Scale(t, Dot(d, t)));
  const f32 len = Length(e);
  if (len > kEpsilon) {
    e = Scale(e, 1.0f / len);
  } else {
    // No parent, a coincident parent or a bone along the axis gives no zero direction, so limits
    // have nothing to be measured from. The flag is cleared in the caller's element, and a later
    // set-up does not restore it.
    element->limited = 0;
    e = PerpendicularInXY(t);
  }
  const Q4 inverseOwn = Conj(own.rotation);
  element->referenceDirection = Rotate(Conj(isFirst ? own.rotation : parentRot), e);
  element->hingeAxis = Rotate(inverseOwn, t);
  element->childOffset = childNode == kNoParentJoint
                             ? V4{0.0f, 0.0f, 0.0f, 0.0f}
                             : Rotate(inverseOwn, Sub(GetWorldMatrix(pose, childNode)->translation, own.translation));
}

bool SetUpHingeChain(CPose* pose, const S_FLOAT_VECTOR4& modelAxis, IkHingeElement* elements, u32 count) {
  if (count == 0) return false;
  for (u32 i = 0; i < count; ++i) {
    if (elements[i].node >= pose->m_jointCount) return false;
  }
  for (u32 i = count - 1; i-- > 0;) {
    const u32 node = elements[i].node;
    const u32 parent = i == 0 ? pose->m_parents[node] : elements[i - 1].node;
    SetUpHingeElement(&elements[i], pose, modelAxis, i == 0, node, parent, elements[i + 1].node);
  }
  return true;
}

bool HingeCcdStep(const IkHingeElement& element, const S_FLOAT_VECTOR4& end, const S_FLOAT_VECTOR4& target,
                  const S_FLOAT_VECTOR4& next, const S_FLOAT_QUATERNION& parentRotation,
                  const S_FLOAT_QUATERNION& elementRotation, bool isFirst, S_FLOAT_QUATERNION* out) {
  // The first element's reference turns with the element itself, which keeps the next node's angle
  // constant; this is why its limits are not applied below.
  const V4 e = Rotate(isFirst ? elementRotation : parentRotation, element.referenceDirection);
  V4 a = Rotate(elementRotation, element.hingeAxis);
  if (element.reverseAxis) a = Scale(a, -1.0f);
  const V4 f = Cross(a, e);
  f32 angles[3];
  const V4* vectors[3] = {&target, &end, &next};
  for (int k = 0; k < 3; ++k) {
    const f32 x = Dot(e, *vectors[k]), y = Dot(f, *vectors[k]);
    if (!(std::sqrt(x * x + y * y) >= kEpsilon)) return false;
    angles[k] = std::atan2(y, x);
  }
  f32 thetaB = angles[0];
  const f32 thetaA = angles[1], thetaC = angles[2];
  if (element.limited && !isFirst) {
    // Keeps the next node's angle after the turn inside the range.
    const f32 delta = thetaA - thetaC;
    // The next node ends at thetaC + thetaB - thetaA, so the limits shift by delta. With the end
    // at 0.5, the next node at 0.2 and limits 0 to 0.8, a target at 1.5 is cut to 1.1; the turn is
    // 0.6 and the next node stops at 0.8.
    ClampAngleToRange(&thetaB, WrapAngle(delta + element.lowerLimit), WrapAngle(delta + element.upperLimit));
  }
  *out = AxisAngle(a, thetaB - thetaA);
  return true;
}

void OrientHingePlane(const IkHingeChainSettings& settings, const IkHingeElement* elements, u32 count,
                      S_JOINT_TRANSFORM* transforms) {
  const V4 a0 = Rotate(transforms[0].rotation, elements[0].hingeAxis);
  const V4& hint = settings.axisHint;
  const bool hasHint =
      std::fabs(hint.x) >= kHintEpsilon || std::fabs(hint.y) >= kHintEpsilon || std::fabs(hint.z) >= kHintEpsilon;
  V4 axis;
  f32 angle;
  if (!hasHint) {
    const V4 t = Sub(settings.target, transforms[0].translation);
    const f32 len = Length(t);
    if (!(len >= kEpsilon)) return;
    const V4 tn = Scale(t, 1.0f / len);
    const V4 c = Cross(a0, tn);
    const f32 clen = Length(c);
    if (clen > kEpsilon) {
      axis = Scale(c, 1.0f / clen);
      // Brings the axis to a right angle with the target direction: 60 degrees apart gives a turn
      // of -30, which moves the axis away from that direction.
      angle = std::acos(Clamp1(Dot(a0, tn))) - kHalfPi;
    } else {
      axis = PerpendicularInXY(tn);
      angle = kHalfPi;
    }
  } else {
    const V4 c = Cross(a0, hint);
    const f32 clen = Length(c);
    if (!(clen >= kEpsilon)) return;
    angle = std::acos(Clamp1(Dot(hint, a0) / Length(hint)));
    // Either sense of the hint will do, so the shorter way is taken: 150 degrees apart becomes a
    // turn of -30 onto the opposite of the hint.
    if (angle > kHalfPi) angle -= kPi;
    axis = Scale(c, 1.0f / clen);
  }
  TurnChain(AxisAngle(axis, angle), transforms, 0, count);
}

void SolveTwoBoneHinge(const IkHingeChainSettings& settings, const IkHingeElement* elements,
                       S_JOINT_TRANSFORM* transforms) {
  const IkHingeElement& knee = elements[1];
  S_JOINT_TRANSFORM& root = transforms[0];
  S_JOINT_TRANSFORM& mid = transforms[1];
  const V4 e = Rotate(root.rotation, knee.referenceDirection);
  const V4 t = Rotate(mid.rotation, knee.hingeAxis);
  const V4 f = Cross(t, e);
  const V4 target = Sub(settings.target, root.translation);
  const f32 xT = Dot(e, target), yT = Dot(f, target);
  const V4 d1 = Sub(mid.translation, root.translation);
  const V4 d2 = Sub(transforms[2].translation, mid.translation);
  const f32 l1 = std::hypot(Dot(e, d1), Dot(f, d1));
  const f32 phi = std::atan2(Dot(f, d2), Dot(e, d2));
  const f32 l2 = std::hypot(Dot(e, d2), Dot(f, d2));
  // Law of cosines for the angle between the bones' directions. With both bones 45 long and the
  // target 45 away, c = (2025 - 4050) / 4050 = -0.5, a bend of 120 degrees. Targets out of reach
  // clamp to a straight or folded leg, and 0 / 0 counts as folded.
  f32 c = (xT * xT + yT * yT - l1 * l1 - l2 * l2) / (2.0f * l1 * l2);
  c = std::isnan(c) ? -1.0f : Clamp1(c);
  const f32 kappa = std::atan2(std::sqrt(1.0f - c * c), c);
  f32 candidates[2] = {kappa, -kappa};
  bool clamped[2] = {false, false};
  // The range binds only a limited knee, as in the CCD step.
  if (knee.limited) {
    for (int k = 0; k < 2; ++k) clamped[k] = ClampAngleToRange(&candidates[k], knee.lowerLimit, knee.upperLimit);
  }
  f32 chosen;
  // When the range admits just one of the two mirrored bends, that one wins; otherwise the bend
  // nearer the current angle does, with a tie going to the second.
  if (clamped[0] != clamped[1]) {
    chosen = clamped[0] ? candidates[1] : candidates[0];
  } else {
    const f32 d0 = WrappedDistance(WrapAngle(candidates[0] - phi));
    const f32 d1n = WrappedDistance(WrapAngle(candidates[1] - phi));
    chosen = d0 < d1n ? candidates[0] : candidates[1];
  }
  const f32 a = l1 + l2 * std::cos(chosen), b = l2 * std::sin(chosen);
  const f32 alpha = std::atan2(a * yT - b * xT, a * xT + b * yT);
  // phi is the lower bone's present angle and alpha + chosen its wanted one, so beta already
  // includes the root's turn.
  const f32 beta = alpha + chosen - phi;
  Q4 qRoot = kIdentity, qMid = kIdentity;
  StoreNormalised(&qRoot, AxisAngle(t, alpha));
  StoreNormalised(&qMid, AxisAngle(t, beta));
  StoreNormalised(&root.rotation, Mul(qRoot, root.rotation));
  StoreNormalised(&mid.rotation, Mul(qMid, mid.rotation));
  // transforms[2] keeps its old position; BlendAndWrite later recomputes it from the child
  // offsets.
  mid.translation = Add(root.translation, Rotate(qRoot, d1));
}

bool SolveHingeChain(const IkHingeChainSettings& settings, const IkHingeElement* elements, u32 count, CPose* pose,
                     S_JOINT_TRANSFORM* output) {
  const HingeView view{elements};
  if (!ChainIsValid(view, count, pose, output)) return false;
  S_JOINT_TRANSFORM working[kIkMaxChainWithoutOutput];
  S_JOINT_TRANSFORM* w = output != nullptr ? output : working;
  for (u32 i = 0; i < count; ++i) w[i] = *GetWorldMatrix(pose, elements[i].node);
  OrientHingePlane(settings, elements, count, w);
  // The closed form ignores iterationLimit, tolerance and the element weights.
  if (count == 3) {
    SolveTwoBoneHinge(settings, elements, w);
  } else {
    RunCcd<HingeView>(settings.iterationLimit, settings.tolerance, settings.target,
                      ChainParentRotation(pose, elements[0].node), count, w,
                      [elements](u32 j) { return elements[j].weight; },
                      [elements](u32 j, const V4& a, const V4& b, const V4& c, const Q4& parent, const Q4& own, Q4* q) {
                        return HingeCcdStep(elements[j], a, b, c, parent, own, j == 0, q);
                      });
  }
  BlendAndWrite(view, count, settings.blendWeight, pose, w, output == nullptr);
  return true;
}

bool SolveChain(const IkChainSettings& settings, const IkChainElement* elements, u32 count, CPose* pose,
                S_JOINT_TRANSFORM* output) {
  const ChainView view{elements};
  if (!ChainIsValid(view, count, pose, output)) return false;
  S_JOINT_TRANSFORM working[kIkMaxChainWithoutOutput];
  S_JOINT_TRANSFORM* w = output != nullptr ? output : working;
  for (u32 i = 0; i < count; ++i) w[i] = *GetWorldMatrix(pose, view.Node(i));
  RunCcd<ChainView>(settings.iterationLimit, settings.tolerance, settings.target,
                    ChainParentRotation(pose, view.Node(0)), count, w, [view](u32 j) { return view.Weight(j); },
                    [elements](u32 j, const V4& a, const V4& b, const V4& c, const Q4& parent, const Q4& own, Q4* q) {
                      return AimJointRotation(elements[j], a, b, parent, own, q, c, j == 0);
                    });
  BlendAndWrite(view, count, settings.blendWeight, pose, w, output == nullptr);
  return true;
}

}  // namespace orgl
