/*
 * Runs the battle AI once a frame and decides which troops exist as characters. UpdateAiSystem
 * first scores the active troops by distance to the players, sorts them and spawns or despawns
 * them within a command budget. It then lets officers think within a time budget, lets at most one
 * troop think, steps officers, troops and forces, and finally may add one reinforcement troop. The
 * root object owns the two schedulers, the sort array and the state set, so InitAiSystem has to
 * succeed before the first update. Flags, timers and troop counts are shared with the rest of the
 * battle through g_BattleGlobals.
 */
#include "game/ai/ai_system.h"

#include "game/ai/ai_state_set.h"

#include <algorithm>
#include <cmath>
#include <cassert>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/utility.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_officer.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_situation.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/stage/route_grid.h"

// A squared distance, compared with squared distances so that no square root is needed.
// UpdateAiSystem sets it again on each frame that isn't held; in mode 0 it stays at the near
// value.
f32 g_AiActivityRadiusSq = kAiRadiusSqNear;

namespace {

constexpr u32 kAiSystemTag = 45;
constexpr u64 kTroopScoreSkip = 0x70006;
constexpr u64 kTroopPriorityExclude = 0x270000;
constexpr u64 kTroopGeneralExclude = 0x27000e;
// Places for named troops in one activation pass. Person 52 takes two of them, so the tally can
// end one above this limit.
constexpr u32 kNamedLimit = 5;

bool IsMode(u32 mode) { return g_BattleGlobals.gameMode == mode; }

template <typename T>
T* NewPart(orgl::IMemoryAllocator* allocator) {
  return orgl::NewObject<T>(allocator, kAiSystemTag);
}

// The distance of a command to the player the activation measures against.
f32 CommandPlayerDistance(const CAiCommand& c) {
  // Online, each machine measures against its own player. Offline, the nearer of the two players
  // counts. The index is clamped to 1 because the array is read as two slots.
  if (g_BattleGlobals.flags & eBF_ONLINE)
    return c.work.playerDistanceSq[std::min<u32>(g_BattleGlobals.localPlayer, 1)];
  return std::min(c.work.playerDistanceSq[0], c.work.playerDistanceSq[1]);
}

bool IsNamedTroop(const CTroop* t) { return t->person < 100 || t->person == 1439; }

bool IsEventFlagged(const CTroop* t) { return t->Has(eTF_LEADER) && t->officer && t->officer->tagBits != 0; }

// Story battles weigh troops by their officer's progress role and person.
f32 StoryWeight(const COfficer* o, f32 key) {
  if (!o) return key;
  const i32 entry = static_cast<i32>(o->word224);
  // The cast to unsigned lets one comparison reject negative entries too: -1 becomes a huge number
  // and fails the test against 128.
  if (o->word228 != 3 && static_cast<u32>(entry) < 128) {
    const bool flagged = g_AiServices.gameData && g_AiServices.gameData->ProgressEntryFlag(static_cast<u32>(entry));
    return flagged ? 0.0f : key * 0.001f;
  }
  if (o->extraBits & kOfficerExtraPinned) return key * 0.0001f;
  if (o->person < 100 || o->person == 1439) return key * 0.1f;
  const u32 v = o->voiceKind;
  if ((v >= 1 && v <= 5) || (v >= 8 && v <= 18)) return key * 0.5f;
  if (v == 6) return key * 0.8f;
  return key;
}

// Queues a troop for ApplyTroopActivation. The entry borrows the pointer and doesn't own the
// troop. A troop that doesn't fit is neither spawned nor despawned by the budget pass, and its
// members aren't counted there.
bool Append(CAiSystem* root, f32 key, CTroop* troop) {
  orgl::S_SORT_ARRAY* list = root->activation;
  if (!list || list->count >= list->capacity) return false;  // dropped for this frame
  orgl::S_SORT_ENTRY& e = list->entries[list->count++];
  e.key = key;
  e.kind = 0;
  e.pointer = troop;
  return true;
}

f32 TroopX(const CTroop* t) { return t->IsSpawned() ? t->liveX : t->storedX; }
f32 TroopZ(const CTroop* t) { return t->IsSpawned() ? t->liveZ : t->storedZ; }

// On the field (game mode 3) a troop whose leader character is a mount is
// held where it is while progress bit 0 is set.
bool IsFieldMountHeld(const CTroop* troop) {
  if (!IsMode(3) || !g_AiServices.gameData || !g_AiServices.gameData->ProgressBit(0)) return false;
  const CCharacter* c = troop->firstCommand ? troop->firstCommand->character : nullptr;
  return c && (c->m_kindFlags & kCharaKindLarge);
}

// On the field (game mode 3) only the area that player 1's force leader
// stands in is alive: the officer's first troop stands in another one.
bool IsInOtherFieldArea(const CTroop* troop) {
  // When the stage, the force table or either troop is unavailable, the answer is false, so the
  // troop is treated as standing in the player's area and is kept.
  if (!IsMode(3) || !g_AiServices.stage || !g_pForceTable) return false;
  const CTroop* own = troop->officer ? troop->officer->firstTroop : nullptr;
  const CForce* force = g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[0]);
  const CTroop* player = force && force->leader ? force->leader->firstTroop : nullptr;
  if (!own || !player) return false;
  return g_AiServices.stage->FieldAreaAt(TroopX(own), TroopZ(own)) !=
         g_AiServices.stage->FieldAreaAt(TroopX(player), TroopZ(player));
}

