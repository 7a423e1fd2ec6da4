/*
 * Runs a model viewer as a flow state, with a costume menu choosing what the viewer loads and
 * draws. Enter builds the menu and starts the viewer that Load prepared. Update steps the menu and
 * passes its choice on until the menu returns 2, then waits out a fade before changing state.
 */
#include "app/states/model_viewer_state.h"

#include "app/flow_state_manager.h"
#include "app/flow_state_table.h"
#include "app/frame_services.h"
#include "game/menu/viewer/costume_screen.h"

namespace {
constexpr u32 kViewerCharaLimit = 69, kViewerVariantLimit = 11;
}  // namespace

CCharaModelViewerState::~CCharaModelViewerState() { Release(); }

bool CCharaModelViewerState::Load(u32, u32 p2, u32, u32) {
  // A return id from a caller's parameter that names no state goes to the title.
  m_returnId = GetFlowStateInfo(p2) ? p2 : kTitleState;
  if (!m_viewer.Load()) return false;
  // Set only on success, so Release skips Unload after a failed load.
  m_viewerLoaded = 1;
  return true;
}

bool CCharaModelViewerState::Enter(u32, u32, u32, u32) {
  m_leaving = 0;
  m_layout = CreateCostumeLayout(nullptr);
  if (!m_layout) return false;
  if (!m_viewer.Init()) return false;
  m_layout->OpenWithParam(0);
  if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeIn(kFadeSeconds);
  return true;
}

void CCharaModelViewerState::Leave() { Release(); }

// Leave and the destructor both come here; clearing the pointer and the flag makes a second call
// do nothing.
void CCharaModelViewerState::Release() {
  if (m_layout) {
    CMenuObject::Destroy(nullptr, m_layout);
    m_layout = nullptr;
  }
  if (m_viewerLoaded) {
    m_viewer.Unload();
    m_viewerLoaded = 0;
  }
}

void CCharaModelViewerState::Update(f32 factor) {
  // A factor of 1.0 gives 1/60 second.
  const f32 seconds = factor / 60.0f;
  if (m_leaving) {
    IFlowUiHooks* ui = g_FrameServices.ui;
    // Without a UI there is no fade to wait for, so the next Update after the menu's exit changes
    // state.
    if (!ui || ui->GetFadeState() == IFlowUiHooks::kFadeBlack) {
      m_viewer.ReleaseCharacters();
      ChangeFlowState(m_returnId, 0, 0, 0, 0);
    }
    m_viewer.Update(seconds);
    return;
  }
  const u32 result = m_layout->Step(factor);
  if (result == 2) {
    if (IFlowUiHooks* ui = g_FrameServices.ui) ui->FadeOut(kFadeSeconds);
    m_leaving = 1;
  } else if (CCostumePage* page = m_layout->GetCostumePage()) {
    const u32 chara = page->GetShownChara();
    const i32 variant = page->GetShownCostume();
    if (chara != m_shownChara || variant != m_shownVariant) {
      m_shownChara = chara;
      m_shownVariant = variant;
      m_requested = 0;
    }
    // Refused while another model loads: asked again next frame.
    if (!m_requested && chara < kViewerCharaLimit && variant < static_cast<i32>(kViewerVariantLimit))
      m_requested = m_viewer.RequestCharacter(static_cast<i32>(chara), variant) ? 1 : 0;
  } else {
    // Forgetting the shown pair makes a page reopened on the same costume request its model again.
    m_viewer.ReleaseCharacters();
    m_shownChara = kNoChara;
    m_shownVariant = -1;
    m_requested = 0;
  }
  m_viewer.Update(seconds);
}

void CCharaModelViewerState::Draw() {
  if (!m_leaving) m_viewer.Draw();
}

void CCharaModelViewerState::Draw2D() {
  if (m_layout) m_layout->Render(kLayer);
  m_viewer.Draw2D();
}
