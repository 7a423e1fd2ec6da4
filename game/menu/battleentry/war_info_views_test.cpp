// The war information views: no war draws nothing, the scenario panel's
// start time and clock, reward slots (hidden, revealed, skipped) with the
// highlight's shade, and the record view's condition signs.
#include "game/menu/battleentry/war_info_views.h"

#include "game/hud/hud_clock_gauge.h"
#include "game/menu/battleentry/war_entry_test_support.h"

namespace {

using talv::testing::PrintedGlyphs;
using talv::testing::S_CAPTURED_QUAD;
using talv::testing::SpritesOf;

constexpr u32 kViewLayer = 7;
constexpr f32 kX = 1098, kY = 264;

// Builds the three views on the main heap and opens them before each test, so a test has only to
// write its tables, load them and choose a war.
class WarInfoViewsTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    scenario = CreateScenarioInfoPanel(&mainHeap);
    reward = CreateWarRewardView(&mainHeap);
    record = CreateWarRecordView(&mainHeap);
    ASSERT_TRUE(scenario && reward && record);
    for (CWarInfoView* v : Views()) {
      v->rect[0] = kX;
      v->rect[1] = kY;
      // Without a slide the drawn corner equals the rectangle's, so tests can compare quad
      // positions with kX and kY exactly.
      v->slideKind = CMenuObject::kSlideNone;
      v->Open();
      // Runs the opening transition to its end; the first test checks IsOpen on that basis.
      for (int i = 0; i < 10; ++i) v->Step(1.0f);
    }
  }
  void ReleaseMenuObjects() override {
    for (CWarInfoView* v : Views()) CMenuObject::Destroy(&mainHeap, v);
  }
  std::vector<CWarInfoView*> Views() { return {scenario, reward, record}; }
  std::vector<S_CAPTURED_QUAD> Draw(CWarInfoView* v) {
    return Drawn([&] { v->Render(kViewLayer); });
  }

  CScenarioInfoPanel* scenario = nullptr;
  CWarRewardView* reward = nullptr;
  CWarRecordView* record = nullptr;
};

TEST_F(WarInfoViewsTest, NoWarDrawsNothing) {
  // Put calls write file bytes, so they have to come before LoadEntryData reads them into the
  // tables.
  PutWar(0, 0, 10, 0, {1, 2, 3, 4}, 5);
  LoadEntryData();
  for (CWarInfoView* v : Views()) {
    EXPECT_TRUE(v->IsOpen());
    v->SetWar(-1);
    EXPECT_TRUE(Draw(v).empty());
    // 62 is the first number past the last war, 61.
    v->SetWar(62);
    EXPECT_TRUE(Draw(v).empty()) << "past the wars";
    // A valid war afterwards shows that the empty draws came from the war number and not from a
    // view that was closed.
    v->SetWar(0);
    EXPECT_FALSE(Draw(v).empty());
  }
}

TEST_F(WarInfoViewsTest, StartPeriod12ShowsNoStartTimeAndLeavesTheClockAlone) {
  PutWar(0, 0, 10, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 12);
  PutWar(1, 0, 11, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 5);
  // Just one menu text has letters, so the glyph count changes by the four of DAWN when the start
  // time is printed.
  menuText = [](u32 list, u32 entry) { return list == 6 && entry == 250 ? std::string("DAWN") : std::string(); };
  LoadEntryData();
  scenario->SetWar(0);
  SetScenarioPanelIds(scenario, 10, GetWarStartPeriod(0));
  scenario->Step(1.0f);
  // The step above would have set the gauge up if the period had been accepted.
  EXPECT_EQ(scenario->gauge->startPeriod, 12u) << "not set up";
  (void)Draw(scenario);
  // The count without a start time is the baseline for the second war.
  const size_t without = PrintedGlyphs().size();

  scenario->SetWar(1);
  SetScenarioPanelIds(scenario, 11, GetWarStartPeriod(1));
  scenario->Step(1.0f);
  EXPECT_EQ(scenario->gauge->startPeriod, 5u);
  const auto quads = Draw(scenario);
  EXPECT_EQ(PrintedGlyphs().size(), without + 4) << "the period's name";
  // Three stars (byte 43 is 2) from x 186, every 36 px.
  const auto stars = SpritesOf(quads, 39);
  ASSERT_EQ(stars.size(), 3u);
  // The third star lies two steps of 36 px from the first, hence 72.
  EXPECT_EQ(stars[2].Left(), kX + 186 + 72);
}

