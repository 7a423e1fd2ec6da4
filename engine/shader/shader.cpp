/*
 * Joins a shader file to the state manager: it picks among the file's state blocks and techniques,
 * creates stage shaders when they are needed and binds them pass by pass. Setters mostly change
 * the shader's copies and raise bits in m_flags; the pass and commit functions look at those bits
 * and do the pending work. A draw goes through Begin, BeginPass, CommitChanges, EndPass and End.
 * Constants live in the shader's own table and up to four extra ones, and their slots follow those
 * of the manager's blocks in every stage binding.
 */
#include "engine/shader/shader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/tex_context.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

// Words each state-block kind copies into the shader.
constexpr u32 kBlockWords[6] = {12, 1, 4, 2, 10, 1};
// The option bits an option record is compared on.
constexpr u32 kOptionMask = 0xF1FF1;

bool OneOf(u32 v, std::initializer_list<u32> codes) { return std::find(codes.begin(), codes.end(), v) != codes.end(); }

// A pass entry's stage indices in stage order.
void PassStages(const S_SHADER_PASS_ENTRY& e, i16 (&out)[eSPS_COUNT]) {
  out[eSPS_VERTEX] = e.vertex;
  out[eSPS_PIXEL] = e.pixel;
  out[eSPS_HULL] = e.hull;
  out[eSPS_DOMAIN] = e.domain;
  out[eSPS_GEOMETRY] = e.geometry;
  out[eSPS_COMPUTE] = e.compute;
}

}  // namespace

// The address of a private object differs from null and from the textures that callers pass. A
// slot holding it therefore reads as "nothing known", which is not the same as "no texture bound".
const S_TEXTURE_BINDING* CShader::UnsetTexture() {
  static const S_TEXTURE_BINDING marker;
  return &marker;
}

CShader::CShader() {
  m_refCount = 1;
  m_flags = kFlagStagesChanged | kFlagReselectStages | kFlagRebuildBindings | kFlagUploadStageValues;
}

CShader::~CShader() {
  // Stage bindings go first, because releasing them needs the shader counts of the file and the
  // state manager, both of which are let go further down.
  if (m_file) {
    ReleaseStageObjects();
    ReleaseOwnedResource(m_file);
    m_file = nullptr;
  }
  // The manager outlives this shader if others hold it, so it must not keep the pointer.
  if (m_stateManager && m_stateManager->GetCurrentShader() == this) m_stateManager->SetCurrentShader(nullptr);
  for (CShaderParameterTable*& table : m_extraTables)
    if (table) {
      table->Release();
      table = nullptr;
    }
  if (m_textureSet) ReleaseResourceRef(m_textureSet);
  m_textureSet = nullptr;
  if (m_stateManager) ReleaseResourceRef(m_stateManager);
  m_stateManager = nullptr;
  if (m_context) ReleaseResourceRef(m_context);
  m_context = nullptr;
}

void CShader::Destroy() {
  // The allocator is copied first, since members may not be read once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CShader();
  if (allocator) allocator->Free(this);
}

// ---- set-up ------------------------------------------------------------------------------------------

