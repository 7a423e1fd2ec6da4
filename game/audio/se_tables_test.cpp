// The fixed tables of sound effects: id mapping, categories, the group rule,
// the listed ids, audible ranges and the ambience exchange.
#include "game/audio/se_tables.h"

#include <gtest/gtest.h>

#include "game/audio/se_manager.h"

namespace {

using namespace se;

struct Mapped {
  u32 kind, slot, sound;
  bool operator==(const Mapped&) const = default;
};

TEST(SeTables, IdsMapThroughTheFixedRowsAndTheCharacterSlots) {
  CSeManager m;  // no device needed: slots start empty
  Mapped got{};
  ASSERT_TRUE(m.MapSeId(0, &got.kind, &got.slot, &got.sound));
  EXPECT_EQ(got, (Mapped{0, 0, 0}));
  ASSERT_TRUE(m.MapSeId(602, &got.kind, &got.slot, &got.sound));
  EXPECT_EQ(got, (Mapped{4, 0, 60}));
  ASSERT_TRUE(m.MapSeId(455, &got.kind, &got.slot, &got.sound));
  EXPECT_EQ(got, (Mapped{2, 2, 8}));
  EXPECT_FALSE(m.MapSeId(5374, &got.kind, &got.slot, &got.sound));
  // 603 is bank 290's first sound: playable only once the bank sits in a kind-5 slot.
  EXPECT_FALSE(m.MapSeId(603, &got.kind, &got.slot, &got.sound));
  ASSERT_EQ(m.RequestCharacterBank(291), 1u);
  ASSERT_EQ(m.RequestCharacterBank(290), 1u);
  ASSERT_TRUE(m.MapSeId(603, &got.kind, &got.slot, &got.sound));
  EXPECT_EQ(got, (Mapped{5, 1, 0}));
  ASSERT_TRUE(m.MapSeId(634, &got.kind, &got.slot, &got.sound));
  EXPECT_EQ(got, (Mapped{5, 0, 1}));
  // Ids past the last bank's 30 sounds stay in bank 448.
  EXPECT_EQ(CharacterBankOfId(5373), 448u);
  EXPECT_EQ(CharacterSoundOfId(5373), 5373u - (603 + 30 * 158));
  // Every id 0-602 is in exactly one row.
  for (u32 id = 0; id <= 602; ++id) EXPECT_GE(FixedRowOfId(id), 0) << id;
  EXPECT_EQ(FixedRowOfId(603), -1);
  EXPECT_EQ(IdFromFixedRows(3, 2, 5), 505u);
  EXPECT_EQ(IdFromFixedRows(6, 0, 5), 5u);
}

TEST(SeTables, GroupSoundsPickTheirBankByGroupAndVariant) {
  struct Case {
    u32 group, variant, bank;
  } cases[] = {{58, 0, 428}, {58, 1, 348}, {59, 0, 349}, {59, 1, 349},
               {67, 0, 429}, {67, 1, 357}, {82, 0, 444}, {82, 1, 366}};
  for (const Case& c : cases) {
    EXPECT_EQ(GroupSeId(c.group, 4, c.variant), 603 + 30 * (c.bank - 290) + 4) << c.group << "/" << c.variant;
  }
}

TEST(SeTables, CategoriesTakeTheFirstRowThatHoldsTheId) {
  struct Case {
    u32 id, category;
  } cases[] = {{110, 4}, {130, 4}, {20, 1},  {83, 1},  {178, 1}, {179, 0}, {456, 2}, {480, 6}, {500, 2},
               {515, 0}, {608, 0}, {609, 1}, {603, 1}, {632, 0}, {5373, 1}, {19, 0}, {451, 4}};
  for (const Case& c : cases) EXPECT_EQ(SeCategoryOf(c.id), c.category) << c.id;
}

TEST(SeTables, ListedIdsRangesAndTheAmbienceExchange) {
  u32 listed = 0;
  for (u32 id = 0; id <= kMaxSeId; ++id) listed += IsListedSeId(id);
  EXPECT_EQ(listed, 64u);
  EXPECT_TRUE(IsListedSeId(19));
  EXPECT_FALSE(IsListedSeId(18));
  EXPECT_EQ(AudibleRangeSquared(130), 2.5e7f);
  EXPECT_EQ(AudibleRangeSquared(200), 6.25e6f);
  EXPECT_EQ(AmbienceExchange(0, 0, 2), 0);
  EXPECT_EQ(AmbienceExchange(3, 2, 40), 15);
  EXPECT_EQ(AmbienceExchange(0, 0, 0), -1);
  EXPECT_EQ(AmbienceExchange(-1, 0, 2), -1);  // no stage: ids stay
  EXPECT_EQ(AmbienceTimeBand(9), 1u);
  EXPECT_EQ(AmbienceTimeBand(11), 2u);
  EXPECT_EQ(AmbienceTimeBand(5), 0u);
}

TEST(SeTables, TheRecentStartListBlocksAKeyForTwoTicks) {
  CSeRecentStarts list;
  list.Clear();
  EXPECT_TRUE(list.Offer(700));
  EXPECT_FALSE(list.Offer(700));
  list.Step(1);
  EXPECT_FALSE(list.Offer(700));
  list.Step(1);
  EXPECT_TRUE(list.Offer(700));
  list.Step(2);  // 30 frames a second: gone after one frame
  for (u32 k = 0; k < CSeRecentStarts::kKeys; ++k) EXPECT_TRUE(list.Offer(1000 + k));
  // A 31st key is allowed and not stored.
  EXPECT_TRUE(list.Offer(2000));
  EXPECT_TRUE(list.Offer(2000));
  EXPECT_FALSE(list.Holds(2000));
}

}  // namespace
