// The save-data manager with its worker threads: requests of every kind
// from the first Update to the result bits, on a disk in memory (one on the
// platform's files), with fake boxes, sound and settings.
#include "game/data/save_data_manager.h"

#include <filesystem>

#include "engine/core/test_system.h"
#include "game/data/save_files_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/save_fakes.h"
#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"

namespace {

// The results are separate bits, so several can be set at once and a test may mask one out. All
// six together make 63, so the 0xFF that Run answers for a refused request cannot be mistaken for
// a result.
static_assert(eSAVE_RESULT_SAVED == 1 && eSAVE_RESULT_LOADED == 2 && eSAVE_RESULT_NO_SPACE == 4 &&
              eSAVE_RESULT_NO_DATA == 8 && eSAVE_RESULT_DAMAGED == 16 && eSAVE_RESULT_NOTICE == 32);

// Fails every allocation once `left` allocations have been given.
class CCountdownHeap final : public orgl::IMemoryAllocator {
 public:
  explicit CCountdownHeap(orgl::IMemoryAllocator& heap, u32 left) : m_heap(heap), m_left(left) {}
  u64 GetLargestFreeSize() override { return m_heap.GetLargestFreeSize(); }
  u64 GetUsedSizeByTag(u16 tag) override { return m_heap.GetUsedSizeByTag(tag); }
  u64 GetUsedSize() override { return m_heap.GetUsedSize(); }
  u64 GetTotalSize() override { return m_heap.GetTotalSize(); }
  // Passes through AllocAligned so that both calls draw on the one budget.
  void* Alloc(u64 size, const orgl::S_ALLOCATION_INFO* info) override { return AllocAligned(size, 16, info); }
  void* AllocAligned(u64 size, u64 alignment, const orgl::S_ALLOCATION_INFO* info) override {
    // With a budget of 1 the first call is served and brings the counter to 0, and the second and
    // later ones get null. Free gives nothing back to the budget.
    if (m_left == 0) return nullptr;
    --m_left;
    return m_heap.AllocAligned(size, alignment, info);
  }
  void* Realloc(void*, u64, const orgl::S_ALLOCATION_INFO*) override { return nullptr; }
  void* ReallocAligned(void*, u64, u64, const orgl::S_ALLOCATION_INFO*) override { return nullptr; }
  // Blocks come from and return to the wrapped heap, so that heap's block count shows whatever a
  // failed call did not give back.
  void Free(void* pointer) override { m_heap.Free(pointer); }
  u32 CountUsedBlocks() override { return m_heap.CountUsedBlocks(); }
  u64 GetPeakUsedSize() override { return 0; }
  u64 ResetPeakUsedSize() override { return 0; }
  u64 GetBlockSize(void* pointer) override { return m_heap.GetBlockSize(pointer); }
  bool IsSafe() override { return false; }
  orgl::S_ALLOCATION_INFO* GetBlockHeader(void*) override { return nullptr; }

 private:
  orgl::IMemoryAllocator& m_heap;
  u32 m_left;
};

class SaveDataManagerThreads : public SaveFilesTest {
 protected:
  void SetUp() override {
    SaveFilesTest::SetUp();
    g_SaveServices = {&settings, &prompt, &message, &sound};
    SetSaveFileIo(&io);
  }
  void TearDown() override {
    // Goes first: ending an open request may wait for a worker, which still uses the file
    // operations and services taken away below.
    CSaveDataManager::Destroy();
    // The fake disk is a member of the fixture, so the global pointer to it must not outlast the
    // test. Null selects the platform's files again.
    SetSaveFileIo(nullptr);
    g_SaveServices = {};
    plat::test::ResetDocumentsFolder();
    plat::test::ResetDiskFreeSpace();
    SaveBlockTest::TearDown();
  }

