// The troop and officer operations that read the stage map: cell counters,
// formation places, narrow cells, ground classes, retreats to areas,
// transfers and reinforcements, warps, areas and approach states.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

using talv::fixtures::BattleStage;

// Each test runs LoadData, then MakeStage, then Officer. The order matters because creating an
// officer's troops reads the loaded data and enters them in the stage's grid.
class TroopStage : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    officers = CreateOfficerTable(&env.mainHeap);
    troops = CreateTroopTable(&env.mainHeap);
    ASSERT_TRUE(officers && troops);
    ResetOfficerTable(officers);
    ResetTroopTable(troops);
    g_BattleGlobals.gameMode = 1;
  }
  void TearDown() override {
    map.reset();
    // The tables came from the environment's heap, so they are given back before the base fixture
    // is torn down.
    DestroyTroopTable(troops);
    DestroyOfficerTable(officers);
    RulesTest::TearDown();
  }
  // Of `extra` only the points are used; everything else comes from `stage`. A second call
  // replaces the earlier stage, so grid pointers taken before it are no longer valid.
  void MakeStage(const BattleStage& stage, const talv::fixtures::BattleData& extra = {}) {
    talv::fixtures::BattleData battle = talv::fixtures::BuildBattleStageData(stage);
    battle.points = extra.points;
    map.emplace(talv::fixtures::BuildBattleStageRoute(stage), battle);
    map->SetUp();
  }
  // Needs a stage from MakeStage, as the optional is read without a test.
  CRouteGrid* Grid() { return (*map)->GetRouteGrid(); }
  // An officer with its own troop at home (x, z) and `subordinates` more.
  COfficer* Officer(u32 index, u32 side, f32 x, f32 z, u32 subordinates = 0, u32 rank = 3) {
    COfficer* o = officers->Get(index);
    o->state = eOS_IN_USE | eOS_PLACED;
    o->person = 500;
    o->side = side;
    o->army = 7;
    o->rank = rank;
    // The leader's own troop is not part of this count, so 0 subordinates still gives one troop.
    o->troopCount = subordinates;
    o->troopCapacity = 15;
    o->troopKind = 6;
    o->direction = 6;
    o->moveMode = 0;
    o->homeX = x;
    o->homeZ = z;
    // The count only grows, so officers can be created in any order and the table still covers the
    // highest index.
    officers->SetCount(std::max(officers->GetCount(), index + 1));
    // Comes last because the troops are built from the fields set above.
    EXPECT_TRUE(CreateOfficerTroops(troops, o));
    return o;
  }
  u16 Troops(i32 x, i32 y, u32 side) { return Grid()->GetCell(x, y)->troopCounts[side]; }

  COfficerTable* officers = nullptr;
  CTroopTable* troops = nullptr;
  std::optional<::test::StageMapFixture> map;
};

TEST_F(TroopStage, CountersFollowSetUpLossAndRelease) {
  LoadData();
  MakeStage(BattleStage{});
  COfficer* o = Officer(0, 1, 7500.0f, 7500.0f, 1);
  CTroop* lead = o->firstTroop;
  CTroop* sub = lead->next;
  EXPECT_EQ(Troops(1, 1, 1), 1) << "the leader at home";
  const u32 subX = sub->routeCell[0], subZ = sub->routeCell[1];
  // The subordinate's place may fall into the leader's own cell (1, 1), and then that cell holds
  // both troops.
  EXPECT_EQ(Troops(static_cast<i32>(subX), static_cast<i32>(subZ), 1), subX == 1 && subZ == 1 ? 2 : 1);
  TroopLost(troops, sub, nullptr);
  // Only the leader is left in the cell, wherever the subordinate stood.
  EXPECT_EQ(Troops(1, 1, 1), 1);
  // A withdrawn leader leaves its cell and comes back when refreshed.
  RemoveTroop(troops, lead, true);
  EXPECT_EQ(Troops(1, 1, 1), 0);
  RefreshTroop(troops, lead);
  EXPECT_EQ(Troops(1, 1, 1), 1);
  ReleaseTroop(troops, lead);
  EXPECT_EQ(Troops(1, 1, 1), 0) << "released from the field";
}

