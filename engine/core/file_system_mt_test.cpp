// The file system with its device threads: mounts, opens, reads, views,
// scheduling, cancellation and shut-down.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/file_input_stream.h"
#include "engine/core/file_system.h"
#include "engine/core/test_system.h"
#include "platform/file.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"

namespace {

using namespace orgl;
namespace fs = std::filesystem;

// Fills the vector from a 32-bit congruential generator, so one size and seed give the same bytes
// on each run and a test can check a read by comparing with the slice at its file offset. Unsigned
// arithmetic wraps, which is well defined. With seed 0, x starts at 1 and becomes 1015568748 in
// the first step, so the first byte is 60.
std::vector<u8> Pattern(size_t size, u32 seed) {
  std::vector<u8> out(size);
  u32 x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat quickly: its lowest
    // byte has a period of at most 256, which would make data at different offsets look alike.
    b = static_cast<u8>(x >> 24);
  }
  return out;
}

// Records the read chunks performed and the thread of each; can hold the
// reader inside the first chunk of a chosen handle until released.
class ChunkLog {
 public:
  struct Entry {
    u64 handle;
    u64 offset;
    u64 size;
    std::thread::id thread;
  };

  // The file system keeps this raw pointer as the observer's context, so the log has to outlive
  // the reads that can still reach it.
  void Attach(CFileSystem* fs) { fs->SetChunkObserver(&ChunkLog::Observe, this); }
  // Call it before issuing the read, or the chunk may pass before the hold is set. Zero means that
  // nothing is held, which works because an open hands out a non-zero handle. m_held stays true
  // after Release, so one log serves one hold.
  void HoldFirstChunkOf(u64 handle) {
    std::lock_guard lk(m_mutex);
    m_hold = handle;
  }
  // Waits until the device sits in the held chunk.
  void WaitUntilHeld() {
    std::unique_lock lk(m_mutex);
    // The predicate covers a reader that arrived before this call: m_held is then already true and
    // the wait returns at once.
    m_cv.wait(lk, [this] { return m_held; });
  }
  void Release() {
    std::lock_guard lk(m_mutex);
    // Clearing m_hold both satisfies the predicate that the held reader sleeps on and lets later
    // chunks of the same handle pass.
    m_hold = 0;
    m_cv.notify_all();
  }
  // Moving the vector out leaves the log empty, so the next call returns only the chunks recorded
  // since this one.
  std::vector<Entry> Take() {
    std::lock_guard lk(m_mutex);
    return std::move(m_entries);
  }
  // Handles in chunk order, runs collapsed: {A, 10}, {B, 10}, ...
  static std::vector<std::pair<u64, int>> Runs(const std::vector<Entry>& entries) {
    std::vector<std::pair<u64, int>> runs;
    for (const Entry& e : entries) {
      // A new run starts at 0 and the increment below counts its first chunk, so the entries a, b,
      // a, a give {a, 1}, {b, 1}, {a, 2}.
      if (runs.empty() || runs.back().first != e.handle) runs.emplace_back(e.handle, 0);
      ++runs.back().second;
    }
    return runs;
  }

