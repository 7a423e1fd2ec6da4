/*
 * Drives the players' camera manager through its public calls and then reads the player record
 * straight back, so the checks rest on stored state more than on return values. The fixture builds
 * a one-player battle with a fake source, stage and battle host; a test sets what the source will
 * answer, runs camera frames, and looks at mode, priority and camera values. Process-wide state
 * (battle globals, campaign services, stick reader, random state, the global manager pointer) is
 * shared with other tests, so the fixture saves and restores the battle globals and host and
 * unhooks its stick reader. Later tests cover the player views, the visibility record and the
 * translation of camera entries into motion camera requests.
 */
#include "game/battle/player/player_data.h"
#include "game/battle/player/player_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/stream.h"
#include "engine/scene/motion_data.h"
#include "game/battle/character.h"
#include "game/battle/player/camera_test_support.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_options.h"
#include "game/render/battle_view.h"
#include "tools/fixtures/motion_file.h"
#include "tools/testing/failing_allocator.h"

namespace test::player_data_tests {

using orgl::S_FLOAT_VECTOR4;

// One frame in seconds. Shakes are started with a length in frames but stored in seconds, so 60
// frames become 1.0 and one step takes 1/60 off it.
constexpr f32 kDt = 1.0f / 60.0f;
// Stage queries refuse negative coordinates: battles sit in the positive quadrant.
constexpr S_FLOAT_VECTOR4 kStart{5000.0f, 0.0f, 5000.0f, 1.0f};

// Leaves w out, so a position (w 1) and a direction (w 0) measure alike.
f32 Length3Of(const S_FLOAT_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
f32 Distance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return Length3Of({a.x - b.x, a.y - b.y, a.z - b.z, 0.0f});
}

// Shared by all tests of this program through a reader that takes no context, so the fixture
// zeroes it in SetUp; a test that moves the stick affects later reads until it sets it back.
orgl::S_FLOAT_VECTOR2 s_stick{0.0f, 0.0f};
orgl::S_FLOAT_VECTOR2 ReadStick(u32) { return s_stick; }

// What the battle world would answer, set by each test.
class FakeSource : public IPlayerCameraSource {
 public:
  // The default 65535 means no entry, so frames of a fresh fixture start no action camera until a
  // test sets an index.
  u16 GetCameraEntryIndex(const CCharacter&) const override { return entryIndex; }
  u16 GetActionId(const CCharacter&) const override { return actionId; }
  // Hands the target out once and clears it, as the interface demands. One assignment to
  // lookTarget therefore starts one look; a target that stayed set would ask again on later frames
  // and hide whether a look had ended.
  const CCharacter* TakeCameraLookTarget(CCharacter&) override {
    const CCharacter* t = lookTarget;
    lookTarget = nullptr;
    return t;
  }
  u32 GetCameraButtonsPressed(u32) const override { return pressed; }
  u16 GetRunningAttackClass(const CCharacter&) const override { return attackClass; }
  // Answers for id 7 alone, and even then null until a test sets cameraData. Another id, such as
  // the 5 used for the missing-data test, takes the failure path of an entry.
  const orgl::CMotionData* GetCameraData(u32 id) const override { return id == kCameraDataId ? cameraData : nullptr; }
  static constexpr u32 kCameraDataId = 7;
  u16 entryIndex = 65535;
  u16 actionId = 65535;
  u16 attackClass = 0;
  const orgl::CMotionData* cameraData = nullptr;
  const CCharacter* lookTarget = nullptr;
  u32 pressed = 0;
};

// Builds an entry that overrides the follow camera for half a second and leaves the other request
// values at kKeep. The level goes through CameraEntryPriority when the entry is started, so 10, 50
// and 80 contend as 128, 132 and 136.
SCameraRequestEntry OverrideEntry(u32 level, u32 flags = 0) {
  SCameraRequestEntry e{};
  e.request.flags = flags;
  e.request.unused = 0xFFFFFFFFu;  // override entries name no camera data
  for (f32& v : e.request.values) v = SCameraRequest::kKeep;
  e.request.values[SCameraRequest::kDuration] = 0.5f;
  e.request.blendOut = 0.25f;
  // Value-initialisation leaves 0 in these two words, which is not the "none" value, so both must
  // be set explicitly.
  e.followUp = SCameraRequestEntry::kNone;
  e.optionIndex = SCameraRequestEntry::kNone;
  e.priorityLevel = level;
  return e;
}

// A wall across every segment, a third of the way from its end to its start.
class WallStage : public CStage {
 public:
  // The hit point runs from end towards start: with end at x 0, start at x 300 and the default
  // fraction, it lies at x 100. A smaller fraction puts the hit nearer the end.
  bool SegmentBlocked(S_FLOAT_VECTOR4* hit, S_FLOAT_VECTOR4* normal, const S_FLOAT_VECTOR4& end,
                      const S_FLOAT_VECTOR4& start, f32) const override {
    // Without a wall the output vectors stay unwritten, so a caller may read them only after a
    // true return.
    if (!wall) return false;
    *hit = {end.x + (start.x - end.x) * fraction, end.y + (start.y - end.y) * fraction,
            end.z + (start.z - end.z) * fraction, 1.0f};
    *normal = {0.0f, 1.0f, 0.0f, 0.0f};
    return true;
  }
  bool wall = false;
  f32 fraction = 1.0f / 3.0f;
};

// A one-player battle with player 0 on slot 0, attached to m_player, and m_other standing by as a
// second character to look at or switch to. The manager keeps pointers to these members, so they
// must outlive its use of them.
class PlayerDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saves come before the first overwrite and before the ASSERT below. googletest runs
    // TearDown even when SetUp fails fatally, so the values put back there must already be valid.
    m_savedGlobals = g_BattleGlobals;
    m_savedBattle = g_CampaignServices.battle;
    g_BattleGlobals = {};
    m_host.summary.gameMode = 0;
    m_host.summary.twoPlayer = 0;
    // Points a global at a fixture member; TearDown has to put the old host back before the
    // fixture is destroyed, or the pointer would dangle into the next test.
    g_CampaignServices.battle = &m_host;
    SetCameraStickReader(ReadStick);
    s_stick = {0.0f, 0.0f};
    m_player.m_position = kStart;
    m_player.m_stats.flags |= kCharaStatsInBattle;
    // 600 units along both x and z make the two characters about 849 units apart, wide enough for
    // the 300-unit checks of the attach test to tell them apart.
    m_other.m_position = {kStart.x + 600.0f, 0.0f, kStart.z + 600.0f, 1.0f};
    m_other.m_stats.flags |= kCharaStatsInBattle;
    m_data.SetSource(&m_source);
    const i32 one = 1;
    ASSERT_EQ(m_data.Init(&one), 1u);
    // The manager's slot map starts as player 1 to slot 1, so the one-player battle has to unmap
    // it. Slot 2 lies past the two records and gives player 1 no record.
    m_data.SetPlayerSlot(1, CPlayerDataManager::kNoSlot);
    m_data.InitCameras(0, &m_player, 1.7777778f, 0, &m_stage);
    m_data.AttachCharacter(0, &m_player, 1);
  }
  void TearDown() override {
    g_BattleGlobals = m_savedGlobals;
    g_CampaignServices.battle = m_savedBattle;
    SetCameraStickReader(nullptr);
  }
  // Runs whole camera frames with both clocks at the same step. A null stage is replaced by the
  // fixture's own, so a test that needs a frame without a stage must call UpdateCamera itself.
  void Frames(u32 n, CStage* stage = nullptr) {
    for (u32 i = 0; i < n; ++i) m_data.UpdateCamera(0, kDt, kDt, stage ? stage : &m_stage);
  }
  // Dereferences without a check, so player 0 must have a record at the time of the call. Tests
  // also write through it to set up states, such as a high priority, that would otherwise take
  // several calls to reach.
  SPlayerRecord& Rec() { return *m_data.GetPlayerRecord(0); }

  SBattleGlobals m_savedGlobals;
  IBattleHost* m_savedBattle = nullptr;
  CFakeBattleHost m_host;
  ::test::FakeStage m_stage;
  FakeSource m_source;
  CCharacter m_player;
  CCharacter m_other;
  // Declared last and so destroyed first, while the source, stage and characters it points to
  // still exist.
  CPlayerDataManager m_data;
};

