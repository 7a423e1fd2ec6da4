/*
 * Runs the ending, notice, idle and system menu states through the real flow manager, with
 * scripted states standing in for their neighbours. Each test starts a state by its number, lets
 * Run drive the frames, and then checks the recorded road or the values gathered by a frame hook.
 * States that never leave are ended by RequestQuit from that hook. The hooks capture nothing, so
 * what they share with a test lives in static variables that are reset before each use.
 */
#include "game/session/states/system_states.h"

#include <gmock/gmock.h>

#include "game/session/states/campaign_states_test_support.h"
#include "game/menu/options/options_menu.h"

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

// ---- ending ------------------------------------------------------------------------

class Ending : public CampaignFlowTest {
 protected:
  void SetUp() override {
    CampaignFlowTest::SetUp();
    for (u32 id : {70u, 71u}) g_scripts[id].onUpdate = [](ScriptedState&, int) { PopFlowState(0); };
  }
};

TEST_F(Ending, SavingFirstRunsTheAutoSaveBeforeTheTwoMoviesThenTheTitle) {
  StartIn(5, CEndingState::kPhaseSave);
  Run();
  // The whole road is compared, so an extra or repeated step fails too. 4294967295 is
  // kSaveWithoutSlot as it appears in the unsigned log.
  EXPECT_THAT(Road(), ElementsAre("Enter:1", "Leave:1", "StopBgm:14", "Enter:71(4294967295,0,0,0)",
                                  "Leave:71", "Enter:70(0,0,0,0)", "Leave:70", "Enter:70(1,0,0,0)", "Leave:70",
                                  "Enter:6(0,0,0,0)", "Leave:6"));
}

TEST_F(Ending, WithoutTheSaveOnlyTheMoviesRun) {
  StartIn(5, 0);
  Run();
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InRoadOrder({"StopBgm:14", "Enter:70(0,0,0,0)", "Enter:70(1,0,0,0)", "Enter:6(0,0,0,0)"}, road));
  // The ordered check above tolerates extra entries, so the missing save needs its own check.
  EXPECT_THAT(road, Not(Contains("Enter:71(4294967295,0,0,0)")));
}

// ---- notice screen and idle ---------------------------------------------------------

TEST_F(CampaignFlowTest, TheNoticeScreenShowsItsTwoTextsThenCyclesEachSecondForEver) {
  StartIn(4);
  static std::vector<f32> s_timers;
  static std::string s_second;
  s_timers.clear();
  s_second.clear();
  campaignUi_.onFrame = [] {
    auto* state = dynamic_cast<CNoticeScreenState*>(g_FlowStateManager.GetCurrentState());
    if (!state) return;
    // The first message has to be answered, or phase 1 would never end.
    AnswerBox("message", state->MessageBox());
    if (state->GetPhase() == 2) {
      s_timers.push_back(state->GetCycleTimer());
      s_second = state->TextBox().GetText();
    }
    // At a factor of 1, 150 samples span two and a half cycles, so the wrap is crossed.
    if (s_timers.size() == 150) RequestQuit();
  };
  Run();
  EXPECT_THAT(g_shown, ElementsAre("message:T14"));
  EXPECT_EQ(s_second, "T15");
  ASSERT_EQ(s_timers.size(), 150u);
  for (f32 timer : s_timers) {
    EXPECT_GE(timer, 0.0f);
    EXPECT_LT(timer, 1.0f);
  }
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InRoadOrder({"LoadScreen:4", "EnterScreen:4", "LeaveScreen:4"}, road));
  // The run ended through the quit; the state itself asked for no change.
  EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
}

TEST_F(CampaignFlowTest, TheIdleStateNeverLeaves) {
  StartIn(12);
  static int s_frames = 0;
  s_frames = 0;
  campaignUi_.onFrame = [] {
    // Frames before state 12 is current are not counted.
    if (g_FlowStateManager.GetCurrentId() != 12 || !dynamic_cast<CIdleState*>(g_FlowStateManager.GetCurrentState()))
      return;
    EXPECT_EQ(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
    if (++s_frames == 100) RequestQuit();
  };
  Run();
  EXPECT_EQ(s_frames, 100);
  EXPECT_EQ(g_FlowStateManager.GetCurrentId(), 12u);
}

// ---- system menu draw ------------------------------------------------------------------

class CFillCounter final : public IScreenOverlay {
 public:
  void DrawScreenFill(bool, u32, f32, FlowRenderTarget source, S_RGBA colour) override {
    ++fills;
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(colour, (S_RGBA{0x20, 0x20, 0x20, 0xFF}));
  }
  int fills = 0;
};

// The first case is the one that fills; each of the others changes a single condition and must
// suppress it.
TEST_F(CampaignFlowTest, TheSystemMenuFillsGreyOnlyWithoutBackdropAndWithoutACapture) {
  CFakeOptionsHost host;
  g_CampaignServices.options = &host;
  CFillCounter overlay;
  g_FrameServices.overlay = &overlay;
  struct SCase {
    u32 noBackdrop;
    bool capture;
    bool fills;
  };
  for (const SCase& c : {SCase{0, false, true}, SCase{1, false, false}, SCase{0, true, false}}) {
    SCOPED_TRACE(::testing::Message() << c.noBackdrop << c.capture);
    static u32 s_p2;
    s_p2 = c.noBackdrop;
    // The plus turns both lambdas into plain function pointers, giving the two branches one type.
    s_flowFakes.battleData.isCaptureValid = c.capture ? +[] { return true; } : +[] { return false; };
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      // Pushed on update 0 only, so the menu is opened once per case.
      if (update == 0) PushFlowState(11, 0, s_p2);
    };
    static int s_frames;
    s_frames = 0;
    campaignUi_.onFrame = [] {
      auto* state = dynamic_cast<CSystemMenuState*>(g_FlowStateManager.GetCurrentState());
      // Counting starts once Enter has made the root, which leaves several frames for Draw to run.
      if (state && state->GetRoot() && ++s_frames == 5) RequestQuit();
    };
    overlay.fills = 0;
    Run();
    // The number of fills depends on the frames run, so only their presence is compared.
    EXPECT_EQ(overlay.fills > 0, c.fills);
    // Each case starts on a fresh manager, with no stack or request left from the one before.
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
  }
}

}  // namespace
}  // namespace flowtest
