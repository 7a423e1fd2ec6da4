// Route steps, the work record's start, the stance, formation places in the
// destination choice and the leader's cell-entry test.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/ai/ai_formation.h"
#include "game/ai/ai_test_support.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/data/game_data_table.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/stage/stage_map_test_support.h"

namespace {

using talv::fixtures::RouteData;

// Four route cells in a row, each with a node at its centre.
RouteData FourCellRow() {
  // Four columns and one row. The cells are 5000 wide, so the nodes lie at x 2500, 7500, 12500 and
  // 17500, all at z 2500.
  RouteData data = talv::fixtures::OpenRouteGrid(4, 1);
  talv::fixtures::AddCentreNodes(&data);
  return data;
}

// The stage's straight-way test as the states ask it: `g_blockedFrom` and
// `g_blockedTo` bound the x of segments that a wall blocks (from below the
// first to beyond the second, either way round).
f32 g_blockedFrom = 0.0f, g_blockedTo = 0.0f;
// Both bounds must be crossed for a block. With 2000 and 18000, the way from 1000 to 19000 is
// blocked, while 2500 to 19000 and 1000 to 7500 are free. It also checks that each query asks for
// a clearance of 50.
bool BlockedBetween(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance) {
  EXPECT_EQ(clearance, 50.0f);
  const f32 lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
  return !(lo < g_blockedFrom && hi > g_blockedTo);
}
// Only ways within one route cell are free.
bool SameCellOnly(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32) {
  // Every step into another cell counts as blocked, so no node can be skipped and a route has to
  // visit them all.
  return RouteCellOf(a.x) == RouteCellOf(b.x) && RouteCellOf(a.z) == RouteCellOf(b.z);
}

// Shared fixture for the tests below; Walk stands in for real movement so that a route can be
// followed without a running battle.
class AiRoutes : public ::test::AiStateTest {
 protected:
  // Thinks and walks the command onto each waypoint it heads for until it
  // stands; the waypoints walked to, in order.
  std::vector<std::pair<f32, f32>> Walk(CAiCommand* c, u32 thinks = 20) {
    std::vector<std::pair<f32, f32>> walked;
    CAiState* s = Bound(c);
    // The cap keeps a route that never arrives from looping forever; the caller's checks on the
    // end position then fail instead.
    for (u32 i = 0; i < thinks; ++i) {
      s->Decide();
      // Tested before the waypoint is recorded, so the Think that arrives adds no entry.
      if (c->work.code != eAC_MOVING) break;
      EXPECT_TRUE(s->HasInputDirection());
      walked.emplace_back(c->work.waypoint[0], c->work.waypoint[1]);
      // The unit is placed right on the waypoint, so the next Decide has to pick the following
      // one. Height is left alone.
      c->character->m_position.x = c->work.waypoint[0];
      c->character->m_position.z = c->work.waypoint[1];
    }
    return walked;
  }
};

TEST_F(AiRoutes, ABlockedWayIsWalkedThroughTheRouteWaypoints) {
  ::test::StageMapFixture map(FourCellRow());
  ::test::FakeAiStage().isWayFree = &SameCellOnly;
  CAiCommand* c = Unit(0, 1, 1000.0f, 2500.0f);
  // In order mode 3 the unit heads straight for the troop's destination, so the goal of the walk
  // is exactly the point set below.
  c->troop->orderMode = 3;
  c->troop->destX = 19000.0f;
  c->troop->destZ = 2500.0f;
  const auto walked = Walk(c);
  // The four cell centres in order, then the goal itself, which is no node but shares the last
  // cell with one.
  const std::vector<std::pair<f32, f32>> expected = {
      {2500, 2500}, {7500, 2500}, {12500, 2500}, {17500, 2500}, {19000, 2500}};
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(c->work.code, eAC_IDLE) << "arrived";
  EXPECT_EQ(c->character->m_position.x, 19000.0f);
  EXPECT_FALSE(c->Has(ai_bits::kRouteActive));

  // Without a route grid a blocked way leaves the command standing.
  ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&, f32) { return false; };
  CAiCommand* d = Unit(1, 1, 1000.0f, 2500.0f);
  d->troop->orderMode = 3;
  d->troop->destX = 19000.0f;
  d->troop->destZ = 2500.0f;
  // The fixture's map is replaced by one created without route data, so the grid is gone while a
  // stage map still exists. The old one is destroyed first, and map.map is updated so that it does
  // not point to it.
  DestroySlotStageMap(&map.heap);
  map.map = CreateSlotStageMap(&map.heap);
  Bound(d)->Decide();
  // No path can be planned and the straight way is closed, so the unit idles and no route is
  // marked active.
  EXPECT_EQ(d->work.code, eAC_IDLE);
  EXPECT_FALSE(d->Has(ai_bits::kRouteActive));
}

