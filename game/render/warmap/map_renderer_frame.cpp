// The map renderer's frame: reflection, main, two further scene passes, the
// overlay pass and the 2-D sun flare; and the shadow map on its own.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_context.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/water_shaders.h"
#include "game/render/warmap/map_block_grid.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer.h"
#include "game/render/warmap/map_terrain_data.h"

namespace {

// Draws one frame of the map and, on a separate call, its shadow map. DrawFrame first updates the
// shader parameters, the scene's objects and the flare, then runs the passes in a fixed order: the
// reflection comes before the water that samples it, and the main pass does the clear that the
// later passes draw over. Frame passes open through BeginScenePass and end the scene only if that
// succeeded. They share m_drawCamera, which DrawFrame replaces once its drawing is done.
// DrawShadowPass has FitShadowCasters refit the mapper through the worker, then draws line batches
// into the map.
constexpr u32 kReflectionClearFlags = 0x1F;
constexpr u32 kReflectionClearColour = 0xFFE6A064u;
constexpr u32 kReflectionEndFlags = 0x40000001u;
constexpr u32 kMainClearColour = 0xE6E6E6u;
constexpr u8 kReflectionWaterByte = 23;
constexpr f32 kReflectionParameter = 0.6f;
// The shadow pass's two shader slots.
constexpr u32 kMapShadowSlotLines = 31;
constexpr u32 kMapShadowSlotExtra = 64;
// Line batches: 16-byte entries drawn as a line list; range 2 alpha-tested
// with "greater or equal" against 1.
constexpr u32 kLineEntryBytes = 16;
constexpr u32 kLinePrimitive = 1;
constexpr u32 kLineAlphaFunc = 6;
constexpr u32 kLineAlphaReference = 1;
// The shadow worker answers within a frame; the wait only guards a hang.
constexpr u32 kShadowFitWaitMs = 2000;

// The axis box of [lo, hi] as a caster or receiver volume: the half extents
// on the diagonal, the centre in the last row.
orgl::S_FLOAT_MATRIX44 AxisBox(const orgl::S_FLOAT_VECTOR4& lo, const orgl::S_FLOAT_VECTOR4& hi) {
  // On one axis, lo 2 and hi 10 give a half extent of 4 on the diagonal and a centre of 6 in the
  // last row, so the matrix maps the cube from -1 to 1 onto the box.
  return {{{(hi.x - lo.x) * 0.5f, 0, 0, 0},
           {0, (hi.y - lo.y) * 0.5f, 0, 0},
           {0, 0, (hi.z - lo.z) * 0.5f, 0},
           {(hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f, 1}}};
}

// The box of the positions (each entry's first three floats) a batch draws;
// false when it draws none.
bool LineBatchBox(const CMapRendererLineBatch& batch, orgl::S_FLOAT_MATRIX44* box) {
  if (!batch.buffer) return false;
  // The two ranges lie back to back from entry 0, as Draw submits them, so their sum is the number
  // of entries to scan. The cap at capacity keeps the reads inside the storage when the ranges
  // claim more.
  const u32 count = std::min(batch.RangeCount(0) + batch.RangeCount(1), batch.capacity);
  // The bounds start inverted at infinity, so the first finite position replaces both of them.
  orgl::S_FLOAT_VECTOR4 lo{HUGE_VALF, HUGE_VALF, HUGE_VALF, 1}, hi{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF, 1};
  bool any = false;
  const u8* entries = static_cast<const u8*>(batch.buffer);
  for (u32 i = 0; i < count; ++i) {
    f32 p[3];
    // The buffer is untyped bytes; copying the floats out avoids any alignment or aliasing
    // assumption.
    std::memcpy(p, entries + u64{i} * kLineEntryBytes, sizeof p);
    // A single infinite coordinate would stretch the box without limit and ruin the fit, so such
    // entries are left out of it.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2]), 1};
    hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2]), 1};
    any = true;
  }
  // With no usable position the bounds are still inverted, so the box is left unwritten and the
  // caller must go by the return value.
  if (any) *box = AxisBox(lo, hi);
  return any;
}