// ---- Records and slots ----------------------------------------------------------------

TEST_F(PlayerDataTest, SlotsOnlinePlayerAndInitRefusals) {
  EXPECT_TRUE(m_data.HasPlayer(0));
  EXPECT_FALSE(m_data.HasPlayer(1));
  EXPECT_EQ(m_data.GetPlayerRecord(1), nullptr);
  // An index past the two players yields null instead of reading beyond the slot map.
  EXPECT_EQ(m_data.GetPlayerRecord(7), nullptr);

  CPlayerDataManager two;
  const i32 count = 2, bad = 3;
  EXPECT_EQ(two.Init(&bad), 0u);
  EXPECT_EQ(two.Init(nullptr), 0u);
  ASSERT_EQ(two.Init(&count), 1u);
  // The swapped map makes player index and record slot differ, so code that mixes them up would
  // show.
  two.SetPlayerSlot(0, 1);
  two.SetPlayerSlot(1, 0);
  g_BattleGlobals.flags |= eBF_ONLINE;
  g_BattleGlobals.localPlayer = 1;
  // Online, a player other than the local one gets null even though its slot is valid. Callers
  // must therefore handle null for both missing and remote players.
  EXPECT_EQ(two.GetPlayerRecord(0), nullptr);
  ASSERT_NE(two.GetPlayerRecord(1), nullptr);
  // Player 1 maps to slot 0.
  EXPECT_EQ(two.GetPlayerRecord(1), &static_cast<const CPlayerDataManager&>(two).GetPlayerRecord(1)[0]);
  two.StartShake(0, kShakeWaveUp, 60.0f, 10.0f, nullptr, 0, 64);  // unreachable: ignored
  // The flags are cleared to make player 0's record reachable again. Its shake priority is still
  // the initial -1, which shows that the call above changed nothing.
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.localPlayer = 0;
  EXPECT_EQ(two.GetPlayerRecord(0)->shakePriority, -1);
}

TEST_F(PlayerDataTest, FarClipByViewCountAndAspectSkipsScriptCamera) {
  Frames(1);
  EXPECT_EQ(Rec().followCamera.farZ, 100000.0f);
  EXPECT_EQ(Rec().scriptCamera.farZ, 100000.0f);

  CPlayerDataManager split;
  // SetViewCount only stores the number. Reset, Init and a camera frame follow it, after which the
  // cameras carry the two-view far distance of 80000 where one view gives 100000.
  split.SetViewCount(2);
  split.Reset();
  const i32 count = 2;
  ASSERT_EQ(split.Init(&count), 1u);
  split.InitCameras(0, &m_player, 1.7777778f, 0, nullptr);
  split.UpdateCamera(0, kDt, kDt, nullptr);
  // The casts to the common base give the braced list a single element type; the four camera
  // classes differ, and the loop could not deduce a type from their own pointers.
  for (const CSceneCamera* c : {static_cast<const CSceneCamera*>(&split.GetPlayerRecord(0)->followCamera),
                                static_cast<const CSceneCamera*>(&split.GetPlayerRecord(0)->lookCamera),
                                static_cast<const CSceneCamera*>(&split.GetPlayerRecord(0)->pathCamera),
                                static_cast<const CSceneCamera*>(&split.GetPlayerRecord(0)->scriptCamera)})
    EXPECT_EQ(c->farZ, 80000.0f);

  // Twice the usual 16:9 value, as 3.5555556 is 32:9. The script camera has to keep the aspect
  // given at InitCameras, so it is the one that still reads 1.7777778.
  m_data.SetAspect(0, 3.5555556f);
  EXPECT_EQ(Rec().followCamera.GetStoredAspect(), 3.5555556f);
  EXPECT_EQ(Rec().lookCamera.GetStoredAspect(), 3.5555556f);
  EXPECT_EQ(Rec().pathCamera.GetStoredAspect(), 3.5555556f);
  EXPECT_EQ(Rec().scriptCamera.GetStoredAspect(), 1.7777778f);
}

