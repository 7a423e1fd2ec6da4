// Work run on Vulkan (lavapipe in CI) with the validation layer on: any
// validation message fails. Machines without Vulkan skip with a message.
#include "platform/gpu/vulkan_executor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gpu/testing.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/testing/gpu_test.h"

namespace vulkan_test {

namespace gpu = plat::gpu;

class VulkanExecutorTest : public talv::testing::GpuTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!plat::test::UseVulkanExecutor(D(), /*validation=*/true, &why)) GTEST_SKIP() << "no Vulkan executor: " << why;
  }
  void TearDown() override {
    for (const std::string& m : plat::test::TakeVulkanValidationMessages(D())) ADD_FAILURE() << "validation: " << m;
    EXPECT_EQ(plat::test::TakeGpuMessages(D()), std::vector<std::string>{});
    GpuTest::TearDown();
  }

  gpu::Ref<gpu::Buffer> UavBuffer(UINT size, UINT misc, UINT stride = 0) {
    gpu::BufferDesc d;
    d.ByteWidth = size;
    d.BindFlags = gpu::BIND_UNORDERED_ACCESS;
    d.MiscFlags = misc;
    d.StructureByteStride = stride;
    gpu::Buffer* b = nullptr;
    EXPECT_EQ(D()->CreateBuffer(&d, nullptr, &b), plat::S_OK);
    return gpu::Ref<gpu::Buffer>::Adopt(b);
  }
  gpu::Ref<gpu::UnorderedAccessView> View(gpu::Buffer* b, gpu::Format format, UINT elements, UINT flags = 0) {
    gpu::UnorderedAccessViewDesc d;
    d.Format = format;
    d.ViewDimension = gpu::UavDimension::Buffer;
    d.NumElements = elements;
    d.BufferFlags = flags;
    gpu::UnorderedAccessView* v = nullptr;
    EXPECT_EQ(D()->CreateUnorderedAccessView(b, &d, &v), plat::S_OK);
    return gpu::Ref<gpu::UnorderedAccessView>::Adopt(v);
  }
  gpu::Ref<gpu::ComputeShader> Shader(const std::vector<u8>& bytes) {
    gpu::ComputeShader* s = nullptr;
    EXPECT_EQ(D()->CreateComputeShader(bytes.data(), bytes.size(), &s), plat::S_OK);
    return gpu::Ref<gpu::ComputeShader>::Adopt(s);
  }
  std::vector<u32> Words(gpu::Buffer* b) {
    std::vector<u8> bytes = dev->ReadBack(b, 0);
    std::vector<u32> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
  }
};

TEST_F(VulkanExecutorTest, StructuredTypedAndRawWritesAreExact) {
  constexpr UINT kThreads = 128;  // two groups of 64
  auto structured = UavBuffer(kThreads * 4, gpu::RESOURCE_MISC_BUFFER_STRUCTURED, 4);
  auto typed = UavBuffer(kThreads * 4, 0);
  auto raw = UavBuffer(kThreads * 4, gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
  gpu::UnorderedAccessView* views[3] = {View(structured.get(), gpu::Format::UNKNOWN, kThreads).Detach(),
                                        View(typed.get(), gpu::Format::R32_UINT, kThreads).Detach(),
                                        View(raw.get(), gpu::Format::R32_TYPELESS, kThreads, gpu::BUFFER_UAV_FLAG_RAW).Detach()};
  auto cs = Shader(talv::fixtures::UavWritesComputeShader());
  C()->CSSetShader(cs.get());
  C()->CSSetUnorderedAccessViews(0, 3, views, nullptr);
  for (auto* v : views) v->Release();
  C()->Dispatch(2, 1, 1);
  C()->ClearState();

  std::vector<u32> squares = Words(structured.get()), sums = Words(typed.get()), bytes = Words(raw.get());
  ASSERT_EQ(squares.size(), kThreads);
  ASSERT_EQ(sums.size(), kThreads);
  ASSERT_EQ(bytes.size(), kThreads);
  for (u32 i = 0; i < kThreads; ++i) {
    EXPECT_EQ(squares[i], i * i) << i;
    EXPECT_EQ(sums[i], i + 100) << i;
    EXPECT_EQ(bytes[i], i ^ 0xA5A5u) << i;
  }
}

TEST_F(VulkanExecutorTest, GroupSharedMemoryAfterABarrierIsExact) {
  auto out = UavBuffer(64 * 4, gpu::RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS);
  gpu::UnorderedAccessView* view = View(out.get(), gpu::Format::R32_TYPELESS, 64, gpu::BUFFER_UAV_FLAG_RAW).Detach();
  auto cs = Shader(talv::fixtures::GroupSharedComputeShader());
  C()->CSSetShader(cs.get());
  C()->CSSetUnorderedAccessViews(0, 1, &view, nullptr);
  view->Release();
  C()->Dispatch(1, 1, 1);
  C()->ClearState();
  std::vector<u32> mirrored = Words(out.get());
  ASSERT_EQ(mirrored.size(), 64u);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(mirrored[i], 63 - i) << i;
}

}  // namespace vulkan_test
