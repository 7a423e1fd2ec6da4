/*
 * Runs event actions by number through a real battle event system and checks what reaches the
 * screen, the sound player and the HUD alerts. The fixture swaps the outgoing services for fakes
 * that append to one record, which the tests then read. A test sets up officers and globals first,
 * then hands Run a list of actions, each an action number followed by its parameters. Run builds
 * an event from them and steps the system once. The record outlives a run, so a second run in the
 * same test adds to what the first left, while the event system has to be destroyed in between.
 */
#include "game/battle/rules/event_message_actions.h"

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
#include "game/battle/rules/objective_slots.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

using Actions = std::vector<std::vector<u16>>;

// What the fakes have seen, in call order. flagsSet is also read back: the flag fakes answer from
// it, so a flag set by one action is seen by the next.
struct MessageShown {
  std::vector<SBattleNotice> notices;
  std::vector<u32> sounds;
  std::vector<std::string> lines;
  std::vector<std::string> talks;
  std::vector<std::string> banners;
  std::vector<u32> popups;
  std::vector<u32> captions;
  std::vector<u32> flagsSet;
};
// The fakes are lambdas without captures, so they reach the fixture's record through this pointer.
// It is valid from SetUp to TearDown.
MessageShown* g_messageShown = nullptr;

class MessageActions : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // A fatal assertion inside a helper only leaves the helper; the macro makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(SetUpEventBattle(40));
    g_messageShown = &shown;
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventPostsFake(s).appendNotice = [](const SBattleNotice& n) { g_messageShown->notices.push_back(n); };
    soundFake.playSoundEffect = [](u32 id, i32) { g_messageShown->sounds.push_back(id); };
    hudMessagesFake.showAnnouncement = [](const char* text, i32, i32) { g_messageShown->lines.emplace_back(text); };
    hudMessagesFake.openTalk = [](u32, u32, const char* text, i32, u32, bool) { g_messageShown->talks.emplace_back(text); };
    hudMessagesFake.showEventBanner = [](const char* text, u32, u32) { g_messageShown->banners.emplace_back(text); };
    // Every small point gets a position, so a reference to one can raise an alert whatever its id.
    test::EventStageFake(s).smallPointPosition = [](u32, f32* x, f32* z) {
      *x = 100.0f;
      *z = 200.0f;
      return true;
    };
    // Flags from 8100 up do not exist here and answer -1, which differs from 0 for a flag that is
    // merely unset.
    test::MessageDataFake(s).gameFlag = [](u32 n) -> i32 {
      if (n >= 8100) return -1;
      return std::count(g_messageShown->flagsSet.begin(), g_messageShown->flagsSet.end(), n) ? 1 : 0;
    };
    test::MessageDataFake(s).setGameFlag = [](u32 n) { g_messageShown->flagsSet.push_back(n); };
    hudMessagesFake.showHelpPopup = [](u32 p) { g_messageShown->popups.push_back(p); };
    // The first list holds the line texts and the second the talk texts, so text 0 means the ford
    // line for action 54 and "[900]Forward!" for action 55.
    texts = ::test::BuildEventFile({::test::BuildTextList({"0003[AG][0000] holds the ford"}),
                                    ::test::BuildTextList({"[900]Forward!"}), {}, {}, {}},
                                   {});
  }
  void TearDown() override {
    // The event system goes before the managers it was run with, and the record pointer is cleared
    // once both are gone.
    CBattleEventSystem::Destroy();
    ::test::RemoveBattleManagers();
    g_messageShown = nullptr;
    RulesTest::TearDown();
  }
  // Returns null when creation, setup or the text bank fails, so callers assert on the result.
  // Start-up events run in the start pass; others, immediate ones included, run in a single update
  // of zero seconds. The file bytes are kept in a member and so stay alive after the return.
  CBattleEventSystem* Run(const Actions& actions, u8 flags = 0) {
    if (!CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {64, 10, 64})) return nullptr;
    file = ::test::BuildEventFixture({{.flags = flags, .actions = actions}}, 4, {{3, 2}});
    const std::span<const u8> files[] = {file};
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s->SetUp(files) || !g_pBattleTextManager->LoadBank(texts, 0)) return nullptr;
    if (flags & eEF_START_UP) s->RunStartPass();
    else s->Update(0.0f);
    return s;
  }
  // Overwrites the state instead of adding to it: earlier bits are lost unless passed in `bits`.
  // Officer i leads with troop i.
  COfficer* Officer(u32 i, u32 side, u64 bits = 0) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    o->side = side;
    o->firstTroop = g_pTroopTable->Get(i);
    return o;
  }
  // Counts only entries whose remaining time is not negative, so an unused or expired slot must
  // hold a negative time.
  u32 AlertsOf(u32 kind, u64 value) const {
    u32 n = 0;
    for (const SHudAlert& a : g_pBattleEventHudState->Data().alerts) n += a.remaining >= 0.0f && a.kind == kind && a.value == value;
    return n;
  }

  std::vector<u8> file, texts;
  MessageShown shown;
};

