// The characters' reads of their AI commands through the composition root.
#include "game/session/adapters/ai.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "game/ai/ai_command.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/stage/stage_kind_test_support.h"
#include "game/stage/stage_object_markers.h"

namespace {

// One command is walked through changing states. The level limit needs both flag bit 0 and a troop
// whose force has a unit record, while the troop kind needs only the troop.
TEST(AiCommandAccessAdapter, LevelLimitIsThePlayerForcesUnitRecordRankAndTheMoveTargetItsTarget) {
  IAiCommandRecords& a = *adapters::AiCommandRecords();
  IAiCommandTargets& t = *adapters::AiCommandTargets();
  // The unit records are global, so the whole record is copied here and written back at the end to
  // keep the changed rank from reaching later tests.
  const SForceUnitRecord saved = g_BattleGlobals.forceUnitRecords[1];
  // growth is indexed by the byte offset of m_rankB, so the 4 lands in the field that the level
  // limit is read from.
  g_BattleGlobals.forceUnitRecords[1].growth[offsetof(CCharaGrowth, m_rankB)] = 4;

  CTroop troop;
  troop.force = 1;
  troop.troopClass = 3;
  CAiCommand command;
  command.troop = &troop;
  EXPECT_EQ(a.LevelLimit(&command), 0u) << "not a player's command: no unit record";
  command.flags |= 1;  // player 1's
  EXPECT_EQ(a.LevelLimit(&command), 4u);
  // Flag bit 0 stays set here, so the drop from 4 to 0 comes from the force number alone. The
  // troop kind still reads 3.
  troop.force = 5;  // not a player slot's force
  EXPECT_EQ(a.LevelLimit(&command), 0u);
  EXPECT_EQ(a.TroopKind(&command), 3u);
  command.troop = nullptr;
  EXPECT_EQ(a.LevelLimit(&command), 0u);
  EXPECT_EQ(a.TroopKind(&command), 0u);

  // The -1 values are markers: a failed call has to leave them in place, which a zeroed vector
  // could not show.
  orgl::S_FLOAT_VECTOR4 out{-1.0f, -1.0f, -1.0f, -1.0f};
  EXPECT_FALSE(t.MoveTarget(&command, &out));
  EXPECT_EQ(out.x, -1.0f) << "untouched without a target";
  // The move target is reached in three steps: the command's work.target, that command's
  // character, then the character's position.
  CCharacter chara;
  chara.m_position = {300.0f, 10.0f, -50.0f, 1.0f};
  CAiCommand target;
  target.character = &chara;
  command.work.target = &target;
  ASSERT_TRUE(t.MoveTarget(&command, &out));
  EXPECT_EQ(out.x, 300.0f);
  EXPECT_EQ(out.z, -50.0f);
  g_BattleGlobals.forceUnitRecords[1] = saved;
}

// The characters' unit flags are the command's unit-type flags, which only
// a troop with the unit-type flag gets (0x200 type 1382, 0x1000 type 1389);
// a combo's extra count is the strongest kind-12 effect the command holds.
TEST(AiCommandAccessAdapter, UnitFlagsAreTheCommandsUnitTypeFlagsAndTheComboAbilityItsStrongestComboEffect) {
  IAiCommandRecords& a = *adapters::AiCommandRecords();
  struct Case {
    u32 person;
    u64 troopFlags;
    u32 unitFlags;
  } const cases[] = {
      {1382, kAiTroopUnitTypeFlags, 0x200},
      {1389, kAiTroopUnitTypeFlags, 0x1000},
      {1382, 0, 0},  // no unit-type flag on the troop
      {15, kAiTroopUnitTypeFlags, 0},
  };
  // Each case builds a fresh troop and command, so no flag carries over. Person 1382 appears with
  // and without the troop flag to show that the person alone is not enough.
  for (const Case& c : cases) {
    CTroop troop;
    troop.person = c.person;
    troop.flags = c.troopFlags;
    CAiCommand command;
    SetupCommandFlags(&command, &troop, 1);
    EXPECT_EQ(a.GroupUnitFlags(&command), c.unitFlags) << c.person;
  }

  // Item effects: id 40 and 41 combo (kind 12) of 3 and 5, id 42 kind 2 of 9.
  CGameDataTestEnvironment env;
  // The item bytes are edited in place in the fake source, first padded with zeros if shorter than
  // kRandomSetOffset. This has to happen before the tables are loaded, since the effects are
  // looked up from the loaded data.
  AddMinimalGameData(env.source);
  std::vector<u8>& items = env.source.Get(7485);
  if (items.size() < CItemTable::kRandomSetOffset) items.resize(CItemTable::kRandomSetOffset);
  const struct {
    u32 id;
    i16 value;
    u8 kind;
  } effects[] = {{40, 3, 12}, {41, 5, 12}, {42, 9, 2}};
  for (const auto& e : effects) {
    // Effect rows are 12 bytes apart, so id 40 starts 480 bytes past kDescriptionOffset and id 42
    // starts 504 past it. The value sits at byte 0 and the kind at byte 8.
    const u64 at = CItemTable::kDescriptionOffset + 12 * e.id;
    ::PutField<i16>(items, at, e.value);
    ::PutField<i16>(items, at + 2, 30);
    ::PutField<u8>(items, at + 8, e.kind);
  }
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());
  CAiCommand command;
  ResetUnitEffectSet(&command.effects);
  EXPECT_EQ(a.ComboAbility(&command), 0u) << "no effects";
  // Effect 42 has the largest value, 9, but the wrong kind. A maximum taken without checking the
  // kind would give 9 here instead of 0.
  AddUnitEffectByTable(&command.effects, 42, 0, false);
  EXPECT_EQ(a.ComboAbility(&command), 0u) << "no combo effect";
  AddUnitEffectByTable(&command.effects, 40, 0, false);
  EXPECT_EQ(a.ComboAbility(&command), 3u);
  // Emptying the set drops effect 40, so the 5 below comes from effect 41 while the 9 of effect 42
  // is again passed over.
  ResetUnitEffectSet(&command.effects);
  AddUnitEffectByTable(&command.effects, 41, 0, false);
  AddUnitEffectByTable(&command.effects, 42, 0, false);
  EXPECT_EQ(a.ComboAbility(&command), 5u);
}

