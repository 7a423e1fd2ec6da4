/*
 * Takes one shadow map through a frame: fitting the light to receivers and casters, opening and
 * closing the pass, and giving receiving shaders their constants. Receiver boxes are collected
 * first, FinishBounds turns them into a light view, casters are added in that view, and
 * ComputeLightProjection yields the matrix, the depth parameters and the caster mask.
 * BeginShadowMap uses the mask and the pending-clear bits to decide whether to draw, only clear or
 * do nothing. A worker can do the fit instead: FitJob hands out the inputs and ApplyChannelResult
 * takes the results into the same members. The bias vector lives in the mapper's parameter table,
 * which both the setters and the pass read back.
 */
#include "engine/scene/shadow_mapper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/command.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/texture.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u32 kShadowColourClearBits = 0xF;
constexpr u32 kShadowAlphaGreater = 4;
constexpr u32 kShadowAuxiliarySlot = 15;
constexpr u32 kShadowAuxiliaryFormat = 1;  // 32-bit BGRA, the back buffer's
// In x is half the depth bias, in y the slope bias and in w the alpha reference; z is not changed
// by the setters here.
constexpr S_FLOAT_VECTOR4 kShadowDefaultBias = {0.5f, 0.0f, 1.0f, 0.8f};

const S_SHADER_PARAM_DESC kShadowPassParameters[] = {{"vShadowBias", 0x3F, eSPT_FLOAT4, 0}};

bool SameShadowVector(const f32* a, const S_FLOAT_VECTOR4& b) {
  return a[0] == b.x && a[1] == b.y && a[2] == b.z && a[3] == b.w;
}

S_FLOAT_VECTOR4 ShadowRow(const S_FLOAT_VECTOR4& v, const S_FLOAT_MATRIX44& m) {
  S_FLOAT_VECTOR4 out;
  Vec4Transform(&out, &m, &v);
  return out;
}

// The surface a pass renders into: the texture's first, or its layer's.
CDX11Surface* ShadowLayerSurface(const CDX11Texture* texture, i32 layer) {
  if (!texture) return nullptr;
  if (layer < 0) return texture->GetSurface(0);
  if (texture->m_binding.Kind() != kTextureKindArray) return nullptr;
  // Layer surfaces follow the texture's own mip surfaces, one group of mips for each layer: with 3
  // mips, layer 0 starts at surface 3 and layer 1 at 6.
  return texture->GetSurface(texture->GetMipCount() * (static_cast<u32>(layer) + 1));
}

template <class T>
void ReplaceHeld(T** slot, T* value) {
  // The new reference is taken before the old one is released, so setting a slot to the value it
  // already holds cannot free the object in between.
  if (value) AddResourceRef(value);
  T* old = *slot;
  *slot = value;
  if (old) ReleaseResourceRef(old);
}

template <class T>
void DropHeld(T** slot) {
  ReplaceHeld<T>(slot, nullptr);
}

// These wrappers give the light modes one plain function signature, so a caller can fetch a
// pointer once and run it over many boxes. They read m_lightView, so FinishBounds must have run or
// a worker's result been applied.
u32 CasterDirectional(CShadowMapper* m, const S_FLOAT_MATRIX44& box) {
  return AddCasterDirectional(&m->m_directional, box, &m->m_casterDepth[0], m->m_lightView) ? 1u : 0u;
}
u32 CasterPoint(CShadowMapper* m, const S_FLOAT_MATRIX44& box) {
  return AddCasterPoint(&m->m_point, box, &m->m_casterDepth[0], m->m_lightView) ? 1u : 0u;
}
u32 CasterSpot(CShadowMapper* m, const S_FLOAT_MATRIX44& box) {
  return AddCasterSpot(&m->m_spot, box, &m->m_casterDepth[0], m->m_lightView) ? 1u : 0u;
}
u32 TestDirectional(CShadowMapper* m, const S_FLOAT_MATRIX44& box) {
  return TestCasterDirectional(m->m_directional, box, m->m_lightView) ? 1u : 0u;
}
u32 TestPoint(CShadowMapper* m, const S_FLOAT_MATRIX44& box) {
  return TestCasterPoint(m->m_point, box, m->m_lightView) ? 1u : 0u;
}
u32 TestSpot(CShadowMapper* m, const S_FLOAT_MATRIX44& box) {
  return TestCasterSpot(m->m_spot, box, m->m_lightView) ? 1u : 0u;
}

}  // namespace

const S_SHADER_PARAM_LIST CShadowMapper::kParameterList = {nullptr, 0, 1, kShadowPassParameters};

// ---- support routines -------------------------------------------------------

i32 GetShadowFormatClass(u32 formatCode) {
  // Only the low seven bits choose the class, so code 129 is treated as 1 and gives class 0. Codes
  // not listed have no class.
  switch (formatCode & 0x7F) {
    case 0: case 1: case 9: case 10: case 33: case 34:
      return 0;
    case 2: case 3: case 4: case 11: case 12: case 13: case 14: case 22: case 23: case 35: case 36: case 42:
    case 70: case 76: case 77:
      return 3;
    case 5: case 19: case 20: case 21: case 31: case 32: case 74: case 75: case 78: case 79: case 108: case 109:
    case 110:
      return kShadowFormatDepth;
    case 25: case 28: case 52: case 59:
      return 1;
    case 26: case 29: case 53: case 60:
      return 2;
    default:
      return kShadowFormatNone;
  }
}

