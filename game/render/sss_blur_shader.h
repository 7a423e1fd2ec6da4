#pragma once
// The screen-space subsurface scattering blur: a full-screen shader that
// blurs the lit image of skin-like surfaces with a separable kernel of up
// to 40 samples. The kernel is computed here from a fixed five-Gaussian
// diffusion profile, a falloff and a strength per channel, and only when
// the sample count changes.
//
// Per stencil-selected region: SetWidth, SetMode, SetScale and
// SetSampleCount, Begin; for each of the two passes BeginPass, SetInputs
// (depth, the image to blur or pass 0's result, the third input),
// CommitChanges, draw, EndPass; End; then the inputs cleared.
#include "engine/shader/shader.h"

namespace orgl {
class CDX11Texture;
}

class CSubsurfaceScatteringBlurShader : public orgl::CShader {
 public:
  // Own constants.
  enum : u32 {
    eSSS_V2W,           // the view inverse (bound to m_viewInverse)
    eSSS_HALF_TEXEL,    // (0.5 / width, 0.5 / height) of the back buffer
    eSSS_KERNEL,        // 40 float4 (bound to m_kernel)
    eSSS_SAMPLE_COUNT,  // integer
    eSSS_WIDTH,         // x
    eSSS_INV_SCALE,     // x
    eSSS_DEPTH,         // (b / (a - b), ab / (b - a), tan(fov / 2) aspect, tan(fov / 2))
    eSSS_COUNT
  };
  static constexpr u32 kFirstInputId = 128;
  static constexpr u32 kInputs = 3;  // 128 depth, 129 the image, 130
  static constexpr i32 kMinSamples = 2;
  static constexpr i32 kMaxSamples = 40;
  static constexpr i32 kDefaultSamples = 25;
  // The mode that leaves the half-texel constant to someone else.
  static constexpr u32 kModeKeepHalfTexel = 1;

  ~CSubsurfaceScatteringBlurShader() override;
  static const orgl::S_SHADER_PARAM_LIST* OwnParameters();

  // ---- virtual operations
  [[nodiscard]] bool Begin() override { return BeginAndDirtyParameters(); }
  void CommitChanges() override;
  // Ids 128-130 are the inputs; without an object the input's data is null.
  bool SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* value, orgl::CResource* texture) override;
  [[nodiscard]] bool InitParameters() override;
  // Key words 0, 1 and 2 (as far as the key reaches).
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // ---- setters
  // Input 129 = image, 128 = depth, 130 = third; null clears.
  void SetInputs(orgl::CDX11Texture* image, orgl::CDX11Texture* depth, orgl::CDX11Texture* third);
  // Clamped to [kMinSamples, kMaxSamples]; the kernel is recomputed.
  void SetSampleCount(i32 count);
  // Null leaves the width as it is.
  void SetWidth(const f32* width);
  void SetScale(f32 scale) { m_scale = scale; }
  // Key word 0 and the mode.
  void SetMode(u32 mode);

  // ---- reads
  i32 GetSampleCount() const { return m_sampleCount; }
  u32 GetMode() const { return m_mode; }
  f32 GetWidth() const { return m_width; }
  f32 GetScale() const { return m_scale; }
  const orgl::S_FLOAT_VECTOR4* GetKernel() const { return m_kernel; }
  const orgl::S_TEXTURE_BINDING* GetInputData(u32 input) const { return input < kInputs ? m_data[input] : nullptr; }

 private:
  void Reset();
  void ReleaseInputs();

  orgl::CResource* m_owners[kInputs] = {};
  const orgl::S_TEXTURE_BINDING* m_data[kInputs] = {};
  orgl::S_FLOAT_MATRIX44 m_viewInverse = orgl::kIdentityMatrix;
  u32 m_mode = 0;
  i32 m_sampleCount = kDefaultSamples;
  orgl::S_FLOAT_VECTOR4 m_kernel[kMaxSamples] = {};
  f32 m_falloff[3] = {1.0f, 0.37f, 0.3f};
  f32 m_strength[3] = {0.47f, 0.41f, 0.28f};
  f32 m_width = 0.012f;
  f32 m_scale = 100.0f;
};

// The separable kernel of `samples` entries (2 to 40; others are clamped):
// per entry the weights of red, green and blue in x, y, z and the offset
// in w, the centre sample first. Before the strength is applied each
// channel sums to 1; a channel of strength s then keeps s of its spread
// and moves the rest onto the centre. Entries from `samples` to 39 are
// cleared.
void ComputeSubsurfaceScatteringKernel(i32 samples, const f32 (&falloff)[3], const f32 (&strength)[3],
                                       orgl::S_FLOAT_VECTOR4 (&kernel)[CSubsurfaceScatteringBlurShader::kMaxSamples]);
