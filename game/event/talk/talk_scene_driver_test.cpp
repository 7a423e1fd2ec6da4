#include "game/event/scene/event_sound_table.h"
#include "game/event/talk/talk_scene_driver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_shared_state.h"
#include "tools/fixtures/talk_folder.h"
#include "tools/fixtures/talk_messages.h"
#include "tools/fixtures/talk_script.h"
#include "tools/fixtures/talk_tables.h"
#include "game/data/flow_state_ids.h"

namespace fx = talv::fixtures;

namespace talk_driver_test {

// The game around the talk: one screen fade that runs for its frames,
// recorded sounds, flags and flow requests.
class CGame final : public ITalkSceneDriverHost, public ITalkSceneDevices {
 public:
  // ---- driver host
  bool IsSkipPressed() override { return skip; }
  bool IsFadeRunning() override { return fadeFrames > 0; }
  void SetScreenBlack() override { black = true; }
  void ClearScreenFade() override { black = false, fadeFrames = 0; }
  bool IsVoicePlaying() override { return false; }
  void CancelVoice() override { ++voiceCancels; }
  ITalkVoicePlayer* GetVoicePlayer() override { return nullptr; }
  void StopSounds() override { ++soundStops; }
  void PlaySkipSound() override { skipSounds++; }
  void ApplyFlowRequest(const EventFlowRequest& r) override { requests.push_back(r); }
  void SetMusicLevel(f32 level, u32) override { music = level; }
  void UnlockAchievement(u32 id) override { achievements.push_back(id); }
  u32 GetFrameModeWord() override { return 2; }
  bool IsOnline() override { return online; }
  void SendNotice(u32 kind, u32 value) override { notices.push_back({kind, value}); }
  bool IsSessionOk() override { return true; }
  bool IsFlowExitRequested() override { return exitRequested; }
  bool exitRequested = false;
  bool BindSceneView(CSceneView* view) override {
    boundView = view;
    return bindOk;
  }
  void UnbindSceneView() override { boundView = nullptr, ++unbinds; }
  // ---- scene devices
  u32 GetPressed() override { return 0; }
  u32 GetHeld() override { return 0; }
  void GetStick(f32* x, f32* y) override { *x = *y = 0.0f; }
  u32 GetConfirmMapping() override { return 0x20; }
  void StartFade(bool out, u32, f32 seconds, bool) override {
    fades.push_back(out ? seconds : -seconds);
    fadeFrames = static_cast<int>(seconds * 30.0f + 0.5f);
    black = out;
  }
  void SetFadeColour(u32) override {}
  u32 PlaySound(u32 id) override { return id + 1; }
  void StopSound(u32) override {}
  void StopAllSounds() override {}
  void FadeOutSounds(u32) override {}
  void SetSoundCategory(u32) override {}
  u32 PlayLoopSound(u32 id) override { return id + 1; }
  void StopLoopSound(u32, u32) override {}
  void StopVoice(f32) override {}
  void Vibrate(u32, u32, f32) override {}
  bool GetGameFlag(u32 flag) override { return flag == seenFlag; }
  void SetGameFlag(u32 flag) override { setFlags.push_back(flag); }
  i32 GetGalleryIndex(u32 talk) override { return static_cast<i32>(talk); }
  f32 GetTimeOfDay() override { return 0.0f; }
  u32 GetWeather() override { return 0; }
  void LoadSoundBank() override { ++soundBanks; }
  void ReleaseSoundBank() override { --soundBanks; }
  u32 GetTalkKind(u32) override { return 0; }

  void Step() {
    if (fadeFrames > 0) --fadeFrames;
  }

