// Flow states 70 (movies) and 37 (the viewer): the still picture of the
// movie mode, a movie that cannot start, the unknown id, the sRGB flag, the
// online wait; the viewer's phases with a fake viewer, the program's viewer
// over a fixture scene, and none at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/session/adapters/event.h"
#include "game/session/flow_services.h"
#include "game/session/event_scene_state.h"
#include "game/session/flow_state_manager.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "app/settings.h"
#include "game/session/states/movie_state.h"
#include "game/session/shell_services.h"
#include "game/session/states/viewer_state.h"
#include "game/audio/bgm_player.h"
#include "game/audio/movie_screen.h"
#include "game/data/campaign_data.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/event/talk/talk_scene.h"
#include "game/event/viewer/event_viewer.h"
#include "game/menu/options/options_test_support.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_shared_state.h"
#include "game/ui/draw2d/screen_fade.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/video.h"
#include "tools/fixtures/talk_folder.h"
#include "tools/fixtures/ui_sheets.h"
#include "tools/fixtures/viewer_folder.h"
#include "tools/testing/temp_dir.h"
#include "tools/testing/wait.h"
#include "game/session/flow_role_fakes.h"

using test::s_flowFakes;

namespace talv::testing {
namespace {

constexpr u32 kMovieOneEntry = 3;  // the gallery entry of movie 1
constexpr u32 kViewerEntry = 9;    // the gallery entry of viewer entry 4
constexpr u32 kScriptEntry = 5;    // the gallery entry of movie 2, with a companion script
constexpr u32 kCompanionScript = 17;
constexpr u32 kFullVolumeEntry = 6;   // the gallery entry of movie 44
constexpr u32 kQuietEntry = 7;        // the gallery entry of movie 3, which stops the music

std::vector<u8> GalleryFile() {
  std::vector<u8> bytes(kGalleryCount * sizeof(S_GALLERY_ENTRY), 0);
  auto* entries = reinterpret_cast<S_GALLERY_ENTRY*>(bytes.data());
  for (u32 n = 0; n < kGalleryCount; ++n) {
    entries[n].order = 65535;
    entries[n].type = 7;  // no type a look-up asks for
  }
  S_GALLERY_ENTRY& movie = entries[kMovieOneEntry];
  movie.type = eGALLERY_EVENT;
  movie.id = 1;
  movie.sceneFlag = movie.movieFlag = -1;
  movie.movieCompanion = kNoCompanionEvent;
  S_GALLERY_ENTRY& scripted = entries[kScriptEntry];
  scripted.type = eGALLERY_EVENT;
  scripted.id = 2;
  scripted.sceneFlag = scripted.movieFlag = -1;
  scripted.movieCompanion = kCompanionScript;
  for (const auto& [n, id] : {std::pair{kFullVolumeEntry, 44u}, std::pair{kQuietEntry, 3u}}) {
    S_GALLERY_ENTRY& e = entries[n];
    e.type = eGALLERY_EVENT;
    e.id = static_cast<u16>(id);
    e.sceneFlag = e.movieFlag = -1;
    e.movieCompanion = kNoCompanionEvent;
  }
  entries[kQuietEntry].movieStopsMusic = 1;
  S_GALLERY_ENTRY& viewer = entries[kViewerEntry];
  viewer.type = eGALLERY_TYPE5;
  viewer.id = 4;
  return bytes;
}

// The registry settings as the root's window role reads them.
struct SettingsWindow final : IShellWindow {
  u32 ConfigValue(u32 index) override { return GetConfigValue(index); }
  void RequestAppExit() override {}
};

class SceneStatesTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ReserveMemory());
    SetupHeaps();
    UnloadGameDataTables();
    files.Set(7495, GalleryFile());
    ASSERT_TRUE(LoadGameDataTables());
    ASSERT_TRUE(SetupGameDataTables());
    g_GameFlags.Reset();
    g_ScreenFade = CScreenFade{};
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    savedMode = GetConfigValue(eCONFIG_MOVIE_MODE);
    g_ShellServices.window = &settings;  // the still-picture setting, as the root fills it
    // A music player without a device: silent, but it keeps what the
    // states ask of it.
    ASSERT_EQ(g_pBgmPlayer, nullptr);
    g_pBgmPlayer = &music;
  }
  void ReleaseMenuObjects() override {
    SetConfigValue(eCONFIG_MOVIE_MODE, savedMode);
    g_ShellServices = {};
    g_pBgmPlayer = nullptr;
    orgl::SetMovieServices(nullptr);
    g_FlowServices = {};
    g_NetConnectDialog.Term();
    test::ResetFlowStateManager();
    OptionsTest::ReleaseMenuObjects();
    UnloadGameDataTables();
    ReleaseMemory();
  }
  bool Popped() const { return g_FlowStateManager.GetRequestKind() == eFLOW_POP; }
  // One frame with the fade stepped as the UI's draw does; true once popped.
  template <class State>
  bool Frame(State& state) {
    state.Update(1.0f);
    Drawn([] { g_ScreenFade.Update(); });  // the fade steps in the UI's draw
    return Popped();
  }

  u32 savedMode = 0;
  SettingsWindow settings;
  CBgmPlayer music;
};

