// Flow state 17 over a fake battle: Enter's order and failures, the request
// logic (pause, sequence requests, scene requests, the fade and load-queue
// waits), Resume's fade-in delays, the frame step's order and time, the
// achievement table, the story-step check, the cutscene queue and the escort
// placement.
#include "game/session/states/in_battle_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_test_support.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_road_states.h"
#include "game/session/states/in_battle_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/flow_state_ids.h"

namespace {

// The bit that stands for start in the fake's pressed words, which are indexed by player. The fake
// keeps a press until the test changes it, so one assignment acts as a held button over several
// frames.
constexpr u32 kStart = 0x800;

// Two logs are in play. The fake battle writes its host calls as text into battle.log, while fades
// go to a shared log that flowtest::TakeLog returns and empties. A check on one says nothing about
// the other.
class InBattleState : public ::testing::Test {
 protected:
  void SetUp() override {
    // State 15 is put below the tested state on the flow stack, because every end of the battle is
    // a pop back to it. Game mode 0 is the default here, in which Enter fades in at once and runs
    // no character pass.
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1, 15);
    g_BattleGlobals = SBattleGlobals{};
    g_BattleGlobals.gameMode = 0;
    ASSERT_TRUE(InitSequenceState());
    savedUi = g_FrameServices.ui;
    g_FrameServices.ui = &ui;
    g_FlowServices.inBattle = &battle;
    // The fade log outlives a single test, so whatever an earlier one left is thrown away here.
    flowtest::TakeLog();
  }
  void TearDown() override {
    // The host pointer refers to a member of this fixture, so it is taken out before the fixture
    // goes.
    g_FlowServices.inBattle = nullptr;
    g_FrameServices.ui = savedUi;
    test::ResetFlowStateManager();
    g_BattleGlobals = SBattleGlobals{};
    flowtest::TakeLog();
  }
  // Enter, then the log cleared.
  void Enter() {
    // An ASSERT in a helper ends only the helper. A failed Enter is reported, but the calling test
    // still runs on.
    ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
    battle.log.clear();
    flowtest::TakeLog();
  }
  // One frame: the update, then the fade stepped as the UI's draw does.
  void Frame() {
    // A factor of 1 is one frame of 1/60 s. The UI steps after the state, so a fade begun in this
    // update already advances in the same frame, and the state reads the result on the next one.
    state.Update(1.0f);
    ui.Update(1.0f);
  }
  // Reads the request kind, which is set when a push is applied. While a push still waits behind
  // its fade this is false, and the tests look at GetPreparedKind instead.
  bool Pushed(u32 id, u32 p1) const {
    return g_FlowStateManager.GetRequestKind() == eFLOW_PUSH && g_FlowStateManager.GetPendingId() == id &&
           g_FlowStateManager.GetParameter(0) == p1;
  }
  bool PopApplied() const { return g_FlowStateManager.GetRequestKind() == eFLOW_POP; }
  // r travels as the request's first parameter, for instance the 4 of a kind 7 request that ends
  // up as the second parameter of the push of 22.
  void Queue(u32 type, u32 r = 0) {
    S_SEQUENCE_REQUEST request{};
    request.type = type;
    request.params[0] = r;
    ASSERT_TRUE(RequestSequence(request));
  }
  // The 1-based update on which the fade-in of a return starts.
  int FadeInUpdate() {
    // Returns 0 when no fade-in starts within 20 updates, so a missing fade fails the comparison
    // instead of looping.
    for (int update = 1; update <= 20; ++update) {
      Frame();
      // The fade log is drained on each frame, so a hit belongs to this very update. The prefix
      // 0.166 matches the 1/6 s of kSceneFadeIn and tells it from the 0.25 s fade-in of Enter.
      for (const std::string& e : flowtest::TakeLog())
        if (e.rfind("FadeIn:0.166", 0) == 0) return update;
    }
    return 0;
  }

  // A fresh state over a fresh battle, for tables of cases.
  void Restart() {
    // TearDown has to come first: it puts the real UI hooks back, and SetUp then saves them again.
    // Without it SetUp would save the fixture's own fake as the hooks to restore.
    TearDown();
    battle = test::CFakeBattle{};
    ui = flowtest::FakeUi{};
    // The state is destroyed and built again in the optional's own storage, so the reference
    // `state` names the new object. The fake battle and UI are assigned in place for the same
    // reason: their addresses are handed out by SetUp.
    held.reset();
    held.emplace();
    SetUp();
  }

  flowtest::FakeUi ui;
  IFlowUiHooks* savedUi = nullptr;
  test::CFakeBattle battle;
  // Must be declared before `state`, since members are initialised in order and the reference is
  // bound to the object this creates.
  std::optional<CInBattleState> held{std::in_place};
  CInBattleState& state = *held;
};

TEST_F(InBattleState, EnterRunsItsStepsInOrderAndClearsTheStartFlags) {
  // eBF_ONLINE lies outside the mask that Enter clears. Finding exactly that bit left afterwards
  // proves both that the start flags went and that nothing else did.
  g_BattleGlobals.flags = kBattleFlagsClearedAtStart | eBF_ONLINE;
  g_SequenceState.flags = u64{1} << 43;
  ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
  // The whole log is compared, so an extra, missing or moved host call fails the test.
  // StartCameras gets 1 here because no character pass has placed the player yet; the next test
  // expects 0 after such a pass.
  const std::vector<std::string> expected = {
      "BindBattleViews",   "PushLogEntry",   "StartHud",  "ChooseBattleMusic 0 1",     "StartBattleSound",
      "EnsureFieldEventManager", "SetupBattleInput", "OpenFieldMenu 0", "UpdateProgress", "StartCameras 1",
      "FinishEnter"};
  EXPECT_EQ(battle.log, expected) << "mode 0: no character pass, the fade-in instead";
  EXPECT_EQ(g_BattleGlobals.flags, eBF_ONLINE);
  EXPECT_EQ(g_SequenceState.flags, 0u) << "bit 43 skips the start event once";
  EXPECT_EQ(g_FlowStateManager.GetClearMask(), 48u);
  EXPECT_EQ(flowtest::TakeLog(), std::vector<std::string>{"FadeIn:0.250000"});
}

