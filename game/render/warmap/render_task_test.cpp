/*
 * Drives a task list, and the global manager that holds one, with tasks that record their calls,
 * then compares the order of the calls and the returned codes. A test sets failure codes on its
 * tasks, calls the list or the manager, and checks the whole log, so an extra, absent or misplaced
 * call shows. Tests on the fixture start with a fresh inactive manager and end with a check that
 * its heap has no used block. The device pointer is null throughout, which the recording tasks
 * ignore.
 */
#include "game/render/warmap/render_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/fake_file_source.h"

namespace {

// Notes every handler call as "<name><event>" in a shared log; each event
// can be made to fail.
class CRecordingTask final : public CRenderTask {
 public:
  CRecordingTask(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}

  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode* node) override {
    lastNode = node;
    return Note("A", failAttach);
  }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return Note("D", failDetach); }
  i32 Restore(orgl::CDX11GraphicsDevice*) override { return Note("R", failRestore); }
  i32 Invalidate(orgl::CDX11GraphicsDevice*) override { return Note("I", failInvalidate); }

  i32 failAttach = 0, failDetach = 0, failRestore = 0, failInvalidate = 0;
  SRenderTaskNode* lastNode = nullptr;

 private:
  // Logs before the result is returned, so a handler that fails still shows in the log and can be
  // told from one that was not called.
  i32 Note(const char* event, i32 result) {
    m_log->push_back(m_name + event);
    return result;
  }
  std::string m_name;
  std::vector<std::string>* m_log;
};

using Log = std::vector<std::string>;

class RenderTaskManagerTest : public ::testing::Test {
 protected:
  // Create reports success as 1, unlike the handlers and the list calls, where 0 is success.
  void SetUp() override { ASSERT_EQ(CRenderTaskManager::Create(), 1); }
  // Destroy runs here, before the fixture's members go, so the listed tasks still exist while the
  // manager is taken down.
  void TearDown() override {
    CRenderTaskManager::Destroy();
    EXPECT_EQ(g_pRenderTaskManager, nullptr);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  }
  CRenderTaskList& Tasks() { return g_pRenderTaskManager->GetTaskList(); }
  // The swap leaves the shared log empty, so the next check sees just the calls made after this
  // one.
  Log TakeLog() {
    Log out;
    out.swap(log);
    return out;
  }

  CGameDataTestEnvironment env;
  // Declared ahead of the tasks that hold its address, so it is constructed before them and
  // destroyed after them.
  Log log;
  CRecordingTask a{"a", &log}, b{"b", &log}, c{"c", &log};
};

TEST(RenderTaskList, HandlersRunInInsertionOrderAndStopAtTheFirstFailure) {
  Log log;
  CRecordingTask a{"a", &log}, b{"b", &log}, c{"c", &log};
  CRenderTaskList list;
  EXPECT_EQ(list.Attach(nullptr), 0);  // empty: nothing called
  EXPECT_EQ(list.Clear(nullptr), 0);
  EXPECT_TRUE(log.empty());

  EXPECT_EQ(list.Add(nullptr, &a), 0);
  EXPECT_EQ(list.Add(nullptr, &b), 0);
  EXPECT_EQ(list.Add(nullptr, &c), 0);
  EXPECT_EQ(log, (Log{"aA", "aR", "bA", "bR", "cA", "cR"}));
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(a.lastNode->task, &a);
  // The node a task receives in Attach is its real link in the list: the last one leads to the end
  // marker.
  EXPECT_EQ(c.lastNode->next, list.End());
  log.clear();

  // Restore stops at b with -7 and Invalidate stops at b with -3, so c is in neither part of the
  // log. Detach and Attach have no failure set and reach all three tasks.
  b.failRestore = -7;
  b.failInvalidate = -3;
  EXPECT_EQ(list.Restore(nullptr), -7);
  EXPECT_EQ(list.Invalidate(nullptr), -3);
  EXPECT_EQ(list.Detach(nullptr), 0);
  EXPECT_EQ(list.Attach(nullptr), 0);
  EXPECT_EQ(log, (Log{"aR", "bR", "aI", "bI", "aD", "bD", "cD", "aA", "bA", "cA"}));
  // The list passes each task its own node.
  EXPECT_EQ(b.lastNode->task, &b);
}

