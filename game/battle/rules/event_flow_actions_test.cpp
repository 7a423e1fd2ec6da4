// The battle-flow actions and the restricted-cell sweep: gates, music,
// cutscene requests, restricted and marked cells, force figures, and what
// the sweep does to the units standing in restricted cells.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_actions_stage_test_support.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/rules/troop_cells.h"
#include "game/stage/area_map.h"
#include "tools/fixtures/area_map_file.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

using talv::fixtures::BattleStage;

// Runs battle-flow actions by id through Act and checks what reaches the stage, sound and unit
// services. The fixture swaps those services for lambdas that append to a FlowRecord, so a test
// sets inputs such as gates or musicWaiting in rec, acts, then reads the recorded calls together
// with g_BattleGlobals and the cell queries. The lambdas find the record through g_flow, which is
// valid between SetUp and TearDown. Sweep tests call SweepRestrictedCells directly, while the last
// test lets the event system's Update do it.
struct FlowRecord {
  std::map<u32, SEventGate> gates;
  std::vector<std::pair<u32, bool>> gateChanges;
  std::vector<std::vector<u32>> music;
  bool musicWaiting = false;
  std::vector<SCutsceneRequest> pendingCutscenes;
  std::vector<const CTroop*> wiped;
  std::vector<u32> triggered;
  u32 worldFlags = 0;
  u32 refreshes = 0;
};
// Set to the running test's record in SetUp and cleared in TearDown, because the lambdas below
// capture nothing and need another way to reach it.
FlowRecord* g_flow = nullptr;

class EventFlowActions : public ::test::EventStageTest {
 protected:
  void SetUp() override {
    EventStageTest::SetUp();
    LoadData();
    g_flow = &rec;
    SBattleRulesServices& s = g_BattleRulesServices;
    eventStageFake.stageGate = [](u32 g, SEventGate* out) {
      auto it = g_flow->gates.find(g);
      // An unknown gate id leaves *out untouched and reports failure; the row for gate 9 relies on
      // this.
      if (it == g_flow->gates.end()) return false;
      *out = it->second;
      return true;
    };
    // The change is recorded but rec.gates is not updated, so later rows for the same gate still
    // see its starting state.
    eventStageFake.applyStageGate = [](u32 g, bool opened) { g_flow->gateChanges.emplace_back(g, opened); };
    soundFake.playMusic = [](u32 track, u32 variant, bool fromStart) {
      g_flow->music.push_back({track, variant, fromStart});
    };
    soundFake.musicRequestWaiting = [] { return g_flow->musicWaiting; };
    test::EventStageFake(s).requestCutscene = [](const SCutsceneRequest& r, bool pending) {
      // Start-up requests are expected in g_BattleGlobals.queuedCutscenes instead, so a call here
      // without the pending flag fails the test.
      EXPECT_TRUE(pending);
      g_flow->pendingCutscenes.push_back(r);
      return true;
    };
    test::EventUnitsFake(s).wipeOutTroop = [](CTroop* t) { g_flow->wiped.push_back(t); };
    test::EventStageFake(s).flagRestrictedWorldObjects = [] { ++g_flow->worldFlags; };
    // Packs the cell into one number, so (3, 4) is recorded as 304. This stays unambiguous while z
    // is below 100.
    eventStageFake.triggerStageObjectsInCell = [](u32 x, u32 z) { g_flow->triggered.push_back(x * 100 + z); };
    test::EventUnitsFake(s).refreshForceOrders = [] { ++g_flow->refreshes; };
  }
  void TearDown() override {
    ::test::RemoveBattleTextManager();
    g_flow = nullptr;
    EventStageTest::TearDown();
  }
  FlowRecord rec;
};

