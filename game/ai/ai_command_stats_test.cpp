/*
 * Checks the stats set-up and the players' rates against numbers worked out by hand. The fixture
 * builds one troop with a leader that is no player's; the tests change its sources, call
 * SetupCharacterStats or UpdatePlayerCommandRates directly and read the character's stats. Tests
 * of a player add a second officer and troop with the player bit and force 0, which makes the
 * first force unit record their source. The last test also rewrites the item and character tables
 * and loads them again to give the skills known effects.
 */
#include <cmath>
#include <cstring>
#include <functional>

#include "game/ai/ai_command_update.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/character_state_bits.h"
#include "game/data/roster_data.h"

namespace {

class AiCommandStats : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    officer = Officer(0, 1);
    troop = Troop(0, officer, 3);
    troop->leaderMaxLife = 120;
    troop->leaderLife = 100;
    troop->memberMaxLife = 20;
    // The sum includes the leader's 100, which the set-up takes off before it shares the rest. 47
    // does not divide by 3, so the remainder rule is exercised.
    troop->lifeSum = 100 + 47;  // three members share 47
    troop->memberCount = 3;
    leader = Spawn(troop, 0);
    // Words 5 to 8 feed attack, defence, speed and reach. They are written after the spawn, so a
    // test has to run SetupCharacterStats again to see them.
    PersonWord(&persons.front(), 5, 100);
    PersonWord(&persons.front(), 6, 80);
    PersonWord(&persons.front(), 7, 100);
    PersonWord(&persons.front(), 8, 26);
  }

 public:  // the case table's set-up reaches these
  using AiTest::persons;
  using AiTest::Spawn;
  // Public because a test body is a class derived from this one, and C++ does not let it reach
  // protected members through an AiCommandStats reference.
  COfficer* officer = nullptr;
  CTroop* troop = nullptr;
  CAiCommand* leader = nullptr;
};

