// The loader thread: Load off the main thread, Enter after it, failures, the
// wait at quit, and the loading indicator while it runs.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "game/session/flow_test_support.h"
#include "platform/thread.h"
#include "tools/testing/wait.h"

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The tests share static atomics with the loader thread. They are static so that hooks without
// captures can reach them, and those that gate a Load are reset at the start of a test because
// their values outlive it.
class LoaderThread : public FlowFixture {};

// Gives the position of the first equal entry, or -1 when there is none. A missing left operand
// would pass EXPECT_LT unnoticed, so callers first assert that its index is at least 0.
ptrdiff_t IndexOf(const std::vector<std::string>& log, const std::string& entry) {
  auto it = std::find(log.begin(), log.end(), entry);
  return it == log.end() ? -1 : it - log.begin();
}

TEST_F(LoaderThread, LoadRunsOffTheMainThreadAndEnterFollowsIt) {
  static std::atomic<u32> loadThread{0};
  static std::atomic<bool> release{false};
  release = false;
  const u32 mainThread = plat::GetCurrentThreadId();
  // With async set, Load goes to the loader thread. With logParams set, the Enter entry carries
  // its four parameters, which is why the checks below look for "Enter:1(0,0,0,0)" and not
  // "Enter:1".
  g_scripts[1].async = true;
  g_scripts[1].logParams = true;
  g_scripts[1].onLoad = [] {
    // Stored before the spin, so the id is known even while Load is still held back.
    loadThread = plat::GetCurrentThreadId();
    while (!release) std::this_thread::yield();
    return true;
  };
  // The loop keeps drawing and updating the loading hooks until Load returns.
  g_scripts[1].onUpdateWhileLoading = [](ScriptedState&, int n) {
    // Load cannot return before the loading hook has been called with 3, so the main thread must
    // keep running frames for the test to finish at all.
    if (n == 3) release = true;
  };
  g_scripts[1].onUpdate = QuitOnUpdate(0);
  EXPECT_EQ(Run(), 1u);
  auto log = TakeLog();
  EXPECT_NE(loadThread.load(), 0u);
  EXPECT_NE(loadThread.load(), mainThread);
  ASSERT_GE(IndexOf(log, "LoadEnd:1"), 0);
  EXPECT_LT(IndexOf(log, "LoadEnd:1"), IndexOf(log, "Enter:1(0,0,0,0)"));
  EXPECT_GT(std::count(log.begin(), log.end(), "Render"), 2) << "frames are drawn while loading";
  EXPECT_GT(IndexOf(log, "Draw:1"), IndexOf(log, "Enter:1(0,0,0,0)")) << "loading frames use the loading hooks";
  EXPECT_FALSE(g_FlowStateManager.IsLoading());
}

TEST_F(LoaderThread, FailedLoadEndsTheGameWithoutEnter) {
  g_scripts[1].async = true;
  // Load still runs to its end and logs "LoadEnd:1"; its false result is what keeps the state from
  // being entered.
  g_scripts[1].loadResult = false;
  EXPECT_EQ(Run(), 1u);
  auto log = TakeLog();
  EXPECT_THAT(log, Contains("LoadEnd:1"));
  EXPECT_THAT(log, Not(Contains("Enter:1")));
  EXPECT_THAT(log, Not(Contains("Update:1")));
  EXPECT_THAT(g_FlowStateManager.GetQuitReason(), HasSubstr("flow state 1 failed to load"));
}

TEST_F(LoaderThread, QuitWhileLoadingWaitsForTheLoad) {
  static std::atomic<bool> loading{false};
  static std::atomic<bool> release{false};
  loading = false;
  release = false;
  g_scripts[1].async = true;
  g_scripts[1].onLoad = [] {
    loading = true;
    while (!release) std::this_thread::yield();
    return true;
  };
  g_scripts[1].onUpdateWhileLoading = [](ScriptedState&, int) {
    // Quitting before Load has begun would not test the wait, so the request is held until the
    // loader thread has set the flag.
    if (loading) RequestQuit();
  };
  // The load ends only once the main thread is blocked waiting for it.
  std::thread opener([] {
    while (!loading) std::this_thread::yield();
    // An EXPECT and not an ASSERT: the lambda must go on to set release even when the wait fails,
    // or Load would spin forever.
    EXPECT_TRUE(talv::testing::WaitForWaiters(g_FlowStateManager.GetLoadDoneEvent())) << "quit did not wait";
    // Logged before release is set; the other way round, "LoadEnd:1" could get into the log first.
    Log("Released");
    release = true;
  });
  Run();
  opener.join();
  auto log = TakeLog();
  const ptrdiff_t released = IndexOf(log, "Released");
  // An absent entry gives -1, which would satisfy the comparison below.
  ASSERT_GE(released, 0);
  EXPECT_LT(released, IndexOf(log, "LoadEnd:1"));
  EXPECT_LT(IndexOf(log, "LoadEnd:1"), IndexOf(log, "Leave:1")) << "the state is left only after its load";
  EXPECT_THAT(log, Not(Contains("Enter:1")));
}

