// Save files: the scramble and checksum of a 2.6 MB file, the images a save
// request builds on the main thread, and whole saves and loads of a slot on
// the disk (flushes to the disk and the folder included).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/campaign_fakes.h"
#include "game/data/save_block.h"
#include "game/data/save_files.h"
#include "platform/file.h"

namespace {

// Lends its fake services to the global campaign services and points the documents folder at a
// temporary directory; the destructor undoes both, so only one instance should be alive at a time.
struct S_CAMPAIGN {
  S_CAMPAIGN() {
    AddCampaignGameData(env.source);
    g_CampaignServices.stageResult = &stageResult;
    g_CampaignServices.sceneQueue = &sceneQueue;
    if (!LoadGameDataTables() || !SetupGameDataTables()) std::abort();
    std::string pattern = (std::filesystem::temp_directory_path() / "talv-bench-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so `pattern` must be writable. On failure
    // `folder` stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data())) folder = pattern;
    plat::test::SetDocumentsFolder(folder);
  }
  ~S_CAMPAIGN() {
    plat::test::ResetDocumentsFolder();
    // Cleared before the members are destroyed, so the globals do not keep pointers to dead fakes.
    g_CampaignServices = {};
    // With an error code, a failed removal is ignored rather than thrown out of the destructor.
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  S_SAVE_REQUEST Request(u32 kind) {
    // The request only borrows the campaign's buffers and heap, so the campaign must outlive it.
    return {kind, 1, payload.data(), systemData.data(), transfer.data(), &env.mainHeap, 0, 0};
  }

  CGameDataTestEnvironment env;
  CFakeStageResult stageResult;
  CFakeSceneQueue sceneQueue;
  std::string folder;
  std::vector<u8> payload = std::vector<u8>(kSavePayloadSize);
  std::vector<u8> systemData = std::vector<u8>(kSystemPayloadSize);
  std::vector<u8> transfer = std::vector<u8>(kSaveFileSize);
};

void BM_EncodeAndDecodeSaveFile(benchmark::State& state) {
  std::vector<u8> image(kSaveFileSize, 0x5A);
  for (auto _ : state) {
    // Each pass encodes what the previous decode left in the same buffer.
    EncodeSaveData(image.data(), image.size(), 0x1234);
    if (!DecodeSaveData(image.data(), image.size())) state.SkipWithError("checksum");
  }
  // The factor 2 counts the encode and the decode as one pass each; i64 keeps the product in 64
  // bits.
  state.SetBytesProcessed(state.iterations() * 2 * i64{kSaveFileSize});
}

void BM_BuildSaveImages(benchmark::State& state) {
  S_CAMPAIGN campaign;
  for (auto _ : state) {
    if (!BuildSaveImages(eSAVE_REQ_AUTO_SAVE, 1, campaign.payload.data(), campaign.systemData.data())) {
      state.SkipWithError("not built");
    }
  }
}

void BM_SaveSlotToDisk(benchmark::State& state) {
  S_CAMPAIGN campaign;
  // Built once ahead of the loop, so the timing covers SaveData and not the building of the
  // images.
  BuildSaveImages(eSAVE_REQ_AUTO_SAVE, 1, campaign.payload.data(), campaign.systemData.data());
  for (auto _ : state) {
    // A new request for each pass keeps the result check from reading the outcome of an earlier
    // save.
    S_SAVE_REQUEST request = campaign.Request(eSAVE_REQ_AUTO_SAVE);
    SaveData(request);
    if (request.result != eSAVE_RESULT_SAVED) state.SkipWithError("not saved");
  }
}

void BM_LoadSlotFromDisk(benchmark::State& state) {
  S_CAMPAIGN campaign;
  BuildSaveImages(eSAVE_REQ_AUTO_SAVE, 1, campaign.payload.data(), campaign.systemData.data());
  S_SAVE_REQUEST save = campaign.Request(eSAVE_REQ_AUTO_SAVE);
  // Puts a file on the disk for the loop to load. This save's own result is not checked; if it
  // failed, the loads would report it.
  SaveData(save);
  for (auto _ : state) {
    S_SAVE_REQUEST request = campaign.Request(eSAVE_REQ_AUTO_LOAD);
    LoadData(request);
    if (request.result != eSAVE_RESULT_LOADED) state.SkipWithError("not loaded");
  }
}

}  // namespace

BENCHMARK(BM_EncodeAndDecodeSaveFile);
BENCHMARK(BM_BuildSaveImages);
BENCHMARK(BM_SaveSlotToDisk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSlotFromDisk)->Unit(benchmark::kMillisecond);
