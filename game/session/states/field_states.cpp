/*
 * Moves the game into an exploration and back out by issuing change, push and pop requests to the
 * flow state manager, a frame at a time. A state's constructor prepares the loading display, Load
 * and Enter start the work or give up, and Update waits for background reads before it picks the
 * next state. The states share no object of their own: they meet through the service table and the
 * abandoned and set-up-failed bits of the field road. A failure is therefore recorded as a bit in
 * one call and acted on in a later one, and the id of the state left last tells the bottom state
 * what happened above it.
 */
#include "game/session/states/field_states.h"

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/shell_data.h"
#include "game/session/states/campaign_support.h"
#include "game/session/states/exploration_menu_states.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "platform/time.h"
#include "game/data/flow_state_ids.h"

namespace {

// Read from the service table on every call and null when no road is installed, so callers test
// the result.
IFlowFieldRoad* FsFieldRoad() { return g_FlowServices.fieldRoad; }
IFlowBattleRoad* FsBattleRoad() { return g_FlowServices.battleRoad; }

// Without a field road nothing could have loaded: the load counts as abandoned.
bool FsFieldAbandoned() { return !FsFieldRoad() || (FsFieldRoad()->GetStatus() & IFlowFieldRoad::kStatusAbandoned); }
// A missing road counts as no failure here, unlike in the abandoned test, so callers check for the
// road separately.
bool FsSetupFailed() { return FsFieldRoad() && (FsFieldRoad()->GetStatus() & IFlowFieldRoad::kStatusSetupFailed); }
void FsMarkSetupFailed() {
  if (FsFieldRoad()) FsFieldRoad()->SetStatusBits(IFlowFieldRoad::kStatusSetupFailed);
}

// False without a road, which lets CFieldLoadState::Update go on to its abandoned test instead of
// waiting forever.
bool FsBackReadBusy() { return FsFieldRoad() && FsFieldRoad()->IsBackReadBusy(); }
// The background reads of either road: state 47 also waits over a battle.
bool FsBackReadRunning() {
  // The field road decides alone when it is there; a battle job running at the same time does not
  // count.
  if (FsFieldRoad()) return FsFieldRoad()->IsBackReadRunning();
  return FsBattleRoad() && FsBattleRoad()->IsBackgroundJobRunning();
}

void FsStepIndicator(f32 factor) {
  IFlowUiHooks* ui = g_FrameServices.ui;
  if (ui && ui->HasLoadingIndicator()) ui->StepLoadingIndicator(factor);
}
void FsDrawIndicator() {
  IFlowUiHooks* ui = g_FrameServices.ui;
  if (ui && ui->HasLoadingIndicator()) ui->RenderLoadingIndicator(field_road::kIndicatorLayer);
}

u32 FsScreenFadeState() { return g_FrameServices.ui ? g_FrameServices.ui->GetFadeState() : IFlowUiHooks::kFadeClear; }

// An online battle's failure is reported once to the online dialog.
void FsReportOnlineFailure() {
  // The null tests must come first: the globals are read without a check of their own and are
  // filled together with the field road.
  if (FsFieldRoad() && FsBattleRoad() &&
      (g_FlowServices.fieldGlobals->GetBattleFlags() & IFlowFieldGlobals::kFlagOnlineBits))
    FsBattleRoad()->PostNetError(field_road::kOnlineError);
}

}  // namespace

// ---- 39 -------------------------------------------------------------------

CFieldLoadState::CFieldLoadState() {
  campaign_states::FadeIn(0.0f);
  if (IFlowLoadScreen* loadScreen = g_FlowServices.loadScreen) loadScreen->ResetLoadingIndicator();
}

bool CFieldLoadState::Load(u32, u32, u32, u32) {
  IFlowFieldRoad* road = FsFieldRoad();
  if (!road) return true;  // abandoned: Enter pushes nothing, Update goes to the title
  // False comes out just for a failed load without the abandoned bit. With the bit the load
  // passes, so that Update gets to run and can leave for the title.
  if (road->LoadField()) return true;
  return FsFieldAbandoned();
}