TEST_F(AiCommandStats, ValuesFromPersonAndTroop) {
  struct Case {
    const char* name;
    // The command is passed by reference so that a case can put another one in its place, as the
    // member case does.
    std::function<void(AiCommandStats&, CAiCommand*&)> setup;
    std::function<void(const CCharacter&)> check;
  };
  const Case cases[] = {
      {"leader life and gauges", [](AiCommandStats&, CAiCommand*&) {},
       [](const CCharacter& c) {
         EXPECT_EQ(c.m_stats.maxLife, 1200);
         EXPECT_EQ(c.m_stats.life, 1000);
         EXPECT_EQ(c.m_stats.gauge1.max, 1000.0f);
         EXPECT_EQ(c.m_stats.gauge2.max, 0.0f) << "only players have gauge B";
         EXPECT_EQ(c.m_attackStyle, 0) << "the leader of a troop below rank 4";
         EXPECT_EQ(c.m_stats.rankClass, 3);
       }},
      {"member shares the troop's life", [](AiCommandStats& f, CAiCommand*& c) {
         c = f.Spawn(f.troop, 2, f.leader);
       },
       [](const CCharacter& c) {
         EXPECT_EQ(c.m_stats.maxLife, 200);
         EXPECT_EQ(c.m_stats.life, 160) << "47 / 3 = 15, plus 1 for members up to the remainder 2";
         EXPECT_EQ(c.m_stats.gauge1.max, 1000.0f);
         EXPECT_EQ(c.m_stats.rankClass, 4);
       }},
      {"level 17 leader", [](AiCommandStats&, CAiCommand*& c) {
         // 15 plus the grade's 2 is 17, the last level with a maximum of 2000; without the bonus
         // added in, the next case's limit of 18 would not be tested from below.
         c->levelA = 15;
         c->grade.wordB = 2;
       },
       [](const CCharacter& c) { EXPECT_EQ(c.m_stats.gauge1.max, 2000.0f); }},
      {"level 18 leader", [](AiCommandStats&, CAiCommand*& c) { c->levelA = 18; },
       [](const CCharacter& c) { EXPECT_EQ(c.m_stats.gauge1.max, 3000.0f); }},
      {"speed word 90", [](AiCommandStats& f, CAiCommand*&) { PersonWord(&f.persons.front(), 7, 90); },
       [](const CCharacter& c) { EXPECT_FLOAT_EQ(c.m_stats.speedFactor, 0.97f); }},
      {"reach word 10", [](AiCommandStats& f, CAiCommand*&) { PersonWord(&f.persons.front(), 8, 10); },
       [](const CCharacter& c) { EXPECT_EQ(c.m_stats.value10, 4.0f); }},
      {"reach word 26", [](AiCommandStats&, CAiCommand*&) {},
       [](const CCharacter& c) { EXPECT_EQ(c.m_stats.value10, 8.0f); }},
      {"difficulty factors", [](AiCommandStats&, CAiCommand*&) {
         // Attack is 100 * 1.5 and defence 80 * 0.5. The third value comes straight from word 8
         // and must stay 26.
         g_BattleGlobals.attackFactor = 1.5f;
         g_BattleGlobals.defenceFactor = 0.5f;
       },
       [](const CCharacter& c) {
         EXPECT_EQ(c.m_stats.attack, 150);
         EXPECT_EQ(c.m_stats.defence, 40);
         EXPECT_EQ(c.m_stats.thirdCombatValue, 26);
       }},
      {"story leader without troop life", [](AiCommandStats& f, CAiCommand*&) {
         // Both conditions are needed for the person's life to be used: mode 0 and a troop whose
         // leader life is 0. Word 4 then gives 70 * 10.
         g_BattleGlobals.gameMode = 0;
         f.troop->leaderLife = 0;
         PersonWord(&f.persons.front(), 4, 70);
       },
       [](const CCharacter& c) {
         EXPECT_EQ(c.m_stats.maxLife, 700);
         EXPECT_EQ(c.m_stats.life, 700);
       }},
      {"commander on the enemy side", [](AiCommandStats& f, CAiCommand*&) { f.officer->state |= u64{1} << 9; },
       [](const CCharacter& c) { EXPECT_EQ(c.m_stats.flags & 0x4200, 0x200u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::test::ResetBattleGlobals();
    // The cases share one leader and troop, so whatever a case may change is put back first. The
    // mode is set after the globals' reset, which would otherwise overwrite it.
    g_BattleGlobals.gameMode = 1;
    PersonWord(&persons.front(), 4, 0);
    PersonWord(&persons.front(), 7, 100);
    PersonWord(&persons.front(), 8, 26);
    troop->leaderLife = 100;
    officer->state = eOS_IN_USE | eOS_PLACED;
    leader->levelA = 0;
    leader->grade.wordB = 0;
    CAiCommand* command = leader;
    // The set-up changes the sources alone, so it has to run before SetupCharacterStats reads
    // them.
    c.setup(*this, command);
    SetupCharacterStats(command, true);
    c.check(*command->character);
  }
}

TEST_F(AiCommandStats, WithoutSetLifeTheStoredValuesAreClamped) {
  // The gauge comes from the troop and the life from the character. Both lie above their limits:
  // 1000 for a leader of level 0, and 120 * 10 for the life.
  troop->gaugeA = 5000.0f;
  leader->character->m_stats.life = 99999;
  SetupCharacterStats(leader, false);
  EXPECT_EQ(leader->character->m_stats.life, 1200);
  EXPECT_EQ(leader->character->m_stats.gauge1.value, 1000.0f);
}

TEST_F(AiCommandStats, PlayerRatesByDifficultyAndCrisis) {
  COfficer* hero = Officer(1, 0);
  CTroop* heroTroop = Troop(1, hero, 0, eTF_PLAYER1);
  // The force is the index of the unit record, so the level written to record 0 below reaches this
  // player.
  heroTroop->force = 0;
  CAiCommand* player = Spawn(heroTroop, 0);
  // 3 * 2 gives 6, which difficulty 3 halves to 3.
  player->effects.rateB = 3.0f;
  player->grade.rateB = 2.0f;
  const u32 level = 21;
  // The rates read the level at byte 12 of the record: 20 levels above the first at 0.005 each
  // give 1.1.
  std::memcpy(reinterpret_cast<u8*>(&g_BattleGlobals.forceUnitRecords[0]) + 12, &level, sizeof level);
  g_BattleGlobals.difficulty = 3;
  UpdatePlayerCommandRates(player, 0.5f);
  SCharaStats& s = player->character->m_stats;
  EXPECT_FLOAT_EQ(s.attackPower, 1.1f);
  EXPECT_FLOAT_EQ(s.attackFactor, 3.0f) << "half the product at difficulty 3";

  // Below a quarter of life: skill 26 raises rates 1 and 2, gauge A grows.
  s.life = 249;
  // The maximum comes first, then the value: an empty gauge with room for the gain.
  s.gauge1 = {3000.0f, 0.0f};
  // Level 50 adds 0.5 to each rate: 1.1 becomes 1.6, and the 6 that difficulty 1 leaves unscaled
  // becomes 6.5. Gauge A gains 75 * 0.5 = 37.5.
  player->character->AddAbility(26, 50);
  g_BattleGlobals.difficulty = 1;
  UpdatePlayerCommandRates(player, 0.5f);
  EXPECT_FLOAT_EQ(s.attackPower, 1.6f);
  EXPECT_FLOAT_EQ(s.attackFactor, 6.5f);
  EXPECT_FLOAT_EQ(s.gauge1.value, 37.5f);
}

TEST_F(AiCommandStats, GaugeBIsClampedToItsMaximum) {
  SCharaStats s;
  s.gauge2 = {400.0f, 0.0f};
  SetGaugeBValue(&s, 900.0f);
  EXPECT_EQ(s.gauge2.value, 400.0f);
  SetGaugeBValue(&s, -3.0f);
  EXPECT_EQ(s.gauge2.value, 0.0f);
  AddGaugeBValue(&s, 150.0f);
  // 150 + 300 would be 450, so the sum is cut at 400.
  AddGaugeBValue(&s, 300.0f);
  EXPECT_EQ(s.gauge2.value, 400.0f);
  AddGaugeBValue(&s, -500.0f);
  EXPECT_EQ(s.gauge2.value, 0.0f);
  // A maximum below 0 holds the gauge at 0.
  s.gauge2 = {-5.0f, 0.0f};
  AddGaugeBValue(&s, 10.0f);
  EXPECT_EQ(s.gauge2.value, 0.0f);
}

TEST_F(AiCommandStats, APlayersWeaponGivesTheElementFlagAndItsAttributes) {
  COfficer* hero = Officer(1, 0);
  CTroop* heroTroop = Troop(1, hero, 0, eTF_PLAYER1);
  heroTroop->force = 0;
  CAiCommand* player = Spawn(heroTroop, 0);
  SForceUnitRecord& unit = g_BattleGlobals.forceUnitRecords[0];
  struct Case {
    u16 weapon;
    bool element;
  };
  for (const Case& k : {Case{1, true}, Case{2, false}}) {
    std::memcpy(unit.weapon, &k.weapon, sizeof k.weapon);
    unit.attributes[0] = 40;  // skill 40 at 7
    unit.attributes[1] = 7;
    unit.attributes[2] = 41;
    unit.attributes[3] = 9;
    // Counts (kind, value) pairs, not bytes: the four bytes above are two pairs.
    unit.attributeCount = 2;
    // SetupCharacterStats sets the element flag but does not clear it itself, so without this the
    // first weapon's flag would still show for the second.
    player->character->m_stats.flags = 0;
    SetupCharacterStats(player, true);
    const CCharacter& c = *player->character;
    EXPECT_EQ((c.m_stats.flags & kCharaStatsAltEffects) != 0, k.element) << k.weapon;
    EXPECT_EQ(c.m_hits.abilities.Level(40), 7u);
    EXPECT_EQ(c.m_hits.abilities.Level(41), 9u);
  }
  // A saved length past the list reads only the list.
  unit.attributeCount = 0xFFFFFFFFu;
  SetupCharacterStats(player, true);
  EXPECT_EQ(player->character->m_hits.abilities.Level(40), 7u);

  // The skills in the open slots (the level tier) add their effects at the
  // roster's levels; a slot past the tier adds nothing.
  std::vector<u8>& items = env.source.Get(7485);
  std::vector<u8>& charas = env.source.Get(7480);
  // One row of effect kinds each for skills 6, 7 and 8; skill 7 names kind 31 twice, which is what
  // the sum below tests.
  const u8 kinds[3][4] = {{30, 46, 46, 46}, {31, 31, 46, 46}, {32, 46, 46, 46}};
  for (u32 i = 0; i < 3; ++i)
    for (u32 k = 0; k < 4; ++k) ::PutField<u8>(items, CItemTable::kEquipItemOffset + 8 * (6 + i) + 2 + k, kinds[i][k]);
  // Each kind gets the value kind - 20 at level 1: 10 for kind 30 and 11 for kind 31, so the two
  // effects of skill 7 make 22.
  for (u32 kind : {30u, 31u, 32u}) {
    const u64 at = CCharaParamTable::kAttributeOffset + 8 * kind;
    ::PutField<u16>(charas, at, static_cast<u16>(kind - 20));  // at level 1
    ::PutField<u16>(charas, at + 2, 90);
    ::PutField<u8>(charas, at + 4, 1);  // top level 20
  }
  const u8 thresholds[5] = {2, 3, 255, 255, 255};  // level 3: tier 2
  for (u32 k = 0; k < 5; ++k) ::PutField<u8>(charas, 28098 + 4 * k, thresholds[k]);
  // The edits above changed the source bytes; the tables have to be loaded again before the
  // lookups see them.
  LoadData();
  for (u32 skill : {6u, 7u, 8u}) g_RosterData.m_equipItems[skill].level = 1;
  // The growth block is copied out, changed and copied back, which keeps its other fields as they
  // were.
  CCharaGrowth growth;
  std::memcpy(static_cast<void*>(&growth), unit.growth, sizeof growth);
  growth.m_level = 3;
  // Tier 2 opens the first two slots, so skill 8 in the third must add nothing.
  const u8 slots[5] = {6, 7, 8, 255, 255};
  std::memcpy(growth.m_equipSlots, slots, sizeof slots);
  std::memcpy(unit.growth, static_cast<const void*>(&growth), sizeof growth);
  // No weapon attributes this time, so the levels checked below come from the slots alone.
  unit.attributeCount = 0;
  SetupCharacterStats(player, true);
  const SAbilitySet& skills = player->character->m_hits.abilities;
  EXPECT_EQ(skills.Level(30), 10u);
  EXPECT_EQ(skills.Level(31), 22u) << "two effects of one kind add up";
  EXPECT_FALSE(skills.Has(32)) << "slot 2 is past the tier";

  // Gauge B: the player's by its level tier, none for anyone else.
  SetupCharacterStats(leader, true);
  // The leader's troop has no player bits, so neither a maximum nor stocks are read from a unit
  // record.
  EXPECT_EQ(leader->character->m_stats.gauge2.max, 0.0f);
  EXPECT_EQ(leader->character->m_hits.gauge2Stocks, 0u);
}

}  // namespace
