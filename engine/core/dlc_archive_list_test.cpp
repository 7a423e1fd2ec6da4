/*
 * Checks name parsing and formatting, then feeds ScanArchive with archive images built in memory.
 * The DlcScan fixture creates an unscanned list on its own heap with fake merge tables, and its
 * Scan helper plays one image as a chosen archive. Results are read from the list and from the
 * tables, whose 0xAA fill shows which bytes a merge touched. Teardown also checks that the heap is
 * empty again.
 */
#include "engine/core/dlc_archive_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/dlc_test_support.h"
#include "tools/fixtures/link_data.h"

namespace orgl {
namespace {

using talv::fixtures::BuildDlcArchive;
using talv::fixtures::DlcItem;

TEST(DlcNames, ParseTakesTheFirstPrefixAndThreeDigits) {
  struct Case {
    const char* path;
    u32 kind, index;
  };
  // "MDC4567" gives 456 because three characters are read at most, and "STI" without digits gives
  // index 0.
  const Case cases[] = {
      {"LNKCA012.BIN", 40, 0},     {"DL/BGM003.BIN", 5, 3},      {"DL\\VOI120.BIN", 6, 120},
      {"a/b/TEX12x.BIN", 7, 12},   {"MDC4567.BIN", 8, 456},      {"XYZ001.BIN", kDlcKindNone, 0},
      {"DL/", kDlcKindNone, 0},    {"STI", 39, 0},               {"OLP999", 4, 999},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that both outputs are written even when no prefix matches.
    u32 kind = 99, index = 99;
    CDlcArchiveList::ParseName(c.path, &kind, &index);
    EXPECT_EQ(kind, c.kind) << c.path;
    EXPECT_EQ(index, c.index) << c.path;
  }
}

TEST(DlcNames, FormatGivesTheFolderPrefixAndThreeDigits) {
  char name[64];
  ASSERT_TRUE(CDlcArchiveList::FormatName(5, 3, name, sizeof name));
  EXPECT_STREQ(name, "DL/BGM003.BIN");
  // 1234 is wider than the three-digit minimum and must not be cut.
  ASSERT_TRUE(CDlcArchiveList::FormatName(0, 1234, name, sizeof name));
  EXPECT_STREQ(name, "DL/SCN1234.BIN");
  EXPECT_FALSE(CDlcArchiveList::FormatName(41, 0, name, sizeof name));
  EXPECT_STREQ(name, "");
  CDlcArchiveList::FormatArchivePath(11, name, sizeof name);
  EXPECT_STREQ(name, "DL/LNKWA006.BIN");
}

class DlcScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_heap.Initialize(m_memory.get(), kHeapSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
    SetDlcMergeTarget(&m_tables);
    // Without a scan the list starts empty and the tests decide what it sees.
    ASSERT_TRUE(CDlcArchiveList::Create(&m_heap, false));
    m_list = g_pDlcArchiveList;
  }
  void TearDown() override {
    CDlcArchiveList::Destroy();
    SetDlcMergeTarget(nullptr);
    // Also catches entry blocks that a walk left allocated on one of its early exits.
    EXPECT_EQ(m_heap.GetUsedSize(), 0u);
  }
  void Scan(u32 archive, const std::vector<u8>& bytes) {
    // The reader and the bytes are needed during the call alone, since the list stores positions.
    test::CDlcMemoryReader reader(bytes.data(), bytes.size());
    m_list->ScanArchive(archive, &reader, bytes.size());
  }

