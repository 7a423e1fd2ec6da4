/*
 * Checks the progress object and the unlock and achievement passes against small hand-made data
 * tables. A test first writes its records into the byte images returned by File, then calls
 * LoadAndSetUp, then drives g_ProgressData and reads the results back. A record changed after that
 * takes effect once its table is loaded again. Fakes placed in g_CampaignServices record the
 * notices and achievements asked for, so tests can also check that nothing was sent.
 */
#include "game/data/progress_data.h"

#include <cstddef>

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/system_data.h"
#include "game/data/war_notices.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

// Fixture that installs the two recording fakes before each test and offers writers for goal,
// entry condition and chapter step records. The writers change file images, so they belong before
// LoadAndSetUp or a reload of the table.
class Progress : public CampaignTest {
 protected:
  void SetUp() override {
    CampaignTest::SetUp();
    g_CampaignServices.goalNotices = &notices;
    g_CampaignServices.achievements = &achievements;
    // Room for 34 rows of 5 goals at 40 bytes each, 6,800 bytes past the offset. SetGoal writes
    // without growing the image, so this must come first.
    File(7490).resize(CGoalTable::kDefinitionOffset + 40 * 5 * kGoalRowCount, 0);
  }

  // Goal (row, goal) of `kind` on event `event` with thresholds.
  void SetGoal(u32 row, u32 goal, u16 kind, u16 event, std::vector<u16> thresholds) {
    // Goal (2, 1) is record 5 x 2 + 1 = 11 and starts 440 bytes past the offset.
    const u32 at = CGoalTable::kDefinitionOffset + 40 * (5 * row + goal);
    PutField<u16>(File(7490), at + 2, kind);
    PutField<u16>(File(7490), at + 4, event);
    PutField<u16>(File(7490), at + 6, static_cast<u16>(thresholds.size()));
    for (u32 i = 0; i < thresholds.size(); ++i) PutField<u16>(File(7490), at + 8 + 2 * i, thresholds[i]);
  }
  // Entry condition record n: flags 0x80, the mode and every field out of range.
  u32 SetCondition(u32 n, u8 mode) {
    const u32 at = 44 * n;
    File(7492)[at + 1] = 0x80;
    File(7492)[at + 2] = mode;
    // 0xFFFF is out of range for the entry, gallery, war and progress bit fields alike, so a fresh
    // record has no used field. A test then fills in the ones it needs through the returned
    // offset.
    for (u32 field : {4, 8, 10, 12, 14, 16}) PutField<u16>(File(7492), at + field, 0xFFFF);
    return at;
  }
  void SetChapterStep(u32 chapter, u16 flags, u8 kind, u16 value) {
    const u32 at = CPersonTable::kChapterStepOffset + 28 * chapter;
    File(7479)[at + 5] = kind;
    PutField<u16>(File(7479), at + 6, value);
    PutField<u16>(File(7479), at + 24, flags);
  }

  CFakeGoalNotices notices;
  CFakeAchievements achievements;
};

TEST_F(Progress, ResetState) {
  File(7492)[44 * 3 + 1] = 0x82;
  // Entry 4 has the new-game bit without the condition bit, so Reset must leave it locked.
  File(7492)[44 * 4 + 1] = 0x02;
  LoadAndSetUp();
  const CProgressData& p = g_ProgressData;
  EXPECT_EQ(p.m_settingByte, 1);
  EXPECT_EQ(p.m_phase, 5);
  EXPECT_EQ(p.m_selectedRow, 65535);
  EXPECT_EQ(p.m_selectedRowNext, 65535);
  EXPECT_EQ(p.m_chapterFlags & 1, 1);
  EXPECT_EQ(p.GetEntryState(3), 1) << "flags 0x80 and 0x02 open the entry";
  EXPECT_EQ(p.GetEntryState(4), 0);
  EXPECT_FALSE(p.IsCellExplored(0, 0, 0));
  EXPECT_FALSE(p.IsCellExplored(31, 49, 49));
  // 2,500 cells fill 312 bytes and 4 bits of the next one, which leaves 0x0F in byte 312.
  EXPECT_EQ(p.m_rows[31].grid[312], 0x0F) << "bits past cell 2,499 stay clear";
  EXPECT_EQ(p.m_rows[32].grid[0], 0) << "rows 32 and 33 have no grid";
  for (const S_LOG_RECORD& record : p.m_log) EXPECT_EQ(record.bytes[4], kLogEmpty);
}

