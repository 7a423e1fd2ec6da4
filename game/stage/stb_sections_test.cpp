// Section tables, section streams and the stage file ids.
#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_sections.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/stage_file.h"

namespace {

using talv::fixtures::BuildSectionTable;

// Claims more bytes than it serves: every read that reaches past the real
// bytes comes back short.
class CShortSource final : public ISTBSource {
 public:
  // The claimed size is what the table's range check sees, so the missing bytes only show once
  // they are read.
  CShortSource(std::vector<u8> bytes, u32 claimed) : m_inner(std::move(bytes)), m_claimed(claimed) {}
  u32 ReadAt(u8* destination, u32 offset, u32 count) override { return m_inner.ReadAt(destination, offset, count); }
  u32 GetSize() const override { return m_claimed; }

 private:
  stage_test::CVectorSTBSource m_inner;
  u32 m_claimed;
};

TEST(StbSectionTable, SectionsCutTheRangeInOrderAndTheLastEndsAtTheRangeEnd) {
  const std::vector<u8> table = BuildSectionTable({{1, 2, 3}, {}, {4, 5}});
  std::vector<u8> bytes(7, 0xAA);  // the range starts 7 bytes in, with 5 more after it
  bytes.insert(bytes.end(), table.begin(), table.end());
  bytes.insert(bytes.end(), 5, 0xBB);
  stage_test::CVectorSTBSource source(bytes);
  // The header takes 4 + 3 * 4 = 16 bytes, so the offsets are 16, 19 and 19 in a range of 21:
  // section 1 is empty and section 2 has the last 2 bytes. The start of 7 catches a lookup that
  // takes offsets from the source's beginning.
  CSTBSectionTable t(&source, 7, static_cast<u32>(table.size()));
  ASSERT_TRUE(t.ReadInline(CSTBSectionTable::kNestedRoom));
  ASSERT_EQ(t.GetCount(), 3u);
  EXPECT_TRUE(t.HasSection(0));
  EXPECT_FALSE(t.HasSection(1));
  EXPECT_TRUE(t.HasSection(2));
  EXPECT_FALSE(t.HasSection(3));
  const STBSectionRange last = t.GetSectionRange(2);
  EXPECT_EQ(last.start + last.size, 7 + table.size());
  CTestHeap heap;
  u32 size = 0;
  u8* block = static_cast<u8*>(t.LoadSection(2, &heap, &size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<u8>(block, block + size), (std::vector<u8>{4, 5}));
  heap.Free(block);
  EXPECT_EQ(t.LoadSection(1, &heap), nullptr);

  CSTBSectionStream stream(last);
  u8 out[4] = {};
  // The 1 is a place in `out`, not in the stream. The 4 bytes asked for are cut to the 2 left
  // before any are written, so the read stays inside `out`.
  EXPECT_EQ(stream.Read(out, 1, 4), 2u);
  EXPECT_EQ(out[1], 4);
  // The source goes on with 0xBB bytes here, so it is the section's end that stops the stream.
  EXPECT_EQ(stream.ReadByte(out), 0u);
  EXPECT_EQ(stream.Skip(3), 0u);
}

TEST(StbSectionTable, TablesOverBadDataHaveNoSections) {
  struct Case {
    const char* name;
    std::vector<u8> bytes;
    u32 start, size;
    u32 room;
  };
  std::vector<u8> descending = BuildSectionTable({{1}, {2}, {3}});
  // Byte 8 holds the second offset. The first is 16, just past the header, so 2 breaks the order.
  talv::fixtures::PutAt<u32>(&descending, 8, 2);
  std::vector<u8> pastEnd = BuildSectionTable({{1}, {2}});
  talv::fixtures::PutAt<u32>(&pastEnd, 8, 100);
  std::vector<u8> hugeCount = BuildSectionTable({{1}});
  // Times 4 this count is 0 in 32 bits, so a check that multiplied it would let it through.
  talv::fixtures::PutAt<u32>(&hugeCount, 0, 0x40000000);
  const std::vector<u8> five = BuildSectionTable({{1}, {2}, {3}, {4}, {5}});
  const Case cases[] = {
      {"range beyond the source", BuildSectionTable({{1}}), 0, 100, 4},
      {"range shorter than a count", {1, 0}, 0, 2, 4},
      {"descending offsets", descending, 0, static_cast<u32>(descending.size()), 4},
      {"an offset beyond the range", pastEnd, 0, static_cast<u32>(pastEnd.size()), 4},
      {"a count beyond the range", hugeCount, 0, static_cast<u32>(hugeCount.size()), 10},
      {"a count beyond the inline room", five, 0, static_cast<u32>(five.size()), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stage_test::CVectorSTBSource source(c.bytes);
    CSTBSectionTable t(&source, c.start, c.size);
    // ReadInline returns true when the constructor has already set the count to 0, as for the
    // range beyond the source, and false when it rejects the table itself, as for the descending
    // offsets. Both are fine as long as no section is left.
    EXPECT_FALSE(t.ReadInline(c.room) && t.GetCount() != 0);
    EXPECT_EQ(t.GetCount(), 0u);
    EXPECT_FALSE(t.HasSection(0));
  }
  // The same five sections fit the top table's room.
  stage_test::CVectorSTBSource source(five);
  CSTBSectionTable top(&source);
  ASSERT_TRUE(top.ReadInline(CSTBSectionTable::kTopRoom));
  EXPECT_EQ(top.GetCount(), 5u);
}

TEST(StbSectionTable, NestedTablesAndAllocatedTables) {
  const std::vector<u8> inner = BuildSectionTable({{1, 1, 1}, {2, 2}});
  const std::vector<u8> outer = BuildSectionTable({{9}, inner});
  stage_test::CVectorSTBSource source(outer);
  CSTBSectionTable top(&source);
  ASSERT_TRUE(top.ReadInline(CSTBSectionTable::kTopRoom));
  CSTBSectionTable sub;
  top.OpenSubTable(1, &sub);
  ASSERT_EQ(sub.GetCount(), 2u);
  // 12 is the inner header, 4 + 2 * 4, and 15 comes after its 3-byte section. The inner table
  // starts at byte 13 of the source, so sections need no alignment.
  EXPECT_EQ(sub.GetSectionRange(0).start - sub.GetStart(), 12u);
  EXPECT_EQ(sub.GetSectionRange(1).start - sub.GetStart(), 15u);
  EXPECT_EQ(sub.GetSectionSize(1), 2u);

  CTestHeap heap;
  CSTBSectionTable* created = CSTBSectionTable::Create(top.GetSectionRange(1), &heap);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetCount(), 2u);
  CSTBSectionTable::Destroy(created);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  heap.FailAfter(1);  // the table, not its offsets
  EXPECT_EQ(CSTBSectionTable::Create(top.GetSectionRange(1), &heap), nullptr);
  // The table's own block was allocated before its offsets failed and has to be given back.
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

TEST(StbSectionTable, LoadSectionOnAShortReadReturnsNull) {
  const std::vector<u8> table = BuildSectionTable({{1, 2}, std::vector<u8>(50, 3)});
  // The table is 12 + 2 + 50 = 64 bytes, of which 54 are served. Section 0 ends at byte 14 and
  // still loads; section 1 runs to byte 64 and comes back short.
  CShortSource source(std::vector<u8>(table.begin(), table.end() - 10), static_cast<u32>(table.size()));
  CSTBSectionTable t(&source);
  ASSERT_TRUE(t.ReadInline(CSTBSectionTable::kNestedRoom));
  CTestHeap heap;
  EXPECT_EQ(t.LoadSection(1, &heap), nullptr);
  // The block is allocated before the read, so the failed load has to free it.
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  void* first = t.LoadSection(0, &heap);
  EXPECT_NE(first, nullptr);
  heap.Free(first);
}

TEST(StageFileId, ObjectAndTerrainFilesOfEachStageAndVariant) {
  struct Case {
    u32 stage, variant, id;
  };
  // Stage 4 has an entry for variant 3 only, so variant 2 gives 6261 + 8 = 6269. Variant 5 of
  // stage 19 counts as 0 and finds 6375; variant 7 of stage 69 gives 6395 + 18 = 6413. Past stage
  // 120 the id is that of stage 0.
  const Case cases[] = {
      {4, 3, 6367}, {4, 2, 6269}, {19, 0, 6375}, {19, 5, 6375}, {50, 3, 6393}, {59, 1, 6379},
      {60, 0, 6395}, {65, 2, 6415}, {65, 3, 6425}, {69, 7, 6413}, {70, 2, 6433}, {74, 3, 6449},
      {72, 1, 6429}, {75, 0, 6449}, {120, 3, 6539}, {121, 0, 6261}, {131, 0, 6261},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " variant " << c.variant);
    EXPECT_EQ(GetStageFileId(c.stage, c.variant), c.id);
    EXPECT_EQ(GetStageTerrainFileId(c.stage, c.variant), c.id + 1);
  }
}

}  // namespace
