// The battle road's states 14, 15, 16 and 31 one frame at a time over a fake
// battle road (the requests they make, the steps they take), and the whole
// road on the game loop: 14, 33, 15, 16, 17 and back out through 15.
#include "game/session/states/battle_road_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/data/flow_state_ids.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

// Read by the fake battle data at each call, so a test sets it before the update that should see
// it. It is a global because the hook is a lambda without captures.
u32 g_carriedFieldEvents = 0;

// The request the manager holds, as text ("none" without one).
std::string HeldRequest() {
  const CFlowStateManager& m = g_FlowStateManager;
  // The four parameters follow the state id in brackets, so a change to 15 with 16 reads "change
  // 15(16,0,0,0)". A pop names no state and shows its parameters alone.
  const std::string params = Params(m.GetParameter(0), m.GetParameter(1), m.GetParameter(2), m.GetParameter(3));
  switch (m.GetRequestKind()) {
    case eFLOW_CHANGE: return "change " + std::to_string(m.GetPendingId()) + params;
    case eFLOW_PUSH: return "push " + std::to_string(m.GetPendingId()) + params;
    case eFLOW_POP: return "pop" + params;
    default: return "none";
  }
}

// The sound and caption hooks each write one log entry, which lets the tests compare calls and
// their order as plain strings. The field event hook logs nothing and only hands back the global
// above.
void InstallFlowCalls() {
  s_flowFakes.sound.playSe = [](u32 id) { Log("Se:" + std::to_string(id)); };
  s_flowFakes.campaignScreens.stepCaptionBar = [](f32) { Log("CaptionStep"); };
  s_flowFakes.campaignScreens.drawCaptionBar = [](u32 layer) { Log("CaptionDraw:" + std::to_string(layer)); };
  s_flowFakes.battleData.savedFieldEventCount = [] { return g_carriedFieldEvents; };
}

// One state driven by hand on a manager with one state below it; each
// Fresh() forgets the last request.
class BattleRoadStep : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    g_FrameServices = {};
    g_FrameServices.ui = &ui;
    g_FrameServices.gameData = &gameData;
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    road.Install(&g_FlowServices);
    InstallFlowCalls();
    g_carriedFieldEvents = 0;
    ASSERT_TRUE(InitSequenceState());
    // An id of no special meaning that has to turn up as the second parameter of the scene
    // sequence pushes, as in "push 33(6,77,0,0)".
    g_SequenceState.currentId = 77;
    g_PadInput[0].pressed = 0;
    // Empties the log so that a test's first TakeLog holds only what the test itself caused.
    TakeLog();
  }
  void TearDown() override {
    // The services, pad and sequence state are globals that outlive the fixture, so they are put
    // back before its fakes are destroyed.
    g_FlowServices = {};
    g_FrameServices = {};
    g_PadInput[0].pressed = 0;
    ASSERT_TRUE(InitSequenceState());
    test::ResetFlowStateManager();
    TakeLog();
  }
  static void Fresh() {
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
  }
  // The request of one update, forgotten afterwards.
  template <class State>
  std::string Step(State& state) {
    // The reset comes before the update, so the request is still held when this returns. The
    // pre-battle test relies on that to see whether it was a push.
    Fresh();
    state.Update(1.0f);
    return HeldRequest();
  }

  FakeUi ui;
  FakeGameData gameData;
  FakeBattleRoad road;
};

// ---- 14 --------------------------------------------------------------------

