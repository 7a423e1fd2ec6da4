// The 2-D scene script: the runner's stops and ends, the opcodes' effects,
// the map camera, the pre-scan, and the player's advance, auto, skip, pins
// and teardown.
#include "game/event/scenescript/scene_script_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/data/chara_rules.h"
#include "game/data/game_data_table.h"
#include "game/event/scenescript/scene_script_test_support.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/text/event_choice_window.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/scene_script.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

namespace fx = ::talv::fixtures;
using talv::testing::SceneScriptServices;

constexpr u32 kScript = 4;
constexpr f32 kFrame = 1.0f / 60.0f;
// Not the player's kPadAdvance bit (0x40), so it advances only through EventDecideButtonMask.
constexpr u32 kDecide = 0x4;

// Drives the player on fake sounds, map view, music and pages. Load only starts a script, Play
// also begins it and steps to eRUN, and Frame feeds one update with a pad word. Exec calls the
// runner directly, past the player's states and its may-continue flag, so a test can step commands
// one stop at a time.
class SceneScriptTest : public talv::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A fatal assertion in the base only leaves the base's SetUp, so it has to be looked for here.
    if (HasFatalFailure()) return;
    SceneScriptServices::Install(&pages);
    files.Set(kEventSheetId, fx::WriteSheetFile(1, true));
    // Every person's portrait sheet falls back to file 7764 without person data.
    files.Set(GetPersonAssetFileId(0, 0), fx::WriteSheetFile(1, true));
    // Locations 0 to 2; the first and third numbers are the world x and z the tests below expect,
    // such as 300 and 400 for location 1.
    files.Set(fx::kMapLocationTable, fx::WriteMapLocations({{100, 0, 200, 0}, {300, 5, 400, 2}, {-50, 0, 60, 9}}));
    ASSERT_TRUE(g_MapPointTable.Load());
    // The fade is a global, so a fade left by an earlier test would otherwise be seen here.
    g_ScreenFade = CScreenFade{};
    ASSERT_TRUE(CSceneScriptPlayer::Create(Hosts()));
    player = CSceneScriptPlayer::Get();
  }
  // Leaves first, so that the player ends its script while the point table and the services are
  // still in place.
  void ReleaseUiObjects() override {
    (void)RunSceneScriptStep(ESceneScriptCall::kLeave, 0, 0.0f, Hosts());
    EXPECT_EQ(CSceneScriptPlayer::Get(), nullptr);
    g_MapPointTable.Unload();
    SceneScriptServices::Remove();
  }

  static std::vector<fx::TalkMessage> Messages() {
    return {{"Ana", "Short line."}, {"Bo", std::string(40, 'b')}, {"", "Narrated."}};
  }
  // The script's files, then Start.
  bool Load(const std::vector<fx::TalkCmd>& commands, u32 firstCamera = 0, i64 countOverride = -1) {
    // countOverride replaces the header's command count, to make files whose count does not match
    // their commands; -1 keeps the true count.
    for (auto& [id, bytes] : fx::WriteSceneScriptFiles(kScript, {commands, Messages(), countOverride}))
      files.Set(id, bytes);
    return player->Start(kScript, firstCamera);
  }
  // Started, begun and taken through the page and the pin layer's opening.
  void Play(const std::vector<fx::TalkCmd>& commands) {
    ASSERT_TRUE(Load(commands));
    player->Begin();
    for (int n = 0; n < 20 && player->GetState() != CSceneScriptPlayer::eRUN; ++n) Frame();
    ASSERT_EQ(player->GetState(), CSceneScriptPlayer::eRUN);
  }
  void Frame(u32 pressed = 0) {
    SceneScriptServices::pressed = pressed;
    player->Update(kFrame);
    // Cleared so that a press lasts one frame only.
    SceneScriptServices::pressed = 0;
  }
  void Run(f32 seconds) {
    // Adding 1/60 sixty times may land just under 1.0; the 1e-4 margin keeps that from adding a
    // 61st frame.
    for (f32 t = 0.0f; t < seconds - 1e-4f; t += kFrame) Frame();
  }
  u32 Exec() { return ExecSceneScriptCommand(&player->GetRunner()); }
  // The text printer ends a reveal once it has drawn every character.
  void PrintText() { player->GetMessage().GetTextBox().ResetReveal(); }

  talv::testing::CFakeSceneHost host;
  talv::testing::CFakeSceneMapView view;
  talv::testing::FakeMusicPlayer music;
  talv::testing::CFakeWarMapPages pages;
  CSceneScriptPlayer* player = nullptr;
  SSceneScriptHosts Hosts() { return {&host, &view, &music}; }
};

