#pragma once
// The sky-scattering shader and the four auxiliary shaders of the sky pass,
// as the game's shader factory builds them (classes 12, 13, 15, 16, 17):
// the sky, sky sprite, grid surface, cloud circle and cloud particle
// shaders with the factory classes' defaults and technique matching.
#include "engine/environment/sky_shaders.h"
#include "engine/shader/shader.h"

namespace orgl {

// Technique records match on word 0 (records of fewer than 4 bytes always).
bool SkyTechniqueWord0Equal(const CShader* shader, const void* candidate, const void* request);

// Class 12 of the factory is the sky shader: its defaults are the sky's
// (planet radius, shell height, the glow's angle band) and it draws the
// sky dome as CSkyShader does; it matches techniques on word 0.
class CSkyScatteringShader : public CSkyShader {
 public:
  static constexpr f32 kPlanetRadius = 6.378e6f;
  static constexpr f32 kAtmosphereHeight = 10000.0f;
  static constexpr f32 kAngleBandLow = 1.3089969f, kAngleBandHigh = 1.8325957f;  // 75 to 105 degrees

  void Destroy() override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }

  f32 m_angleBandLow = 0.0f, m_angleBandHigh = 0.0f;
};

// Class 13 is the surface shader: the sky sprite shader that draws the
// river surface data's sprites.
class CAuxShader13 : public CSkySpriteShader {};

// Class 15 is the grid surface shader the cloud plane draws with (both of
// its rows); it matches techniques on word 0.
class CAuxShader15 : public CGridSurfaceShader {
 public:
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }
};

// Class 16 draws the cloud circle.
class CAuxShader16 : public CCloudCircleShader {
 public:
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }
};

// Class 17 draws the cloud particles and takes its texture inputs straight
// into the slots the pass names (one reference held for each slot).
class CAuxShader17 : public CCloudParticleShader {
 public:
  void Destroy() override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }

  CResource* m_slotHolders[kTextureSlots] = {};
};

}  // namespace orgl
