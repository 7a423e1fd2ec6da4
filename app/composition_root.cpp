// The composition root. Read it from the bottom: ConnectServices names every
// slot of every seam, filled or empty on purpose; above it are the start-up
// steps and the adapters it connects.
#include "app/composition_root.h"

#include <algorithm>

#include "app/achievement_manager.h"
#include "app/app_window.h"
#include "app/flow_state_manager.h"
#include "app/frame_services.h"
#include "app/graphics_device.h"
#include "app/input_mapper.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "app/sequence_queue.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/gfx/device.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/resource_hold.h"
#include "game/data/save_block.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_services.h"
#include "game/effect/post_effect_controller.h"
#include "game/effect/post_effect_services.h"
#include "game/effect/render_target_pool.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"
#include "platform/gpu/dxgi.h"
#include "platform/steam.h"
#include "platform/window.h"

namespace {

// ---- start-up steps -------------------------------------------------------------

S_STARTUP_STEP Missing(const char* name) { return {name, nullptr, nullptr, false}; }

bool StartPlatformLibrary() {
  plat::SteamAPI_Init();  // without the store the game runs without achievements
  return true;
}

bool StartArchiveManager() {
  const orgl::S_LINK_DATA_SETUP setup{&g_FileHeap, nullptr};  // the archives under the current folder
  if (!orgl::CreateLinkDataManager(&g_MainHeap, &setup)) return false;
  orgl::g_pLinkDataManager->SetQuitQuery([] { return g_FlowStateManager.IsQuitRequested(); });
  return true;
}

bool StartProgressData() {
  InitProgressData();
  InitSequenceState();
  return true;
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

// ---- frame services ---------------------------------------------------------------

// The window and the display settings; the window's message pump.
class CWindowServices final : public IDisplayInfo, public IMessagePump {
 public:
  void GetDesktopSize(u32* width, u32* height) override {
    *width = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CXSCREEN));
    *height = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CYSCREEN));
  }
  u32 GetDesktopAspectClass() override { return g_AppWindow.m_desktopAspectClass; }
  bool IsFullScreen() override { return g_AppWindow.m_fullScreen != 0; }
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetResolutionDisplayHeight() override { return ::GetResolutionDisplayHeight(); }
  void PumpMessages() override { g_AppWindow.PumpMessages(); }
};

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

class CBackReadServices final : public IBackReadHooks {
 public:
  void Update(u32 flags, u32 frameMode) override {
    if (!g_pBackReadMgr) return;
    g_pBackReadMgr->SetFrameMode(frameMode);
    g_pBackReadMgr->Update(flags != 0);
  }
};

// Pads, then the keyboard mapping.
class CFrameInput final : public IFrameInput {
 public:
  void UpdatePads() override { ::UpdatePads(); }
  void MapInput(f32 frameMode) override {
    if (g_pInputMapper) g_pInputMapper->Update(frameMode);
  }
};

// The game data as the flow-state manager uses it.
class CFlowGameData final : public IFlowGameData {
 public:
  void RaiseResourceHoldLevel() override { ::RaiseResourceHoldLevel(); }
  void LowerResourceHoldLevel() override { ::LowerResourceHoldLevel(); }
  // The game resource manager draws here once it is built.
  void ResourceManagerDraw2D() override {}
  void AddPlayTimeIfOn(u32 frameMode) override {
    if (g_PlayTimeSwitch != 0) g_GameFlags.AddPlayTime(frameMode);
  }
  bool GetGalleryEntry(u32 index, u16* kind, u16* parameter) override {
    const S_GALLERY_ENTRY* entry = g_GalleryTable.GetEntry(index);
    if (!entry) return false;
    *kind = entry->type;
    *parameter = entry->id;
    return true;
  }
};

// The render-target pool while the scene root has built one; nothing is
// lent while there is none, and the loop then skips its letterbox target.
class CRenderTargetPoolSlot final : public IRenderTargetPool {
 public:
  FlowRenderTarget Acquire(u32 id) override {
    CRenderTargetPool* pool = GetRenderTargetPool();
    return pool ? pool->Acquire(id) : nullptr;
  }
  void Release(FlowRenderTarget target) override {
    if (CRenderTargetPool* pool = GetRenderTargetPool()) pool->Release(static_cast<orgl::CDX11Texture*>(target));
  }
};

