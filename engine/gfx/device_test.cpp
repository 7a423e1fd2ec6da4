/*
 * Checks how the graphics device comes into being, what its description selects and which of its
 * steps can be replaced. The first tests build a system object over a block of memory and then a
 * device on top, since the device takes its allocator from the system and holds a reference on it.
 * The Direct3D device is made later, by CreateDirect3DDevice, so a bad combination of options
 * shows up there and not in Create. Objects are released in reverse order, and counts of used
 * memory and live GPU objects show that nothing stays behind.
 */
#include "engine/gfx/device.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"

namespace {

using namespace orgl;
using talv::testing::Drop;

TEST(GraphicsDevice, NeedsTheSystemObject) { EXPECT_EQ(CDX11GraphicsDevice::Create(nullptr, nullptr), nullptr); }

TEST(GraphicsDevice, OneDevicePerProcess) {
  const u64 size = 4u << 20;
  std::unique_ptr<u8[]> block(new u8[size]);
  CDX11System* system = CDX11System::Create(block.get(), size, nullptr);
  ASSERT_NE(system, nullptr);
  // The heap size before the device exists, compared again after its last release.
  const u64 used = system->GetAllocator()->GetUsedSize();
  CDX11GraphicsDevice* device = CDX11GraphicsDevice::Create(nullptr, nullptr);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(GetGraphicsDevice(), device);
  EXPECT_EQ(device->GetRefCount(), 1u);
  EXPECT_EQ(system->GetRefCount(), 2u);
  EXPECT_EQ(device->GetAllocator(), system->GetAllocator());
  // Without a load allocator in the description, loads share the system's allocator.
  EXPECT_EQ(device->GetLoadAllocator(), system->GetAllocator());
  EXPECT_NE(device->GetDeviceLock(), nullptr);
  EXPECT_TRUE(device->HasBothViews());
  EXPECT_EQ(device->GetD3DDevice(), nullptr);  // made on first use

  EXPECT_EQ(CDX11GraphicsDevice::Create(nullptr, nullptr), device);
  S_GRAPHICS_DEVICE_DESC shared;
  shared.sharedDevice = device;
  EXPECT_EQ(CDX11GraphicsDevice::Create(&shared, nullptr), device);
  // One reference from the first Create and one from each of the two repeated calls, with and
  // without a shared device. The next two releases leave the first.
  EXPECT_EQ(device->GetRefCount(), 3u);
  ReleaseResourceRef(device);
  ReleaseResourceRef(device);

  ASSERT_TRUE(device->CreateDirect3DDevice());
  plat::gpu::Device* d3d = device->GetD3DDevice();
  ASSERT_NE(d3d, nullptr);
  // A second call succeeds without making another device, so callers need not check first.
  EXPECT_TRUE(device->CreateDirect3DDevice());
  EXPECT_EQ(device->GetD3DDevice(), d3d);
  EXPECT_EQ(d3d->GetFeatureLevel(), plat::gpu::FeatureLevel::Level_11_0);
  EXPECT_NE(device->GetImmediateContext(), nullptr);

  // ReleaseResourceRef returns the count that is left. At 0 the device is destroyed, the global
  // pointer is cleared and the system's reference is returned.
  EXPECT_EQ(ReleaseResourceRef(device), 0u);
  EXPECT_EQ(GetGraphicsDevice(), nullptr);
  EXPECT_EQ(system->GetRefCount(), 1u);
  EXPECT_EQ(system->GetAllocator()->GetUsedSize(), used);
  ReleaseResourceRef(system);
  EXPECT_EQ(plat::test::LiveGpuObjects(), 0u);
}

TEST(GraphicsDevice, DescriptionChoices) {
  const u64 size = 4u << 20;
  std::unique_ptr<u8[]> block(new u8[size]);
  CDX11System* system = CDX11System::Create(block.get(), size, nullptr);
  CMemoryAllocator loads;
  std::unique_ptr<u8[]> loadBlock(new u8[1 << 16]);
  // 1 << 16 gives a separate heap of 65,536 bytes, which shows that loads use the described
  // allocator and not the system's.
  ASSERT_TRUE(loads.Initialize(loadBlock.get(), 1 << 16, kHeapAlignLog2, kHeapClassShift, kHeapClassCount));
  S_GRAPHICS_DEVICE_DESC desc;
  desc.loadAllocator = &loads;
  desc.textureViewFlags = 0;
  desc.multithreaded = 1;
  // The device ends up at 10_0, the second entry, as the first is not available here.
  plat::gpu::FeatureLevel levels[] = {plat::gpu::FeatureLevel::Level_11_1, plat::gpu::FeatureLevel::Level_10_0};
  desc.featureLevels = levels;
  desc.featureLevelCount = 2;
  // The driver reports a number of quality levels, and the device keeps the highest index. So 3
  // levels at 2 samples give quality 2 for code 1, and 2 levels at 4 samples give quality 1 for
  // code 2.
  plat::test::SetMultisampleQualityLevels(2, 3);
  plat::test::SetMultisampleQualityLevels(4, 2);
  CDX11GraphicsDevice* device = CDX11GraphicsDevice::Create(&desc, nullptr);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->CreateDirect3DDevice());
  EXPECT_EQ(device->GetLoadAllocator(), &loads);
  EXPECT_FALSE(device->HasBothViews());
  EXPECT_TRUE(device->GetD3DDevice()->GetMultithreadProtected());
  EXPECT_EQ(device->GetD3DDevice()->GetFeatureLevel(), plat::gpu::FeatureLevel::Level_10_0);
  EXPECT_EQ(device->GetMultisampleQuality(0), 0u);
  EXPECT_EQ(device->GetMultisampleQuality(1), 2u);
  EXPECT_EQ(device->GetMultisampleQuality(2), 1u);
  ReleaseResourceRef(device);

