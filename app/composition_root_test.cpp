// The post-effect control's slots of the composition root: the loop lends
// from the pool the scene root built, a display-mode change builds it again
// for the new resolution, and the control reads the settings. Also the
// resource requests' custom-character slot and the terrain's height maps.
#include <memory>

#include "app/composition_root.h"
#include "game/session/frame_services.h"
#include "app/pad_input.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/texture.h"
#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_services.h"
#include "game/data/roster_data.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/effect/effect_services.h"
#include "game/effect/post_effect_services.h"
#include "game/render/scene_view.h"
#include "game/data/campaign_services.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_services.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_services.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/render/custom_chara_cache.h"
#include "engine/scene/terrain.h"
#include "tools/fixtures/mhv_file.h"
#include "tools/fixtures/vfrv_file.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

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
  // The scene inputs answer "none" without a renderer or a view.
  IPostEffectSceneInputs* scene = g_PostEffectServices.scene;
  ASSERT_NE(scene, nullptr);
  if (!g_pRenderer) {
    EXPECT_EQ(scene->GetSharedTexture(), nullptr);
  }
  EXPECT_EQ(scene->GetEnvironmentBlock(nullptr), nullptr);
  orgl::S_FLOAT_VECTOR4 light{};
  EXPECT_FALSE(scene->GetLightDirection(nullptr, &light));
  S_SCENE_POST_EFFECT_VALUES values{};
  scene->GetPostEffectValues(nullptr, &values);
  EXPECT_EQ(values.exposure, 1.0f) << "neutral values leave the picture as it is";
  EXPECT_EQ(values.colourScale[0], 1.0f);
  // No pool is built while none exists.
  g_StartupHooks.rebuildDisplayTargets(0);
  EXPECT_EQ(GetRenderTargetPool(), nullptr);
  DisconnectServices();
  EXPECT_EQ(g_PostEffectServices.game, nullptr);
  EXPECT_EQ(g_PostEffectServices.scene, nullptr);
}

// Outside a battle the effects look through the view they are given: its
// main camera and its time of day; a battle's end puts these inputs back.
TEST_F(CompositionRootPostEffectTest, EffectsOutsideABattleTakeTheViewsCameraAndTimeOfDay) {
  IEffectSceneInputs* scene = g_EffectServices.scene;
  ASSERT_NE(scene, nullptr);
  auto view = std::make_unique<CSceneView>();
  view->SetTimeOfDay(17.5f);
  EffectViewInputs in;
  scene->GetViewInputs(view.get(), &in);
  EXPECT_EQ(in.camera, &view->GetCamera(1));
  EXPECT_FLOAT_EQ(in.clock, 17.5f);
  EXPECT_EQ(scene->GetDefaultScene(), nullptr) << "no scene root yet";
  EffectViewInputs none;
  scene->GetViewInputs(nullptr, &none);
  EXPECT_EQ(none.camera, nullptr);
  DisconnectServices();
  EXPECT_EQ(g_EffectServices.scene, nullptr);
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
  EXPECT_EQ(g_MenuServices.shell, nullptr);
}

// Goal progress reaches the battle HUD's notice queue while the HUD exists.
TEST_F(CompositionRootPostEffectTest, GoalProgressReachesTheHudsNoticeQueueWhileItExists) {
  IGoalNoticeQueue* notices = g_CampaignServices.goalNotices;
  ASSERT_NE(notices, nullptr);
  CBattleMain* kept = g_pBattleMain;
  CBattleMain main;
  g_pBattleMain = &main;
  notices->QueueGoalNotice(3, 1);  // no HUD: dropped
  CBattleHud hud;
  CHudNoticeQueue queue;
  hud.noticeQueue = &queue;
  main.m_battleHud = &hud;
  notices->QueueGoalNotice(3, 1);
  ASSERT_EQ(queue.queueCount, 1u);
  EXPECT_EQ(queue.queue[0].kind, CHudNoticeQueue::kGoal);
  EXPECT_EQ(queue.queue[0].a, 3u);
  EXPECT_EQ(queue.queue[0].b, 1u);
  hud.noticeQueue = nullptr;
  main.m_battleHud = nullptr;
  g_pBattleMain = kept;
}

