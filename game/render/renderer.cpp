/*
 * Builds the one live renderer and collects what the views submit, by view index, until a frame is
 * drawn from it. Create runs Init, which makes the shadow slot manager before the view blocks
 * because each view's cascade mapper is registered with it. AcquireTargets later borrows textures
 * by pool id and lends the shadow ones to the single mappers; ReleaseTargets takes them back and
 * has to run before Term destroys the blocks. The setters and draw adders look their view up
 * through GetViewBlock, so an index past the three views or an empty slot does nothing.
 */
#include "game/render/renderer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/resource.h"
#include "engine/environment/volumetric_fog.h"
#include "engine/gfx/texture.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/scene.h"
#include "engine/shader/figure.h"
#include "game/render/lpv.h"
#include "game/render/render_target_pool.h"
#include "game/render/render_system.h"
#include "game/render/shadow_slot_manager.h"

// Create sets this only after Init has succeeded, so code called during Init cannot reach the
// half-built renderer through it.
CRenderer* g_pRenderer = nullptr;

namespace {

GraphicsFlushFunction g_rendererFlush = nullptr;

// Some of these are base ids to which AcquireTargets adds an index: depth uses 23 to 26 and
// subsurface 20 to 22, while G-buffer entry i takes id i + 1. Ids 0 and 39 are requested twice, so
// the pool needs two free textures under each.
constexpr u32 kPoolMain = 0, kPoolAo[4] = {9, 10, 14, 11}, kPoolReflection = 15, kPoolShadowDepth = 16,
              kPoolShadowMap = 17, kPoolSubsurface = 20, kPoolDepth = 23, kPoolExtra = 34, kPoolParticle = 39,
              kPoolParticleDepth = 40;
// The fog's shadow depth takes the shadow map's format, its two maps half floats.
constexpr u32 kFogShadowDepthFormat = 78, kFogShadowFormat = 3;

// The new reference is taken before the old one is dropped, so putting the same object into its
// slot again cannot free it in between. A null next just empties the slot.
void HoldInto(orgl::CResource** slot, orgl::CResource* next) {
  if (next) orgl::AddResourceRef(next);
  if (*slot) orgl::ReleaseResourceRef(*slot);
  *slot = next;
}

// The source must have nine readable words: eight indices, then the count. A count of 12 is stored
// as 8, which keeps a loop over the indices inside the array.
void CopyList(STargetList* out, const u32* words) {
  std::memcpy(out->indices, words, sizeof(out->indices));
  out->count = std::min(words[8], 8u);
}

}  // namespace

void SetRendererFlushFunction(GraphicsFlushFunction flush) { g_rendererFlush = flush; }
GraphicsFlushFunction GetRendererFlushFunction() { return g_rendererFlush; }

orgl::CDX11Texture* CRenderTargetPoolSource::Acquire(u32 id) { return m_pool ? m_pool->Acquire(id) : nullptr; }
void CRenderTargetPoolSource::Release(orgl::CDX11Texture* target) {
  if (m_pool) m_pool->Release(target);
}

// The object lives in memory from the given allocator, so its destructor and Free are called by
// hand, both here and in Destroy. The caller owns the result and gives it back through Destroy;
// null means that the allocator was null, memory ran out or Init failed.
CRenderer* CRenderer::Create(orgl::IMemoryAllocator* allocator, const SRendererDesc& desc) {
  // Cleared up front, so a failed Create leaves null here and not an earlier renderer.
  g_pRenderer = nullptr;
  if (!allocator) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CRenderer), alignof(CRenderer), &orgl::kAllocInfoGame);
  if (!memory) return nullptr;
  auto* renderer = new (memory) CRenderer();
  renderer->m_allocator = allocator;
  if (!renderer->Init(desc)) {
    // Init may have stopped at any step with the later members still null. Term releases what was
    // made, including the scene reference.
    renderer->Term();
    renderer->~CRenderer();
    allocator->Free(memory);
    return nullptr;
  }
  g_pRenderer = renderer;
  return renderer;
}

