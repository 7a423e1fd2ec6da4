// The composition root. Read it from the bottom: ConnectServices names every
// slot of every seam, filled or empty on purpose; above it are the start-up
// steps and the adapters it connects.
#include "app/composition_root.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "app/achievement_manager.h"
#include "app/app_window.h"
#include "app/boot_states.h"
#include "app/display_setup.h"
#include "app/flow_state_manager.h"
#include "app/frame_services.h"
#include "app/game_data_check.h"
#include "app/graphics_device.h"
#include "app/input_mapper.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "app/sequence_queue.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_hooks.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/scene/terrain.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/movie_player.h"
#include "game/audio/movie_screen.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_tables.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "game/audio/voice_player.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/player/player_data.h"
#include "game/battle/player/set_piece_cameras.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/rules_services.h"
#include "game/hud/hud_services.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/resource_release_level.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_services.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/save_data_manager.h"
#include "game/render/body_shape.h"
#include "game/data/save_services.h"
#include "engine/effect/default_effect_shader.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_envelope.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_view_inputs.h"
#include "game/effect/stage_effects_adapter.h"
#include "game/effect/figure_beam.h"
#include "game/effect/parts_model_cache.h"
#include "game/effect/post_effect_controller.h"
#include "game/effect/post_effect_services.h"
#include "game/render/render_target_pool.h"
#include "game/menu/ui_system.h"
#include "game/render/custom_chara_cache.h"
#include "game/render/custom_chara_compositor.h"
#include "game/battle/player/game_camera.h"
#include "game/render/orbit_camera.h"
#include "game/render/map_renderer.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_scene_task.h"
#include "game/render/warmap/map_view.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/screen_overlay.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_terrain.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_senders.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_ui.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/image_slideshow.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/dxgi.h"
#include "platform/steam.h"
#include "platform/window.h"

namespace {

// ---- start-up steps -------------------------------------------------------------

// A step's result; a failure records `reason` for the user.
bool Check(bool ok, const char* reason) {
  if (!ok) SetStartupReason("%s", reason);
  return ok;
}

bool StartPlatformLibrary() {
  plat::SteamAPI_Init();  // without the store the game runs without achievements
  return true;
}

void ReportArchiveFailure(const orgl::S_LINK_DATA_FAILURE& failure) {
  const std::string folder = GameDataFolder();
  const char* name = orgl::kLinkDataArchives[failure.archive % orgl::kLinkDataArchiveCount].name;
  switch (failure.kind) {
    case orgl::eLINK_DATA_NOT_OPENED:
      SetStartupReason("%s/Data/%s could not be opened", folder.c_str(), name);
      break;
    case orgl::eLINK_DATA_NOT_READ:
      SetStartupReason("the header of %s/Data/%s could not be read: the file is cut short or unreadable",
                       folder.c_str(), name);
      break;
    case orgl::eLINK_DATA_BAD_HEADER:
      SetStartupReason("%s/Data/%s has a bad header: it is not one of this game's archives", folder.c_str(), name);
      break;
    case orgl::eLINK_DATA_NO_MOUNT:
      SetStartupReason("the game's folder %s could not be mounted", folder.c_str());
      break;
    case orgl::eLINK_DATA_NO_FILE_SYSTEM: SetStartupReason("the engine has no file system"); break;
    case orgl::eLINK_DATA_NO_RESOURCES:
    case orgl::eLINK_DATA_STARTED: SetStartupReason("its threads, events or buffers could not be made"); break;
  }
}

bool StartArchiveManager() {
  const orgl::S_LINK_DATA_SETUP setup{&g_FileHeap, nullptr};  // the archives under the current folder
  orgl::S_LINK_DATA_FAILURE failure;
  if (!orgl::CreateLinkDataManager(&g_MainHeap, &setup, &failure)) {
    ReportArchiveFailure(failure);
    return false;
  }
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
  if (!Check(device != nullptr, "the audio engine could not open an output device")) return false;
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

// The "UI system" step. Its release stops the UI system unless the boot
// state's shut-down did, then destroys what start-up's owner keeps: the
// loading screen and the saving indicator.
bool StartUiSystem() {
  return Check(UiSystemStart(),
               "the 2-D layer, the loading screen, the font (file 17216) or the loading sheet (file 7406) could "
               "not be made");
}

void StopUiSystem() {
  UiSystemStop();
  CLoadingScreen::Destroy(g_UiServices.mainHeap);
  CSavingIndicator::Destroy(g_UiServices.mainHeap);
}

// The "bone-set pool" step: the custom characters' bone sets on the main
// heap. Its release runs whatever part of the start-up succeeded.
bool StartBoneSetPool() {
  return Check(CreateBoneSetPool() && InitBoneSetPool(), "the bone-set pool could not be made on the main heap");
}

void StopBoneSetPool() {
  TermBoneSetPool();
  DestroyBoneSetPool();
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
  bool IsLinkDataFileCompressed(u32 id) override { return orgl::IsLinkDataFileCompressed(id); }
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

// The UI system as the loop and the flow states use it: nothing is updated
// or drawn while it is down.
class CFlowUi final : public IFlowUiHooks {
 public:
  void Update(f32 factor) override {
    if (IsUiSystemUp()) UiSystemUpdate(factor);
  }
  void Draw2DResetState() override {
    if (C2DContext* ctx = Draw2DContext()) ::Draw2DResetState(ctx);
  }
  void Draw() override {
    C2DContext* ctx = Draw2DContext();
    if (ctx && IsUiSystemUp()) UiSystemDraw2D(ctx);
  }
  void FadeOut(f32 seconds) override { g_ScreenFade.FadeOut(seconds); }
  void FadeIn(f32 seconds) override { g_ScreenFade.FadeIn(seconds); }
  u32 GetFadeState() override { return g_ScreenFade.GetState(); }
  bool HasLoadingIndicator() override { return g_pLoadingScreen != nullptr; }
  void StepLoadingIndicator(f32 factor) override {
    if (g_pLoadingScreen) g_pLoadingScreen->Step(factor);
  }
  void RenderLoadingIndicator(u32 layer) override {
    if (g_pLoadingScreen) g_pLoadingScreen->Render(layer);
  }
  bool IsPopupPanelVisible() override { return g_pPopupPanel && !g_pPopupPanel->IsHidden(); }
  void StepPopupPanel(f32 factor) override {
    if (g_pPopupPanel) g_pPopupPanel->Step(factor);
  }
};
static_assert(u32{IFlowUiHooks::kFadeClear} == u32{CScreenFade::kIdle} &&
                  u32{IFlowUiHooks::kFadeOut} == u32{CScreenFade::kFadingOut} &&
                  u32{IFlowUiHooks::kFadeIn} == u32{CScreenFade::kFadingIn} &&
                  u32{IFlowUiHooks::kFadeBlack} == u32{CScreenFade::kOut},
              "the loop reads the screen fade's own states");

// The application frame, the pads and the sound effects as the UI framework
// uses them.
class CUiFrame final : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  u32 GetFrameMode() override { return g_FlowStateManager.GetFrameMode(); }
  void BindShared2DPixelShader(u32 index) override { ::BindShared2DPixelShader(index); }
  // The engine's own shader objects; a stand-in device's are not.
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32 index) override {
    if (index >= 3 || !GetEngineGraphicsDevice()) return nullptr;
    return static_cast<orgl::CDX11HLPixelShader*>(g_pShared2DPixelShaders[index]);
  }
  void SetFrameSkipCountdown(u32 frames) override { g_FlowStateManager.SetSkipCountdown(frames); }
  bool IsQuitting() override { return g_FlowStateManager.IsQuitRequested(); }
  void FlushGraphics() override { ::FlushGraphics(); }
  u32 GetFlowStateId() override { return g_FlowStateManager.GetCurrentId(); }
};

class CUiInput final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override {
    if (player >= 2) return {};
    const PadInput& pad = g_PadInput[player];
    return {pad.held, pad.pressed, pad.repeat, {pad.stick[0], pad.stick[1], pad.stick[2], pad.stick[3]}};
  }
  void SetPadVibration(u32 player, u32 motor, u32 frames, f32 strength) override {
    if (player < 2) ::SetPadVibration(&g_PadInput[player], motor, frames, strength);
  }
};