// The story fields' opened boxes: 32 bits for each of the 8 fields,
// nothing outside them; the stage menus' last entry, 255 for none.
TEST_F(Progress, FieldBoxesAndTheLastEntryKeepTheirBounds) {
  LoadAndSetUp();
  CProgressData& p = g_ProgressData;
  EXPECT_EQ(p.m_lastEntryChapter, kNoLastEntry);
  EXPECT_EQ(p.m_lastEntryWar, kNoLastEntry);
  p.SetFieldBoxOpened(2, 5);
  p.SetFieldBoxOpened(8, 0);   // no such field
  p.SetFieldBoxOpened(0, 32);  // no such box
  EXPECT_TRUE(p.IsFieldBoxOpened(2, 5));
  EXPECT_FALSE(p.IsFieldBoxOpened(2, 4));
  EXPECT_FALSE(p.IsFieldBoxOpened(3, 5));
  EXPECT_FALSE(p.IsFieldBoxOpened(8, 0));
  // Going over all 256 boxes shows that the two refused writes did not land in some other field.
  for (u32 f = 0; f < kStoryFieldCount; ++f)
    for (u32 b = 0; b < kFieldBoxBits; ++b) EXPECT_EQ(p.IsFieldBoxOpened(f, b), f == 2 && b == 5);

  p.m_entryByte = 0xFF;
  p.StoreLastEntry(3, 1, 17, false);
  EXPECT_EQ(p.m_entryByte, 0xFF) << "a one-character war keeps bits 6 and 7";
  // Neither -1 nor 300 fits the stored byte, so both become 255. With the last argument true, 0xFF
  // loses bits 6 and 7 and leaves 0x3F.
  p.StoreLastEntry(-1, 2, 300, true);
  EXPECT_EQ(p.m_lastEntryChapter, kNoLastEntry);
  EXPECT_EQ(p.m_lastEntryWar, kNoLastEntry);
  EXPECT_EQ(p.m_lastEntryMode, 2);
  EXPECT_EQ(p.m_entryByte, 0x3F);
}

TEST_F(Progress, LogRingOverwritesTheOldest) {
  LoadAndSetUp();
  u8 record[kLogRecordSize] = {};
  for (u32 n = 0; n < 51; ++n) {
    record[0] = static_cast<u8>(n);
    // Marks the record as in use. With 255 here the ring would never advance and each push would
    // overwrite slot 0.
    record[4] = 0;
    g_ProgressData.PushLogEntry(record);
    if (n == 0) {
      EXPECT_EQ(g_ProgressData.m_logIndex, 0) << "the first push writes slot 0";
    }
  }
  // The first push does not advance the index, so push n lands in slot n up to 49, and the 51st
  // goes to (49 + 1) % 50 = 0.
  EXPECT_EQ(g_ProgressData.m_logIndex, 0);
  EXPECT_EQ(g_ProgressData.m_log[0].bytes[0], 50) << "the 51st push overwrites the first";
  EXPECT_EQ(g_ProgressData.m_log[1].bytes[0], 1);
  EXPECT_EQ(g_ProgressData.m_log[49].bytes[0], 49);
}

