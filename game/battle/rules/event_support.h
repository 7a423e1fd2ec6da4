#pragma once
// Small routines the event conditions, actions and messages share: event
// unit ids to officer indices, officers counted by side, and a few lookups.
#include "game/data/campaign_services.h"
#include "platform/types.h"

struct COfficer;
struct SEventLayout;

// The officer index an event unit id names (256 and 257 stay symbolic in
// game modes 1-3). With `resolvePairs`, the two placements just below set
// 0's placement count stand for the leaders of forces 0 and 1 when that
// force took over a scenario officer.
u32 ResolveEventUnitId(u32 id, u32 numbering, bool resolvePairs);
// Game mode 0 reads numbering-1 ids from the scenario event system's
// placements; 0 until it is set.
void SetScenarioEventPlacementCount(u32 count);

// The events' six officer lists of eight officer bytes (255: none, matching
// any), written by an event action and compared by a condition; all 255 at
// the battle start.
constexpr u32 kEventOfficerLists = 6;
constexpr u32 kEventOfficerListSize = 8;
constexpr u8 kEventOfficerListAny = 255;
struct SEventOfficerLists {
  u8 lists[kEventOfficerLists][kEventOfficerListSize];
};
extern SEventOfficerLists g_EventOfficerLists;
void ResetEventOfficerLists();

// ---- officer groups: the records of layout table F of set 0. A record
// holds the officer numbers in bytes 0-17 (255 ends the list) and the
// group's kind in byte 18 (0: a group that counts).
[[nodiscard]] u32 GetOfficerGroupCount(const SEventLayout* layout);
// False (out untouched) past the table or without one.
[[nodiscard]] bool GetOfficerGroup(const SEventLayout* layout, u32 group, S_OFFICER_GROUP* out);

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

// ---- stage points (the stage map's small points are its gates; a large
// point lists up to four of them)
// The point takes the state (0 open, else closed) on the route grid and its
// stage object. Opening a point none of whose guards holds it (eOS_STRONGHOLD)
// sends its guards in battle to retreat and leaves it unguarded.
void SetSmallPointState(u32 point, u32 state);
void SetLargePointState(u32 point, u32 state);

// The kind-1 cell marker of coarse cell (x, y) by owner: levels 1, 3, 5 give
// 1, levels 2, 4, 6 give 2, a flagged cell or any other level 0; `strict`
// also turns 1 into 0.
u32 GetCellMarkerClass(u32 x, u32 y, bool strict);

// ---- area map (game mode 3 only; other game modes leave the position and
// answer -1). The result is the area id, -1 when no area holds the point;
// a point outside every area is left as it was.
i32 AreaMapToWorld(f32* x, f32* z);
i32 AreaMapToWorld(f32 (&position)[3]);  // x, y, z: the height passes through
i32 WorldToAreaMap(f32* x, f32* z);