TEST_F(InBattleState, EnterInAChosenBattleRunsTheCharacterPassAndPushesTheStartEvent) {
  g_BattleGlobals.gameMode = 1;
  battle.stageHasStartEventAnswer = true;
  ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
  EXPECT_TRUE(battle.Has("SetSkyParams"));
  // Both times are zero: the pass puts the characters in place without letting the battle advance.
  EXPECT_TRUE(battle.Has("UpdateCharacters 0 0"));
  EXPECT_TRUE(battle.Has("StartCameras 0")) << "the character pass placed player 1 already";
  // The push is already applied when Enter returns, without a frame in between, as there is no
  // fade to wait for.
  EXPECT_TRUE(Pushed(47, 36));
  EXPECT_TRUE(flowtest::TakeLog().empty()) << "the start event's return fades the battle in";
}

TEST_F(InBattleState, AChosenBattleWithoutAStartEventFadesInAtOnce) {
  g_BattleGlobals.gameMode = 2;
  battle.stageHasStartEventAnswer = false;
  ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
  EXPECT_TRUE(battle.Has("UpdateCharacters 0 0"));
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
  EXPECT_EQ(flowtest::TakeLog(), std::vector<std::string>{"FadeIn:0.250000"}) << "else the battle stays black";
}

TEST_F(InBattleState, AHudThatFailsEndsTheGameAndNoHudIsNoFailure) {
  battle.startHudAnswer = IInBattleHost::EHudStart::kFailed;
  EXPECT_FALSE(state.Enter(0, 0, 0, 0));
  // A separate state for each answer, so nothing the failed Enter left in the first one can affect
  // the next result.
  CInBattleState other;
  battle.startHudAnswer = IInBattleHost::EHudStart::kNone;
  EXPECT_TRUE(other.Enter(0, 0, 0, 0));
  g_FlowServices.inBattle = nullptr;
  CInBattleState none;
  EXPECT_FALSE(none.Enter(0, 0, 0, 0)) << "no battle to run";
}

// A step the battle goes on without is said on the error stream: the stage's
// sound layout and the field event manager on Enter, the battle snapshot on
// the leave, which still pops.
TEST_F(InBattleState, AStepTheBattleGoesOnWithoutIsReportedAndTheBattleGoesOn) {
  // The answer is a pointer to a member of the fake, which lets the table choose which host step
  // fails. `leave` marks a step that runs only at the battle's end and needs frames and a request
  // to reach it.
  struct Case {
    bool test::CFakeBattle::*answer;
    bool leave;
    const char* report;
  };
  const Case cases[] = {
      {&test::CFakeBattle::startBattleSoundAnswer, false, "the stage's sound layout could not be read"},
      {&test::CFakeBattle::ensureFieldEventManagerAnswer, false, "the field event manager could not be made"},
      {&test::CFakeBattle::storeBattleSnapshotAnswer, true, "the battle snapshot could not be stored"},
  };
  for (const Case& c : cases) {
    Restart();
    // Set after Restart, which replaces the fake by one with default answers. The member access
    // binds first, so this reads as battle.*(c.answer).
    battle.*c.answer = false;
    testing::internal::CaptureStderr();
    const bool entered = state.Enter(0xFFFFFFFF, 0, 0, 0);
    if (c.leave) {
      // Two frames use up the updates that skip the request logic; the third handles the kind 1
      // request and begins the leave.
      Frame();
      Frame();
      Queue(1);
      Frame();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(entered) << c.report;
    EXPECT_TRUE(battle.Has("FinishEnter")) << c.report;
    EXPECT_NE(said.find(c.report), std::string::npos) << said;
    if (c.leave) {
      EXPECT_TRUE(battle.Has("StoreBattleSnapshot"));
      // The pop is only reserved at this point, still waiting behind its fade, hence the prepared
      // kind and not the request kind.
      EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), eFLOW_POP) << "the leave goes on";
    }
  }
}

TEST_F(InBattleState, TheLogEntryTextIsBoundedToItsRecord) {
  // The record is 264 bytes: 4 for the leading word, then text from index 4 to 262 and the
  // terminator at 263. That leaves room for 259 of these 400 characters.
  const std::string text(400, 'x');
  battle.unlockText = text.c_str();
  ASSERT_TRUE(state.Enter(0, 0, 0, 0));
  ASSERT_EQ(battle.logRecord.size(), kProgressLogRecordSize);
  u32 word = 0;
  std::memcpy(&word, battle.logRecord.data(), 4);
  EXPECT_EQ(word, kProgressLogBattleWord);
  EXPECT_EQ(battle.logRecord[4], 'x');
  EXPECT_EQ(battle.logRecord[kProgressLogRecordSize - 2], 'x');
  EXPECT_EQ(battle.logRecord.back(), 0) << "terminated inside the record";
}

TEST_F(InBattleState, TheFirstUpdatesNeverPauseThenStartPushesThePauseMenu) {
  Enter();
  // The index of the pad that pressed start becomes the first parameter of the pause menu push:
  // player 2 is index 1 and gives 1.
  battle.pressed[1] = kStart;
  battle.playerCountAnswer = 2;
  Frame();
  Frame();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE) << "the first two updates skip the logic";
  EXPECT_TRUE(state.HasUpdated());
  // The same held press is now accepted. The pause menu opens without a fade, so the push is
  // applied within this update.
  Frame();
  EXPECT_TRUE(Pushed(18, 1)) << "player 2 pressed start";
  EXPECT_EQ(battle.With("PlaySe"), std::vector<std::string>{"PlaySe 5"});
}

