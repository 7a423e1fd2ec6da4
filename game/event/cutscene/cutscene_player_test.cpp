// The in-battle cutscene player without a battle (the loader's own stage,
// no markers) and over a small battle world: start, cut timing and fades,
// skip, reverse play, the sound factor, the camera motion's placement and
// the marker pass.
#include "game/event/cutscene/cutscene_player.h"
#include "game/event/cutscene/cutscene_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/utility.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/data/fake_file_source.h"
#include "game/event/cutscene/cutscene_services.h"
#include "game/render/view_passes.h"
#include "game/stage/stage.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/ui_services.h"
#include "tools/fixtures/motion_file.h"

namespace cutscene_player_test {
namespace {

using talv::fixtures::CutsceneCameraKey;

constexpr f32 kStep30 = 1.0f / 30.0f;

class CutsceneUiFrame : public IUiFrame {
 public:
  u32 GetResolutionWidth() override { return 1920; }
  u32 GetRenderHeight() override { return 1080; }
  u32 GetFrameMode() override { return 2; }  // 30 frames a second
  void BindShared2DPixelShader(u32) override {}
  orgl::CDX11HLPixelShader* GetShared2DPixelShader(u32) override { return nullptr; }
  void SetFrameSkipCountdown(u32) override {}
  bool IsQuitting() override { return false; }
  void FlushGraphics() override {}
  u32 GetFlowStateId() override { return 36; }
};

// The cutscene motion file the player reads.
std::vector<u8> g_motionFile;
bool ReadMotionFile(u32, void* buffer, u64 offset, u64 size) {
  if (offset > g_motionFile.size() || size > g_motionFile.size() - offset) return false;
  std::memcpy(buffer, g_motionFile.data() + offset, size);
  return true;
}

struct Observed {
  std::vector<f32> soundFactors;
};
Observed* g_observed = nullptr;

// The scene as a test sees it: the fade volumes written down, nothing drawn.
struct SoundScene final : ICutsceneScene {
  void SetSeFadeVolume(f32 factor) override { g_observed->soundFactors.push_back(factor); }
  void BindEffectView(const CSceneView*, f32) override {}
  void UpdatePostEffects(CSceneView*, f32) override {}
  void DrawView(CBattleView*) override {}
};

class CutscenePlayerTest : public ::testing::Test {
 protected:
  CutscenePlayerTest() {
    m_savedFrame = g_UiServices.frame;
    g_UiServices.frame = &m_frame;
    g_ScreenFade = CScreenFade{};
    m_savedServices = g_CutsceneServices;
    g_CutsceneServices = S_CUTSCENE_SERVICES{};
    g_observed = &m_observed;
    g_CutsceneServices.scene = &m_scene;
    // Camera motion 0 looks down +x from the origin; motion 1 moves its eye
    // half way through.
    const CutsceneCameraKey along{{0, 0, 0}, {100, 0, 0}, 0.0f, 0.5f};
    const CutsceneCameraKey moved{{10, 0, 0}, {110, 0, 0}, 0.0f, 0.5f};
    g_motionFile = talv::fixtures::WriteCutsceneMotionFile(
        {talv::fixtures::A1gCameraMotion(along, along, 2.0f), talv::fixtures::A1gCameraMotion(along, moved, 2.0f)});
    m_player = std::make_unique<CCutscenePlayer>(&m_env.mainHeap, &m_noStages);
    m_player->GetMotionBank().SetReader(ReadMotionFile);
  }
  ~CutscenePlayerTest() override {
    m_player.reset();
    g_UiServices.frame = m_savedFrame;
    g_ScreenFade = CScreenFade{};
    g_CutsceneServices = m_savedServices;
    g_observed = nullptr;
  }

  SCutsceneHeader Header(u16 length, u8 cameraMotion = 0) {
    SCutsceneHeader h;
    h.eye[0] = 1000;
    h.eye[1] = 200;
    h.eye[2] = 1000;
    h.target[0] = 1000;
    h.target[1] = 200;
    h.target[2] = 2000;
    h.length = length;
    h.cameraMotion = cameraMotion;
    return h;
  }

