/*
 * Follows a battle hit from first touch to its effects on both characters. RegisterHit writes a
 * ReceivedHit into the victim, ProcessReceivedHits turns it into damage, guards, conditions and
 * reactions, and ProcessHitResults hands gains and signals back to the attacker. HitFixture and
 * ProcessFixture fill the record by hand to reach the middle stages directly, while
 * RegisterFixture starts from a touching volume and ResultsFixture runs the three stages in order.
 * Some tests swap the shared g_BattleGlobals flags or g_BattleWorldServices pointers and put them
 * back, since the fakes behind those pointers are locals that die with the test.
 */
#include "game/battle/character_hits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/core/bits.h"
#include "game/battle/action_tables.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/battle_services_test_support.h"
#include "game/battle/character.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/hit_record_bits.h"
#include "game/battle/projectile.h"
#include "game/battle/state/battle_state.h"

namespace {

// Bit 22 of a record's hitFlags. The same bit number in conditionFlags is one of the defence ups
// below, so the two words must not be mixed.
constexpr u32 kHitRanged = 1u << 22;

// A victim of 1000 life and defence 100; an attacker of power 100 whose
// plain attack (value 10) deals 100.
struct HitFixture {
  std::unique_ptr<CCharacter> victim = std::make_unique<CCharacter>();
  std::unique_ptr<CCharacter> attacker = std::make_unique<CCharacter>();
  // The hit record points at this member and the attacker, so a fixture is built in place and not
  // copied: a copy's record would still point into the first fixture.
  AttackData attack;
  ReceivedHit hit;
  SHitContext context;

