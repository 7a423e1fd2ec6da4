// The in-field state 46 over a fake battle and a fake field host: the
// support call, the scene requests that all run through 47, the pause menus
// and the goal exploration's holds, the return from the leader switch, and
// the end of the field after its delay.
#include "game/session/states/field_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_test_support.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/in_battle_test_support.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"

namespace flowtest {
namespace {

// Answers from public fields and keeps its own log, apart from the battle fake's and the shared
// flow log. Tests set the fields between updates and compare the log, so a call added to the
// field's frame can show up in the exact comparisons below.
class CFakeFieldHost final : public IFieldHost {
 public:
  std::vector<std::string> log;
  void RefreshSupportOfficers() override { log.push_back("RefreshSupportOfficers"); }
  void DispatchFieldStartEvent() override { log.push_back("DispatchFieldStartEvent"); }
  void SetActionCameraDraws(bool enabled) override { log.push_back(enabled ? "Draws 1" : "Draws 0"); }
  bool IsEventPhaseActive() override { return decided; }
  bool TestHudStateBit() override { return hudBit; }
  bool WaitBattleEndDelay(f32) override {
    log.push_back("WaitBattleEndDelay");
    // Counts the question before comparing: waitFrames at 0 is over on the first question, and at
    // 359 on the 360th.
    return ++endWaits > waitFrames;
  }
  void UpdateEventSystemAndAi(f32) override { log.push_back("UpdateEventSystem"); }
  bool FieldEventRunning() override { return eventRunning; }
  bool AreaChangeUnderway() override { return areaChange; }
  void StepAreaChange(f32, bool snap) override { log.push_back(snap ? "StepAreaChange 1" : "StepAreaChange 0"); }
  bool GoalRequestsHeld() override { return goalHeld; }
  bool PartnerMenuAvailable() override { return partnerMenu; }
  void EndActionCameras() override { log.push_back("EndActionCameras"); }
  void SyncModelUpdates() override { log.push_back("SyncModelUpdates"); }
  void FadeOutVoiceAndEffects() override { log.push_back("FadeOutVoiceAndEffects"); }
  void RecordFieldEnd() override { log.push_back("RecordFieldEnd"); }
  bool SupportRequested() override { return supportWord; }
  bool SupportPanelIdle() override { return panelIdle; }
  bool SupportCharacterOut() override { return supportOut; }
  u32 SupportGauge() override { return gauge; }
  // Not logged; tests read the new value from the gauge field, which the next SupportGauge call
  // also returns.
  void SetSupportGauge(u32 count) override { gauge = count; }
  u32 SupportCost() override { return cost; }
  void ShowSupportGauge(u32 calls) override { log.push_back("ShowSupportGauge " + std::to_string(calls)); }
  void StepSupportPart(f32) override { log.push_back("StepSupportPart"); }
  bool SummonSupport() override {
    log.push_back("SummonSupport");
    return summonAnswer;
  }
  void DrawField2D(bool popupOpen) override { log.push_back(popupOpen ? "DrawField2D 1" : "DrawField2D 0"); }
  void QueueRenderMode(u32 layer) override { log.push_back("QueueRenderMode " + std::to_string(layer)); }
  void UpdatePadMapping() override { log.push_back("UpdatePadMapping"); }
  void UpdateViewProfile() override { log.push_back("UpdateViewProfile"); }
  void ReleaseViewProfile() override { log.push_back("ReleaseViewProfile"); }

