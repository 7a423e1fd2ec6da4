/*
 * Builds a cloud plane and its shader from game data files, then each frame writes wind, colour
 * and position into the plane before advancing it. The loaders drop the old object before making
 * the new one, so a failure after that point leaves a null pointer. The per-frame methods test for
 * null, which lets the map run on without clouds. The scroll speeds depend on the layer scales
 * that LoadPlane sets, so a new plane needs UpdateScroll before its speeds follow the wind again.
 */
#include "game/render/warmap/map_cloud_layer.h"

#include <cmath>

#include "engine/core/stream.h"
#include "engine/core/system.h"
#include "engine/environment/sky_shaders.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/texture_set.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_file.h"
#include "game/data/game_data_files.h"

namespace {

// In radians, as std::cos expects.
constexpr f32 kCloudWindAngle = 0.5235988f;  // the wind blows 30 degrees off the x axis
constexpr u32 kCloudCullMode = 2;

// Takes the pointer by reference so that the owner's field becomes null and a second call does
// nothing.
template <class T>
void DropCloudRef(T*& r) {
  if (r) orgl::ReleaseResourceRef(r);
  r = nullptr;
}

}  // namespace

u32 CMapCloudLayer::TextureFileOf(u32 set) {
  constexpr u32 kFiles[4] = {15929, 15929, 15928, 15928};
  return set < 4 ? kFiles[set] : 0;
}

// The result of Load is dropped on purpose: the layer counts as enabled even when nothing loaded,
// and Draw checks both pointers.
void CMapCloudLayer::Reset() {
  (void)Load();
  enabled = 1;
}

bool CMapCloudLayer::Load() {
  // The shader is tried only once the plane exists; if it fails, Release drops the plane too, so
  // the layer never keeps just one of them after Load.
  if (LoadPlane(0) && LoadShader()) return true;
  Release();
  return false;
}

bool CMapCloudLayer::LoadPlane(u32 set) {
  const u32 fileId = TextureFileOf(set);
  if (fileId == 0) return false;
  // Comes after the id check, so an unknown set keeps the present plane, while a failure from here
  // on leaves none.
  DropCloudRef(plane);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return false;
  CDataFile file;
  if (!file.LoadToFileHeap(fileId)) return false;
  orgl::CDX11TexContext* textures = orgl::LoadTextureSetFromMemory(device, file.GetData(), file.GetSize(), 0);
  // Freed before the result is tested, so the failure path gives the memory back as well.
  file.Free();
  if (!textures) return false;
  // The plane takes a texture object: one over the file's first texture.
  orgl::CDX11Texture* texture = device->CreateTextureOverBinding(textures->GetSlot(0));
  orgl::ReleaseResourceRef(textures);
  if (!texture) return false;
  plane = orgl::CCloudPlane::Create(kMapCloudPlaneDesc, texture, device, GetGameDataMainHeap());
  orgl::ReleaseResourceRef(texture);  // the plane holds its own
  if (!plane) return false;
  // New scales with the same scroll over the world: scale times speed kept.
  for (u32 l = 0; l < 2; ++l) {
    orgl::S_CLOUD_LAYER& layer = plane->m_layers[l];
    const f32 s = kMapCloudLayerScales[l];
    // Speed over scale stays constant: scale 4 with speed 0.1 becomes scale 2 with speed 0.05. The
    // speeds must change before the scales are overwritten, and a zero scale leaves its speed
    // alone.
    if (layer.scaleU != 0.0f) layer.speedU *= s / layer.scaleU;
    if (layer.scaleV != 0.0f) layer.speedV *= s / layer.scaleV;
    layer.scaleU = layer.scaleV = s;
  }
  return true;
}

bool CMapCloudLayer::LoadShader() {
  DropCloudRef(shader);
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  CDataFile file;
  if (!device || !file.LoadToFileHeap(kMapCloudShaderFile)) return false;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  orgl::CByteArrayInputStream stream;
  orgl::CShaderFile* shaderFile = nullptr;
  if (stream.Open(file.GetData(), 0, file.GetSize())) {
    orgl::IMemoryAllocator* temporary =
        orgl::g_pSystem ? static_cast<orgl::IMemoryAllocator*>(orgl::g_pSystem->GetDeviceHeap()) : heap;
    shaderFile = orgl::CShaderFile::Load(&stream, heap, temporary);
    stream.Close();
  }
  file.Free();
  if (!shaderFile) return false;
  // The cast below relies on this tag check; a file of another kind is released and refused.
  if (shaderFile->GetStoredMagic() != orgl::FourCC("_S2G")) {
    orgl::ReleaseOwnedResource(shaderFile);
    return false;
  }
  shader = static_cast<orgl::CGridSurfaceShader*>(
      orgl::CreateShader<orgl::CGridSurfaceShader>(device, shaderFile, 0, nullptr, heap, true));
  return shader != nullptr;
}

