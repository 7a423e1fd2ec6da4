/*
 * Checks how a sweep that moves a round body from a start to a target tests the boxes of placed
 * stage objects. SweepBoxWorld builds a small world with one object, Publish makes it current,
 * ObjectMove initialises a sweep and gathers the cells on its way, and a pass then walks the
 * objects listed in those cells. The object's flags, or its part's, decide whether a pass tests a
 * box and with which box test. Later tests call the single box tests on a bare CStageSweep,
 * without a world, to pin down exact distances, faces and normals. Expected positions come from
 * the box faces, the radius and a small gap, so changing the shared box or radius changes many
 * numbers below.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_sweep_test_support.h"

namespace {

using ::test::SweepBox;
using ::test::SweepPoint;
using ::test::SweepWorld;

enum class SweepPass { Query, Shape, Walls, Steps, Line, PushOut };

// Lets a table row name its pass as data. The switch has no default, so compilers that warn about
// unhandled enumerators can point out a new one; the return after it covers a value outside the
// enum.
u32 RunSweepPass(CStageSweep* s, SweepPass pass) {
  switch (pass) {
    case SweepPass::Query:
      return s->TestObjectsQuery();
    case SweepPass::Shape:
      return s->TestObjectsShape();
    case SweepPass::Walls:
      return s->TestObjectsWalls();
    case SweepPass::Steps:
      return s->TestObjectsSteps();
    case SweepPass::Line:
      return s->TestObjectsLine();
    case SweepPass::PushOut:
      return s->TestObjectsPushOut();
  }
  return 0;
}

// Spans x and z from 1100 to 1200 and y from 0 to 50. With the usual radius of 10, a body coming
// from -x meets the widened face at 1090.
const StageCollisionBox kSweepTestBox = SweepBox(1100, 0, 1100, 1200, 50, 1200);

// One object with one part and one box (code 4 unless given) in cell (2, 2).
struct SweepBoxWorld {
  // Declared before the world, so it is destroyed after it: the object in the world is given this
  // address, and tests compare it with m_lastHit.
  test::CSweepHitRecorder identity;
  SweepWorld world{8, 8};
  test::SweepObjectFixture* object;
  u16 set;
  explicit SweepBoxWorld(u16 flags, u16 partFlags = 0, u8 code = kStageShapeTypeBox,
                         StageCollisionBox box = kSweepTestBox) {
    // The same box goes in twice: here as part of a shape set with its type code, and below as the
    // part's placed box. Tests can therefore spoil or move one without touching the other.
    set = world.walls.AddShapeSet(0, {{code}, {box}});
    object = &world.AddObject(flags, &identity);
    SweepWorld::AddPart(object, set, partFlags, {box});
    // Lists object 0 in cell (2, 2). A pass finds objects through the gathered cells, so an
    // unregistered object would never be met.
    world.Register(0, 2, 2);
  }
};

// Keeps the two end points beside the sweep that was initialised with their addresses. In a line
// such as SweepAcross(25).sweep.TestObjectsWalls() the temporary lives until the full expression
// ends, so the points outlast the call.
struct ObjectMove {
  orgl::S_FLOAT_VECTOR4 start, target;
  CStageSweep sweep;
  ObjectMove(orgl::S_FLOAT_VECTOR4 s, orgl::S_FLOAT_VECTOR4 t, f32 radius = 10.0f, SStageMover* mover = nullptr)
      : start(s), target(t) {
    sweep.InitForCharacter(&start, &target, radius, 10.0f, mover);
    // Gathering needs the path, so it follows the init; the passes then read the gathered cells.
    sweep.GatherCells();
  }
};

// Across the box in x at height y, or into it.
ObjectMove SweepAcross(f32 y) { return ObjectMove(SweepPoint(1000, y, 1150), SweepPoint(1300, y, 1150)); }
// Ends at x = 1150, the middle of the box, because the step and push-out tests judge where the
// target lies rather than what the path crosses.
ObjectMove SweepInto() { return ObjectMove(SweepPoint(1000, 10, 1150), SweepPoint(1150, 10, 1150)); }

// Each row runs one pass on a fresh world, so no row sees the state left by another.
TEST(StageSweepObjects, PassAndFlagsSelectTheBoxTest) {
  struct Case {
    const char* name;
    SweepPass pass;
    u16 flags, partFlags;
    bool into;
    f32 y;
    u32 hit;
    u32 stateWord = 0;
    u8 flagByte = 0;
  };
  // Heights are chosen to tell the box tests apart: 25 lies within the box, 100 is clear above its
  // top of 50 even with radius 10, and -100 is clear below. A full test hits at each height,
  // 0x0010 limits the hit to the box's height, and 0x0020 drops the hit from below, except in the
  // line pass. Bit 0x8000 makes the part's own flags admit it. In the query pass the object's
  // flags still select the test (0x8014 misses at 100 though the part has just 0x0004), while in
  // the walls pass the part's flags do.
  const Case cases[] = {
      {"query full", SweepPass::Query, 0x0004, 0, false, 100, 1},
      {"query full below", SweepPass::Query, 0x0004, 0, false, -100, 1},
      {"query in height above", SweepPass::Query, 0x0014, 0, false, 100, 0},
      {"query in height within", SweepPass::Query, 0x0014, 0, false, 25, 1},
      {"query faces below, above", SweepPass::Query, 0x0024, 0, false, 100, 1},
      {"query faces below, below", SweepPass::Query, 0x0024, 0, false, -100, 0},
      {"query not admitted", SweepPass::Query, 0x4001, 0, false, 25, 0},
      {"query multi, part without 4", SweepPass::Query, 0x8004, 0x0001, false, 25, 0},
      {"query multi, part with 4", SweepPass::Query, 0x8004, 0x0004, false, 25, 1},
      {"query multi selects by F", SweepPass::Query, 0x8014, 0x0004, false, 100, 0},
      {"line 0x20 is full", SweepPass::Line, 0x4021, 0, false, -100, 1},
      {"line in height", SweepPass::Line, 0x0011, 0, false, 100, 0},
      {"line not admitted", SweepPass::Line, 0x0004, 0, false, 25, 0},
      {"walls single full", SweepPass::Walls, 0x0001, 0, false, 100, 1},
      {"walls single in height", SweepPass::Walls, 0x0011, 0, false, 100, 0},
      {"walls single needs bit 0", SweepPass::Walls, 0x4000, 0, false, 25, 0},
      {"walls multi, part without 1", SweepPass::Walls, 0x8001, 0x0000, false, 25, 0},
      {"walls multi, part with 1", SweepPass::Walls, 0x8001, 0x0001, false, 25, 1},
      {"walls multi, by P in height", SweepPass::Walls, 0x8001, 0x0011, false, 100, 0},
      {"walls multi, by P faces below", SweepPass::Walls, 0x8001, 0x0021, false, -100, 0},
      {"steps single, neither", SweepPass::Steps, 0x0001, 0, true, 10, 0},
      {"steps single, by shape", SweepPass::Steps, 0x0011, 0, true, 10, 1},
      {"steps single, keep deep", SweepPass::Steps, 0x0051, 0, true, 10, 0},
      {"steps multi, by P", SweepPass::Steps, 0x8001, 0x0010, true, 10, 1},
      {"steps multi, neither", SweepPass::Steps, 0x8001, 0x0000, true, 10, 0},
      {"push-out single, neither", SweepPass::PushOut, 0x2000, 0, true, 10, 1},
      {"push-out not admitted", SweepPass::PushOut, 0x0001, 0, true, 10, 0},
      {"push-out state 2 walks parts", SweepPass::PushOut, 0x0000, 0x2000, true, 10, 1, 2},
      {"push-out multi, part without 0x2000", SweepPass::PushOut, 0xA000, 0x0000, true, 10, 0},
      {"push-out multi, state-5 part of a bit-5 object", SweepPass::PushOut, 0xA000, 0x0000, true, 10, 1, 0, 0x20},
      {"shape, marked object", SweepPass::Shape, 0x0002, 0, false, 25, 1, 0, 0x08},
      {"shape, unmarked without owner", SweepPass::Shape, 0x0002, 0, false, 25, 0},
      {"shape not admitted", SweepPass::Shape, 0x0001, 0, false, 25, 0, 0, 0x08},
  };
  for (const Case& c : cases) {
    SweepBoxWorld w(c.flags, c.partFlags);
    w.object->view.stateWord = c.stateWord;
    w.object->view.flagByte = c.flagByte;
    // Bit 5 of the object's flag byte goes with a part in state 5: together they admit a part that
    // lacks 0x2000, which the row before it shows refused.
    if (c.flagByte & 0x20) w.object->parts[0].state = 5;
    ASSERT_TRUE(w.world.Publish());
    ObjectMove m = c.into ? SweepInto() : SweepAcross(c.y);
    EXPECT_EQ(RunSweepPass(&m.sweep, c.pass), c.hit) << c.name;
    // The shape pass is left out here; what it records is checked in
    // ShapePassRecordsTheFirstHitOnce, where the solving option is set.
    if (c.hit && c.pass != SweepPass::Shape) {
      EXPECT_EQ(m.sweep.m_lastHit, &w.identity) << c.name;
    }
  }
}

TEST(StageSweepObjects, TheEnableByteAndMasksGateEveryPass) {
  SweepBoxWorld w(0x0001);
  w.object->view.enable = 4;  // the shape pass alone accepts bit 2
  // Bits 0 and 1 admit the object to the walls and the shape pass, so the two results below differ
  // through the enable byte alone.
  w.object->view.flags = 0x0003;
  w.object->view.flagByte = 0x08;
  ASSERT_TRUE(w.world.Publish());
  EXPECT_EQ(SweepAcross(25).sweep.TestObjectsWalls(), 0u);
  EXPECT_EQ(SweepAcross(25).sweep.TestObjectsShape(), 1u);
  // These edits follow Publish and still count, since the passes read the object's view when they
  // run. Each step changes one gate, so a changed result points to that gate.
  w.object->view.enable = 1;
  w.object->view.enableMask[0] = 0;
  EXPECT_EQ(SweepAcross(25).sweep.TestObjectsWalls(), 0u);
  w.object->view.enableMask[1] = 1;  // the object passes, the part (table 0) does not
  EXPECT_EQ(SweepAcross(25).sweep.TestObjectsWalls(), 0u);
  w.object->view.enableMask[0] = 1;
  EXPECT_EQ(SweepAcross(25).sweep.TestObjectsWalls(), 1u);
  // The ignored object is skipped.
  test::CSweepHitRecorder identity;
  w.object->view.object = &identity;
  ObjectMove m = SweepAcross(25);
  // The ignored pointer is compared with the object stored in the view, which is why the view gets
  // a recorder of its own first.
  m.sweep.m_ignore = &identity;
  EXPECT_EQ(m.sweep.TestObjectsWalls(), 0u);
}

// An object is not remembered between cells, so a pass may read and test it again; the read
// counter shows this.
TEST(StageSweepObjects, AnObjectInTwoGatheredCellsIsTestedTwice) {
  SweepBoxWorld w(0x0004);
  w.world.Register(0, 3, 2);
  ASSERT_TRUE(w.world.Publish());
  ObjectMove m(SweepPoint(1000, 25, 1150), SweepPoint(1900, 25, 1150));
  ASSERT_EQ(m.sweep.m_cellCount, 2u);  // cell (1, 2) has no wall word
  (void)m.sweep.TestObjectsQuery();
  EXPECT_EQ(w.world.objects.reads, 2u);
  // A cell whose object byte is clear lists nothing.
  w.world.walls.Cell(3, 2)[7] = 0;
  ObjectMove n(SweepPoint(1000, 25, 1150), SweepPoint(1900, 25, 1150));
  // Reset after the sweep is built, so the count covers the pass alone.
  w.world.objects.reads = 0;
  (void)n.sweep.TestObjectsQuery();
  EXPECT_EQ(w.world.objects.reads, 1u);
}

TEST(StageSweepObjects, QueryHitOnKind7MarksTheSweep) {
  SweepBoxWorld w(0x0004);
  w.object->view.kind = kSweepKindStep;
  ASSERT_TRUE(w.world.Publish());
  ObjectMove m = SweepAcross(25);
  EXPECT_EQ(m.sweep.TestObjectsQuery(), 1u);
  // The kind mark comes in addition to the ordinary box-hit flag, not in its place.
  EXPECT_TRUE(m.sweep.m_flags & kSweepKind7);
  EXPECT_TRUE(m.sweep.m_flags & kSweepBoxHit);
  // The stop lies 0.1 before the widened face.
  EXPECT_NEAR(m.sweep.m_resolved.x, 1100 - 10 - 0.1f, 2e-3f);
}

// The body moves along z at x = 80, where a height of 50 falling over 100 units leaves 50 * (1 -
// 0.8) = 10. At y = 20 the side face lets it by and the slope surface (8) is the face returned; at
// y = 5 the -z face (2) blocks.
TEST(StageSweepObjects, SlopeCrossedOverASideFacePassesOnlyAboveTheSlope) {
  // Slope 0 rises toward -x: at x = 80 it stands 10 high.
  const StageCollisionBox box = SweepBox(0, 0, 0, 100, 50, 100);
  for (f32 y : {20.0f, 5.0f}) {
    orgl::S_FLOAT_VECTOR4 s = SweepPoint(80, y, -50), t = SweepPoint(80, y, 50);
    CStageSweep sweep;
    sweep.Init(&s, &t, 10.0f, nullptr);
    const bool over = y > 10.0f;
    EXPECT_EQ(sweep.GetSlopeBlockingFace(box, 0), over ? 8u : 2u);
    // A first-run hit stays recorded but is not reported.
    EXPECT_EQ(sweep.TestSlopeBox(box, 0), 0u);
    EXPECT_EQ((sweep.m_flags & kSweepHit) != 0, !over) << y;
    // The widened -z face is at z = -10, so the body meets it after 40 of 100 units, at 0.4, and
    // stops 0.1 earlier. Without a hit the fraction keeps its full value of 1.
    EXPECT_NEAR(sweep.m_fraction, over ? 1.0f : 0.4f - 0.1f / 100.0f, 1e-4f);
    EXPECT_FALSE(sweep.m_flags & kSweepBoxHit);
  }
}

// Faces are numbered 0 for +x, 2 for -z, 4 for -x and 6 for +z; 8 means that no side face blocks
// and the slope itself decides. Direction 1 rises toward +z: at z = 20 the slope is 10 high, so a
// body at y = 5 is stopped by an x face, but entering over the low edge at z = 0 gives 8. A start
// already inside the outline also gives 8.
TEST(StageSweepObjects, SlopeBlockingFaceByDirectionAndSide) {
  const StageCollisionBox box = SweepBox(0, 0, 0, 100, 50, 100);
  struct Case {
    f32 sx, sz, tx, tz, y;
    u32 direction, face;
  };
  const Case cases[] = {
      {80, -50, 80, 50, 5, 0, 2}, {80, 150, 80, 50, 5, 0, 6},  {-50, 20, 50, 20, 5, 1, 4},  {150, 20, 50, 20, 5, 1, 0},
      {-50, 50, 50, 50, 5, 0, 4}, {50, -50, 50, 50, 5, 1, 8},  {150, 50, 50, 50, 5, 2, 0},  {150, 50, 50, 50, 5, 0, 8},
      {50, 50, 60, 60, 5, 0, 8},  {-50, 50, 50, 50, -1, 3, 4}, {50, -50, 50, 50, 60, 3, 8},
  };
  for (const Case& c : cases) {
    orgl::S_FLOAT_VECTOR4 s = SweepPoint(c.sx, c.y, c.sz), t = SweepPoint(c.tx, c.y, c.tz);
    CStageSweep sweep;
    sweep.Init(&s, &t, 10.0f, nullptr);
    EXPECT_EQ(sweep.GetSlopeBlockingFace(box, c.direction), c.face)
        << c.sx << "," << c.sz << " -> " << c.tx << "," << c.tz << " dir " << c.direction;
  }
}

// The bodies move at y = 60, above the box top of 50, where a computable slope height would let
// them pass. Returning a side face therefore shows that a zero divisor ends in the blocking answer
// and not in 8.
TEST(StageSweepObjects, SlopeBlockingFaceWithAZeroDivisorBlocks) {
  const StageCollisionBox flat = SweepBox(0, 0, 0, 100, 50, 100);
  const StageCollisionBox thin = SweepBox(0, 0, 0, 0, 50, 100);  // no extent in x
  // Outside in z, moving only along x: T.a - S.a is 0.
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(10, 60, -50), t = SweepPoint(90, 60, -50);
  CStageSweep sweep;
  sweep.Init(&s, &t, 10.0f, nullptr);
  EXPECT_EQ(sweep.GetSlopeBlockingFace(flat, 0), 2u);
  // Here the path does cross the z face, and the zero divisor is the box's own extent in x, along
  // which the slope would rise.
  orgl::S_FLOAT_VECTOR4 s2 = SweepPoint(0, 60, -50), t2 = SweepPoint(0, 60, 50);
  sweep.Init(&s2, &t2, 10.0f, nullptr);
  EXPECT_EQ(sweep.GetSlopeBlockingFace(thin, 0), 2u);
  orgl::S_FLOAT_VECTOR4 s3 = SweepPoint(-50, 60, 50), t3 = SweepPoint(0, 60, 50);
  sweep.Init(&s3, &t3, 10.0f, nullptr);
  EXPECT_EQ(sweep.GetSlopeBlockingFace(thin, 0), 4u);
}

TEST(StageSweepObjects, StepBoxKeepsADeepTargetWhenAsked) {
  const StageCollisionBox box = SweepBox(0, 0, 0, 100, 50, 100);
  struct Case {
    f32 tx;
    bool keepDeep;
    u32 hit;
    f32 x;
  };
  // A target in the middle is left alone when deep targets are kept, but is pushed out otherwise;
  // targets 1.5 inside a face are pushed out even with the option set. The push ends at the face
  // plus the radius plus 2.1: 100 + 10 + 2.1 = 112.1, or 0 - 12.1. The middle itself, at equal
  // distance from both x faces, goes to +x.
  const Case cases[] = {{50, true, 0, 0}, {50, false, 1, 112.1f}, {1.5f, true, 1, -12.1f}, {98.5f, true, 1, 112.1f}};
  for (const Case& c : cases) {
    orgl::S_FLOAT_VECTOR4 s = SweepPoint(-50, 10, 50), t = SweepPoint(c.tx, 10, 50);
    CStageSweep sweep;
    sweep.Init(&s, &t, 10.0f, nullptr);
    EXPECT_EQ(sweep.TestStepBox(box, c.keepDeep), c.hit) << c.tx;
    if (c.hit) {
      EXPECT_NEAR(sweep.m_resolved.x, c.x, 1e-4f) << c.tx;
      // The push is sideways only; height stays that of the target.
      EXPECT_EQ(sweep.m_resolved.y, 10.0f);
      EXPECT_TRUE(sweep.m_flags & kSweepPushedOut);
    }
  }
  // Refused: a tiny radius, a blocked or stopped sweep, a target outside.
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(-50, 10, 50), t = SweepPoint(50, 10, 50), far = SweepPoint(150, 10, 50);
  CStageSweep sweep;
  sweep.Init(&s, &t, 0.05f, nullptr);
  EXPECT_EQ(sweep.TestStepBox(box, false), 0u);
  // The third value is the blocked mask without 0x2000, that is 0x0077, set as several bits at
  // once. The flags are written after Init, so the sweep looks as if an earlier test had already
  // stopped it.
  for (u32 flag : {kSweepHit, kSweepStop, kSweepBlocked & ~u32{0x2000}}) {
    sweep.Init(&s, &t, 10.0f, nullptr);
    sweep.m_flags = flag;
    EXPECT_EQ(sweep.TestStepBox(box, false), 0u) << flag;
  }
  sweep.Init(&s, &far, 10.0f, nullptr);
  EXPECT_EQ(sweep.TestStepBox(box, false), 0u);
}

// Even faces push straight along one axis and odd faces diagonally at a corner. Inside the box x
// is preferred even if a z face is nearer: (150, 120) leaves through +x although -z is just 20
// away, unless kSweepOptionPushZ is set. The half of the box holding the target picks the sign,
// and the exact middle goes to the positive side.
TEST(StageSweepObjects, PushOutChoosesTheSideAndSnapsAwayFromTheBox) {
  const StageCollisionBox box = SweepBox(100, 0, 100, 200, 50, 200);
  struct Case {
    f32 tx, tz;
    u32 options;
    u32 hit;
    f32 x, z;
    u32 face;
  };
  // Straight pushes land at 100 - 12.1 = 87.9 or 200 + 12.1 = 212.1 and leave the other axis as it
  // was. The push options replace the diagonal at a corner with such a straight push. The refused
  // target (92, 92) is within 10 of both face planes, yet about 11.3 from the corner itself.
  const Case cases[] = {
      {97, 97, 0, 1, 94.1f, 89.9f, 3},  // snaps x up, like face 1
      {203, 97, 0, 1, 209.1f, 89.9f, 1},
      {97, 203, 0, 1, 89.9f, 209.1f, 5},
      {203, 203, 0, 1, 209.1f, 209.1f, 7},
      {97, 97, kSweepOptionPushSide, 1, 87.9f, 97.0f, 4},
      {97, 97, kSweepOptionPushZ, 1, 97.0f, 87.9f, 2},
      {203, 203, kSweepOptionPushZ, 1, 203.0f, 212.1f, 6},
      {92, 92, 0, 0, 0, 0, 0},  // corner beyond the chamfer
      {95, 150, 0, 1, 87.9f, 150.0f, 4},
      {205, 150, 0, 1, 212.1f, 150.0f, 0},
      {150, 95, 0, 1, 150.0f, 87.9f, 2},
      {150, 205, 0, 1, 150.0f, 212.1f, 6},
      {150, 120, 0, 1, 212.1f, 120.0f, 0},
      {120, 120, 0, 1, 87.9f, 120.0f, 4},
      {150, 120, kSweepOptionPushZ, 1, 150.0f, 87.9f, 2},
  };
  for (const Case& c : cases) {
    orgl::S_FLOAT_VECTOR4 s = SweepPoint(0, 10, 0), t = SweepPoint(c.tx, 10, c.tz);
    CStageSweep sweep;
    sweep.Init(&s, &t, 10.0f, nullptr);
    // Added with |= so that options set by Init survive.
    sweep.m_options |= c.options;
    const u32 hit = sweep.TestStepBox(box, false);
    SCOPED_TRACE(testing::Message() << c.tx << ", " << c.tz << " options " << c.options);
    ASSERT_EQ(hit, c.hit);
    // A refused row has zeros in the remaining columns, which are not expectations.
    if (!hit) continue;
    EXPECT_NEAR(sweep.m_resolved.x, c.x, 1e-4f);
    EXPECT_NEAR(sweep.m_resolved.z, c.z, 1e-4f);
    EXPECT_EQ(sweep.m_resolved.w, 1.0f);
    // The face column indexes the sweep's own normal table, so this checks the chosen side as well
    // as the position.
    EXPECT_EQ(sweep.m_normal.x, CStageSweep::kWallNormals[c.face].x);
    EXPECT_EQ(sweep.m_normal.z, CStageSweep::kWallNormals[c.face].z);
  }
}

TEST(StageSweepObjects, BlockedMeansAnyBitOf0x2077) {
  // StandOnTop measures from the resolved position of a blocked sweep:
  // here on the box, while the target is off it.
  const StageCollisionBox box = SweepBox(0, 0, 0, 100, 50, 100);
  // Sets one flag bit at a time. The start at x = -50 and the target at 500 are both off the box
  // and only the resolved point at 50 is on it, so a result of 1 proves which point was measured.
  for (u32 bit = 0; bit < 16; ++bit) {
    orgl::S_FLOAT_VECTOR4 s = SweepPoint(-50, 60, 50), t = SweepPoint(500, 60, 50);
    CStageSweep sweep;
    sweep.Init(&s, &t, 10.0f, nullptr);
    sweep.m_resolved = SweepPoint(50, 60, 50);
    sweep.m_flags = 1u << bit;
    const bool blocked = (kSweepBlocked >> bit) & 1u;
    const bool stop = (1u << bit) == kSweepStop;  // measures from the start, off the box
    EXPECT_EQ(sweep.TestStandOnTop(box), blocked && !stop ? 1u : 0u) << "bit " << bit;
  }
  EXPECT_EQ(kSweepBlocked, 0x2077u);
}

TEST(StageSweepObjects, StandOnTopSetsTheTopHeight) {
  const StageCollisionBox box = SweepBox(0, 0, 0, 100, 50, 100);
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(-50, 60, 50), t = SweepPoint(105, 60, 50);
  CStageSweep sweep;
  sweep.InitForCharacter(&s, &t, 10.0f, 4.0f, nullptr);
  EXPECT_EQ(sweep.TestStandOnTop(box), 1u);  // 105 < 100 + 9.9
  // The recorded height is the box bottom less the band given to InitForCharacter: 0 - 4 = -4. The
  // point at y = -5 below is refused because it lies under that height.
  EXPECT_EQ(sweep.m_topHeight, -4.0f);
  EXPECT_TRUE(sweep.m_flags & kSweepOnTop);
  // At 110 the point is past the reach of 109.9, while 105 above was still within it.
  orgl::S_FLOAT_VECTOR4 off = SweepPoint(110, 60, 50), low = SweepPoint(50, -5, 50);
  sweep.InitForCharacter(&s, &off, 10.0f, 4.0f, nullptr);
  EXPECT_EQ(sweep.TestStandOnTop(box), 0u);
  sweep.InitForCharacter(&s, &low, 10.0f, 4.0f, nullptr);
  EXPECT_EQ(sweep.TestStandOnTop(box), 0u);  // bottom - band above the point
}

// Moves at y = 60, above the box top of 50. Both runs report the hit; the extra 0x2000 changes
// just the flag left behind, so the return value alone cannot tell them apart.
TEST(StageSweepObjects, StepsPassPartWith0x2000ClearsTheTopFlag) {
  for (u16 extra : {u16{0}, u16{0x2000}}) {
    SweepBoxWorld w(static_cast<u16>(0x0021 | extra));
    ASSERT_TRUE(w.world.Publish());
    ObjectMove m(SweepPoint(1000, 60, 1150), SweepPoint(1150, 60, 1150));
    EXPECT_EQ(m.sweep.TestObjectsSteps(), 1u);
    EXPECT_EQ((m.sweep.m_flags & kSweepOnTop) != 0, extra == 0);
  }
}

// Objects of this kind keep 0x0010 and 0x0040 for type code 87 but lose them for code 3. In the
// push-out pass, losing keep-deep turns a miss into a hit, since the target lies in the middle of
// the box and is now pushed out.
TEST(StageSweepObjects, Kind19ClearsShapeKeepAndStepBitsForOtherTypeCodes) {
  struct Case {
    u16 typeCode;
    u16 flags, partFlags;
    SweepPass pass;
    u32 hit;
  };
  const Case cases[] = {
      {87, 0x0011, 0, SweepPass::Steps, 1},         // by shape: pushed out
      {3, 0x0011, 0, SweepPass::Steps, 0},          // 0x10 gone: nothing
      {87, 0xA000, 0x2050, SweepPass::PushOut, 0},  // keep deep
      {3, 0xA000, 0x2050, SweepPass::PushOut, 1},   // plain step box
  };
  for (const Case& c : cases) {
    SweepBoxWorld w(c.flags, c.partFlags);
    w.object->view.kind = kSweepKindRouteStep;
    ASSERT_TRUE(w.world.Publish());
    SStageMover mover;
    mover.typeCode = c.typeCode;
    // Bit 0 of this word turns the route step off, so the result comes from the box tests alone.
    mover.flagsC = 1;
    ObjectMove m(SweepPoint(1000, 10, 1150), SweepPoint(1150, 10, 1150), 10.0f, &mover);
    EXPECT_EQ(RunSweepPass(&m.sweep, c.pass), c.hit) << c.typeCode << " " << c.flags;
  }
  // Without a character nothing is cleared.
  SweepBoxWorld w(0x0011);
  w.object->view.kind = kSweepKindRouteStep;
  ASSERT_TRUE(w.world.Publish());
  EXPECT_EQ(SweepInto().sweep.TestObjectsSteps(), 1u);
}

// The box flags hold neither 0x0010 nor 0x0020, so the box itself gives no hit in the steps pass.
// What a run changes in the sweep therefore comes from the route step.
struct RouteStepCase {
  SweepBoxWorld w{0x0001, 0, kStageShapeTypeBox, SweepBox(1400, 0, 1400, 1600, 50, 1600)};
  SStageMover mover;
  RouteStepCase() {
    w.object->view.kind = kSweepKindRouteStep;
    mover.typeCode = 3;
  }
  // The mover is a member because the sweep receives its address: the case must outlive the
  // returned move.
  ObjectMove Run(f32 targetX) {
    ObjectMove m(SweepPoint(1300, 100, 1500), SweepPoint(targetX, 100, 1500), 10.0f, &mover);
    (void)m.sweep.TestObjectsSteps();
    return m;
  }
};

TEST(StageSweepObjects, Kind19StepMovesTheStartToTheNearestPassableRouteCell) {
  namespace fx = talv::fixtures;
  fx::RouteData route = fx::OpenRouteGrid(1, 1);
  // Rows run along z and bits along x, so bit 2 of row 1 closes the sub-cell whose centre is
  // (2500, 1500).
  route.cells.at(0).blocked[1] = 1u << 2;  // sub-cell (2, 1)
  test::StageMapFixture map(route);
  // Guards the setup: had the wrong cell been closed, the positions below would say nothing about
  // the choice.
  ASSERT_TRUE(map->IsSubCellOpen(1, 0));
  ASSERT_FALSE(map->IsSubCellOpen(2, 1));

  RouteStepCase c;
  c.w.world.map = map.map;
  ASSERT_TRUE(c.w.world.Publish());
  ObjectMove m = c.Run(1550);
  EXPECT_TRUE(m.sweep.m_flags & kSweepBehindFace);
  EXPECT_TRUE(m.sweep.m_flags & kSweepStop);
  // (2, 1) is closed; (1, 0) and (1, 2) tie and the first found wins.
  EXPECT_EQ(m.sweep.m_start.x, 1500.0f);
  EXPECT_EQ(m.sweep.m_start.z, 500.0f);

  route.cells.at(0).blocked[1] = 0;
  // The changed route gets a new fixture, and the world is published again after its map pointer
  // is swapped. With (2, 1) open, its 950 makes it the nearest.
  test::StageMapFixture open(route);
  c.w.world.map = open.map;
  ASSERT_TRUE(c.w.world.Publish());
  ObjectMove n = c.Run(1550);
  EXPECT_EQ(n.sweep.m_start.x, 2500.0f);
  EXPECT_EQ(n.sweep.m_start.z, 1500.0f);
}

// A target of 1550 is 50 from the centre at 1500, near enough to step; kSweepBehindFace alone
// reports the face and kSweepStop the step taken.
TEST(StageSweepObjects, Kind19StepNeedsATargetNearACellCentreAndNoBlock) {
  RouteStepCase c;
  ASSERT_TRUE(c.w.world.Publish());
  // No map: the target's own cell.
  ObjectMove m = c.Run(1550);
  EXPECT_TRUE(m.sweep.m_flags & kSweepStop);
  EXPECT_EQ(m.sweep.m_start.x, 1500.0f);
  EXPECT_EQ(m.sweep.m_start.z, 1500.0f);
  // 450 from the centre: flagged but not moved.
  ObjectMove far = c.Run(1950);
  EXPECT_TRUE(far.sweep.m_flags & kSweepBehindFace);
  EXPECT_FALSE(far.sweep.m_flags & kSweepStop);
  // The start stays where Run put it, which separates a refused step from one that was made.
  EXPECT_EQ(far.sweep.m_start.x, 1300.0f);
  // The route-stepper type code, or flag word C bit 0: no step.
  c.mover.typeCode = kSweepTypeCodeRouteStepper;
  EXPECT_FALSE(c.Run(1550).sweep.m_flags & (kSweepStop | kSweepBehindFace));
  c.mover.typeCode = 3;
  c.mover.flagsC = 1;
  EXPECT_FALSE(c.Run(1550).sweep.m_flags & (kSweepStop | kSweepBehindFace));
}

// With its bit set in movingMask, a part is tested with its own shape set: the sweep goes through
// the inverse of the part's matrix and its results come back. The translation is in row 3, so -50
// to 50 plus 1150 gives 1100 to 1200.
TEST(StageSweepObjects, MovingPartsAreTestedInTheirOwnFrame) {
  SweepBoxWorld w(0x8001, 0x0001);
  // The shape set's own box sits at the origin; the part's matrix moves it
  // onto the placed box.
  const u16 own = w.world.walls.AddShapeSet(0, {{kStageShapeTypeBox}, {SweepBox(-50, 0, -50, 50, 50, 50)}});
  w.object->parts[0].stateShapeSetId = own;
  w.object->view.movingMask = 1;
  w.object->worlds[0].m[3][0] = 1150;
  w.object->worlds[0].m[3][2] = 1150;
  ASSERT_TRUE(w.world.Publish());
  ObjectMove m = SweepAcross(25);
  EXPECT_EQ(m.sweep.TestObjectsWalls(), 1u);
  EXPECT_NEAR(m.sweep.m_resolved.x, 1100 - 10 - 0.1f, 2e-3f);
  EXPECT_NEAR(m.sweep.m_resolved.z, 1150.0f, 1e-3f);
  EXPECT_EQ(m.sweep.m_start.x, 1000.0f);  // back in the world frame
  EXPECT_EQ(m.sweep.m_normal.x, -1.0f);
  // A matrix without an inverse skips the part.
  w.object->worlds[0] = orgl::S_FLOAT_MATRIX44{};
  ObjectMove n = SweepAcross(25);
  EXPECT_EQ(n.sweep.TestObjectsWalls(), 0u);
  // The start is unchanged after the skipped part too, so a failed inverse leaves no
  // half-converted sweep for later parts.
  EXPECT_EQ(n.sweep.m_start.x, 1000.0f);
}

// The local box is 40 by 100, so a wrong turn would show. Turned, it covers x from 1100 to 1200
// and z from 1130 to 1170, and the face met from -x is the local -z face, whose normal must be
// turned back.
TEST(StageSweepObjects, TurnedMovingPartsReportWorldPositionsAndNormals) {
  SweepBoxWorld w(0x8001, 0x0001);
  const u16 own = w.world.walls.AddShapeSet(0, {{kStageShapeTypeBox}, {SweepBox(-20, 0, -50, 20, 50, 50)}});
  w.object->parts[0].stateShapeSetId = own;
  w.object->view.movingMask = 1;
  // A quarter turn about y: local x runs along world -z, local z along world x.
  orgl::S_FLOAT_MATRIX44& m = w.object->worlds[0];
  m = orgl::kIdentityMatrix;
  m.m[0][0] = 0, m.m[0][2] = -1;
  m.m[2][0] = 1, m.m[2][2] = 0;
  m.m[3][0] = 1150, m.m[3][2] = 1150;
  ASSERT_TRUE(w.world.Publish());
  ObjectMove hit = SweepAcross(25);
  EXPECT_EQ(hit.sweep.TestObjectsWalls(), 1u);
  EXPECT_NEAR(hit.sweep.m_resolved.x, 1100 - 10 - 0.1f, 2e-3f);
  EXPECT_NEAR(hit.sweep.m_resolved.z, 1150.0f, 1e-3f);
  EXPECT_NEAR(hit.sweep.m_normal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(hit.sweep.m_normal.z, 0.0f, 1e-6f);
  // The turned box is 40 deep in z: a mover passing at z = 1185 misses it.
  ObjectMove miss(SweepPoint(1000, 25, 1185), SweepPoint(1300, 25, 1185));
  EXPECT_EQ(miss.sweep.TestObjectsWalls(), 0u);
}

TEST(StageSweepObjects, FullBoxTestStopsAtTheNearestFace) {
  // From -x at z = 1150 the mover meets the -x face (t = 0.3) before the
  // diagonal through the box (t = 0.47), whatever the test order.
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(1000, 25, 1150), t = SweepPoint(1300, 25, 1150);
  CStageSweep sweep;
  sweep.Init(&s, &t, 10.0f, nullptr);
  EXPECT_EQ(sweep.TestBoxFull(kSweepTestBox), 1u);
  // The widened face at 1090 is 90 of 300 units along, so 0.3, less the gap of 0.1 as a share of
  // the path.
  EXPECT_NEAR(sweep.m_fraction, 0.3f - 0.1f / 300.0f, 1e-5f);
  EXPECT_EQ(sweep.m_normal.x, -1.0f);
  EXPECT_EQ(sweep.m_normal.z, 0.0f);
}

// Bad counts, indices and ids must end in no hit, and Publish still has to succeed with them.
TEST(StageSweepObjects, MalformedObjectsTestNothing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each spoils a new
    // world before it is published.
    void (*spoil)(SweepBoxWorld*);
  };
  const Case cases[] = {
      {"index beyond the object count",
       [](SweepBoxWorld* w) { w->world.Register(7, 2, 2), w->world.objects.objects.clear(); }},
      {"parts beyond the part count",
       [](SweepBoxWorld* w) { w->object->view.partCount = 5, w->object->parts.clear(); }},
      {"shape table above 1", [](SweepBoxWorld* w) { w->object->parts[0].table = 2; }},
      {"negative box count",
       [](SweepBoxWorld* w) { w->object->parts[0].shapeSetId = w->world.walls.AddNegativeShapeSet(0); }},
      {"shape set beyond the table", [](SweepBoxWorld* w) { w->object->parts[0].shapeSetId = 40; }},
      {"no shape set", [](SweepBoxWorld* w) { w->object->parts[0].shapeSetId = 0xFFFF; }},
      {"placed boxes short", [](SweepBoxWorld* w) { w->object->placed[0].clear(); }},
  };
  {
    // Unspoiled, both passes hit.
    SweepBoxWorld w(0xA001, 0x2001);
    // This control run gives the zeros below their meaning: with 0xA001 and 0x2001 the object and
    // its part are admitted to both passes, so a miss comes from the spoiled value.
    ASSERT_TRUE(w.world.Publish());
    EXPECT_EQ(SweepAcross(25).sweep.TestObjectsWalls(), 1u);
    EXPECT_EQ(SweepInto().sweep.TestObjectsPushOut(), 1u);
  }
  for (const Case& c : cases) {
    SweepBoxWorld w(0xA001, 0x2001);
    c.spoil(&w);
    ASSERT_TRUE(w.world.Publish());
    EXPECT_EQ(SweepAcross(25).sweep.TestObjectsWalls(), 0u) << c.name;
    EXPECT_EQ(SweepInto().sweep.TestObjectsPushOut(), 0u) << c.name;
  }
}

// The part's state makes the pass notify the object itself, once, with the resolved position,
// besides recording it as the last hit.
TEST(StageSweepObjects, PartsInState7HearTheirHits) {
  test::CSweepHitRecorder recorder;
  SweepBoxWorld w(0x8001, 0x0001, kStageShapeTypeBox);
  w.object->view.object = &recorder;
  w.object->parts[0].state = 7;
  ASSERT_TRUE(w.world.Publish());
  ObjectMove m = SweepAcross(25);
  EXPECT_EQ(m.sweep.TestObjectsWalls(), 1u);
  ASSERT_EQ(recorder.hits.size(), 1u);
  EXPECT_EQ(recorder.hits[0], 0u);
  EXPECT_NEAR(recorder.lastPosition.x, m.sweep.m_resolved.x, 1e-4f);
  EXPECT_EQ(m.sweep.m_lastHit, &recorder);
}

// Both objects have the same box in the same cell, so the second would be hit as well if it were
// tested alone. The first and last hit both name the first object, which shows that the second
// replaced neither.
TEST(StageSweepObjects, ShapePassRecordsTheFirstHitOnce) {
  test::CSweepHitRecorder first, second;
  SweepWorld world(8, 8);
  const u16 set = world.walls.AddShapeSet(0, {{kStageShapeTypeBox}, {kSweepTestBox}});
  for (test::CSweepHitRecorder* r : {&first, &second}) {
    test::SweepObjectFixture& o = world.AddObject(0x0002, r);
    o.view.flagByte = 0x08;
    SweepWorld::AddPart(&o, set, 0, {kSweepTestBox});
  }
  world.Register(0, 2, 2);
  world.Register(1, 2, 2);
  ASSERT_TRUE(world.Publish());
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(1000, 25, 1150), t = SweepPoint(1300, 25, 1150);
  CStageSweep sweep;
  sweep.InitForShape(&s, &t, 10.0f, 10.0f, nullptr);
  // Set after the init and before the pass that reads it.
  sweep.m_options |= kSweepOptionSolving;
  sweep.GatherCells();
  EXPECT_EQ(sweep.TestObjectsShape(), 1u);
  EXPECT_TRUE(sweep.m_flags & kSweepObjectHit);
  EXPECT_EQ(sweep.m_firstHit, &first);
  EXPECT_EQ(sweep.m_lastHit, &first);
  EXPECT_TRUE(sweep.m_flags & kSweepStep);
}

TEST(StageSweepObjects, ShapePassTestsUnmarkedObjectsOfAnOwnerWithRadius5) {
  SweepBoxWorld w(0x0002);
  ASSERT_TRUE(w.world.Publish());
  // Passes 8 beside the box: inside a radius of 10, outside one of 5.
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(1000, 25, 1092), t = SweepPoint(1300, 25, 1092);
  CStageSweep sweep;
  sweep.InitForShape(&s, &t, 10.0f, 10.0f, nullptr);
  sweep.GatherCells();
  EXPECT_EQ(sweep.TestObjectsShape(), 0u);  // unmarked, no owner
  sweep.m_options |= kSweepOptionOwner;
  // Now the object is tested, but with radius 5, which does not reach across the gap of 8. The
  // next line checks that the sweep's own radius is back at 10 afterwards.
  EXPECT_EQ(sweep.TestObjectsShape(), 0u);
  EXPECT_EQ(sweep.m_radius, 10.0f);
  w.object->view.flagByte = 0x08;
  // A marked object is tested with the full radius of 10, which covers the gap of 8.
  EXPECT_EQ(sweep.TestObjectsShape(), 1u);
}

TEST(StageSweepObjects, InsideBoxResolvesAtTheInsidePoint) {
  const StageCollisionBox box = SweepBox(0, 0, 0, 100, 50, 100);
  orgl::S_FLOAT_VECTOR4 s = SweepPoint(-50, 25, 50), t = SweepPoint(50, 25, 50);
  CStageSweep sweep;
  sweep.InitForShape(&s, &t, 10.0f, 10.0f, nullptr);
  // True asks about the start and false about the target. The start at x = -50 is outside, so just
  // the second call hits.
  EXPECT_EQ(sweep.TestInsideBox(box, true), 0u);
  EXPECT_EQ(sweep.TestInsideBox(box, false), 1u);
  // The body stays at the inside point and is not pulled back to a face; the normal points from
  // the box centre toward the start.
  EXPECT_EQ(sweep.m_resolved.x, 50.0f);
  EXPECT_NEAR(sweep.m_normal.x, -1.0f, 1e-6f);
  // Start at the centre: the normal falls back to up.
  orgl::S_FLOAT_VECTOR4 c = SweepPoint(50, 25, 50);
  sweep.InitForShape(&c, &t, 10.0f, 10.0f, nullptr);
  EXPECT_EQ(sweep.TestInsideBox(box, true), 1u);
  EXPECT_EQ(sweep.m_normal.y, 1.0f);
  EXPECT_TRUE(sweep.m_flags & kSweepBoxHit);
}

}  // namespace