  // A single-threaded device cannot be protected: the first use fails.
  desc = {};
  desc.creationFlags = plat::gpu::CREATE_DEVICE_SINGLETHREADED;
  desc.multithreaded = 1;
  device = CDX11GraphicsDevice::Create(&desc, nullptr);
  EXPECT_FALSE(device->CreateDirect3DDevice());
  EXPECT_EQ(device->GetD3DDevice(), nullptr);
  ReleaseResourceRef(device);
  ReleaseResourceRef(system);
  talv::fixtures::ResetGpuHooks();
  EXPECT_EQ(plat::test::LiveGpuObjects(), 0u);
}

class DeviceTest : public talv::testing::GfxTest {};

TEST_F(DeviceTest, ReplaceableFormatLookupAndTextureCreation) {
  // The hooks are plain functions without captures, so their counters travel through the context
  // pointer.
  struct Hooks {
    u32 lookups = 0, creations = 0;
  } hooks;
  device->SetLookupFormatFunction(
      [](void* context, u32 code, S_FORMAT_SET* out) {
        ++static_cast<Hooks*>(context)->lookups;
        // Maps the otherwise unknown code 200 to code 0 and leaves the rest to the built-in
        // lookup.
        return CDX11GraphicsDevice::LookupFormat(nullptr, code == 200 ? 0 : code, out);
      },
      &hooks);
  device->SetCreateTexture2DFunction(
      [](void* context, plat::gpu::Device* d, const plat::gpu::Texture2DDesc* desc,
         const plat::gpu::SubresourceData* initial, plat::gpu::Texture2D** out) {
        ++static_cast<Hooks*>(context)->creations;
        return d->CreateTexture2D(desc, initial, out);
      },
      &hooks);
  CDX11Texture* t = device->CreateTexture(8, 8, 1, 200, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->m_binding.resource->GetFormat(), plat::gpu::Format::R8G8B8A8_TYPELESS);
  // The number of lookups per texture is left open, but creation has to pass through the hook
  // exactly once.
  EXPECT_GE(hooks.lookups, 1u);
  EXPECT_EQ(hooks.creations, 1u);
  Drop(t);
  // Null brings back the built-in functions, and ends the use of the local counters. Code 200 is
  // then unknown again and the texture is refused.
  device->SetLookupFormatFunction(nullptr, nullptr);
  device->SetCreateTexture2DFunction(nullptr, nullptr);
  EXPECT_EQ(device->CreateTexture(8, 8, 1, 200, 0, 0), nullptr);
}

TEST_F(DeviceTest, ConstantSizesOnlyGrow) {
  EXPECT_TRUE(device->RegisterConstantBufferSize(kStageCompute, 13, 4096));
  // A smaller size is accepted but does not shrink the slot: after 4096 and then 1024 it still
  // reports 4096.
  EXPECT_TRUE(device->RegisterConstantBufferSize(kStageCompute, 13, 1024));
  EXPECT_EQ(device->GetConstantBufferSize(kStageCompute, 13), 4096u);
  // Valid indices end one below each count, so the count itself is refused as stage or slot, and
  // reading such a slot gives 0.
  EXPECT_FALSE(device->RegisterConstantBufferSize(kStageCount, 0, 1024));
  EXPECT_FALSE(device->RegisterConstantBufferSize(0, kConstantBufferSlotCount, 1024));
  EXPECT_EQ(device->GetConstantBufferSize(0, kConstantBufferSlotCount), 0u);
}

}  // namespace
