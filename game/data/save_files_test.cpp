#include "game/data/save_files.h"

#include <filesystem>
#include <fstream>

#include "game/data/campaign_test_support.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/save_fakes.h"
#include "game/data/system_data.h"
#include "platform/file.h"
#include "tools/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using EFault = CMemorySaveFileIo::EFault;

// A campaign with game data and a Documents folder of its own; the save
// files are run as the workers run them, on this thread.
class SaveFiles : public SaveBlockTest {
 protected:
  void SetUp() override {
    SaveBlockTest::SetUp();
    LoadAndSetUp();
    plat::test::SetDocumentsFolder(documents_);
    g_SaveServices.settings = &settings;
  }
  void TearDown() override {
    SetSaveFileIo(nullptr);
    g_SaveServices = {};
    plat::test::ResetDocumentsFolder();
    plat::test::ResetDiskFreeSpace();
    SaveBlockTest::TearDown();
  }

  // A save of the live campaign, as a request of `kind` builds it (kind 5
  // needs only the system data).
  u8 Save(u32 kind, u32 slot) {
    const bool system = kind == eSAVE_REQ_SAVE_SYSTEM;
    if (system) {
      StoreSystemDataBlock(systemData_.data(), systemData_.size());
    } else {
      EXPECT_TRUE(BuildSaveImages(kind, slot, payload_.data(), systemData_.data()));
    }
    S_SAVE_REQUEST request{
        kind, slot, system ? nullptr : payload_.data(), systemData_.data(), transfer_.data(), &env.mainHeap, 0, 0};
    SaveData(request);
    noSpaceKb_ = request.noSpaceKb;
    return request.result;
  }
  u8 Load(u32 kind, u32 slot) {
    S_SAVE_REQUEST request{kind, slot, nullptr, nullptr, nullptr, &env.mainHeap, 0, 0};
    LoadData(request);
    return request.result;
  }
  // Saves slot 1 with a play time that names the save.
  u8 SaveSlot(u32 playTime) {
    g_GameFlags.m_playTime = playTime;
    return Save(eSAVE_REQ_AUTO_SAVE, 1);
  }
  // The play time of the campaign that loads from slot 1; 0 when none does.
  u32 LoadedSlot() {
    g_GameFlags.m_playTime = 0;
    return Load(eSAVE_REQ_AUTO_LOAD, 1) & eSAVE_RESULT_LOADED ? g_GameFlags.m_playTime : 0;
  }
  u8 SaveSystem(u8 mark) {
    g_SystemData.flagBlock[1] = mark;
    return Save(eSAVE_REQ_SAVE_SYSTEM, 0);
  }
  u8 LoadedSystem() {
    g_SystemData.flagBlock[1] = 0;
    return Load(eSAVE_REQ_LOAD_SYSTEM, 0) & eSAVE_RESULT_LOADED ? g_SystemData.flagBlock[1] : 0;
  }

  std::string Host(const std::string& name) const { return folder_ + "/" + name; }
  void Resize(const std::string& name, u64 size) { fs::resize_file(Host(name), size); }
  void FlipByte(const std::string& name, u64 offset) {
    std::fstream file(Host(name), std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    const char c = static_cast<char>(file.get() ^ 0x10);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(c);
  }

  CFakeSaveSettings settings;
  talv::testing::TempDir dir_;
  const std::string documents_ = dir_.path() + "/Documents";
  const std::string folder_ = documents_ + "/Vandrel/Talvaren/SAVEDATA";
  std::vector<u8> payload_ = std::vector<u8>(kSavePayloadSize);
  std::vector<u8> systemData_ = std::vector<u8>(kSystemPayloadSize);
  std::vector<u8> transfer_ = std::vector<u8>(kSaveFileSize);
  u32 noSpaceKb_ = 0;
};

TEST_F(SaveFiles, NamesLieUnderTheDocumentsFolder) {
  std::u16string folder;
  ASSERT_TRUE(GetSaveFolder(&folder));
  const std::string windows = plat::HostPathToWindows(documents_);
  EXPECT_EQ(folder, std::u16string(windows.begin(), windows.end()) + u"\\Vandrel\\Talvaren\\SAVEDATA");
  const S_SAVE_FILE_PATHS slot = GetSaveFilePaths(u"F:", 2);
  EXPECT_EQ(slot.file, u"F:\\SAVEDATA0002.dat");
  EXPECT_EQ(slot.backup, u"F:\\SAVEDATA0002_BACKUP.dat");
  const S_SAVE_FILE_PATHS system = GetSaveFilePaths(u"F:", kSystemDataFile);
  EXPECT_EQ(system.file, u"F:\\SYSDATA.dat");
  EXPECT_EQ(system.backup, u"F:\\SYSDATA_BACKUP.dat");
  EXPECT_EQ(GetSaveFilePaths(u"F:", 0).backup, u"F:\\SAVEDATA0000_BACKUP.dat");

  plat::test::SetDocumentsFolder("");
  EXPECT_FALSE(GetSaveFolder(&folder));
  EXPECT_EQ(SaveSlot(5), 0);  // no Documents folder: no bit, nothing written
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), 0);
}

