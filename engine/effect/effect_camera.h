#pragma once
// The camera effects are culled and depth-sorted against: an engine camera
// with a second projection whose clip w is the view depth over the far
// distance (what the display list's depth buckets take), and the view
// matrix times that projection.
#include "engine/scene/camera.h"

namespace orgl {

class CEffectCameraORGL : public CCamera {
 public:
  CEffectCameraORGL() = default;
  // The camera copy with both added matrices.
  CEffectCameraORGL(const CEffectCameraORGL& other);
  CEffectCameraORGL& operator=(const CEffectCameraORGL&) = delete;

  // Copies the block, recomputes every camera matrix, fills the effect
  // matrices. A camera with far <= near, a field of view <= 0 or an aspect
  // <= 0 gets zero effect matrices, so nothing it sees is registered.
  void SetupFromCamera(const S_CAMERA& camera);

  S_FLOAT_MATRIX44 effectProjection = {};      // row-vector form
  S_FLOAT_MATRIX44 effectViewProjection = {};  // view × effect projection
};

class CEffectCamera : public CEffectCameraORGL {
 public:
  CEffectCamera() = default;
  CEffectCamera(const CEffectCamera& other) = default;
};

// View, view-projection and effect view-projection each become
// placement × matrix.
void TransformEffectCamera(CEffectCamera* camera, const S_FLOAT_MATRIX44* placement);

}  // namespace orgl