class CUiSound final : public IUiSound {
 public:
  void PlaySe(u32 id, f32 pitch) override { ::PlaySe(id, pitch); }
};

// ---- the boot road ---------------------------------------------------------------

// The system texts of the start-up state's system-data check.
const char* GetSystemText(u32 role) {
  switch (role) {
    case eSYSTEXT_READ_NOTICE: return "Checking the system data. Do not turn off the game.";
    case eSYSTEXT_NO_DATA: return "No system data was found. New system data will be created.";
    case eSYSTEXT_READ_FAILED: return "The system data could not be read. Create new system data?";
    case eSYSTEXT_DAMAGED: return "The system data is damaged. Create new system data?";
    default: return "";
  }
}

constexpr u32 kSaveCheckRequest = 9;  // check the save data

// The AI's calls that have a provider in the build; the others stay empty
// until their owners exist (game/ai/README.md lists them).
SAiServices AiServices() {
  SAiServices a{};
  a.removeCharacter = [](CCharacter* character, u32) { character->RequestRelease(0); };
  a.thinkTroop = [](CTroop* troop) { ThinkTroopOrder(STroopContext::Of(troop)); };
  return a;
}

// The battle rules' calls. Without a provider yet (null): the online
// session's status and values, the options' difficulty, the sequence state's
// characters, the snapshot and suspend restore, the clock's start from the
// chapter and the exploration slot and the roster's KO total; for the battle
// texts, the general text list, the force-group, side and stage-point names
// and the person group (names of persons, players and characters default to
// the game data); for the event HUD state and messages, the HUD's minimap,
// announcement, talk window, message component and gauge display, the
// characters' KO sound check, the stage points' positions and the sequence
// hold; the frame rules' HUD, the officers' dirty flush, stage map and route
// grid calls and the event system's objective slots and HUD holds (the HUD
// composite and the objective table are not built), the battle-end music
// (its request's variant word is the music's own).
SBattleRulesServices BattleRulesServices() {
  SBattleRulesServices r{};
  r.stopMusic = [](u32 frames) { StopBgm(frames); };
  r.achievementsLocked = [] { return g_ProgressData.IsAchievementLockedChapter(); };
  r.progressBit = [](u32 n) { return g_ProgressData.IsBitSet(n); };
  r.setProgressBit = [](u32 n, bool on) { g_ProgressData.SetBit(n, on); };
  r.playSoundEffect = [](u32 id, i32 pitch) { PlaySe(id, static_cast<f32>(pitch)); };
  r.padPressed = [](u32 bits) { return (g_PadInput[0].pressed & bits) != 0; };
  r.updateAiCommands = [](f32 step) {
    if (g_pAiCommandTable) UpdateAiCommands(g_pAiCommandTable, step);
  };
  r.requestAchievement = [](u32 id) {
    if (g_CampaignServices.achievements) RequestAchievement(id);
  };
  // The battle event system of game modes 1-3 and its event HUD state.
  r.postBattleEvent = [](u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (s && s->GetMessageManager()) (void)s->GetMessageManager()->Post(*s, queue, {kind, a, b, c, d, ~0u, ~0u});
  };
  r.dispatchBattleEvent = [](u32 kind, const i32 record[7]) {
    DispatchBattleEvent(GetBattleEventSystem(), kind, record, false);
  };
  r.runTimeUpEventPass = [](f32 step) -> u32 {
    CBattleEventSystem* s = GetBattleEventSystem();
    if (!s) return 0;
    s->Update(step);
    return s->GetPendingOutcome();
  };
  r.goalSlot = [](u32 slot) -> SBattleGoalSlot* {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s ? s->GetGoalSlot(slot) : nullptr;
  };
  r.eventHudStateBit = [] {
    CBattleEventSystem* s = GetBattleEventSystem();
    return s && s->TestHudStateBit();
  };
  r.eventHudFlags = [] { return g_pBattleEventHudState ? g_pBattleEventHudState->Data().hudFlags : 0u; };
  r.advanceEventHudTimers = [](f32 step) { AdvanceEventTimers(step); };
  r.ambushTimer = [] { return g_pBattleEventHudState ? &g_pBattleEventHudState->Data().countdownB : nullptr; };
  r.appendNotice = [](const SBattleNotice& notice) { AppendNotice(notice); };
  return r;
}

