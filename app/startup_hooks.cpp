#include "app/startup_hooks.h"

#include <cstdio>

#include "app/achievement_manager.h"
#include "app/app_window.h"
#include "app/flow_state_manager.h"
#include "app/input_mapper.h"
#include "app/input_services.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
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

}  // namespace

S_STARTUP_HOOKS DefaultStartupHooks() {
  S_STARTUP_HOOKS h{};
  h.platformLibrary = {"platform library", StartPlatformLibrary, plat::SteamAPI_Shutdown, false};
  h.overlayListener = {"overlay listener", [] { return CreateOverlayListener(&g_MainHeap); }, DestroyOverlayListener,
                       false};
  h.archiveManager = Missing("archive manager");
  h.backReadManager = Missing("background-read manager");
  h.achievements = {"achievement manager", [] { return CreateAchievementManager(&g_MainHeap); },
                    DestroyAchievementManager, false};
  h.pads = {"pads", StartPads, StopPads, false};
  h.inputMapper = {"input mapper",
                   [] { return CreateInputMapper(&g_MainHeap, g_AppWindow.m_directInput, g_AppWindow.m_window); },
                   DestroyInputMapper, false};
  h.progressData = Missing("progress data");
  h.flowStates = {"flow-state manager", [] { return g_FlowStateManager.Init(&g_MainHeap); },
                  [] { g_FlowStateManager.DestroyFlowStates(); }, false};
  h.uiSystem = Missing("UI system");
  h.stageEnvironment = Missing("stage environment");
  h.gameSound = Missing("game sound");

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
