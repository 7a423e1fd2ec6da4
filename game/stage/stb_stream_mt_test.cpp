// The stage-file stream and its "CSTBDecompress" thread, and the stage's file
// reader over two such streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/test_system.h"
#include "game/stage/stage_file_reader.h"
#include "game/stage/stage_test_support.h"
#include "game/stage/stb_stream.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/zlib_blocks.h"

namespace {

constexpr u32 kBlock = kSTBBlockSize;
constexpr u32 kFile = 6300;

// The fixed seed gives the same bytes on each run. Random bytes hardly deflate, so a full block
// stays near 2,097,152 bytes when compressed and needs three input chunks of 983,040.
std::vector<u8> RandomBytes(size_t size, u32 seed) {
  std::mt19937 rng(seed);
  std::vector<u8> out(size);
  for (auto& b : out) b = static_cast<u8>(rng());
  return out;
}

// Streams keep raw pointers to m_entries and m_window, so a stream must be destroyed before the
// fixture. Tests hold their streams as locals for that reason.
class StbStreamTest : public ::testing::Test {
 protected:
  StbStreamTest() : m_system(orgl::S_FILE_SYSTEM_CONFIG{}, u64{48} << 20), m_window(kBlock) {}

  // The entry is stored first because the stream's constructor already reads the header from it.
  // Streams opened here share one window and one file id, so once a second one is open, the first
  // must not be relied on.
  std::unique_ptr<CSTBDecompress> Open(std::vector<u8> entry) {
    m_entries.Set(kFile, std::move(entry));
    return std::make_unique<CSTBDecompress>(kFile, m_window.data(), kBlock, &m_entries);
  }

  orgl::test::CTestSystem m_system;
  stage_test::CMemoryStageEntryReader m_entries;
  std::vector<u8> m_window;
};

// Two blocks and a short third of data that compress like game data.
const std::vector<u8>& Data() {
  // Built once per process and shared by the tests: 2 * 2,097,152 + 300,000 = 4,494,304 bytes, so
  // block 2 is the short one. A test that edits the file must work on a copy.
  static const std::vector<u8> data = talv::fixtures::SampleContent(2 * kBlock + 300000, 7);
  return data;
}
const std::vector<u8>& DataFile() {
  static const std::vector<u8> file = talv::fixtures::WriteStageFile(Data());
  return file;
}

TEST_F(StbStreamTest, ReadsServeTheUnpackedBytes) {
  struct Case {
    const char* name;
    u32 offset;
    u32 count;
    u32 expected;
  };
  const u32 size = static_cast<u32>(Data().size());
  const Case cases[] = {
      {"within block 0", 1000, 5000, 5000},
      {"across blocks 0 and 1", kBlock - 777, 5000, 5000},
      {"across all three", 100, size - 200, size - 200},
      {"the last bytes", size - 50, 200, 50},
      {"at the size", size, 10, 0},
      {"beyond the size", size + 5000, 10, 0},
      {"count 0", 10, 0, 0},
  };
  auto stream = Open(DataFile());
  ASSERT_EQ(stream->GetSize(), size);
  // One stream serves the cases in order, so the window also has to move backwards: the second
  // case ends in block 1 and the third starts again in block 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra byte is a guard. A read cut short at the end of the data must leave the rest of
    // the buffer alone: with 200 bytes wanted and 50 there, out[50] still holds 0xEE.
    std::vector<u8> out(c.count + 1, 0xEE);
    ASSERT_EQ(stream->ReadAt(out.data(), c.offset, c.count), c.expected);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.expected, Data().begin() + c.offset));
    EXPECT_EQ(out[c.expected], 0xEE);
  }
}

TEST_F(StbStreamTest, AReadInsideTheWindowLoadsNothing) {
  auto stream = Open(DataFile());
  u8 out[64];
  // Brings block 1 into the window. The later reads touch its last 64 bytes, which end exactly at
  // 2 * kBlock, and its first byte, so neither edge may count as a miss.
  ASSERT_EQ(stream->ReadAt(out, kBlock + 10, 64), 64u);
  const u32 loads = stream->GetBlockLoadCount();
  // Counting entry reads as well as block loads also catches input fetched without a block being
  // inflated.
  const u32 reads = m_entries.GetReadCount();
  ASSERT_EQ(stream->ReadAt(out, 2 * kBlock - 64, 64), 64u);
  ASSERT_EQ(stream->ReadAt(out, kBlock, 1), 1u);
  EXPECT_EQ(stream->GetBlockLoadCount(), loads);
  EXPECT_EQ(m_entries.GetReadCount(), reads);
  EXPECT_EQ(out[0], Data()[kBlock]);
}

// Incompressible blocks take several input chunks each.
TEST_F(StbStreamTest, BlocksOfSeveralInputChunksInflateWhole) {
  // Block 0 takes the path of several chunks, while block 1 unpacks to just 4,096 bytes, so the
  // second load has to stop well short of a full window.
  const std::vector<u8> data = RandomBytes(kBlock + 4096, 3);
  auto stream = Open(talv::fixtures::WriteStageFile(data));
  std::vector<u8> out(data.size());
  ASSERT_EQ(stream->ReadAt(out.data(), 0, static_cast<u32>(out.size())), out.size());
  EXPECT_EQ(out, data);
}

