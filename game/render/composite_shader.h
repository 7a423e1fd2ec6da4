#pragma once
// The full-screen composite pass's shader: two input textures and the
// inverse camera matrices that rebuild positions from screen coordinates
// and depth.
#include "engine/shader/shader.h"

namespace orgl {
class CDX11Texture;
}

class CCompositeShader : public orgl::CShader {
 public:
  // Texture parameter ids of the two inputs.
  static constexpr u32 kInputAId = 128, kInputBId = 129;
  enum : u32 { eCS_INVERSE_VIEW_PROJECTION, eCS_INVERSE_VIEW, eCS_COUNT };

  static const orgl::S_SHADER_PARAM_LIST* OwnParameters();

  void Destroy() override;
  void CommitChanges() override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // Holds both (the same object again keeps its one reference).
  void SetInputs(orgl::CDX11Texture* a, orgl::CDX11Texture* b);

  orgl::CDX11Texture* m_inputA = nullptr;
  orgl::CDX11Texture* m_inputB = nullptr;
  orgl::S_FLOAT_MATRIX44 m_inverseViewProjection{};
  orgl::S_FLOAT_MATRIX44 m_inverseView{};
};
