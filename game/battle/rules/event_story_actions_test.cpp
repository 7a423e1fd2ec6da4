// The story-mode actions (game mode 0, ids 111-156) against the scenario
// event system, the officer table and recording services.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/scenario_test_support.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"

namespace {

// Collects what the fake services receive, so a test can run an action and then compare the
// recorded calls. A few fields also feed the fakes' answers: rewardPoints and sequenceChara are
// read back by the actions, and cutsceneList decides when the cutscene list is full.
struct StoryRecord {
  std::vector<std::pair<u32, bool>> progressBits;
  std::vector<std::pair<u32, bool>> optionBits;
  std::vector<u32> pinFlags;
  std::vector<std::string> calls;
  u32 rewardPoints = 0;
  u32 sequenceChara = 0;
  std::vector<u32> plainEvents;
  std::vector<SFieldEventRecord> fieldEvents;
  u32 cutsceneList = 0;
};
// The fakes are lambdas without captures, so they reach the running test's record through this
// pointer. It is valid only between SetUp and TearDown; a fake called outside that span would
// dereference null.
StoryRecord* g_story = nullptr;

class StoryActions : public ::test::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    g_story = &rec;
    SBattleRulesServices& s = g_BattleRulesServices;
    test::ProgressFake(s).setProgressBit = [](u32 n, bool on) { g_story->progressBits.emplace_back(n, on); };
    test::StoryFake(s).setStoryOptionBits = [](u32 mask, bool on) { g_story->optionBits.emplace_back(mask, on); };
    test::StoryFake(s).setStoryPinFlag = [](u32 flag) { g_story->pinFlags.push_back(flag); };
    test::ProgressFake(s).stageRewardPoints = [] { return g_story->rewardPoints; };
    test::ProgressFake(s).setStageRewardPoints = [](u32 p) { g_story->rewardPoints = p; };
    test::StoryFake(s).sequenceChara = [](u32) { return g_story->sequenceChara; };
    // Only slot 0 is stored, while the getter above answers with that value for whichever slot it
    // is asked about.
    test::StoryFake(s).setSequenceChara = [](u32 slot, u32 chara) {
      if (slot == 0) g_story->sequenceChara = chara;
    };
    soundFake.loadSoundBank = [](u32 bank) { g_story->calls.push_back("load " + std::to_string(bank)); };
    soundFake.unloadSoundBank = [](u32 bank) { g_story->calls.push_back("unload " + std::to_string(bank)); };
    test::StoryFake(s).pushFlowState = [](u32 id, u32 a, u32 b, u32 c, u32 d) {
      g_story->calls.push_back("flow " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                               std::to_string(c) + " " + std::to_string(d));
    };
    test::EventHudFake(s).showPopupPanel = [](u32, u32 entry, u32, u32, u32, u32) {
      g_story->calls.push_back("popup " + std::to_string(entry));
    };
    // A pending request is accepted without touching the counter, because the || stops early. List
    // requests are accepted while the counter reads 0, 1 or 2, so the fourth one is refused. A
    // refused request is still recorded.
    test::EventStageFake(s).requestCutscene = [](const SCutsceneRequest& r, bool pending) {
      g_story->calls.push_back(std::string(pending ? "pending " : "list ") + std::to_string(r.to[0]));
      return pending || g_story->cutsceneList++ < 3;
    };
    // Each event adds two numbers to one flat list, its kind and then its first value; the other
    // eight values are not recorded.
    test::FieldEventsFake(s).pushFieldEvent = [](u32 kind, const u32 values[9]) {
      g_story->plainEvents.push_back(kind);
      g_story->plainEvents.push_back(values[0]);
    };
    test::FieldEventsFake(s).pushFieldEventRecord = [](const SFieldEventRecord& r) { g_story->fieldEvents.push_back(r); };
    ASSERT_NE(Make({{}}), nullptr);
  }
  void TearDown() override {
    g_story = nullptr;
    ScenarioTest::TearDown();
  }
  // The first number is the action id and the next ones, up to ten, become p[0] onwards: {126, 5,
  // 6, 7, 8} gives p0 = 5 to p3 = 8. Parameters left out keep the defaults of SEventAction. The
  // list must not be empty, since action[0] is read unchecked.
  void Run(std::vector<u16> action, u8 flags = 0) {
    SEventAction a;
    a.id = action[0];
    for (size_t k = 1; k < action.size() && k <= 10; ++k) a.p[k - 1] = action[k];
    CBattleEvent event;
    event.flags = flags;
    RunEventAction(a.id, {&a, &event, 4, 0}, false);
  }

  StoryRecord rec;
};

