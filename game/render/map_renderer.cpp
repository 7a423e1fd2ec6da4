#include "game/render/map_renderer.h"

const SMapPlace* g_pMapPlaceTable = nullptr;
CMapRenderer* g_pMapRenderer = nullptr;

void CMapRenderer::Setup(f32 nearZ, f32 farZ, f32 aspect) {
  m_camera.Setup(kSetupEye, kSetupTarget, nearZ, farZ, COrbitCamera::kFieldOfView, 0.0f, aspect);
  m_camera.ResetToMapDefault();
}

void CMapRenderer::Update(f32 dt) {
  m_camera.Update(dt);
  m_camera.CSceneCamera::Update(true, true);
}