TEST_F(BattleRoadStep, PreBattleOffersTheSaveOnlyWithoutCarriedFieldEventsAndWithTheDataReady) {
  struct Case {
    const char* name;
    u32 firstStep;
    u32 carried;
    bool dataReady;
    std::vector<std::string> requests;  // one an update; a push is resumed
  };
  // The requests in road order: the save screen in mode 3, the scene sequence in mode 6 for
  // sequence 77, and the battle frame with the state it is to push.
  const std::string save = "push 71(3,0,0,0)", scenes = "push 33(6,77,0,0)", frame = "change 15(16,0,0,0)";
  // Starting at step 0 and skipping the save costs one update that requests nothing, hence the
  // "none" in front of the scenes. Starting at step 1 has no such gap.
  const Case cases[] = {
      {"p1 1 skips the offer", 1, 0, true, {scenes, frame}},
      {"p1 1 with the data ready still skips it", 1, 0, true, {scenes, frame}},
      {"carried-over field events skip it", 0, 2, true, {"none", scenes, frame}},
      {"data not ready skips it", 0, 0, false, {"none", scenes, frame}},
      {"otherwise the save screen first", 0, 0, true, {save, scenes, frame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_carriedFieldEvents = c.carried;
    road.dataReady = c.dataReady;
    CPreBattleState state;
    ASSERT_TRUE(state.Enter(c.firstStep, 0, 0, 0));
    std::vector<std::string> seen;
    for (size_t i = 0; i < c.requests.size(); ++i) {
      seen.push_back(Step(state));
      // Stands in for the pushed state popping back. Without the Resume the step would not move,
      // and the next update would make the same push again.
      if (g_FlowStateManager.GetRequestKind() == eFLOW_PUSH) {
        ASSERT_TRUE(state.Resume(0, 0, 0, 0));
      }
    }
    EXPECT_EQ(seen, c.requests);
  }
}

TEST_F(BattleRoadStep, PreBattleIgnoresAResumeItDidNotAskFor) {
  CPreBattleState state;
  // Both step fields start at kIdle, so neither a Resume nor an Update does anything before Enter.
  EXPECT_EQ(state.GetStep(), CPreBattleState::kIdle);
  EXPECT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_EQ(Step(state), "none") << "a state never entered does nothing";
  ASSERT_TRUE(state.Enter(1, 0, 0, 0));
  // Enter has set the step but no push has recorded a next one, so this Resume has to leave step 1
  // alone.
  EXPECT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_EQ(state.GetStep(), 1u);
}

// ---- 15 --------------------------------------------------------------------

TEST_F(BattleRoadStep, BattleFrameLoadsPushesTheLoadAndUnloadsWhenItComesBack) {
  {
    CBattleFrameState state;
    // These two entries come from the constructor alone, before Load is called.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"FadeIn:0.000000", "IndicatorReset"}));
    EXPECT_TRUE(state.Load(16, 0, 0, 0));
    Fresh();
    EXPECT_TRUE(state.Enter(16, 0, 0, 0));
    EXPECT_EQ(HeldRequest(), "push 16(0,0,0,0)");
    EXPECT_TRUE(state.Resume(0, 0, 0, 0));
    state.Leave();
    // One log covers Load, Enter, Resume and Leave in that order. Enter adds nothing to it, since
    // its push shows up only as the held request.
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{"PreloadCommon", "UnloadBattle", "ClearResumeFromSave", "LoadHold:0"}));
  }
  struct Case {
    const char* name;
    u8 failureStatus;
    bool loads;
  };
  const Case cases[] = {
      {"a failed preload ends the game", 0, false},
      {"unless the battle data are missing", IFlowBattleRoad::kStatusDataMissing, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed preload in the previous row may have left its status bit, so each row starts from a
    // clear status.
    road.status = 0;
    road.preloadResult = false;
    road.preloadFailureStatus = c.failureStatus;
    CBattleFrameState state;
    EXPECT_EQ(state.Load(16, 0, 0, 0), c.loads);
    // A false Load ends the row, as the state is entered only after a load that succeeded.
    if (!c.loads) continue;
    Fresh();
    TakeLog();
    EXPECT_TRUE(state.Enter(16, 0, 0, 0));
    EXPECT_EQ(HeldRequest(), "none") << "nothing to load";
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"UnloadBattle"});
    EXPECT_EQ(Step(state), "change 6(0,0,0,0)") << "missing data go back to the title whatever the flags";
  }
  g_FlowServices.battleRoad = nullptr;
  // The constructor tests the load screen pointer before using it, so the state can still be built
  // with these services gone and Load is what reports the failure.
  g_FlowServices.loadScreen = nullptr;
  g_FlowServices.battleMusic = nullptr;
  g_FlowServices.progress = nullptr;
  CBattleFrameState state;
  EXPECT_FALSE(state.Load(16, 0, 0, 0)) << "no battle in the build";
}

