#pragma once
// Measuring and dynamics effects on 32-bit float audio, one 10 ms pass per
// call: the level meter, the limiter and the level detector. Each takes the
// device's processor feature word; with kOrslFeatureSse2 it computes the
// same results with vector instructions.
#include "sound/fx_base.h"

extern const plat::CLSID CLSID_OrslLevelMeter;
extern const plat::CLSID CLSID_OrslSimpleLimiter;
extern const plat::CLSID CLSID_OrslLevelDetector;

// Peak and RMS of up to 8 channels. Its parameter block is its result: each
// read returns the highest peaks since the previous read and the RMS over the
// last 30 passes (300 ms).
class COrslFXLevelMeter final : public COrslFXParametersBase {
 public:
  struct SResult {
    f32 peak[8];
    f32 rms[8];
    f32 channels;
  };
  static constexpr u32 kRingPasses = 30;

  explicit COrslFXLevelMeter(u32 features);
  void GetParameters(void* parameters, u32 size) override;
  void Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
               plat::AudioProcessBuffer* outputs, plat::BOOL enabled) override;

 private:
  SResult m_blocks[3] = {};
  f32 m_peakHold[8] = {};
  f32 m_ring[kRingPasses][8] = {};
  u32 m_ringIndex = 0;
  u32 m_resetPeak = 0;  // atomic: set by each read
  u32 m_features;
};

// Brings peaks above a threshold down by a slope, with attack and release
// smoothing, then applies an output gain; publishes the gain it applied.
class COrslFXSimpleLimiter final : public COrslFXParametersBase {
 public:
  struct SParams {
    f32 slope;      // 0 limits to the threshold, 1 or more leaves peaks alone
    f32 threshold;  // dB
    f32 attack;     // s, while the gain falls
    f32 release;    // s, while the gain rises
    f32 outputGain;
  };

  // gainOut (may be null) receives each pass's applied gain.
  COrslFXSimpleLimiter(f32* gainOut, u32 features);
  void Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
               plat::AudioProcessBuffer* outputs, plat::BOOL enabled) override;
  f32 GetCurrentGain() const { return m_gain; }

 private:
  SParams m_blocks[3];
  SParams m_params;  // the last finite parameters received
  f32 m_gain = 1.0f;
  f32* m_gainOut;
  u32 m_features;
};

// Reports whether the signal passed a threshold within the hold time: the
// published value is the pass's peak, positive while active, negated (or
// negative zero) while idle.
class COrslFXLevelDetector final : public COrslFXParametersBase {
 public:
  struct SParams {
    f32 threshold;  // linear amplitude
    f32 hold;       // s
  };

  // resultOut (may be null) receives each pass's result.
  COrslFXLevelDetector(f32* resultOut, u32 features);
  void Process(u32 inputCount, const plat::AudioProcessBuffer* inputs, u32 outputCount,
               plat::AudioProcessBuffer* outputs, plat::BOOL enabled) override;

 private:
  SParams m_blocks[3] = {};
  SParams m_params = {};  // the last finite parameters received
  f32 m_remaining = 0.0f;
  f32* m_resultOut;
  u32 m_features;
};

// Largest absolute sample of count samples (0 for none).
f32 OrslPeakAbs(const f32* samples, u32 count, bool simd);
// Per-channel peak and mean square of interleaved frames (first `measured`
// of `channels` channels).
void OrslChannelLevels(const f32* samples, u32 frames, u32 channels, u32 measured, f32* peak, f32* meanSquare,
                       bool simd);