// After a display-mode change, the post-effect part of the scene root's
// rebuild (the battle presentation takes it over with the rest of the
// root): the pool it built is made again for the new resolution, and the
// post-effect control is set up again over the new size.
void RebuildDisplayTargets(u32) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return;
  // Everything recorded so far has run before the targets go.
  device->WaitForFence(device->IssueTimeStampQuery());
  CPostEffectController* controller = CPostEffectController::Get();
  if (controller) controller->Terminate(false);
  if (GetRenderTargetPool()) RecreateRenderTargetPool(device, GetResolutionWidth(), GetRenderHeight());
  // A controller that cannot be set up again keeps no setups and draws nothing.
  if (controller) (void)controller->Initialize();
  if (CPostEffectManager* manager = GetPostEffectManager()) manager->ResetPostEffects(nullptr);
}

// ---- post-effect services --------------------------------------------------------

// The settings and the render size the post-effect control reads.
class CPostEffectGameInputs final : public IPostEffectGameInputs {
 public:
  u32 GetConfigValue(u32 index) override { return ::GetConfigValue(index); }
  u32 GetRenderWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  // The game resource manager's scene flag word (game/data): none is set
  // before it exists.
  u32 GetSceneFlags() override { return 0; }
};

// The online front: the receive pump every frame (it answers -1 while the
// layer is not set up, as always here), and the local-only status bit as
// the frame's online status flag.
class COnlineFront final : public IOnlineHooks {
 public:
  void UpdateFront(f32 factor) override { (void)NetFrontPump(&g_NetSession, factor, 0); }
  bool IsStatusFlagSet() override { return IsNetStatusSet(kNetStatusLocalOnly); }
};

// At termination: the connect dialog back to idle (twice, as the game does),
// the session shut down only when the layer was set up.
void ResetOnlineDialog() {
  g_NetConnectDialog.Term();
  g_NetConnectDialog.Term();
  if (g_NetLayerSetUp) ShutdownNetSession(&g_NetSession);
}

// ---- campaign services ----------------------------------------------------------

class CCampaignAchievements final : public ICampaignAchievements {
 public:
  void RequestUnlock(u32 id) override {
    if (g_pAchievementManager) g_pAchievementManager->RequestUnlock(id);
  }
};

// The sequence state, its part of the save block and what the campaign reads of it.
class CSceneRequestQueue final : public ISceneRequestQueue {
 public:
  u32 Store(u8* destination, u64 size) override { return SaveSequenceState(destination, size); }
  u32 Restore(const u8* source, u64 size) override { return RestoreSequenceState(source, size); }
  void Reset() override { ResetSequenceState(); }
  u32 GetFirstParameter() override { return g_SequenceState.params[0]; }
  u32 GetSecondChara() override { return g_SequenceState.params[1]; }
  i32 GetCurrentSequenceRecord() override { return ::GetCurrentSequenceRecord(); }
  u32 GetRecordedChara() override { return GetRecordedSequenceParameter(); }
};

// The options reach the input mapper (player 1's key table) and the pads;
// the volumes go to game sound and the control mapping to the battle world
// once those are built.
class COptionsHost final : public IOptionsHost {
 public:
  static constexpr u32 kPlayerTable = 1;

  bool GetKeyCodes(u8 (&keys)[kMappedKeyCount]) override {
    const u32* table = g_pInputMapper ? g_pInputMapper->GetKeyTable(kPlayerTable) : nullptr;
    if (!table) return false;
    for (u32 row = 0; row < kMappedKeyCount; ++row) keys[row] = static_cast<u8>(table[row]);
    return true;
  }
  void SetKeyCodes(const u8 (&keys)[kMappedKeyCount]) override {
    if (g_pInputMapper && g_pInputMapper->GetKeyTable(kPlayerTable)) g_pInputMapper->LoadKeyTable(keys);
  }
  void SetPadSetting(u32 player, u32 value) override {
    if (player < std::size(g_PadInput)) g_PadInput[player].playerOption = value;
  }
  void ApplyVolumes(const u32 (&)[4]) override {}
  void RefreshControlMapping() override {}
};
static_assert(kMappedKeyCount == kKeyTableRows);

