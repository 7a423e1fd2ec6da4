#include <gtest/gtest.h>

#include "game/battle/set_pieces_test_support.h"

namespace special_finish_test {

using ::test::SetPieceFixture;

class SpecialFinishTest : public SetPieceFixture {};

TEST_F(SpecialFinishTest, StartRulesByCase) {
  struct Case {
    const char* name;
    u32 playerCount;
    bool actionCameraRunning;
    u32 viewType;
    bool playerSpecial;
    bool targetChains;
    bool fromUpdate;
    u32 started;
    size_t focusRequests;
    bool slowMotion;
  };
  const Case cases[] = {
      {"plain start", 1, false, 0, false, false, false, 1, 1, true},
      {"two players", 2, false, 0, false, false, false, 0, 0, false},
      {"action camera runs", 1, true, 0, false, false, false, 0, 0, false},
      {"action camera runs, chained", 1, true, 0, false, false, true, 1, 1, true},
      {"focus camera runs", 1, false, kViewTypeFocus, false, false, false, 0, 0, false},
      {"special view, special action", 1, false, kViewTypeSpecial, true, false, false, 1, 0, false},
      {"special view, special action, chain target", 1, false, kViewTypeSpecial, true, true, false, 1, 0, true},
      {"special view without special action", 1, false, kViewTypeSpecial, false, false, false, 1, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    m_host = {};
    m_world->m_playerCount = k.playerCount;
    m_world->m_slowMotionFactor = 1.0f;
    m_world->m_timeScaleTimer = -1.0f;
    Pieces() = SBattleSetPieces{};
    m_host.actionCameraRunning[0] = k.actionCameraRunning;
    m_host.viewTypes[0] = k.viewType;
    CCharacter* p0 = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
    m_world->m_playerCharacters[0] = p0;
    if (k.playerSpecial) p0->m_stats.flags |= kCharaStatsSpecial;
    if (k.targetChains) target->m_stateA |= kCharaStateAChainFinish;

    EXPECT_EQ(StartSpecialFinish(*m_world, target, 500.0f, k.fromUpdate), k.started);
    EXPECT_EQ(m_host.focusRequests.size(), k.focusRequests);
    EXPECT_EQ(m_world->m_slowMotionFactor, k.slowMotion ? kSpecialFinishTimeScale : 1.0f);
    EXPECT_EQ(m_world->m_timeScaleTimer, k.slowMotion ? 1.0f : -1.0f);
    if (k.started) {
      EXPECT_EQ(Pieces().finishTarget, target);
      EXPECT_EQ(Pieces().finishTimer, 1.0f);
      EXPECT_EQ(Pieces().finishCameraTaken, k.focusRequests ? 1 : 0);
    }
    if (!k.focusRequests) continue;
    EXPECT_EQ(m_host.focusRequests[0].target, target);
    EXPECT_EQ(m_host.focusRequests[0].distance, 500.0f);
    EXPECT_EQ(m_host.focusRequests[0].duration, 1.0f);
    EXPECT_EQ(m_host.focusPriority, 136u);
  }
}

TEST_F(SpecialFinishTest, KeptChainStartsThreeTimesThenEnds) {
  CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
  target->m_stateA |= kCharaStateAChainFinish;
  ASSERT_EQ(StartSpecialFinish(*m_world, target, 500.0f, false), 1u);
  // The behaviour code keeps the bit on the target while it chains.
  for (int frame = 0; frame < 20 && Pieces().finishTimer > 0.0f; ++frame) {
    target->m_stateA |= kCharaStateAChainFinish;
    UpdateSpecialFinish(*m_world, 0.1f, 0.5f);
  }
  ASSERT_EQ(m_host.focusRequests.size(), 3u);
  EXPECT_EQ(m_host.focusRequests[0].distance, 500.0f);
  EXPECT_EQ(m_host.focusRequests[1].distance, 450.0f);
  EXPECT_EQ(m_host.focusRequests[2].distance, 350.0f);
  EXPECT_EQ(Pieces().finishTimer, 0.0f);
  EXPECT_EQ(Pieces().finishTarget, nullptr);
  EXPECT_EQ(m_host.focusReleases, 3u);  // each chained start releases the last camera first
  EXPECT_EQ(target->m_stateA & kCharaStateAChainFinish, 0u);
}

TEST_F(SpecialFinishTest, EndsWhenThePlayersViewLeavesTheFocusCamera) {
  CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
  m_host.acceptFocus = false;  // refused: the view never becomes the focus view
  ASSERT_EQ(StartSpecialFinish(*m_world, target, 500.0f, false), 1u);
  UpdateSpecialFinish(*m_world, 0.0f, 1.0f / 60.0f);
  EXPECT_EQ(Pieces().finishTimer, 0.0f);
  EXPECT_EQ(m_host.focusReleases, 0u);  // nothing was taken
  // The slow motion runs its full time regardless.
  EXPECT_EQ(m_world->m_slowMotionFactor, kSpecialFinishTimeScale);
  EXPECT_EQ(m_world->m_timeScaleTimer, 1.0f);
}

class DuelTest : public SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    m_first = Spawn({1000.0f, 0.0f, 500.0f, 1.0f});
    m_second = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    m_first->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  }
  CCharacter* m_first = nullptr;
  CCharacter* m_second = nullptr;
};

