/*
 * Runs three flow states that do little work themselves and hand it on by pushing other states.
 * The system menu steps an options menu root each frame and turns its result and request into a
 * push of the save/load state or a pop. The ending and the notice screen are small phase machines:
 * Update reads m_phase, acts, and stores the next phase. Because a pushed state returns control
 * later, whatever must survive it (phase, pending request) is settled in the same Update that
 * makes the push.
 */
#include "game/session/states/system_states.h"

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/campaign_states.h"
#include "game/session/states/campaign_support.h"
#include "game/data/game_data_table.h"
#include "game/data/suspend_data.h"
#include "game/menu/options/options_menu.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr S_RGBA kMenuGrey = {0x20, 0x20, 0x20, 0xFF};

}  // namespace

// ---- system menu --------------------------------------------------------------------

bool CSystemMenuState::Load(u32, u32 p2, u32, u32) {
  // Kept from Load until Draw, where a non-zero value suppresses the grey fill.
  m_noBackdrop = p2 > 0 ? 1 : 0;
  return true;
}

bool CSystemMenuState::Enter(u32 p1, u32, u32, u32) {
  campaign_states::FadeIn(kCampaignFadeSeconds);
  m_mode = p1;
  m_root = CreateOptionsMenu(nullptr);
  // Update uses m_root unchecked, so Enter must not succeed without it.
  if (!m_root) return false;
  m_root->SetMode(p1, 0);
  if (g_FlowStateManager.GetPreviousId() == eSTATE_TITLE && g_FlowServices.campaignScreens)
    m_root->SetBackground(g_FlowServices.campaignScreens->CampaignBackdropSprite());
  m_root->Start(0);
  m_onlineOverlay = 0;
  return true;
}

void CSystemMenuState::Leave() {
  CMenuObject::Destroy(nullptr, m_root);
  // Draw2D tests this pointer, so it must not outlive the menu.
  m_root = nullptr;
}

void CSystemMenuState::PrepareSave() {
  if (g_FlowServices.battleData) g_FlowServices.battleData->FlushBackReads();
  // Only the snapshot mode stores here. The field mode writes its suspend data in Update, and only
  // for a save to a chosen slot.
  if (m_mode == kModeSnapshot) {
    (void)StoreBattleSnapshot();  // a snapshot that does not fit is cleared, not saved half
    StoreCurrentSequenceInProgress();
  }
}

// Result 1 means a request from a menu that stays up; result 2 or a hidden root means the menu is
// finished. The request is read before ClearRequest in either case, so it is served once.
void CSystemMenuState::Update(f32 factor) {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->StepCaptionBar(factor);
  const u32 result = m_root->Step(factor);
  const u32 request = m_root->GetRequest();
  if (result == 1) {
    if (request == COptionsMenu::kRequestSave) {
      PrepareSave();
      if (m_mode == kModeField) (void)WriteBattleSuspendData();  // without a battle the section stays reset
      PushFlowState(eSTATE_SAVE_LOAD, kSaveToChosenSlot);
    } else if (request == COptionsMenu::kRequestLoad) {
      PushFlowState(eSTATE_SAVE_LOAD, kLoadFromChosenSlot);
    }
    m_root->ClearRequest();
  } else if (result == 2 || m_root->IsHidden()) {
    // No pop follows here. The request is cleared, so a later Update that still finds the menu
    // finished takes the other branch and pops.
    if (request == COptionsMenu::kRequestSave) {
      // Changed options are saved before the menu goes.
      PrepareSave();
      if (IsGameDataReady()) PushFlowState(eSTATE_SAVE_LOAD, kSaveAutomatic);
    } else {
      PopFlowState(0);
    }
    m_root->ClearRequest();
  }
}

bool CSystemMenuState::Resume(u32 p1, u32, u32, u32) {
  // Any other outcome of the save/load state keeps the changes marked as unsaved.
  if (g_FlowStateManager.GetPreviousId() == eSTATE_SAVE_LOAD && p1 == kSaveResultSaved) m_root->ClearChangesMade();
  return true;
}