TEST_F(MessageActions, LineCarriesItsOwnAndThePendingReferences) {
  Officer(12, 1)->person = 300;
  Officer(5, 1)->person = 301;
  ASSERT_NE(Run({{51, 12, 0, 2, 0}, {52, 0, 3, 0}, {54, 0, 5, 255, 0xFFFF, 255, 255, 255}}), nullptr);
  ASSERT_EQ(shown.lines.size(), 1u);
  EXPECT_NE(shown.lines[0].find(" holds the ford"), std::string::npos);
  ASSERT_EQ(shown.notices.size(), 1u);
  const SBattleNotice& n = shown.notices[0];
  std::vector<u32> ids;
  // The first icon of 255 ends the list; a full list has no such mark, hence the kMapRefMax bound.
  for (u32 i = 0; i < kMapRefMax && n.icons[i] != 255; ++i) ids.push_back(n.refIds[i]);
  // The line's own officer 5 comes first, then the pending references in the order actions 51 and
  // 52 added them.
  EXPECT_EQ(ids, (std::vector<u32>{5, 12, 3}));
  EXPECT_EQ(AlertsOf(eHAK_OFFICER, 12), 1u);
  EXPECT_EQ(AlertsOf(eHAK_SMALL_POINT, 3), 1u);
  EXPECT_EQ(AlertsOf(eHAK_OFFICER, 5), 1u);
  // The step after the line emptied the pending references.
  EXPECT_EQ(g_pBattleTextManager->PendingMapRefs().count, 0u);
}

TEST_F(MessageActions, LinesOfStartUpOrImmediateEventsShowNothing) {
  Officer(5, 1);
  for (u8 flags : {u8(eEF_START_UP), u8(eEF_IMMEDIATE)}) {
    ASSERT_NE(Run({{52, 0, 3, 0}, {54, 0, 5, 255, 0xFFFF, 255, 255, 255}, {55, 0, 0, 0, 0, 0}}, flags), nullptr);
    EXPECT_TRUE(shown.lines.empty());
    EXPECT_TRUE(shown.talks.empty());
    EXPECT_EQ(AlertsOf(eHAK_SMALL_POINT, 3), 1u);  // the alert is still raised
    CBattleEventSystem::Destroy();
  }
}

TEST_F(MessageActions, SpeakerLineNeedsItsSpeakerWhenAsked) {
  // Nobody on the field is person 900.
  ASSERT_NE(Run({{55, 0, 0, 1, 0, 0}}), nullptr);
  EXPECT_TRUE(shown.talks.empty());
  CBattleEventSystem::Destroy();
  // A player-only line for a person no player plays.
  ASSERT_NE(Run({{55, 0, 1, 0, 0, 0}}), nullptr);
  EXPECT_TRUE(shown.talks.empty());
  CBattleEventSystem::Destroy();
  // With the speaker present the talk window opens and names it.
  Officer(8, 1)->person = 900;
  ASSERT_NE(Run({{55, 0, 0, 1, 0, 1}}), nullptr);
  ASSERT_EQ(shown.talks.size(), 1u);
  ASSERT_EQ(shown.notices.size(), 1u);
  // 900 is the number in brackets at the head of the talk text; officer 8 is found through it.
  EXPECT_EQ(shown.notices[0].id, 900);
  EXPECT_EQ(shown.notices[0].refIds[0], 8u);
  EXPECT_EQ(AlertsOf(eHAK_OFFICER, 8), 1u);
  CBattleEventSystem::Destroy();
  // Action 56 for another character than player 0's does nothing.
  shown = {};
  // The last parameter of action 56 below is 4, so it does not match player 0's character 3.
  g_BattleGlobals.playerCharacterIds[0] = 3;
  ASSERT_NE(Run({{56, 0, 0, 0, 0, 0, 4}}), nullptr);
  EXPECT_TRUE(shown.talks.empty());
}

