// A save or system-data file with arbitrary bytes, read as a load reads it
// (size, header, checksum, descramble, then the save block's staged load or
// the system data): the load refuses it or takes it over with every index
// in range.
//
// Input: byte 0 selects the mode. Bit 0: a save file (else the system
// data). Bit 1: the rest of the input is the whole file. Otherwise the rest
// is changes of 8 bytes each (a u32 offset into the plain payload and the
// u32 written there) to a payload saved from a fresh campaign; bit 2 then
// recomputes the save block's check words, bit 3 puts the changes into the
// scrambled file instead (after the checksum was taken), and bit 4 leaves a
// good backup beside the file.
#include <cstring>
#include <filesystem>

#include "game/data/campaign_fakes.h"
#include "game/data/progress_data.h"
#include "game/data/save_block.h"
#include "game/data/save_fakes.h"
#include "game/data/suspend_data.h"
#include "game/data/system_data.h"
#include "platform/file.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kSlot = 1;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

struct S_FUZZ_WORLD {
  S_FUZZ_WORLD() {
    AddCampaignGameData(env.source);
    g_CampaignServices.stageResult = &stageResult;
    g_CampaignServices.sceneQueue = &sceneQueue;
    Check(LoadGameDataTables() && SetupGameDataTables());
    plat::test::SetDocumentsFolder(std::filesystem::temp_directory_path().string());
    SetSaveFileIo(&io);
    std::u16string folder;
    Check(GetSaveFolder(&folder));
    save = GetSaveFilePaths(folder, kSlot);
    system = GetSaveFilePaths(folder, kSystemDataFile);
    savePayload.resize(kSavePayloadSize);
    systemPayload.resize(kSystemPayloadSize);
    Check(BuildSaveImages(eSAVE_REQ_AUTO_SAVE, kSlot, savePayload.data(), systemPayload.data()));
    ResetCampaignData();
    ResetSystemData();
  }

  CGameDataTestEnvironment env;
  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
  CMemorySaveFileIo io;
  S_SAVE_FILE_PATHS save;
  S_SAVE_FILE_PATHS system;
  std::vector<u8> savePayload;
  std::vector<u8> systemPayload;
  std::vector<u8> file;  // kept between runs
};

S_FUZZ_WORLD& World() {
  static S_FUZZ_WORLD world;
  return world;
}

// The plain payload behind a zero header; encoded unless asked not to.
void BuildFile(std::vector<u8>& file, const std::vector<u8>& payload) {
  file.resize(kSaveFileHeaderSize + payload.size());
  std::memset(file.data(), 0, kSaveFileHeaderSize);
  std::memcpy(file.data() + kSaveFileHeaderSize, payload.data(), payload.size());
}

void Encode(std::vector<u8>& file) { Check(EncodeSaveData(file.data(), file.size(), 0x3C5A) == 1); }

void ApplyChanges(u8* bytes, u32 length, const u8* data, std::size_t size) {
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    u32 offset;
    std::memcpy(&offset, data + at, 4);
    offset %= length - 3;
    std::memcpy(bytes + offset, data + at + 4, 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_FUZZ_WORLD& world = World();
  if (size < 1) return 0;
  const u8 mode = data[0];
  const bool saveFile = mode & 1;
  const S_SAVE_FILE_PATHS& paths = saveFile ? world.save : world.system;
  std::vector<u8>& payload = saveFile ? world.savePayload : world.systemPayload;

  std::vector<u8>& file = world.file;
  if (mode & 2) {
    file.assign(data + 1, data + size);
  } else {
    BuildFile(file, payload);
    u8* plain = file.data() + kSaveFileHeaderSize;
    const u32 length = static_cast<u32>(payload.size());
    if (!(mode & 8)) ApplyChanges(plain, length, data + 1, size - 1);
    if (saveFile && (mode & 4)) SealSaveBlock(plain + kSlotHeaderSize);
    Encode(file);
    if (mode & 8) ApplyChanges(file.data(), static_cast<u32>(file.size()), data + 1, size - 1);
  }
  ISaveFile* out = world.io.Open(paths.file, u"wb");
  out->Write(file.data(), file.size());
  world.io.Close(out);
  world.io.Remove(paths.backup);
  if (mode & 16) {
    BuildFile(file, payload);
    Encode(file);
    out = world.io.Open(paths.backup, u"wb");
    out->Write(file.data(), file.size());
    world.io.Close(out);
  }

  S_SAVE_REQUEST request{saveFile ? u32{eSAVE_REQ_AUTO_LOAD} : u32{eSAVE_REQ_LOAD_SYSTEM}, kSlot, nullptr, nullptr,
                         nullptr, &world.env.mainHeap, 0, 0};
  LoadData(request);
  const u8 bits = request.result;
  Check(bits == 0 || bits == eSAVE_RESULT_DAMAGED || (bits & ~eSAVE_RESULT_NOTICE) == eSAVE_RESULT_LOADED);
  Check(!(mode & 16) || (bits & eSAVE_RESULT_LOADED));  // a good backup always loads
  if (bits & eSAVE_RESULT_LOADED) {
    Check(g_ProgressData.m_chapter < kChapterCount && g_ProgressData.m_logIndex < kLogCount);
    Check(IsSelectionInRange(g_SelectionState));
  }
  ResetCampaignData();
  ResetSystemData();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  // System data: the file path is the save files' own, at a size that keeps
  // the regression runs quick; their mutations reach the save files now and
  // then (a 2.6 MB load each), a fuzzing session at once.
  std::vector<u8> changed{0};
  AppendFuzzChange(changed, 1028, 0x20);       // the system flag byte
  AppendFuzzChange(changed, 64, 1);            // slot 0 in use
  AppendFuzzChange(changed, 256 + 20, 999);    // slot 1's hours
  AppendFuzzChange(changed, 1288, 0xFFFFFFFF);  // a spare byte
  std::vector<u8> file;
  BuildFile(file, std::vector<u8>(kSystemPayloadSize, 0));
  Encode(file);
  std::vector<u8> raw(1 + file.size(), 2);
  std::copy(file.begin(), file.end(), raw.begin() + 1);
  // A save file that is too short.
  std::vector<u8> shortSave(48, 0x5A);
  shortSave[0] = 1 | 2;
  return {changed, raw, shortSave};
}
