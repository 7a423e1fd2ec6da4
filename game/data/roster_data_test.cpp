/*
 * Checks the roster rules: saturating counters, item and weapon stocks, growth by experience,
 * skill slots, equip items, weapon attributes, look records and the repair of loaded values. Most
 * tests patch bytes of the table files, call LoadAndSetUp to build the tables and a new game from
 * them, and then work directly on the global g_RosterData. Char table patches made after that call
 * are followed by another g_CharaParamTable.Load, which picks up the changed bytes. The two tests
 * of SanitizeLoaded start from Reset alone.
 */
#include "game/data/roster_data.h"

#include <algorithm>
#include <cstring>

#include "game/data/campaign_test_support.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"

namespace {

class Roster : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    // The base set-up runs first, so nothing it does to the services can overwrite this pointer.
    g_CampaignServices.achievements = &achievements;
  }
  // Overrides the two sort keys after MakeWeapon, so a sorting test controls rank and element
  // whatever the table holds for the id.
  static CEquipItem Weapon(u16 id, u8 rank, u8 element) {
    CEquipItem weapon = MakeWeapon(id);
    weapon.rank = rank;
    weapon.mainElement = element;
    return weapon;
  }

  CFakeAchievements achievements;
};

TEST_F(Roster, CountersSaturate) {
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  r.m_money = 999995;
  r.AddMoney(10);
  EXPECT_EQ(r.m_money, 999999u);
  r.m_money = 30;
  r.SpendMoney(50);
  EXPECT_EQ(r.m_money, 0u);
  EXPECT_EQ(r.m_spent, 30u) << "only what was taken counts as spent";
  EXPECT_FALSE(achievements.Has(34));
  r.m_money = 999999;
  // The 30 spent above plus 99,970 is exactly 100,000, so the threshold itself already grants the
  // achievement.
  r.SpendMoney(99970);
  EXPECT_TRUE(achievements.Has(34)) << "100,000 spent in total";
  r.m_spent = 9999990;
  r.m_money = 500;
  r.SpendMoney(500);
  EXPECT_EQ(r.m_spent, 9999999u);

  // The largest u32 would wrap a plain 32-bit sum, and below it a plain subtraction, so the limits
  // must hold without relying on the wrapped result.
  r.AddTotal(0xFFFFFFFFu);
  EXPECT_EQ(r.m_secondCounter, 9999999u);
  r.SubtractTotal(0xFFFFFFFFu);
  EXPECT_EQ(r.m_secondCounter, 0u);
  r.AddPoints(0);
  EXPECT_FALSE(IsGameFlagSet(eFLAG_POINTS_ADDED));
  r.AddPoints(0xFFFFFFFFu);
  EXPECT_EQ(r.m_points, 999999u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_POINTS_ADDED));
}

TEST_F(Roster, ClearingNewFlagsTakesOnlyTheBattlesBit) {
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  // With all bits set, 0xFF turning into 0xFB shows that bit 0x04 alone is taken away.
  r.m_newItemFlags[0][0] = 0xFF;
  r.m_newItemFlags[24][1] = kNewItemFromBattle | 1;
  const u8 after = r.m_bytes65280[0] = 0x04;  // past the pairs: not a flag byte
  r.ClearNewFlags();
  EXPECT_EQ(r.m_newItemFlags[0][0], 0xFB);
  EXPECT_EQ(r.m_newItemFlags[24][1], 1);
  EXPECT_EQ(r.m_bytes65280[0], after);
}

