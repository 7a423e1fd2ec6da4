#include "engine/shader/shader.h"

#include "engine/shader/shader_state_manager.h"

namespace orgl {

CShader::CShader() { m_refCount = 1; }

CShader::~CShader() {
  if (m_stateManager && m_stateManager->GetCurrentShader() == this) m_stateManager->SetCurrentShader(nullptr);
}

void CShader::Destroy() {
  IMemoryAllocator* allocator = m_allocator;
  this->~CShader();
  if (allocator) allocator->Free(this);
}

u32 CShader::GetStageSlotCount(u32 stage) const {
  u32 n = m_stateManager ? m_stateManager->GetStageSlotBase(stage, this) : 0;
  if (m_ownTable) n += m_ownTable->m_stageCounts[stage];
  for (const CShaderParameterTable* table : m_extraTables)
    if (table) n += table->m_stageCounts[stage];
  return n;
}

}  // namespace orgl