TEST_F(StoryActions, ReturnAndWithdrawOnlyChangeOfficersInTheOtherState) {
  COfficer* o = Officer(3);
  const COfficer before = *o;
  Run({114, 3});
  EXPECT_EQ(o->state, before.state) << "114 on an officer on the field changes nothing";
  Run({115, 3});
  EXPECT_TRUE(o->Has(eOS_WITHDRAWN));
  Run({114, 3});
  EXPECT_FALSE(o->Has(eOS_WITHDRAWN));
  Run({114, 9});  // not in use: nothing
  EXPECT_FALSE(g_pOfficerTable->Get(9)->IsInUse());
}

TEST_F(StoryActions, ProgressBitsMirrorIntoTheStoryOptionBits) {
  struct Case {
    u16 bit, set;
    std::vector<std::pair<u32, bool>> progress, options;
  };
  // Each row names a progress bit, the value passed, and the calls expected at both services. Bit
  // 27 has no option counterpart, so its option list stays empty. The 7 in the fourth row shows
  // that a nonzero value counts as on, not just 1.
  const Case cases[] = {
      {25, 1, {{25, true}}, {{0x300, true}}},
      {27, 1, {{27, true}}, {}},
      {29, 0, {{29, false}}, {{0x8, false}}},
      {20, 7, {{20, true}}, {{0x1, true}}},
      {128, 1, {}, {}},  // past the progress bit array
  };
  for (const Case& c : cases) {
    rec.progressBits.clear();
    rec.optionBits.clear();
    Run({117, c.bit, c.set});
    EXPECT_EQ(rec.progressBits, c.progress) << c.bit;
    EXPECT_EQ(rec.optionBits, c.options) << c.bit;
  }
}

TEST_F(StoryActions, OfficerPinsSetAndClearThePinFlag) {
  COfficer* a = Officer(2);
  COfficer* b = Officer(3);
  CScenarioPinList& pins = GetScenarioEventSystem()->Pins();
  // Two officers are pinned so that the service flag can be told apart from the single pins.
  // Clearing officer 2 must make no service call, which keeps the list at {1, 1}; clearing officer
  // 3 as well adds the 0.
  Run({124, 2, 1, 1});
  Run({124, 3, 1, 1});
  EXPECT_TRUE(a->extraBits & 0x400);
  EXPECT_EQ(rec.pinFlags, (std::vector<u32>{1, 1}));
  Run({124, 2, 0, 0});
  EXPECT_FALSE(a->extraBits & 0x400);
  EXPECT_EQ(rec.pinFlags.size(), 2u) << "another persistent pin remains";
  Run({124, 3, 0, 0});
  EXPECT_EQ(rec.pinFlags.back(), 0u) << "the last persistent pin is gone";
  EXPECT_FALSE(b->extraBits & 0x400);
  EXPECT_FALSE(pins.HasPersistentPin());
  // Position pins and the flag word.
  Run({125, 300, 400, 0, 1});
  // Entry 0 is expected because both officer pins are gone by now; a pin left over from the steps
  // above would make this index wrong.
  EXPECT_EQ(pins.Data().pins[0].kind, u32{eSPK_POSITION});
  Run({125, 300, 400, 0, 0});
  EXPECT_EQ(pins.Data().pins[0].active, 0u);
  // With p0 = 1 the expected word is 2, which is bit 1, and the last run clears that same bit
  // again.
  Run({147, 1, 1});
  EXPECT_EQ(pins.Data().flags, 2u);
  Run({147, 2, 1});
  EXPECT_EQ(pins.Data().flags, 2u) << "147 with p0 2 or more does nothing";
  Run({147, 1, 0});
  EXPECT_EQ(pins.Data().flags, 0u);
}