// Exec returns 1 when the commands have run out and 0 when one of them stops the loop.
TEST_F(SceneScriptTest, TheLoopStopsOnTextAndWaitsAndRunsThroughTheRest) {
  ASSERT_TRUE(Load({}));
  EXPECT_EQ(Exec(), 1u) << "zero commands end at once";

  ASSERT_TRUE(Load({fx::TalkOp(10), fx::TalkOp(11), fx::TalkOp(12), fx::TalkOp(13), fx::ScenePlate(-1, 0, 65535, 0)}));
  EXPECT_EQ(Exec(), 1u);
  // All five went by in a single call, so none of them stops the loop.
  EXPECT_EQ(player->GetRunner().index, 5);

  ASSERT_TRUE(Load({fx::SceneTalk(3, 0), fx::SceneWait(30)}));
  EXPECT_EQ(Exec(), 0u);
  EXPECT_EQ(player->GetRunner().currentOpcode, eSCENE_TALK);
  EXPECT_TRUE(player->GetMessage().IsTextOpen());
  // The text is still open, but Exec goes on regardless: holding back is left to the player's
  // Update.
  EXPECT_EQ(Exec(), 0u);
  EXPECT_EQ(player->GetRunner().currentOpcode, eSCENE_WAIT);
  EXPECT_TRUE(player->GetRunner().IsWaiting());
  EXPECT_EQ(Exec(), 1u) << "a script whose last command stops ends at the next call";

  // Unknown opcodes are passed by.
  ASSERT_TRUE(Load({fx::TalkOp(19), fx::TalkOp(-1)}));
  EXPECT_EQ(Exec(), 1u);
  EXPECT_EQ(player->GetRunner().currentOpcode, kSceneNoOpcode);
}

TEST_F(SceneScriptTest, SoundsFadesAndMusic) {
  ASSERT_TRUE(Load({fx::ScenePlaySound(0), fx::ScenePlaySound(37), fx::ScenePlaySound(12), fx::ScenePlaySound(11),
                    fx::SceneStopSounds(), fx::SceneFadeOut(2, 0, 30)}));
  EXPECT_EQ(Exec(), 1u) << "FadeOut with colour 2 continues";
  // Four sound commands, one effect started: the rest are passed by without stopping the loop.
  EXPECT_EQ(host.handled, (std::vector<u32>{554}));
  EXPECT_EQ(player->GetRunner().soundHandle, 1u);
  EXPECT_EQ(host.stopAlls, 1);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kIdle);
  EXPECT_EQ(host.voiceCancels, 0);

  // A white fade-out over 30 ticks under the text, a fade-in that hides it.
  ASSERT_TRUE(Load({fx::SceneFadeOut(1, 1, 30), fx::SceneFadeIn(0, 0, 0)}));
  // Set visible first, so that the check below proves a fade hid it.
  player->GetMessage().SetTextVisible(true);
  ASSERT_EQ(Exec(), 1u);
  // Both fades ran within one Exec, so only the later one's colour and state are left to see.
  EXPECT_EQ(g_ScreenFade.GetColour(), 0xFF000000u);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  EXPECT_EQ(host.voiceCancels, 1);
  EXPECT_FALSE(player->GetMessage().IsTextVisible());

  // With music reserved, the command for 40 goes to the reserved play and only 12 starts a track
  // by number.
  music.reserved = 7;
  host.frameMode = 2;
  ASSERT_TRUE(Load({fx::ScenePlayMusic(40), fx::ScenePlayMusic(12), fx::SceneStopMusic(120)}));
  ASSERT_EQ(Exec(), 1u);
  EXPECT_EQ(music.reservedPlays, 1);
  EXPECT_EQ(music.lastScene, 40);
  ASSERT_EQ(music.played.size(), 1u);
  EXPECT_EQ(music.played[0].track, 12u);
  EXPECT_FALSE(music.played[0].fromStart);
  // 120 ticks are 60 frames at 30 frames a second: a fade of 1000 ms.
  EXPECT_EQ(music.stops, (std::vector<u32>{1000}));
}