TEST(PlayerDataLifecycleTest, CreateAndDestroyThroughTheAllocator) {
  CTestHeap heap;
  // An allocator that fails at once: creation must report false and leave the global pointer null,
  // so callers can test either.
  talv::testing::CFailingAllocator failing(&heap, 0);
  EXPECT_FALSE(CreatePlayerDataManager(&failing, 1, 1));
  EXPECT_EQ(g_pPlayerDataManager, nullptr);
  // Here the player count is what is refused. The used-block count of 0 afterwards shows that no
  // memory stays behind on this path.
  EXPECT_FALSE(CreatePlayerDataManager(&heap, 3, 1));
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  ASSERT_TRUE(CreatePlayerDataManager(&heap, 2, 2));
  ASSERT_NE(g_pPlayerDataManager, nullptr);
  EXPECT_EQ(g_pPlayerDataManager->GetPlayerCount(), 2);
  EXPECT_EQ(g_pPlayerDataManager->GetPlayerRecord(1)->farClipTo, 80000.0f);
  DestroyPlayerDataManager();
  EXPECT_EQ(g_pPlayerDataManager, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  DestroyPlayerDataManager();  // nothing left: nothing happens
}

TEST(CameraEntryPriorityTest, LevelsMapToPriorities) {
  const struct {
    // Both ends of each band of 20 levels, so a boundary off by one shows: 19 still gives 128
    // while 20 gives 129. The priorities do not rise evenly (128, 129, 132, 134, 136), so they
    // cannot be had from the level by one linear formula.
    u32 level, priority;
  } cases[] = {{0, 128}, {19, 128}, {20, 129}, {39, 129}, {40, 132}, {59, 132}, {60, 134}, {79, 134}, {80, 136}, {99, 136}};
  for (const auto& c : cases) EXPECT_EQ(CameraEntryPriority(c.level), c.priority) << c.level;
}

TEST(CameraRequestTableTest, ReadsCountedEntriesAndRefusesShortFiles) {
  alignas(16) u8 file[16 + 2 * 96] = {};
  u32 count = 2;
  std::memcpy(file, &count, 4);
  u32 level = 80;
  // Byte 204 is the last word of the second entry: 16 for the header, 96 for the first entry and
  // 92 to priorityLevel inside a 96-byte entry.
  std::memcpy(file + 16 + 96 + 92, &level, 4);
  SCameraRequestTable t = ReadCameraRequestTable(file);
  ASSERT_EQ(t.count, 2u);
  EXPECT_EQ(t.At(1)->priorityLevel, 80u);
  EXPECT_EQ(t.At(2), nullptr);
  // Three entries would need 16 + 3 * 96 = 304 bytes, but the file has 208. The table comes back
  // empty and is not cut down to the two entries that fit.
  count = 3;
  std::memcpy(file, &count, 4);
  EXPECT_EQ(ReadCameraRequestTable(file).count, 0u);
  // Eight bytes do not even hold the header, so the reader must check the length before it trusts
  // the count.
  EXPECT_EQ(ReadCameraRequestTable(std::span<const u8>(file, 8)).count, 0u);
}

// ---- Shake ----------------------------------------------------------------------------

TEST_F(PlayerDataTest, ShakePriorityAndDistantSource) {
  // 60 frames are stored as 1.0 second. The request at priority 63 below loses to this 64 and the
  // timer keeps running; an equal 64 then replaces it, so ties go to the newcomer.
  m_data.StartShake(0, kShakeWaveUp, 60.0f, 10.0f, nullptr, 0, 64);
  m_data.StepShake(0, kDt);
  m_data.StartShake(0, kShakeJitterUp, 10.0f, 10.0f, nullptr, 0, 63);
  EXPECT_EQ(Rec().shakeType, kShakeWaveUp);
  EXPECT_NEAR(Rec().shakeRemaining, 1.0f - kDt, 1e-6f);
  m_data.StartShake(0, kShakeJitterUp, 10.0f, 10.0f, nullptr, 0, 64);
  EXPECT_EQ(Rec().shakeType, kShakeJitterUp);
  EXPECT_NEAR(Rec().shakeRemaining, 10.0f / 60.0f, 1e-6f);

  // 3000 units or more from the eye: nothing starts, the priority rises.
  const S_FLOAT_VECTOR4 eye = Rec().followCamera.eye;
  const S_FLOAT_VECTOR4 far{eye.x + 3000.0f, eye.y, eye.z, 1.0f};
  // Exactly 3000 units is already too far. The priority still goes up to 90 while the old jitter
  // plays on, so a distant shake can block weaker ones until the running one ends.
  m_data.StartShake(0, kShakeWaveUp, 60.0f, 10.0f, &far, 0, 90);
  EXPECT_EQ(Rec().shakePriority, 90);
  EXPECT_EQ(Rec().shakeType, kShakeJitterUp);
  // The jitter has 10 frames left, and 12 steps cover them plus the step that stops it. Stopping
  // puts the priority back to -1, below the 1 of the next request.
  for (int i = 0; i < 12; ++i) m_data.StepShake(0, kDt);
  EXPECT_EQ(Rec().shakePriority, -1);
  EXPECT_EQ(Rec().shakeType, 0u);

  // A zero step ends a running shake; Term keeps remaining and amplitude.
  m_data.StartShake(0, kShakeWaveUp, 60.0f, 10.0f, nullptr, 1, 1);
  // After Term the remaining time and amplitude hold stale values (1.0 and 10), so whether a shake
  // runs must be read from shakeType and not from the timer.
  m_data.Term();
  EXPECT_EQ(Rec().shakeType, 0u);
  EXPECT_EQ(Rec().shakeUseSecondClock, 0u);
  EXPECT_EQ(Rec().shakeDuration, 0.0f);
  EXPECT_EQ(Rec().shakeAmplitude, 10.0f);
  EXPECT_EQ(Rec().shakeRemaining, 1.0f);
  m_data.StartShake(0, kShakeWaveUp, 60.0f, 10.0f, nullptr, 0, 1);
  m_data.StepShake(0, 0.0f);
  EXPECT_EQ(Rec().shakeType, 0u);
}

TEST_F(PlayerDataTest, WaveUpFollowsOneSinePeriod) {
  // The height added in the frame a quarter, a half and three quarters in.
  const struct {
    f32 elapsed, lift;
  } cases[] = {{0.0f, 0.0f}, {0.25f, -10.0f}, {0.5f, 0.0f}, {0.75f, 10.0f}};
  for (const auto& c : cases) {
    m_data.StopShake(0);
    m_data.StartShake(0, kShakeWaveUp, 60.0f, 10.0f, nullptr, 0, 0);
    // Sets the point in the wave directly: a quarter elapsed of one second leaves 0.75, where the
    // lift is -10 * sin(90 degrees) = -10. The wave starts downwards.
    Rec().shakeRemaining = 1.0f - c.elapsed;
    CSceneCamera& camera = Rec().followCamera;
    const f32 before = camera.target.y;
    m_data.StepShake(0, kDt);
    // The tolerance is far below one frame of the wave, which near its start is 10 * sin(6
    // degrees), about 1.05. The sine must thus be taken before the step comes off the remaining
    // time.
    EXPECT_NEAR(camera.target.y - before, c.lift, 0.05f) << c.elapsed;
    camera.target.y = before;
  }
}

TEST_F(PlayerDataTest, WanderRunsTwiceItsDurationWithShrinkingSteps) {
  // Fixes the shared generator, which the shake's random direction draws from, so each run sees
  // the same path.
  g_sharedRandomState = 12345;
  m_data.StartShake(0, kShakeWander, 30.0f, 2.0f, nullptr, 0, 0);
  // 30 frames are half a second, yet 1.0 is stored: this kind runs for twice its length. The ratio
  // of remaining to duration therefore starts at 2 and falls.
  EXPECT_NEAR(Rec().shakeRemaining, 1.0f, 1e-6f);
  // The first speed is ten times the amplitude: 2 gives 20.
  EXPECT_NEAR(Length3Of(Rec().shakeVelocity), 20.0f, 1e-3f);
  f32 previous = 1e9f;
  int steps = 0;
  // The step limit keeps the loop finite should the shake fail to end; the count check after it
  // would then report 200 steps.
  while (Rec().shakeType == kShakeWander && steps < 200) {
    const f32 ratio = Rec().shakeRemaining / Rec().shakeDuration;
    EXPECT_LE(ratio, 2.0f + 1e-5f);
    m_data.StepShake(0, kDt);
    const f32 speed = Length3Of(Rec().shakeVelocity);
    ASSERT_TRUE(std::isfinite(speed));
    // Single steps may be faster than the one before, up to double, as the directions are random.
    // The shrinking shows in the last speed, which must be below 1.
    if (steps > 0 && speed > 0.0f) {
      EXPECT_LE(speed, previous * 2.0f + 1e-3f);
    }
    previous = speed;
    ++steps;
  }
  // 1 s at 1/60 s a step, then the step that stops it.
  EXPECT_NEAR(steps, 61, 1);
  EXPECT_LT(previous, 1.0f);
}

// ---- Pad ------------------------------------------------------------------------------

TEST_F(PlayerDataTest, PadTurnsFollowCameraAndButtonsRecentreOrEndLook) {
  Frames(2);
  const f32 yaw = Rec().followCamera.GetYaw();
  s_stick = {1.0f, 0.0f};
  m_data.ApplyPadInput(0, kDt);
  EXPECT_NE(Rec().followCamera.GetYaw(), yaw);
  EXPECT_TRUE(Rec().followCamera.GetFlags() & CGameCamera::kFlagStickTurned);
  s_stick = {0.0f, 0.0f};
  // The same button has two effects by mode: in the follow camera it asks for a recentre, during a
  // look it asks for the look to end.
  m_source.pressed = 0x10;
  m_data.ApplyPadInput(0, kDt);
  EXPECT_TRUE(Rec().followCamera.GetFlags() & CGameCamera::kFlagRecenter);

  // A look, then a pressed camera button ends it on the next frame.
  m_source.pressed = 0;
  m_source.lookTarget = &m_other;
  Frames(1);
  ASSERT_EQ(Rec().mode, kCameraModeLook);
  m_source.pressed = 0x10;
  m_data.ApplyPadInput(0, kDt);
  // ApplyPadInput notes the wish and the next frame carries it out. The button is released before
  // that frame, so the change back to follow comes from the remembered press.
  m_source.pressed = 0;
  Frames(1);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);
  EXPECT_EQ(Rec().priority, 128u);
}