bool CShader::Initialize(CDX11SynergisticGraphicsContext* context, IMemoryAllocator* allocator, CShaderFile* file,
                         void* ownTableMemory, const S_SHADER_PARAM_LIST* ownList, u32 extraCount,
                         CShaderParameterTable* const* extraTables, S_SHADER_STAGE_BINDING** const* stageTables,
                         void* techniqueBuffers, CShaderStateManager* stateManager) {
  // On a false return the object stays partly set up; the references taken up to then are dropped
  // by the destructor.
  if (context) AddResourceRef(context);
  m_context = context;
  m_allocator = allocator;
  m_file = file;
  if (file) ++file->m_refCount;
  if (stateManager) {
    AddResourceRef(stateManager);
    m_stateManager = stateManager;
  } else {
    // No reference is added on this path although the destructor releases the manager in both
    // cases, so the one that GetInstance returns is treated as owned.
    m_stateManager = CShaderStateManager::GetInstance(context, allocator);
    if (!m_stateManager) return false;
  }
  if (ownList) {
    assert(ownTableMemory && "an own list needs the memory of its table");
    // The table is built in memory supplied by the creator, and the destructor does not free it.
    m_ownTable = new (ownTableMemory) CShaderParameterTable();
    if (!m_ownTable->Initialize(ownList)) return false;
  }
  if (extraCount > kExtraTables) return false;
  for (u32 i = 0; i < kExtraTables; ++i) {
    m_extraTables[i] = i < extraCount ? extraTables[i] : nullptr;
    if (m_extraTables[i]) m_extraTables[i]->AddRef();
  }

  for (u32 s = 0; s < eSPS_COUNT; ++s) m_stageBindings[s] = stageTables ? stageTables[s] : nullptr;
  if (file) {
    for (u32 s = 0; s < eSPS_COUNT; ++s) {
      const u32 n = file->GetShaderCount(s);
      // A stage that has shaders needs an array for their bindings. The entries start as null,
      // which marks them as still to be created.
      if (n && !m_stageBindings[s]) return false;  // the creator measured the tables from this file
      if (n) std::fill_n(m_stageBindings[s], n, nullptr);
    }
    // A stage without shaders yields 0, so a list containing 0 lets that stage be absent. The
    // pixel profile is checked only together with a hull shader, and its list has no 0: hull
    // shaders need a pixel shader.
    auto code = [&](u32 s) { return file->GetShaderCount(s) ? file->GetProfile(s) : 0u; };
    if (!OneOf(code(eSFS_VERTEX), {0, 0x41, 0x3A, 0x3B})) return false;
    if (file->GetShaderCount(eSFS_HULL) &&
        (!OneOf(code(eSFS_PIXEL), {0x10041, 0x1003A, 0x1003B}) || code(eSFS_HULL) != 0x20041))
      return false;
    if (!OneOf(code(eSFS_DOMAIN), {0, 0x40041})) return false;
    if (!OneOf(code(eSFS_GEOMETRY), {0, 0x80041, 0x8003A, 0x8003B})) return false;
    if (!OneOf(code(eSFS_COMPUTE), {0, 0x100041, 0x10003A, 0x10003B})) return false;
    if (!file->GetShaderCount(eSFS_VERTEX) && !file->GetShaderCount(eSFS_COMPUTE)) return false;
  }

  std::fill(std::begin(m_textureSlots), std::end(m_textureSlots), UnsetTexture());
  std::fill(std::begin(m_samplerNames), std::end(m_samplerNames), nullptr);
  m_blockMask = 0;
  m_technique = m_requested = nullptr;
  if (file) {
    for (u32 k = 0; k < CShaderFile::kStateKinds; ++k) {
      const u32 n = file->GetStateBlockCount(k);
      if (!n) continue;
      // Each kind has two bits: the lower says that blocks exist, the upper that there is a
      // choice. Kind 2 with three blocks sets 0x10 and 0x20.
      m_blockMask |= 1u << (2 * k);
      if (n > 1) m_blockMask |= 2u << (2 * k);
      if (k < eSB_TECHNIQUE) CopyBlock(k, 0);
    }
    const u32 size = file->GetStateBlockSize(eSB_TECHNIQUE);
    if (HasBlocks(eSB_TECHNIQUE) && size) {
      if (!techniqueBuffers) return false;
      // The buffer holds two records side by side, the technique in use and the one requested, so
      // it needs twice the record size. They start out equal, which means that no change is
      // wanted.
      m_technique = static_cast<u8*>(techniqueBuffers);
      m_requested = m_technique + size;
      std::memcpy(m_technique, file->GetStateBlock(eSB_TECHNIQUE, 0), size);
      std::memcpy(m_requested, m_technique, size);
    }
    m_passGroup = file->GetPassGroup(0, 0, 0, 0, 0, 0, 0);
    S_SHADER_PASS_ENTRY entry;
    m_passTextureList = file->GetPassEntry(m_passGroup, &entry) ? entry.textureList : CShaderFile::kNoList;
    UpdateSamplerNames();
  } else {
    m_samplerCounts[eSC_SHADOW_BASE] = u32(-1);
    m_samplerCounts[eSC_TOTAL] = kTextureSlots;
  }

  // Nothing is created yet; these bits make the first pass look up its group and create its stage
  // shaders.
  m_flags |= kFlagBindingsMissing | kFlagPassGroupStale;
  std::fill(std::begin(m_indices), std::end(m_indices), 0u);
  // Minus one means that no pass has begun, and CommitChanges returns early on it.
  m_currentPass = -1;
  m_stageList.entryCount = m_stageList.stageCount = 0;
  m_stageList.spMap = -1;
  m_textureSet = nullptr;
  if (!InitParameters()) return false;
  ResetTextureBindings(&m_bindings);
  BindTextures(&m_bindings);
  m_flags |= kFlagRebuildBindings;
  return true;
}

void CShader::CopyBlock(u32 kind, u32 index) {
  void* const to[6] = {m_lighting, &m_options, m_skinning, m_vertexSources, &m_textureStages, &m_key};
  // The target is cleared first, so a short or absent record leaves zeros. Kind 0 takes 12 words,
  // 48 bytes: a 40-byte record leaves the last two words at zero, and a longer one is cut at 48.
  const u32 bytes = kBlockWords[kind] * 4;
  const u8* record = m_file->GetStateBlock(kind, index);
  std::memset(to[kind], 0, bytes);
  if (record) std::memcpy(to[kind], record, std::min(bytes, m_file->GetStateBlockSize(kind)));
  // The stage values, names and operation pairs hold 8 stages.
  if (kind == eSB_STAGES) m_textureStages.stageCount = std::min(m_textureStages.stageCount, kStageValues);
}

