#pragma once
// The registry of stand-ins: operations that do nothing or answer a constant
// because the behaviour behind them is not built (or not given), and the
// service entries the composition root leaves empty. A stand-in calls
// NotBuilt with its id, so a run can tell "not built" from "built and
// idle": each call is counted, and a debug build names the stand-in once a
// run. The list itself is stand_ins.inc.
#include "platform/types.h"

enum class EStandIn : u16 {
#define TALV_STAND_IN(id, slot, where, why) id,
#include "engine/core/stand_ins.inc"
#undef TALV_STAND_IN
  kCount
};

inline constexpr u32 kStandInCount = static_cast<u32>(EStandIn::kCount);

struct SStandInInfo {
  const char* name;   // the id without its k
  const char* slot;   // the composition root's slot name; empty for a code stand-in
  const char* where;  // the file and operation, or the service entry
  const char* why;    // "not yet built: ..." or "not given: ... (searched ...)"
};

// Counts a call of the stand-in `id` (thread-safe).
void NotBuilt(EStandIn id);

[[nodiscard]] const SStandInInfo& StandInInfo(EStandIn id);
// Calls of `id` since the start or the last ResetStandInCalls.
[[nodiscard]] u64 StandInCalls(EStandIn id);
void ResetStandInCalls();
