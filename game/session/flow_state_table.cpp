/*
 * Turns a flow-state id into a new state object and tells callers why when it can't. A constant
 * table describes each id, while a separate array indexed by id holds the creators in use, filled
 * from the table the first time a slot is asked for. Lookups go through the table first, because
 * the array access checks no range and an id without a row must not reach it. The test functions
 * write to the same array, so a replaced or removed creator affects creation and the built check
 * alike until it is set back.
 */
#include "game/session/flow_state_table.h"

#include <iterator>

#include "game/session/boot_states.h"
#include "game/session/event_scene_state.h"
#include "game/session/minigame_states.h"
#include "game/session/states/battle_entry_sequence_state.h"
#include "game/session/states/battle_entry_states.h"
#include "game/session/states/battle_cutscene_state.h"
#include "game/session/states/battle_road_states.h"
#include "game/session/states/battle_switch_states.h"
#include "game/session/states/campaign_states.h"
#include "game/session/states/content_check_state.h"
#include "game/session/states/exploration_menu_states.h"
#include "game/session/states/exploration_result_states.h"
#include "game/session/states/field_state.h"
#include "game/session/states/field_states.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/menu_screen_states.h"
#include "game/session/states/model_viewer_state.h"
#include "game/session/states/movie_state.h"
#include "game/session/states/pause_menu_state.h"
#include "game/session/states/save_load_state.h"
#include "game/session/states/scene_sequence_state.h"
#include "game/session/states/story_states.h"
#include "game/session/states/system_states.h"
#include "game/session/states/title_state.h"
#include "game/session/states/viewer_state.h"

namespace {

// Short names that keep each table row on one line. They are private to this file.
constexpr EFlowStateBase P = eFLOW_BASE_PLAIN;
constexpr EFlowStateBase S = eFLOW_BASE_STEPPED;

// Rows in id order (the ids are EFlowState's, written as numbers for the tools
// that read this table); a class's creator goes into its row when it is built.
const S_FLOW_STATE_INFO kFlowStates[] = {
    {1, "CBootState", P, true, NewFlowState<CBootState>},
    {2, "CStartupState", P, false, NewFlowState<CStartupState>},
    {3, "CExtraContentScanState", P, true, NewFlowState<CExtraContentScanState>},
    {4, "CNoticeScreenState", P, true, NewFlowState<CNoticeScreenState>},
    {5, "CEndingState", P, false, NewFlowState<CEndingState>},
    {6, "CTitleState", S, true, NewFlowState<CTitleState>},
    {7, "CNewCampaignState", P, true, NewFlowState<CNewCampaignState>},
    {8, "CLoadCampaignState", P, true, NewFlowState<CLoadCampaignState>},
    {9, "CContentCheckState", P, false, NewFlowState<CContentCheckState>},
    {10, "CBonusNoticeState", P, false, NewFlowState<CBonusNoticeState>},
    {11, "CSystemMenuState", P, true, NewFlowState<CSystemMenuState>},
    {12, "CIdleState", P, true, NewFlowState<CIdleState>},
    {14, "CPreBattleState", P, false, NewFlowState<CPreBattleState>},
    {15, "CBattleFrameState", P, true, NewFlowState<CBattleFrameState>},
    {16, "CBattleLoadState", P, true, NewFlowState<CBattleLoadState>},
    {17, "CInBattleState", P, false, NewFlowState<CInBattleState>},
    {18, "CBattlePauseMenuState", S, false, NewFlowState<CBattlePauseMenuState>},
    {19, "CLeaderSwitchState", P, false, NewFlowState<CLeaderSwitchState>},
    {20, "COfficerCharaChangeState", P, false, NewFlowState<COfficerCharaChangeState>},
    {21, "CTimeOfDayState", P, false, NewFlowState<CTimeOfDayState>},
    {22, "CCharaMenuState", P, false, NewMenuScreenState<22>},
    {23, "CMenuScreen23State", P, true, NewMenuScreenState<23>},
    {24, "CMenuScreen24State", P, true, NewMenuScreenState<24>},
    {25, "CMenuScreen25State", P, true, NewMenuScreenState<25>},
    {26, "CGalleryMenuState", P, true, NewFlowState<CGalleryMenuState>},
    {27, "CMenuScreen27State", P, true, NewMenuScreenState<27>},
    {28, "CMenuScreen28State", P, true, NewMenuScreenState<28>},
    {29, "CMenuScreen29State", P, true, NewMenuScreenState<29>},
    {30, "CCharaModelViewerState", P, true, NewFlowState<CCharaModelViewerState>},
    {31, "CPostBattleState", P, false, NewFlowState<CPostBattleState>},
    {32, "CWarEntryState", P, false, NewFlowState<CWarEntryState>},
    {33, "CSceneSequenceState", P, false, NewFlowState<CSceneSequenceState>},
    {34, "CEventSceneState", P, true, NewFlowState<CEventSceneState>},
    {35, "CEventPlayerState", P, true, NewFlowState<CEventPlayerState>},
    {36, "CBattleCutsceneState", P, true, NewFlowState<CBattleCutsceneState>},
    {37, "CViewerState", P, true, NewFlowState<CViewerState>},
    {39, "CFieldLoadState", P, true, NewFlowState<CFieldLoadState>},
    {40, "CExplorationMenuState", P, true, NewFlowState<CExplorationMenuState>},
    {41, "CExplorationFieldMenuState", S, false, NewFlowState<CExplorationFieldMenuState>},
    {42, "CGoalExplorationMenuState", P, true, NewFlowState<CGoalExplorationMenuState>},
    {43, "CGoalExplorationFieldMenuState", S, false, NewFlowState<CGoalExplorationFieldMenuState>},
    {44, "CFieldReloadState", S, true, NewFlowState<CFieldReloadState>},
    {45, "CFieldEntryState", P, false, NewFlowState<CFieldEntryState>},
    {46, "CFieldState", P, false, NewFlowState<CFieldState>},
    {47, "CBackgroundWaitState", P, false, NewFlowState<CBackgroundWaitState>},
    {48, "CExplorationResultState", S, true, NewFlowState<CExplorationResultState>},
    {49, "CGoalExplorationResultState", S, true, NewFlowState<CGoalExplorationResultState>},
    {50, "CBattleEntryDriverState", P, false, NewFlowState<CBattleEntryDriverState>},
    {51, "CBattleEntrySequenceState", S, true, NewFlowState<CBattleEntrySequenceState>},
    {52, "CScriptPreloadState", P, true, NewFlowState<CScriptPreloadState>},
    {53, "CStoryScenesState", P, false, NewFlowState<CStoryScenesState>},
    {54, "CStoryDispatchState", P, false, NewFlowState<CStoryDispatchState>},
    {55, "CMiniGameSelectState", P, true, NewFlowState<CMiniGameSelectState>},
    {56, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<56>},
    {57, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<57>},
    {58, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<58>},
    {59, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<59>},
    {60, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<60>},
    {61, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<61>},
    {62, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<62>},
    {63, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<63>},
    {64, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<64>},
    {65, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<65>},
    {66, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<66>},
    {67, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<67>},
    {68, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<68>},
    {69, "CMiniGameLaunchState", P, true, NewMiniGameLaunchState<69>},
    {70, "CMovieState", P, true, NewFlowState<CMovieState>},
    {71, "CSaveLoadState", P, false, NewFlowState<CSaveLoadState>},
    {72, "CFadeReturnState", P, true, NewFlowState<CFadeReturnState>},
};

// Creators by id, seeded from the rows (tests may replace them).
FlowStateCreator g_creators[kLastFlowStateId + 1];
// Turns true once and stays so: a second copy from the rows would wipe out the creators that tests
// have set.
bool g_seeded = false;

// Returns a reference, so the same function serves reading a creator and replacing it. The id must
// not exceed kLastFlowStateId; callers make sure of that by finding its row first.
FlowStateCreator& CreatorSlot(u32 id) {
  // Filling happens before a slot is handed out, even to a caller that wants to write. Otherwise a
  // test's creator stored first would be overwritten by the first later lookup.
  if (!g_seeded) {
    // Indexed by the row's id, not by its position, since the ids have gaps: id 14 sits in the
    // thirteenth row. Slots without a row, such as 13 and 38, keep the null that static storage
    // starts with.
    for (const S_FLOW_STATE_INFO& row : kFlowStates) g_creators[row.id] = row.creator;
    g_seeded = true;
  }
  return g_creators[id];
}

}  // namespace

