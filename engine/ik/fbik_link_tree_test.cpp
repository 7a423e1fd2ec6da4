// Full-body IK link trees on the humanoid fixture: the build, constraint
// rows, weights and bias, the damped least-squares step against a
// double-precision reference, convergence, and the mass model of the
// dynamic tree.
#include "engine/ik/fbik_link_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/ik/fbik_dynamic.h"
#include "engine/ik/fbik_test_tree.h"
#include "engine/ik/ik_vector.h"

namespace fbik_link_tree_test {

namespace ft = orgl::fbik_test;
using orgl::FbIkConstraint;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;
using orgl::S_JOINT_TRANSFORM;

// Fields left unset stay zero from the value initialisation, so the effector sits at the link's
// own origin and no frame is applied. Each set bit of the mask asks for one row: the default 7
// gives three, 5 gives two. For an orientation constraint the target carries a quaternion.
FbIkConstraint Constraint(orgl::FbIkConstraintKind kind, u32 link, S_FLOAT_VECTOR4 target, u8 mask = 7) {
  FbIkConstraint c{};
  c.offsetOrientation = {0, 0, 0, 1};
  c.linkOrdinal = link;
  c.target = target;
  c.componentMask = mask;
  c.kind = kind;
  c.weight = 1.0f;
  c.gain = 1.0f;
  return c;
}

// Takes a copy, so the snapshot keeps its values while the pose is solved or changed. SameLocals
// and the Jacobian test rely on that.
std::vector<S_JOINT_TRANSFORM> Locals(const orgl::CPose* pose) {
  return {pose->m_local, pose->m_local + pose->m_jointCount};
}

// Compares bytes rather than values, so even a transform rewritten with a tiny rounding difference
// counts as a change. The snapshot must hold at least as many joints as the pose.
bool SameLocals(const std::vector<S_JOINT_TRANSFORM>& a, const orgl::CPose* pose) {
  for (u32 j = 0; j < pose->m_jointCount; ++j) {
    if (std::memcmp(&a[j], &pose->m_local[j], sizeof(S_JOINT_TRANSFORM)) != 0) return false;
  }
  return true;
}

f32 Distance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) { return orgl::ik::Length(orgl::ik::Sub(a, b)); }

TEST(FbIkLinkTree, BuildLaysTheLinks) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->m_dofCount, ft::kHumanoidDofs);
  EXPECT_EQ(tree->m_linkCount, 16);
  // The dynamic tree overrides the base kind of 1, so this also shows which class MakeTree builds.
  EXPECT_EQ(tree->GetTreeKind(), 2u);
  EXPECT_STREQ(tree->GetClassName(), "CFbIkDynamicLinkTree");
  // Root translations take the translation weights, its rotations the rotation weight.
  for (i32 j = 0; j < 3; ++j) EXPECT_EQ(tree->m_defaultWeights[j], 2.0f);
  for (i32 j = 3; j < 6; ++j) EXPECT_EQ(tree->m_defaultWeights[j], 1.0f);
  EXPECT_EQ(tree->m_links[0]->m_parent, orgl::kFbIkNoLink);
  EXPECT_EQ(tree->m_links[ft::kLElbow]->m_parent, ft::kLShoulder);
  // The root takes DOFs 0 to 5, three translations and then three rotations, so link 1 begins at
  // 6.
  EXPECT_EQ(tree->m_firstDof[1], 6u);
  // DOFs are numbered in link order: the root's 6, then three for each of the four links between
  // root and elbow, puts the elbow's hinge at DOF 18.
  EXPECT_EQ(tree->m_firstDof[ft::kLElbow], 6u + 3 * 4);
  // The longest bone is a shin (42, 2); the heaviest link the hips.
  EXPECT_FLOAT_EQ(tree->m_positionScale, 1.0f / std::sqrt(42.0f * 42.0f + 4.0f));
  // The scale is the reciprocal of the largest link mass, here 12.
  EXPECT_FLOAT_EQ(tree->m_massScale, 1.0f / 12.0f);
  // An excluded ordinal of -1 means that no link is excluded from the centre of mass columns.
  EXPECT_EQ(tree->m_excluded[0], -1);
}

TEST(FbIkLinkTree, BuildRefusesBadTables) {
  struct Case {
    const char* what;
    void (*spoil)(ft::Humanoid&);
  };
  // Each entry spoils one thing in an otherwise valid humanoid, so a refusal can be put down to
  // that entry. The last one concerns the mass table, which the dynamic tree's Build takes on top
  // of the base arguments.
  const Case cases[] = {
      {"node outside the pose", [](ft::Humanoid& h) { h.nodes[5] = 16; }},
      {"negative node", [](ft::Humanoid& h) { h.nodes[5] = -1; }},
      {"two links on one node", [](ft::Humanoid& h) { h.nodes[5] = 4; }},
      {"parent link after its child", [](ft::Humanoid& h) { std::swap(h.nodes[1], h.nodes[2]); }},
      {"missing record", [](ft::Humanoid& h) { h.joints[3].linkOrdinal = 99; }},
      {"bad kind", [](ft::Humanoid& h) { h.joints[3].kind = static_cast<orgl::FbIkJointKind>(4); }},
      {"missing mass", [](ft::Humanoid& h) { h.masses[7].linkOrdinal = 42; }},
  };
  for (const Case& c : cases) {
    ft::Humanoid h;
    // The tree is created empty and Build is called directly, so the same object can be examined
    // after the refusal.
    ft::TreeHandle tree(orgl::CFbIkDynamicLinkTree::Create(h.heap()));
    ASSERT_TRUE(tree);
    // The baseline is counted with the empty tree already alive; whatever exceeds it later was
    // allocated by Build.
    const u32 blocks = h.heap()->CountUsedBlocks();
    c.spoil(h);
    EXPECT_FALSE(tree->Build(h.pose(), h.nodes, ft::kHumanoidNodes, ft::HumanoidParams(), h.joints, h.masses))
        << c.what;
    EXPECT_EQ(tree->m_linkCount, 0) << c.what;
    EXPECT_EQ(tree->m_pose, nullptr) << c.what;
    // The count is back at the creator's single reference, so a failed Build gives up its hold on
    // the pose.
    EXPECT_EQ(h.pose()->GetRefCount(), 1u) << c.what;
    EXPECT_LE(h.heap()->CountUsedBlocks(), blocks + 5) << c.what;  // at most the solver matrices stay
  }
}

