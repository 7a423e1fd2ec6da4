#pragma once
// The running battle's presentation as the in-battle state reaches it: the
// battle main object's two player views (made on the main heap at the
// render size when the battle is bound and the load made none, released
// with the battle), their cameras from the players' cameras, the first
// view's per-frame update and pass parameters, the renderer's view draws,
// the effect manager's scene inputs and the 3-D frame itself.
#include "engine/core/maths.h"
#include "game/render/battle_view.h"
#include "game/stage/stage.h"
#include "platform/types.h"

namespace orgl {
class CRenderTexture;
class IMemoryAllocator;
}  // namespace orgl

class CBattleMain;
class CEnvTint;
class CBattleView;
class CCharaModelSet;
class CSceneCamera;
class CSceneView;
struct SCharaViewRecord;
class CStage;
class IEffectSceneInputs;

namespace adapters {

// Makes the views `main` lacks and binds the battle to the renderer: the
// first view is the scene root's battle scene view (the local lights'
// source) and the renderer's view 0 gets the battle's draws. False when a
// view cannot be initialised (the battle then draws nothing in 3-D).
[[nodiscard]] bool BindBattleViews(CBattleMain* main);
// Battle view v's environment tint (0 or 1), registered with the view
// while it is bound; the action camera's cut-in look applies view 0's.
CEnvTint& BattleViewTint(u32 view);
// Releases the views BindBattleViews made and unbinds the battle; nothing
// for a battle that is not the bound one.
void ReleaseBattleViews(CBattleMain* main);
// The battle's view layout: view 0 takes `layout0` at the render size, and
// view 1 `layout1` when view 0 is not full screen (layout 0); both players'
// cameras take `aspect`. False without the battle world, the battle main
// object or its first view.
[[nodiscard]] bool ApplyBattleViewLayout(u32 layout0, u32 layout1, f32 aspect);
// The camera of a battle view that its passes draw through and that an
// action camera's effect follows.
inline constexpr u32 kViewMainCamera = 1;

// Whether the views of `main` are the ones BindBattleViews made.
bool OwnsBattleViews(const CBattleMain* main);

// The battle's four parts of view v (0 or 1): BindBattleViews adds A, B and
// D to each view, and C with the stage's height offset when it has one;
// ReleaseBattleViews takes out C, D, B and A and releases A.
struct SBattleViewParts {
  CBattleViewPart a, b;
  CViewOffsetPart c;
  CViewLevelPart d;
};
// The renderer's view draws reset and given to whoever draws next: the
// bound battle's views get theirs back, without one none are listed.
void RestoreBattleViewDraws();

const SBattleViewParts& BattleViewParts(u32 view);
// Part D's value on both views (the load: 1.0 while the stage's lighting
// exists; the teardown: 0.008).
void SetBattleViewPartValue(f32 value);

// The first view's frame update and detail level (step seconds).
void UpdateFirstBattleView(f32 seconds);
// Each player's view (the player count's first views) as UpdateFirstBattleView
// does view 0.
void UpdatePlayerBattleViews(f32 seconds);
// Each view's followed object and cameras from its player's camera.
void ApplyBattleViewCameras();
// Once a frame between the world's timer update and its character update
// (no step job runs): each view's camera record from its player's camera,
// and from them the camera records of the characters' view visibility test
// in the world's frame context (view 1's only while the battle shows two
// views; none without a player's camera on view 0).
void RefreshBattleViewCameras();
// The records the world's frame context points at (test check); `count`
// their number.
const SCharaViewRecord* BattleViewRecords(u32* count);
// IBattleWorldPlayers::UpdateCameras: with `cameraInput` (and
// battle flag 5 clear) the camera frame of each player with a view of the
// bound battle, over its stage. Nothing outside a battle.
void UpdateBattlePlayerCameras(f32 scaledStep, f32 stepSeconds, bool cameraInput, bool playerViews);
// The first view's lighting and shadow parameters into the renderer's view 0,
// then the stage's active light list to the scene lights (SubmitStageSceneLights).
void SubmitBattleViewPasses();
// Each player's view's pass parameters under its own index, then the stage's lights.
void SubmitPlayerBattleViewPasses();
// The first battle view; null outside a battle or without views.
CBattleView* FirstBattleView();

// The hour the battle clock shows, as the battle main object keeps it (the
// battle globals' clock in seconds / 3600 - 2), wrapped into 0 to below 24.
f32 BattleHour();
// The aspect of player `player`'s camera, 16:9 before a view layout gave it one.
f32 PlayerCameraAspect(u32 player);
// The frame's per-view feed of `stage` after its update: each player
// view's camera, light request and second view (the pulled-back camera
// while the renderer casts shadows), environment, rivers and grass, then
// the inputs marked complete and the stage views stepped by `scaled`. A
// build slot without a view is given empty inputs.
// The stage's environment input of a view at battle time `time`: the
// view's gusts as the sway (strength and direction), and whether the panels
// leave the grass to sway (the pop-up shows nothing and the HUD, when there
// is one, has its panel in state 5 or 6).
[[nodiscard]] StageSwayInput StageSwayOf(const CSceneView& view, f32 time);
void FeedStageViews(CStage* stage, f32 scaled);

// The 3-D picture of the battle's first view: the renderer's passes, the
// post effects over its picture into a frame target of the pool, and the
// final quad to the screen. Nothing without a renderer, a view or its camera.
void DrawBattleFrame();
// The same frame drawn through `view` (the cutscene player's own view);
// with `overlayPass` the renderer's overlay pass runs after the post effects.
void DrawBattleViewFrame(CBattleView* view, bool overlayPass);
void DrawBattleViewFrame(CBattleView* view);

// The model draw-list set and the characters' draw passes of both views
// (the render setup's model drawer, made with the model update system):
// false when they cannot be made. Destroy lets them go.
[[nodiscard]] bool CreateCharaDrawLists(orgl::IMemoryAllocator* heap);
void DestroyCharaDrawLists();
// Collects view 0's lists (the shadow casters into the renderer's cascaded
// slot 0 when it starts), in a two-player battle view 1's lists (no
// casters), and both player lists from the characters drawn this frame;
// DrawBattleViewFrame does it before the passes. Answers view 0's
// character parts gathered (0 without a set).
u32 CollectCharaDrawLists();
// Entries of view v's opaque, translucent and blended lists after the last
// collection (what the passes draw).
u32 CollectedCharaDrawEntries(u32 v = 0);
// Entries of view 0's four cascade lists after the last collection.
u32 CollectedCharaShadowEntries();
// Collections made since the program started (each frame drawn with the
// set), and those of them that collected the second view.
u32 CharaDrawCollections();
u32 SecondViewCharaCollections();
// Character sets the last collection gave to view 0's cascades.
u32 CharaShadowCasters();
// Character parts the last collection gathered (0 without a set): the
// parts with a mesh to draw.
u32 GatheredCharaParts();
// Entries the characters' passes of view v put into their draw lists in
// the last collection: one for each part a drawn set shows (whichever pass).
u32 CharaDrawListEntries(u32 v = 0);
// The draw step's lock-on indicators: for each player view, its player's
// lock-on target gets the HUD's indicator, or else a running counter prompt
// is drawn, through the player's camera. Nothing outside a battle.
void UpdateLockOnIndicators();

// One model set drawn on its own through `camera` into `target` (a
// portrait): a view of its own at the render size takes the camera, the
// renderer's passes draw only that set, and the picture is scaled into
// the whole target, cleared first. The battle's lists are left empty and
// its current view as it was. False, the target untouched, without a
// renderer, scene root, draw-list set, target or posed set, when no part
// of the set has model data, or when the view or the target cannot be set up.
// With `lights` the view's character light context takes them in place of
// its start lights.
struct SModelPictureLights {
  static constexpr u32 kMaxLights = 4;
  orgl::S_FLOAT_VECTOR4 lights[kMaxLights][2];  // {direction, colour}
  u32 count = 0;
  f32 ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};
[[nodiscard]] bool DrawModelSetToTexture(CCharaModelSet& set, const CSceneCamera& camera,
                                         orgl::CRenderTexture* target, const SModelPictureLights* lights = nullptr);
// The view's character light context (context 1): the lights (at most four)
// and the ambient colour.
void ApplyModelPictureLights(CSceneView* view, const SModelPictureLights& lights);

// g_EffectServices.scene while a battle runs: a view's camera and the
// battle clock, the scene root's scene.
IEffectSceneInputs* BattleSceneEffectInputs();

}  // namespace adapters
