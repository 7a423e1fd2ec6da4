// The road through flow state 11 (CSystemMenuState) to the options menu, on
// the game's flow-state manager: the root created with its mode, the title's
// background, started for player 0, stepped each frame; request 7 or 8 with
// step result 1 pushes state 71 (a save after what the mode stores); a root
// that closes with request 7 pushes the auto-save, else the state pops; a
// save returning with 1 clears the root's changes-made word.
#include <gmock/gmock.h>

#include <functional>

#include "game/session/flow_test_support.h"
#include "game/session/flow_services.h"
#include "game/session/states/system_states.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_data_table.h"
#include "game/data/suspend_data.h"
#include "game/data/game_options.h"
#include "game/menu/options/options_menu.h"
#include "game/menu/options/settings_pages.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"
#include "game/data/flow_state_ids.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::Not;


// Whether `wanted` appears in `log` in its order (other entries between).
::testing::AssertionResult InOrder(const std::vector<std::string>& wanted, const std::vector<std::string>& log) {
  size_t at = 0;
  for (const std::string& entry : log)
    if (at < wanted.size() && entry == wanted[at]) ++at;
  if (at == wanted.size()) return ::testing::AssertionSuccess();
  std::string all;
  for (const std::string& entry : log) all += entry + " ";
  return ::testing::AssertionFailure() << "missing \"" << wanted[at] << "\" in order in: " << all;
}

// One press a test gives the root once page `slot` takes input; slot -1
// runs `action` on the root instead.
struct SPress {
  i32 slot;
  u32 bits;
  std::function<void(COptionsMenu&)> action;
};

std::vector<SPress> g_presses;
size_t g_nextPress = 0;
talv::testing::CFakeUiInput* g_pads = nullptr;
const SUiSpriteRecord kTitleBackdrop{};

// Presses the next button when its page is up and idle; a step without
// input after each press lets the page follow its cursor.
bool g_rest = false;

void FeedPads(COptionsMenu& root) {
  g_pads->Release();
  if (g_rest || g_nextPress >= g_presses.size()) {
    g_rest = false;
    return;
  }
  const SPress& p = g_presses[g_nextPress];
  if (p.slot < 0) {
    p.action(root);
    ++g_nextPress;
    return;
  }
  CMenuWindow* page = root.currentPage == p.slot ? root.pages[p.slot] : nullptr;
  if (!page || !page->IsOpen()) return;
  g_pads->Press(0, p.bits);
  ++g_nextPress;
  g_rest = true;
}

