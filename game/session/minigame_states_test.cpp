#include "game/session/minigame_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/flow_test_support.h"
#include "engine/core/link_data_test_support.h"
#include "game/data/game_data_files.h"
#include "game/minigame/cho_han_game.h"
#include "game/minigame/concentration_game.h"
#include "game/minigame/janken_game.h"
#include "game/minigame/meditation_game.h"
#include "game/minigame/mini_game_test_support.h"
#include "game/ui/draw2d/sprite_group.h"
#include "tools/fixtures/ui_sheets.h"

namespace flowtest {
namespace {

using talv::testing::CFakeUiInput;
using talv::testing::CFakeUiSound;
using talv::testing::S_MINI_GAME_PICTURE;

// ---- a stand-in game for launchers whose games are not built yet -------------

std::vector<std::string> g_events;
int g_standInUpdates = 0;
int g_standInFinishAt = 2;

struct StandInContext {
  u32 finished = 0;
};

class CStandInStep final : public TMiniGameStep<StandInContext> {
 public:
  i32 Update(f32) override {
    g_events.push_back("update");
    if (++g_standInUpdates >= g_standInFinishAt) Ctx().finished = 1;
    return kMiniGameStay;
  }
};

class CStandInGame final : public CMiniGameBase {
 public:
  explicit CStandInGame(orgl::IMemoryAllocator* heap) : CMiniGameBase(heap) {}
  [[nodiscard]] bool Init() {
    if (!MakeSteps<CStandInStep>()) return false;
    SetStartPhase(0);
    return true;
  }
};

CMiniGameHolder* CreateStandIn(orgl::IMemoryAllocator* heap) {
  g_events.push_back("create");
  return MiniGameHolder<CStandInGame, StandInContext>::Create(heap);
}
void DestroyStandIn(orgl::IMemoryAllocator* heap, CMiniGameHolder* holder) {
  g_events.push_back(SceneSpriteGroup().IsEmpty() ? "destroy, pictures gone" : "destroy, pictures held");
  DestroyMiniGameHolder(heap, holder);
}
bool PrepareStandIn(orgl::IMemoryAllocator*, CMiniGameHolder* holder) {
  g_events.push_back(holder ? "prepare" : "prepare without holder");
  return true;
}
void ReleaseStandInExtra(orgl::IMemoryAllocator*, CMiniGameHolder*) { g_events.push_back("release extra"); }
CMiniGameHolder* CreateNoHolder(orgl::IMemoryAllocator*) { return nullptr; }

const SMiniGameKind kStandIn = {"stand-in", &CreateStandIn, &DestroyStandIn, &PrepareStandIn, &ReleaseStandInExtra};
const SMiniGameKind kNoHolder = {"no holder", &CreateNoHolder, &DestroyStandIn, nullptr, nullptr};

void ResetLauncherGames() {
  for (u32 id = 56; id <= 69; ++id) test::SetMiniGameLauncherGame(id, nullptr);
}

// ---- the flow around the states ------------------------------------------------

// The screen fade: a fade-in lasts `fadeInFrames` UI updates.
class MiniGameUi : public FakeUi {
 public:
  void Update(f32 factor) override {
    FakeUi::Update(factor);
    if (fadeState == kFadeIn && --fadeInLeft <= 0) fadeState = kFadeClear;
  }
  void FadeIn(f32 seconds) override {
    FakeUi::FadeIn(seconds);
    fadeInLeft = fadeInFrames;
  }
  int fadeInFrames = 15;
  int fadeInLeft = 0;
};

// The flow manager driven frame by frame: scripted state 1 at the bottom,
// the mini-game states above it, the UI's pads, sounds and main heap.
class MiniGameFlow : public FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap;
    g_UiServices.input = &input;
    g_UiServices.sound = &sound;
    g_FrameServices.ui = &ui;
    g_MiniGameServices = {};
    ASSERT_TRUE(Draw2DInit());
    g_events.clear();
    g_standInUpdates = 0;
    g_standInFinishAt = 2;
    ASSERT_TRUE(g_FlowStateManager.SwitchFlowState());  // state 1
  }
  void TearDown() override {
    g_FlowStateManager.EndFlowState(true);
    Draw2DTerm();
    EXPECT_EQ(uiHeap.CountUsedBlocks(), 0u) << "mini-game memory left allocated";
    g_UiServices = S_UI_SERVICES{};
    g_MiniGameServices = {};
    ResetLauncherGames();
    FlowFixture::TearDown();
  }

