/*
 * Drives the event system with small hand-built event files and reads the result from the letters
 * their actions leave in a string. The fixture's Make creates the one global system, builds a file
 * from event specs, passes it to SetUp and installs the action callback that writes the string. A
 * typical test then sets counters, HUD blocking, battle flags or the clock, calls Update and
 * compares the string, the event states and the outcome. Hooks and callbacks are plain function
 * pointers, so what they touch sits in globals or statics. The game mode and the line file must be
 * in place before Make, and the system goes before the base fixture's TearDown.
 */
#include "game/battle/rules/battle_event_system.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/event/event_marker_list.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// The letters of the actions performed, in the order they ran, so one string comparison checks
// both which actions ran and their order.
struct ActionLog {
  std::string text;
};
// The action callback cannot capture the fixture, so it reaches the log through this pointer,
// which is set only between SetUp and TearDown.
ActionLog* g_actionLog = nullptr;

class BattleEventSystemTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    // The one-argument SetUp reads files in the form of the battle's game mode, and the fixture
    // files are in the form of modes 1-3.
    g_BattleGlobals.gameMode = 1;
    g_actionLog = &log;
  }
  void TearDown() override {
    // The system was given the env heaps, so it is destroyed before RulesTest::TearDown. Some
    // tests have already destroyed it by then, so this call must also work with no system left.
    CBattleEventSystem::Destroy();
    g_actionLog = nullptr;
    RulesTest::TearDown();
  }
  // Returns null when either Create or SetUp fails, so tests assert on the result first. Ten
  // levels give the event kinds 0-9 one queue level each; a small `capacity` lets a test fill the
  // pool.
  CBattleEventSystem* Make(const std::vector<::test::EventSpec>& events, u32 capacity = 128) {
    if (!CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {capacity, 10, 64})) return nullptr;
    // The bytes stay in the fixture so that a test can compare raw words with what the system
    // kept. The file has 4 officer placements and one area holding the cell x 3, z 2.
    file = ::test::BuildEventFixture(events, 4, {{3, 2}});
    const std::span<const u8> files[] = {file};
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s->SetUp(files)) return nullptr;
    // Each action writes its first parameter as a letter.
    s->GetActionRunner()->perform = [](const SEventAction& a, const CBattleEvent&, u32, u32, bool) {
      g_actionLog->text += static_cast<char>(a.p[0]);
    };
    return s;
  }
  static std::vector<u16> Act(char c) { return {1, static_cast<u16>(c)}; }
  // The record stores the constant before the operator, unlike the argument order here: Counter(0,
  // 2, 1) gives {24, 0, 1, 2}, which holds once counter 0 is 1.
  static std::vector<u16> Counter(u16 n, u16 op, u16 constant) { return {24, n, constant, op}; }

  ActionLog log;
  std::vector<u8> file;
};

