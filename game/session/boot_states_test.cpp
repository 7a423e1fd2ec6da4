// The boot road through flow states 1-3 on the real loop, with every call
// into other subsystems a logged fake: the order of the steps, the resource
// manager made once, the failures that end the game, the system-data check's
// paths and the shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/session/boot_states.h"
#include "game/session/flow_test_support.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/ui_services.h"
#include "platform/time.h"
#include "game/data/flow_state_ids.h"

namespace flowtest {
namespace {

// Which fake steps fail, the save check's busy frames and the pad.
struct BootScript {
  std::set<std::string> failing;
  int saveBusyFrames = 0;
  bool statisticsIn = true;
  bool managerExists = false;
  int managersMade = 0;
  // System-data results that state 71 pops with, one per push; then 0/1.
  std::vector<u32> saveLoadResults;
  u32 promptAnswer = 0;  // 0 write new data, 1 read again
};
BootScript g_boot;

bool Step(const char* name) {
  Log(name);
  return !g_boot.failing.count(name);
}

S_BOOT_SERVICES FakeBootServices() {
  S_BOOT_SERVICES b{};
  b.beginBatch = [] { Log("BeginBatch"); };
  b.loadUiResources = [] { return Step("LoadUiResources"); };
  b.loadGameDataTables = [] { return Step("LoadGameDataTables"); };
  b.kickBatch = [] { Log("KickBatch"); };
  b.waitAll = [] { return Step("WaitAll"); };
  b.dropBatch = [] { Log("DropBatch"); };
  b.buildUiSystem = [] { return Step("BuildUiSystem"); };
  b.createBattleManagers = [] { return Step("CreateBattleManagers"); };
  b.createPopupPanel = [] { return Step("CreatePopupPanel"); };
  b.createImageSlideshow = [] { return Step("CreateImageSlideshow"); };
  b.setupGameDataTables = [] { return Step("SetupGameDataTables"); };
  b.applyDisplayOptions = [] { Log("ApplyDisplayOptions"); };
  b.createResourceManager = [] {
    if (!Step("CreateGameResourceManager")) return false;
    if (!g_boot.managerExists) ++g_boot.managersMade;
    g_boot.managerExists = true;
    return true;
  };
  b.createEffectManager = [] { return Step("CreateEffectManager"); };
  b.registerSeBanks = [] { return Step("RegisterSeBanks"); };
  b.createStageEnvironment = [] { return Step("CreateStageEnvironment"); };
  b.resetLoadingIndicator = [](u32 look) { Log("IndicatorReset:" + std::to_string(look)); };
  b.destroyBattleManagers = [] { Log("DestroyBattleManagers"); };
  b.releaseResourceManager = [] {
    Log("ReleaseGameResourceManager");
    g_boot.managerExists = false;
  };
  b.termEffectManager = [] { Log("TermEffectManager"); };
  b.destroyImageSlideshow = [] { Log("DestroyImageSlideshow"); };
  b.destroyPopupPanel = [] { Log("DestroyPopupPanel"); };
  b.stopUiSystem = [] { Log("StopUiSystem"); };
  b.unloadGameDataTables = [] { Log("UnloadGameDataTables"); };
  b.createSaveDataManager = [] { return Step("CreateSaveDataManager"); };
  b.destroySaveDataManager = [] { Log("DestroySaveDataManager"); };
  b.requestSaveCheck = [] { return Step("RequestSaveCheck"); };
  b.isSaveBusy = [] { return g_boot.saveBusyFrames-- > 0; };
  b.resetSaveRequest = [] { Log("ResetSaveRequest"); };
  b.requestStatistics = [] { Log("RequestStatistics"); };
  b.areStatisticsIn = [] { return g_boot.statisticsIn; };
  b.getSystemText = [](u32 role) -> const char* {
    Log("Text:" + std::to_string(role));
    return "text";
  };
  b.createExtraContentList = [] { return Step("CreateExtraContentList"); };
  return b;
}

// Player 1 presses left or right (the prompt's answer) twice, then decide,
// over and over: a box takes one step without input before it reads the pad.
class PressingPad final : public IUiInput {
 public:
  S_UI_PAD GetPad(u32 player) override {
    if (player != 0) return {};
    S_UI_PAD pad{};
    pad.pressed = (++reads_ % 3 == 0) ? kUiButtonDecide : (g_boot.promptAnswer == 0 ? kUiButtonLeft : kUiButtonRight);
    return pad;
  }
  void SetPadVibration(u32, u32, u32, f32) override {}