// Positions from outside (NaN) or off the grid touch no counter.
TEST_F(TroopStage, PositionsOffTheGridTouchNoCounter) {
  LoadData();
  MakeStage(BattleStage{});
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  COfficer* o = Officer(0, 1, nan, nan);
  CTroop* t = o->firstTroop;
  // The missing cell -1 is kept as an unsigned number.
  EXPECT_EQ(t->routeCell[0], 0xFFFFFFFFu);
  EXPECT_EQ(Troops(0, 0, 1), 0) << "NaN is no cell, not cell 0";
  COfficer* b = Officer(1, 1, 2500.0f, 2500.0f);
  CTroop* u = b->firstTroop;
  EXPECT_EQ(Troops(0, 0, 1), 1);
  // 90000 / 5000 is column 18, past the edge of the grid. Both positions must leave the troop
  // counted in cell (0, 0).
  for (const f32 x : {nan, 90000.0f}) {
    u->liveX = x;
    UpdateTroopCell(Grid(), u);
    EXPECT_EQ(Troops(0, 0, 1), 1) << x;
  }
  u->liveX = 7500.0f;
  // UpdateTroopCell does not write the stored route cell, which is still (0, 0), so the count
  // moves from there to (1, 0).
  UpdateTroopCell(Grid(), u);
  EXPECT_EQ(Troops(0, 0, 1), 0);
  EXPECT_EQ(Troops(1, 0, 1), 1);
}

TEST_F(TroopStage, NarrowCellsMarkTheTroop) {
  LoadData();
  BattleStage stage;
  stage.narrowCells = {{2, 1}};
  MakeStage(stage);
  // 12500 / 5000 and 7500 / 5000 truncate to cell (2, 1), the narrow one.
  COfficer* o = Officer(0, 1, 12500.0f, 7500.0f);
  CTroop* t = o->firstTroop;
  EXPECT_TRUE(t->Has(eTF_NARROW_CELL)) << "set up in the narrow cell";
  t->liveX = 2500.0f;
  UpdateTroopNarrowFlag(t);
  EXPECT_FALSE(t->Has(eTF_NARROW_CELL));
  // 14000 / 5000 = 2.8, so this is again column 2, at another point of the same cell.
  t->liveX = 14000.0f;
  UpdateTroopNarrowFlag(t);
  EXPECT_TRUE(t->Has(eTF_NARROW_CELL));
}