TEST_F(EventFlowActions, GatesOpenAndCloseByTheirState) {
  // The inner pair holds the condition words and the last number is the current state, 0 for
  // closed. Gate 4 starts open with only its first condition word set, gate 5 starts closed with
  // both set.
  rec.gates[3] = {{0, 0}, 0};
  rec.gates[4] = {{5, 0}, 1};  // held by its condition
  rec.gates[5] = {{5, 2}, 0};
  struct Case {
    u32 id;
    u16 gate, state;
    std::vector<std::pair<u32, bool>> changes;
  };
  const Case cases[] = {
      {15, 3, 1, {{3, true}}},
      {83, 3, 0, {}},            // already closed
      {15, 4, 1, {{4, false}}},  // asked to open: closes
      {83, 4, 0, {{4, false}}},
      {15, 5, 7, {{5, true}}},   // a second condition word lets it open
      {15, 9, 1, {}},            // no such gate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    // Without this, a row that expects no change would still see the previous row's entry.
    rec.gateChanges.clear();
    Act(c.id, {c.gate, c.state});
    EXPECT_EQ(rec.gateChanges, c.changes);
  }
}

TEST_F(EventFlowActions, MusicPlaysTheKeyedTrackUnlessOverridden) {
  Act(11, {31, 2});
  ASSERT_EQ(rec.music.size(), 1u);
  // The last 0 is fromStart, stored as a number: the action does not ask for the track to start
  // over.
  EXPECT_EQ(rec.music[0], (std::vector<u32>{31, 2, 0}));
  EXPECT_EQ(g_BattleGlobals.bgmGroup, 31u);
  EXPECT_EQ(g_BattleGlobals.bgmDigit, 2u);

  rec.musicWaiting = true;  // remembered, not played
  Act(142, {40, 1});
  EXPECT_EQ(rec.music.size(), 1u);
  EXPECT_EQ(g_BattleGlobals.bgmGroup, 40u);

  rec.musicWaiting = false;
  g_BattleGlobals.bgmTrackB = 3;  // a track to resume: nothing at all
  // Group 50 is neither played nor remembered: the group stays at 40 from the action before.
  Act(11, {50, 0});
  EXPECT_EQ(rec.music.size(), 1u);
  EXPECT_EQ(g_BattleGlobals.bgmGroup, 40u);
}

TEST_F(EventFlowActions, CutsceneRequestsPendingOrQueued) {
  // The pending map references live in the text manager, so it must exist before PendingMapRefs is
  // called.
  ASSERT_TRUE(::test::InstallBattleTextManager(&env.mainHeap));
  SMapRefBlock& refs = g_pBattleTextManager->PendingMapRefs();
  refs.count = 3;
  // Kind 15 marks a cell reference. The request takes its position from the last one, (7, 9), at
  // the cell's centre: 7 * 1000 + 500 = 7500 and 9 * 1000 + 500 = 9500. The kind 2 entry after it
  // must not displace it.
  refs.refs[0] = {4, 15, 0, 1, 2, {}};
  refs.refs[1] = {5, 15, 0, 7, 9, {}};  // the last cell reference
  refs.refs[2] = {6, 2, 0, 3, 3, {}};

  Act(59, {1, 2, 3, 1, 2, 3});
  EXPECT_TRUE(rec.pendingCutscenes.empty()) << "the same point twice";
  EXPECT_EQ(g_BattleGlobals.requestId, kBattleRequestNone);

  refs.count = 3;  // emptied by the previous action's after-step
  // The first three values are the start point and the next three the end point. The options keep
  // just the low byte of their parameter: 0x1FF arrives as 0xFF and 0x102 as 0x02.
  Act(59, {1, 2, 3, 4, 5, 6, 0x1FF, 8, 99, 0x102});
  ASSERT_EQ(rec.pendingCutscenes.size(), 1u);
  const SCutsceneRequest& r = rec.pendingCutscenes[0];
  EXPECT_EQ(r.from[2], 3u);
  EXPECT_EQ(r.to[0], 4u);
  EXPECT_EQ(r.word, 8u);
  EXPECT_EQ(r.option[0], 0xFF);
  EXPECT_EQ(r.option[1], 0x02);
  EXPECT_EQ(r.flag, 1u);
  EXPECT_FLOAT_EQ(r.position[0], 7500.0f);
  EXPECT_FLOAT_EQ(r.position[1], 9500.0f);
  EXPECT_EQ(g_BattleGlobals.requestId, 246u);

  // A start-up pass queues at most three.
  g_BattleGlobals.requestId = kBattleRequestNone;
  // Requests 0, 1 and 2 fill the queue and 3 and 4 are dropped, so the last queued entry starts at
  // 2. The pending list keeps its single entry from before, as start-up requests do not go through
  // requestCutscene.
  for (u16 i = 0; i < 5; ++i) Act(59, {i, 0, 0, 9, 9, 9}, eEF_START_UP);
  EXPECT_EQ(rec.pendingCutscenes.size(), 1u);
  EXPECT_EQ(g_BattleGlobals.queuedCutsceneCount, 3u);
  EXPECT_EQ(g_BattleGlobals.queuedCutscenes[2].from[0], 2u);
  EXPECT_EQ(g_BattleGlobals.requestId, 246u);
}

