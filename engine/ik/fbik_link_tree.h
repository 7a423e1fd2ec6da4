#pragma once
// The full-body IK solver: a tree of links over the nodes of a pose, one
// joint each, whose DOFs are solved by weighted damped least squares against
// effector constraint rows, integrated over one step and written back into
// the pose's parent-relative transforms. Every tree owns a worker thread and
// a mutex (fbik_worker.h).
#include "engine/core/pose.h"
#include "engine/core/resource.h"
#include "engine/ik/fbik_constraint.h"
#include "engine/ik/fbik_joint.h"
#include "engine/ik/fbik_matrix.h"

namespace orgl {

struct FbIkWorker;
struct FbIkMutex;

inline constexpr u32 kFbIkNoLink = 0xFFFFFFFFu;
inline constexpr f32 kFbIkDefaultStep = 0.016666668f;

// A reference-counted memory block, 16-byte aligned (tag 18).
class CDataChunk final : public CResource {
 public:
  // Count 1; null when memory cannot be had.
  [[nodiscard]] static CDataChunk* Create(IMemoryAllocator* allocator, u64 size);
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  void* m_data = nullptr;
  u64 m_size = 0;
};

class CFbIkLink {
 public:
  CFbIkLink(IMemoryAllocator* allocator, CFbIkLinkTree* tree, CFbIkJoint* joint, u32 ordinal, u32 parent, u32 node)
      : m_allocator(allocator), m_tree(tree), m_joint(joint), m_ordinal(ordinal), m_parent(parent), m_node(node) {}
  CFbIkLink(const CFbIkLink&) = delete;
  CFbIkLink& operator=(const CFbIkLink&) = delete;
  // Destroys the joint (which lives in the tree's joint block).
  virtual ~CFbIkLink();
  virtual u32 GetSize() const;

  IMemoryAllocator* m_allocator;
  CFbIkLinkTree* m_tree;
  CFbIkJoint* m_joint;
  u32 m_ordinal;
  u32 m_parent;  // kFbIkNoLink for the root
  u32 m_node;
  u8 m_restLock = 0;  // limits not evaluated
};

struct FbIkLinkTreeParams {
  f32 maxPositionErrorRate;  // <= 0: no limit
  f32 maxAngularRate;        // <= 0: no limit
  f32 rootRotationWeight;
  f32 rootTranslationWeights[3];
  S_FLOAT_VECTOR4 rootAnchor;
  S_FLOAT_QUATERNION rootChildSide;
};

enum FbIkSolverMode : u32 { kFbIkSolveSor = 0, kFbIkSolveLu = 1 };

class CFbIkLinkTree : public CResource {
 public:
  explicit CFbIkLinkTree(IMemoryAllocator* allocator);
  // Stops the worker, runs Term and frees the solver matrices.
  ~CFbIkLinkTree() override;

  void Destroy() override;
  virtual const char* GetClassName() const { return "CFbIkLinkTree"; }
  // Pulls every link's node back onto its joint's free rotations.
  virtual void ProjectJointConstraints();
  virtual u32 GetObjectSize() const { return sizeof(CFbIkLinkTree); }
  virtual u32 GetTreeKind() const { return 1; }
  virtual u32 GetExtraRowCount() const { return 0; }
  // 0 on success, 0xFFFFFFFF on failure.
  virtual u32 AllocateMatrices();
  virtual void OnLinkAdded(u32 link, u32 parent, const i32* nodeIndices);
  virtual void OnIterationDone() {}
  // Null when the link cannot be built.
  virtual CFbIkLink* ConstructLink(void* storage, u32 link, u32 parent, u32 node, CFbIkJoint* joint);
  virtual u32 GetLinkSize() const;
  // Iterate over the tree's own constraints under the mutex; the worker's pass.
  virtual bool SolveLocked();
  [[nodiscard]] virtual bool SolveStep();
  [[nodiscard]] virtual bool AppendRows(i32 count, i32* firstRow);
  virtual void ClearRows();
  // False (the pose keeps what it had) when an integrated transform is not finite.
  [[nodiscard]] virtual bool ApplyToPose();

  // Lays the links over the pose: nodeIndices[linkCount] (entry 0 the root),
  // records[linkCount - 1] for links 1.. in any order. False, with the tree
  // emptied, on a missing or bad record, a node outside the pose, a parent
  // link with a higher ordinal than its child, or no memory.
  [[nodiscard]] bool Build(CPose* pose, const i32* nodeIndices, i32 linkCount, const FbIkLinkTreeParams& params,
                           const FbIkJointRecord* records);
  void Term();
  // Runs the iteration count of iterations; true when all of them ran.
  [[nodiscard]] bool Iterate(const FbIkConstraint* constraints, i32 count);

  // Model-space transform of the link's node and of its pose parent
  // (identity for none), brought up to date.
  void LinkTransforms(const CFbIkLink& link, S_JOINT_TRANSFORM* world, S_JOINT_TRANSFORM* parent) const;
  bool IsFinite() const;

  void SetLinkedTree(CFbIkLinkTree* tree);

  IMemoryAllocator* m_allocator;
  CFbIkLinkTree* m_linkedTree = nullptr;
  CPose* m_pose = nullptr;
  CDataChunk* m_linkBlock = nullptr;
  CDataChunk* m_jointBlock = nullptr;
  i32 m_dofCount = 0;
  i32 m_activeDofCount = 0;
  i32 m_iterationCount = 1;
  f32 m_positionScale = 1e20f;
  f32 m_maxPositionErrorRate = 0.0f;
  f32 m_maxAngularRate = 0.0f;
  f32 m_dampingScale = 30.0f;
  f32 m_rootRotationWeight = 1.0f;
  f32 m_rootTranslationWeights[3] = {1, 1, 1};
  f32 m_stepTime = kFbIkDefaultStep;
  f32 m_biasStepTime = kFbIkDefaultStep;
  const FbIkConstraint* m_constraints = nullptr;
  i32 m_constraintCount = 0;
  // Per-link arrays, one allocation.
  CFbIkLink** m_links = nullptr;
  u32* m_firstDof = nullptr;
  u32* m_nodeLink = nullptr;  // per pose node, kFbIkNoLink when none
  u8* m_dofActive = nullptr;
  f32* m_defaultWeights = nullptr;
  i32 m_linkCount = 0;
  u8 m_limitCorrection = 1;
  u8 m_weightsOnly = 0;
  u8 m_restReturn = 1;
  u8 m_rootRotationBias = 1;
  u32 m_applyToPose = 1;
  u32 m_solverMode = kFbIkSolveLu;
  FbIkMatrix m_jacobian, m_rhs, m_dofRates, m_bias, m_weights, m_previous;
  FbIkMutex* m_mutex = nullptr;
  FbIkWorker* m_worker = nullptr;
  // Solve scratch, reused across iterations: J's active columns, their
  // transpose over the weights, the damped system and its solution, the
  // active DOFs' rates.
  FbIkMatrix m_activeJacobian, m_transposed, m_system, m_solution, m_activeRates;
  FbIkLuDecomposition m_lu;

 protected:
  // SolveStep then ApplyToPose; false when there are no rows, the step fails
  // or it gives rates that are not finite.
  [[nodiscard]] bool SolveAndApply();
  void FreeMatrices();
  // The linked tree's mutex when one is held, else the tree's own.
  FbIkMutex* SolveMutex() const;
};

}  // namespace orgl