// Grid 0's ground: its extent and the heights of all its blocks.
bool GroundBox(const CMapBlockGrid& grid, orgl::S_FLOAT_MATRIX44* box) {
  // Without blocks the heights would stay at plus and minus infinity, and without samples the
  // ground would have no area.
  if (grid.blocks.empty() || grid.samplesX == 0 || grid.samplesZ == 0) return false;
  f32 low = HUGE_VALF, high = -HUGE_VALF;
  for (const SMapBlockBounds& b : grid.blocks) {
    low = std::min(low, b.minHeight);
    high = std::max(high, b.maxHeight);
  }
  const orgl::S_FLOAT_VECTOR4 lo{grid.originX, low, grid.originZ, 1};
  // The far edge is the origin plus samples times spacing: origin 100 with 64 samples 2 apart ends
  // at 228.
  const orgl::S_FLOAT_VECTOR4 hi{grid.originX + static_cast<f32>(grid.samplesX) * grid.spacingX, high,
                                 grid.originZ + static_cast<f32>(grid.samplesZ) * grid.spacingZ, 1};
  *box = AxisBox(lo, hi);
  return true;
}

}  // namespace

void SetUserClipPlane(orgl::CDX11GraphicsDevice* device, u32 index, const f32 plane[4]) {
  // The context compares with its mirror and records only a change.
  if (device) device->SetClipPlane(index, plane);
}

void SetReflectionTexture(SMapWaterReflection* water, orgl::CDX11Texture* texture) {
  if (!water) return;
  if (texture) {
    // The new reference is taken before the old one is dropped, so setting the texture that is
    // already held cannot free it in between.
    orgl::AddResourceRef(texture);
    const orgl::CDX11Surface* surface = texture->GetSurface(0);
    const f32 width = surface ? static_cast<f32>(surface->m_width) : 0.0f;
    const bool wasScaled = water->scaled != 0;
    // The scale is the surface's width over the base width: 512 over 1024 gives 0.5 and counts as
    // scaled. An unknown width on either side falls back to 1, which also avoids a division by
    // zero.
    water->scale = water->baseWidth > 0.0f && width > 0.0f ? width / water->baseWidth : 1.0f;
    const bool scaled = water->scale != 1.0f;
    if (scaled != wasScaled) {
      water->scaled = scaled ? 1u : 0u;
      water->textureDirty = 1;
    }
  }
  // The record owns one reference to its texture. A null texture comes straight here, which
  // releases the old one and leaves the scale as it was.
  if (water->texture) orgl::ReleaseResourceRef(water->texture);
  water->texture = texture;
}

void SetReflectionTarget(SMapWaterReflection* water, orgl::CDX11Texture* texture) {
  SetReflectionTexture(water, texture);
  if (!water || !texture) return;
  // The half texel is left alone when the surface is absent or has a zero side, which would divide
  // by zero. A 512-wide surface gives 0.5 / 512, about 0.00098.
  if (const orgl::CDX11Surface* surface = texture->GetSurface(0); surface && surface->m_width && surface->m_height) {
    water->halfTexel[0] = 0.5f / static_cast<f32>(surface->m_width);
    water->halfTexel[1] = 0.5f / static_cast<f32>(surface->m_height);
  }
}

void SetReflectionMatrix(SMapWaterReflection* water, const orgl::S_FLOAT_MATRIX44& clipMatrix) {
  if (!water) return;
  orgl::S_FLOAT_MATRIX44 texture{};
  orgl::BuildTextureProjectionMatrix(&texture, &clipMatrix);
  // The record keeps the matrix transposed, so the rows copied at the end of this function are the
  // first three columns of the texture projection. The copy must therefore come after this loop.
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 4; ++c) water->matrix.m[r][c] = texture.m[c][r];
  water->matrixDirty = 1;
  // Rows already waiting are folded into the count, which is at least 3 to cover the three rows
  // rewritten below: 0 and 0 give 3, 2 and 2 give 4.
  water->dirtyRows = std::max(water->dirtyRows + water->pendingRows, 3u);
  water->pendingRows = 0;
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) water->rows[r][c] = water->matrix.m[r][c];
}

