#pragma once
// The war map's own 3-D renderer: a singleton beside the battle renderer,
// reached through g_pMapRenderer. It owns a private 1 MB allocator, an
// engine scene, nineteen light sets, an optional shadow mapper, 65 shader
// slots, the map camera, the environment presets and blocks, the sun flare,
// and two render tasks (the map scene and an overlay task). Create, Start
// (which sets up on the caller's thread or on a build thread), a DrawFrame
// and DrawShadowPass once a frame, then Destroy.
#include <atomic>
#include <memory>

#include "engine/core/memory.h"
#include "engine/core/shadow_map_channel.h"
#include "engine/scene/scene.h"
#include "engine/scene/shadow_channel_fitting.h"
#include "engine/scene/shadow_mapper.h"
#include "game/render/warmap/map_environment.h"
#include "game/render/warmap/map_geometry.h"
#include "game/render/warmap/map_renderer_parts.h"
#include "game/render/warmap/map_scene.h"
#include "game/render/warmap/map_scene_params.h"
#include "game/render/warmap/map_screen_projection.h"
#include "game/render/warmap/map_sun_flare.h"
#include "game/render/warmap/map_terrain_query.h"
#include "game/render/warmap/render_task.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11SimpleThread;
class CDX11Surface;
class CDX11Texture;
class CSceneContext;
class CShader;
class CShadowMapper;
class IInputStream;
}  // namespace orgl

constexpr u32 kMapShaderSlots = 65;
constexpr u64 kMapRendererArenaSize = 0x100000;

// The shadow worker's description {list capacity, ring capacity, priority
// index}, the channel's (extra matrices, casters) and the 16 x 16 targets.
inline constexpr orgl::S_SHADOW_CHANNEL_DESC kMapShadowWorkerDesc = {100, 1, 3, 0, 0};
// The job's extra matrices: the camera's view and projection, then the one
// receiver, the ground of grid 0.
inline constexpr u32 kMapShadowChannelMatrices = 3;
inline constexpr u32 kMapShadowChannelCasters = 100;
inline constexpr u32 kMapShadowTargetSize = 16;
inline constexpr u32 kMapShadowTextureFormat = 2;  // one 32-bit float channel
inline constexpr u32 kMapShadowDepthFormat = 78;
// The mapper's pass parameter and the three values the scene-shadow
// settings give it: depth bias, slope bias, depth-range bias scale.
inline constexpr f32 kMapShadowPassParameter = 0.5f;
inline constexpr f32 kMapShadowDepthBias = 1.0f;
inline constexpr f32 kMapShadowSlopeBias = 0.004f;
inline constexpr f32 kMapShadowRangeBiasScale = -1.0f;
// Shader slot 31's option mask for line batch 5 in the shadow pass.
inline constexpr u32 kMapLineShadowMask = 256;

// Results of the set-up besides 0 and kMapRenderFailure.
constexpr i32 kMapSetupEffectsFailed = -7;
constexpr i32 kMapSetupSceneTaskFailed = -1;
constexpr i32 kMapStartThreadFailed = -14;

// The set-up's progress word.
enum EMapBuildState : u32 {
  kMapBuildRunning = 0,
  kMapBuildTasksFinishing = 1,
  kMapBuildTasks = 3,
  kMapBuildEffects = 10,
  kMapBuildThreadDone = 13,
  kMapBuildIdle = 14,
};

// Shader slot kinds: standard, constant colour, shadow map, the two map
// effect shaders; an alias holds the shader of another slot.
enum class EMapShaderKind : u8 { kNone, kStandard, kConstantColor, kShadowMap, kEffect, kEffectDepth, kAlias };

struct SMapShaderSlot {
  u32 dataId;  // 0: none loaded
  EMapShaderKind kind;
  u32 optionMask;  // 0: none applied
  u32 aliasOf;     // for kAlias
};

// The slot table, indexed by slot.
const SMapShaderSlot& GetMapShaderSlot(u32 slot);
// The order the set-up loads and aliases the slots in: every slot once.
extern const u8 kMapShaderLoadOrder[kMapShaderSlots];

