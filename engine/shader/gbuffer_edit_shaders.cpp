/*
 * Prepares draws that rewrite G-buffer contents by filling texture slots and shader constants.
 * Setters keep counted references to textures and upload the constants that follow from caller
 * settings. A commit settles technique and pass first, since the pass decides which slot a sampler
 * id maps to, then fills slots and per-draw constants and ends in the base class commit. Snow and
 * ripple also change the height map's shared sampler key during a commit, and End puts it back.
 */
#include "engine/shader/gbuffer_edit_shaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/gfx/recording_context.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

// Divisors callers set never come closer to zero than this.
constexpr f32 kGBufferEpsilon = kMathsEpsilon;
constexpr u8 kGbPixel = 1u << eSPS_PIXEL;
constexpr u8 kGbVertex = 1u << eSPS_VERTEX;

// Row order is the index order of the eGB_ enum, because setters address constants by enum value:
// mP2W is 0, uvOffset 6. The assertion below catches a missing row, not two swapped ones.
const S_SHADER_PARAM_DESC kGBufferParams[] = {
    {"mP2W", kGbPixel, eSPT_MATRIX, 0},        {"mV2W", kGbPixel, eSPT_MATRIX, 0},
    {"mW2V", kGbPixel, eSPT_MATRIX, 0},        {"mL2V", kGbVertex, eSPT_MATRIX, 0},
    {"mV2P", kGbVertex, eSPT_MATRIX, 0},       {"fCameraNear", kGbVertex, eSPT_FLOAT, 0},
    {"uvOffset", kGbPixel, eSPT_FLOAT2, 0},
};
static_assert(std::size(kGBufferParams) == CPhysicallyBasedGBufferEditShader::eGB_COUNT);
const S_SHADER_PARAM_LIST kGBufferList = {nullptr, 0, CPhysicallyBasedGBufferEditShader::eGB_COUNT, kGBufferParams};

const S_SHADER_PARAM_DESC kSnowParams[] = {
    {"vSnowDir", kGbPixel, eSPT_FLOAT3, 0},       {"clSnowAlb", kGbPixel, eSPT_FLOAT3, 0},
    {"clSnowRlfGls", kGbPixel, eSPT_FLOAT2, 0},   {"vDirFadeParams", kGbPixel, eSPT_FLOAT2, 0},
    {"vHeightFadeParams", kGbPixel, eSPT_FLOAT2, 0}, {"fRateScale", kGbPixel, eSPT_FLOAT, 0},
    {"fOccRate", kGbPixel, eSPT_FLOAT, 0},        {"vW2N", kGbPixel, eSPT_FLOAT4, 0},
    {"vW2H", kGbPixel, eSPT_FLOAT4, 0},           {"fHmTolerance", kGbPixel, eSPT_FLOAT, 0},
    {"vRecipSize", kGbPixel, eSPT_FLOAT3, 0},     {"mP2V", kGbPixel, eSPT_MATRIX, 0},
};
const S_SHADER_PARAM_LIST kSnowList = ChainParameters(&kGBufferList, u32(std::size(kSnowParams)), kSnowParams);
static_assert(std::size(kSnowParams) == u32{CPhysicallyBasedSnowCoverShader::eSNOW_END} - CPhysicallyBasedGBufferEditShader::eGB_COUNT);

const S_SHADER_PARAM_DESC kRippleParams[] = {
    {"wnCtrlParam", kGbPixel, eSPT_FLOAT3, 0},  {"vRippleMaterialScale", kGbPixel, eSPT_FLOAT3, 0},
    {"vFallOutParam", kGbPixel, eSPT_FLOAT4, 0}, {"vW2H", kGbPixel, eSPT_FLOAT4, 0},
    {"fHmTolerance", kGbPixel, eSPT_FLOAT, 0},
};
const S_SHADER_PARAM_LIST kRippleList = ChainParameters(&kGBufferList, u32(std::size(kRippleParams)), kRippleParams);
static_assert(std::size(kRippleParams) == u32{CPhysicallyBasedRippleShader::eRIPPLE_END} - CPhysicallyBasedGBufferEditShader::eGB_COUNT);

