/*
 * Publishes one set of light-volume constants and one volume texture to the shaders that use the
 * "LPV" accessory. Setters on the parameter object change its fields; Commit later copies the
 * scalars into a constant table shared through a global, while the cascade matrices are read in
 * place. The accessory forwards a shader's begin, commit and end steps to the current parameter
 * object, which must be set before such a shader is created. Destroying a parameter object takes
 * the table out of the global again.
 */
#include "engine/shader/lpv_accessory.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "platform/sync.h"

namespace orgl {

namespace {

constexpr f32 kEpsilon = 1.1920929e-5f;
constexpr u8 kAll = 1u << eSPS_VERTEX | 1u << eSPS_PIXEL | 1u << eSPS_COMPUTE;

// A row's position is its slot number, so the rows must stay in the order of the eLPV_ enum. The 4
// on the two matrix rows matches kCascades.
const S_SHADER_PARAM_DESC kBlockParameters[CLPVParameter::eLPV_SLOTS] = {
    {"mTrsW2LPV", kAll, eSPT_MATRIX, 4},
    {"mTrsW2LPVSR", kAll, eSPT_MATRIX, 4},
    {"nLPV3DWidth", kAll, eSPT_INT, 0},
    {"nLPV3DHeight", kAll, eSPT_INT, 0},
    {"nLPV3DDepth", kAll, eSPT_INT, 0},
    {"fDiffuseScale", kAll, eSPT_FLOAT, 0},
    {"bUseDiffuseInterreflection", kAll, eSPT_BOOL, 0},
    {"nNumCascadeLevels", kAll, eSPT_INT, 0},
    {"fSHBlendRegion", kAll, eSPT_FLOAT4, 0},
    {"vAmdLerpParam", kAll, eSPT_FLOAT3, 0},
    {"bViewGIOnly", kAll, eSPT_BOOL, 0},
    {"fNormalDir", kAll, eSPT_FLOAT, 0},
};
const S_SHADER_PARAM_LIST kBlockList = {nullptr, 0, CLPVParameter::eLPV_SLOTS, kBlockParameters};

// Created once by whichever thread asks first; its one reference is the
// global's.
std::atomic<CShaderParameterTable*> g_sharedBlock{nullptr};
CLPVParameter* g_currentParameter = nullptr;

// Other modes leave the merge constants in the block as they were last written.
bool MergesLerp(u32 mode) { return mode == 1 || mode == 2 || mode == 0xFFFFFFFFu; }

}  // namespace

// ---- shared block -----------------------------------------------------------------------------------

CShaderParameterTable* CLPVParameter::GetSharedBlock(IMemoryAllocator* allocator) {
  // Acquire pairs with the release store below, so a thread that sees the pointer also sees a
  // fully built table, without taking the lock.
  if (CShaderParameterTable* block = g_sharedBlock.load(std::memory_order_acquire)) return block;
  plat::CriticalSectionLock lock(GetResourceLock());
  // Another thread may have created the block while this one waited, hence the second look; the
  // lock orders the two creators, so relaxed is enough.
  CShaderParameterTable* block = g_sharedBlock.load(std::memory_order_relaxed);
  if (!block) {
    block = CShaderParameterTable::Create(allocator, &kBlockList, 0);
    g_sharedBlock.store(block, std::memory_order_release);
  }
  return block;
}

CShaderParameterTable* CLPVParameter::PeekSharedBlock() { return g_sharedBlock.load(std::memory_order_acquire); }

// ---- parameter --------------------------------------------------------------------------------------

CLPVParameter* CLPVParameter::Create(IMemoryAllocator* allocator) {
  auto* parameter = CreateSharedObject<CLPVParameter>(allocator, [](void* m, IMemoryAllocator* a) {
    auto* p = new (m) CLPVParameter();
    // Set before Initialize, which is handed this member, and needed by Destroy to free the
    // memory.
    p->m_allocator = a;
    return p;
  });
  if (!parameter || parameter->Initialize(parameter->m_allocator)) return parameter;
  ReleaseOwnedResource(parameter);
  return nullptr;
}

bool CLPVParameter::Initialize(IMemoryAllocator* allocator) {
  m_allocator = allocator;
  CShaderParameterTable* block = GetSharedBlock(allocator);
  if (!block) return false;
  for (u32 i = 0; i < kCascades; ++i) m_w2lpv[i] = m_w2lpvsr[i] = kIdentityMatrix;
  // The block points at these arrays instead of copying them, so SetCascadeMatrices changes what
  // it reads at once; ReleaseResources has to detach them before the object goes.
  block->AttachStorage(eLPV_W2LPV, m_w2lpv, sizeof m_w2lpv);
  block->AttachStorage(eLPV_W2LPVSR, m_w2lpvsr, sizeof m_w2lpvsr);
  m_view = nullptr;
  m_width = m_height = m_depth = 0;
  block->SetShaderConstantWord(eLPV_WIDTH, 0);
  block->SetShaderConstantWord(eLPV_HEIGHT, m_height);
  block->SetShaderConstantWord(eLPV_DEPTH, m_depth);
  m_diffuseScale = 1.0f;
  block->SetShaderConstantFloat(eLPV_DIFFUSE_SCALE, 1.0f);
  m_interreflection = m_viewGIOnly = m_compute = 0;
  m_cascadeLevels = 0;
  std::fill(std::begin(m_shBlend), std::end(m_shBlend), 0.3f);
  m_mergeMode = 0;
  std::fill(std::begin(m_mergeLerp), std::end(m_mergeLerp), 0.0f);
  block->SetShaderConstantFloat3(eLPV_MERGE_LERP, m_mergeLerp);
  m_normalDirection = -1.0f;
  return true;
}

void CLPVParameter::ReleaseResources() {
  HoldResource(&m_volume, static_cast<CDX11Texture*>(nullptr));
  m_view = nullptr;
  // The exchange empties the global and takes over its reference in one step, so two callers can't
  // both release it. The next GetSharedBlock makes a new block.
  CShaderParameterTable* block = g_sharedBlock.exchange(nullptr, std::memory_order_acq_rel);
  if (!block) return;
  // Shaders may keep the block: it must not read this object's matrices.
  for (u32 slot : {eLPV_W2LPV, eLPV_W2LPVSR}) {
    const S_SHADER_PARAM& s = block->Slot(slot);
    // Storage attached by a different parameter object stays, since only pointers into this one
    // are about to dangle.
    if (s.valueState == eSVS_STORAGE && (s.value.storage == m_w2lpv || s.value.storage == m_w2lpvsr))
      block->AttachStorage(slot, nullptr, 0);
  }
  block->Release();
}

void CLPVParameter::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CLPVParameter();
  allocator->Free(this);
}

