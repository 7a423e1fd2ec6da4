#pragma once
// What the in-battle states' calls (the battle session's,
// battle_session.h) share with the rest of the battle's adapters. While a
// battle runs (the state's Enter to its Leave) the battle's objects are in
// the effect services (`stage`, `players`, `battle`, `scene`).
#include "game/session/states/in_battle_host.h"

class CFieldEventManager;
class IEffectStageInputs;
struct SBattleSky;

namespace adapters {

// The battle's objects into the effect services, and out again (the scene
// inputs back to the shell's outside a battle).
void InstallBattleEffectInputs();
void ClearBattleEffectInputs();
// The battle session's field event manager while flow state 17 (or 46 in
// game mode 3) runs (the in-battle host makes it at Enter and releases it at
// Leave); null while there is none.
CFieldEventManager* FieldEvents();
// The current story step as the story-step check reads it: the person
// table's record of the progress data's step (kind, the category it names,
// its first scene; none of them without a record) and the step's bytes 3
// and 4.
SBattleStoryStep ReadBattleStoryStep();
// The battle's stage as the effect services read it; the battle load uses it
// before the in-battle state installs it, to load the stage's effect set.
IEffectStageInputs* BattleEffectStage();
// The events that hide the field's characters (the world's kEventHide*
// bits): in game mode 3 an open field event window. The HUD's event state
// and the battle camera's hold give no bit yet.
u32 EventHideConditions();
// The world's sky parameters from the battle main object's sky (nothing
// without a world).
void HandSkyToWorld(const SBattleSky& sky);

}  // namespace adapters
