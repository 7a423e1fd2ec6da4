/*
 * Keeps the camera's world-space axes in step with the engine camera's view. SetupDefault goes
 * through Setup, which stores the aspect and then forces an Update. Update lets CCamera rebuild
 * its matrices and derives the basis from cameraMatrix when the view was rebuilt.
 */
#include "game/render/scene_camera.h"

#include <cassert>
#include <cmath>

#include "engine/core/maths.h"

f32 CSceneCamera::GetHorizontalDistance() const {
  const f32 dx = target.x - eye.x, dz = target.z - eye.z;
  return std::sqrt(dx * dx + dz * dz);
}

void CSceneCamera::Update(bool forceView, bool forceProjection) {
  SetAspect(m_aspect);
  // Read before CCamera::Update, which clears viewDirty; read afterwards, a dirty view would look
  // clean and the basis would go stale.
  const bool rebuildView = viewDirty || forceView;
  CCamera::Update(forceView, forceProjection);
  if (!rebuildView) return;
  Mat44Transpose(&m_basis, &cameraMatrix);
  // The transpose moves the translation from row 3 into column 3, so it is cleared here.
  for (int row = 0; row < 3; ++row) m_basis.m[row][3] = 0.0f;
  m_viewRebuilt = 1;
}

void CSceneCamera::Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
                         f32 fieldOfView, f32 roll, f32 aspect) {
  CCamera::Setup(eye, target, {0.0f, 1.0f, 0.0f, 0.0f}, roll, fieldOfView, nearZ, farZ, aspect);
  m_aspect = aspect;
  spare = 0.0f;
  Update(true, true);
}

void CSceneCamera::SetupDefault(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 aspect) {
  Setup(eye, target, kDefaultNear, kDefaultFar, kDefaultFieldOfView, 0.0f, aspect);
}

void CopyCameraParams(CSceneCamera* destination, const CSceneCamera& source) {
  assert(destination);
  *destination = source;
}
