#pragma once
// The game's two deferred lighting shaders over the engine's deferred
// shading shader. A: the per-region pass's shader, with two more inputs
// (6 and 17) and a factor. B: the full-screen passes' shader, which keeps
// the binding of a cleared G-buffer input and compares technique keys
// byte by byte.
#include "engine/shader/pb_shader.h"

namespace orgl {
class CDX11Texture;
}

class CGameDeferredShadingShaderA : public orgl::CPhysicallyBasedDeferredShadingShader {
 public:
  static constexpr u32 kInput6Id = 6, kInput17Id = 17;
  enum : u32 { eGDS_FACTOR = eDS_V2W + 1 };

  static const orgl::S_SHADER_PARAM_LIST* OwnParameters();

  void Destroy() override;
  void CommitChanges() override;
  bool SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* texture, orgl::CResource* holder) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // Input 6's texture takes the pass's sampler word at the next commit: the
  // texture object is shared, so its other users see the change too.
  void SetTexture6(orgl::CDX11Texture* texture);
  void SetTexture17(orgl::CDX11Texture* texture);
  // Written (and uploaded) only when it changes.
  void SetFactor(f32 factor);

  orgl::CResource* m_input17Holder = nullptr;
  orgl::CResource* m_input6Holder = nullptr;
  const orgl::S_TEXTURE_BINDING* m_input17 = nullptr;
  const orgl::S_TEXTURE_BINDING* m_input6 = nullptr;
};

class CGameDeferredShadingShaderB : public orgl::CPhysicallyBasedDeferredShadingShader {
 public:
  void CommitChanges() override;
  // Byte-wise over the key, at most 8 bytes; false without a key.
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;
};