// Place 1 faces north of the centre; when its cell is refused the rings
// around the centre give the place.
TEST_F(TroopStage, FormationPlacesSearchTheRingsWhenTheirCellIsRefused) {
  LoadData();
  BattleStage stage;
  stage.width = 6;
  stage.height = 6;
  stage.closedFineCells = {{13, 18}};  // place 1 of side 1 around (15500, 14500)
  MakeStage(stage);
  f32 x, z;
  // Place 2 lies 2000 to the side and 4000 ahead of the centre, in fine cell (17, 18), which is
  // open.
  GetFormationPosition(2, 15500.0f, 14500.0f, 0.0f, 1, &x, &z);
  EXPECT_EQ(x, 17500.0f) << "a usable place stays";
  EXPECT_EQ(z, 18500.0f);
  GetFormationPosition(1, 15500.0f, 14500.0f, 0.0f, 1, &x, &z);
  // The centre itself would satisfy the two ring limits below, so it is ruled out first.
  EXPECT_EQ(std::fabs(x - 15500.0f) + std::fabs(z - 14500.0f) > 0.0f, true);
  EXPECT_LE(std::fabs(x - 15500.0f), 1000.0f) << "ring 1";
  EXPECT_LE(std::fabs(z - 14500.0f), 1000.0f);
  // 3 and 2 are the route cell of the centre: 15500 / 5000 and 14500 / 5000, truncated.
  EXPECT_TRUE(IsFormationCellUsable(x, z, 3, 2, false));
  // Area cells are refused unless the centre's cell is one; blocked cells
  // only when closed cells are refused.
  BattleStage marked = stage;
  // The point (17500, 17500) tested below lies in this area cell, and (22500, 12500) in the
  // blocked cell (4, 2).
  marked.areaCells = {{3, 3}};
  marked.blockedCells = {{4, 2}};
  MakeStage(marked);
  EXPECT_FALSE(IsFormationCellUsable(17500.0f, 17500.0f, 3, 2, false));
  // The same point is accepted once the centre's cell is (3, 3), an area cell itself.
  EXPECT_TRUE(IsFormationCellUsable(17500.0f, 17500.0f, 3, 3, false));
  EXPECT_TRUE(IsFormationCellUsable(22500.0f, 12500.0f, 3, 2, false));
  EXPECT_FALSE(IsFormationCellUsable(22500.0f, 12500.0f, 3, 2, true));
  // Column 5 is still on the six-cell grid, so it is the two steps from column 3 that refuse it.
  EXPECT_FALSE(IsFormationCellUsable(27500.0f, 12500.0f, 3, 2, false)) << "too many route steps away";
}

// A changed cell owner waits four seconds; a change back while it waits
// replaces the pending pair.
TEST_F(TroopStage, GroundChangesWaitForTheirTimer) {
  LoadData();
  BattleStage stage;
  talv::fixtures::BattleData points;
  talv::fixtures::BattlePointRecord point;
  point.type = 2;  // side 1, level 2: owner 2 where it stands
  point.cellX = point.cellY = 1;
  point.cells = {{1, 1}};
  points.points.push_back(point);
  MakeStage(stage, points);
  // Rank 0 makes this the commander's troop, which the strength classes below depend on.
  COfficer* o = Officer(0, 1, 7500.0f, 7500.0f, 0, 0);
  CTroop* t = o->firstTroop;
  EXPECT_EQ(t->ground, 2u);
  EXPECT_EQ(t->strengthClass, 4u) << "a commander's troop on its own ground";
  // Switches the point on or off and then carries the change through to the cell markers, so that
  // the next ground update sees the new owner.
  auto setPoint = [&](bool standing) {
    if (standing) (*map)->ForcePoint(0);
    else (*map)->SuppressPoint(0);
    (*map)->UpdatePoints(false);
    (*map)->RebuildMarkers();
  };

  // Without the point the cell has no owner. The troop notes ground 0 as pending but keeps 2 for
  // now.
  setPoint(false);
  UpdateTroopGround(t);
  EXPECT_EQ(t->pendingGround, 0u);
  EXPECT_EQ(t->groundTimer, 4.0f);
  // One of the four seconds is left, so the next update must not apply the change yet.
  TickTroopGroundTimer(t, 3.0f);
  UpdateTroopGround(t);
  EXPECT_EQ(t->ground, 2u) << "the timer still runs";
  setPoint(true);
  UpdateTroopGround(t);
  // The troop still stands on ground 2, yet the return to 2 is queued like any other change and
  // starts the timer at 4 again.
  EXPECT_EQ(t->pendingGround, 2u) << "the change back replaces the pending pair";
  EXPECT_EQ(t->groundTimer, 4.0f);
  setPoint(false);
  UpdateTroopGround(t);
  // Ticking only runs the timer down; the update after it puts the pending ground into effect.
  TickTroopGroundTimer(t, 4.0f);
  UpdateTroopGround(t);
  EXPECT_EQ(t->ground, 0u) << "applied once the timer ran out";
  EXPECT_EQ(t->strengthClass, 1u);
  // This value means that no change is waiting.
  EXPECT_EQ(t->pendingGround, kTroopGroundFromMap);

  // Other ranks: 3 on ground 2, 2 on ground 1 (1 at difficulty 0), else 0.
  t->officer->firstTroop->rank = 3;
  SetTroopGround(t, 2, 1.0f);
  EXPECT_EQ(t->strengthClass, 3u);
  SetTroopGround(t, 1, 1.0f);
  EXPECT_EQ(t->strengthClass, 2u);
  // The lowest difficulty takes one class off: the same rank and ground gave 2 just above.
  g_BattleGlobals.difficulty = 0;
  SetTroopGround(t, 1, 1.0f);
  EXPECT_EQ(t->strengthClass, 1u);
  // The troop was put on ground 1 by hand while its cell has no owner. The refresh takes the map's
  // answer at once, without the four-second wait.
  RefreshTroopGround(troops, 1);
  EXPECT_EQ(t->ground, 0u);
}

