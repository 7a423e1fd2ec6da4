/*
 * Turns troops from dormant records into chains of AI commands with characters, and back again.
 * SpawnTroop takes one command for the leader and one for each member from the global command
 * table; DespawnTroop folds life, gauges and position into the record before it gives them back.
 * OnTroopMemberLost keeps the chain, the member count and the route cell counters in step when a
 * unit falls. The force functions bind a player force to its leader troop's first command and
 * character. Those are plain pointers, so they must be cleared before the commands are released.
 */
#include "game/ai/ai_troop_spawn.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "game/ai/ai_command.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_internal.h"
#include "game/ai/ai_spawn_groups.h"
#include "game/ai/ai_state.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/person_data.h"
#include "game/stage/route_grid.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kPersonMountedA = 1382, kPersonMountedB = 1383;
// A half-open range: 1479 to 1518 are valid, 1519 is not.
constexpr u32 kCompanionFirst = 1479, kCompanionEnd = 1519;
// A byte offset into the person record that a command points to.
constexpr u32 kSpawnPersonMountByte = 32;

bool IsMountedTroopPerson(u32 person) { return person == kPersonMountedA || person == kPersonMountedB; }

// A character's life folded into the troop's tens, never below 1.
u32 FoldedLife(i32 life) { return static_cast<u32>(std::max(1, life / 10)); }

// Releases every command of the troop from the last taken on; the troop is
// left without commands.
void ReleaseTroopCommands(CAiCommandTable* table, CTroop* troop, CAiCommand* last, u32 releaseA, u32 releaseB) {
  for (CAiCommand* c = last; c;) {
    // Read before the release, so the walk does not rely on a command that has been given back.
    CAiCommand* previous = c->previous;
    ReleaseAiCommand(table, c, releaseA, releaseB);
    c = previous;
  }
  troop->firstCommand = nullptr;
}

// The despawned position stays where the character stood when it is a number
// on an open cell of the route grid (any point without a grid).
bool IsFoldablePosition(f32 x, f32 z) {
  // Tested first, because a NaN cannot be turned into a cell.
  if (std::isnan(x) || std::isnan(z)) return false;
  const CRouteGrid* grid = GetBattleRouteGrid();
  if (!grid) return true;
  const RouteCell* cell = GetTroopCoarseCellRecord(grid, x, z);
  return cell && cell->walkable;
}

// Every force the troop leads lets its leader go: a force never keeps a
// released command. (A force image may give two forces one leader troop.)
void ReleaseForcesOfTroop(const CTroop* troop) {
  if (!g_pForceTable) return;
  for (CForce& force : g_pForceTable->forces) {
    if (force.leaderTroop != troop) continue;
    force.riddenGroup = -1;
    force.leaderCommand = nullptr;
    force.character = nullptr;
  }
}

}  // namespace

// Makes all its checks before the first change, so a refused troop keeps its record. False also
// means the troop was already spawned; a caller cannot tell the two apart.
bool SpawnTroop(CTroop* t, bool allowExtra, bool appear) {
  CAiCommandTable* table = g_pAiCommandTable;
  if (!t || !table || t->IsSpawned()) return false;
  // memberCount leaves out the leader: 4 members need 5 commands.
  const u32 n = t->memberCount + 1;
  if (!CanTakeCommands(table, t, n, allowExtra)) return false;
  // The number of kind A commands needed besides the general ones. The mounted flag comes first
  // and asks for 1; without it a troop of the two mounted persons needs one for every unit, 5 with
  // 4 members.
  u32 kindA = 0;
  if (t->Has(eTF_MOUNTED)) kindA = 1;
  else if (IsMountedTroopPerson(t->person)) kindA = n;
  if (IsMountedTroopPerson(t->person)) {
    const RouteCell* cell = GetTroopCoarseCellRecord(GetBattleRouteGrid(), t->storedX, t->storedZ);
    // A position without a cell record is let through; only a cell known to be blocked refuses the
    // spawn.
    if (cell && (cell->flags & kCellFlagBlocked)) return false;
  }
  if (kindA > 0 && !CanTakeKindACommands(table, kindA)) return false;

  // Done before the commands are set up, since setup is handed the troop and the live position may
  // be left over from an earlier spawn.
  t->liveX = t->storedX;
  t->liveZ = t->storedZ;
  // The last command that was set up completely. It links the next one into the chain and is where
  // a rollback starts.
  CAiCommand* previous = nullptr;
  for (u32 i = 0; i < n; ++i) {
    CAiCommand* c = TakeAiCommand(table, t->flags, allowExtra);
    if (!c || !SetupAiCommand(table, c, i, t, previous, appear ? 1u : 0u, allowExtra ? 1u : 0u)) {
      // Nothing of a partial spawn stays: the troop is dormant as before.
      ReleaseTroopCommands(table, t, previous, 0, 1);
      return false;
    }
    previous = c;
    (void)TakeFieldMountState(c);
    const COfficer* officer = t->officer;
    if (g_BattleGlobals.gameMode == 0 && !c->IsPlayer() && officer && officer->joinsLater && c->character) {
      c->character->m_stats.flags |= kCharaStatsLevelHold;
    }
  }
  // The flags change only once the whole chain stands. Until then eTF_APPEARS is still there for
  // TakeAiCommand, and a failed spawn never shows as spawned.
  t->flags &= ~eTF_APPEARS;
  t->flags |= eTF_SPAWNED;
  SetTroopGround(t, kTroopGroundFromMap, 1.0f);
  return true;
}