TEST_F(StbStreamTest, ALastRecordCutShortYieldsWhatInflated) {
  const std::vector<u8> data = RandomBytes(kBlock + 200000, 5);
  talv::fixtures::StageFileOptions options;
  // The last record holds about 200,000 barely compressed bytes, so cutting 50,000 leaves input
  // for roughly 150,000. The check below asks for 100,000 of them, which leaves a margin for what
  // the inflater had not yet put out.
  options.cutTail = 50000;
  auto stream = Open(talv::fixtures::WriteStageFile(data, options));
  // The 0xEE fill proves that the zeros at the end were written by the stream and were not there
  // before.
  std::vector<u8> out(data.size(), 0xEE);
  // Input that merely ends early is not a failed block: the full count is returned and the size
  // stays, unlike the failures in the next test.
  ASSERT_EQ(stream->ReadAt(out.data(), 0, static_cast<u32>(out.size())), out.size());
  EXPECT_EQ(stream->GetSize(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + kBlock + 100000, out.begin()));
  // What could not be inflated reads as zeros.
  EXPECT_TRUE(std::all_of(out.end() - 1000, out.end(), [](u8 b) { return b == 0; }));
}

// Each way a block can fail: a read that needs it returns 0 with the
// outstanding part zeroed, and the stream reads as empty from then on.
TEST_F(StbStreamTest, AFailedBlockEmptiesTheStream) {
  struct Case {
    const char* name;
    // Null marks the case that leaves the file intact and makes the entry reader fail instead.
    void (*edit)(std::vector<u8>* file, stage_test::CMemoryStageEntryReader* entries);
  };
  // The edited cases damage block 1 and leave block 0 readable. The block table starts at header
  // word 3, so word 4 is the offset of block 1.
  const Case cases[] = {
      {"corrupt deflate data",
       [](std::vector<u8>* file, stage_test::CMemoryStageEntryReader*) {
         talv::fixtures::StageFileOptions options;
         options.corruptBlock = 1;
         *file = talv::fixtures::WriteStageFile(Data(), options);
       }},
      {"record offset beyond the entry",
       [](std::vector<u8>* file, stage_test::CMemoryStageEntryReader*) {
         talv::fixtures::SetStageFileHeaderWord(file, 4, static_cast<u32>(file->size()));
       }},
      {"record offset inside the header",
       [](std::vector<u8>* file, stage_test::CMemoryStageEntryReader*) {
         talv::fixtures::SetStageFileHeaderWord(file, 4, 0);
       }},
      {"a stream that asks for a dictionary",
       [](std::vector<u8>* file, stage_test::CMemoryStageEntryReader*) {
         // The added 4 skips the record's leading u32 and lands on the first byte of the zlib
         // stream. 0x78BB is 30,907 = 31 * 997, so the zlib header check passes and inflation gets
         // as far as asking for the dictionary.
         const u32 at = talv::fixtures::StageFileHeaderWord(*file, 4) + 4;
         (*file)[at] = 0x78;
         (*file)[at + 1] = 0xBB;  // FDICT, with a valid check
       }},
      {"an archive read failing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> file = DataFile();
    stage_test::CMemoryStageEntryReader entries;
    if (c.edit) c.edit(&file, &entries);
    entries.Set(kFile, file);
    CSTBDecompress stream(kFile, m_window.data(), kBlock, &entries);
    std::vector<u8> out(5000, 0xEE);
    ASSERT_EQ(stream.ReadAt(out.data(), 100, 10), 10u);  // block 0 is sound
    // Reads may fail only from here on, since the header and block 0 had to come through the same
    // reader.
    if (!c.edit) entries.FailFurtherReads();
    // The first 1,000 bytes lie in block 0 and the other 4,000 in block 1. The result is 0 and not
    // 1,000, and the zeroed part starts at out[1000].
    EXPECT_EQ(stream.ReadAt(out.data(), kBlock - 1000, 5000), 0u);
    EXPECT_TRUE(std::all_of(out.begin() + 1000, out.end(), [](u8 b) { return b == 0; }));
    EXPECT_EQ(stream.GetSize(), 0u);
    // This range was readable before the failure; it shows that the stream does not recover by
    // going back to a good block.
    EXPECT_EQ(stream.ReadAt(out.data(), 100, 10), 0u);
  }
}

// A block that would inflate past the window is a data error, not a write
// beyond it; so is a size that needs more than 500 blocks.
TEST_F(StbStreamTest, BlocksThatDoNotFitFail) {
  // One zlib stream that unpacks to 5,000 bytes more than the window holds, under a header that
  // claims exactly one block.
  const std::vector<u8> big = talv::fixtures::SampleContent(kBlock + 5000, 2);
  uLongf length = compressBound(static_cast<uLong>(big.size()));
  std::vector<u8> stream(length);
  // compress2 takes the buffer's capacity in length and replaces it with the compressed size,
  // which is what gets copied into the file below.
  ASSERT_EQ(compress2(stream.data(), &length, big.data(), static_cast<uLong>(big.size()), 1), Z_OK);
  // The header is followed by four zero bytes, the u32 in front of the block's zlib stream, so the
  // record starts at offset 2,012.
  std::vector<u8> file(kSTBHeaderSize + 4, 0);
  file.insert(file.end(), stream.begin(), stream.begin() + static_cast<long>(length));
  talv::fixtures::SetStageFileHeaderWord(&file, 1, kBlock);
  talv::fixtures::SetStageFileHeaderWord(&file, 3, kSTBHeaderSize);
  {
    auto s = Open(file);
    u8 out[16];
    EXPECT_EQ(s->ReadAt(out, 0, 16), 0u);
    EXPECT_EQ(s->GetSize(), 0u);
  }
  std::vector<u8> huge = DataFile();
  // The claimed size would need 2,048 blocks. Opening and reading block 0 still work; the failure
  // comes with block 500, whose offset would be word 3 + 500 = 503, one past the 503 header words.
  talv::fixtures::SetStageFileHeaderWord(&huge, 1, 0xFFFFFFFFu);
  auto s = Open(huge);
  u8 out[16];
  EXPECT_EQ(s->ReadAt(out, 0, 16), 16u);
  EXPECT_EQ(s->ReadAt(out, kSTBMaxBlocks * kBlock + 5, 16), 0u);
  EXPECT_EQ(s->GetSize(), 0u);
}

TEST_F(StbStreamTest, EntriesWithoutAHeaderReadAsEmpty) {
  auto missing = Open({});
  u8 out[4];
  EXPECT_EQ(missing->GetSize(), 0u);
  EXPECT_EQ(missing->ReadAt(out, 0, 4), 0u);
  // Shorter than a header: the stored size stands, block 0 leads nowhere.
  auto tiny = Open(std::vector<u8>(100, 1));
  EXPECT_EQ(tiny->GetSize(), 100u);
  EXPECT_EQ(tiny->ReadAt(out, 0, 4), 0u);
  EXPECT_EQ(tiny->GetSize(), 0u);
}

TEST_F(StbStreamTest, StreamsThatNeverReadStopTheirThreads) {
  // Opening reads the header but inflates nothing. Destruction has to wake a thread still waiting
  // for its first job, so a mistake there shows up as a hang and not as a failed expectation.
  for (int i = 0; i < 4; ++i) {
    auto stream = Open(DataFile());
    EXPECT_EQ(stream->GetBlockLoadCount(), 0u);
  }
}

TEST_F(StbStreamTest, TheFileReaderOpensBothFilesOfAStage) {
  using talv::fixtures::BuildSectionTable;
  const std::vector<u8> header = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<u8> riverSection = BuildSectionTable({{9, 9}, {8}});
  // Six sections: 0 is the header block, 2 and 3 are nested tables, and 1, 4 and 5 are empty. An
  // empty section counts as absent, and so does index 6 past the end.
  const std::vector<u8> objects =
      BuildSectionTable({header, {}, BuildSectionTable({{}, {}}), riverSection, {}, {}});
  const u32 stage = 65, variant = 3;
  stage_test::CMemoryStageEntryReader entries;
  entries.Set(GetStageFileId(stage, variant), talv::fixtures::WriteStageFile(objects));
  // The two-byte terrain file has a size unlike that of the object file, so the last size check
  // also shows that the two were not swapped.
  entries.Set(GetStageTerrainFileId(stage, variant), talv::fixtures::WriteStageFile({1, 2}));
  SStageFileReaderDesc desc;
  desc.allocator = m_system.Get()->GetAllocator();
  desc.workAllocator = desc.allocator;
  desc.stage = stage;
  desc.variant = variant;
  desc.entryReader = &entries;
  CStageFileReader* reader = CStageFileReader::Create(desc);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->HasObjectSection(0));
  EXPECT_FALSE(reader->HasObjectSection(1));
  EXPECT_TRUE(reader->HasObjectSection(3));
  EXPECT_FALSE(reader->HasObjectSection(4));
  EXPECT_FALSE(reader->HasObjectSection(6));
  u32 size = 0;
  void* block = reader->LoadHeaderBlock(&size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::vector<u8>(static_cast<u8*>(block), static_cast<u8*>(block) + size), header);
  // The block belongs to the caller and goes back to the allocator given in the description.
  desc.allocator->Free(block);
  CSTBSectionTable rivers;
  ASSERT_TRUE(reader->OpenObjectSection(3, &rivers));
  ASSERT_EQ(rivers.GetCount(), 2u);
  EXPECT_EQ(rivers.GetSectionSize(0), 2u);
  // Section 1 holds a single byte and is the last one, so the table must end one byte after its
  // start.
  EXPECT_EQ(rivers.GetSectionRange(1).start + 1, rivers.GetEnd());
  EXPECT_FALSE(reader->OpenObjectSection(5, &rivers));
  EXPECT_EQ(reader->GetPair()->GetTerrainFile().GetSize(), 2u);
  CStageFileReader::Destroy(reader);
}

}  // namespace
