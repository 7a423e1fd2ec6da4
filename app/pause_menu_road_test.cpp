// The road through flow state 18 to the battle pause menu, on the game's
// flow-state manager with the state's own class: it opens the root on the
// top page for player 1 and acts on its requests. The test presses the pads
// between frames: the top page to the system menu, options (state 11 runs
// over the menu and pops), save (state 71 in mode 7 runs and pops; the menu
// comes back on the system page), quit (the prompt answered "no" brings the
// system page back), then cancel twice pops back to the battle.
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "game/session/flow_services.h"
#include "game/session/states/pause_menu_state.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/pause/pause_menu_layout.h"
#include "game/menu/pause/pause_top_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"
#include "game/data/flow_state_ids.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {


talv::testing::CFakeUiInput* g_pausePads = nullptr;
// Player 1's slot character as the menus read it; -1: the services' default.
i32 g_slotChara = -1;
bool g_cancelAtOnce = false;
bool g_closeAtOnce = false;  // the close step once the top page shows

// The row of the panel's entry `id`; 0 when it is not shown.
i32 RowOf(const CImagePairPanel& panel, i32 id) {
  for (u32 i = 0; i < panel.count; ++i)
    if (panel.entries[i].value == id) return static_cast<i32>(i);
  return 0;
}

// The state with the pads pressed between its frames.
class CSteeredPauseMenuState final : public CBattlePauseMenuState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:18" + Params(p1, p2, p3, p4));
    return CBattlePauseMenuState::Enter(p1, p2, p3, p4);
  }
  void Leave() override {
    CBattlePauseMenuState::Leave();
    Log("Leave:18");
  }
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Resume:18" + Params(p1, p2, p3, p4));
    return CBattlePauseMenuState::Resume(p1, p2, p3, p4);
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the menu is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_pausePads->Release();
    if (press_) g_pausePads->Press(0, press_);
    press_ = 0;
    CBattlePauseMenuState::Update(factor);
    LogNotices();
    Steer();
  }

 private:
  // The prompt: "no" (its first answer). Top page: to the system entry,
  // decide; once leaving, cancel. System menu: options, save, quit, then
  // cancel, one a visit.
  void Steer() {
    if (GetCurrentStep() == kStepQuitPrompt) {
      if (GetPrompt()->textState != CMenuTextBox::kShown) return;
      if (!prompted_) Log("Prompt");
      prompted_ = true;
      press_ = kUiButtonDecide;
      return;
    }
    CPauseMenuLayout* root = GetLayout();
    if (GetCurrentStep() != kStepMenu || !root->IsOpen() || root->currentPage < 0) return;
    if (g_cancelAtOnce && !leaving_) {
      // A character chosen in the menu: player 1's slot holds another.
      leaving_ = true;
      g_slotChara = static_cast<i32>(GetEntryChara()) + 1;
    }
    CMenuWindow* page = root->pages[root->currentPage];
    if (!page->IsOpen()) return;
    if (g_closeAtOnce) {
      Log("Close");
      RequestStep(kStepClose, -1.0f);
      return;
    }
    if (root->currentPage == CPauseMenuLayout::kTop) {
      auto& top = static_cast<CPauseTopPage&>(*page);
      if (!leaving_) top.panel->Select(RowOf(*top.panel, CPauseTopPage::kEntrySystem), -1);
      press_ = leaving_ ? kUiButtonCancel : kUiButtonDecide;
      Log("Top");
    } else if (root->currentPage == CPauseMenuLayout::kSystem) {
      auto& system = static_cast<CSystemMenuPage&>(*page);
      Log("System " + std::to_string(system.panel->entries[system.panel->cursor].value));
      static constexpr i32 kChoices[3] = {CPauseMenuLayout::kSystemOptions, CPauseMenuLayout::kSystemSave,
                                          CPauseMenuLayout::kSystemQuit};
      if (visits_ < 3) {
        system.panel->Select(RowOf(*system.panel, kChoices[visits_]), -1);
        press_ = kUiButtonDecide;
      } else {
        press_ = kUiButtonCancel;
        leaving_ = true;
      }
      ++visits_;
    }
  }

  // The system page's notices as they arrive.
  void LogNotices() {
    CPauseMenuLayout* root = GetLayout();
    if (!root || !root->pages) return;
    const auto& system = static_cast<const CSystemMenuPage&>(*root->pages[CPauseMenuLayout::kSystem]);
    if (system.noticeCount == notices_) return;
    notices_ = system.noticeCount;
    Log("Notice " + std::to_string(system.lastNotice[0]) + "," + std::to_string(system.lastNotice[1]) + "," +
        std::to_string(system.lastNotice[2]));
  }

  static constexpr int kMaxUpdates = 1500;
  u32 notices_ = 0;
  int updates_ = 0;
  int visits_ = 0;
  bool leaving_ = false;
  bool prompted_ = false;
  u32 press_ = 0;
};

