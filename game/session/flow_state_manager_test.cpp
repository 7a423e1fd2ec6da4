// Requests, the stack, refused requests, failures that end the game,
// stepped states and event entries.
#include "game/session/flow_state_manager.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "game/session/flow_test_support.h"
#include "game/data/flow_state_ids.h"

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Some tests run the whole loop through Run and read the log. Others call SwitchFlowState once to
// bring up state 1, then make requests by hand and read the manager's pending values.
class FlowRequests : public FlowFixture {};

// Both requests come from one update of state 1. The later one replaces the id and the parameters
// together, so state 3 gets 7, 8, 9, 10 and nothing of the first request remains. The previous id
// is 1, since state 2 never ran.
TEST_F(FlowRequests, SecondChangeOfAnUpdateWins) {
  g_scripts[1].onUpdate = [](ScriptedState&, int) {
    ChangeFlowState(2, 1, 1, 1, 1);
    ChangeFlowState(3, 7, 8, 9, 10);
  };
  g_scripts[3].logParams = true;
  g_scripts[3].onUpdate = QuitOnUpdate(0);
  Run();
  auto log = TakeLog();
  EXPECT_THAT(log, Contains("Enter:3(7,8,9,10)"));
  EXPECT_THAT(log, Not(Contains("Enter:2")));
  EXPECT_EQ(g_FlowStateManager.GetPreviousId(), 1u);
}

TEST_F(FlowRequests, PushWhileAReservationWaitsIsIgnored) {
  ASSERT_TRUE(g_FlowStateManager.SwitchFlowState());
  // A reservation is held as the prepared request, apart from the live one, until
  // ApplyFlowStateRequest moves it over. While it waits, the push of 3 changes neither the kind,
  // the id 2 nor the parameter 4.
  ReserveChange(2, 4, 0, 0, 0);
  PushFlowState(3, 9, 9, 9, 9);
  EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), u32{eFLOW_CHANGE});
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 2u);
  EXPECT_EQ(g_FlowStateManager.GetParameter(0), 4u);
  ApplyFlowStateRequest();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_CHANGE});
  // Once applied, a later push of the same frame replaces the change.
  PushFlowState(3);
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_PUSH});
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 3u);
}

// State 1 stays alive under state 2: it is suspended, not left, and its update count carries on,
// so update 0 pushes and update 1, the first after the resume, quits.
TEST_F(FlowRequests, PopResumesTheCoveredStateWithThePopParameters) {
  static u32 previousSeenOnResume = 0;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(2);
    if (update == 1) RequestQuit();
  };
  // Read inside Resume to show that the previous id already names the popped state by then.
  g_scripts[1].onResume = [] { previousSeenOnResume = g_FlowStateManager.GetPreviousId(); };
  g_scripts[2].onUpdate = [](ScriptedState&, int) { PopFlowState(5, 6, 7, 8); };
  Run();
  // The full order matters. State 1 is suspended before state 2 is entered, and state 2 is left,
  // then flushed and unbound, before state 1 resumes with the pop's parameters. After the update
  // that asks to quit, nothing more is drawn.
  EXPECT_THAT(TakeLog(), ElementsAre("Enter:1", "Update:1", "Wait", "Render", "Draw:1", "Wait", "Suspend:1",
                                     "Enter:2", "Update:2", "Wait", "Render", "Draw:2", "Wait", "Leave:2", "Flush",
                                     "UnbindAll", "Resume:1(5,6,7,8)", "Update:1", "Wait", "Leave:1"));
  EXPECT_EQ(previousSeenOnResume, 2u);
  EXPECT_EQ(g_FlowStateManager.GetCurrentId(), 1u);
}

