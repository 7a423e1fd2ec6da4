/*
 * Checks the lookups that turn resource ids into archive file ids or extra-content indices, and
 * the loader that inflates an extra-content entry. The lookups read global tables, so a test
 * installs its own through a services scope, whose destructor clears them again. The index tests
 * write into the fake source's raw files first and then load the game data tables from it. The
 * loader tests compare heap block counts to show who owns each buffer.
 */
#include "game/data/resources/resource_lookups.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/test_system.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/resources/resource_test_support.h"
#include "tools/fixtures/resource_packs.h"
#include "tools/fixtures/zlib_blocks.h"

namespace {

// Cases sit on both sides of range borders, where the offset changes: part model 280 gives 11821 +
// 280 = 12101, 281 jumps to 16794, and 348 returns to 12102. An id past the last range gives -1.
TEST(ResourceLookups, FileIdsByRange) {
  struct Case {
    i32 (*lookUp)(u32);
    u32 id;
    i32 file;
  };
  const Case cases[] = {
      {GetPartModelFileId, 0, 11821},      {GetPartModelFileId, 280, 12101},   {GetPartModelFileId, 281, 16794},
      {GetPartModelFileId, 347, 16860},    {GetPartModelFileId, 348, 12102},   {GetPartModelFileId, 430, 12184},
      {GetPartModelFileId, 1810, -1},      {GetPartTextureFileId, 0, 12185},   {GetPartTextureFileId, 2468, 16862},
      {GetPartTextureFileId, 2822, 14653}, {GetPartTextureFileId, 3062, 2098}, {GetPartTextureFileId, 7214, 6250},
      {GetPartTextureFileId, 7215, -1},    {GetRigSetFileId, 70, 10890},       {GetRigSetFileId, 71, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lookUp(c.id), c.file) << c.id;
  EXPECT_EQ(MakeTextureOptions(1, 1, 3), 0x30101u);
  EXPECT_EQ(MakeTextureOptions(0, 0, 0), 0u);
  // The first argument is reduced to one bit: 5 gives 1, not 5. The other two land in bits 8 and
  // 16 up, as 0x30101 shows.
  EXPECT_EQ(MakeTextureOptions(5, 0, 0), 1u);
}

TEST(ResourceLookups, BuiltInTablesDefaultToNone) {
  EXPECT_EQ(GetModelFileIds(0).model, kNoFileId);
  EXPECT_EQ(GetModelFileIds(861).texture, kNoFileId);
  EXPECT_EQ(GetPartModelFileId(431), -1);
  EXPECT_EQ(GetPartModelFileId(1469), -1);
  EXPECT_EQ(GetMotionPackFileId(0), 9486u);
  EXPECT_STREQ(GetModelFilePath(3), "");

  ::test::CResourceServicesScope services;
  // The lookups above ran on the built-in tables. From here they read the scope's copy, so these
  // writes do not outlive the test.
  services.tables->models[861] = {100, 200};
  services.tables->models[0] = {1, 2};
  services.tables->partModels[0] = 4000;
  services.tables->partModels[kPartModelTableRows - 1] = 4001;
  services.tables->motionPacks[121] = 9601;
  EXPECT_EQ(GetModelFileIds(861).model, 100u);
  EXPECT_EQ(GetModelFileIds(861).texture, 200u);
  EXPECT_EQ(GetModelFileIds(862).model, kNoFileId) << "past the table";
  // Part model ids 431 to 1469 index the table from row 0, so 1469 reads its last row.
  EXPECT_EQ(GetPartModelFileId(431), 4000);
  EXPECT_EQ(GetPartModelFileId(1469), 4001);
  EXPECT_EQ(GetPartModelFileId(1470), -1);
  EXPECT_EQ(GetMotionPackFileId(121), 9601u);
  // A motion pack without a row falls back to 9486 instead of a none value.
  EXPECT_EQ(GetMotionPackFileId(122), 9486u);

  // Battle rows: none built in; installed rows are found by number, none
  // past their count.
  EXPECT_EQ(GetWorldBattleRow(0), nullptr);
  std::vector<u8> rows(2 * kWorldBattleRowSize);
  services.tables->battleRows = {rows.data(), 2};
  EXPECT_EQ(GetWorldBattleRow(0), rows.data());
  EXPECT_EQ(GetWorldBattleRow(1), rows.data() + kWorldBattleRowSize);
  EXPECT_EQ(GetWorldBattleRow(2), nullptr);
  // The vector is destroyed before the scope, so the pointer to its bytes is dropped first.
  services.tables->battleRows = {};
}

class ExtraContentIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { AddMinimalGameData(env.source); }
  void Load() { ASSERT_TRUE(LoadGameDataTables()); }
  void PutParamWord(u32 entry, u32 word, u16 value) {
    PutField<u16>(env.source.Get(7499), u64{entry} * sizeof(S_PARAM_ENTRY) + word * 2, value);
  }
  void PutModelKey(u32 record, u16 key) {
    PutField<u16>(env.source.Get(7498), CModelInfoTable::kSecondKeyOffset + u64{record} * 4, key);
  }
  CGameDataTestEnvironment env;
  ::test::CResourceServicesScope services;
};

// The expected numbers follow from the words written here. Model 862 reads record 862 - 803 = 59,
// and key 300 gives index 0, 312 gives 12. Part model 1470 reads entry 1470 - 431 = 1039, whose
// word 0 less 1039 is 6.
TEST_F(ExtraContentIndexTest, IndicesComeFromTheDataTables) {
  PutModelKey(59, 300);
  PutModelKey(413, 312);
  PutParamWord(1039, 0, 1039 + 6);
  PutParamWord(1378, 0, 1039 + 9);
  PutParamWord(1039, 2, 10);
  PutParamWord(1159, 2, 14);  // four textures in group 1
  Load();
  EXPECT_EQ(GetCharaDlcModelIndex(862), 0);
  EXPECT_EQ(GetCharaDlcModelIndex(1216), 12);
  EXPECT_EQ(GetCharaDlcModelIndex(861), -1);
  EXPECT_EQ(GetCharaDlcModelIndex(1217), -1);
  EXPECT_EQ(GetDlcPartModelIndex(1470), 6);
  EXPECT_EQ(GetDlcPartModelIndex(1809), 9);

  const S_DLC_TEXTURE_INDEX first = GetDlcPartTextureIndex(6975), last = GetDlcPartTextureIndex(6978);
  EXPECT_EQ(first.group, 1u);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(last.group, 1u);
  EXPECT_EQ(last.index, 3);
  const S_DLC_TEXTURE_INDEX after = GetDlcPartTextureIndex(7300);
  EXPECT_EQ(after.group, 0u);
  // The four textures of group 1 are taken out of the count: 7300 - 4 - 6975 = 321 in group 0.
  EXPECT_EQ(after.index, 7300 - 4 - 6975);

  // Part texture 4000 + variant 150 + 3062 = 7212: not extra content.
  EXPECT_TRUE(IsPartTextureAvailable(4000, 150));
  EXPECT_FALSE(IsPartTextureAvailable(4000, 238)) << "7300 without its entry";
  services.extraContent.Set(kDlcKindPartTexture0, 7300 - 4 - 6975, {1});
  EXPECT_TRUE(IsPartTextureAvailable(4000, 238));
  EXPECT_TRUE(IsPartTextureAvailable(4000, 2000)) << "past 8867";
}

TEST_F(ExtraContentIndexTest, NoTablesNoIndices) {
  EXPECT_EQ(GetCharaDlcModelIndex(900), -1);
  EXPECT_EQ(GetDlcPartModelIndex(1500), -1);
  EXPECT_EQ(GetDlcPartTextureIndex(7300).index, -1);
  EXPECT_FALSE(IsPartTextureAvailable(4000, 238));
  EXPECT_EQ(GetDlcPartModelIndex(5000), -1) << "entry past the table";
}

class ExtraContentFileTest : public ::testing::Test {
 protected:
  // Declared first, so it is built before the environment and destroyed after it.
  orgl::test::CTestSystem system;  // the inflater's threads
  CGameDataTestEnvironment env;
  ::test::CResourceServicesScope services;
};

TEST_F(ExtraContentFileTest, InflatesTheWholeEntry) {
  const std::vector<u8> data = talv::fixtures::SampleContent(70000, 3);
  services.extraContent.Set(10, 2, talv::fixtures::WriteExtraContentEntry(data));
  u32 size = 0;
  void* file = LoadExtraContentFile(10, 2, &env.mainHeap, &size);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(size, data.size());
  EXPECT_EQ(std::memcmp(file, data.data(), size), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(file) % 16, 0u);
  EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u) << "the stored bytes are freed";
  // The inflated block belongs to the caller, who returns it to the heap passed in.
  env.mainHeap.Free(file);
}

