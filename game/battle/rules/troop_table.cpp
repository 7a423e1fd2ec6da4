/*
 * Runs the battle's fixed pool of troop records: filling them, moving them between states and
 * giving them back. An officer's troops form a chain through previous and next with the leader at
 * its head, while a second list links the active troops. A dormant troop is changed here directly;
 * a spawned one has its characters handled through g_BattleRulesServices. ChangeTroopLife,
 * ChangeTroopSide and WarpTroop take a troop out of its grid cell before the change and put it
 * back afterwards. Saved images hold indexes in place of pointers, and loading checks these before
 * it writes any troop.
 */
#include "game/battle/rules/troop_table.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/data/campaign_data.h"
#include "game/data/person_data.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_map.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kTroopTableTag = 45;
// Stands for "no record" in 32-bit indexes and, widened with zeros, in the 64-bit link slots of a
// saved image.
constexpr u32 kTroopIndexNone = 0xFFFFFFFFu;
// A coordinate closer to zero than this counts as not set, so a destination of (0, 0) reads as no
// destination.
constexpr f32 kTroopTinyCoordinate = 1.1920929e-5f;
// Held by a troop until its first distance update, and again whenever no player force is found.
constexpr f32 kTroopNoPlayerDistance = 2.56e10f;
// Radians in steps of 45 degrees, wrapped to the range from -pi to pi. GetFormationPosition takes
// forward as (sin, cos), so direction 0 faces +x and direction 6, with angle 0, faces +z.
constexpr f32 kTroopDirectionAngles[8] = {1.5707964f,  2.3561945f,  3.1415927f, -2.3561945f,
                                          -1.5707964f, -0.7853982f, 0.0f,       0.7853982f};

bool TroopInRange(u32 v, u32 lo, u32 hi) { return v >= lo && v <= hi; }

// Reads a record by 16-bit word number, so word 11 is bytes 22 and 23. A null record reads as 0,
// which lets a troop without a person row get zero life and values instead of a crash.
u16 PersonWord(const S_PERSON_RECORD* record, u32 word) {
  if (!record) return 0;
  u16 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(record) + 2 * word, sizeof v);
  return v;
}
// Takes a byte offset, unlike PersonWord, which counts in words.
u8 PersonByte(const S_PERSON_RECORD* record, u32 offset) {
  return record ? reinterpret_cast<const u8*>(record)[offset] : 0;
}
// Turns a record pointer back into its row for saving. The subtraction needs the rows to lie in
// one array starting at row 0.
u32 PersonRowOf(const S_PERSON_RECORD* record) {
  const S_PERSON_RECORD* first = g_PersonTable.GetRecord(0);
  if (!record || !first) return kTroopIndexNone;
  return static_cast<u32>(record - first);
}

f32 DirectionAngle(u32 direction) { return direction < 8 ? kTroopDirectionAngles[direction] : 0.0f; }

// The member count a troop of `person` starts with, and its member capacity.
void TroopMembersOf(u32 person, const S_PERSON_RECORD* row, u32* capacity, u32* count) {
  // The listed persons start with the plain size; the rest start with one and a half times as
  // many, rounded down. A size of 8 gives 8 or 12, and a size of 5 gives 5 or 7.
  const u32 size = PersonByte(row, 33);
  if (person == 1381 || person == 1390 || person == 1395) {
    *capacity = 14;
    *count = size;
  } else if (person == 1382 || person == 1383) {
    *capacity = 9;
    *count = size;
  } else {
    *capacity = 13;
    *count = size * 3 / 2;
  }
}

// A fresh set has neutral factors; an all-zero image would zero every
// clash's damage and divide by zero.
void StoreFreshEffectSet(CTroop* t) {
  CUnitEffectSet fresh;
  ResetUnitEffectSet(&fresh);
  StoreUnitEffectSet(&fresh, t->effectSet);
}

// The stored position's route and fine cells (a position that is not a
// number gives cells off the grid).
void SetStoredCells(CTroop* t) {
  t->routeCell[0] = static_cast<u32>(RouteCellOf(t->storedX));
  t->routeCell[1] = static_cast<u32>(RouteCellOf(t->storedZ));
  t->fineCell[0] = static_cast<u32>(FineCellOf(t->storedX));
  t->fineCell[1] = static_cast<u32>(FineCellOf(t->storedZ));
}

// Puts the live and stored positions on one spot and points the next cell, goal cell and waypoint
// at the troop's own cell, so no path from the old place is followed. The grid's counts are not
// touched, so callers enter the troop in its cell themselves.
void PlaceTroop(CTroop* t, f32 x, f32 z) {
  t->storedX = t->liveX = x;
  t->storedZ = t->liveZ = z;
  SetStoredCells(t);
  for (u32* cell : {t->nextRouteCell, t->goalRouteCell}) {
    cell[0] = t->routeCell[0];
    cell[1] = t->routeCell[1];
  }
  // The waypoint is in fine cells, while the next and goal cells above are in route cells.
  t->waypoint[0] = t->fineCell[0];
  t->waypoint[1] = t->fineCell[1];
}

// A spawned troop folds its characters back through the AI; without it the
// troop is only marked dormant.
void DespawnIfSpawned(CTroop* t, bool notify, u32 releaseA, u32 releaseB) {
  if (!t->IsSpawned()) return;
  if (g_BattleRulesServices.troops) g_BattleRulesServices.troops->DespawnTroop(t, notify, releaseA, releaseB);
  // Looks at the flag again because there may be no service, or the service may have left it set.
  // After this a caller can count on the troop not being spawned.
  if (t->IsSpawned()) {
    t->flags &= ~eTF_SPAWNED;
    t->firstCommand = nullptr;
  }
}

// Both coordinates have to be set: a destination with x at 0 and z at 5000 counts as none.
bool DestinationSet(const COfficer* o) {
  return o && std::fabs(o->destX) >= kTroopTinyCoordinate && std::fabs(o->destZ) >= kTroopTinyCoordinate;
}
bool RefusesClosedCells(const COfficer* o) { return o && (o->person == 1382 || o->person == 1383); }
bool BattleDecided() { return (g_BattleGlobals.flags & eBF_DECIDED) != 0; }

// The area of route cell (x, z); null off the grid or without one.
const RouteArea* AreaOfCell(const CRouteGrid* grid, i32 x, i32 z) {
  // The range is checked before the casts, since narrowing to u8 would turn cell 256 into cell 0.
  if (!grid || x < 0 || z < 0 || x > 255 || z > 255) return nullptr;
  return grid->GetCellArea(static_cast<u8>(x), static_cast<u8>(z));
}

// The centre of the fine cell a route query picks in route cell (x, z);
// FindRoute's fallback cell (x x 5, z x 5) when none is usable.
void RouteCellCentre(const CRouteGrid* grid, i32 x, i32 z, f32* outX, f32* outZ) {
  // Five fine cells of 1000 units fit across a route cell, and 500 more reaches the middle. With
  // the fallback, route cell (3, 2) becomes fine cell (15, 10) and the point (15500, 10500).
  i32 fineX = 5 * x, fineZ = 5 * z;
  if (grid) (void)grid->PickRandomOpenSubCell(x, z, &fineX, &fineZ);
  *outX = static_cast<f32>(fineX) * 1000.0f + 500.0f;
  *outZ = static_cast<f32>(fineZ) * 1000.0f + 500.0f;
}

// The table read by the two indexer functions below, which are plain function pointers and can
// carry no table of their own. GetTroopIndexer sets it.
CTroopTable* g_indexedTroops = nullptr;
u32 IndexerIndexOf(const CTroop* troop) {
  return g_indexedTroops ? g_indexedTroops->IndexOf(troop) : kTroopIndexNone;
}
CTroop* IndexerAt(u32 index) { return g_indexedTroops ? g_indexedTroops->Get(index) : nullptr; }

// Writes an index over a pointer-sized slot, so the record keeps its layout while holding nothing
// that depends on where the table lay in memory.
void StoreTroopLink(u8* record, size_t offset, u32 index) {
  const u64 v = index;
  std::memcpy(record + offset, &v, sizeof v);
}
// Accepts the "none" mark or an index below limit. Anything else, limit itself included, returns
// false and leaves *index as it was.
bool ReadTroopLink(const u8* record, size_t offset, u32 limit, u32* index) {
  u64 v;
  std::memcpy(&v, record + offset, sizeof v);
  // Tested before the limit, because the mark is itself at or above any 32-bit limit and would be
  // refused below.
  if (v == kTroopIndexNone) {
    *index = kTroopIndexNone;
    return true;
  }
  if (v >= limit) return false;
  *index = static_cast<u32>(v);
  return true;
}

}  // namespace

// Compares addresses as integers, so any pointer may be passed. Null, an address outside the array
// and one that falls inside a record instead of at its start all give kTroopIndexNone.
u32 CTroopTable::IndexOf(const CTroop* troop) const {
  if (!troop) return kTroopIndexNone;
  const uptr base = reinterpret_cast<uptr>(m_troops);
  const uptr p = reinterpret_cast<uptr>(troop);
  if (p < base || p >= base + sizeof m_troops || (p - base) % sizeof(CTroop) != 0) return kTroopIndexNone;
  return static_cast<u32>((p - base) / sizeof(CTroop));
}

// The allocator goes in twice: it provides the memory, and it is handed to the constructor.
// DestroyTroopTable later frees through the allocator the table itself reports.
CTroopTable* CreateTroopTable(orgl::IMemoryAllocator* allocator) {
  assert(allocator);
  return orgl::NewObject<CTroopTable>(allocator, kTroopTableTag, allocator);
}

