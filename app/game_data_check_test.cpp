#include "app/game_data_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tools/testing/temp_dir.h"

namespace {

// Runs in the temporary folder, then goes back.
class InFolder {
 public:
  explicit InFolder(const std::string& path) {
    EXPECT_NE(getcwd(old_, sizeof old_), nullptr);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~InFolder() { EXPECT_EQ(chdir(old_), 0); }

 private:
  char old_[4096];
};

TEST(GameDataCheck, NamesTheMissingFolderOrArchives) {
  talv::testing::TempDir dir;
  InFolder in(dir.path());
  EXPECT_EQ(FindMissingGameData(), std::vector<std::string>{"Data/"});
  ASSERT_EQ(mkdir("Data", 0700), 0);
  EXPECT_EQ(FindMissingGameData().size(), 6u);
  for (const char* name : {"LINKDATA_ENG_A.BIN", "LINKDATA_ENG_B.BIN", "linkdata_eng_c.bin", "LINKDATA_ENG_1ST.BIN",
                           "LINKDATA_ENG_LANG.BIN"}) {
    std::ofstream(std::string("Data/") + name) << "x";
  }
  EXPECT_EQ(FindMissingGameData(), std::vector<std::string>{"Data/LINKDATA_ENG_2ND.BIN"});
  std::ofstream("Data/LINKDATA_ENG_2ND.BIN") << "x";
  EXPECT_TRUE(FindMissingGameData().empty());
}

}  // namespace
