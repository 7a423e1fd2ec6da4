/*
 * Keeps a set of lights in one packed block sized from a capacity word, and moves it into the
 * environment and the shader state manager. Setters copy records into the block and keep the live
 * counts in a state word laid out like the capacity word. The static switches then change what is
 * lit: a replacing set goes through the environment, an additive one through the manager's local
 * lights until Unapply takes it off again. Two free functions fill fog blocks.
 */
#include "engine/scene/scene_context.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {
// Indexed by light kind, so the order must follow the kind numbers. The sizes are 2, 4, 6 and 3
// vectors of 16 bytes.
constexpr u32 kRecordBytes[eLIGHT_KINDS] = {32, 64, 96, 48};
}  // namespace

// Adds up the sections in the order Offset and Extras walk them: records, ambient, extras.
// Capacity 0x9001 gives 32 + 48 + 16 = 96 bytes.
u32 CSceneContext::MeasureBlock(u32 capacity) {
  u32 bytes = 0;
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) bytes += Count(capacity, kind) * kRecordBytes[kind];
  if (capacity & kContextAmbient) bytes += 16;
  if (capacity & kContextExtras) {
    const u32 extras = Count(capacity, 0) + Count(capacity, 1) + Count(capacity, 2);
    // Rounding to 16 keeps the header behind the block aligned: 6 extras need 24 bytes and reserve
    // 32.
    bytes += (extras * 4 + 15) & ~15u;
  }
  return bytes;
}

CSceneContext* CSceneContext::Create(u32 capacity, IMemoryAllocator* allocator) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  const u32 block = MeasureBlock(capacity);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagScene);
  u8* memory = static_cast<u8*>(allocator->AllocZeroed(block + sizeof(CSceneContext), &info));
  if (!memory) return nullptr;
  // The header lies behind the records, so m_data, not the object's address, is the start of the
  // allocation.
  auto* context = new (memory + block) CSceneContext();
  context->m_allocator = allocator;
  context->m_data = memory;
  context->m_capacity = capacity;
  context->m_refCount = 1;
  if (capacity & kContextExtras)
    for (u32 kind = 0; kind < 3; ++kind) std::fill_n(context->Extras(kind), context->Capacity(kind), 1.0f);
  return context;
}

void CSceneContext::Destroy() {
  // Both are read before the destructor runs, because the object lives inside the memory being
  // freed.
  IMemoryAllocator* allocator = m_allocator;
  u8* memory = m_data;
  this->~CSceneContext();
  allocator->Free(memory);
}

// Passing eLIGHT_KINDS gives the end of all records, which is where the ambient colour lies.
u32 CSceneContext::Offset(u32 kind) const {
  u32 offset = 0;
  for (u32 k = 0; k < kind; ++k) offset += Capacity(k) * kRecordBytes[k];
  return offset;
}

S_FLOAT_VECTOR4* CSceneContext::Lights(u32 kind) const {
  return reinterpret_cast<S_FLOAT_VECTOR4*>(m_data + Offset(kind));
}

const f32* CSceneContext::Ambient() const {
  return m_capacity & kContextAmbient ? reinterpret_cast<const f32*>(m_data + Offset(eLIGHT_KINDS)) : nullptr;
}

f32* CSceneContext::Extras(u32 kind) const {
  if (!(m_capacity & kContextExtras) || kind > eLIGHT_SPOT) return nullptr;
  u32 offset = Offset(eLIGHT_KINDS) + (m_capacity & kContextAmbient ? 16 : 0);
  auto* extras = reinterpret_cast<f32*>(m_data + offset);
  for (u32 k = 0; k < kind; ++k) extras += Capacity(k);
  return extras;
}

// A count above capacity is cut: three records into capacity 1 copy one and store 1. With null
// extras the earlier extra values stay, and a count of 0 only clears the stored count.
void CSceneContext::SetLights(u32 kind, u32 count, const S_FLOAT_VECTOR4* records, const f32* extras) {
  if (kind >= eLIGHT_KINDS) return;
  const u32 n = std::min(count, Capacity(kind));
  if (n) std::memcpy(Lights(kind), records, n * kRecordBytes[kind]);
  f32* to = Extras(kind);
  if (extras && to && n) std::memcpy(to, extras, n * 4);
  // The hemisphere field has three bits because its fourth would be bit 15, the ambient flag.
  const u32 mask = (kind == eLIGHT_HEMISPHERE ? 7u : 15u) << (4 * kind);
  m_state = (m_state & ~mask) | n << (4 * kind);
}

void CSceneContext::SetAmbient(const f32* colour) {
  if (!(m_capacity & kContextAmbient)) return;
  std::memcpy(m_data + Offset(eLIGHT_KINDS), colour, 16);
  m_state |= kContextAmbient;
}

