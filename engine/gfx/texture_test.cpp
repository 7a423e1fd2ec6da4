#include "engine/gfx/texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"

namespace {

using namespace orgl;
using plat::gpu::Format;
using talv::testing::Drop;

class TextureTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    Drop(texture);
    Drop(volume);
    Drop(surface);
  }

  // Fills a lock's rows with bytes from `seed` on.
  static void Fill(const S_LOCKED_TEXTURE& lock, u32 rowBytes, u32 rows, u8 seed) {
    for (u32 y = 0; y < rows; ++y)
      for (u32 x = 0; x < rowBytes; ++x)
        static_cast<u8*>(lock.data)[y * lock.rowPitch + x] = static_cast<u8>(seed + y * rowBytes + x);
  }

  // Every creation the call makes fails in turn: the call gives null (or
  // succeeds without an optional view) and leaves no object behind.
  template <class T>
  void EveryCreationFailure(const std::function<T*()>& make) {
    const u32 live = plat::test::LiveGpuObjects();
    const u64 used = Heap()->GetUsedSize();
    const u64 start = plat::test::GpuCreationCount();
    T* made = make();
    ASSERT_NE(made, nullptr);
    Drop(made);
    const u64 creations = plat::test::GpuCreationCount() - start;
    ASSERT_GT(creations, 0u);
    for (u64 k = 1; k <= creations; ++k) {
      plat::test::FailGpuCreation(k);
      made = make();
      plat::test::FailGpuCreation(0);
      Drop(made);
      EXPECT_EQ(plat::test::LiveGpuObjects(), live) << "creation " << k;
      EXPECT_EQ(Heap()->GetUsedSize(), used) << "creation " << k;
    }
  }

  CDX11Texture* texture = nullptr;
  CDX11VolumeTexture* volume = nullptr;
  CDX11Surface* surface = nullptr;
};

TEST_F(TextureTest, DepthCodesDrawIntoATwinWithStencilViews) {
  texture = device->CreateTexture(64, 32, 3, 5, 0, 0);
  ASSERT_NE(texture, nullptr);
  plat::gpu::Resource* readable = texture->m_binding.resource.get();
  ASSERT_EQ(texture->GetSurfaceCount(), 3u);
  ASSERT_EQ(texture->m_stencilViews.Size(), 3u);
  for (u32 m = 0; m < 3; ++m) {
    const CDX11Surface* s = texture->GetSurface(m);
    EXPECT_NE(s->m_resource.get(), readable);
    EXPECT_EQ(s->m_depthTexture.get(), readable);
    EXPECT_EQ(s->m_resource.get(), texture->GetSurface(0)->m_resource.get());
    ASSERT_TRUE(s->m_depthView);
    EXPECT_FALSE(s->m_targetView);
    plat::gpu::DepthStencilViewDesc dd;
    s->m_depthView->GetDesc(&dd);
    EXPECT_EQ(dd.Format, Format::D24_UNORM_S8_UINT);
    EXPECT_EQ(dd.MipSlice, m);
    plat::gpu::ShaderResourceViewDesc sd;
    texture->m_stencilViews[m]->GetDesc(&sd);
    EXPECT_EQ(sd.Format, Format::X24_TYPELESS_G8_UINT);
    EXPECT_EQ(sd.MostDetailedMip, m);
    EXPECT_EQ(sd.MipLevels, 1u);
    EXPECT_EQ(texture->m_stencilViews[m]->GetResourcePtr(), readable);
  }
  plat::gpu::ShaderResourceViewDesc vd;
  texture->m_binding.view->GetDesc(&vd);
  EXPECT_EQ(vd.Format, Format::R24_UNORM_X8_TYPELESS);
  Drop(texture);

  texture = device->CreateTexture(16, 16, 1, 78, 0, 0);  // depth without stencil
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->m_stencilViews.Size(), 0u);
  EXPECT_NE(texture->GetSurface(0)->m_resource.get(), texture->m_binding.resource.get());
  Drop(texture);

  texture = device->CreateTexture(16, 16, 1, 0, 0, 0);  // colour: one texture
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetSurface(0)->m_resource.get(), texture->m_binding.resource.get());
  EXPECT_TRUE(texture->GetSurface(0)->m_targetView);
  EXPECT_FALSE(texture->GetSurface(0)->m_depthTexture);
}

