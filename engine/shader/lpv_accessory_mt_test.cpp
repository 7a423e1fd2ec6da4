// The shared light-propagation block is created once even when the
// accessory steps of shader creation run on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/test_system.h"
#include "engine/shader/lpv_accessory.h"

namespace {

using namespace orgl;

TEST(LPVSharedBlockTest, EightThreadsCreateOneBlock) {
  test::CTestSystem system;
  ASSERT_NE(system.Get(), nullptr);
  IMemoryAllocator* heap = system.Get()->GetAllocator();
  const u64 baseline = heap->GetUsedSize();
  ASSERT_EQ(CLPVParameter::PeekSharedBlock(), nullptr);

  constexpr u32 kThreads = 8;
  std::atomic<u32> waiting{kThreads};
  std::vector<CShaderParameterTable*> found(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (u32 i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      CLPVAccessory accessory;
      waiting.fetch_sub(1);
      while (waiting.load() != 0) std::this_thread::yield();
      // Half ask through the accessory as a shader's creation does.
      found[i] = i % 2 ? accessory.Collect(nullptr) : CLPVParameter::GetSharedBlock(nullptr);
    });
  for (std::thread& t : threads) t.join();
  CShaderParameterTable* block = CLPVParameter::PeekSharedBlock();
  ASSERT_NE(block, nullptr);
  for (u32 i = 0; i < kThreads; ++i) EXPECT_EQ(found[i], block) << i;
  EXPECT_EQ(block->m_refCount, 1u);

  // A parameter object takes the block over and drops it when destroyed.
  CLPVParameter* parameter = CLPVParameter::Create(nullptr);
  ASSERT_NE(parameter, nullptr);
  EXPECT_EQ(CLPVParameter::PeekSharedBlock(), block);
  ReleaseResourceRef(parameter);
  EXPECT_EQ(CLPVParameter::PeekSharedBlock(), nullptr);
  EXPECT_EQ(heap->GetUsedSize(), baseline);
}

}  // namespace
