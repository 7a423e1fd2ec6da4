/*
 * Runs the table list against a fake file source and two counting heaps. Each test starts from
 * minimal valid files, changes a few bytes by id, then calls load and, where needed, set-up, and
 * looks at the global tables. The files must be changed before the load that should see them. The
 * heap counts show whether failed loads and unloads give back their blocks, and the damage notes
 * show what was refused and at which step.
 */
#include "game/data/game_data_table.h"

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

#include "engine/core/link_data.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"

namespace {

using ::testing::ElementsAre;

class GameDataTables : public ::testing::Test {
 protected:
  // Supplies a valid file for each table and resident bank, so a test only needs to change what it
  // is about.
  void SetUp() override { AddMinimalGameData(env.source); }

  static const CDataFileTable* Slot(u32 slot) {
    // The cast holds for slots 0 to 25 only; 26 and 27 return null.
    return static_cast<const CDataFileTable*>(GetGameDataTableSlot(slot));
  }
  std::vector<u8>& File(u32 id) { return env.source.Get(id); }

  CGameDataTestEnvironment env;
};

TEST_F(GameDataTables, LoadSetUpAndUnloadTheWholeList) {
  ASSERT_TRUE(LoadGameDataTables());
  for (u32 slot = 0; slot < 26; ++slot) EXPECT_TRUE(Slot(slot)->IsLoaded()) << slot;
  EXPECT_EQ(GetGameDataTableSlot(26), nullptr);
  EXPECT_EQ(GetGameDataTableSlot(27), nullptr);
  // Tips, spare table B and the word index come from the file heap; the five
  // resident banks wait there for their commit.
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 3u + 5u);
  EXPECT_TRUE(env.fileHeap.Owns(g_TipTable.GetFile().GetData()));
  EXPECT_TRUE(env.mainHeap.Owns(g_PersonTable.GetFile().GetData()));

  ASSERT_TRUE(SetupGameDataTables());
  for (u32 slot = 0; slot < 26; ++slot) {
    // Slots 20 to 22 are the person index, world site and item tables. They report ready after
    // set-up, while the other tables stay at 0 as CDataFileTable's own Setup leaves them.
    const bool defaultSetup = slot >= 20 && slot <= 22;
    EXPECT_EQ(GetGameDataTableSlot(slot)->IsReady(), defaultSetup ? 1u : 0u) << slot;
  }
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 3u) << "committed banks free their files";
  // Banks 0 to 4 are the resident ones and get bound by the commit; the others stay unbound.
  for (u32 n = 0; n < kTextBankCount; ++n) EXPECT_EQ(GetTextBank(n)->IsBound(), n <= 4) << n;

  UnloadGameDataTables();
  for (u32 slot = 0; slot < 26; ++slot) EXPECT_FALSE(Slot(slot)->IsLoaded()) << slot;
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u);
  // A foreign free is a block returned to a heap that did not hand it out, so zero shows that each
  // file went back to its own heap.
  EXPECT_EQ(env.mainHeap.GetForeignFrees() + env.fileHeap.GetForeignFrees(), 0u);
  UnloadGameDataTables();  // safe on unloaded tables
}

