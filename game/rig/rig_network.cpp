/*
 * Evaluates a support-joint rig: it reads the poses of joints 2-6 and 10-20 and writes the
 * secondary joints 62-87. RunRigNetwork gathers the poses, strips their scale, and runs three
 * stages that read references and settings from the block and write result matrices back into it.
 * It then copies each result to its joint and scatters them all at once. The stages share one
 * NetworkWork taken from the scratch, and none takes another's results as input, but the unscaled
 * joints and S0 must be ready before the first. A table of template instances gives each entry
 * number its own plain function.
 */
#include "game/rig/rig_network.h"

#include <cmath>
#include <utility>

#include "game/rig/rig_constraint.h"
#include "game/rig/rig_joints.h"
#include "game/rig/rig_kit.h"
#include "game/rig/rig_matrix.h"
#include "game/rig/rig_nodes.h"

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

namespace {

// Block areas, in vectors from the start of the block.
constexpr i32 kConstraintResults = 1;
// The areas lie end to end: 16 constraint matrices fill vectors 1-64, six chain matrices 65-88,
// two 89-96, the references 97-200, ten euler matrices 201-240 and six more chain matrices
// 241-264. Growing one means moving those after it.
constexpr i32 kChainVectorsA = 65;
constexpr i32 kChainVectorsC = 89;
constexpr i32 kReferenceMatrices = 97;
constexpr i32 kEulerResults = 201;
constexpr i32 kChainVectorsB = 241;
constexpr i32 kRigSettings = 265;
constexpr i32 kChainRow3 = 3;
constexpr i32 kRigLastReadJoint = 20;

// The start of reference matrix k; Reference(3) is 97 + 12 = 109.
constexpr i32 Reference(i32 k) { return kReferenceMatrices + 4 * k; }

// The unscaled joints U(J2)-U(J6), U(J10)-U(J20), one matrix each in this
// order; UnscaledAt(k) is the start of U(Jk).
constexpr i32 kUnscaledCount = 16;
// Closes the gap left by joints 7-9: J6 starts at 16, J10 at 20 and J20 at 60. It must not be
// called with 7-9, which would land on other joints' matrices.
constexpr i32 UnscaledAt(i32 k) { return 4 * (k <= 6 ? k - 2 : k - 5); }

constexpr S_FLOAT_VECTOR4 kUnitScale = {1.0f, 1.0f, 1.0f, 1.0f};
// An axis-angle, not a quaternion: the X axis with angle 0 in w.
constexpr S_FLOAT_VECTOR4 kZeroRotation = {1.0f, 0.0f, 0.0f, 0.0f};
constexpr S_FLOAT_VECTOR4 kZeroTranslation = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr S_FLOAT_VECTOR4 kIdentityRows[4] = {
    {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

constexpr f32 kBlendLimitDegrees = 28.0f;

// Where joint 62 + i is copied from: a matrix of the block's output areas.
constexpr i32 kSecondarySource[kRigSecondaryJointCount] = {
    kEulerResults + 0,       kEulerResults + 8,       kEulerResults + 16,      kEulerResults + 32,       // 62-65
    kEulerResults + 24,      kEulerResults + 4,       kEulerResults + 12,      kEulerResults + 20,       // 66-69
    kEulerResults + 36,      kEulerResults + 28,                                                         // 70, 71
    kConstraintResults + 56, kConstraintResults + 60,                                                    // 72, 73
    kConstraintResults + 8,  kConstraintResults + 12, kConstraintResults + 16, kConstraintResults + 20,  // 74-77
    kConstraintResults + 24, kConstraintResults + 28,                                                    // 78, 79
    kConstraintResults + 32, kConstraintResults + 36, kConstraintResults + 40,                           // 80-82
    kConstraintResults + 44, kConstraintResults + 48, kConstraintResults + 52,                           // 83-85
    kConstraintResults + 0,  kConstraintResults + 4,                                                     // 86, 87
};

// Batch arrays of one evaluation, taken from the scratch in one block.
struct alignas(16) NetworkWork {
  S_FLOAT_VECTOR4 unscaled[4 * kUnscaledCount];
  S_FLOAT_VECTOR4 axisAngles[kUnscaledCount];
  S_FLOAT_VECTOR4 translations[kUnscaledCount];
  // Sized for the six euler-weight items and refilled for the four euler-slide items, so the first
  // node must have run before the refill. The same holds for localOffsets and weights.
  S_FLOAT_VECTOR4 restOffsets[4 * 6];   // operand C of the euler nodes
  S_FLOAT_VECTOR4 localOffsets[4 * 6];  // operand D of the euler nodes
  S_FLOAT_VECTOR4 slideBases[4 * 4];    // operand A of the euler-slide node
  S_FLOAT_VECTOR4 aimRests[4 * 2];      // operand C of the axis-angle node
  S_FLOAT_VECTOR4 weights[6];
  S_FLOAT_VECTOR4 gains[4];
  S_FLOAT_VECTOR4 aimOffsets[6];
  S_FLOAT_VECTOR4 sideOffsets[6];
  S_FLOAT_VECTOR4 blendOffsets[2];
  S_FLOAT_VECTOR4 constraintOut[4 * 14];
  alignas(16) f32 constraintWeights[14];
};

// S0·Rk, S0·Rk+1 into matrices 0 and 1 of `out` (s0: the matrix S0).
void ScaledPair(S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* s0, const S_FLOAT_VECTOR4* block, i32 k) {
  RigFillMatrix(2, out, 0, s0, 0);
  // S0 is the left factor and sits in the destination, which the kit allows.
  RigMultiplyMatrices(2, out, 0, block, Reference(k), out, 0);
}

// Row 3 of each matrix of a chain-vector area times s (x, y, z; w from s).
void ScaledOffsets(i32 count, S_FLOAT_VECTOR4* out, const S_FLOAT_VECTOR4* block, i32 area, const S_FLOAT_VECTOR4& s) {
  // Stride 4 picks the last row of each matrix: for the area at 65 that is vectors 68, 72 and so
  // on to 88.
  RigCopyVec4(count, out, 0, block, area + kChainRow3, 1, 4);
  // Operand a has stride 0, so the one s scales every offset; operand b is the output itself.
  RigVec4Arithmetic(count, out, 0, &s, 0, out, 0, 6, 0, 1);
}

// A result the scatter can turn into a finite local pose.
bool UsableResult(const S_FLOAT_VECTOR4* rows) {
  for (int r = 0; r < 4; ++r) {
    const S_FLOAT_VECTOR4& v = rows[r];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w)) return false;
    if (r < 3) {
      const f32 lengthSq = (v.x * v.x + v.y * v.y) + v.z * v.z;
      // Squaring can leave the float range even when the lanes are finite: a row near 1e-30 gives
      // 0 and one near 1e20 gives infinity, and both are refused. Row 3 is exempt because a zero
      // translation is valid.
      if (!(lengthSq > 0.0f) || !std::isfinite(lengthSq)) return false;
    }
  }
  return true;
}

// Runs two nodes in turn: the first writes six matrices at kEulerResults, the second four straight
// after them. Needs w.unscaled filled; the offset and weight arrays are left overwritten.
void EulerStages(NetworkWork& w, S_FLOAT_VECTOR4* block, const S_FLOAT_VECTOR4* s0) {
  S_FLOAT_VECTOR4 g0, g1, g2, g3;
  RigSplitMatrixRows(1, &g0, 0, &g1, 0, &g2, 0, &g3, 0, block, kRigSettings);

  // Euler-weight items: pairs (J13+i, J15+i).
  ScaledPair(w.restOffsets, s0, block, 1);
  RigCopyVec4(8, w.restOffsets, 8, block, Reference(3), 1, 1);
  RigCopyVec4(8, w.restOffsets, 16, block, Reference(13), 1, 1);
  // These two identities serve twice: the euler-slide setup rewrites localOffsets from vector 8 on
  // only, so its items 0 and 1 still use them.
  RigFillMatrix(2, w.localOffsets, 0, kIdentityRows, 0);
  RigCopyVec4(8, w.localOffsets, 8, block, Reference(5), 1, 1);
  RigCopyVec4(8, w.localOffsets, 16, block, Reference(15), 1, 1);
  const S_FLOAT_VECTOR4 zWeight = {0.0f, 0.0f, g3.x, 1.0f};
  const S_FLOAT_VECTOR4 xWeight = {g3.y, 0.0f, 0.0f, 1.0f};
  RigFillVec4(2, w.weights, 0, &g0, 0);
  RigFillVec4(2, w.weights, 2, &zWeight, 0);
  RigFillVec4(2, w.weights, 4, &xWeight, 0);
  // Six consecutive items from J13 and J15 end with the pair (J18, J20), the last matrix of
  // w.unscaled. This works because J13-J20 are stored without a gap.
  RigEulerWeightNode(6, block, kEulerResults, w.unscaled, UnscaledAt(13), w.unscaled, UnscaledAt(15), w.restOffsets,
                     0, w.localOffsets, 0, w.weights, 0);

  // Euler-slide items: pairs (J2, J3), (J2, J4), (J3, J5), (J4, J6).
  RigFillMatrix(2, w.slideBases, 0, w.unscaled, UnscaledAt(2));
  RigCopyVec4(8, w.slideBases, 8, w.unscaled, UnscaledAt(3), 1, 1);
  ScaledPair(w.restOffsets, s0, block, 7);
  RigCopyVec4(8, w.restOffsets, 8, block, Reference(9), 1, 1);
  RigCopyVec4(8, w.localOffsets, 8, block, Reference(11), 1, 1);
  const S_FLOAT_VECTOR4 allWeight = {g3.z, g3.z, g3.z, 1.0f};
  RigFillVec4(2, w.weights, 0, &g1, 0);
  RigFillVec4(2, w.weights, 2, &allWeight, 0);
  RigFillVec4(2, w.gains, 0, &g2, 0);
  // Items 2 and 3 get gain 0 in x, y and z; the zero translation is borrowed for its values.
  RigFillVec4(2, w.gains, 2, &kZeroTranslation, 0);
  RigEulerSlideNode(4, block, kEulerResults + 24, w.slideBases, 0, w.unscaled, UnscaledAt(3), w.restOffsets, 0,
                    w.localOffsets, 0, w.weights, 0, w.gains, 0);
}

// Scales the chain offsets by s, points the operand record at the shared arrays, runs the node
// variant the instance selects, and publishes its 14 outputs with S0 applied on the left.
void ConstraintStage(NetworkWork& w, const RigInstance& instance, S_FLOAT_VECTOR4* block, const S_FLOAT_VECTOR4& s,
                     const S_FLOAT_VECTOR4* s0) {
  ScaledOffsets(6, w.aimOffsets, block, kChainVectorsA, s);
  ScaledOffsets(6, w.sideOffsets, block, kChainVectorsB, s);
  ScaledOffsets(2, w.blendOffsets, block, kChainVectorsC, s);
  RigFillConstraintWeights(instance.pattern, block[kRigSettings + 4].x, w.constraintWeights);

  // Value-initialised, so a field not assigned below is zero or null.
  RigConstraintOperands o{};
  o.aimCount = 6;
  o.sideCount = 6;
  o.blendCount = 2;
  o.results = w.constraintOut;
  // All six operands are views of one array; the starts below select the joints.
  o.aimParent = o.aimOrigin = o.aimTarget = o.hub = o.sideDriver1 = o.sideDriver2 = w.unscaled;
  o.aimParentStart = UnscaledAt(10);
  o.aimOriginStart = UnscaledAt(11);
  o.aimTargetStart = UnscaledAt(12);
  o.hubStart = UnscaledAt(2);
  o.sideDriver1Start = UnscaledAt(3);
  o.sideDriver2Start = UnscaledAt(4);
  o.aimParentOffset = o.aimTargetOffset = o.aimPivot = o.sidePivot1 = o.sidePivot2 = block;
  o.aimParentOffsetStart = Reference(17);
  o.aimTargetOffsetStart = Reference(18);
  o.aimPivotStart = Reference(19);
  o.sidePivot1Start = Reference(20);
  o.sidePivot2Start = Reference(21);
  o.aimOffsets = w.aimOffsets;
  o.sideOffsets = w.sideOffsets;
  o.blendOffsets = w.blendOffsets;
  o.weights = w.constraintWeights;
  if (instance.variant == RigConstraintVariant::kAlt) {
    RigConstraintNodeAlt(o);
  } else {
    RigConstraintNode(o, kBlendLimitDegrees);
  }
  // SC_i = S0 × CN_i, published as ConstraintResults 0-13.
  RigFillMatrix(14, block, kConstraintResults, s0, 0);
  RigMultiplyMatrices(14, block, kConstraintResults, w.constraintOut, 0, block, kConstraintResults);
}

// Fills constraint results 14 and 15, directly behind the 14 of ConstraintStage. Its scalars come
// from the second settings matrix, whose first lane is the h that ConstraintStage uses.
void AxisAngleStage(NetworkWork& w, S_FLOAT_VECTOR4* block, const S_FLOAT_VECTOR4* s0) {
  S_FLOAT_VECTOR4 h0, h1, h2, h3;
  RigSplitMatrixRows(1, &h0, 0, &h1, 0, &h2, 0, &h3, 0, block, kRigSettings + 4);
  ScaledPair(w.aimRests, s0, block, 22);
  RigAxisAngleNode(2, block, kConstraintResults + 56, w.unscaled, UnscaledAt(13), w.unscaled, UnscaledAt(15),
                   w.aimRests, 0, block, Reference(3), block, Reference(24), h0.y, h0.z, h1.x, h1.y, h1.z, h2.x);
}

// Binds the entry number at compile time, so a plain function pointer is enough to select an
// instance.
template <u32 kEntry>
void EvaluateRigEntry(JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* block) {
  RunRigNetwork(RigInstanceTable[kEntry - kRigNetworkFirstEntry], joints, scratch, scratchSize, block);
}

// Element r holds the evaluator of entry r + kRigNetworkFirstEntry, the same offset that the two
// lookups below subtract.
template <u32... kRows>
constexpr std::array<EvaluateSupportJointRig*, kRigNetworkEntryCount> MakeRigEntryPoints(
    std::integer_sequence<u32, kRows...>) {
  return {&EvaluateRigEntry<kRows + kRigNetworkFirstEntry>...};
}

constexpr std::array<EvaluateSupportJointRig*, kRigNetworkEntryCount> kRigEntryPoints =
    MakeRigEntryPoints(std::make_integer_sequence<u32, kRigNetworkEntryCount>{});

}  // namespace

