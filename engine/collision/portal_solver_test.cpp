/*
 * Runs the portal solver on pairs whose answer can be worked out by hand, from coincident and
 * touching spheres to shapes shrunk to a point. The adaptors and the solver keep pointers to the
 * shapes, so each test holds both in locals until its last query. A query reworks the portal
 * slots, which is why Init is called again before the next one.
 */
#include "engine/collision/portal_solver.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/collision_test_support.h"
#include "tools/fixtures/collision_blocks.h"

namespace {

using namespace orgl;
using namespace collision_test;

f32 Separation(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

TEST(PortalSolver, EqualCentresUseTheInteriorOffset) {
  const SSphereShape a{P(3, 4, 5), 1.0f}, b{P(3, 4, 5.0005f), 2.0f};
  const CSphereSupport sa(a), sb(b);
  CConvexPortalSolver solver;
  solver.Init(sa, sb);
  // B − A is (0, 0, 0.0005), near enough to zero for Init to put the interior offset in p0.
  EXPECT_TRUE(Near4(solver.m_p[0], P(1e-5f, 0, 0, 0)));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(solver.m_featureA[i], kNoFeature);
  EXPECT_TRUE(solver.SolveOverlap());
  solver.Init(sa, sb);
  S_FLOAT_VECTOR4 normal;
  EXPECT_EQ(solver.SolvePenetration(&normal), 1);
}

TEST(PortalSolver, OverlappingSpheresMeetOnTheCentreLine) {
  const SSphereShape a{P(0, 0, 0), 1.0f}, b{P(1.5f, 0, 0), 1.0f};
  const CSphereSupport sa(a), sb(b);
  CConvexPortalSolver solver;
  solver.Init(sa, sb);
  S_FLOAT_VECTOR4 normal;
  ASSERT_EQ(solver.SolvePenetration(&normal), 1);
  // A ends at x = 1 and B begins at 1.5 − 1 = 0.5, so the deepest points lie 0.5 apart.
  EXPECT_TRUE(Near3(solver.m_contactA, P(1, 0, 0)));
  EXPECT_TRUE(Near3(solver.m_contactB, P(0.5f, 0, 0)));
  EXPECT_TRUE(Near4(normal, P(1, 0, 0, 0)));
  // Deepest points that coincide within 0.0012: the normal is up.
  const SSphereShape touching{P(1.9995f, 0, 0), 1.0f};
  // Here the deepest points are at x = 1 and 1.9995 − 1 = 0.9995, only 0.0005 apart.
  const CSphereSupport st(touching);
  solver.Init(sa, st);
  ASSERT_EQ(solver.SolvePenetration(&normal), 1);
  EXPECT_TRUE(Near4(normal, P(0, 1, 0, 0)));
}

TEST(PortalSolver, SeparatedSpheres) {
  const SSphereShape a{P(0, 0, 0), 1.0f}, b{P(0, 3, 4), 1.5f};
  const CSphereSupport sa(a), sb(b);
  CConvexPortalSolver solver;
  solver.Init(sa, sb);
  // None of these shapes can yield sevens, so finding them afterwards shows that a miss wrote
  // nothing.
  const S_FLOAT_VECTOR4 untouched = P(7, 7, 7, 7);
  solver.m_contactA = solver.m_contactB = untouched;
  S_FLOAT_VECTOR4 normal = untouched;
  EXPECT_EQ(solver.SolvePenetration(&normal), 0);
  EXPECT_TRUE(Near4(solver.m_contactA, untouched));
  EXPECT_TRUE(Near4(solver.m_contactB, untouched));
  EXPECT_TRUE(Near4(normal, untouched));
  solver.Init(sa, sb);
  EXPECT_FALSE(solver.SolveOverlap());
  solver.Init(sa, sb);
  ASSERT_TRUE(solver.SolveClosestPoints());
  // The centres are 5 apart along (0, 0.6, 0.8); B's point is its centre less 1.5 times that
  // direction, (0, 2.1, 2.8).
  EXPECT_TRUE(Near3(solver.m_contactA, P(0, 0.6f, 0.8f), 1e-5f));
  EXPECT_TRUE(Near3(solver.m_contactB, P(0, 3 - 0.9f, 4 - 1.2f), 1e-5f));
}

TEST(PortalSolver, RefinementStopsWithinTheTolerance) {
  // A sphere sunk 0.3 into a box's top face; its curved side makes the
  // portal advance in ever smaller steps until they fall under 0.0002.
  const SBoxShape box = Box(P(0, 0, 0), P(2, 1, 2));
  const SSphereShape sphere{P(0.4f, 1.7f, -0.3f), 1.0f};
  // The sphere's centre is offset in x and z, so the line between the centres is slanted and the
  // upright normal has to come from refinement.
  const CBoxSupport sa(box);
  const CSphereSupport sb(sphere);
  CConvexPortalSolver solver;
  solver.Init(sa, sb);
  S_FLOAT_VECTOR4 normal;
  ASSERT_EQ(solver.SolvePenetration(&normal), 1);
  // The allowance sits just above the refinement stop of 0.0002, as the depth is only as exact as
  // the last step.
  EXPECT_NEAR(Separation(solver.m_contactA, solver.m_contactB), 0.3f, 3e-4f);
  EXPECT_EQ(normal.w, 0.0f);
  EXPECT_GT(normal.y, 0.99f);
  // The normal is the portal normal negated; the depth is n·p4.
  EXPECT_NEAR(normal.x, -solver.m_normal.x, 1e-6f);
  EXPECT_NEAR(normal.y, -solver.m_normal.y, 1e-6f);
}

TEST(PortalSolver, HullAdaptorsReportVertexNumbers) {
  const std::vector<u8> bytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 1, 1));
  const CHullLocalSupport local(bytes.data());
  S_FLOAT_VECTOR4 p;
  u32 feature = 99;
  local.GetSupport(&p, P(1, 1, 1), &feature);
  EXPECT_EQ(feature, 7u);
  EXPECT_TRUE(Near3(p, P(1, 1, 1)));
  const SMeshShape posed = Posed(bytes, true, P(5, 0, 0));
  const CHullSupport through(posed);
  through.GetSupport(&p, P(-1, -1, -1), &feature);
  EXPECT_EQ(feature, 0u);
  EXPECT_TRUE(Near3(p, P(4, -1, -1)));
  through.GetCenter(&p);
  EXPECT_TRUE(Near4(p, P(5, 0, 0, 0)));
  const SBoxShape box = Box(P(0, 0, 0), P(1, 1, 1));
  CBoxSupport boxSupport(box);
  // The 99 has to survive this time: a box has no vertex numbers to report.
  feature = 99;
  boxSupport.GetSupport(&p, P(1, 1, 1), &feature);
  EXPECT_EQ(feature, 99u);
  // A hull sunk into a box: the solver keeps the vertex numbers behind B's
  // portal points.
  const SBoxShape floor = Box(P(5, -1.9f, 0), P(3, 1, 3));
  // The floor's top is at −1.9 + 1 = −0.9 and the hull reaches down to −1, an overlap of 0.1.
  const CBoxSupport floorSupport(floor);
  CConvexPortalSolver solver;
  solver.Init(floorSupport, through);
  ASSERT_EQ(solver.SolvePenetration(nullptr), 1);
  // Slot 0 is the interior point rather than a support point, so the check starts at slot 1.
  for (int i = 1; i <= 3; ++i) EXPECT_LT(solver.m_featureB[i], 8u);
}

// Two points in one place: every query ends, and they touch without
// overlapping, closest at that place.
TEST(PortalSolver, DegenerateShapesStayBounded) {
  // With radius 0 the centre is the only point, so B − A shrinks to the origin and no portal can
  // have an area.
  const SSphereShape point{P(1, 1, 1), 0.0f};
  const CSphereSupport sa(point), sb(point);
  CConvexPortalSolver solver;
  solver.Init(sa, sb);
  S_FLOAT_VECTOR4 normal = P(7, 7, 7, 7);
  EXPECT_EQ(solver.SolvePenetration(&normal), 0);
  EXPECT_TRUE(Near4(normal, P(7, 7, 7, 7))) << "no overlap writes no normal";
  solver.Init(sa, sb);
  EXPECT_FALSE(solver.SolveOverlap());
  solver.Init(sa, sb);
  ASSERT_TRUE(solver.SolveClosestPoints());
  EXPECT_TRUE(Near3(solver.m_contactA, P(1, 1, 1)));
  EXPECT_TRUE(Near3(solver.m_contactB, P(1, 1, 1)));
}

}  // namespace
