/*
 * Builds a small battle of two opposing troops and checks what a defeat, an item drop, an item
 * effect and the frame's update do to its commands. The AiDefeat fixture makes the officers,
 * troops and commands, and the other fixtures derive from it, so the tests share one killer, one
 * victim and one member. A test changes a few fields, calls the function directly and reads the
 * result from the objects or from ai, which supplies table rows and records drops, notices and
 * removals. Effect records made with ItemEffect must be loaded with LoadData before they are
 * applied.
 */
#include "game/ai/ai_command_update.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "game/ai/ai_test_support.h"

namespace {

// Sets a troop of side 1, with the leader victim and the follower member, against a troop of side
// 0 led by killer. Officers come first because the troops are built on them, and victim comes
// before member because member is spawned behind it.
class AiDefeat : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    enemy = Officer(0, 1);
    hero = Officer(1, 0);
    enemyTroop = Troop(0, enemy, 3);
    heroTroop = Troop(1, hero, 0, eTF_PLAYER1);
    victim = Spawn(enemyTroop, 0);
    member = Spawn(enemyTroop, 1, victim);
    // The count leaves the leader out: the troop holds two commands but only one follower.
    enemyTroop->memberCount = 1;
    killer = Spawn(heroTroop, 0);
    // These links make killer the character of the first player's force. The kill counts are read
    // from forces[0], and a drop that moves to the player looks for this leader command.
    g_pForceTable->playerForces[0] = &g_pForceTable->forces[0];
    g_pForceTable->forces[0].leaderCommand = killer;
    heroTroop->force = 0;
  }
  COfficer* enemy = nullptr;
  COfficer* hero = nullptr;
  CTroop* enemyTroop = nullptr;
  CTroop* heroTroop = nullptr;
  CAiCommand* victim = nullptr;
  CAiCommand* member = nullptr;
  CAiCommand* killer = nullptr;
};

TEST_F(AiDefeat, StoryBattlesKeepTheDefeatedAtOneLife) {
  // The mode is set here because the other defeat tests, which keep the fixture's mode, expect the
  // defeat to be carried out.
  g_BattleGlobals.gameMode = 0;
  struct Case {
    i32 life;
    i32 expected;
  };
  // The expected values fit life minus 1000, held within 1 and 1000: 300 and 1000 both end at 1,
  // 1500 leaves 500, and 2600 would leave 1600 but stops at 1000.
  for (const Case c : {Case{300, 1}, Case{1000, 1}, Case{1500, 500}, Case{2600, 1000}}) {
    SCOPED_TRACE(c.life);
    member->character->m_stats.life = c.life;
    // Starting from 0 makes the tally equal to the life taken in this case alone, such as 2600 -
    // 1000 = 1600. The same member is used for the whole loop.
    member->character->m_damageTally = 0;
    EXPECT_FALSE(OnCommandCharacterDefeated(member, killer, 1));
    EXPECT_EQ(member->character->m_stats.life, c.expected);
    EXPECT_EQ(member->character->m_damageTally, static_cast<u32>(c.life - c.expected));
    EXPECT_FALSE(member->Has(eACF_LEAVING));
    EXPECT_EQ(victim->next, member) << "the command stays in its troop";
  }
  EXPECT_EQ(hero->koCount, 0u) << "no kill is credited to a player's force";
  EXPECT_EQ(g_BattleGlobals.sideTally[0], 0u);
}