TEST_F(Roster, ItemsGoToTheirCategoryStock) {
  // Byte 4 of an 8-byte item row picks the stock. A material is stored under its own id, while
  // category 2 counts from id 130 (140 gives index 10) and category 1 from id 230 (231 gives index
  // 1).
  File(7485)[8 * 3 + 4] = 0;  // material 3
  File(7485)[8 * 140 + 4] = 2;  // category 2, index 10
  File(7485)[8 * 231 + 4] = 1;  // category 1, index 1
  File(7485)[8 * 232 + 4] = 7;  // no stock
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  // All notice bits are set first, so a bit found clear at the end was cleared by an AddItem call.
  g_ProgressData.SetAllNoticeBits();
  r.AddItem(3, 5000);
  r.AddItem(140, 2);
  r.AddItem(231, 4);
  r.AddItem(232, 1);
  r.AddItem(400, 1);
  EXPECT_EQ(r.m_materialStock[3], 999);
  EXPECT_EQ(r.m_category2Stock[10], 2);
  EXPECT_EQ(r.m_category1Stock[1], 4);
  EXPECT_EQ(r.GetItemCount(231), 4u);
  EXPECT_EQ(r.GetItemCount(232), 0u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_MATERIAL + 3));
  EXPECT_TRUE(IsGameFlagSet(eFLAG_CATEGORY2 + 10));
  EXPECT_TRUE(IsGameFlagSet(eFLAG_CATEGORY1 + 1));
  EXPECT_FALSE(g_ProgressData.IsBitSet(eNOTICE_MATERIAL));
  EXPECT_FALSE(g_ProgressData.IsBitSet(eNOTICE_CATEGORY1));
}

TEST_F(Roster, WeaponListsHoldTwenty) {
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  EXPECT_EQ(r.m_weapons[5][0].weaponId, 10) << "the owner's first weapon at a new game";
  // The owner's first weapon holds slot 0, so the nineteen ids 200 to 218 fill slots 1 to 19.
  for (u16 id = 200; id < 219; ++id) EXPECT_TRUE(r.AddWeapon(5, MakeWeapon(id)));
  EXPECT_FALSE(r.AddWeapon(5, MakeWeapon(219))) << "a 21st weapon is refused";
  EXPECT_TRUE(IsGameFlagSet(eFLAG_WEAPON + 218));
  EXPECT_FALSE(IsGameFlagSet(eFLAG_WEAPON + 219));

  r.m_growth[5].m_equippedWeapon = 4;
  // Removing slot 0 moves every later weapon down by one: 200 arrives in slot 0, slot 19 falls
  // empty, and the equipped index has to drop from 4 to 3 to mean the same weapon.
  r.RemoveWeapon(5, 0, 5);
  EXPECT_EQ(r.m_weapons[5][0].weaponId, 200);
  EXPECT_TRUE(r.m_weapons[5][19].IsEmpty());
  EXPECT_EQ(r.m_growth[5].m_equippedWeapon, 3) << "still on the same weapon";
  EXPECT_FALSE(r.AddWeapon(67, MakeWeapon(1)));
  EXPECT_TRUE(r.GetEquipItem(67, 0, false)->IsEmpty()) << "never null";
}

TEST_F(Roster, AbsentAddOnWeaponsReadAsTheDefault) {
  File(7480)[CCharaParamTable::kWeaponOffset + 12 * 170 + 11] = 0x40;
  LoadAndSetUp();
  CFakeAddOns addOns;
  g_CampaignServices.addOns = &addOns;
  CRosterData& r = g_RosterData;
  // The slot itself keeps 170 throughout; only the reading differs. With false as the last
  // argument an absent add-on is replaced by the owner's default, with true the raw record comes
  // back.
  r.m_weapons[2][1] = MakeWeapon(170);
  EXPECT_EQ(r.GetEquipItem(2, 1, false)->weaponId, 4) << "owner 2's default weapon";
  EXPECT_EQ(r.GetEquipItem(2, 1, true)->weaponId, 170);
  EXPECT_TRUE(r.AddWeapon(2, MakeWeapon(20)));
  EXPECT_EQ(r.m_weapons[2][2].weaponId, 20) << "the absent weapon's slot is not free";
  addOns.present.push_back({kAddOnClassWeapon, 8});
  EXPECT_EQ(r.GetEquipItem(2, 1, false)->weaponId, 170);
}

