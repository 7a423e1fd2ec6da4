#include "game/ai/ai_state_melee.h"

#include <cmath>
#include <limits>

#include "engine/core/maths.h"
#include "game/ai/ai_state_field.h"
#include "game/ai/ai_state_hit_and_run.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/rules/troop_table.h"

namespace {

// The melee states over real characters, with the world's unit grid holding
// the crowds that the states count along their lanes.
class AiMelee : public ::test::AiStateTest {
 protected:
  void SetUp() override {
    AiStateTest::SetUp();
    ASSERT_TRUE(grid.Init(&env.mainHeap));
    g_pCharacterSpatialIndex = &grid;
  }
  void TearDown() override {
    g_pCharacterSpatialIndex = nullptr;
    grid.Term();
    AiStateTest::TearDown();
  }
  // The grid holds `n` characters of their own troops standing `offset`
  // beside the lane from (x, z0) to (x, z1), spread along it.
  void Crowd(u32 n, f32 x, f32 z0, f32 z1, f32 offset) {
    const orgl::S_FLOAT_VECTOR4 a{x - 6000.0f, 0.0f, z0 - 6000.0f, 1.0f}, b{x + 6000.0f, 0.0f, z1 + 6000.0f, 1.0f};
    grid.ResetHalf(0, &a, &b);
    grid.SetCurrentHalf(0);
    for (u32 i = 0; i < n; ++i) {
      CAiCommand* u = Unit(40 + i, 1, x + offset, z0 + (z1 - z0) * (static_cast<f32>(i) + 0.5f) / static_cast<f32>(n));
      SSpatialCharacterView v;
      v.character = u->character;
      v.bodyPosition = u->character->m_position;
      v.bodyRadius = 10.0f;
      grid.InsertCharacter(0, v, false);
    }
  }
  static f32 Dot2(const orgl::S_FLOAT_VECTOR4& a, f32 x, f32 z) { return a.x * x + a.z * z; }

