#pragma once
// Fractal noise of four channels rendered into the current render target
// from a 256 x 1 permutation texture the shader builds itself (rebuilt
// lazily when the requested seed changes). Callers open a pass (Begin,
// BeginPass) around Render.
#include "engine/shader/screen_quad.h"
#include "engine/shader/shader.h"

namespace orgl {

class CDX11Texture;

// Four channels per field.
struct S_NOISE_DESCRIPTION {
  i32 level[4];         // cell size 2^(level - 1) pixels
  f32 persistence[4];
  f32 scaleU[4];
  f32 scaleV[4];
  f32 noiseScale[4];
  f32 offset[4];
};
static_assert(sizeof(S_NOISE_DESCRIPTION) == 24 * 4);

// One value for all four channels.
struct S_NOISE_UNIFORM_DESCRIPTION {
  i32 level;
  f32 persistence;
  f32 scaleU;
  f32 scaleV;
  f32 noiseScale;
  u32 reserved[3];
  f32 offset[4];
};
static_assert(sizeof(S_NOISE_UNIFORM_DESCRIPTION) == 12 * 4);

class CNoiseShader : public CShader {
 public:
  enum : u32 { eNS_RANGE_U, eNS_RANGE_V, eNS_OFFSET, eNS_OCTAVE, eNS_PERSISTENCE, eNS_SCALE, eNS_COUNT };
  static constexpr u32 kPermutationTextureId = 128;
  static constexpr u32 kPermutationSize = 256;

  ~CNoiseShader() override;
  static const S_SHADER_PARAM_LIST* OwnParameters();

  // False when the quad's declaration or stream cannot be made; then builds
  // the permutation of the current seed (its failure is retried by Render).
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // The texture of the current seed's permutation (made on first use);
  // false when it cannot be made or locked.
  [[nodiscard]] bool BuildPermutation();
  // The permutation of 0-255 a seed gives.
  static void MakePermutation(u32 seed, u8* out);
  void Render(const S_NOISE_DESCRIPTION& description);
  void RenderUniform(const S_NOISE_UNIFORM_DESCRIPTION& description);
  void SetNoiseOption(bool on) { SetWord(1, on ? 1 : 0); }
  // Only with technique records of 20 bytes or more.
  void SetNoiseMode(i32 mode) { SetWord(4, u32(mode)); }

  S_SCREEN_QUAD m_quad;
  CDX11Texture* m_permutation = nullptr;
  u32 m_currentSeed = 0;
  u32 m_requestedSeed = 1;

 private:
  void SetWord(u32 i, u32 value);
};

}  // namespace orgl
