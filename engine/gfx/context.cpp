// The executing context's set-up, render-state mirror and keys, samplers,
// state-object caches, constant shadows and the commit before each draw.
#include "engine/gfx/context.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"

namespace orgl {

using namespace plat::gpu;

// ---- set-up -------------------------------------------------------------------

CDX11GraphicsContext::CDX11GraphicsContext(CDX11GraphicsDevice* device, DeviceContext* context)
    : m_pDevice(device), m_context(context) {
  // This is the lock CExecutionScope takes. It must exist before ResizeConstantShadow can run, and
  // the destructor deletes it last.
  plat::InitializeCriticalSection(&m_shadowLock);
  for (auto& stage : m_samplerKeys) std::fill(std::begin(stage), std::end(stage), kNoSamplerKey);
  // The render-state mirrors and the three keys have no initialisers in the class, so this call
  // gives them their first values. The setters compare against them and would otherwise read
  // garbage.
  SetDefaultRenderState();
}

CDX11GraphicsContext::~CDX11GraphicsContext() {
  // Runs first because it still needs the device context, the device's allocator and live caches;
  // the memory behind the caches is freed only afterwards.
  ReleaseResources();
  for (CStateCache& cache : m_caches) cache.Free();
  // Freed after the caches, whose blend entries point into this pool. When Initialize never got as
  // far as an allocation the pointer is null, so the null m_allocator is not touched.
  if (m_extensionPool) m_allocator->Free(m_extensionPool);
  if (m_ownsTargets) {
    // The sets were built with placement new in one block, so each destructor is called by hand
    // before the block is freed. Memory supplied by the caller is neither destroyed nor freed
    // here.
    for (u32 i = 0; i < m_capacities.targetStackDepth; ++i) m_targets[i].~S_RENDER_TARGET_SET();
    m_allocator->Free(m_targets);
  }
  if (m_lock) ReleaseResourceRef(m_lock);
  plat::DeleteCriticalSection(&m_shadowLock);
}

void CDX11GraphicsContext::Destroy() { m_pDevice->DestroyGraphicsContext(this); }

// Writes mirrors and keys together, without a flush. The two must describe the same state: a
// setter that finds its mirror equal returns early and would never correct a key that disagrees.
void CDX11GraphicsContext::SetDefaultRenderState() {
  m_cullMode = kCullBack;
  m_fillMode = 3;
  std::fill(std::begin(m_blendWords), std::end(m_blendWords), kDefaultBlendWord);
  m_stencilFunc = kCompareAlways;
  m_stencilRef = 0;
  m_stencilReadMask = m_stencilWriteMask = 255;
  m_stencilFail = m_stencilDepthFail = m_stencilPass = kStencilKeep;
  m_alphaFunc = kCompareAlways;
  m_alphaRef = 0;
  m_depthFunc = kCompareLess;
  for (auto& range : m_depthRange) range[0] = range[1] = 0.0f;
  // Only viewport 0 gets the full 0 to 1 depth range; the other slots stay at 0 to 0.
  m_depthRange[0][1] = 1.0f;
  m_multisample = m_stencilEnable = m_alphaTest = m_scissorEnable = m_depthBiasEnable = 0;
  m_depthTest = m_depthWrite = 1;
  std::fill(std::begin(m_blendEnable), std::end(m_blendEnable), u8{0});
  // The value 7 is red 1, green 2 and blue 4 together; alpha has its own array. SetColorWriteMask
  // uses the same split.
  std::fill(std::begin(m_colourWriteRgb), std::end(m_colourWriteRgb), u8{7});
  std::fill(std::begin(m_colourWriteAlpha), std::end(m_colourWriteAlpha), u8{1});
  m_slopeScaledBias = m_constantBias = 0.0f;
  m_clipPlaneMask = 0;
  std::memset(m_clipPlanes, 0, sizeof m_clipPlanes);
  std::memset(m_activeClipPlanes, 0, sizeof m_activeClipPlanes);
  m_pointSprite = 0;
  m_pointSize = 1.0f;
  m_alphaTestValue = -FLT_MAX;
  m_rasterizerKey = kDefaultRasterizerKey;
  m_blendKey = kDefaultBlendKey;
  m_depthStencilKey = kDefaultDepthStencilKey;
  std::fill(std::begin(m_shaders), std::end(m_shaders), nullptr);
  m_declaration = nullptr;
  m_indexStream = nullptr;
  std::fill(std::begin(m_streams), std::end(m_streams), S_STREAM_BINDING{});
  std::fill(std::begin(m_stepValues), std::end(m_stepValues), u8{1});
  m_2DVariant = 4;
  // Marks the three state objects so that the next commit binds them even if no setter is called
  // before the first draw.
  m_dirty |= kDirtyRasterizer | kDirtyBlend | kDirtyDepthStencil;
}

bool CDX11GraphicsContext::Initialize(const S_CONTEXT_CAPACITIES& capacities, IMemoryAllocator* allocator,
                                      CDX11CriticalSection* lock, S_RENDER_TARGET_SET* stackMemory) {
  // A zero capacity is refused for the caches only, and before anything has changed. A target
  // stack depth of 0 is accepted.
  if (!allocator || capacities.samplerCache == 0 || capacities.rasterizerCache == 0 || capacities.blendCache == 0 ||
      capacities.depthStencilCache == 0)
    return false;
  // The new lock is referenced before the old one is released, so passing the lock already held
  // cannot drop its last reference in between.
  if (lock) AddResourceRef(lock);
  if (m_lock) ReleaseResourceRef(m_lock);
  m_lock = lock;
  const S_ALLOCATION_INFO info = AllocInfo(0);
  // The old pool and target stack go back to the allocator and are counted with the capacities of
  // the previous call, so this must come before m_allocator and m_capacities are replaced.
  if (m_extensionPool) m_allocator->Free(m_extensionPool);
  m_extensionPool = nullptr;
  if (m_ownsTargets) {
    for (u32 i = 0; i < m_capacities.targetStackDepth; ++i) m_targets[i].~S_RENDER_TARGET_SET();
    m_allocator->Free(m_targets);
  }
  // Caller memory is used as it stands: no set is constructed in it here. A null pointer leads to
  // the allocation below.
  m_targets = stackMemory;
  m_ownsTargets = 0;
  m_top = -1;
  m_allocator = allocator;
  m_capacities = capacities;
  if (!m_targets) {
    // At least one set's worth of memory is requested even for depth 0, so a null result can be
    // read as a failed allocation.
    auto* sets = static_cast<S_RENDER_TARGET_SET*>(allocator->AllocAligned(
        sizeof(S_RENDER_TARGET_SET) * u64{std::max(capacities.targetStackDepth, 1u)}, 16, &info));
    if (!sets) {
      // With no memory behind the stack the recorded depth becomes 0 to match, and m_ownsTargets
      // stays 0, so the destructor has nothing to free.
      m_capacities.targetStackDepth = 0;
      return false;
    }
    for (u32 i = 0; i < capacities.targetStackDepth; ++i) new (&sets[i]) S_RENDER_TARGET_SET();
    m_targets = sets;
    m_ownsTargets = 1;
  }
  // One extension record of kBlendExtensionWords words for each entry the blend cache can hold.
  // LookUp hands the records out in order.
  m_extensionPool = static_cast<u32*>(
      allocator->Alloc(u64{capacities.blendCache} * kBlendExtensionWords * sizeof(u32), &info));
  m_extensionsUsed = 0;
  // The chain stops at the first failure. What was allocated up to there stays with the context
  // and is freed by the destructor or by the next Initialize.
  return m_extensionPool && m_caches[kSamplerCache].Init(allocator, capacities.samplerCache, false) &&
         m_caches[kRasterizerCache].Init(allocator, capacities.rasterizerCache, false) &&
         m_caches[kBlendCache].Init(allocator, capacities.blendCache, true) &&
         m_caches[kDepthStencilCache].Init(allocator, capacities.depthStencilCache, false);
}

// The default sampler and the 2-D resources are required; the annotation interface is optional,
// and a failed query only leaves it empty. The settings are stored last, which is why
// Create2DResources receives them as an argument.
bool CDX11GraphicsContext::CreateResources(const S_CONTEXT_SETTINGS& settings) {
  m_immediate = m_context->GetType() == ContextType::Immediate;
  m_defaultSampler = Ref<SamplerState>(m_pDevice->GetDefaultSampler());
  if (!m_defaultSampler || !Create2DResources(settings)) return false;
  if (!settings.noAnnotation && plat::FAILED(m_context->QueryAnnotation(m_annotation.Put()))) m_annotation.Reset();
  m_settings = settings;
  return true;
}

// Order matters: the mirrors are forgotten and the device context is cleared before the objects
// are released, so that the device context no longer holds references to what the caches and the
// default sampler let go.
void CDX11GraphicsContext::ReleaseResources() {
  Release2DResources();
  ResetBindings();
  m_context->ClearState();
  for (auto& stage : m_shadows)
    for (S_SHADOW& shadow : stage) {
      // Shadows come from the device's allocator in ResizeConstantShadow, not from m_allocator,
      // and must go back to the same one.
      if (shadow.data) m_pDevice->GetAllocator()->Free(shadow.data);
      shadow = S_SHADOW{};
    }
  m_defaultSampler.Reset();
  ClearStateCaches();
  m_annotation.Reset();
  // Written out as zeros because S_CONTEXT_SETTINGS{} would bring back its non-zero defaults, such
  // as 1024 vertices.
  m_settings = S_CONTEXT_SETTINGS{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void CDX11GraphicsContext::ReplaceDeviceContext(DeviceContext* context) {
  // A pending batch is mapped on the old device context, so it has to be drawn there before the
  // pointer changes.
  FlushIfMapped();
  m_context = Ref<DeviceContext>(context);
  m_annotation.Reset();
  if (!m_settings.noAnnotation && plat::FAILED(m_context->QueryAnnotation(m_annotation.Put()))) m_annotation.Reset();
  // The new device context has none of the mirrored state, while the setters would skip values
  // that equal their mirrors; everything is therefore applied again.
  RebindAllState();
}

bool CDX11GraphicsContext::ResizeConstantShadow(u32 stage, u32 slot, u32 keepBytes, u32 newSize) {
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount) return false;
  // Held over the whole swap, so that a thread executing operations in its own scope cannot copy
  // into the old block while it is being freed.
  CExecutionScope scope(this);
  S_SHADOW& shadow = m_shadows[stage][slot];
  IMemoryAllocator* heap = m_pDevice->GetAllocator();
  u8* data = nullptr;
  if (newSize) {
    const S_ALLOCATION_INFO info = AllocInfo(0);
    // The new block starts as zeros, so bytes past the kept part read as 0. If the allocation
    // fails the old shadow stays in place, untouched. A newSize of 0 skips this step and just
    // frees the shadow.
    data = static_cast<u8*>(heap->AllocAlignedZeroed(newSize, 16, &info));
    if (!data) return false;
    // The copy is limited by all three sizes: keeping 64 bytes of a 256-byte shadow in a new one
    // of 48 copies 48.
    if (shadow.data) std::memcpy(data, shadow.data, std::min({keepBytes, shadow.size, newSize}));
  }
  if (shadow.data) heap->Free(shadow.data);
  shadow.data = data;
  shadow.size = newSize;
  return true;
}

// ---- render state ---------------------------------------------------------------

void CDX11GraphicsContext::SetDepthStencilBits(u64 mask, u64 bits) {
  // Replaces several fields in one step: bits outside the mask survive, and stray bits of the new
  // value outside it are dropped.
  m_depthStencilKey = (m_depthStencilKey & ~mask) | (bits & mask);
}

// Shared by the on/off states that own one key bit. Mirror and key bit change only here and in
// SetDefaultRenderState, which keeps them in step.
bool CDX11GraphicsContext::SetSwitch(u8* mirror, bool on, u64* key, u64 bit, u32 dirty) {
  if (*mirror == on) return false;
  // Comes before the mirror and key change: Touch first draws the pending 2-D batch, which was
  // recorded under the old state, and only then raises the dirty bit. Raised earlier, the bit
  // could be cleared by the commit of that batch.
  Touch(dirty);
  *mirror = on;
  *key = on ? *key | bit : *key & ~bit;
  return true;
}

void CDX11GraphicsContext::SetDepthWrite(bool on) {
  SetSwitch(&m_depthWrite, on, &m_depthStencilKey, kDepthWrite, kDirtyDepthStencil);
}

bool CDX11GraphicsContext::SetColorWriteMask(u32 target, bool red, bool green, bool blue, bool alpha) {
  if (target >= 8) return false;
  // Red, green and blue take bits 0 to 2, and alpha joins as bit 3 in the key.
  const u8 rgb = static_cast<u8>((red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0));
  if (m_colourWriteRgb[target] == rgb && m_colourWriteAlpha[target] == alpha) return true;
  Touch(kDirtyBlend);
  m_colourWriteRgb[target] = rgb;
  m_colourWriteAlpha[target] = alpha;
  // Each target has four key bits starting at 4 x target. Red and alpha on target 2 give 1 | 8 = 9
  // in bits 8 to 11.
  m_blendKey = WithKeyField(m_blendKey, 4 * target, 4, rgb | (alpha ? 8u : 0u));
  return true;
}

void CDX11GraphicsContext::SetMultisample(bool on) {
  SetSwitch(&m_multisample, on, &m_rasterizerKey, kRasterMultisample, kDirtyRasterizer);
}

void CDX11GraphicsContext::SetAntialiasedLines(bool on) {
  // There is no separate mirror for this switch; the key bit itself is compared.
  if (((m_rasterizerKey & kRasterAntialiasedLines) != 0) == on) return;
  Touch(kDirtyRasterizer);
  m_rasterizerKey = WithKeyField(m_rasterizerKey, 5, 1, on);
}

// The key carries the function of target 0 only. When all eight words agree that is enough;
// otherwise kBlendTargetsDiffer is set and words 1 to 7 serve as the extension that LookUp
// compares and stores beside the key.
bool CDX11GraphicsContext::SetBlendFunction(u32 target, u32 word) {
  if (!IsValidBlendWord(word) || (target >= 8 && target != 255)) return false;
  // Clears the top byte after validation, so that bit 31 of word 0 is free to mark differing
  // targets.
  word &= 0x00FFFFFF;
  if (target == 255) {
    // Compared with bit 31: after a per-target change this is never skipped.
    if (m_blendWords[0] == word) return true;
    Touch(kDirtyBlend);
    // Also overwrites bit 31 of word 0, in step with the key losing kBlendTargetsDiffer on the
    // next line.
    std::fill(std::begin(m_blendWords), std::end(m_blendWords), word);
    m_blendKey = (m_blendKey & ~kBlendFunctionMask & ~kBlendTargetsDiffer) | BlendFunctionBits(word);
    return true;
  }
  // Bit 31 is masked off because target 0 may carry the marker on top of its word.
  if ((m_blendWords[target] & 0x7FFFFFFF) == word) return true;
  Touch(kDirtyBlend);
  if (target == 0) m_blendKey = (m_blendKey & ~kBlendFunctionMask) | BlendFunctionBits(word);
  m_blendWords[target] = word;
  // The marker is dropped and worked out again, since this change may have made all the targets
  // equal.
  m_blendWords[0] &= 0x7FFFFFFF;
  m_blendKey &= ~kBlendTargetsDiffer;
  // Comparing every word with the new one is enough to find any difference. With all targets at A,
  // setting target 3 to B finds A at t = 0 and marks the set; once the last target also becomes B,
  // the loop finds nothing and the key stands alone again.
  for (u32 t = 0; t < 8; ++t)
    if ((m_blendWords[t] & 0x7FFFFFFF) != word) {
      m_blendWords[0] |= 0x80000000u;
      m_blendKey |= kBlendTargetsDiffer;
      break;
    }
  return true;
}

bool CDX11GraphicsContext::SetBlendEnable(u32 target, bool on) {
  if (target >= 8) return false;
  // The enable bits sit in the upper half of the key, one per target: target 3 is bit 35.
  SetSwitch(&m_blendEnable[target], on, &m_blendKey, u64{1} << (32 + target), kDirtyBlend);
  return true;
}

void CDX11GraphicsContext::SetFillMode(u32 code) {
  if ((code != 0 && code != 2 && code != 3) || m_fillMode == code) return;
  Touch(kDirtyRasterizer);
  m_fillMode = code;
  // Codes 0 and 2 give the same key bit. Changing between them still updates the mirror and marks
  // the rasterizer, but the lookup then uses the same key as before.
  m_rasterizerKey = WithKeyField(m_rasterizerKey, 0, 1, code != 3);
}

void CDX11GraphicsContext::SetScissorEnable(bool on) {
  SetSwitch(&m_scissorEnable, on, &m_rasterizerKey, kRasterScissor, kDirtyRasterizer);
}

void CDX11GraphicsContext::SetDepthTest(bool on) {
  SetSwitch(&m_depthTest, on, &m_depthStencilKey, kDepthTest, kDirtyDepthStencil);
}

bool CDX11GraphicsContext::SetDepthFunc(u32 compare) {
  if (compare > kCompareAlways) return false;
  if (m_depthFunc == compare) return true;
  Touch(kDirtyDepthStencil);
  m_depthFunc = compare;
  m_depthStencilKey = WithKeyField(m_depthStencilKey, kDepthFuncShift, 3, compare);
  return true;
}

void CDX11GraphicsContext::SetAlphaTest(bool on) {
  if (m_alphaTest == on) return;
  // Alpha testing has no state object; it reaches the pixel shader as a constant. Hence only a
  // flush and no dirty bit, and the flush comes first so that batched primitives are drawn with
  // the old reference value.
  FlushIfMapped();
  m_alphaTest = on;
  UpdateAlphaTestReference();
}

bool CDX11GraphicsContext::SetAlphaFunc(u32 compare, u32 reference) {
  if (compare > kCompareAlways) return false;
  if (m_alphaFunc == compare && m_alphaRef == reference) return true;
  FlushIfMapped();
  m_alphaFunc = compare;
  m_alphaRef = reference;
  UpdateAlphaTestReference();
  return true;
}

void CDX11GraphicsContext::SetStencilEnable(bool on) {
  SetSwitch(&m_stencilEnable, on, &m_depthStencilKey, kStencilEnable, kDirtyDepthStencil);
}

bool CDX11GraphicsContext::SetStencilFunc(u32 compare, u32 reference, u32 readMask) {
  if (compare > kCompareAlways) return false;
  if (m_stencilFunc == compare && m_stencilRef == reference && m_stencilReadMask == readMask) return true;
  // The reference is not part of the key, but it is passed along with the state object at the
  // commit. A change of reference alone must therefore mark the state dirty too, or it would never
  // be sent.
  Touch(kDirtyDepthStencil);
  m_stencilFunc = compare;
  m_stencilRef = reference;
  m_stencilReadMask = readMask;
  m_depthStencilKey = WithKeyField(m_depthStencilKey, kStencilReadShift, 8, readMask);
  // The comparison is stored twice, at bits 41 and 57, so the front and back faces always use the
  // same one.
  m_depthStencilKey = WithKeyField(WithKeyField(m_depthStencilKey, 41, 3, compare), 57, 3, compare);
  return true;
}

bool CDX11GraphicsContext::SetStencilOps(u32 fail, u32 depthFail, u32 pass) {
  if (fail >= kStencilOpCount || depthFail >= kStencilOpCount || pass >= kStencilOpCount) return false;
  if (m_stencilFail == fail && m_stencilDepthFail == depthFail && m_stencilPass == pass) return true;
  Touch(kDirtyDepthStencil);
  m_stencilFail = fail;
  m_stencilDepthFail = depthFail;
  m_stencilPass = pass;
  // The face bits are rebuilt as a whole, so the current m_stencilFunc is passed in to keep the
  // comparison set by SetStencilFunc.
  SetDepthStencilBits(kStencilFacesMask, StencilFaceBits(fail, depthFail, pass, m_stencilFunc));
  return true;
}

void CDX11GraphicsContext::SetStencilWriteMask(u32 mask) {
  if (m_stencilWriteMask == mask) return;
  Touch(kDirtyDepthStencil);
  m_stencilWriteMask = mask;
  m_depthStencilKey = WithKeyField(m_depthStencilKey, kStencilWriteShift, 8, mask);
}

bool CDX11GraphicsContext::SetCullMode(u32 mode) {
  // The accepted codes begin at kCullNone, so a smaller value is refused as well as one above
  // kCullFront.
  if (mode < kCullNone || mode > kCullFront) return false;
  if (m_cullMode == mode) return true;
  // The 2-D batch draws with cull none whatever is set: no flush.
  m_dirty |= kDirtyRasterizer;
  m_cullMode = mode;
  m_rasterizerKey = WithKeyField(m_rasterizerKey, kRasterCullShift, 2, mode);
  return true;
}

void CDX11GraphicsContext::SetDepthBiasEnable(bool on) {
  if (m_depthBiasEnable == on) return;
  Touch(kDirtyRasterizer);
  m_depthBiasEnable = on;
  UpdateDepthBias();
}

void CDX11GraphicsContext::SetDepthBias(f32 slopeScaled, f32 constant) {
  if (FloatWord(m_slopeScaledBias) == FloatWord(slopeScaled) && FloatWord(m_constantBias) == FloatWord(constant))
    return;
  // While the bias is off the values are only remembered: they are not in the key, so neither a
  // flush nor a dirty bit is needed. SetDepthBiasEnable puts them into the key later.
  if (m_depthBiasEnable) Touch(kDirtyRasterizer);
  m_slopeScaledBias = slopeScaled;
  m_constantBias = constant;
  if (m_depthBiasEnable) UpdateDepthBias();
}

// Rebuilds the bias field from the switch, the two values and the format of the top set's depth
// surface. The result goes stale when that surface changes, so it has to be run again after a
// target change.
void CDX11GraphicsContext::UpdateDepthBias() {
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  // Stays 0 when the bias is off, the stack is empty or the top set has no depth surface, which
  // removes the field from the key.
  u64 bits = 0;
  if (m_depthBiasEnable && top && top->depth)
    bits = DepthBiasBits(m_slopeScaledBias, m_constantBias, top->depth->m_format);
  m_rasterizerKey = (m_rasterizerKey & ~kRasterDepthBiasMask) | bits;
  m_dirty |= kDirtyRasterizer;
}

void CDX11GraphicsContext::SetClipPlaneMask(u32 mask) {
  if (m_clipPlaneMask == mask) return;
  m_clipPlaneMask = mask;
  UpdateClipPlanes();
  WriteClipPlaneConstants();
}

bool CDX11GraphicsContext::SetClipPlane(u32 index, const f32 plane[4]) {
  if (index >= 8) return false;
  if (std::memcmp(m_clipPlanes[index], plane, 16) == 0) return true;
  std::memcpy(m_clipPlanes[index], plane, 16);
  UpdateClipPlanes();
  const auto* vs = static_cast<CDX11HLVertexShader*>(m_shaders[kStageVertex]);
  // The constants are rewritten only when the bound vertex shader reads this plane;
  // m_activeClipPlanes has been brought up to date either way.
  if (vs && index < vs->m_clipPlaneCount) WriteClipPlaneConstants();
  return true;
}

void CDX11GraphicsContext::UpdateClipPlanes() {
  for (u32 i = 0; i < 8; ++i) {
    // Each plane has four mask bits, and one set bit is enough. A mask of 0x20 activates plane 1
    // alone; the planes that are off are passed on as zeros.
    const bool active = ((m_clipPlaneMask >> (4 * i)) & 0xF) != 0;
    for (u32 c = 0; c < 4; ++c) m_activeClipPlanes[i][c] = active ? m_clipPlanes[i][c] : 0.0f;
  }
}

void CDX11GraphicsContext::WriteClipPlaneConstants() {
  const auto* vs = static_cast<CDX11HLVertexShader*>(m_shaders[kStageVertex]);
  // Planes are sent from plane 0 without gaps, 16 bytes each, so a shader with three planes gets
  // 48 bytes.
  if (vs && vs->m_clipPlaneCount)
    WriteConstant(kStageVertex, vs->m_clipPlaneLocation, m_activeClipPlanes, vs->m_clipPlaneCount * 16);
}

void CDX11GraphicsContext::SetPointSprite(u32 value) {
  if (m_pointSprite == value) return;
  FlushIfMapped();
  m_pointSprite = value;
  WritePointConstants(false, true, false);
}

void CDX11GraphicsContext::SetPointSize(f32 size) {
  if (FloatWord(m_pointSize) == FloatWord(size)) return;
  FlushIfMapped();
  m_pointSize = size;
  WritePointConstants(true, false, false);
}

// The flags choose which constants to refresh. Without a geometry shader nothing is written and
// the mirrors simply keep the values; a location of 0 means that the shader does not have the
// constant.
void CDX11GraphicsContext::WritePointConstants(bool size, bool sprite, bool scale) {
  const auto* gs = static_cast<CDX11HLGeometryShader*>(m_shaders[kStageGeometry]);
  if (!gs) return;
  if (size && gs->m_pointSizeLocation) WriteConstant(kStageGeometry, gs->m_pointSizeLocation, &m_pointSize, 4);
  if (sprite && gs->m_pointSpriteLocation)
    WriteConstant(kStageGeometry, gs->m_pointSpriteLocation, &m_pointSprite, 4);
  const S_RENDER_TARGET_SET* top = GetTopRenderTargetSet();
  if (scale && gs->m_pointScaleLocation && top) {
    const S_SURFACE_RECT& vp = top->viewports[0];
    // The scale is the reciprocal of viewport 0: a 640 by 480 viewport gives 1/640 and 1/480. An
    // empty side gives 0 instead of a division by zero.
    const f32 pair[2] = {vp.width ? 1.0f / static_cast<f32>(vp.width) : 0.0f,
                         vp.height ? 1.0f / static_cast<f32>(vp.height) : 0.0f};
    WriteConstant(kStageGeometry, gs->m_pointScaleLocation, pair, 8);
  }
}

void CDX11GraphicsContext::SetAlphaToCoverage(bool on) {
  if (((m_blendKey & kBlendAlphaToCoverage) != 0) == on) return;
  Touch(kDirtyBlend);
  m_blendKey = WithKeyField(m_blendKey, 63, 1, on);
}

void CDX11GraphicsContext::UpdateAlphaTestReference() {
  // Switch, comparison and reference fold into one value, so a change of any one of them has to
  // come through here. It is kept even when no pixel shader is bound to receive it.
  m_alphaTestValue = AlphaTestReference(m_alphaTest, m_alphaFunc, m_alphaRef);
  const auto* ps = static_cast<CDX11HLPixelShader*>(m_shaders[kStagePixel]);
  if (ps && ps->m_alphaTestLocation) WriteConstant(kStagePixel, ps->m_alphaTestLocation, &m_alphaTestValue, 4);
}

// ---- samplers -------------------------------------------------------------------

void CDX11GraphicsContext::BindSampler(u32 stage, u32 slot, SamplerState* sampler) {
  m_context->SetSamplers(GpuStageOf(stage), slot, 1, &sampler);
}

void CDX11GraphicsContext::BindResource(u32 stage, u32 slot, ShaderResourceView* view) {
  m_context->SetShaderResources(GpuStageOf(stage), slot, 1, &view);
}

void CDX11GraphicsContext::UnbindTextureSlot(u32 stage, u32 slot) {
  BindResource(stage, slot, nullptr);
  // The slot gets the default sampler, not an empty one, and its key becomes kNoSamplerKey, so
  // later sampler changes skip it.
  BindSampler(stage, slot, m_defaultSampler.get());
  m_views[stage][slot] = nullptr;
  m_samplerKeys[stage][slot] = kNoSamplerKey;
}

void CDX11GraphicsContext::SetTextureSampler(u32 stage, u32 slot, const S_TEXTURE_BINDING* binding) {
  if (binding)
    SetTextureSampler(stage, slot, binding->samplerKey, binding->SelectedView());
  else
    SetTextureSampler(stage, slot, kNoSamplerKey, nullptr);
}

void CDX11GraphicsContext::SetTextureSampler(u32 stage, u32 slot, u64 samplerKey, ShaderResourceView* view) {
  // Only the first 16 slots have sampler keys, although a stage has 128 resource slots; higher
  // slots are ignored here.
  if (stage >= kStageCount || slot >= kSamplerSlots) return;
  if (!view) {
    // A pending batch can depend on the slot only if a view is bound there, so unbinding an empty
    // slot does not break the batch.
    if (m_views[stage][slot]) FlushIfMapped();
    UnbindTextureSlot(stage, slot);
    return;
  }
  if (samplerKey == m_samplerKeys[stage][slot] && view == m_views[stage][slot]) return;
  FlushIfMapped();
  // Sampler and view are compared separately, so replacing only the texture costs one bind and no
  // cache lookup.
  if (samplerKey != m_samplerKeys[stage][slot]) {
    SamplerState* sampler = samplerKey == kNoSamplerKey ? nullptr : GetSamplerState(samplerKey);
    // A key the device cannot make samples with the default sampler, and a
    // later bind of the same key tries again.
    if (!sampler) samplerKey = kNoSamplerKey;
    BindSampler(stage, slot, sampler ? sampler : m_defaultSampler.get());
    m_samplerKeys[stage][slot] = samplerKey;
  }
  if (view != m_views[stage][slot]) {
    BindResource(stage, slot, view);
    m_views[stage][slot] = view;
  }
}

void CDX11GraphicsContext::BeginSamplerBatch(u32 stage) {
  if (stage >= kStageCount) return;
  // Batches nest, and only the outermost Begin clears the record of changed slots. Several setters
  // inside one batch thus lead to a single lookup and bind per slot, with the final key.
  if (m_samplerBatchDepth[stage]++ == 0) m_samplerChanged[stage] = 0;
}

void CDX11GraphicsContext::EndSamplerBatch(u32 stage) {
  // An End without a Begin is ignored, and inner Ends only lower the depth.
  if (stage >= kStageCount || m_samplerBatchDepth[stage] == 0 || --m_samplerBatchDepth[stage] != 0) return;
  // The keys have already changed, but the device context still has the old samplers bound, so the
  // pending batch is drawn correctly if the flush comes before the first bind.
  if (m_samplerChanged[stage]) FlushIfMapped();
  for (u32 slot = 0; slot < kSamplerSlots; ++slot) {
    if (!(m_samplerChanged[stage] & (1u << slot))) continue;
    SamplerState* sampler = GetSamplerState(m_samplerKeys[stage][slot]);
    // After a failure the slot counts as having the default sampler, and later field changes leave
    // it alone until a key is bound again.
    if (!sampler) m_samplerKeys[stage][slot] = kNoSamplerKey;
    BindSampler(stage, slot, sampler ? sampler : m_defaultSampler.get());
  }
  m_samplerChanged[stage] = 0;
}

template <class F>
void CDX11GraphicsContext::ChangeSamplers(u32 stage, F change) {
  if (stage >= kStageCount) return;
  // Opens its own batch, which is just a nested level when the caller has one open. The binds then
  // wait for the caller's End.
  BeginSamplerBatch(stage);
  for (u32 slot = 0; slot < kSamplerSlots; ++slot) {
    u64& key = m_samplerKeys[stage][slot];
    // Slots on the default sampler have no key whose fields could be rewritten.
    if (key == kNoSamplerKey) continue;
    const u64 changed = change(key);
    if (changed == key) continue;
    key = changed;
    m_samplerChanged[stage] |= 1u << slot;
  }
  EndSamplerBatch(stage);
}

void CDX11GraphicsContext::SetSamplerAddress(u32 stage, u32 u, u32 v, u32 w) {
  ChangeSamplers(stage, [&](u64 key) { return WithSamplerAddress(key, u, v, w); });
}

void CDX11GraphicsContext::SetSamplerFilter(u32 stage, u32 magnification, u32 minification, u32 mip) {
  ChangeSamplers(stage, [&](u64 key) { return WithSamplerFilter(key, magnification, minification, mip); });
}

void CDX11GraphicsContext::SetSamplerLodBias(u32 stage, f32 bias) {
  ChangeSamplers(stage, [&](u64 key) { return WithSamplerLodBias(key, bias); });
}

void CDX11GraphicsContext::SetSamplerMinLod(u32 stage, u32 level) {
  ChangeSamplers(stage, [&](u64 key) { return WithSamplerMinLod(key, level); });
}

void CDX11GraphicsContext::SetSamplerAnisotropy(u32 stage, u32 code) {
  ChangeSamplers(stage, [&](u64 key) { return WithSamplerAnisotropy(key, code); });
}

// ---- caches -----------------------------------------------------------------------

template <class T, class F>
T* CDX11GraphicsContext::LookUp(u32 which, u64 key, const u32* extension, F create) {
  // The returned object belongs to the cache, and a later miss may empty that cache. Callers
  // should bind the pointer at once, as the commit does, and not keep it.
  CStateCache& cache = m_caches[which];
  const bool differ = which == kBlendCache && (key & kBlendTargetsDiffer);
  // With differing targets the key does not describe the blend state fully, so a lookup without
  // the extension is refused before it is counted.
  if (differ && !extension) return nullptr;
  ++m_cacheLookups[which];
  if (Object* found = cache.Find(key, differ ? extension : nullptr)) return static_cast<T*>(found);
  ++m_cacheMisses[which];
  if (cache.Count() >= cache.Capacity()) {
    // A full cache is emptied as a whole instead of evicting one entry: with a capacity of 100,
    // the 101st distinct key drops the 100 before it. States already bound live on through the
    // device context's own references.
    cache.Clear();
    // The records belong to blend entries that are now gone, so the pool can be handed out again
    // from its start.
    if (which == kBlendCache) m_extensionsUsed = 0;
  }
  T* made = create();
  // A failed creation is not cached, so the next lookup of the key tries again; no extension
  // record has been taken yet.
  if (!made) return nullptr;
  const u32* stored = nullptr;
  if (differ) {
    u32* record = m_extensionPool + u64{m_extensionsUsed++} * kBlendExtensionWords;
    // The caller's extension is the live m_blendWords array, which later setters overwrite, so the
    // entry needs a copy of its own.
    std::memcpy(record, extension, kBlendExtensionWords * sizeof(u32));
    stored = record;
  }
  if (!cache.Insert({key, stored, made})) {
    // The cache did not take the object, so its only reference is dropped here and the caller sees
    // the same null as for a failed creation.
    made->Release();
    return nullptr;
  }
  return made;
}

RasterizerState* CDX11GraphicsContext::GetRasterizerState(u64 key) {
  return LookUp<RasterizerState>(kRasterizerCache, key, nullptr,
                                 [&] { return m_pDevice->CreateRasterizerState(key); });
}

BlendState* CDX11GraphicsContext::GetBlendState(u64 key, const u32* extension) {
  return LookUp<BlendState>(kBlendCache, key, extension, [&] { return m_pDevice->CreateBlendState(key, extension); });
}

DepthStencilState* CDX11GraphicsContext::GetDepthStencilState(u64 key) {
  return LookUp<DepthStencilState>(kDepthStencilCache, key, nullptr,
                                   [&] { return m_pDevice->CreateDepthStencilState(key); });
}

SamplerState* CDX11GraphicsContext::GetSamplerState(u64 key) {
  return LookUp<SamplerState>(kSamplerCache, key, nullptr, [&] { return m_pDevice->CreateSamplerState(key); });
}

void CDX11GraphicsContext::ClearStateCaches() {
  for (CStateCache& cache : m_caches) cache.Clear();
  // Goes together with clearing the blend cache, as no entry refers to a record any more.
  m_extensionsUsed = 0;
}

// ---- constants ----------------------------------------------------------------------

void CDX11GraphicsContext::WriteConstant(u32 stage, u32 location, const void* data, u32 bytes) {
  const u32 slot = ConstantSlot(location), offset = ConstantOffset(location);
  if (slot >= kConstantBufferSlotCount) return;
  S_SHADOW& shadow = m_shadows[stage][slot];
  // Added in 64 bits so that a large byte count cannot wrap past the test. A write that does not
  // fit is dropped whole, which also covers slots without a shadow, whose size is 0.
  if (u64{offset} + bytes > shadow.size) return;
  std::memcpy(shadow.data + offset, data, bytes);
  // Only the shadow has changed so far; this bit makes the next commit copy the slot to the GPU
  // buffer.
  m_constantDirty[stage] |= 1u << slot;
}

bool CDX11GraphicsContext::SetShaderConstants(u32 stage, u32 location, const void* data, u32 bytes) {
  const u32 slot = ConstantSlot(location);
  // Tested here, before the flush, so that a refused write does not break up the pending batch;
  // WriteConstant itself would drop it without telling the caller.
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount ||
      u64{ConstantOffset(location)} + bytes > m_shadows[stage][slot].size)
    return false;
  FlushIfMapped();
  WriteConstant(stage, location, data, bytes);
  return true;
}

bool CDX11GraphicsContext::SetShaderConstantArray(u32 stage, u32 location, u32 first, u32 count, u32 elementSize,
                                                  const void* data) {
  const u32 slot = ConstantSlot(location);
  // An empty array counts as success whatever the stage or location, and it must leave here
  // because count - 1 below would wrap.
  if (stage >= kStageCount || slot >= kConstantBufferSlotCount || count == 0) return count == 0;
  // Constant-buffer array elements start on 16-byte boundaries, so smaller elements are spread out
  // while the source stays tightly packed.
  const u64 stride = std::max<u32>(elementSize, 16);
  const u64 offset = ConstantOffset(location) + u64{first} * stride;
  // The last element needs only its own bytes, not a full stride: three 12-byte elements from
  // offset 0 end at 2 x 16 + 12 = 44, so a 44-byte shadow is enough.
  if (offset + (count - 1) * stride + elementSize > m_shadows[stage][slot].size) return false;
  FlushIfMapped();
  u8* to = m_shadows[stage][slot].data + offset;
  const auto* from = static_cast<const u8*>(data);
  if (elementSize >= 16)
    std::memcpy(to, from, u64{count} * elementSize);
  else
    for (u32 k = 0; k < count; ++k) std::memcpy(to + k * stride, from + u64{k} * elementSize, elementSize);
  m_constantDirty[stage] |= 1u << slot;
  return true;
}

// Walks the shader's own buffers and fills those whose slot is dirty. The whole buffer is
// rewritten each time, because a discarding map leaves the old contents undefined.
void CDX11GraphicsContext::UploadStageConstants(u32 stage, CDX11ShaderConstTable* shader) {
  const u32 mask = m_constantDirty[stage];
  u32 kept = 0;
  for (const S_CONSTANT_BUFFER_RECORD& record : shader->m_records) {
    const u32 bit = 1u << record.slot;
    if (!(mask & bit)) continue;
    Buffer* buffer = record.buffer.get();
    MappedSubresource mapped;
    // A failed map leaves the slot dirty: the next commit tries again.
    if (plat::FAILED(m_context->Map(buffer, 0, MapType::WriteDiscard, 0, &mapped))) {
      kept |= bit;
      continue;
    }
    S_SHADOW& shadow = m_shadows[stage][record.slot];
    // Shadow and buffer may differ in size. A 256-byte buffer over a 192-byte shadow gets 192
    // bytes copied and the last 64 zeroed.
    const u32 copied = std::min(record.size, shadow.size);
    if (copied) std::memcpy(mapped.pData, shadow.data, copied);
    std::memset(static_cast<u8*>(mapped.pData) + copied, 0, record.size - copied);
    m_context->Unmap(buffer, 0);
    // Discarding keeps the same buffer object, so a buffer that is already in the slot does not
    // have to be bound again.
    if (shadow.bound != buffer) {
      m_context->SetConstantBuffers(GpuStageOf(stage), record.slot, 1, &buffer);
      shadow.bound = buffer;
      shadow.boundSize = record.size;
    }
  }
  m_constantDirty[stage] = kept;
}

void CDX11GraphicsContext::CheckConstantBufferSizes(u32 stage, CDX11ShaderConstTable* shader) {
  for (const S_CONSTANT_BUFFER_RECORD& record : shader->m_records)
    if (record.size > m_shadows[stage][record.slot].boundSize) m_constantDirty[stage] |= 1u << record.slot;
}

// Brings the device context up to the mirrors before a draw. Each dirty bit is cleared only after
// its bind, so when a step fails, the earlier steps stay done and the next commit resumes with
// what is still dirty.
bool CDX11GraphicsContext::CommitDrawState(u32 kind) {
  if (kind > kPrimitivePatches || (kind >= 5 && kind < kPrimitivePatches)) return false;
  if (kind != m_topology) {
    // Patches need a hull shader's control-point count (1-32).
    if (kind == kPrimitivePatches && (m_controlPoints == 0 || m_controlPoints > 32)) return false;
    // The platform numbers its topologies from 1, so kind 3, triangles, becomes 4. Patch lists
    // have one topology for each control-point count and are chosen by that count.
    m_context->IASetPrimitiveTopology(kind == kPrimitivePatches ? PatchList(m_controlPoints)
                                                                : static_cast<PrimitiveTopology>(kind + 1));
    m_topology = kind;
  }
  if (m_dirty & kDirtyInputLayout) {
    auto* vs = static_cast<CDX11HLVertexShader*>(m_shaders[kStageVertex]);
    InputLayout* layout =
        vs && vs->m_layoutSet ? vs->m_layoutSet->GetInputLayout(m_declaration, vs, m_stepValues) : nullptr;
    // Without a vertex shader, or without a layout matching the declaration and step values, the
    // draw cannot go ahead; the bit stays set for the next try.
    if (!layout) return false;
    m_context->IASetInputLayout(layout);
    m_dirty &= ~kDirtyInputLayout;
  }
  // A state object the device cannot make skips the draw and stays dirty.
  if (m_dirty & kDirtyRasterizer) {
    RasterizerState* state = GetRasterizerState(m_rasterizerKey);
    if (!state) return false;
    m_context->RSSetState(state);
    m_dirty &= ~kDirtyRasterizer;
  }
  if (m_dirty & kDirtyBlend) {
    // The extension is passed every time; LookUp uses it only when the key says that the targets
    // differ.
    BlendState* state = GetBlendState(m_blendKey, GetBlendExtension());
    if (!state) return false;
    m_context->OMSetBlendState(state, nullptr, 0xFFFFFFFF);
    m_dirty &= ~kDirtyBlend;
  }
  if (m_dirty & kDirtyDepthStencil) {
    DepthStencilState* state = GetDepthStencilState(m_depthStencilKey);
    if (!state) return false;
    // The stencil reference travels beside the object, so states that differ only in the reference
    // share one cache entry.
    m_context->OMSetDepthStencilState(state, m_stencilRef);
    m_dirty &= ~kDirtyDepthStencil;
  }
  // Reached only when every state object is in place; after an earlier failure the constants stay
  // dirty. A failed upload does not cancel the draw.
  for (u32 stage = kStageVertex; stage <= kStagePixel; ++stage)
    if (m_shaders[stage] && m_constantDirty[stage]) UploadStageConstants(stage, m_shaders[stage]);
  return true;
}

}  // namespace orgl