TEST_F(BattleEventSystemTest, LoadsEventsLayoutAndAreasFromTheFile) {
  ::test::EventSpec e0{.skip = 1, .kind = 3, .flags = 4, .conditions = {{49, 0}}, .actions = {}};
  ::test::EventSpec e1{.kind = 2, .conditions = {{255, 2}, {49, 0}, {31, 1}}, .actions = {Act('a'), Act('b')}};
  CBattleEventSystem* s = Make({e0, e1});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetEventSetCount(), 1u);
  EXPECT_EQ(s->GetEventSet(1), nullptr);
  CBattleEventSet* set = s->GetEventSet(0);
  ASSERT_EQ(set->EventCount(), 2u);
  EXPECT_EQ(set->events[0].skip, 1u);
  EXPECT_EQ(set->events[0].flags, 4u);
  EXPECT_EQ(set->events[1].kind, 2u);
  // Condition indexes run on through the whole set: event 0 has one condition, so event 1 starts
  // at 1. The total is 1 + 3 = 4, as the node record 255 counts like the others.
  EXPECT_EQ(set->events[1].conditionBase, 1u);
  EXPECT_EQ(set->conditionTotal, 4u);
  ASSERT_EQ(set->events[1].actions.size(), 2u);
  EXPECT_EQ(set->events[1].actions[1].p[0], 'b');
  const SEventLayout* l = s->GetFirstEventData();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(s->PlacementCount(), 4u);
  EXPECT_EQ(s->FirstPlayerOfficer(), 2u);
  ASSERT_NE(GetLayoutRecordA(l, 3), nullptr);
  EXPECT_EQ((*GetLayoutRecordA(l, 3))[0], 103);
  EXPECT_EQ(GetLayoutRecordA(l, 4), nullptr);
  EXPECT_EQ(GetLayoutRecordC(l, 0), nullptr);
  EXPECT_EQ((*GetLayoutRecordB(l, 0))[7], 3);
  EXPECT_EQ((*GetLayoutRecordB(l, 0))[8], 2);
  EXPECT_TRUE(IsCellInArea(l, 0, 3, 2));
  // The swapped cell must be outside, which catches x and z being exchanged in the bit lookup.
  // Area 32 is one past the last of the 32 rows and answers false.
  EXPECT_FALSE(IsCellInArea(l, 0, 2, 3));
  EXPECT_FALSE(IsCellInArea(l, 32, 3, 2));
  // Raw words of the first set's file: its header's, and none past those kept.
  u32 word = 0;
  // Word 1 is the four bytes at offset 4. Word 16, read below, is at byte 64, the first one after
  // the 16-word header.
  ASSERT_TRUE(s->GetFirstEventWord(1, &word));
  u32 layoutOffset = 0;
  std::memcpy(&layoutOffset, file.data() + 4, 4);
  EXPECT_EQ(word, layoutOffset);
  ASSERT_TRUE(s->GetFirstEventWord(16, &word));
  u32 raw = 0;
  std::memcpy(&raw, file.data() + 64, 4);
  EXPECT_EQ(word, raw);
  // Words 0-31 are kept, so index 32 is the first to be refused.
  EXPECT_FALSE(s->GetFirstEventWord(CBattleEventSet::kHeadWords, &word));
}

// The system makes the event marker list with itself and frees it with
// itself; a list made before it is not its own and stays.
TEST_F(BattleEventSystemTest, MakesTheEventMarkerListUnlessOneExists) {
  ASSERT_NE(Make({{}}), nullptr);
  ASSERT_NE(g_pEventMarkerList, nullptr);
  g_pEventMarkerList->Set(4, kEventMarkerShown);
  EXPECT_TRUE(HasEventMarker(4));
  CBattleEventSystem::Destroy();
  EXPECT_EQ(g_pEventMarkerList, nullptr);
  EXPECT_FALSE(HasEventMarker(4));

  ASSERT_TRUE(CreateEventMarkerList(&env.mainHeap));
  CEventMarkerList* const own = g_pEventMarkerList;
  ASSERT_NE(Make({{}}), nullptr);
  EXPECT_EQ(g_pEventMarkerList, own);
  CBattleEventSystem::Destroy();
  EXPECT_EQ(g_pEventMarkerList, own);
  // The system left this list in place because it did not make it, so the test has to free it.
  DestroyEventMarkerList();
}

TEST_F(BattleEventSystemTest, RefusesMalformedFiles) {
  const std::vector<u8> good = ::test::BuildEventFixture({{.conditions = {{49, 0}}, .actions = {Act('a')}}}, 2);
  // The unchanged file must build first; otherwise the nulls below would prove nothing about the
  // single change made in each case.
  ASSERT_NE(CBattleEventSet::Build(good, 1), nullptr);
  // Header word 3, at byte 12, holds the offset of the event table. The table starts with the
  // event count, followed by one offset word per event.
  const u32 table = [&] {
    u32 v;
    std::memcpy(&v, good.data() + 12, 4);
    return v;
  }();
  struct Case {
    const char* what;
    std::vector<u8> bytes;
  };
  std::vector<Case> cases;
  // 40 bytes end inside the 64-byte header.
  cases.push_back({"short header", std::vector<u8>(good.begin(), good.begin() + 40)});
  cases.push_back({"cut inside the events", std::vector<u8>(good.begin(), good.begin() + table + 20)});
  auto bad = good;
  ::test::PutWord(bad, table, 0x40000000);
  cases.push_back({"event count past the file", bad});
  bad = good;
  ::test::PutWord(bad, table + 4, 0xFFFFFF00);
  cases.push_back({"entry offset past the file", bad});
  bad = good;
  // With one event the count and its offset take 8 bytes, so the entry begins at table + 8, and
  // its kind is the byte 8 further on.
  bad[table + 8 + 8] = 10;
  cases.push_back({"kind above 9", bad});
  bad = good;
  ::test::PutWord(bad, 12, 0xFFFFFFFE);
  cases.push_back({"table offset past the file", bad});
  bad = good;
  u32 layout;
  std::memcpy(&layout, good.data() + 4, 4);
  ::test::PutWord(bad, layout, 0x10000000);
  cases.push_back({"layout count past the file", bad});
  for (const Case& c : cases) EXPECT_EQ(CBattleEventSet::Build(c.bytes, 1), nullptr) << c.what;
}

