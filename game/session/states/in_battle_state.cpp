/*
 * Drives a running battle as one state of the flow stack, keeping its own wait flags and leaving
 * the subsystem work to a host interface. An update first settles requests (a prepared push or
 * pop, a scene request, sequence requests, pause, story step) and then, unless one of them holds
 * the battle, runs one battle frame. Leaving or opening another screen takes two stages: a Begin
 * call reserves the change and starts a fade, and a later update applies it when the waits end.
 * The battle globals and the sequence state are shared with the rest of the program, so flags are
 * cleared exactly where they are consumed. Enter has to run first, since it fetches the host that
 * the other methods use.
 */
#include "game/session/states/in_battle_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_road_states.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/flow_state_ids.h"
#include "game/data/sequence_flags.h"

namespace {

constexpr u32 kStartButton = 0x800;
// With this result the scene-return bit is dropped without waiting for the fade to clear.
constexpr u32 kBattleResultHalt = 5;
constexpr u32 kSceneRequestTrack = 215;

// Gallery limits: entries past these name nothing playable.
constexpr u32 kScriptIdLimit = 180;
// A movie id at or above this limit is not simply ignored: the scene request handling then tries
// the entry's event id.
constexpr u32 kMovieIdLimit = 46;
constexpr u32 kEventIdLimit = 35;
constexpr u32 kViewerEntryLimit = 20;

IFlowUiHooks* Ui() { return g_FrameServices.ui; }

// The event scenes that play over the battle (the scene player and the
// event player).
bool IsEventSceneState(u32 id) { return id == eSTATE_EVENT_SCENE || id == eSTATE_EVENT_PLAYER; }

// Without a UI the screen counts as black at once: nothing fades.
u32 FadeState() { return Ui() ? Ui()->GetFadeState() : IFlowUiHooks::kFadeBlack; }
void FadeOut(f32 seconds) {
  if (Ui()) Ui()->FadeOut(seconds);
}
void FadeIn(f32 seconds) {
  if (Ui()) Ui()->FadeIn(seconds);
}

}  // namespace

// One set bit of the halted group is enough to select the halted mask.
u32 GetBattlePauseMask() {
  return (g_BattleGlobals.flags & kBattleFlagsHalted) ? kBattlePauseMaskHalted : kBattlePauseMaskRunning;
}

// Takes the oldest request from the front of the queue. On an empty queue it returns false and
// leaves the output untouched.
bool PopQueuedCutscene(SBattleCutsceneRequest* out) {
  SBattleGlobals& g = g_BattleGlobals;
  constexpr u32 kCapacity = static_cast<u32>(std::size(g.queuedCutscenes));
  // The count comes from event actions and saves: never past the records.
  const u32 count = std::min(g.queuedCutsceneCount, kCapacity);
  if (count == 0) {
    g.queuedCutsceneCount = 0;
    return false;
  }
  *out = g.queuedCutscenes[0];
  // The remaining records move down one place and the freed last one is cleared. With a count of
  // 3, records 1 and 2 become 0 and 1, record 2 is emptied and the count becomes 2.
  for (u32 i = 1; i < count; ++i) g.queuedCutscenes[i - 1] = g.queuedCutscenes[i];
  g.queuedCutscenes[count - 1] = {};
  g.queuedCutsceneCount = count - 1;
  return true;
}

// ---- escort placement -----------------------------------------------------

bool IsCellPointWalkable(u8 cellByte, f32 dx, f32 dz) {
  constexpr f32 kCell = 500.0f;
  // Codes 2 to 5 split the cell along a diagonal, with dx and dz measured from the cell's corner.
  // For code 2 the point (300, 100) is walkable because 100 < 300, while (100, 300) is not. The
  // comparisons are strict, so a point on the diagonal counts as blocked, and the cell's centre
  // (250, 250) fails all four half codes.
  switch (cellByte) {
    case 0: return true;
    case 2: return dz < dx;
    case 3: return dx < dz;
    case 4: return dz > kCell - dx;
    case 5: return dz < kCell - dx;
    default: return false;
  }
}

