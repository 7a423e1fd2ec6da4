#include "game/ai/ai_state_field_characters.h"

#include <cmath>
#include <deque>
#include <memory>

#include "game/ai/ai_test_support.h"
#include "game/battle/action_tables.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/state/battle_state.h"

namespace {

// Field characters of story battles (game mode 0) over real commands and
// characters; the stage's way test, the player's character and the stage
// props are fakes the test sets.
class AiFieldCharacters : public ::test::AiStateTest {
 protected:
  void SetUp() override {
    AiStateTest::SetUp();
    g_BattleGlobals.gameMode = 0;
    g_field = &field;
    ::test::FakeAiStage().isWayFree = [](const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_VECTOR4& b, f32) {
      ++g_field->wayTests;
      g_field->lastPoint = b;
      return !g_field->blocked;
    };
    ::test::FakeAiCharacters().fieldPlayerCharacter = [] { return g_field->player; };
  }
  void TearDown() override {
    g_field = nullptr;
    AiStateTest::TearDown();
  }
  // A field character of state `id` standing at (x, z) with a model and
  // running action `action`.
  CAiCommand* Field(u32 index, u32 id, f32 x, f32 z, u16 action = 900) {
    CAiCommand* c = Unit(index, 1, x, z);
    c->stateIdStory = id;
    set->SelectState(c);
    c->character->m_bodyVisual.modelSet = models.emplace_back(std::make_unique<CCharaModelSet>()).get();
    ActionRecord& r = records.emplace_back();
    r.id = action;
    c->character->m_action.actionSlots[0].record = &r;
    return c;
  }
  template <class T>
  T* As(CAiCommand* c) {
    T* s = dynamic_cast<T*>(Bound(c));
    EXPECT_NE(s, nullptr);
    return s;
  }

  struct FieldFakes {
    bool blocked = false;
    u32 wayTests = 0;
    orgl::S_FLOAT_VECTOR4 lastPoint{};
    CCharacter* player = nullptr;
  } field;
  static inline FieldFakes* g_field = nullptr;
  std::deque<std::unique_ptr<CCharaModelSet>> models;
  std::deque<ActionRecord> records;
};

TEST_F(AiFieldCharacters, EachFieldIdHasItsClass) {
  for (const u32 id : {25u, 26u, 27u, 28u, 29u, 30u, 32u, 34u, 36u}) {
    EXPECT_NE(dynamic_cast<CAiStateFieldWalker*>(set->table[id]), nullptr) << id;
    EXPECT_EQ(dynamic_cast<CAiStateFieldPost*>(set->table[id]), nullptr) << id;
  }
  for (const u32 id : {31u, 33u, 37u, 38u}) EXPECT_NE(dynamic_cast<CAiStateFieldPost*>(set->table[id]), nullptr) << id;
  EXPECT_NE(dynamic_cast<CAiStateFieldKeeper*>(set->table[35]), nullptr);
  EXPECT_NE(set->table[25], set->table[26]) << "nine objects of one class";
}

// A wanderer without a radius and fixed point picks no point; a free point
// starts the walk; a blocked one is drawn again next time, timers unchanged.
TEST_F(AiFieldCharacters, WanderPoints) {
  CAiCommand* c = Field(0, 25, 1000.0f, 1000.0f);
  COfficer* o = c->troop->officer;
  o->homeX = o->homeZ = 1000.0f;
  o->patrolWait = 7;
  o->moveMode = 0;
  auto* s = As<CAiStateFieldWalker>(c);
  EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f)) << "radius 0, no fixed point";
  EXPECT_EQ(field.wayTests, 0u);

  o->wanderRadius = 400;
  field.blocked = true;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f)) << "a blocked point holds still";
  const orgl::S_FLOAT_VECTOR4 first = field.lastPoint;
  EXPECT_NEAR(std::hypot(first.x - 1000.0f, first.z - 1000.0f), 400.0f, 0.1f);
  EXPECT_FLOAT_EQ(c->troop->holdTimer, 0.0f);
  EXPECT_FLOAT_EQ(c->troop->patrolWait, 0.0f);
  EXPECT_EQ(o->moveMode, 0u);
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
  EXPECT_EQ(field.wayTests, 2u) << "retried the next time";
  EXPECT_FALSE(field.lastPoint.x == first.x && field.lastPoint.z == first.z) << "with a new angle";

  field.blocked = false;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
  EXPECT_EQ(o->moveMode, 2u);
  EXPECT_FLOAT_EQ(c->troop->holdTimer, 25.0f);
  EXPECT_FLOAT_EQ(c->troop->patrolWait, 7.0f);
  EXPECT_FLOAT_EQ(c->work.destination[0], field.lastPoint.x);
  EXPECT_FLOAT_EQ(o->destX, field.lastPoint.x);
  const u32 tests = field.wayTests;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f)) << "holds while the hold runs";
  EXPECT_EQ(field.wayTests, tests);

  // The fixed point wins over the radius.
  c->troop->holdTimer = c->troop->patrolWait = 0.0f;
  o->extraBits |= 0x40;
  o->fixedPoint[0] = 30;
  o->fixedPoint[1] = 40;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(c->work.destination[0], 3000.0f);
  EXPECT_FLOAT_EQ(c->work.destination[1], 4000.0f);
}

