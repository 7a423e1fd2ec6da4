/*
 * Builds, holds and tears down what the war map draws with: the scene, light sets, shadow objects,
 * shader slots and render tasks. Start places the camera, then runs Initialize directly or on a
 * build thread that reports through m_buildState and m_buildResult. Initialize allocates from a
 * static arena in a fixed order, because shaders need the scene and the shadow shaders need the
 * mapper. A stop half way leaves its objects in the members for Terminate to release. Destroy
 * joins the thread before that, and the factories must be set before Create, whose constructor
 * calls them.
 */
#include "game/render/warmap/map_renderer.h"

#include <cassert>
#include <new>

#include "engine/core/link_data.h"
#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/effect/effect_shader.h"
#include "engine/gfx/device.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/scene/shadow_map_shader.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/accessory_registration.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_time.h"
#include "engine/shader/standard_shaders.h"
#include "engine/shader/shader_parameter_table.h"
#include "game/data/game_data_files.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_view.h"

// Create sets this once the constructor has returned, and Destroy clears it after the destructor,
// so teardown code can still reach the renderer through it.
CMapRenderer* g_pMapRenderer = nullptr;

namespace {

using K = EMapShaderKind;

// The slot table; aliases name the slot whose shader they share.
constexpr SMapShaderSlot MakeSlots(u32 slot) {
  struct SRow {
    u32 slot, dataId;
    K kind;
    u32 mask;
  };
  // Each row gives the slot, its data file, the shader kind and the option bits to select: slot 61
  // loads 15987 as a standard shader with bits 2816. Slot 28 has data id 0, so the load loop in
  // Initialize passes it over.
  constexpr SRow kLoaded[] = {
      {0, 15972, K::kStandard, 0},       {2, 15972, K::kStandard, 0},       {3, 15974, K::kStandard, 0},
      {24, 15972, K::kStandard, 0},      {26, 15984, K::kStandard, 0},      {27, 15968, K::kEffect, 0},
      {28, 0, K::kEffectDepth, 0},       {29, 15967, K::kConstantColor, 0}, {30, 15967, K::kStandard, 0},
      {31, 15978, K::kShadowMap, 0},     {32, 15973, K::kStandard, 256},    {34, 15973, K::kStandard, 256},
      {35, 15975, K::kStandard, 256},    {37, 15970, K::kStandard, 0},      {39, 15971, K::kStandard, 0},
      {40, 15976, K::kStandard, 0},      {42, 15976, K::kStandard, 0},      {48, 15977, K::kStandard, 0},
      {50, 15977, K::kStandard, 0},      {56, 15973, K::kStandard, 256},    {58, 15984, K::kConstantColor, 2576},
      {59, 15985, K::kShadowMap, 0},     {60, 15986, K::kConstantColor, 2816},
      {61, 15987, K::kStandard, 2816},   {62, 15983, K::kStandard, 0},      {63, 15982, K::kConstantColor, 0},
      {64, 15981, K::kShadowMap, 2064},
  };
  for (const SRow& r : kLoaded)
    if (r.slot == slot) return {r.dataId, r.kind, r.mask, 0};
  // Aliases (chains end at a loaded slot).
  u32 of = 0;
  // Only one step is stored, not the end of the chain. Slot 47 names 43, which names 42, which
  // loads 15976; slot 13 goes through 9 to 0. The load order must therefore fill each named slot
  // before its aliases.
  if (slot == 25) of = 24;
  else if (slot == 33) of = 32;
  else if (slot == 36 || slot == 38) of = 37;
  else if (slot == 41) of = 40;
  else if (slot == 43) of = 42;
  else if (slot >= 44 && slot <= 47) of = slot - 4;
  else if (slot == 49) of = 48;
  else if (slot == 51) of = 50;
  else if (slot >= 52 && slot <= 55) of = slot - 4;
  else if (slot == 57) of = 56;
  else if (slot >= 12 && slot <= 15) of = slot - 4;
  else if (slot >= 20 && slot <= 23) of = slot - 4;
  else of = 0;  // 1, 4-11, 16-19
  return {0, K::kAlias, 0, of};
}

// The constexpr constructor works out all rows at compile time, so the table is ready before any
// code runs.
struct SSlotTable {
  SMapShaderSlot slots[kMapShaderSlots];
  constexpr SSlotTable() : slots() {
    for (u32 i = 0; i < kMapShaderSlots; ++i) slots[i] = MakeSlots(i);
  }
};
constexpr SSlotTable kSlotTable;

struct STechniqueName {
  u32 index;
  const char* name;
  i32 requiredSlot;  // -1: always at its index; else index 0 when that slot is empty
};
constexpr STechniqueName kTechniqueNames[] = {
    {0, "STD", -1},     {2, "STD-N", 2},      {8, "STD-B0", -1},    {10, "STD-B0N", 10},
    {16, "STD-B1", -1}, {18, "STD-B1N", 18},  {24, "TREE", -1},     {58, "UNB1I", -1},
    {60, "UNCNSI", -1}, {61, "UNSTDI", -1},   {62, "TXSTD", -1},    {63, "TXCNS", -1},
};

constexpr u32 kLightSetCapacity = 0x9001;

constexpr f32 kMapPatternPulseMinimum = 0.2f;
constexpr f32 kMapPatternPulseMaximum = 0.6f;
// The territory pattern's shaders: the scene resources', then the renderer's slots.
constexpr u8 kPatternSceneShaders[8] = {0, 1, 2, 3, 7, 9, 4, 5};
// The order here is the order callers receive. A list longer than the count does not compile,
// while a shorter one would be padded with zeros and so repeat slot 0.
constexpr u8 kPatternSlots[CMapRenderer::kPatternShaderCount - 8] = {
    0, 1, 2, 3, 32, 33, 34, 35, 4, 5, 6, 7, 36, 37, 38, 39, 24, 25, 56, 57, 61, 40, 41, 42, 43, 48, 49, 50, 51};

// The renderer's private allocator over its static block.
alignas(16) u8 g_privateBlock[kMapRendererArenaSize];
// The block is static, so this memory outlasts a renderer; Initialize prepares it again once
// nothing in it is in use.
orgl::CMemoryAllocator g_privateAllocator;

// The constructor calls these, so a factory set after Create takes effect at the next Create.
MapCameraFactory g_cameraFactory = nullptr;
MapSceneFactory g_sceneFactory = nullptr;
MapEffectsFactory g_effectsFactory = nullptr;

// Takes the pointer by reference and clears it, so dropping the same member twice does nothing the
// second time.
template <class T>
void DropResource(T*& resource) {
  if (resource) orgl::ReleaseResourceRef(resource);
  resource = nullptr;
}

}  // namespace

