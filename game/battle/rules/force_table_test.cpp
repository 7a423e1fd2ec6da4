/*
 * Tests the force table: attaching officers as force leaders, orders and event directives, KO
 * counts, the nearest player force, the suspend image and player setup from placements. Most tests
 * build officers with Leader, attach them to forces, then call a rule and read the officer, the
 * force and g_BattleGlobals. The tables are reached through globals, so SetUp installs and resets
 * them for each test. An officer needs a troop before it can be attached, which is why Leader
 * creates one.
 */
#include "game/battle/rules/force_table.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/roster_data.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

class ForceTable : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    LoadData();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    // The table pointer is read only after the managers are installed. The three resets then give
    // each test the same start, whatever the installation left in the tables.
    forces = g_pForceTable;
    ResetOfficerTable(g_pOfficerTable);
    ResetTroopTable(g_pTroopTable);
    ResetForceTable(forces);
  }
  void TearDown() override {
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
  // A player officer at (x, z) with its own troop, leading force f.
  COfficer* Leader(u32 index, u32 f, f32 x, f32 z) {
    COfficer* o = g_pOfficerTable->Get(index);
    o->state = eOS_IN_USE | (f == 0 ? eOS_PLAYER1 : eOS_PLAYABLE);
    o->person = 1929 + f;
    o->side = 0;
    o->troopCount = 0;
    o->homeX = x;
    o->homeZ = z;
    // The count must cover the officer's index but never shrink: index 4 in an empty table makes
    // it 5, and a later index 1 leaves it there.
    g_pOfficerTable->SetCount(std::max(g_pOfficerTable->GetCount(), index + 1));
    // Troops come last, when the officer's place, side and person are set. This is an EXPECT
    // because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(CreateOfficerTroops(g_pTroopTable, o));
    return o;
  }

  CForceTable* forces = nullptr;
};

TEST_F(ForceTable, ResetAndAttachLinkOfficerTroopAndForce) {
  EXPECT_EQ(forces->playerForces[0], forces->Get(0));
  EXPECT_EQ(forces->playerForces[1], nullptr);
  EXPECT_EQ(forces->Get(3)->index, 3);
  EXPECT_EQ(forces->Get(2)->slotAreas[1], 32u);
  EXPECT_EQ(forces->skillIds[15], -1);
  EXPECT_EQ(forces->switchTarget, 4u);

  COfficer* lonely = g_pOfficerTable->Get(9);
  lonely->state = eOS_IN_USE;
  EXPECT_FALSE(AttachForceLeader(forces->Get(1), 1, lonely, true)) << "no troop";

  COfficer* o = Leader(4, 1, 2500.0f, -700.0f);
  CForce* f = forces->Get(1);
  // A leftover tally, so that the check for 0 below shows that attaching clears it.
  f->tallyC = 7;
  ASSERT_TRUE(AttachForceLeader(f, 1, o, true));
  EXPECT_TRUE(f->IsActive());
  EXPECT_EQ(f->leader, o);
  EXPECT_EQ(f->leaderTroop, o->firstTroop);
  EXPECT_EQ(o->forceIndex, 1u);
  EXPECT_EQ(o->firstTroop->force, 1u);
  EXPECT_EQ(f->tallyC, 0u);
  CCharaGrowth growth;
  // The growth record is kept as raw bytes in the globals, so it is copied into an object before
  // its method is called. A tier value of 3, for instance, would make the expected gauge A maximum
  // 3000.
  std::memcpy(static_cast<void*>(&growth), g_BattleGlobals.forceUnitRecords[1].growth, sizeof growth);
  EXPECT_EQ(o->firstTroop->gaugeAMax, 1000.0f * static_cast<f32>(growth.GetLevelTierValue()))
      << "gauge A holds a thousand per star of the slot's growth record";
  EXPECT_EQ(o->firstTroop->gaugeBMax, 1000.0f);
  EXPECT_EQ(GetForcePosition(f).x, 2500.0f);
  EXPECT_EQ(GetForcePosition(f).z, -700.0f);
  // No player drives force 1 yet, and 2, one past the last player index, is the answer for that.
  // Once player 1 gets the force, the answer is 1.
  EXPECT_EQ(forces->GetPlayerSlotOfForce(f), 2u);
  SetPlayerForce(1, 1);
  EXPECT_EQ(forces->GetPlayerSlotOfForce(f), 1u);
  EXPECT_EQ(FindPlayerOfForce(1), 1u);
}

