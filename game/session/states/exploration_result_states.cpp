/*
 * Runs the two result screens as six-step machines on one shared template, while the host does the
 * UI and campaign work. Load starts the image groups; Enter finishes them, judges the result and
 * makes the screen. Step 0 commits or restores once the root closes, then control passes through
 * the optional scene to the notices, the save screen if game data is ready, and the change of
 * state. Scene and save are pushed states, and Resume picks up afterwards, at m_resumeStep if one
 * was set. m_groupsLoaded and m_screenMade record what Release must undo.
 */
#include "game/session/states/exploration_result_states.h"

#include <cassert>
#include <cstdio>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/states/campaign_support.h"
#include "game/session/states/exploration_result_host.h"
#include "game/session/states/field_states.h"
#include "game/data/flow_state_ids.h"

namespace {

IFlowFieldRoad* ErFieldRoad() { return g_FlowServices.fieldRoad; }

// Without a field road the code is 2, which both Enter methods treat as a result that does not
// count. fieldGlobals is read on the strength of fieldRoad alone, so the two must be set together.
u32 ErResultCode() {
  IFlowFieldRoad* road = ErFieldRoad();
  return road ? g_FlowServices.fieldGlobals->GetResultCode() : 2;
}

u32 ErGameMode() {
  IFlowFieldRoad* road = ErFieldRoad();
  return road ? g_FlowServices.fieldGlobals->GetGameMode() : 0;
}

const char* ErScreenName(u32 screen) {
  return screen == IExplorationResultHost::kScreenGoal ? "the goal exploration result screen"
                                                       : "the exploration result screen";
}

}  // namespace

// ---- shared ----------------------------------------------------------------------

template <class TState>
IExplorationResultHost* TExplorationResultState<TState>::Host() {
  return g_FlowServices.explorationResult;
}

// Missing progress counts as not ready, which sends the flow past the save to step 5.
template <class TState>
bool TExplorationResultState<TState>::IsGameDataReady() {
  IFlowProgress* progress = g_FlowServices.progress;
  return progress && progress->IsGameDataReady();
}

template <class TState>
bool TExplorationResultState<TState>::Load(u32, u32, u32, u32) {
  IExplorationResultHost* host = Host();
  if (!host) {
    std::fprintf(stderr, "talvaren: %s cannot load: none in the build\n", ErScreenName(m_screen));
    return false;
  }
  const u32 mode =
      m_screen == IExplorationResultHost::kScreenGoal ? exploration_result::kLoadModeGoal : exploration_result::kLoadModeWar;
  // Set before the call so that Release also unloads the groups when only some of them started.
  m_groupsLoaded = 1;
  if (host->LoadGroups(mode)) return true;
  std::fprintf(stderr, "talvaren: %s cannot load its images\n", ErScreenName(m_screen));
  return false;
}

template <class TState>
bool TExplorationResultState<TState>::CheckGroups() {
  this->RequestStep(kStepResult, -1.0f);
  m_resumeStep = kNoResumeStep;
  IExplorationResultHost* host = Host();
  // Without a Load that reached LoadGroups there is nothing to finish, and Enter fails.
  return host && m_groupsLoaded && host->PollGroups();
}

// Undoes Enter and Load in reverse order, the screen before its groups. Leave and the destructor
// both call it; the cleared marks make the second call do nothing. The host must still exist, or
// its pointer be null, when a state is destroyed.
template <class TState>
void TExplorationResultState<TState>::Release() {
  IExplorationResultHost* host = Host();
  if (!host) return;
  if (m_screenMade) host->DestroyScreen();
  m_screenMade = 0;
  if (m_groupsLoaded) host->UnloadGroups();
  m_groupsLoaded = 0;
}

template <class TState>
void TExplorationResultState<TState>::Update(f32 factor) {
  // The boxes move before the step runs, so the step can see an answer given in this same update.
  // m_screenMade also stands for a host being present.
  if (m_screenMade) Host()->UpdateBoxes(factor);
  CSteppedFlowState::Update(factor);
}

// The boxes are drawn in every step, the root only in step 0, the one table row with a draw
// function.
template <class TState>
void TExplorationResultState<TState>::Draw2D() {
  if (m_screenMade) Host()->DrawBoxes(exploration_result::kBoxLayer);
  this->Draw2DStep();
}

