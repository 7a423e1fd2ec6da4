/*
 * Runs the exploration frame by frame and decides when control passes to another flow state.
 * Update first asks RunRequestLogic: true means the frame is not stepped, apart from the tiny
 * step, and false lets RunFrameStep advance the battle. Leaving and the leader switch are prepared
 * behind a fade and applied by a later update, whereas scenes and menus are pushed directly. The
 * fade state steers much of this, because a black screen with no return flag, event or area change
 * ends the field. Enter has to run first, since it fetches the hosts the other methods check for.
 */
#include "game/session/states/field_state.h"

#include <algorithm>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/in_battle_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/flow_state_ids.h"

namespace {

// Raised by Resume after a scene, a movie or the leader switch, so that a field coming back on a
// black screen is not taken for one that has ended.
constexpr u64 kFsFlagSceneReturn = u64{1} << 11;
constexpr u64 kFsFlagLeaving = (u64{1} << 12) | (u64{1} << 13);
// Any of these holds the field's requests.
constexpr u64 kFsFlagsHoldRequests = 0x5060400400998ull;
constexpr u32 kFsGoalMode = 3;
constexpr u32 kFsStartButton = 0x800, kFsPartnerButton = 0x200000, kFsSupportButton = 0x100;
constexpr u32 kFsMenuSe = 5;
constexpr u32 kFsResultHalt = 5;
constexpr u32 kFsScriptIdLimit = 180, kFsMovieIdLimit = 46, kFsEventIdLimit = 35;
constexpr u32 kFsSupportGaugeMax = 6000;
constexpr u32 kFsRenderModeLayer = 13, kFsRenderModeBusyLayer = 4;

IFlowUiHooks* FsUi() { return g_FrameServices.ui; }
// Without a UI the screen counts as black at once: nothing fades.
u32 FsFadeState() { return FsUi() ? FsUi()->GetFadeState() : IFlowUiHooks::kFadeBlack; }
void FsFadeOut(f32 seconds) {
  if (FsUi()) FsUi()->FadeOut(seconds);
}
void FsFadeIn(f32 seconds) {
  if (FsUi()) FsUi()->FadeIn(seconds);
}
bool FsFading(u32 fade) { return fade == IFlowUiHooks::kFadeOut || fade == IFlowUiHooks::kFadeIn; }

}  // namespace

// ---- CFieldState --------------------------------------------------------------

void CFieldState::StartFade(f32 fade) {
  // The timer allows the fade plus a margin: 0.25 s gives 0.75 s, about 45 updates at factor 1. A
  // fade of zero or less leaves the timer alone and waits for no fade.
  if (fade > 0.0f) {
    FsFadeOut(fade);
    m_waitForFade = 1;
    m_exitTimer = fade + kFadeMargin;
  } else {
    m_waitForFade = 0;
  }
}

void CFieldState::BeginLeaveField(f32 fade) {
  // The pending request wins; a second one would restart its fade and its timer.
  if (IsRequestPending()) return;
  StartFade(fade);
  m_popPending = 1;
  m_drainQueue = 0;
  ReservePop(0, 0, 0, 0);
}

void CFieldState::BeginPushFromField(u32 id, u32 p1, u32 p2, u32 p3, u32 p4, f32 fade) {
  if (IsRequestPending()) return;
  StartFade(fade);
  ReservePush(id, p1, p2, p3, p4);
  m_pushPending = 1;
  // The leader switch loads its own characters: no queue to wait for.
  m_drainQueue = id == eSTATE_LEADER_SWITCH ? 0 : 1;
}

bool CFieldState::CheckTroopMemory() {
  // Exactly 64 MB is enough. When no troops could be released the answer is false, so the caller
  // goes on with the memory there is instead of waiting for good.
  if (m_host->LargestFreeBlock() < kTroopMemoryMinimum && m_host->ReleaseIdleTroops()) {
    m_tinyStep = 1;
    return true;
  }
  return false;
}

