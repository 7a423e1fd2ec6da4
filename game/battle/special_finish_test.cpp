/*
 * Drives the special finish, the duel and the partner beams through the functions the battle
 * calls, and checks the set-piece state, the world's timers and the calls recorded by the
 * fixture's fake host. Time passes only through the steps handed to the update functions, so a
 * phase change is reached by choosing a step that crosses its limit. The duel tests therefore
 * depend on the order of their calls: register, join, lock, effects, release. The beam and finish
 * effect tests add a real effect manager, so that handles can be asked whether they are alive and
 * where they were placed.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <vector>

#include "game/battle/character_behaviour.h"
#include "game/battle/set_pieces_test_support.h"
#include "game/effect/effect_manager_test_support.h"
#include "tools/fixtures/effect_archive.h"

namespace special_finish_test {

using ::test::SetPieceFixture;

class SpecialFinishTest : public SetPieceFixture {};

TEST_F(SpecialFinishTest, StartRulesByCase) {
  // The fields up to fromUpdate set up the start and the last three are the expected outcome.
  // Focus requests and slow motion are separate columns because a start can have one without the
  // other.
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
    // The cases share one world, so the host, the slow motion values and the set-piece state go
    // back to known values before each. The timer starts at -1 so that an untouched one can be
    // told from the 1.0 a slow motion sets.
    m_host = {};
    g_BattleGlobals.playerCount = k.playerCount;
    m_world->m_slowMotionFactor = 1.0f;
    m_world->m_timeScaleTimer = -1.0f;
    Pieces() = SBattleSetPieces{};
    m_host.actionCameraRunning[0] = k.actionCameraRunning;
    m_host.viewTypes[0] = k.viewType;
    CCharacter* p0 = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
    m_world->m_playerCharacters[0] = p0;
    // Puts player 0 in a special action, which together with the special view makes the start
    // leave the camera alone.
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
    // The remaining checks read the first request, which does not exist in the cases that start
    // without a camera.
    if (!k.focusRequests) continue;
    EXPECT_EQ(m_host.focusRequests[0].target, target);
    EXPECT_EQ(m_host.focusRequests[0].distance, 500.0f);
    EXPECT_EQ(m_host.focusRequests[0].duration, 1.0f);
    EXPECT_EQ(m_host.focusPriority, 136u);
  }
}

// The request pass gives an enemy that a player defeated the finish camera
// at distance 500; an ally, or a defeat by a non-player, gets none.
TEST_F(SpecialFinishTest, TheRequestPassStartsItForAnEnemyDefeatedByAPlayer) {
  struct Case {
    const char* name;
    u8 force;
    bool killerIsPlayer;
    bool started;
  };
  const Case cases[] = {
      {"enemy, player killer", 1, true, true},
      {"ally", 0, true, false},
      {"enemy, other killer", 2, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    m_host = {};
    Pieces() = SBattleSetPieces{};
    g_BattleGlobals.playerCount = 1;
    CCharacter* killer = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
    killer->m_kindFlags = k.killerIsPlayer ? kCharaKindPlayer : 0;
    target->m_stats.forceIndex = k.force;
    target->m_behaviour.killer = killer;
    // Cleared beforehand because the request pass is expected to set it exactly when the finish
    // starts, and it is checked for that below.
    target->m_stateA &= ~kCharaStateANoHitStop;
    target->m_stateB |= kCharaStateBFinishCamera;
    ProcessRequests(target, 0.0f);
    // The request is used up in all three cases, including those that start nothing.
    EXPECT_EQ(target->m_stateB & kCharaStateBFinishCamera, 0u);
    EXPECT_EQ((target->m_stateA & kCharaStateANoHitStop) != 0, k.started);
    EXPECT_EQ(Pieces().finishTarget, k.started ? target : nullptr);
    ASSERT_EQ(m_host.focusRequests.size(), k.started ? 1u : 0u);
    if (k.started) {
      EXPECT_EQ(m_host.focusRequests[0].distance, 500.0f);
    }
  }
}

TEST_F(SpecialFinishTest, KeptChainStartsThreeTimesThenEnds) {
  CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
  target->m_stateA |= kCharaStateAChainFinish;
  ASSERT_EQ(StartSpecialFinish(*m_world, target, 500.0f, false), 1u);
  // The behaviour code keeps the bit on the target while it chains.
  for (int frame = 0; frame < 20 && Pieces().finishTimer > 0.0f; ++frame) {
    // Needed on each pass, because every start goes through EndSpecialFinish, which clears the bit
    // on this same target.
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
  // The last EndSpecialFinish has cleared the bit although the loop set it just before.
  EXPECT_EQ(target->m_stateA & kCharaStateAChainFinish, 0u);
}

TEST_F(SpecialFinishTest, EndsWhenThePlayersViewLeavesTheFocusCamera) {
  CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
  m_host.acceptFocus = false;  // refused: the view never becomes the focus view
  ASSERT_EQ(StartSpecialFinish(*m_world, target, 500.0f, false), 1u);
  // A single short step leaves most of the 1.0 on the timer, so the end seen below comes from the
  // view test and not from a timeout.
  UpdateSpecialFinish(*m_world, 0.0f, 1.0f / 60.0f);
  EXPECT_EQ(Pieces().finishTimer, 0.0f);
  EXPECT_EQ(m_host.focusReleases, 0u);  // nothing was taken
  // The slow motion runs its full time regardless.
  EXPECT_EQ(m_world->m_slowMotionFactor, kSpecialFinishTimeScale);
  EXPECT_EQ(m_world->m_timeScaleTimer, 1.0f);
}

// The first stands at z = 500 facing +z, away from the origin on two axes, so that the second's
// computed place differs from where it was spawned.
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
  // The two cameras are earned in different ways: the first needs a player bit in its AI command,
  // the second the player kind flag.
  m_host.aiFlags[m_first] = eACF_PLAYER1;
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
  EXPECT_NE(m_second->m_stateA & kCharaStateAWarp, 0u);

  // 1.5 - 0.6 = 0.9 falls below the join window of 1.0, so the timer is raised back to 1.0.
  UpdateDuel(*m_world, 0.6f);  // 0.9 left: the second's camera starts
  EXPECT_EQ(Pieces().duelCameraStarted, 1);
  EXPECT_EQ(Pieces().duelTimer, 1.0f);
  ASSERT_EQ(m_host.cameraStarts.size(), 2u);
  EXPECT_EQ(m_host.cameraStarts[1].camera, 1u);

  // 1.0 - 1.1 = -0.1 is a timeout, and with a second present it locks the duel instead of ending
  // it.
  UpdateDuel(*m_world, 1.1f);  // timeout: locked
  EXPECT_EQ(Pieces().duelLocked, 1);
  EXPECT_FLOAT_EQ(Pieces().duelTimer, kDuelLockTime);
  EXPECT_NE(m_first->m_stats.flags & kCharaStatsDuel, 0u);
  EXPECT_NE(m_second->m_stats.flags & kCharaStatsDuel, 0u);
  EXPECT_EQ(m_host.heldOfficers.size(), 2u);
  EXPECT_EQ(m_second->m_engagedTarget, m_first);
  EXPECT_EQ(FrameFlags() & (kFrameContextDuelLockView0 | kFrameContextDuelLockView1), kFrameContextDuelLockView0);
  // Both action cameras are reset, since the host reports a state other than 1 and 2 for camera 0.
  EXPECT_EQ(m_host.cameraResets, 2u);

  UpdateDuel(*m_world, 0.1f);  // the lock effects, once
  EXPECT_EQ(Pieces().duelCameraStarted, 0);
  ASSERT_EQ(m_host.focusRequests.size(), 1u);  // the special finish on the second
  EXPECT_EQ(m_host.focusRequests[0].target, m_second);
  EXPECT_EQ(m_host.focusRequests[0].distance, kSpecialFinishDuelDistance);
  ASSERT_EQ(m_host.shakes.size(), 1u);
  EXPECT_EQ(m_host.shakes[0].kind, 2u);
  // duelCameraStarted was cleared by the call before, so this one adds no second shake.
  UpdateDuel(*m_world, 0.1f);
  EXPECT_EQ(m_host.shakes.size(), 1u);

  // The steps since the lock now add up to 0.4, which is past kDuelLockTime.
  UpdateDuel(*m_world, 0.2f);  // released
  // The camera is recentred because the two-player flag is not set in this test.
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
  // A quarter of 1000 is 250. Life of exactly 250 still gives action 242, and 249 is the first
  // value that gives 262.
  for (const Case& k : {Case{1000, 242}, Case{250, 242}, Case{249, 262}}) {
    SCOPED_TRACE(k.life);
    m_first->m_stats.maxLife = 1000;
    m_first->m_stats.life = k.life;
    // Cleared so that the request bit checked below comes from this pass. The duel itself needs no
    // reset, since every pass ends with slot 0 empty again.
    m_first->m_stateB = 0;
    g_BattleGlobals.flags = eBF_TWO_PLAYERS;
    RegisterDuelCharacter(*m_world, m_first);
    EXPECT_NE(FrameFlags() & kFrameContextDuelTwoPlayers, 0u);
    // 1.5 - 1.0 = 0.5: inside the join window, but with no second nothing happens and the timer is
    // not raised.
    UpdateDuel(*m_world, 1.0f);
    EXPECT_EQ(Pieces().duelTimer, 0.5f);
    // 0.5 - 0.6 = -0.1: the wait is over with the first still alone, so its action is requested
    // and the duel ends.
    UpdateDuel(*m_world, 0.6f);
    EXPECT_EQ(m_first->m_requestedActionId, k.action);
    EXPECT_NE(m_first->m_stateB & kCharaStateBRequest, 0u);
    EXPECT_EQ(Pieces().duelTimer, -1.0f);
    EXPECT_EQ(m_world->m_duelCharacters[0], nullptr);
    EXPECT_EQ(FrameFlags() & (kFrameContextDuel | kFrameContextDuelTwoPlayers), 0u);
  }
}

TEST_F(DuelTest, SplitViewLocksBothViewsAndShakesBoth) {
  // UpdateDuel takes the split view from this frame flag, so setting it is enough to choose both
  // lock bits, both shakes and no finish.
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
  // The duel counts down by the second argument: 1.5 - 0.5 = 1.0. With the first argument it would
  // still be near 1.48.
  m_world->UpdateTimers(1.0f / 60.0f, 0.5f);
  EXPECT_EQ(Pieces().duelTimer, 1.0f);
}

// The set pieces' effects through a real effect manager whose every
// record plays a long-running effect.
std::vector<talv::fixtures::EffectRecordFixture> FinishFxRecords() {
  // More records than the highest effect number the set pieces play, 171, so each of their effects
  // finds one. They all name number 1, the one object file m_fx is built with.
  std::vector<talv::fixtures::EffectRecordFixture> r(1300);
  for (auto& e : r) e.number = 1;
  return r;
}

// Sets up a player and a partner for whom the beams are shown, so that a test can take away one
// condition at a time.
class SetPieceEffectsTest : public SetPieceFixture {
 protected:
  void SetUp() override {
    SetPieceFixture::SetUp();
    ASSERT_NE(m_fx.manager, nullptr);
    m_fx.manager->Limiter(0).Configure(70, 1.0f, FLT_MAX);
    m_fx.manager->Limiter(1).Configure(70, 1.0f, FLT_MAX);
    for (u32 b = 0; b < CCharacter::kBoneCount; ++b) {
      m_playerBones[b] = m_partnerBones[b] = orgl::kIdentityMatrix;
      // Each bone's height tells its index: joint 19 is at 119 and joint 20 at 120. The partner's
      // bones have the same heights 300 further along x, so a beam should run level.
      m_playerBones[b].m[3][1] = 100.0f + static_cast<f32>(b);
      m_partnerBones[b].m[3][0] = 300.0f;
      m_partnerBones[b].m[3][1] = 100.0f + static_cast<f32>(b);
    }
    m_player = Spawn({0.0f, 0.0f, 0.0f, 1.0f});
    m_partner = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
    m_player->SetBoneBuffer(m_playerBones, CCharacter::kBoneCount);
    m_partner->SetBoneBuffer(m_partnerBones, CCharacter::kBoneCount);
    // The partner has to count as near the ground, or BeamsShown turns the beams off.
    m_partner->m_stateC |= kCharaStateCNearGroundTest;
    m_player->m_engagedTarget = m_partner;
    m_world->m_playerCharacters[0] = m_player;
  }
  bool Alive(EffectHandle h) { return IsEffectAlive(m_fx.manager, h) != 0; }
  // The handle must belong to a live effect, since the instance is used without a test;
  // BeamsSpanTheJointPairs asserts that first.
  const orgl::S_FLOAT_MATRIX44& Transform(EffectHandle h) { return m_fx.controller->GetValidInstance(h)->world; }

  test::CEffectManagerFixture m_fx{{{1, talv::fixtures::SimpleEffectObjectFile(1)}}, std::vector<u32>(1400, 0),
                                   FinishFxRecords()};
  orgl::S_FLOAT_MATRIX44 m_playerBones[CCharacter::kBoneCount];
  orgl::S_FLOAT_MATRIX44 m_partnerBones[CCharacter::kBoneCount];
  CCharacter* m_player = nullptr;
  CCharacter* m_partner = nullptr;
};

TEST_F(SetPieceEffectsTest, BeamsSpanTheJointPairs) {
  UpdatePartnerBeams(*m_world);
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Alive(Pieces().beams[i]));
    const orgl::S_FLOAT_MATRIX44& m = Transform(Pieces().beams[i]);
    // From the player's joint, the third row stretched to the partner's.
    EXPECT_FLOAT_EQ(m.m[3][1], 119.0f + static_cast<f32>(i));
    // The direction row has unit length before it is scaled, so its x is the whole distance of 300
    // between the joints.
    EXPECT_FLOAT_EQ(m.m[2][0], 300.0f);
    EXPECT_NEAR(m.m[2][1], 0.0f, 1e-4f);
  }
  const EffectHandle first = Pieces().beams[0];
  UpdatePartnerBeams(*m_world);
  EXPECT_EQ(Pieces().beams[0].serial, first.serial);  // a live beam is kept, not played again
}

TEST_F(SetPieceEffectsTest, NoBeamsByCase) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // Each entry breaks a single condition of a setup that otherwise shows both beams. The functions
  // go through the fixture's members, so they act on the characters spawned by the SetUp just
  // before the call.
  const Case cases[] = {
      {"no partner", [this] { m_player->m_engagedTarget = nullptr; }},
      {"no bone buffer", [this] { m_partner->SetBoneBuffer(nullptr, 0); }},
      {"player in a duel", [this] { m_player->m_stats.flags |= kCharaStatsDuel; }},
      {"partner bit 56", [this] { m_partner->m_stats.flags |= kCharaStatsLevelled; }},
      {"player special action", [this] { m_player->m_stats.flags |= kCharaStatsSpecial; }},
      {"partner in the air", [this] { m_partner->m_position.y = 400.0f; }},
      {"player riding", [this] { m_player->m_carrier = m_partner; }},
      {"special view", [this] { m_host.viewTypes[0] = kViewTypeSpecial; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Builds the fixture anew, so that the change of one case does not hide the beams in the next
    // and no beam is left over.
    TearDown();
    SetUp();
    k.change();
    UpdatePartnerBeams(*m_world);
    EXPECT_FALSE(Alive(Pieces().beams[0]));
    EXPECT_FALSE(Alive(Pieces().beams[1]));
  }
}

TEST_F(SetPieceEffectsTest, FinishEffectStartsAndEnds) {
  CCharacter* target = Spawn({300.0f, 0.0f, 0.0f, 1.0f});
  ASSERT_EQ(StartSpecialFinish(*m_world, target, 500.0f, false), 1u);
  EXPECT_TRUE(Alive(Pieces().finishEffect));
  EndSpecialFinish(*m_world);
  EXPECT_EQ(Pieces().finishEffect.index, kInvalidEffectHandle.index);

  // Set by hand, since the start looks at this flag alone to decide on the effect.
  Pieces().duelLocked = 1;  // a locked duel plays no finish effect
  // Accepted although it is not a chained start: the EndSpecialFinish above released the focus
  // camera, which would otherwise refuse it.
  ASSERT_EQ(StartSpecialFinish(*m_world, target, 500.0f, false), 1u);
  EXPECT_FALSE(Alive(Pieces().finishEffect));
}

}  // namespace special_finish_test
