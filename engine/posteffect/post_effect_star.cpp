/*
 * Draws glare streaks by running one shader pass over and over with different sample offsets and
 * weights. A line takes three passes: the source goes into one work target, that into the other,
 * and the result is added to the final target. The star repeats this for its lines, the anamorphic
 * streak for its two directions. Both read and check their parameters before any drawing and
 * compute offsets and weights anew for each pass. Init must have made the work targets before Run.
 */
#include "engine/posteffect/post_effect_star.h"

#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/gfx/device.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_dof.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_vertex_shader.h"

namespace orgl {

namespace {

constexpr u32 kStarAdditive = 0x111100;
constexpr f32 kTurn = 6.2831855f;
constexpr f32 kStarDegrees = 0.017453292f;
// Texels between two samples in the first pass at length 1. The third pass steps 64 times as far,
// so its last sample lies 7 * 64 * 0.3 = 134.4 texels out.
constexpr f32 kStep = 0.3f;
// Offsets reaching this far are dropped with their weights.
constexpr f32 kReach = 0.9f;
// The falloff power of the first pass.
const f32 kPower = std::atan(0.3926991f) + 0.1f;

// The chromatic colour of each sample.
constexpr f32 kChroma[8][3] = {{0.5f, 0.5f, 0.5f}, {0.8f, 0.3f, 0.3f}, {1.0f, 0.2f, 0.2f}, {0.5f, 0.2f, 0.6f},
                               {0.2f, 0.2f, 1.0f}, {0.2f, 0.3f, 0.7f}, {0.2f, 0.6f, 0.2f}, {0.3f, 0.5f, 0.3f}};
// The mix towards white of each pass.
constexpr f32 kPassRatio[3] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f};

bool InUnit(f32 v) { return v >= 0.0f && v <= 1.0f; }

// One pass of a streak once its blend override is set: the output, the
// samples, the two shader weights, the source bound to its sampler; false
// when the pass cannot begin or the shader lacks the weights.
bool RunStreakPass(CPostEffectFunctor* functor, CPostEffectShader* shader, CPostEffectParamContainer* container,
                   CDX11Texture* output, bool clear, CDX11Texture* input, u32 sourceSampler,
                   const S_STAR_SAMPLES& samples, f32 mergeWeight) {
  if (!shader->BeginPassWithTarget(functor, functor->GetTechnique(), functor->GetPass(), output, clear)) return false;
  shader->GetCurrentVertexShader()->SetSamplingOffsets(samples.offsets, 4);
  if (!shader->SetParamValueByHash("g_vStarWeight", samples.weights, sizeof samples.weights) ||
      !shader->SetParamValueByHash("g_fStarMergeWeight", &mergeWeight, 4)) {
    // The pass has begun by now, so it has to be ended even though nothing is drawn.
    shader->EndPass();
    return false;
  }
  shader->UploadParams(container);
  shader->SetSamplerBinding(sourceSampler, input ? &input->m_binding : nullptr);
  shader->SetPassRects(nullptr, nullptr);
  shader->CommitPass();
  shader->DrawPass();
  return shader->EndPass();
}

}  // namespace

// ---- shared --------------------------------------------------------------------------------------

CPostEffectFunctorStreakBase::~CPostEffectFunctorStreakBase() { ReleaseWorkTextures(m_work, 8); }

// The source entry must be in the texture list by now, since the work targets are modelled on it.
// An override of GetWorkTextureCount may ask for at most 8, the slots in m_work.
bool CPostEffectFunctorStreakBase::Init(CPostEffect*, CPostEffectShader*, IPostEffectTextureCreator* creator,
                                        CPostEffectContext*) {
  return CreateWorkTextures(creator, GetListTexture(m_source), m_work, GetWorkTextureCount());
}

void CPostEffectFunctorStreakBase::SetBlendOverride(CPostEffectShader* shader, bool enable, u32 word) {
  shader->SetBlendOverride(true, enable, word);
}

