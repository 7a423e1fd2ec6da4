/*
 * Draws blend-map terrain by turning the draw records of a terrain file into techniques, textures
 * and constants. InitParameters builds two register tables, and Begin and End bracket the drawing
 * by saving and restoring the context state. In between, BeginTerrainPass sets the mode,
 * SetChunkTransform loads a chunk's matrices, and SetupDrawRecord gathers a record's textures in
 * m_picks and its sizes in m_layerConstants. CommitChanges then binds what the selected
 * technique's key asks for, so a record has to be set up before it is committed. The inverse world
 * and view-to-local matrices are cached behind valid flags that BeginTerrainPass and
 * ResetDrawCaches clear.
 */
#include "engine/shader/terrain_shader.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/recording_context.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u8 kVS = 1u << eSPS_VERTEX, kPS = 1u << eSPS_PIXEL, kHS = 1u << eSPS_HULL, kDS = 1u << eSPS_DOMAIN;

// The rows are indexed by the eTRS_ constants, so their order must follow that enumeration.
// mNormalL2V has three rows, matching the three vectors of m_viewToLocal that InitParameters
// attaches to it.
const S_SHADER_PARAM_DESC kTerrainParams[eTRS_COUNT] = {
    {"scale", kVS, eSPT_FLOAT4, 0},
    {"gMrpRng", kVS, eSPT_FLOAT4, 0},
    {"texsize0", kVS | kPS | kDS, eSPT_FLOAT4, 0},
    {"texsize1", kVS | kPS | kDS, eSPT_FLOAT2, 0},
    {"bmsize", kVS | kPS | kDS, eSPT_FLOAT4, 0},
    {"clipToRTT", kVS, eSPT_FLOAT4, 0},
    {"spec0", kVS | kPS, eSPT_FLOAT4, 0},
    {"spec1", kVS | kPS, eSPT_FLOAT4, 0},
    {"texsizeFar", kVS | kPS | kDS, eSPT_FLOAT4, 0},
    {"mNormalL2V", kVS | kPS, eSPT_FLOAT4, 3},
    {"heightmapScale", kPS | kHS | kDS, eSPT_FLOAT4, 0},
    {"vViewZ", kHS | kDS, eSPT_FLOAT4, 0},
    {"vTessMaxDist", kHS | kDS, eSPT_FLOAT2, 0},
    {"fTessFrustumEpsilon", kHS, eSPT_FLOAT, 0},
    {"fTessBackFaceCull", kHS, eSPT_FLOAT, 0},
    {"fTessFactor", kHS, eSPT_FLOAT, 0},
    {"fTessDistanceAdapt", kHS, eSPT_FLOAT, 0},
    {"vTessRecipScreenEdge", kDS, eSPT_FLOAT2, 0},
};
const S_SHADER_PARAM_LIST kTerrainParamList = {nullptr, 0, eTRS_COUNT, kTerrainParams};

// State-block kinds whose combinations a register table covers.
constexpr u32 kTerrainTableKinds[] = {CShader::eSB_LIGHTING, CShader::eSB_SKINNING, CShader::eSB_SOURCES,
                                      CShader::eSB_STAGES};

// Counts the slots that the mask admits and that have an ordinal in this stage; -1 means the stage
// does not read the slot. The shift needs tables of at most 64 slots.
u32 CountSourceRows(const CShaderParameterTable* table, u32 stage, u64 mask) {
  u32 n = 0;
  for (u32 i = 0; i < table->m_slotCount; ++i)
    if ((mask >> i & 1) && table->Slot(i).ordinals[stage] != -1) ++n;
  return n;
}

// Applies one block of a kind listed in kTerrainTableKinds. The default branch serves eSB_STAGES,
// so a kind added to that list needs its own case here.
bool ApplyTerrainStateBlock(CShader* shader, u32 kind, u32 index) {
  switch (kind) {
    case CShader::eSB_LIGHTING: return shader->SetStateBlock0(index);
    case CShader::eSB_SKINNING: return shader->SetStateBlock2(index);
    case CShader::eSB_SOURCES: return shader->SetStateBlock3(index);
    default: return shader->SetStateBlock4(index);
  }
}

}  // namespace

// Gathers the tables a register can be filled from: the shared ones, the shader's own and the
// extra ones. The scene table is counted through the scene mask and the others in full. Without a
// state manager the shared entries stay null and add nothing to the counts.
void BuildRegisterSources(const CShader* shader, S_REGISTER_SOURCES* out) {
  *out = S_REGISTER_SOURCES{};
  const CShaderStateManager* sm = shader->m_stateManager;
  if (sm)
    for (u32 i = eST_TRANSFORM; i <= eST_SCENE; ++i) out->tables[i] = sm->GetTable(i);
  out->tables[S_REGISTER_SOURCES::kOwn] = shader->m_ownTable;
  for (u32 i = 0; i < CShader::kExtraTables; ++i)
    out->tables[S_REGISTER_SOURCES::kOwn + 1 + i] = shader->m_extraTables[i];
  out->sceneMask = shader->GetSceneMask();
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage)
    for (u32 i = 0; i < S_REGISTER_SOURCES::kSources; ++i)
      if (out->tables[i])
        out->counts[stage] +=
            CountSourceRows(out->tables[i], stage, i == S_REGISTER_SOURCES::kScene ? out->sceneMask : ~u64{0});
}

