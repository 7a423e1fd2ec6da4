/*
 * Builds and places the cascaded light volume and fills it from a light's shadow map.
 * CLPVRenderer::CreateVolume allocates the step buffers and the matrices of the cascades;
 * PlaceCascades then sets the world-to-grid matrices and extents that Inject reads, so placement
 * comes before injection. Inject draws one point per shadow map texel into the injection buffers
 * and, for lights with geometry, adds a pass into the geometry and reflect buffers. With the
 * single-cascade flag, buffers hold one cascade's slices unless their shape says otherwise, and
 * the renderer's current cascade decides which one is injected.
 */
#include "game/render/lpv.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/system.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/technique_words.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr u32 kFormatRGBA16F = 3;
constexpr u32 kClearAllChannels = 15;
// Direct3D 11 binds at most eight render targets at once, so Clear splits larger groups.
constexpr u32 kMaxClearTargets = 8;
constexpr u32 kScheduleFrames = 8;
constexpr u32 kPointList = 0;

// Indexed by step like kStepShapes, so both tables have to follow the order of the step enum.
const char* const kStepNames[eLPV_STEPS] = {"Injection", "Accumulate", "Propagate", "Geometry", "Reflect"};

// With split each set gets its own texture array; without it one array has the slices of all the
// sets.
struct StepShape {
  bool doubleBuffered, split;
  u32 sets;
  bool allCascades;  // the slices hold every cascade even with the single-cascade flag
};
constexpr StepShape kStepShapes[eLPV_STEPS] = {{true, true, 3, false},
                                               {true, false, 3, false},
                                               {true, false, 3, true},
                                               {false, false, 1, false},
                                               {false, false, 1, false}};

// One bit per bound target: 3 gives 7, binary 111. The count has to be the one that was pushed.
u32 TargetMask(u32 count) { return (1u << count) - 1u; }

// World to grid of a box of extent E at `origin`: the inverse of scale E
// with translation origin, followed by a move by `shift`.
S_FLOAT_MATRIX44 BoxToGrid(const S_FLOAT_VECTOR4& e, const S_FLOAT_VECTOR4& origin, const S_FLOAT_VECTOR4& shift) {
  // The translation sits in the fourth row, so positions are row vectors and p becomes (p -
  // origin) / e + shift. With e.x 10, origin.x 0 and shift.x 0.5, world x from -5 to 5 lands on 0
  // to 1. An extent of zero on an axis would leave the box without an inverse.
  const S_FLOAT_MATRIX44 box = {{{e.x, 0, 0, 0}, {0, e.y, 0, 0}, {0, 0, e.z, 0}, {origin.x, origin.y, origin.z, 1}}};
  S_FLOAT_MATRIX44 inverse, out;
  MatrixInverse(&inverse, nullptr, &box);
  MatrixPostTranslate(&out, &inverse, &shift);
  return out;
}

}  // namespace

// ---- step buffers ----------------------------------------------------------------------------------------

void CLPVStepBuffers::ReleaseTextures() {
  // Holding null lets go of the texture and empties the slot, which CreateTextures needs before it
  // can fill it again.
  for (orgl::CDX11Texture*& t : m_textures) orgl::HoldResource(&t, static_cast<orgl::CDX11Texture*>(nullptr));
}

