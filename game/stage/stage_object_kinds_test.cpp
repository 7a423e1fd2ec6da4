#include "game/stage/stage_object_kinds.h"

#include <gtest/gtest.h>

#include "game/stage/route_test_support.h"
#include "game/stage/stage.h"
#include "game/stage/stage_kind_test_support.h"
#include "game/stage/stage_object_markers.h"

namespace {

::test::KindWorldSpec KindSpec(u8 kind, u32 parameter = 0, f32 x = 1000.0f, f32 z = 1000.0f) {
  ::test::KindWorldSpec s;
  s.kind = kind;
  s.classParameter = parameter;
  s.position[0] = x;
  s.position[2] = z;
  return s;
}

TEST(StageStrikeTrap, TwoStrikesInAFrameFireShot100OnceFromTheLastPosition) {
  ::test::FakeStageBattle battle;
  ::test::KindWorld w(KindSpec(5));
  ASSERT_NE(w.Build(), nullptr);
  EXPECT_EQ(dynamic_cast<CStageStrikeTrap*>(w.object) != nullptr, true);
  EXPECT_TRUE(w.Record().stateFlags & kStageStateUpdate);
  // Its box (+-10 about 1000, 1000) is the stage's first object rectangle.
  EXPECT_EQ(w.Stage().m_objectRectCount, 1);
  EXPECT_FLOAT_EQ(w.Stage().m_objectRects[0][0], 990.0f);
  EXPECT_FLOAT_EQ(w.Stage().m_objectRects[0][3], 1010.0f);

  const orgl::S_FLOAT_VECTOR4 dir{1, 0, 0, 0};
  w.object->OnStrike(0, {1, 2, 3, 1}, dir);
  w.object->OnStrike(0, {4, 5, 6, 1}, dir);
  w.object->Update(1.0f / 60);
  w.object->Update(1.0f / 60);
  ASSERT_EQ(battle.shots.size(), 1u);
  EXPECT_EQ(battle.shots[0].shotId, kStageStrikeTrapShot);
  EXPECT_EQ(battle.shots[0].side, 2);
  EXPECT_EQ(battle.shots[0].stageShotWord, 20);
  EXPECT_FLOAT_EQ(battle.shots[0].position.x, 4.0f);
  EXPECT_FLOAT_EQ(battle.shots[0].direction.z, 1.0f);
  EXPECT_EQ(w.object->GetOpenState(), 3u);
}

TEST(StageStrikeTrap, PlacedAgainItKeepsOneRectangleAndIsCountedOnce) {
  ::test::KindWorld w(KindSpec(5));
  // A rectangle someone else holds stays where it is.
  ASSERT_EQ(w.Stage().AddObjectRect(100.0f, 200.0f, 300.0f, 400.0f), 0);
  ASSERT_NE(w.Build(), nullptr);
  ASSERT_EQ(w.Stage().m_objectRectCount, 1);
  // The load places the objects a second time once the models are in.
  w.world.set->ResetPlacements();
  w.world.set->ResetPlacements();
  EXPECT_EQ(w.Stage().GetObjectRectCount(), 1u);
  f32 min[2], max[2];
  ASSERT_TRUE(w.Stage().GetObjectRect(0, min, max));
  EXPECT_EQ(min[0], 100.0f);
  EXPECT_EQ(max[1], 400.0f);
  ASSERT_TRUE(w.Stage().GetObjectRect(1, min, max));
  EXPECT_FLOAT_EQ(min[0], 990.0f);
  EXPECT_FLOAT_EQ(min[1], 990.0f);
  EXPECT_FLOAT_EQ(max[0], 1010.0f);
  EXPECT_FLOAT_EQ(max[1], 1010.0f);
  for (u32 n = 2; n < 64; ++n) {
    ASSERT_TRUE(w.Stage().GetObjectRect(n, min, max));
    EXPECT_EQ(min[0], 0.0f) << n;
    EXPECT_EQ(max[0], 0.0f) << n;
  }
}

TEST(StageAreaObject, ItsSquareIsClampedToTheGridAndNeverEmptyAlongX) {
  const struct {
    f32 x;
    u32 parameter;
    i32 x0, x1;
  } cases[] = {
      {-300.0f, 0, 0, 1},       // past the near edge
      {10000.0f, 0, 20, 21},    // 800 wide: ceil on both bounds
      {10000.0f, 1, 16, 26},    // 5000 wide
      {19900.0f, 1, 35, 40},    // clamped at the far edge (40 cells)
      {3.0e38f, 0, 40, 40},     // out of any range: held to the grid
      {-3.0e38f, 0, 0, 1},
  };
  for (const auto& c : cases) {
    ::test::KindWorld w(KindSpec(9, c.parameter, c.x));
    ASSERT_NE(w.Build(), nullptr);
    i32 rect[4];
    w.object->GetCellRect(rect);
    EXPECT_EQ(rect[0], c.x0) << c.x;
    EXPECT_EQ(rect[2], c.x1) << c.x;
    if (rect[0] < 40) {
      EXPECT_GE(rect[2], rect[0] + 1);
    }
    const f32 half = c.parameter ? 2500.0f : 400.0f;
    EXPECT_FLOAT_EQ(w.Record().halfExtent.x, half);
    EXPECT_EQ(w.Record().stateFlags & kStageStateVisible, 0u);
    EXPECT_TRUE(w.Record().stateFlags & kStageStateUpdate);
  }
}

TEST(StagePresenceSpot, StartsSound452OnceAndFadesItOver45Frames) {
  ::test::FakeStageBattle battle;
  ::test::FakeStageSounds sounds;
  ::test::KindWorld w(KindSpec(10));
  ASSERT_NE(w.Build(), nullptr);
  w.object->Update(1.0f / 60);  // no player yet: nothing
  EXPECT_TRUE(sounds.played.empty());
  battle.SetPlayer(0, 1090.0f, 910.0f);  // within 100 on both axes
  w.object->Update(1.0f / 60);
  w.object->Update(1.0f / 60);
  EXPECT_EQ(sounds.Ids(), std::vector<u32>{kStagePresenceSound});
  EXPECT_EQ(w.Stage().m_playerArea, 1u);
  battle.SetPlayer(0, 1101.0f, 1000.0f);
  w.object->Update(1.0f / 60);
  EXPECT_EQ(w.Stage().m_playerArea, 0u);
  ASSERT_EQ(sounds.fades.size(), 1u);
  EXPECT_EQ(sounds.fades[0], 100u);
  EXPECT_EQ(sounds.fadeFrames[0], kStagePresenceFadeFrames);
  w.object->Update(1.0f / 60);
  EXPECT_EQ(sounds.fades.size(), 1u);
}

TEST(StagePresenceKinds, SpotAndAreaNeverOverwriteEachOthersValue) {
  ::test::FakeStageBattle battle;
  ::test::FakeStageSounds sounds;
  ::test::KindWorld spot(KindSpec(10));
  ::test::KindWorld area(KindSpec(11));
  ASSERT_NE(spot.Build(), nullptr);
  ASSERT_NE(area.Build(), nullptr);
  for (bool inside : {true, false}) {
    battle.SetPlayer(0, inside ? 1000.0f : 3000.0f, 1000.0f);
    spot.Stage().m_playerArea = 2;
    spot.object->Update(1.0f / 60);
    EXPECT_EQ(spot.Stage().m_playerArea, 2u) << inside;
    area.Stage().m_playerArea = 1;
    area.object->Update(1.0f / 60);
    EXPECT_EQ(area.Stage().m_playerArea, 1u) << inside;
  }
  // Alone, the area marks its inside with 2 and clears only its own value.
  battle.SetPlayer(0, 1005.0f, 995.0f);
  area.Stage().m_playerArea = 0;
  area.object->Update(1.0f / 60);
  EXPECT_EQ(area.Stage().m_playerArea, 2u);
  battle.SetPlayer(0, 1011.0f, 1000.0f);
  area.object->Update(1.0f / 60);
  EXPECT_EQ(area.Stage().m_playerArea, 0u);
}

TEST(StageBoxObject, ClosingModesBreakEveryPartAndClearTypeBit6) {
  ::test::KindWorldSpec spec = KindSpec(8, 1);
  spec.parts = {::test::KindPart{}, ::test::KindPart{}};
  spec.parts[1].flags = 0x80;  // starts hidden
  ::test::KindWorld w(spec);
  ASSERT_NE(w.Build(), nullptr);
  EXPECT_EQ(w.object->m_cellFlag, 4);
  EXPECT_FLOAT_EQ(w.Part(0).one, 0.99999f);
  for (u32 mode : {1u, 3u}) {
    w.object->SetOpenState(0);
    w.object->SetOpenState(mode);
    EXPECT_EQ(w.object->m_typeBits & kStageTypeBit6, 0) << mode;
    for (u32 p = 0; p < 2; ++p) EXPECT_EQ(w.Part(p).broken, 1) << mode;
    EXPECT_EQ(w.Part(1).hidden, 0);
  }
  w.object->SetOpenState(2);
  EXPECT_NE(w.object->m_typeBits & kStageTypeBit6, 0);
  EXPECT_EQ(w.Part(0).broken, 0);
  EXPECT_EQ(w.Part(1).hidden, 1);
  w.object->SetOpenState(7);  // other modes change nothing
  EXPECT_EQ(w.Part(0).broken, 0);
}

TEST(StageProgressObject, PresenceFollowsTheScenarioFlagsAndVariant) {
  ::test::FakeStageBattle battle;
  CStage stage;
  const struct {
    u32 p;
    u8 flags;
    u32 scene;
    u32 variant;
    bool present;
  } cases[] = {
      {0, 0x00, kNoEventScene, 0, true},  {0, 0x20, kNoEventScene, 0, false}, {1, 0x20, kNoEventScene, 0, true},
      {2, 0x08, kNoEventScene, 0, false}, {2, 0x08, 19, 0, true},             {3, 0x08, 19, 0, false},
      {3, 0x08, kNoEventScene, 0, true},  {4, 0x40, kNoEventScene, 0, false}, {5, 0x40, kNoEventScene, 0, true},
      {6, 0x00, kNoEventScene, 1, false}, {7, 0x00, kNoEventScene, 1, true},  {8, 0x00, kNoEventScene, 0, false},
      {9, 0x00, kNoEventScene, 0, true},  {9, 0xFF, 19, 1, true},             {200, 0x00, kNoEventScene, 0, true},
  };
  for (const auto& c : cases) {
    battle.scenarioFlags = c.flags;
    battle.eventScene = c.scene;
    stage.m_variantWords[0] = c.variant;
    EXPECT_EQ(IsStageProgressPresent(c.p, &stage), c.present) << c.p << " " << int(c.flags);
  }
  // Site 17 off stage 70, 16 on it.
  battle.sites = {17};
  EXPECT_TRUE(IsStageProgressPresent(8, &stage));
  stage.m_stageNumber = 70;
  EXPECT_FALSE(IsStageProgressPresent(8, &stage));
  // The variant word is the second one while an override word is set.
  stage.m_overrideWords[0] = 1;
  stage.m_variantWords[1] = 1;
  stage.m_variantWords[0] = 0;
  EXPECT_TRUE(IsStageProgressPresent(7, &stage));

  battle.scenarioFlags = 0x20;
  ::test::KindWorld w(KindSpec(16, 0));
  ASSERT_NE(w.Build(), nullptr);
  EXPECT_EQ(w.Record().stateFlags & (kStageStateVisible | kStageStateCollision), 0u);
}

TEST(StageSequenceObject, PresentWhenTheSequenceCategoryMatches) {
  ::test::FakeStageBattle battle;
  const struct {
    u32 category, parameter;
    bool present;
  } cases[] = {{5, 2, true}, {5, 0, false}, {9, 0, true}, {6, 3, true}, {3, 1, false}};
  for (const auto& c : cases) {
    battle.sequence = c.category;
    ::test::KindWorld w(KindSpec(15, c.parameter));
    ASSERT_NE(w.Build(), nullptr);
    EXPECT_EQ((w.Record().stateFlags & kStageStateVisible) != 0, c.present) << c.category;
  }
}

TEST(StageApproachObject, ScenarioParametersTieItToFlags) {
  ::test::FakeStageBattle battle;
  const struct {
    u32 parameter;
    u8 flags;
    bool present;
  } cases[] = {{1, 0x20, true}, {1, 0x40, false}, {2, 0x40, true}, {2, 0x20, false}, {3, 0x00, true}};
  for (const auto& c : cases) {
    battle.scenarioFlags = c.flags;
    ::test::KindWorld w(KindSpec(14, c.parameter));
    ASSERT_NE(w.Build(), nullptr);
    EXPECT_EQ((w.Record().stateFlags & kStageStateCollision) != 0, c.present) << c.parameter;
  }
}

TEST(StageMarkerKinds, ClassZeroIgnoresAnchorsAndOneAnchorAlwaysChoosesPointZero) {
  ::test::KindWorldSpec spec = KindSpec(13);
  spec.parts[0].anchorCount = 1;
  talv::fixtures::AnchorFixture anchor;
  anchor.position[0] = 300.0f;
  spec.anchors = {anchor};
  ::test::KindWorld w(spec);
  ASSERT_NE(w.Build(), nullptr);
  CStageMarker* m = AsStageMarker(w.object);
  ASSERT_NE(m, nullptr);
  m->SetMarker(4, 0, 50.0f);
  EXPECT_FLOAT_EQ(m->m_markerPoint.x, 1075.0f);
  EXPECT_FLOAT_EQ(m->m_markerPoint.z, 975.0f);
  orgl::S_FLOAT_VECTOR4 p;
  ASSERT_TRUE(m->GetMarkerPosition(&p));
  EXPECT_FLOAT_EQ(p.y, 150.0f);

  spec.kind = 14;
  ::test::KindWorld a(spec);
  ASSERT_NE(a.Build(), nullptr);
  CStageApproachObject* o = AsStageApproachObject(a.object);
  ASSERT_NE(o, nullptr);
  for (f32 x : {1300.0f, 0.0f, -5000.0f}) {
    (void)o->NearestPointDistance(x, 1000.0f);
    EXPECT_EQ(o->m_chosenPoint, 0u) << x;
  }
  EXPECT_FLOAT_EQ(o->m_points[1].x, 0.0f);
}

// A 4 x 4 open route grid whose cell (1, 1) has gate passages all round.
struct BarricadeGrid {
  ::test::LoadedRouteGrid grid;
  BarricadeGrid() : grid(Data()) {}
  static talv::fixtures::RouteData Data() {
    talv::fixtures::RouteData data = talv::fixtures::OpenRouteGrid(4, 4);
    for (u8& p : ::test::FixtureCell(&data, 1, 1)->passages)
      if (p) p |= kPassageGate;
    return data;
  }
  RouteCell* Cell() { return grid->GetCell(1, 1); }
};

TEST(StageBarricade, OpensTheGatePassageTowardItsEdgeOnceItsPartsBreak) {
  ::test::FakeStageBattle battle;
  BarricadeGrid g;
  ASSERT_TRUE(g.grid.loaded);
  battle.grid = g.grid.grid.get();
  ::test::KindWorldSpec spec = KindSpec(17, 0, 5500.0f, 7500.0f);  // centre cell (11, 15): the -x edge
  spec.parts[0].breakMode = 2;
  ::test::KindWorld w(spec);
  ASSERT_NE(w.Build(), nullptr);
  // Closed at the start: the -x passage and its neighbour's lose bits 0, 1.
  const RouteCell* neighbour = g.grid->GetNeighbourCell(g.Cell(), 5);
  ASSERT_NE(neighbour, nullptr);
  EXPECT_EQ(g.Cell()->passages[4] & 3, 0);
  EXPECT_EQ(neighbour->passages[0] & 3, 0);
  EXPECT_EQ(g.Cell()->passages[0] & 3, 3);  // other directions untouched
  EXPECT_TRUE(w.Record().stateFlags & kStageStateUpdate);

  w.object->Update(1.0f / 60);
  EXPECT_EQ(g.Cell()->passages[4] & 3, 0);
  w.Part(0).broken = 1;
  w.object->Update(1.0f / 60);
  EXPECT_EQ(g.Cell()->passages[4] & 3, 3);
  EXPECT_EQ(neighbour->passages[0] & 3, 3);
  EXPECT_FALSE(w.Record().stateFlags & kStageStateUpdate);
}

TEST(StageBarricade, TheMiddleBandAndHighParametersLeaveTheGridAlone) {
  ::test::FakeStageBattle battle;
  const struct {
    f32 x, z;
    u32 parameter;
  } cases[] = {{7500.0f, 7500.0f, 0}, {5500.0f, 7500.0f, 2}, {5500.0f, 7500.0f, 7}};
  for (const auto& c : cases) {
    BarricadeGrid g;
    battle.grid = g.grid.grid.get();
    u8 before[8];
    std::memcpy(before, g.Cell()->passages, 8);
    ::test::KindWorld w(KindSpec(17, c.parameter, c.x, c.z));
    ASSERT_NE(w.Build(), nullptr);
    // Parameters of 2 and up never reach the grid from the kind itself.
    if (c.parameter == 0) {
      SetBarricadePassage(w.object, true);
      SetBarricadePassage(w.object, false);
    }
    w.object->Update(1.0f / 60);
    EXPECT_EQ(std::memcmp(before, g.Cell()->passages, 8), 0) << c.x << " " << c.parameter;
    if (c.parameter >= 2) {
      EXPECT_FALSE(w.Record().stateFlags & kStageStateUpdate);
    }
  }
}

}  // namespace
