/*
 * Runs full post effects: a texture list resolves inputs by id or semantic, a technique runs its
 * functors pass by pass, and the effect ties both to a shader and a context. CPostEffect::Run
 * first makes sure there is an input scene, then copies the container's texture slots into the
 * list, and last runs the chosen technique. The technique puts the context's render state back
 * afterwards. Ownership rests on reference counts: the list adds a reference for a texture it
 * stores, while functors are taken over with the reference they arrive with.
 */
#include "engine/posteffect/post_effect.h"

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect_functor.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_texture_creator.h"

namespace orgl {

// ---- texture list ----------------------------------------------------------------------------

CPostEffectTextureList::CPostEffectTextureList(S_POST_EFFECT_TEXTURE_ENTRY* entries, u32 capacity)
    : m_entries(entries), m_capacity(capacity) {
  // The storage belongs to the caller and must hold capacity entries. They are reset here because
  // SetEntry reads an entry's old texture before replacing it.
  for (u32 i = 0; i < capacity; ++i) entries[i] = {kPostEffectUnset, nullptr, nullptr, 0, 0, nullptr};
}

CPostEffectTextureList::~CPostEffectTextureList() {
  for (u32 i = 0; i < m_count; ++i)
    if (m_entries[i].texture) ReleaseResourceRef(m_entries[i].texture);
}

bool CPostEffectTextureList::SetEntry(u32 id, CDX11Texture* texture, const char* name, const char* semantic) {
  S_POST_EFFECT_TEXTURE_ENTRY* entry = const_cast<S_POST_EFFECT_TEXTURE_ENTRY*>(FindById(id));
  if (!entry) {
    // A full list refuses a new id but still accepts changes to the ids it already holds.
    if (m_count >= m_capacity) return false;
    entry = &m_entries[m_count++];
    entry->id = id;
  }
  entry->name = name;
  entry->semantic = semantic;
  entry->nameHash = PostEffectNameHash(name);
  entry->semanticHash = PostEffectNameHash(semantic);
  // The new reference is taken before the old one is dropped. Setting the same texture again could
  // otherwise destroy it in between, if the list held the last reference.
  if (texture) AddResourceRef(texture);
  if (entry->texture) ReleaseResourceRef(entry->texture);
  entry->texture = texture;
  return true;
}

bool CPostEffectTextureList::SetInputScene(CDX11Texture* texture) {
  auto* entry = const_cast<S_POST_EFFECT_TEXTURE_ENTRY*>(FindBySemanticHash(PostEffectNameHash(kInputSceneSemantic)));
  // The scene can replace an input but not create one: an entry with the input-scene semantic must
  // already have been added through SetEntry.
  if (!entry) return false;
  if (texture) AddResourceRef(texture);
  if (entry->texture) ReleaseResourceRef(entry->texture);
  entry->texture = texture;
  return true;
}

const S_POST_EFFECT_TEXTURE_ENTRY* CPostEffectTextureList::FindById(u32 id) const {
  for (u32 i = 0; i < m_count; ++i)
    if (m_entries[i].id == id) return &m_entries[i];
  return nullptr;
}

// Compares hashes alone and returns the first match, so with two entries of the same semantic the
// one added earlier wins.
const S_POST_EFFECT_TEXTURE_ENTRY* CPostEffectTextureList::FindBySemanticHash(u32 hash) const {
  for (u32 i = 0; i < m_count; ++i)
    if (m_entries[i].semanticHash == hash) return &m_entries[i];
  return nullptr;
}

// Swaps the texture without releasing the old one: the list's reference passes to the caller, who
// must release it. Null means either an unknown id, where nothing is stored, or an entry that was
// empty.
CDX11Texture* CPostEffectTextureList::Exchange(u32 id, CDX11Texture* texture) {
  auto* entry = const_cast<S_POST_EFFECT_TEXTURE_ENTRY*>(FindById(id));
  if (!entry) return nullptr;
  CDX11Texture* held = entry->texture;
  if (texture) AddResourceRef(texture);
  entry->texture = texture;
  return held;
}

// ---- technique ---------------------------------------------------------------------------------

CPostEffectTechnique::CPostEffectTechnique(u32 index, u32 passCount, CPostEffectFunctor** functors)
    : m_index(index), m_passCount(passCount), m_functors(functors) {
  for (u32 p = 0; p < passCount; ++p) functors[p] = nullptr;
}

CPostEffectTechnique::~CPostEffectTechnique() {
  for (u32 p = 0; p < m_passCount; ++p)
    if (m_functors[p]) ReleaseResourceRef(m_functors[p]);
}

// Takes over the caller's reference without adding one, and the destructor releases it. Functors
// fill the free slots in order, so the order of adding is the order of the passes. On false the
// caller still owns the functor.
bool CPostEffectTechnique::AddFunctor(CPostEffectFunctor* functor) {
  for (u32 p = 0; p < m_passCount; ++p)
    if (!m_functors[p]) {
      m_functors[p] = functor;
      return true;
    }
  return false;
}

bool CPostEffectTechnique::Run(CPostEffectParamContainer* container, CPostEffectContext* context,
                               CPostEffectShader* shader) {
  // Without passes the context is not touched at all.
  if (m_passCount == 0) return true;
  struct {
    bool blend[8];
    u32 words[8];
    bool alphaTest;
    u32 alphaFunc, alphaRef;
    bool depthTest;
    u32 depthFunc;
    bool depthWrite, scissor;
    S_SURFACE_RECT scissorRect;
    bool hasScissorRect;
  } saved;
  // Holds the context for the whole run, so that it outlives anything a functor releases.
  AddResourceRef(context);
  for (u32 t = 0; t < 8; ++t) {
    saved.blend[t] = context->GetBlendEnable(t);
    saved.words[t] = context->GetBlendWord(t);
  }
  saved.alphaTest = context->GetAlphaTest();
  saved.alphaFunc = context->GetAlphaFunc();
  saved.alphaRef = context->GetAlphaRef();
  saved.depthTest = context->GetDepthTest();
  saved.depthFunc = context->GetDepthFunc();
  saved.depthWrite = context->GetDepthWrite();
  saved.scissor = context->GetScissorEnable();
  // Remembers whether a rectangle was set at all, since saved.scissorRect is used only in that
  // case.
  saved.hasScissorRect = context->GetScissorRect(&saved.scissorRect);

  // Passes start without depth test or depth writes. Both were saved above, so this must stay
  // below the reads.
  context->SetDepthWrite(false);
  context->SetDepthTest(false);
  for (u32 p = 0; p < m_passCount; ++p)
    if (m_functors[p]) m_functors[p]->Run(container, context, shader);

  for (u32 t = 0; t < 8; ++t) context->SetBlendEnable(t, saved.blend[t]);
  // If the eight words agree, one call without a target index restores them; otherwise each target
  // gets its own word back.
  bool oneWord = true;
  for (u32 t = 1; t < 8; ++t) oneWord = oneWord && saved.words[t] == saved.words[0];
  if (oneWord)
    context->SetBlendFunction(saved.words[0]);
  else
    for (u32 t = 0; t < 8; ++t) context->SetBlendFunction(t, saved.words[t]);
  context->SetAlphaTest(saved.alphaTest);
  context->SetAlphaTestFunc(saved.alphaFunc, saved.alphaRef);
  context->SetDepthTest(saved.depthTest);
  context->SetDepthFunc(saved.depthFunc);
  context->SetDepthWrite(saved.depthWrite);
  context->SetScissorEnable(saved.scissor);
  if (saved.hasScissorRect) context->SetScissorRect(saved.scissorRect);
  ReleaseResourceRef(context);
  return true;
}

// ---- post effect ---------------------------------------------------------------------------------

CPostEffect::CPostEffect(IMemoryAllocator* allocator, CPostEffectContext* context, CPostEffectShader* shader,
                         u32 techniqueCount, CPostEffectTechnique** techniques, CPostEffectTextureList* list)
    : m_allocator(allocator),
      m_context(context),
      m_shader(shader),
      m_techniqueCount(techniqueCount),
      m_techniques(techniques),
      m_textureList(list) {
  // The context gets an extra reference here, but the shader and the list do not. The destructor
  // releases all three, so the effect takes over the caller's references to those two.
  AddResourceRef(context);
  for (u32 t = 0; t < techniqueCount; ++t) techniques[t] = nullptr;
}

CPostEffect::~CPostEffect() {
  for (u32 t = 0; t < m_techniqueCount; ++t)
    if (m_techniques[t]) ReleaseResourceRef(m_techniques[t]);
  ReleaseResourceRef(m_textureList);
  ReleaseResourceRef(m_context);
  ReleaseResourceRef(m_shader);
}

void CPostEffect::Destroy() {
  // Copied first, because the member is gone once the destructor has run and the memory still has
  // to be freed.
  IMemoryAllocator* allocator = m_allocator;
  this->~CPostEffect();
  allocator->Free(this);
}

// Adds up the bytes the shader's textures and parameters need. One bound texture and two
// parameters with values of 4 and 16 bytes give 48 + 44 + 56 = 148. Samplers of other kinds and
// parameters without info add nothing.
u32 CPostEffect::GetParamContainerSize() const {
  u64 size = 0;
  for (u32 j = 0; j < m_shader->GetSamplerCount(); ++j) {
    S_POST_EFFECT_SAMPLER_INFO info;
    m_shader->GetSamplerInfo(j, &info);
    if (info.kind == kPostEffectTextureBound) size += 48;
    if (info.kind == kPostEffectTextureFresh) size += CPostEffectParamContainer::kSlotBytes;
  }
  for (u32 i = 0; i < m_shader->GetParamCount(); ++i) {
    S_POST_EFFECT_PARAM_INFO info;
    if (m_shader->GetParamInfo(i, &info)) size += 40 + u64{info.valueSize};
  }
  // Caps the sum instead of letting it wrap to a small size.
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
}

CPostEffectParamContainer* CPostEffect::CreateParamContainer(u32 extra) {
  // Added in 64 bits, so a large extra yields null and not a container that is too small.
  const u64 capacity = u64{GetParamContainerSize()} + extra;
  if (capacity > 0xFFFFFFFFu) return nullptr;
  return CPostEffectParamContainer::Create(m_allocator, this, static_cast<u32>(capacity));
}

u32 CPostEffect::Run(CDX11Texture* scene, u32 technique, CPostEffectParamContainer* container) {
  if (scene) {
    if (!m_textureList->SetInputScene(scene)) return 0;
  } else {
    const S_POST_EFFECT_TEXTURE_ENTRY* input =
        m_textureList->FindBySemanticHash(PostEffectNameHash(kInputSceneSemantic));
    // Without a new scene, the one left from an earlier run or SetEntry is used again; with
    // neither, there is nothing to process.
    if (!input || !input->texture) return 0;
  }
  if (container) {
    // The sampler index serves as the entry id. The slots are applied after the scene, so a slot
    // with the input entry's id replaces the scene just set.
    const S_POST_EFFECT_TEXTURE_SLOT* slots = container->GetTextureSlots();
    for (u32 i = 0; i < container->GetTextureSlotCount(); ++i)
      m_textureList->SetEntry(slots[i].sampler, slots[i].texture, slots[i].name, slots[i].semantic);
  }
  CPostEffectTechnique* run = GetTechnique(technique);
  if (!run || !run->Run(container, m_context, m_shader)) return 0;
  // Changes only after a successful run. Textures set above stay in the list even when the
  // technique is not found.
  m_currentTechnique = technique;
  return 1;
}

}  // namespace orgl