TEST_F(InBattleState, AChosenBattleWithoutTheFadeInDoesNotPauseOnItsFirstUpdateEither) {
  g_BattleGlobals.gameMode = 1;
  Enter();
  battle.pressed[0] = kStart;
  Frame();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
  Frame();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE) << "the first update set the skip";
  // The skip set by the first update covers the second one, and the third is the first to look at
  // the press.
  Frame();
  EXPECT_TRUE(Pushed(18, 0));
}

TEST_F(InBattleState, StartDoesNothingUnderAFieldEventWindowOrABusyMenuPage) {
  Enter();
  // These two frames get past the skipped updates. Otherwise the checks below would find no
  // request for that reason and prove nothing about windows or pages.
  Frame();
  Frame();
  battle.pressed[0] = kStart;
  battle.fieldEventWindowOpenAnswer = true;
  Frame();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
  battle.fieldEventWindowOpenAnswer = false;
  // Start is held all through, so each refusal comes from the page state alone. Pages 1 to 3 block
  // the pause; page 4, set below, does not, as the final push shows.
  for (u32 page : {1u, 2u, 3u}) {
    battle.fieldMenuPageStateAnswer = page;
    Frame();
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE) << page;
  }
  g_BattleGlobals.flags |= eBF_ONLINE;  // one of the bits that keep the pause away
  battle.fieldMenuPageStateAnswer = 4;
  Frame();
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
  g_BattleGlobals.flags = 0;
  // The lock is checked after the other obstacles are gone, so the notice stands in for a pause
  // that would otherwise have opened.
  battle.isAchievementLockedChapterAnswer = true;
  Frame();
  EXPECT_EQ(battle.With("ShowPauseNotice").size(), 1u) << "a locked step shows its notice instead";
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
  battle.isAchievementLockedChapterAnswer = false;
  Frame();
  EXPECT_TRUE(Pushed(18, 0));
}

TEST_F(InBattleState, TwoQueuedRequestsRunOnTwoFrames) {
  Enter();
  Frame();
  Frame();
  Queue(6);
  Queue(6);
  // A frame takes one request at most, so the pending count goes from 2 to 1 and then to 0.
  Frame();
  EXPECT_EQ(g_SequenceState.pendingCount, 1u);
  Frame();
  EXPECT_EQ(g_SequenceState.pendingCount, 0u);
}

// Each kind's request; leaves reserve the pop, pushes the push, behind the
// kind's fade.
TEST_F(InBattleState, SequenceKindsTable) {
  // The first two values are the request; the rest is what must come of it. For example {7, 4}
  // pushes 22 with parameters 1 and 4, with no sequence flag and no fade.
  struct Case {
    u32 type, r;
    u32 kind, id, p1, p2;
    u64 flags;
    bool fades;
  };
  // Pops name no state, so their id is eSTATE_NONE, and each sets a sequence flag for the battle
  // frame. Kinds 3 and 4 share bit 2 and are told apart by the type in the first result record, 1
  // or 2.
  const Case cases[] = {
      {1, 0, eFLOW_POP, eSTATE_NONE, 0, 0, 1u << 0, true},
      {2, 0, eFLOW_PUSH, 55, 0, 0, 0, true},
      {3, 9, eFLOW_POP, eSTATE_NONE, 0, 0, 1u << 2, true},
      {4, 0, eFLOW_POP, eSTATE_NONE, 0, 0, 1u << 2, true},
      {7, 4, eFLOW_PUSH, 22, 1, 4, 0, false},
      {8, 0, eFLOW_PUSH, 23, 1, 0, 0, false},
      {9, 6, eFLOW_PUSH, 24, 1, 6, 0, false},
      {10, 0, eFLOW_PUSH, 25, 1, 0, 0, false},
      {11, 0, eFLOW_POP, eSTATE_NONE, 0, 0, 1u << 3, true},
      {12, 0, eFLOW_PUSH, 27, 1, 0, 0, false},
      {13, 2, eFLOW_PUSH, 21, 2, 0, 0, true},
      {14, 0, eFLOW_PUSH, 29, 1, 0, 0, false},
      {15, 0, eFLOW_POP, eSTATE_NONE, 0, 0, 1u << 4, true},
  };
  for (const Case& c : cases) {
    Restart();
    Enter();
    Frame();
    Frame();
    Queue(c.type, c.r);
    Frame();
    // The prepared kind is set as soon as the request is reserved. The request kind is checked
    // further down, after the fade has had its frames.
    EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), c.kind) << c.type;
    EXPECT_EQ(g_FlowStateManager.GetPendingId(), c.id) << c.type;
    EXPECT_EQ(g_FlowStateManager.GetParameter(0), c.p1) << c.type;
    EXPECT_EQ(g_FlowStateManager.GetParameter(1), c.p2) << c.type;
    EXPECT_EQ(g_SequenceState.flags, c.flags) << c.type;
    // Enter's own fade-in was already drained by the helper, so an entry found here was started by
    // this request.
    const bool faded = !flowtest::TakeLog().empty();
    EXPECT_EQ(faded, c.fades) << c.type;
    // Result record 1 (the first), which the post-battle state routes by.
    if (c.type == 3) {
      EXPECT_EQ(g_SequenceState.results[0].type, 1u);
      EXPECT_EQ(g_SequenceState.results[0].params[4], 9u);
    }
    if (c.type == 4) {
      EXPECT_EQ(g_SequenceState.results[0].type, 2u);
    }
    // The request applies once the fade reads black (or at once without one).
    for (int i = 0; i < 10 && g_FlowStateManager.GetRequestKind() == eFLOW_NONE; ++i) Frame();
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), c.kind) << c.type;
    EXPECT_FALSE(state.IsRequestPending()) << c.type;
  }
}

TEST_F(InBattleState, AKindFiveRequestRaisesTheSceneRequestAndKeepsTheFrameRunning) {
  Enter();
  Frame();
  Frame();
  Queue(5);
  // Cleared so that the SubmitRender checked below must come from the frame that handled the
  // request. Raising the scene request does not stop that frame; waiting for the scene does, as
  // the next test shows.
  battle.log.clear();
  Frame();
  EXPECT_EQ(g_BattleGlobals.requestId, 215u);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_REQUEST);
  EXPECT_FALSE(battle.With("SubmitRender").empty()) << "not busy";
}

