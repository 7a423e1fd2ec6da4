/*
 * Lets four threads advance the shared random state at once, then replays the same number of steps
 * on one thread and compares the final states.
 */
#include <gtest/gtest.h>

#include "engine/core/maths.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

constexpr u32 kSteps = 20000;

plat::DWORD Draw(void*) {
  for (u32 i = 0; i < kSteps; ++i) RandomBelow(100);
  return 0;
}

// Workers draw at the same time; no step is lost or repeated.
TEST(MathsRandomMt, ConcurrentDrawsEachStepTheStateOnce) {
  g_sharedRandomState = 12345;
  constexpr int kThreads = 4;
  plat::HANDLE threads[kThreads];
  for (plat::HANDLE& t : threads) {
    t = plat::CreateThread(0, Draw, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
  }
  for (plat::HANDLE t : threads) {
    EXPECT_EQ(plat::WaitForSingleObject(t, plat::INFINITE), plat::WAIT_OBJECT_0);
    plat::CloseHandle(t);
  }
  u32 expected = 12345;
  // Each step applies the same function, so the interleaving can't matter: 4 × 20000 = 80000
  // steps, wrapping in u32.
  for (u32 i = 0; i < kThreads * kSteps; ++i) expected = expected * 1103515245u + 12345u;
  EXPECT_EQ(g_sharedRandomState.load(), expected);
}

}  // namespace