// Writes the distances that CommandPlayerDistance reads, so it has to run before troops are
// scored. One slot is filled per player, from that player's leader command.
void MeasurePlayers() {
  CAiCommandTable* table = g_pAiCommandTable;
  if (!table || !g_pForceTable) return;
  // Covers the command budget plus the extra slots, capped at the table size so that the loop
  // can't run past the array.
  const u32 measured = std::min<u32>(table->budget + kAiExtraSlots, kAiCommandCount);
  const u32 players = std::min<u32>(g_BattleGlobals.playerCount, 2);
  for (u32 p = 0; p < players; ++p) {
    const CForce* force = g_pForceTable->playerForces[p];
    const CAiCommand* lead = force ? force->leaderCommand : nullptr;
    if (!lead || !lead->inUse) continue;
    const orgl::S_FLOAT_VECTOR4 at = lead->GetPosition();
    for (u32 i = 0; i < measured; ++i) {
      CAiCommand& c = table->commands[i];
      if (!c.inUse) continue;
      // The unmeasured value is also the starting value of the minimum searches, so a command
      // without a character doesn't pass for a near one.
      if (!force->IsActive() || !c.character) {
        c.work.playerDistanceSq[p] = kAiDistanceUnmeasured;
        continue;
      }
      const orgl::S_FLOAT_VECTOR4 pos = c.GetPosition();
      const f32 dx = pos.x - at.x, dz = pos.z - at.z;
      c.work.playerDistanceSq[p] = dx * dx + dz * dz;
    }
  }
}

// The squared distance of a dormant troop's stored position to the nearest player.
void RecomputeDormantDistance(CTroop* troop) {
  f32 best = kAiDistanceUnmeasured;
  const u32 players = std::min<u32>(g_BattleGlobals.playerCount, 2);
  for (u32 p = 0; g_pForceTable && p < players; ++p) {
    const CForce* force = g_pForceTable->playerForces[p];
    const CAiCommand* lead = force ? force->leaderCommand : nullptr;
    if (!lead || !lead->inUse || !force->IsActive()) continue;
    const orgl::S_FLOAT_VECTOR4 at = lead->GetPosition();
    const f32 dx = troop->storedX - at.x, dz = troop->storedZ - at.z;
    best = std::min(best, dx * dx + dz * dz);
  }
  troop->playerDistance = best;
}

// Gives one troop its decision. Load comes first so that the scheduler already points at this
// troop when the service and the move decision run.
void ThinkTroop(CAiTroopScheduler* scheduler, CTroop* troop) {
  scheduler->Load(troop);
  if (g_AiServices.troops) g_AiServices.troops->ThinkTroop(troop);
  DecideTroopMove(STroopContext::Of(troop));
  troop->decisionStamp = g_BattleGlobals.elapsedFrames;
  // A deferred decision only clears its flag here and leaves moveStamp at its earlier time; an
  // ordinary one renews both stamps.
  if (troop->Has(eTF_DECISION_DEFERRED))
    troop->flags &= ~eTF_DECISION_DEFERRED;
  else troop->moveStamp = g_BattleGlobals.elapsedFrames;
  troop->flags &= ~eTF_MOVE_DEFERRED;
}

