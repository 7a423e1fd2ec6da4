/*
 * Checks stage objects against small hand-made object sections. Most tests build a section with
 * BaseSection, load it into a StageObjectWorld, then either call a kind's creator directly through
 * a StageObjectBuildContext or build a whole set, usually through BuiltWorld, and take objects
 * from it. Loading comes first, since the context and the set source both use the loaded data. The
 * tables must be filled as well, by RefreshTables or by Source, which calls it. The part-flag test
 * needs no world.
 */
#include "game/stage/stage_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/stage/stage_object_test_support.h"

namespace {

namespace fx = talv::fixtures;

// Resource 0: a box of -10..10. Model 0: one part on resource 0 with
// anchors 0 (type 2, at z 5 facing +z) and 1 (type 7). Model 1: one part
// without a resource and an empty model box. Model 2: no parts, a 2-unit
// model box.
fx::ObjectSectionFixture BaseSection(const std::vector<fx::PlacementFixture>& placements,
                                     const std::vector<fx::ObjectTypeFixture>& types) {
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList(placements, 4);
  f.types = types;
  const f32 zero[3] = {0, 0, 0}, lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  // Models 0 and 1 have min equal to max, so their own box is empty. Model 0 gets its bounds from
  // its part's resource instead, which is why later tests expect -10..10 from it.
  f.models = {::test::StageModel(0, 1, zero, zero), ::test::StageModel(1, 1, zero, zero),
              ::test::StageModel(2, 0, lo, hi)};
  fx::PartDefFixture withBox;
  withBox.resource = 0;
  withBox.firstAnchor = 0;
  withBox.anchorCount = 2;
  fx::PartDefFixture noBox;
  f.parts = {withBox, noBox};
  f.anchors.resize(2);
  f.anchors[0].position[2] = 5.0f;
  f.anchors[1].type = 7;
  f.intact = {{::test::StageBoxShape(-10.0f, 10.0f)}};
  f.attached = {{}};
  return f;
}

fx::PlacementFixture At(f32 x, f32 y, f32 z, u16 type = 0) { return ::test::StagePlacement(type, x, y, z); }

struct BuiltWorld {
  ::test::StageObjectWorld world;
  CStageObjectSet* set = nullptr;
  // The ASSERT macros return from the function and cannot be used in a constructor, so failures
  // are recorded with EXPECT here. A failed build leaves set null, and tests must assert it before
  // calling Object.
  BuiltWorld(const std::vector<fx::PlacementFixture>& placements, const std::vector<fx::ObjectTypeFixture>& types,
             u16 width = 40, u16 height = 40) {
    EXPECT_NE(world.Load(fx::WriteObjectSection(BaseSection(placements, types))), nullptr);
    set = world.Build(world.Source(width, height));
    EXPECT_NE(set, nullptr);
    if (set) set->ResetPlacements();
  }
  CStageObject* Object(u32 i) const { return set->GetObject(i); }
};

TEST(StageObject, DirectionBytesFollowTheYawOctant) {
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(fx::WriteObjectSection(BaseSection({}, {::test::StageType(0, 0)}))), nullptr);
  w.RefreshTables();
  // The second byte is the yaw in eighths of a turn and the first is that plus 6, modulo 8: half a
  // turn is octant 4, and 4 + 6 = 10 gives 2. The -0.1 row guards the wrap: a slightly negative
  // yaw still belongs to octant 0, not 7.
  const struct {
    f32 yaw;
    u8 first, second;
  } cases[] = {{0.0f, 6, 0}, {-0.1f, 6, 0}, {3.14159f, 2, 4}, {1.5707964f, 0, 2}};
  for (const auto& c : cases) {
    StageObjectTransform t{};
    t.rotation[1] = c.yaw;
    StageObjectBuildContext context;
    context.allocator = &w.heap;
    context.tables = &w.tables;
    context.data = w.data;
    context.transform = &t;
    context.type = w.data->GetType(0);
    CStageObject* object = GetStageObjectKind(0).create(context);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_direction[0], c.first) << c.yaw;
    EXPECT_EQ(object->m_direction[1], c.second) << c.yaw;
    DestroyStageObject(object, &w.heap);
  }
}

