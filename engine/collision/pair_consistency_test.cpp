// An independent check of the pair routines: on random convex pairs the
// dedicated routines (separating axes, segment kernels, the sphere scheme)
// must agree with the portal solver on whether the shapes overlap and, for
// shallow contacts, on how deep they reach; and a box must overlap what the
// hull with the same corners overlaps.
#include <gtest/gtest.h>

#include "engine/collision/pair_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

// Closer to touching than this, the answers may differ by tolerance.
constexpr f32 kMargin = 0.01f;

struct Solved {
  bool overlap;
  f32 gap;    // apart: the distance of the closest points
  f32 depth;  // overlapping: the distance of the contact points
  V4 pointA, pointB;
};

Solved Solve(const AnyShape& a, const AnyShape& b) {
  const auto sa = AdaptorOf(a), sb = AdaptorOf(b);
  CConvexPortalSolver solver;
  solver.Init(*sa, *sb);
  Solved s{};
  s.overlap = solver.SolveOverlap();
  solver.Init(*sa, *sb);
  if (s.overlap) {
    solver.SolvePenetration(nullptr);
    s.depth = Distance(solver.m_contactA, solver.m_contactB);
  } else {
    solver.SolveClosestPoints();
    s.gap = Distance(solver.m_contactA, solver.m_contactB);
  }
  s.pointA = solver.m_contactA;
  s.pointB = solver.m_contactB;
  return s;
}

bool Dedicated(EShapeKind a, EShapeKind b) {
  return !Routines(a, b).usesSolver && !(a == eSHAPE_TRIANGLE && b == eSHAPE_TRIANGLE);
}

V4 RandomOffset(std::mt19937& random, f32 reach) {
  std::uniform_real_distribution<f32> u(-1.0f, 1.0f);
  return Draw3(u, random, reach);
}

TEST(PairConsistency, OverlapAgreesWithThePortalSolver) {
  std::mt19937 random(2024);
  for (int a = 0; a < 6; ++a)
    for (int b = a; b < 6; ++b) {
      const EShapeKind ka = static_cast<EShapeKind>(a), kb = static_cast<EShapeKind>(b);
      if (Routines(ka, kb).usesSolver) continue;
      int compared = 0;
      for (int i = 0; i < 400; ++i) {
        const AnyShape x = MakeShape(ka, P(0, 0, 0), random), y = MakeShape(kb, RandomOffset(random, 1.6f), random);
        const Solved s = Solve(x, y);
        if ((s.overlap && s.depth < kMargin) || (!s.overlap && s.gap < kMargin)) continue;
        ++compared;
        EXPECT_EQ(Routines(ka, kb).overlap(x.g, y.g), s.overlap)
            << KindName(ka) << "-" << KindName(kb) << " case " << i << " solver gap " << s.gap << " depth " << s.depth;
      }
      EXPECT_GT(compared, 300) << KindName(ka) << "-" << KindName(kb);
    }
}

TEST(PairConsistency, ShallowPenetrationDepthsAgree) {
  std::mt19937 random(77);
  for (int a = 0; a < 6; ++a)
    for (int b = a; b < 6; ++b) {
      const EShapeKind ka = static_cast<EShapeKind>(a), kb = static_cast<EShapeKind>(b);
      if (!Dedicated(ka, kb)) continue;
      int compared = 0;
      for (int i = 0; i < 100; ++i) {
        const AnyShape x = MakeShape(ka, P(0, 0, 0), random);
        AnyShape y = MakeShape(kb, RandomOffset(random, 4.0f), random);
        Solved apart = Solve(x, y);
        if (apart.overlap) continue;
        // Push B along the closest-point direction until it sinks 0.02 in.
        const f32 push = apart.gap + 0.02f;
        const V4 n = P((apart.pointB.x - apart.pointA.x) / apart.gap, (apart.pointB.y - apart.pointA.y) / apart.gap,
                       (apart.pointB.z - apart.pointA.z) / apart.gap);
        // The box-cylinder kernel measures depth along five candidate axes
        // (the segment-to-box direction, the cylinder's axis, the box's
        // axes), which cover contacts on the cylinder's side but not on its
        // rims: compare it where the contact meets the side.
        if (ka == eSHAPE_BOX && kb == eSHAPE_CYLINDER) {
          const SCapsuleShape& c = y.g.capsule;
          const V4 along = P(apart.pointB.x - c.centre.x, apart.pointB.y - c.centre.y, apart.pointB.z - c.centre.z);
          const f32 height = along.x * c.axis.x + along.y * c.axis.y + along.z * c.axis.z;
          if (std::fabs(n.x * c.axis.x + n.y * c.axis.y + n.z * c.axis.z) > 0.05f ||
              std::fabs(height) > c.halfLength - 0.05f)
            continue;
        }
        Translate(&y, P(-n.x * push, -n.y * push, -n.z * push));
        const Solved sunk = Solve(x, y);
        V4 p, q;
        const bool found = Routines(ka, kb).penetration(&p, &q, x.g, y.g, nullptr);
        ASSERT_TRUE(sunk.overlap) << KindName(ka) << "-" << KindName(kb) << " case " << i;
        ASSERT_TRUE(found) << KindName(ka) << "-" << KindName(kb) << " case " << i;
        EXPECT_NEAR(Distance(p, q), sunk.depth, 0.01f) << KindName(ka) << "-" << KindName(kb) << " case " << i;
        ++compared;
      }
      EXPECT_GT(compared, 10) << KindName(ka) << "-" << KindName(kb);
    }
}

// The hull with a box's corners, at the box's place.
AnyShape AsHull(const SBoxShape& box) {
  AnyShape h{eSHAPE_CONVEX_HULL, {}, nullptr};
  h.block = std::make_shared<std::vector<u8>>(
      talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(box.halfExtents.x, box.halfExtents.y, box.halfExtents.z)));
  h.g.mesh = Posed(*h.block, true, box.centre, BoxGetRotation(box));
  return h;
}

TEST(PairConsistency, ABoxAndItsHullAnswerAlike) {
  std::mt19937 random(9);
  for (int k = 0; k < 5; ++k) {
    const EShapeKind kind = static_cast<EShapeKind>(k);
    for (int i = 0; i < 200; ++i) {
      const AnyShape box = MakeShape(eSHAPE_BOX, P(0, 0, 0), random);
      const AnyShape hull = AsHull(box.g.box);
      const AnyShape other = MakeShape(kind, RandomOffset(random, 1.6f), random);
      const Solved s = Solve(box, other);
      if ((s.overlap && s.depth < kMargin) || (!s.overlap && s.gap < kMargin)) continue;
      // (box, X) against (X, hull): the hull is always the second kind.
      EXPECT_EQ(Routines(eSHAPE_BOX, kind).overlap(box.g, other.g), Routines(kind, eSHAPE_CONVEX_HULL).overlap(other.g, hull.g))
          << KindName(kind) << " case " << i;
    }
  }
}

}  // namespace
