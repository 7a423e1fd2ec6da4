/*
 * Supplies a technique comparison that several sky shaders share, and wraps the base class's setup
 * and teardown for two of them. The particle shader keeps a binding pointer and a held reference
 * side by side for a slot, and gives the references back before the base Destroy runs.
 */
#include "engine/environment/sky_scattering_shaders.h"

#include "engine/shader/shader_accessory.h"
#include "engine/shader/technique_words.h"

namespace orgl {

bool SkyTechniqueWord0Equal(const CShader* shader, const void* candidate, const void* request) {
  // The length is in bytes, so 4 compares one 32-bit word.
  return TechniquePrefixEqual(shader, candidate, request, 4);
}

void CSkyScatteringShader::Destroy() {
  m_planetRadius = m_shellHeight = 0.0f;
  CSkyShader::Destroy();
}

bool CSkyScatteringShader::InitParameters() {
  if (!CSkyShader::InitParameters()) return false;
  m_planetRadius = kPlanetRadius;
  m_shellHeight = kAtmosphereHeight;
  m_angleBandLow = kAngleBandLow;
  m_angleBandHigh = kAngleBandHigh;
  return true;
}

void CAuxShader17::Destroy() {
  for (CResource*& held : m_slotHolders) HoldResource<CResource>(&held, nullptr);
  CCloudParticleShader::Destroy();
}

bool CAuxShader17::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) {
  const u32 slot = BoundTextureSlot(this, id);
  if (slot == kNoSlot) return false;
  m_textureSlots[slot] = texture;
  // The slot stores a bare pointer; the reference on the holder is what keeps the binding's owner
  // alive, and a null holder drops it.
  HoldResource(&m_slotHolders[slot], holder);
  return true;
}

}  // namespace orgl