// Keeps the start point if it is usable, otherwise returns the centre of the first usable cell in
// the 5 by 5 block around it.
SEscortPlace PlaceEscort(f32 x, f32 z, IEscortGround& ground) {
  constexpr f32 kCell = 500.0f;
  constexpr f32 kHalf = 250.0f;
  constexpr i32 kOrder[5] = {0, -1, 1, -2, 2};
  // Multiplying by 0.002 divides by the 500-unit cell size. For x = 1300 the product is 2.6, so
  // the cell is 2 and the offset inside it is 1300 - 1000 = 300.
  const i32 cx = static_cast<i32>(x * 0.002f);
  const i32 cz = static_cast<i32>(z * 0.002f);
  // The grid test comes first so that the cell map is not asked about a point outside the route
  // grid.
  if (ground.InGrid(x, z) && ground.IsFree(x, z) &&
      IsCellPointWalkable(ground.CellByte(cx, cz), x - static_cast<f32>(cx) * kCell, z - static_cast<f32>(cz) * kCell))
    return {x, z};
  // The z offset varies fastest: the own cell's centre is tried first, then z offsets -1, 1, -2
  // and 2 in the same column, then the column at x offset -1. The first hit wins, so a cell two
  // steps away in z is taken before a direct neighbour in x.
  for (i32 ox : kOrder) {
    for (i32 oz : kOrder) {
      const i32 nx = cx + ox, nz = cz + oz;
      const f32 px = static_cast<f32>(nx) * kCell + kHalf;
      const f32 pz = static_cast<f32>(nz) * kCell + kHalf;
      if (!ground.InGrid(px, pz) || !ground.IsFree(px, pz)) continue;
      // The test point is the centre, which fails the half-blocked codes, so in effect a cell with
      // code 0 is needed here.
      if (IsCellPointWalkable(ground.CellByte(nx, nz), kHalf, kHalf)) return {px, pz};
    }
  }
  // Nothing usable was found. Returning the unchanged start is how the caller learns that no move
  // is needed.
  return {x, z};
}

void ReportSkippedBattleStep(const char* what) {
  std::fprintf(stderr, "talvaren: battle: %s; the battle goes on without\n", what);
}

// ---- CInBattleState -------------------------------------------------------

void CInBattleState::StartFade(f32 fade) {
  // A fade makes the request logic wait for black, with the timer as an upper bound in case black
  // is never reported. Without a fade the timer stays at the zero left by Enter or the last
  // applied request, so the load queue cannot hold the request back either.
  if (fade > 0.0f) {
    FadeOut(fade);
    m_waitForFade = 1;
    m_exitTimer = fade + kFadeMargin;
  } else {
    m_waitForFade = 0;
  }
}

// Prepares the pop that ends the battle; RunRequestLogic applies it later. It does nothing while
// another request is pending, so the first one wins.
void CInBattleState::BeginLeaveBattle(f32 fade) {
  if (IsRequestPending()) return;
  StartFade(fade);
  // Sequence requests still queued are dropped here, and the flags are cleaned before the snapshot
  // and the sequence are stored.
  ClearSequenceRequests();
  g_SequenceState.flags &= ~kSequenceFlagsClearedOnLeave;
  if (m_host && !m_host->StoreBattleSnapshot()) ReportSkippedBattleStep("the battle snapshot could not be stored");
  StoreCurrentSequenceInProgress();
  m_popPending = 1;
  // A leave does not wait for the load queue. The flag returns to 1 when the request is applied.
  m_drainQueue = 0;
  ReservePop(0, 0, 0, 0);
}

