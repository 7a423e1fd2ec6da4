#include "game/render/view_passes.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene_context.h"
#include "engine/shader/pb_parameters.h"
#include "game/render/render_target_pool.h"
#include "game/render/battle_view.h"
#include "game/render/environment_set.h"
#include "game/render/render_pass.h"
#include "game/render/render_system.h"
#include "game/render/screen_overlay.h"
#include "game/stage/stage.h"
#include "game/stage/stage_records.h"

CBattleView* g_pCurrentBattleView = nullptr;

namespace {

constexpr f32 kEffectEpsilon = 1.1920929e-5f;
constexpr f32 kDegreesToRadians = 0.017453292f;

SStageViewPassTextures g_stagePassTextures;
const SBattleLightTable* g_battleLightTable = nullptr;
static_assert(kPatternValueIndex < kEnvironmentRecordFloats);
SDisplayModeSeams g_displayModeSeams;

const orgl::S_TEXTURE_BINDING* FirstTextureOf(const orgl::CDX11TexContext* set) {
  return set && set->GetCount() > 0 ? set->GetSlot(0) : nullptr;
}

u32 WholeNotNegative(f32 v) { return v > 0.0f ? static_cast<u32>(std::min(v, 4294967040.0f)) : 0u; }

i32 WholeNumber(f32 v) { return v == v ? static_cast<i32>(std::clamp(v, -2147483520.0f, 2147483520.0f)) : 0; }
constexpr f32 kSubsurfaceScreenScale = 100.0f;

bool StageBattleLoaded() { return g_stagePassTextures.battleLoaded && g_stagePassTextures.battleLoaded(); }

// The root's render-state group g (three stencil rows) into a group's words.
void RenderStateGroup(const CSceneRoot& root, u32 g, u32 extraBits, u32 words[12]) {
  std::memcpy(words, root.renderStates.groups[g * 3], 12 * sizeof(u32));
  words[2] |= extraBits;
  words[3] |= extraBits;
}

}  // namespace

// ---- set-up and reset ----------------------------------------------------------------------------------

