/*
 * These tests check the campaign's progress queries and the chapter-step runner against table
 * files patched in memory. Each test first writes raw bytes into those files, then calls
 * LoadAndSetUp, and after that changes game flags and the campaign globals directly before asking
 * the queries. That order matters, because the file patches are meant to be read by the load,
 * while live state set before it would mix with what the set-up writes. The fixture's helpers hide
 * or neutralise whole tables, so that only the records a test names can affect its counts.
 */
#include "game/data/progress_queries.h"

#include "game/data/campaign_data.h"
#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/rules_fakes.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"

namespace {

// Keys for File(), which hands out the byte vector of one table file; the other file keys used
// below come from the included headers.
constexpr u32 kUnlockFile = 7484;
constexpr u32 kWarTableFile = 7489;
constexpr u32 kGoalTableFile = 7490;
constexpr u32 kEntryFile = 7492;
constexpr u32 kGalleryFile = 7495;
constexpr u32 kHelpFile = 7497;
constexpr u32 kCollectibleFile = 7505;

// The helpers write at fixed record strides and offsets, which have to match the layout the tables
// read. None of them loads anything, so they belong before LoadAndSetUp.
class ProgressQueries : public CampaignTest {
 protected:
  // A gallery record is 24 bytes: type at 0, id at 2, order at 20 and the category byte at 22.
  // Record 10 starts at byte 240, so its order lands at 260 and its category at 262.
  void SetGallery(u32 n, u16 order, u8 category, u16 type = 0, u16 id = 0) {
    u8* entry = &File(kGalleryFile)[24 * n];
    PutField<u16>(File(kGalleryFile), 24 * n, type);
    PutField<u16>(File(kGalleryFile), 24 * n + 2, id);
    PutField<u16>(File(kGalleryFile), 24 * n + 20, order);
    entry[22] = category;
  }
  // Order 65535 takes an entry out of the gallery, so totals count just what the test adds
  // afterwards. It also zeroes types, ids and categories, so it must run before the test's own
  // SetGallery calls or it would wipe them.
  void HideGallery() {
    for (u32 n = 0; n < kGalleryCount; ++n) SetGallery(n, 65535, 0);
  }
  void SetCollection(u32 i, u16 id) { PutField<u16>(File(kPersonFile), CPersonTable::kCollectionOffset + 8 * i + 4, id); }
  // An id of 65535 means no id, and such an entry counts neither as found nor in the total.
  void HideCollection() {
    for (u32 i = 0; i < 129; ++i) SetCollection(i, 65535);
  }
  // Replaces the whole file: 8 header bytes with the record count at byte 4, then 4-byte records
  // that start with their key. Seven keys make 36 bytes, with the third key at byte 16.
  void SetCollectibles(std::vector<i16> keys) {
    std::vector<u8>& file = File(kCollectibleFile);
    file.assign(8 + 4 * keys.size(), 0);
    PutField<u16>(file, 4, static_cast<u16>(keys.size()));
    for (u32 n = 0; n < keys.size(); ++n) PutField<i16>(file, 8 + 4 * n, keys[n]);
  }
  // The same number serves twice: it is the key that finds a scenario's collectibles and the part
  // added to a base for its archive file.
  void SetResource(u32 scenario, u16 resource) { PutField<u16>(File(kScenarioFile), 60 * scenario + 30, resource); }
  // Every chapter step does nothing and sets no flag.
  void QuietChapterSteps() {
    for (u32 i = 0; i < kChapterCount; ++i) {
      const u32 at = CPersonTable::kChapterStepOffset + 28 * i;
      // Kind 9 stands for a step without effect; the tests that need one write kind 0, 1, 3 or 4
      // over it through SetStep.
      File(kPersonFile)[at + 5] = 9;
      // 65535 marks an empty flag slot. Zero would not do, since 0 is itself a flag number.
      for (u32 f = 0; f < 4; ++f) PutField<u16>(File(kPersonFile), at + 8 + 2 * f, 65535);
    }
  }
  // Flags that are not passed keep their earlier bytes, so QuietChapterSteps has to run first to
  // leave them at 65535. At most four fit: a fifth would land at byte 16, past the flag slots.
  void SetStep(u32 i, u8 kind, u16 value, std::vector<u16> flags = {}) {
    const u32 at = CPersonTable::kChapterStepOffset + 28 * i;
    File(kPersonFile)[at + 5] = kind;
    PutField<u16>(File(kPersonFile), at + 6, value);
    for (u32 f = 0; f < flags.size(); ++f) PutField<u16>(File(kPersonFile), at + 8 + 2 * f, flags[f]);
  }
  // Entry conditions linking nothing, setting nothing.
  void QuietEntries() {
    for (u32 e = 0; e < kEntryCount; ++e) {
      // These fields hold numbers of other things, such as a linked entry at 4, a flag at 10 and a
      // war at 14, so "none" has to be 65535 and not 0.
      for (u32 offset : {4u, 8u, 10u, 12u, 14u, 16u}) PutField<u16>(File(kEntryFile), 44 * e + offset, 65535);
    }
  }
  u8* Entry(u32 e) { return &File(kEntryFile)[44 * e]; }
  // `offset` counts bytes inside the 112-byte war record, not words.
  void SetWarWord(u32 war, u32 offset, u16 value) {
    PutField<u16>(File(kWarTableFile), CWarTable::kWarOffset + 112 * war + offset, value);
  }
};

TEST_F(ProgressQueries, Percentages) {
  // Division truncates and the result is then held within 1-99, so 0 and 100 are kept for exactly
  // nothing and everything: 1 of 200 is 0.5 and becomes 1, 199 of 200 is 99.5 and stays 99, 1 of
  // 1000 becomes 1.
  const u32 cases[][3] = {{1, 200, 1}, {199, 200, 99}, {0, 0, 100}, {0, 5, 0}, {5, 5, 100}, {2, 3, 66}, {1, 1000, 1}};
  for (const auto& c : cases) EXPECT_EQ(CompletionPercent(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST_F(ProgressQueries, GalleryAndCollectionCompletion) {
  HideGallery();
  HideCollection();
  LoadAndSetUp();
  EXPECT_EQ(GetGalleryCompletion().percent, 100u) << "nothing in the gallery";
  EXPECT_EQ(GetCollectionCompletion().percent, 100u);
  // This also shows that the collectibles add no total here: a single unfound one would pull the
  // result below 100.
  EXPECT_EQ(GetOverallCompletion(), 100u);
}

TEST_F(ProgressQueries, CompletionCountsTheFlags) {
  HideGallery();
  // Entries 10 and 11 go to category 3, entries 12 and 13 to category 4, so a category query must
  // see two of the four.
  for (u32 n = 0; n < 4; ++n) SetGallery(10 + n, static_cast<u16>(n), n < 2 ? 3 : 4);
  HideCollection();
  SetCollection(0, 5);
  SetCollection(7, 6);
  LoadAndSetUp();
  // Both flag ranges are cleared first, so the counts do not depend on what the set-up left in
  // them.
  for (u32 i = 0; i < 129; ++i) SetGameFlag(i, 0);
  for (u32 n = 0; n < kGalleryCount; ++n) SetGameFlag(eFLAG_GALLERY_NEW + n, 0);
  // The index counts from the first gallery flag, so these two calls unlock entry 11 in category 3
  // and entry 12 in category 4.
  g_GameFlags.SetFlagFrom307(11, 1);
  g_GameFlags.SetFlagFrom307(12, 1);
  SetGameFlag(7);
  SetGameFlag(8);  // an entry without an id does not count

  const S_COMPLETION gallery = GetGalleryCompletion();
  EXPECT_EQ(gallery.found, 2u);
  EXPECT_EQ(gallery.total, 4u);
  EXPECT_EQ(gallery.percent, 50u);
  u32 hasNew = 0;
  const S_COMPLETION category = GetGalleryCategoryState(3, &hasNew);
  EXPECT_EQ(category.found, 1u);
  EXPECT_EQ(category.total, 2u);
  EXPECT_EQ(hasNew, 0u);
  SetGameFlag(eFLAG_GALLERY_NEW + 10);
  GetGalleryCategoryState(3, &hasNew);
  EXPECT_EQ(hasNew, 0u) << "new but not unlocked";
  SetGameFlag(eFLAG_GALLERY_NEW + 11);
  GetGalleryCategoryState(3, &hasNew);
  EXPECT_EQ(hasNew, 1u);
  // The query sets this but never clears it, so without the reset the 1 from category 3 would
  // carry over into the check of category 4.
  hasNew = 0;
  GetGalleryCategoryState(4, &hasNew);
  EXPECT_EQ(hasNew, 0u);

  const S_COMPLETION collection = GetCollectionCompletion();
  EXPECT_EQ(collection.found, 1u);
  EXPECT_EQ(collection.total, 2u);
  // Gallery 2 of 4 and collection 1 of 2, with no collectibles in the total.
  EXPECT_EQ(GetOverallCompletion(), 50u) << "3 of 6";
}

TEST_F(ProgressQueries, StageCollectiblesByScenario) {
  // Key 3 sits at records 0, 1 and 3 with a 5 between them, and key 9 at records 4 to 6, which
  // tests both a broken and an unbroken run.
  SetCollectibles({3, 3, 5, 3, 9, 9, 9});
  SetResource(2, 3);
  SetResource(4, 9);
  SetResource(6, 77);  // a key without records
  SetResource(120, 3);
  // Key 3 would give scenario 120 three records, so the 6 expected below can only come from this
  // byte.
  File(kScenarioFile)[60 * 120 + 38] = 6;
  LoadAndSetUp();
  EXPECT_EQ(g_StageCollectibleTable.CountEntries(2), 3u) << "three of the records from the key's first carry it";
  EXPECT_EQ(g_StageCollectibleTable.CountEntries(4), 3u);
  EXPECT_EQ(g_StageCollectibleTable.CountEntries(6), 0u);
  EXPECT_EQ(g_StageCollectibleTable.CountEntries(120), 6u) << "an event scenario's count byte";
  // The entry number is a distance from the key's first record and gaps keep their place: 1 and 3
  // carry key 3, while 2 is the record with key 5.
  EXPECT_TRUE(g_StageCollectibleTable.HasEntry(2, 1));
  EXPECT_FALSE(g_StageCollectibleTable.HasEntry(2, 2));
  EXPECT_TRUE(g_StageCollectibleTable.HasEntry(2, 3));
  EXPECT_FALSE(g_StageCollectibleTable.HasEntry(2, 15));

  // Goal 15 x 9 + 2 = 137 is the third one of key 9, and its achieved flag is 3 x (137 + 288) =
  // 1275.
  SetGameFlag(3 * (15 * 9 + 288 + 2));
  const S_COMPLETION one = CountScenarioCollectibles(4);
  EXPECT_EQ(one.found, 1u);
  EXPECT_EQ(one.total, 3u);
  const S_COMPLETION all = GetCollectibleCompletion();
  // Scenarios 2 and 4 give three each. Scenario 120 adds nothing because the sum stops at 99.
  EXPECT_EQ(all.total, 6u) << "the other scenarios read key 0, which has no records";
  EXPECT_EQ(all.found, 1u);
}

TEST_F(ProgressQueries, MilestonesInOrder) {
  HideGallery();
  // With four entries and nothing else to count, each unlock is worth exactly 25 %.
  for (u32 n = 0; n < 4; ++n) SetGallery(n, static_cast<u16>(n), 0);
  HideCollection();
  LoadAndSetUp();
  for (u32 n = 0; n < 4; ++n) g_GameFlags.SetFlagFrom307(n, 0);
  EXPECT_FALSE(HasCompletionMilestone());
  g_GameFlags.SetFlagFrom307(0, 1);
  EXPECT_TRUE(HasCompletionMilestone()) << "25 % passes 10 %";
  // Flags 14160 to 14164 acknowledge the milestones 10, 25, 50, 75 and 100 %. With 10 %
  // acknowledged, 25 % becomes the next one, and one entry of four just reaches it.
  SetGameFlag(14160);
  EXPECT_TRUE(HasCompletionMilestone());
  SetGameFlag(14161);
  EXPECT_FALSE(HasCompletionMilestone()) << "50 % not reached";
  g_GameFlags.SetFlagFrom307(1, 1);
  g_GameFlags.SetFlagFrom307(2, 1);
  // Three of four is 75 %. Once 50 and 75 are acknowledged too, only 100 % is left, and that waits
  // for the fourth entry.
  SetGameFlag(14162);
  SetGameFlag(14163);
  EXPECT_FALSE(HasCompletionMilestone());
  g_GameFlags.SetFlagFrom307(3, 1);
  EXPECT_TRUE(HasCompletionMilestone());
  SetGameFlag(14164);
  EXPECT_FALSE(HasCompletionMilestone());
}

// A talk takes one milestone at a time, in order, and notes it.
TEST_F(ProgressQueries, MilestonesAreTakenOneATime) {
  HideGallery();
  for (u32 n = 0; n < 4; ++n) SetGallery(n, static_cast<u16>(n), 0);
  HideCollection();
  LoadAndSetUp();
  for (u32 n = 0; n < 4; ++n) g_GameFlags.SetFlagFrom307(n, 0);
  EXPECT_EQ(TakeCompletionMilestone(), -1) << "0 %";
  g_GameFlags.SetFlagFrom307(0, 1);
  g_GameFlags.SetFlagFrom307(1, 1);  // 50 %
  // At 50 % three milestones are due, but each call takes just the lowest one and sets its flag,
  // so the results run 0, 1, 2. The fourth call finds 75 % unreached and must leave flag 14163
  // clear.
  EXPECT_EQ(TakeCompletionMilestone(), 0);
  EXPECT_TRUE(IsGameFlagSet(14160));
  EXPECT_EQ(TakeCompletionMilestone(), 1);
  EXPECT_EQ(TakeCompletionMilestone(), 2);
  EXPECT_EQ(TakeCompletionMilestone(), -1) << "75 % not reached";
  EXPECT_FALSE(IsGameFlagSet(14163));
  g_GameFlags.SetFlagFrom307(2, 1);
  g_GameFlags.SetFlagFrom307(3, 1);
  EXPECT_EQ(TakeCompletionMilestone(), 3);
  EXPECT_EQ(TakeCompletionMilestone(), 4);
  EXPECT_EQ(TakeCompletionMilestone(), -1) << "every milestone taken";
}

TEST_F(ProgressQueries, GalleryCollectionAndScenarioLookUps) {
  HideGallery();
  // Entries 20 and 21 share order 7, so the look-up has to match the category as well.
  SetGallery(20, 7, 2, 1, 44);
  SetGallery(21, 7, 3, 1, 45);
  // Stored with order 65535 on purpose: asking for that order must give -1 and not find this
  // hidden entry.
  SetGallery(22, 65535, 3, 0, 0);
  SetCollection(5, 40);
  // A duplicate id; the look-up returns the lower index, 5.
  SetCollection(6, 40);
  SetResource(10, 3);
  SetResource(160, 4);
  SetResource(300, 5);
  LoadAndSetUp();
  EXPECT_EQ(FindGalleryEntry(3, 7), 21);
  EXPECT_EQ(FindGalleryEntry(3, 65535), -1) << "not in the gallery";
  EXPECT_EQ(FindGalleryEntryOfType1(45), 21u);
  EXPECT_EQ(FindGalleryEntryOfType1(46), 246u);
  EXPECT_EQ(FindCollectionEntry(40), 5);
  EXPECT_EQ(FindCollectionEntry(129), -1);

  // Each range has its own base: scenario 10 with resource 3 gives 17895 + 3, scenario 160 with 4
  // gives 17236 + 4, scenario 300 with 5 gives 17944 + 5. The other values sit at the edges, where
  // the result turns to -1.
  const std::pair<u32, i32> files[] = {{10, 17898}, {99, 17895}, {100, -1}, {160, 17240}, {200, -1},
                                       {300, 17949}, {310, -1},  {364, -1},  {365, -1}};
  for (const auto& [scenario, file] : files) EXPECT_EQ(ScenarioIdToFileId(scenario), file) << scenario;
  const std::pair<u32, i32> events[] = {{99, -1}, {100, 0}, {149, 49}, {150, -1}, {200, 150}, {209, 159}, {210, -1}};
  for (const auto& [scenario, index] : events) EXPECT_EQ(ScenarioIdToEventIndex(scenario), index) << scenario;
  EXPECT_FALSE(IsScenarioInSideRange(224));
  EXPECT_TRUE(IsScenarioInSideRange(225));
  EXPECT_TRUE(IsScenarioInSideRange(252));
  EXPECT_FALSE(IsScenarioInSideRange(253));
}

TEST_F(ProgressQueries, UnlockEntriesAndRowSetUps) {
  std::vector<u8>& unlock = File(kUnlockFile);
  // Room for the chapter records behind the lists; the added bytes are 0xFF, so a value such as 42
  // is found only where the test writes it.
  unlock.resize(CUnlockListTable::kChapterRecordOffset + 12 * kChapterCount, 0xFF);
  for (u32 n = 0; n < 44; ++n) unlock[32 + 16 * n] = 9;  // in no list
  // Writes one 16-byte unlock entry after the 32-byte header. The first of the six persons is the
  // main one, and 204, one past the last person-index record, fills the empty places.
  auto entry = [&](u32 n, u8 category, u8 chapter, u16 value, std::vector<u16> persons) {
    unlock[32 + 16 * n] = category;
    unlock[32 + 16 * n + 1] = chapter;
    PutField<u16>(unlock, 32 + 16 * n + 2, value);
    for (u32 i = 0; i < 6; ++i) PutField<u16>(unlock, 32 + 16 * n + 4 + 2 * i, i < persons.size() ? persons[i] : 204);
  };
  entry(0, 2, 0, 150, {3});
  entry(1, 2, 10, 160, {4, 7});
  // Shares value 160 with entry 1, so the category search must return 2, the list of the earlier
  // entry.
  entry(2, 5, 0, 160, {});
  unlock[CUnlockListTable::kChapterRecordOffset + 12 * 10 + 4] = 42;
  for (u32 c = 0; c < 70; ++c) PutField<u16>(File(kCharaFile), 44 * c, static_cast<u16>(c));
  // Person record n points to chara n + 20 for the first twenty, so person 3 is chara 23 and
  // person 7 is chara 27. The rest get 1934, which no chara carries, and so chara 60 has no
  // record.
  for (u32 n = 0; n < 204; ++n) PutField<u16>(File(kPersonIndexFile), 48 * n + 2, static_cast<u16>(n < 20 ? n + 20 : 1934));
  // Row 2 uses set-up 4 (value 33); override 0 puts set-up 5 (value 44) while entry 9 is in state 2.
  PutField<u16>(File(kGoalTableFile), 20 * 2 + 2, 4);
  PutField<u16>(File(kGoalTableFile), CGoalTable::kSetupOffset + 12 * 4, 33);
  PutField<u16>(File(kGoalTableFile), CGoalTable::kSetupOffset + 12 * 5, 44);
  // State 99 is never given to an entry here, which keeps every override off. Override 0 is then
  // rewritten, so this loop has to come first.
  for (u32 n = 0; n < 25; ++n) PutField<u16>(File(kGoalTableFile), CGoalTable::kOverrideOffset + 8 * n + 2, 99);
  PutField<u16>(File(kGoalTableFile), CGoalTable::kOverrideOffset, 9);
  PutField<u16>(File(kGoalTableFile), CGoalTable::kOverrideOffset + 2, 2);
  PutField<u16>(File(kGoalTableFile), CGoalTable::kOverrideOffset + 4, 5);
  LoadAndSetUp();

  // At chapter 9 list 2 still answers with its chapter 0 entry, value 150; the entry for chapter
  // 10 takes over once the chapter is 10.
  g_ProgressData.m_chapter = 9;
  EXPECT_EQ(GetUnlockValueForChapter(2), 150u);
  EXPECT_EQ(GetUnlockCharaForChapter(2), 23u);
  EXPECT_EQ(GetUnlockValueForChapter(3), kScenarioNone);
  EXPECT_EQ(GetUnlockCharaForChapter(3), kCharaNone);
  EXPECT_EQ(GetUnlockCharaForChapter(5), kCharaNone) << "no main person";
  EXPECT_TRUE(IsPersonInCurrentUnlockEntry(23, 2));
  EXPECT_FALSE(IsPersonInCurrentUnlockEntry(27, 2));
  EXPECT_TRUE(IsPersonInUnlockEntry(27, 10, 2)) << "a person beside the main one";
  EXPECT_FALSE(IsPersonInUnlockEntry(60, 10, 2)) << "no person-index record";
  EXPECT_FALSE(IsPersonInUnlockEntry(23, 0, 4)) << "no entry reached";
  EXPECT_EQ(FindUnlockCategory(160), 2);
  EXPECT_EQ(FindUnlockCategory(149), -1);
  // 170 lies inside the accepted range 150-209 but no entry has it, while 149 is refused by the
  // range.
  EXPECT_EQ(FindUnlockCategory(170), -1);
  EXPECT_FALSE(IsInChapterRecord(42));
  g_ProgressData.m_chapter = 10;
  EXPECT_TRUE(IsInChapterRecord(42));
  EXPECT_EQ(GetUnlockValueForChapter(2), 160u);

  EXPECT_EQ(GetRowSetupValue(2), 33u);
  g_ProgressData.SetEntryState(9, 2);
  EXPECT_EQ(GetRowSetupValue(2), 44u);
  EXPECT_EQ(GetRowSetupValueNoOverride(2), 33u);
  EXPECT_EQ(GetRowSetupValueNoOverride(CGoalTable::kRowCapacity), kScenarioNone);
}

TEST_F(ProgressQueries, CurrentChapterList) {
  // Bit 7 of byte 5 in an 8-byte list record makes it a default list, here lists 4 and 6.
  File(kWarTableFile)[8 * 4 + 5] = 0x80;
  File(kWarTableFile)[8 * 6 + 5] = 0x80;
  LoadAndSetUp();
  EXPECT_EQ(GetCurrentChapterList(), 4) << "the first default list still closed";
  OpenChapterList(4);
  EXPECT_EQ(GetCurrentChapterList(), 4) << "the last opened list";
  // Without a last opened list the search runs through the defaults again. List 4 is open by now,
  // so 6 is the first closed one.
  g_WarRecordData.m_lastOpenedList = -1;
  EXPECT_EQ(GetCurrentChapterList(), 6);
  // Any state but closed takes list 6 out of the search, so no default remains and the stored -1
  // comes back.
  g_WarRecordData.m_cursors[6].state = 1;
  EXPECT_EQ(GetCurrentChapterList(), -1) << "the stored value";
  g_WarRecordData.m_lastOpenedList = 13;
  EXPECT_EQ(GetCurrentChapterList(), 13);
}

TEST_F(ProgressQueries, NoticesLightTheirBadges) {
  Entry(5)[40] = 0x80;
  u8* kind = &File(kCharaFile)[CCharaParamTable::kSlotKindOffset + 12 * 3];
  kind[8] = 20;  // chapter
  kind[9] = 2;   // place
  u8* addOn = &File(kCharaFile)[CCharaParamTable::kSlotKindOffset + 12 * 17];
  addOn[8] = 200;
  addOn[9] = 6;
  for (u32 k = 0; k < 26; ++k) {
    // The other kinds move to place 99, so only kind 3 can answer for place 2 and only kind 17 for
    // place 6.
    if (k != 3 && k != 17) File(kCharaFile)[CCharaParamTable::kSlotKindOffset + 12 * k + 9] = 99;
  }
  SetWarWord(7, 0, 4);       // chapter list 4
  SetWarWord(7, 2, 12);      // scenario
  // Bit 15 of this word marks the war as listed; without it the war would never raise a notice.
  SetWarWord(7, 108, 0x8000);
  LoadAndSetUp();
  CFakeCampMenu camp;
  CFakeAddOns addOns;
  // The services hold plain pointers, so both fakes have to live as long as the queries that use
  // them.
  g_CampaignServices.campMenu = &camp;
  g_CampaignServices.addOns = &addOns;

  EXPECT_FALSE(HasWorldPersonNotice());
  SetPersonFlag10(30, 1);
  EXPECT_TRUE(HasWorldPersonNotice());

  EXPECT_FALSE(HasSlotRecord());
  g_RosterData.AddSlotRecord(1);
  EXPECT_TRUE(HasSlotRecord());

  EXPECT_FALSE(HasEntryNotice());
  g_ProgressData.SetEntryState(6, 2);
  EXPECT_FALSE(HasEntryNotice()) << "an entry without the notice byte";
  g_ProgressData.SetEntryState(5, 3);
  EXPECT_TRUE(HasEntryNotice());

  EXPECT_FALSE(HasUnlockedTip());
  // The last of the 500 flags, which shows that the scan reaches the end of its range.
  SetGameFlag(eFLAG_TIP_UNLOCKED + 499);
  EXPECT_TRUE(HasUnlockedTip());

  EXPECT_FALSE(HasCampTabNotice());
  EXPECT_FALSE(HasCampTabContent());
  // State 1 is not enough for a notice, state 2 is. Content is asked separately, so tab 4 can have
  // some while nothing is notified.
  camp.states[3] = 1;
  camp.content[4] = true;
  EXPECT_FALSE(HasCampTabNotice());
  EXPECT_TRUE(HasCampTabContent());
  camp.states[3] = 2;
  EXPECT_TRUE(HasCampTabNotice());

  EXPECT_FALSE(IsSlotKindOffered(2)) << "chapter 20 not reached";
  g_ProgressData.m_chapter = 20;
  EXPECT_TRUE(IsSlotKindOffered(2));
  EXPECT_TRUE(HasActiveEventAtPlace(2)) << "a new game marks every kind active";
  // Flag 6569 + 3 is what makes kind 3 active. Clearing it ends the active event, yet the kind
  // stays on offer.
  SetGameFlag(6569 + 3, 0);
  EXPECT_FALSE(HasActiveEventAtPlace(2));
  g_RosterData.AddSlotRecord(3);
  EXPECT_FALSE(IsSlotKindOffered(2)) << "already in the roster";
  EXPECT_FALSE(IsSlotKindOffered(6)) << "add-on content missing";
  addOns.present.push_back({kAddOnClassSlotKind, 1});
  EXPECT_TRUE(IsSlotKindOffered(6));

  EXPECT_FALSE(HasOpenWarNotice());
  EXPECT_FALSE(HasWarNotice());
  // State 4 is a won war: no longer locked, so it lights the open-war notice once its list is
  // open, but outside states 1-3, so HasWarNotice stays false until the state drops to 2.
  g_WarRecordData.m_wars[7].state = 4;
  EXPECT_FALSE(HasOpenWarNotice()) << "its list is not open";
  g_WarRecordData.m_cursors[4].state = 2;
  EXPECT_TRUE(HasOpenWarNotice());
  EXPECT_FALSE(HasWarNotice()) << "won";
  g_WarRecordData.m_wars[7].state = 2;
  EXPECT_TRUE(HasWarNotice());

  EXPECT_FALSE(HasRecruitNotice());
  g_RosterData.m_growth[4].m_flags462 |= eGROWTH_MET_CLEARS;
  EXPECT_TRUE(HasRecruitNotice());

  EXPECT_FALSE(HasTrainingNotice());
  CCharaGrowth& growth = g_RosterData.m_growth[3];
  growth.m_flags464 |= kGrowthParty;
  EXPECT_FALSE(HasTrainingNotice()) << "a new game already gives every rank the level allows";
  // Lowering a rank below what the level allows is what creates an upgrade to offer.
  growth.m_rankA = 1;
  EXPECT_TRUE(HasTrainingNotice());
}

TEST_F(ProgressQueries, ChapterStepZeroRunsAloneWithoutItsFlags) {
  QuietChapterSteps();
  QuietEntries();
  SetStep(0, 0, 5, {100, 101, 102, 103});
  SetStep(1, 0, 6, {104});
  LoadAndSetUp();
  // Cleared first so that the later check proves step 0 unlocked entry 5 and not the new game.
  g_GameFlags.SetFlagFrom307(5, 0);
  ApplyChapterSteps(0);
  EXPECT_EQ(g_ProgressData.m_chapter, 0u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + 5));
  EXPECT_FALSE(IsGameFlagSet(eFLAG_GALLERY + 6));
  // The target step carries out its action but its flags stay unset, and step 1 lies past the
  // target, so its flag 104 stays clear too.
  for (u32 flag : {100u, 101u, 102u, 103u, 104u}) EXPECT_FALSE(IsGameFlagSet(flag)) << flag;
  EXPECT_EQ(g_ProgressData.m_chapterFlags & 0x01, 0);
}

TEST_F(ProgressQueries, ChapterStepsBringACampaignForward) {
  QuietChapterSteps();
  QuietEntries();
  SetStep(0, 0, 5, {100, 65535, 65535, 65535});
  SetStep(1, 1, 7);  // entry 7 -> state 2
  SetStep(2, 4, 2);  // war 2 won
  SetStep(3, 3, 9, {110, 111, 112, 113});  // entry 9 -> state 4
  Entry(7)[0] = 2;
  Entry(7)[3] = 4;
  // Entry 7 links entry 8, flag 200 and war 5, so bringing it to state 2 in step 1 should reach
  // all three.
  PutField<u16>(File(kEntryFile), 44 * 7 + 4, 8);
  PutField<u16>(File(kEntryFile), 44 * 7 + 10, 200);
  PutField<u16>(File(kEntryFile), 44 * 7 + 14, 5);  // wins war 5 too
  // War 2 belongs to list 6 and names chara 12; winning it in step 2 has to mark that chara met
  // and unlocked.
  SetWarWord(2, 0, 6);
  SetWarWord(2, 8, 12);
  SetWarWord(2, 10, 69);
  SetWarWord(2, 108, 0x0020);
  File(kCharaFile)[44 * 12 + 42] = 0x01;
  // Chapter 200 keeps the topics out of reach. Topic 1, for chapter 2, opens with target 3, while
  // topic 2, for chapter 3 itself, does not: the comparison is strict.
  for (u32 t = 0; t < kHelpTopicCount; ++t) PutField<u16>(File(kHelpFile), 16 * t, 200);
  PutField<u16>(File(kHelpFile), 16 * 1, 2);
  PutField<u16>(File(kHelpFile), 16 * 2, 3);
  std::vector<u8>& unlock = File(kUnlockFile);
  unlock.resize(CUnlockListTable::kChapterRecordOffset + 12 * kChapterCount, 0xFF);
  unlock[CUnlockListTable::kChapterRecordOffset + 12 * 3] = 2;  // world flag 2 at chapter 3
  LoadAndSetUp();
  // Row 4 at 1 must be raised to 3, while row 5 at 2 must be left alone.
  g_ProgressData.m_rows[4].opened = 1;
  g_ProgressData.m_rows[5].opened = 2;
  // Opening a list beforehand makes the reset of the last opened list to -1 visible.
  OpenChapterList(6);

  ApplyChapterSteps(3);
  EXPECT_EQ(g_ProgressData.m_chapter, 3u);
  EXPECT_EQ(g_ProgressData.m_chapterFlags & 0x01, 0);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + 5));
  EXPECT_TRUE(IsGameFlagSet(100)) << "a step behind the target sets its flags";
  EXPECT_EQ(g_ProgressData.GetEntryState(7), 3) << "state 2, then settled by war 2";
  EXPECT_EQ(g_ProgressData.GetEntryState(8), 4) << "entry 7's first linked entry";
  EXPECT_TRUE(IsGameFlagSet(200));
  EXPECT_EQ(g_WarRecordData.GetWarState(5), eWAR_WON);
  EXPECT_EQ(g_WarRecordData.GetWarState(2), eWAR_WON);
  EXPECT_NE(g_RosterData.m_growth[12].m_flags462 & eGROWTH_MET, 0);
  EXPECT_NE(g_RosterData.m_growth[12].m_flags462 & eGROWTH_UNLOCKED, 0);
  EXPECT_EQ(g_WarRecordData.m_cursors[6].state, 3);
  EXPECT_EQ(g_WarRecordData.m_lastOpenedList, -1);
  EXPECT_EQ(g_WarRecordData.m_sceneListIndex, -1);
  EXPECT_EQ(g_ProgressData.GetEntryState(9), 4);
  for (u32 flag : {110u, 111u, 112u, 113u}) EXPECT_FALSE(IsGameFlagSet(flag)) << "the target step's flags";
  EXPECT_EQ(g_ProgressData.m_rows[4].opened, 3);
  EXPECT_EQ(g_ProgressData.m_rows[4].byte121 & 0x01, 1);
  EXPECT_EQ(g_ProgressData.m_rows[5].opened, 2);
  // World flag 2 is kept as a bit: 1 << 2 = 0x04.
  EXPECT_EQ(g_WorldStateData.m_worldFlags, 0x04);
  EXPECT_EQ(g_WorldStateData.m_bytes1[0] & 0x04, 0x04);
  EXPECT_EQ(g_WorldStateData.m_bytes1[1] & 0x04, 0x04);
  EXPECT_TRUE(IsGameFlagSet(8047 + 1));
  EXPECT_FALSE(IsGameFlagSet(8047 + 2)) << "a topic of the target chapter";
  EXPECT_FALSE(IsGameFlagSet(8047 + 0));

  const u32 chapter = g_ProgressData.m_chapter;
  // 189 is the last valid target, so 190 is the first one refused.
  ApplyChapterSteps(190);
  EXPECT_EQ(g_ProgressData.m_chapter, chapter) << "past the chapters nothing changes";
}

TEST_F(ProgressQueries, TrainingNoticesAndTheFirstCampGrant) {
  LoadAndSetUp();
  // The refresh can only clear these bits, so they start set and a bit left standing means that no
  // upgrade was found for it.
  for (u32 bit : {81u, 82u, 83u, 85u}) g_ProgressData.SetBit(bit, true);
  RefreshRosterNoticeFlags();
  for (u32 bit : {81u, 82u, 83u, 85u}) EXPECT_TRUE(g_ProgressData.IsBitSet(bit)) << "nobody in the party";
  CCharaGrowth& growth = g_RosterData.m_growth[3];
  growth.m_flags464 |= kGrowthParty;
  RefreshRosterNoticeFlags();
  for (u32 bit : {81u, 82u, 83u, 85u}) EXPECT_TRUE(g_ProgressData.IsBitSet(bit)) << "every rank taken already";
  growth.m_rankA = 1;
  growth.m_rankB = 0;
  growth.m_growthStep = 0;
  RefreshRosterNoticeFlags();
  EXPECT_FALSE(g_ProgressData.IsBitSet(81));
  EXPECT_FALSE(g_ProgressData.IsBitSet(82));
  EXPECT_FALSE(g_ProgressData.IsBitSet(83));
  EXPECT_TRUE(g_ProgressData.IsBitSet(85)) << "rank C waits for the level cap";

  // Filled with stale values so that the clearing done by the grant can be seen.
  g_RosterData.m_battleItemSets[0][0] = g_RosterData.m_battleItemSets[0][1] = 0x33;
  g_RosterData.m_battleItemSet = 4;
  GrantFirstCampItems();
  EXPECT_EQ(g_RosterData.m_category1Stock[0], 2);
  EXPECT_EQ(g_RosterData.m_battleItemSets[0][1], 0);
  EXPECT_EQ(g_RosterData.m_battleItemSet, 0);
  GrantFirstCampItems();
  EXPECT_EQ(g_RosterData.m_category1Stock[0], 2) << "once per campaign";
}

}  // namespace

