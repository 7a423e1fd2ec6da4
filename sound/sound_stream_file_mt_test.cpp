// The engine's stream file over the engine file system (whose device
// threads do the reads): whole files, regions, attached handles, read
// states, priorities and the error words.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/core/test_system.h"
#include "platform/file.h"
#include "sound/sound_stream_file.h"
#include "sound/stream_testing.h"
#include "tools/testing/temp_dir.h"

namespace orgl {
namespace {

// Gives each test its own temporary folder, mounted as DATA:, with one 5000-byte file in it. m_dir
// is declared first so that it is destroyed last, after the system that reads from it.
class SoundStreamFileMt : public ::testing::Test {
 protected:
  // The mount names drive T, so the drive is mapped before it.
  void SetUp() override {
    plat::test::MapDrive('T', m_dir.path(), plat::DRIVE_FIXED);
    m_system = std::make_unique<test::CTestSystem>(test::kHardDiskOnly);
    ASSERT_NE(m_system->Get(), nullptr);
    ASSERT_EQ(m_system->Get()->FsMount("T:\\", "DATA:"), eFS_OK);
    m_data.resize(5000);
    // The value is cut to a byte: index 20 gives 261, stored as 5. As 13 is odd, the pattern
    // repeats only after 256 bytes, so a read from a slightly wrong offset shows up in the
    // compare.
    for (size_t i = 0; i < m_data.size(); ++i) m_data[i] = static_cast<u8>(i * 13 + 1);
    ASSERT_TRUE(orsl_test::WriteHostFile(m_dir.File("music.bin"), m_data));
  }
  // The system goes first, while the drive its mount uses is still mapped.
  void TearDown() override {
    m_system.reset();
    plat::test::ResetDrives();
  }
  CDX11System* System() { return m_system->Get(); }

  talv::testing::TempDir m_dir;
  std::unique_ptr<test::CTestSystem> m_system;
  std::vector<u8> m_data;
};

TEST_F(SoundStreamFileMt, WholeFilesReadAtOffsets) {
  CSoundStreamFile file;
  ASSERT_EQ(file.Open("DATA:/music.bin", nullptr), eORSL_STR_FILE_OK);
  EXPECT_TRUE(file.IsOpen());
  // A second open is refused and must leave the first in place, as the size and reads below show.
  EXPECT_EQ(file.Open("DATA:/music.bin", nullptr), eORSL_STR_FILE_ALREADY_OPEN);
  EXPECT_EQ(file.GetSize(), m_data.size());
  EXPECT_EQ(file.GetKind(), u32{eORSL_STR_FILE_FIXED_DISK});  // the hard-disk device
  EXPECT_EQ(file.GetReadState(), kOrslStrFileReadReady);
  std::vector<u8> out(1000);
  // 4000 + 1000 is exactly the 5000 bytes of the file, the last offset at which this size fits.
  EXPECT_EQ(file.Read(out.data(), 1000, 4000, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(0, std::memcmp(out.data(), m_data.data() + 4000, 1000));
  // One byte further the end would be 5001: the read fails as a whole instead of returning 999
  // bytes.
  EXPECT_EQ(file.Read(out.data(), 1000, 4001, nullptr), eORSL_STR_FILE_READ_FAILED);
  EXPECT_FALSE(file.IsReferenced());  // the read's own reference is gone
  EXPECT_EQ(file.Close(nullptr), eORSL_STR_FILE_OK);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Read(out.data(), 1, 0, nullptr), eORSL_STR_FILE_NOT_OPEN);

  u32 error = 0;
  EXPECT_EQ(file.Open("DATA:/none.bin", &error), eORSL_STR_FILE_OPEN_FAILED);
  EXPECT_NE(error, 0u);
  // With eFS_OPEN_RESOLVE_ERROR in the mode the exact code is expected; the plain open above only
  // has to give some error.
  EXPECT_EQ(file.OpenPath("DATA:/none.bin", eFS_OPEN_READ | eFS_OPEN_RESOLVE_ERROR, 5, 0, &error),
            eORSL_STR_FILE_OPEN_FAILED);
  EXPECT_EQ(error, plat::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.OpenPath(nullptr, 1, 5, 0, nullptr), eORSL_STR_FILE_BAD_ARGUMENT);
}

TEST_F(SoundStreamFileMt, RegionsReadInsideTheirWindow) {
  u64 parent = 0;
  ASSERT_EQ(System()->FsOpen("DATA:/music.bin", eFS_OPEN_READ, 2, &parent, 0, false), eFS_OK);
  CSoundStreamFile region;
  ASSERT_EQ(region.OpenRegion(parent, 1000, 300, eFS_OPEN_READ, 2, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(region.GetSize(), 300u);
  EXPECT_EQ(region.GetKind(), u32{eORSL_STR_FILE_FIXED_DISK});
  std::vector<u8> out(100);
  // Offsets count from the region's start: 200 is byte 1200 of the file, and 200 + 100 just
  // reaches the window's end.
  EXPECT_EQ(region.Read(out.data(), 100, 200, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(0, std::memcmp(out.data(), m_data.data() + 1200, 100));
  // 201 + 100 passes the window's 300 bytes, though the parent has more data there.
  EXPECT_EQ(region.Read(out.data(), 100, 201, nullptr), eORSL_STR_FILE_READ_FAILED);
  // Closing the region leaves the parent open; the test uses it again and closes it itself.
  EXPECT_EQ(region.Close(nullptr), eORSL_STR_FILE_OK);
  u32 error = 0;
  EXPECT_EQ(region.OpenRegion(parent, 4900, 200, eFS_OPEN_READ, 2, &error), eORSL_STR_FILE_OPEN_FAILED);
  EXPECT_EQ(error, 160u);  // bad arguments: past the parent's end
  EXPECT_EQ(System()->FsCloseAndWait(parent), eFS_OK);
}

TEST_F(SoundStreamFileMt, PrioritiesAndAttachedHandles) {
  CSoundStreamFile file;
  ASSERT_EQ(file.Open("DATA:/music.bin", nullptr), eORSL_STR_FILE_OK);
  const u32 expected[5] = {0, 4, 5, 6, 7};
  for (u32 level = 0; level < 5; ++level) {
    EXPECT_EQ(file.SetPriority(level), eORSL_STR_FILE_OK);
    EXPECT_EQ(System()->FsGetPriority(file.GetHandle()), expected[level]);
  }
  EXPECT_EQ(file.SetPriority(5), eORSL_STR_FILE_BAD_ARGUMENT);
  file.Close(nullptr);
  // Level 1 is valid, but after Close there is no engine handle to give it to.
  EXPECT_EQ(file.SetPriority(1), eORSL_STR_FILE_REFUSED);

  u64 handle = 0;
  ASSERT_EQ(System()->FsOpen("DATA:/music.bin", eFS_OPEN_READ, 2, &handle, 0, false), eFS_OK);
  CSoundStreamFile attached;
  ASSERT_EQ(attached.Attach(handle, nullptr), eORSL_STR_FILE_OK);
  EXPECT_TRUE(attached.IsAttached());
  EXPECT_EQ(attached.GetSize(), m_data.size());
  u8 byte = 0;
  EXPECT_EQ(attached.Read(&byte, 1, 7, nullptr), eORSL_STR_FILE_OK);
  EXPECT_EQ(byte, m_data[7]);
  EXPECT_EQ(System()->FsCloseAndWait(handle), eFS_OK);
}

}  // namespace
}  // namespace orgl