const S_SHADER_PARAM_DESC kDecalParams[] = {
    {"dcFade", kGbPixel, eSPT_FLOAT, 0},
    {"emiScale", kGbPixel, eSPT_FLOAT, 0},
    {"rcpScreenSize", kGbPixel, eSPT_FLOAT2, 0},
};
const S_SHADER_PARAM_LIST kDecalList = ChainParameters(&kGBufferList, u32(std::size(kDecalParams)), kDecalParams);
static_assert(std::size(kDecalParams) == u32{CPhysicallyBasedDeferredDecalShader::eDECAL_END} - CPhysicallyBasedGBufferEditShader::eGB_COUNT);

// A texture held with its record: the new holder gains its reference
// before the old one loses its own.
void HoldTexture(CResource** holder, const S_TEXTURE_BINDING** record, CResource* nextHolder,
                 const S_TEXTURE_BINDING* nextRecord) {
  // The record pointer itself is not counted; it stays usable through the reference on nextHolder,
  // so callers pass the holder that owns the record. Null for both clears the pair.
  HoldResource(holder, nextHolder);
  *record = nextRecord;
}

}  // namespace

// ---- G-buffer edit base ------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CPhysicallyBasedGBufferEditShader::OwnParameters() { return &kGBufferList; }

CPhysicallyBasedGBufferEditShader::~CPhysicallyBasedGBufferEditShader() {
  HoldTexture(&m_screenHolder, &m_screen, nullptr, nullptr);
  for (u32 i = 0; i < kGBufferTextures; ++i) HoldTexture(&m_gbufferHolders[i], &m_gbuffer[i], nullptr, nullptr);
}

// False means that nothing was stored. Ids 134 and 135 land in the last two G-buffer entries here,
// so classes that reserve them deal with them before calling this.
bool CPhysicallyBasedGBufferEditShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value,
                                                            CResource* texture) {
  if (id == kScreenId) {
    HoldTexture(&m_screenHolder, &m_screen, texture, value);
    return true;
  }
  if (id < kGBufferId || id >= kGBufferId + kGBufferTextures) return false;
  HoldTexture(&m_gbufferHolders[id - kGBufferId], &m_gbuffer[id - kGBufferId], texture, value);
  return true;
}

void CPhysicallyBasedGBufferEditShader::SetGBufferTextures(CDX11Texture* const* objects, u32 count) {
  // The reserved count is added to i, not subtracted from 8, so a count above 8 skips the loop and
  // cannot wrap round.
  for (u32 i = 0; i + m_reservedCount < kGBufferTextures; ++i) {
    CDX11Texture* t = i < count && objects ? objects[i] : nullptr;
    SetTextureParameter(kGBufferId + i, t ? &t->m_binding : nullptr, t);
  }
}

bool CPhysicallyBasedGBufferEditShader::InitParameters() {
  if (!m_ownTable) return false;
  // Must follow the order from eGB_P2W to eGB_V2P, since the loop uses the position as offset. 64
  // bytes are sixteen floats.
  S_FLOAT_MATRIX44* const storages[] = {&m_p2w, &m_v2w, &m_w2v, &m_l2v, &m_v2p};
  for (u32 i = 0; i < std::size(storages); ++i) m_ownTable->AttachStorage(eGB_P2W + i, storages[i], 64);
  return true;
}

bool CPhysicallyBasedGBufferEditShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 8);
}

void CPhysicallyBasedGBufferEditShader::BindToParameter(u32 id, const S_TEXTURE_BINDING* texture) {
  const u32 slot = BoundTextureSlot(this, id);
  if (slot != kNoSlot) m_textureSlots[slot] = texture;
}