TEST_F(Roster, WeaponRankCarriesPointsOver) {
  LoadAndSetUp();
  CCharaGrowth& g = g_RosterData.m_growth[4];
  g.m_weaponRank = 3;
  // The step from rank 3 to rank 4 costs 100,000 points: 99,999 + 5 = 100,004 leaves 4.
  g.m_rankPoints = 99999;
  EXPECT_TRUE(g.AddWeaponRankPoints(5));
  EXPECT_EQ(g.m_weaponRank, 4);
  EXPECT_EQ(g.m_rankPoints, 4u);
  EXPECT_TRUE(achievements.Has(12));
  EXPECT_FALSE(g.AddWeaponRankPoints(1000));
  EXPECT_EQ(g.m_rankPoints, 4u) << "nothing changes at rank 4";
  g.m_weaponRank = 0;
  g.m_rankPoints = 0;
  EXPECT_TRUE(g.AddWeaponRankPoints(0xFFFFFFFFu));
  EXPECT_EQ(g.m_weaponRank, 4);
  EXPECT_EQ(g.m_rankPoints, 100000u) << "the points fill up at the top rank and the loop ends";
}

TEST_F(Roster, ExperienceRaisesLevelsAndStats) {
  LoadAndSetUp();
  CCharaGrowth& g = g_RosterData.m_growth[7];
  ASSERT_EQ(g.m_level, 1u);
  u32 gained = 0;
  // Level n + 1 begins at E(n) = 100 * n * n, so exactly 400 is enough for level 3.
  EXPECT_TRUE(g.AddExperience(400, 0, 0, &gained));  // E(1) = 100, E(2) = 400
  EXPECT_EQ(gained, 2u);
  EXPECT_EQ(g.m_level, 3u);
  // Stats grow from the lowest to the highest row in whole numbers: 190 * 3 / 99 is 5, which gives
  // 15 here and 19 for stat 4.
  EXPECT_EQ(g.m_stats[0], (200 - 10) * 3 / 99 + 10);
  EXPECT_EQ(g.m_stats[4], (204 - 14) * 3 / 99 + 14);

  g.m_capStage = 1;  // cap 60
  // The surplus past the cap is dropped, not stored: experience goes back to E(59) = 348,100, so a
  // later rise of the cap releases no hidden levels.
  g.AddExperience(100000000, 0, 0, nullptr);
  EXPECT_EQ(g.m_level, 60u);
  EXPECT_EQ(g.m_experience, 100u * 59 * 59) << "held at the start of level 60";
  EXPECT_FALSE(g.AddExperience(5000, 0, 0, nullptr));
  EXPECT_EQ(g.m_experience, 100u * 59 * 59);
}

TEST_F(Roster, ExperiencePastLevel99GrowsStatsAndEnds) {
  LoadAndSetUp();
  CCharaGrowth& g = g_RosterData.m_growth[0];
  g.m_capStage = 5;
  // One point short of E(98) = 960,400 leaves level 98, where 190 * 98 / 99 = 188 gives a stat of
  // 198.
  g.AddExperience(100 * 98 * 98 - 1, 3, 0, nullptr);
  EXPECT_EQ(g.m_level, 98u);
  EXPECT_EQ(g.m_stats[0], 190 * 98 / 99 + 10);
  EXPECT_TRUE(achievements.Has(16));
  EXPECT_FALSE(achievements.Has(17));
  g.AddExperience(1, 3, 0, nullptr);
  EXPECT_EQ(g.m_level, 99u);
  EXPECT_EQ(g.m_stats[0], 200) << "the max row at 99";
  EXPECT_TRUE(achievements.Has(17));
  // Each 5,000,000 - 4,484,500 past E(99) is one more growth of 3.
  g.AddExperience(4600000, 3, 0, nullptr);
  EXPECT_EQ(g.m_level, 99u);
  // The total of 5,560,400 loses 515,500 twice, by way of 5,044,900 to 4,529,400, which is below
  // 5,000,000. Two growths of 3 turn 200 into 206.
  EXPECT_EQ(g.m_stats[0], 206);
  EXPECT_EQ(g.m_experience, 100u * 98 * 98 + 4600000 - 2 * 515500);

  // A level table whose level 99 cannot absorb the excess still ends.
  PutField<u32>(File(kCharaFile), CCharaParamTable::kLevelExpOffset + 4 * 98, 1000);
  ASSERT_TRUE(g_CharaParamTable.Load());
  g.AddExperience(0xFFFFFFFFu, 1, 0, nullptr);
  EXPECT_LT(g.m_experience, 1000u);
}

