/*
 * Checks the pure arithmetic behind archive reads: record id to archive and local index, header
 * and entry parsing, and the planning of a read inside an entry. The tests open no file; headers
 * and entries are built in memory, so sizes such as the file length are plain numbers. Most cases
 * sit on both sides of a limit, so an off-by-one in the tested functions turns one of them red.
 */
#include "engine/core/link_data_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace orgl {
namespace {

TEST(LinkDataIds, MapAcrossTheSixArchivesAndWrapToTheFirst) {
  struct Case {
    u32 id, archive, local;
  };
  // Pairs of ids straddle each boundary: 6260 is the last record of archive 0 and 6261 the first
  // of archive 1. From 18380 on, ids map to archive 0 less 18380, so 24641 gives local 6261 and
  // does not move on to archive 1.
  const Case cases[] = {{0, 0, 0},         {6260, 0, 6260},    {6261, 1, 0},       {6394, 1, 133},
                        {6395, 2, 0},      {7396, 2, 1001},    {7397, 3, 0},       {16747, 3, 9350},
                        {16748, 4, 0},     {17215, 4, 467},    {17216, 5, 0},      {18379, 5, 1163},
                        {18380, 0, 0},     {24640, 0, 6260},   {24641, 0, 6261}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetLinkDataArchiveRecord(c.id), c.archive) << c.id;
    EXPECT_EQ(GetLinkDataLocalIndex(c.id), c.local) << c.id;
  }
}

// The entry count only sizes the buffer and is not written into it, which is why the tests pass
// the count to ReadLinkDataEntry separately.
std::vector<u8> Header(u32 magic, u32 blockSize, u32 entries) {
  std::vector<u8> h(16 + 16 * entries, 0);
  std::memcpy(h.data(), &magic, 4);
  std::memcpy(h.data() + 8, &blockSize, 4);
  return h;
}

TEST(LinkDataHeader, NeedsTheMagicAndBlocksOf2048) {
  EXPECT_TRUE(CheckLinkDataHeader(Header(kLinkDataMagic, 2048, 1).data(), 32));
  EXPECT_FALSE(CheckLinkDataHeader(Header(kLinkDataMagic + 1, 2048, 1).data(), 32));
  EXPECT_FALSE(CheckLinkDataHeader(Header(kLinkDataMagic, 4096, 1).data(), 32));
  // 15 bytes is one short of the fixed 16-byte header that precedes the entries.
  EXPECT_FALSE(CheckLinkDataHeader(Header(kLinkDataMagic, 2048, 1).data(), 15));
  EXPECT_FALSE(CheckLinkDataHeader(nullptr, 32));
}

TEST(LinkDataHeader, EntriesStopAtTheEntryCount) {
  std::vector<u8> h = Header(kLinkDataMagic, 2048, 3);
  const u64 start = 7;
  const u32 stored = 100, unpacked = 300;
  // Entry 2 begins at 16 + 2 * 16 = 48, with the start block at +0, the stored size at +8 and the
  // unpacked size at +12.
  std::memcpy(h.data() + 16 + 32, &start, 8);
  std::memcpy(h.data() + 16 + 40, &stored, 4);
  std::memcpy(h.data() + 16 + 44, &unpacked, 4);
  S_LINK_DATA_ENTRY e{};
  ASSERT_TRUE(ReadLinkDataEntry(h.data(), h.size(), 3, 2, &e));
  EXPECT_EQ(e.startBlock, 7u);
  EXPECT_EQ(e.storedSize, 100u);
  EXPECT_EQ(e.unpackedSize, 300u);
  EXPECT_FALSE(ReadLinkDataEntry(h.data(), h.size(), 3, 3, &e));
  EXPECT_FALSE(ReadLinkDataEntry(h.data(), h.size() - 1, 3, 2, &e));  // header cut short
}

