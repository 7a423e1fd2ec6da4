// The block-compressed stream with its inflater workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/file_input_stream.h"
#include "engine/core/file_system.h"
#include "engine/core/test_system.h"
#include "engine/core/zlib_block_stream.h"
#include "platform/file.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/temp_dir.h"

namespace {

using orgl::CByteArrayInputStream;
using talv::fixtures::EncodeZlibBlocks;
using talv::fixtures::SampleContent;
using talv::fixtures::ZlibBlockOffsets;

// Serves both as the block size given to Create and as the maximum block output given to Open.
// Every block but the last has to inflate to exactly this many bytes, or the stream fails.
constexpr u32 M = 32768;

// A byte-array source over its own copy, counting its closes.
class Source : public CByteArrayInputStream {
 public:
  // Opens on m_bytes, not on the parameter, which has already been moved from. The stream keeps
  // only a pointer to its source, so a Source has to live until the stream is closed, destroyed or
  // opened on another one.
  explicit Source(std::vector<u8> bytes) : m_bytes(std::move(bytes)) { Open(m_bytes.data(), 0, m_bytes.size()); }
  void Close() override {
    ++closes;
    CByteArrayInputStream::Close();
  }
  int closes = 0;

 private:
  std::vector<u8> m_bytes;
};

// Leaves out the leading total because Open takes the first four bytes it reads as a block length.
std::vector<u8> Encode(const std::vector<u8>& data) {
  talv::fixtures::ZlibBlockOptions options;
  options.withTotal = false;
  return EncodeZlibBlocks(data, options);
}

// Little-endian, the order in which the stream loads its lengths. The four bytes at the given
// position must already exist.
void PutU32(std::vector<u8>& bytes, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<u8>(v >> (8 * i));
}

// Damages block k's stream (not its length).
void Corrupt(std::vector<u8>& encoded, size_t k) {
  // The offset is that of the block's length field. Starting 6 bytes on leaves the 4 length bytes
  // and the 2-byte zlib header intact, so the block is still fetched normally and only inflating
  // it can fail.
  const size_t at = ZlibBlockOffsets(encoded, false).at(k);
  for (size_t i = at + 6; i < at + 40; ++i) encoded[i] ^= 0x5A;
}

class ZlibBlockStream : public ::testing::TestWithParam<E_ZLIB_INFLATER> {
 protected:
  void SetUp() override {
    ASSERT_NE(m_system.Get(), nullptr);
    ASSERT_TRUE(m_stream.Create(M, 3, nullptr, nullptr));
    // Open copies the choice into the workers, so it has to be made before a test opens its
    // source.
    m_stream.SetInflater(GetParam());
  }

