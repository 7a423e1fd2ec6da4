/*
 * Drives a real manager and its worker thread and checks the order of events through a shared text
 * log. Jobs write to the log on the worker, callbacks on the thread calling Update, and the tests
 * compare the lines TakeLog hands over. BlockingJob keeps the worker occupied until g_release or a
 * cancel, which lets a test look at the running state without relying on timing. The fixture makes
 * a new manager per test, but the log and g_release are global and are reset in SetUp.
 */
#include "engine/core/back_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/test_system.h"
#include "tools/testing/wait.h"

namespace {

// What the jobs and callbacks saw, in order.
std::mutex g_logMutex;
std::vector<std::string> g_log;
std::atomic<bool> g_release{false};  // lets the blocking job end

void Log(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(line);
}

// Hands over the lines and leaves the log empty, so a check sees just what happened since the last
// call.
std::vector<std::string> TakeLog() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::vector<std::string> out;
  out.swap(g_log);
  return out;
}

// Job N logs "run N" with its argument.
template <int N>
void Job(u64 argument) {
  Log("run " + std::to_string(N) + ":" + std::to_string(argument));
}

// Runs until released or cancelled.
void BlockingJob(u64) {
  while (!g_release.load() && !g_pBackReadMgr->IsCancelRequested()) std::this_thread::yield();
  Log(g_pBackReadMgr->IsCancelRequested() ? "blocking job cancelled" : "blocking job released");
}

// Logs "<argument of the slot> <state>".
void Watch(BackReadJob* slot) { Log(std::to_string(slot->argument) + " " + std::to_string(slot->state)); }

// Logging comes first because the release resets the slot's argument and state.
void WatchAndRelease(BackReadJob* slot) {
  Watch(slot);
  CBackReadMgr::ReleaseWhenDone(slot);
}

class BackReadMt : public ::testing::Test {
 protected:
  void SetUp() override {
    TakeLog();
    g_release = false;
    m_manager = CBackReadMgr::Create(m_system.Get()->GetDeviceHeap());
    ASSERT_NE(m_manager, nullptr);
    ASSERT_EQ(g_pBackReadMgr, m_manager);
  }
  void TearDown() override {
    // A test that failed half-way may leave BlockingJob spinning, and the manager's thread ends
    // only after its running job.
    g_release = true;
    CBackReadMgr::Destroy();
    EXPECT_EQ(g_pBackReadMgr, nullptr);
  }

  // Updates until no job runs and nothing is queued.
  void RunAll() {
    // Update returns 1 in the call that starts a job, so the loop goes on until a call starts
    // nothing and none of Job<1> to Job<4> is queued. The limit turns a job that never gets
    // started into a failed check instead of a hang.
    for (int i = 0; i < 100000 && (m_manager->Update(true) || HasQueued()); ++i) {
    }
  }
  bool HasQueued() {
    for (auto job : {&Job<1>, &Job<2>, &Job<3>, &Job<4>}) {
      if (m_manager->GetJobState(job) == eBACK_READ_QUEUED) return true;
    }
    return false;
  }

  orgl::test::CTestSystem m_system;
  CBackReadMgr* m_manager = nullptr;
};

TEST_F(BackReadMt, SmallerPrioritiesRunFirstAndEqualOnesSwap) {
  ASSERT_TRUE(m_manager->AddJob(Job<1>, CBackReadMgr::ReleaseWhenDone, 5, 10));
  ASSERT_TRUE(m_manager->AddJob(Job<2>, CBackReadMgr::ReleaseWhenDone, 3, 20));
  RunAll();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"run 2:20", "run 1:10"}));

  // A(5), B(5), C(3) in slots 0-2: the exchange sort puts C, B, A.
  ASSERT_TRUE(m_manager->AddJob(Job<1>, CBackReadMgr::ReleaseWhenDone, 5, 1));
  ASSERT_TRUE(m_manager->AddJob(Job<2>, CBackReadMgr::ReleaseWhenDone, 5, 2));
  ASSERT_TRUE(m_manager->AddJob(Job<3>, CBackReadMgr::ReleaseWhenDone, 3, 3));
  RunAll();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"run 3:3", "run 2:2", "run 1:1"}));
  EXPECT_FALSE(m_manager->HasJobs());
}