TEST(LinkDataPlan, KeepsEveryReadInsideTheEntryAndTheFile) {
  const S_LINK_DATA_ENTRY raw{2, 1000, 0};
  const S_LINK_DATA_ENTRY packed{2, 600, 5000};
  // The file ends exactly on the last byte of raw: two blocks of 2048, then 1000 bytes.
  const u64 file = 2 * 2048 + 1000;
  struct Case {
    const char* what;
    S_LINK_DATA_ENTRY entry;
    u64 fileSize, offset, size;
    bool inflate, ok;
  };
  // The overflow rows need checks that do not wrap: ~0 + 2 wraps to 1, and the huge start block
  // times 2048 wraps to 2^64 - 2048, which would seem to fit the file.
  const Case cases[] = {
      {"raw whole", raw, file, 0, 1000, false, true},
      {"raw tail", raw, file, 999, 1, false, true},
      {"raw past the entry", raw, file, 999, 2, false, false},
      {"raw offset overflow", raw, file, ~u64{0}, 2, false, false},
      {"empty", raw, file, 0, 0, false, false},
      {"inflating a raw entry", raw, file, 0, 1000, true, false},
      {"entry past the file", raw, file - 1, 0, 10, false, false},
      {"start past the file", S_LINK_DATA_ENTRY{100, 1, 0}, file, 0, 1, false, false},
      {"start block overflow", S_LINK_DATA_ENTRY{~u64{0} / 1024, 1, 0}, ~u64{0}, 0, 1, false, false},
      {"unpacked whole", packed, file, 0, 5000, true, true},
      {"unpacked part", packed, file, 4000, 1000, true, true},
      {"unpacked past the end", packed, file, 4000, 1001, true, false},
      {"compressed too small", S_LINK_DATA_ENTRY{2, 7, 5000}, file, 0, 10, true, false},
  };
  for (const Case& c : cases) {
    S_LINK_DATA_READ plan{};
    EXPECT_EQ(PlanLinkDataRead(c.entry, c.fileSize, c.offset, c.size, c.inflate, &plan), c.ok) << c.what;
  }
  S_LINK_DATA_READ plan{};
  ASSERT_TRUE(PlanLinkDataRead(raw, file, 10, 20, false, &plan));
  EXPECT_EQ(plan.fileOffset, 2u * 2048 + 10);
  EXPECT_EQ(plan.size, 20u);
  ASSERT_TRUE(PlanLinkDataRead(packed, file, 4000, 1000, true, &plan));
  EXPECT_EQ(plan.fileOffset, 2u * 2048);  // the whole stored entry is read, then 4000 unpacked bytes skipped
  EXPECT_EQ(plan.skip, 4000u);
  EXPECT_EQ(plan.storedSize, 600u);
  EXPECT_EQ(plan.unpackedTotal, 5000u);
}

TEST(LinkDataPlan, CompressedBytesMustStartWithTheirTotal) {
  u8 stored[8] = {0x88, 0x13, 0, 0, 0, 0, 0, 0};  // total 5000, end mark
  EXPECT_TRUE(CheckCompressedPrefix(stored, 8, 5000, 4000, 1000));
  // An expected total of 0 accepts whatever total the prefix holds, and the range is then checked
  // against that 5000.
  EXPECT_TRUE(CheckCompressedPrefix(stored, 8, 0, 0, 5000));
  EXPECT_FALSE(CheckCompressedPrefix(stored, 8, 4999, 0, 10));
  EXPECT_FALSE(CheckCompressedPrefix(stored, 8, 0, 4000, 1001));
  EXPECT_FALSE(CheckCompressedPrefix(stored, 7, 5000, 0, 10));
}

TEST(LinkDataNames, BlockCompressedFilesEndInZl) {
  // The match is case-sensitive, applies to the end of the name only, and needs more than the bare
  // suffix.
  EXPECT_TRUE(IsZlibBlockFileName("Data/UI/panel.ZL_"));
  EXPECT_FALSE(IsZlibBlockFileName("Data/UI/panel.zl_"));
  EXPECT_FALSE(IsZlibBlockFileName("panel.ZL_.bin"));
  EXPECT_FALSE(IsZlibBlockFileName("ZL_"));
  EXPECT_FALSE(IsZlibBlockFileName(nullptr));
}

}  // namespace
}  // namespace orgl