  // Create answers true at once for an existing manager, so repeated calls in a test share one
  // object, and its worker count keeps adding up across requests.
  CSaveDataManager& Manager() {
    EXPECT_TRUE(CSaveDataManager::Create(&env.mainHeap));
    return *g_pSaveDataManager;
  }
  // Updates (answering no question) until the request ends.
  void Finish(CSaveDataManager& manager) {
    // Only drives the request; its buffers stay until the manager's own Finish or Reset. The fake
    // boxes answer themselves, by default on their second update and with choice 0, which
    // confirms.
    EXPECT_TRUE(talv::testing::WaitUntil([&] { return manager.Update() == 0; })) << "the request does not end";
  }
  // A whole request; its result bits.
  u8 Run(u32 kind, u32 slot) {
    CSaveDataManager& manager = Manager();
    if (!manager.Request(kind, &env.mainHeap, 0, slot)) return 0xFF;
    Finish(manager);
    const u8 result = manager.GetResult();
    // Closes the request but keeps the manager, so a test can still read the worker count, slot
    // records and no-space figure after Run.
    manager.Finish();
    return result;
  }

  // Declared before the fakes, so it is built before them and destroyed after them.
  orgl::test::CTestSystem system_;
  CFakeSaveSettings settings;
  CFakeSavePrompt prompt;
  CFakeSaveMessage message;
  CFakeSaveSound sound;
  CMemorySaveFileIo io;
};

TEST_F(SaveDataManagerThreads, CreateKeepsTheFirstManagerAndDestroyFreesAll) {
  const u32 blocks = env.mainHeap.CountUsedBlocks();
  ASSERT_TRUE(CSaveDataManager::Create(&env.mainHeap));
  CSaveDataManager* first = g_pSaveDataManager;
  CTestHeap other;
  EXPECT_TRUE(CSaveDataManager::Create(&other));
  EXPECT_EQ(g_pSaveDataManager, first);
  // The second call succeeds without taking a single block from the heap it was handed.
  EXPECT_EQ(other.CountUsedBlocks(), 0u);
  ASSERT_EQ(first->Request(eSAVE_REQ_AUTO_SAVE, &env.mainHeap, 0, 0), 1u);  // left open
  CSaveDataManager::Destroy();
  EXPECT_EQ(g_pSaveDataManager, nullptr);
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), blocks);
  CSaveDataManager::Destroy();  // none: nothing

  for (u32 allocations : {0u, 1u}) {  // the manager, then its transfer buffer
    // With one allocation the manager itself is made and its transfer buffer refused; the manager
    // must then be freed again, or the block count below stays one too high.
    CCountdownHeap failing(env.mainHeap, allocations);
    EXPECT_FALSE(CSaveDataManager::Create(&failing)) << allocations;
    EXPECT_EQ(g_pSaveDataManager, nullptr);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), blocks);
  }
}

TEST_F(SaveDataManagerThreads, KindTwoAndUnknownKindsEndAtTheFirstUpdate) {
  CSaveDataManager& manager = Manager();
  // The manager keeps the kind in eight bits, where 256 would become 0, a kind that asks a
  // question. Ending at the first Update with no worker started shows that it is not taken for
  // that kind.
  for (u32 kind : {2u, 11u, 14u, 255u, 256u}) {
    ASSERT_EQ(manager.Request(kind, &env.mainHeap, 0, 0), 1u) << kind;
    EXPECT_EQ(manager.Update(), 0u) << kind;
    EXPECT_EQ(manager.GetResult(), 0) << kind;
    manager.Finish();
  }
  EXPECT_EQ(manager.GetWorkerStarts(), 0u);
  manager.Finish();  // no request open: nothing
}

TEST_F(SaveDataManagerThreads, ARequestWithoutItsBuffersStartsNothing) {
  CSaveDataManager& manager = Manager();
  // Counted after the manager exists, so its own two blocks belong to the baseline and only the
  // request's buffers can change the figure.
  const u32 blocks = env.mainHeap.CountUsedBlocks();
  for (u32 allocations : {0u, 1u}) {  // the payload, then the system data
    CCountdownHeap failing(env.mainHeap, allocations);
    // The failing heap serves the request alone. With one allocation the payload is had and the
    // system data refused, so the payload has to be given back.
    EXPECT_EQ(manager.Request(eSAVE_REQ_AUTO_SAVE, &failing, 0, 1), 0u);
    EXPECT_EQ(manager.Update(), 0u);
    EXPECT_EQ(manager.GetResult(), 0);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), blocks);
  }
  EXPECT_EQ(manager.GetWorkerStarts(), 0u);
  EXPECT_EQ(io.Find(u"SYSDATA.dat"), nullptr);
}