// Lists each slot once, with the target of an alias ahead of the alias: 37 before 36 and 38, 40 to
// 43 before 44 to 47, 16 to 19 before 20 to 23. FillAlias copies whatever the target holds at that
// moment, so an alias moved ahead of its target would stay empty.
const u8 kMapShaderLoadOrder[kMapShaderSlots] = {
    30, 29, 0,  1,  2,  3,  32, 33, 34, 35, 24, 25, 56, 57, 8,  9,  10, 11, 16, 17, 18, 19,
    4,  5,  6,  7,  37, 39, 36, 38, 26, 58, 59, 60, 61, 62, 63, 64, 40, 41, 42, 43, 48, 49,
    50, 51, 12, 13, 14, 15, 44, 45, 46, 47, 20, 21, 22, 23, 52, 53, 54, 55, 27, 31, 28,
};

const SMapShaderSlot& GetMapShaderSlot(u32 slot) {
  assert(slot < kMapShaderSlots);
  // With asserts compiled out, a slot past the end yields the row of slot 0 instead of reading
  // outside the table.
  return kSlotTable.slots[slot < kMapShaderSlots ? slot : 0];
}

// Sums each character times a rising power of 31, the first one having weight 1. "STD" gives 83 +
// 84 * 31 + 68 * 961 = 68035. Longer names wrap in 32 bits, characters from kNameLimit on are
// ignored, and a null or empty name gives 0.
u32 HashMapTechniqueName(const char* name) {
  if (!name || !*name) return 0;
  u32 hash = static_cast<u8>(name[0]);
  u32 power = 1;
  for (u32 i = 1; i < orgl::CScene::kNameLimit && name[i]; ++i) {
    power *= 31u;
    hash += static_cast<u8>(name[i]) * power;
  }
  return hash;
}

void CMapPlainCamera::Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ,
                            f32 farZ, f32 fieldOfView, f32 roll, f32 aspect) {
  // The engine takes the roll and field of view before the two clip distances, in another order
  // than this method's own parameters.
  m_camera.SetupAndUpdate(eye, target, *orgl::CCamera::GetDefaultUpVector(), roll, fieldOfView, nearZ, farZ, aspect,
                          0.0f);
}

void SetMapCameraFactory(MapCameraFactory factory) { g_cameraFactory = factory; }
void SetMapSceneFactory(MapSceneFactory factory) { g_sceneFactory = factory; }
void SetMapEffectsFactory(MapEffectsFactory factory) { g_effectsFactory = factory; }
MapCameraFactory GetMapCameraFactory() { return g_cameraFactory; }
MapSceneFactory GetMapSceneFactory() { return g_sceneFactory; }
MapEffectsFactory GetMapEffectsFactory() { return g_effectsFactory; }

// ---- line batches

bool CMapRendererLineBatch::Allocate(u32 entries, u32 unitCount, orgl::IMemoryAllocator* from) {
  // Whatever the batch held is given back first, so a failed call leaves it empty rather than with
  // its old buffer.
  Release();
  if (!from) return false;
  // An entry takes 16 bytes; the product is made in 64 bits so that a large count cannot wrap.
  buffer = from->AllocAligned(u64{entries} * 16u, 16, &orgl::kAllocInfoGame);
  if (!buffer) return false;
  allocator = from;
  capacity = entries;
  units = unitCount;
  return true;
}

