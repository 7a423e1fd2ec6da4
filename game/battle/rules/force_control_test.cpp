/*
 * Checks the force's update functions and the unit record helpers against fakes for sound, HUD,
 * stage map and field warp. The ForceControl fixture gives force 0 a character and records what
 * the code sends out; most of its tests set up state, run an update and compare the force's fields
 * or the recorded calls. ForceUnitRecord works on loaded person and roster data and reads results
 * back at raw byte offsets. Several globals point at objects local to a test, so they are cleared
 * before those objects go away.
 */
#include "game/battle/rules/force_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/person_portraits.h"
#include "game/battle/state/officer_record.h"
#include "game/data/person_data.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/data/roster_data.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

// The sound fake's lambda captures nothing, so it reaches the running test's list through this
// pointer. SetUp sets it and TearDown clears it.
std::vector<u32>* g_cues = nullptr;

// A field map whose warp test answers what the test sets.
class FakeWarp : public IFieldWarp {
 public:
  bool Blocked() override { return blocked; }
  u32 Test(CCharacter*) override { return result; }
  bool ScreenFading() override { return fading; }
  f32 BeginWarp(CCharacter*, f32 fade) override {
    fades.push_back(fade);
    // This becomes the force's cool-down, and the warp test's time steps are chosen around 0.5.
    return 0.5f;
  }
  void QueueLeftEvent() override { ++leftEvents; }
  bool WarpTarget(const f32*, f32 out[4], f32* direction) override {
    // Refusing leaves both outputs unwritten, which is the case where WarpPlayerForce has to
    // return false.
    if (!hasTarget) return false;
    std::memcpy(out, target, sizeof target);
    *direction = targetDirection;
    return true;
  }
  void FinishWarp(CCharacter*, const f32 offset[4], bool playerCamera, f32 fade) override {
    fadeIns.push_back(fade);
    // Only the x offset is kept; it is enough to show that the offset was measured before the
    // character moved.
    lastOffsetX = offset[0];
    lastPlayerCamera = playerCamera;
  }
  bool AreaChanging() override { return false; }

  bool hasTarget = false;
  f32 target[4] = {};
  f32 targetDirection = 0.0f;
  std::vector<f32> fadeIns;
  f32 lastOffsetX = 0.0f;
  bool lastPlayerCamera = false;
  bool blocked = false;
  bool fading = false;
  // With kNone as the default answer, an update neither starts a warp nor queues an event until a
  // test asks for it.
  u32 result = kNone;
  std::vector<f32> fades;
  u32 leftEvents = 0;
};

// Gives each test a fresh force table in which force 0 is active and has a character. The tests
// count on force 0 belonging to player 0 after ResetForceTable.
class ForceControl : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    g_cues = &cues;
    soundFake.playSoundEffect = [](u32 id, i32) { g_cues->push_back(id); };
    g_BattleRulesServices.fieldWarp = &warp;
    table = std::make_unique<CForceTable>();
    // UpdateForce finds the owning player through this global, so it must point at the fixture's
    // table before a test runs. TearDown clears it while the table still exists.
    g_pForceTable = table.get();
    ResetForceTable(table.get());
    force = table->Get(0);
    force->flags |= kForceFlagActive;
    force->character = &character;
    force->leaderCommand = reinterpret_cast<CAiCommand*>(&character);  // only tested for null here
  }
  void TearDown() override {
    g_pForceTable = nullptr;
    g_cues = nullptr;
    RulesTest::TearDown();
  }

  std::vector<u32> cues;
  FakeWarp warp;
  CCharacter character;
  std::unique_ptr<CForceTable> table;
  CForce* force = nullptr;
};

TEST_F(ForceControl, GaugeLevelsPlayTheirCuesOnlyWhenTheyRise) {
  SCharaStats& s = character.m_stats;
  // The maximum comes first and the value second: gauge A is 1200 of 3000, which is level 1, and
  // gauge B is 450, which is level 2.
  s.gauge1 = {3000.0f, 1200.0f};
  s.gauge2 = {2000.0f, 450.0f};
  // Mask 1 turns on the gauge levels alone.
  UpdateForce(force, 0.1f, 0.1f, 1);
  EXPECT_EQ(force->gaugeALevel, 1u);
  EXPECT_EQ(force->gaugeBLevel, 2u);
  EXPECT_EQ(cues, (std::vector<u32>{180, 15}));

  cues.clear();
  UpdateForce(force, 0.1f, 0.1f, 1);
  EXPECT_TRUE(cues.empty()) << "no rise, no cue";
  // 3000 / 1000 reaches the maximum level 3 and so plays 181. 1000 / 200 is 5, the first level
  // that plays 16.
  s.gauge1.value = 3000.0f;
  s.gauge2.value = 1000.0f;
  UpdateForce(force, 0.1f, 0.1f, 1);
  EXPECT_EQ(cues, (std::vector<u32>{181, 16})) << "the top level of A; B at level 5";

  cues.clear();
  s.gauge1.value = 0.0f;
  UpdateForce(force, 0.1f, 0.1f, 1);
  EXPECT_EQ(force->gaugeALevel, 0u) << "a fall is stored silently";
  // This value would be level 1 and play a cue, so the unchanged level shows that the mask held
  // the gauge work back.
  s.gauge1.value = 1000.0f;
  UpdateForce(force, 0.1f, 0.1f, 0);
  EXPECT_EQ(force->gaugeALevel, 0u) << "mask bit 0 clear: no gauge levels";
  EXPECT_TRUE(cues.empty());
}

