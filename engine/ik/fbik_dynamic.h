#pragma once
// The full-body IK tree with a mass model: per link a mass, a centre-of-mass
// offset and principal moments; per subtree its mass, centre of mass and
// inertia tensor; the centre-of-mass (linear momentum) Jacobian Jc and the
// angular momentum Jacobian Ja. Dynamic constraints add rows from them to
// the effector rows. The class the engine instantiates for full-body IK.
#include "engine/ik/fbik_link_tree.h"

namespace orgl {

struct FbIkLinkMass {
  u32 linkOrdinal;
  f32 mass;
  S_FLOAT_VECTOR4 centreOffset;  // node frame, before the node's scale
  f32 moments[3];                // principal, about the own centre of mass
};

enum FbIkDynamicConstraintKind : u32 {
  kFbIkCentreOfMassPosition = 1,
  kFbIkCentreOfMassVelocity = 2,
  kFbIkCentreOfMassServo = 3,
  kFbIkAngularMomentum = 4,
};

struct FbIkDynamicConstraint {
  S_FLOAT_VECTOR4 target;    // kinds 1, 3: centre of mass; kind 4: angular momentum
  S_FLOAT_VECTOR4 velocity;  // kinds 2, 3: centre-of-mass velocity
  S_FLOAT_VECTOR4 frame[3];
  u8 componentMask;
  u8 frameFlag;
  FbIkDynamicConstraintKind kind;
  f32 weight;
  f32 gain;          // kind 1: velocity = error × gain / step; kind 3: position gain
  f32 velocityGain;  // kind 3
};

class CFbIkDynamicLink final : public CFbIkLink {
 public:
  CFbIkDynamicLink(IMemoryAllocator* allocator, CFbIkLinkTree* tree, CFbIkJoint* joint, u32 ordinal, u32 parent,
                   u32 node, const FbIkLinkMass& mass);
  u32 GetSize() const override;
  virtual const char* GetClassName() const { return "CFbIkDynamicLink"; }

  S_FLOAT_VECTOR4 m_centreOffset;
  S_FLOAT_VECTOR4 m_ownCentre{};
  S_FLOAT_VECTOR4 m_subtreeCentre{};
  S_FLOAT_VECTOR4 m_positionSum{};
  f32 m_moments[4];
  S_FLOAT_VECTOR4 m_subtreeInertia[3]{};
  f32 m_subtreeMass = 0.0f;
  f32 m_mass;
};

class CFbIkDynamicLinkTree final : public CFbIkLinkTree {
 public:
  // Constructed with its worker running and one reference; null when memory
  // or the worker cannot be had.
  [[nodiscard]] static CFbIkDynamicLinkTree* Create(IMemoryAllocator* allocator);

  explicit CFbIkDynamicLinkTree(IMemoryAllocator* allocator);
  ~CFbIkDynamicLinkTree() override;
  void Destroy() override;
  const char* GetClassName() const override { return "CFbIkDynamicLinkTree"; }
  void ProjectJointConstraints() override;
  u32 GetObjectSize() const override { return sizeof(CFbIkDynamicLinkTree); }
  u32 GetTreeKind() const override { return 2; }
  u32 GetExtraRowCount() const override { return m_dynamicRowCount; }
  u32 AllocateMatrices() override;
  void OnLinkAdded(u32 link, u32 parent, const i32* nodeIndices) override;
  void OnIterationDone() override { m_centreStale = m_inertiaStale = 1; }
  CFbIkLink* ConstructLink(void* storage, u32 link, u32 parent, u32 node, CFbIkJoint* joint) override;
  u32 GetLinkSize() const override;
  bool SolveLocked() override;
  [[nodiscard]] bool ApplyToPose() override;

  // masses[linkCount], one per link in any order. False, with the tree
  // emptied, when a link has no mass record or the link tree's build fails.
  [[nodiscard]] bool Build(CPose* pose, const i32* nodeIndices, i32 linkCount, const FbIkLinkTreeParams& params,
                           const FbIkJointRecord* records, const FbIkLinkMass* masses);
  [[nodiscard]] bool Iterate(const FbIkConstraint* constraints, i32 count, const FbIkDynamicConstraint* dynamic,
                             i32 dynamicCount);
  // Recomputes what is stale: subtree masses and centres and Jc; with
  // inertia, the subtree tensors and Ja.
  void UpdateMassProperties(bool withInertia);
  // Mass-weighted mean of the links' own centres placed by `pose` (w 0).
  S_FLOAT_VECTOR4 ComputeCentreOfMass(CPose* pose) const;
  // Adds the rows of every dynamic constraint; false when rows cannot be added.
  bool AddDynamicConstraintRows(const FbIkDynamicConstraint* dynamic, i32 count);

  CFbIkDynamicLink& Link(i32 i) const { return *static_cast<CFbIkDynamicLink*>(m_links[i]); }
  void SetExcludedLinks(i32 first, i32 second) { m_excluded[0] = first, m_excluded[1] = second; }

  const FbIkLinkMass* m_masses = nullptr;
  i32 m_massCount = 0;
  const FbIkDynamicConstraint* m_dynamicConstraints = nullptr;
  i32 m_dynamicCount = 0;
  f32 m_massScale = 1e20f;
  u8 m_centreStale = 1;
  u8 m_inertiaStale = 1;
  FbIkMatrix m_centreJacobian;   // Jc, 3 × n
  FbIkMatrix m_momentumJacobian; // Ja, 3 × n
  u32 m_dynamicRowCount = 0;
  i32 m_excluded[2] = {-1, -1};

 private:
  void BuildCentreJacobian();
  void BuildMomentumJacobian();
  bool IsExcluded(i32 link) const;
  bool AddMomentumRows(const FbIkDynamicConstraint& c, const FbIkMatrix& jacobian, const S_FLOAT_VECTOR4& desired,
                       f32 scale);
};

}  // namespace orgl