TEST_F(AiRoutes, AWaypointInStraightReachIsSkipped) {
  ::test::StageMapFixture map(FourCellRow());
  // The start at 1000 and the goal at 19000 lie outside both bounds, so a route is planned, yet
  // each node on it can see well ahead.
  g_blockedFrom = 2000.0f;  // only the way from the start to the goal is blocked
  g_blockedTo = 18000.0f;
  ::test::FakeAiStage().isWayFree = &BlockedBetween;
  CAiCommand* c = Unit(0, 1, 1000.0f, 2500.0f);
  c->troop->orderMode = 3;
  c->troop->destX = 19000.0f;
  c->troop->destZ = 2500.0f;
  const auto walked = Walk(c);
  ASSERT_FALSE(walked.empty());
  // From 1000 the node at 7500 is already in free reach, so the walk need not begin with the one
  // at 2500.
  EXPECT_GT(walked.front().first, 2500.0f) << "the first node is in straight reach of the next";
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_EQ(c->character->m_position.x, 19000.0f);
}

// CanShortcutRoute has to look at the next node without consuming it. The test compares the route
// state before and after, then advances for real to show where the iterator stood.
TEST_F(AiRoutes, ShortcutsLookAheadWithoutMovingTheRoute) {
  ::test::StageMapFixture map(FourCellRow());
  ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&, f32) { return true; };
  SAiWorkRecord work;
  const orgl::S_FLOAT_VECTOR4 from{1000.0f, 0.0f, 2500.0f, 1.0f}, to{19000.0f, 0.0f, 2500.0f, 1.0f};
  ASSERT_TRUE(PlanRoute(&work, from, to));
  EXPECT_EQ(work.route.step, 1) << "a far route";
  EXPECT_EQ(work.waypoint[0], 2500.0f);
  // A full copy, needed twice: for the byte comparison and to restore the route after the loop has
  // overwritten its step.
  const RouteState before = work.route;
  EXPECT_TRUE(CanShortcutRoute(&work, from));
  EXPECT_EQ(std::memcmp(&before, &work.route, sizeof before), 0) << "the iterator stays";
  EXPECT_EQ(work.waypoint[0], 2500.0f);
  // The ways are all still free here, so a refusal can come from the step value alone.
  for (u8 kind : {u8{0}, u8{3}}) {
    work.route.step = kind;
    EXPECT_FALSE(CanShortcutRoute(&work, from)) << "route kind " << int{kind};
  }
  work.route = before;
  ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&, f32) { return false; };
  // The reverse case: the route is a far one again, but no way is free.
  EXPECT_FALSE(CanShortcutRoute(&work, from));
  // The route was still at its first node, 2500, so one advance leads to 7500. Had the look-ahead
  // moved it, this would be 12500.
  ASSERT_TRUE(AdvanceRoute(&work));
  EXPECT_EQ(work.waypoint[0], 7500.0f);

  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // Neither a start that is not a number nor a goal outside the grid may produce a route.
  EXPECT_FALSE(PlanRoute(&work, {nan, 0.0f, 2500.0f, 1.0f}, to)) << "not a number";
  EXPECT_FALSE(PlanRoute(&work, from, {-9000.0f, 0.0f, 2500.0f, 1.0f})) << "off the grid";
}

