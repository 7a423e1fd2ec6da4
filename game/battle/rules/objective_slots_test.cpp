// Objective slots by id, the reward lists and the queries over the
// scenario's war.
#include "game/battle/rules/objective_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/data/campaign_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"

namespace {

using ObjectiveSlots = ::test::RulesTest;

TEST_F(ObjectiveSlots, TextsGoToTheSlotHoldingTheIdCutToTheirFields) {
  ASSERT_TRUE(ResetBattleState());
  SBattleGlobals& g = g_BattleGlobals;
  g.objectiveId[4] = 31;
  // One text of 500 characters overruns both fields, so the same string tests the cut to 383
  // characters plus terminator and the cut to 63.
  const std::string longText(500, 'x');
  SetObjectiveText(31, longText.c_str());
  EXPECT_EQ(std::string(g.objectiveText[4]), std::string(383, 'x')) << "cut and terminated";
  SetObjectiveTitle(31, longText.c_str());
  EXPECT_EQ(std::string(g.objectiveTitle[4]), std::string(63, 'x'));
  // A short title over a long one must end at its own terminator, or the rest of the x characters
  // would show behind it.
  SetObjectiveTitle(31, "Hold the bridge");
  EXPECT_STREQ(g.objectiveTitle[4], "Hold the bridge");
  SetObjectiveIcon(31, 9);
  EXPECT_EQ(g.objectiveIcon[4], 9);
  SetObjectiveRecord(31, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(g.objectiveRecord[4][6], 7u);

  // An id no slot holds, and the free id itself, change nothing.
  std::vector<u8> before(sizeof g);
  // The snapshot covers the whole global state, so a stray write to any slot would show, not just
  // one to slot 4.
  std::memcpy(before.data(), &g, sizeof g);
  for (const u32 id : {32u, 0xFFFFFFFFu}) {
    SetObjectiveText(id, "lost");
    SetObjectiveTitle(id, "lost");
    SetObjectiveIcon(id, 1);
    SetObjectiveRecord(id, {9, 9, 9, 9, 9, 9, 9});
  }
  EXPECT_EQ(std::memcmp(before.data(), &g, sizeof g), 0);
}

TEST_F(ObjectiveSlots, RewardEntriesFillTheFirstFreePlaceUntilTheListIsFull) {
  ASSERT_TRUE(ResetBattleState());
  SBattleRewardList& list = g_BattleGlobals.rewardLists[1];
  // Setting the kind alone takes the place, so the next entry must go to place 1.
  list.kinds[0] = 2;  // taken
  EXPECT_EQ(AddRewardEntry0(1, 11), 1u);
  EXPECT_EQ(list.kinds[1], 0);
  EXPECT_EQ(list.values[1], 11u);
  // Kind 3's halves share the value area: place 2's first half is the low
  // half of value 1.
  EXPECT_EQ(AddRewardEntry3(1, 0x1234, 0x5678), 2u);
  EXPECT_EQ(list.kinds[2], 3);
  u16 halves[2 * kBattleRewardEntries];
  std::memcpy(halves, list.values, sizeof halves);
  EXPECT_EQ(halves[2], 0x1234) << "u16 place n";
  EXPECT_EQ(halves[18], 0x5678) << "u16 place 16 + n";
  // The earlier 11 now reads 0x1234: its low half is u16 place 2, and its high half was 0 and
  // stays 0.
  EXPECT_EQ(list.values[1], 0x1234u);
  // Places 0 to 2 are taken by now, so these 13 entries land on places 3 to 15 in order and fill
  // the list.
  for (u32 n = 3; n < kBattleRewardEntries; ++n) EXPECT_EQ(AddRewardEntry2(1, 100 + n), n);

  // Copied once the list is full, so that the comparison proves refused entries of either form
  // write nothing.
  const SBattleRewardList full = list;
  EXPECT_EQ(AddRewardEntry1(1, 5), kRewardListFull) << "the 17th entry";
  EXPECT_EQ(AddRewardEntry3(1, 5, 6), kRewardListFull);
  EXPECT_EQ(std::memcmp(&full, &list, sizeof list), 0);
  // List 4 is one past the last, and its answer is the same as for a full list, so a caller cannot
  // tell the two apart.
  EXPECT_EQ(AddRewardEntry0(4, 5), kRewardListFull) << "no such list";
}

// War 5 is scenario 12's; its reward entry 1 is join record 7 of kind 40.
class ObjectiveWar : public ::test::RulesTest {
 protected:
  static constexpr u32 kWarFile = 7489;
  static constexpr u32 kWar = 5;
  static constexpr u32 kScenario = 12;
  // The war bytes are patched between the base SetUp and LoadData, so that the loaded tables
  // already hold war 5 with its one reward entry.
  void SetUp() override {
    RulesTest::SetUp();
    std::vector<u8>& wars = env.source.Get(kWarFile);
    const u64 record = CWarTable::kWarOffset + u64{sizeof(S_WAR_RECORD)} * kWar;
    ::PutField<u16>(wars, record + offsetof(S_WAR_RECORD, scenario), kScenario);
    // All four entries first get 170, which means none; the next line then puts record 7 into
    // entry 1, 2 bytes in, so only list 1 can lead to a kind.
    for (u32 i = 0; i < 4; ++i) ::PutField<u16>(wars, record + offsetof(S_WAR_RECORD, joinRecords) + 2 * i, 170);
    ::PutField<u16>(wars, record + offsetof(S_WAR_RECORD, joinRecords) + 2, 7);
    ::PutField<u16>(wars, CWarTable::kJoinOffset + 16 * 7 + offsetof(S_JOIN_RECORD, text), 40);
    LoadData();
    savedRoster = std::make_unique<CRosterData>(g_RosterData);
    savedWars = std::make_unique<CWarRecordData>(g_WarRecordData);
    g_BattleGlobals.gameMode = 0;
    g_BattleGlobals.scenarioId = kScenario;
  }
  // The tests write into the global war data, so both global tables are put back here before the
  // base class tears down.
  void TearDown() override {
    g_RosterData = *savedRoster;
    g_WarRecordData = *savedWars;
    RulesTest::TearDown();
  }
  std::unique_ptr<CRosterData> savedRoster;
  std::unique_ptr<CWarRecordData> savedWars;
};

TEST_F(ObjectiveWar, ARewardKindIsListedThroughAUsedListsWarEntry) {
  EXPECT_FALSE(IsRewardKindListed(40)) << "list 1 unused";
  g_BattleGlobals.rewardLists[1].used = 1;
  EXPECT_TRUE(IsRewardKindListed(40));
  EXPECT_FALSE(IsRewardKindListed(41));
  g_BattleGlobals.rewardLists[1].used = 0;
  g_BattleGlobals.rewardLists[0].used = 1;  // its entry is 170: none
  EXPECT_FALSE(IsRewardKindListed(40));
  g_BattleGlobals.rewardLists[1].used = 1;
  g_BattleGlobals.scenarioId = 13;  // no war
  EXPECT_FALSE(IsRewardKindListed(40));
}

TEST_F(ObjectiveWar, WarCountersReadTheBattleStartCopyWithinTheWarsRecord) {
  u8* progress = reinterpret_cast<u8*>(&g_WarRecordData);
  // For war 5 the record starts at 108 + 90 = 198, so counter 4 is byte 198 and counter 21 is byte
  // 215.
  const u64 record = 108 + 18 * kWar;  // counter n at 104 + 18 w + n
  progress[record + 0] = 1;            // n = 4
  progress[record + 17] = 3;           // n = 21
  // The neighbours on both sides are set to 1, so a false answer for 3 and 22 comes from the range
  // check and not from a zero byte.
  progress[record - 1] = 1;            // n = 3: the war before
  progress[record + 18] = 1;           // n = 22: the war after
  // The copy must be taken after the writes above and before the live bytes are cleared; only then
  // do the true answers below prove that the copy is read.
  TakeBattleStartCopies();
  std::memset(progress + record, 0, 18);  // the live section no longer counts
  EXPECT_TRUE(IsWarCounterSet(4));
  EXPECT_TRUE(IsWarCounterSet(21));
  EXPECT_FALSE(IsWarCounterSet(5));
  EXPECT_FALSE(IsWarCounterSet(3)) << "outside 4-21";
  EXPECT_FALSE(IsWarCounterSet(22));
  EXPECT_FALSE(IsWarCounterSet(0xFFFFFFFFu));
  g_BattleGlobals.scenarioId = 13;
  EXPECT_FALSE(IsWarCounterSet(4)) << "no war";
}

}  // namespace