u32 CShader::GetStageSlotCount(u32 stage) const {
  // Adds up the manager's blocks, the own table and the extra tables. CreateStageBinding hands out
  // slots over the same set, so a table counted in one place must be resolved in the other.
  u32 n = m_stateManager ? m_stateManager->GetStageSlotBase(stage, this) : 0;
  if (m_ownTable) n += m_ownTable->m_stageCounts[stage];
  for (const CShaderParameterTable* table : m_extraTables)
    if (table) n += table->m_stageCounts[stage];
  return n;
}

bool CShader::CreateStageBinding(u32 stage, u32 index) {
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!device) return false;
  CDX11ShaderConstTable* shader = nullptr;
  switch (stage) {
    case eSPS_VERTEX: shader = m_file->CreateVertexShader(device, index); break;
    case eSPS_PIXEL: shader = m_file->CreatePixelShader(device, index); break;
    case eSPS_HULL: shader = m_file->CreateHullShader(device, index); break;
    case eSPS_DOMAIN: shader = m_file->CreateDomainShader(device, index); break;
    case eSPS_GEOMETRY: shader = m_file->CreateGeometryShader(device, index); break;
    default: shader = m_file->CreateComputeShader(device, index); break;
  }
  if (!shader) return false;
  S_SHADER_STAGE_BINDING* binding = CreateShaderStageBinding(GetStageSlotCount(stage), shader, m_allocator);
  // The creation reference is dropped before the result is tested, so it does not leak when the
  // binding could not be made.
  ReleaseResourceRef(shader);
  if (!binding) return false;
  bool ok = m_stateManager->BindBlocksToStage(stage, binding, this);
  // The base moves on by the size of each table. With 5 manager slots and 3 own ones, the own
  // table starts at 5 and the first extra table at 8.
  u32 base = m_stateManager->GetStageSlotBase(stage, this);
  if (ok && m_ownTable) {
    ok = ResolveStageBinding(stage, binding, m_ownTable, base, ~u64{0});
    base += m_ownTable->m_stageCounts[stage];
  }
  for (CShaderParameterTable* table : m_extraTables) {
    if (!ok || !table) continue;
    ok = ResolveStageBinding(stage, binding, table, base, ~u64{0});
    base += table->m_stageCounts[stage];
  }
  // A half-resolved binding is never kept: the next attempt starts afresh.
  if (!ok) {
    ReleaseShaderStageBinding(binding);
    return false;
  }
  m_stageBindings[stage][index] = binding;
  return true;
}

bool CShader::CreateStageShaders() {
  if (!m_file) return true;
  // A failure does not stop the loops: whatever can be created is created, and the result tells
  // whether something is still missing.
  bool ok = true;
  for (u32 s = 0; s < eSPS_COUNT; ++s)
    for (u32 i = 0; i < m_file->GetShaderCount(s); ++i)
      if (!m_stageBindings[s][i] && !CreateStageBinding(s, i)) ok = false;
  return ok;
}

bool CShader::CreatePassStageShaders() {
  // The flag is cleared up front and raised again on failure, so a later pass step retries. Only
  // shaders used by the passes of the current group are created here.
  m_flags &= ~kFlagBindingsMissing;
  if (!m_file) return true;
  // The entries below are read relative to m_passGroup, so a stale group would create the shaders
  // of the previous variant.
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  for (u32 pass = 0; pass < m_file->GetPassCount(); ++pass) {
    S_SHADER_PASS_ENTRY entry;
    i16 stages[eSPS_COUNT];
    bool ok = m_file->GetPassEntry(m_passGroup + pass, &entry);
    if (ok) PassStages(entry, stages);
    for (u32 s = 0; ok && s < eSPS_COUNT; ++s) {
      // A negative index means that the pass does not use this stage.
      if (stages[s] < 0) continue;
      // A stage index beyond the file's shaders fails the pass.
      ok = u32(stages[s]) < m_file->GetShaderCount(s) &&
           (m_stageBindings[s][stages[s]] || CreateStageBinding(s, u32(stages[s])));
    }
    if (!ok) {
      m_flags |= kFlagBindingsMissing;  // still missing: the next pass step fails as well
      return false;
    }
  }
  return true;
}