// A shader of `kind` from a shader-set stream ("_S2G" only; the shadow-map
// kind needs the mapper); null when the file is refused or the shader
// cannot be made.
[[nodiscard]] orgl::CShader* CreateMapShader(orgl::CDX11GraphicsDevice* device, orgl::IInputStream* stream,
                                             EMapShaderKind kind, orgl::IMemoryAllocator* alloc,
                                             orgl::CShadowMapper* mapper);
// The same from archive file `dataId`; null when it is missing.
[[nodiscard]] orgl::CShader* LoadMapShader(orgl::CDX11GraphicsDevice* device, u32 dataId, EMapShaderKind kind,
                                           orgl::IMemoryAllocator* alloc, orgl::CShadowMapper* mapper);

// Entry `index` of the shader's state block 0 (lighting) or 3 (sources)
// selected when the shader has such an entry and another one is current.
void PutMapStateBlock(orgl::CShader* shader, u32 kind, u32 index);

// The scene's name-table hash: first code plus code_i x 31^i, wrapping,
// over at most 33 characters.
u32 HashMapTechniqueName(const char* name);

// One line batch: two ranges over one buffer of entries.
struct CMapRendererLineBatch {
  struct SRange {
    i32 first = -1;
    i32 end = -1;
    i32 bound = 0;
  };
  void* buffer = nullptr;
  orgl::IMemoryAllocator* allocator = nullptr;
  u32 capacity = 0;
  u32 units = 0;
  SRange ranges[2];
  u8 depthMode = 0;

  // Storage for `capacity` entries of 16 bytes; false when it cannot be had.
  [[nodiscard]] bool Allocate(u32 entries, u32 unitCount, orgl::IMemoryAllocator* from);
  void Release();
  // The entries each range draws: min(end - first, bound), 0 when empty.
  u32 RangeCount(u32 range) const;
  // Both ranges with the scene's shader of the moment (the override in a
  // shadow pass): range 1 without alpha test and blending, range 2 (its
  // entries after range 1's) with alpha test 6/1 and the depth-mode byte as
  // blending. States go only where the device holds another value; an empty
  // range records nothing.
  void Draw(orgl::CScene* scene);

 private:
  void DrawEntries(orgl::CScene* scene, u32 firstEntry, u32 count);
};

class CMapRenderer;

// Drops the effect texture of the map effect shader when the device goes.
class CMapOverlayTask final : public CRenderTask {
 public:
  i32 Attach(orgl::CDX11GraphicsDevice*, SRenderTaskNode*) override { return 0; }
  i32 Detach(orgl::CDX11GraphicsDevice*) override { return 0; }
  i32 Restore(orgl::CDX11GraphicsDevice*) override { return 0; }
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;
  CMapRenderer* renderer = nullptr;
};

// The interface the map's camera users see (the renderer's first three
// operations).
class IMapRendererView {
 public:
  virtual orgl::CCamera* GetCamera() = 0;
  virtual SMapAtmosphere* GetAtmosphereBlock() = 0;
  virtual orgl::CDX11GraphicsDevice* GetGraphicsDevice() = 0;

 protected:
  ~IMapRendererView() = default;
};

// The renderer is also its scene's host: the scene reads the camera, steps
// the shared shader time and switches the sea's water through it; and the
// host of the scene's resources, which take its appearance set, water
// records, colour block and reflection hand-over.
class CMapRenderer : public IMapRendererView, public IMapSceneHost, public IMapResourcesHost {
 public:
  static constexpr orgl::S_FLOAT_VECTOR4 kSetupEye{2520.0f, 145.0f, 1475.0f, 1.0f};
  static constexpr orgl::S_FLOAT_VECTOR4 kSetupTarget{2520.0f, 15.0f, 1250.0f, 1.0f};
  static constexpr f32 kSetupFieldOfView = 0.6108653f;  // 35 degrees
  static constexpr f32 kCameraSpare = 0.475f;
  static constexpr u32 kLightSets = 19;