  // Applies the request the current state made: the state ends (a pop) or
  // is suspended (a push), and the next one is made, loaded and entered.
  void Switch() {
    ASSERT_NE(g_FlowStateManager.GetRequestKind(), eFLOW_NONE);
    g_FlowStateManager.EndFlowState(false);
    ASSERT_TRUE(g_FlowStateManager.SwitchFlowState());
    for (int n = 0; n < 100 && g_FlowStateManager.IsLoading(); ++n) {
      plat::WaitForSingleObject(g_FlowStateManager.GetLoadDoneEvent(), 5000);
      g_FlowStateManager.UpdateFlowState(1.0f);
    }
    ASSERT_FALSE(g_FlowStateManager.IsLoading());
  }
  void Push(u32 id) {
    g_FlowStateManager.PushFlowState(id);
    Switch();
  }
  // One frame: the 2-D draw (its picture kept), then the UI's and the
  // state's updates with the pad as pressed (released after it).
  S_MINI_GAME_PICTURE Frame(f32 dt = 1.0f) {
    talv::testing::NewMiniGameFrame();
    g_FlowStateManager.DrawFlowState2D();
    g_FlowStateManager.DrawFlowState();
    picture = talv::testing::SnapshotMiniGamePicture();
    ui.Update(dt);
    g_FlowStateManager.UpdateFlowState(dt);
    input.Release();
    return picture;
  }
  S_MINI_GAME_PICTURE PressAndStep(u32 bits) {
    input.Press(0, bits);
    return Frame();
  }
  void UntilFadeEnds() {
    for (int n = 0; n < 100 && ui.GetFadeState() != IFlowUiHooks::kFadeClear; ++n) Frame();
  }
  CMiniGameSelectState* Select() { return dynamic_cast<CMiniGameSelectState*>(g_FlowStateManager.GetCurrentState()); }
  CMiniGameLaunchState* Launcher() { return dynamic_cast<CMiniGameLaunchState*>(g_FlowStateManager.GetCurrentState()); }
  u32 Request() const { return g_FlowStateManager.GetRequestKind(); }
  CTestHeap uiHeap;
  CFakeUiInput input;
  CFakeUiSound sound;
  MiniGameUi ui;
  S_MINI_GAME_PICTURE picture;
};


using talv::testing::Shows;

constexpr f32 RowY(u32 r) { return 110.0f + 22.0f * static_cast<f32>(r); }

// The list shows 14 of its 15 rows: down from row 13 scrolls by one so that
// the spare row shows, up from row 0 wraps to row 14. The pad is ignored
// while the list fades in.
TEST_F(MiniGameFlow, TheListScrollsWrapsAndIgnoresThePadWhileItFadesIn) {
  Push(55);
  ASSERT_NE(Select(), nullptr);
  ASSERT_EQ(ui.GetFadeState(), IFlowUiHooks::kFadeIn);
  PressAndStep(kUiButtonDown);
  PressAndStep(4);
  EXPECT_EQ(Select()->GetCursor(), 0u);
  EXPECT_EQ(Request(), eFLOW_NONE);
  EXPECT_TRUE(sound.Take().empty());
  UntilFadeEnds();

  S_MINI_GAME_PICTURE p = Frame();
  EXPECT_TRUE(Shows(p, "->", 70, RowY(0), 4));
  EXPECT_TRUE(Shows(p, "神経衰弱", 120, RowY(0), 4));
  for (u32 r = 1; r < 14; ++r) EXPECT_TRUE(Shows(p, MiniGameNameTable[r], 120, RowY(r))) << r;
  EXPECT_FALSE(Shows(p, "->", 70, RowY(1), 4));
  EXPECT_FALSE(p.Has(talv::testing::MiniGameGlyphs("ダミー", 120, RowY(13))));

  const struct {
    u32 bits, presses, cursor, top;
  } moves[] = {{kUiButtonDown, 13, 13, 0}, {kUiButtonDown, 1, 14, 1}, {kUiButtonDown, 1, 0, 0},
               {kUiButtonUp, 1, 14, 1},    {kUiButtonUp, 1, 13, 1}};
  for (const auto& m : moves) {
    for (u32 n = 0; n < m.presses; ++n) PressAndStep(m.bits);
    EXPECT_EQ(Select()->GetCursor(), m.cursor);
    EXPECT_EQ(Select()->GetTop(), m.top);
    EXPECT_EQ(sound.Take(), std::vector<u32>(m.presses, kSeCursor));
  }
  PressAndStep(kUiButtonDown);
  p = Frame();
  EXPECT_TRUE(Shows(p, "ダミー", 120, RowY(13), 4));
  EXPECT_TRUE(Shows(p, "->", 70, RowY(13), 4));
  EXPECT_TRUE(Shows(p, "丁半", 120, RowY(0)));
  EXPECT_FALSE(p.Has(talv::testing::MiniGameGlyphs("神経衰弱", 120, RowY(0))));
}

