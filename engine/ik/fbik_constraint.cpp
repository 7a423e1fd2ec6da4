/*
 * Turns effector goals into weighted Jacobian rows and right-hand sides for one solver iteration.
 * BuildConstraintRows clears the old rows, prepares the DOF weights and bias, then has
 * AddConstraintRows turn each goal into a desired rate. Rows for that rate are appended to the
 * tree, their columns filled, and FinishFbIkRows derives the right-hand side. The order matters:
 * finishing a row reads both the bias and the row's own columns. The results live in arrays the
 * tree owns.
 */
#include "engine/ik/fbik_constraint.h"

#include <cmath>

#include "engine/ik/fbik_link_tree.h"
#include "engine/ik/ik_vector.h"

namespace orgl {

namespace {

constexpr f32 kRowEps = 1.1920929e-5f;
constexpr f32 kNearLimitAngle = 0.2617994f;      // 15°
// Has to remain the reciprocal of kNearLimitAngle, or the weight ramp in BuildJointBias no longer
// ends at 1×.
constexpr f32 kNearLimitInverse = 3.8197186f;    // 1 / 15°

f32 Component(const S_FLOAT_VECTOR4& v, u32 k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// v scaled down to `limit` when limit > 0 and |v| exceeds it.
S_FLOAT_VECTOR4 ClampLength(const S_FLOAT_VECTOR4& v, f32 limit) {
  const f32 len = ik::Length(v);
  // A limit of zero or less turns clamping off. With limit 2, a vector of length 5 is scaled by
  // 0.4 and keeps its direction.
  return limit > 0.0f && len > limit ? ik::Scale(v, limit / len) : v;
}

S_FLOAT_VECTOR4 EffectorPosition(const S_JOINT_TRANSFORM& w, const S_FLOAT_VECTOR4& offset) {
  const S_FLOAT_VECTOR4 scaled{w.scale.x * offset.x, w.scale.y * offset.y, w.scale.z * offset.z, 0.0f};
  return ik::Add(w.translation, ik::Rotate(w.rotation, scaled));
}

void FillColumns(CFbIkLinkTree* tree, i32 firstRow, const FbIkConstraint& c, f32 scale, bool rotation) {
  const S_FLOAT_VECTOR4 effector =
      EffectorPosition(*GetWorldMatrix(tree->m_pose, tree->m_links[c.linkOrdinal]->m_node), c.offset);
  // Only the effector's link and its ancestors can move it, so the walk follows m_parent; columns
  // of other links stay as AppendRows left them.
  for (u32 l = c.linkOrdinal; l != kFbIkNoLink; l = tree->m_links[l]->m_parent) {
    const CFbIkLink& link = *tree->m_links[l];
    S_JOINT_TRANSFORM world, parent;
    tree->LinkTransforms(link, &world, &parent);
    const S_FLOAT_VECTOR4 pivot = EffectorPosition(world, link.m_joint->m_anchor);
    const u32 dofs = link.m_joint->GetDofCount();
    for (u32 j = 0; j < dofs; ++j) {
      u8 angular = 0;
      S_FLOAT_VECTOR4 axis{};
      link.m_joint->GetDofAxisAndKind(world, parent, j, &angular, &axis);
      S_FLOAT_VECTOR4 v;
      if (rotation) {
        if (!angular) continue;
        v = axis;
      } else {
        // An angular DOF moves the effector at axis × arm: axis (0,0,1) with the effector 2 units
        // along x from the pivot gives (0,2,0). A linear DOF moves it along the axis itself.
        v = angular ? ik::Cross(axis, ik::Sub(effector, pivot)) : axis;
      }
      WriteFbIkColumn(tree, firstRow, static_cast<i32>(tree->m_firstDof[l] + j), c.componentMask, c.frameFlag != 0,
                      c.frame, v, scale);
    }
  }
}

// Rows asking the effector's linear (or angular) velocity to be `desired`.
bool AddVelocityRows(CFbIkLinkTree* tree, const FbIkConstraint& c, S_FLOAT_VECTOR4 desired, bool angular) {
  // Columns and right-hand side share this scale, so it sets how strongly a row counts, not the
  // rate it asks for.
  f32 scale = c.weight * tree->m_positionScale;
  if (angular) {
    desired = ClampLength(desired, tree->m_maxAngularRate);
    scale = c.weight;
  }
  i32 first = 0;
  if (!tree->AppendRows(static_cast<i32>(FbIkMaskRows(c.componentMask)), &first)) return false;
  if (angular) FillRotationColumns(tree, first, c, scale);
  else FillPositionColumns(tree, first, c, scale);
  FinishFbIkRows(tree, first, c.componentMask, c.frameFlag != 0, c.frame, desired, scale);
  return true;
}

// Angular velocity that turns a toward the target in one step (× gain).
S_FLOAT_VECTOR4 OrientationRate(const S_FLOAT_QUATERNION& a, const S_FLOAT_QUATERNION& target, f32 gain, f32 step) {
  // q and −q are the same rotation. The sign of target nearer to a is chosen, so the turn goes the
  // short way round.
  const f32 dm[4] = {a.x - target.x, a.y - target.y, a.z - target.z, a.w - target.w};
  const f32 dp[4] = {a.x + target.x, a.y + target.y, a.z + target.z, a.w + target.w};
  const f32 far = dm[0] * dm[0] + dm[1] * dm[1] + dm[2] * dm[2] + dm[3] * dm[3];
  const f32 near = dp[0] * dp[0] + dp[1] * dp[1] + dp[2] * dp[2] + dp[3] * dp[3];
  const S_FLOAT_QUATERNION goal = far > near ? S_FLOAT_QUATERNION{-target.x, -target.y, -target.z, -target.w} : target;
  const S_FLOAT_QUATERNION delta = ik::Mul(goal, ik::Conj(a));
  const S_FLOAT_VECTOR4 v{delta.x, delta.y, delta.z, 0.0f};
  const f32 len = ik::Length(v);
  if (len < 1e-14f) return {};
  // The vector part's length is sin(angle / 2); fmin stops a length rounded above 1 from making
  // asin return NaN.
  const f32 half = std::asin(std::fmin(len, 1.0f));
  const f32 angle = delta.w >= 0.0f ? 2.0f * half : 2.0f * (ik::kPi - half);
  if (angle < kRowEps) return {};
  // Dividing by len makes v a unit axis. A turn of 0.2 rad with gain 0.5 and step 0.1 gives a rate
  // of 1.
  return ik::Scale(v, angle * gain / (step * len));
}

}  // namespace

void WriteFbIkColumn(CFbIkLinkTree* tree, i32 firstRow, i32 column, u8 mask, bool useFrame,
                     const S_FLOAT_VECTOR4* frame, const S_FLOAT_VECTOR4& v, f32 scale) {
  const S_FLOAT_VECTOR4 scaled = ik::Scale(v, scale);
  i32 row = firstRow;
  for (u32 k = 0; k < 3; ++k) {
    // Rows are packed: mask 5 (x and z) writes firstRow and firstRow + 1, with no gap for y.
    // FinishFbIkRows has to skip in the same way to stay on the same rows.
    if (!(mask & (1u << k))) continue;
    tree->m_jacobian.at(row++, column) = useFrame ? ik::Dot(frame[k], scaled) : Component(scaled, k);
  }
}

void FinishFbIkRows(CFbIkLinkTree* tree, i32 firstRow, u8 mask, bool useFrame, const S_FLOAT_VECTOR4* frame,
                    const S_FLOAT_VECTOR4& desired, f32 scale) {
  const i32 n = tree->m_dofCount;
  const f32* bias = tree->m_bias.data;
  i32 row = firstRow;
  for (u32 k = 0; k < 3; ++k) {
    if (!(mask & (1u << k))) continue;
    f32 current = 0.0f;
    const f32* jRow = tree->m_jacobian.data + row * n;
    for (i32 j = 0; j < n; ++j) current += jRow[j] * bias[j];
    const f32 d = useFrame ? ik::Dot(frame[k], desired) : Component(desired, k);
    // jRow already carries scale, so only d is multiplied. With d 2, scale 0.5 and a
    // row-times-bias sum of 0.3, the solver has 0.7 left to reach.
    tree->m_rhs.data[row] = d * scale - current;
    ++row;
  }
}

void FillPositionColumns(CFbIkLinkTree* tree, i32 firstRow, const FbIkConstraint& constraint, f32 scale) {
  FillColumns(tree, firstRow, constraint, scale, false);
}

void FillRotationColumns(CFbIkLinkTree* tree, i32 firstRow, const FbIkConstraint& constraint, f32 scale) {
  FillColumns(tree, firstRow, constraint, scale, true);
}

bool AddConstraintRows(CFbIkLinkTree* tree, const FbIkConstraint& c) {
  if (c.linkOrdinal >= static_cast<u32>(tree->m_linkCount)) return false;
  const f32 step = tree->m_stepTime;
  switch (c.kind) {
    case kFbIkPosition: {
      const S_JOINT_TRANSFORM& w = *GetWorldMatrix(tree->m_pose, tree->m_links[c.linkOrdinal]->m_node);
      // An error of 0.1 units with gain 0.5 and step 0.05 asks for a rate of 1, before the clamp.
      const S_FLOAT_VECTOR4 error = ik::Scale(ik::Sub(c.target, EffectorPosition(w, c.offset)), c.gain / step);
      return AddVelocityRows(tree, c, ClampLength(error, tree->m_maxPositionErrorRate), false);
    }
    case kFbIkOrientation: {
      const S_JOINT_TRANSFORM& w = *GetWorldMatrix(tree->m_pose, tree->m_links[c.linkOrdinal]->m_node);
      const S_FLOAT_QUATERNION a = ik::Mul(w.rotation, c.offsetOrientation);
      return AddVelocityRows(tree, c, OrientationRate(a, c.target, c.gain, step), true);
    }
    // For the velocity kinds target is already a rate, so gain and step time play no part.
    case kFbIkLinearVelocity: return AddVelocityRows(tree, c, c.target, false);
    case kFbIkAngularVelocity: return AddVelocityRows(tree, c, c.target, true);
    default: return false;
  }
}

void BuildJointBias(CFbIkLinkTree* tree, f32 biasStep) {
  f32* bias = tree->m_bias.data;
  f32* weights = tree->m_weights.data;
  const f32* defaults = tree->m_defaultWeights;
  for (i32 i = 0; i < tree->m_linkCount; ++i) {
    const CFbIkLink& link = *tree->m_links[i];
    CFbIkJoint& joint = *link.m_joint;
    S_JOINT_TRANSFORM world, parent;
    tree->LinkTransforms(link, &world, &parent);
    f32 rates[6] = {0, 0, 0, 0, 0, 0};
    u8 active[6] = {0, 0, 0, 0, 0, 0};
    if (!link.m_restLock) {
      joint.EvaluateLimits(world, parent, 1.0f, biasStep, false);
      joint.GetLimitRates(rates, active);
    }
    const u32 dofs = joint.GetDofCount();
    for (u32 j = 0; j < dofs; ++j) {
      const u32 col = tree->m_firstDof[i] + j;
      u8 angular = 0;
      S_FLOAT_VECTOR4 axis{};
      joint.GetDofAxisAndKind(world, parent, j, &angular, &axis);
      bias[col] = 0.0f;
      // Link 0, rest-locked links and linear DOFs keep zero bias and the default weight.
      if (i != 0 && !link.m_restLock && angular) {
        if (tree->m_limitCorrection && active[j]) bias[col] += rates[j];
        // Near a limit a DOF weighs more: 4× at or past it, 1× from 15° inside.
        const f32 nearness = active[j] ? 0.0f : std::fmin(std::fabs(rates[j]), kNearLimitAngle);
        // While a limit is inactive, rates[j] serves as the distance to it: 7.5° inside gives (1 −
        // 0.5) × 3 + 1 = 2.5× the default weight.
        weights[col] = ((1.0f - nearness * kNearLimitInverse) * 3.0f + 1.0f) * defaults[col];
      } else {
        weights[col] = defaults[col];
      }
    }
  }
  const CFbIkLink& root = *tree->m_links[0];
  if (root.m_joint->m_kind == kFbIkFree && !tree->m_rootRotationBias && !root.m_restLock) {
    bias[3] = bias[4] = bias[5] = 0.0f;
  }
}

bool BuildConstraintRows(CFbIkLinkTree* tree, const FbIkConstraint* constraints, i32 count) {
  tree->ClearRows();
  const i32 n = tree->m_dofCount;
  if (tree->m_weightsOnly) {
    for (i32 j = 0; j < n; ++j) tree->m_weights.data[j] = tree->m_defaultWeights[j];
  } else if (tree->m_limitCorrection || tree->m_restReturn) {
    BuildJointBias(tree, tree->m_biasStepTime);
  } else {
    for (i32 j = 0; j < n; ++j) {
      tree->m_bias.data[j] = 0.0f;
      tree->m_weights.data[j] = tree->m_defaultWeights[j];
    }
  }
  for (i32 i = 0; i < count; ++i) {
    if (!AddConstraintRows(tree, constraints[i])) {
      // Rows of earlier constraints go too, so a failed build leaves no partial system to solve.
      tree->ClearRows();
      return false;
    }
  }
  return true;
}

}  // namespace orgl