TEST_F(DuelTest, RegisterJoinLockReleaseInOrder) {
  m_host.aiFlags[m_first] = kAiFlagPlayer0;
  m_second->m_kindFlags |= kCharaKindPlayer;

  RegisterDuelCharacter(*m_world, m_first);
  EXPECT_EQ(Pieces().duelTimer, kDuelFirstTime);
  EXPECT_NE(FrameFlags() & kFrameContextDuel, 0u);
  EXPECT_EQ(FrameFlags() & kFrameContextDuelTwoPlayers, 0u);
  ASSERT_EQ(m_host.cameraStarts.size(), 1u);
  EXPECT_EQ(m_host.cameraStarts[0].camera, 0u);
  EXPECT_EQ(m_host.cameraStarts[0].character, m_first);

  RegisterDuelCharacter(*m_world, m_second);
  EXPECT_EQ(m_world->m_duelCharacters[1], m_second);
  // Placed 120 behind the first's facing, turned the other way.
  EXPECT_EQ(m_second->m_action.placementPoint.x, 1000.0f);
  EXPECT_EQ(m_second->m_action.placementPoint.z, 380.0f);
  EXPECT_EQ(m_second->m_action.placementDirection.z, -1.0f);
  EXPECT_NE(m_second->m_stateA & kCharaStateAPlacementWith, 0u);

  UpdateDuel(*m_world, 0.6f);  // 0.9 left: the second's camera starts
  EXPECT_EQ(Pieces().duelCameraStarted, 1);
  EXPECT_EQ(Pieces().duelTimer, 1.0f);
  ASSERT_EQ(m_host.cameraStarts.size(), 2u);
  EXPECT_EQ(m_host.cameraStarts[1].camera, 1u);

  UpdateDuel(*m_world, 1.1f);  // timeout: locked
  EXPECT_EQ(Pieces().duelLocked, 1);
  EXPECT_FLOAT_EQ(Pieces().duelTimer, kDuelLockTime);
  EXPECT_NE(m_first->m_stats.flags & kCharaStatsDuel, 0u);
  EXPECT_NE(m_second->m_stats.flags & kCharaStatsDuel, 0u);
  EXPECT_EQ(m_host.heldOfficers.size(), 2u);
  EXPECT_EQ(m_second->m_engagedTarget, m_first);
  EXPECT_EQ(FrameFlags() & (kFrameContextDuelLockView0 | kFrameContextDuelLockView1), kFrameContextDuelLockView0);
  EXPECT_EQ(m_host.cameraResets, 2u);

  UpdateDuel(*m_world, 0.1f);  // the lock effects, once
  EXPECT_EQ(Pieces().duelCameraStarted, 0);
  ASSERT_EQ(m_host.focusRequests.size(), 1u);  // the special finish on the second
  EXPECT_EQ(m_host.focusRequests[0].target, m_second);
  EXPECT_EQ(m_host.focusRequests[0].distance, kSpecialFinishDuelDistance);
  ASSERT_EQ(m_host.shakes.size(), 1u);
  EXPECT_EQ(m_host.shakes[0].kind, 2u);
  UpdateDuel(*m_world, 0.1f);
  EXPECT_EQ(m_host.shakes.size(), 1u);

  UpdateDuel(*m_world, 0.2f);  // released
  EXPECT_EQ(m_host.recenters, 1u);
  EXPECT_EQ(m_world->m_duelCharacters[0], nullptr);
  EXPECT_EQ(m_world->m_duelCharacters[1], nullptr);
  EXPECT_EQ(Pieces().duelTimer, -1.0f);
  EXPECT_EQ(Pieces().duelLocked, 0);
  EXPECT_EQ(FrameFlags() & (kFrameContextDuel | kFrameContextDuelTwoPlayers), 0u);
}

TEST_F(DuelTest, FirstAloneRequestsItsActionByLife) {
  struct Case {
    i32 life;
    u16 action;
  };
  for (const Case& k : {Case{1000, 242}, Case{250, 242}, Case{249, 262}}) {
    SCOPED_TRACE(k.life);
    m_first->m_stats.maxLife = 1000;
    m_first->m_stats.life = k.life;
    m_first->m_stateB = 0;
    g_BattleGlobals.flags = kBattleFlagTwoPlayerBattle;
    RegisterDuelCharacter(*m_world, m_first);
    EXPECT_NE(FrameFlags() & kFrameContextDuelTwoPlayers, 0u);
    UpdateDuel(*m_world, 1.0f);
    EXPECT_EQ(Pieces().duelTimer, 0.5f);
    UpdateDuel(*m_world, 0.6f);
    EXPECT_EQ(m_first->m_requestedActionId, k.action);
    EXPECT_NE(m_first->m_stateB & kCharaStateBRequest, 0u);
    EXPECT_EQ(Pieces().duelTimer, -1.0f);
    EXPECT_EQ(m_world->m_duelCharacters[0], nullptr);
    EXPECT_EQ(FrameFlags() & (kFrameContextDuel | kFrameContextDuelTwoPlayers), 0u);
  }
}

TEST_F(DuelTest, SplitViewLocksBothViewsAndShakesBoth) {
  m_world->m_frameContext.flags |= kFrameContextSplitView;
  RegisterDuelCharacter(*m_world, m_first);
  RegisterDuelCharacter(*m_world, m_second);
  UpdateDuel(*m_world, 0.6f);
  UpdateDuel(*m_world, 1.1f);
  EXPECT_EQ(FrameFlags() & (kFrameContextDuelLockView0 | kFrameContextDuelLockView1),
            kFrameContextDuelLockView0 | kFrameContextDuelLockView1);
  UpdateDuel(*m_world, 0.1f);
  EXPECT_TRUE(m_host.focusRequests.empty());  // no special finish in split view
  EXPECT_EQ(m_host.shakes.size(), 2u);
}

TEST_F(DuelTest, TheWorldFrameRunsTheDuelTimer) {
  RegisterDuelCharacter(*m_world, m_first);
  m_world->UpdateTimers(1.0f / 60.0f, 0.5f);
  EXPECT_EQ(Pieces().duelTimer, 1.0f);
}

}  // namespace special_finish_test
