/*
 * Drives the flow through a battle: an optional save and the opening scenes, the loading, the
 * battle, and the scenes after it. The states before and after the battle are small step machines
 * that record the next step beside each push, and their Resume moves on to it. The battle frame
 * stays beneath the load state and the battle that replaces it, so it unloads the battle on return
 * and then picks the next state. That choice rests on the shared g_SequenceState: its flags and
 * gallery entry, and after the battle its first result record.
 */
#include "game/session/states/battle_road_states.h"

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "game/session/shell_data.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/campaign_support.h"
#include "game/data/flow_state_ids.h"
#include "game/data/sequence_flags.h"

namespace {

// Result types that RouteEpilogue acts on. Any other type makes no request there and only loses
// the post-battle bit.
constexpr u32 kResultWar = 1, kResultEntry = 2;
constexpr u32 kLastWarChoice = 12;  // a larger fifth parameter is no war number
constexpr u32 kStageResultEntryBit = 1;

IFlowBattleRoad* BattleRoad() { return g_FlowServices.battleRoad; }

// True only when a battle road exists, which lets the Enter methods below call UnloadBattle after
// a true answer without testing the pointer again.
bool BattleDataMissing() { return BattleRoad() && (BattleRoad()->GetStatus() & IFlowBattleRoad::kStatusDataMissing); }

u32 ScreenFadeState() { return g_FrameServices.ui ? g_FrameServices.ui->GetFadeState() : IFlowUiHooks::kFadeClear; }

}  // namespace

// Returns a reference into the shared state, so an assignment through it is what the next reader
// sees.
u32& battle_road::PostBattleGalleryEntry() { return g_SequenceState.initWords[1]; }

// ---- 14 -------------------------------------------------------------------

bool CPreBattleState::Enter(u32 p1, u32, u32, u32) {
  m_step = p1;
  return true;
}

void CPreBattleState::Update(f32) {
  switch (m_step) {
    case 0: {
      // Field events carried over from the last battle are played before any save.
      const u32 carried = g_FlowServices.battleData ? g_FlowServices.battleData->SavedFieldEventCount() : 0;
      const bool dataReady = g_FlowServices.progress && g_FlowServices.progress->IsGameDataReady();
      if (carried < 1 && dataReady) {
        PushFlowState(eSTATE_SAVE_LOAD, battle_road::kSaveModePreBattle, 0, 0, 0);
        // m_step stays at 0 until Resume copies this value in.
        m_nextStep = 1;
      } else {
        // With nothing pushed there is no Resume to wait for, so the step moves on directly: with
        // two carried events this update requests nothing and the next one requests the scenes.
        m_step = 1;
      }
      break;
    }
    case 1:
      PushFlowState(eSTATE_SCENE_SEQUENCE, battle_road::kSequenceModePreBattle, g_SequenceState.currentId, 0, 0);
      m_nextStep = 2;
      break;
    // The second argument becomes p1 of CBattleFrameState::Enter, which pushes it.
    case 2: ChangeFlowState(eSTATE_BATTLE_FRAME, eSTATE_BATTLE_LOAD, 0, 0, 0); break;
    default: break;
  }
}

bool CPreBattleState::Resume(u32, u32, u32, u32) {
  // kIdle means that no push is outstanding, and the current step is then kept. Putting kIdle back
  // makes each recorded step count for one resume.
  if (m_nextStep < kIdle) {
    m_step = m_nextStep;
    m_nextStep = kIdle;
  }
  return true;
}

// ---- 15 -------------------------------------------------------------------

CBattleFrameState::CBattleFrameState() {
  campaign_states::FadeIn(0.0f);
  if (IFlowLoadScreen* loadScreen = g_FlowServices.loadScreen) loadScreen->ResetLoadingIndicator();
}

bool CBattleFrameState::Load(u32, u32, u32, u32) {
  IFlowBattleRoad* road = BattleRoad();
  if (!road) return false;
  // Missing extra-content data is no reason to end the game: Enter unloads
  // and the routing goes back to the title.
  if (!road->PreloadCommon()) return BattleDataMissing();
  return true;
}