// Lights and extras are handed out as pointers into the block, so the context must outlive their
// use; the ambient colour is copied.
void CSceneContext::FillEnvironment(S_SCENE_ENVIRONMENT* e) const {
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) {
    e->counts[kind] = LightCount(kind);
    e->lights[kind] = Lights(kind);
  }
  if (HasAmbient())
    std::memcpy(e->ambient, Ambient(), 16);
  else
    std::fill(std::begin(e->ambient), std::end(e->ambient), 0.0f);
  for (u32 kind = 0; kind < 3; ++kind) e->occlusion[kind] = Extras(kind);
}

namespace {

void HandLights(CShaderStateManager* manager, u32 kind, u32 count) {
  switch (kind) {
    case eLIGHT_DIRECTIONAL: manager->SetDirLights(0, count); break;
    case eLIGHT_POINT: manager->SetPointLights(0, count); break;
    case eLIGHT_SPOT: manager->SetSpotLights(0, count); break;
    default: manager->SetHemiLights(0, count); break;
  }
}

void HandLocalLights(CShaderStateManager* manager, u32 kind, u32 count, S_FLOAT_VECTOR4* records) {
  switch (kind) {
    case eLIGHT_DIRECTIONAL: manager->SetLocalDirLights(count, records); break;
    case eLIGHT_POINT: manager->SetLocalPointLights(count, records); break;
    case eLIGHT_SPOT: manager->SetLocalSpotLights(count, records); break;
    default: manager->SetLocalHemiLights(count, records); break;
  }
}

void WriteAmbient(S_SCENE_ENVIRONMENT* e, CShaderStateManager* manager) {
  manager->GetTable(eST_LIGHTING)->SetShaderConstantVector(eLS_AMBIENT, e->ambient);
}

}  // namespace

void CSceneContext::ApplyReplace(const CSceneContext* next, S_SCENE_ENVIRONMENT* e, CShaderStateManager* manager,
                                 const CSceneContext* previous) {
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) {
    const u32 count = next ? next->LightCount(kind) : 0;
    // A kind that the previous set lit and the next one lacks still goes through, with count 0, to
    // switch its lights off.
    if (count == 0 && !(previous && previous->LightCount(kind))) continue;
    e->counts[kind] = count;
    e->lights[kind] = next ? next->Lights(kind) : nullptr;
    HandLights(manager, kind, count);
  }
  if ((next && next->HasAmbient()) || (previous && previous->HasAmbient())) {
    if (next && next->HasAmbient())
      std::memcpy(e->ambient, next->Ambient(), 16);
    else
      std::fill(std::begin(e->ambient), std::end(e->ambient), 0.0f);
    WriteAmbient(e, manager);
  }
}

// Light counts in the environment stay as they are, but ambient is summed into it, so applying a
// set twice adds its ambient twice.
void CSceneContext::ApplyAdditive(const CSceneContext* next, S_SCENE_ENVIRONMENT* e, CShaderStateManager* manager) {
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind)
    if (next->LightCount(kind)) HandLocalLights(manager, kind, next->LightCount(kind), next->Lights(kind));
  if (next->HasAmbient()) {
    const f32* a = next->Ambient();
    for (u32 i = 0; i < 4; ++i) e->ambient[i] += a[i];
    WriteAmbient(e, manager);
  }
}

// Copies the ambient back from the base instead of subtracting, so no rounding error stays behind.
void CSceneContext::Unapply(const CSceneContext* applied, S_SCENE_ENVIRONMENT* e, CShaderStateManager* manager,
                            const CSceneContext* base) {
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind)
    if (applied->LightCount(kind)) HandLocalLights(manager, kind, 0, nullptr);
  if (applied->HasAmbient()) {
    if (base && base->HasAmbient())
      std::memcpy(e->ambient, base->Ambient(), 16);
    else
      std::fill(std::begin(e->ambient), std::end(e->ambient), 0.0f);
    WriteAmbient(e, manager);
  }
}

void SetupFogBlock(S_FOG_BLOCK* block, u32 mode, f32 start, f32 end, const f32* colour) {
  std::memcpy(block->colour, colour, 16);
  block->mode = mode;
  block->start = start;
  block->end = end;
}

void SetupFogBlockMode4(S_FOG_BLOCK* block, f32 start, f32 end, const f32* vectorA, const f32* vectorB, f32 a, f32 b,
                        f32 c) {
  block->mode = eFOG_SCATTERING;
  block->start = start;
  block->end = end;
  block->intensity = c;
  std::memcpy(block->rayleigh, vectorB, 12);
  block->scale = b;
  std::memcpy(block->mie, vectorA, 12);
  block->g = a;
}

}  // namespace orgl
