/*
 * Fills a four-slot list in Enter, then plays it one slot at a time through the flow manager.
 * Update pushes the current slot's scene and moves to kPushed; when that scene pops, Resume pushes
 * the follow-up or calls Advance, which returns the phase to kStart and selects the next slot.
 * With no slot left m_done is set, and the next Update pops this state.
 */
#include "game/session/states/scene_sequence_state.h"

#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "game/session/frame_services.h"
#include "game/data/campaign_data.h"
#include "game/data/resources/game_resource_manager.h"

namespace {

// Which gallery entries of a war record each mode plays.
struct SWarScenes {
  u32 mode;
  u32 first;
  u32 count;
};
// No count exceeds the four list slots, so a war's entries fit. Mode 3 reads galleryEntries 4 to
// 7.
constexpr SWarScenes kWarScenes[] = {{10, 0, 2}, {0, 2, 2}, {3, 4, 4}};
constexpr u32 kGoalSceneMode = 9;

// The scene state of a gallery kind (as PushEventEntry pushes it); 0 for a
// kind that plays nothing.
u32 SceneStateOfKind(u16 kind) {
  switch (kind) {
    case 0: return 34;
    case 1: return 35;
    case 2: return 70;
    case 5: return 37;
    default: return 0;
  }
}

bool GalleryKind(u32 index, u16* kind) {
  u16 parameter = 0;
  return g_FrameServices.gameData && g_FrameServices.gameData->GetGalleryEntry(index, kind, &parameter);
}

}  // namespace

// Appends to a list the member initialisers left empty; it does not clear it first. The result is
// true even when nothing was collected.
bool CSceneSequenceState::Enter(u32 mode, u32 index, u32, u32) {
  m_mode = mode;
  for (const SWarScenes& scenes : kWarScenes) {
    if (scenes.mode != mode || index > kLastWar) continue;
    if (const S_WAR_RECORD* war = g_WarTable.GetRecord(index))
      for (u32 k = 0; k < scenes.count; ++k) Append(war->galleryEntries[scenes.first + k]);
  }
  if (mode == kGoalSceneMode && index <= kLastGoalRow) {
    if (const S_GOAL_SETUP_RECORD* row = g_GoalTable.GetSetupRecord(index)) Append(row->sceneEntry);
  }
  SelectFrom(0);
  return true;
}

// Rejected entries leave no gap: 246, 12, 246, 30 become slot 0 = 12 and slot 1 = 30. An index
// that finds the list full is dropped silently.
void CSceneSequenceState::Append(u16 index) {
  if (index >= kGalleryEntries) return;
  u16 kind = kNone;
  if (!GalleryKind(index, &kind)) return;
  for (SEntry& slot : m_list) {
    if (slot.kind != kNone || slot.index != kNone) continue;
    slot = {kind, index};
    return;
  }
}

void CSceneSequenceState::SelectFrom(u32 position) {
  for (u32 n = position; n < kListSize; ++n) {
    if (m_list[n].kind == kNone || m_list[n].index == kNone) continue;
    m_position = static_cast<u16>(n);
    m_currentKind = m_list[n].kind;
    m_currentEntry = m_list[n].index;
    return;
  }
  m_position = static_cast<u16>(kListSize);
  m_currentKind = m_currentEntry = kNone;
  m_done = 1;
}

void CSceneSequenceState::Advance() {
  m_phase = kStart;
  // m_played never runs ahead of m_position, so this write cannot replace an entry still to be
  // played.
  if (m_played < kListSize) m_list[m_played++] = {m_currentKind, m_currentEntry};
  SelectFrom(m_position + 1u);
}

CSceneSequenceState::EPush CSceneSequenceState::PushEntry(u16 index, u32 arg) {
  u16 kind = kNone;
  if (!GalleryKind(index, &kind)) return EPush::kNothing;
  const u32 state = SceneStateOfKind(kind);
  if (!state) return EPush::kNothing;
  if (!IsFlowStateBuilt(state)) return EPush::kAbsent;
  PushEventEntry(index, arg);
  return EPush::kPushed;
}

void CSceneSequenceState::Update(f32) {
  if (m_done) {
    PopFlowState(0, 0, 0, 0);
    return;
  }
  switch (m_phase) {
    case kStart:
      m_phase = kPushPending;
      [[fallthrough]];
    case kPushPending:
      // kNothing goes on to kPushed as well. No scene then covers this state, so the next Update
      // sets m_done and later entries are not played.
      if (PushEntry(m_currentEntry, m_currentKind == 0 || m_currentKind == 2 ? 1 : 0) == EPush::kAbsent) {
        Advance();  // a scene the build cannot show counts as played
        return;
      }
      m_phase = kPushed;
      break;
    default: m_done = 1; break;  // the push did not take place
  }
}

// While the follow-up runs the phase stays kPushed; its own pop comes back here and advances,
// unless it too reports 25 and 0.
bool CSceneSequenceState::Resume(u32 p1, u32 p2, u32, u32) {
  if (g_pGameResourceManager) g_pGameResourceManager->SetSequenceWord(1);
  // The follow-up keeps the current entry; one the build cannot show (or
  // that the gallery lacks) is passed over.
  if (p1 == kFollowedEvent && p2 == 0 && PushEntry(kFollowUpEntry, 0) == EPush::kPushed) return true;
  Advance();
  return true;
}
