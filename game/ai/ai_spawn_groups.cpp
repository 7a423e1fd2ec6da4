/*
 * Keeps a fixed table of groups, each tying one officer record to its first troop and that troop's
 * first command, and brings such troops, mounts among them, into a running battle. A slot is free
 * while its officer pointer is null; taking one creates the officer and troop, then asks the troop
 * service to spawn them, and a refusal gives back what was taken. Release happens at once or is
 * marked by a flag for a later sweep, which a respawn runs before anything else. Saving writes
 * table indices and a placement; loading leaves the commands null until the respawn fills them in.
 * Mount spawning builds on this: it takes a group at the rider's place, links the two commands and
 * mounts the rider.
 */
#include "game/ai/ai_spawn_groups.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/character.h"
#include "game/battle/character_riding.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/state/force_record.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kSpawnGroupRank = 4;

// Tells a group's own officer from a placed one by table index: with a count of 40, index 39 is a
// placed officer and 40 a group's. The 0xFFFFFFFF answer needs its own test, as it would also pass
// the comparison with the count.
bool SpawnGroupIsGroupOfficer(const COfficer* officer) {
  return g_pOfficerTable && officer && g_pOfficerTable->IndexOf(officer) != 0xFFFFFFFFu &&
         g_pOfficerTable->IndexOf(officer) >= g_pOfficerTable->GetCount();
}

template <typename Pred>
SSpawnGroup* SpawnGroupFind(SSpawnGroup* table, Pred pred) {
  // Free slots are passed over before the predicate runs, so a search never returns an empty
  // record. The first match in table order wins.
  if (!table) return nullptr;
  for (u32 i = 0; i < kSpawnGroupCount; ++i)
    if (table[i].officer && pred(table[i])) return &table[i];
  return nullptr;
}

// The troop's commands came up: the group keeps its leader command, whose
// state the AI's state set chooses at once.
void SpawnGroupAdoptCommand(SSpawnGroup* group) {
  group->command = group->troop ? group->troop->firstCommand : nullptr;
  // Without a battle or an AI root the command is still kept; only the choice of its state is left
  // out.
  CAiSystem* root = g_pBattleMain ? g_pBattleMain->m_aiRoot : nullptr;
  if (group->command && root && root->stateSet) (void)root->stateSet->SelectState(group->command);
}

}  // namespace

// Forgets the groups without despawning a troop or giving back an officer; the saved placements
// stay as they are. Use ReleaseSpawnGroup where the characters and records have to go too.
void ResetSpawnGroups(SSpawnGroup* table) {
  if (!table) return;
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    table[i].officer = nullptr;
    table[i].troop = nullptr;
    table[i].command = nullptr;
    table[i].flags = 0;
  }
}

// Returns the slot index, or -1 on failure. Slot 0 is a valid answer, so callers must test for a
// negative value.
i32 TakeSpawnGroup(SSpawnGroup* table, u32 person, f32 x, f32 z, f32 facing, u32 spawnArgument) {
  if (!table) return -1;
  if (g_AiServices.stage && g_AiServices.stage->IsFineCellBlocked(x, z)) return -1;
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    if (table[i].officer) continue;
    // Only the first free slot is tried: what makes the setup fail (no room, no free officer, a
    // refused spawn) does not depend on the slot.
    return SetupSpawnGroup(&table[i], person, x, z, facing, spawnArgument) ? static_cast<i32>(i) : -1;
  }
  return -1;
}