// Only a standing character (900, 1602) that is free picks a point.
TEST_F(AiFieldCharacters, WanderOnlyWhileStandingFree) {
  CAiCommand* c = Field(0, 25, 0.0f, 0.0f, 31);
  c->troop->officer->wanderRadius = 300;
  auto* s = As<CAiStateFieldWalker>(c);
  EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f)) << "running another action";
  records.back().id = 1602;
  c->queuedActionId = 930;
  EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f)) << "a queued action";
  c->queuedActionId = -1;
  c->character->m_inConversation = 1;
  EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f)) << "in conversation";
  c->character->m_inConversation = 0;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
}

// A patrol blocked at its third point fades out, waits for the fade, pauses
// 3.0-4.8 s and reappears at its home facing its direction.
TEST_F(AiFieldCharacters, BlockedPatrolFadesAndReturnsHome) {
  for (const i8 index : {i8{2}, i8{3}}) {
    SCOPED_TRACE(index);
    CAiCommand* c = Field(static_cast<u32>(index), 26, 5000.0f, 5000.0f);
    COfficer* o = c->troop->officer;
    o->extraBits |= 0x8;
    o->patrolMode = 1;
    o->patrolIndex = index;
    o->homeX = 100.0f;
    o->homeZ = 200.0f;
    o->direction = 6;  // 0 degrees: +z
    for (i32 i = 0; i < 4; ++i) o->patrolPoints[i][0] = o->patrolPoints[i][1] = 10 * (i + 1);
    c->character->m_facing = c->character->m_actionFacing = {1.0f, 0.0f, 0.0f, 0.0f};
    CCharaModelSet* model = c->character->GetModel();
    auto* s = As<CAiStateFieldWalker>(c);
    field.blocked = true;
    EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(field.lastPoint.x, 1000.0f * static_cast<f32>(index + 1));
    EXPECT_FLOAT_EQ(o->patrolDoneTimer, 1.0f);
    EXPECT_EQ(o->patrolIndex, 0) << "back and forth restarts at 0";
    EXPECT_EQ(model->fadeAOut[0], 1u) << "fading out";

    // The fade has not reached 0: no pause yet.
    EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(c->troop->patrolWait, 0.0f);
    model->fadeA[0] = 0.0f;
    EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f));
    const f32 pause = c->troop->patrolWait;
    EXPECT_GE(pause, 3.0f);
    EXPECT_LE(pause, 4.8f + 1e-5f);
    // The done timer runs out, then the pause: back home.
    o->patrolDoneTimer = 0.0f;
    for (int i = 0; i < 400 && c->troop->patrolWait > 0.0f; ++i) s->PostUpdate(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(c->character->m_position.x, 100.0f);
    EXPECT_FLOAT_EQ(c->character->m_groundPosition.z, 200.0f);
    EXPECT_NEAR(c->character->m_facing.z, 1.0f, 1e-6f);
    EXPECT_EQ(model->fadeAIn[0], 1u) << "fading in";
  }
}