TEST_F(BattleRoadStep, BattleFrameRoutesOnceByTheEntryAndTheSequenceFlags) {
  // The flag that the gallery and model viewer routes add, written as a plain bit so that the
  // expected flags do not lean on the constant under test.
  constexpr u64 kBit43 = 1ull << 43;
  // Each entry is a kind and an id. Kind 1 goes to the event player and kind 0 to the event scene,
  // while kind 2 has no route. Index 200, used below, is left unfilled.
  gameData.gallery[5] = {1, 40};
  gameData.gallery[6] = {0, 3};
  gameData.gallery[7] = {2, 9};
  struct Case {
    const char* name;
    u8 status;
    u32 entry;
    u64 flags;
    bool storyPending;
    int loadCommands;
    std::string request;
    u64 flagsAfter;
    std::vector<std::string> log;
  };
  const std::vector<std::string> none;
  // Rows that set several conditions at once pin down the order. Missing data wins over a pending
  // story and flags 0x1C, and leaves those flags alone. A gallery entry wins over bit 2. Bit 2
  // wins over bit 0, and 0x5 comes out unchanged because the post-battle state still needs it.
  // With 0x9, bit 0 goes to the title and only 0x8 remains.
  const Case cases[] = {
      {"missing data", IFlowBattleRoad::kStatusDataMissing, 246, 0x1C, true, 0, "change 6(0,0,0,0)", 0x1C, none},
      {"entry of type 1", 0, 5, 0x4, false, 0, "change 35(40,0,0,0)", 0x4, none},
      {"entry of type 0", 0, 6, 0, false, 0, "change 34(3,0,0,0)", 0, none},
      {"entry of another type", 0, 7, 0, false, 0, "none", 0, none},
      {"entry outside the gallery", 0, 200, 0, false, 0, "none", 0, none},
      {"bit 2", 0, 246, 0x4 | 0x1, false, 0, "change 31(0,0,0,0)", 0x5, none},
      {"pending story", 0, 246, 0x1, true, 0, "change 31(0,0,0,0)", 0x1, none},
      {"bit 0 with a queued load", 0, 246, 0x1 | 0x8, false, 2, "change 6(0,0,0,0)", 0x8,
       {"LoadHold:1", "ClearLoadQueue"}},
      {"bit 0, queue empty", 0, 246, 0x1, false, 0, "change 6(0,0,0,0)", 0, {"LoadHold:1"}},
      {"bit 3", 0, 246, 0x8 | 0x10, false, 0, "change 26(0,54,0,0)", 0x10 | kBit43, none},
      {"bit 4", 0, 246, 0x10, false, 0, "change 30(0,54,0,0)", kBit43, none},
      {"nothing", 0, 246, 0, false, 0, "change 6(0,0,0,0)", 0, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    road.status = c.status;
    road.storyPending = c.storyPending;
    road.loadCommands = c.loadCommands;
    battle_road::PostBattleGalleryEntry() = c.entry;
    g_SequenceState.flags = c.flags;
    CBattleFrameState state;
    // Drops the fade and indicator entries of the constructor, so the log compared below comes
    // from the one update.
    TakeLog();
    EXPECT_EQ(Step(state), c.request);
    EXPECT_EQ(g_SequenceState.flags, c.flagsAfter);
    EXPECT_EQ(battle_road::PostBattleGalleryEntry(), battle_road::kNoGalleryEntry) << "the entry plays once";
    EXPECT_EQ(TakeLog(), c.log);
  }
}

// ---- 16 --------------------------------------------------------------------

class BattleLoadStep : public BattleRoadStep {
 protected:
  // A loaded and entered state.
  void Start(CBattleLoadState& state) {
    // ASSERT_TRUE can only be used in a function returning void, so the state is built by the
    // caller and passed in by reference.
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    Fresh();
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    // Drops the entries of the constructor, Load and Enter; what the tests read afterwards comes
    // from the updates.
    TakeLog();
  }
  // The step after each of `frames` updates.
  std::vector<u32> Steps(CBattleLoadState& state, int frames) {
    // A number that repeats is a frame in which the state waited, so the list shows both the order
    // of the steps and the length of each wait.
    std::vector<u32> steps;
    for (int i = 0; i < frames; ++i) {
      Step(state);
      steps.push_back(state.GetStep());
    }
    return steps;
  }
};

TEST_F(BattleLoadStep, StepsRunInOrderAtMostOneAFrameAndChangeToTheBattle) {
  CBattleLoadState state;
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"IndicatorReset", "ProgressReset:0", "OpenLoadScreen:1"}));
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  Fresh();
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(HeldRequest(), "none");
  // QueueSetup has to come after LoadBattle, and the fade lasts a quarter of a second.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"LoadBattle", "QueueSetup", "FadeIn:0.250000"}));
  EXPECT_EQ(Steps(state, 5), (std::vector<u32>{1, 2, 3, 4, 5}));
  std::vector<std::string> log = TakeLog();
  // The indicator entries only reflect how many frames passed, so they are taken out before the
  // set-up calls are compared.
  std::erase(log, "IndicatorStep");
  EXPECT_EQ(log, (std::vector<std::string>{"QueueResourceSetup", "PreparePlayerModels", "SetUpField"}))
      << "request id 246 skips the queue, no page skips the prompt";
  // 4294967295 is ~0u printed as an unsigned decimal.
  EXPECT_EQ(Step(state), "change 17(4294967295,0,0,0)");
  EXPECT_EQ(state.GetStep(), 6u);
  EXPECT_EQ(ui.fadeState, IFlowUiHooks::kFadeOut);
}

