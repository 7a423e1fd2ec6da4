#include "game/render/warmap/map_scene_task.h"

#include "game/data/game_data_files.h"

void CMapSceneTask::CreateArena() {
  // A failed arena is not fatal here: the terrain loads report it.
  (void)m_scene.CreateArena(GetGameDataMainHeap());
}

bool CMapSceneTask::Build(orgl::CScene*, const orgl::S_CAMERA&) {
  // A scene outside a renderer has no camera to choose levels by.
  if (!m_host) return false;
  // The level pass reads the host's camera, the one the build is given.
  return m_scene.Build(m_host, CMapScene::DefaultSetup(&m_scene));
}

// The appearance variants and shader states belong to the scene's resources,
// which load only once the renderer is their host; until then these find
// nothing loaded and change nothing.
void CMapSceneTask::ApplyAppearance(const orgl::S_CAMERA&, bool force) { m_scene.ApplyAppearance(force); }
void CMapSceneTask::RefreshShaderStates() {
  if (m_scene.Resources().IsLoaded()) m_scene.Resources().RefreshShaderStates();
}
void CMapSceneTask::DrawWater(orgl::CDX11SynergisticGraphicsContext* device) { m_scene.DrawWater(device); }
// The map's objects (sky, clouds, ambient effects) have no draws yet.
void CMapSceneTask::DrawObjects(orgl::CDX11SynergisticGraphicsContext*) {}

std::unique_ptr<IMapRendererScene> MakeMapSceneTask() { return std::make_unique<CMapSceneTask>(); }

void UseMapSceneTask() { SetMapSceneFactory(&MakeMapSceneTask); }
