#pragma once
// The battle road's flow states (14-16, 31, 33) as the composition root
// connects them: the battle main object's load, set-up jobs, start and
// teardown, the resource queue, the loading indicator, the caption bar and
// the battle's music; and the story states' role (the pending entry, the
// chapter bytes, the war-entry commits).
struct S_FLOW_SERVICES;

namespace adapters {

void FillBattleRoadFlowServices(S_FLOW_SERVICES* services);

// Result 2 of the battle-entry sequence: the war the war page remembered
// (with the pair stored in its progress record) becomes the stage-result
// state's war, handed over (entry step 2), and its battle is prepared;
// false when it cannot be (no war, no record, a refused preparation).
bool CommitWarEntry();
// Result 5: the sequence requests cleared; an unlock-list entry chosen on
// the way out (the battle-entry state's sequence parameter, 0-7) makes its
// latest entry for the chapter the current sequence, else it stays.
void CommitBattleEntry();

}  // namespace adapters