  // The screen fade as the frame would step it: a fade runs out after its
  // length in frames (a fade out then is black, a fade in clear). The 2-D
  // layer it would draw on is not there.
  void StepFade() {
    const u32 state = g_ScreenFade.GetState();
    const bool fading = state == CScreenFade::kFadingOut || state == CScreenFade::kFadingIn;
    // A new fade (or one turned round) starts its own count.
    if (!fading || state != m_fadeState) m_fadeFrames = -1;
    m_fadeState = state;
    if (!fading) return;
    // A fade that has nowhere to go ends on the next step.
    if (m_fadeFrames < 0)
      m_fadeFrames = g_ScreenFade.GetStep() >= 1.0f ? static_cast<i32>(255.0f / g_ScreenFade.GetStep() + 0.5f) : 1;
    if (--m_fadeFrames > 0) return;
    m_fadeFrames = -1;
    if (state == CScreenFade::kFadingOut) {
      g_ScreenFade.Init();
    } else {
      g_ScreenFade = CScreenFade{};
    }
  }

  // One frame; records the frames at which fades started.
  void Frame() {
    StepFade();
    const u32 before = g_ScreenFade.GetState();
    const i32 frame = m_player->GetFrame();
    m_player->Update(kStep30);
    const u32 after = g_ScreenFade.GetState();
    if (after != before && after == CScreenFade::kFadingOut) m_fadeOuts.push_back(frame);
    if (after != before && after == CScreenFade::kFadingIn) m_fadeIns.push_back(frame);
  }

  CGameDataTestEnvironment m_env;
  CNoEventStageBuilder m_noStages;
  CutsceneUiFrame m_frame;
  IUiFrame* m_savedFrame = nullptr;
  S_CUTSCENE_SERVICES m_savedServices{};
  SoundScene m_scene;
  Observed m_observed;
  std::unique_ptr<CCutscenePlayer> m_player;
  i32 m_fadeFrames = -1;
  u32 m_fadeState = CScreenFade::kIdle;
  std::vector<i32> m_fadeOuts, m_fadeIns;
};

TEST_F(CutscenePlayerTest, ConstructedIdleWithOpenCuts) {
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kIdle);
  EXPECT_EQ(m_player->GetEndFrame(), -1);
  EXPECT_FALSE(m_player->IsFinished());
  EXPECT_EQ(m_player->Header().target[2], 500);
  for (u32 c = 0; c < CCutscenePlayer::kCuts; ++c) EXPECT_EQ(m_player->GetCutEnd(c), CCutscenePlayer::kOpenCut);
}

TEST_F(CutscenePlayerTest, LengthZeroStartsNothing) {
  m_player->Header() = Header(0);
  EXPECT_FALSE(m_player->Start());
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kIdle);
  EXPECT_FALSE(m_player->IsViewReady());
  EXPECT_EQ(m_player->GetMarkerList(), nullptr);
  EXPECT_FALSE(m_player->GetShake().IsEnabled());
}

TEST_F(CutscenePlayerTest, FixedCameraTakesTheHeaderPointsAndProjection) {
  m_player->Header() = Header(90);
  ASSERT_TRUE(m_player->Start());
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kPlaying);
  EXPECT_EQ(m_player->GetEndFrame(), 90);
  const CSceneCamera& a = m_player->GetTrack().cameraA;
  EXPECT_EQ(a.eye.x, 1000.0f);
  EXPECT_EQ(a.eye.y, 200.0f);
  EXPECT_EQ(a.target.z, 2000.0f);
  EXPECT_FLOAT_EQ(a.fieldOfView, 0.6981317f);
  EXPECT_EQ(a.nearZ, 64.0f);
  EXPECT_EQ(a.farZ, 100000.0f);
  EXPECT_EQ(m_player->GetTrack().cameraB.eye.x, 1000.0f);
  EXPECT_TRUE(m_player->GetShake().IsEnabled());
  ASSERT_NE(m_player->GetMarkerList(), nullptr);
  EXPECT_EQ(m_player->GetMarkerList()->capacity, CCutscenePlayer::kMarkerCapacity);
  m_player->Update(kStep30);
  EXPECT_EQ(m_player->GetView().GetCamera(1).eye.z, 1000.0f);
  m_player->Stop();
  EXPECT_EQ(m_env.mainHeap.GetUsedSize(), 0u);
}

