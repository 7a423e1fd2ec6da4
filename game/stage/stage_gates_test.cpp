/*
 * Drives stage gates built in a small test world and checks where their parts stand, which state
 * flags the record carries and when the phase changes. GateSpec lays out the model's parts and
 * Record makes a gate record; the Gate fixture joins the two, builds the object and measures each
 * part from its closed place. The tests then send requests through SetOpenState or Notify and step
 * Update by hand. Time moves only through those steps, so a snap is checked straight after the
 * call, while a timed movement of three seconds needs six updates.
 */
#include "game/stage/stage_gates.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/stage/stage_kind_test_support.h"

namespace {

// Six of these steps make the usual 3 s, and 0.5 adds up exactly in binary, so the sixth update
// lands on 3.0 and not just short of it.
constexpr f32 kStep = 0.5f;
constexpr f32 kGateX = 1000.0f;

// Parts numbered as given, 100 apart along x, each a box of +-10 (so a
// slide travels 20).
::test::KindWorldSpec GateSpec(std::vector<i8> numbers, u32 parameter = 0xFFFFFFFFu) {
  ::test::KindWorldSpec s;
  // The Gate fixture casts the built object to CStageGate, which holds only for this kind.
  s.kind = 2;
  // 0 picks the first row of the gate table; the default names no record, so the gate falls back
  // to the built-in one.
  s.classParameter = parameter;
  s.parts.clear();
  for (size_t i = 0; i < numbers.size(); ++i) {
    ::test::KindPart p;
    p.number = numbers[i];
    p.translation[0] = 100.0f * static_cast<f32>(i);
    s.parts.push_back(p);
  }
  return s;
}

// Short lists are padded: {1} with {13} gives slot 0 part 1 and type 13, and slots 1 to 4 the
// empty marker with type 0. All four sounds start at 0xFFFF, so a test sets just the ones it
// wants.
GateParams Record(std::vector<u32> numbers, std::vector<i8> types, f32 duration = 3.0f) {
  GateParams p{};
  for (u32 i = 0; i < kGateSlots; ++i) {
    p.partNumbers[i] = i < numbers.size() ? numbers[i] : kGateEmptySlot;
    p.motionTypes[i] = i < types.size() ? types[i] : 0;
  }
  p.openingSound = p.openedSound = p.closingSound = p.closedSound = 0xFFFF;
  p.duration = duration;
  return p;
}

// The table points at the fixture's own params, so the record lives as long as the gate that reads
// it, and a Gate must not be copied or moved. sounds stands before w, so it is constructed first
// and destroyed last.
struct Gate {
  ::test::FakeStageSounds sounds;
  ::test::KindWorld w;
  GateParams params{};
  CStageGate* gate = nullptr;

