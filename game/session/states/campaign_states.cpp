/*
 * Takes the player from the title into a new or a loaded campaign and hands out bonus rewards on
 * the way. The new and the loaded campaign each walk a row of numbered steps: Update runs the
 * current step, Advance moves on, and End picks the next flow state when none is left. Steps push
 * other states on top; the save screen's answer returns through Resume as m_lastResult, which the
 * load step reads. The bonus notices are such a pushed state, granting one reward per message and
 * popping after the last. The screen, sound and battle services may be null and are tested before
 * use.
 */
#include "game/session/states/campaign_states.h"

#include <cassert>

#include "game/session/boot_states.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/states/campaign_support.h"
#include "game/data/campaign_grants.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/suspend_data.h"
#include "game/data/text_format.h"
#include "game/menu/title/settings_setup_root.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr u32 kBonusSe = 9;

}  // namespace

// Callers get an empty string when the service or the text is absent, so they need no null test of
// their own.
const char* GetCampaignText(u32 role) {
  const char* text = g_FlowServices.campaignScreens ? g_FlowServices.campaignScreens->GetCampaignText(role) : nullptr;
  return text ? text : "";
}

// The box is stopped before it takes the new text and opens again, so a message still on show is
// ended first.
void ShowCampaignText(CMenuTextBox& box, const char* text) {
  box.Stop();
  box.SetText(text, 1);
  box.Open();
}

// ---- new campaign ---------------------------------------------------------------

CNewCampaignState::CNewCampaignState() {
  // Steps are on by default; Advance passes over those whose entry is cleared.
  for (u32& enabled : m_stepEnabled) enabled = 1;
}

bool CNewCampaignState::Load(u32, u32, u32, u32) {
  return !g_FlowServices.campaignScreens || g_FlowServices.campaignScreens->LoadCampaignScreen(eSTATE_NEW_CAMPAIGN);
}

bool CNewCampaignState::Enter(u32, u32, u32, u32) {
  IFlowCampaignScreens* screens = g_FlowServices.campaignScreens;
  if (screens && !screens->EnterCampaignScreen(eSTATE_NEW_CAMPAIGN)) return false;
  (void)campaign_states::Run(g_BootServices.createSaveDataManager);  // the auto-save step finds none to use otherwise
  ResetCampaignData();
  if (g_FlowServices.battleData) g_FlowServices.battleData->ResetFieldNotices();
  m_page = CreateSettingsSetupRoot(nullptr);
  // The page is needed for step 0, which uses it without a null test, so Enter fails without it.
  if (!m_page) return false;
  if (screens) m_page->SetBackground(screens->CampaignBackdropSprite());
  Advance(false);
  campaign_states::FadeIn(kCampaignFadeSeconds);
  g_BlinkPulse.Start();
  return true;
}

void CNewCampaignState::Leave() {
  campaign_states::Call(g_BootServices.destroySaveDataManager);
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->LeaveCampaignScreen(eSTATE_NEW_CAMPAIGN);
  CMenuObject::Destroy(nullptr, m_page);
  // Draw2D tests the pointer, so it must not keep the address of the destroyed page.
  m_page = nullptr;
  g_BlinkPulse.Stop();
}

bool CNewCampaignState::Resume(u32 p1, u32, u32, u32) {
  m_lastResult = p1;
  return true;
}

void CNewCampaignState::Advance(bool finish) {
  if (finish) {
    m_step = kNoStep;
  } else {
    // kNoStep stands both for "not begun" and for "finished", so moving on from it starts at step
    // 0. With entry 1 cleared, step 0 is followed by step 2.
    m_step = m_step == kNoStep ? 0 : m_step + 1;
    while (m_step < kNoStep && !m_stepEnabled[m_step]) ++m_step;
  }
  m_subStep = 0;
  if (m_step == kNoStep) End();
}

// m_started is set only when the settings page is accepted. Backing out leads to the title, and
// the music is then left playing.
void CNewCampaignState::End() {
  if (m_started) {
    ChangeFlowState(eSTATE_STORY_DISPATCH);
    if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(kCampaignBgmFadeFrames);
  } else {
    ChangeFlowState(eSTATE_TITLE);
  }
}