TEST(StageObject, CreatorsFailOnMissingRecordsAndFreeWhatTheyTook) {
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(fx::WriteObjectSection(BaseSection({}, {::test::StageType(0, 0)}))), nullptr);
  w.RefreshTables();
  // Taken after the load, so the section's own data is part of the baseline and only what the
  // creators allocate can change it.
  const u64 before = w.heap.GetUsedSize();
  StageObjectBuildContext context;
  context.allocator = &w.heap;
  context.tables = &w.tables;
  context.data = w.data;
  // The context has no type yet, so every kind has to refuse it.
  for (u32 kind = 0; kind < kStageKindCount; ++kind) EXPECT_EQ(GetStageObjectKind(kind).create(context), nullptr);
  // A copy, because the loaded type is shared data; each bad index is tried with the other fields
  // left valid.
  StageObjectType type = *w.data->GetType(0);
  type.distanceClass = -1;  // taken unsigned: past the distance classes
  context.type = &type;
  EXPECT_EQ(GetStageObjectKind(1).create(context), nullptr);
  type.distanceClass = 0;
  type.classIndex = 200;
  EXPECT_EQ(GetStageObjectKind(1).create(context), nullptr);
  // Equal use shows that a creator failing part way gives back whatever it had allocated.
  EXPECT_EQ(w.heap.GetUsedSize(), before);
}

TEST(StageObject, KindTableClassesAndTypeBits) {
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(fx::WriteObjectSection(BaseSection({}, {::test::StageType(2, 0)}))), nullptr);
  w.RefreshTables();
  StageObjectBuildContext context;
  context.allocator = &w.heap;
  context.tables = &w.tables;
  context.data = w.data;
  context.type = w.data->GetType(0);
  // The gate needs the stage and the transform.
  const StageObjectTransform transform{{0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
  context.stage = &w.stage;
  context.transform = &transform;
  // The bits are sums of flags: 35 is 1 + 2 + 32, 11 is 1 + 2 + 8 and 81 is 1 + 16 + 64. Bit 0 is
  // set for every kind listed.
  const struct {
    u32 kind;
    u16 bits;
  } cases[] = {{0, 1}, {1, 9}, {2, 35}, {3, 11}, {5, 3}, {8, 81}, {15, 1}, {17, 9}, {18, 1}};
  for (const auto& c : cases) {
    CStageObject* object = GetStageObjectKind(c.kind).create(context);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_typeBits, c.bits) << c.kind;
    EXPECT_EQ(object->m_side, 2);
    EXPECT_EQ(object->m_loopSound, 0xFFFFFFFFu);
    DestroyStageObject(object, &w.heap);
  }
  EXPECT_EQ(GetStageObjectKind(18).objectSize, 624u);
}