TEST_F(BattleLoadStep, WaitsForJobsTheIndicatorAndTheResourceQueue) {
  road.setupJobFrames = 2;
  road.progressCount = 3;
  road.fullAfter = 2;
  // Any id other than 246 makes step 3 work through the load queue.
  road.requestId = 12;
  road.loadCommands = 3;
  CBattleLoadState state;
  Start(state);
  // Two frames of the set-up job, step 0, two more of the resource job, two
  // of the indicator filling, step 2, then three kicks of the queue.
  EXPECT_EQ(Steps(state, 12), (std::vector<u32>{0, 0, 1, 1, 1, 1, 1, 2, 3, 3, 3, 4}));
  std::vector<std::string> log = TakeLog();
  // The queue is tested after each kick, so the third kick and the move to step 4 fall in the same
  // frame. That is why three kicks give 3, 3, 4 at the end of the list.
  EXPECT_EQ(std::count(log.begin(), log.end(), "KickLoads"), 3);
}

TEST_F(BattleLoadStep, ThePromptWaitsForConfirmOrStart) {
  struct Case {
    const char* name;
    u32 pressed;
    bool advances;
  };
  const Case cases[] = {
      {"confirm", DecideButtonMask, true},
      {"start", battle_road::kStartButton, true},
      {"cancel", CancelButtonMask(), false},
      {"nothing", 0, false},
  };
  // A page on the load screen is what makes step 4 show the prompt and wait.
  road.hasPage = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBattleLoadState state;
    Start(state);
    // The row before may have left a button pressed. The prompt reads the pad in the very frame it
    // appears, so a leftover confirm would make the fifth step 5 instead of 4.
    g_PadInput[0].pressed = 0;
    // The fourth update only reaches step 4; the fifth shows the prompt and stays there because
    // nothing is pressed.
    EXPECT_EQ(Steps(state, 5), (std::vector<u32>{1, 2, 3, 4, 4}));
    EXPECT_TRUE(state.IsPromptShown());
    std::vector<std::string> log = TakeLog();
    std::erase(log, "IndicatorStep");
    const std::vector<std::string> shown = {"QueueResourceSetup", "PreparePlayerModels", "SetUpField", "Caption:74",
                                            "Se:6", "CaptionStep"};
    EXPECT_EQ(log, shown) << "message 74 and sound 6 on the first frame of the prompt";
    g_PadInput[0].pressed = c.pressed;
    // The braces give a vector of one element, the step after this single update.
    EXPECT_EQ(Steps(state, 1), std::vector<u32>{c.advances ? 5u : 4u});
    log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Se:1"), c.advances ? 1 : 0);
    state.Draw2D();
    // Only the first entry is looked at: the caption bar on layer 8 comes before anything the base
    // class draws.
    EXPECT_EQ(TakeLog().front(), "CaptionDraw:8");
  }
}