  // Nothing when one exists; null stays when the main heap is exhausted.
  static void Create();
  // Terminate, then the memory back to the heap it came from.
  static void Destroy();
  static bool IsCreated();

  CMapRenderer();
  virtual ~CMapRenderer();
  CMapRenderer(const CMapRenderer&) = delete;
  CMapRenderer& operator=(const CMapRenderer&) = delete;

  // Both the view's and the scene host's camera (a covariant override).
  orgl::CCamera* GetCamera() override { return &m_camera->Camera(); }
  void AdvanceShaderTime(f32 step) override;
  void SetSeaWaterEnabled(bool on) override { m_seaWaterEnabled = on; }
  // The level pass's last word on the sea's water surface (for the sea task).
  bool SeaWaterEnabled() const { return m_seaWaterEnabled; }
  // What the scene's draws take from the renderer: its shader slots, the
  // scene's current-shader field, the settings' blend word, the vector block.
  SMapDrawContext MakeDrawContext();
  SMapAtmosphere* GetAtmosphereBlock() override { return &m_blocks.atmosphere; }
  // ---- the scene resources' host
  // The map appearance's set (0 without an appearance record).
  u32 GetAppearanceSet() override;
  const SMapParamBlock& GetCalmWater() override { return m_blocks.calmWater; }
  const SMapParamBlock& GetStreamWater() override { return m_blocks.streamWater; }
  // The colour block as the shader's parameters 0, 2, 3 and 4, three floats each.
  void SetShaderColorBlock(orgl::CShader* shader) override;
  void SetReflectionTarget(orgl::CShader* water, SMapWaterReflection* reflection, orgl::CDX11Texture* target) override;
  orgl::CDX11GraphicsDevice* GetGraphicsDevice() override;
  // 0, or the first failure: kMapRenderFailure when the scene, a light set,
  // a line batch's storage or, with shadows on, the mapper, its worker,
  // channel or targets cannot be made; the constants above for the rest.
  // A stopped set-up keeps what it made for Terminate to release.
  [[nodiscard]] virtual i32 Initialize();
  // Camera and screen; then Initialize here, or on the build thread
  // (0 at once, kMapStartThreadFailed when it cannot be made).
  [[nodiscard]] virtual i32 Start(u32 useThread);
  // Releases everything Initialize made; 0.
  virtual i32 Terminate();
  const MapMatrix& GetScreenMatrix() const { return m_screenMatrix; }
  orgl::S_FOG_BLOCK* GetFogBlock() { return &m_blocks.fog; }
  SMapColorBlock* GetColorBlock() { return &m_blocks.colorBlock; }
  SMapVectorBlock* GetVectorBlock() { return &m_blocks.vectorBlock; }
  f32* GetShadowParams() { return m_blocks.shadowParams; }
  // With shadows on and a mapper: the scene holds the mapper (through its
  // link) while the settings' sceneShadows is set, else nothing; the
  // mapper's biases become 1.0, 0.004 and -1.0 (its constants recomputed
  // only on a change). Set-up runs it; the map's settings step again.
  void ApplySceneShadowSettings();

  // ---- the frame
  // Nothing unless the settings' frame-draw byte and drawEnabled are set.
  void DrawFrame(orgl::CDX11GraphicsDevice* device);
  void DrawShadowPass(orgl::CDX11GraphicsDevice* device);
  // The sun's fit of the frame on the shadow worker: the draw camera, the
  // main light's direction, grid 0's ground as the receiver and the boxes of
  // the line batches the shadow pass draws as casters; the fit is applied to
  // the mapper. False (the mapper keeps its last fit) without shadow
  // objects, a grid, a sun direction or the worker's answer.
  [[nodiscard]] bool FitShadowCasters();
  void DrawReflectionPass(orgl::CDX11GraphicsDevice* device);
  void DrawMainPass(orgl::CDX11GraphicsDevice* device);
  void DrawScenePassB(orgl::CDX11GraphicsDevice* device);
  void DrawScenePassC(orgl::CDX11GraphicsDevice* device);
  void DrawOverlayPass(orgl::CDX11GraphicsDevice* device);
  // The frame advance of the map view: camera animation, the draw flags.
  void AdvanceCamera(f32 dt);
  // The environment refresh into the renderer's blocks and light sets.
  void RefreshEnvironment(u32 appearanceSet);