// What the road shows of the state's calls: the pads fed once a frame (the
// next frame a 60th of a second later on the manual clock), the root's
// changes-made word and where its saves went.
class CRoadUi final : public FakeUi {
 public:
  void Update(f32 factor) override {
    FakeUi::Update(factor);
    auto* state = dynamic_cast<CSystemMenuState*>(g_FlowStateManager.GetCurrentState());
    if (!state || !state->GetRoot()) return;
    // A road that never arrives fails instead of running on.
    if (++updates > kMaxUpdates) {
      ADD_FAILURE() << "the options menu is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    COptionsMenu& root = *state->GetRoot();
    if (root.changesMade != changesMade) {
      if (changesMade && !root.changesMade) Log("ChangesCleared");
      changesMade = root.changesMade;
    }
    FeedPads(root);
  }

  static constexpr int kMaxUpdates = 2000;
  int updates = 0;
  u32 changesMade = 0;
};

// A save state that notes what the system menu stored before it.
void LogStoredBeforeSave() {
  if (GetCurrentSequenceSnapshot() && GetCurrentSequenceSnapshot()->IsValid()) Log("Snapshot");
  if (g_BattleSuspendData.IsValid()) Log("SuspendData");
}

class OptionsMenuRoad : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap_;
    g_UiServices.input = &pads_;
    g_UiServices.sound = &sounds_;
    g_pads = &pads_;
    // The 2-D queue on this test's heap: the state draws the root.
    ASSERT_TRUE(Draw2DInit());
    g_CampaignServices.options = &host_;
    g_GameOptions.Reset();
    host_.padSettings.clear();
    g_presses.clear();
    g_nextPress = 0;
    g_rest = false;
    g_FrameServices.ui = &roadUi_;
    g_FlowServices = {};
    s_flowFakes.Install(&g_FlowServices);
    s_flowFakes.battleData.flushBackReads = [] { Log("FlushBackReads"); };
    s_flowFakes.campaignScreens.campaignBackdropSprite = [] {
      Log("Background");
      return &kTitleBackdrop;
    };
    // What the snapshot and the suspend data are written from.
    queue_.record = 0;
    g_CampaignServices.sceneQueue = &queue_;
    g_CampaignServices.battle = &battle_;
    ResetBattleSuspendData();
    for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) snapshot.Clear();
    test::SetFlowStateCreator(eSTATE_TITLE, MakeScripted<eSTATE_TITLE>);
    test::SetFlowStateCreator(eSTATE_SAVE_LOAD, MakeScripted<eSTATE_SAVE_LOAD>);
    g_scripts[eSTATE_SAVE_LOAD].logParams = true;
  }
  void TearDown() override {
    FlowFixture::TearDown();
    Draw2DTerm();
    EXPECT_EQ(uiHeap_.CountUsedBlocks(), 0u) << "the root and its pages were given back";
    g_UiServices = S_UI_SERVICES{};
    g_CampaignServices = {};
    g_FlowServices = {};
    g_pads = nullptr;
    SetAutoSaveBlock(false);
  }
  // The entries of the log that name states and the stand-in's calls.
  static std::vector<std::string> Road() {
    return TakeRoadLog(/*keepFades=*/true);
  }

  CTestHeap uiHeap_;
  talv::testing::CFakeUiInput pads_;
  talv::testing::CFakeUiSound sounds_;
  CFakeOptionsHost host_;
  CFakeSceneQueue queue_;
  CFakeBattleHost battle_;
  CRoadUi roadUi_;
};

TEST_F(OptionsMenuRoad, AChangeConfirmedInModeOneEndsInTheAutoSaveAndClearsTheChangesAfterIt) {
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_SYSTEM_MENU, 1, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  // The save returns saved.
  g_scripts[eSTATE_SAVE_LOAD].onUpdate = [](ScriptedState&, int) {
    LogStoredBeforeSave();
    PopFlowState(1, 0, 0, 0);
  };
  g_presses = {{COptionsMenu::kSlotTop, kUiButtonDecide, {}}, {COptionsMenu::kSlotGame, kUiButtonDown, {}},
               {COptionsMenu::kSlotGame, kUiButtonRight, {}}};
  for (int i = 0; i < 8; ++i) g_presses.push_back({COptionsMenu::kSlotGame, kUiButtonDown, {}});
  g_presses.push_back({COptionsMenu::kSlotGame, kUiButtonDecide, {}});
  g_presses.push_back({COptionsMenu::kSlotTop, kUiButtonCancel, {}});
  Run();
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InOrder({"FlushBackReads", "Enter:71(3,0,0,0)", "Snapshot", "Leave:71", "ChangesCleared",
                       "Resume:1(0,0,0,0)"},
                      road));
  EXPECT_THAT(road, Not(Contains("SuspendData")));
  EXPECT_EQ(g_nextPress, g_presses.size());
  EXPECT_EQ(host_.padSettings.size(), 2u) << "the options block was applied once";
  EXPECT_EQ(g_GameOptions.m_bytes156[0], 0) << "the game page stored its row";
}

