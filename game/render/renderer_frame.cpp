// The renderer's frame: Begin/End, RenderFrame, the pre-passes and the two
// pass lists. The passes themselves are in render_passes.cpp.
#include <cassert>

#include "engine/core/resource.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/scene.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/render_pass.h"
#include "game/render/render_system.h"
#include "game/render/renderer.h"
#include "game/render/renderer_frame_internal.h"

namespace {

// While this is null, both getters below return 0 for every index. Zero passes checks such as
// eSETTING_AO != 1 and eSETTING_LIGHT_SHAFT == 0, so those steps run without a reader.
RendererSettingsReader g_settingsReader = nullptr;
const RenderSwitches kDefaultSwitches{};

}  // namespace

void SetRendererSettingsReader(RendererSettingsReader reader) { g_settingsReader = reader; }
u32 GetRendererSetting(u32 index) { return g_settingsReader ? g_settingsReader(index) : 0; }

u32 CRenderer::Switch(u32 word) const {
  // A word past the table reads as a switch that is off. The caller's table is consulted again on
  // each call, so a word changed there takes effect at the next read.
  if (word >= eSWITCH_WORDS) return 0;
  return m_switches ? m_switches[word] : kDefaultSwitches.words[word];
}

u32 CRenderer::Setting(u32 index) const { return g_settingsReader ? g_settingsReader(index) : 0; }

void CRenderPass::Begin(CRenderer* r, u32 mode, u32 flags) {
  assert(r);
  r->m_state = mode;
  r->m_beginFlags = flags;
  if (r->m_device) {
    orgl::S_VIEWPORT viewport{};
    if (orgl::CDX11Texture* main = r->OutputTarget(); main && main->GetSurface(0)) {
      viewport.width = main->GetSurface(0)->m_width;
      viewport.height = main->GetSurface(0)->m_height;
    }
    viewport.maxDepth = 1.0f;
    // With no output surface the width stays 0 and the device keeps the viewport it had.
    if (viewport.width > 0) r->m_device->SetViewport(viewport);
  }
  r->ClearTargets((r->Switch(eSWITCH_CLEAR_GBUFFER) ? kClearMaskGBuffer : 0) | kClearMaskFrame, flags);
}

void CRenderPass::End(CRenderer* r, u32 flags) {
  assert(r);
  // Only the frame's own target set: a frame that never began one must
  // not pop the caller's.
  if (r->m_device && r->m_mainTargetOpen) r->m_device->EndRenderTarget(flags);
  r->m_mainTargetOpen = false;
  // State 2 makes RenderFrame return at once and lets DrawOverlayPass run, so overlays belong
  // after End.
  r->m_state = 2;
}

void CRenderPass::DrawView(CRenderer* r, u32 view, const orgl::S_CAMERA& camera, u32 flags) {
  if (!r) return;
  Begin(r, 1, flags);
  r->RenderFrame(view, camera);
  End(r, kDefaultEndFlags);
}

void CRenderer::RenderFrame(u32 view, const orgl::S_CAMERA& camera) {
  if (!m_device || (m_state != 0 && m_state != 1)) return;
  // The frame keeps the address, not a copy, so the camera must stay alive for as long as scenes
  // are begun with it. BeginScene refuses to start without it.
  m_frame.camera = &camera;
  // A view without a block publishes nothing, and m_frame then still holds the lists, masks and
  // records of the view published before.
  if (CViewPassBlock* block = GetViewBlock(view)) block->Publish();
  m_frame.clusterLights = m_renderSystem ? m_renderSystem->GetLightList() : nullptr;
  (void)RunListInScene(eLIST_PRE_FRAME, nullptr);
  RenderPrePasses();
  orgl::CDX11Texture* colour[1] = {OutputTarget()};
  // A failed begin leaves m_mainTargetOpen false, which keeps End from popping a set that was not
  // pushed.
  if (!BeginTargets(colour, 1, MainDepth(), m_beginFlags | 48, m_clearColour)) return;
  m_mainTargetOpen = true;
  if (const orgl::CDX11Surface* out = m_backdrop ? colour[0]->GetSurface(0) : nullptr)
    DrawTextureRect(m_backdrop, out->m_width, out->m_height);
  ClearMainDepth();
  if (m_state == 0) {
    RenderMode0();
  } else {
    RenderMode1();
  }
}