TEST_F(BattleEventSystemTest, SetUpRefusesMoreConditionsThanTheCacheHolds) {
  ::test::EventSpec big{.conditions = std::vector<std::vector<u16>>(255, {49, 0})};
  // Create is called directly because Make would return null for a failure of either step, and
  // here Create must succeed while SetUp fails.
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  // Ten events of 255 conditions make 2550, above the cache's 2304; nine would make 2295 and still
  // fit.
  file = ::test::BuildEventFixture(std::vector<::test::EventSpec>(10, big));
  const std::span<const u8> files[] = {file};
  EXPECT_FALSE(GetBattleEventSystem()->SetUp(files));
}

TEST_F(BattleEventSystemTest, QueueRunsHigherKindsFirstAndOneActionPerStep) {
  // Events 0 and 1 (kind 2) fire in the first frame, event 2 (kind 5) once
  // counter 0 is 1; the queue runs each event's actions one per step.
  CBattleEventSystem* s = Make({
      {.kind = 2, .actions = {Act('a'), Act('b')}},
      {.kind = 2, .actions = {Act('c')}},
      {.kind = 5, .conditions = {Counter(0, 2, 1)}, .actions = {Act('x'), Act('y')}},
  });
  ASSERT_NE(s, nullptr);
  // Hold the queue in the first frame so that all three wait together.
  g_pBattleEventHudState->Data().counters[0] = 1;
  g_BattleGlobals.flags |= eBF_REQUEST;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "");
  g_BattleGlobals.flags &= ~u64{eBF_REQUEST};
  CBattleEventSet* set = s->GetEventSet(0);
  // Nothing was tested while held.
  EXPECT_EQ(set->GetState(0), 0u);
  s->Update(0.1f);
  // One Update keeps stepping until the queue is empty or held. Kind 5 goes first although it is
  // last in the file; the two events of kind 2 follow in the order they fired.
  EXPECT_EQ(log.text, "xyabc");
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(set->GetState(i), eES_STARTED | eES_FINISHED) << i;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "xyabc");  // started events never fire again
}

// The message windows' timers run down with the frames, even while the queue is held.
TEST_F(BattleEventSystemTest, MessageWindowTimersRunWhileHeld) {
  CBattleEventSystem* s = Make({{.kind = 1, .actions = {Act('a')}}});
  ASSERT_NE(s, nullptr);
  CBattleMessageManager* m = s->GetMessageManager();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->StartWindowTimer(3, 0));
  g_BattleGlobals.flags |= eBF_REQUEST;
  // 49 frames of 0.1 come to about 4.9 and the frame of 0.2 passes 5. The margin on both sides
  // keeps rounding in the summed steps from deciding the test.
  for (u32 i = 0; i < 49; ++i) s->Update(0.1f);
  EXPECT_TRUE(m->IsWindowTimerRunning(3, 0));
  s->Update(0.2f);
  EXPECT_FALSE(m->IsWindowTimerRunning(3, 0));
  g_BattleGlobals.flags &= ~u64{eBF_REQUEST};
}

TEST_F(BattleEventSystemTest, StepsStopWhileTheHudBlocksAndResumeWhereTheyWere) {
  CBattleEventSystem* s = Make({{.kind = 1, .actions = {Act('a'), Act('b'), Act('c')}}});
  ASSERT_NE(s, nullptr);
  static int blockAfter;
  blockAfter = 2;
  // The HUD is asked once before a step: the calls see 2, 1 and 0, so two steps pass and the third
  // is blocked. The entry then stays in the running block with its cursor on 'c'.
  hudMessagesFake.hudBlocking = [] { return blockAfter-- <= 0; };
  s->Update(0.1f);
  EXPECT_EQ(log.text, "ab");
  EXPECT_EQ(s->GetRunningEntry()->kind, 1u);
  hudMessagesFake.hudBlocking = nullptr;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "abc");
  EXPECT_EQ(s->GetRunningEntry()->kind, kEventNone);
}

