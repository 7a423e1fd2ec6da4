// The program's own start-up, main loop and shut-down on a written game
// folder: the build's wiring with nothing standing in, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/boot_states.h"
#include "app/flow_state_table.h"
#include "app/settings.h"
#include "app/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "engine/gfx/device.h"
#include "game/audio/bgm_player.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/effect_frame_target.h"
#include "game/effect/effect_manager.h"
#include "game/data/game_flags.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/render/custom_chara_compositor.h"
#include "game/render/scene_root.h"
#include "game/ui/draw2d/sprite_group.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tools/fixtures/battle_params.h"
#include "tools/fixtures/event_folder.h"
#include "tools/testing/golden.h"

namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::ProgramAudioEngine;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;
using talv::testing::S_VULKAN_RUN_PICTURES;
using talv::testing::g_made;
using talv::testing::g_reads;
using talv::testing::g_released;

const void* g_managerAtTitle = nullptr;
const void* g_compositorAtTitle = nullptr;
const void* g_effectTargetAtTitle = nullptr;

// The start-up folder has no UI common sheets: the boot state's first load
// stops at them and says so.
TEST_F(GameStart, RunsIntoTheBootStateAndReleasesEverything) {
  const S_RUN run = Run();
  EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;
  EXPECT_EQ(GetStartupFailure(), nullptr) << GetStartupFailure();
  EXPECT_TRUE(TakeMissingSteps().empty());
  EXPECT_NE(run.err.find("boot: the UI system's resources failed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("flow state 1 failed to load"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("not available in this build"), std::string::npos) << run.err;
  EXPECT_EQ(g_made, (std::vector<std::string>{"flow-state manager", "UI system", "bone-set pool", "game sound"}));
  EXPECT_EQ(g_released, (std::vector<std::string>{"UI system", "flow-state manager", "bone-set pool", "game sound"}));
  std::vector<u32> expected(std::begin(fx::kStartupPixelShaderFiles), std::end(fx::kStartupPixelShaderFiles));
  expected.insert(expected.end(), {fx::kStartupFontFile, fx::kStartupBootSheetFile, fx::kStartupSoundBankFile,
                                   fx::kBootCommonSheetFiles[0]});
  EXPECT_EQ(g_reads, expected);

  DisconnectServices();
  const S_FRAME_SERVICES none{};
  EXPECT_EQ(std::memcmp(&g_FrameServices, &none, sizeof none), 0) << "a frame service outlived disconnection";
}

// Both boot passes on a folder with the boot's files, the start-up sequence
// (which waits for the player) and the title standing in: the game resource
// manager is made once, lives into the title and is gone at release.
class BootStandIn : public CFlowState {
 public:
  void Update(f32) override;
};
void BootStandIn::Update(f32) {
  if (g_FlowStateManager.GetCurrentId() == 2) {
    ChangeFlowState(1, 1);  // the start-up sequence's end
    return;
  }
  g_managerAtTitle = g_pGameResourceManager;
  g_compositorAtTitle = GetCustomCharaCompositor();
  g_effectTargetAtTitle = CEffectManager::Get() ? CEffectManager::Get()->FrameTarget() : nullptr;
  RequestQuit();
}

TEST_F(GameStart, BothBootPassesMakeTheResourceManagerAndShutDownReleasesIt) {
  test::SetFlowStateCreator(2, NewFlowState<BootStandIn>);
  test::SetFlowStateCreator(6, NewFlowState<BootStandIn>);
  const S_RUN run = Run(0, nullptr, true);
  test::SetFlowStateCreator(2, nullptr);
  test::SetFlowStateCreator(6, nullptr);
  EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;  // the stand-in title quits
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(run.err.find("boot:"), std::string::npos) << run.err;
  EXPECT_NE(g_managerAtTitle, nullptr);
  EXPECT_NE(g_compositorAtTitle, nullptr);
  EXPECT_NE(g_effectTargetAtTitle, nullptr);  // the effect manager, drawing with the device
  EXPECT_EQ(CEffectManager::Get(), nullptr);
  EXPECT_EQ(g_pGameResourceManager, nullptr);
  EXPECT_EQ(GetCustomCharaCompositor(), nullptr);
  const auto read = [](u32 id) { return std::find(g_reads.begin(), g_reads.end(), id) != g_reads.end(); };
  for (u32 id : fx::kBootCommonSheetFiles) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::kBootRigSetFiles) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::BattleParamFileIds()) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::kBootPostEffectFiles) EXPECT_TRUE(read(id)) << id;
  EXPECT_TRUE(read(fx::kBootEffectRecordFile));
  for (u32 id : fx::kBootEffectBaseFiles) EXPECT_TRUE(read(id)) << id;
  for (u32 id : fx::kBootEffectShaderFiles) EXPECT_TRUE(read(id)) << id;
}