// The HUD panels' calls. The voice's fade-in and streaming busy test, the
// person icons, the scenario entry and thresholds, the online status, the
// battle messages, the battle map, the mission target display, the effect
// timers, the player panels' readout and the scenario's battle length wait for
// their providers. The object entries (units, battle map, battle, effects,
// speakers) are put in by their owners while a battle runs.
SHudServices HudServices() {
  SHudServices h{};
  h.requestVoice = [](u32 channel, i32 id) { return g_pVoicePlayer && g_pVoicePlayer->RequestVoice(channel, id); };
  h.stopVoice = [](u32 channel, u32 fadeMs, bool cancel) {
    if (g_pVoicePlayer) g_pVoicePlayer->Stop(channel, fadeMs, cancel);
  };
  h.isVoiceBusy = [](u32) { return g_pVoicePlayer && g_pVoicePlayer->IsBusy(); };
  h.isVoicePlaying = [](u32) { return g_pVoicePlayer && g_pVoicePlayer->IsPlaying(); };
  h.pauseAllSound = [](bool withVoice) { PauseAllSound(withVoice); };
  h.resumeAllSound = [] { ResumeAllSound(false); };
  h.personDisplayName = [](u32 person, char* out, u32 size) { GetPersonDisplayName(person, out, size, true, 0); };
  h.decideButtonMask = [] { return DecideButtonMask; };
  // The HUD's parameter block (u64 0, u64 what, u32 value, then -1 words) as
  // the rules' event record.
  h.postBattleEvent = [](u32 kind, const u8* block, u32 size) {
    if (size < 20) return;
    u64 first = 0, what = 0;
    u32 value = 0;
    std::memcpy(&first, block, 8);
    std::memcpy(&what, block + 8, 8);
    std::memcpy(&value, block + 16, 4);
    DispatchBattleEvent(kind, {static_cast<i32>(first), static_cast<i32>(what), static_cast<i32>(value), -1, -1});
  };
  return h;
}

// The boot and start-up states' calls. The battle data managers, the effect
// manager and the display options have no provider yet (see ConnectServices).
S_BOOT_SERVICES BootServices() {
  S_BOOT_SERVICES b{};
  b.beginBatch = [] {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->BeginBatch();
  };
  b.loadUiResources = [] { return UiSystemBootLoad(); };
  b.loadGameDataTables = [] { return LoadGameDataTables(); };
  b.kickBatch = [] {
    if (orgl::g_pLinkDataManager) orgl::g_pLinkDataManager->KickBatch();
  };
  b.waitAll = [] { return orgl::g_pLinkDataManager && orgl::g_pLinkDataManager->WaitAll(); };
  b.buildUiSystem = [] { return UiSystemBootFinish(); };
  // The AI command table is one of the battle managers; the AI root itself is
  // made by the battle load (not built).
  b.createBattleManagers = [] { return CreateBattleManagers(&g_MainHeap) && CreateAiManagers(&g_MainHeap); };
  b.createPopupPanel = [] { return g_pPopupPanel || CPopupPanel::Create(&g_MainHeap); };
  b.createImageSlideshow = [] { return g_pImageSlideshow || CImageSlideshow::Create(&g_MainHeap); };
  b.setupGameDataTables = [] { return SetupGameDataTables(); };
  b.applyDisplayOptions = nullptr;  // the renderer, battle world and map renderer (game/render, game/battle)
  b.createResourceManager = [] {
    if (CreateGameResourceManager()) return true;
    // The manager stays for TermGameData; which of its steps failed is worth telling.
    if (g_pGameResourceManager)
      std::fprintf(stderr, "talvaren: the game resource manager failed at its step %u\n",
                   g_pGameResourceManager->GetFailedStep());
    return false;
  };
  b.createEffectManager = [] {
    static_assert(kEffectWorkSize == kEffectManagerHeapSize && kEffectWorkSize < kMainHeapSize);
    return CEffectManager::Get() || CreateEffectManager(&g_MainHeap, &g_FileHeap);
  };
  b.registerSeBanks = [] { return RegisterSeBanks(); };
  // The stage environment's object is the custom characters' compositor,
  // which the resource manager makes.
  b.createStageEnvironment = [] {
    return g_pGameResourceManager && g_pGameResourceManager->CreateStageEnvironmentObject() != 0;
  };
  // The loading screen has one look.
  b.resetLoadingIndicator = [](u32) {
    if (g_pLoadingScreen) g_pLoadingScreen->Reset();
  };
  b.destroyBattleManagers = [] {
    DestroyAiManagers(&g_MainHeap);
    DestroyBattleManagers();
  };
  b.releaseResourceManager = ReleaseGameResourceManager;
  b.termEffectManager = DestroyEffectManager;
  b.destroyImageSlideshow = [] { CImageSlideshow::Destroy(&g_MainHeap); };
  b.destroyPopupPanel = [] { CPopupPanel::Destroy(&g_MainHeap); };
  b.stopUiSystem = UiSystemStop;
  b.unloadGameDataTables = UnloadGameDataTables;
  b.createSaveDataManager = [] { return CSaveDataManager::Create(&g_MainHeap); };
  b.destroySaveDataManager = CSaveDataManager::Destroy;
  b.requestSaveCheck = [] {
    return g_pSaveDataManager && g_pSaveDataManager->Request(kSaveCheckRequest, &g_FileHeap, 0, 0) != 0;
  };
  b.isSaveBusy = [] { return g_pSaveDataManager && g_pSaveDataManager->IsBusy(); };
  b.resetSaveRequest = [] {
    if (g_pSaveDataManager) g_pSaveDataManager->Reset();
  };
  b.requestStatistics = [] {
    if (g_pAchievementManager) g_pAchievementManager->Start();
  };
  b.areStatisticsIn = [] { return !g_pAchievementManager || g_pAchievementManager->IsReady(); };
  b.getSystemText = GetSystemText;
  b.createExtraContentList = [] { return orgl::CDlcArchiveList::Create(&g_MainHeap, true); };
  return b;
}

// The game resource manager's start of the render setup: the post-effect
// manager with its controller (the render setup itself comes with game/render).
// The battle presentation's scene root over the graphics device, sized by
// the Resolution setting (the render height while windowed).
SSceneRootDesc MakeSceneRootDesc() {
  SSceneRootDesc d;
  d.device = orgl::GetGraphicsDevice();
  d.shaderFileAllocator = &g_FileHeap;
  d.screen.width = [] { return ::GetResolutionWidth(); };
  d.screen.displayHeight = [] { return ::GetResolutionDisplayHeight(); };
  d.screen.renderHeight = [] { return ::GetRenderHeight(); };
  d.screen.windowed = [] { return g_AppWindow.IsWindowed() != 0; };
  d.shadowsSetting = ::GetConfigValue(eCONFIG_SHADOWS);
  return d;
}