void CMapRendererLineBatch::Release() {
  if (buffer && allocator) allocator->Free(buffer);
  buffer = nullptr;
  allocator = nullptr;
  capacity = units = 0;
  ranges[0] = ranges[1] = {};
}

// The count is the length of the range, limited by its bound. First 10, end 50 and bound 30 give
// 30; an end at or before the first, or a negative bound, gives 0. Only the lowest bit of the
// index is used, so 2 means range 0.
u32 CMapRendererLineBatch::RangeCount(u32 range) const {
  const SRange& r = ranges[range & 1];
  if (r.end <= r.first) return 0;
  return static_cast<u32>(std::min(r.end - r.first, r.bound < 0 ? 0 : r.bound));
}

// ---- the overlay task

i32 CMapOverlayTask::Invalidate(orgl::CDX11GraphicsDevice*) {
  // The effect shader's depth texture belongs to the device that goes away.
  if (renderer)
    if (auto* effect = dynamic_cast<orgl::CORGLEffectShaderBase*>(renderer->GetShader(27)))
      effect->SetDepthTexture(nullptr, effect->m_depthFormat, nullptr, false, false);
  return 0;
}

// ---- the singleton

void CMapRenderer::Create() {
  // Failure is silent, as is an existing renderer; IsCreated tells whether there is one.
  if (g_pMapRenderer) return;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!heap) return;
  void* block = heap->AllocAligned(sizeof(CMapRenderer), alignof(CMapRenderer), &orgl::kAllocInfoGame);
  if (!block) return;
  g_pMapRenderer = new (block) CMapRenderer();
  g_pMapRenderer->m_ownerAllocator = heap;
}

void CMapRenderer::Destroy() {
  CMapRenderer* renderer = g_pMapRenderer;
  if (!renderer) return;
  // The build thread writes the renderer's members, so it must have ended before anything is
  // released.
  renderer->JoinBuildThread();
  renderer->Terminate();
  // Read before the destructor, since the pointer is a member of the object to be freed.
  orgl::IMemoryAllocator* heap = renderer->m_ownerAllocator;
  renderer->~CMapRenderer();
  if (heap) heap->Free(renderer);
  g_pMapRenderer = nullptr;
}

bool CMapRenderer::IsCreated() { return g_pMapRenderer != nullptr; }

CMapRenderer::CMapRenderer() : m_presets(std::make_unique<CMapEnvironmentPresets>()) {
  m_camera = g_cameraFactory ? g_cameraFactory() : nullptr;
  // Covers both a missing factory and one that returns null. Start, AdvanceCamera and
  // ProjectToScreen use m_camera without a test.
  if (!m_camera) m_camera = std::make_unique<CMapPlainCamera>();
  if (g_sceneFactory) m_sceneTask = g_sceneFactory();
  if (m_sceneTask) {
    m_sceneTask->SetHost(this);
    m_sceneTask->SetResourcesHost(this);
  }
  if (g_effectsFactory) m_effects = g_effectsFactory();
  m_blocks.shadowParams[0] = 0.0f;
  m_blocks.shadowParams[1] = 1.0f;
  // Both water records start alike: floats 0 to 11 are one, 12 to 15 zero, 16 to 19 hold 32, 10, 1
  // and 1, and float 20 is one.
  for (SMapParamBlock* block : {&m_blocks.streamWater, &m_blocks.calmWater}) {
    for (u32 i = 0; i < 12; ++i) block->values[i] = 1.0f;
    for (u32 i = 12; i < 16; ++i) block->values[i] = 0.0f;
    const f32 fifth[4] = {32.0f, 10.0f, 1.0f, 1.0f};
    for (u32 i = 0; i < 4; ++i) block->values[16 + i] = fifth[i];
    block->values[20] = 1.0f;
  }
}

CMapRenderer::~CMapRenderer() {
  // After Destroy the thread pointer is already null and this returns at once.
  JoinBuildThread();
  // Destroy has normally terminated; this only catches what is left.
  ReleaseResources();
}

orgl::CDX11GraphicsDevice* CMapRenderer::GetGraphicsDevice() { return orgl::GetGraphicsDevice(); }

orgl::IMemoryAllocator* CMapRenderer::GetPrivateAllocator() { return &g_privateAllocator; }

// Takes the clip distances from the camera, so the camera must be set up first. Without a device
// it assumes 1920 by 1080.
void CMapRenderer::SetupCameraAndScreen() {
  orgl::CDX11GraphicsDevice* device = GetGraphicsDevice();
  const f32 width = device ? static_cast<f32>(device->GetWidth()) : 1920.0f;
  const f32 height = device ? static_cast<f32>(device->GetHeight()) : 1080.0f;
  const orgl::CCamera& camera = m_camera->Camera();
  MakeScreenMatrix(&m_screenMatrix, width, height, camera.nearZ, camera.farZ);
}