bool SetupSpawnGroup(SSpawnGroup* group, u32 person, f32 x, f32 z, f32 facing, u32 spawnArgument) {
  if (!g_pOfficerTable || !g_pTroopTable || !g_pAiCommandTable) return false;
  // Room for one troop and one command is checked before an officer is taken, so a failure up to
  // here has nothing to undo.
  if (!HasRoomForTroops(g_pTroopTable, 1) || !CanTakeKindACommands(g_pAiCommandTable, 1)) return false;
  COfficer* officer = FindFreeOfficer(g_pOfficerTable);
  if (!officer) return false;
  SOfficerPlacement entry{};
  entry.person = person;
  entry.army = GetScenarioEntryByte(0);
  entry.rank = kSpawnGroupRank;
  // The entry's unit is 100 world units.
  entry.x = static_cast<u32>(SaturateToInt<i32>(x / 100.0f));
  // The entry holds whole hundreds: 12300 becomes 123. A negative place is stored as the unsigned
  // form of its value, so -200 becomes -2 and then 0xFFFFFFFE.
  entry.z = static_cast<u32>(SaturateToInt<i32>(z / 100.0f));
  SetupOfficerFromPlacement(officer, entry);
  // The officer must be in the group before its troops are created: ReleaseSpawnGroup returns at
  // once for a group without one, and the failure path below relies on it.
  group->officer = officer;
  if (!CreateOfficerTroops(g_pTroopTable, officer) || !officer->firstTroop) {
    ReleaseSpawnGroup(group);
    return false;
  }
  group->troop = officer->firstTroop;
  group->command = nullptr;
  // Gives the troop the exact x and z, which the officer's entry could only hold in hundreds.
  ResetTroopPlacement(group->troop, x, z, facing, group->troop->Has(kTroopPlayerBits));
  // A withdrawn officer's group counts as set up although nothing spawned: the caller gets true
  // with a null command and must check for that.
  if (officer->Has(eOS_WITHDRAWN)) return true;
  return SpawnSpawnGroup(group, spawnArgument);
}

// Needs a group with its officer and troop set. On refusal, or without a troop service, the group
// is released before false is returned, so the caller must not go on using its pointers.
bool SpawnSpawnGroup(SSpawnGroup* group, u32 spawnArgument) {
  assert(group->officer && group->troop);
  if (g_AiServices.troops && g_AiServices.troops->SpawnTroop(group->troop, spawnArgument != 0)) {
    SpawnGroupAdoptCommand(group);
    return true;
  }
  ReleaseSpawnGroup(group);
  return false;
}

// Gives back a group's characters, troop and officer and frees the slot. A group that names a
// placed officer is not emptied, so callers that need to know test group->officer afterwards, as
// the pending sweep does.
void ReleaseSpawnGroup(SSpawnGroup* group) {
  if (!group || !group->officer) return;
  COfficer* officer = group->officer;
  CTroop* troop = group->troop;
  // A troop record another officer has taken since is not the group's.
  if (troop && troop->officer != officer) troop = nullptr;
  if (!SpawnGroupIsGroupOfficer(officer)) {
    // A placed officer's group keeps its records; its mounted character gets off.
    CCharacter* c = troop && troop->IsSpawned() && group->command ? group->command->character : nullptr;
    if (c && (c->m_stateA & kCharaStateAMounted) && c->m_shot.mount) Dismount(*c, false);
    return;
  }
  if (troop && group->command) {
    // The flag is set before the despawn, so it can already be seen while that runs. Putting the
    // command back at the head and setting the spawned flag makes the despawn below cover the
    // command even if the troop no longer counted as spawned.
    group->command->flags |= eACF_GROUP_RELEASED;
    troop->firstCommand = group->command;
    troop->flags |= eTF_SPAWNED;
  }
  if (troop && troop->IsSpawned()) {
    if (g_AiServices.troops) g_AiServices.troops->DespawnTroop(troop);
    // Tested again because the service may be null or may have left the troop spawned; only then
    // are the commands released by hand.
    if (troop->IsSpawned()) {
      // Without the troop table's despawn the group's commands go back here.
      for (CAiCommand* c = troop->firstCommand; c;) {
        // The next link is read first, since a released command's links can no longer be relied
        // on.
        CAiCommand* next = c->next;
        ReleaseAiCommand(g_pAiCommandTable, c, 0, 0);
        c = next;
      }
      troop->firstCommand = nullptr;
      troop->flags &= ~eTF_SPAWNED;
    }
  }
  // The slot is emptied before the officer's links are cleared, which is why the officer was
  // copied to a local at the top.
  group->officer = nullptr;
  group->troop = nullptr;
  group->command = nullptr;
  group->flags = 0;
  ClearOfficerLinks(g_pTroopTable, officer);
}

