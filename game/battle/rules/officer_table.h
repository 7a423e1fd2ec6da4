#pragma once
// The battle's 144 officers: the table made once at boot, its per-battle reset
// and fill from the scenario's placement list, the KO count with its messages
// and achievements, rank, target and tag operations, and the suspend image.
#include <span>

#include "game/battle/state/officer_record.h"

namespace orgl {
class IMemoryAllocator;
}
class CTroopTable;
class CRouteGrid;

// An officer placement entry of the scenario's event data: eleven u32 words.
struct SOfficerPlacement {
  u32 person;
  u32 army;
  u32 rank;
  u32 x, z;  // units of 100 world units
  u32 direction;
  u32 troopCount;
  u32 troopKind;
  u32 field76;  // plus 1; 0 = default
  u32 moveMode;
  u32 flags;  // kPlacement*
};
static_assert(sizeof(SOfficerPlacement) == 44);
constexpr u32 kPlacementWithdrawn = 1u << 0;
constexpr u32 kPlacementMounted = 1u << 1;    // eOS_MOUNTED
constexpr u32 kPlacementNoTroops = 1u << 30;  // withdrawn, with kOfficerMoreNoTroops

// The action ids an officer's character asks for when it turns to talk, by
// the index a person-index placement or an event action names.
inline constexpr i16 kOfficerTalkActions[62] = {
    930,  931,  932,  933,  934,  935,  936,  937,  938,  939,  940,  941,  942,  943,  944, 945,
    946,  947,  948,  949,  950,  960,  961,  962,  963,  964,  965,  966,  967,  968,  978, 920,
    1616, 1617, 1750, 1751, 1752, 969,  970,  971,  972,  973,  974,  975,  976,  977,  1691, 1680,
    1701, 1702, 1703, 1601, 1758, 1759, 1760, 315,  1692, 1758, 1759, 70,   70,   0};

// A person-index placement of the scenario's event data (story battles).
struct SPersonIndexPlacement {
  u16 record;  // person-index record
  u16 x, z;    // units of 100 world units, signed
  u16 wanderRadius;
  u16 patrolWait;  // seconds
  u8 voiceKind;
  u8 direction;
  u8 idleActionSet;  // above 100: none
  u8 army;
  u8 reserved14;
  u8 joinsLater;  // positive: joins later
  u8 present;     // 0: withdrawn
  u8 reserved17[3];
  u8 sizeClass;     // 0-3: 0.9, 0.95, 1.0, 1.05
  u8 talkAction;    // index of the talk action table; above 100 none
  u8 presenceRule;  // 0: absent at night, 1: absent by day
  u8 reserved23;
};
static_assert(sizeof(SPersonIndexPlacement) == 24 && offsetof(SPersonIndexPlacement, voiceKind) == 10);
static_assert(offsetof(SPersonIndexPlacement, present) == 16 && offsetof(SPersonIndexPlacement, presenceRule) == 22);

class COfficerTable {
 public:
  static constexpr u32 kPlacementFillMax = 128;

