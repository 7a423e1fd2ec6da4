// From the title into the pre-battle state by the story's own request, on
// the program's start-up and main loop over the boot folder: the title's
// further mode (a scripted decide), the story dispatcher and the story
// scenes, the chapter's sequence set up through the frame's sequence set-up
// and the campaign's battle host, and the change into 14. A campaign at the
// step before the story's end reaches the ending step, and the ending 5
// saves, plays its movies and returns to the title; from there a war step
// leads the dispatcher into the battle-entry driver. Headless.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/app_window.h"
#include "game/session/boot_states.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "app/memory_blocks.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/save_request.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/war_records.h"
#include "game/data/save_file_format.h"
#include "game/data/save_files.h"
#include "game/data/system_data.h"
#include "game/menu/title/title_screen.h"
#include "platform/input.h"
#include "platform/time.h"
#include "platform/window.h"
#include "tools/fixtures/battle_entry_data.h"

namespace story_road_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kStoryDispatch = 54, kPreBattle = 14;

// What one run saw.
struct S_STORY_RUN {
  std::vector<u32> switches;  // states made, from the first 54 on
  bool decided = false;
  bool reachedPreBattle = false;
  u32 sequenceId = 0;
  u32 scenario = 0, gameMode = 0, players = 0;
  u32 chapter = 0;
  bool scenesPending = true;
  // The war the step before the further mode's won, on the title's
  // decide: its state, its value's game flag and its sub-slots.
  u32 warState = ~0u;
  bool warValueFlag = false;
  std::vector<u32> warSubSlots;
};

S_STORY_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;

// Each frame: player 1 confirms the start-up state's messages; on the title
// the further mode is decided; once 14 is current, the set-up it was given is
// noted and the window closes.
void ScriptFrame() {
  NominalFrame();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (id == kTitle && !g_FlowStateManager.IsLoading() && ++g_titleFrames == 30 && !g_run.decided) {
    static_cast<CTitleState*>(g_FlowStateManager.GetCurrentState())->Decide(CTitleScreen::kExitFurtherMode);
    g_run.decided = true;
    const S_WAR_PROGRESS& war = g_WarRecordData.m_wars[fx::kFixtureFurtherModeWar];
    g_run.warState = war.state;
    g_run.warValueFlag = IsGameFlagSet(eFLAG_WAR_VALUE + fx::kFixtureFurtherModeWarValue);
    for (u8 slot : war.subSlots) g_run.warSubSlots.push_back(slot);
  }
  if (id == kPreBattle && !g_run.reachedPreBattle) {
    g_run.reachedPreBattle = true;
    g_run.sequenceId = g_SequenceState.currentId;
    g_run.scenario = g_BattleGlobals.scenarioId;
    g_run.gameMode = g_BattleGlobals.gameMode;
    g_run.players = g_BattleGlobals.playerCount;
    g_run.chapter = g_ProgressData.m_chapter;
    g_run.scenesPending = (g_ProgressData.m_chapterFlags & kStoryScenesPending) != 0;
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
  }
}

