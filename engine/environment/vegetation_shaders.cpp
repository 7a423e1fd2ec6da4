/*
 * Feeds the grass and tree shaders their constants and decides which techniques suit a request.
 * Initialisation writes defaults into the shader's own parameter table and attaches a small dummy
 * set; setters then overwrite table slots, and CommitChanges adds what depends on the draw before
 * the base class commits. Grass wind can also come from another thread: it is parked under a lock
 * and copied into the table by the next commit. The tree constants are written by free functions,
 * so that the tree shader and the tree shadow-map shader can share them.
 */
#include "engine/environment/vegetation_shaders.h"

#include <algorithm>
#include <cfloat>

#include "engine/gfx/recording_context.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

// One bit per shader stage, so that a parameter used by both can combine them, as
// g_vPigmentMapScale does.
constexpr u8 kVegetationVS = 1u << eSPS_VERTEX, kVegetationPS = 1u << eSPS_PIXEL;

// The setters index this table by E_GRASS_SHADER_SLOT, so entries must keep the order of the enum,
// and each type must suit the setter used on its slot. A missing entry would still compile and
// leave a zeroed one at the end.
const S_SHADER_PARAM_DESC kGrassParams[eGRS_SLOTS] = {
    {"g_vWindCurrentDir", kVegetationVS, eSPT_FLOAT4, 0},
    {"g_fWindCurrentPower", kVegetationVS, eSPT_FLOAT, 0},
    {"g_vEyePosition", kVegetationVS, eSPT_FLOAT4, 0},
    {"g_fFarClipBegin", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fFarClipEnd", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fNearClip", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fGrassNearThinOut", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fFarScaleBegin", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fFarScaleEnd", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fWidthScale", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fHeightScale", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fPhase", kVegetationVS, eSPT_FLOAT, 0},
    {"g_fOscPhase", kVegetationVS, eSPT_FLOAT, 0},
    {"g_vAttribute", kVegetationVS, eSPT_FLOAT4, 0},
    {"g_vAttCache0", kVegetationVS, eSPT_FLOAT4, 0},
    {"g_fAttCache1", kVegetationVS, eSPT_FLOAT, 0},
    {"g_vFieldRange", kVegetationVS, eSPT_FLOAT4, 0},
    {"g_vPigmentMapScale", kVegetationVS | kVegetationPS, eSPT_FLOAT2, 0},
};
const S_SHADER_PARAM_LIST kGrassList = {nullptr, 0, eGRS_SLOTS, kGrassParams};

// Same order as E_TREE_SHADER_SLOT, for the same reason. The tree shadow-map shader uses this
// table too.
const S_SHADER_PARAM_DESC kTreeParams[eTRE_SLOTS] = {
    {"tree_vWindDir", kVegetationVS, eSPT_FLOAT4, 0},
    {"tree_fWindPower", kVegetationVS, eSPT_FLOAT, 0},
    {"tree_fBoxOffset", kVegetationVS, eSPT_FLOAT, 0},
    {"tree_fHeightOffset", kVegetationVS, eSPT_FLOAT, 0},
    {"tree_vPhase", kVegetationVS, eSPT_FLOAT4, 0},
    {"tree_vAttribute1", kVegetationVS, eSPT_FLOAT4, 0},
    {"tree_vAttribute2", kVegetationVS, eSPT_FLOAT4, 0},
    {"tree_vLeafCardDir", kVegetationVS, eSPT_FLOAT4, 0},
    {"tree_fScale", kVegetationVS, eSPT_FLOAT, 0},
    {"tree_vEnableDetail", kVegetationPS, eSPT_FLOAT4, 0},
};
const S_SHADER_PARAM_LIST kTreeList = {nullptr, 0, eTRE_SLOTS, kTreeParams};