void CRenderer::RunList(u32 list) {
  if (list < eLIST_COUNT && m_frame.lists[list]) m_frame.lists[list]->Run(m_frame);
}

bool CRenderer::BeginScene(orgl::CSceneContext* context) {
  orgl::CScene* scene = m_frame.scene;
  if (!context) context = m_frame.defaultContext;
  // A true result obliges the caller to call m_frame.scene->End(). On false there is nothing to
  // end.
  return scene && m_frame.camera && context && scene->Begin(*m_frame.camera, nullptr, context);
}

bool CRenderer::RunListInScene(u32 list, orgl::CSceneContext* context) {
  if (!BeginScene(context)) return false;
  RunList(list);
  m_frame.scene->End();
  return true;
}

void CRenderer::RenderPrePasses() {
  RenderShadowMaps();
  if (!Switch(eSWITCH_LIGHT_VOLUME)) return;
  if (m_passFlags[0]) RenderReflectiveShadowMap();
  // The update comes before the settings are handed on, so source.accumulation below is the bank
  // it has just written.
  if (Switch(eSWITCH_PROPAGATION)) UpdateLightPropagationVolume();
  if (m_renderSystem && m_frame.records[ePASS_LPV]) {
    SLpvSettings settings;
    static_assert(sizeof(SLpvSettings) <= sizeof(u32) * kPassRecordWords[ePASS_LPV]);
    // The record is an array of u32 words, so it is copied bytewise into the struct. The assertion
    // above keeps the copy from reading past the record's end.
    std::memcpy(&settings, m_frame.records[ePASS_LPV], sizeof(settings));
    SLightVolumeSource source{};
    if (m_lpvVolume) {
      for (u32 a = 0; a < 3; ++a) source.gridSize[a] = m_lpvVolume->GetGridSize(a);
      source.cascadeCount = m_lpvVolume->GetCascadeCount();
      for (u32 pair = 0; pair < 2; ++pair) {
        source.matrices[pair][0] = m_lpvVolume->GetWorldToGrid(0);
        source.matrices[pair][1] = m_lpvVolume->GetPreviousWorldToGrid(0);
      }
      CLPVStepBuffers* accumulation = m_lpvVolume->GetStepBuffers(eLPV_ACCUMULATE);
      source.accumulation = accumulation ? accumulation->Current() : nullptr;
    }
    m_renderSystem->ApplyLpvSettings(settings, m_lpvVolume ? &source : nullptr, Switch(eSWITCH_PROPAGATION));
  }
}

void CRenderer::RenderShadowMaps() {
  m_device->SetDepthFunc(3);
  orgl::CCascadeShadowMapper* mapper = m_frame.cascadeMapper;
  orgl::CScene* scene = m_frame.scene;
  if (!mapper || !scene || !BeginScene(nullptr)) return;
  const SShadowSettings* settings = m_frame.shadowSettings;
  const bool enabled = m_frame.shadowStatus && m_frame.shadowStatus->cascadedDone && settings;
  // At most indices 0 to 3 are visited, which bounds the offsets added to eSHADOW_SCALE,
  // eSHADOW_BIAS and eLIST_CASCADE0.
  const u32 cascades = std::min<u32>(mapper->m_cascadeCount, 4);
  for (u32 i = 0; i < cascades; ++i) {
    if (enabled) {
      mapper->m_depthBias = settings->F(eSHADOW_SCALE + i);
      mapper->m_slopeBias = settings->F(eSHADOW_BIAS + i);
      mapper->m_depthRangeBiasScale = -1.0f;
      mapper->UpdateBiasParameters();
    }
    // The map is begun and ended even when shadows are not enabled; just the bias update and the
    // caster list are left out. EndShadowMap is owed only after a successful begin.
    if (!scene->BeginShadowMap(mapper, nullptr, i, 0)) continue;
    if (enabled) RunList(eLIST_CASCADE0 + i);
    scene->EndShadowMap();
  }
  scene->End();
}

void CRenderer::RenderReflectiveShadowMap() {
  orgl::CScene* scene = m_frame.scene;
  orgl::CShadowMapper* mapper = m_frame.singleMapper;
  if (!scene || !mapper || !m_renderSystem || !BeginScene(nullptr)) return;
  // RenderMode1 selects column 0 again before it draws its own lists.
  m_renderSystem->SelectMaterialColumn(1);
  if (scene->BeginShadowMap(mapper, nullptr, 0, 0)) {
    RunList(eLIST_REFLECTIVE_SHADOW);
    scene->EndShadowMap();
  }
  scene->End();
}

