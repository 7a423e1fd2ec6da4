// The road through flow state 26 to the library screen, on the game's
// flow-state manager: a stand-in of the state's class (the menu-screen
// states are not built yet) in row 26 does what the state does with the
// root: creates it, opens it with parameter 0 and fades in over 0.25 s;
// steps it; plays a chosen gallery entry (PushEventEntry) while the library
// stays below and resumes it; on the root's 2 fades out over 0.25 s and
// then changes to the state it was given as its second parameter.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "app/menu_road_test_support.h"
#include "app/states/campaign_support.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/data/person_data.h"
#include "game/menu/library/gallery_pages.h"
#include "game/menu/library/library_layout.h"
#include "game/menu/library/library_pages.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/ui_test_support.h"
#include "platform/time.h"

namespace flowtest {
namespace {

constexpr u32 kLibraryState = 26, kMovieState = 70, kReturnState = 3;
constexpr u32 kMovieEntry = 12, kMovieId = 7;

talv::testing::CFakeUiInput* g_libraryPads = nullptr;

class CLibraryStandIn final : public CFlowState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:26" + Params(p1, p2, p3, p4));
    returnId_ = p2;
    root_ = CreateLibraryLayout(nullptr);
    if (!root_) return false;
    root_->OpenWithParam(0);
    campaign_states::FadeIn(0.25f);
    return true;
  }
  bool Resume(u32 p1, u32 p2, u32, u32) override {
    Log("Resume:26" + Params(p1, p2, 0, 0));
    campaign_states::FadeIn(0.25f);
    resumed_ = true;
    return true;
  }
  void Leave() override {
    CMenuObject::Destroy(nullptr, root_);
    root_ = nullptr;
    Log("Leave:26");
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the screen is still up after " << kMaxUpdates << " frames, on page " << root_->currentPage
                    << (leaving_ ? ", leaving" : "");
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_libraryPads->Release();
    if (pending_) g_libraryPads->Press(0, pending_);
    pending_ = 0;
    if (leaving_) {
      if (g_FrameServices.ui && g_FrameServices.ui->GetFadeState() == IFlowUiHooks::kFadeBlack) {
        Log("Change");
        ChangeFlowState(returnId_, 0, 0, 0, 0);
      }
      return;
    }
    const u32 result = root_->Step(factor);
    if (result == 2) {
      Log("FadeOut");
      campaign_states::FadeOut(0.25f);
      leaving_ = true;
      return;
    }
    u32 entry = 0;
    if (root_->TakeGalleryRequest(&entry) && entry < library::kGalleryNone) {
      Log("Play " + std::to_string(entry));
      PushEventEntry(entry, 0);
      return;
    }
    Drive();
  }
  void Draw2D() override { root_->Render(7); }

 private:
  // Menu: the gallery row; chapters: decide; entries: decide once; after
  // the replay: cancel back to the menu and leave through its prompt.
  void Drive() {
    const i32 page = root_->currentPage;
    CLibraryMenuPage* menu = root_->MenuPage();
    const bool prompt = page == CLibraryLayout::kPageMenu && menu->IsBoxBusy();
    if (!prompt && !root_->pages[page]->IsOpen()) return;
    if (++wait_ < 3) return;
    wait_ = 0;
    if (prompt) {
      Press(prompted_++ % 2 ? kUiButtonDecide : kUiButtonLeft);
      return;
    }
    if (page == CLibraryLayout::kPageMenu) {
      if (!resumed_ && menu->GetSelectedId() != 1) {
        Press(kUiButtonDown);
        return;
      }
      Press(resumed_ ? kUiButtonCancel : kUiButtonDecide);
      return;
    }
    if (page == CLibraryLayout::kPageGalleryChapters)
      Press(resumed_ ? kUiButtonCancel : kUiButtonDecide);
    if (page == CLibraryLayout::kPageGalleryEntries) Press(resumed_ ? kUiButtonCancel : kUiButtonDecide);
  }

  // Pressed in the next frame's step.
  void Press(u32 bits) { pending_ = bits; }

  static constexpr int kMaxUpdates = 1200;
  u32 pending_ = 0;
  CLibraryLayout* root_ = nullptr;
  u32 returnId_ = 0;
  int updates_ = 0;
  int wait_ = 0;
  int prompted_ = 0;
  bool leaving_ = false;
  bool resumed_ = false;
};

CFlowState* MakeLibraryStandIn() { return new CLibraryStandIn(); }

class LibraryRoad : public MenuRoadFixture {
 protected:
  void SetUp() override {
    MenuRoadFixture::SetUp();
    g_libraryPads = &pads_;
    std::vector<u8>& gallery = data_.source.Get(7495);
    for (u32 n = 0; n < kGalleryCount; ++n) PutField<u16>(gallery, 24 * n + 20, 65535);
    PutField<u16>(gallery, 24 * kMovieEntry, 2);  // a movie
    PutField<u16>(gallery, 24 * kMovieEntry + 20, 0);
    gallery[24 * kMovieEntry + 22] = 2;
    LoadTables({&g_PersonTable, &g_GalleryTable});
    SetGameFlag(eFLAG_GALLERY + kMovieEntry);
    gameData_.gallery[kMovieEntry] = {2, kMovieId};
    test::SetFlowStateCreator(kLibraryState, MakeLibraryStandIn);
    test::SetFlowStateCreator(kMovieState, MakeScripted<kMovieState>);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_GalleryTable.Unload();
    g_PersonTable.Unload();
    SetGameFlag(eFLAG_GALLERY + kMovieEntry, 0);
    g_libraryPads = nullptr;
  }
  static std::vector<std::string> Road() {
    return TakeRoadLog(/*keepFades=*/false);
  }
};

TEST_F(LibraryRoad, PushedItPlaysAChosenMovieEntryResumesAndChangesToItsReturnState) {
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kLibraryState, 0, kReturnState, 0, 0);
  };
  g_scripts[kMovieState].logParams = true;
  g_scripts[kMovieState].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
  g_scripts[kReturnState].onUpdate = [](ScriptedState&, int) { RequestQuit(); };
  Run();
  const std::vector<std::string> road = Road();
  const std::vector<std::string> want = {"Enter:26(0,3,0,0)", "Play 12", "Enter:70(7,0,0,0)", "Leave:70",
                                         "Resume:26(0,0,0,0)", "Change", "Leave:26", "Enter:3"};
  std::vector<std::string> seen;
  for (const std::string& e : road)
    if (e.find(":26") != std::string::npos || e.find(":70") != std::string::npos || e.rfind("Play", 0) == 0 ||
        e == "Change" || e == "Enter:3")
      seen.push_back(e);
  EXPECT_EQ(seen, want) << ::testing::PrintToString(road);
  EXPECT_FALSE(IsGameFlagSet(eFLAG_GALLERY_NEW + kMovieEntry));
}

}  // namespace
}  // namespace flowtest