  // 1 and the box's top-left pixel when the point's box lands on screen.
  [[nodiscard]] i32 ProjectToScreen(i32 result[2], const MapVec& point, i32 boxWidth, i32 boxHeight) const;

  // ---- set-up pieces (public for the tests)
  [[nodiscard]] bool LoadShaderSlot(orgl::CDX11GraphicsDevice* device, u32 dataId, u32 slot);
  [[nodiscard]] bool CreateShaderSlot(orgl::CDX11GraphicsDevice* device, orgl::IInputStream* stream, u32 slot);
  void SetupCameraAndScreen();

  // ---- state read by the view, the scene and the tests
  orgl::CScene* GetScene() const { return m_scene; }
  orgl::CShader* GetShader(u32 slot) const { return slot < kMapShaderSlots ? m_shaders[slot] : nullptr; }
  orgl::CSceneContext* GetLightSet(u32 index) const { return index < kLightSets ? m_lightSets[index] : nullptr; }
  orgl::CSceneContext* GetMainLights() const { return m_lightSets[kMainLights]; }
  orgl::CShadowMapper* GetShadowMapper() const { return m_shadowMapper; }
  orgl::CUniformShadowMapChannel* GetShadowWorker() const { return m_shadowWorker; }
  orgl::CShadowMapChannelResult* GetShadowChannel() const { return m_shadowChannel; }
  orgl::CDX11Texture* GetShadowTexture() const { return m_shadowTexture; }
  orgl::CDX11Surface* GetShadowDepth() const { return m_shadowDepth; }
  orgl::CSceneExtraReference* GetShadowLink() { return &m_shadowLink; }
  IMapRendererScene* GetSceneTask() const { return m_sceneTask.get(); }
  IMapEffects* GetEffects() const override { return m_effects.get(); }
  u32 GetMapFlag() const override { return mapFlag; }
  // The appearance's variant 0 selected at once, then the environment
  // refreshed twice.
  void ApplyWeatherChange() override;
  orgl::S_FLOAT_VECTOR4 GetMainLightDirection() const override;
  const SMapSceneBlock* GetPresetSceneBlock() const override;
  CMapOverlayTask& GetOverlayTask() { return m_overlayTask; }
  CMapEnvironmentPresets& GetPresets() { return *m_presets; }
  SMapEnvironmentBlocks& GetEnvironmentBlocks() { return m_blocks; }
  // The weather's view of the last update (GetMapWeather).
  const SMapWeatherView& GetWeather() const;
  CMapSunFlare& GetSunFlare() { return m_sunFlare; }
  CMapSceneParams& GetSceneParams() { return m_sceneParams; }
  // The shaders the territory pattern reaches, in its order: the scene
  // resources' 0, 1, 2, 3, 7, 9, 4, 5, then the renderer's slots
  // (entries may be null; aliases repeat their shader).
  static constexpr u32 kPatternShaderCount = 37;
  void GetPatternShaders(orgl::CShader* out[kPatternShaderCount]) const;
  IMapCamera& GetCameraRig() { return *m_camera; }
  const orgl::S_CAMERA& GetDrawCamera() const { return m_drawCamera; }
  CMapRendererLineBatch& GetLineBatch(u32 i) { return m_lineBatches[i]; }
  static orgl::IMemoryAllocator* GetPrivateAllocator();
  u32 GetBuildState() const { return m_buildState.load(); }
  i32 GetBuildResult() const { return m_buildResult.load(); }
  // Joins a finished build thread and drops it.
  void JoinBuildThread();
  u32 drawEnabled = 0;
  u32 drawReady = 0;
  // 2 while a 2-D scene script plays over the map, else 0.
  u32 scriptMode = 0;
  u32 mapFlag = 1;

