/*
 * Runs the objective actions from small built event files through the event system and checks the
 * objective table, the battle globals and what the service fakes were called with. A test builds
 * its texts first, since Make loads them, then makes the system and, through Run or RunSets,
 * updates it once so that the events fire and their actions run in order. The fakes' callbacks
 * capture nothing and write to the fixture's record through a file-level pointer that is set in
 * SetUp and cleared in TearDown. Tests with several runs destroy the system in between to start
 * from a new objective table.
 */
#include "game/battle/rules/event_objective_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

using Actions = std::vector<std::vector<u16>>;

// Holds what the fakes received, each list in call order. Assigning {} between two runs lets the
// second count from zero.
struct ObjectiveRecorded {
  std::vector<SBattleNotice> notices;
  std::vector<u32> sounds;
  std::vector<u32> results;
  std::vector<std::string> banners;
  std::vector<std::string> announcements;
  u32 orderRefreshes = 0;
};
// Null outside a test. The callbacks below dereference it unchecked, so they may only be called
// between SetUp and TearDown.
ObjectiveRecorded* g_objectiveRecorded = nullptr;

// The event system over fixtures whose events have no conditions: they fire
// at the first update and the queue runs their actions. Bank 0 takes the
// texts of `texts` (numbered lines, speaker lines, messages).
class EventFamilies : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpEventBattle(40));
    // Fills the slots with an id that no objective has; a slot left at zero would read as holding
    // objective 0 in a search by id.
    std::fill(std::begin(g_BattleGlobals.objectiveId), std::end(g_BattleGlobals.objectiveId), 0xFFFFFFFFu);
    g_objectiveRecorded = &recorded;
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventPostsFake(s).appendNotice = [](const SBattleNotice& n) { g_objectiveRecorded->notices.push_back(n); };
    soundFake.playSoundEffect = [](u32 id, i32) { g_objectiveRecorded->sounds.push_back(id); };
    hudPanelsFake.recordObjectiveResult = [](u32 k) { g_objectiveRecorded->results.push_back(k); };
    test::EventUnitsFake(s).refreshForceOrders = [] { ++g_objectiveRecorded->orderRefreshes; };
    hudMessagesFake.showEventBanner = [](const char* text, u32, u32) { g_objectiveRecorded->banners.emplace_back(text); };
    hudMessagesFake.showAnnouncement = [](const char* text, i32, i32) { g_objectiveRecorded->announcements.emplace_back(text); };
  }
  void TearDown() override {
    // The event system goes while the managers still exist, and the pointer is cleared after both,
    // so a callback during their removal still finds the record.
    CBattleEventSystem::Destroy();
    ::test::RemoveBattleManagers();
    g_objectiveRecorded = nullptr;
    RulesTest::TearDown();
  }
  // Returns null at the first step that fails. Nothing is updated here, so a test can still change
  // objectives before an event fires.
  CBattleEventSystem* Make(const std::vector<std::vector<::test::EventSpec>>& sets) {
    if (!CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {64, 10, 64})) return nullptr;
    // The spans handed to SetUp own nothing; keeping the bytes in a member lets them outlive this
    // call.
    files.clear();
    for (const auto& events : sets) files.push_back(::test::BuildEventFixture(events, 4, {{3, 2}}));
    std::vector<std::span<const u8>> spans(files.begin(), files.end());
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s->SetUp(spans)) return nullptr;
    if (!texts.empty() && !g_pBattleTextManager->LoadBank(texts, 0)) return nullptr;
    return s;
  }
  // A failed Make is reported with EXPECT, so the test goes on and gets null. The update takes
  // zero seconds, so no timer advances.
  CBattleEventSystem* RunSets(const std::vector<std::vector<::test::EventSpec>>& sets) {
    CBattleEventSystem* s = Make(sets);
    EXPECT_NE(s, nullptr);
    if (s) s->Update(0.0f);
    return s;
  }
  // One event in one set: the actions run in the order given, within a single firing, and belong
  // to set 0.
  CBattleEventSystem* Run(const Actions& actions, u8 flags = 0) {
    return RunSets({{{.flags = flags, .actions = actions}}});
  }
  void Texts(const std::vector<std::string>& numbered, const std::vector<std::string>& speakers,
             const std::vector<std::string>& messages) {
    // This only builds the file, so it has to come before Make, Run or RunSets to have an effect.
    texts = ::test::BuildEventFile(
        {::test::BuildTextList(numbered), ::test::BuildTextList(speakers), ::test::BuildTextList(messages), {}, {}}, {});
  }
  COfficer* Officer(u32 i, u32 side, u64 bits = 0) {
    COfficer* o = g_pOfficerTable->Get(i);
    // Replaces the whole state word, so bits left by an earlier use of the record are gone.
    o->state = eOS_IN_USE | bits;
    o->side = side;
    return o;
  }
  CTroop* Troop(COfficer* o, u32 t) {
    CTroop* troop = g_pTroopTable->Get(t);
    o->firstTroop = troop;
    // Both rates start at 1, so the value read afterwards is the factor itself: a cut of 40
    // percent shows as 0.6.
    troop->rateA = troop->rateB = 1.0f;
    return troop;
  }
  // Needs a system that is set up, as the table is not checked for null. The reference must not be
  // kept past Destroy.
  SObjective& Objective(u32 k) { return *GetEventObjectiveTable()->Get(k); }

  std::vector<std::vector<u8>> files;
  std::vector<u8> texts;
  ObjectiveRecorded recorded;
};

