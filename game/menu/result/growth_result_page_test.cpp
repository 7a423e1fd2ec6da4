// The growth result page: the party one chara after another, the gains
// panel only after a won battle, the weapon announcement, the promotion
// badges and what the status panel compares.
#include "game/menu/result/growth_result_page.h"

#include "game/data/chara_rules.h"
#include "game/menu/result/result_growth_test_support.h"
#include "game/ui/parts/icon_parts.h"

namespace growth_result_page_test {

using talv::testing::ResultGainPageTest;
using talv::testing::g_fakePointsGained;
namespace gr = growth_result;

constexpr u32 kChara = 12, kOwner = 5;
// Works out to 11, so the learned flag is 6595 + 11 = 6606 and the announced flag 7684 + 11 =
// 7695.
constexpr u32 kWeapon = 2 * kOwner + 1;  // sub-slot 1 of owner 5

class GrowthResultPageTest : public ResultGainPageTest {
 protected:
  void SetUp() override {
    ResultGainPageTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // edits below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    std::vector<u8>& charas = File(7480);
    charas[28070] = 20;  // three-step thresholds
    charas[28074] = 40;
    for (u32 k = 0; k < 5; ++k) charas[28098 + 4 * k] = static_cast<u8>(10 * (k + 1));
    // Writes 5 to 50 at offsets 28030 to 28066, ending just below the thresholds at 28070.
    for (u32 k = 0; k < 10; ++k) charas[28030 + 4 * k] = static_cast<u8>(5 * (k + 1));
    // All four share owner 5, so weapon 11 belongs to each of them. Charas 21 to 23 are not set up
    // here and serve only to overfill the party.
    for (u32 c : {kChara, 20u, 61u, 65u}) CharaByte(c, 29) = kOwner;
    // Has to follow the byte edits, so that the loaded data contains them.
    LoadGameData();
  }
  // A record at level 50 from which every promotion is open.
  static CCharaGrowth Promotable(u32 chara) {
    CCharaGrowth g{};
    g.m_charaId = chara;
    g.m_level = 50;
    g.m_rankA = 1;
    return g;
  }
  CGrowthResultPage* Open(bool won, std::initializer_list<u32> charas) {
    auto* growth = Make<CGrowthResultPage>(CreateGrowthResultPage(&mainHeap));
    if (!growth) return nullptr;
    // Reset empties the party, so it comes before the members are added, and opening comes last
    // because it puts the first member on the panels.
    growth->Reset(won);
    for (u32 c : charas) growth->AddPartyMember(c);
    growth->OpenWithParam(0);
    return growth;
  }
  // Runs to the decide wait, closing each message box with decide; whether one showed.
  bool RunToDecide(CGrowthResultPage* growth, bool* gainsOpened = nullptr) {
    bool message = false;
    // The bound turns a page that never reaches the decide wait into a test failure instead of an
    // endless loop.
    for (u32 i = 0; i < 3000; ++i) {
      // Sampled before the exit below, so a panel visible on the last pass still counts. The flag
      // is only ever raised, so the caller must start it at false.
      if (gainsOpened && !growth->gains->IsHidden()) *gainsOpened = true;
      // An open box is handled before the flow state is looked at, so the function returns only
      // with no box left and the next press goes to the page itself.
      if (growth->IsBoxBusy()) {
        message = true;
        (void)Press();
        continue;
      }
      if (growth->flowState == CGrowthResultPage::kWaitDecide) return message;
      (void)page->Step(1);
    }
    ADD_FAILURE() << "never waited for decide";
    return message;
  }
};

TEST_F(GrowthResultPageTest, TwoPlayersAreShownOneAfterTheOtherAndOnePlayerAlone) {
  // 12 is kept, 70 is dropped because it is not below 70, 20 to 22 fill the party, and 23 finds it
  // full.
  CGrowthResultPage* growth = Open(true, {kChara, 70, 20, 21, 22, 23});
  ASSERT_NE(growth, nullptr);
  EXPECT_EQ(growth->count, 4u) << "ids of 70 dropped, at most four kept";
  growth = Open(true, {kChara, 20});
  ASSERT_NE(growth, nullptr);
  EXPECT_EQ(growth->captionMessage, CGrowthResultPage::kCaption);
  (void)RunToDecide(growth);
  EXPECT_EQ(growth->portrait->chara, kChara);
  EXPECT_EQ(Press(), 0u);
  EXPECT_EQ(growth->current, 1u);
  EXPECT_EQ(growth->portrait->chara, 20u);
  EXPECT_EQ(growth->flowState, CGrowthResultPage::kWaitBadges) << "the next chara starts over";
  (void)RunToDecide(growth);
  (void)Press();
  ASSERT_TRUE(RunUntil([&] { return growth->IsHidden(); }));
  EXPECT_EQ(growth->closeResult, 1u);

  // With a single member the first decide already closes the page, with the same result as after
  // two.
  growth = Open(true, {kChara});
  ASSERT_NE(growth, nullptr);
  (void)RunToDecide(growth);
  (void)Press();
  ASSERT_TRUE(RunUntil([&] { return growth->IsHidden(); }));
  EXPECT_EQ(growth->closeResult, 1u);
}

TEST_F(GrowthResultPageTest, ALostBattleNeverOpensTheGainsPanelButShowsStatusAndMessages) {
  g_RosterData.m_growth[kChara] = Promotable(kChara);
  // The battle record starts as a copy of the roster's, so the weapon rank going from 0 to 1 is
  // the only difference between them.
  fake.growth[0] = g_RosterData.m_growth[kChara];
  fake.growth[0].m_weaponRank = 1;  // the weapon rank rose
  fake.hasGrowth[0] = true;
  // Points and an unannounced weapon are both present, so the lost result alone must keep the
  // gains panel shut.
  g_fakePointsGained = 50;
  SetGameFlag(gr::kFlagWeaponLearned + kWeapon);
  CGrowthResultPage* growth = Open(false, {kChara});
  ASSERT_NE(growth, nullptr);
  EXPECT_TRUE(growth->status->IsVisible());
  bool gainsOpened = false;
  EXPECT_TRUE(RunToDecide(growth, &gainsOpened)) << "the rank message";
  EXPECT_FALSE(gainsOpened);

  // Won, the gains panel shows the points and the weapon.
  growth = Open(true, {kChara});
  ASSERT_NE(growth, nullptr);
  EXPECT_FALSE(growth->gains->IsHidden());
  EXPECT_EQ(growth->gains->points, 50u);
  // Still weapon 11, so the lost run above must not have used up the announcement.
  EXPECT_EQ(growth->gains->weapon, kWeapon);
}

TEST_F(GrowthResultPageTest, ANewlyLearnedWeaponIsAnnouncedOnce) {
  SetGameFlag(gr::kFlagWeaponLearned + kWeapon);
  EXPECT_EQ(gr::UnannouncedWeapon(kChara), kWeapon);
  CGrowthResultPage* growth = Open(true, {kChara});
  ASSERT_NE(growth, nullptr);
  EXPECT_FALSE(growth->gains->IsHidden()) << "a new weapon opens the gains panel without points";
  // Opening the page must not mark the weapon; the flag is set while the flow runs to the decide
  // wait.
  EXPECT_FALSE(IsGameFlagSet(gr::kFlagWeaponAnnounced + kWeapon));
  EXPECT_TRUE(RunToDecide(growth));
  EXPECT_TRUE(IsGameFlagSet(gr::kFlagWeaponAnnounced + kWeapon));
  EXPECT_EQ(gr::UnannouncedWeapon(kChara), gr::kNoWeapon);

  growth = Open(true, {kChara});
  ASSERT_NE(growth, nullptr);
  EXPECT_TRUE(growth->gains->IsHidden());
  EXPECT_FALSE(RunToDecide(growth)) << "no second announcement";
}

TEST_F(GrowthResultPageTest, BadgesLandInTheirOrderEveryThirtyFramesAndNeverForChara61) {
  g_RosterData.m_growth[kChara] = Promotable(kChara);
  CGrowthResultPage* growth = Open(true, {kChara});
  ASSERT_NE(growth, nullptr);
  (void)sound.Take();
  std::vector<u32> order, frames;
  u32 opened[gr::kBadges] = {};
  for (u32 frame = 1; frame <= 200 && growth->status->subState != CGrowthStatusPanel::kDone; ++frame) {
    (void)page->Step(1);
    // Two badge sounds in one frame would not be recorded, and the count of four below would then
    // fail.
    if (Count(sound.Take(), CGrowthStatusPanel::kSeBadge) == 1) frames.push_back(frame);
    for (u32 b = 0; b < gr::kBadges; ++b) {
      // Records a badge only on the first frame it is visible, which gives the landing order.
      if (!opened[b] && !growth->status->badges[b]->IsHidden()) {
        opened[b] = 1;
        order.push_back(b);
      }
    }
  }
  EXPECT_EQ(order, (std::vector<u32>{0, 2, 3, 4})) << "level cap, stage B, stage A, stage C";
  // Fatal on purpose, since the spacing loop would pass without checking anything if no frames had
  // been recorded.
  ASSERT_EQ(frames.size(), 4u);
  for (u32 i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 30u);

  // Same record as before, so only the id 61 can keep the badges away.
  g_RosterData.m_growth[61] = Promotable(61);
  growth = Open(true, {61});
  ASSERT_NE(growth, nullptr);
  (void)sound.Take();
  ASSERT_TRUE(RunUntil([&] { return growth->status->subState == CGrowthStatusPanel::kDone; }));
  EXPECT_EQ(Count(sound.Take(), CGrowthStatusPanel::kSeBadge), 0u);
  for (CStampIcon* badge : growth->status->badges) EXPECT_TRUE(badge->IsHidden());
}

TEST_F(GrowthResultPageTest, WhatTheStatusPanelCompares) {
  CCharaGrowth before{}, after{};
  before.m_stats[0] = 100;
  after.m_stats[0] = 112;
  before.m_stats[1] = after.m_stats[1] = 90;
  before.m_stats[2] = 80;
  // A plain unsigned 70 - 80 would wrap to a huge gain, so a drop has to be caught and give 0.
  after.m_stats[2] = 70;
  EXPECT_EQ(gr::StatGain(&before, after, 0), 12u);
  EXPECT_EQ(gr::StatGain(&before, after, 1), 0u) << "unchanged: no gain drawn";
  EXPECT_EQ(gr::StatGain(&before, after, 2), 0u) << "lowered: no gain drawn";
  EXPECT_EQ(gr::StatGain(nullptr, after, 0), 0u) << "no roster record";

  CCharaGrowth g{};
  // 25000 / 100000 gives the 0.25 expected below. Rank 3 with level 4 sits just under both limits;
  // rank 4 or level 5 alone is enough for a full gauge.
  g.m_rankPoints = 25000;
  struct {
    u32 rank, weaponLevel;
    f32 ratio;
  } const cases[] = {{0, 0, 0.25f}, {3, 4, 0.25f}, {4, 0, 1.0f}, {0, 5, 1.0f}, {2, 6, 1.0f}};
  for (const auto& c : cases) {
    g.m_weaponRank = static_cast<u8>(c.rank);
    EXPECT_FLOAT_EQ(gr::WeaponGaugeRatio(g, c.weaponLevel), c.ratio) << c.rank << " " << c.weaponLevel;
  }

  g.m_charaId = 65;
  // Stage 10 is shown as 11, which chara 65 may reach, while the same record under chara 12 is cut
  // to 8. Stage 3 gives 4, under either cap.
  g.m_growthStep = 10;
  EXPECT_EQ(gr::ShownStageA(g), 11u);
  g.m_charaId = kChara;
  EXPECT_EQ(gr::ShownStageA(g), 8u);
  g.m_growthStep = 3;
  EXPECT_EQ(gr::ShownStageA(g), 4u);
}

}  // namespace growth_result_page_test
