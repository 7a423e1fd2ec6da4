/*
 * Loads the sky data shared by a stage, borrows render targets from a pool, and builds and
 * advances one player's cameras and cloud objects on top of them. The stage's clouds must be
 * loaded before a player environment is created, because its cloud plane is cloned from the
 * stage's. Targets travel from the pool to the stage, which holds references, and then to the
 * players as bare pointers, so players must drop them before the stage gives them back. Per frame,
 * SetFrame refreshes the shared pointers and cameras that UpdateClouds then works with.
 */
#include "game/stage/stage_environment.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/environment/cloud_layers.h"
#include "engine/environment/cloud_particles.h"
#include "engine/environment/sky_sprite_layer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/model_data.h"
#include "engine/scene/scene.h"
#include "engine/shader/sampler_words.h"
#include "game/data/game_data_files.h"
#include "game/stage/stage_cloud_inputs.h"
#include "game/stage/stage_sky.h"

namespace {

// A sky model scale whose magnitude is not above this counts as having no sky model.
constexpr f32 kEnvTinyLength = 1.1920929e-5f;
constexpr f32 kEnvCloudDome = 80000.0f;
constexpr u32 kEnvCloudLayers = 2;
constexpr u32 kEnvAtlasCells = 2;
constexpr f32 kEnvParticleBaseSize = 40000.0f;
constexpr u32 kEnvParticleRenderWord = 4131;

// Drops one reference and nulls the caller's pointer, so running it again on the same field does
// nothing.
template <class T>
void EnvDropEnvironmentResource(T*& held) {
  if (held) orgl::ReleaseResourceRef(held);
  held = nullptr;
}

// Loading and freeing both resolve the source here, so a block returns to the heap it came from as
// long as both calls get the same load record.
IGameDataFileSource* EnvSourceOf(const SStageEnvironmentLoad& load) {
  return load.source ? load.source : GetGameDataFileSource();
}

orgl::CDX11GraphicsDevice* EnvDeviceOf(const SStageEnvironmentLoad& load) {
  return load.device ? load.device : orgl::GetGraphicsDevice();
}

}  // namespace

// ---- stage environment ---------------------------------------------------------------------------------

CStageEnvironment* CStageEnvironment::Create(orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  void* block = allocator->AllocZeroed(sizeof(CStageEnvironment), &orgl::kAllocInfoGame);
  if (!block) return nullptr;
  auto* environment = new (block) CStageEnvironment();
  // Kept because Destroy has no other way to reach the allocator that must take the block back.
  environment->m_allocator = allocator;
  return environment;
}

void CStageEnvironment::Destroy(CStageEnvironment* environment) {
  if (!environment) return;
  // Read before the destructor runs, since the member may not be used once the object's lifetime
  // has ended.
  orgl::IMemoryAllocator* allocator = environment->m_allocator;
  environment->~CStageEnvironment();
  allocator->Free(environment);
}

// Targets go back to the pool remembered by AcquireTargets, so that pool must still exist if the
// stage dies while holding some.
CStageEnvironment::~CStageEnvironment() {
  ReleaseTargets();
  EnvDropEnvironmentResource(m_particleTexture);
  EnvDropEnvironmentResource(m_cloudTextures);
  EnvDropEnvironmentResource(m_cloudSource);
  // The river surface is released through its own function rather than by a resource reference.
  if (m_riverSurface) orgl::ReleaseSkySpriteLayer(m_riverSurface);
  m_riverSurface = nullptr;
  EnvDropEnvironmentResource(m_skyTextures);
  EnvDropEnvironmentResource(m_skyModel);
}

// On success the caller owns the block and must hand it to FreeFile with the same load record. On
// every failure the result is null, and the size stays 0 unless the source itself wrote one.
void* CStageEnvironment::LoadFile(u32 fileId, const SStageEnvironmentLoad& load, u32* size) const {
  *size = 0;
  IGameDataFileSource* source = EnvSourceOf(load);
  if (fileId == kStageNoFile || !source) return nullptr;
  void* block = source->LoadLinkDataFile(fileId, nullptr, size, source->IsLinkDataFileCompressed(fileId));
  // A block of zero length is freed at once and reported as missing, so callers need to test only
  // the pointer.
  if (block && *size == 0) {
    FreeFile(block, load);
    return nullptr;
  }
  return block;
}

void CStageEnvironment::FreeFile(void* block, const SStageEnvironmentLoad& load) const {
  if (IGameDataFileSource* source = EnvSourceOf(load); block && source) source->GetFileHeap()->Free(block);
}