// ---- Camera control over frames ---------------------------------------------------------

TEST_F(PlayerDataTest, RepeatedLookKeepsTheLookAndAnotherRestartsIt) {
  // A hint of the camera character starts the look.
  m_source.lookTarget = &m_other;
  Frames(1);
  ASSERT_EQ(Rec().mode, kCameraModeLook);
  EXPECT_EQ(Rec().pendingLook.character, &m_other);
  EXPECT_EQ(Rec().pendingLook.lookKind, 12);
  EXPECT_EQ(Rec().priority, 132u);
  // A copy of the running look, equal in every word, which is what lets the manager recognise the
  // repeat.
  const SLookRequest same = Rec().pendingLook;
  for (int i = 0; i < 30; ++i) {
    // A repeat returns 0 although the look goes on, so 0 does not mean that no look is running.
    // Without this a caller asking every frame would hold the look at its first moment.
    EXPECT_EQ(m_data.RequestLook(0, same, 132), 0u);
    const f32 elapsed = Rec().lookCamera.GetElapsed();
    Frames(1);
    ASSERT_EQ(Rec().mode, kCameraModeLook) << i;
    EXPECT_GT(Rec().lookCamera.GetElapsed(), elapsed);  // not restarted
  }
  CCharacter third;
  third.m_position = {kStart.x - 400.0f, 0.0f, kStart.z + 300.0f, 1.0f};
  third.m_stats.flags |= kCharaStatsInBattle;
  third.m_height = 400.0f;
  SLookRequest other = same;
  other.character = &third;
  other.tall = 1;
  // The priority equals the one in force, and a different look is still accepted. The elapsed time
  // below two frames then proves that the camera started afresh.
  EXPECT_EQ(m_data.RequestLook(0, other, 132), 1u);
  Frames(1);
  EXPECT_EQ(Rec().pendingLook.character, &third);
  EXPECT_EQ(Rec().pendingLook.tall, 1u);
  EXPECT_LT(Rec().lookCamera.GetElapsed(), 2.0f * kDt);

  // A character that refuses looks is not looked at, and nothing is claimed.
  third.m_stateC |= kCharaStateCNoColour;
  SLookRequest refused;
  refused.character = &third;
  // Priority 200 would beat the running 132, but the character is tested before anything is
  // claimed, so the priority stays at 132.
  EXPECT_EQ(m_data.RequestLook(0, refused, 200), 0u);
  EXPECT_EQ(Rec().priority, 132u);
}

TEST_F(PlayerDataTest, FocusDistanceBoundsAndEnd) {
  const struct {
    // The range is open at both ends: 100 and 1500 themselves fall back to 500, while 100.5 and
    // 1499 are used as asked. An unset distance of 0 also gives 500.
    f32 asked, used;
  } cases[] = {{100.0f, 500.0f}, {1500.0f, 500.0f}, {100.5f, 100.5f}, {1499.0f, 1499.0f}, {0.0f, 500.0f}};
  for (const auto& c : cases) {
    // Snaps back and resets the priority so each case starts from the same follow state.
    m_data.ReturnToFollow(0, 1, nullptr, 1);
    SLookRequest focus;
    focus.character = &m_other;
    focus.time = 1.0f;
    focus.distance = c.asked;
    ASSERT_EQ(m_data.RequestFocus(0, focus, 136), 1u) << c.asked;
    EXPECT_EQ(Rec().mode, kCameraModeFocus);
    EXPECT_EQ(Rec().pendingLook.distance, c.used) << c.asked;
  }
  SLookRequest none;
  EXPECT_EQ(m_data.RequestFocus(0, none, 136), 0u);
  // The focus holds for its time, then the follow camera takes over.
  Frames(30);
  // 30 frames are half of the one-second focus; the 40 that follow bring the total to about 1.17
  // seconds, past its end.
  EXPECT_EQ(Rec().mode, kCameraModeFocus);
  Frames(40);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);
}

TEST_F(PlayerDataTest, CameraEntryChainPriorityAndReturn) {
  std::vector<SCameraRequestEntry> table = {OverrideEntry(10), OverrideEntry(50), OverrideEntry(80)};
  // The table refers to the vector's storage, and the manager keeps entry pointers that are
  // compared with &table[i] below. The vector must not grow after this line.
  m_data.SetRequestTable({table.data(), static_cast<u32>(table.size())});
  // A higher priority in force refuses entry 1 (132); its chain goes on to entry 2 (136).
  Rec().priority = 134;
  table[1].request.flags = SCameraRequestEntry::kChained;
  EXPECT_EQ(m_data.StartCameraEntry(0, 1), 1u);
  EXPECT_EQ(Rec().chainStep, 1u);
  EXPECT_EQ(Rec().currentEntry, &table[2]);
  EXPECT_EQ(Rec().mode, kCameraModeOverride);
  EXPECT_EQ(Rec().priority, 136u);

  // Without a chain the refusal is final and the mode stays.
  m_data.ReturnToFollow(0, 1, nullptr, 0);
  // Set by hand to lie between the 132 of entry 1 and the 136 of entry 2.
  Rec().priority = 134;
  table[1].request.flags = 0;
  EXPECT_EQ(m_data.StartCameraEntry(0, 1), 0u);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);

  // An action's entry runs while the action names it, then the camera returns.
  m_data.ReturnToFollow(0, 1, nullptr, 1);
  // The action's entry is considered only with this state bit set on the character; without it the
  // index from the source has no effect.
  m_player.m_stateB |= kCharaStateBTargetRange;
  m_source.entryIndex = 0;
  // Five seconds, far beyond the few frames run here, so the return to follow can only come from
  // the action no longer naming the entry.
  table[0].request.values[SCameraRequest::kDuration] = 5.0f;
  Frames(1);
  EXPECT_EQ(Rec().mode, kCameraModeOverride);
  EXPECT_EQ(Rec().appliedEntry, &table[0]);
  Frames(5);
  EXPECT_EQ(Rec().mode, kCameraModeOverride);
  m_source.entryIndex = 65535;
  Frames(1);
  EXPECT_EQ(Rec().appliedEntry, nullptr);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);

  // A posted entry wins over the action's; the post is consumed.
  EXPECT_EQ(m_data.PostCameraEntry(0, &m_other, &table[2]), 1u);
  Frames(1);
  EXPECT_EQ(Rec().postedEntry, nullptr);
  EXPECT_EQ(Rec().currentEntry, &table[2]);
  EXPECT_EQ(Rec().overrideCharacter, &m_other);
}