void CLPVParameter::Commit(CShader* shader) {
  CShaderParameterTable* block = GetSharedBlock(m_allocator);
  if (!block) return;
  if (!m_compute && shader) {
    const u32 slot = BoundTextureSlot(shader, kVolumeId);
    if (slot != CShader::kNoSlot) shader->m_textureSlots[slot] = m_view;
  }
  // The matrices change in place: send them whole each time.
  for (u32 slot : {eLPV_W2LPV, eLPV_W2LPVSR}) {
    S_SHADER_PARAM& s = block->Slot(slot);
    if (s.valueState != eSVS_STORAGE) continue;
    // Widens the dirty range to start at 0 without losing its old end: first 6 and count 3 become
    // first 0 and count 9. The count must be worked out before dirtyFirst is cleared.
    s.dirtyCount = u16(std::max<u32>(4, u32{s.dirtyFirst} + s.dirtyCount));
    s.dirtyFirst = 0;
    block->m_dirty |= u64{1} << slot;
  }
  block->SetShaderConstantWord(eLPV_WIDTH, m_width);
  block->SetShaderConstantWord(eLPV_HEIGHT, m_height);
  block->SetShaderConstantWord(eLPV_DEPTH, m_depth);
  // The factor is 1/pi, so a scale of 2 is sent as about 0.6366.
  block->SetShaderConstantFloat(eLPV_DIFFUSE_SCALE, m_diffuseScale * 0.31830987f);
  block->SetShaderConstantWord(eLPV_INTERREFLECTION, m_interreflection);
  block->SetShaderConstantWord(eLPV_CASCADES, m_cascadeLevels);
  block->SetShaderConstantVector(eLPV_SH_BLEND, m_shBlend);
  if (MergesLerp(m_mergeMode)) block->SetShaderConstantFloat3(eLPV_MERGE_LERP, m_mergeLerp);
  block->SetShaderConstantWord(eLPV_VIEW_GI_ONLY, m_viewGIOnly);
  block->SetShaderConstantFloat(eLPV_NORMAL_DIRECTION, m_normalDirection);
}