namespace {

// What a record's set-up does differently from a battle view's.
struct SPassSetupKind {
  bool record;  // slots (0, 0) and (2, 0) only, white for the stage texture, switch 1 cleared, weights 1.0
};

void SetupViewPasses(u32 n, const CSceneView& view, SPassSetupKind kind) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->renderer) return;
  CRenderer* r = root->renderer;
  // The view's blocks and light sets.
  r->SetViewVectorBlock(n, &view.GetParameterBlock(0));
  r->SetViewVectorBlockB(n, &view.GetParameterBlock(1));
  r->SetDefaultLightContext(n, view.GetContext(0));
  r->SetExtraLightContext(n, view.GetContext(0));
  for (u32 i = 0; i < 3; ++i) r->SetLightContext(n, i, view.GetContext(i + 1));
  r->SetExtraLightContextB(n, view.GetContext(5));

  // Scene textures: the environment's two sets and pass record R0's object.
  const CEnvironmentSet* environment = view.GetEnvironmentTextures() ? view.GetEnvironmentTextures() : root->environment;
  orgl::CDX11TexContext* setA = environment ? environment->textures[0] : nullptr;
  orgl::CDX11TexContext* setB = environment ? environment->textures[1] : nullptr;
  SetSceneTextures(root, 0, FirstTextureOf(setA), setA, FirstTextureOf(setB), setB, view.GetPbrRecord(0).object);

  // Every pattern row of the shader table: the environment's fifth set (or
  // white) with the view's pattern matrix and value.
  if (root->renderSystem) {
    const orgl::S_TEXTURE_BINDING* pattern = FirstTextureOf(environment ? environment->textures[4] : nullptr);
    if (!pattern && root->white) pattern = &root->white->m_binding;
    root->renderSystem->SetPatternMap(pattern, &view.GetPbrRecord(0).scales[0], view.GetEnvironment()[kPatternValueIndex]);
  }

  // Light groups: (set, index, render-state group, extra stencil bits,
  // state word, pass record).
  struct SSlot {
    u32 set, index, group, extraBits, stateWord, record;
  };
  static constexpr SSlot kSlots[5] = {
      {0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 1, 1}, {0, 2, 2, 0, 2, 2}, {1, 1, 1, 0x40, 1 | 0x20, 1}, {2, 0, 0, 0x80, 0x40, 0},
  };
  void* stageTexture = environment ? environment->textures[5] : nullptr;
  if (kind.record) stageTexture = root->white;
  for (const SSlot& s : kSlots) {
    if (kind.record && s.index != 0) continue;
    u32 words[12];
    RenderStateGroup(*root, s.group, s.extraBits, words);
    r->SetLightGroup(n, s.set, s.index, words, view.GetContext(s.record + 1), nullptr);
    r->SetLightGroupTextures(n, s.set, s.index, setA, setB);
    r->SetLightGroupPatternTexture(n, s.set, s.index, stageTexture);
    r->SetLightGroupStencil(n, s.set, s.index, s.stateWord);
  }
  if (!kind.record) {
    r->SetGroupMaskA(n, 1, 1);
    r->SetGroupMaskB(n, 1, 1);
  }

  // The two type-4 parameters of the environment.
  const f32* pair = view.GetParameterGroup(eENV_GROUP_SHADER_TYPE4);
  SetShaderFloatPair(root, pair[0], pair[1]);

  // Rim lights 1-16 from the battle's light table, pulsed by the view's
  // oscillators (a record's weights are all 1.0).
  if (g_battleLightTable && root->renderSystem) {
    f32 weights[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!kind.record)
      for (u32 k = 0; k < 4; ++k) weights[k] = view.GetOscillator(k).value;
    ApplyBattleLightTable(root->renderSystem, *g_battleLightTable, weights);
  }

  // The reflection settings of the pass block: words 0 and 2 whole and not
  // negative, 1 and 3-8 as they are, 9 the Reflection setting's switch.
  if (CViewPassBlock* block = r->GetViewBlock(n)) {
    const f32* g = view.GetParameterGroup(eENV_GROUP_REFLECTION);
    for (u32 k = 0; k < 9; ++k) block->reflection[k] = std::bit_cast<u32>(g[k]);
    block->reflection[0] = WholeNotNegative(g[0]);
    block->reflection[2] = WholeNotNegative(g[2]);
    block->reflection[9] = GetRendererSetting(kSettingReflection) != 0 ? 1 : 0;
    // The subsurface settings: four values, the step count made whole (no
    // clamp) and the screen scale beside it.
    const f32* sss = view.GetParameterGroup(eENV_GROUP_SUBSURFACE);
    for (u32 k = 0; k < 4; ++k) block->subsurface[k] = std::bit_cast<u32>(sss[k]);
    block->subsurface[4] = static_cast<u32>(WholeNumber(sss[4]));
    block->subsurface[5] = std::bit_cast<u32>(kSubsurfaceScreenScale);
  }

  // Effect records: ripples (either of two strengths; a record clears the
  // switch) and snow cover.
  const f32* ripple = view.GetParameterGroup(eENV_GROUP_RIPPLE);
  const bool rippleOn = !kind.record && EffectStrengthOn(ripple[0], ripple[1]);
  if (rippleOn) r->SetEditMode(1);
  r->SetRippleEnabled(n, rippleOn ? 1 : 0);
  const f32* snow = view.GetParameterGroup(eENV_GROUP_SNOW);
  const bool snowOn = EffectStrengthOn(snow[3], 0.0f);
  if (snowOn) r->SetEditMode(2);
  r->SetSnowCoverEnabled(n, snowOn ? 1 : 0);
}

}  // namespace

void CBattleView::SetupPasses(u32 n, CBattleView* view, u32 flags) {
  (void)flags;  // bit 0 keeps the cascade records where they are; they are the view's own here
  g_pCurrentBattleView = view;
  if (view) SetupViewPasses(n, *view, {false});
}

void SetupRecordPasses(u32 n, const CSceneView& record) { SetupViewPasses(n, record, {true}); }

const orgl::S_CAMERA* CurrentBattleViewCamera() {
  return g_pCurrentBattleView ? &g_pCurrentBattleView->GetCamera(1) : nullptr;
}