  bool decided = false;  // a victory or a defeat is in effect
  bool hudBit = false;
  bool eventRunning = false;
  bool areaChange = false;
  bool goalHeld = false;
  bool partnerMenu = false;
  bool supportWord = false;
  bool panelIdle = true;
  bool supportOut = false;
  bool summonAnswer = true;
  u32 gauge = 0;
  u32 cost = 1000;
  u32 endWaits = 0, waitFrames = 0;
};

// Turns the flow manager's state into one string, such as "push 47(34,12,0,0)". A prepared request
// comes first and carries "reserved", which tells a request waiting for its fade from one already
// applied.
std::string FsRequest() {
  const CFlowStateManager& m = g_FlowStateManager;
  const std::string params = Params(m.GetParameter(0), m.GetParameter(1), m.GetParameter(2), m.GetParameter(3));
  const auto text = [&](u32 kind) -> std::string {
    switch (kind) {
      case eFLOW_CHANGE: return "change " + std::to_string(m.GetPendingId()) + params;
      case eFLOW_PUSH: return "push " + std::to_string(m.GetPendingId()) + params;
      case eFLOW_POP: return "pop" + params;
      default: return "none";
    }
  };
  if (m.GetPreparedKind() != eFLOW_NONE) return "reserved " + text(m.GetPreparedKind());
  return text(m.GetRequestKind());
}

class FieldStateTest : public ::testing::Test {
 protected:
  // The state under test reaches its services through globals, so each test starts them afresh and
  // points them at the fixture's own fakes. The last TakeLog empties the shared log.
  void SetUp() override {
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    test::SetFlowPreviousId(45);
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 1;
    g_FrameServices = {};
    g_FrameServices.ui = &ui;
    g_FlowServices = {};
    g_FlowServices.inBattle = &battle;
    g_FlowServices.fieldHost = &field;
    TakeLog();
  }
  // The globals point into the fixture, so they are cleared before its fakes are destroyed.
  void TearDown() override {
    g_FlowServices = {};
    g_FrameServices = {};
    g_BattleGlobals = SBattleGlobals{};
    test::ResetFlowStateManager();
    TakeLog();
  }
  // Entered, and its first update run with the screen clear.
  void Start(CFieldState& state) {
    // Tests that loop over cases reuse the globals, and a request or flag left by the last case
    // would send Enter or the updates down another path.
    g_BattleGlobals.requestId = kBattleRequestNone;
    g_BattleGlobals.flags = 0;
    ASSERT_TRUE(state.Enter(~0u, 0, 0, 0));
    // Set after Enter, which may ask for a fade-in: on a fading screen the update would return
    // before its frame step.
    ui.fadeState = IFlowUiHooks::kFadeClear;
    // The first step makes the field count as updated and sets the skip of the next request logic;
    // the second uses that skip up. The test's own step is then the first to reach the menus and
    // the support call.
    Step(state);
    Step(state);
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(state.HasUpdated());
    battle.log.clear();
    field.log.clear();
    TakeLog();
  }
  // One update and the request it left; an applied request is forgotten
  // before the next update.
  std::string Step(CFieldState& state) {
    // Only an applied request is forgotten. A reserved one has no request kind yet, so it survives
    // into the next update, as the test of the leave needs.
    if (g_FlowStateManager.GetRequestKind() != eFLOW_NONE) {
      test::ResetFlowStateManager();
      test::SetFlowStackDepth(1);
    }
    state.Update(1.0f);
    return FsRequest();
  }