TEST_F(Roster, LevelCapsFollowLinkedCharas) {
  // Byte 32 of a chara's 44-byte row is its level cap at stage 0.
  File(kCharaFile)[44 * 61 + 32] = 30;
  File(kCharaFile)[44 * 65 + 32] = 45;
  File(kCharaFile)[44 * 0 + 32] = 80;  // above 50: capped
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  // All three start locked, so each step below shows the effect of one unlocking by itself.
  for (u32 c : {0, 61, 65}) r.m_growth[c].m_flags462 &= static_cast<u8>(~eGROWTH_UNLOCKED);
  EXPECT_EQ(r.m_growth[61].GetLevelCap(0), 30u);
  r.m_growth[0].SetUnlockedFlag();
  EXPECT_EQ(r.m_growth[61].GetLevelCap(0), 50u) << "chara 0's cap while 0 is unlocked";
  r.m_growth[65].SetUnlockedFlag();
  EXPECT_EQ(r.m_growth[61].GetLevelCap(0), 45u) << "chara 65 comes first";
  EXPECT_EQ(r.m_growth[0].GetLevelCap(0), 45u);
  // Stage 3 gives 80 although chara 65's cap of 45 still applies at stage 0, and a stage as high
  // as 9 ends at level 99.
  EXPECT_EQ(r.m_growth[61].GetLevelCap(3), 80u);
  EXPECT_EQ(r.m_growth[61].GetLevelCap(9), 99u);
}

TEST_F(Roster, LinkedGrowthAfterLoad) {
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  // OnLoaded carries growth from 19 to 66, from 46 to 67 and from 60 to 68. A differing level
  // triggers the copy: 68 falls from 9 back to 1 and takes weapon rank 2 with it, while 67 stands
  // at the level of 46 and keeps its own stats.
  r.m_growth[19].AddExperience(3000, 0, 0, nullptr);
  r.m_growth[46].AddExperience(900, 0, 0, nullptr);
  r.m_growth[67].AddExperience(900, 0, 0, nullptr);  // same level as 46: kept
  r.m_growth[67].m_stats[2] = 77;
  r.m_growth[60].m_weaponRank = 2;
  r.m_growth[68].m_level = 9;
  r.m_growth[66].m_charaId = 3;
  r.OnLoaded();
  EXPECT_EQ(r.m_growth[66].m_level, r.m_growth[19].m_level);
  EXPECT_EQ(std::memcmp(r.m_growth[66].m_stats, r.m_growth[19].m_stats, sizeof(r.m_growth[66].m_stats)), 0);
  EXPECT_EQ(r.m_growth[66].m_charaId, 66u) << "ids come from the tables";
  EXPECT_EQ(r.m_growth[67].m_stats[2], 77);
  EXPECT_EQ(r.m_growth[68].m_level, 1u);
  EXPECT_EQ(r.m_growth[68].m_weaponRank, 2);
}

TEST_F(Roster, ALoadedChosenBattleItemSetIsBroughtIntoRange) {
  CRosterData& r = g_RosterData;
  r.Reset();
  const u8 places[kBattleItemSetPlaces] = {0, 55, 56, 255};
  std::memcpy(r.m_battleItemSets[2], places, sizeof places);
  struct Case {
    u8 chosen, kept;
  };
  // Sets 0 to 3 can be chosen, so 3 stays while 4 and 255 fall back to 0. The save is repaired,
  // not refused.
  for (const Case& c : {Case{3, 3}, Case{4, 0}, Case{255, 0}}) {
    r.m_battleItemSet = c.chosen;
    ASSERT_TRUE(r.SanitizeLoaded());
    EXPECT_EQ(r.m_battleItemSet, c.kept);
  }
  // Empty places (any id past 55) store back as they were loaded.
  EXPECT_EQ(std::memcmp(r.m_battleItemSets[2], places, sizeof places), 0);
  EXPECT_EQ(r.m_battleItemSets[0][0], 255) << "a reset set keeps its empty places";
}