TEST_F(BattleLoadStep, AFailedSetUpPopsAndReportsTheOnlineError) {
  struct Case {
    const char* name;
    u64 battleFlags;
    bool netError;
  };
  // Either bit alone marks an online battle, so each is tried without the other.
  const Case cases[] = {{"offline", 0, false}, {"online bit 3", 1u << 3, true}, {"online bit 4", 1u << 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous row ended with the set-up marked as failed. Left in place, that status would
    // make the first update pop before any step ran.
    road.status = 0;
    road.setUpFieldResult = false;
    road.battleFlags = c.battleFlags;
    CBattleLoadState state;
    Start(state);
    // Step 3 is still reached, because the update that runs the field set-up only marks the
    // failure and the following one acts on it.
    EXPECT_EQ(Steps(state, 3), (std::vector<u32>{1, 2, 3}));
    EXPECT_EQ(Step(state), "pop(0,0,0,0)");
    std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "NetError:" + std::to_string(battle_road::kOnlineBattleError)),
              c.netError ? 1 : 0);
  }
}

TEST_F(BattleLoadStep, MissingBattleDataPopsAtEnterAndAFailedLoadEndsTheGame) {
  road.loadResult = false;
  {
    CBattleLoadState state;
    // The load fails here without the missing-data status, the case in which Load has to return
    // false.
    EXPECT_FALSE(state.Load(0, 0, 0, 0));
  }
  // The same failed load, now with the data reported missing, so Load returns true and Enter has
  // to deal with it.
  road.loadFailureStatus = IFlowBattleRoad::kStatusDataMissing;
  CBattleLoadState state;
  ASSERT_TRUE(state.Load(0, 0, 0, 0));
  Fresh();
  TakeLog();
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  EXPECT_EQ(HeldRequest(), "pop(17,4294967295,0,0)");
  // No QueueSetup and no fade appear: Enter gives the battle up before starting any set-up.
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"UnloadBattle"});
}

