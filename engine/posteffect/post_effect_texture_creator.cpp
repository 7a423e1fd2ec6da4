/*
 * Keeps the shared post-effect textures in one slot array: slots 0-2 hold what SetTexture puts
 * there, and the slots from 3 on form the pool. CreateTexture hands out a slot's texture, or has
 * the device make a new one when no idle pool texture matches or a fresh one is wanted. Each
 * filled slot owns one reference, which Replace swaps and the destructor drops. The in-use flag
 * keeps CreateTexture from handing out a pooled texture again until ResetPool clears it.
 */
#include "engine/posteffect/post_effect_texture_creator.h"

#include <new>

#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"

namespace orgl {

CPostEffectTextureCreator* CPostEffectTextureCreator::Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                                             u32 poolSize) {
  if (!allocator) allocator = PostEffectDefaultAllocator();
  if (!allocator || !device || poolSize == 0 || poolSize > 0xFFFF) return nullptr;
  // Object and slots share one allocation, so Destroy frees both at once. The slots start at the
  // next multiple of 16: a 40-byte object would put them at byte 48, and a pool of 16 takes 19
  // slots.
  const u64 head = (sizeof(CPostEffectTextureCreator) + 15) & ~u64{15};
  void* memory = AllocPostEffectMemory(allocator, head + sizeof(S_SLOT) * (poolSize + 3));
  if (!memory) return nullptr;
  auto* slots = reinterpret_cast<S_SLOT*>(static_cast<u8*>(memory) + head);
  for (u32 i = 0; i < poolSize + 3; ++i) slots[i] = {};
  auto* creator = new (memory) CPostEffectTextureCreator(allocator, device, poolSize, slots);
  creator->m_refCount = 1;
  return creator;
}

CPostEffectTextureCreator::CPostEffectTextureCreator(IMemoryAllocator* allocator, CDX11GraphicsDevice* device,
                                                     u32 poolSize, S_SLOT* slots)
    : m_allocator(allocator), m_device(device), m_poolSize(poolSize), m_slots(slots) {
  AddResourceRef(device);
}

CPostEffectTextureCreator::~CPostEffectTextureCreator() {
  for (u32 i = 0; i < m_poolSize + 3; ++i) Replace(&m_slots[i], nullptr);
  ReleaseResourceRef(m_device);
}

void CPostEffectTextureCreator::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CPostEffectTextureCreator();
  allocator->Free(this);
}

void CPostEffectTextureCreator::Replace(S_SLOT* slot, CDX11Texture* texture) {
  // The new reference comes first, so putting a slot's own texture back cannot drop its last
  // reference.
  if (texture) AddResourceRef(texture);
  if (slot->texture) ReleaseResourceRef(slot->texture);
  slot->texture = texture;
}

void CPostEffectTextureCreator::PutInPool(CDX11Texture* texture, u32 attribute) {
  // The search is for an empty slot, not an idle one, so a full pool gives up slot 3 even while
  // that is in use.
  S_SLOT* slot = &m_slots[3];
  for (u32 i = 3; i < m_poolSize + 3; ++i)
    if (!m_slots[i].texture) {
      slot = &m_slots[i];
      break;
    }
  Replace(slot, texture);
  slot->flags |= kInUse;
  slot->attribute = attribute;
}

void CPostEffectTextureCreator::SetTexture(CDX11Texture* texture, u32 kind) {
  if (kind < kPostEffectTexturePooled)
    Replace(&m_slots[kind], texture);
  else if (kind == kPostEffectTexturePooled && texture)
    PutInPool(texture, texture->m_binding.SrgbSelected() ? 1 : 0);
}

void CPostEffectTextureCreator::ResetPool() {
  // Only the flags change; the textures stay in their slots for later requests to match.
  for (u32 i = 0; i < m_poolSize + 3; ++i) m_slots[i].flags &= ~kInUse;
}

CPostEffectTextureCreator::S_SLOT* CPostEffectTextureCreator::FindPooledSlot(u32 width, u32 height, u32 format,
                                                                              u32 attribute) const {
  for (u32 i = 3; i < m_poolSize + 3; ++i) {
    S_SLOT& s = m_slots[i];
    if (!s.texture || (s.flags & kInUse)) continue;
    const S_TEXTURE_BINDING& b = s.texture->m_binding;
    // Only the low 7 bits of the requested format count: 0x86 matches a texture whose code is
    // 0x06.
    if (b.width == width && b.height == height && b.FormatCode() == (format & 0x7F) && s.attribute == attribute)
      return &s;
  }
  return nullptr;
}

CDX11Texture* CPostEffectTextureCreator::FindPooledTexture(u32 width, u32 height, u32 format, u32 attribute) {
  const S_SLOT* slot = FindPooledSlot(width, height, format, attribute);
  return slot ? slot->texture : nullptr;
}

CDX11Texture* CPostEffectTextureCreator::CreateTexture(u32 width, u32 height, u32 format, u32 attribute, u32 plain,
                                                       u32 targetFlag, u32 kind) {
  if (kind < kPostEffectTexturePooled) {
    // Size, format and attribute play no part here, and an empty slot answers null.
    CDX11Texture* texture = m_slots[kind].texture;
    if (texture) AddResourceRef(texture);
    return texture;
  }
  if (kind == kPostEffectTexturePooled) {
    if (S_SLOT* slot = FindPooledSlot(width, height, format, attribute)) {
      slot->flags |= kInUse;
      AddResourceRef(slot->texture);
      return slot->texture;
    }
    CDX11Texture* texture = m_device->CreateTexture(width, height, 1, format, 0, attribute);
    // The slot takes a reference of its own, apart from the one the caller receives.
    if (texture) PutInPool(texture, attribute);
    return texture;
  }
  if (kind == kPostEffectTextureFresh)
    return plain == 0 ? m_device->CreateRenderTarget(width, height, format, 1, targetFlag)
                      : m_device->CreateTexture(width, height, 1, format, 0, attribute);
  return nullptr;
}

}  // namespace orgl