// Everything worth keeping is read from the commands and characters first, and the commands are
// released near the end. A troop without commands is left alone.
void DespawnTroop(CTroop* t, bool notify, u32 releaseA, u32 releaseB) {
  CAiCommandTable* table = g_pAiCommandTable;
  if (!t || !t->firstCommand || !table) return;
  CAiCommand* leader = t->firstCommand;
  if (!leader->IsMounted()) t->flags &= ~eTF_MOUNTED;
  StoreUnitEffectSet(&leader->effects, t->effectSet);

  const SCharaStats* stats = leader->GetCharacterStats();
  // A fallen leader leaves no life and an empty B gauge; the A gauge keeps its recorded value.
  if (t->Has(eTF_LEADER_FELL) || !stats) {
    t->leaderLife = 0;
    t->gaugeB = t->gaugeBMax = 0.0f;
  } else {
    // A life of 1234 is stored as 123 and a life of 7 as 1, so a living leader never folds to
    // zero.
    t->leaderLife = FoldedLife(stats->life);
    // The maximum is stored before the value because the value is capped by it.
    t->gaugeBMax = stats->gauge2.max;
    t->gaugeB = std::min(stats->gauge2.value, t->gaugeBMax);
    t->gaugeAMax = stats->gauge1.max;
    t->gaugeA = std::min(stats->gauge1.value, t->gaugeAMax);
  }

  ReleaseForcesOfTroop(t);

  if (leader->character) {
    const orgl::S_FLOAT_VECTOR4 p = leader->GetPosition();
    if (IsFoldablePosition(p.x, p.z)) {
      // The cell counters move with the troop.
      CRouteGrid* grid = GetBattleRouteGrid();
      // The troop must leave its cell while the record still holds the old position, and join only
      // after the new one is committed; otherwise the counters of the wrong cells would change.
      RemoveTroopFromItsCell(grid, t);
      t->liveX = p.x;
      t->liveZ = p.z;
      CommitTroopPosition(t);
      AddTroopToItsCell(grid, t);
    }
  }
  t->MarkDirty();

  // Each unit is folded by itself: lives of 1234, 95 and 4 give 123 + 9 + 1 = 133. The same pass
  // finds the end of the chain, where the release begins.
  u32 lifeSum = 0;
  CAiCommand* last = nullptr;
  for (CAiCommand* c = t->firstCommand; c; c = c->next) {
    if (c->character) lifeSum += FoldedLife(c->character->m_stats.life);
    last = c;
  }
  t->lifeSum = lifeSum;
  ReleaseTroopCommands(table, t, last, releaseA, releaseB);
  t->flags &= ~eTF_SPAWNED;
  if (t->Has(kTroopPlayerBits)) t->moveStamp = t->decisionStamp = g_BattleGlobals.elapsedFrames;
  // Comes after the release, so the troop is already dormant when its loss is handled.
  if (notify && t->Has(eTF_LOST | eTF_LEADER_FELL) && g_pTroopTable) TroopLost(g_pTroopTable, t, nullptr, true);
  t->word392 = 0;
}

// Adds a percentage of each unit's maximum life, or takes it off when negative, without killing
// anyone. With 300 of 1000, +50 gives 800 and -50 gives 1.
void ChangeSpawnedTroopLife(CTroop* t, i32 percent) {
  if (!t) return;
  for (CAiCommand* c = t->firstCommand; c; c = c->next) {
    SCharaStats* s = c->GetCharacterStats();
    if (!s) continue;
    // At least 1, so the upper bound of the clamp cannot fall below its lower one. The 64-bit
    // arithmetic keeps life times percent from overflowing.
    const i64 maxLife = std::max(s->maxLife, 1);
    const i64 life = std::clamp<i64>(i64{s->life} + i64{s->maxLife} * percent / 100, 1, maxLife);
    s->life = s->shownLife = static_cast<i32>(life);
  }
}