// Places a chunk in the world for any shader that reads the first bone or a "scale" parameter, not
// just the classes here.
void WriteTerrainChunkBone(CShader* shader, const S_TERRAIN_CHUNK_INFO& info, const S_FLOAT_MATRIX44& world,
                           f32 value) {
  S_FLOAT_MATRIX44 w = world;
  // Shader sets before "1000" take the chunk's height in the bone itself.
  if (shader->m_file && shader->m_file->GetFormatTag() < 0x30303031u) {
    // Scales the local y axis and then lifts the translation. With an identity world, a height
    // scale of 2 and an offset of 10, a local height of 3 ends at 3 * 2 + 10 = 16.
    for (f32& e : w.m[1]) e *= info.heightScale;
    w.m[3][1] += info.heightOffset;
  }
  CShaderStateManager* sm = shader->m_stateManager;
  if (sm && sm->m_storage) {
    S_FLOAT_VECTOR4* bone = sm->m_storage->l2w;
    // The bone holds the first three matrix columns as vectors, so the translation row lands in
    // their w components. The fourth column is dropped.
    for (u32 c = 0; c < 3; ++c) bone[c] = {w.m[0][c], w.m[1][c], w.m[2][c], w.m[3][c]};
    // The bone was written directly into storage, so the table has to be told that its three
    // vectors changed.
    if (CShaderParameterTable* transform = sm->GetTable(eST_TRANSFORM)) transform->WidenDirtyRange(eTS_L2W, 0, 3);
  }
  // The height scale and offset are passed here for any file format. A shader without this
  // parameter is not an error, so the result is dropped.
  const f32 scale[4] = {value, info.heightScale, value, info.heightOffset};
  (void)shader->SetConstantByName("scale", eSPT_FLOAT4, 1, scale);
}

// ---- set-up ----------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CBlendMapTerrainShader::OwnParameters() { return &kTerrainParamList; }

// Drops the texture contexts first and then the two register tables that InitParameters created.
CBlendMapTerrainShader::~CBlendMapTerrainShader() {
  ReleaseDrawReferences();
  for (CShaderRegisterTable*& table : m_registerTables)
    if (table) {
      ReleaseOwnedResource(table);
      table = nullptr;
    }
}

// Runs once the base set-up has succeeded, because the register sources are read from the tables
// that exist by then.
bool CBlendMapTerrainShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // Identity matrices keep the eye and light transforms defined until the first chunk sets real
  // ones.
  m_inverseWorld = m_depthOffsetViewProjection = m_plainViewProjection = m_viewToLocal = kIdentityMatrix;
  // The table reads m_viewToLocal in place, so CommitChanges just updates the matrix and marks the
  // range dirty.
  if (m_ownTable) m_ownTable->AttachStorage(eTRS_NORMAL_L2V, &m_viewToLocal, 3 * sizeof(S_FLOAT_VECTOR4));
  S_REGISTER_SOURCES sources;
  BuildRegisterSources(this, &sources);
  u16 counts[eSPS_COUNT];
  for (u32 stage = 0; stage < eSPS_COUNT; ++stage) counts[stage] = u16(sources.counts[stage]);
  // Table 0 serves mode 0 and table 1 serves mode 1; BuildRegisterTable decides which techniques
  // go into which.
  for (u32 mode = 0; mode < 2; ++mode) {
    m_registerTables[mode] = CShaderRegisterTable::Create(m_allocator, counts, sources.sceneMask);
    // A conflicting stage stays marked in the table; the table still serves the others.
    (void)BuildRegisterTable(m_registerTables[mode], mode);
  }
  m_mode = m_level = kTerrainNoPass;
  m_physicallyBased = false;
  const char* name = GetEntryName();
  // Features are found by substring in the entry name, so a name containing both "Rtt2" and "Tss"
  // sets both flags. A null name sets none.
  m_rtt2 = name && std::strstr(name, "Rtt2");
  m_tss = name && std::strstr(name, "Tss");
  m_l2w = name && std::strstr(name, "L2w");
  // The frustum epsilon starts at 0.
  if (m_tss) SetTssParameters({64.0f, 5000.0f, 0.0f, 0.0f, 0.05f, 1.7453293f, 0.5f});
  m_flags |= kFlagPassGroupAtOnce;
  // A negative value leaves the choice to the draw record; SetupDrawRecord lets any other value
  // override it.
  m_forcedTechnique = -1;
  return true;
}

// Compares the first four bytes, the key, and ignores the rest of the record. Records too short
// for a key are compatible with anything.
bool CBlendMapTerrainShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  if (GetTechniqueSize() < 4) return true;
  return std::memcmp(candidate, request, 4) == 0;
}

u32 CBlendMapTerrainShader::GetTechniqueCount() const {
  return m_file ? m_file->GetStateBlockCount(eSB_TECHNIQUE) : 0;
}

