/*
 * Computes shader constants for water and static illumination on the CPU, just before they are
 * needed for a draw. The parameter lists fix the slot order, InitParameters fills in defaults, and
 * CommitChanges turns dirty input slots into derived ones. Each CommitChanges does its own work
 * first and then calls its parent's, ending in CShader's, so the derived values are in the tables
 * by then. Calm and stream water append two slots to the common water list and share their
 * numbering. A word of the technique record chooses between two sets of colour formulas.
 */
#include "engine/shader/water_shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/gfx/recording_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/shader_state_manager.h"

namespace orgl {

namespace {

constexpr u8 kWaterVS = 1u << eSPS_VERTEX, kWaterPS = 1u << eSPS_PIXEL;

// The rows must stay in the order of E_WATER_SLOT, because the code addresses slots by those
// numbers. The entries with stage mask 0 (wtRfIdx, wtDep, wtRfCol) are inputs for the CPU formulas
// only.
const S_SHADER_PARAM_DESC kWaterParams[eWT_SLOTS] = {
    {"wtCol0", kWaterPS, eSPT_FLOAT4, 0},  {"wtCol1", kWaterPS, eSPT_FLOAT4, 0},
    {"wtCol2", kWaterPS, eSPT_FLOAT4, 0},  {"wtFad", kWaterPS, eSPT_FLOAT4, 0},
    {"wtFDif", kWaterPS, eSPT_FLOAT3, 0},  {"wtFAmb", kWaterPS, eSPT_FLOAT3, 0},
    {"wtF0", kWaterPS, eSPT_FLOAT4, 0},    {"wtF1", kWaterPS, eSPT_FLOAT4, 0},
    {"wtW2T", kWaterVS | kWaterPS, eSPT_FLOAT4, 3}, {"wtW2E", kWaterVS | kWaterPS, eSPT_FLOAT4, 3},
    {"wtAmp", kWaterPS, eSPT_FLOAT, 0},    {"wtRGBS", kWaterPS, eSPT_FLOAT, 0},
    {"wtRfIdx", 0, eSPT_FLOAT4, 0},        {"wtDep", 0, eSPT_FLOAT, 0},
    {"wtRfCol", 0, eSPT_FLOAT3, 0},
};
const S_SHADER_PARAM_LIST kWaterList = {nullptr, 0, eWT_SLOTS, kWaterParams};

const S_SHADER_PARAM_DESC kCalmWaterParams[] = {{"cwTrs", kWaterVS | kWaterPS, eSPT_FLOAT4, 0},
                                                {"cwCyc", 0, eSPT_FLOAT2, 0}};
// The two chained rows follow the common ones, so they become slots 15 and 16, which are eWT_TRS
// and eWT_RATE. The stream list below has to keep the same order, derived vector first and input
// second.
const S_SHADER_PARAM_LIST kCalmWaterList = ChainParameters(&kWaterList, 2, kCalmWaterParams);

const S_SHADER_PARAM_DESC kStreamWaterParams[] = {{"swTrs", kWaterVS | kWaterPS, eSPT_FLOAT4, 0},
                                                  {"swSpd", 0, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kStreamWaterList = ChainParameters(&kWaterList, 2, kStreamWaterParams);

// The address of the list built from this row is the key by which InitParameters finds a table
// that is already present, so there must be just one such list.
const S_SHADER_PARAM_DESC kDepthRangeParams[] = {{"wtDRange", kWaterVS | kWaterPS, eSPT_FLOAT4, 0}};
const S_SHADER_PARAM_LIST kDepthRangeList = {nullptr, 0, 1, kDepthRangeParams};

const S_SHADER_PARAM_DESC kStaticIlluminationParams[eSI_SLOTS] = {
    {"cstAm", kWaterPS, eSPT_FLOAT3, 0}, {"cstRan", kWaterPS, eSPT_FLOAT3, 0}, {"cstEm", kWaterPS, eSPT_FLOAT3, 0},
    {"cstSc", kWaterPS, eSPT_FLOAT3, 0}, {"cstMax", 0, eSPT_FLOAT3, 0},
};
const S_SHADER_PARAM_LIST kStaticIlluminationList = {nullptr, 0, eSI_SLOTS, kStaticIlluminationParams};

// ln 10 x (0.0008, 0.0005, 0.0004): the water's own extinction per channel.
constexpr f32 kWaterExtinction[3] = {0.001842068f, 0.0011512926f, 0.000921034f};
// This is 1.33299 squared, the index InitParameters sets by default. The sun's transmission uses
// this constant and does not read eWT_RF_IDX.
constexpr f32 kWaterRefractionSquared = 1.7768625f;
constexpr f32 kWaterAmbientShare = 0.8267001f;
// 1 / ln 2: it turns a natural exponent into a base-2 one, so exp2(-kLog2E x) equals exp(-x).
constexpr f32 kLog2E = 1.442695f;

u64 WaterSlotBit(u32 slot) { return u64{1} << slot; }

// The fractional part with the sign of the argument.
f32 WaterFrac(f32 x) { return x - std::trunc(x); }

// frac(tx x rate + frac(tz x rate) x ty) of the scene's vTimer.
f32 TimerPhase(const CShaderStateManager* sm, f32 rate) {
  const CShaderParameterTable* scene = sm ? sm->GetTable(eST_SCENE) : nullptr;
  const f32* t = scene ? scene->Slot(eSS_TIMER).value.floats : nullptr;
  if (!t) return 0.0f;
  // For a whole t[1] and non-negative values this is the fraction of (t[0] + t[1] t[2]) x rate.
  // Dropping whole turns before the multiplication keeps the product small, so the f32 keeps its
  // fractional digits. With t = (1, 2, 0.5) and rate 0.25 it is 0.25 + 0.125 x 2 = 0.5.
  return WaterFrac(t[0] * rate + WaterFrac(t[2] * rate) * t[1]);
}

// Values within epsilon of zero, and NaN, which fails both comparisons, give the fallback instead
// of a huge or non-finite inverse.
f32 WaterGuardedInverse(f32 x, f32 fallback) { return (x < -kMathsEpsilon || x > kMathsEpsilon) ? 1.0f / x : fallback; }

}  // namespace

const S_SHADER_PARAM_LIST* WaterDepthRangeList() { return &kDepthRangeList; }

// ---- water base ------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CWaterShaderBase::OwnParameters() { return &kWaterList; }

CWaterShaderBase::CWaterShaderBase() {
  std::memcpy(m_environmentRows, &kIdentityMatrix, sizeof m_environmentRows);
}

CWaterShaderBase::~CWaterShaderBase() {
  if (m_depthRange) m_depthRange->Release();
  HoldResource<CResource>(&m_waterTextureHolder, nullptr);
  HoldResource<CDX11Texture>(&m_secondTexture, nullptr);
  m_waterTexture = nullptr;
}

CShaderParameterTable* CWaterShaderBase::CreateDepthRangeTable(IMemoryAllocator* allocator) {
  CShaderParameterTable* table = CShaderParameterTable::Create(allocator, &kDepthRangeList, 0);
  if (table) {
    static constexpr f32 kZero[4] = {};
    table->SetShaderConstantVector(0, kZero);
  }
  return table;
}

f32 CWaterShaderBase::GetTextureRgbScale(CDX11SynergisticGraphicsContext* /*context*/,
                                         const S_TEXTURE_BINDING* texture) {
  const void* data = nullptr;
  // A null texture, an absent block and a short block all give the neutral scale 1.
  u32 size = 0;
  // The scale is read only from a block that holds both words.
  if (!texture || !FindTaggedBlock(texture, 0, &data, &size) || size < 8) return 1.0f;
  const u8* bytes = static_cast<const u8*>(data);
  if (!(LoadLe32(bytes) & 1)) return 1.0f;
  f32 scale;
  std::memcpy(&scale, bytes + 4, 4);
  return scale;
}

bool CWaterShaderBase::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // Reusing a table that is already attached makes its users see the same depth range. It takes
  // its own reference here because the destructor releases one whichever branch ran.
  if (CShaderParameterTable* shared = FindParameterTableOf(&kDepthRangeList)) {
    shared->AddRef();
    m_depthRange = shared;
  } else {
    m_depthRange = CreateDepthRangeTable(m_allocator);
    if (!m_depthRange || !AddParameterTable(m_depthRange)) return false;
  }
  m_rgbScale = 1.0f;
  CShaderParameterTable* t = m_ownTable;
  // Without an own table there are no defaults to set, and that still counts as success.
  if (!t) return true;
  t->AttachStorage(eWT_W2T, m_textureRows, sizeof m_textureRows);
  // Only three of the four rows are attached, matching the count 3 of wtW2E; sizeof the whole
  // array would be one row too many.
  t->AttachStorage(eWT_W2E, m_environmentRows, 3 * sizeof(S_FLOAT_VECTOR4));
  static constexpr f32 kRefraction[4] = {1.33299f, 1.33299f, 1.33299f, 1.0f};
  static constexpr f32 kWhite[3] = {1.0f, 1.0f, 1.0f};
  t->SetShaderConstantFloat(eWT_AMP, 0.1f);
  t->SetShaderConstantVector(eWT_RF_IDX, kRefraction);
  t->SetShaderConstantFloat(eWT_DEP, 1.0f);
  t->SetShaderConstantFloat(eWT_RGBS, m_rgbScale);
  t->SetShaderConstantFloat3(eWT_RF_COL, kWhite);
  return true;
}

// A null record or one too short for the word reads as 0, so callers need no size check, and a
// short technique takes the branch for word 1 below 1.
u32 CWaterShaderBase::TechniqueWord(const u8* record, u32 word) const {
  return record && GetTechniqueSize() >= 4 * (word + 1) ? LoadLe32(record + 4 * word) : 0;
}

bool CWaterShaderBase::IsTechniqueCompatible(const void* candidate, const void* request) {
  const u8* a = static_cast<const u8*>(candidate);
  const u8* b = static_cast<const u8*>(request);
  for (u32 w = 0; w < 3; ++w)
    if (TechniqueWord(a, w) != TechniqueWord(b, w)) return false;
  // Word 3 acts as a flag: 1 and 5 are compatible, 0 and 1 are not.
  return (TechniqueWord(a, 3) != 0) == (TechniqueWord(b, 3) != 0);
}

bool CWaterShaderBase::SetMaterialTexture(u32 id, const S_TEXTURE_BINDING* texture, CResource* holder) {
  if (id != kWaterTextureId) return SetTextureParameter(id, texture, holder);
  m_waterTexture = texture;
  HoldResource(&m_waterTextureHolder, holder);
  if (!texture) return true;
  m_rgbScale = GetTextureRgbScale(m_context, texture);
  const bool scaled = m_rgbScale != 1.0f;
  // Word 3 of the requested technique records whether the scale differs from 1. It is rewritten,
  // as little-endian bytes 12 to 15, only when that answer flips, so a new texture of the same
  // kind causes no technique selection. The pending flag defers the selection to the next
  // CommitChanges.
  if (m_requested && GetTechniqueSize() >= 16 && (TechniqueWord(m_requested, 3) != 0) != scaled) {
    const u32 word = scaled ? 1u : 0u;
    for (u32 b = 0; b < 4; ++b) m_requested[12 + b] = u8(word >> (8 * b));
    m_flags |= kFlagTechniquePending;
  }
  return true;
}

void CWaterShaderBase::SetSecondTexture(CDX11Texture* texture) { HoldResource(&m_secondTexture, texture); }

void CWaterShaderBase::SetWaterSlot(u32 offset, const S_TEXTURE_BINDING* texture) {
  // Shader sets with too many samplers leave no room for the water's textures.
  const u32 slot = GetTextureBase() + offset;
  if (slot < kTextureSlots) m_textureSlots[slot] = texture;
}

void CWaterShaderBase::End() {
  m_context->SetTextureSampler(kStagePixel, 0, nullptr);
  m_context->SetTextureSampler(kStagePixel, 1, nullptr);
  CShader::End();
}

void CWaterShaderBase::UpdateFresnelTerms() {
  CShaderParameterTable* t = m_ownTable;
  const f32* n = t->Slot(eWT_RF_IDX).value.floats;
  const f32* c = t->Slot(eWT_RF_COL).value.floats;
  const bool modeB = TechniqueWord(m_technique, 1) >= 1;
  const f32 w = modeB ? 3.0f / (n[0] + n[1] + n[2]) : 1.0f;
  f32 f0[4], f1[4];
  for (u32 i = 0; i < 3; ++i) {
    const f32 r = (n[i] - 1.0f) / (n[i] + 1.0f);
    f0[i] = r * r * c[i];
    f1[i] = (1.0f - r * r) * c[i];
  }
  f0[3] = w;
  f1[3] = 1.0f - w;
  t->SetShaderConstantVector(eWT_F0, f0);
  t->SetShaderConstantVector(eWT_F1, f1);
}

// Fills the colour and fade slots from the material, the lights and the depth. It needs the own
// table and the manager's material table, while the environment, its lights and its camera may
// each be null and then contribute nothing.
void CWaterShaderBase::UpdateWaterColours() {
  CShaderParameterTable* t = m_ownTable;
  const CShaderStateManager* sm = m_stateManager;
  const f32 depth = t->Slot(eWT_DEP).value.floats[0];
  const f32* diffuse = sm->GetTable(eST_MATERIAL)->Slot(eMS_DIFF).value.floats;
  const S_SCENE_ENVIRONMENT* e = sm->GetEnvironment();
  static const f32 kNoAmbient[4] = {};
  const f32* ambient = e ? e->ambient : kNoAmbient;

  // Absorption and extinction.
  const f32 opacity = std::isnan(diffuse[3]) ? 0.9999f : std::min(diffuse[3], 0.9999f);
  // k is chosen so that exp(-2 k depth) = 1 - opacity, which is a path down and back up. Opacity
  // 0.75 at depth 1 gives -0.5 ln 0.25, about 0.693. A depth near zero gives k = 0, and then alpha
  // and the colours built on it are 0.
  const f32 k = (depth < -kMathsEpsilon || depth > kMathsEpsilon) ? std::log(1.0f - opacity) * -0.5f / depth : 0.0f;
  f32 sigma[3], alpha[3];
  for (u32 i = 0; i < 3; ++i) {
    sigma[i] = k + kWaterExtinction[i];
    // The fixed extinction added to k keeps the divisor above zero when k is 0.
    alpha[i] = k / sigma[i];
  }
  // The lights' sum and the sun's height.
  f32 light[4] = {};
  f32 sunHeight = 0.0f;
  bool sunFound = false;
  if (e) {
    const S_FLOAT_VECTOR4* dir = e->lights[eLIGHT_DIRECTIONAL];
    for (u32 i = 0; dir && i < e->counts[eLIGHT_DIRECTIONAL]; ++i) {
      const S_FLOAT_VECTOR4* record = dir + i * kLightRegisters[eLIGHT_DIRECTIONAL];
      const f32 colour[4] = {record[1].x, record[1].y, record[1].z, record[1].w};
      for (u32 c = 0; c < 4; ++c) light[c] += colour[c];
      // The first light with a vertical component decides the height, even if it points upward and
      // so ends in the branch without sun. Lights before and after it still add their colour.
      if (!sunFound && record[0].y != 0.0f) {
        sunHeight = -record[0].y;
        sunFound = true;
      }
    }
    const S_FLOAT_VECTOR4* hemi = e->lights[eLIGHT_HEMISPHERE];
    for (u32 i = 0; hemi && i < e->counts[eLIGHT_HEMISPHERE]; ++i) {
      const S_FLOAT_VECTOR4* record = hemi + i * kLightRegisters[eLIGHT_HEMISPHERE];
      const f32 sky[4] = {record[1].x, record[1].y, record[1].z, record[1].w};
      const f32 ground[4] = {record[2].x, record[2].y, record[2].z, record[2].w};
      for (u32 c = 0; c < 4; ++c) light[c] += sky[c] + ground[c];
    }
  }
  // Sun transmission through the surface.
  f32 transmission = 0.0f;
  // Unpolarised Fresnel reflection for a ray whose cosine with the vertical is s, subtracted from
  // 1. For s = 1, g is 1.33299 and q is 1, which leaves about 0.9796, the same share as in
  // UpdateFresnelTerms.
  if (sunHeight > 0.0f) {
    const f32 s = sunHeight;
    const f32 g = std::sqrt(s * s + kWaterRefractionSquared - 1.0f);
    const f32 a = g - s, b = g + s;
    const f32 q = (b * s - 1.0f) / (a * s + 1.0f);
    transmission = 1.0f - a * a / (2.0f * b * b) * (q * q + 1.0f);
  } else {
    // With no sun above the surface the transmission stays 0, and the small height only keeps 1 /
    // sunHeight finite, at 10000.
    sunHeight = 0.0001f;
  }
  f32 ambientShare[4];
  for (u32 c = 0; c < 4; ++c) ambientShare[c] = kWaterAmbientShare * ambient[c];

  f32 col0[4], col1[4], col2[4], fade[4];
  fade[3] = 1.0f / sunHeight;
  if (TechniqueWord(m_technique, 1) < 1) {
    f32 view = 0.0f;
    if (e && e->camera) {
      S_FLOAT_VECTOR4 toEye;
      Vec4Sub(&toEye, &e->camera->eye, &e->camera->target);
      const f32 length = Vec3Length(&toEye);
      // The view is positive when the camera looks down. Eye and target at the same point give 0
      // and so a facing factor of 1; looking straight down gives 0.5.
      view = length > 0.0f ? toEye.y / length : 0.0f;
    }
    const f32 facing = view > 0.0f ? 1.0f / (1.0f + view) : 1.0f;
    f32 p[3];
    for (u32 i = 0; i < 3; ++i) {
      // A base-2 exponent for the whole depth. The other branch leaves the depth out, so its fade
      // is per unit of depth.
      fade[i] = -kLog2E * depth * sigma[i];
      // The path is 1 / sunHeight down along the sun's ray plus 1 straight up, in units of the
      // depth. With a fade of -1 and the sun overhead that is exp2(-2) = 0.25.
      p[i] = std::exp2(fade[i] * (1.0f / sunHeight + 1.0f));
      col0[i] = light[i] * transmission * alpha[i] * diffuse[i];
      col1[i] = ambientShare[i] * facing * alpha[i] * diffuse[i];
      col2[i] = col1[i] * p[i];
    }
    col0[3] = 0.0f;
    col1[3] = 1.0f;
    // This scalar is formed from the red channel alone, and the test avoids dividing by a sum of
    // zero.
    col2[3] = ambient[0] + light[0] > 0.0f
                  ? -(ambientShare[0] * p[0] + light[0] * transmission) / (ambient[0] + light[0])
                  : -1.0f;
  } else {
    // A + S = 0 gives non-finite shares, passed on as they are.
    f32 sunShare[3], ambientOnly[3];
    for (u32 i = 0; i < 3; ++i) {
      const f32 total = ambient[i] + light[i];
      fade[i] = -kLog2E * sigma[i];
      col0[i] = light[i] * transmission * alpha[i] * diffuse[i];
      col1[i] = ambientShare[i] * alpha[i] * diffuse[i];
      col2[i] = total * alpha[i] * diffuse[i];
      // The shares are stored as base-2 logarithms, the same unit as fade: sunlight making up half
      // of the total gives -1. These two slots are written in this branch only.
      sunShare[i] = std::log2(light[i] * transmission / total);
      ambientOnly[i] = std::log2(ambientShare[i] / total);
    }
    col0[3] = col1[3] = col2[3] = 0.0f;
    t->SetShaderConstantFloat3(eWT_FDIF, sunShare);
    t->SetShaderConstantFloat3(eWT_FAMB, ambientOnly);
  }
  t->SetShaderConstantVector(eWT_COL0, col0);
  t->SetShaderConstantVector(eWT_COL1, col1);
  t->SetShaderConstantVector(eWT_COL2, col2);
  t->SetShaderConstantVector(eWT_FAD, fade);
}

void CWaterShaderBase::CommitChanges() {
  // This has to come first, since both update methods read word 1 of the selected technique.
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  SetWaterSlot(0, m_waterTexture);
  SetWaterSlot(1, m_secondTexture ? &m_secondTexture->m_binding : nullptr);
  CShaderParameterTable* t = m_ownTable;
  const CShaderStateManager* sm = m_stateManager;
  if (t) {
    // Inputs no stage reads are never uploaded: their dirty bits are
    // cleared here once they have been used.
    // The refraction colour counts as an input too: a new colour alone
    // reaches the terms at once.
    const u64 fresnelInputs =
        WaterSlotBit(eWT_RF_IDX) | WaterSlotBit(eWT_RF_COL) | WaterSlotBit(eWT_F0) | WaterSlotBit(eWT_F1);
    // The derived slots F0 and F1 are in the mask as well, so a value written into them from
    // elsewhere is replaced by a computed one.
    if (t->m_dirty & fresnelInputs) {
      UpdateFresnelTerms();
      t->m_dirty &= ~(WaterSlotBit(eWT_RF_IDX) | WaterSlotBit(eWT_RF_COL));
    }
    u64 colourInputs = WaterSlotBit(eWT_DEP);
    for (u32 slot = eWT_COL0; slot <= eWT_FAMB; ++slot) colourInputs |= WaterSlotBit(slot);
    // These dirty bits belong to the state manager's tables, so they are only read here and not
    // cleared.
    const bool environmentChanged =
        (sm->GetTable(eST_MATERIAL)->m_dirty & WaterSlotBit(eMS_DIFF)) ||
        (sm->GetTable(eST_LIGHTING)->m_dirty & WaterSlotBit(eLS_AMBIENT)) ||
        (sm->GetTable(eST_LIGHT_ARRAYS)->m_dirty & (WaterSlotBit(eLA_DIR) | WaterSlotBit(eLA_HEMI))) ||
        (sm->GetTable(eST_SCENE)->m_dirty & (WaterSlotBit(eSS_DIR_COUNT) | WaterSlotBit(eSS_HEMI_COUNT)));
    if ((t->m_dirty & colourInputs) || environmentChanged) {
      UpdateWaterColours();
      t->m_dirty &= ~WaterSlotBit(eWT_DEP);
    }
    if (t->m_active & WaterSlotBit(eWT_RGBS)) t->SetShaderConstantFloat(eWT_RGBS, m_rgbScale);
  }
  CShader::CommitChanges();
}

// ---- calm and stream water -------------------------------------------------------------------------

CWaterTexturePairShader::~CWaterTexturePairShader() {
  SetTextureA(nullptr, nullptr);
  SetTextureB(nullptr, nullptr);
}

// The texture slots hold plain pointers, so they are cleared before HoldResource gives up the
// previous holder. Setting the same record again leaves the slots alone. A new record enters its
// slot through BindPair.
void CWaterTexturePairShader::SetTextureA(const S_TEXTURE_BINDING* texture, CResource* holder) {
  // A slot still holding the record lets it go with it.
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots)
    if (m_textureA && slot == m_textureA && texture != m_textureA) slot = nullptr;
  m_textureA = texture;
  HoldResource(&m_holderA, holder);
}

void CWaterTexturePairShader::SetTextureB(const S_TEXTURE_BINDING* texture, CResource* holder) {
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots)
    if (m_textureB && slot == m_textureB && texture != m_textureB) slot = nullptr;
  m_textureB = texture;
  HoldResource(&m_holderB, holder);
}