TEST_F(TroopStage, RetreatsHeadForTheNearestArea) {
  LoadData();
  BattleStage stage;
  // Cell (3, 3) covers 15000 to 20000 on both axes, the bounds each destination is checked
  // against.
  stage.areaCells = {{3, 3}};
  MakeStage(stage);
  COfficer* o = Officer(0, 1, 2500.0f, 2500.0f, 1);
  RetreatOfficer(o, false);
  EXPECT_TRUE(o->Has(eOS_RETREATING));
  for (CTroop* t = o->firstTroop; t; t = t->next) {
    EXPECT_EQ(t->orderMode, 3u);
    EXPECT_GE(t->destX, 15000.0f);
    EXPECT_LT(t->destX, 20000.0f);
    EXPECT_GE(t->destZ, 15000.0f);
    EXPECT_LT(t->destZ, 20000.0f);
  }
  // Leader and subordinate get the same order and destination, but only the subordinate carries
  // the retreat flag.
  EXPECT_FALSE(o->firstTroop->Has(eTF_RETREAT));
  EXPECT_TRUE(o->firstTroop->next->Has(eTF_RETREAT));

  COfficer* b = Officer(1, 1, 7500.0f, 2500.0f, 1);
  RetreatTroopToArea(b->firstTroop->next, 1);
  EXPECT_EQ(b->firstTroop->next->orderMode, 3u);
  EXPECT_GE(b->firstTroop->next->destX, 15000.0f);
  RetreatTroopToArea(b->firstTroop, 0);
  EXPECT_FALSE(b->firstTroop->Has(eTF_RETREAT)) << "force 0 keeps its leader troop";
}

// A defeated officer's subordinates join a nearby officer with room.
TEST_F(TroopStage, ADefeatedOfficersTroopsPassToANeighbour) {
  LoadData();
  MakeStage(BattleStage{});
  // The search for a neighbour goes through this global table, so the test points it at its own.
  g_pOfficerTable = officers;
  // The faked distance call is answered by the grid of the running stage, so nearness follows the
  // real cells.
  stageMapFake.routeCellDistance = [](u32 ax, u32 az, u32 bx, u32 bz) -> u32 {
    return GetBattleRouteGrid()->GetCellDistance(static_cast<i32>(ax), static_cast<i32>(az), static_cast<i32>(bx),
                                                 static_cast<i32>(bz), 0);
  };
  COfficer* fallen = Officer(0, 1, 7500.0f, 7500.0f, 2);
  COfficer* taker = Officer(1, 1, 12500.0f, 7500.0f, 0);
  // Room for a single troop, so only one of the two subordinates can move over.
  taker->troopCapacity = 1;
  CTroop* first = fallen->firstTroop->next;
  CTroop* second = first->next;
  // Losing the leader's troop is what defeats the officer and sets its subordinates free.
  TroopLost(troops, fallen->firstTroop, nullptr);
  EXPECT_EQ(first->officer, taker);
  EXPECT_EQ(taker->troopCount, 1u);
  EXPECT_EQ(first->chainIndex, 1u);
  EXPECT_EQ(taker->firstTroop->next, first);
  EXPECT_EQ(second->officer, fallen) << "the taker is full and nobody else has room";
  EXPECT_TRUE(second->Has(eTF_RETREAT));
  // The fixture destroys the table in TearDown, so the global must not keep pointing at it.
  g_pOfficerTable = nullptr;
}

