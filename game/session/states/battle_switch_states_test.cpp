/*
 * Runs the three switch states in the flow loop over a scripted state and checks how many frames
 * they stay on top and which calls they make, in what order. RunOver starts a new manager, lets
 * the scripted state push the state under test and returns the frames counted by ObserveFrame;
 * Calls then gives the log without its per-frame noise. The fake host measures readiness in kicks,
 * which ties loading time to the number of updates. Its kick counter runs on between runs, so a
 * test that needs a new wait sets it back to 0.
 */
#include "game/session/states/battle_switch_states.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"
#include "game/session/states/battle_switch_host.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"

namespace flowtest {
namespace {

using ::testing::ElementsAre;

// The battle's side of the three states; every call logged.
class CFakeSwitchHost final : public IBattleSwitchHost {
 public:
  void KickLoads() override {
    Log("Kick");
    ++kicks;
    if (loadCommands > 0) --loadCommands;
  }
  bool HasLoadCommand() override { return loadCommands > 0; }
  u32 SwitchTargetForce() override { return target; }
  void ReplaceTroops(bool check) override { Log(check ? "Replace check" : "Replace"); }
  void DespawnInactiveTroops() override { Log("DespawnInactive"); }
  bool ForceHasCharacter(u32) override { return hasCharacter; }
  bool SpawnForceLeader(u32 force) override {
    Log("SpawnLeader " + std::to_string(force));
    return spawns;
  }
  u32 ChangePlayerCharacter(u32 chara, bool field) override {
    Log("Chara " + std::to_string(chara) + (field ? " field" : ""));
    return changedForce;
  }
  // Update kicks before it asks, so readyAfterKicks at 5 makes the fifth update the first to find
  // the leader ready. 0 means ready at the first question.
  bool IsForceLeaderReady(u32) override { return kicks >= readyAfterKicks; }
  bool BeginOfficerChange(u32 chara) override {
    Log("Officer " + std::to_string(chara));
    return hasOfficer;
  }
  // Succeeds at the first call, so a second "SpawnTroop" in the log would show that the state had
  // forgotten its spawn.
  bool SpawnOfficerTroop() override {
    Log("SpawnTroop");
    return true;
  }
  bool IsOfficerTroopReady() override { return kicks >= readyAfterKicks; }
  void BindEscortToOfficer() override { Log("Escort"); }
  void SetBattleClock(u32 code) override { Log("Clock " + std::to_string(code)); }

  u32 target = 1;
  bool hasCharacter = false;
  bool spawns = true;
  u32 changedForce = 0;
  int kicks = 0;
  int readyAfterKicks = 0;
  int loadCommands = 0;
  bool hasOfficer = true;
};

// State 1 stands in for the battle: it pushes the state under test on its
// first update and quits when it gets the frame back.
class BattleSwitchStates : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    test::UseNominalFrameSteps(true);
    // The table is emptied before the host goes in, so the load screen is null and the states'
    // constructor has no indicator to reset.
    g_FlowServices = {};
    g_FlowServices.battleSwitch = &host_;
    g_BattleGlobals.flags = eBF_SWITCH_OFFER;
    test::SetFlowStateCreator(19, NewFlowState<CLeaderSwitchState>);
    test::SetFlowStateCreator(20, NewFlowState<COfficerCharaChangeState>);
    test::SetFlowStateCreator(21, NewFlowState<CTimeOfDayState>);
    test::SetFlowFrameObserver(ObserveFrame);
  }
  void TearDown() override {
    // The observer and the service table are global while host_ belongs to the fixture, so both
    // are cleared before the fixture goes away.
    test::SetFlowFrameObserver(nullptr);
    test::UseNominalFrameSteps(false);
    g_FlowServices = {};
    g_BattleGlobals.flags = 0;
    FlowFixture::TearDown();
  }