TEST_F(ForceControl, KillsAndClashDamageCountOnTheForce) {
  force->killCount = 9990;
  CountForceKills(force, 4, false);
  EXPECT_EQ(force->killCount, 9994u);
  EXPECT_EQ(force->priorityKills, 0u);
  // 9994 + 40 would be 10034 without the cap. The same call adds the one priority kill.
  CountForceKills(force, 40, true);
  EXPECT_EQ(force->killCount, 9999u) << "capped";
  EXPECT_EQ(force->priorityKills, 1u);
  // A null force has to be ignored without a crash; there is nothing to compare afterwards.
  CountForceKills(nullptr, 1, true);

  character.m_damageTally = 5;
  ReportForceTroopDamage(force, 12);
  // The tally starts at 5 and 12 units of troop life add 120.
  EXPECT_EQ(character.m_damageTally, 125u) << "troop life is kept in tens";
  force->character = nullptr;
  ReportForceTroopDamage(force, 12);  // not spawned: nothing to count on
  ReportForceTroopDamage(nullptr, 12);
}

// A chatter request starts the timer with the world's delay; its end plays
// one line for the force's player, its leader the speaker.
TEST_F(ForceControl, AChatterRequestPlaysOneLineAfterTheWorldsDelay) {
  // Static so that the fake's lambda can use it without a capture. It points at this test's local
  // list.
  static std::vector<std::pair<u32, u32>>* s_lines;
  std::vector<std::pair<u32, u32>> lines;
  s_lines = &lines;
  COfficer leader;
  force->leader = &leader;
  hudMessagesFake.showForceChatter = [](u32 player, u32 kind, const COfficer* speaker) {
    EXPECT_EQ(speaker, g_pForceTable->Get(0)->leader);
    s_lines->emplace_back(player, kind);
  };
  UpdateForceChatter(force);
  EXPECT_FLOAT_EQ(force->chatterTimer, -1.0f) << "no request, idle";

  character.m_talkBits |= kTalkChatterRequest;
  // With no world there is no delay to read. The request still has to be used up, or it would
  // start a line as soon as a world appears.
  UpdateForceChatter(force);
  EXPECT_EQ(character.m_talkBits & kTalkChatterRequest, 0u) << "cleared even without a world";
  EXPECT_FLOAT_EQ(force->chatterTimer, -1.0f);

  auto world = std::make_unique<CBattleWorld>();
  world->m_chatterDelays[CBattleWorld::kChatterNormal] = 2.0f;
  world->m_chatterDelays[CBattleWorld::kChatterSpecial] = 5.0f;
  g_pBattleWorld = world.get();
  character.m_talkBits |= kTalkChatterRequest;
  // The delay of 2 is counted 2 to 1, 1 to 0 and 0 to -1, and the line is due when the timer turns
  // negative.
  for (u32 i = 0; i < 3; ++i) UpdateForceChatter(force);
  EXPECT_EQ(lines, (std::vector<std::pair<u32, u32>>{{0, 0}})) << "after three updates";
  character.m_talkBits |= kTalkChatterRequest;  // a request while idle starts again
  // The line comes on the third of these updates. The other two, and the five after them, show
  // that the timer stays idle without a new request.
  for (u32 i = 0; i < 5; ++i) UpdateForceChatter(force);
  EXPECT_EQ(lines.size(), 2u);
  for (u32 i = 0; i < 5; ++i) UpdateForceChatter(force);
  EXPECT_EQ(lines.size(), 2u) << "one line a request";
  // An action flagged with bit 36 of its second flags (flag word 3, beside
  // the special bit) asks for the special delay.
  ActionRecord action{};
  // Bit 36 of the 64-bit field is bit 4 of its upper 32-bit half, the bit UpdateForceChatter asks
  // for.
  action.flags2 = u64{1} << 36;
  character.m_action.actionSlots[0].record = &action;
  character.m_talkBits |= kTalkChatterRequest;
  UpdateForceChatter(force);
  EXPECT_EQ(force->chatterKind, CBattleWorld::kChatterSpecial);
  // The special delay of 5 has already lost 1, because the update that starts the timer also
  // counts it down.
  EXPECT_FLOAT_EQ(force->chatterTimer, 4.0f);
  // The action and the world are local to this test, so the pointers to them are removed before
  // they are destroyed.
  character.m_action.actionSlots[0].record = nullptr;
  g_pBattleWorld = nullptr;
}