// Called when a pushed scene or save screen ends. The exit requested for that push is cancelled so
// this state can go on.
template <class TState>
bool TExplorationResultState<TState>::Resume(u32, u32, u32, u32) {
  this->m_exitRequested = 0;
  this->m_exitWaitsForFade = 0;
  if (m_resumeStep < kNoResumeStep) {
    this->RequestStep(m_resumeStep, -1.0f);
    // Used once: after the scene it sends the flow to step 2, and the later return from the save
    // must not repeat the notices.
    m_resumeStep = kNoResumeStep;
  }
  campaign_states::FadeIn(exploration_result::kFadeSeconds);
  return true;
}

// Waits until StepRoot returns 1, then does all the bookkeeping in that one call; RequestStep does
// not end the method. A result that does not count goes to step 2 whatever validNextStep says, so
// it never shows the scene.
template <class TState>
void TExplorationResultState<TState>::UpdateResultStep(f32 factor, bool withRoster, i32 validNextStep) {
  IExplorationResultHost* host = Host();
  if (host->StepRoot(factor) != 1) return;
  if (g_FlowServices.sound) g_FlowServices.sound->StopBgm(exploration_result::kMusicStopFrames);
  if (!m_valid) {
    // A result that does not count leaves the campaign as it was.
    if (IFlowFieldCampaign* campaign = g_FlowServices.fieldCampaign) campaign->RestoreCampaign();
    this->RequestStep(kStepNotices, -1.0f);
  } else {
    host->CommitExplorationGains();
    host->CommitWarTallies();
    if (withRoster) host->MarkWarEntryCharacters();
    this->RequestStep(validNextStep, -1.0f);
  }
  // After a restore these work on the restored campaign, so they must stay below the branch.
  host->CommitPartyRecords();
  if (m_valid && withRoster) host->UpdateJoinFlags();
  host->ClearNewFlags();
  host->RefreshFieldPoints();
}

template <class TState>
void TExplorationResultState<TState>::DrawResultStep() {
  if (m_screenMade) Host()->DrawRoot(exploration_result::kRootLayer);
}

// When the game data is not ready nothing is pushed, and UpdateSave still moves on to step 5.
template <class TState>
void TExplorationResultState<TState>::PushSave(u32 mode, u32 question) {
  if (!IsGameDataReady()) return;
  ReservePush(eSTATE_SAVE_LOAD, mode, 0, question, 0);
  this->RequestExit(exploration_result::kFadeSeconds);
}

template <class TState>
void TExplorationResultState<TState>::RequestSaveOrLeave() {
  this->RequestStep(IsGameDataReady() ? kStepSave : kStepLeave, -1.0f);
}

template <class TState>
void TExplorationResultState<TState>::EnterQuestion() {
  Host()->OpenSaveQuestion();
}

// An answer of -1 keeps waiting, 0 goes to step 4 and 1 to step 5. Readiness is not tested here
// because PushSave tests it.
template <class TState>
void TExplorationResultState<TState>::UpdateQuestion(f32) {
  const i32 answer = Host()->TakeSaveAnswer();
  if (answer < 0) return;
  this->RequestStep(answer == 0 ? kStepSave : kStepLeave, -1.0f);
}

// The template's methods are defined in this source file, so each state class built on it needs
// its own instantiation here.
template class TExplorationResultState<CExplorationResultState>;
template class TExplorationResultState<CGoalExplorationResultState>;

// ---- 48 --------------------------------------------------------------------------

const CExplorationResultState::Steps CExplorationResultState::kSteps = {{
    {&CExplorationResultState::EnterResult, &CExplorationResultState::UpdateResult,
     &CExplorationResultState::DrawResultStep, nullptr, nullptr},
    {nullptr, &CExplorationResultState::UpdateScene, nullptr, nullptr, nullptr},
    {&CExplorationResultState::EnterNotices, &CExplorationResultState::UpdateNotices, nullptr, nullptr, nullptr},
    {&CExplorationResultState::EnterQuestion, &CExplorationResultState::UpdateQuestion, nullptr, nullptr, nullptr},
    {&CExplorationResultState::EnterSave, &CExplorationResultState::UpdateSave, nullptr, nullptr, nullptr},
    {nullptr, &CExplorationResultState::UpdateLeave, nullptr, nullptr, nullptr},
}};

// The rows of kSteps follow the values of the kStep constants, 0 to 5; reorder both together.
CExplorationResultState::CExplorationResultState() : TExplorationResultState(kSteps, IExplorationResultHost::kScreenExploration) {}