TEST(FbIkLinkTree, EmptyConstraintListLeavesThePose) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  const auto before = Locals(h.pose());
  // With no rows there is nothing to solve, and Iterate reports false rather than an empty
  // success.
  EXPECT_FALSE(tree->Iterate(nullptr, 0, nullptr, 0));
  // The cast selects the base class's two-argument Iterate, which takes no dynamic constraints;
  // both entry points must refuse an empty list.
  EXPECT_FALSE(static_cast<orgl::CFbIkLinkTree*>(tree.get())->Iterate(nullptr, 0));
  EXPECT_TRUE(SameLocals(before, h.pose()));
}

// One row with J[0][0] = 1 (root x, weight 2) and the given right-hand side.
void OneRow(orgl::CFbIkLinkTree* tree, f32 rhs) {
  // Building from an empty list drops the rows of an earlier call, so the appended row gets index
  // 0 even when this helper runs twice on one tree. A failed ASSERT here returns from the helper,
  // not from the calling test.
  ASSERT_TRUE(orgl::BuildConstraintRows(tree, nullptr, 0));
  i32 first = -1;
  ASSERT_TRUE(tree->AppendRows(1, &first));
  ASSERT_EQ(first, 0);
  tree->m_jacobian.at(0, 0) = 1.0f;
  tree->m_rhs.data[0] = rhs;
}

TEST(FbIkLinkTree, DampingGrowsWithTheError) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  OneRow(tree.get(), 188.49556f);  // 2π × 30
  ASSERT_TRUE(tree->SolveStep());
  // The system is JW⁻¹Jᵀ + λ²I. J is 1 and the weight 2, which gives 0.5. λ is |r| / (2π × damping
  // scale) = 188.49556 / (2π × 30) = 1, which adds 1.
  EXPECT_EQ(tree->m_system.at(0, 0), 0.5f + 1.0f);
  OneRow(tree.get(), 0.0f);
  ASSERT_TRUE(tree->SolveStep());
  // A zero right-hand side makes λ zero, so the undamped 0.5 is left.
  EXPECT_EQ(tree->m_system.at(0, 0), 0.5f);
  EXPECT_EQ(tree->m_dofRates.data[0], 0.0f);
}

TEST(FbIkLinkTree, ZeroRowAndZeroErrorAskForNoUpdate) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  // Limit correction and rest return both feed the bias, which is added to the solution. With them
  // off, the rates checked below come from the solve alone.
  tree->m_limitCorrection = tree->m_restReturn = 0;
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), nullptr, 0));
  i32 first = 0;
  ASSERT_TRUE(tree->AppendRows(2, &first));
  // DOF 7 belongs to link 1. Row 1 has no entries and λ is zero, so the second row and column of
  // the system are zero and the matrix is singular; the step must still succeed and yield zeros.
  tree->m_jacobian.at(0, 7) = 1.0f;  // row 1 stays zero, r stays zero
  ASSERT_TRUE(tree->SolveStep());
  for (i32 j = 0; j < tree->m_dofCount; ++j) EXPECT_EQ(tree->m_dofRates.data[j], 0.0f);
}

TEST(FbIkLinkTree, OverRelaxationStartsFromThePreviousSolutionOfTheSameSize) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  // The default mode is LU, so over-relaxation has to be chosen explicitly for m_previous to
  // matter as a starting point.
  tree->m_solverMode = orgl::kFbIkSolveSor;
  const FbIkConstraint c = Constraint(orgl::kFbIkPosition, ft::kLWrist, {70, 120, 20, 0});
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &c, 1));
  ASSERT_TRUE(tree->SolveStep());
  // The constraint has three rows, so the solution has three values. They are copied because the
  // next solve overwrites m_previous.
  const std::vector<f32> first(tree->m_previous.data, tree->m_previous.data + 3);

  // Same rows again: ten more sweeps from where the last solve ended.
  ASSERT_TRUE(tree->SolveStep());
  orgl::FbIkMatrix expected;
  expected.allocator = h.heap();
  ASSERT_TRUE(orgl::Resize(&expected, 3, 1));
  for (i32 i = 0; i < 3; ++i) expected.data[i] = first[i];
  // The last argument says whether the sweeps start from the contents of the solution matrix. True
  // here repeats the warm start from the copied first result.
  ASSERT_TRUE(orgl::FbIkSolveSor(tree->m_system, tree->m_rhs, &expected, true));
  for (i32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(tree->m_previous.data[i], expected.data[i]);

  // A different row count starts from zero.
  const FbIkConstraint two = Constraint(orgl::kFbIkPosition, ft::kLWrist, {70, 120, 20, 0}, 3);
  // Mask 3 gives two rows against the three solved before, so the stored solution no longer fits.
  // The reference therefore passes false and starts from zero.
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &two, 1));
  ASSERT_TRUE(tree->SolveStep());
  ASSERT_TRUE(orgl::FbIkSolveSor(tree->m_system, tree->m_rhs, &expected, false));
  for (i32 i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(tree->m_previous.data[i], expected.data[i]);
  // The matrix took its storage from the fixture's heap and is released by hand while that heap is
  // still alive.
  orgl::FreeMatrix(&expected);
}