TEST_F(SceneScriptTest, MapCameraMoves) {
  // Arguments are preset, location and ticks: the first moves to location 1 in 120 / 60 = 2
  // seconds, unless the first-camera rule gives it 0.5.
  const std::vector<fx::TalkCmd> script = {fx::SceneMapCamera(1, 1, 120), fx::SceneMapCamera(3, 1000, 90),
                                           fx::SceneMapCamera(9, 50, 60)};
  ASSERT_TRUE(Load(script, 1));
  // The pre-scan applied the first with the first-camera rule.
  ASSERT_EQ(view.moves.size(), 1u);
  EXPECT_FLOAT_EQ(view.moves[0].seconds, 0.5f);
  EXPECT_FLOAT_EQ(view.moves[0].target[0], 300.0f);
  EXPECT_FLOAT_EQ(view.moves[0].target[2], 400.0f);
  EXPECT_FLOAT_EQ(view.moves[0].distance, 246.5f);
  EXPECT_FLOAT_EQ(view.moves[0].yaw, 0.7853982f);
  EXPECT_FLOAT_EQ(view.moves[0].pitch, -0.5235988f);
  EXPECT_EQ(view.mode, 2u);

  ASSERT_EQ(Exec(), 1u);
  // One move from the scan and three from the commands: the first command runs again at its turn.
  ASSERT_EQ(view.moves.size(), 4u);
  EXPECT_FLOAT_EQ(view.moves[1].seconds, 2.0f) << "the second move uses its own time";
  EXPECT_FLOAT_EQ(view.moves[2].distance, 123.5f);
  EXPECT_FLOAT_EQ(view.moves[2].seconds, 1.5f);
  // 1000 and more, and a location outside the table: the origin.
  for (u32 m : {2u, 3u}) {
    EXPECT_FLOAT_EQ(view.moves[m].target[0], 0.0f);
    EXPECT_FLOAT_EQ(view.moves[m].target[3], 1.0f);
  }
  EXPECT_FLOAT_EQ(view.moves[3].distance, 246.5f) << "an unknown preset reads as preset 0";

  // Without a camera nothing moves, and the first camera still lets the loop go on.
  view.camera = false;
  view.moves.clear();
  ASSERT_TRUE(Load(script, 1));
  // Cleared by hand, so that the next call must set it even though there is no camera to move.
  player->SetMayContinue(false);
  ApplyFirstMapCamera(&player->GetRunner());
  EXPECT_TRUE(player->MayContinue());
  EXPECT_TRUE(view.moves.empty());
  player->End();
  EXPECT_EQ(view.mode, 0u);
}

TEST_F(SceneScriptTest, ThePreScanFillsPortraitsLocationPersonsAndThePlate) {
  // Person 3 talks twice to check that it is listed once; 65535 must take no entry.
  std::vector<fx::TalkCmd> script = {fx::SceneTalk(3, 0), fx::SceneTalk(3, 1), fx::ScenePin(80, 1, 0, 1),
                                     fx::SceneMovePin(81, 1, 2, 60), fx::SceneTalk(65535, 0)};
  // Thirty more persons for the 17 entries left after 3, 80 and 81, so 100 to 116 fit and 117 to
  // 129 do not.
  for (i32 p = 100; p < 130; ++p) script.push_back(fx::SceneTalk(p, 0));
  script.push_back(fx::ScenePlate(5, 11, 9, 22));
  // Each location person's picture.
  files.Set(GetPersonAppearanceField(5, false) + CSceneScriptPlayer::kLocationPictureBase, fx::WriteSheetFile(1, true));
  ASSERT_TRUE(Load(script));
  const u16* portraits = player->GetPortraits();
  EXPECT_EQ(portraits[0], 3);
  EXPECT_EQ(portraits[1], 80);
  EXPECT_EQ(portraits[2], 81);
  EXPECT_EQ(portraits[3], 100);
  EXPECT_EQ(portraits[19], 116) << "20 entries, the rest dropped";
  EXPECT_EQ(player->GetLocationPersons()[0], 5);
  EXPECT_EQ(player->GetLocationPersons()[1], 9);
  EXPECT_EQ(pages.plate, (std::vector<u32>{5, 11, 9, 22}));
  EXPECT_TRUE(player->GetLocationPictures().IsReady());

  // None for -1 and 65535.
  ASSERT_TRUE(Load({fx::ScenePlate(-1, 0, 65535, 0)}));
  EXPECT_EQ(player->GetLocationPersons()[0], CSceneScriptPlayer::kNoPerson);
  EXPECT_EQ(pages.plate, (std::vector<u32>{65535, 0, 65535, 0}));
}