// A failure leaves the textures made so far in their slots, so the caller has to discard the whole
// object, as Init does.
bool CLPVStepBuffers::CreateTextures(orgl::CDX11GraphicsDevice* device, const char* name, bool doubleBuffered,
                                     bool split, u32 sets, u32 width, u32 height, u32 slicesPerSet) {
  if (!device || sets == 0 || sets > 3) return false;
  m_doubleBuffered = doubleBuffered;
  m_split = split;
  m_sets = sets;
  m_currentBank = 0;
  // With 128 slices per set and 3 sets, split makes arrays of 128 slices and the other layout one
  // array of 384 per bank.
  const u32 slices = split ? slicesPerSet : slicesPerSet * sets;
  for (u32 bank = 0; bank < GetBankCount(); ++bank)
    for (u32 i = 0; i < GetTexturesPerBank(); ++i) {
      // Bank 1 starts at index 3 even when a bank has a single texture, because m_currentBank is
      // an offset of 0 or 3 into this array.
      orgl::CDX11Texture*& slot = m_textures[3 * bank + i];
      // A filled slot means a second call on the same object; overwriting it would lose the
      // texture it holds.
      if (slot) return false;
      slot = device->CreateTextureArrayWithUav(width, height, 1, kFormatRGBA16F, 0, 0, slices, false);
      if (!slot) return false;
      plat::gpu::Resource* r = slot->m_binding.resource.get();
      (void)(split ? orgl::SetResourceDebugName(r, "%s %d %d", name, int(i), int(bank))
                   : orgl::SetResourceDebugName(r, "%s %d", name, int(bank)));
    }
  return true;
}

// ---- volume ----------------------------------------------------------------------------------------------

void CLPVVolume::ReleaseBuffers() {
  // Also handles a half-built volume, since Init can stop at several points: null entries are
  // skipped, and clearing the pointers keeps a second call from freeing twice.
  for (CLPVStepBuffers*& s : m_steps) {
    if (s && m_allocator) orgl::DeleteObject(m_allocator, s);
    s = nullptr;
  }
  for (void* block :
       {static_cast<void*>(m_worldToGrid), static_cast<void*>(m_previousWorldToGrid), static_cast<void*>(m_unsnapped),
        static_cast<void*>(m_previousUnsnapped), static_cast<void*>(m_extents)})
    if (block && m_allocator) m_allocator->Free(block);
  m_worldToGrid = m_previousWorldToGrid = m_unsnapped = m_previousUnsnapped = nullptr;
  m_extents = nullptr;
}

// On failure the parts already built stay attached to the volume, and CreateVolume hands it to
// DestroyVolume.
bool CLPVVolume::Init(u32 gridX, u32 gridY, u32 gridZ, u32 cascades, f32 growth, const S_FLOAT_VECTOR4& offsetStep,
                      u32 features, bool singleCascade) {
  // A depth of 32 with 4 cascades and 3 sets needs 384 slices, well under the limit. The product
  // is widened because in 32 bits large arguments could wrap and slip below it.
  if (!m_allocator || cascades == 0 || gridX == 0 || gridY == 0 || gridZ == 0 || u64{gridZ} * cascades * 3 > 0xFFFF)
    return false;
  for (u32 step = 0; step < eLPV_STEPS; ++step) {
    // A step without its feature keeps a null entry, which Clear and InjectCascade test for.
    if ((step == eLPV_GEOMETRY && !(features & kLPVFeatureGeometry)) ||
        (step == eLPV_REFLECT && !(features & kLPVFeatureReflect)))
      continue;
    const StepShape& shape = kStepShapes[step];
    CLPVStepBuffers* buffers = orgl::NewObject<CLPVStepBuffers>(m_allocator, orgl::kAllocTagGame);
    if (!buffers) return false;
    // For a depth of 32 and 4 cascades the flag leaves 32 slices per set, while a shape with
    // allCascades keeps 128.
    const u32 slices = gridZ * (singleCascade && !shape.allCascades ? 1 : cascades);
    if (!buffers->CreateTextures(m_device, kStepNames[step], shape.doubleBuffered, shape.split, shape.sets, gridX,
                                 gridY, slices)) {
      // The buffers aren't in m_steps yet, so ReleaseBuffers wouldn't find them.
      orgl::DeleteObject(m_allocator, buffers);
      return false;
    }
    m_steps[step] = buffers;
  }
  m_cascadeCount = cascades;
  m_growth = growth;
  m_offsetStep = offsetStep;
  m_grid[0] = gridX, m_grid[1] = gridY, m_grid[2] = gridZ;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The memory is zeroed, so a cascade's matrices are all zeros until PlaceBox first runs for it.
  auto matrices = [&] {
    return static_cast<S_FLOAT_MATRIX44*>(
        m_allocator->AllocAlignedZeroed(u64{cascades} * sizeof(S_FLOAT_MATRIX44), 16, &info));
  };
  m_worldToGrid = matrices();
  m_previousWorldToGrid = matrices();
  m_unsnapped = matrices();
  m_previousUnsnapped = matrices();
  m_extents = static_cast<S_FLOAT_VECTOR4*>(
      m_allocator->AllocAlignedZeroed(u64{cascades} * sizeof(S_FLOAT_VECTOR4), 16, &info));
  // Tested together at the end: if one allocation fails, the others are already in their members
  // for ReleaseBuffers to free.
  return m_worldToGrid && m_previousWorldToGrid && m_unsnapped && m_previousUnsnapped && m_extents;
}

