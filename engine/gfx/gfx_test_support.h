#pragma once
// Base of the graphics tests: an engine system object over a small block,
// a graphics device with its Direct3D device, and checks at the end that
// every byte went back to the heap and no GPU object is left alive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/testing/test_block.h"

namespace talv::testing {

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_system = orgl::CDX11System::Create(m_block.get(), kBlockSize, nullptr);
    ASSERT_NE(m_system, nullptr);
    orgl::S_GRAPHICS_DEVICE_DESC desc = Desc();
    device = orgl::CDX11GraphicsDevice::Create(&desc, nullptr);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->CreateDirect3DDevice());
    m_baseline = Heap()->GetUsedSize();
  }

  void TearDown() override {
    ReleaseObjects();
    if (device) {
      EXPECT_EQ(Heap()->GetUsedSize(), m_baseline) << "device memory left allocated";
      // Calls the device dropped (mismatched copies, bad maps) show up here.
      for (const std::string& message : plat::test::TakeGpuMessages(device->GetD3DDevice())) ADD_FAILURE() << message;
      orgl::ReleaseResourceRef(device);
    }
    EXPECT_EQ(orgl::g_pGraphicsDevice, nullptr);
    if (m_system) orgl::ReleaseResourceRef(m_system);
    fixtures::ResetGpuHooks();
    EXPECT_EQ(plat::test::LiveGpuObjects(), 0u) << "GPU objects left alive";
  }

  // Fixtures that keep objects drop them here.
  virtual void ReleaseObjects() {}
  virtual orgl::S_GRAPHICS_DEVICE_DESC Desc() { return {}; }

  orgl::IMemoryAllocator* Heap() const { return m_system->GetAllocator(); }
  plat::gpu::DeviceContext* Immediate() const { return device->GetImmediateContext(); }

  // A subresource's rows (of blocks) without padding, read from its bytes.
  static std::vector<u8> Bytes(const plat::gpu::Resource* resource, u32 sub) {
    const plat::gpu::Subresource& s = plat::test::SubresourceOf(resource, sub);
    std::vector<u8> out;
    for (u32 z = 0; z < s.depth; ++z)
      for (u32 y = 0; y < s.rows; ++y) {
        const u8* row = s.bytes.data() + u64{z} * s.depthPitch + u64{y} * s.rowPitch;
        out.insert(out.end(), row, row + s.rowBytes);
      }
    return out;
  }

  orgl::CDX11GraphicsDevice* device = nullptr;

 private:
  static constexpr u64 kBlockSize = 24u << 20;
  CTestBlock m_block{kBlockSize};
  orgl::CDX11System* m_system = nullptr;
  u64 m_baseline = 0;
};

// Each GPU creation of `make`, failing in turn: `make` runs once to count
// its creations, then once per creation with that one failing (k = 1 is the
// first), each run followed by `check(k)`.
template <class Make, class Check>
void ForEachFailedGpuCreation(Make&& make, Check&& check) {
  const u64 start = plat::test::GpuCreationCount();
  make();
  const u64 creations = plat::test::GpuCreationCount() - start;
  ASSERT_GT(creations, 0u);
  for (u64 k = 1; k <= creations; ++k) {
    plat::test::FailGpuCreation(k);
    make();
    plat::test::FailGpuCreation(0);
    check(k);
  }
}

// Releases a resource the test holds (null is fine).
template <class T>
void Drop(T*& resource) {
  if (resource) orgl::ReleaseResourceRef(resource);
  resource = nullptr;
}

}  // namespace talv::testing