  HitFixture() {
    victim->m_stats.maxLife = victim->m_stats.life = victim->m_stats.shownLife = 1000;
    victim->m_stats.defence = 100;
    // Class 5 keeps the class-dependent reductions out of the plain case. Tests that need them
    // lower it: a ranged hit costs 100 at class 5 but 5 at class 2.
    victim->m_stats.rankClass = 5;
    victim->m_stats.gauge1.max = 1000.0f;
    victim->m_hits.guardPointsMax = victim->m_hits.guardPoints = 100;
    victim->m_stats.gauge2.max = 300.0f;
    attack.value = 10;
    hit.attack = &attack;
    hit.attacker = attacker.get();
    hit.attackerPower = 100;
    hit.attackerClass = 0;
    // Differs from the victim's force, so the hit counts as an enemy's. The own-force case sets
    // both equal and expects no loss.
    hit.attackerForce = 1;
  }
  // Runs the damage step alone and returns the life lost, which would be negative for a gain.
  // Conditions are not applied here, so a test that wants them sets the flags or calls
  // ApplyHitConditions first. Repeated calls work on the same victim, so losses, armour and guard
  // points carry over.
  i32 Apply(u32 mode = kDamageModeTakesEffect, bool forced = false) {
    const i32 before = victim->m_stats.life;
    ApplyHitDamage(victim.get(), &gainA, &gainB, &gainC, context, attack, &hit, mode, forced);
    return before - victim->m_stats.life;
  }
  f32 gainA = 0.0f, gainB = 0.0f, gainC = 0.0f;
};

// Keeps the three parts of the set in step: the mask has one bit per ability id, while ids and
// levels are indexed by slot. Id 29 in slot 3 sets mask bit 29, ids[3] and levels[3]. The id must
// stay below 64, and the u64 one is needed for ids from 32 up.
void AddAbility(SAbilitySet* set, u32 slot, u8 id, u8 level) {
  set->mask |= u64{1} << id;
  set->ids[slot] = id;
  set->levels[slot] = level;
}

struct DamageCase {
  const char* name;
  // A plain function pointer, so the setup lambdas must capture nothing and reach the fixture
  // through their argument.
  void (*setup)(HitFixture&);
  u32 mode;
  i32 lifeLost;
};

// Each case starts from the plain loss of 100, so the expected number reads as a percentage of it.
// A defence up halves the loss to 50, two together quarter it to 25, and a defence down doubles it
// to 200.
TEST(HitDamageTest, LifeLostByStatsConditionsAndGuard) {
  const DamageCase cases[] = {
      {"plain", [](HitFixture&) {}, kDamageModeTakesEffect, 100},
      {"defence up", [](HitFixture& f) { f.victim->m_hits.conditionFlags = 1u << 13; }, 0, 50},
      {"two defence ups", [](HitFixture& f) { f.victim->m_hits.conditionFlags = (1u << 13) | (1u << 22); }, 0, 25},
      {"defence down", [](HitFixture& f) { f.victim->m_hits.conditionFlags = 1u << 19; }, 0, 200},
      {"second defence factor",
       [](HitFixture& f) {
         // The loss is divided by this bonus on a mounted victim: 100 / 4.0 = 25.
         f.victim->m_stateA |= kCharaStateAMounted;
         f.victim->m_hits.statBonus1648 = 4.0f;
       },
       0, 25},
      {"airborne", [](HitFixture& f) { f.victim->m_stateC |= 1; }, 0, 70},
      {"soldier on a named character",
       [](HitFixture& f) {
         // Attacker class 2 against rank class 3 halves the loss. The pairing matters: the same
         // attacker class against the fixture's class 5 still takes the full 100 in
         // InstantDefeats.
         f.hit.attackerClass = 2;
         f.victim->m_stats.rankClass = 3;
       },
       0, 50},
      {"ranged on a high class", [](HitFixture& f) { f.hit.hitFlags = kHitRanged; }, 0, 100},
      {"ranged on a named character",
       [](HitFixture& f) {
         // The ranged reduction leaves a twentieth: 100 becomes 5. It depends on the victim's
         // class, as the case before it loses the full 100 at class 5.
         f.hit.hitFlags = kHitRanged;
         f.victim->m_stats.rankClass = 2;
       },
       0, 5},
      {"frozen level 2",
       [](HitFixture& f) {
         // The condition bit and the level are separate fields, and both are set here. Level 2
         // raises the loss by a quarter, from 100 to 125.
         f.victim->m_hits.conditionFlags = 1u << 2;
         f.victim->m_hits.conditionFreezeLevel = 2;
       },
       0, 125},
      {"attacker ability 10",
       [](HitFixture& f) {
         AddAbility(&f.hit.attackerAbilities, 0, 10, 150);
         f.victim->m_stats.rankClass = 2;
       },
       0, 150},
      {"element 5", [](HitFixture& f) { f.hit.elementLevels[5] = 50; }, 0, 150},
      {"hit flag 13", [](HitFixture& f) { f.hit.hitFlags = 1u << 13; }, 0, 120},
      {"player at 40 percent",
       [](HitFixture& f) {
         // Life 400 of 1000 is 40 percent, and a player there loses 66 instead of 100. Only life
         // is lowered, as the share is taken against maxLife.
         f.victim->m_kindFlags |= kCharaKindPlayer;
         f.victim->m_stats.life = 400;
       },
       0, 66},
      {"weak point of class 0", [](HitFixture& f) { f.attack.category = 3; }, 0, 120},
      {"class 1 percent",
       [](HitFixture& f) {
         f.attack.category = 1;
         f.hit.class1Percent = 50;
       },
       0, 50},
      {"guarded plain hit takes no life", [](HitFixture&) {}, kDamageModeGuarded, 0},
      {"guarded kind 1 takes its chip part",
       [](HitFixture& f) {
         // A guard stops the plain hit entirely, but kind 1 lets the share in elementLevels[4]
         // through: 50 percent of 100 is 50.
         f.hit.damageKind = 1;
         f.hit.elementLevels[4] = 50;
       },
       kDamageModeGuarded, 50},
      {"kind 3 secondary is whole hundreds",
       [](HitFixture& f) {
         // Kind 3 counts elementLevels[4] in whole hundreds, so 99 / 100 gives 0 in integer
         // division and the guard still stops everything.
         f.hit.damageKind = 3;
         f.hit.elementLevels[4] = 99;
       },
       kDamageModeGuarded, 0},
      {"mode bit 1", [](HitFixture&) {}, kDamageModeNone, 0},
      {"own force with attack bit 10",
       [](HitFixture& f) {
         // Attack bit 10 together with equal forces removes the loss. The force is copied from the
         // victim, so the case holds whatever the victim's default force is.
         f.attack.flags = u64{1} << 10;
         f.hit.attackerForce = f.victim->m_stats.forceIndex;
       },
       0, 0},
      {"armour 5 absorbs a whole hit", [](HitFixture& f) { f.victim->m_hits.armourPoints = 5; }, 0, 0},
      {"zero defence and zero power",
       [](HitFixture& f) {
         // Zero over zero must give a plain 0 loss and not an undefined quotient.
         f.victim->m_stats.defence = 0;
         f.hit.attackerPower = 0;
       },
       0, 0},
      {"zero defence caps at 32767",
       [](HitFixture& f) {
         // Life is raised above 32767 so that the damage cap, the largest signed 16-bit value,
         // sets the result. With 1000 life the loss would stop at the life left and hide the cap.
         f.victim->m_stats.maxLife = f.victim->m_stats.life = 40000;
         f.victim->m_stats.defence = 0;
       },
       0, 32767},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case, because a setup changes flags and life that would leak into the next
    // case.
    HitFixture f;
    c.setup(f);
    EXPECT_EQ(f.Apply(c.mode), c.lifeLost);
    // A named attacker's hit that is not suppressed gains at least 1.
    if (!(c.mode & kDamageModeNone) && f.hit.attackerClass < 2) {
      // The floor of 1 on gain B holds even for cases that take no life, such as a guarded hit,
      // absorbed armour or zero power.
      EXPECT_GE(f.gainB, 1.0f);
    }
  }
}

// Life 50 is below the plain damage of 100, so the hit would defeat without armour. The 5 points
// absorb it whole, are used up by it, and leave both life and the defeated flag untouched.
TEST(HitDamageTest, ArmourTakesTheDamageAndCannotDefeat) {
  HitFixture f;
  f.victim->m_hits.armourPoints = 5;
  f.victim->m_stats.life = 50;
  EXPECT_EQ(f.Apply(), 0);
  EXPECT_EQ(f.victim->m_hits.armourPoints, 0);
  EXPECT_EQ(f.victim->m_stateA & kCharaStateADefeated, 0u);
}

// The floor is a third of maximum life in whole numbers: 1000 / 3 = 333. From 400 the first hit
// can take 67, and the second, already at the floor, takes nothing.
TEST(HitDamageTest, SoldiersCannotTakeLifeBelowAThird) {
  HitFixture f;
  f.victim->m_stats.flags |= kCharaStatsThirdFloor;
  f.hit.attackerClass = 2;
  f.attack.value = 100;  // far more than the life left
  f.victim->m_stats.life = 400;
  // Written as a difference to show that the loss is cut to what lies above the floor, and the hit
  // is not refused as a whole.
  EXPECT_EQ(f.Apply(), 400 - 333);
  EXPECT_EQ(f.Apply(), 0);
  EXPECT_EQ(f.victim->m_stats.life, 333);
}

// Hits that defeat whatever their damage, and the limits on them. A refused instant defeat falls
// back to the ordinary loss of 100.
TEST(HitDamageTest, InstantDefeats) {
  {
    SCOPED_TRACE("execution at exactly its percent");
    HitFixture f;
    // Bit 23 executes a victim at or under executionPercent of its maximum life. The record's
    // percent is left at its default of 30, so the limit is 300 of 1000 and the comparison
    // includes it: 300 dies, 301 loses the plain 100.
    f.hit.hitFlags = 1u << 23;
    f.victim->m_stats.life = 300;
    f.Apply();
    EXPECT_EQ(f.victim->m_stats.life, 0);
    EXPECT_NE(f.victim->m_stateA & kCharaStateADefeated, 0u);
    EXPECT_EQ(f.victim->m_behaviour.killer, f.attacker.get());
    EXPECT_NE(f.victim->m_hits.defeatFlags & (1u << 10), 0u);
  }
  {
    SCOPED_TRACE("one above its percent");
    HitFixture f;
    f.hit.hitFlags = 1u << 23;
    f.victim->m_stats.life = 301;
    EXPECT_EQ(f.Apply(), 100);
  }
  {
    SCOPED_TRACE("attack bits 20 and 5 on a high class");
    HitFixture f;
    // Both attack bits are set at full life, so the defeat cannot come from the damage of 100. The
    // victim's class decides as well; InstantDefeatOnlyForHighClasses covers that limit through
    // ProcessReceivedHits.
    f.attack.flags = (u64{1} << 20) | (u64{1} << 5);
    f.Apply();
    EXPECT_NE(f.victim->m_stateA & kCharaStateADefeated, 0u);
  }
  {
    SCOPED_TRACE("soldier on a third-floor character is cancelled");
    HitFixture f;
    f.victim->m_stats.flags |= kCharaStatsThirdFloor;
    f.hit.attackerClass = 2;
    // Hit flag 4 would defeat at once, but a class 2 attacker cannot do that to a victim with the
    // third floor. The loss is the plain 100, as 900 is still well above the floor of 333.
    f.hit.hitFlags = 1u << 4;
    EXPECT_EQ(f.Apply(), 100);
  }
}

// Each block drops the victim to 10 life so the plain 100 would defeat, then checks what replaces
// the defeat. All of them decide at the moment life would reach zero.
TEST(HitDamageTest, MomentOfDefeat) {
  {
    SCOPED_TRACE("revival ability at level 50");
    HitFixture f;
    f.victim->m_stats.flags |= kCharaStatsRevival;
    // The ability sits in slot 3 so that a lookup assuming the first slot fails. Its level is the
    // percentage of maximum life given back: 50 percent of 1000 is 500.
    AddAbility(&f.victim->m_hits.abilities, 3, 29, 50);
    f.victim->m_stats.life = 10;
    f.Apply();
    EXPECT_EQ(f.victim->m_stats.life, 500);
    EXPECT_NE(f.victim->m_stateB & (u64{1} << 41), 0u);
    EXPECT_EQ(f.victim->m_stateA & kCharaStateADefeated, 0u);
  }
  {
    SCOPED_TRACE("attack that cannot defeat");
    HitFixture f;
    // Attack bit 4 stops the loss at 1 life, so the victim survives any amount of damage from such
    // an attack.
    f.attack.flags = u64{1} << 4;
    f.victim->m_stats.life = 10;
    f.Apply();
    EXPECT_EQ(f.victim->m_stats.life, 1);
  }
  {
    SCOPED_TRACE("last stand of a non-player");
    HitFixture f;
    // Hit flag 17 is the 0x20000 that RegisterHit sets online for a commanded victim. The victim
    // stays at 1 life without the defeated flag, but the killer is already recorded and state bit
    // 54 marks the last stand.
    f.hit.hitFlags = 1u << 17;
    f.victim->m_stats.life = 10;
    f.Apply();
    EXPECT_EQ(f.victim->m_stats.life, 1);
    EXPECT_EQ(f.victim->m_stateA & kCharaStateADefeated, 0u);
    EXPECT_NE(f.victim->m_stateA & (u64{1} << 54), 0u);
    EXPECT_EQ(f.victim->m_behaviour.killer, f.attacker.get());
  }
  {
    SCOPED_TRACE("a defeated character loses no more and keeps no guard");
    HitFixture f;
    f.victim->m_stats.life = 0;
    // Zero life and the defeated flag are set together, as a finished defeat leaves them. A
    // further hit must give the attacker no gauge gain, or a fallen victim could be farmed.
    f.victim->m_stateA |= kCharaStateADefeated;
    f.Apply();
    EXPECT_EQ(f.victim->m_stats.life, 0);
    EXPECT_EQ(f.victim->m_hits.guardPoints, 0);
    EXPECT_EQ(f.gainA, 0.0f);
    EXPECT_EQ(f.victim->m_stats.gauge1.value, 0.0f);
  }
}

// One hit feeds both sides: gains A and B for the attacker, two gauges and guard loss for the
// victim. The gains are only returned here; ProcessHitResults is what adds them to the attacker's
// gauges.
TEST(HitDamageTest, GaugesOfBothSides) {
  HitFixture f;
  f.hit.comboCount = 250;
  f.attack.guardDamage = 30;
  f.victim->m_stats.rankClass = 2;  // only named characters fill the second gauge
  // Enough points that the loss of 3000 is not clamped at zero, so the formula itself can be
  // checked.
  f.victim->m_hits.guardPointsMax = f.victim->m_hits.guardPoints = 5000;
  EXPECT_EQ(f.Apply(), 100);
  EXPECT_FLOAT_EQ(f.gainA, 20.0f);                    // value x 2.0 at gauge level 0
  EXPECT_FLOAT_EQ(f.gainB, 12.0f);                    // combo 250: x 1.2
  EXPECT_FLOAT_EQ(f.victim->m_stats.gauge1.value, 20.0f);  // 100 lost x 0.2 above half life
  EXPECT_FLOAT_EQ(f.victim->m_stats.gauge2.value, 20.0f);    // 100 lost x 0.2
  EXPECT_EQ(f.victim->m_hits.guardPoints, 5000 - 3000);  // 100 x 30 x 100 / 100
  EXPECT_EQ(f.victim->m_hits.lifeLostTotal, 100);
  EXPECT_NE(f.victim->m_stateB & (u64{1} << 16), 0u);

  // Guard broken once the points run out.
  f.attack.guardDamage = 100;
  // The same formula now gives 100 x 100 x 100 / 100 = 10000, far past the 2000 points left. The
  // points stop at 0 instead of going negative, and reaching 0 sets the broken flag.
  f.Apply(kDamageModeGuarded);
  EXPECT_EQ(f.victim->m_hits.guardPoints, 0);
  EXPECT_NE(f.victim->m_stats.flags & kCharaStatsGuardBroken, 0u);
}

// Hit flag 25 steals life when the victim's m_frameRandom divides by ten: 20 gives a gain C of 30
// and result bit 4, while 21 gives nothing. The field is set by hand to make the outcome
// repeatable.
TEST(HitDamageTest, LifeStealOnlyOnEveryTenthSerial) {
  HitFixture f;
  f.hit.hitFlags = 1u << 25;
  f.victim->m_frameRandom = 20;
  f.Apply();
  EXPECT_FLOAT_EQ(f.gainC, 30.0f);
  EXPECT_NE(f.hit.resultBits & (1u << 4), 0u);
  HitFixture g;
  g.hit.hitFlags = 1u << 25;
  g.victim->m_frameRandom = 21;
  g.Apply();
  EXPECT_EQ(g.gainC, 0.0f);
}

// The ring stores an attack serial with a time in seconds: 0 is not stored at all, a negative time
// never runs out, and a positive one is counted down by TickRehitTimers.
TEST(HitRingTest, RefusedSourcesAndTheirTimes) {
  auto c = std::make_unique<CCharacter>();
  RememberRefusedSource(c.get(), 7, 0.0f);
  EXPECT_FALSE(WasRefusedSource(*c, 7));
  RememberRefusedSource(c.get(), 8, -1.0f);
  RememberRefusedSource(c.get(), 9, 0.5f);
  EXPECT_TRUE(WasRefusedSource(*c, 8));
  EXPECT_TRUE(WasRefusedSource(*c, 9));
  TickRehitTimers(c.get(), 0.3f);
  EXPECT_TRUE(WasRefusedSource(*c, 9));
  // 0.5 less 0.3 leaves 0.2, so serial 9 is still refused after the first step; the second step
  // passes zero and frees it.
  TickRehitTimers(c.get(), 0.3f);
  EXPECT_FALSE(WasRefusedSource(*c, 9));
  EXPECT_TRUE(WasRefusedSource(*c, 8));  // -1 never runs out
  // The ring keeps the last 32.
  for (u32 i = 0; i < 32; ++i) RememberRefusedSource(c.get(), 100 + i, 5.0f);
  // 32 new entries push out even serial 8, whose time never ends, so "refused for good" lasts only
  // while the entry stays in the ring. Serial 100, the first of the 32, is still held and shows
  // that the size is exactly 32.
  EXPECT_FALSE(WasRefusedSource(*c, 8));
  EXPECT_TRUE(WasRefusedSource(*c, 100));
}

// Bands split at a quarter and a half of maximum life, and the limit itself belongs to the
// healthier band: 249 is band 2, 250 and 499 are band 1, 500 is band 0.
TEST(HitRingTest, LifeBand) {
  SCharaStats s;
  s.maxLife = 1000;
  const std::pair<i32, u32> cases[] = {{249, 2}, {250, 1}, {499, 1}, {500, 0}, {1000, 0}};
  for (auto [life, band] : cases) {
    s.life = life;
    EXPECT_EQ(GetLifeBand(s), band) << life;
  }
}

TEST(HitConditionTest, RepeatAccumulatesUpToFive) {
  HitFixture f;
  f.hit.elementBits = 0x1;
  f.hit.elementLevels[1] = 10;
  ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
  EXPECT_FLOAT_EQ(f.victim->m_hits.actionTimers[0], 3.5f);
  // Set by hand to stand for one second gone by, because ApplyHitConditions does not count timers
  // down itself.
  f.victim->m_hits.actionTimers[0] = 2.5f;
  ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
  EXPECT_FLOAT_EQ(f.victim->m_hits.actionTimers[0], 5.0f);
  EXPECT_EQ(f.victim->m_hits.conditionLevel, 5);
  EXPECT_EQ(f.victim->m_hits.repeatDamage, 100);
}

// Freeze and hold share one timer, actionTimers[1], and one group for EndCondition, but they end
// differently: a freeze requests an escape action, a hold does not.
TEST(HitConditionTest, FreezeHoldAndTheirRefusals) {
  {
    HitFixture f;
    f.hit.elementBits = 0x4;
    // A strength of 60 gives freeze level 3 and three seconds.
    f.hit.elementLevels[3] = 60;
    ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
    EXPECT_NE(f.victim->m_hits.conditionFlags & (1u << 2), 0u);
    EXPECT_EQ(f.victim->m_hits.conditionFreezeLevel, 3);
    EXPECT_FLOAT_EQ(f.victim->m_hits.actionTimers[1], 3.0f);
    EXPECT_EQ(f.victim->m_hits.conditionFreezeDone, 1);
    // Breaking free requests the escape and ends the group.
    EndCondition(f.victim.get(), 1);
    EXPECT_EQ(f.victim->m_requestedActionId, 1042);
    // The mask 0x16 covers bits 1, 2 and 4, the whole group. A bit left behind would keep the
    // character held with no timer running.
    EXPECT_EQ(f.victim->m_hits.conditionFlags & 0x16u, 0u);
  }
  {
    HitFixture f;
    // A single armour point is enough to refuse the freeze outright; no flag of any kind is set.
    f.victim->m_hits.armourPoints = 1;
    f.hit.elementBits = 0x4;
    f.hit.elementLevels[3] = 60;
    ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
    EXPECT_EQ(f.victim->m_hits.conditionFlags, 0u);
  }
  {
    HitFixture f;
    f.hit.hitFlags = 1u << 15;
    ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
    EXPECT_NE(f.victim->m_hits.conditionFlags & (1u << 4), 0u);
    EXPECT_FLOAT_EQ(f.victim->m_hits.actionTimers[1], 1.0f);
    // Ending a hold requests nothing.
    EndCondition(f.victim.get(), 1);
    // 65535 is the value for "no action requested".
    EXPECT_EQ(f.victim->m_requestedActionId, 65535);
    EXPECT_EQ(f.victim->m_hits.conditionFlags, 0u);
  }
}

// Breaking free of a freeze throws its shards (effect 6) and plays sound
// 173 once, 60 ahead of the character; ending the group again, or ending a
// hold, plays nothing.
TEST(HitConditionTest, BreakingFreePlaysItsEffectOnce) {
  // Facing +x from x = 100 puts the effect and the sound 60 ahead at x = 160, while z stays 200. A
  // facing that is not the default shows that the offset follows the character and not a world
  // axis.
  HitFixture f;
  CCharacter& c = *f.victim;
  c.m_position = {100.0f, 50.0f, 200.0f, 1.0f};
  c.m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  c.m_action.actionSpeed = 0.25f;
  c.m_hits.conditionFlags = 1u << 2;
  // Just below zero, as a countdown leaves it when it runs out. EndCondition must bring it back to
  // exactly 0 so the next condition does not start from a negative rest.
  c.m_hits.actionTimers[1] = -0.1f;
  EndCondition(&c, 1);
  // The freeze had slowed the action to 0.25; ending it must restore normal speed, or the escape
  // would play in slow motion.
  EXPECT_FLOAT_EQ(c.m_action.actionSpeed, 1.0f);
  ASSERT_EQ(c.m_effects.queueCount, 1u);
  const CharaJointEffect& e = c.m_effects.queue[0];
  EXPECT_EQ(e.effectId, 6);
  EXPECT_EQ(e.flags, kJointEffectUsePosition);
  EXPECT_FLOAT_EQ(e.position.x, 160.0f);
  EXPECT_FLOAT_EQ(e.position.z, 200.0f);
  ASSERT_EQ(c.m_sounds.queueCount, 1u);
  EXPECT_EQ(c.m_sounds.queue[0].id, 173);
  EXPECT_FLOAT_EQ(c.m_sounds.queue[0].position.x, 160.0f);
  EXPECT_FLOAT_EQ(c.m_hits.actionTimers[1], 0.0f);
  EndCondition(&c, 1);
  EXPECT_EQ(c.m_effects.queueCount, 1u) << "not frozen any more";
  EXPECT_EQ(c.m_sounds.queueCount, 1u);
  c.m_hits.conditionFlags = 1u << 4;  // a hold
  EndCondition(&c, 1);
  EXPECT_EQ(c.m_effects.queueCount, 1u);
}

// The victim starts with two ups, and the attack's three down bits replace them. The exact
// comparison of the flags proves both that the ups are gone and that the three downs are set.
TEST(HitConditionTest, DownsCancelUpsAndExtendTheirTimer) {
  HitFixture f;
  f.victim->m_hits.conditionFlags = (1u << 5) | (1u << 13);
  f.attack.flags = (u64{1} << 24) | (u64{1} << 26) | (u64{1} << 27);
  ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
  const u32 cond = f.victim->m_hits.conditionFlags;
  EXPECT_EQ(cond, (1u << 17) | (1u << 18) | (1u << 20));
  EXPECT_FLOAT_EQ(f.victim->m_hits.actionTimers[3], 30.0f);
  // Ups and downs change the defence the damage sees.
  EXPECT_EQ(f.Apply(), 149);  // defence x 0.6666667, truncated
  // A leftover negative time must be cleared along with the flags, not just the timers that are
  // still running.
  f.victim->m_hits.actionTimers[2] = -0.5f;
  ClearConditions(f.victim.get());
  EXPECT_EQ(f.victim->m_hits.conditionFlags, 0u);
  EXPECT_EQ(f.victim->m_hits.actionTimers[2], 0.0f);
}

// The bind works as a toggle across hits: the first sets condition bit 16 and marks it pending,
// and the same attack again removes the bit instead of renewing it.
TEST(HitConditionTest, BindStartsOnceAndEndsOnTheNext) {
  HitFixture f;
  f.attack.flags = u64{1} << 28;
  ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
  EXPECT_NE(f.victim->m_hits.conditionFlags & (1u << 16), 0u);
  EXPECT_EQ(f.victim->m_hits.conditionBindPending, 1);
  ApplyHitConditions(f.victim.get(), f.context, f.attack, &f.hit);
  EXPECT_EQ(f.victim->m_hits.conditionFlags & (1u << 16), 0u);
}

// Sectors count from the facing: 0 ahead, 1 towards -x, 2 behind, 3 towards +x. Modes 1 to 4
// replace a frontal result with 3, 1, 4 or 5, but mode 3 leaves a side hit at 3. An unknown mode
// or a zero vector falls back to 0.
TEST(HitReactionTest, DirectionSectorsAndModes) {
  const orgl::S_FLOAT_VECTOR4 facing{0.0f, 0.0f, 1.0f, 0.0f};
  struct Case {
    orgl::S_FLOAT_VECTOR4 toSource;
    u16 mode;
    u32 sector;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 1.0f, 0.0f}, 0, 0},  {{-1.0f, 0.0f, 0.0f, 0.0f}, 0, 1}, {{1.0f, 0.0f, 0.0f, 0.0f}, 0, 3},
      {{0.0f, 0.0f, -1.0f, 0.0f}, 0, 2}, {{0.0f, 0.0f, 1.0f, 0.0f}, 1, 3},  {{0.0f, 0.0f, 1.0f, 0.0f}, 2, 1},
      {{0.0f, 0.0f, 1.0f, 0.0f}, 3, 4},  {{0.0f, 0.0f, 1.0f, 0.0f}, 4, 5},  {{1.0f, 0.0f, 0.0f, 0.0f}, 3, 3},
      {{0.0f, 0.0f, 1.0f, 0.0f}, 7, 0},  {{0.0f, 0.0f, 0.0f, 0.0f}, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetHitDirectionSector(c.toSource, facing, c.mode), c.sector)
        << c.toSource.x << "," << c.toSource.z << " mode " << c.mode;
  }
}

