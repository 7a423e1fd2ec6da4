// The fighting states over real characters and the seeded generator: the
// skirmisher, object operator, fighter, shooter, ranged fighter, mounted and
// companion states, checked by the input record they write.
#include <cmath>

#include "engine/core/maths.h"
#include "game/ai/ai_state_fighter.h"
#include "game/ai/ai_state_ranged.h"
#include "game/ai/ai_state_skirmisher.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_test_support.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_test_support.h"

namespace {

constexpr f32 kDegree = 0.017453292f;

// The stage entry the object operator's tests use: a strip at x 5100-5300,
// z 5100-5900, whose zones lie on its +x side (side code 0, facing -x):
// zone 0 at x 5300-5600, zone 1 at 5600-5750, zone 2 at 5750-6000.
struct SStageFixture {
  bool hasEntry = true;
  bool laneBlocked = false;  // the straight way with clearance 5 is blocked
  bool specialStance = false;
};
SStageFixture* g_stage = nullptr;

class AiFighting : public ::test::AiStateTest {
 protected:
  void SetUp() override {
    AiStateTest::SetUp();
    g_stage = &stage;
    ::test::FakeAiStage().stageEntryRect = [](u32 entry, SEntryRect* rect) {
      if (!g_stage->hasEntry || entry != 3) return false;
      *rect = SEntryRect{5100.0f, 5100.0f, 5300.0f, 5900.0f};
      return true;
    };
    ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&, f32 clearance) {
      return !(g_stage->laneBlocked && clearance == 5.0f);
    };
    ::test::FakeAiCharacters().isInSpecialStance = [](const CCharacter*) { return g_stage->specialStance; };
    g_BattleGlobals.difficulty = 1;
  }
  void TearDown() override {
    g_stage = nullptr;
    AiStateTest::TearDown();
  }
  static void Face(CAiCommand* c, f32 x, f32 z) { c->character->m_facing = {x, 0.0f, z, 0.0f}; }
  static void Destination(CAiCommand* c, f32 x, f32 z) {
    c->work.destinationPoint = {x, 0.0f, z, 1.0f};
    c->work.destination[0] = x;
    c->work.destination[1] = z;
  }
  static f32 Heading(const orgl::S_FLOAT_VECTOR4& v) { return std::atan2(v.x, v.z); }
  static bool Circles(const CAiCommand* c) { return c->Has(ai_bits::kCircle); }

  SStageFixture stage;
};

TEST_F(AiFighting, EachFightingIdHasItsClass) {
  EXPECT_NE(dynamic_cast<CAiStateShooter*>(set->table[1]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateSkirmisher*>(set->table[6]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateRangedFighter*>(set->table[8]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateFighter*>(set->table[10]), nullptr);
  EXPECT_EQ(set->table[10], set->table[11]) << "one object serves both ids";
  EXPECT_NE(dynamic_cast<CAiStateMounted*>(set->table[12]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateObjectOperator*>(set->table[22]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateStanceAttacker*>(set->table[22]), nullptr) << "keeps the stance attacker's attacks";
  EXPECT_NE(dynamic_cast<CAiStateCompanion*>(set->table[23]), nullptr);

  // A mounted character without a mounted formation takes the mounted state;
  // a kind-A command the companion state, whatever its ids.
  Radii(300, 600, 1000);
  CAiCommand* rider = Unit(0, 1, 1000.0f, 1000.0f, 0);
  CAiCommand* horse = Unit(1, 1, 1000.0f, 1000.0f, 0);
  rider->character->m_stateA |= kCharaStateAMounted;
  rider->character->m_shot.mount = horse->character;
  EXPECT_EQ(Bound(rider), set->table[12]);
  CAiCommand* kindA = Unit(2, 1, 0.0f, 0.0f, 9);
  kindA->flags |= eACF_KIND_A;
  EXPECT_EQ(set->SelectState(kindA), set->table[23]);
}

// Every fighting state through the frame's own passes (think, then update)
// against an enemy player that closes in: the direction stays a unit ground
// vector or zero and only the pad's bits are pressed.
TEST_F(AiFighting, EveryFightingStateRunsTheFramePasses) {
  Radii(300, 600, 1000);
  constexpr u32 kPadBits = kAiInputAttack | kAiInputCharge | kAiInputJump | kAiInputSpecial | kAiInputGuard |
                           kAiInputStanceMove | kAiInputStanceStrike | kAiInputAim | kAiInputWalk;
  for (u32 i = 0; i < 7; ++i) rowA[0][i] = 10;
  rowB[0][7] = 50;
  for (u32 id : {1u, 6u, 8u, 10u, 11u, 12u, 22u, 23u}) {
    CAiCommand* c = Unit(0, 1, 5700.0f, 5500.0f, id);
    CAiCommand* player = Unit(1, 0, 5700.0f, 7000.0f);
    player->flags |= eACF_PLAYER1;
    c->troop->officer->stageObject = 3;
    c->troop->target = player->troop;
    c->troop->orderMode = 2;
    Face(c, -1.0f, 0.0f);  // the object operator stands in zone 1 facing its entry
    if (id == 23) {
      c->flags |= eACF_KIND_A | 0x80 | ai_bits::kFollowing;
      set->StateFor(c)->SetTarget(player);
    }
    u32 pressed = 0;
    bool moved = false;
    for (int frame = 0; frame < 240; ++frame) {
      player->character->m_position.z -= 5.0f;
      if (frame % 3 == 0) {
        ASSERT_TRUE(set->ThinkCommand(c, nullptr)) << id;
      }
      CAiState* s = set->StateFor(c);
      ASSERT_NE(s, nullptr);
      s->Update(1.0f / 60.0f);
      const orgl::S_FLOAT_VECTOR4 d = c->input.direction;
      const f32 len = d.x * d.x + d.z * d.z;
      ASSERT_TRUE(len == 0.0f || std::fabs(len - 1.0f) < 1e-4f) << id << " frame " << frame;
      ASSERT_EQ(c->input.held & ~kPadBits, 0u) << id;
      pressed |= c->input.held;
      moved = moved || len != 0.0f;
    }
    EXPECT_TRUE(pressed != 0 || moved) << id << ": it did something";
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    ReleaseAiCommand(g_pAiCommandTable, player, 0, 0);
  }
}

// ---- skirmisher

// A bytes 0-3 all 0 draw 0, which is not below byte 0: near a player target
// it always falls back, at middle and far range it idles; out of reach it
// only idles.
TEST_F(AiFighting, SkirmisherWithoutWeightsFallsBackNearAndIdlesFurther) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 6);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1200.0f);
  player->flags |= eACF_PLAYER1;
  CAiState* s = Bound(c);
  s->SetTarget(player);
  bool turned[3] = {};
  for (int i = 0; i < 60; ++i) {
    ClearInput(&c->input);
    c->flags &= ~ai_bits::kFallingBack;
    c->work.rangeMode = 0;
    s->Think();
    ASSERT_TRUE(c->Has(ai_bits::kFallingBack)) << i;
    EXPECT_EQ(c->work.code, eAC_MOVING);
    EXPECT_EQ(c->input.latched, 0u);
    EXPECT_GE(c->work.countdown, 80.0f / 60.0f - 1e-6f);
    EXPECT_LE(c->work.countdown, 136.0f / 60.0f + 1e-6f);
    // Away from the target (heading pi), turned by -45, 0 or +45 degrees.
    f32 turn = Heading(c->input.direction) - orgl::trig::kPi;
    if (turn < -orgl::trig::kPi) turn += 2.0f * orgl::trig::kPi;
    const i32 k = static_cast<i32>(std::lround(turn / (45.0f * kDegree)));
    ASSERT_GE(k, -1);
    ASSERT_LE(k, 1);
    EXPECT_NEAR(turn, static_cast<f32>(k) * 45.0f * kDegree, 1e-4f);
    turned[k + 1] = true;
  }
  EXPECT_TRUE(turned[0] && turned[1] && turned[2]) << "all three turns are drawn";

  for (u32 mode : {1u, 2u, 3u}) {
    c->flags &= ~ai_bits::kFallingBack;
    c->input.latched = kAiInputGuard;
    c->work.rangeMode = mode;
    s->Think();
    EXPECT_EQ(c->input.latched, 0u) << mode;
    EXPECT_FALSE(s->HasInputDirection()) << mode;
    EXPECT_EQ(c->work.code, eAC_IDLE) << mode;
    EXPECT_FALSE(c->Has(ai_bits::kFallingBack | ai_bits::kCircle)) << mode;
  }
  // Out of reach it idles even with weights that would make it act.
  rowA[0][0] = 10;
  c->work.rangeMode = 3;
  s->Think();
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_EQ(c->work.code, eAC_IDLE);
}

// Falling back ends in the stance move once it faces the target within 3
// degrees; the move is held for its 5 s and released after.
TEST_F(AiFighting, SkirmisherTakesTheStanceMoveOnlyFacingItsTarget) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 6);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1500.0f);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  c->work.rangeMode = 1;
  c->flags |= ai_bits::kFallingBack;
  Face(c, std::sin(4.0f * kDegree), std::cos(4.0f * kDegree));
  s->Think();
  EXPECT_EQ(c->work.code, eAC_IDLE) << "4 degrees off: no stance move";
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_TRUE(c->Has(ai_bits::kFallingBack));

  Face(c, std::sin(2.0f * kDegree), std::cos(2.0f * kDegree));
  s->Think();
  EXPECT_EQ(c->work.code, eAC_ENGAGED);
  EXPECT_EQ(c->input.latched, kAiInputStanceMove);
  EXPECT_TRUE(c->Has(ai_bits::kCombo));
  EXPECT_FALSE(c->Has(ai_bits::kFallingBack));
  EXPECT_EQ(c->work.countdown, 5.0f);

  ClearInput(&c->input);
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(c->input.latched, kAiInputStanceMove) << "held again while the countdown runs";
  c->work.countdown = 0.0f;
  ASSERT_TRUE(s->ContinueAction());
  EXPECT_EQ(c->input.latched & kAiInputStanceMove, 0u);
  EXPECT_EQ(c->input.held, 0u);
  EXPECT_FALSE(c->Has(ai_bits::kCombo));
}