TEST_F(AiRoutes, TheWorkRecordStartsFromTheTroop) {
  CAiCommand* c = Unit(0, 1, 0.0f, 0.0f);
  // With one player, slot 0 takes the troop's measured distance and slot 1 must be marked as
  // unmeasured.
  g_BattleGlobals.playerCount = 1;
  c->troop->playerDistance = 4.0e6f;
  // Stale values in the fields that the reset has to overwrite; without them a reset that did
  // nothing could pass.
  c->work.waypoint[0] = c->work.waypoint[1] = 5.0f;
  c->work.code = 2;
  c->work.countdown = 3.0f;
  c->work.forceIndex = 1;
  struct Case {
    f32 x, z;
    // The second row has an x but a z of 0, and counts as no destination at all: even its x of
    // 3000 is not taken over.
    bool set;
  } cases[] = {{3000.0f, 4000.0f, true}, {3000.0f, 0.0f, false}};
  for (const Case& k : cases) {
    c->troop->destX = k.x;
    c->troop->destZ = k.z;
    c->ResetWorkRecord(c->troop);
    EXPECT_EQ(c->work.destination[0], k.set ? k.x : 0.0f);
    EXPECT_EQ(c->work.destinationPoint.z, k.set ? k.z : 0.0f);
    EXPECT_EQ(c->work.destinationPoint.w, 1.0f);
    EXPECT_EQ(c->work.waypoint[0], 0.0f);
    EXPECT_EQ(c->work.code, 0u);
    EXPECT_EQ(c->work.rangeMode, 3u);
    EXPECT_EQ(c->work.playerDistanceSq[0], 4.0e6f);
    EXPECT_EQ(c->work.playerDistanceSq[1], kAiDistanceUnmeasured) << "player slot 1 beyond the player count";
    EXPECT_EQ(c->work.countdown, 0.0f);
    EXPECT_EQ(c->work.forceIndex, kAiForceNone);
  }
}

// Reset covers more than the work record: the stall counter and the queued action, whose empty id
// is -1, are cleared as well, while the destination is filled in again from the troop.
TEST_F(AiRoutes, AResetCommandStartsOverFromItsTroop) {
  CAiCommand* c = Unit(0, 1, 0.0f, 0.0f);
  c->troop->destX = 3000.0f;
  c->troop->destZ = 4000.0f;
  c->work.route.step = 2;
  c->work.code = 2;
  c->work.blockedCounter = 7;
  c->stallCounter = 3;
  c->queuedActionId = 41;
  c->queuedActionDelay = 0.5f;
  c->Reset();
  // Compared with a default-built RouteState, so the test follows whatever that type starts with.
  EXPECT_EQ(c->work.route.step, RouteState{}.step);
  EXPECT_EQ(c->work.code, 0u);
  EXPECT_EQ(c->work.destination[0], 3000.0f);
  EXPECT_EQ(c->work.blockedCounter, 0u);
  EXPECT_EQ(c->stallCounter, 0u);
  EXPECT_EQ(c->queuedActionId, -1);
  EXPECT_EQ(c->queuedActionDelay, 0.0f);
}