// A force of a player slot that this machine drives (online: the local
// player's only).
bool IsForceDrivenHere(u32 force) {
  // Offline both players' forces match. Online with localPlayer 1, only forceOfPlayer[1] does, so
  // the other player's leader isn't driven on this machine.
  const SBattleGlobals& g = g_BattleGlobals;
  const bool online = (g.flags & eBF_ONLINE) != 0;
  for (u32 p = 0; p < std::min<u32>(g.playerCount, 2); ++p)
    if ((!online || p == g.localPlayer) && g.forceOfPlayer[p] == force) return true;
  return false;
}

// The leader officer of a player's force: thought and stepped with its own
// troop while the battle keeps the players' AI (bit 6); otherwise only its
// troop's record follows the leader.
void StepPlayerForceLeader(CAiSystem* root, CForce* force, f32 step) {
  COfficer* o = force->leader;
  CTroop* t = o ? o->firstTroop : nullptr;
  if (!t || t->Has(eTF_LOST)) return;
  // A spawned troop needs a leader character that is active and sorted before it is stepped. A
  // dormant troop has no character to test and goes on from its stored data.
  if (t->IsSpawned()) {
    const CCharacter* c = t->firstCommand ? t->firstCommand->character : nullptr;
    if (!c || !(c->m_stateA & kCharaStateAActive) || (c->m_stateA & kCharaStateANotSorted)) return;
  }
  const STroopContext context = STroopContext::Of(t);
  root->troops->Load(t);
  // With the players' AI kept, the officer thinks before the troop order is decided, and the
  // officer is stepped last. This branch returns early because StepTroopMove below is for the case
  // without decisions.
  if (g_BattleGlobals.flags & eBF_KEEP_B) {
    ThinkOfficer(root->officers, o);
    DecideTroopOrder(context);
    if (t->IsSpawned() && t->firstCommand && root->stateSet)
      (void)root->stateSet->ThinkCommand(t->firstCommand, root->troops);
    StepOfficer(root->officers, o, step);
    return;
  }
  UpdateTroopNarrowFlag(t);
  StepTroopMove(context, GetAiRouteGrid());
}

}  // namespace

// Points the three troop roles at the same troop and takes the officer from it. Passing null
// clears all four pointers.
void CAiTroopScheduler::Load(CTroop* t) {
  troop = strength = order = t;
  officer = t ? t->officer : nullptr;
}

// ---- creation

CAiSystem* CreateAiSystem(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  CAiSystem* root = NewPart<CAiSystem>(allocator);
  if (!root) return nullptr;
  // A failed setup leaves the parts built so far attached to the root, so the destroy call
  // releases them together with it.
  if (!InitAiSystem(root, allocator)) {
    DestroyAiSystem(allocator, root);
    return nullptr;
  }
  return root;
}

// Expects a root whose parts are still null. On failure it returns false without undoing anything;
// the caller then has to call DestroyAiSystem.
bool InitAiSystem(CAiSystem* root, orgl::IMemoryAllocator* allocator) {
  assert(root && allocator);
  assert(!root->officers && !root->troops && !root->stateSet && "the AI system is set up once");
  root->allocator = allocator;
  root->officers = NewPart<CAiOfficerScheduler>(allocator);
  if (!root->officers) return false;
  root->troops = NewPart<CAiTroopScheduler>(allocator);
  if (!root->troops) return false;
  root->activation = CreateSortArray(allocator, kAiActivationCapacity);
  if (!root->activation) return false;
  root->stateSet = CreateAiStateSet(allocator);
  if (!root->stateSet) return false;
  g_AiActivityRadiusSq = g_BattleGlobals.gameMode != 0 ? kAiRadiusSqFar : kAiRadiusSqNear;
  return true;
}

// Needs the allocator the parts were created with. The root goes last because the pointers to the
// other parts are read from it. A null root is accepted.
void DestroyAiSystem(orgl::IMemoryAllocator* allocator, CAiSystem* root) {
  if (!root) return;
  DestroyAiStateSet(allocator, root->stateSet);
  if (root->activation) DestroySortArray(allocator, root->activation);
  if (root->troops) orgl::DeleteObject(allocator, root->troops);
  if (root->officers) orgl::DeleteObject(allocator, root->officers);
  orgl::DeleteObject(allocator, root);
}

// ---- frame

bool IsBattleHeldForAi() { return g_AiServices.troops && g_AiServices.troops->IsEventSystemHeld(); }

