// The event actions' calls on the running battle's stage map and officers'
// characters, as the composition root fills them.
#include "app/adapters/event_stage.h"

#include <gtest/gtest.h>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

SBattleRulesServices Filled() {
  SBattleRulesServices r{};
  adapters::FillEventStageServices(r);
  return r;
}

// Gate g is the stage map's gate record g: open while its passage is; the
// change moves the passage both ways; records not in use do not exist.
TEST(EventStageAdapter, GatesAreTheStageMapRecords) {
  const SBattleRulesServices r = Filled();
  ASSERT_TRUE(r.stageGate && r.applyStageGate);
  SEventGate gate;
  EXPECT_FALSE(r.stageGate(0, &gate)) << "no stage map";
  r.applyStageGate(0, false);  // nothing to change

  talv::fixtures::BattleStage stage;
  stage.strongholds.push_back({1, 1, false, 0, false});
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  ASSERT_TRUE(r.stageGate(0, &gate));
  EXPECT_EQ(gate.state, 1u);
  EXPECT_EQ(gate.conditions[0], 0u);
  EXPECT_EQ(gate.conditions[1], 0u);
  r.applyStageGate(0, false);
  EXPECT_TRUE(map->IsGateClosed(0));
  ASSERT_TRUE(r.stageGate(0, &gate));
  EXPECT_EQ(gate.state, 0u);
  r.applyStageGate(0, true);
  EXPECT_FALSE(map->IsGateClosed(0));
  for (u32 missing : {1u, 63u, 64u, 0xFFFFFFFFu}) EXPECT_FALSE(r.stageGate(missing, &gate)) << missing;
  r.applyStageGate(64, false);  // past the records: nothing
}

// The guard mirror and the wipe-out reach the own troop's leader character
// only while the troop is spawned; a dormant troop's soldiers fall instead.
TEST(EventStageAdapter, GuardAndWipeOutReachTheSpawnedLeader) {
  const SBattleRulesServices r = Filled();
  ASSERT_TRUE(r.setOfficerGuardCharacter && r.wipeOutOfficerTroop && r.playOfficerEffect);
  CCharacter chara;
  CAiCommand command;
  command.inUse = 1;
  command.character = &chara;
  CTroop troop;
  troop.flags = eTF_IN_USE | eTF_SPAWNED;
  troop.firstCommand = &command;
  COfficer officer;
  officer.state = eOS_IN_USE;
  officer.firstTroop = &troop;

  r.setOfficerGuardCharacter(&officer, true);
  EXPECT_TRUE(chara.m_stateA & kCharaStateAGuarded);
  r.setOfficerGuardCharacter(&officer, false);
  EXPECT_FALSE(chara.m_stateA & kCharaStateAGuarded);
  troop.flags = eTF_IN_USE;  // dormant
  r.setOfficerGuardCharacter(&officer, true);
  EXPECT_FALSE(chara.m_stateA & kCharaStateAGuarded);

  troop.flags = eTF_IN_USE | eTF_SPAWNED;
  r.playOfficerEffect(&officer, 132);  // no effect manager: nothing plays
  r.wipeOutOfficerTroop(&officer);
  EXPECT_TRUE(chara.m_stateA & kCharaStateADefeated);

  COfficer alone;
  r.setOfficerGuardCharacter(&alone, true);  // no troop: nothing
  r.wipeOutOfficerTroop(&alone);
  r.playOfficerEffect(&alone, 132);
}

}  // namespace