 private:
  u32 reads_ = 0;
};

// The states the road pushes that are not built here: 71 pops with the next
// scripted system-data result, 70 pops at once, 6 (the title) quits.
void ScriptTheRoad() {
  g_scripts[6].onUpdate = QuitOnUpdate(0);
  g_scripts[70].logParams = true;
  g_scripts[70].onUpdate = [](ScriptedState&, int) { PopFlowState(0); };
  g_scripts[71].logParams = true;
  g_scripts[71].onUpdate = [](ScriptedState&, int) {
    u32 result = 0;
    if (!g_boot.saveLoadResults.empty()) {
      result = g_boot.saveLoadResults.front();
      g_boot.saveLoadResults.erase(g_boot.saveLoadResults.begin());
    }
    PopFlowState(result);
  };
  test::SetFlowStateCreator(6, MakeScripted<6>);
  test::SetFlowStateCreator(70, MakeScripted<70>);
  test::SetFlowStateCreator(71, MakeScripted<71>);
  // The states under test are the table's own.
  for (u32 id : {1u, 2u, 3u}) test::SetFlowStateCreator(id, nullptr);
}

// The fixture's screen fade and indicator, with the manual clock moved one
// nominal frame per frame (nothing else moves it) and a hook per frame.
class FrameUi final : public FakeUi {
 public:
  void Update(f32 factor) override {
    FakeUi::Update(factor);
    plat::test::AdvanceClock(16667);
    if (onFrame) onFrame();
  }
  std::function<void()> onFrame;
};

// A 2-D pass only under the boot state: the boxes' text belongs to the UI
// tests, and the text printer here may hold what an earlier test left.
class No2DRecorder final : public FakeRecorder {
 public:
  bool Begin2D() override { return g_FlowStateManager.GetCurrentId() == eSTATE_BOOT; }
};

class BootRoad : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_boot = BootScript{};
    g_BootServices = FakeBootServices();
    g_UiServices = {};
    g_UiServices.input = &pad_;
    g_BlinkPulse = CBlinkPulse{};
    ScriptTheRoad();
    frameUi_.onFrame = nullptr;
    g_FrameServices.ui = &frameUi_;
    g_FrameServices.recorder = &recorder2D_;
    TakeLog();
  }
  void TearDown() override {
    g_BootServices = {};
    g_UiServices = {};
    g_BlinkPulse = CBlinkPulse{};
    FlowFixture::TearDown();
  }

  // The log without the loop's own frame entries.
  static std::vector<std::string> Steps(const std::vector<std::string>& log) {
    static const std::set<std::string> kFrame = {"Render", "Wait", "Flush", "UnbindAll", "IndicatorStep",
                                                 "IndicatorDraw:13"};
    std::vector<std::string> out;
    for (const std::string& entry : log)
      if (!kFrame.count(entry) && entry.rfind("Update:", 0) != 0 && entry.rfind("Draw:", 0) != 0)
        out.push_back(entry);
    return out;
  }

