/*
 * Measures loudness and rides gain in three in-place effects: a meter, a limiter and a detector.
 * The meter is a producer, filling a result block each pass for GetParameters to read; the other
 * two consume parameters at the start of a pass and report one f32 through a pointer given at
 * construction. Only the limiter changes samples. The measuring helpers take SSE2 paths when the
 * device's feature bits allow and finish the remainder with scalar code. Smoothing and hold times
 * advance by a fixed step per pass, whatever the frame count.
 */
#include "sound/fx_dynamics.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

const plat::CLSID CLSID_OrslLevelMeter = {0x0b6f2a41, 0x7c3e, 0x4d21, {0x9e, 0x15, 0x3a, 0x60, 0xc4, 0x1d, 0x72, 0x01}};
const plat::CLSID CLSID_OrslSimpleLimiter = {0x0b6f2a42, 0x7c3e, 0x4d21, {0x9e, 0x15, 0x3a, 0x60, 0xc4, 0x1d, 0x72, 0x01}};
const plat::CLSID CLSID_OrslLevelDetector = {0x0b6f2a43, 0x7c3e, 0x4d21, {0x9e, 0x15, 0x3a, 0x60, 0xc4, 0x1d, 0x72, 0x01}};

namespace {

const plat::AudioProcessorRegistration kMeterRegistration =
    OrslMakeRegistration(CLSID_OrslLevelMeter, u"OrslLevelMeterAPO");
const plat::AudioProcessorRegistration kLimiterRegistration =
    OrslMakeRegistration(CLSID_OrslSimpleLimiter, u"OrslSimpleLimiterAPO");
const plat::AudioProcessorRegistration kDetectorRegistration =
    OrslMakeRegistration(CLSID_OrslLevelDetector, u"OrslLevelDetectorAPO");

// Another thread reads these words without a lock.
void PublishWord(f32* word, f32 value) {
  // A null pointer means nobody wants the value. The relaxed atomic store keeps the word whole but
  // orders nothing else around it.
  if (word) std::atomic_ref<f32>(*word).store(value, std::memory_order_relaxed);
}

bool AllFinite(const f32* values, u32 count) {
  for (u32 i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

// All bits but the sign, so that an AND gives the absolute value.
const __m128 kAbsMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));

// Folds the upper half onto the lower, then lane 1 onto lane 0: (1, 7, 3, 5) becomes (3, 7, ...)
// and then 7.
f32 HorizontalMax(__m128 v) {
  v = _mm_max_ps(v, _mm_movehl_ps(v, v));
  v = _mm_max_ss(v, _mm_shuffle_ps(v, v, 1));
  return _mm_cvtss_f32(v);
}

// Loads are unaligned, so any f32 pointer will do. Of 10 samples the vector loop scales 8 and the
// scalar loop the last 2.
void ScaleSamples(f32* samples, u32 count, f32 gain, bool simd) {
  u32 i = 0;
  if (simd) {
    const __m128 g = _mm_set1_ps(gain);
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(samples + i, _mm_mul_ps(_mm_loadu_ps(samples + i), g));
  }
  for (; i < count; ++i) samples[i] *= gain;
}

}  // namespace