TEST_F(TextureTest, SurfacesHalvePerMipAndNeverGoBelowOne) {
  texture = device->CreateTexture(8, 2, 4, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  const u32 expected[4][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (u32 m = 0; m < 4; ++m) {
    const CDX11Surface* s = texture->GetSurface(m);
    EXPECT_EQ(s->m_width, expected[m][0]);
    EXPECT_EQ(s->m_height, expected[m][1]);
    EXPECT_EQ(s->GetDesc()[0].width, static_cast<i32>(expected[m][0]));
    EXPECT_EQ(s->m_subresource, m);
    EXPECT_EQ(s->m_embedded, 1);
  }
  EXPECT_FALSE(texture->GetSurface(0)->m_shaderView);  // only single-mip textures keep one
  EXPECT_EQ(texture->m_binding.samplerKey, DefaultSamplerKey(4));
  EXPECT_EQ(texture->m_binding.samplerKey & 0xFFFFFFFF, 0x00309415u);
  EXPECT_EQ(DefaultSamplerKey(1) & 0xFFFFFFFF, 0x00301415u);
}

TEST_F(TextureTest, ArraysWithSurfacesPerSlice) {
  texture = device->CreateTextureArray(16, 16, 2, 0, 0, 0, 3, true);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetSurfaceCount(), 8u);
  EXPECT_EQ(texture->m_binding.Kind(), kTextureKindArray);
  EXPECT_EQ(texture->m_binding.depth, 3);
  EXPECT_EQ(texture->GetSurface(1)->m_sliceCount, 3u);
  for (u32 slice = 0; slice < 3; ++slice)
    for (u32 m = 0; m < 2; ++m) {
      const CDX11Surface* s = texture->GetSurface(2 * (slice + 1) + m);
      EXPECT_EQ(s->m_subresource, slice * 2 + m);
      EXPECT_EQ(s->m_sliceCount, 1u);
      plat::gpu::RenderTargetViewDesc d;
      s->m_targetView->GetDesc(&d);
      EXPECT_EQ(d.FirstArraySlice, slice);
      EXPECT_EQ(d.ArraySize, 1u);
      EXPECT_EQ(d.MipSlice, m);
    }
}

TEST_F(TextureTest, SingleLevelTexturesShareTheirViewWithTheSurface) {
  texture = device->CreateTexture(4, 4, 1, 0, 0, 1);
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->m_binding.SrgbSelected());
  EXPECT_EQ(texture->GetSurface(0)->m_shaderView.get(), texture->m_binding.srgbView.get());
  plat::gpu::RenderTargetViewDesc d;
  texture->GetSurface(0)->m_targetView->GetDesc(&d);
  EXPECT_EQ(d.Format, Format::R8G8B8A8_UNORM_SRGB);
  Drop(texture);
  // A code without an sRGB form keeps to its plain view.
  texture = device->CreateTexture(4, 4, 1, 2, 0, 1);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(texture->m_binding.SrgbSelected());
  EXPECT_EQ(texture->GetSurface(0)->m_shaderView.get(), texture->m_binding.view.get());
}

TEST_F(TextureTest, UnorderedAccessViewsPerMip) {
  texture = device->CreateTextureArrayWithUav(16, 16, 3, 3, 0, 0, 2, false);
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->m_uavs.Size(), 3u);
  for (u32 m = 0; m < 3; ++m) {
    plat::gpu::UnorderedAccessViewDesc d;
    texture->m_uavs[m]->GetDesc(&d);
    EXPECT_EQ(d.MipSlice, m);
    EXPECT_EQ(d.Format, Format::R16G16B16A16_FLOAT);
    EXPECT_EQ(d.ViewDimension, plat::gpu::UavDimension::Texture2DArray);
  }
}

TEST_F(TextureTest, MultisampledTargets) {
  texture = device->CreateTexture(16, 16, 1, 0, 2, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->m_binding.resource->GetSampleCount(), 4u);
  EXPECT_EQ(texture->GetSurface(0)->m_multisample, 4);
  plat::gpu::ShaderResourceViewDesc d;
  texture->m_binding.view->GetDesc(&d);
  EXPECT_EQ(d.ViewDimension, plat::gpu::SrvDimension::Texture2DMS);
  EXPECT_EQ(device->CreateTexture(16, 16, 1, 0, 3, 0), nullptr);  // no such multisample index
  S_LOCKED_TEXTURE lock;
  EXPECT_FALSE(texture->LockLevel(0, kLockRead, &lock));
}