bool CFieldState::Enter(u32, u32, u32, u32) {
  m_host = g_FlowServices.inBattle;
  m_field = g_FlowServices.fieldHost;
  if (!m_host || !m_field) return false;
  m_frameStep = 0;
  m_returnedFromSwitch = 0;
  m_pushPending = m_popPending = m_waitForFade = 0;
  m_drainQueue = 1;
  (void)m_host->BindBattleViews();  // a battle without a view goes on unseen
  if (m_host->StartHud() == IInBattleHost::EHudStart::kFailed) return false;
  m_host->OpenFieldMenu(false);

  SBattleGlobals& g = g_BattleGlobals;
  // Read before the flag is cleared further down.
  const bool resuming = g.resumeFromSuspend != 0;
  const bool requestPending = g.requestId != kBattleRequestNone;
  m_host->ChooseBattleMusic(resuming, !requestPending);
  if (!requestPending) {
    // Other modes and resumed battles look for no start event: they fade in and pass over one
    // round of menu and support checks.
    if ((g.gameMode != 1 && g.gameMode != 2) || resuming) {
      FsFadeIn(kLeaveFade);
      m_skipLogic = 1;
    } else {
      m_host->SetSkyParams();
      m_host->RunCharacterPass(0.0f, 0.0f);
      if (m_host->StageHasStartEvent()) {
        m_field->EndActionCameras();
        PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_BATTLE_CUTSCENE, 0, 0, 0);
      } else {
        // Without a start event nothing else fades the field in, and a
        // field that stays black pops at once.
        FsFadeIn(kLeaveFade);
      }
    }
  } else {
    SetBattleRequestId(g.requestId);
  }
  if (!m_host->StartBattleSound()) ReportSkippedBattleStep("the stage's sound layout could not be read");
  g_FlowStateManager.SetClearMask(48);
  m_field->RefreshSupportOfficers();
  if (g.gameMode == kFsGoalMode && !m_host->EnsureFieldEventManager())
    ReportSkippedBattleStep("the field event manager could not be made");
  m_field->DispatchFieldStartEvent();
  m_host->SetupBattleInput();
  m_exitTimer = 0.0f;
  g.resumeFromSuspend = 0;
  // Update turns the draws on again after the first frame step that finds the HUD state bit clear.
  if (g_FlowStateManager.GetPreviousId() == eSTATE_FIELD_RELOAD) m_field->SetActionCameraDraws(false);
  return true;
}

void CFieldState::Update(f32 factor) {
  if (!m_host || !m_field) return;
  // The factor counts sixtieths of a second, so 1 becomes 0.0166667 s.
  const f32 seconds = factor / 60.0f;
  m_host->WaitAndKickLoads();
  if (RunRequestLogic(seconds)) {
    // While a movie waits for memory the battle is still stepped, but by 0.0001, so hardly any
    // time passes in it.
    if (m_tinyStep) {
      RunFrameStep(kTinyStep, kTinyStep);
      m_firstUpdate = 1;
    }
    return;
  }
  // Read by the next update's request logic, so the update after the first one opens no menu and
  // takes no support call.
  if (!m_firstUpdate) m_skipLogic = 1;
  // Waits for a frame stepped since Resume, so the fade does not uncover a field that has not been
  // updated yet.
  if (m_firstUpdate && m_fadeInPending) {
    FsFadeIn(kSceneFadeIn);
    m_fadeInPending = 0;
  }
  RunFrameStep(factor, seconds);
  m_tinyStep = 0;
  // While the HUD state bit stands, a field that has not yet updated stays that way and Draw keeps
  // idle; a return from the leader switch counts as updated regardless.
  if (!m_field->TestHudStateBit()) {
    m_returnedFromSwitch = 0;
    m_firstUpdate = 1;
    m_field->SetActionCameraDraws(true);
  } else {
    if (m_returnedFromSwitch) m_firstUpdate = 1;
    m_returnedFromSwitch = 0;
  }
}