TEST_F(EventFlowActions, RestrictionsLiveThreeSweeps) {
  MakeStage(Stage(6, 6));
  // The parameters are side, first x, first z, last x, last z. An empty range restricts nothing
  // but still starts the sweep count.
  Act(62, {1, 2, 4, 3, 3});  // z from 4 to 3: no cell
  EXPECT_EQ(GetRestrictionSweepsLeft(), 3u);
  for (i32 x = 0; x < 6; ++x)
    for (i32 z = 0; z < 6; ++z) EXPECT_FALSE(IsCellRestricted(x, z, kRestrictionEitherSide));

  // The restriction table reaches row 31 although the stage is 6 by 6, so z runs from 1 to 31 here
  // and 32 to 40 are dropped.
  Act(62, {0, 1, 1, 2, 40});  // rows past the grid are skipped
  EXPECT_TRUE(IsCellRestricted(1, 1, 0));
  EXPECT_TRUE(IsCellRestricted(2, 31, 0));
  EXPECT_FALSE(IsCellRestricted(2, 31, 1));
  EXPECT_TRUE(IsCellRestricted(2, 31, kRestrictionEitherSide));
  EXPECT_FALSE(IsCellRestricted(3, 1, 0));
  Act(62, {2, 4, 4, 4, 4});  // no side 2
  EXPECT_FALSE(IsCellRestricted(4, 4, kRestrictionEitherSide));

  SweepRestrictedCells();
  SweepRestrictedCells();
  EXPECT_TRUE(IsCellRestricted(1, 1, 0));
  // The third sweep brings the count to 0 and lifts the restrictions. The earlier actions set the
  // count to 3 rather than adding to it, otherwise cells would still be restricted here.
  SweepRestrictedCells();
  EXPECT_EQ(GetRestrictionSweepsLeft(), 0u);
  EXPECT_FALSE(IsCellRestricted(1, 1, 0));
  EXPECT_EQ(rec.worldFlags, 3u);
  SweepRestrictedCells();
  EXPECT_EQ(rec.worldFlags, 3u) << "no sweep left";
}

