#include "app/startup_hooks.h"

#include <cstdio>

#include "app/achievement_manager.h"
#include "app/app_window.h"
#include "app/flow_state_manager.h"
#include "app/frame_services.h"
#include "app/graphics_device.h"
#include "app/input_mapper.h"
#include "app/input_services.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "app/settings.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "game/data/game_data_files.h"
#include "game/data/save_block.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_services.h"
#include "platform/steam.h"

namespace {

S_STARTUP_STEP Missing(const char* name) { return {name, nullptr, nullptr, false}; }

bool StartPlatformLibrary() {
  plat::SteamAPI_Init();  // without the store the game runs without achievements
  return true;
}

bool StartPads() {
  InitPads(&g_AppWindow.m_padDescs[0]);
  InstallFrameInput();
  return true;
}

void StopPads() {
  RemoveFrameInput();
  TermPads();
}

// The archive manager as the main loop and the game data reach it.
class CArchiveServices final : public IArchiveBatchHooks, public IGameDataFileSource {
 public:
  bool HasBatchPending() override { return orgl::g_pLinkDataManager && orgl::g_pLinkDataManager->IsBatchBusy(); }
  void UpdateBatch() override {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->UpdateBatch();
  }
  void* LoadLinkDataFile(u32 id, orgl::IMemoryAllocator* allocator, u32* outSize, bool inflate) override {
    return orgl::LoadLinkDataFile(id, allocator, outSize, inflate);
  }
  void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate) override {
    return orgl::LoadLinkDataFileTo(id, buffer, outSize, inflate);
  }
  void* LoadLinkDataFilePart(u32 id, void* buffer, u32 offset, u32 size, bool inflate) override {
    return orgl::LoadLinkDataFilePart(id, buffer, offset, size, inflate);
  }
  orgl::IMemoryAllocator* GetFileHeap() override { return &g_FileHeap; }
};
CArchiveServices g_archiveServices;

bool StartArchiveManager() {
  const orgl::S_LINK_DATA_SETUP setup{&g_FileHeap, nullptr};  // the archives under the current folder
  if (!orgl::CreateLinkDataManager(&g_MainHeap, &setup)) return false;
  orgl::g_pLinkDataManager->SetQuitQuery([] { return g_FlowStateManager.IsQuitRequested(); });
  g_FrameServices.archive = &g_archiveServices;
  SetGameDataFileSource(&g_archiveServices, &g_MainHeap);
  return true;
}

void StopArchiveManager() {
  SetGameDataFileSource(nullptr, nullptr);
  g_FrameServices.archive = nullptr;
  orgl::DestroyLinkDataManager();
}

class CBackReadServices final : public IBackReadHooks {
 public:
  void Update(u32 flags) override {
    if (!g_pBackReadMgr) return;
    g_pBackReadMgr->SetFrameMode(g_FlowStateManager.GetFrameMode());
    g_pBackReadMgr->Update(flags != 0);
  }
};
CBackReadServices g_backReadServices;

bool StartBackReads() {
  if (!CBackReadMgr::Create(&g_MainHeap)) return false;
  g_FrameServices.backRead = &g_backReadServices;
  return true;
}

void StopBackReads() {
  g_FrameServices.backRead = nullptr;
  CBackReadMgr::Destroy();
}

// The save worker's way to setting 20; each call takes the store's lock.
class CSaveSettings final : public ISaveSettings {
 public:
  u32 GetSaveDataSlot() override { return GetConfigValue(eCONFIG_SAVE_DATA_SLOT); }
  void StoreSaveDataSlot(u32 slot) override {
    SetConfigValue(eCONFIG_SAVE_DATA_SLOT, slot);
    SaveConfig();
  }
};
CSaveSettings g_saveSettings;

bool StartProgressData() {
  InitProgressData();
  g_SaveServices.settings = &g_saveSettings;
  return true;
}

void StopProgressData() {
  CSaveDataManager::Destroy();  // one a flow state left behind
  g_SaveServices.settings = nullptr;
}