bool CFieldState::RunRequestLogic(f32 seconds) {
  SBattleGlobals& g = g_BattleGlobals;
  // 1: a prepared request waits for its fade, then for the load queue; the
  // exit timer bounds both waits.
  if (IsRequestPending()) {
    if (m_waitForFade) {
      // m_waitForFade stays set while the queue drains, so the timer keeps falling there too, and
      // a stuck fade or queue holds the request only until it reaches zero.
      m_exitTimer = std::max(0.0f, m_exitTimer - seconds);
      if (FsFadeState() != IFlowUiHooks::kFadeBlack && m_exitTimer > 0.0f) return true;
    }
    if (m_drainQueue && m_exitTimer > 0.0f) {
      // Under a load hold the queue is only asked about, not drained; without a battle road it
      // counts as empty.
      const bool queued = m_host->LoadHoldSet()
                              ? (g_FlowServices.battleRoad && g_FlowServices.battleRoad->HasLoadCommand())
                              : m_host->DrainLoadQueue();
      // False here lets the frame go on stepping while the loads finish, unlike the wait for the
      // fade.
      if (queued) return false;
    }
    ApplyFlowStateRequest();
    m_drainQueue = 1;
    m_exitTimer = 0.0f;
    m_pushPending = m_popPending = m_waitForFade = 0;
    return true;
  }
  // 2: a scene request.
  if (g.flags & eBF_REQUEST) {
    // The answer is not needed: whether the request is done or waiting, the field holds still for
    // this update.
    HandleSceneRequest();
    return true;
  }
  // 3
  const u32 fade = FsFadeState();
  if (g.flags & eBF_SWITCH_OFFER) {
    BeginPushFromField(eSTATE_LEADER_SWITCH, 0, 0, 0, 0, 1.0f / 12.0f);
  } else if (g.flags & kFsFlagLeaving) {
    BeginLeaveField(kLeaveFade);
    if (g_FlowServices.battleRoad) g_FlowServices.battleRoad->SetLoadHold(true);
  } else if (g.flags & kFsFlagSceneReturn) {
    // Until the screen is clear, or the result is 5, this branch stands between a black screen and
    // the pop below.
    if (fade == IFlowUiHooks::kFadeClear || g.result == kFsResultHalt) g.flags &= ~kFsFlagSceneReturn;
  } else if (!m_field->FieldEventRunning() && !m_field->AreaChangeUnderway()) {
    // The field ends by fading to black: once black it pops back to 39.
    if (FsFading(fade)) return true;
    if (fade == IFlowUiHooks::kFadeBlack) {
      PopFlowState(0, 0, 0, 0);
      return true;
    }
  } else if (m_field->AreaChangeUnderway()) {
    m_field->StepAreaChange(seconds, fade == IFlowUiHooks::kFadeIn);
  }
  // 4: the end of the field, after its delay, once the event system has
  // decided a victory or a defeat.
  if (m_field->IsEventPhaseActive()) {
    // Once the delay is over the fade starts, and with no event or area change running the next
    // updates stop at the fade check above. The end is thus recorded once, and the black screen
    // then pops.
    if (m_field->WaitBattleEndDelay(seconds)) {
      m_field->RecordFieldEnd();
      m_field->FadeOutVoiceAndEffects();
      FsFadeOut(kLeaveFade);
      // Left set, the flag would keep the black screen from popping.
      g.flags &= ~kFsFlagSceneReturn;
      return true;
    }
  }
  // 5
  if (m_skipLogic) {
    m_skipLogic = 0;
    return false;
  }
  // 6
  if (g.gameMode == kFsGoalMode &&
      (m_field->GoalRequestsHeld() || FsFading(fade) || fade == IFlowUiHooks::kFadeBlack))
    return false;
  // The mask contains bit 11, the scene return flag, so the menus and the support call also wait
  // until that flag is dropped.
  if (g.flags & kFsFlagsHoldRequests) return false;
  // 7: the partner menu.
  const u32 players = std::max(1u, m_host->PlayerCount());
  // For a lone player only, and a player count of zero is treated as one. The second parameter, 1,
  // tells this push from the pause menu's push of the same state.
  if (players == 1 && (g.gameMode == 1 || g.gameMode == 2) && m_field->PartnerMenuAvailable() &&
      (m_host->PressedWord(0) & kFsPartnerButton)) {
    m_host->PlaySe(kFsMenuSe);
    PushFlowState(eSTATE_EXPLORATION_FIELD_MENU, 0, 1, 0, 0);
    return true;
  }
  // 8: the pause menus.
  if (m_host->HudNoticeWord() == 0) {
    // When both players press in the same frame, the lower index gets the menu.
    for (u32 p = 0; p < players && p < 2; ++p) {
      if (!(m_host->PressedWord(p) & kFsStartButton)) continue;
      m_host->PlaySe(kFsMenuSe);
      PushFlowState(g.gameMode == kFsGoalMode ? eSTATE_GOAL_EXPLORATION_FIELD_MENU : eSTATE_EXPLORATION_FIELD_MENU, p,
                    0, 0, 0);
      return true;
    }
  } else {
    // The notice part's step moves the HUD's views: bind them again.
    HandleBattleHudNotice(*m_host, seconds);
    (void)m_host->BindBattleViews();
  }
  // 9: the support call.
  if (m_field->SupportRequested()) (void)SummonSupportCharacter(seconds);
  return false;
}