// The fixture folder's story event through flow state 34 from a stand-in
// title: loaded on the loader thread, played at 30 frames a second to its
// end, the scene released and the title resumed with the pop.
bool g_eventModelCacheAtTitle = false;
u32 g_resumed = 0;
u32 g_sceneLightsAfterEvent[2] = {~0u, ~0u};

// Lights left in both managers before the scene: its Leave empties them.
void SeedSceneLights() {
  if (!g_pSceneRoot) return;
  for (CSceneLightManager& manager : g_pSceneRoot->lightManagers) {
    manager.BeginBatch();
    (void)manager.Add(SSceneLightRecord{});
    manager.EndBatch();
  }
}

class EventTitleStandIn : public CFlowState {
 public:
  void Update(f32) override;
  bool Resume(u32, u32, u32, u32) override;
};
void EventTitleStandIn::Update(f32) {
  if (g_FlowStateManager.GetCurrentId() == 2) {
    ChangeFlowState(1, 1);
    return;
  }
  g_eventModelCacheAtTitle = GetEventModelCache(0) != nullptr;
  SeedSceneLights();
  PushFlowState(34, fx::kFixtureEvent);
}
bool EventTitleStandIn::Resume(u32, u32, u32, u32) {
  ++g_resumed;
  for (u32 i = 0; i < 2; ++i)
    g_sceneLightsAfterEvent[i] = g_pSceneRoot ? g_pSceneRoot->lightManagers[i].GetCount() +
                                                    g_pSceneRoot->lightManagers[i].GetBatchCount()
                                              : ~0u;
  RequestQuit();
  return true;
}

TEST_F(GameStart, FlowState34PlaysTheFixtureEventAndPops) {
  test::SetFlowStateCreator(2, NewFlowState<EventTitleStandIn>);
  test::SetFlowStateCreator(6, NewFlowState<EventTitleStandIn>);
  g_resumed = 0;
  const u32 frameModeBefore = GetFrameMode();
  const S_RUN run = Run(0, nullptr, true);
  test::SetFlowStateCreator(2, nullptr);
  test::SetFlowStateCreator(6, nullptr);
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason() << run.err;
  EXPECT_EQ(g_resumed, 1u);
  EXPECT_TRUE(g_eventModelCacheAtTitle);
  EXPECT_EQ(GetEventModelCache(0), nullptr);  // released with the resource manager
  EXPECT_EQ(CEventScene::Get(), nullptr);
  EXPECT_EQ(GetFrameMode(), frameModeBefore);
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + fx::kFixtureEvent));
  EXPECT_NE(std::find(g_reads.begin(), g_reads.end(), fx::kFixtureEvent), g_reads.end());
  // The event's motion bank was read and its gallery row's flag set.
  EXPECT_NE(std::find(g_reads.begin(), g_reads.end(), 35 + fx::kFixtureEvent), g_reads.end());
  EXPECT_TRUE(IsGameFlagSet(static_cast<u32>(fx::kFixtureEventGameFlag)));
  EXPECT_EQ(g_sceneLightsAfterEvent[0], 0u) << "the scene's Leave resets both light managers";
  EXPECT_EQ(g_sceneLightsAfterEvent[1], 0u);
}

// The whole road on the boot folder with nothing standing in: the start-up
// sequence reads the system data (none), says so and writes it, the two
// opening movies have no file and pop, the second boot pass runs and the
// title comes up; closing the window on the title ends the game with 0.
std::vector<std::pair<u32, u32>> g_switches;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;
bool g_titleSheetsAtTitle = false;
i32 g_musicAtTitle = -1;

void NoteSwitch(u32 id, u32 p1) { g_switches.emplace_back(id, p1); }

bool SystemDataWritten() {
  return std::find(g_switches.begin(), g_switches.end(), std::pair<u32, u32>{71, 5}) != g_switches.end();
}

// Player 1 confirms each message of the start-up state until the system
// data is written (the key goes down in one frame and up in the next);
// on the title the window is closed once the title has run a while.
void ScriptFrame() {
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!SystemDataWritten()) g_confirm.PressOnMessage();
  if (id == 6 && !g_FlowStateManager.IsLoading() && ++g_titleFrames == 60) {
    auto* title = static_cast<CTitleState*>(g_FlowStateManager.GetCurrentState());
    g_titleSheetsAtTitle = title->GetTitleScreen() && g_UiResourceGroups[2].HasSheet(17219) &&
                           g_UiResourceGroups[2].HasSheet(16747);
    g_musicAtTitle = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1;
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
  }
}

