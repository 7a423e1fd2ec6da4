// The scenario event system of the story battles: no outcome phase, the
// pins, the black-out, the scenario texts with the person lines, the
// progress entries of the officers and the officer lookup of game mode 0.
#include "game/battle/rules/scenario_event_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/scenario_test_support.h"
#include "game/data/campaign_data.h"
#include "game/data/progress_data.h"
#include "game/event/event_marker_list.h"

namespace {

// The faked services write what the system asked of them here and read from here the state they
// report back. The default fadeState of 3 is the one in which a black-out may start, so a test
// that doesn't touch it can start one at once.
struct ScenarioRecord {
  std::string actions;
  u32 fadeState = 3;
  std::vector<std::pair<bool, f32>> fades;
  std::vector<std::pair<f32, f32>> markers;
  u32 storyClass = 0;
  bool fieldEvent = false;
};
// The fakes capture nothing, so they reach the running test's record through this pointer. It is
// set in SetUp and is null again before the base class tears the system down.
ScenarioRecord* g_scenario = nullptr;

class ScenarioEventSystemTest : public ::test::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    g_scenario = &rec;
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventHudFake(s).screenFadeState = [] { return g_scenario->fadeState; };
    test::EventHudFake(s).screenFade = [](bool in, f32 seconds) { g_scenario->fades.emplace_back(in, seconds); };
    test::EventHudFake(s).hasMinimap = [] { return true; };
    test::EventHudFake(s).addHudPageEntry = [](f32 x, f32 z, u32 icon) {
      EXPECT_EQ(icon, kScenarioPinIcon);
      g_scenario->markers.emplace_back(x, z);
    };
    personsFake.charaStoryClass = [](u32) { return g_scenario->storyClass; };
    test::FieldEventsFake(s).fieldEventActive = [] { return g_scenario->fieldEvent; };
  }
  void TearDown() override {
    g_scenario = nullptr;
    ScenarioTest::TearDown();
  }
  // Each action writes its first parameter as a letter.
  void LogActions(CScenarioEventSystem* s) {
    // The replacement only logs and carries nothing out, so whatever else a test sees change, such
    // as the battle result, comes from the event system itself and not from an action.
    s->GetActionRunner()->perform = [](const SEventAction& a, const CBattleEvent&, u32, u32, bool) {
      g_scenario->actions += static_cast<char>(a.p[0]);
    };
  }

  ScenarioRecord rec;
};

// A story battle's system makes the event marker list with itself.
TEST_F(ScenarioEventSystemTest, MakesAndFreesTheEventMarkerList) {
  ASSERT_NE(Make({{{}}}), nullptr);
  ASSERT_NE(g_pEventMarkerList, nullptr);
  // TearDown calls Destroy once more, and Make calls it before the first Create, so Destroy has to
  // accept that no system exists.
  CScenarioEventSystem::Destroy();
  EXPECT_EQ(g_pEventMarkerList, nullptr);
}

TEST_F(ScenarioEventSystemTest, AVictoryRecordsTheResultAndTheEventsGoOn) {
  // Event 0 wins the battle; event 1 of the second set, and event 2 that a
  // later frame re-arms, still run.
  CScenarioEventSystem* s = Make({{{.kind = 6, .actions = {{0, 'v'}}}, {.kind = 2, .actions = {{0, 'a'}}}},
                                  {{.kind = 1, .actions = {{0, 'b'}}}}});
  ASSERT_NE(s, nullptr);
  LogActions(s);
  EXPECT_EQ(s->GetOutcome(), kOutcomeNone);
  // The winning event ends this frame's queue after its own action, so neither event 1 of the same
  // set nor the second set gets a turn: the log holds just "v".
  s->Update(1.0f / 60);
  EXPECT_EQ(g_BattleGlobals.result, 0u) << "the victory is recorded";
  EXPECT_EQ(s->GetOutcome(), kOutcomeNone);
  EXPECT_EQ(rec.actions, "v") << "a finished victory only stops the queue for this frame";
  EXPECT_EQ(s->IsOutcomeChangePending(), 0u);
  // The next frame takes up what was left, the first set before the second, which adds "a" and
  // then "b". The winning event has already run and does not fire again.
  s->Update(1.0f / 60);
  EXPECT_EQ(rec.actions, "vab");
  EXPECT_EQ(s->GetOutcome(), kOutcomeNone);
  // A re-armed event fires again after the victory.
  s->GetEventSet(0)->states[1] = 0;
  // Only the event whose state went back to 0 runs, so one "a" is added; the events "v" and "b"
  // keep their states and stay silent.
  s->Update(1.0f / 60);
  EXPECT_EQ(rec.actions, "vaba");
  SEventGoalSlot goal;
  EXPECT_EQ(s->CopyGoalSlot(&goal, 4)->messageKind, 2u) << "every goal slot is the default record";
  EXPECT_EQ(s->GetObjectiveTable(), nullptr);
}