bool CMapRenderer::BeginScenePass(const orgl::S_CAMERA& camera, orgl::CSceneContext* lights) {
  // On false the scene was not begun, so the caller must not call End on it.
  if (!m_scene || !lights) return false;
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  // A null block means the pass runs without fog; that is the case when there are no settings or
  // the fog mode is 0.
  const orgl::S_FOG_BLOCK* fog = settings && settings->fogMode ? &m_blocks.fog : nullptr;
  return m_scene->Begin(camera, fog, lights);
}

SMapSunFlareView CMapRenderer::FlareView() {
  SMapSunFlareView view;
  view.camera = GetCamera();
  view.mainLights = m_lightSets[kMainLights];
  const CMapWeather& weather = GetMapWeather();
  view.dominantWeather = weather.GetDominantWeather();
  view.sunState = weather.GetSunState();
  if (orgl::CDX11GraphicsDevice* device = GetGraphicsDevice()) {
    view.screenWidth = static_cast<f32>(device->GetWidth());
    view.screenHeight = static_cast<f32>(device->GetHeight());
  }
  const CMapBlockGrid* grid = m_sceneTask ? m_sceneTask->GetGrid0() : nullptr;
  // The picker is built from the grid's pointer, so it is made when a grid first appears and
  // dropped as soon as there is none. The view only borrows it.
  if (grid && !m_picker) m_picker = std::make_unique<CMapGridTerrainPicker>(grid);
  if (!grid) m_picker.reset();
  view.picker = m_picker.get();
  return view;
}

void CMapRenderer::DrawFrame(orgl::CDX11GraphicsDevice* device) {
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  if (!settings || !settings->frameDraw || !drawEnabled || !device) return;
  orgl::CShader* pattern[kPatternShaderCount];
  GetPatternShaders(pattern);
  m_sceneParams.Update(*GetCamera(), pattern, kPatternShaderCount);
  if (m_sceneTask) {
    // The draw context is handed over before the objects are prepared and stays in place for the
    // passes below.
    m_sceneTask->SetDrawContext(MakeDrawContext());
    m_sceneTask->PrepareObjects();
  }
  // One view serves both the update here and the 2-D draw at the end, so the flare is drawn from
  // the same camera, weather and picker it was updated with.
  const SMapSunFlareView flare = FlareView();
  m_sunFlare.Update(flare);

  DrawReflectionPass(device);
  device->ResetRenderStates();
  DrawMainPass(device);
  DrawScenePassB(device);
  DrawScenePassC(device);
  DrawOverlayPass(device);
  if (device->Begin2D()) {
    m_sunFlare.Draw(flare, device);
    device->End2D();
  }
  // A shader a pass left begun on the scene is finished with the frame.
  if (m_scene && m_scene->m_activeShader) {
    m_scene->m_activeShader->End();
    // Clearing the field matters as much as ending the shader: DrawEntries skips Begin for a
    // shader it still finds here.
    m_scene->m_activeShader = nullptr;
  }
  // The next frame's passes use this frame's camera.
  m_drawCamera = *GetCamera();
}

