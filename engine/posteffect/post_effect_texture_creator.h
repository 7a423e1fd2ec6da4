#pragma once
// Makes the textures post effects need: three the application provides
// (kinds 0-2), a pool of shared work targets (kind 3) reused by later post
// effects, and fresh per-container textures (kind 4).
#include "engine/core/resource.h"
#include "engine/posteffect/post_effect_common.h"

namespace orgl {

class IPostEffectTextureCreator : public CResource {
 public:
  // A new post effect starts: nothing in the pool is in use.
  virtual void ResetPool() = 0;
  virtual void EndPool() = 0;
  // A texture with a reference for the caller, or null. `attribute` is the
  // view selection (1: sRGB where the format has it); `plain` 0 makes a
  // kind-4 texture CPU-writable through `targetFlag`.
  virtual CDX11Texture* CreateTexture(u32 width, u32 height, u32 format, u32 attribute, u32 plain, u32 targetFlag,
                                      u32 kind) = 0;
  // The first pooled texture not in use that matches; no reference added.
  virtual CDX11Texture* FindPooledTexture(u32 width, u32 height, u32 format, u32 attribute) = 0;
};

class CPostEffectTextureCreator final : public IPostEffectTextureCreator {
 public:
  // Null allocator: the engine's. A pool of 0 is refused (kind 3 would
  // have nowhere to go). One reference, or null.
  [[nodiscard]] static CPostEffectTextureCreator* Create(IMemoryAllocator* allocator, CDX11GraphicsDevice* device, u32 poolSize);

  // Kinds 0-2 replace the application's slot; kind 3 takes the first empty
  // pool slot (or replaces the first one when the pool is full) in use.
  void SetTexture(CDX11Texture* texture, u32 kind);

  void ResetPool() override;
  void EndPool() override {}
  CDX11Texture* CreateTexture(u32 width, u32 height, u32 format, u32 attribute, u32 plain, u32 targetFlag,
                              u32 kind) override;
  CDX11Texture* FindPooledTexture(u32 width, u32 height, u32 format, u32 attribute) override;
  void Destroy() override;

  u32 GetPoolSize() const { return m_poolSize; }
  // Slot i: 0-2 the application's, 3 on the pool.
  CDX11Texture* GetSlotTexture(u32 slot) const { return slot < m_poolSize + 3 ? m_slots[slot].texture : nullptr; }
  bool IsSlotInUse(u32 slot) const { return slot < m_poolSize + 3 && (m_slots[slot].flags & kInUse) != 0; }

 private:
  static constexpr u32 kInUse = 1;
  struct S_SLOT {
    CDX11Texture* texture;
    u32 flags;
    u32 attribute;
  };

  CPostEffectTextureCreator(IMemoryAllocator* allocator, CDX11GraphicsDevice* device, u32 poolSize, S_SLOT* slots);
  ~CPostEffectTextureCreator() override;
  S_SLOT* FindPooledSlot(u32 width, u32 height, u32 format, u32 attribute) const;
  void PutInPool(CDX11Texture* texture, u32 attribute);
  static void Replace(S_SLOT* slot, CDX11Texture* texture);

  IMemoryAllocator* m_allocator;
  CDX11GraphicsDevice* m_device;
  u32 m_poolSize;
  S_SLOT* m_slots;
};

}  // namespace orgl