void CRenderer::Destroy(CRenderer* renderer) {
  if (!renderer) return;
  // The targets go back first, because this call detaches them from the single mappers in the view
  // blocks, which Term destroys.
  renderer->ReleaseTargets();
  renderer->Term();
  // Read out before the destructor ends the object that stores it.
  orgl::IMemoryAllocator* a = renderer->m_allocator;
  renderer->~CRenderer();
  a->Free(renderer);
}

// Stops at the first failure and leaves the clean-up to Create. The frame record gets a plain
// scene pointer; the reference that keeps the scene alive is the one held in m_scene.
bool CRenderer::Init(const SRendererDesc& desc) {
  m_frame.scene = desc.scene;
  m_pool = desc.pool;
  m_device = desc.device;
  SetRenderSystem(desc.renderSystem);
  m_decalList = desc.renderSystem ? desc.renderSystem->GetDecalList(0) : nullptr;
  if (desc.scene) {
    orgl::AddResourceRef(desc.scene);
    m_scene = desc.scene;
  }
  m_shadowSlots = CShadowSlotManager::Create(m_allocator, 4096, 1024, desc.device, desc.shadowsSetting);
  if (!m_shadowSlots) return false;
  m_figure = orgl::CFigurePlane::Create(desc.device, m_allocator, 0xff000000u, 2.0f, 2.0f, nullptr);
  if (!m_figure) return false;
  // Must come before InitVolumetricFog, which tests this bit to decide on the shadow textures. The
  // flags start at 1, so they become 3.
  if (desc.fogShadows) m_fogFlags |= kFogFlagShadows;
  if (!InitLightPropagationVolume() || !InitVolumetricFog()) return false;
  m_switches = desc.switches;
  // A view block is required, but its two mappers are not: if one cannot be created the view goes
  // on without it, which is why later loops test the mapper pointers for null.
  for (u32 v = 0; v < kViews; ++v) {
    m_slots[v] = CViewPassBlock::Create(&m_frame, m_allocator);
    if (!m_slots[v]) return false;
    CViewPassBlock* block = m_slots[v];
    if (orgl::CCascadeShadowMapper* cascaded = orgl::CCascadeShadowMapper::Create(m_allocator)) {
      (void)m_shadowSlots->Register(cascaded);
      block->SetCascadeDefaults();
      AttachCascadeDefaults(block, cascaded);
      m_shadowSlots->AttachTexture(cascaded);
      block->AttachCascadeMapper(cascaded);
    }
    if (orgl::CShadowMapper* single = orgl::CShadowMapper::Create(m_allocator)) {
      single->m_depthBias = 1.0f;
      single->m_slopeBias = 0.005f;
      single->m_depthRangeBiasScale = -1.0f;
      ApplyShadowBiasConstants(single);
      block->AttachSingleMapper(single);
    }
  }
  return true;
}

// m_lpv is stored before the volume is made, so when CreateVolume fails Term still finds the light
// volume renderer and releases it.
bool CRenderer::InitLightPropagationVolume() {
  m_lpv = CLPVRenderer::Create(m_device, m_allocator, nullptr);
  if (!m_lpv) return false;
  m_lpvVolume = m_lpv->CreateVolume(kLightVolumeGrid, kLightVolumeGrid, kLightVolumeGrid, 1, 1.0f, {0, 0, 0, 0},
                                    kLightVolumeFeatures);
  return m_lpvVolume != nullptr;
}

bool CRenderer::InitVolumetricFog() {
  // Room for the fog light limit's parallel lights, three buffer sets.
  m_fog = orgl::CVolumetricFog::Create(m_device, m_allocator, false, m_fogLightLimit, 0, 0, 3);
  if (!m_fog || !m_fog->GetNoiseTexture()) return false;
  m_fogData = orgl::CVolumetricFogData::Create(m_device, m_allocator);
  if (!m_fogData || !m_fogData->CreateVolumes(m_fogVolume[0], m_fogVolume[1], m_fogVolume[2])) return false;
  // Without the shadow bit the three textures stay null and set-up counts as complete. With it a
  // device is required, and one missing texture fails the whole of Init.
  if (!(m_fogFlags & kFogFlagShadows)) return true;
  if (!m_device) return false;
  for (u32 k = 0; k < 3; ++k) {
    m_fogShadow[k] = m_device->CreateTargetTexture(kFogShadowSize, kFogShadowSize, 1, k == 0 ? kFogShadowDepthFormat
                                                                                            : kFogShadowFormat,
                                                   0, 0, false, 1, false);
    if (!m_fogShadow[k]) return false;
  }
  return true;
}

