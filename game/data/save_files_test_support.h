// A save-block test with the menu texts the save manager's questions name
// and a documents folder of its own, for tests that write real save files.
#pragma once

#include <string>

#include "game/data/campaign_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/text_bank.h"
#include "platform/file.h"
#include "tools/testing/temp_dir.h"

// The text of menu entry (list, entry) in the test's text bank.
inline std::string MenuText(u32 list, u32 entry) { return "m" + std::to_string(list) + "." + std::to_string(entry); }

class SaveFilesTest : public SaveBlockTest {
 protected:
  void SetUp() override {
    SaveBlockTest::SetUp();
    env.source.Set(g_MenuTextBank.GetFileId(), BuildTextBankFile(g_MenuTextBank, MenuText));
    LoadAndSetUp();
    plat::test::SetDocumentsFolder(dir_.path());
  }

  talv::testing::TempDir dir_;
};