TEST_F(PlayerDataTest, CharacterPassPostsEntriesOfCharactersNotDrivenByAPlayer) {
  std::vector<SCameraRequestEntry> table = {OverrideEntry(10, SCameraRequestEntry::kPostNext),
                                            OverrideEntry(90, SCameraRequestEntry::kPostToPlayer),
                                            OverrideEntry(10)};
  m_data.SetRequestTable({table.data(), static_cast<u32>(table.size())});
  // Entry 0 carries kPostNext, so the post moves on to index 1, and the entry found there carries
  // the kPostToPlayer bit that allows it.
  m_source.entryIndex = 0;
  m_other.m_stateB |= kCharaStateBTargetRange;
  // Player characters, split battles and characters without entries post nothing.
  const struct {
    u32 kind;
    u64 battleFlags;
    u64 stateB;
    bool posts;
  } cases[] = {{0, 0, kCharaStateBTargetRange, true},
               {kCharaKindPlayer, 0, kCharaStateBTargetRange, false},
               {0, eBF_TWO_PLAYERS, kCharaStateBTargetRange, false},
               {0, eBF_ONLINE, kCharaStateBTargetRange, false},
               {0, 0, 0, false}};
  for (const auto& c : cases) {
    // Clears the post of the row before, which would otherwise count as this row's result.
    m_data.ClearPostedEntry(0);
    m_other.m_kindFlags = c.kind;
    m_other.m_stateB = c.stateB;
    g_BattleGlobals.flags = c.battleFlags;
    m_data.PostActionCameraEntry(m_other);
    // Put back before the record is read, since the online flag affects which records
    // GetPlayerRecord hands out.
    g_BattleGlobals.flags = 0;
    EXPECT_EQ(Rec().postedEntry != nullptr, c.posts) << c.kind << " " << c.battleFlags;
    if (c.posts) {
      EXPECT_EQ(Rec().postedEntry, &table[1]);  // bit 22: the next entry
      EXPECT_EQ(Rec().postedOverride, &m_other);
    }
  }
  // Entry 2 lacks bit 21: not posted.
  m_data.ClearPostedEntry(0);
  m_source.entryIndex = 2;
  m_other.m_kindFlags = 0;
  m_other.m_stateB = kCharaStateBTargetRange;
  m_data.PostActionCameraEntry(m_other);
  EXPECT_EQ(Rec().postedEntry, nullptr);
}

TEST_F(PlayerDataTest, AttachingAnotherCharacterMovesTheFollowCamera) {
  Frames(5);
  m_other.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  // Sets an override on the old character first, so the null targetOverride below shows that
  // attaching drops it.
  m_data.ReturnToFollow(0, 0, &m_player, 1);
  m_data.AttachCharacter(0, &m_other, 1);
  EXPECT_EQ(Rec().cameraCharacter, &m_other);
  EXPECT_EQ(Rec().targetOverride, nullptr);
  EXPECT_EQ(Rec().followCamera.GetCharacter(), &m_other);
  EXPECT_EQ(Rec().pullInDistance, 0.0f);
  Frames(30);
  // The follow camera now looks at the new character.
  EXPECT_LT(Distance(Rec().followCamera.target, m_other.m_position), 300.0f);
  // The characters stand about 849 units apart, so a target within 300 of the new one is at least
  // 549 from the old one; both checks together rule out a camera stuck on the way.
  EXPECT_GT(Distance(Rec().followCamera.target, m_player.m_position), 300.0f);
}

TEST_F(PlayerDataTest, TheWorldsNewCharacterTakesTheCameraAndEndsItsSequence) {
  // The free function finds its manager through this global, which now points at a fixture member.
  // It has to be cleared before the test ends and must not go to DestroyPlayerDataManager, as no
  // allocator owns it.
  g_pPlayerDataManager = &m_data;
  SCameraSequenceEntry step;
  ASSERT_TRUE(m_data.QueueSequenceEntry(0, step));
  m_data.SetCameraMode(0, kCameraModeLook);
  AttachPlayerDataCharacter(0, &m_other, 1);
  EXPECT_EQ(Rec().cameraCharacter, &m_other);
  EXPECT_EQ(Rec().followCamera.GetCharacter(), &m_other);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);
  EXPECT_EQ(Rec().sequenceCount, 0);
  EXPECT_EQ(m_data.GetPlayerRecordType(0), static_cast<u32>(kCameraModeFollow));

  // A script camera of an entry that shows its own character runs on.
  ASSERT_TRUE(m_data.QueueSequenceEntry(0, step));
  // Written straight into the record, so the state of a running entry is reached without loading
  // camera data.
  Rec().mode = kCameraModeEntry;
  Rec().scriptCharacter = &m_other;
  AttachPlayerDataCharacter(0, &m_player, 1);
  EXPECT_EQ(Rec().mode, kCameraModeEntry);
  EXPECT_EQ(Rec().sequenceCount, 1);
  // The player's character changes even though mode and sequence are kept, so the follow camera
  // has the right one to go back to.
  EXPECT_EQ(Rec().cameraCharacter, &m_player);
  EXPECT_EQ(m_data.GetPlayerRecordType(0), 13u);

  // A slot without a record: nothing, and its type reads 14.
  AttachPlayerDataCharacter(1, &m_other, 1);
  EXPECT_EQ(m_data.GetPlayerRecordType(1), kNoPlayerRecordType);
  g_pPlayerDataManager = nullptr;
  AttachPlayerDataCharacter(0, &m_other, 1);
  EXPECT_EQ(Rec().cameraCharacter, &m_player) << "no manager: nothing";
}

TEST_F(PlayerDataTest, EntryWithMissingCameraDataIsRefusedButKeepsItsPriority) {
  SCameraRequestEntry entry = OverrideEntry(85);
  entry.request.unused = 5;  // camera data 5, which the source does not have
  // Level 85 claims priority 136 before the data lookup fails. The start returns 0 yet leaves the
  // raised priority behind, unlike a refused look, which claims nothing.
  EXPECT_EQ(m_data.StartCameraEntryAt(0, &entry, nullptr, 0), 0u);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);
  EXPECT_EQ(Rec().priority, 136u);
  EXPECT_EQ(Rec().currentEntry, nullptr);
  // A lower entry is now refused until the priority comes back down.
  SCameraRequestEntry low = OverrideEntry(10);
  EXPECT_EQ(m_data.StartCameraEntryAt(0, &low, nullptr, 1), 0u);
  // A frame with no claim in force lowers the priority to 128, and the level 10 entry, also 128,
  // is then accepted as a tie.
  Frames(1);  // nothing claimed: back to the base priority
  EXPECT_EQ(Rec().priority, 128u);
  EXPECT_EQ(m_data.StartCameraEntryAt(0, &low, nullptr, 1), 1u);
}