// Returns true if the frame's own fog record was installed. The caller must pass that result to
// ResetFogRange, which does nothing on false because the default fog texture is already set.
bool CRenderer::UseFogRange() {
  if (!m_renderSystem) return false;
  const bool volume = Switch(eSWITCH_VOLUMETRIC_FOG) && Setting(eSETTING_ENV_QUALITY) != 1;
  if (volume && m_frame.records[ePASS_FOG]) {
    f32 pair[2];
    std::memcpy(pair, m_frame.records[ePASS_FOG], sizeof(pair));
    m_renderSystem->SetVolumetricFogRange(pair, nullptr);
    return true;
  }
  const f32 pair[2] = {1.0f, 0.0f};
  m_renderSystem->SetVolumetricFogRange(pair, dynamic_cast<orgl::CDX11Texture*>(m_defaultFog));
  return false;
}

void CRenderer::ResetFogRange(bool used) {
  if (!used || !m_renderSystem) return;
  const f32 pair[2] = {1.0f, 1.0f};
  m_renderSystem->SetVolumetricFogRange(pair, dynamic_cast<orgl::CDX11Texture*>(m_defaultFog));
}

void CRenderer::RenderMode0() {
  // The extra reference keeps m_scene alive while list callbacks run, even if one of them drops
  // another reference to it.
  if (m_scene) orgl::AddResourceRef(m_scene);
  const bool used = UseFogRange();
  RunList(eLIST_MAIN);
  RenderParticles();
  ResetFogRange(used);
  if (m_scene) orgl::ReleaseResourceRef(m_scene);
}

void CRenderer::RenderMode1() {
  // Bit i tells which buffer of doubled target i is current. Decals that write targets 0 to 2 turn
  // 0 into 7, and a snow cover pass that writes the same three turns it back to 0.
  m_pingPong = 0;
  // Cleared each frame so that the composite below is not told of a reflection pass that ran in an
  // earlier frame.
  m_ssrRan = false;
  if (m_scene) orgl::AddResourceRef(m_scene);
  // 1
  const bool fogRange = UseFogRange();
  if (m_renderSystem) m_renderSystem->SelectMaterialColumn(0);
  const bool receiving = HoldCascadeShadows();
  // 2
  RenderDrawList(m_targetLists[0], 0);
  // 3, 4
  if (Switch(eSWITCH_DEFERRED_DECALS)) RenderDeferredDecals();
  if (Switch(eSWITCH_SNOW_COVER) && m_editMode == 2 && m_frame.snowFlag) {
    const u32 written[3] = {2, 1, 0};
    RenderGBufferEdit(eSPECIAL_SNOW_COVER, written, 3, ePASS_SNOW);
  }
  // 5
  if (Switch(eSWITCH_AMBIENT_OCCLUSION) && Setting(eSETTING_AO) != 1) {
    LinearizeDepth(m_linearDepth, m_linearDepthMode);
    RenderAmbientOcclusion();
    ApplyAmbientOcclusion();
  }
  // 6, 7
  if (Switch(eSWITCH_CLUSTER_LIGHTS)) CullClusterLights();
  if (Switch(eSWITCH_VOLUMETRIC_FOG) && Setting(eSETTING_ENV_QUALITY) != 1) RenderVolumetricFog();
  // 8-12
  const bool target0 = Switch(eSWITCH_MASK_TARGET0) != 0;
  const bool mapsOnly = Switch(eSWITCH_PROPAGATION) != 0;
  // Sets 0 and 2 are masked and lit here. Set 1 waits until the second geometry list has been
  // drawn.
  RenderShadowMask(0, target0, mapsOnly);
  RenderShadowMask(2, target0, mapsOnly);
  RenderDeferredLighting(0);
  RenderDeferredLighting(2);
  RenderSubsurfaceScattering();
  RenderForwardList();
  // 13
  if (Switch(eSWITCH_SECOND_GEOMETRY)) {
    CopyPicture();
    CopyDepth();
    RenderDrawList(m_targetLists[2], 1);
    // Set 1 gets its own mask only with the flag and both switches on. Otherwise the group mask is
    // drawn if its flag is set, and lighting pass 1 runs either way.
    if (Switch(eSWITCH_LIGHT_VOLUME) && m_shadowMaskFlag && Switch(eSWITCH_PROPAGATION)) {
      RenderShadowMask(1, target0, mapsOnly);
    } else if (m_groupMaskFlag) {
      RenderGroupMask();
    }
    RenderDeferredLighting(1);
  }
  // 14, 15
  if (Setting(eSETTING_LIGHT_SHAFT) == 0) ExtractLightShaftSource();
  if (Switch(eSWITCH_COMPOSITE)) {
    CopyPicture();
    RenderSlot13Composite();
  }
  // 16
  if (Switch(eSWITCH_RIPPLES) && m_editMode == 1 && m_frame.rippleFlag) {
    const u32 written[2] = {2, 1};
    RenderGBufferEdit(eSPECIAL_RIPPLES, written, 2, ePASS_RIPPLE);
  }
  // 17
  if (Switch(eSWITCH_REFLECTION)) {
    CopyPicture();
    if (Switch(eSWITCH_SCREEN_REFLECTION) && Setting(eSETTING_REFLECTION) != 2) {
      const u32* reflection = m_frame.records[ePASS_REFLECTION];
      // A missing record counts as mode 0, so the depth is not linearized a second time.
      const u32 linearMode = reflection ? reflection[0] : 0;
      if (linearMode) LinearizeDepth(m_linearDepth, m_linearDepthMode);
      RenderScreenSpaceReflections(GatherSsrTargets(linearMode ? 1 : 0));
    }
    // Runs even when the screen-space step was skipped; m_ssrRan tells it which case it has.
    RenderReflectionComposite(GatherReflectionTargets(m_ssrRan));
  }
  // 18
  if (orgl::CDX11Texture* out = OutputTarget(); out && out->GetSurface(0)) {
    orgl::S_VIEWPORT viewport{};
    viewport.width = out->GetSurface(0)->m_width;
    viewport.height = out->GetSurface(0)->m_height;
    // The remaining steps cover the whole output, whatever viewport the earlier passes left
    // behind.
    m_device->SetViewport(viewport);
  }
  ApplyTransmitPass();
  RunList(eLIST_FINAL);
  RenderParticles();
  // 19
  ResetFogRange(fogRange);
  // The flag limits the release to a list taken during this frame, and clearing it next prevents a
  // second release.
  if (m_lightListTaken && m_renderSystem->GetLightList()) m_renderSystem->GetLightList()->Release();
  m_lightListTaken = false;
  if (receiving) DropCascadeShadows();
  if (m_scene) orgl::ReleaseResourceRef(m_scene);
}