TEST_F(ScenarioEventSystemTest, AHeldFieldEventStopsTheFrameButNotTheBlackout) {
  CScenarioEventSystem* s = Make({{{.kind = 2, .actions = {{0, 'a'}}}}});
  ASSERT_NE(s, nullptr);
  LogActions(s);
  rec.fieldEvent = true;
  s->Update(0.1f);
  EXPECT_EQ(rec.actions, "");
  // The held event was not used up: its state is as before, so the first frame without a field
  // event still runs it.
  rec.fieldEvent = false;
  s->Update(0.1f);
  EXPECT_EQ(rec.actions, "a");
}

TEST_F(ScenarioEventSystemTest, PinsRefreshFillAndRunOut) {
  ASSERT_NE(Make({{}}), nullptr);
  CScenarioPinList& pins = GetScenarioEventSystem()->Pins();
  // All 32 active: a new pin finds no place.
  for (u32 i = 0; i < kScenarioPinCount; ++i) pins.AddOfficerPin(i, true);
  // A copy by value, so the comparison below covers every slot with its time and flags. It would
  // fail if a full list gave up an old pin for the new one.
  SScenarioPinData before = pins.Data();
  pins.AddOfficerPin(99, false);
  EXPECT_EQ(std::memcmp(&before, &pins.Data(), sizeof before), 0);
  // The checks below address pins by slot number and rely on the next two pins landing in slots 0
  // and 1.
  pins.ClearPins();

  // A persistent pin keeps its time when added again; a plain one is refreshed.
  pins.AddOfficerPin(3, true);
  // Coordinates are stored as whole numbers cut toward zero: 1200.7 becomes 1200 and -40.2 becomes
  // -40. The target words are unsigned, hence the cast back to i32 when the negative one is
  // checked.
  pins.AddPositionPin(1200.7f, -40.2f, false);
  EXPECT_EQ(pins.Data().pins[1].target[0], 1200u);
  EXPECT_EQ(static_cast<i32>(pins.Data().pins[1].target[1]), -40);
  // Both pins count down, the persistent one included: its 5 seconds less 1.5 leave 3.5.
  pins.UpdatePins(1.5f);
  EXPECT_FLOAT_EQ(pins.Data().pins[0].time, 3.5f);
  pins.AddOfficerPin(3, true);
  // 1200.2 and -40.9 are cut to 1200 and -40 as well, so this finds the pin in slot 1 and
  // refreshes it instead of filling a third slot.
  pins.AddPositionPin(1200.2f, -40.9f, false);
  EXPECT_FLOAT_EQ(pins.Data().pins[0].time, 3.5f) << "persistent: kept";
  EXPECT_FLOAT_EQ(pins.Data().pins[1].time, kScenarioPinTime) << "refreshed";
  EXPECT_TRUE(pins.HasPersistentPin());
  ASSERT_EQ(rec.markers.size(), 1u) << "the officer pin's officer has no troop";
  EXPECT_FLOAT_EQ(rec.markers[0].first, 1200.0f);

  // The plain pin running out clears every pin, the persistent one too.
  pins.Data().flags = 3;
  // The step uses up the whole time of the plain pin refreshed above. The flags were set by hand
  // so that their reset with the pins can be seen.
  pins.UpdatePins(5.0f);
  for (const SScenarioPin& p : pins.Data().pins) EXPECT_EQ(p.active, 0u);
  EXPECT_EQ(pins.Data().flags, 0u);
  EXPECT_FALSE(pins.HasPersistentPin());

  // Kinds other than officer and position add nothing.
  pins.Add(2, 1, 1, false);
  EXPECT_EQ(pins.Data().pins[0].active, 0u);
}