void DestroyTroopTable(CTroopTable* table) {
  if (!table) return;
  // Without this the indexer functions would go on reading the freed table.
  if (g_indexedTroops == table) g_indexedTroops = nullptr;
  orgl::DeleteObject(table->GetAllocator(), table);
}

// Frees every record by clearing its flags and drops all links, so it must not run while something
// still holds a troop as live. Outside game mode 0, fields such as side and person keep their old
// values until SetupTroop fills them.
void ResetTroopTable(CTroopTable* table) {
  const bool storyMode = g_BattleGlobals.gameMode == 0;
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop& t = *table->Get(i);
    t.flags = 0;
    t.officer = nullptr;
    t.previous = t.next = nullptr;
    t.personRecord = t.memberRecord = nullptr;
    t.firstCommand = nullptr;
    t.target = nullptr;
    t.previousActive = t.nextActive = nullptr;
    t.memberCapacity = 13;
    t.lesserAttackers = t.greaterAttackers = 0;
    if (storyMode) {
      // Side 2 lies outside the two sides that have troop counters, so an unused record cannot be
      // counted for either.
      t.side = 2;
      t.army = 48;
      t.person = kTroopPersonNone;
      t.memberCount = t.chainIndex = 0;
      t.troopClass = 4;
      t.behaviour = 8;
      t.rank = 4;
      t.force = 4;
      t.strengthClass = 0;
    }
  }
  std::fill(std::begin(table->m_prioritySlots), std::end(table->m_prioritySlots), nullptr);
  table->m_inUseCount = table->m_createdCount = table->m_freeCursor = 0;
  table->m_activeHead = nullptr;
}

// Searches round the table from where the last search stopped, so a record just freed is usually
// not the next one handed out. It looks at each record at most once and returns null when none is
// free. The record is not marked as taken here; SetupTroop sets eTF_IN_USE.
CTroop* TakeFreeTroop(CTroopTable* table) {
  for (u32 step = 0; step < kTroopCount; ++step) {
    CTroop* t = table->Get(table->m_freeCursor);
    table->m_freeCursor = (table->m_freeCursor + 1) % kTroopCount;
    if (!t->IsInUse()) return t;
  }
  return nullptr;
}

// The sum is made in 64 bits so that a huge n cannot wrap round and seem to fit. Filling the table
// exactly is allowed.
bool HasRoomForTroops(const CTroopTable* table, u32 n) { return u64{table->m_inUseCount} + n < kTroopCount + 1; }

// Puts t at the head of the list. The caller must know that t is not listed yet: adding the
// present head again would make it its own next and a walk of the list would never end.
void AddToActiveList(CTroopTable* table, CTroop* t) {
  t->previousActive = nullptr;
  t->nextActive = table->m_activeHead;
  if (table->m_activeHead) table->m_activeHead->previousActive = t;
  table->m_activeHead = t;
  if (!t->Has(eTF_PRIORITY)) return;
  // A slot is reused when it is empty or its troop is no longer active. If all are taken, the
  // troop is in the active list but has no slot.
  for (CTroop*& slot : table->m_prioritySlots) {
    if (!slot || !slot->IsActive()) {
      slot = t;
      return;
    }
  }
}

void RemoveFromActiveList(CTroopTable* table, CTroop* t) {
  // A troop that is alone in the list has no neighbours, so the head is compared too. For a troop
  // that is not listed the relinking must be skipped, as it would set the head to null and lose
  // the whole list.
  const bool listed = t->previousActive || t->nextActive || table->m_activeHead == t;
  if (listed) {
    if (t->previousActive) t->previousActive->nextActive = t->nextActive;
    else table->m_activeHead = t->nextActive;
    if (t->nextActive) t->nextActive->previousActive = t->previousActive;
  }
  t->previousActive = t->nextActive = nullptr;
  for (CTroop*& slot : table->m_prioritySlots)
    if (slot == t) slot = nullptr;
}

// Decides whether a troop may be given the spot (x, z) when its group stands around the reference
// route cell. With no grid loaded, every spot passes.
bool IsFormationCellUsable(f32 x, f32 z, i32 referenceX, i32 referenceZ, bool closedCellsRefused) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  if (!grid) return true;
  const i32 cellX = RouteCellOf(x), cellZ = RouteCellOf(z);
  const RouteCell* cell = grid->GetCell(cellX, cellZ);
  if (!cell || !cell->walkable) return false;
  const RouteCell* reference = grid->GetCell(referenceX, referenceZ);
  const u32 referenceFlags = reference ? reference->flags : 0;
  // A spot on an area cell is taken only when the reference cell is an area cell as well.
  if ((cell->flags & kCellFlagArea) && !(referenceFlags & kCellFlagArea)) return false;
  if (closedCellsRefused && (cell->flags & kCellFlagBlocked)) return false;
  if (!grid->IsSubCellOpen(FineCellOf(x), FineCellOf(z))) return false;
  // The distance is asked both ways and both must be under 4, so a spot that is near in one
  // direction alone is refused.
  return grid->GetCellDistance(referenceX, referenceZ, cellX, cellZ, 0) < 4 &&
         grid->GetCellDistance(cellX, cellZ, referenceX, referenceZ, 0) < 4;
}

