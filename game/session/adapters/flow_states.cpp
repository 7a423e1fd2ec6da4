// The flow-state manager as other subsystems ask it the current
// state and the step time.
#include "game/session/adapters/flow_states.h"

#include "game/session/flow_state_manager.h"

namespace adapters {

u32 CurrentFlowStateId() { return g_FlowStateManager.GetCurrentId(); }

f32 FlowStepTime() { return g_FlowStateManager.GetStepTime(); }

}  // namespace adapters