void ResetViewPassSetup() {
  CSceneRoot* root = g_pSceneRoot;
  if (!root) return;
  if (root->renderSystem) root->renderSystem->ClearSceneOverrides();
  SetSceneTextures(root, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  SetPatternMap(root, nullptr, nullptr, orgl::kIdentityMatrix, 0.0f);
  // The set-up bound every pattern row's texture without an owner: none may
  // keep it past the environment set that holds it.
  if (root->renderSystem) root->renderSystem->SetPatternMap(nullptr, &orgl::kIdentityMatrix, 0.0f);
  CRenderer* r = root->renderer;
  if (!r) return;
  r->SetViewVectorBlock(0, nullptr);
  r->SetViewVectorBlockB(0, nullptr);
  for (u32 set = 0; set < 3; ++set) {
    for (u32 index = 0; index < 3; ++index) r->ClearLightGroup(0, set, index);
  }
  for (u32 bit = 0; bit < 3; ++bit) {
    r->SetGroupMaskA(0, bit, 0);
    r->SetGroupMaskB(0, bit, 0);
  }
  r->SetRippleEnabled(0, 0);
  r->SetSnowCoverEnabled(0, 0);
}

// ---- the battle's light table ----------------------------------------------------------------------------

void SetBattleLightTable(const SBattleLightTable* table) { g_battleLightTable = table; }
const SBattleLightTable* GetBattleLightTable() { return g_battleLightTable; }

void ApplyBattleLightTable(CRenderSystem* system, const SBattleLightTable& table, const f32 weights[4]) {
  if (!system) return;
  for (u32 i = 1; i < kBattleLightCount; ++i) {
    u32 record[7];
    std::memcpy(record, table.entries[i], sizeof record);
    const f32 scale = 0.8f * weights[i % 4] + 0.2f;
    for (u32 c = 0; c < 3; ++c) record[c] = std::bit_cast<u32>(std::bit_cast<f32>(record[c]) * scale);
    system->SetIndexedRimEntry(i, record);
  }
}

// ---- stage pass textures --------------------------------------------------------------------------------

void SetStageViewPassTextures(const SStageViewPassTextures& stage) { g_stagePassTextures = stage; }

void SetViewPassTextures(u32 n) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->pool || !StageBattleLoaded() || !g_stagePassTextures.set) return;
  for (u32 k = 0; k < 2; ++k) g_stagePassTextures.set(n, k, root->pool->Acquire(kViewPassTextureIds[k]));
}

void ReleaseViewPassTextures(u32 n) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->pool || !StageBattleLoaded() || !g_stagePassTextures.get || !g_stagePassTextures.set) return;
  for (u32 k = 0; k < 2; ++k) {
    if (orgl::CDX11Texture* t = g_stagePassTextures.get(n, k)) root->pool->Release(t);
    g_stagePassTextures.set(n, k, nullptr);
  }
}

// ---- parameters ---------------------------------------------------------------------------------------

f32 ViewScaleRatio(f32 value, f32 farClip) {
  if (farClip > -kEffectEpsilon && farClip < kEffectEpsilon) farClip = kEffectEpsilon;
  return std::clamp(value / farClip, 0.0f, 1.0f);
}

bool EffectStrengthOn(f32 a, f32 b) { return a > kEffectEpsilon || b > kEffectEpsilon; }

void ApplyViewPassParams(u32 n, const CSceneView& view) {
  ApplyViewPassParamGroup(n, view.GetShadowSettings());
  // The engine keeps one set of mask layers and one light-map parameter:
  // the first view's.
  if (n != 0) return;
  ApplyViewMaskLayers(view);
  ApplyViewLightMap(view);
}

void ApplyViewLightMap(const CSceneView& view) {
  orgl::CLightMapParameter* lightMap = orgl::CLightMapParameter::PeekCurrent();
  if (!lightMap) return;
  // Values 82-84 and 86-88 the two colours, 90 the occlusion, 91 the fade.
  const f32* g = view.GetParameterGroup(eENV_GROUP_LIGHT_MAP);
  lightMap->SetDepthOfFieldFade(g[9]);
  lightMap->SetMaxOcclusion(std::clamp(1.0f - g[8], 0.0f, 1.0f));
  lightMap->ResetScalers();
  lightMap->SetDiffuseScaler(1, {g[0], g[1], g[2], 1.0f});
  lightMap->SetDiffuseScaler(2, {g[4], g[5], g[6], 1.0f});
}

void ApplyViewMaskLayers(const CSceneView& view) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->renderSystem) return;
  static_assert(sizeof(SMaskLayer) == CSceneView::kMaskLayerWords * sizeof(f32));
  SMaskLayers block{};
  for (u32 i = 0; i < 3; ++i) std::memcpy(&block.layers[i], view.GetMaskLayer(i), sizeof(SMaskLayer));
  // No setting of the engine raises the layers by the camera's eye height.
  root->renderSystem->SetMaskLayers(block, 0.0f);
}