TEST_F(SaveFiles, SlotSaveWritesTheSaveFileThenTheSystemDataAndLoadsBack) {
  g_GameFlags.m_playTime = 4321;
  g_SystemData.flagBlock[1] = 9;
  ASSERT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 2), eSAVE_RESULT_SAVED);
  EXPECT_EQ(fs::file_size(Host("SAVEDATA0002.dat")), kSaveFileSize);
  EXPECT_EQ(fs::file_size(Host("SYSDATA.dat")), kSystemFileSize);
  EXPECT_FALSE(fs::exists(Host("SAVEDATA0002.tmp")));
  EXPECT_FALSE(fs::exists(Host("SAVEDATA0002_BACKUP.dat")));  // nothing before it to keep
  EXPECT_EQ(settings.slot, 2u);  // a save file written stores its slot

  ResetCampaignData();
  ResetSystemData();
  settings.slot = 0;
  EXPECT_EQ(Load(eSAVE_REQ_LOAD_SYSTEM, 0), eSAVE_RESULT_LOADED);
  EXPECT_EQ(g_SystemData.flagBlock[1], 9);
  EXPECT_EQ(g_SystemData.headers[2].inUse, 1u);
  EXPECT_EQ(settings.stores, 1u);  // loading the system data leaves the setting
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 2), eSAVE_RESULT_LOADED);
  EXPECT_EQ(g_GameFlags.m_playTime, 4321u);
  EXPECT_EQ(settings.slot, 2u);  // a slot load stores its slot

  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 3), eSAVE_RESULT_NO_DATA);
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 4), 0);  // no such slot
}

TEST_F(SaveFiles, FilesOfTheWrongSizeOrWithAFlippedBitLoadAsDamaged) {
  ASSERT_EQ(SaveSlot(7), eSAVE_RESULT_SAVED);
  const fs::path file = Host("SAVEDATA0001.dat");
  const fs::path kept = Host("kept.dat");
  fs::copy_file(file, kept);
  struct Case {
    const char* what;
    i64 sizeChange;
    u64 flippedByte;  // 0: none
  };
  const Case cases[] = {
      {"one byte short", -1, 0}, {"one byte long", 1, 0}, {"a payload bit", 0, 1000}, {"a late payload bit", 0, 2600000}};
  for (const Case& c : cases) {
    fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    if (c.sizeChange) Resize("SAVEDATA0001.dat", kSaveFileSize + c.sizeChange);
    if (c.flippedByte) FlipByte("SAVEDATA0001.dat", c.flippedByte);
    EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_DAMAGED) << c.what;
  }

  ASSERT_EQ(SaveSystem(3), eSAVE_RESULT_SAVED);
  fs::remove(Host("SYSDATA_BACKUP.dat"));
  for (u64 size : {u64{0}, u64{kSystemFileSize - 1}, u64{kSystemFileSize + 1}, u64{kSaveFileSize}}) {
    Resize("SYSDATA.dat", size);
    EXPECT_EQ(Load(eSAVE_REQ_LOAD_SYSTEM, 0), eSAVE_RESULT_DAMAGED) << size;
  }
}

TEST_F(SaveFiles, AMissingOrDamagedFileFallsBackToItsBackup) {
  ASSERT_EQ(SaveSlot(100), eSAVE_RESULT_SAVED);
  ASSERT_EQ(SaveSlot(200), eSAVE_RESULT_SAVED);  // 100 is now the backup
  EXPECT_EQ(LoadedSlot(), 200u);
  FlipByte("SAVEDATA0001.dat", 5000);
  EXPECT_EQ(LoadedSlot(), 100u);
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_LOADED);  // the player's data is there: no damage told

  // A damaged file never replaces a good backup.
  ASSERT_EQ(SaveSlot(300), eSAVE_RESULT_SAVED);
  EXPECT_EQ(LoadedSlot(), 300u);
  fs::remove(Host("SAVEDATA0001.dat"));
  EXPECT_EQ(LoadedSlot(), 100u);

  FlipByte("SAVEDATA0001_BACKUP.dat", 5000);
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_DAMAGED);
  fs::remove(Host("SAVEDATA0001_BACKUP.dat"));
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_NO_DATA);

  ASSERT_EQ(SaveSystem(1), eSAVE_RESULT_SAVED);
  ASSERT_EQ(SaveSystem(2), eSAVE_RESULT_SAVED);
  Resize("SYSDATA.dat", 10);
  EXPECT_EQ(LoadedSystem(), 1);
}