TEST_F(PlayerDataTest, PathEndOfActionWithShowAllMarksTheCharacter) {
  SCameraSequenceEntry step;
  step.keyframeCount = 1;
  step.path[0].from.eye = {kStart.x, 300.0f, kStart.z - 500.0f, 1.0f};
  step.path[0].from.target = kStart;
  step.path[0].to = step.path[0].from;
  // Three frames at 1/60. Start and end points are equal, so the camera stands still and the test
  // is about the end of the path alone.
  step.path[0].duration = 0.05f;
  ASSERT_EQ(m_data.StartPathCamera(0, step, 130), 1u);
  // With this action current when the path ends, the camera character gets the show-all bit. The
  // source must hold the id until then, since it is read at the end and not at the start.
  m_source.actionId = 175;
  for (int i = 0; i < 10 && Rec().mode == kCameraModePath; ++i) Frames(1);
  EXPECT_EQ(Rec().mode, kCameraModeFollow);
  EXPECT_TRUE(m_player.m_stateB & kCharaStateBShowAllOnce);
}

TEST_F(PlayerDataTest, SequenceOfThreePathStepsRunsInOrderAndReturns) {
  for (int i = 0; i < 3; ++i) {
    SCameraSequenceEntry step;
    step.kind = 0;
    step.keyframeCount = 1;
    // The start moves 100 units with each step (x 5000, 5100, 5200), so the recorded x values
    // reveal the order in which the steps ran.
    step.path[0].from.eye = {kStart.x + 100.0f * i, 300.0f, kStart.z - 500.0f, 1.0f};
    step.path[0].from.target = kStart;
    step.path[0].to.eye = {kStart.x + 100.0f * i + 50.0f, 300.0f, kStart.z - 500.0f, 1.0f};
    step.path[0].to.target = kStart;
    step.path[0].duration = 0.1f;
    ASSERT_TRUE(m_data.QueueSequenceEntry(0, step));
  }
  // Steps are started at this priority and must not fall below the one in force; 140 beats the
  // base of 128.
  Rec().sequencePriority = 140;
  ASSERT_EQ(m_data.AdvanceSequence(0), 1u);
  EXPECT_EQ(Rec().mode, kCameraModePath);
  std::vector<f32> starts;
  for (int frame = 0; frame < 40 && Rec().mode == kCameraModePath; ++frame) {
    const i32 index = Rec().sequenceIndex;
    Frames(1);
    // The index names the next step, not the running one: it is 1 while the first plays and 3
    // while the last does. A change therefore marks a new start, and frame 0 records the first.
    if (Rec().sequenceIndex != index || frame == 0) starts.push_back(Rec().pathCamera.GetSequence().entries[0].from.eye.x);
  }
  EXPECT_EQ(Rec().mode, kCameraModeFollow);
  EXPECT_EQ(Rec().sequenceIndex, 3);
  ASSERT_GE(starts.size(), 3u);
  EXPECT_LT(starts[0], starts[1]);
  EXPECT_LT(starts[1], starts[2]);

  // A refused step still moves the index on.
  m_data.ClearSequence(0);
  SCameraSequenceEntry step;
  ASSERT_TRUE(m_data.QueueSequenceEntry(0, step));
  Rec().sequencePriority = 0;
  Rec().priority = 200;
  // The step loses with priority 0 against 200, but the call returns 1: the value tells that a
  // step was taken from the queue, not that a camera started. Were the index kept, a refused step
  // would block those behind it.
  EXPECT_EQ(m_data.AdvanceSequence(0), 1u);
  EXPECT_EQ(Rec().sequenceIndex, 1);
  EXPECT_EQ(m_data.AdvanceSequence(0), 0u);
}

TEST_F(PlayerDataTest, WallPullsTheEyeInAndClearingLetsItOut) {
  // The follow camera's own obstruction swing stays out of the way.
  m_data.InitCameras(0, &m_player, 1.7777778f, 0, nullptr);
  m_data.AttachCharacter(0, &m_player, 1);
  WallStage stage;
  // A few frames without a wall give the undisturbed eye distance that the pulled-in one is
  // compared with.
  Frames(3, &stage);
  const f32 free = Distance(Rec().followCamera.eye, Rec().followCamera.target);
  ASSERT_GT(free, 100.0f);
  stage.wall = true;
  Frames(1, &stage);
  const SPlayerRecord& r = Rec();
  EXPECT_GT(r.pullInDistance, 0.0f);
  EXPECT_LT(Distance(r.followCamera.eye, r.followCamera.target), free);
  EXPECT_TRUE(r.followCamera.nearZ == 8.0f || r.followCamera.nearZ == 64.0f);
  const f32 pulled = r.pullInDistance;
  for (int i = 0; i < 10; ++i) Frames(1, &stage);
  EXPECT_GT(Rec().pullInDistance, 0.0f);
  // With the wall unchanged the pull-in has to settle; a growth of more than one unit would mean
  // it feeds on its own result.
  EXPECT_LE(Rec().pullInDistance, pulled + 1.0f);
  stage.wall = false;
  // The eye is let out over several frames. 600 frames, ten seconds, is a generous limit, and the
  // checks below fail if the distance has not reached 0 by then.
  for (int i = 0; i < 600 && Rec().pullInDistance > 0.0f; ++i) Frames(1, &stage);
  EXPECT_EQ(Rec().pullInDistance, 0.0f);
  EXPECT_EQ(Rec().followCamera.nearZ, 64.0f);
}

TEST_F(PlayerDataTest, DeepPullInTiltsThePitchDownAndMiddleOnesLeaveIt) {
  m_data.InitCameras(0, &m_player, 1.7777778f, 0, nullptr);
  m_data.AttachCharacter(0, &m_player, 1);
  WallStage stage;
  Frames(3, &stage);
  const f32 start = Rec().followCamera.GetPitch();
  // Leaves room for the rise checked below: 0.45 + 0.05 is 0.5, still under the cap of 0.5235988,
  // which is 30 degrees.
  ASSERT_LT(start, 0.45f);
  stage.wall = true;
  stage.fraction = 0.1f;
  for (int i = 0; i < 60; ++i) Frames(1, &stage);
  const f32 ratio = Rec().pullInDistance / Rec().followCamera.GetDistance();
  // A precondition of the test: the pull-in must be in the range where the pitch is driven, or the
  // checks after it would say nothing.
  ASSERT_LT(ratio, 0.27f);
  EXPECT_TRUE(Rec().followCamera.GetFlags() & CGameCamera::kFlagNoAutoPitch);
  EXPECT_GT(Rec().followCamera.GetPitch(), start + 0.05f);
  EXPECT_LE(Rec().followCamera.GetPitch(), 0.5235988f + 1e-3f);
}