// "MovieMode" 1: movie 0 is the still picture for 2.0 s between two 0.5-s
// fades; any other movie pops on its first update.
TEST_F(SceneStatesTest, TheMovieModeShowsTheStillForTwoSecondsBetweenFades) {
  SetConfigValue(eCONFIG_MOVIE_MODE, 1);
  files.Set(CMovieState::kStillSheet, fixtures::WriteSheetFile(1, true));
  {
    CMovieState state;
    ASSERT_TRUE(state.Load(0, 0, 0, 0));
    ASSERT_TRUE(state.Enter(0, 0, 0, 0));
    Drawn([] { g_ScreenFade.Update(); });
    EXPECT_EQ(g_ScreenFade.GetAlpha(), 255.0f) << "black at once";
    EXPECT_TRUE(g_UiResourceGroups[2].HasSheet(CMovieState::kStillSheet));
    int frames = 0;
    while (!Frame(state) && frames < 1000) ++frames;
    // 30 frames of fade-in, 120 of still, 30 of fade-out, give or take the
    // frames the fades take to start and end.
    EXPECT_GE(frames, 178);
    EXPECT_LE(frames, 186);
    EXPECT_EQ(g_FlowStateManager.GetParameter(0), 0u);
    EXPECT_FALSE(Drawn([&] { state.Draw2D(); }).empty()) << "the still";
    state.Leave();
    EXPECT_TRUE(g_UiResourceGroups[2].IsEmpty());
    EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  }
  test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
  CMovieState other;
  ASSERT_TRUE(other.Load(5, 0, 0, 0));
  ASSERT_TRUE(other.Enter(5, 0, 0, 0));
  EXPECT_TRUE(Frame(other));
  other.Leave();
}

// "MovieMode" 0: an id without an entry plays movie 1; a movie that cannot
// start pops with 0 and marks its entry seen; the sRGB flag comes back.
TEST_F(SceneStatesTest, AnUnknownMoviePlaysMovieOneAndAMovieThatCannotStartPops) {
  SetConfigValue(eCONFIG_MOVIE_MODE, 0);
  ASSERT_NE(orgl::g_pGraphicsDevice, nullptr);
  ASSERT_TRUE(orgl::g_pGraphicsDevice->IsSrgb());
  CMovieState state;
  ASSERT_TRUE(state.Load(99, 0, 0, 0));
  EXPECT_EQ(state.GetMovie(), 1u);
  EXPECT_FALSE(state.HasCompanion());
  ASSERT_TRUE(state.Enter(99, 0, 0, 0));
  EXPECT_TRUE(Frame(state));
  EXPECT_EQ(g_FlowStateManager.GetParameter(0), 0u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + kMovieOneEntry));
  state.Leave();
  EXPECT_TRUE(orgl::g_pGraphicsDevice->IsSrgb());
  EXPECT_EQ(orgl::GetNumberedMovieScreen(), nullptr);
}

// The music under a movie: level 0.7 over the movie, full level for movie
// 44, and stopped when the movie's entry says so; Enter clears the resource
// manager's sequence word.
TEST_F(SceneStatesTest, MoviesLowerTheMusicAndMovie44KeepsItFull) {
  SetConfigValue(eCONFIG_MOVIE_MODE, 0);
  const struct {
    u32 movie;
    f32 level;
    bool stopped;
  } kCases[] = {{1, 0.7f, false}, {44, 1.0f, false}, {3, 0.7f, true}};
  auto manager = std::make_unique<CGameResourceManager>();
  g_pGameResourceManager = manager.get();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.movie);
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    music.SetVolume(1.0f, 0);
    PlayBgm(60, 0, true);
    manager->SetSequenceWord(1);
    CMovieState state;
    ASSERT_TRUE(state.Load(c.movie, 0, 0, 0));
    ASSERT_TRUE(state.Enter(c.movie, 0, 0, 0));
    EXPECT_FLOAT_EQ(music.GetLevel(), c.level);
    EXPECT_EQ(music.GetRequestedTrack(), c.stopped ? -1 : 600);
    EXPECT_EQ(manager->GetSequenceWord(), 0u) << "a scene state's Enter clears it";
    EXPECT_TRUE(Frame(state)) << "no movie file: it pops";
    state.Leave();
    manager->SetSequenceWord(1);
  }
  g_pGameResourceManager = nullptr;
}

