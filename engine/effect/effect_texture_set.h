#pragma once
// A draw resource that carries a texture list: the textures of a texture
// set, each as a texture object over the set's binding. Effect objects that
// hold one as their draw resource hand its list to their batches; any other
// draw resource gives no list (the white texture).
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/effect/effect_shader.h"

namespace orgl {

class CDX11GraphicsDevice;
class CDX11TexContext;

class CEffectTextureSet final : public CResource {
 public:
  // One texture for each slot of `set` (an empty slot stays null). Null
  // without a device or set, or when memory or a texture cannot be had. A
  // null allocator is the system's. Reference count 1.
  [[nodiscard]] static CEffectTextureSet* Create(CDX11GraphicsDevice* device, const CDX11TexContext* set,
                                                 IMemoryAllocator* allocator);
  void Destroy() override;
  const S_EFFECT_TEXTURE_LIST* GetList() const { return &m_list; }

 private:
  explicit CEffectTextureSet(IMemoryAllocator* allocator) : m_allocator(allocator) {}
  ~CEffectTextureSet() override;
  template <typename T, typename... Args>
  friend T* NewObject(IMemoryAllocator*, u32, Args&&...);
  template <typename T>
  friend void DeleteObject(IMemoryAllocator*, T*);

  IMemoryAllocator* m_allocator;
  CDX11Texture** m_textures = nullptr;
  S_EFFECT_TEXTURE_LIST m_list{0, nullptr};
};

// The texture list an effect object's draw resource carries; null for none.
const S_EFFECT_TEXTURE_LIST* EffectTextureListOf(const CResource* drawResource);

}  // namespace orgl