// Returns true even when nothing is pushed, which leaves this state on top and lets its first
// Update handle the abandoned field.
bool CFieldLoadState::Enter(u32 p1, u32, u32, u32) {
  if (!FsFieldAbandoned()) {
    PushFlowState(p1, 0, 0, 0, 0);
  } else if (IFlowFieldRoad* road = FsFieldRoad()) {
    road->UnloadField();
  }
  return true;
}

// Runs when the states above have popped. The unload goes through the road's queue, and Update
// holds the routing back while the road reports itself busy.
bool CFieldLoadState::Resume(u32, u32, u32, u32) {
  if (IFlowLoadScreen* loadScreen = g_FlowServices.loadScreen) loadScreen->ResetLoadingProgress(0);
  if (IFlowFieldRoad* road = FsFieldRoad()) road->QueueUnloadJob();
  campaign_states::FadeIn(field_road::kFadeSeconds);
  return true;
}

// The resume mark lasts as long as this state, because CFieldEntryState still reads it in step 6
// to decide about the backups.
void CFieldLoadState::Leave() {
  if (IFlowFieldGlobals* globals = g_FlowServices.fieldGlobals) globals->ClearFieldResume();
}

void CFieldLoadState::Update(f32 factor) {
  // This test comes before the others, so no route is chosen while the road is still busy.
  if (FsBackReadBusy()) {
    FsStepIndicator(factor);
    return;
  }
  if (FsFieldAbandoned()) {
    ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
    return;
  }
  RouteAfterField();
}

void CFieldLoadState::RouteAfterField() {
  IFlowFieldGlobals& globals = *g_FlowServices.fieldGlobals;  // filled with the field road
  // The id left last separates a cancelled menu, a failed entry and a finished field. The
  // cancelled menu is tested first, so result code and flags left by the field do not matter for
  // it.
  const u32 previous = g_FlowStateManager.GetPreviousId();
  const u32 mode = globals.GetGameMode();
  const u64 flags = globals.GetBattleFlags();
  if (previous == eSTATE_EXPLORATION_MENU || previous == eSTATE_GOAL_EXPLORATION_MENU) {
    // The preparation menu was cancelled: back to the battle entry.
    if (mode == field_road::kGameModeWar || mode == field_road::kGameModeWarSecond) {
      // The last parameter marks the second war mode: mode 1 requests (1,0,0,0) and mode 2
      // requests (1,0,0,1).
      ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 1, 0, 0, mode == field_road::kGameModeWarSecond ? 1 : 0);
    } else if (mode == field_road::kGameModeGoal) {
      ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 1, 0, 2, 0);
    }
    return;
  }
  // States 44 and 45 change to the field when they succeed, so finding one of them here means it
  // popped after a failed set-up.
  if (previous == eSTATE_FIELD_RELOAD || previous == eSTATE_FIELD_ENTRY ||
      globals.GetResultCode() == field_road::kResultToTitle || (flags & IFlowFieldGlobals::kFlagLeftField)) {
    ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
    return;
  }
  if (!(flags & IFlowFieldGlobals::kFlagGaveUp)) {
    if (mode == field_road::kGameModeWar || mode == field_road::kGameModeWarSecond) {
      ChangeFlowState(eSTATE_EXPLORATION_RESULT, 0, 0, 0, 0);
    } else if (mode == field_road::kGameModeGoal) {
      ChangeFlowState(eSTATE_GOAL_EXPLORATION_RESULT, 0, 0, 0, 0);
    }
    IFlowFieldOnline& online = *g_FlowServices.fieldOnline;
    // Reached for a field that was neither left nor given up; an active online session is then
    // told that the field is done.
    if (online.GetOnlineStatus() & IFlowFieldOnline::kOnlineActive)
      online.SetOnlineStatusBits(IFlowFieldOnline::kOnlineFieldDone);
    return;
  }
  RouteGivenUp();
}

