/*
 * Hands out command slots from a fixed table, ties each to a troop member and its character, and
 * takes them back. TakeAiCommand finds a free slot, SetupAiCommand fills it, spawns the character,
 * binds its parameter records and counts it, and ReleaseAiCommand reverses this. The slots' inUse
 * marks and the table's counters must change together, because admission checks read the counters
 * while the slot search reads the marks. The commands of a troop form a doubly linked list headed
 * by the troop's firstCommand. Further helpers write input, targets, destinations and stance into
 * a command.
 */
#include "game/ai/ai_command.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory.h"
#include "game/ai/ai_command_update.h"
#include "game/battle/chara_status.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/unit_manager.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/game_data_table.h"
#include "game/data/person_data.h"

CAiCommandTable* g_pAiCommandTable = nullptr;
// The service pointers start null, so the code here tests each one before calling through it.
SAiServices g_AiServices = {};

namespace {

constexpr u32 kAiHeapTag = 45;
constexpr u32 kAiParamRecordSize = 20;
constexpr u32 kAiParamRowLength = 30;

// Unit-type flags of a troop with troop flag 0x1000, by its person.
u64 UnitTypeFlags(u32 person) {
  switch (person) {
    case 1382: return eACF_UNIT_1382;
    case 1383: return eACF_UNIT_1383;
    case 1384: return eACF_UNIT_1384;
    case 1385: return eACF_UNIT_1385;
    case 1386: return eACF_UNIT_1386;
    case 1387:
    case 1388: return eACF_UNIT_1387;
    case 1389: return eACF_UNIT_1389;
    case 1390:
    case 1395: return eACF_UNIT_1390;
    case 1391:
    case 1392: return eACF_UNIT_1391;
    // Persons 1735 to 1740 share a flag with 1387: 1737 yields eACF_UNIT_1387, while 1393, which
    // has no case, yields 0.
    default: return person >= 1735 && person <= 1740 ? u64{eACF_UNIT_1387} : 0;
  }
}

bool IsNamedUnit(u32 person) { return person < 100 || person == 1439; }

// The parameter kind of a state id: 0-12 themselves, every other id 0.
u32 ParamKindOfState(u32 stateId) { return stateId <= 12 ? stateId : 0; }

// Stops at zero, because an unsigned count that wrapped would make the admission checks refuse
// every later request. CountCommandInUse stops counting at a limit, so releases can outnumber
// counted commands.
void DecrementCount(u32* count) {
  if (*count > 0) --*count;
}

}  // namespace

// ---- input record

void SetInputBits(SAiInputRecord* input, u32 bits, bool latch) {
  input->held |= bits;
  // Latched bits outlast held ones: ClearInputBits empties held outright but removes from latched
  // only the bits in its mask.
  if (latch) input->latched |= bits;
}

void ClearInput(SAiInputRecord* input) {
  input->flags &= ~(SAiInputRecord::kDirectionValid | SAiInputRecord::kRun);
  input->direction.x = input->direction.z = 0.0f;
  input->held = input->latched = 0;
  input->speedMode = 0;
}

// The mask applies to latched alone. With held and latched both 0x5 and mask 0x1, held becomes 0
// and latched becomes 0x4.
void ClearInputBits(SAiInputRecord* input, u32 mask) {
  input->held = 0;
  input->latched &= ~mask;
}

// Stops movement only. Held and latched bits stay, and so does speedMode, which ClearInput would
// also reset.
void ClearInputDirection(SAiInputRecord* input) {
  input->flags &= ~(SAiInputRecord::kDirectionValid | SAiInputRecord::kRun);
  input->direction.x = input->direction.z = 0.0f;
}

void SetInputDirection(SAiInputRecord* input, const orgl::S_FLOAT_VECTOR4& direction, bool run, u32 speedMode) {
  input->direction = direction;
  input->speedMode = speedMode;
  // The old run bit is removed before the argument sets it, so a walk requested after a run does
  // not stay a run.
  input->flags = (input->flags & ~SAiInputRecord::kRun) | (run ? SAiInputRecord::kRun : 0u);
  input->flags |= SAiInputRecord::kDirectionValid;
}

// ---- command

void CAiCommand::SetCommand(u32 code) {
  // Only a real change of code drops the action bits; setting the current code again keeps them.
  if (work.code == code) return;
  work.code = code;
  flags &= ~kAiActionBitsMask;
}

SCharaStats* CAiCommand::GetCharacterStats() const { return character ? &character->m_stats : nullptr; }

namespace {
// Both the visible and the active bit must be set and the not-sorted bit clear. With just one of
// the two set, GetPosition and GetFacing fall back to the ground placement.
bool UsesRenderPlacement(const CCharacter& c) {
  constexpr u64 kPlaced = kCharaStateAVisible | kCharaStateAActive;
  return (c.m_stateA & kPlaced) == kPlaced && (c.m_stateA & kCharaStateANotSorted) == 0;
}
}  // namespace

orgl::S_FLOAT_VECTOR4 CAiCommand::GetPosition() const {
  // Without a character the result is the origin, which a caller cannot tell from a real position
  // there. GetFacing likewise answers with +z.
  if (!character) return {0.0f, 0.0f, 0.0f, 1.0f};
  return UsesRenderPlacement(*character) ? character->m_position : character->m_groundPosition;
}

