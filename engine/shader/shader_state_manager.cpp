/*
 * Keeps the constants that shaders share (transforms, material, lighting, camera, fog and
 * per-scene values) in parameter tables and sends the changed ones to a D3D11 context. Setters
 * write a value and a dirty bit; binding a shader or a program decides which slots are active; a
 * commit then uploads dirty and active slots and clears the bits. Lights take a separate path:
 * their tables record changes, and the packers build the combined light constants and upload them
 * directly, so they have to run before a commit clears the lighting bits. The tables' positions in
 * a stage binding are running sums of slot counts, so every routine that walks them must use the
 * same table order. One shared, reference-counted instance owns the tables and their storage.
 */
#include "engine/shader/shader_state_manager.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/system.h"
#include "engine/gfx/gfx_common.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/shader.h"
#include "engine/shader/shader.h"
#include "platform/sync.h"

namespace orgl {

namespace {

// One bit per shader stage. The bit position has to equal the stage's eSPS index, because
// GetStageSlotBase tests stageMask >> stage & 1.
constexpr u8 VS = 1, PS = 2, HS = 4, DS = 8, GS = 16, CS = 32;

// A row's position is its slot number, so the rows must stay in enumerator order here and in the
// tables below.
const S_SHADER_PARAM_DESC kTransform[eTS_COUNT] = {
    {"mL2W", VS, eSPT_FLOAT4, kBoneRegisters},    {"mW2P", VS | PS | HS | DS | GS, eSPT_MATRIX, 0},
    {"mW2S", VS | PS | DS, eSPT_MATRIX, 4},       {"mP2S", VS | PS, eSPT_MATRIX, 4},
    {"mL2WPrev", VS, eSPT_FLOAT4, kBoneRegisters},
};
const S_SHADER_PARAM_DESC kMaterial[eMS_COUNT] = {
    {"cDiff", VS | PS, eSPT_FLOAT4, 0},    {"cAmb", VS | PS, eSPT_FLOAT4, 0},    {"cSpec", VS | PS, eSPT_FLOAT4, 0},
    {"cEmis", VS | PS, eSPT_FLOAT4, 0},    {"vDiffSrc", VS | PS, eSPT_FLOAT4, 0}, {"vMatSrc", VS | PS, eSPT_FLOAT4, 0},
    {"bSpec", VS | PS, eSPT_BOOL, 0},
};
// The array lengths from litDir on follow from 8 lights per kind. litDir merges three kinds, 3 x 8
// = 24, and litCol merges four, 32. litOcc packs 24 floats into 6 registers. A change to the light
// limit or to the kinds merged in PackLightsTransformed has to be carried over here.
const S_SHADER_PARAM_DESC kLighting[eLS_COUNT] = {
    {"ambLit", VS | PS, eSPT_FLOAT4, 0},  {"fog", VS | PS | GS, eSPT_FLOAT4, 0},     {"cFog", VS | PS, eSPT_FLOAT4, 0},
    {"litDir", VS | PS | GS, eSPT_FLOAT4, 24}, {"litPos", VS | PS, eSPT_FLOAT4, 16}, {"litCol", VS | PS, eSPT_FLOAT4, 32},
    {"litAmb", VS | PS, eSPT_FLOAT4, 24}, {"litAtt", VS | PS, eSPT_FLOAT4, 16},      {"litCos", VS | PS, eSPT_FLOAT4, 8},
    {"litOcc", PS, eSPT_FLOAT4, 6},
};
const S_SHADER_PARAM_DESC kEye[eES_COUNT] = {
    {"vEye", VS | PS | HS | DS | GS, eSPT_FLOAT4, 0},
    {"vCamD", VS | PS, eSPT_FLOAT4, 0},
};
// The row index is also the slot's bit in a shader's scene mask, so moving a row changes the
// meaning of those masks, and a 64-bit mask allows at most 64 rows.
const S_SHADER_PARAM_DESC kScene[eSS_COUNT] = {
    {"mL2P", VS, eSPT_MATRIX, 0},
    {"mL2WT", VS, eSPT_FLOAT4, 3},
    {"bSkin", VS, eSPT_BOOL, 3},
    {"nBLoop", VS, eSPT_INT, 0},
    {"wmask", VS, eSPT_FLOAT4, 2},
    {"nStageNum", VS | PS, eSPT_FLOAT, 0},
    {"texIdx", VS | PS, eSPT_FLOAT4, 2},
    {"texBlend", PS, eSPT_FLOAT4, 21},
    {"vSpMap", PS, eSPT_FLOAT4, 0},
    {"vSAMap", PS, eSPT_FLOAT4, 0},
    {"bSM", PS, eSPT_BOOL, 3},
    {"bMatIdx", VS, eSPT_FLOAT, 0},
    {"bNN", VS, eSPT_BOOL, 0},
    {"vCtrl", VS, eSPT_FLOAT4, 1},
    {"txTrs01", VS, eSPT_FLOAT4, 0},
    {"txTrs23", VS, eSPT_FLOAT4, 0},
    {"txTrs45", VS, eSPT_FLOAT4, 0},
    {"txTrs67", VS, eSPT_FLOAT4, 0},
    {"vDithAlp", PS, eSPT_FLOAT4, 0},
    {"nDirLit", VS | PS, eSPT_INT, 0},
    {"nPtLit", VS | PS, eSPT_INT, 0},
    {"nSpotLit", VS | PS, eSPT_INT, 0},
    {"nHemiLit", VS | PS, eSPT_INT, 0},
    {"nSSLoop", PS, eSPT_INT, 0},
    {"jitter", PS, eSPT_FLOAT4, 0},
    {"Scat", VS | PS | GS, eSPT_FLOAT4, 4},
    {"sdplane", PS, eSPT_FLOAT4, 0},
    {"scSM", PS, eSPT_FLOAT4, 0},
    {"scSM2", PS, eSPT_FLOAT4, 0},
    {"vLPlane", PS, eSPT_FLOAT4, 12},
    {"vTimer", 0, eSPT_FLOAT4, 0},
    {"vS2VZ", PS, eSPT_FLOAT4, 0},
    {"vSMDF", PS, eSPT_FLOAT4, 0},
    {"vSMOf", PS, eSPT_FLOAT4, 4},
    {"vCbW2S", VS | PS, eSPT_FLOAT4, 2},
    {"mWV", VS | PS | CS, eSPT_FLOAT4, 3},
    {"vATest", PS, eSPT_FLOAT, 0},
    {"vS2LZ", PS, eSPT_FLOAT4, 8},
    {"fLSize", PS, eSPT_FLOAT, 0},
    {"scSMD", PS, eSPT_FLOAT4, 4},
    {"scSM2D", PS, eSPT_FLOAT4, 4},
    {"nSFilter", PS, eSPT_INT, 0},
    {"fogParam1For3PL", VS | PS, eSPT_FLOAT4, 0},
    {"fogParam2For3PL", PS, eSPT_FLOAT4, 0},
};
// Stage mask 0 ties these slots to no shader stage, and Flush skips the table. Its dirty bits tell
// the packers that light records changed. The first four lengths are 8 lights times the registers
// of one record: 8 x 2 directional, 8 x 4 point, 8 x 6 spot and 8 x 3 hemisphere.
const S_SHADER_PARAM_DESC kLightArrays[eLA_COUNT] = {
    {"DirLit", 0, eSPT_FLOAT4, 16},  {"PointLit", 0, eSPT_FLOAT4, 32}, {"SpotLit", 0, eSPT_FLOAT4, 48},
    {"HemiLit", 0, eSPT_FLOAT4, 24}, {"MainLit", 0, eSPT_FLOAT4, 6},
};

const S_SHADER_PARAM_LIST kTransformList{nullptr, 0, eTS_COUNT, kTransform};
const S_SHADER_PARAM_LIST kMaterialList{nullptr, 0, eMS_COUNT, kMaterial};
const S_SHADER_PARAM_LIST kLightingList{nullptr, 0, eLS_COUNT, kLighting};
const S_SHADER_PARAM_LIST kStateEyeList{nullptr, 0, eES_COUNT, kEye};
const S_SHADER_PARAM_LIST kSceneList{nullptr, 0, eSS_COUNT, kScene};
const S_SHADER_PARAM_LIST kLightArrayList{nullptr, 0, eLA_COUNT, kLightArrays};

// log2(0.05) and −1/ln 2.
constexpr f32 kFogLog = -4.321928f;
constexpr f32 kNegInvLn2 = -1.442695f;
// Scattering coefficients within this distance of zero are not divided by in ComputeScattering.
constexpr f32 kStateEpsilon = 1.1920929e-5f;

constexpr u64 SlotBit(u32 i) { return u64{1} << i; }
// The lit constants PackLights records itself.
constexpr u64 kLitMask = SlotBit(eLS_DIR) | SlotBit(eLS_POS) | SlotBit(eLS_COL) | SlotBit(eLS_AMB) | SlotBit(eLS_ATT) | SlotBit(eLS_COS) |
                         SlotBit(eLS_OCC);
// MainLit is left out, so a change to that slot alone does not make LightsDirty true or cause a
// repack.
constexpr u64 kLightArrayMask = SlotBit(eLA_DIR) | SlotBit(eLA_POINT) | SlotBit(eLA_SPOT) | SlotBit(eLA_HEMI);
// Indexed by light kind, so the order must match the eLIGHT enumerators.
constexpr u32 kCountSlot[eLIGHT_KINDS] = {eSS_DIR_COUNT, eSS_POINT_COUNT, eSS_SPOT_COUNT, eSS_HEMI_COUNT};

// Read and written under the resource lock.
CShaderStateManager* g_instance = nullptr;

// Merges the new registers with the pending ones into one covering range, so untouched registers
// in between are sent as well. With 4..5 pending and first 10, count 3, the result is first 4,
// count 9.
void MarkDirtyRange(CShaderParameterTable* table, u32 slot, u32 first, u32 count) {
  S_SHADER_PARAM& s = table->Slot(slot);
  table->m_dirty |= SlotBit(slot);
  // The slot still becomes dirty with an empty range. SetEnvironmentLights needs that when the
  // last light of a kind disappears, since the packer must then write filler.
  if (count == 0) return;
  const u32 from = s.dirtyCount ? std::min<u32>(s.dirtyFirst, first) : first;
  const u32 end = std::max<u32>(s.dirtyCount ? u32{s.dirtyFirst} + s.dirtyCount : 0, first + count);
  s.dirtyFirst = u16(from);
  s.dirtyCount = u16(end - from);
}

// Dirty from register 0 over at least `count` registers.
void MarkFromZero(CShaderParameterTable* table, u32 slot, u32 count) {
  S_SHADER_PARAM& s = table->Slot(slot);
  // A pending range that reaches further is kept: with registers 2..4 pending and count 3, the end
  // stays 5 and the range becomes 0..4. The count is not clamped here, so callers must stay within
  // the slot's registers.
  const u32 end = std::max<u32>(s.dirtyCount ? u32{s.dirtyFirst} + s.dirtyCount : 0, count);
  table->m_dirty |= SlotBit(slot);
  s.dirtyFirst = 0;
  s.dirtyCount = u16(end);
}

const f32* Vector(const CShaderParameterTable* table, u32 slot) { return table->Slot(slot).value.floats; }

}  // namespace

// Lives directly behind the manager in the same allocation, so it is constructed and destroyed by
// hand in GetInstance and Destroy.
struct CShaderStateManager::S_TABLES {
  TShaderParameterTable<eTS_COUNT> transform;
  TShaderParameterTable<eMS_COUNT> material;
  TShaderParameterTable<eLS_COUNT> lighting;
  TShaderParameterTable<eES_COUNT> eye;
  // The member order matters: InitializeSelectable gets only the address of the selection and
  // finds the table from it, which Build asserts.
  struct {
    S_SHADER_PARAM_SELECTION selection;
    CShaderParameterTable table;
    S_SHADER_PARAM slots[eSS_COUNT];
  } scene;
  TShaderParameterTable<eLA_COUNT> arrays;
  // Slots set up with AttachStorage use these arrays as their value, so writing here changes no
  // dirty bit. Code that does so has to mark the slot itself.
  S_STATE_STORAGE storage;
};

// ---- lifetime ---------------------------------------------------------------------------------------

CShaderStateManager* CShaderStateManager::GetInstance(CDX11SynergisticGraphicsContext* context,
                                                      IMemoryAllocator* allocator) {
  // Held over both the test and the construction, so two threads cannot each build an instance.
  plat::CriticalSectionLock lock(GetResourceLock());
  // An instance whose last reference is gone is being destroyed: build anew.
  if (g_instance && g_instance->m_refCount != 0) {
    ++g_instance->m_refCount;
    return g_instance;
  }
  // The allocator argument matters only when an instance is built. Without one the system's
  // allocator is used, and if that is missing too the result is null.
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetAllocator() : nullptr;
  if (!allocator) return nullptr;
  // Rounds the object size up to 16 so that the tables behind it start on a 16-byte offset; a size
  // of 1000 would become 1008.
  constexpr u64 kObject = (sizeof(CShaderStateManager) + 15) & ~u64{15};
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagShader);
  void* memory = allocator->AllocZeroed(kObject + sizeof(S_TABLES), &info);
  if (!memory) return nullptr;
  auto* self = new (memory) CShaderStateManager();
  self->m_allocator = allocator;
  self->m_embedded = new (static_cast<u8*>(memory) + kObject) S_TABLES();
  self->m_context = context;
  // The engine lock is held: the counts change directly.
  if (context) ++context->m_refCount;
  self->Build();
  self->m_refCount = 1;
  g_instance = self;
  return self;
}