bool CStageEnvironment::LoadClouds(u32 fileId, const SStageEnvironmentLoad& load) {
  // A second load would overwrite the held pointers and lose their references.
  assert(!m_cloudSource && "clouds load once");
  // Half the plane's width: 16 cells of 4000 give 32000, so the plane runs from -32000 to 32000 on
  // both axes, centred on the origin.
  const f32 half = CStageSky::kPlaneCells * CStageSky::kCellSize * 0.5f;
  const orgl::S_CLOUD_PLANE_DESC desc = {CStageSky::kPlaneCells, CStageSky::kPlaneCells, kEnvCloudLayers, kEnvCloudDome,
                                         -half, -half, CStageSky::kCellSize, CStageSky::kCellSize};
  orgl::CDX11GraphicsDevice* device = EnvDeviceOf(load);
  u32 size = 0;
  void* bytes = LoadFile(fileId, load, &size);
  if (bytes) {
    m_cloudTextures = orgl::LoadTextureSetFromMemory(device, bytes, size, 0);
    FreeFile(bytes, load);
  }
  // The plane's layers sample the cloud file's first texture; without the
  // file the plane has none and draws nothing.
  orgl::CDX11Texture* texture =
      m_cloudTextures && device ? device->CreateTextureOverBinding(m_cloudTextures->GetSlot(0)) : nullptr;
  // Made even without a texture, because a player's Setup fails when there is no cloud source to
  // clone.
  m_cloudSource = orgl::CCloudPlane::Create(desc, texture, device, m_allocator);
  if (texture) orgl::ReleaseResourceRef(texture);  // the plane holds its own
  if (!m_cloudSource) return false;
  // The block is already freed by now; the pointer only tells whether there was a file.
  if (!bytes) return true;  // no particles
  // The file existed but did not parse as a texture set. The plane made above stays held until the
  // destructor.
  if (!m_cloudTextures) return false;
  m_particleTexture = orgl::CCloudParticleTexture::CreateFromSet(m_cloudTextures, 0, kEnvAtlasCells, kEnvAtlasCells,
                                                                 m_allocator);
  return m_particleTexture != nullptr;
}

bool CStageEnvironment::LoadRiverSurface(u32 fileId, const SStageEnvironmentLoad& load) {
  if (fileId == kStageNoFile) return true;
  u32 size = 0;
  void* bytes = LoadFile(fileId, load, &size);
  if (!bytes) return false;
  orgl::CByteArrayInputStream stream;
  const bool opened = stream.Open(bytes, 0, size);
  if (opened) m_riverSurface = orgl::CreateSkySpriteLayer(&stream, nullptr, EnvDeviceOf(load), m_allocator);
  // The stream reads straight from the loaded block, so it is closed before the block is freed.
  stream.Close();
  FreeFile(bytes, load);
  return m_riverSurface != nullptr;
}

bool CStageEnvironment::LoadSkyModel(u32 fileId, const SStageEnvironmentLoad& load) {
  if (fileId == kStageNoFile) return true;
  u32 size = 0;
  void* bytes = LoadFile(fileId, load, &size);
  if (!bytes) return false;
  orgl::CByteArrayInputStream stream;
  if (stream.Open(bytes, 0, size)) m_skyModel = orgl::CModelData::Load(&stream, EnvDeviceOf(load), m_allocator);
  stream.Close();
  FreeFile(bytes, load);
  // Covers both a stream that did not open and data that did not parse, since either leaves the
  // pointer null.
  if (!m_skyModel) return false;
  // Meshes the scene cannot resolve keep slot -1 and are skipped when drawn.
  if (load.scene) (void)load.scene->ResolveModelParameterSlots(m_skyModel, false);
  return true;
}

bool CStageEnvironment::LoadSkyTextures(u32 fileId, const SStageEnvironmentLoad& load) {
  if (fileId == kStageNoFile) return true;
  u32 size = 0;
  void* bytes = LoadFile(fileId, load, &size);
  if (!bytes) return false;
  m_skyTextures = orgl::LoadTextureSetFromMemory(EnvDeviceOf(load), bytes, size, 0);
  FreeFile(bytes, load);
  return m_skyTextures != nullptr;
}