// Returns a pointer into the static table, or null for an entry outside the inclusive range.
const RigInstance* FindRigInstance(i32 entry) {
  if (entry < kRigNetworkFirstEntry || entry > kRigNetworkLastEntry) return nullptr;
  return &RigInstanceTable[entry - kRigNetworkFirstEntry];
}

EvaluateSupportJointRig* RigNetworkEvaluator(i32 entry) {
  if (entry < kRigNetworkFirstEntry || entry > kRigNetworkLastEntry) return nullptr;
  return kRigEntryPoints[entry - kRigNetworkFirstEntry];
}

// Starts from all zeros, so a pattern sets just its own slots. For kAlt with h = 0.5, slots 2-8
// and 11 become 0.5 and the rest stay 0; for kUsual, slots 0 and 1 are 0.4 and 0.3, and 8 and 11
// are h.
void RigFillConstraintWeights(RigWeightsPattern pattern, f32 h, f32 weights[14]) {
  for (int i = 0; i < 14; ++i) weights[i] = 0.0f;
  if (pattern == RigWeightsPattern::kUsual) {
    weights[0] = 0.4f;
    weights[1] = 0.3f;
  }
  if (pattern == RigWeightsPattern::kAlt)
    for (int i = 2; i < 8; ++i) weights[i] = h;
  weights[8] = h;
  weights[11] = h;
}