TEST_F(InBattleState, SceneRequest246PushesTheCutsceneWaitAfterASlowFade) {
  Enter();
  Frame();
  ui.fadeState = IFlowUiHooks::kFadeClear;  // Enter's fade-in is over
  battle.log.clear();
  g_BattleGlobals.flags |= eBF_REQUEST;
  g_BattleGlobals.requestId = kBattleRequestNone;
  Frame();
  EXPECT_EQ(flowtest::TakeLog(), std::vector<std::string>{"FadeOut:0.750000"});
  EXPECT_TRUE(battle.With("SubmitRender").empty()) << "the world stands while the scene waits";
  // The push is held back until the fake UI reports black, which takes a few frames. Only then is
  // the request flag cleared.
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(Pushed(47, 36));
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_REQUEST);
  EXPECT_TRUE(battle.Has("EndSpecialPostEffect"));
  EXPECT_TRUE(battle.Has("StoreSceneMusic"));
}

TEST_F(InBattleState, SceneEntriesByTypeAndTheirLimits) {
  // The entry's first value is its type. An id of 0 means the entry is out of range or of a kind
  // that is not played: {1, 12} pushes 35 with 12, while {1, 180} pushes nothing.
  struct Case {
    SBattleGalleryEntry entry;
    u32 id;  // 0: no push
    u32 p1;
  };
  const Case cases[] = {
      {{1, 12}, 35, 12},          {{1, 180}, 0, 0},  {{0, 0, 3, 50}, 70, 3},  {{2, 0, 46, 40}, 0, 0},
      {{5, 0, 0, 0, 19}, 37, 19}, {{5, 0, 0, 0, 20}, 0, 0}, {{4}, 0, 0},
  };
  for (const Case& c : cases) {
    Restart();
    Enter();
    battle.gallery[30] = c.entry;
    // With the screen already black the push needs no waiting and is applied in the one frame
    // below. That frame is the first after Enter: a scene request, unlike a start press, is not
    // held back by the first updates.
    ui.fadeState = IFlowUiHooks::kFadeBlack;
    SetBattleRequestId(30);
    Frame();
    if (c.id) {
      EXPECT_TRUE(Pushed(c.id, c.p1)) << c.entry.type << " " << c.id;
    } else {
      EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE) << c.entry.type;
    }
    // A dropped entry must clear the flag too. If it stayed raised, the battle would stand still
    // for a scene that never comes.
    EXPECT_FALSE(g_BattleGlobals.flags & eBF_REQUEST) << "dropped or done, the battle goes on";
  }
}

TEST_F(InBattleState, AnEventEntryEndsTheBattleAndLeavesTheEntryToTheBattleFrame) {
  Enter();
  // The same type 0 as the movie entry of the table above, but 46 in place of 3 in the third value
  // makes it an event that ends the battle.
  battle.gallery[30] = {0, 0, 46, 7};
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  SetBattleRequestId(30);
  Frame();
  EXPECT_TRUE(battle.Has("SaveFieldEventQueue"));
  EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), eFLOW_POP);
  // The entry number is stored for the state below before the request id is reset, since the reset
  // would lose it.
  EXPECT_EQ(battle_road::PostBattleGalleryEntry(), 30u) << "the entry, not the reset request id";
  EXPECT_EQ(g_BattleGlobals.requestId, kBattleRequestNone);
  // This is the bit that makes Enter skip the start event once and clear it.
  EXPECT_TRUE(g_SequenceState.flags & (u64{1} << 43));
}

TEST_F(InBattleState, AMovieWaitsWhileMemoryIsShortAndTroopsCanBeReleased) {
  Enter();
  battle.gallery[30] = {0, 0, 3, 50};
  // One byte under the 64 MB a movie needs in a single block.
  battle.largestFreeBlockAnswer = kMovieFreeBlockMinimum - 1;
  // True means that troops were released, so it is worth waiting and asking again.
  battle.releaseIdleTroopsAnswer = true;
  ui.fadeState = IFlowUiHooks::kFadeBlack;
  SetBattleRequestId(30);
  Frame();
  EXPECT_TRUE(state.IsTinyStep());
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
  battle.log.clear();
  Frame();
  EXPECT_TRUE(battle.Has("RunDelayedEventActions")) << "the tiny step runs the delayed actions only";
  // The tiny step uses 0.0001 s for real and world time alike, so the characters are still
  // processed while the battle hardly moves.
  EXPECT_TRUE(battle.Has("UpdateCharacters 0.0001 0.0001"));
  // With nothing left to release, the movie is pushed although the free block is still too small.
  // This is what keeps the wait from going on forever.
  battle.releaseIdleTroopsAnswer = false;
  Frame();
  EXPECT_TRUE(Pushed(70, 3));
}