void CShader::ReleaseStageObjects() {
  if (!m_file) return;
  for (u32 s = 0; s < eSPS_COUNT; ++s) {
    if (!m_stageBindings[s]) continue;
    for (u32 i = 0; i < m_file->GetShaderCount(s); ++i) {
      S_SHADER_STAGE_BINDING*& binding = m_stageBindings[s][i];
      if (!binding) continue;
      // The manager has to forget the binding before it is freed, or it could go on using it as
      // the active one.
      if (m_stateManager) m_stateManager->ForgetStageBinding(binding);
      ReleaseShaderStageBinding(binding);
      binding = nullptr;
    }
  }
}

// ---- passes ------------------------------------------------------------------------------------------

bool CShader::ApplyPass(u32 pass) {
  if ((m_flags & kFlagBindingsMissing) && !CreatePassStageShaders()) return false;
  if (!m_file || pass >= m_file->GetPassCount()) return false;
  S_SHADER_PASS_ENTRY entry;
  if (!m_file->GetPassEntry(m_passGroup + pass, &entry)) return false;
  i16 stages[eSPS_COUNT];
  PassStages(entry, stages);
  // The bindings are collected and checked before the manager is touched, so a bad index leaves
  // its stages as they were. Stages the pass does not use stay null, which the setters below
  // receive as well.
  S_SHADER_STAGE_BINDING* b[eSPS_COUNT] = {};
  for (u32 s = 0; s < eSPS_COUNT; ++s) {
    if (stages[s] < 0) continue;
    if (u32(stages[s]) >= m_file->GetShaderCount(s)) return false;
    b[s] = m_stageBindings[s][stages[s]];
  }
  CShaderStateManager* sm = m_stateManager;
  sm->SetVertexShader(b[eSPS_VERTEX]);
  sm->SetHullShader(b[eSPS_HULL]);
  sm->SetDomainShader(b[eSPS_DOMAIN]);
  sm->SetGeometryShader(b[eSPS_GEOMETRY]);
  sm->SetComputeShader(b[eSPS_COMPUTE]);
  sm->SetPixelShader(b[eSPS_PIXEL]);
  return true;
}

bool CShader::ApplyComputePass(void* target, u32 pass) {
  if ((m_flags & kFlagBindingsMissing) && !CreatePassStageShaders()) return false;
  // A missing pass or compute shader is no failure here: the manager is then given a null binding.
  // The function returns false only when the stage shaders cannot be created.
  S_SHADER_STAGE_BINDING* binding = nullptr;
  S_SHADER_PASS_ENTRY entry;
  if (m_file && pass < m_file->GetPassCount() && m_file->GetPassEntry(m_passGroup + pass, &entry) &&
      entry.compute >= 0 && u32(entry.compute) < m_file->GetShaderCount(eSFS_COMPUTE))
    binding = m_stageBindings[eSPS_COMPUTE][entry.compute];
  m_stateManager->PrepareComputeShader(target, binding);
  return true;
}

bool CShader::Begin() {
  CShaderStateManager* sm = m_stateManager;
  sm->SetCurrentShader(this);
  sm->SetMainLightKind(m_lighting[eLW_MAIN_LIGHT]);
  S_SCENE_ENVIRONMENT* environment = sm->GetEnvironment();
  // The provider writes its constants before the pass is applied, and the flag asks for the shadow
  // textures to be bound again.
  if (m_lighting[eLW_SHADOW] && environment && environment->shadow) {
    environment->shadow->UpdateShaderConstants(this);
    m_flags |= kFlagRebindShadows;
  }
  // The manager remembers the fog mode and style of the last shader. The fog is set again only
  // when they change, and after they are stored.
  if (sm->m_fogMode != m_lighting[eLW_FOG_MODE] || sm->m_fogStyle != m_lighting[eLW_FOG_STYLE]) {
    sm->m_fogMode = m_lighting[eLW_FOG_MODE];
    sm->m_fogStyle = m_lighting[eLW_FOG_STYLE];
    if (environment) sm->SetFog(&environment->fog);
  }
  if (ApplyPass(0)) return true;
  // No half-bound table stays active.
  sm->SetShaderTable(eST_OWN, nullptr);
  return false;
}

bool CShader::BeginAndDirtyParameters() {
  // The qualified call runs this class's Begin even when a derived class overrides it. Resetting
  // the slots afterwards drops all knowledge of what was bound.
  if (!CShader::Begin()) return false;
  std::fill(std::begin(m_textureSlots), std::end(m_textureSlots), UnsetTexture());
  return true;
}

bool CShader::BeginWithOptions(void* target, u32 options) {
  // The compute counterpart of Begin: it skips the light, shadow and fog steps and goes straight
  // to the first compute pass.
  if (!CanBeginWithOptions(target, options)) return false;
  m_stateManager->SetCurrentShader(this);
  if (ApplyComputePass(target, 0)) return true;
  m_stateManager->SetShaderTable(eST_OWN, nullptr);
  return false;
}