void CMapRenderer::DrawReflectionPass(orgl::CDX11GraphicsDevice* device) {
  IMapRendererScene* scene = m_sceneTask.get();
  orgl::CDX11Surface* colour = scene ? scene->GetReflectionColour() : nullptr;
  orgl::CDX11Surface* depth = scene ? scene->GetReflectionDepth() : nullptr;
  if (!colour || !depth) return;
  if (!device->BeginRenderTargetWithDepth(&colour, depth, 1, true, kReflectionClearFlags, kReflectionClearColour, 1.0f,
                                          0))
    return;

  // The mirror plane and the clip plane below both use this height, so the image is cut exactly
  // where it is mirrored.
  const f32 h = WaterLevelFromByte(kReflectionWaterByte);
  orgl::CCamera mirror;
  orgl::CWaterShaderBase::MakeReflectionCamera(&mirror, m_drawCamera, h, 1.0f);
  if (SMapWaterReflection* water = scene->GetWaterReflection(0)) {
    ::SetReflectionTarget(water, scene->GetReflectionTexture());
    // The dirty mark is raised only when a value really changes, so an unchanged parameter is not
    // flagged again every frame.
    if (water->parameter != kReflectionParameter || water->parameterMode != 1) {
      water->parameter = kReflectionParameter;
      water->parameterMode = 1;
      water->parameterDirty = 1;
    }
  }

  // The water plane in the mirrored camera's clip space: the inverse's rows
  // against the plane as a column.
  orgl::S_FLOAT_MATRIX44 inverse{};
  MatrixInverse(&inverse, nullptr, &mirror.viewProjection);
  // This is the plane y = h, positive above the water. Points are row vectors, so a plane moves to
  // clip space by the inverse matrix times the plane as a column, which keeps point times plane
  // unchanged.
  const f32 plane[4] = {0.0f, 1.0f, 0.0f, -h};
  f32 clip[4];
  for (u32 r = 0; r < 4; ++r)
    clip[r] = inverse.m[r][0] * plane[0] + inverse.m[r][1] * plane[1] + inverse.m[r][2] * plane[2] +
              inverse.m[r][3] * plane[3];
  SetUserClipPlane(device, 0, clip);

  if (BeginScenePass(mirror, m_lightSets[kMainLights])) {
    scene->DrawReflection(device);
    m_scene->End();
  }
  // The render target was begun above, so it is ended even when the scene pass could not start.
  device->EndRenderTarget(kReflectionEndFlags);
  // Both water records get the matrix of the camera the image was drawn with; only record 0 had
  // its texture set above.
  for (u32 i = 0; i < 2; ++i)
    if (SMapWaterReflection* water = scene->GetWaterReflection(i)) SetReflectionMatrix(water, mirror.viewProjection);
  // The water and object passes wait on this slot, so the mark has to follow the last reflection
  // work.
  IssueRenderTimestamp(kTimestampSlotReflection);
}

void CMapRenderer::DrawMainPass(orgl::CDX11GraphicsDevice* device) {
  if (!BeginScenePass(m_drawCamera, m_lightSets[kMainLights])) return;
  // The later scene passes do not clear, so what is drawn here stays beneath them.
  device->Clear(0xF, kMainClearColour, 1.0f, 0);
  device->InvalidateShadersForClear(15);
  if (m_sceneTask) m_sceneTask->DrawGround(device);
  m_scene->End();
}

void CMapRenderer::DrawScenePassB(orgl::CDX11GraphicsDevice* device) {
  // The water samples the reflection: it must have been written.
  WaitRenderTimestamp(kTimestampSlotReflection);
  // The wait comes before the begin, so it happens even if the pass then draws nothing.
  if (!BeginScenePass(m_drawCamera, m_lightSets[kMainLights])) return;
  if (m_sceneTask) m_sceneTask->DrawWater(device);
  m_scene->End();
}

void CMapRenderer::DrawScenePassC(orgl::CDX11GraphicsDevice* device) {
  WaitRenderTimestamp(kTimestampSlotReflection);
  if (!BeginScenePass(m_drawCamera, m_lightSets[kMainLights])) return;
  if (m_sceneTask) m_sceneTask->DrawObjects(device);
  m_scene->End();
}

void CMapRenderer::DrawOverlayPass(orgl::CDX11GraphicsDevice*) {
  if (BeginScenePass(m_drawCamera, m_lightSets[kOverlayLights])) m_scene->End();
  // The material colour goes back to opaque white whether or not the overlay pass could begin.
  if (orgl::CShaderStateManager* manager = orgl::CShaderStateManager::Peek())
    manager->SetMaterialColor({1.0f, 1.0f, 1.0f, 1.0f});
}

