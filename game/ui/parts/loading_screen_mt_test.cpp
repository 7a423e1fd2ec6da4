// The loader thread reports its steps and waits for the bar while the main
// thread steps the loading screen, as a loading flow state does.
#include <atomic>
#include <thread>

#include "game/ui/parts/loading_screen.h"
#include "game/ui/ui_test_support.h"

namespace {

class LoadingScreenMtTest : public talv::testing::UiLogicTest {
 protected:
  void SetUp() override {
    UiLogicTest::SetUp();
    g_UiServices.frame = &frame;
    ASSERT_TRUE(CLoadingScreen::Create(nullptr));
    g_pLoadingScreen->ShowAndReset();
  }
  void TearDown() override {
    CLoadingScreen::Destroy(nullptr);
    UiLogicTest::TearDown();
  }
  talv::testing::CFakeUiFrame frame;
};

TEST_F(LoadingScreenMtTest, TheLoaderWaitsUntilTheMainThreadHasFilledTheBar) {
  CLoadingScreen& s = *g_pLoadingScreen;
  s.ResetWithValue(3);
  std::atomic<bool> loaded{false};
  std::thread loader([&] {
    for (int section = 0; section < 3; ++section) {
      s.SetSteps(1);
      s.FinishSteps();
    }
    s.WaitProgressFull();
    loaded.store(true, std::memory_order_release);
  });
  // The main loop: steps the screen until the loader is through (a guard
  // far beyond the few dozen steps the fill needs).
  u32 steps = 0;
  while (!loaded.load(std::memory_order_acquire) && steps < 10'000'000) {
    s.Step(1.0f);
    ++steps;
  }
  loader.join();
  EXPECT_TRUE(loaded.load());
  EXPECT_TRUE(s.IsProgressFull());
  EXPECT_EQ(s.GetDone(), 3);
}

// A load job resets the bar (a battle's start and teardown do) while the
// main thread steps it: the fill pattern's phase is shared by both.
TEST_F(LoadingScreenMtTest, ALoaderResetWhileTheMainThreadSteps) {
  CLoadingScreen& s = *g_pLoadingScreen;
  std::atomic<bool> done{false};
  std::thread loader([&] {
    for (int n = 0; n < 200; ++n) {
      s.ResetWithValue(n % 3);
      s.SetSteps(1);
      s.FinishSteps();
    }
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) s.Step(1.0f);
  loader.join();
  const f32 phase = s.scroll.load();
  EXPECT_GE(phase, 0.0f);
  EXPECT_LT(phase, 1.0f);
}

TEST_F(LoadingScreenMtTest, AQuitReleasesAWaitingLoader) {
  g_pLoadingScreen->ResetWithValue(5);
  std::thread loader([] { g_pLoadingScreen->WaitProgressFull(); });
  frame.quitting.store(true, std::memory_order_release);
  loader.join();
  EXPECT_FALSE(g_pLoadingScreen->IsProgressFull());
}

}  // namespace