// Movie services offline over the test's device; gallery flags are the
// game flags'.
class COfflineMovies final : public orgl::IMovieServices {
 public:
  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override { return orgl::g_pGraphicsDevice; }
  orgl::CSoundDevice* GetSoundDevice() override { return nullptr; }
  u32 GetResolutionWidth() override { return 1280; }
  u32 GetRenderHeight() override { return 720; }
  u32 GetPressedButtons() override { return 0; }
  u32 GetDecideButtonMask() override { return 4; }
  u32 FindGalleryEvent(u32 movie) override { return g_GalleryTable.FindEvent(movie); }
  bool IsGalleryFlagSet(u32 g) override { return IsGameFlagSet(eFLAG_GALLERY + g); }
  void SetGalleryFlag(u32 g) override { g_GameFlags.SetFlagFrom307(g, 1); }
  bool IsOnlinePartnerActive() override { return false; }
  bool IsNetSessionOk() override { return true; }
  u32 GetConnectState() override { return 0; }
  void SetConnectState(u32) override {}
  bool SendSessionNotice(u32, u32) override { return false; }
};

// Movie 44 plays from its clip with the music at full level, pops with 0 at
// its end, and its Leave stops the music and gives the sRGB flag back.
TEST_F(SceneStatesTest, Movie44PlaysToItsEndAndItsLeaveStopsTheMusic) {
  SetConfigValue(eCONFIG_MOVIE_MODE, 0);
  TempDir folder;
  plat::video::test::TestMovie clip;
  clip.colours = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  const std::string path = folder.File("RES/" + std::string(orgl::GetNumberedMovieName(44)) + ".bin");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(plat::video::test::EncodeTestMovie(path, clip));
  plat::SetCurrentDirectoryA(plat::HostPathToWindows(folder.path()).c_str());
  plat::test::UseManualClock(true);
  COfflineMovies movies;
  orgl::SetMovieServices(&movies);
  PlayBgm(60, 0, true);

  CMovieState state;
  ASSERT_TRUE(state.Load(44, 0, 0, 0));
  ASSERT_TRUE(state.Enter(44, 0, 0, 0));
  EXPECT_FLOAT_EQ(music.GetLevel(), 1.0f);
  ASSERT_FALSE(Frame(state));
  EXPECT_EQ(state.GetPlayingMovie(), 44u);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + kFullVolumeEntry)) << "playing unlocks the entry";
  ASSERT_TRUE(WaitUntil([&] {
    EXPECT_FALSE(Frame(state));
    return orgl::GetNumberedMovieScreen()->GetStatus() == orgl::kVideoStatusRunning;
  }));
  EXPECT_EQ(music.GetRequestedTrack(), 600) << "the music goes on under the movie";
  plat::test::AdvanceClock(1'000'000);
  ASSERT_TRUE(WaitUntil([&] { return Frame(state); }));
  EXPECT_EQ(g_FlowStateManager.GetParameter(0), 0u);
  state.Leave();
  EXPECT_EQ(music.GetRequestedTrack(), -1);
  EXPECT_TRUE(orgl::g_pGraphicsDevice->IsSrgb());
  EXPECT_EQ(orgl::GetNumberedMovieScreen(), nullptr);
  plat::test::UseManualClock(false);
  plat::SetCurrentDirectoryA("C:\\");
}

// The event scene's movie-script calls, logged.
struct S_SCRIPT_LOG {
  std::vector<std::string> calls;
  bool loads = true;
};
S_SCRIPT_LOG g_scriptLog;