orgl::S_FLOAT_VECTOR4 CAiCommand::GetFacing() const {
  if (!character) return {0.0f, 0.0f, 1.0f, 0.0f};
  return UsesRenderPlacement(*character) ? character->m_facing : character->m_actionFacing;
}

// The grade's level bonus may be negative (grade 0).
u32 CAiCommand::GetLevelA() const {
  // The sum is signed before clamping, so level 3 with a bonus of -5 gives -2 and then 0.
  return static_cast<u32>(std::clamp<i64>(i64{levelA} + grade.wordB, 0, kAiLevelMax));
}
u32 CAiCommand::GetLevelB() const {
  return static_cast<u32>(std::clamp<i64>(i64{levelB} + grade.wordB, 0, kAiLevelMax));
}

u32 CAiCommand::GetStateCode() const {
  // A troop in order mode 3 decides the result alone; the command's own code counts only in the
  // other modes.
  if (troop && troop->orderMode == 3) return troop->Has(eTF_RETREAT) ? 1 : 2;
  return work.code == 6 ? 1 : 0;
}

COfficer* CAiCommand::GetOfficer() const { return troop ? troop->officer : nullptr; }

// True for the first command of the officer's first troop. The role follows the list: when
// UnlinkCommand removes the head, the next member starts to answer true.
bool CAiCommand::IsGroupLeader() const {
  const COfficer* officer = GetOfficer();
  return officer && officer->firstTroop && officer->firstTroop->firstCommand == this;
}

bool CAiCommand::IsMounted() const {
  // Requires the pointer as well as the state bit, so a caller may follow m_shot.mount after a
  // true result.
  return character && (character->m_stateA & kCharaStateAMounted) && character->m_shot.mount;
}

bool IsCommandCarryingRider(const CAiCommand* command) {
  const CCharacter* c = command ? command->character : nullptr;
  return c && (c->m_stateA & kCharaStateATakesMountHits) && c->m_shot.rider;
}

// Kills members whose render or ground position the predicate reports as restricted. The predicate
// is not called while allHit is true, so it may then be null. The result tells whether the group
// leader was among those hit, even if it was already defeated.
bool KillTroopMembersIn(CTroop* troop, bool allHit, bool (*restricted)(f32 x, f32 z, u32 side)) {
  bool leaderHit = false;
  for (CAiCommand* m = troop->firstCommand; m; m = m->next) {
    CCharacter* c = m->character;
    if (!m->inUse || m->Has(eACF_LEAVING) || !c) continue;
    const bool hit = allHit || restricted(c->m_position.x, c->m_position.z, troop->side) ||
                     restricted(c->m_groundPosition.x, c->m_groundPosition.z, troop->side);
    if (!hit) continue;
    if (!(c->m_stateA & kCharaStateADefeated)) c->Kill(nullptr);
    // The group leader heads its troop's list, so setting allHit here takes down every eligible
    // member after it, wherever they stand.
    if (m->IsGroupLeader()) leaderHit = allHit = true;
  }
  return leaderHit;
}

// ---- table

u32 CAiCommandTable::IndexOf(const CAiCommand* command) const {
  // A pointer outside the array, null included, gives 0xFFFFFFFF, which the asserts in this code
  // use to reject commands of another table.
  if (command < commands || command >= commands + kAiCommandCount) return 0xFFFFFFFFu;
  return static_cast<u32>(command - commands);
}

CAiCommandTable* CreateAiCommandTable(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  return orgl::NewObject<CAiCommandTable>(allocator, kAiHeapTag);
}

void DestroyAiCommandTable(orgl::IMemoryAllocator* allocator, CAiCommandTable* table) {
  if (!table) return;
  orgl::DeleteObject(allocator, table);
}

// Forgets characters and links without releasing them, so anything that needs a proper release has
// to get it beforehand. nextSerial is not restarted, which keeps a link made before the reset from
// matching a later use of the same slot.
void ResetAiCommandTable(CAiCommandTable* table) {
  assert(table);
  for (CAiCommand& c : table->commands) {
    c.flags = 0;
    c.inUse = 0;
    c.character = nullptr;
    c.stallCounter = 0;
    c.previous = c.next = nullptr;
    c.input = SAiInputRecord{};
    c.remote.Reset();
  }
  table->ordinaryCursor = table->ordinaryCount = 0;
  table->kindACount = table->kindBCount = 0;
  table->kindALimit = kAiKindALimit;
  table->kindBLimit = kAiKindBLimit;
  // The budget follows the split-view bit as it stands at the moment of the reset.
  table->budget = (g_BattleGlobals.flags & eBF_SPLIT_VIEW) ? kAiBudgetSplitView : kAiBudget;
}

bool CanTakeKindACommands(const CAiCommandTable* table, u32 n) { return table->kindACount + n <= table->kindALimit; }

bool CanTakeCommands(const CAiCommandTable* table, const CTroop* troop, u32 n, bool allowExtra) {
  assert(table && troop);
  if (troop->Has(kAiTroopKindA)) return CanTakeKindACommands(table, n);
  // A kind B troop is refused here whatever its pool holds. The kind A test comes first, as it
  // does in TakeAiCommand.
  if (troop->Has(kAiTroopKindB)) return false;
  return table->ordinaryCount + n <= table->budget + (allowExtra ? kAiExtraSlots : 0);
}

