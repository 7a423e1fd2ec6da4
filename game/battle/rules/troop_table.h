#pragma once
// The battle's 512 troops: the table made once at boot, its per-battle reset,
// the free search, the active list with its priority slots, the set-up of an
// officer's troop chain, targets, and the suspend image.
#include "game/battle/state/troop_record.h"

namespace orgl {
class IMemoryAllocator;
}
class COfficerTable;
class CRouteGrid;
struct RouteCell;
struct SOfficerTroopIndexer;

constexpr u32 kTroopGroundFromMap = 3;  // ground value: read the cell's owner from the stage map
constexpr f32 kTroopGroundDelay = 4.0f;  // seconds before a changed cell owner applies

class CTroopTable {
 public:
  explicit CTroopTable(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  CTroopTable(const CTroopTable&) = delete;
  CTroopTable& operator=(const CTroopTable&) = delete;

  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  CTroop* Get(u32 index) { return index < kTroopCount ? &m_troops[index] : nullptr; }
  const CTroop* Get(u32 index) const { return index < kTroopCount ? &m_troops[index] : nullptr; }
  // The index of a record of this table; 0xFFFFFFFF for null or a foreign pointer.
  u32 IndexOf(const CTroop* troop) const;

  CTroop* m_activeHead = nullptr;
  CTroop* m_prioritySlots[kTroopPrioritySlots] = {};
  u32 m_inUseCount = 0;
  u32 m_createdCount = 0;
  u32 m_freeCursor = 0;

 private:
  orgl::IMemoryAllocator* m_allocator;
  CTroop m_troops[kTroopCount];
};

[[nodiscard]] CTroopTable* CreateTroopTable(orgl::IMemoryAllocator* allocator);
void DestroyTroopTable(CTroopTable* table);
void ResetTroopTable(CTroopTable* table);
CTroop* TakeFreeTroop(CTroopTable* table);
bool HasRoomForTroops(const CTroopTable* table, u32 n);
void AddToActiveList(CTroopTable* table, CTroop* troop);
// The active list and priority slots again from the troops in use.
void RebuildActiveList(CTroopTable* table);
void RemoveFromActiveList(CTroopTable* table, CTroop* troop);

// Sets up troop `index` of the officer's chain after `previous` (null for the
// leader troop).
void SetupTroop(CTroopTable* table, CTroop* troop, u32 index, COfficer* officer, CTroop* previous, u32 person,
                bool fromHome);
// The person of troop i of n of an officer.
u32 GetTroopPersonId(u32 person, u32 side, u32 rank, u32 kind, u32 i, u32 n);
// The x-z point of formation place `index` (1-15) around a centre facing
// `angle`; other indexes give the centre. A place the stage map refuses is
// searched for on rings of 1-4 fine cells around the centre (from a random
// direction on); the centre when none is usable.
void GetFormationPosition(u32 index, f32 centreX, f32 centreZ, f32 angle, u32 side, f32* x, f32* z,
                          bool closedCellsRefused = false);
// Without a stage map every place is usable. Otherwise the point's route
// cell must be walkable, not an area cell unless the reference cell is one,
// not blocked when closed cells are refused, its fine cell open, and within
// three route steps of the reference cell both ways.
[[nodiscard]] bool IsFormationCellUsable(f32 x, f32 z, i32 referenceX, i32 referenceZ, bool closedCellsRefused);
// Creates the officer's own troop and its subordinates; false when the table
// is full.
[[nodiscard]] bool CreateOfficerTroops(CTroopTable* table, COfficer* officer);
// Every filled officer's troops; adds the side-0 shortfall to the battle state.
[[nodiscard]] bool CreateAllOfficerTroops(CTroopTable* table, COfficerTable* officers);
// Takes a troop out of its officer's chain (not the leader troop), closing
// the chain over it.
void UnlinkTroopFromOfficer(CTroop* troop);
// Frees the troop (a spawned one despawned first, with notify); the old next troop.
CTroop* ReleaseTroop(CTroopTable* table, CTroop* troop, bool notify = false);

// ---- life of a dormant troop (tens of character life)
// Changes the leader's and the members' life by percent of their maxima; the
// member count follows the members' share. A spawned troop's characters
// change instead (unless skipSpawned).
void ChangeTroopLife(CTroop* troop, i32 percent, bool skipSpawned = false);
u32 HealTroopLeader(CTroop* troop, u32 n);
u32 DamageTroopLeader(CTroop* troop, u32 n);
u32 DamageTroopMembers(CTroop* troop, u32 n);
// The dormant troop's slow loss: units lost.
u32 DrainDormantTroop(CTroop* troop);
u32 GetTroopLifeLevel(const CTroop* troop);  // 2 below a quarter, 1 below half, else 0
u32 GetGaugeSegmentFill(f32 gauge, u32 segment);  // 0-1000

// ---- loss, removal and return of dormant troops
// The troop is lost (defeater: the player bits and the defeating officer, or null).
struct STroopDefeater {
  u64 flags;  // bits 1-3: the player who caused it
  COfficer* officer;
};
// With `notify`, the other member of an online battle is told (the
// defeater and the troop's bit 33).
void TroopLost(CTroopTable* table, CTroop* troop, const STroopDefeater* defeater, bool notify = false);
// The troop is beaten without a defeater: despawned, lost, out of its chain.
void TroopDefeated(CTroopTable* table, CTroop* troop);
// Takes the troop off the field; a subordinate troop is released. The next troop.
CTroop* RemoveTroop(CTroopTable* table, CTroop* troop, bool withdraw);
void RefreshTroop(CTroopTable* table, CTroop* troop);
// Places the troop back at its stored position with fresh life.
void ResetTroop(CTroop* troop, f32 destX, f32 destZ);

// A lost troop back in the field at its officer's destination (or leader troop).
void ReviveTroop(CTroopTable* table, CTroop* troop);
// The troop takes a new person; every following troop of the chain is released.
void SetTroopPerson(CTroopTable* table, CTroop* troop, u32 person);
// Side and army follow the officer.
void ChangeTroopSide(CTroop* troop);
void SetTroopBehaviour(CTroop* troop, u32 value);

// ---- moves between officers and retreats
// Appends the troop to the new officer's chain (its capacity raised to fit)
// and takes it from the old one's count; a retreating troop stays. The old
// next troop.
CTroop* TransferTroop(CTroop* troop, COfficer* newOfficer, COfficer* oldOfficer);
// A spawned troop of the same side, army and member class within four route
// steps with room for this troop's members; null in an online battle, for
// side 0, troops that take no part in merging and officers that do not
// retreat.
[[nodiscard]] CTroop* FindReinforcingTroop(const CTroop* troop);
// The troop leaves: order mode 3 toward the destination (its stored
// position when no area was found); the leader troop keeps its retreat bit
// clear unless all leave. Nothing while the battle is undecided for an
// officer that does not retreat.
void RetreatTroop(CTroop* troop, bool areaFound, f32 destX, f32 destZ, bool despawnAll);
// The same toward the usable fine cell of the area nearest to the troop's
// route cell (its own cell without one); the leader troop of force 0 keeps
// its retreat bit clear.
void RetreatTroopToArea(CTroop* troop, u32 force);
// The centre of the usable fine cell of the area nearest to route cell
// (x, z); false without an area (or a stage map).
[[nodiscard]] bool FindRetreatPoint(i32 cellX, i32 cellZ, f32* x, f32* z);
// Modes 1 and 2 keep the point as the destination; others clear it.
void SetTroopMoveTarget(CTroop* troop, u32 moveMode, f32 x, f32 z);
// The stored position becomes the live one, with its route and fine cells.
void CommitTroopPosition(CTroop* troop);

// ---- ground (only troops of side 1 have ground classes)
// Ground 3 reads the owner and factor of the troop's route cell from the
// stage map; then the strength class follows and is handed to the behaviour.
void SetTroopGround(CTroop* troop, u32 ground, f32 factor);
// Applies a pending ground whose timer ran out, then takes a changed owner
// or factor as the pending pair with a 4-second timer (a change while one
// runs replaces the pair and restarts it).
void UpdateTroopGround(CTroop* troop);
void TickTroopGroundTimer(CTroop* troop, f32 seconds);
// Every troop in use of the side reads its ground again.
void RefreshTroopGround(CTroopTable* table, u32 side);

// ---- per-frame values and queries
// Bit 29 follows whether the live position lies in a narrow route cell.
void UpdateTroopNarrowFlag(CTroop* troop);
// The squared x-z distance to the nearest player force; 2.56e10 without one.
void UpdateTroopPlayerDistance(CTroop* troop);
// The leader troop of an officer at a stage point.
[[nodiscard]] bool IsLeaderTroopOnField(const CTroop* troop);
// The officer's stage point for a leader troop, else 255.
[[nodiscard]] u32 GetTroopOfficerSlot(const CTroop* troop);
// The route cell under a position; null off the grid or without one.
const RouteCell* GetTroopCoarseCellRecord(const CRouteGrid* grid, f32 x, f32 z);
// Places a dormant troop afresh: cells, heading, speed (16 for a player's),
// no target, order mode 0, stamps cleared.
void ResetTroopPlacement(CTroop* troop, f32 x, f32 z, f32 angle, bool player);
// Moves the troop to its formation place around (x, z) facing `angle`.
void WarpTroop(CTroop* troop, f32 x, f32 z, f32 angle);

void SetTroopTarget(CTroop* troop, CTroop* target);
inline void ClearTroopTarget(CTroop* troop) { SetTroopTarget(troop, nullptr); }
bool CanAttackTroop(const CTroop* target, const CTroop* attacker);

// The officer table's view of this table's indexes (valid while the table lives).
SOfficerTroopIndexer GetTroopIndexer(CTroopTable* table);

// Suspend image: u32 created count, u32 in-use count, u32 free cursor, then
// in game modes 1-3 the 512 records with pointers as indexes, in game mode 0
// the first 144 records as 152-byte compact records (the order block, flags,
// links as indexes, person, army, counts and force).
constexpr u64 kTroopImageSize = 12 + u64{kTroopCount} * sizeof(CTroop);
constexpr u32 kTroopCompactCount = 144;
constexpr u64 kTroopCompactRecordSize = 152;
constexpr u64 kTroopCompactImageSize = 12 + kTroopCompactCount * kTroopCompactRecordSize;
// The image size for the current game mode.
u64 GetTroopImageSize();
[[nodiscard]] u8* WriteTroopTable(const CTroopTable* table, const COfficerTable* officers, u8* image, u64 size);
// Null (the table unchanged) when the image is short, a count or the cursor
// is out of range, or any stored index is.
[[nodiscard]] const u8* ReadTroopTable(CTroopTable* table, COfficerTable* officers, const u8* image, u64 size);
