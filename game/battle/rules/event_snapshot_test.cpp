// The event snapshot written by one system and read back into a fresh one
// of the same kind: states, cache bytes, the running entry with its step,
// the queue in level order, the HUD state, pins, notices, goal slots and map
// references, and the outcome bytes.
#include "game/battle/rules/event_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/scenario_test_support.h"

namespace {

using Image = std::tuple<u32, u32, u32, u32, f32>;  // level, id, set or 2, force class, start time

// The running entry and the queue as comparable images.
std::vector<Image> Entries(IEventSystem& s) {
  // The running entry always comes first, even when empty, so the result has one element more than
  // the queue has entries.
  std::vector<Image> out;
  auto add = [&](const SEventQueueEntry& e) {
    // A null handler means that no event is running; a fixed placeholder keeps the positions of
    // the later entries comparable.
    if (!e.handler) {
      out.emplace_back(kEventNone, 0, 0, 0, 0.0f);
      return;
    }
    // Messages have the message manager itself as handler. Adding 1000 to the class keeps them
    // apart from event indexes: class 9 would show as 1009.
    if (e.handler == s.GetMessageManager()) {
      const auto* slot = static_cast<const SBattleMessageSlot*>(e.argument);
      out.emplace_back(e.kind, slot->classId + 1000, slot->a, 2, e.startTime);
      return;
    }
    // The set is read from the fire record and not from the event's own set, so a difference
    // between the two after a restore shows up here.
    const auto* event = static_cast<const CBattleEvent*>(e.handler);
    out.emplace_back(e.kind, event->index, event->fire.setIndex, event->fire.forceClass, e.startTime);
  };
  add(*s.GetRunningEntry());
  SEventQueueEntry e;
  // GetEntry returns false past the last entry, which ends the loop.
  for (u32 n = 0; s.GetQueue()->GetEntry(n, &e); ++n) add(e);
  return out;
}

// Pushes one event at the level given by its kind. The assertion only leaves this helper, so the
// calling test goes on after a failure.
void Queue(IEventSystem& s, u32 set, u32 index, u32 forceClass, f32 time) {
  CBattleEvent* e = s.GetEventSet(set)->GetEvent(index);
  e->context = {s.GetEventSet(set), s.GetActionRunner(), s.GetConditionCache()};
  e->fire = {index, forceClass, set, 0};
  ASSERT_TRUE(s.GetQueue()->Push(e->kind, e, &e->context, time));
}

// Three events per set: kinds 1, 4 and 4 (with two conditions each).
std::vector<::test::EventSpec> Events() {
  // Three events with two conditions each make six conditions per set, so two sets use the 12
  // cache bytes that Fill writes.
  return {{.kind = 1, .conditions = {{0}, {0}}, .actions = {{0}, {0}, {0}}},
          {.kind = 4, .conditions = {{0}, {0}}, .actions = {{0}}},
          {.kind = 4, .conditions = {{0}, {0}}, .actions = {{0}}}};
}

// Fills a system: states, cache bytes, a running event at step 2, queued
// events of both sets and a message.
void Fill(IEventSystem& s) {
  // The counter runs on across the sets: with two sets of three events, set 0 gets 1, 2, 3 and set
  // 1 gets 4, 5, 6. A mix-up of sets or events therefore changes the values.
  u8 state = 1;
  for (u32 i = 0; i < s.GetEventSetCount(); ++i)
    for (u32& w : s.GetEventSet(i)->states) w = state++;
  // Bytes 0x40 to 0x4B, one for each condition of two sets; the next byte stays untouched and is
  // expected to be 0 after a restore.
  for (u32 k = 0; k < 12; ++k) s.GetConditionCache()->results[k] = static_cast<u8>(0x40 + k);
  CBattleEvent* running = s.GetEventSet(1)->GetEvent(0);
  running->context = {s.GetEventSet(1), s.GetActionRunner(), s.GetConditionCache()};
  running->fire = {0, 3, 1, 0};
  const SEventQueueEntry entry{running->kind, running, &running->context, 12.5f, nullptr};
  s.SetRunningEntry(&entry);
  // Event 0 has three actions, so cursor 2 stands on the last one. The snapshot keeps it as the
  // running step.
  s.GetActionRunner()->queuedCursor = 2;
  // Pushed out of level order on purpose of the comparison: the third push is of kind 1 and so
  // comes before the two kind 4 events, although its start time is later.
  Queue(s, 0, 2, 1, 3.0f);
  Queue(s, 1, 1, 4, 4.0f);
  Queue(s, 0, 0, 0, 5.0f);
  SBattleMessageSlot* slot = s.GetMessageManager()->TakeFreeSlot();
  *slot = {nullptr, 9, 4, 77, 1, 2, 3, 4, 5};
  ASSERT_TRUE(s.GetQueue()->Push(4, s.GetMessageManager(), slot, 6.0f));
}

class EventSnapshot : public ::test::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
    // The fill value shows which bytes a writer touched, and the 64 extra bytes catch writes past
    // the end.
    block.assign(kEventSnapshotSize + 64, 0xEE);
  }
  void TearDown() override {
    // The battle system was created on the environment's heaps, so it goes before the base class
    // tears them down.
    CBattleEventSystem::Destroy();
    ScenarioTest::TearDown();
  }
  // Replaces any battle system by a fresh one whose sets all come from the same three-event file.
  // Returns null when creation or set-up fails.
  CBattleEventSystem* MakeBattle(u32 sets) {
    CBattleEventSystem::Destroy();
    if (!CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {128, 10, 64})) return nullptr;
    // The spans below view this member and not a local, so the file bytes outlive the call and a
    // test can set up another system from them.
    files.assign(sets, ::test::BuildEventFixture(Events()));
    std::vector<std::span<const u8>> spans(files.begin(), files.end());
    return GetBattleEventSystem()->SetUp(spans) ? GetBattleEventSystem() : nullptr;
  }

  std::vector<u8> block;
};

