// The road through flow state 23 to the equipment screen, on the game's
// flow-state manager: a stand-in of the state's class (the menu-screen
// states are not built yet) in row 23 does what the state does with the
// root: creates it, sets the speaker from its second parameter, opens it for
// player 0 and fades in over 0.25 s; steps the pop-up panel while it is up,
// else the root; pops on the root's 2 without a fade; unloads its groups and
// destroys the root on Leave.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "app/states/campaign_support.h"
#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/menu/equip/equip_layout.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/menu/equip/equip_top_page.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {
namespace {

constexpr u32 kEquipScreenState = 23;

talv::testing::CFakeUiInput* g_equipPads = nullptr;

class CEquipScreenStandIn final : public CFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:23" + Params(p1, p2, p3, p4));
    root_ = CreateEquipLayout(nullptr);
    if (!root_) return false;
    Log("LoadGroups");
    root_->SetSpeaker(static_cast<i32>(p2));
    Log("Speaker " + std::to_string(root_->speaker));
    root_->OpenWithParam(0);
    campaign_states::FadeIn(0.25f);
    return true;
  }
  void Leave() override {
    Log("UnloadGroups");
    CMenuObject::Destroy(nullptr, root_);
    root_ = nullptr;
    Log("Leave:23");
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the screen is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_equipPads->Release();
    if (pressCancel_) g_equipPads->Press(0, kUiButtonCancel);
    pressCancel_ = false;
    if (g_pPopupPanel && !g_pPopupPanel->IsHidden()) {
      (void)g_pPopupPanel->Step(factor);
      return;
    }
    const u32 result = root_->Step(factor);
    if (result == 2) {
      Log("Pop");
      PopFlowState(0, 0, 0, 0);
      return;
    }
    // Cancel once the top page takes input.
    CMenuWindow* top = root_->pages[CEquipLayout::kPageTop];
    if (!cancelled_ && root_->currentPage == CEquipLayout::kPageTop && top->IsOpen()) {
      Log("TopOpen");
      pressCancel_ = true;
      cancelled_ = true;
    }
  }
  void Draw2D() override {
    if (g_pPopupPanel) g_pPopupPanel->Render(9);
    root_->Render(7);
  }

  static constexpr int kMaxUpdates = 600;
  CEquipLayout* root_ = nullptr;
  int updates_ = 0;
  bool cancelled_ = false;
  bool pressCancel_ = false;
};

CFlowState* MakeEquipScreenStandIn() { return new CEquipScreenStandIn(); }

class EquipScreenRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_equipPads = &pads_;
    LoadTables({&g_ItemTable, &g_CharaParamTable, &g_PersonTable});
    test::SetFlowStateCreator(kEquipScreenState, MakeEquipScreenStandIn);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_equipPads = nullptr;
  }
  static std::vector<std::string> Road() {
    return TakeRoadLog(/*keepFades=*/true);
  }
};

TEST_F(EquipScreenRoad, PushedWithSpeakerSevenItOpensFadesInAndCancelPopsWithoutAFade) {
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kEquipScreenState, 1, 7, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {"Enter:1(0,0,0,0)", "Suspend:1",    "Enter:23(1,7,0,0)",
                                         "LoadGroups",       "Speaker 7",    "FadeIn:0.250000",
                                         "TopOpen",          "Pop",          "UnloadGroups",
                                         "Leave:23",         "UnbindAll",    "Resume:1(0,0,0,0)",
                                         "Leave:1"};
  EXPECT_EQ(Road(), want);
  EXPECT_EQ(sounds_.Take(), std::vector<u32>{kSeCancel});
}

}  // namespace
}  // namespace flowtest
