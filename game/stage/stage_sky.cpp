/*
 * Builds the sky that surrounds each player's camera and owns its parts until Destroy. Create
 * makes one source plane, an optional particle atlas and an optional sprite layer for all views,
 * then a plane clone, a circle, a particle object and a display list for each view; it returns a
 * complete sky or null. Each frame UpdateView moves one view's parts to its camera and refills
 * that view's quad list, which DrawView later draws. Advance steps the shared sprite layer, so it
 * is called once a frame rather than once a view.
 */
#include "game/stage/stage_sky.h"

#include <new>

#include "engine/core/memory.h"
#include "engine/environment/cloud_layers.h"
#include "engine/environment/cloud_particles.h"
#include "engine/environment/sky_shaders.h"
#include "engine/environment/sky_sprite_layer.h"
#include "engine/shader/scene_environment.h"

namespace {

// The stage's cloud settings around a view at (x, z).
orgl::S_CLOUD_SETTINGS StageCloudSettings(f32 x, f32 z) { return {x, z, 60000.0f, 84852.6f, 60000.0f, 1.0f, 1.0f, 0}; }

// Null is skipped and a released pointer is cleared, which lets the destructor run on a sky that
// was only partly built.
template <class T>
void DropStageSkyRef(T*& held) {
  if (held) orgl::ReleaseResourceRef(held);
  held = nullptr;
}

}  // namespace

CStageSky* CStageSky::Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device,
                             const SStageSkyTextures& textures, orgl::IInputStream* spriteData, u32 viewCount) {
  allocator = orgl::EnvironmentAllocator(allocator);
  if (!allocator || viewCount < 1 || viewCount > kMaxViews) return nullptr;
  void* block = allocator->Alloc(sizeof(CStageSky), &orgl::kAllocInfoGame);
  if (!block) return nullptr;
  CStageSky* sky = new (block) CStageSky();
  // Set before any step that can fail, because Destroy frees the block through this pointer.
  sky->m_allocator = allocator;
  sky->m_viewCount = viewCount;
  // Half the plane's width: 16 * 4000 / 2 = 32000, so the source plane spans -32000 to 32000 on
  // both axes.
  const f32 half = kPlaneCells * kCellSize * 0.5f;
  const orgl::S_CLOUD_PLANE_DESC plane = {kPlaneCells, kPlaneCells, 2, 80000.0f, -half, -half, kCellSize, kCellSize};
  sky->m_plane = orgl::CCloudPlane::Create(plane, textures.plane, device, allocator);
  if (textures.particles) sky->m_atlas = orgl::CCloudParticleTexture::Create(textures.particles, 2, 2, allocator);
  // A null particle texture is accepted and leaves the atlas null; a texture whose atlas can't be
  // made fails the whole sky.
  bool ok = sky->m_plane && (!textures.particles || sky->m_atlas);
  if (ok && spriteData) {
    sky->m_sprites = orgl::CreateSkySpriteLayer(spriteData, textures.sprites, device, allocator);
    ok = sky->m_sprites != nullptr;
  }
  const orgl::S_CLOUD_SETTINGS settings = StageCloudSettings(0.0f, 0.0f);
  for (u32 v = 0; ok && v < viewCount; ++v) {
    SView& view = sky->m_views[v];
    view.plane = sky->m_plane->Clone();
    view.circle = orgl::CCloudCircle::Create({360, 1, 64000.0f, 15000.0f}, textures.circle, device, allocator);
    view.clouds = orgl::CCloudParticleObject::Create(allocator, kParticles, sky->m_atlas);
    view.list = orgl::CCloudDisplayList::Create(allocator, 3);
    ok = view.plane && view.circle && view.clouds && view.list && view.list->CreateBuffers(device, kQuads, 1);
    if (!ok) break;
    view.clouds->Configure(40000.0f, settings);
    // The fraction is still its default 1 here, since no caller can reach the field before Create
    // returns.
    view.clouds->Respawn(sky->m_visibleFraction, &settings);
  }
  if (!ok) {
    Destroy(sky);
    return nullptr;
  }
  return sky;
}

CStageSky::~CStageSky() {
  for (SView& view : m_views) {
    DropStageSkyRef(view.plane);
    DropStageSkyRef(view.circle);
    DropStageSkyRef(view.clouds);
    DropStageSkyRef(view.list);
  }
  DropStageSkyRef(m_plane);
  DropStageSkyRef(m_atlas);
  if (m_sprites) orgl::ReleaseSkySpriteLayer(m_sprites);
}

void CStageSky::Destroy(CStageSky* sky) {
  if (!sky) return;
  // Read first, as the members are gone once the destructor has run.
  orgl::IMemoryAllocator* allocator = sky->m_allocator;
  sky->~CStageSky();
  allocator->Free(sky);
}

void CStageSky::Advance(f32 step) {
  if (m_sprites) orgl::AdvanceSkySpriteLayer(m_sprites, step * m_skySpeed);
}

void CStageSky::UpdateView(u32 view, const orgl::S_CAMERA& camera, f32 step) {
  if (view >= m_viewCount) return;
  SView& v = m_views[view];
  const f32 x = camera.eye.x, z = camera.eye.z;
  // The origin is the plane's corner, half a width before the camera: with 16 columns of 4000 and
  // the eye at x = 1000 it becomes 1000 - 32000 = -31000.
  const f32 half = static_cast<f32>(v.plane->GetColumns()) * v.plane->m_cellX * 0.5f;
  v.plane->m_originX = x - half;
  v.plane->m_originZ = z - half;
  v.plane->Update(step);
  v.circle->m_centre = {x, camera.eye.y, z, 1.0f};
  v.circle->Update(step);
  const orgl::S_CLOUD_SETTINGS settings = StageCloudSettings(x, z);
  // Just the centre follows the camera; the remaining settings keep the values they had.
  v.clouds->m_settings.centreX = settings.centreX;
  v.clouds->m_settings.centreZ = settings.centreZ;
  v.clouds->Update(step);
  if (v.list->Begin(&camera)) {
    v.list->AddParticles(v.clouds);
    v.list->End();
  }
}

void CStageSky::DrawView(u32 view, const SStageSkyShaders& shaders) const {
  if (view >= m_viewCount) return;
  const SView& v = m_views[view];
  // A pass is finished only when it was started, so a shader that can't start costs its own part
  // of the sky and the later parts are still drawn.
  if (shaders.grid && orgl::StartShaderPass(shaders.grid)) {
    shaders.grid->DrawGrid(v.plane);
    orgl::FinishShaderPass(shaders.grid);
  }
  if (shaders.circle && orgl::StartShaderPass(shaders.circle)) {
    shaders.circle->DrawCircle(v.circle);
    orgl::FinishShaderPass(shaders.circle);
  }
  if (shaders.particles && shaders.particles->BeginDraw()) {
    shaders.particles->DrawDisplayList(v.list);
    orgl::FinishShaderPass(shaders.particles);
  }
  if (shaders.sprites && m_sprites && orgl::BeginPointSprites(shaders.sprites)) {
    shaders.sprites->DrawSkyLayer(m_sprites);
    orgl::EndPointSprites(shaders.sprites);
  }
}
