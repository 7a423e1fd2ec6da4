#pragma once
// Texture contexts: indexable lists of texture binding blocks. A context
// made from a texture file points into a master that owns the blocks and
// the file's tagged extra data.
#include "engine/gfx/texture.h"

namespace orgl {

class CDX11TexContextMaster : public TDX11DeviceResource<> {
 public:
  CDX11TexContextMaster(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}
  ~CDX11TexContextMaster() override;
  void Destroy() override;

  CHeapArray<S_TEXTURE_BINDING> m_blocks;
  CHeapArray<u8> m_extra;                   // the file's tagged data blocks
  CDX11TexContextMaster* m_next = nullptr;  // device list
};

class CDX11TexContext : public TDX11DeviceResource<> {
 public:
  explicit CDX11TexContext(CDX11GraphicsDevice* device) : TDX11DeviceResource(device) {}
  ~CDX11TexContext() override;

  i32 GetCount() const { return static_cast<i32>(m_slots.Size()); }
  // Slot i's block, null for an empty slot or an index out of range.
  S_TEXTURE_BINDING* GetSlot(i32 i) const { return i >= 0 && i < GetCount() ? m_slots[static_cast<u32>(i)] : nullptr; }
  // Points slot i at a block the caller keeps alive; false out of range.
  bool SetSlot(i32 i, S_TEXTURE_BINDING* block);
  // Switches slot i to its sRGB view (1) or its plain view (0).
  bool SetTexture(i32 i, bool srgb);

  CDX11TexContextMaster* m_master = nullptr;  // one reference
  CHeapArray<S_TEXTURE_BINDING*> m_slots;
};

}  // namespace orgl