// Requests that would index outside the stack or leave nothing to run end
// the game with a reason instead.
TEST_F(FlowRequests, ImpossibleRequestsEndTheGameCleanly) {
  // The same onUpdate is given to states 1, 2 and 3, so a case that moves between them tells them
  // apart by the id. The reason is a part of the quit text, not the whole of it.
  struct Case {
    const char* name;
    std::function<void(ScriptedState&, int)> onUpdate;
    const char* reason;
  };
  const Case cases[] = {
      {"pop at the bottom", [](ScriptedState&, int) { PopFlowState(); }, "pop with no state below"},
      {"change to none", [](ScriptedState&, int) { ChangeFlowState(eSTATE_NONE); }, "to no state"},
      {"push of none", [](ScriptedState&, int) { PushFlowState(eSTATE_NONE); }, "to no state"},
      // Pushes itself until the stack is full: the eleventh push is refused.
      {"eleventh push", [](ScriptedState&, int) { PushFlowState(1); }, "full flow-state stack"},
      // A pop and a push in one frame clear the id below; popping down to
      // it later would find nothing.
      {"pop onto a cleared level",
       [](ScriptedState& s, int update) {
         // Static, so the copies of this hook held by the three states share one value. State 1
         // resets it on its first update and pushes 2; state 2 then sees 0, sets it to 1 and makes
         // its pop and push; state 3 falls through to the last branch and pops.
         static int phase = 0;
         if (s.id() == 1 && update == 0) {
           phase = 0;
           PushFlowState(2);
         } else if (s.id() == 2 && phase == 0) {
           phase = 1;
           PopFlowState();
           PushFlowState(3);
         } else {
           PopFlowState();
         }
       },
       "pop with no state below"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already called SetUp once and will call TearDown once at the end, so
    // tearing down first keeps the calls paired while giving each case a fresh manager.
    TearDown();
    SetUp();
    for (u32 id : {1u, 2u, 3u}) g_scripts[id].onUpdate = c.onUpdate;
    EXPECT_EQ(Run(), 1u);
    ASSERT_NE(g_FlowStateManager.GetQuitReason(), nullptr);
    EXPECT_THAT(g_FlowStateManager.GetQuitReason(), HasSubstr(c.reason));
    // A depth of -1 is the empty stack; 0 would mean that one state is still on it.
    EXPECT_EQ(g_FlowStateManager.GetDepth(), -1) << "every stacked state was left";
  }
}

TEST_F(FlowRequests, EleventhPushKeepsTenStates) {
  g_scripts[1].onUpdate = [](ScriptedState&, int) { PushFlowState(1); };
  Run();
  auto log = TakeLog();
  // The starting state takes the first level, so pushes can add kFlowStackSize - 1 more before one
  // is refused. Equal Enter and Leave counts show that the refused push created no extra state and
  // that the quit left every level.
  EXPECT_EQ(std::count(log.begin(), log.end(), "Enter:1"), kFlowStackSize);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Leave:1"), kFlowStackSize);
}

TEST_F(FlowRequests, StatesThatCannotRunEndTheGameWithoutAFrame) {
  struct Case {
    const char* name;
    u32 id;
    std::function<void()> prepare;
    const char* reason;
  };
  // Id 48 has a table row, so the message can name its class even with the creator removed. Ids 13
  // and 74 have no row, so they are refused as not being flow states. State 2 can be created, but
  // its Enter returns false.
  const Case cases[] = {
      {"class not built", 48, [] { test::RemoveFlowStateCreator(48); },
       "flow state 48 (CExplorationResultState) has no class built yet"},
      {"unassigned id", 13, [] {}, "flow state 13 (unassigned) is not a flow state"},
      {"id above the table", 74, [] {}, "is not a flow state"},
      {"enter fails", 2, [] { g_scripts[2].enterResult = false; }, "flow state 2 failed to enter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Runs after SetUp, so the case's change is made to the freshly prepared fixture, and before
    // Run, which needs it.
    c.prepare();
    g_scripts[1].onUpdate = [id = c.id](ScriptedState&, int) { ChangeFlowState(id); };
    EXPECT_EQ(Run(), 1u);
    ASSERT_NE(g_FlowStateManager.GetQuitReason(), nullptr);
    EXPECT_THAT(g_FlowStateManager.GetQuitReason(), HasSubstr(c.reason));
    auto log = TakeLog();
    // Matters for the case where entering fails: a state whose Enter returned false must get
    // neither an update nor a draw.
    EXPECT_THAT(log, Not(Contains("Update:2")));
    EXPECT_THAT(log, Not(Contains("Draw:2")));
  }
}

TEST_F(FlowRequests, ResumeFailureEndsTheGame) {
  g_scripts[1].resumeResult = false;
  g_scripts[1].onUpdate = [](ScriptedState&, int) { PushFlowState(2); };
  g_scripts[2].onUpdate = [](ScriptedState&, int) { PopFlowState(); };
  Run();
  // The reason names state 1, the one being resumed, and not state 2, whose pop led to it.
  EXPECT_THAT(g_FlowStateManager.GetQuitReason(), HasSubstr("flow state 1 failed to resume"));
}

TEST_F(FlowRequests, HoldLevelFollowsTheStatesThatAskForIt) {
  // The level is 1 while state 2 runs and must be back at 0 by the first update of state 1 after
  // the pop. The check after Run covers the end of the game as well.
  g_scripts[2].raisesHold = true;
  g_scripts[1].onUpdate = [this](ScriptedState&, int update) {
    if (update == 0) PushFlowState(2);
    if (update == 1) {
      EXPECT_EQ(gameData_.holdLevel, 0);
      RequestQuit();
    }
  };
  g_scripts[2].onUpdate = [this](ScriptedState&, int) {
    EXPECT_EQ(gameData_.holdLevel, 1);
    PopFlowState();
  };
  Run();
  EXPECT_EQ(gameData_.holdLevel, 0);
}

TEST_F(FlowRequests, EventEntriesPushTheirSceneStates) {
  // Each row pairs its id with a kind and a value. Kinds 0, 1, 2 and 5 lead to states 34, 35, 70
  // and 37 with the value as first parameter. The caller's 42 is passed on for kinds 0 and 2 and
  // becomes 0 for 1 and 5: row 10 {0, 7} gives state 34 with 7 and 42.
  gameData_.gallery = {{10, {0, 7}}, {11, {1, 8}}, {12, {2, 9}}, {13, {5, 3}}, {14, {3, 1}}};
  struct Case {
    u32 row;
    u32 state;
    u32 p1, p2;
  };
  const Case cases[] = {{10, 34, 7, 42}, {11, 35, 8, 0}, {12, 70, 9, 42}, {13, 37, 3, 0}};
  ASSERT_TRUE(g_FlowStateManager.SwitchFlowState());
  for (const Case& c : cases) {
    // No switch runs between the rows, so each push simply replaces the pending one before it.
    PushEventEntry(c.row, 42);
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_PUSH}) << c.row;
    EXPECT_EQ(g_FlowStateManager.GetPendingId(), c.state) << c.row;
    EXPECT_EQ(g_FlowStateManager.GetParameter(0), c.p1) << c.row;
    EXPECT_EQ(g_FlowStateManager.GetParameter(1), c.p2) << c.row;
  }
  ApplyFlowStateRequest();  // nothing reserved: cancels the push
  PushEventEntry(14, 42);   // kind 3 pushes nothing
  PushEventEntry(246, 42);  // no such row
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_NONE});
}