// The float is the hit's direction along the facing, negative from the front, as GetHitDirection
// returns it. The same arguments pick 54 from the front and 56 from behind.
TEST(HitReactionTest, TableReactions) {
  auto c = std::make_unique<CCharacter>();
  EXPECT_EQ(ChooseTableReaction(*c, 0, 1, -0.5f, false), 54u);
  EXPECT_EQ(ChooseTableReaction(*c, 0, 1, 0.5f, false), 56u);
  EXPECT_EQ(ChooseTableReaction(*c, 0, 5, -0.5f, false), 52u);
  EXPECT_EQ(ChooseTableReaction(*c, 0, 0, -0.5f, true), 1040u);
  // One value drives two different picks: 6 & 3 = 2 selects 50 in the ground set, and 6 % 3 = 0
  // selects 1053 in the other.
  c->m_frameRandom = 6;
  EXPECT_EQ(ChooseTableReaction(*c, 5, 0, -0.5f, false), 50u);  // serial & 3 = 2
  EXPECT_EQ(ChooseTableReaction(*c, 5, 0, -0.5f, true), 1053u);  // serial mod 3 = 0
  c->m_stateA |= kCharaStateAMounted;
  // Being mounted overrides the choice: the same call gave 1040 on foot.
  EXPECT_EQ(ChooseTableReaction(*c, 0, 0, -0.5f, true), 91u);
}

// The direction is the way the hit travels, flattened to the ground, and the return value is its
// dot product with the facing. A hit from the front travels against the facing, so it gives -1.
TEST(HitReactionTest, HitDirectionFromTheSource) {
  auto c = std::make_unique<CCharacter>();
  ReceivedHit hit;
  orgl::S_FLOAT_VECTOR4 dir;
  // The source stands 50 above the character, so a result of exactly -1 shows that height is
  // dropped before the vector is normalised.
  hit.sourcePosition = {0.0f, 50.0f, 10.0f, 1.0f};
  EXPECT_FLOAT_EQ(GetHitDirection(*c, hit, &dir), -1.0f);  // from the front
  EXPECT_EQ(dir.y, 0.0f);
  // Pull flag 5 wins over the record's own direction.
  hit.hitFlags = (1u << 5) | 1u;
  hit.direction = {1.0f, 0.0f, 0.0f, 0.0f};
  // A pull runs towards its point: from the origin to z = -4 is -z, which gives -1 against a +z
  // facing. The record's own direction along +x would have given 0.
  hit.pullPoint = {0.0f, 0.0f, -4.0f, 1.0f};
  EXPECT_FLOAT_EQ(GetHitDirection(*c, hit, &dir), -1.0f);
  // No horizontal distance: a unit direction of the character's own.
  hit.hitFlags = 0;
  // The source lies on the character, so there is nothing to normalise. The angle comes from
  // m_frameRandom, which keeps the vector at unit length and the result repeatable.
  hit.sourcePosition = c->m_position;
  c->m_frameRandom = 3;
  GetHitDirection(*c, hit, &dir);
  EXPECT_FLOAT_EQ(dir.x, std::sin(3.0f));
  EXPECT_FLOAT_EQ(dir.z, std::cos(3.0f));
}

// The knockback is turned by an eighth of pi, 22.5 degrees, to the side away from the source: the
// source is at -x, so the velocity gains +x. The return value is a speed scale, 0.8 plus a
// hundredth per step: 47 mod 40 = 7 gives 0.87.
TEST(HitReactionTest, ScatterTurnsAQuarterAway) {
  auto c = std::make_unique<CCharacter>();
  ReceivedHit hit;
  AttackData attack;
  hit.sourcePosition = {-10.0f, 0.0f, 0.0f, 1.0f};
  c->m_locomotion.moveVelocity = {0.0f, 0.0f, 1.0f, 0.0f};
  c->m_frameRandom = 47;  // mod 40 = 7
  EXPECT_FLOAT_EQ(ScatterKnockback(c.get(), hit, attack), 0.87f);
  const f32 turn = std::numbers::pi_v<f32> / 8.0f;
  EXPECT_NEAR(c->m_locomotion.moveVelocity.x, std::sin(turn), 1e-5f);
  EXPECT_NEAR(c->m_locomotion.moveVelocity.z, std::cos(turn), 1e-5f);
  // Attack bit 18 switches the turn off. The velocity is reset first because the call changes it
  // in place.
  attack.flags = u64{1} << 18;
  c->m_locomotion.moveVelocity = {0.0f, 0.0f, 1.0f, 0.0f};
  ScatterKnockback(c.get(), hit, attack);
  EXPECT_EQ(c->m_locomotion.moveVelocity.x, 0.0f);
}

// In control mode 3 the notice needs the second argument to be true. The block field and the
// player kind refuse it even then.
TEST(HitReactionTest, DefeatNotice) {
  auto c = std::make_unique<CCharacter>();
  c->m_hits.controlMode = 3;
  RequestDefeatNotice(c.get(), false);
  EXPECT_EQ(c->m_hits.defeatFlags, 0u);
  RequestDefeatNotice(c.get(), true);
  EXPECT_EQ(c->m_hits.defeatFlags, 1u << 2);
  auto blocked = std::make_unique<CCharacter>();
  blocked->m_hits.defeatNoticeBlock = 1;
  RequestDefeatNotice(blocked.get(), true);
  EXPECT_EQ(blocked->m_hits.defeatFlags, 0u);
  auto player = std::make_unique<CCharacter>();
  player->m_kindFlags |= kCharaKindPlayer;
  RequestDefeatNotice(player.get(), true);
  EXPECT_EQ(player->m_hits.defeatFlags, 0u);
}

}  // namespace

