/*
 * Launches projectiles from one owner and checks where they start, which way they fly and how the
 * per-frame passes end, hold, sound and move them. The fixture supplies a pool of 16, installed as
 * the global manager, and one shot record that each test adjusts before launching. Most pass tests
 * set flags on the projectiles by hand and then call the pass once or twice, since several effects
 * only show on the second call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/battle/character.h"
#include "game/battle/projectile.h"

namespace projectile_pass_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

class ProjectilePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_pool.Init(16));
    g_pProjectileManager = &m_pool;
    m_owner.m_stats.flags = kCharaStatsInBattle;
    m_owner.m_stateA = kCharaStateAActive;
    m_shot.volleyCount = 1;
    m_shot.speed = 1.0f;
    m_shot.lifetime = 2.0f;
  }
  // The global must not outlive m_pool, which is destroyed with the fixture.
  void TearDown() override { g_pProjectileManager = nullptr; }

  std::vector<CProjectile*> List() const {
    std::vector<CProjectile*> out;
    for (CProjectile* p = m_owner.m_projectiles.first; p; p = p->listNext) out.push_back(p);
    return out;
  }
  // A frame looking along +x, up +y, side +z, at `at`.
  static S_FLOAT_MATRIX44 FrameAt(const S_FLOAT_VECTOR4& at) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at.x, at.y, at.z, 1}}};
  }

  CProjectileManager m_pool;
  CCharacter m_owner;
  ShotParam m_shot;
};

TEST_F(ProjectilePassTest, AimedLaunchPlacesByOffsetAndLevelsTheFrame) {
  EXPECT_EQ(SpawnAimedProjectiles(&m_owner, &m_shot, nullptr, 0, -1.0f, 0), nullptr);
  m_shot.offsetForward = 10.0f;  // forward
  m_shot.offsetUp = 2.0f;   // up
  // A frame pitched up 45 degrees: the launch is levelled unless bit 4 keeps it.
  const f32 s = std::sqrt(0.5f);
  S_FLOAT_MATRIX44 frame = {{{s, s, 0, 0}, {-s, s, 0, 0}, {0, 0, 1, 0}, {100, 0, 0, 1}}};
  CProjectile* p = SpawnAimedProjectiles(&m_owner, &m_shot, &frame, 0, -1.0f, 0);
  ASSERT_NE(p, nullptr);
  // With s = 0.7071 this is 100 + 7.07 - 1.41 = 105.66: the offsets follow the pitched frame even
  // though the direction is levelled.
  EXPECT_NEAR(p->GetPosition().x, 100.0f + 10.0f * s - 2.0f * s, 1e-4f);
  EXPECT_NEAR(p->GetPosition().y, 10.0f * s + 2.0f * s, 1e-4f);
  EXPECT_NEAR(p->direction.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p->direction.y, 0.0f, 1e-5f);
  m_shot.SetFlags(u64{1} << 4);
  p = SpawnAimedProjectiles(&m_owner, &m_shot, &frame, 0, -1.0f, 0);
  // With bit 4 set the forward row stays pitched, so y is 0.7071 instead of 0.
  EXPECT_NEAR(p->direction.y, s, 1e-5f);
}

TEST_F(ProjectilePassTest, AimTurnsAtMostFifteenDegrees) {
  CCharacter target;
  m_owner.m_engagedTarget = &target;
  m_shot.SetFlags(u64{1} << 2);
  const S_FLOAT_MATRIX44 frame = FrameAt({0, 0, 0, 1});
  struct Case {
    const char* name;
    S_FLOAT_VECTOR4 at;
    f32 expectedAngle;  // from +x, in the ground plane
  };
  const f32 k15 = 0.2617994f;
  // The first target lies 0.1 rad off +x. Its cosine, 0.995, is above the 0.966 limit, so the shot
  // goes straight at it. The second lies 90 degrees off with cosine 0, so the shot turns only 15
  // degrees, to about (0.966, 0, 0.259).
  const Case cases[] = {{"within the cone: straight at it", {100, 0, std::tan(0.1f) * 100, 1}, 0.1f},
                        {"far off: fifteen degrees", {0, 0, 100, 1}, k15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target.m_position = c.at;
    CProjectile* p = SpawnAimedProjectiles(&m_owner, &m_shot, &frame, 0, -1.0f, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(std::atan2(p->direction.z, p->direction.x), c.expectedAngle, 1e-4f);
    // Unit length within x and z alone also shows that the shot stayed level.
    EXPECT_NEAR(std::sqrt(p->direction.x * p->direction.x + p->direction.z * p->direction.z), 1.0f, 1e-5f);
  }
  // No target: the frame's forward.
  m_owner.m_engagedTarget = nullptr;
  EXPECT_NEAR(SpawnAimedProjectiles(&m_owner, &m_shot, &frame, 0, -1.0f, 0)->direction.x, 1.0f, 1e-6f);
  // At the own aim point: no limit.
  m_owner.m_shot.aimPoint = {0, 0, -50, 1};
  // The last argument selects the own aim point. It lies 90 degrees off the frame's forward, and
  // the shot still points fully at it.
  CProjectile* p = SpawnAimedProjectiles(&m_owner, &m_shot, &frame, 0, -1.0f, 1);
  EXPECT_NEAR(p->direction.z, -1.0f, 1e-5f);
}

TEST_F(ProjectilePassTest, PassEndsExpiresAndStepsBack) {
  std::vector<CProjectile*> fired;
  for (u32 i = 0; i < 4; ++i) {
    // Each one starts at its own x, so an end position tells which projectile it came from.
    fired.push_back(SpawnProjectiles(&m_owner, &m_shot, {f32(i), 0, 0, 1}, {0, 0, 1, 0}, orgl::kIdentityMatrix, 0, -1));
  }
  fired[0]->flags |= kProjectileEnding;        // ends now
  fired[1]->flags |= kProjectileHeld;         // held
  fired[1]->volumeAge = 1.0f;
  fired[2]->flags |= kProjectileGroundContact;  // ends on the ground
  m_owner.UpdateProjectiles(1.0f / 60.0f);
  // Only fired[0] was ending when the pass reached it. The ground contact on fired[2] is handled
  // after the expiry check, so it is marked now and removed by the next pass.
  EXPECT_EQ(List(), (std::vector<CProjectile*>{fired[1], fired[2], fired[3]}));
  EXPECT_EQ(m_pool.GetActiveCount(), 3u);
  EXPECT_EQ(fired[1]->flags & kProjectileHeld, 0u);
  // Rewinding a held projectile takes its volume age back by 1/6 s, from 1.0 to about 0.833, and
  // clears the held flag.
  EXPECT_NEAR(fired[1]->volumeAge, 1.0f - 0.16666667f, 1e-6f);
  EXPECT_EQ(fired[2]->flags & kProjectileEnding, kProjectileEnding);
  EXPECT_EQ(fired[2]->endPosition.x, 2.0f);
  m_owner.UpdateProjectiles(1.0f / 60.0f);
  EXPECT_EQ(List(), (std::vector<CProjectile*>{fired[1], fired[3]}));
  // The tail must still be right after a removal from the middle, because new projectiles are
  // appended there.
  EXPECT_EQ(m_owner.m_projectiles.last, fired[3]);
}

// The pass starts each handled projectile's flight sound (once: the
// sound's own flag); an ending or held one waits for a pass that handles it.
TEST_F(ProjectilePassTest, PassStartsTheFlightSoundOfEachHandledProjectile) {
  m_shot.flightSound = 0x0005;
  CProjectile* flying = SpawnProjectiles(&m_owner, &m_shot, {0, 0, 0, 1}, {0, 0, 1, 0}, orgl::kIdentityMatrix, 0, -1);
  CProjectile* held = SpawnProjectiles(&m_owner, &m_shot, {1, 0, 0, 1}, {0, 0, 1, 0}, orgl::kIdentityMatrix, 0, -1);
  ShotParam silent = m_shot;
  // 65535 leaves the shot without a flight sound, so the played bit stays clear although the pass
  // handles the projectile.
  silent.flightSound = 65535;
  CProjectile* quiet = SpawnProjectiles(&m_owner, &silent, {2, 0, 0, 1}, {0, 0, 1, 0}, orgl::kIdentityMatrix, 0, -1);
  ASSERT_TRUE(flying && held && quiet);
  held->flags |= kProjectileHeld;
  m_owner.UpdateProjectiles(1.0f / 60.0f);
  EXPECT_EQ(flying->soundPlayed & 1, 1);
  EXPECT_EQ(held->soundPlayed & 1, 0) << "a held projectile is not handled this pass";
  EXPECT_EQ(quiet->soundPlayed & 1, 0);
  // The first pass cleared the held flag, so this one handles the projectile and starts its sound.
  m_owner.UpdateProjectiles(1.0f / 60.0f);
  EXPECT_EQ(held->soundPlayed & 1, 1);
}

TEST_F(ProjectilePassTest, ForcedEndSparesOnePassOfAProjectileLaunchedUnderIt) {
  m_shot.flagsD = 1;
  // The state has to be set before the launch, because the launch is what marks the projectile as
  // fired under a forced end.
  m_owner.m_stateB = u64{1} << 24;
  CProjectile* p = SpawnProjectiles(&m_owner, &m_shot, {0, 0, 0, 1}, {0, 0, 1, 0}, orgl::kIdentityMatrix, 0, -1);
  ASSERT_NE(p->flags & kProjectileLaunchedInForcedEnd, 0u);
  // The first pass only uses up the mark. Without it the projectile would end here.
  m_owner.UpdateProjectiles(0.1f);
  EXPECT_EQ(List().size(), 1u);
  EXPECT_EQ(p->flags & kProjectileLaunchedInForcedEnd, 0u);
  m_owner.UpdateProjectiles(0.1f);  // ended and expired in one pass
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(m_pool.GetActiveCount(), 0u);
}

TEST_F(ProjectilePassTest, PreStepMovesInFramesAfterTheLaunchFrame) {
  m_shot.speed = 2.0f;  // units per 1/60 s
  CProjectile* p = SpawnProjectiles(&m_owner, &m_shot, {0, 0, 0, 1}, {0, 0, 1, 0}, orgl::kIdentityMatrix, 0, -1);
  p->SetPosition({0, 0, 0, 1});
  // The two steps differ so that the distance moved shows which one was used.
  m_owner.PreStepProjectiles(1.0f, 0.5f);
  EXPECT_EQ(p->GetPosition().z, 0.0f);  // launch frame
  m_owner.PreStepProjectiles(1.0f, 0.5f);
  // The shot lacks the pre-step bit, so the second step applies: 0.5 * 60 = 30 frames at 2 units
  // each.
  EXPECT_FLOAT_EQ(p->GetPosition().z, 60.0f);  // 30 frames of the second step
  EXPECT_EQ(p->volumeShape[0].z, 0.0f);         // previous centre
  // The projectile reads its shot record on each pre-step, so a change after the launch takes
  // effect. This bit selects the first step: 60 frames * 2 units = 120, on top of the 60 already
  // covered.
  m_shot.flagsD = 1u << 2;
  m_owner.PreStepProjectiles(1.0f, 0.5f);
  EXPECT_FLOAT_EQ(p->GetPosition().z, 180.0f);
}

}  // namespace projectile_pass_test