TEST_F(InBattleState, TheDrainWaitEndsWithTheExitTimer) {
  Enter();
  Frame();
  Frame();
  // The queue reports work on every call, so only the exit timer can end the wait.
  battle.drainLoadQueueAnswer = true;  // a load queue that never empties
  Queue(6);
  battle.stageHasStartEventAnswer = true;
  Frame();
  ASSERT_TRUE(state.IsRequestPending());
  int frames = 0;
  // The limit of 200 keeps a wait that never ends from hanging the test run.
  while (state.IsRequestPending() && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_TRUE(Pushed(47, 36));
  // 0.75 s is 45 frames, and one more is allowed for the timer to run out.
  EXPECT_LE(frames, 46) << "0.25 s fade plus 0.5 s at 60 frames a second";
}

TEST_F(InBattleState, ScenesFadeBackInOnTheSeventhUpdateAndSwitchesOnTheThird) {
  Enter();
  test::SetFlowPreviousId(34);
  ASSERT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_TRUE(battle.Has("PauseStageSounds"));
  EXPECT_EQ(FadeInUpdate(), 7);
  EXPECT_TRUE(battle.Has("ResumeStageSounds"));

  // Cleared so that the count of PlayWaitingTrack below covers the second return alone. The
  // fade-in has to be reached before counting, because the second call is made there.
  battle.log.clear();
  test::SetFlowPreviousId(20);
  ASSERT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_EQ(FadeInUpdate(), 3);
  EXPECT_EQ(battle.With("PlayWaitingTrack").size(), 2u) << "once at Resume, once at the fade-in";
}

// An event scene over the battle puts the battle map in its event layout;
// coming back lays it out for the battle again. Other pushes leave it.
TEST_F(InBattleState, EventScenesParkTheBattleMapAndItsReturnRestoresIt) {
  Enter();
  // The push must be pending before Suspend runs: what is about to cover the battle decides the
  // map's layout. On the way back Resume goes by the previous state's id instead.
  PushFlowState(35, 3, 0, 0, 0);
  state.Suspend();
  EXPECT_TRUE(battle.Has("EnterMapEventMode"));
  test::SetFlowPreviousId(35);
  ASSERT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_TRUE(battle.Has("EnterMapNormalMode"));
  battle.log.clear();
  // Drops the pending push of 35, so that Suspend sees the pause menu as what comes next.
  test::ResetFlowStateManager();
  PushFlowState(18, 0, 0, 0, 0);
  state.Suspend();
  test::SetFlowPreviousId(18);
  ASSERT_TRUE(state.Resume(0, 0, 0, 0));
  EXPECT_FALSE(battle.Has("EnterMapEventMode"));
  EXPECT_FALSE(battle.Has("EnterMapNormalMode"));
}

TEST_F(InBattleState, AResumeThatAsksTheBattleToEndFadesTheSoundAndLeaves) {
  Enter();
  test::SetFlowPreviousId(18);
  // A first parameter of 1 is the covering state's way to ask for the battle's end; the 0 used
  // further down just continues.
  ASSERT_TRUE(state.Resume(1, 0, 0, 0));
  EXPECT_TRUE(battle.Has("FadeOutAllSound 60"));
  EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), eFLOW_POP);
  // The first state already has a leave pending, so the opposite case needs a state and a flow
  // manager without one.
  CInBattleState quiet;
  test::ResetFlowStateManager();
  ASSERT_TRUE(quiet.Enter(0, 0, 0, 0));
  test::SetFlowPreviousId(18);
  ASSERT_TRUE(quiet.Resume(0, 0, 0, 0));
  EXPECT_EQ(g_FlowStateManager.GetPreparedKind(), eFLOW_NONE);
}

TEST_F(InBattleState, WorldTimeRunsOnlyWhileThePauseMaskIsOdd) {
  EXPECT_EQ(GetBattlePauseMask(), kBattlePauseMaskRunning);
  Enter();
  // World time is real time multiplied by this scale: 0.0166667 x 2 = 0.0333333 for the
  // characters.
  battle.worldTimeScaleAnswer = 2.0f;
  Frame();
  EXPECT_TRUE(battle.Has("AdvanceBattleClock 0.0166667 2 255"));
  EXPECT_TRUE(battle.Has("UpdateCharacters 0.0166667 0.0333333"));
  battle.log.clear();
  g_BattleGlobals.flags |= eBF_PAUSED;
  EXPECT_EQ(GetBattlePauseMask(), kBattlePauseMaskHalted);
  Frame();
  // The clock still gets the scale of 2 and is told of the halt by the mask, 242. That mask is
  // even, so the characters' world time is 0 while their real time keeps running.
  EXPECT_TRUE(battle.Has("AdvanceBattleClock 0.0166667 2 242"));
  EXPECT_TRUE(battle.Has("UpdateCharacters 0.0166667 0"));
}

TEST_F(InBattleState, TheFrameStepCallsTheSystemsInOrder) {
  Enter();
  Frame();
  // This is the first update after Enter. The request logic is skipped then, but the frame step
  // runs in full. A host call added, removed or moved in the step has to be changed here as well.
  const std::vector<std::string> expected = {
      "WaitAndKickLoads", "AdvanceShaderTime 0.0166667", "AdvanceBattleClock 0.0166667 1 255",
      "UpdateBattleView 0.0166667", "ApplyCameras", "UpdateSkyAndWeather 0.0166667", "UpdateStage 0.0166667",
      "UpdateEventsAndAi 0.0166667", "UpdateFieldEvents 0.0166667",
      "UpdateCamerasAndTimers 0.0166667 0.0166667 1 1", "UpdateModels 0.0166667", "SyncPlayerCameras",
      "UpdateEventCameras 0.0166667",
      "UpdateCharacters 0.0166667 0.0166667", "RefreshShadows", "UpdateActionCameras 0.0166667 0.0166667",
      "UpdateBattleMusic 1", "TrackRoutes", "UpdateLateCharacters", "SetupEffectViews 0.0166667 0.0166667",
      "SetFramePostEffectMode", "UpdateTimedPostEffects 0.0166667", "SubmitRender", "UpdateHud 1", "StepFieldMenu 1", "UpdateSubHud 0.0166667"};
  EXPECT_EQ(battle.log, expected);
  state.Draw();
  state.Draw2D();
  EXPECT_TRUE(battle.Has("Draw3D"));
  EXPECT_TRUE(battle.Has("Draw2D 0"));
}

// The session's frame moves the stage only between two character passes: a
// world whose last pass is unfinished stops the frame before the stage does.
TEST_F(InBattleState, TheSessionsFrameStopsAtAStageFrameInsideACharacterPass) {
  Enter();
  CBattleWorld world;
  CBattleWorld* const saved = g_pBattleWorld;
  // The frame checks the global world, so the test's own is put in its place, and the saved
  // pointer goes back before the local object ends.
  g_pBattleWorld = &world;
  world.m_flags &= ~kWorldFlagCharacterPassDone;
  // The death test runs its statement in a child process, so the abort leaves this process and its
  // log as they were. The message is matched against what the child writes to the error stream.
  EXPECT_DEATH((void)battle.RunFrame(SBattleFrame{1.0f, 1.0f / 60.0f}),
               "stage frame inside a character pass");
  world.m_flags |= kWorldFlagCharacterPassDone;
  battle.log.clear();
  Frame();
  EXPECT_TRUE(battle.Has("UpdateStage 0.0166667"));
  g_pBattleWorld = saved;
}

