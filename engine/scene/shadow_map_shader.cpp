/*
 * Prepares a caster shader for whichever shadow mapper has its pass open. Begin finds that mapper
 * through the slot its own mapper points to, requests its format class and binds its parameter
 * table before applying pass 0. ResolvePassCount then chooses between the plain and alpha-tested
 * variants, and CommitChanges uploads what the draw needs. The shader holds one reference to its
 * own mapper, whose table marks the extra slot to swap.
 */
#include "engine/scene/shadow_map_shader.h"

#include "engine/core/byte_order.h"
#include "engine/gfx/recording_context.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

CShadowMapShader::~CShadowMapShader() { HoldResource(&m_shadowMapper, static_cast<CShadowMapper*>(nullptr)); }

void CShadowMapShader::SetShadowMapper(CShadowMapper* mapper) { HoldResource(&m_shadowMapper, mapper); }

bool CShadowMapShader::Begin() {
  CShadowMapper* own = m_shadowMapper;
  IShadowMapPass* running = own && own->m_currentMapper ? *own->m_currentMapper : nullptr;
  if (!running) return false;
  auto* current = static_cast<CShadowMapper*>(running);
  SetRequestedTechniqueWord(this, eTW_FORMAT_CLASS, u32(current->m_formatClass));

  CShaderStateManager* sm = m_stateManager;
  i32 swapped = -1;
  // Only the slot holding the own mapper's table is swapped; if none holds it, the extra tables
  // stay as they are.
  if (current != own) {
    for (u32 k = 0; k < kExtraTables; ++k)
      if (m_extraTables[k] && m_extraTables[k] == own->m_table) {
        swapped = i32(k);
        break;
      }
  }
  if (swapped >= 0) {
    if (sm->GetCurrentShader() == this) {
      // The stages re-apply their tables when they are set again.
      sm->SetVertexShader(nullptr);
      sm->SetHullShader(nullptr);
      sm->SetDomainShader(nullptr);
      sm->SetGeometryShader(nullptr);
      sm->SetComputeShader(nullptr);
      sm->SetPixelShader(nullptr);
    }
    // The foreign table is in the array only while SetCurrentShader binds it. The own table goes
    // back afterwards, since the next Begin finds the slot by it.
    m_extraTables[swapped] = current->m_table;
  }
  sm->SetCurrentShader(this);
  if (swapped >= 0) {
    // Also when the shader was current already (SetCurrentShader then binds nothing).
    sm->SetShaderTable(eST_EXTRA0 + u32(swapped), current->m_table);
    m_extraTables[swapped] = own->m_table;
  } else if (own->m_table) {
    // A table swapped in by an earlier Begin gives way to the own mapper's again.
    for (u32 k = 0; k < kExtraTables; ++k)
      if (m_extraTables[k] == own->m_table) sm->SetShaderTable(eST_EXTRA0 + k, own->m_table);
  }
  if (ApplyPass(0)) return true;
  sm->SetShaderTable(eST_OWN, nullptr);
  return false;
}

u32 CShadowMapShader::ResolvePassCount() {
  CDX11SynergisticGraphicsContext* c = m_context;
  const bool blending = c->GetBlendEnable(0);
  const bool alpha = c->GetAlphaTest() || blending || m_forceAlphaTest;
  if (alpha != (RequestedTechniqueWord(this, eTW_ALPHA_TEST) != 0))
    SetRequestedTechniqueWord(this, eTW_ALPHA_TEST, alpha ? 1 : 0);
  // Blending must be read before this, since the next call will see it off.
  if (blending) c->SetBlendEnable(0, false);
  return CShader::ResolvePassCount();
}

void CShadowMapShader::CommitChanges() {
  if (m_currentPass < 0) return;
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  if (m_technique && GetTechniqueSize() >= 4 && LoadLe32(m_technique) != 0) UpdateTextureStages();
  if (m_flags & kFlagBindingsMissing) (void)ApplyPass(u32(m_currentPass));
  m_stateManager->CommitConstants();
}

bool CShadowMapShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  const u32 size = GetTechniqueSize();
  const auto* a = static_cast<const u8*>(candidate);
  const auto* b = static_cast<const u8*>(request);
  // Word 0 counts only as zero or not, so 1 and 7 match each other but not 0.
  if (size >= 4 && (LoadLe32(a) == 0) != (LoadLe32(b) == 0)) return false;
  return size < 8 || LoadLe32(a + 4) == LoadLe32(b + 4);
}

}  // namespace orgl