TEST_F(AiRoutes, StanceSetsTheGradeOfKindPlusValue) {
  constexpr u64 kStanceSet = u64{1} << 57;
  CAiCommand* c = Unit(0, 1, 0.0f, 0.0f);
  c->troop->rank = 3;
  // Kind 2 plus value 1 gives grade 3, the number expected in wordA and passed to
  // SetUnitGradeFactors below.
  SetCommandStance(c, 2, 1, 0.5f);
  CUnitEffectBase expected;
  SetUnitGradeFactors(&expected, 3, false, 0.5f);
  EXPECT_EQ(c->grade.wordA, 3u);
  EXPECT_FLOAT_EQ(c->grade.rateA, expected.rateA);
  EXPECT_FLOAT_EQ(c->grade.rateB, expected.rateB);
  EXPECT_TRUE(c->Has(kStanceSet));
  // Mask 0x30000 holds the value's two bits: 1 leaves both clear, 2 sets 0x10000, and -1 sets
  // both.
  EXPECT_EQ(c->character->m_stats.flags & 0x30000, 0u) << "value 1";
  EXPECT_TRUE(c->character->m_stats.flags & (u64{1} << 34)) << "kind above 1";
  EXPECT_EQ(c->rebind, 1u);
  struct Case {
    u32 kind;
    i32 value;
    u32 rank;
    u64 flags;
  } cases[] = {{0, 2, 3, 0x10000}, {0, -1, 3, 0x30000}, {1, 0x20000, 3, 0x30000}, {1, 0, 1, u64{1} << 34}};
  for (const Case& k : cases) {
    c->troop->rank = k.rank;
    // All the bits under test are set beforehand, so each row also proves that SetCommandStance
    // clears those it does not want.
    c->character->m_stats.flags = 0x30000 | u64{1} << 34;
    SetCommandStance(c, k.kind, k.value, 1.0f);
    EXPECT_EQ(c->character->m_stats.flags & (0x30000 | u64{1} << 34), k.flags) << k.kind << " " << k.value;
  }

  CAiCommand* p = Unit(1, 0, 0.0f, 0.0f);
  p->flags |= eACF_PLAYER1;
  SetCommandStance(p, 2, 1, 0.5f);
  EXPECT_FLOAT_EQ(p->grade.rateA, 1.0f) << "a player's command keeps neutral factors";
  EXPECT_FLOAT_EQ(p->grade.rateB, 1.0f);
  EXPECT_TRUE(p->Has(kStanceSet));
  // The stat flags are written for a player's command too; it is the grade factors that stay at 1.
  EXPECT_EQ(p->character->m_stats.flags & (0x30000 | u64{1} << 34), u64{1} << 34);
}

TEST_F(AiRoutes, TroopStanceReachesItsCommands) {
  CAiCommand* leader = Unit(0, 1, 0.0f, 0.0f);
  CTroop* t = leader->troop;
  CAiCommand* member = Spawn(t, 1, leader);
  t->strengthClass = 2;
  t->behaviour = 1;
  t->ground = 1;
  t->groundFactor = 0.5f;
  // Routes the troop service to the real function, so SetTroopBehaviour reaches the commands
  // instead of ending in the fake.
  troopsFake.applyTroopStance = &ApplyTroopStance;
  SetTroopBehaviour(t, 2);
  CUnitEffectBase leaderGrade, memberGrade;
  // Both grades add the strength class of 2: the leader adds the behaviour, 2 + 2 = 4, and the
  // member adds 1, 2 + 1 = 3.
  SetUnitGradeFactors(&leaderGrade, 4, false, 0.5f);
  SetUnitGradeFactors(&memberGrade, 3, false, 0.5f);
  EXPECT_EQ(leader->grade.wordA, 4u) << "class 2 + behaviour 2";
  EXPECT_FLOAT_EQ(leader->grade.rateA, leaderGrade.rateA);
  EXPECT_EQ(leader->character->m_stats.flags & 0x30000, 0x10000u) << "behaviour 2";
  EXPECT_EQ(member->grade.wordA, 3u) << "class 2 + 1";
  EXPECT_FLOAT_EQ(member->grade.rateB, memberGrade.rateB);
  EXPECT_TRUE(member->Has(u64{1} << 57));

  // Ground 0 weighs 1.0; a troop dormant or a player's keeps its commands' stance.
  t->ground = 0;
  SetTroopBehaviour(t, 1);
  SetUnitGradeFactors(&leaderGrade, 3, false, 1.0f);
  EXPECT_EQ(leader->grade.wordA, 3u);
  EXPECT_FLOAT_EQ(leader->grade.rateA, leaderGrade.rateA);
  // For a troop that is not spawned the behaviour is stored but not passed on: the leader keeps
  // grade 3, where 2 + 3 would have made 5.
  t->flags &= ~u64{eTF_SPAWNED};
  SetTroopBehaviour(t, 3);
  EXPECT_EQ(leader->grade.wordA, 3u);
  EXPECT_EQ(t->behaviour, 3u);
  // Spawned again but playable: the leader's grade stays 3 here as well, instead of rising to 2 +
  // 2 = 4.
  t->flags |= eTF_SPAWNED | eTF_PLAYABLE;
  SetTroopBehaviour(t, 2);
  EXPECT_EQ(leader->grade.wordA, 3u);
  // Unhooked again, so the real function is not left in the fake once the test has ended.
  troopsFake.applyTroopStance = nullptr;
}