TEST_F(SaveFiles, SpaceOf5400KbOrLessIsNotEnough) {
  plat::test::SetDiskFreeSpace(5400 * 1024 + 1023);
  EXPECT_EQ(SaveSlot(1), eSAVE_RESULT_NO_SPACE);
  EXPECT_EQ(noSpaceKb_, 1u);  // the shortfall
  EXPECT_FALSE(fs::exists(Host("SAVEDATA0001.dat")));
  EXPECT_FALSE(fs::exists(Host("SYSDATA.dat")));
  plat::test::SetDiskFreeSpace(1000 * 1024);
  EXPECT_EQ(SaveSystem(1), eSAVE_RESULT_NO_SPACE);
  EXPECT_EQ(noSpaceKb_, 4401u);

  plat::test::SetDiskFreeSpace(5401 * 1024);
  EXPECT_EQ(SaveSlot(1), eSAVE_RESULT_SAVED);
  plat::test::FailDiskFreeSpace();  // unknown free space does not stop a save
  EXPECT_EQ(SaveSlot(2), eSAVE_RESULT_SAVED);
}

TEST_F(SaveFiles, SaveStopsWhereTheFolderCannotBeMade) {
  fs::create_directories(documents_ + "/Vandrel/Talvaren");
  std::ofstream(documents_ + "/Vandrel/Talvaren/SAVEDATA") << "a file";
  EXPECT_EQ(SaveSlot(1), 0);
  EXPECT_EQ(SaveSystem(1), 0);
}

TEST_F(SaveFiles, ASlotPastThreeIsRefusedButTheSystemDataIsWritten) {
  g_SystemData.flagBlock[1] = 6;
  EXPECT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 4), 0);
  EXPECT_EQ(Save(eSAVE_REQ_AUTO_SAVE_2, 0xFFFFFFFF), 0);
  EXPECT_EQ(LoadedSystem(), 6);
  EXPECT_EQ(settings.stores, 0u);
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(g_SystemData.headers[n].inUse, 0u);
  EXPECT_FALSE(fs::exists(Host("SAVEDATA0004.dat")));
}

// The files on a disk in memory, with faults.
class SaveFilesOnFaultyDisk : public SaveFiles {
 protected:
  void SetUp() override {
    SaveFiles::SetUp();
    SetSaveFileIo(&io);
  }
  bool Exists(const std::u16string& name) { return io.Find(name) != nullptr; }

  CMemorySaveFileIo io;
};

TEST_F(SaveFilesOnFaultyDisk, TheSystemDataNeverDescribesASaveThatIsNotThere) {
  ASSERT_EQ(SaveSystem(1), eSAVE_RESULT_SAVED);
  io.Arm(EFault::FailAfterBytes, 100);  // inside the save file
  g_SystemData.flagBlock[1] = 2;
  EXPECT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 3), 0);
  io.Disarm();
  EXPECT_FALSE(Exists(u"SAVEDATA0003.dat"));
  EXPECT_EQ(LoadedSystem(), 1);  // not rewritten
  EXPECT_EQ(g_SystemData.headers[3].inUse, 0u);

  io.Arm(EFault::FailAfterBytes, kSaveFileSize + 100);  // inside the system data
  g_SystemData.flagBlock[1] = 3;
  EXPECT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 3), 0);
  io.Disarm();
  EXPECT_TRUE(Exists(u"SAVEDATA0003.dat"));
  EXPECT_EQ(LoadedSystem(), 1);
}

TEST_F(SaveFiles, LoadedDataThatAsksForTheNoticeSaysSo) {
  g_ProgressData.SetBit(eNOTICE_AFTER_LOAD, true);
  ASSERT_EQ(SaveSlot(1), eSAVE_RESULT_SAVED);
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_LOADED | eSAVE_RESULT_NOTICE);
  EXPECT_FALSE(g_ProgressData.IsBitSet(eNOTICE_AFTER_LOAD));  // asked once
  ASSERT_EQ(SaveSlot(2), eSAVE_RESULT_SAVED);
  EXPECT_EQ(Load(eSAVE_REQ_AUTO_LOAD, 1), eSAVE_RESULT_LOADED);
}