TEST_F(CutscenePlayerTest, CameraByteFourteenOrMoreKeepsTheViewsCamera) {
  m_player->Header() = Header(90, CCutscenePlayer::kKeepCamera);
  ASSERT_TRUE(m_player->Start());
  const orgl::S_FLOAT_VECTOR4 before = m_player->GetView().GetCamera(1).eye;
  // Not the header's points.
  EXPECT_NE(m_player->GetTrack().cameraA.eye.x, 1000.0f);
  for (int i = 0; i < 3; ++i) m_player->Update(kStep30);
  const orgl::S_FLOAT_VECTOR4 after = m_player->GetView().GetCamera(1).eye;
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.z, before.z);
}

TEST_F(CutscenePlayerTest, AMotionTheBankLacksGivesTheFixedCameraWithoutShakeOrMarkers) {
  m_player->Header() = Header(90, 10);  // motion 9: 9 mod 100 is past the two motions
  EXPECT_TRUE(m_player->Start());
  EXPECT_EQ(m_player->GetTrack().motion, nullptr);
  EXPECT_FALSE(m_player->GetShake().IsEnabled());
  EXPECT_EQ(m_player->GetMarkerList(), nullptr);
  EXPECT_EQ(m_player->GetTrack().cameraB.eye.x, 1000.0f);
  m_player->Draw2D();  // no list: nothing to draw
}

TEST_F(CutscenePlayerTest, CameraMotionIsTurnedOntoTheHeadersDirection) {
  m_player->Header() = Header(120, 2);  // motion 1: down +x, the eye moves 10 at one second
  ASSERT_TRUE(m_player->Start());
  ASSERT_NE(m_player->GetTrack().motion, nullptr);
  // The motion looks down +x, the header down +z: a quarter turn about y
  // takes (1, 0, 0) to (0, 0, 1).
  orgl::S_FLOAT_VECTOR4 x{1, 0, 0, 0}, turned{};
  Vec4Transform(&turned, &m_player->GetMotionRotation(), &x);
  EXPECT_NEAR(turned.x, 0.0f, 1e-5f);
  EXPECT_NEAR(turned.z, 1.0f, 1e-5f);
  m_player->Update(kStep30);
  const CSceneCamera& a = m_player->GetTrack().cameraA;
  EXPECT_NEAR(a.eye.x, 1000.0f, 1e-3f);
  EXPECT_NEAR(a.eye.z, 1000.0f, 1e-3f);
  EXPECT_NEAR(a.target.z, 2000.0f + 100.0f, 1e-3f);
  EXPECT_NEAR(a.fieldOfView, 0.5f, 1e-6f);
  EXPECT_NEAR(m_player->GetTrack().motionTime, kStep30, 1e-6f);
  // Past one second the moved key: the eye goes 10 along the header's +z.
  for (int i = 0; i < 31; ++i) m_player->Update(kStep30);
  EXPECT_NEAR(m_player->GetTrack().cameraA.eye.z, 1010.0f, 1e-3f);
  // The motion time holds at the motion's length.
  for (int i = 0; i < 60; ++i) m_player->Update(kStep30);
  EXPECT_EQ(m_player->GetTrack().motionTime, m_player->GetTrack().motion->length);
  EXPECT_NEAR(m_player->GetTrack().motionTime, 2.0f, 1e-4f);
}

TEST_F(CutscenePlayerTest, InternallyTimedFadesAtTheEndAndWheneverTheScreenIsBlack) {
  g_ScreenFade.Init();  // the state's instant black at Load
  m_player->Header() = Header(120);
  ASSERT_TRUE(m_player->Start());
  Frame();
  EXPECT_EQ(m_player->GetCut(), 1);
  while (!m_player->IsFinished()) Frame();
  EXPECT_EQ(m_player->GetCut(), 1);
  EXPECT_EQ(m_fadeIns, (std::vector<i32>{0}));
  EXPECT_EQ(m_fadeOuts, (std::vector<i32>{90}));
  EXPECT_FLOAT_EQ(m_player->GetFadeTimer(), 1.0f);
}

