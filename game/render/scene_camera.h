#pragma once
// The game's camera: the engine camera plus the camera's axes in world
// space, an aspect ratio that every update re-applies and a flag telling
// owners the view was rebuilt. Battle cameras derive from it.
#include "engine/scene/camera.h"

class CSceneCamera : public orgl::CCamera {
 public:
  // Basis and aspect stay unset: Setup or SetupDefault comes first.
  CSceneCamera() = default;
  CSceneCamera(const CSceneCamera& other) = default;
  CSceneCamera& operator=(const CSceneCamera& other) = default;
  virtual ~CSceneCamera() = default;

  // Eye to target in the x-z plane; height is ignored.
  virtual f32 GetHorizontalDistance() const;
  // A query every game camera answers with 0.
  virtual u32 GetCameraQuery() const { return 0; }

  // Aspect re-applied (so the projection always rebuilds), then the view
  // when dirty or forced (basis and viewRebuilt follow it), the projection
  // and their product.
  void Update(bool forceView, bool forceProjection);
  // Up (0, 1, 0), roll 0, then the given parameters; updates at once.
  void Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
             f32 fieldOfView, f32 roll, f32 aspect);
  // 30 degrees, near 64, far 45000.
  void SetupDefault(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 aspect);

  // The aspect every update re-applies, and the engine camera's at once.
  void SetStoredAspect(f32 aspect) { m_aspect = aspect, SetAspect(aspect); }

  const orgl::S_FLOAT_MATRIX44& GetBasis() const { return m_basis; }
  f32 GetStoredAspect() const { return m_aspect; }
  bool WasViewRebuilt() const { return m_viewRebuilt != 0; }

  static constexpr f32 kDefaultNear = 64.0f;
  static constexpr f32 kDefaultFar = 45000.0f;
  static constexpr f32 kDefaultFieldOfView = 0.5235988f;

 private:
  orgl::S_FLOAT_MATRIX44 m_basis;  // rows 0-2 the camera axes, row 3 (0, 0, 0, 1)
  f32 m_aspect;
  u32 m_viewRebuilt = 0;
};

// The whole camera, dirty bytes and viewRebuilt included, into an existing one.
void CopyCameraParams(CSceneCamera* destination, const CSceneCamera& source);