bool CFieldState::HandleSceneRequest() {
  SBattleGlobals& g = g_BattleGlobals;
  const u32 fade = FsFadeState();
  // The request takes several updates: a clear screen starts the fade-out, a fading one waits, and
  // a black one drains the load queue before anything is pushed.
  if (FsFading(fade)) return false;
  if (fade == IFlowUiHooks::kFadeClear) {
    FsFadeOut(g.requestId == kBattleRequestNone ? 0.75f : kLeaveFade);
    return false;
  }
  if (m_host->DrainLoadQueue()) return false;
  m_host->EndSpecialPostEffect();
  const u32 id = g.requestId;
  SBattleGalleryEntry entry;
  const bool known = id != kBattleRequestNone && m_host->GalleryEntry(id, &entry);
  const auto playMovie = [&]() -> bool {
    // An id at or past the limit names no movie and counts as done, which drops the request.
    if (entry.movieId >= kFsMovieIdLimit) return true;
    if (CheckTroopMemory()) return false;  // wait: the request stays
    PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_MOVIE, entry.movieId, 0, 0);
    return true;
  };
  bool done = true;
  if (id == kBattleRequestNone || (known && entry.type == 3)) {
    m_field->EndActionCameras();
    PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_BATTLE_CUTSCENE, 0, 0, 0);
  } else if (known && entry.type == 1) {
    if (entry.scriptId < kFsScriptIdLimit) PushFlowState(eSTATE_EVENT_PLAYER, entry.scriptId, 0, 0, 0);
  } else if (known && entry.type == 0) {
    // The scene state plays an event number: the entry's, not the gallery
    // row that named it (the battle frame hands 34 the entry's id too).
    if (entry.eventId < kFsEventIdLimit) {
      m_field->SyncModelUpdates();
      PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_EVENT_SCENE, entry.eventId, 0, 0);
    }
  } else if (known && entry.type == 2) {
    done = playMovie();
  } else if (known) {
    // Other kinds (the viewer among them) play only a movie or an event.
    if (entry.movieId < kFsMovieIdLimit) {
      done = playMovie();
    } else if (entry.eventId < kFsEventIdLimit) {
      m_field->SyncModelUpdates();
      PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_EVENT_SCENE, entry.eventId, 0, 0);
    }
  }
  if (!done) return false;
  // An id without a gallery entry, or with numbers past the limits, also ends here without a push;
  // only a movie waiting for memory keeps the flag. requestId is left alone, and Resume resets it
  // on the way back from a scene or movie.
  g.flags &= ~eBF_REQUEST;
  return true;
}

bool CFieldState::SummonSupportCharacter(f32 seconds) {
  const bool pressed = (m_host->PressedWord(0) & kFsSupportButton) != 0;
  if (!pressed || !m_field->SupportPanelIdle() || m_field->SupportCharacterOut()) {
    m_field->StepSupportPart(seconds * 60.0f);
    (void)m_host->BindBattleViews();
    return false;
  }
  const u32 cost = m_field->SupportCost();
  // With 3500 at a cost of 1000, 2500 is left and 2 calls are shown; a failed call goes back to
  // 3500 and 3. A gauge above 6000 is cut to 6000 first, and the refund gives back the cut value.
  const u32 gauge = std::min(m_field->SupportGauge(), kFsSupportGaugeMax);
  // The gauge never goes below empty.
  const u32 left = gauge > cost ? gauge - cost : 0;
  m_field->SetSupportGauge(left);
  // A cost of zero would divide by zero, so it shows 0 calls.
  m_field->ShowSupportGauge(cost ? left / cost : 0);
  m_field->EndActionCameras();
  if (m_field->SummonSupport()) return true;
  // A call that could not be used costs nothing.
  m_field->SetSupportGauge(gauge);
  m_field->ShowSupportGauge(cost ? gauge / cost : 0);
  return false;
}