// With useThread 0 the result is that of Initialize. Otherwise 0 only says that the thread was
// started, and the outcome appears later in m_buildResult. The arena and camera are prepared on
// the calling thread in both cases.
i32 CMapRenderer::Start(u32 useThread) {
  assert(!m_buildThread && "one set-up at a time");
  if (m_sceneTask) m_sceneTask->CreateArena();
  orgl::CDX11GraphicsDevice* device = GetGraphicsDevice();
  // A device that reports a zero size counts as absent, which keeps the aspect division below from
  // dividing by zero.
  const f32 width = device && device->GetWidth() ? static_cast<f32>(device->GetWidth()) : 1920.0f;
  const f32 height = device && device->GetHeight() ? static_cast<f32>(device->GetHeight()) : 1080.0f;
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  // The settings are read here, so map mode has to be applied before Start for its 3 and 6000 to
  // reach the camera.
  const f32 nearZ = settings ? settings->nearClip : 10.0f;
  const f32 farZ = settings ? settings->farClip : 40000.0f;
  m_camera->Setup(kSetupEye, kSetupTarget, nearZ, farZ, kSetupFieldOfView, 0.0f, width / height);
  m_camera->Camera().spare = kCameraSpare;
  // Taken after spare is written, so that the drawing camera starts with that value too.
  m_drawCamera = m_camera->Camera();
  SetupCameraAndScreen();
  if (useThread == 0) return Initialize();

  orgl::CDX11System* system = orgl::g_pSystem;
  m_buildThread = system ? system->CreateThread(&CMapRenderer::BuildThreadMain, this, 2048, 4, 0, nullptr) : nullptr;
  if (!m_buildThread) return kMapStartThreadFailed;
  // Set before the thread starts, so a caller polling the state cannot see an old value in
  // between.
  m_buildState.exchange(kMapBuildRunning);
  m_buildThread->Start();
  return 0;
}

u32 CMapRenderer::BuildThreadMain(orgl::CDX11SimpleThread*, void* argument) {
  auto* renderer = static_cast<CMapRenderer*>(argument);
  renderer->m_buildState.exchange(kMapBuildRunning);
  // The result is stored before the state changes, so whoever sees kMapBuildThreadDone can read
  // it. Initialize sets kMapBuildIdle shortly before it returns, so on this path idle does not yet
  // mean that the thread has finished.
  renderer->m_buildResult.exchange(renderer->Initialize());
  renderer->m_buildState.exchange(kMapBuildThreadDone);
  return 0;
}

// Waits for the thread to end and then drops its reference. Does nothing when no thread was made
// or it was joined before.
void CMapRenderer::JoinBuildThread() {
  if (!m_buildThread) return;
  m_buildThread->Join();
  DropResource(m_buildThread);
}

i32 CMapRenderer::Initialize() {
  assert(!m_scene && "one set-up per Terminate");
  m_heap = GetGameDataMainHeap();
  // The arena is prepared at first use and again when it is empty. If blocks are still in use it
  // stays as it is, because a fresh start would hand out the same memory twice.
  if (!g_privateAllocator.IsInitialized() || g_privateAllocator.GetUsedSize() == 0)
    g_privateAllocator.Initialize(g_privateBlock, sizeof g_privateBlock, 4, 4, 16);
  orgl::CDX11GraphicsDevice* device = GetGraphicsDevice();
  orgl::IMemoryAllocator* alloc = &g_privateAllocator;

  // Each stop below leaves what was made for Terminate; none is a success.
  m_scene = orgl::CScene::Create(device, alloc);
  if (!m_scene) return kMapRenderFailure;
  for (orgl::CSceneContext*& set : m_lightSets) {
    set = orgl::CSceneContext::Create(kLightSetCapacity, alloc);
    if (!set) return kMapRenderFailure;
    // The scene refuses to begin with a set that is not replacing.
    set->m_state &= 0x01FFFFFFu;
  }
  // These are plain copies without a reference of their own; ReleaseLightSets clears them when the
  // sets go.
  m_blocks.mainLights = m_lightSets[kMainLights];
  m_blocks.lightsD[0] = m_lightSets[kLightsD];
  m_blocks.lightsD[1] = m_lightSets[kLightsD + 1];
  m_blocks.lightsE = m_lightSets[kLightsE];

  const u32 batchEntries[3] = {256, 1024, 360};
  // Batches 0, 2 and 3 get buffers of 256, 1024 and 360 entries, which is 4096, 16384 and 5760
  // bytes; Allocate is not called for the others.
  const u32 batchIndex[3] = {0, 2, 3};
  for (u32 i = 0; i < 3; ++i)
    if (!m_lineBatches[batchIndex[i]].Allocate(batchEntries[i], batchEntries[i], alloc)) return kMapRenderFailure;
  for (u32 i = 0; i < 3; ++i) m_lineBatches[i].depthMode = 1;

  const CMapRenderSettings* settings = g_pMapRenderSettings;
  // Has to come before the shader loop: CreateMapShader refuses shadow map shaders without a
  // mapper. With shadows off, slots 31, 59 and 64 therefore stay empty and the set-up still goes
  // on.
  if (settings && settings->ShadowsOn())
    if (const i32 shadows = CreateShadowObjects(device, alloc); shadows != 0) return shadows;

  // The accessories the map's shader files name must be known before the
  // first shader is made.
  orgl::RegisterMapSceneAccessories();

  for (u8 slot : kMapShaderLoadOrder) {
    const SMapShaderSlot& row = kSlotTable.slots[slot];
    if (row.kind == K::kAlias) {
      FillAlias(slot);
    } else if (row.dataId != 0) {
      // A slot that does not load stays empty; the set-up goes on.
      (void)LoadShaderSlot(device, row.dataId, slot);
    }
  }

  // Runs after the loop above because the index depends on which slots were filled.
  for (const STechniqueName& t : kTechniqueNames) {
    const u32 index = t.requiredSlot >= 0 && !m_shaders[t.requiredSlot] ? 0 : t.index;
    m_scene->SetResourceNameHash(index, HashMapTechniqueName(t.name));
  }

  // The territory pattern pulses between these in the map.
  m_sceneParams.Load(device);
  m_sceneParams.pulseMinimum = kMapPatternPulseMinimum;
  m_sceneParams.pulseMaximum = kMapPatternPulseMaximum;
  // Without a device (a set-up before the display) the flare stays empty.
  if (!device || !m_sunFlare.Initialize(device)) m_sunFlare.Release();

  m_buildState.exchange(kMapBuildEffects);
  // Effects that are already set up are kept as they are; a negative result ends the set-up.
  if (m_effects && !m_effects->IsReady() && m_effects->Initialize() < 0) return kMapSetupEffectsFailed;

  m_buildState.exchange(kMapBuildTasks);
  m_buildState.exchange(kMapBuildTasksFinishing);
  // The scene task is required, so without a scene factory the set-up fails here, with everything
  // above already made and left for Terminate.
  if (!m_sceneTask || !m_sceneTask->PrepareTask()) return kMapSetupSceneTaskFailed;
  if (!g_pRenderTaskManager) return kMapSetupSceneTaskFailed;
  CRenderTaskList& tasks = g_pRenderTaskManager->GetTaskList();
  if (tasks.Add(device, m_sceneTask.get()) < 0) return kMapSetupSceneTaskFailed;
  m_overlayTask.renderer = this;
  (void)tasks.Add(device, &m_overlayTask);
  m_buildState.exchange(kMapBuildIdle);

  // One empty scene primes the scene's state.
  if (m_scene->Begin(*GetCamera(), nullptr, m_lightSets[kMainLights])) m_scene->End();
  return 0;
}