// Key slot n is row n % 24 of the mapper's key table n / 24; slots past its
// three tables hold no key.
class CInputKeyTable final : public IInputKeyTable {
 public:
  u8 GetKeyCode(u32 slot) override {
    const u32* table = g_pInputMapper ? g_pInputMapper->GetKeyTable(0) : nullptr;
    return table && slot < 3 * kKeyTableRows ? static_cast<u8>(table[slot]) : 0;
  }
};

class CAddOnContent final : public IAddOnContent {
 public:
  bool HasArchive(u32 contentClass, u32 number) override {
    return orgl::g_pDlcArchiveList && orgl::g_pDlcArchiveList->HasArchive(contentClass, number);
  }
};

// ---- save services ----------------------------------------------------------------

// The save worker's way to setting 20; each call takes the store's lock.
class CSaveSettings final : public ISaveSettings {
 public:
  u32 GetSaveDataSlot() override { return GetConfigValue(eCONFIG_SAVE_DATA_SLOT); }
  void StoreSaveDataSlot(u32 slot) override {
    SetConfigValue(eCONFIG_SAVE_DATA_SLOT, slot);
    SaveConfig();
  }
};

CWindowServices g_window;
CArchiveServices g_archive;
CBackReadServices g_backReads;
CFrameInput g_input;
CFlowGameData g_flowGameData;
COnlineFront g_onlineFront;
CCampaignAchievements g_achievements;
CSceneRequestQueue g_sceneQueue;
COptionsHost g_options;
CInputKeyTable g_keyTable;
CAddOnContent g_addOns;
CSaveSettings g_saveSettings;
CRenderTargetPoolSlot g_targetPool;
CPostEffectGameInputs g_postEffectInputs;

void PresentToWindow(const plat::dxgi::PresentedFrame& frame) {
  plat::PresentWindowPixels(frame.window, frame.pixels, frame.width, frame.height, frame.rowPitch);
}

}  // namespace

// ---- the start-up hooks -------------------------------------------------------------

