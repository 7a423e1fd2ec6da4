#pragma once
// The sky-scattering shader and the four auxiliary full-screen shaders of
// the sky pass, as the game's shader factory builds them: shader classes
// over CShader whose programs come whole from their shader-set files. What
// the classes add is their defaults and technique matching; the passes
// drive them through the CShader operations.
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

class CAuxShader13 : public CShader {
 public:
  [[nodiscard]] bool InitParameters() override { return true; }
};

class CAuxShader15 : public CShader {
 public:
  [[nodiscard]] bool InitParameters() override { return true; }
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }
};

class CAuxShader16 : public CShader {
 public:
  [[nodiscard]] bool InitParameters() override { return true; }
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }
};

// Takes its texture inputs straight into the slots the pass names (one
// reference held for each slot).
class CAuxShader17 : public CShader {
 public:
  void Destroy() override;
  bool SetTextureParameter(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) override;
  [[nodiscard]] bool InitParameters() override { return true; }
  bool IsTechniqueCompatible(const void* candidate, const void* request) override {
    return SkyTechniqueWord0Equal(this, candidate, request);
  }

  CResource* m_slotHolders[kTextureSlots] = {};
};

}  // namespace orgl