// The render setup (the scene root) and the post-effect controller, made
// with the game's resources and released with them.
class CResourcePostEffects final : public IResourceNeighbour {
 public:
  bool Start() override {
    if (!g_pSceneRoot) {
      if (!CreateSceneRoot(&g_MainHeap, 0, MakeSceneRootDesc())) return false;
      m_madeRoot = true;
    }
    if (GetPostEffectManager()) return true;
    m_made = CreatePostEffectManager() != nullptr;
    return m_made;
  }
  void Stop() override {
    if (m_made) DestroyPostEffectManager();
    m_made = false;
    if (m_madeRoot) DestroySceneRoot(g_pSceneRoot);
    m_madeRoot = false;
  }

 private:
  bool m_made = false;
  bool m_madeRoot = false;
};

// The scene the resource manager's models register with: the scene root's.
class CSceneRootRenderSetup final : public IResourceRenderSetup {
 public:
  orgl::CScene* GetScene() override { return g_pSceneRoot ? g_pSceneRoot->scene : nullptr; }
  // The models' batched primitives draw through the model draw lists,
  // which the renderer's view lists reach; nothing is bound apart.
  void BindModelDrawer() override {}
  void ResetDrawTargets() override { (void)ResetAllViewDrawLists(); }
} g_sceneRootRenderSetup;

// Units built from parts, and the beams' pool, while a battle loads.
CPartsModelRequests g_partsModelRequests;
CPartsModelCacheLoads g_partsModelCacheLoads;
CFigurePoolLoads g_figurePoolLoads;

// The Resolution setting's sizes, which size the resource manager's capture.
class CResourceScreenSize final : public IResourceScreenSize {
 public:
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
};

