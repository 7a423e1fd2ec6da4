#include "game/render/warmap/map_scene_task.h"

#include <cstring>

#include "engine/gfx/texture.h"
#include "game/data/game_data_files.h"

void CMapSceneTask::CreateArena() {
  // A failed arena is not fatal here: the terrain loads report it.
  (void)m_scene.CreateArena(GetGameDataMainHeap());
}

bool CMapSceneTask::Build(orgl::CScene* scene, const orgl::S_CAMERA& camera) {
  // A scene outside a renderer has no camera to choose levels by.
  if (!m_host) return false;
  static_assert(sizeof(m_eyeAndViewProjection) == sizeof(camera.eye) + sizeof(camera.viewProjection));
  std::memcpy(m_eyeAndViewProjection, &camera.eye, sizeof(camera.eye));
  std::memcpy(m_eyeAndViewProjection + 4, &camera.viewProjection, sizeof(camera.viewProjection));
  m_scene.SetResourcesHost(m_resourcesHost, scene, m_eyeAndViewProjection);
  // The level pass reads the host's camera, the one the build is given.
  return m_scene.Build(m_host, CMapScene::DefaultSetup(&m_scene));
}

orgl::CDX11Surface* CMapSceneTask::GetReflectionColour() {
  orgl::CDX11Texture* target = m_scene.Resources().GetReflectionTarget();
  return target ? target->GetSurface(0) : nullptr;
}
orgl::CDX11Surface* CMapSceneTask::GetReflectionDepth() {
  orgl::CDX11Texture* depth = m_scene.Resources().GetReflectionDepth();
  return depth ? depth->GetSurface(0) : nullptr;
}

// The appearance variants and shader states belong to the scene's resources,
// which load only once the renderer is their host; until then these find
// nothing loaded and change nothing.
void CMapSceneTask::ApplyAppearance(const orgl::S_CAMERA&, bool force) { m_scene.ApplyAppearance(force); }
void CMapSceneTask::RefreshShaderStates() {
  if (m_scene.Resources().IsLoaded()) m_scene.Resources().RefreshShaderStates();
}
void CMapSceneTask::RefreshWaterShaders() {
  m_scene.Resources().UpdateCalmWater();
  m_scene.Resources().UpdateStreamWater();
}
void CMapSceneTask::DrawWater(orgl::CDX11SynergisticGraphicsContext* device) { m_scene.DrawWater(device); }
void CMapSceneTask::DrawObjects(orgl::CDX11SynergisticGraphicsContext* device) { m_scene.DrawObjects(device); }

std::unique_ptr<IMapRendererScene> MakeMapSceneTask() { return std::make_unique<CMapSceneTask>(); }

void UseMapSceneTask() { SetMapSceneFactory(&MakeMapSceneTask); }

orgl::CShader* CMapSceneTask::GetSceneShader(u32 index) const {
  const CMapSceneResources& resources = m_scene.Resources();
  return resources.IsLoaded() ? resources.GetShader(index) : nullptr;
}
