/*
 * Runs the event viewer as a flow state. Load checks the entry and builds a viewer if none exists,
 * Enter arms the phase machine, Update steps it, and Leave marks the gallery entry and tears down.
 * Load has to come before Enter, because it parks the phase at idle, where Update never pops.
 * m_created records that this state built the viewer.
 */
#include "game/session/states/viewer_state.h"

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/shell_data.h"
#include "game/session/states/state_support.h"
#include "game/audio/bgm_player.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/ui/draw2d/screen_fade.h"

namespace {

IFlowViewer* Viewer() { return g_FlowServices.viewer; }

bool ViewerFading() {
  const u32 fade = g_ScreenFade.GetState();
  return fade == CScreenFade::kFadingIn || fade == CScreenFade::kFadingOut;
}

}  // namespace

bool CViewerState::Load(u32 p1, u32, u32, u32) {
  // Tested before the cast to u16, so 65536 is refused instead of turning into entry 0.
  if (p1 >= kEntryCount) {
    PopFlowState(0);
    return false;
  }
  m_entry = static_cast<u16>(p1);
  IFlowViewer* viewer = Viewer();
  if (!viewer) return true;  // none in the build: Update pops
  if (!viewer->Exists()) {
    if (!viewer->Create()) {
      PopFlowState(0);
      return false;
    }
    m_created = 1;
    viewer->Init();
    viewer->LoadEntry(m_entry);
  }
  m_phase = kPhaseIdle;
  return true;
}

bool CViewerState::Enter(u32, u32, u32, u32) {
  g_ScreenFade.FadeIn(states::kFadeSeconds);
  m_quit = 0;
  m_phase = kPhaseStart;
  if (g_pBgmPlayer) g_pBgmPlayer->Stop(states::kMusicStopMs, 0);
  return true;
}

void CViewerState::Update(f32 factor) {
  IFlowViewer* viewer = Viewer();
  if (!viewer) {
    // Enter set the start phase, so this pops once; idle then stops later frames from popping
    // again.
    if (m_phase != kPhaseIdle) PopFlowState(0);
    m_phase = kPhaseIdle;
    return;
  }
  m_quit = viewer->IsQuitRequested();
  const u32 pressed = g_PadInput[0].pressed;
  // Skip wins when both buttons arrive in one frame, even if the lock makes it do nothing.
  if (pressed & kSkipButton) {
    if (!viewer->IsInterfaceLocked()) viewer->ToggleInterface();
  } else if ((pressed & DecideButtonMask) && viewer->CanAdvance()) {
    viewer->Advance();
  }
  switch (m_phase) {
    case kPhaseStart:
      viewer->Update(0.0f);
      g_ScreenFade.FadeIn(states::kFadeSeconds);
      m_phase = kPhaseFadeIn;
      PlayBgm(kViewerMusic, 0, false);
      break;
    case kPhaseFadeIn:
      if (!ViewerFading()) {
        m_phase = kPhaseRun;
        viewer->Start();
      }
      break;
    case kPhaseRun:
      // A factor of 1.0 passes 1/60 to the viewer, 2.0 passes 1/30.
      viewer->Update(factor / 60.0f);
      if (m_quit) {
        viewer->CloseTextWindow();
        g_ScreenFade.FadeOut(kQuitFade);
        m_phase = kPhaseQuit;
      }
      break;
    case kPhaseQuit:
      viewer->Update(factor / 60.0f);
      if (!ViewerFading()) m_phase = kPhasePop;
      break;
    case kPhasePop: PopFlowState(0); break;
    default: break;
  }
}

void CViewerState::Draw2D() {
  IFlowViewer* viewer = Viewer();
  if (viewer && m_phase < kPhaseIdle) viewer->Draw2D();
}

void CViewerState::Leave() {
  IFlowViewer* viewer = Viewer();
  if (!viewer) return;
  // A look-up answering 246 sets no flag.
  const u32 g = g_GalleryTable.FindViewerEntry(viewer->GetEntryId());
  if (g < kGalleryCount) g_GameFlags.SetFlagFrom307(g, 1);
  // The entry id is read above, while the viewer still exists. One that Load merely found is left
  // running.
  if (m_created) {
    viewer->Stop();
    viewer->Term();
    viewer->Destroy();
    m_created = 0;
  }
  m_phase = kPhaseIdle;
}
