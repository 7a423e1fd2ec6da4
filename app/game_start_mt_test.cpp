// The program's own start-up, main loop and shut-down on a written game
// folder: the build's wiring with nothing standing in, headless.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/testing/game_start_run.h"

namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::S_RUN;
using talv::testing::g_made;
using talv::testing::g_reads;
using talv::testing::g_released;

TEST_F(GameStart, RunsIntoTheBootStateAndReleasesEverything) {
  const S_RUN run = Run();
  EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;
  EXPECT_EQ(GetStartupFailure(), nullptr) << GetStartupFailure();
  EXPECT_TRUE(TakeMissingSteps().empty());
  EXPECT_NE(run.err.find("flow state 1 (CBootState) has no class built yet"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("not available in this build"), std::string::npos) << run.err;
  EXPECT_EQ(g_made, (std::vector<std::string>{"flow-state manager", "UI system", "bone-set pool", "game sound"}));
  EXPECT_EQ(g_released, (std::vector<std::string>{"UI system", "flow-state manager", "bone-set pool", "game sound"}));
  std::vector<u32> expected(std::begin(fx::kStartupPixelShaderFiles), std::end(fx::kStartupPixelShaderFiles));
  expected.insert(expected.end(), {fx::kStartupFontFile, fx::kStartupBootSheetFile, fx::kStartupSoundBankFile});
  EXPECT_EQ(g_reads, expected);

  DisconnectServices();
  const S_FRAME_SERVICES none{};
  EXPECT_EQ(std::memcmp(&g_FrameServices, &none, sizeof none), 0) << "a frame service outlived disconnection";
}

}  // namespace