TEST_F(SaveDataManagerThreads, AutomaticKindsSaveAndLoadOnTheirNamedWorkers) {
  g_GameFlags.m_playTime = 777;
  g_SystemData.flagBlock[2] = 5;
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 3), eSAVE_RESULT_SAVED);
  EXPECT_EQ(io.GetOpenThreadName(), "AUTO_SAVE_DATA_THREAD");
  EXPECT_EQ(io.GetOpenSystemThreadName(), "AUTO_SAVE_DATA_");  // the system keeps 15 characters
  EXPECT_EQ(settings.slot, 3u);
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_SAVE_2, 2), eSAVE_RESULT_SAVED);

  // Clears what is in memory, so the 5 and the 777 expected below can only come from the files.
  ResetCampaignData();
  ResetSystemData();
  // Set apart from the saved slots: loading the system data must leave this 0, while loading slot
  // 3 must turn it into 3.
  settings.slot = 0;
  EXPECT_EQ(Run(eSAVE_REQ_LOAD_SYSTEM, 0), eSAVE_RESULT_LOADED);
  EXPECT_EQ(io.GetOpenThreadName(), "AUTO_LOAD_DATA_THREAD");
  EXPECT_EQ(g_SystemData.flagBlock[2], 5);
  EXPECT_EQ(settings.slot, 0u);  // the system data leaves "SaveDataSlot"
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_LOAD, 3), eSAVE_RESULT_LOADED);
  EXPECT_EQ(g_GameFlags.m_playTime, 777u);
  EXPECT_EQ(settings.slot, 3u);
  // Only slots 3 and 2 were saved above, so slot 0 has no file.
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_LOAD_2, 0), eSAVE_RESULT_NO_DATA);

  EXPECT_EQ(Run(eSAVE_REQ_CHECK, 0), 0);
  EXPECT_EQ(io.GetOpenThreadName(), "CHECK_DATA_THREAD");
  g_SystemData.flagBlock[2] = 6;
  EXPECT_EQ(Run(eSAVE_REQ_SAVE_SYSTEM, 9), eSAVE_RESULT_SAVED);
  EXPECT_EQ(g_SystemData.headers[0].inUse, 0u);  // kind 5 refreshes no header

  // Leaves 2000 KB free, too little for the save. The figure is read after Run has closed the
  // request, since Finish keeps it and only Reset clears it.
  plat::test::SetDiskFreeSpace(2000 * 1024);
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 1), eSAVE_RESULT_NO_SPACE);
  EXPECT_EQ(g_pSaveDataManager->GetNoSpaceKb(), 3401u);
}

// The worker only reads and checks: the campaign changes in an Update on the
// game's thread, so a load closed before that changes nothing.
TEST_F(SaveDataManagerThreads, ALoadTakesTheCampaignOverOnlyInAnUpdate) {
  g_GameFlags.m_playTime = 777;
  ASSERT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 1), eSAVE_RESULT_SAVED);
  // The file holds 777 and memory 5, so the value found later tells whether the load was taken
  // over.
  g_GameFlags.m_playTime = 5;
  CSaveDataManager& manager = Manager();
  ASSERT_TRUE(manager.Request(eSAVE_REQ_AUTO_LOAD, &env.mainHeap, 0, 1));
  manager.Update();
  manager.Update();  // the worker is started
  manager.Finish();  // joins it
  EXPECT_EQ(g_GameFlags.m_playTime, 5u);
  EXPECT_EQ(manager.GetResult() & eSAVE_RESULT_LOADED, 0);

  // The same file loaded to its end gives 777, so the 5 above came from closing early and not from
  // a bad save.
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_LOADED);
  EXPECT_EQ(g_GameFlags.m_playTime, 777u);
}

TEST_F(SaveDataManagerThreads, CheckFindsNoDataWithoutSaveFiles) {
  EXPECT_EQ(Run(eSAVE_REQ_CHECK, 0), eSAVE_RESULT_NO_DATA);
  // One worker did run, so the answer comes from looking at the disk and not from a request that
  // ended early.
  EXPECT_EQ(g_pSaveDataManager->GetWorkerStarts(), 1u);
}