// Its guard circles (bit 25 or 26) and never evades; its middle-range guard
// branch covers draws from byte 0 up to byte 1 + byte 2.
TEST_F(AiFighting, SkirmisherGuardsAndCirclesWithoutEvading) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 6);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1500.0f);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  rowA[0][1] = 5;
  rowA[0][2] = 5;
  rowB[0][7] = 0;  // the base's guard would evade every time
  u32 sides[2] = {};
  for (int i = 0; i < 40; ++i) {
    ClearInput(&c->input);
    c->SetCommand(eAC_IDLE);
    c->work.rangeMode = 2;
    s->Think();
    ASSERT_EQ(c->input.latched, kAiInputGuard) << i;
    EXPECT_EQ(c->work.code, eAC_ENGAGED);
    EXPECT_FALSE(c->Has(ai_bits::kEvade));
    ASSERT_TRUE(Circles(c));
    const bool a = c->Has(ai_bits::kCircleSideA), b = c->Has(ai_bits::kCircleSideB);
    EXPECT_NE(a, b);
    ++sides[b ? 1 : 0];
    EXPECT_GE(c->work.countdown, 1.0f - 1e-6f);
    EXPECT_LE(c->work.countdown, 74.0f / 60.0f + 1e-6f);
  }
  EXPECT_GT(sides[0], 0u);
  EXPECT_GT(sides[1], 0u);

  // Byte 0 at 10 and bytes 1 + 2 at 10: the guard branch is empty.
  rowA[0][0] = 10;
  rowA[0][1] = 5;
  rowA[0][2] = 5;
  rowA[0][3] = 10;
  for (int i = 0; i < 40; ++i) {
    ClearInput(&c->input);
    c->SetCommand(eAC_IDLE);
    c->flags &= ~ai_bits::kFallingBack;
    c->work.rangeMode = 1;
    Face(c, 1.0f, 0.0f);  // no stance move either: it faces away
    s->Think();
    EXPECT_NE(c->input.latched, kAiInputGuard) << i;
  }
}

// ---- object operator

// Zone 0 steps back along the entry's side facing, zone 2 forward, zone 1
// stops; the strike (0x20000) is pressed every 6 s.
TEST_F(AiFighting, ObjectOperatorStepsIntoTheMiddleZone) {
  Radii(300, 600, 1000);
  struct Case {
    const char* name;
    f32 x;
    f32 stepX;  // the direction's x while operating; 0: stands
  } cases[] = {{"zone 0 steps back", 5450.0f, 1.0f}, {"zone 1 stops", 5700.0f, 0.0f}, {"zone 2 steps forward", 5850.0f, -1.0f}};
  for (const Case& k : cases) {
    CAiCommand* c = Unit(0, 1, k.x, 5500.0f, 22);
    c->troop->officer->stageObject = 3;
    Face(c, -1.0f, 0.0f);
    c->flags |= ai_bits::kOperatorAtPoint | ai_bits::kAimed;
    auto* s = dynamic_cast<CAiStateObjectOperator*>(Bound(c));
    ASSERT_NE(s, nullptr);
    s->Decide();
    EXPECT_EQ(c->work.code, eAC_ENGAGED) << k.name;
    EXPECT_EQ(c->input.held, kAiInputStanceStrike) << k.name;
    EXPECT_EQ(c->input.latched, 0u) << k.name << ": the strike is held, not latched";
    EXPECT_EQ(c->work.countdown, 6.0f);
    EXPECT_TRUE(c->Has(ai_bits::kOperating));

    s->Decide();  // operating: the step of its zone, guarding
    if (k.stepX != 0.0f) {
      EXPECT_NEAR(c->input.direction.x, k.stepX, 1e-5f) << k.name;
      EXPECT_EQ(c->input.latched, kAiInputGuard) << k.name;
      EXPECT_EQ(c->input.held & kAiInputStanceStrike, 0u) << k.name;
      EXPECT_TRUE(c->Has(ai_bits::kOperating));
    } else {
      EXPECT_FALSE(s->HasInputDirection()) << k.name;
      EXPECT_EQ(c->input.latched & kAiInputGuard, 0u) << k.name;
      EXPECT_FALSE(c->Has(ai_bits::kOperating)) << k.name;
    }
    // The countdown runs out: it strikes again.
    c->work.countdown = 0.0f;
    s->Decide();
    EXPECT_EQ(c->input.held & kAiInputStanceStrike, kAiInputStanceStrike) << k.name;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
  }
}