TEST_F(BattleLoadStep, TheMusicIsSettledBeforeTheBattle) {
  struct Case {
    const char* name;
    i32 reserved, selected, playing;
    bool reservedLoads, selectAccepts;
    i32 reservedAfter, selectedAfter;
    std::vector<std::string> calls;
  };
  // -1 stands for an empty slot. With both slots filled only the reserved track is tried, and a
  // failure empties its slot while 7 stays in the other. Without a reserved track, 7 is kept only
  // if the player accepts it; a refusal empties the slot, and so does 7 already playing, which
  // makes no call at all.
  const Case cases[] = {
      {"reserved track loads", 5, 7, -1, true, true, 5, 7, {"LoadReservedTrack:5"}},
      {"reserved track cannot load", 5, 7, -1, false, true, -1, 7, {"LoadReservedTrack:5"}},
      {"selected track already playing", -1, 7, 7, true, true, -1, -1, {}},
      {"selected track refused", -1, 7, 3, true, false, -1, -1, {"SelectTrack:7"}},
      {"selected track taken", -1, 7, 3, true, true, -1, 7, {"SelectTrack:7"}},
      {"no track", -1, -1, 3, true, true, -1, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    road.tracks[IFlowBattleMusic::kReservedTrack] = c.reserved;
    road.tracks[IFlowBattleMusic::kSelectedTrack] = c.selected;
    road.playingGroup = c.playing;
    road.reservedLoads = c.reservedLoads;
    road.selectAccepts = c.selectAccepts;
    CBattleLoadState state;
    Start(state);
    (void)Steps(state, 5);
    // The first five updates only reach step 5. The sixth, below, settles the music and requests
    // the battle, so the log is emptied in between.
    TakeLog();
    EXPECT_EQ(Step(state), "change 17(4294967295,0,0,0)");
    std::vector<std::string> log = TakeLog();
    // Keeps the entries that begin with "Select" or "LoadRes". A result of 0 from rfind with
    // position 0 means that the text starts with the prefix.
    std::erase_if(log, [](const std::string& e) { return e.rfind("Select", 0) != 0 && e.rfind("LoadRes", 0) != 0; });
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(road.tracks[IFlowBattleMusic::kReservedTrack], c.reservedAfter);
    EXPECT_EQ(road.tracks[IFlowBattleMusic::kSelectedTrack], c.selectedAfter);
  }
}

TEST_F(BattleLoadStep, TheLoadScreenDrawsWhileLoadingAndTheIndicatorOnlyUntilThePrompt) {
  // Neither Load nor Enter is needed, since the prompt flag starts clear and both the load screen
  // and the indicator are therefore drawn.
  CBattleLoadState state;
  TakeLog();
  state.Draw2DWhileLoading();
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"LoadScreenDraw:7", "IndicatorDraw:13"}));
}

// ---- 31 --------------------------------------------------------------------