TEST_F(SceneScriptTest, StartFailsOnScriptsThatDoNotFitAndOnMissingFiles) {
  EXPECT_FALSE(Load({fx::SceneWait(1)}, 0, 2)) << "a count beyond the file";
  EXPECT_FALSE(player->HasScript());
  // A count this large could wrap a 32-bit product with the command size, so Start has to refuse
  // it without forming one.
  EXPECT_FALSE(Load({}, 0, 0x10000000));
  EXPECT_FALSE(player->Start(77, 0)) << "no such script";
  EXPECT_EQ(player->GetState(), CSceneScriptPlayer::eIDLE);
  EXPECT_FALSE(player->IsRunning());
  // Without its messages.
  files.Set(fx::kSceneScriptBase + 78, fx::WriteTalkScript({}));
  EXPECT_FALSE(player->Start(78, 0));
  // Begun anyway, the player without a script closes and stops.
  player->Begin();
  for (int n = 0; n < 120 && player->IsRunning(); ++n) Frame();
  EXPECT_FALSE(player->IsRunning()) << "a failed start never ended";
  EXPECT_EQ(player->GetState(), CSceneScriptPlayer::eFINISHED);
  // File 16016 missing does not stop a start.
  ASSERT_TRUE(Load({}));
  files.Remove(fx::kSceneSharedData);
  EXPECT_TRUE(player->Start(kScript, 0));
  EXPECT_FALSE(player->HasSharedData());
}

TEST_F(SceneScriptTest, AdvanceEndsAWaitSilentlyAndGoesOnAfterATextWithASound) {
  // The 600-tick waits last 10 s, longer than the test runs, so only a press can end them.
  Play({fx::SceneTalk(3, 0), fx::SceneWait(600), fx::SceneNarration(2), fx::SceneWait(600)});
  Frame();
  EXPECT_TRUE(player->GetMessage().IsTextOpen());
  EXPECT_EQ(player->GetRunner().index, 1);
  Run(1.0f);
  // No printer draws in this test, so the reveal is ended by hand; otherwise the next press would
  // only complete the text.
  PrintText();
  Run(1.0f);
  EXPECT_EQ(player->GetRunner().index, 1) << "without auto the text waits for the player";

  // Nothing was waiting, so the press plays the sound and runs on to the wait command, which stops
  // the loop.
  Frame(kDecide);
  EXPECT_EQ(host.se, (std::vector<u32>{CSceneScriptPlayer::kAdvanceSe}));
  EXPECT_TRUE(player->GetRunner().IsWaiting());
  Frame(0x40);  // the other advance button ends the wait without a sound
  EXPECT_EQ(host.se.size(), 1u);
  EXPECT_EQ(player->GetRunner().currentOpcode, eSCENE_NARRATION);

  // Advance while the text still types: the whole text, nothing else.
  ASSERT_TRUE(player->GetMessage().IsRevealing());
  Frame(kDecide);
  EXPECT_FALSE(player->GetMessage().IsRevealing());
  EXPECT_EQ(player->GetRunner().currentOpcode, eSCENE_NARRATION);
  EXPECT_EQ(host.se.size(), 1u);
}

