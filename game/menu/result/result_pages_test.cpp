// The result screen's reward, mission and chapter bonus pages, and the
// screen as flow state 48 drives it after a won and a lost battle.
#include "game/menu/result/result_pages.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/hud/fieldmenu/field_parts.h"
#include "game/menu/battleentry/war_entry_test_support.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/result/growth_result_page.h"
#include "game/menu/result/result_sequence.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/menu/popup_panel.h"

namespace result_pages_test {

// Steps the pages one frame at a time with scripted buttons and checks what they show, add and
// play. The fixture puts a fake in the battle-results hook; a test fills its fields and the war
// files, makes a page, sets its stage or chapter and opens it. Files must be written before
// LoadEntryData, which brings them into the tables the pages read. Press and Run count frames in
// the fake as they step, so the time between two rewards can be checked. The last group drives the
// full screen through its root instead of a single page.
constexpr u16 kNone = 0xFFFF;

// Answers from its public fields, which a test fills beforehand. `frame` goes up after each Step,
// so a reward added during a step is stored in `added` with the number of frames finished before
// it.
class CFakeResults : public test::MenuBattleResultsDefaults {
 public:
  u32 ScenarioMissionCount() override { return missions.count; }
  SMenuGradeResult GradeResult() override { return grade; }
  // The reward total lives in the war records, where the header's strip reads it.
  void AddGradeBonus() override {
    total = std::min<u32>(total + grade.bonus, 6000);
    g_WarRecordData.m_warCounter = total;
    grade.bonus = 0;
  }
  u32 RewardTotal() override { return total; }
  void MissionTables(SMenuMissionTables& out) override { out = missions; }
  // Only record slot 3 is boosted, which shows whether a page asks by record slot or by card
  // position.
  bool RewardBoosted(u32 slot) override { return slot == 3; }
  void AddStageReward(u32 slot) override {
    added.push_back({slot, frame});
    total = std::min<u32>(total + 1000, 6000);
    g_WarRecordData.m_warCounter = total;
  }
  // 70 is the first id the growth page leaves out, so of these two characters only 12 is listed.
  u32 PlayerCharacter(u32 slot) override { return slot == 0 ? 12 : 70; }

  SMenuMissionTables missions;
  SMenuGradeResult grade;
  u32 total = 0;
  u32 frame = 0;
  std::vector<std::pair<u32, u32>> added;  // slot, frame
};
CFakeResults* g_fake = nullptr;
IMenuBattleResults* FakeResults() { return g_fake; }

// The battle earned the war's stage-clear rewards `slots`.
void SetEarned(u32 war, std::initializer_list<u32> slots) {
  // The earned marks are read as single bytes starting at `counter`, one for each reward slot.
  for (u32 k : slots) reinterpret_cast<u8*>(&g_WarRecordData.m_wars[war].counter)[k] = 1;
}

class ResultPagesTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before the rest is built on it.
    if (HasFatalFailure()) return;
    g_GameFlags.Reset();
    g_fake = &fake;
    test::UseMenuFakes().battle.battleResults = &FakeResults;
    menuText = [](u32 list, u32 entry) {
      return list == 6 && entry == 2 ? std::string("???") : std::string();
    };
  }
  // A test usually sets only one of `page` and `root`, so the other is null here. The fake is
  // unhooked last, after the pages that ask it are gone.
  void ReleaseMenuObjects() override {
    CMenuObject::Destroy(&mainHeap, page);
    page = nullptr;
    CMenuObject::Destroy(&mainHeap, root);
    root = nullptr;
    CPopupPanel::Destroy(&mainHeap);
    g_GameFlags.Reset();
    g_fake = nullptr;
  }
  // Replaces the page of an earlier round, so a test may call this in a loop; pointers to the old
  // page are dead afterwards. `made` may be null, and the null is passed on for the caller to
  // check.
  template <class T>
  T* Make(CMenuWindow* made) {
    CMenuObject::Destroy(&mainHeap, page);
    page = made;
    return static_cast<T*>(made);
  }
  // Holds the button for exactly one step and counts that frame as Run does, so the two can be
  // mixed without upsetting the times in `added`.
  void Press(u32 button = kUiButtonDecide) {
    input.Press(0, button);
    (void)page->Step(1);
    ++fake.frame;
    input.Release();
  }
  void Run(u32 frames) {
    for (u32 i = 0; i < frames; ++i) {
      (void)page->Step(1);
      ++fake.frame;
    }
  }
  static SMenuMission Mission(u32 number, u32 state, u8 kind, i32 listing, const char* title) {
    SMenuMission m;
    m.number = number;
    m.state = state;
    m.kind = kind;
    m.listingClass = listing;
    m.charaKind = 1;
    // 70 draws no portrait, so a mission shows only those the test puts in afterwards.
    std::fill(std::begin(m.charas), std::end(m.charas), 70u);
    std::snprintf(m.title, sizeof m.title, "%s", title);
    std::snprintf(m.description, sizeof m.description, "about %s", title);
    return m;
  }

  CFakeResults fake;
  CMenuWindow* page = nullptr;
  CResultSequenceLayout* root = nullptr;
};