// A player's leader asks for a line on a priority kill and on each hundred
// kills passed; other forces' leaders never do.
TEST_F(ForceControl, KillsOfNoteRaiseTheChatterRequest) {
  struct Case {
    u32 before, kills;
    bool priority, playerForce, asks;
  };
  // 95 + 5 reaches 100 and asks, 95 + 4 stops at 99 and does not. 190 + 20 passes 200, but on a
  // force no player owns. 9999 + 5 stays at the cap, so no new hundred is passed.
  const Case cases[] = {
      {10, 5, false, true, false},  {95, 5, false, true, true},   {95, 4, false, true, false},
      {10, 1, true, true, true},    {190, 20, false, false, false}, {10, 1, true, false, false},
      {9999, 5, false, true, false},
  };
  for (const Case& c : cases) {
    // Force 2 stands for a force outside the two player slots; it shares the character, so the
    // same talk bits are checked for both.
    CForce* f = c.playerForce ? force : table->Get(2);
    f->flags |= kForceFlagActive;
    f->character = &character;
    f->killCount = c.before;
    // CountForceKills only sets the bit, so it must be cleared or one case's request would pass
    // for the next one's.
    character.m_talkBits = 0;
    CountForceKills(f, c.kills, c.priority);
    EXPECT_EQ((character.m_talkBits & kTalkChatterRequest) != 0, c.asks)
        << c.before << " + " << c.kills << (c.priority ? " priority" : "") << (c.playerForce ? "" : " other force");
  }
}

// The leader's state notices go to the force's player each frame one holds,
// and not while the world holds the HUD.
TEST_F(ForceControl, TheLeadersStateRaisesItsNotices) {
  static std::vector<std::pair<u32, u32>>* s_notices;
  std::vector<std::pair<u32, u32>> notices;
  s_notices = &notices;
  hudMessagesFake.showLeaderNotice = [](u32 player, u32 kind) { s_notices->emplace_back(player, kind); };
  CCharacter mount, carrier;
  EXPECT_EQ(GetLeaderNotices(force), 0u) << "on foot, nothing to note";
  EXPECT_EQ(GetLeaderNotices(nullptr), 0u);

  character.m_stateA |= kCharaStateAMounted;
  character.m_shot.mount = &mount;
  EXPECT_EQ(GetLeaderNotices(force), 1u << eLN_RIDING);
  // Only the mount attacks here; the rider's own state is unchanged, and the plain riding bit must
  // give way to the fight bit.
  mount.m_stateA |= kCharaStateAAttackState;
  EXPECT_EQ(GetLeaderNotices(force), 1u << eLN_RIDING_FIGHT) << "the mount attacks";
  // The mount pointer stays set on purpose. The carried notice then shows that the mounted bit
  // decides, not the pointer.
  character.m_stateA &= ~kCharaStateAMounted;
  character.m_carrier = &carrier;
  EXPECT_EQ(GetLeaderNotices(force), 1u << eLN_CARRIED) << "not mounted but carried";
  character.m_carrier = nullptr;
  character.m_stats.flags |= kCharaStatsItemTouch;
  EXPECT_EQ(GetLeaderNotices(force), 1u << eLN_ITEM_IN_REACH);

  // Mask 0 holds back gauges and map zoom, yet the notice must still reach player 0.
  UpdateForce(force, 0.1f, 0.1f, 0);
  EXPECT_EQ(notices, (std::vector<std::pair<u32, u32>>{{0, eLN_ITEM_IN_REACH}}));
  auto world = std::make_unique<CBattleWorld>();
  world->m_flags |= kWorldFlagEvent;
  g_pBattleWorld = world.get();
  UpdateForce(force, 0.1f, 0.1f, 0);
  // The item is still in reach, so an unchanged count of 1 shows that the event flag alone kept
  // the notice back.
  EXPECT_EQ(notices.size(), 1u) << "the world holds the HUD";
  g_pBattleWorld = nullptr;
}