TEST_F(PlayerDataTest, GroundClampWithoutStageKeepsEyeAbove64) {
  Rec().followCamera.SetEye({kStart.x, -500.0f, kStart.z - 300.0f, 1.0f});
  // Without a stage the ground counts as height 0, so the eye rises from -500 to 64.
  m_data.ClampCameraToGround(0, nullptr);
  EXPECT_EQ(Rec().followCamera.eye.y, 64.0f);
  // Ground at 200 plus the same 64 of clearance gives 264, above the eye's present height of 64,
  // so it is lifted again.
  m_stage.ground = [](const S_FLOAT_VECTOR4&) { return 200.0f; };
  m_data.ClampCameraToGround(0, &m_stage);
  EXPECT_EQ(Rec().followCamera.eye.y, 264.0f);
}

// ---- Player views -------------------------------------------------------------------------

TEST_F(PlayerDataTest, OnePlayerLeavesSecondViewAloneAndViewsCopyThePlayerCamera) {
  CBattleView view0, view1;
  CCharacter kept;
  // A marker: if the update touched the view of the missing player, this pointer would change.
  view1.SetFollowedPlayer(&kept);
  SPlayerViews views;
  views.views[0] = &view0;
  views.views[1] = &view1;
  views.viewIndex[1] = 1;  // player 1 has no record in a one-player battle
  Frames(2);
  ApplyPlayerCameraParams(views, m_data);
  EXPECT_EQ(view0.GetFollowedPlayer(), &m_player);
  EXPECT_EQ(view1.GetFollowedPlayer(), &kept);
  EXPECT_EQ(view0.GetCamera(1).eye.x, Rec().followCamera.eye.x);

  // The world's refresh copies the active camera, the look camera in mode 1.
  m_source.lookTarget = &m_other;
  Frames(1);
  ASSERT_EQ(Rec().mode, kCameraModeLook);
  EXPECT_EQ(RefreshPlayerViewCameras(views, m_data), 1u) << "view 1 has no player";
  EXPECT_EQ(views.cameraParams[0].eye.x, Rec().lookCamera.eye.x);
  EXPECT_EQ(views.cameraParams[0].target.z, Rec().lookCamera.target.z);

  // A zero step runs no camera frame.
  const S_FLOAT_VECTOR4 eye = Rec().lookCamera.eye;
  const f32 elapsed = Rec().lookCamera.GetElapsed();
  UpdatePlayerCameras(views, m_data, 0.0f, 0.0f, &m_stage);
  EXPECT_EQ(Rec().lookCamera.GetElapsed(), elapsed);
  // The contrast to the zero step: the same call with a real step moves the look's clock on.
  UpdatePlayerCameras(views, m_data, kDt, kDt, &m_stage);
  EXPECT_GT(Rec().lookCamera.GetElapsed(), elapsed);
  (void)eye;
}