// Counterpart of BeginLeaveBattle for a state laid over the battle: the battle stays on the stack,
// so nothing is stored or cleared.
void CInBattleState::BeginPushFromBattle(u32 id, u32 p1, u32 p2, u32 p3, u32 p4, f32 fade) {
  if (IsRequestPending()) return;
  StartFade(fade);
  ReservePush(id, p1, p2, p3, p4);
  m_pushPending = 1;
}

bool CInBattleState::Enter(u32, u32, u32, u32) {
  m_host = g_FlowServices.inBattle;
  if (!m_host) return false;
  m_pushPending = m_popPending = m_waitForFade = 0;
  m_drainQueue = 1;
  m_exitTimer = 0.0f;
  (void)m_host->BindBattleViews();  // a battle without a view goes on unseen

  // The progress log's battle entry; the text is bounded to the record.
  u8 record[kProgressLogRecordSize] = {};
  std::memcpy(record, &kProgressLogBattleWord, sizeof kProgressLogBattleWord);
  if (const char* text = m_host->UnlockListText()) {
    // One byte is kept back so that the text always ends in a zero. With a record of 264 bytes, 4
    // go to the leading word and at most 259 to the text.
    const size_t room = sizeof record - sizeof(u32) - 1;
    std::memcpy(record + sizeof(u32), text, strnlen(text, room));
  }
  m_host->PushLogEntry(record, sizeof record);

  if (m_host->StartHud() == IInBattleHost::EHudStart::kFailed) return false;

  SBattleGlobals& g = g_BattleGlobals;
  // Both values are read up front because resumeFromSuspend is cleared further down and they steer
  // several steps in between.
  const bool resuming = g.resumeFromSuspend != 0;
  const bool requestPending = g.requestId != kBattleRequestNone;
  // With a scene request waiting, the track is chosen but not started.
  m_host->ChooseBattleMusic(resuming, !requestPending);
  bool characterPassRan = false;
  if (!requestPending) {
    // A fresh battle in mode 1 or 2 gets its characters set up by a pass with a zero step.
    // StartCameras is told about it below, because player 1 must not be placed again after that
    // pass.
    if ((g.gameMode == 1 || g.gameMode == 2) && !resuming) {
      m_host->SetSkyParams();
      m_host->RunCharacterPass(0.0f, 0.0f);
      characterPassRan = true;
      // The start event's return fades the battle in; without one the
      // screen would stay black for the whole battle.
      if (m_host->StageHasStartEvent()) PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_BATTLE_CUTSCENE, 0, 0, 0);
      else FadeIn(kLeaveFade);
    } else {
      FadeIn(kLeaveFade);
      // The first update then skips sequence requests, the pause check and the story step once.
      m_skipLogic = 1;
    }
  } else {
    SetBattleRequestId(g.requestId);  // raises the scene request bit again
  }

  if (!m_host->StartBattleSound()) ReportSkippedBattleStep("the stage's sound layout could not be read");
  // The value 48 holds while the battle is the running state; Leave and Suspend put 63 back, and
  // Resume sets 48 again.
  g_FlowStateManager.SetClearMask(48);
  if (!m_host->EnsureFieldEventManager()) ReportSkippedBattleStep("the field event manager could not be made");
  m_host->SetupBattleInput();
  PlaceEscortCharacter();

  g.resumeFromSuspend = 0;
  // The flag suppresses the start event for one entry. It has to be read before the next line
  // clears it.
  m_host->OpenFieldMenu((g_SequenceState.flags & kSequenceFlagNoStartEvent) == 0);
  g_SequenceState.flags &= ~kSequenceFlagNoStartEvent;
  m_host->UpdateProgress();
  m_host->StartCameras(!characterPassRan);
  m_host->FinishEnter();
  g.flags &= ~kBattleFlagsClearedAtStart;
  return true;
}