TEST_F(AiDefeat, CarriedOutDefeatLeavesTheTroopAndCreditsTheKiller) {
  // The bit is set on the killer before the call, while its effect is looked for on the fallen
  // member's flags.
  killer->character->m_status.flags |= u64{1} << 12;  // drop boost
  EXPECT_TRUE(OnCommandCharacterDefeated(member, killer, 1));
  EXPECT_TRUE(member->Has(eACF_LEAVING));
  EXPECT_TRUE(member->Has(eACF_DROP_PENDING | eACF_DROP_BOOST));
  EXPECT_TRUE(member->Has(eACF_BY_PLAYER1));
  EXPECT_EQ(victim->next, nullptr) << "unlinked from the troop";
  EXPECT_EQ(hero->koCount, 1u);
  // One kill adds 10 to a gauge that stood at 0.
  EXPECT_EQ(killer->character->m_stats.gauge1.value, 10.0f);
  EXPECT_EQ(g_pForceTable->forces[0].killCount, 1u) << "the player's force counts it";
  EXPECT_EQ(g_pForceTable->forces[0].priorityKills, 0u);
  // A second report of the same fall carries nothing out.
  EXPECT_FALSE(OnCommandCharacterDefeated(member, killer, 1));
  EXPECT_EQ(g_pForceTable->forces[0].killCount, 1u);
  // A priority troop's leader counts among the priority kills too.
  victim->flags |= eACF_PRIORITY;
  // The priority flag went onto the leader's command only after the member had fallen. Both falls
  // therefore count as kills, giving 2, but only this one counts as a priority kill.
  EXPECT_TRUE(OnCommandCharacterDefeated(victim, killer, 1));
  EXPECT_EQ(g_pForceTable->forces[0].killCount, 2u);
  EXPECT_EQ(g_pForceTable->forces[0].priorityKills, 1u);
}

TEST_F(AiDefeat, GaugeGainIsBarredBySpecialAction) {
  // Bit 51 of the killer's stats flags holds back only the gauge gain. The defeat itself still
  // returns true, and the same kill without the bit is worth 10.
  killer->character->m_stats.flags |= u64{1} << 51;
  EXPECT_TRUE(OnCommandCharacterDefeated(member, killer, 1));
  EXPECT_EQ(killer->character->m_stats.gauge1.value, 0.0f);
}

TEST_F(AiDefeat, LeaderOfHighRankedTroopCountsForItsSide) {
  enemyTroop->rank = 2;
  // A null killer is accepted: the defeat is carried out and the fall is counted under index 1,
  // the side of the fallen troop's officer.
  EXPECT_TRUE(OnCommandCharacterDefeated(victim, nullptr, 1));
  EXPECT_EQ(g_BattleGlobals.sideCountA[1], 1u);
}

// The commit's member-lost path defeats the officer whose own leader fell;
// the fall still counts as its key officer's for its side.
TEST_F(AiDefeat, AnOfficerDefeatedByItsLeadersFallCountsForItsSide) {
  enemyTroop->rank = 1;
  ::test::FakeAiTroops().onTroopMemberLost = [](CTroop* troop, CAiCommand*, CAiCommand*, u32) {
    // The hook changes the officer in the middle of the defeat. The side's count must therefore
    // rest on the officer's state from before this call; judged afterwards, the officer would look
    // already defeated and the fall would be missed.
    troop->officer->state |= eOS_DEFEATED;
  };
  EXPECT_TRUE(OnCommandCharacterDefeated(victim, nullptr, 1));
  EXPECT_TRUE(enemyTroop->officer->Has(eOS_DEFEATED));
  EXPECT_EQ(g_BattleGlobals.sideCountA[1], 1u);
  // An officer already defeated before the fall counts no more.
  EXPECT_TRUE(OnCommandCharacterDefeated(member, nullptr, 1));
  EXPECT_EQ(g_BattleGlobals.sideCountA[1], 1u);
}

TEST_F(AiDefeat, HitterBecomesTargetByKindAndRank) {
  COfficer* other = Officer(2, 0);
  CTroop* lowRank = Troop(2, other, 1);
  CAiCommand* lowLeader = Spawn(lowRank, 0);
  CAiCommand* lowMember = Spawn(lowRank, 1, lowLeader);
  CTroop* highRank = Troop(3, other, 3);
  CAiCommand* current = Spawn(highRank, 0);

  // The three hits below build on one another, since the target left by one call is the one the
  // next hitter has to replace.
  victim->work.target = current;
  AdoptHitterAsTarget(victim, lowMember->character);
  EXPECT_EQ(victim->work.target, current) << "a member's hit does not switch";
  AdoptHitterAsTarget(victim, lowLeader->character);
  EXPECT_EQ(victim->work.target, lowLeader) << "a leader of lower rank takes over";
  // The command's target and its character's engaged target have to change together.
  EXPECT_EQ(victim->character->m_engagedTarget, lowLeader->character);
  AdoptHitterAsTarget(victim, killer->character);
  EXPECT_EQ(victim->work.target, killer) << "a player's hit always takes over";
}