void ReleaseSpawnGroupOfCommand(SSpawnGroup* table, const CAiCommand* command) {
  if (SSpawnGroup* group = FindSpawnGroupByCommand(table, command)) ReleaseSpawnGroup(group);
}

// The deferred form of the release: officer and troop stay, so the slot cannot be taken by another
// group until ReleasePendingSpawnGroups has run.
void DetachSpawnGroupOfCommand(SSpawnGroup* table, const CAiCommand* command) {
  SSpawnGroup* group = FindSpawnGroupByCommand(table, command);
  if (!group) return;
  // The slot may be taken again before the sweep: the group must not name it.
  group->command = nullptr;
  group->flags |= kSpawnGroupReleasePending;
}

void ReleasePendingSpawnGroups(SSpawnGroup* table) {
  if (!table) return;
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    SSpawnGroup* group = &table[i];
    if (!(group->flags & kSpawnGroupReleasePending)) continue;
    // A placed officer's group keeps its records: the bit goes first, or
    // every sweep would release it again.
    group->flags &= static_cast<u8>(~kSpawnGroupReleasePending);
    COfficer* officer = group->officer;
    if (!officer) continue;
    // Released since by another way, and perhaps taken again by a new group:
    // the record only is cleared, the officer and troop are not its own.
    bool shared = false;
    // Another slot naming the same officer means the officer was freed and taken again, so this
    // record is out of date and releasing it would take down the other group.
    for (u32 j = 0; j < kSpawnGroupCount; ++j) shared = shared || (j != i && table[j].officer == officer);
    if (shared || !officer->IsInUse()) {
      group->officer = nullptr;
      group->troop = nullptr;
      group->flags = 0;
      continue;
    }
    ReleaseSpawnGroup(group);
    // An officer still set after the release marks a placed officer's group that kept its records,
    // so the forces keep their links to it.
    if (group->officer || !g_pForceTable) continue;
    // A force that rode the group lets go of it, as when its rider goes.
    for (CForce& f : g_pForceTable->forces) {
      // A force may refer to the group by pointer and by slot index, and both have to go: for slot
      // 3, a riddenGroup of 3 becomes -1.
      if (f.spawnGroup == group) f.spawnGroup = nullptr;
      if (f.riddenGroup == static_cast<i32>(i)) f.riddenGroup = -1;
    }
  }
}

SSpawnGroup* FindSpawnGroupByOfficer(SSpawnGroup* table, const COfficer* officer) {
  return SpawnGroupFind(table, [officer](const SSpawnGroup& g) { return g.officer == officer; });
}
SSpawnGroup* FindSpawnGroupByTroop(SSpawnGroup* table, const CTroop* troop) {
  return SpawnGroupFind(table, [troop](const SSpawnGroup& g) { return g.troop == troop; });
}
SSpawnGroup* FindSpawnGroupByCommand(SSpawnGroup* table, const CAiCommand* command) {
  // A taken group can have a null command (withdrawn officer, detached, just loaded), so a null
  // argument would otherwise match such a group.
  if (!command) return nullptr;
  return SpawnGroupFind(table, [command](const SSpawnGroup& g) { return g.command == command; });
}

void RespawnSpawnGroups(SSpawnGroup* table, bool restoring) {
  if (!table) return;
  // A group given up stays down.
  ReleasePendingSpawnGroups(table);
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    SSpawnGroup* group = &table[i];
    // Groups that are free, already up or withdrawn are left alone, so a repeated call only spawns
    // what is still down.
    if (!group->officer || !group->troop || group->troop->IsSpawned() || group->troop->Has(eTF_WITHDRAWN)) continue;
    if (!g_AiServices.troops || !g_AiServices.troops->SpawnTroop(group->troop, false)) {
      // The first refusal gives up that group and ends the pass; later slots are not tried in this
      // call.
      ReleaseSpawnGroup(group);
      return;
    }
    SpawnGroupAdoptCommand(group);
    CCharacter* character = group->command ? group->command->character : nullptr;
    // The saved placement can only be applied after the spawn, as the character does not exist
    // before it.
    if (restoring && character) {
      const orgl::S_FLOAT_VECTOR4 saved{group->savedPosition[0], group->savedPosition[1], group->savedPosition[2],
                                        group->savedPosition[3]};
      character->m_position = character->m_groundPosition = saved;
      // Turns the angle from CaptureSpawnGroupPlacement back into a direction: 0 faces +z, and a
      // quarter turn (pi/2) faces +x.
      character->m_facing = character->m_actionFacing =
          orgl::S_FLOAT_VECTOR4{std::sin(group->savedFacing), 0.0f, std::cos(group->savedFacing), 0.0f};
    }
  }
}