// The character pass's control flags reach the world's camera and timer
// update: while the event director plays neither the pads nor the camera
// stick are the player's; a field event's window or entry holds the pads; a
// director below phase 3 over a held event holds the camera. A stopped world
// moves its cameras in real time during an event.
TEST_F(InBattleState, TheEventsTakeThePadsAndTheCameraFromThePlayer) {
  // The last two numbers of the call tell whether the pads and the camera belong to the player,
  // and the second time is the one the cameras move by. In a stopped world it is 0, but 0.0166667
  // while the director plays.
  struct Case {
    const char* name;
    bool director, window, entry, holdsCamera, stopped;
    const char* call;
  };
  const Case cases[] = {
      {"nothing runs", false, false, false, false, false, "UpdateCamerasAndTimers 0.0166667 0.0166667 1 1"},
      {"the director plays", true, false, false, false, false, "UpdateCamerasAndTimers 0.0166667 0.0166667 0 0"},
      {"a field event window", false, true, false, false, false, "UpdateCamerasAndTimers 0.0166667 0.0166667 0 1"},
      {"a field event entry", false, false, true, false, false, "UpdateCamerasAndTimers 0.0166667 0.0166667 0 1"},
      {"the event holds the camera", false, false, false, true, false,
       "UpdateCamerasAndTimers 0.0166667 0.0166667 1 0"},
      {"a stopped world during the director", true, false, false, false, true,
       "UpdateCamerasAndTimers 0.0166667 0.0166667 0 0"},
      {"a stopped world without an event", false, false, false, false, true, "UpdateCamerasAndTimers 0.0166667 0 1 1"},
  };
  Enter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the answers are set anew for each case, so a single battle can serve the whole table
    // without one case leaking into the next.
    battle.directorPlayingAnswer = c.director;
    battle.fieldEventWindowOpenAnswer = c.window;
    battle.fieldEventHasEntryAnswer = c.entry;
    battle.eventHoldsCameraAnswer = c.holdsCamera;
    battle.worldTimeScaleAnswer = c.stopped ? 0.0f : 1.0f;
    battle.log.clear();
    Frame();
    EXPECT_EQ(battle.With("UpdateCamerasAndTimers"), std::vector<std::string>{c.call});
  }
}

TEST_F(InBattleState, NothingDrawsBeforeTheFirstUpdate) {
  Enter();
  // Enter's calls were cleared from the log, so an empty log means that neither draw reached the
  // host. After one update both do, as the frame step test shows.
  state.Draw();
  state.Draw2D();
  EXPECT_TRUE(battle.log.empty());
}

TEST_F(InBattleState, APopupOverTheBattleStepsInPlaceOfTheHudUntilItCloses) {
  Enter();
  // The paused flag alone makes the frame step the pop-up in place of the HUD.
  g_BattleGlobals.flags |= eBF_PAUSED;
  Frame();
  EXPECT_TRUE(battle.Has("KeepPopupMapping"));
  EXPECT_FALSE(battle.Has("UpdateHud 1"));
  // True reports that the pop-up has closed. In that same frame the mapping is restored and the
  // paused flag cleared, so the battle runs again.
  battle.stepPopupMenusAnswer = true;
  Frame();
  EXPECT_TRUE(battle.Has("RestoreAfterPopup"));
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_PAUSED);
}

TEST_F(InBattleState, AHudNoticeOpensThePopupInModeZeroAndCountsDownElsewhere) {
  Enter();
  Frame();
  Frame();
  battle.hudNoticeWordAnswer = 1;
  battle.hudNoticeEntryAnswer = 77;
  // Set after Enter, because in mode 0 the notice would open on the next frame without any press,
  // and the countdown could not be seen.
  g_BattleGlobals.gameMode = 1;
  Frame();
  EXPECT_TRUE(battle.Has("StepHudNotice 1"));
  EXPECT_FALSE(g_BattleGlobals.flags & eBF_PAUSED);
  battle.pressed[0] = kStart;
  Frame();
  EXPECT_TRUE(battle.Has("ShowPopup 0 77"));
  EXPECT_TRUE(battle.Has("PauseAllSound"));
  EXPECT_TRUE(battle.Has("SetPausedEffectLayers"));
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_PAUSED);
}

TEST_F(InBattleState, AchievementsFollowThePlayerCharacterAndTheSequenceRecordUnlessLocked) {
  const std::pair<u32, u32> characters[] = {{61, 0}, {0, 1}, {65, 2}, {67, 49}};
  Enter();
  for (auto [chara, achievement] : characters) {
    battle.log.clear();
    battle.playerCharacterAnswer = chara;
    Frame();
    EXPECT_EQ(battle.With("UnlockAchievement"),
              std::vector<std::string>{"UnlockAchievement " + std::to_string(achievement)});
  }
  // A character without an achievement of its own, so that whatever is unlocked below comes from
  // the sequence record.
  battle.playerCharacterAnswer = 5;
  for (auto [record, achievement] : {std::pair<i32, u32>{3, 42}, {2, 44}}) {
    battle.log.clear();
    battle.sequenceRecordAnswer = record;
    Frame();
    EXPECT_EQ(battle.With("UnlockAchievement"),
              std::vector<std::string>{"UnlockAchievement " + std::to_string(achievement)});
  }
  battle.log.clear();
  // The record is still 2, which has just unlocked achievement 44, so an empty result can only
  // come from the lock.
  battle.isAchievementLockedChapterAnswer = true;
  Frame();
  EXPECT_TRUE(battle.With("UnlockAchievement").empty());
}