bool CBattleFrameState::Enter(u32 p1, u32, u32, u32) {
  if (!BattleDataMissing()) {
    PushFlowState(p1, 0, 0, 0, 0);
  } else {
    // Nothing is pushed, so this state stays on top and its own Update takes the flow to the
    // title.
    BattleRoad()->UnloadBattle();
  }
  return true;
}

bool CBattleFrameState::Resume(u32, u32, u32, u32) {
  if (IFlowBattleRoad* road = BattleRoad()) road->UnloadBattle();
  return true;
}

void CBattleFrameState::Leave() {
  if (IFlowBattleRoad* road = BattleRoad()) {
    // Update's leave branch sets the load hold; releasing it here keeps it from outlasting this
    // state.
    road->ClearResumeFromSave();
    road->SetLoadHold(false);
  }
}

void CBattleFrameState::Update(f32) {
  IFlowBattleRoad* road = BattleRoad();
  // An abandoned load ignores every flag the battle may have left.
  if (BattleDataMissing() || g_FlowStateManager.GetPreviousId() == eSTATE_BATTLE_LOAD) {
    // A successful load changes 16 into 17, so 17 is what normally comes back. Finding 16 as the
    // previous state means it popped before the battle began.
    ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
    return;
  }
  u32& entry = battle_road::PostBattleGalleryEntry();
  if (entry != battle_road::kNoGalleryEntry) {
    u16 kind = 0, id = 0;
    // The entry comes from the battle's data: an index the gallery does not
    // hold plays nothing.
    if (g_FrameServices.gameData && g_FrameServices.gameData->GetGalleryEntry(entry, &kind, &id)) {
      if (kind == 1) ChangeFlowState(eSTATE_EVENT_PLAYER, id, 0, 0, 0);
      if (kind == 0) ChangeFlowState(eSTATE_EVENT_SCENE, id, 0, 0, 0);
    }
    // Cleared even when the entry played nothing; otherwise the same entry would stop the routing
    // below on every later update.
    entry = battle_road::kNoGalleryEntry;
    return;
  }
  u64& flags = g_SequenceState.flags;
  if ((flags & kSequenceFlagToPostBattle) || (g_FlowServices.progress && g_FlowServices.progress->IsStoryPending())) {
    // The post-battle bit stays set because RouteEpilogue needs it to read the result. A leave bit
    // set beside it survives too, and is tested first there.
    ChangeFlowState(eSTATE_POST_BATTLE, 0, 0, 0, 0);
  } else if (flags & kSequenceFlagLeave) {
    if (road) {
      road->SetLoadHold(true);
      if (road->HasLoadCommand()) road->ClearLoadQueue();
    }
    flags &= ~kSequenceFlagLeave;
    ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
  } else if (flags & kSequenceFlagToGallery) {
    // Only the bit being served is dropped: with 0x18 set, 0x10 stays for later and the
    // no-start-event flag is added.
    flags = (flags & ~kSequenceFlagToGallery) | kSequenceFlagNoStartEvent;
    ChangeFlowState(eSTATE_GALLERY_MENU, 0, eSTATE_STORY_DISPATCH, 0, 0);
  } else if (flags & kSequenceFlagToModelViewer) {
    flags = (flags & ~kSequenceFlagToModelViewer) | kSequenceFlagNoStartEvent;
    ChangeFlowState(eSTATE_CHARA_MODEL_VIEWER, 0, eSTATE_STORY_DISPATCH, 0, 0);
  } else {
    ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
  }
}

// ---- 16 -------------------------------------------------------------------

CBattleLoadState::CBattleLoadState() {
  if (IFlowLoadScreen* screen = g_FlowServices.loadScreen) {
    screen->ResetLoadingIndicator();
    screen->ResetLoadingProgress(0);
    screen->OpenLoadScreen(IFlowLoadScreen::kLoadScreenGlossary);
  }
}