i32 GetShadowFormatClass(const CDX11Texture* texture) {
  return texture ? GetShadowFormatClass(texture->m_binding.flags & 0x7Fu) : kShadowFormatNone;
}

// Builds two unit vectors at right angles to d and to each other; d need not be unit length. Each
// branch builds a from two components of d whose squares cannot both be zero, so the square roots
// never divide by zero. For d = (0, -1, 0) the first branch gives a = (0, 0, 1) and b = (-1, 0,
// 0).
void BuildPerpendicularAxes(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const S_FLOAT_VECTOR4& d) {
  const f32 x = d.x, y = d.y, z = d.z;
  const f32 ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  // The squared length. Written as a negated comparison, the test below sends NaN to the fallback
  // together with zero.
  const f32 all = x * x + y * y + z * z;
  // A zero direction has no perpendicular plane: the fixed x and z axes.
  if (!(all > 0.0f) || !std::isfinite(all)) {
    *a = {1, 0, 0, 0};
    *b = {0, 0, 1, 0};
    return;
  }
  if (ay > ax && az >= ax) {
    const f32 yz = y * y + z * z;
    const f32 ka = 1.0f / std::sqrt(yz), kb = 1.0f / std::sqrt(all * yz);
    *a = {0, z * ka, -y * ka, 0};
    *b = {-yz * kb, x * y * kb, x * z * kb, 0};
  } else if (ay <= ax && az > ay) {
    const f32 xz = x * x + z * z;
    const f32 ka = 1.0f / std::sqrt(xz), kb = 1.0f / std::sqrt(all * xz);
    *a = {-z * ka, 0, x * ka, 0};
    *b = {x * y * kb, -xz * kb, z * y * kb, 0};
  } else {
    const f32 xy = x * x + y * y;
    const f32 ka = 1.0f / std::sqrt(xy), kb = 1.0f / std::sqrt(all * xy);
    *a = {y * ka, -x * ka, 0, 0};
    *b = {x * z * kb, y * z * kb, -xy * kb, 0};
  }
}

void SetShadowMatrices(CShaderStateManager* manager, const S_FLOAT_MATRIX44* matrices, u32 count) {
  // Release builds usually drop this check, so callers must keep to the limit themselves.
  assert(count <= CShadowMapper::kMaxCascades);
  CShaderParameterTable* transform = manager->GetTable(eST_TRANSFORM);
  transform->SetMatrixArray(eTS_W2S, 0, count, &matrices[0].m[0][0]);
  const S_CAMERA* camera = manager->m_environment && manager->m_environment->camera ? manager->m_environment->camera
                                                                                   : &manager->m_defaultCamera;
  S_FLOAT_MATRIX44 inverse;
  // With row vectors, inverse times matrix goes from the camera's projection space back to the
  // world and on into shadow space.
  MatrixInverse(&inverse, nullptr, &camera->viewProjection);
  S_FLOAT_MATRIX44* p2s = manager->m_storage->p2s;
  for (u32 k = 0; k < count; ++k) Mat44Multiply(&p2s[k], &inverse, &matrices[k]);
  // The products were written straight into the manager's storage, so the table has to be told
  // which rows changed.
  transform->WidenDirtyRange(eTS_P2S, 0, count);
}

void SetSoftShadowLoopCount(CShaderStateManager* manager, u32 count) {
  // The count is kept on the manager, which mappers share, so an unchanged value costs no constant
  // write.
  if (count == manager->m_softShadowLoop) return;
  manager->m_softShadowLoop = count;
  manager->GetTable(eST_SCENE)->SetShaderConstantWord(eSS_SOFT_SHADOW_LOOP, count);
}

// ---- creation ---------------------------------------------------------------

CShadowMapper* CShadowMapper::Create(IMemoryAllocator* allocator) { return CreateMapper<CShadowMapper>(allocator); }

CShadowMapper::CShadowMapper(IMemoryAllocator* allocator, CShaderParameterTable* table)
    : m_table(table), m_allocator(allocator) {
  const S_SHADER_PARAM& slot = table->Slot(0);
  // The default is written only if the slot does not already hold exactly these values inline.
  if (slot.valueState != eSVS_INLINE || !SameShadowVector(slot.value.floats, kShadowDefaultBias)) {
    table->SetShaderConstantVector(0, &kShadowDefaultBias.x);
  }
  // One bit for each cascade: 4 cascades give 0xF. Every cascade thus starts out needing a clear.
  m_pendingClear = (1u << m_cascadeCount) - 1;
}

CShadowMapper::~CShadowMapper() {
  // Constant arrays still bound to this mapper's storage (which ends where
  // its table begins) must not outlive it.
  if (CShaderStateManager* manager = CShaderStateManager::Peek()) {
    CShaderParameterTable* scene = manager->GetTable(eST_SCENE);
    const auto* begin = reinterpret_cast<const u8*>(this);
    const auto* end = reinterpret_cast<const u8*>(m_table);
    for (const u32 slot : {eSS_LIGHT_PLANE, eSS_S2LZ, eSS_SMD, eSS_SM2D, eSS_SMOF}) {
      const S_SHADER_PARAM& s = scene->Slot(slot);
      const auto* storage = static_cast<const u8*>(s.value.storage);
      // Only slots that still point into this object are detached; one that has since been
      // attached to another mapper's storage is left alone.
      if (s.valueState == eSVS_STORAGE && storage >= begin && storage < end) {
        (void)scene->AttachStorage(slot, nullptr, 0);
      }
    }
  }
  if (m_held) ReleaseResourceRef(m_held);
  m_held = nullptr;
  for (CDX11Texture*& t : m_extraTargets) DropHeld(&t);
  for (u32 i = 0; i < kMaxCascades; ++i) {
    DropHeld(&m_companions[i]);
    DropHeld(&m_shadowTextures[i]);
    DropHeld(&m_sampledTextures[i]);
  }
  DropHeld(&m_auxiliaryTarget);
}

