/*
 * Drives archive loads by id and by path against files that a fixture writer puts on disk,
 * comparing the bytes delivered, the reads logged, the request statuses and the heap use with what
 * went in. The usual path is to fill a writer, create the manager over its archives, then load
 * either at once or between BeginBatch, KickBatch and WaitAll. Broken entries are made by
 * overriding table records, which takes a fresh manager to be seen. Damage notes and the global
 * manager are shared state, so the tests clear or recreate them where it matters. The last tests
 * mix batches with loads from other threads.
 */
#include "engine/core/link_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/link_data_test_support.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/wait.h"

namespace orgl {
namespace {

using talv::fixtures::LinkDataWriter;
using talv::fixtures::SampleContent;

// Copies the bytes, so the result outlives a later free of p. The callers assert that p is not
// null first, since a null p with a non-zero n would be read.
std::vector<u8> Bytes(const void* p, u64 n) {
  const u8* b = static_cast<const u8*>(p);
  return std::vector<u8>(b, b + n);
}

// Wraps each test in a leak check: the used size of the heap is taken before the test body and
// compared again once the manager is gone. Tests may leave the manager running, but must free what
// they loaded.
class LinkDataMt : public ::testing::Test {
 protected:
  void SetUp() override { m_baseline = m_env.Heap()->GetUsedSize(); }
  void TearDown() override {
    // The manager has to go before the heap is measured, or its own memory would count as left
    // behind.
    DestroyLinkDataManager();
    EXPECT_EQ(m_env.Heap()->GetUsedSize(), m_baseline) << "the manager left memory behind";
  }
  // For loads given a null allocator, whose buffers come from the file heap. A buffer loaded with
  // another allocator goes back to that one, as the head load from Heap() does in
  // PartAndHeadLoads.
  void Free(void* p) { m_env.FileHeap().Free(p); }

  test::CLinkDataTestEnv m_env;
  u64 m_baseline = 0;
};

TEST_F(LinkDataMt, CreationNeedsSixGoodArchivesAndTellsWhichFailed) {
  struct Case {
    const char* what;
    // Spoils the writer before the archives are written, or writes them itself and then harms one
    // file. The second kind must be started with CreateOverFolder, because creating from the
    // writer would put good files back.
    void (*spoil)(LinkDataWriter&, const test::CLinkDataTestEnv&);
    E_LINK_DATA_FAILURE kind;
    u32 archive;
  };
  const Case cases[] = {
      {"wrong magic", [](LinkDataWriter& w, const auto&) { w.SetMagic(3, 0x00102A48); }, eLINK_DATA_BAD_HEADER, 3},
      {"block size 4096", [](LinkDataWriter& w, const auto&) { w.SetBlockSize(5, 4096); }, eLINK_DATA_BAD_HEADER, 5},
      {"block size 0", [](LinkDataWriter& w, const auto&) { w.SetBlockSize(0, 0); }, eLINK_DATA_BAD_HEADER, 0},
      {"missing", [](LinkDataWriter& w, const auto& env) {
         // A failed ASSERT inside the lambda leaves only the lambda; the loop then carries on with
         // the case.
         ASSERT_TRUE(w.Write(env.HostRoot()));
         std::remove(env.File("Data/LINKDATA_ENG_2ND.BIN").c_str());
       }, eLINK_DATA_NOT_OPENED, 4},
      {"shorter than its header", [](LinkDataWriter& w, const auto& env) {
         ASSERT_TRUE(w.Write(env.HostRoot()));
         // The file can be opened and has four bytes, so the failure comes from reading the header
         // and is told apart from a missing file.
         ASSERT_TRUE(talv::fixtures::WriteBytes(env.File("Data/LINKDATA_ENG_B.BIN"), {0x49, 0x2A, 0x10, 0}));
       }, eLINK_DATA_NOT_READ, 1},
  };
  for (const Case& c : cases) {
    LinkDataWriter writer;
    c.spoil(writer, m_env);
    // Starts with a kind and an archive number that no case expects, so a failed creation that
    // leaves the struct untouched is caught.
    S_LINK_DATA_FAILURE failure{eLINK_DATA_STARTED, 99};
    if (c.kind == eLINK_DATA_BAD_HEADER) {
      EXPECT_FALSE(m_env.Create(writer, &failure)) << c.what;
    } else {
      EXPECT_FALSE(m_env.CreateOverFolder(&failure)) << c.what;
    }
    EXPECT_EQ(failure.kind, c.kind) << c.what;
    EXPECT_EQ(failure.archive, c.archive) << c.what;
    EXPECT_EQ(g_pLinkDataManager, nullptr) << c.what;
    // Checked per case, as a leak from one failed creation would otherwise show only at the end,
    // without naming the case.
    EXPECT_EQ(m_env.Heap()->GetUsedSize(), m_baseline) << c.what;
  }
  LinkDataWriter writer;
  // Starts as a failure, so a successful creation has to write eLINK_DATA_STARTED itself.
  S_LINK_DATA_FAILURE failure{eLINK_DATA_NOT_READ, 2};
  EXPECT_TRUE(m_env.Create(writer, &failure));
  EXPECT_EQ(failure.kind, eLINK_DATA_STARTED);
  EXPECT_TRUE(m_env.CreateOverFolder());  // exists already
}

// Covers one compressed entry, one raw entry and the last id. With inflate the reported size
// counts unpacked bytes (100,000 for id 10); without it, the stored bytes, which must equal the
// fixture's own encoding.
TEST_F(LinkDataMt, LoadsStoredAndUnpackedBytes) {
  const auto text = SampleContent(100000, 1);
  const auto table = SampleContent(3000, 2);
  LinkDataWriter writer;
  writer.Add(10, text, true);     // compressed
  writer.Add(6300, table);        // raw, archive B
  writer.Add(18379, {1, 2, 3});   // the last id
  ASSERT_TRUE(m_env.Create(writer));
  test::CReadLog log;
  log.Attach(m_env.FileSystem());

  u32 size = 0;
  void* p = LoadLinkDataFile(10, nullptr, &size, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(Bytes(p, size), text);
  Free(p);

  p = LoadLinkDataFile(10, nullptr, &size, false);  // the stored bytes as they are
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, size), talv::fixtures::EncodeZlibBlocks(text));
  EXPECT_TRUE(IsLinkDataFileCompressed(10));
  EXPECT_EQ(GetLinkDataStoredSize(10), size);
  Free(p);