// On the loader thread, while the main thread draws the load screen: touches
// no member the drawing reads (the prompt flag starts clear with the object).
bool CBattleLoadState::Load(u32, u32, u32, u32) {
  IFlowBattleRoad* road = BattleRoad();
  if (!road) return false;
  // Missing data still counts as loaded, so that Enter gets the chance to unload and pop. Any
  // other failure returns false.
  if (!road->LoadBattle()) return BattleDataMissing();
  return true;
}

bool CBattleLoadState::Enter(u32, u32, u32, u32) {
  IFlowBattleRoad* road = BattleRoad();
  if (!road) return false;  // no battle could have loaded
  if (!BattleDataMissing()) {
    road->QueueSetup();
    m_step = 0;
    campaign_states::FadeIn(battle_road::kLoadFadeSeconds);
  } else {
    road->UnloadBattle();
    PopFlowState(eSTATE_IN_BATTLE, ~0u, 0, 0);
  }
  return true;
}

void CBattleLoadState::Update(f32 factor) {
  if (m_step == 5 && ScreenFadeState() == IFlowUiHooks::kFadeBlack) {
    if (g_FlowStateManager.GetPreparedKind() != eFLOW_NONE) ApplyFlowStateRequest();
    return;
  }
  CFlowState::UpdateWhileLoading(factor);
  IFlowBattleRoad* road = BattleRoad();
  // The base update above comes first, so it also runs in frames where a background job holds the
  // steps back.
  if (!road || road->IsBackgroundJobRunning()) return;
  IFlowLoadScreen& screen = *g_FlowServices.loadScreen;  // filled with the battle road
  // Tested before the steps, so a field set-up that fails in step 2 still moves to step 3, and the
  // next update that gets here pops instead of running it.
  if (road->GetStatus() & IFlowBattleRoad::kStatusSetupFailed) {
    PopFlowState(0, 0, 0, 0);
    if (road->GetBattleFlags() & battle_road::kOnlineBattleFlags) road->PostNetError(battle_road::kOnlineBattleError);
    return;
  }
  switch (m_step) {
    case 0:
      road->QueueResourceSetup();
      m_step = 1;
      break;
    case 1:
      // A progress count of 0 passes at once; otherwise the indicator has to fill first.
      if (screen.GetLoadingProgressCount() > 0 && !screen.IsLoadingIndicatorFull()) break;
      m_step = 2;
      break;
    case 2:
      road->PreparePlayerModels();
      if (!road->SetUpField()) road->MarkSetupFailed();
      m_step = 3;
      break;
    case 3:
      // Without a request there is no queue to work through. With one, each frame kicks the loads
      // again until no command is left, and the step advances in the same frame as the last kick.
      if (road->GetRequestId() != battle_road::kNoBattleRequest) {
        road->KickLoads();
        if (road->HasLoadCommand()) break;
      }
      m_step = 4;
      break;
    case 4: {
      // With no page on the load screen there is nothing to confirm, so the prompt is skipped.
      if (!screen.LoadScreenHasPage()) {
        m_step = 5;
        break;
      }
      // The message and its sound come once, while the caption bar below is stepped in every frame
      // of the prompt.
      if (!m_promptShown) {
        screen.ShowCaptionMessage(battle_road::kPromptMessage);
        if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(battle_road::kPromptSe);
        m_promptShown = 1;
      }
      if (g_FlowServices.campaignScreens) g_FlowServices.campaignScreens->StepCaptionBar(factor);
      if (g_PadInput[0].pressed & (DecideButtonMask | battle_road::kStartButton)) {
        if (g_FlowServices.sound) g_FlowServices.sound->PlaySe(battle_road::kConfirmSe);
        m_step = 5;
      }
      break;
    }
    default:
      // Step 5 lands here. The tracks are settled before the change to the battle is requested.
      SettleMusic();
      ChangeFlowState(eSTATE_IN_BATTLE, ~0u, 0, 0, 0);
      campaign_states::FadeOut(battle_road::kLoadFadeSeconds);
      m_step += 1;
      break;
  }
}