void CShadowMapper::Destroy() {
  // The pointer is copied first because the member is gone once the destructor has run. The memory
  // belongs to this allocator, so the object must not be destroyed with delete.
  IMemoryAllocator* allocator = m_allocator;
  this->~CShadowMapper();
  allocator->Free(this);
}

// ---- targets ----------------------------------------------------------------

void CShadowMapper::SetSamplerComparison(CDX11Texture* texture) const {
  const bool comparison = m_depthFormat || m_compareSampling;
  u64 key = texture->m_binding.samplerKey;
  // A texture without a key first gets the default for its mip count, since the fields below must
  // be set in a real key and not in the marker value.
  if (key == kNoSamplerKey) key = DefaultSamplerKey(texture->GetMipCount());
  key = WithSamplerFilter(key, 1, 1, 0);
  key = WithKeyField(key, 19, 1, comparison ? 1 : 0);
  texture->m_binding.samplerKey = key;
}

bool CShadowMapper::SetShadowTargets(CDX11Texture* texture, CDX11Surface* surface) {
  // Without a texture the format class and bias stay as they were, while the held targets are
  // still released and the masks reset.
  if (texture) {
    m_formatClass = GetShadowFormatClass(texture);
    // This has to be settled before SetSamplerComparison, which turns comparison on for depth
    // formats.
    m_depthFormat = m_formatClass == kShadowFormatDepth;
    // A negated bias lasts only until the next texture is set; the table is rewritten at once so
    // that its signs follow.
    if (m_negateBias) {
      m_negateBias = 0;
      UpdateBiasParameters();
    }
    SetSamplerComparison(texture);
  }
  ReplaceHeld(&m_shadowTextures[0], texture);
  ReplaceHeld(&m_companions[0], surface);
  // A new target holds nothing yet: no cascade has casters and each one has to be cleared.
  m_casterMask = 0;
  m_pendingClear = (1u << m_cascadeCount) - 1;
  // The directional fit takes its texel size from these when it snaps the view.
  if (texture) {
    m_directional.mapWidth = texture->m_binding.width;
    m_directional.mapHeight = texture->m_binding.height;
  }
  m_layer = -1;
  return SetSampledTexture(texture);
}

bool CShadowMapper::SetShadowTargetsKeepMasks(CDX11Texture* texture, CDX11Surface* surface) {
  // SetShadowTargets resets both masks, so they are saved around the call. The qualified name
  // below picks this class's version even where a derived class overrides it.
  const u32 pending = m_pendingClear, casters = m_casterMask;
  const bool result = CShadowMapper::SetShadowTargets(texture, surface);
  m_pendingClear = pending;
  m_casterMask = casters;
  return result;
}

bool CShadowMapper::SetShadowTargetsForLayer(CDX11Texture* texture, i32 layer, CDX11Surface* surface, bool) {
  const bool result = SetShadowTargets(texture, surface);
  // Set after the call, because SetShadowTargets puts the layer back to -1.
  if (texture) m_layer = layer;
  return result;
}

bool CShadowMapper::SetShadowTargetsForLayerKeepMasks(CDX11Texture* texture, i32 layer, CDX11Surface* surface,
                                                      bool flag) {
  const u32 pending = m_pendingClear, casters = m_casterMask;
  const bool result = SetShadowTargetsForLayer(texture, layer, surface, flag);
  m_pendingClear = pending;
  m_casterMask = casters;
  return result;
}

void CShadowMapper::SetCompareSampling(bool on) {
  m_compareSampling = on ? 1 : 0;
  for (CDX11Texture* texture : m_shadowTextures) {
    if (texture) SetSamplerComparison(texture);
  }
}

void CShadowMapper::EnableCompareFlag() {
  // Despite the name, the flag can end up off: it is set only for a depth format or when
  // comparison sampling was asked for. Textures without a sampler key are skipped rather than
  // given one.
  const bool comparison = m_depthFormat || m_compareSampling;
  for (CDX11Texture* texture : m_shadowTextures) {
    if (texture && texture->m_binding.samplerKey != kNoSamplerKey) {
      texture->m_binding.samplerKey = WithKeyField(texture->m_binding.samplerKey, 19, 1, comparison ? 1 : 0);
    }
  }
}

// Clears just the comparison bit, so the map can be sampled for its plain values;
// EnableCompareFlag puts the bit back.
void CShadowMapper::DisableCompareFlag() {
  for (CDX11Texture* texture : m_shadowTextures) {
    if (texture && texture->m_binding.samplerKey != kNoSamplerKey) {
      texture->m_binding.samplerKey = WithKeyField(texture->m_binding.samplerKey, 19, 1, 0);
    }
  }
}