  explicit Gate(const ::test::KindWorldSpec& spec, const GateParams* record = nullptr) : w(spec) {
    // The record has to be in the table before Build, because the gate picks its params while it
    // is being built.
    if (record) {
      params = *record;
      w.world.tables.gateParams = &params;
      w.world.tables.gateParamCount = 1;
    }
    gate = static_cast<CStageGate*>(w.Build());
  }
  // The part's offset from its closed place.
  orgl::S_FLOAT_VECTOR4 Offset(u32 part) const {
    // Row 3 of the matrix holds the translation. Taking off the gate's place and the part's
    // spacing leaves just the movement: part index 2 standing at x 1220 gives 1220 - 1000 - 200 =
    // 20.
    const orgl::S_FLOAT_MATRIX44& m = gate->Parts()[part].world;
    return {m.m[3][0] - kGateX - 100.0f * static_cast<f32>(part), m.m[3][1], m.m[3][2] - 1000.0f, 0.0f};
  }
  u32 State() const { return gate->Record()->stateFlags; }
  void Run(u32 frames) {
    for (u32 i = 0; i < frames; ++i) gate->Update(kStep);
  }
};

TEST(StageGate, TheBuiltInRecordOpensInThreeSecondsWithoutSounds) {
  // Offset and Parts go by position in this list, the record by part number: index 0 is part 5,
  // index 1 is part 1.
  Gate g(GateSpec({5, 1, 2, 3, 4}));
  ASSERT_NE(g.gate, nullptr);
  EXPECT_EQ(g.gate->m_controller.phase, kGateClosed);
  EXPECT_FALSE(g.State() & kStageStateUpdate);
  g.gate->SetOpenState(0);
  EXPECT_TRUE(g.State() & kStageStateUpdate);
  g.Run(5);  // 2.5 s: still moving
  // Five of the six steps cover 2.5 / 3 of the 20 units of travel, about 16.67 towards -x.
  EXPECT_NEAR(g.Offset(1).x, -20.0f * 2.5f / 3.0f, 1e-3f);
  EXPECT_EQ(g.gate->Parts()[0].broken, 0);  // whole while a type-4 part sinks
  g.Run(1);
  EXPECT_EQ(g.gate->m_controller.phase, kGateOpen);
  EXPECT_EQ(g.gate->Parts()[0].broken, 1);  // part 5 vanished
  EXPECT_EQ(g.gate->Parts()[0].hidden, 0);
  EXPECT_NEAR(g.Offset(1).x, -20.0f, 1e-3f);  // part 1 (type 2)
  EXPECT_NEAR(g.Offset(2).x, 20.0f, 1e-3f);   // part 2 (type 1)
  EXPECT_NEAR(g.Offset(3).y, 20.0f, 1e-3f);   // part 3 (type 3)
  EXPECT_NEAR(g.Offset(4).y, -20.0f, 1e-3f);  // part 4 (type 4)
  EXPECT_FALSE(g.State() & kStageStateUpdate);
  EXPECT_TRUE(g.sounds.played.empty());
  // The record's local bounds are the open ones.
  EXPECT_FLOAT_EQ(g.gate->Record()->halfExtent.x, g.gate->m_openBounds[1].x);
}

// The stage starts a gate's animation 0 (an area slot emptied, a timeline
// reversed) or 3: it opens over its duration, or snaps shut at once.
TEST(StageGate, AnimationsStartTheGatesOpenStates) {
  Gate g(GateSpec({5, 1, 2, 3, 4}));
  ASSERT_NE(g.gate, nullptr);
  g.gate->Notify(0, 8, 0, 0);
  EXPECT_TRUE(g.State() & kStageStateUpdate);
  g.Run(6);
  EXPECT_EQ(g.gate->m_controller.phase, kGateOpen);
  EXPECT_NEAR(g.Offset(1).x, -20.0f, 1e-3f);
  // A snap needs no Update: phase, place and collision flag are all checked right after the call.
  g.gate->Notify(3, 8, 0, 0);
  EXPECT_EQ(g.gate->m_controller.phase, kGateClosed);
  EXPECT_NEAR(g.Offset(1).x, 0.0f, 1e-3f);
  EXPECT_TRUE(g.State() & kStageStateCollision);
  g.gate->Notify(4, 8, 0, 0);  // no such animation: not a removal
  EXPECT_EQ(g.gate->Parts()[0].broken, 0);
  EXPECT_EQ(g.gate->m_controller.phase, kGateClosed);
}

TEST(StageGate, TypeThirteenRecessesFirstThenSlidesAndClosesAtZeroDepth) {
  const GateParams record = Record({1}, {13});
  Gate g(GateSpec({1}, 0), &record);
  ASSERT_NE(g.gate, nullptr);
  g.gate->SetOpenState(0);
  // The first second goes to the recess, 65 a step for two steps until -kGateRecess; the other two
  // seconds go to the slide, 5 a step for four steps until 20.
  const struct {
    f32 x, z;
  } opening[] = {{0.0f, -65.0f}, {0.0f, -130.0f}, {-5.0f, -130.0f}, {-10.0f, -130.0f}, {-15.0f, -130.0f},
                 {-20.0f, -130.0f}};
  for (const auto& o : opening) {
    g.Run(1);
    EXPECT_NEAR(g.Offset(0).x, o.x, 1e-3f);
    EXPECT_NEAR(g.Offset(0).z, o.z, 1e-3f);
  }
  g.gate->SetOpenState(1);
  // Closing is not the opening played backwards: the recess is gone at the first step, and the
  // slide is spread over the whole duration, so 20 * (1 - 0.5 / 3) = 16.67 is left.
  g.Run(1);
  EXPECT_NEAR(g.Offset(0).x, -20.0f * (1.0f - 0.5f / 3.0f), 1e-3f);
  EXPECT_NEAR(g.Offset(0).z, 0.0f, 1e-3f);
  g.Run(6);
  EXPECT_EQ(g.gate->m_controller.phase, kGateClosed);
  EXPECT_NEAR(g.Offset(0).x, 0.0f, 1e-3f);
}

TEST(StageGate, SinkingPartsKeepTheGateSolidUntilItRestsOpen) {
  {
    Gate g(GateSpec({5, 1, 2, 3, 4}));  // has a type-4 part
    g.gate->SetOpenState(0);
    // The collision flag belongs to the whole gate, so one type-4 part keeps it set to the end of
    // the opening even though parts 1 and 2 slide aside.
    EXPECT_TRUE(g.State() & kStageStateCollision);
    g.Run(5);
    EXPECT_TRUE(g.State() & kStageStateCollision);
    EXPECT_EQ(g.gate->Parts()[0].broken, 0);  // type 0 stays whole while opening
    g.Run(1);
    EXPECT_FALSE(g.State() & kStageStateCollision);
  }
  {
    // With slides only, nothing keeps the gate solid, and the flag falls before the first Update.
    const GateParams record = Record({1, 2}, {1, 2});
    Gate g(GateSpec({1, 2}, 0), &record);
    g.gate->SetOpenState(0);
    EXPECT_FALSE(g.State() & kStageStateCollision);  // lost at the request
  }
  {
    Gate g(GateSpec({5, 1, 2, 3, 4}));
    g.gate->SetOpenState(2);  // snapped open, still solid
    EXPECT_EQ(g.gate->m_controller.phase, kGateOpen);
    EXPECT_NEAR(g.Offset(3).y, 20.0f, 1e-3f);
    EXPECT_TRUE(g.State() & kStageStateCollision);
    g.gate->SetOpenState(3);
    EXPECT_NEAR(g.Offset(3).y, 0.0f, 1e-3f);
    EXPECT_EQ(g.gate->Parts()[0].broken, 0);
  }
}

TEST(StageGate, ACloseRequestWhileOpeningLetsTheOpeningFinishFirst) {
  Gate g(GateSpec({5, 1, 2, 3, 4}));
  g.gate->SetOpenState(0);
  g.Run(2);
  // The close waits in the request while the opening phase runs on, so the parts keep moving
  // outward at the same rate.
  g.gate->SetOpenState(1);
  g.Run(3);  // 2.5 s
  EXPECT_EQ(g.gate->m_controller.phase, kGateOpening);
  EXPECT_NEAR(g.Offset(1).x, -20.0f * 2.5f / 3.0f, 1e-3f);
  g.Run(1);  // the opening ends and the closing takes the same frame's step
  EXPECT_EQ(g.gate->m_controller.phase, kGateClosing);
  // The timer starts over at one step, not at zero, so five more steps close the gate and the
  // sixth of the run below is spare.
  EXPECT_FLOAT_EQ(g.gate->m_controller.timer, kStep);
  EXPECT_NEAR(g.Offset(1).x, -20.0f * (1.0f - kStep / 3.0f), 1e-3f);
  // Part 5 vanished when the opening ended; the closing makes it whole again in the same update.
  EXPECT_EQ(g.gate->Parts()[0].broken, 0);
  g.Run(6);
  EXPECT_EQ(g.gate->m_controller.phase, kGateClosed);
  EXPECT_FALSE(g.State() & kStageStateUpdate);
}

TEST(StageGate, OpeningAnOpenGateChangesNothingAndLeavesTheUpdatePass) {
  Gate g(GateSpec({5, 1, 2, 3, 4}));
  g.gate->SetOpenState(2);
  const orgl::S_FLOAT_VECTOR4 before = g.Offset(1);
  // The request turns updates on even though the gate is already open; the next Update finds
  // nothing to move and turns them off.
  g.gate->SetOpenState(0);
  EXPECT_TRUE(g.State() & kStageStateUpdate);
  g.Run(1);
  EXPECT_FALSE(g.State() & kStageStateUpdate);
  EXPECT_EQ(g.gate->m_controller.phase, kGateOpen);
  EXPECT_FLOAT_EQ(g.Offset(1).x, before.x);
}

TEST(StageGate, SwingingPartsTurnAboutTheirFirstAnchorOrStayWithoutOne) {
  const GateParams record = Record({1, 2}, {7, 8});
  ::test::KindWorldSpec spec = GateSpec({1, 2}, 0);
  spec.parts[0].anchorCount = 1;  // part 1's hinge 10 along x; part 2 has none
  talv::fixtures::AnchorFixture hinge;
  hinge.position[0] = 10.0f;
  spec.anchors = {hinge};
  Gate g(spec, &record);
  ASSERT_NE(g.gate, nullptr);
  const orgl::S_FLOAT_MATRIX44 still = g.gate->Parts()[1].world;
  g.gate->SetOpenState(2);
  // Seen from the hinge, a quarter turn takes the part's origin from (-10, 0) to (0, +-10), so it
  // ends 10 along x and 10 along z from its closed place. The direction of the swing is left open.
  EXPECT_NEAR(g.Offset(0).x, 10.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(g.Offset(0).z), 10.0f, 1e-3f);
  EXPECT_TRUE(MatrixEquals(&g.gate->Parts()[1].world, &still));
  g.gate->SetOpenState(3);
  EXPECT_NEAR(g.Offset(0).x, 0.0f, 1e-3f);
  EXPECT_NEAR(g.Offset(0).z, 0.0f, 1e-3f);
}

TEST(StageGate, SoundsComeThroughTheHitTable) {
  GateParams record = Record({1}, {1});
  // These are rows of the hit table, not sound ids: row 0 holds 9 and row 1 holds 10, and
  // kStageSoundBase is added to what is played.
  record.openingSound = 0;
  record.openedSound = 1;
  ::test::KindWorldSpec spec = GateSpec({1}, 0);
  ::test::KindWorld* world = nullptr;
  Gate g(spec, &record);
  world = &g.w;
  world->world.hits = {{kStageHitNone, 0, 9, kStageHitNone, {}}, {kStageHitNone, 0, 10, kStageHitNone, {}}};
  // The rows are filled in after the gate was built, so this also shows that a sound is looked up
  // when it plays, not when the record is bound.
  world->world.RefreshTables();
  g.gate->SetOpenState(0);
  g.Run(6);
  ASSERT_EQ(g.sounds.Ids(), (std::vector<u32>{9 + kStageSoundBase, 10 + kStageSoundBase}));
  EXPECT_TRUE(g.sounds.played[0].positioned);
  EXPECT_FLOAT_EQ(g.sounds.played[0].position.x, kGateX);  // the controller's centre
  EXPECT_EQ(g.sounds.fades.size(), 1u);                     // the loop, at the end of the opening
  EXPECT_EQ(g.gate->m_controller.loopSound, 0u);
}

TEST(StageGate, RecordsAndPartNumbersAreChecked) {
  const GateParams record = Record({1, 9}, {2, 99});
  {
    Gate g(GateSpec({5, 1, 2, 3, 4}, 7), &record);  // index past the table: built in
    ASSERT_NE(g.gate, nullptr);
    EXPECT_EQ(g.gate->m_controller.params, &GetBuiltInGateParams());
  }
  {
    Gate g(GateSpec({1, 9}, 0), &record);  // type 99 names no motion
    ASSERT_NE(g.gate, nullptr);
    // Slots hold part indexes, not part numbers: slot 0 finds part 1 at index 0. Slot 1 stays -1
    // although the model has a part 9, and slot 2 is -1 because Record padded it with the empty
    // marker.
    EXPECT_EQ(g.gate->m_controller.parts[0], 0);
    EXPECT_EQ(g.gate->m_controller.parts[1], -1);
    EXPECT_EQ(g.gate->m_controller.parts[2], -1);
  }
}

TEST(StageGate, TheCellRectangleWidensAcrossTheOpening) {
  ::test::KindWorldSpec spec = GateSpec({1});
  spec.modelMin[0] = -100.0f, spec.modelMax[0] = 100.0f;
  spec.modelMin[2] = -10.0f, spec.modelMax[2] = 10.0f;
  ::test::KindWorld w(spec);
  ASSERT_NE(w.world.data, nullptr);
  w.world.RefreshTables();
  // Unwidened, both axes would span cells 19 to 21; two more cells on each side make 17 to 23
  // along z for yaws 0 and +-3.14, and along x for 1.57. The yaw is told apart finely: 3.1415927
  // goes with 1.57, not with 3.14.
  const struct {
    f32 yaw;
    i32 rect[4];
  } cases[] = {
      {0.0f, {19, 17, 21, 23}},       {3.14f, {19, 17, 21, 23}}, {-3.14f, {19, 17, 21, 23}},
      {1.57f, {17, 19, 23, 21}},      {3.1415927f, {17, 19, 23, 21}},
  };
  for (const auto& c : cases) {
    const StageObjectTransform t{{10000.0f, 0.0f, 10000.0f}, {0.0f, c.yaw, 0.0f}, {1.0f, 1.0f, 1.0f}};
    StageObjectBuildContext context;
    context.allocator = &w.world.heap;
    context.tables = &w.world.tables;
    context.data = w.world.data;
    context.type = w.world.data->GetType(0);
    context.stage = &w.world.stage;
    context.transform = &t;
    context.kindParameter = 0xFFFFFFFFu;
    context.gridWidth = context.gridHeight = 40;
    // Calls the kind's create function directly so that each row gets its own transform; the
    // object then has to go back to the heap it came from.
    CStageObject* gate = GetStageObjectKind(2).create(context);
    ASSERT_NE(gate, nullptr);
    i32 rect[4];
    gate->GetCellRect(rect);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rect[k], c.rect[k]) << c.yaw << " " << k;
    DestroyStageObject(gate, &w.world.heap);
  }
  // Building needs the stage and the transform.
  StageObjectBuildContext bare;
  bare.allocator = &w.world.heap;
  bare.tables = &w.world.tables;
  bare.data = w.world.data;
  bare.type = w.world.data->GetType(0);
  EXPECT_EQ(GetStageObjectKind(2).create(bare), nullptr);
}