// Returns all ones when there is no file, no record or no room for a key.
u32 CBlendMapTerrainShader::GetTechniqueKey(u32 index) const {
  if (!m_file || m_file->GetStateBlockSize(eSB_TECHNIQUE) < 4) return 0xFFFFFFFFu;
  const u8* record = m_file->GetStateBlock(eSB_TECHNIQUE, index);
  return record ? LoadLe32(record) : 0xFFFFFFFFu;
}

// A linear search in which the first of several equal keys wins; -1 means not found.
i32 CBlendMapTerrainShader::FindTechnique(u32 key) const {
  const u32 count = GetTechniqueCount();
  for (u32 i = 0; i < count; ++i)
    if (GetTechniqueKey(i) == key) return i32(i);
  return -1;
}

// Checks the table against what the shader can draw, by putting the shader through the
// combinations of its state blocks and techniques and testing the stage bindings of each. It stops
// with false at the first conflict.
bool CBlendMapTerrainShader::BuildRegisterTable(CShaderRegisterTable* table, u32 mode) {
  if (!table || !m_file || !m_stateManager) return false;
  S_REGISTER_SOURCES sources;
  BuildRegisterSources(this, &sources);
  table->Reset();
  u32 counts[4], index[4] = {};
  u32 combinations = 1;
  for (u32 k = 0; k < 4; ++k) {
    // A kind without blocks counts as one; a zero here would make the product zero and skip the
    // whole walk.
    counts[k] = std::max(1u, m_file->GetStateBlockCount(kTerrainTableKinds[k]));
    combinations *= counts[k];
  }
  bool changed[4] = {};
  bool techniqueChanged = false;
  const u32 techniques = GetTechniqueCount();
  for (u32 combination = 0; combination < combinations; ++combination) {
    // Reads the combination as a mixed-radix number. With counts 2, 3, 1, 1, combination 5 gives 5
    // % 2 = 1, then 2 % 3 = 2, then 0 and 0. The divisor uses k - 1 because k has already been
    // stepped.
    for (u32 k = 0, rest = combination; k < 4; ++k, rest /= counts[k - 1]) {
      index[k] = rest % counts[k];
      const u32 kind = kTerrainTableKinds[k];
      // A block that is already active is not set again, and a kind is marked as changed only when
      // the setter accepted it.
      if (index[k] != m_indices[kind] && ApplyTerrainStateBlock(this, kind, index[k])) changed[k] = true;
    }
    for (u32 t = 0; t < techniques; ++t) {
      const u32 key = GetTechniqueKey(t);
      const bool layered = (key & kTerrainKindMask) == kTerrainKindLayered;
      // Keys below 0x10000 are split: layered ones belong to table 1 and the rest to table 0.
      // Larger keys are checked for both tables.
      if (key < 0x10000u && (mode == 0 ? layered : !layered)) continue;
      if (m_indices[eSB_TECHNIQUE] != t) {
        (void)SetTechnique(t);
        techniqueChanged = true;
      }
      // Stages whose binding cannot be made are not checked.
      (void)CreatePassStageShaders();
      if (!CheckTechniqueStages(table, sources)) return false;
    }
  }
  // Kinds that were moved go back to block 0, and so does the technique, whatever was active
  // before the walk.
  for (u32 k = 0; k < 4; ++k)
    if (changed[k]) (void)ApplyTerrainStateBlock(this, kTerrainTableKinds[k], 0);
  if (techniqueChanged) (void)SetTechnique(0);
  return true;
}

// Tests the stage shaders used by the passes of the current technique.
bool CBlendMapTerrainShader::CheckTechniqueStages(CShaderRegisterTable* table, const S_REGISTER_SOURCES& sources) {
  // SetTechnique may have left the pass group stale, and the loop below would then read the passes
  // of another technique.
  if (m_flags & kFlagPassGroupStale) RefreshPassGroup();
  for (u32 pass = 0; pass < m_file->GetPassCount(); ++pass) {
    S_SHADER_PASS_ENTRY entry;
    if (!m_file->GetPassEntry(m_passGroup + pass, &entry)) continue;
    // The order must match the stage numbers, since the position in this array also indexes the
    // shader counts and bindings.
    const i16 stages[] = {entry.vertex, entry.pixel, entry.hull, entry.domain, entry.geometry};
    for (u32 stage = 0; stage < 5; ++stage) {
      const i16 shader = stages[stage];
      // A negative index means the pass has no shader for this stage. Indices out of range and
      // stages without bindings are skipped rather than reported.
      if (shader < 0 || u32(shader) >= m_file->GetShaderCount(stage) || !m_stageBindings[stage]) continue;
      const S_SHADER_STAGE_BINDING* binding = m_stageBindings[stage][shader];
      if (binding && !table->CheckStage(stage, sources, binding)) return false;
    }
  }
  return true;
}

// ---- references ------------------------------------------------------------------------------------

void CBlendMapTerrainShader::SetChunkTextureContext(CDX11TexContext* context) {
  HoldResource(&m_chunkTextures, context);
}
void CBlendMapTerrainShader::SetDetailTextureContext(CDX11TexContext* context) {
  HoldResource(&m_detailTextures, context);
}
void CBlendMapTerrainShader::SetParameterTextureContext(CDX11TexContext* context) {
  HoldResource(&m_parameterTextures, context);
}