 private:
  // Runs on the thread that is about to read the chunk, so blocking here keeps that thread, and
  // with it the device or the calling reader, busy for as long as the test needs.
  static void Observe(void* self, u64 handle, u64 offset, u64 size) {
    auto* log = static_cast<ChunkLog*>(self);
    std::unique_lock lk(log->m_mutex);
    // The entry is added before the hold, so a held chunk already counts in Take even if its
    // request is cancelled afterwards.
    log->m_entries.push_back({handle, offset, size, std::this_thread::get_id()});
    if (handle == log->m_hold) {
      log->m_held = true;
      log->m_cv.notify_all();
      // The wait gives up the mutex while it sleeps. Without that, Release could not take the lock
      // and other threads could not record their chunks.
      log->m_cv.wait(lk, [log] { return log->m_hold == 0; });
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Entry> m_entries;
  u64 m_hold = 0;
  bool m_held = false;
};

// A 64-byte aligned block for a file system of its own.
struct AlignedBlock {
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
  // the next 64: 100 becomes 163 & ~63 = 128.
  explicit AlignedBlock(u64 size) : bytes(static_cast<u8*>(std::aligned_alloc(64, (size + 63) & ~u64{63}))) {}
  // Only the bytes are freed and no destructor runs, so a file system that started its threads
  // inside the block must be shut down before the block goes.
  ~AlignedBlock() { std::free(bytes); }
  u8* bytes;
};

// Three drive letters of different kinds lead to the same temporary directory, so a file written
// once can be reached as hard disk, optical or network content. m_dir is declared first and
// therefore destroyed last, after the system that has files open in it.
class FileSystemMt : public ::testing::Test {
 protected:
  // The drives are mapped before Start, because Start mounts T: and a mount needs its drive to
  // exist.
  void SetUp() override {
    plat::test::MapDrive('T', m_dir.path(), plat::DRIVE_FIXED);
    plat::test::MapDrive('O', m_dir.path(), plat::DRIVE_CDROM);
    plat::test::MapDrive('N', m_dir.path(), plat::DRIVE_REMOTE);
    Start(test::kHardDiskOnly);
  }
  void TearDown() override {
    // The system goes first, so that its file system is gone before the drive table it resolved
    // its roots through is reset.
    m_system.reset();
    plat::test::ResetDrives();
  }

  // Replaces the running system with one of another configuration. "DATA:" is mounted first and so
  // becomes the default mount, and it uses up one of the configured mount points. A failed ASSERT
  // here returns from this helper only, not from the test that called it.
  void Start(const S_FILE_SYSTEM_CONFIG& config) {
    // Without this reset, make_unique would build the new system while the old one still existed,
    // since the assignment releases the old object last.
    m_system.reset();
    m_system = std::make_unique<test::CTestSystem>(config);
    ASSERT_NE(m_system->Get(), nullptr);
    m_fs = m_system->Get()->GetFileSystem();
    ASSERT_NE(m_fs, nullptr);
    ASSERT_EQ(m_fs->Mount("T:\\", "DATA:"), eFS_OK);
  }

  // Creates the file with the standard library rather than the file system under test, and returns
  // its bytes for comparison.
  std::vector<u8> Write(const std::string& name, size_t size, u32 seed = 1) {
    std::vector<u8> bytes = Pattern(size, seed);
    const fs::path path = m_dir.File(name);
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anything opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes;
  }

  // Opens with waiting, so size and state are settled on return. A failure is reported but does
  // not stop the test.
  u64 OpenRead(const char* path, u32 priority = 2) {
    u64 h = 0;
    EXPECT_EQ(m_fs->Open(path, eFS_OPEN_READ, priority, &h, 0, false), eFS_OK) << path;
    return h;
  }

  talv::testing::TempDir m_dir;
  std::unique_ptr<test::CTestSystem> m_system;
  CFileSystem* m_fs = nullptr;
};

// The first seven rows break one limit at a time: no open files, no mount points, no device, an
// unknown device, a priority of 3 or -3, and 70,000 open files against a maximum of 65,535. The
// last row is valid and fails only because the fixture's system already holds a file system. The
// other rows still answer eFS_BAD_ARGUMENT, so the arguments are checked before that.
TEST_F(FileSystemMt, InitializeRefusesBadConfigurations) {
  struct Case {
    S_FILE_SYSTEM_CONFIG config;
    i32 error;
  };
  const Case cases[] = {
      {{2, 0, 1, 1}, eFS_BAD_ARGUMENT},      {{2, 4, 0, 1}, eFS_BAD_ARGUMENT},
      {{0, 4, 1, 1}, eFS_BAD_ARGUMENT},      {{8, 4, 1, 1}, eFS_BAD_ARGUMENT},
      {{2, 4, 1, 3}, eFS_BAD_ARGUMENT},      {{2, 4, 1, -3}, eFS_BAD_ARGUMENT},
      {{2, 70000, 1, 0}, eFS_BAD_ARGUMENT},  {{2, 4, 1, 0}, eFS_HAS_FILE_SYSTEM},
  };
  for (const Case& c : cases) {
    AlignedBlock block(CFileSystem::GetRequiredSize(c.config));
    // Built in place and initialised by hand, because Create answers a refusal with null and the
    // error code would be lost.
    auto* fs = new (block.bytes) CFileSystem();
    EXPECT_EQ(fs->Initialize(c.config), c.error) << c.config.openFileCount;
  }
  EXPECT_EQ(m_fs->Initialize(test::kHardDiskOnly), eFS_ALREADY_INITIALISED);

  m_system.reset();  // no system object: a file system stands alone
  // Device value 7 covers the optical and network drives as well as the hard disk, so both mounts
  // below succeed and fill the two mount points. The priority of -2 is the lowest one accepted.
  const S_FILE_SYSTEM_CONFIG config{7, 4, 2, -2};
  AlignedBlock block(CFileSystem::GetRequiredSize(config));
  CFileSystem* fs = CFileSystem::Create(block.bytes, config);
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->Mount("O:\\", "DISC:"), eFS_OK);
  EXPECT_EQ(fs->Mount("N:\\", "NET:"), eFS_OK);
  EXPECT_EQ(fs->Shutdown(), eFS_OK);
  // A second Shutdown finds nothing to stop and says so instead of joining the threads again.
  EXPECT_EQ(fs->Shutdown(), eFS_NOT_INITIALISED);
}

// The rows share one table and depend on their order: "DATA:" from Start, then "SUB:", "D2" and
// "X_9:" take the four mount points, so "FULL:" is refused although its root and name are valid.
// Refused rows use up no mount point.
TEST_F(FileSystemMt, MountTable) {
  struct Case {
    const char* root;
    const char* name;
    i32 result;
  };
  const Case cases[] = {
      {"T:\\", "D", eFS_BAD_ARGUMENT},           // one character
      {"T:\\", "DA:X", eFS_BAD_ARGUMENT},        // a character after the colon
      {"T:\\", "DA TA:", eFS_BAD_ARGUMENT},
      {"T:\\", "data:", eFS_ALREADY_MOUNTED},    // "DATA:" is mounted
      {"T\\dir", "ROOT:", eFS_NOT_FOUND},        // no drive letter
      {"Q:\\", "NONE:", eFS_NOT_FOUND},          // a drive that does not exist
      {"O:\\", "DISC:", eFS_NO_DEVICE},          // optical, not configured
      {"N:\\", "NET:", eFS_NO_DEVICE},           // network, not configured
      {"T:\\sub", "SUB:", eFS_OK},
      {"T:\\", "D2", eFS_OK},
      {"T:\\", "X_9:", eFS_OK},
      {"T:\\", "FULL:", eFS_NO_MOUNT_POINT},     // four mount points
  };
  for (const Case& c : cases) EXPECT_EQ(m_fs->Mount(c.root, c.name), c.result) << c.name;
  // 300 characters exceed kFsMaxMountName (256), which counts as a failed conversion and not as a
  // bad name.
  const std::string longName(300, 'A');
  EXPECT_EQ(m_fs->Mount("T:\\", longName.c_str()), eFS_CONVERSION);
  // 0xC3 opens a two-byte UTF-8 sequence and "(" cannot continue it. The table is full by now, so
  // the text is converted before a free mount point is looked for.
  EXPECT_EQ(m_fs->Mount("T:\\", "\xC3("), eFS_CONVERSION);  // malformed text
}

TEST_F(FileSystemMt, ResolvesPathsThroughMounts) {
  const auto data = Write("Data/Sub/x.bin", 100);
  Write("top.bin", 10);
  struct Case {
    const char* path;
    u32 mode;
    i32 result;
  };
  // 1,030 characters are over kFsMaxPath (1,024) on their own, so the text conversion fails before
  // any mount is looked up, and the error is reported even without eFS_OPEN_RESOLVE_ERROR.
  const std::string tooLong = "DATA:/" + std::string(1030, 'a');
  const Case cases[] = {
      {"DATA:Data/Sub/x.bin", eFS_OPEN_READ, eFS_OK},
      {"data:/Data/./Sub/x.bin", eFS_OPEN_READ, eFS_OK},  // "." dropped, name case-blind
      {"Data\\Sub\\..\\Sub\\x.bin", eFS_OPEN_READ, eFS_OK},  // the default mount
      {"DATA:/../x.bin", eFS_OPEN_READ, eFS_NOT_FOUND},   // above the root
      {"DATA:/Data//x.bin", eFS_OPEN_READ, eFS_NOT_FOUND},
      {"DATA:/Da\x01ta/x.bin", eFS_OPEN_READ, eFS_NOT_FOUND},
      {"\\\\server\\x.bin", eFS_OPEN_READ, eFS_NOT_FOUND},
      {"MISSING:/x.bin", eFS_OPEN_READ, eFS_NOT_FOUND},
      {"DATA:/none.bin", eFS_OPEN_READ, eFS_FILE_NOT_FOUND},
      {"DATA:/Data", eFS_OPEN_READ, eFS_SYSTEM},         // a directory
      {tooLong.c_str(), eFS_OPEN_READ, eFS_CONVERSION},
      {"DATA:/../x.bin", eFS_OPEN_READ | eFS_OPEN_RESOLVE_ERROR, eFS_NOT_FOUND},
      {"DATA:/top.bin", 0, eFS_BAD_ARGUMENT},            // neither read nor write
      {"T:\\Data\\Sub\\x.bin", eFS_OPEN_READ | eFS_OPEN_SYSTEM_PATH, eFS_OK},
      {"\\\\server\\share\\x.bin", eFS_OPEN_READ | eFS_OPEN_SYSTEM_PATH, eFS_NOT_FOUND},  // no network device
  };
  for (const Case& c : cases) {
    u64 h = 0;
    EXPECT_EQ(m_fs->Open(c.path, c.mode, 2, &h, 0, false), c.result) << c.path;
    if (c.result == eFS_OK) {
      // Each row that succeeds spells the same 100-byte file in another way; top.bin has 10 bytes,
      // so the size shows which file was reached.
      EXPECT_EQ(m_fs->GetSize(h), 100u) << c.path;
      EXPECT_EQ(m_fs->Close(&h, false), eFS_OK);
      EXPECT_EQ(h, 0u);
    }
  }
  u64 h = 0;
  EXPECT_EQ(m_fs->Open("DATA:/top.bin", eFS_OPEN_READ, 8, &h, 0, false), eFS_BAD_ARGUMENT);  // priority 0-7

  // Too long only once joined to the current directory.
  ASSERT_EQ(m_fs->SetCurrentDirectory(("DATA:/" + std::string(600, 'c')).c_str()), eFS_OK);
  // Each part fits, but 600 characters of directory and 600 of name make about 1,200 once joined,
  // over the limit of 1,024. The directory does not exist on disk either: SetCurrentDirectory
  // accepted it by its form alone.
  const std::string relative(600, 'd');
  EXPECT_EQ(m_fs->Open(relative.c_str(), eFS_OPEN_READ, 2, &h, 0, false), eFS_NOT_FOUND);
  // The same failure with its own reason: the flag lets eFS_CONVERSION through where the open
  // above reports the general eFS_NOT_FOUND.
  EXPECT_EQ(m_fs->Open(relative.c_str(), eFS_OPEN_READ | eFS_OPEN_RESOLVE_ERROR, 2, &h, 0, false), eFS_CONVERSION);

  // The current directory: relative paths start there, ".." climbs out of it.
  ASSERT_EQ(m_fs->SetCurrentDirectory("DATA:/Data/Sub/"), eFS_OK);
  h = OpenRead("x.bin");
  S_FILE_INFO info{};
  ASSERT_EQ(m_fs->GetInfo(h, &info), eFS_OK);
  // The name is the normalised path with its mount, although the open was given only "x.bin".
  EXPECT_STREQ(info.name, "DATA:/Data/Sub/x.bin");
  EXPECT_EQ(info.entryType, 1u);
  EXPECT_EQ(info.deviceCode, 2u);
  EXPECT_EQ(info.size, 100u);
  plat::SYSTEMTIME now{};
  plat::GetLocalTime(&now);
  EXPECT_EQ(info.lastWriteTime.year, now.wYear);
  EXPECT_GE(info.lastWriteTime.month, 1);
  m_fs->Close(&h, false);
  // From /Data/Sub/ the two ".." lead to /Data and then to the root, so this is the 10-byte file.
  h = OpenRead("../../top.bin");
  EXPECT_EQ(m_fs->GetSize(h), 10u);
  m_fs->Close(&h, false);
  // The first ".." is already above the root. A path that starts with a separator ignores the
  // current directory, so the depth of /Data/Sub does not help.
  EXPECT_EQ(m_fs->SetCurrentDirectory("DATA:/../.."), eFS_NOT_FOUND);

  ASSERT_EQ(m_fs->Open("T:/top.bin", eFS_OPEN_READ | eFS_OPEN_SYSTEM_PATH, 2, &h, 0, false), eFS_OK);
  ASSERT_EQ(m_fs->GetInfo(h, &info), eFS_OK);
  // An operating-system path belongs to no mount, so the drive takes the place of the mount name.
  EXPECT_STREQ(info.name, "T:/top.bin");
  m_fs->Close(&h, false);
}

TEST_F(FileSystemMt, ReadsSeeksAndTheEndOfTheFile) {
  const auto data = Write("f.bin", 5 * kFsReadChunk + 123);
  const u64 h = OpenRead("DATA:/f.bin");
  // The 50 extra bytes hold 0xEE as a guard, so a read that runs past the clamped count would
  // show.
  std::vector<u8> got(data.size() + 50, 0xEE);
  u64 n = 0, total = 0;
  // The first two pieces move the position to 778, so the chunk-sized reads after them start off a
  // chunk boundary. The four together cover 3 chunks and 778 bytes.
  for (u64 piece : {u64{1}, u64{777}, kFsReadChunk, 2 * kFsReadChunk}) {
    ASSERT_EQ(m_fs->Read(h, got.data() + total, piece, &n, false), eFS_OK);
    EXPECT_EQ(n, piece);
    total += n;
  }
  // Asks for 50 bytes more than the file has left, so the count must be cut and the call must
  // still succeed.
  ASSERT_EQ(m_fs->Read(h, got.data() + total, got.size() - total, &n, false), eFS_OK);
  EXPECT_EQ(n, data.size() - total);  // clamped to the file
  total += n;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
  EXPECT_EQ(got[data.size()], 0xEE);
  EXPECT_EQ(m_fs->GetPosition(h), data.size());
  ASSERT_EQ(m_fs->Read(h, got.data(), 10, &n, false), eFS_OK);  // at the end: success, nothing read
  EXPECT_EQ(n, 0u);

  u8 byte = 0;
  ASSERT_EQ(m_fs->ReadAt(h, 5000, &byte, 1, &n, false), eFS_OK);
  EXPECT_EQ(byte, data[5000]);
  EXPECT_EQ(m_fs->GetPosition(h), 5001u);  // the position follows ReadAt

  struct Seek {
    i64 offset;
    u32 origin;
    bool beyond;
    u64 expected;
  };
  const u64 size = data.size();
  // The rows run in order on one handle: the second adds 5 to the 10 left by the first. INT64_MIN
  // from the end falls below zero and is raised to 0 even with beyond set. The size plus INT64_MAX
  // no longer fits a signed value but does fit the unsigned position, so it must come back
  // unwrapped.
  for (const Seek& s : {Seek{10, eFS_SEEK_SET, false, 10}, Seek{5, eFS_SEEK_CURRENT, false, 15},
                        Seek{-5, eFS_SEEK_END, false, size - 5}, Seek{100, eFS_SEEK_END, false, size},
                        Seek{100, eFS_SEEK_END, true, size + 100}, Seek{-1000, eFS_SEEK_SET, false, 0},
                        Seek{INT64_MIN, eFS_SEEK_END, true, 0}, Seek{INT64_MAX, eFS_SEEK_END, true, size + INT64_MAX}}) {
    // No row expects 1, so a Seek that left the output untouched would be noticed.
    u64 position = 1;
    ASSERT_EQ(m_fs->Seek(h, s.offset, s.origin, &position, s.beyond), eFS_OK) << s.offset;
    EXPECT_EQ(position, s.expected) << s.offset;
  }
  // Origins are 0 to 2. The position pointer may be null when the caller does not need it.
  EXPECT_EQ(m_fs->Seek(h, 0, 3, nullptr, false), eFS_BAD_ARGUMENT);
  m_fs->Seek(h, 100, eFS_SEEK_END, nullptr, true);
  ASSERT_EQ(m_fs->Read(h, got.data(), 10, &n, false), eFS_OK);  // past the end
  EXPECT_EQ(n, 0u);
  // Close clears the handle it is given, and h is const, so a copy is passed.
  u64 copy = h;
  EXPECT_EQ(m_fs->Close(&copy, false), eFS_OK);
}

TEST_F(FileSystemMt, StaleHandlesAreRefusedAfterTheRecordIsReused) {
  Write("a.bin", 64);
  const u64 stale = OpenRead("DATA:/a.bin");
  u64 copy = stale;
  ASSERT_EQ(m_fs->Close(&copy, false), eFS_OK);
  // 40 opens of the same record: more than any small serial could tell apart.
  for (int i = 0; i < 40; ++i) {
    u64 h = OpenRead("DATA:/a.bin");
    ASSERT_NE(h, stale);
    // The low 16 bits of a handle name the record, which matches the limit of 65,535 open files.
    // The serial in the other bits is what tells a stale handle from the live one.
    EXPECT_EQ((h & 0xFFFF), (stale & 0xFFFF));  // the same record
    u8 buffer[4];
    u64 n = 0;
    EXPECT_EQ(m_fs->Read(stale, buffer, 4, &n, false), eFS_INVALID_HANDLE);
    EXPECT_EQ(m_fs->ReadAt(stale, 0, buffer, 4, &n, false), eFS_INVALID_HANDLE);
    EXPECT_EQ(m_fs->Seek(stale, 0, eFS_SEEK_SET, nullptr, false), eFS_INVALID_HANDLE);
    EXPECT_EQ(m_fs->SetPriority(stale, 3), eFS_INVALID_HANDLE);
    EXPECT_EQ(m_fs->ClearError(stale), eFS_INVALID_HANDLE);
    u32 state = 0;
    EXPECT_EQ(m_fs->WaitState(stale, &state), eFS_INVALID_HANDLE);
    // GetState has no separate answer for an invalid handle: it gives 0, the same as a closed
    // record.
    EXPECT_EQ(m_fs->GetState(stale, nullptr), static_cast<i32>(eFS_STATE_CLOSED));
    EXPECT_EQ(m_fs->GetSize(stale), 0u);
    // 2 is the fixed answer for an invalid handle. The live file was also opened at 2, so this
    // line alone does not tell the two apart.
    EXPECT_EQ(m_fs->GetPriority(stale), 2u);
    u64 view = 0;
    EXPECT_EQ(m_fs->OpenRange(stale, 0, 4, eFS_OPEN_READ, 2, &view), eFS_INVALID_HANDLE);
    copy = stale;
    EXPECT_EQ(m_fs->Close(&copy, false), eFS_INVALID_HANDLE);
    EXPECT_EQ(m_fs->CloseAndWait(stale), eFS_INVALID_HANDLE);
    // Still 64 after both stale closes, so neither of them reached the record's new owner.
    EXPECT_EQ(m_fs->GetSize(h), 64u);  // the live handle is untouched
    ASSERT_EQ(m_fs->Close(&h, false), eFS_OK);
  }
  EXPECT_EQ(m_fs->GetState(0, nullptr), 0);
  EXPECT_EQ(m_fs->GetState(~u64{0}, nullptr), 0);
}

TEST_F(FileSystemMt, AShrunkFileFailsTheReadAndKeepsTheErrorUntilCleared) {
  const auto data = Write("s.bin", 2 * kFsReadChunk);
  const u64 h = OpenRead("DATA:/s.bin");
  u64 view = 0;
  ASSERT_EQ(m_fs->OpenRange(h, 100, 1000, eFS_OPEN_READ, 2, &view), eFS_OK);
  // The size noted at the open stays at two chunks, so the read below is not clamped to the new
  // end. Its first chunk is complete and its second finds only 10 bytes. The view covers bytes 100
  // to 1,099 and is not affected.
  fs::resize_file(m_dir.File("s.bin"), kFsReadChunk + 10);
  std::vector<u8> got(data.size());
  u64 n = 0;
  EXPECT_EQ(m_fs->Read(h, got.data(), got.size(), &n, false), eFS_SHORT_TRANSFER);
  EXPECT_EQ(n, data.size());  // the count clamped at the start
  i32 error = 0;
  EXPECT_EQ(m_fs->GetState(h, &error), static_cast<i32>(eFS_STATE_FAILED));
  EXPECT_EQ(error, eFS_SHORT_TRANSFER);
  // A failed request repeats its stored error, here for Read and Seek alike, and starts nothing
  // until ClearError makes it ready again.
  EXPECT_EQ(m_fs->Read(h, got.data(), 1, &n, false), eFS_SHORT_TRANSFER);
  EXPECT_EQ(m_fs->Seek(h, 0, eFS_SEEK_SET, nullptr, false), eFS_SHORT_TRANSFER);
  // The shared handle is still open: the view reads on.
  ASSERT_EQ(m_fs->Read(view, got.data(), 1000, &n, false), eFS_OK);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, data.begin() + 100));
  ASSERT_EQ(m_fs->ClearError(h), eFS_OK);
  EXPECT_EQ(m_fs->GetState(h, &error), static_cast<i32>(eFS_STATE_READY));
  ASSERT_EQ(m_fs->ReadAt(h, 7, got.data(), 3, &n, false), eFS_OK);
  EXPECT_EQ(got[0], data[7]);
  u64 copy = h;
  EXPECT_EQ(m_fs->Close(&copy, false), eFS_OK);
  EXPECT_EQ(m_fs->Close(&view, false), eFS_OK);
}