TEST(AiCommandAccessAdapter, AForceLeadersMountCueMakesTheCarriersGroupTheOneItsForceRides) {
  CForceTable table;
  SSpawnGroup groups[kSpawnGroupCount];
  CForceTable* savedTable = g_pForceTable;
  SSpawnGroup* savedGroups = g_pSpawnGroups;
  // The adapter works on the global force table and spawn groups, so both are pointed at locals
  // and must be put back before those locals go out of scope.
  g_pForceTable = &table;
  g_pSpawnGroups = groups;

  COfficer mountOfficer;
  CTroop mountTroop, leaderTroop, soldierTroop;
  CAiCommand carrierCommand, leaderCommand, soldierCommand;
  CCharacter mount, leader, soldier;
  // Character and command point at each other, and group 6 lists the same command. That listing is
  // what ties the carrier to a group; the stray command below has none.
  mount.m_stats.aiCommand = &carrierCommand;
  carrierCommand.character = &mount;
  groups[6] = {&mountOfficer, &mountTroop, &carrierCommand};
  leaderTroop.force = 1;
  soldierTroop.force = 1;
  leaderCommand.troop = &leaderTroop;
  leaderCommand.character = &leader;
  soldierCommand.troop = &soldierTroop;
  soldierCommand.character = &soldier;
  CForce& force = table.forces[1];
  force.index = 1;
  // The force's character decides who counts as its leader. The soldier has the same force number
  // but is a different character, so its cue changes nothing.
  force.character = &leader;
  // The other player force rode the group before.
  table.forces[0].spawnGroup = &groups[6];
  groups[6].flags = kSpawnGroupHeldByForce;
  // The leader is already in the mounted state with its mount set before the cue is given.
  leader.m_stateA |= kCharaStateAMounted;
  leader.m_shot.mount = &mount;

  adapters::EnterRiddenMount(&soldierCommand, &carrierCommand);
  EXPECT_EQ(force.spawnGroup, nullptr) << "a soldier of the force mounting keeps nothing";
  CAiCommand stray;
  adapters::EnterRiddenMount(&leaderCommand, &stray);
  EXPECT_EQ(force.spawnGroup, nullptr) << "a carrier outside the spawn groups";

  // The carrier's command is found in group 6, so force 1 gets that group and the index 6, and
  // force 0 loses it. The held flag must still be set after the change of hands.
  adapters::EnterRiddenMount(&leaderCommand, &carrierCommand);
  EXPECT_EQ(force.spawnGroup, &groups[6]);
  EXPECT_EQ(force.riddenGroup, 6);
  EXPECT_EQ(table.forces[0].spawnGroup, nullptr) << "one force rides a group at a time";
  EXPECT_NE(groups[6].flags & kSpawnGroupHeldByForce, 0);

  g_pForceTable = savedTable;
  g_pSpawnGroups = savedGroups;
}

}  // namespace