bool CShadowMapper::SetExtraTargets(CDX11Texture* const* textures, u32 count, i32 layer) {
  // Too many targets are refused before anything changes, the layer included.
  if (count > kMaxExtraTargets) return false;
  if (count != m_extraCount) {
    for (u32 i = 0; i < 8; ++i) ReplaceHeld(&m_extraTargets[i], i < count ? textures[i] : nullptr);
    m_extraCount = count;
  }
  m_layer = layer;
  return true;
}

bool CShadowMapper::SetSampledTexture(CDX11Texture* texture) {
  ReplaceHeld(&m_sampledTextures[0], texture);
  // This points into the texture itself and stays valid because the slot above holds a reference.
  m_sampledBinding = texture ? &texture->m_binding : nullptr;
  return true;
}

const S_TEXTURE_BINDING* CShadowMapper::GetShadowTexture(u32 k) const {
  return k < kMaxCascades && m_sampledTextures[k] ? &m_sampledTextures[k]->m_binding : nullptr;
}

bool CShadowMapper::CreateAuxiliaryTarget(CDX11GraphicsDevice* device) {
  if (m_auxiliaryTarget) return true;
  if (!device) return false;
  // Tries sides 1, 2, 4 and so on up to 256 and keeps the first target the device agrees to
  // create.
  for (u32 side = 1; side <= 256 && !m_auxiliaryTarget; side *= 2) {
    m_auxiliaryTarget = device->CreateRenderTarget(side, side, kShadowAuxiliaryFormat, 1, 0);
  }
  if (!m_auxiliaryTarget) return false;
  u64& key = m_auxiliaryTarget->m_binding.samplerKey;
  key = WithSamplerFilter(key == kNoSamplerKey ? DefaultSamplerKey(1) : key, 1, 1, 0);
  return true;
}

void CShadowMapper::BindAuxiliaryTarget(CDX11SynergisticGraphicsContext* context) {
  if (m_auxiliaryTarget) context->SetTextureSampler(kStagePixel, kShadowAuxiliarySlot, &m_auxiliaryTarget->m_binding);
}

// ---- bias -------------------------------------------------------------------

S_FLOAT_VECTOR4 CShadowMapper::GetBiasVector() const {
  // The slot's value is not 16-byte aligned.
  S_FLOAT_VECTOR4 v;
  std::memcpy(&v, m_table->Slot(0).value.floats, sizeof v);
  return v;
}

void CShadowMapper::UpdateBiasParameters() {
  // The whole vector is read back first so that z and w, the alpha reference, survive the write.
  S_FLOAT_VECTOR4 v = GetBiasVector();
  const f32 sign = m_negateBias ? -1.0f : 1.0f;
  // Half the bias is stored and SaveAndSetCasterStates doubles it again: a bias of 1 is kept as
  // 0.5 and reaches the device as 1.
  v.x = sign * m_depthBias * 0.5f;
  v.y = sign * m_slopeBias;
  m_table->SetShaderConstantVector(0, &v.x);
}

void CShadowMapper::SetAlphaReference(f32 reference) {
  S_FLOAT_VECTOR4 v = GetBiasVector();
  v.w = reference;
  m_table->SetShaderConstantVector(0, &v.x);
}

// ---- the frame's fit --------------------------------------------------------

void CShadowMapper::SetFilterRadius(f32 radius) {
  m_filterRadius = radius;
  // A directional light has its direction in row 0. A spot light has its position there and its
  // direction in row 1. Other modes use straight down.
  S_FLOAT_VECTOR4 direction = {0, -1, 0, 0};
  if (m_view.mode == kShadowModeDirectional) direction = m_view.light[0];
  if (m_view.mode == kShadowModeSpot) direction = m_view.light[1];
  S_FLOAT_VECTOR4 a, b;
  BuildPerpendicularAxes(&a, &b, direction);
  m_filterAxisA = {a.x * radius, a.y * radius, a.z * radius, 0};
  m_filterAxisB = {b.x * radius, b.y * radius, b.z * radius, 0};
  // Kept for UpdateShaderConstants and ComputeShadowToLightDepth. After a change of mode or light
  // rows it is out of date until this method runs again.
  m_lightDirection = direction;
}

bool CShadowMapper::ResetBounds() {
  switch (m_view.mode) {
    case kShadowModeDirectional: ResetDirectionalShadowFit(&m_directional); return true;
    case kShadowModePoint: ResetPointShadowFit(&m_point); return true;
    case kShadowModeSpot: ResetSpotShadowFit(&m_spot); return true;
    default: return false;
  }
}

void CShadowMapper::SetReceiverVolumes(S_FLOAT_MATRIX44* volumes, u32 capacity) {
  // The array is borrowed, not copied: the caller must keep it alive until FinishBounds. A null
  // array gets capacity 0, and the count starts again from zero.
  m_receiverVolumes = volumes;
  m_receiverCapacity = volumes ? capacity : 0;
  m_view.receiverCount = 0;
  m_callerCounter = 0;
}

bool CShadowMapper::AddReceiverVolume(const S_FLOAT_MATRIX44& box) {
  // A full or missing array refuses the box and leaves the count alone, so the count never passes
  // the capacity.
  if (!m_receiverVolumes || m_view.receiverCount >= m_receiverCapacity) return false;
  m_receiverVolumes[m_view.receiverCount++] = box;
  return true;
}