// Decide pushes the row's launcher (before cancel, so both start the game);
// a row whose game is not built yet is refused; cancel pops the list.
TEST_F(MiniGameFlow, DecidePushesTheRowsLauncherAndCancelPops) {
  Push(55);
  UntilFadeEnds();
  PressAndStep(kUiButtonDown);
  sound.Take();
  test::RemoveMiniGameLauncherGame(57);
  PressAndStep(4);
  EXPECT_EQ(Request(), eFLOW_NONE) << "a row without its game";
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeRefuse});
  PressAndStep(kUiButtonUp);
  sound.Take();

  test::SetMiniGameLauncherGame(56, &kStandIn);
  PressAndStep(4);
  EXPECT_EQ(Request(), eFLOW_PUSH);
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 56u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});
  PressAndStep(kUiButtonUp);
  PressAndStep(4);
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 56u) << "the spare row starts concentration again";

  for (int n = 0; n < 4; ++n) PressAndStep(kUiButtonDown);
  ASSERT_EQ(Select()->GetCursor(), 3u);
  sound.Take();
  PressAndStep(4 | 8);
  EXPECT_EQ(Request(), eFLOW_PUSH);
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 59u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide});

  // With 8 deciding, 4 cancels.
  static ::test::MiniGameInputFake s_input;
  s_input.decideButtonMask = [] { return 8u; };
  g_MiniGameServices.input = &s_input;
  PressAndStep(4);
  EXPECT_EQ(Request(), eFLOW_POP);
  EXPECT_EQ(g_FlowStateManager.GetPendingId(), 1u);
  EXPECT_EQ(sound.Take(), std::vector<u32>{kSeCancel});
}

// A game played and quit: the launcher pops (rock-paper-scissors tests its
// finished word after the update, meditation before it), the holder is
// gone, and the list comes back with the cursor where it was.
TEST_F(MiniGameFlow, AfterAGameTheListResumesWithTheCursorWhereItWas) {
  Push(55);
  UntilFadeEnds();
  const u64 listBlocks = uiHeap.CountUsedBlocks();
  for (int n = 0; n < 3; ++n) PressAndStep(kUiButtonDown);
  PressAndStep(4);
  ASSERT_EQ(g_FlowStateManager.GetPendingId(), 59u);
  Switch();
  ASSERT_NE(Launcher(), nullptr);
  ASSERT_NE(Launcher()->GetHolder(), nullptr);
  S_MINI_GAME_PICTURE p = Frame();
  EXPECT_TRUE(Shows(p, "参加人数 : 2", 194, 120)) << "the launcher draws its game";
  PressAndStep(8);
  EXPECT_EQ(Request(), eFLOW_POP) << "tested after the update: the frame of the quit pops";
  Switch();
  ASSERT_NE(Select(), nullptr);
  EXPECT_EQ(uiHeap.CountUsedBlocks(), listBlocks) << "the holder went with the launcher";
  EXPECT_EQ(Select()->GetCursor(), 3u);
  p = Frame();
  EXPECT_TRUE(Shows(p, "->", 70, RowY(3), 4));
  EXPECT_TRUE(Shows(p, "じゃんけん", 120, RowY(3), 4));

  for (int n = 0; n < 6; ++n) PressAndStep(kUiButtonDown);
  PressAndStep(4);
  ASSERT_EQ(g_FlowStateManager.GetPendingId(), 65u);
  Switch();
  PressAndStep(8);
  EXPECT_EQ(Request(), eFLOW_NONE) << "tested before the update: the next frame pops";
  Frame();
  EXPECT_EQ(Request(), eFLOW_POP);
  Switch();
  ASSERT_NE(Select(), nullptr);
  EXPECT_EQ(Select()->GetCursor(), 9u);
  EXPECT_EQ(uiHeap.CountUsedBlocks(), listBlocks);
  PressAndStep(8);
  Switch();
  EXPECT_EQ(g_FlowStateManager.GetCurrentId(), 1u);
}