TEST_F(ForceTable, OrdersMoveTheLeader) {
  COfficer* a = Leader(0, 0, 100.0f, 200.0f);
  COfficer* b = Leader(1, 1, 300.0f, 400.0f);
  COfficer* c = Leader(2, 2, 500.0f, 600.0f);
  for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(AttachForceLeader(forces->Get(i), i, g_pOfficerTable->Get(i), true));

  SetForceOrder(forces, forces->Get(0), eFO_ATTACK_LEADER);
  EXPECT_EQ(a->target, b);
  EXPECT_EQ(a->moveMode, 3u);
  EXPECT_TRUE(a->Has(eOS_HAS_TARGET | eOS_ADVANCING));
  SetForceOrder(forces, forces->Get(2), eFO_ATTACK_LEADER);
  EXPECT_EQ(c->target, a) << "forces 1-3 attack force 0's leader";

  SetForceOrder(forces, forces->Get(1), eFO_ADVANCE);
  EXPECT_EQ(b->moveMode, 2u);
  // The destination is b's own starting place, and the advancing bit stays clear, unlike after an
  // attack order.
  EXPECT_EQ(b->destX, 300.0f);
  EXPECT_EQ(b->destZ, 400.0f);
  EXPECT_FALSE(b->Has(eOS_ADVANCING));

  SetForceOrder(forces, forces->Get(0), eFO_STOP);
  EXPECT_EQ(a->target, nullptr);
  EXPECT_EQ(a->moveMode, 0u);
  EXPECT_FALSE(a->Has(eOS_ADVANCING | eOS_HAS_TARGET));
  // Set by hand to a value that a stop would clear, so an order that touched the leader would
  // show.
  a->moveMode = 3;
  SetForceOrder(forces, forces->Get(0), eFO_HELD);
  EXPECT_EQ(forces->Get(0)->order, u32{eFO_HELD});
  EXPECT_EQ(a->moveMode, 3u) << "held: only stored";
  EXPECT_EQ(forces->Get(0)->orderValue, -1);
}