// The KO total lies in the word older saves left 0; it keeps 9,999,999 at
// most, raised or read from a save.
TEST_F(Roster, TheKoTotalIsCappedWhenRaisedAndWhenLoaded) {
  CRosterData& r = g_RosterData;
  r.Reset();
  EXPECT_EQ(r.m_koTotal, 0u);
  r.AddKoTotal(250);
  r.AddKoTotal(0);
  EXPECT_EQ(r.m_koTotal, 250u);
  r.AddKoTotal(kMaxTotal);
  EXPECT_EQ(r.m_koTotal, kMaxTotal);
  for (const u32 loaded : {0u, 1234u, kMaxTotal, kMaxTotal + 1, 0xFFFFFFFFu}) {
    r.m_koTotal = loaded;
    ASSERT_TRUE(r.SanitizeLoaded());
    EXPECT_EQ(r.m_koTotal, std::min(loaded, kMaxTotal)) << loaded;
  }
}

TEST_F(Roster, SortingKeepsEquippedWeapons) {
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  CEquipItem* weapons = r.m_weapons[9];
  const u8 elements[] = {7, 4, 46, 4, 9, 4};
  const u8 ranks[] = {0, 1, 3, 2, 0, 4};
  for (u32 i = 0; i < 6; ++i) weapons[i] = Weapon(static_cast<u16>(100 + i), ranks[i], elements[i]);
  u32 parallel[6] = {100, 101, 102, 103, 104, 105};
  r.m_growth[9].m_equippedWeapon = 4;  // weapon 104
  // Byte 29 names the owner whose weapon list a chara uses. Two equipped indexes now point into
  // list 9, and a sort has to move both.
  File(kCharaFile)[44 * 12 + 29] = 9;  // chara 12 uses owner 9's list too
  ASSERT_TRUE(g_CharaParamTable.Load());
  r.m_growth[12].m_equippedWeapon = 0;  // weapon 100

  // Mode 0 puts lower elements first and, within an element, higher ranks first: element 4 gives
  // 105, 103, 101 with ranks 4, 2, 1.
  r.SortWeapons(9, 0, parallel);
  const u16 byElementThenRank[] = {105, 103, 101, 100, 104, 102};
  for (u32 i = 0; i < 6; ++i) {
    EXPECT_EQ(weapons[i].weaponId, byElementThenRank[i]) << i;
    EXPECT_EQ(parallel[i], weapons[i].weaponId) << "the parallel values move along";
  }
  EXPECT_EQ(weapons[r.m_growth[9].m_equippedWeapon].weaponId, 104);
  EXPECT_EQ(weapons[r.m_growth[12].m_equippedWeapon].weaponId, 100);

  // Mode 1 puts higher ranks first; weapons 100 and 104 share rank 0, so element 7 goes before
  // element 9. The parallel array may be null.
  r.SortWeapons(9, 1, nullptr);
  const u16 byRankThenElement[] = {105, 102, 103, 101, 100, 104};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(weapons[i].weaponId, byRankThenElement[i]) << i;
  EXPECT_EQ(weapons[r.m_growth[9].m_equippedWeapon].weaponId, 104);
  EXPECT_EQ(weapons[r.m_growth[12].m_equippedWeapon].weaponId, 100);
  EXPECT_TRUE(weapons[6].IsEmpty()) << "the empty tail stays behind";
}

