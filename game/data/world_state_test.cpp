/*
 * Checks friendship, world sites, the stored chapter bytes and the variant look-ups, all of which
 * act on the global g_WorldStateData. The fixture patches the in-memory data files so that one
 * person record leads to a recruitable chara. Tests that need more patch the files further before
 * LoadAndSetUp and read the results from the globals afterwards, while the two record tests just
 * call Reset and patch nothing more.
 */
#include "game/data/world_state.h"

#include "game/data/campaign_test_support.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/roster_data.h"

namespace {

class WorldState : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    g_CampaignServices.achievements = &achievements;
    // Person-index record n names person 100 + n; record 7 names chara 4.
    for (u32 n = 0; n < 204; ++n) PutField<u16>(File(7487), 48 * n + 2, static_cast<u16>(100 + n));
    // Must follow the loop, which gave record 7 the value 107. Records are 48 bytes apart, with
    // the chara number at byte 2.
    PutField<u16>(File(7487), 48 * 7 + 2, 4);
    PutField<u16>(File(7480), 44 * 4, 4);
    File(7480)[44 * 4 + 42] = kCharaFlagRecruitable;
    // 299 points stay short of this threshold and one more reaches it, as the friendship test
    // relies on.
    PutField<u16>(File(7480), CCharaParamTable::kFriendshipThresholdOffset, 300);
  }
  CFakeAchievements achievements;
};

TEST_F(WorldState, FriendshipCapsAndUnlocks) {
  LoadAndSetUp();
  CCharaGrowth& growth = g_RosterData.m_growth[4];
  // Starts at 0 so that the exact comparison with kGrowthParty below shows what AddFriendship
  // itself sets.
  growth.m_flags464 = 0;
  AddFriendship(7, 299);
  EXPECT_EQ(g_WorldStateData.m_persons[7].flags & eWORLD_PERSON_FRIEND, 0);
  AddFriendship(7, 1);
  EXPECT_NE(g_WorldStateData.m_persons[7].flags & eWORLD_PERSON_FRIEND, 0) << "the threshold is reached";
  EXPECT_TRUE(growth.m_flags462 & eGROWTH_UNLOCKED);
  EXPECT_EQ(growth.m_flags464, kGrowthParty) << "takes training";
  EXPECT_TRUE(achievements.requested.empty());
  // Added to 300 in 32 bits this wraps to 299, so the friendship ends at 1,000 only if the cap
  // holds without that overflow.
  AddFriendship(7, 0xFFFFFFFFu);
  EXPECT_EQ(g_WorldStateData.m_persons[7].friendship, 1000);
  EXPECT_TRUE(achievements.Has(10));
  // Emptied so that the next Has(10) can only come from the call made at the cap.
  achievements.requested.clear();
  AddFriendship(7, 5);
  EXPECT_EQ(g_WorldStateData.m_persons[7].friendship, 1000);
  EXPECT_TRUE(achievements.Has(10)) << "every further call runs them again";
  // The last record is 203, so this index is one past the end and the call only has to return.
  AddFriendship(204, 5);
}

TEST_F(WorldState, SitesRefresh) {
  const u8 kinds[] = {0, 1, 2, 1};
  // Site entries are 8 bytes apart: byte 0 is the class, byte 2 the kind.
  for (u32 s = 0; s < 4; ++s) File(7488)[CWorldSiteTable::kSiteOffset + 8 * s + 2] = kinds[s];
  File(7488)[CWorldSiteTable::kSiteOffset + 8 * 1] = 3;  // site 1 of class 3
  LoadAndSetUp();
  S_WORLD_SITE* sites = g_WorldStateData.m_sites;
  EXPECT_EQ(sites[5].slots[2][0], 255);
  sites[0].firstState = 4;
  sites[0].slots[0][0] = 9;
  sites[1].firstState = 1;
  sites[2].firstState = 1;
  sites[2].secondState = 1;
  sites[3].firstState = 1;
  EXPECT_TRUE(IsWorldSitePending(1));
  EXPECT_TRUE(IsWorldSiteComplete(2));
  // Sites 1 and 3 are equally pending, but only site 1 passes the class filter; site 3 waits for
  // the unfiltered call.
  RefreshSites(1);
  EXPECT_EQ(sites[1].secondState, 1) << "class 3";
  EXPECT_EQ(sites[3].secondState, 0);
  RefreshSites(0);
  EXPECT_EQ(sites[3].secondState, 1);
  EXPECT_EQ(sites[2].secondState, 1);
  EXPECT_EQ(sites[0].firstState, 0) << "kind 0 resets";
  EXPECT_EQ(sites[0].slots[0][0], 255);
}