TEST_F(CutscenePlayerTest, ExternalCutTimesTable) {
  struct Case {
    i16 a, b, c;
    std::vector<i32> ends, fadeOuts, fadeIns;
  };
  const Case cases[] = {
      {60, 60, 60, {60, 120, 180}, {30, 90, 150}, {60, 120}},
      // A short first cut fades out on its first frame; black at 30, it
      // fades in, and cut 1 goes black again 30 frames before its end.
      {20, 60, 60, {20, 80, 140}, {0, 60, 120}, {30, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
    g_ScreenFade = CScreenFade{};
    m_fadeOuts.clear();
    m_fadeIns.clear();
    m_fadeFrames = -1;
    m_player->Header() = Header(1);
    m_player->SetCutTimes(c.a, c.b, c.c);
    EXPECT_TRUE(m_player->IsExternallyTimed());
    for (u32 i = 0; i < CCutscenePlayer::kCuts; ++i) EXPECT_EQ(m_player->GetCutEnd(i), c.ends[i]);
    ASSERT_TRUE(m_player->Start());
    EXPECT_EQ(m_player->GetEndFrame(), c.ends[2]);
    EXPECT_EQ(m_player->Header().length, c.ends[2]);
    while (!m_player->IsFinished()) Frame();
    EXPECT_EQ(m_player->GetCut(), 2);  // never past the last cut
    EXPECT_EQ(m_fadeOuts, c.fadeOuts);
    EXPECT_EQ(m_fadeIns, c.fadeIns);
    m_player->Stop();
    EXPECT_FALSE(m_player->IsExternallyTimed());
  }
}

TEST_F(CutscenePlayerTest, NegativeCutLengthsCountAsNone) {
  m_player->SetCutTimes(60, -5, 60);
  EXPECT_EQ(m_player->GetCutEnd(0), 60);
  EXPECT_EQ(m_player->GetCutEnd(1), 60);
  EXPECT_EQ(m_player->GetCutEnd(2), 120);
  EXPECT_EQ(m_player->GetEndFrame(), 120);
  m_player->SetCutTimes(-1, -1, -1);
  EXPECT_EQ(m_player->GetEndFrame(), 0);
  EXPECT_EQ(m_player->Header().length, 0);
}

TEST_F(CutscenePlayerTest, ExternalKeysInterpolatePerCutAndAZeroCutTakesItsEndKeys) {
  m_player->Header() = Header(1);
  m_player->SetCutTimes(30, 0, 30);
  const CCutscenePlayer::SCutKeys keys[3] = {
      {{0, 0, 0, 1}, {0, 0, 100, 1}, {30, 0, 0, 1}, {30, 0, 100, 1}},
      {{500, 0, 0, 1}, {500, 0, 100, 1}, {700, 0, 0, 1}, {700, 0, 100, 1}},
      {{-30, 0, 0, 1}, {-30, 0, 100, 1}, {0, 0, 0, 1}, {0, 0, 100, 1}},
  };
  for (u32 i = 0; i < 3; ++i) m_player->SetCutKeys(i, keys[i]);
  ASSERT_TRUE(m_player->Start());
  for (int i = 0; i < 16; ++i) m_player->Update(kStep30);  // camera of frame 15
  EXPECT_NEAR(m_player->GetTrack().cameraA.eye.x, 15.0f, 1e-4f);
  while (m_player->GetCut() < 1) m_player->Update(kStep30);
  // The empty cut 1 is passed at once; no division by its zero length.
  for (int i = 0; i < 3; ++i) m_player->Update(kStep30);
  EXPECT_TRUE(std::isfinite(m_player->GetTrack().cameraA.eye.x));
}

TEST_F(CutscenePlayerTest, SkipFadesOutForTenFramesThenIdles) {
  m_player->Header() = Header(300);
  ASSERT_TRUE(m_player->Start());
  for (int i = 0; i < 5; ++i) Frame();
  m_player->Skip();
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kSkipping);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingOut);
  EXPECT_FLOAT_EQ(g_ScreenFade.GetStep(), 25.5f);  // 255 over 10 frames
  EXPECT_FLOAT_EQ(m_player->GetFadeTimer(), 10.0f / 30.0f);
  const CScreenFade fade = g_ScreenFade;
  m_player->Skip();  // a second skip changes nothing
  EXPECT_EQ(g_ScreenFade.GetStep(), fade.GetStep());
  int frames = 0;
  while (m_player->GetState() == CCutscenePlayer::kSkipping && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kIdle);
  EXPECT_GE(frames, 10);
  EXPECT_LE(frames, 12);
  EXPECT_FALSE(m_player->IsExternallyTimed());
}