// Derived commits do their own part and then call this one. It ends in the base class commit, so
// slots and constants for a draw have to be set before that last line.
void CPhysicallyBasedGBufferEditShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  BindToParameter(kScreenId, m_screen);
  for (u32 i = 0; i + m_reservedCount < kGBufferTextures; ++i) BindToParameter(kGBufferId + i, m_gbuffer[i]);
  const S_CAMERA* camera = ShaderCamera(this);
  if (camera && m_ownTable) {
    CShaderParameterTable* t = m_ownTable;
    S_FLOAT_MATRIX44 m;
    MatrixInverse(&m, nullptr, &camera->viewProjection);
    t->SetShaderConstantMatrix(eGB_P2W, &m.m[0][0]);
    // This inverse holds for rotation plus translation only, so the view must carry no scale. A
    // pure translation of (5, 0, -2) becomes (-5, 0, 2).
    Mat44InverseOrthonormal(&m, &camera->view);
    t->SetShaderConstantMatrix(eGB_V2W, &m.m[0][0]);
    t->SetShaderConstantMatrix(eGB_W2V, &camera->view.m[0][0]);
    // Only the variant that places local geometry in view space needs it.
    if (m_technique && GetTechniqueSize() >= 4 && LoadLe32(m_technique) == 3) {
      const S_FLOAT_VECTOR4* l2w = m_stateManager->m_storage->l2w;
      S_FLOAT_MATRIX44 local{};
      // Each l2w vector has its translation in w. It becomes a column here, which puts the
      // translation in row 3, where the camera matrices have theirs: l2w[0] = {0, 1, 0, 7} fills
      // column 0, so m[3][0] is 7.
      for (u32 c = 0; c < 3; ++c) {
        const f32 column[4] = {l2w[c].x, l2w[c].y, l2w[c].z, l2w[c].w};
        for (u32 r = 0; r < 4; ++r) local.m[r][c] = column[r];
      }
      // The loop fills three columns; the fourth must be 0, 0, 0, 1 for the translation to survive
      // the multiplication.
      local.m[3][3] = 1.0f;
      Mat44Multiply(&m, &local, &camera->view);
      t->SetShaderConstantMatrix(eGB_L2V, &m.m[0][0]);
      t->SetShaderConstantMatrix(eGB_V2P, &camera->projection.m[0][0]);
      t->SetShaderConstantFloat(eGB_CAMERA_NEAR, camera->nearZ);
    }
  }
  CShader::CommitChanges();
}

void CPhysicallyBasedGBufferEditShader::S_HEIGHT_MAP_OVERRIDE::Apply(const S_TEXTURE_BINDING* heightMap) {
  if (!heightMap) return;
  // The record is the texture's own, shared with every other user until End.
  auto* t = const_cast<S_TEXTURE_BINDING*>(heightMap);
  // On a repeated commit the key already carries the override; saving again would record those
  // bits as the texture's own. A different texture first gets the previous one restored, as there
  // is room for one set of saved bits.
  if (texture != t) {
    Restore();
    texture = t;
    first = FirstSamplerWord(t->samplerKey) & 0xFC00;
    second = SecondSamplerWord(t->samplerKey) & 0x78;
  }
  // Clears each field before setting it: first word 0x9C15 becomes 0x0015, then 0x1415; second
  // word 0x12 becomes 0x02, then 0x6A.
  const u32 w0 = (FirstSamplerWord(t->samplerKey) & ~0xFC00u) | 0x1400;
  const u32 w1 = (SecondSamplerWord(t->samplerKey) & ~0x78u) | 0x68;
  t->samplerKey = WithSecondSamplerWord(WithFirstSamplerWord(t->samplerKey, w0), w1);
}

void CPhysicallyBasedGBufferEditShader::S_HEIGHT_MAP_OVERRIDE::Restore() {
  if (!texture) return;
  // Merges the saved fields into the current words, so a change made to other bits in the meantime
  // is kept.
  const u32 w0 = (FirstSamplerWord(texture->samplerKey) & ~0xFC00u) | first;
  const u32 w1 = (SecondSamplerWord(texture->samplerKey) & ~0x78u) | second;
  texture->samplerKey = WithSecondSamplerWord(WithFirstSamplerWord(texture->samplerKey, w0), w1);
  texture = nullptr;
}