TEST_F(BattleEventSystemTest, LapsedEventIsDroppedAndFiresAgainLater) {
  CBattleEventSystem* s = Make({
      {.kind = 3, .conditions = {{24, 0, 1, 2, 1}}, .actions = {Act('a')}},  // counter 0 == 1, rechecked
  });
  ASSERT_NE(s, nullptr);
  static u32 dropped;
  dropped = 0;
  s->Hooks().onEntryDropped = [] { ++dropped; };
  g_pBattleEventHudState->Data().counters[0] = 1;
  static bool flip;
  // While this is true the event fires and is queued but cannot start, which leaves a frame in
  // which its condition can lapse.
  flip = true;
  // The HUD blocks the first frame after the firing; meanwhile the counter moves on.
  hudMessagesFake.hudBlocking = [] { return flip; };
  s->Update(0.1f);
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), eES_QUEUED);
  g_pBattleEventHudState->Data().counters[0] = 2;
  flip = false;
  s->Update(0.1f);
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(log.text, "");
  // Dropping the entry clears the queued bit as well. If the bit stayed, the event would count as
  // fired and could not fire again when the counter returns to 1.
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), 0u);
  g_pBattleEventHudState->Data().counters[0] = 1;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "a");
}

// `skip` counts the following events that depend on an entry: event 0 covers event 1 and event 2
// covers event 3. Event 4 has no conditions and would fire at once but for its disabled flag.
TEST_F(BattleEventSystemTest, SkipsSubordinatesOfFailedEventsAndGates) {
  CBattleEventSystem* s = Make({
      {.skip = 1, .flags = eEF_GATE, .conditions = {Counter(0, 2, 1)}},
      {.kind = 1, .actions = {Act('g')}},
      {.skip = 1, .kind = 1, .conditions = {Counter(1, 2, 1)}, .actions = {Act('p')}},
      {.kind = 1, .actions = {Act('s')}},
      {.kind = 1, .flags = eEF_DISABLED, .actions = {Act('d')}},
  });
  ASSERT_NE(s, nullptr);
  s->Update(0.1f);
  EXPECT_EQ(log.text, "");
  g_pBattleEventHudState->Data().counters[0] = 1;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "g");
  g_pBattleEventHudState->Data().counters[1] = 1;
  s->Update(0.1f);
  // Event 3 has no conditions of its own, yet it waited for event 2. It then fires in the same
  // pass as event 2, behind it in the queue.
  EXPECT_EQ(log.text, "gps");
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), 0u);  // a gate never fires
}

TEST_F(BattleEventSystemTest, VictoryEndsTheBattleAfterItsActions) {
  CBattleEventSystem* s = Make({
      {.kind = kEventKindVictory, .conditions = {Counter(0, 2, 1)}, .actions = {Act('v'), Act('w')}},
      {.kind = 1, .conditions = {Counter(1, 2, 1)}, .actions = {Act('n')}},
  });
  ASSERT_NE(s, nullptr);
  g_pBattleEventHudState->Data().timers[3].active = 1;
  g_pBattleEventHudState->Data().counters[0] = 1;
  static u32 outcomeSeen;
  // 99 is no outcome, so the later check shows that the hook really ran; victory is 0 and a zeroed
  // variable would look the same.
  outcomeSeen = 99;
  s->Hooks().onOutcome = [](u32 o, u32, u32) { outcomeSeen = o; };
  s->Update(0.1f);
  EXPECT_EQ(log.text, "vw");
  EXPECT_EQ(g_BattleGlobals.result, 0u);
  EXPECT_EQ(g_pBattleEventHudState->Data().timers[3].active, 0u);
  EXPECT_EQ(s->GetOutcome(), kOutcomeVictory);
  EXPECT_EQ(s->GetPendingOutcome(), kOutcomeVictory);
  EXPECT_EQ(s->IsOutcomeChangePending(), 0u);
  EXPECT_EQ(outcomeSeen, kOutcomeVictory);
  // True means that an outcome is in effect: victory 0 and defeat 1 are below kOutcomeNone, 2.
  EXPECT_TRUE(s->IsPhaseActive());
  // No event is tested once the outcome is in effect.
  g_pBattleEventHudState->Data().counters[1] = 1;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "vw");
}