void CInBattleState::PlaceEscortCharacter() {
  f32 x = 0.0f, z = 0.0f;
  // The placement needs both an escort and a stage ground; lacking either, the escort is left
  // alone.
  if (!m_host->FindEscort(&x, &z)) return;
  IEscortGround* ground = m_host->EscortGround();
  if (!ground) return;
  const SEscortPlace place = PlaceEscort(x, z, *ground);
  // A usable start, or none free around it: the escort keeps its place.
  if (place.x != x || place.z != z) m_host->WarpEscort(place.x, place.z);
}

void CInBattleState::Update(f32 factor) {
  if (!m_host) return;
  // A factor of 1 is one sixtieth of a second.
  const f32 seconds = factor / 60.0f;
  m_host->WaitAndKickLoads();
  const bool busy = RunRequestLogic(seconds);
  if (busy) {
    // A busy state normally freezes the battle by running no frame. The exception is the wait for
    // movie memory, where frames go on with a tiny step while idle troops are being released.
    if (!m_tinyStep) return;
    RunFrameStep(kTinyStep, kTinyStep);
  } else {
    // This takes effect in the next update, since the request logic of this one has already run.
    if (!m_firstUpdate) m_skipLogic = 1;
    if (m_skipUpdate) {
      m_skipUpdate = 0;
      return;
    }
    // The delay counts updates after the first one that runs a frame. With a delay of 1, the
    // second such update lowers it to 0 and the third starts the fade, so the scene is drawn
    // behind black before it is shown.
    if (m_firstUpdate && m_fadeInPending) {
      if (m_fadeInDelay < 1) {
        m_fadeInPending = 0;
        // If another state is about to take over, the fade-in is given up for good, not postponed,
        // since its pending flag is already cleared.
        if (!IsRequestPending()) {
          FadeIn(kSceneFadeIn);
          m_host->PlayWaitingTrack();
          m_host->ResumeStageSounds();
        }
      }
      m_fadeInDelay -= 1;
    }
    RunFrameStep(factor, seconds);
    m_tinyStep = 0;
    CheckAchievements();
  }
  m_firstUpdate = 1;
}

// Goes through the requests in a fixed order of priority. True means the battle is held this
// update; false lets its frame run.
bool CInBattleState::RunRequestLogic(f32 seconds) {
  SBattleGlobals& g = g_BattleGlobals;
  // 1: a prepared request waits for its fade, then for the load queue; the
  // exit timer bounds both waits.
  if (IsRequestPending()) {
    if (m_waitForFade) {
      m_exitTimer = std::max(0.0f, m_exitTimer - seconds);
      // The battle stands still while the screen fades out.
      if (FadeState() != IFlowUiHooks::kFadeBlack && m_exitTimer > 0.0f) return true;
    }
    // Here the result is false, so battle frames keep running while the queue empties. The queue
    // is not touched while the load hold is set.
    if (m_drainQueue && !m_host->LoadHoldSet() && m_host->DrainLoadQueue() && m_exitTimer > 0.0f) return false;
    ApplyFlowStateRequest();
    m_drainQueue = 1;
    m_exitTimer = 0.0f;
    m_pushPending = m_popPending = m_waitForFade = 0;
    return true;
  }
  // 2: a scene request.
  if (g.flags & eBF_REQUEST) {
    // The handler's result is not needed: the battle is held whether the scene has started or is
    // still waiting, and the request bit decides if it is tried again.
    HandleSceneRequest();
    return true;
  }
  // 3: the partner must be spawned before control switches.
  if (g.flags & eBF_SWITCH_OFFER) {
    BeginPushFromBattle(eSTATE_LEADER_SWITCH, 0, 0, 0, 0, 1.0f / 12.0f);
  } else if (g.flags & eBF_SCENE_RETURN) {
    const u32 fade = FadeState();
    // The bit marks the fade-in after a scene and ends with it.
    if (fade == IFlowUiHooks::kFadeClear || g.result == kBattleResultHalt) g.flags &= ~eBF_SCENE_RETURN;
  }
  // 4
  if (m_skipLogic) {
    m_skipLogic = 0;
    return false;
  }
  // 5: one sequence request a frame.
  if (HandleSequenceRequest()) return true;
  // 6
  if (RunPauseCheck(seconds)) return true;
  // 7 and 8
  if (!m_host->FieldMenuBusy() && CheckStoryStep()) return false;
  QueueFieldEventEntries();
  return false;
}

