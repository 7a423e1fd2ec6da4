// The event scene state's online steps over the online layer with the
// scripted platform service: the wait for the peer's start bit, the skip
// both members agree to, and the session's leave request.
#include "game/event/scene/scene_online.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"
#include "game/event/scene/event_model_cache.h"
#include "game/event/scene/event_scene.h"
#include "game/event/scene/event_scene_driver.h"
#include "game/online/net_senders.h"
#include "game/online/net_test_support.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/event_script.h"

namespace {

class OnlineSceneFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return 2; }
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 34; }
};

class OnlineSceneHost : public IEventSceneDriverHost {
 public:
  bool IsGameFlagSet(u32) override { return false; }  // never seen: offline it cannot be skipped
  void SetGameFlag(u32) override {}
  bool IsSkipPressed() override { return skipPressed; }
  bool IsFlowExitRequested() override { return exitRequested; }
  void PlaySkipSound() override { ++skipSounds; }
  void ApplyFlowRequest(const EventFlowRequest& request) override { applied.push_back(request); }
  void SetMusicLevel(f32, u32) override {}
  void StopMusic(u32) override {}
  void UnlockAchievement(u32) override {}
  bool BindSceneView(CSceneView*) override { return true; }
  void UnbindSceneView() override {}

  bool skipPressed = false, exitRequested = false;
  int skipSounds = 0;
  std::vector<EventFlowRequest> applied;
};

constexpr i32 kOnlineEvent = 7;

class SceneOnlineTest : public net_test::NetLayerTest {
 protected:
  void SetUp() override {
    NetLayerTest::SetUp();
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
    SetNetSendCapture(
        [](const u8* bytes, u32 length, void* self) {
          static_cast<SceneOnlineTest*>(self)->m_sent.emplace_back(bytes, bytes + length);
        },
        this);
    SetNetPlatformService(&m_service);
    OpenRoom();
    ConnectWithChannelA();
    g_NetSharedState.NetStatusFlags |= kNetStatusOnline;
    g_NetConnectDialog.connected = 1;
    talv::fixtures::EventBlockSpec spec;
    spec.commands = {talv::fixtures::EventStamp(0), talv::fixtures::EventStamp(900), talv::fixtures::EventEnd()};
    m_env.source.Set(kOnlineEvent, talv::fixtures::WriteEventFile({talv::fixtures::WriteEventScriptBlock(spec)}));
  }
  void TearDown() override {
    m_driver.Leave();
    CEventScene::Destroy();
    DestroyEventModelCaches();
    g_NetConnectDialog.connected = 0;
    SetNetSendCapture(nullptr, nullptr);
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    EventSceneActiveFlag = 0;
    NetLayerTest::TearDown();
  }
  // The session notices sent so far: {kind, value}.
  std::vector<std::pair<u32, u32>> Notices() const {
    std::vector<std::pair<u32, u32>> out;
    const auto word = [](const std::vector<u8>& b, size_t at) {
      return u32{b[at]} << 24 | u32{b[at + 1]} << 16 | u32{b[at + 2]} << 8 | b[at + 3];
    };
    for (const std::vector<u8>& m : m_sent)
      if (m.size() >= 10 && m[0] == 25) out.push_back({word(m, 2), word(m, 6)});
    return out;
  }
  CEventScene& Scene() { return *CEventScene::Get(); }

  CGameDataTestEnvironment m_env;
  OnlineSceneFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
  net_test::ScriptedNetService m_service;
  std::vector<std::vector<u8>> m_sent;
  OnlineSceneHost m_host;
  CEventSceneDriver m_driver{&m_host, GetGameMusicPlayer()};
};