// Tests the choice and placing of drops without running a defeat first.
class AiDrops : public AiDefeat {
 protected:
  // Only the mark of a fall to player 1 is set. The command stays in its troop and is not flagged
  // as leaving, so a test can go straight to the drop functions.
  void Defeat(CAiCommand* c) { c->flags |= eACF_BY_PLAYER1; }
};

TEST_F(AiDrops, FriendlySideDropsNothingAndOfficerDropsOnce) {
  // This officer is on side 0, the same side as the player's officer, so its troop yields no drop.
  CAiCommand* friendly = Spawn(Troop(5, Officer(5, 0)), 0);
  EXPECT_FALSE(DropCommandItems(friendly));
  // The officer's field76 gives the kind of its drop directly. No fall to a player has been marked
  // on victim here, and the item still drops.
  enemy->field76 = 7;
  EXPECT_TRUE(DropCommandItems(victim));
  ASSERT_EQ(ai.drops.size(), 1u);
  EXPECT_EQ(ai.drops[0].kind, 7u);
  EXPECT_FALSE(DropCommandItems(victim)) << "troop flag bit 28 marks the officer's drop";
  EXPECT_EQ(ai.drops.size(), 1u);
}

// An officer's kind 15 is the field's item: in game mode 3 it gives way to
// kind 17 once the field's item is taken (or when nobody can tell).
TEST_F(AiDrops, AnOfficersFieldItemDropsUntilTheFieldsItemIsTaken) {
  // Static because the hook's lambda captures nothing and could not reach an ordinary local
  // variable.
  static bool taken = false;
  const auto choose = [&](u32 mode) {
    g_BattleGlobals.gameMode = mode;
    enemy->field76 = 15;
    // An officer drops its item once per troop, so the mark is cleared to let each call choose as
    // if for the first time.
    enemyTroop->flags &= ~eTF_DROP_DONE;
    return ChooseItemDrop(victim);
  };
  ::test::FakeAiGameData().fieldItemTaken = [] { return taken; };
  EXPECT_EQ(choose(3), 15u);
  taken = true;
  EXPECT_EQ(choose(3), 17u);
  EXPECT_EQ(choose(1), 15u) << "outside the field the kind stands";
  ::test::FakeAiGameData().fieldItemTaken = nullptr;
  EXPECT_EQ(choose(3), 17u);
  g_BattleGlobals.gameMode = 0;
}

TEST_F(AiDrops, SevenItemsRingTheFallenCharacter) {
  victim->character->m_groundPosition = {1000.0f, 0.0f, 2000.0f, 1.0f};
  enemy->field76 = 16;
  Defeat(victim);
  killer->character->AddAbility(41, 100);
  // The count offered is 9, yet seven drops are expected: one at the centre and six around it.
  ai.dropCount = 9;
  EXPECT_TRUE(DropCommandItems(victim));
  ASSERT_EQ(ai.drops.size(), 7u);
  EXPECT_EQ(ai.drops[0].position.x, 1000.0f);
  EXPECT_EQ(ai.drops[0].position.z, 2000.0f);
  for (u32 i = 1; i < 7; ++i) {
    SCOPED_TRACE(i);
    // The angle grows by a quarter turn per item. Item 1 lands at (1000, 2150) and item 2 at
    // (1150, 2000), while item 5 has gone full circle and shares item 1's place, with a delay of
    // 25 against 5.
    const f32 a = static_cast<f32>(i - 1) * orgl::trig::kHalfPi;
    EXPECT_EQ(ai.drops[i].kind, 16u);
    EXPECT_EQ(ai.drops[i].delay, 5 * i);
    EXPECT_NEAR(ai.drops[i].position.x, 1000.0f + 150.0f * std::sin(a), 0.01f);
    EXPECT_NEAR(ai.drops[i].position.z, 2000.0f + 150.0f * std::cos(a), 0.01f);
    EXPECT_EQ(ai.drops[i].rank, 3u);
  }
}