TEST_F(TextureTest, LocksRoundTripInEveryMode) {
  texture = device->CreateRenderTarget(8, 8, 0, 2, 0);
  ASSERT_NE(texture, nullptr);
  plat::gpu::Resource* r = texture->m_binding.resource.get();
  S_LOCKED_TEXTURE lock;
  ASSERT_TRUE(texture->LockLevel(1, kLockWrite, &lock));
  Fill(lock, 16, 4, 10);
  ASSERT_TRUE(texture->UnlockLevel(1));
  std::vector<u8> level = Bytes(r, 1);
  EXPECT_EQ(level[0], 10);
  EXPECT_EQ(level[63], 73);

  ASSERT_TRUE(texture->LockLevel(1, kLockRead, &lock));
  EXPECT_EQ(static_cast<u8*>(lock.data)[lock.rowPitch + 1], level[17]);
  static_cast<u8*>(lock.data)[0] = 0xAB;  // a read lock writes nothing back
  ASSERT_TRUE(texture->UnlockLevel(1));
  EXPECT_EQ(Bytes(r, 1), level);

  ASSERT_TRUE(texture->LockLevel(1, kLockReadWrite, &lock));
  EXPECT_EQ(static_cast<u8*>(lock.data)[0], 10);
  static_cast<u8*>(lock.data)[0] = 0xCD;
  ASSERT_TRUE(texture->UnlockLevel(1));
  level[0] = 0xCD;
  EXPECT_EQ(Bytes(r, 1), level);

  // Write everything: the old contents are not copied in.
  ASSERT_TRUE(texture->LockLevel(1, kLockDiscard, &lock));
  EXPECT_EQ(static_cast<u8*>(lock.data)[0], 0);
  Fill(lock, 16, 4, 100);
  ASSERT_TRUE(texture->UnlockLevel(1));
  EXPECT_EQ(Bytes(r, 1)[0], 100);
  EXPECT_EQ(Bytes(r, 0), std::vector<u8>(256, 0));
}

TEST_F(TextureTest, DynamicTexturesMapThemselvesForADiscard) {
  texture = device->CreateRenderTarget(4, 4, 0, 1, 1);
  ASSERT_NE(texture, nullptr);
  const u32 textures = plat::test::LiveGpuObjects(plat::gpu::ObjectKind::Texture2D);
  S_LOCKED_TEXTURE lock;
  ASSERT_TRUE(texture->LockLevel(0, kLockDiscard, &lock));
  EXPECT_EQ(plat::test::LiveGpuObjects(plat::gpu::ObjectKind::Texture2D), textures);  // no staging
  EXPECT_EQ(lock.data, plat::test::SubresourceOf(texture->m_binding.resource.get(), 0).bytes.data());
  Fill(lock, 16, 4, 1);
  ASSERT_TRUE(texture->UnlockLevel(0));
  EXPECT_EQ(Bytes(texture->m_binding.resource.get(), 0)[20], 21);
  // Other modes go through staging.
  ASSERT_TRUE(texture->LockLevel(0, kLockReadWrite, &lock));
  EXPECT_EQ(plat::test::LiveGpuObjects(plat::gpu::ObjectKind::Texture2D), textures + 1);
  EXPECT_EQ(static_cast<u8*>(lock.data)[lock.rowPitch + 4], 21);
  static_cast<u8*>(lock.data)[0] = 9;
  ASSERT_TRUE(texture->UnlockLevel(0));
  EXPECT_EQ(Bytes(texture->m_binding.resource.get(), 0)[0], 9);
  EXPECT_EQ(plat::test::LiveGpuObjects(plat::gpu::ObjectKind::Texture2D), textures);
}