namespace {

TEST_F(ProgressQueries, TheLibrarysMusicGalleryAndWarGoalQueries) {
  HideCollection();
  SetCollection(7, 0);  // track 7 shown first
  SetCollection(3, 2);
  // Byte 6 holds bits 48 to 55 of the 8-byte record, so the value 1 sets bit 48.
  File(kPersonFile)[CPersonTable::kCollectionOffset + 8 * 7 + 6] = 1;  // listed
  HideGallery();
  SetGallery(10, 0, 4);
  SetGallery(11, 1, 4);
  SetGallery(12, 0, 5);
  // Goals: scenario 2 (key 3) has three, 99 (key 9) three; 150 (key 3) and 120 none counted.
  SetCollectibles({3, 3, 5, 3, 9, 9, 9});
  SetResource(2, 3);
  SetResource(99, 9);
  SetResource(150, 3);
  // Chapter 6 lists wars 0 (scenario 2) and 1 (scenario 120); chapter 7 war 2 (scenario 300).
  for (u32 war = 0; war < 3; ++war) SetWarWord(war, 108, 0x8000);
  SetWarWord(0, 0, 6);
  SetWarWord(0, 2, 2);
  SetWarWord(1, 0, 6);
  SetWarWord(1, 2, 120);
  SetWarWord(2, 0, 7);
  SetWarWord(2, 2, 300);
  LoadAndSetUp();

  EXPECT_EQ(GetMusicTrackAt(0), 7);
  EXPECT_EQ(GetMusicTrackAt(2), 3);
  EXPECT_EQ(GetMusicTrackAt(1), -1);
  EXPECT_EQ(GetMusicTrackAt(129), -1);
  EXPECT_TRUE(IsMusicTrackListed(7));
  EXPECT_FALSE(IsMusicTrackListed(3));
  EXPECT_FALSE(IsMusicTrackListed(129));
  SetGameFlag(7);
  const S_COMPLETION music = GetMusicCompletion();
  EXPECT_EQ(music.found, 1u);
  EXPECT_EQ(music.total, 2u);
  EXPECT_EQ(music.percent, 50u);

  EXPECT_EQ(GetChapterGalleryEntry(4, 1), 11);
  EXPECT_EQ(GetChapterGalleryEntry(5, 1), -1);
  SetGameFlag(eFLAG_GALLERY + 11);
  SetGameFlag(eFLAG_GALLERY_NEW + 11);
  u32 hasNew = 0;
  const S_COMPLETION chapter = CountChapterGallery(4, &hasNew);
  EXPECT_EQ(chapter.found, 1u);
  EXPECT_EQ(chapter.total, 2u);
  EXPECT_EQ(hasNew, 1u);
  hasNew = 0;
  (void)CountChapterGallery(5, &hasNew);
  EXPECT_EQ(hasNew, 0u);

  EXPECT_EQ(GoalAchievedFlag(15 * 3 + 1), 3u * (15 * 3 + 1 + 288));
  EXPECT_EQ(GoalRevealedFlag(4), 3u * 4 + 863);
  SetGameFlag(GoalAchievedFlag(15 * 3 + 0));
  // Goal 45 of key 3 has flag 3 x (45 + 288) = 999, and goal 135 of key 9 has 3 x (135 + 288) =
  // 1269.
  SetGameFlag(GoalAchievedFlag(15 * 9 + 0));
  const S_COMPLETION two = GetScenarioGoalCounts(2);
  EXPECT_EQ(two.found, 1u);
  EXPECT_EQ(two.total, 3u);
  // Flag 999 counts twice, once for scenario 2 and once for 150. The flag of scenario 99 does not,
  // because this sum stops at 98 although IsWarGoalScenario accepts 99.
  const S_COMPLETION all = GetWarGoalCompletion();
  EXPECT_EQ(all.found, 2u) << "scenario 150 shares key 3 and counts; 99 is left out";
  EXPECT_EQ(all.total, 6u) << "the others read key 0, which has no records";
  EXPECT_EQ(GetWarChapterGoalPercent(6), 33u) << "1 of 3: scenario 120 is not counted";
  // Scenario 300 lies outside the counted ranges, so the chapter comes to 0 of 0, which is 100.
  EXPECT_EQ(GetWarChapterGoalPercent(7), 100u) << "no counted scenario";
  EXPECT_EQ(GetWarChapterGoalPercent(8), 100u) << "no wars";
  EXPECT_TRUE(IsWarGoalScenario(99));
  EXPECT_TRUE(IsWarGoalScenario(364));
  EXPECT_FALSE(IsWarGoalScenario(100));
  EXPECT_FALSE(IsWarGoalScenario(365));
}

TEST_F(ProgressQueries, PlaceEventsAreListedBoughtAndReChecked) {
  // Place 99 withdraws every kind first, so the lists below hold just the four events set next.
  for (u32 k = 0; k < 26; ++k) File(kCharaFile)[CCharaParamTable::kSlotKindOffset + 12 * k + 9] = 99;
  auto setEvent = [&](u32 e, u32 price, u8 chapter, u8 place) {
    const u32 at = CCharaParamTable::kSlotKindOffset + 12 * e;
    PutField<u32>(File(kCharaFile), at, price);
    File(kCharaFile)[at + 8] = chapter;
    File(kCharaFile)[at + 9] = place;
  };
  setEvent(2, 300, 200, 4);  // no chapter requirement
  setEvent(5, 100, 190, 4);
  setEvent(9, 50, 30, 4);    // from chapter 30
  setEvent(11, 70, 0, 7);
  LoadAndSetUp();
  g_ProgressData.m_chapter = 0;
  u32 list[26];
  // Event 9 asks for chapter 30 and is missing at chapter 0. Events 2 and 5 ask for 200 and 190,
  // which are not compared with the chapter.
  ASSERT_EQ(ListPlaceEvents(4, list, 26), 2u) << "190 and above is offered from the first chapter";
  EXPECT_EQ(list[0], 2u);
  EXPECT_EQ(list[1], 5u);
  g_ProgressData.m_chapter = 30;
  EXPECT_EQ(ListPlaceEvents(4, list, 26), 3u);
  EXPECT_EQ(ListPlaceEvents(4, list, 1), 1u) << "never past the capacity";
  EXPECT_EQ(ListPlaceEvents(200, list, 26), 0u) << "a place without records";
  EXPECT_FALSE(IsPlaceEventOpen(26, 4));
  EXPECT_FALSE(IsPlaceEventOpen(1000, 4));
  EXPECT_EQ(GetPlaceEventPrice(26), 0u);
  EXPECT_TRUE(HasPendingPlaceEvent(4));

  // One short of the price of 300: the purchase must fail and leave the money untouched.
  g_RosterData.m_money = 299;
  EXPECT_FALSE(BuyPlaceEvent(2, 4)) << "the money no longer covers it";
  EXPECT_EQ(g_RosterData.m_money, 299u);
  EXPECT_FALSE(BuyPlaceEvent(11, 4)) << "offered at another place";
  g_RosterData.m_money = 1000;
  EXPECT_TRUE(BuyPlaceEvent(2, 4));
  EXPECT_EQ(g_RosterData.m_money, 700u);
  EXPECT_TRUE(g_RosterData.HasSlotKind(2));
  EXPECT_FALSE(BuyPlaceEvent(2, 4)) << "taken already";
  EXPECT_EQ(g_RosterData.m_money, 700u);
  EXPECT_TRUE(BuyPlaceEvent(5, 4));
  EXPECT_TRUE(BuyPlaceEvent(9, 4));
  // Events 2, 5 and 9 are all taken, so place 4 has nothing left, while event 11 keeps place 7
  // pending.
  EXPECT_FALSE(HasPendingPlaceEvent(4));
  EXPECT_TRUE(HasPendingPlaceEvent(7));

  SetGameFlag(6569 + 11);
  EXPECT_TRUE(IsPlaceEventNew(11));
  ClearPlaceEventNew(11);
  EXPECT_FALSE(IsPlaceEventNew(11));
  // 26 is one past the last record: the query answers false, and the clear below must accept the
  // number as well.
  EXPECT_FALSE(IsPlaceEventNew(26));
  ClearPlaceEventNew(26);
}

TEST_F(ProgressQueries, ThePauseMenusAvailabilityTests) {
  QuietEntries();
  Entry(9)[40] = 0x80;  // listable
  LoadAndSetUp();
  // Wipes what the new game filled in, so each query starts from a state in which it has to be
  // false.
  g_ProgressData.Reset();
  g_WorldStateData = CWorldStateData{};
  g_RosterData = CRosterData{};
  for (u32 r = 0; r < 500; ++r) SetGameFlag(eFLAG_TIP_UNLOCKED + r, 0);
  EXPECT_FALSE(HasStartedProgressEntry());
  g_ProgressData.SetEntryState(8, 4);  // started but not listable
  // Each entry fails one half of the test: entry 8 is far enough but not listable, entry 9 is
  // listable but below state 2.
  g_ProgressData.SetEntryState(9, 1);
  EXPECT_FALSE(HasStartedProgressEntry());
  g_ProgressData.SetEntryState(9, 2);
  EXPECT_TRUE(HasStartedProgressEntry());

  EXPECT_FALSE(HasListedPerson());
  // The friend bit alone must not count; the query looks for the listed flag, 16, which is added
  // next.
  g_WorldStateData.GetPerson(12)->flags = eWORLD_PERSON_FRIEND;
  EXPECT_FALSE(HasListedPerson());
  g_WorldStateData.GetPerson(12)->flags |= eWORLD_PERSON_FLAGGED;
  EXPECT_TRUE(HasListedPerson());

  EXPECT_FALSE(HasRecordFlag());
  SetGameFlag(eFLAG_TIP_UNLOCKED + 499);
  EXPECT_TRUE(HasRecordFlag());

  EXPECT_FALSE(HasFlaggedSkillRecord());
  // The last of the 50 records, with a flag other than bit 0, so the query must test that bit and
  // not merely a non-zero byte.
  g_RosterData.m_equipItems[49].flags = kEquipItemLevelChanged;
  EXPECT_FALSE(HasFlaggedSkillRecord());
  g_RosterData.m_equipItems[49].flags |= kEquipItemObtained;
  EXPECT_TRUE(HasFlaggedSkillRecord());
}

}  // namespace