// Walks to a stand point in zone 1, stops there, turns to the entry's side
// facing, then operates; turned away again it walks and turns once more.
TEST_F(AiFighting, ObjectOperatorWalksToItsStandPointAndTurns) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 8000.0f, 5500.0f, 22);
  COfficer* o = c->troop->officer;
  o->stageObject = 3;
  o->destX = 8000.0f;
  o->destZ = 5500.0f;
  c->troop->liveX = 8000.0f;
  c->troop->liveZ = 5500.0f;
  auto* s = dynamic_cast<CAiStateObjectOperator*>(Bound(c));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetObjectZone(), CAiStateObjectOperator::kZoneNone);
  s->Decide();
  ASSERT_TRUE(c->Has(ai_bits::kOperatorWalking));
  const f32 dx = c->work.destination[0], dz = c->work.destination[1];
  EXPECT_GE(dx, 5600.0f + 150.0f / 12.0f - 1e-3f);
  EXPECT_LE(dx, 5600.0f + 150.0f * 10.0f / 12.0f + 1e-3f);
  EXPECT_GE(dz, 5100.0f + 800.0f / 12.0f - 1e-3f);
  EXPECT_LE(dz, 5100.0f + 800.0f * 10.0f / 12.0f + 1e-3f);
  EXPECT_TRUE(c->Has(ai_bits::kReplan)) << "far from the former destination";

  s->Decide();
  EXPECT_EQ(c->work.code, eAC_MOVING) << "walks while outside the zones";
  EXPECT_LT(c->input.direction.x, 0.0f);

  c->character->m_position = c->character->m_groundPosition = {dx, 0.0f, dz, 1.0f};
  s->Decide();
  EXPECT_TRUE(c->Has(ai_bits::kOperatorAtPoint));
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_FALSE(s->HasInputDirection());

  Face(c, 0.0f, 1.0f);
  s->FaceTarget(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestFacing[0], -1.0f) << "turns toward the entry";
  EXPECT_EQ(c->character->m_requestFacing[1], 0.0f);
  EXPECT_FALSE(c->Has(ai_bits::kAimed));
  Face(c, -1.0f, 0.0f);
  s->FaceTarget(1.0f / 60.0f);
  EXPECT_TRUE(c->Has(ai_bits::kAimed));
  s->Decide();
  EXPECT_TRUE(c->Has(ai_bits::kOperating));
  EXPECT_EQ(c->input.held, kAiInputStanceStrike);

  // Turned away: it walks and turns again.
  c->work.countdown = 0.0f;
  Face(c, 0.0f, 1.0f);
  s->Decide();
  EXPECT_FALSE(c->Has(ai_bits::kOperatorAtPoint | ai_bits::kAimed));
}

// An object that disappears from the stage makes the operator idle and its
// officer forget the object for good.
TEST_F(AiFighting, ObjectOperatorForgetsAVanishedObject) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 5450.0f, 5500.0f, 22);
  COfficer* o = c->troop->officer;
  o->stageObject = 3;
  c->flags |= ai_bits::kOperatorAtPoint | ai_bits::kAimed | ai_bits::kOperatorWalking;
  c->input.latched = kAiInputGuard;
  stage.hasEntry = false;
  CAiState* s = Bound(c);
  s->Decide();
  EXPECT_EQ(o->stageObject, kOfficerStageObjectNone);
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_FALSE(c->Has(ai_bits::kOperatorAtPoint | ai_bits::kAimed | ai_bits::kOperatorWalking | ai_bits::kOperating));
}

// With an object, a target in range mode 1 or beyond is dropped; one in range
// mode 0 is fought.
TEST_F(AiFighting, ObjectOperatorFightsOnlyNearTargets) {
  Radii(300, 600, 1000);
  for (u32 mode : {0u, 1u, 2u, 3u}) {
    CAiCommand* c = Unit(0, 1, 5450.0f, 5500.0f, 22);
    CAiCommand* player = Unit(1, 0, 5450.0f, 5600.0f);
    player->flags |= eACF_PLAYER1;
    c->troop->officer->stageObject = 3;
    rowA[0][0] = 10;  // ThinkNear's weights: attack
    CAiState* s = Bound(c);
    s->SetTarget(player);
    c->work.rangeMode = mode;
    s->Think();
    if (mode == 0) {
      EXPECT_EQ(c->work.target, player);
      EXPECT_EQ(c->input.latched, kAiInputAttack);
      EXPECT_EQ(c->work.code, eAC_ENGAGED);
    } else {
      EXPECT_EQ(c->work.target, nullptr) << mode;
      EXPECT_EQ(c->input.latched, 0u) << mode;
    }
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    ReleaseAiCommand(g_pAiCommandTable, player, 0, 0);
  }
}

// ---- fighter

// Its charge answers false: the charge branch of the attack choice falls
// back to the plain attack.
TEST_F(AiFighting, FighterChargeBranchFallsBackToTheAttack) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1100.0f);
  rowA[0][5] = 10;  // every draw takes the charge branch
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  for (int i = 0; i < 10; ++i) {
    ClearInput(&c->input);
    ASSERT_TRUE(s->ChooseAttack());
    EXPECT_EQ(c->input.latched, kAiInputAttack) << i;
  }
  EXPECT_FALSE(s->ChargeAttack());
}