  p = LoadLinkDataFileAlloc(6300, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, table.size()), table);
  Free(p);
  EXPECT_FALSE(IsLinkDataFileCompressed(6300));

  p = LoadLinkDataFile(18379, nullptr, &size, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, size), (std::vector<u8>{1, 2, 3}));
  Free(p);

  // Empties the log of the reads made above, so the last check sees just the two refused loads.
  log.Take();
  // An arbitrary mark: a refused load must leave the caller's size as it was, not set it to zero.
  size = 77;
  EXPECT_EQ(LoadLinkDataFile(6300, nullptr, &size, true), nullptr);  // a raw entry has nothing to inflate
  EXPECT_EQ(LoadLinkDataFile(11, nullptr, &size, false), nullptr);   // an empty entry
  EXPECT_EQ(size, 77u);
  EXPECT_TRUE(log.Take().empty());
}

// Parts are checked right up to an entry's end and one byte beyond it, for raw and inflating
// loads. Offsets into a compressed entry are positions in its unpacked data.
TEST_F(LinkDataMt, PartAndHeadLoads) {
  const auto text = SampleContent(200000, 3);
  const auto table = SampleContent(5000, 4);
  LinkDataWriter writer;
  writer.Add(20, text, true);
  writer.Add(21, table);
  ASSERT_TRUE(m_env.Create(writer));

  std::vector<u8> buffer(1000, 0xEE);
  // 4000 + 1000 is exactly the entry's 5000 bytes, the last part that still fits.
  ASSERT_EQ(LoadLinkDataFilePart(21, buffer.data(), 4000, 1000, false), buffer.data());
  EXPECT_EQ(buffer, std::vector<u8>(table.begin() + 4000, table.end()));
  ASSERT_EQ(LoadLinkDataFileHead(20, buffer.data(), 1000, true), buffer.data());
  EXPECT_EQ(buffer, std::vector<u8>(text.begin(), text.begin() + 1000));

  // Inflating part loads count unpacked bytes.
  void* p = LoadLinkDataFilePartAlloc(20, nullptr, 150000, 50000, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, 50000), std::vector<u8>(text.begin() + 150000, text.end()));
  Free(p);
  p = LoadLinkDataFileHeadAlloc(21, m_env.Heap(), 10, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, 10), std::vector<u8>(table.begin(), table.begin() + 10));
  // This buffer came from the heap passed in, not the file heap, so it has to be returned there.
  m_env.Heap()->Free(p);

  // Outside the entry nothing is read and the caller's buffer stays as it was.
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  // 4001 + 1000 = 5001, one byte past the raw entry's 5000. The next line does the same with
  // unpacked bytes: 199,001 + 1000 = 200,001 of 200,000. A head of zero bytes is refused as well.
  EXPECT_EQ(LoadLinkDataFilePart(21, buffer.data(), 4001, 1000, false), nullptr);
  EXPECT_EQ(LoadLinkDataFilePart(20, buffer.data(), 199001, 1000, true), nullptr);
  EXPECT_EQ(LoadLinkDataFileHead(21, buffer.data(), 0, false), nullptr);
  EXPECT_EQ(buffer, std::vector<u8>(1000, 0xEE));
}