void UpdateAiSystem(CAiSystem* root, f32 step) {
  assert(root && root->officers && root->troops && "InitAiSystem runs before the first update");
  // Counted before the hold checks, so held frames are included.
  ++root->updates;
  if (g_BattleGlobals.flags & eBF_AI_HOLD) return;
  if (g_AiServices.hud && g_AiServices.hud->IsHudPanelBusy()) return;
  g_AiActivityRadiusSq = kAiRadiusSqNear;
  // Outside mode 0 the far radius applies, unless the local player's leader troop stands in a
  // narrow cell.
  if (!IsMode(0) && g_pForceTable) {
    const u32 player = std::min<u32>(g_BattleGlobals.localPlayer, 1);
    const CForce* force = g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[player]);
    const bool narrow = force && force->leaderTroop && force->leaderTroop->Has(eTF_NARROW_CELL);
    g_AiActivityRadiusSq = narrow ? kAiRadiusSqNear : kAiRadiusSqFar;
  }
  // Activation runs first so that the thinking and stepping below work with the troops spawned
  // this frame. Reinforcements come last and are first scored on the next update.
  UpdateTroopActivation(root);
  UpdateOfficerScheduler(root->officers);
  UpdateTroopScheduler(root->troops);
  if (root->stateSet) root->stateSet->ThinkPass(root->troops);
  StepAiSystem(root, step);
  UpdateReinforcements(root);
}

namespace {

constexpr u64 kReinforcementBarred = eBF_DECIDED | eBF_AI_HOLD | eBF_REQUEST;
// In tenths of the timers' unit: 20 means a timer value of 2.0, and 40 means 4.0.
constexpr u32 kSideZeroIntervalMin = 20, kSideZeroIntervalMax = 40, kSideOneInterval = 20;

// Sets a new troop up behind the officer's last troop at (x, z) facing
// `heading` and counts it in its cell.
void SetUpReinforcementTroop(COfficer* o, CTroop* t, f32 x, f32 z, f32 heading) {
  // n ends as the number of troops the officer already has, which is also the index of the new
  // one. With three troops n is 3, and the new troop is linked behind the third.
  u32 n = 1;
  CTroop* last = o->firstTroop;
  for (; last && last->next; last = last->next) ++n;
  if (!last) n = 0;  // an officer without troops: this one leads
  o->troopCount = n;
  SetupTroop(g_pTroopTable, t, n, o, last,
             GetTroopPersonId(o->person, o->side, o->rank, o->troopKind, n, n + 1), false);
  CRouteGrid* grid = GetAiRouteGrid();
  // The troop leaves its cell before its position changes and joins the new cell afterwards. In
  // another order the cell counts would no longer match the troops' positions.
  RemoveTroopFromItsCell(grid, t);
  ResetTroopPlacement(t, x, z, heading, AiOfficerHas(o, kOfficerPlayerBits));
  AddTroopToItsCell(grid, t);
  if (t->IsActive()) AddToActiveList(g_pTroopTable, t);
}

// The heading from (x, z) toward the centre of the route-grid area under
// it; the officer's first troop's heading without an area or on its centre.
f32 ReinforcementHeading(const COfficer* o, f32 x, f32 z) {
  const f32 fallback = o->firstTroop ? o->firstTroop->heading : 0.0f;
  const CRouteGrid* grid = GetAiRouteGrid();
  const RouteCell* cell = grid ? grid->GetCellAtPosition(x, z) : nullptr;
  const RouteArea* area = cell ? grid->GetArea(cell->area) : nullptr;
  if (!area) return fallback;
  // Sub-areas are 1000 units wide, so subX 3 has its centre at 3500. In atan2(dx, dz) a heading of
  // 0 points along +z and a quarter turn along +x.
  const f32 dx = static_cast<f32>(area->subX) * 1000.0f + 500.0f - x;
  const f32 dz = static_cast<f32>(area->subY) * 1000.0f + 500.0f - z;
  if (dx == 0.0f && dz == 0.0f) return fallback;
  return std::atan2(dx, dz);
}

}  // namespace

// Side 0 waits longer the higher side 1's gauge is: a gauge of 0 gives 15, raised to 20; 400 gives
// 25; 1000 gives 40, the upper limit.
u32 GetReinforcementInterval(u32 side) {
  if (side != 0) return kSideOneInterval;
  return std::clamp<u32>((GetSideGauge(1) + 600) / 40, kSideZeroIntervalMin, kSideZeroIntervalMax);
}

