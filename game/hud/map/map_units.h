#pragma once
// How the battle map tests the battle's officer and troop records.
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"

// In use, and not eliminated, withdrawn, staying until it attacks, hidden or
// person 1477's.
inline bool IsShownOfficer(const COfficer* officer) {
  constexpr u64 kHiding = eOS_ELIMINATED | eOS_WITHDRAWN | eOS_STAYS_UNTIL_ATTACK | eOS_HIDDEN | eOS_PERSON_1477;
  return officer && officer->Has(eOS_IN_USE) && !officer->Has(kHiding);
}

// A shown officer that no player drives (the player officers are drawn
// apart); in game mode 0 also one the map is told to show.
bool IsShownUnitOfficer(const COfficer* officer);

// The troop's stored position, or its live one once spawned.
inline void TroopMapPosition(const CTroop* troop, f32 out[2]) {
  const bool live = troop->Has(eTF_SPAWNED);
  out[0] = live ? troop->liveX : troop->storedX;
  out[1] = live ? troop->liveZ : troop->storedZ;
}