void CShadowMapper::FinishBounds() {
  switch (m_view.mode) {
    case kShadowModeDirectional:
      (void)FinishBoundsDirectional(&m_directional, &m_lightView, m_view, m_receiverVolumes);
      break;
    case kShadowModePoint: FinishBoundsPoint(&m_point, &m_lightView, m_view, m_receiverVolumes); break;
    case kShadowModeSpot: FinishBoundsSpot(&m_spot, &m_lightView, m_view, m_receiverVolumes); break;
    default: break;
  }
  // The borrowed array is given up here, so AddReceiverVolume fails until SetReceiverVolumes
  // supplies another.
  m_receiverVolumes = nullptr;
}

void CShadowMapper::ComputeLightProjection() {
  switch (m_view.mode) {
    case kShadowModeDirectional:
      // Only this mode passes the light view by pointer, because snapping to whole texels moves
      // its translation.
      ComputeProjectionDirectional(&m_directional, &m_lightViewProjection, &m_lightView, m_depthParameters, &m_view);
      // The count is used as a bit mask: one found sets bit 0, so cascade 0 is drawn.
      m_casterMask = m_directional.castersFound;
      break;
    case kShadowModePoint:
      ComputeProjectionPoint(&m_point, &m_lightViewProjection, m_lightView, m_depthParameters);
      m_casterMask = m_point.castersFound;
      break;
    case kShadowModeSpot:
      ComputeProjectionSpot(&m_spot, &m_lightViewProjection, m_lightView, m_depthParameters);
      m_casterMask = m_spot.castersFound;
      break;
    default: break;
  }
}

// Returns null when the mode's fit found no receivers, since no caster can then matter and the
// caller can skip the boxes. It therefore has to be asked after FinishBounds.
ShadowCasterFunction CShadowMapper::GetBoundsFunction(u32 mode, void*, u32) {
  switch (mode) {
    case kShadowModeDirectional: return m_directional.receiversFound ? CasterDirectional : nullptr;
    case kShadowModePoint: return m_point.receiversFound ? CasterPoint : nullptr;
    case kShadowModeSpot: return m_spot.receiversFound ? CasterSpot : nullptr;
    default: return nullptr;
  }
}

ShadowCasterFunction CShadowMapper::GetCullFunction(u32 mode) {
  switch (mode) {
    case kShadowModeDirectional: return TestDirectional;
    case kShadowModePoint: return TestPoint;
    case kShadowModeSpot: return TestSpot;
    default: return nullptr;
  }
}

// ---- the pass ---------------------------------------------------------------

u32 CShadowMapper::GatherColourTargets(CDX11Texture* texture, CDX11Surface* companion, CDX11Surface** colour) const {
  u32 count = 0;
  // A depth map is bound as the depth surface, so its only colour target besides the extras is the
  // optional companion. Any other map is itself colour target 0.
  if (m_depthFormat) {
    if (companion) colour[count++] = companion;
  } else {
    colour[count++] = ShadowLayerSurface(texture, m_layer);
  }
  // Extras may only fill what is left of the eight entries in the caller's array. One without a
  // surface for this layer is skipped and leaves no gap.
  const u32 room = 8 - count;
  for (u32 i = 0; i < m_extraCount && i < room; ++i) {
    if (CDX11Surface* s = ShadowLayerSurface(m_extraTargets[i], m_layer)) colour[count++] = s;
  }
  return count;
}

void CShadowMapper::ApplyDepthRangeBias(const f32* depthParameters) {
  const f32 third = depthParameters[2];
  // Does nothing without a positive scale or when the depth term is close to zero, which would
  // make the quotient huge.
  if (!(m_depthRangeBiasScale > 0.0f) || !(std::fabs(third) > kMathsEpsilon)) return;
  S_FLOAT_VECTOR4 v = GetBiasVector();
  // The slope bias can only be raised: scale 0.01 and a third of -0.02 give 0.5, which replaces
  // 0.1 but not 0.8. The result goes back into the table and stays there until the bias is written
  // again.
  v.y = std::max(-(m_depthRangeBiasScale / third), v.y);
  m_table->SetShaderConstantVector(0, &v.x);
}


u32 CShadowMapper::PopFlags(u32 colourCount) const {
  // One bit for each colour target: 3 targets give 7.
  return ((1u << colourCount) - 1) | m_endFlags | (m_depthFormat ? kPopCopyDepth : 0);
}

bool CShadowMapper::PushTargets(CDX11GraphicsDevice* context, CDX11Surface* depth, CDX11Surface* const* colour,
                                u32 count, bool clear) {
  S_VIEWPORT viewport;
  // Depth is cleared to the far end of the current viewport, or to 1 if there is none.
  const f32 clearDepth = context->GetViewport(&viewport) ? viewport.maxDepth : 1.0f;
  if (m_depthFormat) {
    u32 mask = clear ? m_clearMask : 0;
    // Without a colour target there is nothing for the colour clear bits to act on.
    if (count == 0) mask &= ~kShadowColourClearBits;
    return context->PushRenderTargets(colour, depth, count, true, mask, 0, clearDepth, 0);
  }
  u32 mask = clear ? m_clearMask : 0;
  // One push carries a single clear colour, so targets that need different colours are cleared one
  // by one.
  if (count >= 2 && clear && (mask & kShadowColourClearBits)) {
    // Each target cleared alone: the map white, the others black.
    for (u32 i = 0; i < count; ++i) {
      if (!context->PushRenderTargets(&colour[i], nullptr, 1, true, mask & kShadowColourClearBits, i == 0 ? 0xFFFFFF : 0,
                                      clearDepth, 0)) {
        return false;
      }
      // Each clearing push is undone at once, so a later failure leaves none of them on the stack.
      context->EndRenderTarget(1);
    }
    // The colours are done; leaving these bits set would make the final push paint the extra
    // targets white.
    mask &= ~kShadowColourClearBits;
  }
  return context->PushRenderTargets(colour, depth, count, true, mask, 0xFFFFFF, clearDepth, 0);
}