// Feeds the result of a pass into the next: source to work 0, work 0 to work 1, work 1 to target.
// The flip between the two keeps a pass from reading the texture it writes. The first failing pass
// ends the line.
template <class Samples>
bool CPostEffectFunctorStreakBase::RunLine(CPostEffectParamContainer* container, CPostEffectShader* shader,
                                           CDX11Texture* source, CDX11Texture* target, bool clearTarget,
                                           f32 mergeWeight, Samples samplesOfPass) {
  m_pingPong = 0;
  CDX11Texture* input = source;
  for (u32 pass = 0; pass < 3; ++pass) {
    CDX11Texture* output = pass < 2 ? m_work[m_pingPong] : target;
    S_STAR_SAMPLES samples;
    // Each pass reaches eight times as far as the one before.
    samplesOfPass(pass, &samples);
    SetBlendOverride(shader, true, kStarAdditive);
    // The work targets are cleared because they still hold the line before; the final target is
    // cleared just on request, so that lines add up there. The merge weight applies to the last
    // pass alone: with four lines that is 1/4, where three passes would make it 1/64.
    if (!RunStreakPass(this, shader, container, output, pass < 2 || clearTarget, input, m_source, samples,
                       pass == 2 ? mergeWeight : 1.0f))
      return false;
    input = output;
    m_pingPong ^= 1;
  }
  return true;
}

// ---- star ------------------------------------------------------------------------------------------

void CPostEffectFunctorRenderStarBase::SetArgs(const f32* args) {
  if (const u32 lines = FunctorArgU32(args[0])) m_maxLines = m_lines = lines;
  m_source = FunctorArgU32(args[1]);
}

bool CPostEffectFunctorRenderStarBase::ReadParams(const CPostEffectParamContainer* container) {
  // Read as signed, because a negative count turned into u32 would be a huge number; it is refused
  // before the conversion.
  i32 lines = static_cast<i32>(m_lines);
  for (auto [semantic, type, field] : {std::tuple{"STAR_PARAM_LINE_NUM", 42u, static_cast<void*>(&lines)},
                                       {"STAR_PARAM_LENGTH", 21u, &m_length},
                                       {"STAR_PARAM_ATTENUATION", 21u, &m_attenuation},
                                       {"STAR_PARAM_INCLINATION", 21u, &m_inclination}})
    if (ReadValue(container, semantic, type, field, 4) == kValueMistyped) return false;
  if (lines < 0) return false;
  m_lines = static_cast<u32>(lines);
  return m_lines <= m_maxLines && m_length >= 0.0f && InUnit(m_attenuation);
}

void CPostEffectFunctorRenderStarBase::ComputeSamples(u32 pass, f32 du, f32 dv, f32 q, f32 attenuation,
                                                      S_STAR_SAMPLES* out) {
  const f32 r = kPassRatio[pass];
  for (u32 s = 0; s < 8; ++s) {
    // Sample 0 has the attenuation to the power 0, so its brightness is 0.5, 1 and 1.5 in the
    // three passes; later samples fall off with s * q.
    const f32 lum = std::pow(attenuation, static_cast<f32>(s) * q) * static_cast<f32>(pass + 1) * 0.5f;
    // In pass 0 the ratio is 1 and every channel gets 0.5 * 0.63 + 0.315 = 0.63, plain white. In
    // pass 2 it is 1/3, and sample 2 gets about 0.75 in red but 0.49 in blue, before lum.
    for (u32 c = 0; c < 3; ++c) out->weights[s][c] = (0.5f * ((1.0f - r) * kChroma[s][c] + r * 0.63f) + 0.315f) * lum;
    out->weights[s][3] = 0.0f;
    f32 x = static_cast<f32>(s) * du, y = static_cast<f32>(s) * dv;
    if (std::fabs(x) >= kReach || std::fabs(y) >= kReach) {
      x = y = 0.0f;
      std::memset(out->weights[s], 0, sizeof out->weights[s]);
    }
    out->offsets[2 * s] = x;
    out->offsets[2 * s + 1] = y;
  }
}