TEST_F(OptionsMenuRoad, FromTheTitleALoadPushesTheSaveStateAndLeavingPopsBack) {
  g_scripts[eSTATE_TITLE].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_SYSTEM_MENU, 2, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) ChangeFlowState(eSTATE_TITLE, 0, 0, 0, 0);
  };
  // Nothing loaded: the save state returns with 0.
  g_scripts[eSTATE_SAVE_LOAD].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
  g_presses = {
      {-1, 0, [](COptionsMenu& root) { root.SwitchPage(COptionsMenu::kSlotSaveLoad); }},
      {COptionsMenu::kSlotSaveLoad, kUiButtonDown, {}},
      {COptionsMenu::kSlotSaveLoad, kUiButtonDecide, {}},
      {COptionsMenu::kSlotSaveLoad, kUiButtonCancel, {}},
      {COptionsMenu::kSlotTop, kUiButtonCancel, {}},
  };
  Run();
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InOrder({"Background", "Enter:71(8,0,0,0)", "Leave:71", "Resume:6(0,0,0,0)"}, road));
  EXPECT_THAT(road, Not(Contains("ChangesCleared")));
  EXPECT_THAT(road, Not(Contains("FlushBackReads")));
  EXPECT_TRUE(host_.padSettings.empty()) << "nothing changed: the block is not applied";
}

TEST_F(OptionsMenuRoad, ASaveChosenInTheMenuStoresWhatItsModeKeepsBeforeTheSaveScreen) {
  struct SCase {
    u32 mode;
    const char* stored;  // null: nothing
  };
  for (const SCase& c : {SCase{0, "SuspendData"}, SCase{1, "Snapshot"}, SCase{2, nullptr}}) {
    SCOPED_TRACE(c.mode);
    static u32 s_mode;
    s_mode = c.mode;
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(eSTATE_SYSTEM_MENU, s_mode, 0, 0, 0);
      if (update == 1) RequestQuit();
    };
    g_scripts[eSTATE_SAVE_LOAD].onUpdate = [](ScriptedState&, int) {
      LogStoredBeforeSave();
      PopFlowState(1, 0, 0, 0);
    };
    g_presses = {
        {-1, 0, [](COptionsMenu& root) { root.SwitchPage(COptionsMenu::kSlotSaveLoad); }},
        {COptionsMenu::kSlotSaveLoad, kUiButtonDecide, {}},
        {COptionsMenu::kSlotSaveLoad, kUiButtonCancel, {}},
        {COptionsMenu::kSlotTop, kUiButtonCancel, {}},
    };
    g_nextPress = 0;
    g_rest = false;
    roadUi_.updates = 0;
    ResetBattleSuspendData();
    for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) snapshot.Clear();
    Run();
    const std::vector<std::string> road = Road();
    EXPECT_TRUE(InOrder({"FlushBackReads", "Enter:71(7,0,0,0)", "Leave:71", "Resume:1(0,0,0,0)"}, road));
    for (const char* stored : {"SuspendData", "Snapshot"}) {
      if (c.stored && std::string(stored) == c.stored) {
        EXPECT_THAT(road, Contains(stored));
      } else {
        EXPECT_THAT(road, Not(Contains(stored)));
      }
    }
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
  }
}

TEST_F(OptionsMenuRoad, ClosingWithAPendingSaveInModeOneAutoSavesOnlyWhenTheCampaignMaySave) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked);
    SetAutoSaveBlock(blocked);
    g_scripts[1].onUpdate = [](ScriptedState&, int update) {
      if (update == 0) PushFlowState(eSTATE_SYSTEM_MENU, 1, 0, 0, 0);
      if (update == 1) RequestQuit();
    };
    g_scripts[eSTATE_SAVE_LOAD].onUpdate = [](ScriptedState&, int) { PopFlowState(1, 0, 0, 0); };
    // The root closes with the save request its top page leaves after a change.
    g_presses = {{-1, 0, [](COptionsMenu& root) {
                    root.exitCode = COptionsMenu::kRequestSave;
                    root.Close();
                  }}};
    g_nextPress = 0;
    roadUi_.updates = 0;
    Run();
    const std::vector<std::string> road = Road();
    EXPECT_TRUE(InOrder({"FlushBackReads", "Resume:1(0,0,0,0)"}, road));
    if (blocked) {
      EXPECT_THAT(road, Not(Contains("Enter:71(3,0,0,0)")));
    } else {
      EXPECT_TRUE(InOrder({"Enter:71(3,0,0,0)", "Leave:71", "Resume:1(0,0,0,0)"}, road));
    }
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
  }
}

}  // namespace
}  // namespace flowtest