void UseLoggedMovieScripts() {
  g_scriptLog = {};
  s_flowFakes.movieScript = {};
  g_FlowServices.movieScript = &s_flowFakes.movieScript;
  s_flowFakes.movieScript.loadMovieScript = [](u32 script) {
    g_scriptLog.calls.push_back("load:" + std::to_string(script));
    return g_scriptLog.loads;
  };
  s_flowFakes.movieScript.prepareMovieScript = [] {
    g_scriptLog.calls.push_back("prepare");
    return true;
  };
  s_flowFakes.movieScript.runMovieScript = [](u64, bool) {
    g_scriptLog.calls.push_back("run");
    return true;
  };
  s_flowFakes.movieScript.releaseMovieScript = [] { g_scriptLog.calls.push_back("release"); };
}

// A movie whose entry names a companion script loads and prepares it on
// the loader thread and releases it at Leave, also when the movie cannot
// start; a script that does not load fails the load; without the event
// scene in the build the movie plays alone.
TEST_F(SceneStatesTest, TheCompanionScriptIsLoadedBesideTheMovieAndReleasedAtLeave) {
  SetConfigValue(eCONFIG_MOVIE_MODE, 0);
  UseLoggedMovieScripts();
  {
    CMovieState state;
    ASSERT_TRUE(state.Load(2, 0, 0, 0));
    EXPECT_TRUE(state.HasCompanion());
    ASSERT_TRUE(state.Enter(2, 0, 0, 0));
    EXPECT_TRUE(Frame(state)) << "movie 2 has no file";
    EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + kScriptEntry));
    state.Leave();
    EXPECT_EQ(g_scriptLog.calls,
              (std::vector<std::string>{"load:" + std::to_string(kCompanionScript), "prepare", "release"}));
  }
  {
    g_scriptLog = {};
    g_scriptLog.loads = false;
    CMovieState state;
    EXPECT_FALSE(state.Load(2, 0, 0, 0));
    EXPECT_FALSE(state.HasCompanion());
    EXPECT_EQ(g_scriptLog.calls, (std::vector<std::string>{"load:" + std::to_string(kCompanionScript)}));
  }
  {
    g_FlowServices = {};
    CMovieState state;
    EXPECT_TRUE(state.Load(2, 0, 0, 0));
    EXPECT_FALSE(state.HasCompanion());
  }
  // Movie 1's entry names none: nothing is asked of the event scene.
  UseLoggedMovieScripts();
  CMovieState plain;
  ASSERT_TRUE(plain.Load(1, 0, 0, 0));
  EXPECT_FALSE(plain.HasCompanion());
  ASSERT_TRUE(plain.Enter(1, 0, 0, 0));
  plain.Leave();
  EXPECT_TRUE(g_scriptLog.calls.empty());
}

// Movie services with an online partner whose start never comes.
class COnlineMovies final : public orgl::IMovieServices {
 public:
  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override { return nullptr; }
  orgl::CSoundDevice* GetSoundDevice() override { return nullptr; }
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetPressedButtons() override { return 0; }
  u32 GetDecideButtonMask() override { return 4; }
  u32 FindGalleryEvent(u32 movie) override { return g_GalleryTable.FindEvent(movie); }
  bool IsGalleryFlagSet(u32) override { return false; }
  void SetGalleryFlag(u32) override {}
  bool IsOnlinePartnerActive() override { return true; }
  bool IsNetSessionOk() override { return true; }
  u32 GetConnectState() override { return 0; }
  void SetConnectState(u32) override {}
  bool SendSessionNotice(u32 kind, u32 value) override {
    notices.push_back({kind, value});
    return true;
  }
  std::vector<std::pair<u32, u32>> notices;
};

TEST_F(SceneStatesTest, AnOnlineMovieWaits600FramesForThePeerThenPostsTheError) {
  SetConfigValue(eCONFIG_MOVIE_MODE, 0);
  COnlineMovies movies;
  orgl::SetMovieServices(&movies);
  g_NetSharedState.NetStatusFlags = 0;
  CMovieState state;
  ASSERT_TRUE(state.Load(1, 0, 0, 0));
  ASSERT_TRUE(state.Enter(1, 1, 0, 0));
  EXPECT_FALSE(state.IsReady());
  EXPECT_EQ(movies.notices, (std::vector<std::pair<u32, u32>>{{CMovieState::kMovieNotice, 1}}));
  for (int n = 0; n < CMovieState::kOnlineWaitFrames; ++n) {
    ASSERT_FALSE(Frame(state));
    ASSERT_FALSE(state.IsReady());
  }
  EXPECT_NE(g_NetConnectDialog.errorCode, CMovieState::kOnlineWaitError);
  Frame(state);  // the 601st: the error, ready, and the movie that cannot start pops
  EXPECT_TRUE(state.IsReady());
  EXPECT_EQ(g_NetConnectDialog.errorCode, CMovieState::kOnlineWaitError);
  state.Leave();
}