// On the field a drop inside one of the stage's regions (here x below 1500)
// lands at the current player's character; elsewhere it stays where it fell.
TEST_F(AiDrops, OnTheFieldADropInARegionLandsAtThePlayer) {
  victim->character->m_groundPosition = {1000.0f, 0.0f, 2000.0f, 1.0f};
  // This is where a moved drop lands, because the fixture made killer the leader command of the
  // first player's force.
  killer->character->m_groundPosition = {7000.0f, 0.0f, 8000.0f, 1.0f};
  ::test::FakeAiStage().isInStageRegion = [](f32 x, f32) { return x < 1500.0f; };
  struct Case {
    const char* name;
    u32 gameMode;
    f32 x;
    f32 landsX;
  } cases[] = {
      {"in a region on the field", 3, 1000.0f, 7000.0f},
      {"outside the regions", 3, 2000.0f, 2000.0f},
      {"in a region, not on the field", 1, 1000.0f, 1000.0f},
  };
  for (const Case& c : cases) {
    g_BattleGlobals.gameMode = c.gameMode;
    victim->character->m_groundPosition.x = c.x;
    ai.drops.clear();
    // Index 0 is the centre place with no ring offset, so the landing position can be compared
    // exactly.
    ASSERT_TRUE(QueueItemDrop(victim, 7, 0, 0, 0)) << c.name;
    ASSERT_EQ(ai.drops.size(), 1u) << c.name;
    EXPECT_EQ(ai.drops[0].position.x, c.landsX) << c.name;
  }
  // Without the player's character the drop stays.
  g_BattleGlobals.gameMode = 3;
  victim->character->m_groundPosition.x = 1000.0f;
  g_pForceTable->forces[0].leaderCommand = nullptr;
  ai.drops.clear();
  ASSERT_TRUE(QueueItemDrop(victim, 7, 0, 0, 0));
  EXPECT_EQ(ai.drops[0].position.x, 1000.0f);
}

// Attribute kind 11 or 14 in the fallen character's block: kind 7 on a roll
// of 1-100 below 11; without it the killer's missing skills drop nothing.
TEST_F(AiDrops, TheFallensDropAttributesGiveKindSevenOnATenthOfFalls) {
  Defeat(member);
  // A fixed seed gives the same run of rolls each time, so the counts below do not vary between
  // runs.
  g_sharedRandomState = 777;
  for (u32 attribute : {0u, 11u, 14u}) {
    SCOPED_TRACE(attribute);
    // Clearing the block keeps attribute 11 from still being present when 14 is tested. Attribute
    // 0 adds nothing and serves as the comparison.
    member->character->m_hits.abilities = SAbilitySet{};
    if (attribute) member->character->AddAbility(static_cast<u8>(attribute), 1);
    u32 sevens = 0;
    for (u32 i = 0; i < 1000; ++i) {
      const u32 kind = ChooseItemDrop(member);
      if (kind == 7) ++sevens;
      else EXPECT_EQ(kind, kPickupNone);
    }
    // A roll of 1 to 10 out of 100 succeeds one time in ten, so about 100 of the 1000 falls give
    // kind 7. The bounds of 50 and 150 lie about five standard deviations away.
    if (attribute == 0) EXPECT_EQ(sevens, 0u);
    else EXPECT_TRUE(sevens > 50 && sevens < 150) << sevens;
  }
}

TEST_F(AiDrops, PickupASwitchesOnceTheForcesHoldSix) {
  enemy->field76 = 6;
  // The second player's force is linked in so that its 2 pickups join the first force's 4 and
  // reach six. The kind that replaces 6 may be 7 or 8, so the test accepts both.
  g_pForceTable->playerForces[1] = &g_pForceTable->forces[1];
  g_pForceTable->forces[0].pickupCountA = 4;
  g_pForceTable->forces[1].pickupCountA = 2;
  EXPECT_TRUE(DropCommandItems(victim));
  ASSERT_EQ(ai.drops.size(), 1u);
  EXPECT_TRUE(ai.drops[0].kind == 7 || ai.drops[0].kind == 8) << ai.drops[0].kind;
}