  // Declared before the stream so that it is destroyed after it: the stream's destructor still
  // joins threads and frees memory that came from this system.
  orgl::test::CTestSystem m_system;
  CZlibBlockInputStream m_stream;
};

TEST_P(ZlibBlockStream, RoundTripsInOddPieces) {
  // A short last block, a last block that is exactly full, and a single short block. The first
  // size makes six blocks for three workers, so each worker is used twice.
  for (size_t size : {size_t{5 * M + 1234}, size_t{4 * M}, size_t{100}}) {
    const auto data = SampleContent(size, 7);
    const auto encoded = Encode(data);
    Source source(encoded);
    ASSERT_TRUE(m_stream.Open(&source, M));
    std::vector<u8> out(data.size() + 10);
    // M - 1 and M + 1 move the read position across block boundaries, and 100000 is more than 3 *
    // M = 98304, so one Read can need more blocks than there are workers.
    const u64 pieces[] = {1, 7, 4093, M - 1, M + 1, 100000};
    u64 done = 0;
    for (size_t i = 0; done < data.size(); ++i) {
      const u64 want = std::min<u64>(pieces[i % 6], out.size() - done);
      const u64 n = m_stream.Read(out.data(), done, want);
      // Only the end of the data may shorten a Read. With 100 bytes of data, 8 are done after the
      // first two pieces; the third asks for min(4093, 110 - 8) = 102 and gets 92.
      ASSERT_EQ(n, std::min<u64>(want, data.size() - done));
      done += n;
    }
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    u8 byte = 0;
    EXPECT_EQ(m_stream.Read(out.data(), 0, 10), 0u);
    EXPECT_EQ(m_stream.ReadByte(&byte), 0u);
    EXPECT_FALSE(m_stream.HasFailed());
    m_stream.Close();
    // Close detaches the source, so the Close inside the next Open does not reach it a second
    // time.
    EXPECT_EQ(source.closes, 1);
  }
}

TEST_P(ZlibBlockStream, AFirstLengthOfZeroIsAnEmptyStream) {
  Source source(std::vector<u8>{0, 0, 0, 0});
  ASSERT_TRUE(m_stream.Open(&source, M));
  u8 buffer[8];
  EXPECT_EQ(m_stream.Read(buffer, 0, 8), 0u);
  EXPECT_EQ(m_stream.Skip(8), 0u);
  EXPECT_FALSE(m_stream.HasFailed());
  m_stream.Close();  // before the source goes
}

TEST_P(ZlibBlockStream, OpenRefusals) {
  const auto encoded = Encode(SampleContent(1000, 1));
  Source source(encoded), shortSource(std::vector<u8>{1, 0, 0});
  EXPECT_FALSE(m_stream.Open(nullptr, M));
  EXPECT_FALSE(m_stream.Open(&source, 0));
  EXPECT_FALSE(m_stream.Open(&source, M + 1));
  // Three bytes cannot hold a length, so Open gives up before it attaches the source.
  EXPECT_FALSE(m_stream.Open(&shortSource, M));
  CZlibBlockInputStream notCreated;
  EXPECT_FALSE(notCreated.Open(&source, M));
  // The refusals above check their arguments before reading, so this source still stands at its
  // first length.
  EXPECT_TRUE(m_stream.Open(&source, M));
  m_stream.Close();
}

// Skip lands on the byte a Read of the same count would, passing whole
// blocks in the source: a damaged block there goes unnoticed, which shows it
// was never inflated.
TEST_P(ZlibBlockStream, SkipLandsWhereReadWould) {
  // Thirteen blocks, numbered 0 to 12, the last one 777 bytes long.
  const auto data = SampleContent(12 * M + 777, 3);
  struct Case {
    u64 readFirst;
    u64 skip;
    int damaged;  // a block the skip passes in the source, or -1
  };
  // Open hands out blocks 0 to 2, so only later ones can be passed. {0, 4 * M, 3} is the tightest
  // fit: after block 0, 3 * M remain for the two held blocks and the next one, just enough to
  // leave the worker empty; once blocks 1 and 2 are consumed, block 3 is passed. In {M + 5, 3 * M}
  // too little remains, so every block is inflated. {50, 13 * M, 8} runs past the end, where the
  // final block must be inflated to learn its size.
  const Case cases[] = {
      {0, 1, -1},          {100, M - 100, -1},     {100, 10 * M + 400, 5}, {0, 4 * M, 3},
      {0, 7 * M + 9, 4},   {M + 5, 3 * M, -1},     {0, 12 * M + 700, 6},  {50, 13 * M, 8},
      {3 * M, 2 * M, -1},
  };
  for (const Case& c : cases) {
    auto encoded = Encode(data);
    if (c.damaged >= 0) Corrupt(encoded, static_cast<size_t>(c.damaged));
    Source source(encoded);
    ASSERT_TRUE(m_stream.Open(&source, M));
    std::vector<u8> out(c.readFirst + 1);
    ASSERT_EQ(m_stream.Read(out.data(), 0, c.readFirst), c.readFirst);
    const u64 expected = std::min<u64>(c.skip, data.size() - c.readFirst);
    ASSERT_EQ(m_stream.Skip(c.skip), expected) << c.readFirst << "+" << c.skip;
    const u64 at = c.readFirst + expected;
    std::vector<u8> rest(data.size());
    const u64 n = m_stream.Read(rest.data(), 0, rest.size());
    ASSERT_EQ(n, data.size() - at) << c.readFirst << "+" << c.skip;
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + n, data.begin() + at)) << c.readFirst << "+" << c.skip;
    EXPECT_FALSE(m_stream.HasFailed());
    m_stream.Close();
  }
  // The same damage fails a Read that crosses it.
  auto encoded = Encode(data);
  Corrupt(encoded, 5);
  Source source(encoded);
  ASSERT_TRUE(m_stream.Open(&source, M));
  std::vector<u8> out(data.size());
  // Blocks 0 to 4 are delivered whole, and nothing of block 5.
  EXPECT_EQ(m_stream.Read(out.data(), 0, out.size()), 5u * M);
  EXPECT_TRUE(m_stream.HasFailed());
  m_stream.Close();
}

