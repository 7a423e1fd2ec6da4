/*
 * Puts a light set into a scene environment block for the length of one stage list. Begin
 * remembers the block the manager is using, copies it, overwrites the light fields and installs
 * the copy; End hands the remembered block back. While swapped, the manager points into this
 * object, so the object must stay alive and in place until End has run.
 */
#include "game/stage/stage_mesh_draw.h"

#include <algorithm>
#include <cassert>
#include <cstring>

void FillStageLightEnvironment(const orgl::CSceneContext& lights, orgl::S_SCENE_ENVIRONMENT* environment) {
  for (u32 kind = 0; kind < orgl::eLIGHT_KINDS; ++kind) {
    const u32 capacity = lights.Capacity(kind);
    // The active word is written in place by its owners: never point past
    // the records the set was made with.
    environment->counts[kind] = std::min(lights.LightCount(kind), capacity);
    environment->lights[kind] = capacity ? lights.Lights(kind) : nullptr;
  }
  if (const f32* ambient = lights.Ambient())
    std::memcpy(environment->ambient, ambient, sizeof environment->ambient);
  else
    std::fill(std::begin(environment->ambient), std::end(environment->ambient), 0.0f);
  for (u32 kind = 0; kind < 3; ++kind)
    environment->occlusion[kind] = lights.Capacity(kind) ? lights.Extras(kind) : nullptr;
}

bool CStageDrawEnvironment::Begin(orgl::CShaderStateManager* manager, const orgl::CSceneContext* lightView, u32 mode,
                                  bool fog) {
  assert(manager);
  if (!lightView || m_saved) return false;
  m_manager = manager;
  if (mode == kModeLit) {
    m_savedOverride = manager->m_occlusionEnvironment;
    m_savedBlock = m_savedOverride ? m_savedOverride : manager->GetEnvironment();
    m_saved = true;
    // Fields the light set does not cover, such as fog, carry over from the block in use.
    m_copy = m_savedBlock ? *m_savedBlock : orgl::S_SCENE_ENVIRONMENT{};
    FillStageLightEnvironment(*lightView, &m_copy);
    manager->SetEnvironmentBlocks(&m_copy);
  }
  manager->SetSkinInfluences(0);
  manager->SetPaletteMatrixCount(1);
  const u8 fogFlag = fog ? 1 : 0;
  if (manager->m_fogEnable != fogFlag) {
    manager->m_fogEnable = fogFlag;
    manager->SetFog(&manager->m_fog);
  }
  return true;
}

bool CStageDrawEnvironment::BeginShadow(orgl::CShaderStateManager* manager, const orgl::CSceneContext* lightView) {
  if (!Begin(manager, lightView, kModeShadow, false)) return false;
  manager->SetMaterialColor(orgl::S_FLOAT_VECTOR4{1.0f, 1.0f, 1.0f, 1.0f});
  manager->SetVertexSources(0, nullptr);
  return true;
}

void CStageDrawEnvironment::End() {
  // Shadow mode saves nothing, so there is nothing to put back. An override returns through the
  // call that sets both block pointers; a base block returns through SetEnvironment, which leaves
  // no override behind.
  if (m_saved && m_manager) {
    if (m_savedOverride)
      m_manager->SetEnvironmentBlocks(m_savedOverride);
    else
      m_manager->SetEnvironment(m_savedBlock);
  }
  m_manager = nullptr;
  m_savedBlock = m_savedOverride = nullptr;
  m_saved = false;
}
