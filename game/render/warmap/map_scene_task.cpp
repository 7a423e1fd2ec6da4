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

// The texture reload and variant flags of an appearance change, the shader
// states, the water and object draws and the reflection targets belong to
// the scene's resources, sea, sky and cloud draws; until the scene has them
// these do nothing.
void CMapSceneTask::ApplyAppearance(const orgl::S_CAMERA&, bool) {}
void CMapSceneTask::RefreshShaderStates() {}
void CMapSceneTask::DrawWater(orgl::CDX11SynergisticGraphicsContext*) {}
void CMapSceneTask::DrawObjects(orgl::CDX11SynergisticGraphicsContext*) {}

std::unique_ptr<IMapRendererScene> MakeMapSceneTask() { return std::make_unique<CMapSceneTask>(); }

void UseMapSceneTask() { SetMapSceneFactory(&MakeMapSceneTask); }
