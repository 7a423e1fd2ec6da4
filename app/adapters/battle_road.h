#pragma once
// The battle road's flow states (14-16, 31, 33) as the composition root
// connects them: the battle main object's load, set-up jobs, start and
// teardown, the resource queue, the loading indicator, the caption bar and
// the battle's music.
struct S_FLOW_SERVICES;

namespace adapters {

void FillBattleRoadFlowServices(S_FLOW_SERVICES* services);

}  // namespace adapters