TEST(FbIkConstraintRows, DesiredRates) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  tree->m_limitCorrection = tree->m_restReturn = 0;  // b = 0
  // Linear rows and their right-hand sides are multiplied by the position scale. Dividing by it
  // below brings the values back to pose units per second.
  const f32 c = tree->m_positionScale;
  const S_FLOAT_VECTOR4 wrist = h.World(ft::kLWrist);
  const f32 s = tree->m_stepTime;

  // An error rate of 30 along x, clamped to 10 when that is the limit.
  for (f32 limit : {0.0f, 10.0f}) {
    // Zero stands for no limit, so the same target is tried first unclamped and then clamped.
    tree->m_maxPositionErrorRate = limit;
    // The target lies 30 steps' worth away: about 0.5 units at a step of 1/60. Error over step
    // time then gives the rate of 30.
    const FbIkConstraint p = Constraint(orgl::kFbIkPosition, ft::kLWrist, {wrist.x + 30 * s, wrist.y, wrist.z, 0});
    ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &p, 1));
    ASSERT_EQ(tree->m_jacobian.rows, 3);
    EXPECT_NEAR(tree->m_rhs.data[0] / c, limit > 0 ? 10.0f : 30.0f, 1e-3f);
    EXPECT_NEAR(tree->m_rhs.data[1], 0.0f, 1e-6f);
  }

  // An orientation already within ε of its target: rows, rate zero.
  const S_FLOAT_QUATERNION turned = orgl::ik::AxisAngle({0, 0, 1, 0}, 5e-6f);
  const FbIkConstraint o = Constraint(orgl::kFbIkOrientation, ft::kHead, turned);
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &o, 1));
  ASSERT_EQ(tree->m_jacobian.rows, 3);
  // The comparison is exact on purpose: without the cut-off, 5e-6 over a step of 1/60 would give a
  // rate of about 3e-4.
  for (i32 i = 0; i < 3; ++i) EXPECT_EQ(tree->m_rhs.data[i], 0.0f);
  // Off by 0.3 about y: rate 0.3 / step about y, rotation rows carry the axes.
  const FbIkConstraint o2 = Constraint(orgl::kFbIkOrientation, ft::kHead, orgl::ik::AxisAngle({0, 1, 0, 0}, 0.3f));
  tree->m_maxAngularRate = 0.0f;
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &o2, 1));
  // 0.3 radians over a step of 1/60 is a rate of 18 about y. Unlike linear rows, rotation rows
  // carry no position scale, so nothing is divided out.
  EXPECT_NEAR(tree->m_rhs.data[1], 0.3f / s, 1e-2f);
  EXPECT_EQ(tree->m_jacobian.at(1, 4), 1.0f);  // root rotation about y
  EXPECT_EQ(tree->m_jacobian.at(1, 0), 0.0f);  // root translation: none

  // An empty mask adds nothing; a bad kind or link fails with no rows.
  const FbIkConstraint empty = Constraint(orgl::kFbIkPosition, ft::kLWrist, {}, 0);
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &empty, 1));
  EXPECT_EQ(tree->m_jacobian.rows, 0);
  // Links run from 0 to 15, so 16 is one past the end. The valid constraint comes first to show
  // that rows already made for it are dropped when a later one fails.
  FbIkConstraint bad[2] = {Constraint(orgl::kFbIkPosition, ft::kLWrist, {}), Constraint(orgl::kFbIkPosition, 16, {})};
  EXPECT_FALSE(orgl::BuildConstraintRows(tree.get(), bad, 2));
  EXPECT_EQ(tree->m_jacobian.rows, 0);
  bad[1] = Constraint(static_cast<orgl::FbIkConstraintKind>(5), 1, {});
  EXPECT_FALSE(orgl::BuildConstraintRows(tree.get(), bad, 2));
  EXPECT_EQ(tree->m_jacobian.rows, 0);

  // With a frame the rows are the frame's rows of the vectors.
  FbIkConstraint framed = Constraint(orgl::kFbIkLinearVelocity, ft::kLWrist, {1, 2, 3, 0}, 5);
  framed.frameFlag = 1;
  // The frame permutes the axes: row 0 picks z, row 1 picks x and row 2 picks y. For the target
  // (1, 2, 3) the selected rows thus give 3 and 2.
  framed.frame[0] = {0, 0, 1, 0};
  framed.frame[1] = {1, 0, 0, 0};
  framed.frame[2] = {0, 1, 0, 0};
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &framed, 1));
  ASSERT_EQ(tree->m_jacobian.rows, 2);
  EXPECT_NEAR(tree->m_rhs.data[0] / c, 3.0f, 1e-4f);  // frame row 0 · target
  EXPECT_NEAR(tree->m_rhs.data[1] / c, 2.0f, 1e-4f);  // frame row 2 · target
  EXPECT_FLOAT_EQ(tree->m_jacobian.at(1, 1), c);      // root y translation through frame row 2
}

