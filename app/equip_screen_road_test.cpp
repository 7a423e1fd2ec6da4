// The road through flow state 23 to the equipment screen, on the game's
// flow-state manager with the state's own class (the test presses cancel
// between its frames): it creates the root, sets the speaker from its
// second parameter, opens it for player 0 and fades in over 0.25 s; steps
// the pop-up panel while it is up, else the root; pops on the root's 2
// without a fade; destroys the root on Leave.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "game/session/states/menu_screen_states.h"
#include "game/session/states/campaign_support.h"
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

// The state with cancel pressed once the top page takes input.
class CSteeredEquipState final : public CMenuScreenState {
 public:
  CSteeredEquipState() : CMenuScreenState(kEquipScreenState) {}
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:23" + Params(p1, p2, p3, p4));
    const bool entered = CMenuScreenState::Enter(p1, p2, p3, p4);
    if (entered) Log("Speaker " + std::to_string(Root()->speaker));
    return entered;
  }
  void Leave() override {
    CMenuScreenState::Leave();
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
    CMenuScreenState::Update(factor);
    if (g_FlowStateManager.GetRequestKind() == eFLOW_POP) {
      if (!popped_) Log("Pop");
      popped_ = true;
      return;
    }
    CEquipLayout* root = Root();
    CMenuWindow* top = root->pages[CEquipLayout::kPageTop];
    if (!cancelled_ && root->currentPage == CEquipLayout::kPageTop && top->IsOpen()) {
      Log("TopOpen");
      pressCancel_ = true;
      cancelled_ = true;
    }
  }

 private:
  CEquipLayout* Root() const { return static_cast<CEquipLayout*>(GetLayout()); }

  static constexpr int kMaxUpdates = 600;
  int updates_ = 0;
  bool cancelled_ = false;
  bool pressCancel_ = false;
  bool popped_ = false;
};

CFlowState* MakeSteeredEquip() { return new CSteeredEquipState(); }

class EquipScreenRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_equipPads = &pads_;
    LoadTables({&g_ItemTable, &g_CharaParamTable, &g_PersonTable});
    test::SetFlowStateCreator(kEquipScreenState, MakeSteeredEquip);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_equipPads = nullptr;
  }
  // The road without the loading screen's entries (the screen loads on the
  // loader thread).
  static std::vector<std::string> Road() {
    std::vector<std::string> road;
    for (const std::string& entry : TakeRoadLog(/*keepFades=*/true))
      if (entry.rfind("Indicator", 0) != 0) road.push_back(entry);
    return road;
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
                                         "FadeIn:0.250000",  "Speaker 7",    "TopOpen",
                                         "Pop",              "Leave:23",     "UnbindAll",
                                         "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(Road(), want);
  EXPECT_EQ(sounds_.Take(), std::vector<u32>{kSeCancel});
}

}  // namespace
}  // namespace flowtest
