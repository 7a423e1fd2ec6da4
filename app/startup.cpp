/*
 * Takes the program from window to exit status: WinMain creates the window, runs StartupEngine and
 * InitGame, hands over to the game loop, then undoes the work through TerminateGame and
 * ShutdownEngine. Subsystem steps from g_StartupHooks go through RunStep, which marks them
 * attempted, and ReleaseStep acts on that mark, so a start that stopped halfway uses the same two
 * release functions as a full run. A required step that fails ends the sequence and leaves its
 * name in g_failure.
 */
#include "app/startup.h"

#include <cstdio>

#include "app/app_window.h"
#include "app/display_setup.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "engine/core/link_data.h"
#include "engine/core/maths.h"

namespace {

// Points at the step's name without copying it, so a name passed to Fail must outlive the run.
// Null means that nothing has failed.
const char* g_failure = nullptr;
// Set before the sound hook runs, so a device whose creation failed is still released; it stays
// false when there is no hook.
bool g_soundAttempted = false;
bool g_noSoundDevice = false;
// Tells WinMain that InitGame stopped for a restart, which ends with eEXIT_OK although g_failure
// is set.
bool g_restartAsked = false;

bool Fail(const char* step) {
  g_failure = step;
  return false;
}

constexpr const char* kNotBuilt = "not available in this build";

// Runs a step start-up makes itself; a failure records the step with the
// reason it gave.
template <class Step>
bool Try(const char* name, Step step) {
  ClearStartupReason();
  orgl::ClearLinkDataDamage();
  return step() || Fail(name);
}

enum class ePolicy { Required, Ignored };

bool RunStep(S_STARTUP_STEP& step, ePolicy policy) {
  ClearStartupReason();
  orgl::ClearLinkDataDamage();  // what an earlier step tolerated is not this step's
  if (!step.create) {
    ReportMissingStep(step.name);
    SetStartupReason("%s", kNotBuilt);
    // An ignored step counts as passed even when it is missing; the reason just set stays unseen
    // because g_failure is not touched.
    return policy == ePolicy::Ignored || Fail(step.name);
  }
  // Marked before the call, so that a create which fails is released too.
  step.attempted = true;
  return step.create() || policy == ePolicy::Ignored || Fail(step.name);
}

void ReleaseStep(S_STARTUP_STEP& step) {
  if (step.attempted && step.destroy) step.destroy();
  // With the mark cleared, a second release does nothing until the step has run again.
  step.attempted = false;
}

}  // namespace

const char* GetStartupFailure() { return g_failure; }
const char* GetStartupFailureReason() { return g_failure ? GetStartupReason() : ""; }

u32 ChooseFrameMode(u32 vsyncSetting, f64 refreshHz) {
  // The upper bound is inclusive and zero is shut out: with a setting of 1, 29.97 Hz gives 2,
  // while 59.94 Hz and 0.0 give 1.
  return vsyncSetting != 0 && refreshHz > 0.0 && refreshHz <= 30.000011 ? 2 : 1;
}

// ---- engine -------------------------------------------------------------------

bool StartupEngine() {
  g_failure = nullptr;
  g_noSoundDevice = false;
  if (!Try("memory blocks", ReserveMemory)) return false;
  RunStep(g_StartupHooks.platformLibrary, ePolicy::Ignored);
  // The heaps are set up before the graphics start allocates from them.
  if (!Try("engine system object", CreateEngineSystem)) return false;
  SetupHeaps();
  if (!Try("graphics device", StartupGraphics)) return false;
  return CreateSoundDevice();
}

bool CreateSoundDevice() {
  // Equaliser and master limiter, the default output, stereo, one output group.
  static const orgl::S_SOUND_DEVICE_DESC desc{0, kOrslDeviceMasterEq | kOrslDeviceMasterLimiter, 0, 2, 1, nullptr};
  ClearStartupReason();
  bool ok = false;
  if (g_StartupHooks.createSoundDevice) {
    g_soundAttempted = true;
    ok = g_StartupHooks.createSoundDevice(&g_SoundHeap, &desc);
  } else {
    ReportMissingStep("sound device");
    SetStartupReason("%s", kNotBuilt);
  }
  if (ok) return true;
  g_noSoundDevice = true;
  g_AppWindow.ShowNoSoundDeviceMessage();
  return Fail("sound device");
}

void ShutdownEngine() {
  if (g_soundAttempted && g_StartupHooks.releaseSoundDevice) g_StartupHooks.releaseSoundDevice();
  g_soundAttempted = false;
  ReleaseGraphicsSystem();
  g_AppWindow.Release();
  ReleaseStep(g_StartupHooks.platformLibrary);
  // Comes last because the heaps that the sound and graphics start work with were set up after
  // this memory was reserved.
  ReleaseMemory();
}

