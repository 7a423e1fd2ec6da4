/*
 * Checks the tridiagonal solver, the strand builders and passes, and the spring set-up on small
 * grids whose results can be worked out by hand. Most strand tests take the same path: GridLinks
 * supplies the neighbours, a builder writes into a StrandArea, UpdateStrandEdges measures the
 * edges, and then the pass under test runs. Positions are given apart from the links, so a test
 * can start from a stretched shape while the rest lengths stay at the grid spacing.
 */
#include "engine/cloth/cloth_strand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using V4 = orgl::S_FLOAT_VECTOR4;

// Links of a w x h grid (right/down neighbours), optionally rows as rings.
std::vector<orgl::ClothPointLink> GridLinks(u32 w, u32 h, f32 spacing, bool rings = false) {
  std::vector<orgl::ClothPointLink> links;
  for (u32 r = 0; r < h; ++r)
    for (u32 c = 0; c < w; ++c) {
      const i32 i = static_cast<i32>(r * w + c), wi = static_cast<i32>(w), first = static_cast<i32>(r * w);
      // With rings the ends of a row wrap round: in a row of 4 starting at point 4, the left of 4
      // is 7 and the right of 7 is 4. Columns stay open either way.
      links.push_back({c > 0 ? i - 1 : rings ? first + wi - 1 : -1, c + 1 < w ? i + 1 : rings ? first : -1,
                       r > 0 ? i - wi : -1, r + 1 < h ? i + wi : -1, spacing, spacing});
    }
  return links;
}

// Uses the same numbering as GridLinks, with rows going down along -y in the plane z = 0: in a 3 x
// 3 grid of spacing 5, point 4 lies at (5, -5, 0).
std::vector<V4> GridRest(u32 w, u32 h, f32 spacing) {
  std::vector<V4> rest;
  for (u32 r = 0; r < h; ++r)
    for (u32 c = 0; c < w; ++c) rest.push_back({c * spacing, -(r * spacing), 0, 1});
  return rest;
}

// Room for any strands of up to 16 points.
struct StrandArea {
  // A strand takes one vector for its header and two for each point, so 16 points fill 33 of the
  // 64.
  std::vector<V4> memory = std::vector<V4>(64);
  orgl::ClothStrand* Get() { return reinterpret_cast<orgl::ClothStrand*>(memory.data()); }
};

// The reference is a dense elimination in double on the same numbers. The fixed seed repeats the
// same systems on each run.
TEST(SolveTridiagonal, AgreesWithADenseSolveOnDiagonallyDominantSystems) {
  std::mt19937 random(122);
  std::uniform_real_distribution<f32> value(-1, 1);
  for (u32 n : {1u, 2u, 3u, 7u, 16u}) {
    std::vector<V4> rows(n);
    std::vector<std::vector<double>> dense(n, std::vector<double>(n + 1, 0));
    for (u32 k = 0; k < n; ++k) {
      const f32 sub = k > 0 ? value(random) : 0;
      const f32 super = k + 1 < n ? value(random) : 0;
      const f32 magnitude = value(random);
      // The diagonal is at least 2.5 and the two values beside it add up to at most 2, so the
      // solver's vanishing-pivot branch stays out of this test.
      const f32 diagonal = 2.5f + std::fabs(magnitude);
      const f32 rhs = value(random) * 10;
      rows[k] = {sub, diagonal, super, rhs};
      if (k > 0) dense[k][k - 1] = sub;
      dense[k][k] = diagonal;
      if (k + 1 < n) dense[k][k + 1] = super;
      dense[k][n] = rhs;
    }
    // Gaussian elimination with partial pivoting.
    for (u32 c = 0; c < n; ++c) {
      u32 pivot = c;
      for (u32 r = c + 1; r < n; ++r)
        if (std::fabs(dense[r][c]) > std::fabs(dense[pivot][c])) pivot = r;
      std::swap(dense[c], dense[pivot]);
      // Clears the column above the pivot as well as below it. Only the diagonal is left at the
      // end, and each unknown is one division.
      for (u32 r = 0; r < n; ++r) {
        if (r == c) continue;
        const double f = dense[r][c] / dense[c][c];
        for (u32 k = c; k <= n; ++k) dense[r][k] -= f * dense[c][k];
      }
    }
    // Runs after the dense copy was filled, because it overwrites rows.
    orgl::SolveTridiagonal(rows.data(), n);
    for (u32 k = 0; k < n; ++k) EXPECT_NEAR(rows[k].w, dense[k][n] / dense[k][k], 1e-5) << n << " " << k;
  }
}

