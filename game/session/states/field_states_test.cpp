// The exploration road's states 39, 45 and 47 one frame at a time over a
// fake field road and battle road: the routing of 39 after the field, the
// entry steps of 45 and the wait of 47.
#include "game/session/states/field_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "app/pad_input.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/session/states/field_road_test_support.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

// Turns the manager's pending request into text such as "change 50(1,0,0,1)", so that a test
// compares kind, target and parameters at once. A pop has no target and shows its parameters
// alone.
std::string FieldRequest() {
  const CFlowStateManager& m = g_FlowStateManager;
  const std::string params = Params(m.GetParameter(0), m.GetParameter(1), m.GetParameter(2), m.GetParameter(3));
  switch (m.GetRequestKind()) {
    case eFLOW_CHANGE: return "change " + std::to_string(m.GetPendingId()) + params;
    case eFLOW_PUSH: return "push " + std::to_string(m.GetPendingId()) + params;
    case eFLOW_POP: return "pop" + params;
    default: return "none";
  }
}

// Drives one state directly, without the manager's own loop: the fakes log the calls they receive,
// and a test compares that log and the pending request after each update.
class FieldRoadStep : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh(6);
    g_FrameServices = {};
    g_FrameServices.ui = &ui;
    g_FlowServices = {};
    // The general fakes go in first, then the battle and field roads add theirs to the same table.
    s_flowFakes.Install(&g_FlowServices);
    battle.Install(&g_FlowServices);
    field.Install(&g_FlowServices);
    LogFieldSound(s_flowFakes.sound);
    // These hooks write to the common log, which lets a test check the order of sounds and caption
    // calls against the road calls.
    s_flowFakes.sound.playSe = [](u32 id) { Log("Se:" + std::to_string(id)); };
    s_flowFakes.campaignScreens.stepCaptionBar = [](f32) { Log("CaptionStep"); };
    s_flowFakes.campaignScreens.drawCaptionBar = [](u32 layer) { Log("CaptionDraw:" + std::to_string(layer)); };
    g_PadInput[0].pressed = 0;
    // Drops whatever the set-up logged, since the tests compare whole logs.
    TakeLog();
  }
  void TearDown() override {
    // The tables point at members of this fixture and have to be emptied before those are
    // destroyed.
    g_FlowServices = {};
    g_FrameServices = {};
    g_PadInput[0].pressed = 0;
    test::ResetFlowStateManager();
    TakeLog();
  }
  // A manager with one state below the one driven, `previous` the id left last.
  static void Fresh(u32 previous) {
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    test::SetFlowPreviousId(previous);
  }
  // Resets the manager before each update, so the returned request comes from this update alone.
  // The default of 46 makes it look as if the field was the state left last.
  template <class State>
  std::string Step(State& state, u32 previous = 46) {
    Fresh(previous);
    state.Update(1.0f);
    return FieldRequest();
  }

  FakeUi ui;
  FakeBattleRoad battle;
  FakeFieldRoad field;
};

// ---- 39 --------------------------------------------------------------------

TEST_F(FieldRoadStep, FieldLoadPushesTheMenuOrUnloadsAnAbandonedField) {
  {
    CFieldLoadState state;
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"FadeIn:0.000000", "IndicatorReset"}));
    EXPECT_TRUE(state.Load(40, 0, 0, 0));
    Fresh(32);
    EXPECT_TRUE(state.Enter(40, 0, 0, 0));
    EXPECT_EQ(FieldRequest(), "push 40(0,0,0,0)");
    // LoadField as the sole entry also shows that Enter did not unload a field it is going to use.
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"LoadField"});
  }
  // A failure without the abandoned bit fails the load (the game ends).
  field.loadResult = false;
  {
    CFieldLoadState state;
    EXPECT_FALSE(state.Load(40, 0, 0, 0));
  }
  // With it the load passes, nothing is pushed, the field is unloaded and
  // the first update goes to the title.
  field.loadFailureStatus = IFlowFieldRoad::kStatusAbandoned;
  {
    CFieldLoadState state;
    EXPECT_TRUE(state.Load(40, 0, 0, 0));
    Fresh(32);
    TakeLog();
    EXPECT_TRUE(state.Enter(40, 0, 0, 0));
    EXPECT_EQ(FieldRequest(), "none");
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"UnloadField"});
    // The update leaves by the abandoned test, before the previous id is looked at.
    EXPECT_EQ(Step(state, 32), "change 6(0,0,0,0)");
  }
  // A build without a field: the same road back to the title.
  g_FlowServices.fieldRoad = nullptr;
  // The services that come with the field road are removed with it; the state must reach the title
  // without touching them.
  g_FlowServices.fieldGlobals = nullptr;
  g_FlowServices.fieldCampaign = nullptr;
  g_FlowServices.fieldOnline = nullptr;
  g_FlowServices.fieldSound = nullptr;
  {
    CFieldLoadState state;
    EXPECT_TRUE(state.Load(40, 0, 0, 0));
    Fresh(32);
    EXPECT_TRUE(state.Enter(40, 0, 0, 0));
    EXPECT_EQ(FieldRequest(), "none");
    EXPECT_EQ(Step(state, 32), "change 6(0,0,0,0)");
  }
}

