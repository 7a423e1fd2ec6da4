// The event actions' calls on the running battle's stage map and officers'
// characters, as the composition root fills them.
#include "game/session/adapters/event_stage.h"

#include <gtest/gtest.h>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/stage_hit_trigger.h"
#include "game/session/adapters/stage_world_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_object_test_support.h"
#include "game/stage/stage.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/stage_file.h"

namespace {

IBattleRulesEventStage* Filled() { return adapters::BattleRulesEventStage(); }

// Gate g is the stage map's gate record g: open while its passage is; the
// change moves the passage both ways; records not in use do not exist.
TEST(EventStageAdapter, GatesAreTheStageMapRecords) {
  IBattleRulesEventStage* r = Filled();
  SEventGate gate;
  EXPECT_FALSE(r->StageGate(0, &gate)) << "no stage map";
  r->ApplyStageGate(0, false);  // nothing to change

  talv::fixtures::BattleStage stage;
  stage.strongholds.push_back({1, 1, false, 0, false});
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  ASSERT_TRUE(r->StageGate(0, &gate));
  EXPECT_EQ(gate.state, 1u);
  EXPECT_EQ(gate.conditions[0], 0u);
  EXPECT_EQ(gate.conditions[1], 0u);
  r->ApplyStageGate(0, false);
  EXPECT_TRUE(map->IsGateClosed(0));
  ASSERT_TRUE(r->StageGate(0, &gate));
  EXPECT_EQ(gate.state, 0u);
  r->ApplyStageGate(0, true);
  EXPECT_FALSE(map->IsGateClosed(0));
  for (u32 missing : {1u, 63u, 64u, 0xFFFFFFFFu}) EXPECT_FALSE(r->StageGate(missing, &gate)) << missing;
  r->ApplyStageGate(64, false);  // past the records: nothing
}

// The guard mirror and the wipe-out reach the own troop's leader character
// only while the troop is spawned; a dormant troop's soldiers fall instead.
TEST(EventStageAdapter, GuardAndWipeOutReachTheSpawnedLeader) {
  IBattleRulesEventStage* r = Filled();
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

  r->SetOfficerGuardCharacter(&officer, true);
  EXPECT_TRUE(chara.m_stateA & kCharaStateAGuarded);
  r->SetOfficerGuardCharacter(&officer, false);
  EXPECT_FALSE(chara.m_stateA & kCharaStateAGuarded);
  troop.flags = eTF_IN_USE;  // dormant
  r->SetOfficerGuardCharacter(&officer, true);
  EXPECT_FALSE(chara.m_stateA & kCharaStateAGuarded);

  troop.flags = eTF_IN_USE | eTF_SPAWNED;
  r->PlayOfficerEffect(&officer, 132);  // no effect manager: nothing plays
  r->WipeOutOfficerTroop(&officer);
  EXPECT_TRUE(chara.m_stateA & kCharaStateADefeated);

  COfficer alone;
  r->SetOfficerGuardCharacter(&alone, true);  // no troop: nothing
  r->WipeOutOfficerTroop(&alone);
  r->PlayOfficerEffect(&alone, 132);
}

CStageObject* CreatePlaced(const StageObjectBuildContext& context) {
  auto* object = new (context.allocator->Alloc(sizeof(CStagePlacedObject), nullptr)) CStagePlacedObject(2);
  if (!InitPlacedObject(object, context)) {
    DestroyStageObject(object, context.allocator);
    return nullptr;
  }
  return object;
}

// Stage entries are the stage's area slots whose object still counts: the
// first in slot order whose corners' midpoint lies in the fine cell.
TEST(EventStageAdapter, StageEntryZoneOfAFineCell) {
  IBattleRulesEventStage* r = Filled();
  u32 entry = 99;
  f32 a[2] = {}, b[2] = {};
  EXPECT_FALSE(r->FindStageEntryZone(2, 3, &entry, a, b)) << "no battle";

  namespace fx = talv::fixtures;
  ::test::StageObjectWorld world;
  std::vector<StageObjectKind> kinds{kStageKindCount, StageObjectKind{CreatePlaced, 0, 2}};
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 1000, 0, 1000), ::test::StagePlacement(0, 2000, 0, 1000)}, 4);
  f.types = {::test::StageType(0, 1)};
  ::test::UseOneBoxModel(f);
  ASSERT_NE(world.Load(fx::WriteObjectSection(f)), nullptr);
  StageObjectSetSource source = world.Source(40, 40);
  source.kinds = kinds.data();
  CStageObjectSet* set = world.Build(source);
  ASSERT_NE(set, nullptr);
  set->ResetPlacements();
  CStage& stage = world.stage;
  stage.m_objectSets[0] = set;
  CBattleMain main;
  main.m_stage = &stage;
  CBattleMain* const savedMain = g_pBattleMain;
  g_pBattleMain = &main;

  // Slots 0 and 1 are both centred in fine cell (2, 3); slot 0's object
  // (object 0) counts nothing yet.
  const f32 p0[2] = {2000.0f, 3000.0f}, q0[2] = {2900.0f, 3900.0f};
  const f32 p1[2] = {2100.0f, 3100.0f}, q1[2] = {2900.0f, 3900.0f};
  stage.m_slotIds[0] = 0;
  stage.m_slotIds[1] = 1;
  stage.SetEntryPoints(0, p0, q0);
  stage.SetEntryPoints(1, p1, q1);
  set->SetObjectCounter(1, 1);
  ASSERT_TRUE(r->FindStageEntryZone(2, 3, &entry, a, b));
  EXPECT_EQ(entry, 1u) << "slot 0's object does not count";
  EXPECT_TRUE(a[0] != b[0] || a[1] != b[1]) << "zone 1's corners";
  EXPECT_FALSE(r->FindStageEntryZone(3, 3, &entry, a, b));
  set->SetObjectCounter(0, 1);
  ASSERT_TRUE(r->FindStageEntryZone(2, 3, &entry, a, b));
  EXPECT_EQ(entry, 0u);

  g_pBattleMain = savedMain;
  stage.m_objectSets[0] = nullptr;
}

