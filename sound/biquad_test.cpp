/*
 * Checks the filter designs, the parameter blocks and the kernels against independent
 * expectations. Designs are compared within a small tolerance with coefficients worked out here
 * from textbook formulas, and refused inputs must leave the record untouched. Kernels are compared
 * bit for bit with the general one on seeded noise, split over two calls so that the carried
 * history is tested as well. The last test feeds a NaN through OrslBiquadProcess and expects the
 * following pass to be finite again.
 */
#include "sound/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr f64 kPi = 3.14159265358979323846;
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

// Reference coefficients from the textbook forms: numerator B0..B2 and
// denominator A0..A2, normalised and with the feedback signs flipped.
struct Reference {
  f64 B0, B1, B2, A0, A1, A2;
  // Divides by A0 and negates A1 and A2, because the kernels add the feedback terms where the
  // textbook form subtracts them.
  SOrslBiquadCoef Coef() const {
    return {1, static_cast<f32>(B0 / A0), static_cast<f32>(B1 / A0), static_cast<f32>(B2 / A0),
            static_cast<f32>(-A1 / A0), static_cast<f32>(-A2 / A0)};
  }
};

// The kind numbers follow the order of the case table in the first design test. The first-order
// kinds use the tangent K directly, whereas the tested code works from sine and cosine, so the two
// routes check each other.
Reference Cookbook(int kind, f64 f, f64 q, f64 g) {
  const f64 w = 2 * kPi * f, s = std::sin(w), c = std::cos(w), alpha = s / (2 * q), A = std::sqrt(g);
  const f64 K = std::tan(w / 2);
  switch (kind) {
    case 0: return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};  // low-pass
    case 1: return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};  // high-pass
    case 2: return {q * alpha, 0, -q * alpha, 1 + alpha, -2 * c, 1 - alpha};  // band-pass, skirt
    case 3: return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};  // band-pass, 0 dB peak
    case 4: {  // band-pass with peak gain g: Q = sqrt(g)
      // This design takes its Q from the gain, so q is ignored; g * a equals s * sqrt(g) / 2, the
      // form the tested code uses.
      const f64 a = s / (2 * std::sqrt(g));
      return {g * a, 0, -g * a, 1 + a, -2 * c, 1 - a};
    }
    case 5: return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};  // notch
    case 6: return {1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha};  // all-pass
    case 7: return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};  // peaking
    case 8: {  // low shelf
      const f64 k = 2 * std::sqrt(A) * alpha;
      return {A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - k),
              (A + 1) + (A - 1) * c + k, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - k};
    }
    case 9: {  // high shelf
      const f64 k = 2 * std::sqrt(A) * alpha;
      return {A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - k),
              (A + 1) - (A - 1) * c + k, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k};
    }
    case 10: return {K, K, 0, 1 + K, K - 1, 0};   // first-order low-pass (bilinear)
    case 11: return {1, -1, 0, 1 + K, K - 1, 0};  // first-order high-pass
  }
  // An unknown kind leaves A0 at zero, so Coef yields NaN values and the comparison fails instead
  // of passing by accident.
  return {};
}

void ExpectNear(const SOrslBiquadCoef& got, const SOrslBiquadCoef& want, const char* what) {
  EXPECT_EQ(got.valid, 1u) << what;
  const f32 g[5] = {got.b0, got.b1, got.b2, got.a1, got.a2};
  const f32 w[5] = {want.b0, want.b1, want.b2, want.a1, want.a2};
  // The tolerance is absolute up to a magnitude of 1 and relative above it: a wanted value of
  // -1.98 allows about 4e-6. The printed index runs 0 to 4 for b0, b1, b2, a1, a2.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(g[i], w[i], 2e-6f * std::max(1.0f, std::fabs(w[i]))) << what << " #" << i;
}