// Finds the place of the troop with this chain index around a centre. It tries the formation spot,
// then rings of nearby cells, and if none is usable leaves the centre itself as the result. Index
// 0 and any index above 15 get the centre straight away.
void GetFormationPosition(u32 index, f32 centreX, f32 centreZ, f32 angle, u32 side, f32* x, f32* z,
                          bool closedCellsRefused) {
  // Steps ahead of and beside the centre for indexes 1 to 15; index 0, the leader, has no entry.
  static constexpr i32 kForward[15] = {2, 2, -2, -2, 1, 1, -1, -1, 3, 3, -2, -2, -3, -3, -3};
  static constexpr i32 kSideways[15] = {-1, 1, 1, -1, -2, 2, 2, -2, -2, 2, 3, -3, -2, 2, 0};
  static constexpr i32 kRingX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr i32 kRingZ[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  *x = centreX;
  *z = centreZ;
  if (index < 1 || index > 15) return;
  // Side 0 stands wider apart. At angle 0, index 1 has 2 steps forward and -1 sideways: side 0
  // gets an offset of (-3000, +6000) and the other sides (-2000, +4000).
  const f32 s = side != 0 ? 2.0f : 3.0f;
  const f32 f = s * static_cast<f32>(kForward[index - 1]);
  const f32 l = s * static_cast<f32>(kSideways[index - 1]);
  const f32 sn = std::sin(angle);
  const f32 cs = std::cos(angle);
  const f32 px = (sn * f + cs * l) * 1000.0f + centreX;
  const f32 pz = (cs * f - sn * l) * 1000.0f + centreZ;
  const i32 referenceX = RouteCellOf(centreX), referenceZ = RouteCellOf(centreZ);
  if (IsFormationCellUsable(px, pz, referenceX, referenceZ, closedCellsRefused)) {
    *x = px;
    *z = pz;
    return;
  }
  // Rings of 1-4 cells around the centre, from a random direction on.
  for (i32 ring = 1; ring <= 4; ++ring) {
    // Each ring tried takes one step of the shared random sequence, so the number of draws depends
    // on how many rings fail. A start of 6 tries directions 6, 7, 0, 1 and so on up to 5.
    const u32 first = (StepSharedRandom() >> 16) % 8;
    for (u32 k = 0; k < 8; ++k) {
      const u32 d = (first + k) % 8;
      // Ring offsets are whole steps of 1000 units along the map axes; neither the angle nor the
      // side's spacing applies to them.
      const f32 rx = static_cast<f32>(kRingX[d] * ring) * 1000.0f + centreX;
      const f32 rz = static_cast<f32>(kRingZ[d] * ring) * 1000.0f + centreZ;
      if (IsFormationCellUsable(rx, rz, referenceX, referenceZ, closedCellsRefused)) {
        *x = rx;
        *z = rz;
        return;
      }
    }
  }
}

// Fills a free record for place `index` in the officer's chain, then counts it and enters it in
// the cell and the lists. The leader, index 0, has to be set up first, because followers take
// their place from o->firstTroop. The order inside matters too: person, then life, then position,
// then cell and ground.
void SetupTroop(CTroopTable* table, CTroop* t, u32 index, COfficer* o, CTroop* previous, u32 person, bool fromHome) {
  assert(t && o);
  if (previous) previous->next = t;
  t->previous = previous;
  t->officer = o;
  t->next = t->previousActive = t->nextActive = nullptr;
  t->side = o->side;
  t->army = o->army;
  t->chainIndex = index;
  t->behaviour = 1;
  t->strengthClass = 0;
  t->force = 4;
  t->groundTimer = 0.0f;
  t->pendingGround = 3;

  if (index == 0) {
    o->firstTroop = t;
    // Assigned, not added, so no bit from the record's last use survives.
    t->flags = eTF_IN_USE | eTF_LEADER | eTF_DIRTY;
    if (o->Has(eOS_PLAYER1)) t->flags |= eTF_PLAYER1;
    else if (o->Has(eOS_PLAYER2)) t->flags |= eTF_PLAYER2;
    else if (o->Has(eOS_PLAYABLE)) t->flags |= eTF_PLAYABLE;
    // The force was set to 4 above, and only the leader of a playable officer replaces it.
    if (o->IsPlayable()) t->force = o->forceIndex;
    if (o->Has(eOS_OFFICER_RANK)) t->flags |= eTF_PRIORITY;
    if (o->Has(eOS_AREA_HOLDER)) {
      // The person is swapped here, before the row lookups below, so that the record, member count
      // and life all belong to the new person.
      if (person == 1478) {
        person = 1318;
        t->flags |= eTF_AREA_CENTRE;
      } else {
        t->flags |= eTF_WITHDRAWN | eTF_AREA_EXCLUDED;
      }
    }
    // Comes after the area holder's swap and so wins when both apply.
    if (o->Has(eOS_TROOP_PERSON_1398)) {
      person = 1398;
      t->flags |= eTF_PERSON_1398;
    }
    if (o->Has(eOS_MOUNTED)) t->flags |= eTF_MOUNTED;
    t->rank = o->rank;
  } else {
    t->flags = eTF_IN_USE | eTF_DIRTY;
    t->rank = 4;
  }

  t->person = person;
  // Person 1439 takes its values from row 1929, while t->person still says 1439.
  t->personRecord = g_PersonTable.GetRecord(person == 1439 ? 1929 : person);
  // Word 11 of the leader's row is the row of its members.
  t->memberRecord = g_PersonTable.GetRecord(PersonWord(t->personRecord, 11));
  TroopMembersOf(person, t->personRecord, &t->memberCapacity, &t->memberCount);
  // The capacity is kept but the troop starts without members, so its life sum below is the
  // leader's life alone.
  if (g_BattleGlobals.gameMode == 0) t->memberCount = 0;
  t->firstCommand = nullptr;

  if (o->Has(eOS_WITHDRAWN)) t->flags |= eTF_WITHDRAWN;
  if (o->Has(eOS_STAYS)) t->flags |= eTF_STAYS;
  if (o->Has(eOS_STAYS_UNTIL_HIT)) t->flags |= eTF_STAYS_UNTIL_HIT;
  if (o->Has(eOS_STAYS_UNTIL_ATTACK)) t->flags |= eTF_STAYS_UNTIL_ATTACK;
  if (o->Has(eOS_HIDDEN)) t->flags |= eTF_HIDDEN | eTF_APPEARS;
  if (o->Has(eOS_NO_TROOPS_KIND7)) {
    if (person == 1467) t->flags |= eTF_KIND7;
    // When the officer is not on the field, the troop is created already withdrawn and lost, so
    // its record and chain exist without it taking part.
    const bool onField = o->Has(eOS_IN_USE) && !o->Has(eOS_ELIMINATED | eOS_WITHDRAWN | eOS_HIDDEN);
    if (!onField) t->flags |= eTF_WITHDRAWN | eTF_LOST;
  }
  if (o->Has(eOS_SPAWN_GROUP)) t->flags |= eTF_SPAWN_GROUP;
  // FindReinforcingTroop neither offers these troops for a merge nor accepts them as the receiving
  // troop.
  if (TroopInRange(person, 1382, 1392) || person == 1395 || TroopInRange(person, 1735, 1740)) t->flags |= eTF_NO_MERGE;

  const u16 personClass = PersonWord(t->personRecord, 10);
  // The person class is looked at first, so being mounted gives class 3 only to a leader whose row
  // has neither 154 nor 155.
  if (personClass == 154) t->troopClass = 1;
  else if (personClass == 155) t->troopClass = 2;
  else t->troopClass = index == 0 && o->Has(eOS_MOUNTED) ? 3 : 0;

  f32 px, pz;
  const bool destinationSet = (o->moveMode == 1 || o->moveMode == 2) && std::fabs(o->destX) >= kTroopTinyCoordinate &&
                              std::fabs(o->destZ) >= kTroopTinyCoordinate;
  // The place is chosen in this order: home when asked for, the officer's destination, the
  // leader's place for a follower, and home again.
  if (fromHome) {
    px = o->homeX;
    pz = o->homeZ;
  } else if (destinationSet) {
    px = o->destX;
    pz = o->destZ;
  } else if (o->firstTroop && o->firstTroop != t) {
    // A spawned leader is found at its live position, a dormant one at its stored position. The
    // test above excludes t itself, whose position has not been set yet.
    px = o->firstTroop->IsSpawned() ? o->firstTroop->liveX : o->firstTroop->storedX;
    pz = o->firstTroop->IsSpawned() ? o->firstTroop->liveZ : o->firstTroop->storedZ;
  } else {
    px = o->homeX;
    pz = o->homeZ;
  }
  const f32 angle = DirectionAngle(o->direction);
  CRouteGrid* grid = GetBattleRouteGrid();
  if (t->Has(eTF_AREA_CENTRE)) {
    if (const RouteArea* area = AreaOfCell(grid, RouteCellOf(px), RouteCellOf(pz))) {
      px = static_cast<f32>(area->subX) * 1000.0f + 500.0f;
      pz = static_cast<f32>(area->subY) * 1000.0f + 500.0f;
    }
  } else if (index > 0) {
    // The centre goes in by value, so px and pz can also receive the result.
    GetFormationPosition(index, px, pz, angle, t->side, &px, &pz, RefusesClosedCells(o));
  }

  PlaceTroop(t, px, pz);
  t->orderMode = 0;
  t->heading = angle;
  t->moveStamp = g_BattleGlobals.elapsedFrames;
  t->speed = o->IsPlayable() ? 16.0f : 10.0f;
  t->target = nullptr;
  t->decisionStamp = 0;
  t->playerDistance = kTroopNoPlayerDistance;
  // Move modes 1 and 2 keep a destination. Other modes store (0, 0), which reads as none.
  if (o->moveMode == 1 || o->moveMode == 2) {
    t->destX = px;
    t->destZ = pz;
  } else {
    t->destX = t->destZ = 0.0f;
  }

  t->leaderMaxLife = t->leaderLife = PersonWord(t->personRecord, 4);
  t->memberMaxLife = PersonWord(t->memberRecord, 4);
  // The life sum covers leader and members together. With a leader of 500 and 12 members of 100 it
  // is 1700. Later code gets the members' share by taking leaderLife off again.
  t->maxLifeSum = t->lifeSum = t->memberMaxLife * t->memberCount + t->leaderMaxLife;
  const S_PERSON_RECORD* officerRow = g_PersonTable.GetRecord(o->person);
  // Officer and troop values add up, so a leader troop with the same person as its officer counts
  // that row twice: 40 gives 80.
  t->attackValue = u32{PersonWord(officerRow, 5)} + PersonWord(t->personRecord, 5);
  t->defenceValue = u32{PersonWord(officerRow, 6)} + PersonWord(t->personRecord, 6);
  t->rateA = t->rateB = 1.0f;
  t->gaugeA = t->gaugeB = 0.0f;
  t->gaugeAMax = t->gaugeBMax = 1000.0f;
  StoreFreshEffectSet(t);
  UpdateTroopNarrowFlag(t);

  table->m_inUseCount = std::min(table->m_inUseCount + 1, kTroopCount);
  table->m_createdCount = std::min(table->m_createdCount + 1, kTroopCount);
  // Only sides 0 and 1 have a counter.
  if (t->side < 2) ++g_BattleGlobals.sideTroopCount[t->side];
  if (t->IsActive()) {
    // Has to follow PlaceTroop and the member count, since the cell is found from the position and
    // its unit count follows the members.
    AddTroopToItsCell(grid, t);
    AddToActiveList(table, t);
    t->moveStamp = t->decisionStamp = g_BattleGlobals.elapsedFrames;
  }
  // Done last, as it reads the route cell, the side and the officer's leader set above. The factor
  // passed is replaced by the one read from the map.
  SetTroopGround(t, kTroopGroundFromMap, 1.0f);
}

// Picks the person for place i of a group of n, leader included. Place 0 is the officer's own
// person. On sides other than 0, ranks 0 and 1 put 1322 in the first two places and rank 2 puts
// 1320 in the first; the pattern for `kind` then starts from j = 0 behind them.
u32 GetTroopPersonId(u32 person, u32 side, u32 rank, u32 kind, u32 i, u32 n) {
  if (i == 0) return person;
  i32 j = static_cast<i32>(i) - 1;
  if (side != 0 && rank <= 1) {
    if (j <= 1) return 1322;
    j = static_cast<i32>(i) - 3;
  } else if (side != 0 && rank == 2) {
    if (i == 1) return 1320;
    j = static_cast<i32>(i) - 2;
  }
  if (kind > 16) return 1332;
  static constexpr u32 kN[4] = {1332, 1334, 1333, 1335};
  // j cannot be negative here: the early returns leave i at 3 or more, 2 or more, or 1 or more for
  // the three ways j is set.
  const u32 odd = static_cast<u32>(j) % 2;
  // Half the group, rounded up. As the cases test j <= h, n = 10 gives h = 5 and six followers of
  // the special person, j from 0 to 5, before the ring starts.
  const i32 h = static_cast<i32>((n + 1) / 2);
  auto ring = [](i32 v) { return kN[static_cast<u32>(v) % 4]; };
  switch (kind) {
    case 0: {
      // kN is used as two pairs here: odd picks within 1332 and 1334, and odd + 2 within 1333 and
      // 1335.
      if (rank == 0) return kN[odd + 2];
      if (person == 1332 || person == 1334) return kN[odd];
      if (person == 1333 || person == 1335) return kN[odd + 2];
      const S_SCENARIO_RECORD* scenario = g_ScenarioTable.GetRecord(g_BattleGlobals.scenarioId);
      if (!scenario || !(scenario->flags & kScenarioFlagNameSubstitution)) return kN[odd];
      return rank > 2 ? ring(j) : kN[odd + 2];
    }
    // Kinds 1 to 4 put one or two special followers in front and start the four-person ring behind
    // them.
    case 1: return j == 0 ? 1336 : ring(j - 1);
    case 2: return j < 2 ? 1336 : ring(j - 2);
    case 3: return j == 0 ? 1337 : ring(j - 1);
    case 4: return j < 2 ? 1337 : ring(j - 2);
    case 5: return j <= h ? 1339 : ring(j - h - 1);
    case 6: return 1339;
    case 7: return j <= h ? 1341 : ring(j - h - 1);
    case 8: return 1341;
    case 9: return j % 2 == 0 ? 1339 : 1341;
    case 10: return j <= h ? (j % 2 == 0 ? 1342 : 1343) : ring(j - h - 1);
    case 11: return j % 2 == 0 ? 1342 : 1343;
    case 12:
    case 15: return 1332;
    case 13: {
      // Repeating 1338 gives it the first three of every seven places.
      static constexpr u32 kList[7] = {1338, 1338, 1338, 1332, 1333, 1334, 1335};
      return kList[static_cast<u32>(j) % 7];
    }
    default: return 1344;  // 14 and 16
  }
}

// Creates the leader and troopCount followers. An officer marked to have no troops succeeds with
// nothing done. Room for the whole chain is checked first, so a full table does not leave half a
// chain behind.
bool CreateOfficerTroops(CTroopTable* table, COfficer* o) {
  if (o->moreState & kOfficerMoreNoTroops) return true;
  const u32 n = o->troopCount + 1;
  if (!HasRoomForTroops(table, n)) return false;
  CTroop* previous = nullptr;
  for (u32 i = 0; i < n; ++i) {
    CTroop* t = TakeFreeTroop(table);
    if (!t) return false;
    SetupTroop(table, t, i, o, previous, GetTroopPersonId(o->person, o->side, o->rank, o->troopKind, i, n), false);
    previous = t;
  }
  o->dirty = 0;
  return true;
}

// Stops at the first officer whose troops do not fit and returns false; chains created before that
// stay in the table.
bool CreateAllOfficerTroops(CTroopTable* table, COfficerTable* officers) {
  for (u32 i = 0; i < officers->GetCount(); ++i) {
    COfficer* o = officers->Get(i);
    if (!o->IsInUse() || o->Has(eOS_NO_TROOPS_KIND7 | eOS_SPAWN_GROUP) || (o->moreState & kOfficerMoreNoTroops))
      continue;
    if (!CreateOfficerTroops(table, o)) return false;
    // Adds up the places side 0 did not fill: a capacity of 10 with 7 troops adds 3.
    if (o->side == 0 && o->troopCapacity > o->troopCount)
      g_BattleGlobals.sideZeroTroopShortfall += o->troopCapacity - o->troopCount;
  }
  return true;
}

// Takes a follower out of its chain and closes the gap. A leader, or a troop without a previous
// one, is left alone, so a second call does nothing. The officer's troopCount is not changed, and
// t->officer stays set.
void UnlinkTroopFromOfficer(CTroop* t) {
  if (!t || t->Has(eTF_LEADER) || !t->previous) return;
  COfficer* o = t->officer;
  t->previous->next = t->next;
  if (t->next) t->next->previous = t->previous;
  const bool destinationSet = DestinationSet(o);
  for (CTroop* f = t->next; f; f = f->next) {
    // The followers behind move up: with index 2 gone, index 4 becomes 3 and gets the formation
    // spot that belongs to 3.
    if (f->chainIndex > 0) --f->chainIndex;
    // A retreating troop keeps the destination of its retreat.
    if (destinationSet && !f->Has(eTF_RETREAT)) {
      f32 x, z;
      GetFormationPosition(f->chainIndex, o->destX, o->destZ, DirectionAngle(o->direction), f->side, &x, &z,
                           RefusesClosedCells(o));
      const bool kept = o->moveMode == 1 || o->moveMode == 2;
      f->destX = kept ? x : 0.0f;
      f->destZ = kept ? z : 0.0f;
    }
  }
  t->previous = t->next = nullptr;
}

// Gives the record back to the pool and returns the troop that followed it, so a caller can walk a
// chain while releasing it.
CTroop* ReleaseTroop(CTroopTable* table, CTroop* t, bool notify) {
  DespawnIfSpawned(t, notify, 0, 1);
  // Read now, because the unlinking below clears t->next.
  CTroop* next = t->next;
  // A counted troop leaves its cell before its flags go.
  RemoveTroopFromItsCell(GetBattleRouteGrid(), t);
  RemoveFromActiveList(table, t);
  // Has to run before the flags are cleared: it tells a leader by eTF_LEADER.
  UnlinkTroopFromOfficer(t);
  const u32 side = t->side;
  t->flags = 0;
  ClearTroopTarget(t);
  if (table->m_inUseCount > 0) --table->m_inUseCount;
  // The counters are unsigned in use, so they are held at zero instead of being taken below it.
  if (side < 2 && g_BattleGlobals.sideTroopCount[side] > 0) --g_BattleGlobals.sideTroopCount[side];
  return next;
}

// Changes the target and moves this troop's entry between the attacker counts of the old and the
// new target. A target on the troop's own side is not counted. The side is compared at the time of
// the call, so drop the target before changing the troop's side.
void SetTroopTarget(CTroop* t, CTroop* target) {
  if (!t || t->target == target) return;
  auto count = [t](CTroop* other, i16 delta) {
    if (!other || other->side == t->side) return;
    i16& c = t->rank < 3 ? other->lesserAttackers : other->greaterAttackers;
    c = static_cast<i16>(std::max(0, c + delta));
  };
  count(t->target, -1);
  count(target, 1);
  t->target = target;
}

bool CanAttackTroop(const CTroop* target, const CTroop* attacker) {
  // With a player on either end, the limit on the number of attackers does not apply.
  if (target->Has(kTroopPlayerBits) || attacker->Has(kTroopPlayerBits)) return true;
  if (attacker->rank >= 2) return target->greaterAttackers < 3;
  return target->lesserAttackers < 2;
}

// The returned functions work on the table passed in the latest call, so a call with a second
// table also redirects indexers handed out earlier.
SOfficerTroopIndexer GetTroopIndexer(CTroopTable* table) {
  g_indexedTroops = table;
  return SOfficerTroopIndexer{IndexerIndexOf, IndexerAt, kTroopCount};
}

u64 GetTroopImageSize() { return g_BattleGlobals.gameMode == 0 ? kTroopCompactImageSize : kTroopImageSize; }

namespace {

// The run of fields from storedX to word244 is saved as one block in the compact format.
constexpr size_t kTroopOrderBlock = offsetof(CTroop, storedX);
constexpr size_t kTroopOrderBlockSize = 104;
constexpr size_t kTroopCompactTarget = offsetof(CTroop, target) - kTroopOrderBlock;
// Stops the build if a field is added, removed or moved in that run, which would otherwise shift
// the contents of saved records unnoticed.
static_assert(offsetof(CTroop, word244) + 4 == kTroopOrderBlock + kTroopOrderBlockSize);

// Copies bytes because values need not be aligned: the records start 12 bytes into the image, so
// the flags of the first one lie at byte 116, which is not a multiple of 8.
template <typename T>
void PutAt(u8* record, size_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}
template <typename T>
T GetAt(const u8* record, size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

u8* WriteCompactTroops(const CTroopTable* table, const COfficerTable* officers, u8* at) {
  for (u32 i = 0; i < kTroopCompactCount; ++i, at += kTroopCompactRecordSize) {
    const CTroop& t = *table->Get(i);
    // Clears the bytes no field covers, such as 142 and 143, so equal troops give equal records.
    std::memset(at, 0, kTroopCompactRecordSize);
    std::memcpy(at, reinterpret_cast<const u8*>(&t) + kTroopOrderBlock, kTroopOrderBlockSize);
    // The target inside the order block is written as an index too.
    StoreTroopLink(at, kTroopCompactTarget, table->IndexOf(t.target));
    PutAt<u64>(at, 104, t.flags);
    PutAt<u32>(at, 112, officers->IndexOf(t.officer));
    PutAt<u32>(at, 116, table->IndexOf(t.previous));
    PutAt<u32>(at, 120, table->IndexOf(t.next));
    PutAt<u32>(at, 124, PersonRowOf(t.personRecord));
    PutAt<u32>(at, 128, PersonRowOf(t.memberRecord));
    PutAt<f32>(at, 132, t.holdTimer);
    PutAt<f32>(at, 136, t.patrolWait);
    // These fields are cut to 16 bits and 8 bits; larger values would not come back the same.
    PutAt<u16>(at, 140, static_cast<u16>(t.person));
    at[144] = static_cast<u8>(t.army);
    at[145] = static_cast<u8>(t.memberCount);
    at[146] = static_cast<u8>(t.chainIndex);
    at[147] = static_cast<u8>(t.force);
  }
  return at;
}

bool CompactIndexOk(u32 v, u32 limit) { return v == kTroopIndexNone || v < limit; }

// A restored troop stands in its stored cell (the stored cell is checked by
// the grid: one off the grid counts nowhere).
void EnterRestoredTroopsInCells(CTroopTable* table) {
  CRouteGrid* grid = GetBattleRouteGrid();
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop* t = table->Get(i);
    // Only a value that is not a number differs from itself; such a heading is replaced by 0.
    if (t->heading != t->heading) t->heading = 0.0f;
    AddTroopToItsCell(grid, t);
  }
}

// Works in two passes: the first checks the links of every record and the second writes. An image
// with a bad link therefore returns null with the table unchanged.
const u8* ReadCompactTroops(CTroopTable* table, COfficerTable* officers, const u8* records) {
  // With no person table loaded the limit is 0, so only "none" passes as a person row.
  const u32 personRows = g_PersonTable.GetRecord(0) ? kPersonCount : 0;
  for (u32 i = 0; i < kTroopCompactCount; ++i) {
    const u8* r = records + i * kTroopCompactRecordSize;
    u32 target = kTroopIndexNone;
    if (!ReadTroopLink(r, kTroopCompactTarget, kTroopCompactCount, &target) ||
        !CompactIndexOk(GetAt<u32>(r, 112), kOfficerCount) || !CompactIndexOk(GetAt<u32>(r, 116), kTroopCompactCount) ||
        !CompactIndexOk(GetAt<u32>(r, 120), kTroopCompactCount) || !CompactIndexOk(GetAt<u32>(r, 124), personRows) ||
        !CompactIndexOk(GetAt<u32>(r, 128), personRows))
      return nullptr;
  }
  const u32 chara = g_BattleGlobals.playerCharacterIds[0];
  for (u32 i = 0; i < kTroopCompactCount; ++i) {
    const u8* r = records + i * kTroopCompactRecordSize;
    CTroop* t = table->Get(i);
    u32 target = kTroopIndexNone;
    ReadTroopLink(r, kTroopCompactTarget, kTroopCompactCount, &target);
    std::memcpy(reinterpret_cast<u8*>(t) + kTroopOrderBlock, r, kTroopOrderBlockSize);
    t->target = table->Get(target);
    // Lost, fallen and retreating troops come back without those marks, and none counts as
    // spawned.
    t->flags = GetAt<u64>(r, 104) & ~(eTF_LOST | eTF_LEADER_FELL | eTF_RETREAT | eTF_SPAWNED);
    t->officer = officers->Get(GetAt<u32>(r, 112));
    t->previous = table->Get(GetAt<u32>(r, 116));
    t->next = table->Get(GetAt<u32>(r, 120));
    const u32 personRow = GetAt<u32>(r, 124);
    const u32 memberRow = GetAt<u32>(r, 128);
    t->personRecord = personRow == kTroopIndexNone ? nullptr : g_PersonTable.GetRecord(personRow);
    t->memberRecord = memberRow == kTroopIndexNone ? nullptr : g_PersonTable.GetRecord(memberRow);
    t->holdTimer = GetAt<f32>(r, 132);
    t->patrolWait = GetAt<f32>(r, 136);
    t->person = GetAt<u16>(r, 140);
    t->army = r[144];
    t->memberCount = r[145];
    t->chainIndex = r[146];
    t->force = r[147];
    // The compact record holds no side, and each restored troop is put on side 0.
    t->side = 0;
    t->behaviour = 1;
    t->strengthClass = 0;
    t->firstCommand = nullptr;
    t->previousActive = t->nextActive = nullptr;
    // A player's troop carries the character player 1 plays now.
    if (t->Has(kTroopPlayerBits) && chara < kBattleCustomChara) {
      t->person = chara;
      t->personRecord = g_PersonTable.GetRecord(chara);
    }
  }
  return records + kTroopCompactCount * kTroopCompactRecordSize;
}

}  // namespace

// Writes three counters and then the troops, compact in game mode 0 and whole records otherwise.
// Returns the address just past the last byte written, or null without writing when the buffer is
// missing or too small.
u8* WriteTroopTable(const CTroopTable* table, const COfficerTable* officers, u8* image, u64 size) {
  if (!image || size < GetTroopImageSize()) return nullptr;
  const u32 head[3] = {table->m_createdCount, table->m_inUseCount, table->m_freeCursor};
  std::memcpy(image, head, sizeof head);
  u8* at = image + sizeof head;
  if (g_BattleGlobals.gameMode == 0) return WriteCompactTroops(table, officers, at);
  for (u32 i = 0; i < kTroopCount; ++i, at += sizeof(CTroop)) {
    const CTroop& t = *table->Get(i);
    CTroop copy = t;
    // Such a troop is saved as a free record. The change is made to a copy, so the running battle
    // keeps its troop.
    if (copy.Has(eTF_KIND7) && !(copy.officer && copy.officer->Has(eOS_PLACED))) copy.flags = 0;
    std::memcpy(static_cast<void*>(at), &copy, sizeof copy);
    // Each pointer in the copied record is overwritten with an index, as an address would mean
    // nothing when the image is loaded.
    StoreTroopLink(at, offsetof(CTroop, officer), officers->IndexOf(t.officer));
    StoreTroopLink(at, offsetof(CTroop, previous), table->IndexOf(t.previous));
    StoreTroopLink(at, offsetof(CTroop, next), table->IndexOf(t.next));
    StoreTroopLink(at, offsetof(CTroop, target), table->IndexOf(t.target));
    StoreTroopLink(at, offsetof(CTroop, personRecord), PersonRowOf(t.personRecord));
    StoreTroopLink(at, offsetof(CTroop, memberRecord), PersonRowOf(t.memberRecord));
    // Commands and the active list belong to the running battle.
    for (size_t offset : {offsetof(CTroop, firstCommand), offsetof(CTroop, previousActive), offsetof(CTroop, nextActive)})
      StoreTroopLink(at, offset, kTroopIndexNone);
  }
  return at;
}

// Counterpart of WriteTroopTable, with the same size check, and returns the address after the data
// read. The header and all links are checked before anything is stored, so null means the table
// was not changed.
const u8* ReadTroopTable(CTroopTable* table, COfficerTable* officers, const u8* image, u64 size) {
  if (!image || size < GetTroopImageSize()) return nullptr;
  u32 head[3];
  std::memcpy(head, image, sizeof head);
  // The counts may equal the table size, but the cursor is used as an index and has to stay below
  // it.
  if (head[0] > kTroopCount || head[1] > kTroopCount || head[2] >= kTroopCount) return nullptr;
  if (g_BattleGlobals.gameMode == 0) {
    const u8* end = ReadCompactTroops(table, officers, image + sizeof head);
    if (!end) return nullptr;
    table->m_createdCount = head[0];
    table->m_inUseCount = head[1];
    table->m_freeCursor = head[2];
    // The list is rebuilt from the restored flags, so this must follow the loop that stores the
    // troops.
    RebuildActiveList(table);
    EnterRestoredTroopsInCells(table);
    return end;
  }

  // Keeps the checked indexes of one troop between the checking pass and the writing pass.
  struct Links {
    u32 officer, previous, next, target, person, member;
  };
  Links links[kTroopCount];
  const u32 personRows = g_PersonTable.GetRecord(0) ? kPersonCount : 0;
  const u8* at = image + sizeof head;
  for (u32 i = 0; i < kTroopCount; ++i, at += sizeof(CTroop)) {
    Links& l = links[i];
    if (!ReadTroopLink(at, offsetof(CTroop, officer), kOfficerCount, &l.officer) ||
        !ReadTroopLink(at, offsetof(CTroop, previous), kTroopCount, &l.previous) ||
        !ReadTroopLink(at, offsetof(CTroop, next), kTroopCount, &l.next) ||
        !ReadTroopLink(at, offsetof(CTroop, target), kTroopCount, &l.target) ||
        !ReadTroopLink(at, offsetof(CTroop, personRecord), personRows, &l.person) ||
        !ReadTroopLink(at, offsetof(CTroop, memberRecord), personRows, &l.member))
      return nullptr;
  }

  at = image + sizeof head;
  for (u32 i = 0; i < kTroopCount; ++i, at += sizeof(CTroop)) {
    CTroop* t = table->Get(i);
    // Leaves saved indexes lying where pointers belong, so each link is replaced straight away,
    // before anything can follow it.
    std::memcpy(static_cast<void*>(t), at, sizeof(CTroop));
    const Links& l = links[i];
    t->officer = officers->Get(l.officer);
    t->previous = table->Get(l.previous);
    t->next = table->Get(l.next);
    t->target = table->Get(l.target);
    t->personRecord = l.person == kTroopIndexNone ? nullptr : g_PersonTable.GetRecord(l.person);
    t->memberRecord = l.member == kTroopIndexNone ? nullptr : g_PersonTable.GetRecord(l.member);
    t->firstCommand = nullptr;
    t->previousActive = t->nextActive = nullptr;
    t->flags &= ~eTF_SPAWNED;  // stored as if despawned
  }
  table->m_createdCount = head[0];
  table->m_inUseCount = head[1];
  table->m_freeCursor = head[2];
  RebuildActiveList(table);
  EnterRestoredTroopsInCells(table);
  return at;
}

// Builds the list by pushing at the head while counting down, which leaves the lowest index first.
// previousActive has to be null in each troop beforehand, as the readers make sure, because it is
// not set for the final head.
void RebuildActiveList(CTroopTable* table) {
  table->m_activeHead = nullptr;
  std::fill(std::begin(table->m_prioritySlots), std::end(table->m_prioritySlots), nullptr);
  // The active list in index order; the priority slots take the first 64.
  for (u32 i = kTroopCount; i-- > 0;) {
    CTroop* t = table->Get(i);
    if (!t->IsActive()) continue;
    t->nextActive = table->m_activeHead;
    if (table->m_activeHead) table->m_activeHead->previousActive = t;
    table->m_activeHead = t;
  }
  u32 slot = 0;
  for (u32 i = 0; i < kTroopCount && slot < kTroopPrioritySlots; ++i)
    if (table->Get(i)->IsActive() && table->Get(i)->Has(eTF_PRIORITY)) table->m_prioritySlots[slot++] = table->Get(i);
}

// The percentage is of full life, not of what is left, and may be negative. A leader at 200 of 500
// with 30 percent goes to 350; with -100 it stops at 1, since this call never kills a leader. The
// members' share may drop to 0.
void ChangeTroopLife(CTroop* t, i32 percent, bool skipSpawned) {
  if (!t) return;
  if (t->IsSpawned()) {
    // A spawned troop's characters change through the AI.
    if (!skipSpawned && g_BattleRulesServices.troops) g_BattleRulesServices.troops->ChangeSpawnedTroopLife(t, percent);
    return;
  }
  // The cell's unit count follows the member count.
  CRouteGrid* grid = GetBattleRouteGrid();
  RemoveTroopFromItsCell(grid, t);
  const i64 leaderDelta = static_cast<i64>(t->leaderMaxLife) * percent / 100;
  // An upper bound of at least 1 keeps the clamp valid when leaderMaxLife is 0.
  const i64 leader = std::clamp<i64>(static_cast<i64>(t->leaderLife) + leaderDelta, 1, std::max<u32>(t->leaderMaxLife, 1));
  const i64 membersMax = static_cast<i64>(t->maxLifeSum) - t->leaderMaxLife;
  const i64 members0 = static_cast<i64>(t->lifeSum) - t->leaderLife;
  const i64 members = std::clamp<i64>(members0 + std::max<i64>(membersMax, 0) * percent / 100, 0, std::max<i64>(membersMax, 0));
  t->leaderLife = static_cast<u32>(leader);
  t->lifeSum = static_cast<u32>(leader + members);
  const u32 share = static_cast<u32>(members);
  // Members may grow to twice the person's size, but not past the capacity.
  const u32 limit = std::min<u32>(t->memberCapacity, PersonByte(t->personRecord, 33) * 2u);
  // No member can have less than one point of life, so a share of 2 leaves at most 2 members.
  // Otherwise the count only grows: with 100 per member, 3 members and a share of 450, it rises to
  // 5.
  if (share < t->memberCount) {
    t->memberCount = share;
  } else {
    while (u64{share} > u64{t->memberCount} * t->memberMaxLife && t->memberCount < limit) ++t->memberCount;
  }
  if (t->memberCount > limit) {
    t->memberCount = limit;
    // The share is cut as well, so the sum never holds more than the remaining members can have.
    t->lifeSum = t->memberMaxLife * limit + t->leaderLife;
  }
  AddTroopToItsCell(grid, t);
}

// Heals up to leaderMaxLife and adds the same gain to the life sum, within its own maximum. At 450
// of 500, n = 100 gives 50. The inner min keeps the unsigned subtraction from wrapping when the
// life is already above the maximum.
u32 HealTroopLeader(CTroop* t, u32 n) {
  const u32 gain = std::min(n, t->leaderMaxLife - std::min(t->leaderLife, t->leaderMaxLife));
  t->leaderLife += gain;
  t->lifeSum += std::min(t->maxLifeSum - std::min(t->lifeSum, t->maxLifeSum), gain);
  return t->leaderLife;
}

u32 DamageTroopLeader(CTroop* t, u32 n) {
  // The loss stops at the life left, and the sum loses that same amount: 50 damage on a leader
  // with 30 takes 30 from both.
  const u32 loss = std::min(n, t->leaderLife);
  t->leaderLife -= loss;
  t->lifeSum -= std::min(loss, t->lifeSum);
  return t->leaderLife;
}

// Members have no life field of their own, so their damage is taken from the sum alone.
u32 DamageTroopMembers(CTroop* t, u32 n) {
  t->lifeSum -= std::min(n, t->lifeSum);
  return t->lifeSum;
}

// Wears a dormant troop down towards a floor. The leader drops to 80 percent in one call, for
// example from 500 to 400. The members then lose at most one point each per call until 60 percent
// of their full life is left. Returns the members' loss; the leader's is not included.
u32 DrainDormantTroop(CTroop* t) {
  while (t->leaderLife > 0 && u64{t->leaderLife} * 10 > u64{t->leaderMaxLife} * 8) {
    --t->leaderLife;
    if (t->lifeSum > 0) --t->lifeSum;
  }
  // With 10 members of 100 and a leader at 400 this is 1000, so a sum of 1400 loses 10 in this
  // call.
  const u64 keep = u64{t->memberMaxLife} * t->memberCount * 6 / 10 + t->leaderLife;
  if (t->lifeSum <= keep) return 0;
  const u32 loss = static_cast<u32>(std::min<u64>(t->memberCount, t->lifeSum - keep));
  t->lifeSum -= loss;
  return loss;
}

// 0 is the healthiest level and 2 the weakest. Exactly a quarter gives 1 and exactly a half gives
// 0. A troop with no maximum gives 2, which also avoids dividing by zero.
u32 GetTroopLifeLevel(const CTroop* t) {
  if (t->maxLifeSum == 0) return 2;
  const f32 r = static_cast<f32>(t->lifeSum) / static_cast<f32>(t->maxLifeSum);
  return r < 0.25f ? 2 : r < 0.5f ? 1 : 0;
}

// Splits a gauge into segments of 1000 and gives the fill of segment k. A gauge of 2300 fills
// segments 0 and 1 with 1000 each, segment 2 with 300 and segment 3 with 0.
u32 GetGaugeSegmentFill(f32 gauge, u32 k) {
  if (static_cast<f32>(k) * 1000.0f > gauge) return 0;
  if (gauge >= static_cast<f32>(k + 1) * 1000.0f) return 1000;
  return SaturateToInt<u32>(gauge) % 1000;
}

// Marks a troop as lost and takes it off the field. Nothing here clears eTF_IN_USE, so the record
// stays taken and ReviveTroop can bring it back. A leader also stays at the head of its chain, as
// the unlinking skips leaders.
void TroopLost(CTroopTable* table, CTroop* t, const STroopDefeater* defeater, bool notify) {
  if (notify && (g_BattleGlobals.flags & eBF_ONLINE) && g_BattleRulesServices.online)
    g_BattleRulesServices.online->ReportTroopLost(t, defeater ? defeater->officer : nullptr, t->Has(eTF_LEFT_FIELD));
  RemoveTroopFromItsCell(GetBattleRouteGrid(), t);
  // The commands of a lost spawned troop are let go by the command update.
  if (t->IsSpawned()) {
    t->firstCommand = nullptr;
    t->flags &= ~eTF_SPAWNED;
  }
  t->flags &= ~eTF_SWEPT_BY_EVENT;
  t->flags |= eTF_LOST | eTF_LEADER_FELL;
  RemoveFromActiveList(table, t);
  if (t->officer) {
    const SOfficerDefeater d{defeater ? defeater->flags : 0, defeater ? defeater->officer : nullptr};
    // Called while the troop is still linked, so the officer's side can see it in its chain; the
    // unlinking follows.
    OnOfficerTroopLost(g_pOfficerTable, t->officer, table, t, defeater ? &d : nullptr);
  }
  UnlinkTroopFromOfficer(t);
  ClearTroopTarget(t);
}

// Differs from TroopLost in that a spawned troop goes through the despawn service, nothing is
// reported online and no defeater is named.
void TroopDefeated(CTroopTable* table, CTroop* t) {
  DespawnIfSpawned(t, false, 0, 1);
  RemoveTroopFromItsCell(GetBattleRouteGrid(), t);
  t->flags |= eTF_LOST | eTF_LEADER_FELL;
  RemoveFromActiveList(table, t);
  if (t->officer) OnOfficerTroopLost(g_pOfficerTable, t->officer, table, t, nullptr);
  UnlinkTroopFromOfficer(t);
  ClearTroopTarget(t);
}

// Takes a troop out of play and returns the next one in the chain. A follower's record is
// released; a leader's is kept and marked withdrawn or lost, because the officer's chain hangs on
// it.
CTroop* RemoveTroop(CTroopTable* table, CTroop* t, bool withdraw) {
  DespawnIfSpawned(t, false, 0, 1);
  if (!t->Has(eTF_LEADER)) return ReleaseTroop(table, t, !withdraw);
  CTroop* next = t->next;
  RemoveTroopFromItsCell(GetBattleRouteGrid(), t);
  t->flags |= withdraw ? eTF_WITHDRAWN : (eTF_LOST | eTF_LEADER_FELL);
  RemoveFromActiveList(table, t);
  ClearTroopTarget(t);
  return next;
}

void RefreshTroop(CTroopTable* table, CTroop* t) {
  CRouteGrid* grid = GetBattleRouteGrid();
  // Read before the flags change. Adding a troop that was already active would put it in the list
  // twice.
  const bool wasActive = t->IsActive();
  RemoveTroopFromItsCell(grid, t);
  t->flags &= ~(eTF_WITHDRAWN | eTF_HIDDEN);
  if (!wasActive && t->IsActive()) {
    AddToActiveList(table, t);
    t->moveStamp = t->decisionStamp = g_BattleGlobals.elapsedFrames;
  }
  AddTroopToItsCell(grid, t);
}

// Returns a troop to full strength at its stored position, with values taken afresh from the
// person rows. The grid cell and the active list are left to the caller, as in ReviveTroop.
void ResetTroop(CTroop* t, f32 destX, f32 destZ) {
  constexpr u64 kResetBits = 0x808FB80000ull;
  t->flags &= ~kResetBits;
  t->flags |= eTF_DIRTY;
  PlaceTroop(t, t->storedX, t->storedZ);
  t->speed = t->Has(kTroopPlayerBits) ? 16.0f : 10.0f;
  t->target = nullptr;
  t->orderMode = 0;
  t->moveDecisionStamp = t->moveStamp = t->decisionStamp = t->word244 = 0;
  t->playerDistance = kTroopNoPlayerDistance;
  const bool kept = t->officer && (t->officer->moveMode == 1 || t->officer->moveMode == 2);
  t->destX = kept ? destX : 0.0f;
  t->destZ = kept ? destZ : 0.0f;
  TroopMembersOf(t->person, t->personRecord, &t->memberCapacity, &t->memberCount);
  // Must come before the life sum below, which would otherwise include members the troop does not
  // have.
  if (t->Has(eTF_NO_MEMBERS)) t->memberCount = 0;
  t->leaderMaxLife = t->leaderLife = PersonWord(t->personRecord, 4);
  t->memberMaxLife = PersonWord(t->memberRecord, 4);
  t->maxLifeSum = t->lifeSum = t->memberMaxLife * t->memberCount + t->leaderMaxLife;
  const S_PERSON_RECORD* officerRow = t->officer ? g_PersonTable.GetRecord(t->officer->person) : nullptr;
  t->attackValue = u32{PersonWord(officerRow, 5)} + PersonWord(t->personRecord, 5);
  t->defenceValue = u32{PersonWord(officerRow, 6)} + PersonWord(t->personRecord, 6);
  t->rateA = t->rateB = 1.0f;
  t->gaugeA = t->gaugeB = 0.0f;
  t->gaugeAMax = t->gaugeBMax = 1000.0f;
  StoreFreshEffectSet(t);
  t->firstCommand = nullptr;
}

void ReviveTroop(CTroopTable* table, CTroop* t) {
  if (!t->Has(eTF_LOST)) return;
  // A lost troop that is still spawned is taken off the field first, so the reset starts from a
  // dormant one.
  if (t->IsSpawned()) TroopDefeated(table, t);
  const COfficer* o = t->officer;
  f32 x = t->storedX, z = t->storedZ;
  // The troop's destination becomes the officer's if one is set, otherwise the leader's stored
  // place, otherwise its own. ResetTroop stores it only in move modes 1 and 2.
  if (o && std::fabs(o->destX) >= kTroopTinyCoordinate && std::fabs(o->destZ) >= kTroopTinyCoordinate) {
    x = o->destX;
    z = o->destZ;
  } else if (o && o->firstTroop) {
    x = o->firstTroop->storedX;
    z = o->firstTroop->storedZ;
  }
  ResetTroop(t, x, z);
  // With no previous troop and not being the head, the troop is not in the list, so it can be
  // added.
  if (t->IsActive() && !t->previousActive && table->m_activeHead != t) {
    AddToActiveList(table, t);
    t->moveStamp = t->decisionStamp = g_BattleGlobals.elapsedFrames;
  }
  AddTroopToItsCell(GetBattleRouteGrid(), t);
}

void SetTroopPerson(CTroopTable* table, CTroop* t, u32 person) {
  t->person = person;
  t->personRecord = g_PersonTable.GetRecord(person);
  t->memberRecord = g_PersonTable.GetRecord(PersonWord(t->personRecord, 11));
  t->flags &= ~kTroopPlayerBits;
  // Person 1930 is player 2 only when two or more play; otherwise it is marked playable, like any
  // person but 1929.
  if (person == 1929) t->flags |= eTF_PLAYER1;
  else if (person == 1930 && g_BattleGlobals.playerCount >= 2) t->flags |= eTF_PLAYER2;
  else t->flags |= eTF_PLAYABLE;
  // Moves on by the returned troop, since a released record no longer has its next link.
  for (CTroop* f = t->next; f;) f = ReleaseTroop(table, f);
  t->memberCount = 0;
}

// Moves a troop to the side and army its officer has now, so the officer has to be changed first.
// Both side counters, current and starting, follow.
void ChangeTroopSide(CTroop* t) {
  DespawnIfSpawned(t, true, 0, 1);
  CRouteGrid* grid = GetBattleRouteGrid();
  // Leaving the cell here and entering it at the end lets each call see the side that belongs to
  // it.
  RemoveTroopFromItsCell(grid, t);
  SBattleGlobals& g = g_BattleGlobals;
  if (t->side < 2) {
    if (g.sideTroopCount[t->side] > 0) --g.sideTroopCount[t->side];
    if (g.sideTroopCountStart[t->side] > 0) --g.sideTroopCountStart[t->side];
  }
  // Dropped while the old side is still set, because attackers are counted by comparing sides.
  ClearTroopTarget(t);
  if (t->officer) {
    t->side = t->officer->side;
    t->army = t->officer->army;
  }
  t->MarkDirty();
  if (t->side < 2) {
    ++g.sideTroopCount[t->side];
    ++g.sideTroopCountStart[t->side];
  }
  AddTroopToItsCell(grid, t);
}

void SetTroopBehaviour(CTroop* t, u32 value) {
  if (!t) return;
  t->behaviour = value;
  // A spawned troop's commands take it as their stance (the AI command table).
  if (t->IsSpawned() && !t->Has(kTroopPlayerBits) && g_BattleRulesServices.troops)
    g_BattleRulesServices.troops->ApplyTroopStance(t);
}

// Moves the troop and forgets its orders and timing. Destination, life and grid cell are left to
// the caller; WarpTroop handles the cell and the destination.
void ResetTroopPlacement(CTroop* t, f32 x, f32 z, f32 angle, bool player) {
  PlaceTroop(t, x, z);
  t->heading = angle;
  t->speed = player ? 16.0f : 10.0f;
  t->target = nullptr;  // the attacker counts stay as they are
  t->orderMode = 0;
  t->moveDecisionStamp = t->moveStamp = t->decisionStamp = t->word244 = 0;
  t->playerDistance = kTroopNoPlayerDistance;
}

// Sets a troop down at its formation spot around (x, z); a leader, with index 0, lands on the
// point itself. Spawned troops without a player are despawned first, while a player's troop stays
// spawned and has its character moved by the force service.
void WarpTroop(CTroop* t, f32 x, f32 z, f32 angle) {
  CRouteGrid* grid = GetBattleRouteGrid();
  RemoveTroopFromItsCell(grid, t);
  if (t->IsSpawned() && !t->Has(kTroopPlayerBits)) {
    DespawnIfSpawned(t, true, 0, 1);
  } else if (t->IsSpawned() && g_pForceTable && g_BattleRulesServices.forces) {
    // A player's leader character (with what it rides) goes along.
    if (CForce* force = g_pForceTable->Get(t->force); force && force->leaderTroop == t) {
      const f32 point[4] = {x, 0.0f, z, 1.0f};
      g_BattleRulesServices.forces->WarpLeaderCharacter(force, point);
    }
  }
  f32 px, pz;
  GetFormationPosition(t->chainIndex, x, z, angle, t->officer ? t->officer->side : t->side, &px, &pz,
                       RefusesClosedCells(t->officer));
  const f32 keepX = t->destX, keepZ = t->destZ;
  ResetTroopPlacement(t, px, pz, angle, t->Has(kTroopPlayerBits));
  const bool kept = t->officer && (t->officer->moveMode == 1 || t->officer->moveMode == 2);
  t->destX = kept ? keepX : 0.0f;
  t->destZ = kept ? keepZ : 0.0f;
  AddTroopToItsCell(grid, t);
}

// ---- moves between officers, retreats and targets

CTroop* TransferTroop(CTroop* t, COfficer* newOfficer, COfficer* oldOfficer) {
  // Saved before the links change and returned in every case, so a caller can move a whole chain
  // one troop at a time.
  CTroop* next = t ? t->next : nullptr;
  if (!t || !newOfficer || t->Has(eTF_RETREAT)) return next;
  UnlinkTroopFromOfficer(t);
  if (oldOfficer && oldOfficer->troopCount > 0) --oldOfficer->troopCount;
  CTroop* last = newOfficer->firstTroop;
  while (last && last->next) last = last->next;
  if (last) last->next = t;
  t->previous = last;
  t->next = nullptr;
  ++newOfficer->troopCount;
  newOfficer->troopCapacity = std::max(newOfficer->troopCapacity, newOfficer->troopCount);
  // The count already includes this troop, so joining an officer with 4 followers gives index 5,
  // the last place.
  t->chainIndex = newOfficer->troopCount;
  t->officer = newOfficer;
  t->army = newOfficer->army;
  t->orderMode = 0;
  t->moveStamp = g_BattleGlobals.elapsedFrames;
  ClearTroopTarget(t);
  // Without an officer's destination the troop's own place is used, so in move modes 1 and 2 it is
  // told to stay where it is.
  f32 x = t->storedX, z = t->storedZ;
  if (DestinationSet(newOfficer))
    GetFormationPosition(t->chainIndex, newOfficer->destX, newOfficer->destZ, DirectionAngle(newOfficer->direction),
                         t->side, &x, &z, RefusesClosedCells(newOfficer));
  const bool kept = newOfficer->moveMode == 1 || newOfficer->moveMode == 2;
  t->destX = kept ? x : 0.0f;
  t->destZ = kept ? z : 0.0f;
  t->MarkDirty();
  return next;
}

namespace {

// Members of person classes 134 and 138 count as one class.
u32 MemberClassOf(const CTroop* t) {
  const u32 c = PersonWord(t->memberRecord, 10);
  return c == 138 ? 134 : c;
}

}  // namespace

// Finds a nearby troop of the same side, army and member class that can take in all of t's
// members. It returns the first match in officer and chain order, not the nearest or emptiest.
// Side 0 and online battles get none.
CTroop* FindReinforcingTroop(const CTroop* t) {
  const COfficer* own = t ? t->officer : nullptr;
  if (!own || !g_pOfficerTable || (g_BattleGlobals.flags & eBF_ONLINE) || t->Has(eTF_NO_MERGE) || t->side == 0 ||
      own->Has(eOS_NO_RETREAT))
    return nullptr;
  const CRouteGrid* grid = GetBattleRouteGrid();
  const u32 memberClass = MemberClassOf(t);
  for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    if (!o->IsPresent() || (o->moreState & kOfficerMoreNoTroops) || o->Has(eOS_NO_TROOPS_KIND7 | eOS_SPAWN_GROUP) ||
        o->side != t->side || o->army != t->army)
      continue;
    for (CTroop* other = o->firstTroop; other; other = other->next) {
      if (other == t || !other->IsActive() || !other->IsSpawned() || other->Has(eTF_NO_MERGE | eTF_RETREAT)) continue;
      if (MemberClassOf(other) != memberClass) continue;
      // Fewer than 5 route cells apart is required; with no grid the distance is not tested.
      if (!grid || grid->GetCellDistance(static_cast<i32>(t->routeCell[0]), static_cast<i32>(t->routeCell[1]),
                                         static_cast<i32>(other->routeCell[0]), static_cast<i32>(other->routeCell[1]),
                                         0) >= 5)
        continue;
      const u32 room = std::min<u32>(other->memberCapacity, PersonByte(other->personRecord, 33) * 2u);
      // With a capacity of 13 and a size of 6, room is 12; beside 7 members a troop of 5 fits and
      // one of 6 does not. The first test keeps the unsigned subtraction from wrapping when the
      // troop is already over its room.
      if (room > other->memberCount && room - other->memberCount >= t->memberCount) return other;
    }
  }
  return nullptr;
}