TEST_F(CutscenePlayerTest, ReverseSpeedStopsAtTheStartOfTheCurrentCut) {
  m_player->Header() = Header(1);
  m_player->SetCutTimes(30, 30, 30);
  ASSERT_TRUE(m_player->Start());
  while (m_player->GetFrame() < 40) m_player->Update(kStep30);
  ASSERT_EQ(m_player->GetCut(), 1);
  m_player->SetSpeed(-1.0f);
  for (int i = 0; i < 30; ++i) m_player->Update(kStep30);
  EXPECT_EQ(m_player->GetFrame(), 30);
  EXPECT_FLOAT_EQ(m_player->GetTime(), 1.0f);
  // Internally timed the clock stops at 0.
  m_player->Stop();
  m_player->Header() = Header(90);
  ASSERT_TRUE(m_player->Start());
  for (int i = 0; i < 3; ++i) m_player->Update(kStep30);
  m_player->SetSpeed(-1.0f);
  for (int i = 0; i < 10; ++i) m_player->Update(kStep30);
  EXPECT_EQ(m_player->GetFrame(), 0);
  EXPECT_GE(m_player->GetTime(), 0.0f);
}

TEST_F(CutscenePlayerTest, SoundFactorFollowsTheRunningFade) {
  m_player->Header() = Header(300);
  ASSERT_TRUE(m_player->Start());
  m_player->Update(kStep30);  // idle
  EXPECT_EQ(m_player->GetSoundFactor(), 1.0f);
  g_ScreenFade.Init();  // black; the player starts a fade-in from alpha 255
  m_player->Update(kStep30);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  EXPECT_EQ(m_player->GetSoundFactor(), 0.0f);
  g_ScreenFade = CScreenFade{};
  g_ScreenFade.FadeOut(1.0f);  // from clear: alpha 0
  m_player->Update(kStep30);
  EXPECT_EQ(m_player->GetSoundFactor(), 1.0f);
  g_ScreenFade.Init();
  m_player->Skip();
  m_player->Update(kStep30);
  m_player->Stop();
  EXPECT_EQ(m_player->GetSoundFactor(), 1.0f);
  ASSERT_FALSE(m_observed.soundFactors.empty());
  EXPECT_EQ(m_observed.soundFactors.back(), 1.0f);
}

// On the battle's stage: the stage's event sequence and object level, the
// stage-grid owner and the end of a skip.
struct StageCalls {
  std::vector<std::string> calls;
};
StageCalls* g_stageCalls = nullptr;

// The stage as the cutscene calls it, each call written down in order.
struct RecordingStage final : ICutsceneStage {
  void PlaySequence(CStage*, u32 n) override { g_stageCalls->calls.push_back("play " + std::to_string(n)); }
  void FinishSequences(CStage*) override { g_stageCalls->calls.push_back("finish"); }
  void SetObjectLevel(CStage*, f32 level) override {
    g_stageCalls->calls.push_back("level " + std::to_string(static_cast<int>(level)));
  }
  void UpdateGrid(f32, const orgl::S_FLOAT_VECTOR4& point) override {
    if (g_stageCalls->calls.empty() || g_stageCalls->calls.back() != "grid")
      g_stageCalls->calls.push_back(point.z == 2000.0f ? "grid" : "grid elsewhere");
  }
  void ReleaseGridEffect() override { g_stageCalls->calls.push_back("release"); }
};

TEST_F(CutscenePlayerTest, OnTheBattlesStageSequencesAndObjectLevelFollowTheCutscene) {
  StageCalls calls;
  g_stageCalls = &calls;
  RecordingStage recording;
  g_CutsceneServices.stage = &recording;
  CBattleMain battle;
  CStage stage;
  stage.m_stageNumber = 5;
  battle.m_stage = &stage;
  CBattleMain* savedMain = g_pBattleMain;
  g_pBattleMain = &battle;

  SCutsceneHeader h = Header(300);
  h.stageSequence = 4;
  m_player->Header() = h;
  ASSERT_TRUE(m_player->Start());
  EXPECT_EQ(m_player->GetStageLoader().GetStage(), &stage) << "the battle's stage is reused";
  for (int i = 0; i < 3; ++i) Frame();
  m_player->Skip();
  while (m_player->GetState() == CCutscenePlayer::kSkipping) Frame();
  // Stop asks every officer record for a refresh.
  COfficerTable* savedOfficers = g_pOfficerTable;
  g_pOfficerTable = CreateOfficerTable(&m_env.mainHeap);
  ASSERT_NE(g_pOfficerTable, nullptr);
  g_pOfficerTable->SetCount(2);
  for (u32 i = 0; i < 3; ++i) g_pOfficerTable->Get(i)->dirty = 0;
  m_player->Stop();
  EXPECT_EQ(g_pOfficerTable->Get(0)->dirty, 1);
  EXPECT_EQ(g_pOfficerTable->Get(1)->dirty, 1);
  EXPECT_EQ(g_pOfficerTable->Get(2)->dirty, 0) << "past the table's count";
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = savedOfficers;
  EXPECT_EQ(battle.m_stage, &stage);
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"play 3", "level 0", "grid", "finish", "level 1", "level 1",
                                                     "release"}));
  g_pBattleMain = savedMain;
  g_CutsceneServices.stage = nullptr;
  g_stageCalls = nullptr;
}