CFlowState* MakeSteeredPauseMenu() { return new CSteeredPauseMenuState(); }

// States 11 and 71 as stand-ins: each pops on its first update.
void PopOnFirstUpdate(ScriptedState&, int update) {
  if (update == 0) PopFlowState(1, 0, 0, 0);
}

class PauseMenuRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_pausePads = &pads_;
    LoadTables({&g_ItemTable, &g_CharaParamTable, &g_PersonTable});
    test::SetFlowStateCreator(eSTATE_BATTLE_PAUSE_MENU, MakeSteeredPauseMenu);
    test::SetFlowStateCreator(11, MakeScripted<11>);
    test::SetFlowStateCreator(71, MakeScripted<71>);
    test::SetFlowStateCreator(19, MakeScripted<19>);
    g_slotChara = 5;
    g_cancelAtOnce = false;
    g_closeAtOnce = false;
    g_MenuServices = {};
    test::UseMenuFakes().playerSlots.playerSlotChara = [](u32 slot) {
      return slot == 0 ? static_cast<u32>(g_slotChara) : 70u;
    };
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_pausePads = nullptr;
    g_MenuServices = {};
  }
};

TEST_F(PauseMenuRoad, OptionsSaveAndARefusedQuitComeBackToTheSystemMenuAndCancelLeaves) {
  g_scripts[1].logParams = true;
  g_scripts[11].logParams = true;
  g_scripts[71].logParams = true;
  g_scripts[11].onUpdate = PopOnFirstUpdate;
  g_scripts[71].onUpdate = PopOnFirstUpdate;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_BATTLE_PAUSE_MENU, 0, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {
      "Enter:1(0,0,0,0)", "Suspend:1", "Enter:18(0,0,0,0)", "Top",      "System 6",
      "Enter:11(1,0,0,0)", "Leave:11", "UnbindAll", "Resume:18(1,0,0,0)", "System 0",
      "Notice 1,7,0", "Enter:71(7,0,0,0)", "Leave:71", "UnbindAll", "Resume:18(1,0,0,0)", "System 6",
      "Prompt", "Notice 1,0,0", "System 8", "Top", "Leave:18", "UnbindAll",
      "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(TakeRoadLog(/*keepFades=*/false), want);
}

TEST_F(PauseMenuRoad, CancelWithAnotherCharacterHandsOverToTheLeaderSwitch) {
  g_cancelAtOnce = true;
  g_scripts[19].logParams = true;
  g_scripts[19].onUpdate = QuitOnUpdate(0);
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_BATTLE_PAUSE_MENU, 0, 0, 0, 0);
  };
  Run();
  const std::vector<std::string> log = TakeRoadLog(/*keepFades=*/false);
  const std::vector<std::string> want = {"Enter:18(0,0,0,0)", "Top", "Leave:18", "UnbindAll", "Enter:19(1,6,0,0)"};
  auto at = std::search(log.begin(), log.end(), want.begin(), want.end());
  EXPECT_NE(at, log.end()) << ::testing::PrintToString(log);
}

// The close step pops straight back to the battle without a fade.
TEST_F(PauseMenuRoad, TheCloseStepPopsBackToTheBattle) {
  g_closeAtOnce = true;
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_BATTLE_PAUSE_MENU, 0, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {"Enter:1(0,0,0,0)", "Suspend:1", "Enter:18(0,0,0,0)", "Close",
                                         "Leave:18",         "UnbindAll", "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(TakeRoadLog(/*keepFades=*/false), want);
}

// A halted battle (result 5) keeps its music silent when the menu leaves.
TEST_F(PauseMenuRoad, LeavingAHaltedBattlesMenuResumesTheSoundMuted) {
  static std::vector<int> s_resumes;
  s_resumes.clear();
  IFlowSound* const real = g_FlowServices.sound;
  g_FlowServices.sound = &s_flowFakes.sound;
  s_flowFakes.sound.resumeAllSound = [](bool keepMuted) { s_resumes.push_back(keepMuted ? 1 : 0); };
  const u32 savedResult = g_BattleGlobals.result;
  g_cancelAtOnce = true;
  g_scripts[19].onUpdate = QuitOnUpdate(0);
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(eSTATE_BATTLE_PAUSE_MENU, 0, 0, 0, 0);
  };
  g_BattleGlobals.result = 5;
  Run();
  g_BattleGlobals.result = savedResult;
  g_FlowServices.sound = real;
  EXPECT_EQ(s_resumes, (std::vector<int>{1}));
}

}  // namespace
}  // namespace flowtest