// The card and timed games run from their rows: the launcher builds the
// game, draws its title, and the game's cancel brings the list back (tested
// before the update: one frame later).
TEST_F(MiniGameFlow, TheCardAndTimedGamesArePlayableFromTheirRows) {
  const struct {
    u32 row, id;
    const char* start;
    f32 y;
  } games[] = {{4, 60, "\uE000ブラックジャック開始！", 120},
               {6, 62, "\uE000おいちょかぶ開始！", 120},
               {8, 64, "\uE000射的開始！", 162},
               {10, 66, "\uE000居合い切り開始！", 120},
               {11, 67, "\uE000腕相撲開始！", 162},
               {13, 69, "\uE000分身開始！", 162}};
  Push(55);
  UntilFadeEnds();
  const u64 listBlocks = uiHeap.CountUsedBlocks();
  for (const auto& g : games) {
    while (Select()->GetCursor() != g.row) PressAndStep(kUiButtonDown);
    sound.Take();
    PressAndStep(4);
    EXPECT_EQ(sound.Take(), std::vector<u32>{kSeDecide}) << g.id;
    ASSERT_EQ(g_FlowStateManager.GetPendingId(), g.id);
    Switch();
    ASSERT_NE(Launcher(), nullptr) << g.id;
    EXPECT_TRUE(Shows(Frame(), g.start, 150, g.y)) << g.id;
    PressAndStep(8);
    EXPECT_EQ(Request(), eFLOW_NONE) << g.id;
    Frame();
    EXPECT_EQ(Request(), eFLOW_POP) << g.id;
    Switch();
    ASSERT_NE(Select(), nullptr);
    EXPECT_EQ(uiHeap.CountUsedBlocks(), listBlocks) << g.id << ": the holder went with the launcher";
  }
}

// The dice and memory games without pictures run from their rows: the
// title shows (chinchirorin's after its first update enters it), and cancel
// brings the list back; cho-han tests its finished word after the update,
// in the frame of the cancel, and its prompt goes with the holder.
TEST_F(MiniGameFlow, TheDiceAndCopyGamesArePlayableFromTheirRows) {
  const struct {
    u32 row, id;
    const char* start;
    bool popsAtOnce;
  } games[] = {{1, 57, "\uE000丁半開始！", true},
               {2, 58, "\uE000チンチロリン開始！", false},
               {5, 61, "\uE000物真似修行開始！", false}};
  Push(55);
  UntilFadeEnds();
  const u64 listBlocks = uiHeap.CountUsedBlocks();
  for (const auto& g : games) {
    while (Select()->GetCursor() != g.row) PressAndStep(kUiButtonDown);
    PressAndStep(4);
    ASSERT_EQ(g_FlowStateManager.GetPendingId(), g.id);
    Switch();
    ASSERT_NE(Launcher(), nullptr) << g.id;
    bool shown = false;
    for (int n = 0; n < 3 && !shown; ++n) shown = Shows(Frame(), g.start, 150, g.id == 61 ? 162 : 120);
    EXPECT_TRUE(shown) << g.id;
    PressAndStep(8);
    if (!g.popsAtOnce) {
      EXPECT_EQ(Request(), eFLOW_NONE) << g.id;
      Frame();
    }
    EXPECT_EQ(Request(), eFLOW_POP) << g.id;
    Switch();
    ASSERT_NE(Select(), nullptr);
    EXPECT_EQ(uiHeap.CountUsedBlocks(), listBlocks) << g.id << ": the holder went with the launcher";
  }
}