// Stops at the first loader that fails; whatever the earlier ones loaded stays held until the
// stage is destroyed.
bool CStageEnvironment::LoadAll(const SStageEnvironmentLoad& load) {
  return LoadClouds(kStageCloudFile, load) && LoadRiverSurface(kStageRiverSurfaceFile, load) &&
         LoadSkyModel(kStageSkyModelFile, load) && LoadSkyTextures(kStageSkyTextureFile, load);
}

bool CStageEnvironment::AcquireTargets(IRenderTargetPool* pool) {
  if (!pool) return false;
  assert((!m_pool || m_pool == pool) && "targets come from one pool");
  // Remembered before the first borrow, so after a partial failure ReleaseTargets still knows
  // where to return what was taken.
  m_pool = pool;
  for (u32 i = 0; i < kTargets; ++i) {
    // Entries already held are skipped, so calling again after a failure goes on with the missing
    // ones and borrows nothing twice.
    if (kTargetIds[i] == kStageNoFile || m_targets[i]) continue;
    auto* target = static_cast<orgl::CDX11Texture*>(pool->Acquire(kTargetIds[i]));
    if (!target) return false;
    // Wrapped addressing, linear magnification and minification, mips kept.
    orgl::S_TEXTURE_BINDING& binding = target->m_binding;
    // Keeps bits 4 to 9 of the word, clears the rest and sets bits 10 and 12: 0x2A5F becomes
    // 0x250, then 0x1650. Applying it again changes nothing, so a target borrowed repeatedly keeps
    // the same word.
    const u32 word = (orgl::FirstSamplerWord(binding.samplerKey) & 0x3F0) | 0x1400;
    binding.samplerKey = orgl::WithFirstSamplerWord(binding.samplerKey, word);
    // This reference is separate from the pool's loan; ReleaseTargets has to undo both.
    orgl::AddResourceRef(target);
    m_targets[i] = target;
  }
  return true;
}

void CStageEnvironment::ReleaseTargets(IRenderTargetPool* pool) {
  if (!pool) pool = m_pool;
  // Cleared so that the next AcquireTargets may use a different pool without tripping its
  // assertion.
  m_pool = nullptr;
  for (orgl::CDX11Texture*& target : m_targets) {
    if (!target) continue;
    // Returned to the pool while the stage's own reference still keeps the texture alive; that
    // reference goes afterwards.
    if (pool) pool->Release(target);
    orgl::ReleaseResourceRef(target);
    target = nullptr;
  }
}

bool RebindPlayerCaptures(CStageEnvironment* stage, IRenderTargetPool* pool,
                          CStagePlayerEnvironment* const players[2]) {
  // On failure the players are left untouched, and targets borrowed before the failure stay with
  // the stage.
  if (!stage || !stage->AcquireTargets(pool)) return false;
  for (u32 i = 0; i < 2; ++i) {
    if (!players || !players[i]) continue;
    players[i]->TakeTargets(stage);
    // TakeTargets leaves the capture-done flag alone, so it has to be cleared separately for the
    // capture to be made again.
    players[i]->ResetCapture();
  }
  return true;
}

void ResetPlayerCaptures(CStageEnvironment* stage, IRenderTargetPool* pool,
                         CStagePlayerEnvironment* const players[2]) {
  // Players go first because they hold the targets without references, and their pointers could
  // dangle once the stage releases them.
  for (u32 i = 0; i < 2; ++i)
    if (players && players[i]) players[i]->ClearTargets();
  if (stage) stage->ReleaseTargets(pool);
}

// ---- player environment ---------------------------------------------------------------------------

CStagePlayerEnvironment* CStagePlayerEnvironment::Create(orgl::IMemoryAllocator* allocator,
                                                         const CStageEnvironment* stage,
                                                         orgl::CDX11GraphicsDevice* device) {
  if (!allocator || !stage) return nullptr;
  void* block = allocator->Alloc(sizeof(CStagePlayerEnvironment), &orgl::kAllocInfoGame);
  if (!block) return nullptr;
  auto* environment = new (block) CStagePlayerEnvironment();
  // Set before Setup, which allocates the cloud objects through it, and before Destroy, which
  // frees through it.
  environment->m_allocator = allocator;
  if (!environment->Setup(stage, device)) {
    // Works on a half-built object: cloud pointers not yet filled are null and are skipped by the
    // destructor.
    Destroy(environment);
    return nullptr;
  }
  return environment;
}

void CStagePlayerEnvironment::Destroy(CStagePlayerEnvironment* environment) {
  if (!environment) return;
  orgl::IMemoryAllocator* allocator = environment->m_allocator;
  environment->~CStagePlayerEnvironment();
  allocator->Free(environment);
}