// Sends a troop to the given point, or to its stored position when no area was found. An officer's
// eOS_NO_RETREAT blocks this until the battle is decided.
void RetreatTroop(CTroop* t, bool areaFound, f32 destX, f32 destZ, bool despawnAll) {
  if (!t || (!BattleDecided() && t->officer && t->officer->Has(eOS_NO_RETREAT))) return;
  t->orderMode = 3;
  t->moveStamp = g_BattleGlobals.elapsedFrames;
  t->destX = areaFound ? destX : t->storedX;
  t->destZ = areaFound ? destZ : t->storedZ;
  ClearTroopTarget(t);
  // A leader gets the order but not the flag unless despawnAll is set. The flag is what keeps a
  // troop from being transferred and its destination from being moved by UnlinkTroopFromOfficer.
  if (!(t->Has(eTF_LEADER) && !despawnAll)) t->flags |= eTF_RETREAT;
}

// Returns false and leaves x and z untouched when there is no grid or no area with a cell.
bool FindRetreatPoint(i32 cellX, i32 cellZ, f32* x, f32* z) {
  const CRouteGrid* grid = GetBattleRouteGrid();
  const RouteArea* area = grid ? grid->FindNearestArea(cellX, cellZ) : nullptr;
  if (!area || !area->cell) return false;
  RouteCellCentre(grid, area->cell->X(), area->cell->Y(), x, z);
  return true;
}