// Random reads and skips against the plain position arithmetic.
TEST_P(ZlibBlockStream, MixedReadsAndSkipsFollowTheData) {
  const auto data = SampleContent(20 * M + 4321, 9);
  const auto encoded = Encode(data);
  // The generator is shared by all rounds, so each round continues the sequence with different
  // operations, while the fixed seed keeps a run repeatable.
  std::mt19937 rng(77);
  for (int round = 0; round < 6; ++round) {
    Source source(encoded);
    ASSERT_TRUE(m_stream.Open(&source, M));
    u64 at = 0;
    std::vector<u8> out(6 * M);
    while (at < data.size()) {
      // About a third of the counts range up to 6 * M, beyond what three workers hold, so that
      // skips can pass blocks in the source. A count of 0 is possible and must return 0 without
      // moving.
      const u64 count = std::uniform_int_distribution<u64>(0, (rng() % 3 == 0) ? 6 * M : 3000)(rng);
      const u64 expected = std::min<u64>(count, data.size() - at);
      if (rng() % 2) {
        ASSERT_EQ(m_stream.Skip(count), expected) << at;
      } else {
        ASSERT_EQ(m_stream.Read(out.data(), 0, count), expected) << at;
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + expected, data.begin() + at)) << at;
      }
      at += expected;
    }
    EXPECT_EQ(m_stream.Skip(1), 0u);
    m_stream.Close();
  }
}

