#include "game/event/scene/event_sound_table.h"
#include "game/event/scene/event_scene_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_flags.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/fake_movie_plane.h"
#include "game/event/scene/fake_view_effects.h"
#include "game/render/view_draw_setup.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/event_script.h"
#include "game/data/flow_state_ids.h"
#include "game/event/event_role_fakes.h"

namespace {

using talv::fixtures::EventCmd;
using talv::fixtures::EventEnd;
using talv::fixtures::EventStamp;

class DriverUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return 2; }  // 30 frames a second
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 34; }
};

class DriverHost : public IEventSceneDriverHost {
 public:
  bool IsGameFlagSet(u32 flag) override { return flags.count(flag) != 0; }
  void SetGameFlag(u32 flag) override { flags.insert(flag); }
  bool IsSkipPressed() override { return skipPressed; }
  bool IsFlowExitRequested() override { return false; }
  void PlaySkipSound() override { ++skipSounds; }
  void ApplyFlowRequest(const EventFlowRequest& request) override { applied.push_back(request); }
  void SetMusicLevel(f32 level, u32 fadeMs) override { musicLevels.push_back({level, fadeMs}); }
  void StopMusic(u32 fadeMs) override { musicStops.push_back(fadeMs); }
  void UnlockAchievement(u32 id) override { achievements.push_back(id); }
  bool BindSceneView(CSceneView* view) override {
    boundViews.push_back(view);
    return bindSucceeds;
  }
  void UnbindSceneView() override { ++unbinds; }

  struct MusicLevel {
    f32 level;
    u32 fadeMs;
    bool operator==(const MusicLevel&) const = default;
  };
  std::set<u32> flags;
  std::vector<MusicLevel> musicLevels;
  std::vector<u32> musicStops;
  std::vector<u32> achievements;
  bool skipPressed = false;
  int skipSounds = 0;
  std::vector<EventFlowRequest> applied;
  std::vector<CSceneView*> boundViews;
  bool bindSucceeds = true;
  int unbinds = 0;
};

constexpr f32 kStep = 1.0f / 30.0f;

class EventSceneDriverTest : public ::testing::Test {
 protected:
  EventSceneDriverTest() {
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
  }
  ~EventSceneDriverTest() override {
    g_GalleryTable.Unload();
    CEventScene::Destroy();
    DestroyEventModelCaches();  // made on this test's heap
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
  }

  void SetEvent(i32 event, i32 endFrame) {
    talv::fixtures::EventBlockSpec spec;
    spec.commands = {EventStamp(0), EventStamp(endFrame), EventEnd()};
    m_env.source.Set(static_cast<u32>(event), talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  }

  // The gallery with one scene record per entry of `records` (the rest of
  // the table names no scene).
  void SetGallery(const std::vector<S_GALLERY_ENTRY>& records) {
    std::vector<S_GALLERY_ENTRY> table(kGalleryCount);
    for (S_GALLERY_ENTRY& entry : table) entry.type = 9;
    for (size_t i = 0; i < records.size(); ++i) table[i] = records[i];
    std::vector<u8> bytes(sizeof(S_GALLERY_ENTRY) * kGalleryCount);
    std::memcpy(bytes.data(), table.data(), bytes.size());
    m_env.source.Set(7495, bytes);
    m_env.source.Set(7496, std::vector<u8>(4, 0));
    ASSERT_TRUE(g_GalleryTable.Load());
  }

  // One frame; the screen fade is not stepped here (that needs the 2-D
  // layer): a fade out turns black once its length in frames has passed.
  void Frame(CEventSceneDriver* driver) {
    if (g_ScreenFade.GetState() == CScreenFade::kFadingOut) {
      if (m_fadeFrames < 0) m_fadeFrames = static_cast<i32>(255.0f / g_ScreenFade.GetStep() + 0.5f);
      if (m_fadeFrames-- == 0) g_ScreenFade.Init();
    } else {
      m_fadeFrames = -1;
    }
    driver->Update(kStep);
  }

  // Loads and enters, as the program does; the event's opening fade-in is
  // taken as done.
  void Start(CEventSceneDriver* driver, i32 event, u32 previousState = 0) {
    ASSERT_TRUE(driver->Load(event, previousState));
    ASSERT_TRUE(driver->Enter(event, previousState));
    EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);  // from black
    g_ScreenFade = CScreenFade{};
  }