// Clears each pointer after letting go of its object, so nothing stale is left in the members. It
// returns no pool targets; Destroy does that beforehand through ReleaseTargets.
void CRenderer::Term() {
  HoldInto(&m_defaultFog, nullptr);
  for (orgl::CResource*& r : m_shared) HoldInto(&r, nullptr);
  // The cascade mappers of these blocks were registered with the shadow slot manager, so the
  // blocks go while that manager still exists.
  for (CViewPassBlock*& block : m_slots) {
    CViewPassBlock::Destroy(block);
    block = nullptr;
  }
  for (orgl::CDX11Texture*& t : m_fogShadow) {
    if (t) orgl::ReleaseResourceRef(t);
    t = nullptr;
  }
  if (m_fogData) orgl::ReleaseResourceRef(m_fogData);
  m_fogData = nullptr;
  if (m_fog) orgl::ReleaseResourceRef(m_fog);
  m_fog = nullptr;
  if (m_lpv) {
    // The volume is destroyed through the renderer that created it, so this has to precede the
    // release of m_lpv.
    m_lpv->DestroyVolume(m_lpvVolume);
    orgl::ReleaseResourceRef(m_lpv);
  }
  m_lpvVolume = nullptr;
  m_lpv = nullptr;
  if (m_figure) orgl::ReleaseResourceRef(m_figure);
  m_figure = nullptr;
  CShadowSlotManager::Destroy(m_shadowSlots);
  m_shadowSlots = nullptr;
  if (m_scene) orgl::ReleaseResourceRef(m_scene);
  m_scene = nullptr;
  // Drops the frame's plain scene and light list pointers, which hold no reference of their own.
  m_frame = FrameRecord{};
  if (g_pRenderer == this) g_pRenderer = nullptr;
}

// Null means either no pool or no free texture; AcquireTargets treats both as failure.
orgl::CDX11Texture* CRenderer::Take(u32 id) { return m_pool ? m_pool->Acquire(id) : nullptr; }

// The target goes to the pool that is set now, so SetTargetPool should not switch pools while
// targets are held. The slot is nulled in any case, which makes a second call on it do nothing.
void CRenderer::Give(orgl::CDX11Texture** target) {
  if (*target && m_pool) m_pool->Release(*target);
  *target = nullptr;
}