  // A fresh manager for each run of the loop.
  void Restart() {
    // The old states are destroyed while the manager still knows them; only then is it reset and
    // set up again on the same heap.
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
  }
  // Runs `id` with its parameters over the stand-in; the number of updates
  // it got (the frames it was on top).
  int RunOver(u32 id, u32 p1, u32 p2, u32 p3) {
    Restart();
    g_scripts[1].onUpdate = [=](ScriptedState&, int update) {
      if (update == 0) PushFlowState(id, p1, p2, p3, 0);
      if (update == 1) RequestQuit();
    };
    s_frames = 0;
    s_indicatorFrames = 0;
    Run();
    return s_frames;
  }
  // Static, with static counters, because the observer is installed as a plain function. State 19
  // is picked out by its type to read the indicator flag; 20 and 21 are recognised by their id and
  // only counted.
  static void ObserveFrame() {
    if (auto* state = dynamic_cast<CLeaderSwitchState*>(g_FlowStateManager.GetCurrentState())) {
      ++s_frames;
      if (state->IsIndicatorVisible()) ++s_indicatorFrames;
    } else if (g_FlowStateManager.GetCurrentId() >= 19 && g_FlowStateManager.GetCurrentId() <= 21) {
      ++s_frames;
    }
  }
  // "Kick" and the indicator entries repeat with the number of frames, so leaving them in would
  // make the exact lists depend on the length of the wait. The rfind at position 0 is a prefix
  // test.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& entry : TakeRoadLog(/*keepFades=*/true))
      if (entry.rfind("Indicator", 0) != 0 && entry != "Kick" && entry != "Suspend:1" && entry != "UnbindAll")
        out.push_back(entry);
    return out;
  }

  static inline int s_frames = 0;
  static inline int s_indicatorFrames = 0;
  CFakeSwitchHost host_;
};

TEST_F(BattleSwitchStates, TheLeaderSwitchWaitsOutItsMinimumTimeEvenWithTheModelReady) {
  // The host answers force 0, which is ready at the first kick, so the 60 frames come from the
  // time alone. The one indicator frame is the state as it was seen before its first update
  // cleared the flag.
  const int frames = RunOver(19, 1, 12, 60);
  EXPECT_EQ(frames, 60) << "60 frames of 1/60 s";
  EXPECT_EQ(s_indicatorFrames, 1) << "the indicator goes with the first update that finds the model ready";
  EXPECT_THAT(Calls(), ElementsAre("Enter:1", "FadeIn:0.000000", "Replace", "Chara 12", "FadeOut:0.000000", "Resume:1(0,0,0,0)",
                                   "Leave:1"));
}

TEST_F(BattleSwitchStates, TheLeaderSwitchPopsOnceTheModelIsReady) {
  // With no minimum time, updates 1 to 4 find too few kicks and the fifth pops. The indicator is
  // therefore seen in all five frames.
  host_.readyAfterKicks = 5;
  EXPECT_EQ(RunOver(19, 2, 3, 0), 5);
  EXPECT_EQ(s_indicatorFrames, 5);
  EXPECT_THAT(Calls(), ::testing::Contains("Chara 3 field"));
}

TEST_F(BattleSwitchStates, ThePartnerSwapSpawnsTheMissingLeaderAndHandsTheSwitchToTheBattle) {
  host_.target = 1;
  host_.readyAfterKicks = 3;
  EXPECT_EQ(RunOver(19, 0, 0, 0), 3);
  EXPECT_THAT(Calls(), ElementsAre("Enter:1", "FadeIn:0.000000", "Replace check", "DespawnInactive", "SpawnLeader 1",
                                   "FadeOut:0.000000", "Resume:1(0,0,0,0)", "Leave:1"));
  EXPECT_EQ(g_BattleGlobals.flags & (eBF_SWITCH_OFFER | eBF_SWITCH_DONE), u64{eBF_SWITCH_DONE});

  g_BattleGlobals.flags = eBF_SWITCH_OFFER;
  host_.hasCharacter = true;
  // Without this the counter would still stand at 3 from the first run and the leader would be
  // ready in the first update.
  host_.kicks = 0;
  EXPECT_EQ(RunOver(19, 0, 0, 0), 3);
  EXPECT_THAT(Calls(), ::testing::Not(::testing::Contains("SpawnLeader 1"))) << "the leader is there already";

  // A leader that cannot be spawned is not waited for: the switch ends with
  // its time, the switch done all the same.
  g_BattleGlobals.flags = eBF_SWITCH_OFFER;
  host_.hasCharacter = false;
  host_.spawns = false;
  host_.kicks = 0;
  // Far more kicks than the run makes: if the state still waited for the leader, the count could
  // not be the 4 frames of its minimum time.
  host_.readyAfterKicks = 1000;
  EXPECT_EQ(RunOver(19, 0, 0, 4), 4);
  EXPECT_THAT(Calls(), ::testing::Contains("SpawnLeader 1"));
  EXPECT_EQ(g_BattleGlobals.flags & (eBF_SWITCH_OFFER | eBF_SWITCH_DONE), u64{eBF_SWITCH_DONE});
}