TEST(StageObjectPartFlags, FromTheMaskEntriesAndBreakModes) {
  // AND with 0xFF and OR with 0 change nothing, so with this type entry a row shows the part's own
  // bits.
  const StageMaskEntry open{0xFF, 0x00, 0xFF, 0x00};
  // The part's entry is applied first and the type's on top: in the last row 0xFF & 0x0F | 0x20
  // gives 0x2F. High bits are then derived from the low byte and the break settings. For 0x81 the
  // sign-widened value is 0xFF81, and clearing 0x800 leaves 0xF781. The destructible rows all gain
  // 0x4000; 0x800 joins it only where a mode is 2, the hit points are 0 and bit 0 is clear.
  const struct {
    StageMaskEntry part, type;
    bool destructible;
    u8 typeMode;
    u16 typeHp;
    u8 partMode;
    u16 partHp;
    u16 flags;
  } cases[] = {
      {{0, 0x02, 0, 0}, open, false, 0, 0, 0, 0, 0x0002},
      {{0, 0x02, 0, 0}, open, true, 0, 0, 2, 0, 0x4802},        // breaks at the first strike
      {{0, 0x02, 0, 0}, open, true, 0, 0, 2, 3, 0x4002},        // has hit points
      {{0, 0x02, 0, 0}, open, true, 2, 0, 0, 0, 0x4802},        // the type's mode
      {{0, 0x03, 0, 0}, open, true, 1, 0, 2, 0, 0x4003},        // bit 0 clears 0x800
      {{0, 0x40, 0, 0}, open, false, 0, 0, 0, 0, 0x1140},
      {{0, 0x30, 0, 0}, open, false, 0, 0, 0, 0, 0x0430},
      {{0, 0x81, 0, 0}, open, false, 0, 0, 0, 0, 0xF781},  // sign-widened, bit 0 clears 0x800
      {{0, 0xFF, 0, 0}, {0x0F, 0x20, 0, 0}, false, 0, 0, 0, 0, 0x002F},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeStagePartFlags(c.part, c.type, c.destructible, c.typeMode, c.typeHp, c.partMode, c.partHp),
              c.flags)
        << std::hex << c.flags;
  // The same order for the collision pair: 0x0C & 0x04 | 0x01 = 0x05.
  EXPECT_EQ(ComputeStageCollisionMask({0, 0, 0, 0x0C}, {0, 0, 0x04, 0x01}), 0x05);
}

TEST(StageObject, EmptyBoxesGiveTheDefaultBounds) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(1, 0)});
  ASSERT_NE(b.set, nullptr);
  const StageObjectRecord* r = b.set->GetRecord(0);
  // The default box runs from -500 to 1500 in x and z and from -3000 to 7000 in y, so it still
  // contains the placement at (1000, 0, 1000). As a point the centre has w 1; the half extent has
  // w 0.
  EXPECT_EQ(r->centre.x, 500.0f);
  EXPECT_EQ(r->centre.y, 2000.0f);
  EXPECT_EQ(r->centre.z, 500.0f);
  EXPECT_EQ(r->centre.w, 1.0f);
  EXPECT_EQ(r->halfExtent.x, 1000.0f);
  EXPECT_EQ(r->halfExtent.y, 5000.0f);
  EXPECT_EQ(r->halfExtent.z, 1000.0f);
  EXPECT_EQ(r->halfExtent.w, 0.0f);
}

