/*
 * Computes coefficients for second-order and first-order audio filter sections and runs such
 * sections over interleaved samples. A design function checks its inputs, works in f64 and passes
 * the result to Store, which writes the caller's record only when the values are finite as f32.
 * OrslDesignBiquad maps a parameter block to one of these designs. A kernel picked by
 * OrslBiquadChooseKernel then filters samples in place, reading the history from the stage at the
 * start and writing it back at the end, so consecutive calls continue one signal.
 * OrslBiquadProcess wraps a kernel call and resets a history that is no longer finite.
 */
#include "sound/biquad.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

namespace {

// At exactly half the sample rate the sine in Trig is practically zero, so alpha vanishes and a2
// becomes -1: the section's response would no longer die away. Stopping slightly lower keeps alpha
// positive.
constexpr f32 kTopFraction = 0.49979165f;  // 23990 Hz at 48000 Hz
constexpr f64 kPi = 3.14159265358979323846;

bool Frequency(f32 f, f64* out) {
  if (!(f > 0.0f) || f > 0.5f) return false;
  *out = f > kTopFraction ? kTopFraction : f;
  return true;
}
// Both bounds are inclusive, and NaN fails since every comparison with it is false. The gain check
// below works the same way.
bool QInRange(f32 q) { return q >= 0.05f && q <= 20.0f; }
bool GainInRange(f32 g) { return g >= 0.0f && g <= 10.0f; }

struct Angle {
  f64 s;
  f64 c;
};
// Angle per sample for a frequency given as a fraction of the sample rate: f = 0.25 gives s = 1
// and c = 0.
Angle Trig(f64 f) { return {std::sin(2.0 * kPi * f), std::cos(2.0 * kPi * f)}; }

bool Store(SOrslBiquadCoef* out, f64 b0, f64 b1, f64 b2, f64 a1, f64 a2) {
  const SOrslBiquadCoef coef{1, static_cast<f32>(b0), static_cast<f32>(b1), static_cast<f32>(b2),
                             static_cast<f32>(a1), static_cast<f32>(a2)};
  // The check runs on the narrowed values because a finite f64 can become infinite as f32.
  // Building a local record first is what leaves *out unchanged on failure.
  if (!OrslBiquadIsFinite(coef)) return false;
  *out = coef;
  return true;
}

// Low-pass with its numerator scaled (the compensated form scales it).
bool LowPass(SOrslBiquadCoef* out, f32 f, f32 q, f64 scale) {
  f64 fr;
  if (!Frequency(f, &fr) || !QInRange(q)) return false;
  // Example with f = 0.25, q = 0.5, scale = 1: s = 1, c = 0, alpha = 1, n = 0.5 and b = 0.5. That
  // stores b0 = 0.25, b1 = 0.5, b2 = 0.25 with zero feedback, and the numerator sum of 1 passes a
  // constant signal unchanged.
  const Angle t = Trig(fr);
  const f64 alpha = t.s / (2.0 * q);
  const f64 n = 1.0 / (1.0 + alpha);
  const f64 b = (1.0 - t.c) * n * scale;
  return Store(out, b / 2.0, b, b / 2.0, 2.0 * t.c * n, -(1.0 - alpha) * n);
}

// The sections shared by the band-pass, notch and all-pass designs.
bool Resonant(SOrslBiquadCoef* out, f32 f, f32 q, f64 (*b0)(f64 s, f64 alpha), f64 b1c, bool notch) {
  f64 fr;
  if (!Frequency(f, &fr) || !QInRange(q)) return false;
  const Angle t = Trig(fr);
  const f64 alpha = t.s / (2.0 * q);
  const f64 n = 1.0 / (1.0 + alpha);
  const f64 a1 = 2.0 * t.c * n;
  const f64 a2 = -(1.0 - alpha) * n;
  // Must return before b0 is called, since OrslBiquadNotch passes a null pointer for it.
  if (notch) return Store(out, n, -2.0 * t.c * n, n, a1, a2);
  // The callback sets the peak height: alpha gives a peak of 1, and s / 2, which equals q * alpha,
  // gives a peak of q. Both callers pass b1c = 0, so the middle term is zero.
  const f64 first = b0(t.s, alpha) * n;
  return Store(out, first, b1c * t.c * n, -first, a1, a2);
}

bool Shelf(SOrslBiquadCoef* out, f32 f, f32 q, f32 g, bool high) {
  f64 fr;
  if (!Frequency(f, &fr) || !QInRange(q) || !GainInRange(g)) return false;
  const Angle t = Trig(fr);
  // The formulas apply A twice, so the shelf's plateau reaches A * A = g: for g = 4, A is 2. With
  // g = 1 the numerator equals the denominator and the section changes nothing.
  const f64 A = std::sqrt(static_cast<f64>(g));
  const f64 alpha = t.s / (2.0 * q);
  const f64 k = 2.0 * std::sqrt(A) * alpha;
  const f64 c = t.c;
  if (!high) {
    const f64 n = 1.0 / ((A + 1.0) + (A - 1.0) * c + k);
    return Store(out, A * ((A + 1.0) - (A - 1.0) * c + k) * n, 2.0 * A * ((A - 1.0) - (A + 1.0) * c) * n,
                 A * ((A + 1.0) - (A - 1.0) * c - k) * n, 2.0 * ((A + 1.0) * c + (A - 1.0)) * n,
                 -((A + 1.0) + (A - 1.0) * c - k) * n);
  }
  // The low shelf with c negated and the signs of b1 and a1 flipped, which swaps the low and high
  // ends of the spectrum. A change to one branch needs the matching change in the other.
  const f64 n = 1.0 / ((A + 1.0) - (A - 1.0) * c + k);
  return Store(out, A * ((A + 1.0) + (A - 1.0) * c + k) * n, -2.0 * A * ((A - 1.0) + (A + 1.0) * c) * n,
               A * ((A + 1.0) + (A - 1.0) * c - k) * n, -2.0 * ((A - 1.0) - (A + 1.0) * c) * n,
               -((A + 1.0) - (A - 1.0) * c - k) * n);
}

bool FirstOrder(SOrslBiquadCoef* out, f32 f, bool high) {
  f64 fr;
  if (!Frequency(f, &fr)) return false;
  const Angle t = Trig(fr);
  // Bilinear form with K = tan(pi * f) rewritten as s / (1 + c), so no tangent is needed. At f =
  // 0.25, n is 0.5: the low-pass gets b0 = b1 = 0.5, the high-pass 0.5 and -0.5, and a1 is 0 for
  // both.
  const f64 n = 1.0 / (1.0 + t.c + t.s);
  const f64 b0 = high ? (1.0 + t.c) * n : t.s * n;
  // There is no second-order term. The negative zero compares equal to 0, but its sign bit is part
  // of the expected record and is tested.
  return Store(out, b0, high ? -b0 : b0, 0.0, (1.0 + t.c - t.s) * n, -0.0);
}

// ---- kernels ----------------------------------------------------------------------

template <u32 N>
void RunScalar(SOrslBiquadStage* stage, f32* samples, u32 frames, u32) {
  // Coefficients and history are held in locals because samples and stage are both f32 memory:
  // without the copies, a write to a sample could force them to be reloaded.
  const SOrslBiquadCoef k = stage->coef;
  f32 x1[N], x2[N], y1[N], y2[N];
  for (u32 c = 0; c < N; ++c) {
    x1[c] = stage->x[c][0];
    x2[c] = stage->x[c][1];
    y1[c] = stage->y[c][0];
    y2[c] = stage->y[c][1];
  }
  for (u32 n = 0; n < frames; ++n) {
    // Widened before multiplying so that frames * N can't wrap in 32 bits.
    f32* p = samples + static_cast<size_t>(n) * N;
    for (u32 c = 0; c < N; ++c) {
      const f32 x = p[c];
      // The left-to-right order of the additions fixes the rounding. The other kernels add in this
      // order too; changing it in one place breaks their bit-for-bit agreement.
      const f32 y = k.b0 * x + k.b1 * x1[c] + k.b2 * x2[c] + k.a1 * y1[c] + k.a2 * y2[c];
      x2[c] = x1[c];
      x1[c] = x;
      y2[c] = y1[c];
      y1[c] = y;
      p[c] = y;
    }
  }
  for (u32 c = 0; c < N; ++c) {
    stage->x[c][0] = x1[c];
    stage->x[c][1] = x2[c];
    stage->y[c][0] = y1[c];
    stage->y[c][1] = y2[c];
  }
}

// Channels run side by side in the lanes of ceil(N / 4) vectors; the sum is
// formed in the scalar kernel's order, so both give the same bits.
template <u32 N>
void RunSimd(SOrslBiquadStage* stage, f32* samples, u32 frames, u32) {
  constexpr u32 V = (N + 3) / 4;
  // Channels in the last vector: N = 6 gives V = 2 and kLast = 2, N = 12 gives V = 3 and kLast =
  // 4. The load and store branches below handle widths 4, 2 and 1, which covers the counts
  // OrslBiquadChooseKernel instantiates. A count such as 3 or 7 would need a three-lane case
  // first.
  constexpr u32 kLast = N - 4 * (V - 1);
  const SOrslBiquadCoef k = stage->coef;
  const __m128 b0 = _mm_set1_ps(k.b0), b1 = _mm_set1_ps(k.b1), b2 = _mm_set1_ps(k.b2);
  const __m128 a1 = _mm_set1_ps(k.a1), a2 = _mm_set1_ps(k.a2);
  // Rows are x1, x2, y1, y2, padded to whole vectors; with N = 6, lanes 6 and 7 are padding and
  // start at zero. The alignment is required by _mm_load_ps and _mm_store_ps.
  alignas(16) f32 lanes[4][4 * V] = {};
  for (u32 c = 0; c < N; ++c) {
    lanes[0][c] = stage->x[c][0];
    lanes[1][c] = stage->x[c][1];
    lanes[2][c] = stage->y[c][0];
    lanes[3][c] = stage->y[c][1];
  }
  __m128 x1[V], x2[V], y1[V], y2[V];
  for (u32 v = 0; v < V; ++v) {
    x1[v] = _mm_load_ps(&lanes[0][4 * v]);
    x2[v] = _mm_load_ps(&lanes[1][4 * v]);
    y1[v] = _mm_load_ps(&lanes[2][4 * v]);
    y2[v] = _mm_load_ps(&lanes[3][4 * v]);
  }
  for (u32 n = 0; n < frames; ++n) {
    f32* p = samples + static_cast<size_t>(n) * N;
    for (u32 v = 0; v < V; ++v) {
      const u32 width = v + 1 < V ? 4 : kLast;
      f32* q = p + 4 * v;
      __m128 x;
      // Unaligned access is needed since frames of six floats start 24 bytes apart. The narrower
      // loads touch only the channels that exist and zero the remaining lanes, so the last frame
      // doesn't read beyond the buffer.
      if (width == 4)
        x = _mm_loadu_ps(q);
      else if (width == 2)
        x = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(q));
      else
        x = _mm_load_ss(q);
      __m128 y = _mm_mul_ps(b0, x);
      y = _mm_add_ps(y, _mm_mul_ps(b1, x1[v]));
      y = _mm_add_ps(y, _mm_mul_ps(b2, x2[v]));
      y = _mm_add_ps(y, _mm_mul_ps(a1, y1[v]));
      y = _mm_add_ps(y, _mm_mul_ps(a2, y2[v]));
      x2[v] = x1[v];
      x1[v] = x;
      y2[v] = y1[v];
      y1[v] = y;
      if (width == 4)
        _mm_storeu_ps(q, y);
      else if (width == 2)
        _mm_storel_pi(reinterpret_cast<__m64*>(q), y);
      else
        _mm_store_ss(q, y);
    }
  }
  for (u32 v = 0; v < V; ++v) {
    _mm_store_ps(&lanes[0][4 * v], x1[v]);
    _mm_store_ps(&lanes[1][4 * v], x2[v]);
    _mm_store_ps(&lanes[2][4 * v], y1[v]);
    _mm_store_ps(&lanes[3][4 * v], y2[v]);
  }
  // Copies back only the N real channels; padding lanes are dropped and the stage's rows from N
  // upward stay as they were.
  for (u32 c = 0; c < N; ++c) {
    stage->x[c][0] = lanes[0][c];
    stage->x[c][1] = lanes[1][c];
    stage->y[c][0] = lanes[2][c];
    stage->y[c][1] = lanes[3][c];
  }
}

}  // namespace