TEST_F(InBattleState, TheStoryStepCheckGoesOnOnlyWithNoSceneInTheSameBattle) {
  // `after` is the story step in force once the story has advanced, and `leaves` tells whether the
  // battle must end for it. A last value of 246 in the step means that no scene is waiting.
  struct Case {
    SBattleStoryStep after;
    i32 category;
    u32 battleId;
    bool leaves;
  };
  // unlock value = category x 10 in this battle; the battle's id is 30.
  const Case cases[] = {
      {{1, 0, 0, 3, 246}, 3, 30, true},   // kind 1
      {{0, 0, 0, 4, 246}, 3, 30, true},   // kind 0 naming another category
      {{0, 0, 0, 3, 246}, 3, 30, false},  // no scene, same flags, same battle
      {{0, 0, 0, 3, 12}, 3, 30, true},    // a scene to play
      {{0, 1, 0, 3, 246}, 3, 30, true},   // B3 changed
      {{0, 0, 0, 3, 246}, 3, 31, true},   // another battle
      {{3, 0, 0, 3, 246}, 3, 30, false},  // other kinds go on like kind 0
  };
  for (const Case& c : cases) {
    Restart();
    Enter();
    battle.storyAdvanced = true;
    battle.stepAfter = c.after;
    // Changed in every case, including those that stay, which shows that this field alone never
    // ends the battle. When the battle goes on, its clock is set from the new step.
    battle.stepAfter.flags = 2;  // B4 changed: the clock follows
    battle.unlockCategoryAnswer = c.category;
    battle.unlockValueForChapterAnswer = 30;
    battle.currentBattleIdAnswer = c.battleId;
    EXPECT_EQ(state.CheckStoryStep(), c.leaves) << c.after.kind << " " << int{c.after.flags2};
    // The returned value and the reserved pop must agree, as a caller relies on the result to know
    // that a leave is under way.
    EXPECT_EQ(g_FlowStateManager.GetPreparedKind() == eFLOW_POP, c.leaves);
    if (!c.leaves) {
      EXPECT_TRUE(battle.Has("ClearPendingStoryScenes"));
      EXPECT_TRUE(battle.Has("SetBattleClockFromStep"));
    }
  }
  Restart();
  Enter();
  EXPECT_FALSE(state.CheckStoryStep()) << "no pending story scenes";
}

TEST_F(InBattleState, FieldEventFlagsQueueTheirEntriesOnceAndOnlyWithAManager) {
  Enter();
  Frame();
  Frame();
  // A flag of 1 asks for its entry to be queued and 2 marks it as done, so entry 5 must never show
  // up. Index 31 is the last of the 32 flags and checks the end of the loop.
  battle.fieldEventFlags[3] = 1;
  battle.fieldEventFlags[31] = 1;
  battle.fieldEventFlags[5] = 2;
  Frame();
  EXPECT_TRUE(battle.With("PushFieldEventEntry").empty()) << "no manager to queue them in";
  // Without a manager the flag stays at 1, so the request is kept until one exists.
  EXPECT_EQ(battle.fieldEventFlags[3], 1);
  battle.hasFieldEventManagerAnswer = true;
  // Two frames with a manager, yet each entry is queued once: the first frame turns its flag to 2.
  Frame();
  Frame();
  EXPECT_EQ(battle.With("PushFieldEventEntry"),
            (std::vector<std::string>{"PushFieldEventEntry 3", "PushFieldEventEntry 31"}));
  EXPECT_EQ(battle.fieldEventFlags[3], 2);
}

TEST(InBattleCutscenes, PopMovesTheQueueUpAndTrustsNoCountPastItsRecords) {
  g_BattleGlobals = SBattleGlobals{};
  SBattleCutsceneRequest out{};
  EXPECT_FALSE(PopQueuedCutscene(&out));
  for (u32 i = 0; i < 3; ++i) g_BattleGlobals.queuedCutscenes[i].word = static_cast<u16>(10 + i);
  // A count beyond the array is cut to the three records there are. The first pop therefore leaves
  // 2 and not 98, and nothing past the array is read.
  g_BattleGlobals.queuedCutsceneCount = 99;  // from a damaged save
  ASSERT_TRUE(PopQueuedCutscene(&out));
  EXPECT_EQ(out.word, 10u);
  EXPECT_EQ(g_BattleGlobals.queuedCutsceneCount, 2u);
  EXPECT_EQ(g_BattleGlobals.queuedCutscenes[0].word, 11u);
  ASSERT_TRUE(PopQueuedCutscene(&out));
  ASSERT_TRUE(PopQueuedCutscene(&out));
  EXPECT_EQ(out.word, 12u);
  EXPECT_FALSE(PopQueuedCutscene(&out));
  g_BattleGlobals = SBattleGlobals{};
}

// ---- escort placement ----

// A ground of 500-unit cells: blocked points and the walk byte per cell.
class CGrid final : public IEscortGround {
 public:
  // Collision and the cell map are separate answers, and a place must pass both. Cells listed here
  // fail the first; a blocked code in `bytes` fails the second.
  std::set<std::pair<i32, i32>> blockedCells;  // not free at their centre
  std::map<std::pair<i32, i32>, u8> bytes;     // the layer codes, default 0 (free)
  bool IsFree(f32 x, f32 z) override {
    // The conversion cuts toward zero, so a slightly negative coordinate would land in cell 0.
    // InGrid is what rejects such points.
    return !blockedCells.count({static_cast<i32>(x / 500.0f), static_cast<i32>(z / 500.0f)});
  }
  // 20 x 20 cells; the upper edge at 10000 is already outside.
  bool InGrid(f32 x, f32 z) override { return x >= 0.0f && z >= 0.0f && x < 10000.0f && z < 10000.0f; }
  u8 CellByte(i32 cx, i32 cz) override {
    auto it = bytes.find({cx, cz});
    return it == bytes.end() ? 0 : it->second;
  }
};