// ---- snow cover --------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CPhysicallyBasedSnowCoverShader::OwnParameters() { return &kSnowList; }

// The restore goes first because it writes to the texture's own record, and releasing the height
// map may drop the last reference to it.
CPhysicallyBasedSnowCoverShader::~CPhysicallyBasedSnowCoverShader() {
  m_override.Restore();
  HoldTexture(&m_snowHolder, &m_snow, nullptr, nullptr);
  HoldTexture(&m_heightHolder, &m_heightMap, nullptr, nullptr);
}

void CPhysicallyBasedSnowCoverShader::End() {
  m_override.Restore();
  CShader::End();
}

// Takes its two ids before the base sees them. The base would store them as G-buffer textures 6
// and 7, which its commit skips with 2 reserved.
bool CPhysicallyBasedSnowCoverShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) {
  if (id == kSnowId) {
    HoldTexture(&m_snowHolder, &m_snow, texture, value);
    return true;
  }
  if (id == kHeightMapId) {
    HoldTexture(&m_heightHolder, &m_heightMap, texture, value);
    return true;
  }
  return CPhysicallyBasedGBufferEditShader::SetTextureParameter(id, value, texture);
}

// The base call fails on a missing table, so the right side can use m_ownTable without a test of
// its own.
bool CPhysicallyBasedSnowCoverShader::InitParameters() {
  return CPhysicallyBasedGBufferEditShader::InitParameters() && m_ownTable->AttachStorage(eSNOW_P2V, &m_p2v, 64);
}

bool CPhysicallyBasedSnowCoverShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, kEffectTechniqueBytes);
}

void CPhysicallyBasedSnowCoverShader::SetSnowOption2(bool on) { SetRequestedTechniqueWord(this, 2, on ? 1 : 0); }
void CPhysicallyBasedSnowCoverShader::SetSnowOption4(bool on) { SetRequestedTechniqueWord(this, 4, on ? 1 : 0); }

void CPhysicallyBasedSnowCoverShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  m_override.Apply(m_heightMap);
  // Null leaves the slot as it was, whereas the base writes its null textures into their slots.
  if (m_snow) BindToParameter(kSnowId, m_snow);
  if (m_heightMap) BindToParameter(kHeightMapId, m_heightMap);
  CPhysicallyBasedGBufferEditShader::CommitChanges();
}