bool CRenderer::HoldCascadeShadows() {
  orgl::CScene* scene = m_frame.scene;
  // Only a fitted slot whose maps this frame drew has shadows to give.
  if (!scene || !m_frame.cascadeMapper || !m_frame.shadowStatus || !m_frame.shadowStatus->cascadedDone) return false;
  m_cascadeLink.mapper = m_frame.cascadeMapper;
  // The scene is given the address of a member of this renderer, so DropCascadeShadows has to
  // withdraw it once the frame's passes are done.
  scene->SetExtraReference(&m_cascadeLink);
  return true;
}

void CRenderer::DropCascadeShadows() {
  // If something else has replaced the extra reference in the meantime, that one is left in place.
  if (m_frame.scene && m_frame.scene->m_extra == &m_cascadeLink) m_frame.scene->SetExtraReference(nullptr);
  m_cascadeLink.mapper = nullptr;
}

void CRenderer::DrawOverlayPass(const orgl::S_CAMERA& camera) {
  if (!m_device || m_state == 0 || m_state == 1) return;
  const orgl::S_CAMERA* const previous = m_frame.camera;
  m_frame.camera = &camera;
  // No list runs between the two calls, so what remains is the effect of Begin and End themselves
  // with the overlay's camera.
  if (BeginScene(nullptr)) m_frame.scene->End();
  m_frame.camera = previous;
  if (orgl::CShaderStateManager* manager = orgl::CShaderStateManager::Peek())
    manager->SetMaterialColor({1.0f, 1.0f, 1.0f, 1.0f});
}

void CRenderer::PresentMainTarget(u32 width, u32 height) {
  if (!m_mainTarget || !m_device) return;
  // Blending is turned off so that the picture replaces what is in the destination instead of
  // mixing with it.
  m_device->SetBlendEnable(0, false);
  DrawTextureRect(m_mainTarget, width, height);
}