TEST_F(Roster, SlotRecords) {
  for (u32 kind : {2u, 17u}) {
    const u32 at = CCharaParamTable::kSlotKindOffset + 12 * kind;
    // The low bits 0x05 come back as the abilities 1, 0, 1, and byte 5 as the first value.
    File(kCharaFile)[at + 4] = 0x80 | 0x10 | 0x05;
    File(kCharaFile)[at + 5] = 8;
  }
  LoadAndSetUp();
  CRosterData& r = g_RosterData;
  EXPECT_EQ(r.m_slots[0].kind, 2) << "added at a new game";
  EXPECT_EQ(r.m_slots[0].values[0], 8);
  EXPECT_THAT(r.m_slots[0].abilities, ::testing::ElementsAre(1, 0, 1));
  EXPECT_EQ(r.m_slots[1].kind, 17) << "the raw record holds the add-on kind";
  EXPECT_EQ(r.GetSkillSlotRecord(1, false)->kind, 0) << "an absent add-on reads as the default";
  EXPECT_TRUE(r.AddSlotRecord(4));
  EXPECT_EQ(r.m_slots[2].kind, 4) << "the absent add-on's slot is skipped";
  EXPECT_TRUE(IsGameFlagSet(eFLAG_SLOT_KIND + 4));

  r.m_growth[3].m_selectedSlot = 1;
  r.m_growth[4].m_selectedSlot = 2;
  r.m_growth[5].m_selectedSlot = 22;
  // The gap closes, so kind 4 moves from slot 2 to slot 1. A chara that had selected the removed
  // slot is left with none, and one that had selected slot 2 follows to 1.
  r.RemoveSlotRecord(1);
  EXPECT_EQ(r.m_slots[1].kind, 4);
  EXPECT_EQ(r.m_slots[19].kind, kSlotKindEmpty);
  EXPECT_EQ(r.m_growth[3].m_selectedSlot, kEmptySlot);
  EXPECT_EQ(r.m_growth[4].m_selectedSlot, 1);
  EXPECT_EQ(r.m_growth[5].m_selectedSlot, 22) << "a fixed kind is not a slot";
  EXPECT_EQ(r.m_growth[5].GetSkillKind(false), 2u);
  // Two slots are taken after the removal, so eighteen more fill all twenty.
  for (u32 n = 0; n < 18; ++n) EXPECT_TRUE(r.AddSlotRecord(1));
  EXPECT_FALSE(r.AddSlotRecord(1));
}

TEST_F(Roster, EquipItemLevelsAndBonuses) {
  // Bytes 2 and 3 are the item's two attribute kinds; giving both 17 makes the bonus count twice,
  // 10 + 10 at level 1.
  File(7485)[CItemTable::kEquipItemOffset + 8 * 6 + 2] = 17;
  File(7485)[CItemTable::kEquipItemOffset + 8 * 6 + 3] = 17;
  PutField<u16>(File(kCharaFile), CCharaParamTable::kAttributeOffset + 8 * 17, 10);
  PutField<u16>(File(kCharaFile), CCharaParamTable::kAttributeOffset + 8 * 17 + 2, 29);
  File(kCharaFile)[CCharaParamTable::kAttributeOffset + 8 * 17 + 4] = 1;  // top level 20
  LoadAndSetUp();
  PrepareLevelUp(6);
  ApplyLevelUp(6);
  const S_EQUIP_ITEM_STATE& item = g_RosterData.m_equipItems[6];
  EXPECT_EQ(item.level, 1);
  EXPECT_EQ(item.flags, kEquipItemObtained | kEquipItemFlag2 | kEquipItemLevelChanged);
  EXPECT_FLOAT_EQ(GetEquipItemBonus(6, 17), 20.0f) << "two attributes of kind 17 at level 1";
  CCharaGrowth& g = g_RosterData.m_growth[2];
  g.m_equipSlots[0] = 6;
  EXPECT_EQ(g.GetTotalStat0(nullptr), 10u + 20u);
  g.m_stats[0] = 490;
  EXPECT_EQ(g.GetTotalStat0(nullptr), 497u) << "capped";
  // Thirty more rounds would pass the top level, but the level stops at 20. The reference taken
  // above sees each change.
  for (u32 n = 0; n < 30; ++n) {
    PrepareLevelUp(6);
    ApplyLevelUp(6);
  }
  EXPECT_EQ(item.level, 20);
}