// Takes one request off the queue and turns it into a leave, a push or a scene request. The
// request is removed before its type is looked at, so an unknown type is consumed without effect.
bool CInBattleState::HandleSequenceRequest() {
  if (!HasSequenceRequest()) return false;
  const S_SEQUENCE_REQUEST request = GetSequenceRequests()[0];
  PopSequenceRequest();
  const u32 r = request.params[0];
  u64& flags = g_SequenceState.flags;
  bool undrained = false;
  switch (request.type) {
    case 1:
      flags |= kSequenceFlagLeave;
      BeginLeaveBattle(kLeaveFade);
      break;
    case 2:
      BeginPushFromBattle(eSTATE_MINI_GAME_SELECT, 0, 0, 0, 0, kLeaveFade);
      undrained = true;
      break;
    // Result record 1, which the post-battle state routes by.
    case 3:
      g_SequenceState.results[0].type = 1;
      g_SequenceState.results[0].params[4] = r;
      flags |= kSequenceFlagToPostBattle;
      BeginLeaveBattle(kLeaveFade);
      break;
    case 4:
      flags |= kSequenceFlagToPostBattle;
      g_SequenceState.results[0].type = 2;
      m_host->StorePlayingMusicGroup();
      BeginLeaveBattle(kLeaveFade);
      break;
    case 5:
      SetBattleRequestId(kSceneRequestTrack);
      // The scene request bit raised here is picked up by the next update; this one still runs its
      // frame.
      return false;
    case 6:
      // Without a start event nothing is reserved, so the function returns false and the battle
      // goes on.
      if (m_host->StageHasStartEvent())
        BeginPushFromBattle(eSTATE_BACKGROUND_WAIT, eSTATE_BATTLE_CUTSCENE, 0, 0, 0, kLeaveFade);
      break;
    case 7:
      BeginPushFromBattle(eSTATE_SHOP_SCREEN, 1, r, 0, 0, 0.0f);
      undrained = true;
      break;
    case 8:
      BeginPushFromBattle(eSTATE_EQUIP_SCREEN, 1, 0, 0, 0, 0.0f);
      undrained = true;
      break;
    case 9:
      BeginPushFromBattle(eSTATE_PLACE_EVENT_SCREEN, 1, r, 0, 0, 0.0f);
      undrained = true;
      break;
    case 10:
      BeginPushFromBattle(eSTATE_PROCEED_MENU, 1, 0, 0, 0, 0.0f);
      undrained = true;
      break;
    case 11:
      BeginLeaveBattle(kLeaveFade);
      // Raised after BeginLeaveBattle, so the flag clearing inside that call cannot remove it.
      flags |= kSequenceFlagToGallery;
      m_host->StorePlayingMusicGroup();
      break;
    case 12:
      BeginPushFromBattle(eSTATE_RECRUIT_SCREEN, 1, 0, 0, 0, 0.0f);
      undrained = true;
      break;
    case 13:
      BeginPushFromBattle(eSTATE_TIME_OF_DAY, r, 0, 0, 0, kLeaveFade);
      undrained = true;
      break;
    case 14:
      BeginPushFromBattle(eSTATE_CHARA_UPGRADE_SCREEN, 1, 0, 0, 0, 0.0f);
      undrained = true;
      break;
    case 15:
      BeginLeaveBattle(kLeaveFade);
      flags |= kSequenceFlagToModelViewer;
      m_host->StorePlayingMusicGroup();
      break;
    default: return false;
  }
  // The screens opened this way do not wait for the load queue; only the fade, if there is one,
  // delays them.
  if (undrained) m_drainQueue = 0;
  return IsRequestPending();
}

