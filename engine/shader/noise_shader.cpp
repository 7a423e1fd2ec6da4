/*
 * Draws four channels of noise over the current colour target with one quad, looking values up in
 * a small texture of shuffled bytes. InitParameters makes the quad and makes a first attempt at
 * the texture. Render refills the texture when the requested seed differs from the current one,
 * turns the description into constants, commits them and draws. RenderUniform spreads single
 * values over the four channels and goes through Render.
 */
#include "engine/shader/noise_shader.h"

#include <cmath>
#include <iterator>
#include <numeric>
#include <utility>

#include "engine/core/byte_order.h"
#include "engine/gfx/device.h"
#include "engine/shader/sampler_words.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/technique_words.h"

namespace orgl {

namespace {

constexpr u8 kNoiseVs = 1u << eSPS_VERTEX, kNoisePs = 1u << eSPS_PIXEL;
const S_SHADER_PARAM_DESC kNoiseParams[] = {
    {"vSamplingRangeU", kNoiseVs, eSPT_FLOAT4, 0}, {"vSamplingRangeV", kNoiseVs, eSPT_FLOAT4, 0},
    {"vSamplingOffset", kNoisePs, eSPT_FLOAT4, 0}, {"nOctave", kNoisePs, eSPT_INT, 4},
    {"vPersistence", kNoisePs, eSPT_FLOAT4, 0},    {"vNoiseScale", kNoisePs, eSPT_FLOAT4, 0},
};
// Catches a missing entry but not a swapped one; the entries must stay in the enum's order.
static_assert(std::size(kNoiseParams) == CNoiseShader::eNS_COUNT);
const S_SHADER_PARAM_LIST kNoiseList = {nullptr, 0, CNoiseShader::eNS_COUNT, kNoiseParams};

// Tried in this order until the device can create one.
constexpr u32 kPermutationFormats[] = {0, 1, 33};

// 1 / 2^(level - 1): the reciprocal of the channel's cell size.
f32 CellScale(i32 level) { return std::ldexp(1.0f, 1 - level); }

}  // namespace

const S_SHADER_PARAM_LIST* CNoiseShader::OwnParameters() { return &kNoiseList; }

CNoiseShader::~CNoiseShader() {
  m_quad.Release();
  if (m_permutation) ReleaseOwnedResource(m_permutation);
  m_permutation = nullptr;
}

bool CNoiseShader::InitParameters() {
  if (!m_ownTable || !m_quad.Create(GetGraphicsDevice())) return false;
  (void)BuildPermutation();
  return true;
}

bool CNoiseShader::IsTechniqueCompatible(const void* candidate, const void* request) {
  // At most the first five words count. A record of 8 bytes is compared on two words, and without
  // records everything is compatible.
  const u32 words = std::min(5u, GetTechniqueSize() / 4);
  const auto* a = static_cast<const u8*>(candidate);
  const auto* b = static_cast<const u8*>(request);
  for (u32 i = 0; i < words; ++i)
    if (LoadLe32(a + 4 * i) != LoadLe32(b + 4 * i)) return false;
  return true;
}

void CNoiseShader::SetWord(u32 i, u32 value) { SetRequestedTechniqueWord(this, i, value); }

// Starts from the identity and only swaps entries, so each value from 0 to 255 stays in the table
// exactly once and a seed always gives the same order. With seed 1 the first s is 69070, whose
// bits 16 to 23 are 1, so entries 0 and 1 trade places.
void CNoiseShader::MakePermutation(u32 seed, u8* out) {
  std::iota(out, out + kPermutationSize, 0);
  u32 s = seed;
  for (u32 i = 0; i < kPermutationSize; ++i) {
    s = s * 69069u + 1u;
    std::swap(out[i], out[(s >> 16) & 255]);
  }
}

bool CNoiseShader::BuildPermutation() {
  CDX11GraphicsDevice* device = GetGraphicsDevice();
  if (!device) return false;
  // The texture is created once and kept; a later seed only rewrites its texels.
  if (!m_permutation) {
    for (u32 format : kPermutationFormats)
      if ((m_permutation = device->CreateRenderTarget(kPermutationSize, 1, format, 1, 0))) break;
    if (!m_permutation) return false;
    S_TEXTURE_BINDING& b = m_permutation->m_binding;
    SetClampedSampler(&b, false);
    b.flags &= u16(~0x8000u);  // the plain view
  }
  u8 p[kPermutationSize];
  MakePermutation(m_currentSeed, p);
  // The scope leaves the lock on every path.
  const CDX11GraphicsDevice::CResourceLockScope lock(device);
  S_LOCKED_TEXTURE locked;
  if (!m_permutation->LockLevel(0, kLockWrite, &locked)) return false;
  u8* texel = static_cast<u8*>(locked.data);
  // All four bytes of a texel get the same value, so the channel order of the chosen format does
  // not matter.
  for (u32 i = 0; i < kPermutationSize; ++i, texel += 4) texel[0] = texel[1] = texel[2] = texel[3] = p[i];
  m_permutation->UnlockLevel(0);
  return true;
}

void CNoiseShader::Render(const S_NOISE_DESCRIPTION& d) {
  if (m_requestedSeed != m_currentSeed) {
    const u32 built = m_currentSeed;
    // Set before the build because BuildPermutation reads the current seed.
    m_currentSeed = m_requestedSeed;
    if (!BuildPermutation()) {
      m_currentSeed = built;  // retried by the next Render
      return;
    }
  }
  // Every slot is reset first, so no texture from an earlier draw stays bound beside the
  // permutation.
  for (const S_TEXTURE_BINDING*& slot : m_textureSlots) slot = UnsetTexture();
  const u32 slot = BoundTextureSlot(this, kPermutationTextureId);
  if (slot != kNoSlot && m_permutation) m_textureSlots[slot] = &m_permutation->m_binding;
  f32 w = 0.0f, h = 0.0f;
  ColourTargetSize(m_context, &w, &h);
  f32 rangeU[4], rangeV[4];
  for (u32 c = 0; c < 4; ++c) {
    const f32 cell = CellScale(d.level[c]);
    // The range is the number of noise cells across the target. At level 3 the scale is 0.25, so a
    // width of 640 with scaleU 1 spans 160 cells.
    rangeU[c] = w * cell * d.scaleU[c];
    rangeV[c] = h * cell * d.scaleV[c];
  }
  CShaderParameterTable* t = m_ownTable;
  t->SetShaderConstantVector(eNS_RANGE_U, rangeU);
  t->SetShaderConstantVector(eNS_RANGE_V, rangeV);
  t->SetShaderConstantVector(eNS_OFFSET, d.offset);
  u32 octaves[4];
  // The level is also sent as a raw integer; the cast keeps the bits of a negative one.
  for (u32 c = 0; c < 4; ++c) octaves[c] = u32(d.level[c]);
  t->SetWords(eNS_OCTAVE, 0, 4, octaves);
  t->SetShaderConstantVector(eNS_PERSISTENCE, d.persistence);
  t->SetShaderConstantVector(eNS_SCALE, d.noiseScale);
  CommitChanges();
  m_quad.Draw(m_context);
}

void CNoiseShader::RenderUniform(const S_NOISE_UNIFORM_DESCRIPTION& u) {
  S_NOISE_DESCRIPTION d;
  for (u32 c = 0; c < 4; ++c) {
    d.level[c] = u.level;
    d.persistence[c] = u.persistence;
    d.scaleU[c] = u.scaleU;
    d.scaleV[c] = u.scaleV;
    d.noiseScale[c] = u.noiseScale;
    // The offset is the one field that already has a value per channel.
    d.offset[c] = u.offset[c];
  }
  Render(d);
}

}  // namespace orgl
