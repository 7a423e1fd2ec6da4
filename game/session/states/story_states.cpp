/*
 * Routes the story between battles. On an update the dispatcher first asks whether a story step is
 * due; if so, it notes the step's target and pushes the scenes state, whose Leave clears the
 * pending bit so that the next advance can get past the step. Once no step is due, the noted
 * target or, failing that, the pending entry picks the next flow state. Both states work on
 * g_ProgressData, and the chapter routes also fill g_SequenceState.
 */
#include "game/session/states/story_states.h"

#include <cstdio>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/progress_queries.h"
#include "game/data/system_data.h"
#include "game/data/flow_state_ids.h"
#include "game/data/sequence_flags.h"

namespace story {
namespace {

void SetSequenceFlags(u64 bits) { g_SequenceState.flags |= bits; }

}  // namespace
}  // namespace story

// ---- CStoryDispatchState -----------------------------------------------------

bool CStoryDispatchState::Enter(u32 skipSave, u32, u32, u32) {
  // The target has to survive the visits to 53 between PlayStep and RouteTarget, so it is cleared
  // here and nowhere else.
  m_targetSet = 0;
  m_stepPlayed = 0;
  m_kind = kNone;
  m_value = kNone;
  m_skipSave = skipSave > 0 ? 1 : 0;
  return true;
}

void CStoryDispatchState::Update(f32) {
  if (AdvanceStoryStep()) {
    PlayStep();
  } else if (m_targetSet) {
    RouteTarget();
  } else {
    RoutePending();
  }
}

void CStoryDispatchState::PlayStep() {
  // Set even when the table holds no record for the step: 53 then finds no scenes, pops and clears
  // the pending bit.
  m_stepPlayed = 1;
  S_STORY_STEP step;
  if (GetStoryStepRecord(g_ProgressData.m_chapter, &step)) {
    // Kind 3 lies past the ending, so it is a target only when forced, and RouteTarget's default
    // case then treats it as the ending. With steps in a row, a later step without a target leaves
    // an earlier one's in place.
    if (step.kind <= eSTORY_STEP_ENDING || (step.flags & eSTORY_STEP_FORCE_TARGET)) {
      m_targetSet = 1;
      m_kind = step.kind;
      m_value = step.value;
    }
    // A step that forces its target opens the gallery pass of the system
    // data (every gallery entry of category 17 from then on).
    if (step.flags & eSTORY_STEP_FORCE_TARGET) SetSystemFlagBits(kSystemFlagGalleryPass, true);
    if (step.flags & eSTORY_STEP_SEQUENCE_FLAG) story::SetSequenceFlags(kSequenceFlagStoryStep);
  }
  if (g_FlowServices.battleData) g_FlowServices.battleData->ResetFieldNotices();
  // When 53 pops, the next update advances the story again.
  PushFlowState(eSTATE_STORY_SCENES, 0, 0, 0, 0);
}

void CStoryDispatchState::RouteTarget() {
  switch (m_kind) {
    case eSTORY_STEP_CHAPTER:
      // Comes before EnterChapter, which writes the new id and parameter into the same state. The
      // story-step flag from PlayStep has to outlive this call.
      ResetSequenceState();
      EnterChapter(m_value, 0, true);
      break;
    case eSTORY_STEP_WAR:
      EnterWar(m_value, 0, 0, 0);
      break;
    default:
      ChangeFlowState(eSTATE_ENDING, g_ProgressData.IsAchievementLockedChapter() ? 2 : 0, 0, 0, 0);
      break;
  }
}

