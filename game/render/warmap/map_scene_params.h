#pragma once
// The territory pattern projected from above onto the war map: a scrolling,
// pulsing texture that every shader able to show it receives each drawn
// frame as its pattern texture (parameter 7), world-to-pattern matrix
// ("mW2Pt") and pulse ("fPtn"). Fades out while the camera stands far from
// its target.
#include "engine/core/maths.h"
#include "engine/shader/scene_environment.h"
#include "platform/types.h"

namespace orgl {
class CDX11GraphicsDevice;
class CDX11TexContext;
class CShader;
}  // namespace orgl

inline constexpr u32 kMapPatternFile = 15931;
inline constexpr u32 kMapPatternTextureId = 7;

class CMapSceneParams {
 public:
  // The fixed projector: centre (0, 0, 0), looking along -direction from
  // `kProjectorDistance` away over an extent of `kProjectorExtent`.
  static constexpr orgl::S_FLOAT_VECTOR4 kProjectorDirection{0.52f, 0.68f, 0.52f, 0.0f};
  static constexpr f32 kProjectorDistance = 100.0f;
  static constexpr f32 kProjectorExtent = 100.0f;
  // Scroll per second (at speed 1), taken a sixtieth a frame.
  static constexpr f32 kScrollRateU = 0.0125f;
  static constexpr f32 kScrollRateV = -0.025f;
  static constexpr f32 kPhaseStep = 1.0f / 30.0f;
  static constexpr f32 kPulseFrequency = 0.1f;
  static constexpr f32 kIntensityStep = 0.02f;
  // Beyond this camera-to-target distance the pattern fades out.
  static constexpr f32 kFadeDistance = 271.0f;

  CMapSceneParams() = default;
  ~CMapSceneParams();
  CMapSceneParams(const CMapSceneParams&) = delete;
  CMapSceneParams& operator=(const CMapSceneParams&) = delete;

  // The pattern texture from file 15931 (a missing or unreadable file
  // leaves none), then the animation's start values.
  void Load(orgl::CDX11GraphicsDevice* device);
  void Release();
  // A drawn frame: the scroll steps, the world-to-pattern matrix, then
  // ApplyToShaders with the camera and the shaders (null entries skipped).
  void Update(const orgl::S_CAMERA& camera, orgl::CShader* const* shaders, u32 count);
  // The pulse of this frame's phase and intensity to each shader with the
  // texture and matrix; then the phase and the camera's fade step.
  void ApplyToShaders(const orgl::S_CAMERA& camera, orgl::CShader* const* shaders, u32 count);

  // The projector's world-to-pattern matrix for the current scroll.
  [[nodiscard]] orgl::S_FLOAT_MATRIX44 BuildWorldToPattern() const;

  orgl::CDX11TexContext* texture = nullptr;  // one reference
  orgl::S_FLOAT_MATRIX44 worldToPattern = orgl::kIdentityMatrix;
  f32 scrollU = 0.0f;  // [0, 1)
  f32 scrollV = 0.0f;  // (-1, 0]
  f32 phase = 0.0f;
  f32 intensity = 1.0f;  // 0-1
  f32 pulseMinimum = 0.0f;
  f32 pulseMaximum = 0.1f;
  f32 scrollSpeed = 1.0f;
  f32 projectionScale = 1.0f;
  // The pulse the shaders were last given.
  f32 lastPulse = 0.0f;
};
