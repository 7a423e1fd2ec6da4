/*
 * Checks the price arithmetic for weapon attributes on plain numbers, then the functions that look
 * up loaded records and change the roster. The plain tests pass bands, units and levels directly,
 * so each expected value can be worked out by hand. The fixture tests share one attribute record,
 * one set of cost words and a known amount of money and stock, all set up again before each test.
 * Spending and refunds are then checked through g_RosterData.
 */
#include "game/menu/equip/attribute_cost.h"

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"

namespace {

// The first four numbers are the levels at which the bands end, the last four the amount per level
// inside each band. With unit 2, level 31 needs 10 x 1 x 2 + 20 x 2 x 2 + 1 x 3 x 2 = 106.
constexpr SAttributeBands kBands = {{10, 30, 60, 99}, {1, 2, 3, 4}};

// The step from level L to L + 1 costs base + L x (base / 5), with the division truncated first.
// For base 7 the second level costs 7 + 1 = 8.
TEST(AttributeCost, MoneyAddsAFifthOfTheBaseALevel) {
  struct Case {
    u32 base, from, count;
    u64 money;
  } cases[] = {
      {100, 0, 1, 100},
      {100, 0, 3, 100 + 120 + 140},
      {100, 2, 1, 140},
      {7, 0, 2, 7 + 8},      // base / 5 truncated
      {100, 5, 0, 0},
      {100, 98, 5, 100 + 98 * 20},  // stops at 99
      {100, 150, 1, 0},             // a damaged level counts as 99
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalcAttributeMoney(c.base, c.from, c.count), c.money) << c.base << " " << c.from << " " << c.count;
}

// CalcAttributeMaterials gives the total from level 0 up to the level, and the raise cost is the
// difference of two such totals.
TEST(AttributeCost, MaterialsWalkTheLevelBands) {
  struct Case {
    u32 level;
    u64 materials;
  } cases[] = {
      {0, 0},
      {10, 20},
      {31, 20 + 80 + 6},
      {99, 20 + 80 + 180 + 312},
  };
  for (const Case& c : cases) EXPECT_EQ(CalcAttributeMaterials(kBands, 2, c.level), c.materials) << c.level;

  // These bands end at 40, below the level limit, so levels 41 to 99 add nothing: 4 x 10 x 1 = 40.
  const SAttributeBands low = {{10, 20, 30, 40}, {1, 1, 1, 1}};
  EXPECT_EQ(CalcAttributeMaterials(low, 1, 41), 40u) << "above t4 the four bands count in full";
  EXPECT_EQ(CalcAttributeMaterials(low, 1, 99), 40u);
  EXPECT_EQ(CalcAttributeRaiseMaterials(low, 1, 40, 10), 0u) << "no materials past the last band";
  EXPECT_EQ(CalcAttributeRaiseMaterials(kBands, 2, 10, 21), 80u + 6u);
}

// The difference here is 25,245,000 - 255,000 = 24,990,000, and its low sixteen bits are 20,784.
// The cut comes after the subtraction.
TEST(AttributeCost, RaiseMaterialsKeepSixteenBitsOfTheDifference) {
  const SAttributeBands big = {{99, 99, 99, 99}, {1000, 0, 0, 0}};
  // 99 * 1000 * 255 = 25,245,000 at level 99; the difference is taken whole.
  const u64 whole = CalcAttributeMaterials(big, 255, 99) - CalcAttributeMaterials(big, 255, 1);
  EXPECT_EQ(CalcAttributeRaiseMaterials(big, 255, 1, 98), static_cast<u16>(whole));
  // Bands out of order wrap without trapping.
  const SAttributeBands wild = {{50, 10, 0xFFFFFFFFu, 5}, {0xFFFFFFFFu, 3, 0xFFFFFFFFu, 7}};
  (void)CalcAttributeRaiseMaterials(wild, 255, 0, 99);
}

// Level 1 needs 2 materials, and 2 / 4 truncates to 0. Level 200 is treated as 99, where 592 / 4 =
// 148.
TEST(AttributeCost, RefundIsAQuarterOfTheLevelsMaterialsTruncated) {
  EXPECT_EQ(CalcRemovalRefund(kBands, 2, 31), 106u / 4);
  EXPECT_EQ(CalcRemovalRefund(kBands, 2, 1), 0u);
  EXPECT_EQ(CalcRemovalRefund(kBands, 2, 200), CalcRemovalRefund(kBands, 2, 99));
}

class AttributeCostData : public CampaignTest {
 protected:
  static constexpr u32 kKind = 5;
  // The file contents go in before LoadAndSetUp so that the lookups find them; the roster values
  // are set after it.
  void SetUp() override {
    CampaignTest::SetUp();
    // The four material slots cover an ordinary item, an empty slot with a non-zero unit, a second
    // item, and an item whose unit is 0.
    PutAttributeRecord(File(kItemFile), kKind, 100, {3, kNoAttributeMaterial, 40, 129}, {2, 9, 1, 0});
    PutAttributeCostWords(File(7478), {10, 30, 60, 99}, {1, 2, 3, 4}, 500);
    LoadAndSetUp();
    g_RosterData.m_money = 1000;
    g_RosterData.m_materialStock[3] = 21;
    g_RosterData.m_materialStock[40] = 10;
    g_RosterData.m_materialStock[129] = 0;
  }
};

TEST_F(AttributeCostData, RecordsAreReadByKindUpTo45) {
  const S_ATTRIBUTE_RECORD* record = FindAttributeRecord(kKind);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->costBase, 100u);
  EXPECT_EQ(record->materials[2], 40u);
  EXPECT_NE(FindAttributeRecord(45), nullptr);
  EXPECT_EQ(FindAttributeRecord(kAttributeNone), nullptr);
  EXPECT_EQ(FindAttributeRecord(255), nullptr);
  EXPECT_EQ(GetAttributeRemovalFee(), 500u);
}