void CShader::ReleaseStateSet(void* target) {
  if (m_textureSet) {
    ReleaseResourceRef(m_textureSet);
    m_textureSet = nullptr;
    // The texture set supplied the bindings, so without it the stages and bindings have to be
    // worked out again.
    m_flags |= kFlagStagesChanged | kFlagReselectStages | kFlagRebuildBindings;
  }
  m_stateManager->PrepareComputeShader(target, nullptr);
}

void CShader::End() {
  if (m_textureSet) {
    ReleaseResourceRef(m_textureSet);
    m_textureSet = nullptr;
    m_flags |= kFlagStagesChanged | kFlagReselectStages | kFlagRebuildBindings;
  }
  CShaderStateManager* sm = m_stateManager;
  // The vertex and pixel stages are given the bindings they already have, while the other four
  // stages are turned off.
  sm->SetVertexShader(sm->GetStageBinding(eSPS_VERTEX));
  sm->SetHullShader(nullptr);
  sm->SetDomainShader(nullptr);
  sm->SetGeometryShader(nullptr);
  sm->SetComputeShader(nullptr);
  sm->SetPixelShader(sm->GetStageBinding(eSPS_PIXEL));
}

u32 CShader::GetPassCount() const { return m_file ? m_file->GetPassCount() : 0; }

u32 CShader::ResolvePassCount() {
  // A pending request is settled first, so a caller that loops over the passes starts with the
  // technique it asked for.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  return GetPassCount();
}

void CShader::EndPass() {
  if (m_context->GetPassFlag()) m_context->SetPassFlag(false);
}

bool CShader::BeginPassEx(void* target, u32 pass) {
  if (!ApplyComputePass(target, pass)) return false;
  // The pass is recorded only once it is applied, because later commits use this number to apply
  // it again.
  m_currentPass = i32(pass);
  OnBeginPass(target, pass);
  return true;
}

bool CShader::BeginPass(u32 pass) {
  SelectPassEntry(pass);
  if (!ApplyPass(pass)) return false;
  m_currentPass = i32(pass);
  // The context's flag marks a running compute pass. The first such pass raises it, a further one
  // that finds it raised goes through OnBeginPassAgain, and a pass without a compute shader lowers
  // it.
  if (m_stateManager->GetStageBinding(eSPS_COMPUTE)) {
    if (m_context->GetPassFlag()) {
      OnBeginPassAgain(pass);
      return true;
    }
    m_context->SetPassFlag(true);
  } else if (m_context->GetPassFlag()) {
    m_context->SetPassFlag(false);
  }
  return true;
}

void CShader::CommitStates(void* target) {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  // Selecting a technique may have made bindings stale, so the current pass is applied again.
  // Dirty constants are then discarded, where CommitChanges would commit them.
  if ((m_flags & kFlagBindingsMissing) && m_currentPass >= 0) (void)ApplyComputePass(target, u32(m_currentPass));
  m_stateManager->DiscardDirtyConstants();
}

void CShader::CommitChanges() {
  // Callers commit between BeginPass and EndPass; without a pass there is
  // nothing to draw with.
  if (m_currentPass < 0) return;
  // The order matters: a new technique can raise the missing-bindings flag, which the pass step
  // below handles, and the constants go last so that they reach the bindings finally chosen.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  UpdateTextureStages();
  if (m_flags & kFlagBindingsMissing) (void)ApplyPass(u32(m_currentPass));
  CShaderStateManager* sm = m_stateManager;
  if (sm->LightsDirty()) {
    // Lights are packed before CommitConstants, so that they go out with this commit and not the
    // next.
    sm->PackLights(&m_lighting[eLW_DIRECTIONAL]);
    sm->ClearLightsDirty();
  }
  sm->CommitConstants();
}

// ---- variants ----------------------------------------------------------------------------------------

bool CShader::SetStateBlock(u32 kind, u32 index) {
  if (!m_file || index >= m_file->GetStateBlockCount(kind)) return false;
  m_indices[kind] = index;
  CopyBlock(kind, index);
  // The block index takes part in choosing the pass group, so the group and its stage shaders have
  // to be looked up again.
  m_flags |= kFlagBindingsMissing | kFlagPassGroupStale;
  if (kind == eSB_LIGHTING || kind == eSB_STAGES) UpdateSamplerNames();
  return true;
}