TEST(StageObject, CellRectanglesAreWidenedOrCoverTheGrid) {
  fx::ObjectTypeFixture whole = ::test::StageType(2, 0);
  whole.flagsB = 0x08;
  BuiltWorld b({At(250, 100, 250), At(5250, 100, 5250), At(5250, 0, 5250, 1), At(10000, 0, 10000, 2)},
               {::test::StageType(2, 0), whole, ::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  // The rectangles fit 500-unit cells with exclusive ends. Object 1 stands in cell 10 and is
  // widened by 3 cells each way, giving 7 to 14; object 0 in cell 0 is clamped at 0. Object 3 has
  // a real box, 9990 to 10010, which touches cells 19 and 20 and is not widened. Object 2 takes
  // the whole 40 by 40 grid from its type's flag 0x08.
  const struct {
    u32 object;
    i32 rect[4];
  } cases[] = {{0, {0, 0, 4, 4}}, {1, {7, 7, 14, 14}}, {2, {0, 0, 40, 40}}, {3, {19, 19, 21, 21}}};
  for (const auto& c : cases) {
    i32 r[4];
    b.Object(c.object)->GetCellRect(r);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(r[k], c.rect[k]) << c.object << " " << k;
  }
  f32 h[2];
  // The object without parts gets 4000 units either side of its placement height; the one with a
  // box gets exactly that box.
  b.Object(0)->GetHeightRange(h);
  EXPECT_EQ(h[0], 100.0f - 4000.0f);
  EXPECT_EQ(h[1], 100.0f + 4000.0f);
  b.Object(3)->GetHeightRange(h);
  EXPECT_EQ(h[0], -10.0f);
  EXPECT_EQ(h[1], 10.0f);
}

TEST(StageObject, LoadStateMovesOnlyForANonZeroHeightOffset) {
  BuiltWorld b({At(1000, 50, 1000)}, {::test::StageType(0, 1)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  EXPECT_EQ(o->m_baseHeight, 50.0f);
  // Three bytes for the single part and ten for the object, the last four of which are the height
  // offset patched below.
  ASSERT_EQ(o->GetStateSize(), 3u * 1 + 10);
  std::vector<u8> state(o->GetStateSize() + 4, 0xCD);
  // Both calls return the position just past the state, so the states of several objects can be
  // written and read back to back.
  EXPECT_EQ(o->SaveState(state.data()), state.data() + o->GetStateSize());

  orgl::S_FLOAT_MATRIX44 moved = o->Record()->world;
  moved.m[3][0] = 3000.0f;
  o->SetWorldMatrix(moved);
  EXPECT_EQ(o->LoadState(state.data()), state.data() + o->GetStateSize());
  EXPECT_EQ(o->Record()->world.m[3][0], 3000.0f);  // offset 0: untouched

  const f32 offset = 7.0f;
  // The new height is the base height plus the offset, 50 + 7 = 57. Only y is rewritten: x keeps
  // the 3000 set after the save, and the part's matrix follows the object's.
  std::memcpy(&state[o->GetStateSize() - 4], &offset, 4);
  o->LoadState(state.data());
  EXPECT_EQ(o->Record()->world.m[3][1], 57.0f);
  EXPECT_EQ(o->Record()->world.m[3][0], 3000.0f);
  EXPECT_EQ(o->Parts()[0].world.m[3][1], 57.0f);
}

TEST(StageObject, LoadStateRestoresPartsAndOpenFlag) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 1)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  o->Record()->stateFlags |= kStageStateOpen;
  o->Parts()[0].broken = 1;
  o->Parts()[0].hitPoints = 9;
  std::vector<u8> state(o->GetStateSize());
  o->SaveState(state.data());
  // Everything saved is overwritten first, so the values checked below can only come from the
  // load.
  o->Record()->stateFlags &= ~kStageStateOpen;
  o->Parts()[0].broken = 0;
  o->Parts()[0].hitPoints = 0;
  // Set after the save, so this 5 must not survive the load.
  o->m_kindWords[0] = 5;
  o->LoadState(state.data());
  EXPECT_EQ(o->GetOpenState(), 2u);
  EXPECT_EQ(o->Parts()[0].broken, 1);
  EXPECT_EQ(o->Parts()[0].hidden, 0);
  EXPECT_EQ(o->Parts()[0].hitPoints, 9);
  EXPECT_EQ(o->m_kindWords[0], 0u);
}

TEST(StageObject, SetTransformMendsBrokenParts) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 1)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  // Breaks the part by hand; placing the object anew has to restore it as well as move it.
  o->Parts()[0].broken = 1;
  o->Parts()[0].one = 0.0f;
  StageObjectTransform t{{2000, 0, 2000}, {0, 0, 0}, {1, 1, 1}};
  o->SetTransform(t);
  EXPECT_EQ(o->Parts()[0].broken, 0);
  EXPECT_EQ(o->Parts()[0].one, 1.0f);
  EXPECT_EQ(o->Parts()[0].world.m[3][0], 2000.0f);
}

TEST(StageObject, CommandsHideShowAndOpen) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  o->ApplyCommand(4);
  EXPECT_EQ(o->Parts()[0].hidden, 1);
  o->ApplyCommand(5);
  EXPECT_EQ(o->Parts()[0].hidden, 0);
  o->ApplyCommand(2);
  EXPECT_EQ(o->GetOpenCode(), 2u);
  o->ApplyCommand(3);
  EXPECT_EQ(o->GetOpenCode(), 0u);
  o->Record()->stateFlags &= ~kStageStateVisible;  // not visible: commands ignored
  o->ApplyCommand(2);
  // 3 is what an object that is not visible reports, whatever its open flag; an open visible one
  // reports 2.
  EXPECT_EQ(o->GetOpenState(), 3u);
}