// The cases cover a first file, a second file, an empty file, a short file and a file-heap table,
// since each fails at a different place in the load.
TEST_F(GameDataTables, AFailedLoadLeavesLaterTablesAndTheBanksUnloaded) {
  struct Case {
    const char* what;
    u32 failingSlot;
    std::function<void(CFakeFileSource&)> breakIt;
  };
  const Case cases[] = {
      {"missing first file", 0, [](CFakeFileSource& s) { s.Remove(7479); }},
      {"empty file", 5, [](CFakeFileSource& s) { s.Set(7492, {}); }},
      {"missing second file", 9, [](CFakeFileSource& s) { s.Remove(7496); }},
      {"one byte below the minimum", 13, [](CFakeFileSource& s) { s.Get(7498).pop_back(); }},
      {"file-heap table", 25, [](CFakeFileSource& s) { s.Remove(17546); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh heaps for each case, so the block count at the end belongs to this load alone.
    CGameDataTestEnvironment local;
    AddMinimalGameData(local.source);
    c.breakIt(local.source);
    EXPECT_FALSE(LoadGameDataTables());
    // The load walks the slots in order and stops at the failure. For failing slot 5, slots 0 to 4
    // are loaded and 5 to 25 are not.
    for (u32 slot = 0; slot < 26; ++slot) EXPECT_EQ(Slot(slot)->IsLoaded(), slot < c.failingSlot) << slot;
    for (u32 n = 0; n < kTextBankCount; ++n) EXPECT_FALSE(GetTextBank(n)->IsFileLoaded()) << n;
    // Nothing of the failed table stays behind.
    u32 loadedFiles = 0;
    // Counts files, not tables, because a two-file table owns two blocks. When slot 9 lacks its
    // second file, its first must be gone from the total.
    for (u32 slot = 0; slot < c.failingSlot; ++slot) loadedFiles += Slot(slot)->GetFileCount();
    EXPECT_EQ(local.mainHeap.CountUsedBlocks() + local.fileHeap.CountUsedBlocks(), loadedFiles);
  }
}

TEST_F(GameDataTables, AMissingTextBankFailsTheLoadAtOnce) {
  env.source.Remove(17539);  // the help bank, resident
  EXPECT_FALSE(LoadGameDataTables());
  // Banks loaded before the missing one keep their files, as tables do.
  EXPECT_TRUE(g_MainTextBank.IsFileLoaded());
  EXPECT_FALSE(g_LibraryTextBank.IsFileLoaded()) << "banks after the missing one are not asked for";
}

// What the readers refuse is noted for the failed step's report: the file,
// what was wrong and, for sizes, how far off. Counts are checked only at the
// set-up, once a boot batch has delivered the bytes.
TEST_F(GameDataTables, ARefusedFileIsNotedAsDamage) {
  struct Case {
    const char* what;
    std::function<void(CFakeFileSource&)> breakIt;
    bool loads;  // the refusal comes at the set-up
    orgl::S_LINK_DATA_DAMAGE damage;
  };
  const Case cases[] = {
      {"a table below its minimum", [](CFakeFileSource& s) { s.Get(7498).resize(100); }, false,
       {7498, orgl::eLINK_DAMAGE_TOO_SMALL, 100, g_ModelInfoTable.GetMinSize()}},
      {"a collectible count past the end", [](CFakeFileSource& s) { PutField<u16>(s.Get(7505), 4, 3); }, true,
       {7505, orgl::eLINK_DAMAGE_MALFORMED, 0, 0}},
      {"a resident bank larger than its buffer", [](CFakeFileSource& s) { s.Get(17539).resize(65537); }, true,
       {17539, orgl::eLINK_DAMAGE_TOO_LARGE, 65537, 65536}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CGameDataTestEnvironment local;
    AddMinimalGameData(local.source);
    c.breakIt(local.source);
    // The note outlives a single load, so one left by an earlier case could be taken for this one.
    orgl::ClearLinkDataDamage();
    ASSERT_EQ(LoadGameDataTables(), c.loads);
    if (c.loads) {
      orgl::S_LINK_DATA_DAMAGE none;
      // At this point the load has succeeded, and a count or bank size that is wrong must not have
      // been judged yet; the refusal belongs to the set-up that follows.
      EXPECT_FALSE(orgl::TakeLinkDataDamage(&none)) << "noted before the bytes were checked";
      EXPECT_FALSE(SetupGameDataTables());
    }
    orgl::S_LINK_DATA_DAMAGE noted;
    ASSERT_TRUE(orgl::TakeLinkDataDamage(&noted));
    EXPECT_EQ(noted.id, c.damage.id);
    EXPECT_EQ(noted.what, c.damage.what);
    EXPECT_EQ(noted.size, c.damage.size);
    EXPECT_EQ(noted.limit, c.damage.limit);
    // A refused set-up leaves the files loaded, so they are freed while this case's heaps still
    // exist.
    UnloadGameDataTables();
  }
}

TEST_F(GameDataTables, ASetUpFailsWhenAResidentBankDoesNotCommit) {
  ASSERT_TRUE(LoadGameDataTables());
  g_MovieNameBank.Unload();  // as if its load had not happened
  // Set before the failing call, so that a set-up which went on to clear the flag would show.
  SetAutoSaveBlock(true);
  EXPECT_FALSE(SetupGameDataTables());
  EXPECT_FALSE(IsAutoSaveAllowed()) << "a failed set-up does not get as far as the flag";
}

TEST_F(GameDataTables, WarChapterListsHoldOnlyListRootsInFileOrder) {
  std::vector<u8>& file = File(7489);
  // Writes the three fields that decide whether a war is listed: chapter at byte 0, scenario at 2
  // and flags at 108 of its 112-byte record.
  auto war = [&](u32 index, u16 chapter, u16 scenario, u16 flags) {
    const u32 at = CWarTable::kWarOffset + 112 * index;
    PutField<u16>(file, at + 0, chapter);
    PutField<u16>(file, at + 2, scenario);
    PutField<u16>(file, at + 108, flags);
  };
  war(3, 2, 10, 0x8000);
  war(7, 2, 11, 0x8001);
  war(9, 2, 12, 0x7FFF);  // not a root
  war(10, 13, 13, 0x8000);  // no such chapter
  war(11, 2, 365, 0x8000);  // no scenario
  // The highest chapter and scenario that are accepted, next to 13 and 365 above, which are
  // refused. Flags of 0xFFFF still have the top bit set.
  war(20, 12, 364, 0xFFFF);
  war(40, 2, 14, 0x8000);
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());

  std::vector<i32> chapter2;
  for (u32 k = 0; k < g_WarTable.GetChapterListCount(2); ++k) chapter2.push_back(GetWarInChapterList(2, k));
  // Wars 9 and 11 name chapter 2 as well but are left out, one for its flags and one for its
  // scenario. The rest keep file order.
  EXPECT_THAT(chapter2, ElementsAre(3, 7, 40));
  EXPECT_EQ(g_WarTable.GetChapterListCount(12), 1u);
  EXPECT_EQ(g_WarTable.GetWarInChapter(12, 0), 20);
  EXPECT_EQ(g_WarTable.GetRecordInChapter(2, 1), g_WarTable.GetRecord(7));
  EXPECT_EQ(g_WarTable.GetWarInChapter(2, 3), -1) << "k past the list's count";
  EXPECT_EQ(g_WarTable.GetRecordInChapter(13, 0), nullptr);
  u32 listed = 0;
  for (u32 c = 0; c < kWarChapterCount; ++c) listed += g_WarTable.GetChapterListCount(c);
  // Three wars in chapter 2 and one in chapter 12 make 4.
  EXPECT_EQ(listed, 4u) << "all other wars are zero-filled: chapter 0 but not roots";

  UnloadGameDataTables();
  // Unloading must also empty the lists built by Setup, or they would point to records that were
  // freed.
  EXPECT_EQ(g_WarTable.GetChapterListCount(2), 0u);
  EXPECT_EQ(g_WarTable.GetRecordInChapter(2, 0), nullptr);
}

TEST_F(GameDataTables, FindLatestForChapterPrefersTheLaterEntry) {
  std::vector<u8>& file = File(7484);
  auto entry = [&](u32 n, u8 category, u8 chapter, u16 value) {
    const u32 at = CUnlockListTable::kEntryOffset + 16 * n;
    file[at] = category;
    file[at + 1] = chapter;
    PutField<u16>(file, at + 2, value);
  };
  // Without this the zero-filled entries would all fall into category 0 with chapter 0, and the
  // empty-list check below would find one.
  for (u32 n = 0; n < kUnlockEntryCount; ++n) entry(n, 7, 200, 0);  // out of the way
  entry(2, 3, 10, 100);
  entry(5, 3, 30, 101);
  entry(8, 3, 10, 102);  // later in the file than entry 2, same chapter
  entry(9, 3, 50, 103);
  entry(12, 9, 0, 104);  // no such category: in no list
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());

  // Entries 2, 5, 8 and 9.
  EXPECT_EQ(g_UnlockListTable.GetListCount(3), 4u);
  struct Case {
    u32 chapter;
    i32 value;  // -1: none
  };
  // Walking back from the list's end, entry 8 comes before entries 5 and 2.
  for (const Case& c : {Case{9, -1}, Case{10, 102}, Case{30, 102}, Case{49, 102}, Case{50, 103}}) {
    // For chapter 30 the walk skips entry 9, which needs 50, and stops at entry 8, which needs 10.
    // The result is 102, although entry 5 requires exactly 30.
    const S_UNLOCK_ENTRY* found = g_UnlockListTable.FindLatestForChapter(3, c.chapter);
    EXPECT_EQ(found ? found->value : -1, c.value) << c.chapter;
  }
  EXPECT_EQ(g_UnlockListTable.FindLatestForChapter(0, 189), nullptr) << "empty list";
  EXPECT_EQ(g_UnlockListTable.FindLatestForChapter(8, 189), nullptr);
}

TEST_F(GameDataTables, CollectibleIndexKeepsTheFirstRecordOfKeysBelow100) {
  std::vector<u8> file(8 + 4 * 7, 0);
  // Key 5 appears in records 0 and 2, so the index must answer 0. Keys 99 and 100 stand on both
  // sides of the limit, and -1 must not be used as an index.
  const i16 keys[] = {5, 7, 5, 100, 99, -1, 120};
  PutField<u16>(file, 4, 7);
  for (u32 n = 0; n < 7; ++n) PutField<i16>(file, 8 + 4 * n, keys[n]);
  env.source.Set(7505, file);
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());

  EXPECT_EQ(g_StageCollectibleTable.GetRecordCount(), 7u);
  EXPECT_EQ(g_StageCollectibleTable.GetFirstRecord(5), 0);
  EXPECT_EQ(g_StageCollectibleTable.GetFirstRecord(7), 1);
  EXPECT_EQ(g_StageCollectibleTable.GetFirstRecord(99), 4);
  // No record has key 0; 65535 is the value for a key without a record.
  EXPECT_EQ(g_StageCollectibleTable.GetFirstRecord(0), 65535);
  EXPECT_EQ(g_StageCollectibleTable.GetFirstRecord(100), 65535) << "keys of 100 or more are not indexed";
  // Record 6 is missing from the index because of its key but can still be read by number.
  EXPECT_EQ(g_StageCollectibleTable.GetRecord(6)->key, 120);
  EXPECT_EQ(g_StageCollectibleTable.GetRecord(7), nullptr);
}