// A patrol blocked at its first points in back-and-forth mode only retries;
// an index outside 0-3 reads as 0.
TEST_F(AiFieldCharacters, PatrolRetriesEarlyPointsAndReadsBadIndexAsZero) {
  CAiCommand* c = Field(0, 26, 5000.0f, 5000.0f);
  COfficer* o = c->troop->officer;
  o->extraBits |= 0x8;
  o->patrolMode = 1;
  o->patrolIndex = 1;
  o->patrolPoints[0][0] = 7;
  o->patrolPoints[0][1] = 8;
  auto* s = As<CAiStateFieldWalker>(c);
  field.blocked = true;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(o->patrolDoneTimer, 0.0f) << "retried, no fade";
  field.blocked = false;
  o->patrolIndex = 9;
  EXPECT_TRUE(s->OverrideDestination(0.0f, 0.0f));
  EXPECT_FLOAT_EQ(c->work.destination[0], 700.0f);
  EXPECT_FLOAT_EQ(c->work.destination[1], 800.0f);
}

// The partner is the nearest candidate within 250; on a tie the earlier
// command in the table.
TEST_F(AiFieldCharacters, ChatPartnerNearestEarlierOnTie) {
  CAiCommand* c = Field(0, 25, 0.0f, 0.0f);
  CAiCommand* a = Field(1, 25, 100.0f, 0.0f);
  CAiCommand* b = Field(2, 25, -100.0f, 0.0f);
  Field(3, 25, 240.0f, 0.0f);
  auto* s = As<CAiStateFieldWalker>(c);
  ASSERT_LT(g_pAiCommandTable->IndexOf(a), g_pAiCommandTable->IndexOf(b));
  EXPECT_EQ(s->FindChatPartner(), a->character);
  a->flags |= eACF_KIND_A;
  EXPECT_EQ(s->FindChatPartner(), b->character) << "a forced-state command is no candidate";
  b->character->m_bodyVisual.modelSet = nullptr;
  EXPECT_NE(s->FindChatPartner(), nullptr) << "the one at 240 is within reach";
  c->character->m_position.z = c->character->m_groundPosition.z = 200.0f;
  EXPECT_EQ(s->FindChatPartner(), nullptr) << "nothing within 250";
}

// A character whose nearest candidate is the player's character never starts
// a chat; another field character does, by a chance of 5 in 100 a frame.
TEST_F(AiFieldCharacters, ThePlayersCharacterNeverChats) {
  CAiCommand* c = Field(0, 25, 0.0f, 0.0f);
  CAiCommand* p = Field(1, 25, 100.0f, 0.0f);
  field.player = p->character;
  auto* s = As<CAiStateFieldWalker>(c);
  c->character->m_stateB |= kCharaStateBTransitionGate;
  for (int i = 0; i < 300; ++i) s->PostUpdate(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestedActionId, 65535);
  EXPECT_FALSE(c->character->m_stateB & kCharaStateBTransitionGate);
  EXPECT_FALSE(c->character->m_stats.flags & kCharaStatsSteerRequest);

  field.player = nullptr;
  for (int i = 0; i < 300 && c->character->m_requestedActionId != 940; ++i) s->PostUpdate(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestedActionId, 940) << "a chat with another field character";
  EXPECT_TRUE(c->character->m_stateB & kCharaStateBTransitionGate);
  EXPECT_EQ(c->character->m_lookTarget, p->character);
  EXPECT_EQ(p->character->m_lookTarget, c->character);
  EXPECT_GE(p->queuedActionId, 930);
  EXPECT_FLOAT_EQ(c->character->m_requestFacing[0], 1.0f) << "faces the partner";
  EXPECT_FLOAT_EQ(p->character->m_requestFacing[0], -1.0f);
}

