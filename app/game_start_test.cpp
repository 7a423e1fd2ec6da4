// Start-up on game folders without one of the files it reads. Not a
// threading test: each run is a whole start-up, too slow to repeat under
// ThreadSanitizer, which runs the whole folder's run.
#include <gtest/gtest.h>

#include <string>

#include "app/testing/game_start_run.h"

namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::S_RUN;

// Each run starts afresh, whatever the one before it in this process left:
// every missing file fails the step that reads it, naming the file, and the
// run still releases everything (Run checks the heaps).
TEST_F(GameStart, AFolderWithoutAFileFailsTheStepThatReadsIt) {
  struct S_CASE {
    u32 omit;
    const char* loose;
    const char* step;
    const char* named;
  };
  const S_CASE cases[] = {
      {fx::kStartupPixelShaderFiles[0], nullptr, "shared 2-D pixel shaders", "7397"},
      {fx::kStartupFontFile, nullptr, "UI system", "17216"},
      {fx::kStartupBootSheetFile, nullptr, "UI system", "7406"},
      {fx::kStartupSoundBankFile, nullptr, "game sound", "14968"},
      {0, fx::kStartupVoiceArchive, "game sound", "VOICE.BIN"},
  };
  ASSERT_EQ(Run().status, eEXIT_GAME_FAILED);  // a whole run first: nothing of it may carry over
  for (const S_CASE& c : cases) {
    SCOPED_TRACE(c.named);
    DisconnectServices();
    ConnectServices();
    const S_RUN run = Run(c.omit, c.loose);
    EXPECT_EQ(run.status, eEXIT_STARTUP_FAILED) << run.err;
    ASSERT_NE(GetStartupFailure(), nullptr);
    EXPECT_STREQ(GetStartupFailure(), c.step);
    EXPECT_NE(std::string(GetStartupFailureReason()).find(c.named), std::string::npos) << GetStartupFailureReason();
  }
}

}  // namespace