// Each object goes into its member as soon as it is made, so a return half way loses nothing:
// ReleaseLightSets drops whatever is there. The order follows the needs, with the mapper first,
// then the worker that fits on it, then the channel the worker creates.
i32 CMapRenderer::CreateShadowObjects(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* alloc) {
  m_shadowMapper = orgl::CShadowMapper::Create(alloc);
  if (!m_shadowMapper) return kMapRenderFailure;
  m_shadowMapper->m_currentMapper = &m_runningShadowMapper;
  m_shadowLink.mapper = m_shadowMapper;
  m_shadowWorker = orgl::CUniformShadowMapChannel::Create(kMapShadowWorkerDesc, &m_shadowFitting, alloc, 0, nullptr);
  if (!m_shadowWorker) return kMapRenderFailure;
  // The worker fits on the mapper's light setup (released with the worker).
  (void)m_shadowWorker->SetShadowMapper(nullptr, m_shadowMapper);
  m_shadowChannel = m_shadowWorker->CreateResult(kMapShadowChannelMatrices, kMapShadowChannelCasters);
  if (!m_shadowChannel) return kMapRenderFailure;
  // A mapper without its targets would bracket nothing: no half-made shadows.
  if (!device) return kMapRenderFailure;
  // The colour and depth targets share one square size, as surfaces bound together must match.
  m_shadowTexture = device->CreateTexture(kMapShadowTargetSize, kMapShadowTargetSize, 1, kMapShadowTextureFormat, 0, 0);
  if (!m_shadowTexture) return kMapRenderFailure;
  m_shadowDepth = device->CreateDepthSurface(kMapShadowTargetSize, kMapShadowTargetSize, kMapShadowDepthFormat, 0, 0);
  if (!m_shadowDepth) return kMapRenderFailure;
  (void)m_shadowMapper->SetShadowTargets(m_shadowTexture, m_shadowDepth);
  // The pass parameter is the shadow pass table's alpha reference.
  m_shadowMapper->SetAlphaReference(kMapShadowPassParameter);
  // Comes last because it needs the finished mapper; it hands the link to the scene and sets the
  // biases.
  ApplySceneShadowSettings();
  return 0;
}