  FakeUi ui;
  test::CFakeBattle battle;
  CFakeFieldHost field;
};

// Unlike the battle's frame, the field's updates and submits every player's
// view, and steps the field's event system instead of the battle's.
// A goal exploration whose stage sound layout and field event manager
// cannot be had says so on the error stream and runs without them.
TEST_F(FieldStateTest, AStepTheFieldGoesOnWithoutIsReportedAndTheFieldEnters) {
  // The event manager is asked for only in mode 3, so another mode would produce just the sound
  // message.
  g_BattleGlobals.gameMode = 3;
  battle.startBattleSoundAnswer = false;
  battle.ensureFieldEventManagerAnswer = false;
  CFieldState state;
  // Both messages come from Enter, so the capture has to begin before Start.
  testing::internal::CaptureStderr();
  Start(state);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the stage's sound layout could not be read"), std::string::npos) << said;
  EXPECT_NE(said.find("the field event manager could not be made"), std::string::npos) << said;
}

TEST_F(FieldStateTest, TheFrameProcessesEveryPlayersView) {
  CFieldState state;
  Start(state);
  battle.log.clear();
  Step(state);
  // The number is 1/60 s, the seconds of factor 1, written with six significant digits.
  EXPECT_TRUE(battle.Has("UpdatePlayerViews 0.0166667"));
  EXPECT_TRUE(battle.Has("SubmitPlayerViews"));
  EXPECT_FALSE(battle.Has("UpdateBattleView 0.0166667"));
  EXPECT_FALSE(battle.Has("SubmitRender"));
  EXPECT_FALSE(battle.Has("UpdateEventsAndAi 0.0166667"));
  // The keys, then the view profile, then the field's event system.
  std::vector<std::string> frame;
  // Only the order of these three matters here; the field's other calls in the frame are left out.
  for (const std::string& e : field.log)
    if (e == "UpdatePadMapping" || e == "UpdateViewProfile" || e == "UpdateEventSystem") frame.push_back(e);
  EXPECT_EQ(frame, (std::vector<std::string>{"UpdatePadMapping", "UpdateViewProfile", "UpdateEventSystem"}));
  // The field HUD steps after the field menu and before the second HUD.
  std::vector<std::string> huds;
  for (const std::string& e : battle.log)
    if (e.starts_with("StepFieldMenu") || e.starts_with("UpdateFieldHud") || e.starts_with("UpdateSubHud"))
      huds.push_back(e);
  EXPECT_EQ(huds, (std::vector<std::string>{"StepFieldMenu 1", "UpdateFieldHud 0.0166667", "UpdateSubHud 0.0166667"}));
  // The profile leaves the view before the battle's Leave frees it.
  field.log.clear();
  state.Leave();
  // The log was emptied just before, so this also shows that Leave asks nothing else of the field
  // host.
  EXPECT_EQ(field.log, std::vector<std::string>{"ReleaseViewProfile"});
  EXPECT_TRUE(battle.Has("Leave"));
}

TEST_F(FieldStateTest, TheSupportCallSpendsTheGaugeAndNeverGoesBelowEmpty) {
  // One row of the table: the gauge, cost and pressed buttons going in, then the gauge and the
  // calls expected after a single update.
  struct Case {
    const char* name;
    u32 gauge, cost, pressed;
    bool idle, out;
    u32 gaugeAfter;
    std::vector<std::string> calls;
    bool summoned = true;
  };
  // The shown number is the gauge divided by the cost, rounded down: 2500 / 1000 gives 2, and the
  // refunded 3500 gives 3. Pressed 0x100 is the support button.
  const Case cases[] = {
      {"below the cost", 600, 1000, 0x100, true, false, 0,
       {"ShowSupportGauge 0", "EndActionCameras", "SummonSupport"}},
      {"above it", 3500, 1000, 0x100, true, false, 2500,
       {"ShowSupportGauge 2", "EndActionCameras", "SummonSupport"}},
      {"no press: the part steps", 3500, 1000, 0, true, false, 3500, {"StepSupportPart"}},
      {"the panel busy", 3500, 1000, 0x100, false, false, 3500, {"StepSupportPart"}},
      {"a support character out", 3500, 1000, 0x100, true, true, 3500, {"StepSupportPart"}},
      {"a call that could not be used gives the gauge back", 3500, 1000, 0x100, true, false, 3500,
       {"ShowSupportGauge 2", "EndActionCameras", "SummonSupport", "ShowSupportGauge 3"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFieldState state;
    Start(state);
    // Set after Start, whose first update still runs with the previous row's button and answers
    // and may spend the gauge.
    field.supportWord = true;
    field.gauge = c.gauge;
    field.cost = c.cost;
    field.panelIdle = c.idle;
    field.supportOut = c.out;
    field.summonAnswer = c.summoned;
    battle.pressed[0] = c.pressed;
    field.log.clear();
    // The support call asks for no flow state, whether it succeeds or not.
    EXPECT_EQ(Step(state), "none");
    EXPECT_EQ(field.gauge, c.gaugeAfter);
    std::vector<std::string> calls;
    // Drops what each frame logs anyway, including the "Draws 1" that follows every step with the
    // HUD state bit clear.
    for (const std::string& e : field.log)
      if (e != "UpdateEventSystem" && e != "UpdateViewProfile" && e != "UpdatePadMapping" && e.rfind("Draws", 0) != 0)
        calls.push_back(e);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(FieldStateTest, SceneRequestsRunThroughTheBackgroundWaitAndAViewerEntryIsDropped) {
  // The columns used here are the type, the script, the movie and the event, in that order. 46 and
  // 35 are the first movie and event numbers past the limits, so they mean none.
  battle.gallery[10] = {0, 0, 46, 12, 0};   // an event scene
  battle.gallery[11] = {2, 0, 7, 35, 0};    // a movie
  battle.gallery[12] = {5, 0, 46, 35, 3};   // a viewer entry
  battle.gallery[13] = {1, 150, 46, 35, 0}; // a talk script
  struct Case {
    u32 id;
    std::string request;
  };
  // Scenes and movies name the background wait 47, with the real target as its first parameter,
  // while the talk script goes straight to 35. 246 is the empty request id, which plays the
  // cutscene 36.
  const Case cases[] = {
      {10, "push 47(34,12,0,0)"},  // the entry's event, not the request's gallery row
      {11, "push 47(70,7,0,0)"},
      {12, "none"},
      {13, "push 35(150,0,0,0)"},
      {246, "push 47(36,0,0,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CFieldState state;
    Start(state);
    // Start clears the request, so it is raised only now.
    g_BattleGlobals.requestId = c.id;
    g_BattleGlobals.flags |= eBF_REQUEST;
    // On a black screen the request is handled within one update; a clear one would only start the
    // fade-out.
    ui.fadeState = IFlowUiHooks::kFadeBlack;
    EXPECT_EQ(Step(state), c.request);
    EXPECT_EQ(g_BattleGlobals.flags & eBF_REQUEST, 0u) << "the request is done with";
  }
  // A movie with too little memory waits with the tiny step.
  CFieldState state;
  Start(state);
  // 1 MB is far below the 64 MB minimum, and the release reports success, so the movie is put off
  // instead of pushed.
  battle.largestFreeBlockAnswer = 0x100000;
  battle.releaseIdleTroopsAnswer = true;
  g_BattleGlobals.requestId = 11;
  g_BattleGlobals.flags |= eBF_REQUEST;
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  EXPECT_EQ(Step(state), "none");
  // The request flag has to stay, since the next update finds the movie again through it.
  EXPECT_NE(g_BattleGlobals.flags & eBF_REQUEST, 0u);
  // The mark outlives the tiny frame itself; only a full frame step clears it.
  EXPECT_TRUE(state.IsTinyStep());
}

TEST_F(FieldStateTest, StartOpensThePauseMenusButNotDuringAGoalFade) {
  struct Case {
    const char* name;
    u32 mode;
    u32 fade;
    u32 player;
    std::string request;
  };
  // The first parameter of the push is the index of the player who pressed, so player 2 gives 1.
  // In the last row no event or area change runs, so the update already stops at the fade check
  // that holds the field still.
  const Case cases[] = {
      {"mode 1, player 1", 1, IFlowUiHooks::kFadeClear, 0, "push 41(0,0,0,0)"},
      {"mode 2, player 2", 2, IFlowUiHooks::kFadeClear, 1, "push 41(1,0,0,0)"},
      {"mode 3", 3, IFlowUiHooks::kFadeClear, 0, "push 43(0,0,0,0)"},
      {"mode 3 while fading in", 3, IFlowUiHooks::kFadeIn, 0, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_BattleGlobals.gameMode = c.mode;
    // With the count at 1 the second player's buttons would not be looked at.
    battle.playerCountAnswer = 2;
    CFieldState state;
    Start(state);
    ui.fadeState = c.fade;
    battle.pressed[0] = battle.pressed[1] = 0;
    battle.pressed[c.player] = 0x800;
    EXPECT_EQ(Step(state), c.request);
    // Released before the next row, because the first update in Start does not skip the menus in
    // modes 1 and 2 and would open one.
    battle.pressed[c.player] = 0;
  }
}

TEST_F(FieldStateTest, ReturningFromTheLeaderSwitchKeepsTheRequest) {
  // 19 is the leader switch and 34 the event scene; both take the same branch of Resume and differ
  // only in what happens to the request id.
  for (const u32 previous : {19u, 34u}) {
    SCOPED_TRACE(previous);
    CFieldState state;
    Start(state);
    g_BattleGlobals.requestId = 12;
    // Set after Start, whose steps may reset the flow manager.
    test::SetFlowPreviousId(previous);
    ASSERT_TRUE(state.Resume(0, 0, 0, 0));
    // 12 survives the leader switch; after the scene the id is back to 246, the empty request.
    EXPECT_EQ(g_BattleGlobals.requestId, previous == 19 ? 12u : 246u);
    // Bit 11 is the scene return flag, which keeps the returning field from popping while the
    // screen is black.
    EXPECT_NE(g_BattleGlobals.flags & (u64{1} << 11), 0u);
    g_BattleGlobals.flags &= ~(u64{1} << 11);
  }
}

TEST_F(FieldStateTest, TheFieldEndsOnceTheEndWaitRunsOutThenPopsOnceBlack) {
  CFieldState state;
  Start(state);
  // Not over: no wait.
  EXPECT_EQ(Step(state), "none");
  // The end delay is not even asked about until the event system reports a decision.
  EXPECT_EQ(field.endWaits, 0u);
  field.decided = true;
  // The first 359 questions answer no. The 360th starts the fade-out, which ends the loop before
  // the count goes up, so frames stops at 359.
  field.waitFrames = 359;
  int frames = 0;
  while (frames < 400 && Step(state) == "none" && ui.fadeState == IFlowUiHooks::kFadeClear) ++frames;
  EXPECT_EQ(frames, 359) << "polled each frame until the wait ran out";
  EXPECT_EQ(ui.fadeState, IFlowUiHooks::kFadeOut);
  // Guards the index below: with fewer than two entries, size() - 2 would wrap around.
  ASSERT_GE(field.log.size(), 2u);
  EXPECT_EQ(field.log[field.log.size() - 2], "RecordFieldEnd") << "recorded while the field still runs";
  // These two are the last entries because the update that ends the field returns before its frame
  // step, which would log more.
  EXPECT_EQ(field.log.back(), "FadeOutVoiceAndEffects");
  EXPECT_EQ(std::count(field.log.begin(), field.log.end(), "RecordFieldEnd"), 1);
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  // The end of the field pops directly, without the reserved stage that leaving by a flag goes
  // through.
  EXPECT_EQ(Step(state), "pop(0,0,0,0)");
}

TEST_F(FieldStateTest, LeavingOrGivingUpPopsBehindAFade) {
  CFieldState state;
  Start(state);
  g_BattleGlobals.flags |= eBF_LEFT_EXPLORATION;
  // The flag only reserves the pop and starts the fade; the request itself is made by a later
  // update.
  EXPECT_EQ(Step(state), "reserved pop(0,0,0,0)");
  EXPECT_TRUE(state.IsRequestPending());
  // One update takes 1/60 s off a timer of 0.75 s, so neither black nor the time limit has been
  // reached.
  EXPECT_EQ(Step(state), "reserved pop(0,0,0,0)") << "the fade runs";
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  EXPECT_EQ(Step(state), "pop(0,0,0,0)");
  // The extra bit 1 lies outside the cleared set, so it shows that Leave strips only its own bits.
  g_SequenceState.flags = kSequenceFlagsClearedOnLeave | 1;
  state.Leave();
  EXPECT_TRUE(battle.Has("Leave"));
  EXPECT_EQ(g_SequenceState.flags, 1u) << "the field's sequence bits go with it";
  // TearDown does not touch the sequence state, so the test puts it back itself.
  g_SequenceState.flags = 0;
}

}  // namespace
}  // namespace flowtest

namespace flowtest {
namespace {

// Before its first update the field queues only the render mode, and only
// while the HUD state bit stands; after it the field's 2-D frame, the
// render mode below the HUD's panels while one of them is busy.
TEST_F(FieldStateTest, Draw2DQueuesTheRenderModeByTheFirstUpdateAndTheHudPanels) {
  // The four booleans are set on the fakes and flags after Enter or Start, and log is the complete
  // list of calls expected from one Draw2D.
  struct Case {
    const char* name;
    bool updated, hudBit, panelIdle, paused;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"before the first update", false, false, true, false, {}},
      {"before it, HUD bit set", false, true, true, false, {"QueueRenderMode 13"}},
      {"running", true, false, true, false, {"DrawField2D 0", "QueueRenderMode 13"}},
      {"a busy panel", true, false, false, false, {"DrawField2D 0", "QueueRenderMode 4"}},
      {"the pop-up open", true, false, true, true, {"DrawField2D 1", "QueueRenderMode 13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFieldState state;
    if (c.updated) {
      Start(state);
    } else {
      // Enter alone leaves the field without an update, the condition under which Draw2D holds
      // back.
      ASSERT_TRUE(state.Enter(~0u, 0, 0, 0));
    }
    // Set after Start, because with the HUD state bit up its two updates would not count and its
    // assertion would fail.
    field.hudBit = c.hudBit;
    field.panelIdle = c.panelIdle;
    if (c.paused) g_BattleGlobals.flags |= eBF_PAUSED;
    field.log.clear();
    battle.log.clear();
    state.Draw2D();
    EXPECT_EQ(field.log, c.log);
    // The battle's own 2-D frame must not be drawn as well.
    EXPECT_TRUE(std::none_of(battle.log.begin(), battle.log.end(),
                             [](const std::string& e) { return e.rfind("Draw2D", 0) == 0; }));
    g_BattleGlobals.flags = 0;
    // Put back for the next row, whose Start needs the bit clear.
    field.hudBit = false;
    field.panelIdle = true;
  }
}

// The 3-D frame is the battle's with the field's differences, and only
// after the first update.
TEST_F(FieldStateTest, DrawTakesTheFieldsThreeDFrameAfterTheFirstUpdate) {
  // Entered but never updated, so its Draw asks nothing of the battle.
  CFieldState waiting;
  ASSERT_TRUE(waiting.Enter(~0u, 0, 0, 0));
  battle.log.clear();
  waiting.Draw();
  EXPECT_FALSE(battle.Has("Draw3D field"));
  CFieldState running;
  Start(running);
  battle.log.clear();
  running.Draw();
  // The battle fake logs this text for Draw3D with true, the field's variant, and the check after
  // it rules out the plain one.
  EXPECT_TRUE(battle.Has("Draw3D field"));
  EXPECT_FALSE(battle.Has("Draw3D"));
}

// The HUD's notice is the battle's: a start press opens it in the pop-up
// and pauses, otherwise the notice part steps; the views are bound again
// either way.
TEST_F(FieldStateTest, TheHudNoticeOpensOnStartOrStepsAndRebindsTheViews) {
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed);
    CFieldState state;
    Start(state);
    // Any nonzero word sends the update to the notice instead of the pause menus.
    battle.hudNoticeWordAnswer = 1;
    battle.hudNoticeEntryAnswer = 7;
    battle.pressed[0] = pressed ? 0x800 : 0;
    battle.log.clear();
    // While a notice is up, the start press goes to the notice, so no pause menu is pushed even in
    // the pressed round.
    EXPECT_EQ(Step(state), "none");
    EXPECT_EQ(battle.Has("StepHudNotice 1"), !pressed);
    // The 7 is the notice entry set above, handed on to the pop-up.
    EXPECT_EQ(battle.Has("ShowPopup 0 7"), pressed);
    EXPECT_EQ((g_BattleGlobals.flags & eBF_PAUSED) != 0, pressed);
    EXPECT_TRUE(battle.Has("BindBattleViews"));
    // The notice and the button are taken back so that the next round's Start runs an ordinary
    // field.
    battle.hudNoticeWordAnswer = 0;
    battle.pressed[0] = 0;
    g_BattleGlobals.flags = 0;
  }
}

}  // namespace
}  // namespace flowtest