  static constexpr u64 kHeapSize = u64{4} << 20;
  // Declared before m_heap, so it is destroyed after the heap that uses it.
  std::unique_ptr<u8[]> m_memory{new u8[kHeapSize]};
  CMemoryAllocator m_heap;
  test::CFakeDlcTables m_tables;
  CDlcArchiveList* m_list = nullptr;
};

std::vector<u8> Filled(size_t n, u8 first) {
  std::vector<u8> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<u8>(first + i);
  return v;
}

TEST_F(DlcScan, RegistersItemsOfNestedTablesOnce) {
  const DlcItem nested{40, 0, {}, {{7, 1, Filled(40, 1), {}}, {5, 3, Filled(10, 2), {}}}};
  // The key (5, 3) occurs twice, with 20 bytes at the top and 10 bytes in the nested table. The
  // top entry comes first and is kept, so the three items are (5, 3), (7, 1) and (8, 12).
  Scan(2, BuildDlcArchive({{5, 3, Filled(20, 3), {}}, nested, {60, 1, {1}, {}}, {8, 12, {}, {}}}));
  EXPECT_EQ(m_list->GetItemCount(), 3u);
  const DlcArchiveItem* music = m_list->Find(5, 3);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->size, 20u);  // the first one met
  EXPECT_EQ(music->archive, 2u);
  EXPECT_TRUE(m_list->HasArchive(7, 1));
  EXPECT_TRUE(m_list->HasArchive(8, 12));  // an empty item still counts
  EXPECT_FALSE(m_list->HasArchive(40, 0));  // tables are not items
  EXPECT_FALSE(m_list->HasArchive(60, 1));  // no such kind
}

TEST_F(DlcScan, MergesOneRecordFromTheSamePositionAndShortNames) {
  // An "FXR" item is an image of the whole table: record index + 67 is taken.
  std::vector<u8> fxr(20 * 100, 0);
  // Each byte holds its record number, so a merged record shows which position it was taken from.
  for (size_t i = 0; i < fxr.size(); ++i) fxr[i] = static_cast<u8>(i / 20);
  std::vector<u8> fxi(8 * 40, 0x11);
  std::vector<u8> sth31(31, 'a');
  std::vector<u8> stc49(49, 'c');
  std::vector<u8> stm32(32, 'm');
  Scan(0, BuildDlcArchive({{25, 2, fxr, {}},
                           {31, 9, fxi, {}},   // record 39: the last of the table
                           {31, 10, fxi, {}},  // record 40: past the table
                           {34, 1, sth31, {}},
                           {37, 2, stc49, {}},
                           {38, 3, stm32, {}},
                           {39, 10, {'x'}, {}},  // name 10: past the table
                           {26, 0, Filled(12 * 161, 0), {}},  // too short for record 162
                           {4, 0, {}, {}}}));
  // Index 2 + 67 = 69 in both the image and the table; the neighbour, 68, must keep its fill.
  EXPECT_EQ(m_tables.Record(25, 69), std::vector<u8>(20, 69));
  EXPECT_EQ(m_tables.Record(25, 68), std::vector<u8>(20, 0xAA));
  // Index 9 + 30 = 39. Index 10 would be record 40 in a table of 40.
  EXPECT_EQ(m_tables.Record(31, 39), std::vector<u8>(8, 0x11));
  const auto& sth = m_tables.Table(34);
  // Name 1 of 32-byte records starts at byte 32; 31 letters and the terminator fill it exactly.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sth.data() + 32)), std::string(31, 'a'));
  const auto& stc = m_tables.Table(37);
  // Name 2 of 50-byte records starts at byte 100.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stc.data() + 100)), std::string(49, 'c'));
  EXPECT_EQ(m_tables.Record(38, 3), std::vector<u8>(32, 0xAA));  // 32 bytes: no room for the end
  // Record 162 ends at 163 x 12 = 1956 bytes, but the image has 161 x 12 = 1932.
  EXPECT_EQ(m_tables.Table(26), std::vector<u8>(12 * 200, 0xAA));
  EXPECT_EQ(m_tables.Table(39), std::vector<u8>(32 * 10, 0xAA));
  EXPECT_EQ(m_tables.onlinePassFlags, 1);
  EXPECT_EQ(m_list->GetItemCount(), 0u);  // merged items are not registered
}

// Puts a u32 / u64 into an archive image.
void Put32(std::vector<u8>& v, size_t at, u32 value) { std::memcpy(v.data() + at, &value, 4); }
void Put64(std::vector<u8>& v, size_t at, u64 value) { std::memcpy(v.data() + at, &value, 8); }