TEST(FbIkConstraintRows, WeightsNearLimits) {
  // The left elbow's hinge is limited to [−2.6, 2.6].
  struct Case {
    f32 angle, weight, bias;
  };
  // The weight climbs from the default 1 at 15° inside the limit to 4 at the limit, so 7.5° gives
  // the midpoint 2.5. Past it, the 0.1 radian excess is to be undone in one step: -0.1 / (1/60) =
  // -6.
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},                    // far inside: the default
      {2.6f - 0.2617994f, 1.0f, 0.0f},       // 15° inside: still the default
      {2.6f - 0.1308997f, 2.5f, 0.0f},       // 7.5° inside: halfway
      {2.7f, 4.0f, -0.1f / (1.0f / 60.0f)},  // past the limit: 4× and a bias back
  };
  for (const Case& c : cases) {
    ft::Humanoid h;
    ft::TreeHandle tree(h.MakeTree());
    ASSERT_TRUE(tree);
    // The angle is set after the tree is built, because weights and bias are worked out from the
    // current pose when the rows are built.
    orgl::SetLocalTransform(h.pose(), ft::kLElbow,
                            {ft::kHumanoid[ft::kLElbow].local, orgl::ik::AxisAngle({0, 0, 1, 0}, c.angle), {1, 1, 1, 1}});
    ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), nullptr, 0));
    const u32 dof = tree->m_firstDof[ft::kLElbow];
    EXPECT_NEAR(tree->m_weights.data[dof], c.weight, 1e-3f) << c.angle;
    EXPECT_NEAR(tree->m_bias.data[dof], c.bias, 1e-2f) << c.angle;
    EXPECT_EQ(tree->m_weights.data[0], 2.0f);  // root DOFs keep their defaults
  }
}

TEST(FbIkConstraintRows, WeightsOnlyKeepsThePreviousBias) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  // Seeds each DOF with its own value, so a bias that was cleared, recomputed or shifted would
  // show.
  for (i32 j = 0; j < tree->m_dofCount; ++j) tree->m_bias.data[j] = 0.01f * static_cast<f32>(j);
  tree->m_weightsOnly = 1;
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), nullptr, 0));
  for (i32 j = 0; j < tree->m_dofCount; ++j) {
    EXPECT_EQ(tree->m_bias.data[j], 0.01f * static_cast<f32>(j));
    EXPECT_EQ(tree->m_weights.data[j], tree->m_defaultWeights[j]);
  }
  tree->m_weightsOnly = 0;
  tree->m_limitCorrection = tree->m_restReturn = 0;
  // With the flag off the bias is written again, and as both of its sources are disabled, DOF 7
  // drops from the seeded 0.07 to zero.
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), nullptr, 0));
  EXPECT_EQ(tree->m_bias.data[7], 0.0f);
}

// dq = W⁻¹Jᵀ(JW⁻¹Jᵀ + λ²I)⁻¹r + b over the active DOFs, in double precision.
std::vector<f64> ReferenceStep(const orgl::CFbIkLinkTree& tree) {
  const i32 m = tree.m_jacobian.rows, n = tree.m_dofCount;
  // Inactive columns read as zero here, so they drop out of the sums without renumbering. The tree
  // packs its active columns into a smaller matrix instead; both must give the same system.
  auto J = [&](i32 r, i32 j) { return tree.m_dofActive[j] ? f64{tree.m_jacobian.at(r, j)} : 0.0; };
  f64 norm = 0;
  for (i32 i = 0; i < m; ++i) norm += f64{tree.m_rhs.data[i]} * tree.m_rhs.data[i];
  // The damping follows the length of the whole right-hand side, so it fades as the error does.
  const f64 lambda = std::sqrt(norm) / (2.0 * 3.14159265358979 * tree.m_dampingScale);
  // An augmented matrix stored by rows: m columns for the system and one more for the right-hand
  // side, hence the stride of m + 1.
  std::vector<f64> a(m * (m + 1));
  for (i32 i = 0; i < m; ++i) {
    for (i32 k = 0; k < m; ++k) {
      f64 sum = i == k ? lambda * lambda : 0.0;
      // W is diagonal, so its inverse is a division by the DOF's weight. A weight of zero would
      // make the sum infinite or undefined.
      for (i32 j = 0; j < n; ++j) sum += J(i, j) * J(k, j) / tree.m_weights.data[j];
      a[i * (m + 1) + k] = sum;
    }
    a[i * (m + 1) + m] = tree.m_rhs.data[i];
  }
  for (i32 k = 0; k < m; ++k) {  // Gauss-Jordan with partial pivoting
    i32 p = k;
    for (i32 i = k + 1; i < m; ++i) {
      if (std::fabs(a[i * (m + 1) + k]) > std::fabs(a[p * (m + 1) + k])) p = i;
    }
    // The swap runs through column m so that the right-hand side moves with its equation.
    for (i32 j = 0; j <= m; ++j) std::swap(a[k * (m + 1) + j], a[p * (m + 1) + j]);
    // Rows above the pivot are cleared as well as those below, which leaves a diagonal matrix and
    // needs no back substitution.
    for (i32 i = 0; i < m; ++i) {
      if (i == k) continue;
      const f64 f = a[i * (m + 1) + k] / a[k * (m + 1) + k];
      for (i32 j = k; j <= m; ++j) a[i * (m + 1) + j] -= f * a[k * (m + 1) + j];
    }
  }
  std::vector<f64> dq(n);
  for (i32 j = 0; j < n; ++j) {
    f64 sum = 0;
    // The pivots were not scaled to 1, so each unknown is its right-hand side over its diagonal
    // entry. Multiplying by Jᵀ takes the row solution back to the DOFs.
    for (i32 i = 0; i < m; ++i) sum += J(i, j) * a[i * (m + 1) + m] / a[i * (m + 1) + i];
    // The bias is added outside the active test, so an inactive DOF still moves at its bias rate.
    dq[j] = (tree.m_dofActive[j] ? sum / tree.m_weights.data[j] : 0.0) + tree.m_bias.data[j];
  }
  return dq;
}