TEST_F(Progress, EntryConditionsCountOnlyFieldsInRange) {
  SetCondition(0, 0);  // all-of, nothing in range
  SetCondition(1, 1);  // any-of, nothing in range
  PutField<u16>(File(7492), SetCondition(2, 0) + 10, 7);  // all-of: gallery 7 ...
  // Written after the line above, because SetCondition puts 0xFFFF into each of these fields.
  PutField<u16>(File(7492), 44 * 2 + 16, 12);             // ... and progress bit 12
  PutField<u16>(File(7492), SetCondition(3, 1) + 10, 7);  // any-of: gallery 7 ...
  PutField<u16>(File(7492), 44 * 3 + 14, 5);              // ... or war 5 won
  const u32 chained = SetCondition(4, 0);                 // entry 2 in state 1
  PutField<u16>(File(7492), chained + 4, 2);
  // The state entry 2 must be in. Entry 4 comes after entry 2 in the table, so one pass is enough
  // to open both.
  File(7492)[chained + 3] = 1;
  LoadAndSetUp();

  EXPECT_FALSE(EvaluateEntryConditions());
  g_GameFlags.SetFlagFrom307(7, 1);
  EXPECT_TRUE(EvaluateEntryConditions());
  EXPECT_EQ(g_ProgressData.GetEntryState(3), 1) << "any-of: one condition holds";
  EXPECT_EQ(g_ProgressData.GetEntryState(2), 0) << "all-of: the progress bit is missing";
  g_ProgressData.SetBit(12, true);
  EXPECT_TRUE(EvaluateEntryConditions());
  EXPECT_EQ(g_ProgressData.GetEntryState(2), 1);
  EXPECT_EQ(g_ProgressData.GetEntryState(4), 1) << "entry 2's new state is seen in the same pass";
  EXPECT_EQ(g_ProgressData.GetEntryState(0), 0) << "no field in range never opens";
  EXPECT_EQ(g_ProgressData.GetEntryState(1), 0);
  EXPECT_FALSE(EvaluateEntryConditions());
}

TEST_F(Progress, CounterGoalsStopAtTheirCap) {
  SetGoal(2, 0, eGOAL_EVENT_COUNTER, 8, {5, 10});
  LoadAndSetUp();
  CProgressData& p = g_ProgressData;
  // Counter goals leave the result at 0 even with `notify` set; the result reports new collection
  // bits.
  EXPECT_EQ(p.AddGoalProgress(2, 8, 4, 1), 0u);
  EXPECT_EQ(p.GetGoalLevel(2, 0), 0);
  // 4 of the first threshold 5 gives 0.8. Three more make 7, which is level 1 and (7 - 5) / (10 -
  // 5) = 0.4.
  EXPECT_FLOAT_EQ(p.GetGoalRatio(2, 0), 0.8f);
  p.AddGoalProgress(2, 8, 3, 1);
  EXPECT_EQ(p.GetGoalLevel(2, 0), 1);
  EXPECT_FLOAT_EQ(p.GetGoalRatio(2, 0), 0.4f);
  // In 32 bits 7 + 0xFFFFFFFF would wrap to 6; the 64-bit sum is held at 10 instead.
  p.AddGoalProgress(2, 8, 0xFFFFFFFFu, 1);
  EXPECT_EQ(p.GetGoalValue(2, 0), 10u) << "held at T[L-1]";
  EXPECT_EQ(p.GetGoalLevel(2, 0), 2);
  EXPECT_EQ(notices.notices.size(), 3u) << "one notice for each add below the level count";
  p.AddGoalProgress(2, 8, 1, 1);
  EXPECT_EQ(notices.notices.size(), 3u) << "a goal at its cap queues no notice";
  EXPECT_FLOAT_EQ(p.GetGoalRatio(2, 0), 1.0f);
  EXPECT_FLOAT_EQ(p.GetGoalCompletion(2, 0), 1.0f);

  // The class is packed and has no padding, so comparing bytes shows that the refused events
  // changed no field at all.
  const CProgressData before = p;
  EXPECT_EQ(p.AddGoalProgress(2, 34, 1, 1), 0u);
  EXPECT_EQ(p.AddGoalProgress(2, 35, 1, 1), 0u);
  EXPECT_EQ(p.AddGoalProgress(kGoalRowCount, 8, 1, 1), 0u);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(p)), 0);
}