  bool skip = false, black = false, online = false;
  std::vector<std::pair<u32, u32>> notices;
  int soundBanks = 0, unbinds = 0;
  CSceneView* boundView = nullptr;
  bool bindOk = true;
  int fadeFrames = 0, voiceCancels = 0, soundStops = 0, skipSounds = 0;
  u32 seenFlag = 0;
  f32 music = 1.0f;
  std::vector<f32> fades;  // seconds; negative: a fade-in
  std::vector<EventFlowRequest> requests;
  std::vector<u32> achievements, setFlags;
};

struct TalkSceneDriverTest : ::testing::Test {
  TalkSceneDriverTest() {
    fx::ParamRecord talk(24);
    talks = fx::WriteTalkTable({talk, talk, talk, talk, talk, talk, talk, talk, talk, talk, talk, talk});
    EXPECT_TRUE(persons.BindTable(CTalkPersonTable::eTALKS, talks.data(), talks.size()));
    driver.SetStageBuilder(&noStage);
  }
  ~TalkSceneDriverTest() override {
    driver.Leave();
    EXPECT_EQ(CTalkScene::Get(), nullptr);
  }
  void AddTalk(u32 talk) {
    env.source.Set(CTalkScene::kTalkFileBase + talk, fx::WriteTalkScript({fx::TalkBegin()}));
    env.source.Set(17998 + talk, fx::WriteTalkMessageFile({{"A", "Hello."}}));
  }
  // Frames of 1/30 s until a flow request (at most `limit`); the frames run.
  int RunToRequest(int limit = 900) {
    for (int i = 0; i < limit; ++i) {
      if (!game.requests.empty()) return i;
      driver.Update(1.0f / 30.0f);
      game.Step();
    }
    return -1;
  }

