#pragma once
// The flow states that change how the stage works, and the query through
// which the stage reads the current one (the flow manager lives above the
// game libraries; the composition root installs the query).
#include "engine/core/maths.h"
#include "game/data/flow_state_ids.h"

// The event scene (eSTATE_EVENT_SCENE) pulls the culling camera back, uses
// one view slot and no instance effects; the event player (eSTATE_EVENT_PLAYER)
// keeps instance effects beyond their distance; the battle cutscene
// (eSTATE_BATTLE_CUTSCENE) uses one view slot, no occlusion test and no
// shadow-distance cut.

using StageFlowStateQuery = u32 (*)();
// Null removes the query.
void SetStageFlowStateQuery(StageFlowStateQuery query);
// The current flow state; ~0 (none of the states above) without a query.
[[nodiscard]] u32 GetStageFlowState();

// Slot mask of a frame's build cycle: the stage's build mode (1, or 3 with
// two players), one slot in the event scene and the cutscene.
[[nodiscard]] constexpr u32 StageSceneBuildSlotMask(u32 buildMode, u32 flowState) {
  return flowState == eSTATE_EVENT_SCENE || flowState == eSTATE_BATTLE_CUTSCENE ? 1u : buildMode;
}