// The driver's host: the frame mode and its change word, a scripted skip
// press, the sounds and a header queue.
class FakeDriverHost final : public ICutsceneDriverHost {
 public:
  void HoldSceneFrameMode() override {
    if (frameMode == CCutsceneDriver::kFrameMode30) return;
    changeWord = static_cast<i32>(frameMode);
    frameMode = CCutsceneDriver::kFrameMode30;
  }
  void RestoreSceneFrameMode() override {
    if (changeWord == -1) return;
    frameMode = static_cast<u32>(changeWord);
    changeWord = -1;
  }
  bool IsSkipPressed() override {
    // The partner's notice arrives on its frame: its half of the skip word.
    if (partnerAt >= 0 && frames == partnerAt) connect += 2;
    return skipAt >= 0 && frames++ == skipAt;
  }
  bool IsOnlineSession() override { return online; }
  u32 GetConnectState() override { return connect; }
  void SetConnectState(u32 state) override { connect = state; }
  bool SendSkipNotice() override {
    ++notices;
    return true;
  }
  bool IsSessionAgreed() override { return connect == 3; }
  void PlaySkipSound() override { ++skipSounds; }
  void StopSoundEffects(u32 first, u32 last) override {
    stoppedFirst = first;
    stoppedLast = last;
  }
  bool PopHeader(SCutsceneHeader* out) override {
    if (queue.empty()) return false;
    *out = queue.front();
    queue.pop_front();
    return true;
  }

  u32 frameMode = 1;
  i32 changeWord = -1;
  i32 skipAt = -1;
  i32 partnerAt = -1;
  bool online = false;
  u32 connect = 0;
  u32 notices = 0;
  i32 frames = 0;
  u32 skipSounds = 0;
  u32 stoppedFirst = 0, stoppedLast = 0;
  std::deque<SCutsceneHeader> queue;
};

class CutsceneDriverTest : public CutscenePlayerTest {
 protected:
  CutsceneDriverTest() {
    m_savedWorld = g_pBattleWorld;
    g_pBattleWorld = &m_world;
    m_savedView = g_pCurrentBattleView;
  }
  ~CutsceneDriverTest() override {
    g_pBattleWorld = m_savedWorld;
    g_pCurrentBattleView = m_savedView;
  }
  // The state's frames until the driver is done (a hang guard of frames).
  int Run(CCutsceneDriver& driver) {
    int frames = 0;
    while (!driver.IsDone() && frames < 10000) {
      StepFade();
      driver.Update();
      driver.Draw2D();
      ++frames;
    }
    return frames;
  }

  CBattleWorld m_world;
  CBattleWorld* m_savedWorld = nullptr;
  CBattleView* m_savedView = nullptr;
  FakeDriverHost m_host;
};

TEST_F(CutsceneDriverTest, LoadBlacksOutStopsBattleSoundsAndLendsTheView) {
  CBattleView battleView;
  g_pCurrentBattleView = &battleView;
  CCutsceneDriver driver(&m_host, m_player.get());
  driver.Enter();
  EXPECT_EQ(m_host.frameMode, CCutsceneDriver::kFrameMode30);
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn);
  m_player->Header() = Header(60);
  ASSERT_TRUE(driver.Load());
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kOut);
  EXPECT_EQ(m_host.stoppedFirst, 83u);
  EXPECT_EQ(m_host.stoppedLast, 541u);
  EXPECT_EQ(g_pCurrentBattleView, &m_player->GetView());
  EXPECT_EQ(m_world.m_cutscenePlayer, m_player.get());
  driver.Update();
  EXPECT_EQ(g_ScreenFade.GetState(), CScreenFade::kFadingIn) << "the first frame fades in from black";
  const int frames = Run(driver);
  EXPECT_EQ(frames, 59);
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kPlaying) << "finished, not stopped, until Leave";
  m_world.m_slowMotionFactor = 0.25f;
  m_world.m_timeScaleTimer = 3.0f;
  driver.Leave();
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kIdle);
  EXPECT_EQ(m_host.frameMode, 1u);
  EXPECT_EQ(g_pCurrentBattleView, &battleView);
  EXPECT_EQ(m_world.m_cutscenePlayer, nullptr);
  EXPECT_EQ(m_world.m_slowMotionFactor, 1.0f);
  EXPECT_EQ(m_world.m_timeScaleTimer, -1.0f);
}

