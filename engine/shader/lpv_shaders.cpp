/*
 * Feeds constants, textures and writable views to two light-volume shaders, one that injects light
 * from reflective shadow maps and one that propagates it in compute passes. Each keeps its values
 * in cells: scalar cells are copied into the constant table at commit, while matrix cells are the
 * table's own storage and need no copy. Setters record grids and maps; CommitChanges then settles
 * the technique, sets samplers, binds resources and writes constants before the base class
 * commits. For propagation, ResetPass afterwards undoes the bindings.
 */
#include "engine/shader/lpv_shaders.h"

#include <bit>
#include <iterator>

#include "engine/core/byte_order.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

constexpr u8 kLpvVs = 1u << eSPS_VERTEX, kLpvPs = 1u << eSPS_PIXEL, kLpvGs = 1u << eSPS_GEOMETRY,
             kLpvCs = 1u << eSPS_COMPUTE;

// Row order must follow the eLI_ enum, because one slot number indexes this table, the cells and
// the constants. CommitChanges also relies on the matrix being first and the array slice last.
const S_SHADER_PARAM_DESC kInjectionParams[] = {
    {"mP2LPV", kLpvVs, eSPT_MATRIX, 0},
    {"nRSMWidth", kLpvVs, eSPT_INT, 0},
    {"nRSMHeight", kLpvVs, eSPT_INT, 0},
    {"nLPV3DWidth", kLpvVs | kLpvGs, eSPT_INT, 0},
    {"nLPV3DHeight", kLpvVs | kLpvGs, eSPT_INT, 0},
    {"nLPV3DDepth", kLpvVs | kLpvGs, eSPT_INT, 0},
    {"fDisplacement", kLpvVs, eSPT_FLOAT, 0},
    {"fFluxScale", kLpvPs, eSPT_FLOAT, 0},
    {"fScatterInjection", kLpvPs, eSPT_FLOAT, 0},
    {"nCasLevel", kLpvGs, eSPT_INT, 0},
    {"nFace", kLpvVs, eSPT_INT, 0},
    {"nArraySlice", kLpvVs, eSPT_INT, 0},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kInjectionParams) == CLPVInjectionShader::eLI_COUNT);
const S_SHADER_PARAM_LIST kInjectionList = {nullptr, 0, CLPVInjectionShader::eLI_COUNT, kInjectionParams};

const S_SHADER_PARAM_DESC kPropagationParams[] = {
    {"fFluxAmplifier", kLpvCs, eSPT_FLOAT, 0},    {"fOcclusionAmplifier", kLpvCs, eSPT_FLOAT, 0},
    {"fReflectAmplifier", kLpvCs, eSPT_FLOAT, 0}, {"nLPV3DDepth", kLpvCs, eSPT_INT, 0},
    {"nCasLevel", kLpvCs, eSPT_INT, 0},           {"fInterpolate", kLpvCs, eSPT_FLOAT, 0},
    {"mTrsNew2Old", kLpvCs, eSPT_MATRIX, 0},      {"nIterateCount", kLpvCs, eSPT_INT, 0},
    {"nIterateMax", kLpvCs, eSPT_INT, 0},         {"nPrevUpdateLevel", kLpvCs, eSPT_INT, 0},
    {"mLPV2VOXEL", kLpvCs, eSPT_MATRIX, 0},       {"bUseVoxelInfo", kLpvCs, eSPT_BOOL, 0},
    {"periFadeStart", kLpvCs, eSPT_INT, 0},       {"periFadeFactor", kLpvCs, eSPT_FLOAT, 0},
};
static_assert(std::size(kPropagationParams) == CLPVPropagationShader::eLP_COUNT);
const S_SHADER_PARAM_LIST kPropagationList = {nullptr, 0, CLPVPropagationShader::eLP_COUNT, kPropagationParams};

// A scalar cell into its constant (compare-then-set: floats as floats,
// ints and bools as words).
void CommitCell(CShaderParameterTable* t, const S_SHADER_PARAM_DESC* params, u32 slot, const S_LPV_VALUE_CELL& cell) {
  if (params[slot].type == eSPT_FLOAT)
    t->SetShaderConstantFloat(slot, cell.AsFloat());
  else
    t->SetShaderConstantWord(slot, cell.words[0]);
}

// Matrix cells become their constants' storage, identity at first;
// scalar cells and constants take the defaults.
template <class Default>
void InitCells(CShaderParameterTable* t, const S_SHADER_PARAM_DESC* params, u32 count, S_LPV_VALUE_CELL* cells,
               Default value) {
  for (u32 slot = 0; slot < count; ++slot) {
    S_LPV_VALUE_CELL& cell = cells[slot];
    if (params[slot].type == eSPT_MATRIX) {
      // A cell has to be as large as a matrix because it serves as the storage for one; a scalar
      // uses just its first word.
      static_assert(sizeof(S_LPV_VALUE_CELL) == sizeof(S_FLOAT_MATRIX44));
      std::memcpy(cell.words, &kIdentityMatrix, sizeof cell.words);
      // The table keeps this address, so the cells must stay where they are while it is attached.
      t->AttachStorage(slot, cell.words, sizeof cell.words);
      continue;
    }
    value(slot, &cell);
    CommitCell(t, params, slot, cell);
  }
}