TEST_F(EventFlowActions, SweepWipesComputerTroopsAndMovesPlayers) {
  BattleStage stage = Stage(6, 6);
  stage.areaCells = {{0, 0}};
  MakeStage(stage);
  // Coarse cells are 5000 units wide: 7500 lies in cell 1, 27500 in cell 5 and 2500 in cell 0. The
  // enemy therefore stands in (1, 1), the outside officer in (5, 5) and the player in (0, 1).
  COfficer* enemy = Officer(1, 1, 7500.0f, 7500.0f, 0, 2);
  COfficer* outside = Officer(2, 1, 27500.0f, 27500.0f);
  COfficer* player = Officer(3, 0, 2500.0f, 7500.0f, eOS_PLAYABLE);
  Act(62, {1, 1, 1, 1, 1});
  // Side 0 needs its own restriction of (1, 1), since the action above covers side 1 alone.
  Act(62, {0, 1, 1, 1, 1});
  Act(62, {0, 0, 1, 0, 1});
  Act(62, {0, 1, 0, 1, 0});
  SetCellMark(0, 2, 5, true);
  SweepRestrictedCells();
  // The leader troop fell: every troop of the officer after it counts as hit.
  std::vector<const CTroop*> expected;
  for (CTroop* t = enemy->firstTroop; t; t = t->next) expected.push_back(t);
  // Compares the order as well as the content: troops must be wiped in the order of the officer's
  // list.
  EXPECT_EQ(rec.wiped, expected);
  EXPECT_TRUE(enemy->firstTroop->Has(eTF_SWEPT_BY_EVENT | eTF_NO_DEFEAT_MESSAGE));
  EXPECT_FALSE(outside->firstTroop->Has(eTF_SWEPT_BY_EVENT));
  // (0, 0) has an area, (0, 2) is marked for side 0, (1, 0), (0, 1) and
  // (1, 1) restricted: (1, 2) is the nearest left.
  EXPECT_EQ(RouteCellOf(player->firstTroop->storedX), 1);
  EXPECT_EQ(RouteCellOf(player->firstTroop->storedZ), 2);
}

TEST_F(EventFlowActions, FreeCellSearchSkipsRestrictedMarkedAndAreaCells) {
  BattleStage stage = Stage(3, 1);
  stage.areaCells = {{2, 0}};
  stage.closedCells = {{1, 0}};
  MakeStage(stage);
  i32 x = -1, z = -1;
  // The search starts in cell (2, 0), which has an area, and (1, 0) is closed, so (0, 0) is the
  // one candidate on this 3 by 1 stage.
  ASSERT_TRUE(FindFreeCoarseCell(12500.0f, 2500.0f, 1, &x, &z));
  EXPECT_EQ(x, 0);
  SetCellMark(0, 0, 5, true);
  EXPECT_TRUE(FindFreeCoarseCell(12500.0f, 2500.0f, 1, &x, &z)) << "marked for side 0 only";
  // Mark bit 5 blocks side 0 and bit 6 blocks side 1. With bit 6 set, the last candidate is gone
  // and the search for side 1 fails.
  SetCellMark(0, 0, 6, true);
  EXPECT_FALSE(FindFreeCoarseCell(12500.0f, 2500.0f, 1, &x, &z));
}

TEST_F(EventFlowActions, CellAttributesKeepTheMarkedList) {
  MakeStage(Stage(4, 4));
  CStageMap* m = map->map;
  Act(65, {5, 1, 0, 0, 1, 0});
  // The parameters are mark bit, on or off, then the cell range. Cell (1, 0) now carries bits 5
  // and 6 but takes one place in the list, hence a count of 2.
  Act(65, {6, 1, 1, 0, 1, 0});
  EXPECT_TRUE(IsCellMarked(0, 0, 5));
  EXPECT_TRUE(IsCellMarked(1, 0, 5) && IsCellMarked(1, 0, 6));
  EXPECT_EQ(m->GetRouteStopCount(), 2u);
  EXPECT_NE(m->GetRouteGrid()->GetCell(1, 0)->sidePassages & (1u << 6), 0u);
  // Clearing bit 5 on both cells drops (0, 0) from the list, while (1, 0) stays because bit 6 is
  // still set.
  Act(65, {5, 0, 0, 0, 1, 0});
  EXPECT_FALSE(IsCellMarked(0, 0, 5));
  EXPECT_TRUE(IsCellMarked(1, 0, 6));
  EXPECT_EQ(m->GetRouteStopCount(), 1u);
  Act(65, {5, 1, 50, 50, 60, 60});  // off the grid: nothing
  EXPECT_EQ(m->GetRouteStopCount(), 1u);
  // A full list takes nothing more.
  for (u16 i = 0; i < 100; ++i) Act(65, {5, 1, static_cast<u16>(i % 32), static_cast<u16>(i / 32), static_cast<u16>(i % 32), static_cast<u16>(i / 32)});
  // The loop names 100 different cells, 32 to a row, so the count must stop at the list's
  // capacity.
  EXPECT_EQ(m->GetRouteStopCount(), kStageMapRouteStops);
}