void CShadowMapper::SaveAndSetCasterStates(CDX11GraphicsDevice* context, u32 colourCount) {
  // One bit for each target, which is the form RestoreCasterStates reads.
  m_savedRgb = m_savedAlpha = 0;
  if (m_depthFormat) {
    m_savedDepthBias = context->GetConstantBias();
    m_savedSlopeBias = context->GetSlopeBias();
    m_savedAlphaReference = context->GetAlphaRef();
    m_savedAlphaFunction = context->GetAlphaFunc();
    m_savedDepthBiasEnable = context->GetDepthBiasEnable() ? 1 : 0;
    const S_FLOAT_VECTOR4 v = GetBiasVector();
    context->SetDepthBiasEnable(true);
    // The slope bias comes first and the depth bias second, doubled because the table holds half.
    // An alpha reference of 0.8 becomes 204 on the next line.
    context->SetDepthBias(v.y, 2.0f * v.x);
    context->SetAlphaTestFunc(kShadowAlphaGreater, static_cast<u32>(v.w * 255.0f));
  }
  // False only for a depth map without extra targets. Colour writes on target 0 are then switched
  // off altogether; otherwise they stay on for each target.
  const bool allTargets = !m_depthFormat || m_extraCount;
  const u32 remembered = allTargets ? std::max(colourCount, 1u) : 1;
  for (u32 t = 0; t < remembered; ++t) {
    const u32 bits = context->GetColorWriteBits(t);
    if (bits & 7) m_savedRgb |= 1u << t;
    if (bits & 8) m_savedAlpha |= 1u << t;
    context->SetColorWriteBits(t, allTargets ? 7 : 0, allTargets);
  }
}

void CShadowMapper::RestoreCasterStates(CDX11GraphicsDevice* context) {
  // The restore counts the targets that are bound at this moment, so it must run before they are
  // popped.
  u32 bound = 0;
  while (bound < 8 && context->GetRenderTargetSurface(bound)) ++bound;
  // With no colour target bound, target 0 gets both masks back.
  for (u32 t = 0; t < std::max(bound, 1u); ++t) {
    context->SetColorWriteBits(t, (m_savedRgb >> t) & 1 ? 7 : 0, (m_savedAlpha >> t) & 1);
  }
  if (m_depthFormat) {
    context->SetDepthBias(m_savedSlopeBias, m_savedDepthBias);
    context->SetDepthBiasEnable(m_savedDepthBiasEnable != 0);
    context->SetAlphaTestFunc(m_savedAlphaFunction, m_savedAlphaReference);
  }
}

void CShadowMapper::SetWorldToProjection(const S_FLOAT_MATRIX44& matrix) {
  if (CShaderStateManager* manager = CShaderStateManager::Peek()) {
    manager->GetTable(eST_TRANSFORM)->SetShaderConstantMatrix(eTS_W2P, &matrix.m[0][0]);
  }
}

bool CShadowMapper::BeginShadowMap(CDX11GraphicsDevice* context, u32 cascade) {
  // Nothing has changed yet when this fails, so the pending-clear bit survives for a later
  // attempt.
  if (cascade >= m_cascadeCount || !m_shadowTextures[0] || !CShaderStateManager::Peek() || !context) return false;
  CDX11Surface* surface = ShadowLayerSurface(m_shadowTextures[0], m_layer);
  if (!surface) return false;
  const u32 bit = 1u << cascade;
  // Take a cascade with casters in one frame and none afterwards. The first pass draws and leaves
  // its bit pending, the second only clears and drops the bit, and the third does nothing.
  const bool clear = m_pendingClear & bit;
  const bool draw = m_casterMask & bit;
  // A map that was drawn must be cleared before its next use.
  m_pendingClear = (m_pendingClear & ~bit) | (draw ? bit : 0);
  if (!clear && !draw) return false;
  // The map may still be bound as a texture from its last use, and Direct3D 11 does not allow a
  // resource to be read and rendered to at once.
  for (u32 slot = 0; slot < 16; ++slot) context->SetTextureSampler(kStagePixel, slot, nullptr);
  CDX11Surface* colour[8] = {};
  const u32 count = GatherColourTargets(m_shadowTextures[0], m_companions[0], colour);
  // This comes before SaveAndSetCasterStates, which reads the bias from the table.
  ApplyDepthRangeBias(m_depthParameters);
  CDX11Surface* depth = m_depthFormat ? surface : m_companions[0];
  if (!PushTargets(context, depth, colour, count, clear)) return false;
  if (!draw) {
    // A pass that only clears is closed here. EndShadowMap belongs only after a return of true,
    // when caster states were saved.
    context->EndRenderTarget(PopFlags(count));
    return false;
  }
  SaveAndSetCasterStates(context, count);
  const u32 width = m_shadowTextures[0]->m_binding.width, height = m_shadowTextures[0]->m_binding.height;
  context->SetScissorEnable(true);
  // A one-texel border keeps the clear value.
  context->SetScissorRect({1, 1, static_cast<i32>(width) - 2, static_cast<i32>(height) - 2});
  SetWorldToProjection(m_lightViewProjection);
  return true;
}

