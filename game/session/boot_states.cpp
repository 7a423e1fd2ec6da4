/*
 * Runs start-up as a row of flow states over a table of optional service pointers, g_BootServices.
 * The boot state is entered twice: pass 0 loads and builds the UI and game-data tables and moves
 * on to the start-up sequence, which comes back with p1 = 1 for the managers and stage environment
 * before the title. The start-up sequence is a step machine advanced from Update; it pushes save,
 * scan and movie states on top of itself and reads their result through Resume. TermGameData tears
 * down what the passes set up.
 */
#include "game/session/boot_states.h"

#include <cassert>
#include <cstdio>

#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/data/flow_state_ids.h"

// Filled by ConnectServices; empty until then.
S_BOOT_SERVICES g_BootServices = {};

namespace {

constexpr u32 kSaveLoadReadSystem = 6;
constexpr u32 kSaveLoadWriteSystem = 5;
constexpr u32 kSaveCheckKind = 9;
constexpr u32 kIndicatorLayer = 13;
constexpr u32 kBoxLayer = 7;

// A step whose provider the build lacks counts as done.
template <class... Args>
bool Run(bool (*step)(Args...), Args... args) {
  // Args is deduced from both the pointer and the arguments, so the types must match exactly: a
  // u32 parameter needs 0u, not 0.
  return step ? step(args...) : true;
}

template <class... Args>
void Call(void (*step)(Args...), Args... args) {
  if (step) step(args...);
}

// Which step failed goes to stderr with the flow-state manager's own report.
bool Failed(const char* what) {
  // The result is false in every case, so callers can write Run(step) || Failed(name) and return
  // it directly.
  std::fprintf(stderr, "talvaren: boot: %s failed\n", what);
  return false;
}

IFlowUiHooks* Ui() { return g_FrameServices.ui; }

void FadeIn(f32 seconds) {
  if (IFlowUiHooks* ui = Ui()) ui->FadeIn(seconds);
}

void FadeOut(f32 seconds) {
  if (IFlowUiHooks* ui = Ui()) ui->FadeOut(seconds);
}

bool Quitting() { return g_FlowStateManager.IsQuitRequested(); }

}  // namespace

// ---- boot -------------------------------------------------------------------------

CBootState::CBootState() {
  FadeIn(0.0f);  // the overlay clears at once
  Call(g_BootServices.resetLoadingIndicator, 0u);
}

bool CBootState::Load(u32 p1, u32, u32, u32) {
  m_pass = p1;
  return p1 == 0 ? LoadPass0() : LoadPass1();
}

bool CBootState::LoadPass0() {
  const S_BOOT_SERVICES& s = g_BootServices;
  Call(s.beginBatch);
  const char* failure = nullptr;
  if (!Run(s.loadUiResources)) failure = "the UI system's resources";
  else if (!Run(s.loadGameDataTables)) failure = "the game-data tables";
  if (failure) {
    // The failed step has freed buffers its staged reads would fill: the
    // batch ends unread.
    Call(s.dropBatch);
    return Failed(failure);
  }
  // The loaders above only stage their reads; their buffers can be relied on once waitAll has
  // succeeded.
  Call(s.kickBatch);
  return Run(s.waitAll) || Failed("the boot batch's reads");
}

bool CBootState::LoadPass1() {
  const S_BOOT_SERVICES& s = g_BootServices;
  if (!Run(s.createResourceManager)) return Failed("the game resource manager");
  if (!Run(s.createEffectManager)) return Failed("the effect manager");
  if (!Run(s.registerSeBanks)) return Failed("the sound-effect banks");
  return true;
}

bool CBootState::Enter(u32 p1, u32, u32, u32) {
  m_pass = p1;
  if (p1 == 0) return EnterPass0();
  return Run(g_BootServices.createStageEnvironment) || Failed("the stage environment");
}

bool CBootState::EnterPass0() {
  const S_BOOT_SERVICES& s = g_BootServices;
  if (!Run(s.buildUiSystem)) return Failed("the UI system's build");
  if (!Run(s.createBattleManagers)) return Failed("the battle managers");
  if (!Run(s.createPopupPanel)) return Failed("the pop-up panel");
  if (!Run(s.createImageSlideshow)) return Failed("the image slideshow");
  if (!Run(s.setupGameDataTables)) return Failed("the game-data tables' set-up");
  Call(s.applyDisplayOptions);
  return true;
}