void ApplyViewPassParamGroup(u32 n, const f32* s) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || n >= 2 || !s) return;
  // The view's shadow words: splits 0-2, range 3, distance 4, offset 5,
  // limit 6, biases 7-10.
  SViewPassParams& p = root->passParams[n];
  std::copy(s + 7, s + 11, p.colour);
  p.strength = std::clamp(s[5], 0.0f, 0.2f);
  const f32 count = std::floor(s[6]);
  p.count = count > 0.0f ? static_cast<u32>(std::min(count, 12.0f)) : 0u;
  p.pair[0] = s[3];
  p.pair[1] = s[4];
  std::copy(s, s + 3, p.colour3);
  CRenderer* r = root->renderer;
  if (!r) return;
  // In this order: the splits are kept within the distance set before them.
  r->SetShadowBias(n, p.colour, 0);
  r->SetShadowOffset(n, p.strength, 1);
  r->SetShadowLimit(n, p.count, 1);
  r->SetShadowRange(n, p.pair[0]);
  r->SetShadowDistance(n, p.pair[1]);
  r->SetShadowSplits(n, p.colour3);
}

// ---- scene lights -------------------------------------------------------------------------------------

void CSceneLightManager::BeginBatch() {
  assert(!m_open && "a batch ends before the next begins");
  // The ring holds the last kRingBatches batches: the oldest one's entries
  // are freed for the new batch, so that a batch every frame never fills
  // the manager.
  if (m_live == kRingBatches) {
    const u32 freed = m_batchEnds[0];
    std::memmove(m_records, m_records + freed, (m_count - freed) * sizeof(SSceneLightRecord));
    m_count -= freed;
    for (u32 b = 1; b < kRingBatches; ++b) m_batchEnds[b - 1] = m_batchEnds[b] - freed;
    --m_live;
  }
  m_open = true;
}
bool CSceneLightManager::Add(const SSceneLightRecord& record) {
  if (!m_open || m_count >= kCapacity) return false;
  m_records[m_count++] = record;
  return true;
}
void CSceneLightManager::EndBatch() {
  if (!m_open) return;
  m_open = false;
  ++m_batches;
  m_batchEnds[m_live++] = m_count;
}
void CSceneLightManager::Reset() {
  m_count = 0;
  m_batches = 0;
  m_live = 0;
  m_open = false;
}

void SubmitSceneLights(const SSceneLightEntry* entries, u32 count) {
  CSceneRoot* root = g_pSceneRoot;
  if (!root || !root->lightFlag || !entries || count == 0) return;
  CSceneLightManager& manager = root->lightManagers[1];
  manager.BeginBatch();
  for (u32 i = 0; i < count; ++i) {
    const SSceneLightEntry& e = entries[i];
    if (!e.enabled) continue;
    SSceneLightRecord record{};
    const f32 scale[4] = {e.size[0] * 2.0f, e.size[1] * 2.0f, e.size[2] * 2.0f, e.size[3] * 2.0f};
    const orgl::S_FLOAT_QUATERNION q{e.rotation[0], e.rotation[1], e.rotation[2], e.rotation[3]};
    const orgl::S_FLOAT_VECTOR4 t{e.position[0], e.position[1], e.position[2], e.position[3]};
    MatrixFromScaleRotTrans(&record.matrix, scale, &q, &t);
    MatrixInverse(&record.inverse, nullptr, &record.matrix);
    for (u32 k = 0; k < 4; ++k) {
      const bool none = e.textureIds[k] == kNoLightTexture;
      record.textureIds[k] = none ? -1.0f : static_cast<f32>(e.textureIds[k]);
      record.weights[k] = none ? 0.0f : e.weights[k] * e.intensity;
    }
    record.further[0] = e.further[0];
    record.further[1] = e.further[1];
    record.cone = e.coneAngle * kDegreesToRadians;
    record.pi = 3.1415927f;
    record.falloff = 0.5f;
    record.kind = e.kind;
    (void)manager.Add(record);
  }
  manager.EndBatch();
}