// Returns a free slot without marking it. The slot becomes occupied only when CountCommandInUse
// runs inside SetupAiCommand, so finish one setup before taking another slot; two takes in a row
// from a kind pool give the same slot.
CAiCommand* TakeAiCommand(CAiCommandTable* table, u64 troopFlags, bool allowExtra) {
  assert(table);
  assert(table->KindBBase() + table->kindBLimit <= kAiCommandCount && "the kind pools lie inside the table");
  if (troopFlags & kAiTroopKindA) {
    for (u32 i = 0; i < table->kindALimit; ++i) {
      CAiCommand* c = table->Get(table->KindABase() + i);
      if (c && !c->inUse) return c;
    }
    return nullptr;
  }
  if (troopFlags & kAiTroopKindB) {
    for (u32 i = 0; i < table->kindBLimit; ++i) {
      CAiCommand* c = table->Get(table->KindBBase() + i);
      if (c && !c->inUse) return c;
    }
    return nullptr;
  }
  // The extra slots widen the searched range for this call only, and the cap keeps the range
  // inside the table.
  const u32 slots = std::min<u32>(table->budget + (allowExtra ? kAiExtraSlots : 0), kAiCommandCount);
  if (slots == 0) return nullptr;
  for (u32 probe = 0; probe < slots; ++probe) {
    // The search resumes after the last slot examined, so a slot just released tends to be reused
    // late. The first modulo also brings back a cursor left by a call with a wider range: with 10
    // slots now, a cursor of 12 starts at index 2.
    const u32 index = table->ordinaryCursor % slots;
    table->ordinaryCursor = (index + 1) % slots;
    if (!table->commands[index].inUse) return &table->commands[index];
  }
  return nullptr;
}

// Adds bits to whatever flags the command holds, so SetupAiCommand clears them first. Member 0 is
// the leader and also becomes the list head, so it has to be set up before the members linked
// behind it.
void SetupCommandFlags(CAiCommand* command, CTroop* troop, u32 memberNumber) {
  u64 f = 0;
  if (memberNumber == 0) {
    f |= eACF_LEADER;
    if (troop->Has(eTF_PLAYER1)) f |= eACF_PLAYER1 | eACF_NAMED;
    if (troop->Has(eTF_PLAYER2)) f |= eACF_PLAYER2 | eACF_NAMED;
    if (troop->Has(eTF_PLAYABLE)) f |= eACF_PLAYER3 | eACF_NAMED;
    if (troop->Has(eTF_PRIORITY)) f |= eACF_PRIORITY;
    if (troop->Has(eTF_LEADER) && AiOfficerHas(troop->officer, eOS_EVENT_29)) f |= eACF_OWN_TROOP_29;
    // Only member 0 gets the kind bits, and CountCommandInUse and ReleaseAiCommand pick their
    // counter by the command's bits, not the troop's.
    if (troop->Has(kAiTroopKindA)) f |= eACF_KIND_A;
    if (troop->Has(kAiTroopKindB)) f |= eACF_KIND_B;
    troop->firstCommand = command;
  }
  // Unit-type and named bits go to every member, unlike the leader bits above.
  if (troop->Has(kAiTroopUnitTypeFlags)) f |= UnitTypeFlags(troop->person);
  if (IsNamedUnit(troop->person)) f |= eACF_NAMED;
  command->flags |= f;
  command->troop = troop;
  command->memberNumber = memberNumber;
  command->person = memberNumber == 0 ? troop->personRecord : troop->memberRecord;
}