void CFieldLoadState::RouteGivenUp() {
  IFlowFieldCampaign& campaign = *g_FlowServices.fieldCampaign;  // filled with the field road
  IFlowProgress* progress = g_FlowServices.progress;
  // The campaign goes back to where it was before the exploration.
  campaign.RestoreCampaign();
  // Read after the restore. Kinds 1 and 2 are the two war entries, and kind 3 uses the saved war
  // instead of the pending one.
  const u8 kind = campaign.GetPendingBattleKind();
  if (kind == 1 || kind == 2) {
    if (progress) progress->ResetStageResultState();
    if (kind == 2 && progress) progress->SetStageResultFlag(field_road::kEntryFreeWarBit);
    // The low 16 bits hold the war number: 0x10004 selects war 4.
    if (progress) progress->SelectWar(campaign.GetPendingBattleWar() & 0xFFFF);
    ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 1, 0, 0, kind == 2 ? 1 : 0);
  } else if (kind == 3) {
    if (progress) progress->ResetStageResultState();
    const u32 war = campaign.GetSavedWar();
    // A saved value above 12, such as 13, leaves the selected war as it is, but the battle entry
    // is still requested.
    if (war <= field_road::kLastWar && progress) progress->SelectWar(war);
    ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 1, 6, 2, 0);
  }
  // Any other kind: nothing yet; the test repeats next frame.
}

void CFieldLoadState::Draw2D() {
  // With the field as the state left last no indicator is drawn, although Update may still be
  // stepping it.
  if (g_FlowStateManager.GetPreviousId() == eSTATE_FIELD) return;
  if (FsBackReadRunning()) FsDrawIndicator();
}

// ---- 45 -------------------------------------------------------------------

CFieldEntryState::CFieldEntryState() {
  if (IFlowLoadScreen* screen = g_FlowServices.loadScreen) {
    screen->ResetLoadingIndicator();
    screen->ResetLoadingProgress(0);
    screen->OpenLoadScreen(IFlowLoadScreen::kLoadScreenPopups);
  }
}

bool CFieldEntryState::Enter(u32, u32, u32, u32) {
  if (!FsFieldRoad() || !FsBattleRoad()) return false;  // no field could have loaded
  // The steps start over on each entry; m_captionShown relies on its initial zero.
  m_step = 0;
  campaign_states::FadeIn(field_road::kFadeSeconds);
  return true;
}

void CFieldEntryState::Leave() {
  if (IFlowFieldRoad* road = FsFieldRoad()) road->CloseLoadScreen();
}

void CFieldEntryState::Update(f32 factor) {
  if (m_step == 6 && FsScreenFadeState() == IFlowUiHooks::kFadeBlack) {
    if (g_FlowStateManager.GetPreparedKind() != eFLOW_NONE) ApplyFlowStateRequest();
    return;
  }
  // Called ahead of the waits below, so the loading display also advances on frames in which the
  // steps are held.
  CFlowState::UpdateWhileLoading(factor);
  if (!FsFieldRoad() || !FsBattleRoad() || FsFieldRoad()->IsBackReadRunning()) return;
  // Step 2 just sets the bit and moves on to 3; the next Update finds it here and pops, so step 3
  // does not run on a failed set-up.
  if (FsSetupFailed()) {
    PopFlowState(0, 0, 0, 0);
    FsReportOnlineFailure();
    return;
  }
  RunStep(factor);
}

