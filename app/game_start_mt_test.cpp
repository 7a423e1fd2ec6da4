// The program's own start-up, main loop and shut-down on a written game
// folder: the build's wiring with nothing standing in, headless.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/composition_root.h"
#include "app/flow_state_manager.h"
#include "app/frame_services.h"
#include "app/memory_blocks.h"
#include "app/startup.h"
#include "app/startup_hooks.h"
#include "app/testing/fake_startup.h"
#include "engine/core/link_data.h"
#include "platform/file.h"
#include "platform/gpu/object.h"
#include "tools/fixtures/game_folder.h"
#include "tools/testing/temp_dir.h"

namespace {

namespace fx = talv::fixtures;

std::mutex g_logLock;
std::vector<std::string> g_made, g_released;
std::vector<u32> g_reads;

// The build's step, logged around.
template <S_STARTUP_STEP S_STARTUP_HOOKS::*M>
struct Logged {
  static inline S_STARTUP_STEP real{};
  static bool Create() {
    g_made.push_back(real.name);
    return real.create();
  }
  static void Destroy() {
    g_released.push_back(real.name);
    real.destroy();
  }
  static void Wrap(S_STARTUP_HOOKS& h) {
    real = h.*M;
    ASSERT_TRUE(real.create && real.destroy) << real.name;
    (h.*M).create = Create;
    (h.*M).destroy = Destroy;
  }
};

void NoteRead(u32 id) {
  std::lock_guard<std::mutex> lock(g_logLock);
  if (g_reads.empty() || g_reads.back() != id) g_reads.push_back(id);  // a file read in parts counts once
}

struct S_RUN {
  int status = -1;
  std::string err;
};

class GameStart : public talv::testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    g_made.clear();
    g_released.clear();
    g_reads.clear();
    char current[4096] = {};
    ASSERT_NE(plat::GetCurrentDirectoryA(sizeof current, current), 0u);
    old_ = current;
  }
  void TearDown() override {
    orgl::test::SetLinkDataReadObserver(nullptr);
    plat::SetCurrentDirectoryA(old_.c_str());
    StartupTest::TearDown();
  }

  // WinMain in the folder as the program runs it, between connection and
  // disconnection of the services.
  S_RUN Run() {
    S_RUN run;
    const std::string folder = dir_.File("game");
    EXPECT_TRUE(fx::WriteStartupGameFolder(folder));
    // The game is started in its folder.
    EXPECT_TRUE(plat::SetCurrentDirectoryA(plat::HostPathToWindows(folder).c_str()));
    S_STARTUP_HOOKS& h = g_StartupHooks = DefaultStartupHooks();
    Logged<&S_STARTUP_HOOKS::uiSystem>::Wrap(h);
    Logged<&S_STARTUP_HOOKS::flowStates>::Wrap(h);
    Logged<&S_STARTUP_HOOKS::boneSetPool>::Wrap(h);
    Logged<&S_STARTUP_HOOKS::gameSound>::Wrap(h);
    orgl::test::SetLinkDataReadObserver(NoteRead);
    ::testing::internal::CaptureStderr();
    run.status = WinMain(plat::GetModuleHandleA(nullptr));
    run.err = ::testing::internal::GetCapturedStderr();
    orgl::test::SetLinkDataReadObserver(nullptr);
    EXPECT_EQ(plat::test::LiveGpuObjects(), 0u) << "a GPU object outlived the run";
    const test::S_HEAP_BLOCKS blocks = test::GetHeapBlocksAtRelease();
    EXPECT_EQ(blocks.main, 0u) << "blocks left on the main heap";
    EXPECT_EQ(blocks.file, 0u) << "blocks left on the file heap";
    EXPECT_EQ(blocks.sound, 0u) << "blocks left on the sound heap";
    return run;
  }

  talv::testing::TempDir dir_;
  std::string old_;  // the platform's current directory
};

// A whole run must start from a fresh process (as the program does): the
// test runs itself alone in a child and passes with it.
bool RunAloneInAChild(const char* test) {
  static char kAlone[] = "TALV_GAME_START_ALONE=1";
  if (std::getenv("TALV_GAME_START_ALONE")) return false;
  std::string filter = std::string("--gtest_filter=") + test;
  char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), nullptr};
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "GTEST_", 6) != 0) env.push_back(*e);  // no sharding in the child
  }
  env.push_back(kAlone);
  env.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run alone failed (status " << status << ")";
  return true;
}

TEST_F(GameStart, RunsIntoTheBootStateAndReleasesEverything) {
  if (RunAloneInAChild("GameStart.RunsIntoTheBootStateAndReleasesEverything")) return;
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