void CMapRenderer::ApplySceneShadowSettings() {
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  if (!settings || !settings->ShadowsOn() || !m_shadowMapper) return;
  // The null case matters as well: it takes the link away from a scene that held it.
  if (m_scene) m_scene->SetExtraReference(settings->sceneShadows ? &m_shadowLink : nullptr);
  orgl::CShadowMapper& mapper = *m_shadowMapper;
  // The values are assigned from these same constants, so exact comparison works and an unchanged
  // mapper is not updated again.
  if (mapper.m_depthBias == kMapShadowDepthBias && mapper.m_slopeBias == kMapShadowSlopeBias &&
      mapper.m_depthRangeBiasScale == kMapShadowRangeBiasScale)
    return;
  mapper.m_depthBias = kMapShadowDepthBias;
  mapper.m_slopeBias = kMapShadowSlopeBias;
  mapper.m_depthRangeBiasScale = kMapShadowRangeBiasScale;
  mapper.UpdateBiasParameters();
}

// Copies the pointer of the named slot without taking a reference for m_shaders, which is why
// ReleaseResources leaves aliases out. An empty target makes this slot empty too, and the scene is
// then not told.
void CMapRenderer::FillAlias(u32 slot) {
  const u32 of = kSlotTable.slots[slot].aliasOf;
  orgl::CShader* shader = m_shaders[of];
  m_shaders[slot] = shader;
  if (shader && m_scene) m_scene->SetResource(slot, shader);
}

// The stream reads straight from the file's memory, so the shader is made and the stream closed
// before the file is freed. False covers a missing file, a stream that does not open and a shader
// that cannot be made.
bool CMapRenderer::LoadShaderSlot(orgl::CDX11GraphicsDevice* device, u32 dataId, u32 slot) {
  CDataFile file;
  if (!file.LoadToFileHeap(dataId)) return false;
  orgl::CByteArrayInputStream stream;
  bool created = false;
  if (stream.Open(file.GetData(), 0, file.GetSize())) {
    created = CreateShaderSlot(device, &stream, slot);
    stream.Close();
  }
  file.Free();
  return created;
}

orgl::CShader* CreateMapShader(orgl::CDX11GraphicsDevice* device, orgl::IInputStream* stream, EMapShaderKind kind,
                              orgl::IMemoryAllocator* alloc, orgl::CShadowMapper* mapper) {
  if (kind == K::kAlias || kind == K::kNone || !stream) return nullptr;
  // Shadow map shaders are built on the mapper's parameter table, so they cannot exist without it.
  if (kind == K::kShadowMap && !mapper) return nullptr;
  // Working memory for the load comes from the system's device heap, or from the shader's own
  // allocator when there is no system.
  orgl::IMemoryAllocator* temporary =
      orgl::g_pSystem ? static_cast<orgl::IMemoryAllocator*>(orgl::g_pSystem->GetDeviceHeap()) : alloc;
  orgl::CShaderFile* file = orgl::CShaderFile::Load(stream, alloc, temporary);
  if (!file) return nullptr;
  if (file->GetStoredMagic() != orgl::FourCC("_S2G")) {
    // No shader will take this file, so it has to be released here.
    orgl::ReleaseOwnedResource(file);
    return nullptr;
  }
  orgl::CShader* shader = nullptr;
  switch (kind) {
    case K::kStandard:
      shader = orgl::CreateShader<orgl::CStandardShader>(device, file, 0, nullptr, alloc, true);
      break;
    case K::kConstantColor:
      shader = orgl::CreateShader<orgl::CConstantColorShader>(device, file, 0, nullptr, alloc, true);
      break;
    case K::kShadowMap: {
      orgl::CShaderParameterTable* table = mapper->m_table;
      shader = orgl::CreateShader<orgl::CShadowMapShader>(device, file, 1, &table, alloc, true);
      if (shader) static_cast<orgl::CShadowMapShader*>(shader)->SetShadowMapper(mapper);
      break;
    }
    case K::kEffect:
      // The engine's maker adds the accessory chain when the entry names one.
      shader = orgl::CreateShader<orgl::CORGLEffectShader>(device, file, 0, nullptr, alloc, true);
      break;
    case K::kEffectDepth:
      shader = orgl::CreateShader<orgl::CORGLEffectDepthShader>(device, file, 0, nullptr, alloc, true);
      break;
    default:
      // A kind with no maker uses no file, so it is released and the result stays null.
      orgl::ReleaseOwnedResource(file);
      break;
  }
  return shader;
}

// Loads a shader outside the slot table: neither a slot nor the scene holds it, so the reference
// it was made with passes to the caller.
orgl::CShader* LoadMapShader(orgl::CDX11GraphicsDevice* device, u32 dataId, EMapShaderKind kind,
                             orgl::IMemoryAllocator* alloc, orgl::CShadowMapper* mapper) {
  CDataFile file;
  if (!file.LoadToFileHeap(dataId)) return nullptr;
  orgl::CByteArrayInputStream stream;
  orgl::CShader* shader = nullptr;
  if (stream.Open(file.GetData(), 0, file.GetSize())) {
    shader = CreateMapShader(device, &stream, kind, alloc, mapper);
    stream.Close();
  }
  file.Free();
  return shader;
}