TEST_F(FileSystemMt, ViewsShareTheOpenFile) {
  const auto data = Write("v.bin", 4096);
  const u64 h = OpenRead("DATA:/v.bin");
  u64 view = 0, nested = 0, refused = 0;
  // Offsets add up through nested views: view starts at byte 1,000 of the file and nested at 1,000
  // + 500 = 1,500.
  ASSERT_EQ(m_fs->OpenRange(h, 1000, 2000, eFS_OPEN_READ, 3, &view), eFS_OK);
  ASSERT_EQ(m_fs->OpenRange(view, 500, 100, eFS_OPEN_READ, 3, &nested), eFS_OK);
  EXPECT_EQ(m_fs->GetSize(view), 2000u);
  EXPECT_EQ(m_fs->GetPriority(view), 3u);

  struct Case {
    u64 parent;
    u64 offset, length;
    u32 mode;
    i32 result;
  };
  // The end is compared with the parent's own size: 4,000 + 97 is one byte past 4,096, and 1,990 +
  // 20 passes the view's 2,000 though the file goes on. In the third row the sum wraps to 4, which
  // a plain offset + length test would accept. 4,000 + 96 ends exactly at the file's end and is
  // allowed.
  const Case cases[] = {
      {h, 4000, 97, eFS_OPEN_READ, eFS_BAD_ARGUMENT},          // past the file
      {view, 1990, 20, eFS_OPEN_READ, eFS_BAD_ARGUMENT},       // past the parent view
      {h, ~u64{0} - 5, 10, eFS_OPEN_READ, eFS_BAD_ARGUMENT},  // wraps
      {h, 0, 10, eFS_OPEN_READ | eFS_OPEN_WRITE, eFS_MODE_NOT_ALLOWED},
      {h, 4000, 96, eFS_OPEN_READ, eFS_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_fs->OpenRange(c.parent, c.offset, c.length, c.mode, 2, &refused), c.result) << c.offset;
    if (c.result == eFS_OK) m_fs->Close(&refused, false);
  }

  u8 got[100];
  u64 n = 0;
  // Asks for 200 bytes with a 100-byte buffer; the clamp to the view's length is what keeps the
  // read inside got.
  ASSERT_EQ(m_fs->Read(nested, got, 200, &n, false), eFS_OK);
  EXPECT_EQ(n, 100u);
  EXPECT_TRUE(std::equal(got, got + 100, data.begin() + 1500));
  S_FILE_INFO info{};
  ASSERT_EQ(m_fs->GetInfo(nested, &info), eFS_OK);
  EXPECT_STREQ(info.name, "");

  // The parent closes first; the views read on, and the last one closes the
  // operating-system handle, which then lets a writer in.
  u64 parent = h;
  ASSERT_EQ(m_fs->Close(&parent, false), eFS_OK);
  ASSERT_EQ(m_fs->ReadAt(view, 0, got, 10, &n, false), eFS_OK);
  EXPECT_EQ(got[0], data[1000]);
  ASSERT_EQ(m_fs->Close(&view, false), eFS_OK);
  const std::u16string path = u"T:\\v.bin";
  // A share mode of 0 asks for the file exclusively, so this open fails for as long as any other
  // handle to it is open. Here the nested view alone keeps the shared one alive.
  plat::HANDLE writer = plat::CreateFileW(path.c_str(), plat::GENERIC_WRITE, 0, plat::OPEN_EXISTING, 0);
  EXPECT_EQ(writer, plat::INVALID_HANDLE_VALUE);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_SHARING_VIOLATION);
  ASSERT_EQ(m_fs->Close(&nested, false), eFS_OK);
  // Succeeding right after the waited close shows that the operating-system handle is closed
  // before Close returns, not some time later.
  writer = plat::CreateFileW(path.c_str(), plat::GENERIC_WRITE, 0, plat::OPEN_EXISTING, 0);
  ASSERT_NE(writer, plat::INVALID_HANDLE_VALUE);
  plat::CloseHandle(writer);

  // A parent opened for writing gives no views.
  u64 w = 0;
  ASSERT_EQ(m_fs->Open("DATA:/new.bin", eFS_OPEN_WRITE | eFS_OPEN_CREATE, 2, &w, 0, false), eFS_OK);
  // An empty range in an empty file is within bounds, so the refusal comes from the parent's mode
  // and not from the range check.
  EXPECT_EQ(m_fs->OpenRange(w, 0, 0, eFS_OPEN_READ, 2, &refused), eFS_NOT_READABLE);
  u8 byte;
  EXPECT_EQ(m_fs->Read(w, &byte, 1, &n, false), eFS_NOT_READABLE);
  EXPECT_EQ(m_fs->Close(&w, false), eFS_OK);
  EXPECT_TRUE(fs::exists(m_dir.File("new.bin")));
}