TEST(FbIkLinkTree, SolveStepMatchesTheDampedLeastSquaresSolution) {
  for (u32 seed : {1u, 2u, 3u}) {
    for (u32 mode : {orgl::kFbIkSolveLu}) {
      ft::Humanoid h;
      std::mt19937 rng(seed);
      std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
      for (u32 j = 1; j < 10; ++j) {
        // The z component is at least 1 after the shift by 2, so the axis cannot have zero length
        // when it is normalised below.
        const S_FLOAT_VECTOR4 axis = orgl::ik::Scale({unit(rng), unit(rng), unit(rng) + 2.0f, 0}, 1.0f);
        const f32 len = orgl::ik::Length(axis);
        orgl::SetLocalTransform(h.pose(), j,
                                {ft::kHumanoid[j].local, orgl::ik::AxisAngle(orgl::ik::Scale(axis, 1 / len), 0.4f * unit(rng)),
                                 {1, 1, 1, 1}});
      }
      ft::TreeHandle tree(h.MakeTree(10));
      ASSERT_TRUE(tree);
      tree->m_solverMode = mode;
      for (i32 j = 0; j < tree->m_dofCount; ++j) {
        // Weights fall between 0.25 and 2.25: positive, since they are divided by, and uneven, so
        // a weight applied to the wrong DOF shows up.
        tree->m_defaultWeights[j] = 1.25f + unit(rng);
        tree->m_bias.data[j] = 0.5f * unit(rng);
      }
      // One root rotation and one DOF of link 2 are switched off, so the packed active columns no
      // longer line up with the DOF numbers and the mapping back is tested.
      tree->m_dofActive[4] = tree->m_dofActive[11] = 0;
      // Without this flag, building the rows would replace the random bias set above.
      tree->m_weightsOnly = 1;
      const FbIkConstraint constraints[] = {
          Constraint(orgl::kFbIkPosition, ft::kHead, {5, 160, 8, 0}),
          Constraint(orgl::kFbIkOrientation, ft::kLWrist, orgl::ik::AxisAngle({0, 1, 0, 0}, 0.5f), 6),
          Constraint(orgl::kFbIkPosition, ft::kRWrist, {-60, 130, 15, 0}, 5),
      };
      ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), constraints, 3));
      // Three rows for the full mask, then two each for masks 6 and 5.
      ASSERT_EQ(tree->m_jacobian.rows, 7);
      const std::vector<f64> expected = ReferenceStep(*tree);
      ASSERT_TRUE(tree->SolveStep());
      // The tolerance is relative to the largest expected rate, so small DOFs are not held to a
      // precision the single-precision solve cannot give.
      f64 scale = 0;
      for (f64 v : expected) scale = std::fmax(scale, std::fabs(v));
      for (i32 j = 0; j < tree->m_dofCount; ++j) {
        EXPECT_NEAR(tree->m_dofRates.data[j], expected[j], 1e-4 * scale) << "seed " << seed << " dof " << j;
      }
      EXPECT_EQ(tree->m_dofRates.data[4], tree->m_bias.data[4]);  // inactive: the bias alone
    }
  }
}

