/*
 * Feeds a multi-pass shader whose pass 0 takes the march constants and whose later passes take
 * level constants. The setters only store values, some of them clamped, and CommitChanges turns
 * them into shader constants for the current pass. BeginPass has to come first, since the pass
 * number it stores picks CommitMarchPass or CommitLevelPass. SetTextureParameter keeps each input
 * as an owner and a binding pointer; CommitChanges hands the bindings to the texture slots and
 * takes the reference size from the first bound input.
 */
#include "game/render/screen_space_march_shader.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "engine/gfx/texture.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_inputs.h"
#include "engine/shader/technique_words.h"

namespace {

constexpr u8 kMarchPixel = orgl::kShaderPixelOnly;

// The order must follow the eMARCH_ enum, because the table is indexed with those values. The
// assertion below compares only the counts, so two swapped entries would still compile.
const orgl::S_SHADER_PARAM_DESC kMarchParams[] = {
    {"mP2V", kMarchPixel, orgl::eSPT_MATRIX, 0},        {"mV2P", kMarchPixel, orgl::eSPT_MATRIX, 0},
    {"nStepCount", kMarchPixel, orgl::eSPT_INT, 0},     {"vRangeParam", kMarchPixel, orgl::eSPT_FLOAT4, 0},
    {"vDepthParam", kMarchPixel, orgl::eSPT_FLOAT4, 0}, {"vDistanceParam", kMarchPixel, orgl::eSPT_FLOAT4, 0},
    {"vFadeParam", kMarchPixel, orgl::eSPT_FLOAT4, 0},  {"vLevelParam", kMarchPixel, orgl::eSPT_FLOAT4, 0},
};
static_assert(std::size(kMarchParams) == CScreenSpaceMarchShader::eMARCH_COUNT);
const orgl::S_SHADER_PARAM_LIST kMarchList = {nullptr, 0, CScreenSpaceMarchShader::eMARCH_COUNT, kMarchParams};

// Sampler bits above the ten address and mip bits of the level input:
// point sampling while key word 0 is 0, the filtered form otherwise.
constexpr u32 kLevelSamplerPoint = 0x5400;
constexpr u32 kLevelSamplerFiltered = 0x4000;

// False as soon as one term is infinite or NaN, for example when a near distance of 0 has been
// divided by.
bool MarchTermsFinite(const f32 (&v)[4]) {
  return std::all_of(std::begin(v), std::end(v), [](f32 x) { return std::isfinite(x); });
}

}  // namespace

const orgl::S_SHADER_PARAM_LIST* CScreenSpaceMarchShader::OwnParameters() { return &kMarchList; }

CScreenSpaceMarchShader::~CScreenSpaceMarchShader() {
  for (u32 i = 0; i < kInputs; ++i) {
    orgl::HoldResource<orgl::CResource>(&m_owners[i], nullptr);
    m_data[i] = nullptr;
  }
}

// ---- setters -----------------------------------------------------------------------------------------

void CScreenSpaceMarchShader::SetInput(u32 input, orgl::CDX11Texture* texture) {
  orgl::SetShaderTextureInput(this, texture, input);
}
void CScreenSpaceMarchShader::SetInput128(orgl::CDX11Texture* texture) { SetInput(0, texture); }
void CScreenSpaceMarchShader::SetInput129(orgl::CDX11Texture* texture) { SetInput(1, texture); }
void CScreenSpaceMarchShader::SetInput130(orgl::CDX11Texture* texture) { SetInput(2, texture); }
void CScreenSpaceMarchShader::SetInput131(orgl::CDX11Texture* texture) { SetInput(3, texture); }

// The count is clamped while still signed, so -5 becomes 1 and not a huge unsigned number. At
// least one step also keeps the fade terms well defined.
void CScreenSpaceMarchShader::SetStepParameters(i32 stepCount, f32 fadeStart, i32 pixelStride) {
  m_stepCount = u32(std::max(stepCount, 1));
  m_stepFadeStart = fadeStart >= 1.0f ? 1.0f : fadeStart <= 0.0f ? 0.0f : fadeStart;
  m_pixelStride = std::max(pixelStride, 1);
}

// Only `high` has fixed limits; `low` is merely kept from exceeding it. Passing 0.8 and 0.2 stores
// 0.2 for both, an empty range that CommitMarchPass handles separately.
void CScreenSpaceMarchShader::SetRangeFade(f32 low, f32 high) {
  const f32 h = std::clamp(high, -1.0f, 1.0f);
  m_rangeHigh = h;
  m_rangeLow = h >= low ? low : h;
}

void CScreenSpaceMarchShader::SetDistanceFade(f32 nearEnd, f32 farEnd) {
  m_distanceNear = nearEnd;
  m_distanceFar = farEnd;
}

