// The road through flow state 26 to the library screen, on the game's
// flow-state manager with the state's own class (the test presses the pads
// between its frames): it creates the root, opens it with parameter 0 and
// fades in over 0.25 s; steps it; plays a chosen gallery entry
// (PushEventEntry) while the library stays below and resumes it; on the
// root's 2 fades out over 0.25 s and then changes to the state it was given
// as its second parameter.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "game/session/flow_services.h"
#include "app/menu_road_test_support.h"
#include "game/session/states/campaign_support.h"
#include "game/session/states/menu_screen_states.h"
#include "game/battle/state/battle_state.h"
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
#include "game/data/flow_state_ids.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace flowtest {
namespace {

constexpr u32 kLibraryState = 26, kReturnState = 3;
constexpr u32 kMovieEntry = 12, kMovieId = 7;

talv::testing::CFakeUiInput* g_libraryPads = nullptr;

// The gallery state with the pads pressed between its frames.
class CSteeredGalleryState final : public CGalleryMenuState {
 public:
  bool Enter(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Enter:26" + Params(p1, p2, p3, p4));
    return CGalleryMenuState::Enter(p1, p2, p3, p4);
  }
  bool Resume(u32 p1, u32 p2, u32 p3, u32 p4) override {
    Log("Resume:26" + Params(p1, p2, 0, 0));
    resumed_ = true;
    return CGalleryMenuState::Resume(p1, p2, p3, p4);
  }
  void Leave() override {
    CGalleryMenuState::Leave();
    Log("Leave:26");
  }
  void Update(f32 factor) override {
    if (++updates_ > kMaxUpdates) {
      ADD_FAILURE() << "the screen is still up after " << kMaxUpdates << " frames, on page "
                    << GetLayout()->currentPage << (IsLeaving() ? ", leaving" : "");
      RequestQuit();
      return;
    }
    plat::test::AdvanceClock(16667);
    g_libraryPads->Release();
    if (pending_) g_libraryPads->Press(0, pending_);
    pending_ = 0;
    CGalleryMenuState::Update(factor);
    if (!IsLeaving()) Drive();
  }

 private:
  // Menu: the gallery row; chapters: decide; entries: decide once; after
  // the replay: cancel back to the menu and leave through its prompt.
  void Drive() {
    CLibraryLayout* root = GetLayout();
    const i32 page = root->currentPage;
    CLibraryMenuPage* menu = root->MenuPage();
    const bool prompt = page == CLibraryLayout::kPageMenu && menu->IsBoxBusy();
    if (!prompt && !root->pages[page]->IsOpen()) return;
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
  int updates_ = 0;
  int wait_ = 0;
  int prompted_ = 0;
  bool resumed_ = false;
};

CFlowState* MakeSteeredGallery() { return new CSteeredGalleryState(); }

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
    test::SetFlowStateCreator(kLibraryState, MakeSteeredGallery);
    savedGameMode_ = g_BattleGlobals.gameMode;
    test::SetFlowStateCreator(eSTATE_MOVIE, MakeScripted<eSTATE_MOVIE>);
  }
  void TearDown() override {
    MenuRoadFixture::TearDown();
    g_GalleryTable.Unload();
    g_PersonTable.Unload();
    SetGameFlag(eFLAG_GALLERY + kMovieEntry, 0);
    g_libraryPads = nullptr;
    g_BattleGlobals.gameMode = savedGameMode_;
  }
  u32 savedGameMode_ = 0;
  static std::vector<std::string> Road() {
    return TakeRoadLog(/*keepFades=*/false);
  }
};

TEST_F(LibraryRoad, PushedItPlaysAChosenMovieEntryResumesAndChangesToItsReturnState) {
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kLibraryState, 0, kReturnState, 0, 0);
  };
  g_scripts[eSTATE_MOVIE].logParams = true;
  g_scripts[eSTATE_MOVIE].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
  g_scripts[kReturnState].onUpdate = [](ScriptedState&, int) { RequestQuit(); };
  Run();
  const std::vector<std::string> road = Road();
  const std::vector<std::string> want = {"Enter:26(0,3,0,0)", "Enter:70(7,0,0,0)", "Leave:70",
                                         "Resume:26(0,0,0,0)", "Leave:26", "Enter:3"};
  std::vector<std::string> seen;
  for (const std::string& e : road)
    if (e.find(":26") != std::string::npos || e.find(":70") != std::string::npos || e.rfind("Play", 0) == 0 ||
        e == "Change" || e == "Enter:3")
      seen.push_back(e);
  EXPECT_EQ(seen, want) << ::testing::PrintToString(road);
  EXPECT_FALSE(IsGameFlagSet(eFLAG_GALLERY_NEW + kMovieEntry));
  EXPECT_EQ(g_BattleGlobals.gameMode, 0u) << "the game mode word goes back to 0 when the gallery leaves";
}

// The music playing when the gallery opened comes back after each replay;
// with none playing the music is stopped and none starts.
TEST_F(LibraryRoad, AfterAReplayTheMusicFoundAtEnterPlaysAgain) {
  static std::vector<std::string> s_music;
  static i32 s_playing = -1;
  IFlowSound* const real = g_FlowServices.sound;
  g_FlowServices.sound = &s_flowFakes.sound;
  s_flowFakes.sound.stopBgm = [](u32 frames) { s_music.push_back("stop " + std::to_string(frames)); };
  s_flowFakes.sound.playBgm = [](u32 track) { s_music.push_back("play " + std::to_string(track)); };
  s_flowFakes.sound.playingBgmTrack = [] { return s_playing; };
  g_scripts[1].onUpdate = [](ScriptedState&, int update) {
    if (update == 0) PushFlowState(kLibraryState, 0, kReturnState, 0, 0);
  };
  g_scripts[eSTATE_MOVIE].onUpdate = [](ScriptedState&, int) { PopFlowState(0, 0, 0, 0); };
  g_scripts[kReturnState].onUpdate = [](ScriptedState&, int) { RequestQuit(); };
  for (const i32 playing : {423, -1}) {
    s_music.clear();
    s_playing = playing;
    g_FlowStateManager.DestroyFlowStates();
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&heap_));
    g_FlowStateManager.ResetFrameClock();
    Run();
    const std::vector<std::string> want =
        playing < 0 ? std::vector<std::string>{"stop 14"} : std::vector<std::string>{"stop 14", "play 42"};
    EXPECT_EQ(s_music, want);
  }
  g_FlowServices.sound = real;
}

}  // namespace
}  // namespace flowtest