TEST_F(WarInfoViewsTest, RewardSlotsAndTheHighlightShade) {
  PutWar(0, 0, 10, 0, {5, 0xFFFF, 7, 8});
  LoadEntryData();
  // Set after loading. Slot 0 keeps its default state, so the test covers hidden, empty, shown and
  // earned slots in one draw.
  g_WarRecordData.m_wars[0].subSlots[2] = eREWARD_SHOWN;
  g_WarRecordData.m_wars[0].subSlots[3] = eREWARD_EARNED;
  reward->SetWar(0);
  auto quads = Draw(reward);
  // Slots 0 and 3 still hidden; slot 1 is skipped and slot 3 keeps its place.
  const auto hidden = SpritesOf(quads, 101);
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_EQ(hidden[0].Top(), kY + 162);
  // Slot 3 lies three rows of 72 px down, 216 in all, although slot 1 drew nothing.
  EXPECT_EQ(hidden[1].Top(), kY + 162 + 72 * 3);
  // The shade is recognised by its size, since it is the quad that covers the whole 1920 x 1080
  // screen.
  const auto fullScreen = [](const std::vector<S_CAPTURED_QUAD>& qs) {
    std::vector<S_CAPTURED_QUAD> out;
    for (const S_CAPTURED_QUAD& q : qs)
      if (q.Width() == 1920 && q.Height() == 1080) out.push_back(q);
    return out;
  };
  EXPECT_TRUE(fullScreen(quads).empty());

  reward->highlightSlot = 2;
  for (int i = 0; i < 15; ++i) reward->Step(1.0f);
  EXPECT_FLOAT_EQ(reward->highlightTime, 15.0f);
  // 15 + 40 would be 55, so this reaches the upper limit.
  for (int i = 0; i < 40; ++i) reward->Step(1.0f);
  EXPECT_FLOAT_EQ(reward->highlightTime, 30.0f) << "30 frames at most";
  quads = Draw(reward);
  ASSERT_EQ(fullScreen(quads).size(), 1u);
  // The colour's top byte is the alpha, and at the full 30 frames it equals kShadeAlpha.
  EXPECT_EQ(fullScreen(quads)[0].Colour() >> 24, 220u);
  reward->highlightSlot = -1;
  for (int i = 0; i < 10; ++i) reward->Step(1.0f);
  EXPECT_FLOAT_EQ(reward->highlightTime, 20.0f) << "brightens again";
  // Thirty more steps from 20 would pass below zero; the time stops at 0 and the shade is no
  // longer drawn.
  for (int i = 0; i < 30; ++i) reward->Step(1.0f);
  EXPECT_TRUE(fullScreen(Draw(reward)).empty());
}

TEST_F(WarInfoViewsTest, RecordViewReadsTheConditionsAtTheRewardSlots) {
  PutWar(0, 0, 10, 0, {5, 200, 7, 9});
  PutRewardRecord(File(7489), 3, 0, 7, 0);  // names condition 7
  LoadEntryData();
  // An earned reward counts as a met condition, which gives slot 0 its sign.
  g_WarRecordData.m_wars[0].subSlots[0] = eREWARD_EARNED;
  g_WarRecordData.m_wars[0].byte16 = 2;
  record->SetWar(0);
  const auto quads = Draw(record);
  const auto met = SpritesOf(quads, 43);
  ASSERT_EQ(met.size(), 1u);
  EXPECT_EQ(met[0].Top(), kY + 258);
  const auto pending = SpritesOf(quads, 100);
  ASSERT_EQ(pending.size(), 1u) << "condition 9 names no reward; 200 is none";
  // The pending sign is in slot 2, two rows of 72 px below the first.
  EXPECT_EQ(pending[0].Top(), kY + 260 + 72 * 2);
  EXPECT_EQ(SpritesOf(quads, 112).size(), 1u) << "grade 2";
}

}  // namespace