// Runs one step per call. A break without a new m_step repeats the same step next frame, which is
// how the waits work.
void CFieldEntryState::RunStep(f32 factor) {
  IFlowFieldRoad* road = FsFieldRoad();
  IFlowBattleRoad* battle = FsBattleRoad();
  IFlowLoadScreen& screen = *g_FlowServices.loadScreen;  // filled with the battle road
  const bool online = (g_FlowServices.fieldGlobals->GetBattleFlags() & IFlowFieldGlobals::kFlagOnlineBattle) != 0;
  const bool host = (g_FlowServices.fieldOnline->GetOnlineStatus() & IFlowFieldOnline::kOnlineHost) != 0;
  switch (m_step) {
    case 0:
      road->SetUpPlayerCharacters();
      // The first half was queued by the preparation menu.
      road->QueueContentsJob(0);
      m_step = 1;
      break;
    case 1:
      // A progress count of 0 means there is nothing to fill, so the step passes at once.
      if (screen.GetLoadingProgressCount() > 0 && !screen.IsLoadingIndicatorFull()) break;
      m_step = 2;
      break;
    case 2:
      battle->PreparePlayerModels();
      if (!battle->SetUpField()) FsMarkSetupFailed();
      m_step = 3;
      break;
    case 3:
      // Kicked again each frame until no load command is left; two outstanding commands can hold
      // the step for a frame.
      battle->KickLoads();
      if (battle->HasLoadCommand()) break;
      if (online) {
        g_FlowServices.fieldOnline->SetLocalPlayerReady();
        // A guest reports ready here, the host in step 4 after the others. A failed send posts an
        // error but does not stop the steps.
        if (!host && !g_FlowServices.fieldOnline->SendReady()) battle->PostNetError(field_road::kOnlineError);
      }
      m_step = 4;
      break;
    case 4:
      if (online) {
        if (!host) {
          if (!g_FlowServices.fieldOnline->IsPeerReady()) break;
        } else {
          if (!g_FlowServices.fieldOnline->AreNetPlayersReady()) break;
          if (!g_FlowServices.fieldOnline->SendReadyMessage()) battle->PostNetError(field_road::kOnlineError);
        }
      }
      m_step = 5;
      break;
    case 5:
      // A load screen without a page has nothing to read, so it passes without caption or button
      // press.
      if (!screen.LoadScreenHasPage()) {
        m_step = 6;
        break;
      }
      // The flag makes message and sound play once, and also switches Draw2D from the loading
      // display to the caption bar.
      if (!m_captionShown) {
        screen.ShowCaptionMessage(field_road::kCaptionMessage);
        if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(field_road::kPromptSe);
        m_captionShown = 1;
      }
      if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->StepCaptionBar(factor);
      if (g_PadInput[0].pressed & (DecideButtonMask | field_road::kStartButton)) {
        if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(field_road::kConfirmSe);
        m_step = 6;
      }
      break;
    case 6:
      // A resumed exploration keeps the backups of its first entry.
      if (!g_FlowServices.fieldGlobals->IsFieldResume()) g_FlowServices.fieldCampaign->BackupCampaign();
      ChangeFlowState(eSTATE_FIELD, ~0u, 0, 0, 0);
      campaign_states::FadeOut(field_road::kFadeSeconds);
      // Step 7 falls into the default case, so backup, request and fade-out are not repeated while
      // the fade runs.
      m_step = 7;
      break;
    default:
      break;
  }
}

void CFieldEntryState::Draw2D() {
  // The step time is scaled by 60, so 0.5 is passed as 30. The screen lies on layer 7, the caption
  // bar on layer 8.
  if (IFlowLoadScreen* screen = g_FlowServices.loadScreen)
    screen->DrawLoadScreen(g_FlowStateManager.GetStepTime() * 60.0f, field_road::kLoadScreenLayer);
  if (!m_captionShown) {
    CFlowState::Draw2DWhileLoading();
  } else {
    if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->DrawCaptionBar(field_road::kCaptionLayer);
  }
}

// ---- 44 -------------------------------------------------------------------

const CFieldReloadState::Steps CFieldReloadState::kSteps = {{
    {&CFieldReloadState::EnterRoot, &CFieldReloadState::UpdateRoot, &CFieldReloadState::DrawRoot, nullptr, nullptr},
}};

CFieldReloadState::CFieldReloadState() : TTableSteppedFlowState(kSteps) {}

// Covers an Enter that failed after pausing the sound. Release clears what it has undone, so
// running after Leave does not resume the sound twice.
CFieldReloadState::~CFieldReloadState() { Release(); }