void CMapRenderer::DrawShadowPass(orgl::CDX11GraphicsDevice* device) {
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  if (!settings || !settings->sceneShadows || !m_shadowMapper || !device || !m_scene) return;
  // These slots are emptied before the shadow map is begun; Direct3D 11 does not allow a resource
  // to be read and rendered to at the same time.
  for (u32 slot = 0; slot < 16; ++slot) device->SetTextureSampler(4, slot, nullptr);
  device->ResetRenderStates();
  (void)FitShadowCasters();
  // A failed fit does not stop the pass; the mapper then still has the fit it was last given.
  if (m_scene->Begin(*GetCamera(), nullptr, m_lightSets[kMainLights])) {
    if (m_scene->BeginShadowMap(m_shadowMapper, nullptr, 0, 0)) {
      // The casters are line batches 4 and 5 under the shadow-map shader
      // (5 only with line shadows on, under the line mask), then 6 under
      // the second one.
      if (orgl::CShader* lines = m_shaders[kMapShadowSlotLines]; lines && m_scene->BeginShaderPass(lines)) {
        // Batches are numbered from 1 in the comments and from 0 in the array, so batch 5 is
        // element 4. The line mask is chosen before it and cleared to 0 before batch 4, which must
        // not draw with it.
        if (settings->lineShadows) {
          (void)lines->SelectOptionBits(kMapLineShadowMask);
          m_lineBatches[4].Draw(m_scene);
        }
        (void)lines->SelectOptionBits(0);
        m_lineBatches[3].Draw(m_scene);
        m_scene->EndShaderPass();
      }
      if (orgl::CShader* extra = m_shaders[kMapShadowSlotExtra]; extra && m_scene->BeginShaderPass(extra)) {
        m_lineBatches[5].Draw(m_scene);
        m_scene->EndShaderPass();
      }
      m_scene->EndShadowMap();
    }
    m_scene->End();
  }
  device->Clear(0x30, 0, 1.0f, 0);
  device->InvalidateShadersForClear(48);
}

// ---- line batches

void CMapRendererLineBatch::Draw(orgl::CScene* scene) {
  orgl::CDX11GraphicsDevice* device = scene ? scene->m_device : nullptr;
  if (!device || !buffer) return;
  // RangeCount takes the array index, so 0 is range 1 and 1 is range 2.
  const u32 count1 = RangeCount(0), count2 = RangeCount(1);
  if (count1) {
    device->SetAlphaTest(false);
    device->SetBlendEnable(0, false);
    DrawEntries(scene, 0, count1);
  }
  if (count2) {
    device->SetAlphaTest(true);
    device->SetBlendEnable(0, depthMode != 0);
    device->SetAlphaTestFunc(kLineAlphaFunc, kLineAlphaReference);
    // Range 2 starts at count1: with 30 entries in range 1 it draws from entry 30.
    DrawEntries(scene, count1, count2);
  }
}

