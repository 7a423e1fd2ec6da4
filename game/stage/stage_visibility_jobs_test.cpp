/*
 * Calls the gather, cull and draw kernels directly on the test's own thread and checks the lists
 * they fill. A fixture holds the tables as plain containers; a test fills them, and Prepare then
 * builds an input that views them, which the test may still adjust before the run. The stages are
 * tested apart: cull tests start from made-up gathered records and draw tests from made-up culled
 * ones. Results are read from the fixture's items and its own count, which can exceed the list's
 * capacity. SegmentMeetsBox is also tested on its own.
 */
#include "game/stage/stage_visibility_jobs.h"

#include <gtest/gtest.h>

#include "game/stage/stage_visibility_test_support.h"

namespace {

// ---- gathering ----

TEST(StageGatherJob, ObjectNamedTwiceAndGloballyGivesOneEntry) {
  ::test::GatherFixture f(1, 16);
  f.objects.push_back(::test::PlacedObject(0, 50));
  f.AddToCellRange(0, 0, {0});
  f.AddToCellRange(0, 1, {0});
  // The object is now reachable three ways, through two cell ranges and the global list; the
  // visited bitset must let it through once.
  f.AddToGlobal(0);
  f.SetSpan(0, 0, 2);
  RunGatherJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
  EXPECT_EQ(f.ownCount, 1u);
  EXPECT_EQ(f.input->listA.count, 1u);
  EXPECT_EQ(f.items[0].object, 0);
  EXPECT_FLOAT_EQ(f.items[0].fade, 1.0f);
  // The object stands at z 50 but its distance is 49, so the measure is not taken to the centre.
  // The fade cases below rely on the same difference of 1.
  EXPECT_FLOAT_EQ(f.items[0].distance, 49.0f);
}

TEST(StageGatherJob, BlockWithEmptyRowReadsCellRangesNotAreaRanges) {
  for (bool emptyRow : {false, true}) {
    ::test::GatherFixture f(10, 16);
    f.objects.push_back(::test::PlacedObject(0, 50));  // in row 0's cells
    f.objects.push_back(::test::PlacedObject(0, 60));  // only in area range 0, 1
    f.AddToCellRange(0, 0, {0});
    // The cell and area ranges name different objects, so the one that is found tells which path
    // the kernel took.
    f.AddToAreaRange(0, 1, {1});
    for (u32 r = 0; r < 10; ++r) f.SetSpan(r, 0, 30);
    // One row without cells switches the whole block of rows to the cell path, which is why object
    // 0 in row 0 turns up although the empty row is row 9.
    if (emptyRow) f.SetSpan(9, 0, 0);
    RunGatherJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
    // Interior area columns come from the area ranges, the cells only
    // through the whole-span path.
    EXPECT_EQ(f.Find(0) != nullptr, emptyRow) << emptyRow;
    EXPECT_EQ(f.Find(1) != nullptr, !emptyRow) << emptyRow;
  }
}

TEST(StageGatherJob, OverCapacityKeepsFirstEntriesAndCountsAll) {
  // 2,500 objects through a 3,000-entry list cross a bank flush; 5 through
  // a 3-entry list overflow it.
  for (u32 capacity : {3000u, 3u}) {
    // 2,500 objects exceed one bank of 2,048, so entries from both banks have to land in order.
    const u32 n = capacity == 3 ? 5 : 2500;
    ::test::GatherFixture f(1, capacity);
    for (u32 o = 0; o < n; ++o) f.objects.push_back(::test::PlacedObject(0, 50));
    // Added from last to first because a new node goes to the head of the list; the walk then
    // meets object 0 first and item k is object k.
    for (u32 o = n; o-- > 0;) f.AddToGlobal(static_cast<u16>(o));
    RunGatherJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
    // The count covers accepted objects that found no room too: 5 with a capacity of 3. A reader
    // has to limit it to the capacity.
    EXPECT_EQ(f.ownCount, n);
    for (u32 k = 0; k < std::min(n, capacity); ++k) ASSERT_EQ(f.items[k].object, k);
  }
}

TEST(StageGatherJob, ObjectsBeyondTheTablesAreSkipped) {
  ::test::GatherFixture f(1, 16);
  f.objects.push_back(::test::PlacedObject(0, 50));
  f.AddToGlobal(0);
  f.AddToGlobal(7);      // beyond the record count
  f.AddToGlobal(20000);  // beyond the visited bitset
  // Node 0 is the tail, so the walk goes 2, 1, 0 and back to 2 without meeting the end mark; the
  // run must still finish.
  f.nodes[0].next = 2;   // a cycle through the list
  f.AddToCellRange(0, 0, {0});
  f.cellOffsets.back() = 1000;  // a range running past the array
  f.SetSpan(0, 0, 40);          // columns past the stride
  RunGatherJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
  // Object 0 is the one valid entry, reached through both the list and the cell range.
  EXPECT_EQ(f.ownCount, 1u);
}

TEST(StageGatherJob, SpanIsCutAtTheRowStride) {
  ::test::GatherFixture f(2, 16);
  f.objects.push_back(::test::PlacedObject(0, 50));
  f.objects.push_back(::test::PlacedObject(0, 60));
  f.AddToCellRange(0, 0, {0});
  f.AddToCellRange(1, 0, {1});  // the next row's first cell
  // Row 1 gets no span of its own. If columns past the stride were read, they would run on into
  // row 1's cells and bring in object 1.
  f.SetSpan(0, 0, 40);
  RunGatherJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
  EXPECT_EQ(f.ownCount, 1u);
  EXPECT_NE(f.Find(0), nullptr);
}

struct FadeCase {
  const char* name;
  u8 drawKind;
  f32 z;
  f32 fadeStart, fadeEnd;
  u8 tenths;
  f32 fade;
  u8 cascade;
};

TEST(StageGatherJob, FadesAndCascadeFlags) {
  // Tenths of 20 double the range 100 to 200 into 200 to 400. At z 301 the distance is 300, giving
  // (400 - 300) / 200 = 0.5, which still casts; at z 351 it is (400 - 350) / 200 = 0.25, which
  // does not.
  const FadeCase cases[] = {
      {"inside, no fade distance", 1, 50, 0, 0, 10, 1.0f, 1},
      {"half way, scaled by tenths", 1, 301, 100, 200, 20, 0.5f, 1},
      {"past the end: faded, not accepted", 1, 401, 100, 200, 20, 0.0f, 0},
      {"faded below half: no casting", 1, 351, 100, 200, 20, 0.25f, 0},
      {"outside, in the cascade", 1, -50, 100, 200, 10, 0.0f, 1},
      {"kind 18 inside", 18, 401, 100, 200, 20, 0.99f, 0},
      {"kind 18 outside", 18, -50, 0, 0, 10, 0.99f, 1},
      {"kind 0 outside", 0, -50, 100, 200, 10, 1.0f, 1},
  };
  for (const FadeCase& c : cases) {
    ::test::GatherFixture f(1, 16);
    StagePlacedObjectRecord r = ::test::PlacedObject(0, c.z, c.drawKind);
    r.fadeStart = c.fadeStart;
    r.fadeEnd = c.fadeEnd;
    r.distanceScale = c.tenths;
    r.drawValue[2] = 9;
    f.objects.push_back(r);
    f.AddToGlobal(0);
    RunGatherJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
    // Either a fade above zero or a cast shadow keeps an object. The one at z -50 has fade 0 and
    // stays for its shadow alone.
    const bool accepted = c.fade > 0.0f || c.cascade != 0;
    ASSERT_EQ(f.ownCount, accepted ? 1u : 0u) << c.name;
    if (!accepted) continue;
    EXPECT_NEAR(f.items[0].fade, c.fade, 1e-5f) << c.name;
    EXPECT_EQ(f.items[0].secondFade, f.items[0].fade) << c.name;
    EXPECT_EQ(f.items[0].castsIntoCascade, c.cascade) << c.name;
    EXPECT_EQ(f.items[0].drawValue2, 9) << c.name;
  }
}

TEST(StageGatherJob, BeyondShadowDistanceNoCastingExceptInEventScene) {
  for (u32 flowState : {0u, 36u}) {
    ::test::GatherFixture f(1, 16);
    StagePlacedObjectRecord r = ::test::PlacedObject(0, 301);
    r.shadowDistance = 150;
    // 150 times 2.0 is 300, and z 301 is distance 300, so reaching the limit is already enough to
    // stop the casting.
    r.distanceScale = 20;  // 300
    f.objects.push_back(r);
    f.AddToGlobal(0);
    StageGatherInput& in = f.Prepare(::test::SimplePlanes(true, true));
    in.flowState = flowState;
    RunGatherJob(&in, f.work.get());
    // The object is gathered in both states, since the shadow distance limits its casting and not
    // its own visibility.
    ASSERT_EQ(f.ownCount, 1u);
    EXPECT_EQ(f.items[0].castsIntoCascade, flowState == 36 ? 1 : 0);
    EXPECT_EQ(f.items[0].castsIntoSecondView, flowState == 36 ? 1 : 0);
  }
}

TEST(StageGatherJob, AreaFilterDropsCellListsOfUnseenAreas) {
  ::test::GatherFixture f(10, 16);
  f.objects.push_back(::test::PlacedObject(0, 50));
  for (u32 r = 0; r < 10; ++r) f.SetSpan(r, 0, 5);
  f.Push(&f.cellHeads[0], 0);
  // Area (0, 0) is area 1; the camera's area (beyond the grid: clamped to
  // area cell (0, 1)) sees only area 2.
  std::vector<u16> grid(8, 0);
  grid[0] = 0x0001;
  grid[1] = 0x0202;
  // A far eye (float beyond any integer) is clamped the same way.
  for (int pass = 0; pass < 4; ++pass) {
    // Passes 0 and 1 hide area 1, passes 2 and 3 show it, and each pair tries both eye positions.
    const bool seen = pass >= 2;
    // Only the high byte changes, the mask of areas seen from this area cell, with area n at bit n
    // - 1: 0x02 shows area 2 and 0x01 shows area 1, where the object's cell lies.
    grid[1] = seen ? 0x0102 : 0x0202;
    StageGatherInput& in = f.Prepare(::test::SimplePlanes());
    in.areaGrid = {grid.data(), static_cast<u32>(grid.size())};
    in.areaWidth = 2;
    in.areaHeight = 1;
    // Converting a float beyond the integer range is undefined in C++, so the clamp has to come
    // before the conversion.
    in.eye = {pass % 2 == 0 ? 9000.0f : 1e30f, 0, 0, 1};
    RunGatherJob(&in, f.work.get());
    EXPECT_EQ(f.ownCount, seen ? 1u : 0u);
  }
}

// ---- culling ----

TEST(StageCullJob, CascadeOnlyObjectGivesLevelFourWithCascadeBits) {
  ::test::CullFixture f;
  f.instances.push_back(::test::Instance(0, 0, -50));
  f.GatherAll(::test::Gathered(0, 0.0f, 1, true));
  RunCullJob(&f.Prepare(::test::SimplePlanes()), f.work.get());
  ASSERT_EQ(f.ownCount, 1u);
  // Level 4 marks a record that is kept for its shadow only; the draw kernel gives such a record
  // no main mesh.
  EXPECT_EQ(f.items[0].level, 4);
  EXPECT_EQ(f.items[0].cascadeBits, 1);
  // This owner and variant 0xFF mark a placed instance; free-standing objects carry their own
  // values in both fields.
  EXPECT_EQ(f.items[0].owner, kStageInstanceOwner);
  EXPECT_EQ(f.items[0].variant, 0xFF);
}

TEST(StageCullJob, SeeThroughFadingStartsAtTheFirstSeeThroughInstance) {
  ::test::CullFixture f;
  for (f32 z : {10.0f, 20.0f, 30.0f}) f.instances.push_back(::test::Instance(0, 0, z));
  // Order matters here: instance 0 comes before the first see-through one and keeps its fade,
  // while instance 2 fades although it is not marked itself.
  f.instances[1].seeThrough = 1;
  f.GatherAll(::test::Gathered(0, 1.0f));
  StageCullInput& in = f.Prepare(::test::SimplePlanes());
  RunCullJob(&in, f.work.get());
  ASSERT_EQ(f.ownCount, 3u);
  EXPECT_EQ(f.Find(0)->flags & 1, 0);
  EXPECT_FLOAT_EQ(f.Find(0)->finalFade, 1.0f);
  EXPECT_EQ(f.Find(1)->flags & 1, 1);
  EXPECT_FLOAT_EQ(f.Find(2)->finalFade, 0.125f);
  // The kernel reports the hit through its input, so the input cannot be const and must be read
  // back after the run.
  EXPECT_NE(in.flags & kStageCullInputSeeThroughMet, 0u);
}

TEST(StageCullJob, BoxHoldingTheTargetIsNotFaded) {
  ::test::CullFixture f;
  f.instances.push_back(::test::Instance(0, 0, 10));
  f.instances[0].seeThrough = 1;
  f.GatherAll(::test::Gathered(0, 1.0f));
  StageCullInput& in = f.Prepare(::test::SimplePlanes());
  // The target lies inside the box around z 10, where the strict segment test reports a miss.
  // Without that, an object the target stands in would fade.
  in.target = {0, 0, 10.5f, 1};
  RunCullJob(&in, f.work.get());
  ASSERT_EQ(f.ownCount, 1u);
  EXPECT_EQ(f.items[0].flags & 1, 0);
  EXPECT_FLOAT_EQ(f.items[0].finalFade, 1.0f);
}

TEST(StageCullJob, OriginAnchoredInstanceIsVisibleWhateverThePlanes) {
  ::test::CullFixture f;
  f.instances.push_back(::test::Instance(0, 5000, 0));
  f.GatherAll(::test::Gathered(0, 1.0f, kStageDrawKindOriginAnchored));
  StageCullingPlanes planes = ::test::SimplePlanes(false);
  // The plane's value is z - 1000000, far below zero at the instance, so only the draw kind can
  // keep it visible.
  planes.plane[0] = {0, 0, 1, -1e6f};  // rejects everything
  RunCullJob(&f.Prepare(planes), f.work.get());
  ASSERT_EQ(f.ownCount, 1u);
  EXPECT_EQ(f.items[0].drawFlag, 1);
  EXPECT_LT(f.items[0].level, 3);
}

TEST(StageCullJob, DetailLevelByScaledThresholds) {
  struct Case {
    f32 z;
    u8 tenths;
    u8 level;
  } cases[] = {{51, 10, 0}, {151, 10, 1}, {251, 10, 2}, {251, 20, 1}, {401, 20, 2}, {1e5f, 0, 0}};
  // At z 251 a scale of 1.0 gives level 2, but 2.0 doubles the thresholds and gives level 1. Scale
  // 0 does not shrink them to nothing: it keeps level 0 at z 100000.
  for (const Case& c : cases) {
    ::test::CullFixture f;
    f.instances.push_back(::test::Instance(0, 0, c.z));
    f.instances[0].detailScale = c.tenths;
    f.GatherAll(::test::Gathered(0, 1.0f));
    RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
    ASSERT_EQ(f.ownCount, 1u);
    EXPECT_EQ(f.items[0].level, c.level) << c.z << " " << int{c.tenths};
  }
}

TEST(StageCullJob, BadIndexesSkipTheInstance) {
  ::test::CullFixture f;
  for (int k = 0; k < 3; ++k) f.instances.push_back(::test::Instance(0, 0, 50));
  f.instances[0].model = 5;        // no such model
  f.instances[1].detailIndex = 9;  // no such detail entry
  f.GatherAll(::test::Gathered(0, 1.0f));
  // The object now claims instances 0 to 999 of a table of three. The two bad ones are passed over
  // singly, and instance 2 behind them is still culled.
  f.objects[0].instanceCount = 1000;  // runs past the instance table
  RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
  ASSERT_EQ(f.ownCount, 1u);
  EXPECT_EQ(f.items[0].instance, 2);
}

TEST(StageCullJob, OverCapacityKeepsFirstRecords) {
  ::test::CullFixture f(40);
  // Banks hold 32 records, so a capacity of 40 runs out inside the second bank: 32 are stored from
  // the first and 8 from the next.
  for (int k = 0; k < 70; ++k) f.instances.push_back(::test::Instance(0, 0, 50));
  f.GatherAll(::test::Gathered(0, 1.0f));
  RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
  EXPECT_EQ(f.ownCount, 70u);
  for (u32 k = 0; k < 40; ++k) ASSERT_EQ(f.items[k].instance, k);
}

TEST(StageCullJob, FreeStandingObjectsFadeAndSeeThrough) {
  ::test::CullFixture f;
  StageFreeObjectRecord o{};
  o.inUse = 1;
  o.owner = 7;
  o.identifier = 3;
  o.variant = 1;
  o.baseFade = 1.0f;
  o.fadeStart = 100;
  o.fadeEnd = 300;
  o.box[0] = o.box[1] = o.box[2] = 1;
  o.world = ::test::Translation(0, 0, 200);
  f.freeObjects.push_back(o);
  o.world = ::test::Translation(50, 0, 200);  // off the eye-target line
  f.freeObjects.push_back(o);
  o.inUse = 0;
  f.freeObjects.push_back(o);
  // No gathered record is added, so free-standing objects are taken from their own table and do
  // not depend on the gather step.
  RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
  ASSERT_EQ(f.ownCount, 2u);
  // On the eye-target line the see-through value replaces the distance fade of 0.5; it is not
  // multiplied with it.
  EXPECT_FLOAT_EQ(f.items[0].finalFade, 0.125f);
  EXPECT_EQ(f.items[0].flags, 1);
  // The depth counts, not the straight line: (300 - 200) / 200 = 0.5, whereas the straight
  // distance of about 206 would give 0.47.
  EXPECT_NEAR(f.items[1].finalFade, 0.5f, 1e-5f);
  EXPECT_EQ(f.items[1].flags, 0);
  EXPECT_EQ(f.items[1].owner, 7);
  EXPECT_EQ(f.items[1].variant, 1);
  EXPECT_EQ(f.items[1].drawValue2, 2);
  EXPECT_EQ(f.items[1].fadeCap, 0);
}

TEST(StageCullJob, PointInstancesTakeTheObjectsFadeAndTheirDepthsLevel) {
  ::test::CullFixture f;
  f.instances.push_back(::test::Instance(0, 0, 150, kStageNoModel));
  f.instances.push_back(::test::Instance(0, 0, 150, kStageNoModel));
  // A point instance that is not marked as drawn leaves no record.
  f.instances[1].drawn = 0;
  f.GatherAll(::test::Gathered(0, 0.75f));
  RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
  ASSERT_EQ(f.ownCount, 1u);
  EXPECT_FLOAT_EQ(f.items[0].finalFade, 0.75f);
  // With no model there is no box to measure to, so the distance is the full depth of 150, not
  // 149.
  EXPECT_FLOAT_EQ(f.items[0].distance, 150.0f);
  EXPECT_EQ(f.items[0].level, 1);
  EXPECT_EQ(f.items[0].cascadeBits, 0);

  ::test::CullFixture hidden;  // only a cascade: no point written
  hidden.instances.push_back(::test::Instance(0, 0, 150, kStageNoModel));
  // Fade 0 with a cascade keeps an instance that has a model, but a point instance has no mesh to
  // cast a shadow.
  hidden.GatherAll(::test::Gathered(0, 0.0f, 1, true));
  RunCullJob(&hidden.Prepare(::test::SimplePlanes()), hidden.work.get());
  EXPECT_EQ(hidden.ownCount, 0u);
}

TEST(StageCullJob, NoFadeKindFadesByDetailThresholdsAndCap) {
  struct Case {
    f32 z;
    u8 fadeCap;
    f32 fade;
  } cases[] = {{51, 0, 1.0f}, {151, 0, 0.5f}, {201, 0, 0.0f}, {51, 1, 0.99f}};
  // The fade falls from 1 to 0 between distances 100 and 200, so z 151 gives (200 - 150) / 100 =
  // 0.5. A set fadeCap holds a full fade at 0.99.
  for (const Case& c : cases) {
    ::test::CullFixture f;
    f.instances.push_back(::test::Instance(0, 0, c.z));
    f.instances[0].fadeCap = c.fadeCap;
    f.GatherAll(::test::Gathered(0, 1.0f, kStageDrawKindNoFade));
    RunCullJob(&f.Prepare(::test::SimplePlanes(false)), f.work.get());
    // A record is written even at fade 0, as z 201 shows.
    ASSERT_EQ(f.ownCount, 1u) << c.z;
    EXPECT_NEAR(f.items[0].finalFade, c.fade, 1e-5f) << c.z;
    EXPECT_EQ(f.items[0].fadeCap, c.fadeCap);
  }
}

TEST(StageSegmentTest, StrictMissesWhenTheEndIsInside) {
  const f32 e[3] = {1, 1, 1};
  // The segment runs from m - h to m + h: "through" covers z -15 to 5 and leaves the box again,
  // "ending" covers -10 to 0 and stops at its centre. With x 3 against a half extent of 1 the last
  // one passes by.
  const f32 m[3] = {0, 0, -5};
  const f32 through[3] = {0, 0, 10};
  const f32 ending[3] = {0, 0, 5};
  const f32 aside[3] = {0, 0, 10};
  const f32 mAside[3] = {3, 0, -5};
  EXPECT_TRUE(SegmentMeetsBox(m, through, e, true));
  EXPECT_TRUE(SegmentMeetsBox(m, ending, e, false));
  EXPECT_FALSE(SegmentMeetsBox(m, ending, e, true));
  EXPECT_FALSE(SegmentMeetsBox(mAside, aside, e, false));
}

// ---- draw items ----

std::vector<StageMeshPart> TwoParts() {
  // One part with sort byte 3 clear, one with it set, and one of the type that gives no key.
  return {{1, 2, 3, 0, 0, nullptr}, {4, 5, 6, 1, 0, nullptr}, {kStagePartNeverDrawn, 0, 0, 0, 0, nullptr}};
}

TEST(StageDrawItemJob, ShadowOnlyRecordGivesShadowKeysInBucketSeven) {
  ::test::DrawFixture f(TwoParts());
  f.Add(4, 0x3, 1.0f, 50);
  RunDrawItemJob(&f.Prepare(), nullptr);
  ASSERT_EQ(f.itemCount, 1u);
  EXPECT_EQ(f.items[0].meshWord0, 4u);  // the shadow mesh
  ASSERT_EQ(f.keyCount, 1u);            // sort byte 3 = 1: no key unflagged
  EXPECT_EQ(StageKeyBucket(f.keys[0].packed), 7u);
  // The top four bits carry the record's cascade bits, here 0x3.
  EXPECT_EQ(f.keys[0].packed >> 28, 3u);
  // Type 1 and sort bytes 2 and 3 make 0x030201. The mask also covers bits 21 and 22, so the part
  // flag and the second view must be clear.
  EXPECT_EQ(f.keys[0].packed & 0xFFFFFF, 1u | 2u << 8 | 3u << 16);
}

TEST(StageDrawItemJob, OpaqueNearFrontToBackFarToBucketOneTranslucentBackToFront) {
  ::test::DrawFixture f({{1, 0, 0, 0, 0, nullptr}});
  f.Add(0, 0, 1.0f, 300);
  f.Add(0, 0, 1.0f, 100);
  f.Add(0, 0, 1.0f, 20000);
  f.Add(1, 0, 0.5f, 100);
  f.Add(1, 0, 0.5f, 300);
  RunDrawItemJob(&f.Prepare(), nullptr);
  ASSERT_EQ(f.keyCount, 5u);
  EXPECT_EQ(f.BucketSize(0), 2u);
  EXPECT_EQ(f.BucketSize(1), 1u);
  EXPECT_EQ(f.BucketSize(5), 2u);
  EXPECT_EQ(f.setStarts[0]->distance, 100.0f);
  EXPECT_EQ(f.setStarts[0][1].distance, 300.0f);
  EXPECT_EQ(f.setStarts[1]->distance, 20000.0f);
  // Translucent surfaces blend over what is already drawn, so bucket 5 runs far to near, the
  // reverse of bucket 0.
  EXPECT_EQ(f.setStarts[5]->distance, 300.0f);
  EXPECT_EQ(f.setStarts[5][1].distance, 100.0f);
  // Bucket b runs from start b up to start b + 1, so the eleventh start is the end of the last
  // bucket.
  EXPECT_EQ(f.setStarts[10], f.keys.data() + 5);
}

TEST(StageDrawItemJob, FullDrawInstanceListStopsLaterMeshes) {
  ::test::DrawFixture f({{1, 0, 0, 0, 0, nullptr}}, 1);
  f.Add(0, 0x1, 1.0f, 50);  // main and shadow mesh
  RunDrawItemJob(&f.Prepare(), nullptr);
  // The main mesh takes the only slot. The shadow mesh then gets no key either, since a key has to
  // point at a draw instance.
  EXPECT_EQ(f.itemCount, 1u);
  ASSERT_EQ(f.keyCount, 1u);
  EXPECT_EQ(StageKeyBucket(f.keys[0].packed), 0u);
}

TEST(StageDrawItemJob, BucketStartsPointAtEachBucketsFirstKey) {
  ::test::DrawFixture f(TwoParts());
  f.Add(0, 0x1, 1.0f, 50);
  f.Add(0x81, 0, 0.5f, 70);
  f.Add(2, 0x2, 1.0f, 12000).flags = 2;
  StageCulledInstance& drawn = f.Add(0, 0, 0.5f, 90);
  // Set before the next Add, because growing the list may move the record this reference names.
  drawn.drawFlag = 1;
  drawn.fadeCap = 1;
  f.Add(1, 0, 1.0f, 90).drawFlag = 1;
  RunDrawItemJob(&f.Prepare(), nullptr);
  ASSERT_GT(f.keyCount, 0u);
  for (u32 b : {2u, 4u, 6u, 9u}) EXPECT_EQ(f.BucketSize(b), 0u) << b;
  EXPECT_EQ(f.setStarts[0], f.keys.data());
  EXPECT_EQ(f.setStarts[10], f.keys.data() + f.keyCount);
  for (u32 b = 0; b < kStageBucketCount; ++b)
    for (StageSortKey* k = f.setStarts[b]; k < f.setStarts[b + 1]; ++k) EXPECT_EQ(StageKeyBucket(k->packed), b);
  // Checked as "not less" in reverse, because neighbouring keys may be equal under a weak order.
  for (u32 k = 1; k < f.keyCount; ++k) EXPECT_FALSE(StageKeyLess(f.keys[k], f.keys[k - 1]));
  EXPECT_GT(f.BucketSize(3), 0u);
  EXPECT_GT(f.BucketSize(5), 0u);
  EXPECT_GT(f.BucketSize(8), 0u);
}

TEST(StageDrawItemJob, NullPartArrayAndKeyCapacity) {
  ::test::DrawFixture f({{1, 0, 0, 0, 0, nullptr}, {2, 0, 0, 0, 0, nullptr}, {3, 0, 0, 0, 0, nullptr}}, 64, 4);
  f.Add(0, 0, 1.0f, 50);
  f.Add(0, 0, 1.0f, 60);
  f.meshes[1].parts = nullptr;
  f.Add(1, 0, 1.0f, 60);  // level 1's mesh has no part array
  RunDrawItemJob(&f.Prepare(), nullptr);
  EXPECT_EQ(f.itemCount, 2u);
  EXPECT_EQ(f.keyCount, 4u);
}

TEST(StageDrawItemJob, FreeStandingObjectDrawsItsVariantWithItsOwnMatrix) {
  ::test::DrawFixture f({{1, 0, 0, 0, 0, nullptr}});
  StageCulledInstance& rec = f.Add(0, 0, 1.0f, 50);
  rec.variant = 2;
  rec.owner = 7;
  f.instances[0].meshTableIndex = 1;
  // Entry 1 is the one meshTableIndex selects; the null in entry 0 would show a wrong index.
  const StageDrawModelRecord* freeMeshes[2] = {nullptr, &f.models[0]};
  StageFreeObjectRecord free{};
  free.inUse = 1;
  free.owner = 7;
  free.identifier = rec.instance;
  free.variant = 2;
  free.world = ::test::Translation(5, 6, 7);
  StageDrawInput& in = f.Prepare();
  in.freeMeshes = {freeMeshes, 2};
  // The input only views these locals, so they must live until the job has run.
  in.freeObjects = {&free, 1};
  RunDrawItemJob(&in, nullptr);
  ASSERT_EQ(f.itemCount, 1u);
  EXPECT_EQ(f.items[0].meshWord0, 3u);  // variant 2
  EXPECT_EQ(f.items[0].owner, 7);
  EXPECT_EQ(f.items[0].instance, 0xFFFF);
  // The matrix keeps its position in row 3; transposed, x, y and z become the fourth element of
  // rows 0, 1 and 2.
  EXPECT_EQ(f.items[0].rows[0][3], 5.0f);
  EXPECT_EQ(f.items[0].rows[2][3], 7.0f);
}

}  // namespace
