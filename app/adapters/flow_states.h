#pragma once
// The flow-state manager (app) as other subsystems ask it the current state
// and the step time.
#include "platform/types.h"

namespace adapters {

u32 CurrentFlowStateId();
f32 FlowStepTime();

}  // namespace adapters
