/*
 * Creates render textures on the fixture's device and checks the two outcomes of
 * CRenderTexture::Create: a target with its views, binding and a single reference, or null. The
 * second test repeats Create under failing device creations and looks for half-built results.
 */
#include "engine/gfx/render_texture.h"

#include <gtest/gtest.h>

#include "engine/gfx/gfx_test_support.h"

namespace {

using talv::testing::Drop;

class RenderTextureTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override { Drop(target); }
  orgl::CRenderTexture* target = nullptr;
};

TEST_F(RenderTextureTest, ASquareTargetHasItsDepthAndIsBoundAsATexture) {
  target = orgl::CRenderTexture::Create(device, 190);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetRefCount(), 1u);
  EXPECT_EQ(target->GetSize(), 190u);
  orgl::CDX11Surface* colour = target->GetColourSurface();
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->m_width, 190u);
  EXPECT_EQ(colour->m_height, 190u);
  ASSERT_NE(target->GetDepthSurface(), nullptr);
  EXPECT_EQ(target->GetDepthSurface()->m_width, 190u);
  ASSERT_NE(target->GetBinding(), nullptr);
  // The same address is expected, not an equal copy: the slot has to refer to the colour texture's
  // own binding.
  EXPECT_EQ(target->GetBinding()->GetSlot(0), &target->GetTexture()->m_binding);

  EXPECT_NE(colour->m_targetView.get(), nullptr);
  EXPECT_NE(target->GetDepthSurface()->m_depthView.get(), nullptr);
  EXPECT_NE(target->GetTexture()->m_binding.view.get(), nullptr) << "readable as a texture";
}

TEST_F(RenderTextureTest, ANoSizeOrAFailedDeviceObjectMakesNoPartialTargetAndKeepsNothing) {
  EXPECT_EQ(orgl::CRenderTexture::Create(device, 0), nullptr);
  // A null device is refused before it is used to create anything.
  EXPECT_EQ(orgl::CRenderTexture::Create(nullptr, 190), nullptr);
  talv::testing::ForEachFailedGpuCreation([&] {
    // The old target is dropped first so that a repeated call does not lose its reference.
    Drop(target);
    target = orgl::CRenderTexture::Create(device, 64);
  },
                                          [&](u64 k) {
                                            // Views the device may do without leave a whole target.
                                            const bool whole = !target || (target->GetColourSurface()->m_targetView &&
                                                                           target->GetDepthSurface()->m_depthView);
                                            // Null passes too, as a failed Create returns no
                                            // target.
                                            EXPECT_TRUE(whole) << "creation " << k;
                                            Drop(target);
                                          });
}

}  // namespace