// The field characters' greeting entries: the leader's story class comes
// from force 0's leader's person-index record; outside a story battle a
// greeting plays nothing.
TEST(AiServicesAdapter, FieldGreetingEntriesReadForceZerosLeaderAndTheStoryBattle) {
  const SAiServices a = adapters::AiServices();
  ASSERT_NE(a.characters, nullptr);
  ASSERT_NE(a.gameData, nullptr);
  CForceTable table;
  CForceTable* savedTable = g_pForceTable;
  g_pForceTable = nullptr;
  EXPECT_EQ(a.gameData->LeaderStoryClass(), -1) << "no force table";
  g_pForceTable = &table;
  EXPECT_EQ(a.gameData->LeaderStoryClass(), -1) << "no leader";
  COfficer leader;
  table.forces[0].leader = &leader;
  EXPECT_EQ(a.gameData->LeaderStoryClass(), -1) << "no person-index record";
  // Record 0 is a real index, distinct from the unset default that gave -1 just above.
  leader.personIndexRecord = 0;
  EXPECT_EQ(a.gameData->LeaderStoryClass(), 6) << "a person who is no playable character";
  g_pForceTable = savedTable;

  // A precondition for the greeting call: with no scenario event system there is no story battle
  // to take a line from.
  ASSERT_EQ(GetScenarioEventSystem(), nullptr);
  CCharacter speaker;
  a.characters->PlayGreeting(&speaker, 6, 81);  // nothing to play, nothing to crash
}

// Game mode 3's field item is the exploration's reward skill: taken once the
// roster holds it, and always without a goal row or with a skill byte past
// the 50 skills.
TEST(AiServicesAdapter, TheFieldItemIsTakenOnceTheRosterHoldsTheExplorationsRewardSkill) {
  const SAiServices a = adapters::AiServices();
  ASSERT_NE(a.gameData, nullptr);
  CGameDataTestEnvironment data;
  // A zeroed goal table in which only byte 16 of rows 2 and 3, the reward skill, is filled. Valid
  // skills are 0 to 49, so 50 is the first value out of range.
  std::vector<u8> goals(CGoalTable::kDefinitionOffset, 0);
  goals[2 * sizeof(S_GOAL_ROW) + 16] = 5;    // row 2: skill 5
  goals[3 * sizeof(S_GOAL_ROW) + 16] = 50;   // row 3: past the skills
  data.source.Set(7490, goals);
  ASSERT_TRUE(g_GoalTable.Load());
  const i32 savedRow = g_SelectionState.selectedRow;
  const u8 savedFlags = g_RosterData.m_equipItems[5].flags;

  g_SelectionState.selectedRow = -1;
  EXPECT_TRUE(a.gameData->FieldItemTaken()) << "no goal row";
  g_SelectionState.selectedRow = 3;
  EXPECT_TRUE(a.gameData->FieldItemTaken()) << "no such skill";
  g_SelectionState.selectedRow = 2;
  // Row 2 selects skill 5, so from here the obtained flag of equip item 5 alone turns the answer
  // from false to true.
  g_RosterData.m_equipItems[5].flags = 0;
  EXPECT_FALSE(a.gameData->FieldItemTaken());
  g_RosterData.m_equipItems[5].flags = kEquipItemObtained;
  EXPECT_TRUE(a.gameData->FieldItemTaken());

  g_RosterData.m_equipItems[5].flags = savedFlags;
  g_SelectionState.selectedRow = savedRow;
}