TEST(SolveTridiagonal, SingularSystemOfAStraightChainHeldAtBothEndsStaysFinite) {
  // The pivots come out as 1, 2 - 1 = 1 and 1 - 1 = 0. The last row therefore gives 0 instead of a
  // division by zero, and going back up gives 0.5 and then 1.
  V4 rows[3] = {{0, 1, -1, 0.5f}, {-1, 2, -1, 0}, {0, -1, 1, -0.5f}};
  orgl::SolveTridiagonal(rows, 3);
  for (const V4& r : rows) EXPECT_TRUE(std::isfinite(r.w));
  // The first two rows still hold.
  EXPECT_NEAR(rows[0].w - rows[1].w, 0.5f, 1e-5f);
}

// The top row, points 0 to 3, is fixed. Column 0 runs 0, 4, 8 and stays open, while the rows close
// into rings.
TEST(ClothStrand, BuildersFollowLinksAndMarkClosedAndFixedStrands) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(4, 3, 5, true);
  const u32 n = 12;
  const u32 columnStarts[] = {0, 3}, rowStarts[] = {0, 4, static_cast<u32>(-1)};
  StrandArea area;
  orgl::ClothStrand* end = orgl::BuildColumnStrands(area.Get(), 2, 4, links.data(), n, columnStarts);
  // The rows start where the columns ended, so a single walk with Next reaches all five strands.
  end = orgl::BuildRowStrands(end, 3, 4, links.data(), n, rowStarts);
  orgl::ClothStrand* s = area.Get();
  EXPECT_EQ(s->count, 3u);
  EXPECT_EQ(s->flags, orgl::kStrandFirstFixed);
  EXPECT_EQ(s->Edges()[2].point, 8u);
  // Steps over both columns to the first row.
  s = s->Next()->Next();
  EXPECT_EQ(s->count, 4u);  // a ring of the fixed top row
  EXPECT_EQ(s->flags, orgl::kStrandFirstFixed | orgl::kStrandLastFixed | orgl::kStrandClosed);
  s = s->Next();
  EXPECT_EQ(s->flags, orgl::kStrandClosed);  // a free ring
  s = s->Next();
  EXPECT_EQ(s->count, 0u);  // a start of -1: an empty strand
  EXPECT_EQ(s->Next(), end);
}

// The start is never met again, so only the bound of n ends the walk, and the strand must not be
// marked as closed.
TEST(ClothStrand, WalkThatLoopsWithoutReturningStopsAfterNPoints) {
  // 0 -> 1 -> 2 -> 1 -> ...
  std::vector<orgl::ClothPointLink> links(3, orgl::ClothPointLink{-1, -1, -1, -1, 1, 1});
  links[0].right = 1;
  links[1].right = 2;
  links[2].right = 1;
  EXPECT_EQ(orgl::CountStrandPoints(links.data(), 3, 0, false), 3u);
  const u32 start = 0;
  StrandArea area;
  orgl::BuildRowStrands(area.Get(), 1, 0, links.data(), 3, &start);
  EXPECT_EQ(area.Get()->count, 3u);
  EXPECT_EQ(area.Get()->flags, 0u);
}

// The edge is 8 long with a rest length of 5, so the stretch is 3 and the free point goes from -8
// to -5. The relaxation of 0.5 has no effect on an open strand.
TEST(ClothStrand, TwoPointStrandWithFixedFirstMovesOnlyTheSecondByTheWholeStretch) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(1, 2, 5);
  std::vector<V4> x = {{0, 0, 0, 1}, {0, -8, 0, 1}};
  const u32 start = 0;
  StrandArea area;
  orgl::BuildColumnStrands(area.Get(), 1, 1, links.data(), 2, &start);
  orgl::UpdateStrandEdges(area.Get(), x.data());
  V4 rows[2];
  orgl::SolveStrandPositions(*area.Get(), x.data(), rows, 0.5f);
  EXPECT_FLOAT_EQ(x[0].y, 0);
  EXPECT_NEAR(x[1].y, -5, 1e-5f);
}