// The hit-stun escape: level B 0 escapes only once 60 x timer exceeds 45;
// level B 29 may escape from the first frame. An escape jumps away or aside.
TEST_F(AiFighting, FighterEscapesHitStunByLevelAndTime) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1100.0f);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  CCharacter* ch = c->character;
  StartAction(ch, 1030, 0, 0, 7);  // thrown: motion mode 7
  ch->m_stateC |= 1u;  // being hit (after the start, which takes the record's flags)
  const f32 frame = 1.0f / 60.0f;

  c->levelB = 0;
  ASSERT_EQ(c->GetLevelB(), 0u);
  for (int trial = 0; trial < 20; ++trial) {
    c->work.classTimer = 0.0f;
    int escapedAt = -1;
    for (int f = 1; f <= 400 && escapedAt < 0; ++f) {
      ClearInput(&c->input);
      if (s->UpdateWhileHit(frame)) escapedAt = f;
    }
    ASSERT_GT(escapedAt, 45) << "no escape while 60 x timer is 45 or less";
    EXPECT_EQ(c->input.latched, kAiInputJump);
    // Away (-z) or to a side (x), never toward the target.
    EXPECT_LT(c->input.direction.z, 1e-4f);
  }

  c->levelB = 29;
  u32 firstFrame = 0;
  for (int trial = 0; trial < 400; ++trial) {
    c->work.classTimer = 0.0f;
    if (s->UpdateWhileHit(frame)) ++firstFrame;
  }
  EXPECT_GT(firstFrame, 0u) << "14.5 - 7.3: a chance from the first frame";
  EXPECT_LT(firstFrame, 80u);

  // Posture neither 7 nor 24, or not hit at all: the timer returns to 0.
  c->work.classTimer = 1.0f;
  StartAction(ch, 1031, 0, 0, 3);
  ch->m_stateC |= 1u;
  EXPECT_FALSE(s->UpdateWhileHit(frame));
  EXPECT_EQ(c->work.classTimer, 0.0f);
  StartAction(ch, 1032, 0, 0, 24);  // not hit any more
  c->work.classTimer = 1.0f;
  EXPECT_FALSE(s->UpdateWhileHit(frame));
  EXPECT_EQ(c->work.classTimer, 0.0f);
}

// Difficulty 0: no air jump, no special on a locked target, no special combo;
// difficulty 1 with the same set-up does each of them.
TEST_F(AiFighting, FighterDifficultyZeroNeverJumpsNorUsesSpecials) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1100.0f);
  player->flags |= eACF_PLAYER1;
  c->flags |= eACF_NAMED;
  c->troop->rank = 1;
  c->levelA = 29;
  CCharacter* ch = c->character;
  StartAction(ch, 5, 2);  // action class 2: in the air
  ch->m_stats.flags |= kCharaStatsPlayerSetUp;
  ch->m_stats.gauge2.max = ch->m_stats.gauge2.value = 2000.0f;  // tension 2000: chance 100
  ch->m_stats.gauge1.value = 1000.0f;
  stage.specialStance = true;
  auto* s = dynamic_cast<CAiStateFighter*>(Bound(c));
  ASSERT_NE(s, nullptr);
  s->SetTarget(player);
  c->work.rangeMode = 0;
  for (u32 difficulty : {0u, 1u}) {
    g_BattleGlobals.difficulty = difficulty;
    const bool may = difficulty > 0;
    ClearInput(&c->input);
    EXPECT_EQ(s->TryAirJump(), may) << difficulty;
    EXPECT_EQ(c->input.latched, may ? kAiInputJump : 0u);
    EXPECT_EQ(s->MayUseSpecial(), may);
    StartAction(ch, 0);  // class 0: accepts input for the combo
    ClearInput(&c->input);
    EXPECT_EQ(s->TrySpecialCombo(), may) << difficulty;
    EXPECT_EQ(c->input.latched, may ? kAiInputCharge : 0u);
    EXPECT_EQ(c->Has(ai_bits::kSpecial), may);
    c->SetCommand(eAC_IDLE);
    StartAction(ch, 5, 2);
    player->character->m_stateC |= kCharaStateCNoLockOnMark;  // locked
    u32 specials = 0;
    for (int i = 0; i < 50; ++i) {
      ClearInput(&c->input);
      if (s->TrySpecialOnLocked()) {
        ++specials;
        EXPECT_EQ(c->input.latched, kAiInputSpecial);
        EXPECT_TRUE(c->Has(ai_bits::kSpecialAttack));
      }
    }
    EXPECT_EQ(specials > 0, may) << difficulty;
    player->character->m_stateC &= ~kCharaStateCNoLockOnMark;
  }
  // A posed player character (combat pose 10) is no target for the combo.
  StartAction(player->character, 3, 0, 10);
  StartAction(ch, 0);
  EXPECT_FALSE(s->TrySpecialCombo());
}

// The gauge bar goes into an item effect only below half life, and never
// while an effect is active, so never twice.
TEST_F(AiFighting, FighterSpendsTheGaugeOnAnEffectOnlyBelowHalfLifeAndOnce) {
  ItemEffect(9, 5, 30, 5);
  ItemEffect(13, 5, 30, 5);
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1100.0f);
  player->flags |= eACF_PLAYER1;
  rowB[0][10] = 100;  // the plan's roll always succeeds
  rowB[0][7] = 0;     // its guard evades (the plan survives it)
  CCharacter* ch = c->character;
  ch->m_stats.gauge1.value = 1000.0f;
  ch->m_stats.life = 500;  // exactly half: no plan
  CAiState* s = Bound(c);
  s->SetTarget(player);
  ASSERT_TRUE(s->SpecialMove());
  EXPECT_FALSE(c->Has(ai_bits::kGaugeEffect));
  EXPECT_EQ(c->input.latched, kAiInputGuard) << "guards in every case";

  ClearInput(&c->input);
  c->SetCommand(eAC_IDLE);
  ch->m_stats.life = 499;
  ASSERT_TRUE(s->SpecialMove());
  ASSERT_TRUE(c->Has(ai_bits::kGaugeEffect));
  EXPECT_EQ(c->work.code, eAC_ENGAGED);
  EXPECT_NEAR(c->work.countdown, 160.0f / 30.0f, 1e-5f);
  ASSERT_TRUE(s->ContinueAction());  // the evade
  c->work.countdown = 0.0f;
  ASSERT_TRUE(s->ContinueAction());  // the effect
  EXPECT_FALSE(c->Has(ai_bits::kGaugeEffect));
  EXPECT_EQ(ch->m_stats.gauge1.value, 0.0f) << "one bar spent";
  EXPECT_NE(c->effects.wordB, 0) << "the effect is active";

  ch->m_stats.gauge1.value = 2000.0f;
  ClearInput(&c->input);
  c->SetCommand(eAC_IDLE);
  ASSERT_TRUE(s->SpecialMove());
  EXPECT_FALSE(c->Has(ai_bits::kGaugeEffect)) << "not again while an effect is active";
}

// An attack a player aims at it from ahead makes it guard; from behind it
// stops circling instead.
TEST_F(AiFighting, FighterGuardsAttacksFromAheadAndStopsCirclingFromBehind) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1100.0f);
  player->flags |= eACF_PLAYER1;
  player->character->m_stateA |= kCharaStateAHoldTimer;
  CAiState* s = Bound(c);
  s->SetTarget(player);
  Face(c, std::sin(14.0f * kDegree), std::cos(14.0f * kDegree));
  ASSERT_TRUE(s->ReactToTarget());
  EXPECT_EQ(c->input.latched, kAiInputGuard);
  EXPECT_TRUE(c->Has(ai_bits::kCircle | ai_bits::kCircleAway));

  Face(c, std::sin(20.0f * kDegree), std::cos(20.0f * kDegree));
  c->input.direction = {1.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(s->ReactToTarget());
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_FALSE(s->HasInputDirection());
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_FALSE(Circles(c));
}