TEST_F(FieldRoadStep, FieldLoadRoutesByWhatCameBackAndHowTheFieldEnded) {
  // The numbers up to savedWar feed the manager and the fake field; request and calls are the
  // exact outcome of one update.
  struct Case {
    const char* name;
    u32 previous;
    u32 mode;
    u64 flags;
    u32 result;
    u8 kind;
    u32 war;
    u32 savedWar;
    std::string request;
    std::vector<std::string> calls;
  };
  // Flag 0x1000 stands for a field that was left and 0x2000 for one given up, while 0x4000 changes
  // no route. A saved war of 13 lies just above the last valid war 12, so the rows with 12 and 13
  // test both sides of that limit.
  const Case cases[] = {
      {"menu cancelled, mode 1", 40, 1, 0, 8, 0, 0, 13, "change 50(1,0,0,0)", {}},
      {"menu cancelled, mode 2", 40, 2, 0, 8, 0, 0, 13, "change 50(1,0,0,1)", {}},
      {"goal menu cancelled, mode 3", 42, 3, 0, 8, 0, 0, 13, "change 50(1,0,2,0)", {}},
      {"menu cancelled, mode 0: nothing", 40, 0, 0, 8, 0, 0, 13, "none", {}},
      {"back from the reload", 44, 1, 0, 8, 0, 0, 13, "change 6(0,0,0,0)", {}},
      {"back from a failed entry", 45, 1, 0, 8, 0, 0, 13, "change 6(0,0,0,0)", {}},
      {"result 5", 46, 1, 0, 5, 0, 0, 13, "change 6(0,0,0,0)", {}},
      {"the player left", 46, 1, 0x1000, 8, 0, 0, 13, "change 6(0,0,0,0)", {}},
      {"completed, mode 1", 46, 1, 0, 8, 0, 0, 13, "change 48(0,0,0,0)", {}},
      {"completed, mode 2", 46, 2, 0, 8, 0, 0, 13, "change 48(0,0,0,0)", {}},
      {"completed goal, mode 3", 46, 3, 0x4000, 0, 0, 0, 13, "change 49(0,0,0,0)", {}},
      {"completed, mode 0: nothing", 46, 0, 0, 8, 0, 0, 13, "none", {}},
      {"given up, pending kind 1",
       46, 1, 0x2000, 8, 1, 0x10004, 13, "change 50(1,0,0,0)",
       {"Restore", "ResetStageResult", "SelectWar:4"}},
      {"given up, pending kind 2",
       46, 1, 0x2000, 8, 2, 7, 13, "change 50(1,0,0,1)",
       {"Restore", "ResetStageResult", "StageResultFlag:1", "SelectWar:7"}},
      {"given up, pending kind 3 with a saved war",
       46, 3, 0x2000, 8, 3, 0, 12, "change 50(1,6,2,0)",
       {"Restore", "ResetStageResult", "SelectWar:12"}},
      {"given up, pending kind 3 without one", 46, 3, 0x2000, 8, 3, 0, 13, "change 50(1,6,2,0)",
       {"Restore", "ResetStageResult"}},
      {"given up, nothing pending: waits", 46, 1, 0x2000, 8, 0, 0, 13, "none", {"Restore"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field.gameMode = c.mode;
    field.flags = c.flags;
    field.result = c.result;
    field.pendingKind = c.kind;
    field.pendingWar = c.war;
    field.savedWar = c.savedWar;
    CFieldLoadState state;
    // Discards the constructor's fade and indicator entries, so that the calls compared below
    // belong to the update.
    TakeLog();
    EXPECT_EQ(Step(state, c.previous), c.request);
    EXPECT_EQ(TakeLog(), c.calls);
  }
}

TEST_F(FieldRoadStep, FieldLoadWaitsForTheBackgroundReadsAndMarksAnOnlineField) {
  CFieldLoadState state;
  Fresh(46);
  TakeLog();
  ASSERT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"ProgressReset:0", "QueueUnloadJob", "FadeIn:0.250000"}));
  // Two busy frames hold two updates, each of which steps the indicator; the third one routes.
  field.busyFrames = 2;
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"IndicatorStep", "IndicatorStep"}));
  field.onlineStatus = IFlowFieldOnline::kOnlineActive;
  EXPECT_EQ(Step(state), "change 48(0,0,0,0)");
  // 131072 is 0x20000, the bit set for a finished online field; it comes in the same update as the
  // change to 48.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"OnlineBits:131072"});
  // Over the field it left, it draws no indicator.
  field.busyFrames = 5;
  // Two draws with reads still running, but a single indicator entry: the one with 46 as previous
  // id stays silent.
  Fresh(46);
  state.Draw2D();
  Fresh(40);
  state.Draw2D();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"IndicatorDraw:13"});
  state.Leave();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"ClearResume"});
}