void OrslBiquadClear(SOrslBiquadStage* stage) {
  std::memset(stage->x, 0, sizeof(stage->x));
  std::memset(stage->y, 0, sizeof(stage->y));
}

bool OrslBiquadIsFinite(const SOrslBiquadCoef& k) {
  return std::isfinite(k.b0) && std::isfinite(k.b1) && std::isfinite(k.b2) && std::isfinite(k.a1) &&
         std::isfinite(k.a2);
}

bool OrslBiquadLowPass(SOrslBiquadCoef* out, f32 f, f32 q) { return LowPass(out, f, q, 1.0); }

bool OrslBiquadLowPassCompensated(SOrslBiquadCoef* out, f32 f, f32 q) {
  // 1.4285715 is 1 / 0.7. For q = 2.5 the scale is about 0.727; just above the threshold it is
  // about 0.997, so the step from 1 is small. An out-of-range or NaN q is still refused inside
  // LowPass.
  const f64 scale = q > 0.70710677f ? std::pow(static_cast<f64>(q) * 1.4285715, -0.25) : 1.0;
  return LowPass(out, f, q, scale);
}

bool OrslBiquadHighPass(SOrslBiquadCoef* out, f32 f, f32 q) {
  f64 fr;
  if (!Frequency(f, &fr) || !QInRange(q)) return false;
  const Angle t = Trig(fr);
  const f64 alpha = t.s / (2.0 * q);
  const f64 n = 1.0 / (1.0 + alpha);
  // The numerator b / 2, -b, b / 2 sums to zero, so a constant signal is removed.
  const f64 b = (1.0 + t.c) * n;
  return Store(out, b / 2.0, -b, b / 2.0, 2.0 * t.c * n, -(1.0 - alpha) * n);
}