// Returns the position just past the image, or null with nothing written when the buffer is too
// small. Pointers are stored as table indices, -1 for none. Bytes 12 to 15 of a record are not
// written and keep what the buffer held.
u8* SaveSpawnGroups(const SSpawnGroup* table, u8* out, u64 size) {
  if (!table || !out || size < kSpawnGroupImageSize) return nullptr;
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    const SSpawnGroup& g = table[i];
    u8* record = out + i * kSpawnGroupRecordSize;
    i32 officer = -1, troop = -1;
    if (g.officer) officer = static_cast<i32>(g_pOfficerTable->IndexOf(g.officer));
    if (g.troop) troop = static_cast<i32>(g_pTroopTable->IndexOf(g.troop));
    f32 position[4] = {};
    f32 facing = 0.0f;
    if (g.officer && g.troop && g.troop->IsSpawned() && g.command && g.command->character) {
      // A mount under a computer rider comes back with its rider's spawn.
      const CCharacter* rider = g.command->character->m_shot.rider;
      const CAiCommand* riderCommand = rider ? rider->m_stats.aiCommand : nullptr;
      // A rider without a command counts as a computer rider too. Both indices become -1, so the
      // record loads as a free slot, though its placement is still written.
      if (rider && !(riderCommand && riderCommand->IsPlayer())) officer = troop = -1;
      CaptureSpawnGroupPlacement(&g, position, &facing);
    }
    const u32 zero = 0;
    std::memcpy(record + 0, &officer, 4);
    std::memcpy(record + 4, &troop, 4);
    std::memcpy(record + 8, &zero, 4);
    std::memcpy(record + 16, position, 16);
    std::memcpy(record + 32, &facing, 4);
  }
  return out + kSpawnGroupImageSize;
}

// Works in two passes: all indices are resolved and checked before the first slot is changed, so a
// rejected image leaves the table as it was.
const u8* LoadSpawnGroups(SSpawnGroup* table, const u8* in, u64 size) {
  if (!table || !in || size < kSpawnGroupImageSize || !g_pOfficerTable || !g_pTroopTable) return nullptr;
  COfficer* officers[kSpawnGroupCount];
  CTroop* troops[kSpawnGroupCount];
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    const u8* record = in + i * kSpawnGroupRecordSize;
    i32 officer, troop;
    std::memcpy(&officer, record + 0, 4);
    std::memcpy(&troop, record + 4, 4);
    if (officer < -1 || troop < -1) return nullptr;
    officers[i] = officer < 0 ? nullptr : g_pOfficerTable->Get(static_cast<u32>(officer));
    troops[i] = troop < 0 ? nullptr : g_pTroopTable->Get(static_cast<u32>(troop));
    if ((officer >= 0 && !officers[i]) || (troop >= 0 && !troops[i])) return nullptr;
    // Save data: two groups sharing an officer or a troop would release each
    // other's characters.
    for (u32 j = 0; j < i; ++j) {
      // Null entries are left out of the comparison, since many slots may be empty at once.
      if ((officers[i] && officers[i] == officers[j]) || (troops[i] && troops[i] == troops[j])) return nullptr;
    }
  }
  for (u32 i = 0; i < kSpawnGroupCount; ++i) {
    const u8* record = in + i * kSpawnGroupRecordSize;
    table[i].officer = officers[i];
    table[i].troop = troops[i];
    table[i].command = nullptr;
    // Only the pending bit is cleared; the other flag bits keep their values across a load.
    table[i].flags &= static_cast<u8>(~kSpawnGroupReleasePending);
    std::memcpy(table[i].savedPosition, record + 16, 16);
    std::memcpy(&table[i].savedFacing, record + 32, 4);
    // Save data: a placement that is not a number puts nothing back there.
    if (std::isnan(table[i].savedFacing)) table[i].savedFacing = 0.0f;
    f32* p = table[i].savedPosition;
    if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]) || std::isnan(p[3])) {
      p[0] = p[1] = p[2] = 0.0f;
      p[3] = 1.0f;
    }
  }
  return in + kSpawnGroupImageSize;
}