// Variant A stands at the prop's stand point, 15 lower on stage 73 only.
TEST_F(AiFieldCharacters, PostVariantAStandsLowerOnStage73) {
  ::test::FakeAiCharacters().heldAttachment = [](const CCharacter* c) { return c->m_requestWord == 0 ? 1 : static_cast<i32>(c->m_requestWord); };
  ::test::FakeAiCharacters().setAttachment = [](CCharacter* c, u16 id) { c->m_requestWord = id; };
  ::test::FakeAiStage().propStandPoint = [](const orgl::S_FLOAT_VECTOR4&, u32 category, f32 radius, u32 pose,
                                   orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) {
    if (category != 14 || radius != 10000.0f) return false;
    *point = {500.0f, 40.0f + static_cast<f32>(pose), 600.0f, 1.0f};
    *facing = {1.0f, 0.0f, 0.0f, 0.0f};
    return true;
  };
  struct Case {
    u32 id;
    u32 stage;
    u16 attachment;
    f32 y;
  } cases[] = {{33, 73, 109, 42.0f - 15.0f}, {33, 12, 109, 42.0f}, {31, 73, 107, 43.0f}, {37, 73, 112, 44.0f},
               {38, 73, 112, 45.0f}};
  u32 index = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id * 1000 + k.stage);
    g_BattleGlobals.stageId = k.stage;
    CAiCommand* c = Field(index++, k.id, 0.0f, 0.0f, 0);
    As<CAiStateFieldPost>(c)->PostUpdate(1.0f / 60.0f);
    EXPECT_EQ(c->character->m_requestWord, k.attachment);
    EXPECT_FLOAT_EQ(c->character->m_position.x, 500.0f);
    EXPECT_FLOAT_EQ(c->character->m_position.y, k.y);
    EXPECT_FLOAT_EQ(c->character->m_facing.x, 1.0f);
    EXPECT_TRUE(c->character->m_stateB & kCharaStateBAiMark);
    // The prop is searched once: the variant's attachment is in hand.
    c->character->m_position.x = 0.0f;
    As<CAiStateFieldPost>(c)->PostUpdate(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(c->character->m_position.x, 0.0f);
  }
}

// Posted characters request their idle action, and their talk action while
// in conversation; they never greet.
TEST_F(AiFieldCharacters, PostActionsAndNoGreeting) {
  CAiCommand* c = Field(0, 31, 0.0f, 0.0f, 0);
  CAiCommand* p = Field(1, 25, 100.0f, 0.0f);
  field.player = p->character;
  auto* s = As<CAiStateFieldPost>(c);
  s->PostUpdate(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestedActionId, 1694);
  c->character->m_requestedActionId = 65535;
  records[0].id = 1695;
  s->PostUpdate(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestedActionId, 65535) << "an accepted idle action runs";
  c->character->m_inConversation = 1;
  s->PostUpdate(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestedActionId, 1696);
  c->character->m_greetingPhase = 0;
  orgl::S_FLOAT_VECTOR4 d{0.0f, 0.0f, 1.0f, 0.0f};
  EXPECT_FALSE(s->AdjustFacing(&d));
  EXPECT_EQ(c->character->m_greetingPhase, 2u);
  EXPECT_EQ(c->character->m_inConversation, 0u) << "the conversation is dropped";
}