// Add restores a task only after its Attach gave 0, and hands back the code of the step that
// failed: a logs "aA" and gives -2, b logs "bA", "bR" and gives -5. Both stay listed, so an error
// from Add does not mean the list has let go of the task.
TEST(RenderTaskList, AFailedAttachSkipsTheRestoreButKeepsTheTaskListed) {
  Log log;
  CRecordingTask a{"a", &log}, b{"b", &log};
  CRenderTaskList list;
  a.failAttach = -2;
  EXPECT_EQ(list.Add(nullptr, &a), -2);
  b.failRestore = -5;
  EXPECT_EQ(list.Add(nullptr, &b), -5);
  EXPECT_EQ(log, (Log{"aA", "bA", "bR"}));
  EXPECT_EQ(list.Count(), 2u);
}

// Clear finishes one task before the next (aI, aD, bI, bD), whereas the manager runs one event
// over the whole list at a time. The -1 codes neither stop it nor reach its result.
TEST(RenderTaskList, ClearInvalidatesAndDetachesEachTaskIgnoringFailures) {
  Log log;
  CRecordingTask a{"a", &log}, b{"b", &log};
  CRenderTaskList list;
  ASSERT_EQ(list.Add(nullptr, &a), 0);
  ASSERT_EQ(list.Add(nullptr, &b), 0);
  log.clear();
  a.failInvalidate = a.failDetach = -1;
  EXPECT_EQ(list.Clear(nullptr), 0);
  EXPECT_EQ(log, (Log{"aI", "aD", "bI", "bD"}));
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.First(), list.End());
  log.clear();
  EXPECT_EQ(list.Restore(nullptr), 0);
  EXPECT_TRUE(log.empty());
}

TEST_F(RenderTaskManagerTest, CreateTwiceKeepsTheFirstManager) {
  CRenderTaskManager* first = g_pRenderTaskManager;
  // Activated first, so a second Create that replaced or reset the manager would show up as an
  // inactive one.
  EXPECT_EQ(first->Activate(), 0);
  EXPECT_EQ(CRenderTaskManager::Create(), 1);
  EXPECT_EQ(g_pRenderTaskManager, first);
  EXPECT_TRUE(first->IsActive());
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 1u);
}

TEST_F(RenderTaskManagerTest, CreateFailsCleanlyWithoutMemory) {
  // The manager from SetUp has to go first: with one in place Create returns 1 without allocating,
  // and the failing heap would never be asked.
  CRenderTaskManager::Destroy();
  env.mainHeap.SetFailAllocations(true);
  EXPECT_EQ(CRenderTaskManager::Create(), 0);
  EXPECT_EQ(g_pRenderTaskManager, nullptr);
  env.mainHeap.SetFailAllocations(false);
  ASSERT_EQ(CRenderTaskManager::Create(), 1);
}

TEST_F(RenderTaskManagerTest, InactiveManagerRefusesChecksAndPresent) {
  EXPECT_FALSE(g_pRenderTaskManager->IsActive());
  EXPECT_EQ(g_pRenderTaskManager->CheckActive(), kMapRenderFailure);
  EXPECT_EQ(g_pRenderTaskManager->Present(), kMapRenderFailure);
  EXPECT_EQ(g_pRenderTaskManager->Activate(), 0);
  EXPECT_EQ(g_pRenderTaskManager->CheckActive(), 0);
  // Active, but without a graphics device there is nothing to present to.
  EXPECT_EQ(g_pRenderTaskManager->Present(), kMapRenderFailure);
  EXPECT_EQ(g_pRenderTaskManager->Shutdown(), 0);
  EXPECT_EQ(g_pRenderTaskManager->CheckActive(), kMapRenderFailure);
}

