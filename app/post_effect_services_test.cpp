// The post-effect control's ties to the frame: the pool the scene root
// builds is what the loop lends from, and goes with the device.
#include "app/frame_services.h"
#include "app/post_effect_services.h"
#include "app/settings.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "game/effect/post_effect_services.h"
#include "game/effect/render_target_pool.h"

namespace talv::testing {
namespace {

class PostEffectServicesTest : public GfxTest {
 protected:
  void ReleaseObjects() override { RemovePostEffectServices(); }
};

TEST_F(PostEffectServicesTest, TheLoopLendsFromThePoolTheSceneRootBuilds) {
  InstallPostEffectServices();
  ASSERT_NE(g_PostEffectServices.game, nullptr);
  EXPECT_EQ(g_PostEffectServices.game->GetRenderWidth(), GetResolutionWidth());
  EXPECT_EQ(g_PostEffectServices.game->GetConfigValue(eCONFIG_LIGHT_SHAFT), GetConfigValue(eCONFIG_LIGHT_SHAFT));
  EXPECT_EQ(g_FrameServices.targetPool, nullptr);
  CRenderTargetPool* pool = RecreateRenderTargetPool(device, 64, 32);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(g_FrameServices.targetPool, pool);
  FlowRenderTarget letterbox = g_FrameServices.targetPool->Acquire(38);
  ASSERT_NE(letterbox, nullptr);
  EXPECT_EQ(static_cast<orgl::CDX11Texture*>(letterbox)->m_binding.width, 64u);
  EXPECT_EQ(g_FrameServices.targetPool->Acquire(38), nullptr);
  g_FrameServices.targetPool->Release(letterbox);
  // A new size replaces the pool; removal destroys it with its targets.
  CRenderTargetPool* smaller = RecreateRenderTargetPool(device, 32, 16);
  EXPECT_EQ(g_FrameServices.targetPool, smaller);
  RemovePostEffectServices();
  EXPECT_EQ(g_FrameServices.targetPool, nullptr);
  EXPECT_EQ(GetRenderTargetPool(), nullptr);
  EXPECT_EQ(g_PostEffectServices.game, nullptr);
}

}  // namespace
}  // namespace talv::testing