// Takes no reference, so the pointer keeps nothing alive. The result may be null, or an instance
// whose count has already dropped to zero and that Destroy has not yet unhooked.
CShaderStateManager* CShaderStateManager::Peek() {
  plat::CriticalSectionLock lock(GetResourceLock());
  return g_instance;
}

void CShaderStateManager::Destroy() {
  {
    plat::CriticalSectionLock lock(GetResourceLock());
    // GetInstance may already have put a new instance here after this one's count reached zero;
    // that one must stay.
    if (g_instance == this) g_instance = nullptr;
  }
  if (m_context) ReleaseResourceRef(m_context);
  if (m_program) ReleaseOwnedResource(m_program);
  // Copied out first because the member no longer exists once the destructor has run, while the
  // block still has to be freed.
  IMemoryAllocator* allocator = m_allocator;
  // The tables share the manager's block, so they get a destructor call but no Free of their own,
  // and they go first because they are reached through a member.
  m_embedded->~S_TABLES();
  this->~CShaderStateManager();
  allocator->Free(this);
}

void CShaderStateManager::Build() {
  S_TABLES& t = *m_embedded;
  m_storage = &t.storage;
  t.transform.table.Initialize(&kTransformList);
  t.material.table.Initialize(&kMaterialList);
  t.lighting.table.Initialize(&kLightingList);
  t.eye.table.Initialize(&kStateEyeList);
  CShaderParameterTable* scene = CShaderParameterTable::InitializeSelectable(&t.scene.selection, &kSceneList);
  assert(scene == &t.scene.table);
  // Nothing selected yet: its stage counts must say so, or the tables after
  // it would be applied past the slots a stage binding has for them.
  scene->Select(0);
  t.arrays.table.Initialize(&kLightArrayList);
  m_tables[eST_TRANSFORM] = &t.transform.table;
  m_tables[eST_MATERIAL] = &t.material.table;
  m_tables[eST_LIGHTING] = &t.lighting.table;
  m_tables[eST_EYE] = &t.eye.table;
  m_tables[eST_SCENE] = scene;
  m_tables[eST_LIGHT_ARRAYS] = &t.arrays.table;

  // Default camera and environment.
  S_CAMERA& c = m_defaultCamera;
  c.eye = {0, 0, 0, 1};
  c.target = {0, 0, 1, 0};
  c.up = {0, 1, 0, 0};
  c.nearZ = 0.01f;
  c.farZ = 1.0f;
  // In radians: BuildPerspective halves it and takes the tangent.
  c.fieldOfView = 0.7853982f;
  c.aspect = 1.0f;
  c.orthoZoom = 1.0f;
  c.spare = 2.0f;
  S_FLOAT_VECTOR4 direction;
  Vec4Sub(&direction, &c.eye, &c.target);
  MatrixViewFromDirection(&c.cameraMatrix, &c.eye, &direction, &c.up);
  c.view = c.cameraMatrix;
  BuildPerspective(&c.projection, c.fieldOfView, c.aspect, c.nearZ, c.farZ, 2, 1.0f);
  Mat44Multiply(&c.viewProjection, &c.view, &c.projection);
  m_defaultEnvironment.camera = &c;
  m_environment = &m_defaultEnvironment;
  m_occlusionEnvironment = &m_defaultEnvironment;

  // Storage and defaults.
  S_STATE_STORAGE& st = *m_storage;
  CShaderParameterTable& tr = t.transform.table;
  tr.AttachStorage(eTS_L2W, st.l2w, sizeof st.l2w);
  st.w2p = kIdentityMatrix;
  tr.AttachStorage(eTS_W2P, &st.w2p, sizeof st.w2p);
  for (S_FLOAT_MATRIX44& m : st.w2s) m = kIdentityMatrix;
  for (S_FLOAT_MATRIX44& m : st.p2s) m = kIdentityMatrix;
  tr.AttachStorage(eTS_W2S, st.w2s, sizeof st.w2s);
  tr.AttachStorage(eTS_P2S, st.p2s, sizeof st.p2s);

  CShaderParameterTable& ma = t.material.table;
  // diffSrc equals what SetVertexSources computes for word 0: flags 1 and 5 are clear, which gives
  // 0, 0, 1, 1.
  const f32 white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, diffSrc[4] = {0, 0, 1, 1};
  ma.SetShaderConstantVector(eMS_DIFF, white);
  ma.SetShaderConstantVector(eMS_AMB, white);
  ma.SetShaderConstantVector(eMS_SPEC, black);
  ma.SetShaderConstantVector(eMS_EMIS, black);
  ma.SetShaderConstantVector(eMS_DIFF_SRC, diffSrc);
  ma.SetShaderConstantWord(eMS_SPEC_ON, 0);
  // These caches must agree with the white written above, because the colour setters return early
  // when a new value equals the cached one.
  st.tint = st.diffuse = st.ambient = {1, 1, 1, 1};

  CShaderParameterTable& li = t.lighting.table;
  // Relies on the enumerators from eLS_DIR to eLS_OCC being consecutive. The mark sets these slots
  // apart as filled by the packers, not by a setter.
  for (u32 i = eLS_DIR; i <= eLS_OCC; ++i) li.Slot(i).valueState = kValuePackedLights;

  CShaderParameterTable& sc = *scene;
  st.l2p = kIdentityMatrix;
  sc.AttachStorage(eSS_L2P, &st.l2p, sizeof st.l2p);
  for (u32 r = 0; r < 4; ++r) st.l2wt[r] = st.view[r] = {kIdentityMatrix.m[r][0], kIdentityMatrix.m[r][1], kIdentityMatrix.m[r][2], 0};
  sc.AttachStorage(eSS_L2WT, st.l2wt, sizeof st.l2wt);
  sc.AttachStorage(eSS_WEIGHT_MASK, st.weightMask, sizeof st.weightMask);
  sc.AttachStorage(eSS_TEX_INDEX, st.texIndex, sizeof st.texIndex);
  sc.AttachStorage(eSS_TEX_BLEND, st.texBlend, sizeof st.texBlend);
  sc.AttachStorage(eSS_SCATTERING, st.scattering, sizeof st.scattering);
  sc.AttachStorage(eSS_VIEW, st.view, sizeof st.view);
  const u32 zeros[3] = {};
  sc.SetWords(eSS_SKIN, 0, 3, zeros);
  sc.SetWords(eSS_SAMPLE_MODE, 0, 3, zeros);
  sc.SetShaderConstantWord(eSS_BONE_LOOP, 0);
  const f32 jitter[4] = {1, 1, 1, 1}, timer[4] = {0, 0, 3600, 0};
  sc.SetShaderConstantVector(eSS_JITTER, jitter);
  sc.SetShaderConstantVector(eSS_TIMER, timer);
  // The constants other subsystems own start as zeros.
  const f32 zero4[4] = {};
  for (u32 i = 0; i < eSS_COUNT; ++i) {
    S_SHADER_PARAM& s = sc.Slot(i);
    // Slots that were given storage or a value above keep it, so this loop has to come after them.
    // Arrays and matrices without storage match none of the branches below and stay without a
    // value.
    if (s.valueState != eSVS_NONE || i == eSS_CTRL) continue;
    if (s.type == eSPT_INT || s.type == eSPT_BOOL)
      sc.SetShaderConstantWord(i, 0);
    else if (s.type == eSPT_FLOAT && s.declaredCount == 0)
      sc.SetShaderConstantFloat(i, 0.0f);
    else if (s.declaredCount == 0 && s.type != eSPT_MATRIX)
      sc.SetShaderConstantVector(i, zero4);
  }
  // Nothing is sent until a shader binds it.
  for (u32 i = 0; i < kStateFixedTables; ++i) m_tables[i]->m_dirty = 0;
}