// Judges the result and makes the early commits before the screen exists, so a CreateScreen
// failure does not undo them.
bool CExplorationResultState::Enter(u32, u32, u32, u32) {
  if (!CheckGroups()) return false;
  IExplorationResultHost* host = Host();
  // Codes 0 and 1 count. The two marks below stay 0 otherwise, which rules out the scene and the
  // special save and ending.
  m_valid = ErResultCode() < 2 ? 1 : 0;
  m_specialWar = 0;
  m_resultEvent = 0;
  if (m_valid) {
    m_specialWar = ErGameMode() == field_road::kGameModeWar && host->IsSpecialWarRecord() ? 1 : 0;
    m_resultEvent = host->HasStageResultEvent() ? 1 : 0;
    host->RateStageResult();
    host->TallyExplorationFinds();
    host->GrantPartyWeaponFlags();
    host->SetMissionFlags();
    // Not tied to a first clear: every valid result at entry 8 or 12 asks for the unlock again.
    if (!host->IsAchievementLockedChapter()) {
      const u32 entry = host->GetCurrentWarEntry();
      if (entry == 8) host->UnlockAchievement(exploration_result::kAchievementEntry8);
      if (entry == 12) host->UnlockAchievement(exploration_result::kAchievementEntry12);
    }
  }
  if (!host->CreateScreen(m_screen)) {
    // CreateScreen may have made a part before failing, and Release would skip it because
    // m_screenMade is still 0.
    host->DestroyScreen();
    return false;
  }
  m_screenMade = 1;
  // Cleared only once the screen stands, so a failed Enter leaves the suspend data in place.
  if (IFlowFieldCampaign* campaign = g_FlowServices.fieldCampaign) campaign->ClearSuspendData();
  campaign_states::FadeIn(exploration_result::kFadeSeconds);
  return true;
}

void CExplorationResultState::EnterResult() {
  IExplorationResultHost* host = Host();
  // ApplyFirstClear changes the war records, so the short circuit keeps it from running for a
  // result that does not count. It must precede OpenRoot, which shows its outcome.
  const bool firstClear = m_valid && host->ApplyFirstClear();
  host->OpenRoot(firstClear ? 1 : 0, m_valid);
}

void CExplorationResultState::UpdateScene(f32) {
  ReservePush(eSTATE_SCENE_SEQUENCE, exploration_result::kSceneModeWar, Host()->GetScenarioWarEntry(),
              0, 0);
  // Without this the state would come back in step 1 and push the scene again.
  m_resumeStep = kStepNotices;
  RequestExit(exploration_result::kFadeSeconds);
}

// Reached by results that count and those that do not, so both commits run either way. The notice
// byte is read after them to include what they change.
void CExplorationResultState::EnterNotices() {
  IExplorationResultHost* host = Host();
  host->CommitWarResult();
  host->RefreshRosterNoticeFlags();
  m_noticeCount = 0;
  m_notice = -1;
  m_noticeIndex = 0;
  const u8 notice = host->GetProgressNotice();
  // A byte of 4 opens the notice; 12 (blocked) or 20 (already shown) does not, nor does a special
  // war.
  if ((notice & IExplorationResultHost::kNoticeAllWarsDue) &&
      !(notice & (IExplorationResultHost::kNoticeAllWarsShown | IExplorationResultHost::kNoticeAllWarsBlocked)) &&
      !m_specialWar) {
    m_notice = static_cast<i32>(exploration_result::kNoticeAllWars);
    m_noticeCount = 1;
  }
}

// IsNoticeDone is also true with no box open, so the first call gets through and opens the notice.
// Later calls wait for the answer, then find index 1 equal to count 1 and go on. With count 0 the
// first call goes on at once.
void CExplorationResultState::UpdateNotices(f32) {
  IExplorationResultHost* host = Host();
  if (!host->IsNoticeDone()) return;
  if (m_noticeIndex < m_noticeCount) {
    if (m_notice == static_cast<i32>(exploration_result::kNoticeAllWars)) {
      host->SetProgressNoticeBits(IExplorationResultHost::kNoticeAllWarsShown);
      host->OpenNotice(exploration_result::kNoticeAllWars);
    }
    ++m_noticeIndex;
    return;
  }
  RequestSaveOrLeave();
}

void CExplorationResultState::EnterSave() {
  PushSave(m_specialWar ? exploration_result::kSaveModeSpecial : exploration_result::kSaveModeWar, m_specialWar ? 0 : 1);
}

// PushSave sets no resume step, so the state returns in step 4 and leaves it here.
void CExplorationResultState::UpdateSave(f32) { RequestStep(kStepLeave, -1.0f); }