// Each Jacobian column is the effector's velocity per unit rate of its DOF:
// a small rate integrated by ApplyToPose moves the effector by the column.
TEST(FbIkLinkTree, JacobianColumnsMatchTheIntegratedMotion) {
  ft::Humanoid h;
  const S_FLOAT_VECTOR4 kX{1, 0, 0, 0}, kZ{0, 0, 1, 0};
  auto turn = [&](u32 node, S_FLOAT_QUATERNION q) {
    orgl::SetLocalTransform(h.pose(), node, {ft::kHumanoid[node].local, q, {1, 1, 1, 1}});
  };
  // Poses every joint kind allows without projection.
  turn(ft::kHips, orgl::ik::AxisAngle(orgl::ik::Scale({1, 2, 2, 0}, 1.0f / 3.0f), 0.3f));
  turn(ft::kChest, orgl::ik::AxisAngle(orgl::ik::Scale({2, 1, 2, 0}, 1.0f / 3.0f), 0.2f));
  turn(ft::kLShoulder, orgl::ik::AxisAngle(orgl::ik::Scale({0, 3, 4, 0}, 0.2f), -0.6f));
  turn(ft::kLElbow, orgl::ik::AxisAngle(kZ, 0.9f));
  turn(ft::kLWrist, orgl::ik::Mul(orgl::ik::AxisAngle(kZ, 0.3f), orgl::ik::AxisAngle(kX, -0.4f)));
  orgl::FbIkLinkTreeParams params = ft::HumanoidParams();
  // An anchor away from zero brings the root anchor into the check of the root's columns.
  params.rootAnchor = {2, -5, 1, 0};
  ft::TreeHandle tree(orgl::CFbIkDynamicLinkTree::Create(h.heap()));
  ASSERT_TRUE(tree);
  ASSERT_TRUE(tree->Build(h.pose(), h.nodes, ft::kHumanoidNodes, params, h.joints, h.masses));
  tree->m_limitCorrection = tree->m_restReturn = 0;
  // With a step of one second, the displacement equals the rate, and dividing it by kRate gives
  // the velocity per unit rate.
  tree->m_stepTime = 1.0f;
  FbIkConstraint c = Constraint(orgl::kFbIkLinearVelocity, ft::kLWrist, {}, 7);
  // The effector is held off the wrist's origin. At the origin, turning the wrist would not move
  // it and those columns would be zero.
  c.offset = {6, 2, -3, 0};
  ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), &c, 1));
  const f32 scale = tree->m_positionScale;
  // Follows the pose's current state: the offset turns with the wrist, then its translation is
  // added.
  auto effector = [&] {
    const S_JOINT_TRANSFORM& w = *orgl::GetWorldMatrix(h.pose(), ft::kLWrist);
    return orgl::ik::Add(w.translation, orgl::ik::Rotate(w.rotation, c.offset));
  };
  const S_FLOAT_VECTOR4 start = effector();
  const auto rest = Locals(h.pose());
  constexpr f32 kRate = 1e-3f;
  u32 checked = 0;
  for (u32 link : {u32{ft::kHips}, u32{ft::kSpine}, u32{ft::kChest}, u32{ft::kLShoulder}, u32{ft::kLElbow},
                   u32{ft::kLWrist}}) {
    const u32 first = tree->m_firstDof[link], count = tree->m_links[link]->m_joint->GetDofCount();
    for (u32 j = first; j < first + count; ++j) {
      // The rates are written straight into the tree, bypassing SolveStep, so ApplyToPose
      // integrates a single DOF at a time.
      for (i32 k = 0; k < tree->m_dofCount; ++k) tree->m_dofRates.data[k] = k == static_cast<i32>(j) ? kRate : 0.0f;
      ASSERT_TRUE(tree->ApplyToPose());
      const S_FLOAT_VECTOR4 moved = orgl::ik::Scale(orgl::ik::Sub(effector(), start), 1.0f / kRate);
      for (u32 r = 0; r < 3; ++r) {
        const f32 column = tree->m_jacobian.at(static_cast<i32>(r), static_cast<i32>(j)) / scale;
        // The allowance covers the curvature of a finite step and float rounding. Near a
        // coordinate of 130, neighbouring floats are about 1.5e-5 apart, which becomes 0.015 after
        // the division by 1e-3.
        EXPECT_NEAR((&moved.x)[r], column, 0.02f + 0.01f * std::fabs(column)) << "dof " << j << " row " << r;
      }
      // Puts the pose back, because each column is measured from the same start; otherwise the
      // motions would add up.
      for (u32 n = 0; n < ft::kHumanoidNodes; ++n) orgl::SetLocalTransform(h.pose(), n, rest[n]);
      ++checked;
    }
  }
  // Hips 6, spine 3, chest 3, shoulder 3, elbow 1 and wrist 2 make 18 columns, which guards
  // against a loop that checked nothing.
  EXPECT_EQ(checked, 6u + 3 + 3 + 3 + 1 + 2);
  // Other limbs' DOFs do not move the left wrist.
  EXPECT_EQ(tree->m_jacobian.at(0, static_cast<i32>(tree->m_firstDof[ft::kRShoulder])), 0.0f);
}

TEST(FbIkLinkTree, ReachesAPositionTargetWithAFourLinkArm) {
  ft::Humanoid h;
  const i32 nodes[4] = {ft::kChest, ft::kLShoulder, ft::kLElbow, ft::kLWrist};
  // Three joint records for four links: the root has none. Masses are needed for all four.
  orgl::FbIkJointRecord joints[3];
  orgl::FbIkLinkMass masses[4];
  for (u32 i = 0; i < 4; ++i) {
    masses[i] = ft::HumanoidMass(static_cast<u32>(nodes[i]));
    // The helpers fill in data by humanoid node, but this tree numbers its links 0 to 3, so the
    // ordinals are rewritten to match.
    masses[i].linkOrdinal = i;
    if (i > 0) {
      joints[i - 1] = ft::HumanoidJoint(static_cast<u32>(nodes[i]));
      joints[i - 1].linkOrdinal = i;
    }
  }
  ft::TreeHandle tree(orgl::CFbIkDynamicLinkTree::Create(h.heap()));
  ASSERT_TRUE(tree);
  ASSERT_TRUE(tree->Build(h.pose(), nodes, 4, ft::HumanoidParams(), joints, masses));
  for (i32 j = 0; j < 6; ++j) tree->m_dofActive[j] = 0;  // the chest stays: the arm must bend
  tree->m_iterationCount = 20;
  const S_FLOAT_VECTOR4 shoulder = h.World(ft::kLShoulder);
  // The target is about 40.3 units from the shoulder: √(900 + 625 + 100).
  const S_FLOAT_VECTOR4 target = orgl::ik::Add(shoulder, {30, -25, 10, 0});
  // Link 3 is the wrist in this small tree; the humanoid's own wrist ordinal would lie outside it.
  const FbIkConstraint reach = Constraint(orgl::kFbIkPosition, 3, target);
  ASSERT_TRUE(static_cast<orgl::CFbIkLinkTree*>(tree.get())->Iterate(&reach, 1));
  EXPECT_LT(Distance(h.World(ft::kLWrist), target), 0.1f);
  EXPECT_LT(Distance(h.World(ft::kLShoulder), shoulder), 1e-3f);
  // Joints only rotate, so the upper arm must keep its length of 28 however many steps are
  // integrated.
  EXPECT_NEAR(Distance(h.World(ft::kLElbow), h.World(ft::kLShoulder)), 28.0f, 1e-3f);
}