TEST_F(ScenarioEventSystemTest, RemovingPinsMatchesTheirTargets) {
  ASSERT_NE(Make({{}}), nullptr);
  CScenarioPinList& pins = GetScenarioEventSystem()->Pins();
  // The pins take slots 0, 1 and 2 in this order. All three have 7 as the first target word, once
  // as an officer index and twice as an x coordinate, which is what the two removals below tell
  // apart.
  pins.AddOfficerPin(7, false);
  pins.AddPositionPin(7.0f, 9.0f, true);
  pins.AddPositionPin(7.0f, 8.0f, true);
  // 7.5 and 9.5 are cut to 7 and 9 before the comparison. Both words must match, so the pin at (7,
  // 8) stays.
  pins.RemovePositionPin(7.5f, 9.5f);
  EXPECT_EQ(pins.Data().pins[1].active, 0u);
  EXPECT_EQ(pins.Data().pins[2].active, 1u);
  pins.RemoveOfficerPin(7);
  EXPECT_EQ(pins.Data().pins[0].active, 0u);
  EXPECT_EQ(pins.Data().pins[2].active, 0u) << "an officer removal matches either kind's first word";
}

TEST_F(ScenarioEventSystemTest, TheBlackoutStartsAtRestHoldsAndFadesBackIn) {
  ASSERT_NE(Make({{}}), nullptr);
  CScenarioPinList& pins = GetScenarioEventSystem()->Pins();
  // Only fade state 3 lets a black-out start. In the others the call must leave no trace: no fade
  // is requested and blackoutFade stays 0, so a later update has nothing to finish.
  for (u32 state : {1u, 2u, 0u, kScenarioFadeNone}) {
    rec.fadeState = state;
    StartScenarioBlackout(3.0f);
    EXPECT_TRUE(rec.fades.empty()) << "fade state " << state;
    EXPECT_EQ(pins.Data().blackoutFade, 0.0f);
  }
  rec.fadeState = 3;
  // The 3 seconds are split in half: 1.5 go to the fade-out now, and 1.5 are kept in blackoutFade
  // for the fade back in. The hold between them is extra time.
  StartScenarioBlackout(3.0f);
  ASSERT_EQ(rec.fades.size(), 1u);
  EXPECT_FALSE(rec.fades[0].first);
  EXPECT_FLOAT_EQ(rec.fades[0].second, 1.5f);
  EXPECT_FLOAT_EQ(pins.Data().blackoutFade, 1.5f);
  EXPECT_FLOAT_EQ(pins.blackoutHold, kScenarioBlackoutHold);

  // While the fade-out runs nothing counts down.
  rec.fadeState = 1;
  UpdateScenarioBlackout(1.0f);
  EXPECT_FLOAT_EQ(pins.blackoutHold, 2.0f);
  rec.fadeState = 3;
  // Back in state 3 the hold runs: 2.0 less 1.5 leaves 0.5, and no second fade is requested yet.
  UpdateScenarioBlackout(1.5f);
  EXPECT_FLOAT_EQ(pins.blackoutHold, 0.5f);
  EXPECT_EQ(rec.fades.size(), 1u);
  // The hold reaching exactly 0 is enough to start the fade-in. Both fields are cleared with it,
  // so the update after that finds no black-out and requests nothing.
  UpdateScenarioBlackout(0.5f);
  ASSERT_EQ(rec.fades.size(), 2u);
  EXPECT_TRUE(rec.fades[1].first);
  EXPECT_FLOAT_EQ(rec.fades[1].second, 1.5f) << "in over the other half";
  EXPECT_EQ(pins.Data().blackoutFade, 0.0f);
  EXPECT_EQ(pins.blackoutHold, 0.0f);
  UpdateScenarioBlackout(1.0f);
  EXPECT_EQ(rec.fades.size(), 2u);
}