// Must run before the base CommitChanges, so that A and B are in their slots when CShader's commit
// begins.
void CWaterTexturePairShader::BindPair() {
  if (!(m_flags & (kFlagStagesChanged | kFlagRebuildBindings))) return;
  SetWaterSlot(2, m_textureA);
  SetWaterSlot(3, m_textureB);
}

const S_SHADER_PARAM_LIST* CCalmWaterShader2::OwnParameters() { return &kCalmWaterList; }

bool CCalmWaterShader2::InitParameters() {
  if (!CWaterShaderBase::InitParameters()) return false;
  if (CShaderParameterTable* t = m_ownTable) {
    // The default equals what CommitChanges derives from the cycle (100, 0): scale 1 / 100, and
    // rate 0 and so phase 0 for the zero period.
    static constexpr f32 kTrs[4] = {0.01f, 0.0f, 0.0f, 0.0f};
    static constexpr f32 kCycle[2] = {100.0f, 0.0f};
    t->SetShaderConstantVector(eWT_TRS, kTrs);
    t->SetShaderConstantVector2(eWT_RATE, kCycle);
  }
  return true;
}

void CCalmWaterShader2::CommitChanges() {
  CShaderParameterTable* t = m_ownTable;
  if (t && (t->m_dirty & WaterSlotBit(eWT_RATE))) {
    const f32* cycle = t->Slot(eWT_RATE).value.floats;
    const f32 rate = WaterGuardedInverse(cycle[1], 0.0f);
    const f32 scale = WaterGuardedInverse(cycle[0], 0.001f);
    const f32 phase = TimerPhase(m_stateManager, rate);
    // The phase is stored with both signs, giving two opposite shifts. A cycle of (50, 4) at time
    // 6, with t[2] = 0, has rate 0.25 and phase frac(1.5) = 0.5, so the vector is (0.02, 0.5,
    // -0.5, 0).
    const f32 trs[4] = {scale, phase, -phase, 0.0f};
    t->SetShaderConstantVector(eWT_TRS, trs);
    // No stage reads the input, so no upload would clear its bit; left set, it would repeat this
    // work at every commit.
    t->m_dirty &= ~WaterSlotBit(eWT_RATE);
  }
  BindPair();
  CWaterShaderBase::CommitChanges();
}

