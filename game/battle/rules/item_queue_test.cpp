// The battle's item queue: the refill from the roster's chosen set, a use on
// a unit's command, and the time-of-day rule.
#include "game/battle/rules/item_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace {

// One recorded call of the item effect service; the defaulted comparison lets a test check whole
// calls at once.
struct ItemUse {
  const CAiCommand* command;
  u32 item;
  i32 duration;
  bool deferred;
  bool operator==(const ItemUse&) const = default;
};
// The hook's lambda below captures nothing, so it reaches the running test's list through this
// pointer. TearDown sets it back to null.
std::vector<ItemUse>* g_itemUses = nullptr;

class ItemQueue : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // The file bytes must be changed before LoadData runs, or the item table would be read without
    // these flags.
    std::vector<u8>& items = env.source.Get(7485);
    // Item 4 by day only, item 5 at night only, item 6 at any time.
    for (const auto& [item, flags] : {std::pair{4u, 1}, {5u, 2}, {6u, 3}})
      ::PutField<u8>(items, CItemTable::kDescriptionOffset + 12 * item + offsetof(S_ITEM_DESCRIPTION, useFlags),
                     static_cast<u8>(flags));
    LoadData();
    // Tests write stock and sets into the global roster, so a full copy is kept and TearDown puts
    // it back.
    savedRoster = std::make_unique<CRosterData>(g_RosterData);
    ASSERT_TRUE(ResetBattleState());
    g_itemUses = &uses;
    test::EventUnitsFake(g_BattleRulesServices).applyItemEffect = [](CAiCommand* command, u32 item, i32 duration, bool deferred) {
      g_itemUses->push_back({command, item, duration, deferred});
    };
    // Only the address matters: the pointer must be non-null and recognisable in the recorded
    // calls.
    unit.m_stats.aiCommand = reinterpret_cast<CAiCommand*>(&commandStandIn);
  }
  void TearDown() override {
    g_itemUses = nullptr;
    g_RosterData = *savedRoster;
    RulesTest::TearDown();
  }
  void ChooseSet(u32 set, std::array<u8, 4> items) {
    std::copy(items.begin(), items.end(), g_RosterData.m_battleItemSets[set]);
    g_RosterData.m_battleItemSet = static_cast<u8>(set);
  }
  // The four queue bytes as a string, which makes a free place (56) read as the character 8.
  static std::string Queue() {
    return std::string(reinterpret_cast<const char*>(g_BattleGlobals.itemQueue), kBattleItemPlaces);
  }

  std::unique_ptr<CRosterData> savedRoster;
  std::vector<ItemUse> uses;
  CCharacter unit;
  u64 commandStandIn = 0;  // the service only passes the command on
};

TEST_F(ItemQueue, RefillQueuesEachItemOfTheChosenSetUpToItsStock) {
  g_RosterData.m_category1Stock[3] = 2;
  g_RosterData.m_category1Stock[9] = 1;
  // Set 0 is filled with another item, but set 2 is the chosen one, as the last ChooseSet call
  // wins. Its third 3 is dropped because the stock holds two.
  ChooseSet(0, {1, 1, 1, 1});
  ChooseSet(2, {3, 3, 3, 9});
  RefillItemQueue();
  // The literal is split so that the 8 isn't read as another digit of the hex escape.
  EXPECT_EQ(Queue(), std::string("\x03\x03\x09" "8"));
  EXPECT_EQ(g_BattleGlobals.itemCount, 3);
  EXPECT_EQ(g_BattleGlobals.itemCursor, 0);

  // Empty places (56 and the reset value) and items without stock are skipped.
  ChooseSet(1, {56, 0xFF, 1, 9});
  // Item 9 still has its stock of one: refilling starts from an empty queue, and the copy queued
  // before doesn't count.
  RefillItemQueue();
  EXPECT_EQ(Queue(), std::string("\x09" "888"));
  EXPECT_EQ(g_BattleGlobals.itemCount, 1);

  // A chosen set past the four (from a save) queues nothing.
  g_RosterData.m_battleItemSet = 4;
  RefillItemQueue();
  EXPECT_EQ(Queue(), "8888");
  EXPECT_EQ(g_BattleGlobals.itemCount, 0);
}