TEST(OrslBiquad, AllThirteenDesignsMatchTheReferenceFormulas) {
  const f32 f = 1000.0f / 48000.0f, q = 2.5f, g = 3.0f;
  struct Case {
    const char* what;
    bool ok;
    SOrslBiquadCoef got;
    Reference want;
  };
  // The table below fills slots 0 to 11; slot 12 is for the compensated low-pass, which has no
  // reference kind of its own.
  SOrslBiquadCoef c[13];
  // Braced initialisers are evaluated left to right, so each design call has filled its slot
  // before the slot is copied into got. Moving ok behind got would copy an unset record.
  const Case cases[] = {
      {"low-pass", OrslBiquadLowPass(&c[0], f, q), c[0], Cookbook(0, f, q, g)},
      {"high-pass", OrslBiquadHighPass(&c[1], f, q), c[1], Cookbook(1, f, q, g)},
      {"band-pass skirt", OrslBiquadBandPassSkirt(&c[2], f, q), c[2], Cookbook(2, f, q, g)},
      {"band-pass", OrslBiquadBandPass(&c[3], f, q), c[3], Cookbook(3, f, q, g)},
      {"band-pass gain", OrslBiquadBandPassGain(&c[4], f, g), c[4], Cookbook(4, f, q, g)},
      {"notch", OrslBiquadNotch(&c[5], f, q), c[5], Cookbook(5, f, q, g)},
      {"all-pass", OrslBiquadAllPass(&c[6], f, q), c[6], Cookbook(6, f, q, g)},
      {"peaking", OrslBiquadPeaking(&c[7], f, q, g), c[7], Cookbook(7, f, q, g)},
      {"low shelf", OrslBiquadLowShelf(&c[8], f, q, g), c[8], Cookbook(8, f, q, g)},
      {"high shelf", OrslBiquadHighShelf(&c[9], f, q, g), c[9], Cookbook(9, f, q, g)},
      {"low-pass 1", OrslBiquadLowPass1(&c[10], f), c[10], Cookbook(10, f, q, g)},
      {"high-pass 1", OrslBiquadHighPass1(&c[11], f), c[11], Cookbook(11, f, q, g)},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(k.ok) << k.what;
    ExpectNear(k.got, k.want.Coef(), k.what);
  }
  // The compensated low-pass scales the numerator by (Q / 0.7) ^ -0.25 above Q 0.7071.
  ASSERT_TRUE(OrslBiquadLowPassCompensated(&c[12], f, q));
  SOrslBiquadCoef want = Cookbook(0, f, q, g).Coef();
  const f32 scale = static_cast<f32>(std::pow(q * 1.4285715, -0.25));
  // Only the numerator is scaled, by about 0.727 at q = 2.5. The feedback terms must match the
  // plain low-pass.
  want.b0 *= scale, want.b1 *= scale, want.b2 *= scale;
  ExpectNear(c[12], want, "compensated");
  // 0.7 lies below the threshold of 0.70710677, so the result must equal the uncompensated design.
  ASSERT_TRUE(OrslBiquadLowPassCompensated(&c[12], f, 0.7f));
  ExpectNear(c[12], Cookbook(0, f, 0.7, g).Coef(), "compensated at low Q");
  EXPECT_FLOAT_EQ(c[10].a2, 0.0f);
  // The comparison above accepts either zero, so the sign bit needs its own check.
  EXPECT_TRUE(std::signbit(c[10].a2));
}

