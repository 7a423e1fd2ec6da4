// The start-up steps of g_StartupHooks: what each makes and releases, and
// the reason a failure gives the user.
#include "app/adapters/startup_steps.h"

#include <string>

#include "app/achievement_manager.h"
#include "app/app_window.h"
#include "game/session/boot_states.h"
#include "game/session/flow_state_manager.h"
#include "app/game_data_check.h"
#include "app/input_mapper.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "app/startup_hooks.h"
#include "engine/core/back_read.h"
#include "engine/core/link_data.h"
#include "game/audio/sound_system.h"
#include "game/data/progress_data.h"
#include "game/data/save_block.h"
#include "game/menu/ui_system.h"
#include "game/render/body_shape.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/ui_services.h"
#include "platform/steam.h"
#include "sound/device.h"
#include "sound/engine_sound.h"

namespace {

// A step's result; a failure records `reason` for the user.
bool CheckStep(bool ok, const char* reason) {
  if (!ok) SetStartupReason("%s", reason);
  return ok;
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

}  // namespace

namespace adapters {

bool StartPlatformLibrary() {
  plat::SteamAPI_Init();  // without the store the game runs without achievements
  return true;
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
  if (!CheckStep(device != nullptr, "the audio engine could not open an output device")) return false;
  OrslDeviceSetListenerOffset(device->GetLibraryDevice(), 200.0f, 1.0f);
  return true;
}

void ReleaseEngineSoundDevice() {
  if (orgl::CSoundDevice* device = orgl::GetSoundDevice(0)) orgl::ReleaseResourceRef(device);
}

// The "UI system" step. Its release stops the UI system unless the boot
// state's shut-down did, then destroys what start-up's owner keeps: the
// loading screen and the saving indicator.
bool StartUiSystem() {
  return CheckStep(UiSystemStart(),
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
  return CheckStep(CreateBoneSetPool() && InitBoneSetPool(), "the bone-set pool could not be made on the main heap");
}

void StopBoneSetPool() {
  TermBoneSetPool();
  DestroyBoneSetPool();
}

// The "game sound" step: the heaps it draws from, then the sound system;
// a failure names its reason (a missing bank file or voice archive).
bool StartGameSound() {
  SetGameSoundSetup({&g_SoundHeap, &g_MainHeap, &g_FileHeap});
  if (InitSoundSystem()) return true;
  if (const char* reason = GetSoundSystemFailure()) SetStartupReason("%s", reason);
  return false;
}

bool StartOverlayListener() { return CheckStep(CreateOverlayListener(&g_MainHeap), "no room for it on the main heap"); }

bool StartBackReadManager() {
  return CheckStep(CBackReadMgr::Create(&g_MainHeap) != nullptr, "its object, thread or events could not be made");
}

void FlushBackReads() {
  if (g_pBackReadMgr) g_pBackReadMgr->Flush();
}

bool StartAchievementManager() { return CreateAchievementManager(&g_MainHeap); }

bool StartPads() { return InitPads(&g_AppWindow.m_padDescs[0]); }

bool StartInputMapper() {
  return CreateInputMapper(&g_MainHeap, g_AppWindow.m_directInput, g_AppWindow.m_window);
}

bool StartFlowStates() {
  return CheckStep(g_FlowStateManager.Init(&g_MainHeap), "its block on the main heap or its load event could not be made");
}

void StopFlowStates() { g_FlowStateManager.DestroyFlowStates(); }

// ---- the game loop's hooks

u32 RunGameLoop(CFlowStateManager* game) { return game->RunGameLoop(); }

void RequestQuit(CFlowStateManager* game) { game->RequestQuit(); }

bool NeedsAsyncLoad(CFlowStateManager* game) {
  CFlowState* state = game->GetCurrentState();
  return state && state->NeedsAsyncLoad();
}

void SetFrameMode(CFlowStateManager* game, u32 vsyncOn, u32 frameMode) {
  game->SetVsyncOn(vsyncOn);
  if (game->GetFrameMode() == frameMode) return;
  game->SetFrameMode(frameMode);
  game->SetFrameModeChangeWord(-1);
}

void MarkGameStarted(CFlowStateManager* game) {
  game->ResetFrameClock();
  game->SetClearMask(63);
}

}  // namespace adapters