TEST_F(BackReadMt, CallbacksSeeQueuedRunningAndDoneInTheUpdateThatFinishes) {
  ASSERT_TRUE(m_manager->AddJob(BlockingJob, Watch, 1, 7));
  EXPECT_EQ(m_manager->GetJobState(BlockingJob), u32{eBACK_READ_QUEUED});
  EXPECT_EQ(m_manager->Update(false), 1u);  // started
  EXPECT_TRUE(m_manager->IsBusy());
  EXPECT_EQ(m_manager->Update(false), 1u);  // still running
  g_release = true;
  // The wait collects the job, the start step marks it done, and the callback pass that follows
  // logs state 3. State 1 is missing from the log because the first Update had started the job
  // before it ran the callbacks.
  EXPECT_EQ(m_manager->Update(true), 0u);  // finished: done in this same call
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"7 2", "7 2", "blocking job released", "7 3"}));
  // A done slot stays until freed.
  m_manager->Update(false);
  EXPECT_EQ(m_manager->GetJobState(BlockingJob), u32{eBACK_READ_DONE});
  m_manager->CancelJob(BlockingJob);
  EXPECT_FALSE(m_manager->IsQueued(BlockingJob));
  EXPECT_EQ(m_manager->GetJobState(BlockingJob), 0u);
}

TEST_F(BackReadMt, FramesCountByFrameMode) {
  for (u32 mode : {1u, 2u}) {
    g_release = false;
    m_manager->SetFrameMode(mode);
    ASSERT_TRUE(m_manager->AddJob(BlockingJob, CBackReadMgr::ReleaseWhenDone, 0, 0));
    ASSERT_TRUE(m_manager->AddJob(Job<1>, [](BackReadJob* slot) { Log(std::to_string(slot->frames)); }, 1, 0));
    // Job<1> has the larger priority value, so it stays queued; each of the three updates adds one
    // step, giving 1, 2, 3 and then 2, 4, 6.
    m_manager->Update(false);  // the blocking job starts, Job<1> waits
    m_manager->Update(false);
    m_manager->Update(false);
    const std::vector<std::string> expect = {std::to_string(mode), std::to_string(2 * mode),
                                             std::to_string(3 * mode)};
    EXPECT_EQ(TakeLog(), expect) << mode;
    g_release = true;
    m_manager->CancelAll();
    // CancelAll also ran the callbacks, and their lines must not reach the next mode's check.
    TakeLog();
  }
}

TEST_F(BackReadMt, CancelAllWaitsForTheRunningJobThenCancelsEverySlot) {
  ASSERT_TRUE(m_manager->AddJob(BlockingJob, Watch, 0, 1));
  ASSERT_TRUE(m_manager->AddJob(Job<1>, Watch, 5, 2));
  ASSERT_TRUE(m_manager->AddJob(Job<2>, Watch, 6, 3));
  m_manager->Update(false);
  TakeLog();
  m_manager->CancelAll();  // the blocking job ends on the cancel flag
  // First the worker's own line, then one callback pass from the Flush inside CancelAll, where the
  // ended job still shows 2 because a paused manager marks nothing done, then state 4 for each
  // slot.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"blocking job cancelled", "1 2", "2 1", "3 1", "1 4", "2 4", "3 4"}));
  EXPECT_FALSE(m_manager->HasJobs());
  EXPECT_FALSE(m_manager->IsBusy());
  // Paused until the next job is added.
  m_manager->Update(false);
  ASSERT_TRUE(m_manager->AddJob(Job<3>, CBackReadMgr::ReleaseWhenDone, 0, 4));
  RunAll();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"run 3:4"});
}