bool CMapRenderer::FitShadowCasters() {
  const CMapRenderSettings* settings = g_pMapRenderSettings;
  if (!settings || !m_shadowMapper || !m_shadowWorker || !m_shadowChannel || !m_sceneTask) return false;
  const CMapBlockGrid* grid = m_sceneTask->GetGrid0();
  orgl::CShadowMapChannelResult& result = *m_shadowChannel;
  assert(result.m_extraMatrixCount == kMapShadowChannelMatrices);
  // A job the worker has not answered still reads the result: no new one
  // until its answer came (and is thrown away).
  if (m_shadowFitPending) {
    // This only polls. While the late job is unanswered the call gives up at once, because
    // refilling the result would change data the worker is reading. Once answered, that fit is
    // dropped and a new job is prepared below.
    if (!result.Wait(0)) return false;
    m_shadowFitPending = false;
  }
  // The result's matrix array holds the caster boxes first and the extra matrices after them; with
  // a capacity of 100 the extras are elements 100 to 102.
  orgl::S_FLOAT_MATRIX44* extra = result.m_matrices + result.m_casterCapacity;
  if (!grid || !GroundBox(*grid, &extra[2])) return false;

  // No sun to fit to: a zero or broken direction keeps the last fit.
  const orgl::S_FLOAT_VECTOR4& sun = m_blocks.mainLight.direction0;
  // This is the squared length, which is enough for the test: a NaN or infinite component makes it
  // non-finite.
  const f32 sunLength = sun.x * sun.x + sun.y * sun.y + sun.z * sun.z;
  if (!std::isfinite(sunLength) || sunLength == 0.0f) return false;

  orgl::CShadowMapper& mapper = *m_shadowMapper;
  mapper.m_view.camera = m_drawCamera;
  mapper.m_view.mode = orgl::kShadowModeDirectional;
  mapper.m_view.light[0] = sun;
  // A w of 0 marks the vector as a direction, which translation does not move.
  mapper.m_view.light[0].w = 0.0f;
  extra[0] = m_drawCamera.view;
  extra[1] = m_drawCamera.projection;

  // The batches the shadow pass draws: 4, 5 with line shadows on, 6.
  u32 casters = 0;
  for (u32 index : {3u, 4u, 5u}) {
    if (index == 4 && !settings->lineShadows) continue;
    if (casters == result.m_casterCapacity) break;
    // A batch without a usable box takes no slot, so casters stay packed and box n always belongs
    // to caster n. If element 3 is empty and element 5 is not, element 5 becomes caster 0.
    if (!LineBatchBox(m_lineBatches[index], &result.m_matrices[casters])) continue;
    result.m_casters[casters++] = &m_lineBatches[index];
  }
  // The count is written even when it is 0, so casters from an earlier fit are not used again.
  result.m_casterCount = casters;

  orgl::S_SHADOW_MAP_JOB job{};
  if (!m_shadowWorker->PrepareJob(&job, &result)) return false;
  m_shadowWorker->PostJob(job);
  if (!result.Wait(kShadowFitWaitMs)) {
    // The job may still be using the result, so later calls must poll for its answer before they
    // touch the matrices.
    m_shadowFitPending = true;
    return false;
  }
  mapper.ApplyChannelResult(result);
  return true;
}

void CMapRendererLineBatch::DrawEntries(orgl::CScene* scene, u32 firstEntry, u32 count) {
  // Never past the storage, whatever the ranges say.
  if (firstEntry >= capacity) return;
  // The check above keeps this subtraction from wrapping: with capacity 100 and first entry 90, a
  // count of 20 becomes 10.
  count = std::min(count, capacity - firstEntry);
  orgl::CShader* shader = scene->LookupShader(0, 0);
  if (!shader) return;
  // A shader that is already begun is reused, so two ranges under the same shader begin it once.
  // It stays begun on return, and whoever closes the pass or the frame ends it.
  if (scene->m_activeShader != shader) {
    if (scene->m_activeShader) scene->m_activeShader->End();
    // The field is cleared before Begin is tried, so a failure does not leave the ended shader
    // recorded as active.
    scene->m_activeShader = nullptr;
    if (!shader->Begin()) return;
    scene->m_activeShader = shader;
  }
  const u8* entries = static_cast<const u8*>(buffer) + u64{firstEntry} * kLineEntryBytes;
  const u32 passes = shader->ResolvePassCount();
  for (u32 p = 0; p < passes; ++p) {
    // A pass that did not begin is skipped whole, without a matching EndPass.
    if (!shader->BeginPass(p)) continue;
    // Parameter changes must reach the device before the draw that relies on them.
    shader->CommitChanges();
    scene->m_device->DrawInlineVertices(kLinePrimitive, count, entries, kLineEntryBytes);
    shader->EndPass();
  }
}
