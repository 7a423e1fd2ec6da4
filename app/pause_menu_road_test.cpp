// The road through flow state 18 to the battle pause menu, on the game's
// flow-state manager: a stand-in of the state's class (row 18 has none yet)
// does with the root what the state does: creates it, opens it on its start
// page for player 0, steps and draws it; on update result 1 it reads the
// request: 1 asks the quit prompt, whose "no" reopens the root at the system
// menu (slot 7); on result 2 it pops. The test steers the cursors of the top
// page and the system menu and presses the pads.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/menu/pause/pause_menu_layout.h"
#include "game/menu/pause/pause_top_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {
namespace {

constexpr u32 kPauseMenuState = 18;

talv::testing::CFakeUiInput* g_pausePads = nullptr;

// The row of the panel's entry `id`; 0 when it is not shown.
i32 RowOf(const CImagePairPanel& panel, i32 id) {
  for (u32 i = 0; i < panel.count; ++i)
    if (panel.entries[i].value == id) return static_cast<i32>(i);
  return 0;
}

class CPauseMenuStandIn final : public CFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:18" + Params(p1, p2, p3, p4));
    root_ = CreatePauseMenuLayout(nullptr);
    if (!root_) return false;
    Open(CPauseMenuLayout::kTop);
    return true;
  }
  void Leave() override {
    CMenuObject::Destroy(nullptr, root_);
    root_ = nullptr;
    Log("Leave:18");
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
    const u32 result = root_->Step(factor);
    if (result == 2) {
      Log("Pop");
      PopFlowState(0, 0, 0, 0);
      return;
    }
    if (result == 1) {
      const u32 request = root_->TakeRequest();
      Log("Request " + std::to_string(request));
      if (request == CPauseMenuLayout::kRequestQuit) {
        // The quit prompt answered "no": the menu comes back on the system page.
        Log("Prompt no");
        Open(CPauseMenuLayout::kSystem);
      }
      return;
    }
    Steer();
  }
  void Draw2D() override { root_->Render(7); }

 private:
  void Open(i32 start) {
    root_->SetStartPage(start);
    root_->Open(0);
    Log("Open " + std::to_string(start));
  }
  // Top page: to the system entry, decide. System menu (first visit): to
  // quit, decide; after the reopening: cancel, then cancel on the top page.
  void Steer() {
    CMenuWindow* page = root_->pages[root_->currentPage];
    if (!page->IsOpen() || !root_->IsOpen()) return;
    if (root_->currentPage == CPauseMenuLayout::kTop) {
      auto& top = static_cast<CPauseTopPage&>(*page);
      if (!reopened_) {
        top.panel->Select(RowOf(*top.panel, CPauseTopPage::kEntrySystem), -1);
        press_ = kUiButtonDecide;
      } else {
        press_ = kUiButtonCancel;
      }
      Log("Top");
    } else if (root_->currentPage == CPauseMenuLayout::kSystem) {
      auto& system = static_cast<CSystemMenuPage&>(*page);
      Log("System " + std::to_string(system.panel->entries[system.panel->cursor].value));
      if (!reopened_) {
        system.panel->Select(RowOf(*system.panel, CPauseMenuLayout::kSystemQuit), -1);
        press_ = kUiButtonDecide;
        reopened_ = true;
      } else {
        press_ = kUiButtonCancel;
      }
    }
  }

  static constexpr int kMaxUpdates = 900;
  CPauseMenuLayout* root_ = nullptr;
  int updates_ = 0;
  bool reopened_ = false;
  u32 press_ = 0;
};

CFlowState* MakePauseMenuStandIn() { return new CPauseMenuStandIn(); }

class PauseMenuRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_pausePads = &pads_;
    LoadTables({&g_ItemTable, &g_CharaParamTable, &g_PersonTable});
    test::SetFlowStateCreator(kPauseMenuState, MakePauseMenuStandIn);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_pausePads = nullptr;
  }
};

TEST_F(PauseMenuRoad, QuitAskedAndRefusedReopensOnTheSystemMenuAndCancelLeaves) {
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kPauseMenuState, 0, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {
      "Enter:1(0,0,0,0)", "Suspend:1", "Enter:18(0,0,0,0)", "Open 0",    "Top",    "System 6",
      "Request 1",        "Prompt no", "Open 7",            "System 8",  "Top",    "Pop",
      "Leave:18",         "UnbindAll", "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(TakeRoadLog(/*keepFades=*/false), want);
}

}  // namespace
}  // namespace flowtest