bool CShader::SelectStateBlock(u32 kind, i32 found, bool exact) {
  // The block found is selected even when it is only the nearest match. An index below zero, or
  // the one already in use, changes nothing; the result reports exactness alone.
  if (found >= 0 && u32(found) != m_indices[kind] && u32(found) < m_file->GetStateBlockCount(kind)) {
    switch (kind) {
      case eSB_LIGHTING: SetStateBlock0(u32(found)); break;
      case eSB_OPTIONS: SetStateBlock1(u32(found)); break;
      case eSB_SKINNING: SetStateBlock2(u32(found)); break;
      case eSB_SOURCES: SetStateBlock3(u32(found)); break;
      case eSB_STAGES: SetStateBlock4(u32(found)); break;
      default: SetStateBlock5(u32(found)); break;
    }
  }
  return exact;
}

// This function and the five after it differ only in the finder they call and the kind they pass
// on. The index comes from the file, the copying from SelectStateBlock.
bool CShader::SelectStateBlock0(const void* request) {
  if (!m_file) return false;
  bool exact = false;
  const i32 found = m_file->FindStateBlock0(request, &exact);
  return SelectStateBlock(eSB_LIGHTING, found, exact);
}
bool CShader::SelectStateBlock1(const void* request) {
  if (!m_file) return false;
  bool exact = false;
  const i32 found = m_file->FindStateBlock1(request, &exact);
  return SelectStateBlock(eSB_OPTIONS, found, exact);
}
bool CShader::SelectStateBlock2(const void* request) {
  if (!m_file) return false;
  bool exact = false;
  const i32 found = m_file->FindStateBlock2(request, &exact);
  return SelectStateBlock(eSB_SKINNING, found, exact);
}
bool CShader::SelectStateBlock3(const void* request) {
  if (!m_file) return false;
  bool exact = false;
  const i32 found = m_file->FindStateBlock3(request, &exact);
  return SelectStateBlock(eSB_SOURCES, found, exact);
}
bool CShader::SelectStateBlock4(const void* request) {
  if (!m_file) return false;
  bool exact = false;
  const i32 found = m_file->FindStateBlock4(request, &exact);
  return SelectStateBlock(eSB_STAGES, found, exact);
}
bool CShader::SelectStateBlock5(const void* request) {
  if (!m_file) return false;
  bool exact = false;
  const i32 found = m_file->FindStateBlock5(request, &exact);
  return SelectStateBlock(eSB_KEY, found, exact);
}

bool CShader::SetTechnique(u32 n) {
  const u32 size = GetTechniqueSize();
  if (!size || n >= m_file->GetStateBlockCount(eSB_TECHNIQUE)) return false;
  m_indices[eSB_TECHNIQUE] = n;
  std::memcpy(m_technique, m_file->GetStateBlock(eSB_TECHNIQUE, n), size);
  // The request is brought into line with the new technique, so an earlier request that was still
  // pending is dropped.
  std::memcpy(m_requested, m_technique, size);
  m_flags &= ~kFlagTechniquePending;
  m_flags |= kFlagBindingsMissing | kFlagPassGroupStale;
  if (m_flags & kFlagPassGroupAtOnce) RefreshPassGroup();
  return true;
}

bool CShader::SelectTechnique() {
  m_flags &= ~kFlagTechniquePending;
  const u32 size = GetTechniqueSize();
  if (!size) return true;
  const u32 count = m_file->GetStateBlockCount(eSB_TECHNIQUE);
  // The technique in use is kept while it serves the request; otherwise the first compatible one
  // in file order wins, so the order of the blocks sets their priority.
  if (m_indices[eSB_TECHNIQUE] < count && IsTechniqueCompatible(m_technique, m_requested)) return true;
  for (u32 i = 0; i < count; ++i)
    if (IsTechniqueCompatible(m_file->GetStateBlock(eSB_TECHNIQUE, i), m_requested)) {
      if (i != m_indices[eSB_TECHNIQUE]) SetTechnique(i);
      return true;
    }
  OnNoTechnique();
  // The unmet request is replaced by the technique in use, so the next selection does not fail on
  // it again.
  std::memcpy(m_requested, m_technique, size);
  return false;
}

void CShader::SetTechniqueKey(u32 word) { SetRequestedTechniqueWord(this, 0, word); }

bool CShader::SelectOptionBits(u32 word) {
  // Bits outside the mask do not start a search: 0x1 and 0x3 differ only in bit 1, which the mask
  // leaves out, so they count as equal.
  if (HasSeveralBlocks(eSB_OPTIONS) && ((m_options ^ word) & kOptionMask)) return SelectStateBlock1(&word);
  return true;
}

