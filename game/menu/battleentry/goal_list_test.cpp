// The goal list's fill (display groups, a group's goals up to the first not
// yet opened, its opened unlock entries, eight row rectangles) and a goal's
// reward materials (empty table, sort by key with ties in material order,
// refused indexes).
#include "game/menu/battleentry/goal_list.h"

#include <vector>

#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_test_support.h"

namespace {

class GoalListTest : public talv::testing::BattleEntryTest {
 protected:
  void SetUp() override {
    BattleEntryTest::SetUp();
    if (HasFatalFailure()) return;
    list = CreateTypedEntryList(&mainHeap);
    ASSERT_NE(list, nullptr);
    places.assign(8 * (kGoalPlaceBase + kGoalRows), 0xFF);  // group 255: in none
    g_BattleEntryState.mapPlaces = talv::testing::PlaceRecords(places);
    g_BattleEntryState.mapPlaceCount = kGoalPlaceBase + kGoalRows;
  }
  void ReleaseMenuObjects() override { CMenuObject::Destroy(&mainHeap, list); }

  void Group(u32 place, u8 group) { places[8 * place + 7] = group; }
  std::vector<std::pair<u32, i32>> Rows() const {
    std::vector<std::pair<u32, i32>> out;
    for (u32 n = 0; n < list->count; ++n) out.emplace_back(list->rows[n].kind, list->rows[n].value);
    return out;
  }

  CTypedEntryList* list = nullptr;
  std::vector<u8> places;
};

constexpr u32 kU = CTypedEntryList::kUnlockEntry, kG = CTypedEntryList::kGoal;

TEST_F(GoalListTest, AGroupsFirstClosedGoalHidesItsLaterGoalsButNotItsUnlockEntries) {
  LoadEntryData();
  SBattleEntryState& st = g_BattleEntryState;
  Group(kGoalPlaceBase + 3, 0);  // group 0: goal 3 (closed), goal 5 (open), entry 2
  Group(kGoalPlaceBase + 5, 0);
  Group(2, 0);
  Group(kGoalPlaceBase + 1, 4);  // group 4: goals 1, 7 and entry 6 (not opened)
  Group(kGoalPlaceBase + 7, 4);
  Group(6, 4);
  Group(kGoalPlaceBase + 0, 2);  // group 2: goal 0, entry 1
  Group(1, 2);
  for (u32 g : {0u, 1u, 5u, 7u}) st.goalOpened[g] = 1;
  st.unlockOpenBits = (1u << 1) | (1u << 2);
  EXPECT_EQ(FillGoalEntries(*list), 5u);
  const std::vector<std::pair<u32, i32>> want = {{kU, 2}, {kG, 0}, {kU, 1}, {kG, 1}, {kG, 7}};
  EXPECT_EQ(Rows(), want);
}

TEST_F(GoalListTest, OnlyTheFirstEightRowsGetRectangles) {
  LoadEntryData();
  for (u32 g = 0; g < 10; ++g) {
    Group(kGoalPlaceBase + g, static_cast<u8>(g));
    g_BattleEntryState.goalOpened[g] = 1;
  }
  EXPECT_EQ(FillGoalEntries(*list), 10u);
  EXPECT_EQ(list->pageSize, 8u);
  const f32* last = list->GetRowRectSlot(7);
  ASSERT_NE(last, nullptr);
  EXPECT_FLOAT_EQ(last[0], 138.0f);
  EXPECT_FLOAT_EQ(last[1], 240.0f + 42.0f + 66.0f * 7);
  // Without a place table nothing is in any group.
  g_BattleEntryState.mapPlaces = nullptr;
  EXPECT_EQ(FillGoalEntries(*list), 0u);
}

TEST_F(GoalListTest, RewardMaterialsSortByKeyWithTiesInMaterialOrder) {
  std::vector<u16> table(2 * kGoalRewardRows * kGoalRewardIds, 65535);
  std::vector<u8> keys(kRewardMaterials, 0);
  keys[40] = 1;
  keys[9] = 5;
  keys[100] = 1;
  keys[3] = 1;
  const u16 ids[] = {100, 9, 40, 3, 129, 130, 500, 40, 100};  // 130 and more are not materials
  for (u32 n = 0; n < std::size(ids); ++n) table[kGoalRewardRows * kGoalRewardIds + 7 * n] = ids[n];
  SBattleEntryState& st = g_BattleEntryState;
  st.goalRewards = table.data();
  st.goalRewardGoals = 2;
  st.materialSortKeys = keys.data();
  u16 out[kRewardMaterials] = {};
  ASSERT_EQ(GetGoalRewardMaterials(1, out), 5u);
  EXPECT_EQ(std::vector<u16>(out, out + 5), (std::vector<u16>{129, 3, 40, 100, 9}));
  EXPECT_EQ(GetGoalRewardMaterials(0, out), 0u) << "an empty reward table";
  EXPECT_EQ(GetGoalRewardMaterials(2, out), 0u) << "past the table";
  EXPECT_EQ(GetGoalRewardMaterials(32, out), 0u);
  EXPECT_EQ(GetGoalRewardMaterials(-1, out), 0u);
}

}  // namespace