bool OrslBiquadBandPassSkirt(SOrslBiquadCoef* out, f32 f, f32 q) {
  return Resonant(out, f, q, [](f64 s, f64) { return s / 2.0; }, 0.0, false);
}

bool OrslBiquadBandPass(SOrslBiquadCoef* out, f32 f, f32 q) {
  return Resonant(out, f, q, [](f64, f64 alpha) { return alpha; }, 0.0, false);
}

bool OrslBiquadNotch(SOrslBiquadCoef* out, f32 f, f32 q) { return Resonant(out, f, q, nullptr, 0.0, true); }

bool OrslBiquadAllPass(SOrslBiquadCoef* out, f32 f, f32 q) {
  f64 fr;
  if (!Frequency(f, &fr) || !QInRange(q)) return false;
  const Angle t = Trig(fr);
  const f64 alpha = t.s / (2.0 * q);
  const f64 n = 1.0 / (1.0 + alpha);
  // The numerator is the denominator in reverse order, which keeps the gain at 1 for every
  // frequency and alters only the phase. b2 is written as 1.0 because (1 + alpha) * n is exactly
  // that.
  return Store(out, (1.0 - alpha) * n, -2.0 * t.c * n, 1.0, 2.0 * t.c * n, -(1.0 - alpha) * n);
}

