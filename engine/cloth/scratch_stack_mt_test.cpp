// A scratch handle made on a thread that has ended.
#include <gtest/gtest.h>

#include <thread>

#include "engine/cloth/scratch_stack.h"
#include "engine/core/system.h"
#include "engine/core/test_system.h"

namespace {

TEST(ScratchStackThreads, HandleOutlivesTheThreadThatMadeIt) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = orgl::g_pSystem->GetDeviceHeap();
  orgl::ScratchStackHandle h;
  std::thread maker([&] {
    h.Init();
    h.SetAllocator(heap);
    EXPECT_TRUE(h.Reserve(200));
  });
  maker.join();
  orgl::ScratchStack* theirs = h.stack;
  h.Bind(nullptr);  // onto this thread's stack, carrying the reservation
  EXPECT_NE(h.stack, theirs);
  EXPECT_GE(h.stack->GetCapacity(), 65536u);
  EXPECT_EQ(theirs->GetUsers(), 0u);
  EXPECT_EQ(theirs->GetBase(), nullptr);
  h.Unreserve();
  h.Release();
}

}  // namespace