void CBlendMapTerrainShader::SetExtraTexture(u32 i, CDX11TexContext* textures) {
  // An index above 2 is ignored, and no reference is taken on its context.
  if (i < 3) HoldResource(&m_extraTextures[i], textures);
}

// The contexts are held and must be let go, while the layer arrays are borrowed and merely
// forgotten. A zero layer count makes LayerTexture return null afterwards.
void CBlendMapTerrainShader::ReleaseDrawReferences() {
  HoldResource<CDX11TexContext>(&m_layerTextures, nullptr);
  HoldResource<CDX11TexContext>(&m_chunkTextures, nullptr);
  HoldResource<CDX11TexContext>(&m_detailTextures, nullptr);
  HoldResource<CDX11TexContext>(&m_parameterTextures, nullptr);
  for (CDX11TexContext*& textures : m_extraTextures) HoldResource<CDX11TexContext>(&textures, nullptr);
  m_layers = nullptr;
  m_layerExtensions = nullptr;
  m_layerCount = 0;
}

// Forgets the picked textures and has both cached matrices computed again. Use it when the world
// or camera changes within a pass.
void CBlendMapTerrainShader::ResetDrawCaches() {
  std::fill(std::begin(m_picks), std::end(m_picks), nullptr);
  m_inverseWorldValid = 0;
  m_viewToLocalValid = 0;
}

// ---- pass ------------------------------------------------------------------------------------------

bool CBlendMapTerrainShader::Begin() {
  if (!CShader::Begin()) return false;
  // Shaders with "L2w" in their name keep the world-space eye; the others get it in terrain space,
  // and End writes the world-space one back.
  if (!m_l2w) WriteEye(true);
  m_mode = m_level = kTerrainNoPass;
  CDX11SynergisticGraphicsContext* c = m_context;
  // Saves what the terrain modes change. Three blend enables are kept because SetBlendTargets can
  // touch up to three targets.
  m_savedAlphaFunc = c->GetAlphaFunc();
  m_savedAlphaRef = c->GetAlphaRef();
  m_savedBlendWord = c->GetBlendWord(0);
  m_savedAlphaTest = c->GetAlphaTest();
  for (u32 t = 0; t < 3; ++t) m_savedBlend[t] = c->GetBlendEnable(t);
  m_savedDepthWrite = c->GetDepthWrite();
  // States that the plain matrix is loaded, since WriteViewProjection trusts this flag and skips a
  // write that would change nothing.
  m_w2pHoldsDepthOffset = false;
  return true;
}

// Writes the camera position, taken through m_inverseWorld as it stands when local is set. Without
// a camera or an eye table nothing is written.
void CBlendMapTerrainShader::WriteEye(bool local) {
  const S_CAMERA* camera = ShaderCamera(this);
  CShaderParameterTable* eye = m_stateManager ? m_stateManager->GetTable(eST_EYE) : nullptr;
  if (!camera || !eye) return;
  S_FLOAT_VECTOR4 position = camera->eye;
  if (local) Vec4Transform(&position, &m_inverseWorld, &camera->eye);
  eye->SetShaderConstantVector(eES_EYE, &position.x);
}

// Swaps between the two matrices made by SetDepthOffsetMatrices and writes only when the choice
// changes. Those matrices must therefore be ready before the first base record switches to the
// offset one.
void CBlendMapTerrainShader::WriteViewProjection(bool depthOffset) {
  if (depthOffset == m_w2pHoldsDepthOffset) return;
  m_w2pHoldsDepthOffset = depthOffset;
  if (CShaderParameterTable* transform = m_stateManager->GetTable(eST_TRANSFORM))
    transform->SetShaderConstantMatrix(
        eTS_W2P, depthOffset ? &m_depthOffsetViewProjection.m[0][0] : &m_plainViewProjection.m[0][0]);
}

// Undoes Begin and the modes while the pass is still open; the base End comes last.
void CBlendMapTerrainShader::End() {
  CDX11SynergisticGraphicsContext* c = m_context;
  // The context skips slots that are already empty.
  for (u32 slot = 0; slot < kTextureSlots; ++slot) c->SetTextureSampler(kStagePixel, slot, nullptr);
  std::fill(std::begin(m_picks), std::end(m_picks), nullptr);
  if (!m_l2w) WriteEye(false);
  m_mode = m_level = kTerrainNoPass;
  c->SetAlphaTestFunc(m_savedAlphaFunc, m_savedAlphaRef);
  c->SetBlendFunction(m_savedBlendWord);
  for (u32 t = 0; t < 3; ++t) c->SetBlendEnable(t, m_savedBlend[t]);
  c->SetAlphaTest(m_savedAlphaTest);
  c->SetDepthWrite(m_savedDepthWrite);
  // Has an effect only if the last record left the depth-offset matrix in place.
  WriteViewProjection(false);
  (void)m_stateManager->SetProgramBinding(nullptr);
  CShader::End();
}