  CCharacterSpatialIndex grid;
};

TEST_F(AiMelee, EachMeleeIdHasItsClass) {
  EXPECT_NE(dynamic_cast<CAiStateFootSoldier*>(set->table[0]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateDasher*>(set->table[2]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateStanceAttacker*>(set->table[3]), nullptr);
  EXPECT_EQ(set->table[3], set->table[7]);
  EXPECT_NE(dynamic_cast<CAiStateEvader*>(set->table[5]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateStanceFighter*>(set->table[9]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateEvader*>(set->table[39]), nullptr) << "the field evader keeps the evader's dash";
}

// Id 0 walks on only while its lane is not crowded: five units within 200 stop
// a side-0 unit's KeepMoving; another side's Approach stands nine within 500, not ten.
TEST_F(AiMelee, FootSoldierDeclinesACrowdedLane) {
  Radii(300, 600, 1000);
  struct Case {
    const char* name;
    u32 side;
    bool keepMoving;  // else Approach
    u32 crowd;
    f32 offset;
    bool goes;
  } cases[] = {
      {"side 0, four within 200", 0, true, 4, 150.0f, true},
      {"side 0, five within 200", 0, true, 5, 150.0f, false},
      {"side 0, five at 300", 0, true, 5, 300.0f, true},
      {"side 1 keeps moving in any crowd", 1, true, 12, 0.0f, true},
      {"side 1, nine within 500", 1, false, 9, 400.0f, true},
      {"side 1, ten within 500", 1, false, 10, 400.0f, false},
      {"side 0, four within 500", 0, false, 4, 400.0f, true},
      {"side 0, five within 500", 0, false, 5, 400.0f, false},
  };
  for (const Case& k : cases) {
    CAiCommand* c = Unit(0, k.side, 1000.0f, 1000.0f, 0);
    c->work.destinationPoint = {1000.0f, 0.0f, 4000.0f, 1.0f};
    c->work.destination[0] = 1000.0f;
    c->work.destination[1] = 4000.0f;
    Crowd(k.crowd, 1000.0f, 1500.0f, 3500.0f, k.offset);
    CAiState* s = Bound(c);
    const bool went = k.keepMoving ? s->KeepMoving() : s->Approach();
    EXPECT_EQ(went, k.goes) << k.name;
    EXPECT_EQ(c->work.code, k.goes ? eAC_MOVING : eAC_IDLE) << k.name;
    if (k.goes) {
      EXPECT_NEAR(c->input.direction.z, 1.0f, 1e-5f) << k.name;
    }
    for (u32 i = 0; i <= k.crowd; ++i) {
      CAiCommand* u = i < k.crowd ? g_pTroopTable->Get(40 + i)->firstCommand : c;
      ReleaseAiCommand(g_pAiCommandTable, u, 0, 0);
    }
  }
}

// Id 9 takes its stance against a target ahead and strikes from it now and
// then, at most once a think and only while the stance countdown runs.
TEST_F(AiMelee, StanceFighterStrikesFromItsStanceWhileItLasts) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 9);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1200.0f);
  c->character->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  CAiState* s = Bound(c);
  auto* fighter = dynamic_cast<CAiStateStanceFighter*>(s);
  ASSERT_NE(fighter, nullptr);
  s->SetTarget(enemy);
  c->work.rangeMode = 0;
  ASSERT_TRUE(fighter->IsTargetAhead());
  ASSERT_TRUE(s->SpecialMove());
  EXPECT_EQ(c->input.latched, kAiInputStanceMove);
  EXPECT_TRUE(c->Has(ai_bits::kStanceTaken));
  EXPECT_EQ(c->work.countdown, 10.0f);
  EXPECT_FALSE(s->SpecialMove()) << "the stance is taken once";

  u32 strikes = 0;
  for (int think = 0; think < 200; ++think) {
    ClearInput(&c->input);
    c->input.direction = {0.0f, 0.0f, 1.0f, 0.0f};
    EXPECT_FALSE(s->CanAct());
    if (c->input.held & kAiInputStanceStrike) {
      ++strikes;
      EXPECT_FALSE(s->HasInputDirection());
      EXPECT_EQ(c->input.latched, 0u) << "the strike is held, not latched";
    }
  }
  EXPECT_GT(strikes, 5u);
  EXPECT_LT(strikes, 50u) << "a ten percent roll a think";
  EXPECT_TRUE(s->OverrideRoute()) << "no walking in the stance";
  EXPECT_FALSE(c->Has(ai_bits::kStanceTaken)) << "its Idle leaves the stance";

  ASSERT_TRUE(s->SpecialMove());
  c->troop->orderMode = 3;
  for (int think = 0; think < 50; ++think) {
    ClearInput(&c->input);
    EXPECT_FALSE(s->CanAct());
    EXPECT_EQ(c->input.held & kAiInputStanceStrike, 0u) << "never in order mode 3";
    if (!c->Has(ai_bits::kStanceTaken)) break;
  }
  EXPECT_FALSE(c->Has(ai_bits::kStanceTaken)) << "out of order: the stance is left";
  EXPECT_EQ(c->input.latched, kAiInputStanceMove);
  c->troop->orderMode = 0;

  ASSERT_TRUE(s->SpecialMove());
  c->work.countdown = 0.0f;
  ClearInput(&c->input);
  EXPECT_FALSE(s->CanAct());
  EXPECT_EQ(c->input.held & kAiInputStanceStrike, 0u) << "the stance ran its time";
  EXPECT_EQ(c->input.latched, kAiInputStanceMove);
  EXPECT_FALSE(c->Has(ai_bits::kStanceTaken));

  enemy->character->m_position = {1000.0f, 0.0f, 800.0f, 1.0f};
  EXPECT_FALSE(fighter->IsTargetAhead()) << "behind";
  EXPECT_FALSE(s->SpecialMove());

  c->character->m_guardCounter = 0;
  s->Decide();
  EXPECT_EQ(c->stateId, 0u) << "out of guard points it becomes a foot soldier";
  EXPECT_EQ(set->StateFor(c), set->table[0]);
}

// Id 2 dashes down a lane with at most two units near it; three prevent it.
TEST_F(AiMelee, DasherDashesOnlyDownAFreeLane) {
  Radii(300, 600, 1000);
  struct Case {
    u32 crowd;
    bool statsBit0;
    bool dashes;
  } cases[] = {{2, true, true}, {3, true, false}, {0, false, false}};
  for (const Case& k : cases) {
    CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 2);
    c->work.destinationPoint = {1000.0f, 0.0f, 3000.0f, 1.0f};
    c->character->m_stats.flags = k.statsBit0 ? 1u : 0u;
    Crowd(k.crowd, 1000.0f, 1500.0f, 2500.0f, 80.0f);
    auto* dasher = dynamic_cast<CAiStateDasher*>(Bound(c));
    ASSERT_NE(dasher, nullptr);
    EXPECT_EQ(dasher->TryDash(), k.dashes) << k.crowd;
    EXPECT_EQ(c->input.latched, k.dashes ? kAiInputStanceMove : 0u) << k.crowd;
    EXPECT_EQ(c->Has(ai_bits::kCombo), k.dashes);
    EXPECT_EQ(c->work.code, k.dashes ? eAC_ENGAGED : eAC_IDLE);
    for (u32 i = 0; i <= k.crowd; ++i) {
      CAiCommand* u = i < k.crowd ? g_pTroopTable->Get(40 + i)->firstCommand : c;
      ReleaseAiCommand(g_pAiCommandTable, u, 0, 0);
    }
  }
}

// Id 2's engagement: guard and back off, leap once 500 away, then attack.
TEST_F(AiMelee, DasherBacksOffLeapsAndAttacks) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 2);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1200.0f);
  c->work.destinationPoint = {1000.0f, 0.0f, 1200.0f, 1.0f};
  rowA[0][0] = 5;  // every draw below byte 0 + byte 1
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  ASSERT_TRUE(s->Engage());
  EXPECT_EQ(c->input.latched, kAiInputGuard);
  EXPECT_NEAR(c->input.direction.z, -1.0f, 1e-5f) << "away from the destination";
  EXPECT_TRUE(c->Has(ai_bits::kBackOff | ai_bits::kCombo2));
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(c->input.latched, kAiInputGuard) << "still nearer than 500";
  c->character->m_position.z = 600.0f;
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(c->input.latched, kAiInputJump) << "the leap";
  EXPECT_FALSE(c->Has(ai_bits::kBackOff));
  EXPECT_GE(c->work.countdown, 10.0f / 30.0f);
  EXPECT_LE(c->work.countdown, 20.0f / 30.0f);
  c->work.countdown = 0.0f;
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(c->input.latched, kAiInputAttack);
  EXPECT_EQ(c->work.code, eAC_IDLE);
}