TEST_F(EventSnapshot, ABattleSystemReadsBackWhatItWrote) {
  g_BattleGlobals.gameMode = 1;
  CBattleEventSystem* s = MakeBattle(2);
  ASSERT_NE(s, nullptr);
  Fill(*s);
  g_pBattleEventHudState->Data().counters[3] = 1234;
  g_pBattleEventHudState->AddOfficerAlert(4, 1);
  g_pBattleEventHudState->AddOfficerAlert(5, 0);
  SBattleNotice notice{};
  notice.kind = 1;
  std::strcpy(notice.text, "a notice");
  // Three copies move the write index to 3 and put the last one in record 2, which are the two
  // places checked after the restore.
  for (int i = 0; i < 3; ++i) AppendNotice(notice);
  *s->GetGoalSlot(3) = {1, 2, 3, 4.0f, 5, 6, 7};
  g_pBattleTextManager->PendingMapRefs().count = 2;
  g_pBattleTextManager->PendingMapRefs().refs[1].id = 55;
  const std::vector<Image> before = Entries(*s);
  // The running entry, three queued events and one message.
  ASSERT_EQ(before.size(), 5u);

  ASSERT_EQ(WriteBattleEventPart(block.data(), block.data() + block.size()), block.data() + kEventSnapshotSize);
  EXPECT_EQ(block[kEventSnapshotSize], 0xEE) << "nothing written past the block";
  EXPECT_EQ(block[kSnapRunningStep], 2);
  EXPECT_EQ(block[kSnapNoticeIndex], 3);
  EXPECT_EQ(block[kSnapOutcome], kOutcomeNone);
  // One byte too few gives null instead of a shortened part.
  EXPECT_EQ(WriteBattleEventPart(block.data(), block.data() + kEventSnapshotSize - 1), nullptr) << "no room";

  // The restore goes into a new system, so states, cache and queue can only come from the block.
  // The notice history is emptied for the same reason.
  s = MakeBattle(2);
  ASSERT_NE(s, nullptr);
  ResetNoticeHistory();
  u32 outcomes = 0;
  static u32* seen = &outcomes;
  // The hook captures nothing and reaches the local count through the static pointer.
  s->Hooks().onOutcome = [](u32, u32, u32) { ++*seen; };
  RestoreEventSnapshotFrom(block.data(), *s);
  EXPECT_EQ(outcomes, 0u) << "outcome 2 leaves SetOutcome uncalled";
  EXPECT_EQ(s->GetEventSet(0)->states, (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(s->GetEventSet(1)->states, (std::vector<u32>{4, 5, 6}));
  for (u32 k = 0; k < 12; ++k) EXPECT_EQ(s->GetConditionCache()->results[k], 0x40 + k);
  EXPECT_EQ(s->GetConditionCache()->results[12], 0);
  EXPECT_EQ(Entries(*s), before) << "running entry, then the queue level by level";
  EXPECT_EQ(s->GetActionRunner()->queuedCursor, 2u);
  EXPECT_EQ(g_pBattleEventHudState->Data().counters[3], 1234);
  u32 live[2] = {};  // officer alerts of side 0 and side 1
  // Only alerts with time left count, and the side test also keeps the index inside the
  // two-element array.
  for (const SHudAlert& a : g_pBattleEventHudState->Data().alerts)
    if (a.remaining >= 0.0f && a.kind == eHAK_OFFICER && a.sideFlag >= 0 && a.sideFlag <= 1) ++live[a.sideFlag];
  EXPECT_EQ(live[0], 1u) << "a short alert comes back";
  EXPECT_EQ(live[1], 0u) << "a side-1 officer alert is re-armed";
  EXPECT_STREQ(GetNoticeHistoryRecord(2)->text, "a notice");
  EXPECT_EQ(GetNoticeHistoryWriteIndex(), 3u);
  EXPECT_EQ(s->GetGoalSlot(3)->extra, 7u);
  EXPECT_EQ(g_pBattleTextManager->PendingMapRefs().refs[1].id, 55u);

  // Outcome 0 calls SetOutcome with notify.
  block[kSnapOutcome] = kOutcomeVictory;
  // Zeroes the running image and all queue images behind it, so this second restore brings back no
  // entries and the outcome is what matters.
  std::memset(block.data() + kSnapRunning, 0, kSnapImageSize * (1 + kSnapQueueImages));
  s = MakeBattle(2);
  // Encodes outcome and notify in one number: outcome 0 with notify 1 adds 10 * 1 + 1 = 11. A
  // second call, another outcome or a missing notify would give a different sum.
  s->Hooks().onOutcome = [](u32 o, u32, u32 notify) { *seen += 10 * (o + 1) + notify; };
  RestoreEventSnapshotFrom(block.data(), *s);
  EXPECT_EQ(outcomes, 11u);
  EXPECT_EQ(s->GetOutcome(), kOutcomeVictory);
}

TEST_F(EventSnapshot, StoredIndexesAreCheckedAndSetTwoRestoresAsZero) {
  g_BattleGlobals.gameMode = 1;
  CBattleEventSystem* s = MakeBattle(3);
  ASSERT_NE(s, nullptr);
  // The one valid entry: event 1 of the third set, with force class 2.
  Queue(*s, 2, 1, 2, 1.0f);
  ASSERT_NE(CaptureEventSnapshot(block.data(), *s), nullptr);
  u8* images = block.data() + kSnapQueue;
  // A copy of the image naming event 9 (past the set), one naming set 3 and
  // a message of class 25: all dropped.
  std::memcpy(images + kSnapImageSize, images, kSnapImageSize);
  // Byte 4 of an event image is the event index. Each set holds three events, so 2 is the last
  // valid value.
  images[kSnapImageSize + 4] = 9;
  std::memcpy(images + 2 * kSnapImageSize, images, kSnapImageSize);
  // Byte 6 is the set. Three sets are loaded, so 3 is the first value outside.
  images[2 * kSnapImageSize + 6] = 3;
  images[3 * kSnapImageSize] = 1;
  images[3 * kSnapImageSize + 1] = 1;
  images[3 * kSnapImageSize + 3] = 2;
  // In a message image the same byte 4 holds the message class.
  images[3 * kSnapImageSize + 4] = 25;
  s = MakeBattle(3);
  RestoreEventSnapshotFrom(block.data(), *s);
  const std::vector<Image> entries = Entries(*s);
  // The placeholder of the empty running entry and the one valid event.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], Image(4, 1, 0, 2, 1.0f)) << "set 2's event, its fire record's set index 0";
  // All 64 slots are free, so the rejected message holds none.
  EXPECT_EQ(s->GetMessageManager()->CountFreeSlots(), 64u);
}

TEST_F(EventSnapshot, AFullPoolDropsTheRest) {
  g_BattleGlobals.gameMode = 1;
  CBattleEventSystem* s = MakeBattle(2);
  ASSERT_NE(s, nullptr);
  Fill(*s);
  ASSERT_NE(CaptureEventSnapshot(block.data(), *s), nullptr);
  CBattleEventSystem::Destroy();
  // The first number sizes the queue's entry pool: one place here, against 128 when the snapshot
  // was taken. The 64 message slots stay the same, so only the queue runs out.
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {1, 10, 64}));
  const std::span<const u8> two[] = {files[0], files[1]};
  ASSERT_TRUE(GetBattleEventSystem()->SetUp(two));
  RestoreEventSnapshotFrom(block.data(), *GetBattleEventSystem());
  const std::vector<Image> entries = Entries(*GetBattleEventSystem());
  // The running entry is kept outside the pool and does not use up its single place.
  ASSERT_EQ(entries.size(), 2u) << "the running entry and the one place of the pool";
  EXPECT_EQ(entries[1], Image(1, 0, 0, 0, 5.0f)) << "the first image, level 1";
  EXPECT_EQ(GetBattleEventSystem()->GetMessageManager()->CountFreeSlots(), 64u) << "the dropped message's slot is back";
}