// An engaged leader off the walkable route cells is out of bounds; one
// without a target, or on a walkable cell, is not.
TEST_F(ForceControl, AnEngagedLeaderOffTheWalkableCellsIsOutOfBounds) {
  talv::fixtures::BattleStage stage;
  // Cell (1, 0) is closed: x 7500 falls on it, while x 2500 at the same z is on an open cell.
  stage.closedCells = {{1, 0}};
  // Held in an optional so that the stage map can be destroyed in the middle of the test.
  std::optional<::test::StageMapFixture> map;
  map.emplace(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  map->SetUp();
  struct Case {
    f32 x, z;
    bool engaged, out;
  };
  // The closed cell appears twice, engaged and not, to show that the place alone raises nothing.
  // The last two places lie far off to either side and must count as out of bounds too.
  const Case cases[] = {
      {2500.0f, 2500.0f, true, false}, {7500.0f, 2500.0f, true, true}, {7500.0f, 2500.0f, false, false},
      {-9000.0f, 2500.0f, true, true}, {99000.0f, 2500.0f, true, true},
  };
  for (const Case& c : cases) {
    character.m_position = {c.x, 0.0f, c.z, 1.0f};
    // Assigning the whole word also clears the item bit, so the result can hold the out-of-bounds
    // bit and nothing else.
    character.m_stats.flags = c.engaged ? kCharaStatsEngaged : 0;
    EXPECT_EQ(GetLeaderNotices(force), c.out ? 1u << eLN_OUT_OF_BOUNDS : 0u) << c.x << (c.engaged ? " engaged" : "");
  }
  map.reset();
  // The character is still engaged and far out from the last case, so the 0 comes from the missing
  // map.
  EXPECT_EQ(GetLeaderNotices(force), 0u) << "no stage map, no bounds";
}

TEST_F(ForceControl, TheLeaderTroopFacesTheCharactersForward) {
  CTroop troop;
  force->leaderTroop = &troop;
  character.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  UpdateForceFacing(force);
  // Forward along +x is a quarter turn from +z, half of pi.
  EXPECT_FLOAT_EQ(troop.heading, 1.5707964f);
}

TEST_F(ForceControl, AWarpPointEnteredWhileFadingStartsNoSecondFade) {
  // UpdateForce tests warp points in game mode 3 only, so the other steps depend on this.
  g_BattleGlobals.gameMode = 3;
  character.m_groundPosition = {100.0f, 5.0f, 200.0f, 1.0f};
  warp.result = IFieldWarp::kEntered;
  warp.fading = true;
  UpdateForce(force, 0.1f, 0.1f, 0);
  EXPECT_TRUE(warp.fades.empty());
  // No fade was started, so no cool-down was set and the next update tests the point again at
  // once.
  EXPECT_EQ(force->warpCoolDown, 0.0f);

  warp.fading = false;
  UpdateForce(force, 0.1f, 0.1f, 0);
  ASSERT_EQ(warp.fades.size(), 1u);
  EXPECT_FLOAT_EQ(warp.fades[0], 0.1f);
  EXPECT_EQ(force->warpCoolDown, 0.5f);
  EXPECT_EQ(force->warpPosition[0], 100.0f);
  EXPECT_EQ(force->warpArmed, 1u);

  // While the cool-down runs the point is not tested again.
  UpdateForce(force, 0.2f, 0.2f, 0);
  EXPECT_EQ(warp.fades.size(), 1u);
  // It ends only once the fade is idle.
  warp.fading = true;
  // The remaining 0.3 runs out, but the screen is fading, so the cool-down is put back to the step
  // of 1.
  UpdateForce(force, 1.0f, 1.0f, 0);
  EXPECT_GT(force->warpCoolDown, 0.0f);
  warp.fading = false;
  warp.result = IFieldWarp::kLeft;
  // The cool-down reaches 0 with the fade idle, and the same update goes on to test the point and
  // gets kLeft.
  UpdateForce(force, 1.0f, 1.0f, 0);
  EXPECT_EQ(force->warpCoolDown, 0.0f);
  EXPECT_EQ(warp.leftEvents, 1u);
  EXPECT_EQ(force->warpArmed, 0u);
  UpdateForce(force, 1.0f, 1.0f, 0);
  EXPECT_EQ(warp.leftEvents, 1u) << "only an armed point queues the event";

  // Other game modes, blocked points and forces no player owns do nothing.
  warp.result = IFieldWarp::kEntered;
  // From here one condition at a time is broken while the fake keeps answering kEntered with no
  // fade running. An unchanged count of 1 at the end covers all three.
  g_BattleGlobals.gameMode = 1;
  UpdateForce(force, 0.1f, 0.1f, 0);
  g_BattleGlobals.gameMode = 3;
  warp.blocked = true;
  UpdateForce(force, 0.1f, 0.1f, 0);
  warp.blocked = false;
  // Taking the force from player 0 makes the lookup of the player's character come back empty.
  table->playerForces[0] = nullptr;
  UpdateForce(force, 0.1f, 0.1f, 0);
  EXPECT_EQ(warp.fades.size(), 1u);
}

TEST_F(ForceControl, ObjectiveSlotsTakeTheFirstFreeSlotAndCountTroopsInTheirArea) {
  SetForceObjectiveSlot(force, 3, 10);
  SetForceObjectiveSlot(force, 4, 11);
  // Neither slot holds -1 any more, so this call must leave both as they are.
  SetForceObjectiveSlot(force, 5, 12);
  EXPECT_EQ(force->slotAreas[0], 3u);
  EXPECT_EQ(force->slotObjectives[1], 11);
  EXPECT_EQ(force->slotAreas[1], 4u) << "both taken: nothing";
  // The fake answers for area 4 and cell x 7 only, so the troop can count for slot 1 but not for
  // slot 0, which holds area 3.
  stageMapFake.areaHoldsCell = [](u32 area, u32 x, u32) { return area == 4 && x == 7; };
  CTroop troop;
  troop.routeCell[0] = 7;
  AddForceSlotCounter(force, &troop, 2);
  EXPECT_EQ(force->slotCounters[0], 0u);
  EXPECT_EQ(force->slotCounters[1], 2u);
}

TEST_F(ForceControl, TheRiddenGroupIndexIsCheckedAgainstTheGroups) {
  SSpawnGroup groups[kSpawnGroupCount];
  g_pSpawnGroups = groups;
  // -1 means no group, 15 is the first index past the end and 1000 is far beyond it; 14, checked
  // below, is the last entry.
  for (const i32 index : {-1, 15, 1000}) {
    force->riddenGroup = index;
    EXPECT_EQ(GetForceSpawnGroup(force), nullptr) << index;
  }
  force->riddenGroup = 14;
  EXPECT_EQ(GetForceSpawnGroup(force), &groups[14]);
  // The array is local to the test, so the global must not keep pointing at it.
  g_pSpawnGroups = nullptr;
}

TEST_F(ForceControl, AWarpPutsTheLeaderAtTheTargetWithItsArrivalAndFadesIn) {
  character.m_groundPosition = character.m_position = {100.0f, 0.0f, 200.0f, 1.0f};
  // The fake refuses a target, so the call must stop before the cue, the move and the fade-in.
  EXPECT_FALSE(WarpPlayerForce(force, 0.1f)) << "no target while not faded out";
  EXPECT_TRUE(warp.fadeIns.empty());

  warp.hasTarget = true;
  const f32 target[4] = {7000.0f, 0.0f, 8000.0f, 1.0f};
  std::memcpy(warp.target, target, sizeof target);
  warp.targetDirection = 1.0f;
  ASSERT_TRUE(WarpPlayerForce(force, 0.1f));
  EXPECT_FLOAT_EQ(character.m_groundPosition.x, 7000.0f);
  EXPECT_FLOAT_EQ(character.m_position.z, 8000.0f);
  // The facing is stored as sine and cosine of the direction, so atan2(x, z) gives the angle 1
  // back within rounding.
  EXPECT_NEAR(std::atan2(character.m_facing.x, character.m_facing.z), 1.0f, 1e-5f);
  EXPECT_EQ(character.m_requestedActionId, 0u) << "on foot: action 0";
  ASSERT_FALSE(cues.empty());
  EXPECT_EQ(cues.back(), 73u);
  ASSERT_EQ(warp.fadeIns.size(), 1u);
  EXPECT_FLOAT_EQ(warp.fadeIns[0], 0.25f);
  // 7000 - 100, measured from the place before the move. An offset taken afterwards would be 0.
  EXPECT_FLOAT_EQ(warp.lastOffsetX, 6900.0f);
  EXPECT_TRUE(warp.lastPlayerCamera);

  // A mount-kind character is never warped.
  character.m_kindFlags |= kCharaKindSpecial;
  // The target is still available, so the refusal comes from the character's kind alone.
  EXPECT_FALSE(WarpPlayerForce(force, 0.1f));
  EXPECT_EQ(warp.fadeIns.size(), 1u);
}

TEST_F(ForceControl, AGroupIsRiddenByOneForceAtATime) {
  SSpawnGroup groups[kSpawnGroupCount];
  CForce* other = table->Get(1);
  SetForceSpawnGroup(force, &groups[2], true);
  EXPECT_EQ(force->spawnGroup, &groups[2]);
  EXPECT_TRUE(groups[2].flags & kSpawnGroupHeldByForce);
  // The group is already held, so force 0's pointer has to be cleared before force 1 takes it;
  // otherwise both would name the same group.
  SetForceSpawnGroup(other, &groups[2], true);
  EXPECT_EQ(force->spawnGroup, nullptr) << "the first force lets go";
  EXPECT_EQ(other->spawnGroup, &groups[2]);
  // A spawned leader already riding keeps its group unless forced.
  other->leaderSpawned = 1;
  SetForceSpawnGroup(other, &groups[3], false);
  EXPECT_EQ(other->spawnGroup, &groups[2]);
  SetForceSpawnGroup(other, &groups[3], true);
  EXPECT_EQ(other->spawnGroup, &groups[3]);
  // The forced change must take the flag off the old group as well as set it on the new one.
  EXPECT_FALSE(groups[2].flags & kSpawnGroupHeldByForce);
  EXPECT_TRUE(groups[3].flags & kSpawnGroupHeldByForce);
}

TEST_F(ForceControl, TheRidingStateNamesTheRiddenGroupAndKeepsThePlace) {
  SSpawnGroup groups[kSpawnGroupCount];
  g_pSpawnGroups = groups;
  COfficer groupOfficer;
  CTroop groupTroop, leaderTroop;
  CCharacter mount;
  auto* mountCommand = reinterpret_cast<CAiCommand*>(&mount);  // only compared here
  mount.m_stats.aiCommand = mountCommand;
  // The officer is needed for the match, since entries without one are passed over even when the
  // command agrees.
  groups[4].officer = &groupOfficer;
  groups[4].troop = &groupTroop;
  groups[4].command = mountCommand;
  force->leaderTroop = &leaderTroop;
  character.m_stateA |= kCharaStateAMounted;
  character.m_shot.mount = &mount;
  // Both positions are equal, as are both facings below, so the saved values are the same
  // whichever pair the code picks.
  character.m_groundPosition = character.m_position = {1200.0f, 0.0f, 3400.0f, 1.0f};
  character.m_facing = character.m_actionFacing = {1.0f, 0.0f, 0.0f, 0.0f};

  UpdateForceRiding(force, true);
  EXPECT_EQ(force->riddenGroup, 4);
  EXPECT_TRUE(leaderTroop.Has(eTF_MOUNTED));
  EXPECT_FLOAT_EQ(force->savedPosition.x, 1200.0f);
  EXPECT_FLOAT_EQ(force->savedPosition.z, 3400.0f);
  EXPECT_NEAR(force->savedFacing, 1.5707964f, 1e-5f);

  // Only the bit is cleared; the mount pointer stays, and the ridden group must still come out as
  // none.
  character.m_stateA &= ~kCharaStateAMounted;
  // Moved away so that a save made by mistake would show in savedPosition.
  character.m_groundPosition = character.m_position = {5.0f, 0.0f, 6.0f, 1.0f};
  UpdateForceRiding(force, false);
  EXPECT_EQ(force->riddenGroup, -1);
  EXPECT_EQ(force->mount, kForceMountNone);
  EXPECT_FLOAT_EQ(force->savedPosition.x, 1200.0f) << "kept without save";
  g_pSpawnGroups = nullptr;
}

}  // namespace