// Makes the default technique and the mode's register table current. If either is missing, the
// present technique and binding stay.
void CBlendMapTerrainShader::SelectDefaultTechnique(u32 mode) {
  const i32 technique = FindTechnique(kTerrainDefaultTechnique);
  CShaderRegisterTable* table = GetRegisterTable(mode);
  if (technique < 0 || !table) return;
  if (m_indices[eSB_TECHNIQUE] != u32(technique)) (void)SetTechnique(u32(technique));
  // A table the manager refuses leaves the per-shader bindings in charge.
  (void)m_stateManager->SetProgramBinding(table);
}

// Switches blending on the targets the shader writes: the first, a second for Rtt2, and a third
// for Rtt2 together with Tss.
void CBlendMapTerrainShader::SetBlendTargets(CDX11SynergisticGraphicsContext* context, bool on) {
  context->SetBlendEnable(0, on);
  if (m_rtt2) context->SetBlendEnable(1, on);
  if (m_rtt2 && m_tss) context->SetBlendEnable(2, on);
}

// Starts a mode. Modes 0 and 1 also select a technique and set context state; the others just
// record the mode and clear the matrix caches.
void CBlendMapTerrainShader::BeginTerrainPass(CDX11SynergisticGraphicsContext* context, i32 mode, u32 /*pass*/) {
  m_mode = mode;
  m_inverseWorldValid = 0;
  m_viewToLocalValid = 0;
  if (mode == 0) {
    SelectDefaultTechnique(0);
    const CDX11Surface* target = context->GetRenderTargetSurface(0);
    // The target merely has to exist with a size above zero; its dimensions do not enter the
    // constant. Read as scale and offset pairs, the constant maps x from -1..1 to 0..1 and y from
    // 1..-1 to 0..1.
    if (target && target->m_width > 0 && target->m_height > 0 && m_ownTable) {
      static constexpr f32 kClipToRtt[4] = {0.5f, 0.5f, -0.5f, 0.5f};
      m_ownTable->SetShaderConstantVector(eTRS_CLIP_TO_RTT, kClipToRtt);
    }
    context->SetAlphaTest(false);
  } else if (mode == 1) {
    SelectDefaultTechnique(1);
    // These are the blending settings for overlaid layers; SetRecordBlendState turns them off
    // again for a chunk's first record.
    SetBlendTargets(context, true);
    context->SetAlphaTest(true);
    context->SetBlendFunction(0x111100u);
    context->SetAlphaTestFunc(4, 0);
  }
}

void CBlendMapTerrainShader::ApplyTerrainDescription(const S_TERRAIN_DESC& desc) {
  S_FLOAT_VECTOR4 colours[4];
  // Copies the first 64 bytes as four vectors. The w of the second is thus the word at offset 28
  // that VertexSources reads, and the w of the fourth is the height value at offset 60.
  std::memcpy(colours, desc.bytes, sizeof colours);
  (void)SetVertexSourceConfig(desc.VertexSources(), colours);
  // An empty stage list and a zeroed skinning configuration replace whatever was set before, so
  // the terrain does not inherit them.
  S_TEXTURE_STAGE_LIST empty{};
  empty.spMap = -1;
  (void)SetTextureStageList(&empty, nullptr, 0);
  (void)SetSkinningConfig(0, 0, 0, 0);
  m_physicallyBased = desc.IsPhysicallyBased();
}

// The context is held, but the layer arrays are borrowed and must outlive the drawing. Null layers
// force the count to 0, so the range checks reject any layer index.
void CBlendMapTerrainShader::SetLayerTextures(CDX11TexContext* context, const S_TERRAIN_LAYER* layers,
                                              const S_TERRAIN_LAYER_EXT* extensions, u32 layerCount) {
  HoldResource(&m_layerTextures, context);
  m_layers = layers;
  m_layerExtensions = extensions;
  m_layerCount = layers ? layerCount : 0;
}

void CBlendMapTerrainShader::SetChunkTransform(const S_TERRAIN_CHUNK_INFO& info, const S_FLOAT_MATRIX44& world,
                                               f32 value) {
  // The inverse is taken from the first chunk after the cache was cleared, and later chunks reuse
  // it. Chunks of one pass must share a world matrix unless ResetDrawCaches is called between
  // them.
  if (!m_inverseWorldValid) {
    MatrixInverse(&m_inverseWorld, nullptr, &world);
    m_inverseWorldValid = 1;
  }
  WriteTerrainChunkBone(this, info, world, value);
  if (m_ownTable) {
    m_ownTable->SetShaderConstantVector(eTRS_BMSIZE, info.blendMapSize);
    m_ownTable->SetShaderConstantVector(eTRS_TEXSIZE_FAR, info.farTextureSize);
  }
}