TEST_F(Progress, CollectionGoalsTakeEachBitOnce) {
  SetGoal(1, 2, eGOAL_COLLECTION, 0, {2});
  LoadAndSetUp();
  CProgressData& p = g_ProgressData;
  // 129 is the last collection bit; 130, tried below, is the first event past them.
  EXPECT_EQ(p.AddGoalProgress(1, 129, 1, 1), 1u);
  EXPECT_EQ(p.AddGoalProgress(1, 129, 1, 1), 0u) << "the bit is already set";
  // The bit is taken all the same: the value becomes 2 and meets the threshold, while the result
  // stays 0 and no notice is queued.
  EXPECT_EQ(p.AddGoalProgress(1, 4, 1, 0), 0u) << "no notice asked";
  EXPECT_EQ(p.GetGoalLevel(1, 2), 1);
  EXPECT_EQ(p.GetGoalValue(1, 2), 2u);
  const CProgressData before = p;
  EXPECT_EQ(p.AddGoalProgress(1, 130, 1, 1), 0u);
  EXPECT_EQ(p.AddGoalProgress(1, 0xFFFF, 1, 1), 0u);
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(p)), 0) << "events past bit 129 are ignored";
  EXPECT_EQ(notices.notices.size(), 1u);
}

TEST_F(Progress, GoalFourWaitsForTheOthersAndFlag14151) {
  for (u32 g = 0; g < 4; ++g) SetGoal(0, g, eGOAL_EVENT_COUNTER, 3, {1});
  // Goal 4 listens to another event than goals 0-3, so the call that completes those four does not
  // move it as well.
  SetGoal(0, 4, eGOAL_EVENT_COUNTER, 4, {5});
  LoadAndSetUp();
  CProgressData& p = g_ProgressData;
  g_GameFlags.SetFlag(eFLAG_POST_GAME, 1);
  p.AddGoalProgress(0, 4, 1, 0);
  EXPECT_EQ(p.GetGoalValue(0, 4), 0u) << "goals 0-3 are not complete";
  EXPECT_FALSE(p.IsGoalOpen(0, 4));
  // One event 3 raises all four goals to their single level.
  p.AddGoalProgress(0, 3, 1, 0);
  EXPECT_TRUE(p.IsGoalOpen(0, 4));
  g_GameFlags.SetFlag(eFLAG_POST_GAME, 0);
  EXPECT_FALSE(p.IsGoalOpen(0, 4));
  p.AddGoalProgress(0, 4, 1, 0);
  EXPECT_EQ(p.GetGoalValue(0, 4), 0u) << "flag 14,151 is clear";
  g_GameFlags.SetFlag(eFLAG_POST_GAME, 1);
  p.AddGoalProgress(0, 4, 1, 0);
  EXPECT_EQ(p.GetGoalValue(0, 4), 1u);
}

TEST_F(Progress, AdvanceChapterStopsAtTheFirstStepRecord) {
  SetChapterStep(2, 0, 0, 0);                   // no step flag: skipped
  SetChapterStep(3, eCHAPTER_STEP, 4, 9);       // war 9 won
  // If the search went on past the failed step at chapter 3, it would wrongly land here.
  SetChapterStep(4, eCHAPTER_STEP, 5, 0);       // always met, but beyond the first
  PutField<u16>(File(17545), 32 * 6 + 22, 3);   // tip 6 unlocks at chapter 3
  PutField<u16>(File(17545), 32 * 7 + 22, 4);
  PutField<u16>(File(17545), 32 * 8 + 22, 190);
  LoadAndSetUp();
  CFakeBattleHost battle;
  g_CampaignServices.battle = &battle;
  CProgressData& p = g_ProgressData;
  p.m_chapter = 1;

  EXPECT_TRUE(AdvanceChapter()) << "chapter flag bit 0 answers at once";
  EXPECT_EQ(p.m_chapter, 1u);
  // Set-up leaves bit 0 set, and each successful advance sets it again, so it has to be cleared
  // before the next real attempt.
  p.m_chapterFlags = 0;
  EXPECT_FALSE(AdvanceChapter());
  EXPECT_EQ(p.m_chapter, 1u) << "stops at chapter 3, whose condition fails";
  WinWar(9);
  EXPECT_TRUE(AdvanceStoryStep());
  EXPECT_EQ(p.m_chapter, 3u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_TIP_UNLOCKED + 6));
  EXPECT_FALSE(IsGameFlagSet(eFLAG_TIP_UNLOCKED + 7));
  EXPECT_FALSE(IsGameFlagSet(eFLAG_TIP_UNLOCKED + 8));
  EXPECT_EQ(battle.officerRefreshes, 1u);

  p.m_chapterFlags = 0;
  // The stop flag is read from the current chapter's record, and that chapter is 3 by now. The
  // step at 4 is always met, so only the stop flag can hold the story back.
  SetChapterStep(3, eCHAPTER_STEP | eCHAPTER_STOP, 4, 9);
  ASSERT_TRUE(g_PersonTable.Load());
  EXPECT_FALSE(AdvanceChapter()) << "a stop record keeps the chapter";
  EXPECT_EQ(p.m_chapter, 3u);
}

