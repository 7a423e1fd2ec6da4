// The road through flow state 11 to the options menu, on the game's
// flow-state manager: a stand-in of the state's class (built with the other
// campaign states) in row 11 makes the calls the state makes, in its order:
// the root created with its mode, the title's background, started for player
// 0, stepped each frame; request 7 or 8 with step result 1 pushes state 71;
// a root that closes with request 7 pushes the auto-save, else the state
// pops; a save returning with 1 clears the root's changes-made word.
#include <gmock/gmock.h>

#include <functional>

#include "app/flow_test_support.h"
#include "game/data/campaign_fakes.h"
#include "game/data/game_options.h"
#include "game/menu/options/options_menu.h"
#include "game/menu/options/settings_pages.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr u32 kSystemMenuState = 11, kTitleState = 6, kSaveLoadState = 71;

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
bool g_gameDataReady = true;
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

class CSystemMenuStandIn final : public CFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:11" + Params(p1, p2, p3, p4));
    mode_ = p1;
    root_ = CreateOptionsMenu(nullptr);
    if (!root_) return false;
    root_->SetMode(p1, p2);
    if (g_FlowStateManager.GetPreviousId() == kTitleState) {
      root_->SetBackground(&kTitleBackdrop);
      Log("Background");
    }
    root_->Start(0);
    return true;
  }
  void Leave() override {
    CMenuObject::Destroy(nullptr, root_);
    root_ = nullptr;
    Log("Leave:11");
  }
  void Update(f32 factor) override {
    // A road that never arrives fails instead of running on.
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the options menu is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    // The next frame is one 60th of a second later on the manual clock.
    plat::test::AdvanceClock(16667);
    FeedPads(*root_);
    const u32 r = root_->Step(factor);
    if (r == 1) {
      const u32 request = root_->GetRequest();
      if (request == COptionsMenu::kRequestSave) {
        Log("FlushBackReads");
        Log(mode_ == 0 ? "SuspendData" : "Snapshot");
        PushFlowState(kSaveLoadState, 7, 0, 0, 0);
      } else if (request == COptionsMenu::kRequestLoad) {
        PushFlowState(kSaveLoadState, 8, 0, 0, 0);
      }
      root_->ClearRequest();
    } else if (r == 2 || root_->IsHidden()) {
      if (root_->GetRequest() == COptionsMenu::kRequestSave) {
        Log("FlushBackReads");
        if (mode_ == 1) Log("Snapshot");
        if (g_gameDataReady) PushFlowState(kSaveLoadState, 3, 0, 0, 0);
      } else {
        PopFlowState(0, 0, 0, 0);
      }
      root_->ClearRequest();
    }
  }
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Resume:11" + Params(p1, p2, p3, p4));
    if (g_FlowStateManager.GetPreviousId() == kSaveLoadState && p1 == 1) {
      root_->ClearChangesMade();
      Log("ChangesCleared");
    }
    return true;
  }

 private:
  static constexpr int kMaxUpdates = 2000;
  COptionsMenu* root_ = nullptr;
  u32 mode_ = 0;
  int updates_ = 0;
};

CFlowState* MakeSystemMenuStandIn() { return new CSystemMenuStandIn(); }