TEST(FbIkLinkTree, RatesThatAreNotFiniteNeverReachThePose) {
  ft::Humanoid h;
  // Records begin with link 1, so a link's record sits one place lower. The weight is spoiled
  // before MakeTree because the tree takes its default weights when it is built.
  h.joints[ft::kLElbow - 1].weight = 0.0f;  // W⁻¹ is infinite
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  const auto before = Locals(h.pose());
  const FbIkConstraint reach = Constraint(orgl::kFbIkPosition, ft::kLWrist, {50, 120, 20, 0});
  // The failure has to come before the write-back; the bytewise comparison below shows that no
  // joint was partly updated.
  EXPECT_FALSE(tree->Iterate(&reach, 1, nullptr, 0));
  EXPECT_TRUE(SameLocals(before, h.pose()));
}

TEST(FbIkLinkTree, ProjectionRemovesRotationOffTheHingeAxis) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  orgl::SetLocalTransform(h.pose(), ft::kLElbow,
                          {ft::kHumanoid[ft::kLElbow].local,
                           orgl::ik::Mul(orgl::ik::AxisAngle({1, 0, 0, 0}, 0.3f), orgl::ik::AxisAngle({0, 0, 1, 0}, 0.6f)),
                           {1, 1, 1, 1}});
  tree->ProjectJointConstraints();
  // Projection moves nodes, so mass data computed earlier no longer fits the pose and has to be
  // marked stale.
  EXPECT_EQ(tree->m_centreStale, 1);
  const S_FLOAT_QUATERNION q = orgl::GetWorldMatrix(h.pose(), ft::kLElbow)->rotation;
  // The ancestors are unrotated, so the elbow's world rotation equals its local one. A pure hinge
  // turn leaves the z axis where it was.
  EXPECT_NEAR(orgl::ik::Rotate(q, {0, 0, 1, 0}).z, 1.0f, 1e-5f);
  // A quaternion stores the sine of half the angle: the 0.6 radian turn gives sin(0.3), about
  // 0.2955.
  EXPECT_NEAR(q.z, std::sin(0.3f), 1e-4f);  // the turn about z stays
}

// ---- dynamic tree ----------------------------------------------------------------

TEST(FbIkDynamicLinkTree, CentreOfMassIsTheMassWeightedMean) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  // Turning one arm makes the rotated centre offsets count and breaks the left-right symmetry that
  // could hide an error.
  orgl::SetLocalTransform(h.pose(), ft::kLShoulder,
                          {ft::kHumanoid[ft::kLShoulder].local, orgl::ik::AxisAngle({0, 0, 1, 0}, -1.0f), {1, 1, 1, 1}});
  f64 sum[3] = {0, 0, 0}, mass = 0;
  for (u32 j = 0; j < ft::kHumanoidNodes; ++j) {
    const S_JOINT_TRANSFORM& w = *orgl::GetWorldMatrix(h.pose(), j);
    const S_FLOAT_VECTOR4 c = orgl::ik::Add(w.translation, orgl::ik::Rotate(w.rotation, h.masses[j].centreOffset));
    sum[0] += f64{h.masses[j].mass} * c.x, sum[1] += f64{h.masses[j].mass} * c.y, sum[2] += f64{h.masses[j].mass} * c.z;
    mass += h.masses[j].mass;
  }
  const S_FLOAT_VECTOR4 com = tree->ComputeCentreOfMass(h.pose());
  EXPECT_NEAR(com.x, sum[0] / mass, 1e-3);
  EXPECT_NEAR(com.y, sum[1] / mass, 1e-3);
  EXPECT_NEAR(com.z, sum[2] / mass, 1e-3);
  EXPECT_EQ(com.w, 0.0f);
  tree->UpdateMassProperties(false);
  // The root's subtree is the whole body, so its accumulated centre and mass must equal the direct
  // mean. Passing false leaves the inertia out.
  EXPECT_NEAR(tree->Link(0).m_subtreeCentre.x, com.x, 1e-3f);
  EXPECT_NEAR(tree->Link(0).m_subtreeMass, mass, 1e-3);
}

