#pragma once
// Per-view set-up of the renderer's view slots from a battle view, its
// reset after drawing, the view's lighting parameters, the scene lights of
// the stage, the full-screen quad that ends the 3-D draw and the rebuild
// after a display-mode change. Everything acts on g_pSceneRoot (nothing
// without one). Flow states call them around their 3-D draw:
// SetViewPassTextures, CBattleView::SetupPasses, the frame, ResetViewPassSetup,
// ReleaseViewPassTextures, DrawScreenQuadPass.
#include <cstddef>

#include "game/render/scene_root.h"

namespace orgl {
class CDX11SynergisticGraphicsContext;
struct S_CAMERA;
}  // namespace orgl

class CBattleView;
class CSceneView;
class CStage;

// The view SetupPasses set up last (the frame reads it).
extern CBattleView* g_pCurrentBattleView;
// Its main camera (camera 1); null without a current view.
const orgl::S_CAMERA* CurrentBattleViewCamera();

// A light entry of a stage light list: the stage's 112-byte volume record
// as it stands (the stage hands its active grid's records).
struct SSceneLightEntry {
  f32 position[4];
  f32 rotation[4];  // quaternion
  f32 size[4];
  u32 textureIds[4];  // 0xFFFFFFFF none
  f32 coneAngle;      // degrees
  f32 intensity;
  f32 weights[4];
  f32 further[2];
  u16 kind;
  u8 unread[11];
  u8 enabled;  // 0: skipped
  i8 level;    // the stage's ground queries read it
  u8 unread2;
};
static_assert(sizeof(SSceneLightEntry) == 112);
static_assert(offsetof(SSceneLightEntry, kind) == 96 && offsetof(SSceneLightEntry, enabled) == 109);
inline constexpr u32 kNoLightTexture = 0xFFFFFFFFu;

// The battle's light table: entries 0-16 in the render system's indexed
// rim-lighting layout (colour in words 0-3, further words 4-6). Its owner
// sets it; without one SetupPasses leaves the rim entries alone.
inline constexpr u32 kBattleLightCount = 17;
struct SBattleLightTable {
  u32 entries[kBattleLightCount][7];
};
void SetBattleLightTable(const SBattleLightTable* table);
const SBattleLightTable* GetBattleLightTable();
// Entries 1-16 to the render system's rim entries 1-16, the colour of
// entry i scaled by 0.8 w + 0.2 with w = weights[i % 4] (its fourth
// component as it is).
void ApplyBattleLightTable(CRenderSystem* system, const SBattleLightTable& table, const f32 weights[4]);

// The environment value that goes with the pattern matrix.
inline constexpr u32 kPatternValueIndex = 590;

// The enabled entries to the second light manager in one batch; nothing
// without a root, its light flag or entries.
void SubmitSceneLights(const SSceneLightEntry* entries, u32 count);
// The same over a list's records as bytes (count records of 112 bytes).
void SubmitSceneLightRecords(const u8* records, u32 count);
// The stage's active light list: the records of its current volume grid
// (the override's while the override data is active); nothing without a
// stage or grid.
void SubmitStageSceneLights(const CStage* stage);
void ResetSecondLightManager();
void ResetFirstLightManager();

// View n's shadow parameters from the view's eleven shadow words (splits
// 0-2, range, distance, offset, limit, biases 7-10): biases, the offset
// clamped to 0..0.2, the limit made whole within 0..12, range, distance,
// splits, to the renderer's view slot n (and the root's passParams); view
// 0 also hands its mask layers and light-map values on (below).
void ApplyViewPassParams(u32 n, const CSceneView& view);
void ApplyViewPassParamGroup(u32 n, const f32* shadowWords);
// The view's three mask layers (its environment values 418-504) to the
// engine's height-fog layers, through the render system.
void ApplyViewMaskLayers(const CSceneView& view);
// The view's light-map values (82-91) to the engine's current light-map
// parameter, when there is one: the fade (91), the largest occlusion
// (1 - value 90, within 0..1), the scalers reset and diffuse scalers 1 and 2
// the two colours (82-84, 86-88). They are stored, not uploaded.
void ApplyViewLightMap(const CSceneView& view);

// The ratio of a view value to a far clip, clamped to 0..1; a far within
// +-1.1920929e-5 counts as 1.1920929e-5.
f32 ViewScaleRatio(f32 value, f32 farClip);
// Whether a pair of effect strengths switches its pass on.
bool EffectStrengthOn(f32 a, f32 b);

// Render-target ids of the stage's view pass textures.
inline constexpr u32 kViewPassTextureIds[2] = {36, 37};
// The stage's two pass textures of each player view, while a battle is
// loaded (the stage fills these; null: no battle).
struct SStageViewPassTextures {
  bool (*battleLoaded)() = nullptr;
  void (*set)(u32 view, u32 index, orgl::CDX11Texture* texture) = nullptr;
  orgl::CDX11Texture* (*get)(u32 view, u32 index) = nullptr;
};
void SetStageViewPassTextures(const SStageViewPassTextures& stage);
void SetViewPassTextures(u32 n);
void ReleaseViewPassTextures(u32 n);

// View slot n set up from a scene record (a scene view holding its own
// blocks, light sets, pass records and parameter groups, for a preview) as
// CBattleView::SetupPasses does from a battle view, except: only slots
// (0, 0) and (2, 0), the root's white texture in place of the stage's, no
// group mask bits, the ripple switch cleared and every light weight 1.0.
// The current battle view stays as it is.
void SetupRecordPasses(u32 n, const CSceneView& record);

// Clears view slot 0's set-up after drawing.
void ResetViewPassSetup();

// The final quad of the 3-D draw: `texture` over the render size; with
// `depth`, that texture is then copied into the current depth target
// (CopyDepthFromTexture). Ends with the renderer's end of frame
// (CRenderPass::End): a frame target set still open is closed, the
// renderer goes idle.
inline constexpr u32 kScreenQuadStateWord = 0x34A00001u;
void DrawScreenQuadPass(orgl::CDX11SynergisticGraphicsContext* ctx, orgl::CDX11Texture* texture,
                        orgl::CDX11Texture* depth = nullptr);

// What the rebuild after a display-mode change calls in its neighbours;
// null entries are skipped.
struct SDisplayModeSeams {
  void (*waitForGraphics)() = nullptr;  // null: the device's fence
  void (*detachViewScene)() = nullptr;
  void (*releasePostEffects)() = nullptr;
  void (*initPostEffects)() = nullptr;
  void (*resetPostEffectController)() = nullptr;
  bool (*battleLoaded)() = nullptr;
  void (*stageReleasePool)() = nullptr;
  void (*stageTakePool)(CRenderTargetPool* pool) = nullptr;
  void (*refreshStageOverlays)() = nullptr;
};
void SetDisplayModeSeams(const SDisplayModeSeams& seams);
void OnDisplayModeChanged(bool keepScene);