class OptionsMenuRoad : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap_;
    g_UiServices.input = &pads_;
    g_UiServices.sound = &sounds_;
    g_pads = &pads_;
    g_CampaignServices.options = &host_;
    g_GameOptions.Reset();
    host_.padSettings.clear();
    g_presses.clear();
    g_nextPress = 0;
    g_rest = false;
    g_gameDataReady = true;
    test::SetFlowStateCreator(kSystemMenuState, MakeSystemMenuStandIn);
    test::SetFlowStateCreator(kTitleState, MakeScripted<kTitleState>);
    test::SetFlowStateCreator(kSaveLoadState, MakeScripted<kSaveLoadState>);
    g_scripts[kSaveLoadState].logParams = true;
  }
  void TearDown() override {
    FlowFixture::TearDown();
    EXPECT_EQ(uiHeap_.CountUsedBlocks(), 0u) << "the root and its pages were given back";
    g_UiServices = S_UI_SERVICES{};
    g_CampaignServices.options = nullptr;
    g_pads = nullptr;
  }
  // The entries of the log that name states and the stand-in's calls.
  static std::vector<std::string> Road() {
    std::vector<std::string> out;
    for (const std::string& entry : TakeLog())
      if (entry.rfind("Update", 0) != 0 && entry.rfind("Draw", 0) != 0 && entry != "Wait" && entry != "Render" &&
          entry != "Flush")
        out.push_back(entry);
    return out;
  }

  CTestHeap uiHeap_;
  talv::testing::CFakeUiInput pads_;
  talv::testing::CFakeUiSound sounds_;
  CFakeOptionsHost host_;
};

TEST_F(OptionsMenuRoad, AChangeConfirmedInModeOneEndsInTheAutoSaveAndClearsTheChangesAfterIt) {
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kSystemMenuState, 1, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  // The save returns saved.
  g_scripts[kSaveLoadState].onUpdate = [](ScriptedState&, int) { PopFlowState(1, 0, 0, 0); };
  g_presses = {{COptionsMenu::kSlotTop, kUiButtonDecide, {}}, {COptionsMenu::kSlotGame, kUiButtonDown, {}},
               {COptionsMenu::kSlotGame, kUiButtonRight, {}}};
  for (int i = 0; i < 8; ++i) g_presses.push_back({COptionsMenu::kSlotGame, kUiButtonDown, {}});
  g_presses.push_back({COptionsMenu::kSlotGame, kUiButtonDecide, {}});
  g_presses.push_back({COptionsMenu::kSlotTop, kUiButtonCancel, {}});
  Run();
  EXPECT_TRUE(InOrder({"Enter:11(1,0,0,0)", "FlushBackReads", "Snapshot", "Enter:71(3,0,0,0)", "Leave:71",
                       "Resume:11(1,0,0,0)", "ChangesCleared", "Leave:11"},
                      Road()));
  EXPECT_EQ(g_nextPress, g_presses.size());
  EXPECT_EQ(host_.padSettings.size(), 2u) << "the options block was applied once";
  EXPECT_EQ(g_GameOptions.m_bytes156[0], 0) << "the game page stored its row";
}

TEST_F(OptionsMenuRoad, FromTheTitleALoadPushesTheSaveStateAndLeavingPopsBack) {
  g_scripts[kTitleState].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kSystemMenuState, 2, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) ChangeFlowState(kTitleState, 0, 0, 0, 0);
  };
  // Nothing loaded: the save state returns with 0.
  g_scripts[kSaveLoadState].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
  g_presses = {
      {-1, 0, [](COptionsMenu& root) { root.SwitchPage(COptionsMenu::kSlotSaveLoad); }},
      {COptionsMenu::kSlotSaveLoad, kUiButtonDown, {}},
      {COptionsMenu::kSlotSaveLoad, kUiButtonDecide, {}},
      {COptionsMenu::kSlotSaveLoad, kUiButtonCancel, {}},
      {COptionsMenu::kSlotTop, kUiButtonCancel, {}},
  };
  Run();
  const std::vector<std::string> road = Road();
  EXPECT_TRUE(InOrder({"Enter:11(2,0,0,0)", "Background", "Enter:71(8,0,0,0)", "Leave:71", "Resume:11(0,0,0,0)",
                       "Leave:11", "Resume:6(0,0,0,0)"},
                      road));
  EXPECT_THAT(road, Not(Contains("ChangesCleared")));
  EXPECT_THAT(road, Not(Contains("FlushBackReads")));
  EXPECT_TRUE(host_.padSettings.empty()) << "nothing changed: the block is not applied";
}

}  // namespace
}  // namespace flowtest
