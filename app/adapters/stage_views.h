#pragma once
// The battle's stage views as the battle presentation serves them: the
// services each player's stage view draws through (its pass-set entries go
// into the renderer's view draw lists, the scene root's depth flag, the
// grass setting, the scene views' light lists, the stage's effects) and the
// registration of the battle's stage in the renderer's view 0.
#include "platform/types.h"

class CRenderer;
class IStageViewServices;

namespace adapters {

// The one services object of the program's stage views.
IStageViewServices* StageViewServices();

// SViewDrawSeams::registerStageDraws: the battle's stage (player 0's stage
// view) registers its draws in `view`'s lists of `renderer`, whose lists were
// just emptied. Nothing without a battle stage or its view.
void RegisterBattleStageDraws(CRenderer* renderer, u32 view);

// The registered draws are dropped before the stage views they call go
// away; the renderer's items stay until its lists are emptied, and draw
// nothing. Any thread (the teardown job).
void ForgetStageDraws();

// Registered draws that still reach a stage view (tests and checks).
[[nodiscard]] u32 LiveStageDrawCount();
// Stage draws run since the program started.
[[nodiscard]] u64 StageDrawsRun();
// How many stage object draws reached the stage mesh draw (a material
// table, draw lists, a recording context and a light set to draw with).
[[nodiscard]] u64 StageObjectDrawsRun();

}  // namespace adapters