// Against a priority command's target that three already attack, it joins
// another fight or guards.
TEST_F(AiFighting, FighterLeavesACrowdedTarget) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1400.0f);
  CAiCommand* friendOfEnemy = Unit(2, 0, 1000.0f, 1500.0f);
  enemy->flags |= eACF_PRIORITY;
  enemy->work.target = friendOfEnemy;
  CAiCommand* attackers[3];
  for (u32 i = 0; i < 3; ++i) {
    attackers[i] = Unit(3 + i, 1, 900.0f + 100.0f * static_cast<f32>(i), 1300.0f);
    attackers[i]->work.target = enemy;
    attackers[i]->work.code = eAC_ENGAGED;
  }
  friendOfEnemy->work.code = eAC_ENGAGED;  // a fight to join in the same route cell
  rowA[0][0] = 10;  // every draw would try the special combo, and then the base
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  c->work.rangeMode = 1;
  s->Think();
  EXPECT_EQ(c->work.target, friendOfEnemy) << "three attackers: it joins another fight";
  EXPECT_EQ(c->input.latched & kAiInputAttack, 0u);

  attackers[2]->work.target = nullptr;
  s->SetTarget(enemy);
  ClearInput(&c->input);
  c->SetCommand(eAC_IDLE);
  s->Think();
  EXPECT_EQ(c->work.target, enemy) << "two attackers: it stays";
  EXPECT_EQ(c->work.code, eAC_MOVING) << "and closes in";

  // No fight to join: it guards its target.
  attackers[2]->work.target = enemy;
  friendOfEnemy->work.code = eAC_IDLE;
  ClearInput(&c->input);
  c->SetCommand(eAC_IDLE);
  s->Think();
  EXPECT_EQ(c->work.target, enemy);
  EXPECT_EQ(c->input.latched, kAiInputGuard);
}

// A player in combat pose 10 or 11 that faces it within 7.5 degrees, while it
// faces the player within 45, puts it into code 7: it guards until the pose ends.
TEST_F(AiFighting, FighterGuardsAPosedPlayerThatFacesIt) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1200.0f);
  player->flags |= eACF_PLAYER1;
  Face(player, 0.0f, -1.0f);
  CAiState* s = Bound(c);
  s->SetTarget(player);
  struct Case {
    const char* name;
    u16 pose;
    f32 theirDegrees;  // the player's facing off the line to the fighter
    f32 ownDegrees;
    bool guards;
  } cases[] = {
      {"posed, face to face", 10, 0.0f, 0.0f, true},
      {"pose 11, within both limits", 11, 7.0f, 44.0f, true},
      {"the player looks 8 degrees past", 10, 8.0f, 0.0f, false},
      {"it looks 46 degrees past", 10, 0.0f, 46.0f, false},
      {"not posed", 0, 0.0f, 0.0f, false},
  };
  for (const Case& k : cases) {
    StartAction(player->character, 3, 0, k.pose);
    const f32 t = k.theirDegrees * kDegree, o = k.ownDegrees * kDegree;
    Face(player, std::sin(t), -std::cos(t));
    Face(c, std::sin(o), std::cos(o));
    ClearInput(&c->input);
    c->SetCommand(eAC_IDLE);
    EXPECT_EQ(s->CheckPhase(), k.guards) << k.name;
    EXPECT_EQ(c->work.code, k.guards ? eAC_MODE : eAC_IDLE) << k.name;
    EXPECT_EQ(c->input.latched, k.guards ? kAiInputGuard : 0u) << k.name;
  }
  StartAction(player->character, 3, 0, 10);
  Face(player, 0.0f, -1.0f);
  Face(c, 0.0f, 1.0f);
  c->SetCommand(eAC_IDLE);
  ASSERT_TRUE(s->CheckPhase());
  StartAction(player->character, 0);
  ASSERT_TRUE(s->CheckPhase());
  EXPECT_EQ(c->work.code, eAC_IDLE) << "the pose ended";
  EXPECT_EQ(c->input.latched, 0u);
}

// Guarding against an attacking target (code 3) it evades once the chance
// of level B and elapsed time is positive, else keeps guarding; a target
// that stopped attacking ends the guard.
TEST_F(AiFighting, FighterEvadesFromItsGuardByLevelAndTime) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* enemy = Unit(1, 0, 1000.0f, 1200.0f);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  c->character->m_stateC |= kCharaStateCGuarding;
  enemy->character->m_stateA |= kCharaStateAAttackState;
  c->levelB = 0;
  c->work.elapsed = 0.5f;  // 0 + (30 - 30) / 3: no chance
  for (int i = 0; i < 20; ++i) {
    c->SetCommand(eAC_PHASE3);
    ClearInput(&c->input);
    s->OnPhase3();
    EXPECT_EQ(c->work.code, eAC_PHASE3);
    EXPECT_EQ(c->input.latched, kAiInputGuard);
  }
  c->work.elapsed = 6.0f;  // (360 - 30) / 3 = 110: always
  s->OnPhase3();
  EXPECT_EQ(c->work.code, eAC_ENGAGED);
  EXPECT_TRUE(c->Has(ai_bits::kEvade));

  enemy->character->m_stateA &= ~kCharaStateAAttackState;
  c->SetCommand(eAC_PHASE3);
  c->input.latched = kAiInputGuard;
  s->OnPhase3();
  EXPECT_EQ(c->work.code, eAC_IDLE);
  EXPECT_EQ(c->input.latched, 0u);
}

// ---- shooter