void CPhysicallyBasedSnowCoverShader::SetSnowParameters(const S_SNOW_PARAMETERS& p) {
  HoldTexture(&m_snowHolder, &m_snow, p.snowHolder, p.snowTexture);
  HoldTexture(&m_heightHolder, &m_heightMap, p.heightHolder, p.heightMap);
  CShaderParameterTable* t = m_ownTable;
  if (!t) return;
  const f32* d = p.direction;
  const f32 length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const f32 direction[3] = {d[0] / length, d[1] / length, d[2] / length};
  t->SetShaderConstantFloat3(eSNOW_DIR, direction);
  t->SetShaderConstantFloat3(eSNOW_ALBEDO, p.albedo);
  t->SetShaderConstantVector2(eSNOW_RLF_GLS, p.reflectanceGloss);

  const f32 a = p.directionFade[0], b = p.directionFade[1];
  // Bounds may come in either order and beyond the cosine range. With the pair below, x * first -
  // second is (hi - x) / (hi - lo): 1 at lo, 0 at hi.
  const f32 lo = std::clamp(std::min(a, b), -1.0f, 1.0f), hi = std::clamp(std::max(a, b), -1.0f, 1.0f);
  // Stays negative: equal bounds give minus the epsilon, a very steep step instead of a division
  // by zero.
  const f32 dd = std::min(lo - hi, -kGBufferEpsilon);
  const f32 directionFade[2] = {1.0f / dd, hi / dd};
  t->SetShaderConstantVector2(eSNOW_DIR_FADE, directionFade);

  const f32 c = p.heightFade[0], e0 = p.heightFade[1];
  // Rises where the direction fade falls: 0 at low, 1 at high. Bounds 0.8 and 0.2, in either
  // order, give 1 / 0.6 and 0.2 / 0.6.
  const f32 low = std::clamp(std::min(c, e0), 0.0f, 1.0f), high = std::clamp(std::max(c, e0), 0.0f, 1.0f);
  const f32 e = std::max(high - low, kGBufferEpsilon);
  const f32 heightFade[2] = {1.0f / e, low / e};
  t->SetShaderConstantVector2(eSNOW_HEIGHT_FADE, heightFade);

  t->SetShaderConstantFloat(eSNOW_RATE_SCALE, std::max(p.rateScale, 0.0f));
  t->SetShaderConstantFloat(eSNOW_OCC_RATE, std::max(p.occlusionRate, 0.0f));
  t->SetShaderConstantVector(eSNOW_W2N, p.worldToNormalised);
  t->SetShaderConstantVector(eSNOW_W2H, p.worldToHeight);
  t->SetShaderConstantFloat(eSNOW_HM_TOLERANCE, p.heightTolerance);
  const f32 recip[3] = {1.0f / f32(p.mapWidth), 1.0f / f32(p.mapHeight), 1.0f / p.mapDepth};
  t->SetShaderConstantFloat3(eSNOW_RECIP_SIZE, recip);
  // Taken from the camera at the time of this call, not at the commit, so a new projection reaches
  // this constant with the next call.
  if (const S_CAMERA* camera = ShaderCamera(this)) {
    S_FLOAT_MATRIX44 m;
    MatrixInverse(&m, nullptr, &camera->projection);
    t->SetShaderConstantMatrix(eSNOW_P2V, &m.m[0][0]);
  }
}

// ---- ripple ------------------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CPhysicallyBasedRippleShader::OwnParameters() { return &kRippleList; }

CPhysicallyBasedRippleShader::~CPhysicallyBasedRippleShader() {
  m_override.Restore();
  SetRippleAnimation(nullptr);
  HoldTexture(&m_frameHolder, &m_frame, nullptr, nullptr);
  HoldTexture(&m_heightHolder, &m_heightMap, nullptr, nullptr);
}

void CPhysicallyBasedRippleShader::End() {
  m_override.Restore();
  CShader::End();
}

// A frame set by id 134 lasts while there is no animation; with one, the next commit replaces
// m_frame.
bool CPhysicallyBasedRippleShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value, CResource* texture) {
  if (id == kFrameId) {
    HoldTexture(&m_frameHolder, &m_frame, texture, value);
    return true;
  }
  if (id == kHeightMapId) {
    HoldTexture(&m_heightHolder, &m_heightMap, texture, value);
    return true;
  }
  return CPhysicallyBasedGBufferEditShader::SetTextureParameter(id, value, texture);
}

bool CPhysicallyBasedRippleShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, 24);
}

void CPhysicallyBasedRippleShader::SetRippleOption(bool on) { SetRequestedTechniqueWord(this, 3, on ? 1 : 0); }

void CPhysicallyBasedRippleShader::SetRippleAnimation(CDX11TexContext* animation) {
  HoldResource(&m_animation, animation);
}