bool CMapRenderer::CreateShaderSlot(orgl::CDX11GraphicsDevice* device, orgl::IInputStream* stream, u32 slot) {
  if (slot >= kMapShaderSlots) return false;
  const SMapShaderSlot& row = kSlotTable.slots[slot];
  orgl::CShader* shader = CreateMapShader(device, stream, row.kind, &g_privateAllocator, m_shadowMapper);
  if (!shader) return false;
  // Options are selected before the scene gets the shader; a mask of 0 leaves its own choice in
  // place.
  if (row.optionMask) shader->SelectOptionBits(row.optionMask);
  if (m_scene) {
    m_scene->SetResource(slot, shader);
    m_shaders[slot] = shader;
    // Must follow SetResource. Dropping the creation reference earlier would destroy the shader,
    // as nothing else holds it yet. From here m_shaders only borrows the pointer.
    orgl::ReleaseResourceRef(shader);  // the scene keeps it
  } else {
    m_shaders[slot] = shader;  // the slot's own reference, dropped by Terminate
  }
  return true;
}

// The order array has to name every set. If kLightSets grows without a new entry, the tail is
// filled with zeros and the added set is not released.
void CMapRenderer::ReleaseLightSets() {
  const u32 order[kLightSets] = {kMainLights, kLightsA,     kLightsA + 1,  kLightsA + 2, kLightsA + 3,
                                 kLightsA + 4, kLightsA + 5, kLightsA + 6,  kLightsA + 7, kLights2,
                                 kLightsB,    kLightsB + 1, kLightsB + 2,  kLightsB + 3, kOverlayLights,
                                 kLightsC,    kLightsD,     kLightsD + 1,  kLightsE};
  for (u32 i : order) {
    // The shadow objects go just before the last set. The worker, which fits on the mapper, goes
    // ahead of it, and the depth surface and texture follow the mapper that drew into them.
    if (i == kLightsE) {
      DropResource(m_shadowWorker);
      DropResource(m_shadowChannel);
      DropResource(m_shadowMapper);
      DropResource(m_shadowDepth);
      DropResource(m_shadowTexture);
      m_shadowLink.mapper = nullptr;
    }
    DropResource(m_lightSets[i]);
  }
  m_blocks.mainLights = m_blocks.lightsE = nullptr;
  m_blocks.lightsD[0] = m_blocks.lightsD[1] = nullptr;
}

// Works after a set-up that stopped half way, because the release steps test what they drop. The
// scene arena and the effects are released here and not in ReleaseResources, so the destructor
// alone does not end them.
i32 CMapRenderer::Terminate() {
  if (m_sceneTask) m_sceneTask->ReleaseArena();
  ReleaseResources();
  if (m_effects) m_effects->Terminate();
  return 0;
}

void CMapRenderer::ReleaseResources() {
  // Counts from 5 down to 0; the test happens before the decrement, so the unsigned index does not
  // wrap inside the loop.
  for (u32 i = 6; i-- > 0;) m_lineBatches[i].Release();
  m_sunFlare.Release();
  m_sceneParams.Release();
  // The mapper lets its targets go before anything it may share them with.
  if (m_shadowMapper) (void)m_shadowMapper->SetShadowTargets(nullptr, nullptr);
  // Shaders the scene does not hold keep their slot's own reference.
  if (!m_scene)
    for (u32 i = 0; i < kMapShaderSlots; ++i)
      if (m_shaders[i] && kSlotTable.slots[i].kind != K::kAlias) orgl::ReleaseResourceRef(m_shaders[i]);
  // The scene goes before the light sets it was begun with. The test for shaders without a scene
  // has to stand above this, while m_scene still tells who owns them.
  if (m_scene) orgl::ReleaseResourceRef(m_scene);
  m_scene = nullptr;
  ReleaseLightSets();
  // Nothing is released here: these pointers were aliases, or their references went with the scene
  // or in the loop above.
  for (orgl::CShader*& s : m_shaders) s = nullptr;
  m_picker.reset();
}

// Projects through the current m_camera, but with the screen matrix last made by
// SetupCameraAndScreen. After a change of size or clip distances that method has to run again
// before results agree with the screen.
i32 CMapRenderer::ProjectToScreen(i32 result[2], const MapVec& point, i32 boxWidth, i32 boxHeight) const {
  SMapScreenView view;
  view.viewProjection = &m_camera->Camera().viewProjection;
  view.screen = m_screenMatrix;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  view.width = device ? device->GetWidth() : 1920u;
  view.height = device ? device->GetHeight() : 1080u;
  return ProjectToScreenBox(&view, result, point, boxWidth, boxHeight);
}

void CMapRenderer::AdvanceCamera(f32 dt) {
  m_camera->Advance(dt);
  // The test comes before the assignment, so it takes two calls: with both flags at 0, the first
  // sets drawEnabled and the second sets drawReady.
  if (drawEnabled) drawReady = 1;
  drawEnabled = 1;
}

void CMapRenderer::AdvanceShaderTime(f32 step) { orgl::AdvanceShaderTime(step); }