bool CPostEffectFunctorRenderStarBase::Run(CPostEffectParamContainer* container, CPostEffectContext*,
                                           CPostEffectShader* shader) {
  if (!ReadParams(container)) return false;
  CDX11Texture* source = GetListTexture(m_source);
  if (!source) return false;
  const f32 w = source->m_binding.width, h = source->m_binding.height;
  const f32 inclination = m_inclination * kStarDegrees;
  CDX11Texture* target = GetTargetTexture(shader);
  for (u32 line = 0; line < m_lines; ++line) {
    f32 sine = 0.0f, cosine = 0.0f;
    // Four lines at an inclination of 25 degrees lie at 25, 115, 205 and 295.
    SinCos(static_cast<f32>(line) * kTurn / static_cast<f32>(m_lines) + inclination, &sine, &cosine);
    // Dividing by width and height separately keeps the step equal in texels in both directions,
    // whatever the shape of the picture.
    const f32 du = sine * kStep / w * m_length, dv = cosine * kStep / h * m_length;
    auto samples = [&](u32 pass, S_STAR_SAMPLES* out) {
      // Gives 1, 8 and 64. Eight samples one step apart, repeated at eight steps and again at 64,
      // cover 512 steps without a gap. The falloff power grows by the same factor, so the decay
      // follows the distance along the line.
      const f32 reach = std::pow(8.0f, static_cast<f32>(pass));
      ComputeSamples(pass, du * reach, dv * reach, kPower * reach, m_attenuation, out);
    };
    if (!RunLine(container, shader, source, target, line == 0, 1.0f / static_cast<f32>(m_lines), samples))
      return false;
  }
  return Finish();
}

// ---- anamorphic star ----------------------------------------------------------------------------

void CPostEffectFunctorRenderAnamorphicStarBase::SetArgs(const f32* args) { m_source = FunctorArgU32(args[0]); }

bool CPostEffectFunctorRenderAnamorphicStarBase::ReadParams(const CPostEffectParamContainer* container) {
  if (ReadValue(container, "STAR_PARAM_ANAMORPHIC_LENGTH", 21, &m_length, 4) == kValueMistyped ||
      ReadValue(container, "STAR_PARAM_ANAMORPHIC_ATTENUATION", 25, m_attenuation, 16) == kValueMistyped)
    return false;
  for (f32 a : m_attenuation)
    if (!InUnit(a)) return false;
  return m_length >= 0.0f;
}

void CPostEffectFunctorRenderAnamorphicStarBase::ComputeSamples(f32 du, f32 q, const f32 attenuation[4],
                                                                S_STAR_SAMPLES* out) {
  for (u32 s = 0; s < 8; ++s) {
    for (u32 c = 0; c < 3; ++c) out->weights[s][c] = 0.63f * std::pow(attenuation[c], static_cast<f32>(s) * q);
    out->weights[s][3] = 0.0f;
    f32 x = static_cast<f32>(s) * du;
    if (std::fabs(x) >= kReach) {
      x = 0.0f;
      std::memset(out->weights[s], 0, sizeof out->weights[s]);
    }
    out->offsets[2 * s] = x;
    out->offsets[2 * s + 1] = 0.0f;
  }
}

bool CPostEffectFunctorRenderAnamorphicStarBase::Run(CPostEffectParamContainer* container, CPostEffectContext*,
                                                     CPostEffectShader* shader) {
  if (!ReadParams(container)) return false;
  CDX11Texture* source = GetListTexture(m_source);
  if (!source) return false;
  CDX11Texture* target = GetTargetTexture(shader);
  for (u32 direction = 0; direction < 2; ++direction) {
    // Direction 0 steps to positive x, direction 1 to negative. Both contain the centre sample,
    // and the merge weight of 0.5 keeps it from counting twice.
    const f32 du = kStep / static_cast<f32>(source->m_binding.width) * m_length * (direction ? -1.0f : 1.0f);
    auto samples = [&](u32 pass, S_STAR_SAMPLES* out) {
      const f32 reach = std::pow(8.0f, static_cast<f32>(pass));
      ComputeSamples(du * reach, kPower * reach, m_attenuation, out);
    };
    if (!RunLine(container, shader, source, target, direction == 0, 0.5f, samples)) return false;
  }
  return Finish();
}

}  // namespace orgl