// The game data as the flow-state manager uses it.
class CFlowGameData final : public IFlowGameData {
 public:
  void RaiseResourceReleaseLevel() override { ::RaiseResourceReleaseLevel(); }
  void LowerResourceReleaseLevel() override { ::LowerResourceReleaseLevel(); }
  // The game resource manager's screen capture, inside the loop's 2-D pass.
  void ResourceManagerDraw2D() override {
    if (CGameResourceManager* manager = GetDrawableGameResourceManager()) manager->DrawCapture(true);
  }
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
void RebuildDisplayTargets(u32 keepScene) {
  // With the scene root the rebuild is its own (renderer, pool, post effects).
  if (g_pSceneRoot) {
    OnDisplayModeChanged(keepScene != 0);
    return;
  }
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

// ---- the online layer's UI ------------------------------------------------------------

constexpr bool SameTextState(u32 net, u32 ui) { return net == ui; }
static_assert(SameTextState(kNetBoxFadingIn, CMenuTextBox::kFadingIn) &&
              SameTextState(kNetBoxShown, CMenuTextBox::kShown) &&
              SameTextState(kNetBoxFadingOut, CMenuTextBox::kFadingOut) &&
              SameTextState(kNetBoxClosed, CMenuTextBox::kClosed) && SameTextState(kNetBoxIdle, CMenuTextBox::kIdle));

// A UI text box as the connect dialog drives it: sized about its text when
// given one. Only prompts have an answer (the others read as the second).
template <class Box>
class CNetBox final : public INetBox {
 public:
  static constexpr bool kPrompt = std::is_same_v<Box, CMenuPromptBox>;

  void Stop() override { box.Stop(); }
  void SetText(const char* text) override { box.SetText(text, 1); }
  void Open() override { box.Open(); }
  void Close() override { box.Close(); }
  void StepBox(f32 step) override { box.StepBox(step); }
  void DrawIfActive(u32 layer) override { box.DrawIfActive(layer); }
  u32 GetTextState() const override { return box.textState; }
  bool IsAnimDone() const override { return box.IsAnimDone(); }
  bool IsActive() const override {
    if constexpr (kPrompt) return box.IsActive();
    return box.IsBoxVisible();
  }
  u32 GetAnswer() const override {
    if constexpr (kPrompt) return box.answer;
    return 1;
  }
  void SetAnswer(u32 answer) override {
    if constexpr (kPrompt) box.answer = answer;
  }

  Box box;
};

// The dimming rectangle and the sound effects of the connect dialog.
class CNetUiServices final : public INetUi {
 public:
  void DrawDim(u8 alpha, u32 layer) override {
    const u8 black[4] = {0, 0, 0, alpha};
    g_Renderer2D.FillRectXY(0, 0, 1920, 1080, black, layer, true);
  }
  void PlaySe(u32 id) override { UiPlaySe(id); }
};

// The connect dialog's boxes: status and notice, and its prompt set's text
// box, four prompts and two message boxes.
struct S_NET_BOXES {
  S_NET_BOXES() { status.box.typewriter = 1; }

  CNetBox<CMenuTextBox> status, notice, text;
  CNetBox<CMenuPromptBox> prompts[4];
  CNetBox<CMenuMessageBox> messages[2];
};

void AttachNetBoxes(S_NET_BOXES* boxes) {
  CNetDialog& d = g_NetConnectDialog.dialog;
  g_NetConnectDialog.AttachBoxes(boxes ? &boxes->status : nullptr, boxes ? &boxes->notice : nullptr);
  d.AttachBox(CNetDialog::kText, boxes ? &boxes->text : nullptr);
  const CNetDialog::Box prompts[4] = {CNetDialog::kPromptA, CNetDialog::kPromptB, CNetDialog::kPromptC,
                                      CNetDialog::kPromptD};
  for (u32 i = 0; i < 4; ++i) d.AttachBox(prompts[i], boxes ? &boxes->prompts[i] : nullptr);
  d.AttachBox(CNetDialog::kMessageE, boxes ? &boxes->messages[0] : nullptr);
  d.AttachBox(CNetDialog::kMessageF, boxes ? &boxes->messages[1] : nullptr);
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

// The options reach the input mapper (player 1's key table), the pads and
// game sound's volumes; the control mapping goes to the battle world once
// that is built.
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
  void ApplyVolumes(const u32 (&volumes)[4]) override { ApplyVolumeLevels(volumes); }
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

// ---- game sound ---------------------------------------------------------------------

// Game sound's view of the game: the main loop's frame mode; the battle's
// half answers "no battle" until the battle rules (game/battle) fill it.
class CGameSoundWorld final : public CNoBattleSoundWorld {
 public:
  u32 GetFrameMode() override { return g_FlowStateManager.GetFrameMode(); }
};

// What the battle sound director reads of the game: the flow state and the
// screen fade; the battle's half (players, AI, HUD, views) stays that of no
// battle until game/battle provides it.
class CGameBattleSoundWorld final : public CNoBattleSoundDirectorWorld {
 public:
  u32 GetFlowState() override { return g_FlowStateManager.GetCurrentId(); }
  f32 GetScreenFadeOpacity() override { return g_ScreenFade.GetAlpha(); }
};

// ---- movies ---------------------------------------------------------------------------

// What the movie screens read of the game: the devices, the Resolution
// setting's sizes, player 1's pad, the gallery and its flags, and the online
// layer (a partner counts while online mode is on and the dialog connected).
class CMovieServices final : public orgl::IMovieServices {
 public:
  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override { return orgl::g_pGraphicsDevice; }
  orgl::CSoundDevice* GetSoundDevice() override { return orgl::GetSoundDevice(0); }
  u32 GetResolutionWidth() override { return ::GetResolutionWidth(); }
  u32 GetRenderHeight() override { return ::GetRenderHeight(); }
  u32 GetPressedButtons() override { return g_PadInput[0].pressed; }
  u32 GetDecideButtonMask() override { return DecideButtonMask; }
  u32 FindGalleryEvent(u32 movie) override { return g_GalleryTable.FindEvent(movie); }
  bool IsGalleryFlagSet(u32 index) override { return g_GameFlags.IsSet(eFLAG_GALLERY + index); }
  void SetGalleryFlag(u32 index) override { g_GameFlags.SetFlagFrom307(index, 1); }
  bool IsOnlinePartnerActive() override {
    return IsNetStatusSet(kNetStatusOnline) && g_NetConnectDialog.connected != 0;
  }
  bool IsNetSessionOk() override { return ::IsNetSessionOk(&g_NetConnectDialog); }
  u32 GetConnectState() override { return g_NetSharedState.NetConnectState; }
  void SetConnectState(u32 state) override { g_NetSharedState.NetConnectState = state; }
  bool SendSessionNotice(u32 kind, u32 value) override { return ::SendSessionNotice(kind, value) != 0; }
};

class CGameSoundHooks final : public IGameSoundHooks {
 public:
  void Update(f32 factor) override { UpdateSoundSystem(factor); }
};

class CCampaignVoicePlayer final : public IVoicePlayer {
 public:
  void Cancel() override {
    if (g_pVoicePlayer) g_pVoicePlayer->Cancel();
  }
  // (number, six outputs, level, pan, fade-in).
  void PlayVoice(u32 number, u32 sixOutputs, f32 level, f32 pan, f32 fadeIn) override {
    ::PlayVoice(static_cast<i32>(number), sixOutputs != 0, level, pan, static_cast<u32>(std::max(fadeIn, 0.0f)));
  }
};

class CSaveSoundEffects final : public ISaveSoundEffects {
 public:
  void PlaySe(u32 id, i32 pitch) override { ::PlaySe(id, static_cast<f32>(pitch)); }
};

// The "game sound" step: the heaps it draws from, then the sound system;
// a failure names its reason (a missing bank file or voice archive).
bool StartGameSound() {
  SetGameSoundSetup({&g_SoundHeap, &g_MainHeap, &g_FileHeap});
  if (InitSoundSystem()) return true;
  if (const char* reason = GetSoundSystemFailure()) SetStartupReason("%s", reason);
  return false;
}

CGameSoundWorld g_soundWorld;
CGameBattleSoundWorld g_battleSoundWorld;
CMovieServices g_movieServices;
CGameSoundHooks g_soundHooks;
CCampaignVoicePlayer g_voicePlayer;
CSaveSoundEffects g_saveSounds;

CWindowServices g_window;
CArchiveServices g_archive;
CBackReadServices g_backReads;
CFrameInput g_input;
CFlowGameData g_flowGameData;
CFlowUi g_flowUi;
CUiFrame g_uiFrame;
CUiInput g_uiInput;
CUiSound g_uiSound;
COnlineFront g_onlineFront;
CCampaignAchievements g_achievements;
CSceneRequestQueue g_sceneQueue;
COptionsHost g_options;
CInputKeyTable g_keyTable;
CAddOnContent g_addOns;
CSaveSettings g_saveSettings;
S_NET_BOXES g_netBoxes;
CNetUiServices g_netUi;
CRenderTargetPoolSlot g_targetPool;
CPostEffectGameInputs g_postEffectInputs;
CResourcePostEffects g_resourcePostEffects;
CResourceScreenSize g_resourceScreenSize;
CPlayerSetPieceCameras g_setPieceCameras;

// The frame's turn of the custom characters' compositor, while one exists
// (the game resource manager creates it with the game's resources).
class CCustomCharaFrame final : public ICustomCharaFrame {
 public:
  void UpdateCompositor() override { UpdateCustomCharaCompositor(GetCustomCharaCompositor()); }
} g_customCharaFrame;

// The flow states' full-screen fill: the battle presentation's target
// overlay on the graphics device (nothing while there is none).
class CScreenOverlay final : public IScreenOverlay {
 public:
  void DrawScreenFill(bool fivePass, u32 depthTest, f32 depth, FlowRenderTarget source, S_RGBA colour) override {
    DrawTargetOverlay(orgl::GetGraphicsDevice(), fivePass, static_cast<u8>(depthTest), depth,
                      static_cast<orgl::CDX11Texture*>(source), colour.r, colour.g, colour.b, colour.a);
  }
} g_screenOverlay;

// The custom characters' resource cache and compositor behind the resource
// requests. An appearance record of the roster and a custom character record
// are the same 116 bytes; the record's address keys its design slot.
class CCustomCharaResourceRequests final : public ICustomCharaResources {
 public:
  void RequestAppearance(const CCharaLookRecord* record) override {
    if (CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr))
      (void)AddTextureRefForRecord(cache, AsCustom(record));
  }
  // Loaded when nothing was asked, or when the slot's set is there or its
  // file cannot be read (which the cache does not count as a failure).
  bool IsAppearanceLoaded(u8 design, u8 variant, const CCharaLookRecord* record) override {
    CCustomCharaResourceCache* cache = g_pCustomCharaResourceCache;
    u32 id;
    if (!cache || !NormaliseCustomDesign(design, &id)) return true;
    for (const CCustomCharaResourceCache::STextureSlot& slot : cache->slots)
      if (slot.count && slot.owner == AsCustom(record) && slot.design == id && slot.variant == variant)
        return slot.set || slot.settled;
    return true;
  }
  void ReleaseAppearance(const CCharaLookRecord* record) override {
    if (CCustomCharaResourceCache* cache = g_pCustomCharaResourceCache)
      ReleaseTextureRefForRecord(cache, AsCustom(record));
  }
  void RequestPersonExtra(i32 kind, u8 design, u32 variant) override {
    CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr);
    if (cache && kind >= 0) (void)RequestKindTexture(cache, static_cast<u32>(kind), design, variant);
  }
  bool ProcessPending() override {
    CCustomCharaResourceCache* cache = g_pCustomCharaResourceCache;
    return !cache || IsCustomCharaCacheReady(cache);
  }
  void ReleaseComposed(const CCharaLookRecord* record) override {
    if (CCustomCharaCompositor* compositor = GetCustomCharaCompositor())
      UnregisterCustomChara(compositor, AsCustom(record));
  }

 private:
  static const SCustomChara* AsCustom(const CCharaLookRecord* record) {
    static_assert(sizeof(SCustomChara) == sizeof(CCharaLookRecord));
    return reinterpret_cast<const SCustomChara*>(record);
  }
} g_customCharaResources;

// The game resource manager's stage environment: the custom characters'
// resource cache with its shared textures (a set that does not decode stays
// missing and the compositor draws without it), and the compositor as its
// support object.
class CResourceStageEnvironment final : public IResourceStageEnvironment {
 public:
  void Start() override {
    if (CCustomCharaResourceCache* cache = GetCustomCharaResourceCache(nullptr))
      static_cast<void>(LoadSharedCustomTextures(cache));
  }
  void Stop() override { DestroyCustomCharaResourceCache(); }
  bool CreateSupport() override { return GetCustomCharaCompositor() || CreateCustomCharaCompositor(nullptr); }
  void Teardown() override { DestroyCustomCharaCompositor(); }
} g_resourceStageEnvironment;

// Frames the device shows through the window's Vulkan surface never come
// here: this shows those of a device without Vulkan.
void PresentToWindow(const plat::dxgi::PresentedFrame& frame) {
  // Back buffers keep red or blue first.
  const bool redFirst =
      frame.format == plat::gpu::Format::R8G8B8A8_UNORM || frame.format == plat::gpu::Format::R8G8B8A8_UNORM_SRGB;
  plat::PresentWindowPixels(frame.window, frame.pixels, frame.width, frame.height, frame.rowPitch,
                            redFirst ? plat::PixelOrder::Rgba : plat::PixelOrder::Bgra);
}

// The stage's sounds (hits, breaks, loop sounds) through the sound-effect
// manager, while it exists.
class CStageSeSounds final : public IStageSounds {
 public:
  u32 Play(u32 id, u32* outHandle) override { return g_pSeManager ? g_pSeManager->Play(id, outHandle) : 0; }
  u32 Play3d(u32 id, const orgl::S_FLOAT_VECTOR4& position, u32* outHandle) override {
    return g_pSeManager ? g_pSeManager->Play3d(id, position, outHandle) : 0;
  }
  u32 FadeOutSe(u32 handle, u32 frames) override { return g_pSeManager ? g_pSeManager->FadeOutSe(handle, frames) : 0; }
  u32 StopSe(u32 handle) override { return g_pSeManager ? g_pSeManager->StopSe(handle) : 0; }
} g_stageSeSounds;

// The stage's effects go to the effect manager alive at each call.
CStageEffectsAdapter g_stageEffects;
// The effect draw passes read the scene root and the current battle view.
CSceneRootEffectInputs g_effectViewInputs;

}  // namespace

