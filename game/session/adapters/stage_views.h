#pragma once
// The battle's stage views as the battle presentation serves them: the
// services each player's stage view draws through (its pass-set entries go
// into the renderer's view draw lists, the scene root's depth flag, the
// grass setting, the scene views' light lists, the stage's effects) and the
// registration of the battle's stage in the renderer's view 0.
#include "platform/types.h"

#include "game/stage/stage_culling.h"
#include "game/stage/stage_player_view.h"

class CRenderer;
class CRenderTargetPool;
class CStage;
struct SStageViewPassTextures;
class IStageViewServices;

namespace orgl {
class CResource;
class CShadowMapper;
}  // namespace orgl

namespace adapters {

// The one services object of the program's stage views.
IStageViewServices* StageViewServices();

// The render system's shader-table row of the river shader.
inline constexpr u32 kRiverShaderRow = 41;

// The river drawing object of the stage views (GetRiverDrawing): the river
// pass's resource while the pass runs (one reference), its parameter
// lists, and the rivers drawn and river passes run since the program
// started.
[[nodiscard]] orgl::CResource* RiverPassSlot();
[[nodiscard]] const void* RiverPassList(u32 i);
[[nodiscard]] u64 RiversDrawn();
[[nodiscard]] u64 RiverPassesRun();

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

// Whether a battle's stage is loaded (the battle main object holds one).
[[nodiscard]] bool BattleStageLoaded();
// The scene root's stage hook for the view pass textures: the pool's
// targets 36 and 37 go to the battle stage's player view n for each view
// pass (its terrain depth and pattern passes read them) and back after.
[[nodiscard]] SStageViewPassTextures StageViewPassTextures();
// Pass textures a stage view took since the program started.
[[nodiscard]] u64 StagePassTexturesLent();

// The display-mode rebuild's stage hooks (`SDisplayModeSeams`), while a
// battle's stage is loaded: before the pool is made again the stage's sky
// targets go back to the old pool and its player views forget them
// (`stageReleasePool`); after, it takes them from the new pool and its
// player views capture anew (`stageTakePool`); then each battle view gets
// the stage's light lists again (`refreshStageOverlays`).
void ReleaseStagePoolTargets();
void TakeStagePoolTargets(CRenderTargetPool* pool);
void RefreshStageOverlays();

// The render slot's view objects the stage's shadow hooks call: each box
// goes to the slot's mapper through the bounds function its Begin fetched
// (a mapper whose fit did not start has none: the box is counted, not
// handed over). `boxes` counts the boxes seen, `cascades` ORs the masks.
struct SStageCasterSlot : StageCasterVisitor {
  orgl::CShadowMapper* mapper = nullptr;
  u32 boxes = 0;
  u32 cascades = 0;
};
struct SStageFocusSlot : StageBoxVisitor {
  orgl::CShadowMapper* mapper = nullptr;
  u32 boxes = 0;
  u32 cascades = 0;
};
[[nodiscard]] SStageCasterSlot MakeStageCasterSlot(orgl::CShadowMapper* mapper);
[[nodiscard]] SStageFocusSlot MakeStageFocusSlot(orgl::CShadowMapper* mapper);

// Between the cascaded slot's Begin and End (`CRenderer::SubmitToSlot` /
// `ClearSlot`): the stage instances player `player` culled into a cascade
// grow `mapper`'s caster bounds. Answers the boxes handed over.
u32 AddStageShadowCasters(CStage* stage, u32 player, orgl::CShadowMapper* mapper);
// Between the single slot's Begin and End (`SubmitToSlotB` / `ClearSlotB`):
// the player's focus box (its second view's bounds) grows the single
// mapper's caster bounds. Answers the bounds function's mask.
u32 AddStageFocusCaster(CStage* stage, u32 player, orgl::CShadowMapper* mapper);
// Stage caster boxes and focus boxes handed to a mapper since the program
// started (main thread).
[[nodiscard]] u64 StageShadowCastersAdded();
[[nodiscard]] u64 StageFocusCastersAdded();

}  // namespace adapters