// A troop with flag 0x200 never backs off, never idles from ThinkNear and
// aims without turning; another backs off by weight.
TEST_F(AiFighting, ShooterOfABlindFireTroopNeverBacksOffAndAimsWithoutTurning) {
  Radii(300, 600, 1000);
  ActionRecord aiming{};
  aiming.id = 112;
  for (bool blind : {true, false}) {
    CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 1);
    CAiCommand* player = Unit(1, 0, 1000.0f, 2000.0f);
    player->flags |= eACF_PLAYER1;
    if (blind) c->troop->flags |= 0x200;
    rowA[0][0] = 0;
    rowA[0][1] = 10;  // every draw backs off
    CAiState* s = Bound(c);
    s->SetTarget(player);
    Destination(c, 1000.0f, 2000.0f);
    for (int i = 0; i < 10; ++i) {
      c->input.latched = kAiInputAim;
      c->work.countdown = 0.0f;
      c->SetCommand(eAC_IDLE);
      c->flags &= ~ai_bits::kFallingBack;
      s->ThinkNear();
      EXPECT_EQ(c->Has(ai_bits::kFallingBack), !blind) << blind;
      if (blind) {
        EXPECT_EQ(c->input.latched, kAiInputAim) << "nothing cleared";
        EXPECT_EQ(c->work.countdown, 0.0f) << "no idle wait";
        EXPECT_EQ(c->work.code, eAC_IDLE);
      } else {
        EXPECT_EQ(c->work.code, eAC_MOVING);
        EXPECT_LT(c->input.direction.z, 0.0f) << "away from the destination";
        EXPECT_GE(c->work.countdown, 80.0f / 60.0f - 1e-6f);
        EXPECT_LE(c->work.countdown, 136.0f / 60.0f + 1e-6f);
      }
    }
    // Aiming: the blind troop neither turns nor pitches; the other does.
    c->character->m_action.actionSlots[0].record = &aiming;
    c->flags &= ~(ai_bits::kFallingBack | ai_bits::kAimed);
    c->work.countdown = 0.0f;
    c->character->m_bodyCentre.y = 100.0f;
    player->character->m_bodyCentre.y = 100.0f + 1000.0f * std::tan(0.2f);
    Face(c, std::sin(10.0f * kDegree), std::cos(10.0f * kDegree));
    c->character->m_requestFacing[0] = c->character->m_requestFacing[1] = 0.0f;
    s->FaceTarget(1.0f / 60.0f);
    if (blind) {
      EXPECT_EQ(c->character->m_requestFacing[1], 0.0f);
      EXPECT_EQ(c->character->m_wantedAimPitch, 0.0f);
      EXPECT_FALSE(c->Has(ai_bits::kAimed));
    } else {
      EXPECT_NEAR(c->character->m_requestFacing[1], 1.0f, 1e-5f) << "turns first";
      Face(c, std::sin(2.0f * kDegree), std::cos(2.0f * kDegree));
      s->FaceTarget(1.0f / 60.0f);
      EXPECT_NEAR(c->character->m_wantedAimPitch, 0.1f, 1e-5f) << "half the line's pitch";
      EXPECT_FALSE(c->Has(ai_bits::kAimed));
      // The character's aim pitch turns 2 pi / 100 a frame toward it: 2.1
      // degrees short after one frame, on it after the second.
      TurnAim(c->character, 1);
      EXPECT_NEAR(c->character->AimPitch(), 0.06283186f, 1e-6f);
      s->FaceTarget(1.0f / 60.0f);
      EXPECT_FALSE(c->Has(ai_bits::kAimed)) << "more than 2 degrees short";
      TurnAim(c->character, 1);
      EXPECT_NEAR(c->character->AimPitch(), 0.1f, 1e-6f);
      s->FaceTarget(1.0f / 60.0f);
      EXPECT_TRUE(c->Has(ai_bits::kAimed)) << "within 2 degrees";
    }
    // The blind troop fires once aimed, whatever the target does.
    if (blind) {
      c->flags |= ai_bits::kAimed;
      player->character->m_stateC |= kCharaStateCNoLockOnMark;
      ClearInput(&c->input);
      s->ThinkNear();
      EXPECT_EQ(c->input.latched, kAiInputAttack);
      EXPECT_FALSE(c->Has(ai_bits::kAimed));
      player->character->m_stateC &= ~kCharaStateCNoLockOnMark;
    }
    c->character->m_action.actionSlots[0].record = nullptr;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    ReleaseAiCommand(g_pAiCommandTable, player, 0, 0);
  }
}

// A line of fire blocked for clearance 5 makes a shooter that is not aiming
// walk on; one that aims keeps its aim and does not walk.
TEST_F(AiFighting, ShooterWithABlockedLineWalksOnUnlessAiming) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 1);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1500.0f);
  player->flags |= eACF_PLAYER1;
  rowA[0][0] = 100;
  CAiState* s = Bound(c);
  s->SetTarget(player);
  Destination(c, 3000.0f, 1000.0f);
  c->flags |= ai_bits::kAimed;
  stage.laneBlocked = true;
  s->ThinkMid();
  EXPECT_EQ(c->work.code, eAC_MOVING);
  EXPECT_NEAR(c->input.direction.x, 1.0f, 1e-5f);
  EXPECT_EQ(c->input.latched & kAiInputAttack, 0u) << "no shot";

  ActionRecord aiming{};
  aiming.id = 302;
  c->character->m_action.actionSlots[0].record = &aiming;
  ClearInput(&c->input);
  c->SetCommand(eAC_IDLE);
  s->ThinkMid();
  EXPECT_EQ(c->input.latched, kAiInputAim);
  EXPECT_FALSE(s->HasInputDirection());
  EXPECT_TRUE(s->OverrideRoute()) << "no walking while aiming";

  stage.laneBlocked = false;
  ClearInput(&c->input);
  s->ThinkMid();
  EXPECT_EQ(c->input.latched & kAiInputAttack, kAiInputAttack) << "clear, aimed, roll 100: fires";
  c->character->m_action.actionSlots[0].record = nullptr;
}

// ---- ranged fighter

// Within 3 degrees but with its lane blocked for clearance 5 it does not
// shoot: it drops its aim, walks on and then runs its guard.
TEST_F(AiFighting, RangedFighterWithABlockedLaneWalksAndGuards) {
  Radii(300, 600, 1000);
  rowA[0][0] = 100;
  u32 guarded = 0, idled = 0;
  for (int i = 0; i < 30; ++i) {
    CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 8);
    CAiCommand* player = Unit(1, 0, 1000.0f, 1500.0f);
    player->flags |= eACF_PLAYER1;
    CAiState* s = Bound(c);
    s->SetTarget(player);
    Destination(c, 1000.0f, 3000.0f);
    Face(c, std::sin(2.0f * kDegree), std::cos(2.0f * kDegree));
    s->FaceTarget(1.0f / 60.0f);
    ASSERT_TRUE(c->Has(ai_bits::kAimed)) << "within 3 degrees";
    stage.laneBlocked = true;
    s->ThinkMid();
    EXPECT_FALSE(c->Has(ai_bits::kAimed));
    EXPECT_EQ(c->input.held & kAiInputStanceMove, 0u) << "no shot";
    if (c->input.latched == kAiInputGuard) {
      ++guarded;
      EXPECT_EQ(c->work.code, eAC_ENGAGED);
      EXPECT_NEAR(c->input.direction.z, 1.0f, 1e-5f) << "still walking on";
      EXPECT_TRUE(c->Has(ai_bits::kCircle));
    } else {
      ++idled;
      EXPECT_EQ(c->work.code, eAC_IDLE);
    }
    stage.laneBlocked = false;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    ReleaseAiCommand(g_pAiCommandTable, player, 0, 0);
  }
  EXPECT_GT(guarded, 0u);
  EXPECT_GT(idled, 0u) << "draws of 60 or more idle";

  // With a clear lane it shoots: 0x10000 held, not latched.
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 8);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1500.0f);
  CAiState* s = Bound(c);
  s->SetTarget(player);
  c->flags |= ai_bits::kAimed;
  s->ThinkMid();
  EXPECT_EQ(c->input.held, kAiInputStanceMove);
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_FALSE(c->Has(ai_bits::kAimed));
}

// ---- mounted