bool OrslBiquadBandPassGain(SOrslBiquadCoef* out, f32 f, f32 g) {
  f64 fr;
  if (!Frequency(f, &fr) || !GainInRange(g)) return false;
  const Angle t = Trig(fr);
  // The gain also sets the width: root takes the place of q. For g = 4, root is 2 and alpha is s /
  // 4, so b0 = s * n, which is 4 * alpha * n. A gain of 0 turns a2 into NaN, and Store refuses it.
  const f64 root = std::sqrt(static_cast<f64>(g));
  const f64 n = 1.0 / (1.0 + t.s / (2.0 * root));
  const f64 b0 = t.s * root / 2.0 * n;
  return Store(out, b0, 0.0, -b0, 2.0 * t.c * n, -(1.0 - t.s / (2.0 * root)) * n);
}

bool OrslBiquadPeaking(SOrslBiquadCoef* out, f32 f, f32 q, f32 g) {
  f64 fr;
  if (!Frequency(f, &fr) || !QInRange(q) || !GainInRange(g)) return false;
  const Angle t = Trig(fr);
  // Multiplying alpha by A above and dividing by it below gives a gain of A * A = g at the centre
  // frequency.
  const f64 A = std::sqrt(static_cast<f64>(g));
  const f64 alpha = t.s / (2.0 * q);
  const f64 n = 1.0 / (1.0 + alpha / A);
  return Store(out, (1.0 + alpha * A) * n, -2.0 * t.c * n, (1.0 - alpha * A) * n, 2.0 * t.c * n,
               -(1.0 - alpha / A) * n);
}

