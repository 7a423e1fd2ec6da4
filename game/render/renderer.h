#pragma once
// The game's deferred renderer: set-up and teardown, the render targets it
// borrows from the render-target pool (main, depths, G-buffer, AO,
// reflection chain, subsurface, shadow, extra and particle targets), the
// three views' pass blocks with their shadow mappers, and the operations
// through which views, scenes and flow states fill a view's block and draw
// lists. The scene root owns it (Create after the render system, Destroy at
// shut-down); g_pRenderer names the live one. The frame itself comes later.
#include "engine/core/memory.h"
#include "engine/gfx/texture.h"
#include "engine/scene/shadow_mapper.h"
#include "game/render/light_volume_steps.h"
#include "game/render/render_switches.h"
#include "game/render/view_pass_block.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11Texture;
class CFigurePlane;
class CHorizonBasedAmbientOcclusionShader;
class CResource;
class CShader;
class CVolumetricFog;
class CVolumetricFogData;
}  // namespace orgl

class CLPVRenderer;
class CLPVVolume;

class CClusterDecalList;
class CRenderSystem;
class CRenderTargetPool;
class CShadowSlotManager;

// The pool the renderer borrows targets from, by id.
class IRendererTargetPool {
 public:
  virtual ~IRendererTargetPool() = default;
  virtual orgl::CDX11Texture* Acquire(u32 id) = 0;  // null when none is free
  virtual void Release(orgl::CDX11Texture* target) = 0;
};
// The post-effect control's pool behind that interface.
class CRenderTargetPoolSource final : public IRendererTargetPool {
 public:
  explicit CRenderTargetPoolSource(CRenderTargetPool* pool) : m_pool(pool) {}
  orgl::CDX11Texture* Acquire(u32 id) override;
  void Release(orgl::CDX11Texture* target) override;

 private:
  CRenderTargetPool* m_pool;
};

struct SRendererDesc {
  orgl::CScene* scene = nullptr;
  const u32* switches = nullptr;  // the scene root's render switch words
  IRendererTargetPool* pool = nullptr;
  CRenderSystem* renderSystem = nullptr;
  orgl::CDX11GraphicsDevice* device = nullptr;  // shadow map and figure plane
  u32 shadowsSetting = 1;                       // graphics setting 13
  u8 fogShadows = 0;  // the fog gets its own 512 x 512 shadow textures
};

// Fog flag bits: the fog uses its own shadow textures.
inline constexpr u32 kFogFlagShadows = 2;
// The light propagation volume's grid (cells per side) and features.
inline constexpr u32 kLightVolumeGrid = 32, kLightVolumeFeatures = 31;
// Step bits of the volume's clear: every step, or the injected ones alone
// ("Injection", "Geometry", "Reflect").
inline constexpr u32 kLightVolumeClearAll = 31, kLightVolumeClearInjected = 1 | 8 | 16;
inline constexpr u32 kFogShadowSize = 512;

// {8 G-buffer indices, count}; counts above 8 read 8.
struct STargetList {
  u32 indices[8];
  u32 count;
};
static_assert(sizeof(STargetList) == 36);

// What the scene set-up hands AcquireTargets (15 words).
struct SGBufferConfig {
  u32 gbufferCount = 8;
  u32 spare = 0;
  u32 roleIndex[9] = {0, 1, 1, 2, 3, 5, 2, 5, 0xFFFFFFFFu};
  u32 doubleMask = 7;
  u32 shadowMapCount = 3;
  u32 rsmIndex[3] = {0, 1, 2};
};

// Graphics settings the frame reads (GetConfigValue); null reads 0.
using RendererSettingsReader = u32 (*)(u32 index);
void SetRendererSettingsReader(RendererSettingsReader reader);
// A setting through that reader (0 without one).
u32 GetRendererSetting(u32 index);
enum ERendererSetting : u32 {
  eSETTING_PARTICLES = 10,
  eSETTING_ENV_QUALITY = 11,
  eSETTING_REFLECTION = 12,
  eSETTING_LIGHT_SHAFT = 15,
  eSETTING_AO = 19,
};

