/*
 * Checks how one troop picks a goal, walks the route grid toward it, attacks a stage object and
 * leaves the field. A shared fixture holds a dormant troop, its officer and, once a test has
 * called Stage, a grid with finished route tables. Tests set fields on the records directly, move
 * the global frame clock by hand, call one decision function and read the result back from the
 * same records. Stage, network and troop-move calls go to replaceable fakes that count what
 * reached them. Several tests run through a sequence of states, so an expectation often depends on
 * what the lines before it left behind.
 */
#include <vector>

#include "game/ai/ai_test_support.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/state/force_record.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

// A dormant troop of side 0 on a 4 x 4 route grid whose tables are built.
class AiTroopRouteTest : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // The tests set stamps by subtracting up to 500 frames from this clock, so it has to start
    // well above zero.
    g_BattleGlobals.elapsedFrames = 1000;
    officer = Officer(0, 0);
    officer->moveMode = 0;
    troop = Troop(0, officer, 2);
    // The spawned bit is cleared before anything else, so the functions under test work from the
    // troop's own position and not from units.
    troop->flags &= ~eTF_SPAWNED;
    troop->speed = 10.0f;
    // The middle of route cell (0, 0): route cells are 5000 wide, so 2500 / 5000 gives 0 on both
    // axes.
    Place(troop, 2500.0f, 2500.0f);
  }

  // Builds the map and finishes its route tables up front, so that walking never meets a
  // half-built table. Has to run before a test uses grid.
  void Stage(const talv::fixtures::BattleStage& stage) {
    map = std::make_unique<::test::StageMapFixture>(talv::fixtures::BuildBattleStageRoute(stage));
    grid = (*map)->GetRouteGrid();
    ASSERT_TRUE(grid->AllocateRouteTables());
    // The limit of 64 updates turns a build that never ends into a failed assertion instead of an
    // endless loop.
    for (u32 n = 0; n < 64 && grid->IsTableBuildPending(); ++n) grid->UpdateTableBuild();
    ASSERT_FALSE(grid->IsTableBuildPending());
  }

  // Puts a troop at rest: stored and live position agree, and its next cell, goal and waypoint are
  // all where it stands, so no old route is left over. At x = 17500 the route cell is 3 and the
  // fine cell 17. Coordinates must not be negative, because they are cast to an unsigned type.
  static void Place(CTroop* t, f32 x, f32 z) {
    t->storedX = t->liveX = x;
    t->storedZ = t->liveZ = z;
    t->routeCell[0] = t->nextRouteCell[0] = t->goalRouteCell[0] = static_cast<u32>(x / 5000.0f);
    t->routeCell[1] = t->nextRouteCell[1] = t->goalRouteCell[1] = static_cast<u32>(z / 5000.0f);
    t->fineCell[0] = t->waypoint[0] = static_cast<u32>(x / 1000.0f);
    t->fineCell[1] = t->waypoint[1] = static_cast<u32>(z / 1000.0f);
  }

  // Route decisions every `frames` frames, each followed by the frame's move
  // step, until the troop stands in route cell (x, z) or `steps` ran out.
  bool WalkTo(u32 x, u32 z, u32 steps, u32 frames = 60) {
    const STroopContext context = STroopContext::Of(troop);
    for (u32 n = 0; n < steps; ++n) {
      // Tested before each step, so a troop already in the cell is not moved; the return below
      // covers the last step.
      if (troop->routeCell[0] == x && troop->routeCell[1] == z) return true;
      // The clock moves before the decision, so that each pass sees `frames` frames gone by since
      // the stamp set in the previous one.
      g_BattleGlobals.elapsedFrames += frames;
      UpdateTroopRoute(context);
      troop->decisionStamp = g_BattleGlobals.elapsedFrames;
      StepTroopMove(context, grid);
    }
    return troop->routeCell[0] == x && troop->routeCell[1] == z;
  }

  // Owns the grid. The raw grid pointer below is valid only while this lives, and stays null in
  // tests that do not call Stage.
  std::unique_ptr<::test::StageMapFixture> map;
  CRouteGrid* grid = nullptr;
  COfficer* officer = nullptr;
  CTroop* troop = nullptr;
};