// A viewer that logs its calls and asks to quit when told.
class CFakeViewer final : public IFlowViewer {
 public:
  bool Exists() override { return exists; }
  bool Create() override {
    calls.push_back("Create");
    exists = canCreate;
    return canCreate;
  }
  void Destroy() override {
    calls.push_back("Destroy");
    exists = false;
  }
  void Init() override { calls.push_back("Init"); }
  void LoadEntry(u32 entry) override { calls.push_back("LoadEntry:" + std::to_string(entry)); }
  void Start() override { calls.push_back("Start"); }
  void Stop() override { calls.push_back("Stop"); }
  void Term() override { calls.push_back("Term"); }
  void Update(f32) override { ++updates; }
  void Draw2D() override { ++draws; }
  bool IsQuitRequested() override { return quit; }
  bool IsInterfaceLocked() override { return false; }
  void ToggleInterface() override { calls.push_back("Toggle"); }
  bool CanAdvance() override { return canAdvance; }
  void Advance() override { ++advances; }
  u32 GetEntryId() override { return 4; }
  void CloseTextWindow() override { calls.push_back("CloseText"); }

  bool exists = false, canCreate = true, quit = false, canAdvance = false;
  int updates = 0, draws = 0, advances = 0;
  std::vector<std::string> calls;
};

TEST_F(SceneStatesTest, TheViewerRunsItsPhasesIgnoresDecideUntilItCanAdvanceAndFadesOutOnQuit) {
  CFakeViewer viewer;
  g_FlowServices.viewer = &viewer;
  CViewerState state;
  ASSERT_TRUE(state.Load(4, 0, 0, 0));
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"Create", "Init", "LoadEntry:4"}));
  EXPECT_EQ(state.GetPhase(), CViewerState::kPhaseIdle);
  PlayBgm(60, 0, true);
  ASSERT_TRUE(state.Enter(4, 0, 0, 0));
  EXPECT_EQ(state.GetPhase(), CViewerState::kPhaseStart);
  EXPECT_EQ(music.GetRequestedTrack(), -1) << "Enter stops the music";
  ASSERT_FALSE(Frame(state));
  EXPECT_EQ(state.GetPhase(), CViewerState::kPhaseFadeIn);
  EXPECT_EQ(music.GetRequestedTrack(), static_cast<i32>(CBgmPlayer::MakeTrackKey(CViewerState::kViewerMusic, 0)));
  for (int n = 0; n < 100 && state.GetPhase() == CViewerState::kPhaseFadeIn; ++n) ASSERT_FALSE(Frame(state));
  ASSERT_EQ(state.GetPhase(), CViewerState::kPhaseRun);
  EXPECT_EQ(viewer.calls.back(), "Start");
  const u32 decide = DecideButtonMask;
  g_PadInput[0].pressed = decide;
  ASSERT_FALSE(Frame(state));
  EXPECT_EQ(viewer.advances, 0) << "decide is ignored while the viewer cannot advance";
  viewer.canAdvance = true;
  ASSERT_FALSE(Frame(state));
  EXPECT_EQ(viewer.advances, 1);
  g_PadInput[0].pressed = 0;
  viewer.quit = true;
  ASSERT_FALSE(Frame(state));
  EXPECT_EQ(state.GetPhase(), CViewerState::kPhaseQuit);
  EXPECT_EQ(viewer.calls.back(), "CloseText");
  int frames = 0;
  while (!Frame(state) && frames < 200) ++frames;
  EXPECT_GE(frames, 59) << "the fade-out takes 1.0 s";
  EXPECT_LE(frames, 63);
  Drawn([&] { state.Draw2D(); });
  EXPECT_GT(viewer.draws, 0);
  state.Leave();
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + kViewerEntry));
  EXPECT_EQ(viewer.calls, (std::vector<std::string>{"Create", "Init", "LoadEntry:4", "Start", "CloseText", "Stop",
                                                    "Term", "Destroy"}));
  EXPECT_EQ(state.GetPhase(), CViewerState::kPhaseIdle);
}