void NoteSwitch(u32 id, u32) {
  if (id == kStoryDispatch || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class StoryRoad : public GameStart {
 protected:
  S_RUN RunStory(::test::FlowSwitchObserver onSwitch, ::test::FlowFrameObserver onFrame) {
    g_confirm = {};
    g_titleFrames = 0;
    const S_RUN run = RunNominal(dir_.File("documents"), onSwitch, onFrame);
    g_confirm.Release();
    return run;
  }
};

TEST_F(StoryRoad, TheTitlesFurtherModeReachesThePreBattleStateThroughTheStory) {
  g_run = {};
  const S_RUN run = RunStory(NoteSwitch, ScriptFrame);

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_run.decided) << "the title was reached";
  ASSERT_TRUE(g_run.reachedPreBattle) << run.err;
  // The dispatcher plays the step's (empty) scenes through 53, advances
  // again when 53 pops, and routes by the step's chapter.
  EXPECT_EQ(g_run.switches, (std::vector<u32>{54, 53, 14}));
  EXPECT_EQ(g_run.chapter, fx::kFixtureStoryStep);
  EXPECT_FALSE(g_run.scenesPending) << "53's Leave cleared the pending-story-scenes bit";
  // The chapter's sequence is the fixture's story scenario; the battle host
  // set it up as a story battle (game mode 0) of one player.
  EXPECT_EQ(g_run.sequenceId, fx::kFixtureStoryScenario);
  EXPECT_EQ(g_run.scenario, fx::kFixtureStoryScenario);
  EXPECT_EQ(g_run.gameMode, 0u);
  EXPECT_EQ(g_run.players, 1u);
  // Brought up to its step, the campaign has won the war of the step
  // before: its state 4, its value's flag, its empty sub-slots settled.
  EXPECT_EQ(g_run.warState, u32{eWAR_WON});
  EXPECT_TRUE(g_run.warValueFlag);
  EXPECT_EQ(g_run.warSubSlots, std::vector<u32>(4, u32{eSUB_SLOT_SETTLED}));
}

// ---- the story's end ----------------------------------------------------------------

// The campaign stands at the step before the story's ending: the dispatcher
// advances to the ending step, whose target opens the gallery pass of the
// system data, plays its (empty) scenes and routes to the ending 5, which
// saves the system data (the step's chapter locks achievements), plays the
// movies 0 and 1 and goes back to the title, where the system data is read
// back over a flag byte without the pass. Then the campaign stands at a war
// step: the dispatcher plays its (empty) scenes, resets the stage result,
// selects the step's war and changes to the battle-entry driver 50 in its
// saving phase (6); the war itself is not played.
constexpr u32 kEnding = 5, kMovie = 70, kSaveScreen = 71, kBattleEntryDriver = 50;
constexpr u32 kNoWar = 13;  // GetSelectedWar past the last list
struct S_ENDING_RUN {
  std::vector<std::pair<u32, u32>> switches;  // {state, p1} from the first 54 on
  bool entered = false, reloaded = false, loaded = false;
  u32 chapterAtEnding = ~0u;  // on the ending's first frame
  bool passBefore = true;     // the gallery pass on the title, before
  bool passAtEnding = false;
  bool passSaved = false;     // in the system data read back
  bool lockedAtEnding = false;
  // The war step's leg, from the title on.
  bool warStep = false, atDriver = false;
  u32 frames = 0;  // a hang guard
  u32 warBefore = 0, warAtDriver = kNoWar;
  u64 stageFlagsBefore = 0, stageFlagsAtDriver = ~u64{0};
};
S_ENDING_RUN g_ending;

void EndingFrame() {
  NominalFrame();
  if (++g_ending.frames > 20000) {
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
    return;
  }
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (id == kEnding && g_ending.chapterAtEnding == ~0u) {
    g_ending.chapterAtEnding = g_ProgressData.m_chapter;
    g_ending.lockedAtEnding = g_ProgressData.IsAchievementLockedChapter();
    g_ending.passAtEnding = (GetSystemFlagByte() & kSystemFlagGalleryPass) != 0;
  }
  if (id != kTitle || g_FlowStateManager.IsLoading()) return;
  if (!g_ending.entered && ++g_titleFrames == 30) {
    g_ending.passBefore = (GetSystemFlagByte() & kSystemFlagGalleryPass) != 0;
    g_ProgressData.SetChapter(fx::kFixtureEndingStep - 1);
    ChangeFlowState(kStoryDispatch, 0, 0, 0, 0);
    g_ending.entered = true;
    return;
  }
  if (!g_ending.entered || g_ending.reloaded) return;
  // Back on the title: the system data read back over a flag byte without
  // the pass.
  g_ending.reloaded = true;
  SetSystemFlagBits(kSystemFlagGalleryPass, false);
  std::vector<u8> transfer;
  S_SAVE_REQUEST request = RoadSaveRequest(eSAVE_REQ_LOAD_SYSTEM, &transfer);
  LoadData(request);
  g_ending.loaded = (request.result & eSAVE_RESULT_LOADED) != 0;
  g_ending.passSaved = (GetSystemFlagByte() & kSystemFlagGalleryPass) != 0;
  // The story goes on to a war (a stage result flag left from before).
  g_ending.warStep = true;
  g_ending.warBefore = g_FlowServices.progress->GetSelectedWar();
  GetStageResultState().flags |= 1;
  g_ending.stageFlagsBefore = GetStageResultState().flags;
  g_ProgressData.SetChapter(fx::kFixtureWarStep);
  ChangeFlowState(kStoryDispatch, 0, 0, 0, 0);
}

void NoteEndingSwitch(u32 id, u32 p1) {
  if (g_ending.atDriver) return;
  if (id == kStoryDispatch || !g_ending.switches.empty()) g_ending.switches.emplace_back(id, p1);
  if (id != kBattleEntryDriver || !g_ending.warStep) return;
  // The war entry reached: what the dispatcher set up for it.
  g_ending.atDriver = true;
  g_ending.warAtDriver = g_FlowServices.progress->GetSelectedWar();
  g_ending.stageFlagsAtDriver = GetStageResultState().flags;
  plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
}

TEST_F(StoryRoad, TheStoryReachesItsEndingWhichSavesPlaysItsMoviesAndReturnsToTheTitle) {
  g_ending = {};
  const S_RUN run = RunStory(NoteEndingSwitch, EndingFrame);

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_ending.entered) << "the title was reached";
  // The dispatcher plays the scenes of the step it stood at, then of the
  // ending step, through 53, and routes to the ending in its saving phase;
  // the ending's automatic save (kind -1: the system data), its two
  // movies, then the title; from the war step, its scenes, then the
  // battle-entry driver with the save before the war map (p1 6).
  const std::vector<std::pair<u32, u32>> expected = {
      {kStoryDispatch, 0}, {53, 0},        {53, 0}, {kEnding, 2}, {kSaveScreen, ~0u},           {kMovie, 0},
      {kMovie, 1},         {kTitle, 0},    {kStoryDispatch, 0},   {53, 0}, {kBattleEntryDriver, 6}};
  EXPECT_EQ(g_ending.switches, expected);
  EXPECT_EQ(g_ending.chapterAtEnding, fx::kFixtureEndingStep) << "the advance reached the ending step";
  EXPECT_TRUE(g_ending.lockedAtEnding);
  EXPECT_FALSE(g_ending.passBefore);
  EXPECT_TRUE(g_ending.passAtEnding) << "the ending step opened the gallery pass";
  // The ending's save holds it.
  ASSERT_TRUE(g_ending.reloaded);
  EXPECT_TRUE(g_ending.loaded);
  EXPECT_TRUE(g_ending.passSaved);
  // The war step's target: its war list selected over none, the stage
  // result reset (no flag of a free choice).
  ASSERT_TRUE(g_ending.atDriver);
  EXPECT_NE(g_ending.warBefore, fx::kEntryWarList);
  EXPECT_EQ(g_ending.warAtDriver, fx::kEntryWarList) << "the step's value";
  EXPECT_NE(g_ending.stageFlagsBefore, 0u);
  EXPECT_EQ(g_ending.stageFlagsAtDriver, 0u);
}

}  // namespace
}  // namespace story_road_test