TEST_F(SceneScriptTest, AutoGoesOnAfterTheTextsWaitAndAWaitEndsByItself) {
  Play({fx::SceneTalk(3, 0), fx::SceneWait(30), fx::SceneTalk(3, 1)});
  // The toggle is handled before the commands, so auto is already on when this same frame runs the
  // first Talk.
  Frame(CSceneScriptPlayer::kPadAuto);
  EXPECT_TRUE(player->IsAuto());
  EXPECT_TRUE(player->GetMessage().IsAuto());
  EXPECT_EQ(player->GetRunner().currentOpcode, eSCENE_TALK);
  // "Short line." is shown within a second, then waits 2 s and a little.
  Run(1.0f);
  PrintText();
  EXPECT_EQ(player->GetRunner().index, 1);
  Run(2.5f);
  EXPECT_GE(player->GetRunner().index, 2) << "auto went on although Talk stopped the loop";
  Run(1.0f);
  // Index 3 is past the last command: the second Talk has run as well.
  EXPECT_EQ(player->GetRunner().index, 3) << "the 30-tick wait ended by itself";
  EXPECT_EQ(player->GetMessage().GetCurrentMessage(), 1u);
  EXPECT_TRUE(host.se.empty());
}

TEST_F(SceneScriptTest, SkipClosesPinsAndTextAndEndsOnceAllAreHidden) {
  Play({fx::ScenePin(3, 1, 0, 1), fx::SceneLabel(1, 1), fx::SceneTalk(3, 0), fx::SceneWait(6000)});
  Frame();
  EXPECT_EQ(player->GetPinLayer().CountUsed(), 2u);
  Run(0.5f);
  Frame(CSceneScriptPlayer::kPadSkip);
  // The second press falls in the closing state and must neither sound nor restart the close.
  Frame(CSceneScriptPlayer::kPadSkip);
  EXPECT_EQ(host.se, (std::vector<u32>{CSceneScriptPlayer::kSkipSe})) << "one skip sound";
  EXPECT_EQ(player->GetState(), CSceneScriptPlayer::eCLOSE);
  EXPECT_FALSE(player->GetPinLayer().AllHidden());
  for (int n = 0; n < 120 && player->IsRunning(); ++n)
    (void)RunSceneScriptStep(ESceneScriptCall::kUpdate, 0, kFrame, Hosts());
  EXPECT_FALSE(player->IsRunning());
  EXPECT_EQ(player->GetState(), CSceneScriptPlayer::eFINISHED);
  EXPECT_FALSE(player->HasScript()) << "ended";
  EXPECT_EQ(view.mode, 0u);
  player->End();  // twice is harmless
  player->End();
}

TEST_F(SceneScriptTest, PinsGlideBetweenStylesAndAFullLayerDropsMore) {
  // Pin 7 goes from location 0, style 1, to location 1, style 3, in 60 ticks.
  Play({fx::ScenePin(7, 1, 0, 1), fx::SceneMovePin(7, 1, 3, 60), fx::SceneWait(6000)});
  Frame();
  const CScenePinSlot& slot = player->GetPinLayer().GetSlot(0);
  ASSERT_EQ(slot.type, CScenePinSlot::kPin);
  EXPECT_EQ(slot.offset[0], 0);
  EXPECT_EQ(slot.offset[1], -120);
  EXPECT_FLOAT_EQ(slot.moveDuration, 1.0f);
  // Half of the 1 s move: the offset from (0, -120) to (120, 0) is at (60, -60), and x from 100 to
  // 300 is at 200.
  player->GetPinLayer().Update(0.5f);
  EXPECT_EQ(slot.offset[0], 60);
  EXPECT_EQ(slot.offset[1], -60);
  EXPECT_FLOAT_EQ(slot.position[0], 200.0f);
  pages.pins.clear();
  player->Draw();
  ASSERT_FALSE(pages.pins.empty());
  EXPECT_EQ(pages.pins.back().mode, kSceneMovingPinMode);
  // World x 200 plus offset 60.
  EXPECT_FLOAT_EQ(pages.pins.back().x, 260.0f);
  // Now 1.1 s in all, past the end of the move: the values stop at the target.
  player->GetPinLayer().Update(0.6f);
  EXPECT_EQ(slot.offset[0], 120);
  EXPECT_EQ(slot.offset[1], 0);
  EXPECT_FALSE(slot.IsMoving());
  pages.pins.clear();
  player->Draw();
  ASSERT_FALSE(pages.pins.empty());
  EXPECT_EQ(pages.pins.back().mode, 1u);
  // x is 300 + 120, and y is 400 + 0.
  EXPECT_FLOAT_EQ(pages.pins.back().x, 420.0f);
  EXPECT_FLOAT_EQ(pages.pins.back().y, 400.0f);

  CScenePinLayer& layer = player->GetPinLayer();
  const f32 at[4] = {0, 0, 0, 1};
  // Pin 7 still holds slot 0, so pin 100 lands in slot 1 and the last ones asked for find no slot.
  for (u32 n = 0; n < 40; ++n) layer.AddPin(100 + n, at, 0);
  EXPECT_EQ(layer.CountUsed(), CScenePinLayer::kSlotCount);
  for (u32 n = 0; n < CScenePinLayer::kSlotCount; ++n) EXPECT_NE(layer.GetSlot(n).id, 129u);
  layer.RemovePin(100);
  layer.AddLabel(2, at);
  EXPECT_EQ(layer.GetSlot(1).type, CScenePinSlot::kLabel) << "the freed slot takes the label";
  layer.RemoveLabel(2);
  EXPECT_EQ(layer.CountUsed(), CScenePinLayer::kSlotCount - 1);
}