void RetreatTroopToArea(CTroop* t, u32 force) {
  if (!t || (!BattleDecided() && t->officer && t->officer->Has(eOS_NO_RETREAT))) return;
  t->orderMode = 3;
  t->moveStamp = g_BattleGlobals.elapsedFrames;
  const CRouteGrid* grid = GetBattleRouteGrid();
  // The troop's own route cell is the fallback, so without an area it retreats to a point in the
  // cell it stands in.
  i32 cellX = static_cast<i32>(t->routeCell[0]), cellZ = static_cast<i32>(t->routeCell[1]);
  if (const RouteArea* area = grid ? grid->FindNearestArea(cellX, cellZ) : nullptr; area && area->cell) {
    cellX = area->cell->X();
    cellZ = area->cell->Y();
  }
  RouteCellCentre(grid, cellX, cellZ, &t->destX, &t->destZ);
  ClearTroopTarget(t);
  if (!(t->Has(eTF_LEADER) && force == 0)) t->flags |= eTF_RETREAT;
}

void SetTroopMoveTarget(CTroop* t, u32 moveMode, f32 x, f32 z) {
  const bool kept = moveMode == 1 || moveMode == 2;
  t->destX = kept ? x : 0.0f;
  t->destZ = kept ? z : 0.0f;
}