bool DespawnAllTroops(CTroopTable* table) {
  constexpr u64 kKept = eTF_PLAYER1 | eTF_PLAYER2 | eTF_KIND7 | eTF_SPAWN_GROUP | (u64{1} << 18);
  bool any = false;
  for (CTroop* t = table->m_activeHead; t;) {
    // Read in advance, because despawning can go on to handle a lost troop and so may change the
    // list.
    CTroop* next = t->nextActive;
    // In game mode 0 every spawned troop without a kept flag goes; in other modes only those
    // marked eTF_PRIORITY.
    if (t->IsSpawned() && !t->Has(kKept) && (t->Has(eTF_PRIORITY) || g_BattleGlobals.gameMode == 0)) {
      DespawnTroop(t, true, 0, 1);
      any = true;
    }
    t = next;
  }
  return any;
}

// Ends in one of three ways: a fallen member only lowers the counts, a fallen leader hands the
// troop to the next command, and a troop with nobody left is marked lost and taken off the active
// list.
void OnTroopMemberLost(CTroop* t, CAiCommand* command, CAiCommand* defeater, bool notify) {
  if (!t || !command) return;
  COfficer* officer = t->officer;
  CRouteGrid* grid = GetBattleRouteGrid();
  const bool byPlayer = defeater && defeater->Has(eACF_PLAYER1 | eACF_PLAYER2);
  if (byPlayer) {
    // If the defeater carries both player bits, player 1 gets the credit.
    command->flags |= defeater->Has(eACF_PLAYER1) ? eACF_BY_PLAYER1 : eACF_BY_PLAYER2;
    if (g_pForceTable) {
      if (CForce* force = g_pForceTable->Get(defeater->forceIndex))
        AwardKillExperience(force, command->IsGroupLeader());
    }
    command->flags |= eACF_DROP_PENDING;
  }

  if (!command->IsLeader()) {
    // The guard keeps the count from passing below zero. The return further down means that a
    // member's fall never touches the leadership.
    if (t->memberCount > 0) --t->memberCount;
    if (IsTroopCounted(t)) RemoveUnitsFromCell(grid, RouteCellOf(t->storedX), RouteCellOf(t->storedZ), t->side, 1);
    ReactToFallenComrade(command);
    return;
  }

  // The units behind the fallen leader may join another troop first. Whatever still follows the
  // command afterwards decides below whether this troop lives on.
  if (!AiOfficerHas(officer, eOS_NO_RETREAT)) {
    if (CTroop* into = FindReinforcingTroop(t)) {
      for (CAiCommand* c = command->next; c;) c = MoveCommandToTroop(c, into, t);
    }
  }
  // The flag makes this happen once per troop: when an heir falls later, the officer is not told
  // again and no second retreat is ordered.
  if (!t->Has(eTF_LEADER_FELL)) {
    t->flags |= eTF_LEADER_FELL;
    if (t->Has(eTF_LEADER)) {
      if (officer && (officer->field76 != 0 || officer->rank < 3 || officer->Has(eOS_AREA_HOLDER)))
        command->flags |= eACF_DROP_PENDING;
      if (officer && !officer->Has(eOS_DEFEATED)) officer->ClearState(eOS_NO_TROOPS_KIND7);
      if (officer && g_pOfficerTable) {
        COfficer* by = defeater ? defeater->GetOfficer() : nullptr;
        // byPlayer implies a defeater, so the flags can be read here. The record is built in any
        // case, but null is passed on when nobody caused the loss.
        const SOfficerDefeater d{byPlayer ? (defeater->flags & kAiPlayerFlags) << 1 : 0, by};
        OnOfficerTroopLost(g_pOfficerTable, officer, g_pTroopTable, t, defeater ? &d : nullptr);
      }
    } else if (!AiOfficerHas(officer, eOS_NO_RETREAT)) {
      RetreatTroopToArea(t, 1);
    }
  }
  // The heir was counted as a member and now leads, so the count drops by one: a leader with 2
  // members becomes a leader with 1, and one unit leaves the cell counter.
  if (command->next && t->memberCount > 0) {
    --t->memberCount;
    if (IsTroopCounted(t)) RemoveUnitsFromCell(grid, RouteCellOf(t->storedX), RouteCellOf(t->storedZ), t->side, 1);
    CAiCommand* heir = command->next;
    t->firstCommand = heir;
    heir->flags |= eACF_LEADER;
  } else {
    // The other member of an online battle hears of the lost troop.
    if (notify && (g_BattleGlobals.flags & eBF_ONLINE) && g_BattleRulesServices.online)
      g_BattleRulesServices.online->ReportTroopLost(t, defeater ? defeater->GetOfficer() : nullptr,
                                                    t->Has(eTF_LEFT_FIELD));
    // The troop leaves the counters as a whole here, whereas the branch above took off a single
    // unit.
    RemoveTroopFromItsCell(grid, t);
    t->flags |= eTF_LOST;
    if (g_pTroopTable) RemoveFromActiveList(g_pTroopTable, t);
  }
}