TEST_F(EventFamilies, TheSetUpMakesTheTableAndTheClearFreesIt) {
  CBattleEventSystem* s = Make({{}});
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->GetObjectiveTable(), nullptr);
  ASSERT_NE(s->GetBriefing(), nullptr);
  // Index 21 is the last one in the table (22 is refused in a later test), so a reset that stopped
  // short would show here.
  EXPECT_EQ(s->GetObjectiveTable()->Get(21)->state, eOBS_RESET);
  EXPECT_EQ(s->GetBriefing()->groups[0].mode, 5u);
  s->Clear();
  EXPECT_EQ(s->GetObjectiveTable(), nullptr);
  EXPECT_EQ(s->GetBriefing(), nullptr);
}

TEST_F(EventFamilies, StateCodesMapToStates) {
  // The code is the third number of action 38. Codes 4 and 5 share state 4, while 0 and 9, outside
  // the codes 1 to 5, both give 6.
  struct Case {
    u16 code;
    u8 state;
  };
  for (Case c : {Case{1, 5}, {2, 0}, {3, 3}, {4, 4}, {5, 4}, {0, 6}, {9, 6}}) {
    Run({{38, 3, c.code, 0, 1}});
    EXPECT_EQ(Objective(3).state, c.state) << c.code;
    // Without a new table the next case would start from the state this one left.
    CBattleEventSystem::Destroy();
  }
}

// The last number of action 38 decides how a completion works: 1 settles an active objective
// directly, as in the failure test below, while 0 takes effect only once a firing has announced
// the result.
TEST_F(EventFamilies, AnnouncedResultIsCompletedOnlyAfterItsFiring) {
  Texts({"0001Taken"}, {}, {"Hold the gate"});
  // On an active objective the completion alone does nothing.
  Run({{38, 2, 2, 0, 1}, {38, 2, 3, 0, 0}});
  // Both actions sit in one event, so at its firing the objective was not active yet and nothing
  // was announced; the completion then finds no announced result.
  EXPECT_EQ(Objective(2).state, eOBS_ACTIVE);
  EXPECT_EQ(g_BattleGlobals.objectivesWonCount, 0u);
  CBattleEventSystem::Destroy();
  recorded = {};

  // An immediate event activates it; the next event's firing announces
  // success (state 1, one line, the reward) and its action then completes it
  // without a second line or a second reward.
  RunSets({{{.flags = eEF_IMMEDIATE, .actions = {{38, 2, 2, 0, 1}}}, {.actions = {{38, 2, 3, 0, 0}}}}});
  EXPECT_EQ(Objective(2).state, eOBS_SUCCEEDED);
  EXPECT_TRUE(Objective(2).flags & eOBF_SETTLED);
  EXPECT_TRUE(Objective(2).flags & eOBF_SUCCESS);
  EXPECT_TRUE(Objective(2).flags & eOBF_DONE);  // the reward
  EXPECT_EQ(g_BattleGlobals.objectivesWonCount, 1u);
  // Counts only notices with exactly this text, so other notices do not disturb the check that the
  // line appears once.
  u32 taken = 0;
  for (const SBattleNotice& n : recorded.notices) taken += std::string(n.text) == "Taken";
  EXPECT_EQ(taken, 1u);
}

TEST_F(EventFamilies, FailureWithoutAnnouncementCountsOnce) {
  Texts({"0001Lost"}, {}, {});
  Run({{38, 6, 2, 0, 1}, {38, 6, 4, 0, 1}});
  EXPECT_EQ(Objective(6).state, eOBS_FAILED);
  EXPECT_EQ(g_BattleGlobals.objectivesLostCount, 1u);
  EXPECT_TRUE(Objective(6).flags & eOBF_FAILURE);
  // back() on an empty vector is undefined, so an empty list ends the test here.
  ASSERT_FALSE(recorded.results.empty());
  EXPECT_EQ(recorded.results.back(), 6u);
}