void CBootState::Update(f32 factor) {
  // The pass's work is done in Load and Enter, so the first update already asks for the next
  // state.
  ChangeFlowState(m_pass != 0 ? eSTATE_TITLE : eSTATE_STARTUP);
  IFlowUiHooks* ui = Ui();
  if (ui && ui->HasLoadingIndicator()) ui->StepLoadingIndicator(factor);
}

void CBootState::Draw2D() {
  IFlowUiHooks* ui = Ui();
  if (ui && ui->HasLoadingIndicator()) ui->RenderLoadingIndicator(kIndicatorLayer);
}

// ---- start-up sequence --------------------------------------------------------------

CStartupState::CStartupState() {
  for (u32& enabled : m_stepEnabled) enabled = 1;
  // Steps 1 and 4 are skipped by Advance: from step 0 it tries 1, finds it disabled and stops at
  // 2.
  m_stepEnabled[1] = 0;
  m_stepEnabled[4] = 0;
}

void CStartupState::Advance() {
  // kNoStep means both "not started" and "finished": advancing from it gives step 0, while running
  // up to it hands over to boot pass 1. Update therefore returns early on kNoStep, or the sequence
  // would start again.
  m_step = m_step == kNoStep ? 0 : m_step + 1;
  while (m_step < kNoStep && !m_stepEnabled[m_step]) ++m_step;
  // Each step finds sub-step 0 on its first frame and uses it to issue its request once.
  m_subStep = 0;
  if (m_step == kNoStep) ChangeFlowState(eSTATE_BOOT, 1);
}

bool CStartupState::Enter(u32, u32, u32, u32) {
  (void)Run(g_BootServices.createSaveDataManager);  // without it the check finds nothing to wait for
  Advance();
  FadeIn(kFadeSeconds);
  g_BlinkPulse.Start();
  return true;
}

void CStartupState::Leave() {
  // Step 5 has already made this call when the sequence got that far; here it also covers leaving
  // earlier.
  Call(g_BootServices.destroySaveDataManager);
  g_BlinkPulse.Stop();
}

bool CStartupState::Resume(u32 p1, u32, u32, u32) {
  // Kept for UpdateSystemData, which branches on it in the frames after the save/load state it
  // pushed.
  m_lastResult = p1;
  return true;
}

void CStartupState::Show(CMenuTextBox& box, u32 role) {
  const char* text = g_BootServices.getSystemText ? g_BootServices.getSystemText(role) : nullptr;
  box.Stop();
  box.SetText(text ? text : "", 1);
  box.Open();
}

void CStartupState::Update(f32 factor) {
  if (Quitting() || m_step >= kNoStep) return;
  const S_BOOT_SERVICES& s = g_BootServices;
  switch (m_step) {
    case 0:  // save-data check
      // The request goes out on one frame and is polled from the next. The busy query is tested by
      // hand because Run would turn a missing provider into true, which here means busy, and the
      // step would never end.
      if (m_subStep == 0) {
        (void)Run(s.requestSaveCheck);  // a refused request leaves nothing busy
        m_subStep = 1;
      } else if (!(s.isSaveBusy && s.isSaveBusy())) {
        Call(s.resetSaveRequest);
        Advance();
      }
      break;
    case 2:  // achievement statistics
      if (m_subStep == 0) {
        Call(s.requestStatistics);
        m_subStep = 4;
      }
      // Asked in the same frame as the request too, so statistics that are already in, or have no
      // provider, cost one frame.
      if (Run(s.areStatisticsIn)) Advance();
      break;
    case 3: UpdateSystemData(factor); break;
    case 5:  // extra content
      if (m_subStep == 0) {
        Call(s.destroySaveDataManager);
        FadeIn(kFadeSeconds);
        // The sub-step is set along with the push, so the first update after the scan returns
        // takes the other branch and advances.
        PushFlowState(eSTATE_EXTRA_CONTENT_SCAN);
        m_subStep = 1;
      } else {
        Advance();
      }
      break;
    case 6:
      PushFlowState(eSTATE_MOVIE, 0);
      // Advancing right after the push means that the update following this movie is already in
      // step 7, which pushes the second one.
      Advance();
      break;
    case 7:
      PushFlowState(eSTATE_MOVIE, 1);
      Advance();
      break;
    default:  // 8, and the disabled 1 and 4 should they be enabled
      if (m_step == 1) m_subStep = 1;
      Advance();
      break;
  }
}