// ---- stage reward page -------------------------------------------------------------------------------

TEST_F(ResultPagesTest, AStageWithoutRewardsShowsNoCardAndTakesDecideAtOnce) {
  // No reward list is given, so the war has none and the page has nothing to turn over.
  PutWar(4, 0, 10, 0);
  LoadEntryData();
  auto* rewards = Make<CStageRewardPage>(CreateStageRewardPage(&mainHeap));
  ASSERT_NE(rewards, nullptr);
  rewards->stage = 4;
  rewards->OpenWithParam(0);
  EXPECT_EQ(rewards->count, 0);
  EXPECT_EQ(rewards->pending, 0u);
  for (CMenuObject* card : rewards->cards) EXPECT_TRUE(card->IsHidden());
  // Lets the page finish opening; the sounds made so far are then dropped, so that the check below
  // sees the decide alone.
  Run(10);
  (void)sound.Take();
  Press();
  EXPECT_EQ(rewards->closeResult, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  EXPECT_TRUE(fake.added.empty());
}

// Slot 0 empty, slots 1 and 3 earned, slot 2 not: each card keeps its own
// slot, so the rewards added are slots 1 and 3 and card 1 (slot 2) stays face down.
TEST_F(ResultPagesTest, EarnedRewardsTurnAndAddTheirOwnSlotsOneAfterAnother) {
  PutWar(4, 0, 10, 0, {kNone, 7, 8, 9});
  LoadEntryData();
  // Earned bytes 1 and 3; the reward state of slot 2 alone says nothing.
  SetEarned(4, {1, 3});
  // A decoy: if the page read this state instead of the earned bytes, slot 2 would turn over as a
  // third reward.
  g_WarRecordData.m_wars[4].subSlots[2] = eREWARD_EARNED;
  auto* rewards = Make<CStageRewardPage>(CreateStageRewardPage(&mainHeap));
  ASSERT_NE(rewards, nullptr);
  rewards->stage = 4;
  rewards->OpenWithParam(0);
  ASSERT_EQ(rewards->count, 3);
  EXPECT_EQ((std::vector<u32>{rewards->cardSlot[0], rewards->cardSlot[1], rewards->cardSlot[2]}),
            (std::vector<u32>{1, 2, 3}));
  EXPECT_FLOAT_EQ(rewards->cards[2]->rect[1], 348 + 288.0f);
  // Card 2 shows record slot 3, the boosted one. Asking with the card's own index would give slot
  // 2 and no boost.
  EXPECT_EQ(static_cast<CRewardCard*>(rewards->cards[2])->boosted, 1u);
  EXPECT_TRUE(rewards->cards[3]->IsHidden());

  // The total counts up for 25 frames after each addition; the next reward waits for it.
  constexpr u32 kCountUp = 25;
  u32 busyUntil = 0;
  std::vector<f32> dimAt;
  // The page stands alone here, so the test plays the root's part and sets goOn once the count-up
  // is over. The limit of 1000 frames ends the loop if the page gets stuck, and the check after it
  // then fails.
  for (u32 i = 0; i < 1000 && rewards->pending; ++i) {
    Press();  // decide while rewards are pending does nothing
    // The count-up is timed from the latest addition: a reward added in frame 100 keeps the next
    // one waiting until frame 125.
    if (!fake.added.empty()) busyUntil = std::max(busyUntil, fake.added.back().second + kCountUp);
    if (rewards->WaitsToGoOn() && fake.frame >= busyUntil) rewards->goOn = 1;
    dimAt.push_back(rewards->dimTimer);
  }
  ASSERT_EQ(rewards->pending, 0u);
  EXPECT_TRUE(rewards->IsOpen());
  ASSERT_EQ(fake.added.size(), 2u);
  EXPECT_EQ(fake.added[0].first, 1u);
  EXPECT_EQ(fake.added[1].first, 3u);
  // At least 85 frames: two steps of 30 and the 25 of the count-up.
  EXPECT_GE(fake.added[1].second - fake.added[0].second, 30u + 30u + kCountUp);
  EXPECT_EQ(static_cast<CRewardCard*>(rewards->cards[1])->turned, 0u);
  EXPECT_EQ(static_cast<CRewardCard*>(rewards->cards[1])->turnTimer, 0.0f);
  // As long as CRewardCard::kTurnFrames, so the last card to start has finished its turn too.
  Run(60);
  EXPECT_EQ(static_cast<CRewardCard*>(rewards->cards[0])->turned, 1u);
  EXPECT_EQ(static_cast<CRewardCard*>(rewards->cards[2])->turned, 1u);

  // The dim: set after 60 frames, full (220) 30 frames later, gone at the end.
  const auto firstDim = std::find_if(dimAt.begin(), dimAt.end(), [](f32 t) { return t > 0; });
  ASSERT_NE(firstDim, dimAt.end());
  // Must be an ASSERT, since the next line reads the 30th entry from firstDim on and would run
  // past the end of a shorter list.
  ASSERT_GE(dimAt.end() - firstDim, 30);
  EXPECT_FLOAT_EQ(*(firstDim + 29), CStageRewardPage::kDimFrames);
  EXPECT_EQ(rewards->dim, 0u);
  (void)sound.Take();
  Press();
  EXPECT_EQ(rewards->closeResult, 1u);
}

// ---- mission result page -----------------------------------------------------------------------------

TEST_F(ResultPagesTest, MissionsListOrdinaryThenSpecialOfListedClassesOnly) {
  PutWar(4, 0, 10, 0);
  LoadEntryData();
  fake.missions.count = 6;
  // Special, though first in the table, so it has to move behind the ordinary missions. Listing
  // classes 3 and -1 are accepted below.
  fake.missions.slots[0] = Mission(0, 1, 1, 3, "special");
  fake.missions.slots[1] = Mission(1, 2, 0, 2, "other class");
  fake.missions.slots[2] = Mission(2, 1, 0, -1, "plain a");
  fake.missions.slots[3] = Mission(3, 9, 0, 3, "bad state");
  fake.missions.slots[4] = Mission(4, 4, 0, 3, "plain b");
  fake.missions.slots[5] = Mission(99, 1, 0, 3, "number out of the list");
  fake.missions.slots[6] = Mission(5, 1, 2, 3, "kind 2");
  auto* missions = Make<CMissionResultPage>(CreateMissionResultPage(&mainHeap));
  ASSERT_NE(missions, nullptr);
  missions->Fill(4);
  EXPECT_EQ(missions->captionMessage, CMissionResultPage::kCaption);
  ASSERT_EQ(missions->rowCount, 3);
  // Missions 2 and 4 are ordinary and mission 0 is special. Class 2, state 9, number 99 and kind 2
  // each keep their mission off the list.
  EXPECT_EQ((std::vector<u32>{missions->rows[0]->missionNumber, missions->rows[1]->missionNumber,
                              missions->rows[2]->missionNumber}),
            (std::vector<u32>{2, 4, 0}));
}

TEST_F(ResultPagesTest, TheWindowScrollsOnlyWithEightRowsOrMore) {
  PutWar(4, 0, 10, 0);
  LoadEntryData();
  // Seven rows just fill the window; ten need three steps of scrolling.
  for (u32 rowsWanted : {7u, 10u}) {
    SCOPED_TRACE(rowsWanted);
    // Clears the slots of the round before, since only rowsWanted of them are written again.
    fake.missions = SMenuMissionTables{};
    fake.missions.count = rowsWanted;
    for (u32 n = 0; n < rowsWanted; ++n) fake.missions.slots[n] = Mission(n, 1, 0, 3, "m");
    auto* missions = Make<CMissionResultPage>(CreateMissionResultPage(&mainHeap));
    ASSERT_NE(missions, nullptr);
    missions->Fill(4);
    missions->OpenWithParam(0);
    Run(12);
    EXPECT_EQ(missions->cursor->bar->IsHidden(), rowsWanted <= 7);
    std::vector<i32> firsts;
    // One move fewer than there are rows takes the cursor from the first to the last. The frame
    // after each release makes the next press a new one.
    for (u32 i = 0; i < rowsWanted - 1; ++i) {
      input.Press(0, kUiButtonDown);
      Run(1);
      input.Release();
      Run(1);
      firsts.push_back(missions->firstVisible);
    }
    EXPECT_EQ(missions->cursor->cursor, rowsWanted - 1);
    if (rowsWanted <= 7) {
      EXPECT_TRUE(std::all_of(firsts.begin(), firsts.end(), [](i32 f) { return f == 0; }));
    } else {
      // With the cursor on row 9 and seven rows in view, the window runs from 9 - 6 = 3 to 9. Row
      // 9 is then the seventh line, at 312 + 6 x 60 = 672.
      EXPECT_EQ(missions->firstVisible, 3);
      EXPECT_EQ(missions->lastVisible, 9);
      EXPECT_FLOAT_EQ(missions->rows[9]->y, CMissionResultPage::kListY + 6 * CMissionResultPage::kRowPitch);
    }
  }
}

TEST_F(ResultPagesTest, AHiddenMissionWithoutItsFlagShowsThePlaceholderPortraitsAndIcon71) {
  PutWar(4, 0, 10, 0);
  LoadEntryData();
  // Icon 71 is looked for in sheet 17218 below, so group 2 is loaded again from that file.
  g_UiResourceGroups[2].Unload();
  LoadGroup(2, 17218, 80);
  LoadPortraits({5, 6});
  fake.missions.count = 1;
  // State 6 is the hidden one: the title stays a placeholder until the mission's known flag is
  // set.
  fake.missions.slots[0] = Mission(0, 6, 1, 3, "secret");
  fake.missions.slots[0].charas[0] = 5;
  fake.missions.slots[0].charas[1] = 80;  // past the charas: no portrait
  fake.missions.slots[0].charas[2] = 6;
  auto* missions = Make<CMissionResultPage>(CreateMissionResultPage(&mainHeap));
  ASSERT_NE(missions, nullptr);
  missions->Fill(4);
  missions->OpenWithParam(0);
  Run(12);
  CMissionRowPart* row = missions->rows[0];
  // The description box belongs to the highlighted row, so the row is highlighted to show that a
  // hidden mission leaves the box out even then.
  row->highlight = 1;
  char title[SMenuMission::kTitleBytes + 1];
  row->TitleText(title);
  EXPECT_STREQ(title, "???");
  const auto drawn = Drawn([&] { row->Render(7); });
  EXPECT_EQ(talv::testing::SpritesOf(drawn, 71, 17218).size(), 1u) << "icon 71, and no description box copy";
  EXPECT_TRUE(talv::testing::SpritesOf(drawn, 82, 17222).empty());
  u32 portraits = 0;
  for (const auto& q : drawn)
    if (q.Width() == 54 && q.Height() == 54) ++portraits;
  // Characters 5 and 6 have portraits; 80 and the 70s that Mission filled in draw none.
  EXPECT_EQ(portraits, 2u);

  // Known now: its title, its description box and the special mark.
  SetGameFlag(863 + 3 * static_cast<u32>(missions->missionBase));
  row->TitleText(title);
  EXPECT_STREQ(title, "secret");
  const auto known = Drawn([&] { row->Render(7); });
  EXPECT_EQ(talv::testing::SpritesOf(known, 71, 17218).size(), 2u) << "the row's icon and the box's";
}

TEST_F(ResultPagesTest, MissionTextsAreReadInsideTheirBytes) {
  PutWar(4, 0, 10, 0);
  LoadEntryData();
  fake.missions.count = 1;
  fake.missions.slots[0] = Mission(0, 1, 0, 3, "");
  // Fills the text to its last byte with no terminator, so a reader that looks for one would run
  // on into the bytes that follow.
  std::memset(fake.missions.slots[0].title, 'T', SMenuMission::kTitleBytes);
  std::memset(fake.missions.slots[0].description, 'D', SMenuMission::kDescriptionBytes);
  auto* missions = Make<CMissionResultPage>(CreateMissionResultPage(&mainHeap));
  ASSERT_NE(missions, nullptr);
  missions->Fill(4);
  missions->OpenWithParam(0);
  Run(12);
  char title[SMenuMission::kTitleBytes + 1];
  missions->rows[0]->TitleText(title);
  // The whole title comes through: the row's buffer is one byte longer than the text and has room
  // for the terminator.
  EXPECT_EQ(std::strlen(title), SMenuMission::kTitleBytes);
  missions->rows[0]->highlight = 1;
  (void)Drawn([&] { missions->Render(7); });
  (void)sound.Take();
  // The mission cursor doesn't take cancel itself, so the page gets it and closes as on decide,
  // with the decide sound.
  Press(kUiButtonCancel);
  EXPECT_EQ(missions->closeResult, 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
}

// ---- chapter bonus page ------------------------------------------------------------------------------

class MeritPageTest : public ResultPagesTest {
 protected:
  // Opens the page for chapter 3, whose bonus is the first u32 of the fourth 8-byte entry. The
  // stock is emptied first so that it starts at exactly `total`, and the help pop-up is marked as
  // seen so that the page runs through to state 7. Returns null if the page couldn't be made.
  CMeritResultPage* OpenMerit(u32 bonus, u32 total) {
    PutField<u32>(File(7489), 8 * 3, bonus);
    LoadEntryData();
    g_RosterData.SubtractTotal(g_RosterData.GetExpStock());
    g_RosterData.AddTotal(total);
    g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CMeritResultPage::kPopupEntry, 1);
    auto* merit = Make<CMeritResultPage>(CreateMeritResultPage(&mainHeap));
    if (!merit) return nullptr;
    merit->chapter = 3;
    merit->OpenWithParam(0);
    return merit;
  }
};

TEST_F(MeritPageTest, TheBonusIsAddedOnceAndTheTotalStopsAtTheCap) {
  // 9,999,900 + 500 would be 10,000,400, so the stock has to stop at 9,999,999.
  CMeritResultPage* merit = OpenMerit(500, 9'999'900);
  ASSERT_NE(merit, nullptr);
  EXPECT_FALSE(merit->IsPageDone());
  EXPECT_TRUE(merit->CanLeavePage());
  for (u32 i = 0; i < 400 && merit->state < 4; ++i) Press();  // decide before state 4 does nothing
  ASSERT_EQ(merit->state, 4u);
  EXPECT_TRUE(merit->IsOpen());
  // The stock is already full when state 4 begins; the counters only show the sum afterwards.
  EXPECT_EQ(g_RosterData.GetExpStock(), 9'999'999u);
  EXPECT_EQ(merit->counters[0]->digits, 3u);
  EXPECT_EQ(merit->counters[1]->digits, 8u);
  EXPECT_EQ(merit->counters[1]->target, 9'999'999);
  // No button is pressed here, so the count runs to its end by itself.
  for (u32 i = 0; i < 200 && merit->state != 7; ++i) Run(1);
  EXPECT_EQ(merit->counters[1]->shown, 9'999'999);
  EXPECT_EQ(merit->state, 7u) << "pop-up 70 seen: straight to the end";
  Press();
  EXPECT_EQ(merit->closeResult, 1u);
  // Neither the count nor the closing decide adds the bonus a second time.
  EXPECT_EQ(g_RosterData.GetExpStock(), 9'999'999u);
}

TEST_F(MeritPageTest, SkippingTheCountShowsTheTargetsWithoutAddingAgain) {
  CMeritResultPage* merit = OpenMerit(123456, 1000);
  ASSERT_NE(merit, nullptr);
  for (u32 i = 0; i < 400 && merit->state < 4; ++i) Run(1);
  ASSERT_EQ(merit->state, 4u);
  EXPECT_EQ(g_RosterData.GetExpStock(), 124456u);
  // In state 4 decide cuts the count short: both counters jump to their targets, 123456 and 1000 +
  // 123456 = 124456.
  Press();
  EXPECT_EQ(merit->counters[0]->shown, 123456);
  EXPECT_EQ(merit->counters[1]->shown, 124456);
  Run(2);
  EXPECT_EQ(merit->state, 7u);
  EXPECT_EQ(g_RosterData.GetExpStock(), 124456u);
  EXPECT_EQ(DigitCount(0), 1u);
  EXPECT_EQ(DigitCount(10), 2u);
}

TEST_F(MeritPageTest, ABonusPastTheCapCountsOnlyToTheCap) {
  // The largest u32 would turn into -1 in the counter's i32 target, so the bonus has to be capped
  // before it is handed over.
  CMeritResultPage* merit = OpenMerit(0xFFFFFFFF, 0);
  ASSERT_NE(merit, nullptr);
  for (u32 i = 0; i < 400 && merit->state < 4; ++i) Run(1);
  ASSERT_EQ(merit->state, 4u);
  EXPECT_EQ(merit->counters[0]->target, static_cast<i32>(kMaxTotal));
  EXPECT_EQ(merit->counters[1]->target, static_cast<i32>(kMaxTotal));
  EXPECT_EQ(g_RosterData.GetExpStock(), kMaxTotal);
}

TEST_F(MeritPageTest, TheHelpPopupIsShownTheFirstTime) {
  CMeritResultPage* merit = OpenMerit(5, 0);
  ASSERT_NE(merit, nullptr);
  // OpenMerit has set the flag and opened the page, so clearing it now works only because the page
  // reads it when the pop-up is due, not on opening.
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CMeritResultPage::kPopupEntry, 0);
  // The page shows its help through the global panel, which must exist by then; ReleaseMenuObjects
  // destroys it.
  ASSERT_NE(CPopupPanel::Create(&mainHeap), nullptr);
  for (u32 i = 0; i < 600 && merit->state < 6; ++i) Run(1);
  // With the flag clear the page stops in state 6 for the pop-up, where the other tests go on to
  // 7.
  ASSERT_EQ(merit->state, 6u);
  EXPECT_EQ(g_pPopupPanel->entry, static_cast<i32>(CMeritResultPage::kPopupEntry));
  // Showing the pop-up sets its flag, so the next visit skips it.
  EXPECT_TRUE(g_GameFlags.IsSet(CPopupPanel::kSeenFlag + CMeritResultPage::kPopupEntry));
}

