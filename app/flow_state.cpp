#include "app/flow_state.h"

#include "app/flow_state_manager.h"
#include "app/frame_services.h"

void* CFlowState::operator new(std::size_t size) noexcept { return g_FlowStateManager.AllocFlowState(size); }

void CFlowState::operator delete(void* memory) noexcept { g_FlowStateManager.FreeFlowState(memory); }

bool CFlowState::Enter(u32, u32, u32, u32) { return true; }

bool CFlowState::Load(u32, u32, u32, u32) { return true; }

bool CFlowState::Resume(u32, u32, u32, u32) { return true; }

bool CFlowState::LoadingIndicatorDue() {
  return static_cast<i64>(m_loadingFrames) >= LoadingScreenDelay() && ShowsLoadingScreen() &&
         g_FrameServices.ui && g_FrameServices.ui->HasLoadingIndicator();
}

void CFlowState::UpdateWhileLoading(f32 factor) {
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
  if (m_currentStep != kNoStep) LeaveStep();
  m_currentStep = m_nextStep;
  EnterStep();
  m_nextStep = kNoStep;
  m_stepWaitsForFade = 0;
  return false;
}

void CSteppedFlowState::Update(f32 factor) {
  if (ApplyExit()) return;
  if (!ApplyStepChange()) UpdateStep(factor);
}