const S_SHADER_PARAM_LIST* CStreamWaterShader::OwnParameters() { return &kStreamWaterList; }

bool CStreamWaterShader::InitParameters() {
  if (!CWaterShaderBase::InitParameters()) return false;
  if (CShaderParameterTable* t = m_ownTable) {
    static constexpr f32 kZero[4] = {};
    t->SetShaderConstantVector(eWT_TRS, kZero);
    t->SetShaderConstantVector(eWT_RATE, kZero);
  }
  return true;
}

void CStreamWaterShader::CommitChanges() {
  CShaderParameterTable* t = m_ownTable;
  if (t && (t->m_dirty & WaterSlotBit(eWT_RATE))) {
    const f32* speed = t->Slot(eWT_RATE).value.floats;
    const f32 u = TimerPhase(m_stateManager, speed[2]);
    const f32 v = TimerPhase(m_stateManager, speed[3]);
    // The first two components pass through unchanged, and the last two are rates turned into
    // phases. At time 5, with t[2] = 0, rates 0.3 and -0.3 give about 0.5 and -0.5.
    const f32 trs[4] = {speed[0], speed[1], u, v};
    t->SetShaderConstantVector(eWT_TRS, trs);
    t->m_dirty &= ~WaterSlotBit(eWT_RATE);
  }
  BindPair();
  CWaterShaderBase::CommitChanges();
}