TEST_F(DlcScan, MalformedTablesEndTheWalkSafely) {
  // Entry 0 points at the archive's own table, entry 1 at a nested table
  // whose entry points back at its parent; entry 2 is a good item.
  std::vector<u8> image = BuildDlcArchive({{40, 0, {}, {{5, 1, {1}, {}}}}, {40, 0, {}, {{5, 2, {2}, {}}}},
                                           {5, 9, Filled(16, 0), {}}});
  // Entries begin after the 16-byte header and start with the block number, so block 0 leads back
  // to offset 0.
  Put64(image, 16, 0);  // entry 0: the archive's table again
  const u64 nested = 0;
  u64 start;
  // The second entry lies 24 bytes after the first; its start block locates the nested table.
  std::memcpy(&start, image.data() + 16 + 24, 8);
  // Start block times the block size of 16 gives the nested table, and 16 more skips its header.
  const size_t child = start * 16 + 16;  // the nested table's first entry
  Put64(image, child, nested);           // back to the top table
  // The kind field sits 8 bytes into the entry. Turning the item (5, 2) into a table is why that
  // key must be missing later.
  Put32(image, child + 8, 40);
  Scan(0, image);
  // Both loops are cut at the repeated table, and the walk still reaches the entry after them.
  EXPECT_TRUE(m_list->HasArchive(5, 9));
  EXPECT_FALSE(m_list->HasArchive(5, 2));

  struct Case {
    const char* what;
    void (*spoil)(std::vector<u8>&);
  };
  // Byte 4 is the count, 8 the block size, 16 the first entry's start block and 32 its size.
  // Cutting to 30 bytes leaves the header but only 14 of the entry's 24 bytes.
  const Case cases[] = {
      {"count past the file", [](std::vector<u8>& v) { Put32(v, 4, 0x7FFFFFFF); }},
      {"negative count", [](std::vector<u8>& v) { Put32(v, 4, 0x80000000); }},
      {"zero block size", [](std::vector<u8>& v) { Put32(v, 8, 0); }},
      {"negative block size", [](std::vector<u8>& v) { Put32(v, 8, 0xFFFFFFF0); }},
      {"start block overflow", [](std::vector<u8>& v) { Put64(v, 16, ~u64{0} / 8); }},
      {"item past the file", [](std::vector<u8>& v) { Put32(v, 32, 1000); }},
      {"cut short", [](std::vector<u8>& v) { v.resize(30); }},
  };
  for (const Case& c : cases) {
    // A fresh image for each case, so that one defect at a time is tested.
    std::vector<u8> bad = BuildDlcArchive({{6, 1, Filled(8, 0), {}}});
    c.spoil(bad);
    Scan(1, bad);
    EXPECT_FALSE(m_list->HasArchive(6, 1)) << c.what;
  }
  EXPECT_TRUE(m_tables.Untouched());
}

TEST_F(DlcScan, NestingDeeperThanTheLimitIsNotWalked) {
  // Each turn wraps the item in one more table, so `levels` tables lie between the archive's table
  // and the item.
  auto nest = [](DlcItem item, u32 levels) {
    for (u32 i = 0; i < levels; ++i) item = DlcItem{40, 0, {}, {item}};
    return item;
  };
  // The innermost table is at depth 8, the last one walked; with one more level it is at depth 9
  // and its item stays unknown.
  Scan(0, BuildDlcArchive({nest({5, 100, {1}, {}}, kDlcMaxTableDepth)}));
  EXPECT_TRUE(m_list->HasArchive(5, 100));
  Scan(1, BuildDlcArchive({nest({5, 101, {1}, {}}, kDlcMaxTableDepth + 1)}));
  EXPECT_FALSE(m_list->HasArchive(5, 101));
}

TEST_F(DlcScan, RegistersAtMost3000Items) {
  std::vector<DlcItem> items;
  // Distinct indexes keep the duplicate check out of play, so the capacity alone limits the count.
  for (u32 i = 0; i < kDlcMaxItems + 5; ++i) items.push_back({6, i, {}, {}});
  Scan(0, BuildDlcArchive(items));
  EXPECT_EQ(m_list->GetItemCount(), kDlcMaxItems);
  // Indexes 0 to 2999 fill the list; 3000 is the first one dropped.
  EXPECT_TRUE(m_list->HasArchive(6, kDlcMaxItems - 1));
  EXPECT_FALSE(m_list->HasArchive(6, kDlcMaxItems));
}

}  // namespace
}  // namespace orgl
