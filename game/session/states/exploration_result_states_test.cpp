// The exploration result states 48 and 49 one frame at a time over a fake
// result host and the fake field and battle roads: the commits or the
// restore, the result scenes, the notice, the save screen and the next
// state.
#include "game/session/states/exploration_result_states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_test_support.h"
#include "game/session/states/battle_road_test_support.h"
#include "game/session/states/exploration_result_host.h"
#include "game/session/states/field_road_test_support.h"
#include "engine/core/system.h"
#include "tools/testing/test_block.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

// Runs the two result states against fakes that write each notable call into a shared text log,
// then compares that log and the resulting flow request with expected strings. The fake host
// answers the states' questions from public fields, so a test steers a run by setting those fields
// between frames. The fixture installs the fakes anew for each test. A test then goes through
// Start, usually CloseRoot, and RunToRequest. Taking the log also empties it, so each comparison
// covers just the calls since the previous one, and a forgotten take spills entries into the next
// check.
class FakeResultHost final : public IExplorationResultHost {
 public:
  bool LoadGroups(u32 mode) override {
    Log("LoadGroups:" + std::to_string(mode));
    return groupsLoad;
  }
  bool PollGroups() override { return groupsPoll; }
  void UnloadGroups() override { Log("UnloadGroups"); }
  bool CreateScreen(u32 screen) override {
    Log("CreateScreen:" + std::to_string(screen));
    return screenMade;
  }
  void DestroyScreen() override { Log("DestroyScreen"); }
  void OpenRoot(u32 firstClear, u32 valid) override {
    Log("OpenRoot:" + std::to_string(firstClear) + "," + std::to_string(valid));
  }
  u32 StepRoot(f32) override { return rootResult; }
  void DrawRoot(u32 layer) override { Log("DrawRoot:" + std::to_string(layer)); }
  void UpdateBoxes(f32) override {}
  void DrawBoxes(u32 layer) override { Log("DrawBoxes:" + std::to_string(layer)); }
  void OpenNotice(u32 kind) override {
    Log("Notice:" + std::to_string(kind));
    // From here the box counts as open until a test sets noticeDone again, which makes the state's
    // waiting visible.
    noticeDone = false;
  }
  bool IsNoticeDone() override { return noticeDone; }
  void OpenSaveQuestion() override { Log("SaveQuestion"); }
  i32 TakeSaveAnswer() override { return saveAnswer; }
  bool IsSpecialWarRecord() override { return specialRecord; }
  bool HasStageResultEvent() override { return resultEvent; }
  u32 GetCurrentWarEntry() override { return warEntry; }
  // This 17 and the 5 below come back in the expected requests as the second parameter of push 33:
  // 33(3,17,0,0) for state 48 and 33(9,5,0,0) for state 49.
  u32 GetScenarioWarEntry() override { return 17; }
  u32 GetGoalSubRow() override { return 5; }
  bool IsAchievementLockedChapter() override { return locked; }
  void UnlockAchievement(u32 id) override { Log("Achievement:" + std::to_string(id)); }
  void RateStageResult() override { Log("Rate"); }
  void TallyExplorationFinds() override { Log("Tally"); }
  void GrantPartyWeaponFlags() override { Log("GrantWeapons"); }
  void SetMissionFlags() override { Log("MissionFlags"); }
  bool ApplyFirstClear() override {
    Log("FirstClear");
    return firstClear;
  }
  void CommitExplorationGains() override { Log("CommitGains"); }
  void CommitWarTallies() override { Log("CommitTallies"); }
  void MarkWarEntryCharacters() override { Log("MarkRoster"); }
  void CommitPartyRecords() override { Log("CommitParty"); }
  void UpdateJoinFlags() override { Log("JoinFlags"); }
  void ClearNewFlags() override { Log("ClearNew"); }
  void RefreshFieldPoints() override { Log("FieldPoints"); }
  void CommitWarResult() override { Log("CommitWarResult"); }
  void RefreshRosterNoticeFlags() override { Log("RosterNotices"); }
  u8 GetProgressNotice() override { return notice; }
  void SetProgressNoticeBits(u8 bits) override {
    // Bits are added and never cleared here, so a notice value of 4 becomes 20 after NoticeBits:16
    // and stays so until a test assigns the field again.
    notice |= bits;
    Log("NoticeBits:" + std::to_string(bits));
  }