TEST_F(TroopStage, TransferAppendsAndFindReinforcingWantsRoomNearby) {
  // Person 500 is the one Officer gives to every officer. Its 44-byte entry has to be changed
  // before LoadData to take effect.
  PutField<u8>(env.source.Get(kPersonFile), 44 * 500 + 33, 4);  // room for 8 members
  LoadData();
  MakeStage(BattleStage{});
  g_pOfficerTable = officers;
  COfficer* a = Officer(0, 1, 7500.0f, 7500.0f, 1);
  COfficer* b = Officer(1, 1, 12500.0f, 7500.0f, 0);
  // No room at all, which forces the transfer to raise the capacity.
  b->troopCapacity = 0;
  CTroop* moving = a->firstTroop->next;
  EXPECT_EQ(TransferTroop(moving, b, a), nullptr);
  EXPECT_EQ(a->troopCount, 0u);
  EXPECT_EQ(b->troopCount, 1u);
  EXPECT_EQ(b->troopCapacity, 1u) << "raised to fit";
  EXPECT_EQ(a->firstTroop->next, nullptr);
  // The chain is linked both ways, so the moved troop must point back to its new leader.
  EXPECT_EQ(moving->previous, b->firstTroop);
  moving->flags |= eTF_RETREAT;
  EXPECT_EQ(TransferTroop(moving, a, b), nullptr);
  EXPECT_EQ(moving->officer, b) << "a retreating troop stays";

  // Reinforcement: a spawned troop of the same army with room for the members.
  CTroop* seeker = a->firstTroop;
  CTroop* helper = b->firstTroop;
  // A helper that is not spawned would not be considered.
  helper->flags |= eTF_SPAWNED;
  seeker->memberCount = 6;
  helper->memberCount = 3;
  EXPECT_EQ(FindReinforcingTroop(seeker), nullptr) << "room for 5 of its 6 members";
  // 8 - 2 leaves room for exactly the 6 members; with 3 there was room for only 5.
  helper->memberCount = 2;
  EXPECT_EQ(FindReinforcingTroop(seeker), helper);
  g_BattleGlobals.flags |= eBF_ONLINE;
  EXPECT_EQ(FindReinforcingTroop(seeker), nullptr) << "online battles do not merge";
  // Lifts the online flag again, so that the next refusal can only come from side 0.
  g_BattleGlobals.flags = 0;
  seeker->side = 0;
  EXPECT_EQ(FindReinforcingTroop(seeker), nullptr) << "side 0 does not merge";
  g_pOfficerTable = nullptr;
}