// The block must be 16-byte aligned, as the kit requires, and jointCount must cover joint 87,
// since results are stored at 4 × joint. Each early return comes before the scatter, though the
// block may already hold new results.
void RunRigNetwork(const RigInstance& instance, JointPoseRecord* joints, void* scratch, u64 scratchSize, f32* blockFloats) {
  auto* block = reinterpret_cast<S_FLOAT_VECTOR4*>(blockFloats);
  RigBeginScratch(scratch, scratchSize);
  auto* gathered = static_cast<S_FLOAT_VECTOR4*>(RigAllocScratch(nullptr, u64{instance.jointCount} * 64));
  // The network reads joints 2-6 and 10-20 only, and slots 62-87 are
  // overwritten by its results: the gather stops after joint 20, and a
  // secondary joint is gathered only when its result is unusable.
  if (!gathered || !RigGatherJoints(kRigLastReadJoint + 1, gathered, 0, joints, 0, instance.mask)) return;
  auto* work = static_cast<NetworkWork*>(RigAllocScratch(nullptr, sizeof(NetworkWork)));
  if (!work) return;

  // U(Jk) of the 16 read joints, once for all stages.
  RigCopyVec4(20, work->unscaled, UnscaledAt(2), gathered, 4 * 2, 1, 1);
  RigCopyVec4(44, work->unscaled, UnscaledAt(10), gathered, 4 * 10, 1, 1);
  RigDecomposeMatrices(kUnscaledCount, nullptr, 0, work->axisAngles, 0, work->translations, 0, work->unscaled, 0);
  // Rebuilding with unit scale drops the scale and keeps rotation and translation. Writing over
  // the source is fine because the parts were stored separately.
  RigComposeMatrices(kUnscaledCount, work->unscaled, 0, &kUnitScale, 0, work->axisAngles, 0, work->translations, 0, 0,
                     1, 1);

  // s and S0 from R0, once for all stages (lane w of s is never read).
  S_FLOAT_VECTOR4 s = {0.0f, 0.0f, 0.0f, 0.0f};
  // The row lengths of R0 become a pure scale matrix: lengths of 2 give S0 a diagonal of 2, 2, 2,
  // 1.
  RigExtractScales(1, &s, 0, block, Reference(0));
  S_FLOAT_VECTOR4 s0[4];
  RigComposeMatrices(1, s0, 0, &s, 0, &kZeroRotation, 0, &kZeroTranslation, 0, 0, 0, 0);

  EulerStages(*work, block, s0);
  ConstraintStage(*work, instance, block, s, s0);
  AxisAngleStage(*work, block, s0);

  for (i32 i = 0; i < static_cast<i32>(kRigSecondaryJointCount); ++i) {
    const i32 joint = kRigFirstSecondaryJoint + i;
    const S_FLOAT_VECTOR4* result = block + kSecondarySource[i];
    // One unusable result does not cost the others: that joint's current pose is gathered in its
    // place, so the scatter still has a pose for all 26 slots.
    if (UsableResult(result)) {
      RigCopyVec4(4, gathered, 4 * joint, result, 0, 1, 1);
    } else if (!RigGatherJoints(1, gathered, 4 * joint, joints, joint, instance.mask)) {
      return;
    }
  }
  (void)RigScatterJoints(kRigSecondaryJointCount, joints, kRigFirstSecondaryJoint, gathered,
                         4 * kRigFirstSecondaryJoint, instance.mask);
}
