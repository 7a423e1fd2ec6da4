/*
 * Tests the set piece cameras against real player data in two settings. The fixture builds a
 * one-player manager by hand and installs it as the global one, to check focus requests,
 * priorities and shakes on the record. The last test lets a battle world create the manager
 * through its players role and runs a special finish frame by frame. Both save the battle globals
 * and the campaign's battle host first and put them back afterwards.
 */
#include "game/battle/player/set_piece_cameras.h"

#include <gtest/gtest.h>

#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world.h"
#include "game/battle/battle_world_slots_test_support.h"
#include "game/battle/character.h"
#include "game/battle/player/camera_test_support.h"
#include "game/battle/player/player_data.h"
#include "game/battle/set_piece_host_fakes.h"
#include "game/battle/unit_manager.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"

namespace test::set_piece_cameras_tests {

// Holds one player with a camera and a second character 600 units away along x to focus on. The
// second player has neither slot nor record, which gives the tests their missing-record case.
class SetPieceCamerasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_savedGlobals = g_BattleGlobals;
    m_savedBattle = g_CampaignServices.battle;
    g_BattleGlobals = {};
    g_CampaignServices.battle = &m_host;
    m_player.m_position = {5000.0f, 0.0f, 5000.0f, 1.0f};
    m_player.m_stats.flags |= kCharaStatsInBattle;
    m_target.m_position = {5600.0f, 0.0f, 5000.0f, 1.0f};
    m_target.m_stats.flags |= kCharaStatsInBattle;
    const i32 one = 1;
    ASSERT_EQ(m_data.Init(&one), 1u);
    m_data.SetPlayerSlot(1, CPlayerDataManager::kNoSlot);
    m_data.InitCameras(0, &m_player, 1.7777778f, 0, &m_stage);
    m_data.AttachCharacter(0, &m_player, 1);
    // The cameras find the manager only through this global, so it must point at m_data before a
    // test body runs.
    m_saved = g_pPlayerDataManager;
    g_pPlayerDataManager = &m_data;
  }
  void TearDown() override {
    // Restored before the fixture's members are destroyed, so the global never outlives m_data.
    g_pPlayerDataManager = m_saved;
    g_BattleGlobals = m_savedGlobals;
    g_CampaignServices.battle = m_savedBattle;
  }

  SBattleGlobals m_savedGlobals;
  IBattleHost* m_savedBattle = nullptr;
  CPlayerDataManager* m_saved = nullptr;
  CFakeBattleHost m_host;
  ::test::FakeStage m_stage;
  CCharacter m_player;
  CCharacter m_target;
  CPlayerDataManager m_data;
  // CPlayerSetPieceCameras covers only part of the host interface, so the tests create it through
  // this template.
  SetPieceCameraDefaults<CPlayerSetPieceCameras> m_cameras;
};

TEST_F(SetPieceCamerasTest, FocusCameraTurnsTheViewTypeAndBack) {
  EXPECT_TRUE(m_cameras.HasPlayerRecord(0));
  EXPECT_FALSE(m_cameras.HasPlayerRecord(1));  // one player: no second record
  EXPECT_EQ(m_cameras.GetViewType(0), 0u);
  EXPECT_EQ(m_cameras.GetViewType(1), kNoPlayerRecordType);

  SFocusCameraRequest request;
  request.target = &m_target;
  request.distance = 450.0f;
  ASSERT_TRUE(m_cameras.RequestFocusCamera(0, request, 136));
  EXPECT_EQ(m_cameras.GetViewType(0), kViewTypeFocus);
  EXPECT_EQ(m_data.GetPlayerRecord(0)->pendingLook.distance, 450.0f);
  // The record holds the priority argument, the value that later requests are compared with.
  EXPECT_EQ(m_data.GetPlayerRecord(0)->priority, 136u);
  // A lower priority is refused while this one holds.
  EXPECT_FALSE(m_cameras.RequestFocusCamera(0, request, 64));
  // 200 would beat the held 136, so this refusal comes from the missing record and not from the
  // priority.
  EXPECT_FALSE(m_cameras.RequestFocusCamera(1, request, 200));

  m_cameras.ReleaseFocusCamera(0);
  EXPECT_NE(m_cameras.GetViewType(0), kViewTypeFocus);
}

TEST_F(SetPieceCamerasTest, ShakeGoesToThePlayersRecord) {
  m_cameras.RequestViewShake(0, 2, 10.0f, 10.0f, nullptr, 0, 64);
  const SPlayerRecord* r = m_data.GetPlayerRecord(0);
  EXPECT_EQ(r->shakeType, 2u);
  // The duration is given in frames at 60 per second and kept in seconds: 10 frames become about
  // 0.167.
  EXPECT_FLOAT_EQ(r->shakeDuration, 10.0f / 60.0f);
  EXPECT_EQ(r->shakePriority, 64);
  m_cameras.RequestViewShake(1, 2, 10.0f, 10.0f, nullptr, 0, 64);  // no record: nothing
  // Nothing is left to compare; the call has to return without touching a null record.
  m_cameras.StartCameraRecenter(1);
}

