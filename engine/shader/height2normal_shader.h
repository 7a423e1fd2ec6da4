#pragma once
// Turns a height map into a normal map in the current render target with
// one full-screen strip. Calling order: BeginDraw, Render (any number),
// EndPass, End.
#include "engine/shader/screen_quad.h"
#include "engine/shader/shader.h"

namespace orgl {

class CHeight2NormalShader : public CShader {
 public:
  enum : u32 { eHN_DELTA_UV, eHN_HEIGHT_SCALE, eHN_COUNT };
  static constexpr u32 kHeightTextureId = 128;

  ~CHeight2NormalShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  // False when the quad's declaration or stream cannot be made.
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void*, const void*) override { return true; }

  // Begin, ResolvePassCount and BeginPass(0); false when Begin or BeginPass fails.
  [[nodiscard]] bool BeginDraw();
  // Draws the normals of `height` (a null texture leaves the sampler
  // alone) into colour target 0.
  void Render(const S_TEXTURE_BINDING* height);

  S_SCREEN_QUAD m_quad;
  f32 m_heightScale = 1.0f;
  f32 m_extentX = 1.0f;  // horizontal extent the map covers
  f32 m_extentY = 1.0f;  // vertical extent
};

}  // namespace orgl