TEST_F(FileSystemMt, WritesAreRefusedOnDevicesThatCannotWrite) {
  Start({7, 8, 4, 1});
  Write("x.bin", 10);
  ASSERT_EQ(m_fs->Mount("O:\\", "DISC:"), eFS_OK);
  u64 h = 0;
  // O: leads to the same writable directory, so the refusal follows from the kind of drive and not
  // from the file's permissions.
  EXPECT_EQ(m_fs->Open("DISC:/x.bin", eFS_OPEN_WRITE, 2, &h, 0, false), eFS_MODE_NOT_ALLOWED);
  ASSERT_EQ(m_fs->Open("DISC:/x.bin", eFS_OPEN_READ, 2, &h, 0, false), eFS_OK);
  S_FILE_INFO info{};
  ASSERT_EQ(m_fs->GetInfo(h, &info), eFS_OK);
  EXPECT_EQ(info.deviceCode, 4u);
  EXPECT_EQ(m_fs->Close(&h, false), eFS_OK);  // closed on this thread
  // Keep-existing keeps the contents; a plain create empties the file.
  ASSERT_EQ(m_fs->Open("DATA:/x.bin", eFS_OPEN_WRITE | eFS_OPEN_CREATE | eFS_OPEN_KEEP_EXISTING, 2, &h, 0, false),
            eFS_OK);
  EXPECT_EQ(m_fs->GetSize(h), 10u);
  m_fs->Close(&h, false);
  ASSERT_EQ(m_fs->Open("DATA:/x.bin", eFS_OPEN_WRITE | eFS_OPEN_CREATE, 2, &h, 0, false), eFS_OK);
  EXPECT_EQ(m_fs->GetSize(h), 0u);
  m_fs->Close(&h, false);
  // Asks the host directly, so the emptied file is confirmed on disk and not only in the size the
  // file system reports.
  EXPECT_EQ(fs::file_size(m_dir.File("x.bin")), 0u);
}