TEST_F(BattleRoadStep, PostBattleRoutesTheEpilogueByTheFlagsAndTheFirstResult) {
  struct Case {
    const char* name;
    u64 flags;
    bool storyPending;
    u32 resultType;
    u32 fifth;
    std::string request;
    u64 flagsAfter;
    std::vector<std::string> log;
  };
  // The first row has bit 0, bit 2 and a pending story together: bit 0 wins and bit 2 is left set.
  // In the second the story wins over the war result, and the unrelated bit 0x100 is wiped as
  // well. Wars 12 and 13 stand on either side of the limit. A result of type 3 requests nothing,
  // yet bit 2 is still used up.
  const Case cases[] = {
      {"bit 0", 0x1 | 0x4, true, 1, 3, "change 6(0,0,0,0)", 0x4, {}},
      {"pending story", 0x4 | 0x100, true, 1, 3, "change 54(0,0,0,0)", 0, {}},
      {"war result past 12", 0x4, false, 1, 13, "change 50(6,6,2,0)", 0, {"ResetStageResult"}},
      {"war result 12", 0x4, false, 1, 12, "change 50(6,1,0,0)", 0, {"ResetStageResult", "SelectWar:12"}},
      {"entry result", 0x4, false, 2, 0, "change 50(6,1,0,1)", 0, {"ResetStageResult", "StageResultFlag:1"}},
      {"other result", 0x4, false, 3, 0, "none", 0, {}},
      {"nothing", 0, false, 1, 3, "change 6(0,0,0,0)", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Routing clears flags and may reset the results, so each row begins with a fresh sequence
    // state.
    ASSERT_TRUE(InitSequenceState());
    g_SequenceState.currentId = 77;
    g_SequenceState.flags = c.flags;
    // One pending request is planted so that clearing it can be seen; of these routes only the one
    // to the story dispatch brings the count to 0.
    g_SequenceState.pendingCount = 1;
    g_SequenceState.results[0].type = c.resultType;
    g_SequenceState.results[0].params[4] = c.fifth;
    road.storyPending = c.storyPending;
    CPostBattleState state;
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    EXPECT_EQ(Step(state), "push 33(7,77,0,0)");
    // Moves the state from the pushed scenes to step 1, where the next update does the routing.
    ASSERT_TRUE(state.Resume(0, 0, 0, 0));
    TakeLog();
    EXPECT_EQ(Step(state), c.request);
    EXPECT_EQ(g_SequenceState.flags, c.flagsAfter);
    EXPECT_EQ(TakeLog(), c.log);
    // Both ways to the title, by bit 0 and with nothing set, reset the result records. The other
    // routes leave them as they were.
    const bool recordsReset = c.request == "change 6(0,0,0,0)";
    EXPECT_EQ(g_SequenceState.results[0].type == kSequenceTypeNone, recordsReset);
    EXPECT_EQ(g_SequenceState.pendingCount, c.request == "change 54(0,0,0,0)" ? 0u : 1u);
  }
}

// ---- the road on the game loop --------------------------------------------

std::vector<std::string> g_roadSwitches;

// Runs the road's states on the real loop, with scripted states in place of the boot state, the
// battle and the title.
class BattleRoadLoop : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    road.Install(&g_FlowServices);
    InstallFlowCalls();
    g_carriedFieldEvents = 0;
    ASSERT_TRUE(InitSequenceState());
    g_roadSwitches.clear();
    // Each switch is noted as the state id and its first parameter, so "15:16" is the battle frame
    // told to push 16.
    test::SetFlowSwitchObserver([](u32 id, u32 p1) { g_roadSwitches.push_back(std::to_string(id) + ":" + std::to_string(p1)); });
    // The boot state enters the pre-battle state as the battle entry does.
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      // Only the first update makes the request. The parameter 1 skips the save offer, which is
      // why 71 is missing from the expected switches.
      if (update == 0) ChangeFlowState(eSTATE_PRE_BATTLE, 1, 0, 0, 0);
    };
    // The battle ends on its first frame; the title quits.
    g_scripts[17].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
    g_scripts[6].onUpdate = QuitOnUpdate(0);
    test::SetFlowStateCreator(17, MakeScripted<17>);
    test::SetFlowStateCreator(6, MakeScripted<6>);
  }
  void TearDown() override {
    // The observer is removed before the base fixture tears down, so that it does not stay
    // installed for later tests.
    test::SetFlowSwitchObserver(nullptr);
    g_FlowServices = {};
    ASSERT_TRUE(InitSequenceState());
    FlowFixture::TearDown();
  }

  FakeBattleRoad road;
};

TEST_F(BattleRoadLoop, IntoTheBattleAndBackToTheTitle) {
  EXPECT_EQ(Run(), 1u) << "the loop's status after a quit request";
  EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
  // The pop from 17 back to 15 adds no entry: the list goes from 17 directly to the title that the
  // battle frame then requests.
  EXPECT_EQ(g_roadSwitches, (std::vector<std::string>{"1:0", "14:1", "33:6", "15:16", "16:0", "17:4294967295", "6:0"}));
  const std::vector<std::string> log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "UnloadBattle"), 1) << "when 17 popped back";
}

TEST_F(BattleRoadLoop, AnAbandonedLoadGoesToTheTitleWhateverTheFlags) {
  // The field set-up fails, so 16 pops by itself and the battle frame finds it as the previous
  // state.
  road.setUpFieldResult = false;
  g_SequenceState.flags = 0x4 | 0x8;  // would route to 31
  EXPECT_EQ(Run(), 1u) << "the loop's status after a quit request";
  // 17 is missing because the battle was never reached, and 31 is missing because the abandoned
  // load is tested before the flags.
  EXPECT_EQ(g_roadSwitches, (std::vector<std::string>{"1:0", "14:1", "33:6", "15:16", "16:0", "6:0"}));
}

}  // namespace
}  // namespace flowtest