void CLPVVolume::PlaceCascades(const S_FLOAT_MATRIX44& view, const S_FLOAT_VECTOR4& extent, bool centred) {
  for (u32 i = 0; i < m_cascadeCount; ++i) PlaceCascade(view, extent, i, centred);
}

// The scale grows linearly with the index: growth 2 and an extent of 10 give 10, 20, 40 and 60 for
// cascades 0 to 3. A cascade past the count, or a volume without its matrices, is ignored.
void CLPVVolume::PlaceCascade(const S_FLOAT_MATRIX44& view, const S_FLOAT_VECTOR4& extent, u32 cascade, bool centred) {
  if (cascade >= m_cascadeCount || !m_worldToGrid) return;
  const f32 s = cascade > 0 ? f32(cascade) * m_growth : 1.0f;
  PlaceBox(view, {extent.x * s, extent.y * s, extent.z * s, extent.w * s}, cascade, centred);
}

// Expects i below the cascade count, which PlaceCascade checks. Each call first moves the current
// matrices to the previous ones, so place a cascade once per frame: a second call would replace
// last frame's matrix with this frame's.
void CLPVVolume::PlaceBox(const S_FLOAT_MATRIX44& view, const S_FLOAT_VECTOR4& e, u32 i, bool centred) {
  m_previousWorldToGrid[i] = m_worldToGrid[i];
  m_previousUnsnapped[i] = m_unsnapped[i];
  S_FLOAT_MATRIX44 inverse;
  MatrixInverse(&inverse, nullptr, &view);
  // An uncentred box is pushed along the view direction by 0.3 of its extent, 30 units for an
  // extent of 100, so that more of it lies ahead of the camera.
  const f32 k = centred ? 0.0f : 0.3f;
  const f32 o[3] = {f32(i) * m_offsetStep.x, f32(i) * m_offsetStep.y, f32(i) * m_offsetStep.z};
  const f32 extent[3] = {e.x, e.y, e.z};
  f32 centre[3], snapped[3];
  for (u32 a = 0; a < 3; ++a) {
    // The view matrix's third column is the camera's z axis in world space and the camera looks
    // down its negative side. Row 3 of the inverse is the camera's position.
    const f32 forward = -view.m[a][2];
    centre[a] = inverse.m[3][a] + k * extent[a] * forward + o[a];
    // Snapping moves the box in whole cells, so a small camera move doesn't slide the grid against
    // the world. An extent of 64 over 32 cells makes a cell of 2: a centre of 5.3 snaps to 4 and
    // one of -5.3 to -6, since floor rounds down on both sides of zero.
    const f32 cell = extent[a] / f32(m_grid[a]);
    snapped[a] = std::floor(centre[a] / cell) * cell;
  }
  // InjectCascade divides this extent by the grid size to get the cell size back.
  m_extents[i] = {e.x, e.y, e.z, 0.0f};
  const S_FLOAT_VECTOR4 shift =
      centred ? S_FLOAT_VECTOR4{0.0f, 0.5f, 0.0f, 0.0f} : S_FLOAT_VECTOR4{0.5f, 0.5f, 0.5f, 0.0f};
  m_worldToGrid[i] = BoxToGrid(e, {snapped[0], snapped[1], snapped[2], 1.0f}, shift);
  m_unsnapped[i] = BoxToGrid(e, {centre[0], centre[1], centre[2], 1.0f}, shift);
}