CStagePlayerEnvironment::~CStagePlayerEnvironment() {
  ClearTargets();
  EnvDropEnvironmentResource(m_list);
  EnvDropEnvironmentResource(m_particles);
  EnvDropEnvironmentResource(m_circle);
  EnvDropEnvironmentResource(m_plane);
  EnvDropEnvironmentResource(m_particleTexture);
}

bool CStagePlayerEnvironment::Setup(const CStageEnvironment* stage, orgl::CDX11GraphicsDevice* device) {
  // 1. Sky camera and the far camera.
  m_skyCamera.SetupAndUpdate({0, 0, 0, 1}, {0, 0, 100, 1}, *orgl::CCamera::GetDefaultUpVector(), 0.0f, 0.7853982f,
                             64.0f, 250000.0f, 1.7777778f, 1.0f);
  // Both cameras keep these defaults until the first SetFrame overwrites their records.
  m_farCamera = m_skyCamera;
  m_farCamera.Update(true, true);
  // 2. Rows, angles and the cloud defaults.
  m_viewRows = orgl::kIdentityMatrix;
  m_skyModelTransform = orgl::kIdentityMatrix;
  m_planeProjection = orgl::kIdentityMatrix;
  m_angles[0] = 30.0f;
  m_angles[1] = 15.0f;
  m_params = SStageCloudParams{};
  // 3-6. The player's cloud objects.
  if (!stage->GetCloudSource()) return false;
  // A clone gives the player a plane whose origin, height and layer scales can change without
  // touching the stage's.
  m_plane = stage->GetCloudSource()->Clone();
  if (!m_plane) return false;
  // The circle draws the stage's cloud texture set, held for the creation only.
  orgl::CDX11TexContext* clouds = stage->GetCloudTextures();
  if (clouds) orgl::AddResourceRef(clouds);
  m_circle = orgl::CCloudCircle::Create({360, 1, 64000.0f, 15000.0f}, clouds, device, m_allocator);
  if (clouds) orgl::ReleaseResourceRef(clouds);
  if (!m_circle) return false;
  m_particles = orgl::CCloudParticleObject::Create(m_allocator, CStageSky::kParticles, stage->GetParticleTexture());
  if (!m_particles) return false;
  const orgl::S_CLOUD_SETTINGS settings = {0.0f, 0.0f, 60000.0f, 84852.6f, 60000.0f, 1.0f, 1.0f, 0.0f};
  m_particles->Configure(kEnvParticleBaseSize, settings);
  // Configure comes first, and the respawn gets the same settings, so the particles start from one
  // consistent set of values.
  m_particles->RespawnAll(&settings);
  m_particles->m_renderWord = kEnvParticleRenderWord;
  m_list = orgl::CCloudDisplayList::Create(m_allocator, 3);
  if (!m_list) return false;
  if (!m_list->CreateBuffers(device, CStageSky::kQuads, 1)) return false;
  // 7. Targets and the particle atlas.
  TakeTargets(stage);
  // Unlike the targets, this texture gets a reference of its own, dropped in the destructor. It is
  // null when the stage had no cloud file.
  m_particleTexture = stage->GetParticleTexture();
  if (m_particleTexture) orgl::AddResourceRef(m_particleTexture);
  return true;
}

namespace {

// A size clamped and held, with the factor it scales rescaled by new / old.
void RescaleBySize(f32 size, f32* held, f32* factor) {
  *factor *= CloudSizeRatio(size, *held);
  *held = ClampCloudSize(size);
}

}  // namespace

