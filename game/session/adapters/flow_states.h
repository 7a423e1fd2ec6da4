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

// The campaign states' roles (new and loaded campaigns, the content check,
// the system menu, the ending, the notice screen): their screens (UI
// groups, texts, caption bar, pop-up panel), the sound, and the battle data
// (game mode, scenario, back reads, the battle resume, the captured frame,
// the saved field events).
void FillCampaignFlowServices(S_FLOW_SERVICES* services);

}  // namespace adapters
