/*
 * Builds a tree of joint-connected links over chosen nodes of a pose and runs an iterative, damped
 * least-squares solve that turns constraint errors into DOF rates and moves the pose. Build must
 * succeed before Iterate does any work. Each iteration refills the Jacobian and right-hand side,
 * SolveStep reduces them to one rate per DOF, and ApplyToPose integrates those rates over the step
 * time into local transforms. The matrices and the pose are shared by these steps, so solves hold
 * the tree's mutex. Links are stored ancestors first, an order that both the build and the passes
 * over the pose keep.
 */
#include "engine/ik/fbik_link_tree.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/ik/fbik_worker.h"
#include "engine/ik/ik_vector.h"
#include "engine/ik/pose_access.h"

namespace orgl {

namespace {

// Stands in for the parent transform of a node that has no parent in the pose.
constexpr S_JOINT_TRANSFORM kTreeIdentity{{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
constexpr f32 kTreeEps = 1.1920929e-5f;

// Rounds up to a multiple of 16 and keeps exact multiples: 0 gives 0, 16 gives 16, 17 gives 32.
u64 AlignUp16(u64 n) { return (n + 15) & ~u64{15}; }

// Scale is not tested, because ApplyToPose changes only translation and rotation.
bool FiniteTransform(const S_JOINT_TRANSFORM& t) {
  const f32 values[] = {t.translation.x, t.translation.y, t.translation.z, t.rotation.x,
                        t.rotation.y,    t.rotation.z,    t.rotation.w};
  for (f32 v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

// ---- data chunk ------------------------------------------------------------------

CDataChunk* CDataChunk::Create(IMemoryAllocator* allocator, u64 size) {
  // The caller receives the single initial reference. A size of 0 yields a valid chunk that has no
  // data, while a failed data allocation deletes the chunk again, so null is the only failure
  // result.
  CDataChunk* chunk = NewObject<CDataChunk>(allocator, kAllocTagPose);
  if (!chunk) return nullptr;
  chunk->m_allocator = allocator;
  chunk->m_refCount = 1;
  if (size > 0) {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPose);
    chunk->m_data = allocator->AllocAligned(size, 16, &info);
    if (!chunk->m_data) {
      DeleteObject(allocator, chunk);
      return nullptr;
    }
    chunk->m_size = size;
  }
  return chunk;
}

void CDataChunk::Destroy() {
  // The allocator is copied out first because the chunk that holds the pointer is itself being
  // deleted.
  IMemoryAllocator* allocator = m_allocator;
  if (m_data) allocator->Free(m_data);
  DeleteObject(allocator, this);
}

// ---- link -----------------------------------------------------------------------

CFbIkLink::~CFbIkLink() {
  // The joint was constructed in place inside the tree's joint block, so only its destructor runs
  // here; the memory goes when the block is released.
  if (m_joint) m_joint->~CFbIkJoint();
}

u32 CFbIkLink::GetSize() const { return static_cast<u32>(AlignUp16(sizeof(CFbIkLink))); }

// ---- tree -----------------------------------------------------------------------

CFbIkLinkTree::CFbIkLinkTree(IMemoryAllocator* allocator) : m_allocator(allocator), m_lu(allocator) {
  // FreeMatrices walks the same list; a matrix added to one belongs in the other as well. The LU
  // solver gets its allocator through its constructor.
  for (FbIkMatrix* m : {&m_jacobian, &m_rhs, &m_dofRates, &m_bias, &m_weights, &m_previous, &m_activeJacobian,
                        &m_transposed, &m_system, &m_solution, &m_activeRates}) {
    m->allocator = allocator;
  }
}

CFbIkLinkTree::~CFbIkLinkTree() {
  // The worker has to stop first, since it may be solving on the links and matrices released
  // below. Term leaves the matrices alone, hence the separate FreeMatrices.
  StopWorker(this);
  Term();
  FreeMatrices();
}

void CFbIkLinkTree::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CFbIkLinkTree();
  allocator->Free(this);
}

void CFbIkLinkTree::FreeMatrices() {
  for (FbIkMatrix* m : {&m_jacobian, &m_rhs, &m_dofRates, &m_bias, &m_weights, &m_previous, &m_activeJacobian,
                        &m_transposed, &m_system, &m_solution, &m_activeRates}) {
    FreeMatrix(m);
  }
}

void CFbIkLinkTree::SetLinkedTree(CFbIkLinkTree* tree) {
  // Referencing the new tree before releasing the old keeps it alive when both are the same tree.
  if (tree) AddResourceRef(tree);
  if (m_linkedTree) ReleaseResourceRef(m_linkedTree);
  m_linkedTree = tree;
}

// Linked trees share one lock for SolveLocked: that of the tree linked to, not their own.
FbIkMutex* CFbIkLinkTree::SolveMutex() const { return m_linkedTree ? m_linkedTree->m_mutex : m_mutex; }

// Build uses this as the stride between link slots, so it must cover whatever ConstructLink places
// in one.
u32 CFbIkLinkTree::GetLinkSize() const { return static_cast<u32>(AlignUp16(sizeof(CFbIkLink))); }

CFbIkLink* CFbIkLinkTree::ConstructLink(void* storage, u32 link, u32 parent, u32 node, CFbIkJoint* joint) {
  return new (storage) CFbIkLink(m_allocator, this, joint, link, parent, node);
}

// Keeps the scale at the reciprocal of the longest link-to-parent distance. With distances 0.5 and
// then 2 it falls from 1e20 to 2 and then to 0.5. Near-coincident links are skipped, which also
// avoids dividing by zero.
void CFbIkLinkTree::OnLinkAdded(u32 link, u32, const i32*) {
  if (link == 0) return;
  const CFbIkLink& l = *m_links[link];
  if (l.m_parent == kFbIkNoLink) return;
  const S_FLOAT_VECTOR4 a = GetWorldMatrix(m_pose, l.m_node)->translation;
  const S_FLOAT_VECTOR4 b = GetWorldMatrix(m_pose, m_links[l.m_parent]->m_node)->translation;
  const f32 d = ik::Length(ik::Sub(a, b));
  if (d >= kTreeEps && 1.0f / d < m_positionScale) m_positionScale = 1.0f / d;
}

void CFbIkLinkTree::Term() {
  if (m_links) {
    // Slots are null where a build stopped early. Links must be destroyed before the blocks below
    // are released, because both they and their joints live in those blocks.
    for (i32 i = 0; i < m_linkCount; ++i) {
      if (m_links[i]) m_links[i]->~CFbIkLink();
    }
    // This one allocation also holds the first-DOF, node-to-link, weight and active-flag arrays,
    // so those pointers are only cleared.
    m_allocator->Free(m_links);
  }
  m_links = nullptr;
  m_firstDof = m_nodeLink = nullptr;
  m_dofActive = nullptr;
  m_defaultWeights = nullptr;
  if (m_linkBlock) ReleaseResourceRef(m_linkBlock);
  if (m_jointBlock) ReleaseResourceRef(m_jointBlock);
  m_linkBlock = m_jointBlock = nullptr;
  m_linkCount = m_dofCount = m_activeDofCount = 0;
  if (m_pose) ReleaseResourceRef(m_pose);
  m_pose = nullptr;
  SetLinkedTree(nullptr);
}

bool CFbIkLinkTree::Build(CPose* pose, const i32* nodeIndices, i32 linkCount, const FbIkLinkTreeParams& params,
                          const FbIkJointRecord* records) {
  // A null pose leaves the existing tree untouched; a failure after this point leaves the tree
  // empty.
  if (!pose) return false;
  // The reference is taken before Term, which would otherwise drop what may be the last one when
  // rebuilding on the same pose. Term also clears the linked tree, so it has to be set again after
  // a build.
  AddResourceRef(pose);
  Term();
  m_pose = pose;
  m_maxPositionErrorRate = params.maxPositionErrorRate;
  m_maxAngularRate = params.maxAngularRate;
  m_rootRotationWeight = params.rootRotationWeight;
  for (u32 i = 0; i < 3; ++i) m_rootTranslationWeights[i] = params.rootTranslationWeights[i];
  m_dampingScale = 30.0f;
  m_positionScale = 1e20f;
  const u32 nodeCount = pose->m_jointCount;
  auto fail = [this] {
    Term();
    return false;
  };
  if (linkCount < 1 || static_cast<u32>(linkCount) > nodeCount) return fail();

  // The root link gets a free joint with 6 DOFs and no record; the other links take one record
  // each. Three links with a hinge and a ball make 6 + 1 + 3 = 10 DOFs.
  u64 jointBytes = FbIkJointStorageSize(kFbIkFree);
  i32 dofs = 6;
  for (i32 i = 0; i + 1 < linkCount; ++i) {
    const u32 size = FbIkJointStorageSize(records[i].kind);
    if (size == 0) return fail();
    jointBytes += size;
    dofs += static_cast<i32>(FbIkJointDofCount(records[i].kind));
  }
  for (i32 i = 0; i < linkCount; ++i) {
    if (nodeIndices[i] < 0 || static_cast<u32>(nodeIndices[i]) >= nodeCount) return fail();
  }

  m_jointBlock = CDataChunk::Create(m_allocator, jointBytes);
  m_linkBlock = CDataChunk::Create(m_allocator, u64{GetLinkSize()} * linkCount);
  // One allocation is cut into five arrays. Rounding each size to 16 keeps the next array aligned;
  // the byte flags come last and need no padding.
  const u64 linksBytes = AlignUp16(sizeof(CFbIkLink*) * linkCount);
  const u64 firstBytes = AlignUp16(sizeof(u32) * linkCount);
  const u64 nodeBytes = AlignUp16(sizeof(u32) * nodeCount);
  const u64 weightBytes = AlignUp16(sizeof(f32) * dofs);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPose);
  u8* arrays = static_cast<u8*>(
      m_allocator->AllocAligned(linksBytes + firstBytes + nodeBytes + weightBytes + static_cast<u64>(dofs), 16, &info));
  if (!m_jointBlock || !m_linkBlock || !arrays) {
    // Term finds this memory through m_links, which is not set yet, so it is freed by hand.
    if (arrays) m_allocator->Free(arrays);
    return fail();
  }
  // Zeroed so that Term can tell constructed links from empty slots if the build fails midway.
  std::memset(arrays, 0, linksBytes);
  m_links = reinterpret_cast<CFbIkLink**>(arrays);
  m_firstDof = reinterpret_cast<u32*>(arrays + linksBytes);
  m_nodeLink = reinterpret_cast<u32*>(arrays + linksBytes + firstBytes);
  m_defaultWeights = reinterpret_cast<f32*>(arrays + linksBytes + firstBytes + nodeBytes);
  m_dofActive = arrays + linksBytes + firstBytes + nodeBytes + weightBytes;
  m_linkCount = linkCount;
  m_dofCount = dofs;
  m_activeDofCount = dofs;

  for (u32 j = 0; j < nodeCount; ++j) m_nodeLink[j] = kFbIkNoLink;
  for (i32 i = 0; i < linkCount; ++i) {
    // Two links on one node would leave one of them without a place in the
    // ancestor walks.
    if (m_nodeLink[nodeIndices[i]] != kFbIkNoLink) return fail();
    m_nodeLink[nodeIndices[i]] = static_cast<u32>(i);
  }
  std::memset(m_dofActive, 1, static_cast<size_t>(dofs));

  u8* jointAt = static_cast<u8*>(m_jointBlock->m_data);
  u8* linkAt = static_cast<u8*>(m_linkBlock->m_data);
  u32 dofAt = 0;
  for (i32 i = 0; i < linkCount; ++i) {
    const u32 node = static_cast<u32>(nodeIndices[i]);
    m_firstDof[i] = dofAt;
    u32 parentLink = kFbIkNoLink;
    // The parent link is the nearest ancestor node that carries a link; nodes between them may
    // have none.
    for (u32 p = pose->m_parents[node]; p != kNoParentJoint; p = pose->m_parents[p]) {
      if (m_nodeLink[p] != kFbIkNoLink) {
        parentLink = m_nodeLink[p];
        break;
      }
    }
    // The subtree passes run from the last link to the first.
    if (parentLink != kFbIkNoLink && parentLink >= static_cast<u32>(i)) return fail();

    const S_JOINT_TRANSFORM child = *GetWorldMatrix(pose, node);
    FbIkJointRecord rootRecord{};
    const FbIkJointRecord* record = nullptr;
    S_JOINT_TRANSFORM parentWorld = kTreeIdentity;
    if (i == 0) {
      rootRecord.kind = kFbIkFree;
      rootRecord.anchor = params.rootAnchor;
      rootRecord.parentSide = {0, 0, 0, 1};
      rootRecord.childSide = params.rootChildSide;
      rootRecord.weight = params.rootRotationWeight;
      record = &rootRecord;
      parentWorld = *GetWorldMatrix(pose, 0);
    } else {
      // Records may come in any order. There is exactly one fewer than there are links, so a
      // repeated ordinal leaves some link without a record and fails the build. Each record is
      // thus used once, and the joints fit the bytes summed above.
      for (i32 r = 0; r + 1 < linkCount && !record; ++r) {
        if (records[r].linkOrdinal == static_cast<u32>(i)) record = &records[r];
      }
      if (!record) return fail();
      const u32 poseParent = pose->m_parents[node];
      if (poseParent != kNoParentJoint) parentWorld = *GetWorldMatrix(pose, poseParent);
    }
    CFbIkJoint* joint = ConstructFbIkJoint(jointAt, *record, child, parentWorld);
    if (!joint) return fail();
    jointAt += joint->GetSize();
    m_links[i] = ConstructLink(linkAt + u64{GetLinkSize()} * i, static_cast<u32>(i), parentLink, node, joint);
    if (!m_links[i]) {
      // No link owns the joint yet, so Term would not destroy it.
      joint->~CFbIkJoint();
      return fail();
    }
    const u32 jointDofs = joint->GetDofCount();
    for (u32 j = 0; j < jointDofs; ++j) m_defaultWeights[dofAt + j] = i == 0 ? m_rootRotationWeight : record->weight;
    dofAt += jointDofs;
    OnLinkAdded(static_cast<u32>(i), parentLink, nodeIndices);
  }
  assert(dofAt == static_cast<u32>(dofs));
  // The loop gave all six root DOFs the rotation weight; the first three are translations and are
  // overwritten here, so this must come after it.
  for (u32 j = 0; j < 3; ++j) m_defaultWeights[j] = m_rootTranslationWeights[j];
  if (AllocateMatrices() != 0) return fail();
  return true;
}

u32 CFbIkLinkTree::AllocateMatrices() {
  const i32 n = m_dofCount;
  // Drops the last solution, so that a rebuilt tree does not start its solver from the old tree's
  // values.
  FreeMatrix(&m_previous);
  const bool ok = Allocate(&m_weights, n, 1, 0) && Allocate(&m_bias, n, 1, 0) && Allocate(&m_dofRates, n, 1, 0) &&
                  Allocate(&m_jacobian, 0, n, n * n) && Allocate(&m_rhs, 0, 1, n);
  return ok ? 0u : 0xFFFFFFFFu;
}

bool CFbIkLinkTree::AppendRows(i32 count, i32* firstRow) {
  const i32 rows = m_jacobian.rows;
  if (count < 0 || !Resize(&m_jacobian, rows + count, m_dofCount)) return false;
  if (!Resize(&m_rhs, rows + count, 1)) {
    // Takes the Jacobian back to its old row count so that it and the right-hand side stay the
    // same height.
    m_jacobian.rows = rows;
    return false;
  }
  *firstRow = rows;
  return true;
}

void CFbIkLinkTree::ClearRows() {
  m_jacobian.rows = 0;
  m_rhs.rows = 0;
}

void CFbIkLinkTree::LinkTransforms(const CFbIkLink& link, S_JOINT_TRANSFORM* world, S_JOINT_TRANSFORM* parent) const {
  *world = *GetWorldMatrix(m_pose, link.m_node);
  // The parent here is the pose parent of the node, which need not carry a link, and not the
  // parent link.
  const u32 p = m_pose->m_parents[link.m_node];
  *parent = p == kNoParentJoint ? kTreeIdentity : *GetWorldMatrix(m_pose, p);
}

bool CFbIkLinkTree::Iterate(const FbIkConstraint* constraints, i32 count) {
  // The worker's locked solve may run on this tree; the mutex is recursive.
  FbIkLock lock(m_mutex);
  if (!m_pose || m_linkCount == 0) return false;
  for (i32 it = 0; it < m_iterationCount; ++it) {
    // Rows are rebuilt on every pass because the previous pass may have moved the pose. An
    // iteration count of 0 succeeds without doing anything.
    const bool ok = BuildConstraintRows(this, constraints, count) && SolveAndApply();
    // The linked tree is notified even when this pass failed.
    if (m_linkedTree) m_linkedTree->OnIterationDone();
    if (!ok) return false;
  }
  return true;
}

bool CFbIkLinkTree::SolveLocked() {
  // With a linked tree, its mutex is taken first and this tree's own second, inside Iterate.
  FbIkLock lock(SolveMutex());
  return Iterate(m_constraints, m_constraintCount);
}

bool CFbIkLinkTree::IsFinite() const {
  for (i32 i = 0; i < m_dofCount; ++i) {
    if (!std::isfinite(m_dofRates.data[i])) return false;
  }
  return true;
}

bool CFbIkLinkTree::SolveAndApply() {
  // No rows means nothing to solve, and this counts as failure, which ends Iterate.
  if (m_jacobian.rows == 0) return false;
  if (!SolveStep()) return false;
  // A rate that is not finite (from degenerate weights or constraints) must
  // never reach the pose.
  if (!IsFinite()) return false;
  if (m_applyToPose && !ApplyToPose()) return false;
  return true;
}

bool CFbIkLinkTree::SolveStep() {
  const i32 m = m_jacobian.rows, n = m_dofCount;
  i32 k = 0;
  // Only active DOFs enter the system, so their columns are packed: flags 1, 0, 1 put DOFs 0 and 2
  // in columns 0 and 1.
  for (i32 j = 0; j < n; ++j) k += m_dofActive[j] ? 1 : 0;
  m_activeDofCount = k;
  if (!Resize(&m_activeJacobian, m, k) || !Resize(&m_transposed, k, m)) return false;
  for (i32 j = 0, a = 0; j < n; ++j) {
    if (!m_dofActive[j]) continue;
    // A heavier DOF moves less: weight 4 quarters its share of the motion. Weights of active DOFs
    // must be nonzero.
    const f32 inverseWeight = 1.0f / m_weights.data[j];
    for (i32 r = 0; r < m; ++r) {
      const f32 v = m_jacobian.at(r, j);
      m_activeJacobian.at(r, a) = v;
      m_transposed.at(a, r) = v * inverseWeight;
    }
    ++a;
  }
  // Forms J W⁻¹ Jᵀ, symmetric because W is diagonal. The system has one row per constraint row,
  // not one per DOF.
  if (!MultiplySymmetric(&m_system, m_activeJacobian, m_transposed)) return false;
  const f32 norm = Norm(m_rhs);
  if (norm > 0.0f) {
    // Damping grows with the error, which holds back steps near singular poses. At a damping scale
    // of 30 the divisor is about 188.5, so an error norm of 18.85 gives λ = 0.1 and adds 0.01 to
    // the diagonal.
    const f32 lambda = norm / (ik::kTwoPi * m_dampingScale);
    for (i32 i = 0; i < m; ++i) m_system.at(i, i) += lambda * lambda;
  }
  bool solved = false;
  if (m_solverMode == kFbIkSolveLu) {
    // A zero row (|r| = 0 with a zero Jacobian row) leaves no defined update:
    // the step then asks for none.
    solved = m_lu.Decompose(m_system) && m_lu.BackSubstitute(m_rhs, &m_solution);
  } else if (m_solverMode == kFbIkSolveSor) {
    // The last solution is a usable starting guess only if the row count has not changed.
    const bool start = m_previous.rows == m && m_previous.columns == 1;
    if (start) {
      if (!Resize(&m_solution, m, 1)) return false;
      if (m > 0) std::memcpy(m_solution.data, m_previous.data, sizeof(f32) * m);
    }
    solved = FbIkSolveSor(m_system, m_rhs, &m_solution, start);
  }
  // A failed solve becomes a zero solution, so the step still succeeds and the rates are just the
  // bias.
  if (!solved) {
    if (!Resize(&m_solution, m, 1)) return false;
    if (m > 0) std::memset(m_solution.data, 0, sizeof(f32) * m);
  }
  if (!Resize(&m_previous, m, 1)) return false;
  if (m > 0) std::memcpy(m_previous.data, m_solution.data, sizeof(f32) * m);
  if (!Multiply(&m_activeRates, m_transposed, m_solution)) return false;
  for (i32 j = 0, a = 0; j < n; ++j) {
    // The packed index advances only on active DOFs, mirroring the packing above. An inactive DOF
    // still receives its bias.
    const f32 rate = m_dofActive[j] ? m_activeRates.data[a++] : 0.0f;
    m_dofRates.data[j] = rate + m_bias.data[j];
  }
  return true;
}

bool CFbIkLinkTree::ApplyToPose() {
  CPose* pose = m_pose;
  const f32 s = m_stepTime;
  // Every local transform current first, so that none is later rebuilt from
  // model-space transforms this pass has made stale.
  for (u32 j = 0; j < pose->m_jointCount; ++j) RefreshLocalTransform(pose, j);
  bool ok = true;
  for (i32 i = m_linkCount - 1; i >= 0 && ok; --i) {
    const CFbIkLink& link = *m_links[i];
    const CFbIkJoint& joint = *link.m_joint;
    S_JOINT_TRANSFORM local = pose->m_local[link.m_node];
    S_FLOAT_VECTOR4 linear{}, angular{};
    u8 hasLinear = 0, hasAngular = 0;
    joint.DofsToMotion(local, m_dofRates.data + m_firstDof[i], &linear, &angular, &hasLinear, &hasAngular);
    // Kept for the anchor correction below, which needs the rotation from before the turn.
    const S_FLOAT_QUATERNION oldRotation = local.rotation;
    if (hasAngular) {
      const f32 theta = ik::Length(angular);
      // The angular vector's length is the turn rate. A rate of 2 over a step of 0.1 turns by 0.2,
      // so the half-angle is 0.1. Dividing the sine by theta also normalises the axis.
      const f32 half = 0.5f * theta * s;
      const f32 k = std::sin(half) / theta;
      const S_FLOAT_QUATERNION q{angular.x * k, angular.y * k, angular.z * k, std::cos(half)};
      ik::StoreNormalised(&local.rotation, ik::Mul(q, local.rotation));
    }
    if (hasLinear) {
      S_FLOAT_VECTOR4 move = ik::Scale(linear, s);
      if (hasAngular) {
        // Turn about the joint's anchor, not the node's origin.
        const S_FLOAT_VECTOR4 anchor{local.scale.x * joint.m_anchor.x, local.scale.y * joint.m_anchor.y,
                                     local.scale.z * joint.m_anchor.z, 0.0f};
        // Keeps translation plus rotated anchor constant through the turn. For an anchor at (1, 0,
        // 0) turned 90° about Z from rest, the move is (1, 0, 0) − (0, 1, 0) = (1, −1, 0).
        move = ik::Add(move, ik::Sub(ik::Rotate(oldRotation, anchor), ik::Rotate(local.rotation, anchor)));
      }
      local.translation.x += move.x;
      local.translation.y += move.y;
      local.translation.z += move.z;
    }
    S_FLOAT_QUATERNION correction;
    // Integration can leave some rotation about locked axes, so it is projected off before the
    // transform is stored.
    if (joint.GetLocalProjection(local, &correction)) {
      ik::StoreNormalised(&local.rotation, ik::Mul(correction, local.rotation));
    }
    // Checked before the write, so this link keeps its old transform; links already handled in
    // this pass keep their new ones.
    if (!FiniteTransform(local)) {
      ok = false;
      break;
    }
    pose->m_local[link.m_node] = local;
    pose->m_jointWords[link.m_node] = 0;
  }
  // Runs after a failure too, since some local transforms may already have changed.
  for (u32 j = 0; j < pose->m_jointCount; ++j) pose->m_dirty[j] = 1;
  return ok;
}

void CFbIkLinkTree::ProjectJointConstraints() {
  // Ascending order handles ancestors first, so each link reads its transforms after the
  // corrections to those above it are stored.
  for (i32 i = 0; i < m_linkCount; ++i) {
    const CFbIkLink& link = *m_links[i];
    S_JOINT_TRANSFORM world, parent;
    LinkTransforms(link, &world, &parent);
    S_FLOAT_QUATERNION correction;
    if (!link.m_joint->GetWorldProjection(world, parent, &correction)) continue;
    S_JOINT_TRANSFORM projected = world;
    // The correction acts in model space and is therefore multiplied from the left; translation
    // and scale stay as they were.
    ik::StoreNormalised(&projected.rotation, ik::Mul(correction, world.rotation));
    SetModelTransform(m_pose, link.m_node, projected);
  }
}

}  // namespace orgl