TEST(OrslBiquad, InputLimits) {
  SOrslBiquadCoef top, edge;
  ASSERT_TRUE(OrslBiquadLowPass(&top, 24000.0f * kOrslHzToFraction, 0.7071f));
  ASSERT_TRUE(OrslBiquadLowPass(&edge, 0.49979165f, 0.7071f));
  // Comparing bytes is valid because the record is six 4-byte fields with no padding.
  EXPECT_EQ(std::memcmp(&top, &edge, sizeof(top)), 0);  // 24000 Hz is designed at 23990 Hz

  // A successful design stores 1 in valid, so the 7 and the distinct coefficients reveal even a
  // partial write.
  const SOrslBiquadCoef untouched{7, 1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    // A plain function pointer is enough since the lambdas in the table capture nothing.
    bool (*design)(SOrslBiquadCoef*);
  };
  const Case refused[] = {
      {"24001 Hz", [](SOrslBiquadCoef* c) { return OrslBiquadLowPass(c, 24001.0f * kOrslHzToFraction, 1.0f); }},
      {"0 Hz", [](SOrslBiquadCoef* c) { return OrslBiquadHighPass(c, 0.0f, 1.0f); }},
      {"NaN Hz", [](SOrslBiquadCoef* c) { return OrslBiquadLowPass1(c, kNaN); }},
      {"Q 0.04", [](SOrslBiquadCoef* c) { return OrslBiquadNotch(c, 0.1f, 0.04f); }},
      {"Q 21", [](SOrslBiquadCoef* c) { return OrslBiquadBandPass(c, 0.1f, 21.0f); }},
      {"gain 10.5", [](SOrslBiquadCoef* c) { return OrslBiquadPeaking(c, 0.1f, 1.0f, 10.5f); }},
      {"gain -1", [](SOrslBiquadCoef* c) { return OrslBiquadLowShelf(c, 0.1f, 1.0f, -1.0f); }},
      {"gain NaN", [](SOrslBiquadCoef* c) { return OrslBiquadHighShelf(c, 0.1f, 1.0f, kNaN); }},
      // At gain 0 these designs divide by zero: refused rather than non-finite.
      {"band-pass gain 0", [](SOrslBiquadCoef* c) { return OrslBiquadBandPassGain(c, 0.1f, 0.0f); }},
      {"peaking gain 0", [](SOrslBiquadCoef* c) { return OrslBiquadPeaking(c, 0.1f, 1.0f, 0.0f); }},
  };
  for (const Case& k : refused) {
    SOrslBiquadCoef c = untouched;
    EXPECT_FALSE(k.design(&c)) << k.what;
    EXPECT_EQ(std::memcmp(&c, &untouched, sizeof(c)), 0) << k.what;
  }
}

// With gain 1, A is 1, so numerator and denominator coincide. The output is then x plus b1 and b2
// times the differences between past inputs and past outputs, and those start at zero.
TEST(OrslBiquad, PeakingWithGainOneIsUnity) {
  SOrslBiquadCoef c;
  ASSERT_TRUE(OrslBiquadPeaking(&c, 0.05f, 1.3f, 1.0f));
  EXPECT_EQ(c.b0, 1.0f);
  EXPECT_EQ(c.b1, -c.a1);
  EXPECT_EQ(c.b2, -c.a2);
  SOrslBiquadStage stage{};
  stage.coef = c;
  std::vector<f32> samples(480);
  std::mt19937 rng(3);
  std::uniform_real_distribution<f32> noise(-1.0f, 1.0f);
  for (f32& s : samples) s = noise(rng);
  std::vector<f32> original = samples;
  OrslBiquadRun(&stage, samples.data(), 480, 1);
  // A tolerance is used because rounding in each sum feeds back through the history.
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_NEAR(samples[i], original[i], 1e-5f) << i;
}