namespace {

// The guard accepts a direction value up to 0, from the front to exactly the side. A ranged hit on
// class 2 widens this by 40 degrees: the sine of 40 degrees is about 0.643, so 0.64 passes and
// 0.75 does not.
TEST(HitGuardTest, GuardByDirectionAndRules) {
  struct Case {
    const char* name;
    void (*setup)(HitFixture&);
    f32 d;
    bool guarded;
  };
  const Case cases[] = {
      {"not guarding", [](HitFixture& f) { f.victim->m_stateC &= ~(u64{1} << 16); }, -1.0f, false},
      {"front", [](HitFixture&) {}, -1.0f, true},
      {"side", [](HitFixture&) {}, 0.0f, true},
      {"behind", [](HitFixture&) {}, 0.5f, false},
      {"named ranged 40 degrees behind the side", [](HitFixture& f) {
         f.hit.hitFlags = kHitRanged;
         f.victim->m_stats.rankClass = 2;
       }, 0.64f, true},
      {"named ranged further behind", [](HitFixture& f) {
         f.hit.hitFlags = kHitRanged;
         f.victim->m_stats.rankClass = 2;
       }, 0.75f, false},
      {"every side", [](HitFixture& f) { f.victim->m_stateC |= u64{1} << 50; }, 1.0f, true},
      {"unblockable", [](HitFixture& f) { f.hit.hitFlags = 1u << 7; }, -1.0f, false},
      {"ranged source", [](HitFixture& f) { f.hit.sourceFlags = 1u << 6; }, -1.0f, false},
      {"attack bit 23 without the block status", [](HitFixture& f) { f.attack.flags = u64{1} << 23; }, -1.0f, false},
      {"attack bit 23 with the block status", [](HitFixture& f) {
         f.attack.flags = u64{1} << 23;
         f.victim->m_status.flags = u64{1} << 23;
       }, -1.0f, true},
      {"armour guards from behind", [](HitFixture& f) { f.victim->m_hits.armourPoints = 1; }, 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HitFixture f;
    // Guarding is switched on before the setup runs, so the first case can take it away again.
    f.victim->m_stateC |= u64{1} << 16;
    c.setup(f);
    u8 report = 0;
    EXPECT_EQ(TryGuardHit(*f.victim, f.attack, f.hit, c.d, &report, 1, false), c.guarded);
    // Bit 2 of the report means guarded. A refused guard must leave the byte as it was, since
    // later checks write into the same report.
    EXPECT_EQ(report, c.guarded ? 4u : 0u);
  }
}

// The last argument replaces the guarding state, but only for ranged hits. No report is wanted
// here, and a null pointer is accepted.
TEST(HitGuardTest, ForceGuardTakesRangedHitsWithoutAGuardingAction) {
  HitFixture f;
  f.hit.hitFlags = kHitRanged;
  EXPECT_TRUE(TryGuardHit(*f.victim, f.attack, f.hit, -1.0f, nullptr, 1, true));
  f.hit.hitFlags = 0;
  EXPECT_FALSE(TryGuardHit(*f.victim, f.attack, f.hit, -1.0f, nullptr, 1, true));
}

// Needs state bit 37 and a hit from the front. A success writes 2 to the report, where a guard
// writes 4, and sets a state bit in each of two state words.
TEST(HitGuardTest, Parries) {
  HitFixture f;
  u8 report = 0;
  EXPECT_FALSE(TryParryHit(f.victim.get(), f.attack, f.hit, -1.0f, &report));
  f.victim->m_stateC |= u64{1} << 37;
  EXPECT_FALSE(TryParryHit(f.victim.get(), f.attack, f.hit, 0.5f, &report));  // from behind
  f.victim->m_hits.controlMode = 2;
  f.attack.flags = u64{1} << 3;
  EXPECT_TRUE(TryParryHit(f.victim.get(), f.attack, f.hit, -1.0f, &report));
  EXPECT_EQ(report, 2u);
  EXPECT_NE(f.victim->m_stateA & (u64{1} << 43), 0u);
  EXPECT_NE(f.victim->m_stateB & (u64{1} << 17), 0u);
  // A ranged source is parried only by the projectile parry.
  f.hit.sourceFlags = 1u << 6;
  EXPECT_FALSE(TryParryHit(f.victim.get(), f.attack, f.hit, -1.0f, nullptr));
  EXPECT_FALSE(TryParryProjectile(f.victim.get(), f.attack, f.hit, -1.0f, nullptr));
  // The projectile parry depends on kind bit 26: the same call failed just before it was set.
  f.victim->m_kindFlags |= 1u << 26;
  EXPECT_TRUE(TryParryProjectile(f.victim.get(), f.attack, f.hit, -1.0f, nullptr));
  // Auto guard is allowed in action categories 0, 4 and 11, and refused from 12 on as far as
  // tested here.
  for (u16 category : {0, 4, 11}) {
    f.victim->m_hits.runningActionCategory = category;
    EXPECT_TRUE(CanAutoGuard(*f.victim)) << category;
  }
  f.victim->m_hits.runningActionCategory = 12;
  EXPECT_FALSE(CanAutoGuard(*f.victim));
}

}  // namespace

namespace {

// An attacker in battle whose kept volume touches a victim.
struct RegisterFixture {
  std::unique_ptr<CCharacter> victim = std::make_unique<CCharacter>();
  std::unique_ptr<CCharacter> attacker = std::make_unique<CCharacter>();
  AttackData timing;
  ShotParam shot{};
  // Points at the timing, the shot and the attacker of this same fixture, so the fixture has to
  // stay where it was built.
  CProjectile source;