// The player data the world makes and destroys through its role; no
// cameras, shakes or cues of their own.
struct PlayerData final : IBattleWorldPlayers {
  // Creation fills g_pPlayerDataManager, which the test checks once the world exists.
  bool Create(orgl::IMemoryAllocator* allocator, i32 playerCount, u32 viewCount) override {
    return CreatePlayerDataManager(allocator, playerCount, viewCount);
  }
  void Destroy() override { DestroyPlayerDataManager(); }
  void AttachCharacter(u32, const CCharacter*, u32) override {}
  void UpdateCameras(f32, f32, bool, bool) override {}
  void RequestViewShake(u32, u32, f32, f32, u32) override {}
  i32 CameraMode(u32) override { return -1; }
  void PostActionCue(CCharacter*) override {}
  bool Camera(u32, orgl::S_FLOAT_MATRIX44*) override { return false; }
};

// The world makes the player data through its hook; the special finish
// then runs on player 0's real focus camera, frame by frame.
TEST(SetPieceCamerasWorld, SpecialFinishHoldsTheFocusCameraThroughTheFrame) {
  const SBattleGlobals saved = g_BattleGlobals;
  g_BattleGlobals = {};
  CFakeBattleHost host;
  IBattleHost* savedBattle = g_CampaignServices.battle;
  g_CampaignServices.battle = &host;
  PlayerData players;
  // The roles must be in place before CreateBattleWorld, which makes the player data through this
  // one.
  g_BattleWorldServices.players = &players;
  SetPieceCameraDefaults<CPlayerSetPieceCameras> cameras;
  g_BattleWorldServices.setPieces = &cameras;
  // 32 << 20 is 33,554,432 bytes, or 32 MiB. The heap is declared outside the world's lifetime and
  // is released only after DestroyBattleWorld.
  orgl::test::CTestHeap heap{u64{32} << 20};
  ASSERT_TRUE(CreateBattleWorld({heap.Get(), nullptr, 0, 0, 0}));
  CBattleWorld& world = *g_pBattleWorld;
  ASSERT_NE(g_pPlayerDataManager, nullptr);
  ::test::FakeStage stage;
  CCharacter player;
  player.m_position = {5000.0f, 0.0f, 5000.0f, 1.0f};
  player.m_stats.flags |= kCharaStatsInBattle;
  g_pPlayerDataManager->InitCameras(0, &player, 1.7777778f, 0, &stage);
  g_pPlayerDataManager->AttachCharacter(0, &player, 1);
  SCharacterSpawnParams params;
  params.position = {5600.0f, 0.0f, 5000.0f, 1.0f};
  // Spawned through the unit manager, so the world knows the target, 600 units from the player
  // along x.
  CCharacter* target = g_pUnitManager->SpawnCharacter(10, &params);
  ASSERT_NE(target, nullptr);

  ASSERT_EQ(StartSpecialFinish(world, target, 500.0f, false), 1u);
  EXPECT_EQ(cameras.GetViewType(0), kViewTypeFocus);
  EXPECT_EQ(world.m_slowMotionFactor, kSpecialFinishTimeScale);
  u32 frames = 0;
  // The cap of 600 frames ends the loop if the timer never runs out; the upper bound below then
  // fails the test instead of hanging it.
  while (world.m_setPieces->finishTimer > 0.0f && frames < 600) {
    // The second step is a fifth of the first. A one-second timer takes about 60 frames at the
    // first step but would take 300 at the second, so the frame count shows which one drives it.
    world.UpdateCharacters(1.0f / 60.0f, 0.2f / 60.0f);
    world.PreUpdate();
    ++frames;
    // Tested again because PreUpdate may just have ended the finish; the active flag is expected
    // only while time remains.
    if (world.m_setPieces->finishTimer > 0.0f) {
      EXPECT_EQ(world.m_setPieces->finishActive, 1);
    }
  }
  // One real second at 60 frames; the camera goes back and the time scale with it.
  EXPECT_GE(frames, 59u);
  // One frame of slack either side of 60 absorbs rounding from summing 1/60.
  EXPECT_LE(frames, 61u);
  EXPECT_NE(cameras.GetViewType(0), kViewTypeFocus);
  // The time scale is read after one further PreUpdate, while the view type has already changed
  // back.
  world.PreUpdate();
  EXPECT_EQ(world.m_slowMotionFactor, 1.0f);

  // The world goes first, while the players role is still set, because it destroys the player data
  // through it. The service pointers are then cleared since they refer to locals of this test.
  DestroyBattleWorld();
  g_BattleWorldServices.setPieces = nullptr;
  g_BattleWorldServices.players = nullptr;
  g_CampaignServices.battle = savedBattle;
  g_BattleGlobals = saved;
}

}  // namespace test::set_piece_cameras_tests