TEST_F(ScenarioEventSystemTest, SceneTextsAndPersonLines) {
  // Person 5's group byte is 200: it reads group 111.
  PutField<u8>(env.source.Get(kPersonFile), 44 * 5 + 26, 200);
  // Person rows are 44 bytes with the group in byte 26, so row 6 has it at 44 * 6 + 26 = 290. The
  // bytes must be in place before LoadData reads the file.
  PutField<u8>(env.source.Get(kPersonFile), 44 * 6 + 26, 2);
  LoadData();
  std::vector<std::vector<std::string>> groups(112);
  // The three escaped bytes separate the text from its voice number. The literal is split after
  // them because a hex escape takes in all hex digits that follow, so "42" would otherwise become
  // part of it.
  groups[2] = {"first", "second\xEF\xBC\xA0" "42"};
  groups[111] = {"capped\xEF\xBC\xA0" "7"};
  env.source.Set(kEventLineFileId, ::test::BuildScenarioLineFile({{}, {}, {}, ::test::BuildScenarioListOfLists(groups)}));

  // Make can't be used here, since it builds its files without scene blocks; so the old system is
  // destroyed and a new one created by hand.
  CScenarioEventSystem::Destroy();
  ASSERT_TRUE(CScenarioEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  // B records are 16 bytes, so 32 bytes hold two, and byte 15 of record 1 below is the very last
  // one. The 4 bytes of block D hold a single record, so its index 1 gives null.
  const std::vector<u8> recordsB(32, 0xB0);
  const std::vector<u8> file = ::test::WithSceneBlocks(
      ::test::BuildEventFixture({}), {::test::BuildScenarioTextList({"a0", "a1"}), recordsB,
                                      ::test::BuildScenarioTextList({"c0"}), std::vector<u8>(4, 0xD0)});
  const std::span<const u8> files[] = {file, file};
  CScenarioEventSystem* s = GetScenarioEventSystem();
  ASSERT_TRUE(s->SetUp(files));
  const CScenarioTextData& t = s->Texts();
  EXPECT_STREQ(t.GetSceneTextA(1, 1), "a1");
  EXPECT_EQ(t.GetSceneTextA(2, 0), nullptr);
  EXPECT_EQ(t.GetSceneRecordB(1, 0)[15], 0xB0);
  EXPECT_STREQ(t.GetSceneTextC(0, 0), "c0");
  EXPECT_EQ(t.GetSceneRecordD(0, 1)[0], 0xD0);
  EXPECT_EQ(t.GetSceneRecordD(1, 1), nullptr);
  EXPECT_EQ(t.GetSceneTextA(0, 2), nullptr) << "no third set";

  char buffer[64];
  SPersonLineRequest r{.block = 3, .line = 1, .personRow = 6, .buffer = buffer, .bufferSize = sizeof buffer};
  ASSERT_TRUE(FetchPersonKindLine(t, r));
  EXPECT_STREQ(buffer, "second");
  EXPECT_EQ(r.voice, 42u);
  r.line = 2;
  EXPECT_FALSE(FetchPersonKindLine(t, r)) << "past the group's lines";
  r = {.block = 2, .line = 0, .personRow = 6, .buffer = buffer, .bufferSize = sizeof buffer};
  EXPECT_FALSE(FetchPersonKindLine(t, r)) << "only block 3 is served";
  r = {.block = 3, .line = 0, .personRow = 5, .buffer = buffer, .bufferSize = sizeof buffer};
  ASSERT_TRUE(FetchPersonKindLine(t, r));
  EXPECT_STREQ(buffer, "capped");
  EXPECT_EQ(r.voice, 7u);
  // By officer: its person; officers of 144 and above answer false.
  Officer(3, 0, 6);
  r = {.block = 3, .line = 0, .officer = 3, .buffer = buffer, .bufferSize = sizeof buffer};
  ASSERT_TRUE(FetchPersonKindLine(t, r));
  EXPECT_STREQ(buffer, "first");
  EXPECT_EQ(r.voice, kScenarioVoiceNone);
  r.officer = 144;
  EXPECT_FALSE(FetchPersonKindLine(t, r));

  // Greetings: a line without a voice, a busy channel and the voice just
  // greeted with play nothing; the last greeting voice follows what played.
  struct SChannel {
    bool free = true;
    std::vector<u32> played;
  } channel;
  // The callback's return value says whether the voice was really played; the greeting's own
  // result and the last greeting voice depend on it.
  auto play = [](u32 voice, void* context) {
    auto* c = static_cast<SChannel*>(context);
    if (c->free) c->played.push_back(voice);
    return c->free;
  };
  u32& last = s->Pins().lastGreetingVoice;
  EXPECT_EQ(last, kScenarioVoiceNone);
  EXPECT_FALSE(PlayPersonGreeting(*s, 6, 0, play, &channel)) << "no voice";
  EXPECT_FALSE(PlayPersonGreeting(*s, 6, 5, play, &channel)) << "no such line";
  channel.free = false;
  // A refused voice must not be remembered, or the same greeting would be held back as a repeat
  // once the channel is free.
  EXPECT_FALSE(PlayPersonGreeting(*s, 6, 1, play, &channel)) << "channel busy";
  EXPECT_EQ(last, kScenarioVoiceNone);
  channel.free = true;
  EXPECT_TRUE(PlayPersonGreeting(*s, 6, 1, play, &channel));
  EXPECT_EQ(last, 42u);
  EXPECT_FALSE(PlayPersonGreeting(*s, 6, 1, play, &channel)) << "the same voice twice in a row";
  // Voice 7 in between makes 42 playable again, as only the directly preceding greeting counts.
  EXPECT_TRUE(PlayPersonGreeting(*s, 5, 0, play, &channel));
  EXPECT_TRUE(PlayPersonGreeting(*s, 6, 1, play, &channel));
  EXPECT_EQ(channel.played, (std::vector<u32>{42, 7, 42}));
  EXPECT_EQ(last, 42u);
}

TEST_F(ScenarioEventSystemTest, AnOfficerMatchedAsFirstPersonThenAsSecondEndsWithRoleOne) {
  // Entries 4 and 9 are story entries of class 2: entry 4 (state 1) names
  // record 20 as its first person, entry 9 (state 3) as its second.
  std::vector<u8> entries(kEntryCount * 44, 0);
  auto entry = [&](u32 e, u16 first, u16 second, u8 classes) {
    u8* r = entries.data() + 44 * e;
    std::memcpy(r + 18, &first, 2);
    std::memcpy(r + 30, &second, 2);
    // The classes are a bit mask: bit 2 set makes the entry count for story class 2.
    r[39] = classes;
    r[40] = 0x80;
  };
  entry(4, 20, 99, 1u << 2);
  entry(9, 98, 20, 1u << 2);
  // It names record 20 in both places and has a state, so only the class check keeps it from
  // matching.
  entry(11, 20, 20, 1u << 3);  // another class
  env.source.Set(7492, entries);
  LoadData();
  g_ProgressData.Reset();
  g_ProgressData.m_entries[4][0] = 1;
  g_ProgressData.m_entries[9][0] = 3;
  g_ProgressData.m_entries[11][0] = 1;
  rec.storyClass = 2;
  COfficer* o = Officer(2);
  o->personIndexRecord = 20;
  o->extraBits = 1;
  // No entry names record 21, so this officer shows the values of no match: entry -1 and role 3.
  COfficer* other = Officer(5);
  other->personIndexRecord = 21;
  AssignOfficerEntryStates();
  // Both entries match record 20; the match as second person replaces the earlier one, leaving
  // entry 9 with role 1.
  EXPECT_EQ(o->word224, 9);
  EXPECT_EQ(o->word228, 1u);
  EXPECT_EQ(o->extraBits & 1, 0u) << "a new entry clears extra bit 0";
  EXPECT_EQ(other->word224, -1);
  EXPECT_EQ(other->word228, 3u);
  // Each pass starts every officer at no entry: a match clears extra bit 0
  // again, an officer without one keeps it.
  o->extraBits = 1;
  other->extraBits = 1;
  AssignOfficerEntryStates();
  EXPECT_EQ(o->extraBits, 0u);
  EXPECT_EQ(other->extraBits, 1u);
}

TEST_F(ScenarioEventSystemTest, GameModeZeroLooksOfficersUpInTheScenarioSystem) {
  ASSERT_NE(Make({{}}), nullptr);
  // The withdrawn bit is set on top of the in-use bit, and being in use is all the lookup asks
  // for.
  COfficer* o = Officer(4, eOS_WITHDRAWN);
  EXPECT_EQ(GetEventOfficer(4, 2, true), o) << "neither force class nor activeOnly matter";
  EXPECT_EQ(GetEventOfficer(5, 4, false), nullptr) << "not in use";
  EXPECT_EQ(GetEventOfficer(144, 4, false), nullptr);
  EXPECT_EQ(GetPresentOfficer(4), o);
}

TEST_F(ScenarioEventSystemTest, SetUpRefusesMoreThanTwoFilesAndCountsPlacementsFromTheOfficers) {
  // There are two event sets, so a third file makes the set-up fail and Make return null.
  EXPECT_EQ(Make({{}, {}, {}}), nullptr);
  CScenarioEventSystem* s = Make({{}, {}});
  ASSERT_NE(s, nullptr);
  // The event files are empty; the 12 is the officer count the fixture sets.
  EXPECT_EQ(s->PlacementCount(), 12u);
  EXPECT_EQ(GetScenarioEventLayout(s, 1), nullptr) << "the fixture has no layout part";
  EXPECT_EQ(GetScenarioEventLayout(s, 2), nullptr);
  s->Clear();
  EXPECT_EQ(s->GetEventSetCount(), 0u);
}

}  // namespace