// ---- stepped states ----

class SteppedProbe : public CSteppedFlowState {
 public:
  bool EnterStep() override {
    Log("EnterStep:" + std::to_string(GetCurrentStep()));
    return true;
  }
  // Logs the old number during a change, since the current step moves on only after LeaveStep:
  // going from 1 to 2 gives "LeaveStep:1" and then "EnterStep:2".
  void LeaveStep() override { Log("LeaveStep:" + std::to_string(GetCurrentStep())); }
  void UpdateStep(f32) override { Log("UpdateStep:" + std::to_string(GetCurrentStep())); }
  void DrawStep() override { Log("DrawStep"); }
};

class SteppedStates : public FlowFixture {
 protected:
  // One frame as the loop gives it: UI timers, then the state.
  void Frame(CSteppedFlowState* state) {
    // The timers go first so that the state sees the fade's progress in the same frame: a fade of
    // 3 frames is over for the state on the third call, not the fourth.
    ui_.Update(1.0f);
    state->Update(1.0f);
  }
};

TEST_F(SteppedStates, FadedStepWaitsForBlackThenFadesIn) {
  auto* state = new SteppedProbe;
  ASSERT_NE(state, nullptr);
  // A negative time asks for no fade, so the step changes on the next update. There is no
  // "LeaveStep" entry because no step was active yet.
  state->RequestStep(1, -1.0f);
  Frame(state);
  EXPECT_THAT(TakeLog(), ElementsAre("EnterStep:1", "UpdateStep:1"));

  ui_.fadeFrames = 3;
  // The fade out starts inside the request itself, before any frame has run.
  state->RequestStep(2, 0.5f);
  EXPECT_THAT(TakeLog(), ElementsAre("FadeOut:0.500000"));
  Frame(state);
  Frame(state);
  EXPECT_THAT(TakeLog(), ElementsAre()) << "no step update while the screen fades";
  Frame(state);
  // Once black, one update does the whole change: it starts the fade in, here 0.25 for a requested
  // 0.5, leaves step 1, enters step 2 and updates it.
  EXPECT_THAT(TakeLog(), ElementsAre("FadeIn:0.250000", "LeaveStep:1", "EnterStep:2", "UpdateStep:2"));
  // The request is used up, so the next update does not enter step 2 again.
  EXPECT_EQ(state->GetNextStep(), CSteppedFlowState::kNoStep);

  state->RequestStep(3, -1.0f);
  Frame(state);
  EXPECT_THAT(TakeLog(), ElementsAre("LeaveStep:2", "EnterStep:3", "UpdateStep:3"));
  state->Draw();
  EXPECT_THAT(TakeLog(), ElementsAre("DrawStep"));
  // The state was made here and never handed to the manager, so the test has to delete it.
  delete state;
}

TEST_F(SteppedStates, ExitAppliesTheReservedRequestOnceBlack) {
  ASSERT_TRUE(g_FlowStateManager.SwitchFlowState());
  auto* state = new SteppedProbe;
  state->RequestStep(1, -1.0f);
  Frame(state);
  // Drops the entries of the setup, so the last check sees what the exit alone logs.
  TakeLog();
  ui_.fadeFrames = 2;
  ReserveChange(5, 1, 2, 3, 4);
  state->RequestExit(0.25f);
  Frame(state);
  // The screen is still fading, so the change to state 5 is reserved but not yet live. The second
  // frame reaches black and makes it the request.
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_NONE});
  Frame(state);
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), u32{eFLOW_CHANGE});
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 5u);
  EXPECT_THAT(TakeLog(), ElementsAre("FadeOut:0.250000")) << "no step update while leaving";
  delete state;
}

TEST_F(SteppedStates, WithoutAScreenFadeNothingWaits) {
  // With no UI service the 0.5 fade is skipped: the step is entered and updated on the first
  // update, and no fade is logged.
  g_FrameServices.ui = nullptr;
  auto* state = new SteppedProbe;
  state->RequestStep(2, 0.5f);
  state->Update(1.0f);
  EXPECT_THAT(TakeLog(), ElementsAre("EnterStep:2", "UpdateStep:2"));
  delete state;
}

}  // namespace
}  // namespace flowtest