TEST_F(AiRoutes, MembersHeadForTheirFormationPlace) {
  ::test::StageMapFixture map(talv::fixtures::OpenRouteGrid(3, 3));
  CAiCommand* lead = Unit(0, 1, 7500.0f, 7500.0f);
  // With the leader facing +z the formation offset needs no turning and can be added directly to
  // the leader's position.
  lead->character->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  CAiCommand* member = Spawn(lead->troop, 2, lead);
  member->paramA = rowA[0];
  member->paramB = rowB[0];
  member->character->m_stateA |= ::test::kAiCharaActive;
  // Off its place and away from the troop's destination, so the result shows which of the two was
  // chosen.
  member->character->m_position = {7000.0f, 0.0f, 7000.0f, 1.0f};
  member->character->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  member->stateId = 0;
  set->SelectState(member);
  // Differs from the leader's position, so following the troop's destination cannot be mistaken
  // for taking a place beside the leader.
  lead->troop->destX = 12000.0f;
  lead->troop->destZ = 12000.0f;
  CAiState* s = Bound(member);
  ASSERT_TRUE(s->ChooseDestination());
  f32 x, z;
  // The expected place comes from the same offset table for place 2, so the test checks how the
  // offset is applied, not the table.
  GetFormationOffset(GetFormationKind(member), 2, &x, &z);
  EXPECT_EQ(member->work.destination[0], 7500.0f + x) << "kind 0's place 2, the leader facing +z";
  EXPECT_EQ(member->work.destination[1], 7500.0f + z);
  EXPECT_TRUE(member->Has(ai_bits::kReplan)) << "300 or more from the old destination";

  lead->troop->orderMode = 3;  // leaving: straight to the troop's destination
  ASSERT_TRUE(s->ChooseDestination());
  EXPECT_EQ(member->work.destination[0], 12000.0f);
  lead->troop->orderMode = 0;
  s = Bound(lead);
  ASSERT_TRUE(s->ChooseDestination());
  EXPECT_NE(lead->work.destination[0], 7500.0f + x) << "the leader has no place";
}

TEST_F(AiRoutes, ASideZeroLeaderWaitsBeforeAFullCell) {
  ::test::StageMapFixture map(talv::fixtures::OpenRouteGrid(3, 1));
  COfficer* o = Officer(0, 0);
  CTroop* own = Troop(0, o);  // the officer's own troop
  CTroop* t = Troop(1, o);
  CAiCommand* c = Spawn(t, 0);
  t->firstCommand = c;
  c->paramA = rowA[0];
  c->paramB = rowB[0];
  c->character->m_stateA |= ::test::kAiCharaActive;
  c->character->m_position = {2500.0f, 0.0f, 2500.0f, 1.0f};
  // The troop starts in cell (0, 0), and the waypoint at x 7500 set below lies in cell (1, 0), so
  // the next step enters a new cell.
  t->routeCell[0] = t->routeCell[1] = 0;
  t->destX = 12500.0f;
  t->destZ = 2500.0f;
  (void)own;
  c->stateId = 0;
  set->SelectState(c);
  CAiState* s = Bound(c);
  c->work.waypoint[0] = 7500.0f;
  c->work.waypoint[1] = 2500.0f;
  EXPECT_FALSE(s->IsLeaderCellEntryRefused()) << "an empty cell";
  RouteCell* next = map->GetRouteGrid()->GetCell(1, 0);
  // Fills the cell ahead through slot 0 of both counts, the same cell that was accepted while
  // empty.
  next->troopCounts[0] = next->unitCounts[0] = 200;
  EXPECT_TRUE(s->IsLeaderCellEntryRefused()) << "a full cell";
  // The refusal has to carry through to the decision: the leader stands idle with no direction
  // pressed.
  s->Decide();
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_FALSE(s->HasInputDirection());
  // Officer and troop change sides together while the cell stays full, so the side is the sole
  // reason for the new answer.
  o->side = 1;
  t->side = 1;
  EXPECT_FALSE(s->IsLeaderCellEntryRefused()) << "only side 0 waits";
}