// Storage changes without the table being told, so the flag has to be raised by hand; one bit
// stands for one slot.
void MarkStorageDirty(CShaderParameterTable* t, u32 slot) {
  if (t->Slot(slot).valueState == eSVS_STORAGE) t->m_dirty |= u64{1} << slot;
}

bool WordsEqual(const CShader* shader, const void* a, const void* b, std::initializer_list<u32> words) {
  // Words past the end of the technique data are skipped and so count as equal: with a size of 24
  // bytes, word 5 is compared and words 6 and 7 are not.
  const u32 size = shader->GetTechniqueSize();
  for (u32 i : words)
    if (size >= 4 * (i + 1) &&
        LoadLe32(static_cast<const u8*>(a) + 4 * i) != LoadLe32(static_cast<const u8*>(b) + 4 * i))
      return false;
  return true;
}

template <class Texture>
plat::gpu::UnorderedAccessView* FirstUav(const Texture* texture) {
  return texture && texture->m_uavs.Size() ? texture->m_uavs[0].get() : nullptr;
}

}  // namespace

// The view pointers are read once, here; a grid made from a null texture, or from one without
// unordered access views, has a null uav.
S_LPV_GRID::S_LPV_GRID(CDX11VolumeTexture* volume)
    : object(volume), binding(volume ? &volume->m_binding : nullptr), uav(FirstUav(volume)) {}
S_LPV_GRID::S_LPV_GRID(CDX11Texture* array)
    : object(array), binding(array ? &array->m_binding : nullptr), uav(FirstUav(array)) {}

// Copies the bits unchanged, so a float survives being kept in an integer word: 1.0f is stored as
// 0x3F800000.
f32 S_LPV_VALUE_CELL::AsFloat() const { return std::bit_cast<f32>(words[0]); }
void S_LPV_VALUE_CELL::Set(f32 value) { words[0] = std::bit_cast<u32>(value); }

// ---- injection ---------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CLPVInjectionShader::GetParameterList() { return &kInjectionList; }

bool CLPVInjectionShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  InitCells(t, kInjectionParams, eLI_COUNT, m_cells, [](u32 slot, S_LPV_VALUE_CELL* cell) {
    switch (slot) {
      case eLI_RSM_WIDTH:
      case eLI_RSM_HEIGHT: cell->Set(256); break;
      case eLI_LPV_WIDTH:
      case eLI_LPV_HEIGHT:
      case eLI_LPV_DEPTH: cell->Set(32); break;
      case eLI_DISPLACEMENT:
      case eLI_FLUX_SCALE: cell->Set(1.0f); break;
      case eLI_SCATTER_INJECTION: cell->Set(0.0f); break;
      // While this is negative, CommitChanges leaves the slice constant alone for array maps.
      case eLI_ARRAY_SLICE: cell->Set(-1); break;
      default: cell->Set(0); break;  // the cascade level and the face
    }
  });
  for (S_TEXTURE_BINDING*& r : m_rsm) r = nullptr;
  return true;
}

bool CLPVInjectionShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return WordsEqual(this, candidate, request, {0});
}

void CLPVInjectionShader::SetReflectiveShadowMaps(S_TEXTURE_BINDING* a, S_TEXTURE_BINDING* b, S_TEXTURE_BINDING* c) {
  m_rsm[0] = a;
  m_rsm[1] = b;
  m_rsm[2] = c;
}

bool CLPVInjectionShader::Begin() {
  if (!CShader::Begin()) return false;
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots) slot = UnsetTexture();
  return true;
}

void CLPVInjectionShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  CShaderParameterTable* t = m_ownTable;
  // The maps work as a set: with one missing, no texture is bound and the constants alone are
  // updated.
  if (m_rsm[0] && m_rsm[1] && m_rsm[2]) {
    for (S_TEXTURE_BINDING* r : m_rsm) SetPropagationSampler(r);
    CDX11SynergisticGraphicsContext* c = m_context;
    auto bind = [&](u32 id, const S_TEXTURE_BINDING* texture) {
      const u32 slot = FindExtraTextureSlot(id);
      if (slot < kNoSlot) c->SetTextureSampler(kStageVertex, slot, texture);
    };
    // The first map's kind stands for all three, so they must agree. Kinds 0 and 1 use the plain
    // ids, 3 and 4 the array ids, and the other set is cleared so that no old texture stays bound
    // there. Any other kind changes no binding.
    const u32 kind = m_rsm[0]->Kind();
    if (kind <= 1) {
      for (u32 i = 0; i < 3; ++i) bind(kPlainIds + i, m_rsm[i]);
      for (u32 i = 0; i < 3; ++i) bind(kArrayIds + i, nullptr);
      t->SetShaderConstantWord(eLI_ARRAY_SLICE, u32(-1));
    } else if (kind == 3 || kind == 4) {
      for (u32 i = 0; i < 3; ++i) bind(kPlainIds + i, nullptr);
      for (u32 i = 0; i < 3; ++i) bind(kArrayIds + i, m_rsm[i]);
      if (m_cells[eLI_ARRAY_SLICE].AsInt() >= 0) t->SetShaderConstantWord(eLI_ARRAY_SLICE, m_cells[eLI_ARRAY_SLICE].words[0]);
    }
  }
  // Stops at the face, so the array slice written above is not overwritten by its cell. The
  // matrix, slot 0, is left out because its cell is already the table's storage.
  for (u32 slot = eLI_RSM_WIDTH; slot <= eLI_FACE; ++slot) CommitCell(t, kInjectionParams, slot, m_cells[slot]);
  MarkStorageDirty(t, eLI_P2LPV);
  CShader::CommitChanges();
}

// ---- propagation -------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CLPVPropagationShader::GetParameterList() { return &kPropagationList; }

bool CLPVPropagationShader::InitParameters() {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return false;
  InitCells(t, kPropagationParams, eLP_COUNT, m_cells, [](u32 slot, S_LPV_VALUE_CELL* cell) {
    switch (slot) {
      case eLP_FLUX_AMPLIFIER:
      case eLP_FADE_FACTOR: cell->Set(1.0f); break;
      case eLP_OCCLUSION_AMPLIFIER:
      case eLP_REFLECT_AMPLIFIER:
      case eLP_INTERPOLATE: cell->Set(0.0f); break;
      case eLP_LPV_DEPTH: cell->Set(32); break;
      case eLP_ITERATE_MAX: cell->Set(8); break;
      case eLP_FADE_START: cell->Set(-1); break;
      default: cell->Set(0); break;
    }
  });
  // Looked up once and kept by distance from eID_SOURCE0, the same offset that BindSampler and
  // ResetPass subtract.
  for (u32 i = 0; i < kIds; ++i) m_computeSlots[i] = FindComputeTextureSlot(eID_SOURCE0 + i);
  for (u32 k = 0; k < 3; ++k) m_sources[k] = m_destinations[k] = {};
  m_fourthSource = m_fourthDestination = m_secondFourthSource = m_secondFourthDestination = {};
  m_extraSources[0] = m_extraSources[1] = {};
  m_extraTexture = m_secondExtraTexture = nullptr;
  return true;
}

bool CLPVPropagationShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Words 2 to 4 are left out: they hold the group sizes that GetDispatchSize reads, and a
  // difference in them alone doesn't rule out a candidate.
  return WordsEqual(this, candidate, request, {0, 1, 5, 6, 7});
}

void CLPVPropagationShader::SetSources(S_LPV_GRID s0, S_LPV_GRID s1, S_LPV_GRID s2, S_LPV_GRID fourth) {
  m_sources[0] = s0;
  m_sources[1] = s1;
  m_sources[2] = s2;
  m_fourthSource = fourth;
}

void CLPVPropagationShader::SetDestinations(S_LPV_GRID d0, S_LPV_GRID d1, S_LPV_GRID d2, S_LPV_GRID fourth) {
  m_destinations[0] = d0;
  m_destinations[1] = d1;
  m_destinations[2] = d2;
  m_fourthDestination = fourth;
}

void CLPVPropagationShader::SetExtraSources(S_LPV_GRID a, S_LPV_GRID b) {
  m_extraSources[0] = a;
  m_extraSources[1] = b;
}

void CLPVPropagationShader::SetOption(u32 word, bool on) {
  // Without a requested technique there is nowhere to write, so the option is dropped and not
  // remembered.
  if (m_requested) SetRequestedTechniqueWord(this, word, on ? 1 : 0);
}

bool CLPVPropagationShader::BeginWithOptions(void* target, u32 options) {
  if (!CShader::BeginWithOptions(target, options)) return false;
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots) slot = UnsetTexture();
  return true;
}

bool CLPVPropagationShader::Begin() {
  if (!CShader::Begin()) return false;
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots) slot = UnsetTexture();
  return true;
}