TEST(StageObject, EqualisePartValueOnlyWithTypeFlagB7) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  o->Parts()[0].value[1] = 0.25f;
  o->EqualisePartValue(1);
  EXPECT_EQ(o->Parts()[0].value[1], 0.25f);
  o->Record()->flagsB7 = 1;
  // A value above 1 shows the cap: with one part the minimum of 1 and 3 is 1.
  o->Parts()[0].value[1] = 3.0f;
  o->EqualisePartValue(1);
  EXPECT_EQ(o->Parts()[0].value[1], 1.0f);  // the minimum starts at 1
}

// ---- Anchors and the radius test.

TEST(StageObjectAnchors, OnlyTypeTwoAnchorsMoveTheObject) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  ASSERT_EQ(o->m_anchorCount, 2u);
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = 77.0f;
  // 3 means refused and 2 means moved. Anchor 1 has the wrong type and index 2 is past the two
  // anchors; neither may change the position.
  EXPECT_EQ(o->SetWorldMatrixByAnchor(1, m), 3u);
  EXPECT_EQ(o->SetWorldMatrixByAnchor(2, m), 3u);
  EXPECT_EQ(o->GetPosition()->x, 1000.0f);
  // The anchor is offset from the object only in z, so the object's x becomes the matrix's 77
  // unchanged.
  EXPECT_EQ(o->SetWorldMatrixByAnchor(0, m), 2u);
  EXPECT_EQ(o->GetPosition()->x, 77.0f);
}

