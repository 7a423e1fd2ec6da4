#pragma once
// The campaign bookkeeping of an exploration's result (flow states 48 and
// 49) over plain views of the data, so that the host applies them to the
// game's tables: the mission flags, the first-clear bookkeeping of the war
// records and the time threshold of the field-point refresh (the refresh
// itself is the world sites' RefreshSites). Every index that comes from the
// battle or a save is checked before it is used.
#include <span>

#include "platform/types.h"

namespace exploration_result {

constexpr u32 kMaxMissions = 15;
constexpr u32 kMissionFlagBase = 863;
constexpr u32 kLastWar = 12;
constexpr u32 kThresholdOffset = 108;  // i32 in the parameter table's second part

struct S_MISSION {
  u32 kind;
  u32 id;
};

// The game flags the battle's mission list sets: with b = 15 x the
// scenario's mission base, f = 3(b + id) + 863; kinds 0, 2, 4 set f; kinds 1
// and 3 set f and f + 1, and f + 2 when the id's first position among the
// first 15 missions has its bit in `completionMask`. At most 15 missions;
// an id of 15 or more (another scenario's flags) sets nothing. The flags go
// to `out` in order and their count is returned (never more than out's
// room).
[[nodiscard]] u32 CollectMissionFlags(u32 missionBase, std::span<const S_MISSION> missions, u32 completionMask,
                                      std::span<u32> out);

// The war records' part the bookkeeping changes: one state byte per war
// (0-12), the last-cleared and the saved war numbers.
struct S_WAR_PROGRESS {
  std::span<u8> warStates;
  i32 lastCleared;
  i32 savedWar;
};

// First clear of the current war `war` (A) through the current war entry's
// record (its war number `recordWar` (w) and byte 108) and byte 5 of war w's
// head entry: record bit 32 with A's state below 2 makes w's state 3 and a
// first clear when head bit 1 is set, else state 2 with A as last cleared;
// then without head bit 2 a saved war equal to A becomes -1. A war number
// past 12 changes nothing. Returns the first clear.
[[nodiscard]] bool ApplyFirstClear(u32 war, u32 recordWar, u8 recordFlags, u8 headFlags, S_WAR_PROGRESS& progress);

// Whether the battle clock's elapsed seconds reached the threshold read
// from the parameter table's second part (`part`, its bytes); a part too
// short for it counts as not reached.
[[nodiscard]] bool IsFieldTimeReached(f32 elapsedSeconds, std::span<const u8> part);

}  // namespace exploration_result
