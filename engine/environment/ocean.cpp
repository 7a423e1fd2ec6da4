/*
 * Holds one counted texture reference per slot, with null for an empty slot, and gives them all
 * back on destruction.
 */
#include "engine/environment/ocean.h"

namespace orgl {

COcean::~COcean() {
  for (CResource*& texture : m_textures) {
    if (texture) ReleaseResourceRef(texture);
    texture = nullptr;
  }
}

void COcean::SetTexture(E_OCEAN_TEXTURE slot, CResource* texture) {
  if (texture) AddResourceRef(texture);
  if (m_textures[slot]) ReleaseResourceRef(m_textures[slot]);
  m_textures[slot] = texture;
}

}  // namespace orgl