  RegisterFixture() {
    attacker->m_stats.flags |= kCharaStatsInBattle;
    attacker->m_ordinal = 3;
    victim->m_ordinal = 4;
    // 100 ahead of the attacker, which stands at the origin facing +z.
    // LinkedShotOnlyInFrontOfTheOwner moves the victim sideways to leave that front.
    victim->m_position = {0.0f, 0.0f, 100.0f, 1.0f};
    source.volumeOwner = attacker.get();
    source.owner = attacker.get();
    source.hitTiming = &timing;
    source.attackSerial = 77;
    shot.shotId = 1;
  }
  // Returns 1 when the touch was recorded and 0 when it was refused. The shot pointer is chosen
  // per call, because a touch without a shot follows a stricter rule for repeats.
  u32 Register(bool withShot = true) {
    source.shot = withShot ? &shot : nullptr;
    return RegisterHit(victim.get(), &source, 0);
  }
};

// The victim has room for two records per frame, so the third touch is refused. Hit flag 0x4 marks
// the first touch of a source and is missing from the second record, because the source already
// carries kProjectileHitDone by then.
TEST(HitRegistrationTest, RecordsUpToTwoAndMarksTheFirstTouch) {
  RegisterFixture f;
  ASSERT_EQ(f.Register(), 1u);
  ASSERT_EQ(f.Register(), 1u);  // the hit-done flag does not refuse it
  EXPECT_EQ(f.Register(), 0u);  // a third in one frame
  const SCharaHits& h = f.victim->m_hits;
  EXPECT_EQ(h.receivedHitCount, 2);
  EXPECT_NE(h.receivedHits[0].hitFlags & 0x4u, 0u);
  EXPECT_EQ(h.receivedHits[1].hitFlags & 0x4u, 0u);
  EXPECT_EQ(h.receivedHits[0].attacker, f.attacker.get());
  EXPECT_EQ(h.receivedHits[0].attackSerial, 77u);
  EXPECT_EQ(h.receivedHits[0].attack, &f.timing);
  EXPECT_NE(f.source.flags & kProjectileHitDone, 0u);
}

// The counterpart to the test above: with a shot the second touch is recorded, without one the
// same attacker gets a single record.
TEST(HitRegistrationTest, ASecondTouchWithoutAShotFromTheSameAttackerIsRefused) {
  RegisterFixture f;
  ASSERT_EQ(f.Register(false), 1u);
  EXPECT_EQ(f.Register(false), 0u);
}

// The untouched fixture registers, so each case shows one reason for refusal. The record count is
// checked too, because a refusal must not leave a half-written record behind.
TEST(HitRegistrationTest, Refusals) {
  struct Case {
    const char* name;
    void (*setup)(RegisterFixture&);
  };
  const Case cases[] = {
      {"no hit timing", [](RegisterFixture& f) { f.source.hitTiming = nullptr; }},
      {"named-only timing on a soldier", [](RegisterFixture& f) {
         // Bit 29 limits the attack by the victim's class, so the case needs the timing bit and
         // the class together.
         f.timing.flags = u64{1} << 29;
         f.victim->m_stats.rankClass = 2;
       }},
      {"attacker out of battle", [](RegisterFixture& f) { f.attacker->m_stats.flags = 0; }},
      {"counter prompt open", [](RegisterFixture& f) { f.victim->m_stats.flags |= kCharaStatsCounterPrompt; }},
      {"pickup shot", [](RegisterFixture& f) { f.shot.flagsD = 1u << 28; }},
      {"status kind 51", [](RegisterFixture& f) { f.shot.statusKind = 51; }},
      {"held by another", [](RegisterFixture& f) { f.victim->m_carrier = f.victim.get(); }},
      {"guarding action without a way through", [](RegisterFixture& f) { f.victim->m_stats.flags |= u64{1} << 39; }},
      {"guarding in a hold combo after starting a special", [](RegisterFixture& f) {
         // The combo state is on both characters and the special mark on the victim. The guarding
         // flag from the case before is still needed, as this is its exception for hold combos.
         f.victim->m_stats.flags |= u64{1} << 39;
         f.victim->m_stateC |= kCharaStateCHoldCombo;
         f.attacker->m_stateC |= kCharaStateCHoldCombo;
         f.victim->m_hits.hitDisplayFlags |= kHitDisplaySpecialStarted;
       }},
      {"refused before", [](RegisterFixture& f) { RememberRefusedSource(f.victim.get(), 77, -1.0f); }},
      {"type never hit", [](RegisterFixture& f) { f.victim->m_hits.typeFlags = 1u << 10; }},
      {"grab on a guarded victim", [](RegisterFixture& f) {
         // The same timing bit 51 makes a grab in GrabTakesHoldOfTheVictim; the victim's grabGuard
         // is what refuses it here.
         f.timing.flags = u64{1} << 51;
         f.victim->m_hits.grabGuard = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegisterFixture f;
    c.setup(f);
    EXPECT_EQ(f.Register(), 0u);
    EXPECT_EQ(f.victim->m_hits.receivedHitCount, 0);
  }
}

// Online, a player of the local side (bit 8 of the session's options) and a
// special figure partnered with one take no hits from the volumes seen
// here; offline the same hits register, and so do the other side's.
TEST(HitRegistrationTest, OnlineTheLocalSidesPlayersAreRefused) {
  // Both globals are saved because every test in the program sees them. The loop uses EXPECT and
  // not ASSERT, so a failed case still reaches the restoring lines at the end.
  const u64 savedFlags = g_BattleGlobals.flags;
  IBattleWorldSession* const savedSession = g_BattleWorldServices.session;
  ::test::BattleWorldSessionFake session;
  session.onlineOptions = 0x100u;  // the local side is 1
  g_BattleWorldServices.session = &session;
  CCharacter partner;
  // The special figure has no slot of its own, so its side is read through this partner, who holds
  // slot 1.
  partner.m_playerSlot = 1;
  struct Case {
    const char* name;
    i16 slot;
    bool partnered;
    bool refusedOnline;
  };
  for (const Case& c : {Case{"local player", 1, false, true}, Case{"other side's player", 0, false, false},
                        Case{"figure of the local player", CCharacter::kPlayerSlotNone, true, true},
                        Case{"soldier", CCharacter::kPlayerSlotNone, false, false}}) {
    SCOPED_TRACE(c.name);
    for (const bool online : {false, true}) {
      g_BattleGlobals.flags = online ? u64{eBF_ONLINE} : 0;
      RegisterFixture f;
      f.victim->m_playerSlot = c.slot;
      if (c.partnered) {
        f.victim->m_kindFlags |= kCharaKindSpecial;
        f.victim->m_partner = &partner;
      }
      // The logical and binds tighter than the conditional: 0 is expected only when online and
      // marked as refused, and 1 in all other combinations.
      EXPECT_EQ(f.Register(), online && c.refusedOnline ? 0u : 1u) << online;
    }
  }
  g_BattleGlobals.flags = savedFlags;
  g_BattleWorldServices.session = savedSession;
}

TEST(HitRegistrationTest, GroundGridRefusalsAreRememberedForTheRetryTime) {
  ::test::BattleWorldStageFake stage;
  // Reports no two cells as linked, so the ground grid separates attacker and victim and the touch
  // is refused.
  stage.cellsLinked = [](i32, i32, i32, i32) { return false; };
  g_BattleWorldServices.stage = &stage;
  RegisterFixture f;
  f.timing.rehitTime = 0.0f;
  EXPECT_EQ(f.Register(), 0u);
  EXPECT_FALSE(WasRefusedSource(*f.victim, 77));  // a retry time of 0 is not remembered
  f.timing.rehitTime = -1.0f;
  // The retry time -1 makes this refusal permanent. The next call shows it: with the stage gone
  // nothing blocks the touch any more, yet it is refused from memory alone.
  EXPECT_EQ(f.Register(), 0u);
  g_BattleWorldServices.stage = nullptr;
  EXPECT_EQ(f.Register(), 0u);  // refused for good
  TickRehitTimers(f.victim.get(), 100.0f);
  EXPECT_TRUE(WasRefusedSource(*f.victim, 77));
}

// The shot belongs to a special figure in action 14 whose partner is the attacker. At 20 degrees
// off the owner's facing it registers, at 40 it does not, so the limit lies between them.
TEST(HitRegistrationTest, LinkedShotOnlyInFrontOfTheOwner) {
  for (const auto& [degrees, registers] : {std::pair{20.0f, true}, std::pair{40.0f, false}}) {
    SCOPED_TRACE(degrees);
    RegisterFixture f;
    auto owner = std::make_unique<CCharacter>();
    ActionRecord action{};
    action.id = 14;
    owner->m_action.actionSlots[0].record = &action;
    owner->m_kindFlags |= kCharaKindSpecial;
    owner->m_partner = f.attacker.get();
    owner->m_stats.attack = 100;
    f.source.volumeOwner = owner.get();
    f.source.flags = kProjectileLinkedShot;
    const f32 a = degrees * std::numbers::pi_v<f32> / 180.0f;
    // Sine goes to x and cosine to z because angle 0 is the +z facing. The distance stays 100, so
    // only the angle differs between the cases.
    f.victim->m_position = {100.0f * std::sin(a), 0.0f, 100.0f * std::cos(a), 1.0f};
    EXPECT_EQ(f.Register(), registers ? 1u : 0u);
    if (registers) {
      EXPECT_EQ(f.victim->m_hits.receivedHits[0].damageKind, 4);
      // The power comes from the figure that owns the volume, not from the attacker behind it.
      EXPECT_EQ(f.victim->m_hits.receivedHits[0].attackerPower, 100);
    }
  }
}

// Action 15 with an attack of 50 does not hit at all. The touch is refused, but it still has an
// effect: the figure and its partner are each sent into an action of their own.
TEST(HitRegistrationTest, WeakLinkedShotClashes) {
  RegisterFixture f;
  auto owner = std::make_unique<CCharacter>();
  ActionRecord action{};
  action.id = 15;
  owner->m_action.actionSlots[0].record = &action;
  owner->m_kindFlags |= kCharaKindSpecial;
  owner->m_partner = f.attacker.get();
  owner->m_stats.attack = 50;
  f.source.volumeOwner = owner.get();
  f.source.flags = kProjectileLinkedShot;
  EXPECT_EQ(f.Register(), 0u);
  EXPECT_EQ(owner->m_requestedActionId, 17);
  EXPECT_EQ(f.attacker->m_requestedActionId, 89);
}

// What RegisterHit copies from the attacker into the record. The power factor is a product: 2.0 x
// 1.2 x 0.5 = 1.2.
TEST(HitRegistrationTest, DamageScaleElementsAndPush) {
  RegisterFixture f;
  f.attacker->m_stats.attackPower = 2.0f;
  f.attacker->m_figureBuff.buffWord = (1u << 6) | (1u << 17);
  f.attacker->m_kindFlags |= kCharaKindPlayer;
  f.attacker->m_hits.elementLevels[1] = 40;
  f.attacker->m_hits.elementLevels[4] = 30;
  f.timing.flags = u64{1} << 19;
  f.attacker->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  ASSERT_EQ(f.Register(false), 1u);
  const ReceivedHit& rec = f.victim->m_hits.receivedHits[0];
  EXPECT_FLOAT_EQ(rec.powerFactor1, 2.0f * 1.2f * 0.5f);
  EXPECT_NE(rec.resultBits & 0x1u, 0u);
  EXPECT_EQ(rec.elementLevels[1], 40);
  // The element bit sits one below its level's index: elementLevels[1] goes with bit 0, as in
  // RepeatAccumulatesUpToFive.
  EXPECT_EQ(rec.elementBits & 0x1u, 0x1u);
  EXPECT_EQ(rec.elementLevels[4], 30);
  // Kind 1 is the kind whose elementLevels[4] gets through a guard, so this record would take 30
  // percent of its damage even when guarded.
  EXPECT_EQ(rec.damageKind, 1);
  // Timing bit 19 stores the attacker's facing as the push direction, and hit flag 0 tells
  // GetHitDirection to use it instead of the source position.
  EXPECT_NE(rec.hitFlags & 0x1u, 0u);
  EXPECT_EQ(rec.direction.x, 1.0f);
  EXPECT_EQ(rec.executionPercent, 30);
  EXPECT_EQ(rec.extraId, 65535);
}

// The hold is kept on both sides, the victim's carrier and the attacker's partner, and the two
// must agree. The attacker's pointer is also what refuses the next grab.
TEST(HitRegistrationTest, GrabTakesHoldOfTheVictim) {
  RegisterFixture f;
  f.timing.flags = u64{1} << 51;
  ASSERT_EQ(f.Register(), 1u);
  EXPECT_EQ(f.victim->m_carrier, f.attacker.get());
  EXPECT_EQ(f.attacker->m_partner, f.victim.get());
  EXPECT_NE(f.victim->m_stateA & (u64{1} << 21), 0u);
  // The owner holds someone now: a second grab is refused.
  auto other = std::make_unique<CCharacter>();
  EXPECT_EQ(RegisterHit(other.get(), &f.source, 0), 0u);
}

// No record places the grab kind: the hold is the fallback bone 21 (also
// when the victim's model has no such bone); the stagger count restarts.
TEST(HitRegistrationTest, GrabKindFallsBackWithoutTheBone) {
  RegisterFixture f;
  f.timing.flags = u64{1} << 51;
  ActionRecord grab{};
  f.attacker->m_action.actionSlots[0].record = &grab;
  f.victim->m_hits.staggerCounter = 2.0f;
  // Given values other than zero so that the resets below can be seen; otherwise the checks would
  // pass on the defaults.
  f.victim->m_hits.grabSlot = 5;
  ASSERT_EQ(f.Register(), 1u);
  EXPECT_EQ(f.victim->m_hits.grabKind, 21);
  EXPECT_EQ(f.victim->m_hits.grabSlot, 0);
  EXPECT_EQ(f.victim->m_hits.staggerCounter, 0.0f);
}

// No record places the hit level: every hit's reaction level is "other".
TEST(HitRegistrationTest, ReactionLevelFromTheOwnersAction) {
  struct Case {
    bool action;
    u8 level;
  };
  for (const Case& c : {Case{false, 30}, Case{true, 30}}) {
    SCOPED_TRACE(testing::Message() << c.action);
    // The expected level is 30 with and without a running action, so a missing action record is
    // accepted as well.
    RegisterFixture f;
    ActionRecord action{};
    if (c.action) f.attacker->m_action.actionSlots[0].record = &action;
    ASSERT_EQ(f.Register(), 1u);
    EXPECT_EQ(f.victim->m_hits.receivedHits[0].reactionLevel, c.level);
  }
}

// A hit dealt in the attacker's special action is marked as one when the
// action began as a controlled character's special (reaction 65 then).
TEST(HitRegistrationTest, ASpecialActionsHitIsMarkedWhenTheActionWasStartedAsOne) {
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started);
    RegisterFixture f;
    ActionRecord special{};
    // Action 160 alone is enough for kHitSpecialAction. The second flag, kHitMarkedSpecial, also
    // needs the attacker's kHitDisplaySpecialStarted, so the two must not be treated as one.
    special.id = 160;
    f.attacker->m_action.actionSlots[0].record = &special;
    if (started) f.attacker->m_hits.hitDisplayFlags |= kHitDisplaySpecialStarted;
    ASSERT_EQ(f.Register(), 1u);
    const u32 flags = f.victim->m_hits.receivedHits[0].hitFlags;
    EXPECT_TRUE(HasFlag(flags, kHitSpecialAction));
    EXPECT_EQ(HasFlag(flags, kHitMarkedSpecial), started);
  }
}

// A figure stepping with its owner whose attacker carries status 1 or 2
// shares the power with the attacker's other figures.
TEST(HitRegistrationTest, LinkedFiguresShareTheStatusPower) {
  for (const u32 status : {0u, 1u, 2u}) {
    SCOPED_TRACE(status);
    RegisterFixture f;
    auto figure = std::make_unique<CCharacter>();
    figure->m_kindFlags |= kCharaKindNoGroundStep;
    // Only the volume's owner becomes the figure; source.owner is still the attacker, and the
    // power is taken from there.
    f.source.volumeOwner = figure.get();
    f.attacker->m_stats.attackPower = 12.0f;
    if (status) f.attacker->m_status.flags |= u64{1} << status;
    f.attacker->m_linkedFigures[0][0] = figure.get();
    f.attacker->m_linkedFigures[0][4] = f.victim.get();
    ASSERT_EQ(f.Register(), 1u);
    // Status 1 and status 2 have the same effect here: 12 / 4 = 3. Without a status the full 12 is
    // kept, although the figures are linked all the same.
    EXPECT_FLOAT_EQ(f.victim->m_hits.receivedHits[0].powerFactor1, status ? 12.0f / 4.0f : 12.0f);
  }
}

// Timing bit 12 shakes the attacker's view and pad, and the view of a
// player victim unless bit 36 spares it.
TEST(HitRegistrationTest, ShakesAndVibration) {
  struct Case {
    bool bit12;
    bool playerVictim;
    bool bit36;
    bool victimShakes;
  };
  for (const Case& c : {Case{false, true, false, false}, Case{true, false, false, false},
                        Case{true, true, false, true}, Case{true, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.bit12 << c.playerVictim << c.bit36);
    RegisterFixture f;
    // Bit 36 concerns the victim's view alone; the attacker shakes and vibrates in every case with
    // bit 12.
    f.timing.flags = (c.bit12 ? u64{1} << 12 : 0) | (c.bit36 ? u64{1} << 36 : 0);
    if (c.playerVictim) f.victim->m_kindFlags |= kCharaKindPlayer;
    ASSERT_EQ(f.Register(), 1u);
    const SCharaViewShakeRequest& a = f.attacker->m_frame.viewShake;
    EXPECT_EQ(a.kind, c.bit12 ? 4 : SCharaViewShakeRequest::kNone);
    if (c.bit12) {
      EXPECT_EQ(a.strength, 100.0f);
      EXPECT_EQ(a.durationFrames, 12.0f);
    }
    EXPECT_EQ(f.attacker->m_frame.pendingVibration, c.bit12 ? 6 : 0);
    EXPECT_EQ(f.victim->m_frame.viewShake.kind, c.victimShakes ? 4 : SCharaViewShakeRequest::kNone);
  }
}

// The attacker's command: its index, its option bits in the result bits,
// and online a commanded victim of the other side's flag 3.
TEST(HitRegistrationTest, TheAttackersCommandInTheRecord) {
  ::test::AiCommandFake ai;
  ai.InstallRecords();
  const u64 savedFlags = g_BattleGlobals.flags;
  ai.index = [](const CAiCommand*) -> u16 { return 42; };
  // 0x3C has bits 2 to 5 set, and the low four result bits are then expected to be all set: 0x3C
  // >> 2 = 0xF.
  ai.optionByte = [](const CAiCommand*) -> u8 { return 0x3C; };
  ai.flags = [](const CAiCommand*) -> u64 { return 1u << 3; };
  // Just a non-null address to hand around. The hooks above ignore the pointer, so nothing reads
  // these bytes as a command.
  alignas(8) static u8 commandBytes[8];
  CAiCommand* command = reinterpret_cast<CAiCommand*>(commandBytes);
  RegisterFixture f;
  ASSERT_EQ(f.Register(), 1u);
  EXPECT_EQ(f.victim->m_hits.receivedHits[0].aiCommandIndex, 999);  // no command
  EXPECT_EQ(f.victim->m_hits.receivedHits[0].resultBits & 0xFu, 0u);
  RegisterFixture g;
  g.attacker->m_stats.aiCommand = command;
  g.victim->m_stats.aiCommand = command;
  g_BattleGlobals.flags = eBF_ONLINE;
  ASSERT_EQ(g.Register(), 1u);
  const ReceivedHit& rec = g.victim->m_hits.receivedHits[0];
  EXPECT_EQ(rec.aiCommandIndex, 42);
  EXPECT_EQ(rec.resultBits & 0xFu, 0xFu);
  // Hit flag 17, which lets a non-player victim end at 1 life in MomentOfDefeat.
  EXPECT_NE(rec.hitFlags & 0x20000u, 0u);
  ::test::AiCommandFake::Remove();
  g_BattleGlobals.flags = savedFlags;
}

}  // namespace

namespace {

// A victim at the origin facing +z, hit from the front; started actions and
// queued effects are recorded.
struct ProcessFixture {
  ActionContext actions;
  std::unique_ptr<CCharacter> victim = std::make_unique<CCharacter>();
  std::unique_ptr<CCharacter> attacker = std::make_unique<CCharacter>();
  AttackData attack;
  SHitContext context;
  std::vector<u16> started;
  std::vector<u32> effects;