TEST_F(AiTroopRouteTest, ADormantTroopWalksCellByCellToItsOfficersDestination) {
  Stage(talv::fixtures::BattleStage{});
  // 17500 / 5000 is 3 and 12500 / 5000 is 2, hence the cell (3, 2) awaited below.
  officer->destX = 17500.0f;
  officer->destZ = 12500.0f;
  troop->flags |= eTF_DIRTY;
  ASSERT_TRUE(WalkTo(3, 2, 400));
  EXPECT_EQ(troop->goalRouteCell[0], 3u);
  EXPECT_EQ(troop->goalRouteCell[1], 2u);
  // Every step went to a neighbouring cell: the stored position moved on.
  EXPECT_GT(troop->storedX, 15000.0f);
  // 15000 and 10000 are the near edges of column 3 and row 2, so the stored position itself must
  // lie in the goal cell, not just the cell numbers.
  EXPECT_GT(troop->storedZ, 10000.0f);
}

// Starts with every source of a goal set and takes them away one by one, so each expectation shows
// which source comes next. The order of the blocks matters.
TEST_F(AiTroopRouteTest, TheGoalFollowsTheTargetThenTheOfficersTargetThenTheDestinations) {
  Stage(talv::fixtures::BattleStage{});
  const STroopContext context = STroopContext::Of(troop);
  COfficer* enemy = Officer(1, 1);
  CTroop* theirs = Troop(1, enemy, 2);
  Place(theirs, 12500.0f, 7500.0f);
  CTroop* aimed = Troop(2, enemy, 2);
  Place(aimed, 17500.0f, 17500.0f);
  const auto goal = [&] {
    // The choice is written into the troop's goal cell, which the lambda returns as a pair for
    // comparison.
    ChooseTroopGoal(context);
    return std::pair{troop->goalRouteCell[0], troop->goalRouteCell[1]};
  };
  using Cell = std::pair<u32, u32>;
  // The sources lie in different cells: target troop (3, 3), officer's target (2, 1), officer's
  // destination (1, 1), own destination point (0, 0).
  troop->target = aimed;
  officer->target = enemy;
  officer->destX = officer->destZ = 7500.0f;
  troop->destX = troop->destZ = 2500.0f;
  EXPECT_EQ(goal(), (Cell{3, 3})) << "the target troop's cell";
  troop->flags |= eTF_STEP_MARK;
  EXPECT_EQ(goal(), (Cell{2, 1})) << "held: the officer's target's first troop";
  troop->target = nullptr;
  officer->target = nullptr;
  EXPECT_EQ(goal(), (Cell{1, 1})) << "the officer's destination";
  officer->moveMode = 1;
  EXPECT_EQ(goal(), (Cell{0, 0})) << "in formation: the troop's own destination point";
  officer->destX = officer->destZ = 0.0f;
  // Only x moves, to column 2, so the destination point can be told apart from the troop's own
  // cell (0, 0).
  troop->destX = 12500.0f;
  EXPECT_EQ(goal(), (Cell{2, 0})) << "the destination point";
  // A destination point with both coordinates zero counts as none.
  troop->destX = troop->destZ = 0.0f;
  EXPECT_EQ(goal(), (Cell{0, 0})) << "nothing: its own cell";
  troop->orderMode = 3;
  troop->target = aimed;
  troop->flags &= ~eTF_STEP_MARK;
  troop->destX = troop->destZ = 17500.0f;
  EXPECT_EQ(goal(), (Cell{3, 3})) << "leaving: the destination point only";
}

TEST_F(AiTroopRouteTest, ATroopWithoutARouteToItsGoalStays) {
  talv::fixtures::BattleStage stage;
  // The wall spans all four rows, so columns 2 and 3 cannot be reached from column 0 and no detour
  // exists.
  stage.closedCells = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};  // a wall down column 1
  Stage(stage);
  officer->destX = 12500.0f;
  officer->destZ = 2500.0f;
  troop->flags |= eTF_DIRTY;
  EXPECT_FALSE(WalkTo(2, 0, 50));
  EXPECT_EQ(troop->routeCell[0], 0u);
  // Compared exactly: even a small step inside its own cell would fail here.
  EXPECT_EQ(troop->liveX, 2500.0f) << "never stepped toward the wall";
  EXPECT_EQ(troop->liveZ, 2500.0f);
  CTroop* behind = Troop(1, Officer(1, 1), 2);
  // Stands in the same unreachable cell (2, 0) that the officer's destination named, so the
  // routability check must agree with the failed walk.
  Place(behind, 12500.0f, 2500.0f);
  EXPECT_FALSE(IsTroopRoutable(STroopContext::Of(troop), behind));
}