TEST_F(BattleEventSystemTest, DefeatInTheSameFrameWinsOverVictory) {
  CBattleEventSystem* s = Make({
      {.kind = kEventKindVictory, .actions = {Act('v')}},
      {.kind = kEventKindDefeat, .actions = {Act('d'), Act('e')}},
  });
  ASSERT_NE(s, nullptr);
  s->Update(0.1f);
  // The victory comes first in the file and fires first, so the defeat has to replace a pending
  // outcome that is already set.
  EXPECT_EQ(s->GetPendingOutcome(), kOutcomeDefeat);
  EXPECT_EQ(g_BattleGlobals.result, 2u);
  // The defeat runs first and ends the battle once no entry runs; the
  // victory never comes up.
  EXPECT_EQ(log.text, "de");
  EXPECT_EQ(s->GetOutcome(), kOutcomeDefeat);
  EXPECT_EQ(s->OutcomeEventDone(), 1u);
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), eES_QUEUED);
}

TEST_F(BattleEventSystemTest, AskedForDefeatFinishesEventsHoldingActionHundredUnrun) {
  CBattleEventSystem* s = Make({
      {.kind = 2, .actions = {Act('q'), {kEventActionEndOnDefeat}}},
      {.kind = 1, .actions = {Act('r')}},
  });
  ASSERT_NE(s, nullptr);
  hudMessagesFake.hudBlocking = [] { return true; };
  // Both events are queued under the blocked HUD before defeat is asked for, so the action 100
  // rule is applied to an entry that is already waiting.
  s->Update(0.1f);
  hudMessagesFake.hudBlocking = nullptr;
  s->SetPendingOutcome(kOutcomeDefeat);
  s->Update(0.1f);
  EXPECT_EQ(log.text, "r");
  // The event counts as finished although 'q' never ran, and the cursor is back at 0 so that the
  // next queued event starts with its first action.
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), eES_STARTED | eES_FINISHED);
  EXPECT_EQ(s->GetActionRunner()->queuedCursor, 0u);
}

TEST_F(BattleEventSystemTest, VictoryAfterARecordedDefeatChangesNothing) {
  CBattleEventSystem* s = Make({{.kind = kEventKindVictory, .actions = {Act('v')}}});
  ASSERT_NE(s, nullptr);
  // A result of 2 stands for a recorded defeat. Together with the test above, this makes defeat
  // win whichever of the two comes first.
  g_BattleGlobals.result = 2;
  s->HandleOutcomeKind(kEventKindVictory);
  EXPECT_EQ(s->GetPendingOutcome(), kOutcomeNone);
  EXPECT_EQ(g_BattleGlobals.result, 2u);
}

TEST_F(BattleEventSystemTest, StartPassRunsStartUpEventsAtOnceAndPreparatoryPassForgetsThem) {
  CBattleEventSystem* s = Make({
      {.flags = eEF_START_UP, .actions = {Act('s')}},
      {.kind = 1, .actions = {Act('f')}},
  });
  ASSERT_NE(s, nullptr);
  s->RunPreparatoryPass();
  EXPECT_EQ(log.text, "s");
  // The preparatory pass ran the event but cleared its started and finished bits; with them left
  // set, the start pass could not run it a second time.
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), 0u);
  s->RunStartPass();
  EXPECT_EQ(log.text, "ss");
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), eES_STARTED | eES_FINISHED);
  EXPECT_EQ(s->GetEventSet(0)->GetState(1), 0u);  // ordinary events wait for the frame
  EXPECT_EQ(g_pBattleEventHudState->Data().timers[0].active, 1u);
}

TEST_F(BattleEventSystemTest, FullPoolOfEventsKeepsAnOrdinaryEventFiredWithoutEntry) {
  CBattleEventSystem* s = Make({{.kind = 3, .actions = {Act('a')}}, {.kind = 3, .actions = {Act('b')}}}, 1);
  ASSERT_NE(s, nullptr);
  hudMessagesFake.hudBlocking = [] { return true; };
  s->Update(0.1f);
  EXPECT_EQ(s->GetEventSet(0)->GetState(0), eES_QUEUED);
  // The queued bit therefore does not prove that an entry exists. It also keeps the event from
  // being tested again, so 'b' is still missing after the HUD is released.
  EXPECT_EQ(s->GetEventSet(0)->GetState(1), eES_QUEUED);  // fired, no entry
  SEventQueueEntry e;
  EXPECT_TRUE(s->GetQueue()->GetEntry(0, &e));
  EXPECT_FALSE(s->GetQueue()->GetEntry(1, &e));
  hudMessagesFake.hudBlocking = nullptr;
  s->Update(0.1f);
  EXPECT_EQ(log.text, "a");
}