TEST_F(GameDataTables, AutoSaveIsAllowedUntilANewGameBlocksIt) {
  ASSERT_TRUE(LoadGameDataTables());
  // Blocked before the set-up, so that the flag being clear afterwards is the set-up's doing.
  SetAutoSaveBlock(true);
  ASSERT_TRUE(SetupGameDataTables());
  EXPECT_TRUE(IsAutoSaveAllowed()) << "the set-up clears the flag";
  SetAutoSaveBlock(true);  // new game from the title menu
  EXPECT_FALSE(IsAutoSaveAllowed());
  SetAutoSaveBlock(false);  // title entered again, or a game continued or loaded
  EXPECT_TRUE(IsAutoSaveAllowed());
}

TEST_F(GameDataTables, ParameterWordsStopAtTheFileEnd) {
  // Twelve bytes are words 0 to 2; word 2 sits at offset 8, and word 3 would start right at the
  // end.
  std::vector<u8> words(12, 0);
  PutField<u32>(words, 8, 0xDEADBEEF);
  env.source.Set(7478, words);
  ASSERT_TRUE(LoadGameDataTables());
  EXPECT_EQ(g_BattleParamTable.GetWord(2), 0xDEADBEEFu);
  EXPECT_EQ(g_BattleParamTable.GetWord(3), 0u);
  // The largest index gives offset 17179869180, far past the file, so it reads as 0 like any other
  // missing word.
  EXPECT_EQ(g_BattleParamTable.GetWord(0xFFFFFFFFu), 0u);
}

