#pragma once
// The stage material table's shadow shaders as the render system binds
// them: material id -> index of the game shader table -> its shader.
#include "game/render/render_system.h"
#include "game/stage/stage_material_table.h"

class CRenderSystemStageShadows final : public IStageShadowShaders {
 public:
  explicit CRenderSystemStageShadows(const CRenderSystem* system) : m_system(system) {}
  // Null for an unbound id or an index past the table.
  orgl::CShader* GetShadowShader(u32 materialId) override {
    return m_system ? m_system->GetShaderTable().GetShader(m_system->GetBinding(materialId)) : nullptr;
  }

 private:
  const CRenderSystem* m_system;
};