TEST_F(Roster, WeaponAttributes) {
  std::vector<u8>& charas = File(kCharaFile);
  // A set is 20 bytes long: the weapon id, eight kinds from byte 2 and eight levels from byte 10.
  const u32 set = CCharaParamTable::kKeyedOffset + 20 * 4;
  PutField<u16>(charas, set, 33);
  const u8 kinds[8] = {20, 5, 60, 7, 46, 46, 46, 46};
  const u8 levels[8] = {3, 40, 120, 40, 0, 0, 0, 0};
  std::memcpy(&charas[set + 2], kinds, 8);
  std::memcpy(&charas[set + 10], levels, 8);
  charas[CCharaParamTable::kWeaponOffset + 12 * 33 + 10] = 2;  // class 2
  // Each weapon class has a row of 6 grades indexed by rank, so rank 5 reads 61 and a raise to
  // rank 3 reads 44.
  charas[CCharaParamTable::kWeaponGradeOffset + 6 * 2 + 5] = 61;
  charas[CCharaParamTable::kWeaponGradeOffset + 6 * 2 + 3] = 44;
  LoadAndSetUp();
  CEquipItem weapon;
  MakeWeaponFromSet(weapon, 4);
  EXPECT_EQ(weapon.weaponId, 33);
  EXPECT_EQ(weapon.rank, 5);
  EXPECT_EQ(weapon.grade, 61);
  // The kinds 60 and 46 both come out as 17, as a set may not bring in kinds of 46 and above;
  // level 120 is cut to 99.
  EXPECT_THAT(weapon.kinds, ::testing::ElementsAre(20, 5, 17, 7, 17, 17, 17, 17));
  EXPECT_EQ(weapon.levels[2], 99);
  EXPECT_EQ(weapon.mainElement, 5) << "the first of the two elements at level 40";
  RaiseRank(weapon, 3);
  EXPECT_EQ(weapon.rank, 5) << "only below rank 4";
  weapon.rank = 1;
  RaiseRank(weapon, 3);
  EXPECT_EQ(weapon.grade, 44);

  // The raw bytes go back in, so the last slots hold 46 again. Kind 7 at level 70 now beats kind 5
  // at 40, and kind 12 does not compete despite its higher level.
  std::memcpy(weapon.kinds, kinds, 8);
  std::memcpy(weapon.levels, levels, 8);
  weapon.kinds[2] = 12;
  weapon.levels[3] = 70;
  UpdateMainElement(weapon);
  EXPECT_EQ(weapon.mainElement, 7);
  SortAttributes(weapon, 0);
  EXPECT_THAT(weapon.kinds, ::testing::ElementsAre(7, 5, 12, 20, 46, 46, 46, 46))
      << "main element, elements by level, other kinds, the kept slot last";
  EXPECT_EQ(weapon.levels[0], 70);
}

