#include "game/session/states/menu_screen_states.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "app/menu_road_test_support.h"
#include "game/session/states/model_viewer_state.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/hud_role_fakes.h"
#include "game/hud/hud_services.h"
#include "game/ui/menu/menu_layout.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// A root whose step answers 0, then `result` on its third step, then 2.
class CFakeRoot final : public CMenuLayout {
 public:
  bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  i32 GetPageCount() const override { return 1; }
  void DrawMain(u32) override {}
  u32 Step(f32) override {
    ++s_steps;
    if (s_steps == 3) return s_result;
    return s_steps >= 6 ? 2 : 0;
  }
  static inline u32 s_result = 0;
  static inline int s_steps = 0;
};

bool g_refuseRoot = false;
CMenuLayout* MakeFakeRoot(u32 id, u32 p2) {
  Log("Root " + std::to_string(id) + "," + std::to_string(p2));
  return g_refuseRoot ? nullptr : CMenuObject::Create<CFakeRoot>(nullptr);
}

class CFillCount final : public IScreenOverlay {
 public:
  void DrawScreenFill(bool, u32, f32, FlowRenderTarget, S_RGBA) override { ++fills; }
  int fills = 0;
};

u32 g_screenPlayers = 1;
u32 ScreenPlayers() { return g_screenPlayers; }

// The popup case's frames of the screen (its updates) and the UI whose
// panel it hides after three of them.
int g_screenFrames = 0;
FakeUi* g_popupUi = nullptr;
void CountScreenFrames() {
  if (g_FlowStateManager.GetCurrentId() < 22 || g_FlowStateManager.IsLoading()) return;
  if (++g_screenFrames == 4) g_popupUi->popupVisible = false;
}

// State 1 stands in for the battle or camp below: it pushes the screen on
// its first update and quits when it gets the frame back.
class MenuScreenStates : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    s_flowFakes.campaignScreens.drawPopupPanel = [](u32 layer) { Log("PopupDraw:" + std::to_string(layer)); };
    s_flowFakes.campaignScreens.termPopupPanel = [] { Log("PopupTerm"); };
    g_FrameServices.overlay = &fill_;
    g_HudServices = {};
    test::UseHudFakes().sound.pauseAllSound = [](bool voice) { Log(voice ? "PauseSound+voice" : "PauseSound"); };
    test::UseHudFakes().sound.resumeAllSound = [] { Log("ResumeSound"); };
    test::SetMenuScreenRootFactory(MakeFakeRoot);
    SetPlayerCountQuery(ScreenPlayers);
    g_screenPlayers = 1;
    g_refuseRoot = false;
    for (u32 id : {22u, 23u, 24u, 25u, 27u, 28u, 29u}) test::SetFlowStateCreator(id, nullptr);
  }
  void TearDown() override {
    test::SetMenuScreenRootFactory(nullptr);
    SetPlayerCountQuery(nullptr);
    g_FlowServices = {};
    g_HudServices = {};
    MenuRoadFixture::TearDown();
  }
  // A fresh manager for each run of the loop.
  void Restart() {
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
  }
  // The screen's frames (its updates) over the stand-in.
  int RunScreen(u32 id, u32 p1, u32 p2, u32 result) {
    Restart();
    CFakeRoot::s_result = result;
    CFakeRoot::s_steps = 0;
    g_scripts[1].onUpdate = [=](ScriptedState&, int update) {
      if (update == 0) PushFlowState(id, p1, p2, 0, 0);
      if (update == 1) RequestQuit();
    };
    fill_.fills = 0;
    Run();
    return CFakeRoot::s_steps;
  }

  CFillCount fill_;
};

struct ScreenRow {
  u32 id;
  bool closesOn1;
  const char* pause;  // null: no sound change
  const char* popupLayer;
};
const ScreenRow kScreenRows[] = {
    {22, true, "PauseSound", nullptr},           {23, false, "PauseSound", "PopupDraw:9"},
    {24, false, "PauseSound", "PopupDraw:9"},    {25, true, "PauseSound", nullptr},
    {27, false, "PauseSound", "PopupDraw:9"},    {28, false, nullptr, nullptr},
    {29, false, "PauseSound+voice", "PopupDraw:9"},
};

TEST_F(MenuScreenStates, EachScreenClosesOnItsResultsAndPopsWithoutAFade) {
  for (const ScreenRow& row : kScreenRows) {
    SCOPED_TRACE(row.id);
    const int steps = RunScreen(row.id, 1, 7, 1);
    EXPECT_EQ(steps, row.closesOn1 ? 3 : 6) << "result 1 closes only 22 and 25; 2 closes every one";
    const std::vector<std::string> log = TakeRoadLog(/*keepFades=*/true);
    EXPECT_THAT(log, Contains("Root " + std::to_string(row.id) + ",7")) << "the root gets the second parameter";
    EXPECT_THAT(log, Contains("FadeIn:0.250000"));
    EXPECT_THAT(log, Not(Contains(HasSubstr("FadeOut"))));
    EXPECT_THAT(log, Contains("Resume:1(0,0,0,0)"));
    if (row.pause) {
      EXPECT_THAT(log, Contains(row.pause));
      EXPECT_THAT(log, Contains("ResumeSound"));
    } else {
      EXPECT_THAT(log, Not(Contains(HasSubstr("Sound"))));
    }
    EXPECT_EQ(row.id == 23 || row.id == 24, std::find(log.begin(), log.end(), "PopupTerm") != log.end());
  }
}