// Call it with no targets held, since it overwrites the pointers without giving old ones back. On
// false the targets taken so far stay in the members until ReleaseTargets, which copes with a
// partial set.
bool CRenderer::AcquireTargets(const SGBufferConfig& config) {
  if (!(m_mainTarget = Take(kPoolMain))) return false;
  // A reference of the renderer's own on top of the pool's loan; ReleaseTargets drops it last.
  orgl::AddResourceRef(m_mainTarget);
  for (u32 k = 0; k < 4; ++k) {
    // The order of this table fixes the ids: depth 23, alternate depth 24, linear depth 25, depth
    // copy 26.
    orgl::CDX11Texture** depth[4] = {&m_depth, &m_depthAlt, &m_linearDepth, &m_depthCopy};
    if (!(*depth[k] = Take(kPoolDepth + k))) return false;
  }
  if (!(m_mainCopy = Take(kPoolMain))) return false;
  m_gbufferCount = std::min(config.gbufferCount, kGBufferTargets);
  m_doubleMask = config.doubleMask;
  for (u32 i = 0; i < m_gbufferCount; ++i) {
    if (!(m_gbuffer[i][0] = Take(i + 1))) return false;
    // Bit i of the mask gives entry i a second buffer. With the default mask 7, entries 0 to 2 get
    // two, so eight entries take 11 textures. FlipPingPong applies the same mask, so an entry with
    // a single buffer is never flipped.
    if ((m_doubleMask >> i) & 1 && !(m_gbuffer[i][1] = Take(i + 1))) return false;
  }
  std::memcpy(m_roleIndex, config.roleIndex, sizeof(m_roleIndex));
  for (u32 k = 0; k < 4; ++k) {
    if (!(m_aoTargets[k] = Take(kPoolAo[k]))) return false;
  }
  if (!(m_reflectionChain = Take(kPoolReflection))) return false;
  // Each view starts as a copy of the chain's binding and is then narrowed to one mip. The loop
  // ends at six levels or at the chain's last mip, and makes no views without a device; none of
  // this fails the call.
  for (u32 l = 0; l < kReflectionLevels && l < m_reflectionChain->GetMipCount() && m_device; ++l) {
    m_levelViews[l] = m_reflectionChain->m_binding;
    orgl::S_TEXTURE_BINDING& level = m_levelViews[l];
    if (!orgl::SetMipRange(m_device, &level, l, l)) {
      // An emptied level makes GetReflectionLevel answer null for it, while the other levels
      // remain usable.
      level = orgl::S_TEXTURE_BINDING{};
      continue;
    }
    // One mip of the level's size.
    level.width = static_cast<u16>(std::max(1, level.width >> l));
    // A chain 128 high gives 128 >> 3 = 16 at level 3. A height of 16 at level 5 would shift to 0
    // and is raised to 1.
    level.height = static_cast<u16>(std::max(1, level.height >> l));
    level.SetMipCount(1);
  }
  for (u32 k = 0; k < 3; ++k) {
    if (!(m_subsurfaceTargets[k] = Take(kPoolSubsurface + k))) return false;
  }
  if (!(m_shadowDepth = Take(kPoolShadowDepth))) return false;
  // Four is the size of m_shadowMaps, so a larger configured count must not reach the loop.
  m_shadowMapCount = std::min(config.shadowMapCount, kMaxShadowMaps);
  for (u32 k = 0; k < m_shadowMapCount; ++k) {
    if (!(m_shadowMaps[k] = Take(kPoolShadowMap + k))) return false;
  }
  // The single mappers of all views share the same shadow depth and maps. The pointers are only
  // lent and are taken back in ReleaseTargets.
  for (CViewPassBlock* block : m_slots) {
    if (block && block->singleMapper) {
      (void)block->singleMapper->SetShadowTargets(m_shadowDepth, nullptr);
      (void)block->singleMapper->SetExtraTargets(m_shadowMaps, m_shadowMapCount, 0);
    }
  }
  std::memcpy(m_rsmIndex, config.rsmIndex, sizeof(m_rsmIndex));
  if (!(m_extraTarget = Take(kPoolExtra))) return false;
  const u32 particleIds[3] = {kPoolParticle, kPoolParticle, kPoolParticleDepth};
  for (u32 k = 0; k < 3; ++k) {
    if (!(m_particleTargets[k] = Take(particleIds[k]))) return false;
  }
  return true;
}

// Walks whole arrays instead of the stored counts, and Give skips null entries, so it also works
// after an AcquireTargets that failed halfway or when nothing is held.
void CRenderer::ReleaseTargets() {
  for (auto& t : m_particleTargets) Give(&t);
  Give(&m_extraTarget);
  // The mappers let go before the textures return to the pool, or they would go on pointing at
  // textures the pool may lend to someone else.
  for (CViewPassBlock* block : m_slots) {
    if (block && block->singleMapper) {
      (void)block->singleMapper->SetShadowTargets(nullptr, nullptr);
      (void)block->singleMapper->SetExtraTargets(nullptr, 0, -1);
    }
  }
  Give(&m_shadowDepth);
  for (auto& t : m_shadowMaps) Give(&t);
  m_shadowMapCount = 0;
  for (auto& t : m_subsurfaceTargets) Give(&t);
  // These are copies of the chain's binding, so they are emptied before the chain itself is given
  // back.
  for (orgl::S_TEXTURE_BINDING& level : m_levelViews) level = orgl::S_TEXTURE_BINDING{};
  Give(&m_reflectionChain);
  for (auto& t : m_aoTargets) Give(&t);
  for (auto& pair : m_gbuffer) {
    Give(&pair[0]);
    Give(&pair[1]);
  }
  Give(&m_mainCopy);
  Give(&m_linearDepth);
  Give(&m_depthCopy);
  Give(&m_depth);
  Give(&m_depthAlt);
  if (m_mainTarget) {
    // Give nulls the member, so the pointer is kept here for the extra reference from
    // AcquireTargets. Dropping that reference last keeps the texture alive while the pool takes it
    // back.
    orgl::CDX11Texture* main = m_mainTarget;
    Give(&m_mainTarget);
    orgl::ReleaseResourceRef(main);
  }
}