TEST_F(FileSystemMt, RunsOutOfRecords) {
  // Two records and one mount point, the latter used by "DATA:". A view takes a record like an
  // open file does, so the file and its view fill the pool.
  Start({2, 2, 1, 0});
  Write("r.bin", 10);
  u64 a = OpenRead("DATA:/r.bin"), view = 0, b = 0;
  ASSERT_EQ(m_fs->OpenRange(a, 0, 5, eFS_OPEN_READ, 2, &view), eFS_OK);
  EXPECT_EQ(m_fs->Open("DATA:/r.bin", eFS_OPEN_READ, 2, &b, 0, false), eFS_NO_RECORD);
  EXPECT_EQ(m_fs->OpenRange(a, 0, 5, eFS_OPEN_READ, 2, &b), eFS_NO_RECORD);
  ASSERT_EQ(m_fs->Close(&view, false), eFS_OK);
  ASSERT_EQ(m_fs->Open("DATA:/r.bin", eFS_OPEN_READ, 2, &b, 0, false), eFS_OK);
}

// A large read at priority 2 and a small one at priority 5 queued behind it:
// the small one is served at the next chunk boundary.
TEST_F(FileSystemMt, AHigherPriorityReadOvertakesAtTheNextChunk) {
  const auto big = Write("big.bin", 10u << 20, 1);
  const auto small = Write("small.bin", 64u << 10, 2);
  ChunkLog log;
  log.Attach(m_fs);
  const u64 a = OpenRead("DATA:/big.bin", 2), b = OpenRead("DATA:/small.bin", 5);
  std::vector<u8> bigOut(big.size()), smallOut(small.size());
  u64 n = 0;
  // The hold comes before the read, so the device is certain to be inside a's first chunk when b
  // is queued.
  log.HoldFirstChunkOf(a);
  // Without waiting, the buffer must stay alive and untouched until WaitState reports the request
  // finished.
  ASSERT_EQ(m_fs->Read(a, bigOut.data(), bigOut.size(), &n, true), eFS_OK);
  log.WaitUntilHeld();
  ASSERT_EQ(m_fs->Read(b, smallOut.data(), smallOut.size(), &n, true), eFS_OK);
  // b has not been served yet; its position already counts the 65,536 bytes it is going to read.
  EXPECT_EQ(m_fs->GetPosition(b), small.size());  // the position after the pending read
  log.Release();
  u32 state = 0;
  ASSERT_EQ(m_fs->WaitState(b, &state), eFS_OK);
  EXPECT_EQ(state, eFS_STATE_READY);
  ASSERT_EQ(m_fs->WaitState(a, &state), eFS_OK);
  EXPECT_EQ(state, eFS_STATE_READY);
  EXPECT_EQ(smallOut, small);
  EXPECT_EQ(bigOut, big);
  const auto entries = log.Take();
  const auto runs = ChunkLog::Runs(entries);
  // A fatal check, because the lines below index the first three runs.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[0], std::make_pair(a, 1));  // the chunk in progress
  EXPECT_EQ(runs[1], std::make_pair(b, 1));
  // 10 MiB are 20 chunks of 512 KiB: one was in progress when b arrived, and 19 follow it.
  EXPECT_EQ(runs[2], std::make_pair(a, 19));
  for (const auto& e : entries) EXPECT_LE(e.size, kFsReadChunk);
}