// ---- 45 --------------------------------------------------------------------

TEST_F(FieldRoadStep, FieldEntryRunsItsStepsInOrderOneAFrame) {
  // Keeps indicator steps and draws out of the log, which is compared entry by entry.
  ui.hasIndicator = false;
  CFieldEntryState state;
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"IndicatorReset", "ProgressReset:0", "OpenLoadScreen:0"}));
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"FadeIn:0.250000"});
  // A page makes step 5 wait for a button, and the counts below give steps 1 and 3 something to
  // wait for.
  battle.hasPage = true;
  battle.progressCount = 100;
  battle.fullAfter = 1;
  battle.loadCommands = 2;
  field.jobFrames = 1;
  std::vector<u32> steps;
  // The cap of 14 frames ends the loop if a step hangs, and the comparison of the steps then fails
  // instead of the test running on.
  for (int frame = 0; frame < 14 && state.GetStep() < 7; ++frame) {
    // Step 5 is reached in frame 7 and shows its caption in frame 8. The press in frame 9 ends it,
    // which accounts for the two CaptionStep entries.
    if (frame == 9) g_PadInput[0].pressed = DecideButtonMask;
    EXPECT_NE(Step(state), "pop(0,0,0,0)");
    steps.push_back(state.GetStep());
  }
  // Step 0 queues the second contents half, whose read holds one frame; the
  // bar fills a frame later; two load commands; the caption waits for a press.
  EXPECT_EQ(steps, (std::vector<u32>{1, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7}));
  // 4294967295 is ~0u as a decimal, the first parameter the entry passes to the field.
  EXPECT_EQ(FieldRequest(), "change 46(4294967295,0,0,0)");
  const std::vector<std::string> log = TakeRoadLog(true);
  const std::vector<std::string> expected = {
      "SetUpPlayers", "QueueContents:0", "PreparePlayerModels", "SetUpField", "KickLoads",       "KickLoads",
      "Caption:74",   "Se:6",            "CaptionStep",         "CaptionStep", "Se:1", "Backup",
      "FadeOut:0.250000"};
  EXPECT_EQ(log, expected);
  // Once black only the request is applied.
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(TakeRoadLog(true), std::vector<std::string>{});
  state.Leave();
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"CloseLoadScreen"});
}

TEST_F(FieldRoadStep, FieldEntryWithoutAPageOrOnResumeSkipsTheCaptionAndTheBackups) {
  ui.hasIndicator = false;
  // With the resume mark set, step 6 must leave out the Backup entry seen in the full run above.
  field.resume = true;
  CFieldEntryState state;
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  // Nothing is set to wait here, so steps 0 to 4 take one update each and five updates end at step
  // 5.
  for (int frame = 0; frame < 5; ++frame) Step(state);
  ASSERT_EQ(state.GetStep(), 5u);
  TakeLog();
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(state.GetStep(), 6u) << "a page-less load screen passes step 5 in one update";
  EXPECT_FALSE(state.IsCaptionShown());
  EXPECT_EQ(Step(state), "change 46(4294967295,0,0,0)");
  EXPECT_EQ(TakeRoadLog(true), std::vector<std::string>{"FadeOut:0.250000"}) << "a resumed field keeps its backups";
}