void CLPVVolume::Clear(u32 bits, u32 colour) {
  // Twelve is the full load: six injection textures, two each for accumulate and propagate, one
  // each for geometry and reflect.
  orgl::CDX11Texture* textures[12];
  u32 n = 0;
  auto add = [&](orgl::CDX11Texture* t) {
    if (t && n < 12) textures[n++] = t;
  };
  if (CLPVStepBuffers* s = m_steps[eLPV_INJECTION]; s && (bits & LpvStepBit(eLPV_INJECTION))) {
    // The bank resets here and for accumulate happen even without a device, as that test comes
    // after them.
    s->ResetBank();
    for (orgl::CDX11Texture* t : s->m_textures) add(t);
  }
  if (CLPVStepBuffers* s = m_steps[eLPV_ACCUMULATE]; s && (bits & LpvStepBit(eLPV_ACCUMULATE))) {
    s->ResetBank();
    add(s->Current());
    add(s->Other());
  }
  if (CLPVStepBuffers* s = m_steps[eLPV_PROPAGATE]; s && (bits & LpvStepBit(eLPV_PROPAGATE))) {
    add(s->Current());
    add(s->Other());
  }
  if (CLPVStepBuffers* s = m_steps[eLPV_GEOMETRY]; s && (bits & LpvStepBit(eLPV_GEOMETRY))) add(s->Current());
  if (CLPVStepBuffers* s = m_steps[eLPV_REFLECT]; s && (bits & LpvStepBit(eLPV_REFLECT))) add(s->Current());
  if (!m_device) return;

  bool cleared[12] = {};
  // Direct3D 11 wants targets bound together to match in size and array size, so each pass gathers
  // the matching textures still left. With 4 cascades of depth 32, both features and no
  // single-cascade flag, the first pass takes the six injection arrays plus geometry and reflect,
  // 128 slices each, and the second takes the four arrays of 384.
  for (u32 first = 0; first < n; ++first) {
    if (cleared[first]) continue;
    const orgl::S_TEXTURE_BINDING& shape = textures[first]->m_binding;
    orgl::CDX11Surface* surfaces[kMaxClearTargets];
    u32 count = 0;
    for (u32 j = first; j < n && count < kMaxClearTargets; ++j) {
      const orgl::S_TEXTURE_BINDING& b = textures[j]->m_binding;
      if (cleared[j] || b.width != shape.width || b.height != shape.height ||
          textures[j]->GetArraySize() != textures[first]->GetArraySize())
        continue;
      // Marked before the push, so a group whose push fails is skipped and not tried again.
      cleared[j] = true;
      surfaces[count++] = textures[j]->GetSurface(0);
    }
    if (m_device->PushRenderTargets(surfaces, nullptr, count, true, kClearAllChannels, colour, 1.0f, 0))
      m_device->EndRenderTarget(TargetMask(count));
  }
}

// ---- footprint -------------------------------------------------------------------------------------------