// The frame is floor((timer[2] * timer[1] + timer[0]) * rate) modulo the count: time 0.1 at rate
// 30 gives frame 3 of 5. An empty animation returns early, which also keeps the modulo from
// dividing by zero.
const S_TEXTURE_BINDING* CPhysicallyBasedRippleShader::CurrentFrame() const {
  const i32 n = m_animation ? m_animation->GetCount() : 0;
  if (n <= 0) return nullptr;
  const f32* timer = m_stateManager->GetTable(eST_SCENE)->Slot(eSS_TIMER).value.floats;
  // A timer far from zero must not overflow the conversion.
  const f64 frames = std::floor(f64(f32((timer[2] * timer[1] + timer[0]) * m_frameRate)));
  constexpr f64 kLimit = 9.0e15;
  // NaN, the one value unequal to itself, would pass through the clamp and has no integer value,
  // so it becomes 0.
  const i64 t = frames == frames ? i64(std::clamp(frames, -kLimit, kLimit)) : 0;
  // The remainder takes the sign of t: -3 modulo 5 is -3. Negative results show frame 0 and do not
  // count back from the end.
  const i64 i = t % n;
  return m_animation->GetSlot(i < 0 ? 0 : i32(i));
}

// The phases move on with each commit, not each frame, so several commits in one frame add several
// steps.
void CPhysicallyBasedRippleShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  if (m_animation) m_frame = CurrentFrame();
  const f32 r = m_stateManager->GetTable(eST_SCENE)->Slot(eSS_TIMER).value.floats[3];
  // Mode 0 scales the speed by r: 0.5 with speed 2 adds 1. Other modes add the full speed, and
  // stand still unless r is above 0.
  if (m_phaseMode == 0) {
    m_phaseX += r * m_phaseSpeedX;
    m_phaseZ += r * m_phaseSpeedZ;
  } else if (r > 0.0f) {
    m_phaseX += m_phaseSpeedX;
    m_phaseZ += m_phaseSpeedZ;
  }
  const f32 control[3] = {m_phaseX, m_controlY, m_phaseZ};
  if (m_ownTable) m_ownTable->SetShaderConstantFloat3(eRIPPLE_CTRL, control);
  m_override.Apply(m_heightMap);
  if (m_frame) BindToParameter(kFrameId, m_frame);
  if (m_heightMap) BindToParameter(kHeightMapId, m_heightMap);
  CPhysicallyBasedGBufferEditShader::CommitChanges();
}

// The plain fields are stored before the table test, since the commit reads them. The phases are
// not reset, so new speeds continue from the current offset.
void CPhysicallyBasedRippleShader::SetRippleParameters(const S_RIPPLE_PARAMETERS& p) {
  HoldTexture(&m_heightHolder, &m_heightMap, p.heightHolder, p.heightMap);
  m_frameRate = p.frameRate;
  m_controlY = p.controlY;
  m_phaseMode = p.phaseMode;
  m_phaseSpeedX = p.phaseSpeedX;
  m_phaseSpeedZ = p.phaseSpeedZ;
  CShaderParameterTable* t = m_ownTable;
  if (!t) return;
  const f32 a = p.fallOutA, b = p.fallOutB;
  // The guard works on the size and the sign is put back after it, so it cannot turn the ramp
  // round. Bounds 1 and 3 give s = -2 and the pair -0.5, -1.5.
  const f32 d = std::max(std::fabs(a - b), kGBufferEpsilon);
  const f32 s = a > b ? d : -d;
  f32 c = FastCos(p.fallOutAngle * 0.017453292f);
  f32 e = 1.0f - c;
  // Near angle 0 the cosine is 1 and e would be 0. Both are replaced together, so that c + e still
  // comes to about 1.
  if (std::fabs(e) < kGBufferEpsilon) {
    c = 0.9999881f;
    e = kGBufferEpsilon;
  }
  const f32 fallOut[4] = {1.0f / s, b / s, 1.0f / e, c / e};
  t->SetShaderConstantVector(eRIPPLE_FALL_OUT, fallOut);
  // Reciprocal size, then the corner with the smallest x and z: width 4 at centre 10 gives 0.25
  // and 8.
  const f32 w2h[4] = {1.0f / p.areaWidth, 1.0f / p.areaDepth, p.areaCentreX - p.areaWidth * 0.5f,
                      p.areaCentreZ - p.areaDepth * 0.5f};
  t->SetShaderConstantVector(eRIPPLE_W2H, w2h);
  t->SetShaderConstantFloat(eRIPPLE_HM_TOLERANCE, p.heightTolerance);
  t->SetShaderConstantFloat3(eRIPPLE_MATERIAL_SCALE, p.materialScale);
}