TEST_F(AiDrops, RankRowsChooseTheKind) {
  struct Case {
    const char* name;
    u8 rows[14];
    u32 expected;
  };
  // A weight of 100 leaves nothing to chance: entry 1 gives kind 9, entry 11 gives kind 7 and the
  // last entry, 13, gives kind 8. With all weights at zero the result is kPickupNone.
  const Case cases[] = {
      {"first row certain", {0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9},
      {"second row certain", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0}, 7},
      {"last weight", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100}, 8},
      {"no weight", {}, kPickupNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(std::begin(c.rows), std::end(c.rows), ai.dropRows);
    EXPECT_EQ(RollRankDrop(member), c.expected);
  }
}

class AiItemEffects : public AiDefeat {};

TEST_F(AiItemEffects, InstantEffectsByKind) {
  CCharacter* c = killer->character;
  // The life effect's value of 80 is worth 800 points, so 500 + 800 = 1300 is cut to the maximum
  // of 1000.
  c->m_stats.life = 500;
  c->m_stats.gauge1.max = 3000.0f;
  c->m_stats.gauge2 = {600.0f, 100.0f};
  ai.effects[3] = {80, 0, 0};   // life
  ai.effects[4] = {12, 0, 1};   // gauge A
  ai.effects[5] = {0, 0, 7};    // gauge B
  ApplyItemEffect(killer, 3, -1, false);
  EXPECT_EQ(c->m_stats.life, 1000) << "kept within the maximum";
  EXPECT_EQ(c->m_stats.shownLife, 1000);
  ApplyItemEffect(killer, 4, -1, false);
  // The value of 12 counts in hundreds here, giving 1200 on a gauge that started at 0.
  EXPECT_EQ(c->m_stats.gauge1.value, 1200.0f);
  ApplyItemEffect(killer, 5, -1, false);
  // The effect's value is 0, yet the gauge goes from 100 to its maximum of 600: this kind fills
  // the gauge instead of adding an amount.
  EXPECT_EQ(c->m_stats.gauge2.value, 600.0f);
  // A notice holds the effect's kind and its nominal amount, not the real gain. Life reports 800
  // although it rose by only 500.
  const std::vector<std::pair<u32, i32>> expected = {{0, 800}, {1, 1200}, {7, 0}};
  EXPECT_EQ(ai.notices, expected);
}

TEST_F(AiItemEffects, TimedEffectsTakeTheItemTimeBonusAndExpire) {
  CCharacter* c = killer->character;
  // The bonus takes both parts: bit 36 in the flags and a slot with id 36 that holds the value.
  // Its 5 seconds are added to the record's 10, giving the timer of 15.
  c->m_status.flags |= u64{1} << 36;
  c->m_status.slots[0].id = 36;
  c->m_status.slots[0].value = 5;
  ItemEffect(20, 50, 10, 10);
  LoadData();
  ApplyItemEffect(killer, 20, -1, false);
  EXPECT_EQ(killer->effects.ids[0], 20);
  EXPECT_EQ(killer->effects.timers[0], 15.0f);
  EXPECT_EQ(GetMaxSlotValueOfKind(&killer->effects, 10), 50);
  EXPECT_EQ(ai.notices.back(), (std::pair<u32, i32>{10, 15}));
  // The steps are exact in binary floating point, so 15 - 14.5 - 0.5 is exactly 0 and the check
  // for a slot at zero does not depend on rounding.
  UpdateUnitEffectSet(&killer->effects, 14.5f);
  // wordB has one bit per active kind, here bit 10 for kind 10, and the bit goes when the slot
  // expires.
  EXPECT_EQ(killer->effects.wordB, 1 << 10);
  UpdateUnitEffectSet(&killer->effects, 0.5f);
  EXPECT_TRUE(killer->effects.IsSlotActive(0)) << "a slot at exactly 0 lasts one more update";
  UpdateUnitEffectSet(&killer->effects, 0.1f);
  EXPECT_EQ(killer->effects.ids[0], kUnitEffectEmpty);
  EXPECT_EQ(killer->effects.wordB, 0);
  // A duration given by the caller replaces the record's; the bonus still adds.
  ApplyItemEffect(killer, 20, 3, false);
  EXPECT_EQ(killer->effects.timers[0], 8.0f);
  EXPECT_EQ(ai.notices.back(), (std::pair<u32, i32>{10, 8}));
}