TEST_F(EventSnapshot, AScenarioSystemKeepsItsPinsAndNoGoalSlots) {
  CScenarioEventSystem* s = Make({Events(), Events()});
  ASSERT_NE(s, nullptr);
  Fill(*s);
  s->Pins().AddOfficerPin(5, true);
  s->Pins().Data().flags = 2;
  s->Pins().Data().blackoutFade = 0.75f;
  const std::vector<Image> before = Entries(*s);
  ASSERT_EQ(WriteScenarioEventPart(block.data(), block.data() + block.size()), block.data() + kEventSnapshotSize);
  // The buffer was filled with 0xEE, so zeros prove that the writer clears this range and does not
  // just skip it.
  for (u32 k = kSnapGoals; k < kSnapRunningStep - 2; ++k) ASSERT_EQ(block[k], 0) << "goal and map-reference bytes";
  EXPECT_EQ(block[kSnapPendingOutcome], 0) << "the scenario system answers 0";

  s = Make({Events(), Events()});
  ASSERT_NE(s, nullptr);
  RestoreEventSnapshotFrom(block.data(), *s);
  EXPECT_EQ(Entries(*s), before);
  EXPECT_EQ(s->GetEventSet(1)->states, (std::vector<u32>{4, 5, 6}));
  // An officer pin keeps the officer's index as its first target value.
  EXPECT_EQ(s->Pins().Data().pins[0].target[0], 5u);
  EXPECT_EQ(s->Pins().Data().flags, 2u);
  EXPECT_EQ(s->Pins().Data().blackoutFade, 0.75f);
  EXPECT_EQ(s->GetOutcome(), kOutcomeNone);
}

