#pragma once
// The flow-state ids: which class each id builds, its base, and whether its
// Load runs on the loader thread; and the factory over them.
#include "game/data/flow_state_ids.h"
#include "game/session/flow_state.h"

enum EFlowStateBase : u8 { eFLOW_BASE_PLAIN = 0, eFLOW_BASE_STEPPED = 1 };

using FlowStateCreator = CFlowState* (*)();

struct S_FLOW_STATE_INFO {
  u32 id;
  const char* className;
  EFlowStateBase base;
  bool needsAsyncLoad;       // the class's NeedsAsyncLoad answer
  FlowStateCreator creator;  // null until the class is built
};

// The row of `id`, or null for an unassigned id (0, 13, 38, above 72).
const S_FLOW_STATE_INFO* GetFlowStateInfo(u32 id);

// The creator of a class: allocates from the flow allocator and constructs.
template <typename T>
CFlowState* NewFlowState() {
  return new T();
}

// Whether state `id` has a class in this build (a push to one that has
// none ends the game).
bool IsFlowStateBuilt(u32 id);

enum class EFlowCreateResult { kCreated, kNotAState, kNotBuilt, kNoMemory };

// The new state of `id`, or null with the reason in `result`.
[[nodiscard]] CFlowState* CreateFlowState(u32 id, EFlowCreateResult* result = nullptr);

namespace test {
// Replaces the creator of `id` (null: the table's own again).
void SetFlowStateCreator(u32 id, FlowStateCreator creator);
// Leaves `id` without a creator, as a state the build lacks (until the next
// SetFlowStateCreator).
void RemoveFlowStateCreator(u32 id);
// Whether `id` builds its row's own class (no test stands in for it).
bool HasOwnFlowStateCreator(u32 id);
}  // namespace test