void SubmitSceneLightRecords(const u8* records, u32 count) {
  if (!records || count == 0) return;
  // Records come as bytes from the stage's block: copied out, never cast.
  static std::vector<SSceneLightEntry> s_entries;
  s_entries.resize(count);
  std::memcpy(s_entries.data(), records, size_t{count} * sizeof(SSceneLightEntry));
  SubmitSceneLights(s_entries.data(), count);
}

void SubmitStageSceneLights(const CStage* stage) {
  const CStageVolumeGrid* grid = stage ? stage->GetVolumeGrid() : nullptr;
  if (grid && grid->GetVolumeCount()) SubmitSceneLightRecords(grid->GetVolume(0), grid->GetVolumeCount());
}

void ResetSecondLightManager() {
  if (g_pSceneRoot) g_pSceneRoot->lightManagers[1].Reset();
}
void ResetFirstLightManager() {
  if (g_pSceneRoot) g_pSceneRoot->lightManagers[0].Reset();
}

// ---- the final quad -----------------------------------------------------------------------------------

void DrawScreenQuadPass(orgl::CDX11SynergisticGraphicsContext* ctx, orgl::CDX11Texture* texture,
                        orgl::CDX11Texture* depth) {
  CSceneRoot* root = g_pSceneRoot;
  if (!ctx) return;
  const SSceneRootScreen* screen = root ? &root->desc.screen : nullptr;
  const u32 width = screen && screen->width ? screen->width() : 0;
  const u32 height = screen && screen->renderHeight ? screen->renderHeight() : 0;
  orgl::S_VIEWPORT viewport{};
  (void)ctx->GetViewport(&viewport);
  viewport.width = width;
  viewport.height = height;
  viewport.minDepth = 0.0f;
  viewport.maxDepth = 1.0f;
  ctx->SetViewport(viewport);
  const bool began = !ctx->In2DMode();
  if (!ctx->Begin2D()) return;
  if (ctx->Get2DVariant() != 1 || ctx->Get2DCustomShader()) ctx->Set2DPixelShader(1, nullptr);
  ctx->SetTextureSampler(orgl::kStagePixel, 0, texture ? &texture->m_binding : nullptr);
  const f32 rect[4] = {0.0f, 0.0f, static_cast<f32>(width), static_cast<f32>(height)};
  constexpr f32 kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  ctx->DrawRect2D(rect, kWhole, 0xFFFFFFFFu, std::bit_cast<f32>(kScreenQuadStateWord));
  if (began) ctx->End2D();
  // The picture's depth goes back under it for what draws after the scene.
  if (depth) (void)CopyDepthFromTexture(ctx, depth);
  // The pass manager's end of frame: closes the frame's target set if it is
  // still open and leaves the renderer idle.
  if (root && root->renderer) CRenderPass::End(root->renderer, CRenderPass::kDefaultEndFlags);
}

// ---- display-mode change -------------------------------------------------------------------------------

void SetDisplayModeSeams(const SDisplayModeSeams& seams) { g_displayModeSeams = seams; }

void OnDisplayModeChanged(bool keepScene) {
  const SDisplayModeSeams& s = g_displayModeSeams;
  // Everything recorded so far has run before any target goes.
  if (s.waitForGraphics) {
    s.waitForGraphics();
  } else if (orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice()) {
    device->WaitForFence(device->IssueTimeStampQuery());
  }
  CSceneRoot* root = g_pSceneRoot;
  if (!root) return;
  const bool battle = s.battleLoaded && s.battleLoaded();
  if (keepScene && s.detachViewScene) s.detachViewScene();
  if (s.releasePostEffects) s.releasePostEffects();
  if (keepScene && battle && s.stageReleasePool) s.stageReleasePool();
  if (root->renderer) root->renderer->ReleaseTargets();
  CRenderTargetPool* pool = RecreateRenderTargetPool(root);
  if (root->renderer && pool) (void)root->renderer->AcquireTargets(kSceneGBufferConfig);
  if (s.initPostEffects) s.initPostEffects();
  if (keepScene) {
    if (s.resetPostEffectController) s.resetPostEffectController();
    if (battle && s.stageTakePool) s.stageTakePool(pool);
  }
  orgl::CDX11Texture* first = root->renderer ? root->renderer->GetMainTarget() : nullptr;
  if (root->renderSystem && first)
    (void)root->renderSystem->ResizeClusterLists(first->m_binding.width, first->m_binding.height);
  if (battle && s.refreshStageOverlays) s.refreshStageOverlays();
}