const S_SHADER_PARAM_DESC kDummyParams[1] = {{"fDummy", kVegetationVS, eSPT_FLOAT, 0}};
const S_SHADER_PARAM_LIST kDummyList = {nullptr, 0, 1, kDummyParams};

// The shader's own dummy set: the one it already holds, else a new one.
// Null when it can be neither found nor made and attached.
CShaderParameterTable* AttachDummySet(CShader* shader) {
  if (CShaderParameterTable* shared = shader->FindParameterTableOf(&kDummyList)) {
    // The extra reference makes both paths alike: whether the set was found or created, the caller
    // owns one reference and gives it back through ReleaseDummySet.
    shared->AddRef();
    return shared;
  }
  CShaderParameterTable* table = CShaderParameterTable::Create(shader->m_allocator, &kDummyList, 0);
  if (!table) return nullptr;
  // One reference is ours (created with it), one the shader's extra place.
  if (!shader->AddParameterTable(table)) {
    // The shader did not take the set, so our reference is dropped here and the caller gets null.
    table->Release();
    return nullptr;
  }
  return table;
}

// Does nothing for a shader whose initialisation stopped before the set was attached, and clears
// the pointer so that a second call is harmless.
void ReleaseDummySet(CShaderParameterTable** table) {
  if (*table) (*table)->Release();
  *table = nullptr;
}

// Words compared: at most what the file's technique records hold.
bool SameLeadingWords(const CShader* shader, const void* candidate, const void* request, u32 words) {
  // The length is passed in bytes: 4 words are 16 bytes.
  return TechniquePrefixEqual(shader, candidate, request, 4 * words);
}

}  // namespace

// Hands out the very list that AttachDummySet searches for and creates from, so callers and
// shaders mean the same set.
const S_SHADER_PARAM_LIST* VegetationDummyList() { return &kDummyList; }

// ---- grass ------------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CGrassShader::OwnParameters() { return &kGrassList; }

CGrassShader::~CGrassShader() {
  for (u32 i = 0; i < 2; ++i) {
    // Storing null gives back the texture reference taken in SetTextureParameter. The views carry
    // no reference and are merely cleared.
    HoldResource<CResource>(&m_vertexTextures[i], nullptr);
    m_vertexViews[i] = nullptr;
  }
  ReleaseDummySet(&m_dummy);
}

// The base class goes first, since m_ownTable is read right after it. A shader without its own
// table just skips the defaults, but one without the dummy set fails.
bool CGrassShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  if (CShaderParameterTable* t = m_ownTable) {
    static constexpr f32 kDirection[4] = {1, 0, 0, 0}, kZero[4] = {0, 0, 0, 0};
    static constexpr f32 kAttribute[4] = {10.0f, 0.7f, 6.0f, 0.5f}, kCache0[4] = {7.0f, 0.0f, 60.0f, 0.0f};
    static constexpr f32 kPigment[2] = {1.0f, 1.0f};
    t->SetShaderConstantVector(eGRS_WIND_CURRENT_DIR, kDirection);
    t->SetShaderConstantFloat(eGRS_WIND_CURRENT_POWER, 1.0f);
    t->SetShaderConstantVector(eGRS_EYE_POSITION, kZero);
    t->SetShaderConstantFloat(eGRS_FAR_CLIP_BEGIN, 10000.0f);
    t->SetShaderConstantFloat(eGRS_FAR_CLIP_END, 20000.0f);
    t->SetShaderConstantFloat(eGRS_NEAR_CLIP, 1000.0f);
    // No setter of this class writes this slot or the pigment map scale, so these defaults stand
    // unless other code writes the table.
    t->SetShaderConstantFloat(eGRS_NEAR_THIN_OUT, 1000.0f);
    t->SetShaderConstantFloat(eGRS_FAR_SCALE_BEGIN, 1000.0f);
    t->SetShaderConstantFloat(eGRS_FAR_SCALE_END, 2000.0f);
    // Scales are stored less 1, so zero here means an unchanged width and height.
    t->SetShaderConstantFloat(eGRS_WIDTH_SCALE, 0.0f);
    t->SetShaderConstantFloat(eGRS_HEIGHT_SCALE, 0.0f);
    t->SetShaderConstantFloat(eGRS_PHASE, 0.0f);
    t->SetShaderConstantFloat(eGRS_OSC_PHASE, 0.0f);
    t->SetShaderConstantVector(eGRS_ATTRIBUTE, kAttribute);
    t->SetShaderConstantVector(eGRS_ATT_CACHE0, kCache0);
    t->SetShaderConstantFloat(eGRS_ATT_CACHE1, 0.5f);
    t->SetShaderConstantVector(eGRS_FIELD_RANGE, kZero);
    t->SetShaderConstantVector2(eGRS_PIGMENT_MAP_SCALE, kPigment);
  }
  m_dummy = AttachDummySet(this);
  return m_dummy != nullptr;
}