TEST_F(SaveFiles, SlotListsAndChecksCountBackupsAndReadHeadersFromFiles) {
  S_SAVE_REQUEST request{eSAVE_REQ_CHECK, 0, nullptr, nullptr, nullptr, &env.mainHeap, 0, 0};
  CheckData(request);
  EXPECT_EQ(request.result, eSAVE_RESULT_NO_DATA);

  g_GameFlags.m_playTime = 216000 * 3;
  ASSERT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 0), eSAVE_RESULT_SAVED);
  ASSERT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 2), eSAVE_RESULT_SAVED);
  ASSERT_EQ(Save(eSAVE_REQ_AUTO_SAVE, 2), eSAVE_RESULT_SAVED);
  fs::remove(Host("SAVEDATA0000.dat"));  // slot 0: gone, and it had no backup
  fs::rename(Host("SAVEDATA0002.dat"), Host("SAVEDATA0003_BACKUP.dat"));  // slot 3: a good backup alone
  FlipByte("SAVEDATA0002_BACKUP.dat", 300);                              // slot 2: a damaged backup alone
  ResetSystemData();
  g_SystemData.headers[1].inUse = 1;  // cleared: slot 1 has no file

  S_SAVE_SLOT_RECORD records[kSaveSlotFiles];
  request = {eSAVE_REQ_LIST_SLOTS, 0, nullptr, nullptr, nullptr, &env.mainHeap, 0, 0};
  ListUpSlots(request, records, true);
  EXPECT_EQ(request.result, 0);
  const u32 exists[] = {0, 0, 1, 1};
  const u32 inUse[] = {0, 0, 0, 1};
  for (u32 n = 0; n < kSaveSlotFiles; ++n) {
    EXPECT_EQ(records[n].exists, exists[n]) << n;
    EXPECT_EQ(g_SystemData.headers[n].inUse, inUse[n]) << n;
  }
  EXPECT_EQ(g_SystemData.headers[3].hours, 3u);
  plat::SYSTEMTIME local{};
  plat::GetLocalTime(&local);
  EXPECT_EQ(records[3].time.wYear, local.wYear);

  request = {eSAVE_REQ_CHECK, 0, nullptr, nullptr, nullptr, &env.mainHeap, 0, 0};
  CheckData(request);
  EXPECT_EQ(request.result, 0);
}

// The last good save reads back after a save that failed or stopped at any
// byte, and a save reported as done reads back as itself.
TEST_F(SaveFilesOnFaultyDisk, SystemDataSurvivesASaveCutAtAnyByte) {
  for (EFault fault : {EFault::FailAfterBytes, EFault::StopAfterBytes}) {
    ASSERT_EQ(SaveSystem(1), eSAVE_RESULT_SAVED);  // a cut save changes nothing; the last one is whole
    for (u64 k = 0; k <= kSystemFileSize; ++k) {
      io.Arm(fault, k);
      const u8 result = SaveSystem(2);
      io.Disarm();
      ASSERT_EQ(result, k == kSystemFileSize ? eSAVE_RESULT_SAVED : 0) << k;
      ASSERT_EQ(LoadedSystem(), result ? 2 : 1) << k;
    }
  }
}

TEST_F(SaveFilesOnFaultyDisk, SlotSavesSurviveAStopAtAnyStep) {
  // Two starting points: a good file with a good backup, and a damaged file
  // with a good backup.
  for (bool damagedFile : {false, true}) {
    for (u64 step = 0;; ++step) {
      for (const char16_t* name : {u"SAVEDATA0001.dat", u"SAVEDATA0001_BACKUP.dat"}) {
        if (std::vector<u8>* file = io.Find(name)) file->clear();
      }
      ASSERT_EQ(SaveSlot(10), eSAVE_RESULT_SAVED);
      ASSERT_EQ(SaveSlot(20), eSAVE_RESULT_SAVED);
      if (damagedFile) (*io.Find(u"SAVEDATA0001.dat"))[900] ^= 1;
      const u32 lastGood = damagedFile ? 10 : 20;
      io.Arm(EFault::StopAtOperation, step);
      const u8 result = SaveSlot(30);
      const bool stopped = io.HasStopped();
      io.Disarm();
      // A stop inside the system data's write leaves the new save file whole.
      const u32 loaded = LoadedSlot();
      if (result) {
        ASSERT_EQ(loaded, 30u) << "step " << step;
      } else {
        ASSERT_TRUE(loaded == lastGood || loaded == 30u) << "step " << step << ": " << loaded;
      }
      if (!stopped) {
        EXPECT_EQ(result, eSAVE_RESULT_SAVED);
        break;
      }
    }
  }
  // Cut inside the save file's bytes.
  for (EFault fault : {EFault::FailAfterBytes, EFault::StopAfterBytes}) {
    for (u64 k : {u64{0}, u64{1}, u64{kSaveFileSize / 2}, u64{kSaveFileSize - 1}}) {
      ASSERT_EQ(SaveSlot(40), eSAVE_RESULT_SAVED);
      io.Arm(fault, k);
      EXPECT_EQ(SaveSlot(50), 0) << k;
      io.Disarm();
      EXPECT_EQ(LoadedSlot(), 40u) << k;
    }
  }
}

}  // namespace