  ProcessFixture() {
    victim->m_stats.maxLife = victim->m_stats.life = victim->m_stats.shownLife = 1000;
    victim->m_stats.defence = 100;
    victim->m_stats.rankClass = 5;
    victim->m_stats.gauge2.max = 300.0f;
    attack.value = 10;
    attack.groundKnockback[0] = 10.0f;
    // The hooks are plain functions that find the fixture again through this pointer, so the
    // fixture must not move while the context is in use.
    context.user = this;
    context.startAction = [](CCharacter*, u16 id, SHitActionView* view, void* user) {
      static_cast<ProcessFixture*>(user)->started.push_back(id);
      // The hook fills in the view and reports success, as a real start would. Without the id the
      // processing would go on with the previous action.
      view->id = id;
      return true;
    };
    context.queueEffect = [](CCharacter*, const SHitEffectRequest& request, void* user) {
      static_cast<ProcessFixture*>(user)->effects.push_back(request.effect);
    };
  }
  // Appends a record and returns it, so a test can adjust it before Process. The victim's array
  // takes two records per frame and nothing here checks that, so a test adds at most two.
  // Resetting the slot first removes what an earlier hit left in it.
  ReceivedHit& AddHit() {
    SCharaHits& h = victim->m_hits;
    ReceivedHit& hit = h.receivedHits[h.receivedHitCount++];
    hit = ReceivedHit{};
    hit.attack = &attack;
    hit.attacker = attacker.get();
    hit.attackerPower = 100;
    hit.attackerForce = 1;
    // In front of a victim at the origin facing +z, so the plain reaction is the frontal one and
    // the knockback runs towards -z.
    hit.sourcePosition = {0.0f, 0.0f, 100.0f, 1.0f};
    hit.effectId = 1;
    hit.attackSerial = 500;
    return hit;
  }
  u32 Process() { return ProcessReceivedHits(victim.get(), &context, 1.0f / 60.0f); }
};

// The whole path for an ordinary hit: 100 life lost, one reaction started, the record consumed,
// and serial 500 remembered for the half second of rehitTime so the same swing does not land again
// next frame.
TEST(HitProcessingTest, AnEffectiveHitStartsTheDirectionalFlinch) {
  ProcessFixture f;
  f.attack.rehitTime = 0.5f;
  f.AddHit();
  EXPECT_EQ(f.Process(), 1u);
  EXPECT_EQ(f.victim->m_stats.life, 900);
  ASSERT_EQ(f.started.size(), 1u);
  EXPECT_EQ(f.started[0], 50);  // front, sector 0
  EXPECT_EQ(f.victim->m_hits.receivedHitCount, 0);
  EXPECT_EQ(f.victim->m_hits.lastAttacker, f.attacker.get());
  EXPECT_TRUE(WasRefusedSource(*f.victim, 500));
  EXPECT_EQ(f.victim->m_hits.reportBits[0], 0);
  EXPECT_FLOAT_EQ(f.victim->m_locomotion.horizontalSpeed, 10.0f);
  // The knockback runs away from the source.
  EXPECT_FLOAT_EQ(f.victim->m_locomotion.moveVelocity.z, -1.0f);
  ASSERT_FALSE(f.effects.empty());
  EXPECT_EQ(f.effects[0], 1u);
}

// A hit inside the counter window costs 100 of the second gauge, 150 down to 50, and closes the
// window. It takes no life and leaves the processing early, before the serial is remembered, so
// the same source could touch again.
TEST(HitProcessingTest, CounterWindowCatchesTheHit) {
  ProcessFixture f;
  f.attack.rehitTime = 0.5f;
  f.victim->m_hits.counterWindow = 0.3f;
  f.victim->m_stats.gauge2.value = 150.0f;
  f.AddHit();
  EXPECT_EQ(f.Process(), 1u);
  EXPECT_EQ(f.victim->m_stats.life, 1000);
  ASSERT_EQ(f.started.size(), 1u);
  EXPECT_EQ(f.started[0], 140);
  EXPECT_EQ(f.victim->m_hits.counterWindow, 0.0f);
  EXPECT_FLOAT_EQ(f.victim->m_stats.gauge2.value, 50.0f);
  EXPECT_FALSE(WasRefusedSource(*f.victim, 500));  // left before the ring
  EXPECT_EQ(f.victim->m_hits.reportBits[0], 2);
}

// A hit that pairs the victim with its attacker (attack bit 37 in game
// mode 0) requests action 979 at the attacker's action speed of the hit;
// a victim already in 979 keeps its own.
TEST(HitProcessingTest, APairedHitCopiesTheAttackersActionSpeed) {
  for (const bool alreadyPaired : {false, true}) {
    SCOPED_TRACE(alreadyPaired);
    ProcessFixture f;
    f.attack.flags = u64{1} << 37;
    f.attack.rehitTime = 0.5f;
    f.context.battleFlags |= kFrameContextGameMode0;
    // The current action comes from the context, not from the victim's own action slots, so both
    // the presence flag and the id are set here.
    f.context.currentAction.present = alreadyPaired;
    f.context.currentAction.id = alreadyPaired ? 979 : 50;
    f.attacker->m_action.actionSpeed = 1.75f;
    f.victim->m_action.actionSpeed = 0.5f;
    f.AddHit();
    f.Process();
    EXPECT_FLOAT_EQ(f.victim->m_action.actionSpeed, alreadyPaired ? 0.5f : 1.75f);
    EXPECT_EQ(f.victim->m_requestedActionId == 979, !alreadyPaired);
  }
}

TEST(HitProcessingTest, ItemHitsHealUpToMaximumLife) {
  ProcessFixture f;
  f.attack.flags = u64{1} << 62;
  f.attack.value = 1;
  f.victim->m_stats.life = 850;
  // Matches the attackerForce that AddHit writes, so the item belongs to the victim's own side.
  // The second fixture leaves this out and gets nothing.
  f.victim->m_stats.forceIndex = 1;
  f.AddHit();
  f.AddHit();
  EXPECT_EQ(f.Process(), 0u);
  EXPECT_EQ(f.victim->m_stats.life, 1000);
  // The amount really regained, 1000 - 850, not the sum of what both items offered. The second
  // item finds life already full and is still reported as taken.
  EXPECT_EQ(f.victim->m_hits.healAmount, 150);
  EXPECT_NE(f.victim->m_hits.hitDisplayFlags & (1u << 29), 0u);
  EXPECT_EQ(f.victim->m_hits.reportBits[0], 0x80);
  EXPECT_EQ(f.victim->m_hits.reportBits[1], 0x80);
  EXPECT_TRUE(f.started.empty());
  // Another force's item is ignored.
  ProcessFixture g;
  g.attack.flags = u64{1} << 62;
  g.victim->m_stats.life = 850;
  g.AddHit();
  g.Process();
  EXPECT_EQ(g.victim->m_stats.life, 850);
  EXPECT_EQ(g.victim->m_hits.reportBits[0], 0x2);
}

TEST(HitProcessingTest, JustGuardRequestsTheGuardReaction) {
  ProcessFixture f;
  f.victim->m_kindFlags |= kCharaKindPlayer;
  f.victim->m_stateC |= u64{1} << 16;
  // A guard raised only 0.2 seconds ago makes this a just guard, which adds bit 4 to the report's
  // guard bit 2.
  f.victim->m_hits.guardHeldTime = 0.2f;
  f.attack.knockbackSpeed = 3.0f;
  f.AddHit();
  EXPECT_EQ(f.Process(), 0u);
  EXPECT_EQ(f.victim->m_stats.life, 1000);
  EXPECT_EQ(f.victim->m_hits.reportBits[0], (1u << 2) | (1u << 4));
  EXPECT_EQ(f.victim->m_requestedActionId, 15);
  EXPECT_NE(f.victim->m_stateB & (u64{1} << 38), 0u);
  // The push comes from the attack's knockbackSpeed. The groundKnockback of 10 belongs to hits
  // that get through.
  EXPECT_FLOAT_EQ(f.victim->m_locomotion.horizontalSpeed, 3.0f);
  // Nothing was started, so the doubled speed scale falls back.
  EXPECT_FLOAT_EQ(f.victim->m_hits.nextActionSpeedScale, 1.0f);
  EXPECT_TRUE(f.started.empty());
}

TEST(HitProcessingTest, BrokenArmourStartsNoReaction) {
  ProcessFixture f;
  f.victim->m_hits.armourPoints = 5;
  f.victim->m_kindFlags |= 1u << 26;
  // Set on the returned record, after AddHit has cleared it. Breaking the armour uses up the hit:
  // its own effect 1 gives way to effect 15, and no reaction starts.
  f.AddHit().hitFlags = 1u << 4;  // breaks armour
  f.Process();
  EXPECT_EQ(f.victim->m_hits.armourPoints, 0);
  EXPECT_TRUE(f.started.empty());
  ASSERT_FALSE(f.effects.empty());
  EXPECT_EQ(f.effects[0], 15u);
}

TEST(HitProcessingTest, ThawingHitStartsNoReaction) {
  ProcessFixture f;
  f.victim->m_hits.conditionFlags = 1u << 2;
  f.victim->m_hits.actionTimers[1] = 2.0f;
  // The attack bit that grabs at registration ends a freeze here. Bits 1 and 2 are both cleared,
  // and the hit itself causes no flinch.
  f.attack.flags = u64{1} << 51;
  f.AddHit();
  f.Process();
  EXPECT_EQ(f.victim->m_hits.conditionFlags & 0x6u, 0u);
  EXPECT_TRUE(f.started.empty());
}

// The knockback decides: 45 breaks the freeze and starts a reaction, 35 leaves the victim frozen
// without one, so the limit lies between the two.
TEST(HitProcessingTest, FrozenCharacterBreaksFreeOnlyFromAStrongHit) {
  for (const auto& [speed, breaks] : {std::pair{45.0f, true}, std::pair{35.0f, false}}) {
    SCOPED_TRACE(speed);
    ProcessFixture f;
    f.victim->m_hits.conditionFlags = 1u << 2;
    f.victim->m_hits.actionTimers[1] = 2.0f;
    f.attack.groundKnockback[0] = speed;
    f.AddHit().hitFlags = 1u << 14;  // never unflinching
    f.Process();
    EXPECT_EQ(f.started.size(), breaks ? 1u : 0u);
    EXPECT_EQ((f.victim->m_hits.conditionFlags & 0x4u) == 0, breaks);
  }
}

TEST(HitProcessingTest, InstantDefeatOnlyForHighClasses) {
  // The braces around i8 fix the type of the pair so that it matches rankClass.
  for (const auto& [rank, defeated] : {std::pair{i8{2}, false}, std::pair{i8{3}, true}}) {
    SCOPED_TRACE(rank);
    ProcessFixture f;
    f.victim->m_stats.rankClass = rank;
    f.attack.flags = (u64{1} << 20) | (u64{1} << 5);
    f.AddHit();
    f.Process();
    // Class 2 loses nothing at all, not even the ordinary 100: the instant defeat is refused
    // together with its damage.
    EXPECT_EQ(f.victim->m_stats.life, defeated ? 0 : 1000);
    EXPECT_EQ((f.victim->m_stateA & kCharaStateADefeated) != 0, defeated);
    if (defeated) {
      ASSERT_EQ(f.started.size(), 1u);
      const u16 fall = f.started[0];
      // Any of the four falls is accepted, because the test is about the defeat and not about
      // which fall is picked.
      EXPECT_TRUE(fall == 1080 || fall == 1082 || fall == 1084 || fall == 1086) << fall;
    }
  }
}

// A paired reaction (attack bit 63, an id below 1000) plays the attacker's
// record the hit copied; the victim's next action that does not keep the
// borrowed tables comes from its own tables again. Other reactions never
// borrow.
TEST(HitProcessingTest, PairedReactionsBorrowTheAttackersActions) {
  struct Case {
    const char* name;
    bool paired;
    u16 id;
    bool borrows;
  };
  for (const Case& c : {Case{"paired", true, 300, true}, Case{"own reaction", false, 300, false},
                        Case{"paired common id", true, 1042, false}}) {
    SCOPED_TRACE(c.name);
    ProcessFixture f;
    std::vector<ActionRecord> own(400), theirs(400);
    // Both tables hold the same ids, so only the address of the chosen record shows which table it
    // came from.
    for (u16 i = 0; i < 400; ++i) own[i].id = theirs[i].id = i;
    // This flag lets record 300 keep the borrowed tables when it is selected. Record 50 lacks it,
    // and selecting that one hands the victim its own tables back.
    theirs[300].flags2 = kActionRecord2KeepsBorrowed;
    f.victim->m_action.actionTable = own.data();
    f.victim->m_action.actionCount = 400;
    f.attack.flags = c.paired ? u64{1} << 63 : 0;
    f.attack.groundReactionId = c.id;
    f.attack.rehitTime = 0.5f;
    ReceivedHit& hit = f.AddHit();
    hit.attackerActions = theirs.data();
    hit.attackerActionCount = 400;
    hit.attackerClass = 3;
    f.Process();
    ASSERT_EQ(f.started.size(), 1u);
    EXPECT_EQ(f.started[0], c.id);
    EXPECT_EQ((f.victim->m_stateA & kCharaStateABorrowedTables) != 0, c.borrows);
    if (!c.borrows) continue;
    EXPECT_EQ(f.victim->m_action.actionTableOwner, f.attacker.get());
    // SelectActionRecord is more than a lookup: it may end the borrowing. The order of these two
    // calls therefore matters.
    EXPECT_EQ(SelectActionRecord(*f.victim, f.actions, 300, nullptr), &theirs[300]);
    // The follow-up does not keep them: the victim's own record, tables back.
    EXPECT_EQ(SelectActionRecord(*f.victim, f.actions, 50, nullptr), &own[50]);
    EXPECT_EQ(f.victim->m_stateA & kCharaStateABorrowedTables, 0u);
    EXPECT_EQ(f.victim->m_action.actionTableAlt, nullptr);
  }
}

TEST(HitProcessingTest, MountsWithoutTheirFlagDropTheirHits) {
  ProcessFixture f;
  f.victim->m_kindFlags |= kCharaKindSpecial;
  f.AddHit();
  EXPECT_EQ(f.Process(), 0u);
  EXPECT_EQ(f.victim->m_hits.receivedHitCount, 0);
  EXPECT_EQ(f.victim->m_stats.life, 1000);
}

}  // namespace

namespace {

// A registered hit taken by the victim, then handed back to the attacker.
struct ResultsFixture : RegisterFixture {
  SHitContext hitContext;
  SHitResultsContext results;