// An owner leaving mid-request: the file work ends without more frames (the
// workers joined); a save that asks stops at its question, the player's turn.
TEST_F(SaveDataManagerThreads, WaitForFileWorkRunsTheRequestToItsEndOrToTheQuestion) {
  CSaveDataManager& manager = Manager();
  ASSERT_EQ(manager.Request(eSAVE_REQ_AUTO_SAVE, &env.mainHeap, 0, 2), 1u);
  manager.WaitForFileWork();
  EXPECT_EQ(manager.Update(), 0u);
  EXPECT_EQ(manager.GetResult(), eSAVE_RESULT_SAVED);
  EXPECT_NE(io.Find(u"SYSDATA.dat"), nullptr);
  manager.Reset();

  // Puts the answer out of reach, so a wait that also sat out the question would not return in any
  // useful time.
  prompt.updatesToAnswer = 1000000;
  ASSERT_EQ(manager.Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  manager.WaitForFileWork();  // returns: the question waits for the player
  EXPECT_EQ(manager.GetState(), eSAVE_STATE_CONFIRM);
  EXPECT_EQ(prompt.opens, 1u);
  manager.Reset();
}

TEST_F(SaveDataManagerThreads, SlotListRunsItsWorkerTwice) {
  ASSERT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 2), eSAVE_RESULT_SAVED);
  // Wipes the headers, then marks slot 0 as used although it has no file. The list must correct
  // both ways: clear slot 0 and set slot 2 from its file.
  ResetSystemData();
  g_SystemData.headers[0].inUse = 1;
  const u32 before = g_pSaveDataManager->GetWorkerStarts();
  EXPECT_EQ(Run(eSAVE_REQ_LIST_SLOTS, 0), 0);
  EXPECT_EQ(g_pSaveDataManager->GetWorkerStarts() - before, 2u);
  EXPECT_EQ(io.GetOpenThreadName(), "LISTUP_SLOT_THREAD");
  EXPECT_EQ(g_SystemData.headers[0].inUse, 0u);
  EXPECT_EQ(g_SystemData.headers[2].inUse, 1u);
  EXPECT_EQ(g_pSaveDataManager->GetSlotRecord(2).exists, 1u);
}