// Each overridden record breaks a different bound: the start, the end, the least compressed size
// or the total. The archive itself stays good, so creation succeeds and the refusal has to come
// from the load.
TEST_F(LinkDataMt, EntriesThatDoNotFitTheirArchiveAreRefused) {
  using Record = talv::fixtures::LinkDataEntryRecord;
  const auto good = talv::fixtures::EncodeZlibBlocks(SampleContent(5000, 5));
  LinkDataWriter writer;
  writer.Add(6261, good);  // archive B, stored raw: these bytes start with the total
  writer.Add(6262, {9, 9, 9, 9});
  // Built in memory just to learn the file's length, from which the records below are placed
  // relative to its end.
  const u64 fileSize = writer.Build(1).size();
  const u64 last = (fileSize - 4) / 2048;  // the block of 6262's four bytes, at the very end
  // ~0 / 1024 is 2^54 - 1 blocks; times 2048 that is 2^65 - 2048, which does not fit 64 bits and
  // would wrap.
  writer.OverrideRecord(6300, Record{~u64{0} / 1024, 4, 0});          // start block overflows
  // Four bytes remain from this block to the end of the file, so a length of five is one too many.
  writer.OverrideRecord(6301, Record{last, 5, 0});                    // runs past the file's end
  // The file ends four bytes into block `last`, so dividing its size by 2048 gives `last`, and one
  // more is a block that begins beyond the end.
  writer.OverrideRecord(6302, Record{fileSize / 2048 + 1, 1, 0});     // starts past the end
  writer.OverrideRecord(6303, Record{last, 4, 16});                   // compressed but only 4 bytes
  // Block 2 is offset 4096, straight after archive B's header, where 6261's bytes lie. They are
  // sound compressed data; only the unpacked size in the record disagrees with them.
  writer.OverrideRecord(6304, Record{2, static_cast<u32>(good.size()), 4999});  // total says 5000
  ASSERT_TRUE(m_env.Create(writer));

  u32 size = 0;
  // 24,641 - 18,380 = 6261: the id wraps round to archive A but stays beyond its table, rather
  // than moving on to archive B.
  for (u32 id : {6300u, 6301u, 6302u, 6303u, 6304u, 24641u /* past archive A's table */}) {
    // Starts at a value that is not a request status, and must not read as done after the refusal.
    LinkRequestStatus status{99};
    EXPECT_EQ(LoadLinkDataFile(id, nullptr, &size, id == 6303 || id == 6304, &status), nullptr) << id;
    EXPECT_NE(status.load(), u32{eLINK_REQUEST_DONE}) << id;
  }
  void* p = LoadLinkDataFile(6262, nullptr, &size, false);  // the archive still reads
  ASSERT_NE(p, nullptr);
  Free(p);
  // Id 18,380 wraps to archive A's entry 0, which is empty here.
  EXPECT_EQ(LoadLinkDataFile(18380, nullptr, &size, false), nullptr);
}