TEST_F(SceneScriptTest, LocationsOutsideTheTableChangeNothing) {
  // Locations 3, -2 and 40 lie outside the three-entry table; only pin 8 at location 1 can be
  // placed, and its move must not start.
  Play({fx::ScenePin(7, 1, 3, 1), fx::SceneLabel(-2, 1), fx::ScenePin(8, 1, 1, 9), fx::SceneMovePin(8, 40, 2, 60),
        fx::SceneWait(6000)});
  Frame();
  const CScenePinLayer& layer = player->GetPinLayer();
  EXPECT_EQ(layer.CountUsed(), 1u);
  EXPECT_EQ(layer.GetSlot(0).id, 8u);
  EXPECT_EQ(layer.GetSlot(0).style, 0) << "a style outside 0-8 reads as style 0";
  EXPECT_FALSE(layer.GetSlot(0).IsMoving());
}

TEST_F(SceneScriptTest, TheSequenceOrderRunsAScriptToItsEnd) {
  for (auto& [id, bytes] : fx::WriteSceneScriptFiles(kScript, {{fx::SceneNarration(2)}, Messages()}))
    files.Set(id, bytes);
  // Holds the player in the page-waiting state for a few updates first.
  pages.openingFrames = 3;
  EXPECT_TRUE(RunSceneScriptStep(ESceneScriptCall::kLoad, kScript, 0.0f, Hosts()));
  EXPECT_TRUE(player->HasScript());
  EXPECT_TRUE(RunSceneScriptStep(ESceneScriptCall::kUpdate, 0, kFrame, Hosts()) == false) << "not begun yet";
  EXPECT_TRUE(player->HasScript()) << "an update before Begin ends nothing";
  EXPECT_TRUE(RunSceneScriptStep(ESceneScriptCall::kBegin, 0, 0.0f, Hosts()));
  EXPECT_EQ(pages.opens, 1);
  bool running = true;
  for (int n = 0; n < 600 && running; ++n) {
    // A press on every 30th update: a first one may only complete the text, so a later one is
    // needed to go past it.
    SceneScriptServices::pressed = n % 30 == 29 ? kDecide : 0;
    running = RunSceneScriptStep(ESceneScriptCall::kUpdate, 0, kFrame, Hosts());
    EXPECT_TRUE(RunSceneScriptStep(ESceneScriptCall::kDraw, 0, 0.0f, Hosts()));
  }
  EXPECT_FALSE(running);
  EXPECT_EQ(player->GetState(), CSceneScriptPlayer::eFINISHED);
  EXPECT_EQ(player->GetMessage().GetCurrentMessage(), 0u) << "reset at the end";
  // Another step's script by number.
  EXPECT_TRUE(RunSceneScriptStep(ESceneScriptCall::kStart, kScript, 0.0f, Hosts()));
  // This failed start has already ended the script started before it; the player itself stays.
  EXPECT_FALSE(RunSceneScriptStep(ESceneScriptCall::kStart, 99, 0.0f, Hosts()));
  EXPECT_TRUE(RunSceneScriptStep(ESceneScriptCall::kLeave, 0, 0.0f, Hosts()));
  EXPECT_EQ(CSceneScriptPlayer::Get(), nullptr);
  // No player is left, so the step returns false instead of touching one.
  EXPECT_FALSE(RunSceneScriptStep(ESceneScriptCall::kUpdate, 0, kFrame, Hosts()));
}

}  // namespace