// The event system's directives (goal slots 0-3 by force) steer the forces
// no player drives, unless they follow an order of their own.
TEST_F(ForceTable, DirectivesSteerTheForcesNoPlayerDrives) {
  COfficer* leaders[4];
  for (u32 i = 0; i < 4; ++i) {
    leaders[i] = Leader(i, i, 1000.0f * static_cast<f32>(i + 1), 2000.0f);
    ASSERT_TRUE(AttachForceLeader(forces->Get(i), i, leaders[i], true));
  }
  COfficer* target = Leader(6, 3, 9000.0f, 9000.0f);
  // Forces 0 to 2 are within the player force count, and force 3 lies past it.
  g_BattleGlobals.playerForceCount = 3;
  RefreshForceOrders(forces);  // no event system: nothing
  EXPECT_EQ(forces->Get(1)->order, u32{eFO_NONE});

  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  g_BattleGlobals.gameMode = 1;
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.mainHeap, {64, 10, 64}));
  CBattleEventSystem* events = GetBattleEventSystem();
  // Fills force f's goal slot. Kind 0 attacks the officer, 1 goes to the cell in the argument and
  // 2 stops; the value word must be nonzero for the slot to count.
  auto direct = [&](u32 f, u32 kind, u32 officer, u32 argument) {
    SEventGoalSlot* slot = events->GetGoalSlot(f);
    slot->mode = kind;
    slot->officer = officer;
    slot->argument = argument;
    slot->value = 1;
  };
  direct(0, 0, 6, 0);  // force 0 is player 0's: never directed
  direct(1, 0, 6, 0);  // attack officer 6
  // The cell is packed with its first coordinate in the low byte and the second in the next: 3 | 4
  // << 8 is 1027.
  direct(2, 1, 0, 3 | 4 << 8);  // go to cell (3, 4)
  direct(3, 0, 6, 0);  // past the player force count
  RefreshForceOrders(forces);
  EXPECT_EQ(forces->Get(0)->order, u32{eFO_NONE});
  EXPECT_EQ(leaders[0]->target, nullptr);
  EXPECT_EQ(forces->Get(1)->order, u32{eFO_DIRECTED});
  EXPECT_EQ(leaders[1]->target, target);
  EXPECT_TRUE(leaders[1]->Has(eOS_ADVANCING));
  EXPECT_EQ(forces->Get(2)->order, u32{eFO_DIRECTED});
  // The checks put cell (3, 4) at x 15500 and z 20500, which fits 5000 units a cell plus 500 on
  // both axes.
  EXPECT_FLOAT_EQ(leaders[2]->destX, 15500.0f);
  EXPECT_FLOAT_EQ(leaders[2]->destZ, 20500.0f);
  EXPECT_EQ(forces->Get(3)->order, u32{eFO_NONE});

  // A stop ends a directed course; an advancing force keeps its own.
  direct(1, 2, 0, 0);
  // Force 2 was on a directed course until here. Its own advance order replaces that state, so the
  // attack directive that follows finds an order it may not override.
  SetForceOrder(forces, forces->Get(2), eFO_ADVANCE);
  direct(2, 0, 6, 0);
  RefreshForceOrders(forces);
  EXPECT_EQ(forces->Get(1)->order, u32{eFO_NONE});
  EXPECT_EQ(leaders[1]->target, nullptr);
  EXPECT_FALSE(leaders[1]->Has(eOS_ADVANCING));
  EXPECT_EQ(forces->Get(2)->order, u32{eFO_ADVANCE});
  EXPECT_EQ(leaders[2]->target, nullptr);
  // A slot without its value word directs nothing.
  direct(1, 0, 6, 0);
  // direct has just set the value to 1, so it is cleared afterwards; the mode and officer still
  // describe an attack on officer 6.
  events->GetGoalSlot(1)->value = 0;
  RefreshForceOrders(forces);
  EXPECT_EQ(forces->Get(1)->order, u32{eFO_NONE});
  CBattleEventSystem::Destroy();
}

TEST_F(ForceTable, TheLeaderIsInItsSpecialOnlyWithACommandWhoseCharacterHasStatsBit56) {
  static CCharacter leader;
  charactersFake.commandCharacter = [](const CAiCommand*) { return &leader; };
  CForce* f = forces->Get(0);
  // Any command: the service answers with the leader.
  CAiCommand* command = reinterpret_cast<CAiCommand*>(f);
  // Each failing row differs from the passing one in a single point: the command is null, or the
  // flag sits one bit lower.
  const struct {
    const char* name;
    CAiCommand* leaderCommand;
    u64 stats;
    bool special;
  } cases[] = {
      {"no leader command", nullptr, kCharaStatsLevelled, false},
      {"leader without bit 56", command, kCharaStatsLevelled >> 1, false},
      {"leader with bit 56", command, kCharaStatsLevelled, true},
  };
  for (const auto& c : cases) {
    f->leaderCommand = c.leaderCommand;
    leader.m_stats.flags = c.stats;
    EXPECT_EQ(IsForceLeaderInSpecial(f), c.special) << c.name;
  }
  f->leaderCommand = nullptr;
  EXPECT_FALSE(IsForceLeaderInSpecial(nullptr));
  charactersFake.commandCharacter = nullptr;
}