TEST_F(StoryActions, TheCutsceneRequestNeedsTwoDifferentPoints) {
  Run({126, 5, 5, 5, 5, 1, 2, 0, 3});
  EXPECT_TRUE(rec.calls.empty()) << "p3 = p0 = p1 = p2";
  Run({126, 5, 6, 7, 8});
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"pending 5"}));
  EXPECT_EQ(g_BattleGlobals.requestId, 246u);
  // The first request already left 246 here, so without this reset the last check could not show
  // that the loop set it.
  g_BattleGlobals.requestId = 0;
  // All four start-up requests are recorded, even the one the fake list refuses, so the total is 1
  // + 4 = 5.
  for (int i = 0; i < 4; ++i) Run({126, 1, 2, 3, 4}, eEF_START_UP);
  EXPECT_EQ(rec.calls.size(), 5u);
  EXPECT_EQ(g_BattleGlobals.requestId, 246u) << "queued while the list had room";
}

TEST_F(StoryActions, TheCharacterSwitchSwapsTheSoundBanks) {
  rec.sequenceChara = 8;
  Run({146, 6});
  // The order matters as well as the numbers: the old bank goes before the new one loads, and the
  // flow state is pushed last. Character 8 maps to bank 298 and character 0, further down, to 290.
  // Character 61 maps to 366, not 290 + 61 = 351, so a new expectation cannot be worked out by
  // adding.
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"unload 298", "load 366", "flow 19 1 61 60 0"}));
  EXPECT_EQ(rec.sequenceChara, 61u);
  rec.calls.clear();
  Run({146, 10});
  EXPECT_TRUE(rec.calls.empty()) << "p0 10 or more does nothing";
  EXPECT_EQ(rec.sequenceChara, 61u);
  rec.sequenceChara = 70;
  Run({146, 0});
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"load 290", "flow 19 1 0 60 0"})) << "no character: no bank to unload";
}

TEST_F(StoryActions, WarpsOnlyFacingOneOfFourDirections) {
  COfficer* o = Officer(3);
  // A known value is planted first, so a warp that wrote the home position would show.
  o->homeX = 1.0f;
  Run({128, 3, 500, 600, 4});
  EXPECT_EQ(o->homeX, 1.0f) << "p3 4 or more does nothing";
}