TEST_F(Roster, WeaponElementClassAndAttributeSlots) {
  std::vector<u8>& charas = File(kCharaFile);
  charas[CCharaParamTable::kWeaponOffset + 12 * 9 + 10] = 12;     // class 12
  charas[CCharaParamTable::kWeaponOffset + 12 * 164 + 11] = 0x40;  // add-on, element 2 + 2 mod 3
  LoadAndSetUp();
  // Plain ids: odd ones have element 1; add-on ids from element 2; none past the ids.
  const std::pair<u16, bool> elements[] = {{4, false}, {9, true}, {164, true}, {166, false}, {363, false}, {9999, false}};
  for (const auto& [id, has] : elements) EXPECT_EQ(MakeWeapon(id).HasElement(), has) << id;
  CEquipItem weapon = MakeWeapon(9);
  EXPECT_EQ(weapon.GetWeaponClass(), 12u);
  weapon.weaponId = 363;
  EXPECT_EQ(weapon.GetWeaponClass(), kNoWeaponClass);

  // The first slot of a valid kind; kinds of 46 and above are never found.
  const u8 kinds[8] = {200, 5, 46, 0, 5, 46, 46, 46};
  std::memcpy(weapon.kinds, kinds, 8);
  // The result 8, the number of slots, means not found. Kind 5 sits in slots 1 and 4 and the first
  // wins; 0 is an ordinary kind, not the mark of an empty slot.
  EXPECT_EQ(FindAttributeSlot(weapon, 5), 1u);
  EXPECT_EQ(FindAttributeSlot(weapon, 0), 3u);
  EXPECT_EQ(FindAttributeSlot(weapon, 200), 8u);
  EXPECT_EQ(FindAttributeSlot(weapon, 46), 8u);

  // Kinds from a damaged save (46 and above) are no attribute.
  EXPECT_TRUE(weapon.HasAttribute());
  weapon.ClearAttribute(1);
  weapon.ClearAttribute(3);
  weapon.ClearAttribute(4);
  weapon.ClearAttribute(8);  // past the slots: ignored
  EXPECT_EQ(weapon.kinds[1], kAttributeNone);
  EXPECT_FALSE(weapon.HasAttribute());
  weapon.levels[6] = 7;
  weapon.SetAttributeKind(6, 12);
  weapon.SetAttributeKind(9, 12);
  EXPECT_TRUE(weapon.HasAttribute());
  EXPECT_EQ(weapon.kinds[6], 12u);
  EXPECT_EQ(weapon.levels[6], 7u) << "the kind alone";
}

TEST_F(Roster, LookRecords) {
  std::vector<u8> looks(76 * 3, 0);
  looks[76 * 1 + 1] = 14;   // record 1: kind 1 part
  looks[76 * 1 + 2] = 3;    // its second byte
  looks[76 * 1 + 60] = 0x34;
  looks[76 * 1 + 61] = 0x12;
  env.source.Set(kGenericLookFile, looks);
  // Look id 400 leads to generic record 1, so the index is the id less 399.
  PutField<u16>(File(7479), 44 * 500 + 18, 400);  // person 500: look id 400
  LoadAndSetUp();
  const CCharaLookRecord* record = GetLookRecordOfPerson(500);
  ASSERT_EQ(record, GetGenericLookRecord(1));
  EXPECT_TRUE(record->IsActive());
  EXPECT_FALSE(GetGenericLookRecord(3)->IsActive()) << "past the file";
  // Index 3 is past the file but still inside the table, so it gives an inactive record; 248 is
  // past the table and gives null.
  EXPECT_EQ(GetGenericLookRecord(248), nullptr);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 3u) << "the three file-heap tables; the look file is freed once read";
  u32 second = 0;
  EXPECT_EQ(GetLookPart(*record, 1, &second, 1), 14u);
  EXPECT_EQ(second, 3u);
  EXPECT_EQ(GetLookPart(*record, 7, nullptr, 0), 0x1234u);
  EXPECT_EQ(GetLookPart(*record, 17, nullptr, 0), 65535u);

  EXPECT_EQ(g_RosterData.m_look.bytes[113], 59);
  char name[8];
  // The name starts at byte 80 of the look, and 7 bytes include its terminator. A buffer of 4 gets
  // three letters and a terminator.
  std::memcpy(g_RosterData.m_look.bytes + 80, "Tamsin", 7);
  GetCharaName(kCustomChara, nullptr, name, sizeof(name));
  EXPECT_STREQ(name, "Tamsin");
  GetCharaName(kCustomChara, nullptr, name, 4);
  EXPECT_STREQ(name, "Tam");

  CCharaLookRecord look = *record;
  EXPECT_FALSE(ValidateLookRecord(look)) << "no parameter entry names its parts";
}

}  // namespace