void CScreenSpaceMarchShader::SetEdgeFade(f32 width) {
  // A zero width would put infinities into the edge terms.
  m_edgeFade = width >= 0.5f ? 0.5f : width <= kMinEdgeFade ? kMinEdgeFade : width;
}

// ---- virtual operations ------------------------------------------------------------------------------

bool CScreenSpaceMarchShader::InitParameters() {
  if (!m_ownTable) return false;
  // The two matrix slots refer to the members themselves, so later commits write the member and
  // mark the slot dirty instead of passing the matrix again. The members must therefore stay at
  // their addresses while the table uses them.
  m_ownTable->AttachStorage(eMARCH_P2V, &m_inverseProjection, sizeof m_inverseProjection);
  m_ownTable->AttachStorage(eMARCH_V2P, &m_projection, sizeof m_projection);
  m_inverseProjection = m_projection = orgl::S_FLOAT_MATRIX44{};
  m_stepCount = 256;
  m_stepFadeStart = 0.5f;
  m_pixelStride = 1;
  m_rangeLow = -0.5f;
  m_rangeHigh = 0.5f;
  m_distanceNear = 0.0f;
  m_distanceFar = 100.0f;
  m_edgeFade = 0.1f;
  m_levelCount = 0;
  return true;
}

bool CScreenSpaceMarchShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // Every word the key holds (word 0 at least).
  return orgl::TechniquePrefixEqual(this, candidate, request, 24);
}

bool CScreenSpaceMarchShader::SetTextureParameter(u32 id, const orgl::S_TEXTURE_BINDING* value,
                                                  orgl::CResource* texture) {
  if (id < kFirstInputId || id >= kFirstInputId + kInputs) return CShader::SetTextureParameter(id, value, texture);
  // Owner and binding are stored as a pair, because the binding pointer alone does not hold the
  // texture. Null for both empties the input.
  orgl::HoldResource(&m_owners[id - kFirstInputId], texture);
  m_data[id - kFirstInputId] = value;
  return true;
}

u32 CScreenSpaceMarchShader::ResolvePassCount() {
  const u32 techniquePasses = CShader::ResolvePassCount();
  // Three levels give 4 passes, but a technique with a single pass has nothing to draw levels with
  // and gets only the march. The cap in the return keeps the + 1 from wrapping to 0.
  if (m_levelCount > 0 && techniquePasses <= 1) return 1;
  // The last count stays countable.
  return std::min(m_levelCount, std::numeric_limits<u32>::max() - 1) + 1;
}

bool CScreenSpaceMarchShader::BeginPass(u32 pass) {
  // The pass is kept as an i32, and a larger number would turn negative and match neither branch
  // of CommitChanges.
  if (pass > u32(std::numeric_limits<i32>::max())) return false;
  // The base sees only technique pass 0 or 1; the real number is stored after it accepts, so a
  // refused pass leaves the previous one in place.
  if (!CShader::BeginPass(pass == 0 ? 0 : 1)) return false;
  m_currentPass = i32(pass);
  return true;
}

void CScreenSpaceMarchShader::CommitChanges() {
  const orgl::S_CAMERA* camera = orgl::ShaderCamera(this);
  // Word 2 covers bytes 8 to 11 of the key, hence the minimum of 12. It is requested before the
  // pending technique is selected, so that the selection already reflects the camera's depth
  // direction.
  if (m_currentPass == 0 && camera && GetTechniqueSize() >= 12)
    orgl::SetRequestedTechniqueWord(this, 2, (camera->flags & orgl::kCameraReversedDepth) ? 1 : 0);
  if (m_flags & kFlagTechniquePending) SelectTechnique();
  RefreshPassGroup();

  if (m_currentPass > 0 && m_data[kLevelInput]) {
    // The record is the texture's own: every user of the level target
    // samples it so from now on.
    auto* level = const_cast<orgl::S_TEXTURE_BINDING*>(m_data[kLevelInput]);
    // Only the bits above the low ten are replaced: low bits 0x155 become 0x5555 with point
    // sampling and 0x4155 with filtering.
    const u32 upper = orgl::RequestedTechniqueWord(this, 0) == 0 ? kLevelSamplerPoint : kLevelSamplerFiltered;
    level->samplerKey =
        orgl::WithFirstSamplerWord(level->samplerKey, (orgl::FirstSamplerWord(level->samplerKey) & 0x3FF) | upper);
  }

  u32 width = 0, height = 0;
  bool sized = false;
  // Every input is handed to its slot, but the first one bound fixes the size. Level passes thus
  // normally measure from input 0, not from the previous level in input 3. With no input the size
  // stays 0 and both commit methods raise it to 1.
  for (u32 i = 0; i < kInputs; ++i) {
    const u32 slot = orgl::BoundTextureSlot(this, kFirstInputId + i);
    if (slot != kNoSlot) m_textureSlots[slot] = m_data[i];
    if (!sized && m_data[i]) {
      width = m_data[i]->width;
      height = m_data[i]->height;
      sized = true;
    }
  }

  if (m_ownTable && m_currentPass == 0)
    CommitMarchPass(width, height);
  else if (m_ownTable && m_currentPass > 0)
    CommitLevelPass(u32(m_currentPass), width, height);
  // Comes last, once the texture slots and constants of this pass have been written.
  CShader::CommitChanges();
}