  // Light set order: main, 2, A[8], overlay, B[4], C, D[2], E.
  static constexpr u32 kMainLights = 0, kLights2 = 1, kLightsA = 2, kOverlayLights = 10, kLightsB = 11,
                       kLightsC = 15, kLightsD = 16, kLightsE = 18;

 private:
  static u32 BuildThreadMain(orgl::CDX11SimpleThread* thread, void* renderer);
  // The scene begun with a camera, the fog block when the settings ask for
  // it, and a light set; false draws nothing.
  [[nodiscard]] bool BeginScenePass(const orgl::S_CAMERA& camera, orgl::CSceneContext* lights);
  // Step 6 of the set-up: mapper, worker, channel, targets, parameters.
  [[nodiscard]] i32 CreateShadowObjects(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* alloc);
  void ReleaseLightSets();
  void ReleaseResources();
  SMapSunFlareView FlareView();
  void FillAlias(u32 slot);

  orgl::IMemoryAllocator* m_heap = nullptr;
  orgl::CScene* m_scene = nullptr;
  orgl::CSceneContext* m_lightSets[kLightSets] = {};
  CMapRendererLineBatch m_lineBatches[6];
  orgl::CShadowMapper* m_shadowMapper = nullptr;
  // The mapper's current-mapper slot: set while its shadow pass runs, which
  // is when the shadow-map shaders can begin.
  orgl::IShadowMapPass* m_runningShadowMapper = nullptr;
  // The worker's fitting outlives the worker (released by Terminate).
  orgl::CShadowChannelFitting m_shadowFitting;
  orgl::CUniformShadowMapChannel* m_shadowWorker = nullptr;
  orgl::CShadowMapChannelResult* m_shadowChannel = nullptr;
  // A posted fit whose answer the frame stopped waiting for.
  bool m_shadowFitPending = false;
  orgl::CDX11Texture* m_shadowTexture = nullptr;
  orgl::CDX11Surface* m_shadowDepth = nullptr;
  // The scene's extra reference while scene shadows are on.
  orgl::CShadowMapperLink m_shadowLink;
  CMapSceneParams m_sceneParams;
  CMapSunFlare m_sunFlare;
  std::unique_ptr<IMapCamera> m_camera;
  orgl::S_CAMERA m_drawCamera{};
  MapMatrix m_screenMatrix = orgl::kIdentityMatrix;
  SMapEnvironmentBlocks m_blocks;
  std::unique_ptr<IMapRendererScene> m_sceneTask;
  CMapOverlayTask m_overlayTask;
  std::unique_ptr<IMapEffects> m_effects;
  std::unique_ptr<CMapEnvironmentPresets> m_presets;
  std::unique_ptr<CMapGridTerrainPicker> m_picker;
  orgl::CDX11SimpleThread* m_buildThread = nullptr;
  std::atomic<u32> m_buildState{kMapBuildIdle};
  std::atomic<i32> m_buildResult{0};
  orgl::CShader* m_shaders[kMapShaderSlots] = {};
  orgl::IMemoryAllocator* m_ownerAllocator = nullptr;
  bool m_seaWaterEnabled = true;
};

// The renderer of the war map; null while none exists.
extern CMapRenderer* g_pMapRenderer;

// The user clip plane, recorded only when the device's plane differs.
void SetUserClipPlane(orgl::CDX11GraphicsDevice* device, u32 index, const f32 plane[4]);
// Hand the reflection to a water shader's reflection state.
void SetReflectionTexture(SMapWaterReflection* water, orgl::CDX11Texture* texture);
void SetReflectionTarget(SMapWaterReflection* water, orgl::CDX11Texture* texture);
void SetReflectionMatrix(SMapWaterReflection* water, const orgl::S_FLOAT_MATRIX44& clipMatrix);
