/*
 * Tests the equipment rules on fixture files and the global roster, flags and progress data. A
 * test first edits file bytes through the fixture's setters, then calls LoadAndSetUp, and only
 * then changes the roster, flags or chapter. Many tests change one condition at a time between
 * checks, so the order of their statements matters.
 */
#include "game/data/equip_rules.h"

#include "game/data/campaign_test_support.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"

namespace {

using namespace equip_rules;

class EquipRules : public CampaignTest {
 protected:
  // Returns a reference into the fixture file's bytes, with 44 bytes to a chara record; writes
  // belong before LoadAndSetUp.
  u8& CharaByte(u32 chara, u32 offset) { return File(kCharaFile)[44 * chara + offset]; }
  void SetWeaponWord(u32 weapon, u32 word) {
    PutField<u32>(File(kCharaFile), CCharaParamTable::kWeaponOffset + 12 * weapon, word);
  }
  void SetWeaponFlags(u32 weapon, u8 flags) { File(kCharaFile)[CCharaParamTable::kWeaponOffset + 12 * weapon + 11] = flags; }
  void SetStockRow(u32 row, u16 price, u8 chapter) {
    PutField<u16>(File(kCharaFile), kStockTableOffset + 8 * row, price);
    File(kCharaFile)[kStockTableOffset + 8 * row + 3] = chapter;
  }
  void SetUnlockChapter(u32 row, u8 chapter) {
    File(kItemFile)[kAttributeRecordOffset + 20 * row + kAttributeUnlockByte] = chapter;
  }
  static void Join(u32 chara) { g_RosterData.m_growth[chara].m_flags464 |= kGrowthParty; }
  static CEquipItem& Weapon(u32 owner, u32 slot) { return g_RosterData.m_weapons[owner][slot]; }
  // Clears every slot of every owner, so that only weapons a test places afterwards can affect
  // roster-wide scans and counts.
  static void EmptyAllWeapons() {
    for (auto& owner : g_RosterData.m_weapons)
      for (CEquipItem& w : owner) w = MakeEmptyWeapon();
  }
};

TEST_F(EquipRules, RepresentativeCharaIsTheHighestRankedJoinedCharaOfItsGroup) {
  CharaByte(4, 34) = 9;  // 4 and 9 share group 9
  // Chara 4 gets rank 3 and chara 9 rank 1, so asking for slot 9 must return a chara other than
  // the slot's own.
  PutField<u16>(File(kCharaFile), 44 * 4 + 40, 3);
  PutField<u16>(File(kCharaFile), 44 * 9 + 40, 1);
  CharaByte(12, 42) = 0x02;  // hidden
  LoadAndSetUp();

  EXPECT_EQ(GetRepresentativeChara(4), kNoChara) << "not joined";
  Join(4);
  Join(9);
  Join(12);
  EXPECT_EQ(GetRepresentativeChara(9), 4u) << "the higher rank word of the group";
  EXPECT_EQ(GetRepresentativeChara(4), 4u);
  EXPECT_EQ(GetRepresentativeChara(12), kNoChara) << "hidden";
  EXPECT_EQ(GetRepresentativeChara(20), kNoChara);
  EXPECT_EQ(GetRepresentativeChara(69), kNoChara) << "past the roster slots";
  EXPECT_FALSE(IsCharaJoined(69));
}

TEST_F(EquipRules, WeaponsReadyToMakeFollowTheirFlagsAndRecords) {
  // A word with all bits set makes the table treat weapon 11 as having no record.
  SetWeaponWord(11, 0xFFFFFFFFu);
  LoadAndSetUp();

  // Owner 5: weapons 10, 11 (no record), 178, 179, 180.
  EXPECT_FALSE(IsWeaponReadyToMake(5, 0));
  SetGameFlag(kFlagWeaponReady + 10);
  // Weapon 11 is flagged ready as well, so its missing record is the only thing that can make the
  // check below fail.
  SetGameFlag(kFlagWeaponReady + 11);
  EXPECT_TRUE(IsWeaponReadyToMake(5, 0));
  EXPECT_FALSE(IsWeaponReadyToMake(5, 1)) << "a weapon without a record";
  EXPECT_FALSE(IsWeaponReadyToMake(5, 5)) << "only weapons 0-4";
  EXPECT_FALSE(IsWeaponReadyToMake(67, 0)) << "owners past 66";
  EXPECT_TRUE(CharaHasWeaponToMake(5));
  EXPECT_FALSE(HasWeaponToMake()) << "chara 5 has not joined";
  Join(5);
  EXPECT_TRUE(HasWeaponToMake());
  // The ready flag of weapon 10 stays set, which shows that the made flag wins.
  SetGameFlag(kFlagWeaponMade + 10);
  EXPECT_FALSE(IsWeaponReadyToMake(5, 0)) << "already made";
  EXPECT_FALSE(HasWeaponToMake());

  // Weapon 112 (owner 56, weapon 0) is ready through progress bit 28 alone.
  EXPECT_FALSE(CharaHasWeaponToMake(56));
  g_ProgressData.SetBit(kProgressBitSpecialWeapon, true);
  EXPECT_TRUE(IsWeaponReadyToMake(56, 0));
  EXPECT_TRUE(CharaHasWeaponToMake(56));
  EXPECT_FALSE(CharaHasWeaponToMake(70));
}

TEST_F(EquipRules, RemovableAttributesNeedAPlainNonAddOnWeaponWithAnAttribute) {
  SetWeaponFlags(20, kWeaponFlagAddOn);
  LoadAndSetUp();
  EmptyAllWeapons();
  EXPECT_FALSE(HasRemovableAttribute());

  struct SCase {
    u16 weapon;
    u8 kind;
    bool removable;
    const char* what;
  };
  const SCase cases[] = {
      {10, 3, true, "plain weapon with an attribute"},
      {10, kAttributeNone, false, "no attribute"},
      {11, 3, false, "a weapon with an element"},
      {20, 3, false, "an add-on weapon"},
      {kWeaponEmpty, 3, false, "an empty slot"},
  };
  for (const SCase& c : cases) {
    // The same slot is refilled for each case, so no earlier weapon lingers. Being a late slot of
    // an owner in the middle, it also shows that the scan goes past the first slots.
    CEquipItem& w = Weapon(7, 19);
    w = MakeWeapon(c.weapon);
    // The id is written again so that the case's own value stands, the empty marker included.
    w.weaponId = c.weapon;
    // The attribute sits in kinds[5], which a scan of the first kind alone would miss.
    w.kinds[5] = c.kind;
    EXPECT_EQ(HasRemovableAttribute(), c.removable) << c.what;
  }
}

TEST_F(EquipRules, HighAttributeLevelsCountOnlyInTheSlotsTheRankOpens) {
  LoadAndSetUp();
  EmptyAllWeapons();
  CEquipItem& w = Weapon(3, 2);
  w = MakeWeapon(6);
  w.rank = 0;  // slots 0-3 open
  // 46 is just above the threshold, so only the closed slot keeps it from counting.
  w.levels[4] = 46;
  Join(3);
  EXPECT_FALSE(HasHighAttributeLevel()) << "slot 4 is closed at rank 0";
  w.levels[3] = 45;
  EXPECT_FALSE(HasHighAttributeLevel()) << "45 is not above 45";
  w.levels[3] = 46;
  EXPECT_TRUE(HasHighAttributeLevel());
  // The weapon with level 46 stays in place; clearing the party flag alone changes the answer.
  g_RosterData.m_growth[3].m_flags464 = 0;
  EXPECT_FALSE(HasHighAttributeLevel()) << "only joined charas";
}

TEST_F(EquipRules, StockLimitAndPricesComeFromTheStockTable) {
  // Row r costs 1000 * (r + 1) and opens at chapter 2r. Chapter 5 therefore opens the rows for 0,
  // 2 and 4, and chapter 189 opens all eight.
  for (u32 row = 0; row < kStockRows; ++row) SetStockRow(row, static_cast<u16>(1000 * (row + 1)), static_cast<u8>(2 * row));
  LoadAndSetUp();
  g_ProgressData.m_chapter = 0;
  EXPECT_EQ(GetWeaponStockLimit(), 1u);
  g_ProgressData.m_chapter = 5;
  EXPECT_EQ(GetWeaponStockLimit(), 3u);
  g_ProgressData.m_chapter = 189;
  EXPECT_EQ(GetWeaponStockLimit(), 8u);
  EXPECT_EQ(GetWeaponStockPrice(0), 1000u);
  EXPECT_EQ(GetWeaponStockPrice(7), 8000u);
  EXPECT_EQ(GetWeaponStockPrice(8), kNoPrice);

  EmptyAllWeapons();
  Weapon(4, 0) = MakeWeapon(8);   // plain
  Weapon(4, 1) = MakeWeapon(9);   // element 1
  Weapon(4, 2) = MakeWeapon(174);
  EXPECT_EQ(CountOwnedWeapons(4), 3u);
  EXPECT_EQ(CountPlainWeapons(4), 2u) << "weapons with an element do not count";
  EXPECT_EQ(CountOwnedWeapons(67), kWeaponSlotCount) << "an owner past the roster counts as full";
  EXPECT_EQ(CountPlainWeapons(67), 0u);
}

TEST_F(EquipRules, UnlockRowsSetFlagsUpToTheChapterAndKeepTheirs) {
  for (u32 j = 0; j < kUnlockRows; ++j) SetUnlockChapter(j, static_cast<u8>(j));
  LoadAndSetUp();
  g_ProgressData.m_chapter = 4;
  // Kind 10 opens only at chapter 10, so at chapter 4 its flag survives only if the update never
  // clears flags.
  SetGameFlag(kFlagAttributeUnlocked + 10);
  UnlockAttributeRows();
  for (u32 j = 0; j < kUnlockRows; ++j)
    EXPECT_EQ(IsGameFlagSet(kFlagAttributeUnlocked + j), j <= 4 || j == 10) << j;
}

TEST_F(EquipRules, MenuEntryStatesAndNews) {
  // With every row set to chapter 50, no kind unlocks until the test raises the chapter to 50.
  for (u32 j = 0; j < kUnlockRows; ++j) SetUnlockChapter(j, 50);
  LoadAndSetUp();
  EmptyAllWeapons();
  // Nothing to remove or make: entries 1 and 2 greyed; 0, 3 and 4 available.
  const u32 plain[] = {2, 1, 1, 2, 2};
  for (u32 e = 0; e < 5; ++e) EXPECT_EQ(EquipMenuEntryState(e), plain[e]) << e;
  EXPECT_TRUE(IsEquipScreenAvailable());
  // Hiding gives state 0 even for entries 0 and 3, which were available a moment before.
  for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(kProgressBitMenuHide + e, true);
  for (u32 e = 0; e < 4; ++e) EXPECT_EQ(EquipMenuEntryState(e), 0u) << e;
  EXPECT_EQ(EquipMenuEntryState(4), 2u);
  EXPECT_FALSE(IsEquipScreenAvailable()) << "entry 4 does not count";
  for (u32 e = 0; e < 4; ++e) g_ProgressData.SetBit(kProgressBitMenuHide + e, false);
  g_ProgressData.SetBit(kProgressBitNoEnhance, true);
  EXPECT_EQ(EquipMenuEntryState(0), 1u);
  g_ProgressData.SetBit(kProgressBitNoEnhance, false);

  // Entry 0's news: a kind that is both new and unlocked.
  SetGameFlag(kFlagAttributeNew + 3);
  EXPECT_FALSE(EquipMenuEntryHasNews(0));
  g_ProgressData.m_chapter = 50;  // the news query unlocks the rows first
  EXPECT_TRUE(EquipMenuEntryHasNews(0));
  g_ProgressData.SetBit(kProgressBitNoEnhance, true);
  EXPECT_FALSE(EquipMenuEntryHasNews(0)) << "only while the entry is available";
  g_ProgressData.SetBit(kProgressBitNoEnhance, false);

  // Entry 2's news: new and ready, not made; or weapon 112's bit.
  Join(5);
  SetGameFlag(kFlagWeaponReady + 10);
  SetGameFlag(kFlagWeaponNew + 10, 0);  // a new game marks every weapon new
  EXPECT_EQ(EquipMenuEntryState(2), 2u);
  EXPECT_FALSE(EquipMenuEntryHasNews(2));
  SetGameFlag(kFlagWeaponNew + 10);
  EXPECT_TRUE(EquipMenuEntryHasNews(2));
  EXPECT_TRUE(EquipScreenHasNews());
  // With its only weapon made, entry 2 drops to state 1 and the news query never reaches its
  // weapon loop.
  SetGameFlag(kFlagWeaponMade + 10);
  EXPECT_FALSE(EquipMenuEntryHasNews(2)) << "made, and no longer available";
  // Chara 56's owner holds weapon 112, so joining it lets the progress bit make entry 2 available
  // again; the same bit then supplies the news, since weapon 112 has no ready flag.
  Join(56);
  g_ProgressData.SetBit(kProgressBitSpecialWeapon, true);
  EXPECT_TRUE(EquipMenuEntryHasNews(2));
  for (u32 e : {1u, 3u, 4u, 5u}) EXPECT_FALSE(EquipMenuEntryHasNews(e)) << e;
}

}  // namespace