// Resolve flags of EndRenderTarget.
inline constexpr u32 kResolveColour0 = 1, kResolveColour1 = 2, kResolveDepth = 0x40000000u;

// Parameters of the ambient-occlusion pass after the frame's clamps.
struct SAmbientOcclusionParams {
  f32 radius[2];
  f32 intensity[2];
  f32 fadeNear, fadeFar;
  u32 fadeOn;
  f32 angle;  // radians
};
// The default group's values (words 0-7 of its block as f32) times the
// frame's AO record (words 0-7 as f32), clamped.
SAmbientOcclusionParams ComputeAmbientOcclusionParams(const f32 group[8], const f32 settings[8]);
// The deferred lighting shader's feature mask of a group.
u32 DeferredLightingFeatureMask(u32 features, bool secondContext);
// "vDepthParam" of a camera; false (nothing written) when not finite.
[[nodiscard]] bool ComputeDepthParam(f32 nearZ, f32 farZ, u32 projectionFlags, f32 out[2]);

// CRenderer::ClearTargets' mask: the G-buffer and the subsurface targets; the
// frame passes bits 3-5 too, which no clear reads.
constexpr u32 kClearMaskGBuffer = 1u << 1, kClearMaskSubsurface = 1u << 2;
constexpr u32 kClearMaskFrame = kClearMaskSubsurface | 7u << 3;
// Clear flags: depth (bit 4) and stencil (bit 5).
constexpr u32 kClearDepthStencil = 3u << 4;

// Called when the graphics queue must be empty (FlushGraphics); null skips.
using GraphicsFlushFunction = void (*)();
void SetRendererFlushFunction(GraphicsFlushFunction flush);
GraphicsFlushFunction GetRendererFlushFunction();

class CRenderer {
 public:
  static constexpr u32 kViews = 3;
  static constexpr u32 kGBufferTargets = 8;
  static constexpr u32 kMaxShadowMaps = 4;
  static constexpr u32 kReflectionLevels = 6;

  [[nodiscard]] static CRenderer* Create(orgl::IMemoryAllocator* allocator, const SRendererDesc& desc);
  static void Destroy(CRenderer* renderer);

  [[nodiscard]] bool AcquireTargets(const SGBufferConfig& config);
  void ReleaseTargets();

  // ---- view slots (nothing for an empty slot or an index past them)
  CViewPassBlock* GetViewBlock(u32 v) const { return v < kViews ? m_slots[v] : nullptr; }
  void SetLightGroup(u32 v, u32 set, u32 index, const u32* words, orgl::CSceneContext* context, const u8* block);
  void ClearLightGroup(u32 v, u32 set, u32 index);
  void SetRippleEnabled(u32 v, u32 on);
  void SetSnowCoverEnabled(u32 v, u32 on);
  void ResetViewBlock(u32 v);
  void ResetViewBlocks();
  orgl::CCascadeShadowMapper* SubmitToSlot(u32 v, const orgl::S_CAMERA& camera, const u32* fit);
  orgl::CShadowMapper* SubmitToSlotB(u32 v, const orgl::S_CAMERA& lightCamera, const u32* fit);
  void ClearSlot(u32 v);
  void ClearSlotB(u32 v);
  void RegisterCascadeMappers(u32 wait);

