#pragma once
// The shader base class: one entry of a shader-set file (a family of
// precompiled variants), the variant chosen along seven axes, its passes
// turned into stage bindings and bound through the state manager.
#include "engine/shader/shader_blocks.h"
#include "engine/shader/shader_file.h"
#include "engine/shader/shader_parameter_table.h"
#include "engine/shader/shader_stage_binding.h"

namespace orgl {

class CDX11SynergisticGraphicsContext;
class CShaderStateManager;

class CShader : public CResource {
 public:
  static constexpr u32 kExtraTables = 4;

  CShader();
  ~CShader() override;
  void Destroy() override;

  // Slots a stage binding of the stage needs: the state manager's fixed
  // slots, the own table's and each extra table's.
  u32 GetStageSlotCount(u32 stage) const;
  // The file's scene-parameter mask (0 without a file).
  u64 GetSceneMask() const { return m_file ? m_file->GetSceneParameterMask() : 0; }
  bool HasLightingBlock() const { return m_blockMask & 1; }

  CDX11SynergisticGraphicsContext* m_context = nullptr;
  IMemoryAllocator* m_allocator = nullptr;
  CShaderFile* m_file = nullptr;
  CShaderStateManager* m_stateManager = nullptr;
  CShaderParameterTable* m_ownTable = nullptr;
  CShaderParameterTable* m_extraTables[kExtraTables] = {};
  S_SHADER_STAGE_BINDING** m_stageBindings[eSPS_COUNT] = {};
  u32 m_blockMask = 0;
  u32 m_lighting[eLW_COUNT] = {};
};

}  // namespace orgl