namespace {

// Needs no force or character set up in advance; each test builds the records it uses.
class ForceUnitRecord : public ::test::RulesTest {};

TEST_F(ForceUnitRecord, TheCustomPersonIsRebuiltFromTheUnitRecord) {
  std::vector<u8>& file = env.source.Get(kPersonFile);
  // A person row is 44 bytes, so this is byte 26 of row 12. The values 7 and 9 mark the rows so
  // that the copy's source can be told apart. They must be in the file before LoadData reads it.
  PutField<u8>(file, 44 * 12 + 26, 7);
  PutField<u8>(file, 44 * 12 + 33, 5);
  PutField<u8>(file, 44 * 0 + 26, 9);
  LoadData();
  // Player slot 1 goes with person row 1929 + 1, the row read back below.
  SForceUnitRecord& unit = g_BattleGlobals.forceUnitRecords[1];
  unit = SForceUnitRecord{};
  u32 chara = 12;
  // The id sits at the start of the growth bytes, which is also the start of the unit record.
  std::memcpy(unit.growth, &chara, sizeof chara);
  ASSERT_TRUE(SetupForceCustomPerson(nullptr, 1));
  const u8* row = reinterpret_cast<const u8*>(g_PersonTable.GetRecord(1930));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[26], 7u) << "the character's own row";
  EXPECT_EQ(row[33], 0u) << "no members";
  EXPECT_EQ(row[28], 10u);