void CaptureSpawnGroupPlacement(const SSpawnGroup* group, f32 position[4], f32* facing) {
  const CAiCommand* command = group->command;
  // Without a character the outputs are left untouched, so the caller must set them beforehand, as
  // SaveSpawnGroups does with zeros.
  if (!command || !command->character) return;
  const orgl::S_FLOAT_VECTOR4 p = command->GetPosition();
  position[0] = p.x;
  position[1] = p.y;
  position[2] = p.z;
  position[3] = p.w;
  if (const CRouteGrid* grid = GetAiRouteGrid()) {
    orgl::S_FLOAT_VECTOR4 ground{};
    grid->GetGroundPoint(p.x, p.z, &ground);
    // The height saved is that of the ground under the character, not its own, whenever there is a
    // route grid.
    position[1] = ground.y;
  }
  const orgl::S_FLOAT_VECTOR4 f = command->GetFacing();
  *facing = std::atan2(f.x, f.z);
}

i32 TakeSpawnGroupAt(SSpawnGroup* table, u32 person, const orgl::S_FLOAT_VECTOR4& point, f32 facing,
                     u32 spawnArgument) {
  return TakeSpawnGroup(table, person, point.x, point.z, facing, spawnArgument);
}

namespace {

// Moves a character by the difference between old and new ground, so its offsets survive: standing
// 150 above ground at 0, it ends at 170 on ground at 20. The previous positions shift equally, so
// the warp does not show up as movement between frames.
void ShiftCharacter(CCharacter* c, const orgl::S_FLOAT_VECTOR4& ground, f32 heading) {
  const orgl::S_FLOAT_VECTOR4& old = c->m_groundPosition;
  if (!std::isfinite(old.x) || !std::isfinite(old.y) || !std::isfinite(old.z)) {
    // No offsets to keep from a place that is not a number.
    c->m_position = c->m_previousPosition = c->m_previousGroundPosition = c->m_groundPosition =
        orgl::S_FLOAT_VECTOR4{ground.x, ground.y, ground.z, 1.0f};
  }
  const orgl::S_FLOAT_VECTOR4 d{ground.x - c->m_groundPosition.x, ground.y - c->m_groundPosition.y,
                                ground.z - c->m_groundPosition.z, 0.0f};
  const auto shift = [&d](orgl::S_FLOAT_VECTOR4& v) {
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
  };
  // Must follow the computation of the difference, which reads the old ground position.
  c->m_groundPosition = orgl::S_FLOAT_VECTOR4{ground.x, ground.y, ground.z, 1.0f};
  shift(c->m_position);
  shift(c->m_previousPosition);
  shift(c->m_previousGroundPosition);
  c->m_facing = c->m_actionFacing = orgl::S_FLOAT_VECTOR4{std::sin(heading), 0.0f, std::cos(heading), 0.0f};
  c->m_previousFacing = c->m_facing;
}

}  // namespace

void PlaceCharacterAt(CCharacter* c, f32 x, f32 z, f32 heading) {
  if (!c || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(heading)) return;
  // Starts from the current ground height, which stays in use when there is no route grid.
  orgl::S_FLOAT_VECTOR4 ground{x, c->m_groundPosition.y, z, 1.0f};
  if (const CRouteGrid* grid = GetAiRouteGrid()) grid->GetGroundPoint(x, z, &ground);
  // The grid fills in the whole point, so the requested x and z are written back to be exact.
  ground.x = x;
  ground.z = z;
  ShiftCharacter(c, ground, heading);
  if ((c->m_stateA & kCharaStateAMounted) && c->m_shot.mount && c->m_shot.mount != c)
    ShiftCharacter(c->m_shot.mount, ground, heading);
}

