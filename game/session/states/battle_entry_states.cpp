#include "game/session/states/battle_entry_states.h"

#include <cstdio>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/story_states.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/war_records.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/data/flow_state_ids.h"

namespace story {
namespace {

constexpr u32 kAutoSave = 3;  // the save screen's request
constexpr u32 kWarEntryCount = 62;
constexpr u32 kNoScenario = 365;

}  // namespace
}  // namespace story



// ---- CBattleEntryDriverState ---------------------------------------------------

bool CBattleEntryDriverState::Enter(u32 phase, u32 sequenceMode, u32 listOption, u32 skipEvents) {
  if (g_FlowServices.battleData) g_FlowServices.battleData->CreateCaptureSurface();
  m_phase = phase;
  m_sequenceMode = sequenceMode;
  m_listOption = listOption;
  m_skipEvents = skipEvents > 0 ? 1 : 0;
  return true;
}

bool CBattleEntryDriverState::Resume(u32 p1, u32, u32, u32) {
  if (m_resumePhase >= kResumeNone) {
    m_phase = p1;  // the result the popped state returned
  } else {
    m_phase = m_resumePhase;
    m_resumePhase = kResumeNone;
  }
  return true;
}

void CBattleEntryDriverState::Update(f32) {
  switch (m_phase) {
    case kPhaseEvent:
      RunPreBattleEvent();
      break;
    case kPhaseSequence:
      // The next phase is the result 51 pops with.
      PushFlowState(eSTATE_BATTLE_ENTRY_SEQUENCE, m_sequenceMode, m_listOption, m_skipEvents, 0);
      break;
    case kPhaseWarEntry:
      ChangeFlowState(eSTATE_WAR_ENTRY, 0, 0, 0, 0);
      if (g_FlowServices.story) g_FlowServices.story->CommitWarEntry();
      break;
    case kPhaseStoredSelection:
      ChangeFlowState(eSTATE_WAR_ENTRY, 0, 0, 0, 0);
      // The war entry opens either way; a refused battle is only said.
      if (g_FlowServices.story && !g_FlowServices.story->ApplyStoredSelection())
        std::fprintf(stderr, "talvaren: battle entry: the stored selection's battle could not be set up\n");
      break;
    case kPhaseTitle:
      ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
      break;
    case kPhaseBattle:
      if (g_FlowServices.story) g_FlowServices.story->CommitBattleEntry();
      // The current sequence may name no battle (a fresh campaign, or a save
      // made before any chapter battle): the pre-battle road would fail its
      // load and end the game. Back to the war map instead, or to the title
      // when there is no war map to return to; the same for a battle the
      // battle side refuses to set up.
      if (g_SequenceState.currentId >= kScenarioCount) {
        m_phase = g_FlowServices.battleEntry ? kPhaseSequence : kPhaseTitle;
        break;
      }
      if (!ResetResultRecordsAndApply()) {
        std::fprintf(stderr, "talvaren: battle entry: battle %u could not be set up\n", g_SequenceState.currentId);
        m_phase = g_FlowServices.battleEntry ? kPhaseSequence : kPhaseTitle;
        break;
      }
      ChangeFlowState(eSTATE_PRE_BATTLE, 0, 0, 0, 0);
      break;
    case kPhaseAutoSave: {
      IFlowProgress* progress = g_FlowServices.progress;
      if (progress && progress->IsGameDataReady()) {
        PushFlowState(eSTATE_SAVE_LOAD, story::kAutoSave, 0, 0, 0);
        m_resumePhase = kPhaseEvent;
      } else {
        m_phase = kPhaseEvent;
      }
      break;
    }
    default:
      break;
  }
}

// The first entry of the current war that is open and unfinished and whose
// introduction event (at most 48) has not been seen: its scenes play through
// 33 and the event waits for the battle-entry sequence.
void CBattleEntryDriverState::RunPreBattleEvent() {
  m_phase = kPhaseSequence;
  if (m_skipEvents) return;
  IFlowProgress* progress = g_FlowServices.progress;
  const u32 war = progress ? progress->GetSelectedWar() : story::kWarLast + 1;
  if (war > story::kWarLast) return;
  const u32 count = g_WarTable.GetChapterListCount(war);
  for (u32 k = 0; k < count; ++k) {
    const i32 entry = g_WarTable.GetWarInChapter(war, k);
    const S_WAR_RECORD* record = g_WarTable.GetRecordInChapter(war, k);
    if (entry < 0 || !record) continue;
    // Flagged and not finished: available, not yet won.
    if (g_WarRecordData.GetWarState(static_cast<u32>(entry)) != eWAR_AVAILABLE) continue;
    const u32 event = record->flagValue;
    if (event > story::kLastIntroductionEvent || IsGameFlagSet(story::kEventSeenFlagBase + event)) continue;
    if (g_FlowServices.story) g_FlowServices.story->SetWarIntroduction(war, event);
    if (static_cast<u32>(entry) < story::kWarEntryCount) {
      PushFlowState(eSTATE_SCENE_SEQUENCE, story::kSceneSequenceWarIntro, static_cast<u32>(entry), 0, 0);
      m_resumePhase = kPhaseSequence;
    }
    return;
  }
}

// ---- CWarEntryState ------------------------------------------------------------

bool CWarEntryState::Enter(u32 phase, u32, u32, u32) {
  m_phase = phase;
  m_resumePhase = kResumeNone;
  return true;
}

bool CWarEntryState::Resume(u32, u32, u32, u32) {
  if (m_resumePhase < kResumeNone) {
    m_phase = m_resumePhase;
    m_resumePhase = kResumeNone;
  }
  return true;
}

void CWarEntryState::Update(f32) {
  const u32 mode = g_FlowServices.battleData ? g_FlowServices.battleData->BattleGameMode() : 0;
  const bool chosenBattle = mode == 1 || mode == 2;
  if (m_phase == 0) {
    if (chosenBattle && g_FlowServices.story && g_FlowServices.story->HasStageResultEvent()) {
      const u32 scenario = g_FlowServices.battleData ? g_FlowServices.battleData->BattleScenario() : story::kNoScenario;
      PushFlowState(eSTATE_SCENE_SEQUENCE, 0, scenario, 0, 0);
      m_resumePhase = 1;
    } else {
      m_phase = 1;
    }
  } else if (m_phase == 1) {
    if (chosenBattle) {
      ChangeFlowState(eSTATE_FIELD_LOAD, kFieldMenuChosen, 0, 0, 0);
    } else if (mode == 3) {
      ChangeFlowState(eSTATE_FIELD_LOAD, kFieldMenuExploration, 0, 0, 0);
    }
  }
}

// ---- CFadeReturnState ----------------------------------------------------------

bool CFadeReturnState::Enter(u32, u32, u32, u32) {
  g_ScreenFade.FadeIn(kFadeSeconds);
  return true;
}

void CFadeReturnState::Update(f32) {
  ReservePop(0, 0, 0, 0);
  g_ScreenFade.FadeOut(kFadeSeconds);
}