// A load that fails on its entry notes the id and what was wrong for the
// failed step's report; a missing entry or a refused request is no damage.
TEST_F(LinkDataMt, AFailedLoadNotesWhatWasWrongWithItsEntry) {
  using Record = talv::fixtures::LinkDataEntryRecord;
  const auto text = SampleContent(70000, 12);
  // Added below without the compressed flag, because the writer would encode the damaged bytes a
  // second time. Its record is turned into a compressed one afterwards.
  std::vector<u8> badBlock = talv::fixtures::EncodeZlibBlocks(text);
  for (u32 i = 20; i < 40; ++i) badBlock[i] ^= 0x5A;  // inside the first block's stream
  LinkDataWriter writer;
  writer.Add(6261, text, true);  // 6262: the same bytes less their end mark
  writer.Add(6262, text, true);
  writer.Add(6263, badBlock);
  writer.Add(6264, {1, 2, 3, 4});
  ASSERT_TRUE(m_env.Create(writer));
  // The records can be corrupted only once the real ones are known: start the archives, read where
  // the entries lie, destroy the manager, override the records and start again.
  S_LINK_DATA_ENTRY whole, cut, bad;
  ASSERT_TRUE(g_pLinkDataManager->GetEntry(6261, &whole));
  ASSERT_TRUE(g_pLinkDataManager->GetEntry(6262, &cut));
  ASSERT_TRUE(g_pLinkDataManager->GetEntry(6263, &bad));
  DestroyLinkDataManager();
  // Four bytes less leaves out the end mark, so the blocks are intact but the data stop before
  // saying they are finished.
  writer.OverrideRecord(6262, Record{cut.startBlock, cut.storedSize - 4, cut.unpackedSize});
  // A non-zero unpacked size makes the raw entry count as compressed, so the load reaches the
  // damaged block.
  writer.OverrideRecord(6263, Record{bad.startBlock, bad.storedSize, static_cast<u32>(text.size())});
  writer.OverrideRecord(6265, Record{whole.startBlock, whole.storedSize, whole.unpackedSize + 1});  // total differs
  // 2^20 blocks of 2048 bytes start at 2 GiB, far beyond this small archive.
  writer.OverrideRecord(6266, Record{1u << 20, 4, 0});                                               // past the end
  ASSERT_TRUE(m_env.Create(writer));

  struct Case {
    u32 id;
    bool inflate;
    u64 offset, size;  // 0, 0: whole
    E_LINK_DATA_DAMAGE what;
    // The numbers expected in the note. Asking for 4 bytes at offset 2 of the four-byte entry 6264
    // notes size 4 and limit 2 + 4 = 6; the other damages here carry zeros.
    u64 noted, limit;
  };
  const Case cases[] = {
      {6262, true, 0, 0, eLINK_DAMAGE_ENDS_EARLY, 0, 0},  {6263, true, 0, 0, eLINK_DAMAGE_BAD_BLOCK, 0, 0},
      {6265, true, 0, 0, eLINK_DAMAGE_TOTAL, 0, 0},       {6266, false, 0, 0, eLINK_DAMAGE_PAST_END, 0, 0},
      {6264, false, 2, 4, eLINK_DAMAGE_TOO_SMALL, 4, 6},  {6267, false, 0, 0, eLINK_DAMAGE_NONE, 0, 0},  // empty
      {6264, true, 0, 0, eLINK_DAMAGE_NONE, 0, 0},        // a raw entry asked to inflate
  };
  // One byte more than the text, since entry 6265 claims 70,001 unpacked bytes and the buffer has
  // to hold what the record says.
  std::vector<u8> out(text.size() + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A note stays until it is taken or cleared, so one left from before could pass for this
    // case's.
    ClearLinkDataDamage();
    const void* p = c.size ? LoadLinkDataFilePart(c.id, out.data(), c.offset, c.size, c.inflate)
                           : LoadLinkDataFileTo(c.id, out.data(), nullptr, c.inflate);
    EXPECT_EQ(p, nullptr);
    S_LINK_DATA_DAMAGE noted;
    ASSERT_EQ(TakeLinkDataDamage(&noted), c.what != eLINK_DAMAGE_NONE);
    if (c.what == eLINK_DAMAGE_NONE) continue;
    EXPECT_EQ(noted.id, c.id);
    EXPECT_EQ(noted.what, c.what);
    EXPECT_EQ(noted.size, c.noted);
    EXPECT_EQ(noted.limit, c.limit);
    EXPECT_FALSE(TakeLinkDataDamage(&noted)) << "taken once";
  }
  // A staged load's damage is noted when the batch reads it.
  g_pLinkDataManager->BeginBatch();
  // Staging succeeds even though the data are bad: the entry's bytes are not read until the batch
  // is kicked, and the failure shows in WaitAll.
  ASSERT_EQ(LoadLinkDataFileTo(6263, out.data(), nullptr, true), out.data());
  g_pLinkDataManager->KickBatch();
  EXPECT_FALSE(g_pLinkDataManager->WaitAll());
  S_LINK_DATA_DAMAGE noted;
  ASSERT_TRUE(TakeLinkDataDamage(&noted));
  EXPECT_EQ(noted.what, eLINK_DAMAGE_BAD_BLOCK);
  // The latest replaces the one before; creating the manager clears it.
  NoteLinkDataDamage({6264, eLINK_DAMAGE_MALFORMED, 0, 0});
  NoteLinkDataDamage({6265, eLINK_DAMAGE_TOTAL, 0, 0});
  ASSERT_TRUE(TakeLinkDataDamage(&noted));
  EXPECT_EQ(noted.id, 6265u);
  NoteLinkDataDamage({6264, eLINK_DAMAGE_MALFORMED, 0, 0});
  DestroyLinkDataManager();
  ASSERT_TRUE(m_env.CreateOverFolder());
  EXPECT_FALSE(TakeLinkDataDamage(&noted));
}