TEST_F(AiTroopRouteTest, ATroopWhoseNextCellIsFullWaitsAtItsCell) {
  Stage(talv::fixtures::BattleStage{});
  const STroopContext context = STroopContext::Of(troop);
  troop->rank = 3;  // lesser troops count toward a cell's room
  officer->destX = 7500.0f;
  officer->destZ = 2500.0f;
  // The counter is set by hand; no six troops stand there.
  grid->GetCell(1, 0)->troopCounts[0] = 6;  // side 0's limit
  troop->flags |= eTF_DIRTY;
  EXPECT_FALSE(WalkTo(1, 0, 20));
  EXPECT_EQ(troop->liveX, 2500.0f);
  EXPECT_EQ(troop->nextRouteCell[0], 0u) << "stays in its route cell";

  // A waypoint already in the full cell is not walked to either.
  troop->goalRouteCell[0] = 1;
  troop->waypoint[0] = 7;
  troop->waypoint[1] = 2;
  g_BattleGlobals.elapsedFrames += 100;
  EXPECT_FALSE(WalkTroop(context));
  EXPECT_EQ(troop->liveX, 2500.0f);
  // An advancing officer's troop goes on regardless, as does any once there is room.
  officer->state |= eOS_ADVANCING;
  // WalkTroop returns false here as it did when the troop stood still, so only the position shows
  // whether it walked.
  EXPECT_FALSE(WalkTroop(context));
  EXPECT_GT(troop->liveX, 2500.0f);
  // The advancing state goes before the counter is emptied, so that the room alone lets the troop
  // in.
  officer->ClearState(eOS_ADVANCING);
  grid->GetCell(1, 0)->troopCounts[0] = 0;
  EXPECT_TRUE(WalkTo(1, 0, 20));
}

TEST_F(AiTroopRouteTest, TheMoveDecisionComesDueByTheCellsStateForTheSide) {
  Stage(talv::fixtures::BattleStage{});
  const STroopContext context = STroopContext::Of(troop);
  // Static so that the lambda can count without a capture; zeroed by hand because a static
  // outlives one run of the test.
  static u32 starts;
  starts = 0;
  ::test::FakeAiTroops().startTroopMove = [](CTroop*) { ++starts; };
  struct Case {
    u32 passageBit;  // 1: state 0 for side 0, 2: state 1, 0: closed (state 2)
    u32 frames;
    u64 battleFlags;
    bool due;
  };
  // Each pair brackets a limit: state 0 is due at 50 frames and not at 49, state 1 at 150 and not
  // at 149. A closed cell or one of the three holding flags stops the move even after 500 frames.
  const Case cases[] = {
      {1, 50, 0, true},  {1, 49, 0, false},          {2, 150, 0, true},          {2, 149, 0, false},
      {0, 500, 0, false}, {1, 500, eBF_DECIDED, false}, {1, 500, eBF_AI_HOLD, false}, {1, 500, eBF_REQUEST, false},
  };
  for (const Case& c : cases) {
    // Exactly one of the eight bits is on. For passageBit 0 that is bit 0, which leaves bits 1 and
    // 2 both off.
    for (u32 bit = 0; bit < 8; ++bit) grid->SetSidePassage(bit, bit == c.passageBit, 0, 0);
    g_BattleGlobals.flags = c.battleFlags;
    troop->moveDecisionStamp = g_BattleGlobals.elapsedFrames - c.frames;
    // Cleared for each row, or a deferral from the row before would look like this one's.
    troop->flags &= ~eTF_MOVE_DEFERRED;
    const u32 before = starts;
    DecideTroopMove(context);
    EXPECT_EQ(starts - before, c.due ? 1u : 0u) << c.passageBit << " " << c.frames;
    // No row has 0 frames, so the stamp can equal the clock only if the decision was taken.
    EXPECT_EQ(troop->moveDecisionStamp == g_BattleGlobals.elapsedFrames, c.due);
    // Deferral marks a move that is merely too early. A closed cell or a held battle leaves the
    // flag off.
    const bool waits = c.passageBit != 0 && c.battleFlags == 0 && !c.due;
    EXPECT_EQ(troop->Has(eTF_MOVE_DEFERRED), waits) << c.passageBit << " " << c.frames;
  }
  // Online: a player's troop moves on its player's machine, any other on the host.
  g_BattleGlobals.flags = eBF_ONLINE;
  grid->SetSidePassage(1, true, 0, 0);
  // 100 frames is past the limit of 50 for state 0, so from here on only the question of who may
  // move the troop decides.
  troop->moveDecisionStamp = g_BattleGlobals.elapsedFrames - 100;
  DecideTroopMove(context);
  EXPECT_NE(troop->moveDecisionStamp, g_BattleGlobals.elapsedFrames) << "not the host";
  g_BattleGlobals.flags = eBF_ONLINE | eBF_ONLINE_HOST;
  DecideTroopMove(context);
  EXPECT_EQ(troop->moveDecisionStamp, g_BattleGlobals.elapsedFrames);
  troop->flags |= eTF_PLAYABLE;
  // The host flag is still set: even the host must leave a troop of force 1 alone while the local
  // player is 0.
  troop->force = 1;
  g_BattleGlobals.localPlayer = 0;
  troop->moveDecisionStamp = g_BattleGlobals.elapsedFrames - 100;
  DecideTroopMove(context);
  EXPECT_NE(troop->moveDecisionStamp, g_BattleGlobals.elapsedFrames) << "another player's troop";
  // The refused call did not touch the stamp, so it is still 100 frames old and the move is due at
  // once.
  g_BattleGlobals.localPlayer = 1;
  DecideTroopMove(context);
  EXPECT_EQ(troop->moveDecisionStamp, g_BattleGlobals.elapsedFrames);
}