TEST_F(WorldState, ChapterBytesLiveBesideTheRecordsPinFlag) {
  g_WorldStateData.Reset();
  u8 first = 0, second = 0;
  ASSERT_TRUE(GetStoredChapterBytes(3, &first, &second));
  // 3,072 is 0x0C00, so the high byte of word 4 reads 12; word 6 starts as 0xFF04 and gives 255.
  EXPECT_EQ(first, 12) << "none stored yet: no time byte reads 12";
  EXPECT_EQ(second, 255);
  S_WORLD_RECORD& record = g_WorldStateData.m_records[3];
  record.word4 = static_cast<u16>((record.word4 & 0xFF00u) | 0x5Au);  // the pin flag
  StoreChapterBytes(3, 7, 2);
  ASSERT_TRUE(GetStoredChapterBytes(3, &first, &second));
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(record.word4 & 0xFFu, 0x5Au) << "the pin flag stays";
  // The store turns 0xFF04 into 0x0204: the low byte of word 6 has to survive as well.
  EXPECT_EQ(record.word6 & 0xFFu, 0x04u);
  for (const i32 category : {-1, 8, 365}) {
    EXPECT_FALSE(GetStoredChapterBytes(category, &first, &second));
    StoreChapterBytes(category, 1, 1);  // nothing outside the records
  }
  // A ninth record would start at 19,680 + 8 * 68 = 20,224, exactly where this word lies, so a
  // store to category 8 would show here.
  EXPECT_EQ(g_WorldStateData.m_word20224, -186);
}

// The story categories' records are the sequence records: word 0 the id,
// the chapter's second flag byte beside it; a category without a snapshot
// (7) keeps a record but holds no sequence; others are refused.
TEST_F(WorldState, SequenceRecordsHoldTheirCategorysSequence) {
  g_WorldStateData.Reset();
  struct Case {
    i32 category;
    bool stored, holds;
  } cases[] = {{-1, false, false}, {0, true, true}, {6, true, true}, {7, true, false}, {8, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    EXPECT_FALSE(RecordHoldsSequence(c.category, 150)) << "365 after reset";
    StoreSequenceRecord(c.category, 150, 9);
    EXPECT_EQ(RecordHoldsSequence(c.category, 150), c.holds);
    EXPECT_FALSE(RecordHoldsSequence(c.category, 151));
    // 150 + 0x10000 cut to 16 bits is 150 again, so the comparison must not narrow the id to the
    // size of word 0.
    EXPECT_FALSE(RecordHoldsSequence(c.category, 150 + 0x10000)) << "an id from a save is compared whole";
    u8 first = 0, second = 0;
    EXPECT_EQ(GetStoredChapterBytes(c.category, &first, &second), c.stored);
    if (!c.stored) continue;
    EXPECT_EQ(g_WorldStateData.m_records[c.category].word0, 150);
    EXPECT_EQ(second, 9) << "the chapter byte";
    EXPECT_EQ(first, 12) << "the time byte stays";
    StoreSequenceRecord(c.category, 200);
    EXPECT_EQ(g_WorldStateData.m_records[c.category].word0, 200);
    ASSERT_TRUE(GetStoredChapterBytes(c.category, &first, &second));
    EXPECT_EQ(second, 9) << "the id alone";
  }
  EXPECT_EQ(g_WorldStateData.m_word20224, -186) << "nothing past the records";
}

TEST_F(WorldState, VariantsPickTheHighestOrderOfTheGroup) {
  for (u32 c : {20u, 21u, 22u}) {
    File(7480)[44 * c + 34] = 20;  // one link group
    File(7480)[44 * c + 42] = kCharaFlagRecruitable;
    File(7480)[44 * c + 37] = 0;   // choosable from chapter 0
    File(7480)[44 * c + 38] = 200;
  }
  // The order words are 5, 9 and 7, so 21 ranks first, then 22, then 20.
  PutField<u16>(File(7480), 44 * 20 + 40, 5);
  PutField<u16>(File(7480), 44 * 21 + 40, 9);
  PutField<u16>(File(7480), 44 * 22 + 40, 7);
  File(7480)[44 * 23 + 37] = 255;
  LoadAndSetUp();
  EXPECT_TRUE(IsSameChara(22, 20));
  EXPECT_FALSE(IsSameChara(22, 70));
  EXPECT_EQ(ResolveAvailableVariant(20), 20u) << "flag 14,151 is clear";
  SetGameFlag(eFLAG_POST_GAME);
  EXPECT_EQ(ResolveAvailableVariant(20), 21u);
  EXPECT_EQ(ResolveAvailableVariant(23), 70u) << "never choosable";
  CFakeSceneQueue queue;
  // Only 22 is in the sequence, yet 20 is refused too, since the block covers the whole link
  // group.
  queue.firstChara = 22;
  g_CampaignServices.sceneQueue = &queue;
  EXPECT_EQ(ResolveAvailableVariant(20), 70u) << "the current sequence holds the group";

  for (u32 c : {20u, 21u, 22u}) g_RosterData.m_growth[c].m_flags464 = 0;
  EXPECT_EQ(ResolveRosterVariant(20), 70u);
  g_RosterData.m_growth[20].m_flags464 = kGrowthParty;
  g_RosterData.m_growth[22].m_flags464 = kGrowthParty;
  // 21 has the highest order word but is not in the party, so 22 with 7 wins over 20 with 5.
  EXPECT_EQ(ResolveRosterVariant(20), 22u);
  EXPECT_EQ(GetVariantClass(67), 2u);
  EXPECT_EQ(GetVariantClass(69), 6u);
}

}  // namespace