TEST_F(Progress, UnlocksRunUntilNothingChanges) {
  // War 0 (chapter list 2) opens once entry 5 is in state 1; entry 5 opens
  // once war 1 (list 0, open from the start) is won.
  std::vector<u8>& wars = File(7489);
  for (u32 w = 0; w < 2; ++w) {
    const u32 at = CWarTable::kWarOffset + 112 * w;
    PutField<u16>(wars, at, static_cast<u16>(w == 0 ? 2 : 0));
    PutField<u16>(wars, at + 2, 10);
    // 0xFFFF is no requirement. War 1 therefore opens on the first pass, while war 0 waits for
    // entry 5 to be in state 1.
    PutField<u16>(wars, at + 84, 0xFFFF);
    PutField<u16>(wars, at + 86, static_cast<u16>(w == 0 ? 5 : 0xFFFF));
    PutField<u16>(wars, at + 88, 1);
    PutField<u16>(wars, at + 108, 0x8000);
  }
  PutField<u16>(File(7492), SetCondition(5, 0) + 14, 1);
  LoadAndSetUp();
  EXPECT_TRUE(UpdateProgressUnlocks());
  EXPECT_EQ(g_WarRecordData.GetWarState(1), 1);
  EXPECT_EQ(g_WarRecordData.GetWarState(0), 0);
  EXPECT_EQ(g_WarRecordData.m_cursors[0].state, 1);
  EXPECT_EQ(g_WarRecordData.m_lastOpenedList, 0);
  WinWar(1);
  // Winning war 1 opens entry 5, and war 0 follows in the same round because the entries are
  // evaluated before the wars.
  EXPECT_TRUE(UpdateProgressUnlocks());
  EXPECT_EQ(g_ProgressData.GetEntryState(5), 1);
  EXPECT_EQ(g_WarRecordData.GetWarState(0), 1);
  EXPECT_EQ(g_WarRecordData.m_lastOpenedList, 2);
  EXPECT_EQ(g_WarRecordData.m_cursors[2].currentWar, 0) << "the cursors were refreshed between passes";
  EXPECT_FALSE(UpdateProgressUnlocks());
  // Each war that came open waits, in order, for the war map's notice.
  EXPECT_EQ(GetWarNoticeEntry(0), 1u);
  EXPECT_EQ(GetWarNoticeEntry(1), 0u);
  EXPECT_EQ(GetWarNoticeEntry(2), kWarNoticeNone);
  EXPECT_FALSE(IsWarNoticeAnnounced(0));
  EXPECT_EQ(WarNotices().listsUnlocked, (1u << 0) | (1u << 2));
}