void CBattleLoadState::SettleMusic() {
  IFlowBattleMusic& music = *g_FlowServices.battleMusic;  // filled with the battle road
  const i32 reserved = music.GetBattleTrack(IFlowBattleMusic::kReservedTrack);
  // A reserved track takes precedence, and the selected one is not looked at even if the reserved
  // one fails to load: 5 and 7 then end as -1 and 7.
  if (reserved != -1) {
    if (!music.LoadReservedTrack(reserved)) music.ClearBattleTrack(IFlowBattleMusic::kReservedTrack);
    return;
  }
  const i32 selected = music.GetBattleTrack(IFlowBattleMusic::kSelectedTrack);
  if (selected == -1) return;
  // A track already playing goes on; one the player refuses is dropped.
  if (selected == music.GetPlayingBgmGroup() || !music.SelectTrack(selected))
    music.ClearBattleTrack(IFlowBattleMusic::kSelectedTrack);
}

void CBattleLoadState::Draw2D() {
  if (m_promptShown && g_FlowServices.campaignScreens)
    g_FlowServices.campaignScreens->DrawCaptionBar(battle_road::kPromptLayer);
  CFlowState::Draw2DWhileLoading();
}

void CBattleLoadState::Draw2DWhileLoading() {
  if (IFlowLoadScreen* screen = g_FlowServices.loadScreen)
    screen->DrawLoadScreen(g_FlowStateManager.GetFrameFactor(), battle_road::kLoadScreenLayer);
  // Once the prompt is up, the base class's loading drawing is left out here.
  if (!m_promptShown) CFlowState::Draw2DWhileLoading();
}

// ---- 31 -------------------------------------------------------------------

bool CPostBattleState::Enter(u32, u32, u32, u32) {
  m_step = 0;
  return true;
}

void CPostBattleState::Update(f32) {
  if (m_step == 0) {
    PushFlowState(eSTATE_SCENE_SEQUENCE, battle_road::kSequenceModePostBattle, g_SequenceState.currentId, 0, 0);
    m_nextStep = 1;
  } else if (m_step == 1) {
    RouteEpilogue();
  }
}

bool CPostBattleState::Resume(u32, u32, u32, u32) {
  if (m_nextStep < kIdle) {
    m_step = m_nextStep;
    m_nextStep = kIdle;
  }
  return true;
}

void CPostBattleState::RouteEpilogue() {
  IFlowProgress* progress = g_FlowServices.progress;
  u64& flags = g_SequenceState.flags;
  // The order of the tests decides: leaving beats a pending story, and a pending story beats the
  // battle's result.
  if (flags & kSequenceFlagLeave) {
    flags &= ~kSequenceFlagLeave;
    ResetResultRecords();
    ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
    return;
  }
  if (progress && progress->IsStoryPending()) {
    ChangeFlowState(eSTATE_STORY_DISPATCH, 0, 0, 0, 0);
    // Wipes all the sequence flags, the post-battle bit included, but leaves the result records in
    // place.
    ClearSequenceFlagsAndRequests();
    return;
  }
  if (flags & kSequenceFlagToPostBattle) {
    flags &= ~kSequenceFlagToPostBattle;
    const S_SEQUENCE_REQUEST& result = g_SequenceState.results[0];
    if (result.type == kResultWar) {
      if (progress) progress->ResetStageResultState();
      const u32 war = result.params[4];
      // War 12 is still selected and enters with 6, 1, 0, 0; a value of 13 selects no war and
      // enters with 6, 6, 2, 0.
      if (war > kLastWarChoice) {
        ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 6, 6, 2, 0);
      } else {
        if (progress) progress->SelectWar(war);
        ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 6, 1, 0, 0);
      }
    } else if (result.type == kResultEntry) {
      if (progress) {
        progress->ResetStageResultState();
        // Set after the reset, so that the reset cannot undo it.
        progress->SetStageResultFlag(kStageResultEntryBit);
      }
      ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, 6, 1, 0, 1);
    }
    return;
  }
  ResetResultRecords();
  ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
}