  ResultsFixture() {
    // Makes the plain hit worth 100 again: value 10, attack 100 and defence 100, now with the
    // power read from the attacker's stats during registration.
    victim->m_stats.defence = 100;
    victim->m_stats.forceIndex = 0;
    attacker->m_stats.forceIndex = 1;
    attacker->m_stats.attack = 100;
    attacker->m_stats.gauge1.max = 1000.0f;
    attacker->m_kindFlags |= kCharaKindControlled;
    timing.value = 10;
    // In frames: at 60 a second, 120 is the 2.0 seconds that GainsReachTheAttacker finds in the
    // combo timer.
    results.victimComboFrames = 120.0f;
  }
  // The three stages depend on each other in this order: registering fills the record, processing
  // turns it into a report, and the results step reads the report and empties the list. ASSERT_EQ
  // needs a void function and leaves only Run, so the caller's checks still run after a failure.
  void Run() {
    ASSERT_EQ(Register(), 1u);
    ProcessReceivedHits(victim.get(), &hitContext, 1.0f / 60.0f);
    ProcessHitResults(victim.get(), results);
  }
};

TEST(HitResultsTest, GainsReachTheAttacker) {
  ResultsFixture f;
  f.Run();
  EXPECT_EQ(f.victim->m_stats.life, 1000 - 100);
  // Gain A: value x 1.5 at gauge level 1 (a gauge A maximum of 1000) goes
  // to gauge A; gain B: value x 1.0 (no combo), x 1.5 at power band 0, to
  // gauge B.
  EXPECT_FLOAT_EQ(f.attacker->m_stats.gauge1.value, 15.0f);
  EXPECT_FLOAT_EQ(f.attacker->m_stats.gauge2.value, 10.0f * 1.5f);
  EXPECT_NE(f.attacker->m_stateB & (u64{1} << 10), 0u);      // the hit signal
  EXPECT_EQ(f.victim->m_hits.victimHitCounters[0], 1);
  EXPECT_FLOAT_EQ(f.victim->m_hits.comboTimers[0], 2.0f);
  EXPECT_EQ(f.victim->m_hits.reportCount, 0);
}

TEST(HitResultsTest, GuardedHitsGiveNoSignalAndJustGuardsMakeTheAttackerRecoil) {
  ResultsFixture f;
  f.victim->m_kindFlags |= kCharaKindPlayer;
  f.victim->m_stateC |= u64{1} << 16;
  f.victim->m_hits.guardHeldTime = 0.1f;
  // The victim stands at z = 100 with the attacker at the origin, so it has to face -z. With the
  // default +z the hit would come from behind and the guard would fail.
  f.victim->m_facing = {0.0f, 0.0f, -1.0f, 0.0f};  // towards the attacker
  f.Run();
  EXPECT_EQ(f.victim->m_stats.life, 1000);
  EXPECT_EQ(f.attacker->m_stateB & (u64{1} << 10), 0u);
  EXPECT_EQ(f.attacker->m_requestedActionId, 68);
  EXPECT_EQ(f.victim->m_hits.victimHitCounters[0], 0);
}

// Three limits at once: the counter stops at 9999, a running combo timer of 5.0 is not shortened
// to the usual 2.0, and a drain of 50 heals the attacker by only the 5 missing to its maximum.
TEST(HitResultsTest, CountersSaturateAndDrainStaysWithinLife) {
  ResultsFixture f;
  f.victim->m_hits.victimHitCounters[0] = 9999;
  f.victim->m_hits.comboTimers[0] = 5.0f;
  f.attacker->m_stats.life = 995;
  f.attacker->m_stats.maxLife = 1000;
  f.timing.flags = 0;
  ASSERT_EQ(f.Register(), 1u);
  ProcessReceivedHits(f.victim.get(), &f.hitContext, 1.0f / 60.0f);
  // Written between the two stages, because processing fills the report and would overwrite an
  // earlier value.
  f.victim->m_hits.reportGainC[0] = 50.0f;
  ProcessHitResults(f.victim.get(), f.results);
  EXPECT_EQ(f.victim->m_hits.victimHitCounters[0], 9999);
  EXPECT_FLOAT_EQ(f.victim->m_hits.comboTimers[0], 5.0f);
  EXPECT_EQ(f.attacker->m_stats.life, 1000);
}

TEST(HitResultsTest, NightFightersChargeTwiceAsFastOnlyAtNight) {
  struct Case {
    bool night;
    bool nightUnit;
    f32 gauge;
  };
  for (const Case& c : {Case{false, false, 15.0f}, Case{false, true, 15.0f}, Case{true, false, 15.0f},
                        Case{true, true, 30.0f}}) {
    SCOPED_TRACE(testing::Message() << c.night << c.nightUnit);
    ResultsFixture f;
    f.results.night = c.night;
    // The hook stays null in the other cases, which counts as not being a night unit. Both the
    // night and the unit are needed to double 15 to 30.
    if (c.nightUnit) f.results.nightUnit = [](const CCharacter*, void*) { return true; };
    f.Run();
    EXPECT_FLOAT_EQ(f.attacker->m_stats.gauge1.value, c.gauge);
  }
  // The clock is in seconds, so hours are multiplied by 3600. Night runs from 20:00 through
  // midnight until just before 8:00: 20.0 is already night and 8.0 is already day.
  for (const auto& [hour, night] : {std::pair{7.99f, true}, std::pair{8.0f, false}, std::pair{19.99f, false},
                                    std::pair{20.0f, true}, std::pair{0.0f, true}}) {
    EXPECT_EQ(IsNightClock(hour * 3600.0f), night) << hour;
  }
}

// A player's landed hit (a levelled attacker's: hit flag 0x80, with a hit
// value) clears the resource manager's player-hit bit; every hit restarts the
// owner's time since its hit landed unless it is levelled below gauge level
// 2; the source keeps its last victim.
TEST(HitResultsTest, ALandedHitClearsThePlayerHitBitAndRestartsTheOwnersHitTimer) {
  struct Case {
    bool levelled;
    i32 gaugeLevel;
    bool restarts;
  };
  for (const Case& c : {Case{false, 0, true}, Case{true, 1, false}, Case{true, 2, true}}) {
    SCOPED_TRACE(testing::Message() << c.levelled << " " << c.gaugeLevel);
    ResultsFixture f;
    ::test::ResourceFlagWordFake flags;
    g_BattleWorldServices.resourceFlags = &flags;
    f.attacker->m_kindFlags |= kCharaKindPlayer;
    if (c.levelled) f.attacker->m_stats.flags |= kCharaStatsLevelled;
    f.attacker->m_stats.gaugeLevel = c.gaugeLevel;
    f.attacker->m_execution.timeSinceHitLanded = 5.0f;
    f.Run();
    // Taken out before the checks, because the fake lives only for this pass of the loop.
    g_BattleWorldServices.resourceFlags = nullptr;
    EXPECT_EQ(flags.cleared, c.levelled ? kResourceFlagPlayerHit : 0u);
    EXPECT_EQ(f.attacker->m_execution.timeSinceHitLanded, c.restarts ? 0.0f : 5.0f);
    EXPECT_EQ(f.source.lastVictim, f.victim.get());
  }
}

// A source left pending ends on the victim as a character hit ends it, the
// owner's first enemy hit becomes the victim, and nothing stays pending.
TEST(HitResultsTest, APendingSourceEndsOnTheVictim) {
  ResultsFixture f;
  f.source.shot = &f.shot;
  f.victim->m_hits.pendingSource = &f.source;
  // Called without any registered hit: a pending source is handled even when there are no reports.
  ProcessHitResults(f.victim.get(), f.results);
  // Compared with the whole mask so that every bit of it has to be set; the second half needs none
  // of them.
  EXPECT_EQ(f.source.flags & kProjectileEnding, kProjectileEnding);
  EXPECT_EQ(f.attacker->m_firstEnemyHit, f.victim.get());
  EXPECT_EQ(f.victim->m_hits.pendingSource, nullptr);
  // A shot that goes on after a character hit goes on.
  ResultsFixture keep;
  keep.shot.SetFlags(u64{1} << shot_bits::kKeepOnCharacterHit);
  keep.source.shot = &keep.shot;
  keep.victim->m_hits.pendingSource = &keep.source;
  ProcessHitResults(keep.victim.get(), keep.results);
  EXPECT_EQ(keep.source.flags & kProjectileEnding, 0u);
}

// A reflect byte turns the source back on its attacker: the victim owns it
// now and it flies the other way.
TEST(HitResultsTest, ReflectTurnsTheSourceBack) {
  ResultsFixture f;
  f.source.velocity = {0.0f, 0.0f, 5.0f, 0.0f};
  ASSERT_EQ(f.Register(), 1u);
  ProcessReceivedHits(f.victim.get(), &f.hitContext, 1.0f / 60.0f);
  ASSERT_EQ(f.victim->m_hits.reportCount, 1);
  // Set after processing, once the report exists at index 0, and cleared again by the results step
  // so the source is not turned back a second time.
  f.victim->m_hits.reportReflect[0] = 1;
  ProcessHitResults(f.victim.get(), f.results);
  EXPECT_EQ(f.source.volumeOwner, f.victim.get());
  EXPECT_EQ(f.source.velocity.z, -5.0f);
  EXPECT_EQ(f.victim->m_hits.reportReflect[0], 0);
}

// Each report that finds the stagger limit asked counts one stagger, up to
// the limit; the ask is taken once.
TEST(HitResultsTest, StaggerCountsOncePerAskUpToTheLimit) {
  ResultsFixture f;
  f.victim->m_hits.staggerLimit = 2.0f;
  const f32 expected[] = {1.0f, 2.0f, 2.0f};
  for (const f32 count : expected) {
    // The ask has to be set again for each pass because ProcessHitResults takes it. The third pass
    // asks at the limit and the count stays at 2.
    f.victim->m_stateA |= u64{1} << 40;
    SCharaHits& h = f.victim->m_hits;
    h.reportSources[0] = &f.source;
    // A report made by hand with just a source and a count. It is renewed each time because the
    // results step sets the count back to 0.
    h.reportCount = 1;
    ProcessHitResults(f.victim.get(), f.results);
    EXPECT_EQ(h.staggerCounter, count);
    EXPECT_EQ(h.staggerTime, -1.0f);
    EXPECT_EQ(f.victim->m_stateA & (u64{1} << 40), 0u);
  }
  // Without the ask nothing counts.
  f.victim->m_hits.staggerCounter = 0.0f;
  f.victim->m_hits.reportCount = 1;
  ProcessHitResults(f.victim.get(), f.results);
  EXPECT_EQ(f.victim->m_hits.staggerCounter, 0.0f);
}

// A player's landed hit asks for hit-stop and the hit result, and a full
// power gauge shows the level aura; combo hits add the command's bonus.
TEST(HitResultsTest, PlayerHitRequestsAndComboBonus) {
  ResultsFixture f;
  f.attacker->m_kindFlags |= kCharaKindPlayer;
  f.attacker->m_stats.flags |= u64{1} << 56;
  // Value and maximum are equal, so the gauge is full and the level aura is due.
  f.attacker->m_stats.gauge2 = {300.0f, 300.0f};
  f.results.comboBonus = [](const CCharacter*, void*) -> u32 { return 2; };
  f.Run();
  EXPECT_NE(f.attacker->m_requestWord & (1u << 5), 0u);
  EXPECT_NE(f.attacker->m_requestWord & kCharaRequestHitResult, 0u);
  EXPECT_NE(f.attacker->m_stats.flags & kCharaStatsLevelAura, 0u);
  // One for the hit itself plus the bonus of 2.
  EXPECT_EQ(f.victim->m_hits.victimHitCounters[0], 3);
}

TEST(HitResultsTest, AtTheLevelLimitAFullLevelGaugeEmptiesAgain) {
  for (const auto& [limit, levelsUp] : {std::pair{3u, true}, std::pair{1u, false}}) {
    SCOPED_TRACE(limit);
    ResultsFixture f;
    f.attacker->m_stats.flags |= u64{1} << 56;
    f.attacker->m_stats.gaugeLevel = 1;
    f.attacker->m_stats.levelGauge = 199.0f;
    // Static, because a lambda without captures can still read it; the hook takes no captured
    // state.
    static u32 s_limit;
    s_limit = limit;
    f.results.levelLimit = [](const CCharacter*, void*) { return s_limit; };
    f.Run();
    EXPECT_EQ((f.attacker->m_stats.flags & (u64{1} << 19)) != 0, levelsUp);
    if (levelsUp) {
      EXPECT_FLOAT_EQ(f.attacker->m_hits.levelBonus, 2.0f);
      // The level gauge is full at 200 here, so one hit is enough from 199. Below the limit it
      // stops at 200 and the level-up flag is set; at the limit it drops to 0, which keeps a
      // level-up from being asked for again and again.
      EXPECT_FLOAT_EQ(f.attacker->m_stats.levelGauge, 200.0f);
    } else {
      EXPECT_FLOAT_EQ(f.attacker->m_stats.levelGauge, 0.0f);
    }
  }
}

}  // namespace

namespace {

TEST(HitRegistrationTest, AiCounterTakesPowerAndRefusesTheHit) {
  // Sets everything the counter needs in one place, so the variants below each take away a single
  // condition.
  auto prepare = [](RegisterFixture& f) {
    f.victim->m_hits.counterRate = 1000;
    f.victim->m_stats.rankClass = 1;
    f.victim->m_stats.gauge2.value = 250.0f;
    f.victim->m_stateC |= u64{1} << 8;  // in a hit reaction
  };
  RegisterFixture f;
  prepare(f);
  // The counter happens during registration, so the hit leaves no record. It costs 200 of the
  // second gauge, 250 down to 50, and requests the same action 140 that the counter window starts
  // for 100.
  EXPECT_EQ(f.Register(), 0u);
  EXPECT_FLOAT_EQ(f.victim->m_stats.gauge2.value, 50.0f);
  EXPECT_EQ(f.victim->m_requestedActionId, 140);
  // Short of 200 power it is an ordinary hit.
  RegisterFixture g;
  prepare(g);
  g.victim->m_stats.gauge2.value = 150.0f;
  EXPECT_EQ(g.Register(), 1u);
  // Switched off.
  RegisterFixture h;
  prepare(h);
  g_aiCounterSwitch = 0;
  EXPECT_EQ(h.Register(), 1u);
  // The switch is a global that other tests rely on, so it goes back on at once.
  g_aiCounterSwitch = 1;
}

}  // namespace

namespace {

// An effect is attached when it has both a joint and an anchor; otherwise it is placed in the
// world. The same request is reused throughout, so each call has to rewrite the attached flag the
// previous one left.
TEST(HitEffectTest, AttachedOrPlacedInTheWorld) {
  auto c = std::make_unique<CCharacter>();
  c->m_position = {10.0f, 0.0f, 0.0f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 anchor{0.0f, 0.0f, 1.0f, 0.5f};
  SHitEffectRequest r;
  // 65535 stands for no effect, and the false return tells the caller to queue nothing.
  EXPECT_FALSE(BuildHitEffectRequest(*c, 65535, 140, &anchor, &r));
  ASSERT_TRUE(BuildHitEffectRequest(*c, 3, 140, &anchor, &r));
  EXPECT_TRUE(r.attached);
  EXPECT_EQ(r.flags, 0x54u);
  EXPECT_EQ(r.secondId, 1u);
  // The anchor's direction is reversed and scaled by 60: z = 1 becomes an offset of -60 and a
  // direction of -1. Its w of 0.5 is passed on unchanged.
  EXPECT_EQ(r.offset.z, -60.0f);
  EXPECT_EQ(r.direction.z, -1.0f);
  EXPECT_EQ(r.direction.w, 0.5f);
  EXPECT_EQ(r.position.x, 10.0f);  // the sound plays at position + offset
  EXPECT_EQ(r.position.z, -60.0f);
  ASSERT_TRUE(BuildHitEffectRequest(*c, 10, 65535, &anchor, &r));
  EXPECT_FALSE(r.attached);
  EXPECT_EQ(r.flags, 0x20u);
  // The extra sound belongs to effect 10, which goes to the world here because the joint is 65535.
  EXPECT_EQ(r.extraSound, 169u);
  // Without an anchor even an attachable effect goes to the world, at the character.
  ASSERT_TRUE(BuildHitEffectRequest(*c, 3, 65535, nullptr, &r));
  EXPECT_FALSE(r.attached);
  EXPECT_EQ(r.position.x, 10.0f);
  EXPECT_EQ(r.position.z, 0.0f);
}

}  // namespace