// ---- view slots

LightGroup* CRenderer::Group(u32 v, u32 set, u32 index) const {
  CViewPassBlock* block = GetViewBlock(v);
  if (!block || set > 2 || index > 3) return nullptr;
  // The sets lie one after another, four groups each: set 2, index 3 is record 2 * 4 + 3 = 11, the
  // last of twelve. SetLightGroupDecal takes this flat number directly.
  return &block->groups[set * 4 + index];
}

// Null words or a null block leave the stored values as they were, but the context is replaced
// even by null. The group's bit is then set in its set's mask: index 2 adds 4.
void CRenderer::SetLightGroup(u32 v, u32 set, u32 index, const u32* words, orgl::CSceneContext* context,
                              const u8* block) {
  LightGroup* g = Group(v, set, index);
  if (!g) return;
  g->context = context;
  if (block) std::memcpy(g->parameters, block, kGroupParameterBytes);
  if (words) std::memcpy(g->stencil, words, sizeof(g->stencil));
  m_slots[v]->groupMasks[set] |= 1u << index;
}

void CRenderer::ClearLightGroup(u32 v, u32 set, u32 index) {
  LightGroup* g = Group(v, set, index);
  if (!g) return;
  g->Reset();
  m_slots[v]->groupMasks[set] &= ~(1u << index);
}

void CRenderer::SetRippleEnabled(u32 v, u32 on) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->rippleFlag = on;
}
void CRenderer::SetSnowCoverEnabled(u32 v, u32 on) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->snowFlag = on;
}
void CRenderer::ResetViewBlock(u32 v) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->ResetLists();
}
void CRenderer::ResetViewBlocks() {
  for (u32 v = 0; v < kViews; ++v) ResetViewBlock(v);
}

// Begins the cascaded mapper's use for a view, and ClearSlot ends it; the B pair does the same for
// the single mapper. The result can be null, for example for a view without a block, so callers
// must test it.
orgl::CCascadeShadowMapper* CRenderer::SubmitToSlot(u32 v, const orgl::S_CAMERA& camera, const u32* fit) {
  CViewPassBlock* b = GetViewBlock(v);
  return b && m_shadowSlots ? m_shadowSlots->BeginCascaded(b, camera, fit) : nullptr;
}
orgl::CShadowMapper* CRenderer::SubmitToSlotB(u32 v, const orgl::S_CAMERA& lightCamera, const u32* fit) {
  CViewPassBlock* b = GetViewBlock(v);
  return b && m_shadowSlots ? m_shadowSlots->BeginSingle(b, lightCamera, fit) : nullptr;
}
void CRenderer::ClearSlot(u32 v) {
  CViewPassBlock* b = GetViewBlock(v);
  if (b && m_shadowSlots) m_shadowSlots->EndCascaded(b);
}
void CRenderer::ClearSlotB(u32 v) {
  CViewPassBlock* b = GetViewBlock(v);
  if (b && m_shadowSlots) m_shadowSlots->EndSingle(b);
}

// Rebuilds the registrations from the view blocks. Clearing them first keeps a mapper from being
// entered twice, and a nonzero wait runs the flush function before anything changes.
void CRenderer::RegisterCascadeMappers(u32 wait) {
  if (wait && g_rendererFlush) g_rendererFlush();
  if (!m_shadowSlots) return;
  m_shadowSlots->ClearRegistrations();
  for (CViewPassBlock* b : m_slots) {
    if (b && b->cascadeMapper) {
      (void)m_shadowSlots->Register(b->cascadeMapper);
      m_shadowSlots->AttachTexture(b->cascadeMapper);
    }
  }
}

