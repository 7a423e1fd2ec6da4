#pragma once
// The flow-state manager as other subsystems ask it the current state
// and the step time.
#include "platform/types.h"

namespace adapters {

u32 CurrentFlowStateId();
f32 FlowStepTime();

}  // namespace adapters

struct S_FLOW_SERVICES;

namespace adapters {

// The campaign states' calls (new and loaded campaigns, the content check,
// the system menu, the ending, the notice screen): their UI groups, texts,
// music, sounds, back reads, the battle resume and the captured frame.
void FillCampaignFlowServices(S_FLOW_SERVICES* services);

}  // namespace adapters
