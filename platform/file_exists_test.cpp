/*
 * Builds one folder with one file and asks for both by exact, re-cased and wrong names, so that
 * each fallback and each refusal shows up as a plain boolean.
 */
#include "platform/file_exists.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "tools/testing/temp_dir.h"

namespace {

TEST(FileExists, MatchesExactlyThenWithoutCase) {
  talv::testing::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("Data").c_str(), 0700), 0);
  std::ofstream(dir.File("Data/LinkData_Eng_A.bin")) << "x";
  const std::string root = dir.path();
  EXPECT_TRUE(plat::DirectoryExists((root + "/Data").c_str()));
  // The backslashes become slashes, the scan finds Data for DATA, and the empty part after the
  // last separator is skipped.
  EXPECT_TRUE(plat::DirectoryExists((root + "\\DATA\\").c_str()));
  EXPECT_TRUE(plat::FileExists((root + "/Data/LinkData_Eng_A.bin").c_str()));
  EXPECT_TRUE(plat::FileExists((root + "/data/LINKDATA_ENG_A.BIN").c_str()));
  EXPECT_FALSE(plat::FileExists((root + "/data").c_str())) << "a folder is not a file";
  EXPECT_FALSE(plat::DirectoryExists((root + "/Data/LINKDATA_ENG_A.BIN").c_str()));
  EXPECT_FALSE(plat::FileExists((root + "/Data/LINKDATA_ENG_B.BIN").c_str()));
  EXPECT_FALSE(plat::FileExists(""));
  EXPECT_FALSE(plat::FileExists(nullptr));
}

}  // namespace