TEST_F(ItemQueue, UsingAnItemShiftsTheLaterPlacesWithTheirTimers) {
  g_RosterData.m_category1Stock[3] = 1;
  g_RosterData.m_category1Stock[7] = 1;
  g_RosterData.m_category1Stock[9] = 2;
  ChooseSet(0, {3, 7, 9, 9});
  RefillItemQueue();
  // Distinct timers on places 2 and 3 show that each timer moves down with its item, to places 1
  // and 2.
  g_BattleGlobals.itemTimers[2] = 2.5f;
  g_BattleGlobals.itemTimers[3] = 4.0f;
  g_BattleGlobals.itemCursor = 1;
  UseQueuedItem(&unit, 1);
  EXPECT_EQ(uses, (std::vector<ItemUse>{{unit.m_stats.aiCommand, 7, -1, true}}));
  EXPECT_EQ(g_RosterData.m_category1Stock[7], 0);
  EXPECT_EQ(Queue(), std::string("\x03\x09\x09" "8"));
  EXPECT_EQ(std::vector<f32>(g_BattleGlobals.itemTimers, g_BattleGlobals.itemTimers + 4),
            (std::vector<f32>{0.0f, 2.5f, 4.0f, 0.0f}));
  EXPECT_EQ(g_BattleGlobals.itemCount, 3);
  EXPECT_EQ(g_BattleGlobals.itemCursor, 1) << "its place holds the next item";
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_ITEM_USED);

  // The last place: the cursor steps back to the place before.
  g_BattleGlobals.itemCursor = 2;
  // The queue is now 3, 9, 9 with the cursor on the last filled place, so using it leaves place 2
  // free. Player 0 passes false where player 1 passed true.
  UseQueuedItem(&unit, 0);
  EXPECT_EQ(uses.back(), (ItemUse{unit.m_stats.aiCommand, 9, -1, false}));
  EXPECT_EQ(Queue(), std::string("\x03\x09" "88"));
  EXPECT_EQ(g_BattleGlobals.itemCursor, 1);
}

TEST_F(ItemQueue, UsingTheLastItemEmptiesTheQueue) {
  g_RosterData.m_category1Stock[3] = 1;
  ChooseSet(0, {3, 56, 56, 56});
  RefillItemQueue();
  // Cleared so the later comparison proves that a use sets the item flag and no other.
  g_BattleGlobals.flags = 0;
  UseQueuedItem(&unit, 0);
  EXPECT_EQ(Queue(), "8888");
  EXPECT_EQ(g_BattleGlobals.itemCount, 0);
  EXPECT_EQ(g_BattleGlobals.itemCursor, kBattleItemCursorNone);
  EXPECT_EQ(g_BattleGlobals.flags, u64{eBF_ITEM_USED});
  EXPECT_EQ(g_RosterData.m_category1Stock[3], 0);
}

// A cursor on no place (4, or past it), a free place, or a holder without a
// unit or command use nothing.
TEST_F(ItemQueue, NothingIsUsedWithoutAnItemUnderTheCursorOrAUnit) {
  g_RosterData.m_category1Stock[3] = 1;
  ChooseSet(0, {3, 56, 56, 56});
  RefillItemQueue();
  CCharacter commandless;
  const std::vector<std::tuple<u8, CCharacter*>> cases = {
      {4, &unit}, {200, &unit}, {1, &unit}, {0, nullptr}, {0, &commandless}};
  // Item 3 is queued and in stock, so in each case only the cursor or the holder stands in the
  // way.
  for (const auto& [cursor, holder] : cases) {
    g_BattleGlobals.itemCursor = cursor;
    g_BattleGlobals.flags = 0;
    UseQueuedItem(holder, 0);
    EXPECT_EQ(Queue(), std::string("\x03" "888")) << int{cursor};
    EXPECT_EQ(g_BattleGlobals.flags, 0u);
  }
  EXPECT_TRUE(uses.empty());
  EXPECT_EQ(g_RosterData.m_category1Stock[3], 1);
}

TEST_F(ItemQueue, AnItemIsUsableByItsFlagForTheTimeOfDay) {
  std::copy_n("\x04\x05\x06" "8", 4, g_BattleGlobals.itemQueue);
  struct Case {
    f32 clock;
    bool day, night, any;
  };
  // The clock is in seconds: 43200 is noon. 7:30 and 20:30 count as night and 8:00 as day, so the
  // change in the morning lies after 7:30 and no later than 8:00.
  for (const Case& c : {Case{43200.0f, true, false, true}, Case{0.0f, false, true, true},
                        Case{7.5f * 3600.0f, false, true, true}, Case{20.5f * 3600.0f, false, true, true},
                        Case{8.0f * 3600.0f, true, false, true}}) {
    g_BattleGlobals.clock = c.clock;
    EXPECT_EQ(IsQueuedItemUsableNow(0), c.day) << c.clock;
    EXPECT_EQ(IsQueuedItemUsableNow(1), c.night) << c.clock;
    EXPECT_EQ(IsQueuedItemUsableNow(2), c.any) << c.clock;
  }
  EXPECT_FALSE(IsQueuedItemUsableNow(3)) << "a free place";
  EXPECT_FALSE(IsQueuedItemUsableNow(4)) << "no such place";
  g_BattleGlobals.itemQueue[0] = 60;
  EXPECT_FALSE(IsQueuedItemUsableNow(0)) << "an id above 55";
}

}  // namespace