// The two owners of a timed set, a dormant troop (through its stored image)
// and a command, follow one set of rules.
TEST_F(AiItemEffects, TroopAndCommandEffectSetsFollowOneRule) {
  // The arguments after the id are value, duration and kind. Effects 10 and 11 share kind 2, so
  // they compete for one slot.
  ItemEffect(10, 20, 20, 2);
  ItemEffect(11, 50, 30, 2);
  // A value of 300 is above the 255 expected for the level value, so it must be held at that
  // limit. Simply cut to a byte it would become 44.
  ItemEffect(13, 300, 10, 5);
  for (u32 id = 20; id < 34; ++id) ItemEffect(id, 1, 5, static_cast<u8>(id - 20));  // kinds 0-13
  LoadData();
  using Step = std::function<void(CUnitEffectSet*)>;
  // Lets the same steps run on either owner: reset empties the set, and with hands it to a step.
  // For the troop, each step loads the stored image, changes a copy and stores it back, so timers
  // and ids must survive the round trip between steps.
  struct Owner {
    const char* name;
    std::function<void()> reset;
    std::function<void(const Step&)> with;
  };
  const Owner owners[] = {
      {"troop", [&] { std::memcpy(enemyTroop->effectSet, CTroop{}.effectSet, 96); },
       [&](const Step& step) {
         CUnitEffectSet set;
         LoadUnitEffectSet(&set, enemyTroop->effectSet);
         step(&set);
         StoreUnitEffectSet(&set, enemyTroop->effectSet);
       }},
      {"command", [&] { ResetUnitEffectSet(&member->effects); }, [&](const Step& step) { step(&member->effects); }},
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Step check;
  };
  const Case cases[] = {
      {"one kind, one slot",
       {[](CUnitEffectSet* s) { AddUnitEffectByTable(s, 10, 0, false); },
        [](CUnitEffectSet* s) { AddUnitEffectByTable(s, 11, 0, false); }},
       [](CUnitEffectSet* s) {
         // The second effect of the kind refreshes the first one's slot: the id stays 10 while the
         // timer goes from 20 to 30.
         EXPECT_EQ(s->ids[0], 10);
         EXPECT_EQ(s->timers[0], 30.0f);
         EXPECT_FALSE(s->IsSlotActive(1));
       }},
      {"a fourteenth effect",
       {[](CUnitEffectSet* s) {
          for (u32 id = 20; id < 34; ++id) AddUnitEffectByTable(s, id, 0, false);
        }},
       [](CUnitEffectSet* s) {
         // There are thirteen slots, 0 to 12. Ids 20 to 32 fill them, and id 33, of kind 13, is
         // left out.
         EXPECT_EQ(s->ids[12], 32);
         EXPECT_EQ(s->wordB & (1 << 13), 0) << "kind 13 found no slot";
       }},
      {"half a second",
       {[](CUnitEffectSet* s) { AddUnitEffect(s, 10, 1, 0, false); },
        [](CUnitEffectSet* s) { UpdateUnitEffectSet(s, 0.5f); },
        [](CUnitEffectSet* s) {
          // The effect started with 1 second and has already lost half. This step brings it to
          // exactly 0, and only the following one removes it.
          UpdateUnitEffectSet(s, 0.5f);
          EXPECT_TRUE(s->IsSlotActive(0)) << "0 s left lasts one more update";
        },
        [](CUnitEffectSet* s) { UpdateUnitEffectSet(s, 0.5f); }},
       [](CUnitEffectSet* s) { EXPECT_FALSE(s->IsSlotActive(0)); }},
      {"level value",
       {[](CUnitEffectSet* s) { AddUnitEffectByTable(s, 13, 0, false); },
        [](CUnitEffectSet* s) { UpdateUnitEffectSet(s, 0.0f); }},
       [](CUnitEffectSet* s) { EXPECT_EQ(s->levelValue, 255); }},
  };
  for (const Owner& owner : owners) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(owner.name) + ": " + c.name);
      // Both sets live on through the whole loop, so without a reset the slots of one case would
      // carry over into the next.
      owner.reset();
      for (const Step& step : c.steps) owner.with(step);
      owner.with(c.check);
    }
  }
}