// Prepares the plain view-projection and one shifted in depth. With near 1, far 101 and an offset
// of 0.5, the shift is 2 * 0.5 * 101 * 1 / 100 = 1.01, with its sign taken from camera flag 2. On
// the early return both matrices are equal, so choosing either draws the same.
void CBlendMapTerrainShader::SetDepthOffsetMatrices(f32 depthOffset) {
  const CShaderStateManager* sm = m_stateManager;
  m_plainViewProjection = sm && sm->m_storage ? sm->m_storage->w2p : kIdentityMatrix;
  m_depthOffsetViewProjection = m_plainViewProjection;
  const S_CAMERA* camera = ShaderCamera(this);
  const f32 range = camera ? camera->farZ - camera->nearZ : 0.0f;
  // A camera without depth range has no offset to give.
  if (depthOffset <= 0.0f || !camera || std::fabs(range) <= kMathsEpsilon) return;
  S_FLOAT_MATRIX44 projection = camera->projection;
  const f32 delta = 2.0f * depthOffset * camera->farZ * camera->nearZ / range;
  projection.m[3][2] += (camera->flags & 2u) ? -delta : delta;
  Mat44Multiply(&m_depthOffsetViewProjection, &camera->view, &projection);
}

// In mode 1 the record at position 0 is the base: opaque, writing depth, with the depth-offset
// matrix. Later records are blended over it without writing depth. Other modes leave the state
// alone.
bool CBlendMapTerrainShader::SetRecordBlendState(CDX11SynergisticGraphicsContext* context,
                                                 const S_TERRAIN_DRAW& /*record*/, u32 position) {
  if (m_mode != 1) return true;
  const bool base = position == 0;
  context->SetAlphaTest(!base);
  SetBlendTargets(context, !base);
  context->SetDepthWrite(base);
  WriteViewProjection(base);
  return true;
}

// Gives null for a layer index outside the array or when no texture context is set, so callers can
// pass record values unchecked.
const S_TEXTURE_BINDING* CBlendMapTerrainShader::LayerTexture(u32 layer, bool second) const {
  if (!m_layers || layer >= m_layerCount || !m_layerTextures) return nullptr;
  const S_TERRAIN_LAYER& l = m_layers[layer];
  return m_layerTextures->GetSlot(second ? l.secondTexture : l.texture);
}

// Turns a draw record into a technique, picks and layer constants. Entries it does not write keep
// their earlier values, and CommitChanges goes by the technique's key when it decides which picks
// to bind.
void CBlendMapTerrainShader::SetupDrawRecord(const S_TERRAIN_DRAW& record, const S_TERRAIN_CHUNK_INFO& info) {
  const i32 technique = m_forcedTechnique >= 0 ? m_forcedTechnique : i32(record.technique);
  if (u32(technique) < GetTechniqueCount()) {
    // Clearing the pending flag keeps CommitChanges from running technique selection over the
    // index chosen here.
    m_flags &= ~kFlagTechniquePending;
    if (m_indices[eSB_TECHNIQUE] != u32(technique)) (void)SetTechnique(u32(technique));
  }
  // A forced technique and modes 2, 4 and 5 stop here, with no layer textures or constants
  // gathered.
  if (m_forcedTechnique >= 0 || m_mode == 2 || m_mode == 4 || m_mode == 5) return;
  // Three is the size of the record's layer array, so a larger count must not be followed.
  const u32 layers = std::min<u32>(record.layerCount, 3);
  for (u32 k = 0; k < layers; ++k) {
    const u32 layer = record.layers[k];
    S_FLOAT_VECTOR4& constants = m_layerConstants[k];
    // Zeroed first, so an index outside the layer array leaves zeros instead of the previous
    // record's sizes.
    constants = {};
    if (m_layers && layer < m_layerCount) {
      constants.x = m_layers[layer].textureSize[0];
      constants.y = m_layers[layer].textureSize[1];
      if (m_layerExtensions) {
        constants.z = m_layerExtensions[layer].heightMapScale[0];
        constants.w = m_layerExtensions[layer].heightMapScale[1];
      }
    }
    m_picks[ePICK_LAYER0 + k] = LayerTexture(layer, false);
  }
  if (record.flags & kTerrainDrawChunkTexture)
    m_picks[ePICK_CHUNK] =
        m_chunkTextures ? m_chunkTextures->GetSlot(i32(info.chunkTextureBase) + record.chunkTextureOffset) : nullptr;
  // Modes 1 and 3 need no more than the layers and the chunk texture, apart from the second
  // textures that an Rtt2 shader takes in mode 1.
  if (m_mode == 1 || m_mode == 3) {
    if (m_rtt2 && m_mode == 1) {
      if (layers > 0) m_picks[ePICK_SECOND_A] = LayerTexture(record.layers[0], true);
      if (layers > 1) m_picks[ePICK_SECOND_B] = LayerTexture(record.layers[1], true);
    }
    return;
  }
  if (record.flags & kTerrainDrawExtraTextures) {
    // Takes the first texture of an extra context; a missing or empty context gives null.
    auto view = [&](u32 i) {
      const CDX11TexContext* set = m_extraTextures[i];
      return set && set->GetCount() >= 1 ? set->GetSlot(0) : nullptr;
    };
    m_picks[ePICK_EXTRA1] = view(0);
    if (m_rtt2) m_picks[ePICK_EXTRA2] = view(1);
    if (m_rtt2 && m_tss) m_picks[ePICK_EXTRA3] = view(2);
  }
  if (record.flags & kTerrainDrawDetailTexture)
    m_picks[ePICK_DETAIL] = m_detailTextures ? m_detailTextures->GetSlot(info.detailTexture) : nullptr;
  // The parameter texture shares the chunk's detail index, and a negative index means the chunk
  // has neither.
  if (m_parameterTextures && info.detailTexture >= 0) {
    m_picks[ePICK_PARAMETER] = m_parameterTextures->GetSlot(info.detailTexture);
    (void)SetTextureParameter(eTT_PARAMETER, m_picks[ePICK_PARAMETER], m_parameterTextures);
  }
  // Here the second textures go by position: layer 0 to A and layer 1 to B, without looking at the
  // layer flags.
  if (m_physicallyBased) {
    if (layers > 0) m_picks[ePICK_SECOND_A] = LayerTexture(record.layers[0], true);
    if (layers > 1) m_picks[ePICK_SECOND_B] = LayerTexture(record.layers[1], true);
  } else {
    u32 found = 0;
    // Packs the second textures of flagged layers without gaps. If layer 0 has none but layer 1
    // does, layer 1's texture becomes A. The search ends after two.
    for (u32 k = 0; k < layers && found < 2; ++k) {
      const u32 layer = record.layers[k];
      if (!m_layers || layer >= m_layerCount || !(m_layers[layer].flags & 1)) continue;
      m_picks[ePICK_SECOND_A + found++] = LayerTexture(layer, true);
    }
  }
  if (m_ownTable && m_layers) {
    // There are constants for two specular vectors, so a third layer's vector is not passed on.
    for (u32 k = 0; k < 2 && k < layers; ++k) {
      const u32 layer = record.layers[k];
      if (layer < m_layerCount && (m_layers[layer].flags & 4))
        m_ownTable->SetShaderConstantVector(k == 0 ? eTRS_SPEC0 : eTRS_SPEC1, m_layers[layer].specular);
    }
  }
}