// The first word of an entry is its inflated size. One too many, one too few, a damaged byte, an
// entry shorter than that word and an empty entry must each give null.
TEST_F(ExtraContentFileTest, RefusesEveryMismatch) {
  const std::vector<u8> data = talv::fixtures::SampleContent(40000, 5);
  std::vector<u8> bigger = talv::fixtures::WriteExtraContentEntry(data);
  PutField<u32>(bigger, 0, 40001);
  std::vector<u8> smaller = talv::fixtures::WriteExtraContentEntry(data);
  PutField<u32>(smaller, 0, 39999);
  std::vector<u8> corrupt = talv::fixtures::WriteExtraContentEntry(data);
  corrupt[20] ^= 0xFF;
  const std::vector<u8> cases[] = {bigger, smaller, corrupt, {1, 0}, {}};
  u32 index = 0;
  for (const std::vector<u8>& stored : cases) services.extraContent.Set(10, index++, stored);
  // The bound includes `index` itself, which was not stored, so the last round covers an absent
  // entry.
  for (u32 i = 0; i <= index; ++i) {
    EXPECT_EQ(LoadExtraContentFile(10, i, &env.mainHeap, nullptr), nullptr) << i;
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u) << i;
    EXPECT_EQ(env.fileHeap.CountUsedBlocks(), 0u) << i;
  }
}

}  // namespace