TEST_F(AttributeCostData, CostFlagsWhatIsShort) {
  SAttributeCostInfo info = {};
  info.atMaximum = 1;
  // Money is 100 + 10 x 20 = 300 out of 1000. Level 11 lies in the second band, so unit 2 needs 2
  // x 2 = 4.
  ComputeAttributeCost(kKind, 1, 10, info);  // 10 -> 11: money 300, materials 4 x unit
  EXPECT_EQ(info.kind, kKind);
  EXPECT_EQ(info.from, 10u);
  EXPECT_EQ(info.count, 1u);
  EXPECT_EQ(info.atMaximum, 1u) << "left as the caller set it";
  EXPECT_EQ(info.moneyShort, 0u);
  EXPECT_EQ(info.materials[0].owned, 21u);
  EXPECT_EQ(info.materials[0].isShort, 0u);  // needs 4
  EXPECT_EQ(info.materials[1].owned, 0u) << "no material";
  EXPECT_EQ(info.materials[1].isShort, 0u) << "65535 is never short";
  EXPECT_EQ(info.materials[2].isShort, 0u);  // needs 2
  EXPECT_EQ(info.materials[3].isShort, 0u) << "unit 0 needs nothing";

  // The twenty steps start at 300 and rise by 20 each up to 680, which sums to 9800.
  ComputeAttributeCost(kKind, 20, 10, info);  // 10 -> 30: money 9800, unit 2 needs 80
  EXPECT_EQ(info.moneyShort, 1u);
  EXPECT_EQ(info.materials[0].isShort, 1u);
  EXPECT_EQ(info.materials[2].isShort, 1u);  // needs 40

  SAttributeCostInfo none = {};
  // The 7 is a marker: it survives only if the call leaves the field alone.
  none.moneyShort = 7;
  ComputeAttributeCost(kAttributeNone, 1, 0, none);
  EXPECT_EQ(none.kind, kAttributeNone);
  EXPECT_EQ(none.moneyShort, 7u) << "kind 46 fills nothing else";
}

TEST_F(AttributeCostData, PayingSpendsMoneyAndMaterialsNotBelowZero) {
  // One piece is in stock and two are needed, so the subtraction has to stop at 0 instead of
  // wrapping.
  g_RosterData.m_materialStock[40] = 1;
  PayAttributeEnhancement(kKind, 1, 10);
  EXPECT_EQ(g_RosterData.m_money, 700u);
  EXPECT_EQ(g_RosterData.m_materialStock[3], 21u - 4u);
  EXPECT_EQ(g_RosterData.m_materialStock[40], 0u);
  PayAttributeEnhancement(kAttributeNone, 1, 0);
  EXPECT_EQ(g_RosterData.m_money, 700u);
}

TEST_F(AttributeCostData, RemovalSpendsTheFeeAndRefundsAQuarter) {
  // Level 31: unit 2 -> 106 / 4 = 26; unit 1 -> 53 / 4 = 13; unit 0 -> 0.
  const SAttributeRefund refund = RefundRemovedAttribute(kKind, 31);
  EXPECT_EQ(g_RosterData.m_money, 500u);
  // Refund entries are packed: material 40 sits in the record's third slot but comes out at index
  // 1.
  ASSERT_EQ(refund.count, 2u) << "a refund of 0 adds nothing";
  EXPECT_EQ(refund.items[0], 3u);
  EXPECT_EQ(refund.amounts[0], 26u);
  EXPECT_EQ(refund.items[1], 40u);
  EXPECT_EQ(refund.amounts[1], 13u);
  EXPECT_EQ(g_RosterData.m_materialStock[3], 21u + 26u);
  EXPECT_EQ(g_RosterData.m_materialStock[40], 10u + 13u);
  EXPECT_EQ(g_RosterData.m_materialStock[129], 0u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_MATERIAL + 3));
  EXPECT_FALSE(IsGameFlagSet(eFLAG_MATERIAL + 129));

  // A fee of 500 against 100 money leaves 0, and 900 + 148 = 1048 runs into the stock limit.
  g_RosterData.m_money = 100;
  g_RosterData.m_materialStock[3] = 900;
  (void)RefundRemovedAttribute(kKind, 99);
  EXPECT_EQ(g_RosterData.m_money, 0u);
  EXPECT_EQ(g_RosterData.m_materialStock[3], kMaxStock) << "stock capped";
}

}  // namespace