void CStagePlayerEnvironment::UpdateClouds(f32 step) {
  const SStageCloudParams& p = m_params;
  // The surface belongs to the stage and is null until SetFrame has fetched one.
  if (m_riverSurface) orgl::AdvanceSkySpriteLayer(m_riverSurface, step * p.skySpeed);
  if (orgl::CCloudPlane* plane = m_plane) {
    for (u32 k = 0; k < 2; ++k) {
      // The factor is scaled by the change, not recomputed: going from size 1 to 2 doubles it,
      // staying at 2 leaves it, and returning to 1 halves it. The held size must therefore change
      // only together with its factor.
      RescaleBySize(p.planeSizes[k], &m_planeSizes[k], &plane->m_detailFactors[k]);
      // Outside mode 1 the secondary layer keeps no size of its own.
      const f32 secondary = p.planeMode == 1 ? p.planeSecondarySizes[k] : kStageCloudMinSize;
      // Entries 2 and 3 belong to the secondary layer. Leaving mode 1 shrinks their factors by the
      // ratio to the minimum size, and coming back to the same size undoes that apart from
      // rounding.
      RescaleBySize(secondary, &m_planeSizes[2 + k], &plane->m_detailFactors[2 + k]);
    }
    // Alpha stays the plane's own; the w of the colour parameter is ignored.
    plane->m_colour = {p.planeColour.x, p.planeColour.y, p.planeColour.z, plane->m_colour.w};
    plane->m_noiseScale = 0.3f;
    plane->m_attenuationScale = 0.7f;
    for (u32 k = 0; k < 4; ++k) plane->m_trace[k] = p.planeTrace[k];
    const f32 extentX = static_cast<f32>(plane->GetColumns()) * plane->m_cellX;
    const f32 extentZ = static_cast<f32>(plane->GetRows()) * plane->m_cellZ;
    // Centres the plane on the cloud centre: 16 cells of 4000 span 64000, so a centre at x = 10000
    // puts the origin at -22000.
    plane->m_originX = p.centre.x - extentX * 0.5f;
    plane->m_originZ = p.centre.z - extentZ * 0.5f;
    plane->SetHeight(p.centre.y + p.planeHeight);
    // Guards the divisions below; a plane without extent keeps its former layer scales.
    if (extentX > 0.0f && extentZ > 0.0f) {
      // Uses the clamped sizes just stored, not the raw parameters, so the rescaling loop has to
      // run first.
      plane->m_layers[0].scaleU = p.planeScales[0] / extentX * m_planeSizes[0];
      plane->m_layers[0].scaleV = p.planeScales[1] / extentZ * m_planeSizes[1];
      // The secondary layer has fixed scales in place of planeScales: over an extent of 64000 at
      // size 1 they give 0.015625 and 0.0078125.
      plane->m_layers[1].scaleU = 1000.0f / extentX * m_planeSizes[2];
      plane->m_layers[1].scaleV = 500.0f / extentZ * m_planeSizes[3];
    }
    plane->Update(step);
  }
  if (orgl::CCloudCircle* circle = m_circle) {
    circle->m_colour = p.circleColour;
    circle->m_bottomColour = p.circleBottomColour;
    RescaleBySize(p.circleScales[0], &m_circleSizes[0], &circle->m_scaleU);
    RescaleBySize(p.circleScales[1], &m_circleSizes[1], &circle->m_scaleV);
    // Depends on the clamped size stored two lines up, so it must follow the rescaling.
    circle->m_offsetU = CloudAngleTurns(p.circleAngle, m_circleSizes[0]);
    circle->m_speedU = CloudRateRatio(p.circleValue, p.circleRate);
    for (u32 k = 0; k < 4; ++k) circle->m_threshold[k] = p.circleLimits[k];
    // The limits were copied raw, so they are ordered and brought into [0, 1] before the circle is
    // updated.
    ClampCloudLimits(circle->m_threshold);
    circle->m_shadingMix = ClampCloudAmount(p.circleAmount);
    // circleHeight is used as the absolute y, whereas planeHeight is added to the centre's y.
    circle->m_centre = {p.centre.x, p.circleHeight, p.centre.z, 1.0f};
    circle->m_scatteringAttenuation = p.circleDensity;
    circle->Update(step);
  }
  orgl::CCloudParticleObject* particles = m_particles;
  // Leaves before the particles advance or the list is rebuilt, so both keep their last state. The
  // visible count is read only for this test; the active count is also passed on below.
  if (!particles || !m_list || !p.particleSwitch || p.particleCounts[0] == 0 || p.particleCounts[1] == 0) return;
  particles->m_brightness = static_cast<f32>(ClampCloudLevel(p.particleLevel));
  particles->m_settings.centreX = p.centre.x;
  particles->m_settings.centreZ = p.centre.z;
  // The rate now; the settings' time keeps it when the particles respawn.
  particles->m_settings.fadeTime = ClampCloudSize(p.particleFadeTime);
  // The rate is 1 / (time x 30), so a time of 2 gives 1/60. Clamping the time first keeps a zero
  // from being divided by.
  particles->SetFadeRate(CloudParticleRate(particles->m_settings.fadeTime));
  particles->m_windX = p.particleWind[0];
  particles->m_windZ = p.particleWind[1];
  (void)particles->SetActiveCount(ClampCloudParticleCount(p.particleCounts[0], particles->GetCapacity()));
  particles->Update(step);
  // A list that refuses the batch keeps what it last closed.
  if (m_list->Begin(&m_skyCamera)) {
    m_list->AddParticles(particles);
    (void)m_list->End();
  }
}