TEST_F(StoryActions, CapsAndIndexesFromEventData) {
  // 5950 + 100 would be 6050, so the expected 6000 shows the cap rather than a plain sum.
  rec.rewardPoints = 5950;
  Run({141, 100});
  EXPECT_EQ(rec.rewardPoints, 6000u);
  // A goal row past 33 and a seen-entry flag past the flag array do nothing.
  g_ProgressData.Reset();
  Run({138, 34});
  Run({138, 2});
  EXPECT_EQ(g_ProgressData.GetRow(2)->opened, 1);
  // Adding the flag base 8047 to this entry gives exactly kFlagCount, the first index outside the
  // flag array.
  Run({123, static_cast<u16>(CGameFlags::kFlagCount - 8047)});
  EXPECT_TRUE(rec.calls.empty());
  Run({123, 3});
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"popup 3"}));
  g_GameFlags.SetFlag(8047 + 3, 1);
  Run({123, 3});
  EXPECT_EQ(rec.calls.size(), 1u) << "the entry was seen";
  // g_GameFlags is global and outlives this test, so the flag is put back for the tests that run
  // after it.
  g_GameFlags.SetFlag(8047 + 3, 0);
  // Patrol and fixed point on an officer without a record.
  Run({139, 9, 2, 1, 2, 3, 4, 5, 6, 7, 8});
  Run({140, 9, 1, 2});
  EXPECT_EQ(g_pOfficerTable->Get(9)->extraBits, 0u);
  COfficer* o = Officer(4);
  // These ten parameters fill the limit of Run. From 0x102 only the low byte, 2, is expected in
  // patrolMode. The values 1 to 8 fill four coordinate pairs, which puts the 8 in
  // patrolPoints[3][1].
  Run({139, 4, 0x102, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(o->extraBits, 0x8u);
  EXPECT_EQ(o->patrolMode, 2);
  EXPECT_EQ(o->patrolPoints[3][1], 8);
}

TEST_F(StoryActions, OnlyTheTalkTargetActionKeepsThePartnerLink) {
  struct Case {
    std::vector<u16> action;
    bool keeps;
  };
  const Case cases[] = {
      {{144, 2, 40}, true},          {{112, 2, 40}, false},
      {{113, 2, 40, 2, 3, 4, 5, 6, 7}, false}, {{136, 2, 9, 1, 40, 1, 41}, false},
      {{145, 2, 40, 300}, false},    {{152, 2, 1, 40, 41, 1, 42}, false},
  };
  for (const Case& c : cases) {
    COfficer* a = Officer(2);
    COfficer* b = Officer(3);
    a->extraBits = 0;
    // The link is made afresh for each row, since most of the actions break it. The check below
    // looks at both ends, so a link cut on one side only counts as broken.
    Run({143, 2, 3, 1});
    ASSERT_EQ(a->partner, b);
    Run(c.action);
    EXPECT_EQ(a->partner == b && b->partner == a, c.keeps) << c.action[0];
    EXPECT_EQ(a->voiceLines[0], 40u) << c.action[0];
  }
  COfficer* o = g_pOfficerTable->Get(2);
  EXPECT_EQ(o->extraBits, 0x800u) << "152 sets bit 11";
  // The last line number comes as two 16-bit halves, low half first: 0x5678 and 0x1234 make
  // 0x12345678.
  Run({113, 2, 1, 2, 3, 4, 5, 0x5678, 0x1234});
  EXPECT_EQ(o->voiceLines[5], 0x12345678u);
  Run({136, 2, 9, 0, 40, 1, 41});
  // The exact match also requires that the 0x800 left by 152 is gone by now.
  EXPECT_EQ(o->extraBits, 0x4u);
  EXPECT_EQ(o->word220, 9u);
  EXPECT_EQ(o->voiceLines[1], 41u);
}

TEST_F(StoryActions, FieldEventsCarryTheirValues) {
  Run({116, 77});
  Run({153, 5});
  // Read in pairs: action 116 sends kind 51 with its parameter 77, and action 153 sends kind 7
  // with 0, so its parameter 5 does not appear as the first value.
  EXPECT_EQ(rec.plainEvents, (std::vector<u32>{51, 77, 7, 0}));
  Run({154});
  Run({122, 3});
  Run({149, 1, 2, 3, 4});
  EXPECT_TRUE(rec.fieldEvents.empty()) << "no leader command";
}

}  // namespace

namespace {

std::vector<std::pair<u32, bool>>* g_pointCalls = nullptr;
// The fake's answer to whether the place has a field point; false sends the action down the path
// that switches the place words itself.
bool g_pointFound = true;

TEST_F(StoryActions, FieldPlacesSwitchTheirFieldPointWhenTheListHasOne) {
  std::vector<std::pair<u32, bool>> calls;
  g_pointCalls = &calls;
  test::FieldEventsFake(g_BattleRulesServices).setFieldPointEnabled = [](u32 place, bool enable) {
    g_pointCalls->emplace_back(place, enable);
    return g_pointFound;
  };
  // Static, so that the lambdas can use it without a capture. Word 0 (9) is the object the state
  // requests must name, and word 4 is the one that goes from 0 to 1.
  static u32 entry[5] = {9, 4, 6, 0, 0};
  static std::vector<std::pair<u32, u32>> states;
  test::FieldEventsFake(g_BattleRulesServices).lastFieldPlace = [](u32 place) { return place == 6 ? entry : nullptr; };
  eventStageFake.requestStageObjectState = [](u32 object, u32 state) { states.emplace_back(object, state); };
  g_pointFound = true;
  Run({132, 6});
  Run({133, 6});
  EXPECT_EQ(calls, (std::vector<std::pair<u32, bool>>{{6, true}, {6, false}}));
  EXPECT_TRUE(states.empty()) << "the point switched its parts itself";
  EXPECT_EQ(entry[4], 0u);
  // Without a point the place words are switched as before.
  g_pointFound = false;
  Run({132, 6});
  EXPECT_EQ(entry[4], 1u);
  // Both requests come from the single 132 above: object 9 is asked for state 0 first and then for
  // state 2.
  EXPECT_EQ(states, (std::vector<std::pair<u32, u32>>{{9, 0}, {9, 2}}));
  g_pointCalls = nullptr;
}

}  // namespace