// Loading runs as long as the test wants: Load waits until `frames` loading
// updates have passed.
void LoadForFrames(u32 id, int frames) {
  static std::atomic<int> seen{0};
  seen = 0;
  g_scripts[id].async = true;
  // Copies the count, because Load runs after this function has returned.
  g_scripts[id].onLoad = [frames] {
    while (seen.load() < frames) std::this_thread::yield();
    return true;
  };
  // Stores how many loading updates have passed: the call with n = 4 stores 5, which lets a Load
  // waiting for 5 frames return.
  g_scripts[id].onUpdateWhileLoading = [](ScriptedState&, int n) { seen = n + 1; };
  g_scripts[id].onUpdate = QuitOnUpdate(0);
}

TEST_F(LoaderThread, IndicatorStepsFromTheDelayedLoadingUpdate) {
  g_scripts[1].loadingDelay = 30;
  // 33 updates outlast the delay of 30, leaving a few frames in which the indicator can be drawn
  // after its first step.
  LoadForFrames(1, 33);
  Run();
  auto log = TakeLog();
  // Loading updates are the frames' "Wait" marks until the first step.
  int updates = 0;
  for (const std::string& e : log) {
    if (e == "Wait") ++updates;
    // Stops counting at the first step. 29 marks before it place the step in update 30, whose own
    // mark comes later.
    if (e == "IndicatorStep") break;
  }
  EXPECT_EQ(updates, 29) << "the 30th loading update steps the indicator";
  const ptrdiff_t firstStep = IndexOf(log, "IndicatorStep");
  const ptrdiff_t firstDraw = IndexOf(log, "IndicatorDraw:13");
  ASSERT_GE(firstDraw, 0);
  EXPECT_GT(firstDraw, firstStep) << "drawn from the following frame";
  EXPECT_THAT(plat::test::TakeSleepLog(), Contains(30u)) << "the indicator turns pacing into flat sleeps";
}

TEST_F(LoaderThread, StateWithoutLoadingScreenNeverShowsTheIndicator) {
  g_scripts[1].showsLoadingScreen = false;
  LoadForFrames(1, 5);
  Run();
  auto log = TakeLog();
  EXPECT_THAT(log, Not(Contains("IndicatorStep")));
  EXPECT_THAT(log, Not(Contains("IndicatorDraw:13")));
}

TEST_F(LoaderThread, DestroyWaitsForALoadStillRunning) {
  static std::atomic<bool> release{false};
  release = false;
  g_scripts[1].async = true;
  g_scripts[1].onLoad = [] {
    while (!release) std::this_thread::yield();
    return true;
  };
  // Starts the load without running the loop, so no loading update happens and the log holds
  // nothing but the load's own entries.
  ASSERT_TRUE(g_FlowStateManager.SwitchFlowState());
  EXPECT_TRUE(g_FlowStateManager.IsLoading());
  // The main thread is about to block in DestroyFlowStates and cannot release the load itself, so
  // the helper has to be started first.
  std::thread opener([] {
    EXPECT_TRUE(talv::testing::WaitForWaiters(g_FlowStateManager.GetLoadDoneEvent())) << "destroy did not wait";
    release = true;
  });
  g_FlowStateManager.DestroyFlowStates();  // TearDown's second call finds nothing left
  opener.join();
  // The state was never entered, and destroying it here logs neither Enter nor Leave, unlike a
  // quit during loading, which does log a Leave.
  EXPECT_THAT(TakeLog(), ElementsAre("Load:1", "LoadEnd:1"));
}

}  // namespace
}  // namespace flowtest