TEST_F(ForceTable, KoCountDuringAndAfterASpecialAction) {
  COfficer* a = Leader(0, 0, 0.0f, 0.0f);
  CForce* f = forces->Get(0);
  ASSERT_TRUE(AttachForceLeader(f, 0, a, true));
  a->koCount = 500;
  f->specialKos = 30;
  // With both arguments true, the 30 KOs stored on the force are taken off the officer's count:
  // 500 - 30 = 470. With the first one false the full count comes back and the 30 stay stored.
  EXPECT_EQ(GetForceKoCount(f, true, true), 470u);
  EXPECT_EQ(GetForceKoCount(f, false, true), 500u);
  EXPECT_EQ(f->specialKos, 30u);
  // With the last argument false the full count comes back and the stored 30 are cleared, so this
  // call changes the force.
  EXPECT_EQ(GetForceKoCount(f, true, false), 500u);
  EXPECT_EQ(f->specialKos, 0u);
  // More than the officer's whole count: the result stops at 0, where an unsigned 500 - 900 would
  // wrap to 4294966896.
  f->specialKos = 900;
  EXPECT_EQ(GetForceKoCount(f, true, true), 0u);
}

TEST_F(ForceTable, NearestPlayerForceLooksOnlyAtThePlayers) {
  for (u32 i = 0; i < 3; ++i) {
    // The leaders stand at x 1000, 2000 and 3000. Seen from 2900, force 2 is nearest at 100 units,
    // but it counts only once a player drives it.
    Leader(i, i, 1000.0f * static_cast<f32>(i + 1), 0.0f);
    ASSERT_TRUE(AttachForceLeader(forces->Get(i), i, g_pOfficerTable->Get(i), true));
  }
  g_BattleGlobals.playerCount = 1;
  f32 d = 0.0f;
  EXPECT_EQ(FindNearestPlayerForce2D(forces, 2900.0f, 0.0f, &d), forces->Get(0)) << "one player: force 0 only";
  // The distance comes back squared: 1900 units give 3,610,000.
  EXPECT_FLOAT_EQ(d, 1900.0f * 1900.0f);
  g_BattleGlobals.playerCount = 2;
  SetPlayerForce(1, 2);
  EXPECT_EQ(FindNearestPlayerForce2D(forces, 2900.0f, 0.0f, &d), forces->Get(2));
  g_BattleGlobals.flags = eBF_ONLINE;
  g_BattleGlobals.localPlayer = 0;
  EXPECT_EQ(FindNearestPlayerForce2D(forces, 2900.0f, 0.0f, &d), forces->Get(0)) << "online: the local player's";
  g_BattleGlobals.flags = 0;
  // Even the nearer of the two player forces, at x 3000, is 997,000 units away.
  EXPECT_EQ(FindNearestPlayerForce2D(forces, 1.0e6f, 0.0f, &d), nullptr) << "beyond 160,000 units";
}