void CShadowMapper::EndShadowMap(CDX11GraphicsDevice* context) {
  if (!context) return;
  // Later draws go through the camera again, not the light.
  SetWorldToProjection(m_view.camera.viewProjection);
  // The targets must still be bound here, because the restore counts them; popping comes last.
  RestoreCasterStates(context);
  context->SetScissorEnable(false);
  context->EndRenderTarget(PassEndFlags());
}

u32 CShadowMapper::PassEndFlags() const {
  u32 flags = m_depthFormat ? kPopCopyDepth : 1;
  // The target count is worked out again from the members: 2 extras give 3 for a depth map, and 7
  // for a colour map, which is a target itself. The limit of 8 caps the bits at 0xFF.
  if (m_extraCount) flags |= (1u << std::min(m_extraCount + (m_depthFormat ? 0u : 1u), 8u)) - 1;
  return flags | m_endFlags;
}

// ---- receivers' constants ---------------------------------------------------

void CShadowMapper::WriteMapSize(CShaderStateManager* manager, const CDX11Texture* texture) {
  if (!texture) return;
  const f32 w = texture->m_binding.width, h = texture->m_binding.height;
  // An empty texture would make the reciprocals below infinite.
  if (!(w > 0.0f && h > 0.0f)) return;
  CShaderParameterTable* scene = manager->GetTable(eST_SCENE);
  const f32 size[4] = {1.0f / w, 1.0f / h, w, h};
  // For a map 1024 wide this gives about -0.00146 and 0.00195: an offset of -1.5 texels and a step
  // of 2.
  const f32 step[4] = {-1.5f / w, -1.5f / h, 2.0f / w, 2.0f / h};
  scene->SetShaderConstantVector(eSS_SM, size);
  scene->SetShaderConstantVector(eSS_SM2, step);
}

void CShadowMapper::ComputeShadowToLightDepth(f32* out, const S_FLOAT_MATRIX44& shadowTexture) const {
  const S_FLOAT_VECTOR4 eye = {m_view.camera.eye.x, m_view.camera.eye.y + 1000.0f, m_view.camera.eye.z, 1.0f};
  // MatrixViewFromDirection takes the vector pointing backwards, so the light direction is
  // negated.
  const S_FLOAT_VECTOR4 forward = {-m_lightDirection.x, -m_lightDirection.y, -m_lightDirection.z, 0.0f};
  const S_FLOAT_VECTOR4 up = ShadowUpHint(m_lightDirection);
  S_FLOAT_MATRIX44 view, inverse, m;
  MatrixViewFromDirection(&view, &eye, &forward, &up);
  MatrixInverse(&inverse, nullptr, &shadowTexture);
  // Goes from shadow texture space back to the world and then into a view along the light, placed
  // 1000 above the camera.
  Mat44Multiply(&m, &inverse, &view);
  for (u32 r = 0; r < 4; ++r) {
    // The first four values are the column for z and the last four the column for w, so two dot
    // products with a shadow position give its depth along the light.
    out[r] = m.m[r][2];
    out[4 + r] = m.m[r][3];
  }
}