TEST_F(MenuScreenStates, OnlyAScreenOpenedOverAnotherStateDrawsTheBackdrop) {
  for (const ScreenRow& row : kScreenRows) {
    SCOPED_TRACE(row.id);
    g_screenPlayers = 1;
    RunScreen(row.id, 0, 0, 0);
    EXPECT_EQ(fill_.fills, 0) << "p1 0 never draws it";
    RunScreen(row.id, 1, 0, 0);
    EXPECT_GT(fill_.fills, 0);
    g_screenPlayers = 2;
    RunScreen(row.id, 1, 0, 0);
    EXPECT_EQ(fill_.fills > 0, row.id == 22) << "in split view only the chara menu keeps it";
    TakeLog();
  }
}

TEST_F(MenuScreenStates, ThePopupPanelStepsInsteadOfOrAfterTheRootByRow) {
  struct Case {
    u32 id;
    int rootSteps;  // in the frames the panel shows
    bool panelSteps;
  };
  const Case cases[] = {{23, 0, true}, {24, 0, true}, {27, 1, true}, {29, 1, true}, {22, 1, false}, {28, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Restart();
    CFakeRoot::s_steps = 0;
    ui_.popupVisible = true;
    g_scripts[1].onUpdate = [&](ScriptedState&, int update) {
      if (update == 0) PushFlowState(c.id, 1, 0, 0, 0);
    };
    // Three frames with the panel up, then it goes and the screen runs out.
    g_scripts[1].onResume = [] { RequestQuit(); };
    g_screenFrames = 0;
    g_popupUi = &ui_;
    test::SetFlowFrameObserver(CountScreenFrames);
    Run();
    test::SetFlowFrameObserver(nullptr);
    const int frames = g_screenFrames;
    const std::vector<std::string> log = TakeLog();
    const auto panelSteps = std::count_if(log.begin(), log.end(), [](const std::string& e) {
      return e.rfind("PopupStep", 0) == 0;
    });
    EXPECT_EQ(panelSteps > 0, c.panelSteps);
    // Six root steps close the screen; with the panel first they start once it has gone.
    EXPECT_EQ(frames, c.rootSteps ? 6 : 9);
    g_scripts[1].onResume = nullptr;
  }
}

TEST_F(MenuScreenStates, ARootThatCannotBeMadeEndsTheGameNamingTheScreen) {
  g_refuseRoot = true;
  RunScreen(24, 1, 0, 0);
  ASSERT_NE(g_FlowStateManager.GetQuitReason(), nullptr);
  EXPECT_THAT(g_FlowStateManager.GetQuitReason(), HasSubstr("the place event screen"));
  EXPECT_THAT(TakeLog(), Contains("ResumeSound")) << "the paused sound comes back at Leave";
}

// The gallery and the costume screen change to a state their caller names;
// an id the table does not know goes to the title.
TEST_F(MenuScreenStates, ReturnIdsTheTableDoesNotKnowGoToTheTitle) {
  for (const auto& [given, kept] : std::vector<std::pair<u32, u32>>{{3, 3}, {54, 54}, {13, 6}, {999, 6}}) {
    CGalleryMenuState* gallery = new CGalleryMenuState();
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->Load(0, given, 0, 0));
    EXPECT_EQ(gallery->GetReturnId(), kept) << given;
    delete gallery;
    CCharaModelViewerState* viewer = new CCharaModelViewerState();
    ASSERT_NE(viewer, nullptr);
    (void)viewer->Load(0, given, 0, 0);
    EXPECT_EQ(viewer->GetReturnId(), kept) << given;
    delete viewer;
  }
}

// Back from the library's own replay (25, 0) the gallery plays entry 244
// next, at once and without fading in or touching the music.
TEST_F(MenuScreenStates, TheGalleryResumedFromTheLibrarysReplayPlaysEntry244AtOnce) {
  gameData_.gallery[244] = {2, 9};
  s_flowFakes.sound.stopBgm = [](u32) { Log("StopBgm"); };
  CGalleryMenuState* gallery = new CGalleryMenuState();
  ASSERT_NE(gallery, nullptr);
  EXPECT_TRUE(gallery->Resume(25, 0, 0, 0));
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 70u) << "the movie of entry 244";
  EXPECT_EQ(g_FlowStateManager.GetParameter(0), 9u);
  const std::vector<std::string> log = TakeLog();
  EXPECT_THAT(log, Not(Contains(HasSubstr("FadeIn"))));
  EXPECT_THAT(log, Not(Contains("StopBgm")));
  delete gallery;
}

}  // namespace
}  // namespace flowtest
