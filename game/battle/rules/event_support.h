#pragma once
// Small routines the event conditions, actions and messages share: event
// unit ids to officer indices, officers counted by side, and a few lookups.
#include "platform/types.h"

struct COfficer;

// The officer index an event unit id names (256 and 257 stay symbolic in
// game modes 1-3). With `resolvePairs`, the two placements just below set
// 0's placement count stand for the leaders of forces 0 and 1 when that
// force took over a scenario officer.
u32 ResolveEventUnitId(u32 id, u32 numbering, bool resolvePairs);
// Game mode 0 reads numbering-1 ids from the scenario event system's
// placements; 0 until it is set.
void SetScenarioEventPlacementCount(u32 count);

i32 SelectUnlessFlag(i32 value, bool flag);
// 2 without an officer; a routed or defeated officer on the map counts for
// the side of its defeater.
u32 GetOfficerEffectiveSide(const COfficer* officer);
// Class 0 ranks 0-2, class 1 ranks 3-4 on the map, class 3 players' officers.
u32 CountOfficersOfSide(u32 side, u32 officerClass);
u32 CountDefeatedPlayerLeaders();
bool OfficerHasAnyFlag(const COfficer* officer);
// The objective state for an action's state parameter.
u32 MapAnnouncementKind(u32 n);
u32 GetPairFirst(u32 n);
u32 GetPairSecond(u32 n);
inline f32 GetTimerWarningSeconds() { return 120.0f; }