TEST_F(BattleEventSystemTest, QueueDropsOnlyLowerMessagesForOrdinaryKinds) {
  CBattleEventSystem* s = Make({});
  ASSERT_NE(s, nullptr);
  // A separate queue of two entries, so the pool can be filled without touching the system's own.
  // The test must destroy it with the same heap.
  CEventQueue* q = CEventQueue::Create(&env.mainHeap, 2, 10);
  ASSERT_NE(q, nullptr);
  CBattleMessageManager* m = s->GetMessageManager();
  struct Handler final : CEventQueueHandler {
    bool RunStep(void*) override { return false; }
    u32 IsValid(void*) override { return 1; }
    void Release(void*) override { ++released; }
    u32 GetId(void*) override { return 0; }
    u32 GetStep() override { return 0; }
    int released = 0;
  } ev;
  int arg = 0;
  ASSERT_TRUE(q->Push(3, &ev, &arg, 0.0f));
  ASSERT_TRUE(q->Push(8, &ev, &arg, 0.0f));
  EXPECT_FALSE(q->Push(1, &ev, &arg, 0.0f));
  EXPECT_EQ(q->Top(), 8u);
  EXPECT_FALSE(q->DropOne(8, m));  // an event at level 3 is no message
  // Only entries of a lower level can make room, and nothing lies below level 0.
  EXPECT_FALSE(q->DropOne(0, nullptr));
  EXPECT_TRUE(q->DropOne(8, nullptr));
  // One release in all: the refused Push and the two failed DropOne calls must leave the handler
  // alone.
  EXPECT_EQ(ev.released, 1);
  SEventQueueEntry out;
  ASSERT_TRUE(q->PopTop(&out));
  EXPECT_EQ(out.kind, 8u);
  EXPECT_EQ(q->Top(), kEventNone);
  CEventQueue::Destroy(&env.mainHeap, q);
}

TEST_F(BattleEventSystemTest, DispatchedMessagesDecideLikeEvents) {
  CBattleEventSystem* s = Make({});
  ASSERT_NE(s, nullptr);
  const i32 record[7] = {0, 23, -1, -1, -1, -1, -1};
  DispatchBattleEvent(s, kEventKindDefeat, record, false);
  // No Update has run, so the outcome is settled during the dispatch itself, by the level 8, and
  // does not wait for the message's turn in the queue.
  EXPECT_EQ(s->GetPendingOutcome(), kOutcomeDefeat);
  EXPECT_EQ(g_BattleGlobals.result, 2u);
}

TEST_F(BattleEventSystemTest, StaleEntryOfLowKindIsMarkedTimedOut) {
  CBattleEventSystem* s = Make({{.kind = 0, .actions = {Act('a')}}});
  ASSERT_NE(s, nullptr);
  hudMessagesFake.hudBlocking = [] { return true; };
  g_BattleGlobals.clock = 100.0f;
  s->Update(0.1f);
  hudMessagesFake.hudBlocking = nullptr;
  g_BattleGlobals.clock = 110.5f;
  s->Update(0.1f);
  // The entry waited 10.5 on the battle clock, from 100 to 110.5. Being late only marks it; its
  // action still runs.
  EXPECT_EQ(log.text, "a");
  EXPECT_EQ(s->TimedOut(), 1u);
  EXPECT_TRUE(s->IsCurrentStale());
}

