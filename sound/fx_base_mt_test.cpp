// The parameter blocks between a mixer thread (SetParameters and Process) and
// a reader thread (GetParameters).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/fx_dynamics.h"
#include "sound/fx_filter.h"
#include "sound/fx_testing.h"

namespace {

// Pass numbers go through f32, which holds whole numbers exactly up to 16777216, so 20000 leaves
// the equality checks exact.
constexpr u32 kPasses = 20000;

TEST(OrslFXBaseMt, ReaderAlwaysGetsTheNewestPublishedParameters) {
  COrslFXBiquadFilter filter(kOrslFeatureSse2);
  orsl_testing::Lock(&filter, 1);
  std::atomic<u32> published{0};
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    std::vector<f32> audio(16, 0.0f);
    for (u32 k = 1; k <= kPasses; ++k) {
      // Every coefficient carries the pass number; off, so the audio is untouched.
      const f32 v = static_cast<f32>(k);
      const SOrslBiquadCoef coef{0, v, v, v, v, v};
      filter.SetParameters(&coef, sizeof(coef));
      orsl_testing::Pass(&filter, audio, 1);
      // Stored after the pass, because the pass is what publishes the block: a reader that sees k
      // here can count on block k or a newer one.
      published.store(k, std::memory_order_release);
    }
    done = true;
  });
  f32 last = 0.0f;
  while (!done) {
    // Loaded before the read; loaded after it, the number could belong to a pass published since,
    // and the comparison would fail without cause.
    const u32 before = published.load(std::memory_order_acquire);
    SOrslBiquadCoef read;
    filter.GetParameters(&read, sizeof(read));
    ASSERT_EQ(read.b0, read.a2) << "torn block";
    ASSERT_GE(read.b0, last) << "went back";
    ASSERT_GE(read.b0, static_cast<f32>(before)) << "missed a published block";
    last = read.b0;
  }
  mixer.join();
  SOrslBiquadCoef read;
  filter.GetParameters(&read, sizeof(read));
  EXPECT_EQ(read.b0, static_cast<f32>(kPasses));
}

TEST(OrslFXBaseMt, MeterResultsCrossToTheReaderWhole) {
  COrslFXLevelMeter meter(kOrslFeatureSse2);
  orsl_testing::Lock(&meter, 2);
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    // The level climbs to 5000 / 20000 = 0.25 and never falls. Each read makes a later pass
    // restart the peak hold, but from a level at least as high, so the peaks read cannot go back.
    for (u32 k = 1; k <= kPasses / 4; ++k) {
      // Both channels at the same rising level.
      std::vector<f32> audio(2 * 64, static_cast<f32>(k) / kPasses);
      orsl_testing::Pass(&meter, audio, 2);
    }
    done = true;
  });
  f32 last = 0.0f;
  while (!done) {
    COrslFXLevelMeter::SResult r;
    meter.GetParameters(&r, sizeof(r));
    ASSERT_EQ(r.peak[0], r.peak[1]) << "torn block";
    ASSERT_GE(r.peak[0], last);
    last = r.peak[0];
  }
  mixer.join();
}

}  // namespace
