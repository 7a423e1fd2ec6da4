/*
 * Holds one set of parameter values and textures for a post effect, apart from the shader's
 * defaults. Create lays out a single memory block with the object, an arena of records, two index
 * maps and the texture slots, then fills it from the shader. Records are chained by arena offset
 * and found by walking the chain for a hash, or directly through the maps by parameter or sampler
 * index. Setters write into a record and mark it dirty; the find methods hand out pointers into
 * the arena, which last as long as the container.
 */
#include "engine/posteffect/post_effect_param_container.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_system.h"

namespace orgl {

namespace {

// Rounds up to a multiple of 16: 17 becomes 32, while 16 stays 16.
constexpr u64 Align16(u64 n) { return (n + 15) & ~u64{15}; }

}  // namespace

CPostEffectParamContainer::CPostEffectParamContainer(IMemoryAllocator* allocator, CPostEffect* postEffect)
    : m_allocator(allocator), m_postEffect(postEffect) {
  // Keeps the effect, and with it the shader that SetValue consults, alive as long as the
  // container.
  AddResourceRef(postEffect);
}

CPostEffectParamContainer::~CPostEffectParamContainer() {
  for (u32 i = 0; i < m_slotCount; ++i)
    if (m_slots[i].texture) ReleaseResourceRef(m_slots[i].texture);
  ReleaseResourceRef(m_postEffect);
}

void CPostEffectParamContainer::Destroy() {
  // Copied out first, because the member is gone once the destructor has run and the block still
  // has to be freed.
  IMemoryAllocator* allocator = m_allocator;
  this->~CPostEffectParamContainer();
  allocator->Free(this);
}

CPostEffectParamContainer* CPostEffectParamContainer::Create(IMemoryAllocator* allocator, CPostEffect* postEffect,
                                                             u32 capacity) {
  if (!allocator) allocator = PostEffectDefaultAllocator();
  if (!allocator || !postEffect) return nullptr;
  CPostEffectShader* shader = postEffect->GetShader();
  const u32 params = shader->GetParamCount(), samplers = shader->GetSamplerCount();
  const u32 fresh = shader->CountSamplersOfKind(kPostEffectTextureFresh);
  // Each fresh texture is charged kSlotBytes against the capacity before the records get the rest.
  // The 64-bit product cannot wrap, so the subtraction below stays at or above zero.
  if (u64{capacity} < u64{kSlotBytes} * fresh) return nullptr;
  const u32 arenaBytes = capacity - kSlotBytes * fresh;
  // Records sit on 4-byte boundaries: each may take up to 3 bytes more
  // than it counts.
  const u64 head = Align16(sizeof(CPostEffectParamContainer));
  const u64 arena = Align16(u64{arenaBytes} + 4 * (u64{params} + samplers));
  const u64 maps = Align16(4 * (u64{params} + samplers));
  const u64 slots = u64{fresh} * sizeof(S_POST_EFFECT_TEXTURE_SLOT);
  u8* memory = static_cast<u8*>(AllocPostEffectMemory(allocator, head + arena + maps + slots));
  if (!memory) return nullptr;
  auto* container = new (memory) CPostEffectParamContainer(allocator, postEffect);
  container->m_refCount = 1;
  container->m_arena = memory + head;
  container->m_arenaBytes = arenaBytes;
  container->m_paramFirst = reinterpret_cast<u32*>(memory + head + arena);
  container->m_samplerFirst = container->m_paramFirst + params;
  container->m_paramCount = params;
  container->m_samplerCount = samplers;
  // Sets each map entry to 0xFFFFFFFF, the \"no record\" mark that AddRecord tests for; kNoRecord
  // has to keep that bit pattern.
  std::memset(container->m_paramFirst, 0xFF, 4 * (u64{params} + samplers));
  container->m_slots = reinterpret_cast<S_POST_EFFECT_TEXTURE_SLOT*>(memory + head + arena + maps);
  if (!container->CreateRecords(shader) || !container->CreateTextureSlots(shader)) {
    // The destructor copes with a half-filled container, since it releases only the slots counted
    // so far.
    ReleaseOwnedResource(container);
    return nullptr;
  }
  return container;
}

S_POST_EFFECT_RECORD* CPostEffectParamContainer::AddRecord(u32 valueSize, u32 nameHash, u32 semanticHash, u32 index,
                                                           u32 type, u32 count) {
  // Tested before anything is written, so a refused record leaves the chain and maps as they were.
  // The sum is 64-bit, so a huge valueSize cannot wrap past the limit.
  if (u64{m_used} + kRecordBytes + valueSize > m_arenaBytes) return nullptr;
  const u32 offset = m_end;
  auto* record = new (m_arena + offset) S_POST_EFFECT_RECORD{nameHash, semanticHash, index, type, count, valueSize,
                                                             kNoRecord, 0, {}};
  std::memset(record->Value(), 0, valueSize);
  m_used += kRecordBytes + valueSize;
  // The budget counts exact bytes but the position is padded: a 6-byte value adds 6 to m_used and
  // 8 to m_end, each plus kRecordBytes. The next record therefore starts on a 4-byte boundary.
  m_end += kRecordBytes + ((valueSize + 3) & ~3u);
  if (m_tail == kNoRecord)
    m_head = offset;
  else
    Record(m_tail)->next = offset;
  m_tail = offset;
  ++m_recordCount;
  u32* first = type == kPostEffectTextureType ? m_samplerFirst : m_paramFirst;
  const u32 limit = type == kPostEffectTextureType ? m_samplerCount : m_paramCount;
  // The first record for an index keeps the map entry; a later one is reachable through the chain
  // only.
  if (index < limit && first[index] == kNoRecord) first[index] = offset;
  return record;
}

bool CPostEffectParamContainer::CreateRecords(CPostEffectShader* shader) {
  for (u32 i = 0; i < shader->GetParamCount(); ++i) {
    S_POST_EFFECT_PARAM_INFO info;
    // A parameter without info gets no record, and its map entry stays empty.
    if (!shader->GetParamInfo(i, &info)) continue;
    S_POST_EFFECT_RECORD* record = AddRecord(info.valueSize, PostEffectNameHash(info.name),
                                             PostEffectNameHash(info.semantic), i, info.type, info.count);
    if (!record) return false;
    std::memcpy(record->Value(), shader->GetParamValue(i, nullptr), info.valueSize);
    record->dirty = 1;
  }
  for (u32 j = 0; j < shader->GetSamplerCount(); ++j) {
    S_POST_EFFECT_SAMPLER_INFO info;
    shader->GetSamplerInfo(j, &info);
    // The record of a bound sampler holds one binding pointer, null from AddRecord's clearing
    // until SetTextureByName stores one.
    if (info.kind != kPostEffectTextureBound) continue;
    if (!AddRecord(sizeof(S_TEXTURE_BINDING*), PostEffectNameHash(info.name), PostEffectNameHash(info.semantic), j,
                   kPostEffectTextureType, 1))
      return false;
  }
  return true;
}

bool CPostEffectParamContainer::CreateTextureSlots(CPostEffectShader* shader) {
  CPostEffectSystem* system = CPostEffectSystem::Get();
  for (u32 j = 0; j < shader->GetSamplerCount(); ++j) {
    S_POST_EFFECT_SAMPLER_INFO info;
    shader->GetSamplerInfo(j, &info);
    if (info.kind != kPostEffectTextureFresh) continue;
    CDX11Texture* texture = system ? system->CreateSamplerTexture(shader, j) : nullptr;
    if (!texture) return false;
    // The slot takes over the creation reference, which the destructor gives back. Counting up
    // only on success keeps m_slotCount equal to the textures held.
    m_slots[m_slotCount++] = {j, texture, info.name, info.semantic};
  }
  return true;
}

S_POST_EFFECT_RECORD* CPostEffectParamContainer::GetParamRecord(u32 param) const {
  return param < m_paramCount ? Record(m_paramFirst[param]) : nullptr;
}

S_POST_EFFECT_RECORD* CPostEffectParamContainer::GetTextureRecord(u32 sampler) const {
  return sampler < m_samplerCount ? Record(m_samplerFirst[sampler]) : nullptr;
}

// Hash 0 is a missing name: it finds nothing.
S_POST_EFFECT_RECORD* CPostEffectParamContainer::FindByName(u32 hash) const {
  // Only hashes are compared, and the earliest record wins; parameters were added before samplers,
  // so a parameter hides a texture of the same name.
  for (S_POST_EFFECT_RECORD* r = hash ? Record(m_head) : nullptr; r; r = Record(r->next))
    if (r->nameHash == hash) return r;
  return nullptr;
}

S_POST_EFFECT_RECORD* CPostEffectParamContainer::FindBySemantic(u32 hash) const {
  for (S_POST_EFFECT_RECORD* r = hash ? Record(m_head) : nullptr; r; r = Record(r->next))
    if (r->semanticHash == hash) return r;
  return nullptr;
}

bool CPostEffectParamContainer::SetValue(S_POST_EFFECT_RECORD* record, const void* data, u32 size) {
  // Texture records take bindings only, through SetTextureByName.
  if (!record || record->type == kPostEffectTextureType || !data) return false;
  u32 valueSize = 0;
  // The size must equal both the shader's and the record's, so there are no partial writes: a
  // 16-byte value refuses 12 bytes as well as 20.
  if (!m_postEffect->GetShader()->GetParamValue(record->index, &valueSize) || valueSize != size ||
      size != record->valueSize)
    return false;
  std::memcpy(record->Value(), data, size);
  record->dirty = 1;
  return true;
}

bool CPostEffectParamContainer::SetValueBySemantic(const char* semantic, const void* data, u32 size) {
  return SetValue(FindBySemantic(PostEffectNameHash(semantic)), data, size);
}

bool CPostEffectParamContainer::SetValueByName(const char* name, const void* data, u32 size) {
  return SetValue(FindByName(PostEffectNameHash(name)), data, size);
}

bool CPostEffectParamContainer::SetTextureByName(const char* name, S_TEXTURE_BINDING* texture) {
  S_POST_EFFECT_RECORD* record = FindByName(PostEffectNameHash(name));
  if (!record || record->type != kPostEffectTextureType || record->index >= m_samplerCount) return false;
  // Stores the pointer itself and takes no reference, so the binding has to outlive its use
  // through this container. It is copied bytewise because records are only 4-byte aligned; null is
  // accepted and clears the binding.
  std::memcpy(record->Value(), &texture, sizeof texture);
  record->dirty = 1;
  return true;
}

const void* CPostEffectParamContainer::Report(const S_POST_EFFECT_RECORD* record, u32* size, u32* type, u32* count) {
  // The outputs are reset first, so a miss reports size 0, type kPostEffectUnset and count 0 along
  // with the null result.
  if (size) *size = 0;
  if (type) *type = kPostEffectUnset;
  if (count) *count = 0;
  // The size below treats a count of 0 as 1: with a type size of 16, counts 0 and 1 both report
  // 16, and a count of 4 reports 64 unless the record holds less.
  if (!record) return nullptr;
  // Never more than the record holds, whatever its type claims.
  if (size) *size = std::min<u64>(u64{PostEffectTypeSize(record->type)} * (record->count ? record->count : 1),
                                  record->valueSize);
  if (type) *type = record->type;
  if (count) *count = record->count;
  return const_cast<S_POST_EFFECT_RECORD*>(record)->Value();
}

const void* CPostEffectParamContainer::FindValueByName(const char* name, u32* size, u32* type, u32* count) const {
  return Report(FindByName(PostEffectNameHash(name)), size, type, count);
}

const void* CPostEffectParamContainer::FindValueBySemantic(const char* semantic, u32* size, u32* type,
                                                           u32* count) const {
  return Report(FindBySemantic(PostEffectNameHash(semantic)), size, type, count);
}

}  // namespace orgl
