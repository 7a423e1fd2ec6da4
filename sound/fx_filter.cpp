/*
 * Runs second-order filter sections over interleaved audio in place, four in series for the
 * equaliser and one for the biquad filter. LockForProcess picks a kernel for the channel count and
 * processor features; each pass then fetches the current parameters, copies the coefficients into
 * the stage beside its history and filters with that kernel. Locking has to come first, since
 * without a kernel no audio is filtered. Disabled passes and passes without valid audio clear the
 * history, so old samples do not ring into later sound.
 */
#include "sound/fx_filter.h"

#include <cstring>

const plat::CLSID CLSID_OrslParametricEqualizer = {
    0x0b6f2a44, 0x7c3e, 0x4d21, {0x9e, 0x15, 0x3a, 0x60, 0xc4, 0x1d, 0x72, 0x01}};
const plat::CLSID CLSID_OrslBiquadFilter = {0x0b6f2a45, 0x7c3e, 0x4d21, {0x9e, 0x15, 0x3a, 0x60, 0xc4, 0x1d, 0x72, 0x01}};

namespace {

const plat::AudioProcessorRegistration kEqRegistration =
    OrslMakeRegistration(CLSID_OrslParametricEqualizer, u"OrslParametricEqualizerAPO");
const plat::AudioProcessorRegistration kFilterRegistration =
    OrslMakeRegistration(CLSID_OrslBiquadFilter, u"OrslBiquadFilterAPO");

// A record whose coefficients are not finite counts as off: it would poison
// the history and every pass after it.
bool IsOn(const SOrslBiquadCoef& coef) { return coef.valid != 0 && OrslBiquadIsFinite(coef); }

}  // namespace

// sizeof(m_blocks[0]) is a whole row of four records, 96 bytes, so the bands are always replaced
// together.
COrslFXParamEQ::COrslFXParamEQ(u32 features)
    : COrslFXParametersBase(&kEqRegistration, m_blocks, sizeof(m_blocks[0]), false), m_features(features) {}

plat::HRESULT COrslFXParamEQ::LockForProcess(u32 inputCount, const plat::AudioLockParameters* inputs,
                                             u32 outputCount, const plat::AudioLockParameters* outputs) {
  m_kernel = nullptr;
  plat::HRESULT hr = COrslFXBase::LockForProcess(inputCount, inputs, outputCount, outputs);
  // Chosen after the base call because it depends on m_format, which this class does not set
  // itself.
  m_kernel = OrslBiquadChooseKernel(m_format.channels, (m_features & kOrslFeatureSse2) != 0);
  return hr;
}

void COrslFXParamEQ::Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                             plat::AudioProcessBuffer* outputs, plat::BOOL enabled) {
  // Parameters are taken and the pass is begun before the enabled check, so both happen on
  // disabled passes too.
  const auto* bands = static_cast<const SOrslBiquadCoef*>(BeginConsume());
  const SOrslPass pass = OrslBeginPass(inputCount, inputs, outputCount, outputs);
  if (!enabled) {
    for (SOrslBiquadStage& stage : m_stages) OrslBiquadClear(&stage);
    return;
  }
  // Only the coefficients are replaced; the history stays, so a parameter change does not restart
  // the filter.
  for (u32 b = 0; b < kBands; ++b) m_stages[b].coef = bands[b];
  if (!pass.valid) {
    for (SOrslBiquadStage& stage : m_stages) OrslBiquadClear(&stage);
    return;
  }
  if (!m_kernel) return;  // more than 12 channels: left as they are
  // Each section filters the output of the one before it. A band that is off is skipped with its
  // history untouched, and continues from there when it comes back on.
  for (SOrslBiquadStage& stage : m_stages)
    if (IsOn(stage.coef)) OrslBiquadProcess(m_kernel, &stage, pass.samples, pass.frames, m_format.channels);
}

COrslFXBiquadFilter::COrslFXBiquadFilter(u32 features)
    : COrslFXParametersBase(&kFilterRegistration, m_blocks, sizeof(SOrslBiquadCoef), false), m_features(features) {}

plat::HRESULT COrslFXBiquadFilter::LockForProcess(u32 inputCount, const plat::AudioLockParameters* inputs,
                                                  u32 outputCount, const plat::AudioLockParameters* outputs) {
  m_kernel = nullptr;
  plat::HRESULT hr = COrslFXBase::LockForProcess(inputCount, inputs, outputCount, outputs);
  m_kernel = OrslBiquadChooseKernel(m_format.channels, (m_features & kOrslFeatureSse2) != 0);
  return hr;
}

void COrslFXBiquadFilter::Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                                  plat::AudioProcessBuffer* outputs, plat::BOOL enabled) {
  const auto* coef = static_cast<const SOrslBiquadCoef*>(BeginConsume());
  const SOrslPass pass = OrslBeginPass(inputCount, inputs, outputCount, outputs);
  if (!enabled) {
    OrslBiquadClear(&m_stage);
    return;
  }
  m_stage.coef = *coef;
  // Unlike an equaliser band, a section that is off loses its history here and starts from zero
  // when switched on again.
  if (pass.valid && m_kernel && IsOn(m_stage.coef))
    OrslBiquadProcess(m_kernel, &m_stage, pass.samples, pass.frames, m_format.channels);
  else
    OrslBiquadClear(&m_stage);
}