namespace {

constexpr u16 kActionHeldOut = 421;
constexpr u16 kActionProxyPose = 1601;
// The substitute stands at the stage prop nearest its search point.
constexpr u32 kSubstitutePropCategory = 14;
constexpr f32 kSubstitutePropRadius = 10000.0f;
constexpr u32 kSubstitutePose = 1;
constexpr u32 kStagePointFirst = 70, kStagePointCount = 4;
constexpr u32 kStagePointOffset = 80, kStagePointStride = 8;
constexpr u32 kPlayerLevel = 19;
// A command copies its troop's effect set only while it holds fewer effects.
constexpr u32 kAiCopiedEffectsBelow = 4;

void RequestCommandAction(CCharacter* c, u16 action) {
  c->RequestAction(action, 0.0f, 0.0f, orgl::S_FLOAT_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
}

u32 LevelWithBias(u8 base, i32 bias) { return static_cast<u32>(std::clamp<i32>(i32{base} + bias, 0, kAiLevelMax)); }

}  // namespace

// Fills a free slot and spawns its character, returning false with the slot still free when no
// character comes. Troop, links and flags are set before the spawn because SpawnCharacter is
// handed the command itself. Counting waits until the spawn has succeeded, so the failure path has
// no counter to correct.
bool SetupAiCommand(CAiCommandTable* table, CAiCommand* command, u32 memberNumber, CTroop* troop,
                    CAiCommand* previous, u32 argumentA, u32 argumentB) {
  assert(!command->inUse && "a command in use is set up again");
  command->forceIndex = kAiForceNone;
  command->character = nullptr;
  command->stallCounter = 0;
  command->flags = 0;
  command->inUse = 0;
  command->remote.Reset();
  command->input.flags &= ~(SAiInputRecord::kDirectionValid | SAiInputRecord::kRun);
  command->input.direction.x = command->input.direction.z = 0.0f;
  command->input.held = 0;
  command->input.speedMode = 0;
  command->lastLife = 0;
  command->rebind = 0;
  command->troop = troop;
  LinkCommand(command, previous);
  command->state = nullptr;
  ResetUnitEffectSet(&command->effects);
  command->effectsFromTroop = 0;
  ResetUnitGrade(&command->grade);
  SetupCommandFlags(command, troop, memberNumber);

  CCharacter* c = g_AiServices.troops ? g_AiServices.troops->SpawnCharacter(command, argumentB, argumentA) : nullptr;
  if (!c) {
    // For member 0 this also takes the command back out of troop->firstCommand, where
    // SetupCommandFlags has just put it.
    UnlinkCommand(command);
    command->flags = 0;
    return false;
  }
  command->character = c;
  c->m_stats.aiCommand = command;
  SetupCharacterStats(command, true);
  // lastLife holds 16 bits, so a life of 70000 is kept as 65535 and a negative one as 0.
  command->lastLife = static_cast<u16>(std::clamp(c->m_stats.life, 0, 0xFFFF));
  if (troop->Has(eTF_STAYS_UNTIL_ATTACK)) RequestCommandAction(c, kActionHeldOut);
  if (command->IsLeader() && troop->Has(eTF_SPECIAL_UNIT)) c->m_stats.flags |= kCharaStatsSpecialUnit;
  if (command->IsGroupLeader() && AiOfficerHas(command->GetOfficer(), eOS_GUARDED)) c->m_stateA |= kCharaStateAGuarded;
  (void)SpawnMount(command, argumentA);

  // Needs the character attached, because it writes that character's parameter words and stance
  // bits and clears its engaged target.
  SetupCommandParams(command);
  CountCommandInUse(table, command);
  const COfficer* officer = command->GetOfficer();
  // Placement overwrites the position and facing the character got when it spawned, so it has to
  // follow the spawn.
  if (officer && (officer->extraBits & kOfficerExtraProxy)) PlaceSubstitute(command);
  return true;
}

namespace {

// Gives the point around which a stand is searched. Outside stages 70 to 73 it is the ground
// position of the character passed in; inside them a missing or short table gives false and leaves
// x and z alone.
bool SubstituteSearchPoint(u32 stage, const CCharacter& first, f32* x, f32* z) {
  if (stage < kStagePointFirst || stage >= kStagePointFirst + kStagePointCount) {
    *x = first.m_groundPosition.x;
    *z = first.m_groundPosition.z;
    return true;
  }
  // The chara-parameter table's header: one (x, z) pair of u16 words for each
  // of the stages 70-73, in units of 100.
  const CDataFile& file = g_CharaParamTable.GetFile();
  // Stage 72 reads at 80 + 2 * 8 = 96, with x at byte 96 and z at byte 100. A stored 15 means
  // 1500.
  const u32 at = kStagePointOffset + (stage - kStagePointFirst) * kStagePointStride;
  if (!file.GetData() || file.GetSize() < at + kStagePointStride) return false;
  u16 px, pz;
  std::memcpy(&px, file.GetData() + at, sizeof px);
  std::memcpy(&pz, file.GetData() + at + 4, sizeof pz);
  *x = static_cast<f32>(px) * 100.0f;
  *z = static_cast<f32>(pz) * 100.0f;
  return true;
}

}  // namespace

// Moves the character to a stand point near the search point. If no usable point is found it stays
// where it spawned, yet the state selection and the pose request still follow. Without an active
// unit of ordinal 0 nothing happens at all.
void PlaceSubstitute(CAiCommand* command) {
  CCharacter* c = command->character;
  if (!c) return;
  const CUnitManager* units = g_pBattleWorld ? g_pBattleWorld->m_unitManager : nullptr;
  const CCharacter* first = units ? units->GetActiveHead() : nullptr;
  while (first && first->m_ordinal != 0) first = first->m_poolNext;
  if (!first) return;
  f32 x = 0.0f, z = 0.0f;
  orgl::S_FLOAT_VECTOR4 point, facing;
  if (SubstituteSearchPoint(g_BattleGlobals.stageId, *first, &x, &z) && g_AiServices.stage &&
      g_AiServices.stage->PropStandPoint(orgl::S_FLOAT_VECTOR4{x, first->m_groundPosition.y, z, 1.0f}, kSubstitutePropCategory,
                                  kSubstitutePropRadius, kSubstitutePose, &point, &facing) &&
      std::isfinite(point.x) && std::isfinite(point.z)) {
    // Both placements are written so that GetPosition and GetFacing agree whichever of the two
    // they choose.
    c->m_position = c->m_groundPosition = orgl::S_FLOAT_VECTOR4{point.x, point.y, point.z, 1.0f};
    c->m_facing = c->m_actionFacing = facing;
    const COfficer* officer = command->GetOfficer();
    // The officer's first troop gets the same coordinates, which keeps its stored position in step
    // with the character.
    if (CTroop* troop = officer ? officer->firstTroop : nullptr) {
      troop->storedX = point.x;
      troop->storedZ = point.z;
    }
  }
  CAiSystem* root = g_pBattleMain ? g_pBattleMain->m_aiRoot : nullptr;
  if (root && root->stateSet) (void)root->stateSet->SelectState(command);
  RequestCommandAction(c, kActionProxyPose);
}

// Derives state, levels, effects and stance from the person record and the troop. Without a person
// record the state is kAiStateNone and the base levels are 0.
void SetupCommandParams(CAiCommand* command) {
  const u8* person = reinterpret_cast<const u8*>(command->person);
  const u8 state = person ? person[28] : kAiStateNone;
  command->stateId = state < kAiStateNone ? state : kAiStateNone;
  command->stateIdStory = person ? person[40] : 0;
  // Enemy level 40 gives 8 - 5 = +3 and level 12 gives 2 - 5 = -3. The cast comes before the
  // subtraction so that low levels turn negative instead of wrapping.
  const i32 bias = static_cast<i32>(g_BattleGlobals.enemyLevel / 5) - 5;
  if (command->IsPlayer()) {
    // A player's level is fixed and takes neither the record's levels nor the enemy-level bias.
    command->levelA = command->levelB = kPlayerLevel;
    ResetUnitGrade(&command->grade);
  } else {
    command->levelA = LevelWithBias(person ? person[29] : 0, bias);
    command->levelB = LevelWithBias(person ? person[30] : 0, bias);
  }
  // The command carries on the effects its troop kept while dormant, unless
  // the troop's set holds 4 or more of them.
  CUnitEffectSet kept;
  if (command->troop) LoadUnitEffectSet(&kept, command->troop->effectSet);
  command->effectsFromTroop = command->troop && CountUnitEffects(&kept) < kAiCopiedEffectsBelow ? 1 : 0;
  if (command->effectsFromTroop) command->effects = kept;
  else ResetUnitEffectSet(&command->effects);
  if (command->troop) command->ResetWorkRecord(command->troop);
  // The stance sets the grade, whose bonus GetLevelA and GetLevelB add in, so it must come before
  // the records are bound. It also raises rebind, which is dropped below because the binding has
  // just been done.
  SetCommandStanceFromTroop(command);
  BindCommandParams(command);
  command->rebind = 0;
}

// Replaces the command's state for a large character in game mode 3 and tells whether it did.
// Progress bit 0 or a model of category 15 prevents the change; a missing game-data service or
// missing model parameters does not.
bool TakeFieldMountState(CAiCommand* command) {
  constexpr u32 kFieldEvaderState = 39;
  constexpr u8 kModelKindKeptMount = 15;
  const CCharacter* c = command->character;
  if (g_BattleGlobals.gameMode != 3 || !c || !(c->m_kindFlags & kCharaKindLarge)) return false;
  if (g_AiServices.gameData && g_AiServices.gameData->ProgressBit(0)) return false;
  const ModelSetParams* model = c->m_bodyVisual.modelParams;
  if (model && model->category == kModelKindKeptMount) return false;
  command->SetStateId(kFieldEvaderState);
  return true;
}

void CountCommandInUse(CAiCommandTable* table, CAiCommand* command) {
  assert(table->IndexOf(command) != 0xFFFFFFFFu && "a command of another table");
  assert(!command->inUse && "a command is counted once");
  command->inUse = 1;
  // Each use of a slot gets a new serial, which lets GetLinkedCharacter notice that a slot has
  // changed hands.
  command->serial = table->nextSerial++;
  if (command->Has(eACF_KIND_A)) {
    // The counters stop at their limits while inUse is set regardless, so a full counter can stand
    // below the number of marked slots.
    if (table->kindACount < table->kindALimit) ++table->kindACount;
  } else if (command->Has(eACF_KIND_B)) {
    if (table->kindBCount < table->kindBLimit) ++table->kindBCount;
  } else if (table->ordinaryCount < table->budget + kAiExtraSlots) {
    ++table->ordinaryCount;
  }
}

// Appends only: next is set to null, so previous must be the tail. Linking behind a middle member
// would cut the later ones off the forward chain.
void LinkCommand(CAiCommand* command, CAiCommand* previous) {
  assert(command && command != previous);
  if (previous) previous->next = command;
  command->previous = previous;
  command->next = nullptr;
}

void UnlinkCommand(CAiCommand* command) {
  if (command->previous) command->previous->next = command->next;
  if (command->next) command->next->previous = command->previous;
  // Uses command->troop to hand the head to the next member, so the troop must still be the old
  // one when this runs.
  if (command->troop && command->troop->firstCommand == command) command->troop->firstCommand = command->next;
  command->previous = command->next = nullptr;
}

// Takes a command out of use. The flags must survive until the counter has been chosen by the kind
// bits, and the drop of items comes before the character is removed.
void ReleaseAiCommand(CAiCommandTable* table, CAiCommand* command, u32 despawnMode, u32 /*argument*/) {
  assert(table && table->IndexOf(command) != 0xFFFFFFFFu && "a command of another table");
  // A spawn group's own command gives its group up, unless the group's
  // release is what lets it go.
  if (command->Has(eACF_KIND_A) && !command->Has(eACF_GROUP_RELEASED)) DetachSpawnGroupOfCommand(g_pSpawnGroups, command);
  // A rider's mount goes back to the spawn groups.
  ReleaseCommandMount(command);
  if (command->Has(eACF_DROP_PENDING)) (void)DropCommandItems(command);
  RemoveCommandCharacter(command, despawnMode, 0);
  command->flags &= ~eACF_UNKNOWN_BIT34;
  UnlinkCommand(command);
  ResetUnitEffectSet(&command->effects);
  command->effectsFromTroop = 0;
  ResetUnitGrade(&command->grade);
  // A command that was never counted leaves the counters alone.
  if (command->inUse) {
    if (command->Has(eACF_KIND_A)) DecrementCount(&table->kindACount);
    else if (command->Has(eACF_KIND_B)) DecrementCount(&table->kindBCount);
    else DecrementCount(&table->ordinaryCount);
  }
  command->flags = 0;
  command->inUse = 0;
  command->work.destinationPoint = {0.0f, 0.0f, 0.0f, 0.0f};
  command->remoteAction = 0;
  command->lastLife = 0;
  command->remote.Reset();
  command->linked = nullptr;
  command->linkedSerial = 0;
  command->rosterMount = 0;
}

// Returns null once the linked slot has been released or reused. A link made at serial 7 fails if
// the slot is now in use with serial 12, so the new occupant is not mistaken for the old one.
CCharacter* GetLinkedCharacter(const CAiCommand* command) {
  const CAiCommand* linked = command ? command->linked : nullptr;
  if (!linked || !linked->inUse || linked->serial != command->linkedSerial) return nullptr;
  return linked->character;
}

f32 GetSeparationPriority(const CAiCommand* command) {
  return std::min(command->work.playerDistanceSq[0], command->work.playerDistanceSq[1]);
}

// ---- parameters

const u8* GetAiParamRecord(u32 stateId, u32 level) {
  // Returns a pointer into the table's own data, not a copy, so it is good only while that data
  // stays loaded. Null means an unloaded table, a level above the maximum or a file too short for
  // the record.
  const CDataFile& file = g_AiParamTable.GetFile(0);
  if (!file.IsLoaded() || level > kAiLevelMax) return nullptr;
  // Each kind has 30 rows of 20 bytes. State 2 at level 19 lies at (2 * 30 + 19) * 20 = 1580;
  // state 39 falls back to kind 0 and lies at 380.
  const u64 offset = (u64{ParamKindOfState(stateId)} * kAiParamRowLength + level) * kAiParamRecordSize;
  if (offset + kAiParamRecordSize > file.GetSize()) return nullptr;
  return file.GetData() + offset;
}

// Looks up both records for the current state and levels, so it must run again whenever the state
// or grade changes. If record B is missing, the character's two words keep their earlier values.
void BindCommandParams(CAiCommand* command) {
  const u32 state = command->stateId >= kAiStateNone ? 0 : command->stateId;
  command->paramA = GetAiParamRecord(state, command->GetLevelA());
  command->paramB = GetAiParamRecord(state, command->GetLevelB());
  if (command->paramB && command->character) {
    // The byte is scaled by ten: 12 becomes 120, and the largest, 255, becomes 2550, which fits
    // the u16.
    command->character->m_stats.aiParamWords[0] = static_cast<u16>(command->paramB[13] * 10);
    command->character->m_stats.aiParamWords[1] = static_cast<u16>(command->paramB[11] * 10);
  }
}

// Reads one of three radii per kind. A zero result also covers a bad range, a kind above 21 and
// missing data.
f32 GetRangeRadius(const CAiCommand* command, u32 range) {
  if (range > 2) return 0.0f;
  u32 kind;
  if (command->IsMounted()) {
    const bool guarded = (command->flags & eACF_GUARDED) != 0;
    // A mount replaces the state id as the key. Unguarded 1383 and 1382 units have rows of their
    // own, and other riders use row 12.
    kind = (command->Has(eACF_UNIT_1383) && !guarded) ? 21 : (command->Has(eACF_UNIT_1382) && !guarded) ? 20 : 12;
  } else {
    kind = command->stateId == 39 ? 5 : command->stateId;
  }
  if (kind > 21) return 0.0f;
  const CDataFile& file = g_AiParamTable.GetFile(1);
  // State 39 on foot uses kind 5, so its range 1 lies at (5 * 3 + 1) * 4 = 64.
  const u64 offset = (u64{kind} * 3 + range) * 4;
  if (!file.IsLoaded() || offset + 4 > file.GetSize()) return 0.0f;
  u32 value;
  std::memcpy(&value, file.GetData() + offset, sizeof value);
  return static_cast<f32>(value);
}

void SetRankFlags(CAiCommand* command) {
  if (!command->character) return;
  const COfficer* officer = command->GetOfficer();
  u64& f = command->character->m_stats.flags;
  // Both bits are cleared first, so an officer who loses a status also loses its effect on the
  // character.
  f &= ~(kCharaStatsThirdFloor | kCharaStatsNoDefeat);
  const bool enemySide = command->troop && command->troop->side != 0;
  // The commander status counts only for a side other than 0, while event 24 counts on either
  // side.
  if ((AiOfficerHas(officer, eOS_COMMANDER) && enemySide) || AiOfficerHas(officer, eOS_EVENT_24)) f |= kCharaStatsThirdFloor;
  if (AiOfficerHas(officer, eOS_EVENT_25)) f |= kCharaStatsNoDefeat;
}

// Refreshes the rank flags of the officer's characters. Troops not yet spawned are skipped and the
// mark is dropped all the same, so this pass does nothing for characters that appear later.
void FlushOfficerDirty(COfficer* officer) {
  if (!officer || !officer->dirty) return;
  for (CTroop* t = officer->firstTroop; t; t = t->next) {
    if (!t->IsInUse() || !t->IsSpawned()) continue;
    for (CAiCommand* c = t->firstCommand; c; c = c->next)
      if (c->character) SetRankFlags(c);
  }
  officer->dirty = 0;
}

u32 CountAttackers(const CAiCommandTable* table, const CAiCommand* command, bool leadersOnly) {
  // A command without a troop is given side 2, so attackers of side 0 and side 1 both count.
  const u32 side = command->troop ? command->troop->side : 2;
  u32 n = 0;
  for (const CAiCommand& c : table->commands) {
    if (!c.inUse || c.work.target != command || c.work.code != 2 || !c.troop || c.troop->side == side) continue;
    // Counts only member 0 of troops that lack eTF_LEADER.
    if (leadersOnly && (!c.IsLeader() || c.troop->Has(eTF_LEADER))) continue;
    ++n;
  }
  return n;
}

// Moves a command to the tail of another troop and returns its former follower, so a caller
// walking the old list can go on. The command's flags are kept as they were.
CAiCommand* MoveCommandToTroop(CAiCommand* command, CTroop* newTroop, CTroop* oldTroop) {
  assert(command && newTroop);
  // Read before UnlinkCommand, which sets next to null. The troop in turn changes only after the
  // unlinking, which needs the old one to repair its head.
  CAiCommand* former = command->next;
  UnlinkCommand(command);
  if (oldTroop && oldTroop->memberCount > 0) --oldTroop->memberCount;
  CAiCommand* last = newTroop->firstCommand;
  while (last && last->next) last = last->next;
  command->troop = newTroop;
  if (last) LinkCommand(command, last);
  else newTroop->firstCommand = command;
  ++newTroop->memberCount;
  // With a capacity of 5, the member that raises the count to 6 is still numbered 5.
  command->memberNumber = std::min(newTroop->memberCapacity, newTroop->memberCount);
  // The route cells' unit counts follow once the cell counters exist.
  return former;
}

// Only member 0 of an eTF_LEADER troop answers for the officer; any other command gets
// kOfficerStagePointNone.
u32 GetCommandStagePoint(const CAiCommand* command) {
  const COfficer* officer = command->GetOfficer();
  if (!officer || !command->IsLeader() || !command->troop->Has(eTF_LEADER)) return kOfficerStagePointNone;
  return officer->stagePoint;
}

// Returns the first command in table order that belongs to another side, has code 2 and shares the
// caller's route cell.
CAiCommand* FindJoinableCommand(const CAiCommandTable* table, const CAiCommand* command) {
  const CTroop* own = command ? command->troop : nullptr;
  if (!table || !own) return nullptr;
  for (const CAiCommand& c : table->commands) {
    if (!c.inUse || c.Has(eACF_LEAVING) || c.work.code != 2 || !c.troop) continue;
    const CTroop& t = *c.troop;
    if (t.Has(eTF_STAYS_UNTIL_ATTACK) || t.side == own->side) continue;
    if (t.routeCell[0] != own->routeCell[0] || t.routeCell[1] != own->routeCell[1]) continue;
    if (c.Has(eACF_PRIORITY) && c.work.target && c.work.target->IsPlayer()) continue;
    // Kept last because it scans the whole table for each candidate. A candidate with two
    // attackers is still accepted, one with three is not.
    if (CountAttackers(table, &c, false) >= 3) continue;
    return const_cast<CAiCommand*>(&c);
  }
  return nullptr;
}

// The work record and the character each hold the target, so change it through this function and
// ClearCharacterTarget to keep them in agreement.
void SetCharacterTarget(CAiCommand* command, CAiCommand* target) {
  command->work.target = target;
  if (command->character) (void)command->character->SetEngagedTarget(target);
}

void ClearCharacterTarget(CAiCommand* command) {
  command->work.target = nullptr;
  if (command->character) command->character->ClearEngagedTarget();
}

namespace {
bool SetDestinationOnGrid(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point, bool snap) {
  const CRouteGrid* grid = GetAiRouteGrid();
  // On failure, including a NaN coordinate, the previous destination stays untouched.
  if (!command || !grid || std::isnan(point.x) || std::isnan(point.z)) return false;
  orgl::S_FLOAT_VECTOR4 p{point.x, point.y, point.z, 1.0f};
  if (snap) {
    grid->GetGroundPoint(point.x, point.z, &p);
    // Only the height comes from the grid; the requested x and z are put back.
    p.x = point.x;
    p.z = point.z;
    p.w = 1.0f;
  }
  // The point and the two-element destination describe the same place and have to be written
  // together.
  command->work.destinationPoint = p;
  command->work.destination[0] = p.x;
  command->work.destination[1] = p.z;
  return true;
}
}  // namespace

bool SetDestinationPoint(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point) {
  return SetDestinationOnGrid(command, point, false);
}

bool SetDestinationPointSnapped(CAiCommand* command, const orgl::S_FLOAT_VECTOR4& point) {
  return SetDestinationOnGrid(command, point, true);
}

void RemoveCommandCharacter(CAiCommand* command, u32 keepState, u32 /*argument*/) {
  CCharacter* character = command->character;
  if (!character) return;
  // The character never keeps pointing at a command that let it go.
  if (character->m_stats.aiCommand == command) character->m_stats.aiCommand = nullptr;
  if (g_AiServices.troops) g_AiServices.troops->RemoveCharacter(character, keepState);
  // The pointer is dropped even when no troop service was there to remove the character.
  command->character = nullptr;
}

bool IsCommandLeaderTroopOnField(const CAiCommand* command) {
  return command && command->IsLeader() && command->troop && IsLeaderTroopOnField(command->troop);
}

void SetCommandDestinationPoint(CAiCommand* command, f32 x, f32 y, f32 z, bool snapped) {
  if (!GetBattleRouteGrid()) return;
  orgl::S_FLOAT_VECTOR4 point{x, y, z, 1.0f};
  // The snapped point is used whole, so x and z may move too, whereas SetDestinationPointSnapped
  // keeps them.
  if (snapped) SnapPointToRoute(&point);
  command->work.destinationPoint = point;
  command->work.destination[0] = point.x;
  command->work.destination[1] = point.z;
}

CAiCommand* GetDefeatingPlayerCommand(const CAiCommand* command) {
  if (!command->Has(eACF_BY_PLAYER1 | eACF_BY_PLAYER2) || !g_pForceTable) return nullptr;
  // Player 1 takes precedence when both bits are set.
  const CForce* force = g_pForceTable->playerForces[command->Has(eACF_BY_PLAYER1) ? 0 : 1];
  return force ? force->leaderCommand : nullptr;
}

// Returns the work record to code 0 with the troop's destination, if it has one. It reaches beyond
// the record, because clearing the target also disengages the character.
void CAiCommand::ResetWorkRecord(const CTroop* troop) {
  SAiWorkRecord& w = work;
  if (troop && HasDestinationPoint(troop)) {
    orgl::S_FLOAT_VECTOR4 g{troop->destX, 0.0f, troop->destZ, 1.0f};
    // The grid supplies the ground height; without a grid it stays 0.
    if (const CRouteGrid* grid = GetAiRouteGrid()) grid->GetGroundPoint(troop->destX, troop->destZ, &g);
    w.destinationPoint = g;
    w.destination[0] = troop->destX;
    w.destination[1] = troop->destZ;
  } else {
    w.destinationPoint = {0.0f, 0.0f, 0.0f, 1.0f};
    w.destination[0] = w.destination[1] = 0.0f;
  }
  w.waypoint[0] = w.waypoint[1] = 0.0f;
  w.route = RouteState{};
  ClearCharacterTarget(this);
  w.code = 0;
  w.rangeMode = 3;
  // With one player, entry 0 starts from the troop's distance and entry 1 is marked unmeasured.
  for (u32 p = 0; p < 2; ++p)
    w.playerDistanceSq[p] = troop && p < g_BattleGlobals.playerCount ? troop->playerDistance : kAiDistanceUnmeasured;
  w.countdown = w.elapsed = w.classTimer = 0.0f;
  w.forceIndex = kAiForceNone;
  w.forceOrderTime = 0.0f;
}

// Goes further than ResetWorkRecord by also clearing the blocked and stall counters, the second
// countdown and a queued action, for which -1 means none.
void CAiCommand::Reset() {
  ResetWorkRecord(troop);
  work.blockedCounter = 0;
  work.countdown2 = 0.0f;
  stallCounter = 0;
  queuedActionId = -1;
  queuedActionDelay = 0.0f;
}

// Recomputes the grade and the three stance bits from scratch. A player gets a reset grade and
// returns early, without asking for a rebind.
void SetCommandStance(CAiCommand* command, u32 stanceKind, i32 stanceValue, f32 weight) {
  constexpr u64 kStanceFlagA = kCharaStatsGradeMid, kStanceFlagB = kCharaStatsGradeHigh, kStanceBit34 = u64{1} << 34;
  constexpr u64 kCommandStanceSet = u64{1} << 57;
  SCharaStats* stats = command->GetCharacterStats();
  if (stats) stats->flags &= ~(kStanceFlagA | kStanceFlagB | kStanceBit34);
  command->flags |= kCommandStanceSet;
  if (command->IsPlayer()) {
    ResetUnitGrade(&command->grade);
    if (stats) stats->flags |= kStanceBit34;
    return;
  }
  const u32 grade = static_cast<u32>(static_cast<i32>(stanceKind) + stanceValue);
  SetUnitGrade(&command->grade, grade, command->Has(eACF_PRIORITY) && command->IsLeader(), command->character, weight);
  if (stats) {
    // A value of -1 sets both bits, 2 sets only the first, and 0 or 1 sets neither.
    if (stanceValue < 0 || stanceValue > 0x1FFFF) stats->flags |= kStanceFlagA | kStanceFlagB;
    else if (stanceValue >= 2) stats->flags |= kStanceFlagA;
    if (stanceKind > 1 || (command->troop && command->troop->rank < 2)) stats->flags |= kStanceBit34;
  }
  // The new grade can shift the effective levels, so the bound records may be out of date until
  // BindCommandParams runs again.
  command->rebind = 1;
}

void SetCommandStanceFromTroop(CAiCommand* command) {
  const CTroop* troop = command->troop;
  if (!troop || command->IsPlayer()) return;
  const f32 weight = troop->ground == 0 ? 1.0f : troop->groundFactor;
  // Members other than the leader use 1: with strength class 1 and behaviour 3 the leader's grade
  // is 4 and a member's is 2.
  const i32 value = command->IsLeader() ? static_cast<i32>(troop->behaviour) : 1;
  SetCommandStance(command, troop->strengthClass, value, weight);
}

// Applies the troop's current stance to the commands in use of a spawned troop without player
// bits.
void ApplyTroopStance(CTroop* troop) {
  if (!troop || !troop->IsSpawned() || troop->Has(kTroopPlayerBits)) return;
  for (CAiCommand* c = troop->firstCommand; c; c = c->next) {
    if (c->troop != troop || !c->inUse) continue;
    // A leader without a character is passed over, while another member without one still gets its
    // grade.
    if (c->IsLeader() && !c->character) continue;
    SetCommandStanceFromTroop(c);
  }
}