// The caller's array must hold kPatternShaderCount entries. Entries 0 to 7 come from the scene
// task and the rest from the slots. Empty places are passed on as null to keep the positions
// fixed, and no references are taken.
void CMapRenderer::GetPatternShaders(orgl::CShader* out[kPatternShaderCount]) const {
  u32 n = 0;
  for (u8 index : kPatternSceneShaders) out[n++] = m_sceneTask ? m_sceneTask->GetSceneShader(index) : nullptr;
  for (u8 slot : kPatternSlots) out[n++] = m_shaders[slot];
}

// The context points into the renderer and its scene, so it must not be kept past Terminate.
SMapDrawContext CMapRenderer::MakeDrawContext() {
  SMapDrawContext ctx;
  ctx.shaders = m_shaders;
  ctx.current = m_scene ? &m_scene->m_activeShader : nullptr;
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  // Follows shadowsEnabled alone; shadowsSuppressed does not change the blend mode.
  ctx.blendMode = settings && settings->shadowsEnabled ? kMapBlendShadowed : kMapBlendPlain;
  ctx.vectorBlock = m_blocks.vectorBlock.vectors;
  ctx.calmWater = &m_blocks.calmWater;
  ctx.streamWater = &m_blocks.streamWater;
  return ctx;
}

// Selects a state block when the shader's file has one at that index and it is not already
// current. A null shader, a missing file or an index past the count is ignored, so callers need
// not test first.
void PutMapStateBlock(orgl::CShader* shader, u32 kind, u32 index) {
  assert(kind == orgl::CShader::eSB_LIGHTING || kind == orgl::CShader::eSB_SOURCES);
  if (!shader || !shader->m_file || shader->m_file->GetStateBlockCount(kind) <= index ||
      shader->m_indices[kind] == index)
    return;
  (void)(kind == orgl::CShader::eSB_LIGHTING ? shader->SetStateBlock0(index) : shader->SetStateBlock3(index));
}

const SMapWeatherView& CMapRenderer::GetWeather() const { return GetMapWeather().GetView(); }

orgl::S_FLOAT_VECTOR4 CMapRenderer::GetMainLightDirection() const {
  const orgl::CSceneContext* lights = m_lightSets[kMainLights];
  // Without a directional light the host's default direction is used. Naming the base class calls
  // its version directly; a plain call would come back to this method.
  if (!lights || lights->LightCount(orgl::eLIGHT_DIRECTIONAL) == 0) return IMapSceneHost::GetMainLightDirection();
  return lights->Lights(orgl::eLIGHT_DIRECTIONAL)[0];
}

const SMapSceneBlock* CMapRenderer::GetPresetSceneBlock() const {
  // The sign is tested before the cast, since -1 would turn into a very large index. Without
  // presets or a valid selection the result is null, which callers must expect.
  const i32 current = g_mapPresetSelection.currentPreset;
  if (!m_presets || current < 0 || static_cast<u32>(current) >= kMapPresetCount) return nullptr;
  return &m_presets->sceneBlocks[current];
}

void CMapRenderer::ApplyWeatherChange() {
  // Read once, so that the selection and both refreshes work on the same set.
  const u32 set = GetAppearanceSet();
  if (g_pMapAppearance) g_pMapAppearance->Variant = 0;
  SelectMapPresetVariant(0, 0.0f, set);
  RefreshEnvironment(set);
  RefreshEnvironment(set);
}

// Keeps the two lowest bits, so the result is 0 to 3: a stored 5 gives 1. Without an appearance
// record it is 0.
u32 CMapRenderer::GetAppearanceSet() { return g_pMapAppearance ? g_pMapAppearance->Set & 3 : 0; }

void CMapRenderer::SetShaderColorBlock(orgl::CShader* shader) {
  if (!shader) return;
  // The ids skip 1 while the values are packed three floats apiece: floats 0 to 2 go to id 0, 3 to
  // 5 to id 2, 6 to 8 to id 3 and 9 to 11 to id 4. A refused constant is ignored and the rest are
  // still set.
  static constexpr u32 kIds[4] = {0, 2, 3, 4};
  for (u32 i = 0; i < 4; ++i)
    (void)shader->SetConstantById(kIds[i], orgl::eSPT_FLOAT3, 1, m_blocks.colorBlock.values + 3 * i);
}

// The leading :: reaches the free function of the same name; without it the name would find this
// method instead.
void CMapRenderer::SetReflectionTarget(orgl::CShader*, SMapWaterReflection* reflection, orgl::CDX11Texture* target) {
  ::SetReflectionTarget(reflection, target);
}

void CMapRenderer::RefreshEnvironment(u32 appearanceSet) {
  // Gathers the current presets, settings, camera and weather anew on each call, so a change in
  // them reaches m_blocks at the next refresh. The settings pointer may be null here.
  SMapEnvironmentInputs in;
  in.appearanceSet = appearanceSet;
  in.presets = m_presets.get();
  in.settings = g_pMapRenderSettings;
  in.camera = GetCamera();
  in.weather = GetWeather();
  RefreshMapEnvironment(in, &m_blocks);
  // The scene's water shaders read the records just refreshed.
  if (m_sceneTask) m_sceneTask->RefreshWaterShaders();
}
