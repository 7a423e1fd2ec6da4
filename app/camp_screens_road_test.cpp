// The roads through flow states 27 (recruit) and 24 (place events) on the
// game's flow-state manager with the states' own class (the test presses
// the pads between their frames): each creates its root (the place event
// root with the state's second parameter as the place), starts it with
// parameter 0 and fades in over 0.25 s; steps the root and pops when the
// step answers 2; destroys the root on Leave. A scripted
// walk presses one button whenever the current page has opened.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "game/session/states/menu_screen_states.h"
#include "game/session/states/campaign_support.h"
#include "game/data/fake_file_source.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/menu/growth/recruit_screen.h"
#include "game/menu/pause/place_event_screen.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {
namespace {

constexpr u32 kPlaceState = 24, kRecruitState = 27;
constexpr u32 kCharaFile = 7480;

talv::testing::CFakeUiInput* g_campPads = nullptr;
// The button pressed each time a page has opened, in order.
std::vector<u32> g_walk;

// The state with the pads pressed between its frames.
class CSteeredCampState final : public CMenuScreenState {
 public:
  explicit CSteeredCampState(u32 id) : CMenuScreenState(id), id_(id) {}
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:" + std::to_string(id_) + Params(p1, p2, p3, p4));
    return CMenuScreenState::Enter(p1, p2, p3, p4);
  }
  void Leave() override {
    CMenuScreenState::Leave();
    Log("Leave:" + std::to_string(id_));
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "state " << id_ << " is still up after " << kMaxUpdates << " frames";
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_campPads->Release();
    if (press_) g_campPads->Press(0, press_);
    press_ = 0;
    CMenuScreenState::Update(factor);
    if (g_FlowStateManager.GetRequestKind() == eFLOW_POP) {
      if (!popped_) Log("Pop 2");
      popped_ = true;
      return;
    }
    CMenuLayout* root = GetLayout();
    const i32 page = root->currentPage;
    if (page < 0 || !root->pages[page]->IsOpen() || page == lastPage_) return;
    Log("Page " + std::to_string(page));
    lastPage_ = page;
    if (next_ < g_walk.size()) press_ = g_walk[next_++];
  }

 private:
  static constexpr int kMaxUpdates = 600;
  u32 id_;
  int updates_ = 0;
  i32 lastPage_ = -1;
  size_t next_ = 0;
  u32 press_ = 0;
  bool popped_ = false;
};

class CampScreensRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_campPads = &pads_;
    std::vector<u8>& charas = data_.source.Get(kCharaFile);
    for (u32 e = 0; e < 26; ++e) charas[CCharaParamTable::kSlotKindOffset + 12 * e + 9] = 99;
    // Event 3 sold at place 4 from the first chapter.
    charas[CCharaParamTable::kSlotKindOffset + 12 * 3] = 50;
    charas[CCharaParamTable::kSlotKindOffset + 12 * 3 + 8] = 0;
    charas[CCharaParamTable::kSlotKindOffset + 12 * 3 + 9] = 4;
    LoadTables({&g_CharaParamTable, &g_PersonTable});
    g_ProgressData.m_chapter = 0;
    test::SetFlowStateCreator(kRecruitState, [] { return static_cast<CFlowState*>(new CSteeredCampState(kRecruitState)); });
    test::SetFlowStateCreator(kPlaceState, [] { return static_cast<CFlowState*>(new CSteeredCampState(kPlaceState)); });
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_campPads = nullptr;
    g_walk.clear();
  }
  // The road without the loading screen's entries (the screens load on the
  // loader thread).
  static std::vector<std::string> Road() {
    std::vector<std::string> road;
    for (const std::string& entry : TakeRoadLog(/*keepFades=*/true))
      if (entry.rfind("Indicator", 0) != 0) road.push_back(entry);
    return road;
  }
};

TEST_F(CampScreensRoad, TheRecruitScreenOpensItsListAndCancelPops) {
  g_walk = {kUiButtonDecide, kUiButtonCancel, kUiButtonCancel};
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kRecruitState, 1, 0, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {"Enter:1(0,0,0,0)", "Suspend:1", "Enter:27(1,0,0,0)", "FadeIn:0.250000",
                                         "Page 0",           "Page 1",    "Page 0",            "Pop 2",
                                         "Leave:27",         "UnbindAll", "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(Road(), want);
  EXPECT_EQ(sounds_.Take(), (std::vector<u32>{kSeDecide, kSeCancel, kSeCancel}));
}

TEST_F(CampScreensRoad, ThePlaceEventScreenAtItsPlaceShowsItsEventAndCancelPops) {
  g_walk = {kUiButtonDecide, kUiButtonCancel, kUiButtonCancel};
  g_scripts[1].logParams = true;
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kPlaceState, 1, 4, 0, 0);
    if (update == 1) RequestQuit();
  };
  Run();
  const std::vector<std::string> want = {"Enter:1(0,0,0,0)", "Suspend:1", "Enter:24(1,4,0,0)", "FadeIn:0.250000",
                                         "Page 0",           "Page 1",    "Page 0",            "Pop 2",
                                         "Leave:24",         "UnbindAll", "Resume:1(0,0,0,0)", "Leave:1"};
  EXPECT_EQ(Road(), want);
  EXPECT_EQ(sounds_.Take(), (std::vector<u32>{kSeDecide, kSeCancel, kSeCancel}));
}

}  // namespace
}  // namespace flowtest