  bool groupsLoad = true, groupsPoll = true, screenMade = true;
  // At 0 the root stays open; CloseRoot raises it to 1 for a single frame to close it.
  u32 rootResult = 0;
  bool noticeDone = true;
  // With -1 the question is still unanswered and the step keeps waiting; the save question test
  // sets 1 for the second answer.
  i32 saveAnswer = -1;
  bool specialRecord = false, resultEvent = false, locked = false, firstClear = false;
  u32 warEntry = 3;
  u8 notice = 0;
};

// Puts the manager's request into one comparable string, such as "push 71(3,0,1,0)". A pop carries
// no state id, and without a request the text is "none".
std::string Request() {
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
  // The prepared request is looked at first, so one that is not yet applied always reads with the
  // "reserved " prefix. RunToRequest relies on that prefix to tell it from an applied one.
  if (m.GetPreparedKind() != eFLOW_NONE) return "reserved " + text(m.GetPreparedKind());
  return text(m.GetRequestKind());
}

class ExplorationResultStep : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = orgl::CDX11System::Create(systemBlock_.data(), systemBlock_.size(), nullptr);
    ASSERT_NE(system_, nullptr);
    Fresh();
    g_FrameServices = {};
    g_FrameServices.ui = &ui;
    ui.fadeFrames = 1;
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    battle.Install(&g_FlowServices);
    field.Install(&g_FlowServices);
    LogFieldSound(s_flowFakes.sound);
    g_FlowServices.explorationResult = &host;
    // Assigned after LogFieldSound, so this function is the one in place when the states run and
    // the tables can expect "StopBgm:14".
    s_flowFakes.sound.stopBgm = [](u32 frames) { Log("StopBgm:" + std::to_string(frames)); };
    // Drops whatever the setup logged, so a test's first comparison starts from an empty log.
    TakeLog();
  }
  void TearDown() override {
    g_FlowServices = {};
    g_FrameServices = {};
    test::ResetFlowStateManager();
    TakeLog();
    orgl::ReleaseResourceRef(system_);
  }
  // Forgets the request and puts the stack depth back to 2. The tables also call it after a push,
  // before Resume, to play the return from the pushed state.
  static void Fresh() {
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(2);
  }
  // One frame: the fade advances, then the state updates; the request it
  // left (an applied one is forgotten before the next frame).
  std::string Step(CFlowState& state) {
    // Tests the applied request alone. A prepared one must survive into the next frame, because a
    // reset here would throw it away before it is applied.
    if (g_FlowStateManager.GetRequestKind() != eFLOW_NONE) Fresh();
    ui.Update(1.0f);
    state.Update(1.0f);
    return Request();
  }
  // Frames until one applies a request (at most 30); the reserved ones on
  // the way are skipped.
  std::string RunToRequest(CFlowState& state) {
    for (int i = 0; i < 30; ++i) {
      const std::string r = Step(state);
      // rfind with position 0 can match at the start only, so this is a prefix test. A run that
      // never applies a request ends after 30 frames with "none", which fails the caller's
      // comparison instead of hanging.
      if (r != "none" && r.rfind("reserved", 0) != 0) return r;
    }
    return "none";
  }
  // Load and Enter; the log they left.
  std::vector<std::string> Start(CFlowState& state) {
    // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(state.Load(0, 0, 0, 0));
    EXPECT_TRUE(state.Enter(0, 0, 0, 0));
    return TakeRoadLog(false);
  }
  // Step 0 entered, then the root closes; the log of the closing frame.
  std::vector<std::string> CloseRoot(CFlowState& state) {
    EXPECT_EQ(Step(state), "none");
    // The first frame opened the root; its entries are dropped here so that the returned log holds
    // the closing frame alone. Tests that check OpenRoot therefore step by hand.
    TakeLog();
    host.rootResult = 1;
    EXPECT_EQ(Step(state), "none");
    host.rootResult = 0;
    return TakeRoadLog(false);
  }

  // 4 << 20 is 4194304 bytes, handed to the system as its memory. As a fixture member the block is
  // destroyed after TearDown, so it outlives the release of system_.
  talv::testing::CTestBlock systemBlock_{4 << 20};
  orgl::CDX11System* system_ = nullptr;
  FakeUi ui;
  FakeBattleRoad battle;
  FakeFieldRoad field;
  FakeResultHost host;
};