// Ids 3 and 7 attack whatever their stance, never jump, and press again while
// the attack lasts and the target is beyond the near radius.
TEST_F(AiMelee, StanceAttackerPressesAgainWhileItsAttackLasts) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 7);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1500.0f);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  EXPECT_FALSE(s->TryJumpAttack());
  EXPECT_FALSE(s->TryMountedTargetAttack());
  ASSERT_TRUE(s->TryStanceAttack()) << "stance code 0";
  EXPECT_EQ(c->input.latched, kAiInputAttack);
  EXPECT_TRUE(c->Has(ai_bits::kCombo));
  c->work.rangeMode = 1;
  c->character->m_stateA |= kCharaStateAAttackState;
  ClearInput(&c->input);
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(c->input.latched, kAiInputAttack) << "pressed again";
  c->work.rangeMode = 0;
  ClearInput(&c->input);
  s->ContinueAction();
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_EQ(c->work.code, eAC_IDLE) << "in reach: Idle";

  ASSERT_TRUE(s->SpecialMove());
  EXPECT_EQ(c->input.latched, kAiInputStanceMove);
  EXPECT_EQ(c->work.code, eAC_ENGAGED);
  CAiCommand* h = Unit(2, 1, 0.0f, 0.0f, 4);
  CAiState* hr = Bound(h);
  ASSERT_TRUE(hr->SpecialMove()) << "the hit-and-run state's special move is the same";
  EXPECT_EQ(h->input.latched, kAiInputStanceMove);
  EXPECT_EQ(h->work.code, eAC_ENGAGED);
}

