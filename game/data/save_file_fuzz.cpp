// A system-data or save file with arbitrary bytes, read as a load reads it
// (size, header, checksum, descramble, then the system data), with or
// without a backup beside it: the load refuses it or takes it over with
// every index in range, and a good backup always loads.
//
// The files are the 4,100-byte system data, which goes through every step a
// save file goes through (the same image read and decode), so that a run
// stays quick; a save file here is the input as it stands, refused for its
// size before anything is decoded. Its 2.6 MB block is fuzzed section by
// section in save_block_fuzz.
//
// Input: byte 0 selects the mode. Bit 0: a save file, the rest of the input
// its bytes. Otherwise a system-data file: with bit 1 the rest of the input
// is the whole file, else changes of 8 bytes each (a u32 offset into the
// plain payload and the u32 written there) to a payload saved from a fresh
// campaign, put into the scrambled file instead (after the checksum was
// taken) with bit 3; bit 4 leaves a good backup beside it.
#include <cstring>
#include <filesystem>

#include "game/data/campaign_fakes.h"
#include "game/data/save_fakes.h"
#include "game/data/system_data.h"
#include "platform/file.h"
#include "tools/testing/fuzz.h"

namespace {

constexpr u32 kSlot = 1;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The plain payload behind a zero header.
void BuildFile(std::vector<u8>& file, const std::vector<u8>& payload) {
  file.resize(kSaveFileHeaderSize + payload.size());
  std::memset(file.data(), 0, kSaveFileHeaderSize);
  std::memcpy(file.data() + kSaveFileHeaderSize, payload.data(), payload.size());
}

void Encode(std::vector<u8>& file) { Check(EncodeSaveData(file.data(), file.size(), 0x3C5A) == 1); }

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
    std::vector<u8> savePayload(kSavePayloadSize);
    systemPayload.resize(kSystemPayloadSize);
    Check(BuildSaveImages(eSAVE_REQ_AUTO_SAVE, kSlot, savePayload.data(), systemPayload.data()));
    ResetSystemData();
    BuildFile(backup, systemPayload);
    Encode(backup);
  }

  CGameDataTestEnvironment env;
  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
  CMemorySaveFileIo io;
  S_SAVE_FILE_PATHS save;
  S_SAVE_FILE_PATHS system;
  std::vector<u8> systemPayload;
  std::vector<u8> backup;  // a good system-data file
  std::vector<u8> file;    // kept between runs
};

S_FUZZ_WORLD& World() {
  static S_FUZZ_WORLD world;
  return world;
}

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
  const bool withBackup = !saveFile && (mode & 16);
  const S_SAVE_FILE_PATHS& paths = saveFile ? world.save : world.system;

  std::vector<u8>& file = world.file;
  if (saveFile || (mode & 2)) {
    file.assign(data + 1, data + size);
  } else {
    BuildFile(file, world.systemPayload);
    u8* plain = file.data() + kSaveFileHeaderSize;
    if (!(mode & 8)) ApplyChanges(plain, kSystemPayloadSize, data + 1, size - 1);
    Encode(file);
    if (mode & 8) ApplyChanges(file.data(), static_cast<u32>(file.size()), data + 1, size - 1);
  }
  ISaveFile* out = world.io.Open(paths.file, u"wb");
  out->Write(file.data(), file.size());
  world.io.Close(out);
  world.io.Remove(paths.backup);
  if (withBackup) {
    out = world.io.Open(paths.backup, u"wb");
    out->Write(world.backup.data(), world.backup.size());
    world.io.Close(out);
  }

  S_SAVE_REQUEST request{saveFile ? u32{eSAVE_REQ_AUTO_LOAD} : u32{eSAVE_REQ_LOAD_SYSTEM}, kSlot, nullptr, nullptr,
                         nullptr, &world.env.mainHeap, 0, 0};
  LoadData(request);
  const u8 bits = request.result;
  Check(bits == 0 || bits == eSAVE_RESULT_DAMAGED || (bits & ~eSAVE_RESULT_NOTICE) == eSAVE_RESULT_LOADED);
  Check(!withBackup || (bits & eSAVE_RESULT_LOADED));  // a good backup always loads
  Check(!saveFile || file.size() == kSaveFileSize || bits == eSAVE_RESULT_DAMAGED);
  ResetSystemData();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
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
  std::vector<u8> scrambled{8 | 16};  // damaged after the checksum, a good backup
  AppendFuzzChange(scrambled, 700, 0x01010101);
  // A save file that is too short.
  std::vector<u8> shortSave(48, 0x5A);
  shortSave[0] = 1;
  return {changed, raw, scrambled, shortSave};
}