// ---- game -----------------------------------------------------------------------

bool InitGame(CFlowStateManager* game) {
  g_failure = nullptr;
  g_restartAsked = false;
  S_STARTUP_HOOKS& h = g_StartupHooks;
  if (g_AppWindow.AskCompatibilityMode()) {
    g_restartAsked = true;
    return Fail("compatibility layer");
  }
  const f64 refresh = g_pDisplayDevice ? g_pDisplayDevice->GetRefreshRate() : 0.0;
  const u32 frameMode = ChooseFrameMode(GetConfigValue(eCONFIG_VSYNC), refresh);
  if (h.setFrameMode && game) h.setFrameMode(game, IsVsyncOn() ? 1 : 0, frameMode);
  else ReportMissingStep("game object");
  if (!InitGameSubsystems(game)) return false;
  if (!RunStep(h.uiSystem, ePolicy::Required) || !RunStep(h.boneSetPool, ePolicy::Required) ||
      !RunStep(h.gameSound, ePolicy::Required)) {
    return false;
  }
  if (h.markGameStarted && game) h.markGameStarted(game);
  return true;
}

bool InitGameSubsystems(CFlowStateManager*) {
  S_STARTUP_HOOKS& h = g_StartupHooks;
  SeedSharedRandom();
  // The chain stops at the first required step that fails. Ignored steps return true from RunStep,
  // so they cannot break it.
  return RunStep(h.overlayListener, ePolicy::Required) && RunStep(h.archiveManager, ePolicy::Required) &&
         RunStep(h.backReadManager, ePolicy::Required) && RunStep(h.achievements, ePolicy::Ignored) &&
         RunStep(h.pads, ePolicy::Required) && RunStep(h.inputMapper, ePolicy::Ignored) &&
         RunStep(h.progressData, ePolicy::Ignored) && RunStep(h.flowStates, ePolicy::Required) &&
         Try("shared 2-D pixel shaders", LoadShared2DPixelShaders);
}

void TerminateGame(CFlowStateManager*) {
  S_STARTUP_HOOKS& h = g_StartupHooks;
  // Queued reads finish before the first release below; skipped when initialisation ended before
  // the background-read step.
  if (h.backReadManager.attempted && h.flushBackReads) h.flushBackReads();
  if (g_pDisplayDevice) {
    FlushGraphics();
    g_pDisplayDevice->UnbindAll();
  }
  ReleaseShared2DPixelShaders();
  if (h.termGameData) h.termGameData();
  ReleaseStep(h.progressData);
  if (h.releaseDlcList) h.releaseDlcList();
  ReleaseStep(h.uiSystem);
  if (h.resetOnlineDialog) h.resetOnlineDialog();
  ReleaseStep(h.flowStates);
  ReleaseStep(h.boneSetPool);
  ReleaseStep(h.gameSound);
  ReleaseStep(h.inputMapper);
  ReleaseStep(h.pads);
  ReleaseStep(h.achievements);
  ReleaseStep(h.backReadManager);
  ReleaseStep(h.archiveManager);
  ReleaseStep(h.overlayListener);
}

// ---- the program ----------------------------------------------------------------

int WinMain(plat::HINSTANCE instance) {
  g_failure = nullptr;
  g_AppWindow.m_exitFlag = 0;
  ClearStartupReason();
  if (!g_AppWindow.Create(instance)) {
    if (g_AppWindow.m_otherInstance) return eEXIT_OK;
    Fail("window");
    return eEXIT_STARTUP_FAILED;
  }
  int status = eEXIT_STARTUP_FAILED;
  if (StartupEngine()) {
    CFlowStateManager* game = g_StartupHooks.game;
    if (InitGame(game)) {
      if (g_StartupHooks.runGameLoop) {
        g_StartupHooks.runGameLoop(game);
        // The loop's return value is not used: the window's exit flag tells a quit by the user
        // from a game that ended by itself.
        status = g_AppWindow.m_exitFlag ? eEXIT_OK : eEXIT_GAME_FAILED;
      } else {
        ReportMissingStep("game loop");
        SetStartupReason("%s", kNotBuilt);
        Fail("game loop");
      }
    } else if (g_restartAsked) {
      status = eEXIT_OK;
    }
    // Runs after a failed InitGame as well, to release the steps it got through.
    TerminateGame(game);
  } else if (g_noSoundDevice) {
    status = eEXIT_NO_SOUND_DEVICE;
  }
  ShutdownEngine();
  return status;
}
