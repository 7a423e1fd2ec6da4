// The render-target pool lent from two threads at once: the frame loop's
// letterbox target while the loader's scene set-up takes the renderer's.
#include <thread>

#include "engine/gfx/gfx_test_support.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"

namespace talv::testing {
namespace {

u32 ReadNoSetting(u32) { return 0; }

class RenderTargetPoolThreads : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    SetRendererSettingsReader(&ReadNoSetting);
  }
  void ReleaseObjects() override {
    DestroyRenderTargetPool();
    SetRendererSettingsReader(nullptr);
  }
};

TEST_F(RenderTargetPoolThreads, TwoThreadsLendAndReturnWithoutLosingATarget) {
  CRenderTargetPool* pool = RecreateRenderTargetPool(device, 64, 32);
  ASSERT_NE(pool, nullptr);
  const u32 free = pool->GetFreeCount();
  constexpr u32 kRounds = 2000;
  // Each thread's ids hold two targets: every lend of them must be met.
  const auto lend = [pool](u32 first, u32* missed) {
    for (u32 round = 0; round < kRounds; ++round) {
      orgl::CDX11Texture* a = pool->Acquire(first + round % 2);
      orgl::CDX11Texture* b = pool->Acquire(first + round % 2);
      *missed += (a ? 0 : 1) + (b ? 0 : 1);
      pool->Release(b);
      pool->Release(a);
    }
  };
  u32 missedA = 0, missedB = 0;
  std::thread other(lend, 0u, &missedA);
  lend(2u, &missedB);
  other.join();
  EXPECT_EQ(missedA, 0u);
  EXPECT_EQ(missedB, 0u);
  EXPECT_EQ(pool->GetLentCount(), 0u);
  EXPECT_EQ(pool->GetFreeCount(), free);
}

}  // namespace
}  // namespace talv::testing