// Copies the live position to the stored one, which is what retreats, resets and transfers read;
// until then they work from the older place.
void CommitTroopPosition(CTroop* t) {
  t->storedX = t->liveX;
  t->storedZ = t->liveZ;
  SetStoredCells(t);
}

// ---- ground and per-frame values

namespace {

// The owner of the troop's route cell for its side and that cell's factor.
void ReadTroopGround(const CTroop* t, u32* ground, f32* factor) {
  const CStageMap* map = GetBattleStageMap();
  const u32 x = t->routeCell[0], z = t->routeCell[1];
  u32 flag = 0;
  *ground = GetMapCellMarkerOwner(map, t->side, x, z, &flag);
  // With no map the point is kStageMapPoints, one past the last, and the factor is a neutral 1.
  const u32 point = map ? map->GetCellPointId332(x, z) : kStageMapPoints;
  *factor = map ? map->GetPointFactor(t->side, point) : 1.0f;
}

// The strength class of a troop on `ground`: by the side's gauge level for
// a commander's troops, by the ground alone for the others.
u32 TroopStrengthClass(const CTroop* t, u32 ground) {
  if (t->side == 0) return 0;
  ground = std::min<u32>(ground, 2);
  const bool easy = g_BattleGlobals.difficulty == 0;
  const CTroop* leader = t->officer ? t->officer->firstTroop : nullptr;
  if (leader && leader->rank == 0) {
    // One row per difficulty, the second for difficulty 0. Each row holds three columns for ground
    // 2, then 1, then 0, and inside these the gauge level runs 2, 1, 0. Ground 1 with level 0 is
    // column 5, giving class 3, or 2 on the easy row.
    static constexpr u32 kCommander[2][9] = {{4, 4, 4, 3, 3, 3, 2, 1, 1}, {4, 4, 4, 2, 2, 2, 1, 1, 1}};
    // Troops outside sides 0 and 1 use the gauge of side 1.
    const u32 level = std::min<u32>(GetSideGaugeLevel(t->side < 2 ? t->side : 1), 2);
    return kCommander[easy][(2 - level) + 3 * (2 - ground)];
  }
  if (ground == 2) return 3;
  if (ground == 1) return easy ? 1 : 2;
  return 0;
}

}  // namespace