void UpdateReinforcements(CAiSystem* root) {
  SBattleGlobals& g = g_BattleGlobals;
  if ((g.flags & kReinforcementBarred) || !g_pTroopTable || !g_pOfficerTable || !HasRoomForTroops(g_pTroopTable, 1))
    return;
  UpdateTroopAllowance();
  // Reinforcements only replace losses: once both sides together have as many troops as at the
  // start, nothing is added, even if one side is below its own quota.
  if (g.sideTroopCount[0] + g.sideTroopCount[1] >= g.sideTroopCountStart[0] + g.sideTroopCountStart[1]) return;
  // Side 1 is served first. As one troop a frame is the limit, side 0 gets its turn only when side
  // 1 had nothing to place.
  for (const u32 side : {1u, 0u}) {
    if (!IsBelowTroopQuota(side)) continue;
    f32& timer = side == 0 ? g.timerA : g.timerB;
    if (0.1f * static_cast<f32>(GetReinforcementInterval(side)) > timer) continue;
    // Reset before a target is looked for, so a side that finds no officer waits a full interval
    // before it tries again.
    timer = 0.0f;
    u32 cell[2] = {};
    COfficer* o = side == 1 ? FindReinforcementTarget(g_pOfficerTable, 1, cell)
                            : FindReinforcementTargetFromAreas(g_pOfficerTable, cell);
    if (!o) continue;
    CTroop* t = TakeFreeTroop(g_pTroopTable);
    if (!t) continue;
    // Turns cell indices into the centre of a 1000-unit cell: cell (2, 3) becomes (2500, 3500).
    const f32 x = static_cast<f32>(cell[0]) * 1000.0f + 500.0f, z = static_cast<f32>(cell[1]) * 1000.0f + 500.0f;
    SetUpReinforcementTroop(o, t, x, z, ReinforcementHeading(o, x, z));
    return;  // one reinforcement troop a frame
  }
  // Reached when neither side placed a troop, including when their timers haven't run out. The
  // pursuit troop therefore depends on side 1's quota and not on the interval.
  SpawnPursuitTroop(root);
}

// Finds a side 1 officer in need of troops whose leading command has a target, and sets a new
// troop down on the target troop's route.
void SpawnPursuitTroop(CAiSystem* /*root*/) {
  if (!g_pTroopTable || !g_pOfficerTable || !IsBelowTroopQuota(1)) return;
  COfficer* o = FindOfficerNeedingTroops(g_pOfficerTable, 1);
  const CAiCommand* lead = o && o->firstTroop ? o->firstTroop->firstCommand : nullptr;
  CAiCommand* aimed = lead ? lead->work.target : nullptr;
  CTroop* prey = aimed ? aimed->troop : nullptr;
  const CRouteGrid* grid = GetAiRouteGrid();
  if (!prey || !aimed->character || !grid) return;
  // A route cell on the prey's way toward its goal.
  i32 x = -1, z = -1;
  grid->GetNextRouteCell(&x, &z, static_cast<i32>(prey->routeCell[0]), static_cast<i32>(prey->routeCell[1]),
                         static_cast<i32>(prey->goalRouteCell[0]), static_cast<i32>(prey->goalRouteCell[1]),
                         prey->side, 0, false);
  if (!grid->GetCell(x, z)) return;
  // Taken only after the officer, the target and the route cell are known, so no free troop is
  // claimed and then left unused.
  CTroop* t = TakeFreeTroop(g_pTroopTable);
  if (!t) return;
  const orgl::S_FLOAT_VECTOR4 facing = aimed->GetFacing();
  // Route cells are 5000 units wide, unlike the 1000-unit cells above: index 4 gives 22500.
  // Negating the target's facing turns the new troop the opposite way, toward an oncoming target.
  SetUpReinforcementTroop(o, t, static_cast<f32>(x) * 5000.0f + 2500.0f, static_cast<f32>(z) * 5000.0f + 2500.0f,
                          std::atan2(-facing.x, -facing.z));
  SetTroopTarget(t, prey);
}