// Corrects a troop's place in three ranges. Within 500 nothing happens; below 3000 a troop with
// members gets a new common destination; farther off, or without members, each unit is sent to the
// point by itself. Coordinates that are not finite are dropped at the start.
void MoveTroopFromNetwork(CTroop* t, f32 x, f32 z) {
  if (!t || !std::isfinite(x) || !std::isfinite(z)) return;
  const f32 hereX = t->IsSpawned() ? t->liveX : t->storedX, hereZ = t->IsSpawned() ? t->liveZ : t->storedZ;
  const f32 dx = hereX - x, dz = hereZ - z;
  // Squares are compared, so the limits are 500 * 500 = 250000 and 3000 * 3000 = 9000000.
  const f32 d2 = dx * dx + dz * dz;
  if (d2 < 250000.0f) return;  // within 500: where it is
  if (t->memberCount > 0 && d2 < 9000000.0f) {
    // Close by: the whole troop heads for the point.
    t->destX = x;
    t->destZ = z;
    // The goal cell has to change together with the destination point, or the two would name
    // different places.
    t->goalRouteCell[0] = static_cast<u32>(RouteCellOf(x));
    t->goalRouteCell[1] = static_cast<u32>(RouteCellOf(z));
    for (CAiCommand* c = t->firstCommand; c; c = c->next) c->ResetWorkRecord(t);
    return;
  }
  for (CAiCommand* c = t->firstCommand; c; c = c->next) {
    const CCharacter* ch = c->character;
    if (ch && !(ch->m_stateA & kCharaStateADefeated)) {
      c->work.destination[0] = x;
      c->work.destination[1] = z;
      // Only x and z are received, so the height is taken from the ground the character stands on
      // now.
      c->work.destinationPoint = orgl::S_FLOAT_VECTOR4{x, ch->m_groundPosition.y, z, 1.0f};
      c->flags |= ai_bits::kReplan;
    } else {
      c->ResetWorkRecord(t);
    }
  }
  // Reached only in the far case; a troop that was close by has returned above and keeps its
  // target.
  ClearTroopTarget(t);
}

// ---- force leaders

namespace {
// The spawn group of the unit the leader's character rides; null on foot.
SSpawnGroup* LeaderRiddenGroup(const CForce* force) {
  const CCharacter* c = force->character;
  // The mount pointer is read only while the mounted state is set.
  const CCharacter* mount = c && (c->m_stateA & kCharaStateAMounted) ? c->m_shot.mount : nullptr;
  return mount ? FindSpawnGroupByCommand(g_pSpawnGroups, mount->m_stats.aiCommand) : nullptr;
}
}  // namespace

bool SpawnForceLeader(CForce* force, bool resetStats, bool appear, bool allowExtra) {
  if (!force || !force->leaderTroop) return false;
  const bool spawned = SpawnTroop(force->leaderTroop, allowExtra, appear);
  // Runs even when the spawn returned false. A troop that was already spawned is bound to the
  // force again, and one without commands clears the force's pointers.
  SetForceLeaderCommand(force, force->leaderTroop->firstCommand, resetStats);
  if (spawned && force->leader && force->leader->Has(eOS_MOUNTED)) {
    force->leaderSpawned = 1;
    if (SSpawnGroup* group = LeaderRiddenGroup(force)) SetForceSpawnGroup(force, group, false);
  }
  return spawned;
}

// Binds the force to the command, or lets go of both command and character when it is null. The
// character has to be set before the ridden group is looked up, since the lookup starts from it.
void SetForceLeaderCommand(CForce* force, CAiCommand* command, bool resetStats) {
  force->leaderCommand = command;
  if (!command) {
    force->character = nullptr;
    return;
  }
  command->flags |= kAiCommandForceLeader;
  // Lets code that holds only the command find the force, as the experience award for a defeater
  // does.
  command->forceIndex = static_cast<u32>(force->index);
  force->character = command->character;
  if (force->character && (force->character->m_stats.flags & kCharaStatsHeld) && !(force->flags & kForceFlagNoRevival))
    force->character->m_stats.flags |= kCharaStatsRevival;
  if (SSpawnGroup* group = LeaderRiddenGroup(force)) SetForceSpawnGroup(force, group, resetStats);
  RefreshForceLeaderStats(force, resetStats);
}