// Converts the settings into the forms the hull and domain stages read, clamping them so that no
// reciprocal divides by zero.
void CBlendMapTerrainShader::SetTssParameters(const S_TESSELLATION& p) {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return;
  const f32 q = std::max(p.maxDistance, kMathsEpsilon);
  // Stores the distance with its reciprocal: 5000 gives 5000 and 0.0002.
  const f32 maxDistance[2] = {q, 1.0f / q};
  t->SetShaderConstantVector2(eTRS_TESS_MAX_DIST, maxDistance);
  t->SetShaderConstantFloat(eTRS_TESS_FRUSTUM_EPSILON, std::max(p.frustumEpsilon, 0.0f));
  t->SetShaderConstantFloat(eTRS_TESS_BACK_FACE_CULL, FastCos(p.backFaceCullAngle));
  // Keeps the factor within 1 to 64, the largest tessellation factor Direct3D 11 accepts.
  t->SetShaderConstantFloat(eTRS_TESS_FACTOR, p.factor >= 64.0f ? 64.0f : std::max(p.factor, 1.0f));
  // An adaptation of 0.75 gives 1 / 0.25 = 4 and 0 gives 1. At 1 or above the clamp holds the
  // divisor at epsilon, so the result stays finite.
  const f32 r = std::clamp(1.0f - p.distanceAdapt, kMathsEpsilon, 1.0f);
  t->SetShaderConstantFloat(eTRS_TESS_DISTANCE_ADAPT, 1.0f / r);
  // A positive edge length is inverted, 8 becoming 0.125; zero and negative values pass through
  // unchanged.
  const f32 edges[2] = {p.screenEdgeX > 0.0f ? 1.0f / p.screenEdgeX : p.screenEdgeX,
                        p.screenEdgeY > 0.0f ? 1.0f / p.screenEdgeY : p.screenEdgeY};
  t->SetShaderConstantVector2(eTRS_TESS_RECIP_SCREEN_EDGE, edges);
}

// ---- commit ----------------------------------------------------------------------------------------

void CBlendMapTerrainShader::BindPick(u32 id, u32 pick) {
  const u32 slot = BoundTextureSlot(this, id);
  if (slot != kNoSlot) m_textureSlots[slot] = m_picks[pick];
}

// Like BindPick, but sets the texture directly on the context's domain stage instead of going
// through m_textureSlots.
void CBlendMapTerrainShader::BindDomainPick(u32 id, u32 pick) {
  const u32 slot = BoundTextureSlot(this, id);
  if (slot != kNoSlot) m_context->SetTextureSampler(kStageDomain, slot, m_picks[pick]);
}

