/*
 * Releases a master's binding blocks and gives contexts bounds-checked slots; a context holds a
 * reference on its master because slots may point into the master's blocks.
 */
#include "engine/gfx/tex_context.h"

namespace orgl {

CDX11TexContextMaster::~CDX11TexContextMaster() {
  for (S_TEXTURE_BINDING& block : m_blocks) block.Release();
}

void CDX11TexContextMaster::Destroy() { m_pDevice->ForgetTexContextMaster(this); }

CDX11TexContext::~CDX11TexContext() {
  if (m_master) ReleaseResourceRef(m_master);
}

bool CDX11TexContext::SetSlot(i32 i, S_TEXTURE_BINDING* block) {
  if (i < 0 || i >= GetCount()) return false;
  m_slots[static_cast<u32>(i)] = block;
  return true;
}

bool CDX11TexContext::SetTexture(i32 i, bool srgb) {
  S_TEXTURE_BINDING* block = GetSlot(i);
  // An empty or out-of-range slot stops here, before the switch dereferences it.
  return block && SwitchSrgbView(m_pDevice, block, srgb);
}

}  // namespace orgl