void CExplorationResultState::UpdateLeave(f32) {
  if (ErGameMode() == field_road::kGameModeWarSecond) {
    if (IFlowProgress* progress = g_FlowServices.progress) {
      progress->ResetStageResultState();
      // Set after the reset so that the reset cannot clear it.
      progress->SetStageResultFlag(field_road::kEntryFreeWarBit);
    }
    ReserveChange(eSTATE_BATTLE_ENTRY_DRIVER, 1, 0, 0, 1);
  } else {
    ReserveChange(m_specialWar ? eSTATE_ENDING : eSTATE_STORY_DISPATCH, 0, 0, 0,
                  0);
  }
  RequestExit(exploration_result::kFadeSeconds);
}

// ---- 49 --------------------------------------------------------------------------

const CGoalExplorationResultState::Steps CGoalExplorationResultState::kSteps = {{
    {&CGoalExplorationResultState::EnterResult, &CGoalExplorationResultState::UpdateResult,
     &CGoalExplorationResultState::DrawResultStep, nullptr, nullptr},
    {nullptr, &CGoalExplorationResultState::UpdateScene, nullptr, nullptr, nullptr},
    {&CGoalExplorationResultState::EnterNotices, &CGoalExplorationResultState::UpdateNotices, nullptr, nullptr,
     nullptr},
    {&CGoalExplorationResultState::EnterQuestion, &CGoalExplorationResultState::UpdateQuestion, nullptr, nullptr,
     nullptr},
    {&CGoalExplorationResultState::EnterSave, &CGoalExplorationResultState::UpdateSave, nullptr, nullptr, nullptr},
    {nullptr, &CGoalExplorationResultState::UpdateLeave, nullptr, nullptr, nullptr},
}};

CGoalExplorationResultState::CGoalExplorationResultState() : TExplorationResultState(kSteps, IExplorationResultHost::kScreenGoal) {}

bool CGoalExplorationResultState::Enter(u32, u32, u32, u32) {
  if (!CheckGroups()) return false;
  IExplorationResultHost* host = Host();
  const u32 code = ErResultCode();
  // Only 2 to 4 fail here, so a code of 5 counts, whereas screen 48 accepts just 0 and 1.
  if (code < 2 || code > 4) {
    m_valid = 1;
    IFlowFieldRoad* road = ErFieldRoad();
    m_givenUp = road && (g_FlowServices.fieldGlobals->GetBattleFlags() & IFlowFieldGlobals::kFlagGoalGaveUp) ? 1 : 0;
    host->TallyExplorationFinds();
  } else {
    m_valid = 0;
    m_givenUp = 0;
  }
  if (!host->CreateScreen(m_screen)) {
    host->DestroyScreen();
    return false;
  }
  m_screenMade = 1;
  campaign_states::FadeIn(exploration_result::kFadeSeconds);
  return true;
}

// Goal explorations have no first clear, so the war records are not touched here.
void CGoalExplorationResultState::EnterResult() { Host()->OpenRoot(0, m_valid); }

void CGoalExplorationResultState::UpdateResult(f32 factor) {
  // Code 0 without the gave-up flag leads to the scene; code 1, or 0 with the flag, is committed
  // too but goes straight to step 2.
  UpdateResultStep(factor, false, ErResultCode() == 0 && !m_givenUp ? kStepScene : kStepNotices);
}

void CGoalExplorationResultState::UpdateScene(f32) {
  ReservePush(eSTATE_SCENE_SEQUENCE, exploration_result::kSceneModeGoal, Host()->GetGoalSubRow(), 0,
              0);
  // As in screen 48, this keeps the scene from being pushed twice.
  m_resumeStep = kStepNotices;
  RequestExit(exploration_result::kFadeSeconds);
}

void CGoalExplorationResultState::EnterNotices() { Host()->RefreshRosterNoticeFlags(); }

// This screen opens no notice, so there is no box to wait for.
void CGoalExplorationResultState::UpdateNotices(f32) { RequestSaveOrLeave(); }

void CGoalExplorationResultState::EnterSave() { PushSave(exploration_result::kSaveModeWar, 1); }

void CGoalExplorationResultState::UpdateSave(f32) { RequestStep(kStepLeave, -1.0f); }

// Always returns to the story dispatch, whatever the result was.
void CGoalExplorationResultState::UpdateLeave(f32) {
  ReserveChange(eSTATE_STORY_DISPATCH, 0, 0, 0, 0);
  RequestExit(exploration_result::kFadeSeconds);
}
