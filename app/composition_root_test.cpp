// The post-effect control's slots of the composition root: the loop lends
// from the pool the scene root built, a display-mode change builds it again
// for the new resolution, and the control reads the settings. Also the
// resource requests' custom-character slot and the terrain's height maps.
#include "app/composition_root.h"
#include "app/frame_services.h"
#include "app/pad_input.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_services.h"
#include "game/data/roster_data.h"
#include "game/effect/post_effect_services.h"
#include "game/menu/menu_services.h"
#include "game/render/render_target_pool.h"
#include "game/render/custom_chara_cache.h"
#include "engine/scene/terrain.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/vfrv_file.h"

namespace talv::testing {
namespace {

class CompositionRootPostEffectTest : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    SetConfigValue(eCONFIG_RESOLUTION, 0);  // 640 x 360
    ConnectServices();
  }
  void ReleaseObjects() override {
    DisconnectServices();
    DestroyRenderTargetPool();
  }
};

TEST_F(CompositionRootPostEffectTest, TheLoopLendsFromThePoolTheSceneRootBuilt) {
  IRenderTargetPool* slot = g_FrameServices.targetPool;
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Acquire(38), nullptr);  // no pool yet
  slot->Release(nullptr);
  ASSERT_NE(RecreateRenderTargetPool(device, 64, 32), nullptr);
  FlowRenderTarget letterbox = slot->Acquire(38);
  ASSERT_NE(letterbox, nullptr);
  EXPECT_EQ(static_cast<orgl::CDX11Texture*>(letterbox)->m_binding.width, 64u);
  EXPECT_EQ(slot->Acquire(38), nullptr);
  slot->Release(letterbox);
  EXPECT_EQ(slot->Acquire(38), letterbox);
  slot->Release(letterbox);

  // A display-mode change builds the pool again for the new resolution.
  ASSERT_NE(g_StartupHooks.rebuildDisplayTargets, nullptr);
  g_StartupHooks.rebuildDisplayTargets(0);
  FlowRenderTarget rebuilt = slot->Acquire(38);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(static_cast<orgl::CDX11Texture*>(rebuilt)->m_binding.width, 640u);
  EXPECT_EQ(static_cast<orgl::CDX11Texture*>(rebuilt)->m_binding.height, GetRenderHeight());
  slot->Release(rebuilt);
}

TEST_F(CompositionRootPostEffectTest, ThePostEffectControlReadsTheSettings) {
  IPostEffectGameInputs* game = g_PostEffectServices.game;
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetRenderWidth(), 640u);
  EXPECT_EQ(game->GetRenderHeight(), GetRenderHeight());
  SetConfigValue(eCONFIG_LIGHT_SHAFT, 1);
  EXPECT_EQ(game->GetConfigValue(kSettingLightShaft), 1u);
  EXPECT_EQ(game->GetSceneFlags(), 0u);
  // No pool is built while none exists.
  g_StartupHooks.rebuildDisplayTargets(0);
  EXPECT_EQ(GetRenderTargetPool(), nullptr);
  DisconnectServices();
  EXPECT_EQ(g_PostEffectServices.game, nullptr);
}

// An appearance's design goes to the custom characters' cache, keyed by its record.
TEST_F(CompositionRootPostEffectTest, AppearanceDesignsGoToTheCustomCharaCache) {
  ICustomCharaResources* custom = g_ResourceServices.customChara;
  ASSERT_NE(custom, nullptr);
  CCharaLookRecord record{};
  record.bytes[66] = 5;
  record.bytes[70] = 1;
  EXPECT_TRUE(custom->IsAppearanceLoaded(5, 1, &record)) << "nothing asked";
  CTestHeap heap;  // the game's main heap is not made here
  ASSERT_NE(GetCustomCharaResourceCache(&heap), nullptr);
  custom->RequestAppearance(&record);
  EXPECT_FALSE(custom->IsAppearanceLoaded(5, 1, &record)) << "not loaded yet";
  custom->ReleaseAppearance(&record);
  EXPECT_TRUE(custom->IsAppearanceLoaded(5, 1, &record)) << "released";
  DestroyCustomCharaResourceCache();
  DisconnectServices();
  EXPECT_EQ(g_ResourceServices.customChara, nullptr);
}

// Terrain files of stages carry their collision height map: the root installs its reader.
TEST_F(CompositionRootPostEffectTest, TerrainFilesReadTheirHeightMap) {
  fixtures::VfrvFile file = fixtures::VfrvQuadtree(2, 32.0f);
  fixtures::MhvGrid grid;
  grid.heights.assign(4, 1.0f);
  file.blocks[3] = fixtures::WriteMhvFile(grid);
  const std::vector<u8> bytes = fixtures::WriteVfrvFile(file);
  orgl::CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(bytes.data(), 0, bytes.size()));
  orgl::CBlendMapTerrain* terrain =
      orgl::CBlendMapTerrain::CreateBlendMapTerrain(&stream, device, nullptr, nullptr, nullptr);
  ASSERT_NE(terrain, nullptr);
  EXPECT_NE(terrain->GetCollision(), nullptr);
  orgl::ReleaseResourceRef(terrain);
  DisconnectServices();
  EXPECT_EQ(orgl::g_CreateTerrainCollisionHook, nullptr);
}

TEST_F(CompositionRootPostEffectTest, TheMenusReadTheDecideButtonSetting) {
  const u32 kept = DecideButtonMask;
  DecideButtonMask = kButtonCircle;
  EXPECT_EQ(menu::DecideButtonMask(), kButtonCircle);
  EXPECT_EQ(menu::CancelButtonMask(), kButtonCross);
  DecideButtonMask = kept;
  DisconnectServices();
  EXPECT_EQ(g_MenuServices.decideButtonMask, nullptr);
}

}  // namespace
}  // namespace talv::testing