TEST_F(TroopStage, WarpsLandOnAnOpenFineCellAndAreasTakeTheirHoldersSide) {
  LoadData();
  BattleStage stage;
  stage.areaCells = {{1, 1}};
  // Fine cell (7, 7) holds the warp's own target, (7500, 7500), so another spot in the route cell
  // has to be found.
  stage.closedFineCells = {{7, 7}};
  stage.closedCells = {{3, 3}};
  MakeStage(stage);
  COfficer* o = Officer(0, 1, 2500.0f, 2500.0f);
  WarpOfficer(troops, o, 7500.0f, 7500.0f, 0.0f, false);
  const CTroop* t = o->firstTroop;
  // The troop is not spawned, so the warp shows in its stored position and not in the live one.
  EXPECT_EQ(RouteCellOf(t->storedX), 1);
  EXPECT_EQ(RouteCellOf(t->storedZ), 1);
  EXPECT_FALSE(FineCellOf(t->storedX) == 7 && FineCellOf(t->storedZ) == 7) << "not the closed fine cell";
  const RouteArea* centre = Grid()->GetCellArea(1, 1);
  ASSERT_NE(centre, nullptr);
  // A fine cell is 1000 units wide; the added 500 gives its middle.
  EXPECT_EQ(o->destX, centre->subX * 1000.0f + 500.0f) << "the destination is the area's centre";
  EXPECT_EQ(o->destZ, centre->subY * 1000.0f + 500.0f);
  const f32 beforeX = t->storedX;
  // 17500 / 5000 is cell 3 on both axes, which is closed as a whole.
  WarpOfficer(troops, o, 17500.0f, 17500.0f, 0.0f, false);
  EXPECT_EQ(t->storedX, beforeX) << "no walkable cell there: no warp";

  // An area holder's home area takes its side until it leaves.
  o->homeX = o->homeZ = 7500.0f;
  o->state |= eOS_AREA_HOLDER;
  UpdateOfficerArea(o);
  const RouteArea* area = Grid()->GetCellArea(1, 1);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->side, 1);
  o->state |= eOS_RETREATING;
  UpdateOfficerArea(o);
  // The sides are 0 and 1, so 2 means the area belongs to neither.
  EXPECT_EQ(area->side, 2);
}

TEST_F(TroopStage, DestinationAreaGuardDistanceAndApproach) {
  LoadData();
  MakeStage(BattleStage{});
  COfficer* o = Officer(0, 1, 2500.0f, 2500.0f);
  o->moveMode = 1;
  SetOfficerDestinationArea(o, 2, 1);
  // Route cell (2, 1) spans 10000 to 15000 in x and 5000 to 10000 in z; any point inside it will
  // do.
  EXPECT_GE(o->destX, 10000.0f);
  EXPECT_LT(o->destX, 15000.0f);
  EXPECT_GE(o->destZ, 5000.0f);
  EXPECT_LT(o->destZ, 10000.0f);

  // Static so that the callback, which captures nothing, can record its calls here.
  static std::vector<std::pair<COfficer*, bool>> s_guards;
  s_guards.clear();
  eventStageFake.setOfficerGuardCharacter = [](COfficer* officer, bool on) { s_guards.emplace_back(officer, on); };
  SetOfficerGuard(o, true);
  EXPECT_TRUE(o->Has(eOS_GUARDED));
  EXPECT_TRUE(s_guards.empty()) << "a dormant troop has no character";
  // Once the troop is spawned the guard change must reach its character as well as the officer's
  // state.
  o->firstTroop->flags |= eTF_SPAWNED;
  SetOfficerGuard(o, false);
  EXPECT_FALSE(o->Has(eOS_GUARDED));
  EXPECT_EQ(s_guards, (std::vector<std::pair<COfficer*, bool>>{{o, false}}));
  o->firstTroop->flags &= ~eTF_SPAWNED;

  COfficer* p = Officer(1, 1, 5500.0f, 6500.0f);
  // The troops stand 3000 apart in x and 4000 in z. The result stays squared, 25,000,000, with no
  // root taken.
  EXPECT_FLOAT_EQ(GetOfficerTroopDistanceSq(o, p), 3000.0f * 3000.0f + 4000.0f * 4000.0f);
  // Officer 5 was never set up and has no troop. The largest float makes it lose every search for
  // the nearest.
  EXPECT_EQ(GetOfficerTroopDistanceSq(o, officers->Get(5)), std::numeric_limits<f32>::max());

  // No player force: the distance is the largest and a near officer turns far.
  o->approachState = 2;
  UpdateOfficerApproachState(o);
  EXPECT_EQ(o->approachState, 1u);
  EXPECT_TRUE(o->Has(eOS_ADVANCING));
  o->approachState = 3;
  // The flag was raised by the update above; it is taken down so that a second raise would be
  // seen.
  o->ClearState(eOS_ADVANCING);
  UpdateOfficerApproachState(o);
  EXPECT_FALSE(o->Has(eOS_ADVANCING)) << "state 3 is fixed";
}

}  // namespace