// Activate attaches the whole list, then restores it. A failure in either pass sets off Invalidate
// and Detach over the whole list, so in the last case b gets both although its Restore never ran.
// The manager stays active and the result is 0, so a caller can't learn of the failure from
// either.
TEST_F(RenderTaskManagerTest, ActivateUndoesAFailedAttachOrRestoreAndStillReturnsZero) {
  ASSERT_EQ(Tasks().Add(nullptr, &a), 0);
  ASSERT_EQ(Tasks().Add(nullptr, &b), 0);
  TakeLog();
  EXPECT_EQ(g_pRenderTaskManager->Activate(), 0);
  EXPECT_EQ(TakeLog(), (Log{"aA", "bA", "aR", "bR"}));

  b.failAttach = -4;
  EXPECT_EQ(g_pRenderTaskManager->Activate(), 0);
  EXPECT_TRUE(g_pRenderTaskManager->IsActive());
  EXPECT_EQ(TakeLog(), (Log{"aA", "bA", "aI", "bI", "aD", "bD"}));

  b.failAttach = 0;
  a.failRestore = -4;
  EXPECT_EQ(g_pRenderTaskManager->Activate(), 0);
  EXPECT_EQ(TakeLog(), (Log{"aA", "bA", "aR", "aI", "bI", "aD", "bD"}));
}

TEST_F(RenderTaskManagerTest, DeactivateWithoutADeviceCallsNoTask) {
  ASSERT_EQ(Tasks().Add(nullptr, &a), 0);
  TakeLog();
  EXPECT_EQ(g_pRenderTaskManager->Activate(), 0);
  TakeLog();
  EXPECT_EQ(g_pRenderTaskManager->Deactivate(), 0);
  EXPECT_FALSE(g_pRenderTaskManager->IsActive());
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(RenderTaskManagerTest, RebuildRunsTheEventsAgainAndReturnsTheFirstFailure) {
  // Empty list, keeping the tasks: 0 and active.
  EXPECT_EQ(g_pRenderTaskManager->Rebuild(1), 0);
  EXPECT_TRUE(g_pRenderTaskManager->IsActive());
  ASSERT_EQ(g_pRenderTaskManager->Deactivate(), 0);

  ASSERT_EQ(Tasks().Add(nullptr, &a), 0);
  ASSERT_EQ(Tasks().Add(nullptr, &b), 0);
  TakeLog();
  EXPECT_EQ(g_pRenderTaskManager->Rebuild(0), 0);
  EXPECT_EQ(TakeLog(), (Log{"aI", "bI", "aD", "bD", "aA", "bA", "aR", "bR"}));
  EXPECT_FALSE(g_pRenderTaskManager->IsActive());  // only Activate sets it

  // With argument 0 the failing Restore is the result of Rebuild itself.
  b.failRestore = -9;
  EXPECT_EQ(g_pRenderTaskManager->Rebuild(0), -9);
  TakeLog();
  // Through Activate the failure only shows in its undo.
  EXPECT_EQ(g_pRenderTaskManager->Rebuild(1), 0);
  EXPECT_EQ(TakeLog(), (Log{"aI", "bI", "aD", "bD", "aA", "bA", "aR", "bR", "aI", "bI", "aD", "bD"}));

  // Invalidate comes before the step that goes through Activate, so its failure is returned even
  // with argument 1, and nothing after a's Invalidate runs.
  a.failInvalidate = -6;
  EXPECT_EQ(g_pRenderTaskManager->Rebuild(1), -6);
  EXPECT_EQ(TakeLog(), (Log{"aI"}));
}

TEST_F(RenderTaskManagerTest, InvalidateAllAndRestoreAllReturnTheListsResult) {
  ASSERT_EQ(Tasks().Add(nullptr, &a), 0);
  TakeLog();
  a.failInvalidate = -1;
  EXPECT_EQ(g_pRenderTaskManager->InvalidateAll(), -1);
  EXPECT_EQ(g_pRenderTaskManager->RestoreAll(), 0);
  EXPECT_EQ(TakeLog(), (Log{"aI", "aR"}));
}

TEST(RenderTimestamp, WaitingOnAnEmptySlotReturnsAtOnce) {
  ASSERT_EQ(GetRenderTimestamp(kTimestampSlotReflection), 0u);
  WaitRenderTimestamp(kTimestampSlotReflection);  // no device: must not be needed
  EXPECT_EQ(GetRenderTimestamp(kTimestampSlotReflection), 0u);
  IssueRenderTimestamp(kTimestampSlotScene);  // no device: nothing recorded
  EXPECT_EQ(GetRenderTimestamp(kTimestampSlotScene), 0u);
}

}  // namespace