TEST_F(TextureTest, PartialLocksCopyBackOnlyTheirBox) {
  texture = device->CreateRenderTarget(8, 8, 15, 1, 0);  // one byte a pixel
  ASSERT_NE(texture, nullptr);
  S_LOCK_REGION region{2, 3, 6, 5};
  S_LOCKED_TEXTURE lock;
  ASSERT_TRUE(texture->Lock(0, 0, kLockDiscard, &region, &lock));
  // The staging copy outside the box holds zeros; a whole-level copy would
  // overwrite the texture with them.
  Fill(lock, 4, 2, 50);
  ASSERT_TRUE(texture->Unlock(0, 0));
  std::vector<u8> expected(64, 0);
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 4; ++x) expected[(3 + y) * 8 + 2 + x] = static_cast<u8>(50 + y * 4 + x);
  EXPECT_EQ(Bytes(texture->m_binding.resource.get(), 0), expected);

  ASSERT_TRUE(texture->LockLevel(0, kLockWrite, &lock));
  static_cast<u8*>(lock.data)[0] = 1;
  ASSERT_TRUE(texture->UnlockLevel(0));
  expected[0] = 1;
  EXPECT_EQ(Bytes(texture->m_binding.resource.get(), 0), expected);  // the copied-in rest survives
}

TEST_F(TextureTest, LocksThatAreRefused) {
  texture = device->CreateTextureArray(8, 8, 2, 0, 0, 0, 2, false);
  ASSERT_NE(texture, nullptr);
  S_LOCKED_TEXTURE lock;
  EXPECT_FALSE(texture->UnlockLevel(0));  // never locked
  ASSERT_TRUE(texture->Lock(1, 1, kLockWrite, nullptr, &lock));
  EXPECT_FALSE(texture->Lock(1, 1, kLockRead, nullptr, &lock));  // locked already
  EXPECT_EQ(lock.data, nullptr);
  EXPECT_TRUE(texture->Lock(0, 1, kLockRead, nullptr, &lock));  // another subresource
  EXPECT_TRUE(texture->Unlock(0, 1));
  EXPECT_TRUE(texture->Unlock(1, 1));
  EXPECT_FALSE(texture->Unlock(1, 1));
  EXPECT_FALSE(texture->Lock(2, 0, kLockRead, nullptr, &lock));  // no slice 2
  EXPECT_FALSE(texture->LockLevel(2, kLockRead, &lock));         // no mip 2
  EXPECT_FALSE(texture->LockLevel(0, 4, &lock));                 // no mode 4
  S_LOCK_REGION outside{4, 4, 9, 8};
  EXPECT_FALSE(texture->Lock(0, 0, kLockWrite, &outside, &lock));
  S_LOCK_REGION empty{4, 4, 4, 8};
  EXPECT_FALSE(texture->Lock(0, 0, kLockWrite, &empty, &lock));
  S_LOCK_REGION ofMip1{0, 0, 4, 4};
  EXPECT_TRUE(texture->Lock(0, 1, kLockWrite, &ofMip1, &lock));
  EXPECT_TRUE(texture->Unlock(0, 1));
}

TEST_F(TextureTest, BlockCompressedLevelsLockThroughAWholeBlock) {
  texture = device->CreateRenderTarget(8, 8, 6, 4, 0);  // BC1 8x8 down to 1x1
  ASSERT_NE(texture, nullptr);
  for (u32 mip : {2u, 3u}) {
    S_LOCKED_TEXTURE lock;
    ASSERT_TRUE(texture->LockLevel(mip, kLockWrite, &lock)) << mip;
    for (u32 i = 0; i < 8; ++i) static_cast<u8*>(lock.data)[i] = static_cast<u8>(mip * 16 + i);
    ASSERT_TRUE(texture->UnlockLevel(mip));
    const std::vector<u8> block = Bytes(texture->m_binding.resource.get(), mip);
    ASSERT_EQ(block.size(), 8u);
    EXPECT_EQ(block[7], mip * 16 + 7);
  }
  S_LOCK_REGION unaligned{1, 0, 4, 4};
  S_LOCKED_TEXTURE lock;
  EXPECT_FALSE(texture->Lock(0, 0, kLockWrite, &unaligned, &lock));
  S_LOCK_REGION secondBlock{4, 4, 8, 8};
  ASSERT_TRUE(texture->Lock(0, 0, kLockWrite, &secondBlock, &lock));
  static_cast<u8*>(lock.data)[0] = 0x77;
  ASSERT_TRUE(texture->Unlock(0, 0));
  EXPECT_EQ(Bytes(texture->m_binding.resource.get(), 0)[3 * 8], 0x77);
}