TEST_F(BackReadMt, RefusesANinthJobAndADuplicateFunction) {
  ASSERT_TRUE(m_manager->AddJob(Job<1>, nullptr, 1, 100));
  EXPECT_FALSE(m_manager->AddJob(Job<1>, Watch, 0, 200));  // the earlier slot keeps its argument
  ASSERT_TRUE(m_manager->AddJob(Job<2>, nullptr, 2, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<3>, nullptr, 3, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<4>, nullptr, 4, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<5>, nullptr, 5, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<6>, nullptr, 6, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<7>, nullptr, 7, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<8>, nullptr, 8, 0));
  EXPECT_FALSE(m_manager->AddJob(Job<9>, nullptr, 9, 0));
  EXPECT_FALSE(m_manager->IsQueued(Job<9>));
  // Done slots that nobody frees keep their places.
  EXPECT_TRUE(m_manager->Flush());
  // The 100 shows that the refused second AddJob did not overwrite the slot.
  EXPECT_EQ(TakeLog().front(), "run 1:100");
  EXPECT_EQ(m_manager->GetJobState(Job<8>), u32{eBACK_READ_DONE});
  EXPECT_FALSE(m_manager->AddJob(Job<9>, nullptr, 9, 0));
  m_manager->CancelJob(Job<8>);
  EXPECT_TRUE(m_manager->AddJob(Job<9>, nullptr, 9, 0));
}

TEST_F(BackReadMt, FlushRunsEveryQueuedJob) {
  ASSERT_TRUE(m_manager->AddJob(Job<1>, WatchAndRelease, 2, 1));
  ASSERT_TRUE(m_manager->AddJob(Job<2>, WatchAndRelease, 1, 2));
  m_manager->Update(false);  // Job<2> starts
  // Priority 0 is queued while Job<2> runs, so the next sort puts it ahead of Job<1>, which has
  // waited longer.
  ASSERT_TRUE(m_manager->AddJob(Job<3>, WatchAndRelease, 0, 3));
  EXPECT_TRUE(m_manager->Flush());
  const auto log = TakeLog();
  const std::vector<std::string> runs = {"run 2:2", "run 3:3", "run 1:1"};
  std::vector<std::string> seenRuns;
  for (const auto& line : log) {
    // Keeps the lines that start with "run"; callback lines fall between them at places that
    // depend on how fast the worker is.
    if (line.rfind("run", 0) == 0) seenRuns.push_back(line);
  }
  EXPECT_EQ(seenRuns, runs);
  EXPECT_EQ(log.back(), "1 3");  // the last job's done state reaches its callback
  EXPECT_FALSE(m_manager->HasJobs());
  EXPECT_FALSE(m_manager->IsBusy());
}

TEST_F(BackReadMt, ARunningJobCannotBeCancelledAlone) {
  ASSERT_TRUE(m_manager->AddJob(BlockingJob, nullptr, 0, 0));
  ASSERT_TRUE(m_manager->AddJob(Job<1>, nullptr, 1, 0));
  m_manager->Update(false);
  // This has no effect on the job in m_running, whereas Job<1> is still queued and loses its slot.
  m_manager->CancelJob(BlockingJob);
  m_manager->CancelJob(Job<1>);
  EXPECT_EQ(m_manager->GetJobState(BlockingJob), u32{eBACK_READ_RUNNING});
  EXPECT_FALSE(m_manager->IsQueued(Job<1>));
  g_release = true;
  m_manager->Update(true);
  EXPECT_EQ(m_manager->GetJobState(BlockingJob), u32{eBACK_READ_DONE});
}

TEST_F(BackReadMt, JobsQueuedFromOtherThreadsRun) {
  // One function holds one slot at a time: the other thread queues the next
  // run once the last one has been freed.
  std::atomic<bool> giveUp{false};
  std::thread other([&] {
    for (int i = 0; i < 50 && !giveUp; ++i) {
      // AddJob refuses while the previous Job<1> still holds its slot, so this retries until an
      // Update on the test thread has freed it.
      while (!m_manager->AddJob(Job<1>, CBackReadMgr::ReleaseWhenDone, 0, static_cast<u64>(i)) && !giveUp) {
        std::this_thread::yield();
      }
    }
  });
  std::vector<std::string> runs;
  const bool all = talv::testing::WaitUntil([&] {
    m_manager->Update(true);
    for (std::string& line : TakeLog()) runs.push_back(std::move(line));
    return runs.size() >= 50;
  });
  // Set before the join, or a run that timed out would leave the other thread retrying for ever.
  // The join has to precede the ASSERT, which returns from the test on failure: destroying a
  // joinable std::thread ends the program.
  giveUp = true;
  other.join();
  ASSERT_TRUE(all) << runs.size() << " of 50 jobs ran";
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back("run 1:" + std::to_string(i));
  EXPECT_EQ(runs, expected) << "each job once, in the order queued";
}

}  // namespace