// An event sets off the destructible objects of a route cell: a hit trigger
// fires once, other objects break; objects of other cells stay.
TEST(EventStageAdapter, CellObjectsAreSetOff) {
  IBattleRulesEventStage* r = Filled();
  r->TriggerStageObjectsInCell(1, 0);  // no battle: nothing

  namespace fx = talv::fixtures;
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 5000, 0, 100), ::test::StagePlacement(1, 7000, 0, 200),
                                            ::test::StagePlacement(0, 12000, 0, 100)},
                                           4);
  f.types = {::test::StageType(0, 1), ::test::StageType(0, 3)};
  ::test::UseOneBoxModel(f);
  ::test::CStageWorldBattle battle(f);
  CStageObjectSet* set = battle.set;
  ASSERT_NE(set, nullptr);

  const auto* trigger = dynamic_cast<const CStageHitTrigger*>(set->GetObject(1));
  ASSERT_NE(trigger, nullptr);
  EXPECT_FALSE(trigger->IsTriggered());
  set->GetRecord(0)->hitPoints = 5;
  set->GetRecord(2)->hitPoints = 5;
  r->TriggerStageObjectsInCell(1, 0);
  EXPECT_TRUE(trigger->IsTriggered());
  EXPECT_EQ(set->GetRecord(0)->hitPoints, 0) << "broken";
  EXPECT_EQ(set->GetRecord(2)->hitPoints, 5) << "another cell";
  r->TriggerStageObjectsInCell(1, 0);  // set off already: nothing more
}

// Action 12's requests fill the stage's request slots; a field place's state
// request opens and closes the active stage object it names.
TEST(EventStageAdapter, ObjectRequestsAndStatesReachTheStage) {
  IBattleRulesEventStage* r = Filled();
  r->RequestStageObject(1, 2);  // no battle: nothing
  r->RequestStageObjectState(0, 0);

  namespace fx = talv::fixtures;
  fx::ObjectSectionFixture f;
  f.placementList = fx::WritePlacementList({::test::StagePlacement(0, 5000, 0, 100)}, 4);
  f.types = {::test::StageType(0, 1)};
  ::test::UseOneBoxModel(f);
  ::test::CStageWorldBattle battle(f);
  CStageObjectSet* set = battle.set;
  ASSERT_NE(set, nullptr);
  CStage& stage = battle.world.stage;

  r->RequestStageObject(7, 3);
  EXPECT_EQ(stage.GetObjectRequest(0).object, 7u);
  EXPECT_EQ(stage.GetObjectRequest(0).value, 3u);
  EXPECT_EQ(stage.GetObjectRequest(1).object, CStage::kNoObjectRequest);
  r->RequestStageObjectState(0, 0);
  EXPECT_NE(set->GetRecord(0)->stateFlags & kStageStateOpen, 0u);
  r->RequestStageObjectState(0, 1);
  EXPECT_EQ(set->GetRecord(0)->stateFlags & kStageStateOpen, 0u);
  r->RequestStageObjectState(5, 0);  // no such object: nothing
}

}  // namespace