// Faults in the data end it cleanly, and nothing after a failed block is
// delivered.
TEST_P(ZlibBlockStream, FailedBlocksPoisonTheStream) {
  const auto data = SampleContent(6 * M + 100, 4);
  const auto clean = Encode(data);
  const auto offsets = ZlibBlockOffsets(clean, false);
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    std::vector<u8> delivered;  // what is read before the data ends
    bool failed;
  };
  auto prefix = [&data](u64 n) { return std::vector<u8>(data.begin(), data.begin() + n); };
  std::vector<Case> cases;
  {
    auto bytes = clean;
    Corrupt(bytes, 2);
    cases.push_back({"damaged block", bytes, prefix(2 * M), true});
  }
  // The input buffer is 32768 * 12 / 10 = 39321 rounded up to 39328 bytes, and must hold the block
  // plus the next length, so 39324 is the largest length accepted. In 32 bits 0xFFFFFFFD + 4 would
  // wrap to 1 and pass the check; the stream adds in 64 bits.
  for (u32 length : {39325u, 0xFFFFFFFFu, 0xFFFFFFFDu}) {  // L + 4 above the input buffer, or wrapping
    auto bytes = clean;
    PutU32(bytes, offsets[4], length);
    cases.push_back({"oversized length", bytes, prefix(4 * M), true});
  }
  {  // a short block that is not the last
    const auto head = SampleContent(M, 1);
    auto bytes = Encode(head);
    // Dropping the terminator puts the next sequence's first length where the zero was, which
    // joins the sequences into one. The 100-byte block then has a non-zero length after it, so it
    // counts as non-final and fails for not being full.
    bytes.resize(bytes.size() - 4);
    const auto middle = Encode(SampleContent(100, 3)), last = Encode(SampleContent(M, 2));
    bytes.insert(bytes.end(), middle.begin(), middle.end() - 4);
    bytes.insert(bytes.end(), last.begin(), last.end());
    cases.push_back({"short middle block", bytes, head, true});
  }
  {  // a block inflating past the maximum
    talv::fixtures::ZlibBlockOptions options;
    options.withTotal = false;
    // The first block needs 32868 bytes where the output buffer takes 32768, so nothing is
    // delivered.
    options.blockSize = M + 100;
    cases.push_back({"oversized block", EncodeZlibBlocks(SampleContent(2 * M, 5), options), {}, true});
  }
  {  // without its terminator the last block never arrives
    auto bytes = clean;
    // A block is read together with the length after it. For the last block that read comes back 4
    // bytes short, which counts as the end of the data and not as a failure.
    bytes.resize(bytes.size() - 4);
    cases.push_back({"no terminator", bytes, prefix(6 * M), false});
  }
  {  // cut inside a block
    auto bytes = clean;
    // Keeps block 3's length and 16 bytes of its stream.
    bytes.resize(offsets[3] + 20);
    cases.push_back({"truncated", bytes, prefix(3 * M), false});
  }
  for (const Case& c : cases) {
    Source source(c.bytes);
    ASSERT_TRUE(m_stream.Open(&source, M)) << c.what;
    std::vector<u8> out(data.size() + M);
    const u64 n = m_stream.Read(out.data(), 0, out.size());
    ASSERT_EQ(n, c.delivered.size()) << c.what;
    EXPECT_TRUE(std::equal(c.delivered.begin(), c.delivered.end(), out.begin())) << c.what;
    EXPECT_EQ(m_stream.HasFailed(), c.failed) << c.what;
    // The end is final either way: a failure sets the failed flag, and a source that ran out
    // leaves no next length.
    EXPECT_EQ(m_stream.Read(out.data(), 0, out.size()), 0u) << c.what;
    EXPECT_EQ(m_stream.Skip(10 * M), 0u) << c.what;
    m_stream.Close();
    // A skip stops at the same end (it cannot see damage in blocks it passes).
    Source again(c.bytes);
    ASSERT_TRUE(m_stream.Open(&again, M));
    const u64 skipped = m_stream.Skip(out.size());
    if (c.failed) EXPECT_LE(skipped, data.size()) << c.what;
    else EXPECT_EQ(skipped, c.delivered.size()) << c.what;
    EXPECT_EQ(m_stream.Read(out.data(), 0, 1), 0u) << c.what;
    m_stream.Close();
  }
}

TEST_P(ZlibBlockStream, ReopensAfterCloseAndRecreates) {
  const auto a = SampleContent(3 * M, 1), b = SampleContent(2 * M + 5, 2);
  const auto encodedA = Encode(a), encodedB = Encode(b);
  Source first(encodedA), second(encodedB);
  ASSERT_TRUE(m_stream.Open(&first, M));
  std::vector<u8> out(4 * M);
  // Stops inside the first block, so the next Open has to wait for the workers and drop the blocks
  // they hold.
  ASSERT_EQ(m_stream.Read(out.data(), 0, 10), 10u);
  ASSERT_TRUE(m_stream.Open(&second, M));  // closes the first source
  EXPECT_EQ(first.closes, 1);
  ASSERT_EQ(m_stream.Read(out.data(), 0, out.size()), b.size());
  EXPECT_TRUE(std::equal(b.begin(), b.end(), out.begin()));

  // Replaces the common reserved word, one entry for each worker, so it needs as many entries as
  // Create is given workers.
  const u64 perWorker[2] = {0, 1};
  const S_ZLIB_THREAD_PARAMS params{0, 64 * 1024, 0, perWorker};
  ASSERT_TRUE(m_stream.Create(M, 2, m_system.Get()->GetAllocator(), &params));
  EXPECT_EQ(second.closes, 1);  // re-creating closed the open source
  m_stream.SetInflater(GetParam());
  Source third(encodedA);
  ASSERT_TRUE(m_stream.Open(&third, M));
  ASSERT_EQ(m_stream.Read(out.data(), 0, out.size()), a.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), out.begin()));
  m_stream.Destroy();
  // Destroy drops the workers, and without them Open refuses before it touches the source.
  EXPECT_FALSE(m_stream.Open(&third, M));

  const S_ZLIB_THREAD_PARAMS badPriority{7, 0, 0, nullptr};
  // The arguments pass Create's own checks; the priority above 6 is turned down when the first
  // thread is created, and Create then undoes its allocation.
  EXPECT_FALSE(m_stream.Create(M, 3, nullptr, &badPriority));
  EXPECT_FALSE(m_stream.Create(0, 3, nullptr, nullptr));
  EXPECT_FALSE(m_stream.Create(M, 0, nullptr, nullptr));
}

