/*
 * Places a hip-knee-ankle chain so that the foot end lands on a ground point and turns toward the
 * ground normal. SetUpLeg comes first and fills the IkLeg with the nodes, axes and a three-element
 * hinge chain. SolveLeg then works out the foot's turn, moves the target from the foot end back to
 * the ankle, runs the hinge chain solver and writes the three joints to the pose. A foot limited
 * to one axis gets its turn from RotationAboutAxisInPlane, which finds the angle by complex
 * division.
 */
#include "engine/ik/leg.h"

#include <limits>

#include "engine/ik/ik_vector.h"

namespace orgl {
using namespace ik;

namespace {
constexpr f32 kFrameEpsilon = 0.0011920929f;

V4 Direction(const V4& v) { return {v.x, v.y, v.z, 0.0f}; }
}  // namespace

void ComplexDivide(S_FLOAT_VECTOR2* z, const S_FLOAT_VECTOR2& w) {
  if (std::isnan(w.x) || std::isnan(w.y) || (w.x == 0.0f && w.y == 0.0f)) {
    z->x = z->y = std::numeric_limits<f32>::quiet_NaN();
    return;
  }
  const f32 a = z->x, b = z->y;
  if (std::fabs(w.x) >= std::fabs(w.y)) {
    const f32 r = w.y / w.x, den = w.x + w.y * r;
    *z = {(a + b * r) / den, (b - a * r) / den};
  } else {
    // Dividing by the larger part keeps |r| at most 1 and avoids squaring w. For (1 + 2i) / (3 +
    // 4i), r = 0.75 and den = 6.25, giving 0.44 + 0.08i.
    const f32 r = w.x / w.y, den = w.x * r + w.y;
    *z = {(a * r + b) / den, (b * r - a) / den};
  }
}

bool RotationAboutAxisInPlane(const S_FLOAT_VECTOR4& u, const S_FLOAT_VECTOR4& v, const S_FLOAT_VECTOR4& axis,
                              const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, S_FLOAT_QUATERNION* out) {
  S_FLOAT_VECTOR2 p{Dot(u, a), Dot(v, a)}, r{Dot(u, b), Dot(v, b)};
  const f32 pl = std::hypot(p.x, p.y), rl = std::hypot(r.x, r.y);
  // The negated form refuses NaN lengths as well as short ones.
  if (!(pl >= kEpsilon) || !(rl >= kEpsilon)) return false;
  p = {p.x / pl, p.y / pl};
  r = {r.x / rl, r.y / rl};
  // For unit vectors this is the sine of the angle between them, near zero at both 0 and 180
  // degrees.
  if (!(std::fabs(p.x * r.y - p.y * r.x) >= kEpsilon)) return false;
  // The quotient's argument is the angle from p to r: p = (1, 0) and r = (0, 1) give (0, 1), a
  // quarter turn.
  ComplexDivide(&r, p);
  *out = AxisAngle(axis, std::atan2(r.y, r.x));
  return true;
}

bool SetUpLeg(IkLeg* leg, CPose* pose, const IkLegDesc& desc) {
  const u32 nodes[4] = {desc.hip, desc.knee, desc.ankle, desc.footEnd};
  // Checked before the first write, so a bad node leaves *leg as it was.
  for (u32 n : nodes) {
    if (n >= pose->m_jointCount) return false;
  }
  *leg = {};
  leg->footFirstAxis = Direction(desc.footFirstAxis);
  leg->footTurnAxis = Direction(desc.footTurnAxis);
  leg->restUp = Direction(desc.restUp);
  leg->iterationLimit = 0;
  leg->tolerance = 0.001f;
  leg->hip = desc.hip;
  leg->knee = desc.knee;
  leg->ankle = desc.ankle;
  leg->footEnd = desc.footEnd;
  const f32 lower = desc.kneeLimited ? desc.kneeLower : 0.0f;
  const f32 upper = desc.kneeLimited ? desc.kneeUpper : 0.0f;
  leg->chain[0] = {desc.hip, 1.0f, 0.0f, 0.0f, 0, 0, {}, {}, {}};
  leg->chain[1] = {desc.knee, 1.0f, lower, upper, desc.kneeLimited, 0, {}, {}, {}};
  leg->chain[2] = {desc.ankle, 1.0f, lower, upper, 0, 0, {}, {}, {}};
  // The knee axis is turned into model space by the knee's current rotation, so the pose must
  // already be the one the leg is set up in.
  const V4 modelAxis = Rotate(GetWorldMatrix(pose, desc.knee)->rotation, desc.kneeAxis);
  return SetUpHingeChain(pose, modelAxis, leg->chain, 3);
}

bool SolveLeg(IkLeg* leg, const S_FLOAT_VECTOR4& footTarget, const S_FLOAT_VECTOR4& groundNormal, f32 weight,
              CPose* pose) {
  // Both are copies, because the pose is overwritten below while the old ankle rotation is still
  // needed.
  const S_JOINT_TRANSFORM foot = *GetWorldMatrix(pose, leg->footEnd);
  const S_JOINT_TRANSFORM ankle = *GetWorldMatrix(pose, leg->ankle);
  const V4 d = Sub(ankle.translation, foot.translation);

  Q4 raw = kIdentity;
  const V4& first = leg->footFirstAxis;
  const bool hasFrame = std::fabs(first.x) >= kFrameEpsilon || std::fabs(first.y) >= kFrameEpsilon ||
                        std::fabs(first.z) >= kFrameEpsilon;
  if (!hasFrame) {
    const V4 c = Cross(leg->restUp, groundNormal);
    const f32 cl = Length(c);
    // With up (0, 1, 0) and normal (0.6, 0.8, 0) the axis is -z and the angle acos(0.8), about 37
    // degrees. When the two are parallel the cross product gives no axis and the foot keeps its
    // rotation. The clamp keeps rounding from pushing acos out of its domain.
    if (cl > kEpsilon) raw = AxisAngle(Scale(c, 1.0f / cl), std::acos(Clamp1(Dot(leg->restUp, groundNormal))));
  } else {
    const V4 a = Rotate(foot.rotation, first);
    const V4 b = Rotate(foot.rotation, leg->footTurnAxis);
    // Removes the part along the turn axis, leaving a vector perpendicular to b when b has unit
    // length.
    V4 ap = Sub(a, Scale(b, Dot(a, b)));
    const f32 al = Length(ap);
    if (!(al >= kEpsilon)) return false;
    ap = Scale(ap, 1.0f / al);
    const V4 c = Cross(b, ap);
    Q4 turn;
    // A refusal means there is no usable turn, so raw stays identity and the solve goes on.
    if (RotationAboutAxisInPlane(ap, c, b, leg->restUp, groundNormal, &turn)) raw = turn;
  }
  Q4 blended;
  QuatSlerp(&blended, &kIdentity, &raw, weight);

  // Uses the full turn, not the blended one, since the weight goes to the chain solver separately.
  // With no turn, a target at the origin and an ankle at (-10, 8, 0) from the foot end, the ankle
  // goes to (-10, 8, 0).
  leg->ankleTarget = Add(footTarget, Rotate(raw, d));
  leg->blendWeight = weight;
  const IkHingeChainSettings settings{leg->ankleTarget, leg->axisHint, weight, leg->iterationLimit, leg->tolerance};
  if (!SolveHingeChain(settings, leg->chain, 3, pose, leg->solved)) return false;

  S_JOINT_TRANSFORM newAnkle = ankle;
  newAnkle.translation = Direction(leg->solved[2].translation);
  // The ankle takes its rotation from before the solve plus the blended turn, not from the chain,
  // so bending the knee does not tilt the foot. If the product cannot be normalised, the copied
  // rotation stays.
  StoreNormalised(&newAnkle.rotation, Mul(blended, ankle.rotation));
  SetModelTransform(pose, leg->hip, leg->solved[0]);
  SetModelTransform(pose, leg->knee, leg->solved[1]);
  SetModelTransform(pose, leg->ankle, newAnkle);
  return true;
}

}  // namespace orgl
