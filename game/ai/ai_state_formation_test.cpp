#include "game/ai/ai_state_formation.h"

#include <cmath>
#include <vector>

#include "game/ai/ai_test_support.h"
#include "game/battle/rules/troop_table.h"

namespace {

namespace fb = ai_formation_bits;

// Formation troops of real commands and characters; the stage's way test is
// a fake that blocks what the test says.
class AiFormationStates : public ::test::AiStateTest {
 protected:
  void SetUp() override {
    AiStateTest::SetUp();
    g_wayBlocked = false;
    ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4&, f32) {
      return !g_wayBlocked;
    };
  }
  void TearDown() override {
    g_wayBlocked = false;
    AiStateTest::TearDown();
  }
  // A troop of `members` commands in state `stateId` standing in a row at z,
  // facing +z; `unitFlags` are the unit-type flags every member carries.
  std::vector<CAiCommand*> Formation(u32 troopIndex, u32 stateId, u32 members, u64 unitFlags, u32 person = 600,
                                     f32 z = 0.0f) {
    COfficer* o = Officer(troopIndex, 1);
    CTroop* t = Troop(troopIndex, o, 4, 0, person);
    std::vector<CAiCommand*> out;
    CAiCommand* previous = nullptr;
    for (u32 i = 0; i < members; ++i) {
      CAiCommand* c = Spawn(t, i, previous);
      if (i == 0) t->firstCommand = c;
      c->flags |= unitFlags;
      c->stateId = stateId;
      c->character->m_stateA |= ::test::kAiCharaActive;
      const f32 x = 50.0f * static_cast<f32>(i);
      c->character->m_position = c->character->m_groundPosition = {x, 0.0f, z, 1.0f};
      set->SelectState(c);
      out.push_back(c);
      previous = c;
    }
    return out;
  }
  // An enemy command at (x, z) whose troop the formation's troop targets.
  CAiCommand* Enemy(CTroop* formation, f32 x, f32 z) {
    CAiCommand* e = Unit(30, 0, x, z);
    formation->target = e->troop;
    return e;
  }
  template <class T>
  T* As(CAiCommand* c) {
    T* s = dynamic_cast<T*>(Bound(c));
    EXPECT_NE(s, nullptr);
    return s;
  }
  static void Action(CAiCommand* c, ActionRecord* record, u16 id) {
    record->id = id;
    c->character->m_action.actionSlots[0].record = record;
  }

  static inline bool g_wayBlocked = false;
};

