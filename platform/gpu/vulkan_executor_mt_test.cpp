// Devices on two threads share one Vulkan executor (lavapipe in CI), whose
// batches then hold both devices' work: each thread's dispatches, read-backs
// (which submit the other's queued work too) and releases stay its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/testing/wait.h"

namespace vulkan_mt_test {

namespace gpu = plat::gpu;
using plat::UINT;

// One thread's rounds on a device of its own: buffers made, written by a
// dispatch, read back and let go. The number of rounds that read right.
int Rounds(gpu::Device* device, gpu::DeviceContext* context, int rounds, std::string* failure) {
  const std::vector<u8> code = talv::fixtures::UavWritesComputeShader();
  gpu::Ref<gpu::ComputeShader> cs;
  if (device->CreateComputeShader(code.data(), code.size(), cs.Put()) != plat::S_OK) {
    *failure = "no compute shader";
    return 0;
  }
  // One thread group of the shader has 64 threads, each writing one 32-bit word per buffer, so a
  // buffer is 64 * 4 = 256 bytes and Dispatch(1, 1, 1) fills it.
  constexpr UINT kThreads = 64;
  int right = 0;
  for (int round = 0; round < rounds; ++round) {
    // Declared inside the loop, so each round lets go of its buffers and views while the other
    // thread may still be queuing work into the shared batch.
    gpu::Ref<gpu::Buffer> out[3];
    gpu::Ref<gpu::UnorderedAccessView> views[3];
    // Index i picks one kind of buffer across both tables: 0 structured (no view format, stride
    // 4), 1 typed, 2 raw. The shader expects them in this slot order.
    const UINT misc[3] = {gpu::RESOURCE_MISC_BUFFER_STRUCTURED, 0, gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS};
    const gpu::Format formats[3] = {gpu::Format::UNKNOWN, gpu::Format::R32_UINT, gpu::Format::R32_TYPELESS};
    for (int i = 0; i < 3; ++i) {
      gpu::BufferDesc d;
      d.ByteWidth = kThreads * 4;
      d.BindFlags = gpu::BIND_UNORDERED_ACCESS;
      d.MiscFlags = misc[i];
      d.StructureByteStride = i == 0 ? 4 : 0;
      gpu::UnorderedAccessViewDesc v;
      v.Format = formats[i];
      v.ViewDimension = gpu::UavDimension::Buffer;
      v.NumElements = kThreads;
      v.BufferFlags = i == 2 ? gpu::BUFFER_UAV_FLAG_RAW : 0;
      if (device->CreateBuffer(&d, nullptr, out[i].Put()) != plat::S_OK ||
          device->CreateUnorderedAccessView(out[i].get(), &v, views[i].Put()) != plat::S_OK) {
        *failure = "no buffer";
        return right;
      }
    }
    gpu::UnorderedAccessView* bound[3] = {views[0].get(), views[1].get(), views[2].get()};
    context->CSSetShader(cs.get());
    context->CSSetUnorderedAccessViews(0, 3, bound, nullptr);
    context->Dispatch(1, 1, 1);
    // Unbinds the views, so the context's bindings do not carry over into the next round.
    context->ClearState();
    // Only the typed buffer is checked; thread i leaves i + 100 there, so the words run from 100
    // to 163.
    const std::vector<u8> bytes = talv::fixtures::ReadBackSubresource(device, context, out[1].get(), 0);
    bool ok = bytes.size() == kThreads * 4;
    // A wrong size or the first wrong word ends the loop, so a short read-back is never indexed.
    // Such a round is not counted, and `failure` stays empty.
    for (u32 i = 0; ok && i < kThreads; ++i) {
      u32 word;
      std::memcpy(&word, &bytes[i * 4], 4);
      ok = word == i + 100;
    }
    right += ok;
  }
  return right;
}

TEST(VulkanExecutorThreads, DevicesOnTwoThreadsShareBatchesAndKeepTheirResults) {
  constexpr int kRounds = 12;
  talv::fixtures::TestDevice first, second;
  std::string why;
  if (!plat::test::UseVulkanExecutor(first.device, /*validation=*/true, &why) ||
      !plat::test::UseVulkanExecutor(second.device, /*validation=*/true, &why))
    GTEST_SKIP() << "no Vulkan executor: " << why;
  std::atomic<int> right[2] = {0, 0};
  // Each thread writes only its own slot, and the slots are read after the join, so the strings
  // need no lock.
  std::string failures[2];
  talv::testing::CallWithHangGuard("two devices' rounds", [&] {
    std::thread other([&] { right[1] = Rounds(second.device, second.context, kRounds, &failures[1]); });
    right[0] = Rounds(first.device, first.context, kRounds, &failures[0]);
    // The thread must be joined before the lambda returns: destroying a joinable std::thread
    // terminates the process.
    other.join();
  });
  EXPECT_EQ(right[0], kRounds) << failures[0];
  EXPECT_EQ(right[1], kRounds) << failures[1];
  for (gpu::Device* d : {first.device, second.device}) {
    for (const std::string& m : plat::test::TakeVulkanValidationMessages(d)) ADD_FAILURE() << "validation: " << m;
    EXPECT_EQ(plat::test::TakeGpuMessages(d), std::vector<std::string>{});
  }
}

}  // namespace vulkan_mt_test
