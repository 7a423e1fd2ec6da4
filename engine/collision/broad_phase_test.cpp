/*
 * Runs whole world steps, or the broad phase alone, on small scenes and compares the pairs in the
 * buckets with sets worked out by hand or by brute force. Most tests add shapes and step once,
 * because new shapes count as changed, then move something and step again to see which pairs that
 * one change produces. Pair keys use shape indices, which follow the order of adding, so
 * PairKeyOf(0, 2) joins the first and third shape. Memory failures come from the fixture's
 * allocator budget: it is the number of allocations still granted, and -1 lifts the limit.
 */
#include "engine/collision/broad_phase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/collision/collision_world_test_support.h"

namespace {

using namespace orgl;
using namespace collision_test;

// The bucket holding a key, or -1.
int BucketOf(const CCollisionBroadPhase& bp, u32 key) {
  // Searches in bucket order and stops at the first hit, so a key held by two buckets would show
  // only the lower one.
  for (u32 k = 0; k < kBroadPhaseBuckets; ++k)
    for (u64 i = 0; i < bp.Bucket(k).count; ++i)
      if (bp.Bucket(k).keys[i] == key) return static_cast<int>(k);
  return -1;
}

TEST(BroadPhase, WithoutChangesThereAreNoPairs) {
  WorldFixture w;
  EXPECT_TRUE(w.StepSequential()) << "an empty world";
  CCollisionShape* box = w.AddBox(P(0, 0, 0), P(2, 1, 2));
  CCollisionShape* sphere = w.AddSphere(P(1, 0, 1), 1.0f);
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(BucketPairs(w.world->m_broadPhase), (std::set<u32>{PairKeyOf(0, 1)})) << "both are new";
  // Both flags are 0 or 1, so a zero sum means the step cleared each of them.
  EXPECT_EQ(box->m_dirty + sphere->m_dirty, 0);
  // The two shapes still overlap, but neither changed since the last step, so the pair is not
  // reported again.
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(w.world->m_broadPhase.PairCount(), 0u);
}

TEST(BroadPhase, ADirtySphereOverAStillBoxMakesOnePairInTheBucketOfTheOverlapsLowerCorner) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(2, 1, 2));
  w.AddBox(P(30, 0, 30), P(1, 1, 1));
  CCollisionShape* sphere = w.AddSphere(P(-9, 0, 0), 1.0f);
  ASSERT_TRUE(w.StepSequential());
  // Half outside the box's low x face: the overlap starts at the box's face
  // (x -2) and at the sphere's low z (-0.7).
  sphere->SetCenter(P(-2.2f, 0, 0.3f));
  // The sphere now spans x -3.2 to -1.2 and z -0.7 to 1.3, against the box's -2 to 2 on both axes.
  ASSERT_TRUE(w.StepSequential());
  const CCollisionBroadPhase& bp = w.world->m_broadPhase;
  EXPECT_EQ(BucketPairs(bp), (std::set<u32>{PairKeyOf(0, 2)}));
  // The bucket number below is split interval * 4 + other interval, so it holds only if x is the
  // split axis.
  EXPECT_EQ(bp.m_splitAxis, 0u);
  // One shape: no deviation, so every cut lies at its centre; x -2 falls in
  // the last split interval [-2.2, -1.2], z -0.7 in the first other one.
  EXPECT_EQ(BucketOf(bp, PairKeyOf(0, 2)), 7 * 4 + 0);
  ExpectPairsInTheirBuckets(w.world);
}

TEST(BroadPhase, TouchingBoxesAreNotPaired) {
  const struct {
    S_FLOAT_VECTOR4 centre;
    bool pairs;
  } cases[] = {
      {P(1.5f, 0.5f, 0.5f), false},  {P(-0.5f, 0.5f, 0.5f), false}, {P(0.5f, 1.5f, 0.5f), false},
      {P(0.5f, -0.5f, 0.5f), false}, {P(0.5f, 0.5f, 1.5f), false},  {P(0.5f, 0.5f, -0.5f), false},
      {P(1.49f, 0.5f, 0.5f), true},  {P(-0.49f, 0.5f, 0.5f), true},  {P(0.5f, 0.5f, -0.49f), true},
  };
  // The fixed box fills 0 to 1 on each axis. A mover centred at 1.5 starts exactly at 1 and must
  // not pair; at 1.49 it starts at 0.99 and must. A fresh world per case keeps earlier positions
  // out of the grid.
  for (const auto& c : cases) {
    WorldFixture w;
    w.AddBox(P(0.5f, 0.5f, 0.5f), P(0.5f, 0.5f, 0.5f));
    w.AddBox(P(4, 0, 4), P(0.5f, 0.5f, 0.5f));  // still, beyond the mover
    CCollisionShape* mover = w.AddBox(P(9, 9, 9), P(0.5f, 0.5f, 0.5f));
    // Uses up the changed state of all three boxes, so that the second step sees only the mover as
    // changed.
    ASSERT_TRUE(w.StepSequential());
    mover->SetCenter(c.centre);
    ASSERT_TRUE(w.StepSequential());
    EXPECT_EQ(w.world->m_broadPhase.PairCount(), c.pairs ? 1u : 0u)
        << "mover at " << c.centre.x << ", " << c.centre.y << ", " << c.centre.z;
  }
}