  // ---- view pass block setters
  void SetViewVectorBlock(u32 v, const void* block);
  void SetViewVectorBlockB(u32 v, const void* block);
  void SetDefaultLightContext(u32 v, orgl::CSceneContext* context);
  void SetExtraLightContext(u32 v, orgl::CSceneContext* context);
  void SetExtraLightContextB(u32 v, orgl::CSceneContext* context);
  void SetLightContext(u32 v, u32 i, orgl::CSceneContext* context);
  void SetLightGroupFeatures(u32 v, u32 set, u32 index, const u32* features);
  void SetLightGroupTextures(u32 v, u32 set, u32 index, orgl::CResource* a, orgl::CResource* b);
  void SetLightGroupPatternTexture(u32 v, u32 set, u32 index, void* texture);
  void SetLightGroupStencil(u32 v, u32 set, u32 index, u32 word);
  void SetLightGroupDecal(u32 v, u32 record, u32 entry, const SDecalEntry& decal, u32 word);
  void SetGroupMaskA(u32 v, u32 bit, u32 flag);
  void SetGroupMaskB(u32 v, u32 bit, u32 flag);
  void SetDefaultLightGroup(u32 v, const u32* stencil12, orgl::CSceneContext* context, const u8* block);
  void SetDefaultLightGroupFeatures(u32 v, const u32* features);
  void SetDefaultLightGroupTextures(u32 v, orgl::CResource* a, orgl::CResource* b);
  void SetShadowBias(u32 v, const f32* bias4, u32 clamp);
  void SetShadowSplits(u32 v, const f32* splits3);
  void SetShadowRange(u32 v, f32 range);
  void SetShadowDistance(u32 v, f32 distance);
  void SetShadowOffset(u32 v, f32 offset, u32 clamp);
  void SetShadowLimit(u32 v, u32 limit, u32 flag);

  // ---- renderer-level setters
  void SetRenderSwitches(const u32* switches) { m_switches = switches; }
  void SetPassFlags(u32 a, u32 b) {
    m_passFlags[0] = a;
    m_passFlags[1] = b;
  }
  void SetTargetPool(IRendererTargetPool* pool) { m_pool = pool; }
  void SetRenderSystem(CRenderSystem* system);
  void SetSharedResources(orgl::CResource* a, orgl::CResource* b);
  void SetSharedResourceB(orgl::CResource* c);
  // The default fog parameter object (held), handed to the render system
  // while the light propagation volume does not drive the fog.
  void SetDefaultFog(orgl::CResource* fog);
  orgl::CResource* GetDefaultFog() const { return m_defaultFog; }
  void SetTargetLists(const u32* ab, const u32* cd, const u32* ef);
  void SetReflectionTargetLists(const u32* lists);

