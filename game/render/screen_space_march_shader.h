#pragma once
// The screen-space march: a full-screen shader whose first pass marches
// over up to four input textures (step count, pixel stride, fades over the
// steps, a value range, the distance and the screen edge) and whose further
// passes each draw one level of a chain of half-size levels, every level
// reading the one before it. The technique's first pass serves pass 0, its
// second pass every level pass.
//
// Per frame: inputs 128-130 and the parameters, SetLevelCount, Begin; for
// each pass p < ResolvePassCount: BeginPass(p), (p > 0: input 131 = the
// previous level's target), CommitChanges, draw, EndPass; End; then the
// inputs cleared.
#include "engine/shader/shader.h"

namespace orgl {
class CDX11Texture;
}

class CScreenSpaceMarchShader : public orgl::CShader {
 public:
  // Own constants.
  enum : u32 {
    eMARCH_P2V,          // inverse projection (bound to m_inverseProjection)
    eMARCH_V2P,          // projection (bound to m_projection)
    eMARCH_STEP_COUNT,   // integer
    eMARCH_RANGE,        // (2 stride / h, w / h, range scale, range bias)
    eMARCH_DEPTH,        // ((a - b) / ab, 1 / a, 0, 0), a b the camera's near and far
    eMARCH_DISTANCE,     // (far end, distance scale, distance bias, 0)
    eMARCH_STEP_FADE,    // (step scale, step bias, edge scale, edge bias)
    eMARCH_LEVEL,        // (half texel x, half texel y, level, 0) of a level pass
    eMARCH_COUNT
  };
  static constexpr u32 kFirstInputId = 128;
  static constexpr u32 kInputs = 4;  // 128-131; 131 reads the previous level
  static constexpr u32 kLevelInput = 3;
  // The narrowest edge fade: keeps slot 6 finite.
  static constexpr f32 kMinEdgeFade = 1.1920929e-5f;

  ~CScreenSpaceMarchShader() override;
  static const orgl::S_SHADER_PARAM_LIST* OwnParameters();

  // ---- virtual operations
  [[nodiscard]] bool Begin() override { return BeginAndDirtyParameters(); }
  // L + 1 passes for L levels, 1 when the technique has no level pass.
  u32 ResolvePassCount() override;
  // Pass 0 runs the technique's pass 0, every other pass its pass 1.
  [[nodiscard]] bool BeginPass(u32 pass) override;
  void CommitChanges() override;
  // Ids 128-131 are the inputs; others the base's (ignored).
  bool SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* value, orgl::CResource* texture) override;
  [[nodiscard]] bool InitParameters() override;
  bool IsTechniqueCompatible(const void* candidate, const void* request) override;

  // ---- inputs (null clears)
  void SetInput128(orgl::CDX11Texture* texture);
  void SetInput129(orgl::CDX11Texture* texture);
  void SetInput130(orgl::CDX11Texture* texture);
  void SetInput131(orgl::CDX11Texture* texture);

  // ---- parameters
  // Count and stride at least 1; fade start clamped to [0, 1].
  void SetStepParameters(i32 stepCount, f32 fadeStart, i32 pixelStride);
  // High clamped to [-1, 1]; a low above it becomes it.
  void SetRangeFade(f32 low, f32 high);
  void SetDistanceFade(f32 nearEnd, f32 farEnd);
  // Clamped to [kMinEdgeFade, 0.5].
  void SetEdgeFade(f32 width);
  void SetLevelCount(u32 count) { m_levelCount = count; }

  // ---- reads
  u32 GetStepCount() const { return m_stepCount; }
  f32 GetStepFadeStart() const { return m_stepFadeStart; }
  i32 GetPixelStride() const { return m_pixelStride; }
  f32 GetRangeFadeLow() const { return m_rangeLow; }
  f32 GetRangeFadeHigh() const { return m_rangeHigh; }
  f32 GetEdgeFade() const { return m_edgeFade; }
  u32 GetLevelCount() const { return m_levelCount; }
  const orgl::S_TEXTURE_BINDING* GetInputData(u32 input) const { return input < kInputs ? m_data[input] : nullptr; }

 private:
  void SetInput(u32 input, orgl::CDX11Texture* texture);
  void CommitMarchPass(u32 width, u32 height);
  void CommitLevelPass(u32 pass, u32 width, u32 height);

  orgl::CResource* m_owners[kInputs] = {};
  const orgl::S_TEXTURE_BINDING* m_data[kInputs] = {};
  orgl::S_FLOAT_MATRIX44 m_inverseProjection{};
  orgl::S_FLOAT_MATRIX44 m_projection{};
  u32 m_stepCount = 256;
  f32 m_stepFadeStart = 0.5f;
  i32 m_pixelStride = 1;
  f32 m_rangeLow = -0.5f;
  f32 m_rangeHigh = 0.5f;
  f32 m_distanceNear = 0.0f;
  f32 m_distanceFar = 100.0f;
  f32 m_edgeFade = 0.1f;
  u32 m_levelCount = 0;
};