TEST(BroadPhase, StillShapesAreNeverPaired) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(1, 1, 1));
  w.AddSphere(P(0.5f, 0, 0), 1.0f);
  CCollisionShape* far = w.AddSphere(P(20, 0, 0), 1.0f);
  ASSERT_TRUE(w.StepSequential());
  // Something has to change, or the step would have nothing to sweep and the test would prove
  // little. The box (x -1 to 1) and the near sphere (x -0.5 to 1.5) overlap throughout, yet both
  // are still.
  far->SetCenter(P(21, 0, 0));
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(w.world->m_broadPhase.PairCount(), 0u);
}

TEST(BroadPhase, GridRebuilds) {
  WorldFixture w;
  // A removal reaching the grid's bounds on any axis rebuilds it: the box
  // keeps the spheres clear of them but along x.
  w.AddBox(P(15, 0, 0), P(14, 5, 5));
  std::vector<CCollisionShape*> row;
  for (int i = 0; i <= 10; ++i) row.push_back(w.AddSphere(P(static_cast<f32>(i) * 3, 0, 0), 1.0f));
  ASSERT_TRUE(w.StepSequential());
  const CCollisionBroadPhase& bp = w.world->m_broadPhase;
  EXPECT_EQ(bp.m_rebuilt, 1) << "the first step";
  EXPECT_FLOAT_EQ(bp.m_grid.max.x, 31.0f);
  // This sphere spans x 14 to 16, and the one moved next ends up at 5.5 to 7.5. Both lie strictly
  // within the grid's -1 to 31, so the old grid stays valid.
  w.world->Remove(row[5]);
  row[2]->SetCenter(P(6.5f, 0, 0));
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(bp.m_rebuilt, 0) << "inside the grid";
  w.world->Remove(row[10]);
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(bp.m_rebuilt, 1) << "a removed shape reached the maximum";
  // With the sphere at 30 gone, the box reaches furthest at 15 + 14 = 29; the next sphere ends at
  // 28.
  EXPECT_FLOAT_EQ(bp.m_grid.max.x, 29.0f);
  // The sphere now reaches x -6, below the grid's minimum of -1.
  row[0]->SetCenter(P(-5, 0, 0));
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(bp.m_rebuilt, 1) << "a changed shape left the grid";
  // Clear makes the removed bounds cover everything, which forces a rebuild even though the new
  // sphere would fit in the old grid.
  w.world->Clear();
  w.AddSphere(P(0, 0, 0), 1.0f);
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(bp.m_rebuilt, 1) << "after Clear";
}

TEST(BroadPhase, AShapeWithoutFiniteBoundsSpoilsNoOtherPair) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(2, 1, 2));
  CCollisionShape* broken = w.AddSphere(P(0, 0, 0), 1.0f);
  CCollisionShape* sphere = w.AddSphere(P(9, 0, 0), 1.0f);
  ASSERT_TRUE(w.StepSequential());
  // The NaN centre gives bounds that are not finite, so the proxy gets the float maximum in all
  // six values and overlaps nothing.
  broken->SetCenter(P(std::numeric_limits<f32>::quiet_NaN(), 0, 0));
  sphere->SetCenter(P(1.5f, 0, 0));
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(BucketPairs(w.world->m_broadPhase), (std::set<u32>{PairKeyOf(0, 2)}));
  // The spoiled proxy must stay out of the grid's union, or its float maximum would stretch the
  // grid and ruin the slab widths.
  EXPECT_TRUE(std::isfinite(w.world->m_broadPhase.m_grid.max.x));
  broken->SetCenter(P(0, 0, 0));
  ASSERT_TRUE(w.StepSequential());
  // Pair (0, 2) is absent although those shapes still overlap: only shape 1 changed in this step.
  EXPECT_EQ(BucketPairs(w.world->m_broadPhase), (std::set<u32>{PairKeyOf(0, 1), PairKeyOf(1, 2)}))
      << "bounded again, it pairs again";
}

