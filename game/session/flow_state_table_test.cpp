/*
 * Compares the flow state table with expectations written out by hand, then checks the factory
 * that turns a row into an object. The table tests read rows through GetFlowStateInfo and need no
 * fixture. The FlowStateFactory tests build objects from the flow block, so they run on
 * FlowFixture, and they swap creators by id. A creator set by a test hides the row's own class
 * until null is set for that id, which is why several tests begin with RemoveScriptedStates.
 */
#include "game/session/flow_state_table.h"

#include <gtest/gtest.h>

#include <set>

#include "game/session/flow_test_support.h"

namespace flowtest {
namespace {

// Ids from 0 to 74 that must have no row; the factory must answer kNotAState for the same ids.
const std::set<u32> kNotStates = {0, 13, 38, 73, 74};
// Ids whose row must have the stepped base; every other row must have the plain one.
const std::set<u32> kStepped = {6, 18, 41, 43, 44, 48, 49, 51};
// Ids whose row must not ask for an async load. The sets are independent: 41 is in both, so it is
// stepped and loads inline, while 6 is only in kStepped, so it is stepped and loads async.
const std::set<u32> kLoadsInline = {2,  5,  9,  10, 14, 17, 18, 19, 20, 21, 22, 31,
                                    32, 33, 41, 43, 45, 46, 47, 50, 53, 54, 71};

TEST(FlowStateTable, EveryIdHasItsBaseAndLoadingMode) {
  // The bounds are literals, so a change to the table's own limits does not shrink the range
  // checked here.
  for (u32 id = 0; id <= 74; ++id) {
    const S_FLOW_STATE_INFO* info = GetFlowStateInfo(id);
    if (kNotStates.count(id)) {
      EXPECT_EQ(info, nullptr) << id;
      continue;
    }
    // Fatal, because the lines below dereference info.
    ASSERT_NE(info, nullptr) << id;
    EXPECT_EQ(info->id, id);
    EXPECT_EQ(info->base, kStepped.count(id) ? eFLOW_BASE_STEPPED : eFLOW_BASE_PLAIN) << id;
    EXPECT_EQ(info->needsAsyncLoad, kLoadsInline.count(id) == 0) << id;
  }
  EXPECT_STREQ(GetFlowStateInfo(1)->className, "CBootState");
  EXPECT_STREQ(GetFlowStateInfo(71)->className, "CSaveLoadState");
}

// Each enumerator names the row of its id: the class the table builds there.
TEST(FlowStateTable, EachStateNameNamesItsRow) {
  const struct {
    EFlowState id;
    const char* className;
  } names[] = {
      {eSTATE_BOOT, "CBootState"},
      {eSTATE_STARTUP, "CStartupState"},
      {eSTATE_EXTRA_CONTENT_SCAN, "CExtraContentScanState"},
      {eSTATE_NOTICE_SCREEN, "CNoticeScreenState"},
      {eSTATE_ENDING, "CEndingState"},
      {eSTATE_TITLE, "CTitleState"},
      {eSTATE_NEW_CAMPAIGN, "CNewCampaignState"},
      {eSTATE_LOAD_CAMPAIGN, "CLoadCampaignState"},
      {eSTATE_CONTENT_CHECK, "CContentCheckState"},
      {eSTATE_BONUS_NOTICE, "CBonusNoticeState"},
      {eSTATE_SYSTEM_MENU, "CSystemMenuState"},
      {eSTATE_IDLE, "CIdleState"},
      {eSTATE_PRE_BATTLE, "CPreBattleState"},
      {eSTATE_BATTLE_FRAME, "CBattleFrameState"},
      {eSTATE_BATTLE_LOAD, "CBattleLoadState"},
      {eSTATE_IN_BATTLE, "CInBattleState"},
      {eSTATE_BATTLE_PAUSE_MENU, "CBattlePauseMenuState"},
      {eSTATE_LEADER_SWITCH, "CLeaderSwitchState"},
      {eSTATE_OFFICER_CHARA_CHANGE, "COfficerCharaChangeState"},
      {eSTATE_TIME_OF_DAY, "CTimeOfDayState"},
      {eSTATE_SHOP_SCREEN, "CCharaMenuState"},
      {eSTATE_EQUIP_SCREEN, "CMenuScreen23State"},
      {eSTATE_PLACE_EVENT_SCREEN, "CMenuScreen24State"},
      {eSTATE_PROCEED_MENU, "CMenuScreen25State"},
      {eSTATE_GALLERY_MENU, "CGalleryMenuState"},
      {eSTATE_RECRUIT_SCREEN, "CMenuScreen27State"},
      {eSTATE_CAFE_SCREEN, "CMenuScreen28State"},
      {eSTATE_CHARA_UPGRADE_SCREEN, "CMenuScreen29State"},
      {eSTATE_CHARA_MODEL_VIEWER, "CCharaModelViewerState"},
      {eSTATE_POST_BATTLE, "CPostBattleState"},
      {eSTATE_WAR_ENTRY, "CWarEntryState"},
      {eSTATE_SCENE_SEQUENCE, "CSceneSequenceState"},
      {eSTATE_EVENT_SCENE, "CEventSceneState"},
      {eSTATE_EVENT_PLAYER, "CEventPlayerState"},
      {eSTATE_BATTLE_CUTSCENE, "CBattleCutsceneState"},
      {eSTATE_VIEWER, "CViewerState"},
      {eSTATE_FIELD_LOAD, "CFieldLoadState"},
      {eSTATE_EXPLORATION_MENU, "CExplorationMenuState"},
      {eSTATE_EXPLORATION_FIELD_MENU, "CExplorationFieldMenuState"},
      {eSTATE_GOAL_EXPLORATION_MENU, "CGoalExplorationMenuState"},
      {eSTATE_GOAL_EXPLORATION_FIELD_MENU, "CGoalExplorationFieldMenuState"},
      {eSTATE_FIELD_RELOAD, "CFieldReloadState"},
      {eSTATE_FIELD_ENTRY, "CFieldEntryState"},
      {eSTATE_FIELD, "CFieldState"},
      {eSTATE_BACKGROUND_WAIT, "CBackgroundWaitState"},
      {eSTATE_EXPLORATION_RESULT, "CExplorationResultState"},
      {eSTATE_GOAL_EXPLORATION_RESULT, "CGoalExplorationResultState"},
      {eSTATE_BATTLE_ENTRY_DRIVER, "CBattleEntryDriverState"},
      {eSTATE_BATTLE_ENTRY_SEQUENCE, "CBattleEntrySequenceState"},
      {eSTATE_SCRIPT_PRELOAD, "CScriptPreloadState"},
      {eSTATE_STORY_SCENES, "CStoryScenesState"},
      {eSTATE_STORY_DISPATCH, "CStoryDispatchState"},
      {eSTATE_MINI_GAME_SELECT, "CMiniGameSelectState"},
      {eSTATE_MINI_GAME_LAUNCH_FIRST, "CMiniGameLaunchState"},
      {eSTATE_MINI_GAME_LAUNCH_LAST, "CMiniGameLaunchState"},
      {eSTATE_MOVIE, "CMovieState"},
      {eSTATE_SAVE_LOAD, "CSaveLoadState"},
      {eSTATE_FADE_RETURN, "CFadeReturnState"},
  };
  for (const auto& n : names) {
    const S_FLOW_STATE_INFO* info = GetFlowStateInfo(n.id);
    ASSERT_NE(info, nullptr) << n.className;
    EXPECT_STREQ(info->className, n.className) << n.id;
  }
  // The list above holds only both ends of this range; the loop covers the ids between them, which
  // share one class.
  for (u32 id = eSTATE_MINI_GAME_LAUNCH_FIRST; id <= eSTATE_MINI_GAME_LAUNCH_LAST; ++id)
    EXPECT_STREQ(GetFlowStateInfo(id)->className, "CMiniGameLaunchState") << id;
  EXPECT_EQ(GetFlowStateInfo(eSTATE_NONE), nullptr);
  // eSTATE_NONE must stay one past the last id, so a state added at the end has to move it too.
  EXPECT_EQ(kLastFlowStateId + 1, u32{eSTATE_NONE});
}

class FlowStateFactory : public FlowFixture {};

TEST_F(FlowStateFactory, UnassignedIdsAndMissingClassesYieldNull) {
  // Has no initial value: the checks rely on CreateFlowState writing it on failure as well.
  EFlowCreateResult result;
  for (u32 id : kNotStates) {
    EXPECT_EQ(CreateFlowState(id, &result), nullptr);
    EXPECT_EQ(result, EFlowCreateResult::kNotAState) << id;
  }
  // Must come before the removal below, since it sets a null creator for 48 too.
  RemoveScriptedStates();
  test::RemoveFlowStateCreator(48);  // every row has its class: one taken away
  EXPECT_EQ(CreateFlowState(48, &result), nullptr);
  EXPECT_EQ(result, EFlowCreateResult::kNotBuilt);
}

TEST_F(FlowStateFactory, AFullFlowAllocatorYieldsNull) {
  // The array alone is as large as kFlowBlockSize, so with its base the object cannot fit even in
  // an empty block.
  struct Huge : CFlowState {
    u8 bytes[kFlowBlockSize];
  };
  test::SetFlowStateCreator(3, NewFlowState<Huge>);
  EFlowCreateResult result;
  EXPECT_EQ(CreateFlowState(3, &result), nullptr);
  EXPECT_EQ(result, EFlowCreateResult::kNoMemory);
}

TEST_F(FlowStateFactory, BuiltMeansARowWithACreator) {
  RemoveScriptedStates();
  // Still built after null was set for it: null brings back the row's class, while
  // RemoveFlowStateCreator takes it away.
  EXPECT_TRUE(IsFlowStateBuilt(33));
  test::RemoveFlowStateCreator(48);
  EXPECT_FALSE(IsFlowStateBuilt(48)) << "a row without its class";
  EXPECT_FALSE(IsFlowStateBuilt(13)) << "no row";
  EXPECT_FALSE(IsFlowStateBuilt(200));
  test::SetFlowStateCreator(48, NewFlowState<CFlowState>);
  EXPECT_TRUE(IsFlowStateBuilt(48)) << "a creator a test put in";
  // Undoes both the test creator and the removal above.
  test::SetFlowStateCreator(48, nullptr);
}

// Classes that exist answer as their row says.
TEST_F(FlowStateFactory, BuiltClassesMatchTheirRows) {
  // Without this, ids 1 to 5 would build ScriptedState objects, whose answers come from scripts
  // and not from the rows.
  RemoveScriptedStates();
  for (u32 id = kFirstFlowStateId; id <= kLastFlowStateId; ++id) {
    const S_FLOW_STATE_INFO* info = GetFlowStateInfo(id);
    if (!info || !info->creator) continue;
    CFlowState* state = CreateFlowState(id);
    ASSERT_NE(state, nullptr) << id;
    EXPECT_EQ(state->NeedsAsyncLoad(), info->needsAsyncLoad) << id;
    // The cast looks at the real class, so a row whose base disagrees with the class it builds
    // fails here.
    EXPECT_EQ(dynamic_cast<CSteppedFlowState*>(state) != nullptr, info->base == eFLOW_BASE_STEPPED) << id;
    // Deleted in each round so that the flow block has room for the next state.
    delete state;
  }
}

}  // namespace
}  // namespace flowtest