TEST_F(GameDataTables, IdleActionSetsFollowTheParameterWords) {
  // The size is 3159 bytes, one short of the 3160 that two whole sets need.
  std::vector<u8> data(3112 + 24 * 2 - 1, 0);
  // The second 6-byte entry of set 1, at offset 3142.
  PutField<i16>(data, 3112 + 24 + 6, 905);
  env.source.Set(7478, data);
  ASSERT_TRUE(LoadGameDataTables());
  const u8* set = g_BattleParamTable.GetIdleActionSet(1);
  EXPECT_EQ(set, nullptr) << "set 1 lacks its last byte";
  data.push_back(0);
  env.source.Set(7478, data);
  // Loading again frees the old block, so the set has to be looked up anew; a pointer from before
  // would be stale.
  ASSERT_TRUE(LoadGameDataTables());
  set = g_BattleParamTable.GetIdleActionSet(1);
  ASSERT_NE(set, nullptr);
  i16 action = 0;
  // Copied out, since a byte pointer promises no alignment for an i16.
  std::memcpy(&action, set + 6, 2);
  EXPECT_EQ(action, 905);
  EXPECT_NE(g_BattleParamTable.GetIdleActionSet(0), nullptr);
  EXPECT_EQ(g_BattleParamTable.GetIdleActionSet(2), nullptr);
  EXPECT_EQ(g_BattleParamTable.GetIdleActionSet(0xFFFFFFFFu), nullptr);
}

}  // namespace