  // ---- draw callbacks (nothing for a view without a block)
  void AddPreFrameDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function);
  void AddForwardDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function);
  void AddReflectiveShadowDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function);
  void AddParticleDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function);
  void AddCascadeDraw(u32 v, u32 key, u32 cascade, u64 argument, SceneDrawFunction function);
  void AddMainDraw(u32 v, u32 key, u32 contextIndex, u64 argument, SceneDrawFunction function);
  void AddFinalDraw(u32 v, u32 key, u32 contextIndex, u64 argument, SceneDrawFunction function);
  void AddGeometryDraw(u32 v, u32 key, u32 list, u32 contextIndex, u64 argument, SceneDrawFunction function);
  void AddClusterDraw(u32 v, ClusterDrawFunction function, u64 argument);
  void SetClusterPrepareCallback(u32 v, ClusterDrawFunction function, u64 argument);

  // ---- the frame (renderer_frame.cpp, render_passes.cpp)
  void RenderFrame(u32 view, const orgl::S_CAMERA& camera);
  // The overlay pass over the target set open now (after the post
  // effects): the frame's scene begun and ended through `camera` with the
  // default context, then the material colour back to white. Nothing
  // while a frame is still being rendered.
  void DrawOverlayPass(const orgl::S_CAMERA& camera);
  void PresentMainTarget(u32 width, u32 height);
  // The caller's output target (null: the main target), set before Begin.
  void SetOutputTarget(orgl::CDX11Texture* target) { m_outputOverride = target; }
  void SetClearColour(u32 colour) { m_clearColour = colour; }
  // A picture the output starts from after its clear, under the scene
  // (the costume screen's background behind its preview); null: none.
  void SetBackdrop(orgl::CDX11Texture* picture) { m_backdrop = picture; }
  void SetEffectStencilRef(u32 ref) { m_effectStencilRef = ref; }
  void SetEditMode(u32 mode) { m_editMode = mode; }
  // The two engine flags that choose step 13's variant (default false).
  void SetMaskVariantFlags(bool shadowMask, bool groupMask) {
    m_shadowMaskFlag = shadowMask;
    m_groupMaskFlag = groupMask;
  }
  // The injection record the light-volume update hands the volume.
  void SetLightVolumeInjection(const SLightVolumeInjection& injection) { m_lpvInjection = injection; }
  u32 GetPingPong() const { return m_pingPong; }
  // G-buffer entry i: its two buffers; an index of 8 or more the empty
  // entry, 0xFFFFFFFF none.
  orgl::CDX11Texture* const* GetGBufferEntry(u32 index) const;
  const f32* GetDepthParam() const { return m_depthParam; }
  const SAmbientOcclusionParams& GetAmbientOcclusionParams() const { return m_aoParams; }
  // Passes of the occlusion chain the last frame drew.
  u32 GetOcclusionPassesDrawn() const { return m_aoPassesDrawn; }
  orgl::CDX11Texture* GetPoolTarget(u32 poolId, u32 k = 0) const;
  // The step count the last light-volume update asked for (0 before one).
  u32 GetLastLightVolumeSteps() const { return m_lastLightVolumeSteps; }

  // The light-volume pass's step count: 31 on the first propagation (which
  // clears the flag), then 25, or 1 when the first intensity is 0.
  u32 TakeLightVolumeStepCount(f32 intensity);

  // ---- read access for the frame and tests
  FrameRecord& GetFrame() { return m_frame; }
  CShadowSlotManager* GetShadowSlots() const { return m_shadowSlots; }
  const orgl::CFigurePlane* GetFigure() const { return m_figure; }
  orgl::CDX11Texture* GetMainTarget() const { return m_mainTarget; }
  // The frame's depth (the alternate one while the frame uses it), the
  // light-shaft source the frame extracts and the copy of the lit picture.
  orgl::CDX11Texture* GetDepthTarget() const { return MainDepth(); }
  orgl::CDX11Texture* GetLightShaftSource() const { return m_extraTarget; }
  orgl::CDX11Texture* GetPictureCopy() const { return m_mainCopy; }
  orgl::CDX11Texture* GetGBuffer(u32 i, u32 buffer) const {
    return i < kGBufferTargets && buffer < 2 ? m_gbuffer[i][buffer] : nullptr;
  }
  const STargetList& GetTargetList(u32 i) const { return m_targetLists[i < 6 ? i : 0]; }
  const STargetList& GetReflectionTargetList(u32 i) const { return m_reflectionLists[i < 2 ? i : 0]; }
  // The reflection chain's level l alone (empty past the chain's mips).
  const orgl::S_TEXTURE_BINDING* GetReflectionLevel(u32 l) const {
    return l < kReflectionLevels && m_levelViews[l].view ? &m_levelViews[l] : nullptr;
  }
  const u32* GetPassFlags() const { return m_passFlags; }
  u32 GetState() const { return m_state; }
  u32 GetClearColour() const { return m_clearColour; }
  u32 GetLinearDepthMode() const { return m_linearDepthMode; }
  bool IsFogFirstFrame() const { return m_fogFirstFrame != 0; }
  CLPVRenderer* GetLightVolumeRenderer() const { return m_lpv; }
  CLPVVolume* GetLightVolume() const { return m_lpvVolume; }
  orgl::CVolumetricFog* GetFog() const { return m_fog; }
  orgl::CVolumetricFogData* GetFogData() const { return m_fogData; }
  // 0: the depth texture, 1 and 2: the two colour textures (null without fog shadows).
  orgl::CDX11Texture* GetFogShadow(u32 i) const { return i < 3 ? m_fogShadow[i] : nullptr; }
  // Fog light limit, flags and volume size (x, y, z).
  void GetFogSettings(u32* lightLimit, u32* flags, u32* volume) const {
    *lightLimit = m_fogLightLimit;
    *flags = m_fogFlags;
    for (u32 k = 0; k < 3; ++k) volume[k] = m_fogVolume[k];
  }

 private:
  CRenderer() = default;
  ~CRenderer() = default;
  [[nodiscard]] bool Init(const SRendererDesc& desc);
  [[nodiscard]] bool InitLightPropagationVolume();
  [[nodiscard]] bool InitVolumetricFog();
  void Term();
  [[nodiscard]] orgl::CDX11Texture* Take(u32 id);
  void Give(orgl::CDX11Texture** target);
  LightGroup* Group(u32 v, u32 set, u32 index) const;

  friend class CRenderPass;
  u32 Switch(u32 word) const;
  u32 Setting(u32 index) const;
  bool Reversed() const { return Switch(eSWITCH_REVERSED_DEPTH) != 0; }
  orgl::CDX11Texture* OutputTarget() const { return m_outputOverride ? m_outputOverride : m_mainTarget; }
  orgl::CDX11Texture* MainDepth() const { return m_frame.alternateDepth && m_depthAlt ? m_depthAlt : m_depth; }
  u32 BufferOf(u32 index) const { return index < kGBufferTargets ? (m_pingPong >> index) & 1 : 0; }
  orgl::CDX11Texture* GBufferCurrent(u32 index) const;
  orgl::CDX11Texture* GBufferOther(u32 index) const;
  void FlipPingPong(u32 bits) { m_pingPong ^= bits & m_doubleMask; }
  // Runs draw(group) per group of set k under the light-group rule.
  template <class F>
  void ForEachLightGroup(u32 set, F&& draw);
  void ApplyGroupStencil(const u32* stencil);
  void RestoreStencil();
  // Begins, runs every pass with a full-target plane, ends; false when the
  // shader does not begin.
  template <class F>
  bool DrawShaderPasses(orgl::CShader* shader, F&& before);
  template <class F, class G>
  bool DrawShaderPasses(orgl::CShader* shader, F&& before, G&& after);
  orgl::CShader* Special(u32 slot) const;
  bool BeginTargets(orgl::CDX11Texture* const* colour, u32 count, orgl::CDX11Texture* depth, u32 clearFlags,
                    u32 clearColour);
  void CopyPicture();
  void DrawTextureRect(orgl::CDX11Texture* source, u32 width, u32 height);
  void RunList(u32 list);
  [[nodiscard]] bool BeginScene(orgl::CSceneContext* context);  // null: the frame's default
  bool RunListInScene(u32 list, orgl::CSceneContext* context);

  void RenderPrePasses();
  void RenderShadowMaps();
  void RenderReflectiveShadowMap();
  void UpdateLightPropagationVolume();
  void PlaceLightVolume(const u32* record);
  void RenderMode0();
  void RenderMode1();
  // The main passes' scene takes the view's cascade mapper as its shadow
  // provider once the frame drew its maps, so the receivers sample them.
  [[nodiscard]] bool HoldCascadeShadows();
  void DropCascadeShadows();
  bool UseFogRange();
  void ResetFogRange(bool used);

  // mask: kClearMask* bits; flags: the clear flags of the begun targets.
  void ClearTargets(u32 mask, u32 flags);
  void ClearMainDepth();
  struct SGathered {
    orgl::CDX11Texture* targets[12];
    u32 count;
    u32 mode;
  };
  SGathered GatherGBufferTargets() const;
  SGathered GatherShadowMaskTargets() const;
  SGathered GatherReflectionTargets(bool useChain) const;
  SGathered GatherSsrTargets(u32 mode) const;
  void RenderDrawList(const STargetList& list, u32 geometry);
  void RenderDeferredDecals();
  bool CullClusterBoxes(u32 c);
  void DrawDeferredDecals(u32 c, const SGathered& targets);
  void LinearizeDepth(orgl::CDX11Texture* target, u32 mode);
  void RenderAmbientOcclusion();
  void RenderHorizonOcclusion(orgl::CHorizonBasedAmbientOcclusionShader* hbao);
  void ApplyAmbientOcclusion();
  void CullClusterLights();
  void RenderVolumetricFog();
  void InjectFogLights();
  orgl::S_FLOAT_MATRIX44 BuildCascadeFogMatrix(u32 cascade) const;
  void RenderShadowMask(u32 set, bool useTarget0, bool mapsOnly);
  void RenderGroupMask();
  void RenderDeferredLighting(u32 pass);
  void RenderSubsurfaceScattering();
  void RenderForwardList();
  void CopyDepth();
  void ExtractLightShaftSource();
  void RenderSlot13Composite();
  void RenderGBufferEdit(u32 slot, const u32* indices, u32 count, u32 record);
  void RenderScreenSpaceReflections(const SGathered& targets);
  void RenderReflectionComposite(const SGathered& targets);
  void RenderParticles();
  void ApplyTransmitPass();

  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_state = 2;
  const u32* m_switches = nullptr;
  u32 m_clearColour = 0;
  orgl::CDX11Texture* m_backdrop = nullptr;
  u32 m_lpvFirstFrame = 1, m_fogFirstFrame = 1;
  orgl::CScene* m_scene = nullptr;
  CViewPassBlock* m_slots[kViews] = {};
  FrameRecord m_frame;
  CShadowSlotManager* m_shadowSlots = nullptr;
  orgl::CFigurePlane* m_figure = nullptr;
  IRendererTargetPool* m_pool = nullptr;
  CRenderSystem* m_renderSystem = nullptr;
  CClusterDecalList* m_decalList = nullptr;
  orgl::CDX11GraphicsDevice* m_device = nullptr;
  orgl::CDX11Texture* m_mainTarget = nullptr;
  orgl::CDX11Texture* m_mainCopy = nullptr;
  orgl::CResource* m_shared[3] = {};
  orgl::CResource* m_defaultFog = nullptr;
  STargetList m_targetLists[6] = {};
  STargetList m_reflectionLists[2] = {};
  orgl::CDX11Texture* m_gbuffer[kGBufferTargets][2] = {};
  u32 m_gbufferCount = 0, m_doubleMask = 0;
  u32 m_roleIndex[9] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  orgl::CDX11Texture* m_depth = nullptr;
  orgl::CDX11Texture* m_depthAlt = nullptr;
  orgl::CDX11Texture* m_linearDepth = nullptr;
  orgl::CDX11Texture* m_depthCopy = nullptr;
  u32 m_linearDepthMode = 1;
  orgl::CDX11Texture* m_aoTargets[4] = {};
  orgl::CDX11Texture* m_subsurfaceTargets[3] = {};
  orgl::CDX11Texture* m_reflectionChain = nullptr;
  orgl::S_TEXTURE_BINDING m_levelViews[kReflectionLevels];
  orgl::CDX11Texture* m_shadowDepth = nullptr;
  orgl::CDX11Texture* m_shadowMaps[kMaxShadowMaps] = {};
  u32 m_shadowMapCount = 0;
  u32 m_rsmIndex[3] = {};
  orgl::CDX11Texture* m_extraTarget = nullptr;
  orgl::CDX11Texture* m_particleTargets[3] = {};
  u32 m_passFlags[2] = {};
  u32 m_fogLightLimit = 3, m_fogFlags = 1;
  u32 m_fogVolume[3] = {160, 90, 64};
  CLPVRenderer* m_lpv = nullptr;
  CLPVVolume* m_lpvVolume = nullptr;
  orgl::CVolumetricFog* m_fog = nullptr;
  orgl::CVolumetricFogData* m_fogData = nullptr;
  orgl::CDX11Texture* m_fogShadow[3] = {};

  // ---- frame state
  orgl::CDX11Texture* m_outputOverride = nullptr;
  orgl::CDX11Texture* m_gbufferEmpty[2] = {};
  u32 m_beginFlags = 0;
  u32 m_pingPong = 0;
  u32 m_effectStencilRef = 0;
  u32 m_editMode = 0;
  bool m_shadowMaskFlag = false, m_groupMaskFlag = false;
  bool m_ssrRan = false;
  bool m_lightListTaken = false;
  orgl::CShadowMapperLink m_cascadeLink;
  bool m_mainTargetOpen = false;  // RenderFrame's target set, which End closes
  u32 m_lastLightVolumeSteps = 0;
  f32 m_depthParam[2] = {0, 0};
  SAmbientOcclusionParams m_aoParams{};
  u32 m_aoPassesDrawn = 0;
  SLightVolumeInjection m_lpvInjection{};
};

extern CRenderer* g_pRenderer;