// The road to the title as the player drives it: `frame` (ScriptFrame when
// null) is called first in every flow update.
class TitleRoad : public GameStart {
 protected:
  S_RUN RunToTheTitle(const std::string& documents, test::FlowFrameObserver frame);
  // The same at the smallest resolution, windowed, every frame stepping the
  // nominal time, for the picture tests (the frame script takes the picture).
  S_RUN RunPictured(test::FlowFrameObserver frame);
};

S_RUN TitleRoad::RunToTheTitle(const std::string& documents, test::FlowFrameObserver frame) {
  g_switches.clear();
  g_confirm = {};
  g_titleFrames = 0;
  g_titleSheetsAtTitle = false;
  g_musicAtTitle = -1;
  const S_RUN run = RunObserved(documents, NoteSwitch, frame ? frame : ScriptFrame);
  g_confirm.Release();
  return run;
}

TEST_F(TitleRoad, TheRoadReachesTheTitleAndClosingTheWindowEndsTheGame) {
  const std::string documents = dir_.File("documents");
  const S_RUN run = RunToTheTitle(documents, nullptr);

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  const std::vector<std::pair<u32, u32>> road = {{1, 0},  {2, 0},  {71, 6}, {71, 5}, {3, 0},
                                                 {70, 0}, {70, 1}, {1, 1},  {6, 0}};
  EXPECT_EQ(g_switches, road);
  EXPECT_EQ(g_titleFrames, 60u) << "the title ran until the window closed";
  EXPECT_TRUE(g_titleSheetsAtTitle);
  EXPECT_EQ(g_musicAtTitle, static_cast<i32>(CBgmPlayer::MakeTrackKey(CTitleState::kTitleMusic, 0)))
      << "the title's music plays from the folder's music link";
  const std::filesystem::path saves = std::filesystem::path(documents) / "Vandrel/Talvaren/SAVEDATA";
  EXPECT_TRUE(std::filesystem::exists(saves / "SYSDATA.dat"));
  // The backup keeps the previous good file: the first write has none.
  EXPECT_FALSE(std::filesystem::exists(saves / "SYSDATA_BACKUP.dat"));
  // The movies' entries count as seen although their files are missing.
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + fx::kBootGalleryMovies[0]));
  EXPECT_TRUE(IsGameFlagSet(eFLAG_GALLERY + fx::kBootGalleryMovies[1]));
  EXPECT_EQ(run.err.find("boot:"), std::string::npos) << run.err;
}

// The title's music heard through the program: on the title's last frame
// the mixer runs 40 passes while its output is captured; the fixture's
// title melody makes that a tone (a level that rises and falls), not a
// constant.
std::vector<f32> g_titleAudio;

void AudioScriptFrame() {
  const bool last = g_FlowStateManager.GetCurrentId() == 6 && !g_FlowStateManager.IsLoading() && g_titleFrames + 1 == 60;
  if (last) {
    const ProgramAudioEngine engine;
    if (engine.Get()) {
      EXPECT_TRUE(plat::test::StartAudioCapture(engine.Get()));
      EXPECT_TRUE(plat::test::RunAudioPasses(engine.Get(), 40));
      g_titleAudio = plat::test::TakeAudioCapture(engine.Get());
    }
  }
  ScriptFrame();
}

TEST_F(TitleRoad, TheTitlesMusicThroughTheMixerIsAToneNotAConstant) {
  g_titleAudio.clear();
  const S_RUN run = RunToTheTitle(dir_.File("documents"), AudioScriptFrame);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_musicAtTitle, static_cast<i32>(CBgmPlayer::MakeTrackKey(CTitleState::kTitleMusic, 0)));
  ASSERT_GE(g_titleAudio.size(), 4800u) << "the mixer's output was not captured";
  f32 peak = 0.0f;
  f64 sum = 0.0, squares = 0.0;
  u32 signChanges = 0;
  for (size_t n = 0; n < g_titleAudio.size(); ++n) {
    const f32 v = g_titleAudio[n];
    peak = std::max(peak, std::fabs(v));
    sum += v;
    squares += static_cast<f64>(v) * v;
    if (n >= 2 && (g_titleAudio[n - 2] < 0.0f) != (v < 0.0f)) ++signChanges;  // channel pairs
  }
  const f64 mean = sum / static_cast<f64>(g_titleAudio.size());
  const f64 deviation = std::sqrt(squares / static_cast<f64>(g_titleAudio.size()) - mean * mean);
  EXPECT_GT(peak, 0.02f) << "the title's music is silent";
  EXPECT_GT(deviation, 0.01) << "the title's music is a constant level";
  EXPECT_GT(signChanges, 20u) << "the title's music does not swing about zero";
}