void UpdateTroopActivation(CAiSystem* root, u32 /*unused*/) {
  if (g_BattleGlobals.flags & eBF_REQUEST) return;
  if (!root->activation || !g_pTroopTable) return;
  MeasurePlayers();
  // The list is rebuilt on each pass; entries of the last frame may point at troops that have
  // since left.
  root->activation->count = 0;
  for (CTroop* t = g_pTroopTable->m_activeHead; t; t = t->nextActive) {
    if (t->Has(kTroopScoreSkip)) continue;
    if (t->IsSpawned()) {
      // The stored distance is that of the leader command alone, while ScoreSpawnedTroop takes the
      // nearest member.
      f32 d = kAiDistanceUnmeasured;
      if (t->firstCommand) d = CommandPlayerDistance(*t->firstCommand);
      t->playerDistance = d;
      if (ScoreSpawnedTroop(root, t) && g_AiServices.troops) g_AiServices.troops->DespawnTroop(t);
    } else {
      RecomputeDormantDistance(t);
      if (!t->Has(eTF_LEADER_FELL) && t->orderMode != 3) (void)ScoreDormantTroop(root, t);
    }
  }
  // The budget is handed out in list order, so the sort has to come before ApplyTroopActivation.
  SortArrayByKey(root->activation);
  ApplyTroopActivation(root);
}

// Returns true when the troop is to be despawned for distance or area. False means it stays for
// now, whether it was queued or held.
bool ScoreSpawnedTroop(CAiSystem* root, CTroop* troop) {
  const COfficer* o = troop->officer;
  // These early exits skip Append, so a held troop stays spawned and takes nothing from the
  // budget.
  if (IsFieldMountHeld(troop)) return false;
  if (o && (o->moreState & kOfficerMoreUnknownBit66)) return false;
  if (IsMode(0) && o && (o->extraBits & kOfficerExtraUnknownBit14)) return false;
  if (IsInOtherFieldArea(troop)) return true;
  f32 key = kAiDistanceUnmeasured;
  // The nearest member decides, so a stretched troop isn't removed while one of its members is
  // still close to a player.
  for (const CAiCommand* c = troop->firstCommand; c; c = c->next) key = std::min(key, CommandPlayerDistance(*c));
  if (key > g_AiActivityRadiusSq) return true;
  if (IsMode(0)) {
    key = StoryWeight(o, key);
  } else {
    const CCharacter* leader = troop->firstCommand ? troop->firstCommand->character : nullptr;
    const bool leaderStance = leader && g_AiServices.characters && g_AiServices.characters->IsInSpecialStance(leader);
    // For ordinary troops the stance outranks the leaving order, which outranks the side. A side 1
    // troop at 1000000 gets 680000 in a special stance, 850000 while leaving and 900000 otherwise.
    if (!troop->Has(eTF_PRIORITY) && !IsEventFlagged(troop)) {
      if (leaderStance) key *= troop->side == 0 ? 0.78f : 0.68f;
      else if (troop->orderMode == 3) key *= 0.85f;
      else if (troop->side == 1) key *= 0.9f;
    } else if (troop->side == 0 && !troop->Has(kTroopPlayerBits)) {
      key *= leaderStance ? 0.54f : 0.62f;
    } else if (key < kAiRadiusSqNear) {
      // Player troops, and priority or event troops of side 1, move almost to the front when
      // inside the near radius; a tagged officer brings the key to 0.
      key = (o && o->tagBits) ? 0.0f : key * 0.0001f;
    } else {
      key *= 0.38f;
    }
  }
  (void)Append(root, key, troop);
  return false;
}

// Returns true for a troop that was queued or is held, false for one out of reach; the caller
// ignores it. The 0.96 applies to squared distances, so for a radius of 1000 units a troop spawns
// within about 980. The gap keeps a troop at the edge from spawning and despawning in turn.
bool ScoreDormantTroop(CAiSystem* root, CTroop* troop) {
  const COfficer* o = troop->officer;
  if (IsFieldMountHeld(troop)) return true;
  if (!(o && (o->moreState & kOfficerMoreUnknownBit66)) && IsInOtherFieldArea(troop)) return false;
  f32 key = troop->playerDistance;
  // A zero key passes the radius test at any distance, so these troops are queued wherever they
  // stand.
  if (o && (o->moreState & kOfficerMoreUnknownBit66)) key = 0.0f;
  if (IsMode(0) && o && (o->extraBits & kOfficerExtraUnknownBit14)) key = 0.0f;
  // A troop spawns only inside 0.96 of the radius beyond which it despawns.
  if (key > 0.96f * g_AiActivityRadiusSq) return false;
  if (IsMode(0)) {
    key = StoryWeight(o, key);
  } else if (!troop->Has(eTF_PRIORITY) && !IsEventFlagged(troop)) {
    if (troop->side == 1) key *= 0.9f;
  } else if (troop->side == 0 && !troop->Has(kTroopPlayerBits)) {
    // Weaker than the 0.62 for a spawned troop: at 1000000 a dormant troop gets 800000 and a
    // spawned one 620000. Troops already on the field thus keep their place against equally
    // distant ones.
    key *= 0.8f;
  } else if (key < kAiRadiusSqNear) {
    key = (o && o->tagBits) ? 0.0f : key * 0.001f;
  } else {
    key *= 0.4f;
  }
  (void)Append(root, key, troop);
  return true;
}