namespace {

// The field posts' stage props are the stage's approach objects: the nearest
// one's nearer anchor point, moved for the pose, and its facing.
TEST(AiServicesAdapter, PropStandPointsAreTheNearestApproachObjectsPoints) {
  const SAiServices a = adapters::AiServices();
  ASSERT_NE(a.stage, nullptr);
  orgl::S_FLOAT_VECTOR4 point{}, facing{};
  EXPECT_FALSE(a.stage->PropStandPoint({1000, 0, 1000, 1}, kStageApproachKind, 10000.0f, 2, &point, &facing)) << "no stage";

  ::test::KindWorldSpec spec;
  spec.kind = static_cast<u8>(kStageApproachKind);
  ::test::KindWorld w(spec);
  CStageApproachObject* prop = AsStageApproachObject(w.Build());
  ASSERT_NE(prop, nullptr);
  // Anchor positions are relative to the object, which stands at x 1000, z 1000, so these two lie
  // at z 900 and z 1100. The object only borrows the array.
  StageAnchor anchors[2] = {};
  anchors[0].position[2] = -100.0f;
  anchors[1].position[2] = 100.0f;
  prop->m_anchors = anchors;
  prop->m_anchorCount = 2;
  // The approach points are computed from the anchors, so this follows the anchor setup and
  // precedes the queries.
  prop->ComputeApproachPoints(0);
  w.world.stage.m_objectSets[0] = w.world.set;
  CBattleMain main;
  main.m_stage = &w.world.stage;
  CBattleMain* const saved = g_pBattleMain;
  g_pBattleMain = &main;

  EXPECT_FALSE(a.stage->PropStandPoint({1000, 0, 1150, 1}, 13, 10000.0f, 2, &point, &facing)) << "another category";
  // From z 1150 the nearer anchor at z 1100 is 50 away, outside a radius of 10 but well within
  // 10000.
  EXPECT_FALSE(a.stage->PropStandPoint({1000, 0, 1150, 1}, kStageApproachKind, 10.0f, 2, &point, &facing)) << "too far";
  ASSERT_TRUE(a.stage->PropStandPoint({1000, 0, 1150, 1}, kStageApproachKind, 10000.0f, 2, &point, &facing));
  EXPECT_EQ(prop->m_chosenPoint, 1u);  // the anchor at +100 is nearer
  // Pose 2 shifts the point 15 units from the anchor along the facing, which the last check holds
  // to unit length.
  EXPECT_FLOAT_EQ(point.x, 1000.0f + 15.0f * facing.x);
  EXPECT_FLOAT_EQ(point.z, 1100.0f + 15.0f * facing.z);
  EXPECT_FLOAT_EQ(facing.x * facing.x + facing.z * facing.z, 1.0f);

  g_pBattleMain = saved;
  w.world.stage.m_objectSets[0] = nullptr;
}

// Without attachments a character holds nothing, and a character without a
// model takes none.
TEST(AiServicesAdapter, HeldAttachmentsReadAndChangeSlotZero) {
  const SAiServices a = adapters::AiServices();
  ASSERT_NE(a.characters, nullptr);
  EXPECT_EQ(a.characters->HeldAttachment(nullptr), -1);
  CCharacter c;
  EXPECT_EQ(a.characters->HeldAttachment(&c), -1);
  // Setting an attachment on a character without a model is a quiet no-op, so the slot still reads
  // -1. The null character below only has to return.
  a.characters->SetAttachment(&c, 111);
  EXPECT_EQ(a.characters->HeldAttachment(&c), -1);
  a.characters->SetAttachment(nullptr, 111);
}

}  // namespace