f32 LightFootprint(const S_FLOAT_MATRIX44& lightMatrix) {
  // Returns the area the light covers on the plane z = 1 of its clip space. The corner (1, 1) and
  // its two neighbours are taken back to world space and the two edge lengths multiplied: an
  // orthographic light 20 wide and 10 high gives 200.
  S_FLOAT_MATRIX44 inverse;
  MatrixInverse(&inverse, nullptr, &lightMatrix);
  const S_FLOAT_VECTOR4 corners[3] = {{1, 1, 1, 1}, {1, -1, 1, 1}, {-1, 1, 1, 1}};
  S_FLOAT_VECTOR4 p[3];
  for (u32 i = 0; i < 3; ++i) {
    Vec4Transform(&p[i], &inverse, &corners[i]);
    // The divide is needed for perspective matrices; a w of zero counts as 1 so that nothing is
    // divided by zero.
    const f32 w = p[i].w != 0.0f ? p[i].w : 1.0f;
    p[i] = {p[i].x / w, p[i].y / w, p[i].z / w, 1.0f};
  }
  auto distance = [&](u32 a, u32 b) {
    const f32 dx = p[a].x - p[b].x, dy = p[a].y - p[b].y, dz = p[a].z - p[b].z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  return distance(0, 1) * distance(0, 2);
}

// ---- renderer --------------------------------------------------------------------------------------------

CLPVRenderer* CLPVRenderer::Create(orgl::CDX11GraphicsDevice* device, orgl::IMemoryAllocator* allocator,
                                   const u8* singleCascade) {
  // The device can still be null after this if the caller passed an allocator. Inject then does
  // nothing, and CreateVolume fails when it comes to the textures.
  if (!device) device = orgl::GetGraphicsDevice();
  if (!allocator) allocator = device ? device->GetAllocator() : nullptr;
  if (!allocator && orgl::g_pSystem) allocator = orgl::g_pSystem->GetAllocator();
  if (!allocator) return nullptr;
  CLPVRenderer* r = orgl::NewObject<CLPVRenderer>(allocator, orgl::kAllocTagGame);
  if (!r) return nullptr;
  r->m_device = device;
  r->m_allocator = allocator;
  // Read once here, so a later change behind the pointer doesn't reach this renderer.
  r->m_singleCascade = singleCascade ? *singleCascade : 0;
  r->m_refCount = 1;
  return r;
}

CLPVRenderer::~CLPVRenderer() = default;

void CLPVRenderer::Release() {
  SetInjectionShader(nullptr);
  SetPropagationShader(nullptr);
  // Has to stay the last statement, because the object is gone after it.
  orgl::DeleteObject(m_allocator, this);
}

void CLPVRenderer::SetInjectionShader(orgl::CLPVInjectionShader* shader) { orgl::HoldResource(&m_injection, shader); }
void CLPVRenderer::SetPropagationShader(orgl::CLPVPropagationShader* shader) {
  orgl::HoldResource(&m_propagation, shader);
}

CLPVVolume* CLPVRenderer::CreateVolume(u32 gridX, u32 gridY, u32 gridZ, u32 cascades, f32 growth,
                                       const S_FLOAT_VECTOR4& offsetStep, u32 features) {
  CLPVVolume* volume = orgl::NewObject<CLPVVolume>(m_allocator, orgl::kAllocTagGame);
  if (!volume) return nullptr;
  // Init allocates through both of these, so they have to be set before it runs.
  volume->m_device = m_device;
  volume->m_allocator = m_allocator;
  if (!volume->Init(gridX, gridY, gridZ, cascades, growth, offsetStep, features, m_singleCascade != 0)) {
    DestroyVolume(volume);
    return nullptr;
  }
  // AdvanceSchedule takes its modulo by this count, and Init has already refused zero. With
  // several volumes the one created last decides it.
  if (m_singleCascade) m_cascadeCount = cascades;
  return volume;
}

void CLPVRenderer::DestroyVolume(CLPVVolume* volume) {
  if (!volume) return;
  volume->ReleaseBuffers();
  orgl::DeleteObject(m_allocator, volume);
}

void CLPVRenderer::AdvanceSchedule() {
  // The counter moves before the cascade is chosen: from 0 with 4 cascades, the next calls select
  // 1, 2, 3 and 0.
  m_frameCounter = (m_frameCounter + 1) % kScheduleFrames;
  m_currentCascade = m_frameCounter % m_cascadeCount;
}

// blendEnables holds the states to leave on the three targets afterwards, as the old ones aren't
// read here; the blend function is saved and put back.
void CLPVRenderer::Inject(CLPVVolume* volume, const S_LPV_SHADOW_MAP& shadowMap, const S_LPV_SHADOW_MAP* geometryMap,
                          const S_LPV_LIGHT& light, f32 displacement, f32 scatter, const bool blendEnables[3]) {
  if (!volume || !m_device) return;
  CLPVStepBuffers* injection = volume->GetStepBuffers(eLPV_INJECTION);
  if (!injection) return;
  orgl::CDX11GraphicsDevice* c = m_device;
  const u32 savedBlend = c->GetBlendWord(0);
  c->SetBlendFunction(light.footprint ? kFootprintBlend : kPlainBlend);
  for (u32 t = 0; t < 3; ++t) {
    c->SetColorWriteMask(t, true, true);
    c->SetBlendEnable(t, true);
  }
  c->SetDepthTest(false);
  c->SetStencilEnable(false);
  const u32 texels = shadowMap.width * shadowMap.height;
  // World area per texel: a footprint of 200 over 100 x 100 texels gives 0.02. An empty map keeps
  // 1 and avoids a division by zero.
  const f32 scale = light.footprint && texels ? LightFootprint(light.matrix) / f32(texels) : 1.0f;
  // PropagateLightVolumeCascade starts reading at bank 0, so the points have to land there.
  injection->ResetBank();
  if (m_singleCascade) {
    InjectCascade(volume, shadowMap, geometryMap, light, scale, displacement, scatter, m_currentCascade);
  } else {
    for (u32 i = 0; i < volume->GetCascadeCount(); ++i)
      InjectCascade(volume, shadowMap, geometryMap, light, scale, displacement, scatter, i);
  }
  for (u32 t = 0; t < 3; ++t) c->SetBlendEnable(t, blendEnables[t]);
  c->SetBlendFunction(savedBlend);
  c->SetDepthTest(true);
}

void CLPVRenderer::InjectCascade(CLPVVolume* volume, const S_LPV_SHADOW_MAP& shadowMap,
                                 const S_LPV_SHADOW_MAP* geometryMap, const S_LPV_LIGHT& light, f32 lightScale,
                                 f32 displacement, f32 scatter, u32 cascade) {
  // The current cascade belongs to the renderer, not to this volume, so it can lie past the
  // volume's count.
  if (cascade >= volume->GetCascadeCount()) return;
  orgl::CDX11GraphicsDevice* c = m_device;
  const S_FLOAT_MATRIX44& worldToGrid = volume->GetWorldToGrid(cascade);
  // With the flag the target holds one cascade's slices, so drawing goes to level 0 while the
  // matrix and extent still come from the real cascade.
  const u32 level = m_singleCascade ? 0 : cascade;
  const S_FLOAT_VECTOR4& e = volume->GetExtent(cascade);
  const f32 cell[3] = {e.x / f32(volume->GetGridSize(0)), e.y / f32(volume->GetGridSize(1)),
                       e.z / f32(volume->GetGridSize(2))};
  S_FLOAT_MATRIX44 lightInverse, lightToGrid;
  MatrixInverse(&lightInverse, nullptr, &light.matrix);
  // Goes from the light's clip space to world and from there to the grid, in row-vector order.
  Mat44Multiply(&lightToGrid, &lightInverse, &worldToGrid);
  // A footprint light is scaled by 4 pi over the cell's surface area: a 1 x 1 x 1 cell has 6, a
  // factor of about 2.09, and a 2 x 2 x 2 cell has 24, about 0.52.
  f32 intensity = light.intensity;
  // Flux through the cell's surface.
  if (light.footprint)
    intensity *= 4.0f * std::numbers::pi_v<f32> / (2.0f * (cell[1] * cell[2] + cell[0] * cell[1] + cell[0] * cell[2]));

  CLPVStepBuffers* injection = volume->GetStepBuffers(eLPV_INJECTION);
  orgl::CDX11Surface* targets[3];
  for (u32 i = 0; i < 3; ++i) {
    orgl::CDX11Texture* t = injection->Current(injection->m_split ? i : 0);
    targets[i] = t ? t->GetSurface(0) : nullptr;
  }
  const u32 count = injection->m_split ? 3 : 1;
  orgl::CLPVInjectionShader* s = m_injection;
  if (c->PushRenderTargets(targets, nullptr, count, true, 0, 0, 1.0f, 0)) {
    if (s && s->Begin()) {
      s->SetReflectiveShadowMaps(shadowMap.textures[0], shadowMap.textures[1], shadowMap.textures[2]);
      using S = orgl::CLPVInjectionShader;
      s->m_cells[S::eLI_RSM_WIDTH].Set(i32(shadowMap.width));
      s->m_cells[S::eLI_RSM_HEIGHT].Set(i32(shadowMap.height));
      s->m_cells[S::eLI_LPV_WIDTH].Set(i32(volume->GetGridSize(0)));
      s->m_cells[S::eLI_LPV_HEIGHT].Set(i32(volume->GetGridSize(1)));
      s->m_cells[S::eLI_LPV_DEPTH].Set(i32(volume->GetGridSize(2)));
      s->m_cells[S::eLI_FACE].Set(i32(light.parameterWord));
      s->m_cells[S::eLI_FLUX_SCALE].Set(intensity * lightScale);
      std::memcpy(s->m_cells[S::eLI_P2LPV].words, &lightToGrid, sizeof lightToGrid);
      s->m_cells[S::eLI_CASCADE_LEVEL].Set(i32(level));
      s->m_cells[S::eLI_DISPLACEMENT].Set(displacement);
      s->m_cells[S::eLI_SCATTER_INJECTION].Set(scatter);
      s->m_cells[S::eLI_ARRAY_SLICE].Set(light.footprint ? i32(light.extraWord) : 0);
      // Word 0 is 0 for this pass and 1 for the geometry pass below. It is requested ahead of
      // ResolvePassCount and BeginPass so that both work with the right variant.
      orgl::SetRequestedTechniqueWord(s, 0, 0);
      s->ResolvePassCount();
      if (s->BeginPass(shadowMap.kind == 1 || shadowMap.kind == 4 ? 1 : 0)) {
        s->CommitChanges();
        // One point per texel, so a 512 x 512 map draws 262144 points.
        c->Draw(kPointList, 0, shadowMap.width * shadowMap.height);
        s->EndPass();
      }
      s->End();
    }
    c->EndRenderTarget(TargetMask(count));
  }

  if (!light.geometry || !geometryMap) return;
  c->SetBlendFunction(kPlainBlend);
  CLPVStepBuffers* geometry = volume->GetStepBuffers(eLPV_GEOMETRY);
  CLPVStepBuffers* reflect = volume->GetStepBuffers(eLPV_REFLECT);
  // The geometry pass writes both targets together, so a volume made without either feature stops
  // here with its light already injected.
  if (!geometry || !reflect || !geometry->Current() || !reflect->Current()) return;
  orgl::CDX11Surface* pair[2] = {geometry->Current()->GetSurface(0), reflect->Current()->GetSurface(0)};
  if (!c->PushRenderTargets(pair, nullptr, 2, true, 0, 0, 1.0f, 0)) return;
  if (s && s->Begin()) {
    using S = orgl::CLPVInjectionShader;
    s->SetReflectiveShadowMaps(geometryMap->textures[0], geometryMap->textures[1], geometryMap->textures[2]);
    // Half a cell in texture units, in the displacement cell's first three words.
    const f32 half[3] = {0.5f / f32(volume->GetGridSize(0)), 0.5f / f32(volume->GetGridSize(1)),
                         0.5f / f32(volume->GetGridSize(2))};
    std::memcpy(s->m_cells[S::eLI_DISPLACEMENT].words, half, sizeof half);
    // The first pass put lightToGrid in this cell; here there is no light inverse in front, so the
    // shader gets the plain world-to-grid matrix.
    std::memcpy(s->m_cells[S::eLI_P2LPV].words, &worldToGrid, sizeof worldToGrid);
    s->m_cells[S::eLI_CASCADE_LEVEL].Set(i32(level));
    orgl::SetRequestedTechniqueWord(s, 0, 1);
    s->ResolvePassCount();
    if (s->BeginPass(0)) {
      s->CommitChanges();
      c->Draw(kPointList, 0, geometryMap->width * geometryMap->height);
      s->EndPass();
    }
    s->End();
  }
  c->EndRenderTarget(TargetMask(2));
}