// The keeper holds attachment 111 and loops 1680 with a queued 1681-1683.
TEST_F(AiFieldCharacters, KeeperLoopsItsActions) {
  CAiCommand* c = Field(0, 35, 0.0f, 0.0f, 1680);
  auto* s = As<CAiStateFieldKeeper>(c);
  s->PostUpdate(1.0f / 60.0f);
  EXPECT_GE(c->queuedActionId, 1681);
  EXPECT_LE(c->queuedActionId, 1683);
  for (int i = 0; i < 61; ++i) s->PostUpdate(1.0f / 60.0f);
  EXPECT_GE(c->character->m_requestedActionId, 1681) << "a second after the first was queued";
  EXPECT_LE(c->character->m_requestedActionId, 1683);
  EXPECT_EQ(c->queuedActionId, -1);
  EXPECT_GE(c->troop->patrolWait, 8.0f);
  records[0].id = 31;
  s->PostUpdate(1.0f / 60.0f);
  EXPECT_EQ(c->character->m_requestedActionId, 1680);
}

// The greeting line: 81 (82 at night) above a roll of 50, else by the
// leader's story class.
TEST(AiFieldGreeting, LineByRollNightAndStoryClass) {
  EXPECT_EQ(FieldGreetingLine(51, false, 0), 81u);
  EXPECT_EQ(FieldGreetingLine(100, true, 3), 82u);
  const u32 byClass[6] = {76, 79, 77, 75, 78, 80};
  for (i32 k = 0; k < 6; ++k) EXPECT_EQ(FieldGreetingLine(50, true, k), byClass[k]) << k;
  EXPECT_EQ(FieldGreetingLine(1, false, 6), 81u);
  EXPECT_EQ(FieldGreetingLine(1, false, -1), 81u);
}