TEST_F(AiFormationStates, EachFormationIdHasItsClass) {
  EXPECT_NE(dynamic_cast<CAiStateStanceFormation*>(set->table[13]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateStanceAdvance*>(set->table[14]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateRush*>(set->table[15]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateVolley*>(set->table[16]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateTwoRankVolley*>(set->table[17]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateThreeRankVolley*>(set->table[18]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateGroupStrike*>(set->table[19]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateMountedCharge*>(set->table[20]), nullptr);
  EXPECT_NE(dynamic_cast<CAiStateMountedRaid*>(set->table[21]), nullptr);
}

// The whole troop fires only when every member is aimed; the reload time
// follows the unit type and the leader's level.
TEST_F(AiFormationStates, VolleyWaitsForEveryMemberAndReloadsByTypeAndLevel) {
  struct Case {
    u32 type;
    u32 level;
    f32 reload;
  } cases[] = {{1388, 0, 5.0f}, {1388, 29, 2.0f}, {1387, 0, 4.0f}, {1387, 29, 1.5f}};
  u32 index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type * 100 + k.level);
    std::vector<CAiCommand*> m = Formation(index++, 16, 3, 0x800, k.type);
    m[0]->levelA = k.level;
    m[0]->flags |= fb::kAimed;
    m[1]->flags |= fb::kAimed;
    auto* s = As<CAiStateVolley>(m[0]);
    EXPECT_FALSE(s->FireVolley()) << "one member not aimed";
    for (CAiCommand* c : m) EXPECT_EQ(c->input.held & kAiInputAttack, 0u);
    m[2]->flags |= fb::kAimed;
    ASSERT_TRUE(s->FireVolley());
    for (CAiCommand* c : m) {
      EXPECT_EQ(c->input.held & kAiInputAttack, kAiInputAttack);
      EXPECT_FALSE(c->Has(fb::kAimed));
      EXPECT_FLOAT_EQ(c->work.countdown, k.reload);
    }
    EXPECT_FALSE(As<CAiStateVolley>(m[1])->FireVolley()) << "only the leader fires the volley";
  }
}

// A volley member within 300 of its target leaves as an ordinary shooter; the
// three-rank volley keeps its members.
TEST_F(AiFormationStates, VolleyMemberCloseToItsTargetLeaves) {
  for (const u32 id : {16u, 17u, 18u}) {
    SCOPED_TRACE(id);
    g_pTroopTable->Get(30)->flags = 0;
    std::vector<CAiCommand*> m = Formation(id, id, 2, 0x800);
    CAiCommand* e = Enemy(m[0]->troop, 50.0f, 250.0f);
    m[0]->work.target = e;
    auto* s = As<CAiStateVolley>(m[1]);
    s->Think();
    EXPECT_EQ(m[1]->work.target, e) << "the member takes its leader's target";
    if (id == 18) {
      EXPECT_FALSE(m[1]->Has(fb::kLeft));
      EXPECT_EQ(m[1]->stateId, 18u);
      EXPECT_TRUE(m[1]->Has(0x800));
    } else {
      EXPECT_TRUE(m[1]->Has(fb::kLeft));
      EXPECT_EQ(m[1]->stateId, 1u);
      EXPECT_FALSE(m[1]->Has(fb::kUnitTypeFlags));
    }
    e->character->m_position = e->character->m_groundPosition = {50.0f, 0.0f, 400.0f, 1.0f};
    m[1]->flags &= ~fb::kLeft;
    EXPECT_FALSE(s->ShouldLeaveFormation()) << "at 400 it stays";
  }
}

// Single shots: only out of reach, with bit 38, a clear line of fire and an
// aiming action (112 or 302) running; otherwise the leader holds the aim.
TEST_F(AiFormationStates, SingleShotsNeedAClearLineAndAnAimingAction) {
  struct Case {
    const char* name;
    u16 action;
    bool blocked;
    bool aimed;
    bool fires;
  } cases[] = {
      {"aiming 112", 112, false, true, true},  {"aiming 302", 302, false, true, true},
      {"other action", 0, false, true, false}, {"line blocked", 112, true, true, false},
      {"not aimed", 112, false, false, false},
  };
  u32 index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<CAiCommand*> m = Formation(index++, 16, 2, 0x800, 1387);
    CAiCommand* e = Enemy(m[0]->troop, 0.0f, 2000.0f);
    ActionRecord record{};
    Action(m[1], &record, k.action);
    m[1]->work.target = e;
    if (k.aimed) m[1]->flags |= fb::kAimed;
    g_wayBlocked = k.blocked;
    As<CAiStateVolley>(m[1])->ThinkOutOfReach();
    EXPECT_EQ((m[1]->input.held & kAiInputAttack) != 0, k.fires);
    if (k.fires) {
      EXPECT_GE(m[1]->work.countdown, 1.5f);
      EXPECT_LT(m[1]->work.countdown, 2.5f);
    }
  }
}

// The leader holds the aim of every member that runs no action.
TEST_F(AiFormationStates, HoldAimPressesForIdleMembers) {
  std::vector<CAiCommand*> m = Formation(0, 16, 3, 0x800);
  ActionRecord idle{}, busy{};
  Action(m[0], &idle, 0);
  Action(m[1], &busy, 112);
  Action(m[2], &idle, 0);
  As<CAiStateVolley>(m[0])->HoldAim();
  EXPECT_EQ(m[0]->input.held, kAiInputAim);
  EXPECT_EQ(m[1]->input.held, 0u);
  EXPECT_EQ(m[2]->input.held, kAiInputAim);
  EXPECT_EQ(m[2]->input.latched, 0u) << "held, not latched";
}

// Members aim along their leader's line of fire: turned first, then the pitch
// settles at half the line's pitch and bit 38 is set.
TEST_F(AiFormationStates, MembersAimAlongTheLeadersLine) {
  std::vector<CAiCommand*> m = Formation(0, 16, 2, 0x800);
  CAiCommand* e = Enemy(m[0]->troop, 0.0f, 1000.0f);
  m[0]->work.target = m[1]->work.target = e;
  e->character->m_bodyCentre.y = 100.0f;
  const f32 half = 0.5f * std::atan2(100.0f, 1000.0f);
  CCharacter* ch = m[1]->character;
  ch->m_facing = ch->m_actionFacing = {1.0f, 0.0f, 0.0f, 0.0f};
  auto* s = As<CAiStateVolley>(m[1]);
  s->FaceTarget(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(ch->m_requestFacing[0], 0.0f) << "turns onto the leader's line (+z), not its own";
  EXPECT_FLOAT_EQ(ch->m_requestFacing[1], 1.0f);
  EXPECT_FALSE(m[1]->Has(fb::kAimed));
  ch->m_facing = ch->m_actionFacing = {0.0f, 0.0f, 1.0f, 0.0f};
  s->FaceTarget(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(ch->m_wantedAimPitch, half);
  EXPECT_FALSE(m[1]->Has(fb::kAimed));
  TurnAim(ch, 1);  // the pitch turns onto the wanted one within a frame
  s->FaceTarget(1.0f / 60.0f);
  EXPECT_TRUE(m[1]->Has(fb::kAimed));
}

// Rank fire orders: two ranks 5-9 then 0-4; three ranks 10-14, 5-9, 0-4.
TEST_F(AiFormationStates, RankVolleysFireInOrder) {
  struct Case {
    u32 id;
    u32 members;
    u32 input;
    f32 countdown;
    std::vector<std::pair<u32, u32>> ranks;
  } cases[] = {
      {17, 10, kAiInputRank2, 2.0f, {{5, 9}, {0, 4}}},
      {18, 15, kAiInputStanceMove, 1.0f, {{10, 14}, {5, 9}, {0, 4}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    std::vector<CAiCommand*> m = Formation(k.id, k.id, k.members, 0x800);
    auto* s = As<CAiStateTwoRankVolley>(m[0]);
    for (CAiCommand* c : m) c->flags |= fb::kAction;
    for (const auto& [first, last] : k.ranks) {
      for (CAiCommand* c : m) {
        c->input = {};
        c->work.countdown = 0.0f;
        c->flags |= fb::kAimed;
      }
      s->ThinkNear();
      for (CAiCommand* c : m) {
        const bool inRank = c->memberNumber >= first && c->memberNumber <= last;
        EXPECT_EQ(c->input.held == k.input, inRank) << "member " << c->memberNumber;
        EXPECT_EQ(c->Has(fb::kAimed), !inRank);
        EXPECT_FLOAT_EQ(c->work.countdown, k.countdown);
      }
    }
    EXPECT_FALSE(m[0]->Has(fb::kAction | fb::kRankStep | fb::kMove)) << "the sequence is done";
  }
}

// A rank whose members are not all aimed does not fire.
TEST_F(AiFormationStates, RankWaitsForItsAim) {
  std::vector<CAiCommand*> m = Formation(0, 17, 10, 0x800);
  for (CAiCommand* c : m) c->flags |= fb::kAimed;
  m[7]->flags &= ~fb::kAimed;
  EXPECT_FALSE(As<CAiStateTwoRankVolley>(m[0])->FireVolley());
  m[7]->flags |= fb::kAimed;
  m[2]->flags &= ~fb::kAimed;
  EXPECT_TRUE(As<CAiStateTwoRankVolley>(m[0])->FireVolley()) << "the second rank's aim is not needed yet";
}

// Lost members: those that left plus those missing from the person's count;
// three end the formation. 0x200 and 0x20000 never end theirs.
TEST_F(AiFormationStates, ThreeLostMembersEndTheFormation) {
  std::vector<CAiCommand*> m = Formation(0, 16, 3, 0x800);
  ::test::AiTest::PersonByte(const_cast<S_PERSON_RECORD*>(m[0]->person), 33, 4);
  m[0]->troop->orderMode = 1;
  auto* s = As<CAiStateVolley>(m[0]);
  EXPECT_TRUE(s->IsFormationValid()) << "two missing of four";
  m[2]->flags |= fb::kLeft;
  EXPECT_FALSE(s->IsFormationValid()) << "a third lost";
  s->EndFormation();
  for (CAiCommand* c : m) {
    EXPECT_EQ(c->stateId, 1u) << "shooters become state 1";
    EXPECT_FALSE(c->Has(fb::kUnitTypeFlags | fb::kLeft));
    EXPECT_FLOAT_EQ(c->work.countdown, 1.0f);
    EXPECT_EQ(c->work.code, eAC_IDLE);
  }

  for (const u64 never : {u64{0x200}, u64{0x20000}}) {
    std::vector<CAiCommand*> n = Formation(1 + static_cast<u32>(never >> 9 & 1), 20, 1, never);
    n[0]->troop->orderMode = 3;
    ::test::AiTest::PersonByte(const_cast<S_PERSON_RECORD*>(n[0]->person), 33, 9);
    auto* t = As<CAiStateTroopMember>(n[0]);
    EXPECT_TRUE(t->IsFormationValid());
    t->EndFormation();
    EXPECT_EQ(n[0]->stateId, 20u);
    EXPECT_TRUE(n[0]->Has(never));
    // In order mode 3 it moves on toward the troop's destination.
    n[0]->troop->destX = 500.0f;
    n[0]->troop->destZ = 3000.0f;
    t->Decide();
    EXPECT_EQ(n[0]->work.code, eAC_MOVING);
  }
}

// The state ids an ended formation gives, by the leader's unit-type flags.
TEST_F(AiFormationStates, EndedFormationStateIdsByUnitType) {
  struct Case {
    u64 flags;
    u32 id;
  } cases[] = {{0x800, 1}, {0x1000, 1}, {0x10000, 1}, {0x2000, 3}, {0x4000, 0}, {0x8000, 0}, {0x400, 0}};
  u32 index = 0;
  for (const Case& k : cases) {
    std::vector<CAiCommand*> m = Formation(index++, 19, 2, k.flags);
    m[1]->flags |= fb::kMove | fb::kAction | fb::kRankStep | fb::kAimed;
    As<CAiStateTroopMember>(m[1])->EndFormation();  // a member ends it through its leader
    for (CAiCommand* c : m) {
      EXPECT_EQ(c->stateId, k.id) << std::hex << k.flags;
      EXPECT_FALSE(c->Has(fb::kMove | fb::kAction | fb::kRankStep | k.flags));
    }
    EXPECT_TRUE(m[1]->Has(fb::kAimed)) << "the aim bit is not the formation's to clear";
  }
}

// Under an attack order a target within 300 ends a close-range formation and
// a target behind ends the others, except 0x4000.
TEST_F(AiFormationStates, CloseOrBehindTargetsInvalidate) {
  struct Case {
    const char* name;
    u64 flags;
    f32 tx, tz;
    bool valid;
  } cases[] = {
      {"0x800 at 250", 0x800, 0.0f, 250.0f, false}, {"0x800 at 400", 0x800, 0.0f, 400.0f, true},
      {"0x1000 behind far", 0x1000, 0.0f, -900.0f, true}, {"0x2000 behind", 0x2000, 0.0f, -900.0f, false},
      {"0x2000 ahead", 0x2000, 0.0f, 900.0f, true}, {"0x4000 behind", 0x4000, 0.0f, -900.0f, true},
      {"0x400 behind", 0x400, 0.0f, -900.0f, true},
  };
  u32 index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<CAiCommand*> m = Formation(index++, 13, 1, k.flags);
    m[0]->troop->orderMode = 2;
    CAiCommand* e = Enemy(m[0]->troop, k.tx, k.tz);
    m[0]->work.target = e;
    EXPECT_EQ(As<CAiStateTroopMember>(m[0])->IsFormationValid(), k.valid);
    g_pTroopTable->Get(30)->flags = 0;
  }
}

// A mounted charge whose points 1,500 and 500 beyond the target are blocked
// does nothing; the raid attacks instead while the target is ahead.
TEST_F(AiFormationStates, BlockedChargeRaidAttacks) {
  struct Case {
    u32 id;
    bool blocked;
    f32 tz;
    bool charges, attacks;
  } cases[] = {
      {20, false, 800.0f, true, false}, {20, true, 800.0f, false, false},
      {21, true, 800.0f, false, true},  {21, true, -800.0f, false, false},
  };
  u32 index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(index);
    std::vector<CAiCommand*> m = Formation(index++, k.id, 3, 0);
    for (CAiCommand* c : m) c->character->m_stats.flags |= kCharaStatsInBattle;
    CAiCommand* e = Enemy(m[0]->troop, 0.0f, k.tz);
    m[0]->work.target = e;
    g_wayBlocked = k.blocked;
    As<CAiStateMountedCharge>(m[0])->ThinkNear();
    EXPECT_EQ(m[0]->Has(fb::kMove), k.charges);
    if (k.charges) {
      EXPECT_FLOAT_EQ(m[0]->work.destination[1], k.tz + 1500.0f) << "1,500 beyond the target";
      EXPECT_EQ(m[0]->input.latched, kAiInputStanceMove);
      EXPECT_FLOAT_EQ(m[0]->work.countdown, 5.0f);
    }
    EXPECT_EQ((m[0]->input.latched & kAiInputAttack) != 0, k.attacks);
    for (size_t i = 1; i < m.size(); ++i) EXPECT_EQ((m[i]->input.held & kAiInputAttack) != 0, k.attacks);
    g_pTroopTable->Get(30)->flags = 0;
  }
}

// With the first point blocked the charge takes the point 500 beyond; the
// members follow their charging leader to their places.
TEST_F(AiFormationStates, ChargeFallsBackTo500AndMembersFollow) {
  std::vector<CAiCommand*> m = Formation(0, 20, 2, 0);
  for (CAiCommand* c : m) c->character->m_stats.flags |= kCharaStatsInBattle;
  CAiCommand* e = Enemy(m[0]->troop, 0.0f, 1000.0f);
  m[0]->work.target = e;
  ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4& b, f32) { return b.z < 2000.0f; };
  As<CAiStateMountedCharge>(m[0])->ThinkNear();
  ASSERT_TRUE(m[0]->Has(fb::kMove));
  EXPECT_FLOAT_EQ(m[0]->work.destination[1], 1500.0f);
  As<CAiStateMountedCharge>(m[1])->ThinkNear();
  EXPECT_TRUE(m[1]->Has(fb::kMove));
  EXPECT_EQ(m[1]->input.latched, kAiInputStanceMove);
}

// Group strike: the leader strikes by chance with the target ahead and hands
// the strike to every member within 20 frames.
TEST_F(AiFormationStates, GroupStrikeHandsTheStrikeOn) {
  std::vector<CAiCommand*> m = Formation(0, 19, 3, 0);
  m[0]->levelA = 29;  // a chance of 58 in 100
  CAiCommand* e = Enemy(m[0]->troop, 0.0f, 600.0f);
  m[0]->work.target = e;
  auto* s = As<CAiStateGroupStrike>(m[0]);
  for (int i = 0; i < 20 && !m[0]->Has(fb::kAction) && !(m[0]->input.latched & kAiInputStanceStrike); ++i) s->ThinkNear();
  ASSERT_EQ(m[0]->input.latched, kAiInputStanceStrike);
  EXPECT_EQ(m[0]->work.code, eAC_ENGAGED);
  for (size_t i = 1; i < m.size(); ++i) {
    EXPECT_TRUE(m[i]->Has(fb::kAction));
    EXPECT_LT(m[i]->work.countdown, 20.0f / 60.0f);
    As<CAiStateGroupStrike>(m[i])->ThinkNear();
    EXPECT_EQ(m[i]->input.latched, kAiInputStanceStrike);
    EXPECT_FALSE(m[i]->Has(fb::kAction));
  }
  e->character->m_stateA |= u64{1} << 38;
  m[0]->input = {};
  for (int i = 0; i < 20; ++i) s->ThinkNear();
  EXPECT_EQ(m[0]->input.latched, 0u) << "never into a striking target";
}

// Stance: the first near think only arms the stance, the next takes it; out
// of reach it is released.
TEST_F(AiFormationStates, StanceTakenNearAndReleasedOutOfReach) {
  std::vector<CAiCommand*> m = Formation(0, 13, 1, 0);
  auto* s = As<CAiStateStanceFormation>(m[0]);
  s->ThinkNear();
  EXPECT_TRUE(m[0]->Has(fb::kAction));
  EXPECT_EQ(m[0]->input.latched, 0u);
  EXPECT_LT(m[0]->work.countdown, 20.0f / 60.0f);
  s->ThinkNear();
  EXPECT_EQ(m[0]->input.latched, kAiInputStanceTake);
  s->ThinkOutOfReach();
  EXPECT_EQ(m[0]->input.latched & kAiInputStanceRelease, kAiInputStanceRelease);
  EXPECT_FALSE(m[0]->Has(fb::kAction));
}

// The advance: a leader with the target in front and a free way heads 1.2 x
// the vector beyond itself; a blocked way only arms the stance.
TEST_F(AiFormationStates, AdvancePointNeedsAFreeWay) {
  for (const bool blocked : {false, true}) {
    std::vector<CAiCommand*> m = Formation(blocked ? 1 : 0, 14, 1, 0);
    m[0]->work.target = Enemy(m[0]->troop, 0.0f, 1000.0f);
    g_wayBlocked = blocked;
    As<CAiStateStanceAdvance>(m[0])->ThinkNear();
    EXPECT_TRUE(m[0]->Has(fb::kAction));
    EXPECT_EQ(m[0]->Has(fb::kMove), !blocked);
    if (!blocked) {
      EXPECT_FLOAT_EQ(m[0]->work.destination[1], 1200.0f);
    }
    g_pTroopTable->Get(30)->flags = 0;
  }
}

// The rush runs to 500 short of a target in front and strikes on arrival.
TEST_F(AiFormationStates, RushStopsShortAndStrikes) {
  std::vector<CAiCommand*> m = Formation(0, 15, 1, 0);
  CAiCommand* e = Enemy(m[0]->troop, 0.0f, 2000.0f);
  m[0]->work.target = e;
  auto* s = As<CAiStateRush>(m[0]);
  s->ThinkNear();
  ASSERT_TRUE(m[0]->Has(fb::kMove));
  EXPECT_FLOAT_EQ(m[0]->work.destination[1], 1500.0f);
  EXPECT_EQ(m[0]->input.latched, kAiInputStanceMove);
  m[0]->input = {};
  s->Think();
  EXPECT_EQ(m[0]->input.latched, 0u) << "still on the way";
  m[0]->character->m_position = m[0]->character->m_groundPosition = {0.0f, 0.0f, 1400.0f, 1.0f};
  s->Think();
  EXPECT_EQ(m[0]->input.latched, kAiInputStanceStrike);
  EXPECT_TRUE(m[0]->Has(fb::kAction));
}

}  // namespace

namespace {

// The formation turn: the leader waits 3 s before it turns onto the target;
// the members copy its facing request once the wait is over, and all stop
// turning once within 3 degrees.
TEST_F(AiFormationStates, StanceTroopTurnsTogether) {
  std::vector<CAiCommand*> m = Formation(0, 13, 2, 0);
  CAiCommand* e = Enemy(m[0]->troop, 1000.0f, 0.0f);  // to the leader's side
  m[0]->work.target = m[1]->work.target = e;
  auto* leader = As<CAiStateStanceFormation>(m[0]);
  leader->FaceTarget(1.0f / 60.0f);
  EXPECT_TRUE(m[0]->Has(fb::kTurning));
  EXPECT_FLOAT_EQ(m[0]->work.countdown2, 3.0f);
  EXPECT_FLOAT_EQ(m[0]->character->m_requestFacing[0], 0.0f) << "waits first";
  As<CAiStateStanceFormation>(m[1])->FaceTarget(1.0f / 60.0f);
  EXPECT_TRUE(m[1]->Has(fb::kTurning));
  EXPECT_FLOAT_EQ(m[1]->character->m_requestFacing[0], 0.0f);

  m[0]->work.countdown2 = 0.0f;
  leader = As<CAiStateStanceFormation>(m[0]);
  leader->FaceTarget(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(m[0]->character->m_requestFacing[0], 1.0f);
  As<CAiStateStanceFormation>(m[1])->FaceTarget(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(m[1]->character->m_requestFacing[0], 1.0f) << "the member copies the leader's request";

  m[0]->character->m_facing = m[0]->character->m_actionFacing = {1.0f, 0.0f, 0.0f, 0.0f};
  As<CAiStateStanceFormation>(m[0])->FaceTarget(1.0f / 60.0f);
  EXPECT_FALSE(m[0]->Has(fb::kTurning));
  As<CAiStateStanceFormation>(m[1])->FaceTarget(1.0f / 60.0f);
  EXPECT_FALSE(m[1]->Has(fb::kTurning));
}

// Against a group without the priority flag a non-side-0 formation takes the
// nearer player's force leader; otherwise the group's first command.
TEST_F(AiFormationStates, TargetInGroupIsTheNearerPlayersLeader) {
  std::vector<CAiCommand*> m = Formation(0, 16, 1, 0);
  CAiCommand* p0 = Unit(10, 0, 0.0f, 500.0f);
  CAiCommand* p1 = Unit(11, 0, 0.0f, 800.0f);
  g_pForceTable->Get(0)->leaderCommand = p0;
  g_pForceTable->Get(1)->leaderCommand = p1;
  CAiCommand* other = Unit(12, 0, 0.0f, 300.0f);
  auto* s = As<CAiStateTroopMember>(m[0]);
  g_BattleGlobals.playerCount = 2;
  m[0]->work.playerDistanceSq[0] = 9.0f;
  m[0]->work.playerDistanceSq[1] = 4.0f;
  EXPECT_TRUE(s->PickTargetInGroup(other->troop));
  EXPECT_EQ(m[0]->work.target, p1) << "player 2 is nearer";
  g_BattleGlobals.playerCount = 1;
  EXPECT_TRUE(s->PickTargetInGroup(other->troop));
  EXPECT_EQ(m[0]->work.target, p0);
  other->troop->flags |= eTF_PRIORITY;
  EXPECT_TRUE(s->PickTargetInGroup(other->troop));
  EXPECT_EQ(m[0]->work.target, other);
  other->flags |= eACF_LEAVING;
  EXPECT_FALSE(s->PickTargetInGroup(other->troop)) << "a leaving first command is not taken";
}

// Without an attack order, a leader standing in a route cell with an area
// ends its formation; a 0x200 troop walks on instead.
TEST_F(AiFormationStates, AreaCellEndsTheFormationWithoutAnOrder) {
  ::test::FakeAiStage().cellHasArea = [](f32, f32) { return true; };
  std::vector<CAiCommand*> m = Formation(0, 19, 2, 0x2000);
  m[0]->flags |= fb::kAction;
  As<CAiStateTroopMember>(m[0])->Decide();
  EXPECT_FALSE(m[0]->Has(fb::kAction)) << "bits 41 and 43 are dropped first";
  EXPECT_EQ(m[0]->stateId, 3u);
  EXPECT_EQ(m[1]->stateId, 3u);
  EXPECT_FALSE(m[1]->Has(0x2000));
}

// The raid's charge ends when its leader's has, and while it lasts the rider
// keeps striking (input 1 held) whenever it can.
TEST_F(AiFormationStates, RaidChargeStrikesUntilItsLeaderStops) {
  std::vector<CAiCommand*> m = Formation(0, 21, 2, 0);
  CAiCommand* e = Enemy(m[0]->troop, 0.0f, 3000.0f);
  m[1]->work.target = e;
  m[1]->flags |= fb::kMove;
  m[1]->work.countdown = 2.0f;
  m[1]->work.destination[1] = 4000.0f;
  auto* s = As<CAiStateMountedRaid>(m[1]);
  EXPECT_TRUE(s->CanAct());
  EXPECT_EQ(m[1]->input.held, kAiInputAttack);
  EXPECT_FALSE(m[1]->Has(fb::kAction));
  m[0]->flags |= fb::kAction;
  EXPECT_TRUE(s->CanAct());
  EXPECT_TRUE(m[1]->Has(fb::kAction));
  EXPECT_EQ(m[1]->input.held, 0u);
  m[0]->flags &= ~fb::kAction;
  EXPECT_TRUE(s->CanAct());
  EXPECT_FALSE(m[1]->Has(fb::kMove | fb::kAction)) << "both accept input: the charge is over";
}

}  // namespace