// Searches the rows one by one because the gaps keep an id from serving as a row index. The
// pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. With duplicate ids the first row would win.
const S_FLOW_STATE_INFO* GetFlowStateInfo(u32 id) {
  for (const S_FLOW_STATE_INFO& row : kFlowStates) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// The row test must come first: for an id such as 74 it is false, and the creator array is then
// not touched. The answer follows the creators in use, so it turns false after
// RemoveFlowStateCreator.
bool IsFlowStateBuilt(u32 id) { return GetFlowStateInfo(id) && CreatorSlot(id); }

// Checks in the order row, creator, object, and the first that fails decides the result. Id 13 has
// no row and gives kNotAState; id 48 with its creator removed gives kNotBuilt; otherwise the
// creator is called. The state stays null on every failure, and on success the caller receives the
// new object.
CFlowState* CreateFlowState(u32 id, EFlowCreateResult* result) {
  EFlowCreateResult outcome = EFlowCreateResult::kCreated;
  CFlowState* state = nullptr;
  if (!GetFlowStateInfo(id)) {
    outcome = EFlowCreateResult::kNotAState;
  } else if (FlowStateCreator create = CreatorSlot(id); !create) {
    // The creator is declared in the condition above and stays in scope for the next branch, so
    // the slot is read just once and the pointer tested is the one called.
    outcome = EFlowCreateResult::kNotBuilt;
  } else if (!(state = create())) {
    // The object is made inside the condition, so this branch is reached after the creator has run
    // and returned null. On success no branch is taken and the outcome keeps its starting value,
    // kCreated.
    outcome = EFlowCreateResult::kNoMemory;
  }
  // Written on success too, so a caller that passes a result need not set it beforehand. Callers
  // that care only about null may leave it out.
  if (result) *result = outcome;
  return state;
}

namespace test {
// Changes the slot and not the row, which is how a null creator can bring the original back. An id
// without a row is ignored without a sign, so a test that sets one up will still get kNotAState
// for it.
void SetFlowStateCreator(u32 id, FlowStateCreator creator) {
  const S_FLOW_STATE_INFO* row = GetFlowStateInfo(id);
  if (row) CreatorSlot(id) = creator ? creator : row->creator;
}

void RemoveFlowStateCreator(u32 id) {
  // Null in the slot is what marks a state as not built. The row stays, so its class name can
  // still be looked up. The change lasts beyond the calling test unless SetFlowStateCreator(id,
  // nullptr) puts the row's creator back.
  if (GetFlowStateInfo(id)) CreatorSlot(id) = nullptr;
}

bool HasOwnFlowStateCreator(u32 id) {
  const S_FLOW_STATE_INFO* row = GetFlowStateInfo(id);
  // The test for a null row creator is needed because a class not yet built has null in both
  // places, and the comparison alone would call that its own. A removed creator compares unequal
  // and gives false.
  return row && row->creator && CreatorSlot(id) == row->creator;
}
}  // namespace test