// m_frameStep counts the steps since Enter or Resume, tiny ones included.
void CFieldState::RunFrameStep(f32 factor, f32 seconds) {
  (void)m_host->RunFrame(SBattleFrame{factor, seconds, m_tinyStep != 0, m_field});
  ++m_frameStep;
}

void CFieldState::Draw() {
  if (m_firstUpdate && m_host) m_host->Draw3D(true);
}

void CFieldState::Draw2D() {
  if (!m_host || !m_field) return;
  if (!m_firstUpdate) {
    // The entry's start event may already show through the HUD state bit.
    if (m_field->TestHudStateBit()) m_field->QueueRenderMode(kFsRenderModeLayer);
    return;
  }
  m_field->DrawField2D((g_BattleGlobals.flags & eBF_PAUSED) != 0);
  // Below the HUD's panels while one of them is busy.
  m_field->QueueRenderMode(m_field->SupportPanelIdle() ? kFsRenderModeLayer : kFsRenderModeBusyLayer);
}

void CFieldState::Leave() {
  if (!m_host) return;
  // The profile listens to a view the battle's Leave frees.
  if (m_field) m_field->ReleaseViewProfile();
  m_host->Leave();
  g_FlowStateManager.SetClearMask(63);
  // Lifts the hold that RunRequestLogic sets when the field is being left.
  if (g_FlowServices.battleRoad) g_FlowServices.battleRoad->SetLoadHold(false);
  g_SequenceState.flags &= ~kSequenceFlagsClearedOnLeave;
}

// Unlike Leave, this keeps the view profile and the sequence flags, since the field may come back
// through Resume.
void CFieldState::Suspend() {
  if (!m_host) return;
  m_host->Suspend();
  g_FlowStateManager.SetClearMask(63);
  if (g_FlowServices.battleRoad) g_FlowServices.battleRoad->SetLoadHold(false);
}

bool CFieldState::Resume(u32 p1, u32, u32, u32) {
  if (!m_host || !m_field) return false;
  SBattleGlobals& g = g_BattleGlobals;
  const u32 previous = g_FlowStateManager.GetPreviousId();
  m_frameStep = 0;
  m_returnedFromSwitch = previous == eSTATE_LEADER_SWITCH ? 1 : 0;
  if ((previous >= eSTATE_EVENT_SCENE && previous <= eSTATE_BATTLE_CUTSCENE) || previous == eSTATE_LEADER_SWITCH) {
    // With an entry left in the field event, the field goes on as it was: no new first update, no
    // fade-in, and the request id stays.
    if (!m_host->FieldEventHasEntry()) {
      m_firstUpdate = 0;
      m_fadeInPending = 1;
      g.flags |= kFsFlagSceneReturn;
      // The leader switch keeps the request it interrupted.
      if (previous != eSTATE_LEADER_SWITCH) g.requestId = kBattleRequestNone;
    }
    m_host->BeginSpecialPostEffectIfLeader();
  } else if (previous == eSTATE_MOVIE) {
    // A movie's return fades in at once from a forced black, while the scene return above waits
    // for a stepped frame.
    m_firstUpdate = 0;
    m_host->SetFadeBlack();
    FsFadeIn(kSceneFadeIn);
    if (p1 == 0) g.flags |= kFsFlagSceneReturn;
    g.requestId = kBattleRequestNone;
    m_host->BeginSpecialPostEffectIfLeader();
  } else if (p1 != 0) {
    // A nonzero p1 from another state ends the field: no return flag is raised here, so the black
    // at the end of this fade leads to the pop.
    m_host->FadeOutAllSound(1);
    FsFadeOut(kLeaveFade);
  }
  m_host->SetupBattleInput();
  g_FlowStateManager.SetClearMask(48);
  // The first request logic after the return passes over the menus and the support call.
  m_skipLogic = 1;
  (void)m_host->BindBattleViews();
  return true;
}