// Needs a bound command with a character and does nothing otherwise. The gauge levels are read
// last, after SetupCharacterStats has prepared the stats.
void RefreshForceLeaderStats(CForce* force, bool resetStats) {
  CAiCommand* command = force->leaderCommand;
  if (!command || !command->character) return;
  CCharacter* c = command->character;
  if (g_BattleGlobals.resumeFromSuspend) {
    c->m_position = c->m_groundPosition = orgl::S_FLOAT_VECTOR4{force->savedPosition.x, force->savedPosition.y,
                                                                 force->savedPosition.z, 1.0f};
    // A saved facing that is not a number becomes 0, which gives the direction (0, 0, 1). The sine
    // goes to x and the cosine to z.
    const f32 facing = std::isnan(force->savedFacing) ? 0.0f : force->savedFacing;
    c->m_facing = c->m_actionFacing = orgl::S_FLOAT_VECTOR4{std::sin(facing), 0.0f, std::cos(facing), 0.0f};
  }
  SetupCharacterStats(command, resetStats);
  // One level for each 1000 of gauge 1 and each 200 of gauge 2: values of 3000 and 400 give levels
  // 3 and 2.
  force->gaugeALevel = SaturateToInt<u32>(c->m_stats.gauge1.value / 1000.0f);
  force->gaugeBLevel = SaturateToInt<u32>(c->m_stats.gauge2.value / 200.0f);
}

// Works in two passes: the first prepares the troop records of all player forces, the second
// spawns the forces of at most two players.
bool SpawnAllPlayerForces(CForceTable* table, bool resetStats) {
  // Capped at the table's size, so a larger count in the globals cannot index past its end.
  const u32 count = std::min<u32>(g_BattleGlobals.playerForceCount, kForceCount);
  for (u32 i = 0; i < count; ++i) {
    CForce& f = table->forces[i];
    if (!f.IsActive() || !f.leaderTroop) continue;
    CTroop* t = f.leaderTroop;
    // Called both before and after SetForceMount. It reads the person record anew each time, so
    // the second call fills the troop from the row that is current after the mount is set.
    const auto fillLife = [t, resetStats] {
      if (!resetStats) return;
      const S_PERSON_RECORD* row = t->personRecord;
      // Three 16-bit words from byte 8 on: life, attack and defence. Without a record they stay 0
      // and so do the troop's values.
      u16 words[3] = {};
      if (row) std::memcpy(words, reinterpret_cast<const u8*>(row) + 8, sizeof words);
      t->leaderMaxLife = t->leaderLife = words[0];
      t->memberMaxLife = t->maxLifeSum = t->lifeSum = words[0];
      t->attackValue = words[1];
      t->defenceValue = words[2];
    };
    fillLife();
    SetForceMount(&f, resetStats);
    fillLife();
  }
  for (u32 p = 0; p < std::min<u32>(g_BattleGlobals.playerCount, 2); ++p) {
    CForce* force = table->playerForces[p];
    // The first failure ends the loop; a force spawned before it stays spawned.
    if (force && !SpawnForceLeader(force, resetStats, false, true)) return false;
  }
  return true;
}

// Both results are zeroed first, so each early return leaves 0 of 0. A dormant troop that is no
// longer active reports no life but still its maximum.
void GetForceLife(const CForce* force, u32* life, u32* maxLife) {
  *life = *maxLife = 0;
  const CTroop* t = force ? force->leaderTroop : nullptr;
  if (!t) return;
  if (t->IsSpawned()) {
    const SCharaStats* s = t->firstCommand ? t->firstCommand->GetCharacterStats() : nullptr;
    if (!s) return;
    *life = static_cast<u32>(std::max(s->life, 0));
    *maxLife = static_cast<u32>(std::max(s->maxLife, 0));
    return;
  }
  *life = t->IsActive() ? t->leaderLife : 0;
  *maxLife = t->leaderMaxLife;
}

u32 GetForceCompanionPerson(const CForce* force) {
  const CAiCommand* command = force ? force->leaderCommand : nullptr;
  if (!command || !command->person) return kCompanionFirst;
  // A record byte of 5 gives 1484. The byte can go up to 255, so a value of 40 or more would pass
  // the range and falls back to the first companion.
  const u32 person = kCompanionFirst + reinterpret_cast<const u8*>(command->person)[kSpawnPersonMountByte];
  return person < kCompanionEnd ? person : kCompanionFirst;
}
