/*
 * Derives the effect projection and its product with the view from a plain camera, then carries
 * both through copying and placement. SetupFromCamera has to come first, since its Update call
 * readies the view that the product is built on; TransformEffectCamera afterwards moves the
 * matrices in place.
 */
#include "engine/effect/effect_camera.h"

#include <cmath>

namespace orgl {

CEffectCameraORGL::CEffectCameraORGL(const CEffectCameraORGL& other)
    : CCamera(static_cast<const S_CAMERA&>(other)),
      effectProjection(other.effectProjection),
      effectViewProjection(other.effectViewProjection) {
  viewDirty = other.viewDirty;
  projectionDirty = other.projectionDirty;
}

void CEffectCameraORGL::SetupFromCamera(const S_CAMERA& camera) {
  static_cast<S_CAMERA&>(*this) = camera;
  Update(true, true);
  const f32 n = nearZ, f = farZ;
  const f32 t = std::tan(fieldOfView * 0.5f) * f;
  effectProjection = {};
  effectViewProjection = {};
  const bool usable = f > n && fieldOfView > 0.0f && aspect > 0.0f && std::isfinite(t) && t > 0.0f;
  // The matrices zeroed above stay as they are, and the divisions by t, aspect and f - n below are
  // never reached with a zero.
  if (!usable) return;
  effectProjection.m[0][0] = 1.0f / (t * aspect);
  effectProjection.m[1][1] = 1.0f / t;
  effectProjection.m[2][2] = -(f + n) / ((f - n) * f);
  effectProjection.m[2][3] = -1.0f / f;
  effectProjection.m[3][2] = -2.0f * n / (f - n);
  Mat44Multiply(&effectViewProjection, &view, &effectProjection);
}

void TransformEffectCamera(CEffectCamera* camera, const S_FLOAT_MATRIX44* placement) {
  Mat44Multiply(&camera->view, placement, &camera->view);
  Mat44Multiply(&camera->viewProjection, placement, &camera->viewProjection);
  Mat44Multiply(&camera->effectViewProjection, placement, &camera->effectViewProjection);
}

}  // namespace orgl