// Both objectives are active when officer 12 joins them, yet the troop's rate B drops only once,
// from 1.0 to 0.6; a second cut would leave it lower. Rate A is not touched.
TEST_F(EventFamilies, AddingAnEnemyOfficerWeakensItsTroopOnce) {
  COfficer* enemy = Officer(12, 1);
  CTroop* troop = Troop(enemy, 3);
  Run({{38, 0, 2, 0, 1}, {38, 1, 2, 0, 1}, {39, 0, 12, 1}, {39, 1, 12, 1}});
  EXPECT_TRUE(HasObjectiveOfficer(GetEventObjectiveTable(), 0, 12));
  EXPECT_TRUE(HasObjectiveOfficer(GetEventObjectiveTable(), 1, 12));
  EXPECT_FLOAT_EQ(troop->rateB, 0.6f);
  EXPECT_FLOAT_EQ(troop->rateA, 1.0f);
  // One bit per objective: bit 0 for objective 0 and bit 1 for objective 1 make 1 + 2 = 3.
  EXPECT_EQ(enemy->tagBits, 3u);
  // Removing it clears its tag bits.
  CBattleEventSystem::Destroy();
  Run({{39, 0, 12, 0}, {39, 1, 12, 0}});
  EXPECT_EQ(enemy->tagBits, 0u);
}

// At difficulty 1 action 36 is dropped and valueB stays 65535. At difficulty 2 the 90 reaches both
// the objective and the limit of the HUD's timer 28.
TEST_F(EventFamilies, OwnerTimerNeedsTheHarderDifficulties) {
  g_BattleGlobals.difficulty = 1;
  Run({{35, 4, 0, 0}, {36, 4, 67, 90}});
  EXPECT_EQ(Objective(4).valueB, 65535);
  CBattleEventSystem::Destroy();
  g_BattleGlobals.difficulty = 2;
  Run({{35, 4, 0, 0}, {36, 4, 68, 90}});
  EXPECT_EQ(Objective(4).valueA, 1);
  EXPECT_EQ(Objective(4).valueB, 90);
  EXPECT_FLOAT_EQ(g_pBattleEventHudState->Data().timers[28].limit, 90.0f);
}

TEST_F(EventFamilies, RewardKindOneReachesEachCommandableForceOnce) {
  Texts({"0001Done"}, {}, {"[1][1]Rally"});
  for (u32 f = 0; f < 3; ++f) {
    CForce* force = g_pForceTable->Get(f);
    force->flags = kForceFlagActive;
    force->leader = Officer(20 + f, 0, eOS_PLAYER1);
  }
  g_pForceTable->Get(2)->leader->state |= eOS_RETREATING;
  Run({{35, 7, 0, 0}, {38, 7, 2, 0, 1}, {38, 7, 3, 0, 1}});
  EXPECT_EQ(Objective(7).state, eOBS_SUCCEEDED);
  EXPECT_EQ(Objective(7).rewardKind, 1);
  // A reward may land in either pickup count, so the sum is compared: 1 means the force was served
  // exactly once.
  const u32 a = g_pForceTable->Get(0)->pickupCountA + g_pForceTable->Get(0)->pickupCountB;
  const u32 b = g_pForceTable->Get(1)->pickupCountA + g_pForceTable->Get(1)->pickupCountB;
  const u32 c = g_pForceTable->Get(2)->pickupCountA + g_pForceTable->Get(2)->pickupCountB;
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 1u);
  EXPECT_EQ(c, 0u);  // its leader retreats
  // An objective without a slot gives -1, which would index in front of the array on the next
  // line.
  ASSERT_GE(FindObjectiveSlot(7), 0);
  EXPECT_EQ(g_BattleGlobals.objectiveState[FindObjectiveSlot(7)], 3u);
}

TEST_F(EventFamilies, ObjectivesOfOtherSetsDoNothing) {
  // The first set is empty and the actions stand in the second; they must leave objective 1 as it
  // was reset.
  RunSets({{}, {{.actions = {{35, 1, 0, 0}, {38, 1, 2, 0, 1}, {39, 1, 12, 1}}}}});
  EXPECT_EQ(Objective(1).state, eOBS_RESET);
  EXPECT_EQ(g_BattleGlobals.objectiveCount, 0u);
  // Ids past the table, and a linked timer of 46 or more, do nothing.
  CBattleEventSystem::Destroy();
  // 22 and 300 lie past the table and timer 200 is not below 46. The last action is valid and
  // shows that refused ones do not stop those after them.
  Run({{35, 22, 0, 0}, {38, 300, 2, 0, 1}, {43, 0, 200, 30}, {38, 0, 2, 0, 1}});
  EXPECT_EQ(g_BattleGlobals.objectiveCount, 0u);
  EXPECT_FALSE(HasLinkedTimer(GetEventObjectiveTable(), 0));
  EXPECT_EQ(Objective(0).state, eOBS_ACTIVE);
}