// Only records the texture and view; they reach the context in CommitChanges. False tells the
// caller that the id is not one of the two handled here.
bool CGrassShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* view, CResource* texture) {
  for (u32 i = 0; i < 2; ++i)
    if (id == kGrassVertexTextureIds[i]) {
      HoldResource(&m_vertexTextures[i], texture);
      m_vertexViews[i] = view;
      return true;
    }
  return false;
}

bool CGrassShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Only the first four words have to agree; techniques that differ in later words still count as
  // compatible.
  return SameLeadingWords(this, candidate, request, 4);
}

void CGrassShader::SetEyePosition(const S_FLOAT_VECTOR4& eye) {
  // The address of x stands for all four floats of the vector. Like the other setters, this one
  // silently does nothing when the shader has no table of its own.
  if (m_ownTable) m_ownTable->SetShaderConstantVector(eGRS_EYE_POSITION, &eye.x);
}
void CGrassShader::SetFarClipBegin(f32 value) {
  if (m_ownTable) m_ownTable->SetShaderConstantFloat(eGRS_FAR_CLIP_BEGIN, value);
}
void CGrassShader::SetFarClipEnd(f32 value) {
  if (m_ownTable) m_ownTable->SetShaderConstantFloat(eGRS_FAR_CLIP_END, value);
}
void CGrassShader::SetNearClip(f32 value) {
  if (m_ownTable) m_ownTable->SetShaderConstantFloat(eGRS_NEAR_CLIP, value);
}

void CGrassShader::SetFarScale(f32 begin, f32 end, f32 widthScale, f32 heightScale) {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return;
  t->SetShaderConstantFloat(eGRS_FAR_SCALE_BEGIN, begin);
  t->SetShaderConstantFloat(eGRS_FAR_SCALE_END, end);
  // A scale of 1.5 is stored as 0.5 and a scale of 0 as -1; a negative scale such as -3 is also
  // held at -1.
  t->SetShaderConstantFloat(eGRS_WIDTH_SCALE, std::clamp(widthScale - 1.0f, -1.0f, FLT_MAX));
  t->SetShaderConstantFloat(eGRS_HEIGHT_SCALE, std::clamp(heightScale - 1.0f, -1.0f, FLT_MAX));
}

void CGrassShader::SetFieldRange(const S_FLOAT_VECTOR4& range) {
  if (m_ownTable) m_ownTable->SetShaderConstantVector(eGRS_FIELD_RANGE, &range.x);
}