// Runs every TEST_P above once per decoder, which holds both to the same results.
INSTANTIATE_TEST_SUITE_P(Inflaters, ZlibBlockStream,
                         ::testing::Values(eZLIB_INFLATER_LIBDEFLATE, eZLIB_INFLATER_ZLIB),
                         [](const auto& info) { return info.param == eZLIB_INFLATER_ZLIB ? "Zlib" : "Libdeflate"; });

// A ".ZL_" file read through the engine file system.
TEST(ZlibBlockFile, InflatesALooseFileThroughTheFileSystem) {
  talv::testing::TempDir dir;
  plat::test::MapDrive('T', dir.path(), plat::DRIVE_FIXED);
  {
    // The inner scope destroys the stream, the file and then the system before the drive mapping
    // is reset.
    orgl::test::CTestSystem system(orgl::test::kHardDiskOnly);
    ASSERT_NE(system.Get(), nullptr);
    ASSERT_EQ(system.Get()->FsMount("T:\\", "DATA:"), orgl::eFS_OK);
    const auto data = SampleContent(7 * M + 99, 11);
    ASSERT_TRUE(talv::fixtures::WriteZlibBlockFile(dir.File("effect.ZL_"), data));
    orgl::CSimpleFileInputStream file;
    // The name is written with upper-case letters and opened in lower case, so the lookup has to
    // ignore case.
    ASSERT_TRUE(file.Open("DATA:/effect.zl_", 0, 2, 0));
    // The total must be consumed first: taken for a block length, 7 * M + 99 = 229475 would not
    // fit the input buffer.
    u8 total[4];
    ASSERT_EQ(file.Read(total, 0, 4), 4u);
    EXPECT_EQ(total[0] | total[1] << 8 | total[2] << 16 | total[3] << 24, static_cast<int>(data.size()));
    CZlibBlockInputStream stream;
    ASSERT_TRUE(stream.Create(M, 3, nullptr, nullptr));
    ASSERT_TRUE(stream.Open(&file, M));
    std::vector<u8> out(data.size());
    ASSERT_EQ(stream.Read(out.data(), 0, 1000), 1000u);
    // Consumes the rest of block 0 and blocks 1 and 2, passes blocks 3 and 4 in the file, and
    // lands 1000 bytes into block 5.
    ASSERT_EQ(stream.Skip(5 * M), 5u * M);
    // The buffer offset equals the stream position, so the comparison below can use the same index
    // on both sides.
    ASSERT_EQ(stream.Read(out.data(), 1000 + 5 * M, out.size()), data.size() - 1000 - 5 * M);
    EXPECT_TRUE(std::equal(data.begin() + 1000 + 5 * M, data.end(), out.begin() + 1000 + 5 * M));
    stream.Close();  // closes the file too
    EXPECT_EQ(file.GetHandle(), 0u);
  }
  plat::test::ResetDrives();
}

}  // namespace