bool CShader::SetSkinningConfig(u32 influences, u32 palette, u32 flags, u32 fourth) {
  if (!HasBlocks(eSB_SKINNING)) return true;
  bool exact = true;
  const u32* b = m_skinning;
  if (HasSeveralBlocks(eSB_SKINNING)) {
    // The block in use is kept when its palette and fourth word are large enough and its influence
    // count is equal. Bits 0 and 2 of its first word waive the influence check and the
    // palette-or-none check; the two bits of 0xC0 must agree exactly.
    const bool serves = ((b[0] & 4) || (palette != 0) == (b[2] != 0)) && (palette <= b[2] || palette < 2) &&
                        b[3] >= fourth && (b[3] == 0 || fourth != 0) && ((b[0] & 1) || influences == b[1]) &&
                        ((flags & 0x20) || !(b[0] & 0x20)) && (flags & 0xC0) == (b[0] & 0xC0);
    if (!serves) {
      const u32 request[4] = {flags & 0xE0, influences, palette, fourth};
      exact = SelectStateBlock2(request);
      // b points into the shader's copy, which the selection has just overwritten, so this limits
      // the palette to the newly chosen block.
      if (!exact) palette = std::min(palette, b[2]);
    }
  } else {
    palette = std::min(palette, b[2]);
  }
  // Without a palette there is one matrix more than influences. Three influences give 4, or 8 with
  // bit 0x80. The sum is 64-bit so that a huge influence count cannot wrap to a small number
  // before the limit is applied.
  u64 bones = palette ? palette : u64{influences} + 1;
  if (flags & 0x80) bones *= 2;
  CShaderStateManager* sm = m_stateManager;
  sm->SetSkinInfluences(influences);
  sm->SetPaletteMatrixCount(u32(std::min<u64>(bones, kMaxBones)));
  sm->GetTable(eST_SCENE)->SetShaderConstantFloat(eSS_MATRIX_INDEX, palette ? 1.0f : 0.0f);
  return exact;
}

bool CShader::SetVertexSourceConfig(u32 word, const S_FLOAT_VECTOR4* colours) {
  if (!HasBlocks(eSB_SOURCES)) return true;
  bool exact = true;
  const u32* b = m_vertexSources;
  if (b[1] != word && HasSeveralBlocks(eSB_SOURCES)) {
    // The block must contain every bit of the request. In each of four groups bit 4k + 1 must also
    // agree, unless bit k of b[0] waives it: a request of 1 does not fit a block of 3, but does
    // once b[0] has bit 0 set.
    bool serves = (b[1] & word) == word;
    for (u32 k = 0; serves && k < 4; ++k) serves = (b[0] >> k & 1) || (b[1] >> (4 * k + 1) & 1) == (word >> (4 * k + 1) & 1);
    if (!serves) {
      const u32 request[2] = {0, word};
      exact = SelectStateBlock3(request);
    }
  }
  m_stateManager->SetVertexSources(word, colours);
  return exact;
}

// ---- tables and constants ----------------------------------------------------------------------------

bool CShader::AddParameterTable(CShaderParameterTable* table) {
  // The first free place is taken and the table gains a reference, which the destructor drops.
  // With all four places in use nothing is added.
  for (CShaderParameterTable*& slot : m_extraTables)
    if (!slot) {
      slot = table;
      table->AddRef();
      return true;
    }
  return false;
}

CShaderParameterTable* CShader::FindParameterTableOf(const S_SHADER_PARAM_LIST* list) const {
  for (CShaderParameterTable* table : m_extraTables)
    if (table)
      for (const S_SHADER_PARAM_LIST* node = table->m_list; node; node = node->previous)
        if (node == list) return table;
  return nullptr;
}

namespace {

// Arrays through the array setter of the type, single values through the
// value setter.
void SetSlotValue(CShaderParameterTable* table, u32 slot, u32 type, u32 count, const void* values) {
  if (table->Slot(slot).declaredCount != 0)
    table->SetArrayOfType(slot, type, count, values);
  else
    table->SetValueOfType(slot, type, values);
}

}  // namespace

bool CShader::SetConstantByName(const char* name, u32 type, u32 count, const void* values) {
  // The own table comes first, so its constant hides one of the same name in an extra table. Only
  // the first match is written.
  CShaderParameterTable* const tables[1 + kExtraTables] = {m_ownTable, m_extraTables[0], m_extraTables[1],
                                                           m_extraTables[2], m_extraTables[3]};
  for (CShaderParameterTable* table : tables) {
    if (!table) continue;
    const i32 slot = CShaderParameterTable::FindNameIndex(table->m_list, name);
    if (slot < 0) continue;
    SetSlotValue(table, u32(slot), type, count, values);
    return true;
  }
  return false;
}

bool CShader::SetConstantById(u32 id, u32 type, u32 count, const void* values) {
  // The bits from 14 up hold the number of an extra table plus one. Id 32773 is 2 * 16384 + 5, so
  // the search starts at table 1 with slot 5; an absent or too short table passes it on to the
  // next, wrapping round.
  const u32 start = id >= 16384 ? ((id >> 14) - 1) % kExtraTables : 0;
  const u32 slot = id & 0xFF;
  for (u32 i = 0; i < kExtraTables; ++i) {
    CShaderParameterTable* table = m_extraTables[(start + i) % kExtraTables];
    if (!table || slot >= table->m_slotCount) continue;
    SetSlotValue(table, slot, type, count, values);
    return true;
  }
  return false;
}

