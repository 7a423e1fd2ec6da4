/*
 * Checks the lifetime of the one shared system object, then its time counter and critical
 * sections. The first Create places the object in the caller's block and publishes it in
 * g_pSystem; later calls only add a reference until the last release clears the global. Every test
 * must therefore give back all the references it took, or the next test's Create would return the
 * old object over a dead block.
 */
#include "engine/core/system.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu.h"
#include "platform/time.h"

namespace {

using orgl::CDX11System;

TEST(System, SecondCreateSharesTheObject) {
  std::vector<u8> block(1 << 20);
  CDX11System* a = CDX11System::Create(block.data(), block.size(), nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(orgl::g_pSystem, a);
  EXPECT_EQ(a->GetRefCount(), 1u);
  // It sits in the last bytes of the block, the device heap below it.
  EXPECT_GT(reinterpret_cast<u8*>(a), block.data() + block.size() - sizeof(CDX11System) - 16);
  // The object and the heap's own bookkeeping may together take less than 4096 bytes of the 1 MiB
  // block.
  EXPECT_GT(a->GetAllocator()->GetTotalSize(), (1u << 20) - 4096);
  EXPECT_TRUE(a->GetAllocator()->IsSafe());
  EXPECT_NE(orgl::g_pLockCallback, nullptr);

  // No block is needed here, because an existing object is returned before any memory is used.
  CDX11System* b = CDX11System::Create(nullptr, 0, nullptr);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->GetRefCount(), 2u);
  orgl::ReleaseResourceRef(b);
  EXPECT_EQ(orgl::g_pSystem, a);
  orgl::ReleaseResourceRef(a);
  EXPECT_EQ(orgl::g_pSystem, nullptr);
  EXPECT_EQ(orgl::g_pLockCallback, nullptr);
}

// A block of exactly the object's size leaves nothing for the heap, so creation must fail and
// leave the global null.
TEST(System, BlockTooSmallGivesNull) {
  std::vector<u8> block(sizeof(CDX11System));
  EXPECT_EQ(CDX11System::Create(block.data(), block.size(), nullptr), nullptr);
  EXPECT_EQ(orgl::g_pSystem, nullptr);
}

TEST(System, SharedConfigurationAdoptsTheGivenObject) {
  std::vector<u8> block(1 << 20);
  CDX11System* a = CDX11System::Create(block.data(), block.size(), nullptr);
  orgl::S_SYSTEM_CONFIG config{{0, 0, 0, 0}, a};
  EXPECT_EQ(CDX11System::Create(nullptr, 0, &config), a);
  EXPECT_EQ(a->GetRefCount(), 2u);
  // Adopting the object added a reference to the one from the first Create, hence two releases.
  orgl::ReleaseResourceRef(a);
  orgl::ReleaseResourceRef(a);
}

TEST(System, CounterFallsBackToMillisecondsWithoutTimeStampCounter) {
  std::vector<u8> block(1 << 20);
  plat::test::SetTimeStampCounterAbsent(true);
  plat::test::UseManualClock(true);
  CDX11System* s = CDX11System::Create(block.data(), block.size(), nullptr);
  // The switch is turned back right after creation, yet the object keeps the fallback: the counter
  // is chosen once, in Create.
  plat::test::SetTimeStampCounterAbsent(false);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->HasTimeStampCounter());
  EXPECT_EQ(s->GetCounterFrequency(), 1000u);
  u64 t0 = s->GetCounter();
  plat::Sleep(25);
  // At 1000 Hz one tick is one millisecond, and on the manual clock Sleep(25) moves it by exactly
  // 25.
  EXPECT_EQ(s->GetCounter() - t0, 25u);
  plat::test::UseManualClock(false);
  orgl::ReleaseResourceRef(s);

  s = CDX11System::Create(block.data(), block.size(), nullptr);
  EXPECT_TRUE(s->HasTimeStampCounter());
  EXPECT_GT(s->GetCounterFrequency(), 1000u);
  orgl::ReleaseResourceRef(s);
}

TEST(System, CriticalSectionObjectIsCountedAndFreed) {
  std::vector<u8> block(1 << 20);
  CDX11System* s = CDX11System::Create(block.data(), block.size(), nullptr);
  const u64 before = s->GetAllocator()->GetUsedSize();
  orgl::CDX11CriticalSection* cs = s->CreateCriticalSection();
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->GetRefCount(), 1u);
  EXPECT_EQ(s->GetAllocator()->GetUsedSizeByTag(orgl::kAllocTagSystem), s->GetAllocator()->GetUsedSize());
  // The same thread may enter twice, and each Enter needs its own Leave.
  cs->Enter();
  cs->Enter();
  cs->Leave();
  cs->Leave();
  orgl::ReleaseResourceRef(cs);
  EXPECT_EQ(s->GetAllocator()->GetUsedSize(), before);
  orgl::ReleaseResourceRef(s);
}

}  // namespace