TEST(EscortPlacement, AFreeStartStays) {
  CGrid grid;
  // 2610 / 500 and 2720 / 500 put the start in cell (5, 5), at (110, 220) inside it. The later
  // tests use the same point.
  const SEscortPlace p = PlaceEscort(2610.0f, 2720.0f, grid);
  EXPECT_EQ(p.x, 2610.0f);
  EXPECT_EQ(p.z, 2720.0f);
}

TEST(EscortPlacement, ABlockedStartTakesTheFirstFreeWalkableCentreInOrder) {
  CGrid grid;
  grid.blockedCells = {{5, 5}, {5, 4}};  // the start cell and its z - 1
  grid.bytes[{5, 6}] = 1;                // z + 1 blocked in the grid
  // Code 2 is open where dz < dx. The centre has 250 for both, so it counts as blocked.
  grid.bytes[{5, 3}] = 2;                // z - 2: a half whose centre is on the diagonal
  // x offset 0 gives 5,5 5,4 5,6 5,3 5,7: 5,7 is the first free and walkable.
  SEscortPlace p = PlaceEscort(2610.0f, 2720.0f, grid);
  // The centre of cell (5, 7) is 5 x 500 + 250 = 2750 and 7 x 500 + 250 = 3750.
  EXPECT_EQ(p.x, 2750.0f);
  EXPECT_EQ(p.z, 3750.0f);
  // With the whole column used up the search moves to x offset -1 and begins again at z offset 0:
  // cell (4, 5), centre (2250, 2750).
  grid.bytes[{5, 7}] = 1;  // then x - 1, z 0
  p = PlaceEscort(2610.0f, 2720.0f, grid);
  EXPECT_EQ(p.x, 2250.0f);
  EXPECT_EQ(p.z, 2750.0f);
}

// A start that is free of collision but on a blocked cell (or on the
// blocked half of a split one) moves too.
TEST(EscortPlacement, AStartOnABlockedCellMoves) {
  CGrid grid;
  grid.bytes[{5, 5}] = 1;
  SEscortPlace p = PlaceEscort(2610.0f, 2720.0f, grid);
  EXPECT_EQ(p.x, 2750.0f);
  EXPECT_EQ(p.z, 2250.0f) << "x offset 0, z - 1";
  grid.bytes[{5, 5}] = 2;  // blocked where dz >= dx: (110, 220) is on that side
  p = PlaceEscort(2610.0f, 2720.0f, grid);
  EXPECT_EQ(p.z, 2250.0f);
  grid.bytes[{5, 5}] = 3;  // blocked where dx >= dz: (110, 220) stays
  p = PlaceEscort(2610.0f, 2720.0f, grid);
  EXPECT_EQ(p.x, 2610.0f);
  EXPECT_EQ(p.z, 2720.0f);
}

TEST(EscortPlacement, NoFreeCentreKeepsThePosition) {
  CGrid grid;
  for (i32 x = 0; x < 20; ++x)
    for (i32 z = 0; z < 20; ++z) grid.blockedCells.insert({x, z});
  const SEscortPlace p = PlaceEscort(2610.0f, 2720.0f, grid);
  EXPECT_EQ(p.x, 2610.0f);
  EXPECT_EQ(p.z, 2720.0f);
  // The start falls near cell -18, so the 5 x 5 cells around it are all negative. IsFree would
  // accept them, as no cell is listed as blocked; the grid test turns them down.
  CGrid outside;  // a start outside the grid with no cell of it near
  const SEscortPlace q = PlaceEscort(-9000.0f, -9000.0f, outside);
  EXPECT_EQ(q.x, -9000.0f);
}

TEST(EscortPlacement, HalfCellsSplitAlongTheirDiagonals) {
  struct Case {
    u8 code;
    f32 dx, dz;
    bool walkable;
  };
  // Each triangular code is tried with one point on either side of its diagonal. For code 4 at
  // (400, 400), 400 > 500 - 400 is open, while at (100, 100), 100 > 400 fails. Code 6 is not
  // defined and must count as blocked.
  const Case cases[] = {
      {0, 250, 250, true}, {1, 250, 250, false}, {2, 300, 100, true},  {2, 100, 300, false},
      {3, 100, 300, true},  {3, 300, 100, false}, {4, 400, 400, true}, {4, 100, 100, false},
      {5, 100, 100, true},  {5, 400, 400, false}, {6, 250, 250, false},
  };
  // The code is turned into an int for the message, since a u8 would be printed as a character.
  for (const Case& c : cases)
    EXPECT_EQ(IsCellPointWalkable(c.code, c.dx, c.dz), c.walkable) << int{c.code} << " " << c.dx << " " << c.dz;
}

// Enter moves the escort only when its start is not usable and a centre
// around it is.
TEST_F(InBattleState, EnterWarpsTheEscortOffABlockedStartOnly) {
  // `warps` lists the expected calls. It is empty for a usable start and also when no centre is
  // free, because the placement then returns the start unchanged and there is nowhere to move the
  // escort.
  struct Case {
    const char* name;
    bool blocked, allBlocked;
    std::vector<std::string> warps;
  };
  const std::vector<Case> cases = {
      {"a usable start", false, false, {}},
      {"a blocked start", true, false, {"WarpEscort 2750 2250"}},
      {"nothing free around it", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    CGrid grid;
    // Blocks the start cell (5, 5) in the map only, so the first candidate after it, (5, 4) with
    // centre (2750, 2250), is taken.
    if (c.blocked) grid.bytes[{5, 5}] = 1;
    if (c.allBlocked)
      for (i32 x = 0; x < 20; ++x)
        for (i32 z = 0; z < 20; ++z) grid.blockedCells.insert({x, z});
    battle.hasEscort = true;
    battle.escortX = 2610.0f;
    battle.escortZ = 2720.0f;
    battle.ground = &grid;
    ASSERT_TRUE(state.Enter(0xFFFFFFFF, 0, 0, 0));
    EXPECT_EQ(battle.With("WarpEscort"), c.warps);
    // The grid is local to this pass of the loop, so the fake must let go of it before it is
    // destroyed.
    battle.ground = nullptr;
  }
}

}  // namespace