// The first picture of the program: the same road on the Vulkan executor
// (the validation layer on) at the smallest resolution, every frame
// stepping the nominal time so that the title's fades and pulse repeat; the
// title frame drawn from the fixture folder's sheets matches the golden.
constexpr u32 kGoldenTitleFrame = 60;
S_VULKAN_RUN_PICTURES g_pictures;
talv::fixtures::RgbaImage g_titlePicture;

void VulkanScriptFrame() {
  g_pictures.StartOnce();
  const bool takeFrame = g_FlowStateManager.GetCurrentId() == 6 && !g_FlowStateManager.IsLoading() &&
                         g_titleFrames + 1 == kGoldenTitleFrame;
  ScriptFrame();
  if (takeFrame && g_pictures.started) {
    g_titlePicture = g_pictures.LastPresented();  // the picture of the frame before
    g_pictures.Finish();
  }
}

S_RUN TitleRoad::RunPictured(test::FlowFrameObserver frame) {
  g_pictures = {};
  g_titlePicture = {};
  EXPECT_TRUE(WriteConfigDword("Resolution", "Graphics Settings", 0));  // 640 x 360
  EXPECT_TRUE(WriteConfigDword("WindowMode", "Graphics Settings", 1));
  test::UseNominalFrameSteps(true);
  const S_RUN run = RunToTheTitle(dir_.File("documents"), frame);
  test::UseNominalFrameSteps(false);
  plat::dxgi::SetPresentHook(nullptr);
  return run;
}

TEST_F(TitleRoad, TheTitleFrameOnVulkanMatchesTheGolden) {
  const S_RUN run = RunPictured(VulkanScriptFrame);
  if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_titleFrames, kGoldenTitleFrame) << "the title ran until the window closed";
  EXPECT_TRUE(g_titleSheetsAtTitle);
  ASSERT_EQ(g_titlePicture.width, 640u) << "no title frame was presented";
  ASSERT_EQ(g_titlePicture.height, 360u);
  EXPECT_TRUE(talv::testing::MatchesGolden("title_frame", g_titlePicture));
}

// The title's menu: Return on the press-start prompt at title frame 20
// opens the entry column; frame 90's picture shows it (New Game under the
// cursor, Continue faded without a save, Options and Quit). With a second
// Return, on New Game at frame 90, the new campaign's set-up loads on the
// loader thread and its 76th frame shows the game options page. A picture
// frame is counted in its state from the end of the state's load: the load
// takes as many frames as the machine needs, and the page's fades, cursor
// and pulse start at its Enter.
struct S_MENU_SCRIPT {
  std::vector<u32> presses;  // title frames
  u32 pictureState = 0;
  u32 pictureFrame = 0;  // of the picture's state
};
S_MENU_SCRIPT g_menuScript;
u32 g_menuFrames = 0;     // from the title's first frame
u32 g_pictureFrames = 0;  // of the picture's state, once loaded
bool g_menuKeyDown = false;

void MenuScriptFrame() {
  g_pictures.StartOnce();
  if (g_confirm.Release()) return;
  if (g_menuKeyDown) {
    plat::test::KeyEvent(plat::DIK_RETURN, false);
    g_menuKeyDown = false;
    return;
  }
  if (!SystemDataWritten()) g_confirm.PressOnMessage();
  const u32 id = g_FlowStateManager.GetCurrentId();
  const bool loading = g_FlowStateManager.IsLoading();
  if (id == g_menuScript.pictureState && !loading) ++g_pictureFrames;
  if (g_menuFrames == 0 && (id != 6 || loading)) return;
  ++g_menuFrames;
  const std::vector<u32>& presses = g_menuScript.presses;
  if (std::find(presses.begin(), presses.end(), g_menuFrames) != presses.end()) {
    plat::test::KeyEvent(plat::DIK_RETURN, true);
    g_menuKeyDown = true;
  }
  if (g_pictureFrames != g_menuScript.pictureFrame) return;
  if (g_pictures.started) {
    g_titlePicture = g_pictures.LastPresented();
    g_pictures.Finish();
  }
  plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
}

TEST_F(TitleRoad, TheTitleMenuAndTheGameOptionsPageOnVulkanMatchTheGoldens) {
  const struct {
    S_MENU_SCRIPT script;
    const char* golden;
  } cases[] = {{{{20}, 6, 90}, "title_menu_frame"}, {{{20, 90}, 7, 76}, "options_page_frame"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    g_menuScript = c.script;
    g_menuFrames = g_pictureFrames = 0;
    g_menuKeyDown = false;
    const S_RUN run = RunPictured(MenuScriptFrame);
    if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    EXPECT_EQ(g_pictureFrames, c.script.pictureFrame) << "the window closed early";
    ASSERT_EQ(g_titlePicture.width, 640u) << "no frame was presented";
    EXPECT_TRUE(talv::testing::MatchesGolden(c.golden, g_titlePicture));
  }
}

}  // namespace
