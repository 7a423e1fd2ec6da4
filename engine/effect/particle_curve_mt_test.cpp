#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/effect/particle_curve.h"
#include "tools/fixtures/effect_body.h"

namespace orgl {
namespace {

// Two workers store into and read back register 0 at once: each sees only
// its own stores.
TEST(ParticleCurveThreads, RegistersArePerThread) {
  auto worker = [](f32 value, std::atomic<u32>* mismatches) {
    const std::string text = "S44 T0 V0 V19 S0 " + std::to_string(value) + " S0 0.0 S0 0.0 0.0 S39 V24";
    const talv::fixtures::CurveProgram p(text);
    for (int i = 0; i < 20000; ++i) {
      S_CURVE_CURSOR c = MakeCurveCursor({p.Data(), p.End()}, p.Data(), {});
      if (EvalCurveScalar(c, {}) != value) mismatches->fetch_add(1);
    }
  };
  std::atomic<u32> mismatches{0};
  std::thread a(worker, 3.0f, &mismatches), b(worker, 5.0f, &mismatches);
  a.join();
  b.join();
  EXPECT_EQ(mismatches.load(), 0u);
}

}  // namespace
}  // namespace orgl