void CLPVPropagationShader::PrepareSamplers() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  if (m_sources[0] && m_sources[1] && m_sources[2])
    for (const S_LPV_GRID& s : m_sources) SetPropagationSampler(s.binding);
  for (const S_LPV_GRID& g : {m_fourthSource, m_fourthDestination, m_secondFourthSource, m_secondFourthDestination,
                              m_extraSources[0], m_extraSources[1]})
    if (g) SetPropagationSampler(g.binding);
  for (S_TEXTURE_BINDING* t : {m_extraTexture, m_secondExtraTexture})
    if (t) SetPropagationSampler(t);
}

void CLPVPropagationShader::CommitCells() {
  CShaderParameterTable* t = m_ownTable;
  for (u32 slot = 0; slot < eLP_COUNT; ++slot)
    if (kPropagationParams[slot].type != eSPT_MATRIX) CommitCell(t, kPropagationParams, slot, m_cells[slot]);
  MarkStorageDirty(t, eLP_NEW_TO_OLD);
}

// Does the sampler and constant work of CommitChanges without binding the grids or their views.
void CLPVPropagationShader::CommitStates(void* target) {
  PrepareSamplers();
  CommitCells();
  CShader::CommitStates(target);
}

void CLPVPropagationShader::BindSampler(u32 id, const S_TEXTURE_BINDING* texture) {
  const u32 slot = m_computeSlots[id - eID_SOURCE0];
  // A null texture leaves the slot as it is and does not clear it; clearing is ResetPass's work.
  if (texture && slot < kNoSlot) m_context->SetTextureSampler(kStageCompute, slot, texture);
}

void CLPVPropagationShader::CommitChanges() {
  PrepareSamplers();
  CDX11SynergisticGraphicsContext* c = m_context;
  auto uav = [c](u32 slot, const S_LPV_GRID& grid) {
    if (grid) c->SetComputeUav(slot, grid.uav);
  };
  BindSampler(eID_EXTRA_TEXTURE, m_extraTexture);
  // Shares its id with the line before, so when both textures are set the second wins. The fourth
  // grids below follow the same pattern for their sampler and for view slot 3.
  BindSampler(eID_EXTRA_TEXTURE, m_secondExtraTexture);
  for (u32 k = 0; k < 3; ++k) {
    BindSampler(eID_SOURCE0 + k, m_sources[k].binding);
    uav(k, m_destinations[k]);
  }
  BindSampler(eID_FOURTH, m_fourthSource.binding);
  uav(3, m_fourthDestination);
  BindSampler(eID_FOURTH, m_secondFourthSource.binding);
  uav(3, m_secondFourthDestination);
  if (m_extraSources[0] && m_extraSources[1]) {
    BindSampler(eID_EXTRA_A, m_extraSources[0].binding);
    BindSampler(eID_EXTRA_B, m_extraSources[1].binding);
  }
  if (m_voxels) c->SetComputeUav(kVoxelSlot, m_voxels->m_uav.get());
  CommitCells();
  CShader::CommitChanges();
}

void CLPVPropagationShader::ResetPass() {
  CShader::ResetPass();
  CDX11SynergisticGraphicsContext* c = m_context;
  auto unbind = [&](u32 id) {
    const u32 slot = m_computeSlots[id - eID_SOURCE0];
    if (slot < kNoSlot) c->SetTextureSampler(kStageCompute, slot, nullptr);
  };
  for (u32 id : {u32{eID_SOURCE0}, eID_SOURCE0 + 1, eID_SOURCE0 + 2, u32{eID_FOURTH}, u32{eID_EXTRA_TEXTURE}}) unbind(id);
  // Same condition as in CommitChanges, so the extra sources must not be changed until the pass is
  // reset.
  if (m_extraSources[0] && m_extraSources[1]) {
    unbind(eID_EXTRA_A);
    unbind(eID_EXTRA_B);
  }
  // Direct3D 11 doesn't allow a resource to be bound for reading and for writing at once, so a
  // grid written in this pass must be unbound before a later pass samples it.
  for (u32 slot = 0; slot < 4; ++slot) c->SetComputeUav(slot, nullptr);
  if (m_voxels) c->SetComputeUav(kVoxelSlot, nullptr);
}

bool CLPVPropagationShader::GetDispatchSize(u32* x, u32* y, u32* z) {
  constexpr u32 kDefaults[3] = {8, 8, 4};
  u32 groups[3];
  for (u32 i = 0; i < 3; ++i) {
    // A zero word selects the default group size for that axis.
    const u32 word = RequestedTechniqueWord(this, 2 + i);
    groups[i] = word ? word : kDefaults[i];
  }
  // One edge length serves all three axes, so the grid is taken as a cube. With the default groups
  // and a width of 32 that is not below kMinimumSize, the result is 4, 4 and 8; the division drops
  // any remainder.
  const u32 n = std::max(kMinimumSize, m_sources[0] ? u32{m_sources[0].binding->width} : 0u);
  *x = n / groups[0];
  *y = n / groups[1];
  *z = n / groups[2];
  return true;
}

}  // namespace orgl