  static bool Has(const std::vector<std::string>& log, const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  PressingPad pad_;
  FrameUi frameUi_;
  No2DRecorder recorder2D_;
};

TEST_F(BootRoad, RunsBothPassesAroundTheStartUpSequenceIntoTheTitle) {
  EXPECT_EQ(Run(), 1u);
  EXPECT_FALSE(g_FlowStateManager.GetQuitReason()) << g_FlowStateManager.GetQuitReason();
  const std::vector<std::string> expected = {
      // state 1, pass 0
      "FadeIn:0.000000", "IndicatorReset:0", "BeginBatch", "LoadUiResources", "LoadGameDataTables", "KickBatch",
      "WaitAll", "BuildUiSystem", "CreateBattleManagers", "CreatePopupPanel", "CreateImageSlideshow",
      "SetupGameDataTables", "ApplyDisplayOptions",
      // state 2: save check, statistics, system data (read, loaded)
      "CreateSaveDataManager", "FadeIn:0.250000", "RequestSaveCheck", "ResetSaveRequest", "RequestStatistics",
      "Text:0", "Enter:71(6,0,0,0)", "Leave:71", "FadeOut:0.250000",
      // extra content (state 3), steps 0, 2, 3 and 5 done
      "DestroySaveDataManager", "FadeIn:0.250000", "CreateExtraContentList",
      // the two movies, then step 8 changes to the second pass
      "Enter:70(0,0,0,0)", "Leave:70", "Enter:70(1,0,0,0)", "Leave:70", "DestroySaveDataManager",
      // state 1, pass 1
      "FadeIn:0.000000", "IndicatorReset:0", "CreateGameResourceManager", "CreateEffectManager", "RegisterSeBanks",
      "CreateStageEnvironment",
      // the title quits
      "Enter:6", "Leave:6"};
  EXPECT_EQ(Steps(TakeLog()), expected);
  EXPECT_EQ(g_boot.managersMade, 1);
  EXPECT_EQ(g_BlinkPulse.running, 0u) << "the start-up state's pulse outlived it";
}

TEST_F(BootRoad, EachFailingBootStepEndsTheGameAtOnce) {
  struct Case {
    const char* step;
    const char* quit;
    std::vector<std::string> notAfter;  // steps that must not run
  };
  const Case cases[] = {
      {"LoadUiResources", "flow state 1 failed to load", {"LoadGameDataTables", "BuildUiSystem"}},
      {"LoadGameDataTables", "flow state 1 failed to load", {"BuildUiSystem"}},
      {"WaitAll", "flow state 1 failed to load", {"BuildUiSystem"}},
      {"BuildUiSystem", "flow state 1 failed to enter", {"CreateBattleManagers", "CreateSaveDataManager"}},
      {"CreateBattleManagers", "flow state 1 failed to enter", {"CreatePopupPanel"}},
      {"CreatePopupPanel", "flow state 1 failed to enter", {"CreateImageSlideshow"}},
      {"CreateImageSlideshow", "flow state 1 failed to enter", {"SetupGameDataTables"}},
      {"SetupGameDataTables", "flow state 1 failed to enter", {"ApplyDisplayOptions", "CreateSaveDataManager"}},
      {"CreateGameResourceManager", "flow state 1 failed to load", {"CreateEffectManager", "Enter:6"}},
      {"CreateEffectManager", "flow state 1 failed to load", {"RegisterSeBanks", "CreateStageEnvironment"}},
      {"RegisterSeBanks", "flow state 1 failed to load", {"CreateStageEnvironment"}},
      {"CreateStageEnvironment", "flow state 1 failed to enter", {"Enter:6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TearDown();
    SetUp();
    g_boot.failing = {c.step};
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(), 1u);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(g_FlowStateManager.GetQuitReason());
    EXPECT_STREQ(g_FlowStateManager.GetQuitReason(), c.quit);
    EXPECT_NE(err.find("talvaren: boot: "), std::string::npos) << err;
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Has(log, c.step));
    for (const std::string& step : c.notAfter) EXPECT_FALSE(Has(log, step)) << step;
    // A step that fails while the batch is staged drops it unread; one that
    // fails later found it finished.
    if (Has(log, "BeginBatch")) {
      const bool staging = c.step == std::string("LoadUiResources") || c.step == std::string("LoadGameDataTables");
      EXPECT_EQ(Has(log, "DropBatch"), staging);
      EXPECT_EQ(Has(log, "KickBatch"), !staging);
      EXPECT_EQ(Has(log, "WaitAll"), !staging);
    }
  }
}

TEST_F(BootRoad, ShutDownReleasesBothPassesInOrderAndTheManagerOnce) {
  EXPECT_EQ(Run(), 1u);
  EXPECT_TRUE(g_boot.managerExists);
  TakeLog();
  TermGameData();
  TermGameData();  // a second shut-down finds nothing more to release
  const std::vector<std::string> once = {"DestroyBattleManagers", "ReleaseGameResourceManager",
                                         "TermEffectManager",     "DestroyImageSlideshow",
                                         "DestroyPopupPanel",     "StopUiSystem",
                                         "UnloadGameDataTables"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(TakeLog(), twice);
  EXPECT_FALSE(g_boot.managerExists);
  EXPECT_EQ(g_boot.managersMade, 1);
}

TEST_F(BootRoad, ProvidersTheBuildLacksCountAsDone) {
  g_BootServices.createBattleManagers = nullptr;
  g_BootServices.createEffectManager = nullptr;
  g_BootServices.applyDisplayOptions = nullptr;
  g_BootServices.destroyBattleManagers = nullptr;
  g_BootServices.termEffectManager = nullptr;
  EXPECT_EQ(Run(), 1u);
  EXPECT_FALSE(g_FlowStateManager.GetQuitReason());
  EXPECT_EQ(g_boot.managersMade, 1);
  TermGameData();
  g_BootServices = {};
  TermGameData();  // nothing connected: nothing to call
}

TEST_F(BootRoad, StartUpWaitsForTheSaveCheckAndTheStatistics) {
  g_boot.saveBusyFrames = 5;
  g_boot.statisticsIn = false;
  test::SetFlowStateCreator(3, MakeScripted<3>);  // stops the road before the scan
  g_scripts[3].onUpdate = QuitOnUpdate(0);
  bool waitedForStatistics = false;
  int frames = 0;
  // The statistics arrive once the start-up state has waited ten frames in step 2.
  frameUi_.onFrame = [&] {
    auto* state = dynamic_cast<CStartupState*>(g_FlowStateManager.GetCurrentState());
    if (!state) return;
    if (state->GetStep() == 2 && ++frames == 10) {
      EXPECT_EQ(state->GetSubStep(), 4u);
      waitedForStatistics = true;
      g_boot.statisticsIn = true;
    }
  };
  EXPECT_EQ(Run(), 1u);
  EXPECT_TRUE(waitedForStatistics);
  EXPECT_LT(g_boot.saveBusyFrames, 0) << "the check was left before it ended";
}

// The system-data check: each answer of the read leads to its box and then
// to a write until the write reports saved.
TEST_F(BootRoad, SystemDataPathsEndWithAWriteThatSaved) {
  struct Case {
    const char* name;
    std::vector<u32> results;  // what state 71 pops with, push by push
    u32 answer;                // the prompt's choice
    std::vector<std::string> pushes;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"loaded", {0}, 0, {"Enter:71(6,0,0,0)"}, {"Text:0"}},
      {"no data, written", {3, 1}, 0, {"Enter:71(6,0,0,0)", "Enter:71(5,0,0,0)"}, {"Text:0", "Text:1"}},
      {"damaged, written", {4, 1}, 0, {"Enter:71(6,0,0,0)", "Enter:71(5,0,0,0)"}, {"Text:0", "Text:3"}},
      {"unreadable, written", {7, 1}, 0, {"Enter:71(6,0,0,0)", "Enter:71(5,0,0,0)"}, {"Text:0", "Text:2"}},
      {"damaged, read again", {4, 0}, 1, {"Enter:71(6,0,0,0)", "Enter:71(6,0,0,0)"}, {"Text:0", "Text:3"}},
      // No space: back to the read notice's box, which is read again.
      {"no data, no space, read",
       {3, 2, 0},
       0,
       {"Enter:71(6,0,0,0)", "Enter:71(5,0,0,0)", "Enter:71(6,0,0,0)"},
       {"Text:0", "Text:1"}},
      // A failed write starts over with the notice.
      {"no data, write failed",
       {3, 9, 0},
       0,
       {"Enter:71(6,0,0,0)", "Enter:71(5,0,0,0)", "Enter:71(6,0,0,0)"},
       {"Text:0", "Text:1", "Text:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    g_boot.saveLoadResults = c.results;
    g_boot.promptAnswer = c.answer;
    EXPECT_EQ(Run(), 1u);
    EXPECT_FALSE(g_FlowStateManager.GetQuitReason());
    std::vector<std::string> pushes, texts;
    for (const std::string& entry : TakeLog()) {
      if (entry.rfind("Enter:71", 0) == 0) pushes.push_back(entry);
      if (entry.rfind("Text:", 0) == 0) texts.push_back(entry);
    }
    EXPECT_EQ(pushes, c.pushes);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(g_boot.managersMade, 1);
  }
}

// The boot state changes to 2 after pass 0 and to the title after pass 1,
// and steps and draws the loading indicator only when there is one.
TEST_F(BootRoad, TheBootStateChangesByPassAndStepsTheIndicatorOnlyWhenItExists) {
  for (const bool indicator : {true, false}) {
    for (const u32 pass : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(indicator) + " pass " + std::to_string(pass));
      frameUi_.hasIndicator = indicator;
      CFlowState* state = CreateFlowState(eSTATE_BOOT);
      ASSERT_NE(state, nullptr);
      ASSERT_TRUE(state->Load(pass, 0, 0, 0));
      ASSERT_TRUE(state->Enter(pass, 0, 0, 0));
      TakeLog();
      state->Update(1.0f);
      state->Draw2D();
      const std::vector<std::string> log = TakeLog();
      EXPECT_EQ(Has(log, "IndicatorStep"), indicator);
      EXPECT_EQ(Has(log, "IndicatorDraw:13"), indicator);
      EXPECT_EQ(g_FlowStateManager.GetPendingId(), pass ? 6u : 2u);
      delete state;
    }
  }
}

TEST_F(BootRoad, ExtraContentScanLoadsBehindADelayedIndicatorWithOrWithoutAList) {
  g_boot.failing = {"CreateExtraContentList"};  // no list: the game goes on without extra content
  CFlowState* state = CreateFlowState(3);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->NeedsAsyncLoad());
  EXPECT_EQ(state->LoadingScreenDelay(), 30);
  EXPECT_TRUE(state->Load(0, 0, 0, 0));
  delete state;
}

}  // namespace
}  // namespace flowtest
