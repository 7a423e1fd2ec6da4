#pragma once
// The stage object kinds' calls on the running battle (IStageBattleServices):
// shots in the world character's name, the players' positions, the online
// flag and current player, world sites, the HUD's trigger counts, the event
// scene's number, the terrain and the route grid; and what the stage
// objects' damage rules ask of the battle and the online layer.
#include "game/stage/stage_kind_services.h"

class IStageDamageServices;
struct StageObjectLoadServices;

namespace adapters {

// The one adapter; every answer is "none" outside a battle.
IStageBattleServices* StageBattle();
// The stage objects' damage rules: the online flag, breaks allowed online,
// the hit report to the other member; broken parts fire no shots yet.
IStageDamageServices* StageDamage();
// What a battle stage's objects step loads with: model files on the scene
// root's scene (the stage keeps the pointers, so they live as long as the
// program), and the effect placements played through the effect manager.
// No material source (draw items are left without shaders), rivers, sway
// objects or light-map parameter yet.
const StageObjectLoadServices& StageObjectLoad();

}  // namespace adapters