// ---- the start-up hooks -------------------------------------------------------------

S_STARTUP_HOOKS DefaultStartupHooks() {
  S_STARTUP_HOOKS h{};
  h.platformLibrary = {"platform library", StartPlatformLibrary, plat::SteamAPI_Shutdown, false};
  h.createGraphicsDevice = CreateGraphicsDeviceServices;
  h.createSoundDevice = CreateEngineSoundDevice;
  h.releaseSoundDevice = ReleaseEngineSoundDevice;
  h.overlayListener = {"overlay listener",
                       [] { return Check(CreateOverlayListener(&g_MainHeap), "no room for it on the main heap"); },
                       DestroyOverlayListener, false};
  h.archiveManager = {"archive manager", StartArchiveManager, orgl::DestroyLinkDataManager, false};
  h.backReadManager = {"background-read manager",
                       [] {
                         return Check(CBackReadMgr::Create(&g_MainHeap) != nullptr,
                                      "its object, thread or events could not be made");
                       },
                       CBackReadMgr::Destroy, false};
  h.achievements = {"achievement manager", [] { return CreateAchievementManager(&g_MainHeap); },
                    DestroyAchievementManager, false};
  h.pads = {"pads", [] { return InitPads(&g_AppWindow.m_padDescs[0]); }, TermPads, false};
  h.inputMapper = {"input mapper",
                   [] { return CreateInputMapper(&g_MainHeap, g_AppWindow.m_directInput, g_AppWindow.m_window); },
                   DestroyInputMapper, false};
  // Its release destroys a save-data manager a flow state left behind.
  h.progressData = {"progress data", StartProgressData, CSaveDataManager::Destroy, false};
  h.flowStates = {"flow-state manager",
                  [] {
                    return Check(g_FlowStateManager.Init(&g_MainHeap),
                                 "its block on the main heap or its load event could not be made");
                  },
                  [] { g_FlowStateManager.DestroyFlowStates(); }, false};
  h.uiSystem = {"UI system", StartUiSystem, StopUiSystem, false};
  h.boneSetPool = {"bone-set pool", StartBoneSetPool, StopBoneSetPool, false};
  h.gameSound = {"game sound", StartGameSound, TermSoundSystem, false};
  h.loadArchiveFile = LoadArchiveFile;
  h.flushBackReads = [] {
    if (g_pBackReadMgr) g_pBackReadMgr->Flush();
  };
  h.termGameData = TermGameData;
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
  g_BootServices = BootServices();
  g_BattleRulesServices = BattleRulesServices();
  g_AiServices = AiServices();
  g_HudServices = HudServices();

  S_FRAME_SERVICES& f = g_FrameServices;
  f.recorder = GetGraphicsFrameRecorder();
  f.engine = GetGraphicsEngineFrame();
  f.targetPool = &g_targetPool;
  f.stageEnvironment = nullptr;  // the stage environment (game/render)
  f.display = &g_window;
  f.ui = &g_flowUi;
  f.sound = &g_soundHooks;
  f.online = &g_onlineFront;
  f.archive = &g_archive;
  f.backRead = &g_backReads;
  f.pump = &g_window;
  f.input = &g_input;
  f.gameData = &g_flowGameData;
  f.sequenceSetup = nullptr;  // the sequence records (game/data) and battle set-up (game/battle)
  f.overlay = &g_screenOverlay;
  f.customChara = &g_customCharaFrame;

  S_CAMPAIGN_SERVICES& c = g_CampaignServices;
  c.achievements = &g_achievements;
  c.goalNotices = nullptr;  // the battle HUD's goal panel (game/hud)
  c.sceneQueue = &g_sceneQueue;
  c.stageResult = nullptr;  // the stage-result state (game/battle)
  c.battle = nullptr;       // the running battle (game/battle)
  c.options = &g_options;
  c.exploration = nullptr;  // game/stage installs it while the area and stage maps both exist
  c.addOns = &g_addOns;
  c.lookParts = nullptr;      // the game resource manager's look parts (game/data)
  c.officers = nullptr;       // the officer table (game/battle)
  c.battleEvents = nullptr;   // the battle event system (game/battle)
  c.customPersons = nullptr;  // the custom person records (game/battle)
  c.campMenu = nullptr;       // the camp menu (game/menu)
  c.voicePlayer = &g_voicePlayer;
  c.keyTable = &g_keyTable;

  S_SAVE_SERVICES& s = g_SaveServices;
  s.settings = &g_saveSettings;
  s.prompt = nullptr;   // the question box (game/ui)
  s.message = nullptr;  // the message box (game/ui)
  s.sound = &g_saveSounds;

  S_POST_EFFECT_SERVICES& p = g_PostEffectServices;
  p.game = &g_postEffectInputs;
  p.scene = nullptr;  // the scene root and scene view (game/render)
  // g_EffectServices (game/effect) stays empty: stage (CStage, game/stage), players and battle
  // (the battle main object, game/battle) and scene (the scene view and root, game/render).

  // The battle world makes its players' data (cameras, views) through the
  // player library, which sits above the battle.
  g_worldPlayerDataHooks = {&CreatePlayerDataManager, &DestroyPlayerDataManager};
  // The set pieces' focus camera, shakes and recentre go to the players'
  // cameras; their action cameras, AI commands, HUD and sprites answer
  // "none" until the battle presentation, AI and HUD override them.
  g_pBattleSetPieceHost = &g_setPieceCameras;
  // The characters' behaviour frame reaches the player cameras and the pads.
  g_charaFrameHooks.requestViewShake = [](u32 player, u32 kind, f32 frames, f32 strength, u32 priority) {
    if (g_pPlayerDataManager)
      g_pPlayerDataManager->StartShake(player, kind, frames, strength, nullptr, 0, static_cast<i32>(priority));
  };
  g_charaFrameHooks.playerCameraMode = [](u32 player) {
    const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(player) : nullptr;
    return r ? r->mode : -1;
  };
  g_charaFrameHooks.postActionCue = [](CCharacter* c) {
    if (g_pPlayerDataManager) g_pPlayerDataManager->PostActionCameraEntry(*c);
  };
  g_charaFrameHooks.setPadVibration = &UiSetPadVibration;
  g_charaFrameHooks.frameMode = &UiFrameMode;
  g_charaFrameHooks.readPad = [](u32 pad, SCharaPadSample* out) {
    if (pad >= 2 || g_PadInput[pad].noDevice) return false;
    const PadInput& in = g_PadInput[pad];
    *out = {in.held, in.pressed, in.stick[kStickLeftX], in.stick[kStickLeftY], in.stick[kStickRightX],
            in.stick[kStickRightY]};
    return true;
  };
  g_charaFrameHooks.getPlayerCamera = [](u32 player, orgl::S_FLOAT_MATRIX44* out) {
    CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(player) : nullptr;
    return camera && camera->GetAttachMatrix(0, out) != nullptr;
  };
  // g_pFieldItemHost (game/battle) stays empty until the battle rules, forces
  // and HUD exist: the world then makes no item field.

  SetGameDataFileSource(&g_archive, &g_MainHeap);
  S_RESOURCE_SERVICES& r = g_ResourceServices;
  r.motionFlags = nullptr;  // the battle world's motion-flag rows (game/battle)
  r.eventScene = nullptr;   // the event scenes' texture switch (game/event)
  r.renderSetup = &g_sceneRootRenderSetup;
  r.extraContent = GetEngineExtraContentSource();
  r.battleWorld = nullptr;  // the world sub-manager's tables and effect parameters (game/battle)
  r.isListedSeId = &se::IsListedSeId;
  r.worldTables = nullptr;  // the world sub-manager's model table, model-set parameters and unit slots (game/battle)
  r.units = nullptr;        // the battle world's unit manager and the battle's unit slot count (game/battle)
  r.partsModels = &g_partsModelRequests;
  r.customChara = &g_customCharaResources;
  r.soundBanks = nullptr;     // the game sound manager's AddBank/RemoveBank (game/audio)
  r.renderStart = &g_resourcePostEffects;
  r.effectManager = nullptr;  // the effect-side manager (game/effect)
  r.screenSupport = nullptr;  // the camp screens' support object (game/menu)
  r.world = nullptr;          // the world sub-manager and the battle world (game/battle)
  r.figures = &g_partsModelCacheLoads;
  r.figurePlanes = &g_figurePoolLoads;
  r.modelUpdate = nullptr;    // the character model manager and primitive drawer (game/render)
  r.screenSize = &g_resourceScreenSize;
  r.stageEnvironment = &g_resourceStageEnvironment;
  // g_pGameResourceManager: made by the boot state's second pass, released by
  // TermGameData (g_BootServices below).
  S_UI_SERVICES& u = g_UiServices;
  u.mainHeap = &g_MainHeap;
  u.frame = &g_uiFrame;
  u.screenEffects = nullptr;  // the game effect manager's screen pass (game/effect)
  u.input = &g_uiInput;
  u.sound = &g_uiSound;
  u.battle = nullptr;  // the battle flag word (game/battle)
  // isCharacterReady: the game resource manager's RequestCharacter (game/data);
  // until it exists every character's resources count as ready.
  SetCustomCharaCompositorServices({nullptr, &BindShared2DPixelShader});
  SetGameSoundWorld(&g_soundWorld);
  SetBattleSoundWorld(&g_battleSoundWorld);
  // Battle cameras turn by their player's right stick, dead zone their own.
  SetCameraStickReader([](u32 slot) {
    const PadInput& pad = g_PadInput[slot < 2 ? slot : 0];
    return orgl::S_FLOAT_VECTOR2{pad.rawStick[kStickRightX], pad.rawStick[kStickRightY]};
  });
  // Motion cameras count fixed sample times in frames of the frame mode.
  SetCameraFrameModeReader(&GetFrameMode);
  // The renderer's frame reads the graphics settings every frame.
  SetRendererSettingsReader(&GetConfigValue);
  // The scene root's rebuild after a display-mode change: the post-effect
  // control lets go of its targets before the pool goes and is set up again
  // over the new one. The stage's pool and overlays wait for game/stage's
  // battle hooks, the controller's per-view reset for the current view.
  SDisplayModeSeams displaySeams;
  displaySeams.releasePostEffects = [] {
    if (CPostEffectController* controller = CPostEffectController::Get()) controller->Terminate(false);
  };
  displaySeams.initPostEffects = [] {
    // A controller that cannot be set up again keeps no setups and draws nothing.
    if (CPostEffectController* controller = CPostEffectController::Get()) (void)controller->Initialize();
    if (CPostEffectManager* manager = GetPostEffectManager()) manager->ResetPostEffects(nullptr);
  };
  SetDisplayModeSeams(displaySeams);
  // The war map's camera and icon cursor read pad 0's sticks without dead zone.
  // g_pMapRenderer (game/render/warmap) is made by LoadMapScene and
  // g_pMapPlaceTable (game/render) set by the battle-entry sequence, which is
  // not built yet; every map renderer takes the orbit camera, the map effect
  // system and the render scene.
  UseOrbitCameraForWarMap();
  UseMapEffectSystem();
  UseMapSceneTask();
  SetMapFrameTimeSource([] { return g_FlowStateManager.GetStepTime(); });
  SetMapPadReader([] {
    const PadInput& pad = g_PadInput[0];
    return orgl::S_FLOAT_VECTOR4{pad.rawStick[kStickLeftX], pad.rawStick[kStickLeftY], pad.rawStick[kStickRightX],
                                 pad.rawStick[kStickRightY]};
  });
  // The numbered and event movie screens; flow state 70 (CMovieState, not
  // built yet) and the event scenes create them and play through them.
  orgl::SetMovieServices(&g_movieServices);
  // In flow state 48 only the first three online message types are handled.
  SetNetFlowStateQuery([] { return g_FlowStateManager.GetCurrentId(); });
  // The connect dialog shows the UI's text boxes and dims through the 2-D layer.
  AttachNetBoxes(&g_netBoxes);
  g_pNetUi = &g_netUi;
  // g_pNetBattle: the battle the online layer reads (game/battle).
  // SetScenarioIdQuery: the battle rules' current scenario (game/battle).
  // SetPlayerCountQuery: the battle world's player count (game/battle); one player until then.
  // orgl::SetDlcMergeTarget: the data tables extra content patches (game/data).
  // Effect records of kind 1 load as particle effects.
  orgl::SetParticleEffectLoader(&orgl::ParticleEffectLoader());
  // Effects whose elements bring no shader draw with the built-in default effect shader.
  orgl::SetEffectDefaultShaderFactory(&orgl::CreateDefaultEffectShader);
  // The parameter modules' time curves are the twelve envelope kinds.
  orgl::InstallEnvelopes();
  // orgl::CEffectSystem (engine/effect): made by the game effect manager (game/effect,
  // kBattleEffectSystemParam, 9 lists of 8192 buckets and 3 frames) and the war-map renderer
  // (kWarMapEffectSystemParam, 8 lists of 128 buckets and 2 frames); each is the IEffectRuntime
  // of the effect channels its owner creates.
  plat::dxgi::SetPresentHook(PresentToWindow);
  // Terrain files carry the stage's collision height map; the terrain hands that block to this reader.
  // The stage terrain installs the same reader when it is created.
  orgl::g_CreateTerrainCollisionHook = &CreateTerrainCollisionReader;
  // IStageRenderServices (game/stage, the stage terrain's passes): the battle presentation fills it.
  // The stage's culling camera, build slots and occlusion test follow flow states 34 and 36.
  SetStageFlowStateQuery([] { return g_FlowStateManager.GetCurrentId(); });
  // The stage objects' sounds and effects; the damage rules' battle, online and shot services
  // (SetStageDamageServices) wait for the battle rules and the stage shots. The stage object kinds' IStageBattleServices (SetStageBattleServices: shots,
  // world events, force table, HUD, scenario flags, event scene, focus, route grid) waits for the
  // battle world; until then the kinds fire nothing and see no player.
  SetStageSounds(&g_stageSeSounds);
  SetStageEffects(&g_stageEffects);
  g_EffectServices.view = &g_effectViewInputs;
  // The stage (CStage, not built yet) creates its job manager, scene builder and the players' culling
  // results at stage start; the stage drawing fills the builder's IStageJobPosts and the stage its
  // IStageVisibilityData.
}