f32 OrslPeakAbs(const f32* samples, u32 count, bool simd) {
  f32 peak = 0.0f;
  u32 i = 0;
  if (simd && count >= 4) {
    // NaN samples are skipped, as the scalar loop skips them.
    __m128 m = _mm_setzero_ps();
    // The running maximum has to be the second operand: when a lane holds NaN, the instruction
    // returns its second operand.
    for (; i + 4 <= count; i += 4) m = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + i), kAbsMask), m);
    peak = HorizontalMax(m);
  }
  for (; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

// Gives peak and mean square for the first measured channels of interleaved audio. The local
// arrays have eight entries, so measured must not exceed 8.
void OrslChannelLevels(const f32* samples, u32 frames, u32 channels, u32 measured, f32* peak, f32* meanSquare,
                       bool simd) {
  f32 sums[8] = {};
  f32 peaks[8] = {};
  const u32 total = frames * channels;
  u32 done = 0;
  // Vectors are used when a channel count divides evenly into the lanes, so that a lane keeps its
  // channel from step to step. Six channels, for example, take the scalar loop throughout.
  if (simd && measured == channels && (channels == 1 || channels == 2 || channels == 4 || channels == 8)) {
    // Lane j of the k-th vector holds channel (4k + j) mod channels.
    __m128 sum[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    __m128 top[2] = {_mm_setzero_ps(), _mm_setzero_ps()};
    const u32 step = channels == 8 ? 8 : 4;
    for (; done + step <= total; done += step) {
      for (u32 v = 0; v < step / 4; ++v) {
        const __m128 x = _mm_loadu_ps(samples + done + 4 * v);
        sum[v] = _mm_add_ps(sum[v], _mm_mul_ps(x, x));
        top[v] = _mm_max_ps(_mm_and_ps(x, kAbsMask), top[v]);
      }
    }
    f32 laneSum[8];
    f32 laneTop[8];
    _mm_storeu_ps(laneSum, sum[0]);
    _mm_storeu_ps(laneSum + 4, sum[1]);
    _mm_storeu_ps(laneTop, top[0]);
    _mm_storeu_ps(laneTop + 4, top[1]);
    // Brings the lanes back to channels: in stereo, lanes 0 and 2 belong to channel 0, lanes 1 and
    // 3 to channel 1.
    for (u32 lane = 0; lane < step; ++lane) {
      sums[lane % channels] += laneSum[lane];
      peaks[lane % channels] = std::max(peaks[lane % channels], laneTop[lane]);
    }
  }
  // The vector loop stops at a multiple of the channel count, so i % channels still names the
  // right channel here.
  for (u32 i = done; i < total; ++i) {
    const u32 c = i % channels;
    if (c >= measured) continue;
    const f32 x = samples[i];
    sums[c] += x * x;
    peaks[c] = std::max(peaks[c], std::fabs(x));
  }
  for (u32 c = 0; c < measured; ++c) {
    peak[c] = peaks[c];
    meanSquare[c] = frames ? sums[c] / static_cast<f32>(frames) : 0.0f;
  }
}

// ---- level meter ---------------------------------------------------------------

COrslFXLevelMeter::COrslFXLevelMeter(u32 features)
    : COrslFXParametersBase(&kMeterRegistration, m_blocks, sizeof(SResult), true), m_features(features) {}

void COrslFXLevelMeter::GetParameters(void* parameters, u32 size) {
  // Copied before the reset is requested; the other way round, a pass could restart the hold
  // before its peak had been read.
  COrslFXParametersBase::GetParameters(parameters, size);
  __atomic_store_n(&m_resetPeak, 1u, __ATOMIC_RELEASE);
}

void COrslFXLevelMeter::Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                                plat::AudioProcessBuffer* outputs, plat::BOOL) {
  auto* result = static_cast<SResult*>(BeginProduce());
  // Exchange rather than load, so that one request restarts the hold once.
  const bool reset = __atomic_exchange_n(&m_resetPeak, 0u, __ATOMIC_ACQUIRE) != 0;
  std::memset(result, 0, sizeof(*result));
  const SOrslPass pass = OrslBeginPass(inputCount, inputs, outputCount, outputs);
  const u32 channels = m_format.channels;
  const u32 measured = std::min<u32>(channels, 8);
  f32 peak[8] = {};
  f32 meanSquare[8] = {};
  // Without valid audio the arrays stay 0: the pass counts as silence in the averages, while held
  // peaks remain until a reset.
  if (pass.valid && channels > 0)
    OrslChannelLevels(pass.samples, pass.frames, channels, measured, peak, meanSquare,
                      (m_features & kOrslFeatureSse2) != 0);
  for (u32 c = 0; c < 8; ++c) {
    if (reset) {
      m_peakHold[c] = peak[c];
    } else {
      m_peakHold[c] = std::max(m_peakHold[c], peak[c]);
    }
    result->peak[c] = m_peakHold[c];
    m_ring[m_ringIndex][c] = meanSquare[c];
    f32 mean = 0.0f;
    for (u32 k = 0; k < kRingPasses; ++k) mean += m_ring[k][c];
    mean /= static_cast<f32>(kRingPasses);
    // A mean square up to 1e-5, an amplitude of about 0.003, is reported as silence.
    result->rms[c] = mean > 1e-5f ? std::sqrt(mean) : 0.0f;
  }
  // Moved on after the loop, because all eight channels write the same ring slot.
  m_ringIndex = (m_ringIndex + 1) % kRingPasses;
  result->channels = static_cast<f32>(channels);
  EndProduce();
}

// ---- limiter -------------------------------------------------------------------

COrslFXSimpleLimiter::COrslFXSimpleLimiter(f32* gainOut, u32 features)
    : COrslFXParametersBase(&kLimiterRegistration, m_blocks, sizeof(SParams), false),
      m_gainOut(gainOut),
      m_features(features) {
  // Until told otherwise the limiter passes the audio unchanged.
  const SParams neutral{1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  // All blocks and the kept copy start alike, so a read or a pass before the first SetParameters
  // finds these values too.
  m_blocks[0] = m_blocks[1] = m_blocks[2] = m_params = neutral;
}

void COrslFXSimpleLimiter::Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                                   plat::AudioProcessBuffer* outputs, plat::BOOL enabled) {
  SParams p;
  std::memcpy(&p, BeginConsume(), sizeof(p));
  // A non-finite value would poison the mix: such a block is not taken.
  if (AllFinite(&p.slope, 5)) m_params = p;
  // After a refused block the last accepted one stays in force.
  p = m_params;
  const SOrslPass pass = OrslBeginPass(inputCount, inputs, outputCount, outputs);
  // Parameters have been consumed and output flags set by now, so both keep working while the
  // effect is off. Gain returns to 1, where the next enabled pass starts.
  if (!enabled) {
    m_gain = 1.0f;
    PublishWord(m_gainOut, 1.0f);
    return;
  }
  const bool simd = (m_features & kOrslFeatureSse2) != 0;
  const u32 samples = pass.frames * m_format.channels;
  const bool valid = pass.valid && samples > 0;
  f32 target = 1.0f;
  // At a slope of 1 or more the target stays 1, and the peak scan is saved.
  if (valid && p.slope < 1.0f) {
    const f32 peak = OrslPeakAbs(pass.samples, samples, simd);
    // Keeps log10 away from 0; 1e-5 is exactly -100 dB, so the curve has no step there.
    const f32 level = peak <= 1e-5f ? -100.0f : 20.0f * std::log10(peak);
    // With threshold -10, slope 0.25 and a peak of 1.0 (0 dB), the exponent is -10 * 0.75 * 0.05 =
    // -0.375 and the target about 0.42, a cut of 7.5 dB.
    if (level > p.threshold) target = std::pow(10.0f, (p.threshold - level) * (1.0f - p.slope) * 0.05f);
  }
  // Moves the gain part of the way each pass: with an attack of 0.2, going from 1 towards 0.5
  // takes 0.02 / 0.2 of the distance and lands on 0.95. Times of 0.02 or less and differences
  // within 0.001 jump to the target, which keeps the fraction below 1 and prevents overshoot.
  const f32 d = target - m_gain;
  if (d < -0.001f && p.attack > 0.02f)
    m_gain += d * 0.02f / p.attack;
  else if (d > 0.001f && p.release > 0.02f)
    m_gain += d * 0.02f / p.release;
  else
    m_gain = target;
  const f32 applied = m_gain * p.outputGain;
  if (valid) {
    // Clearing also silences NaN and infinite samples, which a multiplication by 0 would turn into
    // NaN.
    if (applied == 0.0f)
      std::memset(pass.samples, 0, sizeof(f32) * samples);
    else if (applied != 1.0f)
      ScaleSamples(pass.samples, samples, applied, simd);
  }
  // The reported gain includes the output gain, so it can exceed 1 or differ from m_gain.
  PublishWord(m_gainOut, applied);
}

// ---- level detector ------------------------------------------------------------

COrslFXLevelDetector::COrslFXLevelDetector(f32* resultOut, u32 features)
    : COrslFXParametersBase(&kDetectorRegistration, m_blocks, sizeof(SParams), false),
      m_resultOut(resultOut),
      m_features(features) {}

void COrslFXLevelDetector::Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
                                   plat::AudioProcessBuffer* outputs, plat::BOOL enabled) {
  SParams p;
  std::memcpy(&p, BeginConsume(), sizeof(p));
  if (AllFinite(&p.threshold, 2)) m_params = p;
  const SOrslPass pass = OrslBeginPass(inputCount, inputs, outputCount, outputs);
  if (!enabled) {
    m_remaining = 0.0f;
    // The sign of the result carries the state: negative means below the threshold with the hold
    // run out. Negative zero compares equal to 0, so here only the sign bit shows it.
    PublishWord(m_resultOut, -0.0f);
    return;
  }
  const u32 samples = pass.frames * m_format.channels;
  const f32 peak =
      pass.valid && samples > 0 ? OrslPeakAbs(pass.samples, samples, (m_features & kOrslFeatureSse2) != 0) : 0.0f;
  f32 result = peak;
  // A hold of 0.025 falls to 0.015 and 0.005 over two quiet passes, whose results stay positive;
  // the third uses it up and reports the peak negated. Any louder pass in between starts the hold
  // afresh.
  if (peak > m_params.threshold) {
    m_remaining = m_params.hold;
  } else {
    m_remaining -= 0.01f;
    if (m_remaining <= 0.0f) {
      m_remaining = 0.0f;
      result = -peak;
    }
  }
  PublishWord(m_resultOut, result);
}