// Applies ground and factor at once and drops any change still waiting. With kTroopGroundFromMap
// both are read from the troop's cell and the factor passed in is ignored.
void SetTroopGround(CTroop* t, u32 ground, f32 factor) {
  if (ground == kTroopGroundFromMap) ReadTroopGround(t, &ground, &factor);
  t->ground = ground;
  t->groundFactor = factor;
  t->strengthClass = TroopStrengthClass(t, ground);
  // Sets the same behaviour again, so that a spawned troop without a player has its stance applied
  // with the new strength class.
  SetTroopBehaviour(t, t->behaviour);
  t->groundTimer = 0.0f;
  t->pendingGround = kTroopGroundFromMap;
}

// Lets a change of ground take effect only after it has lasted for kTroopGroundDelay, so a troop
// on a border does not flicker between classes. A waiting change whose time is up is applied
// first; the map is then read again.
void UpdateTroopGround(CTroop* t) {
  if (t->side == 0) return;
  if (t->pendingGround != kTroopGroundFromMap && t->groundTimer <= 0.0f) {
    SetTroopGround(t, t->pendingGround, t->pendingFactor);
    t->pendingGround = kTroopGroundFromMap;
    t->pendingFactor = 1.0f;
  }
  u32 ground;
  f32 factor;
  ReadTroopGround(t, &ground, &factor);
  const bool pending = t->pendingGround != kTroopGroundFromMap;
  // While a change waits, the map is compared with that change and not with the ground in force. A
  // troop going from ground 2 to 1 and back to 2 therefore restarts the delay with 2 waiting.
  const bool changed = pending ? (ground != t->pendingGround || factor != t->pendingFactor)
                               : (ground != t->ground || factor != t->groundFactor);
  if (!changed) return;
  t->pendingGround = ground;
  t->pendingFactor = factor;
  t->groundTimer = kTroopGroundDelay;
}

