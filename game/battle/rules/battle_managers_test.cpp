/*
 * Checks the battle managers' make and free, and the operations on `g_BattleGlobals`, through the
 * RulesTest fixture. Scenario bytes and words are staged by scenario id and offset, and LoadData
 * then makes them readable to the code under test. `record` and the Progress and Story fakes stand
 * in for the services around the rules: they feed in options, online status and suspended battles,
 * and collect what the rules send out. Since the state is global, tests seed fields with values
 * unlike the expected ones, so that a passing check proves a write.
 */
#include "game/battle/rules/battle_managers.h"

#include <cstring>
#include <limits>
#include <utility>

#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/data/roster_data.h"

namespace {

using BattleManagers = ::test::RulesTest;

TEST_F(BattleManagers, MakeMakesEachManagerAndTheBootResetsTheState) {
  CTestHeap heap;
  // Seeded before the make, so the checks further down can tell two things apart: the make leaves
  // the state as it is, and the boot reset is what replaces these values.
  g_BattleGlobals.flags = ~u64{0};
  g_BattleGlobals.sideGauge[1] = 5;
  g_BattleGlobals.itemQueue[2] = 7;
  g_BattleGlobals.rewardLists[3].kinds[4] = 1;
  SBattleManagers made = MakeBattleManagers(&heap);
  ASSERT_NE(made.officers, nullptr);
  ASSERT_NE(made.forces, nullptr);
  ASSERT_NE(made.troops, nullptr);
  ASSERT_NE(made.spawnGroups, nullptr);
  ASSERT_NE(made.main, nullptr);
  EXPECT_TRUE(heap.Owns(made.main));
  EXPECT_TRUE(made.main->IsEmpty());
  EXPECT_EQ(made.main->m_customPartIds[1][3], ~0u);
  EXPECT_EQ(g_pBattleMain, nullptr) << "the boot puts them in their slots";
  EXPECT_EQ(g_pOfficerTable, nullptr);
  EXPECT_EQ(g_BattleGlobals.flags, ~u64{0}) << "the make leaves the state alone";
  ResetBattleStateAtBoot();
  EXPECT_EQ(g_BattleGlobals.flags, 0u);
  EXPECT_EQ(g_BattleGlobals.sideGauge[1], 1000u);
  EXPECT_EQ(g_BattleGlobals.itemQueue[2], '8');
  EXPECT_EQ(g_BattleGlobals.itemCursor, 4);
  EXPECT_EQ(g_BattleGlobals.rewardLists[3].kinds[4], 255);

  // The set is passed by reference and emptied by the free, which is why the second call on the
  // same set finds nothing to give back.
  FreeBattleManagers(&heap, made);
  EXPECT_EQ(made.main, nullptr);
  EXPECT_EQ(made.officers, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  FreeBattleManagers(&heap, made);  // nothing left
}

// Budgets 0 to 4 make the five-part build break at a different point in each round. Whatever was
// made before the break has to be back in the heap, and the returned set has to be empty as a
// whole, so a caller can test a single pointer.
TEST_F(BattleManagers, AFailedAllocationMakesNoneAndLeavesNothingMade) {
  for (u32 allowed = 0; allowed < 5; ++allowed) {
    SCOPED_TRACE(allowed);
    // A heap for each round, so the block count at the end speaks for that round alone.
    CTestHeap heap;
    heap.FailAfter(allowed);
    const SBattleManagers made = MakeBattleManagers(&heap);
    EXPECT_EQ(made.forces, nullptr);
    EXPECT_EQ(made.officers, nullptr);
    EXPECT_EQ(made.troops, nullptr);
    EXPECT_EQ(made.spawnGroups, nullptr);
    EXPECT_EQ(made.main, nullptr);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  }
}

// Player mode 0 gives one player and force 4 for the second slot; modes 1 and 3 give two players
// with the second on force 1. Mode 2 leaves both values alone, which is why its row expects the
// seeded 7 and 9.
TEST_F(BattleManagers, SetGameModeTakesThePlayerSetUp) {
  struct Case {
    u32 playerMode, expectMode, count, secondForce;
  };
  for (const Case& c : {Case{0, 0, 1, 4}, Case{1, 1, 2, 1}, Case{3, 3, 2, 1}, Case{2, 2, 7, 9}}) {
    SCOPED_TRACE(c.playerMode);
    g_BattleGlobals.playerCount = 7;
    g_BattleGlobals.forceOfPlayer[1] = 9;
    // The mode change drops both keep bits and leaves eBF_DECIDED, so a caller that wants the keep
    // bits has to set them after SetGameMode.
    g_BattleGlobals.flags = eBF_KEEP_A | eBF_KEEP_B | eBF_DECIDED;
    g_BattleGlobals.playerCharacterIds[2] = 5;
    g_BattleGlobals.rewardLists[0].used = 1;
    g_BattleGlobals.routeFlags = 0x777;
    g_BattleGlobals.sightRadius = 4000;
    SetGameMode(3, c.playerMode);
    EXPECT_EQ(g_BattleGlobals.gameMode, 3u);
    EXPECT_EQ(g_BattleGlobals.playerMode, c.expectMode);
    EXPECT_EQ(g_BattleGlobals.playerCount, c.count);
    EXPECT_EQ(g_BattleGlobals.forceOfPlayer[1], c.secondForce);
    EXPECT_EQ(g_BattleGlobals.flags, eBF_DECIDED);
    EXPECT_EQ(g_BattleGlobals.scenarioId, 365u);
    EXPECT_EQ(g_BattleGlobals.playerCharacterIds[2], 70u);
    EXPECT_EQ(g_BattleGlobals.rewardLists[0].used, 0u);
    EXPECT_EQ(g_BattleGlobals.routeFlags, 0u);  // the battle map's
    EXPECT_EQ(g_BattleGlobals.sightRadius, -1);
  }
}

// The enemy level comes from byte 39 + difficulty, here 39 + 2 = 41 with 69, while the level floor
// reads byte 40 whatever the difficulty. The 15 minutes of byte 44 become a limit of 15 x 60 = 900
// seconds.
TEST_F(BattleManagers, PrepareBattleReadsTheScenarioAndPlayers) {
  ScenarioWord(12, 4, 40);   // stage
  ScenarioByte(12, 37, 3);   // start period
  ScenarioByte(12, 39, 20);  // enemy level by difficulty
  ScenarioByte(12, 41, 69);
  ScenarioByte(12, 40, 0);   // level floor, clamped to 1
  ScenarioByte(12, 44, 15);  // minutes
  ScenarioByte(12, 46, 7);
  ScenarioByte(12, 58, 2);   // weather
  ScenarioWord(12, 22, 700);
  ScenarioWord(12, 24, 300);
  ScenarioWord(12, 26, 500);
  LoadData();

  struct Case {
    u32 players;
    bool two;
  };
  // The players' force unit records are refilled from their characters'
  // growth records.
  const CCharaGrowth kept[2] = {g_RosterData.m_growth[0], g_RosterData.m_growth[8]};
  // Two values that can't be mixed up, placed at characters 0 and 8, the ones the two slots
  // receive when -1 is passed. The roster is global, so the original records are put back at the
  // end.
  g_RosterData.m_growth[0].m_stats[0] = 321;
  g_RosterData.m_growth[8].m_stats[0] = 654;
  // Copies the stored growth block into a typed object first, then reads the first stat from it.
  const auto unitLife = [](u32 slot) {
    CCharaGrowth growth;
    std::memcpy(static_cast<void*>(&growth), g_BattleGlobals.forceUnitRecords[slot].growth, sizeof growth);
    return growth.m_stats[0];
  };
  for (const Case& c : {Case{1, false}, Case{3, false}, Case{2, true}}) {
    SCOPED_TRACE(c.players);
    record.sequenceCharas.clear();
    // Emptied in each round, so a 0 read back from slot 1 shows that the one-player cases did not
    // fill it.
    g_BattleGlobals.forceUnitRecords[1] = SForceUnitRecord{};
    // Character -1 asks for the slot's default and 70 means no character. Weather 4 and start
    // period 12 lie past the real choices and hand the decision to the scenario, hence weather 2
    // and period 3 below.
    ASSERT_TRUE(PrepareBattle(12, c.players, 2, -1, c.two ? -1 : 70, 1, 4, 12));
    EXPECT_EQ(unitLife(0), 321u);
    EXPECT_EQ(unitLife(1), c.two ? 654u : 0u);
    const SBattleGlobals& g = g_BattleGlobals;
    EXPECT_EQ(g.stageId, 40u);
    EXPECT_EQ(g.scenarioByte46, 7u);
    EXPECT_EQ(g.weather, 2u);
    EXPECT_EQ(g.clock, 3.0f * 7200.0f) << "period 3 of the scenario";
    EXPECT_EQ(g.clockStart, g.clock);
    EXPECT_EQ(record.optionDifficulty, 2u);
    EXPECT_EQ(g.difficulty, 2u);
    EXPECT_EQ(g.enemyLevel, 69u);
    EXPECT_EQ(g.levelFloor, 1u);
    EXPECT_FLOAT_EQ(g.attackFactor, 6.0025f);
    EXPECT_FLOAT_EQ(g.defenceFactor, 4.45f);
    EXPECT_EQ(g.timeLimit, 900.0f);
    EXPECT_EQ(g.playerCharacterIds[0], 0u);
    EXPECT_EQ(g.playerCharacterIds[1], c.two ? 8u : 70u);
    EXPECT_TRUE(record.sequenceCharas.empty()) << "game mode 1";
    EXPECT_EQ(g.playerCount, c.two ? 2u : 1u);
    EXPECT_EQ(g.forceOfPlayer[1], c.two ? 1u : 4u);
    EXPECT_EQ(g.flags, c.two ? (eBF_TWO_PLAYERS | eBF_SPLIT_VIEW) : eBF_ONE_PLAYER);
    EXPECT_EQ(g.viewCount, c.two ? 2u : 1u);
    // With thresholds 700 and 300, the starting gauge of 500 lies between them and gives level 1;
    // side 1's 1000 lies above both and gives level 2.
    EXPECT_EQ(g.sideGauge[0], 500u) << "side 0 starts at the scenario's gauge in modes 1 and 2";
    EXPECT_EQ(g.gaugeLevel[0], 1u);
    EXPECT_EQ(g.sideGauge[1], 1000u);
    EXPECT_EQ(g.gaugeLevel[1], 2u);
    EXPECT_EQ(g.result, 8u);
    EXPECT_EQ(g.requestId, 246u);
    EXPECT_EQ(g.remainingTime, std::numeric_limits<f32>::max());
    EXPECT_EQ(g.objectiveId[14], 0xFFFFFFFFu);
    EXPECT_EQ(g.objectiveState[0], 6u);
    EXPECT_EQ(g.forceUnitRecords[3].mountKind, 26u);
  }
  g_RosterData.m_growth[0] = kept[0];
  g_RosterData.m_growth[8] = kept[1];
}

TEST_F(BattleManagers, StartPeriodRules) {
  ScenarioByte(30, 36, 3);
  ScenarioByte(30, 44, 6);  // hours of an exploration scenario 225-252 use the record
  LoadData();
  // Mode 3: (10 - h / 2) mod 12 by day, (4 - h / 2) at night, then (p + 12) x 7,200 mod 86,400.
  ASSERT_TRUE(PrepareBattle(30, 1, 1, 0, 70, 3, 0, 12));
  EXPECT_EQ(g_BattleGlobals.clock, 10.0f * 7200.0f) << "scenario 30 is no exploration scenario: hour 0";
  record.optionDifficulty = 1;
  // A start period below 12 is taken as it is: 5 x 7,200 = 36,000 seconds on the battle clock.
  ASSERT_TRUE(PrepareBattle(30, 1, 1, 0, 70, 1, 0, 5));
  EXPECT_EQ(g_BattleGlobals.clock, 5.0f * 7200.0f);
  // At night with hour 22 the period is 4 - 22 / 2 = -7; adding 12 before the multiplication gives
  // 5, so the clock does not go negative.
  test::ProgressFake(g_BattleRulesServices).isChapterNight = [] { return true; };
  test::ProgressFake(g_BattleRulesServices).explorationHour = [] { return 22u; };
  ASSERT_TRUE(PrepareBattle(30, 1, 1, 0, 70, 3, 0, 12));
  EXPECT_EQ(g_BattleGlobals.clock, 5.0f * 7200.0f) << "(4 - 11) mod 12 = -7: a negative period wraps";
}

TEST_F(BattleManagers, ResetKeepsBitsFiveAndSixAndForcesDifficultyOne) {
  LoadData();
  SetGameMode(1, 0);
  // Set after SetGameMode, which would clear the keep bits. The reset carries those two over,
  // drops the decided and item bits and adds the one-player bit; the option's difficulty 3 ends up
  // as 1.
  g_BattleGlobals.flags = eBF_KEEP_A | eBF_KEEP_B | eBF_DECIDED | eBF_ITEM_USED;
  record.optionDifficulty = 3;
  ASSERT_TRUE(ResetBattleState());
  EXPECT_EQ(g_BattleGlobals.flags, eBF_KEEP_A | eBF_KEEP_B | eBF_ONE_PLAYER);
  EXPECT_EQ(g_BattleGlobals.difficulty, 1u);
}

TEST_F(BattleManagers, ResetTakesTheOnlineSession) {
  LoadData();
  SetGameMode(1, 1);
  // Bit 4 of the online status makes this a session battle: difficulty and local player come from
  // the session, and the split view bit stays off although there are two players. The one view
  // shows player 1, and the second entry holds 2, which names no player.
  record.onlineStatus = 1u << 4;
  record.sessionDifficulty = 3;
  record.sessionLocalPlayer = 1;
  record.optionDifficulty = 0;
  ASSERT_TRUE(ResetBattleState());
  EXPECT_EQ(g_BattleGlobals.flags, eBF_TWO_PLAYERS | eBF_ONLINE);
  EXPECT_EQ(g_BattleGlobals.difficulty, 3u);
  EXPECT_EQ(g_BattleGlobals.localPlayer, 1u);
  EXPECT_EQ(g_BattleGlobals.viewPlayers[0], 1u);
  EXPECT_EQ(g_BattleGlobals.viewPlayers[1], 2u);
  // With bit 8 added, the session's 3 gives way to the local option's 0.
  record.onlineStatus |= 1u << 8;  // the local option decides
  ASSERT_TRUE(ResetBattleState());
  EXPECT_EQ(g_BattleGlobals.difficulty, 0u);

  SetGameMode(1, 0);
  // Bit 1 marks the host, here in a battle with one player.
  record.onlineStatus = 1u << 1;
  ASSERT_TRUE(ResetBattleState());
  EXPECT_EQ(g_BattleGlobals.flags, eBF_ONE_PLAYER | eBF_ONLINE_HOST);
}

TEST_F(BattleManagers, ASuspendedBattleIsRestoredInsteadOfReset) {
  LoadData();
  SetGameMode(0, 0);
  // An ordinary reset drops eBF_DECIDED, so the bit still being there after both calls shows that
  // the reset did not run, neither on the refusal nor on the restore.
  g_BattleGlobals.flags = eBF_DECIDED;
  test::StoryFake(g_BattleRulesServices).snapshotHoldsSuspend = [] { return true; };
  EXPECT_FALSE(ResetBattleState()) << "no restore provider: refused";
  EXPECT_EQ(g_BattleGlobals.flags, eBF_DECIDED);
  test::StoryFake(g_BattleRulesServices).restoreFromSuspend = [] { return true; };
  EXPECT_TRUE(ResetBattleState());
  EXPECT_EQ(g_BattleGlobals.flags, eBF_DECIDED);
}

TEST_F(BattleManagers, EnemyLevelFactors) {
  struct Case {
    u8 level;
    f32 attack, defence;
  };
  // Levels past 99 get the factors of 99, as the 120 row shows, and the floor is held to 1 through
  // 99. Level 0 leaves both factors at 1.
  for (const Case& c : {Case{0, 1.0f, 1.0f}, Case{69, 6.0025f, 4.45f}, Case{70, 6.5f, 5.0f}, Case{99, 64.5f, 29.65f},
                        Case{120, 64.5f, 29.65f}}) {
    SCOPED_TRACE(int{c.level});
    ScenarioByte(2, 40, c.level);  // difficulty 1
    LoadData();
    SetGameMode(2, 0);
    // Has to follow SetGameMode, which puts the scenario id back to 365.
    SetScenario(2);
    ASSERT_TRUE(ResetBattleState());
    EXPECT_FLOAT_EQ(g_BattleGlobals.attackFactor, c.attack);
    EXPECT_FLOAT_EQ(g_BattleGlobals.defenceFactor, c.defence);
    EXPECT_EQ(g_BattleGlobals.levelFloor, std::min<u32>(std::max<u32>(c.level, 1), 99));
    // The tables are rebuilt for each level, so the byte staged in the next round is the one that
    // gets read.
    UnloadGameDataTables();
  }
}

TEST_F(BattleManagers, TalliesSaturateAndFeedTheGaugeCounters) {
  SBattleGlobals& g = g_BattleGlobals;
  // 9990 + 20 stops at 9999. The thousands counter compares before and after, 9 and 9, so it does
  // not move.
  g.sideTally[1] = 9990;
  AddSideKillCount(1, 20);
  EXPECT_EQ(g.sideTally[1], 9999u);
  EXPECT_EQ(g.sideEvents[1].words[1], 0u) << "9 thousands before and after";
  // Kills are counted in fifties with a carried remainder: 49 + 1 makes one step and leaves 0. The
  // next 2105 add 42 steps and leave 5, giving 43, and the tally passing 1000 and 2000 gives 2 in
  // the second word.
  g.tallyRemainder[0] = 49;
  AddSideKillCount(0, 1);
  EXPECT_EQ(g.sideEvents[0].words[0], 1u);
  EXPECT_EQ(g.tallyRemainder[0], 0u);
  AddSideKillCount(0, 2105);
  EXPECT_EQ(g.sideEvents[0].words[0], 43u);
  EXPECT_EQ(g.tallyRemainder[0], 5u);
  EXPECT_EQ(g.sideEvents[0].words[1], 2u);

  g.sideCountA[0] = 250;
  AddSideCountA(0, 10);
  EXPECT_EQ(g.sideCountA[0], 255u);
  EXPECT_EQ(g.sideEvents[0].words[2], 5u) << "only the increase counts";
  AddSideCountB(1, 3);
  EXPECT_EQ(g.sideEvents[1].words[3], 3u);
  // A side already at the cap of 1000 gains nothing, and the bonus counter follows suit. Below the
  // cap, adding 5 moves that counter by 1, not by 5.
  g.sideCountC[1] = 1000;
  AddSideCountC(1, 5);
  EXPECT_EQ(g.sideGains[1].bonusCounter, 0u) << "unchanged at the cap";
  AddSideCountC(0, 5);
  EXPECT_EQ(g.sideGains[0].bonusCounter, 1u);
  g.rewardTotal = 999990;
  // A plain 32-bit sum would wrap to 999,989, below the cap, and look valid; the total has to end
  // at 999,999 instead.
  AddRewardTotal(0xFFFFFFFFu);
  EXPECT_EQ(g.rewardTotal, 999999u);
}

TEST_F(BattleManagers, RequestsAndResults) {
  SetBattleRequestId(246);
  EXPECT_EQ(g_BattleGlobals.requestId, 246u);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_REQUEST);
  g_BattleGlobals.flags = 0;
  g_BattleGlobals.requestId = 3;
  // 247 is past the last accepted id, so both the stored id and the request flag stay as they
  // were.
  SetBattleRequestId(247);
  EXPECT_EQ(g_BattleGlobals.requestId, 3u);
  EXPECT_EQ(g_BattleGlobals.flags, 0u);

  g_BattleGlobals.flags = eBF_ONLINE;
  record.onlineStatus = 1u << 8;
  SetBattleRequestId(12);
  EXPECT_EQ(record.notices, std::vector<u32>{2});

  SetBattleResult(3);
  EXPECT_TRUE(g_BattleGlobals.flags & eBF_DECIDED);
  EXPECT_EQ(g_BattleGlobals.result, 3u);
}

TEST_F(BattleManagers, ScenarioQueriesAndPlayers) {
  // Bytes 48 to 52 list side 0's armies and 53 to 57 side 1's. Army 14 is found in the first five,
  // 21 in the second, and an army in neither list counts as side 1.
  for (u32 i = 0; i < 5; ++i) {
    ScenarioByte(9, 48 + i, static_cast<u8>(10 + i));
    ScenarioByte(9, 53 + i, static_cast<u8>(20 + i));
  }
  ScenarioWord(9, 28, 777);
  LoadData();
  EXPECT_EQ(GetScenarioSideOfArmy(10), 1u) << "no scenario";
  EXPECT_EQ(GetScenarioPersonId(), 1934u);
  SetScenario(9);
  EXPECT_EQ(GetScenarioSideOfArmy(14), 0u);
  EXPECT_EQ(GetScenarioSideOfArmy(21), 1u);
  EXPECT_EQ(GetScenarioSideOfArmy(99), 1u);
  // Entry 5 is byte 48 + 5 = 53, the first of side 1's.
  EXPECT_EQ(GetScenarioEntryByte(5), 20u);
  EXPECT_EQ(GetScenarioPersonId(), 777u);

  g_BattleGlobals.forceOfPlayer[0] = 2;
  g_BattleGlobals.forceOfPlayer[1] = 3;
  EXPECT_EQ(FindPlayerOfForce(3), 1u);
  EXPECT_EQ(FindPlayerOfForce(0), 2u);
  // In game mode 0 the character is also passed on to the sequence, which is what the recorded
  // pair checks.
  g_BattleGlobals.gameMode = 0;
  SetPlayerCharacter(1, 33);
  EXPECT_EQ(g_BattleGlobals.playerCharacterIds[1], 33u);
  EXPECT_EQ(record.sequenceCharas, (std::vector<std::pair<u32, u32>>{{1, 33}}));
  EXPECT_EQ(ClampCharacterIndex(69), 70u);
  EXPECT_EQ(ClampCharacterIndex(68), 68u);

  g_BattleGlobals.difficulty = 0;
  EXPECT_FLOAT_EQ(GetDifficultyFactor(0), 0.8f);
  g_BattleGlobals.difficulty = 3;
  EXPECT_FLOAT_EQ(GetDifficultyFactor(1), 0.9f);
  g_BattleGlobals.sideGauge[0] = 0;
  // An empty gauge is reported as 1, so readers of the gauge do not meet a 0.
  EXPECT_EQ(GetSideGauge(0), 1u);
}

TEST_F(BattleManagers, GaugeThresholdsAndTheMusicGroup) {
  ScenarioWord(9, 22, 700);
  ScenarioWord(9, 24, 300);
  LoadData();
  u32 first = 1, second = 1;
  GetScenarioGaugeThresholds(&first, &second);
  EXPECT_EQ(std::pair(first, second), std::pair(0u, 0u)) << "no scenario";
  SetScenario(9);
  GetScenarioGaugeThresholds(&first, &second);
  EXPECT_EQ(std::pair(first, second), std::pair(700u, 300u));

  EXPECT_EQ(GetPlayingBgmGroup(), -1) << "no music player";
  // Static, so the lambda below can read it without a capture.
  static i32 s_playingTrack;
  soundFake.playingMusicTrack = [] { return s_playingTrack; };
  // Track 9 gives group 0, a real group. -1 needs its own handling, because -1 / 10 is 0 in C++
  // and silence would pass for group 0.
  for (const auto& [track, group] : {std::pair{57, 5}, {9, 0}, {-1, -1}}) {
    s_playingTrack = track;
    EXPECT_EQ(GetPlayingBgmGroup(), group) << track;
  }
}

}  // namespace