// ---- view pass block setters

void CRenderer::SetViewVectorBlock(u32 v, const void* block) {
  // Only the address is stored, so the memory behind it must stay valid as long as the block may
  // be read. The same holds for the second vector block.
  if (CViewPassBlock* b = GetViewBlock(v)) b->vectorBlockA = block;
}
void CRenderer::SetViewVectorBlockB(u32 v, const void* block) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->vectorBlockB = block;
}
void CRenderer::SetDefaultLightContext(u32 v, orgl::CSceneContext* context) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->defaultContext = context;
}
void CRenderer::SetExtraLightContext(u32 v, orgl::CSceneContext* context) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->extraContextA = context;
}
void CRenderer::SetExtraLightContextB(u32 v, orgl::CSceneContext* context) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->extraContextB = context;
}
void CRenderer::SetLightContext(u32 v, u32 i, orgl::CSceneContext* context) {
  CViewPassBlock* b = GetViewBlock(v);
  if (b && i <= 3) b->contexts[i] = context;
}
// This and the other single-value group setters write into the record without touching groupMasks;
// only SetLightGroup sets a group's bit there.
void CRenderer::SetLightGroupFeatures(u32 v, u32 set, u32 index, const u32* features) {
  LightGroup* g = Group(v, set, index);
  if (g && features) g->features = *features;
}
void CRenderer::SetLightGroupTextures(u32 v, u32 set, u32 index, orgl::CResource* a, orgl::CResource* b) {
  if (LightGroup* g = Group(v, set, index)) g->SetTextures(a, b);
}
void CRenderer::SetLightGroupPatternTexture(u32 v, u32 set, u32 index, void* texture) {
  if (LightGroup* g = Group(v, set, index)) g->patternTexture = texture;
}
void CRenderer::SetLightGroupStencil(u32 v, u32 set, u32 index, u32 word) {
  if (LightGroup* g = Group(v, set, index)) g->stencilWord = word;
}
// The decal's first word, read as a float, decides the mask: above zero sets the record's bit for
// that entry, anything else, NaN included, clears it. Record 5 with 1.0 sets bit 5, which is 32.
// The entry is stored in both cases.
void CRenderer::SetLightGroupDecal(u32 v, u32 record, u32 entry, const SDecalEntry& decal, u32 word) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b || record > 11 || entry > 1) return;
  LightGroup& g = b->groups[record];
  g.decals[entry] = decal;
  g.decalWords[entry] = word;
  f32 first;
  // memcpy takes the bits over as a float without breaking the aliasing rules.
  std::memcpy(&first, &decal.words[0], 4);
  if (first > 0.0f) {
    b->decalMasks[entry] |= 1u << record;
  } else {
    b->decalMasks[entry] &= ~(1u << record);
  }
}
void CRenderer::SetGroupMaskA(u32 v, u32 bit, u32 flag) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b || bit > 11) return;
  b->groupMaskA = flag ? b->groupMaskA | 1u << bit : b->groupMaskA & ~(1u << bit);
}
void CRenderer::SetGroupMaskB(u32 v, u32 bit, u32 flag) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b || bit > 11) return;
  b->groupMaskB = flag ? b->groupMaskB | 1u << bit : b->groupMaskB & ~(1u << bit);
}
// Follows SetLightGroup's rules for null arguments, but there is no mask bit to set for the
// default group.
void CRenderer::SetDefaultLightGroup(u32 v, const u32* stencil12, orgl::CSceneContext* context, const u8* block) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b) return;
  if (stencil12) std::memcpy(b->defaultGroup.stencil, stencil12, sizeof(b->defaultGroup.stencil));
  b->defaultGroup.context = context;
  if (block) std::memcpy(b->defaultGroup.parameters, block, kGroupParameterBytes);
}
void CRenderer::SetDefaultLightGroupFeatures(u32 v, const u32* features) {
  CViewPassBlock* b = GetViewBlock(v);
  if (b && features) b->defaultGroup.features = *features;
}
void CRenderer::SetDefaultLightGroupTextures(u32 v, orgl::CResource* a, orgl::CResource* c) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->defaultGroup.SetTextures(a, c);
}

