/*
 * Checks the chara rules against small data files built in memory: a test writes record fields at
 * fixed offsets, calls LoadAndSetUp, then compares results. The order matters, because the rules
 * read the loaded tables, so file edits come before the load. Roster, progress, flag and selection
 * state is set on the globals after it. Fakes for achievements and officers are plugged into
 * g_CampaignServices where a rule needs them.
 */
#include "game/data/chara_rules.h"

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/rules_fakes.h"
#include "game/data/suspend_data.h"

namespace {

// Helpers for the raw layout. Those that go through File must be used before LoadAndSetUp, while
// Growth reaches the live roster and is used after it.
class CharaRules : public CampaignTest {
 protected:
  // Chara records are 44 bytes long. The offsets used below are 29 weapon owner, 34 link, 35 cost,
  // 36 recruit chapter, 37 and 38 chapter window, 39 sort key and 42 flags.
  u8& Byte(u32 chara, u32 offset) { return File(kCharaFile)[44 * chara + offset]; }
  void Link(u32 chara, u8 to) { Byte(chara, 34) = to; }
  // Writes both halves of the lookup: the index in the person record, then the 28-byte appearance
  // record it points to. Two persons given the same index would share, and overwrite, one
  // appearance.
  void SetAppearance(u32 person, u16 index, u16 asset, u16 portrait) {
    PutField<u16>(File(kPersonFile), 44 * person + 18, index);
    PutField<u16>(File(kPersonFile), CPersonTable::kAppearanceOffset + 28 * index, asset);
    PutField<u16>(File(kPersonFile), CPersonTable::kAppearanceOffset + 28 * index + 2, portrait);
  }
  void SetPersonIndex(u32 n, u16 person) { PutField<u16>(File(kPersonIndexFile), 48 * n + 2, person); }
  // Returns a reference into the roster, so writes through it take effect at once.
  CCharaGrowth& Growth(u32 chara) { return g_RosterData.m_growth[chara]; }
};

TEST_F(CharaRules, IdsLinksAndLookUps) {
  // The first field of a chara record is its id, which GetRecordId returns for the chara or, when
  // following, for its link.
  PutField<u16>(File(kCharaFile), 44 * 4, 4);
  PutField<u16>(File(kCharaFile), 44 * 9, 9);
  Link(4, 9);
  Byte(30, 29) = 12;  // a second chara of owner 12
  // Takes owner 12 away from chara 12; otherwise the search would stop there and not reach 30.
  Byte(12, 29) = 40;
  // Keyed records are 20 bytes long and start with the key, so this makes record 7 answer to 250.
  PutField<u16>(File(kCharaFile), CCharaParamTable::kKeyedOffset + 20 * 7, 250);
  // Value words are 4 bytes each, so offset 4 is word 1.
  PutField<u32>(File(kCharaFile), CCharaParamTable::kValueWordOffset + 4, 33);
  // Gives each index record a person outside the playable range first, so that only the records
  // set below can match a low person number.
  for (u32 n = 0; n < 204; ++n) SetPersonIndex(n, 1934);
  SetPersonIndex(3, 68);
  // 69 is the custom chara, the first person number that no longer counts as playable.
  SetPersonIndex(4, 69);
  LoadAndSetUp();

  EXPECT_EQ(g_CharaParamTable.GetRecordId(4, false), 4u);
  EXPECT_EQ(g_CharaParamTable.GetRecordId(4, true), 9u);
  EXPECT_EQ(g_CharaParamTable.GetRecordId(70, false), kGenericPerson);
  EXPECT_TRUE(IsSameChara(4, 9));
  EXPECT_FALSE(IsSameChara(4, 70));
  EXPECT_EQ(FindCharaByWeaponOwner(12), 30u);
  EXPECT_EQ(FindCharaByWeaponOwner(200), kCharaNone);
  EXPECT_EQ(FindParamRecord(250), 7u);
  EXPECT_EQ(FindParamRecord(251), 268u);
  EXPECT_EQ(GetCharaParamWord(0), 0u);
  EXPECT_EQ(GetCharaParamWord(1), 33u);
  EXPECT_TRUE(IsPlayablePersonIndex(3));
  EXPECT_FALSE(IsPlayablePersonIndex(4));
  // 204 is one past the records filled above.
  EXPECT_FALSE(IsPlayablePersonIndex(204));
  EXPECT_EQ(FindPersonIndexByPerson(68), 3);
  EXPECT_EQ(FindPersonIndexByPerson(5), -1);

  u32 special = 0;
  // Adds each true as 1. The expected 18 is the length of the list, so an id dropped from it, or
  // an extra one below 100, shows up here.
  for (u32 n = 0; n < 100; ++n) special += IsSpecialCharaId(n);
  EXPECT_EQ(special, 18u);
  EXPECT_TRUE(IsSpecialCharaId(77));
  EXPECT_FALSE(IsSpecialCharaId(76));

  // Pairs sit on both sides of each range change: 58 and 59, 66 and 67, 85 and 86.
  const std::pair<u32, u32> sounds[] = {{0, 370}, {58, 428}, {59, 349}, {66, 356},
                                        {67, 429}, {85, 447}, {86, 376}, {100, 390}};
  for (const auto& [k, id] : sounds) EXPECT_EQ(MapSoundSetId(k), id) << k;
}

TEST_F(CharaRules, AppearanceAssetsMapToModelFiles) {
  // Both ends of each asset range, then two assets outside them, which fall back to the first
  // file.
  const std::pair<u16, u32> assets[] = {
      {0, 7764},    {68, 8104},   {69, 8109},   {414, 8454}, {415, 8455}, {439, 8575},
      {440, 8580},  {479, 8619},  {480, 7764},  {65535, 7764},
  };
  // Each asset gets its own person and its own appearance record, so person 100 + i stands for row
  // i.
  for (u32 i = 0; i < std::size(assets); ++i) SetAppearance(100 + i, static_cast<u16>(i), assets[i].first, 0);
  LoadAndSetUp();
  for (u32 i = 0; i < std::size(assets); ++i) {
    EXPECT_EQ(GetPersonAssetFileId(100 + i, 0), assets[i].second) << assets[i].first;
  }
  EXPECT_EQ(GetPersonAssetFileId(100, 4), 7768u);
  // Variant 9 is capped to 5, giving 7764 + 5.
  EXPECT_EQ(GetPersonAssetFileId(100, 9), 7769u) << "variants above 5 read as 5";
  // Person 104 is row 4, asset 415: 5 * (415 + 1276) + 3 = 8458.
  EXPECT_EQ(GetPersonAssetFileId(104, 3), 8458u);
  EXPECT_EQ(GetPersonAssetFileId(1934, 0), 7764u);
}

TEST_F(CharaRules, PortraitsFollowTheLink) {
  // Charas 5 and 6 get ids equal to their own numbers, so they lead to persons 5 and 6 below.
  for (u32 c = 5; c <= 6; ++c) PutField<u16>(File(kCharaFile), 44 * c, static_cast<u16>(c));
  SetAppearance(5, 20, 2, 33);
  SetAppearance(6, 21, 3, 44);
  // The link has an effect only where follow is true; the assertions ask both ways for the asset
  // and the portrait.
  Link(5, 6);
  LoadAndSetUp();
  EXPECT_EQ(GetAppearanceAsset(5, false), 2u);
  EXPECT_EQ(GetAppearanceAsset(5, true), 3u);
  EXPECT_EQ(GetPortraitImageId(5, false), 16196u + 33);
  EXPECT_EQ(GetPortraitImageId(5, true), 16196u + 44);
  EXPECT_EQ(GetPersonPortraitField(6), 44u) << "a person's own record, no link";
  EXPECT_EQ(GetPersonPortraitField(1934), 65535u);
}

TEST_F(CharaRules, ACharaIsAffordableWhenOfferedUnjoinedAndPaidFor) {
  Byte(7, 35) = 30;  // cost
  Byte(7, 36) = 12;  // recruit chapter
  LoadAndSetUp();
  struct S_CASE {
    u8 flags;
    u32 chapter, points;
    bool affordable;
  };
  const S_CASE cases[] = {
      {0, 12, 30, true},                        // chapter reached, points enough
      {0, 11, 99, false},                       // neither flag and before its chapter
      {eGROWTH_MET, 11, 30, true},              // met lifts the chapter
      {eGROWTH_MET, 11, 29, false},             // points short
      {eGROWTH_JOINED, 12, 99, false},          // joined already
      {eGROWTH_JOINED | eGROWTH_MET, 12, 99, false},
  };
  for (const S_CASE& c : cases) {
    // Each row overwrites flags, chapter and points, so no row depends on the one before it.
    Growth(7).m_flags462 = c.flags;
    g_ProgressData.m_chapter = c.chapter;
    g_RosterData.m_points = c.points;
    EXPECT_EQ(IsCharaAffordable(7), c.affordable) << int{c.flags} << " " << c.chapter << " " << c.points;
  }
  // The last row leaves 99 points in place. Chara 69 is refused by the roster range before any
  // growth entry is read.
  EXPECT_FALSE(IsCharaAffordable(69)) << "the custom chara has no growth record";
  EXPECT_FALSE(IsCharaAffordable(70));
}

TEST_F(CharaRules, WeaponIdsElementsAndNewWeapons) {
  // Weapon records are 12 bytes long with the flags in byte 11; 0x40 is the add-on flag.
  File(kCharaFile)[CCharaParamTable::kWeaponOffset + 12 * 162 + 11] = 0x40;
  File(kCharaFile)[CCharaParamTable::kWeaponOffset + 12 * 166 + 11] = 0x40;
  File(kCharaFile)[CCharaParamTable::kWeaponOffset + 12 * 9 + 11] = 0x40;  // flagged but below 162
  // A first word of all ones makes weapon 11 count as absent.
  PutField<u32>(File(kCharaFile), CCharaParamTable::kWeaponOffset + 12 * 11, 0xFFFFFFFFu);
  LoadAndSetUp();
  EXPECT_EQ(GetWeaponSlotIndex(0, 2), 162u);
  EXPECT_EQ(GetWeaponSlotIndex(5, 1), 11u);
  EXPECT_EQ(GetWeaponSlotIndex(5, 4), 179u);
  // 166 is flagged and gives 2 + 4 % 3 = 3. 163 lies in the add-on range without the flag and 9
  // has the flag below the range, so both use the odd/even rule.
  const std::pair<u32, u32> elements[] = {{162, 2}, {166, 3}, {7, 1}, {8, 0}, {9, 1}, {163, 1}};
  for (const auto& [weapon, element] : elements) EXPECT_EQ(GetWeaponElement(weapon), element) << weapon;
  EXPECT_EQ(AddOnIndexToWeaponId(3), 165u);
  EXPECT_EQ(WeaponIdToAddOnIndex(161), -1);
  EXPECT_EQ(AddOnIndexToEquipItemId(2), 32u);
  EXPECT_EQ(EquipItemIdToAddOnIndex(29), -1);
  EXPECT_EQ(EquipItemIdToAddOnIndex(31), 1);

  // Clears the new mark of weapon ids 0 to 362, so that only the marks set below can make a weapon
  // new.
  for (u32 w = 0; w < 363; ++w) SetGameFlag(6595 + w, 0);
  EXPECT_FALSE(IsWeaponNew(5, 0));
  SetGameFlag(6595 + 10);
  // Weapon 11 is marked new as well, so the refusal of slot 1 can come only from its absence.
  SetGameFlag(6595 + 11);
  EXPECT_TRUE(IsWeaponNew(5, 0));
  EXPECT_FALSE(IsWeaponNew(5, 1)) << "an absent weapon";
  SetGameFlag(eFLAG_WEAPON + 10);
  EXPECT_FALSE(IsWeaponNew(5, 0)) << "an owned weapon";
  // Owner 56, slot 0 is weapon 112. Its own new mark stays clear, so the progress bit alone
  // decides.
  EXPECT_FALSE(IsWeaponNew(56, 0)) << "weapon 112 without progress bit 28";
  g_ProgressData.SetBit(28, true);
  EXPECT_TRUE(IsWeaponNew(56, 0));
  EXPECT_FALSE(IsWeaponNew(0xFFFFFFFFu, 4));

  EXPECT_TRUE(HasNewWeapon(56));
  // Chara 56 has a new weapon but is not in the party yet, and only party members count here.
  EXPECT_FALSE(HasAnyNewWeapon());
  Growth(56).m_flags464 |= kGrowthParty;
  EXPECT_TRUE(HasAnyNewWeapon());
}

TEST_F(CharaRules, EquipItemLevelsAreReplayed) {
  LoadAndSetUp();
  EXPECT_FALSE(HasAnyEquipItem());
  S_EQUIP_ITEM_STATE& item = g_RosterData.m_equipItems[3];
  // Old values that the call must wipe: adding 5 levels to these would give 14.
  item.level = 9;
  item.byte0 = 7;
  SetEquipItemLevel(3, 5);
  EXPECT_EQ(item.level, 5);
  EXPECT_EQ(item.pending, 5);
  EXPECT_EQ(item.byte0, 0);
  EXPECT_EQ(item.flags & kEquipItemLevelChanged, 0);
  EXPECT_NE(item.flags & kEquipItemObtained, 0);
  EXPECT_TRUE(HasAnyEquipItem());
  // A huge level must end quickly, as the loop bound is capped at 20 and not the level that
  // results.
  SetEquipItemLevel(4, 0xFFFFFFFFu);
  EXPECT_EQ(g_RosterData.m_equipItems[4].level, 20) << "stops at level 20";
  // The item was obtained above, so this shows that level 0 takes that mark away again.
  SetEquipItemLevel(3, 0);
  EXPECT_EQ(item.flags, 0) << "level 0: not obtained";
}

TEST_F(CharaRules, RecruitmentCostsPointsAndCountsConchUses) {
  Byte(7, 35) = 30;   // cost
  Byte(7, 36) = 12;   // recruit chapter
  // 0x01 is the recruitable flag, and the missing 0x02 means the chara takes training, so chara 7
  // should both join and enter the party.
  Byte(7, 42) = 0x01;
  Byte(8, 35) = 5;
  Byte(8, 42) = 0x02;  // takes no training
  // Word 1 is the experience gained per point, used by SpendPoints at the end of this test.
  PutField<u32>(File(kCharaFile), CCharaParamTable::kValueWordOffset + 4, 3);
  LoadAndSetUp();
  CFakeAchievements achievements;
  g_CampaignServices.achievements = &achievements;
  CRosterData& r = g_RosterData;
  r.m_points = 100;
  g_ProgressData.m_chapter = 11;
  EXPECT_FALSE(IsCharaOffered(7));
  EXPECT_FALSE(CanRecruit(7));
  Growth(7).m_flags462 |= eGROWTH_MET;
  EXPECT_TRUE(IsCharaOffered(7)) << "met before its chapter";
  EXPECT_TRUE(CanRecruit(7));
  RecruitChara(7);
  EXPECT_EQ(r.m_points, 70u);
  EXPECT_EQ(r.m_conchUses, 30);
  EXPECT_NE(Growth(7).m_flags462 & eGROWTH_JOINED, 0);
  EXPECT_NE(Growth(7).m_flags464 & kGrowthParty, 0);
  EXPECT_TRUE(achievements.Has(23));
  EXPECT_FALSE(CanRecruit(7)) << "recruited already";
  // A second attempt must neither charge the cost again nor change anything else.
  RecruitChara(7);
  EXPECT_EQ(r.m_points, 70u);

  g_ProgressData.m_chapter = 12;
  RecruitChara(8);
  EXPECT_EQ(r.m_points, 65u);
  EXPECT_EQ(Growth(8).m_flags462 & eGROWTH_JOINED, 0) << "not recruitable: no joined flag";
  EXPECT_EQ(Growth(8).m_flags464 & kGrowthParty, 0) << "no training: not in the party";
  EXPECT_FALSE(IsCharaOffered(69));

  // One point more than is held: the whole request is refused.
  SpendPoints(66);
  EXPECT_EQ(r.m_points, 65u) << "not enough points";
  // Placed just below the limit, so 20 more would make 10,010 without the cap.
  r.m_conchUses = 9990;
  SpendPoints(20);
  EXPECT_EQ(r.m_points, 45u);
  EXPECT_EQ(r.m_conchUses, 10000) << "conch uses stop at 10,000";
  // 20 points at 3 each. The 35 points paid for recruiting are not in the sum, as RecruitChara
  // adds no experience.
  EXPECT_EQ(r.m_secondCounter, 60u);
  EXPECT_TRUE(achievements.Has(25));
}

TEST_F(CharaRules, ExchangeIsBoundedByPointsStockRoomAndNinetyNine) {
  struct Case {
    u32 perPoint, points, stock, max;
  } const cases[] = {
      {3, 50, 0, 50},               // the points
      {3, 500, 0, 99},              // at most 99 a time
      {1000, 500, 9999999 - 4500, 4},  // whole points of room left
      {1000, 500, 9999999 - 999, 0},   // no room for one point
      {0, 500, 0, 0},               // no experience per point: unavailable
      {3, 0, 0, 0},                 // no points
  };
  for (const Case& c : cases) {
    PutField<u32>(File(kCharaFile), CCharaParamTable::kValueWordOffset + 4, c.perPoint);
    // Loaded again for each row, because the experience per point is part of the file and an edit
    // counts only after a load. The roster values are set afterwards.
    LoadAndSetUp();
    g_RosterData.m_points = c.points;
    g_RosterData.m_secondCounter = c.stock;
    EXPECT_EQ(GetExchangeMax(), c.max) << c.perPoint << " " << c.points << " " << c.stock;
    // One above the maximum is refused even where the points would cover it, as with 100 out of
    // 500.
    EXPECT_FALSE(ExchangePoints(c.max + 1));
    EXPECT_FALSE(ExchangePoints(0));
    EXPECT_EQ(g_RosterData.m_points, c.points) << "refused exchanges take nothing";
  }
  PutField<u32>(File(kCharaFile), CCharaParamTable::kValueWordOffset + 4, 4000000);
  LoadAndSetUp();
  g_RosterData.m_points = 10;
  g_RosterData.m_secondCounter = 1000000;
  // The room is 9,999,999 - 1,000,000 = 8,999,999, enough for two points of 4,000,000. After the
  // exchange 999,999 is left, too little for a third.
  ASSERT_EQ(GetExchangeMax(), 2u);
  EXPECT_TRUE(ExchangePoints(2));
  EXPECT_EQ(g_RosterData.m_points, 8u);
  EXPECT_EQ(g_RosterData.m_secondCounter, 9000000u);
  EXPECT_EQ(GetExchangeMax(), 0u) << "the stock has no room for another point";
}

TEST_F(CharaRules, SortingKeepsEqualKeysInOrder) {
  const u8 keys[] = {5, 2, 5, 1, 2};
  for (u32 c = 0; c < 5; ++c) Byte(10 + c, 39) = keys[c];
  LoadAndSetUp();
  // 70 has no record. It stands in the middle so that the sort has to carry it to the end.
  u32 list[] = {10, 11, 12, 70, 13, 14};
  SortCharasByKey(list, 6);
  // Keys in this order are 1, 2, 2, 5, 5: 11 stays before 14 and 10 before 12, as in the input.
  EXPECT_THAT(list, ::testing::ElementsAre(13, 11, 14, 10, 12, 70));
  u32 same[] = {12, 10};
  SortCharasByKey(same, 2);
  EXPECT_THAT(same, ::testing::ElementsAre(12, 10));
  // One entry more than the limit. Chara 10 has the larger key, so a sort would move it from the
  // front.
  std::vector<u32> many(70, 14);
  many[0] = 10;
  SortCharasByKey(many.data(), 70);
  EXPECT_EQ(many[0], 10u) << "more than 69 ids stay as they are";
}

TEST_F(CharaRules, GrowthCopiesToRecruitableLinkedCharas) {
  Link(20, 22);
  Link(21, 22);
  Link(23, 22);
  // Chara 23 shares the link but is left without the recruitable flag, so it must not receive the
  // growth.
  for (u32 c : {20u, 21u, 22u}) Byte(c, 42) = 0x01;
  LoadAndSetUp();
  Growth(20).m_level = 33;
  Growth(20).m_rankA = 3;
  // The source is itself a roster entry of the group, so the loop meets it and has to pass over
  // it.
  SyncLinkedCharaGrowth(Growth(20));
  EXPECT_EQ(Growth(21).m_level, 33u);
  EXPECT_EQ(Growth(22).m_rankA, 3);
  EXPECT_NE(Growth(23).m_level, 33u) << "not recruitable";
  EXPECT_NE(Growth(24).m_level, 33u) << "not linked";
}

TEST_F(CharaRules, ScaledAttributeValues) {
  // Each row is first value, top value and curve kind, stored at bytes 0, 2 and 4 of an 8-byte
  // curve.
  const u32 curves[][3] = {{10, 108, 0}, {0, 190, 1}, {5, 103, 3}};
  for (u32 k = 0; k < 3; ++k) {
    PutField<u16>(File(kCharaFile), CCharaParamTable::kAttributeOffset + 8 * k, static_cast<u16>(curves[k][0]));
    PutField<u16>(File(kCharaFile), CCharaParamTable::kAttributeOffset + 8 * k + 2, static_cast<u16>(curves[k][1]));
    File(kCharaFile)[CCharaParamTable::kAttributeOffset + 8 * k + 4] = static_cast<u8>(curves[k][2]);
  }
  LoadAndSetUp();
  EXPECT_FLOAT_EQ(GetAttributeValueScaled(0, 4), 108.0f) << "level 99: the top value";
  // 3 / 4 is 0, so the level is 0 and t is -1/98: 10 + 98 * (-1/98) = 9.
  EXPECT_FLOAT_EQ(GetAttributeValueScaled(0, 3), 9.0f) << "level 0 lies below level 1";
  // 7 / 4 is 1, and curve kind 1 scales it by 20, the top level of that curve.
  EXPECT_FLOAT_EQ(GetAttributeValueScaled(1, 7), 190.0f) << "level 20";
  // Curve kind 3 has scale 1 but still tops out at level 99: 5 + 98 * 1/98 = 6.
  EXPECT_FLOAT_EQ(GetAttributeValueScaled(2, 8), 6.0f) << "level 2 of 99 at scale 1";
  EXPECT_FLOAT_EQ(GetAttributeValueScaled(0, 0xFFFFFFFFu), 108.0f);
  EXPECT_FLOAT_EQ(GetAttributeValueScaled(46, 4), 0.0f);
}

TEST_F(CharaRules, OfficersHoldTheirCharas) {
  // A window from 0 to 190 for each chara, so that the refusals below come from the officers and
  // not from the chapter.
  for (u32 c = 0; c < 70; ++c) {
    Byte(c, 37) = 0;
    Byte(c, 38) = 190;
  }
  for (u32 n = 0; n < 204; ++n) SetPersonIndex(n, 1934);
  SetPersonIndex(3, 30);
  SetPersonIndex(4, 31);
  SetPersonIndex(5, 1439);
  LoadAndSetUp();
  CFakeOfficers officers;
  g_CampaignServices.officers = &officers;
  EXPECT_TRUE(IsCharaSelectable(30));
  const u32 n = officers.Add(30);
  // The chara held comes from this index record, which names 30, and not from the person number
  // given to Add.
  officers.officers[n].personIndex = 3;
  EXPECT_FALSE(IsCharaSelectable(30));
  // Withdrawn and of kind 3: both are needed before the officer stops holding its chara.
  officers.officers[n].flags2 = 0x20;
  officers.officers[n].kind = 3;
  EXPECT_TRUE(IsCharaSelectable(30)) << "passed over";
  // This status bit cancels the exception, so the officer holds its chara again.
  officers.officers[n].status = 0x02;
  EXPECT_FALSE(IsCharaSelectable(30));

  // Index record 4 names chara 31, but person 140 is passed over before the index is read.
  const u32 far = officers.Add(140);
  officers.officers[far].personIndex = 4;
  EXPECT_TRUE(IsCharaSelectable(31)) << "persons above 99 hold no chara";
  // The custom person is the one number above 99 that still holds a chara.
  officers.officers[far].person = kCustomPersonShown;
  EXPECT_FALSE(IsCharaSelectable(31));
}

TEST_F(CharaRules, CafeVisitsFollowTheChapterWindowThePairAndTheLinkGroupsOrder) {
  // 70 means no link, so each chara starts as a group of its own.
  for (u32 c = 0; c < 69; ++c) Link(c, 70);
  auto window = [&](u32 c, u8 first, u8 last, u16 order) {
    Byte(c, 37) = first;
    Byte(c, 38) = last;
    PutField<u16>(File(kCharaFile), 44 * c + 40, order);
  };
  window(4, 2, 10, 1);
  window(9, 2, 6, 5);  // 4's group, with the higher order word
  Link(4, 9);
  // Links 9 to itself, so that 4 and 9 resolve to the same group.
  Link(9, 9);
  window(0, 0, 99, 0);
  window(12, 255, 99, 0);  // never offered
  LoadAndSetUp();
  // Empties the pair, since 70 matches no chara. Only pair[0] changes in the rows below.
  for (u32& c : g_SelectionState.pair) c = 70;

  struct S_CASE {
    u32 chapter;
    bool postGame;
    u32 pairChara;
    bool visitable4;
    u32 representative4;
  };
  // Chapters 2 and 10 are the two ends of 4's window, the first inside and the second outside.
  // Chapter 6 closes 9's window while 4's is still open, so the representative changes to 4.
  const S_CASE cases[] = {
      {1, false, 70, false, 70},  // before its window
      {2, false, 70, true, 9},    // the group's higher order word
      {6, false, 70, true, 4},    // 9's window has closed
      {10, false, 70, false, 70},  // after its window
      {10, true, 70, true, 4},    // game flag 14,151 lifts the window; the slot itself
      {3, false, 9, false, 70},   // the pair holds a chara of its group
  };
  for (const S_CASE& c : cases) {
    g_ProgressData.m_chapter = c.chapter;
    SetGameFlag(eFLAG_POST_GAME, c.postGame ? 1 : 0);
    g_SelectionState.pair[0] = c.pairChara;
    EXPECT_EQ(IsCharaVisitable(4), c.visitable4) << c.chapter << " " << c.postGame << " " << c.pairChara;
    EXPECT_EQ(GetVisitableRepresentative(4), c.representative4) << c.chapter << " " << c.postGame;
  }
  g_SelectionState.pair[0] = 70;
  SetGameFlag(eFLAG_POST_GAME, 0);
  g_ProgressData.m_chapter = 3;
  EXPECT_TRUE(IsCharaVisitable(0));
  g_ProgressData.SetBit(100, true);
  EXPECT_FALSE(IsCharaVisitable(0)) << "progress bit 100 holds chara 0 back";
  SetGameFlag(eFLAG_POST_GAME, 1);
  EXPECT_TRUE(IsCharaVisitable(0)) << "game flag 14,151 lifts the progress bits";
  // The post-game flag is still set here: a first chapter of 255 refuses the chara regardless.
  EXPECT_FALSE(IsCharaVisitable(12));
  EXPECT_FALSE(IsCharaVisitable(69));
  // 70 is no roster slot, and the result 70 is kCharaNone, not the slot handed back.
  EXPECT_EQ(GetVisitableRepresentative(70), 70u);
}

}  // namespace
