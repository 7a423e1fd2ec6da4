#pragma once
// A full-screen height fog drawn from the depth buffer. The game sets the
// fields directly; CommitChanges turns the current camera into the
// constants the pass reads, writing only those a bound stage uses.
#include "engine/shader/shader.h"

namespace orgl {

class CDX11Texture;

class CHeightFogShader : public CShader {
 public:
  enum : u32 {
    eHF_START,
    eHF_P2V,
    eHF_V2W,
    eHF_FADE_IN,
    eHF_PARAMS,
    eHF_COLORS,
    eHF_UV_OFFSET,
    eHF_COUNT
  };
  static constexpr u32 kDepthTextureId = 128;
  static constexpr u32 kSecondTextureId = 129;
  static constexpr u32 kLayers = 4;

  ~CHeightFogShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The two textures sampled (one reference each).
  void SetDepthTexture(CDX11Texture* texture);
  void SetSecondTexture(CDX11Texture* texture);

  CDX11Texture* m_depthTexture = nullptr;
  CDX11Texture* m_secondTexture = nullptr;
  f32 m_startDistance = 0.0f;
  S_FLOAT_MATRIX44 m_viewToWorld = kIdentityMatrix;
  f32 m_fadeIn[2] = {1.0f, 0.0f};
  f32 m_params[kLayers][2] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
  S_FLOAT_VECTOR4 m_colors[kLayers] = {};
};

}  // namespace orgl