// Sub-steps: 0 and 1 show the notice and push the read, 2 sorts its result, 3 and 4 wait for a box
// to close, 5 sorts the write's result, and 8 onwards counts frames to the end. For a missing save
// that is written successfully the path is 0, 1, 2, 3, 5, 6, 8, 10, 11, 12, 13.
void CStartupState::UpdateSystemData(f32 factor) {
  switch (m_subStep) {
    case 0:
      Show(m_messageBox, eSYSTEXT_READ_NOTICE);
      m_subStep = 1;
      break;
    case 1:
      m_messageBox.StepBox(factor);
      if (m_messageBox.textState == CMenuFadePanel::kClosed) {
        PushFlowState(eSTATE_SAVE_LOAD, kSaveLoadReadSystem);
        m_subStep = 2;
      }
      break;
    case 2:
      switch (m_lastResult) {
        case 0: m_subStep = 8; break;  // loaded
        case 3:                        // no data: it is written
          Show(m_messageBox, eSYSTEXT_NO_DATA);
          FadeIn(0.0f);
          m_subStep = 3;
          break;
        case 4:  // damaged: write a new one or read again
          Show(m_promptBox, eSYSTEXT_DAMAGED);
          FadeIn(0.0f);
          m_subStep = 4;
          break;
        default:
          Show(m_promptBox, eSYSTEXT_READ_FAILED);
          FadeIn(0.0f);
          m_subStep = 4;
          break;
      }
      break;
    case 3:
      m_messageBox.StepBox(factor);
      if (m_messageBox.textState == CMenuFadePanel::kClosed) {
        PushFlowState(eSTATE_SAVE_LOAD, kSaveLoadWriteSystem);
        m_subStep = 5;
      }
      break;
    case 4:
      m_promptBox.StepBox(factor);
      if (m_promptBox.textState == CMenuFadePanel::kClosed) {
        // Answer 0 writes new data; any other answer reads again.
        if (m_promptBox.answer == 0) {
          PushFlowState(eSTATE_SAVE_LOAD, kSaveLoadWriteSystem);
          m_subStep = 5;
        } else {
          // Going to 1 rather than 0 repeats the read without opening the notice again.
          m_subStep = 1;  // read again
        }
      }
      break;
    case 5:
      // Write result 1 goes on to the end, 2 goes back to the read, and any other starts over with
      // the notice.
      m_subStep = m_lastResult == 1 ? 6 : m_lastResult == 2 ? 1 : 0;
      break;
    case 6:
      FadeOut(kFadeSeconds);
      m_subStep = 8;
      break;
    case 13:
      Advance();
      FadeOut(kFadeSeconds);
      break;
    default:  // 8 (and 9) -> 10 -> 11 -> 12 -> 13: one frame each
      m_subStep = m_subStep <= 9 ? 10 : m_subStep + 1;
      break;
  }
}

void CStartupState::Draw2D() {
  if (Quitting()) return;
  if (m_textBox.textState != CMenuFadePanel::kIdle) m_textBox.Render(kBoxLayer);
  if (m_messageBox.textState != CMenuFadePanel::kIdle) m_messageBox.Render(kBoxLayer);
  if (m_promptBox.textState != CMenuFadePanel::kIdle) m_promptBox.Render(kBoxLayer);
}

// ---- extra-content scan -----------------------------------------------------------

bool CExtraContentScanState::Load(u32, u32, u32, u32) {
  // Without a list the game runs without extra content.
  (void)Run(g_BootServices.createExtraContentList);
  return true;
}

// The work was done in Load, so the first update returns to the state below with result 0.
void CExtraContentScanState::Update(f32) { PopFlowState(0); }

// ---- shut-down ----------------------------------------------------------------------

void TermGameData() {
  const S_BOOT_SERVICES& s = g_BootServices;
  // The slideshow, pop-up panel and UI system go in the reverse of the order EnterPass0 made them,
  // and the data tables, loaded before all of these were built, go last. Providers that are null
  // are skipped.
  Call(s.destroyBattleManagers);
  Call(s.releaseResourceManager);
  Call(s.termEffectManager);
  Call(s.destroyImageSlideshow);
  Call(s.destroyPopupPanel);
  Call(s.stopUiSystem);
  Call(s.unloadGameDataTables);
}
