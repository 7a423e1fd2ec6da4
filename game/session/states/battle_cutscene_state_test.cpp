#include "game/session/states/battle_cutscene_state.h"

#include <gmock/gmock.h>

#include <string>

#include "game/session/flow_services.h"
#include "game/session/flow_test_support.h"
#include "game/session/states/in_battle_test_support.h"
#include "game/event/cutscene/cutscene_driver.h"
#include "game/event/cutscene/cutscene_player.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

// The driver's host over the game's manager: the frame modes it leaves, no
// skip, no queued headers.
class CManagerDriverHost final : public ICutsceneDriverHost {
 public:
  void HoldSceneFrameMode() override {
    g_FlowStateManager.HoldSceneFrameMode();
    modes.push_back(g_FlowStateManager.GetFrameMode());
  }
  void RestoreSceneFrameMode() override {
    g_FlowStateManager.RestoreSceneFrameMode();
    modes.push_back(g_FlowStateManager.GetFrameMode());
  }
  bool IsSkipPressed() override { return false; }
  bool IsOnlineSession() override { return false; }
  u32 GetConnectState() override { return 0; }
  void SetConnectState(u32) override {}
  bool SendSkipNotice() override { return false; }
  bool IsSessionAgreed() override { return true; }
  void PlaySkipSound() override {}
  void StopSoundEffects(u32, u32) override { ++stops; }
  bool PopHeader(SCutsceneHeader*) override { return false; }
  std::vector<u32> modes;
  int stops = 0;
};

class COnline final : public IOnlineHooks {
 public:
  void UpdateFront(f32) override {}
  bool IsStatusFlagSet() override { return flag; }
  bool flag = false;
};

// State 1 stands in for the battle: it pushes 36 on its first update and
// quits when it gets the frame back.
class BattleCutsceneStateTest : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    s_flowFakes.cutscene.showWorldCharacters = [](bool shown) { s_shown.push_back(shown); };
    s_flowFakes.cutscene.beginCutsceneScene = [] { s_scene += 'B'; };
    s_flowFakes.cutscene.placeCutsceneListener = [] { s_scene += 'L'; };
    s_flowFakes.cutscene.endCutsceneScene = [] { s_scene += 'E'; };
    s_flowFakes.cutscene.updateCutsceneMusic = [](f32) { s_scene += 'M'; };
    s_shown.clear();
    s_scene.clear();
    g_FrameServices.online = &online_;
    test::SetFlowStateCreator(36, NewFlowState<CBattleCutsceneState>);
    test::SetFlowFrameObserver(ObserveFrame);
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(36, 0, 0, 0, 0);
      if (update == 1) RequestQuit();
    };
    s_frames = 0;
  }
  void TearDown() override {
    test::SetFlowFrameObserver(nullptr);
    g_FlowServices = {};
    FlowFixture::TearDown();
  }
  static void ObserveFrame() {
    if (g_FlowStateManager.GetCurrentId() == 36 && !g_FlowStateManager.IsLoading()) ++s_frames;
  }

  static inline int s_frames = 0;
  static inline std::vector<bool> s_shown;  // the world's characters shown (true) or hidden
  static inline std::string s_scene;        // begin, listener, end of the battle around it
  COnline online_;
  CManagerDriverHost host_;
  CCutscenePlayer player_;
  CCutsceneDriver driver_{&host_, &player_};
};

TEST_F(BattleCutsceneStateTest, WithoutADriverTheStatePopsOnItsFirstUpdate) {
  Run();
  EXPECT_EQ(s_frames, 1);
  EXPECT_EQ(g_FlowStateManager.GetFrameMode(), 1u);
  EXPECT_TRUE(s_shown.empty()) << "no cutscene: the world stays as it is";
  EXPECT_EQ(s_scene, "");
}

// The player's header plays nothing here: the driver is done after its
// first update and the state pops on the next, in 30-frame mode until it
// leaves.
TEST_F(BattleCutsceneStateTest, ThirtyFramesASecondWhileItRunsAndTheModeBeforeAfterwards) {
  g_FlowServices.battleCutscene = &driver_;
  g_FlowStateManager.SetFrameMode(1);
  Run();
  EXPECT_EQ(s_frames, 2);
  EXPECT_EQ(host_.stops, 1) << "the battle's sound effects stopped once";
  EXPECT_EQ(host_.modes, (std::vector<u32>{2, 1}));
  EXPECT_EQ(g_FlowStateManager.GetFrameMode(), 1u);
  EXPECT_TRUE(driver_.IsDone());
  EXPECT_EQ(s_shown, (std::vector<bool>{false, true})) << "hidden while it runs, shown after";
  EXPECT_EQ(s_scene, "BMLE") << "the music and the listener follow it on the update it runs, not on the popping one";
}

// While it runs the battle world it films moves on: the AI root, the
// world's cameras and timers with both controls allowed, the models, the
// players' camera records and the characters, in this order.
TEST_F(BattleCutsceneStateTest, TheWorldItFilmsKeepsMoving) {
  test::CFakeBattle battle;
  g_FlowServices.inBattle = &battle;
  g_FlowServices.battleCutscene = &driver_;
  Run();
  // One running update, stepped by the fixture's frame.
  EXPECT_EQ(battle.log, (std::vector<std::string>{"UpdateAiRoot 0.03", "UpdateCamerasAndTimers 0.03 0.03 1 1",
                                                  "UpdateModels 0.03", "SyncPlayerCameras", "UpdateCharacters 0.03 0.03"}));
}

TEST_F(BattleCutsceneStateTest, TheOnlineFlagPopsBeforeTheCutsceneIsStepped) {
  g_FlowServices.battleCutscene = &driver_;
  online_.flag = true;
  Run();
  EXPECT_EQ(s_frames, 1);
  EXPECT_FALSE(driver_.IsDone()) << "the driver never got its update";
  EXPECT_EQ(host_.modes, (std::vector<u32>{2, 1})) << "Leave still restores the frame mode";
  EXPECT_EQ(s_shown, (std::vector<bool>{false, true})) << "and shows the world again";
  EXPECT_EQ(s_scene, "BE") << "and gives the battle back its map and layers";
}

}  // namespace
}  // namespace flowtest