// In game mode 3 the followers of the current player's officer take the
// field's arrival radii (parameter words 89 on foot, 114 mounted).
TEST_F(AiRoutes, GameModeThreeFollowersTakeTheFieldArrivalRadius) {
  // 128 words of four bytes each, hence the byte offsets of 4 * 89 and 4 * 114.
  std::vector<u8> words(4 * 128);
  ::PutField<u32>(words, 4 * 89, 1000);
  ::PutField<u32>(words, 4 * 114, 2000);
  env.source.Set(kParamFile, words);
  // The ordinary arrival radius is 300, well below the field's 1000, so a distance of 900 tells
  // the two apart.
  Radii(300, 600, 1000);
  // Stops the test if the parameter file was not loaded, as the radius checks would mean nothing
  // without it.
  ASSERT_EQ(g_BattleParamTable.GetWord(89), 1000u);
  COfficer* player = Officer(5, 0);
  // Force 0 is led by this officer and player 0 controls force 0, which together make him the
  // current player's officer.
  g_pForceTable->Get(0)->leader = player;
  g_BattleGlobals.forceOfPlayer[0] = 0;
  g_BattleGlobals.gameMode = 3;
  CAiCommand* c = Unit(0, 0, 0.0f, 0.0f);
  c->troop->officer->target = player;
  CAiState* s = Bound(c);
  // The unit stands at the origin and the radius is inclusive: 1000 is within it, 1001 is not.
  EXPECT_TRUE(s->IsWithinArrivalRadius(1000.0f, 0.0f));
  EXPECT_FALSE(s->IsWithinArrivalRadius(1001.0f, 0.0f));
  // Each condition is dropped on its own: first the follower's target, which is then put back, and
  // after that the side.
  c->troop->officer->target = nullptr;
  EXPECT_FALSE(s->IsWithinArrivalRadius(900.0f, 0.0f)) << "others: 300";
  c->troop->officer->target = player;
  c->troop->side = 1;
  EXPECT_FALSE(s->IsWithinArrivalRadius(900.0f, 0.0f)) << "side 0 only";
}

}  // namespace

namespace {

TEST_F(AiRoutes, ADestinationPointIsSetOnlyWhileTheRouteGridExists) {
  CAiCommand* c = Unit(0, 1, 1000.0f, 2500.0f);
  // A marker value that shows whether a refused call wrote anything.
  c->work.destination[0] = 77.0f;
  EXPECT_FALSE(SetDestinationPointSnapped(c, {9000.0f, 500.0f, 2500.0f, 1.0f})) << "no grid";
  EXPECT_EQ(c->work.destination[0], 77.0f);

  ::test::StageMapFixture map(FourCellRow());
  // The plain setter keeps the height it is given; the snapped one below replaces the same 500
  // with the grid's ground height.
  ASSERT_TRUE(SetDestinationPoint(c, {9000.0f, 500.0f, 2500.0f, 1.0f}));
  EXPECT_EQ(c->work.destination[0], 9000.0f);
  EXPECT_EQ(c->work.destination[1], 2500.0f);
  EXPECT_EQ(c->work.destinationPoint.y, 500.0f);
  ASSERT_TRUE(SetDestinationPointSnapped(c, {12000.0f, 500.0f, 2400.0f, 1.0f}));
  orgl::S_FLOAT_VECTOR4 ground{};
  GetAiRouteGrid()->GetGroundPoint(12000.0f, 2400.0f, &ground);
  EXPECT_EQ(c->work.destinationPoint.y, ground.y) << "on the grid's ground";
  EXPECT_EQ(c->work.destination[0], 12000.0f);
  const f32 nan = std::nanf("");
  // A refused point leaves the last good destination of 12000 in place.
  EXPECT_FALSE(SetDestinationPoint(c, {nan, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(c->work.destination[0], 12000.0f);
}

}  // namespace