bool OrslBiquadLowShelf(SOrslBiquadCoef* out, f32 f, f32 q, f32 g) { return Shelf(out, f, q, g, false); }
bool OrslBiquadHighShelf(SOrslBiquadCoef* out, f32 f, f32 q, f32 g) { return Shelf(out, f, q, g, true); }
bool OrslBiquadLowPass1(SOrslBiquadCoef* out, f32 f) { return FirstOrder(out, f, false); }
bool OrslBiquadHighPass1(SOrslBiquadCoef* out, f32 f) { return FirstOrder(out, f, true); }

bool OrslCheckFilterParams(const SOrslFilterParams* p) {
  if (!p || p->type > 15) return false;
  enum : u32 { kF = 1, kQ = 2, kG = 4 };
  // Indexed by type, so its order must match the switch in OrslDesignBiquad. A field whose bit is
  // missing isn't looked at and may hold anything, even NaN: type 9 uses only the frequency.
  static const u32 kUses[16] = {0,      kF | kQ, kF | kQ, kF | kG,      kF | kQ, kF | kQ, kF | kG,      kF | kG,
                                kF | kQ | kG, kF,      kF,      kF | kQ, kF | kQ, kF | kQ, kF | kQ | kG, kF | kQ | kG};
  const u32 uses = kUses[p->type];
  // Written as a negated range test so that NaN in a used field is refused.
  if ((uses & kF) && !(p->frequency >= 20.0f && p->frequency <= 20000.0f)) return false;
  if ((uses & kQ) && !(p->q >= 0.5f && p->q <= 10.0f)) return false;
  if ((uses & kG) && !(p->gain >= 0.1f && p->gain <= 10.0f)) return false;
  return true;
}