// Compute mode takes precedence over the apply type; outside it, apply type 0 binds nothing. A
// null view unbinds. The mode must stay the same between BindVolume and UnbindVolume for both to
// reach the same stage.
void CLPVParameter::Bind(CShader* shader, u32 applyType, const S_TEXTURE_BINDING* view) {
  if (m_compute) {
    const u32 slot = shader->FindComputeTextureSlot(kVolumeId);
    if (slot != CShader::kNoSlot) shader->m_context->SetTextureSampler(kStageCompute, slot, view);
  } else if (applyType != 0) {
    const u32 slot = shader->FindExtraTextureSlot(kVolumeId);
    if (slot != CShader::kNoSlot) shader->m_context->SetTextureSampler(kStageVertex, slot, view);
  }
}

void CLPVParameter::SetVolumeTexture(CDX11Texture* texture) {
  HoldResource(&m_volume, texture);
  // Points into the texture, which the reference held in m_volume keeps alive.
  m_view = texture ? &texture->m_binding : nullptr;
  if (!texture) return;
  // The volume is sampled with the sampler word 0x9400 over the texture's
  // own low ten bits.
  u64& key = texture->m_binding.samplerKey;
  // Replaces bits 10 to 15 and keeps everything else: 0xABCD becomes 0x97CD.
  key = (key & ~u64{0xFFFF}) | (key & 0x3FF) | 0x9400;
}

void CLPVParameter::SetVolumeSize(u32 width, u32 height, u32 depth) {
  m_width = width;
  m_height = height;
  m_depth = depth;
}

void CLPVParameter::SetSHBlendRegion(const f32* value) {
  const f32 v = std::clamp(*value, kEpsilon, 1.0f);
  std::fill(std::begin(m_shBlend), std::end(m_shBlend), v);
}

void CLPVParameter::SetCascadeMatrices(const u32* index, const S_FLOAT_MATRIX44* w2lpv,
                                       const S_FLOAT_MATRIX44* w2lpvsr) {
  if (*index >= kCascades) return;
  m_w2lpv[*index] = *w2lpv;
  m_w2lpvsr[*index] = *w2lpvsr;
}

void CLPVParameter::SetMergeLerp(const u32* levels, f32 a, f32 b, f32 t) {
  const f32 u = 1.0f - std::clamp(t, 0.0f, 1.0f);
  // Equal or reversed bounds would give a zero or negative divisor. With a 1, b 3 and t 0.5, u is
  // 0.5 and d is 2, so the first two results are 0.5 and -0.25; 3 levels give 2.9 as the third.
  const f32 d = std::max(b - a, kEpsilon);
  m_mergeLerp[0] = 2.0f * u / d;
  m_mergeLerp[1] = u * a / d - (1.0f - u);
  m_mergeLerp[2] = f32(*levels) - 0.1f;
}

// ---- accessory --------------------------------------------------------------------------------------

void CLPVAccessory::ParseOptions(const S_SHADER_ACCESSORY_DESC& desc) {
  m_applyType = AccessoryOptionOr(desc, "ApplyType", 0);
  u32 merge = 0;
  // The mode goes to the shared parameter object, not this accessory, so the last parsed shader
  // that names the option sets it for all.
  if (FindAccessoryOption(desc, "AmbDifMerge", &merge) && g_currentParameter) g_currentParameter->SetMergeMode(merge);
}

CShaderParameterTable* CLPVAccessory::Collect(IMemoryAllocator* allocator) {
  return CLPVParameter::GetSharedBlock(allocator);
}

bool CLPVAccessory::Begin(CShader* shader) {
  if (g_currentParameter) g_currentParameter->BindVolume(shader, m_applyType);
  return true;
}

void CLPVAccessory::End(CShader* shader) {
  if (g_currentParameter) g_currentParameter->UnbindVolume(shader, m_applyType);
}

void CLPVAccessory::Commit(CShader* shader) {
  if (g_currentParameter) g_currentParameter->Commit(shader);
}

void CLPVAccessory::SetParameter(CLPVParameter* parameter) { HoldResource(&g_currentParameter, parameter); }

CLPVParameter* CLPVAccessory::GetParameter() { return g_currentParameter; }

// The function-local static registers once, however often this is called.
void CLPVAccessoryCreator::Register() { static CLPVAccessoryCreator creator; }

CShaderAccessory* CLPVAccessoryCreator::Create(void* memory, const S_SHADER_ACCESSORY_DESC& desc) const {
  if (!CLPVAccessory::GetParameter()) return nullptr;
  auto* accessory = new (memory) CLPVAccessory();
  accessory->ParseOptions(desc);
  return accessory;
}

}  // namespace orgl