TEST_F(FieldRoadStep, FieldEntryPopsAFailedSetUpAndReportsItOnline) {
  ui.hasIndicator = false;
  // The same failure runs once offline and once with flag 8, which counts as online, so the sole
  // difference is the reported error.
  for (const u64 flags : {u64{0}, u64{8}}) {
    SCOPED_TRACE(flags);
    field.flags = flags;
    battle.setUpFieldResult = false;
    // The failed set-up leaves its bit in the shared fake; without this reset the second pass
    // would pop on its first update.
    field.status = 0;
    CFieldEntryState state;
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    Step(state);
    Step(state);
    // The third update runs step 2, which marks the failure but requests nothing. The pop comes
    // with the fourth, before step 3 can kick any loads.
    EXPECT_EQ(Step(state), "none");
    EXPECT_EQ(state.GetStep(), 3u);
    TakeLog();
    EXPECT_EQ(Step(state), "pop(0,0,0,0)");
    const std::vector<std::string> report = {"NetError:" + std::to_string(field_road::kOnlineError)};
    // Offline the list must be empty; online it holds one error entry.
    EXPECT_EQ(TakeRoadLog(false), flags ? report : std::vector<std::string>{});
  }
}

TEST_F(FieldRoadStep, FieldEntryOnlineSendsReadyAndWaitsForThePeers) {
  ui.hasIndicator = false;
  struct Case {
    const char* name;
    u32 status;
    std::vector<std::string> calls;
  };
  // The guest reports ready while still in step 3, the host sends its message after the players
  // are ready. The lists differ in that last call alone.
  const Case cases[] = {
      {"guest", 0, {"KickLoads", "LocalReady", "SendReady"}},
      {"host", IFlowFieldOnline::kOnlineHost, {"KickLoads", "LocalReady", "SendReadyMessage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field.flags = IFlowFieldGlobals::kFlagOnlineBattle;
    field.onlineStatus = c.status;
    // Two tests for readiness fail before one succeeds, and the count is set anew for each case.
    field.peerReadyAfter = 2;
    CFieldEntryState state;
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    for (int frame = 0; frame < 3; ++frame) Step(state);
    ASSERT_EQ(state.GetStep(), 3u);
    TakeLog();
    // The first of these updates finishes the loads and enters step 4, the next two find the peers
    // not ready. The seventh update overall moves on to step 5.
    Step(state);
    Step(state);
    Step(state);
    EXPECT_EQ(state.GetStep(), 4u) << "the peers are not ready yet";
    Step(state);
    EXPECT_EQ(state.GetStep(), 5u);
    // One entry of each call proves that waiting in step 4 does not send the ready messages again.
    EXPECT_EQ(TakeRoadLog(false), c.calls);
  }
}

// ---- 47 --------------------------------------------------------------------

TEST_F(FieldRoadStep, BackgroundWaitChangesToItsTargetOnceNoReadRuns) {
  CBackgroundWaitState state;
  ASSERT_TRUE(state.Enter(36, 0, 1, 1));
  field.busyFrames = 2;
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(Step(state), "none");
  // The first value given to Enter becomes the target and the other three its leading parameters,
  // with a 0 behind them.
  EXPECT_EQ(Step(state), "change 36(0,1,1,0)");
  // Over a battle, with no field road, the battle road's jobs count.
  g_FlowServices.fieldRoad = nullptr;
  // Everything that belongs to the field road goes too, which leaves the battle road as the one
  // source of running jobs.
  g_FlowServices.fieldGlobals = nullptr;
  g_FlowServices.fieldCampaign = nullptr;
  g_FlowServices.fieldOnline = nullptr;
  g_FlowServices.fieldSound = nullptr;
  // One job frame holds the first update, and the second changes to 70 with the 5 as first
  // parameter.
  battle.jobFrames = 1;
  CBackgroundWaitState battleWait;
  ASSERT_TRUE(battleWait.Enter(70, 5, 0, 0));
  EXPECT_EQ(Step(battleWait), "none");
  EXPECT_EQ(Step(battleWait), "change 70(5,0,0,0)");
}

}  // namespace
}  // namespace flowtest