// The rows' differences: when the finished word is tested, the cho-han
// row's preparation and extra release, and no update while the screen fades.
TEST_F(MiniGameFlow, LaunchersTestTheirFinishedWordBeforeOrAfterTheUpdate) {
  const struct {
    u32 id;
    bool after;
    std::vector<std::string> events;
  } cases[] = {
      {58, false, {"create", "update", "update", "destroy, pictures gone"}},
      {59, true, {"create", "update", "update", "destroy, pictures gone"}},
      {57, true, {"create", "prepare", "update", "update", "release extra", "destroy, pictures gone"}},
      {69, false, {"create", "update", "update", "destroy, pictures gone"}},
  };
  for (const auto& c : cases) {
    test::SetMiniGameLauncherGame(c.id, &kStandIn);
    g_events.clear();
    g_standInUpdates = 0;
    Push(c.id);
    ASSERT_NE(Launcher(), nullptr) << c.id;
    ui.fadeState = IFlowUiHooks::kFadeOut;
    ui.fadeFrames = 1000;
    ui.framesLeft = 1000;
    Frame();
    EXPECT_EQ(g_standInUpdates, 0) << c.id << ": nothing runs while the screen fades";
    ui.fadeState = IFlowUiHooks::kFadeClear;
    Frame();
    EXPECT_EQ(Request(), eFLOW_NONE) << c.id;
    Frame();  // the update that finishes
    EXPECT_EQ(Request(), c.after ? eFLOW_POP : eFLOW_NONE) << c.id;
    if (!c.after) {
      Frame();
      EXPECT_EQ(Request(), eFLOW_POP) << c.id;
      EXPECT_EQ(g_standInUpdates, 2) << c.id << ": the pop runs no update";
    }
    Switch();
    EXPECT_EQ(g_FlowStateManager.GetCurrentId(), 1u) << c.id;
    EXPECT_EQ(g_events, c.events) << c.id;
  }
}

TEST_F(MiniGameFlow, ALauncherWithoutAHolderFailsToLoad) {
  test::SetMiniGameLauncherGame(60, &kNoHolder);
  Push(60);
  EXPECT_TRUE(g_FlowStateManager.IsQuitRequested());
  ASSERT_NE(g_FlowStateManager.GetQuitReason(), nullptr);
  EXPECT_NE(std::string(g_FlowStateManager.GetQuitReason()).find("failed to load"), std::string::npos);
}

// ---- the pictures some launchers load -----------------------------------------

// The game data's file source over the archive manager.
class CArchiveFiles final : public IGameDataFileSource {
 public:
  void* LoadLinkDataFile(u32 id, orgl::IMemoryAllocator* allocator, u32* outSize, bool inflate) override {
    return orgl::LoadLinkDataFile(id, allocator, outSize, inflate);
  }
  void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate) override {
    return orgl::LoadLinkDataFileTo(id, buffer, outSize, inflate);
  }
  void* LoadLinkDataFilePart(u32 id, void* buffer, u32 offset, u32 size, bool inflate) override {
    return orgl::LoadLinkDataFilePart(id, buffer, offset, size, inflate);
  }
  orgl::IMemoryAllocator* GetFileHeap() override { return &fileHeap; }
  CTestHeap fileHeap;
  bool IsLinkDataFileCompressed(u32) override { return false; }
};