// Straight ahead it guards; at -90 degrees it attacks or idles by weights; at
// +90 degrees or behind it swerves at a right angle, and starts no new swerve
// while bit 28 or 29 is set.
TEST_F(AiFighting, MountedStrikesGuardsOrSwervesByBearing) {
  Radii(300, 600, 1000);
  struct Case {
    const char* name;
    f32 tx, tz;
    u8 a[7];
    u32 latched;
    u32 code;
    bool swerves;
  } cases[] = {
      {"ahead", 5000.0f, 5200.0f, {10, 0, 0, 0, 0, 0, 0}, kAiInputGuard, eAC_ENGAGED, false},
      {"-90, attack", 4800.0f, 5000.0f, {10, 0, 0, 0, 10, 0, 0}, kAiInputAttack, eAC_ENGAGED, false},
      {"-90, charge", 4800.0f, 5000.0f, {10, 0, 0, 0, 0, 10, 0}, kAiInputCharge, eAC_ENGAGED, false},
      {"-90, idle", 4800.0f, 5000.0f, {0, 10, 0, 0, 10, 0, 0}, 0u, eAC_IDLE, false},
      {"+90", 5200.0f, 5000.0f, {10, 0, 0, 0, 10, 0, 0}, 0u, eAC_IDLE, true},
      {"behind", 5000.0f, 4800.0f, {10, 0, 0, 0, 10, 0, 0}, 0u, eAC_IDLE, true},
  };
  for (const Case& k : cases) {
    CAiCommand* c = Unit(0, 1, 5000.0f, 5000.0f, 12);
    CAiCommand* enemy = Unit(1, 0, k.tx, k.tz);
    for (u32 i = 0; i < 7; ++i) rowA[0][i] = k.a[i];
    CAiState* s = Bound(c);
    ASSERT_NE(dynamic_cast<CAiStateMounted*>(s), nullptr);
    s->SetTarget(enemy);
    c->work.rangeMode = 0;
    s->ThinkNear();
    EXPECT_EQ(c->input.latched, k.latched) << k.name;
    EXPECT_EQ(c->work.code, k.code) << k.name;
    EXPECT_EQ(c->Has(ai_bits::kMountedGuard), k.latched == kAiInputGuard) << k.name;
    EXPECT_EQ(c->Has(ai_bits::kHoldDirectionNext), k.swerves) << k.name;
    if (k.swerves) {
      // Square to the way to the target.
      const f32 vx = k.tx - 5000.0f, vz = k.tz - 5000.0f;
      EXPECT_NEAR(c->input.direction.x * vx + c->input.direction.z * vz, 0.0f, 1e-3f) << k.name;
      EXPECT_NE(c->input.direction.x * c->input.direction.x + c->input.direction.z * c->input.direction.z, 0.0f);
      // Under way: no new swerve through bit 28, then bit 29, then a new one.
      for (u64 bit : {ai_bits::kHoldDirectionNext, ai_bits::kHoldDirection}) {
        c->flags = (c->flags & ~(ai_bits::kHoldDirectionNext | ai_bits::kHoldDirection)) | bit;
        ClearInput(&c->input);
        s->ThinkNear();
        EXPECT_FALSE(s->HasInputDirection()) << k.name;
      }
      c->flags &= ~(ai_bits::kHoldDirectionNext | ai_bits::kHoldDirection);
      s->ThinkNear();
      EXPECT_TRUE(s->HasInputDirection()) << k.name;
    }
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    ReleaseAiCommand(g_pAiCommandTable, enemy, 0, 0);
  }
}

// It aims 90 units beside its target, square to its own facing.
TEST_F(AiFighting, MountedAimsBesideItsTarget) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 5000.0f, 5000.0f, 12);
  CAiCommand* enemy = Unit(1, 0, 5000.0f, 6000.0f);
  CAiState* s = Bound(c);
  s->SetTarget(enemy);
  Face(c, 0.0f, 1.0f);
  s->DestinationToTarget();
  EXPECT_EQ(c->work.destination[0], 5090.0f);
  EXPECT_EQ(c->work.destination[1], 6000.0f);
  Face(c, 1.0f, 0.0f);
  s->DestinationToTarget();
  EXPECT_EQ(c->work.destination[0], 5000.0f);
  EXPECT_EQ(c->work.destination[1], 5910.0f);
}

// A waypoint on an obstacle cell (flag 8) is jumped: idle with the jump
// latched, instead of walking on.
TEST_F(AiFighting, MountedJumpsObstacleCells) {
  ::test::StageMapFixture map(talv::fixtures::OpenRouteGrid(3, 1));
  Radii(300, 600, 1000);
  map->GetRouteGrid()->GetCell(1, 0)->flags |= kCellFlagBlocked;
  CAiCommand* c = Unit(0, 1, 2500.0f, 2500.0f, 12);
  CAiState* s = Bound(c);
  c->work.waypoint[0] = 12500.0f;
  c->work.waypoint[1] = 2500.0f;
  EXPECT_FALSE(s->OverrideMove()) << "an open cell";
  EXPECT_EQ(c->input.latched, 0u);
  c->work.waypoint[0] = 7500.0f;
  c->work.rangeMode = 0;
  c->input.latched = kAiInputAttack;
  s->Think();
  EXPECT_EQ(c->input.latched, kAiInputJump) << "jumps instead of thinking";
  EXPECT_EQ(c->work.code, eAC_IDLE);
  c->work.waypoint[0] = c->work.waypoint[1] = 0.0f;
  EXPECT_FALSE(s->OverrideMove()) << "no waypoint";
}

// ---- companion

// A companion whose way leads onto an obstacle cell stops following there;
// on an open way it walks on and its troop stands where its character is.
TEST_F(AiFighting, CompanionStopsWhereItsWayIsClosed) {
  ::test::StageMapFixture map(talv::fixtures::OpenRouteGrid(3, 1));
  Radii(300, 600, 1000);
  for (bool closed : {false, true}) {
    RouteCell* far = map->GetRouteGrid()->GetCell(2, 0);
    far->flags = closed ? (far->flags | kCellFlagBlocked) : (far->flags & ~kCellFlagBlocked);
    CAiCommand* c = Unit(0, 1, 2500.0f, 2500.0f, 0);
    CAiCommand* player = Unit(1, 1, 12500.0f, 2500.0f);
    c->flags |= eACF_KIND_A | 0x80 | ai_bits::kFollowing;
    c->troop->liveX = c->troop->liveZ = 0.0f;
    set->SelectState(c);
    CAiState* s = Bound(c);
    s->SetTarget(player);
    s->Decide();
    EXPECT_EQ(c->Has(ai_bits::kFollowing), !closed) << closed;
    EXPECT_EQ(s->HasInputDirection(), !closed) << closed;
    EXPECT_EQ(c->troop->liveX, closed ? 0.0f : 2500.0f) << closed;
    ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
    ReleaseAiCommand(g_pAiCommandTable, player, 0, 0);
  }
}