bool OrslDesignBiquad(SOrslBiquadCoef* out, const SOrslFilterParams* p) {
  if (!out || !OrslCheckFilterParams(p)) return false;
  // The check above caps the frequency at 20000 Hz, about 0.4167 here, so the clamp in Frequency
  // isn't reached by this path.
  const f32 f = p->frequency * kOrslHzToFraction;
  constexpr f32 kButterworthQ = 0.70710677f;
  switch (p->type) {
    case 0:
      *out = {1, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
      return true;
    case 1: return OrslBiquadLowPass(out, f, p->q);
    case 2: return OrslBiquadHighPass(out, f, p->q);
    case 3: return OrslBiquadBandPassGain(out, f, p->gain);
    case 4: return OrslBiquadBandPass(out, f, p->q);
    case 5: return OrslBiquadNotch(out, f, p->q);
    case 6: return OrslBiquadLowShelf(out, f, kButterworthQ, p->gain);
    case 7: return OrslBiquadHighShelf(out, f, kButterworthQ, p->gain);
    case 8: return OrslBiquadPeaking(out, f, p->q, p->gain);
    case 9: return OrslBiquadLowPass1(out, f);
    case 10: return OrslBiquadHighPass1(out, f);
    case 11: return OrslBiquadAllPass(out, f, p->q);
    case 12: return OrslBiquadLowPassCompensated(out, f, p->q);
    case 13: return OrslBiquadBandPassSkirt(out, f, p->q);
    case 14: return OrslBiquadLowShelf(out, f, p->q, p->gain);
    case 15: return OrslBiquadHighShelf(out, f, p->q, p->gain);
  }
  return false;
}

void OrslBiquadRun(SOrslBiquadStage* stage, f32* samples, u32 frames, u32 channels) {
  const SOrslBiquadCoef k = stage->coef;
  // Filters one channel over the whole buffer before the next, which is possible because channels
  // share no history. With two channels, c = 1 visits samples 1, 3, 5 and so on. Above 12 channels
  // the stride stays correct and the extra channels are left unfiltered.
  for (u32 c = 0; c < channels && c < kOrslBiquadMaxChannels; ++c) {
    f32 x1 = stage->x[c][0], x2 = stage->x[c][1], y1 = stage->y[c][0], y2 = stage->y[c][1];
    f32* p = samples + c;
    for (u32 n = 0; n < frames; ++n, p += channels) {
      const f32 x = *p;
      const f32 y = k.b0 * x + k.b1 * x1 + k.b2 * x2 + k.a1 * y1 + k.a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      *p = y;
    }
    stage->x[c][0] = x1;
    stage->x[c][1] = x2;
    stage->y[c][0] = y1;
    stage->y[c][1] = y2;
  }
}

// The templates ignore their channels argument and step by N, so a kernel must be called with the
// count it was chosen for. A count of 0 gives null, as do counts above 12.
OrslBiquadKernel OrslBiquadChooseKernel(u32 channels, bool simd) {
  switch (channels) {
    case 1: return simd ? RunSimd<1> : RunScalar<1>;
    case 2: return simd ? RunSimd<2> : RunScalar<2>;
    case 4: return simd ? RunSimd<4> : RunScalar<4>;
    case 6: return simd ? RunSimd<6> : RunScalar<6>;
    case 8: return simd ? RunSimd<8> : RunScalar<8>;
    case 12: return simd ? RunSimd<12> : RunScalar<12>;
  }
  return channels >= 1 && channels <= kOrslBiquadMaxChannels ? OrslBiquadRun : nullptr;
}

void OrslBiquadProcess(OrslBiquadKernel kernel, SOrslBiquadStage* stage, f32* samples, u32 frames, u32 channels) {
  kernel(stage, samples, frames, channels);
  for (u32 c = 0; c < channels && c < kOrslBiquadMaxChannels; ++c) {
    // One sum tests four values: a NaN or infinity in any of them makes it non-finite, opposite
    // infinities included. A single bad channel clears the history of them all; samples already
    // written keep their values.
    if (!std::isfinite(stage->x[c][0] + stage->x[c][1] + stage->y[c][0] + stage->y[c][1])) {
      OrslBiquadClear(stage);
      return;
    }
  }
}