  // The player-made character: row 0 with its look bytes.
  chara = kBattleCustomChara;
  std::memcpy(unit.growth, &chara, sizeof chara);
  u8* bytes = reinterpret_cast<u8*>(&unit);
  // Body 1 leads to 1 + 59 = 60 in byte 25, and with size 80 to 80 * 0.0125 * 100 = 100 in byte
  // 41.
  bytes[530] = 1;
  bytes[531] = 80;
  bytes[580] = 1;
  bytes[581] = 59;
  ASSERT_TRUE(SetupForceCustomPerson(nullptr, 1));
  // `row` was fetched before the second call; the row is rewritten in place, so the same pointer
  // shows the new content.
  EXPECT_EQ(row[26], 9u);
  EXPECT_EQ(row[25], 60u);
  EXPECT_EQ(row[24], 2u);
  EXPECT_EQ(row[27], GetCustomModelId(59, true));
  EXPECT_EQ(row[41], 100u);
  EXPECT_FALSE(SetupForceCustomPerson(nullptr, 4));
}

TEST_F(ForceUnitRecord, TheMountAndTheStatTotalsGoToTheLeadersPersonRow) {
  LoadData();
  CForceTable table;
  ResetForceTable(&table);
  CForce* f = table.Get(1);
  COfficer leader;
  // Leads SetForceMount to the row that is read below, while the force's index of 1 leads it to
  // unit record 1.
  leader.person = 1930;
  CTroop troop;
  f->leader = &leader;
  f->leaderTroop = &troop;
  SForceUnitRecord& unit = g_BattleGlobals.forceUnitRecords[1];
  unit = SForceUnitRecord{};
  // A kind below kBattleMountNone, so the mount is put on after the old one has been taken off.
  unit.mountKind = 3;
  const u16 weaponClass = 6;
  std::memcpy(unit.weapon, &weaponClass, sizeof weaponClass);
  const u8* row = reinterpret_cast<const u8*>(g_PersonTable.GetRecord(1930));
  ASSERT_NE(row, nullptr);

  g_BattleGlobals.gameMode = 1;
  SetForceMount(f, true);
  EXPECT_TRUE(leader.Has(eOS_MOUNTED));
  EXPECT_TRUE(troop.Has(eTF_MOUNTED));
  EXPECT_EQ(f->mount, 3u);
  EXPECT_EQ(row[32], 3u);
  u16 word;
  // Byte 20 is word 10 of the row, the class word.
  std::memcpy(&word, row + 20, sizeof word);
  EXPECT_EQ(word, 6u) << "the class follows the weapon";
  // The expected totals are worked out from the same record bytes, so the test does not depend on
  // the stat formula. They are compared with the five words from byte 8 on.
  CCharaGrowth growth;
  std::memcpy(static_cast<void*>(&growth), unit.growth, sizeof growth);
  CEquipItem weapon;
  std::memcpy(static_cast<void*>(&weapon), unit.weapon, sizeof weapon);
  for (u32 s = 0; s < 5; ++s) {
    std::memcpy(&word, row + 8 + 2 * s, sizeof word);
    EXPECT_EQ(word, std::min<u32>(growth.GetTotalStat(s, &weapon), 0xFFFFu)) << s;
  }

  // No mount kind: the mount comes off; game mode 0 only takes it off.
  unit.mountKind = kBattleMountNone;
  SetForceMount(f, true);
  EXPECT_FALSE(leader.Has(eOS_MOUNTED));
  EXPECT_FALSE(troop.Has(eTF_MOUNTED));
  EXPECT_EQ(f->mount, kForceMountNone);
  unit.mountKind = 3;
  g_BattleGlobals.gameMode = 0;
  SetForceMount(f, true);
  // The record names kind 3 again, but in game mode 0 the kind must not be put on.
  EXPECT_EQ(f->mount, kForceMountNone);
  EXPECT_FALSE(leader.Has(eOS_MOUNTED));
}

