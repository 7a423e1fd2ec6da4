#pragma once
// The fixed set of off-screen targets the game renders into, made once for
// a screen size and lent out by id: some ids hold two targets so that two
// users can hold one each. The frame services lend from it.
#include <mutex>

#include "engine/core/memory.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11Texture;
}  // namespace orgl

struct CRenderTargetDesc {
  u32 id;
  u32 count;  // targets of this description
  u32 width, height;
  u32 mips;
  u32 format;  // engine format code
  u32 creationValue;
  u32 creationFlag;  // the view selection of the texture
  u8 unorderedAccess;
};

// The descriptions in insertion order.
class CRenderTargetDescList {
 public:
  static constexpr u32 kReserved = 57, kGrowth = 64;
  // The game's 37 descriptions for a screen of width x height; the array
  // comes from `allocator` (the device heap when null).
  CRenderTargetDescList(u32 width, u32 height, orgl::IMemoryAllocator* allocator = nullptr);
  ~CRenderTargetDescList();
  CRenderTargetDescList(const CRenderTargetDescList&) = delete;
  CRenderTargetDescList& operator=(const CRenderTargetDescList&) = delete;

  // False when the array cannot grow.
  bool Add(const CRenderTargetDesc& desc);
  u32 GetCount() const { return m_count; }
  const CRenderTargetDesc& Get(u32 i) const { return m_descs[i]; }

 private:
  orgl::IMemoryAllocator* m_allocator;
  CRenderTargetDesc* m_descs = nullptr;
  u32 m_count = 0, m_capacity = 0;
};

class CRenderTargetPool final {
 public:
  // Every target of the descriptions (sizes adjusted for the Reflection and
  // ParticlesQuality settings); a target the device cannot make is left
  // out, so its id lends nothing. Null when the pool's memory cannot be had.
  [[nodiscard]] static CRenderTargetPool* Create(orgl::IMemoryAllocator* allocator, orgl::CDX11GraphicsDevice* device,
                                   const CRenderTargetDescList& descs);
  // Gives back lent targets, releases every target and frees the pool.
  void Destroy();

  // The first free target of the id (the earliest to enter), now lent.
  orgl::CDX11Texture* Acquire(u32 id);
  // Back to the end of its id's free targets; nothing for one not lent.
  void Release(orgl::CDX11Texture* target);
  // A target (the pool takes the caller's reference) into the free set.
  bool Add(u32 id, orgl::CDX11Texture* target);

  u32 GetFreeCount() const {
    std::lock_guard lock(m_lock);
    return m_free.count;
  }
  u32 GetLentCount() const {
    std::lock_guard lock(m_lock);
    return m_lent.count;
  }

 private:
  struct S_ENTRY {
    u32 id;
    orgl::CDX11Texture* target;
  };
  // Entries in one block of the pool's allocator.
  struct S_ENTRIES {
    S_ENTRY* at = nullptr;
    u32 count = 0, capacity = 0;
  };

  explicit CRenderTargetPool(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  ~CRenderTargetPool() = default;
  CRenderTargetPool(const CRenderTargetPool&) = delete;
  CRenderTargetPool& operator=(const CRenderTargetPool&) = delete;
  bool Insert(S_ENTRIES* set, u32 index, const S_ENTRY& entry);
  static void Erase(S_ENTRIES* set, u32 index);
  bool AddLocked(u32 id, orgl::CDX11Texture* target);

  orgl::IMemoryAllocator* m_allocator;
  // The frame loop lends the letterbox target while the loader's scene
  // set-up lends the renderer's.
  mutable std::mutex m_lock;
  S_ENTRIES m_free;  // by id, equal ids in arrival order
  S_ENTRIES m_lent;  // by target address
};

// The post-effect control's pool: made anew for a screen size (the old one
// destroyed; null when it cannot be made), destroyed, and read (null while
// there is none). The render targets' set-up for a resolution calls these.
CRenderTargetPool* RecreateRenderTargetPool(orgl::CDX11GraphicsDevice* device, u32 width, u32 height);
void DestroyRenderTargetPool();
CRenderTargetPool* GetRenderTargetPool();