  // Frames until a flow request is applied.
  int RunToRequest(CEventSceneDriver* driver, DriverHost* host) {
    int frames = 0;
    while (host->applied.empty() && frames < 400) {
      Frame(driver);
      ++frames;
    }
    return frames;
  }

  CGameDataTestEnvironment m_env;
  DriverUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
  i32 m_fadeFrames = -1;
};

TEST_F(EventSceneDriverTest, EventEndsBlackThenStoresLeavesAndAppliesItsRequest) {
  SetEvent(7, 90);
  DriverHost host;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  Start(&driver, 7);
  int fadeFrame = -1;
  while (driver.IsLoaded()) {
    Frame(&driver);
    CEventScene* scene = CEventScene::Get();
    ASSERT_NE(scene, nullptr);
    if (fadeFrame < 0 && g_ScreenFade.GetState() != CScreenFade::kIdle) fadeFrame = scene->frame;
    ASSERT_LT(scene->frame, 200);
  }
  // Ended black at frame 90: the pop is stored, the scene still held.
  EXPECT_EQ(fadeFrame, 31);  // the frame after the fade test saw frame 30
  ASSERT_NE(CEventScene::Get(), nullptr);
  EXPECT_TRUE(CEventScene::Get()->HasEnded());
  EXPECT_GE(CEventScene::Get()->frame, 90);
  EXPECT_EQ(driver.GetStoredRequest(), (EventFlowRequest{EventFlowRequest::kPop, 0, 0, 0}));
  EXPECT_TRUE(host.applied.empty());
  Frame(&driver);  // stopped, unloaded and destroyed
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_TRUE(host.applied.empty());
  Frame(&driver);
  ASSERT_EQ(host.applied.size(), 1u);
  EXPECT_EQ(host.applied[0], (EventFlowRequest{EventFlowRequest::kPop, 0, 0, 0}));
  driver.Leave();
  EXPECT_EQ(host.flags.count(CEventSceneDriver::kSeenFlagBase + 7), 1u);
}

TEST_F(EventSceneDriverTest, SkippedEvent25PopsWithTheSkipAndAFieldEntryChangesTo54) {
  SetEvent(25, 3000);
  DriverHost host;
  host.flags.insert(CEventSceneDriver::kSeenFlagBase + 25);  // seen before: skippable
  host.skipPressed = true;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  Start(&driver, 25);
  EXPECT_LT(RunToRequest(&driver, &host), 60);
  EXPECT_TRUE(driver.WasSkipped());
  EXPECT_EQ(host.skipSounds, 1);
  EXPECT_EQ(host.applied.at(0), (EventFlowRequest{EventFlowRequest::kPop, 0, 25, 1}));
  driver.Leave();

  // Not seen before: no skip; entered from the field entry state.
  SetEvent(12, 20);
  DriverHost fresh;
  fresh.skipPressed = true;
  CEventSceneDriver second(&fresh, GetGameMusicPlayer());
  g_ScreenFade = CScreenFade{};
  Start(&second, 12, eSTATE_BATTLE_FRAME);
  EXPECT_LT(RunToRequest(&second, &fresh), 100);
  EXPECT_FALSE(second.WasSkipped());
  EXPECT_EQ(fresh.applied.at(0), (EventFlowRequest{EventFlowRequest::kChange, 54, 0, 0}));
  second.Leave();
}

TEST_F(EventSceneDriverTest, EventsPastTheStoryLoadNothingAndOutOfRangeOnesLeaveAtEnter) {
  DriverHost host;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  ASSERT_TRUE(driver.Enter(40, 0));
  ASSERT_TRUE(driver.Load(40));
  EXPECT_FALSE(driver.IsLoaded());
  EXPECT_EQ(CEventScene::Get(), nullptr);
  g_ScreenFade.Init();
  Frame(&driver);  // the next black frame leaves
  EXPECT_TRUE(driver.HasLeftScene());
  Frame(&driver);
  EXPECT_EQ(host.applied.size(), 1u);

  CEventSceneDriver out(&host, GetGameMusicPlayer());
  EXPECT_FALSE(out.Enter(300, eSTATE_BATTLE_FRAME));
  EXPECT_EQ(host.applied.back(), (EventFlowRequest{EventFlowRequest::kChange, 54, 0, 0}));
}