// The engine sound device in slot 0, with the listener offset game sound
// expects; false when no output device can be opened.
bool CreateEngineSoundDevice(orgl::IMemoryAllocator* soundHeap, const orgl::S_SOUND_DEVICE_DESC* desc) {
  orgl::CSoundDevice* device = orgl::CreateSoundDeviceResource(0, desc, soundHeap);
  if (!device) return false;
  OrslDeviceSetListenerOffset(device->GetLibraryDevice(), 200.0f, 1.0f);
  return true;
}

void ReleaseEngineSoundDevice() {
  if (orgl::CSoundDevice* device = orgl::GetSoundDevice(0)) orgl::ReleaseResourceRef(device);
}

void* LoadArchiveFile(u32 id, orgl::IMemoryAllocator* allocator, u64* size) {
  u32 n = 0;
  void* bytes = orgl::LoadLinkDataFile(id, allocator, &n, orgl::IsLinkDataFileCompressed(id));
  if (bytes && size) *size = n;
  return bytes;
}

}  // namespace

S_STARTUP_HOOKS DefaultStartupHooks() {
  S_STARTUP_HOOKS h{};
  h.platformLibrary = {"platform library", StartPlatformLibrary, plat::SteamAPI_Shutdown, false};
  h.createGraphicsDevice = CreateGraphicsDeviceServices;
  h.createSoundDevice = CreateEngineSoundDevice;
  h.releaseSoundDevice = ReleaseEngineSoundDevice;
  h.overlayListener = {"overlay listener", [] { return CreateOverlayListener(&g_MainHeap); }, DestroyOverlayListener,
                       false};
  h.archiveManager = {"archive manager", StartArchiveManager, StopArchiveManager, false};
  h.backReadManager = {"background-read manager", StartBackReads, StopBackReads, false};
  h.achievements = {"achievement manager", [] { return CreateAchievementManager(&g_MainHeap); },
                    DestroyAchievementManager, false};
  h.pads = {"pads", StartPads, StopPads, false};
  h.inputMapper = {"input mapper",
                   [] { return CreateInputMapper(&g_MainHeap, g_AppWindow.m_directInput, g_AppWindow.m_window); },
                   DestroyInputMapper, false};
  h.progressData = {"progress data", StartProgressData, StopProgressData, false};
  h.flowStates = {"flow-state manager", [] { return g_FlowStateManager.Init(&g_MainHeap); },
                  [] { g_FlowStateManager.DestroyFlowStates(); }, false};
  h.uiSystem = Missing("UI system");
  h.stageEnvironment = Missing("stage environment");
  h.gameSound = Missing("game sound");
  h.loadArchiveFile = LoadArchiveFile;
  h.flushBackReads = [] {
    if (g_pBackReadMgr) g_pBackReadMgr->Flush();
  };
  h.releaseDlcList = orgl::CDlcArchiveList::Destroy;

  h.game = &g_FlowStateManager;
  h.runGameLoop = [](CFlowStateManager* game) { return game->RunGameLoop(); };
  h.requestQuit = [](CFlowStateManager* game) { game->RequestQuit(); };
  h.needsAsyncLoad = [](CFlowStateManager* game) {
    CFlowState* state = game->GetCurrentState();
    return state && state->NeedsAsyncLoad();
  };
  h.setFrameMode = [](CFlowStateManager* game, u32 vsyncOn, u32 frameMode) {
    game->SetVsyncOn(vsyncOn);
    if (game->GetFrameMode() == frameMode) return;
    game->SetFrameMode(frameMode);
    game->SetFrameModeChangeWord(-1);
  };
  h.markGameStarted = [](CFlowStateManager* game) {
    game->ResetFrameClock();
    game->SetClearMask(63);
  };
  return h;
}

S_STARTUP_HOOKS g_StartupHooks = DefaultStartupHooks();

namespace {
std::vector<std::string> g_missing;
std::vector<std::string> g_told;
}  // namespace

void ReportMissingStep(const char* name) {
  const std::string n = name ? name : "?";
  g_missing.push_back(n);
  for (const auto& t : g_told) {
    if (t == n) return;
  }
  g_told.push_back(n);
  std::fprintf(stderr, "talvaren: %s: not available in this build\n", n.c_str());
}

std::vector<std::string> TakeMissingSteps() {
  std::vector<std::string> out;
  out.swap(g_missing);
  return out;
}
