#pragma once
// The flow states that change how the stage works, and the query through
// which the stage reads the current one (the flow manager lives above the
// game libraries; the composition root installs the query).
#include "engine/core/maths.h"

// Event scene: culling camera pulled back, one view slot, no instance effects.
constexpr u32 kFlowStateEventScene = 34;
// Talk scene: instance effects kept beyond their distance.
constexpr u32 kFlowStateTalkScene = 35;
// Battle cutscene: one view slot, no occlusion test, no shadow-distance cut.
constexpr u32 kFlowStateCutscene = 36;

using StageFlowStateQuery = u32 (*)();
// Null removes the query.
void SetStageFlowStateQuery(StageFlowStateQuery query);
// The current flow state; ~0 (none of the states above) without a query.
[[nodiscard]] u32 GetStageFlowState();

// Slot mask of a frame's build cycle: the stage's build mode (1, or 3 with
// two players), one slot in the event scene and the cutscene.
[[nodiscard]] constexpr u32 StageSceneBuildSlotMask(u32 buildMode, u32 flowState) {
  return flowState == kFlowStateEventScene || flowState == kFlowStateCutscene ? 1u : buildMode;
}