TEST_F(MessageActions, GoalSlotThreeShowsOnlyWithAValue) {
  Officer(5, 1);
  // Slot 2 is filled without a line although its later parameters are set; slot 3 stays silent
  // here with zeros in them.
  CBattleEventSystem* s = Run({{57, 2, 0, 5, 7, 1, 12, 9}, {57, 3, 0, 5, 0, 0, 4, 0}});
  ASSERT_NE(s, nullptr);
  const SEventGoalSlot& two = *s->GetGoalSlot(2);
  EXPECT_EQ(two.officer, 5u);
  EXPECT_EQ(two.argument, 7u);
  EXPECT_EQ(two.messageKind, 2u);  // 12 becomes 2
  EXPECT_EQ(two.extra, 9u);
  EXPECT_EQ(s->GetGoalSlot(3)->messageKind, 4u);
  EXPECT_TRUE(shown.lines.empty());
  CBattleEventSystem::Destroy();
  // Set before Run, since the slot's stamp is expected to equal it.
  g_BattleGlobals.elapsed = 33.0f;
  s = Run({{57, 3, 0, 5, 0, 1, 4, 6}});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(shown.lines.size(), 1u);
  EXPECT_EQ(s->GetGoalSlot(3)->extra, 0u);
  EXPECT_FLOAT_EQ(s->GetGoalSlot(3)->stamp, 33.0f);
  CBattleEventSystem::Destroy();
  // A slot past the five is nothing.
  ASSERT_NE(Run({{57, 5, 0, 5, 0, 1, 4, 6}}), nullptr);
  // Still the one line from the run before, as the record was not cleared.
  EXPECT_TRUE(shown.lines.size() == 1u);
}

TEST_F(MessageActions, PopupsShowOncePerSaveAndNeverPastTheFlags) {
  // Popup 4 sets flag 8051, so its repeat is dropped. 60 and 30000 leave neither a popup nor a
  // flag.
  ASSERT_NE(Run({{92, 4}, {92, 4}, {92, 60}, {92, 30000}}), nullptr);
  EXPECT_EQ(shown.popups, (std::vector<u32>{4}));
  EXPECT_EQ(shown.flagsSet, (std::vector<u32>{8051}));
}

TEST_F(MessageActions, BannerPlaysItsSound) {
  // The sound passed in, 3331, does not reach the sound player; only 26 does.
  ShowEventBanner("Charge", nullptr, 3331, 1);
  EXPECT_EQ(shown.sounds, (std::vector<u32>{26}));
  EXPECT_EQ(shown.banners, (std::vector<std::string>{"Charge"}));
}