TEST(FbIkDynamicLinkTree, InertiaIsTheParallelAxisSum) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  tree->UpdateMassProperties(true);
  const S_FLOAT_VECTOR4 c0 = tree->Link(0).m_subtreeCentre;
  f64 expected[3][3] = {};
  for (i32 i = 0; i < tree->m_linkCount; ++i) {
    const auto& link = tree->Link(i);
    const f64 d[3] = {f64{link.m_ownCentre.x} - c0.x, f64{link.m_ownCentre.y} - c0.y, f64{link.m_ownCentre.z} - c0.z};
    const f64 dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (u32 r = 0; r < 3; ++r) {
      // Point-mass inertia about c0: m(|d|²I − ddᵀ). A mass of 3 at d = (0, 2, 0) adds 12 to xx
      // and zz and nothing to yy.
      for (u32 k = 0; k < 3; ++k) expected[r][k] += link.m_mass * ((r == k ? dd : 0.0) - d[r] * d[k]);
      expected[r][r] += link.m_moments[r];  // identity rotations: the principal moments
    }
  }
  for (u32 r = 0; r < 3; ++r) {
    const f32* row = &tree->Link(0).m_subtreeInertia[r].x;
    // The tolerance scales with the row's diagonal entry, since off-diagonal terms can be close to
    // zero.
    for (u32 k = 0; k < 3; ++k) EXPECT_NEAR(row[k], expected[r][k], 1e-3 * std::fabs(expected[r][r])) << r << k;
  }
}

TEST(FbIkDynamicLinkTree, OnlyAngularMomentumAsksForTheInertiaPass) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  for (u32 kind = 1; kind <= 4; ++kind) {
    orgl::FbIkDynamicConstraint c{};
    c.kind = static_cast<orgl::FbIkDynamicConstraintKind>(kind);
    c.componentMask = 5;
    c.weight = c.gain = 1.0f;
    // Clears the rows of the previous kind; otherwise the count of 2 below would grow on each
    // turn.
    ASSERT_TRUE(orgl::BuildConstraintRows(tree.get(), nullptr, 0));
    // Marks the mass data stale again, so each kind has to ask for what it needs instead of
    // finding it ready.
    tree->OnIterationDone();
    ASSERT_TRUE(tree->AddDynamicConstraintRows(&c, 1));
    EXPECT_EQ(tree->m_jacobian.rows, 2);
    EXPECT_EQ(tree->m_centreStale, 0) << kind;
    EXPECT_EQ(tree->m_inertiaStale, kind == 4 ? 0 : 1) << kind;
  }
}

TEST(FbIkDynamicLinkTree, ExcludedLinksZeroTheirSubtreeColumns) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  // True when none of the link's DOFs moves the centre of mass along x, y or z.
  auto columnZero = [&](u32 link) {
    const auto& jc = tree->m_centreJacobian;
    const u32 first = tree->m_firstDof[link], count = tree->m_links[link]->m_joint->GetDofCount();
    for (u32 j = first; j < first + count; ++j) {
      for (i32 r = 0; r < 3; ++r) {
        if (jc.at(r, static_cast<i32>(j)) != 0.0f) return false;
      }
    }
    return true;
  };
  tree->UpdateMassProperties(false);
  for (u32 link = 0; link < ft::kHumanoidNodes; ++link) EXPECT_FALSE(columnZero(link)) << link;
  tree->SetExcludedLinks(ft::kLShoulder, ft::kRKnee);
  // The mass data was brought up to date above. Without marking it stale again, the next update
  // could keep columns from before the exclusion.
  tree->OnIterationDone();
  tree->UpdateMassProperties(false);
  for (u32 link = 0; link < ft::kHumanoidNodes; ++link) {
    // A subtree's links have consecutive ordinals: shoulder to wrist for the left arm, and from
    // the right knee to the end for the right leg. Ancestors such as the chest keep nonzero
    // columns, as they still move the rest of the body.
    const bool excluded = (link >= ft::kLShoulder && link <= ft::kLWrist) || link >= ft::kRKnee;
    EXPECT_EQ(columnZero(link), excluded) << link;
  }
}

TEST(FbIkDynamicLinkTree, CentreOfMassTargetMovesTheBody) {
  ft::Humanoid h;
  ft::TreeHandle tree(h.MakeTree());
  ASSERT_TRUE(tree);
  tree->m_iterationCount = 5;
  const S_FLOAT_VECTOR4 start = tree->ComputeCentreOfMass(h.pose());
  orgl::FbIkDynamicConstraint com{};
  com.kind = orgl::kFbIkCentreOfMassPosition;
  com.target = orgl::ik::Add(start, {3, 0, -2, 0});
  // Mask 5 constrains x and z and leaves the height free, which is why the distance check below
  // ignores y.
  com.componentMask = 5;
  com.weight = com.gain = 1.0f;
  // The feet hold their place.
  const FbIkConstraint feet[2] = {Constraint(orgl::kFbIkPosition, ft::kLAnkle, h.World(ft::kLAnkle)),
                                  Constraint(orgl::kFbIkPosition, ft::kRAnkle, h.World(ft::kRAnkle))};
  const S_FLOAT_VECTOR4 leftFoot = h.World(ft::kLAnkle);
  ASSERT_TRUE(tree->Iterate(feet, 2, &com, 1));
  // One row for x and one for z of the centre of mass; the foot constraints are not counted as
  // extra rows.
  EXPECT_EQ(tree->GetExtraRowCount(), 2u);
  const S_FLOAT_VECTOR4 end = tree->ComputeCentreOfMass(h.pose());
  EXPECT_LT(std::hypot(end.x - com.target.x, end.z - com.target.z), 0.5f);
  EXPECT_LT(Distance(h.World(ft::kLAnkle), leftFoot), 0.5f);
  // No dynamic constraints: no dynamic rows.
  ASSERT_TRUE(tree->Iterate(feet, 2, nullptr, 0));
  EXPECT_EQ(tree->GetExtraRowCount(), 0u);
}

}  // namespace fbik_link_tree_test