// Walks the sorted list and closes admission at the first troop that exceeds the budget. With a
// limit of 100 and a count of 95, a troop with memberCount 7 brings it to 103 and isn't admitted.
// Later troops are refused too, even smaller ones, until a player's troop opens admission again.
void ApplyTroopActivation(CAiSystem* root) {
  const u32 limit = g_pAiCommandTable ? g_pAiCommandTable->budget : kAiBudget;
  u32 count = g_BattleGlobals.playerCount;
  bool admit = true;
  u32 named = 0;
  for (u32 p = 0; p < 2; ++p) {
    const SForceUnitRecord& r = g_BattleGlobals.forceUnitRecords[p];
    u32 chara;
    // Copied bytewise because growth needn't be aligned for a 32-bit read. One matching player or
    // two, the tally of named troops starts at 1.
    std::memcpy(&chara, r.growth, sizeof chara);
    const u8 variant = reinterpret_cast<const u8*>(&r)[581];
    if (chara == 52 || (chara == 69 && variant == 52)) named = 1;
  }
  for (u32 i = 0; i < root->activation->count; ++i) {
    CTroop* t = static_cast<CTroop*>(root->activation->entries[i].pointer);
    if (!t->IsInUse() || t->Has(kTroopExclusionMask)) continue;
    const bool player = t->Has(kTroopPlayerBits);
    const auto countIt = [&] {
      count += t->memberCount + 1;
      if (count > limit) admit = false;
    };
    if (player) {
      admit = true;
      countIt();
    } else if (admit) {
      if (IsNamedTroop(t)) {
        // Running out of named places closes admission for the unnamed troops further down the
        // list as well.
        if (named >= kNamedLimit) {
          admit = false;
        } else {
          named += t->person == 52 ? 2 : 1;
          countIt();
        }
      } else {
        countIt();
      }
    }
    // Only differences are acted on: a spawned troop that is admitted and a dormant one that isn't
    // are both left as they are.
    if (t->IsSpawned()) {
      if (!admit && g_AiServices.troops) g_AiServices.troops->DespawnTroop(t);
    } else if (admit) {
      if (player) {
        if (g_AiServices.troops && t->officer) (void)g_AiServices.troops->SpawnForceTroop(t->officer->forceIndex);
      } else if (g_AiServices.troops) {
        (void)g_AiServices.troops->SpawnTroop(t, false);
      }
    }
  }
}

// Officers think in turn until the time budget is spent. The cursor is kept between frames, so the
// next update goes on with the officer after the last one visited.
void UpdateOfficerScheduler(CAiOfficerScheduler* s) {
  if (IsBattleHeldForAi() || !g_pOfficerTable) return;
  const u32 count = g_pOfficerTable->GetCount();
  if (count == 0) return;
  StartTimeoutTimer(0, kAiOfficerBudgetMicroseconds);
  // The officer count may have shrunk since the last update, so the cursor is brought back into
  // range before it is used.
  s->cursor %= count;
  for (u32 n = 0; n < count; ++n) {
    if (PollTimeoutTimer(0)) break;
    COfficer* o = g_pOfficerTable->Get(s->cursor);
    s->cursor = (s->cursor + 1) % count;
    if (AiOfficerHas(o, eOS_PLAYER1 | eOS_PLAYER2 | eOS_NO_TROOPS_KIND7 | eOS_SPAWN_GROUP)) continue;
    s->current = o;
    // The hidden bit is tested again below, so an officer who loses it here can think in the same
    // turn.
    if (AiOfficerHas(o, eOS_HIDDEN) && !AiOfficerHas(o, eOS_WITHDRAWN)) RevealHiddenOfficer(o);
    if (AiOfficerHas(o, eOS_IN_USE) &&
        !AiOfficerHas(o, eOS_ELIMINATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN))
      ThinkOfficer(s, o);
  }
  ResetTimeoutTimer(0);
  if (++s->frameCounter < kAiCycleFrames) return;
  // After kAiCycleFrames updates the cursor is noted as an anchor, with -1 meaning none. The frame
  // counter restarts once the cursor is at the anchor or one before it: an anchor of 10 matches
  // cursor 10 or 9.
  if (s->cycleAnchor < 0) {
    s->cycleAnchor = static_cast<i32>(s->cursor);
  } else if (static_cast<u32>(s->cycleAnchor) >= s->cursor && static_cast<u32>(s->cycleAnchor) < s->cursor + 2) {
    s->frameCounter = 0;
    s->cycleAnchor = -1;
  }
}