// ---- 48 ----------------------------------------------------------------------------

struct ResultCase {
  const char* name;
  u32 code, gameMode;
  bool special, resultEvent, dataReady;
  std::vector<std::string> enter, close;
  std::vector<std::string> requests;  // applied requests in order, each after the last resume
};

TEST_F(ExplorationResultStep, ExplorationResultTableOverTheResultCode) {
  // Shared by the rows with code 0 or 1. Code 2 skips the rating, the tally, the weapon flags and
  // the mission flags but still loads the groups and makes the screen.
  const std::vector<std::string> committedEnter = {"LoadGroups:1", "Rate", "Tally", "GrantWeapons", "MissionFlags",
                                                   "CreateScreen:48", "ClearSuspend"};
  // For code 2 a single Restore replaces the gains, the tallies, the roster marks and the join
  // flags, while the party records, the new flags and the field points are still handled.
  const std::vector<std::string> committedClose = {"StopBgm:14", "CommitGains", "CommitTallies", "MarkRoster",
                                                   "CommitParty", "JoinFlags", "ClearNew", "FieldPoints"};
  // The special record changes the road in mode 1 only: there it gives push 71(7,0,0,0) and change
  // 5, while the mode 2 row sets it too and still expects push 71(3,0,1,0), then change 50.
  const ResultCase cases[] = {
      {"won, scenes, saved, story", 0, 1, false, true, true, committedEnter, committedClose,
       {"push 33(3,17,0,0)", "push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
      {"code 1 without scenes", 1, 1, false, false, true, committedEnter, committedClose,
       {"push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
      {"special war in mode 1", 0, 1, true, false, true, committedEnter, committedClose,
       {"push 71(7,0,0,0)", "change 5(0,0,0,0)"}},
      {"mode 2 back to the battle entry", 0, 2, true, false, true, committedEnter, committedClose,
       {"push 71(3,0,1,0)", "change 50(1,0,0,1)"}},
      {"no game data: no save", 0, 1, false, false, false, committedEnter, committedClose, {"change 54(0,0,0,0)"}},
      {"code 2 does not count", 2, 1, false, true, true, {"LoadGroups:1", "CreateScreen:48", "ClearSuspend"},
       {"StopBgm:14", "Restore", "CommitParty", "ClearNew", "FieldPoints"},
       {"push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    field.result = c.code;
    field.gameMode = c.gameMode;
    host.specialRecord = c.special;
    host.resultEvent = c.resultEvent;
    battle.dataReady = c.dataReady;
    CExplorationResultState state;
    EXPECT_EQ(Start(state), c.enter);
    EXPECT_EQ(state.IsValid(), c.code < 2);
    EXPECT_EQ(CloseRoot(state), c.close);
    // In the first row this runs to push 33, resumes, runs to push 71, resumes, and ends at change
    // 54. The state is not resumed after a change, since that request leaves it for good.
    for (const std::string& expected : c.requests) {
      ASSERT_EQ(RunToRequest(state), expected);
      if (expected.rfind("push", 0) == 0) {
        Fresh();
        ASSERT_TRUE(state.Resume(0, 0, 0, 0));
      }
    }
    const std::vector<std::string> rest = TakeRoadLog(false);
    // The remaining log is searched instead of compared whole, since just the presence of the
    // reset matters: it is expected in mode 2 and must be absent otherwise.
    const bool reset = std::find(rest.begin(), rest.end(), "ResetStageResult") != rest.end();
    EXPECT_EQ(reset, c.gameMode == 2);
    if (c.gameMode == 2) {
      EXPECT_NE(std::find(rest.begin(), rest.end(), "StageResultFlag:1"), rest.end());
    }
    state.Leave();
    // The order is part of the check: the screen goes before the groups it was created after.
    EXPECT_EQ(TakeRoadLog(false), (std::vector<std::string>{"DestroyScreen", "UnloadGroups"}));
  }
}

TEST_F(ExplorationResultStep, AchievementsAtEnterUnlessLocked) {
  // Entry 8 gives achievement 39 and entry 12 gives 40, for code 0 as for code 1. A locked
  // chapter, code 2 or another entry such as 3 must unlock nothing.
  const struct {
    u32 entry;
    bool locked;
    u32 code;
    const char* expected;
  } cases[] = {{8, false, 0, "Achievement:39"}, {12, false, 1, "Achievement:40"}, {8, true, 0, nullptr},
               {12, false, 2, nullptr}, {3, false, 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    host.warEntry = c.entry;
    host.locked = c.locked;
    field.result = c.code;
    CExplorationResultState state;
    const std::vector<std::string> log = Start(state);
    const auto it = std::find_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("Achievement", 0) == 0; });
    if (c.expected) {
      ASSERT_NE(it, log.end());
      EXPECT_EQ(*it, c.expected);
    } else {
      EXPECT_EQ(it, log.end());
    }
    state.Leave();
    TakeLog();
  }
}

TEST_F(ExplorationResultStep, FirstClearGoesToTheRootOnlyForAValidResult) {
  // The host would report a first clear for both codes, so the "OpenRoot:0,0" of code 2 shows that
  // the state did not ask: no FirstClear entry precedes it.
  host.firstClear = true;
  for (const u32 code : {0u, 2u}) {
    field.result = code;
    CExplorationResultState state;
    Start(state);
    EXPECT_EQ(Step(state), "none");
    EXPECT_EQ(TakeRoadLog(false), code == 0 ? (std::vector<std::string>{"FirstClear", "OpenRoot:1,1"})
                                            : (std::vector<std::string>{"OpenRoot:0,0"}));
    state.Leave();
    TakeLog();
  }
}

TEST_F(ExplorationResultStep, AllWarsNoticeShowsOnceBeforeTheSave) {
  // Bit 4 asks for the notice, and either bit 8 or bit 16 holds it back, as does a special record.
  // Showing it sets bit 16, which is what keeps it to one time.
  const struct {
    u8 notice;
    bool special;
    bool shown;
  } cases[] = {{4, false, true}, {4 | 16, false, false}, {4 | 8, false, false}, {4, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    // Adding 100 keeps the two rows with notice 4 apart in a failure message: they read 4 and 104.
    SCOPED_TRACE(static_cast<int>(c.notice) + (c.special ? 100 : 0));
    Fresh();
    // Must be set again for each row, because the first one leaves bit 16 in the host.
    host.notice = c.notice;
    host.specialRecord = c.special;
    field.result = 0;
    CExplorationResultState state;
    Start(state);
    CloseRoot(state);
    // Step 2 is entered and first updated in one frame.
    EXPECT_EQ(Step(state), "none");
    if (c.shown) {
      EXPECT_EQ(TakeRoadLog(false),
                (std::vector<std::string>{"CommitWarResult", "RosterNotices", "NoticeBits:16", "Notice:0"}));
      EXPECT_EQ(Step(state), "none") << "waits for the message box";
      EXPECT_EQ(state.GetCurrentStep(), 2);
      // Without this the state would stay in step 2 and the run below would end with "none".
      host.noticeDone = true;
    } else {
      EXPECT_EQ(TakeRoadLog(false), (std::vector<std::string>{"CommitWarResult", "RosterNotices"}));
    }
    EXPECT_EQ(RunToRequest(state), c.special ? "push 71(7,0,0,0)" : "push 71(3,0,1,0)");
    EXPECT_EQ(TakeRoadLog(false).size(), 0u) << "no notice besides";
    state.Leave();
    TakeLog();
  }
}

TEST_F(ExplorationResultStep, LoadAndEnterFailures) {
  {
    g_FlowServices.explorationResult = nullptr;
    CExplorationResultState state;
    EXPECT_FALSE(state.Load(0, 0, 0, 0)) << "no result screen in the build";
    CGoalExplorationResultState goal;
    EXPECT_FALSE(goal.Load(0, 0, 0, 0));
    g_FlowServices.explorationResult = &host;
  }
  {
    host.groupsLoad = false;
    CExplorationResultState state;
    EXPECT_FALSE(state.Load(0, 0, 0, 0));
    // Leave has to cope with a state whose Load failed and which was never entered.
    state.Leave();
    host.groupsLoad = true;
  }
  {
    host.groupsPoll = false;
    CExplorationResultState state;
    // Load succeeds here because the groups are only requested in it; their failure is seen by the
    // poll in Enter.
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    EXPECT_FALSE(state.Enter(0, 0, 0, 0)) << "a group that failed keeps the screen out";
    host.groupsPoll = true;
  }
  {
    host.screenMade = false;
    CGoalExplorationResultState state;
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    EXPECT_FALSE(state.Enter(0, 0, 0, 0));
    host.screenMade = true;
  }
  TakeLog();
}

TEST_F(ExplorationResultStep, UnrequestedSaveQuestionStepAsksAndFollowsTheAnswer) {
  CExplorationResultState state;
  Start(state);
  EXPECT_EQ(Step(state), "none");
  // Step 3 is entered by hand, as the ordinary run to the save does not ask the question.
  state.RequestStep(3, -1.0f);
  TakeLog();
  EXPECT_EQ(Step(state), "none");
  EXPECT_EQ(TakeRoadLog(false), std::vector<std::string>{"SaveQuestion"});
  // The answer is still -1, so the step waits without a request.
  EXPECT_EQ(Step(state), "none");
  host.saveAnswer = 1;
  EXPECT_EQ(RunToRequest(state), "change 54(0,0,0,0)") << "the second answer skips the save";
  state.Leave();
}

// ---- 49 ----------------------------------------------------------------------------

TEST_F(ExplorationResultStep, GoalExplorationResultTable) {
  // Validity differs from state 48: code 5 counts and code 3 does not. Giving up leaves the result
  // valid but drops the push 33 scene, and without game data the push 71 is skipped.
  const struct {
    u32 code;
    u64 flags;
    bool dataReady;
    bool valid;
    std::vector<std::string> requests;
  } cases[] = {
      {0, 0, true, true, {"push 33(9,5,0,0)", "push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
      {0, IFlowFieldGlobals::kFlagGoalGaveUp, true, true, {"push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
      {1, 0, true, true, {"push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
      {5, 0, false, true, {"change 54(0,0,0,0)"}},
      {3, 0, true, false, {"push 71(3,0,1,0)", "change 54(0,0,0,0)"}},
  };
  for (const auto& c : cases) {
    // Code and flag share one number: code 0 reads 0, or 1 when given up, and code 5 reads 50.
    SCOPED_TRACE(c.code * 10 + (c.flags ? 1 : 0));
    Fresh();
    field.result = c.code;
    field.flags = c.flags;
    field.gameMode = 3;
    battle.dataReady = c.dataReady;
    CGoalExplorationResultState state;
    const std::vector<std::string> enter = Start(state);
    EXPECT_EQ(state.IsValid(), c.valid);
    EXPECT_EQ(state.IsGivenUp(), c.flags != 0);
    EXPECT_EQ(enter, c.valid ? (std::vector<std::string>{"LoadGroups:3", "Tally", "CreateScreen:49"})
                             : (std::vector<std::string>{"LoadGroups:3", "CreateScreen:49"}));
    // The root is closed by hand instead of through CloseRoot, which would discard the OpenRoot
    // entry checked next. Its first value stays 0, since this state logs no FirstClear.
    EXPECT_EQ(Step(state), "none");
    EXPECT_EQ(TakeRoadLog(false), (std::vector<std::string>{"OpenRoot:0," + std::to_string(c.valid ? 1 : 0)}));
    host.rootResult = 1;
    EXPECT_EQ(Step(state), "none");
    host.rootResult = 0;
    // Even a valid result logs no MarkRoster and no JoinFlags here, unlike state 48.
    EXPECT_EQ(TakeRoadLog(false),
              c.valid ? (std::vector<std::string>{"StopBgm:14", "CommitGains", "CommitTallies", "CommitParty", "ClearNew",
                                                  "FieldPoints"})
                      : (std::vector<std::string>{"StopBgm:14", "Restore", "CommitParty", "ClearNew", "FieldPoints"}));
    for (const std::string& expected : c.requests) {
      ASSERT_EQ(RunToRequest(state), expected);
      if (expected.rfind("push", 0) == 0) {
        Fresh();
        ASSERT_TRUE(state.Resume(0, 0, 0, 0));
      }
    }
    state.Leave();
    TakeLog();
  }
}

TEST_F(ExplorationResultStep, DrawsTheBoxesOnLayer13AndTheRootOnLayer7InStepZero) {
  CExplorationResultState state;
  Start(state);
  EXPECT_EQ(Step(state), "none");
  TakeLog();
  state.Draw2D();
  // The comparison fixes the order as well as the layers: the boxes are drawn before the root.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"DrawBoxes:13", "DrawRoot:7"}));
  state.Leave();
}

}  // namespace
}  // namespace flowtest