TEST_F(TextureTest, VolumeLocksPointAtTheBoxOrigin) {
  volume = device->CreateVolumeTexture(4, 4, 4, 2, 15, false);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->m_binding.Kind(), kTextureKindVolume);
  S_LOCKED_TEXTURE lock;
  ASSERT_TRUE(volume->Lock(0, 0, 0, 0, kLockWrite, &lock));
  static_cast<u8*>(lock.data)[0] = 5;
  ASSERT_TRUE(volume->Unlock(0));
  ASSERT_TRUE(volume->Lock(0, 1, 2, 3, kLockDiscard, &lock));
  static_cast<u8*>(lock.data)[0] = 42;
  EXPECT_FALSE(volume->Lock(0, 0, 0, 0, kLockRead, &lock));
  ASSERT_TRUE(volume->Unlock(0));
  const std::vector<u8> bytes = Bytes(volume->m_binding.resource.get(), 0);
  EXPECT_EQ(bytes[3 * 16 + 2 * 4 + 1], 42);
  EXPECT_EQ(bytes[0], 5);                                    // the level was copied in first
  EXPECT_FALSE(volume->Lock(1, 2, 0, 0, kLockRead, &lock));  // mip 1 is 2 wide
  EXPECT_FALSE(volume->Unlock(1));
}

TEST_F(TextureTest, VolumeTexturesWithViewsPerMip) {
  volume = device->CreateVolumeTexture(8, 8, 4, 0, 3, true);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->m_binding.MipCount(), 4u);
  ASSERT_EQ(volume->m_uavs.Size(), 4u);
  plat::gpu::ShaderResourceViewDesc d;
  volume->m_binding.view->GetDesc(&d);
  EXPECT_EQ(d.ViewDimension, plat::gpu::SrvDimension::Texture3D);
}