void TickTroopGroundTimer(CTroop* t, f32 seconds) {
  // May end a little below zero, which UpdateTroopGround also takes as time being up.
  if (t->groundTimer > 0.0f && t->pendingGround != kTroopGroundFromMap) t->groundTimer -= seconds;
}

// Applies the map's ground to each troop of the side at once, without the delay used by
// UpdateTroopGround.
void RefreshTroopGround(CTroopTable* table, u32 side) {
  for (u32 i = 0; i < kTroopCount; ++i) {
    CTroop* t = table->Get(i);
    if (t->IsInUse() && t->side == side) SetTroopGround(t, kTroopGroundFromMap, 1.0f);
  }
}

void UpdateTroopNarrowFlag(CTroop* t) {
  // The leader's riding state belongs to its character (the AI's spawned side).
  if (IsNarrowCell(GetBattleRouteGrid(), t->liveX, t->liveZ)) t->flags |= eTF_NARROW_CELL;
  else t->flags &= ~eTF_NARROW_CELL;
}

void UpdateTroopPlayerDistance(CTroop* t) {
  f32 x, z;
  GetTroopPosition(t, &x, &z);
  f32 d = kTroopNoPlayerDistance;
  // The fallback is written again after a failed search, so nothing the search may have left in d
  // is kept.
  if (!g_pForceTable || !FindNearestPlayerForce2D(g_pForceTable, x, z, &d)) d = kTroopNoPlayerDistance;
  t->playerDistance = d;
}

// A follower never counts here, even when its officer holds a stage point.
bool IsLeaderTroopOnField(const CTroop* t) {
  return t && t->Has(eTF_LEADER) && t->officer && t->officer->stagePoint < kStageMapPoints;
}

u32 GetTroopOfficerSlot(const CTroop* t) {
  return t && t->Has(eTF_LEADER) && t->officer ? t->officer->stagePoint : kOfficerStagePointNone;
}

const RouteCell* GetTroopCoarseCellRecord(const CRouteGrid* grid, f32 x, f32 z) {
  return GetRouteCell(grid, RouteCellOf(x), RouteCellOf(z));
}