TEST(StageObjectAnchors, KindFourEqualSidesKeepTheEarlier) {
  BuiltWorld b({At(0, 0, 0)}, {::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  o->m_interactionKind = 4;
  orgl::S_FLOAT_MATRIX44 m;
  orgl::S_FLOAT_VECTOR4 d;
  // The point is equally far out on the -x and -z sides of the box, and -x wins. The matrix then
  // sits on that face, at x -10, instead of on the anchor.
  ASSERT_TRUE(o->GetAnchorMatrix({-100, 0, -100, 1}, 0, &m, &d, true));
  EXPECT_EQ(d.x, -1.0f);
  EXPECT_EQ(d.z, 0.0f);
  EXPECT_EQ(m.m[3][0], -10.0f);
  ASSERT_TRUE(o->GetAnchorMatrix({0, 0, 100, 1}, 0, &m, &d, true));
  EXPECT_EQ(d.z, 1.0f);
  // Index 2 is one past the last anchor.
  EXPECT_FALSE(o->GetAnchorMatrix({0, 0, 0, 1}, 2, &m, &d, true));
  ASSERT_TRUE(o->GetAnchorMatrix({0, 0, 0, 1}, 0, &m, &d, false));
  EXPECT_EQ(m.m[3][2], 5.0f);  // the anchor itself
}

TEST(StageObjectAnchors, CloseKindsPassFacingAwayBelowHalfTheRadius) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  CStageObject* o = b.Object(0);
  const orgl::S_FLOAT_VECTOR4 away{0, 0, -1, 0};
  // The 60 in the query is a squared radius. At z 1000 the squared distance to the anchor is 25,
  // under half of 60, so kind 5 passes; at 998 it is 49, over 30, and fails. Kinds 0 and 2 do not
  // get this exception.
  const struct {
    u8 kind;
    f32 pz;
    u32 hit;
  } cases[] = {{5, 1000, 1}, {0, 1000, 0}, {5, 998, 0}, {2, 1000, 0}};
  for (const auto& c : cases) {
    o->m_interactionKind = c.kind;
    const orgl::S_FLOAT_VECTOR4 p{1000, 0, c.pz, 1};  // anchor at z 1005
    const StageInteractionQuery q{&p, &away, 1.0f, 60.0f, 10.0f, -10.0f};
    f32 d2 = -1.0f;
    u32 hit = 9;
    o->TestAnchorApproach(q, 0, &d2, &hit);
    EXPECT_EQ(hit, c.hit) << int(c.kind) << " " << c.pz;
    // A miss writes 0 to the distance too, so the -1 set before the call never remains.
    EXPECT_EQ(d2, c.hit ? 25.0f : 0.0f);
  }
  // Facing it, any kind passes within the radius.
  o->m_interactionKind = 0;
  const orgl::S_FLOAT_VECTOR4 p{1000, 0, 998, 1}, toward{0, 0, 1, 0};
  const StageInteractionQuery q{&p, &toward, 1.0f, 60.0f, 10.0f, -10.0f};
  f32 d2;
  u32 hit;
  // 49 is within the full 60, which is enough when facing the anchor.
  o->TestAnchorApproach(q, 0, &d2, &hit);
  EXPECT_EQ(hit, 1u);
  o->TestAnchorApproach(q, 1, &d2, &hit);  // type 7
  EXPECT_EQ(hit, 0u);
}

TEST(StageObjectAnchors, RadiusTestHeightWindows) {
  BuiltWorld b({At(1000, 0, 1000)}, {::test::StageType(0, 0)});
  ASSERT_NE(b.set, nullptr);
  const CStageObject* o = b.Object(0);
  const orgl::S_FLOAT_VECTOR4 facing{0, 0, 1, 0};
  // Mode 0 wants the height between low and high: -10 lies in -50..50, but 10 misses 20..50. Mode
  // 1 treats high differently: with 50, a height of 100 passes and 10 does not.
  const struct {
    f32 py, high, low;
    u32 mode;
    bool pass;
  } cases[] = {{-100, 50, -50, 0, false}, {-10, 50, -50, 0, true}, {10, 50, 20, 0, false},
               {100, 50, 0, 1, true},     {10, 50, 0, 1, false}};
  for (const auto& c : cases) {
    // 3 and 4 units off in x and z make 9 + 16 = 25, exactly the limit, so the test is inclusive.
    // The height is left out of this distance.
    const orgl::S_FLOAT_VECTOR4 p{1003, c.py, 1004, 1};
    const StageInteractionQuery q{&p, &facing, 1.0f, 25.0f, c.high, c.low};
    f32 d2 = -1.0f;
    u32 hit = 9;
    EXPECT_EQ(o->IsWithinRadius(q, &d2, &hit, c.mode), c.pass) << c.py << " " << c.mode;
    EXPECT_EQ(hit, c.pass ? 1u : 0u);
    EXPECT_EQ(d2, c.pass ? 25.0f : 0.0f);
  }
}

TEST(StageObjectAnchors, CountsDoNotWrapAtOneByte) {
  fx::ObjectSectionFixture f = BaseSection({At(1000, 0, 1000)}, {::test::StageType(0, 0)});
  f.anchors.resize(400);
  f.parts[0].anchorCount = 200;
  // Model 0 now spans both parts, 200 anchors each; a one-byte total would be 400 - 256 = 144.
  f.parts[1].firstAnchor = 200;
  f.parts[1].anchorCount = 200;
  f.models[0].partCount = 2;
  ::test::StageObjectWorld w;
  ASSERT_NE(w.Load(fx::WriteObjectSection(f)), nullptr);
  CStageObjectSet* set = w.Build(w.Source(40, 40));
  ASSERT_NE(set, nullptr);
  set->ResetPlacements();
  CStageObject* o = set->GetObject(0);
  EXPECT_EQ(o->m_anchorCount, 400u);  // 144 once wrapped
  orgl::S_FLOAT_MATRIX44 m;
  orgl::S_FLOAT_VECTOR4 d;
  // Index 300 falls in the second part's anchors, and 400 is the first index past the end.
  EXPECT_TRUE(o->GetAnchorMatrix({0, 0, 0, 1}, 300, &m, &d, false));
  EXPECT_FALSE(o->GetAnchorMatrix({0, 0, 0, 1}, 400, &m, &d, false));
}

}  // namespace