TEST_F(ForceUnitRecord, TheRecordTakesGrowthWeaponMountAndFilledAttributes) {
  CCharaGrowth growth;
  std::memset(static_cast<void*>(&growth), 0, sizeof growth);
  const u32 chara = 12;
  std::memcpy(static_cast<void*>(&growth), &chara, sizeof chara);
  CEquipItem weapon{};
  weapon.weaponId = 40;
  // Marks the attribute slots as empty. Left at 0 they would count as filled slots of kind 0 and
  // enter the list.
  std::memset(weapon.kinds, kAttributeNone, sizeof weapon.kinds);
  weapon.kinds[0] = 3;
  weapon.levels[0] = 10;
  // Slot 5 leaves a gap after slot 0, so the test shows that the pairs are packed together.
  weapon.kinds[5] = 7;
  weapon.levels[5] = 20;
  u32 block[29];
  for (u32 i = 0; i < 29; ++i) block[i] = 100 + i;

  SForceUnitRecord record;
  // A stale count that has to be overwritten, not added to.
  record.attributeCount = 99;
  FillForceUnitRecordFrom(&record, growth, weapon, block);
  u32 id;
  std::memcpy(&id, record.growth, sizeof id);
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(record.rosterBlock[28], 128u);
  u16 weaponId;
  std::memcpy(&weaponId, record.weapon, sizeof weaponId);
  EXPECT_EQ(weaponId, 40u);
  EXPECT_EQ(record.mountKind, growth.GetSkillKind(false));
  ASSERT_EQ(record.attributeCount, 2u);
  EXPECT_EQ(record.attributes[0], 3u);
  EXPECT_EQ(record.attributes[1], 10u);
  EXPECT_EQ(record.attributes[2], 7u);
  EXPECT_EQ(record.attributes[3], 20u);

  // Without a block the words are zero; a character past the growth table
  // leaves the record alone.
  FillForceUnitRecordFrom(&record, growth, weapon, nullptr);
  EXPECT_EQ(record.rosterBlock[0], 0u);
  // 70 is past the custom chara's id, and the count of 2 below shows that the record was not reset
  // before the refusal.
  EXPECT_FALSE(FillForceUnitRecord(&record, 70));
  EXPECT_EQ(record.attributeCount, 2u);
}