// ---- shaders and tables -----------------------------------------------------------------------------

void CShaderStateManager::SetShaderTable(u32 index, CShaderParameterTable* table) {
  // Setting the same table again is free and does not resend its constants.
  if (index >= eST_COUNT || m_tables[index] == table) return;
  m_tables[index] = table;
  // What the context holds in these registers may come from the table used before, so the new
  // table's values count as unsent.
  if (table) table->InvalidateAll();
}

// Swaps in the shader's own tables, narrows the scene table to the slots the shader uses, and
// checks whether the packed lights still fit. Stage bindings are not touched here; SetStage and
// SetProgramBinding apply them and read the tables chosen here, so this comes first.
void CShaderStateManager::SetCurrentShader(CShader* shader) {
  if (shader == m_currentShader) return;
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  if (shader) {
    SetShaderTable(eST_OWN, shader->m_ownTable);
    for (u32 k = 0; k < CShader::kExtraTables; ++k) SetShaderTable(eST_EXTRA0 + k, shader->m_extraTables[k]);
    const u64 mask = shader->GetSceneMask();
    // Selecting again is skipped when the mask is the same, which is common between shaders of one
    // family.
    if (scene->Selection()->mask != mask) scene->Select(mask);
    if (shader->HasLightingBlock()) {
      bool differ = false;
      for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) {
        const u32 limit = std::min(shader->m_lighting[eLW_DIRECTIONAL + kind], kMaxLightsPerKind);
        // The number of lights the packer would write under this shader's limit. With 3
        // environment lights, 2 own lights and a limit of 4 it is 4; if the last pack used 5, the
        // constants must be rebuilt.
        const u32 used = std::min(EnvironmentCount(kind) + m_ownCounts[kind], limit);
        differ = differ || used != m_usedLights[kind];
      }
      if (differ) {
        CShaderParameterTable* arrays = m_tables[eST_LIGHT_ARRAYS];
        // One dirty light array is enough, because the packer tests the four arrays together and
        // then rebuilds each active lit constant.
        MarkFromZero(arrays, eLA_DIR, arrays->Slot(eLA_DIR).declaredCount);
      }
    }
  } else {
    // The old shader's tables belong to it, so the pointers are dropped here and Flush skips the
    // empty entries.
    for (u32 i = eST_OWN; i < eST_COUNT; ++i) m_tables[i] = nullptr;
    if (scene->Selection()->mask != 0) scene->Select(0);
  }
  m_currentShader = shader;
}

// True when the stage was flagged for rebinding or the context holds another shader than the one
// last bound here, as happens when other code sets shaders directly.
bool CShaderStateManager::StageChanged(u32 stage) {
  const S_SHADER_STAGE_BINDING* current = m_bindings[stage];
  const CDX11ShaderConstTable* shader = current ? current->shader : nullptr;
  const bool changed = m_rebind[stage] || m_context->GetMirroredShader(kShaderContextStage[stage]) != shader;
  // Asking consumes the flag, so a second call for the same stage can answer false. Callers ask
  // once and keep the result.
  m_rebind[stage] = 0;
  return changed;
}

// Each table's slots follow those of the table before it in the binding: with stage counts 3, 4
// and 5 the bases are 0, 3 and 7. GetStageSlotBase and BindBlocksToStage depend on the same order.
void CShaderStateManager::ApplyTables(u32 stage, const S_SHADER_STAGE_BINDING* binding, bool force, bool extraOnly) {
  u32 base = 0;
  for (u32 i = eST_TRANSFORM; i <= eST_SCENE; ++i) {
    CShaderParameterTable* table = m_tables[i];
    if (!extraOnly) table->ApplyStageBinding(stage, binding, base, force, i == eST_SCENE);
    // Advances even when extraOnly skips the shared table, or the shader's own tables would be
    // applied at the wrong slots.
    base += table->m_stageCounts[stage];
  }
  for (u32 i = eST_OWN; i < eST_COUNT; ++i) {
    CShaderParameterTable* table = m_tables[i];
    if (!table) continue;
    table->ApplyStageBinding(stage, binding, base, force, false);
    base += table->m_stageCounts[stage];
  }
}

void CShaderStateManager::SetStage(u32 stage, S_SHADER_STAGE_BINDING* binding, bool record) {
  // SetProgramBinding has already applied the tables to stages the program owns, so only the
  // binding is noted for them.
  if (!(m_program && m_program->OwnsStage(stage))) {
    const bool changed = StageChanged(stage);
    // A changed stage forces a full apply even for the same binding. With an unchanged null
    // binding only the shader's own tables are applied again, since those can have been swapped
    // while the stage stayed empty.
    if (changed || binding != m_bindings[stage])
      ApplyTables(stage, binding, changed, false);
    else if (!binding)
      ApplyTables(stage, nullptr, false, true);
  }
  // Stored only now because StageChanged compares the context against the previous binding.
  m_bindings[stage] = binding;
  // Without record the tables are bound but the context gets no shader from here;
  // PrepareComputeShader uses this.
  if (!record) return;
  CDX11ShaderConstTable* shader = binding ? binding->shader : nullptr;
  switch (stage) {
    case eSPS_VERTEX: m_context->SetVertexShader(static_cast<CDX11HLVertexShader*>(shader)); break;
    case eSPS_PIXEL: m_context->SetPixelShader(static_cast<CDX11HLPixelShader*>(shader)); break;
    case eSPS_HULL: m_context->SetHullShader(static_cast<CDX11HLHullShader*>(shader)); break;
    case eSPS_DOMAIN: m_context->SetDomainShader(static_cast<CDX11HLDomainShader*>(shader)); break;
    case eSPS_GEOMETRY: m_context->SetGeometryShader(static_cast<CDX11HLGeometryShader*>(shader)); break;
    case eSPS_COMPUTE: m_context->SetComputeShader(static_cast<CDX11HLComputeShader*>(shader)); break;
    default: break;
  }
}

// For bindings about to go away. Bindings are compared by address, so a new one at the same
// address would otherwise pass for the old one; the rebind flag forces the next SetStage to apply
// in full.
void CShaderStateManager::ForgetStageBinding(const S_SHADER_STAGE_BINDING* binding) {
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage)
    if (binding && m_bindings[stage] == binding) {
      m_bindings[stage] = nullptr;
      m_rebind[stage] = 1;
    }
}