// Changed shapes all flat at one x: their overlaps all start there.
TEST(BroadPhase, FlatChangedShapesStillPair) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(2, 2, 2));
  w.AddBox(P(0, 0, 9), P(2, 2, 2));
  CCollisionShape* t0 = w.Add(CreateTriangleShape(w.system, P(0, -1, -1), P(0, 1, 0), P(0, -1, 1)));
  CCollisionShape* t1 = w.Add(CreateTriangleShape(w.system, P(0, -1, 8), P(0, 1, 9), P(0, -1, 10)));
  ASSERT_TRUE(w.StepSequential());
  t0->SetCenter(P(0, 0, 0.5f));
  t1->SetCenter(P(0, 0, 9.5f));
  const std::set<u32> expected = BruteForcePairs(w.world, {t0, t1});
  // Each triangle meets just the box around it. Checking the count keeps the comparison below from
  // passing on two empty sets.
  ASSERT_EQ(expected.size(), 2u);
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(BucketPairs(w.world->m_broadPhase), expected);
  ExpectPairsInTheirBuckets(w.world);
}

TEST(BroadPhase, CrowdedBucketsGrowAndAFailedGrowthIsReported) {
  WorldFixture w;
  // Identical boxes all pair with one another: 100 * 99 / 2 = 4950 pairs.
  for (int i = 0; i < 100; ++i) w.AddBox(P(0, 0, 0), P(1, 1, 1));
  CCollisionBroadPhase& bp = w.world->m_broadPhase;
  w.allocator.budget = 1;  // the sweep block, then nothing
  EXPECT_FALSE(bp.UpdateBroadPhase(nullptr));
  // The sweep itself ran, but the buckets could not grow, so pairs were lost and counted here.
  EXPECT_GT(bp.m_droppedPairs.load(), 0u);
  w.allocator.budget = -1;
  ASSERT_TRUE(w.StepSequential()) << "the shapes stayed dirty: every pair comes back";
  EXPECT_EQ(bp.PairCount(), 4950u) << "one identical corner: all in one bucket";
  // With no deviation every cut lies at the common centre 0. The shared lower corner at -1 is
  // below it on both axes, which gives interval 0 of each and bucket 0 * 4 + 0.
  EXPECT_EQ(bp.Bucket(0).count, 4950u);
  EXPECT_EQ(w.world->m_penetrationJobs.Count(), 4950u);
}

TEST(BroadPhase, AFailedSweepBlockLeavesTheShapesForTheNextStep) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(1, 1, 1));
  w.AddSphere(P(1, 0, 0), 1.0f);
  // Refuses even the first allocation, so unlike a failed bucket growth no sweep can start.
  w.allocator.budget = 0;
  EXPECT_FALSE(w.world->m_broadPhase.UpdateBroadPhase(nullptr));
  w.allocator.budget = -1;
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(w.world->m_broadPhase.PairCount(), 1u);
}

TEST(BroadPhase, AnOverflowedDirtyListIsRebuiltFromTheFlags) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(1, 1, 1));
  CCollisionShape* sphere = w.AddSphere(P(9, 0, 0), 1.0f);
  ASSERT_TRUE(w.StepSequential());
  // What a refused append leaves: a dirty shape that is not listed.
  sphere->m_geometry.sphere.centre = P(1, 0, 0);
  // Position and flag are written straight into the shape, so nothing enters it in the dirty list;
  // only the overflow mark tells the step to look at the flags.
  sphere->m_dirty = 1;
  w.world->m_broadPhase.DirtyList()->overflowed = true;
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(w.world->m_broadPhase.PairCount(), 1u);
  EXPECT_EQ(sphere->m_dirty, 0);
}

TEST(BroadPhase, AStepThatFailsLeavesItsShapesDirtyForTheNext) {
  WorldFixture w;
  CCollisionShape* box = w.AddBox(P(0, 0, 0), P(2, 1, 2));
  CCollisionShape* sphere = w.AddSphere(P(1, 0, 1), 1.0f);
  w.allocator.budget = 0;  // the sweep's block
  EXPECT_FALSE(w.StepSequential());
  // The recompute clears flags before the sweep needs its block. If they stayed cleared after the
  // failure, the next step would take both shapes for still and lose their pair.
  EXPECT_EQ(box->m_dirty + sphere->m_dirty, 2) << "the recompute's clearing is undone";
  w.allocator.budget = -1;
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(BucketPairs(w.world->m_broadPhase), (std::set<u32>{PairKeyOf(0, 1)}));
  EXPECT_EQ(box->m_dirty + sphere->m_dirty, 0);
}