void CMapCloudLayer::Release() {
  DropCloudRef(plane);
  if (shader) orgl::ReleaseOwnedResource(shader);
  shader = nullptr;
}

// Only the plane changes; the shader stays, as it does not depend on the set.
void CMapCloudLayer::ReloadForAppearance(u32 set) { (void)LoadPlane(set); }

void CMapCloudLayer::UpdateScroll() {
  if (!plane) return;
  // With wind 0.3, c is about 0.26. Over a plane 32 * 250 = 8000 wide, layer 0 at scale 2 gets
  // 0.26 / 8000 * 2 = 0.000065; layer 1 takes half the wind at scale 16 and so scrolls four times
  // as fast in texture units.
  const f32 c = std::cos(kCloudWindAngle) * windSpeed;
  const f32 w = static_cast<f32>(plane->GetColumns()) * plane->m_cellX;
  const f32 d = static_cast<f32>(plane->GetRows()) * plane->m_cellZ;
  orgl::S_CLOUD_LAYER* layers = plane->m_layers;
  // Along x only: the v speeds are 0 over the depth.
  layers[0].speedU = w != 0.0f ? c / w * layers[0].scaleU : 0.0f;
  layers[0].speedV = d != 0.0f ? 0.0f / d * layers[0].scaleV : 0.0f;
  layers[1].speedU = w != 0.0f ? 0.5f * c / w * layers[1].scaleU : 0.0f;
  layers[1].speedV = 0.0f;
}

void CMapCloudLayer::UpdatePlacement(const CMapBlockGrid& grid0) {
  if (!plane) return;
  plane->m_fadeTarget = coverage;
  // A straight blend from colourA at coverage 0 to colourB at 1; w keeps the plane's own value.
  plane->m_colour = {colourA.x + (colourB.x - colourA.x) * coverage, colourA.y + (colourB.y - colourA.y) * coverage,
                     colourA.z + (colourB.z - colourA.z) * coverage, plane->m_colour.w};
  const f32 w = static_cast<f32>(plane->GetColumns()) * plane->m_cellX;
  const f32 d = static_cast<f32>(plane->GetRows()) * plane->m_cellZ;
  // Half the grid's extent less half the plane's puts the two centres together. The grid's own
  // origin takes no part.
  plane->m_originX = static_cast<f32>(grid0.samplesX) * grid0.spacingX * 0.5f - w * 0.5f;
  plane->m_originZ = static_cast<f32>(grid0.samplesZ) * grid0.spacingZ * 0.5f - d * 0.5f;
  plane->SetHeight(height);
}

void CMapCloudLayer::Update(f32 dt, const CMapBlockGrid& grid0) {
  if (!plane) return;
  // Speeds and placement go in first so that the plane's step uses this frame's values.
  UpdateScroll();
  UpdatePlacement(grid0);
  plane->Update(dt);
}

void CMapCloudLayer::Draw(const SMapDrawContext& ctx) {
  if (!enabled || !ctx.device) return;
  // Must follow the enabled check: a disabled layer leaves the scene's shader running.
  EndMapShader(ctx);
  orgl::CDX11SynergisticGraphicsContext* d = ctx.device;
  d->SetCullMode(kCloudCullMode);
  d->SetBlendEnable(0, true);
  d->SetAlphaTest(false);
  // The blended clouds write no depth, so they cannot hide what is drawn after them.
  d->SetDepthWrite(false);
  if (plane && shader) {
    if (orgl::StartShaderPass(shader)) shader->DrawGrid(plane);
    orgl::FinishShaderPass(shader);
  }
  d->ResetRenderStates();
  // Set explicitly after the reset so that later draws write depth again.
  d->SetDepthWrite(true);
}