TEST(ClothStrand, OpenStrandSolvesEveryEdgeToItsRestLength) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(1, 5, 5);
  std::vector<V4> x = {{0, 0, 0, 1}, {1, -6, 0, 1}, {0, -13, 1, 1}, {-1, -19, 0, 1}, {0, -27, 0, 1}};
  // Covers both diagonals of the first row: 2 with a free start, 1 with a fixed one.
  for (u32 fixed : {0u, 1u}) {
    std::vector<V4> p = x;
    const u32 start = 0;
    StrandArea area;
    orgl::BuildColumnStrands(area.Get(), 1, fixed, links.data(), 5, &start);
    // Exact for the linearised constraints: a few passes converge.
    for (int pass = 0; pass < 4; ++pass) {
      // Moving the points turns the edges, so directions and stretches are measured again before
      // each solve.
      orgl::UpdateStrandEdges(area.Get(), p.data());
      V4 rows[5];
      orgl::SolveStrandPositions(*area.Get(), p.data(), rows, 0.5f);
    }
    for (u32 k = 0; k + 1 < 5; ++k) {
      const f32 d = std::hypot(p[k + 1].x - p[k].x, p[k + 1].y - p[k].y, p[k + 1].z - p[k].z);
      EXPECT_NEAR(d, 5, 1e-3f) << fixed << " " << k;
    }
    if (fixed) {
      EXPECT_FLOAT_EQ(p[0].y, 0);
    }
  }
}

TEST(ClothStrand, RingGetsTheRelaxationPassButNoVelocityPass) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(3, 1, 4, true);
  std::vector<V4> x = {{0, 0, 0, 1}, {6, 0, 0, 1}, {3, 5, 0, 1}};
  const u32 start = 0;
  StrandArea area;
  orgl::BuildRowStrands(area.Get(), 1, 0, links.data(), 3, &start);
  ASSERT_TRUE(area.Get()->Closed());
  orgl::UpdateStrandEdges(area.Get(), x.data());
  const f32 stretch0 = area.Get()->Edges()[0].stretch;
  V4 rows[3];
  std::vector<V4> moved = x;
  // Edge 2 closes the ring and pulls on point 0 as well, so the point's full move is more than
  // edge 0's share.
  orgl::SolveStrandPositions(*area.Get(), moved.data(), rows, 0.5f);
  // Edge 0 (0 -> 1, stretch 2) alone would move point 0 by 0.5 x 0.5 x 2 along +x.
  EXPECT_NE(moved[0].x, x[0].x);
  EXPECT_FLOAT_EQ(stretch0, 2);
  std::vector<V4> v = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 3, 0, 0}};
  const std::vector<V4> before = v;
  orgl::SolveStrandVelocities(*area.Get(), v.data(), rows);
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(v[i].x, before[i].x);
}

// The edges start at rest length but lengthen at speeds of 3, -6.8 and 6. The pass has to bring
// all three to zero without touching the fixed point 0.
TEST(ClothStrand, VelocityPassRemovesTheStretchingRateOfAnOpenStrand) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(1, 4, 5);
  std::vector<V4> x = {{0, 0, 0, 1}, {0, -5, 0, 1}, {3, -9, 0, 1}, {3, -14, 0, 1}};
  std::vector<V4> v = {{0, 0, 0, 0}, {2, -3, 0, 0}, {0, 4, 1, 0}, {1, -2, 0, 0}};
  const u32 start = 0;
  StrandArea area;
  orgl::BuildColumnStrands(area.Get(), 1, 1, links.data(), 4, &start);
  orgl::UpdateStrandEdges(area.Get(), x.data());
  V4 rows[4];
  orgl::SolveStrandVelocities(*area.Get(), v.data(), rows);
  EXPECT_EQ(v[0].x, 0);
  const orgl::ClothStrandEdge* e = area.Get()->Edges();
  // The difference in velocity along each edge is the speed at which it lengthens; motion across
  // the edge is allowed to remain.
  for (u32 k = 0; k < 3; ++k) {
    const V4 d{v[k + 1].x - v[k].x, v[k + 1].y - v[k].y, v[k + 1].z - v[k].z, 0};
    EXPECT_NEAR(d.x * e[k].direction.x + d.y * e[k].direction.y + d.z * e[k].direction.z, 0, 1e-4f) << k;
  }
}

// The stretches are 0.2, 1.8 and 0.3 against a limit of 0.1 * 5 = 0.5. Edge 1 trips it, so point 2
// lands at -5.2 - 5 and point 3 another 5 below.
TEST(ClothStrand, EdgeBeyondTheLimitResetsItAndEveryLaterEdgeToRestLength) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(1, 4, 5);
  std::vector<V4> x = {{0, 0, 0, 1}, {0, -5.2f, 0, 1}, {0, -12, 0, 1}, {0, -17.3f, 0, 1}};
  const u32 start = 0;
  StrandArea area;
  orgl::BuildColumnStrands(area.Get(), 1, 1, links.data(), 4, &start);
  orgl::UpdateStrandEdges(area.Get(), x.data());
  orgl::LimitStrandStretch(area.Get(), x.data(), 0.1f);
  EXPECT_FLOAT_EQ(x[1].y, -5.2f);  // 4 % over: kept
  EXPECT_NEAR(x[2].y, -10.2f, 1e-5f);
  EXPECT_NEAR(x[3].y, -15.2f, 1e-5f);  // within the limit itself, but after the reset edge
  EXPECT_EQ(x[3].w, 1);
}