// Steps a scene request towards its start. Each early return leaves the request bit set, so the
// next update comes back here until the screen is black and the loads are done.
bool CInBattleState::HandleSceneRequest() {
  SBattleGlobals& g = g_BattleGlobals;
  const u32 fade = FadeState();
  // A fade in either direction is left to finish before a new one starts.
  if (fade == IFlowUiHooks::kFadeOut || fade == IFlowUiHooks::kFadeIn) return false;
  if (fade == IFlowUiHooks::kFadeClear) {
    FadeOut(g.requestId == kBattleRequestNone ? 0.75f : kLeaveFade);
    return false;
  }
  if (!m_host->LoadHoldSet() && m_host->DrainLoadQueue()) return false;
  m_host->EndSpecialPostEffect();
  const u32 id = g.requestId;
  SBattleGalleryEntry entry;
  if (id == kBattleRequestNone) {
    PushFlowState(eSTATE_BACKGROUND_WAIT, eSTATE_BATTLE_CUTSCENE, 0, 0, 0);
  } else if (m_host->GalleryEntry(id, &entry)) {
    switch (entry.type) {
      case 1:
        if (entry.scriptId < kScriptIdLimit) PushFlowState(eSTATE_EVENT_PLAYER, entry.scriptId, 0, 0, 0);
        break;
      case 0:
      case 2:
      case 3:
        // For example, movie id 46 with event id 34 ends the battle and leaves the entry for
        // later, while movie id 46 with event id 35 starts nothing.
        if (entry.movieId >= kMovieIdLimit) {
          if (entry.eventId < kEventIdLimit) {
            // The battle ends and the battle frame plays the entry.
            m_host->SaveFieldEventQueue();
            g_SequenceState.flags |= kSequenceFlagNoStartEvent;
            g.requestId = kBattleRequestNone;
            BeginLeaveBattle(kLeaveFade);
            battle_road::PostBattleGalleryEntry() = id;
          }
        } else if (m_host->LargestFreeBlock() < kMovieFreeBlockMinimum && m_host->ReleaseIdleTroops()) {
          m_tinyStep = 1;
          return false;
        } else {
          PushFlowState(eSTATE_MOVIE, entry.movieId, 0, 0, 0);
        }
        break;
      case 5:
        if (entry.viewerEntry < kViewerEntryLimit) PushFlowState(eSTATE_VIEWER, entry.viewerEntry, 0, 0, 0);
        break;
      default: break;
    }
  }
  // FinishBattleScene
  g.flags &= ~eBF_REQUEST;
  m_host->StoreSceneMusic();
  return true;
}

bool CInBattleState::RunPauseCheck(f32 seconds) {
  // Nothing of the battle has been drawn before the first update: a pause
  // menu then would stand over an empty frame.
  if (!m_firstUpdate) return false;
  // The guards come before any button is read, so a Start press during an event talk, a field
  // event or a pending request opens nothing.
  if ((g_SequenceState.flags & kSequenceFlagEventTalk) || (g_BattleGlobals.flags & kBattleFlagsNoPause)) return false;
  if (m_host->FieldEventWindowOpen() || m_host->FieldEventHasEntry() || IsRequestPending()) return false;
  const u32 page = m_host->FieldMenuPageState();
  if (page >= 1 && page <= 3) return false;
  constexpr u32 kFirstPauseFlag = 14157, kFirstPauseShown = 8106, kFirstPausePopup = 59;
  if (m_host->GameFlag(kFirstPauseFlag) && !m_host->GameFlag(kFirstPauseShown)) {
    // Marked as shown before the popup opens, so it appears once.
    m_host->SetGameFlag(kFirstPauseShown);
    m_host->ShowPopup(0, kFirstPausePopup);
    return false;
  }
  // A waiting notice takes over the Start button: the press opens the notice instead of the pause
  // menu.
  if (m_host->HudNoticeWord() != 0) {
    HandleHudNotice(seconds);
    return false;
  }
  const u32 players = m_host->PlayerCount();
  for (u32 p = 0; p < players; ++p) {
    // If several players press in the same frame, the lowest index gets the menu.
    if (!(m_host->PressedWord(p) & kStartButton)) continue;
    if (m_host->IsAchievementLockedChapter()) {
      m_host->ShowPauseNotice();
      return true;
    }
    m_host->PlaySe(5);
    PushFlowState(eSTATE_BATTLE_PAUSE_MENU, p, 0, 0, 0);
    return true;
  }
  return false;
}