void CRenderer::SetShadowBias(u32 v, const f32* bias4, u32 clamp) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b || !bias4) return;
  for (u32 k = 0; k < 4; ++k) {
    f32 x = bias4[k];
    // Limits the value to the finite range from zero up: negatives become 0 and positive infinity
    // the largest float. NaN fails both comparisons and passes through unchanged.
    if (clamp) x = x >= 3.4028235e38f ? 3.4028235e38f : x <= 0.0f ? 0.0f : x;
    b->shadow.SetF(eSHADOW_BIAS + k, x);
  }
}
// Makes the splits rise and end at the shadow distance. With distance 100, the input 10, 5, 150 is
// stored as 10, 10, 100, and the fourth split is 100. The distance is read here and
// SetShadowDistance does not redo the splits, so set the distance first.
void CRenderer::SetShadowSplits(u32 v, const f32* s) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b || !s) return;
  const f32 d = b->shadow.F(eSHADOW_DISTANCE);
  f32 lower = 0.0f;
  for (u32 k = 0; k < 3; ++k) {
    const f32 x = s[k] >= d ? d : s[k] <= lower ? lower : s[k];
    b->shadow.SetF(eSHADOW_SPLITS + k, x);
    lower = x;
  }
  b->shadow.SetF(eSHADOW_SPLITS + 3, d);
}
void CRenderer::SetShadowRange(u32 v, f32 range) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->shadow.SetF(eSHADOW_RANGE, range);
}
void CRenderer::SetShadowDistance(u32 v, f32 distance) {
  if (CViewPassBlock* b = GetViewBlock(v)) b->shadow.SetF(eSHADOW_DISTANCE, distance);
}
void CRenderer::SetShadowOffset(u32 v, f32 x, u32 clamp) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b) return;
  // With the clamp on, 0.5 becomes 0.2 and a negative offset 0.
  if (clamp) x = x >= 0.2f ? 0.2f : x <= 0.0f ? 0.0f : x;
  b->shadow.SetF(eSHADOW_OFFSET, x);
}
void CRenderer::SetShadowLimit(u32 v, u32 limit, u32 flag) {
  // The cap applies only with a nonzero flag: a limit of 20 becomes 12 with it and stays 20
  // without.
  if (CViewPassBlock* b = GetViewBlock(v)) b->shadow.words[eSHADOW_LIMIT] = flag && limit >= 12 ? 12 : limit;
}

// ---- renderer-level setters

void CRenderer::SetRenderSystem(CRenderSystem* system) {
  m_renderSystem = system;
  // Kept in step with the render system, so a null system leaves no stale light list in the frame.
  m_frame.clusterLights = system ? system->GetLightList() : nullptr;
}
// The renderer holds its own reference to each resource until the slot is set again or Term runs;
// passing null releases what the slot held.
void CRenderer::SetSharedResources(orgl::CResource* a, orgl::CResource* b) {
  HoldInto(&m_shared[0], a);
  HoldInto(&m_shared[1], b);
}
void CRenderer::SetDefaultFog(orgl::CResource* fog) { HoldInto(&m_defaultFog, fog); }
void CRenderer::SetSharedResourceB(orgl::CResource* c) { HoldInto(&m_shared[2], c); }
// Each source is two lists of nine words back to back. Source p fills lists 2p and 2p + 1, so cd
// goes to lists 2 and 3. A null source leaves its pair unchanged.
void CRenderer::SetTargetLists(const u32* ab, const u32* cd, const u32* ef) {
  const u32* sources[3] = {ab, cd, ef};
  for (u32 p = 0; p < 3; ++p) {
    if (!sources[p]) continue;
    CopyList(&m_targetLists[p * 2], sources[p]);
    CopyList(&m_targetLists[p * 2 + 1], sources[p] + 9);
  }
}
void CRenderer::SetReflectionTargetLists(const u32* lists) {
  if (!lists) return;
  CopyList(&m_reflectionLists[0], lists);
  CopyList(&m_reflectionLists[1], lists + 9);
}

// ---- draw callbacks

