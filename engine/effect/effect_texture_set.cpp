/*
 * Builds a reference-counted set of texture objects, one for each filled slot of a texture
 * context, and frees them with the set. Create hands the caller the first reference; the
 * destructor releases the textures and then the array, through the allocator the set keeps.
 * EffectTextureListOf gets the list back from a plain CResource pointer.
 */
#include "engine/effect/effect_texture_set.h"

#include "engine/core/system.h"
#include "engine/effect/particle_memory.h"
#include "engine/gfx/device.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"

namespace orgl {

CEffectTextureSet* CEffectTextureSet::Create(CDX11GraphicsDevice* device, const CDX11TexContext* set,
                                             IMemoryAllocator* allocator) {
  if (!allocator && g_pSystem) allocator = g_pSystem->GetAllocator();
  if (!device || !set || !allocator) return nullptr;
  CEffectTextureSet* result = NewObject<CEffectTextureSet>(allocator, kAllocTagEffect, allocator);
  if (!result) return nullptr;
  result->m_refCount = 1;
  const u32 count = static_cast<u32>(set->GetCount());
  if (count > 0) {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
    result->m_textures = static_cast<CDX11Texture**>(allocator->AllocZeroed(u64{count} * sizeof(CDX11Texture*), &info));
    if (!result->m_textures) {
      ReleaseResourceRef(result);
      return nullptr;
    }
    // Set before the loop fills the array: if a texture fails, the destructor walks this count and
    // skips entries still null from AllocZeroed.
    result->m_list = {count, result->m_textures};
  }
  for (u32 i = 0; i < count; ++i) {
    const S_TEXTURE_BINDING* binding = set->GetSlot(static_cast<i32>(i));
    if (!binding) continue;
    result->m_textures[i] = device->CreateTextureOverBinding(binding);
    if (!result->m_textures[i]) {
      ReleaseResourceRef(result);
      return nullptr;
    }
  }
  return result;
}

CEffectTextureSet::~CEffectTextureSet() {
  for (u32 i = 0; i < m_list.count; ++i)
    if (m_textures[i]) ReleaseResourceRef(m_textures[i]);
  if (m_textures) m_allocator->Free(m_textures);
}

void CEffectTextureSet::Destroy() { DeleteObject(m_allocator, this); }

const S_EFFECT_TEXTURE_LIST* EffectTextureListOf(const CResource* drawResource) {
  // dynamic_cast passes a null pointer through, so a null resource also gives null.
  const auto* set = dynamic_cast<const CEffectTextureSet*>(drawResource);
  return set ? set->GetList() : nullptr;
}

}  // namespace orgl