void CScreenSpaceMarchShader::CommitMarchPass(u32 width, u32 height) {
  orgl::CShaderParameterTable* t = m_ownTable;
  if (const orgl::S_CAMERA* camera = orgl::ShaderCamera(this)) {
    m_projection = camera->projection;
    // The matrix was written straight into the member, so the table learns of it only through the
    // dirty bit. That applies only while the slot still reads from attached storage.
    if (t->Slot(eMARCH_V2P).valueState == orgl::eSVS_STORAGE) t->m_dirty |= u64{1} << eMARCH_V2P;
    // A singular projection keeps the last inverse.
    (void)MatrixInverseIfRegular(&m_inverseProjection, &m_projection);
    if (t->Slot(eMARCH_P2V).valueState == orgl::eSVS_STORAGE) t->m_dirty |= u64{1} << eMARCH_P2V;

    f32 a = camera->nearZ, b = camera->farZ;
    // With the swap, `a` is the distance at depth 0 and `b` the one at depth 1. Depth times the
    // first term plus the second then gives the reciprocal distance: for a = 1 and b = 100 the
    // terms are -0.99 and 1, so depth 0 yields 1 and depth 1 yields 0.01.
    if (camera->flags & orgl::kCameraReversedDepth) std::swap(a, b);
    const f32 depth[4] = {(a - b) / (a * b), 1.0f / a, 0.0f, 0.0f};
    // A camera without depth range keeps the last terms.
    if (a != b && MarchTermsFinite(depth)) t->SetShaderConstantVector(eMARCH_DEPTH, depth);
  }
  t->SetShaderConstantWord(eMARCH_STEP_COUNT, m_stepCount);

  // Without an input the size is 1 x 1.
  const f32 w = f32(std::max(width, 1u)), h = f32(std::max(height, 1u));
  const f32 span = m_rangeHigh - m_rangeLow;
  const bool ranged = m_rangeLow < m_rangeHigh;
  // Scale and bias map the low end to 0 and the high end to 1: -0.5 and 0.5 give scale 1 and bias
  // 0.5. An empty range sets both to 0 and avoids dividing by a zero span.
  const f32 range[4] = {2.0f * f32(m_pixelStride) / h, w / h, ranged ? 1.0f / span : 0.0f,
                        ranged ? -m_rangeLow / span : 0.0f};
  t->SetShaderConstantVector(eMARCH_RANGE, range);

  const f32 distanceSpan = m_distanceFar - m_distanceNear;
  // The same kind of mapping for the distance: near 20 and far 100 give scale 0.0125 and bias
  // -0.25, so 20 maps to 0 and 100 to 1.
  const f32 distance[4] = {m_distanceFar, 1.0f / distanceSpan, -m_distanceNear / distanceSpan, 0.0f};
  t->SetShaderConstantVector(eMARCH_DISTANCE, distance);

  // A fade that starts at the last step still fades over one.
  const f32 steps = f32(m_stepCount);
  // 256 steps with a start of 0.5 fade from step 128 over 128 steps, so scale 1/128 and bias -1
  // take step 128 to 0 and step 256 to 1.
  const f32 fadeFrom = std::trunc(steps * m_stepFadeStart);
  const f32 fadeSteps = std::max(steps - fadeFrom, 1.0f);
  // An edge width of 0.1 gives edge scale 20 and bias -9, which reaches 0 at 0.45 and 1 at 0.5.
  const f32 fade[4] = {1.0f / fadeSteps, -fadeFrom / fadeSteps, 2.0f / m_edgeFade, 1.0f - 1.0f / m_edgeFade};
  t->SetShaderConstantVector(eMARCH_STEP_FADE, fade);
}

void CScreenSpaceMarchShader::CommitLevelPass(u32 pass, u32 width, u32 height) {
  // Level pass p reads level p - 1, the reference size halved p - 1 times.
  const u32 shift = std::min(pass - 1, 31u);
  // For 1920 x 1080, pass 3 shifts by 2 and reads a 480 x 270 level, giving 0.5/480, 0.5/270 and
  // level 2. The shift stops at 31 because shifting a u32 by its full width is undefined, and a
  // side that reaches 0 counts as 1. The pass must be at least 1, which CommitChanges checks
  // before calling.
  const f32 level[4] = {0.5f / f32(std::max(width >> shift, 1u)), 0.5f / f32(std::max(height >> shift, 1u)),
                        f32(pass - 1), 0.0f};
  m_ownTable->SetShaderConstantVector(eMARCH_LEVEL, level);
}