  explicit COfficerTable(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  COfficerTable(const COfficerTable&) = delete;
  COfficerTable& operator=(const COfficerTable&) = delete;

  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  u32 GetCount() const { return m_count; }
  void SetCount(u32 count) { m_count = count < kOfficerCount ? count : kOfficerCount; }
  // The record at index; null outside 0-143.
  COfficer* Get(u32 index) { return index < kOfficerCount ? &m_officers[index] : nullptr; }
  const COfficer* Get(u32 index) const { return index < kOfficerCount ? &m_officers[index] : nullptr; }
  // The index of a record of this table; 0xFFFFFFFF for null or a foreign pointer.
  u32 IndexOf(const COfficer* officer) const;

 private:
  orgl::IMemoryAllocator* m_allocator;
  COfficer m_officers[kOfficerCount];
  u32 m_count = 0;
};

// ---- table
[[nodiscard]] COfficerTable* CreateOfficerTable(orgl::IMemoryAllocator* allocator);
void DestroyOfficerTable(COfficerTable* table);
void ResetOfficerTable(COfficerTable* table);
void ResetOfficerRecord(COfficer* officer);
COfficer* FindFreeOfficer(COfficerTable* table);
COfficer* FindOfficerByPerson(COfficerTable* table, u32 person);
COfficer* FindProxyOfficer(COfficerTable* table);

// ---- fill
void FillOfficersFromPlacements(COfficerTable* table, std::span<const SOfficerPlacement> list);
// In game mode 3 the placement passes through the field map (position and
// direction); an area holder's area takes its side.
void SetupOfficerFromPlacement(COfficer* officer, const SOfficerPlacement& entry);
// Two guards (person 1364) for each stage-map stronghold (a gate with flag
// bits 0 and 1 whose four officer slots are all free), each on the first
// free fine cell stepping away from the stronghold's line; a stronghold
// without room for a guard opens. At most 128 records.
void FillOfficersFromStrongholds(COfficerTable* table);
// The fine cell is on the route grid, its route cell walkable and the cell
// open in its 5 x 5 mask.
[[nodiscard]] bool IsFineCellFree(const CRouteGrid* grid, i32 x, i32 z);
// Five hidden ambushers (person 1451) of the scenario's first side-1 army.
void FillAmbushers(COfficerTable* table);
// A placement from the person-index table; false (nothing filled) for a
// row past the table.
bool SetupOfficerFromPersonIndex(COfficer* officer, const SPersonIndexPlacement& placement);
// The list's placements from record `count` on (from 0 unless appended),
// at most 127 records; the first list's last entry is left out.
void FillOfficersFromPersonIndex(COfficerTable* table, std::span<const SPersonIndexPlacement> list, bool append);
// The withdrawn proxy officer that stands in for the player's character,
// at the chara parameter table's proxy position.
void FillProxyOfficer(COfficerTable* table);

// ---- state
// Adds n to the KO count (capped); posts the 100 and 1,000 messages of a
// playable officer and requests the KO achievements. The new KO count.
u32 AddOfficerKillCount(COfficerTable* table, COfficer* officer, u32 n);
// The rank's state bits follow, and the own troop's rank.
void SetOfficerRank(COfficer* officer, u32 rank);
// withdraw: withdrawn (bit 13); otherwise eliminated and defeated. Every
// troop leaves the field.
void RemoveOfficer(CTroopTable* troops, COfficer* officer, bool withdraw);
// A withdrawn or hidden officer returns with its troops.
void RefreshOfficer(CTroopTable* troops, COfficer* officer);
// Every officer of person 1445 is refreshed.
void RefreshOfficersOfPerson(COfficerTable* table, CTroopTable* troops);
// Undoes elimination: defeat, retreat, links and counts cleared, troops re-armed.
void ReviveOfficer(CTroopTable* troops, COfficer* officer);
// Releases the officer's troops and clears its bits and links.
void ClearOfficerLinks(CTroopTable* troops, COfficer* officer);
void SetOfficerPerson(CTroopTable* troops, COfficer* officer, u32 person);
// Game mode 0: the officer and its own troop take the person of a
// person-index record (a row past the table changes nothing); the proxy
// variant only for the proxy officer.
void SetOfficerPersonIndex(COfficer* officer, u32 record);
void SetProxyPersonIndex(COfficer* officer, u32 record);
// Game mode 3: the officer and its own troop take the person.
void SetOfficerPersonInFieldMode(COfficer* officer, u32 person);
// Outside game mode 0: the officer was appended from the second person-index list.
[[nodiscard]] bool IsOfficerFromSecondPersonList(const COfficerTable* table, const COfficer* officer, u32 firstLength,
                                                 u32 secondLength);
// A new army: the side follows the scenario's lists and every troop changes side.
void SetOfficerArmy(COfficer* officer, u32 army);
// Rates A and B of every troop: percent / 100, absolute or added, kept in 1.19e-5-8.
void SetOfficerTroopRateA(COfficer* officer, i32 percent, bool absolute);
void SetOfficerTroopRateB(COfficer* officer, i32 percent, bool absolute);
void SetOfficerTroopSpeed(COfficer* officer, i32 value);
// Nothing for a defeated or eliminated officer.
void ChangeOfficerTroopLife(COfficer* officer, i32 percent, bool firstOnly, bool skipSpawned = false);
void SetOfficerTroopBehaviour(COfficer* officer, u32 value);
// Modes 1 and 2 give the troops their formation places around a set
// destination; other modes clear their destinations (not while retreating).
void SetOfficerMoveMode(COfficer* officer, u32 mode);
// A new destination: the troops are marked for the AI and the mode applied again.
void SetOfficerPosition(COfficer* officer, f32 x, f32 z);
void SetOfficerDestinationCell(COfficer* officer, u32 cellX, u32 cellZ);
// The destination: a usable fine cell of the route cell (its first fine
// cell when none is usable).
void SetOfficerDestinationArea(COfficer* officer, u32 cellX, u32 cellZ);
// Bit 55, mirrored on the spawned own troop's leader character.
void SetOfficerGuard(COfficer* officer, bool on);
// Squared x-z distance between the two officers' own troops; the largest
// float when either has none.
[[nodiscard]] f32 GetOfficerTroopDistanceSq(const COfficer* a, const COfficer* b);
// An area holder's home area takes its side, or none (2) while it is out.
void UpdateOfficerArea(const COfficer* officer);
// Far (1) and near (2) with the players for an enemy officer: near within
// 3,000 units (advancing ends), far again beyond 3,500 (advancing again).
void UpdateOfficerApproachState(COfficer* officer);
// Returns an absent officer (revived, or refreshed unless keepWithdrawn) and
// moves its troops to their places around (x, z); the destination becomes
// the own troop's position.
void WarpOfficer(CTroopTable* troops, COfficer* officer, f32 x, f32 z, f32 angle, bool keepWithdrawn);
f32 GetOfficerDirectionAngle(u32 direction);
void SetOfficerTarget(COfficer* officer, COfficer* target, bool raiseBit);
void ClearOfficerTarget(COfficer* officer);
void ClearOfficerStateBit66(COfficerTable* table);
void ResetOfficerTalk(COfficer* officer);
// Links two officers both ways (unlinking either clears both sides).
void LinkOfficerPartners(COfficer* a, COfficer* b);
bool IsOfficerOnSide(const COfficer* officer, u32 side);
u32 MaskOfficerTags(const COfficer* officer, u32 mask);
u32 MaskOfficerTags2(const COfficer* officer, u32 mask);

// ---- defeat and retreat
// Who defeated a troop: the player bits (1-3) and the defeating officer.
struct SOfficerDefeater {
  u64 flags;
  COfficer* officer;
};
// The officer's side of a lost troop: a player's officer is defeated and the
// battle lost; a subordinate lowers the troop count; the own troop defeats
// the officer, posts the defeat message and sends the officer into retreat.
void OnOfficerTroopLost(COfficerTable* table, COfficer* officer, CTroopTable* troops, CTroop* troop,
                        const SOfficerDefeater* defeater);
// Nothing while the battle is undecided for an officer that does not retreat,
// or once retreating; else every troop leaves the field.
void RetreatOfficer(COfficer* officer, bool despawnAll);

// A battle event record {class = kind, level = queue, a, b, c, d} for the
// event system; nothing while none takes it.
void PostOfficerEvent(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d);

// ---- suspend image: u32 count, then the 144 records with their pointers as
// indexes (low four bytes; 0xFFFFFFFF none).
constexpr u64 kOfficerImageSize = 4 + u64{kOfficerCount} * sizeof(COfficer);

// How troop pointers map to the troop table's indexes and back; the troop
// table supplies them (without one, troop links are written as none).
struct SOfficerTroopIndexer {
  u32 (*indexOf)(const CTroop* troop);  // 0xFFFFFFFF for none
  CTroop* (*troopAt)(u32 index);        // null for an index outside the table
  u32 troopCount;                       // indexes below this are valid
};

// Writes the image; the end of what was written, or null when `size` cannot hold it.
[[nodiscard]] u8* WriteOfficerTable(const COfficerTable* table, u8* image, u64 size,
                                    const SOfficerTroopIndexer* troops);
// Reads an image written by WriteOfficerTable; the end of what was read, or
// null (the table unchanged) when the image is short, its count is above 144
// or any stored index is out of range.
[[nodiscard]] const u8* ReadOfficerTable(COfficerTable* table, const u8* image, u64 size,
                                         const SOfficerTroopIndexer* troops);
