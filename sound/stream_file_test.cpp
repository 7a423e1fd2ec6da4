// Stream files over memory and over files opened by path: reads at offsets,
// their failures, kinds by drive and the reference hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/file.h"
#include "sound/sound_stream_file.h"
#include "sound/stream_file.h"
#include "sound/stream_testing.h"
#include "tools/testing/temp_dir.h"

namespace {

// Neighbouring bytes differ by 7, and as 7 is odd the pattern repeats only after 256 bytes, so a
// read from a slightly wrong offset shows up in the comparison.
std::vector<u8> Counting(size_t size) {
  std::vector<u8> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<u8>(i * 7 + 3);
  return out;
}

TEST(StreamFile, MemoryReadsStayInsideTheData) {
  const std::vector<u8> data = Counting(100);
  COrslStrFile file;
  EXPECT_EQ(file.OpenMemory(nullptr, 10, nullptr), eORSL_STR_FILE_BAD_ARGUMENT);
  ASSERT_EQ(file.OpenMemory(data.data(), 100, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(file.OpenMemory(data.data(), 100, nullptr), eORSL_STR_FILE_ALREADY_OPEN);
  EXPECT_TRUE(file.IsMemory());
  EXPECT_EQ(file.GetKind(), u32{eORSL_STR_FILE_MEMORY});
  EXPECT_EQ(file.GetSize(), 100u);
  u8 out[64];
  std::memset(out, 0xEE, sizeof out);
  u32 error = 99;
  EXPECT_EQ(file.Read(out, 10, 90, &error), eORSL_STR_FILE_OK);  // ends exactly at the size
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(0, std::memcmp(out, data.data() + 90, 10));
  // Ranges that pass the end by one byte or would wrap a plain sum: 16 at 2^64 - 9 adds up to 7 in
  // 64 bits, which an `offset + size <= 100` test would accept.
  struct Case {
    u32 size;
    u64 offset;
  } beyond[] = {{11, 90}, {1, 100}, {0xFFFFFFFFu, 1}, {1, ~u64{0}}, {16, ~u64{0} - 8}};
  for (const Case& c : beyond)
    EXPECT_EQ(file.Read(out, c.size, c.offset, nullptr), eORSL_STR_FILE_BAD_ARGUMENT) << c.size << "@" << c.offset;
  std::memset(out, 0xEE, sizeof out);
  // A size of 0 returns before the offset is compared, so even 5000 succeeds.
  EXPECT_EQ(file.Read(out, 0, 5000, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(out[0], 0xEE);  // untouched
  EXPECT_EQ(file.Read(nullptr, 4, 0, nullptr), eORSL_STR_FILE_BAD_ARGUMENT);
  // 100 gives the end pointer, still allowed; 101 is past it.
  EXPECT_EQ(file.GetPointer(100), data.data() + 100);
  EXPECT_EQ(file.GetPointer(101), nullptr);

  EXPECT_EQ(file.Close(nullptr), eORSL_STR_FILE_OK);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Read(nullptr, 4, 0, nullptr), eORSL_STR_FILE_NOT_OPEN);  // before the argument check
  // Closing forgets the block, though the caller's vector still holds the bytes.
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_EQ(file.GetPointer(0), nullptr);
}

// Three drive letters lead to one directory, so the same file opens under each and only the drive
// type can change the kind.
TEST(StreamFile, FilesByPathReadExactlyAndTakeTheirDrivesKind) {
  talv::testing::TempDir dir;
  const std::vector<u8> data = Counting(1000);
  ASSERT_TRUE(orsl_test::WriteHostFile(dir.File("a.bin"), data));
  plat::test::MapDrive('F', dir.path(), plat::DRIVE_FIXED);
  plat::test::MapDrive('D', dir.path(), plat::DRIVE_CDROM);
  plat::test::MapDrive('R', dir.path(), plat::DRIVE_REMOVABLE);
  struct Case {
    const char* path;
    u32 kind;
  } cases[] = {{"F:\\a.bin", eORSL_STR_FILE_FIXED_DISK},
               {"D:\\a.bin", eORSL_STR_FILE_OPTICAL},
               {"R:\\a.bin", eORSL_STR_FILE_OTHER}};
  for (const Case& c : cases) {
    COrslStrFile file;
    ASSERT_EQ(file.Open(c.path, nullptr), eORSL_STR_FILE_OK) << c.path;
    EXPECT_EQ(file.GetKind(), c.kind) << c.path;
    EXPECT_EQ(file.GetSize(), 1000u);
    EXPECT_FALSE(file.IsMemory());
    EXPECT_EQ(file.GetPointer(0), nullptr);
    // The refused second open leaves the first file in place, as the reads below show.
    EXPECT_EQ(file.Open(c.path, nullptr), eORSL_STR_FILE_ALREADY_OPEN);
    u8 out[100];
    EXPECT_EQ(file.Read(out, 100, 900, nullptr), eORSL_STR_FILE_OK);
    EXPECT_EQ(0, std::memcmp(out, data.data() + 900, 100));
    // 901 + 100 = 1001 is one byte past the 1000 in the file.
    EXPECT_EQ(file.Read(out, 100, 901, nullptr), eORSL_STR_FILE_READ_FAILED);  // short is a failure
    EXPECT_EQ(file.Close(nullptr), eORSL_STR_FILE_OK);
  }
  // OpenWide needs no UTF-8 conversion but ends in the same FinishOpen, so it finds the same kind.
  COrslStrFile wide;
  EXPECT_EQ(wide.OpenWide(u"D:\\a.bin", nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(wide.GetKind(), u32{eORSL_STR_FILE_OPTICAL});

  COrslStrFile missing;
  u32 error = 0;
  EXPECT_EQ(missing.Open("F:\\none.bin", &error), eORSL_STR_FILE_OPEN_FAILED);
  EXPECT_EQ(error, plat::ERROR_FILE_NOT_FOUND);
  // A failed open returns before the kind is set, so the object stays closed and can be opened
  // again.
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Open(nullptr, nullptr), eORSL_STR_FILE_BAD_ARGUMENT);
  EXPECT_EQ(missing.SetPriority(1), eORSL_STR_FILE_NOT_SUPPORTED);
  plat::test::ResetDrives();
}

// Counts the hook calls, so the test can tell the edges of the count from its other changes.
struct HookedFile final : COrslStrFile {
  int first = 0, last = 0;
  void OnFirstReference() override { ++first; }
  void OnLastRelease() override { ++last; }
};

TEST(StreamFile, ReferencesCallTheirHooksAtTheEdges) {
  HookedFile file;
  EXPECT_FALSE(file.IsReferenced());
  file.AddRef();
  file.AddRef();
  EXPECT_TRUE(file.IsReferenced());
  file.Release();
  EXPECT_EQ(file.last, 0);
  file.Release();
  EXPECT_FALSE(file.IsReferenced());
  // A second round from 0 must fire both hooks again: they run per edge, not once per object.
  file.AddRef();
  file.Release();
  EXPECT_EQ(file.first, 2);
  EXPECT_EQ(file.last, 2);
}

// -6, -28 and the positive 7 all give 1359, so different engine codes can share one Windows error.
TEST(StreamFile, EngineCodesMapToWindowsErrors) {
  const std::pair<i32, u32> table[] = {{0, 0},     {-1, 160},   {-5, 4},      {-24, 18}, {-26, 2},
                                       {-34, 183}, {-6, 1359},  {-28, 1359}, {7, 1359}};
  for (const auto& [code, windows] : table) EXPECT_EQ(orgl::SoundFileErrorFromFs(code), windows) << code;
}

TEST(StreamFile, EngineFileWithoutAFileSystem) {
  orgl::CSoundStreamFile file;
  EXPECT_EQ(file.Open("DATA:/a.bin", nullptr), eORSL_STR_FILE_NO_FILE_SYSTEM);
  EXPECT_EQ(file.OpenRegion(1, 0, 10, 1, 0, nullptr), eORSL_STR_FILE_NO_FILE_SYSTEM);
  EXPECT_EQ(file.SetPriority(1), eORSL_STR_FILE_REFUSED);
  EXPECT_EQ(file.GetReadState(), kOrslStrFileReadReady);
  const std::vector<u8> data = Counting(16);
  // Memory needs no file system, and the failed opens above have not left the object in a state
  // that blocks it.
  ASSERT_EQ(file.OpenMemory(data.data(), 16, nullptr), eORSL_STR_FILE_OK);
  EXPECT_TRUE(file.IsOpen());
  u8 out[4];
  EXPECT_EQ(file.Read(out, 4, 12, nullptr), eORSL_STR_FILE_OK);
  // 12 + 4 ends exactly at 16; 13 + 4 = 17 does not fit.
  EXPECT_EQ(file.Read(out, 4, 13, nullptr), eORSL_STR_FILE_BAD_ARGUMENT);
  EXPECT_EQ(file.Close(nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(file.Read(out, 4, 0, nullptr), eORSL_STR_FILE_NOT_OPEN);
}

}  // namespace