// The program loads on the loader thread before it enters: Enter keeps
// what Load did and fades in from black. Load leaves the screen fade alone:
// the main thread draws it meanwhile.
TEST_F(EventSceneDriverTest, LoadBeforeEnterKeepsTheLoadAndFadesIn) {
  SetEvent(7, 90);
  DriverHost host;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  g_ScreenFade = CScreenFade{};
  const u32 fadeBefore = g_ScreenFade.GetState();
  ASSERT_TRUE(driver.Load(7, 0));
  EXPECT_EQ(g_ScreenFade.GetState(), fadeBefore);
  ASSERT_TRUE(driver.Enter(7, 0));
  EXPECT_TRUE(driver.IsLoaded());
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  ASSERT_NE(CEventScene::Get(), nullptr);
  EXPECT_EQ(CEventScene::Get()->GetState(), CEventScene::kRunning);
  // The event render set-up takes the scene's lights while the state runs.
  EXPECT_EQ(GetViewDrawSeams().eventSceneLights, &CEventScene::AppendLightsCallback);
  driver.Draw();  // nothing to draw with: no scene root
  driver.Leave();
  EXPECT_EQ(GetViewDrawSeams().eventSceneLights, nullptr);
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_EQ(host.flags.count(CEventSceneDriver::kSeenFlagBase + 7), 1u);
}

// The effects take the view at Enter (on the main thread, after the Load
// on the loader thread), each running frame, and let go of it when the
// scene is left, before it is destroyed.
TEST_F(EventSceneDriverTest, TheEffectsHoldTheViewFromEnterUntilTheSceneIsLeft) {
  SetEvent(7, 90);
  DriverHost host;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  talv::testing::FakeViewEffects effects;
  ASSERT_TRUE(driver.Load(7, 0));
  ASSERT_NE(CEventScene::Get(), nullptr);
  CEventScene::Get()->SetViewEffects(&effects);
  const CSceneView* view = &CEventScene::Get()->GetView();
  EXPECT_TRUE(effects.calls.empty()) << "nothing on the loader thread";
  ASSERT_TRUE(driver.Enter(7, 0));
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"clear", "bind 0"}));
  g_ScreenFade = CScreenFade{};
  Frame(&driver);
  EXPECT_EQ(effects.calls, (std::vector<std::string>{"clear", "bind 0", "bind", "post"}));
  driver.Leave();
  EXPECT_EQ(CEventScene::Get(), nullptr);
  ASSERT_EQ(effects.calls.back(), "release");
  for (const CSceneView* v : effects.views) EXPECT_EQ(v, view);
  EXPECT_TRUE(effects.viewMadeAtRelease);
}

// Load binds the scene's view to the resource manager before the event is
// set up (a failed binding fails the Load); leaving the scene unbinds it,
// once, before Leave.
TEST_F(EventSceneDriverTest, TheSceneViewIsBoundFromLoadUntilTheSceneIsLeft) {
  SetEvent(7, 90);
  DriverHost host;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  Start(&driver, 7);
  ASSERT_NE(CEventScene::Get(), nullptr);
  EXPECT_EQ(host.boundViews, std::vector<CSceneView*>{&CEventScene::Get()->GetView()});
  while (driver.IsLoaded()) {
    Frame(&driver);
    ASSERT_NE(CEventScene::Get(), nullptr);
    ASSERT_LT(CEventScene::Get()->frame, 200);
  }
  EXPECT_EQ(host.unbinds, 0);
  Frame(&driver);  // the scene is left
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_EQ(host.unbinds, 1);
  driver.Leave();
  EXPECT_EQ(host.unbinds, 1);
  EXPECT_EQ(host.boundViews.size(), 1u);

  // Nothing is bound for an event past the story, and a refused binding
  // fails the Load before the event is started.
  DriverHost past;
  CEventSceneDriver pastDriver(&past, GetGameMusicPlayer());
  ASSERT_TRUE(pastDriver.Load(40, 0));
  EXPECT_TRUE(past.boundViews.empty());
  pastDriver.Leave();
  EXPECT_EQ(past.unbinds, 0);
  DriverHost refusing;
  refusing.bindSucceeds = false;
  CEventSceneDriver refused(&refusing, GetGameMusicPlayer());
  EXPECT_FALSE(refused.Load(7, 0));
  ASSERT_EQ(refusing.boundViews.size(), 1u);
  ASSERT_NE(CEventScene::Get(), nullptr);
  EXPECT_EQ(CEventScene::Get()->GetState(), CEventScene::kIdle) << "not started";
  refused.Leave();
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_EQ(refusing.unbinds, 0) << "nothing was bound";
}