// Idle-action sets: the roll scans the first `counted` entries, so a counted
// sum of 1 always yields the first; empty sets and negative weights choose nothing.
TEST(AiIdleActions, ChoiceOverTheCountedEntries) {
  SAiIdleAction one[4] = {{900, 1, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ChooseIdleAction(one), 0);
  SAiIdleAction none[4] = {{-1, 5, 0}, {-1, 5, 0}, {-1, 0, 0}, {-1, 0, 0}};
  EXPECT_EQ(ChooseIdleAction(none), -1);
  SAiIdleAction negative[4] = {{930, -4, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
  EXPECT_EQ(ChooseIdleAction(negative), -1);
  SAiIdleAction gap[4] = {{-1, 3, 0}, {931, 2, 0}, {-1, 0, 0}, {-1, 0, 0}};
  EXPECT_EQ(ChooseIdleAction(gap), 0) << "the scan reaches only the empty first entry";
  const u8 bytes[24] = {0x84, 0x03, 2, 0, 3, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  SAiIdleAction read[4];
  ReadIdleActionSet(bytes, read);
  EXPECT_EQ(read[0].actionId, 900);
  EXPECT_EQ(read[0].weight, 2);
  EXPECT_EQ(read[0].extraWait, 3);
  EXPECT_EQ(read[1].actionId, -1);
}

// A restricted character never requests an idle action of 900 or more.
TEST_F(AiFieldCharacters, RestrictedCharacterSkipsHighIdleActions) {
  static const u8 kSet[24] = {0x84, 0x03, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF};
  ::test::FakeAiGameData().idleActionSet = [](u32 set) -> const u8* { return set == 4 ? kSet : nullptr; };
  CAiCommand* c = Field(0, 25, 0.0f, 0.0f, 1600);
  static ActionRecord actions[31] = {};
  actions[0].id = 900;
  c->character->m_action.actionTable900 = actions;
  c->character->m_action.actionCount900 = 31;
  auto* s = As<CAiStateFieldWalker>(c);
  c->character->m_kindFlags |= 1u << 31;
  s->PlayIdleActionSet(4);
  EXPECT_EQ(c->character->m_requestedActionId, 65535);
  c->character->m_kindFlags &= ~(1u << 31);
  s->PlayIdleActionSet(4);
  EXPECT_EQ(c->character->m_requestedActionId, 900);
  c->character->m_requestedActionId = 65535;
  s->PlayIdleActionSet(77);
  EXPECT_EQ(c->character->m_requestedActionId, 65535) << "a set the data lacks plays nothing";
}

// Outside game mode 0 the hooks never run: no wander point, no post update.
TEST_F(AiFieldCharacters, NothingRunsOutsideGameMode0) {
  CAiCommand* c = Field(0, 25, 0.0f, 0.0f);
  c->stateId = 25;
  c->troop->officer->wanderRadius = 300;
  c->troop->holdTimer = 10.0f;
  g_BattleGlobals.gameMode = 1;
  CAiState* s = Bound(c);
  (void)s->ChooseDestination();
  EXPECT_EQ(field.wayTests, 0u) << "no wander point";
  s->Update(1.0f);
  EXPECT_FLOAT_EQ(c->troop->holdTimer, 10.0f) << "the walker's frame did not run";
  g_BattleGlobals.gameMode = 0;
  s = Bound(c);
  s->Update(1.0f);
  EXPECT_FLOAT_EQ(c->troop->holdTimer, 9.0f);
}

// The walker turns toward the player's character until close enough, then
// greets: phase 1, the talk action, a greeting line.
TEST_F(AiFieldCharacters, WalkerTurnsThenGreets) {
  static u32 greeted = 0, line = 0;
  greeted = line = 0;
  ::test::FakeAiCharacters().playGreeting = [](CCharacter*, u32, u32 l) {
    ++greeted;
    line = l;
  };
  CAiCommand* c = Field(0, 25, 0.0f, 0.0f);
  CAiCommand* p = Field(1, 25, 300.0f, 0.0f);
  field.player = p->character;
  c->troop->officer->talkAction = -1;
  c->character->m_inConversation = 1;
  c->character->m_greetingPhase = 0;
  auto* s = As<CAiStateFieldWalker>(c);
  orgl::S_FLOAT_VECTOR4 d{0.0f, 0.0f, 1.0f, 0.0f};
  EXPECT_TRUE(s->AdjustFacing(&d));
  EXPECT_FLOAT_EQ(d.x, 1.0f) << "turns toward the player's character";
  EXPECT_EQ(c->character->m_requestedActionId, 920);
  EXPECT_EQ(c->character->m_greetingPhase, 0u);
  EXPECT_EQ(greeted, 0u);
  c->character->m_facing = c->character->m_actionFacing = {0.6f, 0.0f, 0.8f, 0.0f};  // closer than 0.433
  EXPECT_TRUE(s->AdjustFacing(&d));
  EXPECT_EQ(c->character->m_greetingPhase, 1u);
  EXPECT_EQ(greeted, 1u);
  EXPECT_GE(line, 75u);
  EXPECT_LE(line, 82u);
  EXPECT_EQ(c->character->m_lookTarget, p->character);
}

// A field character whose troop has no officer keeps still: no point, no
// idle action, no chat, no turn.
TEST_F(AiFieldCharacters, WithoutAnOfficerNothingHappens) {
  CAiCommand* c = Field(0, 26, 0.0f, 0.0f);
  Field(1, 25, 100.0f, 0.0f);
  c->troop->officer = nullptr;
  auto* s = As<CAiStateFieldWalker>(c);
  EXPECT_FALSE(s->OverrideDestination(0.0f, 0.0f));
  EXPECT_FALSE(s->FollowPatrol());
  for (int i = 0; i < 120; ++i) s->PostUpdate(1.0f / 60.0f);
  s->PlayIdleActionSet(0);
  s->ReturnToPatrolStart();
  orgl::S_FLOAT_VECTOR4 d{0.0f, 0.0f, 1.0f, 0.0f};
  EXPECT_FALSE(s->AdjustFacing(&d));
  EXPECT_EQ(c->character->m_requestedActionId, 65535);
}

}  // namespace