// Id 5 (and 39, which keeps its dash) evades: the first angle of -45, 0, +45
// whose point is the officer's destination wins without a draw; with no free
// point it sidesteps at 45 degrees toward the target.
TEST_F(AiMelee, EvaderDashesAwayByTheFirstFittingAngle) {
  Radii(300, 600, 1000);
  for (u32 id : {5u, 39u}) {
    for (int variant = 0; variant < 3; ++variant) {
      CAiCommand* c = Unit(0, 1, 5000.0f, 5000.0f, id);
      CAiCommand* enemy = Unit(1, 0, 5000.0f, 4800.0f);  // the way away is +z
      CAiState* s = Bound(c);
      s->SetTarget(enemy);
      auto* evader = dynamic_cast<CAiStateEvader*>(s);
      ASSERT_NE(evader, nullptr);
      const f32 h = 500.0f * 0.70710677f;
      COfficer* o = c->troop->officer;
      ::test::FakeAiStage().cellHasArea = nullptr;
      if (variant == 0) {  // the +45 point (turned toward +x)
        o->destX = 5000.0f + h;
        o->destZ = 5000.0f + h;
      } else if (variant == 1) {  // the straight point: 0 comes before +45
        o->destX = 5000.0f;
        o->destZ = 5500.0f;
      } else {  // nothing is free
        ::test::FakeAiStage().cellHasArea = [](f32, f32) { return true; };
      }
      const u32 before = g_sharedRandomState;
      evader->Evade();
      EXPECT_EQ(c->input.latched, kAiInputStanceMove) << id << "/" << variant;
      EXPECT_EQ(c->work.code, eAC_MOVING);
      const orgl::S_FLOAT_VECTOR4 d = c->input.direction;
      if (variant == 0) {
        EXPECT_NEAR(d.x, 0.70710677f, 1e-4f) << id;
        EXPECT_NEAR(d.z, 0.70710677f, 1e-4f) << id;
      } else if (variant == 1) {
        EXPECT_NEAR(d.z, 1.0f, 1e-5f) << id;
      } else {
        EXPECT_NEAR(Dot2(d, 0.0f, -1.0f), 0.70710677f, 1e-4f) << id << ": 45 degrees toward the target";
      }
      u32 expected = before * 1103515245u + 12345u;
      if (variant == 2) expected = expected * 1103515245u + 12345u;  // the side's draw
      EXPECT_EQ(g_sharedRandomState.load(), expected) << id << "/" << variant << ": only the countdown draws";
      EXPECT_GE(c->work.countdown, 80.0f / 60.0f);
      EXPECT_LE(c->work.countdown, 136.0f / 60.0f);
      o->destX = o->destZ = 0.0f;
      ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
      ReleaseAiCommand(g_pAiCommandTable, enemy, 0, 0);
    }
  }
}

// The evader's Decide looks for a strong enemy troop near it and dashes away
// within the middle radius; beyond it, or inside an area, it walks on.
TEST_F(AiMelee, EvaderPicksTheStrongestNearEnemyAndEvades) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 5000.0f, 5000.0f, 5);
  CAiCommand* weak = Unit(1, 0, 5000.0f, 4900.0f);
  CAiCommand* strong = Unit(2, 0, 5000.0f, 4800.0f);
  CAiCommand* idle = Unit(3, 0, 5000.0f, 4950.0f);
  weak->troop->rank = 2;
  strong->troop->rank = 1;
  idle->troop->rank = 0;
  weak->troop->target = strong->troop->target = c->troop;  // the third aims elsewhere
  for (CTroop* t : {c->troop, weak->troop, strong->troop, idle->troop}) AddToActiveList(g_pTroopTable, t);
  c->troop->destX = 9000.0f;
  c->troop->destZ = 9000.0f;
  CAiState* s = Bound(c);
  s->Decide();
  EXPECT_EQ(c->work.target, strong) << "rank 1 beats rank 2; one aiming elsewhere is no candidate";
  EXPECT_EQ(c->input.latched, kAiInputStanceMove);
  EXPECT_GT(c->work.countdown, 0.0f);
  s->Decide();
  EXPECT_EQ(c->input.latched, kAiInputStanceMove) << "nothing while the countdown runs";

  c->work.countdown = 0.0f;
  strong->character->m_position.z = 4200.0f;  // beyond the middle radius
  weak->character->m_position.z = 4200.0f;
  s->Decide();
  EXPECT_EQ(c->work.target, nullptr);
  EXPECT_EQ(c->work.code, eAC_MOVING) << "walks to its destination";
}

// A position or facing that is not a number holds the state for the frame.
TEST_F(AiMelee, NotANumberHoldsTheState) {
  Radii(300, 600, 1000);
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  for (u32 id : {0u, 2u, 5u, 9u}) {
    CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, id);
    c->troop->orderMode = 3;
    c->troop->destX = 3000.0f;
    c->troop->destZ = 3000.0f;
    c->character->m_position.x = nan;
    c->input.latched = kAiInputAttack;
    CAiState* s = Bound(c);
    CAiStateSet::BeginThink(s);
    EXPECT_EQ(c->input.latched, 0u) << id;
    EXPECT_FALSE(s->HasInputDirection()) << id;
    EXPECT_FALSE(AiPointIsSet(c->work.waypoint[0], c->work.waypoint[1])) << id;
    c->character->m_position.x = 1000.0f;
    c->character->m_facing = {nan, 0.0f, 1.0f, 0.0f};
    s->Update(1.0f / 60.0f);
    EXPECT_FALSE(s->HasInputDirection()) << id;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
  }
}

}  // namespace