TEST(StageGate, EqualisingTakesTheSmallerValueOfPartsOneAndTwo) {
  Gate g(GateSpec({5, 1, 2, 3, 4}));
  g.gate->Parts()[1].value[0] = 0.25f;
  g.gate->Parts()[2].value[0] = 0.75f;
  g.gate->EqualisePartValue(0);
  EXPECT_FLOAT_EQ(g.gate->Parts()[1].value[0], 0.25f);
  EXPECT_FLOAT_EQ(g.gate->Parts()[2].value[0], 0.25f);
  g.gate->Parts()[2].value[0] = 0.75f;
  g.gate->SetOpenState(2);  // open: left alone
  g.gate->EqualisePartValue(0);
  EXPECT_FLOAT_EQ(g.gate->Parts()[2].value[0], 0.75f);
}

TEST(StageGate, RemovingBreaksEveryPartAndZeroesTheHitPoints) {
  // The model lacks parts 3 and 4, so the built-in record leaves two slots empty and the removal
  // has to cope with them.
  Gate g(GateSpec({5, 1, 2}));
  g.gate->SetOpenState(4);
  for (u32 p = 0; p < 3; ++p) {
    EXPECT_EQ(g.gate->Parts()[p].broken, 1);
    EXPECT_EQ(g.gate->Parts()[p].hitPoints, 0);
  }
  EXPECT_EQ(g.gate->Record()->hitPoints, 0);
  EXPECT_EQ(g.gate->m_yawMask & 7u, 0u);
}

}  // namespace