namespace {

// The block makes the item in the chosen list, and the callback is filled in afterwards. If
// AddItem returns null, the draw is dropped without notice to the caller.
template <class T>
void AddSceneFunction(CViewPassBlock* b, u32 list, u32 key, u64 argument, SceneDrawFunction function) {
  if (!b) return;
  if (T* item = b->AddItem<T>(list, key)) {
    item->argument = argument;
    item->function = function;
  }
}

void AddSceneItem(CViewPassBlock* b, u32 list, u32 key, u32 contextIndex, u64 argument,
                  SceneDrawFunction function) {
  if (!b) return;
  if (CSceneDrawItem* item = b->AddItem<CSceneDrawItem>(list, key)) {
    item->contextIndex = contextIndex;
    item->argument = argument;
    item->function = function;
  }
}

}  // namespace

void CRenderer::AddPreFrameDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function) {
  AddSceneFunction<CPlainDrawItem>(GetViewBlock(v), eLIST_PRE_FRAME, key, argument, function);
}
void CRenderer::AddForwardDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function) {
  AddSceneFunction<CPlainDrawItem>(GetViewBlock(v), eLIST_FORWARD, key, argument, function);
}
void CRenderer::AddReflectiveShadowDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function) {
  AddSceneFunction<CPlainDrawItem>(GetViewBlock(v), eLIST_REFLECTIVE_SHADOW, key, argument, function);
}
void CRenderer::AddParticleDraw(u32 v, u32 key, u64 argument, SceneDrawFunction function) {
  AddSceneFunction<CPlainDrawItem>(GetViewBlock(v), eLIST_PARTICLES, key, argument, function);
}
void CRenderer::AddCascadeDraw(u32 v, u32 key, u32 cascade, u64 argument, SceneDrawFunction function) {
  // The cascade lists are addressed as an offset from the first, so their enum values must stay
  // consecutive: cascade 2 lands in eLIST_CASCADE0 + 2. The check keeps a larger number out of
  // unrelated lists. AddGeometryDraw does the same with three lists.
  if (cascade <= 3) AddSceneFunction<CPlainDrawItem>(GetViewBlock(v), eLIST_CASCADE0 + cascade, key, argument, function);
}
void CRenderer::AddMainDraw(u32 v, u32 key, u32 contextIndex, u64 argument, SceneDrawFunction function) {
  AddSceneItem(GetViewBlock(v), eLIST_MAIN, key, contextIndex, argument, function);
}
void CRenderer::AddFinalDraw(u32 v, u32 key, u32 contextIndex, u64 argument, SceneDrawFunction function) {
  AddSceneItem(GetViewBlock(v), eLIST_FINAL, key, contextIndex, argument, function);
}
void CRenderer::AddGeometryDraw(u32 v, u32 key, u32 list, u32 contextIndex, u64 argument,
                                SceneDrawFunction function) {
  if (list <= 2) AddSceneItem(GetViewBlock(v), eLIST_GEOMETRY0 + list, key, contextIndex, argument, function);
}
void CRenderer::AddClusterDraw(u32 v, ClusterDrawFunction function, u64 argument) {
  CViewPassBlock* b = GetViewBlock(v);
  if (!b) return;
  // All cluster draws are added with key 0, so the key cannot set an order among them.
  if (CClusterDrawItem* item = b->AddItem<CClusterDrawItem>(eLIST_CLUSTER, 0)) {
    item->function = function;
    item->argument = argument;
  }
}
// One callback per view: a new call replaces the last, where AddClusterDraw adds another item.
void CRenderer::SetClusterPrepareCallback(u32 v, ClusterDrawFunction function, u64 argument) {
  if (CViewPassBlock* b = GetViewBlock(v)) {
    b->clusterPrepare.function = function;
    b->clusterPrepare.argument = argument;
  }
}

// Calling this changes state, so ask once per propagation. The first call returns 31 even for
// intensity 0; after that exactly 0 gives 1, and a value such as 0.01 gives 25.
u32 CRenderer::TakeLightVolumeStepCount(f32 intensity) {
  if (m_lpvFirstFrame) {
    m_lpvFirstFrame = 0;
    return 31;
  }
  return intensity == 0.0f ? 1 : 25;
}
