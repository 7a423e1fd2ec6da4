/*
 * Runs the battle pause menu as a four-step machine over two objects, the page layout and the quit
 * prompt, which Enter creates and Release destroys. On each Update a visible pop-up panel, a
 * pending exit or a step change takes the frame before the current step may run. Steps don't leave
 * directly: they reserve a pop, push or change and then request the exit. m_resumeStep and
 * m_returnedFromSave carry the way back over a pushed save screen: UpdateSave sets both, Resume
 * uses up the first and EnterMenu the second.
 */
#include "game/session/states/pause_menu_state.h"

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/battle/state/battle_state.h"
#include "game/data/suspend_data.h"
#include "game/data/text_bank.h"
#include "game/hud/hud_services.h"
#include "game/menu/menu_services.h"
#include "game/menu/pause/pause_menu_layout.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/data/flow_state_ids.h"
#include "game/data/sequence_flags.h"

namespace {
// Character ids from this value up don't count as a switch when the menu closes.
constexpr u32 kNoChara = 70;
constexpr u32 kHaltedBattleResult = 5;
// The character of player 1's slot.
u32 PlayerChara() { return menu::PlayerSlotChara(0); }
}  // namespace

// Rows stand in the order of the kStep values, so a new step needs its row at the matching place.
// Save and close have no enter handler: their whole work is done in one update.
const CBattlePauseMenuState::Steps CBattlePauseMenuState::kSteps = {{
    {&CBattlePauseMenuState::EnterMenu, &CBattlePauseMenuState::UpdateMenu, nullptr, nullptr, nullptr},
    {nullptr, &CBattlePauseMenuState::UpdateSave, nullptr, nullptr, nullptr},
    {&CBattlePauseMenuState::EnterQuitPrompt, &CBattlePauseMenuState::UpdateQuitPrompt, nullptr, nullptr, nullptr},
    {nullptr, &CBattlePauseMenuState::UpdateClose, nullptr, nullptr, nullptr},
}};

CBattlePauseMenuState::CBattlePauseMenuState() : TTableSteppedFlowState(kSteps) {}

CBattlePauseMenuState::~CBattlePauseMenuState() { Release(); }

bool CBattlePauseMenuState::Enter(u32, u32, u32, u32) {
  hud::PauseAllSound(true);
  m_prompt = CMenuPromptBox::Create(nullptr);
  if (!m_prompt) return false;
  m_layout = CreatePauseMenuLayout(nullptr);
  if (!m_layout) return false;
  RequestStep(kStepMenu, -1.0f);
  // Kept to compare on closing: UpdateMenu tells from it whether the player switched characters.
  m_entryChara = PlayerChara();
  m_resumeStep = kNoStep;
  m_returnedFromSave = 0;
  m_layout->SetStartPage(CPauseMenuLayout::kTop);
  m_layout->Open(0);
  return true;
}

void CBattlePauseMenuState::Leave() { Release(); }

void CBattlePauseMenuState::Release() {
  // Leave and the destructor both end here; without this test the second call would resume the
  // sound again. An Enter that got only the prompt still passes.
  if (!m_layout && !m_prompt) return;
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->TermPopupPanel();
  CMenuObject::Destroy(nullptr, m_layout);
  m_layout = nullptr;
  CMenuObject::Delete(nullptr, m_prompt);
  m_prompt = nullptr;
  // A halted battle keeps its music silent on the way out.
  const bool halted = g_BattleGlobals.result == kHaltedBattleResult;
  if (g_FlowServices.sound)
    g_FlowServices.sound->ResumeAllSound(halted);
  else
    hud::ResumeAllSound();
}

void CBattlePauseMenuState::Update(f32 factor) {
  // Stepped ahead of the current step, so UpdateQuitPrompt sees this frame's box state and answer.
  if (m_prompt) m_prompt->StepBox(factor);
  IFlowUiHooks* ui = g_FrameServices.ui;
  // A guide pop-up a page showed takes the frame alone.
  if (ui && ui->IsPopupPanelVisible()) {
    ui->StepPopupPanel(factor);
    return;
  }
  if (ApplyExit() || ApplyStepChange()) return;
  UpdateStep(factor);
}