// The entry number is the id less the first id of its archive: 7479 - 82 and 16,747 - 9350 both
// give 7397. Ids past the end wrap first, so 18,385 - 18,380 is entry 5 of archive A.
TEST(LinkDataDamage, TheTextNamesTheArchiveTheEntryTheFileAndWhatWasWrong) {
  struct Case {
    S_LINK_DATA_DAMAGE damage;
    const char* text;
  };
  const Case cases[] = {
      {{7479, eLINK_DAMAGE_TOO_SMALL, 123856, 123860},
       "LINKDATA_ENG_1ST.BIN entry 82 (file 7479) has a size mismatch: 123856 bytes where at least 123860 are needed"},
      {{16747, eLINK_DAMAGE_PAST_END, 0, 0},
       "LINKDATA_ENG_1ST.BIN entry 9350 (file 16747) is cut short: it runs past the end of the archive"},
      {{17539, eLINK_DAMAGE_TOO_LARGE, 65537, 65536},
       "LINKDATA_ENG_LANG.BIN entry 323 (file 17539) has a size mismatch: 65537 bytes where at most 65536 fit"},
      {{5, eLINK_DAMAGE_BAD_BLOCK, 0, 0}, "LINKDATA_ENG_A.BIN entry 5 (file 5) has a bad compressed block"},
      {{18385, eLINK_DAMAGE_ENDS_EARLY, 0, 0},  // past the last id: archive A's entry 5 again
       "LINKDATA_ENG_A.BIN entry 5 (file 18385) is cut short: its compressed data end early"},
  };
  for (const Case& c : cases) {
    char text[256];
    FormatLinkDataDamage(c.damage, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  // Room for eleven characters and the terminator.
  char small[12];
  FormatLinkDataDamage(cases[0].damage, small, sizeof small);
  EXPECT_STREQ(small, "LINKDATA_EN");  // cut to the buffer, ended
}

// A batch whose builder gave up is dropped: nothing of it is read, its loads
// report failed, their buffers stay as they were, and loads are synchronous
// again.
TEST_F(LinkDataMt, ADroppedBatchIsNeverRead) {
  LinkDataWriter writer;
  writer.Add(80, SampleContent(4000, 80));
  writer.Add(81, SampleContent(5000, 81), true);
  ASSERT_TRUE(m_env.Create(writer));
  test::CReadLog log;
  log.Attach(m_env.FileSystem());
  log.Take();
  CLinkDataManager* m = g_pLinkDataManager;
  std::vector<u8> a(4000, 0xEE), b(5000, 0xEE);
  LinkRequestStatus status[2];
  m->DropBatch();  // no batch: nothing
  m->BeginBatch();
  ASSERT_EQ(LoadLinkDataFileTo(80, a.data(), nullptr, false, &status[0]), a.data());
  ASSERT_EQ(LoadLinkDataFileTo(81, b.data(), nullptr, true, &status[1]), b.data());
  // A batch belongs to the thread that began it, so a drop from elsewhere must leave the requests
  // queued.
  std::thread other([m] { m->DropBatch(); });  // not its batch
  other.join();
  EXPECT_EQ(status[0].load(), u32{eLINK_REQUEST_QUEUED});
  m->DropBatch();
  EXPECT_EQ(status[0].load(), u32{eLINK_REQUEST_FAILED});
  EXPECT_EQ(status[1].load(), u32{eLINK_REQUEST_FAILED});
  m->KickBatch();  // nothing left to kick
  // A dropped batch is no failure to report: the wait succeeds although both requests read as
  // failed.
  EXPECT_TRUE(m->WaitAll());
  EXPECT_FALSE(m->IsBatchBusy());
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(a, std::vector<u8>(4000, 0xEE));
  EXPECT_EQ(b, std::vector<u8>(5000, 0xEE));
  EXPECT_EQ(LoadLinkDataFileTo(80, a.data(), nullptr, false, &status[0]), a.data());  // synchronous
  EXPECT_EQ(status[0].load(), u32{eLINK_REQUEST_DONE});
  EXPECT_EQ(a, SampleContent(4000, 80));
}

// The caller supplies the destination, yet inflating still needs temporary memory from the file
// heap for the stored bytes. When that cannot be had the request fails, and the same load works
// once memory is back, so nothing of the failure lingers.
TEST_F(LinkDataMt, AFailedTemporaryAllocationFailsTheRequest) {
  const auto text = SampleContent(40000, 6);
  LinkDataWriter writer;
  writer.Add(30, text, true);
  ASSERT_TRUE(m_env.Create(writer));
  std::vector<u8> out(text.size());
  m_env.FileHeap().SetFailing(true);
  LinkRequestStatus status{0};
  EXPECT_EQ(LoadLinkDataFileTo(30, out.data(), nullptr, true, &status), nullptr);
  EXPECT_EQ(status.load(), u32{eLINK_REQUEST_FAILED});
  EXPECT_EQ(LoadLinkDataFile(30, nullptr, nullptr, true), nullptr);  // no destination either
  m_env.FileHeap().SetFailing(false);
  EXPECT_EQ(LoadLinkDataFileTo(30, out.data(), nullptr, true, &status), out.data());
  EXPECT_EQ(status.load(), u32{eLINK_REQUEST_DONE});
  EXPECT_EQ(out, text);
}

// Requests are staged in the opposite of file order, and the log shows the reads sorted by archive
// and then by offset. Each buffer must still receive the bytes of its own request.
TEST_F(LinkDataMt, BatchesReadEachArchiveInOrder) {
  const auto big = SampleContent(3 * 4096, 7);
  LinkDataWriter writer;
  writer.Add(7400, big);
  writer.Add(5, {5, 5, 5, 5});
  ASSERT_TRUE(m_env.Create(writer));
  test::CReadLog log;
  log.Attach(m_env.FileSystem());
  log.Take();

  CLinkDataManager* m = g_pLinkDataManager;
  std::vector<u8> a(1024), b(1024), c(4);
  m->BeginBatch();
  ASSERT_EQ(LoadLinkDataFilePart(7400, a.data(), 4096, 1024, false), a.data());
  ASSERT_EQ(LoadLinkDataFilePart(7400, b.data(), 0, 1024, false), b.data());
  ASSERT_EQ(LoadLinkDataFileTo(5, c.data(), nullptr, false), c.data());
  EXPECT_TRUE(log.Take().empty());  // only queued
  m->KickBatch();
  EXPECT_TRUE(m->WaitAll());
  const auto reads = log.Take();
  // One read per request: the two parts of 7400 are not joined, with 3072 unread bytes lying
  // between them.
  ASSERT_EQ(reads.size(), 3u);
  // Id 5 first (archive A's data start after its 100,352-byte header), then
  // 7400's offset 0 before its offset 4096 (archive 1ST's data at 151,552).
  EXPECT_EQ(reads[0].offset, 100352u);
  EXPECT_EQ(reads[1].offset, 151552u);
  EXPECT_EQ(reads[2].offset, 151552u + 4096);
  EXPECT_EQ(a, std::vector<u8>(big.begin() + 4096, big.begin() + 5120));
  EXPECT_EQ(b, std::vector<u8>(big.begin(), big.begin() + 1024));
  EXPECT_EQ(c, (std::vector<u8>{5, 5, 5, 5}));
}

// The request after the 256th is refused without harming the batch: those already staged still
// load.
TEST_F(LinkDataMt, TheQueueHolds256Requests) {
  LinkDataWriter writer;
  writer.Add(40, SampleContent(64, 8));
  ASSERT_TRUE(m_env.Create(writer));
  CLinkDataManager* m = g_pLinkDataManager;
  std::vector<std::vector<u8>> buffers(257, std::vector<u8>(64));
  std::vector<LinkRequestStatus> status(257);
  m->BeginBatch();
  for (u32 i = 0; i < 256; ++i) {
    ASSERT_EQ(LoadLinkDataFileTo(40, buffers[i].data(), nullptr, false, &status[i]), buffers[i].data()) << i;
  }
  // Measured with the queue full, so that the next load's own buffer, allocated and then given
  // back on refusal, is the one thing that could change it.
  const u64 used = m_env.FileHeap().GetUsedSize();
  EXPECT_EQ(LoadLinkDataFile(40, nullptr, nullptr, false, &status[256]), nullptr);
  // Never accepted, so it reads as no request rather than a failed one.
  EXPECT_EQ(status[256].load(), u32{eLINK_REQUEST_NONE});
  EXPECT_EQ(m_env.FileHeap().GetUsedSize(), used);  // its buffer went back
  m->KickBatch();
  // UpdateBatch returns non-zero once the batch has finished; the wait after it then has just the
  // result to give.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m->UpdateBatch() != 0; }));
  EXPECT_TRUE(m->WaitAll());
  for (u32 i = 0; i < 256; ++i) {
    EXPECT_EQ(status[i].load(), u32{eLINK_REQUEST_DONE});
    EXPECT_EQ(buffers[i], SampleContent(64, 8));
  }
}

// Sets up four compressed entries, of which the third is refused when read, so a batch over them
// has requests before and after the failing one.
class LinkDataBatchFailure : public LinkDataMt {
 protected:
  void SetUp() override {
    // The base takes the heap baseline, which has to happen before any manager exists.
    LinkDataMt::SetUp();
    LinkDataWriter writer;
    for (u32 id = 50; id < 54; ++id) writer.Add(id, SampleContent(9000, id), true);
    ASSERT_TRUE(m_env.Create(writer));
    S_LINK_DATA_ENTRY e;
    ASSERT_TRUE(g_pLinkDataManager->GetEntry(52, &e));
    DestroyLinkDataManager();
    // Entry 52 claims one byte less than its data's own total: the reader refuses it.
    writer.OverrideRecord(52, {e.startBlock, e.storedSize, e.unpackedSize - 1});
    ASSERT_TRUE(m_env.Create(writer));
  }

  // Queues 50..53 in one batch.
  void Queue() {
    g_pLinkDataManager->BeginBatch();
    for (u32 i = 0; i < 4; ++i) {
      ASSERT_EQ(LoadLinkDataFileTo(50 + i, m_out[i].data(), nullptr, true, &m_status[i]), m_out[i].data());
    }
  }

  // The batch writes into these until it ends. They are members, not locals of Queue, and so
  // outlive TearDown, which destroys the manager before the fixture's members go.
  std::vector<std::vector<u8>> m_out = std::vector<std::vector<u8>>(4, std::vector<u8>(9000));
  LinkRequestStatus m_status[4];
};

TEST_F(LinkDataBatchFailure, StopsAtTheFailingRequestAndReportsIt) {
  Queue();
  g_pLinkDataManager->KickBatch();
  EXPECT_FALSE(g_pLinkDataManager->WaitAll());
  EXPECT_EQ(m_status[0].load(), u32{eLINK_REQUEST_DONE});
  EXPECT_EQ(m_status[1].load(), u32{eLINK_REQUEST_DONE});
  EXPECT_EQ(m_status[2].load(), u32{eLINK_REQUEST_FAILED});
  // Entry 53 is sound, but it comes after the failing request and is given up with it.
  EXPECT_EQ(m_status[3].load(), u32{eLINK_REQUEST_FAILED});
  EXPECT_EQ(m_out[1], SampleContent(9000, 51));
  // The first wait took the failure, so the next one starts clean.
  EXPECT_TRUE(g_pLinkDataManager->WaitAll());  // reported once
}

// Seeing the batch finish through UpdateBatch does not use up its failure: the batch is no longer
// busy, yet the owner's wait still returns false.
TEST_F(LinkDataBatchFailure, IsReportedAfterTheFrameUpdateFinishedIt) {
  Queue();
  g_pLinkDataManager->KickBatch();
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return g_pLinkDataManager->UpdateBatch() != 0; }));
  EXPECT_FALSE(g_pLinkDataManager->IsBatchBusy());
  EXPECT_FALSE(g_pLinkDataManager->WaitAll());
}