TEST_F(EventSnapshot, AnEmptySystemWritesAnEmptyPart) {
  u8* out = block.data();
  // Returning the start pointer means an empty part, unlike null, which means that the part did
  // not fit.
  EXPECT_EQ(WriteScenarioEventPart(out, out + block.size()), out) << "no system";
  EXPECT_EQ(WriteBattleEventPart(out, out + block.size()), out);
  // A system without sets counts as empty too, and the check below shows that not even the first
  // byte was written.
  ASSERT_NE(Make({}), nullptr);
  EXPECT_EQ(WriteScenarioEventPart(out, out + block.size()), out) << "no event set";
  EXPECT_EQ(block[0], 0xEE);
  EXPECT_EQ(CaptureEventSnapshot(nullptr, *GetScenarioEventSystem()), nullptr);
}

TEST_F(EventSnapshot, ARestoreWithoutACurrentSequenceRestoresNothing) {
  CScenarioEventSystem* s = Make({Events()});
  ASSERT_NE(s, nullptr);
  RestoreEventSnapshot(s);  // no scene queue: no current sequence
  // The states and the running entry are still those of a fresh system, so the call left quietly
  // without a partial restore.
  EXPECT_EQ(s->GetEventSet(0)->states, (std::vector<u32>{0, 0, 0}));
  EXPECT_EQ(s->GetRunningEntry()->handler, nullptr);
}

}  // namespace