// The battle map's seams: the HUD's map entries and the rules' minimap list
// reach the battle's map while it exists, and nothing happens without one.
TEST_F(CompositionRootPostEffectTest, TheHudAndTheRulesReachTheBattleMapWhileItExists) {
  const SHudServices& h = g_HudServices;
  const SBattleRulesServices& r = g_BattleRulesServices;
  ASSERT_NE(h.mapData, nullptr);
  ASSERT_NE(h.markers, nullptr);
  ASSERT_TRUE(r.eventHud && r.hudPanels && r.frame);

  // A battle of its own: the map shows (no flags, no fade).
  CBattleMain* kept = g_pBattleMain;
  const SBattleGlobals keptGlobals = g_BattleGlobals;
  g_BattleGlobals = SBattleGlobals{};
  g_ScreenFade = CScreenFade{};
  CBattleMain main;
  g_pBattleMain = &main;
  EXPECT_FALSE(r.eventHud->HasMinimap());
  h.markers->AddMapMarker(1.0f, 2.0f, 104, 0);  // no map: dropped
  EXPECT_FALSE(h.markers->IsMapLargeMode());
  EXPECT_FALSE(h.mapData->HasStageMap());  // no stage: the "none" path
  EXPECT_FALSE(h.mapData->HasRouteGrid());

  CBattleSubHud map;
  main.m_subHud = &map;
  EXPECT_TRUE(r.eventHud->HasMinimap());
  h.markers->AddMapMarker(1.0f, 2.0f, 104, 1);
  h.markers->AddMapGrowingPing(3.0f, 4.0f, 0);
  h.markers->AddMapShrinkingPing(5.0f, 6.0f, 0);
  ASSERT_EQ(map.page.markerCount, 1u);
  EXPECT_EQ(map.page.markers[0].colour, 104u);
  EXPECT_EQ(map.page.markers[0].style, 1u);
  EXPECT_EQ(map.page.growingPings[0][1], 4.0f);
  EXPECT_EQ(map.page.shrinkingPings[0][0], 5.0f);
  // The rules' alerts by icon: points grow, cells shrink, officers are
  // markers with the side flag as style.
  r.eventHud->AddMinimapEntry(1, 9, 7.0f, 8.0f, 0);
  r.eventHud->AddMinimapEntry(2, 103, 9.0f, 10.0f, 0);
  r.eventHud->AddMinimapEntry(0, 105, 11.0f, 12.0f, 1);
  EXPECT_EQ(map.page.growingPingCount, 2u);
  EXPECT_EQ(map.page.shrinkingPingCount, 2u);
  ASSERT_EQ(map.page.markerCount, 2u);
  EXPECT_EQ(map.page.markers[1].colour, 105u);
  EXPECT_EQ(map.page.markers[1].style, 1u);

  h.markers->EnterMapLargeMode();
  EXPECT_TRUE(h.markers->IsMapLargeMode());
  h.markers->SetMapRect(100.0f, 200.0f, 500.0f, 400.0f);
  EXPECT_EQ(map.mapRect[2], 600.0f);
  EXPECT_EQ(map.mapRect[3], 600.0f);
  EXPECT_FLOAT_EQ(map.mapScale, 500.0f / 10.0f / 5000.0f);
  h.markers->LeaveMapLargeMode();
  EXPECT_FALSE(h.markers->IsMapLargeMode());
  ASSERT_NE(h.markers, nullptr);
  h.markers->SetForceRoute(2, 1000.0f, 2000.0f, 3000.0f, 4000.0f);  // the mission panel's route
  EXPECT_EQ(map.routeStart[2][1], 2000.0f);
  EXPECT_EQ(map.routeGoal[2][0], 3000.0f);
  map.layoutDirty = 0;
  r.eventHud->ShowHudPage(1);
  EXPECT_EQ(map.layoutDirty, 1u);  // laid out again for the new sub-map

  main.m_subHud = nullptr;
  g_pBattleMain = kept;
  g_BattleGlobals = keptGlobals;
}

// What the field command page reads of the battle's map and HUD state: the
// map's cell test, the route word and label entries of the event HUD state,
// the field's flag and current-player words of the battle flags.
TEST_F(CompositionRootPostEffectTest, TheFieldMenusReadTheMapTheHudStateAndTheBattleFlags) {
  CBattleMain* kept = g_pBattleMain;
  const SBattleGlobals keptGlobals = g_BattleGlobals;
  CBattleMain main;
  g_pBattleMain = &main;
  EXPECT_EQ(menu::BattleMap(), nullptr);
  CBattleSubHud map;
  main.m_subHud = &map;
  IMenuBattleMap* menuMap = menu::BattleMap();
  ASSERT_NE(menuMap, nullptr);
  // The game data holds no map table: a map without a record has every cell.
  EXPECT_TRUE(menuMap->TestIconFlag(3, 0));
  EXPECT_TRUE(menuMap->TestIconFlag(15, 11));
  EXPECT_FALSE(menuMap->TestIconFlag(3, 12));
  EXPECT_FALSE(menuMap->TestIconFlag(3, -1));

  EXPECT_EQ(menuMap->GetRouteWord(), 0u) << "no HUD state";
  menuMap->RaiseRouteWordBits(4);  // dropped
  u32 labels[kMenuMapLabels] = {};
  menuMap->GetLabelEntries(labels);
  EXPECT_EQ(labels[0], PackMapLabel(0xFFFF, 0));
  CTestHeap heap;
  ASSERT_TRUE(::test::InstallBattleEventHudState(&heap));
  g_pBattleEventHudState->Data().hudFlags = 0x10;
  g_pBattleEventHudState->Data().idPairs[1] = SHudIdPair{0, 42};
  g_pBattleEventHudState->Data().idPairs[2] = SHudIdPair{1, 7};
  menuMap->RaiseRouteWordBits(4);
  EXPECT_EQ(menuMap->GetRouteWord(), 0x14u);
  EXPECT_EQ(g_pBattleEventHudState->Data().hudFlags & kEventHudLeaderSwitch, kEventHudLeaderSwitch);
  menuMap->GetLabelEntries(labels);
  EXPECT_EQ(labels[0], PackMapLabel(0xFFFF, 0));
  EXPECT_EQ(labels[1], PackMapLabel(0, 42));
  EXPECT_EQ(labels[2], PackMapLabel(1, 7));
  ::test::RemoveBattleEventHudState();

  CTestHeap officers;
  g_pOfficerTable = CreateOfficerTable(&officers);
  ASSERT_NE(g_pOfficerTable, nullptr);
  IMenuBattle* battle = menu::Battle();
  ASSERT_NE(battle, nullptr);
  g_BattleGlobals.flags = eBF_SPLIT_VIEW | eBF_ONLINE | eBF_FORCE_EVENT;
  g_BattleGlobals.localPlayer = 1;
  EXPECT_EQ(battle->GetFieldFlagWord(), 12u);
  EXPECT_EQ(battle->GetCurrentPlayerWord(), 1u);
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = nullptr;

  main.m_subHud = nullptr;
  g_pBattleMain = kept;
  g_BattleGlobals = keptGlobals;
}

}  // namespace
}  // namespace talv::testing
