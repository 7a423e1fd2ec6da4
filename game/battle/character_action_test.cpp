/*
 * Checks how an action parameter file becomes a table and how CCharaAction finds a record by
 * action id. The id's range picks the table, starting at 0, 900, 1000, 1600 or 2000, and the
 * distance from that start is the index; select flags swap in the alternate own table or commonB2.
 * Each fixture record is numbered so that the id it returns tells which table answered. The common
 * tables sit in a global set that needs a heap, so the fixture installs one first and releases the
 * tables before removing it.
 */
#include "game/battle/character_action.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/data/fake_file_source.h"
#include "game/data/game_data_files.h"

namespace {

TEST(ActionParamFileTest, CountMustFitTheFile) {
  // Lay out a real file: 16-byte header, records packed from offset 16.
  const u32 count = 3;
  // The reader refuses misaligned data, so the buffer's alignment is part of a valid file.
  alignas(16) u8 file[16 + 3 * sizeof(ActionParam)] = {};
  std::memcpy(file, &count, 4);
  for (u32 i = 0; i < count; ++i) {
    ActionParam p{};
    p.actionId = static_cast<u16>(40 + i);
    std::memcpy(file + 16 + i * sizeof(ActionParam), &p, sizeof(p));
  }
  auto table = ReadActionParamFile(file);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->count, 3u);
  EXPECT_EQ(table->At(2)->actionId, 42);
  EXPECT_EQ(table->At(3), nullptr);

  // One missing byte cuts the third record short, and the whole file is refused rather than read
  // as two records.
  EXPECT_FALSE(ReadActionParamFile(std::span<const u8>(file, sizeof(file) - 1)).has_value());
  EXPECT_FALSE(ReadActionParamFile(std::span<const u8>(file, 15)).has_value());
  const u32 huge = 0xFFFFFFFFu;
  std::memcpy(file, &huge, 4);
  EXPECT_FALSE(ReadActionParamFile(file).has_value());
  const u32 none = 0;
  std::memcpy(file, &none, 4);
  // A bare header with a count of zero is valid and gives an empty table.
  ASSERT_TRUE(ReadActionParamFile(std::span<const u8>(file, 16)).has_value());
  EXPECT_FALSE(ReadActionParamFile(std::span<const u8>(file + 1, 16)).has_value());  // misaligned
}

class ActionLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGameDataFileSource(nullptr, &m_heap);
    // All eight records are filled while the tables expose fewer, so a lookup that ignored the
    // count would return a real-looking record and be caught.
    for (u16 i = 0; i < 8; ++i) {
      m_own[i].actionId = i;
      m_alternate[i].actionId = static_cast<u16>(100 + i);
      m_second[i].actionId = static_cast<u16>(900 + i);
      m_commonA[i].actionId = static_cast<u16>(1000 + i);
      m_commonB[i].actionId = static_cast<u16>(1600 + i);
      m_commonB2[i].actionId = static_cast<u16>(1700 + i);
      m_extra[i].actionId = static_cast<u16>(2000 + i);
    }
    m_action.ownTable = {m_own, 4};
    m_action.alternateOwnTable = {m_alternate, 2};
    m_action.secondTable = {m_second, 3};
  }
  void TearDown() override {
    // Without this release, table 0 would outlive the test, and tests that expect it to be absent
    // at their start would fail.
    ReleaseCharacterResourceTables();
    SetGameDataFileSource(nullptr, nullptr);
  }
  void FillCommon() {
    CCharacterResourceSet* set = CreateCharacterResourceTable(0);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(set, nullptr);
    set->commonA = {m_commonA, 5};
    set->commonB = {m_commonB, 4};
    set->commonB2 = {m_commonB2, 2};
    set->extra = {m_extra, 3};
  }

  CTestHeap m_heap;
  ActionParam m_own[8] = {}, m_alternate[8] = {}, m_second[8] = {}, m_commonA[8] = {}, m_commonB[8] = {},
              m_commonB2[8] = {}, m_extra[8] = {};
  CCharaAction m_action;
};

TEST_F(ActionLookupTest, RangesAndBounds) {
  FillCommon();
  struct Case {
    u32 id;
    u64 select;
    i32 expectId;  // -1: no record
    bool has;
  };
  const Case cases[] = {
      {0, 0, 0, true},
      {3, 0, 3, true},
      {4, 0, -1, false},  // past the own count
      {1, kActionSelectAlternateOwn, 101, true},
      {2, kActionSelectAlternateOwn, -1, false},
      {902, 0, 902, true},
      {950, 0, -1, false},
      {1004, 0, 1004, true},
      {1005, 0, -1, false},
      {1500, 0, -1, false},  // never a record
      {1603, 0, 1603, true},
      {1604, 0, -1, false},
      {1601, kActionSelectCommonB2, 1701, true},
      {1603, kActionSelectCommonB2, -1, false},
      {2002, 0, 2002, true},
      {2003, 0, -1, false},
      {70000, 0, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The flag replaces the table without falling back: 1601 with commonB2 is index 1 and gives
    // 1701, while 1603 is index 3, past its count of 2, and gives null although commonB has that
    // record.
    m_action.tableSelect = c.select;
    const ActionParam* p = m_action.GetActionParam(c.id);
    if (c.expectId < 0) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->actionId, c.expectId);
    }
    EXPECT_EQ(m_action.HasActionParam(c.id), c.has);
  }
}

TEST_F(ActionLookupTest, SecondTableHoldsOnlyItsCount) {
  FillCommon();
  // With all eight exposed, 907 is the last index, 7; 950 still falls in this table's range but
  // has no record.
  m_action.secondTable = {m_second, 8};
  EXPECT_TRUE(m_action.HasActionParam(907));
  EXPECT_FALSE(m_action.HasActionParam(950));
}

TEST_F(ActionLookupTest, CommonTablesAreCreatedOnFirstUse) {
  EXPECT_EQ(GetCharacterResourceTable(0), nullptr);
  // The lookup itself creates the set, which the plain getter above does not do.
  EXPECT_EQ(m_action.GetActionParam(1001), nullptr);  // created, still empty
  EXPECT_NE(GetCharacterResourceTable(0), nullptr);
  EXPECT_EQ(m_action.GetActionParam(2), &m_own[2]);
}

TEST(ActionResourceTableTest, NoHeapNoTable) {
  SetGameDataFileSource(nullptr, nullptr);
  EXPECT_EQ(CreateCharacterResourceTable(0), nullptr);
  EXPECT_EQ(GetCharacterResourceTable(0), nullptr);
  EXPECT_EQ(CreateCharacterResourceTable(-1), nullptr);
  // Valid indices run from 0 to one below the count, so both ends are refused.
  EXPECT_EQ(CreateCharacterResourceTable(kCharacterResourceTableCount), nullptr);
  CCharaAction action;
  EXPECT_EQ(action.GetActionParam(1200), nullptr);
  EXPECT_FALSE(action.HasActionParam(2000));
}

}  // namespace