// The 32 notice records: a war is noted once; with no free record an
// announced one is taken, and with every record waiting the war is dropped.
// The one-time grant counts the progress counter up once a campaign.
TEST_F(Progress, NewWarNoticesKeepThirtyTwoRecordsAndTheGrantRunsOnce) {
  LoadAndSetUp();
  NoteWarUnlocked(62);
  EXPECT_EQ(GetWarNoticeEntry(0), kWarNoticeNone) << "past the wars";
  for (u32 w = 0; w < 32; ++w) NoteWarUnlocked(w);
  NoteWarUnlocked(5);
  NoteWarUnlocked(40);
  for (u32 r = 0; r < 32; ++r) EXPECT_EQ(GetWarNoticeEntry(r), r) << "war 5 once, war 40 dropped";
  // An announced record may be reused, so war 40, dropped just before, now takes record 9 and
  // starts out as not announced.
  SetWarNoticeAnnounced(9);
  NoteWarUnlocked(40);
  EXPECT_EQ(GetWarNoticeEntry(9), 40u);
  EXPECT_FALSE(IsWarNoticeAnnounced(9));
  EXPECT_EQ(GetWarNoticeEntry(32), kWarNoticeNone);

  const u8 counter = g_ProgressData.m_eventCounter;
  EXPECT_TRUE(GrantProgressOnce());
  EXPECT_FALSE(GrantProgressOnce());
  EXPECT_EQ(g_ProgressData.m_eventCounter, counter + 1);
  g_ProgressData.Reset();
  EXPECT_EQ(GetWarNoticeEntry(0), kWarNoticeNone) << "a new game starts without notices";
  EXPECT_TRUE(GrantProgressOnce());
}

TEST_F(Progress, TipChainStopsAtUnreachedChapters) {
  // Tip r leads to r + 1 once chapter r is reached. In chapter 2 the chain goes 0, 1, 2, 3 and
  // stops there, because leaving tip 3 needs chapter 3.
  for (u32 r = 0; r < 4; ++r) {
    PutField<u16>(File(17545), 32 * r + 24, static_cast<u16>(r));
    PutField<u16>(File(17545), 32 * r + 26, static_cast<u16>(r + 1));
  }
  PutField<u16>(File(17545), 32 * 9 + 24, 0);
  PutField<u16>(File(17545), 32 * 9 + 26, 9);  // a loop
  LoadAndSetUp();
  g_ProgressData.m_chapter = 2;
  EXPECT_EQ(ResolveChainForChapter(0), 3u);
  EXPECT_EQ(ResolveChainForChapter(9), 9u) << "a loop ends after 190 steps";
  // An index without a record comes back unchanged.
  EXPECT_EQ(ResolveChainForChapter(600), 600u);
}

TEST_F(Progress, AchievementsWaitForTheManagerAndAnUnlockedChapter) {
  LoadAndSetUp();
  g_RosterData.m_conchUses = 30;
  // First the manager is missing, then the chapter is locked; each alone must keep the request
  // back. The uses stay at 30, so the final check can still ask.
  g_CampaignServices.achievements = nullptr;
  CheckConchAchievements();
  g_CampaignServices.achievements = &achievements;
  PutField<u16>(File(7479), CPersonTable::kChapterStepOffset + 24, eCHAPTER_ACHIEVEMENTS_LOCKED);
  ASSERT_TRUE(g_PersonTable.Load());
  CheckConchAchievements();
  EXPECT_TRUE(achievements.requested.empty());
  PutField<u16>(File(7479), CPersonTable::kChapterStepOffset + 24, 0);
  ASSERT_TRUE(g_PersonTable.Load());
  CheckConchAchievements();
  // 30 uses reach the thresholds 1 and 30 but not 100.
  EXPECT_THAT(achievements.requested, ::testing::ElementsAre(23, 24));
}

// The skill achievements (the skill gain page's check): the collectable
// equip items (flags bit 7 without bit 6) owned: 3 at one, 4 once all are.
TEST_F(Progress, TheSkillAchievementsCountTheCollectableSkillsOwned) {
  const auto flagsAt = [](u32 item) { return CItemTable::kEquipItemOffset + 8 * item + offsetof(S_EQUIP_ITEM_RECORD, flags); };
  PutField<u8>(File(7485), flagsAt(2), 0x80);
  PutField<u8>(File(7485), flagsAt(5), 0x80);
  PutField<u8>(File(7485), flagsAt(7), 0xC0);  // an add-on: not counted
  LoadAndSetUp();
  g_CampaignServices.achievements = &achievements;
  struct SCase {
    std::vector<u32> owned;
    std::vector<u32> requested;
  };
  // In order: nothing owned, only the add-on, one of the two counted items, and both. Owning the
  // add-on alone must ask for nothing.
  for (const SCase& c : {SCase{{}, {}}, SCase{{7}, {}}, SCase{{5}, {3}}, SCase{{2, 5}, {3, 4}}}) {
    SCOPED_TRACE(c.owned.size());
    for (S_EQUIP_ITEM_STATE& item : g_RosterData.m_equipItems) item.flags = 0;
    for (u32 item : c.owned) g_RosterData.m_equipItems[item].flags = kEquipItemObtained;
    achievements.requested.clear();
    CheckEquipItemAchievements();
    EXPECT_EQ(achievements.requested, c.requested);
  }
}