TEST(OrslBiquad, FilterParameterBlocksChooseTheirDesign) {
  struct Case {
    const char* what;
    SOrslFilterParams params;
    bool ok;
  };
  // The blocks expected to pass put NaN or out-of-range values in fields their type doesn't use,
  // such as Q 99 for type 6. The refused ones break one used field, or the type itself.
  const Case cases[] = {
      {"pass-through ignores everything", {0, kNaN, kNaN, kNaN}, true},
      {"low-pass", {1, 1000, 0.7071f, 0}, true},
      {"low-pass Q below 0.5", {1, 1000, 0.49f, 1}, false},
      {"low-pass 19.9 Hz", {1, 19.9f, 1, 1}, false},
      {"low-pass 20001 Hz", {1, 20001, 1, 1}, false},
      {"band-pass gain ignores Q", {3, 1000, 0, 2}, true},
      {"band-pass gain 0.09", {3, 1000, 1, 0.09f}, false},
      {"low shelf gain 12", {6, 1000, 1, 12}, false},
      {"low shelf ignores Q", {6, 1000, 99, 2}, true},
      {"peaking needs Q", {8, 1000, 11, 2}, false},
      {"first order ignores Q and gain", {9, 1000, 0, 99}, true},
      {"shelf with Q NaN", {14, 1000, kNaN, 2}, false},
      {"type 16", {16, 1000, 1, 1}, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(OrslCheckFilterParams(&k.params), k.ok) << k.what;
    // Starts zeroed, so valid = 1 afterwards can only come from the design call.
    SOrslBiquadCoef c{};
    EXPECT_EQ(OrslDesignBiquad(&c, &k.params), k.ok) << k.what;
    if (k.ok) {
      EXPECT_EQ(c.valid, 1u) << k.what;
    }
  }
  const f32 f = 1000.0f * kOrslHzToFraction;
  SOrslBiquadCoef a, b;
  const SOrslFilterParams pass{0, 0, 0, 0};
  ASSERT_TRUE(OrslDesignBiquad(&a, &pass));
  EXPECT_EQ(a.b0, 1.0f);
  EXPECT_EQ(a.b1 + a.b2 + a.a1 + a.a2, 0.0f);
  const SOrslFilterParams first{9, 1000, 0, 99};
  ASSERT_TRUE(OrslDesignBiquad(&a, &first));
  ASSERT_TRUE(OrslBiquadLowPass1(&b, f));
  // Equal bytes show that the block took the same design with the same converted frequency, and
  // that its gain of 99 had no effect.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  // Carries Q 5, which is a legal value but must be ignored: the comparison design uses
  // 0.70710677.
  const SOrslFilterParams shelf{7, 1000, 5, 2};
  ASSERT_TRUE(OrslDesignBiquad(&a, &shelf));
  ASSERT_TRUE(OrslBiquadHighShelf(&b, f, 0.70710677f, 2));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

// The same seed gives the same samples, so a failing run can be repeated.
std::vector<f32> Noise(size_t count, u32 seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<f32> noise(-1.0f, 1.0f);
  std::vector<f32> v(count);
  for (f32& s : v) s = noise(rng);
  return v;
}

TEST(OrslBiquad, VectorAndSpecialisedKernelsEqualTheGeneralOne) {
  SOrslBiquadCoef coef;
  ASSERT_TRUE(OrslBiquadPeaking(&coef, 0.02f, 3.0f, 4.0f));
  // These are the counts with a specialised kernel. They cover a lone lane, a half vector, full
  // vectors, and a full vector followed by a half one at 6.
  for (u32 channels : {1u, 2u, 4u, 6u, 8u, 12u}) {
    const std::vector<f32> input = Noise(channels * 1000, channels);
    std::vector<f32> results[3];
    const OrslBiquadKernel kernels[3] = {OrslBiquadRun, OrslBiquadChooseKernel(channels, false),
                                         OrslBiquadChooseKernel(channels, true)};
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(kernels[k], nullptr);
      // A fresh stage for each kernel, so that all three start from a zero history.
      SOrslBiquadStage stage{};
      stage.coef = coef;
      results[k] = input;
      // Two calls of uneven length: the history carries over.
      kernels[k](&stage, results[k].data(), 333, channels);
      // Continues at the frame where the first call stopped: for 6 channels that is float 1998,
      // and 333 + 667 uses up the 1000 frames.
      kernels[k](&stage, results[k].data() + 333 * channels, 667, channels);
    }
    // Bytes are compared, not values, so a different order of additions in one kernel would show
    // up here.
    EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), input.size() * sizeof(f32)), 0) << channels;
    EXPECT_EQ(std::memcmp(results[0].data(), results[2].data(), input.size() * sizeof(f32)), 0) << channels;
  }
  // Five channels have no specialised kernel and fall back to the general one even with simd
  // requested; 13 exceeds the history the stage can hold.
  EXPECT_EQ(OrslBiquadChooseKernel(5, true), OrslBiquadRun);
  EXPECT_EQ(OrslBiquadChooseKernel(13, true), nullptr);
}

TEST(OrslBiquad, ANonFiniteHistoryIsCleared) {
  SOrslBiquadStage stage{};
  ASSERT_TRUE(OrslBiquadLowPass(&stage.coef, 0.01f, 0.7071f));
  std::vector<f32> samples(8, 0.5f);
  // The NaN enters the output at sample 3 and stays in it through the feedback terms. By the end
  // of the pass the input history is finite again, so it is the output history that triggers the
  // clearing.
  samples[3] = kNaN;
  OrslBiquadProcess(OrslBiquadChooseKernel(1, true), &stage, samples.data(), 8, 1);
  // A NaN left in a row would fail this, as it equals nothing, not even itself.
  for (auto& row : stage.y) EXPECT_EQ(row[0], 0.0f);
  std::vector<f32> next(8, 0.5f);
  OrslBiquadProcess(OrslBiquadChooseKernel(1, true), &stage, next.data(), 8, 1);
  for (f32 s : next) EXPECT_TRUE(std::isfinite(s));
}

}  // namespace