// Two large reads of one priority take turns every ten chunks; a queued
// request whose priority rises moves ahead at the next chunk.
TEST_F(FileSystemMt, EqualPrioritiesTakeTurnsInBursts) {
  Write("a.bin", 12 * kFsReadChunk, 1);
  Write("b.bin", 12 * kFsReadChunk, 2);
  Write("c.bin", kFsReadChunk, 3);
  ChunkLog log;
  log.Attach(m_fs);
  const u64 a = OpenRead("DATA:/a.bin"), b = OpenRead("DATA:/b.bin"), c = OpenRead("DATA:/c.bin");
  std::vector<u8> outA(12 * kFsReadChunk), outB(outA.size()), outC(kFsReadChunk);
  u64 n = 0;
  log.HoldFirstChunkOf(a);
  ASSERT_EQ(m_fs->Read(a, outA.data(), outA.size(), &n, true), eFS_OK);
  log.WaitUntilHeld();
  // b is queued before c at the same priority, so it is the raise to 6 below that brings c
  // forward.
  ASSERT_EQ(m_fs->Read(b, outB.data(), outB.size(), &n, true), eFS_OK);
  ASSERT_EQ(m_fs->Read(c, outC.data(), outC.size(), &n, true), eFS_OK);
  EXPECT_EQ(m_fs->SetPriority(c, 8), eFS_BAD_ARGUMENT);
  ASSERT_EQ(m_fs->SetPriority(c, 6), eFS_OK);
  log.Release();
  u32 state = 0;
  for (u64 h : {a, b, c}) {
    ASSERT_EQ(m_fs->WaitState(h, &state), eFS_OK);
    EXPECT_EQ(state, eFS_STATE_READY);
  }
  const auto runs = ChunkLog::Runs(log.Take());
  // c's chunk breaks a's run, so a's burst counts afresh from there.
  const std::vector<std::pair<u64, int>> expected = {{a, 1}, {c, 1}, {a, 10}, {b, 10}, {a, 1}, {b, 2}};
  // a's held chunk ends and c (priority 6) goes first. Then a reads 10 chunks, its second to its
  // eleventh, b gets 10, a reads its last one and b its last two. The sums match the files: 12 for
  // a, 12 for b, 1 for c.
  EXPECT_EQ(runs, expected);
}

TEST_F(FileSystemMt, CloseAndWaitCancelsPendingReads) {
  const auto data = Write("big.bin", 4 * kFsReadChunk);
  ChunkLog log;
  log.Attach(m_fs);
  const u64 a = OpenRead("DATA:/big.bin"), b = OpenRead("DATA:/big.bin");
  std::vector<u8> outA(data.size()), outB(data.size());
  u64 n = 0;
  log.HoldFirstChunkOf(a);
  ASSERT_EQ(m_fs->Read(a, outA.data(), outA.size(), &n, true), eFS_OK);
  log.WaitUntilHeld();
  ASSERT_EQ(m_fs->Read(b, outB.data(), outB.size(), &n, true), eFS_OK);
  // A request carries one operation at a time, so a second read is refused while the first is
  // still queued.
  EXPECT_EQ(m_fs->Read(b, outB.data(), 1, &n, true), eFS_PENDING);
  u64 copy = b;
  // Plain Close does not cancel. It refuses while a read is pending and leaves the handle as it
  // was, so the caller can still use it.
  EXPECT_EQ(m_fs->Close(&copy, false), eFS_PENDING);
  EXPECT_EQ(copy, b);
  // b waits in its queue: its read is cancelled at once, and its close
  // queues behind the chunk in progress.
  std::thread closeB([&] { EXPECT_EQ(m_fs->CloseAndWait(b), eFS_OK); });
  // Waiting for this state shows that b's read was cancelled while the device was still held in
  // a's chunk.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m_fs->GetState(b, nullptr) == static_cast<i32>(eFS_STATE_CLOSE_PENDING); }));
  // a is inside a chunk: cancelled when the chunk ends.
  std::thread closeA([&] { EXPECT_EQ(m_fs->CloseAndWait(a), eFS_OK); });
  // Release must come after this state is seen. Otherwise the chunk could end before the cancel
  // was asked for, and a would go on to its next chunk.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m_fs->GetState(a, nullptr) == static_cast<i32>(eFS_STATE_CANCEL_REQUESTED); }));
  log.Release();
  closeA.join();
  closeB.join();
  EXPECT_EQ(m_fs->GetState(a, nullptr), 0);
  EXPECT_EQ(m_fs->GetState(b, nullptr), 0);
  // b's read was removed from the queue before the device reached it, so no chunk of it may
  // appear.
  for (const auto& e : log.Take()) EXPECT_NE(e.handle, b);
}

