// The build's archive, background-read and extra-content steps over archives
// in the current folder, as start-up, the main loop and the game data use them.
#include <gtest/gtest.h>

#include <atomic>

#include "app/composition_root.h"
#include "game/session/frame_services.h"
#include "app/memory_blocks.h"
#include "app/startup_hooks.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/core/test_system.h"
#include "game/data/game_data_files.h"
#include "platform/file.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/zlib_blocks.h"
#include "tools/testing/temp_dir.h"

namespace {

// Atomic, so the count holds whichever thread runs the job.
std::atomic<int> g_jobRuns{0};
void CountingJob(u64) { ++g_jobRuns; }

TEST(ArchiveServices, StartServeTheLoopAndTheGameDataThenStop) {
  g_jobRuns = 0;  // the test may run again in one process (--gtest_repeat)
  talv::testing::TempDir dir;
  const auto shader = talv::fixtures::SampleContent(3000, 1);
  talv::fixtures::LinkDataWriter writer;
  // Stored compressed, while 17216 below is stored as it is, so both ways of loading are covered.
  writer.Add(7397, shader, true);
  writer.Add(17216, {1, 2, 3});
  ASSERT_TRUE(writer.Write(dir.path()));
  ASSERT_TRUE(talv::fixtures::WriteDlcArchive(dir.path(), "LNKCA012.BIN", {{5, 3, {9}, {}}}));
  char old[4096];
  // Kept so that the process can leave the temporary folder again before that folder is removed.
  ASSERT_NE(plat::GetCurrentDirectoryA(sizeof old, old), 0u);
  ASSERT_TRUE(plat::SetCurrentDirectoryA(dir.path().c_str()));  // the game's folder
  // Memory has to be reserved before the heaps are set up in it, and both come before a service
  // allocates.
  ASSERT_TRUE(ReserveMemory());
  SetupHeaps();
  {
    // The inner block ends this object's life before ReleaseMemory runs.
    orgl::test::CTestSystem system(orgl::test::kHardDiskOnly);
    ConnectServices();
    const S_STARTUP_HOOKS& h = g_StartupHooks;
    ASSERT_TRUE(h.archiveManager.create());
    ASSERT_NE(g_FrameServices.archive, nullptr);

    u64 size = 0;
    // Receives the inflated size, 3000 bytes, and the block comes from the heap passed in, so it
    // is freed to that same heap.
    void* bytes = h.loadArchiveFile(7397, &g_FileHeap, &size);  // compressed: inflated
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(bytes), static_cast<u8*>(bytes) + size), shader);
    g_FileHeap.Free(bytes);

    CDataFile file;
    ASSERT_TRUE(file.LoadToFileHeap(17216));
    EXPECT_EQ(std::vector<u8>(file.GetData(), file.GetData() + file.GetSize()), (std::vector<u8>{1, 2, 3}));
    file.Free();

    // The destination must hold the whole entry, here three bytes, because the load call is given
    // no capacity.
    std::vector<u8> out(3);
    orgl::g_pLinkDataManager->BeginBatch();
    // Inside a batch the call returns the destination at once; the bytes are compared after the
    // batch has been kicked and pumped until nothing is pending.
    ASSERT_EQ(orgl::LoadLinkDataFileTo(17216, out.data(), nullptr, false), out.data());
    orgl::g_pLinkDataManager->KickBatch();
    while (g_FrameServices.archive->HasBatchPending()) g_FrameServices.archive->UpdateBatch();
    EXPECT_EQ(out, (std::vector<u8>{1, 2, 3}));

    // Looks up the extra-content archive written above by its numbers 5 and 3; the hook has to
    // release the list and clear the global pointer.
    ASSERT_TRUE(orgl::CDlcArchiveList::Create(&g_MainHeap));
    EXPECT_TRUE(orgl::g_pDlcArchiveList->HasArchive(5, 3));
    h.releaseDlcList();
    EXPECT_EQ(orgl::g_pDlcArchiveList, nullptr);

