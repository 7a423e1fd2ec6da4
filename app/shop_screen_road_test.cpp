// The road through flow state 22 to the shop, on the game's flow-state
// manager with the state's own class (the test presses the pads between its
// frames): it creates the root, stores its second parameter as the shop id,
// starts it with parameter 0 and fades in over 0.25 s; steps the root and
// pops when the step answers 1 or 2; destroys the root on Leave. The shop sells two materials: the walk
// opens the buy page, looks at its rows and leaves.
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
#include "game/data/progress_data.h"
#include "game/menu/shop/shop_layout.h"
#include "game/menu/shop/shop_lists.h"
#include "game/menu/shop/shop_pages.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {
namespace {

constexpr u32 kShopState = 22;
constexpr u32 kItemFile = 7485;

talv::testing::CFakeUiInput* g_shopPads = nullptr;

// The state with the pads pressed between its frames.
class CSteeredShopState final : public CMenuScreenState {
 public:
  CSteeredShopState() : CMenuScreenState(kShopState) {}
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:22" + Params(p1, p2, p3, p4));
    const bool entered = CMenuScreenState::Enter(p1, p2, p3, p4);
    if (entered) Log("Shop " + std::to_string(Root()->shopId));
    return entered;
  }
  void Leave() override {
    CMenuScreenState::Leave();
    Log("Leave:22");
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the shop is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_shopPads->Release();
    if (press_) g_shopPads->Press(0, press_);
    press_ = 0;
    CMenuScreenState::Update(factor);
    if (g_FlowStateManager.GetRequestKind() == eFLOW_POP) {
      if (!popped_) Log("Pop");
      popped_ = true;
      return;
    }
    CShopLayout* root = Root();
    const i32 page = root->currentPage;
    if (page < 0 || !root->pages[page]->IsOpen()) return;
    if (page == CShopLayout::kPageTop && step_ == 0) {
      Log("TopOpen");
      press_ = kUiButtonDecide;
      step_ = 1;
    } else if (page == CShopLayout::kPageBuy && step_ == 1) {
      Log("BuyRows " + std::to_string(root->BuyPage()->list->count));
      press_ = kUiButtonCancel;
      step_ = 2;
    } else if (page == CShopLayout::kPageTop && step_ == 2) {
      Log("TopAgain " + std::to_string(root->TopPage()->GetSelectedKind()));
      press_ = kUiButtonCancel;
      step_ = 3;
    }
  }

 private:
  CShopLayout* Root() const { return static_cast<CShopLayout*>(GetLayout()); }

  static constexpr int kMaxUpdates = 600;
  int updates_ = 0;
  int step_ = 0;
  u32 press_ = 0;
  bool popped_ = false;
};

CFlowState* MakeSteeredShop() { return new CSteeredShopState(); }

class ShopScreenRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_shopPads = &pads_;
    // Materials 3 and 5 sold by shop 4 from the start.
    std::vector<u8>& items = data_.source.Get(kItemFile);
    for (u32 m : {3u, 5u}) {
      items[8 * m] = 20;
      items[8 * m + 2] = 5;
      items[CItemTable::kMaterialOffset + 4 * m + 2] = 4;
      items[CItemTable::kMaterialOffset + 4 * m + 3] = 1;
    }
    LoadTables({&g_ItemTable, &g_CharaParamTable, &g_PersonTable});
    test::SetFlowStateCreator(kShopState, MakeSteeredShop);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_shopPads = nullptr;
  }
};

TEST_F(ShopScreenRoad, PushedWithAShopOfTwoMaterialsItListsThemAndCancelPops) {
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kShopState, 1, 4, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {
      "Enter:1(0,0,0,0)", "Suspend:1", "Enter:22(1,4,0,0)", "FadeIn:0.250000", "Shop 4",
      "TopOpen",          "BuyRows 2", "TopAgain 0",        "Pop",             "Leave:22",
      "UnbindAll",        "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(TakeRoadLog(/*keepFades=*/true), want);
  EXPECT_EQ(sounds_.Take(), (std::vector<u32>{kSeDecide, kSeCancel, kSeCancel}));
}

}  // namespace
}  // namespace flowtest