void CShadowMapper::UpdateShaderConstants(CShader* shader) {
  CShaderStateManager* manager = shader ? shader->m_stateManager : nullptr;
  if (!manager) return;
  WriteMapSize(manager, m_sampledTextures[0]);
  S_FLOAT_MATRIX44 t;
  BuildTextureProjectionMatrix(&t, &m_lightViewProjection);
  SetShadowMatrices(manager, &t, 1);
  // A shader without lighting words needs only the map size and matrices written so far.
  if (!shader->HasLightingBlock()) return;
  CShaderParameterTable* scene = manager->GetTable(eST_SCENE);
  const u32 type = shader->m_lighting[eLW_SHADOW];
  if (type >= 4 && type != 9) {
    // The slot points at the mapper's own array, so attaching happens once and later changes only
    // widen the dirty range. This is also why the destructor has to detach it.
    if (scene->Slot(eSS_LIGHT_PLANE).value.storage != m_filterVectors) {
      (void)scene->AttachStorage(eSS_LIGHT_PLANE, m_filterVectors, sizeof m_filterVectors);
    }
    // The axes have w 0, so only their direction and length are transformed and the translation
    // drops out.
    m_filterVectors[0] = ShadowRow(m_filterAxisA, t);
    m_filterVectors[1] = ShadowRow(m_filterAxisB, t);
    scene->WidenDirtyRange(eSS_LIGHT_PLANE, 0, 2);
    const f32* jitter = scene->Slot(eSS_JITTER).value.floats;
    if (type & 4) {
      // The third component is read back from the slot and kept as it was.
      const f32 value[4] = {m_jitterScale / 32.0f, m_jitterScale / 32.0f, jitter[2], 1.0f};
      scene->SetShaderConstantVector(eSS_JITTER, value);
    } else if (type == 8) {
      S_FLOAT_MATRIX44 inverse, inverseTransposed;
      MatrixInverse(&inverse, nullptr, &t);
      // A plane is transformed by the inverse transpose; the matrix used for points would tilt it
      // wherever the scales differ.
      Mat44Transpose(&inverseTransposed, &inverse);
      S_FLOAT_VECTOR4 plane = ShadowRow(m_lightDirection, inverseTransposed);
      plane.w = m_directionW;
      // A spot light's plane is the perspective half of its depth parameters.
      if (m_view.mode == kShadowModeSpot) std::memcpy(&plane, &m_depthParameters[4], sizeof plane);
      m_filterVectors[2] = plane;
      scene->WidenDirtyRange(eSS_LIGHT_PLANE, 2, 1);
      SetSoftShadowLoopCount(manager, m_softShadowLoop);
      if (shader->m_lighting[eLW_AUX_TARGET] == 2) BindAuxiliaryTarget(manager->m_context);
      const S_FLOAT_VECTOR4 direction = ShadowRow(m_lightDirection, t);
      scene->SetShaderConstantVector(eSS_JITTER, &direction.x);
    }
  } else if (type == 9) {
    // Computed once for each request and written over the fit's own depth parameters, which the
    // slot below points at.
    if (m_recomputeLightDepth) {
      ComputeShadowToLightDepth(m_depthParameters, t);
      m_recomputeLightDepth = 0;
    }
    if (scene->Slot(eSS_S2LZ).value.storage != m_depthParameters) {
      (void)scene->AttachStorage(eSS_S2LZ, m_depthParameters, sizeof m_depthParameters);
    }
    scene->WidenDirtyRange(eSS_S2LZ, 0, 2);
    scene->SetShaderConstantFloat(eSS_LIGHT_SIZE, GetLightSizeConstant());
  }
  if (shader->m_lighting[eLW_FLAGS] & 0x400) manager->ComputeDepthPlane();
}

// ---- the worker channel -----------------------------------------------------

void CShadowMapper::FitJob(S_SHADOW_MAP_JOB* job) {
  S_SHADOW_JOB_PARAMS& p = job->params;
  p.mode = m_view.mode;
  const u32 rows = m_view.mode == kShadowModeDirectional ? 2 : m_view.mode == kShadowModePoint ? 4 : 6;
  // Rows the mode does not use are zeroed, so nothing left from another light reaches the job.
  for (u32 i = 0; i < kShadowModeRowCount; ++i) p.modeRows[i] = i < rows ? m_view.light[i] : S_FLOAT_VECTOR4{};
  p.view = m_view.camera.view;
  p.projection = m_view.camera.projection;
  if (CShadowMapChannelResult* result = job->result) {
    S_SHADOW_WORKER_SETUP setup{};
    setup.view = m_view;
    setup.stabilise = m_directional.stabilise;
    setup.mapWidth = m_directional.mapWidth;
    setup.mapHeight = m_directional.mapHeight;
    // Directional fits get the point light's value here, as only spot lights have a source of
    // their own.
    setup.nearClamp = m_view.mode == kShadowModeSpot ? m_spot.nearClamp : m_point.nearClamp;
    // Copied as bytes, so the setup must stay trivially copyable and fit into m_setup.
    std::memcpy(result->m_setup, &setup, sizeof setup);
    result->m_mode = m_view.mode;
  }
}

void CShadowMapper::ApplyChannelResult(const CShadowMapChannelResult& result) {
  const S_SHADOW_FIT_OUTPUT& fit = result.m_fit;
  // The rows hold the projection in 0 to 3, the light view in 4 to 7 and the eight depth
  // parameters in 8 and 9.
  std::memcpy(&m_lightViewProjection, &fit.rows[0], sizeof m_lightViewProjection);
  std::memcpy(&m_lightView, &fit.rows[4], sizeof m_lightView);
  std::memcpy(m_depthParameters, &fit.rows[8], sizeof m_depthParameters);
  m_casterMask = fit.words[0];
  const u32 mode = result.m_fitMode;
  m_view.mode = mode;
  S_SHADOW_WORKER_SETUP setup;
  std::memcpy(&setup, result.m_setup, sizeof setup);
  const u32 rows = mode == kShadowModeDirectional ? 2 : mode == kShadowModePoint ? 4 : mode == kShadowModeSpot ? 6 : 0;
  // The light rows come from the setup stored with the job, so they match the fit even if the
  // mapper's view has changed since. An unknown mode copies none.
  for (u32 i = 0; i < rows; ++i) m_view.light[i] = setup.view.light[i];
  // Directions get w 0 and positions w 1, so that translations act only on positions.
  if (mode == kShadowModeDirectional) m_view.light[0].w = 0.0f;
  if (mode == kShadowModePoint || mode == kShadowModeSpot) m_view.light[0].w = 1.0f;
  if (mode == kShadowModeSpot) m_view.light[1].w = 0.0f;
  // The worker's depth parameters stand as they are; a leftover request would overwrite them on
  // the next constant update.
  m_recomputeLightDepth = 0;
  // Last, because it derives the filter axes and light direction from the mode and light rows set
  // above.
  SetFilterRadius(m_filterRadius);
}

}  // namespace orgl