// The stage object fake: entry 7 exists while `present`; hits are counted.
struct FakeStageObject {
  // Static and therefore shared between tests, which is why Install resets it all before it sets
  // the fakes.
  static inline bool present = true;
  static inline std::vector<u32> hits, sent;
  static void Install() {
    present = true;
    // Hits on the local stage and hits sent over the network are kept apart, so a test can tell
    // which machine acted.
    hits.clear();
    sent.clear();
    ::test::FakeAiStage().stageEntryRect = [](u32 entry, SEntryRect* rect) {
      if (entry != 7 || !present) return false;
      *rect = SEntryRect{10000.0f, 10000.0f, 12000.0f, 11000.0f};
      return true;
    };
    ::test::FakeAiStage().hitStageObject = [](u32 entry) { hits.push_back(entry); };
    ::test::FakeAiOnline().sendStageObjectHit = [](u32 entry) { sent.push_back(entry); };
  }
};

TEST_F(AiTroopRouteTest, AStageObjectIsHitOnlyNinetyFramesAfterTheLastMoveAndNeverWhileHeld) {
  FakeStageObject::Install();
  const STroopContext context = STroopContext::Of(troop);
  struct Case {
    u32 frames;
    u64 battleFlags;
    bool answer, hit;
  };
  // An online member that is not the host answers true without hitting: the attack counts as made,
  // but the object is left to the host.
  const Case cases[] = {{89, 0, false, false},          {90, 0, true, true},
                        {400, eBF_DECIDED, false, false}, {400, eBF_AI_HOLD, false, false},
                        {400, eBF_REQUEST, false, false}, {400, eBF_ONLINE, true, false},
                        {400, eBF_ONLINE | eBF_ONLINE_HOST, true, true}};
  for (const Case& c : cases) {
    FakeStageObject::hits.clear();
    g_BattleGlobals.flags = c.battleFlags;
    troop->moveStamp = g_BattleGlobals.elapsedFrames - c.frames;
    troop->flags &= ~eTF_DECISION_DEFERRED;
    EXPECT_EQ(AttackStageObject(context, troop, 7), c.answer) << c.frames << " " << c.battleFlags;
    EXPECT_EQ(FakeStageObject::hits.size(), c.hit ? 1u : 0u) << c.frames << " " << c.battleFlags;
    // Only the row one frame short of the limit defers; held battles are refused without the flag.
    EXPECT_EQ(troop->Has(eTF_DECISION_DEFERRED), c.frames < 90) << c.frames;
  }
  // This list is not cleared between rows, so a single entry also proves that the offline hit at
  // 90 frames was not sent.
  EXPECT_EQ(FakeStageObject::sent, std::vector<u32>{7}) << "the host sends its hit";
}