TEST_F(EventFlowActions, ForceFiguresIntoCounters) {
  COfficer* a = g_pOfficerTable->Get(0);
  COfficer* b = g_pOfficerTable->Get(1);
  a->state = b->state = eOS_IN_USE;
  a->koCount = 30, a->playerKoCount = 12;
  b->koCount = 50, b->playerKoCount = 20;
  // Force 0 is led by a with 7 special KOs and force 1 by b with 8, which gives the sums below: 30
  // + 50 = 80 and 7 + 8 = 15.
  for (u32 f : {0u, 1u}) {
    CForce* force = g_pForceTable->Get(f);
    force->flags = kForceFlagActive;
    force->leader = f == 0 ? a : b;
    force->specialKos = 7 + f;
  }
  struct Case {
    u16 id, mode, selector, counter;
    i32 value;
  };
  const Case cases[] = {
      {67, 0, 0, 2, 80}, {67, 1, 0, 3, 12}, {67, 1, 5, 4, 20}, {68, 0, 0, 5, 15},
      {68, 1, 1, 6, 8},  {68, 1, 3, 7, 0},  {67, 1, 6, 8, -1}, {67, 0, 0, 14, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    // Presetting -1 tells "wrote nothing" apart from "wrote 0". The modulo keeps the index inside
    // the array for a counter number past its end.
    g_pBattleEventHudState->Data().counters[c.counter % kEventCounterCount] = -1;
    Act(c.id, {c.mode, c.selector, c.counter});
    if (c.counter < kEventCounterCount) {
      EXPECT_EQ(Counter(c.counter), c.value);
    }
  }
}

TEST_F(EventFlowActions, SmallPointStateAlertsAndRefreshesOnChange) {
  BattleStage stage;
  stage.strongholds.push_back({1, 1, false, 0, false});
  MakeStage(stage);
  ASSERT_FALSE(map->map->IsGateClosed(0));
  // The fourth parameter is the wanted state, where 1 shuts the point.
  Act(2, {0, 0, 0, 1, 0});
  EXPECT_TRUE(map->map->IsGateClosed(0));
  EXPECT_EQ(rec.refreshes, 1u);
  Act(2, {0, 0, 0, 1, 0});
  EXPECT_EQ(rec.refreshes, 1u) << "no change";
  // The state still changes at start-up; just the refresh is left out.
  Act(2, {0, 0, 0, 0, 0}, eEF_START_UP);
  EXPECT_FALSE(map->map->IsGateClosed(0));
  EXPECT_EQ(rec.refreshes, 1u) << "a start-up event refreshes nothing";
}

// The log line of a point's state: general lines 0-3 by kind and state;
// a quiet action and an unchanged point show none.
TEST_F(EventFlowActions, PointStateShowsItsLogLine) {
  static std::vector<std::string>* lines = nullptr;
  std::vector<std::string> shown;
  lines = &shown;
  // The lambda captures nothing and writes through the static pointer. The pointer is cleared at
  // the end of the test because shown is a local.
  hudMessagesFake.showAnnouncement = [](const char* text, i32, i32) { lines->emplace_back(text); };
  BattleStage stage;
  stage.strongholds.push_back({1, 1, false, 0, false});
  MakeStage(stage);
  ASSERT_TRUE(::test::InstallBattleTextManager(&env.mainHeap));
  ASSERT_TRUE(g_pBattleTextManager->LoadLineBlocks(::test::BuildLineFile(
      {::test::BuildTextList({"0000small open", "0000large open", "0000small shut", "0000large shut"}), {}, {}, {}})));
  // The quiet action does shut the point, which is why reopening it below counts as a change and
  // shows a line.
  Act(2, {0, 0, 0, 1, 1});  // quiet
  EXPECT_TRUE(shown.empty());
  Act(2, {0, 0, 0, 0, 0});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("small open"), std::string::npos);
  Act(2, {0, 0, 0, 0, 0});
  EXPECT_EQ(shown.size(), 1u) << "no change";
  Act(2, {0, 0, 0, 1, 0});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].find("small shut"), std::string::npos);
  lines = nullptr;
}

