// The scene states' 30-frames-a-second mode through the frame-mode change
// word: 34 and 35 hold it from Enter to Leave, whatever mode they find.
#include "game/session/event_scene_state.h"

#include <gtest/gtest.h>

#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace {

// Frame mode, change word and services are globals that outlive a test, so the fixture saves all
// three and puts them back.
class SceneFrameMode : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMode_ = g_FlowStateManager.GetFrameMode();
    savedWord_ = g_FlowStateManager.GetFrameModeChangeWord();
    savedServices_ = g_FlowServices;
    // Emptied first, so an entry that Install leaves alone is null instead of a provider from
    // outside the test.
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    // 35 enters only with a talk road.
    g_FlowServices.talkScene = &s_flowFakes.talkScene;
    // True takes state 35 on to its render hooks; the frame mode is already held by then.
    s_flowFakes.talkScene.enterTalkScene = [](u32, u32) { return true; };
  }
  void TearDown() override {
    g_FlowServices = savedServices_;
    g_FlowStateManager.SetFrameMode(savedMode_);
    g_FlowStateManager.SetFrameModeChangeWord(savedWord_);
  }

  u32 savedMode_ = 0;
  i32 savedWord_ = -1;
  S_FLOW_SERVICES savedServices_{};
};

TEST_F(SceneFrameMode, TheSceneStatesRunAt30AndLeaveWhatTheChangeWordHolds) {
  struct Case {
    const char* name;
    u32 mode;            // found at Enter
    // -1 means no mode is saved. In the third case the word already holds 60 while the mode is 30:
    // Enter keeps the word, and Leave switches to 60, not back to 30.
    i32 word;            // the change word before Enter
    i32 wordWhileIn;     // after Enter
    u32 modeAfterLeave;
  };
  const Case cases[] = {
      {"60 is saved and given back", kFrameMode60, -1, static_cast<i32>(kFrameMode60), kFrameMode60},
      {"30 stores nothing and Leave changes nothing", kFrameMode30, -1, -1, kFrameMode30},
      {"30 with a saved mode: Leave gives that one back", kFrameMode30, static_cast<i32>(kFrameMode60),
       static_cast<i32>(kFrameMode60), kFrameMode60},
  };
  for (u32 id : {34u, 35u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << id << ": " << c.name);
      g_FlowStateManager.SetFrameMode(c.mode);
      g_FlowStateManager.SetFrameModeChangeWord(c.word);
      CEventSceneState scene;
      CEventPlayerState player;
      // The two classes share only their base, so one arm needs the cast to give the conditional a
      // common type.
      CFlowState* state = id == 34 ? static_cast<CFlowState*>(&scene) : &player;
      // Enter runs without Load, since the hold is taken in Enter.
      ASSERT_TRUE(state->Enter(7, 0, 0, 0));
      EXPECT_EQ(g_FlowStateManager.GetFrameMode(), kFrameMode30);
      EXPECT_EQ(g_FlowStateManager.GetFrameModeChangeWord(), c.wordWhileIn);
      state->Leave();
      EXPECT_EQ(g_FlowStateManager.GetFrameMode(), c.modeAfterLeave);
      // Leave uses the saved mode up, even one stored before Enter.
      EXPECT_EQ(g_FlowStateManager.GetFrameModeChangeWord(), -1);
    }
  }
}

}  // namespace