// Sub-step 0 opens the page, 1 waits for its answer and 2 waits for the message box to close. A
// box that is not open lets sub-step 2 pass in its first update.
void CNewCampaignState::UpdatePage(f32 factor) {
  switch (m_subStep) {
    case 0:
      m_page->OpenWithParam(0);
      m_subStep = 1;
      break;
    case 1:
      switch (m_page->Step(factor)) {
        case 1:  // accepted
          campaign_states::Call(g_BootServices.applyDisplayOptions);
          UnlockInitialEntries(g_ProgressData);
          m_started = 1;
          m_subStep = 2;
          break;
        case 2:  // backed out
          m_started = 0;
          // Jumps past the remaining steps; End then sees m_started at 0 and returns to the title.
          Advance(true);
          break;
        default: break;
      }
      break;
    default:
      m_messageBox.StepBox(factor);
      if (campaign_states::IsBoxClosed(m_messageBox)) Advance(m_started == 0);
      break;
  }
}

void CNewCampaignState::Update(f32 factor) {
  // After End the step is kNoStep. Without this test an update before the state change would reach
  // the default case, and Advance would start over at step 0.
  if (campaign_states::Quitting() || m_step >= kNoStep) return;
  switch (m_step) {
    case 0: UpdatePage(factor); break;
    case 1:
      PushFlowState(eSTATE_BONUS_NOTICE, 1);
      // The step moves on in the same update as the push, so once the pushed state has popped the
      // next update goes on to the following step instead of pushing again.
      Advance(false);
      break;
    case 2:
      PushFlowState(eSTATE_CONTENT_CHECK);
      Advance(false);
      break;
    case 3:
      // A campaign that must not be saved (the story start) skips its first save.
      if (IsGameDataReady()) PushFlowState(eSTATE_SAVE_LOAD, kSaveAutomatic);
      // Outside the condition, so a campaign that skips the save still gets past this step.
      Advance(false);
      break;
    default: Advance(false); break;
  }
}

void CNewCampaignState::Draw2D() {
  if (campaign_states::Quitting()) return;
  // A visible page has its own background from Enter; the backdrop fills in only while the page is
  // missing or hidden.
  if ((!m_page || m_page->IsHidden()) && g_FlowServices.campaignScreens)
    g_FlowServices.campaignScreens->DrawCampaignBackdrop(kCampaignBoxLayer);
  if (m_page) m_page->Render(kCampaignBoxLayer);
  campaign_states::DrawBoxes(kCampaignBoxLayer, m_textBox, m_messageBox, m_promptBox);
}

// ---- loaded campaign ------------------------------------------------------------

bool CLoadCampaignState::Load(u32, u32, u32, u32) {
  return !g_FlowServices.campaignScreens || g_FlowServices.campaignScreens->LoadCampaignScreen(eSTATE_LOAD_CAMPAIGN);
}

bool CLoadCampaignState::Enter(u32, u32, u32, u32) {
  // The reset belongs here, ahead of the step that pushes the load screen; run after it, it would
  // undo what was just loaded.
  ResetCampaignData();
  if (g_FlowServices.battleData) g_FlowServices.battleData->ResetFieldNotices();
  IFlowCampaignScreens* screens = g_FlowServices.campaignScreens;
  if (screens && !screens->EnterCampaignScreen(eSTATE_LOAD_CAMPAIGN)) return false;
  Advance(false);
  campaign_states::FadeIn(kCampaignFadeSeconds);
  g_BlinkPulse.Start();
  return true;
}

void CLoadCampaignState::Leave() {
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->LeaveCampaignScreen(eSTATE_LOAD_CAMPAIGN);
  // The save screen destroys the manager it made; one left behind goes here.
  campaign_states::Call(g_BootServices.destroySaveDataManager);
  g_BlinkPulse.Stop();
}

bool CLoadCampaignState::Resume(u32 p1, u32, u32, u32) {
  // UpdateLoad reads this in its sub-step 1, the first update after the save screen has popped.
  m_lastResult = p1;
  return true;
}

// Unlike the new campaign there is no list of enabled steps; they simply follow one another until
// kNoStep.
void CLoadCampaignState::Advance(bool finish) {
  m_step = finish ? kNoStep : m_step == kNoStep ? 0 : m_step + 1;
  m_subStep = 0;
  if (m_step == kNoStep) End();
}