// Combines the gathered picks and constants with the selected technique's key, then lets the base
// class commit.
void CBlendMapTerrainShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  // Without a record long enough to hold a key, the key is all ones and both second-texture bits
  // read as set.
  const u32 key = m_technique && GetTechniqueSize() >= 4 ? LoadLe32(m_technique) : 0xFFFFFFFFu;
  const u32 kind = key & kTerrainKindMask;
  const bool useA = (key & kTerrainKeySecondA) || m_physicallyBased;
  const bool useB = (key & kTerrainKeySecondB) || m_physicallyBased;
  const bool extraKind = kind == kTerrainKindExtra || kind == kTerrainKindExtraDetail;
  BindPick(eTT_LAYER0, ePICK_LAYER0);
  BindPick(eTT_LAYER1, ePICK_LAYER1);
  if (kind == kTerrainKindLayered) BindPick(eTT_LAYER2, ePICK_LAYER2);
  // Unit A is bound if either bit is set and B only if both are. A key with just the B bit thus
  // still reads pick A, where SetupDrawRecord packs a lone second texture.
  if (useA || useB) BindPick(eTT_SECOND_A, ePICK_SECOND_A);
  if (useA && useB) BindPick(eTT_SECOND_B, ePICK_SECOND_B);
  BindPick(eTT_CHUNK, ePICK_CHUNK);
  if (extraKind) {
    // The first extra texture takes the unit that layered techniques use for their third layer.
    // The domain stage below has a separate id for it.
    BindPick(eTT_LAYER2, ePICK_EXTRA1);
    if (m_physicallyBased) BindPick(eTT_EXTRA2, ePICK_EXTRA2);
  }
  if (kind == kTerrainKindExtraDetail || kind == kTerrainKindDetail) BindPick(eTT_DETAIL, ePICK_DETAIL);
  const S_CAMERA* camera = ShaderCamera(this);
  if (m_tss) {
    if (useA || useB) BindDomainPick(eTT_SECOND_A, ePICK_SECOND_A);
    if (useA && useB) BindDomainPick(eTT_SECOND_B, ePICK_SECOND_B);
    BindDomainPick(eTT_CHUNK, ePICK_CHUNK);
    if (extraKind) {
      BindDomainPick(eTT_EXTRA1, ePICK_EXTRA1);
      BindDomainPick(eTT_EXTRA3, ePICK_EXTRA3);
    }
    if (camera && m_ownTable) {
      // The third column of the view matrix; its dot product with a world position (w = 1) gives
      // the view-space depth.
      const S_FLOAT_MATRIX44& v = camera->view;
      const f32 viewZ[4] = {v.m[0][2], v.m[1][2], v.m[2][2], v.m[3][2]};
      m_ownTable->SetShaderConstantVector(eTRS_VIEW_Z, viewZ);
    }
  }
  if (CShaderParameterTable* t = m_ownTable) {
    const S_FLOAT_VECTOR4* l = m_layerConstants;
    // The second layer's pair is stored as y, x: sizes (2, 3) and (4, 5) become 2, 3, 5, 4. The
    // height-map pairs keep their plain order.
    const f32 size0[4] = {l[0].x, l[0].y, l[1].y, l[1].x};
    const f32 size1[2] = {l[2].x, l[2].y};
    const f32 heights[4] = {l[0].z, l[0].w, l[1].z, l[1].w};
    t->SetShaderConstantVector(eTRS_TEXSIZE0, size0);
    t->SetShaderConstantVector2(eTRS_TEXSIZE1, size1);
    t->SetShaderConstantVector(eTRS_HEIGHTMAP_SCALE, heights);
    // Goes from view to world to terrain space, once until the cache is cleared. It runs only
    // while the parameter still reads the attached storage. The orthonormal inverse requires a
    // view matrix without scale.
    if (!m_viewToLocalValid && camera && t->Slot(eTRS_NORMAL_L2V).valueState == eSVS_STORAGE) {
      S_FLOAT_MATRIX44 viewInverse;
      Mat44InverseOrthonormal(&viewInverse, &camera->view);
      Mat44Multiply(&m_viewToLocal, &viewInverse, &m_inverseWorld);
      t->WidenDirtyRange(eTRS_NORMAL_L2V, 0, 3);
      m_viewToLocalValid = 1;
    }
  }
  CShaderStateManager* sm = m_stateManager;
  // These kinds repack the lights on each commit without asking whether they are dirty, so a new
  // m_inverseWorld takes effect even if the lights are unchanged.
  if ((kind == kTerrainKindExtra || kind == kTerrainKindExtraDetail || kind == kTerrainKindDetail) && !m_l2w) {
    // Lights arrive in terrain space.
    sm->PackLightsTransformed(&m_lighting[eLW_DIRECTIONAL], &m_inverseWorld, true);
    sm->ClearLightsDirty();
  } else if (sm->LightsDirty()) {
    sm->PackLights(&m_lighting[eLW_DIRECTIONAL]);
    sm->ClearLightsDirty();
  }
  // Comes last, so that the slots, constants and lights written above are in place for the base
  // commit.
  CShader::CommitChanges();
}

// ---- physically based form ---------------------------------------------------------------------

bool CPhysicallyBasedBlendMapTerrainShader::InitParameters() {
  if (!CPhysicallyBasedShaderBase::InitParameters()) return false;
  ReadMultiAmbientSpecularMapOption(m_file, &m_specularCount, &m_branch, 0);
  // Rounds up to whole four-component registers: 5 weights need 2, and 0 need none.
  m_weightRegisters = (m_specularCount + 3) / 4;
  return true;
}

}  // namespace orgl