// ---- deferred decal ----------------------------------------------------------------------------------

const S_SHADER_PARAM_LIST* CPhysicallyBasedDeferredDecalShader::OwnParameters() { return &kDecalList; }

CPhysicallyBasedDeferredDecalShader::~CPhysicallyBasedDeferredDecalShader() {
  for (u32 k = 0; k < kDecalTextures; ++k) HoldTexture(&m_holders[k], &m_textures[k], nullptr, nullptr);
}

// Refuses the group ids because the base would accept them as G-buffer textures 6 and 7 and report
// success.
bool CPhysicallyBasedDeferredDecalShader::SetTextureParameter(u32 id, const S_TEXTURE_BINDING* value,
                                                              CResource* texture) {
  if (id == kGroupId || id == kGroupId + 1) return false;
  return CPhysicallyBasedGBufferEditShader::SetTextureParameter(id, value, texture);
}

bool CPhysicallyBasedDeferredDecalShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  return TechniquePrefixEqual(this, candidate, request, kEffectTechniqueBytes);
}

// The base commit tests word 0 too: a technique with 3 there also gets the local-to-view matrix,
// the projection and the near distance.
void CPhysicallyBasedDeferredDecalShader::SetDecalMode(u32 mode) { SetRequestedTechniqueWord(this, 0, mode); }
void CPhysicallyBasedDeferredDecalShader::SetDecalOption(bool on) { SetRequestedTechniqueWord(this, 1, on ? 1 : 0); }

void CPhysicallyBasedDeferredDecalShader::SetDecalTextures(const S_DECAL_TEXTURES& textures) {
  for (u32 k = 0; k < kDecalTextures; ++k)
    HoldTexture(&m_holders[k], &m_textures[k], textures.pairs[k].holder, textures.pairs[k].texture);
  if (!m_ownTable) return;
  m_ownTable->SetShaderConstantFloat(eDECAL_FADE, textures.fade);
  m_ownTable->SetShaderConstantFloat(eDECAL_EMISSIVE_SCALE, textures.emissiveScale);
}

void CPhysicallyBasedDeferredDecalShader::CommitChanges() {
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();
  // The fourth texture of a group only while requested word 2 is 0.
  const u32 perGroup = RequestedTechniqueWord(this, 2) == 0 ? 4 : 3;
  // One sampler id gives the first slot of a run. Group 1 starts at texture 4 even with three per
  // group: from slots 8 and 12, textures 0 to 2 fill 8 to 10 and 4 to 6 fill 12 to 14.
  for (u32 g = 0; g < 2; ++g) {
    const u32 s = BoundTextureSlot(this, kGroupId + g);
    if (s == kNoSlot) continue;
    for (u32 k = 0; k < perGroup && s + k < kTextureSlots; ++k) m_textureSlots[s + k] = m_textures[4 * g + k];
  }
  f32 w = m_screen ? f32(m_screen->width) : 0.0f, h = m_screen ? f32(m_screen->height) : 0.0f;
  // The screen texture's size has priority; render target 0 stands in when there is none.
  if (!(w > 0.0f && h > 0.0f)) {
    const CDX11Surface* target = m_context->GetRenderTargetSurface(0);
    w = target ? f32(target->m_width) : 0.0f;
    h = target ? f32(target->m_height) : 0.0f;
  }
  // With no size from either source the constant keeps its earlier value.
  if (m_ownTable && w > 0.0f && h > 0.0f) {
    const f32 size[2] = {1.0f / w, 1.0f / h};
    m_ownTable->SetShaderConstantVector2(eDECAL_RCP_SCREEN_SIZE, size);
  }
  CPhysicallyBasedGBufferEditShader::CommitChanges();
}

}  // namespace orgl
