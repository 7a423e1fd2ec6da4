/*
 * Checks the row and war sets, the leader test and the choice predicates against small hand-made
 * tables. Each test writes record bytes into the fixture's files, calls LoadAndSetUp to turn them
 * into tables, and then sets live state such as friends, roster flags and war states. Results are
 * compared as sorted id lists, so a failure shows which charas were extra or absent.
 */
#include "game/data/chara_selection.h"

#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

constexpr u32 kGoalFile = 7490;
constexpr u32 kWarFile = 7489;

// Walks the ids upwards, so expected lists must be in ascending order.
std::vector<u32> Members(const S_CHARA_SET& set) {
  std::vector<u32> members;
  for (u32 c = 0; c < kCharaRecordCount; ++c) {
    if (set.Has(c)) members.push_back(c);
  }
  return members;
}

// Charas are their own persons, with person-index records 0-68.
class CharaSelection : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // Chara records are 44 bytes long, and the leading field receives the chara's own index. Tests
    // then link charas only where they mean to, through offset 34.
    for (u32 c = 0; c < kCharaRecordCount; ++c) PutField<u16>(File(kCharaFile), 44 * c, static_cast<u16>(c));
    for (u32 n = 0; n < 204; ++n) PutField<u16>(File(kPersonIndexFile), 48 * n + 2, static_cast<u16>(n < 69 ? n : 1934));
    // The queue is a member of the fixture, so the pointer stays valid for the whole test.
    g_CampaignServices.sceneQueue = &queue;
  }
  u8& Byte(u32 chara, u32 offset) { return File(kCharaFile)[44 * chara + offset]; }
  // Writes two places: the row's set-up index, and the 12-byte set-up record it points to. Rows
  // sharing a set-up index would overwrite each other's charas, so the tests give each row its
  // own.
  void SetRow(u32 row, u16 setup, u16 first, u16 second, u8 flags) {
    PutField<u16>(File(kGoalFile), 20 * row + 2, setup);
    PutField<u16>(File(kGoalFile), CGoalTable::kSetupOffset + 12 * setup + 4, first);
    PutField<u16>(File(kGoalFile), CGoalTable::kSetupOffset + 12 * setup + 6, second);
    File(kGoalFile)[CGoalTable::kSetupOffset + 12 * setup + 8] = flags;
  }
  void SetWar(u32 war, std::vector<u16> charas, u16 flags, u16 leader = 70) {
    const u32 at = CWarTable::kWarOffset + 112 * war;
    // Fills all 14 slots, with 70 for the unused ones. They take bytes 8 to 35 of the record, and
    // the two leaders follow at 36 and 38.
    for (u32 i = 0; i < 14; ++i) PutField<u16>(File(kWarFile), at + 8 + 2 * i, i < charas.size() ? charas[i] : 70);
    PutField<u16>(File(kWarFile), at + 36, leader);
    PutField<u16>(File(kWarFile), at + 38, 70);
    PutField<u16>(File(kWarFile), at + 108, flags);
  }
  void MakeFriend(u32 chara) { g_WorldStateData.m_persons[chara].flags |= eWORLD_PERSON_FRIEND; }

  CFakeSceneQueue queue;
};

TEST_F(CharaSelection, RowSetsOfFixedAndFreeRows) {
  SetRow(1, 1, 12, 14, 0x01);
  SetRow(2, 2, 70, 70, 0x01);
  SetRow(3, 3, 0, 0, 0x00);
  // Bit 0 at offset 42 makes a chara recruitable; 12 is left without it on purpose.
  for (u32 c : {10u, 11u, 13u}) Byte(c, 42) = 0x01;
  Byte(11, 34) = 13;  // 11 and 13 are one chara; 13 orders higher
  PutField<u16>(File(kCharaFile), 44 * 13 + 40, 9);
  LoadAndSetUp();
  S_CHARA_SET set;
  BuildRowCharaSet(1, set);
  EXPECT_EQ(Members(set), (std::vector<u32>{12}));
  BuildRowPartnerSet(1, set, false);
  EXPECT_EQ(Members(set), (std::vector<u32>{14}));
  BuildRowCharaSet(2, set);
  EXPECT_TRUE(Members(set).empty());
  // Row 1 has a second chara, 14, so slot 1 counts as a choice; row 2 holds 70 there and does not.
  EXPECT_TRUE(RowNeedsPartnerChoice(1, 1));
  EXPECT_FALSE(RowNeedsPartnerChoice(2, 1));
  EXPECT_TRUE(RowNeedsPartnerChoice(2, 0));

  queue.recordedChara = kCustomChara;
  for (u32 c : {10u, 11u, 12u, 13u}) MakeFriend(c);
  // Friend 10 stays 10, while 11 and 13 both resolve to 13 and share one flag; the recorded chara
  // adds 69.
  BuildRowCharaSet(3, set);
  EXPECT_EQ(Members(set), (std::vector<u32>{10, 13, 69}))
      << "friend variants and the recorded chara; 12 is not recruitable";
  EXPECT_TRUE(RowNeedsPartnerChoice(3, 1));
  SetGameFlag(eFLAG_POST_GAME);
  BuildRowCharaSet(3, set);
  EXPECT_EQ(Members(set), (std::vector<u32>{10, 11, 13, 69})) << "the charas themselves after the flag";
  BuildRowPartnerSet(3, set, true);
  EXPECT_EQ(Members(set), (std::vector<u32>{10, 13, 69})) << "`all` keeps the variants";
  // The capacity is the first index past the last row, which gives no set-up and clears the
  // earlier result.
  BuildRowCharaSet(CGoalTable::kRowCapacity, set);
  EXPECT_TRUE(Members(set).empty()) << "a row past the file";
}

