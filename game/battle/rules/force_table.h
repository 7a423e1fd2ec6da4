#pragma once
// The force table's operations: creation at boot, the per-battle reset, a
// leader's attachment, orders, KO counts, the nearest player force, and the
// suspend image.
#include <span>

#include "game/battle/state/force_record.h"

namespace orgl {
class IMemoryAllocator;
}
class COfficerTable;
class CTroopTable;

[[nodiscard]] CForceTable* CreateForceTable(orgl::IMemoryAllocator* allocator);
void DestroyForceTable(orgl::IMemoryAllocator* allocator, CForceTable* table);
void ResetForceTable(CForceTable* table);
// The character of the force's leader command runs its special action
// (stats bit 56, which also asks for the special post effect); false
// without a leader command.
[[nodiscard]] bool IsForceLeaderInSpecial(const CForce* force);
// The player's force: the current player's in an online battle, else force 0.
[[nodiscard]] const CForce* GetLocalPlayerForce(const CForceTable* table);
void ResetForceRecord(CForce* force, u32 index);

// Makes `officer` the force's leader with its own troop; false without one.
[[nodiscard]] bool AttachForceLeader(CForce* force, u32 index, COfficer* officer, bool reset);
struct SOfficerPlacement;
// Force f of a battle set up from a placement list (whose last two entries
// are the players'): the scenario's officer of the slot's character becomes
// the leader, or the player's own entry is filled. False for f above 3, a
// short list, or a leader without a troop.
[[nodiscard]] bool SetupPlayerForce(CForceTable* table, COfficerTable* officers, CTroopTable* troops,
                                    std::span<const SOfficerPlacement> list, bool refreshPerson, u32 f);
struct SPersonIndexPlacement;
// Force f of a story battle from a person-index list: the officer record just
// past the table's count, from the list's last placement with the record of
// f's character, becomes the leader. False for f above 3, an empty list, a
// character without a record, or a leader without a troop.
[[nodiscard]] bool SetupPlayerForceFromPersonIndex(CForceTable* table, COfficerTable* officers, CTroopTable* troops,
                                                   std::span<const SPersonIndexPlacement> list, bool refreshPerson,
                                                   u32 f);
// The nearest active player force to a point by x-z distance (below
// 160,000 units); null when none.
CForce* FindNearestPlayerForce(CForceTable* table, const orgl::S_FLOAT_VECTOR4& point, f32* distanceSq);
void SetForceOrder(CForceTable* table, CForce* force, u32 order);
// The event system's directives steer the forces below the player force
// count that no player owns: attack an officer, go to a cell, or stop a
// directed force. A force with an order (or a course) of its own keeps it.
void RefreshForceOrders(CForceTable* table);
// The leader's KO count; with excludeSpecial, without the running special
// action's KOs. `specialRunning` tells whether the leader's special action runs
// (the special KOs are cleared when it does not).
u32 GetForceKoCount(CForce* force, bool excludeSpecial, bool specialRunning);
// The leader character's position while spawned, else the stored position.
orgl::S_FLOAT_VECTOR4 GetForcePosition(const CForce* force);
void StoreForcePosition(CForce* force);
// The nearest active player force by x-z distance below 160,000 units; null when none.
CForce* FindNearestPlayerForce2D(CForceTable* table, f32 x, f32 z, f32* distanceSq);

// The frame's force pass: active forces below the player force count store
// their leader troop's position and (mask bit 0) count their cool-down down;
// the counter word keeps the world's highest count; each player's force with
// a leader command runs its update (a remote player's with mask bits 0-1).
void UpdatePlayerForces(CForceTable* table, f32 s, f32 step, u32 modeMask);

// Suspend image: a 149-byte header, then the four 464-byte records with the
// leader, leader troop and spawn group as u32 indexes (-1 none).
constexpr u64 kForceImageHeaderSize = 149;
constexpr u64 kForceImageSize = kForceImageHeaderSize + u64{kForceCount} * sizeof(CForce);
[[nodiscard]] u8* WriteForceTable(const CForceTable* table, const COfficerTable* officers, const CTroopTable* troops,
                                  u8* image, u64 size);
// Null (the table unchanged) when the image is short or a stored index is out
// of range.
[[nodiscard]] const u8* ReadForceTable(CForceTable* table, COfficerTable* officers, CTroopTable* troops,
                                       const u8* image, u64 size);
