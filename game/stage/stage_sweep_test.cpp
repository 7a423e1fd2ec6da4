/*
 * Checks the cell-wall half of the character sweep: which grid cells are gathered, where a wall
 * stops the move, which movers pass through and which half of a cell is blocked. The tests follow
 * one path: fill a SweepWorld, publish it, build a WallMover and call TestCellWalls, then read the
 * result from the sweep's public fields. The grids are published globally, so the SweepWorld must
 * outlive the sweeps that use it. Cells are 500 units wide, which puts cell (2, 2) at 1000 to 1500
 * on both axes.
 */
#include "game/stage/stage_sweep.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/stage/stage_sweep_test_support.h"

namespace {

using ::test::SweepBox;
using ::test::SweepPoint;
using ::test::SweepWorld;

constexpr f32 kSweepNear = 1e-3f;

// A character sweep over the published grids, cells gathered.
struct WallMover {
  // Kept beside the sweep because it is initialised with their addresses and holds on to the
  // target's (m_callerTarget), so they must live as long as it does.
  orgl::S_FLOAT_VECTOR4 start, target;
  CStageSweep sweep;
  WallMover(orgl::S_FLOAT_VECTOR4 s, orgl::S_FLOAT_VECTOR4 t, f32 radius, SStageMover* mover = nullptr,
            f32 band = 10.0f)
      : start(s), target(t) {
    sweep.InitForCharacter(&start, &target, radius, band, mover);
    // Reads the published grids, so a WallMover has to be built after Publish has succeeded.
    sweep.GatherCells();
  }
};

// ---- Cell walls.

TEST(StageSweepWalls, GathersAtMost36CellsInRowOrderSkippingEmptyOnes) {
  SweepWorld w(10, 10);
  for (u32 z = 0; z < 10; ++z)
    for (u32 x = 0; x < 10; ++x)
      if (x != 3) w.walls.SetCell(x, z, 0x01);
  ASSERT_TRUE(w.Publish());
  WallMover m(SweepPoint(10, 0, 10), SweepPoint(4990, 0, 4990), 0.0f);
  ASSERT_EQ(m.sweep.m_cellCount, kSweepMaxCells);
  // Nine walled cells a row: rows 0-3 give 36, the last (8, 3).
  EXPECT_EQ(m.sweep.m_cells[0].x, 0);
  EXPECT_EQ(m.sweep.m_cells[3].x, 4);
  EXPECT_EQ(m.sweep.m_cells[9].z, 1);
  EXPECT_EQ(m.sweep.m_cells[35].x, 9);
  EXPECT_EQ(m.sweep.m_cells[35].z, 3);
  // The row range still covers the whole path (4990 / 500 gives row 9), although gathering stopped
  // in row 3.
  EXPECT_EQ(m.sweep.m_lastCellZ, 9);
}

TEST(StageSweepWalls, CellsBeyondTheFirst36AreNotTested) {
  SweepWorld w(10, 10);
  for (u32 z = 0; z < 10; ++z)
    for (u32 x = 0; x < 10; ++x) w.walls.SetCell(x, z, 0x80 | 0x40);  // walled but facing away
  // Row 4 would stop the move at once: it comes after the 36 gathered cells.
  w.walls.SetCell(5, 4, 0x10);
  ASSERT_TRUE(w.Publish());
  WallMover m(SweepPoint(2200, 0, 2250), SweepPoint(2800, 0, 2250), 1.0f);
  // Gather over rows 0-4 (ten cells a row), then test the short path.
  m.sweep.m_start = SweepPoint(10, 0, 10);
  m.sweep.m_target = SweepPoint(4990, 0, 2250);
  m.sweep.UpdateDelta();
  m.sweep.GatherCells();
  ASSERT_EQ(m.sweep.m_cellCount, kSweepMaxCells);
  m.sweep.m_start = SweepPoint(2200, 0, 2250);
  m.sweep.m_target = SweepPoint(2800, 0, 2250);
  m.sweep.UpdateDelta();
  // The path does cross the wall, whose face lies at x = 2500 - (1 + 3.1) = 2495.9, so a free
  // result can only come from the cell not being in the list.
  EXPECT_EQ(m.sweep.TestCellWalls(0), 0u);
  EXPECT_EQ(m.sweep.m_fraction, 1.0f);
  // Gathered for its own path, the same wall stops it.
  WallMover n(SweepPoint(2200, 0, 2250), SweepPoint(2800, 0, 2250), 1.0f);
  EXPECT_EQ(n.sweep.TestCellWalls(0), 1u);
}

TEST(StageSweepWalls, StraightHitStopsOneTenthBeforeTheFace) {
  SweepWorld w(8, 8);
  w.walls.SetCell(2, 2, 0x10);  // -x face at x = 1000 - (10 + 3.1)
  ASSERT_TRUE(w.Publish());
  const f32 face = 1000.0f - 13.1f;
  WallMover m(SweepPoint(face - 50.0f, 0, 1250), SweepPoint(face + 50.0f, 0, 1250), 10.0f);
  EXPECT_EQ(m.sweep.TestCellWalls(0), 1u);
  // The face is met halfway along a 100-unit move, and stopping 0.1 short takes off 0.001, which
  // gives 0.499.
  EXPECT_NEAR(m.sweep.m_fraction, 0.5f - 0.1f / 100.0f, kSweepNear);
  EXPECT_NEAR(m.sweep.m_resolved.x, face - 0.1f, 2e-3f);
  EXPECT_EQ(m.sweep.m_normal.x, -1.0f);
  EXPECT_EQ(m.sweep.m_flags & (kSweepHit | kSweepFlaggedCell), kSweepHit);
  EXPECT_EQ(m.sweep.m_radius, 10.0f);  // restored after the pass
  // The second wall byte has no wall here.
  WallMover n(SweepPoint(face - 50.0f, 0, 1250), SweepPoint(face + 50.0f, 0, 1250), 10.0f);
  // The argument is an index into the cell's wall bytes: 0 reads the first-pass walls and 2 the
  // second-pass walls, which SetCell left at zero.
  EXPECT_EQ(n.sweep.TestCellWalls(2), 0u);
}

TEST(StageSweepWalls, HitInAFlaggedCellRaisesFlag4) {
  SweepWorld w(8, 8);
  // Only the second wall byte is set, so the hit has to come from pass 2; the last argument is the
  // cell's flag byte.
  w.walls.SetCell(2, 2, 0, 0x10, 0, 0, 0x08);
  ASSERT_TRUE(w.Publish());
  WallMover m(SweepPoint(900, 0, 1250), SweepPoint(1100, 0, 1250), 10.0f);
  EXPECT_EQ(m.sweep.TestCellWalls(2), 1u);
  EXPECT_TRUE(m.sweep.m_flags & kSweepFlaggedCell);
}

TEST(StageSweepWalls, StartFarBehindASideFaceIsNotStoppedAndMarked) {
  SweepWorld w(8, 8);
  w.walls.SetCell(2, 2, 0x01);  // +x face at x = 1500 + 13.1
  ASSERT_TRUE(w.Publish());
  // Inside the cell, 113 behind the face, moving toward -x.
  WallMover m(SweepPoint(1400, 0, 1250), SweepPoint(1350, 0, 1250), 10.0f);
  EXPECT_EQ(m.sweep.TestCellWalls(0), 0u);
  EXPECT_TRUE(m.sweep.m_flags & kSweepBehindFace);
  EXPECT_EQ(m.sweep.m_fraction, 1.0f);
  // Coming from outside it is stopped.
  WallMover n(SweepPoint(1600, 0, 1250), SweepPoint(1450, 0, 1250), 10.0f);
  EXPECT_EQ(n.sweep.TestCellWalls(0), 1u);
  EXPECT_FALSE(n.sweep.m_flags & kSweepBehindFace);
}

TEST(StageSweepWalls, SlidingAlongAFaceKeepsTheStart) {
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(100, 0, 100), t = SweepPoint(100, 0, 300);
  CStageSweep sweep;
  sweep.Init(&s, &t, 10.0f, nullptr);
  // The move runs along +z and this normal along x, so there is no approach speed to work the 0.1
  // gap out from. The hit at 0.5 is then recorded as a stop at the start.
  sweep.RecordHit(0.5f, CStageSweep::kWallNormals[0]);  // dn = 0
  EXPECT_EQ(sweep.m_fraction, 0.0f);
  EXPECT_EQ(sweep.m_resolved.z, 100.0f);
  EXPECT_TRUE(sweep.m_flags & kSweepHit);
  // Into the face but too close: the stop falls behind the start.
  sweep.Init(&s, &t, 10.0f, nullptr);
  // Over a 200-unit move the 0.1 gap is worth 0.0005, so 0.0001 - 0.0005 falls below zero and is
  // clamped to 0.
  sweep.RecordHit(0.0001f, CStageSweep::kWallNormals[2]);
  EXPECT_EQ(sweep.m_fraction, 0.0f);
  EXPECT_EQ(sweep.m_resolved.z, 100.0f);
}

TEST(StageSweepWalls, CornerTestsRunOnlyWhenBothBitsAreSet) {
  struct Case {
    // The corner is a corner point of cell (2, 2), and the out pair is the diagonal direction
    // leading away from the cell there.
    u8 mask;
    f32 cornerX, cornerZ, outX, outZ;
    u32 corner;
  };
  const Case cases[] = {
      {0x05, 1500, 1000, 1, -1, 0},
      {0x14, 1000, 1000, -1, -1, 1},
      {0x50, 1000, 1500, -1, 1, 2},
      {0x41, 1500, 1500, 1, 1, 3},
  };
  for (const Case& c : cases) {
    // Runs each pair of walls, then each wall alone. For 0x05, mask & (mask - 1) drops the lowest
    // bit and leaves 0x04, and the third expression keeps just that lowest bit, 0x01.
    for (u8 walls :
         {c.mask, static_cast<u8>(c.mask & (c.mask - 1)), static_cast<u8>(c.mask & ~(c.mask & (c.mask - 1)))}) {
      SweepWorld w(8, 8);
      w.walls.SetCell(2, 2, walls);
      ASSERT_TRUE(w.Publish());
      // The path passes exactly through the corner at its midpoint. For the first case it reaches
      // the plane x = 1513.1 at z = 986.9, outside the cell's 1000 to 1500 span, so a single wall
      // misses it and only the corner test can stop it.
      WallMover m(SweepPoint(c.cornerX + 100 * c.outX, 0, c.cornerZ + 100 * c.outZ),
                  SweepPoint(c.cornerX - 100 * c.outX, 0, c.cornerZ - 100 * c.outZ), 10.0f);
      const u32 hit = m.sweep.TestCellWalls(0);
      SCOPED_TRACE(testing::Message() << "walls 0x" << std::hex << u32{walls});
      if (walls == c.mask) {
        EXPECT_EQ(hit, 1u);
        EXPECT_EQ(m.sweep.m_normal.x, CStageSweep::kCornerNormals[c.corner].x);
        EXPECT_EQ(m.sweep.m_normal.z, CStageSweep::kCornerNormals[c.corner].z);
        // The corner is reached at 0.5, so a mover with a radius must stop earlier.
        EXPECT_LT(m.sweep.m_fraction, 0.5f);
      } else {
        EXPECT_EQ(hit, 0u);
      }
    }
  }
}

TEST(StageSweepWalls, DiagonalWallsStopAMoverHeadingIntoThem) {
  // Each diagonal faces its normal; a mover coming from that side, aimed at
  // the cell centre, is stopped with that normal.
  for (u32 bit : {1u, 3u, 5u, 7u}) {
    SweepWorld w(8, 8);
    w.walls.SetCell(2, 2, static_cast<u8>(1u << bit));
    ASSERT_TRUE(w.Publish());
    const orgl::S_FLOAT_VECTOR4& n = CStageSweep::kWallNormals[bit];
    WallMover m(SweepPoint(1250 + 500 * n.x, 0, 1250 + 500 * n.z), SweepPoint(1250, 0, 1250), 10.0f);
    SCOPED_TRACE(bit);
    EXPECT_EQ(m.sweep.TestCellWalls(0), 1u);
    EXPECT_EQ(m.sweep.m_normal.x, n.x);
    EXPECT_EQ(m.sweep.m_normal.z, n.z);
    EXPECT_GT(m.sweep.m_fraction, 0.0f);
    EXPECT_LT(m.sweep.m_fraction, 1.0f);
  }
}

// The baseline that meets every condition for passing. Each table row below changes one field of
// it, so a failing row points at a single condition.
SStageMover DefeatedMover() {
  SStageMover c;
  c.flagsA = u64{1} << 50;
  c.flagsC = 1;
  c.actionCode = 7;
  c.mount = 1;
  c.unitClass = 4;
  return c;
}

TEST(StageSweepWalls, WallCellsOfKinds2And3LetOnlyAFullyQualifiedDefeatedCharacterThrough) {
  struct Case {
    const char* name;
    void (*change)(SStageMover*);
    bool passes;
  };
  const Case cases[] = {
      {"qualified", [](SStageMover*) {}, true},
      {"action 8", [](SStageMover* c) { c->actionCode = 8; }, true},
      {"kind flag 0", [](SStageMover* c) { c->kindFlags = 1; }, false},
      {"stats bit 1", [](SStageMover* c) { c->statsFlags = 2; }, false},
      {"stats bit 29", [](SStageMover* c) { c->statsFlags = u64{1} << 29; }, false},
      {"A bit 16", [](SStageMover* c) { c->flagsA |= 1u << 16; }, false},
      {"not defeated", [](SStageMover* c) { c->flagsA = 0; }, false},
      {"C bit 0 clear", [](SStageMover* c) { c->flagsC = 0; }, false},
      {"action 6", [](SStageMover* c) { c->actionCode = 6; }, false},
      {"mount 2", [](SStageMover* c) { c->mount = 2; }, false},
      {"class 3", [](SStageMover* c) { c->unitClass = 3; }, false},
  };
  // Kind 1 is the control: it stops even the fully qualified mover.
  for (u8 kind : {1, 2, 3}) {
    for (const Case& c : cases) {
      SweepWorld w(8, 8);
      w.walls.SetCell(2, 2, 0x10, 0x10, 1, kind);
      ASSERT_TRUE(w.Publish());
      // Built afresh for each case, so that one row's change doesn't leak into the next.
      SStageMover mover = DefeatedMover();
      c.change(&mover);
      WallMover m(SweepPoint(900, 0, 1250), SweepPoint(1100, 0, 1250), 10.0f, &mover);
      // Pass 2 gets its own sweep, because a hit in pass 0 would already have shortened the
      // fraction and set flags.
      WallMover second(SweepPoint(900, 0, 1250), SweepPoint(1100, 0, 1250), 10.0f, &mover);
      const bool passes = c.passes && kind != 1;
      SCOPED_TRACE(testing::Message() << c.name << " kind " << u32{kind});
      EXPECT_EQ(m.sweep.TestCellWalls(0), passes ? 0u : 1u);
      EXPECT_EQ(second.sweep.TestCellWalls(2), passes ? 0u : 1u);
      // Passing through the walls doesn't drop the cell: it is still gathered.
      ASSERT_EQ(m.sweep.m_cellCount, 1u);
      EXPECT_EQ(m.sweep.m_cells[0].walls[3], 1);  // the object byte stays
    }
  }
  // Without a mover nothing can qualify, so the walls hold even for kind 2.
  EXPECT_FALSE(CStageSweep::CharacterIgnoresCellWalls(2, nullptr));
}

TEST(StageSweepWalls, NoGridGathersNothing) {
  // Publishes an empty record explicitly, so the result doesn't depend on what ran before.
  SetStageSweepGrids(SStageSweepGrids{});
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(0, 0, 0), t = SweepPoint(100, 0, 0);
  CStageSweep sweep;
  sweep.Init(&s, &t, 5.0f, nullptr);
  sweep.GatherCells();
  EXPECT_EQ(sweep.m_cellCount, 0u);
  EXPECT_EQ(sweep.TestCellWalls(0), 0u);
  EXPECT_EQ(sweep.TestObjectsWalls(), 0u);
  EXPECT_FALSE(IsPointInBlockedHalfCell(s));
}

TEST(StageSweepWalls, InitialisersResetTheRecord) {
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(0, 0, 0), t = SweepPoint(0.05f, 0, 0.05f);
  CStageSweep sweep;
  // Stale values, so that the zeros checked below prove a reset and not just fresh memory.
  sweep.m_flags = 0xFFFF;
  sweep.m_cellCount = 9;
  SStageMover mover;
  sweep.InitForCharacter(&s, &t, 3.0f, 7.0f, &mover);
  EXPECT_EQ(sweep.m_flags, 0u);
  EXPECT_EQ(sweep.m_cellCount, 0u);
  EXPECT_EQ(sweep.m_side, 255);
  EXPECT_EQ(sweep.m_heightBand, 7.0f);
  EXPECT_EQ(sweep.m_mover, &mover);
  // The move is only about 0.07 units long (0.05 on each axis), which counts as short.
  EXPECT_TRUE(sweep.m_options & kSweepOptionShortMove);
  sweep.Init(&s, &t, 3.0f, nullptr);
  // Init takes no height band and uses the radius for it, replacing the 7 left by the previous
  // call; the mover is cleared as well.
  EXPECT_EQ(sweep.m_heightBand, 3.0f);
  EXPECT_EQ(sweep.m_mover, nullptr);
  EXPECT_EQ(sweep.m_callerTarget, &t);
}

TEST(StageSweepWalls, BlockedHalfCells) {
  struct Case {
    u8 kind, walls;
    // Position within the cell as fractions along x and z.
    f32 u, v;
    bool blocked;
  };
  // A lone diagonal bit blocks one half: 0x02 where v >= u, 0x20 the opposite half, 0x08 towards
  // the high corner and 0x80 towards the low one. With no walls, or with a straight wall bit, the
  // whole cell is blocked: 0x03 blocks (0.9, 0.1), which 0x02 alone would leave free. Kinds 1 and
  // 3 don't block.
  const Case cases[] = {
      {2, 0x02, 0.2f, 0.8f, true},  {2, 0x02, 0.8f, 0.2f, false}, {2, 0x02, 0.5f, 0.5f, true},
      {2, 0x08, 0.8f, 0.8f, true},  {2, 0x08, 0.2f, 0.2f, false}, {2, 0x20, 0.8f, 0.2f, true},
      {2, 0x20, 0.2f, 0.8f, false}, {2, 0x80, 0.2f, 0.2f, true},  {2, 0x80, 0.8f, 0.8f, false},
      {2, 0x01, 0.9f, 0.9f, true},  {2, 0x00, 0.9f, 0.9f, true},  {2, 0x0A, 0.1f, 0.9f, true},
      {2, 0x03, 0.9f, 0.1f, true},  {1, 0x02, 0.2f, 0.8f, false}, {3, 0x02, 0.2f, 0.8f, false},
  };
  for (const Case& c : cases) {
    SweepWorld w(4, 4);
    w.walls.SetCell(1, 2, c.walls, 0, 0, c.kind);
    ASSERT_TRUE(w.Publish());
    // For cell (1, 2), u = 0.2 and v = 0.8 give the point (600, 1400).
    EXPECT_EQ(IsPointInBlockedHalfCell(SweepPoint(500 * (1 + c.u), 0, 500 * (2 + c.v))), c.blocked)
        << "walls " << u32{c.walls} << " kind " << u32{c.kind} << " at " << c.u << ", " << c.v;
  }
  // Outside the grid the first cell answers.
  SweepWorld w(4, 4);
  w.walls.SetCell(0, 0, 0x00, 0, 0, 2);
  ASSERT_TRUE(w.Publish());
  EXPECT_TRUE(IsPointInBlockedHalfCell(SweepPoint(-100, 0, -100)));
  EXPECT_TRUE(IsPointInBlockedHalfCell(SweepPoint(9000, 0, 100)));
  // This point lies inside the grid in cell (1, 0), whose kind is 0, so it must not fall back to
  // the first cell.
  EXPECT_FALSE(IsPointInBlockedHalfCell(SweepPoint(700, 0, 100)));
}

}  // namespace