// A waited read of at most one chunk, asked while the device has nothing
// queued or running, is read on the calling thread; larger reads, reads
// without waiting and reads behind a busy device go to the device thread,
// in its order. The answers are the device's: bytes, clamped counts, a
// short transfer that fails the request.
TEST_F(FileSystemMt, ASmallWaitedReadOnAnIdleDeviceIsReadByTheCaller) {
  const auto data = Write("d.bin", 4 * kFsReadChunk);
  ChunkLog log;
  log.Attach(m_fs);
  const u64 a = OpenRead("DATA:/d.bin"), b = OpenRead("DATA:/d.bin", 5);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<u8> out(data.size());
  u64 n = 0;
  struct Case {
    u64 offset, count;
    bool noWait, here;
  };
  // Exactly one chunk is still read by the caller and one byte more is not. The third row asks for
  // a full chunk but gets 524,283 bytes, 5 fewer, because it starts 5 bytes into the last chunk.
  // The last row is small enough and goes to the device only because it does not wait.
  for (const Case& c : {Case{10, 4096, false, true}, Case{kFsReadChunk, kFsReadChunk, false, true},
                        Case{3 * kFsReadChunk + 5, kFsReadChunk, false, true},  // clamped to the end
                        Case{0, kFsReadChunk + 1, false, false}, Case{20, 4096, true, false}}) {
    SCOPED_TRACE(c.count);
    ASSERT_EQ(m_fs->ReadAt(a, c.offset, out.data(), c.count, &n, c.noWait), eFS_OK);
    if (c.noWait) {
      // The read was started without waiting, so its bytes may be compared only after this. The
      // state pointer may be null.
      ASSERT_EQ(m_fs->WaitState(a, nullptr), eFS_OK);
    }
    EXPECT_EQ(n, std::min(c.count, data.size() - c.offset));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<i64>(n), data.begin() + static_cast<i64>(c.offset)));
    EXPECT_EQ(m_fs->GetPosition(a), c.offset + n);
    // Taken once per row, so the thread check below sees only this row's chunks.
    const auto entries = log.Take();
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) EXPECT_EQ(e.thread == caller, c.here);
  }

  // Behind a device inside a chunk, a small waited read takes its turn
  // there: first at the next chunk, as its priority is higher.
  log.HoldFirstChunkOf(a);
  ASSERT_EQ(m_fs->ReadAt(a, 0, out.data(), 2 * kFsReadChunk, &n, true), eFS_OK);
  log.WaitUntilHeld();
  std::vector<u8> small(4096);
  std::thread::id reader;
  i32 result = 1;
  // This read waits behind the held device, so it needs its own thread; the test thread has to
  // stay free to release the hold.
  std::thread behind([&] {
    reader = std::this_thread::get_id();
    result = m_fs->ReadAt(b, 100, small.data(), small.size(), &n, false);
  });
  // b must be queued before the release, or a's second chunk could run first and the order checked
  // below would change.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m_fs->GetState(b, nullptr) == static_cast<i32>(eFS_STATE_READ_PENDING); }));
  log.Release();
  behind.join();
  EXPECT_EQ(result, eFS_OK);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin() + 100));
  ASSERT_EQ(m_fs->WaitState(a, nullptr), eFS_OK);
  const auto entries = log.Take();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].handle, a);
  EXPECT_EQ(entries[1].handle, b);
  EXPECT_EQ(entries[2].handle, a);
  // Neither the thread that asked for the small read nor the test thread performed a chunk, so the
  // device's own thread did all three.
  for (const auto& e : entries) EXPECT_TRUE(e.thread != reader && e.thread != caller);

  // A file shrunk under a small read fails it as the device would.
  fs::resize_file(m_dir.File("d.bin"), kFsReadChunk + 10);
  // The read starts at the chunk boundary and the file now ends 10 bytes later, so 10 of the 4,096
  // bytes arrive.
  EXPECT_EQ(m_fs->ReadAt(b, kFsReadChunk, out.data(), 4096, &n, false), eFS_SHORT_TRANSFER);
  i32 error = 0;
  EXPECT_EQ(m_fs->GetState(b, &error), static_cast<i32>(eFS_STATE_FAILED));
  EXPECT_EQ(error, eFS_SHORT_TRANSFER);
  // After a short transfer the position follows the 10 bytes that arrived and not the count that
  // was asked for.
  EXPECT_EQ(m_fs->GetPosition(b), kFsReadChunk + 10);
  for (const auto& e : log.Take()) EXPECT_EQ(e.thread, caller);
  EXPECT_EQ(m_fs->CloseAndWait(a), eFS_OK);
  EXPECT_EQ(m_fs->CloseAndWait(b), eFS_OK);
}

