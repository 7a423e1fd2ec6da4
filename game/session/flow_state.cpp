/*
 * Supplies the default hooks of flow states and drives stepped states through their fades.
 * RequestStep and RequestExit note what is wanted, and a later Update acts on it: a pending exit
 * first, then a step change, then UpdateStep. An exit ends in g_FlowStateManager, which holds the
 * reserved request. Fades and the loading indicator go through g_FrameServices.ui; while that is
 * null, no indicator shows and no fade is waited for.
 */
#include "game/session/flow_state.h"

#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/ui/menu/menu_text_box.h"

namespace {

PlayerCountQuery g_playerCountQuery = nullptr;

}  // namespace

void SetPlayerCountQuery(PlayerCountQuery query) { g_playerCountQuery = query; }

u32 GetFlowPlayerCount() { return g_playerCountQuery ? g_playerCountQuery() : 1; }

void CMenuPromptBoxAdapter::Update(f32 factor) {
  if (m_box) m_box->StepBox(factor);
}

void* CFlowState::operator new(std::size_t size) noexcept { return g_FlowStateManager.AllocFlowState(size); }

void CFlowState::operator delete(void* memory) noexcept { g_FlowStateManager.FreeFlowState(memory); }

bool CFlowState::Enter(u32, u32, u32, u32) { return true; }

bool CFlowState::Load(u32, u32, u32, u32) { return true; }

bool CFlowState::Resume(u32, u32, u32, u32) { return true; }

// The count is widened to i64 so that a negative delay stays below zero instead of turning into a
// huge unsigned number. Both callers rely on the ui test made here and use the pointer unchecked.
bool CFlowState::LoadingIndicatorDue() {
  return static_cast<i64>(m_loadingFrames) >= LoadingScreenDelay() && ShowsLoadingScreen() &&
         g_FrameServices.ui && g_FrameServices.ui->HasLoadingIndicator();
}

void CFlowState::UpdateWhileLoading(f32 factor) {
  // Counting comes before the test and stops at the delay: with a delay of 30, the 30th call
  // reaches 30 and already steps the indicator.
  if (static_cast<i64>(m_loadingFrames) < LoadingScreenDelay()) ++m_loadingFrames;
  if (LoadingIndicatorDue()) g_FrameServices.ui->StepLoadingIndicator(factor);
}

void CFlowState::Draw2DWhileLoading() {
  constexpr u32 kIndicatorLayer = 13;
  if (LoadingIndicatorDue()) g_FrameServices.ui->RenderLoadingIndicator(kIndicatorLayer);
}

// ---- stepped states -------------------------------------------------------

namespace {

// Without a screen fade there is nothing to wait for.
bool ScreenIsBlack() {
  return !g_FrameServices.ui || g_FrameServices.ui->GetFadeState() == IFlowUiHooks::kFadeBlack;
}

void StartFadeOut(f32 seconds) {
  if (g_FrameServices.ui) g_FrameServices.ui->FadeOut(seconds);
}

}  // namespace

void CSteppedFlowState::RequestStep(i32 step, f32 fadeSeconds) {
  m_nextStep = step;
  if (fadeSeconds >= 0.0f) {
    m_stepWaitsForFade = 1;
    StartFadeOut(fadeSeconds);
  }
}

void CSteppedFlowState::RequestExit(f32 fadeSeconds) {
  m_exitRequested = 1;
  if (fadeSeconds >= 0.0f) {
    m_exitWaitsForFade = 1;
    StartFadeOut(fadeSeconds);
  }
}

bool CSteppedFlowState::ApplyExit() {
  if (!m_exitRequested) return false;
  // True makes Update return early, so UpdateStep stands still while the screen fades out.
  if (m_exitWaitsForFade && !ScreenIsBlack()) return true;
  g_FlowStateManager.ApplyFlowStateRequest();
  m_exitRequested = 0;
  m_exitWaitsForFade = 0;
  return true;
}

bool CSteppedFlowState::ApplyStepChange() {
  if (m_nextStep == kNoStep) return false;
  if (m_stepWaitsForFade) {
    if (!ScreenIsBlack()) return true;
    if (g_FrameServices.ui) g_FrameServices.ui->FadeIn(kStepFadeInSeconds);
  }
  // LeaveStep needs the old m_currentStep and EnterStep the new one, since table states pick their
  // operation by it. On the first entry there is no step to leave.
  if (m_currentStep != kNoStep) LeaveStep();
  m_currentStep = m_nextStep;
  EnterStep();
  m_nextStep = kNoStep;
  m_stepWaitsForFade = 0;
  // False lets the caller go on to UpdateStep, so a step is entered and first updated in the same
  // frame.
  return false;
}

void CSteppedFlowState::Update(f32 factor) {
  if (ApplyExit()) return;
  if (!ApplyStepChange()) UpdateStep(factor);
}

// ---- shared bodies of stepped states ---------------------------------------

void DrawMenuBackdrop(const CFlowState* self, bool splitToo) {
  constexpr S_RGBA kBackdropGrey = {32, 32, 32, 255};
  if ((!splitToo && GetFlowPlayerCount() != 1) || !g_FrameServices.overlay) return;
  const i32 depth = g_FlowStateManager.GetDepth();
  // Starts at 1 because the bottom state has nothing beneath it.
  for (i32 i = 1; i <= depth; ++i) {
    if (g_FlowStateManager.GetStateAt(i) != self) continue;
    if (g_FlowStateManager.GetStateAt(i - 1)) {
      g_FrameServices.overlay->DrawScreenFill(true, 0, 0.0f, nullptr, kBackdropGrey);
    }
    return;
  }
}

void CSteppedFlowState::DrawBackdrop() {
  DrawStep();
  // Split view shows no backdrop.
  DrawMenuBackdrop(this, false);
}

void CSteppedFlowState::UpdateInFieldMenu(f32 factor, bool goalMenu, IFlowPromptBox* prompt) {
  IFlowUiHooks* ui = g_FrameServices.ui;
  if (goalMenu && ui && ui->IsPopupPanelVisible()) {
    ui->StepPopupPanel(factor);
    return;
  }
  if (prompt) prompt->Update(factor);
  // An exit, waiting or just applied, or a step still waiting for black ends the frame here,
  // before the online check can pop the state.
  if (ApplyExit() || ApplyStepChange()) return;
  if (IsOnlineStatusFlagSet()) {
    // Replaces a request the state has only reserved: it is never applied.
    PopFlowState(0, 0, 0, 0);
    return;
  }
  UpdateStep(factor);
}