// Picture files 8982-9037 (one sprite each) in the archives, and the flow
// allocator for the states; the states are driven by hand.
class MiniGamePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap;
    test::ResetFlowStateManager();
    ASSERT_TRUE(g_FlowStateManager.Init(&flowHeap));
  }
  void TearDown() override {
    g_FlowStateManager.DestroyFlowStates();
    SceneSpriteGroup().Unload();
    SetGameDataFileSource(nullptr, nullptr);
    g_UiServices = S_UI_SERVICES{};
    ResetLauncherGames();
    EXPECT_EQ(uiHeap.CountUsedBlocks(), 0u);
    EXPECT_EQ(files.fileHeap.CountUsedBlocks(), 0u);
  }
  // The archives with every picture but `missing`, and the manager over them.
  void WriteArchives(u32 missing = 0) {
    talv::fixtures::LinkDataWriter writer;
    for (u32 id = 8982; id <= 9037; ++id)
      if (id != missing) writer.Add(id, talv::fixtures::WriteSheetFile(1, true));
    ASSERT_TRUE(archives.Create(writer));
    SetGameDataFileSource(&files, &uiHeap);
  }
  CMiniGameLaunchState* NewLauncher(u32 id) {
    test::SetMiniGameLauncherGame(id, &kStandIn);
    return static_cast<CMiniGameLaunchState*>(CreateFlowState(id));
  }

  orgl::test::CLinkDataTestEnv archives;
  CArchiveFiles files;
  CTestHeap uiHeap, flowHeap;
};

// 56 loads all 56 pictures and lets them go before the game; 63 and 68 load
// 5 and 10 and let them go after it.
TEST_F(MiniGamePictures, LaunchersLoadTheirPicturesAndReleaseThemInTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(WriteArchives());
  const struct {
    u32 id, files;
    const char* destroyed;
  } cases[] = {{56, 56, "destroy, pictures gone"}, {63, 5, "destroy, pictures held"}, {68, 10, "destroy, pictures held"}};
  for (const auto& c : cases) {
    CMiniGameLaunchState* state = NewLauncher(c.id);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(state->Load(0, 0, 0, 0)) << c.id;
    ASSERT_NE(state->GetHolder(), nullptr);
    const CUiResourceGroup& group = SceneSpriteGroup();
    EXPECT_EQ(group.GetFileCount(), c.files) << c.id;
    EXPECT_TRUE(group.HasSheet(8982)) << c.id;
    EXPECT_TRUE(group.HasSheet(8982 + c.files - 1)) << c.id;
    EXPECT_FALSE(group.HasSheet(8982 + c.files)) << c.id;
    EXPECT_EQ(group.GetBaseIndex(8982 + c.files - 1), c.files - 1) << "one sprite a file";
    state->Leave();
    EXPECT_EQ(g_events.back(), c.destroyed) << c.id;
    EXPECT_TRUE(SceneSpriteGroup().IsEmpty()) << c.id;
    EXPECT_EQ(state->GetHolder(), nullptr);
    delete state;
  }
  // Without a graphics device the pictures make no textures: Enter empties
  // the group and the game goes on without pictures.
  CMiniGameLaunchState* state = NewLauncher(63);
  ASSERT_TRUE(state->Load(0, 0, 0, 0));
  EXPECT_TRUE(state->Enter(0, 0, 0, 0));
  EXPECT_TRUE(SceneSpriteGroup().IsEmpty());
  state->Leave();
  delete state;
}

// Concentration runs from launcher 56 over its loaded pictures; Enter
// empties the group without a device, and Leave lets the pictures go before
// the game and its holder.
TEST_F(MiniGamePictures, ConcentrationRunsFromItsLauncher) {
  ASSERT_NO_FATAL_FAILURE(WriteArchives());
  talv::testing::CFakeUiInput input;
  g_UiServices.input = &input;
  auto* state = static_cast<CMiniGameLaunchState*>(CreateFlowState(56));
  ASSERT_NE(state, nullptr);
  const u32 blocks = uiHeap.CountUsedBlocks();
  ASSERT_TRUE(state->Load(0, 0, 0, 0));
  EXPECT_EQ(SceneSpriteGroup().GetFileCount(), 56u);
  ASSERT_NE(state->GetHolder(), nullptr);
  EXPECT_TRUE(state->Enter(0, 0, 0, 0));
  const CMiniGameBase& game = state->GetHolder()->GetGame();
  EXPECT_EQ(game.GetPhaseCount(), 7);
  const u32 steps[] = {4, 0, 4, 0, 0};  // start, difficulty, the deal, the turn
  for (u32 bits : steps) {
    input.Press(0, bits);
    state->Update(1.0f);
    input.Release();
  }
  EXPECT_EQ(game.GetCurrentPhase(), 3);
  EXPECT_EQ(static_cast<const ConcentrationContext*>(game.GetContext())->cardCount, 12);
  state->Leave();
  EXPECT_TRUE(SceneSpriteGroup().IsEmpty());
  EXPECT_EQ(state->GetHolder(), nullptr);
  EXPECT_EQ(uiHeap.CountUsedBlocks(), blocks) << "the holder and the turn's prompt are gone";
  g_UiServices.input = nullptr;
  delete state;
}