TEST_F(ForceTable, SuspendImageRoundTripAndRefusals) {
  COfficer* a = Leader(3, 0, 10.0f, 20.0f);
  CForce* f = forces->Get(0);
  ASSERT_TRUE(AttachForceLeader(f, 0, a, true));
  f->spawnGroup = &g_pSpawnGroups[6];
  f->savedFacing = 1.5f;
  forces->skillIds[2] = 17;
  forces->rewardCount = 3;
  forces->fieldSkillFlag = 1;
  forces->Get(1)->savedFacing = 2.0f;  // inactive: stored as 0

  std::vector<u8> image(kForceImageSize);
  ASSERT_EQ(WriteForceTable(forces, g_pOfficerTable, g_pTroopTable, image.data(), image.size()),
            image.data() + image.size());
  u32 stored;
  // Force 0's record follows the header and has its leader at byte 24, here officer 3. An index
  // stays valid across runs where a pointer would not.
  std::memcpy(&stored, image.data() + kForceImageHeaderSize + 24, 4);
  EXPECT_EQ(stored, 3u) << "the leader as its officer index";

  // Clears the table, so the values checked below can only come from the image. The officers and
  // troops stay, since the image refers to the leader by index.
  ResetForceTable(forces);
  g_BattleGlobals.playerCount = 1;
  ASSERT_EQ(ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, image.data(), image.size()),
            image.data() + image.size());
  EXPECT_EQ(f->leader, a);
  EXPECT_EQ(f->leaderTroop, a->firstTroop);
  EXPECT_EQ(f->spawnGroup, &g_pSpawnGroups[6]);
  EXPECT_EQ(f->savedFacing, 1.5f);
  EXPECT_EQ(forces->Get(1)->savedFacing, 0.0f);
  EXPECT_EQ(forces->Get(1)->leader, nullptr);
  EXPECT_EQ(forces->skillIds[2], 17);
  EXPECT_EQ(forces->rewardCount, 3u);
  EXPECT_EQ(forces->playerForces[0], f);
  EXPECT_EQ(forces->playerForces[1], nullptr);

  auto patched = [&](u64 offset, u32 value) {
    std::vector<u8> copy = image;
    std::memcpy(copy.data() + offset, &value, 4);
    return copy;
  };
  // 0x7FC00000 is the bit pattern of a quiet NaN. Such a facing is replaced and the image is still
  // accepted, unlike the bad values further down.
  const std::vector<u8> nanFacing = patched(kForceImageHeaderSize + 176, 0x7FC00000u);
  ASSERT_NE(ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, nanFacing.data(), nanFacing.size()), nullptr);
  EXPECT_EQ(f->savedFacing, 0.0f) << "a NaN facing reads as 0";
  const std::vector<u8> nanPosition = patched(kForceImageHeaderSize + 164, 0x7FC00000u);
  ASSERT_NE(ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, nanPosition.data(), nanPosition.size()), nullptr);
  EXPECT_EQ(f->savedPosition.y, 0.0f) << "a NaN saved position is reset";
  EXPECT_EQ(f->savedPosition.w, 1.0f);

  struct Bad {
    u64 offset;
    u32 value;
  };
  // Each entry breaks one field: a header word, force 0's leader index, another word of force 0,
  // and a word in force 3, whose record starts 3 * 464 = 1392 bytes past the header.
  for (const Bad& bad : {Bad{144, 17}, Bad{kForceImageHeaderSize + 24, 144}, Bad{kForceImageHeaderSize + 32, 512},
                         Bad{kForceImageHeaderSize + 464 * 3 + 56, 15}}) {
    SCOPED_TRACE(bad.offset);
    // A marker value: the reader has to check the image before it writes to the table, or a
    // refused image would leave it half loaded.
    forces->modeWord = 99;
    const std::vector<u8> copy = patched(bad.offset, bad.value);
    EXPECT_EQ(ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, copy.data(), copy.size()), nullptr);
    EXPECT_EQ(forces->modeWord, 99u) << "unchanged";
  }
  EXPECT_EQ(ReadForceTable(forces, g_pOfficerTable, g_pTroopTable, image.data(), image.size() - 1), nullptr);
}

}  // namespace

namespace {

TEST_F(ForceTable, TheOtherPlayersKosCountTowardsTheTotal) {
  COfficer* a = Leader(0, 0, 0.0f, 0.0f);
  COfficer* b = Leader(1, 1, 0.0f, 0.0f);
  ASSERT_TRUE(AttachForceLeader(forces->Get(0), 0, a, true));
  ASSERT_TRUE(AttachForceLeader(forces->Get(1), 1, b, true));
  b->koCount = 6000;
  a->koCount = 3000;
  g_BattleGlobals.playerCount = 1;
  AddOfficerKillCount(g_pOfficerTable, a, 1000);
  EXPECT_EQ(record.achievements, (std::vector<u32>{18})) << "one player: only the own count";
  // Emptied so the next check sees only the second call's reports. That call reports 18 again, and
  // 19 for the total of 10,001.
  record.achievements.clear();
  g_BattleGlobals.playerCount = 2;
  AddOfficerKillCount(g_pOfficerTable, a, 1);
  EXPECT_EQ(record.achievements, (std::vector<u32>{18, 19})) << "4,001 + 6,000";
}

}  // namespace