void CShaderStateManager::PrepareComputeShader(void*, S_SHADER_STAGE_BINDING* binding) {
  SetStage(eSPS_COMPUTE, binding, false);
}

// Returns false, with the state untouched, when the program does not fit the current shader. Null
// drops the current program and always succeeds.
bool CShaderStateManager::SetProgramBinding(CShaderRegisterTable* program) {
  if (program == m_program) return true;
  if (program) {
    // The program's scene slots were laid out for one mask. With another mask, or another slot
    // count in an owned stage, the running bases below would point at the wrong slots.
    if (!m_currentShader || program->m_sceneMask != m_currentShader->GetSceneMask()) return false;
    for (u32 stage = 0; stage < eSPS_COUNT; ++stage)
      if (program->OwnsStage(stage) && program->StageCount(stage) != m_currentShader->GetStageSlotCount(stage))
        return false;
    // The new reference is taken before the old program is released.
    ++program->m_refCount;
  }
  if (m_program) ReleaseOwnedResource(m_program);
  m_program = program;
  if (!program) return true;
  bool force[eSPS_COUNT];
  u32 bases[eSPS_COUNT] = {};
  // Collected for all stages before the loop over the tables, as StageChanged clears its flag
  // while each table needs the same answer.
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage) force[stage] = StageChanged(stage);
  for (u32 i = eST_TRANSFORM; i < eST_COUNT; ++i) {
    CShaderParameterTable* table = m_tables[i];
    // Light arrays take no stage slots and so must not advance the bases.
    if (!table || i == eST_LIGHT_ARRAYS) continue;
    if (i == eST_SCENE)
      table->ApplyProgramBindingSelected(program, bases, force);
    else
      table->ApplyProgramBinding(program, bases, force);
    for (u32 stage = 0; stage < eSPS_COUNT; ++stage) bases[stage] += table->m_stageCounts[stage];
  }
  return true;
}

// Gives the slot index at which the shader's own tables begin. Scene slots are counted from the
// given shader's mask, not from the scene table, so the result is right for a shader that is not
// current. Mask bits 0 (mL2P, vertex) and 5 (nStageNum, vertex and pixel) add 2 slots for the
// vertex stage and 1 for the pixel stage.
u32 CShaderStateManager::GetStageSlotBase(u32 stage, const CShader* shader) const {
  u32 n = 0;
  for (u32 i = eST_TRANSFORM; i <= eST_EYE; ++i) n += m_tables[i]->m_stageCounts[stage];
  const u64 mask = shader ? shader->GetSceneMask() : 0;
  for (u32 i = 0; i < eSS_COUNT; ++i)
    if (mask >> i & 1 && kScene[i].stageMask >> stage & 1) ++n;
  return n;
}

// Resolves the shared tables for one binding and stops at the first failure, leaving the earlier
// tables resolved. The scene table gets the shader's mask, or no slots without a shader; the other
// tables resolve in full.
bool CShaderStateManager::BindBlocksToStage(u32 stage, S_SHADER_STAGE_BINDING* binding, const CShader* shader) const {
  u32 base = 0;
  for (u32 i = eST_TRANSFORM; i <= eST_EYE; ++i) {
    if (!ResolveStageBinding(stage, binding, m_tables[i], base, ~u64{0})) return false;
    base += m_tables[i]->m_stageCounts[stage];
  }
  return ResolveStageBinding(stage, binding, m_tables[eST_SCENE], base, shader ? shader->GetSceneMask() : 0);
}

// ---- environment ------------------------------------------------------------------------------------

void CShaderStateManager::SetEnvironment(S_SCENE_ENVIRONMENT* environment) {
  m_environment = environment;
  // Without an occlusion source the packer writes 1 for every light.
  m_occlusionEnvironment = nullptr;
  RefreshEnvironment();
}

void CShaderStateManager::SetEnvironmentBlocks(S_SCENE_ENVIRONMENT* environment) {
  // Also takes the occlusion values from this environment. A null argument leaves them without a
  // source, while RefreshEnvironment puts the default in place of the environment itself.
  m_environment = m_occlusionEnvironment = environment;
  RefreshEnvironment();
}

// Writes everything derived from the environment again. Changes made inside the environment's data
// are not noticed by themselves, so call this, or SetEnvironmentLights for lights alone, after
// editing it.
void CShaderStateManager::RefreshEnvironment() {
  if (!m_environment) m_environment = &m_defaultEnvironment;
  const S_SCENE_ENVIRONMENT& e = *m_environment;
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) SetEnvironmentLights(kind, 0, e.counts[kind]);
  m_tables[eST_LIGHTING]->SetShaderConstantVector(eLS_AMBIENT, e.ambient);
  const S_CAMERA* camera = e.camera ? e.camera : &m_defaultCamera;
  CShaderParameterTable* eye = m_tables[eST_EYE];
  eye->SetShaderConstantVector(eES_EYE, &camera->eye.x);
  const f32 range = camera->farZ - camera->nearZ;
  // The first two values map view depth to 0..1 and the last two map it back. With near 1 and far
  // 5 they are 0.25, -0.25, 4 and 1, so depth 3 gives 0.5. The far and near distances must differ.
  const f32 depth[4] = {1.0f / range, -camera->nearZ / range, range, camera->nearZ};
  eye->SetShaderConstantVector(eES_CAMERA_DEPTH, depth);
  m_tables[eST_TRANSFORM]->SetShaderConstantMatrix(eTS_W2P, &camera->viewProjection.m[0][0]);
  SetViewMatrix(&camera->view);
  SetFog(&e.fog);
}

void CShaderStateManager::WriteLightCount(u32 kind) {
  u32 n = EnvironmentCount(kind) + m_ownCounts[kind];
  // m_mainLightKind holds the kind plus one, with 0 for none. The main light is left out of its
  // kind's count, so 3 environment and 1 own light give 3. The test for n > 0 keeps the unsigned
  // count from wrapping.
  if (kind != eLIGHT_HEMISPHERE && kind + 1 == m_mainLightKind && n > 0) --n;
  m_tables[eST_SCENE]->SetShaderConstantWord(kCountSlot[kind], n);
}

// Announces that count lights starting at first have changed. The kind doubles as the slot number
// in the light array table, so both enumerations must run in the same order.
void CShaderStateManager::SetEnvironmentLights(u32 kind, u32 first, u32 count) {
  CShaderParameterTable* arrays = m_tables[eST_LIGHT_ARRAYS];
  const u32 registers = kLightRegisters[kind];
  const u32 envCount = EnvironmentCount(kind);
  S_FLOAT_VECTOR4* records = m_environment ? m_environment->lights[kind] : nullptr;
  arrays->AttachStorage(kind, envCount ? records : nullptr, envCount * registers * 16);
  // The range stays inside what is attached.
  const S_SHADER_PARAM& s = arrays->Slot(kind);
  // With nothing attached the range collapses to empty, though the slot is still marked dirty
  // below.
  const u32 limit = s.valueState == eSVS_STORAGE ? s.declaredCount : 0;
  // Converts lights to registers and clamps both ends, so to - from cannot go negative. For point
  // lights at 4 registers each, first 1 and count 2 give registers 4 up to 12.
  const u32 from = std::min(registers * first, limit), to = std::min(registers * (first + count), limit);
  MarkDirtyRange(arrays, kind, from, to - from);
  WriteLightCount(kind);
  // Scattering is computed from the first directional light and the hemisphere lights; other
  // lights do not affect it.
  if ((kind == eLIGHT_DIRECTIONAL && first == 0) || kind == eLIGHT_HEMISPHERE) m_scatteringDirty = 1;
}

// Keeps the pointer and does not copy the records, so they must stay valid until the lights are
// packed or replaced. Null records count as no lights.
void CShaderStateManager::SetLocalLights(u32 kind, u32 count, S_FLOAT_VECTOR4* records) {
  m_ownCounts[kind] = records ? count : 0;
  m_ownLights[kind] = records;
  WriteLightCount(kind);
  CShaderParameterTable* arrays = m_tables[eST_LIGHT_ARRAYS];
  // Own lights repack even when the environment has none of the kind (no
  // storage attached then, so the range stays empty).
  S_SHADER_PARAM& s = arrays->Slot(kind);
  MarkFromZero(arrays, kind, s.dirtyCount ? u32{s.dirtyFirst} + s.dirtyCount : 0);
  if (kind == eLIGHT_HEMISPHERE || (kind == eLIGHT_DIRECTIONAL && EnvironmentCount(kind) == 0))
    m_scatteringDirty = 1;
}

void CShaderStateManager::SetMainLightKind(u32 kind) {
  // 4 would stand for the hemisphere kind, which cannot be the main light, so it is treated as
  // none.
  if (kind == 4) kind = 0;
  if (kind == m_mainLightKind) return;
  const u32 previous = m_mainLightKind;
  m_mainLightKind = kind;
  if (previous != 0 && previous <= eLIGHT_SPOT + 1)
    m_tables[eST_SCENE]->SetShaderConstantWord(kCountSlot[previous - 1], EnvironmentCount(previous - 1));
}

