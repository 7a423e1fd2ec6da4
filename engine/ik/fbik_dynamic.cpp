/*
 * Extends the link tree with masses, so that a solve can also steer the centre of mass and the
 * angular momentum of the whole body. Iterate builds the effector rows, appends the dynamic rows,
 * then solves and applies them, once per iteration. The dynamic rows come from two 3-row
 * Jacobians, which UpdateMassProperties derives from masses summed up the link tree. Both are
 * cached behind stale flags that are raised when the pose is changed through this class. The
 * centre Jacobian must be current before the momentum one is built, because the latter reads its
 * columns.
 */
#include "engine/ik/fbik_dynamic.h"

#include <cmath>
#include <new>

#include "engine/ik/fbik_worker.h"
#include "engine/ik/ik_vector.h"

namespace orgl {

namespace {

using ik::Add;
using ik::Cross;
using ik::Dot;
using ik::Scale;
using ik::Sub;

// Model-space point of a node-frame offset (scaled, turned, moved).
S_FLOAT_VECTOR4 PlacedOffset(const S_JOINT_TRANSFORM& w, const S_FLOAT_VECTOR4& offset) {
  const S_FLOAT_VECTOR4 scaled{w.scale.x * offset.x, w.scale.y * offset.y, w.scale.z * offset.z, 0.0f};
  return Add(w.translation, ik::Rotate(w.rotation, scaled));
}

// m · (|d|² I − d dᵀ), added into the tensor rows.
void AddParallelAxis(S_FLOAT_VECTOR4* tensor, const S_FLOAT_VECTOR4& d, f32 m) {
  // This is the inertia of a point mass m at d: m 3 at (2,0,0) adds 12 to the y and z diagonal
  // entries and nothing to x.
  const f32 dd = Dot(d, d);
  const f32 c[3] = {d.x, d.y, d.z};
  for (u32 r = 0; r < 3; ++r) {
    f32* row = &tensor[r].x;
    for (u32 k = 0; k < 3; ++k) row[k] += m * ((r == k ? dd : 0.0f) - c[r] * c[k]);
  }
}

S_FLOAT_VECTOR4 TensorTimes(const S_FLOAT_VECTOR4* tensor, const S_FLOAT_VECTOR4& v) {
  return {Dot(tensor[0], v), Dot(tensor[1], v), Dot(tensor[2], v), 0.0f};
}

S_FLOAT_VECTOR4 ColumnOf(const FbIkMatrix& m, i32 column) {
  return {m.at(0, column), m.at(1, column), m.at(2, column), 0.0f};
}

}  // namespace

CFbIkDynamicLink::CFbIkDynamicLink(IMemoryAllocator* allocator, CFbIkLinkTree* tree, CFbIkJoint* joint, u32 ordinal,
                                   u32 parent, u32 node, const FbIkLinkMass& mass)
    : CFbIkLink(allocator, tree, joint, ordinal, parent, node),
      m_centreOffset(mass.centreOffset),
      m_moments{mass.moments[0], mass.moments[1], mass.moments[2], 1.0f},
      m_mass(mass.mass) {}

// Rounds up to a multiple of 16, so 200 becomes 208. GetLinkSize repeats this formula and the two
// have to agree.
u32 CFbIkDynamicLink::GetSize() const { return static_cast<u32>((sizeof(CFbIkDynamicLink) + 15) & ~size_t{15}); }

CFbIkDynamicLinkTree* CFbIkDynamicLinkTree::Create(IMemoryAllocator* allocator) {
  CFbIkDynamicLinkTree* tree = NewObject<CFbIkDynamicLinkTree>(allocator, kAllocTagPose, allocator);
  if (!tree) return nullptr;
  // The worker starts only once the object is fully constructed, so its virtual SolveLocked call
  // reaches this class's override.
  if (!StartWorker(tree)) {
    tree->Destroy();
    return nullptr;
  }
  AddResourceRef(tree);
  return tree;
}

CFbIkDynamicLinkTree::CFbIkDynamicLinkTree(IMemoryAllocator* allocator) : CFbIkLinkTree(allocator) {
  m_centreJacobian.allocator = allocator;
  m_momentumJacobian.allocator = allocator;
}

CFbIkDynamicLinkTree::~CFbIkDynamicLinkTree() {
  // The worker calls SolveLocked, which this class overrides: it must end
  // before this part of the object goes.
  StopWorker(this);
  FreeMatrix(&m_centreJacobian);
  FreeMatrix(&m_momentumJacobian);
}

void CFbIkDynamicLinkTree::Destroy() {
  // Copied out first, because m_allocator may not be read once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CFbIkDynamicLinkTree();
  allocator->Free(this);
}

u32 CFbIkDynamicLinkTree::GetLinkSize() const {
  return static_cast<u32>((sizeof(CFbIkDynamicLink) + 15) & ~size_t{15});
}

CFbIkLink* CFbIkDynamicLinkTree::ConstructLink(void* storage, u32 link, u32 parent, u32 node, CFbIkJoint* joint) {
  // Each link needs a mass record with its ordinal; the first match wins, and without one no link
  // is made and the result is null.
  for (i32 i = 0; i < m_massCount; ++i) {
    if (m_masses[i].linkOrdinal == link) {
      return new (storage) CFbIkDynamicLink(m_allocator, this, joint, link, parent, node, m_masses[i]);
    }
  }
  return nullptr;
}

void CFbIkDynamicLinkTree::OnLinkAdded(u32 link, u32 parent, const i32* nodeIndices) {
  CFbIkLinkTree::OnLinkAdded(link, parent, nodeIndices);
  const f32 mass = Link(static_cast<i32>(link)).m_mass;
  // Ends up as the inverse of the heaviest link mass: masses 2, 10 and 5 give 0.1. Massless links
  // are skipped, which also avoids dividing by zero.
  if (mass > 0.0f && 1.0f / mass < m_massScale) m_massScale = 1.0f / mass;
}

u32 CFbIkDynamicLinkTree::AllocateMatrices() {
  // The base goes first, and both matrices here get one column per DOF. Zero means success.
  if (CFbIkLinkTree::AllocateMatrices() != 0) return 0xFFFFFFFFu;
  const bool ok = Allocate(&m_centreJacobian, 3, m_dofCount, 0) && Allocate(&m_momentumJacobian, 3, m_dofCount, 0);
  return ok ? 0u : 0xFFFFFFFFu;
}

bool CFbIkDynamicLinkTree::Build(CPose* pose, const i32* nodeIndices, i32 linkCount, const FbIkLinkTreeParams& params,
                                 const FbIkJointRecord* records, const FbIkLinkMass* masses) {
  // Starts far above ordinary inverse masses, so that the first link with mass replaces it in
  // OnLinkAdded.
  m_massScale = 1e20f;
  m_excluded[0] = m_excluded[1] = -1;
  // ConstructLink and OnLinkAdded depend on these members, so they are set before the base build
  // runs. Only the pointer is kept, not a copy of the records.
  m_masses = masses;
  m_massCount = linkCount;
  m_centreStale = m_inertiaStale = 1;
  m_dynamicRowCount = 0;
  return CFbIkLinkTree::Build(pose, nodeIndices, linkCount, params, records);
}

void CFbIkDynamicLinkTree::ProjectJointConstraints() {
  CFbIkLinkTree::ProjectJointConstraints();
  m_centreStale = m_inertiaStale = 1;
}

bool CFbIkDynamicLinkTree::ApplyToPose() {
  const bool ok = CFbIkLinkTree::ApplyToPose();
  // Raised even when applying fails, so the next UpdateMassProperties call never relies on values
  // from before the attempt.
  m_centreStale = m_inertiaStale = 1;
  return ok;
}

bool CFbIkDynamicLinkTree::SolveLocked() {
  // Held while the stored constraint lists are read. Iterate locks m_mutex again, so the same
  // thread must be able to take it twice.
  FbIkLock lock(m_mutex);
  return Iterate(m_constraints, m_constraintCount, m_dynamicConstraints, m_dynamicCount);
}

bool CFbIkDynamicLinkTree::IsExcluded(i32 link) const {
  for (i32 e : m_excluded) {
    if (e < 0 || e >= m_linkCount) continue;
    if (e == link) return true;
    const u32 excludedNode = m_links[e]->m_node;
    // Climbs the pose's joint hierarchy rather than the link parents, so a link counts as excluded
    // when its node lies anywhere below an excluded link's node.
    for (u32 p = m_pose->m_parents[m_links[link]->m_node]; p != kNoParentJoint; p = m_pose->m_parents[p]) {
      if (p == excludedNode) return true;
    }
  }
  return false;
}

void CFbIkDynamicLinkTree::UpdateMassProperties(bool withInertia) {
  if (m_centreStale) {
    for (i32 i = 0; i < m_linkCount; ++i) {
      Link(i).m_positionSum = {};
      Link(i).m_subtreeMass = 0.0f;
    }
    // Runs from last to first so that a link's sums are complete before they are added to its
    // parent. This needs every parent to have a lower ordinal than its children.
    for (i32 i = m_linkCount - 1; i >= 0; --i) {
      CFbIkDynamicLink& link = Link(i);
      link.m_ownCentre = PlacedOffset(*GetWorldMatrix(m_pose, link.m_node), link.m_centreOffset);
      link.m_positionSum = Add(link.m_positionSum, Scale(link.m_ownCentre, link.m_mass));
      link.m_subtreeMass += link.m_mass;
      // A mass of 1 at x 0 with a child of mass 3 at x 4 gives 12 / 4 = 3. A massless subtree uses
      // the link's own centre instead of dividing by zero.
      link.m_subtreeCentre =
          link.m_subtreeMass != 0.0f ? Scale(link.m_positionSum, 1.0f / link.m_subtreeMass) : link.m_ownCentre;
      if (link.m_parent != kFbIkNoLink) {
        CFbIkDynamicLink& parent = Link(static_cast<i32>(link.m_parent));
        parent.m_positionSum = Add(parent.m_positionSum, link.m_positionSum);
        parent.m_subtreeMass += link.m_subtreeMass;
      }
    }
    BuildCentreJacobian();
    m_centreStale = 0;
  }
  // Inertia costs more and is built only on request; otherwise its flag stays raised for a later
  // call. It uses the centres refreshed above.
  if (withInertia && m_inertiaStale) {
    for (i32 i = 0; i < m_linkCount; ++i) {
      for (S_FLOAT_VECTOR4& row : Link(i).m_subtreeInertia) row = {};
    }
    for (i32 i = m_linkCount - 1; i >= 0; --i) {
      CFbIkDynamicLink& link = Link(i);
      S_FLOAT_MATRIX44 axes;
      QuatToMatrix(&axes, &GetWorldMatrix(m_pose, link.m_node)->rotation);
      // A D Aᵀ = Σ moment_k · e_k e_kᵀ with e_k the node's axis k in model space.
      for (u32 k = 0; k < 3; ++k) {
        const f32* e = axes.m[k];
        for (u32 r = 0; r < 3; ++r) {
          f32* row = &link.m_subtreeInertia[r].x;
          for (u32 c = 0; c < 3; ++c) row[c] += link.m_moments[k] * e[r] * e[c];
        }
      }
      // The moments hold about the link's own centre; this shifts them to the centre of its
      // subtree, the point m_subtreeInertia refers to.
      AddParallelAxis(link.m_subtreeInertia, Sub(link.m_ownCentre, link.m_subtreeCentre), link.m_mass);
      if (link.m_parent != kFbIkNoLink) {
        CFbIkDynamicLink& parent = Link(static_cast<i32>(link.m_parent));
        // The child's tensor is about the child's subtree centre. Treating that subtree as a point
        // mass moves it to the parent's centre, and only then may the two tensors be added.
        AddParallelAxis(parent.m_subtreeInertia, Sub(link.m_subtreeCentre, parent.m_subtreeCentre),
                        link.m_subtreeMass);
        for (u32 r = 0; r < 3; ++r) {
          parent.m_subtreeInertia[r] = Add(parent.m_subtreeInertia[r], link.m_subtreeInertia[r]);
        }
      }
    }
    BuildMomentumJacobian();
    m_inertiaStale = 0;
  }
}

void CFbIkDynamicLinkTree::BuildCentreJacobian() {
  FbIkMatrix& jc = m_centreJacobian;
  for (i32 i = 0; i < m_linkCount; ++i) {
    const CFbIkDynamicLink& link = Link(i);
    const CFbIkJoint& joint = *link.m_joint;
    const u32 dofs = joint.GetDofCount();
    const bool excluded = IsExcluded(i);
    S_JOINT_TRANSFORM world, parent;
    LinkTransforms(link, &world, &parent);
    const S_FLOAT_VECTOR4 pivot = PlacedOffset(world, joint.m_anchor);
    for (u32 j = 0; j < dofs; ++j) {
      const i32 col = static_cast<i32>(m_firstDof[i] + j);
      S_FLOAT_VECTOR4 v{};
      if (!excluded) {
        u8 angular = 0;
        S_FLOAT_VECTOR4 axis{};
        joint.GetDofAxisAndKind(world, parent, j, &angular, &axis);
        // A column is the linear momentum per unit DOF rate, not a velocity: subtree mass 3 with
        // its centre 2 along x from a z hinge gives (0,6,0). Targets for these rows must therefore
        // be multiplied by mass as well.
        v = Scale(angular ? Cross(axis, Sub(link.m_subtreeCentre, pivot)) : axis, link.m_subtreeMass);
      }
      jc.at(0, col) = v.x;
      jc.at(1, col) = v.y;
      jc.at(2, col) = v.z;
    }
  }
}

void CFbIkDynamicLinkTree::BuildMomentumJacobian() {
  FbIkMatrix& ja = m_momentumJacobian;
  const S_FLOAT_VECTOR4 body = Link(0).m_subtreeCentre;
  for (i32 i = 0; i < m_linkCount; ++i) {
    const CFbIkDynamicLink& link = Link(i);
    const CFbIkJoint& joint = *link.m_joint;
    S_JOINT_TRANSFORM world, parent;
    LinkTransforms(link, &world, &parent);
    const S_FLOAT_VECTOR4 lever = Sub(link.m_subtreeCentre, body);
    const u32 dofs = joint.GetDofCount();
    for (u32 j = 0; j < dofs; ++j) {
      const i32 col = static_cast<i32>(m_firstDof[i] + j);
      u8 angular = 0;
      S_FLOAT_VECTOR4 axis{};
      joint.GetDofAxisAndKind(world, parent, j, &angular, &axis);
      S_FLOAT_VECTOR4 v{};
      // Spin of the subtree about its own centre, plus the lever from the body's centre crossed
      // with the subtree's linear momentum. Together they give angular momentum about the centre
      // of the whole body.
      if (angular) v = Add(TensorTimes(link.m_subtreeInertia, axis), Cross(lever, ColumnOf(m_centreJacobian, col)));
      ja.at(0, col) = v.x;
      ja.at(1, col) = v.y;
      ja.at(2, col) = v.z;
    }
  }
}

S_FLOAT_VECTOR4 CFbIkDynamicLinkTree::ComputeCentreOfMass(CPose* pose) const {
  S_FLOAT_VECTOR4 sum{};
  f32 mass = 0.0f;
  for (i32 i = 0; i < m_linkCount; ++i) {
    const CFbIkDynamicLink& link = Link(i);
    // The given pose may have fewer joints than the tree expects; links whose node it lacks are
    // left out of both sums.
    if (link.m_node >= pose->m_jointCount) continue;
    sum = Add(sum, Scale(PlacedOffset(*GetWorldMatrix(pose, link.m_node), link.m_centreOffset), link.m_mass));
    mass += link.m_mass;
  }
  return mass != 0.0f ? Scale(sum, 1.0f / mass) : S_FLOAT_VECTOR4{};
}

bool CFbIkDynamicLinkTree::AddMomentumRows(const FbIkDynamicConstraint& c, const FbIkMatrix& jacobian,
                                           const S_FLOAT_VECTOR4& desired, f32 scale) {
  i32 first = 0;
  if (!AppendRows(static_cast<i32>(FbIkMaskRows(c.componentMask)), &first)) return false;
  // Mass goals depend on the whole body, so each DOF gets a column here, unlike the effector rows,
  // which follow a single chain. The columns must be written before FinishFbIkRows multiplies them
  // by the bias.
  for (i32 col = 0; col < m_dofCount; ++col) {
    WriteFbIkColumn(this, first, col, c.componentMask, c.frameFlag != 0, c.frame, ColumnOf(jacobian, col), scale);
  }
  FinishFbIkRows(this, first, c.componentMask, c.frameFlag != 0, c.frame, desired, scale);
  return true;
}

bool CFbIkDynamicLinkTree::AddDynamicConstraintRows(const FbIkDynamicConstraint* dynamic, i32 count) {
  bool inertia = false;
  // The costlier inertia pass is needed only when at least one goal concerns angular momentum.
  for (i32 i = 0; i < count; ++i) inertia = inertia || dynamic[i].kind == kFbIkAngularMomentum;
  UpdateMassProperties(inertia);
  const f32 step = m_stepTime;
  const f32 bodyMass = Link(0).m_subtreeMass;
  auto clamp = [this](S_FLOAT_VECTOR4 v) {
    const f32 len = ik::Length(v);
    return m_maxPositionErrorRate > 0.0f && len > m_maxPositionErrorRate ? Scale(v, m_maxPositionErrorRate / len) : v;
  };
  for (i32 i = 0; i < count; ++i) {
    const FbIkDynamicConstraint& c = dynamic[i];
    // m_massScale offsets the mass factor in the Jacobian: with a heaviest link of 10 and a body
    // of 50, a momentum of 50·v enters the row as 5·v before weight and position scale.
    const f32 linearScale = m_positionScale * c.weight * m_massScale;
    bool ok = true;
    switch (c.kind) {
      case kFbIkCentreOfMassPosition: {
        UpdateMassProperties(false);
        // An offset of 0.2 with gain 0.5 and step 0.1 asks for a rate of 1; for a body mass of 50
        // that becomes a momentum of 50.
        const S_FLOAT_VECTOR4 v = Scale(Sub(c.target, Link(0).m_subtreeCentre), c.gain / step);
        ok = AddMomentumRows(c, m_centreJacobian, Scale(clamp(v), bodyMass), linearScale);
        break;
      }
      case kFbIkCentreOfMassVelocity:
        ok = AddMomentumRows(c, m_centreJacobian, Scale(clamp(c.velocity), bodyMass), linearScale);
        break;
      case kFbIkCentreOfMassServo: {
        const S_FLOAT_VECTOR4 u = clamp(Scale(Sub(c.target, ComputeCentreOfMass(m_pose)), 1.0f / step));
        S_FLOAT_VECTOR4 p{};
        // p is the momentum that the current DOF rates already produce.
        for (i32 col = 0; col < m_dofCount; ++col) p = Add(p, Scale(ColumnOf(m_centreJacobian, col), m_dofRates.data[col]));
        // velocityGain blends from the present momentum (0) to the wanted one (1), then the
        // position pull is added. With p 10, body mass 50, velocity 0.6 and velocityGain 0.5 the
        // blend is 20; u 0.2 with gain 0.5 adds 5, giving 25.
        const S_FLOAT_VECTOR4 d = Add(Add(p, Scale(Sub(Scale(c.velocity, bodyMass), p), c.velocityGain)),
                                      Scale(u, c.gain * bodyMass));
        ok = AddMomentumRows(c, m_centreJacobian, d, linearScale);
        break;
      }
      case kFbIkAngularMomentum:
        // The target is a momentum already, so body mass is not applied. Angular momentum has one
        // more length factor than linear momentum, and one more m_positionScale goes in with it.
        ok = AddMomentumRows(c, m_momentumJacobian, c.target, linearScale * m_positionScale);
        break;
      // An unknown kind adds no rows and does not fail the pass, whereas AddConstraintRows returns
      // false for one.
      default: break;
    }
    if (!ok) return false;
  }
  return true;
}

bool CFbIkDynamicLinkTree::Iterate(const FbIkConstraint* constraints, i32 count, const FbIkDynamicConstraint* dynamic,
                                   i32 dynamicCount) {
  FbIkLock lock(m_mutex);
  if (!m_pose || m_linkCount == 0) return false;
  for (i32 it = 0; it < m_iterationCount; ++it) {
    // Rebuilt each time round, since the Jacobian holds only for the pose it was taken from. It
    // must precede the dynamic rows: it clears the old ones and sets the bias that FinishFbIkRows
    // subtracts.
    bool ok = BuildConstraintRows(this, constraints, count);
    if (ok) {
      // A failed dynamic pass still solves the rows it added.
      (void)AddDynamicConstraintRows(dynamic, dynamicCount);
      m_dynamicRowCount = 0;
      for (i32 i = 0; i < dynamicCount; ++i) m_dynamicRowCount += FbIkMaskRows(dynamic[i].componentMask);
      ok = SolveAndApply();
    }
    // Called for a failed iteration too, before the loop gives up.
    OnIterationDone();
    if (!ok) return false;
  }
  return true;
}

}  // namespace orgl