// The program's viewer over a fixture scene: the lead-in, a line that waits
// for decide, the next line, then Start skips the scene; the state fades
// out, pops and marks the entry seen, and the viewer is gone.
TEST_F(SceneStatesTest, TheProgramsViewerPlaysAFixtureSceneUntilStartSkipsIt) {
  namespace fx = fixtures;
  for (auto& [id, bytes] : fx::WriteViewerScene(
           4, {{fx::ViewerSlideIn(30, 2, 0, 700, 540), fx::ViewerLine(0), fx::ViewerLine(1), fx::ViewerLine(2)},
               {"one", "two", "three"},
               true}))
    files.Set(id, bytes);
  g_FlowServices.viewer = adapters::FlowViewer();
  CViewerState state;
  ASSERT_TRUE(state.Load(4, 0, 0, 0));
  ASSERT_NE(CEventViewer::Get(), nullptr);
  const CEventViewer& viewer = *CEventViewer::Get();
  EXPECT_EQ(viewer.GetScript().GetCount(), 4);
  EXPECT_TRUE(viewer.GetPortraits().ImagesOk());
  ASSERT_TRUE(state.Enter(4, 0, 0, 0));
  int frames = 0;
  while (viewer.GetTextPage().GetLastLine() != 0 && frames < 600) {
    ASSERT_FALSE(Frame(state));
    ++frames;
  }
  ASSERT_EQ(viewer.GetTextPage().GetLastLine(), 0);
  EXPECT_GE(frames, 5 * 60) << "the frame fade and the 4-s lead-in";
  Drawn([&] { state.Draw2D(); });
  for (int n = 0; n < 60; ++n) ASSERT_FALSE(Frame(state));
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 0) << "the line waits for decide";
  g_PadInput[0].pressed = DecideButtonMask;
  ASSERT_FALSE(Frame(state));
  g_PadInput[0].pressed = 0;
  EXPECT_EQ(viewer.GetTextPage().GetLastLine(), 1);
  g_PadInput[0].pressed = CViewerState::kSkipButton;
  ASSERT_FALSE(Frame(state));
  g_PadInput[0].pressed = 0;
  EXPECT_TRUE(viewer.IsDone());
  ASSERT_FALSE(Frame(state));
  EXPECT_EQ(state.GetPhase(), CViewerState::kPhaseQuit);
  frames = 0;
  while (!Frame(state) && frames < 200) ++frames;
  EXPECT_LE(frames, 63);
  state.Leave();
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + kViewerEntry));
  EXPECT_EQ(CEventViewer::Get(), nullptr);
}

// The program's talk reads its tables from the folder with the talk and
// lets them go with the scene at Leave: no block of the main heap outlives
// the talk (a table kept for the next talk would outlive the heaps).
TEST_F(SceneStatesTest, TheProgramsTalkHoldsItsTablesOnlyWhileItRuns) {
  fixtures::TalkFolder folder;
  folder.commands = {fixtures::TalkBegin()};
  folder.messages = {{"A", "Hello."}};
  for (auto& [id, bytes] : fixtures::WriteTalkFolder(6, folder)) files.Set(id, bytes);
  adapters::FillEventSceneFlowServices(&g_FlowServices);
  const u32 before = mainHeap.CountUsedBlocks();
  for (int talk = 0; talk < 2; ++talk) {
    CEventPlayerState state;
    ASSERT_TRUE(state.Load(6, 0, 0, 0));
    ASSERT_NE(CTalkScene::Get(), nullptr);
    EXPECT_NE(CTalkScene::Get()->GetTalkRecord(), nullptr) << "the tables are read for every talk";
    state.Leave();
    EXPECT_EQ(CTalkScene::Get(), nullptr);
    EXPECT_EQ(mainHeap.CountUsedBlocks(), before);
  }
}

// No viewer in the build pops at once; a viewer that cannot be made, or an
// entry past 19, fails the load.
TEST_F(SceneStatesTest, WithoutAViewerTheStatePopsAtOnceAndAFailedCreationFailsTheLoad) {
  {
    CViewerState state;
    ASSERT_TRUE(state.Load(4, 0, 0, 0));
    ASSERT_TRUE(state.Enter(4, 0, 0, 0));
    EXPECT_TRUE(Frame(state));
    state.Leave();
  }
  CFakeViewer viewer;
  viewer.canCreate = false;
  g_FlowServices.viewer = &viewer;
  for (const u32 entry : {4u, 20u}) {
    test::ResetFlowStateManager();
    test::SetFlowStackDepth(1);
    CViewerState state;
    EXPECT_FALSE(state.Load(entry, 0, 0, 0)) << entry;
    EXPECT_TRUE(Popped());
  }
}

}  // namespace
}  // namespace talv::testing