// Writes straight into the table without a lock, so it belongs on the thread that commits; other
// threads use PostWind.
void CGrassShader::SetWind(const S_GRASS_WIND& wind) {
  CShaderParameterTable* t = m_ownTable;
  if (!t) return;
  t->SetShaderConstantFloat(eGRS_WIND_CURRENT_POWER, wind.power);
  t->SetShaderConstantVector(eGRS_WIND_CURRENT_DIR, &wind.direction.x);
  t->SetShaderConstantVector(eGRS_ATTRIBUTE, &wind.attribute.x);
  // The cached products of direction, power and attribute.
  const S_FLOAT_VECTOR4& d = wind.direction;
  const S_FLOAT_VECTOR4& a = wind.attribute;
  const f32 p = wind.power;
  // Power scales only the first two products. Direction (0, 0, 1), power 2 and attribute (10, 0.5,
  // 6, w) give {0, 10, 60, 0}. The products must be rebuilt whenever one of their inputs changes,
  // which is why all of them are set together here.
  const f32 cache0[4] = {d.x * p * a.y * a.x, d.z * p * a.y * a.x, a.z * d.z * a.x, -(a.z * d.x * a.x)};
  t->SetShaderConstantVector(eGRS_ATT_CACHE0, cache0);
  t->SetShaderConstantFloat(eGRS_ATT_CACHE1, a.w);
  t->SetShaderConstantFloat(eGRS_PHASE, wind.phase);
  t->SetShaderConstantFloat(eGRS_OSC_PHASE, wind.oscillationPhase);
}

// Word 0 is among the leading words that IsTechniqueCompatible compares, so it takes part in the
// choice of technique.
void CGrassShader::SetStateWord0(u32 value) { SetRequestedTechniqueWord(this, 0, value); }

void CGrassShader::PostWind(const S_GRASS_WIND& wind) {
  // Keeps the record from being read half written. The call can wait here while a commit is
  // applying an earlier wind, because that commit holds the lock to its end.
  std::lock_guard<std::mutex> hold(m_windLock);
  // Only the latest wind is kept: of two posts before a commit, the first is overwritten and never
  // applied.
  m_pendingWind = wind;
  m_windPending.store(true, std::memory_order_release);
}

void CGrassShader::CommitChanges() {
  // Left unlocked at first, so a commit with no wind waiting never touches the mutex.
  std::unique_lock<std::mutex> hold(m_windLock, std::defer_lock);
  if (m_windPending.load(std::memory_order_acquire)) {
    hold.lock();
    // Must come before the base commit below, so that the new constants go out with this commit
    // and not the next.
    SetWind(m_pendingWind);
  }
  // Registers are looked up for the current pass, so there must be a context, a file and a chosen
  // pass.
  if (m_context && m_file && m_currentPass >= 0)
    for (u32 i = 0; i < 2; ++i) {
      const u32 reg = FindExtraTextureSlot(kGrassVertexTextureIds[i]);
      // A pass that does not use the texture has no slot for it and is skipped. The view is
      // whatever was set last, or null if none was.
      if (reg != kNoSlot) m_context->SetTextureSampler(kStageVertex, reg, m_vertexViews[i]);
    }
  CShader::CommitChanges();
  // Cleared while the lock is still held, so no new wind can be posted between applying the old
  // one and clearing the flag, and be lost. A commit that found no wind leaves the flag alone, so
  // one posted meanwhile waits for the next commit.
  if (hold.owns_lock()) m_windPending.store(false, std::memory_order_relaxed);
}

// ---- trees ------------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CTreeShader::OwnParameters() { return &kTreeList; }

CTreeShader::~CTreeShader() { ReleaseDummySet(&m_dummy); }

// Takes a plain CShader because its two users share no tree base class. The slots count from the
// start of the shader's own table, which must therefore begin with the tree entries.
void SetTreeDefaults(CShader* shader) {
  CShaderParameterTable* t = shader->m_ownTable;
  if (!t) return;
  static constexpr f32 kDirection[4] = {1, 0, 1, 0}, kZero[4] = {0, 0, 0, 0};
  t->SetShaderConstantVector(eTRE_WIND_DIR, kDirection);
  t->SetShaderConstantFloat(eTRE_WIND_POWER, 1.0f);
  t->SetShaderConstantFloat(eTRE_BOX_OFFSET, 0.0f);
  t->SetShaderConstantFloat(eTRE_HEIGHT_OFFSET, 0.0f);
  // The detail switches start at zero; CTreeShader::CommitChanges works them out again for each
  // commit.
  for (u32 slot : {eTRE_PHASE, eTRE_ATTRIBUTE1, eTRE_ATTRIBUTE2, eTRE_LEAF_CARD_DIR, eTRE_ENABLE_DETAIL})
    t->SetShaderConstantVector(slot, kZero);
  t->SetShaderConstantFloat(eTRE_SCALE, 100.0f);
}