// Updates alternate between the priority slots and the general table, and the first eligible troop
// found is the only one to think. The turn changes even when no troop qualified, but not while the
// battle is held.
void UpdateTroopScheduler(CAiTroopScheduler* s) {
  if (IsBattleHeldForAi() || !g_pTroopTable) return;
  if (s->priorityTurn) {
    for (u32 probe = 0; probe < kTroopPrioritySlots; ++probe) {
      s->priorityCursor = (s->priorityCursor + 1) % kTroopPrioritySlots;
      CTroop* t = g_pTroopTable->m_prioritySlots[s->priorityCursor];
      if (!t || !t->IsInUse() || t->Has(kTroopExclusionMask | kTroopPriorityExclude | eTF_STAYS_UNTIL_ATTACK)) continue;
      // Players' own troops think here only while the battle keeps the players' AI.
      if (t->Has(eTF_PLAYER1 | eTF_PLAYER2) && !(g_BattleGlobals.flags & eBF_KEEP_B)) continue;
      ThinkTroop(s, t);
      break;
    }
  } else {
    const u32 count = std::min<u32>(g_pTroopTable->m_createdCount, kTroopCount);
    if (count > 0) {
      s->generalCursor %= count;
      for (u32 probe = 0; probe < count; ++probe) {
        CTroop* t = g_pTroopTable->Get(s->generalCursor);
        s->generalCursor = (s->generalCursor + 1) % count;
        // Priority troops are left out because the other turn serves them; otherwise they would
        // get decisions from both.
        if (!t->IsInUse() || t->Has(kTroopExclusionMask | eTF_PRIORITY | kTroopGeneralExclude | eTF_STAYS_UNTIL_ATTACK))
          continue;
        ThinkTroop(s, t);
        break;
      }
    }
  }
  s->priorityTurn ^= 1u;
}

// Carries out decisions for all eligible officers and active troops on each call, whereas thinking
// is rationed. Player officers are skipped in the first loop and handled through their forces at
// the end.
void StepAiSystem(CAiSystem* root, f32 step) {
  assert(root && root->officers && "InitAiSystem runs before the first step");
  if (!g_pOfficerTable) return;
  for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (!AiOfficerHas(o, eOS_PLAYER1 | eOS_PLAYER2 | eOS_NO_TROOPS_KIND7 | eOS_SPAWN_GROUP))
      StepOfficer(root->officers, o, step);
  }
  if (!g_pTroopTable) return;
  CRouteGrid* grid = GetAiRouteGrid();
  CAiTroopScheduler* context = root->troops;
  for (CTroop* t = g_pTroopTable->m_activeHead; t;) {
    // A troop that leaves the field leaves the active list too.
    CTroop* next = t->nextActive;
    if (t->IsSpawned() && root->stateSet) root->stateSet->UpdateTroop(t, step);
    // A troop without characters keeps its effects in its own set, which
    // runs down here; a spawned troop's run down in its leader command.
    if (!t->IsSpawned()) UpdateStoredUnitEffectSet(t->effectSet, step);
    if (context) context->Load(t);
    const STroopContext troop = STroopContext::Of(t);
    // Leaving comes before the move step because it can take the troop off the field; the check
    // after it keeps a removed troop from being moved.
    if (t->orderMode == 3) StepTroopLeave(troop);
    if (t->IsInUse() && !t->Has(kTroopExclusionMask)) StepTroopMove(troop, grid);  // unless it left
    t = next;
  }
  if (!g_pForceTable) return;
  for (u32 f = 0; f < std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount); ++f) {
    CForce* force = g_pForceTable->Get(f);
    if (IsForceDrivenHere(f)) StepPlayerForceLeader(root, force, step);
    UpdateForceFacing(force);
  }
}