TEST_F(TextureTest, SrgbSwitchWithBothViews) {
  texture = device->CreateTexture(4, 4, 2, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  plat::gpu::ShaderResourceView* plain = texture->m_binding.view.get();
  plat::gpu::ShaderResourceView* srgb = texture->m_binding.srgbView.get();
  ASSERT_NE(srgb, nullptr);
  texture->m_binding.overrideView = texture->m_binding.view;
  texture->m_binding.overrideFormat = 3;
  ASSERT_TRUE(texture->SwitchSrgbView(true));
  EXPECT_EQ(texture->m_binding.SelectedView(), srgb);
  EXPECT_EQ(texture->m_binding.view.get(), plain);
  EXPECT_FALSE(texture->m_binding.overrideView);
  EXPECT_EQ(texture->m_binding.overrideFormat, kNoFormatCode);
  ASSERT_TRUE(texture->SwitchSrgbView(false));
  EXPECT_EQ(texture->m_binding.SelectedView(), plain);
  Drop(texture);
  texture = device->CreateTexture(4, 4, 1, 2, 0, 0);  // no sRGB form
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(texture->SwitchSrgbView(true));
  EXPECT_FALSE(texture->m_binding.SrgbSelected());
}

TEST_F(TextureTest, MipRangeViews) {
  texture = device->CreateTexture(16, 16, 4, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  S_TEXTURE_BINDING& b = texture->m_binding;
  ASSERT_TRUE(SetMipRange(device, &b, 1, 2));
  for (plat::gpu::ShaderResourceView* v : {b.view.get(), b.srgbView.get()}) {
    ASSERT_NE(v, nullptr);
    plat::gpu::ShaderResourceViewDesc d;
    v->GetDesc(&d);
    EXPECT_EQ(d.MostDetailedMip, 1u);
    EXPECT_EQ(d.MipLevels, 2u);
  }
  plat::gpu::ShaderResourceView* kept = b.view.get();
  EXPECT_FALSE(SetMipRange(device, &b, 2, 7));  // beyond the texture: nothing changes
  EXPECT_EQ(b.view.get(), kept);
  EXPECT_FALSE(SetMipRange(device, &b, 2, 1));
}

TEST_F(TextureTest, ClonesShareTheTextureAndCopyTheSurfaceRects) {
  texture = device->CreateTexture(32, 16, 2, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  texture->GetSurface(1)->m_viewports[0] = {1, 2, 3, 4};
  texture->GetSurface(1)->m_scissors[5] = {5, 6, 7, 8};
  CDX11Texture* clone = device->CloneTexture(texture);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->m_binding.resource.get(), texture->m_binding.resource.get());
  EXPECT_EQ(clone->m_binding.view.get(), texture->m_binding.view.get());
  ASSERT_EQ(clone->GetSurfaceCount(), 2u);
  EXPECT_NE(clone->GetSurface(1), texture->GetSurface(1));
  EXPECT_EQ(clone->GetSurface(1)->m_viewports[0].height, 4);
  EXPECT_EQ(clone->GetSurface(1)->m_scissors[5].x, 5);
  EXPECT_EQ(clone->GetSurface(1)->m_targetView.get(), texture->GetSurface(1)->m_targetView.get());
  Drop(texture);
  EXPECT_EQ(clone->m_binding.resource->Width(), 32u);  // still held
  Drop(clone);
}

TEST_F(TextureTest, EmbeddedSurfacesLiveWithTheirTexture) {
  texture = device->CreateTexture(8, 8, 1, 0, 0, 0);
  ASSERT_NE(texture, nullptr);
  CDX11Surface* s = texture->GetSurface(0);
  AddResourceRef(s);
  EXPECT_EQ(ReleaseResourceRef(s), 1u);
  EXPECT_EQ(ReleaseResourceRef(s), 0u);  // Destroy puts the count back
  EXPECT_EQ(s->GetRefCount(), 1u);
  EXPECT_TRUE(s->m_targetView);
}

TEST_F(TextureTest, DepthAndBackBufferSurfaces) {
  surface = device->CreateDepthSurface(64, 32, 108, 0, 0);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->m_depthView);
  plat::gpu::DepthStencilViewDesc dd;
  surface->m_depthView->GetDesc(&dd);
  EXPECT_EQ(dd.Format, Format::D32_FLOAT_S8X24_UINT);
  EXPECT_EQ(surface->GetDesc()[0].width, 64);
  Drop(surface);
  surface = device->CreateDepthSurface(64, 32, 3, 1, 0);
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(surface->m_targetView);
  EXPECT_EQ(surface->m_multisample, 2);
  Drop(surface);

  plat::gpu::Texture2D* back = nullptr;
  plat::gpu::Texture2DDesc desc = talv::fixtures::TextureDesc(
      16, 16, Format::B8G8R8A8_TYPELESS, plat::gpu::BIND_RENDER_TARGET | plat::gpu::BIND_SHADER_RESOURCE);
  ASSERT_TRUE(plat::SUCCEEDED(device->GetD3DDevice()->CreateTexture2D(&desc, nullptr, &back)));
  surface = device->CreateBackBufferSurface(16, 16, 1, 0, true, back);
  back->Release();
  ASSERT_NE(surface, nullptr);
  plat::gpu::RenderTargetViewDesc rd;
  surface->m_targetView->GetDesc(&rd);
  EXPECT_EQ(rd.Format, Format::B8G8R8A8_UNORM_SRGB);
  EXPECT_EQ(surface->m_srgb, 1);
}

TEST_F(TextureTest, TextureContextsOfEmptySlots) {
  CDX11TexContext* context = device->CreateTexContext(3);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->GetCount(), 3);
  EXPECT_EQ(context->GetSlot(0), nullptr);
  EXPECT_EQ(context->GetSlot(3), nullptr);
  texture = device->CreateTexture(4, 4, 1, 0, 0, 0);
  ASSERT_TRUE(context->SetSlot(2, &texture->m_binding));
  EXPECT_FALSE(context->SetSlot(-1, &texture->m_binding));
  EXPECT_TRUE(context->SetTexture(2, true));
  EXPECT_TRUE(texture->m_binding.SrgbSelected());
  EXPECT_FALSE(context->SetTexture(1, true));
  Drop(context);
}

TEST_F(TextureTest, FailedCreationsLeaveNothingBehind) {
  EveryCreationFailure<CDX11Texture>([&] { return device->CreateTexture(16, 16, 2, 5, 0, 1); });
  EveryCreationFailure<CDX11Texture>([&] { return device->CreateTextureArrayWithUav(8, 8, 2, 0, 0, 0, 2, true); });
  EveryCreationFailure<CDX11Texture>([&] { return device->CreateRenderTarget(8, 8, 0, 2, 0); });
  EveryCreationFailure<CDX11VolumeTexture>([&] { return device->CreateVolumeTexture(4, 4, 4, 2, 0, true); });
  EveryCreationFailure<CDX11Surface>([&] { return device->CreateDepthSurface(8, 8, 5, 0, 0); });
}

}  // namespace