// An item's rate effect reaches the command's character rates.
TEST_F(AiItemEffects, ARateEffectChangesTheCommandsRates) {
  ItemEffect(10, 20, 20, 2);
  LoadData();
  RefreshCommandRates(member, 0.02f);
  const f32 before = member->character->m_stats.attackPower;
  ApplyItemEffect(member, 10, -1, false);
  // A step of 0 seconds makes the set work out its rates from the new effect without using up any
  // of its time. The value of 20 then becomes a factor of 1.2.
  UpdateUnitEffectSet(&member->effects, 0.0f);
  RefreshCommandRates(member, 0.02f);
  EXPECT_FLOAT_EQ(member->character->m_stats.attackPower, before * 1.2f);
}

class AiUpdate : public AiDefeat {};

TEST_F(AiUpdate, DespawnedTroopReleasesItsCommand) {
  enemyTroop->flags &= ~eTF_SPAWNED;
  UpdateAiCommand(g_pAiCommandTable, member, 0.016f);
  // The entry can still be read after its release, which marks it as not in use.
  EXPECT_EQ(member->inUse, 0u);
  EXPECT_EQ(ai.removed.size(), 1u);
}

TEST_F(AiUpdate, GoneLeavingCharacterDropsAndIsReleased) {
  // The leaving flag decides the outcome: a command that already has it is released once its
  // character is gone, and is not sent through the defeat again.
  member->flags |= eACF_LEAVING | eACF_DROP_PENDING;
  member->character->m_stateA |= u64{1} << 30;
  EXPECT_FALSE(CheckCommandCharacter(g_pAiCommandTable, member));
  EXPECT_EQ(member->inUse, 0u);
}

TEST_F(AiUpdate, FallenCharacterIsHandedToTheDefeat) {
  member->character->m_stateA |= kCharaStateADefeated;
  // CheckCommandCharacter takes no killer, so the credit is traced from the character that struck
  // last to its command and officer.
  member->character->m_lastStriker = killer->character;
  EXPECT_FALSE(CheckCommandCharacter(g_pAiCommandTable, member));
  EXPECT_TRUE(member->Has(eACF_LEAVING));
  EXPECT_EQ(hero->koCount, 1u);
}

TEST_F(AiUpdate, RatesComeFromBothEffectSetsAndTheOfficer) {
  // The rates multiply. Attack power is 2.0 from the effects times 1.5 from the grade, or 3.0, and
  // the attack factor of 1.0 fits 2.0 times the officer's 0.5.
  member->effects.rateA = 2.0f;
  member->grade.rateA = 1.5f;
  member->effects.rateC = 2.0f;
  enemy->rates[2] = 0.5f;
  enemyTroop->orderMode = 3;
  // Less time is left than the step of 0.02, so the force order runs out in this refresh and the
  // force index is reset.
  member->work.forceOrderTime = 0.01f;
  member->work.forceIndex = 1;
  RefreshCommandRates(member, 0.02f);
  const SCharaStats& s = member->character->m_stats;
  EXPECT_EQ(s.attackPower, 3.0f);
  EXPECT_EQ(s.attackFactor, 1.0f);
  EXPECT_EQ(s.factorF, 1.0f);
  EXPECT_TRUE(s.flags & 0x2) << "a leaving troop's order mode marks the stats";
  EXPECT_EQ(member->work.forceIndex, kAiForceNone);
}

TEST_F(AiUpdate, InputGoesToTheCharacterAndHeldBitsAreCleared) {
  // A direction of length 1 passed with true reaches the character as a stick magnitude of 0.5.
  SetInputDirection(&member->input, {0.0f, 0.0f, 1.0f, 0.0f}, true, 0);
  SetInputBits(&member->input, 0x10, true);
  UpdateAiCommand(g_pAiCommandTable, member, 0.016f);
  const CCharacter::SInput& in = member->character->m_input;
  EXPECT_EQ(in.heldB, 0x10u);
  EXPECT_EQ(in.stickActive, 1u);
  EXPECT_EQ(in.stickMagnitude, 0.5f);
  // Held bits last for one update only, so a button that should stay down has to be set again
  // before the next one.
  EXPECT_EQ(member->input.held, 0u);
}

}  // namespace