// A force outside the table, an unknown mode, a bad character or no battle
// at all wait for nothing but the time.
TEST_F(BattleSwitchStates, TheLeaderSwitchWithNothingToWaitForPopsWhenTheTimeHasRunOut) {
  struct Case {
    u32 mode, chara, time;
    u32 force;
    bool host;
    int frames;
  };
  // Forces 9 and 7 are cut down to "no force", mode 3 starts no change, character 70 is refused,
  // and the last case has no host. A time of 0 still takes one frame, since the pop is decided in
  // an update.
  const Case cases[] = {
      {1, 12, 0, 9, true, 1},  {1, 12, 30, 7, true, 30}, {3, 0, 10, 0, true, 10},
      {1, 70, 0, 0, true, 1},  {0, 0, 20, 0, false, 20},
  };
  for (const Case& c : cases) {
    host_.changedForce = c.force;
    host_.readyAfterKicks = 1000;
    g_FlowServices.battleSwitch = c.host ? &host_ : nullptr;
    EXPECT_EQ(RunOver(19, c.mode, c.chara, c.time), c.frames) << c.mode << " " << c.chara << " " << c.force;
    const std::vector<std::string> calls = Calls();
    if (c.chara >= 70) {
      EXPECT_THAT(calls, ::testing::Not(::testing::Contains("Chara 70")));
    }
  }
}

TEST_F(BattleSwitchStates, TheOfficerChangeRespawnsTheTroopAndBindsTheEscort) {
  // The first update has one kick and is not ready, the second pops. "SpawnTroop" and "Escort"
  // still appear once each: the spawn is remembered and the binding waits for the ready model.
  host_.readyAfterKicks = 2;
  EXPECT_EQ(RunOver(20, 33, 0, 0), 2);
  EXPECT_THAT(Calls(), ElementsAre("Enter:1", "FadeIn:0.000000", "Officer 33", "SpawnTroop", "Escort",
                                   "FadeOut:0.000000", "Resume:1(0,0,0,0)", "Leave:1"));
}

TEST_F(BattleSwitchStates, WithoutAPlayerOfficerTheOfficerChangePopsAtOnce) {
  // The refusal comes from BeginOfficerChange, so "Officer 33" is logged but no spawn and no
  // escort follow, and the 1000 kicks are never waited for.
  host_.hasOfficer = false;
  host_.readyAfterKicks = 1000;
  EXPECT_EQ(RunOver(20, 33, 0, 0), 1);
  EXPECT_THAT(Calls(), ElementsAre("Enter:1", "FadeIn:0.000000", "Officer 33", "FadeOut:0.000000",
                                   "Resume:1(0,0,0,0)", "Leave:1"));
}

TEST_F(BattleSwitchStates, TheTimeOfDaySetsTheClockAndPopsOnceNothingLoads) {
  struct Case {
    u32 p1;
    const char* clock;
    int loads, frames;
  };
  // Code 7 is 50,400 s, code 10 72,000 s; any other p1 takes code 7.
  const Case cases[] = {{0, "Clock 7", 0, 1}, {1, "Clock 10", 0, 1}, {2, "Clock 7", 0, 1}, {1, "Clock 10", 3, 4}};
  for (const Case& c : cases) {
    host_.loadCommands = c.loads;
    EXPECT_EQ(RunOver(21, c.p1, 0, 0), c.frames) << c.p1;
    EXPECT_THAT(Calls(), ::testing::Contains(c.clock)) << c.p1;
  }
}

}  // namespace
}  // namespace flowtest