// Leaves eTRE_ENABLE_DETAIL alone, since that slot depends on the textures of the draw and not on
// the wind.
void SetTreeParameters(CShader* shader, const S_TREE_WIND& wind) {
  CShaderParameterTable* t = shader->m_ownTable;
  if (!t) return;
  t->SetShaderConstantVector(eTRE_WIND_DIR, &wind.direction.x);
  t->SetShaderConstantFloat(eTRE_WIND_POWER, wind.power);
  t->SetShaderConstantFloat(eTRE_BOX_OFFSET, wind.boxOffset);
  t->SetShaderConstantFloat(eTRE_HEIGHT_OFFSET, wind.heightOffset);
  t->SetShaderConstantVector(eTRE_PHASE, &wind.outputPhases.x);
  t->SetShaderConstantVector(eTRE_ATTRIBUTE1, &wind.attribute1.x);
  t->SetShaderConstantVector(eTRE_ATTRIBUTE2, &wind.attribute2.x);
  t->SetShaderConstantVector(eTRE_LEAF_CARD_DIR, &wind.leafCardDirection.x);
  // The scale is not taken from the record: it is the same constant as in SetTreeDefaults.
  t->SetShaderConstantFloat(eTRE_SCALE, 100.0f);
}

bool CTreeShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // Checked before the dummy set is attached, so a refused shader has none to release. A shader
  // with no file is refused as well.
  if (!m_file || m_file->GetStoredVersion() < FourCC("3000")) return false;
  SetTreeDefaults(this);
  m_dummy = AttachDummySet(this);
  return m_dummy != nullptr;
}

void CTreeShader::CommitChanges() {
  // Rebuilt from nothing on each commit, so a detail texture that has left the stage list is
  // switched off again. Ids 128 and 130 give {1, 0, 1, 0}; 129 and 130 without 128 give all zeros.
  f32 present[3] = {};
  for (u32 i = 0; i < m_stageList.entryCount; ++i)
    for (u32 k = 0; k < 3; ++k)
      if (m_stageList.entries[i].codeA == kTreeDetailTextureIds[k]) present[k] = 1.0f;
  // Details 2 and 3 work on top of the first.
  if (present[0] == 0.0f) present[1] = present[2] = 0.0f;
  const f32 enable[4] = {present[0], present[1], present[2], 0.0f};
  // Written before the base commit so that the switches match the textures of this same draw.
  if (m_ownTable) m_ownTable->SetShaderConstantVector(eTRE_ENABLE_DETAIL, enable);
  CShader::CommitChanges();
}

bool CTreeShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Trees compare a single word, against four for grass.
  return SameLeadingWords(this, candidate, request, 1);
}

// Unlike CTreeShader, this adds no version check and no dummy set to its base class; it only needs
// the shared tree defaults.
bool CTreeShadowMapShader::InitParameters() {
  if (!CShadowMapShader::InitParameters()) return false;
  SetTreeDefaults(this);
  return true;
}

bool CPhysicallyBasedGrassShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Two words more than the plain grass shader, so techniques that one treats as equal can be told
  // apart here.
  return SameLeadingWords(this, candidate, request, 6);
}

bool CPhysicallyBasedTreeShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Four words where the plain tree shader compares one.
  return SameLeadingWords(this, candidate, request, 4);
}

}  // namespace orgl