  CGameDataTestEnvironment env;
  CGame game;
  std::vector<u8> talks;
  CTalkPersonTable persons;
  TalkSceneDriver driver{&game, &game, nullptr, &persons, GetGameMusicPlayer()};
  CNoEventStageBuilder noStage;
};

// Enter makes the screen black; the opening fades in over 0.5 s, the last
// command closes the talk with a 0.5-s fade, then the state pops (a change
// to 54 from flow state 15) and Leave marks the talk seen.
TEST_F(TalkSceneDriverTest, ATalkPlaysFromBlackToItsEndAndLeaves) {
  for (const u32 previous : {3u, u32{eSTATE_BATTLE_FRAME}}) {
    AddTalk(4);
    game = CGame{};
    ASSERT_TRUE(driver.Load(4, previous, 0, 0, 0));
    ASSERT_NE(CTalkScene::Get(), nullptr);
    EXPECT_TRUE(driver.CreatedScene());
    EXPECT_FALSE(game.black) << "the loader thread leaves the main thread's fade alone";
    ASSERT_TRUE(driver.Enter(4, previous));
    EXPECT_TRUE(game.black);
    EXPECT_FLOAT_EQ(game.music, 0.7f);
    ASSERT_GE(RunToRequest(), 0);
    ASSERT_EQ(game.fades.size(), 2u);
    EXPECT_FLOAT_EQ(game.fades[0], -0.5f);
    EXPECT_FLOAT_EQ(game.fades[1], 0.5f);
    ASSERT_EQ(game.requests.size(), 1u);
    if (previous == eSTATE_BATTLE_FRAME) {
      EXPECT_EQ(game.requests[0], (EventFlowRequest{EventFlowRequest::kChange, 54}));
    } else {
      EXPECT_EQ(game.requests[0], (EventFlowRequest{EventFlowRequest::kPop}));
    }
    driver.Leave();
    EXPECT_EQ(CTalkScene::Get(), nullptr);
    EXPECT_EQ(game.setFlags, std::vector<u32>{CTalkScene::kGalleryFlagBase + 4});
  }
}

TEST_F(TalkSceneDriverTest, TalkTwoHundredLoadsNothingAndLeaves) {
  ASSERT_TRUE(driver.Load(200, 3, 0, 0, 0));
  EXPECT_EQ(CTalkScene::Get(), nullptr);
  EXPECT_EQ(env.source.TakeReads(), std::vector<u32>{});
  EXPECT_FALSE(driver.Enter(200, 3));
  EXPECT_EQ(game.requests, (std::vector<EventFlowRequest>{{EventFlowRequest::kPop}}));
  driver.Update(1.0f / 30.0f);
  EXPECT_EQ(game.requests.size(), 1u);
}

// Load binds the scene's view to the resource manager (a refusal fails the
// Load before anything is read); Leave unbinds it before the scene goes.
TEST_F(TalkSceneDriverTest, TheViewIsBoundForTheTalkAndUnboundAtLeave) {
  AddTalk(4);
  game.bindOk = false;
  EXPECT_FALSE(driver.Load(4, 3, 0, 0, 0));
  EXPECT_EQ(env.source.TakeReads(), std::vector<u32>{});
  driver.Leave();
  EXPECT_EQ(CTalkScene::Get(), nullptr);

  game = CGame{};
  ASSERT_TRUE(driver.Load(4, 3, 0, 0, 0));
  ASSERT_NE(CTalkScene::Get(), nullptr);
  EXPECT_EQ(game.boundView, &CTalkScene::Get()->GetView());
  EXPECT_EQ(game.soundBanks, 1);
  driver.Leave();
  EXPECT_EQ(game.boundView, nullptr);
  EXPECT_EQ(game.unbinds, 1);
  EXPECT_EQ(game.soundBanks, 0);
}

// The skip is taken only for a seen talk that is ready for input: it stops
// the sounds and the voice, plays sound 2 and ends the talk.
TEST_F(TalkSceneDriverTest, SkipOnlyASeenTalk) {
  for (const bool seen : {false, true}) {
    game = CGame{};
    if (seen) game.seenFlag = CTalkScene::kGalleryFlagBase + 5;
    env.source.Set(CTalkScene::kTalkFileBase + 5,
                   fx::WriteTalkScript({fx::TalkBegin(), fx::TalkLine(0, 0), fx::TalkLine(0, 0), fx::TalkLine(0, 0)}));
    env.source.Set(17998 + 5, fx::WriteTalkMessageFile({{"A", "One."}}));
    ASSERT_TRUE(driver.Load(5, 3, 0, 0, 0));
    ASSERT_TRUE(driver.Enter(5, 3));
    for (int i = 0; i < 120 && !CTalkScene::Get()->IsReadyForInput(); ++i) driver.Update(1.0f / 30.0f), game.Step();
    ASSERT_TRUE(CTalkScene::Get()->IsReadyForInput());
    game.skip = true;
    driver.Update(1.0f / 30.0f);
    game.skip = false;
    EXPECT_EQ(game.skipSounds, seen ? 1 : 0) << seen;
    EXPECT_EQ(CTalkScene::Get()->IsEndRequested(), seen);
    if (seen) {
      EXPECT_GE(driver.GetSubState(), 2u);
      EXPECT_GE(RunToRequest(), 0);
      EXPECT_EQ(game.requests.size(), 1u);
    }
    driver.Leave();
  }
}

// Online the script's end leaves the talk to the flow state, which ends it
// at once, tells the peer (notice 5 with the talk) and pops.
TEST_F(TalkSceneDriverTest, AnOnlineTalkEndsThroughTheFlowStateWithItsNotice) {
  AddTalk(4);
  game.online = true;
  ASSERT_TRUE(driver.Load(4, 3, 0, 0, 0));
  ASSERT_TRUE(driver.Enter(4, 3));
  ASSERT_GE(RunToRequest(), 0);
  EXPECT_TRUE(CTalkScene::Get()->IsOnlineEndSet());
  EXPECT_TRUE(CTalkScene::Get()->IsEnded());
  EXPECT_EQ(game.notices, (std::vector<std::pair<u32, u32>>{{5, 4}}));
  EXPECT_EQ(game.requests, (std::vector<EventFlowRequest>{{EventFlowRequest::kPop}}));
  ASSERT_FALSE(game.fades.empty());
  EXPECT_FLOAT_EQ(game.fades.back(), 0.5f);
}

// Online the talk waits for its peer's start bit without a fade: set in
// frame 10 the talk runs from frame 10; never set, it waits 300 frames,
// posts 0x90000009 in the next and runs alone. The session's leave request
// ends the talk at once (while no fade runs).
TEST_F(TalkSceneDriverTest, AnOnlineTalkWaitsForItsPeerAndLeavesOnTheSessionsRequest) {
  for (const i32 bitFrame : {10, -1}) {
    SCOPED_TRACE(bitFrame);
    AddTalk(4);
    game = CGame{};
    SetNetError(0, true);
    g_NetSharedState.NetStatusFlags = kNetStatusOnline;
    ASSERT_TRUE(driver.Load(4, 3, 0, 0, 0));
    ASSERT_TRUE(driver.Enter(4, 3));
    EXPECT_FALSE(driver.GetPeerWait().IsReady());
    i32 startedIn = -1;
    for (i32 frame = 1; frame <= 400 && startedIn < 0; ++frame) {
      if (frame == bitFrame) g_NetSharedState.NetStatusFlags |= CScenePeerWait::kPeerStartBit;
      driver.Update(1.0f / 30.0f);
      if (driver.GetPeerWait().IsReady()) {
        startedIn = frame;
      } else {
        EXPECT_EQ(driver.GetSubState(), 0u) << "the sub-states wait, frame " << frame;
      }
    }
    EXPECT_EQ(startedIn, bitFrame > 0 ? bitFrame : CScenePeerWait::kMaxFrames + 1);
    EXPECT_EQ(GetNetError(), bitFrame > 0 ? 0u : CScenePeerWait::kGiveUpError);
    EXPECT_TRUE(game.fades.empty()) << "ready without a fade";
    game.exitRequested = true;
    driver.Update(1.0f / 30.0f);
    EXPECT_EQ(game.requests, (std::vector<EventFlowRequest>{{EventFlowRequest::kPop}}));
    driver.Leave();
  }
  g_NetSharedState.NetStatusFlags = 0;
  SetNetError(0, true);
}

// A talk from its folder as the program reads it: the eight tables from
// their files, the record's environment presets, the place's origin, then
// the road to the pop.
TEST_F(TalkSceneDriverTest, AFolderTalkTakesItsTablesLightingAndPlaceAndPlaysToTheEnd) {
  fx::TalkFolder folder;
  folder.commands = {fx::TalkPlace(50, 0), fx::TalkBegin()};
  folder.messages = {{"A", "Hello."}};
  folder.record.Put<u16>(6, 1).Put<u16>(8, 2);
  folder.places.push_back(fx::ParamRecord(28).Put<u16>(0, 50).Put<i16>(8, -1).Put<f32>(12, 10.0f).Put<f32>(24, 90.0f));
  for (const auto& [id, bytes] : fx::WriteTalkFolder(6, folder)) env.source.Set(id, bytes);
  ASSERT_TRUE(persons.Load());
  ASSERT_TRUE(driver.Load(6, 3, 0, 0, 0));
  CTalkScene& scene = *CTalkScene::Get();
  ASSERT_NE(scene.GetTalkRecord(), nullptr);
  EXPECT_EQ(scene.GetTalkRecord()->presetGroup, 2u);
  EXPECT_TRUE(scene.IsEnvironmentReloaded());
  EXPECT_EQ(scene.GetStage().GetPlace(0), 50);
  ASSERT_TRUE(driver.Enter(6, 3));
  ASSERT_GE(RunToRequest(), 0);
  EXPECT_FLOAT_EQ(scene.GetOrigin()[0], 10.0f);
  EXPECT_FLOAT_EQ(scene.GetYaw(), 90.0f);
  EXPECT_EQ(game.requests, (std::vector<EventFlowRequest>{{EventFlowRequest::kPop}}));
}

}  // namespace talk_driver_test