// ---- static illumination ---------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CStaticIlluminationShader::OwnParameters() { return &kStaticIlluminationList; }

bool CStaticIlluminationShader::InitParameters() {
  if (!CShader::InitParameters()) return false;
  // The range slot gets no default because CommitChanges derives it from these four: 1 x 1 + 0 -
  // 0.15 = 0.85, stored as about 1.176.
  if (CShaderParameterTable* t = m_ownTable) {
    static constexpr f32 kAmbient[3] = {0.15f, 0.15f, 0.15f}, kZero[3] = {}, kOne[3] = {1.0f, 1.0f, 1.0f};
    t->SetShaderConstantFloat3(eSI_AM, kAmbient);
    t->SetShaderConstantFloat3(eSI_EM, kZero);
    t->SetShaderConstantFloat3(eSI_SC, kOne);
    t->SetShaderConstantFloat3(eSI_MAX, kOne);
  }
  return true;
}

void CStaticIlluminationShader::CommitChanges() {
  CShaderParameterTable* t = m_ownTable;
  const u64 inputs = WaterSlotBit(eSI_AM) | WaterSlotBit(eSI_EM) | WaterSlotBit(eSI_SC) | WaterSlotBit(eSI_MAX);
  if (t && (t->m_dirty & inputs)) {
    const f32* am = t->Slot(eSI_AM).value.floats;
    const f32* em = t->Slot(eSI_EM).value.floats;
    const f32* sc = t->Slot(eSI_SC).value.floats;
    const f32* mx = t->Slot(eSI_MAX).value.floats;
    f32 range[3];
    for (u32 i = 0; i < 3; ++i) {
      const f32 r = mx[i] * sc[i] + em[i] - am[i];
      // A range within epsilon of zero is stored as it is, so the constant stays near 0 instead of
      // becoming huge.
      range[i] = WaterGuardedInverse(r, r);
    }
    t->SetShaderConstantFloat3(eSI_RAN, range);
    // Only the maximum has stage mask 0. The other three inputs are read by the pixel stage, so
    // their bits stay set for the upload.
    t->m_dirty &= ~WaterSlotBit(eSI_MAX);
  }
  CShader::CommitChanges();
}

}  // namespace orgl
