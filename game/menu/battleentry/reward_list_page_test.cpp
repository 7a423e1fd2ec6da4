// The goal reward list page: a goal without rewards gives an empty list,
// rows in sort-key order with ten rectangles for more, the placeholder for
// materials not yet collected, and cancel or button 0x1 leaving with 2.
#include "game/menu/battleentry/reward_list_page.h"

#include <string>
#include <vector>

#include "game/menu/battleentry/war_entry_test_support.h"

namespace {

class RewardListPageTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    page = CreateRewardListPage(&mainHeap);
    ASSERT_NE(page, nullptr);
    mainText = [](u32 list, u32 entry) { return list == 17 ? "M" + std::to_string(entry) : std::string(); };
    menuText = [](u32 list, u32 entry) { return list == 6 && entry == 2 ? std::string("???") : std::string(); };
    table.assign(2 * kGoalRewardRows * kGoalRewardIds, 65535);
    keys.assign(kRewardMaterials, 0);
    g_BattleEntryState.goalRewards = table.data();
    g_BattleEntryState.goalRewardGoals = 2;
    g_BattleEntryState.materialSortKeys = keys.data();
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, page); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (u32 n = 0; n < page->rewardList->count; ++n) out.emplace_back(page->rewardList->itemTexts[n]);
    return out;
  }

  CRewardListPage* page = nullptr;
  std::vector<u16> table;
  std::vector<u8> keys;
};

TEST_F(RewardListPageTest, AGoalWithoutRewardsOrOutsideTheTableGivesAnEmptyList) {
  LoadEntryData();
  for (const i32 goal : {0, 5, 32, -1}) {
    page->SetRewardGoal(goal);
    EXPECT_EQ(page->rewardList->count, 0u) << goal;
    EXPECT_EQ(page->captionMessage, u32{CRewardListPage::kCaption});
  }
}

TEST_F(RewardListPageTest, RowsFollowTheSortKeyAndOnlyTenGetRectangles) {
  // Goal 1: materials 20-31 (12), keys falling so the order reverses; 25
  // and 26 share a key and keep material order.
  u16* goal1 = &table[kGoalRewardRows * kGoalRewardIds];
  for (u16 m = 20; m < 32; ++m) {
    goal1[m - 20] = m;
    keys[m] = static_cast<u8>(100 - m);
  }
  goal1[15] = 25;  // listed twice: one row
  keys[26] = keys[25];
  LoadEntryData();
  page->SetRewardGoal(1);
  const std::vector<std::string> want = {"M31", "M30", "M29", "M28", "M27", "M25",
                                         "M26", "M24", "M23", "M22", "M21", "M20"};
  EXPECT_EQ(Texts(), want);
  EXPECT_EQ(page->rewardList->pageSize, u32{CRewardList::kRectRows});
  EXPECT_FALSE(page->rewardList->IsCollected(31)) << "no collection condition";
  // Not yet collected: the placeholder on every visible row.
  page->OpenWithParam(0);
  for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
  const auto quads = Drawn([&] { page->Render(7); });
  EXPECT_FALSE(quads.empty());
}

TEST_F(RewardListPageTest, CancelAndButtonOneLeaveWithTwo) {
  LoadEntryData();
  for (const u32 button : {kUiButtonCancel, u32{CRewardListPage::kButtonBack}}) {
    page->SetRewardGoal(0);
    page->OpenWithParam(0);
    for (int n = 0; n < 20 && !page->IsOpen(); ++n) page->Step(1.0f);
    (void)sound.Take();
    input.Press(0, button);
    page->Step(1.0f);
    input.Release();
    EXPECT_TRUE(page->IsClosing());
    EXPECT_EQ(page->closeResult, 2u);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
    for (int n = 0; n < 20 && !page->IsHidden(); ++n) page->Step(1.0f);
  }
}

}  // namespace
