/*
 * Builds a small damage world with one breakable object, gives its debris pool a made-up debris
 * set and checks what the pool does with it. The fixture owns the definitions and the set that the
 * pool reads through a pointer, so both live as long as the world. Tests spawn through the
 * fixture, then step either the whole pool or one body by hand and read the live list back.
 * Speeds, spins and fades are compared with worked-out values, so a change to a flight constant
 * shows up here.
 */
#include "game/stage/stage_debris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/stage/stage_damage_test_support.h"

namespace {

// The pool keeps the address of the set member, and the set points into defs, so a copied or moved
// fixture would leave the pool looking at the old one.
struct DebrisFixture {
  ::test::DamageWorld w;
  std::vector<StageDebrisPieceDef> defs;
  StageDebrisSet set{};

  explicit DebrisFixture(u32 pieces, u32 capacity = kStageDebrisCapacity, u32 bodies = 0xFFFFFFFFu)
      : w(Spec(capacity, bodies)) {
    for (u32 i = 0; i < pieces; ++i) {
      StageDebrisPieceDef d{};
      // Offsets run along +x in tens: piece 0 at 10, piece 1 at 20, piece 2 at 30.
      d.offset = {10.0f * static_cast<f32>(i + 1), 0.0f, 0.0f, 1.0f};
      d.parameter = {static_cast<f32>(i), 0, 0, 0};
      defs.push_back(d);
    }
    // Taken only after the last push_back, since a growing vector may move its storage. Editing a
    // definition in place later is fine.
    set = {pieces, defs.data()};
    if (w.pool) w.pool->SetDebrisSets(&set, 1);
    EXPECT_NE(w.Build(), nullptr);
  }
  static ::test::DamageWorldSpec Spec(u32 capacity, u32 bodies) {
    ::test::DamageWorldSpec s;
    s.debrisCapacity = capacity;
    s.debrisBodies = bodies;
    return s;
  }
  void Spawn(u32 mode) {
    orgl::S_FLOAT_VECTOR4 at{}, dir{0, 0, 1, 0};
    w.pool->SpawnPartDebris(w.object, 0, &at, &dir, mode);
  }
  std::vector<const StageDebrisPiece*> Live() const {
    std::vector<const StageDebrisPiece*> out;
    for (const StageDebrisPiece* p = w.pool->GetLive(); p; p = p->next) out.push_back(p);
    return out;
  }
};

TEST(StageDebris, FiveDefinitionsWithThreeFreePiecesSpawnThree) {
  DebrisFixture f(5, 3);
  f.Spawn(1);
  EXPECT_EQ(f.w.pool->GetLiveCount(), 3u);
  EXPECT_EQ(f.w.pool->GetFreeCount(), 0u);
  EXPECT_EQ(f.w.object->m_flagWord & 4u, 4u);
  // Newest first; each placed by the part's matrix, 50 units up.
  const auto live = f.Live();
  EXPECT_EQ(live[0]->number, 2);
  // The part stands at x 1000 and piece 2 has offset 30, which gives 1030.
  EXPECT_FLOAT_EQ(live[0]->world.m[3][0], 1000.0f + 30.0f);
  EXPECT_FLOAT_EQ(live[0]->world.m[3][1], 50.0f);
  EXPECT_EQ(live[0]->owner, f.w.object);
  f.Spawn(1);  // nothing left
  EXPECT_EQ(f.w.pool->GetLiveCount(), 3u);
}

TEST(StageDebris, ModeZeroPiecesStayThenFadeAfterTheirLife) {
  DebrisFixture f(2);
  f.Spawn(0);
  const auto live = f.Live();
  ASSERT_EQ(live.size(), 2u);
  const f32 x = live[0]->body->matrix.m[3][0], y = live[0]->body->matrix.m[3][1];
  f.w.pool->Update(0.25f);
  EXPECT_EQ(live[0]->fade, 1.0f);
  EXPECT_EQ(live[0]->isNew, 0u);
  // The two steps add up to 0.5 s against a life of 0.4 s, so this update takes the first fade
  // step.
  f.w.pool->Update(0.25f);  // 0.4 s are over
  EXPECT_FLOAT_EQ(live[0]->fade, 1.0f - kStageDebrisFadeStep);
  EXPECT_EQ(live[0]->body->matrix.m[3][0], x);
  EXPECT_EQ(live[0]->body->matrix.m[3][1], y);
  u32 frames = 0;
  while (f.w.pool->GetLiveCount() && frames < 100) {
    f.w.pool->Update(0.25f);
    ++frames;
  }
  // Fading goes by update, not by time: 0.97 is left after the first step, 33 steps in all leave
  // 0.01, and the 34th goes below zero and frees the pieces.
  EXPECT_EQ(frames, 33u);
  EXPECT_EQ(f.w.pool->GetFreeCount(), kStageDebrisCapacity);
}

TEST(StageDebris, APieceWithoutABodyFadesOutAtTheFirstUpdate) {
  // Three pieces share a single body, so two of them have none.
  DebrisFixture f(3, 3, 1);
  f.Spawn(1);
  ASSERT_EQ(f.w.pool->GetLiveCount(), 3u);
  f.w.pool->Update(1.0f / 60.0f);
  const auto live = f.Live();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_NE(live[0]->body, nullptr);
  EXPECT_EQ(live[0]->fade, 1.0f);
}

TEST(StageDebris, TheSharedGeneratorIsSteppedTwicePerScatteredPiece) {
  struct Case {
    u32 mode;
    u32 steps;
  };
  for (const Case c : {Case{0, 0}, Case{1, 4}, Case{2, 4}, Case{3, 0}}) {
    DebrisFixture f(2);
    // Seeded after the fixture is built, so that only the spawn's own draws are counted: two
    // pieces at two steps each make four.
    g_sharedRandomState.store(12345u);
    f.Spawn(c.mode);
    u32 expected = 12345u;
    for (u32 i = 0; i < c.steps; ++i) expected = expected * 1103515245u + 12345u;
    EXPECT_EQ(g_sharedRandomState.load(), expected) << c.mode;
    for (const StageDebrisPiece* p : f.Live()) {
      const f32 speed = Vec3Length(&p->body->velocity);
      const f32 want = c.mode == 0 ? 0.0f : (c.mode == 3 ? 300.0f : 10.0f);
      EXPECT_NEAR(speed, want, 1e-3f) << c.mode;
      if (c.mode == 1 || c.mode == 2) {
        EXPECT_EQ(p->body->velocity.y, 0.0f);
      }
      if (c.mode == 3) {
        // Outward from the part and 15 degrees up.
        EXPECT_GT(p->body->velocity.x, 0.0f);
        EXPECT_NEAR(p->body->velocity.y / p->body->velocity.x, std::tan(0.2617994f), 1e-4f);
      }
      EXPECT_FLOAT_EQ(p->body->spin, c.mode == 0 ? 0.0f : 3.14159265f / 36.0f);
    }
  }
}

TEST(StageDebris, AModeTwoPieceBelowTheTerrainReversesAndQuartersItsFall) {
  DebrisFixture f(1);
  f.Spawn(2);
  StageDebrisBody* body = f.Live()[0]->body;
  body->velocity = {4.0f, -100.0f, 0.0f, 0.0f};
  const f32 y = body->matrix.m[3][1];
  // Velocity is per frame, so a step of 1/60 moves the body by the full -100; the fall gains its 4
  // units after the move.
  StepDebrisBody(body, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(body->matrix.m[3][1], y - 100.0f);  // not lifted back
  EXPECT_FLOAT_EQ(body->velocity.y, 26.0f);            // (-100 - 4) x -0.25
  EXPECT_FLOAT_EQ(body->velocity.x, 3.0f);
  EXPECT_FLOAT_EQ(body->spin, 0.75f * 3.14159265f / 36.0f);
  // Above ground it only falls.
  body->matrix.m[3][1] = 500.0f;
  StepDebrisBody(body, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(body->velocity.y, 22.0f);
  // A zero step does nothing.
  const orgl::S_FLOAT_VECTOR4 v = body->velocity;
  StepDebrisBody(body, 0.0f);
  EXPECT_EQ(body->velocity.y, v.y);
}

// A piece spawned at its part's very centre has no outward direction.
TEST(StageDebris, AModeThreePieceAtThePartCentreStaysFinite) {
  DebrisFixture f(1);
  // Placement lifts a piece by 50 units, and this offset takes that back. Normalising the zero
  // vector that results would give NaN, which fails the comparisons below.
  f.defs[0].offset = {0.0f, -50.0f, 0.0f, 1.0f};
  f.Spawn(3);
  const StageDebrisBody* body = f.Live()[0]->body;
  EXPECT_EQ(body->velocity.x, 0.0f);
  EXPECT_EQ(body->velocity.y, 0.0f);
  EXPECT_EQ(body->velocity.z, 0.0f);
}

TEST(StageDebris, ReleaseAllEmptiesTheLiveList) {
  DebrisFixture f(4);
  f.Spawn(3);
  f.w.pool->ReleaseAll();
  EXPECT_EQ(f.w.pool->GetLiveCount(), 0u);
  EXPECT_EQ(f.w.pool->GetFreeCount(), kStageDebrisCapacity);
}

}  // namespace