TEST_F(CutsceneDriverTest, QueuedHeadersChainWhilePlayingAndTheStateEndsIdle) {
  CCutsceneDriver driver(&m_host, m_player.get());
  m_host.queue = {Header(20, 1), Header(30)};
  driver.Enter();
  m_player->Header() = Header(40);
  ASSERT_TRUE(driver.Load());
  const int frames = Run(driver);
  EXPECT_EQ(driver.GetChainedCount(), 2u);
  EXPECT_TRUE(m_host.queue.empty());
  EXPECT_EQ(m_player->Header().length, 30);
  EXPECT_EQ(frames, 40 + 20 + 30);
  driver.Leave();
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kIdle);
  EXPECT_EQ(m_env.mainHeap.GetUsedSize(), 0u);
}

TEST_F(CutsceneDriverTest, SkipPlaysSoundTwoAndEndsInIdleWithoutChaining) {
  CCutsceneDriver driver(&m_host, m_player.get());
  m_host.queue = {Header(20)};
  m_host.skipAt = 5;
  driver.Enter();
  m_player->Header() = Header(300);
  ASSERT_TRUE(driver.Load());
  const int frames = Run(driver);
  EXPECT_EQ(m_host.skipSounds, 1u);
  EXPECT_EQ(m_player->GetState(), CCutscenePlayer::kIdle);
  EXPECT_EQ(driver.GetChainedCount(), 0u);
  EXPECT_EQ(m_host.queue.size(), 1u) << "a skipped cutscene leaves the queue";
  EXPECT_LT(frames, 20);
  driver.Leave();
}

// Online a press only asks: the cutscene skips in the frame the session
// has both sides' notices, whichever side asked first, and Leave clears the
// skip word for the next one.
TEST_F(CutsceneDriverTest, OnlineTheSkipWaitsForBothSidesNotices) {
  struct Case {
    i32 pressAt, partnerAt;
    u32 notices;
    int skippedBy;  // the frames up to the skip
  };
  for (const Case c : {Case{5, 12, 1, 13}, Case{9, 3, 1, 10}, Case{5, -1, 1, 300}, Case{-1, 4, 0, 300}}) {
    SCOPED_TRACE(testing::Message() << "press " << c.pressAt << ", partner " << c.partnerAt);
    m_host = FakeDriverHost{};
    m_host.online = true;
    m_host.skipAt = c.pressAt;
    m_host.partnerAt = c.partnerAt;
    CCutsceneDriver driver(&m_host, m_player.get());
    driver.Enter();
    m_player->Header() = Header(300);
    ASSERT_TRUE(driver.Load());
    const int frames = Run(driver);
    EXPECT_EQ(m_host.notices, c.notices);
    if (c.skippedBy < 300) {
      EXPECT_GE(frames, c.skippedBy);
      EXPECT_LT(frames, c.skippedBy + 20);
      EXPECT_EQ(m_host.skipSounds, 1u);
    } else {
      EXPECT_GE(frames, 299);
      EXPECT_EQ(m_host.skipSounds, 0u);
    }
    driver.Leave();
    EXPECT_EQ(m_host.connect, 0u);
  }
}

TEST_F(CutsceneDriverTest, AnEmptyHeaderEndsTheStateAtOnce) {
  CCutsceneDriver driver(&m_host, m_player.get());
  driver.Enter();
  m_player->Header() = Header(0);
  EXPECT_FALSE(driver.Load());
  driver.Update();
  EXPECT_TRUE(driver.IsDone());
  driver.Leave();
  EXPECT_EQ(g_pCurrentBattleView, m_savedView);
}

}  // namespace
}  // namespace cutscene_player_test