// ---- the screen after a battle -----------------------------------------------------------------------

class ResultRoadTest : public ResultPagesTest {
 protected:
  // Steps the screen as flow state 48 does, deciding every 20th frame,
  // until it answers 1; the pages seen in order.
  std::vector<i32> Drive(u32* frames) {
    std::vector<i32> seen;
    for (*frames = 0; *frames < 5000; ++*frames) {
      if (*frames % 20 == 0) input.Press(0, kUiButtonDecide);
      const u32 r = root->Step(1);
      ++fake.frame;
      input.Release();
      // Notes a page only when it changes, so twenty frames on one page give one entry and a page
      // returned to later gives another.
      if (seen.empty() || seen.back() != root->currentPage) seen.push_back(root->currentPage);
      // Leaves before `frames` goes up, so a value below 5000 means the screen closed by itself.
      if (r == 1) break;
    }
    return seen;
  }
};

TEST_F(ResultRoadTest, AWonAndALostBattle) {
  PutWar(4, 3, 10, 0, {7, kNone, kNone, 9});
  PutField<u32>(File(7489), 8 * 3, 40);
  LoadEntryData();
  SetEarned(4, {0, 3});
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CStageGradePage::kPopupEntry, 1);
  g_GameFlags.SetFlag(CPopupPanel::kSeenFlag + CMeritResultPage::kPopupEntry, 1);
  fake.missions.count = 2;
  fake.missions.slots[0] = Mission(0, 1, 0, 3, "m0");
  fake.missions.slots[1] = Mission(1, 2, 1, 3, "m1");
  fake.grade.grade = 1;
  fake.grade.bonus = 300;

  // Won (result code 1), with missions and merit.
  // As flow state 48 opens it: made, its queue set (full for a valid
  // result), started.
  root = CreateResultSequenceLayout(&mainHeap);
  ASSERT_NE(root, nullptr);
  root->SetResultPageQueue(3, 4, 1, 1);
  root->OpenWithParam(0);
  u32 frames = 0;
  const std::vector<i32> won = Drive(&frames);
  EXPECT_LT(frames, 5000u);
  // With missions, two earned rewards and merit, the screen runs to the chapter bonus page, number
  // 7.
  EXPECT_EQ(won, (std::vector<i32>{0, 1, 2, 3, 4, 7}));
  auto* missions = static_cast<CMissionResultPage*>(root->pages[CResultSequenceLayout::kMissions]);
  EXPECT_EQ(missions->rowCount, 2);
  // 300 from the grade and 1000 from the fake for each of slots 0 and 3, well below the cap of
  // 6000.
  EXPECT_EQ(fake.total, 300u + 2000u) << "the grade bonus and both rewards";
  EXPECT_EQ((std::vector<u32>{fake.added[0].first, fake.added[1].first}), (std::vector<u32>{0, 3}));
  // 30 + 30 frames and the header strip's stone of the first reward: the
  // second waits while the strip's busy word is set.
  EXPECT_GE(fake.added[1].second - fake.added[0].second, 30u + 30u + static_cast<u32>(CCommonMenuPart::kStoneFrames));
  auto* growth = static_cast<CGrowthResultPage*>(root->pages[CResultSequenceLayout::kGrowth]);
  EXPECT_EQ(growth->count, 1u) << "only ids below 70";
  EXPECT_EQ(growth->party[0], 12u);
  EXPECT_EQ(static_cast<CMeritResultPage*>(root->pages[CResultSequenceLayout::kMerit])->chapter, 3);
  EXPECT_EQ(g_RosterData.GetExpStock(), 40u);
  auto* header = static_cast<CResultHeaderWindow*>(root->pages[CResultSequenceLayout::kHeader]);
  EXPECT_FALSE(header->IsTotalBusy());
  auto* strip = dynamic_cast<CCommonMenuPart*>(header->rewardTotal);
  ASSERT_NE(strip, nullptr) << "the header's child is the field menu's strip";
  EXPECT_EQ(strip->shownStones, CCommonMenuPart::StonesOf(300u + 2000u)) << "each reward added once";
  CMenuObject::Destroy(&mainHeap, root);
  // Cleared at once, so that ReleaseMenuObjects won't destroy the first screen again if making the
  // second one fails.
  root = nullptr;

  // Lost (result code 2): the growth page alone.
  fake.added.clear();
  root = CreateResultSequenceLayout(&mainHeap);
  ASSERT_NE(root, nullptr);
  // Same chapter, stage and merit argument as before; only the last argument differs, and it alone
  // cuts the queue to one page.
  root->SetResultPageQueue(3, 4, 1, 0);
  root->OpenWithParam(0);
  EXPECT_EQ(Drive(&frames), (std::vector<i32>{3}));
  EXPECT_LT(frames, 5000u);
  // The war's earned bytes are still set from the first run, so an empty list shows that a lost
  // battle gives no reward even then.
  EXPECT_TRUE(fake.added.empty());
}

}  // namespace result_pages_test
