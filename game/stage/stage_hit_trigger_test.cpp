/*
 * Checks the trigger against fake battle, effect and sound services: who may set it off, what is
 * recorded and posted, and how the timer and the beacon behave. The tests hit it through OnHit and
 * then step Update by hand, because the event and the break come from Update and not from the hit.
 */
#include "game/stage/stage_hit_trigger.h"

#include <gtest/gtest.h>

#include "game/stage/stage_kind_test_support.h"
#include "game/stage/stage_object_damage.h"
#include "game/data/flow_state_ids.h"

namespace {

::test::KindWorldSpec TriggerSpec(i16 classIndex = -1, u32 parameter = 0) {
  ::test::KindWorldSpec s;
  s.kind = 3;
  s.classIndex = classIndex;
  s.classParameter = parameter;
  s.parts[0].breakMode = 2;
  return s;
}

// The fakes are declared ahead of the world, so they exist before Build makes the trigger and are
// destroyed after the world.
struct Trigger {
  ::test::FakeStageBattle battle;
  ::test::FakeStageEffects effects;
  ::test::FakeStageSounds sounds;
  ::test::KindWorld w;
  CStageHitTrigger* trigger = nullptr;

  explicit Trigger(const ::test::KindWorldSpec& spec) : w(spec) {
    trigger = static_cast<CStageHitTrigger*>(w.Build());
  }
  void Hit(i16 slot, bool player = true) {
    StageAttacker a;
    a.playerControlled = player;
    a.playerSlot = slot;
    trigger->OnHit(0, &a, {1000.0f, 50.0f, 990.0f, 1.0f}, {0, 0, 1, 0});
  }
};

TEST(StageHitTrigger, TwoHitsInOneFrameTriggerOnceAndPostAtTheFoot) {
  Trigger t(TriggerSpec());
  ASSERT_NE(t.trigger, nullptr);
  EXPECT_EQ(t.trigger->GetInteractionKind(), kStageTriggerInteraction);
  t.Hit(5, false);  // not a player: nothing
  EXPECT_FALSE(t.trigger->IsTriggered());
  t.Hit(1);
  t.Hit(0);
  EXPECT_TRUE(t.trigger->IsTriggered());
  EXPECT_EQ(t.trigger->m_triggerValue, 1u);
  t.trigger->Update(1.0f / 60);
  // The second Update finds the timer past 0, so the event count must stay at 1.
  t.trigger->Update(1.0f / 60);
  ASSERT_EQ(t.battle.events.size(), 1u);
  EXPECT_EQ(t.battle.events[0].kind, 2u);
  EXPECT_FLOAT_EQ(t.battle.events[0].position.y, -10.0f);  // the bottom of its box
  EXPECT_EQ(t.w.Part(0).broken, 1);
  EXPECT_EQ(t.w.Record().stateFlags & kStageStateVisible, 0u);
  EXPECT_TRUE(t.w.Record().stateFlags & kStageStateCollision);
  // The last of these is the 32nd Update and sees a timer of about 31/60, past the half second.
  for (u32 i = 0; i < 30; ++i) t.trigger->Update(1.0f / 60);
  EXPECT_FALSE(t.w.Record().stateFlags & kStageStateCollision);  // half a second on
  EXPECT_EQ(t.battle.hud.count, 0u);
}

TEST(StageHitTrigger, OnlineTheLocalPlayerIsRecordedAndSlotsAboveOneReadTwo) {
  Trigger t(TriggerSpec());
  t.battle.online = true;
  t.battle.currentPlayer = 1;
  t.Hit(0);
  EXPECT_EQ(t.trigger->m_triggerValue, 1u);
  Trigger u(TriggerSpec());
  u.Hit(6);
  EXPECT_EQ(u.trigger->m_triggerValue, 2u);
}

TEST(StageHitTrigger, ClassThirteenIsCountedByTheHudAndBitsStopAt128) {
  Trigger t(TriggerSpec(13));
  t.Hit(0);
  EXPECT_EQ(t.battle.hud.count, 1u);
  EXPECT_EQ(t.battle.hud.bits[0], 1u);
  // 130 lies past the 128 bits, so it raises the count and sets no bit; 127 is bit 31 of word 3.
  t.battle.hud.Add(130);
  t.battle.hud.Add(127);
  EXPECT_EQ(t.battle.hud.count, 3u);
  EXPECT_EQ(t.battle.hud.bits[3], 0x80000000u);
  EXPECT_EQ(t.battle.hud.bits[0] | t.battle.hud.bits[1] | t.battle.hud.bits[2], 1u);
}

TEST(StageHitTrigger, EventKindsByClass) {
  // 17 is the highest value class 11 posts and 18 the first it refuses; the parameters 40 and 99
  // have no effect on the other classes.
  const struct {
    i16 cls;
    u32 parameter;
    bool posts;
    u32 kind;
  } cases[] = {{11, 17, true, 17}, {11, 18, false, 0}, {12, 40, true, 4}, {3, 99, true, 2}};
  for (const auto& c : cases) {
    Trigger t(TriggerSpec(c.cls, c.parameter));
    ASSERT_NE(t.trigger, nullptr);
    t.Hit(0);
    t.trigger->Update(1.0f / 60);
    ASSERT_EQ(t.battle.events.size(), c.posts ? 1u : 0u) << c.cls << " " << c.parameter;
    if (c.posts) {
      EXPECT_EQ(t.battle.events[0].kind, c.kind);
    }
    EXPECT_EQ(t.w.Part(0).broken, 1);  // broken either way
  }
}

TEST(StageHitTrigger, EventScenesHideTheBeaconAndItComesBackAfter) {
  Trigger t(TriggerSpec());
  t.trigger->Update(1.0f / 60);
  t.trigger->Update(1.0f / 60);
  ASSERT_EQ(t.effects.Records(), std::vector<u32>{kStageBeaconEffect});
  ::test::FakeStageBattle::s_flow = eSTATE_BATTLE_CUTSCENE;
  // s_flow is static and outlives the fixture, so it is put back to 0 further down.
  t.trigger->Update(1.0f / 60);
  EXPECT_TRUE(t.effects.played[0].notified);
  // With the old effect dead, it is the scene state that must keep a new beacon from starting.
  t.effects.played[0].alive = false;
  t.trigger->Update(1.0f / 60);
  EXPECT_EQ(t.effects.played.size(), 1u);
  ::test::FakeStageBattle::s_flow = 0;
  t.trigger->Update(1.0f / 60);
  EXPECT_EQ(t.effects.Records(), (std::vector<u32>{kStageBeaconEffect, kStageBeaconEffect}));
}

}  // namespace