void CShaderStateManager::SetFog(const S_FOG_BLOCK* block) {
  // Callers that only changed a switch pass m_fog itself to have the constants rebuilt.
  if (block != &m_fog) m_fog = *block;
  const S_FOG_BLOCK& f = m_fog;
  CShaderParameterTable* lighting = m_tables[eST_LIGHTING];
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  // Three switches have to agree: the enable flag, the environment's mode and the mode chosen for
  // the shader.
  const bool on = m_fogEnable && f.mode != eFOG_OFF && m_fogMode != eFOG_OFF;
  if (on && m_fogMode == eFOG_SCATTERING)
    m_scatteringDirty = 1;
  else
    lighting->SetShaderConstantVector(eLS_FOG_COLOUR, f.colour);
  // An empty or reversed range gives a huge slope in place of a division by zero, which turns the
  // fog into a hard step.
  const f32 r = f.end > f.start ? 1.0f / (f.end - f.start) : FLT_MAX;
  f32 v[4] = {};
  // Fills v[0] and v[1] so that distance * v[0] + v[1] is the fog term.
  auto curve = [&](u32 mode) {
    switch (mode) {
      case eFOG_LINEAR:
        // With start 10 and end 30, r is 0.05 and the pair is -0.05 and 1.5: 1 at distance 10 and
        // 0 at distance 30.
        v[0] = -r;
        v[1] = f.end * r;
        return true;
      case eFOG_EXP:
        // The term is an exponent of 2. It is 0 at the start, so visibility is 1, and log2(0.05)
        // at the end, where 5 percent remains.
        v[0] = kFogLog * r;
        v[1] = -(f.start * kFogLog * r);
        return true;
      case eFOG_EXP2: {
        // Same end points as the plain exponential, but linear in the squared distance, so the
        // caller of these constants has to square it. For 10 to 30 the divisor is 900 - 100 = 800.
        const f32 q = f.end > f.start ? kFogLog / (f.end * f.end - f.start * f.start) : -FLT_MAX;
        v[0] = q;
        v[1] = -(f.start * f.start * q);
        return true;
      }
      case eFOG_THREE_POINT:
        v[0] = f.middle;
        v[1] = f.end;
        ComputeThreePointFog(&f, scene);
        return true;
      default: return false;
    }
  };
  if (m_fogStyle == 1) {
    if (on) {
      const u32 mode = m_fogMode == eFOG_FROM_ENVIRONMENT ? f.mode : m_fogMode;
      // Factors of modes 0-4; a mode the table does not hold gets 0.
      const f32 factors[5] = {0.0f, 1.0f, -kFogLog, std::sqrt(-kFogLog), 1.0f};
      if (mode == eFOG_THREE_POINT) {
        curve(mode);
      } else if (mode < 5 && mode != 0) {
        const f32 k = factors[mode];
        // In this style the term is a scaled distance that grows from 0 at the start to k at the
        // end. The square-root factor makes the squared term reach -kFogLog there, matching the
        // plain exponential.
        v[0] = k * r;
        v[1] = -(k * f.start * r);
      }
    }
  } else if (on) {
    switch (m_fogMode) {
      case eFOG_SCATTERING:
        v[0] = r;
        v[1] = -(f.start * r);
        break;
      case eFOG_FROM_ENVIRONMENT: curve(f.mode); break;
      default: curve(m_fogMode); break;
    }
  } else {
    // With fog off a linear shader needs the constant term 1 to read as unfogged. For the
    // exponential modes zeros already do this, as 2 to the power 0 is 1.
    if (m_fogMode == eFOG_LINEAR || (m_fogMode == eFOG_FROM_ENVIRONMENT && f.mode == eFOG_LINEAR)) v[1] = 1.0f;
    if (m_fogMode == eFOG_SCATTERING) {
      S_FLOAT_VECTOR4* scat = m_storage->scattering;
      scat[0] = scat[1] = scat[2] = {0, 0, 0, 0};
      // Neutral scattering: no extinction and no added light. The 1 in w is what ComputeScattering
      // writes for g = 0.
      scat[3] = {0, 0, 0, 1.0f};
      // CommitConstants looks at this flag and the mode but not at the enable switch, so a flag
      // left set would replace the neutral values.
      m_scatteringDirty = 0;
      MarkFromZero(scene, eSS_SCATTERING, 4);
    }
  }
  v[2] = 0.0f;
  // The shader was built without a fixed mode, so it gets the environment's mode as a number.
  if (m_fogMode == eFOG_FROM_ENVIRONMENT) v[3] = f32(f.mode);
  lighting->SetShaderConstantVector(eLS_FOG, v);
}

// Turns the mode number into three switches: sampling on, then the low and high bit of a variant.
// Modes 1 to 3 give variants 0 to 2, and modes with bit 4 set give variant 3 plus a loop count.
void CShaderStateManager::SetSampleMode() {
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  const u32 s = m_sampleMode;
  u32 bits[3] = {};
  if (s != 0) {
    u32 v;
    if (s & 4) {
      // Mode 4 gives 4 loops and mode 5 gives 12; the jitter scale below is then 1/16 and 1/32.
      const i32 loop = 8 * i32(s) - 28;
      scene->SetShaderConstantWord(eSS_SOFT_SHADOW_LOOP, u32(loop));
      f32 jitter[4];
      // The setter replaces the whole vector, so the other three components are read back first.
      std::memcpy(jitter, Vector(scene, eSS_JITTER), sizeof jitter);
      jitter[2] = 1.0f / f32(2 * loop + 8);
      scene->SetShaderConstantVector(eSS_JITTER, jitter);
      v = 3;
    } else {
      v = s < 8 ? s - 1 : 3;
    }
    bits[0] = 1;
    bits[1] = v & 1;
    bits[2] = v >> 1 & 1;
  }
  scene->SetWords(eSS_SAMPLE_MODE, 0, 3, bits);
}

void CShaderStateManager::SetViewMatrix(const S_FLOAT_MATRIX44* view) {
  S_FLOAT_VECTOR4* rows = m_storage->view;
  // Each register receives a column of the matrix, with the translation in w, so a shader gets a
  // coordinate from one dot product. The fourth column is dropped.
  for (u32 r = 0; r < 3; ++r) rows[r] = {view->m[0][r], view->m[1][r], view->m[2][r], view->m[3][r]};
  MarkFromZero(m_tables[eST_SCENE], eSS_VIEW, 3);
}

// Builds a plane that fades with depth, to be evaluated in the space of the first shadow matrix.
// The result is a snapshot: after a change to the depth range or to either matrix this has to run
// again.
void CShaderStateManager::ComputeDepthPlane() {
  const f32 s = m_depthStart, e = m_depthEnd;
  const S_FLOAT_MATRIX44& w2p = m_storage->w2p;
  // The constant 1, which stays in use when the range is empty: no fade at any depth.
  f32 p[4] = {0, 0, 0, 1};
  if (e > s) {
    // The plane evaluates to (end - w) / (end - start), where w is clip-space w from the fourth
    // matrix column. For 10 to 20 it gives 1 at w = 10, 0.5 at 15 and 0 at 20.
    const f32 k = -1.0f / (e - s);
    p[0] = w2p.m[0][3] * k;
    p[1] = w2p.m[1][3] * k;
    p[2] = w2p.m[2][3] * k;
    p[3] = (w2p.m[3][3] - e) * k;
  }
  S_FLOAT_MATRIX44 n;
  MatrixInverse(&n, nullptr, &m_storage->w2s[0]);
  f32 plane[4];
  // Multiplying by the inverse moves the plane to shadow space: evaluated at a transformed point
  // it gives the same number as the world plane at the original point.
  for (u32 i = 0; i < 4; ++i) plane[i] = n.m[i][0] * p[0] + n.m[i][1] * p[1] + n.m[i][2] * p[2] + n.m[i][3] * p[3];
  m_tables[eST_SCENE]->SetShaderConstantVector(eSS_DEPTH_PLANE, plane);
}