// A small read on its caller's thread is pending like one on the device:
// its position is the one after it, a close waits for it, and a cancel
// ends it when its read returns.
TEST_F(FileSystemMt, ACallersOwnReadIsCancelledWhenItsReadReturns) {
  const auto data = Write("c.bin", 64u << 10);
  ChunkLog log;
  log.Attach(m_fs);
  const u64 h = OpenRead("DATA:/c.bin");
  log.HoldFirstChunkOf(h);
  std::vector<u8> out(data.size());
  u64 n = 0;
  i32 result = 1;
  // The device is idle, so this thread performs the read itself and is the one that stops inside
  // the observer.
  std::thread reader([&] { result = m_fs->ReadAt(h, 1000, out.data(), 4096, &n, false); });
  log.WaitUntilHeld();
  EXPECT_EQ(m_fs->GetState(h, nullptr), static_cast<i32>(eFS_STATE_READ_PENDING));
  // 5,096, the position after the read, although no byte has been transferred yet.
  EXPECT_EQ(m_fs->GetPosition(h), 1000u + 4096u);
  u64 copy = h;
  EXPECT_EQ(m_fs->Close(&copy, false), eFS_PENDING);
  std::thread closer([&] { EXPECT_EQ(m_fs->CloseAndWait(h), eFS_OK); });
  // As with a device read, the cancel has to be registered before the release, or the read could
  // finish normally.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m_fs->GetState(h, nullptr) == static_cast<i32>(eFS_STATE_CANCEL_REQUESTED); }));
  log.Release();
  reader.join();
  closer.join();
  // The cancel decides the result even though the chunk was let through and its read ran to the
  // end.
  EXPECT_EQ(result, eFS_CANCELLED);
  EXPECT_EQ(m_fs->GetState(h, nullptr), 0);
  EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(FileSystemMt, OpensWithoutWaitingAndClosesWithoutWaiting) {
  Write("w.bin", 100);
  u64 h = 0;
  ASSERT_EQ(m_fs->Open("DATA:/w.bin", eFS_OPEN_READ, 2, &h, 0, true), eFS_OK);
  // The handle is handed out at once, before the device has opened the file, so that the caller
  // has something to wait on.
  ASSERT_NE(h, 0u);
  u32 state = 0;
  // The size is read only after this wait, when the open has completed.
  ASSERT_EQ(m_fs->WaitState(h, &state), eFS_OK);
  EXPECT_EQ(state, eFS_STATE_READY);
  EXPECT_EQ(m_fs->GetSize(h), 100u);
  const u64 kept = h;
  ASSERT_EQ(m_fs->Close(&h, true), eFS_OK);  // queued on the hard disk
  EXPECT_EQ(h, kept);
  // 0 stands both for a closed record and for a handle that is no longer valid, so the poll gives
  // the same answer whichever it meets.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m_fs->GetState(kept, nullptr) == 0; }));

  // Without waiting, Open succeeds once the request is queued. The missing file shows up later, as
  // the failed state and its error.
  ASSERT_EQ(m_fs->Open("DATA:/missing.bin", eFS_OPEN_READ, 2, &h, 0, true), eFS_OK);
  ASSERT_EQ(m_fs->WaitState(h, &state), eFS_OK);
  EXPECT_EQ(state, eFS_STATE_FAILED);
  i32 error = 0;
  EXPECT_EQ(m_fs->GetState(h, &error), static_cast<i32>(eFS_STATE_FAILED));
  EXPECT_EQ(error, eFS_FILE_NOT_FOUND);
  // A failed open still occupies its record, so the handle has to be closed like that of a
  // successful one.
  EXPECT_EQ(m_fs->CloseAndWait(h), eFS_OK);
}

TEST_F(FileSystemMt, ShutdownCancelsQueuedRequestsThenJoins) {
  Write("big.bin", 4 * kFsReadChunk);
  ChunkLog log;
  log.Attach(m_fs);
  const u64 a = OpenRead("DATA:/big.bin"), b = OpenRead("DATA:/big.bin");
  std::vector<u8> outA(4 * kFsReadChunk), outB(outA.size());
  u64 n = 0;
  log.HoldFirstChunkOf(a);
  ASSERT_EQ(m_fs->Read(a, outA.data(), outA.size(), &n, true), eFS_OK);
  log.WaitUntilHeld();
  i32 waitedB = 1;
  std::thread reader([&] { waitedB = m_fs->Read(b, outB.data(), outB.size(), &n, false); });
  // b must be in the queue before Shutdown starts, so that its read is cancelled there and not
  // refused at the call.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return m_fs->GetState(b, nullptr) == static_cast<i32>(eFS_STATE_READ_PENDING); }));
  // Shutdown joins the device thread, which is held inside a's chunk, so it runs on a thread of
  // its own and can finish only after Release.
  std::thread stopper([&] { EXPECT_EQ(m_fs->Shutdown(), eFS_OK); });
  reader.join();  // woken by the cancellation while a is still inside its chunk
  EXPECT_EQ(waitedB, eFS_CANCELLED);
  log.Release();
  stopper.join();
  EXPECT_EQ(log.Take().size(), 1u);  // nothing ran after the held chunk
  // -1 tells a file system that is shut down from an invalid handle, which would give 0.
  EXPECT_EQ(m_fs->GetState(a, nullptr), -1);
  EXPECT_EQ(m_fs->Read(a, outA.data(), 1, &n, false), eFS_NOT_INITIALISED);
  EXPECT_EQ(m_fs->Mount("T:\\", "MORE:"), eFS_NOT_INITIALISED);
}

TEST_F(FileSystemMt, ConcurrentReadersSeeTheirOwnBytes) {
  const auto data = Write("shared.bin", 3 * kFsReadChunk + 999);
  const u64 parent = OpenRead("DATA:/shared.bin");
  std::vector<std::thread> threads;
  for (u32 t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      u64 own = 0;
      if (t % 2) {
        // Odd threads read through a view of the shared parent and even ones through their own
        // open, so both kinds are in use at the same time, at priorities 0 to 3.
        ASSERT_EQ(m_fs->OpenRange(parent, t * 1000, data.size() - t * 1000, eFS_OPEN_READ, t, &own), eFS_OK);
      } else {
        ASSERT_EQ(m_fs->Open("DATA:/shared.bin", eFS_OPEN_READ, t, &own, 0, false), eFS_OK);
      }
      const u64 base = (t % 2) ? t * 1000 : 0;
      std::vector<u8> buffer(200'000);
      for (u32 i = 0; i < 20; ++i) {
        // The modulus keeps offset plus buffer within the file or view. The largest offset is 19 *
        // 7,919 * 4 = 601,844, and 200,000 bytes from there still fit the shortest view of
        // 1,570,863 bytes.
        const u64 offset = (i * 7919u * (t + 1)) % (data.size() - base - buffer.size());
        u64 n = 0;
        // In a thread's lambda a failed ASSERT ends only that lambda; the other threads and the
        // joins go on.
        ASSERT_EQ(m_fs->ReadAt(own, offset, buffer.data(), buffer.size(), &n, false), eFS_OK);
        ASSERT_EQ(n, buffer.size());
        // base turns an offset inside the view into one inside the file, so bytes mixed up between
        // threads or views would differ here.
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.end(), data.begin() + base + offset));
      }
      EXPECT_EQ(m_fs->CloseAndWait(own), eFS_OK);
    });
  }
  for (auto& t : threads) t.join();
  u64 copy = parent;
  EXPECT_EQ(m_fs->Close(&copy, false), eFS_OK);
}

TEST_F(FileSystemMt, FileInputStreamReadsThroughTheSystemObject) {
  const auto data = Write("Data/loose.bin", 5000);
  CSimpleFileInputStream stream;
  EXPECT_FALSE(stream.Open("DATA:/Data/none.bin", 0, 2, 0));
  EXPECT_EQ(stream.GetHandle(), 0u);
  ASSERT_TRUE(stream.Open("Data/loose.bin", 0, 2, 0));
  const u64 first = stream.GetHandle();
  std::vector<u8> got(6000);
  // The second argument is an offset into the destination, not into the file: the file's first 100
  // bytes land at got[10].
  EXPECT_EQ(stream.Read(got.data(), 10, 100), 100u);
  EXPECT_TRUE(std::equal(got.begin() + 10, got.begin() + 110, data.begin()));
  EXPECT_EQ(stream.Skip(900), 900u);
  u8 byte = 0;
  EXPECT_EQ(stream.ReadByte(&byte), 1u);
  EXPECT_EQ(byte, data[1000]);
  // 100 read, 900 skipped and 1 read put the position at 1,001, which leaves 3,999 of the 5,000
  // bytes.
  EXPECT_EQ(stream.Skip(10'000), 3999u);  // stops at the end
  EXPECT_EQ(stream.ReadByte(&byte), 0u);
  EXPECT_EQ(stream.Read(got.data(), 0, 10), 0u);

  ASSERT_TRUE(stream.Open("DATA:/Data/loose.bin", 0, 2, 0));  // reopening closes the first file
  // The old handle answers 0 like any invalid one, which shows that the second Open released it.
  EXPECT_EQ(m_system->Get()->FsGetSize(first), 0u);
  // The new file starts at position 0, so the request for 6,000 bytes yields the whole 5,000.
  EXPECT_EQ(stream.Read(got.data(), 0, got.size()), data.size());
  stream.Close();
  EXPECT_EQ(stream.GetHandle(), 0u);
  EXPECT_EQ(stream.Read(got.data(), 0, 1), 0u);
}

// With no file system behind them, the system object's entry points must still give a defined
// answer: an error code, -1 for the state, or the default priority 2.
TEST(FileSystemEntryPoints, AnswerWithoutAFileSystem) {
  test::CTestSystem system;  // no device asked for: no file system
  CDX11System* s = system.Get();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetFileSystem(), nullptr);
  u64 h = 0, n = 0;
  EXPECT_EQ(s->FsOpen("DATA:/x", eFS_OPEN_READ, 2, &h, 0, false), eFS_NOT_INITIALISED);
  // The null buffer and made-up handle do not matter, as the absence of a file system decides the
  // result.
  EXPECT_EQ(s->FsRead(1, nullptr, 0, &n, false), eFS_NOT_INITIALISED);
  EXPECT_EQ(s->FsGetState(1, nullptr), -1);
  EXPECT_EQ(s->FsGetPriority(1), 2u);
  CSimpleFileInputStream stream;
  EXPECT_FALSE(stream.Open("DATA:/x", 0, 2, 0));
}

}  // namespace