TEST_F(EventFamilies, CountersAndListsFromActions) {
  for (u32 id : {1u, 2u, 3u}) Officer(id, 0);
  // Three side-0 officers are listed before the counter, which then starts with base 3 and goal 3.
  // The second number after the objective in action 40 picks the list: 0 stores 4 as a small
  // point, 1 stores 6 as a large one.
  Run({{39, 5, 1, 1}, {39, 5, 2, 1}, {39, 5, 3, 1},
       {44, 5, 0, 0, 0, 0, 255, 0},  // kind 0 for side 0: base 3, goal 3
       {44, 5, 3, 0, 9, 0, 255, 0},  // a second counter is not stored
       {40, 5, 0, 4, 0, 1}, {40, 5, 1, 0, 6, 1}, {41, 5, 7, 8, 1}, {42, 5, 2, 3, 40, 1},
       {49, 5, 0, 2, 0, 0, 0}, {47, 5, 1, 2, 3}, {50, 5, 1, 256, 2}});
  const SObjective& o = Objective(5);
  EXPECT_EQ(o.counter.kind, 0);
  EXPECT_EQ(o.counter.base, 3);
  EXPECT_EQ(o.counter.goal, 3);
  EXPECT_EQ(o.smallPoints[0], 4);
  EXPECT_EQ(o.largePoints[0], 6);
  EXPECT_EQ(o.cells[0].x, 7);
  EXPECT_EQ(o.cellValues[0], 40);
  // Entries go by position in the list, not by officer id: officer 2 was added second, so action
  // 49 switches off entry 1.
  EXPECT_FALSE(IsObjectiveOfficerEntryEnabled(o, 1));
  EXPECT_EQ(o.displayOfficers[2], 3);
  EXPECT_EQ(o.ownerMode, 1);
  // The symbolic id 256 is stored as -1, while the ordinary id 2 is stored as it is.
  EXPECT_EQ(o.owners[0], -1);
  EXPECT_EQ(o.owners[1], 2);
  CBattleEventSystem::Destroy();
  // Lowering the base by 3 (mode 1).
  Run({{39, 5, 1, 1}, {39, 5, 2, 1}, {39, 5, 3, 1}, {44, 5, 0, 0, 0, 0, 255, 0}, {46, 5, 3, 1}});
  EXPECT_EQ(Objective(5).counter.base, 0);
}

// A resumed battle's running objectives go to the HUD's objective list in
// index order until one whose message cannot be formatted; objectives 20
// and 21 in their message's second form.
std::vector<std::pair<std::string, u32>>* g_objectiveLines = nullptr;

TEST_F(EventFamilies, TheRestoredDisplayListsTheRunningObjectivesUpToTheFirstWithoutAText) {
  std::vector<std::pair<std::string, u32>> lines;
  g_objectiveLines = &lines;
  hudPanelsFake.addObjectiveLine = [](const char* text, u32 k) { g_objectiveLines->emplace_back(text, k); };
  // Message 1 has two parts. Objective 20 must show the part after the mark, without the bracketed
  // prefix of the first.
  Texts({}, {}, {"Hold the gate", std::string("[1][1]Rally") + kTextPartMark + "Rally the left"});
  ASSERT_NE(Make({{}}), nullptr);
  const auto run = [&](u32 k, u8 entry) {
    Objective(k).state = eOBS_ACTIVE;
    Objective(k).messageEntry = entry;
  };
  run(2, 0);
  Objective(4).state = eOBS_SUCCEEDED;  // decided: not listed
  // Message 0 exists, so only its state can keep objective 4 off the list.
  Objective(4).messageEntry = 0;
  run(20, 1);
  EXPECT_EQ(RestoreObjectiveDisplay(), 2u);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, u32>>{{"Hold the gate", 2}, {"Rally the left", 20}}));
  lines.clear();
  // Index 9 lies between 2 and 20, so its missing text also keeps objective 20 from being listed
  // and the count falls from 2 to 1.
  run(9, 7);  // no such message: the list stops there
  EXPECT_EQ(RestoreObjectiveDisplay(), 1u);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, u32>>{{"Hold the gate", 2}}));
  // `lines` is local to this test, so the pointer must not outlive it.
  g_objectiveLines = nullptr;
}

}  // namespace