TEST_F(EventFlowActions, StageObjectsOfAConvertedCell) {
  Act(110, {3, 4});
  Act(110, {32, 4});  // off the grid
  EXPECT_EQ(rec.triggered, (std::vector<u32>{304}));
}

// Game mode 3: the area map's mask word and the restriction of an area.
TEST_F(EventFlowActions, AreaMapMaskAndAreaRestriction) {
  talv::fixtures::AreaMapFixture f;
  f.areas = {{0, 0, 0, 1, 0}, {1, 2, 0, 2, 1}};
  f.placements = {{0, 0, 0, 0, 0}, {1, 10000, 0, 0, 0}};
  const std::vector<u8> a = talv::fixtures::WriteAreaMapFileA(f), b = talv::fixtures::WriteAreaMapFileB(f);
  CAreaMap* areas = CAreaMap::CreateFromFiles(&env.mainHeap, a.data(), static_cast<u32>(a.size()), b.data(),
                                              static_cast<u32>(b.size()));
  ASSERT_NE(areas, nullptr);
  MakeStage(Stage(6, 6));

  Act(95, {3, 1});
  EXPECT_FALSE(areas->IsAreaClosed(3)) << "only in game mode 3";
  g_BattleGlobals.gameMode = 3;
  Act(95, {3, 1});
  EXPECT_TRUE(areas->IsAreaClosed(3));
  EXPECT_EQ(areas->CurrentArea(), -1);
  // 40 modulo 32 is 8, so a shift that wrapped around would close area 8.
  Act(95, {40, 1});  // past the mask word: no bit 8
  EXPECT_FALSE(areas->IsAreaClosed(8));
  Act(95, {3, 0});
  EXPECT_FALSE(areas->IsAreaClosed(3));

  Act(96, {1, 2});  // no side 2
  EXPECT_EQ(GetRestrictionSweepsLeft(), 0u);
  Act(96, {1, 1});
  EXPECT_EQ(GetRestrictionSweepsLeft(), 3u);
  u32 restricted = 0;
  for (i32 x = 0; x < 32; ++x)
    for (i32 z = 0; z < 32; ++z) {
      // Tests the centre of the coarse cell: x = 2 gives 2 * 5000 + 2500 = 12500.
      const bool inArea = FindAreaAt(static_cast<f32>(x) * 5000.0f + 2500.0f, static_cast<f32>(z) * 5000.0f + 2500.0f) == 1;
      EXPECT_EQ(IsCellRestricted(x, z, 1), inArea);
      EXPECT_FALSE(IsCellRestricted(x, z, 0));
      restricted += inArea;
    }
  // Guards against an empty pass: if no cell lay in area 1, the loop's comparisons would hold even
  // with nothing restricted.
  EXPECT_GT(restricted, 0u);
  CAreaMap::Destroy(areas);
}

TEST_F(EventFlowActions, TheEventFrameSweepsBeforeItsHolds) {
  MakeStage(Stage(4, 4));
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {64, 10, 64}));
  // One event with action 62 for side 0, whose range is the single cell (1, 1).
  const std::vector<u8> file = ::test::BuildEventFixture({{.actions = {{62, 0, 1, 1, 1, 1}}}});
  const std::span<const u8> files[] = {file};
  ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
  GetBattleEventSystem()->Update(0.0f);  // the event fires: three sweeps set
  EXPECT_TRUE(IsCellRestricted(1, 1, 0));
  const u32 left = GetRestrictionSweepsLeft();
  g_BattleGlobals.flags |= eBF_ONLINE;  // the online hold stops the rest of the frame
  GetBattleEventSystem()->Update(0.0f);
  // The count still drops by one under the online hold, which shows that the sweep runs ahead of
  // it in the frame.
  EXPECT_EQ(GetRestrictionSweepsLeft(), left - 1);
  CBattleEventSystem::Destroy();
}

}  // namespace
