// The AI's roles (g_AiServices).
#include "game/session/adapters/ai.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/core/not_built.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/online_reports.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_formation.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state_formation.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/audio/sound_system.h"
#include "game/audio/voice_player.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/state/force_record.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/battle_param_tables.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/unit_manager.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"
#include "game/data/person_data.h"
#include "game/data/campaign_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/stage/stage_ground.h"
#include "game/online/net_senders.h"
#include "game/stage/area_map.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_markers.h"
#include "game/stage/stage_object_searches.h"
#include "game/stage/stage.h"
#include "game/data/game_data_table.h"
#include "game/data/item_data.h"
#include "game/event/event_director_state.h"
#include "game/hud/hud_layout.h"

namespace adapters {

namespace {

constexpr f32 kFineCellSize = 1000.0f;
constexpr f32 kAppearingLift = 750.0f;
// Descriptors of commands that are no player's store no player slot.
constexpr u32 kNoPlayerSlot = 2;

// Where a command's character appears: an officer with a person-index
// record stands at its troop's position (live once spawned), any other at
// the centre of the troop's fine cell, a member at its formation place
// behind the leader; on the stage's ground, a troop that appears lifted.
void FindSpawnPoint(const CAiCommand& command, orgl::S_FLOAT_VECTOR4* position, orgl::S_FLOAT_VECTOR4* facing) {
  const CTroop& troop = *command.troop;
  const COfficer* officer = troop.officer;
  *facing = {std::sin(troop.heading), 0.0f, std::cos(troop.heading), 0.0f};
  f32 x, z;
  if (officer && officer->personIndexRecord >= 0) {
    x = troop.IsSpawned() ? troop.liveX : troop.storedX;
    z = troop.IsSpawned() ? troop.liveZ : troop.storedZ;
  } else {
    x = static_cast<f32>(troop.fineCell[0]) * kFineCellSize + kFineCellSize / 2;
    z = static_cast<f32>(troop.fineCell[1]) * kFineCellSize + kFineCellSize / 2;
    if (command.memberNumber > 0) GetFormationPlace(GetAiRouteGrid(), &command, x, z, troop.heading, false, &x, &z);
  }
  *position = {x, 0.0f, z, 1.0f};
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  position->y = GetGroundHeight(stage, *position, 0.0f, nullptr, 1);
  if (troop.Has(eTF_APPEARS)) position->y += kAppearingLift;
}

// The character of a command being set up: the person record's model
// descriptor spawned through the unit manager, a player's through its
// numbered slot, a kind-A command's as a mount-like special character,
// every other through the AI spawn. Null when refused. The person record is
// the troop's: a player's troop reads its force's person 1929 + force (rebuilt
// from the force's unit record), unit type 1439 person 1929's, the first
// force's. Not yet: the special unit of flag-38 troops and the officers' size
// factor (nothing names the special unit or the option that turns the size
// factor on).
CCharacter* SpawnCommandCharacter(CAiCommand* command, u32, u32) {
  IModelDescriptorSources* sources = g_BattleWorldServices.modelDescriptors;
  if (!g_pUnitManager || !sources || !command->troop) return nullptr;
  SCharacterSpawnParams params;
  FindSpawnPoint(*command, &params.position, &params.facing);
  const u32 slot = command->IsPlayer() ? command->PlayerSlot() : kNoPlayerSlot;
  ModelDescriptor descriptor;
  if (!BuildModelDescriptor(&descriptor, command->person, 0, slot, *sources)) return nullptr;
  params.model = MakeSpawnDescriptor(descriptor);
  if (command->IsPlayer()) {
    // A player's character spawned while the player's camera follows
    // another one (a leader change) takes the player's cameras; the
    // battle's first spawn leaves them to the battle set-up.
    const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(slot) : nullptr;
    params.playerSetupByte = r && r->cameraCharacter ? 1 : 0;
    return g_pUnitManager->SpawnCharacter(slot, &params);
  }
  if (command->Has(eACF_KIND_A)) {
    params.model.spawnKind = kSpawnKindMount;
    return g_pUnitManager->SpawnSpecialCharacter(&params);
  }
  return g_pUnitManager->SpawnAiCharacter(&params, 0, 1.0f, 0, 0);
}

}  // namespace

void PlayFieldGreeting(CCharacter* character, u32 personRow, u32 line) {
  CScenarioEventSystem* scenario = GetScenarioEventSystem();
  if (!scenario || !character) return;
  // The line sounds from the character on the route that ducks nothing.
  auto play = [](u32 voice, void* context) {
    const auto* speaker = static_cast<const CCharacter*>(context);
    if (!g_pVoicePlayer || voice > 0x7FFFFFFFu) return false;
    if (PlayVoice3d(static_cast<i32>(voice), speaker->m_position, nullptr, 1.0f, 0) != 0) return false;
    g_pVoicePlayer->SetQuiet(0);
    return true;
  };
  (void)PlayPersonGreeting(*scenario, personRow, line, play, character);
}

i32 LeaderStoryClass() {
  const CForce* force = g_pForceTable ? g_pForceTable->Get(0) : nullptr;
  const COfficer* leader = force ? force->leader : nullptr;
  if (!leader || leader->personIndexRecord < 0) return -1;
  return static_cast<i32>(GetPersonIndexStoryClass(static_cast<u32>(leader->personIndexRecord)));
}

bool IsStageWayFree(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance) {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  // Without a stage nothing blocks, but off-stage points still fail.
  if (!stage) return SweepEnds(a, b) != ESweepEnds::kOffStage;
  return stage->IsSweepClear(a, b, clearance);
}

bool PropStandPoint(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                    orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (category != kStageApproachKind || !stage) return false;
  CStageApproachObject* prop = FindNearestApproachObject(stage->GetActiveData(), from, radius, nullptr);
  if (!prop) return false;
  prop->ComputeApproachPoints(pose);  // keeps the point the search chose
  *point = prop->m_points[prop->m_chosenPoint < 2 ? prop->m_chosenPoint : 0];
  *facing = prop->m_facing;
  return true;
}

i32 HeldAttachment(const CCharacter* character) {
  // The set the list was filled with names what the slot holds.
  const CVisualObject* held = character ? character->m_attachments.FindBySlot(0) : nullptr;
  return held ? character->m_attachments.classId : -1;
}

void SetHeldAttachment(CCharacter* character, u16 id) {
  if (!character || id >= kAttachmentForceDefault || !character->GetModel()) return;
  if (character->m_attachments.objects) character->m_attachments.ReleaseAll();
  (void)character->m_attachments.SetUp(character, id, 0, character->m_spawnParams.model.param);
}

// The AI's roles over the running battle; an operation without its
// behaviour is a stand-in (stand_ins.inc).
namespace {

// The troop table's, the force table's and the unit manager's side of the AI.
class CAiTroops final : public IAiTroops {
 public:
  CCharacter* SpawnCharacter(CAiCommand* command, u32 argumentB, u32 argumentA) override {
    return SpawnCommandCharacter(command, argumentB, argumentA);
  }
  // A command's character leaves the pool once the frame's step jobs have
  // ended (the world flushes the queue then). Every removal gives the model
  // back: what the troop keeps of the character stays in its command.
  void RemoveCharacter(CCharacter* character, u32) override {
    if (g_pUnitManager) g_pUnitManager->QueueRelease(character, 0);
  }
  // The troop table's spawned side: the activation's spawns and despawns, a
  // player's troop through its force leader, a member's fall.
  bool SpawnTroop(CTroop* troop, bool appear) override { return ::SpawnTroop(troop, false, appear); }
  bool SpawnForceTroop(u32 force) override {
    return g_pForceTable && SpawnForceLeader(g_pForceTable->Get(force), false, false, true);
  }
  void DespawnTroop(CTroop* troop) override { ::DespawnTroop(troop, true, 0, 1); }
  void OnTroopMemberLost(CTroop* troop, CAiCommand* command, CAiCommand* killer, u32 notify) override {
    ::OnTroopMemberLost(troop, command, killer, notify != 0);
  }
  void ThinkTroop(CTroop* troop) override { ThinkTroopOrder(STroopContext::Of(troop)); }
  void StartTroopMove(CTroop*) override { NotBuilt(EStandIn::kBattleAiStartTroopMove); }
  // The unit the local player's force rides thinks every frame.
  CAiCommand* RiddenUnitCommand() override {
    const u32 player = adapters::LocalPlayerIndex();
    const CForce* force = g_pForceTable ? g_pForceTable->playerForces[player] : nullptr;
    return force && force->spawnGroup && force->spawnGroup->officer ? force->spawnGroup->command : nullptr;
  }
  // A player troop's chance below 1 is its force's tenths accumulator.
  bool RollForceChance(u32 force, f32 chance) override {
    CForce* f = g_pForceTable ? g_pForceTable->Get(force) : nullptr;
    return f && AccumulateTenths(f, chance);
  }
  // The item effects of kind 9 launch a projectile set from the player's force.
  void SpawnForceProjectileSet(u32 force, i32 set) override {
    if (g_pForceTable) ::SpawnForceProjectileSet(g_pForceTable->Get(force), set);
  }
  // A fallen character's drop goes into the battle world's drop queue, whose
  // field items a player's character collects by touch (its force then
  // takes the kind's effect, ApplyForceEffect): the troop index as the
  // item's tag, the rank as its amount.
  bool QueueItemDrop(const SAiDropRequest& r) override {
    return g_pBattleWorld && g_pBattleWorld->QueueDropRequest(r.kind, r.position, r.troopIndex, r.rank, r.delay, r.flag);
  }
  // The battle event system holds the AI while its queue or the world asks it to.
  bool IsEventSystemHeld() override {
    CBattleEventSystem* events = GetBattleEventSystem();
    return events && events->IsHeld();
  }
};

// The game data and the progress.
class CAiGameData final : public IAiGameData {
 public:
  // The battle items' effect records: value, duration and kind of the item
  // data's category-1 records.
  bool ItemEffect(u32 id, SAiItemEffect* out) override {
    const S_ITEM_DESCRIPTION* record = id < kItemDescriptionCount ? g_ItemTable.GetDescription(id) : nullptr;
    if (!record) return false;
    *out = SAiItemEffect{record->secondValue, record->firstValue, record->formatKind};
    return true;
  }
  const u8* DropRows(u32, bool) override {
    NotBuilt(EStandIn::kBattleAiDropRows);
    return nullptr;
  }
  u32 DropCount(u32) override {
    NotBuilt(EStandIn::kBattleAiDropCount);
    return 0;
  }
  // The idle-action sets follow the battle parameter words in the game data.
  const u8* IdleActionSet(u32 set) override { return g_BattleParamTable.GetIdleActionSet(set); }
  // Bit 0 of byte 40 of the progress entry's 44-byte condition record (the
  // byte whose sign also asks for a notice); no record, no flag.
  bool ProgressEntryFlag(u32 entry) override {
    const S_ENTRY_CONDITION_RECORD* record = entry < kEntryCount ? g_EntryConditionTable.GetRecord(entry) : nullptr;
    return record && (static_cast<u8>(record->notice) & 1u) != 0;
  }
  // The activation's area test on the field reads the progress bits.
  bool ProgressBit(u32 n) override { return g_ProgressData.IsBitSet(n); }
  // The field's item is the exploration's reward skill (byte 16 of its goal
  // row): taken once the roster holds it; a skill byte past the 50 skills
  // or no goal row leaves no item to drop.
  bool FieldItemTaken() override {
    constexpr u32 kGoalRowRewardSkill = 16;
    const i32 row = GetCurrentFieldGoalRow();
    const S_GOAL_ROW* goal = row >= 0 ? g_GoalTable.GetRow(static_cast<u32>(row)) : nullptr;
    if (!goal) return true;
    const u32 skill = reinterpret_cast<const u8*>(goal)[kGoalRowRewardSkill];
    return skill >= kEquipItemCount || (g_RosterData.m_equipItems[skill].flags & kEquipItemObtained) != 0;
  }
  i32 LeaderStoryClass() override { return adapters::LeaderStoryClass(); }
};

// The running battle's stage map and stage, and the field's area map.
class CAiStage final : public IAiStage {
 public:
  // The list's entries are freed in place (x 255), so the whole list is read,
  // not only as many entries as the count.
  bool IsCellClosedForSide(u32 x, u32 y, u32 side) override {
    return side <= 1 && x < 32 && y < 32 && IsCellMarked(static_cast<i32>(x), static_cast<i32>(y), side == 0 ? 5 : 6);
  }
  // Route-cell areas of the running battle's stage map; outside a battle
  // none.
  bool CellHasArea(f32 x, f32 z) override {
    const CRouteGrid* grid = GetBattleRouteGrid();
    const i32 cx = RouteCellOf(x), cz = RouteCellOf(z);
    if (!grid || cx < 0 || cz < 0 || cx > 255 || cz > 255) return false;
    return grid->GetCellArea(static_cast<u8>(cx), static_cast<u8>(cz)) != nullptr;
  }
  // The running battle's stage walls and regions; outside a battle no wall
  // stands anywhere and no point lies in a region. Regions of a negative id
  // do not count.
  bool IsWallBetween(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    return stage && stage->IsWallBetween(from, to);
  }
  bool IsWayFree(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance) override {
    return IsStageWayFree(a, b, clearance);
  }
  bool IsInStageRegion(f32 x, f32 z) override {
    return ::IsInStageRegion(g_pBattleMain ? g_pBattleMain->m_stage : nullptr, x, z, true);
  }
  // The object operator's stage entry: its corners while the running
  // battle's stage data still has entries for it.
  bool StageEntryRect(u32 entry, SEntryRect* rect) override {
    const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (!stage || !stage->HasAreaEntries(entry)) return false;
    f32 a[2], b[2];
    stage->GetEntryPoints(entry, a, b);
    *rect = SEntryRect{a[0], a[1], b[0], b[1]};
    return true;
  }
  // Spawn groups are not placed on the battle stage's obstacle cells.
  bool IsFineCellBlocked(f32 x, f32 z) override {
    const CRouteGrid* grid = GetBattleRouteGrid();
    const RouteCell* cell = grid ? grid->GetCell(RouteCellOf(x), RouteCellOf(z)) : nullptr;
    return cell && (cell->flags & kCellFlagBlocked) != 0;
  }
  bool PropStandPoint(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                      orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) override {
    return adapters::PropStandPoint(from, category, radius, pose, point, facing);
  }
  // A troop at a stage object counts the object of the running battle's
  // stage entry down (at 0 it breaks); nothing once it is gone.
  void HitStageObject(u32 entry) override {
    CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
    if (stage && stage->HasAreaEntries(entry)) stage->DecrementSlotCounter(entry);
  }
  // Game mode 3's leaving troops head for the nearest gate exit of the area
  // map's area they stand in; none outside every area or in one without gates.
  bool FieldExitPoint(f32 x, f32 z, f32* exitX, f32* exitZ) override {
    f32 ex = NAN, ez = NAN;
    if (!g_pAreaMap || g_pAreaMap->FindNearestDoorExit(x, z, &ex, &ez) < 0) return false;
    if (!std::isfinite(ex) || !std::isfinite(ez)) return false;
    *exitX = ex;
    *exitZ = ez;
    return true;
  }
  // The activation's area test on the field: the area map's area (none
  // without a map).
  u32 FieldAreaAt(f32 x, f32 z) override { return FindAreaAt(x, z); }
};

// The battle characters, the field event manager and the sound.
class CAiCharacters final : public IAiCharacters {
 public:
  // The troop activation's leaders and the fighter's special combo ask the
  // character itself.
  bool IsInSpecialStance(const CCharacter* character) override {
    return character && character->IsInSpecialStance();
  }
  i32 HeldAttachment(const CCharacter* character) override { return adapters::HeldAttachment(character); }
  void SetAttachment(CCharacter* character, u16 id) override { SetHeldAttachment(character, id); }
  // Field characters greet and chat with the same character.
  CCharacter* FieldSpeaker() override {
    return g_pFieldEventManager ? g_pFieldEventManager->GetPlayerCharacter() : nullptr;
  }
  CCharacter* FieldPlayerCharacter() override { return FieldSpeaker(); }
  void PlayGreeting(CCharacter* character, u32 personRow, u32 line) override {
    PlayFieldGreeting(character, personRow, line);
  }
  void PlaySoundEffect(u32 id) override { PlaySe(id, 0.0f); }
  // A force switch: the new leader becomes the player's character, bound,
  // and the player's cameras turn to it (no snap).
  void HandToPlayer(CCharacter* character, u32 player) override {
    if (g_pBattleWorld) (void)g_pBattleWorld->SetPlayerCharacter(character, static_cast<i32>(player), true, 0);
  }
};

CAiTroops g_aiTroops;
CAiGameData g_aiGameData;
CAiStage g_aiStage;
CAiCharacters g_aiCharacters;

}  // namespace

SAiServices AiServices() { return {&g_aiTroops, &g_aiGameData, &g_aiStage, &g_aiCharacters, BattleHudAi(), AiOnline()}; }

namespace {

class CAiCommandTargets final : public IAiCommandTargets {
 public:
  CCharacter* Character(const CAiCommand* command) override { return command->character; }
  CCharacter* TargetCharacter(const CAiCommand* command) override {
    const CAiCommand* target = command->work.target;
    return target ? target->character : nullptr;
  }
  CCharacter* LinkedCharacter(const CAiCommand* command) override { return GetLinkedCharacter(command); }
  CCharacter* ForceLeader(u32 force) override {
    CForce* f = g_pForceTable ? g_pForceTable->Get(force) : nullptr;
    return f ? f->character : nullptr;
  }
  const COfficer* Officer(const CAiCommand* command) override { return STroopContext::Of(command->troop).officer; }
  const void* Person(const CAiCommand* command) override { return command->person; }
  f32 TargetDistanceSq(const CAiCommand* command) override {
    const CAiCommand* target = command->work.target;
    if (!command->character || !target || !target->character) return kAiDistanceUnmeasured;
    const orgl::S_FLOAT_VECTOR4& p = command->character->m_position;
    const orgl::S_FLOAT_VECTOR4& q = target->character->m_position;
    const f32 dx = q.x - p.x, dz = q.z - p.z;
    return dx * dx + dz * dz;
  }
  f32 NearestPlayerDistanceSq(const CAiCommand* command) override { return GetSeparationPriority(command); }
  bool MoveTarget(const CAiCommand* command, orgl::S_FLOAT_VECTOR4* out) override {
    const CAiCommand* target = command->work.target;
    if (!target || !target->character) return false;
    *out = target->character->m_position;
    return true;
  }
};

class CAiCommandRecords final : public IAiCommandRecords {
 public:
  u32 PlayerBits(const CAiCommand* command) override { return static_cast<u32>(command->flags & kAiPlayerFlags); }
  u64 Flags(const CAiCommand* command) override { return command->flags; }
  u64 TroopFlags(const CAiCommand* command) override { return command->troop ? command->troop->flags : 0; }
  u16 Index(const CAiCommand* command) override {
    const u32 i = g_pAiCommandTable ? g_pAiCommandTable->IndexOf(command) : 0xFFFFFFFFu;
    return i < 999 ? static_cast<u16>(i) : u16{999};
  }
  // The command's field list has no option byte.
  u8 OptionByte(const CAiCommand*) override {
    NotBuilt(EStandIn::kBattleWorldAiCommandsOptionByte);
    return 0;
  }
  u32 StateId(const CAiCommand* command) override {
    return GetGameMode() == 0 ? command->stateIdStory : command->stateId;
  }
  f32 SeparationPriority(const CAiCommand* command) override { return GetSeparationPriority(command); }
  u32 LevelLimit(const CAiCommand* command) override {
    // Only a player force's command has a unit record; its growth copy's
    // second rank (the five-step allowance, 0-5) bounds the attack level.
    const SForceUnitRecord* unit = GetCommandUnitRecord(command);
    return unit ? unit->growth[offsetof(CCharaGrowth, m_rankB)] : 0;
  }
  u32 TroopKind(const CAiCommand* command) override { return command->troop ? command->troop->troopClass : 0; }
  // No unit charges twice at night: the time-of-day byte is not given.
  bool NightUnit(const CAiCommand*) override {
    NotBuilt(EStandIn::kBattleWorldAiCommandsNightUnit);
    return false;
  }
  // Combo hits count the strongest combo effect (kind 12) the command's
  // timed item effects hold.
  u32 ComboAbility(const CAiCommand* command) override {
    return static_cast<u32>(std::max(GetMaxSlotValueOfKind(&command->effects, kUnitEffectKindCombo), 0));
  }
  // The unit record's layout has no pitch byte.
  i32 VoicePitch(const CAiCommand*) override {
    NotBuilt(EStandIn::kBattleWorldAiCommandsVoicePitch);
    return 0;
  }
  // The unit flags the character side tests (0x200 keeps the plain look
  // bone, 0x1000 marks a story unit) are the command's unit-type flags.
  u32 GroupUnitFlags(const CAiCommand* command) override {
    return static_cast<u32>(command->flags & ai_formation_bits::kUnitTypeFlags);
  }
  void SetSyncValue(CAiCommand* command, u16 value) override { command->syncValue = value; }
  void Reset(CAiCommand* command) override { command->Reset(); }
  void FollowAttacker(CAiCommand* command, const CAiCommand* attacker, f32 seconds) override {
    if (attacker->forceIndex == kAiForceNone) return;
    command->work.forceIndex = attacker->forceIndex;
    command->work.forceOrderTime = seconds;
  }
  void MarkLeaderHit(CAiCommand* command, bool playable) override {
    COfficer* officer = command->IsGroupLeader() ? command->GetOfficer() : nullptr;
    if (!officer) return;
    if (playable) {
      if (!(officer->state & (eOS_PLAYER1 | eOS_PLAYER2 | eOS_PLAYABLE))) return;
      officer->state |= eOS_PLAYABLE_LEADER_HIT;
    } else {
      officer->state |= eOS_TROOP_HURT;
    }
    officer->dirty = 1;
  }
};

CAiCommandTargets g_aiCommandTargets;
CAiCommandRecords g_aiCommandRecords;

}  // namespace

IAiCommandTargets* AiCommandTargets() { return &g_aiCommandTargets; }
IAiCommandRecords* AiCommandRecords() { return &g_aiCommandRecords; }

void EnterRiddenMount(CAiCommand* rider, const CAiCommand* carrier) {
  // Only a force's own leader character changes what the force rides.
  CForce* force = g_pForceTable && rider && rider->troop ? g_pForceTable->Get(rider->troop->force) : nullptr;
  if (!force || !force->character || force->character != rider->character) return;
  SSpawnGroup* group = g_pSpawnGroups ? FindSpawnGroupByCommand(g_pSpawnGroups, carrier) : nullptr;
  if (!group) return;
  SetForceSpawnGroup(force, group, true);
  UpdateForceRiding(force, false);
}

bool MountRosterSlot(const CCharacter& mount, const CCharacter& rider, u32* slot, const CRosterData** roster) {
  const CAiCommand* mountCommand = mount.m_stats.aiCommand;
  const CAiCommand* riderCommand = rider.m_stats.aiCommand;
  if (!mountCommand || !mountCommand->rosterMount || !riderCommand || !riderCommand->troop || !g_pForceTable)
    return false;
  const CForce* force = g_pForceTable->Get(riderCommand->troop->force);
  if (!force || force->index < 0 || static_cast<u32>(force->index) >= kBattlePlayerSlots) return false;
  CCharaGrowth growth;
  static_assert(sizeof growth <= sizeof g_BattleGlobals.forceUnitRecords[0].growth);
  std::memcpy(static_cast<void*>(&growth), g_BattleGlobals.forceUnitRecords[force->index].growth, sizeof growth);
  const u8 n = growth.GetSelectedSlot();
  if (n >= kSlotRecordCount) return false;
  *slot = n;
  *roster = &g_RosterData;
  return true;
}

}  // namespace adapters