namespace {

TEST_F(ForceTable, PlayerForcesFromAPlacementList) {
  g_BattleGlobals.gameMode = 1;
  g_BattleGlobals.playerCount = 2;
  // Entries 0-1 the scenario's, 2-3 the players'.
  const SOfficerPlacement list[] = {
      {12, 1, 3, 10, 10, 0, 2, 6, 0, 0, 0},
      {500, 1, 3, 20, 20, 0, 1, 6, 0, 0, 0},
      {0, 1, 3, 40, 50, 6, 0, 0, 0, 0, 0},
      {0, 1, 3, 60, 70, 6, 0, 0, 0, 0, 0},
  };
  FillOfficersFromPlacements(g_pOfficerTable, list);
  COfficer* scenarioOfficer = g_pOfficerTable->Get(0);
  scenarioOfficer->side = 0;  // no scenario record: every army counts as the enemy's
  ASSERT_TRUE(CreateAllOfficerTroops(g_pTroopTable, g_pOfficerTable));
  // A subordinate troop must exist first, or the later check that it was released would prove
  // nothing.
  ASSERT_NE(scenarioOfficer->firstTroop->next, nullptr);

  // The first four bytes of a growth record name the character. Player 0's is 12, the person of
  // placement entry 0, so that officer is the match to take over.
  u32 chara = 12;
  std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &chara, 4);
  chara = 30;  // no officer of the scenario plays it
  std::memcpy(g_BattleGlobals.forceUnitRecords[1].growth, &chara, 4);

  EXPECT_FALSE(SetupPlayerForce(forces, g_pOfficerTable, g_pTroopTable, list, false, 4));
  ASSERT_TRUE(SetupPlayerForce(forces, g_pOfficerTable, g_pTroopTable, list, false, 0));
  const CForce* f0 = forces->Get(0);
  EXPECT_EQ(f0->leader, scenarioOfficer) << "the player takes over the scenario's officer";
  EXPECT_TRUE(f0->flags & kForceFlagTookOfficer);
  EXPECT_EQ(scenarioOfficer->person, 1929u);
  EXPECT_TRUE(scenarioOfficer->Has(eOS_PLAYER1));
  EXPECT_EQ(scenarioOfficer->firstTroop->next, nullptr) << "its subordinates are released";
  // Placement units are hundreds: entry 2 stands at (40, 50), which becomes (4000, 5000).
  EXPECT_EQ(scenarioOfficer->firstTroop->storedX, 4000.0f) << "moved to the player's entry";
  EXPECT_EQ(scenarioOfficer->firstTroop->storedZ, 5000.0f);
  EXPECT_EQ(scenarioOfficer->forceIndex, 0u);

  ASSERT_TRUE(SetupPlayerForce(forces, g_pOfficerTable, g_pTroopTable, list, false, 1));
  const CForce* f1 = forces->Get(1);
  // With four placements, the last two for players, player 1's entry is index 2 + 1 = 3.
  const COfficer* own = g_pOfficerTable->Get(3);
  EXPECT_EQ(f1->leader, own) << "the player's own entry is filled";
  EXPECT_FALSE(f1->flags & kForceFlagTookOfficer);
  EXPECT_EQ(own->person, 1930u);
  EXPECT_TRUE(own->Has(eOS_PLAYER2 | eOS_PLACED));
  EXPECT_EQ(own->firstTroop->storedX, 6000.0f);
  EXPECT_EQ(f1->leaderTroop, own->firstTroop);
}

}  // namespace