TEST_F(CharaSelection, WarSetsByFlagsModeAndState) {
  // Wars 0 to 4 isolate the flag bits: 0x02 first slot only, 0x04 second slot apart, 0x08 second
  // slot excluded, none, and 0x01 no partner.
  SetWar(0, {3, 4, 5}, 0x02);
  SetWar(1, {3, 4, 5}, 0x04);
  SetWar(2, {3, 4, 5}, 0x08);
  SetWar(3, {3, 4, 5, 6}, 0x00);
  SetWar(4, {3, 4, 5}, 0x01);
  Byte(5, 34) = 4;  // 5 is the same chara as 4
  Byte(20, 42) = 0x01;
  // 21 has joined but is not recruitable, so it must stay out of the mode 2 sets where 20 appears.
  Byte(21, 42) = 0x00;
  LoadAndSetUp();
  g_RosterData.m_growth[20].m_flags462 |= eGROWTH_JOINED;
  g_RosterData.m_growth[21].m_flags462 |= eGROWTH_JOINED;
  struct S_CASE {
    u32 war;
    u32 mode;
    u8 state;
    std::vector<u32> charas;
    std::vector<u32> partners;
  };
  const S_CASE cases[] = {
      {0, 0, 1, {3}, {4, 5}},         // the first slot alone; its partners without it
      {0, 0, 4, {3, 4, 5}, {3, 4, 5}},  // won: no longer steered by bit 1
      {0, 1, 1, {3, 4, 5}, {3, 4, 5}},
      {1, 0, 1, {3}, {4}},            // the second slot apart, with its link
      {1, 0, 4, {3, 4, 5}, {3, 4, 5}},
      {2, 0, 4, {3}, {}},             // bit 3 excludes the second slot in modes 0 and 1
      {2, 1, 1, {3}, {}},
      {2, 2, 1, {3, 4, 5, 20}, {}},
      {3, 2, 1, {3, 4, 5, 6, 20}, {3, 4, 5, 6, 20}},
      {4, 0, 1, {3, 4, 5}, {}},       // bit 0: no partners in any mode
      {4, 2, 1, {3, 4, 5, 20}, {}},
  };
  for (const S_CASE& c : cases) {
    // State 1 stands for an unsettled war and 4 for a won one; it is written straight into the
    // live records before both sets are built.
    g_WarRecordData.m_wars[c.war].state = c.state;
    S_CHARA_SET set;
    BuildWarCharaSet(c.war, set, c.mode);
    EXPECT_EQ(Members(set), c.charas) << "war " << c.war << " mode " << c.mode;
    BuildWarPartnerSet(c.war, set, c.mode);
    EXPECT_EQ(Members(set), c.partners) << "war " << c.war << " mode " << c.mode;
  }
}

TEST_F(CharaSelection, LeadersAndChoices) {
  SetWar(0, {3}, 0x00, 4);
  SetWar(1, {3}, 0x08, 70);
  SetWar(2, {3}, 0x01, 70);
  Byte(5, 34) = 4;
  LoadAndSetUp();
  EXPECT_TRUE(IsWarLeader(0, 4));
  EXPECT_TRUE(IsWarLeader(0, 5)) << "the same chara";
  EXPECT_FALSE(IsWarLeader(0, 3));
  // The leader slots of war 1 hold 70 themselves, so this passes only because ids above 69 are
  // refused first.
  EXPECT_FALSE(IsWarLeader(1, 70));
  // The columns are war, slot, mode and expected answer. The last row shows that a mode above 2
  // refuses slot 0 too.
  const std::tuple<u32, u32, u32, bool> choices[] = {
      {0, 0, 0, true}, {0, 1, 2, true}, {1, 1, 0, false}, {2, 1, 1, false}, {2, 0, 2, true}, {0, 0, 3, false},
  };
  for (const auto& [war, slot, mode, allowed] : choices) {
    EXPECT_EQ(WarAllowsChoice(war, slot, mode), allowed) << war << " " << slot << " " << mode;
  }
}

TEST_F(CharaSelection, SelectableCharasAndPartners) {
  for (u32 c = 0; c < kCharaRecordCount; ++c) Byte(c, 38) = 0;  // no longer chosen from chapter 0
  // With the other charas cleared, 68 alone can be selected, which separates the two loop bounds.
  Byte(68, 38) = 190;
  LoadAndSetUp();
  EXPECT_TRUE(HasSelectableChara());
  EXPECT_FALSE(HasSelectablePartner()) << "chara 68 is never a partner";
  Byte(5, 38) = 190;
  // The byte changed after the first load, so the tables are loaded and set up again before it can
  // count.
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());
  // Chara 5 is now the only possible partner, so toggling this bit alone decides the answer.
  g_RosterData.m_growth[5].m_flags464 |= 0x40;
  EXPECT_FALSE(HasSelectablePartner());
  g_RosterData.m_growth[5].m_flags464 &= ~0x40;
  EXPECT_TRUE(HasSelectablePartner());
}

}  // namespace
