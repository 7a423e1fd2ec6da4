/*
 * Publishes a stage's grids and checks them through the same global access the sweeps use, then
 * runs real sweeps against the published boxes. The fixture builds a world with one object and
 * lends its object set to the stage's first slot. The published grids are global and outlive a
 * test unless withdrawn, so the tests end by unpublishing or shutting down the stage. A lent set
 * is also taken out of its slot again.
 */
#include <gtest/gtest.h>

#include "game/stage/stage_damage_test_support.h"
#include "game/stage/stage_sweep.h"

namespace {

::test::DamageWorldSpec WithWallCells(u8 cells) {
  ::test::DamageWorldSpec spec;
  spec.wallCells = cells;
  return spec;
}

struct PublishedSweepSet {
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  ::test::FakeDamageServices services;
  ::test::DamageWorld w;
  explicit PublishedSweepSet(u8 wallCells = 0) : w(WithWallCells(wallCells)) {
    w.world.hits = {{5, 0, 7, kStageHitNone, {}}};
    // A fatal assertion cannot be used in a constructor, so a failed build is just recorded here
    // and the tests assert on the object before they use it.
    EXPECT_NE(w.Build(), nullptr);
  }
};

TEST(StageSweepGrids, PublishHandsTheActiveSetToTheSweeps) {
  PublishedSweepSet p;
  ASSERT_NE(p.w.object, nullptr);
  CStage& stage = p.w.world.stage;
  stage.m_objectSets[0] = p.w.world.set;
  stage.PublishStageGrids();
  const SStageSweepGrids& g = GetStageSweepGrids();
  EXPECT_EQ(g.stage, &stage);
  EXPECT_EQ(g.walls, p.w.map);
  ASSERT_NE(g.objects, nullptr);
  ASSERT_EQ(g.objects->GetCount(), 1u);
  StageObjectGridInfo info;
  p.w.world.set->GetGridInfo(&info);
  EXPECT_EQ(g.cellStarts, info.fineStarts);
  EXPECT_EQ(g.rowShift, info.fineShift);
  EXPECT_EQ(g.cellCount, u32{p.w.world.set->GetGridHeight()} << info.fineShift);

  SStageSweepObject o;
  ASSERT_TRUE(g.objects->GetObject(0, &o));
  EXPECT_FALSE(g.objects->GetObject(1, &o));
  // Read again after the refused index, so the checks below rest on a successful read.
  ASSERT_TRUE(g.objects->GetObject(0, &o));
  EXPECT_EQ(o.object, p.w.object);
  EXPECT_EQ(o.flags, p.w.Record().collisionFlags);
  EXPECT_EQ(o.partCount, 1u);
  EXPECT_EQ(o.enableMask[0], p.w.object->GetLookMask(0));
  ASSERT_EQ(o.placedBoxCount[0], 1u);
  SStageSweepPart part;
  ASSERT_TRUE(g.objects->GetPart(0, 0, &part));
  EXPECT_FALSE(g.objects->GetPart(0, 1, &part));
  EXPECT_EQ(part.table, 0);
  EXPECT_EQ(part.shapeSetId, p.w.Part(0).resource);
  EXPECT_EQ(part.world, &p.w.Part(0).world);

  // The placed box stops a sweep crossing it.
  const StageCollisionBox& box = o.placedBoxes[0][0];
  const f32 z = (box.min[2] + box.max[2]) * 0.5f, y = (box.min[1] + box.max[1]) * 0.5f;
  // The path starts 100 units before the box and ends 100 beyond it, at mid height and mid depth,
  // so it meets the near x face squarely.
  orgl::S_FLOAT_VECTOR4 s = {box.min[0] - 100, y, z, 1}, t = {box.max[0] + 100, y, z, 1};
  CStageSweep sweep;
  sweep.Init(&s, &t, 5.0f, nullptr);
  EXPECT_EQ(sweep.TestBoxFull(box), 1u);
  // The sweep stops its radius of 5 plus a gap of 0.1 short of the face.
  EXPECT_NEAR(sweep.m_resolved.x, box.min[0] - 5.1f, 1e-3f);

  // Another stage leaves them; the publisher withdraws them.
  CStage other;
  // Withdrawing compares the publishing stage with the caller, so this call has to leave the grids
  // as they are.
  other.UnpublishStageGrids();
  EXPECT_EQ(GetStageSweepGrids().stage, &stage);
  stage.UnpublishStageGrids();
  EXPECT_EQ(GetStageSweepGrids().objects, nullptr);
  EXPECT_EQ(GetStageSweepGrids().walls, nullptr);
  stage.m_objectSets[0] = nullptr;
}

// The object's open state is its sweep state word: an open object joins the
// push-out query even when its kind's flags leave that pass out.
TEST(StageSweepGrids, AnOpenObjectPushesOutWhateverItsFlags) {
  PublishedSweepSet p(8);
  ASSERT_NE(p.w.object, nullptr);
  CStage& stage = p.w.world.stage;
  stage.m_objectSets[0] = p.w.world.set;
  // These repeat values private to the object passes and have to be kept equal to them.
  constexpr u16 kWalls = 0x0001, kPushOut = 0x2000;
  // The object itself lacks the push-out flag and its part has it, so the open state alone decides
  // whether the part is reached.
  p.w.Record().collisionFlags = kWalls;
  p.w.Part(0).flags = kPushOut;
  stage.PublishStageGrids();
  const IStageSweepObjects* objects = GetStageSweepGrids().objects;
  ASSERT_NE(objects, nullptr);
  SStageSweepObject o;
  ASSERT_TRUE(objects->GetObject(0, &o));
  ASSERT_EQ(o.placedBoxCount[0], 1u);
  // A copy, because the loop below overwrites the object record.
  const StageCollisionBox box = o.placedBoxes[0][0];
  const f32 x = box.min[0] + 1.0f, y = (box.min[1] + box.max[1]) * 0.5f, z = (box.min[2] + box.max[2]) * 0.5f;

  struct Case {
    u32 mode;  // open-state mode, 255: left as built
    u32 stateWord;
    u32 pushed;
  };
  // Modes 0 and 2 both read back as state word 2 and push; modes 1 and 3 read back as 3 and do
  // not. The object keeps its mode from one case to the next.
  const Case cases[] = {{255, 3, 0}, {2, 2, 1}, {3, 3, 0}, {0, 2, 1}, {1, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    if (c.mode != 255) p.w.object->SetOpenState(c.mode);
    ASSERT_TRUE(objects->GetObject(0, &o));
    EXPECT_EQ(o.stateWord, c.stateWord);
    orgl::S_FLOAT_VECTOR4 s = {x, y, z, 1}, t = s, out = {};
    CStageSweep sweep;
    sweep.Init(&s, &t, 5.0f, nullptr);
    EXPECT_EQ(sweep.QueryPushOut(&out), c.pushed);
    if (c.pushed) {
      EXPECT_LT(out.x, 0.0f);  // out through the near face
    }
  }
  stage.UnpublishStageGrids();
  stage.m_objectSets[0] = nullptr;
}

TEST(StageSweepGrids, NoObjectSetPublishesNoGrids) {
  CStage stage;
  stage.PublishStageGrids();
  EXPECT_EQ(GetStageSweepGrids().stage, &stage);
  EXPECT_EQ(GetStageSweepGrids().walls, nullptr);
  EXPECT_EQ(GetStageSweepGrids().objects, nullptr);
  orgl::S_FLOAT_VECTOR4 s = {0, 0, 0, 1}, t = {100, 0, 0, 1};
  CStageSweep sweep;
  sweep.Init(&s, &t, 5.0f, nullptr);
  sweep.GatherCells();
  // Without an object source the walk over the gathered cells returns 0 before reading a cell
  // list.
  EXPECT_EQ(sweep.TestObjectsPushOut(), 0u);
  stage.UnpublishStageGrids();
}

TEST(StageSweepGrids, TheOverrideSwapRepublishesAndShutdownWithdraws) {
  // Starts from empty grids, so the stage seen after the update can only come from the swap.
  SetStageSweepGrids(SStageSweepGrids{});
  {
    CStage stage;
    stage.m_loaded = 1;
    stage.RequestSwap();
    stage.Update(0.0f);
    EXPECT_EQ(GetStageSweepGrids().stage, &stage);
    stage.Shutdown();
    EXPECT_EQ(GetStageSweepGrids().stage, nullptr);
  }
}

}  // namespace