namespace {
// Row k of the skinning tables: bSkin = (bit 1, bit 0, bit 2) of k, and
// wmask = k ones (no row has eight).
struct S_SKINNING_ROW {
  u32 skin[3];
  f32 mask[8];
};
constexpr S_SKINNING_ROW kSkinningRows[kSkinningTechniques] = {
    {{0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}, {{0, 1, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
    {{1, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0}}, {{1, 1, 0}, {1, 1, 1, 0, 0, 0, 0, 0}},
    {{0, 0, 1}, {1, 1, 1, 1, 0, 0, 0, 0}}, {{0, 1, 1}, {1, 1, 1, 1, 1, 0, 0, 0}},
    {{1, 0, 1}, {1, 1, 1, 1, 1, 1, 0, 0}}, {{1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 0}},
};

bool SameVector(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}  // namespace

void CShaderStateManager::SetSkinInfluences(u32 technique) {
  if (technique >= kSkinningTechniques) return;
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  // The loop constant doubles as the record of the current technique, so it must not be written
  // elsewhere without updating bSkin and wmask too.
  if (scene->Slot(eSS_BONE_LOOP).value.words[0] == technique) return;
  scene->SetShaderConstantWord(eSS_BONE_LOOP, technique);
  const S_SKINNING_ROW& row = kSkinningRows[technique];
  scene->SetWords(eSS_SKIN, 0, 3, row.skin);
  std::memcpy(m_storage->weightMask, row.mask, sizeof row.mask);
  // The mask lives in storage: without its dirty bit it would never be sent.
  MarkFromZero(scene, eSS_WEIGHT_MASK, 2);
  if (scene->Slot(eSS_SCATTERING).valueState == eSVS_STORAGE) MarkFromZero(scene, eSS_SCATTERING, 2);
}

// Shortens the bone palette to the matrices in use, at 3 registers each, and cuts the pending
// range to match. With 10 matrices there are 30 registers, so pending 24..59 becomes 24..29.
void CShaderStateManager::SetPaletteMatrixCount(u32 matrices) {
  CShaderParameterTable* transform = m_tables[eST_TRANSFORM];
  S_SHADER_PARAM& l2w = transform->Slot(eTS_L2W);
  const u32 rows = 3 * std::min(matrices, kMaxBones);
  l2w.declaredCount = u16(rows);
  // The whole pending range lies beyond the new end, which is also the case for zero matrices, so
  // nothing is left to send.
  if (l2w.dirtyFirst >= rows) {
    l2w.dirtyFirst = l2w.dirtyCount = 0;
    transform->m_dirty &= ~SlotBit(eTS_L2W);
  } else {
    l2w.dirtyCount = u16(std::min<u32>(u32{l2w.dirtyFirst} + l2w.dirtyCount, rows) - l2w.dirtyFirst);
  }
}

namespace {
// cDiff / cAmb = material colour x factor, written without comparing.
void WriteTinted(CShaderParameterTable* material, u32 slot, const S_FLOAT_VECTOR4& colour,
                 const S_FLOAT_VECTOR4& factor) {
  S_SHADER_PARAM& s = material->Slot(slot);
  s.valueState = eSVS_INLINE;
  s.value.floats[0] = colour.x * factor.x;
  s.value.floats[1] = colour.y * factor.y;
  s.value.floats[2] = colour.z * factor.z;
  s.value.floats[3] = colour.w * factor.w;
  // Writing the slot directly bypasses the setters, so the state and the dirty bit are set by
  // hand.
  material->m_dirty |= SlotBit(slot);
}
}  // namespace

void CShaderStateManager::SetColorFactor0(const S_FLOAT_VECTOR4& factor) {
  S_STATE_STORAGE& st = *m_storage;
  // Compares with the cached factor and not with the slot, which holds the product of tint and
  // factor.
  if (SameVector(factor, st.diffuse)) return;
  st.diffuse = factor;
  WriteTinted(m_tables[eST_MATERIAL], eMS_DIFF, st.tint, factor);
}

void CShaderStateManager::SetColorFactor1(const S_FLOAT_VECTOR4& factor) {
  S_STATE_STORAGE& st = *m_storage;
  if (SameVector(factor, st.ambient)) return;
  st.ambient = factor;
  WriteTinted(m_tables[eST_MATERIAL], eMS_AMB, st.tint, factor);
}

// Bits 0, 4, 8 and 12 of the word say that colours[0] to colours[3] are supplied, and only those
// entries are read. Bits 1, 5, 9 and 13 feed the source selectors. The selectors are rewritten
// only when their half of the word changes, the supplied colours on every call.
void CShaderStateManager::SetVertexSources(u32 word, const S_FLOAT_VECTOR4* colours) {
  CShaderParameterTable* material = m_tables[eST_MATERIAL];
  S_STATE_STORAGE& st = *m_storage;
  auto flag = [&](u32 bit) { return word >> bit & 1 ? 1.0f : 0.0f; };
  if (word != m_lastSourceWord) {
    const u32 changed = word ^ m_lastSourceWord;
    if (changed & 0xFF) {
      // Each selector comes with its complement, so a shader can blend the two sources without a
      // branch. Word 0x0003 gives 1, 0, 1, 0.
      const f32 source[4] = {flag(1), flag(5), 1.0f - flag(5), 1.0f - flag(1)};
      material->SetShaderConstantVector(eMS_DIFF_SRC, source);
      if (!(word & 1)) {
        material->SetShaderConstantVector(eMS_DIFF, &st.tint.x);
        // The slot now holds the plain tint, so the cached factor must be 1 as well; otherwise
        // SetColorFactor0 could wrongly take a later factor as already written.
        st.diffuse = {1, 1, 1, 1};
      }
      if (!(word & 0x10)) {
        material->SetShaderConstantVector(eMS_AMB, &st.tint.x);
        st.ambient = {1, 1, 1, 1};
      }
    }
    if (changed & 0xFF00) {
      material->SetShaderConstantWord(eMS_SPEC_ON, word >> 8 & 0xF);
      const f32 source[4] = {flag(9), flag(13), 0.0f, 0.0f};
      material->SetShaderConstantVector(eMS_MAT_SRC, source);
      const f32 black[4] = {0, 0, 0, 1};
      if (!(word & 0x100)) material->SetShaderConstantVector(eMS_SPEC, black);
      if (!(word & 0x1000)) material->SetShaderConstantVector(eMS_EMIS, black);
    }
    m_lastSourceWord = word;
  }
  // Comes after the resets above, which would otherwise overwrite a supplied factor.
  if (word & 1) SetColorFactor0(colours[0]);
  if (word & 0x10) SetColorFactor1(colours[1]);
  if (word & 0x100) material->SetShaderConstantVector(eMS_SPEC, &colours[2].x);
  if (word & 0x1000) material->SetShaderConstantVector(eMS_EMIS, &colours[3].x);
}

void CShaderStateManager::SetMaterialColor(const S_FLOAT_VECTOR4& colour) {
  S_STATE_STORAGE& st = *m_storage;
  if (colour.x == st.tint.x && colour.y == st.tint.y && colour.z == st.tint.z && colour.w == st.tint.w) return;
  st.tint = colour;
  CShaderParameterTable* material = m_tables[eST_MATERIAL];
  auto tinted = [&](u32 slot, const S_FLOAT_VECTOR4& factor) {
    const f32 v[4] = {colour.x * factor.x, colour.y * factor.y, colour.z * factor.z, colour.w * factor.w};
    material->SetShaderConstantVector(slot, v);
  };
  // The factors stay as they are and are combined with the new tint, so the order of tint and
  // factor calls does not matter.
  tinted(eMS_DIFF, st.diffuse);
  tinted(eMS_AMB, st.ambient);
}

// Returns whether the switch changed, so a caller can tell if fog constants were rewritten.
bool CShaderStateManager::SetFogEnable(bool on) {
  if ((m_fogEnable != 0) == on) return false;
  m_fogEnable = on ? 1 : 0;
  SetFog(&m_fog);
  return true;
}

void CShaderStateManager::CommitPendingFog() {
  if (!m_fogPending) return;
  m_fogPending = 0;
  SetFog(&m_fog);
}

// ---- flushes ----------------------------------------------------------------------------------------

template <class Upload>
void CShaderStateManager::Flush(bool derived, Upload upload) {
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  // Has to precede the loop: the derivation reads the transform table's dirty bits, which the loop
  // clears, and sets scene bits, which the loop sends.
  if (derived) {
    const u64 inputs = SlotBit(eTS_L2W) | SlotBit(eTS_W2P) | SlotBit(eTS_W2S);
    if (scene->m_active & (SlotBit(eSS_L2P) | SlotBit(eSS_L2WT)) && m_tables[eST_TRANSFORM]->m_dirty & inputs)
      ComputeDerivedMatrices();
  }
  for (u32 i = eST_TRANSFORM; i < eST_COUNT; ++i) {
    CShaderParameterTable* table = m_tables[i];
    if (!table || i == eST_LIGHT_ARRAYS) continue;
    const u64 mask = table->m_dirty & table->m_active;
    if (mask) upload(table, mask, i == eST_SCENE);
    // Clears the bits of inactive slots too. A slot that becomes active later has to be marked
    // again to have its value sent.
    table->m_dirty = 0;
  }
}

namespace {

// The uploads of one kind: the selectable table's form and the plain one.
using UploadFn = void (CShaderParameterTable::*)(CDX11SynergisticGraphicsContext*, u64);
// The selectable scene table needs different upload functions from the plain tables, so each kind
// of flush carries a pair.
struct S_UPLOADS {
  UploadFn selected, masked;
};
constexpr S_UPLOADS kBothStages = {&CShaderParameterTable::UploadSelected, &CShaderParameterTable::UploadMasked};
constexpr S_UPLOADS kVertexStage = {&CShaderParameterTable::UploadSelectedVertex,
                                    &CShaderParameterTable::UploadMaskedVertex};
constexpr S_UPLOADS kPixelStage = {&CShaderParameterTable::UploadSelectedPixel,
                                   &CShaderParameterTable::UploadMaskedPixel};

}  // namespace

void CShaderStateManager::CommitConstants() {
  // Runs before the flush because it writes storage and marks the scene slot dirty. The work is
  // put off to here so that several light and fog changes cost one computation.
  if (m_scatteringDirty && m_fogMode == eFOG_SCATTERING) {
    ComputeScattering();
    m_scatteringDirty = 0;
  }
  FlushWith(true, kBothStages);
}

void CShaderStateManager::CommitVertexConstants() { FlushWith(true, kVertexStage); }

// Skips the derived matrices, since mL2P and mL2WT are declared for the vertex stage only.
void CShaderStateManager::CommitPixelConstants() { FlushWith(false, kPixelStage); }

template <class Uploads>
void CShaderStateManager::FlushWith(bool derived, const Uploads& uploads) {
  Flush(derived, [&](CShaderParameterTable* table, u64 mask, bool selected) {
    (table->*(selected ? uploads.selected : uploads.masked))(m_context, mask);
  });
}

// Walks the tables as a commit does, but hands the pending slots to the discard functions and
// uploads nothing.
void CShaderStateManager::DiscardDirtyConstants() {
  Flush(false, [](CShaderParameterTable* table, u64 mask, bool selected) {
    if (selected)
      table->DiscardSelected(mask);
    else
      table->DiscardMasked(mask);
  });
}

// ---- packers ----------------------------------------------------------------------------------------

bool CShaderStateManager::LightsDirty() const {
  return (m_tables[eST_LIGHTING]->m_dirty & kLitMask) || (m_tables[eST_LIGHT_ARRAYS]->m_dirty & kLightArrayMask);
}

// Call this after packing: the packers leave the bits set, and Flush clears only the lighting
// table's share, so the array bits would cause a repack each time.
void CShaderStateManager::ClearLightsDirty() {
  m_tables[eST_LIGHTING]->m_dirty &= ~kLitMask;
  m_tables[eST_LIGHT_ARRAYS]->m_dirty &= ~kLightArrayMask;
}

void CShaderStateManager::UploadConstantArray(const CShaderParameterTable* table,
                                              CDX11SynergisticGraphicsContext* context, u32 index, u32 registers,
                                              const void* data) {
  // An index past the table's end is ignored.
  if (index >= table->m_slotCount) return;
  const S_SHADER_PARAM& s = table->Slot(index);
  // Unless the slot is used by further stages, only those before the hull stage, vertex and pixel,
  // are visited.
  const u32 stages = s.extraStages ? eSPS_COUNT : eSPS_HULL;
  for (u32 stage = 0; stage < stages; ++stage) {
    // A variable location takes precedence over a register, and 0 in both means the stage does not
    // use the constant.
    const u32 location = s.variable[stage] ? s.variable[stage] : s.registers[stage];
    if (!location) continue;
    // Sends no more than the stage declares: 24 packed registers for a shader with 16 become 16.
    // The 16 passed below is the size of one register in bytes.
    const u32 n = std::min<u32>(registers, std::max<u32>(s.counts[stage], 1));
    context->SetShaderConstantArray(kShaderContextStage[stage], location, 0, n, 16, data);
  }
}

namespace {

// One kind's combined list: environment lights, then own lights, then
// filler entries up to the limit.
struct S_LIGHT_LIST {
  const S_FLOAT_VECTOR4* environment;
  u32 environmentCount;  // already limited
  const S_FLOAT_VECTOR4* own;
  u32 ownCount;
  u32 limit;
  const f32* occlusion;
  // Register r of entry i, or null for a filler entry.
  const S_FLOAT_VECTOR4* Record(u32 i, u32 r, u32 registers) const {
    if (i < environmentCount) return &environment[i * registers + r];
    // The subtraction cannot wrap, as smaller indices returned above. With 3 environment lights, 2
    // own lights and a limit of 8, entries 3 and 4 are own lights and 5 to 7 are filler. Register
    // 1 of entry 4 at 4 registers each is own[5].
    if (i - environmentCount < ownCount) return &own[(i - environmentCount) * registers + r];
    return nullptr;
  }
};

}  // namespace

// Merges environment and own lights into the lit constants and uploads them at once, without going
// through Flush. The matrix, if given, moves directions and positions to another space. Dirty bits
// are read but not cleared.
void CShaderStateManager::PackLightsTransformed(const u32* limits, const S_FLOAT_MATRIX44* matrix, bool normalise) {
  CShaderParameterTable* lighting = m_tables[eST_LIGHTING];
  // A change to one kind of light rebuilds all active lit constants, since kinds share them.
  const u64 arraysDirty = m_tables[eST_LIGHT_ARRAYS]->m_dirty & kLightArrayMask;
  S_LIGHT_LIST lists[eLIGHT_KINDS];
  for (u32 kind = 0; kind < eLIGHT_KINDS; ++kind) {
    // The lit constants and the pack buffers hold 8 lights of each kind.
    const u32 limit = std::min(limits[kind], kMaxLightsPerKind);
    S_LIGHT_LIST& l = lists[kind];
    const u32 envCount = EnvironmentCount(kind);
    l.environment = m_environment ? m_environment->lights[kind] : nullptr;
    l.environmentCount = l.environment ? std::min(envCount, limit) : 0;
    l.own = m_ownLights[kind];
    // Environment lights take their places first and own lights get what remains, so own lights
    // are the first to be cut.
    l.ownCount = l.own ? std::min(m_ownCounts[kind], limit - l.environmentCount) : 0;
    l.limit = limit;
    l.occlusion = kind < 3 && m_occlusionEnvironment ? m_occlusionEnvironment->occlusion[kind] : nullptr;
    // SetCurrentShader compares against this to see whether a new shader's limits call for a
    // repack.
    m_usedLights[kind] = u8(l.environmentCount + l.ownCount);
  }
  // Slot values are only 4-byte aligned.
  S_FLOAT_VECTOR4 eye;
  std::memcpy(&eye, Vector(m_tables[eST_EYE], eES_EYE), sizeof eye);
  struct S_PART {
    u32 kind, reg;
  };
  // Sized for litCol, the largest constant, which merges all four kinds.
  S_FLOAT_VECTOR4 buffer[4 * kMaxLightsPerKind];
  // Builds one lit constant from its kinds and records it.
  auto pack = [&](u32 slot, std::initializer_list<S_PART> parts, S_FLOAT_VECTOR4 filler, int transform) {
    // Skips constants the shader does not use and those with no change behind them.
    if (!(lighting->m_active & SlotBit(slot)) || !(arraysDirty || lighting->m_dirty & SlotBit(slot))) return;
    u32 n = 0;
    for (const S_PART& p : parts) {
      const S_LIGHT_LIST& l = lists[p.kind];
      // Runs to the limit and not to the number of lights, so each kind starts at a fixed offset
      // for the shader. With limits 2, 1, 1 and 0, litCol holds directional at 0 and 1, point at 2
      // and spot at 3.
      for (u32 i = 0; i < l.limit; ++i) {
        const S_FLOAT_VECTOR4* record = l.Record(i, p.reg, kLightRegisters[p.kind]);
        S_FLOAT_VECTOR4 v = record ? *record : filler;
        // Directions go through the upper 3x3 part only, so translation does not affect them, and
        // w is kept. Filler is not transformed.
        if (matrix && record && transform == 1) {
          const S_FLOAT_MATRIX44& m = *matrix;
          v = {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
               v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], v.w};
        } else if (matrix && record && transform == 2) {
          S_FLOAT_VECTOR4 t;
          Vec4Transform(&t, matrix, &v);
          v = t;
        }
        if (matrix && normalise && transform == 1) {
          const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
          // A zero-length direction stays as it is rather than being divided by zero.
          if (length > 0.0f) v = {v.x / length, v.y / length, v.z / length, v.w};
        }
        buffer[n++] = v;
      }
    }
    UploadConstantArray(lighting, m_context, slot, n, buffer);
  };
  // The pairs name a kind and a register of its record, so these calls fix the record layouts. A
  // spot light holds position, direction, colour, ambient, attenuation and cone values in
  // registers 0 to 5.
  pack(eLS_DIR, {{eLIGHT_DIRECTIONAL, 0}, {eLIGHT_SPOT, 1}, {eLIGHT_HEMISPHERE, 0}}, {0, 1, 0, 0}, 1);
  pack(eLS_POS, {{eLIGHT_POINT, 0}, {eLIGHT_SPOT, 0}}, eye, 2);
  // Filler colours are zero, so unused entries add no light even though the shader may loop over
  // them.
  pack(eLS_COL, {{eLIGHT_DIRECTIONAL, 1}, {eLIGHT_POINT, 1}, {eLIGHT_SPOT, 2}, {eLIGHT_HEMISPHERE, 1}}, {0, 0, 0, 0},
       0);
  pack(eLS_AMB, {{eLIGHT_POINT, 2}, {eLIGHT_SPOT, 3}, {eLIGHT_HEMISPHERE, 2}}, {0, 0, 0, 0}, 0);
  pack(eLS_ATT, {{eLIGHT_POINT, 3}, {eLIGHT_SPOT, 4}}, {1, 0, 0, 0}, 0);
  pack(eLS_COS, {{eLIGHT_SPOT, 5}}, {0, 0, 0, 0}, 0);
  if (lighting->m_active & SlotBit(eLS_OCC) && (arraysDirty || lighting->m_dirty & SlotBit(eLS_OCC))) {
    // The 3 spare floats cover rounding up to whole registers: 5 values take 2 registers, and 8
    // floats are then read.
    f32 values[3 * kMaxLightsPerKind + 3] = {};
    u32 n = 0;
    for (u32 kind = 0; kind < 3; ++kind) {
      const S_LIGHT_LIST& l = lists[kind];
      // Own lights and filler have no occlusion value and count as unoccluded.
      for (u32 i = 0; i < l.limit; ++i) values[n++] = i < l.environmentCount && l.occlusion ? l.occlusion[i] : 1.0f;
    }
    UploadConstantArray(lighting, m_context, eLS_OCC, (n + 3) / 4, values);
  }
}

void CShaderStateManager::PackLights(const u32* limits) { PackLightsTransformed(limits, nullptr, false); }

void CShaderStateManager::ComputeDerivedMatrices() {
  CShaderParameterTable* transform = m_tables[eST_TRANSFORM];
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  S_STATE_STORAGE& st = *m_storage;
  const S_FLOAT_VECTOR4* r = st.l2w;
  // mL2W is stored as three registers that hold the matrix columns. This turns the first matrix of
  // the palette back into a full row-vector matrix with 0, 0, 0, 1 as its last column.
  const S_FLOAT_MATRIX44 m = {{{r[0].x, r[1].x, r[2].x, 0},
                               {r[0].y, r[1].y, r[2].y, 0},
                               {r[0].z, r[1].z, r[2].z, 0},
                               {r[0].w, r[1].w, r[2].w, 1}}};
  const u64 dirty = transform->m_dirty;
  if (scene->m_active & SlotBit(eSS_L2P) && dirty & (SlotBit(eTS_L2W) | SlotBit(eTS_W2P))) {
    Mat44Multiply(&st.l2p, &m, &st.w2p);
    scene->m_dirty |= SlotBit(eSS_L2P);
  }
  if (scene->m_active & SlotBit(eSS_L2WT) && dirty & SlotBit(eTS_L2W)) {
    S_FLOAT_MATRIX44 inverse = kIdentityMatrix;
    // The inverse's rows are stored as registers, which acts as the inverse transpose that normals
    // need under uneven scale. If the inversion fails, the previous values stay and nothing is
    // marked.
    if (Matrix33Inverse(&inverse, &m)) {
      for (u32 i = 0; i < 3; ++i) st.l2wt[i] = {inverse.m[i][0], inverse.m[i][1], inverse.m[i][2], 0.0f};
      MarkFromZero(scene, eSS_L2WT, 3);
    }
  }
}

// Reduces the fog block, the sun and the sky colour to four registers: extinction, sky light, and
// the Rayleigh and Mie terms.
void CShaderStateManager::ComputeScattering() {
  const S_FOG_BLOCK& f = m_fog;
  const S_SCENE_ENVIRONMENT* e = m_environment;
  f32 sun[3] = {};
  // Uses the colour register of the first directional light. Without one the sun is black and both
  // scattering terms become zero.
  if (e && e->lights[eLIGHT_DIRECTIONAL]) {
    const S_FLOAT_VECTOR4& c = e->lights[eLIGHT_DIRECTIONAL][1];
    sun[0] = c.x;
    sun[1] = c.y;
    sun[2] = c.z;
  }
  f32 sky[4] = {f.colour[0], f.colour[1], f.colour[2], f.colour[3]};
  // The sky is the fog colour, or, with the hemisphere option, the ambient colour plus register 2
  // of each hemisphere record, which are 3 registers apart. The fourth component takes no part in
  // that sum.
  if (m_hemisphereSky && e) {
    std::memcpy(sky, e->ambient, sizeof sky);
    if (e->lights[eLIGHT_HEMISPHERE])
      for (u32 i = 0; i < e->counts[eLIGHT_HEMISPHERE]; ++i) {
        const S_FLOAT_VECTOR4& ground = e->lights[eLIGHT_HEMISPHERE][i * 3 + 2];
        sky[0] += ground.x;
        sky[1] += ground.y;
        sky[2] += ground.z;
      }
  }
  S_FLOAT_VECTOR4* out = m_storage->scattering;
  f32 reg[4][4];
  const f32 rayleighPhase = 0.059683103f, miePhase = (1.0f - f.g) * (1.0f - f.g) * 0.07957747f;
  for (u32 c = 0; c < 3; ++c) {
    const f32 beta = f.rayleigh[c] + f.mie[c];
    // Avoids dividing by a coefficient that is almost zero; the tiny value itself is used, which
    // leaves next to no scattered light.
    f32 k = beta < -kStateEpsilon || beta > kStateEpsilon ? f.scale / beta : beta;
    k *= sun[c];
    // Lets the shader use a power of 2: 2^(distance * value) equals e^(-beta * distance).
    reg[0][c] = beta * kNegInvLn2;
    reg[1][c] = sky[c] * f.intensity;
    reg[2][c] = f.rayleigh[c] * rayleighPhase * k;
    reg[3][c] = f.mie[c] * miePhase * k;
  }
  reg[0][3] = f.colour[3];
  reg[1][3] = sky[3];
  reg[2][3] = -2.0f * f.g;
  // With the w value before it, this lets the shader form 1 + g*g - 2*g*cos, the denominator term
  // of the Henyey-Greenstein phase function.
  reg[3][3] = 1.0f + f.g * f.g;
  for (u32 i = 0; i < 4; ++i) out[i] = {reg[i][0], reg[i][1], reg[i][2], reg[i][3]};
  CShaderParameterTable* scene = m_tables[eST_SCENE];
  if (scene->Slot(eSS_SCATTERING).valueState == eSVS_STORAGE) MarkFromZero(scene, eSS_SCATTERING, 4);
}

void CShaderStateManager::ComputeThreePointFog(const S_FOG_BLOCK* block, CShaderParameterTable* scene) {
  const f32 s = block->start, m = block->middle, e = block->end;
  const f32 t = std::clamp(block->mix, 0.0f, 1.0f);
  // Slopes of the two segments, then the mix and its complement. Start 0, middle 10, end 30 and
  // mix 0.25 give -0.1, -0.05, 0.25 and 0.75. A segment without length gets FLT_MAX in place of a
  // division by zero.
  const f32 first[4] = {m > s ? -1.0f / (m - s) : FLT_MAX, e > m ? -1.0f / (e - m) : FLT_MAX, t, 1.0f - t};
  f32 second[4];
  // The difference of the two colours, so a shader can blend them with one multiply and add.
  for (u32 i = 0; i < 4; ++i) second[i] = block->colour[i] - block->colour2[i];
  scene->SetShaderConstantVector(eSS_FOG_3PL_1, first);
  scene->SetShaderConstantVector(eSS_FOG_3PL_2, second);
}

void CShaderStateManager::ComputeTextureBlend(const S_TEXTURE_STAGE_LIST* list) {
  // Rows (a, b, c, d, e) of operations 0-5; others blend as 0.
  static constexpr f32 kRows[6][5] = {{0, 0, 1, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0},
                                      {0, 1, 1, -1, 0}, {0, 0, 0, 0, 1}, {0, 1, 1, 0, 0}};
  // Limited by both counts in the list and by 8. Stage 0 has no blend of its own, so up to 7
  // stages at 3 registers fill the 21 of texBlend.
  const u32 n = std::min<u32>({list->stageCount, list->entryCount, 8});
  S_FLOAT_VECTOR4* out = m_storage->texBlend;
  for (u32 i = 1; i < n; ++i) {
    const u16 colour = list->entries[i].colourOp, alpha = list->entries[i].alphaOp;
    m_stageOperations[i][0] = colour;
    m_stageOperations[i][1] = alpha;
    // Operations outside the table fall back to row 0, while the number as given is still recorded
    // above.
    const f32* C = kRows[colour < 6 ? colour : 0];
    const f32* A = kRows[alpha < 6 ? alpha : 0];
    S_FLOAT_VECTOR4* r = &out[3 * (i - 1)];
    // Interleaves colour and alpha weights. Colour operation 2 with alpha operation 0 gives 1, 0,
    // 0, 0, then 1, 1, 0, 0, then zeros.
    r[0] = {C[0], A[0], A[1], C[1]};
    r[1] = {C[2], A[2], A[3], C[3]};
    r[2] = {C[4], C[4], C[4], A[4]};
  }
  // Stages past the current count keep their old values in storage, and only the registers in use
  // are marked.
  MarkFromZero(m_tables[eST_SCENE], eSS_TEX_BLEND, n > 1 ? 3 * (n - 1) : 0);
}

// Builds a right-handed projection for row vectors, where w becomes -z. The two depths must
// differ, and the aspect and the angle must not be zero. A scale above 1 widens the view.
void BuildPerspective(S_FLOAT_MATRIX44* out, f32 fieldOfView, f32 aspect, f32 z1, f32 z2, u32 style, f32 scale) {
  const f32 y = 1.0f / (std::tan(fieldOfView * 0.5f) * scale);
  *out = {};
  out->m[0][0] = y / aspect;
  out->m[1][1] = y;
  out->m[2][3] = -1.0f;
  if (style & 2) {
    // This style maps depth to 0..1. With z1 = 1 and z2 = 5 both terms are -1.25, so z = -1 gives
    // 0 and z = -5 gives 5 / 5 = 1.
    out->m[2][2] = z2 / (z1 - z2);
    out->m[3][2] = out->m[2][2] * z1;
  } else {
    // The other style maps the same range to -1..1.
    out->m[2][2] = (z1 + z2) / (z1 - z2);
    out->m[3][2] = 2.0f * z1 * z2 / (z1 - z2);
  }
}

}  // namespace orgl