void CShader::BindParameterTable(S_MODEL_PARAMETER_SET* set) {
  if (!m_ownTable || !set) return;
  S_MODEL_PARAMETER* records = set->Records();
  for (u32 r = 0; r < set->count; ++r) {
    S_MODEL_PARAMETER& p = records[r];
    // Replaces each record's slot by the id its name resolves to. A slot of the own table stays
    // untagged; slot 5 of the second extra table becomes 2 * 16384 + 5 = 32773, the form that
    // SetConstantById takes apart.
    u32 id = m_ownTable->FindParameter(p.slot, p.name);
    for (u32 k = 0; id == CShaderParameterTable::kNoParameter && k < kExtraTables; ++k) {
      if (!m_extraTables[k]) continue;
      const u32 found = m_extraTables[k]->FindParameter(p.slot, p.name);
      if (found == CShaderParameterTable::kNoParameter) continue;
      // The fourth table's tag does not fit the 16-bit id: it would read as
      // the own table's.
      id = k + 1 < 4 ? (k + 1) << 14 | (found & 0x3FFF) : kUnboundId;
    }
    p.slot = u16(id);
  }
}

// ---- names -------------------------------------------------------------------------------------------

namespace {

// The name list a record points to; null when the offset is 0 or, for a
// record inside the file, when the list is not terminated inside it.
const char* NameList(const CShaderFile* file, const void* record) {
  // The offset counts from the record itself, not from the start of the file.
  const u32 offset = LoadLe32(static_cast<const u8*>(record));
  if (offset == 0) return nullptr;
  const u8* at = static_cast<const u8*>(record);
  if (file) {
    const u8* image = file->GetHeader();
    const u8* end = image + file->GetImageSize();
    if (at >= image && at < end) {
      if (offset >= u64(end - at)) return nullptr;
      // The terminator must lie inside the image, because the callers scan the list with string
      // functions that stop only there.
      if (!std::memchr(at + offset, 0, size_t(end - (at + offset)))) return nullptr;
    }
  }
  return reinterpret_cast<const char*>(at + offset);
}

}  // namespace

u32 CShader::GetNameCount(const void* record) const {
  const char* list = NameList(m_file, record);
  if (!list) return 0;
  // A separator counts only when a character follows it, so "a;b;" holds two names. A list that
  // exists but is empty counts as one.
  u32 n = 1;
  for (const char* c = list; *c; ++c)
    if (*c == ';' && c[1]) ++n;
  return n;
}

u32 CShader::GetName(char* buffer, u32 size, const void* record, u32 i) const {
  if (buffer && size) buffer[0] = 0;
  const char* name = NameList(m_file, record);
  if (!name) return 0;
  for (u32 k = 0; k < i; ++k) {
    const char* next = std::strchr(name, ';');
    if (!next || !next[1]) return 0;
    name = next + 1;
  }
  const char* end = std::strchr(name, ';');
  // The length is returned even when nothing is copied, so a caller can ask with a null buffer
  // first. The copy needs one byte more than the length: "bc" returns 2 and fits from a size of 3.
  const u32 length = end ? u32(end - name) : u32(std::strlen(name));
  if (buffer && length < size) {
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
  }
  return length;
}

const char* CShader::GetEntryName() const {
  const char* name = m_file ? m_file->GetName() : nullptr;
  return name ? name : "";
}

void CShader::UpdateDynamicVertexRange(u8* ownerVertexCopy, u32 firstTriangle, u32 triangleCount) {
  constexpr u32 kOffset = 64, kBytes = 6144;
  if (!m_ownTable || m_ownTable->m_slotCount == 0) return;
  // A null vertex copy detaches the storage, and the state check below then ends the call without
  // marking a range.
  m_ownTable->AttachStorage(0, ownerVertexCopy ? ownerVertexCopy + kOffset : nullptr,
                            ownerVertexCopy ? kBytes : 0);
  if (m_ownTable->Slot(0).valueState != eSVS_STORAGE) return;
  // Three vertices per triangle, computed in 64 bits so that large numbers do not wrap. The end is
  // cut at 65535: triangle 21840 with a count of 10 covers 65520 to 65550, of which 15 are marked.
  const u64 first = u64{firstTriangle} * 3, end = (u64{firstTriangle} + triangleCount) * 3;
  if (first >= 0xFFFF) return;
  m_ownTable->WidenDirtyRange(0, u32(first), u32(std::min<u64>(end, 0xFFFF) - first));
}

}  // namespace orgl