void WarpSpawnGroup(SSpawnGroup* group, f32 x, f32 z, f32 heading) {
  if (!group || !group->officer || !group->troop || !std::isfinite(x) || !std::isfinite(z)) return;
  COfficer* officer = group->officer;
  if (!officer->IsInUse() || officer->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN)) return;
  if (const CStageMap* map = GetBattleStageMap(); map && !map->IsSubCellOpenAt(x, z)) {
    // A closed fine cell: an open one of the same walkable route cell instead.
    const CRouteGrid* grid = GetAiRouteGrid();
    const RouteCell* cell = grid ? grid->GetCellAtPosition(x, z) : nullptr;
    i32 fx = 0, fz = 0;
    // Gives up before anything has moved, so a failed warp leaves character, troop and officer
    // where they were.
    if (!cell || (cell->flags & kCellFlagBlocked) || !map->PickRandomOpenSubCell(RouteCellOf(x), RouteCellOf(z), &fx, &fz))
      return;
    // A fine cell is 1000 units wide and the added 500 gives its centre: index 12 becomes 12500.
    x = static_cast<f32>(fx) * 1000.0f + 500.0f;
    z = static_cast<f32>(fz) * 1000.0f + 500.0f;
  }
  CTroop* troop = group->troop;
  if (troop->IsSpawned() && group->command) PlaceCharacterAt(group->command->character, x, z, heading);
  CRouteGrid* grid = GetBattleRouteGrid();
  // The troop leaves its cell before its place changes and joins again afterwards, so the cell it
  // is entered in matches its new place.
  RemoveTroopFromItsCell(grid, troop);
  ResetTroopPlacement(troop, x, z, heading, troop->Has(kTroopPlayerBits));
  AddTroopToItsCell(grid, troop);
  officer->destX = officer->destZ = 0.0f;
  SetOfficerPosition(officer, troop->liveX, troop->liveZ);
}

// Writes x and z (not height) only when it returns true; on false the output is untouched.
bool GetSpawnGroupPosition(const SSpawnGroup* group, f32 out[2]) {
  const CAiCommand* command = group ? group->command : nullptr;
  const CCharacter* c = command ? command->character : nullptr;
  if (!c) return false;
  if ((c->m_stateA & kCharaStateATakesMountHits) && c->m_requestedActionId != 65535) return false;
  const orgl::S_FLOAT_VECTOR4 p = command->GetPosition();
  out[0] = p.x;
  out[1] = p.z;
  return true;
}

namespace {
// The end is exclusive: persons 1479 to 1518 are mounts, so mount numbers 0 to 39 are valid.
constexpr u32 kMountPersonFirst = 1479, kMountPersonEnd = 1519;
constexpr u32 kPersonMountByte = 32;
// The unit types whose persons ride (the command's unit-type flags).
constexpr u64 kUnitTypeMountedFlags = 0x200 | 0x20000;
constexpr u32 kUnitTypeMountPerson = 1505;

bool IsMountKind(const CCharacter& c) { return (c.m_kindFlags & kCharaKindSpecial) != 0; }

// The mount's command links to its rider's; a player's mount takes the
// rider's roster mount for its statistics (set before the mount completes).
void LinkMountCommand(CAiCommand* mountCommand, CAiCommand* riderCommand) {
  // A command must not be linked to itself. The rider's command is read without a test, so it has
  // to be non-null.
  if (!mountCommand || mountCommand == riderCommand) return;
  mountCommand->linked = riderCommand;
  mountCommand->linkedSerial = riderCommand->serial;
  mountCommand->rosterMount = riderCommand->IsPlayer() ? 1 : 0;
}

}  // namespace