TEST_F(BattleEventSystemTest, NoticeHistoryIsARingStampedWithTheClock) {
  CBattleEventSystem* s = Make({});
  ASSERT_NE(s, nullptr);
  g_BattleGlobals.clock = 3725.9f;
  SBattleNotice n{};
  // 52 notices go into 50 slots: ids 50 and 51 overwrite slots 0 and 1, the write index ends at 52
  // - 50 = 2, and slot 2 holds the oldest notice left, id 2.
  for (u32 i = 0; i < kNoticeHistorySize + 2; ++i) {
    n.id = static_cast<i32>(i);
    AppendNotice(n);
  }
  EXPECT_EQ(GetNoticeHistoryWriteIndex(), 2u);
  EXPECT_EQ(GetNoticeHistoryRecord(1)->id, 51);
  EXPECT_EQ(GetNoticeHistoryRecord(2)->id, 2);
  // AppendNotice stamps the stored record itself, as `n` never had its clock set here, and the
  // fraction of 3725.9 is cut off, not rounded.
  EXPECT_EQ(GetNoticeHistoryRecord(2)->clock, 3725u);
  EXPECT_EQ(GetEventSoundId(9), 3335u);
  EXPECT_EQ(GetEventSoundId(10), kEventNone);
}

}  // namespace

namespace {

TEST_F(BattleEventSystemTest, ImmediateEventsRunInsideThePassWithTheirForceClass) {
  static u32 fired[3];
  CBattleEventSystem* s = Make({
      {.kind = 1, .actions = {Act('q')}},
      {.kind = 0, .flags = eEF_IMMEDIATE, .actions = {Act('i'), Act('j')}},
  });
  ASSERT_NE(s, nullptr);
  s->Hooks().onEventFired = [](u32 index, u32 forceClass, u32 set) {
    // Event 0 fires in the same pass, so the index is checked to keep it from overwriting the
    // values of the immediate event.
    if (index == 1) fired[0] = index, fired[1] = forceClass, fired[2] = set;
  };
  hudMessagesFake.hudBlocking = [] { return true; };
  s->Update(0.1f);
  EXPECT_EQ(log.text, "ij");  // the queued event waits for the HUD
  EXPECT_EQ(fired[1], 4u);    // no conditions: all forces
  EXPECT_EQ(s->GetEventSet(0)->GetState(1), eES_STARTED | eES_FINISHED);
  EXPECT_EQ(s->GetActionRunner()->immediateCursor, 0u);
}

TEST_F(BattleEventSystemTest, OfficerRecordsOfLeaders) {
  ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
  COfficer* o = g_pOfficerTable->Get(3);
  o->state = eOS_IN_USE;
  g_pForceTable->Get(2)->flags = kForceFlagActive;
  g_pForceTable->Get(2)->leader = o;
  EXPECT_EQ(GetOfficerRecord(3, 0, true), o);
  EXPECT_EQ(GetOfficerRecord(256, 2, true), o);
  // Force class 4 looks for the first force led by a player. The officer leads force 2 but has no
  // player bit yet, so nothing is found until eOS_PLAYER2 is set below.
  EXPECT_EQ(GetOfficerRecord(257, 4, false), nullptr);  // no force is led by a player
  o->state |= eOS_PLAYER2;
  EXPECT_EQ(GetOfficerRecord(257, 4, false), o);
  o->state |= eOS_DEFEATED;
  EXPECT_EQ(GetOfficerRecord(3, 0, true), nullptr);
  EXPECT_EQ(GetOfficerRecord(3, 0, false), o);
  // 144 is just past the officers 0-143 and 255 just before the leader ids 256 and 257; the gap
  // between them names nobody.
  EXPECT_EQ(GetOfficerRecord(144, 0, false), nullptr);
  EXPECT_EQ(GetOfficerRecord(255, 0, false), nullptr);
  ::test::RemoveBattleManagers();
}

TEST_F(BattleEventSystemTest, OnlineBattleHoldsLocalMessagesUnlessForced) {
  CBattleEventSystem* s = Make({});
  ASSERT_NE(s, nullptr);
  static u32 sent;
  sent = 0;
  s->Hooks().onBattleEvent = [](u32, const SBattleMessagePost&) { ++sent; };
  g_BattleGlobals.flags |= eBF_ONLINE;
  const u32 freeBefore = s->GetMessageManager()->CountFreeSlots();
  s->Dispatch(3, {2, 0, 0, 0, 0, 0, 0}, false);
  // Unforced, the message takes no slot in an online battle, yet the hook is still told, so `sent`
  // reaches 2 while only the forced call uses a slot.
  EXPECT_EQ(s->GetMessageManager()->CountFreeSlots(), freeBefore);
  s->Dispatch(3, {2, 0, 0, 0, 0, 0, 0}, true);
  EXPECT_EQ(s->GetMessageManager()->CountFreeSlots(), freeBefore - 1);
  EXPECT_EQ(sent, 2u);
}

}  // namespace
