/*
 * Fills a temporary game folder in steps and checks the missing list at each: no Data, empty, one
 * archive short, complete.
 */
#include "app/game_data_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/file.h"
#include "tools/testing/temp_dir.h"

namespace {

// Makes the folder the platform's current directory, then goes back.
class InFolder {
 public:
  explicit InFolder(const std::string& path) {
    EXPECT_NE(plat::GetCurrentDirectoryA(sizeof old_, old_), 0u);
    EXPECT_TRUE(plat::SetCurrentDirectoryA(path.c_str()));
  }
  ~InFolder() { EXPECT_TRUE(plat::SetCurrentDirectoryA(old_)); }

 private:
  char old_[4096];
};

TEST(GameDataCheck, NamesTheFolderAndWhatIsMissingThere) {
  talv::testing::TempDir dir;
  // Destroyed before dir, so the old current directory is back before the temporary folder object
  // goes.
  InFolder in(dir.path());
  EXPECT_EQ(GameDataFolder(), dir.path());
  EXPECT_EQ(FindMissingGameData(), std::vector<std::string>{"Data/"});
  ASSERT_EQ(mkdir((dir.path() + "/Data").c_str(), 0700), 0);
  EXPECT_EQ(FindMissingGameData().size(), 6u);
  // The lower-case name must satisfy its upper-case entry, so the lookup has to ignore case on a
  // case-sensitive host too; 2ND is left out.
  for (const char* name : {"LINKDATA_ENG_A.BIN", "LINKDATA_ENG_B.BIN", "linkdata_eng_c.bin", "LINKDATA_ENG_1ST.BIN",
                           "LINKDATA_ENG_LANG.BIN"}) {
    std::ofstream(dir.path() + "/Data/" + name) << "x";
  }
  EXPECT_EQ(FindMissingGameData(), std::vector<std::string>{"Data/LINKDATA_ENG_2ND.BIN"});
  std::ofstream(dir.path() + "/Data/LINKDATA_ENG_2ND.BIN") << "x";
  EXPECT_TRUE(FindMissingGameData().empty());
}

}  // namespace