void CSystemMenuState::Draw() {
  if (m_noBackdrop || !g_FrameServices.overlay) return;
  // A valid capture takes the place of the grey fill.
  if (g_FlowServices.battleData && g_FlowServices.battleData->IsCaptureValid()) return;
  g_FrameServices.overlay->DrawScreenFill(false, 0, 0.0f, nullptr, kMenuGrey);
}

void CSystemMenuState::Draw2D() {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawCaptionBar(kLayer);
  if (m_root) m_root->Render(kLayer);
}

// ---- ending ---------------------------------------------------------------------------

bool CEndingState::Enter(u32 p1, u32, u32, u32) {
  if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(kEndingBgmFadeFrames);
  m_phase = p1;
  return true;
}

// Started at 2, the phases run 2, 0, 1, 3: save, movie 0, movie 1, title. Started at 0, the save
// is skipped. The next phase is stored with each push, so the step is not repeated on return.
void CEndingState::Update(f32) {
  switch (m_phase) {
    case 0:
      PushFlowState(eSTATE_MOVIE, 0);
      m_phase = 1;
      break;
    case 1:
      PushFlowState(eSTATE_MOVIE, 1);
      m_phase = 3;
      break;
    case kPhaseSave:
      PushFlowState(eSTATE_SAVE_LOAD, kSaveWithoutSlot);
      m_phase = 0;
      break;
    case 3: ChangeFlowState(eSTATE_TITLE); break;
    default: break;
  }
}

// ---- notice screen --------------------------------------------------------------------

bool CNoticeScreenState::Load(u32, u32, u32, u32) {
  // Without a screen provider there is nothing to load, and the state still starts.
  return !g_FlowServices.campaignScreens || g_FlowServices.campaignScreens->LoadCampaignScreen(eSTATE_NOTICE_SCREEN);
}

bool CNoticeScreenState::Enter(u32, u32, u32, u32) {
  if (g_FlowServices.campaignScreens)  // loaded already
    (void)g_FlowServices.campaignScreens->EnterCampaignScreen(eSTATE_NOTICE_SCREEN);
  // Phase 3 reads the answer once the prompt has closed: 0 leads to phase 4, anything else back to
  // the cycle.
  m_promptBox.answer = 1;
  g_BlinkPulse.Start();
  return true;
}

void CNoticeScreenState::Leave() {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->LeaveCampaignScreen(eSTATE_NOTICE_SCREEN);
  g_BlinkPulse.Stop();
}

void CNoticeScreenState::Update(f32 factor) {
  // Stepped in every phase, as the second text opens at the end of phase 1 and has to go on
  // animating in phase 2.
  m_textBox.StepBox(factor);
  switch (m_phase) {
    case 0:
      campaign_states::FadeIn(kCampaignFadeSeconds);
      ShowCampaignText(m_messageBox, GetCampaignText(eCAMPAIGN_TEXT_NOTICE_1));
      m_phase = 1;
      break;
    case 1:
      m_messageBox.StepBox(factor);
      if (m_messageBox.textState == CMenuFadePanel::kClosed) {
        ShowCampaignText(m_textBox, GetCampaignText(eCAMPAIGN_TEXT_NOTICE_2));
        m_phase = 2;
      }
      break;
    case 2:
      m_cycleTimer -= factor / 60.0f;
      // From 0, a factor of 1 gives -1/60, which wraps to about 0.983. One addition is enough
      // while the factor is at most 60.
      if (m_cycleTimer < 0.0f) m_cycleTimer += 1.0f;
      break;
    case 3:
      m_promptBox.StepBox(factor);
      if (m_promptBox.textState == CMenuFadePanel::kClosed) {
        if (m_promptBox.answer == 0) {
          m_promptBox.Close();
          m_phase = 4;
        } else {
          m_phase = 2;
        }
      }
      break;
    default: break;
  }
}