// Loader thread: the main thread's loading updates fill the indicator this
// load waits for; a quit stops the wait.
bool CFieldReloadState::Load(u32, u32, u32, u32) {
  IFlowFieldRoad* road = FsFieldRoad();
  if (!road) return true;
  // A failure is marked, not returned, so that Enter still runs and can pop back to 39.
  if (!road->LoadContents()) {
    FsMarkSetupFailed();
    return true;
  }
  IFlowLoadScreen* screen = g_FlowServices.loadScreen;
  if (screen && screen->GetLoadingProgressCount() > 0) {
    while (!screen->IsLoadingIndicatorFull() && !g_FlowStateManager.IsQuitRequested()) plat::Sleep(10);
  }
  return true;
}

bool CFieldReloadState::Enter(u32, u32, u32, u32) {
  IFlowFieldRoad* road = FsFieldRoad();
  IFlowBattleRoad* battle = FsBattleRoad();
  if (!road || !battle) return false;
  if (!FsSetupFailed()) {
    battle->PreparePlayerModels();
    if (!battle->SetUpField()) FsMarkSetupFailed();
  }
  g_FlowServices.fieldSound->PauseEffectsAndVoice();
  m_soundPaused = 1;
  g_FlowServices.fieldCampaign->ClearSuspendData();
  // Tested a second time because SetUpField may have failed just above, after a load that went
  // well.
  if (FsSetupFailed()) {
    // Nothing to show: back to 39 at once, which goes on to the title.
    PopFlowState(0, 0, 0, 0);
    FsReportOnlineFailure();
    return true;
  }
  if (IFlowSound* sound = g_FlowServices.sound) sound->PlayBgm(field_road::kFieldMusic);
  campaign_states::FadeIn(field_road::kFadeSeconds);
  m_root = CreateFieldPauseMenu(nullptr, exploration_menus::RootPageFactories());
  // The sound is already paused here; m_soundPaused lets Release undo that.
  if (!m_root) return false;
  RequestStep(0, -1.0f);
  return true;
}

void CFieldReloadState::Leave() { Release(); }

void CFieldReloadState::Release() {
  if (m_soundPaused) {
    if (IFlowFieldSound* sound = g_FlowServices.fieldSound) sound->ResumeEffectsAndVoice();
    m_soundPaused = 0;
  }
  CMenuObject::Destroy(nullptr, m_root);
  m_root = nullptr;
}

// The step functions use m_root unchecked: Enter requests step 0 after the menu has been created.
void CFieldReloadState::EnterRoot() {
  m_root->SetMode(1, 0);
  m_root->OpenWithParam(0);
}

void CFieldReloadState::UpdateRoot(f32 factor) {
  // Result 2 leaves for the field and 1 delivers an exit code; with other values the menu just
  // keeps running.
  const u32 result = m_root->Step(factor);
  if (result == 2) {
    ChangeFlowState(eSTATE_FIELD, ~0u, 0, 0, 0);
    RequestExit(-1.0f);
    return;
  }
  if (result != 1) return;
  if (m_root->exitCode == CFieldPauseMenu::kExitSystem) PushFlowState(eSTATE_SYSTEM_MENU, 0, 1, 0, 0);
  // Cleared after each delivered code, so the system menu is not pushed again by an old one.
  m_root->exitCode = CMenuLayout::kNoExit;
}

void CFieldReloadState::DrawRoot() { m_root->Render(field_road::kRootLayer); }

// ---- 47 -------------------------------------------------------------------

CBackgroundWaitState::CBackgroundWaitState() {
  if (IFlowLoadScreen* loadScreen = g_FlowServices.loadScreen) loadScreen->ResetLoadingIndicator();
}

bool CBackgroundWaitState::Enter(u32 p1, u32 p2, u32 p3, u32 p4) {
  m_target[0] = p1;
  m_target[1] = p2;
  m_target[2] = p3;
  m_target[3] = p4;
  return true;
}

void CBackgroundWaitState::Update(f32 factor) {
  FsStepIndicator(factor);
  // The stored parameters move up one place: Enter(36, 0, 1, 1) becomes a change to 36 with (0, 1,
  // 1, 0).
  if (!FsBackReadRunning()) ChangeFlowState(m_target[0], m_target[1], m_target[2], m_target[3], 0);
}

void CBackgroundWaitState::Draw2D() {
  if (FsBackReadRunning()) FsDrawIndicator();
}