// Entry 50 is good; the load returns null because it first waits for the kicked batch, and that
// batch failed. Once WaitAll has taken the failure, the very same load succeeds.
TEST_F(LinkDataBatchFailure, ASynchronousLoadWaitsForItAndFails) {
  Queue();
  g_pLinkDataManager->KickBatch();
  std::vector<u8> out(9000);
  EXPECT_EQ(LoadLinkDataFileTo(50, out.data(), nullptr, true), nullptr);
  // Already settled without a WaitAll, which shows that the synchronous load waited for the whole
  // batch.
  EXPECT_EQ(m_status[3].load(), u32{eLINK_REQUEST_FAILED});
  EXPECT_FALSE(g_pLinkDataManager->WaitAll());  // still the batch owner's to learn
  EXPECT_EQ(LoadLinkDataFileTo(50, out.data(), nullptr, true), out.data());
}

// The quit query stops loads by id, while sizes and loads by path go on working, whole, in part
// and as a head, compressed or not.
TEST_F(LinkDataMt, QuittingStopsLoadsByIdButNotByPath) {
  const auto text = SampleContent(70000, 9);
  LinkDataWriter writer;
  writer.Add(60, {1, 2, 3, 4});
  ASSERT_TRUE(m_env.Create(writer));
  ASSERT_TRUE(talv::fixtures::WriteZlibBlockFile(m_env.File("Data/panel.ZL_"), text));
  ASSERT_TRUE(talv::fixtures::WriteBytes(m_env.File("Data/loose.bin"), {7, 8, 9}));
  // Static, so the lambda can read it without a capture. It is set back to false below, since it
  // would otherwise keep its value if the test ran again in this process.
  static bool quitting = false;
  g_pLinkDataManager->SetQuitQuery([] { return quitting; });
  quitting = true;

  EXPECT_EQ(LoadLinkDataFile(60, nullptr, nullptr, false), nullptr);
  EXPECT_EQ(GetZlibFileUnpackedSize("Data/panel.ZL_"), text.size());
  // Not a compressed file, so there is no unpacked size and the answer is 0, the same as for a
  // missing file's size below.
  EXPECT_EQ(GetZlibFileUnpackedSize("Data/loose.bin"), 0u);
  EXPECT_EQ(GetFileSizeByPath("DATA:/Data/loose.bin"), 3u);
  EXPECT_EQ(GetFileSizeByPath("Data/missing.bin"), 0u);
  u32 size = 0;
  void* p = LoadFileByPath("Data/panel.ZL_", nullptr, &size, true);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(Bytes(p, size), text);
  Free(p);
  p = LoadFileByPath("Data/loose.bin", nullptr, &size, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, size), (std::vector<u8>{7, 8, 9}));
  Free(p);
  std::vector<u8> part(5000);
  EXPECT_EQ(LoadFileByPathPart("Data/panel.ZL_", part.data(), 60000, 5000, true), part.data());
  EXPECT_EQ(part, std::vector<u8>(text.begin() + 60000, text.begin() + 65000));
  // 1 + 3 = 4 bytes needed of a three-byte file.
  EXPECT_EQ(LoadFileByPathPart("Data/loose.bin", part.data(), 1, 3, false), nullptr);  // past the end
  p = LoadFileByPathHead("Data/loose.bin", nullptr, 2, false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, 2), (std::vector<u8>{7, 8}));
  Free(p);
  EXPECT_EQ(LoadFileByPath("Data/missing.bin", nullptr, &size, false), nullptr);

  quitting = false;
  // The manager was not recreated: the query is asked again, so loads by id resume as soon as it
  // says no.
  p = LoadLinkDataFile(60, nullptr, nullptr, false);
  EXPECT_NE(p, nullptr);
  Free(p);
}