// Moved proxies carry the step's number; when the count wraps, stamps from
// long ago must not look current.
TEST(BroadPhase, StillShapesStayStillWhenTheStepCountWraps) {
  WorldFixture w;
  w.AddBox(P(0, 0, 0), P(2, 1, 2));
  w.AddBox(P(1, 0, 1), P(2, 1, 2));
  CCollisionShape* high = w.AddBox(P(1, 50, 1), P(4, 1, 4));
  ASSERT_TRUE(w.StepSequential());
  CCollisionBroadPhase& bp = w.world->m_broadPhase;
  // The next step wraps the count. If it restarts at 1, the stamps of 1 set below would equal the
  // current step and make the two overlapping still boxes look moved.
  bp.m_step = ~0u;
  bp.m_proxies[0].movedInStep = bp.m_proxies[1].movedInStep = 1;
  // Gives the step a changed shape to work on, far above the other two so that it adds no pair of
  // its own.
  high->SetCenter(P(1, 51, 1));
  ASSERT_TRUE(w.StepSequential());
  EXPECT_EQ(bp.PairCount(), 0u) << "the two still boxes were paired";
  // The stamp still equals the count after the step, so the count advances before the recompute
  // and not at the end.
  EXPECT_EQ(bp.m_proxies[2].movedInStep, bp.m_step);
}

// A grid rebuilt after a step that moved every shape comes from the changed
// bounds alone; either way it is the union of every sound proxy.
TEST(BroadPhase, ARebuiltGridHoldsEveryProxy) {
  for (bool all : {true, false}) {
    WorldFixture w;
    std::vector<CCollisionShape*> boxes;
    for (int i = 0; i < 4; ++i) boxes.push_back(w.AddBox(P(3.0f * i, 0, 0), P(1, 1, 1)));
    ASSERT_TRUE(w.StepSequential());
    // The last box moves from x 9 to 12 and leaves the grid, forcing the rebuild. When box 0
    // stays, it alone supplies the minimum z of -1, since the moved boxes start at -0.5; a union
    // of the changed bounds only would miss it.
    for (size_t i = all ? 0 : 1; i < boxes.size(); ++i) boxes[i]->SetCenter(P(4.0f * i, 0, 0.5f));
    ASSERT_TRUE(w.StepSequential());
    const CCollisionBroadPhase& bp = w.world->m_broadPhase;
    ASSERT_EQ(bp.m_rebuilt, 1) << all;
    f32 max[3] = {-1e30f, -1e30f, -1e30f}, min[3] = {1e30f, 1e30f, 1e30f};
    for (u64 i = 0; i < bp.m_proxyCount; ++i)
      for (u32 a = 0; a < 3; ++a) {
        max[a] = std::max(max[a], bp.m_proxies[i].max[a]);
        min[a] = std::min(min[a], bp.m_proxies[i].min[a]);
      }
    const SBoundingBox& g = bp.m_grid;
    // Exact equality is right here: both sides pick their values from the same proxies and do no
    // arithmetic on them.
    EXPECT_EQ((std::vector<f32>{g.max.x, g.max.y, g.max.z, g.min.x, g.min.y, g.min.z}),
              (std::vector<f32>{max[0], max[1], max[2], min[0], min[1], min[2]}))
        << (all ? "every shape moved" : "one stayed");
  }
}

TEST(BroadPhase, RandomScenesMatchABruteForceSearch) {
  for (u32 seed : {1u, 2u, 3u}) {
    WorldFixture w;
    RandomScene scene(&w, seed, 150, 20.0f, seed == 3 ? 1.0f : 0.2f);
    for (int step = 0; step < 12; ++step) {
      // Taken before the step, while the shapes changed by the last mutation still count as
      // changed; the step clears that state.
      const std::set<u32> expected = scene.Expected();
      ASSERT_TRUE(w.StepSequential());
      EXPECT_EQ(BucketPairs(w.world->m_broadPhase), expected) << "seed " << seed << " step " << step;
      ExpectPairsInTheirBuckets(w.world);
      scene.Mutate();
    }
  }
}

}  // namespace