bool CInBattleState::CheckStoryStep() {
  // Read before the advance, because the decision below compares the old step with the new one.
  const SBattleStoryStep before = m_host->CurrentStoryStep();
  if (!m_host->AdvanceStoryStep()) return false;
  const SBattleStoryStep now = m_host->CurrentStoryStep();
  const i32 category = m_host->UnlockCategory();
  const u32 unlock = m_host->UnlockValueForChapter(category);
  const bool leaves = now.kind == 1 || now.kind == 2 || (now.kind == 0 && category != static_cast<i32>(now.value));
  // The battle continues into the new step only if nothing has to change around it: same battle,
  // same flags2 and no scene to play. A first scene of 245 still forces a leave, while 246 means
  // there is none.
  if (!leaves && now.firstScene > 245 && now.flags2 == before.flags2 && m_host->CurrentBattleId() == unlock) {
    m_host->ClearPendingStoryScenes();
    if (now.flags != before.flags) m_host->SetBattleClockFromStep();
    return false;
  }
  BeginLeaveBattle(kLeaveFade);
  return true;
}

void CInBattleState::QueueFieldEventEntries() {
  if (!m_host->HasFieldEventManager()) return;  // nothing to queue them in
  for (u32 i = 0; i < kFieldEventFlagCount; ++i) {
    if (m_host->FieldEventFlag(i) != 1) continue;
    // A full queue drops the entry; the flag is taken as played all the same.
    (void)m_host->PushFieldEventEntry(i);
    // The change from 1 to 2 keeps the next update from queueing the same event again.
    m_host->SetFieldEventFlag(i, 2);
  }
}

void CInBattleState::HandleHudNotice(f32 seconds) { HandleBattleHudNotice(*m_host, seconds); }

void HandleBattleHudNotice(IInBattleHost& h, f32 seconds) {
  // The timer is truncated, so 0.9 already counts as run out while 1.0 does not.
  const bool forced = h.AutoNotice() && static_cast<i32>(h.HudNoticeTimer()) == 0;
  bool pressed = false;
  u32 player = 0;
  if (!forced) {
    const u32 players = h.PlayerCount();
    for (u32 p = 0; p < players && !pressed; ++p) {
      if (h.PressedWord(p) & kStartButton) {
        pressed = true;
        player = p;
      }
    }
  }
  // In game mode 0 the notice opens at once, without a press or an expired timer.
  if (g_BattleGlobals.gameMode != 0 && !forced && !pressed) {
    h.StepHudNotice(seconds * 60.0f);
    return;
  }
  // Draw2D reads this bit to tell the host that a popup is open.
  g_BattleGlobals.flags |= eBF_PAUSED;
  h.ShowPopup(player, h.HudNoticeEntry());
  h.ResetHudNotice();
  h.PauseAllSound();
  h.SetPausedEffectLayers();
}

void CInBattleState::CheckAchievements() {
  // This runs after each full frame, so a matching achievement is requested again for as long as
  // the match lasts.
  if (m_host->IsAchievementLockedChapter()) return;
  struct Unlock {
    u32 value, achievement;
  };
  constexpr Unlock kCharacters[] = {{61, 0}, {0, 1}, {65, 2}, {67, 49}};
  constexpr Unlock kRecords[] = {{3, 42}, {2, 44}};
  const u32 chara = m_host->PlayerCharacter(0);
  for (const Unlock& u : kCharacters)
    if (chara == u.value) m_host->UnlockAchievement(u.achievement);
  const i32 record = m_host->SequenceRecord();
  // A record of -1, meaning no sequence, matches neither entry.
  for (const Unlock& u : kRecords)
    if (record == static_cast<i32>(u.value)) m_host->UnlockAchievement(u.achievement);
}