// A companion that follows (bit 54) stops at once when its target mounts;
// without its target mounted it walks after it and stops following on arrival.
TEST_F(AiFighting, CompanionStopsFollowingOnceItsTargetMounts) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 0);
  CAiCommand* player = Unit(1, 1, 1000.0f, 3000.0f);
  CAiCommand* horse = Unit(2, 1, 1000.0f, 3000.0f);
  player->flags |= eACF_PLAYER1;
  c->flags |= eACF_KIND_A | 0x80 | ai_bits::kFollowing;
  set->SelectState(c);
  CAiState* s = Bound(c);
  ASSERT_NE(dynamic_cast<CAiStateCompanion*>(s), nullptr);
  s->SetTarget(player);
  s->Decide();
  EXPECT_TRUE(c->Has(ai_bits::kFollowing));
  EXPECT_EQ(c->work.code, eAC_MOVING);
  EXPECT_NEAR(c->input.direction.z, 1.0f, 1e-5f) << "after its target";
  EXPECT_EQ(c->troop->liveZ, 1000.0f) << "the troop stands where its character is";

  player->character->m_stateA |= kCharaStateAMounted;
  player->character->m_shot.mount = horse->character;
  s->Decide();
  EXPECT_FALSE(c->Has(ai_bits::kFollowing));
  EXPECT_EQ(c->work.target, nullptr);
  EXPECT_FALSE(s->HasInputDirection());
  EXPECT_EQ(c->input.latched, 0u);

  // Arrival within the kind-A radius ends the following too.
  player->character->m_stateA &= ~kCharaStateAMounted;
  c->flags |= ai_bits::kFollowing;
  s->SetTarget(player);
  c->character->m_position.z = 2500.0f;
  s->Decide();
  EXPECT_FALSE(c->Has(ai_bits::kFollowing));
}

// A companion that carries a rider stops following and decides nothing more.
TEST_F(AiFighting, CompanionCarryingARiderOnlyStopsFollowing) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 0);
  CAiCommand* player = Unit(1, 1, 1000.0f, 3000.0f);
  CAiCommand* rider = Unit(2, 1, 1000.0f, 1000.0f);
  c->flags |= eACF_KIND_A | 0x80 | ai_bits::kFollowing;
  c->character->m_stateA |= kCharaStateATakesMountHits;
  c->character->m_shot.rider = rider->character;
  c->troop->liveZ = 0.0f;
  set->SelectState(c);
  CAiState* s = Bound(c);
  s->SetTarget(player);
  c->input.latched = kAiInputGuard;
  s->Decide();
  EXPECT_FALSE(c->Has(ai_bits::kFollowing));
  EXPECT_EQ(c->work.target, player);
  EXPECT_EQ(c->input.latched, 0u);
  EXPECT_FALSE(s->HasInputDirection());
  EXPECT_EQ(c->troop->liveZ, 0.0f) << "the troop's position stays";
}

// A companion of no officer of the battle stops being one when no player is
// near; one of a battle officer stays.
TEST_F(AiFighting, CompanionFarFromEveryPlayerStopsBeingOne) {
  Radii(300, 600, 1000);
  const f32 radiusSq = g_AiActivityRadiusSq;
  g_AiActivityRadiusSq = 2000.0f * 2000.0f;
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 0);
  c->flags |= eACF_KIND_A;
  set->SelectState(c);
  CAiState* s = Bound(c);
  s->Decide();
  EXPECT_TRUE(c->Has(eACF_KIND_A)) << "its officer is the battle's";

  COfficer stray{};
  c->troop->officer = &stray;
  s = Bound(c);
  s->Decide();
  EXPECT_FALSE(c->Has(eACF_KIND_A));
  EXPECT_NE(set->SelectState(c), set->table[23]) << "it takes its ordinary state";
  g_AiActivityRadiusSq = radiusSq;
}

}  // namespace

namespace {

// The air jump reads the character's tension, its power gauge: below 200
// the fighter never jumps again, at 200 it does by its chance (200 x 0.05
// = 10 %), and against a tense player character by 50 %.
TEST_F(AiFighting, TheAirJumpNeedsATensionOf200) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CAiCommand* player = Unit(1, 0, 1000.0f, 1100.0f);
  player->flags |= eACF_PLAYER1;
  CCharacter* ch = c->character;
  StartAction(ch, 5, 2);  // in the air: action class 2
  ch->m_stats.flags |= kCharaStatsPlayerSetUp;
  auto* s = dynamic_cast<CAiStateFighter*>(Bound(c));
  ASSERT_NE(s, nullptr);
  s->SetTarget(player);
  c->work.rangeMode = 1;
  struct Case {
    f32 own, theirs;
    u32 lowest, highest;  // jumps in 400 tries
  } cases[] = {{199.0f, 0.0f, 0, 0}, {200.0f, 0.0f, 15, 80}, {200.0f, 200.0f, 160, 240}};
  for (const Case& k : cases) {
    ch->m_stats.gauge2 = {1000.0f, 0.0f};
    player->character->m_stats.gauge2 = {1000.0f, 0.0f};
    AddGaugeBValue(&ch->m_stats, k.own);
    AddGaugeBValue(&player->character->m_stats, k.theirs);
    u32 jumps = 0;
    for (int i = 0; i < 400; ++i) {
      ClearInput(&c->input);
      if (s->TryAirJump()) {
        ++jumps;
        EXPECT_EQ(c->input.latched, kAiInputJump);
      }
    }
    EXPECT_GE(jumps, k.lowest) << k.own << " / " << k.theirs;
    EXPECT_LE(jumps, k.highest) << k.own << " / " << k.theirs;
  }
}

// One special action (its record's flag word 3 bit 0) through the
// character's own test and the AI's: the AI's special action asks stats
// flag bit 58 on top; a flag word 0 bit 0 is no special action.
TEST_F(AiFighting, OneSpecialActionForTheCharacterAndTheAi) {
  Radii(300, 600, 1000);
  CAiCommand* c = Unit(0, 1, 1000.0f, 1000.0f, 10);
  CCharacter* ch = c->character;
  ActionRecord special{};
  special.id = 300;
  special.flags2 = kActionRecord2Special;
  ActionRecord plain{};
  plain.id = 301;
  plain.flags = 1;
  ch->m_stats.flags |= kCharaStatsHoldBattleTimer;
  ch->m_action.actionSlots[0].record = &special;
  EXPECT_EQ(ch->IsNotInSpecialAction(), 0u);
  EXPECT_TRUE(AiCharacterInSpecialAction(ch));
  ch->m_stats.flags &= ~kCharaStatsHoldBattleTimer;
  EXPECT_FALSE(AiCharacterInSpecialAction(ch)) << "the AI's test asks bit 58 too";
  ch->m_stats.flags |= kCharaStatsHoldBattleTimer;
  ch->m_action.actionSlots[0].record = &plain;
  EXPECT_EQ(ch->IsNotInSpecialAction(), 1u);
  EXPECT_FALSE(AiCharacterInSpecialAction(ch));
  ch->m_action.actionSlots[0].record = nullptr;
}

}  // namespace