// Chooses the mount's person from the rider: a player's from its force, a kind-A command's from
// its person record, a mounted unit type's from a constant. With none of these the person stays 0,
// which SpawnMountOfPerson refuses as out of range.
bool SpawnMount(CAiCommand* command, u32 spawnArgument) {
  CCharacter* rider = command ? command->character : nullptr;
  if (!rider || !g_pSpawnGroups || IsMountKind(*rider) || (rider->m_stateA & kCharaStateAMounted)) return false;
  u32 person = 0;
  if (command->IsPlayer()) {
    CForce* force = g_pForceTable && command->troop ? g_pForceTable->Get(command->troop->force) : nullptr;
    if (!force || force->mount >= kBattleMountNone) return false;
    // The group the force held through a suspend comes back by itself.
    if (SSpawnGroup* held = force->spawnGroup; held && held->officer) {
      // A held group is used again instead of taking a new one. If its mount is missing or already
      // ridden the call fails, so the force never gets a second mount here.
      CCharacter* mount = held->command ? held->command->character : nullptr;
      if (!mount || !IsMountKind(*mount) || mount->m_shot.rider) return false;
      LinkMountCommand(held->command, command);
      Mount(*rider, *mount, false);
      return (rider->m_stateA & kCharaStateAMounted) != 0;
    }
    // Mount number 5 gives person 1484.
    person = kMountPersonFirst + force->mount;
  } else if (command->Has(eACF_KIND_A) && command->person) {
    person = kMountPersonFirst + reinterpret_cast<const u8*>(command->person)[kPersonMountByte];
  } else if (command->Has(kUnitTypeMountedFlags)) {
    person = kUnitTypeMountPerson;
  }
  return SpawnMountOfPerson(command, person, spawnArgument);
}

bool SpawnMountOfPerson(CAiCommand* command, u32 person, u32 spawnArgument) {
  CCharacter* rider = command ? command->character : nullptr;
  // Repeats the checks of SpawnMount because this can also be called directly with a person.
  if (!rider || !g_pSpawnGroups || IsMountKind(*rider) || (rider->m_stateA & kCharaStateAMounted)) return false;
  if (person < kMountPersonFirst || person >= kMountPersonEnd) return false;
  f32 facing = std::atan2(rider->m_facing.x, rider->m_facing.z);
  if (std::isnan(facing)) facing = 0.0f;
  const i32 index =
      TakeSpawnGroup(g_pSpawnGroups, person, rider->m_groundPosition.x, rider->m_groundPosition.z, facing, spawnArgument);
  if (index < 0) return false;
  SSpawnGroup* group = &g_pSpawnGroups[index];
  CCharacter* mount = group->command ? group->command->character : nullptr;
  if (mount && IsMountKind(*mount)) {
    LinkMountCommand(group->command, command);
    Mount(*rider, *mount, !command->IsPlayer());
  }
  // Success is read from the rider itself, flag and mount pointer both. A group that came up
  // without a character, or with one that is no mount, ends here too.
  if (!(rider->m_stateA & kCharaStateAMounted) || rider->m_shot.mount != mount) {
    // Not a mount after all, or never spawned: nothing stays taken.
    ReleaseSpawnGroup(group);
    return false;
  }
  return true;
}

void ReleaseCommandMount(CAiCommand* command) {
  CCharacter* rider = command ? command->character : nullptr;
  CCharacter* mount = rider && (rider->m_stateA & kCharaStateAMounted) ? rider->m_shot.mount : nullptr;
  const CAiCommand* mountCommand = mount ? mount->m_stats.aiCommand : nullptr;
  // The group is found through the mount's own command; a mount that belongs to no group is left
  // as it is, with its rider still on it.
  SSpawnGroup* group = mountCommand && mountCommand != command ? FindSpawnGroupByCommand(g_pSpawnGroups, mountCommand)
                                                               : nullptr;
  if (!group) return;
  // The forces let go before the release, so none is left pointing at a freed slot.
  if (command->IsPlayer() && g_pForceTable) {
    for (CForce& f : g_pForceTable->forces) {
      if (f.spawnGroup != group) continue;
      f.spawnGroup = nullptr;
      f.riddenGroup = -1;
    }
  }
  group->flags &= static_cast<u8>(~kSpawnGroupHeldByForce);
  // The rider gets off while the mount's character still exists; releasing the group first would
  // despawn it under the rider.
  ReleaseMount(*rider);
  ReleaseSpawnGroup(group);
}