void CLoadCampaignState::End() {
  // Covers every way of leaving the load step without a save. The early return also leaves the
  // title's music alone.
  if (!m_loaded) {
    ChangeFlowState(eSTATE_TITLE);
    return;
  }
  const CBattleSuspendData& suspend = g_BattleSuspendData;
  IBattleHost* battle = g_CampaignServices.battle;
  // The suspended battle's field, set up as it was left: the battle side
  // is prepared first, since preparing a battle clears the resume flag;
  // then the flag is set and the state read back from the record.
  u8 setting = g_ProgressData.m_settingByte;
  const u32 players = (suspend.m_flags & eSUSPEND_TWO_PLAYERS) ? 2 : 1;
  if (suspend.IsValid() && battle &&
      battle->SetupBattle(suspend.m_scenario, players, &setting, suspend.m_firstChara, suspend.m_secondChara, 3, 4,
                          12)) {
    // SetupBattle works on a local copy, which is written back only on success, so a refused
    // battle leaves the progress data's byte as it was.
    g_ProgressData.m_settingByte = setting;
    if (g_FlowServices.battleData) g_FlowServices.battleData->PrepareBattleResume(suspend.m_gameMode);
    ChangeFlowState(eSTATE_FIELD_LOAD, eSTATE_FIELD_RELOAD);
  } else {
    // Without the running battle's set-up (or with one that refuses the
    // record's battle) a suspended battle cannot resume.
    ChangeFlowState(eSTATE_STORY_DISPATCH, 1);
  }
  if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(kCampaignBgmFadeFrames);
}

// Sub-step 0 pushes the save screen and 1 sorts its result; 2 shows a message and goes back to 0,
// while 3 waits for the prompt to close and leaves the step.
void CLoadCampaignState::UpdateLoad(f32 factor) {
  switch (m_subStep) {
    case 0:
      PushFlowState(eSTATE_SAVE_LOAD, kLoadFromChosenSlot);
      m_subStep = 1;
      break;
    case 1:  // the save screen has popped
      switch (m_lastResult) {
        case kSaveResultLoaded:
          m_loaded = 1;
          // No prompt was opened on this path, so a closed box lets sub-step 3 pass at its first
          // update and the campaign goes on to step 1.
          m_subStep = 3;
          break;
        case kSaveResultNoData:
          ShowCampaignText(m_promptBox, GetCampaignText(eCAMPAIGN_TEXT_NO_DATA));
          campaign_states::FadeIn(0.0f);
          m_subStep = 3;
          break;
        case kSaveResultDamaged:
          ShowCampaignText(m_promptBox, GetCampaignText(eCAMPAIGN_TEXT_NO_DATA));
          campaign_states::FadeIn(0.0f);
          m_subStep = 2;
          break;
        // Any other result shows no message: sub-step 3 finds the box closed and, with nothing
        // loaded, ends at the title.
        default:
          campaign_states::FadeIn(0.0f);
          m_subStep = 3;
          break;
      }
      break;
    case 2:  // damaged: after the message the load screen comes again
      m_promptBox.StepBox(factor);
      if (campaign_states::IsBoxClosed(m_promptBox)) m_subStep = 0;
      break;
    default:
      m_promptBox.StepBox(factor);
      if (campaign_states::IsBoxClosed(m_promptBox)) {
        // A loaded save goes on to the content check; otherwise the remaining steps are dropped
        // and End returns to the title.
        Advance(m_loaded == 0);
        campaign_states::FadeOut(kCampaignFadeSeconds);
      }
      break;
  }
}

void CLoadCampaignState::Update(f32 factor) {
  if (campaign_states::Quitting() || m_step >= kNoStep) return;
  switch (m_step) {
    case 0: UpdateLoad(factor); break;
    case 1:
      PushFlowState(eSTATE_CONTENT_CHECK);
      Advance(false);
      break;
    default: Advance(false); break;  // 2 reaches none and ends
  }
}

void CLoadCampaignState::Draw2D() {
  if (campaign_states::Quitting()) return;
  if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawCampaignBackdrop(kCampaignBoxLayer);
  campaign_states::DrawBoxes(kCampaignBoxLayer, m_textBox, m_messageBox, m_promptBox);
}

// ---- bonus notices ------------------------------------------------------------------