void DisconnectServices() {
  orgl::g_CreateTerrainCollisionHook = nullptr;
  plat::dxgi::SetPresentHook(nullptr);
  g_pNetUi = nullptr;
  AttachNetBoxes(nullptr);
  SetNetFlowStateQuery(nullptr);
  SetStageFlowStateQuery(nullptr);
  SetStageSounds(nullptr);
  SetStageEffects(nullptr);
  g_EffectServices.view = nullptr;
  orgl::SetEffectDefaultShaderFactory(nullptr);
  orgl::SetParticleEffectLoader(nullptr);
  g_UiServices = {};
  SetCustomCharaCompositorServices({});
  g_ResourceServices = {};
  g_worldPlayerDataHooks = {};
  g_pBattleSetPieceHost = nullptr;
  g_charaFrameHooks = {};
  SetGameDataFileSource(nullptr, nullptr);
  SetGameSoundWorld(nullptr);
  SetBattleSoundWorld(nullptr);
  SetCameraStickReader(nullptr);
  SetCameraFrameModeReader(nullptr);
  SetRendererSettingsReader(nullptr);
  SetDisplayModeSeams({});
  SetMapPadReader(nullptr);
  SetMapCameraFactory(nullptr);
  SetMapEffectsFactory(nullptr);
  SetMapSceneFactory(nullptr);
  orgl::DestroyMoviePlayer();
  orgl::DestroyNumberedMovieScreen();
  orgl::SetMovieServices(nullptr);
  g_PostEffectServices = {};
  g_SaveServices = {};
  g_CampaignServices = {};
  g_FrameServices = {};
  g_BootServices = {};
  g_StartupHooks = {};
}