void CBattlePauseMenuState::Draw2D() {
  if (m_prompt && m_prompt->IsBoxVisible()) m_prompt->Render(kPromptLayer);
  if (m_layout) m_layout->Render(kLayer);
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawPopupPanel(kPopupLayer);
  Draw2DStep();
}

bool CBattlePauseMenuState::Resume(u32, u32, u32, u32) {
  // Set only by UpdateSave. After the options menu it is still kNoStep, so the menu step goes on
  // without being entered again.
  if (m_resumeStep != kNoStep) {
    RequestStep(m_resumeStep, -1.0f);
    m_resumeStep = kNoStep;
  }
  return true;
}

void CBattlePauseMenuState::EnterMenu() {
  // Back from the save screen or a refused quit: the system page again.
  m_layout->SetStartPage(m_returnedFromSave ? CPauseMenuLayout::kSystem : CPauseMenuLayout::kTop);
  m_returnedFromSave = 0;
  m_layout->Open(0);
}

void CBattlePauseMenuState::UpdateMenu(f32 factor) {
  const u32 result = m_layout->Step(factor);
  // 2 means the menu has closed, 1 that a page request waits. With entry character 3, closing on
  // 12 changes to the leader switch with 12, while closing on 3 or on 70 just pops.
  if (result == 2) {
    const u32 chara = PlayerChara();
    if (chara == m_entryChara || chara >= kNoChara) {
      ReservePop(0, 0, 0, 0);
    } else {
      // The leader switch replaces the menu and loads the character chosen.
      ReserveChange(eSTATE_LEADER_SWITCH, 1, chara, 0, 0);
    }
    RequestExit(-1.0f);
    return;
  }
  if (result != 1) return;
  switch (m_layout->TakeRequest()) {
    case CPauseMenuLayout::kRequestSave:
      RequestStep(kStepSave, -1.0f);
      break;
    case CPauseMenuLayout::kRequestOptions:
      ReservePush(eSTATE_SYSTEM_MENU, 1, 0, 0, 0);
      RequestExit(-1.0f);
      break;
    case CPauseMenuLayout::kRequestQuit:
      RequestStep(kStepQuitPrompt, -1.0f);
      break;
    default:
      break;
  }
}

void CBattlePauseMenuState::UpdateSave(f32) {
  // The snapshot is stored before the save screen is pushed, so it is already in place when that
  // screen runs.
  if (g_FlowServices.battleData) g_FlowServices.battleData->FlushBackReads();
  (void)StoreBattleSnapshot();  // a snapshot that does not fit is cleared, not saved half
  ReservePush(eSTATE_SAVE_LOAD, kSaveInBattle, 0, 0, 0);
  m_layout->NotifyCurrentPage(kNoticeServed, CPauseMenuLayout::kRequestSave, 0);
  m_returnedFromSave = 1;
  m_resumeStep = kStepMenu;
  RequestExit(-1.0f);
}

void CBattlePauseMenuState::EnterQuitPrompt() {
  m_prompt->SetText(g_MenuTextBank.GetText(kPromptList, kQuitPrompt), 1);
  m_prompt->Open();
}

void CBattlePauseMenuState::UpdateQuitPrompt(f32) {
  // Waits until the box has closed with a real answer; anything above 1 counts as none.
  if (m_prompt->textState != CMenuTextBox::kClosed || m_prompt->answer > 1) return;
  const u32 answer = m_prompt->answer;
  // Leaves the closed state, so the same answer isn't handled twice.
  m_prompt->textState = CMenuTextBox::kIdle;
  if (answer == 0) {
    g_SequenceState.flags |= kSequenceFlagLeave;
    ReservePop(1, 0, 0, 0);
    RequestExit(kQuitFadeSeconds);
    return;
  }
  // Nothing was saved here: the flag only makes EnterMenu open the system page.
  m_returnedFromSave = 1;
  RequestStep(kStepMenu, -1.0f);
  m_layout->NotifyCurrentPage(kNoticeServed);
}

void CBattlePauseMenuState::UpdateClose(f32) {
  ReservePop(0, 0, 0, 0);
  RequestExit(-1.0f);
}