bool CBonusNoticeState::Enter(u32, u32, u32, u32) {
  // The state owns this box: Leave deletes it and clears the pointer, which Draw2D tests.
  m_messageBox = CMenuMessageBox::Create(nullptr);
  if (!m_messageBox) return false;
  m_nextNotice = 0;
  const u8 asked = GetBonusRequestFlags();
  const u8 shown = GetBonusShownFlags();
  for (u32 kind = 0; kind < 4; ++kind) {
    // A kind is queued when its request bit is set and its shown bit is not. If kinds 0 and 2 are
    // asked for and 0 was shown before, only 2 is added.
    if ((asked & kBonusRequestBits[kind]) && !(shown & kBonusShownBits[kind])) m_kinds[m_noticeCount++] = kind;
  }
  return true;
}

void CBonusNoticeState::Leave() {
  CMenuObject::Delete(nullptr, m_messageBox);
  m_messageBox = nullptr;
}

void CBonusNoticeState::Update(f32 factor) {
  assert(m_messageBox && "Enter made the box");
  m_messageBox->StepBox(factor);
  // An open message holds everything back, so notices come one at a time. With an empty queue and
  // a closed box the state pops at once.
  if (!campaign_states::IsBoxClosed(*m_messageBox)) return;
  if (m_nextNotice < m_noticeCount) {
    // The index moves on before Grant runs, so a kind that Grant turns away leaves the box closed
    // and the next update takes the following one.
    Grant(m_kinds[m_nextNotice++]);
  } else {
    PopFlowState(0);
  }
}

void CBonusNoticeState::Grant(u32 kind) {
  if (kind >= 4) return;
  const u8 bit = kBonusShownBits[kind];
  if (GetBonusShownFlags() & bit) return;  // granted already: nothing shows
  // Marked before anything is added, so a second call for the same kind stops at the test above
  // and cannot pay twice.
  MarkBonusShown(bit);
  auto word = [](u32 n) { return GetBonusValueWord(n); };
  CRosterData& roster = g_RosterData;
  // The texts take the amounts as values and a material's name as a string.
  i32 values[2] = {};
  const char* strings[1] = {nullptr};
  // The arguments point at the two local arrays, so the cases below can fill them in afterwards.
  // The string count stays 0 unless a case names a material.
  S_FORMAT_ARGS args{values, 2, strings, 0};
  switch (kind) {
    case 0:
      roster.AddMoney(word(93));
      // Word 94 picks the material and word 95 is its amount; the same words feed the text, so the
      // message states what was added.
      roster.AddMaterial(word(94), word(95));
      values[0] = static_cast<i32>(word(93));
      values[1] = static_cast<i32>(word(95));
      strings[0] = g_ItemTable.GetName(word(94));
      args.stringCount = 1;
      break;
    case 1:
      roster.AddTotal(word(96));
      roster.AddPoints(word(97));
      values[0] = static_cast<i32>(word(96));
      values[1] = static_cast<i32>(word(97));
      break;
    case 2:
      roster.AddPoints(word(98));
      roster.AddMaterial(word(99), word(100));
      values[0] = static_cast<i32>(word(98));
      values[1] = static_cast<i32>(word(100));
      strings[0] = g_ItemTable.GetName(word(99));
      args.stringCount = 1;
      break;
    // Only kind 3 arrives here, since 4 and above were turned away at the top.
    default:
      roster.AddMoney(word(101));
      roster.AddTotal(word(102));
      values[0] = static_cast<i32>(word(101));
      values[1] = static_cast<i32>(word(102));
      break;
  }
  char text[kTextBytes];
  // The text role is the first bonus text plus the kind, so the four texts must stand in a row in
  // the order of the kinds: kind 2 takes the third.
  FormatText(text, sizeof(text), GetCampaignText(eCAMPAIGN_TEXT_BONUS + kind), args);
  ShowCampaignText(*m_messageBox, text);
  if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(kBonusSe);
}

void CBonusNoticeState::Draw2D() {
  // This state sits on top of the one that pushed it, so the picture below is drawn first and the
  // message over it.
  campaign_states::DrawStateBelow(this);
  if (m_messageBox && m_messageBox->textState != CMenuFadePanel::kIdle) m_messageBox->Render(kCampaignBoxLayer);
}