// Regions 0 (cells x 0-24) and 1 (x 25-49); the stage map holds rows z 0-4.
class CFakeMaps final : public IExplorationMaps {
 public:
  // Column 24 has its centre at 29,500 and column 25 at 30,500, so the border falls between them.
  i32 GetAreaRegion(f32 x, f32) override { return x < 30000.0f ? 0 : 1; }
  void AreaMapToWorld(f32 x, f32 z, f32* worldX, f32* worldZ) override {
    *worldX = x;
    *worldZ = z;
  }
  // Positions arrive scaled by 0.001: row 4 is at 9.5 and inside, row 5 at 10.5 and outside. Each
  // region thus has 25 x 5 = 125 counted cells.
  bool IsStageCellSet(f32, f32 z) override { return z < 10.0f; }
};

TEST_F(Progress, ExplorationCountsRegionsExploredToNinetyPercent) {
  SetGoal(3, 1, eGOAL_EXPLORATION, 0, {1, 2});
  LoadAndSetUp();
  CProgressData& p = g_ProgressData;
  p.UpdateExplorationGoals(3);
  EXPECT_TRUE(notices.notices.empty()) << "no maps";
  CFakeMaps maps;
  g_CampaignServices.exploration = &maps;
  u32 explored = 0;
  // Fills rows 0-3 and columns 0-11 of row 4, which makes 112 cells.
  for (u32 z = 0; z < 5 && explored < 112; ++z) {
    for (u32 x = 0; x < 25 && explored < 112; ++x, ++explored) p.SetCellUnexplored(3, x, z, false);
  }
  p.SetCellUnexplored(3, 10, 30, false);  // outside the stage map: not counted
  p.UpdateExplorationGoals(3);
  EXPECT_EQ(p.GetGoalValue(3, 1), 0u) << "112 of 125 is below 90 %";
  // The 113th cell: 113 / 125 = 0.904 passes the 90 percent mark that 112 / 125 = 0.896 missed.
  p.SetCellUnexplored(3, 12, 4, false);
  p.UpdateExplorationGoals(3);
  EXPECT_EQ(p.GetGoalValue(3, 1), 1u);
  EXPECT_EQ(p.GetGoalLevel(3, 1), 1);
  p.UpdateExplorationGoals(3);
  EXPECT_EQ(notices.notices.size(), 1u) << "only a new region raises a notice";
  // Region 1 becomes fully explored, so the count reaches the second threshold.
  for (u32 z = 0; z < 5; ++z) {
    for (u32 x = 25; x < 50; ++x) p.SetCellUnexplored(3, x, z, false);
  }
  p.UpdateExplorationGoals(3);
  EXPECT_EQ(p.GetGoalLevel(3, 1), 2);
  EXPECT_TRUE(p.IsCellExplored(3, 49, 4));
  EXPECT_FALSE(p.IsCellExplored(3, 50, 4));
}

TEST_F(Progress, GalleryPassNeedsTheSystemFlag) {
  // Puts gallery entry 4 into category 17; entry 5 is left out of it to show that the pass picks
  // by category.
  File(7495)[24 * 4 + 22] = 17;
  LoadAndSetUp();
  UnlockGalleryByFlag();
  EXPECT_FALSE(IsGameFlagSet(eFLAG_GALLERY + 4));
  SetSystemFlagBits(kSystemFlagGalleryPass, true);
  UnlockGalleryByFlag();
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + 4));
  EXPECT_FALSE(IsGameFlagSet(eFLAG_GALLERY + 5));
}

}  // namespace