// One point has no edge, so the four passes return before they touch positions, velocities or
// rows.
TEST(ClothStrand, OnePointStrandGetsNoPass) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(1, 1, 5);
  std::vector<V4> x = {{1, 2, 3, 1}};
  std::vector<V4> v = {{4, 5, 6, 0}};
  const u32 start = 0;
  StrandArea area;
  orgl::BuildColumnStrands(area.Get(), 1, 0, links.data(), 1, &start);
  EXPECT_EQ(area.Get()->count, 1u);
  V4 rows[1];
  orgl::UpdateStrandEdges(area.Get(), x.data());
  orgl::SolveStrandPositions(*area.Get(), x.data(), rows, 1);
  orgl::SolveStrandVelocities(*area.Get(), v.data(), rows);
  orgl::LimitStrandStretch(area.Get(), x.data(), 0);
  EXPECT_EQ(x[0].x, 1);
  EXPECT_EQ(v[0].x, 4);
}

TEST(ClothSprings, BendNeedsBothRowNeighboursAndAnchorNeedsAFreePartner) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(3, 3, 5);
  const std::vector<V4> rest = GridRest(3, 3, 5);
  std::vector<orgl::ClothPointSkin> skins(3);
  for (orgl::ClothPointSkin& s : skins) s = {{0, 0, 1}, 0, {1, 0, 0, 0}, 1, {0, 0, 0, 0}, {}};
  orgl::ClothBendSpring bend;
  // The ends are 3 and 5 with 4 between them: a path of 10 and a distance of 10, so k = 490 and c
  // is about 31.3.
  ASSERT_TRUE(orgl::InitBendSpring(&bend, rest.data(), 3, 5, 4, 4900));
  // A straight row: the path equals the distance, k = s / distance.
  EXPECT_NEAR(bend.k, 4900.0f / 10, 1e-3f);
  EXPECT_NEAR(bend.c, std::sqrt(2 * bend.k), 1e-3f);
  // Point 3 (row start) has no left neighbour: the sheet builds no row bend
  // spring there; the anchor of a fixed point needs its down partner free.
  orgl::ClothAnchorSpring anchor;
  // Point 1 has 0 and 2 beside it, nothing above and 4 below, so the down link supplies the
  // partner. With three fixed points, 4 is free.
  EXPECT_TRUE(orgl::AddAnchorSpring(&anchor, rest.data(), skins.data(), 3, 1, links[1].left, links[1].right,
                                    links[1].up, links[1].down, 4900));
  EXPECT_EQ(anchor.partner, 4);
  EXPECT_FALSE(orgl::AddAnchorSpring(&anchor, rest.data(), skins.data(), 6, 1, links[1].left, links[1].right,
                                     links[1].up, links[1].down, 4900));  // partner 4 fixed too
  EXPECT_FALSE(orgl::AddAnchorSpring(&anchor, rest.data(), skins.data(), 3, 1, -1, -1, links[1].up, links[1].down,
                                     4900));  // no tangent
}

TEST(ClothSprings, ShearSpringTargetsTheSumOfBothRatioTerms) {
  const std::vector<orgl::ClothPointLink> links = GridLinks(2, 2, 5);
  const std::vector<V4> rest = GridRest(2, 2, 5);
  orgl::ClothShearSpring shear;
  // Point 0 has 1 to its right and 2 below, and both ways on lead to 3.
  ASSERT_TRUE(orgl::AddShearSpring(&shear, rest.data(), links.data(), 4, 0, 4900));
  EXPECT_EQ(shear.p[3], 3);
  std::vector<V4> acc(4, V4{0, 0, 0, 0}), v(4, V4{0, 0, 0, 0});
  // Velocities are zero, so damping adds nothing and only the spring part is measured.
  orgl::ShearSpringForce(shear, acc.data(), rest.data(), v.data());
  // The sum of both ratio terms is twice the rest diagonal: at rest the
  // diagonals push their corners apart, each pair equally.
  const f32 expected = shear.k * 5;  // f = k x diagonal, along the unit diagonal
  EXPECT_NEAR(acc[0].x, -expected, 1e-2f);
  EXPECT_NEAR(acc[0].x + acc[3].x, 0, 1e-3f);
  EXPECT_NEAR(acc[1].y + acc[2].y, 0, 1e-3f);
  EXPECT_FALSE(orgl::AddShearSpring(&shear, rest.data(), links.data(), 4, 1, 4900));  // no right neighbour
}

}  // namespace