// 750 at stamp 0: the intro. The driver starts it on the plane with the
// screen black and holds the scene until the movie's first frame, then
// fades in; without a plane the hold ends at once.
TEST_F(EventSceneDriverTest, IntroMovieHoldsTheSceneUntilItsFirstFrame) {
  talv::testing::FakeMoviePlane plane;
  talv::fixtures::EventBlockSpec spec;
  spec.commands = {EventStamp(0), EventCmd(750, {9, 100, 200}), EventStamp(900), EventEnd()};
  m_env.source.Set(7, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  ASSERT_TRUE(CreateEventScene(GetGameMusicPlayer()));
  CEventScene::Get()->SetMoviePlane(&plane);
  DriverHost host;
  CEventSceneDriver driver(&host, GetGameMusicPlayer());
  Start(&driver, 7);
  CEventScene* scene = CEventScene::Get();
  ASSERT_EQ(scene->GetIntroMoviePending(), 1u);
  Frame(&driver);
  EXPECT_EQ(plane.starts, 1);
  EXPECT_EQ(plane.movie, 9);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kOut);
  for (int i = 0; i < 5; ++i) Frame(&driver);
  EXPECT_EQ(scene->frame, 0);  // held
  EXPECT_EQ(plane.steps, 5);
  plane.position = 1;
  Frame(&driver);
  EXPECT_EQ(scene->GetIntroMoviePending(), 0u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  Frame(&driver);
  EXPECT_GT(scene->frame, 0);  // the clock runs
  driver.Leave();
  EXPECT_EQ(plane.releases, 1);
  CEventScene::Destroy();

  // A movie that never shows a frame is given up after 6 s.
  talv::testing::FakeMoviePlane silent;
  ASSERT_TRUE(CreateEventScene(GetGameMusicPlayer()));
  CEventScene::Get()->SetMoviePlane(&silent);
  CEventSceneDriver second(&host, GetGameMusicPlayer());
  Start(&second, 7);
  int frames = 0;
  while (CEventScene::Get()->GetIntroMoviePending() && frames < 400) {
    Frame(&second);
    ++frames;
  }
  EXPECT_NEAR(frames, 1 + 180, 1);  // the start, then 6 s at 30 frames a second (float steps)
  EXPECT_EQ(silent.starts, 1);
  second.Leave();
  CEventScene::Destroy();

  // One that stops before its first frame ends the hold; it is not restarted.
  talv::testing::FakeMoviePlane stopped;
  stopped.framesToPlay = 2;
  ASSERT_TRUE(CreateEventScene(GetGameMusicPlayer()));
  CEventScene::Get()->SetMoviePlane(&stopped);
  CEventSceneDriver third(&host, GetGameMusicPlayer());
  Start(&third, 7);
  for (int i = 0; i < 4; ++i) Frame(&third);
  EXPECT_EQ(CEventScene::Get()->GetIntroMoviePending(), 0u);
  EXPECT_EQ(stopped.starts, 1);
  third.Leave();
}

S_GALLERY_ENTRY SceneRecord(u16 event, i8 flag, u8 stopsMusic) {
  S_GALLERY_ENTRY entry{};
  entry.type = eGALLERY_SCENE;
  entry.id = event;
  entry.sceneFlag = flag;
  entry.sceneStopsMusic = stopsMusic;
  entry.order = 0xFFFF;
  return entry;
}

// Enter: the gallery record's game flag and music stop, the music at 0.7;
// Leave: the event's achievement, the music restored after the field or 26.
TEST_F(EventSceneDriverTest, GalleryRecordAndLeaveDriveFlagsMusicAndAchievements) {
  SetGallery({SceneRecord(3, 120, 1), SceneRecord(7, -1, 0)});
  using MusicLevel = DriverHost::MusicLevel;
  const MusicLevel eventLevel{CEventSceneDriver::kEventMusicLevel, 1000};
  const MusicLevel fullLevel{1.0f, 1000};
  struct Case {
    i32 event;
    u32 previousState;
    bool flag120;
    std::vector<u32> stops;
    std::vector<u32> achievements;
    std::vector<MusicLevel> levels;
  };
  const Case cases[] = {
      {3, 0, true, {CEventSceneDriver::kMusicStopMs}, {37}, {eventLevel}},
      {7, 46, false, {}, {}, {eventLevel, fullLevel}},
      {24, 26, false, {}, {48}, {eventLevel, fullLevel}},  // no record: nothing of it
      {12, 15, false, {}, {}, {eventLevel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    SetEvent(c.event, 20);
    DriverHost host;
    CEventSceneDriver driver(&host, GetGameMusicPlayer());
    Start(&driver, c.event, c.previousState);
    EXPECT_EQ(host.flags.count(120), c.flag120 ? 1u : 0u);
    EXPECT_EQ(host.musicStops, c.stops);
    driver.Leave();
    EXPECT_EQ(host.achievements, c.achievements);
    EXPECT_EQ(host.musicLevels, c.levels);
    EXPECT_EQ(host.flags.count(CEventSceneDriver::kSeenFlagBase + static_cast<u32>(c.event)), 1u);
  }
  EXPECT_EQ(CEventSceneDriver::EventAchievement(6), 41);
  EXPECT_EQ(CEventSceneDriver::EventAchievement(21), 47);
  EXPECT_EQ(CEventSceneDriver::EventAchievement(4), -1);
}

// The scene's step: nominal for its first two frames and for a measured
// time near nominal (1.19 ms either way), else what was measured.
TEST(EventSceneStep, FirstFramesAndNearNominalFramesTakeTheNominalStep) {
  constexpr f32 k30 = 1.0f / 30.0f, k60 = 1.0f / 60.0f;
  struct Case {
    f32 measured;
    i32 frame;
    f32 nominal, expected;
  };
  const Case cases[] = {
      {0.1f, 0, k30, k30},          {0.1f, 1, k30, k30},           {0.1f, 2, k30, 0.1f},
      {k30 + 0.001f, 5, k30, k30},  {k30 - 0.001f, 5, k30, k30},   {k30 + 0.0013f, 5, k30, k30 + 0.0013f},
      {k60 + 0.001f, 9, k60, k60},  {0.02f, 9, k60, 0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.measured << " at frame " << c.frame);
    EXPECT_EQ(CEventSceneDriver::SceneStepTime(c.measured, c.frame, c.nominal), c.expected);
  }
}

u32 g_pressed[2] = {};
std::vector<u32> g_unlocked;
std::vector<EventFlowRequest> g_servedRequests;

TEST(EventSceneGameHost, ReadsTheGameAndTheEventServices) {
  const S_EVENT_SERVICES saved = g_EventServices;
  CGameEventSceneDriverHost host;
  test::EventShellFake shell;
  g_EventServices = {};
  EXPECT_FALSE(host.IsSkipPressed());
  EXPECT_FALSE(host.IsFlowExitRequested());
  host.ApplyFlowRequest({EventFlowRequest::kPop, 0, 0, 0});  // nothing to apply it

  g_EventServices.shell = &shell;
  shell.pressedButtons = [](u32 player) { return g_pressed[player]; };
  shell.isFlowExitRequested = [] { return true; };
  shell.applyFlowRequest = [](const EventFlowRequest& request) { g_servedRequests.push_back(request); };
  g_pressed[1] = CGameEventSceneDriverHost::kSkipButton;  // player 2 does not skip
  EXPECT_FALSE(host.IsSkipPressed());
  g_pressed[0] = CGameEventSceneDriverHost::kSkipButton | 0x4;
  EXPECT_TRUE(host.IsSkipPressed());
  EXPECT_TRUE(host.IsFlowExitRequested());
  host.ApplyFlowRequest({});  // no request: nothing applied
  host.ApplyFlowRequest({EventFlowRequest::kChange, 54, 0, 0});
  ASSERT_EQ(g_servedRequests.size(), 1u);
  EXPECT_EQ(g_servedRequests[0], (EventFlowRequest{EventFlowRequest::kChange, 54, 0, 0}));

  const u32 flag = CEventSceneDriver::kSeenFlagBase + 9;
  SetGameFlag(flag, 0);
  EXPECT_FALSE(host.IsGameFlagSet(flag));
  host.SetGameFlag(flag);
  EXPECT_TRUE(IsGameFlagSet(flag));
  SetGameFlag(flag, 0);

  host.UnlockAchievement(37);  // no provider: nothing asked
  shell.unlockAchievement = [](u32 id) { g_unlocked.push_back(id); };
  host.UnlockAchievement(41);
  EXPECT_EQ(g_unlocked, std::vector<u32>{41});
  g_EventServices = saved;
}

}  // namespace