TEST_F(LinkDataMt, OtherThreadsLoadWhileABatchIsStaged) {
  LinkDataWriter writer;
  writer.Add(70, SampleContent(5000, 70), true);
  writer.Add(71, SampleContent(6000, 71));
  ASSERT_TRUE(m_env.Create(writer));
  CLinkDataManager* m = g_pLinkDataManager;
  std::vector<u8> staged(5000);
  LinkRequestStatus status{0};
  m->BeginBatch();
  ASSERT_EQ(LoadLinkDataFileTo(70, staged.data(), nullptr, true, &status), staged.data());
  std::thread other([m] {
    // Its loads go on at once; a batch of its own is not possible meanwhile.
    m->BeginBatch();
    std::vector<u8> out(6000);
    EXPECT_EQ(LoadLinkDataFileTo(71, out.data(), nullptr, false), out.data());
    EXPECT_EQ(out, SampleContent(6000, 71));
    m->KickBatch();
    // Must return without waiting for the other thread's batch. That one is not kicked until after
    // the join, so waiting for it here would never end.
    EXPECT_TRUE(m->WaitAll());
  });
  other.join();
  EXPECT_EQ(status.load(), u32{eLINK_REQUEST_QUEUED});  // still staged
  m->KickBatch();
  EXPECT_TRUE(m->WaitAll());
  EXPECT_EQ(status.load(), u32{eLINK_REQUEST_DONE});
  EXPECT_EQ(staged, SampleContent(5000, 70));
}