void CStoryDispatchState::RoutePending() {
  S_PENDING_STORY_ENTRY pending{kPendingNone, 0, 0, kNone};
  // Without a provider or an entry nothing changes, and the next update asks again.
  if (!g_FlowServices.story || !g_FlowServices.story->GetPendingEntry(&pending)) return;
  switch (pending.kind) {
    case 0: {
      const i32 found = FindUnlockCategory(pending.id);
      const u32 category = static_cast<u32>(found);  // -1: no list, every look-up misses
      u32 parameter = pending.parameter;
      // A stored parameter counts only if it is at most 68 and belongs to the chapter's entry; 69
      // gives way to the chapter's own value. After a played step the check is skipped, since
      // EnterChapter then ignores the parameter.
      if (!m_stepPlayed &&
          (parameter > story::kParameterLast || !IsPersonInCurrentUnlockEntry(parameter, category))) {
        parameter = GetUnlockCharaForChapter(category);
      }
      EnterChapter(category, parameter, m_stepPlayed != 0);
      break;
    }
    case 1:
    case 2:
      EnterWar(pending.id, 0, 0, pending.kind == 2 ? 1 : 0);
      break;
    case 3:
      EnterWar(pending.war, 6, 2, 0);
      break;
    default:
      break;  // waits
  }
}

void CStoryDispatchState::EnterChapter(u32 category, u32 parameter, bool fromStep) {
  S_SEQUENCE_STATE& s = g_SequenceState;
  s.currentId = GetUnlockValueForChapter(category);
  s.params[0] = fromStep ? GetUnlockCharaForChapter(category) : parameter;
  if (fromStep && g_FlowServices.story) {
    u8 first = 0, second = 0;
    // Read before StoreChapterBytes overwrites the pair. Stored bytes 8 and 9 against the step's 7
    // and 9 set the first flag alone; with nothing stored, neither is set.
    if (g_FlowServices.story->GetStoredChapterBytes(static_cast<i32>(category), &first, &second)) {
      // Bytes 4 and 3 of the current story step record.
      if (first != g_ProgressData.GetChapterByte(4)) story::SetSequenceFlags(kSequenceFlagChapterFlagsChanged);
      if (second != g_ProgressData.GetChapterByte(3)) story::SetSequenceFlags(kSequenceFlagChapterFlags2Changed);
    }
    // The next step of this chapter compares against what it saw now.
    g_FlowServices.story->StoreChapterBytes(static_cast<i32>(category), g_ProgressData.GetChapterByte(4),
                                            g_ProgressData.GetChapterByte(3));
  }
  // The pre-battle road's load answers for a battle left unprepared.
  if (!ApplyCurrentSequence())
    std::fprintf(stderr, "talvaren: story: battle %u could not be set up\n", s.currentId);
  ChangeFlowState(eSTATE_PRE_BATTLE, m_skipSave ? 1 : 0, 0, 0, 0);
}

void CStoryDispatchState::EnterWar(u32 war, u32 p2, u32 p3, u32 p4) {
  if (IFlowProgress* progress = g_FlowServices.progress) {
    progress->ResetStageResultState();
    // Bit 1 of the battle-entry flags: the war is chosen freely.
    if (p4) progress->SetStageResultFlag(1);
    // The war comes from a record or the save: past the last war is none.
    if (war <= story::kWarLast) progress->SelectWar(war);
  }
  // The sense is the reverse of EnterChapter's: skipping the save passes 0 here, keeping it passes
  // 6.
  ChangeFlowState(eSTATE_BATTLE_ENTRY_DRIVER, m_skipSave ? 0 : 6, p2, p3, p4);
}

// ---- CStoryScenesState -------------------------------------------------------

bool CStoryScenesState::Enter(u32, u32, u32, u32) {
  m_nextEntry = 0;
  return true;
}

void CStoryScenesState::Leave() { g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending); }

void CStoryScenesState::Update(f32) {
  S_STORY_STEP step;
  if (GetStoryStepRecord(g_ProgressData.m_chapter, &step)) {
    for (i32 k = m_nextEntry; k < static_cast<i32>(kStorySceneCount); ++k) {
      const u16 entry = step.scenes[k];
      // An empty slot is skipped and does not end the list: {10, 246, 11, 300} plays 10, then 11,
      // then pops. m_nextEntry becomes 1, then 3, so each update resumes behind the scene it
      // pushed.
      if (entry >= kStorySceneNone) continue;
      PushEventEntry(entry, 0);
      m_nextEntry = k + 1;
      return;
    }
  }
  // Also reached when the table has no record for the step, so the dispatcher below is not left
  // waiting.
  m_nextEntry = static_cast<i32>(kStorySceneCount);
  PopFlowState(0, 0, 0, 0);
}