TEST_F(SaveDataManagerThreads, ASaveThatAsksConfirmsThenShowsWhatHappened) {
  CSaveDataManager& manager = Manager();
  // Differs from the requested slot 1, so the 2 read back below comes from the setting and not
  // from the request.
  settings.slot = 2;
  ASSERT_EQ(manager.Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  Finish(manager);
  EXPECT_EQ(manager.GetResult(), eSAVE_RESULT_SAVED);
  EXPECT_EQ(manager.GetSlotSetting(), 2u);  // read by the dialog worker
  EXPECT_TRUE(manager.IsListReady());
  EXPECT_EQ(prompt.texts, std::vector<std::string>{MenuText(18, 3)});
  EXPECT_EQ(prompt.lastFactor, 1.0f);
  EXPECT_EQ(message.texts, std::vector<std::string>{MenuText(18, 5)});
  EXPECT_EQ(message.resets, 1u);
  EXPECT_EQ(manager.GetWorkerStarts(), 2u);  // the dialog list, then the save
  manager.Finish();

  // The second choice ends the request: nothing is written.
  prompt.answer = 1;
  // A copy, because Find points into the live disk and would show any later write on both sides of
  // the comparison.
  std::vector<u8> before = *io.Find(u"SAVEDATA0001.dat");
  g_GameFlags.m_playTime = 99;
  ASSERT_EQ(manager.Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  Finish(manager);
  EXPECT_EQ(manager.GetResult(), 0);
  EXPECT_EQ(*io.Find(u"SAVEDATA0001.dat"), before);
  // Still 1 from the first save: a refused question opens no closing message.
  EXPECT_EQ(message.opens, 1u);
  manager.Finish();

  // A save that found no space shows no "save complete".
  prompt.answer = 0;
  plat::test::SetDiskFreeSpace(0);
  ASSERT_EQ(manager.Request(eSAVE_REQ_SAVE, &env.mainHeap, 0, 1), 1u);
  Finish(manager);
  EXPECT_EQ(manager.GetResult(), eSAVE_RESULT_NO_SPACE);
  EXPECT_EQ(message.opens, 1u);
}

TEST_F(SaveDataManagerThreads, ALoadThatAsksWaitsOnAnEmptySlot) {
  CSaveDataManager& manager = Manager();
  ASSERT_EQ(manager.Request(eSAVE_REQ_LOAD, &env.mainHeap, 0, 0), 1u);
  // Slot 0 (the cursor) has no file: the question waits with a sound each frame.
  ASSERT_TRUE(talv::testing::WaitUntil([&] {
    EXPECT_EQ(manager.Update(), 1u);
    return sound.played.size() >= 3;
  }));
  // The wait stops at three or more, so exactly three means that no single Update played two
  // sounds.
  ASSERT_EQ(sound.played.size(), 3u);
  EXPECT_EQ(sound.played[0].id, kEmptySlotSe);
  EXPECT_EQ(sound.played[0].pitch, 0);
  EXPECT_EQ(prompt.opens, 0u);
  EXPECT_EQ(io.GetOpenThreadName(), "INIT_LOAD_DIALOG_THREAD");
  manager.Reset();
  EXPECT_EQ(manager.Update(), 0u);

  g_GameFlags.m_playTime = 31;
  ASSERT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 0), eSAVE_RESULT_SAVED);
  g_GameFlags.m_playTime = 0;
  ASSERT_EQ(manager.Request(eSAVE_REQ_LOAD, &env.mainHeap, 0, 0), 1u);
  Finish(manager);
  EXPECT_EQ(manager.GetResult(), eSAVE_RESULT_LOADED);
  EXPECT_EQ(g_GameFlags.m_playTime, 31u);
  EXPECT_EQ(prompt.texts, std::vector<std::string>{MenuText(18, 4)});
  EXPECT_EQ(message.texts, std::vector<std::string>{MenuText(18, 6)});
  EXPECT_EQ(manager.GetSlotRecord(0).exists, 1u);
  // The fake disk reports one fixed write time, in 2024, for every file it holds.
  EXPECT_EQ(manager.GetSlotRecord(0).time.wYear, 2024);
}

TEST_F(SaveDataManagerThreads, IsBusyAndResetServeTheSaveScreen) {
  CSaveDataManager& manager = Manager();
  ASSERT_EQ(manager.Request(eSAVE_REQ_AUTO_SAVE, &env.mainHeap, 0, 0), 1u);
  // IsBusy steps the request itself, so polling it is enough and no separate Update is needed.
  ASSERT_TRUE(talv::testing::WaitUntil([&] { return !manager.IsBusy(); }));
  EXPECT_EQ(manager.GetResult(), eSAVE_RESULT_SAVED);
  manager.Reset();
  EXPECT_EQ(manager.GetResult(), 0);
  EXPECT_EQ(manager.GetKind(), eSAVE_REQ_CLOSED);
  EXPECT_FALSE(manager.IsBusy());
  // Without boxes the asking kinds end without a question.
  g_SaveServices.prompt = nullptr;
  // Slot 0 was saved above, so the request ends for lack of a box and does not wait on an empty
  // slot.
  ASSERT_EQ(manager.Request(eSAVE_REQ_LOAD, &env.mainHeap, 0, 0), 1u);
  Finish(manager);
  EXPECT_EQ(manager.GetResult(), 0);
}

TEST_F(SaveDataManagerThreads, SavesAndLoadsThroughThePlatformFiles) {
  SetSaveFileIo(nullptr);
  g_GameFlags.m_playTime = 4242;
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 1), eSAVE_RESULT_SAVED);
  // Saving the same slot again makes the second save meet the first one's files; afterwards both
  // the main and the backup files must exist.
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_SAVE, 1), eSAVE_RESULT_SAVED);
  const std::string folder = dir_.path() + "/Vandrel/Talvaren/SAVEDATA/";
  for (const char* name : {"SAVEDATA0001.dat", "SAVEDATA0001_BACKUP.dat", "SYSDATA.dat", "SYSDATA_BACKUP.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
  }
  g_GameFlags.m_playTime = 0;
  EXPECT_EQ(Run(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_LOADED);
  EXPECT_EQ(g_GameFlags.m_playTime, 4242u);
}

}  // namespace