// Entered synced, the scene tells the peer and stays black until the peer's
// start bit: set in frame 10 it starts in frame 10; never set, the state
// waits 300 frames, posts 0x90000009 in the next and starts alone.
TEST_F(SceneOnlineTest, TheSceneWaitsForThePeersStartBitOrGivesUpAfter300Frames) {
  for (const i32 bitFrame : {10, -1}) {
    SCOPED_TRACE(bitFrame);
    SetNetError(0, true);
    g_NetSharedState.NetStatusFlags &= ~CScenePeerWait::kPeerStartBit;
    m_sent.clear();
    ASSERT_TRUE(m_driver.Load(kOnlineEvent, 0));
    ASSERT_TRUE(m_driver.Enter(kOnlineEvent, 0, 1));
    EXPECT_EQ(Notices(), (std::vector<std::pair<u32, u32>>{{CSceneOnlineSkip::kStartNotice, kOnlineEvent}}));
    EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
    i32 startedIn = -1;
    for (i32 frame = 1; frame <= 400 && startedIn < 0; ++frame) {
      if (frame == bitFrame) g_NetSharedState.NetStatusFlags |= CScenePeerWait::kPeerStartBit;
      m_driver.Update(1.0f / 30.0f);
      if (m_driver.GetPeerWait().IsReady()) startedIn = frame;
      EXPECT_EQ(Scene().frame == 0, startedIn < 0) << "the clock runs only once started, frame " << frame;
    }
    EXPECT_EQ(startedIn, bitFrame > 0 ? bitFrame : CScenePeerWait::kMaxFrames + 1);
    EXPECT_EQ(GetNetError(), bitFrame > 0 ? 0u : CScenePeerWait::kGiveUpError);
    m_driver.Leave();
  }
}

// Online a press asks the peer once (notice 5 with the event) and the skip
// waits for the session's agreement; an unseen event skips all the same.
TEST_F(SceneOnlineTest, ASkipIsAskedOnceAndTakenWhenTheSessionAgrees) {
  ASSERT_TRUE(m_driver.Load(kOnlineEvent, 0));
  ASSERT_TRUE(m_driver.Enter(kOnlineEvent, 0, 0));
  EXPECT_TRUE(m_driver.GetPeerWait().IsReady()) << "not synced: no wait";
  g_ScreenFade = CScreenFade{};
  m_driver.Update(1.0f / 30.0f);  // the first frame takes no skip
  m_host.skipPressed = true;
  for (int i = 0; i < 3; ++i) m_driver.Update(1.0f / 30.0f);
  EXPECT_EQ(Notices(), (std::vector<std::pair<u32, u32>>{{CSceneOnlineSkip::kSkipNotice, kOnlineEvent}}));
  EXPECT_EQ(g_NetSharedState.NetConnectState, 1u);
  EXPECT_FALSE(m_driver.WasSkipped()) << "the peer has not agreed";
  m_host.skipPressed = false;
  g_NetSharedState.NetConnectState = 3;  // the peer's own notice came
  m_driver.Update(1.0f / 30.0f);
  EXPECT_TRUE(m_driver.WasSkipped());
  EXPECT_EQ(m_host.skipSounds, 1);
  EXPECT_NE(Scene().skipState, 0u) << "the scene skips";
  m_driver.Leave();
  EXPECT_EQ(g_NetSharedState.NetConnectState, 0u) << "the next scene's skip starts unasked";
}

// The session's leave request ends the state at once, waiting or not.
TEST_F(SceneOnlineTest, TheSessionsLeaveRequestEndsTheSceneAtOnce) {
  ASSERT_TRUE(m_driver.Load(kOnlineEvent, 0));
  ASSERT_TRUE(m_driver.Enter(kOnlineEvent, 0, 1));
  m_driver.Update(1.0f / 30.0f);
  m_host.exitRequested = true;
  m_driver.Update(1.0f / 30.0f);
  ASSERT_EQ(m_host.applied.size(), 1u);
  EXPECT_EQ(m_host.applied[0].kind, EventFlowRequest::kPop);
  EXPECT_TRUE(m_driver.HasLeftScene());
  EXPECT_EQ(CEventScene::Get(), nullptr);
}

}  // namespace
