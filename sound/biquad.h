#pragma once
// Second-order IIR sections on interleaved 32-bit float audio: the thirteen
// coefficient designs, the filter parameter block with its check, and the
// section kernels (a general one for 1-12 channels and specialised ones for
// 1, 2, 4, 6, 8 and 12 channels, scalar and vector).
//
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2]
#include "platform/types.h"

// Coefficients of one section (24 bytes); valid 0 switches it off. The
// feedback terms carry the sign the sum above needs.
struct SOrslBiquadCoef {
  u32 valid;
  f32 b0, b1, b2, a1, a2;
};
static_assert(sizeof(SOrslBiquadCoef) == 24);

constexpr u32 kOrslBiquadMaxChannels = 12;

// History of up to 12 channels, then the coefficients in use.
struct SOrslBiquadStage {
  f32 x[kOrslBiquadMaxChannels][2];  // x[n-1], x[n-2]
  f32 y[kOrslBiquadMaxChannels][2];  // y[n-1], y[n-2]
  SOrslBiquadCoef coef;
};

// Clears the history only.
void OrslBiquadClear(SOrslBiquadStage* stage);

// Designs. f is the frequency as a fraction of the sample rate (Hz / 48000),
// q the quality, g a linear gain. Each returns true with a valid record, or
// false leaving the record as it was: f must lie in (0, 0.5] (above
// 0.49979165 it is taken as 0.49979165), q in [0.05, 20], g in [0, 10], and
// the coefficients must come out finite.
bool OrslBiquadLowPass(SOrslBiquadCoef* out, f32 f, f32 q);
bool OrslBiquadLowPassCompensated(SOrslBiquadCoef* out, f32 f, f32 q);
bool OrslBiquadHighPass(SOrslBiquadCoef* out, f32 f, f32 q);
bool OrslBiquadBandPassSkirt(SOrslBiquadCoef* out, f32 f, f32 q);  // peak gain q
bool OrslBiquadBandPass(SOrslBiquadCoef* out, f32 f, f32 q);       // peak gain 1
bool OrslBiquadBandPassGain(SOrslBiquadCoef* out, f32 f, f32 g);   // peak gain g
bool OrslBiquadNotch(SOrslBiquadCoef* out, f32 f, f32 q);
bool OrslBiquadAllPass(SOrslBiquadCoef* out, f32 f, f32 q);
bool OrslBiquadPeaking(SOrslBiquadCoef* out, f32 f, f32 q, f32 g);
bool OrslBiquadLowShelf(SOrslBiquadCoef* out, f32 f, f32 q, f32 g);
bool OrslBiquadHighShelf(SOrslBiquadCoef* out, f32 f, f32 q, f32 g);
bool OrslBiquadLowPass1(SOrslBiquadCoef* out, f32 f);
bool OrslBiquadHighPass1(SOrslBiquadCoef* out, f32 f);

// The filter parameter block: type 0-15 (0 pass-through, 1 low-pass, 2
// high-pass, 3 band-pass with gain, 4 band-pass, 5 notch, 6 and 7 low and
// high shelf at Q 0.70710677, 8 peaking, 9 and 10 first-order low and high
// pass, 11 all-pass, 12 compensated low-pass, 13 band-pass skirt, 14 and 15
// shelves with Q), frequency in Hz, Q and linear gain.
struct SOrslFilterParams {
  u32 type;
  f32 frequency;  // 20-20000 Hz
  f32 q;          // 0.5-10
  f32 gain;       // 0.1-10
};
constexpr f32 kOrslHzToFraction = 2.0833333e-5f;  // 1 / 48000

// True when the type is known and each value the type uses lies in range.
bool OrslCheckFilterParams(const SOrslFilterParams* params);
// Designs the block's filter at 48000 Hz; false for a refused block or a
// failed design (the record is then left as it was).
bool OrslDesignBiquad(SOrslBiquadCoef* out, const SOrslFilterParams* params);

// Runs the stage's section over frames of interleaved channels in place,
// starting from and leaving the history in the stage.
using OrslBiquadKernel = void (*)(SOrslBiquadStage* stage, f32* samples, u32 frames, u32 channels);
// The general kernel: any count from 1 to 12.
void OrslBiquadRun(SOrslBiquadStage* stage, f32* samples, u32 frames, u32 channels);
// The specialised kernel for 1, 2, 4, 6, 8 or 12 channels (vector with
// simd), the general one for other counts up to 12, null above 12.
OrslBiquadKernel OrslBiquadChooseKernel(u32 channels, bool simd);
// Runs a kernel and clears a history that stopped being finite, so one bad
// input cannot silence every later pass.
void OrslBiquadProcess(OrslBiquadKernel kernel, SOrslBiquadStage* stage, f32* samples, u32 frames, u32 channels);
// True when the record's coefficients are all finite.
bool OrslBiquadIsFinite(const SOrslBiquadCoef& coef);
