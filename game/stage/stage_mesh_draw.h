#pragma once
// The stage's lighting environment around its mesh lists: the state
// manager's current environment block copied with the light view's light
// set written into it, installed for the list and taken back afterwards.
#include "engine/scene/scene_context.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_state_manager.h"

// Writes the light set into the environment's light fields: the active
// counts (each bounded by the set's capacity), the kinds' record pointers
// and the per-light values of kinds 0-2 (null for a kind without room or,
// for the values, without the values bit), and the ambient colour (zero
// without an ambient slot).
void FillStageLightEnvironment(const orgl::CSceneContext& lights, orgl::S_SCENE_ENVIRONMENT* environment);

// The environment part of the stage's draw table: at most one swap at a
// time.
class CStageDrawEnvironment {
 public:
  enum : u32 { kModeLit = 0, kModeShadow = 1 };

  // False without a light view, or while a block is swapped in. Mode 0
  // installs the copy; both modes select skinning technique 0 with one
  // palette matrix and bring the fog flag to `fog`.
  [[nodiscard]] bool Begin(orgl::CShaderStateManager* manager, const orgl::CSceneContext* lightView, u32 mode,
                           bool fog);
  // Mode 1 without fog, then material colour white and render-record word 0.
  [[nodiscard]] bool BeginShadow(orgl::CShaderStateManager* manager, const orgl::CSceneContext* lightView);
  // Installs the saved override block again (or, without one, the saved
  // base block) when a block was saved; clears what Begin remembered.
  void End();

  bool IsSwapped() const { return m_saved; }
  orgl::CShaderStateManager* GetManager() const { return m_manager; }
  const orgl::S_SCENE_ENVIRONMENT& GetCopy() const { return m_copy; }

 private:
  orgl::CShaderStateManager* m_manager = nullptr;
  orgl::S_SCENE_ENVIRONMENT m_copy{};
  orgl::S_SCENE_ENVIRONMENT* m_savedBlock = nullptr;
  orgl::S_SCENE_ENVIRONMENT* m_savedOverride = nullptr;
  bool m_saved = false;
};