// A view's camera as the characters' visibility test reads it: a body in
// front of the eye is inside the view at its distance, one behind is out.
TEST(CharaViewRecord, TheViewsCameraPlacesBoxesInAndOutOfItsView) {
  CSceneCamera camera;
  // The eye looks along +z from 1000 units before the origin, which is the axis and the depth
  // expected below.
  camera.Setup({0.0f, 0.0f, -1000.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 64.0f, 45000.0f, 0.5f, 0.0f, 16.0f / 9.0f);
  SCharaViewRecord record;
  BuildCharaViewRecord(camera, 6000.0f, &record);
  EXPECT_NEAR(record.axis.z, 1.0f, 1e-5f);
  EXPECT_EQ(record.far, 45000.0f);
  EXPECT_EQ(record.nearRange, 6000.0f);
  EXPECT_EQ(record.nearHide, 0.0f);
  orgl::S_FLOAT_MATRIX44 at = orgl::kIdentityMatrix;
  S_FLOAT_VECTOR4 corner;
  f32 depth = 0.0f;
  // 0 means that the box is in view, a non-zero value that it is out. The depth of 1000 has a
  // tolerance of 30 because the box is 20 deep to either side of the origin.
  EXPECT_EQ(ClipTestModelBox(&corner, {30.0f, 170.0f, 20.0f, 1.0f}, {-30.0f, 0.0f, -20.0f, 1.0f}, at, record, &depth),
            0u);
  EXPECT_NEAR(depth, 1000.0f, 30.0f);
  // The translation is in the fourth row. At z -3000 the box is 2000 units behind the eye.
  at.m[3][2] = -3000.0f;  // behind the eye
  EXPECT_NE(ClipTestModelBox(&corner, {30.0f, 170.0f, 20.0f, 1.0f}, {-30.0f, 0.0f, -20.0f, 1.0f}, at, record, &depth),
            0u);
}

TEST_F(PlayerDataTest, ViewTargetOrder) {
  EXPECT_EQ(GetPlayerViewTarget(nullptr, 0), nullptr);
  EXPECT_EQ(GetPlayerViewTarget(&m_data, 1), nullptr);
  EXPECT_EQ(GetPlayerViewTarget(&m_data, 0), &m_player);
  // A look target override (the lock target) wins over the camera character.
  m_data.ReturnToFollow(0, 0, &m_other, 1);
  EXPECT_EQ(GetPlayerViewTarget(&m_data, 0), &m_other);
  // The script camera's character wins over both in mode 13.
  CCharacter shown;
  Rec().scriptCharacter = &shown;
  Rec().mode = kCameraModeEntry;
  EXPECT_EQ(GetPlayerViewTarget(&m_data, 0), &shown);
  // The script character is still set, but outside the entry mode it is ignored, so a stale
  // pointer there does not take over the view.
  Rec().mode = kCameraModeFollow;
  EXPECT_EQ(GetPlayerViewTarget(&m_data, 0), &m_other);
}


// Attack classes 10 and 11 pick the near preset 0 while the camera
// character's value pair (its model set's blend factors, first minus
// second) lies below 0.5, else 2; the preset by character alone gives 2.
TEST_F(PlayerDataTest, TheLookPresetOfAnAttackClassFollowsTheModelSetsValuePair) {
  CCharaModelSet set;
  m_player.m_bodyVisual.modelSet = &set;
  struct SCase {
    u16 attackClass;
    f32 first, second;
    u32 preset;
  };
  // The differences are 0.4, 0.6, -0.4 and 0.6. The third row shows that the sign counts: -0.4 is
  // below the limit as it stands. In the last row class 3 gets preset 0 despite a difference of 1,
  // so the pair plays no part there.
  const SCase cases[] = {{10, 1.0f, 0.6f, 0}, {10, 1.0f, 0.4f, 2}, {11, 0.6f, 1.0f, 0}, {11, 1.1f, 0.5f, 2},
                         {3, 1.0f, 0.0f, 0}};
  for (const SCase& k : cases) {
    m_source.attackClass = k.attackClass;
    set.blendFactors[0] = k.first;
    set.blendFactors[1] = k.second;
    EXPECT_EQ(m_data.SelectLookPreset(0), k.preset) << k.attackClass << ": " << k.first << " - " << k.second;
  }
  m_source.attackClass = 10;
  set.blendFactors[0] = set.blendFactors[1] = 1.0f;
  // A difference of 0 would give preset 0 by attack class; asked by the character alone the answer
  // is 2, since this call does not look at the class.
  EXPECT_EQ(m_data.SelectLookPresetByCharacter(&m_player), 2u);
  set.Reset();
  EXPECT_EQ(set.blendFactors[0] - set.blendFactors[1], 0.0f) << "a reset pair is close";
  // The set is a local and dies before the fixture's character, so the pointer is taken away
  // first.
  m_player.m_bodyVisual.modelSet = nullptr;
}

// A camera entry's option bits become the script camera's option words
// (a-d from bits 28, 8, 29, 10, e from 16, f from 13 clear, g from 18),
// which are the motion camera's switches 1-8 in order with the fifth always
// on; the option index is its joint slot, the start point the view it
// hands over.
TEST(ScriptCameraRequestTest, EntryBitsBecomeTheOptionWordsAndTheMotionCamerasSwitches) {
  struct SCase {
    u32 flags;
    u32 options[7];
  };
  const SCase cases[] = {
      {0, {0, 0, 0, 0, 0, 1, 0}},
      {1u << 13, {0, 0, 0, 0, 0, 0, 0}},
      {(1u << 28) | (1u << 8) | (1u << 29) | (1u << 10) | (1u << 16) | (1u << 18), {1, 1, 1, 1, 1, 1, 1}},
      {(1u << 8) | (1u << 13) | (1u << 18), {0, 1, 0, 0, 0, 0, 1}},
  };
  for (const SCase& k : cases) {
    SScriptCameraRequest q;
    FillEntryOptions(&q, k.flags);
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(q.options[i], k.options[i]) << std::hex << k.flags << " option " << i;
    const SCameraMotionRequest m = ToMotionRequest(q);
    // The fixed 1 sits in fifth place, so options e to g land one switch later than their index:
    // option 4 is switch 6.
    const u32 switches[8] = {k.options[0], k.options[1], k.options[2], k.options[3], 1,
                             k.options[4], k.options[5], k.options[6]};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(m.switches[i], switches[i]) << std::hex << k.flags << " switch " << i + 1;
    for (u32 i = 8; i < SCameraMotionRequest::kSwitchCount; ++i) EXPECT_EQ(m.switches[i], 0u);
  }
  SScriptCameraRequest q;
  q.start.eye = {1.0f, 2.0f, 3.0f, 1.0f};
  q.start.target = {4.0f, 5.0f, 6.0f, 1.0f};
  q.start.fieldOfView = 0.75f;
  q.optionIndex = 12;
  q.entryIndex = 3;
  q.cameraDataId = 9;
  const SCameraMotionRequest m = ToMotionRequest(q);
  // The start point is packed into vectors: eye, target, then roll, scale, field of view and far
  // in one, and near at the start of the next. The distinct inputs make a swapped word visible.
  EXPECT_EQ(m.exitBlock[0].y, 2.0f);
  EXPECT_EQ(m.exitBlock[1].z, 6.0f);
  EXPECT_EQ(m.exitBlock[2].x, kCameraPointUnset) << "roll unset";
  EXPECT_EQ(m.exitBlock[2].z, 0.75f);
  EXPECT_EQ(m.exitBlock[2].w, kCameraClipUnset) << "far unset";
  EXPECT_EQ(m.exitBlock[3].x, kCameraClipUnset) << "near unset";
  EXPECT_EQ(m.exitBlock[4].x, 0.0f) << "no blend-out of its own";
  EXPECT_EQ(m.jointSlot, 12);
  EXPECT_EQ(m.ownerWords[0], 3u);
  EXPECT_EQ(m.ownerWords[1], 9u);
  EXPECT_EQ(m.duration, -1.0f);
  EXPECT_EQ(m.nearZ, 16.0f);
  EXPECT_EQ(m.farZ, 45000.0f);
}

// A camera-data entry starts the script camera with the entry's options
// (bit 28: option a, the frame follows the character every update; bit 13
// set: option f off, no second hold) and shows its override character in
// the player's view again, as every frame of the mode does for the
// character the camera shows.
TEST_F(PlayerDataTest, AScriptCameraEntryCarriesItsOptionsAndShowsItsCharacterInTheView) {
  constexpr u64 kHeap = u64{1} << 18;
  // Declared before the heap and so released after it, since the allocator works inside this
  // block.
  std::unique_ptr<u8[]> block(new u8[kHeap]);
  orgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(block.get(), kHeap, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount));
  talv::fixtures::A1gFile file;
  file.duration = 2.0f;
  file.sets = {{}};
  const std::vector<u8> bytes = talv::fixtures::WriteA1g(file);
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  orgl::CMotionData* data = orgl::CMotionData::LoadFromStream(&stream, &heap);
  ASSERT_NE(data, nullptr);
  m_source.cameraData = data;
  CCharaModelSet set;
  m_other.m_bodyVisual.modelSet = &set;
  // Starts half faded, fading out and hidden in both views, so that each change made by showing
  // the character can be seen.
  set.fadeA[0] = 0.25f;
  set.fadeAOut[0] = 1;
  set.blocks[set.CurrentHalf()].state = ViewHidden(0) | ViewHidden(1);
  m_other.m_execution.fadeRate = 8.0f;

  SCameraRequestEntry entry = OverrideEntry(90, (1u << 28) | (1u << 13));
  entry.request.unused = FakeSource::kCameraDataId;
  entry.optionIndex = 5;
  ASSERT_EQ(m_data.StartCameraEntryAt(0, &entry, &m_other, 4), 1u);
  EXPECT_EQ(Rec().mode, kCameraModeEntry);
  const u32 cameraFlags = Rec().scriptCamera.GetFlags();
  EXPECT_TRUE(cameraFlags & CMotionCamera::kFlagFrameEachUpdate) << "option a: bit 28";
  EXPECT_FALSE(cameraFlags & CMotionCamera::kFlagHoldSecond) << "option f off: bit 13 set";
  EXPECT_EQ(set.fadeA[0], 1.0f);
  EXPECT_EQ(set.fadeAOut[0], 0);
  EXPECT_EQ(set.fadeAIn[0], 1);
  EXPECT_EQ(m_other.m_execution.fadeRate, 2.0f);
  // The hidden bit of player 1's view survives, so showing a character for one player must clear
  // that player's bit and not the whole state word.
  EXPECT_EQ(set.blocks[set.CurrentHalf()].state, ViewHidden(1)) << "player 0's view only";

  // The mode's frames keep the shown character faded in.
  set.fadeA[0] = 0.0f;
  // Undoes the result by hand; one frame has to restore it, which shows that the mode does this
  // anew each frame and not just at the start.
  set.fadeAOut[0] = 1;
  Frames(1);
  EXPECT_EQ(set.fadeA[0], 1.0f);
  EXPECT_EQ(set.fadeAOut[0], 0);
  // A character not in the battle (stats bit 0 clear) is left alone.
  m_other.m_stats.flags &= ~kCharaStatsInBattle;
  set.fadeA[0] = 0.0f;
  Frames(1);
  EXPECT_EQ(set.fadeA[0], 0.0f);
  m_other.m_stats.flags |= kCharaStatsInBattle;
  // The order matters: the script camera gives way to the follow camera first, then the pointers
  // to the local set and the data are dropped, and last the data is destroyed while its heap still
  // exists.
  m_data.ReturnToFollow(0, 1, nullptr, 1);
  m_other.m_bodyVisual.modelSet = nullptr;
  m_source.cameraData = nullptr;
  data->Destroy();
}

}  // namespace test::player_data_tests