// Picture matching and the slot machine run from launchers 63 and 68 over
// their 5 and 10 pictures; the holders go before the pictures.
TEST_F(MiniGamePictures, PictureMatchingAndTheSlotMachineRunFromTheirLaunchers) {
  ASSERT_NO_FATAL_FAILURE(WriteArchives());
  talv::testing::CFakeUiInput input;
  g_UiServices.input = &input;
  for (u32 id : {63u, 68u}) {
    auto* state = static_cast<CMiniGameLaunchState*>(CreateFlowState(id));
    ASSERT_NE(state, nullptr);
    const u32 blocks = uiHeap.CountUsedBlocks();
    ASSERT_TRUE(state->Load(0, 0, 0, 0)) << id;
    EXPECT_EQ(SceneSpriteGroup().GetFileCount(), id == 63 ? 5u : 10u);
    ASSERT_NE(state->GetHolder(), nullptr);
    EXPECT_TRUE(state->Enter(0, 0, 0, 0));
    const CMiniGameBase& game = state->GetHolder()->GetGame();
    EXPECT_EQ(game.GetPhaseCount(), id == 63 ? 7 : 3) << id;
    for (u32 bits : {4u, 0u}) {
      input.Press(0, bits);
      state->Update(1.0f);
      input.Release();
    }
    EXPECT_EQ(game.GetCurrentPhase(), 1) << id;
    state->Leave();
    EXPECT_TRUE(SceneSpriteGroup().IsEmpty());
    EXPECT_EQ(uiHeap.CountUsedBlocks(), blocks) << id;
    delete state;
  }
  g_UiServices.input = nullptr;
}

// Cho-han's holder is built in the Load and its prompt box in the Enter: a
// heap that refuses the box fails the Enter, and Leave still lets the
// holder go.
TEST_F(MiniGamePictures, AChoHanLauncherWithoutItsPromptFailsToEnter) {
  talv::testing::CFailingAllocator failing(&uiHeap, 7);  // the holder, the array and five steps
  g_UiServices.mainHeap = &failing;
  auto* state = static_cast<CMiniGameLaunchState*>(CreateFlowState(57));
  ASSERT_NE(state, nullptr);
  ASSERT_TRUE(state->Load(0, 0, 0, 0));
  ASSERT_NE(state->GetHolder(), nullptr);
  EXPECT_FALSE(state->Enter(0, 0, 0, 0));
  state->Leave();
  EXPECT_EQ(state->GetHolder(), nullptr);
  EXPECT_EQ(uiHeap.CountUsedBlocks(), 0u);
  delete state;

  failing.budget = -1;
  state = static_cast<CMiniGameLaunchState*>(CreateFlowState(57));
  ASSERT_TRUE(state->Load(0, 0, 0, 0));
  EXPECT_TRUE(state->Enter(0, 0, 0, 0));
  EXPECT_NE(static_cast<ChoHanHolder*>(state->GetHolder())->prompt, nullptr);
  state->Leave();
  EXPECT_EQ(uiHeap.CountUsedBlocks(), 0u);
  delete state;
  g_UiServices.mainHeap = &uiHeap;
}

TEST_F(MiniGamePictures, AMissingPictureFailsTheLoad) {
  ASSERT_NO_FATAL_FAILURE(WriteArchives(9000));
  CMiniGameLaunchState* state = NewLauncher(56);
  EXPECT_FALSE(state->Load(0, 0, 0, 0));
  EXPECT_TRUE(SceneSpriteGroup().IsEmpty());
  state->Leave();
  delete state;
}
}  // namespace
}  // namespace flowtest