void CStagePlayerEnvironment::TakeTargets(const CStageEnvironment* stage) {
  // No references are taken; the stage must keep its targets until ClearTargets. Entry 5 comes out
  // null, as the stage borrows nothing for it.
  for (u32 i = 0; i < kTargets; ++i) m_targets[i] = stage ? stage->GetTarget(i) : nullptr;
  m_targetSetupPending = 1;
  m_cloudMapPending = 1;
  m_switches &= ~kCapture;
}

void CStagePlayerEnvironment::ClearTargets() {
  // Nothing is released here, because the references belong to the stage.
  for (orgl::CDX11Texture*& target : m_targets) target = nullptr;
  m_targetSetupPending = 0;
  m_cloudMapPending = 0;
  m_captureDone = 0;
  m_switches &= ~kCapture;
}

void CStagePlayerEnvironment::SetFrame(const CStageEnvironment* stage, const orgl::S_CAMERA& camera) {
  // A null stage keeps the shared pointers of the last call, while the placement and the cameras
  // are still refreshed.
  if (stage) {
    m_riverSurface = stage->GetRiverSurface();
    m_skyModel = stage->GetSkyModel();
    m_skyTextures = stage->GetSkyTextures();
  }
  const f32 s = m_params.skyModelScale;
  m_skyModelTransform = orgl::kIdentityMatrix;
  // The model follows the eye, so moving never brings the viewer closer to it. With scale 1000,
  // offset y 0.5 and eye y 200 it sits at y 700. The matrix holds this translation only, not the
  // scale itself.
  m_skyModelTransform.m[3][0] = camera.eye.x + s * m_params.skyModelOffset.x;
  m_skyModelTransform.m[3][1] = camera.eye.y + s * m_params.skyModelOffset.y;
  m_skyModelTransform.m[3][2] = camera.eye.z + s * m_params.skyModelOffset.z;
  // Assigning through the base replaces just the camera record, so Update has to follow for the
  // rest of the camera to match it.
  static_cast<orgl::S_CAMERA&>(m_skyCamera) = camera;
  m_skyCamera.Update(true, true);
  static_cast<orgl::S_CAMERA&>(m_farCamera) = camera;
  // Pushes the far distance out when the sky model needs it: scale 250000 against a far distance
  // of 200000 gives 300000, while scale 0 keeps the view's own.
  m_farCamera.SetClipRange(camera.nearZ, std::max(s * 1.2f, camera.farZ));
  m_farCamera.Update(true, true);
}

bool CStagePlayerEnvironment::HasSkyModel() const {
  // The magnitude is tested, so a negative scale still counts; the default scale of 0 means no
  // model.
  return m_skyModel && std::fabs(m_params.skyModelScale) > kEnvTinyLength;
}

// ---- orthographic projection ---------------------------------------------------------------------------

void BuildOrthoProjection(orgl::S_FLOAT_MATRIX44* out, f32 width, f32 height, f32 a, f32 b, u32 flags, f32 c) {
  *out = {};
  out->m[0][0] = 2.0f / width;
  out->m[1][1] = 2.0f / height;
  // a and b must differ, and width and height must not be zero, since all of them end up as
  // divisors.
  const f32 d = a - b;
  if (flags & kOrthoLinearDepth) {
    // Maps z = -a to 0 and z = -b to 1. With a = 100 and b = 500 the entries are -0.0025 and
    // -0.25, so z = -500 gives 1.25 - 0.25 = 1.
    out->m[2][2] = 1.0f / d;
    out->m[3][2] = a / d;
  } else {
    // Here z = -b still gives 1 but z = -a gives -a / b: with 100 and 500 the entries are -0.003
    // and -0.5, so z = -100 gives 0.3 - 0.5 = -0.2. b must not be zero.
    out->m[2][2] = (a + b) / (d * b);
    out->m[3][2] = 2.0f * a * b / (d * b);
  }
  // This is the w of every transformed point, so c = 2 stores 0.5 and doubles x, y and depth after
  // the divide by w. c must not be zero.
  out->m[3][3] = c == 1.0f ? 1.0f : 1.0f / c;
}