TEST_F(AiTroopRouteTest, AnEngagedTroopAtAStageObjectHitsItAndForgetsOneThatIsGone) {
  FakeStageObject::Install();
  const STroopContext context = STroopContext::Of(troop);
  officer->stageObject = 7;
  // The same rectangle that the fake reports for entry 7, so the zone worked out here is the one
  // the code under test finds.
  SEntryRect rect{10000.0f, 10000.0f, 12000.0f, 11000.0f};
  f32 a[2], b[2];
  ASSERT_NE(GetEntryZoneRect(&rect, a, b, 0), kEntryZoneNone);
  // The midpoint of the zone's two corners, so the troop stands inside it and not on an edge.
  Place(troop, (a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f);
  troop->orderMode = 2;
  // Exactly the 90 frames needed before a hit.
  troop->moveStamp = g_BattleGlobals.elapsedFrames - 90;
  ThinkTroopOrder(context);
  EXPECT_EQ(FakeStageObject::hits, std::vector<u32>{7});
  EXPECT_EQ(troop->orderMode, 2u) << "keeps at it";
  // A troop stepped every frame keeps the mode but does not hit.
  DecideTroopOrder(context);
  EXPECT_EQ(FakeStageObject::hits.size(), 1u);
  EXPECT_EQ(troop->orderMode, 2u);

  // Away from the zones: back to seeking.
  Place(troop, 2500.0f, 2500.0f);
  ThinkTroopOrder(context);
  EXPECT_EQ(troop->orderMode, 0u);
  // Walking away changes only the order mode. The officer keeps the object as long as it exists.
  EXPECT_EQ(officer->stageObject, 7u);

  // The object is gone: the officer forgets it, even from inside its old zone.
  Place(troop, (a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f);
  // Set again by hand, as the step before put the troop back to seeking.
  troop->orderMode = 2;
  FakeStageObject::present = false;
  ThinkTroopOrder(context);
  EXPECT_EQ(officer->stageObject, kOfficerStageObjectNone);
  EXPECT_EQ(troop->orderMode, 0u);
  EXPECT_EQ(FakeStageObject::hits.size(), 1u);
}

TEST_F(AiTroopRouteTest, AnObjectOperatorOnItsWayStopsToEngageInTheObjectsZone) {
  FakeStageObject::Install();
  Stage(talv::fixtures::BattleStage{});
  const STroopContext context = STroopContext::Of(troop);
  officer->stageObject = 7;
  troop->person = 1393;
  SEntryRect rect{10000.0f, 10000.0f, 12000.0f, 11000.0f};
  f32 a[2], b[2];
  ASSERT_NE(GetEntryZoneRect(&rect, a, b, 0), kEntryZoneNone);
  Place(troop, (a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f);
  // The destination lies in cell (3, 3) and the object in (2, 2), so without the stop the troop
  // would have somewhere to go on to.
  officer->destX = officer->destZ = 17500.0f;
  troop->flags |= eTF_DIRTY;
  UpdateTroopRoute(context);
  EXPECT_EQ(troop->orderMode, 2u);
  EXPECT_FALSE(troop->Has(eTF_DIRTY_ACK)) << "the route ends there";
  FakeStageObject::present = false;
  // Back to seeking while still inside the zone: with the object gone, standing there must no
  // longer switch the mode.
  troop->orderMode = 0;
  UpdateTroopRoute(context);
  EXPECT_EQ(officer->stageObject, kOfficerStageObjectNone);
  EXPECT_EQ(troop->orderMode, 0u);
}

TEST_F(AiTroopRouteTest, ALeavingTroopOutsideGameMode3RoutesToTheNearestAreaCell) {
  talv::fixtures::BattleStage stage;
  stage.areaCells = {{3, 3}};
  Stage(stage);
  const STroopContext context = STroopContext::Of(troop);
  // Spawned here, unlike in the fixture, because a dormant troop would leave the field at once, as
  // the end of this test shows.
  troop->flags |= eTF_SPAWNED;
  troop->orderMode = 3;
  troop->destX = troop->destZ = 7500.0f;  // a cell without area
  g_BattleGlobals.gameMode = 1;
  StepTroopLeave(context);
  // Area cell (3, 3) covers 15000 up to 20000 on both axes.
  EXPECT_GE(troop->destX, 15000.0f);
  EXPECT_LT(troop->destX, 20000.0f);
  EXPECT_GE(troop->destZ, 15000.0f);
  EXPECT_LT(troop->destZ, 20000.0f);
  // Fine cells are 1000 wide, so a centre such as 17500 leaves 500.
  EXPECT_EQ(static_cast<i32>(troop->destX) % 1000, 500) << "a fine cell's centre";
  EXPECT_FALSE(troop->Has(eTF_LEFT_FIELD)) << "its units are not there yet";

  // Game mode 3 takes the field's exit instead.
  g_BattleGlobals.gameMode = 3;
  // Put back to the first point, so that the exit's coordinates can only come from the call below.
  troop->destX = troop->destZ = 7500.0f;
  ::test::FakeAiStage().fieldExitPoint = [](f32, f32, f32* x, f32* z) {
    *x = 500.0f;
    *z = 19500.0f;
    return true;
  };
  StepTroopLeave(context);
  EXPECT_EQ(troop->destX, 500.0f);
  EXPECT_EQ(troop->destZ, 19500.0f);

  // A dormant troop leaves at once, unless the battle is held.
  troop->flags &= ~eTF_SPAWNED;
  g_BattleGlobals.flags = eBF_AI_HOLD;
  StepTroopLeave(context);
  EXPECT_FALSE(troop->Has(eTF_LEFT_FIELD));
  // The hold flag is the only thing changed between the two calls, so it alone kept the troop on
  // the field.
  g_BattleGlobals.flags = 0;
  StepTroopLeave(context);
  EXPECT_TRUE(troop->Has(eTF_LEFT_FIELD));
  EXPECT_EQ(troop->orderMode, 0u);
}

}  // namespace

namespace {

// A player's troop under its force's order aims only at the leader its
// officer targets (when it can route there); without an order that leader's
// troop needs only a route, any other troop the usual range.
TEST_F(AiTroopRouteTest, APlayerForcesOrderNarrowsItsTroopsValidTargets) {
  // Targets under an order are checked for a route, so the tables must exist.
  Stage(talv::fixtures::BattleStage{});
  const STroopContext context = STroopContext::Of(troop);
  troop->flags |= eTF_PLAYABLE;
  troop->force = 0;
  // A record in the global force table. The troop reaches it through its force number 0, so
  // changing the order here changes the rule for the troop.
  CForce* force = g_pForceTable->Get(0);
  COfficer* leader = Officer(1, 1);
  CTroop* leaders = Troop(1, leader, 2);
  leaders->flags &= ~eTF_SPAWNED;
  Place(leaders, 17500.0f, 17500.0f);  // far out of range
  CTroop* near = Troop(2, Officer(2, 1), 2);
  near->flags &= ~eTF_SPAWNED;
  // 1000 away in the same route cell, while the leader's troop stands at the far corner, cell (3,
  // 3). Range and route can thus be told apart.
  Place(near, 3500.0f, 2500.0f);  // in range
  officer->target = leader;
  struct Case {
    u32 order;
    bool leaderValid, nearValid;
  };
  const Case cases[] = {{eFO_NONE, true, true},      {eFO_ADVANCE, true, false}, {eFO_ATTACK_LEADER, false, true},
                        {eFO_STOP, true, false},     {eFO_HELD, true, false},    {eFO_DIRECTED, true, false}};
  for (const Case& c : cases) {
    force->order = c.order;
    EXPECT_EQ(IsValidTroopTarget(context, leaders), c.leaderValid) << c.order;
    EXPECT_EQ(IsValidTroopTarget(context, near), c.nearValid) << c.order;
  }
  // A hidden leader is no target under an order.
  force->order = eFO_ADVANCE;
  leader->state |= eOS_HIDDEN;
  EXPECT_FALSE(IsValidTroopTarget(context, leaders));
  leader->state &= ~eOS_HIDDEN;
  // Nor one the troop cannot route to.
  grid->GetCell(3, 3)->walkable = 0;
  EXPECT_FALSE(IsValidTroopTarget(context, leaders));
}

}  // namespace
