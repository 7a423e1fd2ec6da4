#pragma once
// Riding: a rider and its mount linked both ways (the rider's m_carrier and
// m_shot.mount, the mount's m_shot.rider). While linked the mount takes the
// rider's side, defence and class; a player's mount takes its statistics
// from the roster's mount record.
#include "engine/core/maths.h"
#include "game/battle/battle_services.h"
#include "platform/types.h"

class CCharacter;
class CRosterData;
struct S_SLOT_RECORD;

// Puts the rider on a mount-kind character at once (set-up, AI).
void Mount(CCharacter& rider, CCharacter& mount, bool forGood);
// The mount forgets its rider (AI).
void ClearRider(CCharacter& mount);
// Ends the ride with action 93, or throws the rider off with action 1042.
// A rider riding for good stays on until it is defeated.
void Dismount(CCharacter& rider, bool thrownOff);
// Unlinks rider and mount.
void ReleaseMount(CCharacter& rider);
// Links a rider that has finished its mounting action.
void CompleteMount(CCharacter& rider);
// Run by the execution step each time an action starts, before the slot
// changes.
void UpdateMountLink(CCharacter& rider);

void SetupMountStats(CCharacter& mount, CCharacter& rider);
// Slot n of the roster (n < 20) sets the mount's statistics; 20 and above
// change nothing.
void SetupMountStatsFromSlot(CCharacter& mount, CCharacter& rider, u32 slot, const CRosterData& roster);
void ApplyMountRecord(CCharacter& mount, CCharacter& rider, const S_SLOT_RECORD& record);

// A pending warp to position and facing: mode 0 also takes the safe place;
// keepHeight puts the height at the target's.
void SetWarpTarget(CCharacter& c, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing, u32 mode,
                   bool keepHeight);
