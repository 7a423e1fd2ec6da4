// The story battle ended by its own event on the program's own start-up,
// main loop and shut-down: the title's further mode leads into the story
// battle (scenario 150, game mode 0: 54, 53, 14, 33, 15, 16, 17); with the
// story's game flag set, the battle's leave event puts the field's talk at
// player 1's leader, whose first answer posts the leave request: the
// in-battle state leaves with sequence flag bit 2 and a result record of
// type 1, the battle frame routes to the post-battle state 31, and 31 goes
// on, after its post-battle scenes (33), as its epilogue routing says (type
// 1: the stage result reset, then the battle entry driver 50, which opens
// its sequence 51). The campaign stands at a story step whose next one the
// story's flag meets: the in-battle story-step check moves to it, and as it
// names the battle's own chapter with no scenes, clears the pending scenes,
// sets the clock of day from the new step and the battle goes on.
// Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/session/adapters/in_battle.h"
#include "app/app_window.h"
#include "game/session/flow_state_manager.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_keys.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/resources/resource_lookups.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/title/title_screen.h"
#include "game/ui/menu/menu_text_box.h"
#include "platform/window.h"
#include "tools/fixtures/battle_outcome_data.h"
#include "tools/fixtures/game_folder.h"

namespace story_end_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kStoryDispatch = 54, kInBattle = 17, kPostBattle = 31, kBattleEntryDriver = 50;
constexpr u64 kSequenceLeftByStory = u64{1} << 2;

struct S_STORY_RUN {
  std::vector<u32> switches;  // from 54 on
  u32 frames = 0, battleFrames = 0, afterPostBattle = 0;
  bool decided = false;
  bool talkOffered = false;  // the field's talk prompt came up in the battle
  bool answered = false;
  // As the in-battle state left: the sequence flags and result record 1.
  bool leftByStory = false;
  u32 resultType = 0;
  u32 scenario = 0, gameMode = 5;
  // The story step the battle's flag brought: the battle frame it was seen
  // on, the clock before and after, the pending-scenes bit after.
  u32 stepFrame = 0;
  f32 clockBefore = -1.0f;
  f32 clock = -1.0f, clockStart = -1.0f, timeLimit = 0.0f, clockScale = 0.0f;
  u32 clockFrozen = 0;
  bool scenesPending = true;
};

S_STORY_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;

void CloseWindow() { talv::testing::CloseGameWindow(); }

CMenuPromptBox* TalkPrompt() {
  CFieldEventManager* manager = adapters::FieldEvents();
  CMenuPromptBox* box = manager ? manager->GetQueue().GetPromptBox() : nullptr;
  return box && box->textState == CMenuTextBox::kShown ? box : nullptr;
}

void ScriptFrame() {
  NominalFrame();
  if (++g_run.frames > 20000) return CloseWindow();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (id == kTitle && !g_FlowStateManager.IsLoading()) {
    if (++g_titleFrames == 30 && !g_run.decided) {
      static_cast<CTitleState*>(g_FlowStateManager.GetCurrentState())->Decide(CTitleScreen::kExitFurtherMode);
      g_run.decided = true;
    }
    if (g_titleFrames > 600) CloseWindow();  // back on the title: the road went wrong
    return;
  }
  if (id == kInBattle && !g_FlowStateManager.IsLoading()) {
    // The story comes to where the battle may end (a new campaign starts
    // with its flags clear); the campaign stood at the battle's story step,
    // whose next one the flag meets.
    if (++g_run.battleFrames == 1) {
      SetGameFlag(fx::kFixtureStoryLeaveFlag);
      g_ProgressData.m_chapter = fx::kFixtureBattleStoryStep;
      g_run.clockBefore = g_BattleGlobals.clock;
    }
    if (!g_run.stepFrame && g_ProgressData.m_chapter == fx::kFixtureBattleStoryStep + 1) {
      g_run.stepFrame = g_run.battleFrames;
      g_run.clock = g_BattleGlobals.clock;
      g_run.clockStart = g_BattleGlobals.clockStart;
      g_run.clockFrozen = g_BattleGlobals.clockFrozen;
      g_run.timeLimit = g_BattleGlobals.timeLimit;
      g_run.clockScale = g_BattleGlobals.clockScale;
      g_run.scenesPending = (g_ProgressData.m_chapterFlags & kStoryScenesPending) != 0;
    }
    g_run.scenario = g_BattleGlobals.scenarioId;
    g_run.gameMode = g_BattleGlobals.gameMode;
    // The player takes the talk's first answer.
    if (CMenuPromptBox* prompt = TalkPrompt(); prompt && !g_run.answered) {
      g_run.talkOffered = true;
      prompt->answer = 0;
      prompt->textState = CMenuTextBox::kClosed;
      g_run.answered = true;
    }
    g_run.leftByStory = (g_SequenceState.flags & kSequenceLeftByStory) != 0;
    g_run.resultType = g_SequenceState.results[0].type;
    return;
  }
  if (!g_run.switches.empty() && g_run.switches.back() != kPostBattle &&
      std::find(g_run.switches.begin(), g_run.switches.end(), kPostBattle) != g_run.switches.end() &&
      ++g_run.afterPostBattle == 30)
    CloseWindow();
}

void NoteSwitch(u32 id, u32) {
  if (id == kStoryDispatch || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class StoryEnd : public GameStart {};

TEST_F(StoryEnd, TheStoryBattleLeftByItsEventGoesThroughThePostBattleState) {
  g_run = {};
  g_confirm = {};
  g_titleFrames = 0;
  S_RUN run = RunFixtureNominal(dir_.File("documents"), NoteSwitch, ScriptFrame);
  g_confirm.Release();
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(g_run.scenario, fx::kFixtureStoryScenario);
  EXPECT_EQ(g_run.gameMode, 0u);
  EXPECT_TRUE(g_run.talkOffered) << "the leave event's talk never came up";
  EXPECT_TRUE(g_run.leftByStory) << "sequence flag bit 2";
  EXPECT_EQ(g_run.resultType, 1u) << "result record 1 of a kind-3 request";
  EXPECT_EQ(g_run.switches, (std::vector<u32>{54, 53, 14, 33, 15, 16, 17, kPostBattle, 33, kBattleEntryDriver, 51})) << run.err;
  // The story step moved in the battle, which went on (it left by its
  // talk, above): the pending scenes cleared, the clock of day set from the
  // new step's time code (a standing period) and the day's length reset.
  EXPECT_NE(g_run.stepFrame, 0u) << "the in-battle check never moved the step";
  EXPECT_FALSE(g_run.scenesPending);
  EXPECT_EQ(g_run.clockBefore, 0.0f);
  EXPECT_EQ(g_run.clock, fx::kFixtureBattleStoryNextTime * kClockPeriodSeconds);
  EXPECT_EQ(g_run.clockStart, g_run.clock);
  EXPECT_EQ(g_run.clockFrozen, 1u);
  EXPECT_EQ(g_run.timeLimit, 360.0f);
  EXPECT_EQ(g_run.clockScale, 1.0f / 60.0f);
}

}  // namespace
}  // namespace story_end_test