S_STARTUP_HOOKS DefaultStartupHooks() {
  S_STARTUP_HOOKS h{};
  h.platformLibrary = {"platform library", StartPlatformLibrary, plat::SteamAPI_Shutdown, false};
  h.createGraphicsDevice = CreateGraphicsDeviceServices;
  h.createSoundDevice = CreateEngineSoundDevice;
  h.releaseSoundDevice = ReleaseEngineSoundDevice;
  h.overlayListener = {"overlay listener", [] { return CreateOverlayListener(&g_MainHeap); }, DestroyOverlayListener,
                       false};
  h.archiveManager = {"archive manager", StartArchiveManager, orgl::DestroyLinkDataManager, false};
  h.backReadManager = {"background-read manager", [] { return CBackReadMgr::Create(&g_MainHeap) != nullptr; },
                       CBackReadMgr::Destroy, false};
  h.achievements = {"achievement manager", [] { return CreateAchievementManager(&g_MainHeap); },
                    DestroyAchievementManager, false};
  h.pads = {"pads", [] { return InitPads(&g_AppWindow.m_padDescs[0]); }, TermPads, false};
  h.inputMapper = {"input mapper",
                   [] { return CreateInputMapper(&g_MainHeap, g_AppWindow.m_directInput, g_AppWindow.m_window); },
                   DestroyInputMapper, false};
  // Its release destroys a save-data manager a flow state left behind.
  h.progressData = {"progress data", StartProgressData, CSaveDataManager::Destroy, false};
  h.flowStates = {"flow-state manager", [] { return g_FlowStateManager.Init(&g_MainHeap); },
                  [] { g_FlowStateManager.DestroyFlowStates(); }, false};
  h.uiSystem = Missing("UI system");                  // game/ui
  h.stageEnvironment = Missing("stage environment");  // game/render
  h.gameSound = Missing("game sound");                // game/audio
  h.loadArchiveFile = LoadArchiveFile;
  h.flushBackReads = [] {
    if (g_pBackReadMgr) g_pBackReadMgr->Flush();
  };
  h.termGameData = UnloadGameDataTables;
  h.releaseDlcList = orgl::CDlcArchiveList::Destroy;
  h.resetOnlineDialog = ResetOnlineDialog;
  h.rebuildDisplayTargets = RebuildDisplayTargets;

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

// ---- the seams --------------------------------------------------------------------
// One line a slot. A new subsystem replaces its slot's nullptr with its
// adapter (or its object) and moves its line in app/README.md from "empty"
// to "filled".

void ConnectServices() {
  g_StartupHooks = DefaultStartupHooks();

  S_FRAME_SERVICES& f = g_FrameServices;
  f.recorder = GetGraphicsFrameRecorder();
  f.engine = GetGraphicsEngineFrame();
  f.targetPool = &g_targetPool;
  f.stageEnvironment = nullptr;  // the stage environment (game/render)
  f.display = &g_window;
  f.ui = nullptr;     // the UI system (game/ui)
  f.sound = nullptr;  // game sound (game/audio)
  f.online = &g_onlineFront;
  f.archive = &g_archive;
  f.backRead = &g_backReads;
  f.pump = &g_window;
  f.input = &g_input;
  f.gameData = &g_flowGameData;
  f.sequenceSetup = nullptr;  // the sequence records (game/data) and battle set-up (game/battle)

  S_CAMPAIGN_SERVICES& c = g_CampaignServices;
  c.achievements = &g_achievements;
  c.goalNotices = nullptr;  // the battle HUD's goal panel (game/hud)
  c.sceneQueue = &g_sceneQueue;
  c.stageResult = nullptr;  // the stage-result state (game/battle)
  c.battle = nullptr;       // the running battle (game/battle)
  c.options = &g_options;
  c.exploration = nullptr;  // the area and stage maps (game/stage)
  c.addOns = &g_addOns;
  c.lookParts = nullptr;      // the game resource manager's look parts (game/data)
  c.officers = nullptr;       // the officer table (game/battle)
  c.battleEvents = nullptr;   // the battle event system (game/battle)
  c.customPersons = nullptr;  // the custom person records (game/battle)
  c.campMenu = nullptr;       // the camp menu (game/menu)
  c.voicePlayer = nullptr;    // the voice player (game/audio)
  c.keyTable = &g_keyTable;

  S_SAVE_SERVICES& s = g_SaveServices;
  s.settings = &g_saveSettings;
  s.prompt = nullptr;   // the question box (game/ui)
  s.message = nullptr;  // the message box (game/ui)
  s.sound = nullptr;    // sound effects (game/audio)

  S_POST_EFFECT_SERVICES& p = g_PostEffectServices;
  p.game = &g_postEffectInputs;
  p.scene = nullptr;  // the scene root and scene view (game/render)

  SetGameDataFileSource(&g_archive, &g_MainHeap);
  // In flow state 48 only the first three online message types are handled.
  SetNetFlowStateQuery([] { return g_FlowStateManager.GetCurrentId(); });
  // g_pNetBattle: the battle the online layer reads (game/battle).
  // SetScenarioIdQuery: the battle rules' current scenario (game/battle).
  // orgl::SetDlcMergeTarget: the data tables extra content patches (game/data).
  // orgl::SetParticleEffectLoader: the particle effect's loader (engine/effect, LoadParticleEffect).
  // orgl::SetEffectDefaultShaderFactory: the default effect shader behind the effect system's
  // draw context (engine/effect, with the particle parameter operations).
  plat::dxgi::SetPresentHook(PresentToWindow);
}

void DisconnectServices() {
  plat::dxgi::SetPresentHook(nullptr);
  SetNetFlowStateQuery(nullptr);
  SetGameDataFileSource(nullptr, nullptr);
  g_PostEffectServices = {};
  g_SaveServices = {};
  g_CampaignServices = {};
  g_FrameServices = {};
  g_StartupHooks = {};
}