    ASSERT_TRUE(h.backReadManager.create());
    ASSERT_NE(g_FrameServices.backRead, nullptr);
    ASSERT_TRUE(g_pBackReadMgr->AddJob(CountingJob, CBackReadMgr::ReleaseWhenDone, 0, 0));
    g_FrameServices.backRead->Update(0, 1);
    // Waits for outstanding jobs, so the count and the empty job list can be checked right after
    // it.
    h.flushBackReads();
    EXPECT_EQ(g_jobRuns.load(), 1);
    EXPECT_FALSE(g_pBackReadMgr->HasJobs());

    // Taken down in the reverse order of creation, background reads before the archives.
    h.backReadManager.destroy();
    h.archiveManager.destroy();
    EXPECT_EQ(g_pBackReadMgr, nullptr);
    EXPECT_EQ(orgl::g_pLinkDataManager, nullptr);
    // The services outlive their providers and do nothing without them.
    EXPECT_FALSE(g_FrameServices.archive->HasBatchPending());
    g_FrameServices.backRead->Update(0, 1);
    // Reuses the freed file object; with the archive manager gone the load has to fail and not
    // reach through a null pointer.
    EXPECT_FALSE(file.LoadToFileHeap(17216));
    DisconnectServices();
  }
  // Follows the destruction of the managers and the test system, which may hold blocks from this
  // memory.
  ReleaseMemory();
  EXPECT_TRUE(plat::SetCurrentDirectoryA(old));
}

// A start-up stopped by the archives says which file failed, how, and in
// which folder.
TEST(ArchiveServices, BrokenArchivesAreNamedWithTheirFolder) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and get the folder as an argument.
    void (*spoil)(const std::string& folder);
    const char* reason;  // what follows the folder
  };
  const Case cases[] = {
      {"missing", [](const std::string& folder) { std::remove((folder + "/Data/LINKDATA_ENG_C.BIN").c_str()); },
       "/Data/LINKDATA_ENG_C.BIN could not be opened"},
      {"cut short",
       [](const std::string& folder) {
         ASSERT_TRUE(talv::fixtures::WriteBytes(folder + "/Data/LINKDATA_ENG_LANG.BIN", {1, 2, 3}));
       },
       "/Data/LINKDATA_ENG_LANG.BIN could not be read: the file is cut short or unreadable"},
      {"bad head",
       [](const std::string& folder) {
         // Writes the set again with one altered magic number; index 1 belongs to the archive
         // named in the expected reason.
         talv::fixtures::LinkDataWriter writer;
         writer.SetMagic(1, 0x12345678);
         ASSERT_TRUE(writer.Write(folder));
       },
       "/Data/LINKDATA_ENG_B.BIN has a bad header: it is not one of this game's archives"},
  };
  char old[4096];
  ASSERT_NE(plat::GetCurrentDirectoryA(sizeof old, old), 0u);
  ASSERT_TRUE(ReserveMemory());
  SetupHeaps();
  ConnectServices();
  for (const Case& c : cases) {
    orgl::test::CTestSystem system(orgl::test::kHardDiskOnly);  // a file system without the last case's mount
    talv::testing::TempDir dir;
    // Starts from a complete set, so the one spoiled file is the sole cause of the failure.
    ASSERT_TRUE(talv::fixtures::LinkDataWriter().Write(dir.path()));
    c.spoil(dir.path());
    ASSERT_TRUE(plat::SetCurrentDirectoryA(dir.path().c_str()));
    EXPECT_FALSE(g_StartupHooks.archiveManager.create()) << c.what;
    // A failed creation must leave no manager behind, or the next case would start with it.
    EXPECT_EQ(orgl::g_pLinkDataManager, nullptr) << c.what;
    const std::string reason = GetStartupReason();
    // Searches for the folder and the ending joined together, which pins the full path and the
    // cause but leaves the words before them free.
    EXPECT_NE(reason.find(dir.path() + c.reason), std::string::npos) << reason;
    // Leaves the folder before the end of the loop body, where the temporary directory is removed;
    // Windows does not delete a process's current folder.
    ASSERT_TRUE(plat::SetCurrentDirectoryA(old));
  }
  DisconnectServices();
  ReleaseMemory();
}

}  // namespace