TEST_F(MessageActions, EventMessageFillsItsBriefingGroupAndShowsTheBanner) {
  env.source.Set(kEventLineFileId,
                 ::test::BuildLineFile({{}, {}, ::test::BuildTextList({"0000[AG][0000]", "0000[AG][0000] and [AG][0001]",
                                                                        "0001[AG][0000] falls back"}),
                                        {}}));
  Officer(5, 1)->person = 300;
  Officer(6, 1)->person = 301;
  Officer(9, 1, eOS_PLACED)->person = 300;  // placed by the scenario, same person as 5
  // Entry 1 is shown, entry 2 is the quiet one, and entry 8 lies past the three texts, so one
  // banner is left.
  CBattleEventSystem* s = Run({{16, 1, 5, 6, 255, 255, 255, 0, 9}, {16, 2, 6, 5, 255, 255, 255, 1, 4}, {16, 8, 5}});
  ASSERT_NE(s, nullptr);
  const SBriefingGroupRecord& g0 = s->GetBriefing()->groups[0];
  EXPECT_EQ(g0.entry, 1);
  EXPECT_EQ(g0.mode, 0u);
  EXPECT_EQ(g0.further, 9u);
  EXPECT_EQ(g0.point, 255u);
  // Officer 9 was not named by the action; it follows 5 and 6 because it is placed and shares
  // person 300 with officer 5. 255 marks an empty place.
  EXPECT_EQ(std::vector<u32>(g0.officers, g0.officers + 4), (std::vector<u32>{5, 6, 9, 255}));
  // Entry 2's leading number is 1: group 1; the quiet one shows no banner.
  const SBriefingGroupRecord& g1 = s->GetBriefing()->groups[1];
  EXPECT_EQ(g1.entry, 2);
  EXPECT_EQ(g1.officers[0], 6u);
  EXPECT_EQ(g1.officers[1], 5u);
  ASSERT_EQ(shown.banners.size(), 1u);
  EXPECT_NE(shown.banners[0].find(" and "), std::string::npos);
  EXPECT_EQ(std::count(shown.sounds.begin(), shown.sounds.end(), 26u), 1);
}

TEST_F(MessageActions, TipsShowOncePerStage) {
  SBattleRulesServices& r = g_BattleRulesServices;
  test::MessageDataFake(r).currentStageIndex = [] { return 2u; };
  test::MessageDataFake(r).tipFlag = [](u32 stage, u32 tip) {
    return std::count(g_messageShown->flagsSet.begin(), g_messageShown->flagsSet.end(), stage * 100 + tip) > 0;
  };
  test::MessageDataFake(r).setTipFlag = [](u32 stage, u32 tip) { g_messageShown->flagsSet.push_back(stage * 100 + tip); };
  test::MessageDataFake(r).tipTextId = [](u32 entry) { return static_cast<i32>(entry); };
  // The text entry is stage * 28 + tip: stage 2 and tip 3 give 59. Any other entry would show up
  // as "other".
  test::MessageDataFake(r).stringById = [](i32 id) { return id == 2 * 28 + 3 ? "Tip three" : "other"; };
  ASSERT_NE(Run({{89, 3}, {89, 3}, {89, 18}}), nullptr);
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"Tip three"}));
  // 203 is the fake's own key, 2 * 100 + 3. Tip 18 sets no flag and shows no line.
  EXPECT_EQ(shown.flagsSet, (std::vector<u32>{203}));
}

TEST_F(MessageActions, RewardListAnnouncementListsItsEntries) {
  Officer(5, 1)->person = 301;
  // A kind of 255 marks a free entry, so the two additions below land at 0 and 1.
  for (SBattleRewardList& list : g_BattleGlobals.rewardLists) std::fill(std::begin(list.kinds), std::end(list.kinds), 255);
  ASSERT_EQ(AddRewardEntry1(0, 7), 0u);
  ASSERT_EQ(AddRewardEntry2(0, 2), 1u);
  test::EventStageFake(g_BattleRulesServices).largePointPosition = [](u32, f32* x, f32* z) {
    *x = 1.0f;
    *z = 2.0f;
    return true;
  };
  // List 4 is past the lists; officer p2 is needed.
  ASSERT_NE(Run({{100, 4, 0, 5}, {100, 0, 0, 255}, {100, 0, 0, 5, 255, 255, 255, 255, 255}}), nullptr);
  // Only the third action passes both checks; its notice lists 7 and 2 in the order they were
  // added, and icon 255 ends them.
  ASSERT_EQ(shown.notices.size(), 1u);
  const SBattleNotice& n = shown.notices[0];
  EXPECT_EQ(n.kind, 7);
  EXPECT_EQ(n.refIds[0], 7u);
  EXPECT_EQ(n.refIds[1], 2u);
  EXPECT_EQ(n.icons[2], 255);
  EXPECT_EQ(shown.lines.size(), 1u);
}

}  // namespace