void CInBattleState::RunFrameStep(f32 factor, f32 seconds) {
  (void)m_host->RunFrame(SBattleFrame{factor, seconds, m_tinyStep != 0, nullptr});
}

void CInBattleState::Draw() {
  // Nothing is drawn until an update has run a frame. Resume clears the flag after scenes and
  // movies, so an outdated picture is not shown.
  if (m_firstUpdate && m_host) m_host->Draw3D(false);
}

void CInBattleState::Draw2D() {
  if (m_firstUpdate && m_host) m_host->Draw2D((g_BattleGlobals.flags & eBF_PAUSED) != 0);
}

void CInBattleState::Leave() {
  if (!m_host) return;
  m_host->Leave();
  g_FlowStateManager.SetClearMask(63);
}

void CInBattleState::Suspend() {
  if (!m_host) return;
  m_host->Suspend();
  // The pending id is the state about to cover the battle.
  if (IsEventSceneState(g_FlowStateManager.GetPendingId())) m_host->EnterMapEventMode();
  g_FlowStateManager.SetClearMask(63);
}

// Restores the battle after a covering state, choosing by that state's id how picture, sound and
// requests come back.
bool CInBattleState::Resume(u32 p1, u32, u32, u32) {
  if (!m_host) return false;
  (void)m_host->BindBattleViews();
  m_host->ResumeProgress();
  SBattleGlobals& g = g_BattleGlobals;
  const u32 previous = g_FlowStateManager.GetPreviousId();
  if (IsEventSceneState(previous)) m_host->EnterMapNormalMode();
  const bool scene = previous >= 34 && previous <= 37;
  const bool switched = previous >= 19 && previous <= 21;
  if (scene || switched) {
    // An absent field event manager holds no event.
    if (!m_host->FieldEventHasEntry()) {
      // Drawing stops and the fade-in is handed to Update, which starts it after the delay set
      // below.
      m_firstUpdate = 0;
      m_fadeInPending = 1;
      g.flags |= eBF_SCENE_RETURN;
      g.requestId = kBattleRequestNone;
    } else {
      // A field event is still in progress, so the screen is left as it is and one update is
      // passed over.
      m_skipUpdate = 1;
    }
    if (scene) {
      m_fadeInDelay = 5;
      // Update resumes these sounds together with the delayed fade-in.
      m_host->PauseStageSounds();
    } else {
      m_fadeInDelay = 1;
      m_host->PlayWaitingTrack();
    }
    m_host->BeginSpecialPostEffectIfLeader();
  } else if (previous == eSTATE_MOVIE) {
    m_firstUpdate = 0;
    // Black is set first so that the fade-in has something to start from.
    m_host->SetFadeBlack();
    FadeIn(kSceneFadeIn);
    if (p1 == 0) g.flags |= eBF_SCENE_RETURN;
    g.requestId = kBattleRequestNone;
    m_host->BeginSpecialPostEffectIfLeader();
  } else if (p1 != 0) {
    // From the remaining states, a nonzero first parameter asks to end the battle. The pop is only
    // reserved here, so the rest of the resume still runs.
    m_host->FadeOutAllSound(60);
    BeginLeaveBattle(kLeaveFade);
  }
  m_host->ResumeBattle(previous);
  g_FlowStateManager.SetClearMask(48);
  StoreCurrentSequenceInProgress();
  m_host->ResetPlayerCamera();
  // The first update back skips sequence requests, the pause check and the story step.
  m_skipLogic = 1;
  return true;
}