// Every record carries the roster's custom look record as its 29 words; the
// custom chara, which has no growth record in the roster, plays a fresh one
// of its own id with the weapon slot its look record equips.
TEST_F(ForceUnitRecord, TheCustomCharaPlaysAFreshGrowthAndEveryRecordCarriesTheLookRecord) {
  LoadData();
  // Different values in the bytes make a shifted or partial copy fail the comparison. The three
  // fields the code reads are set afterwards, over this pattern.
  for (u32 i = 0; i < kLookRecordSize; ++i) g_RosterData.m_look.bytes[i] = static_cast<u8>(i + 1);
  g_RosterData.m_look.bytes[CCharaLookRecord::kEquippedWeapon] = 3;
  g_RosterData.m_look.bytes[CCharaLookRecord::kWeaponOwner] = 59;
  g_RosterData.m_look.bytes[CCharaLookRecord::kCharaType] = 0;
  // Level 40 marks the roster's own growth record of character 12; a fresh growth record has level
  // 1.
  g_RosterData.m_growth[12].m_level = 40;
  for (const u32 chara : {12u, 69u}) {
    SCOPED_TRACE(chara);
    SForceUnitRecord record;
    ASSERT_TRUE(FillForceUnitRecord(&record, chara));
    CCharaGrowth growth;
    std::memcpy(static_cast<void*>(&growth), record.growth, sizeof growth);
    EXPECT_EQ(growth.m_charaId, chara);
    EXPECT_EQ(growth.m_level, chara == 69 ? 1u : 40u);
    if (chara == 69) {
      EXPECT_EQ(growth.m_equippedWeapon, 3u);
    }
    EXPECT_EQ(std::memcmp(record.rosterBlock, g_RosterData.m_look.bytes, kLookRecordSize), 0);
    // Looked up by the same owner and slot rule as the code, so the weapon bytes must agree for
    // both characters.
    const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(chara), growth.m_equippedWeapon, false);
    EXPECT_EQ(std::memcmp(record.weapon, weapon, sizeof record.weapon), 0);
  }
}

TEST_F(ForceUnitRecord, ApplyingThePlayersBringsSlotZeroIntoRange) {
  // 75 is no valid character and must become 0, while 3 is valid.
  g_BattleGlobals.playerCharacterIds[0] = 75;
  g_BattleGlobals.playerCharacterIds[1] = 3;
  // A marker that no longer stands once slot 1's record has been filled again.
  g_BattleGlobals.forceUnitRecords[1].attributeCount = 77;
  ApplyPlayerCharacters();
  EXPECT_EQ(g_BattleGlobals.playerCharacterIds[0], 0u);
  EXPECT_NE(g_BattleGlobals.forceUnitRecords[1].attributeCount, 77u) << "slot 1's record filled again";
}

std::vector<u32>* g_toggles = nullptr;
// One word of pressed buttons for each pad, read by the frame fake's lambda, which captures
// nothing.
u32 g_pressedBits[2] = {};

// The map-zoom button (0x400) pressed on the force's player's pad flips
// the battle map's zoom of that player, with mask bit 2 (a local force) and
// outside game mode 0.
TEST_F(ForceControl, TheMapZoomButtonTogglesThePlayersMapOutsideGameModeZero) {
  std::vector<u32> toggles;
  g_toggles = &toggles;
  frameFake.playerButtonPressed = [](u32 player, u32 bits) { return (g_pressedBits[player] & bits) != 0; };
  hudPanelsFake.toggleMapZoom = [](u32 player) { g_toggles->push_back(player); };
  table->playerForces[0] = force;
  const u32 mode = g_BattleGlobals.gameMode;
  const struct {
    u32 gameMode, pressed, mask;
    bool toggled;
  } cases[] = {
      {1, kMapZoomButton, 4, true},
      {3, kMapZoomButton, 5, true},
      {0, kMapZoomButton, 4, false},   // the story mode has no zoom button
      {1, kMapZoomButton, 3, false},   // a remote player's force
      {1, 0x800, 4, false},            // another button
  };
  for (const auto& c : cases) {
    toggles.clear();
    g_BattleGlobals.gameMode = c.gameMode;
    g_pressedBits[0] = c.pressed;
    UpdateForce(force, 0.1f, 0.1f, c.mask);
    EXPECT_EQ(toggles, c.toggled ? std::vector<u32>{0} : std::vector<u32>{}) << c.gameMode << " " << c.mask;
  }
  // These globals outlive the test, so the mode, the pressed buttons and the pointer to the local
  // list are put back.
  g_BattleGlobals.gameMode = mode;
  g_pressedBits[0] = 0;
  g_toggles = nullptr;
}

}  // namespace