// Three threads load ten entries each on their own while a fourth runs batches over ids 130 to 139
// and this thread polls. Even ids are compressed, and lengths and contents depend on the id, so
// bytes delivered to the wrong request show up.
TEST_F(LinkDataMt, LoadsFromSeveralThreadsAtOnce) {
  LinkDataWriter writer;
  for (u32 id = 100; id < 140; ++id) writer.Add(id, SampleContent(3000 + id, id), id % 2 == 0);
  ASSERT_TRUE(m_env.Create(writer));
  // Counted from four threads at once, hence atomic; it is read for the verdict after all of them
  // have joined.
  std::atomic<int> wrong{0};
  auto loader = [&wrong](u32 first) {
    for (u32 id = first; id < first + 10; ++id) {
      u32 size = 0;
      void* p = LoadLinkDataFile(id, nullptr, &size, id % 2 == 0);
      if (!p || Bytes(p, size) != SampleContent(3000 + id, id)) ++wrong;
      if (p) g_pLinkDataManager->GetDefaultAllocator()->Free(p);
    }
  };
  auto batcher = [&wrong] {
    for (int round = 0; round < 3; ++round) {
      // New buffers for each round, so bytes from an earlier round cannot pass for this one's.
      // They are sized before their request is queued, because the pointers have to stay valid
      // until WaitAll.
      std::vector<std::vector<u8>> out(10);
      g_pLinkDataManager->BeginBatch();
      for (u32 i = 0; i < 10; ++i) {
        out[i].resize(3000 + 130 + i);
        if (LoadLinkDataFileTo(130 + i, out[i].data(), nullptr, (130 + i) % 2 == 0) != out[i].data()) ++wrong;
      }
      g_pLinkDataManager->KickBatch();
      if (!g_pLinkDataManager->WaitAll()) ++wrong;
      for (u32 i = 0; i < 10; ++i) {
        if (out[i] != SampleContent(3000 + 130 + i, 130 + i)) ++wrong;
      }
    }
  };
  std::thread a(loader, 100), b(loader, 110), c(loader, 120), d(batcher);
  // Polls a batch that another thread owns, so a batch may be finished here, and its owner's
  // WaitAll must still return true. The loop need not outlast the loads; the joins wait for the
  // rest.
  for (int frame = 0; frame < 200; ++frame) {  // the main loop's part
    g_pLinkDataManager->UpdateBatch();
    std::this_thread::yield();
  }
  a.join();
  b.join();
  c.join();
  d.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orgl
