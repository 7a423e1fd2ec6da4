// The battle session's load calls: the connection of a running battle to the
// HUD (the battle event system of game modes 1-3 answers the HUD while it
// exists), the texts, action cameras, loading bar, HUD lists, person
// pictures, music, stage variant, area map and custom portraits.
#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "game/session/adapters/battle.h"
#include "game/session/adapters/event.h"
#include "game/session/adapters/hud.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/adapters/online_battle.h"
#include "game/session/adapters/stage_battle.h"
#include "game/session/sequence_queue.h"
#include "app/memory_blocks.h"
#include "engine/collision/collision_bodies.h"
#include "engine/effect/effect_test_support.h"
#include "game/battle/battle_world.h"
#include "game/effect/effect_services.h"
#include "game/event/field/field_points.h"
#include "game/event/scene/event_stage_loader.h"
#include "game/online/net_battle.h"
#include "game/stage/stage_kind_services.h"
#include "game/audio/bgm_player.h"
#include "game/battle/character.h"
#include "game/battle/character_spatial_index.h"
#include "game/battle/projectile.h"
#include "game/battle/unit_manager.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_load_host.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_fakes.h"
#include "game/battle/rules/stage_result.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_files.h"
#include "game/data/text_bank.h"
#include "game/battle/state/battle_state.h"
#include "game/hud/hud_services.h"
#include "game/render/action_camera.h"
#include "game/data/campaign_services.h"
#include "game/data/suspend_data.h"
#include "game/data/world_state.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_map_slot_test_support.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/menu/menu_role_fakes.h"
#include "game/menu/menu_services.h"
#include "game/menu/viewer/chara_portrait_renderer.h"
#include "game/ui/ui_services.h"
#include "game/ui/parts/loading_screen.h"
#include "tools/fixtures/area_map_file.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/ui_sheets.h"

namespace battle_session_load_test {
namespace {

TEST(BattleLoadHost, ConnectsTheEventSystemToTheHudWhileItExists) {
  IBattleLoadHost* host = &CBattleSession::Program();
  IHudBattle* const saved = g_HudServices.battle;
  g_HudServices.battle = nullptr;
  host->ConnectBattle(nullptr);
  EXPECT_EQ(g_HudServices.battle, nullptr) << "no event system: nothing to read";

  CGameDataTestEnvironment env;
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  const std::vector<u8> file = ::test::BuildEventFixture({{}});
  const std::span<const u8> files[] = {file};
  ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
  host->ConnectBattle(nullptr);
  IHudBattle* battle = g_HudServices.battle;
  ASSERT_NE(battle, nullptr);
  EXPECT_TRUE(battle->HasEventSystem());
  EXPECT_FALSE(battle->IsPhaseActive()) << "no outcome yet";
  f32 timer = -5.0f, limit = -5.0f;
  ASSERT_NE(g_pBattleEventHudState, nullptr) << "the system makes its HUD state";
  g_pBattleEventHudState->Data().timers[0] = {42.0f, 60.0f, 1, 0, 0};
  ASSERT_TRUE(battle->GetFirstTimer(&timer, &limit));
  EXPECT_EQ(timer, 42.0f);
  EXPECT_EQ(limit, 60.0f);

  // The result clock stands at 0 until the result is set and then counts
  // the real step; the world's event scene (flag 0x400) suppresses the HUD.
  const SBattleGlobals savedGlobals = g_BattleGlobals;
  g_BattleGlobals.result = kBattleResultUndecided;
  UpdateBattleRules(0.5f, 1.0f, 0);
  EXPECT_EQ(battle->GetResultClock(), 0.0f);
  SetBattleResult(0);
  UpdateBattleRules(0.5f, 0.2f, 0);
  UpdateBattleRules(0.25f, 0.2f, 0);
  EXPECT_FLOAT_EQ(battle->GetResultClock(), 0.75f) << "the real step, not the slowed one";
  g_BattleGlobals = savedGlobals;
  CBattleWorld* const savedWorld = g_pBattleWorld;
  g_pBattleWorld = nullptr;
  EXPECT_FALSE(battle->IsHudSuppressed());
  CBattleWorld world;
  g_pBattleWorld = &world;
  EXPECT_FALSE(battle->IsHudSuppressed());
  world.m_flags = kWorldFlagEvent;
  EXPECT_TRUE(battle->IsHudSuppressed());
  g_pBattleWorld = savedWorld;

  host->DisconnectBattle();
  EXPECT_EQ(g_HudServices.battle, nullptr);
  CBattleEventSystem::Destroy();
  g_HudServices.battle = saved;
}

// The battle's text banks come from the game data's files and are given
// back at the teardown; a missing file fails the load.
TEST(BattleLoadHost, TheBattlesTextBanksAreReadSetUpAndGivenBack) {
  IBattleLoadHost* host = &CBattleSession::Program();
  CGameDataTestEnvironment env;
  const u64 used = env.mainHeap.GetUsedSize();
  EXPECT_FALSE(host->LoadTextBank(5)) << "no file yet";
  AddMinimalGameData(env.source);
  ASSERT_TRUE(host->LoadTextBank(5));
  ASSERT_TRUE(host->LoadTextBank(10));
  EXPECT_TRUE(g_BattleNoticeBank.IsBound());
  EXPECT_TRUE(g_WordTextBank.IsBound());
  EXPECT_FALSE(host->LoadTextBank(kTextBankCount)) << "past the list";
  host->UnloadTextBank(5);
  host->UnloadTextBank(10);
  host->UnloadTextBank(10);  // a second release changes nothing
  EXPECT_FALSE(g_BattleNoticeBank.IsBound());
  EXPECT_FALSE(g_WordTextBank.IsBound());
  EXPECT_EQ(env.mainHeap.GetUsedSize(), used);
}

TEST(BattleLoadHost, PutsTheHudsUnitsAndSpeakersInWhileTheBattleRunsAndTakesOnlyItsOwnOut) {
  IBattleLoadHost* host = &CBattleSession::Program();
  IHudUnits* const savedUnits = g_HudServices.units;
  IHudSpeakers* const savedSpeakers = g_HudServices.speakers;
  host->ConnectBattle(nullptr);
  EXPECT_NE(g_HudServices.units, nullptr);
  EXPECT_NE(g_HudServices.speakers, nullptr);
  host->DisconnectBattle();
  EXPECT_EQ(g_HudServices.units, nullptr);
  EXPECT_EQ(g_HudServices.speakers, nullptr);
  // Another owner's objects stay.
  IHudUnits* const other = reinterpret_cast<IHudUnits*>(&host);
  g_HudServices.units = other;
  host->DisconnectBattle();
  EXPECT_EQ(g_HudServices.units, other);
  g_HudServices.units = savedUnits;
  g_HudServices.speakers = savedSpeakers;
}

// The load makes both players' action cameras, which then run a cut-in on
// the battle's frame step; the view parts' release ends and frees them, and
// their light sets and parameter objects go back to the main heap.
// The battle's collision world is the session's: its make puts the world in
// the collision slots the characters' proxies read, one at a time, and its
// destroy takes it out and gives every block back; a world the session did
// not make is not its to take.
TEST(BattleLoadHost, TheCollisionWorldIsInItsSlotsFromTheSessionsMakeToItsDestroy) {
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const u32 blocksBefore = g_MainHeap.CountUsedBlocks();
  ASSERT_EQ(orgl::g_pCollisionBodyTable, nullptr);
  ASSERT_TRUE(host->CreateCollisionWorld());
  orgl::CCollisionBodyTable* const table = orgl::g_pCollisionBodyTable;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(orgl::g_pCollisionWorldHolder, table->m_holder);
  EXPECT_NE(table->m_holder->m_world, nullptr);
  EXPECT_GT(g_MainHeap.CountUsedBlocks(), blocksBefore) << "on the main heap";
  EXPECT_FALSE(host->CreateCollisionWorld()) << "one at a time";
  EXPECT_EQ(orgl::g_pCollisionBodyTable, table);
  host->DestroyCollisionWorld();
  EXPECT_EQ(orgl::g_pCollisionBodyTable, nullptr);
  EXPECT_EQ(orgl::g_pCollisionWorldHolder, nullptr);
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore);
  host->DestroyCollisionWorld();  // nothing left

  orgl::SCollisionBodiesParams params;
  params.allocator = &g_MainHeap;
  ASSERT_TRUE(orgl::CreateCollisionBodies(params));
  EXPECT_FALSE(host->CreateCollisionWorld()) << "the slots hold another's world";
  host->DestroyCollisionWorld();
  EXPECT_NE(orgl::g_pCollisionBodyTable, nullptr) << "not the session's to take";
  orgl::DestroyCollisionBodyTable();
  ReleaseMemory();
}

// The battle's field points are the session's: its set-up puts the list in
// the slot the field events read, a second set-up refills the same list,
// and its teardown takes it out and gives every block back.
TEST(BattleLoadHost, TheFieldPointsAreInTheirSlotFromTheSessionsSetUpToItsTeardown) {
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const u32 blocksBefore = g_MainHeap.CountUsedBlocks();
  ASSERT_EQ(g_pFieldPointList, nullptr);
  const std::array<u8, 8> record = {10, 0, 20, 0, 0, 0, 3, 1};
  const std::vector<std::array<u8, 8>> two = {record, record};
  ASSERT_TRUE(host->SetupFieldPoints(two, false));
  CFieldPointList* const list = g_pFieldPointList;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 2u);
  EXPECT_GT(g_MainHeap.CountUsedBlocks(), blocksBefore) << "on the main heap";
  ASSERT_TRUE(host->SetupFieldPoints(std::span(two).first(1), false));
  EXPECT_EQ(g_pFieldPointList, list) << "the same list, refilled";
  EXPECT_EQ(list->GetCount(), 1u);
  host->DestroyFieldPoints();
  EXPECT_EQ(g_pFieldPointList, nullptr);
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore);
  host->DestroyFieldPoints();  // nothing left
  ReleaseMemory();
}

// With the program's event services the sequence state's keep-point-state
// byte decides: set, the session's points take their site records' enabled
// bit; clear, their own enabled bytes.
TEST(BattleLoadHost, TheSessionsFieldPointsFollowTheSiteRecordsWhileTheSequenceKeepsThem) {
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const S_EVENT_SERVICES savedServices = g_EventServices;
  const S_SEQUENCE_STATE savedSequence = g_SequenceState;
  const S_WORLD_SITE savedSites[2] = {*g_WorldStateData.GetSite(3), *g_WorldStateData.GetSite(4)};
  g_EventServices = adapters::EventServices();
  // Site 3's point is enabled by its byte, site 4's by its site record.
  const std::vector<std::array<u8, 8>> records = {{10, 0, 20, 0, 0, 0, 3, 1}, {30, 0, 40, 0, 0, 0, 4, 0}};
  struct Case {
    u8 keep;
    bool first, second;
  };
  for (const Case c : {Case{0, true, false}, Case{1, false, true}}) {
    g_WorldStateData.GetSite(3)->byte0 = 0;
    g_WorldStateData.GetSite(4)->byte0 = 1;
    g_SequenceState.keepPointState = c.keep;
    ASSERT_TRUE(host->SetupFieldPoints(records, false));
    ASSERT_EQ(g_pFieldPointList->GetCount(), 2u);
    EXPECT_EQ((g_pFieldPointList->GetPoint(0)->flags & FieldPoint::kEnabled) != 0, c.first) << int{c.keep};
    EXPECT_EQ((g_pFieldPointList->GetPoint(1)->flags & FieldPoint::kEnabled) != 0, c.second) << int{c.keep};
    EXPECT_EQ(g_WorldStateData.GetSite(3)->byte0 & 1, c.first ? 1 : 0) << "the point writes its state back";
  }
  host->DestroyFieldPoints();
  *g_WorldStateData.GetSite(3) = savedSites[0];
  *g_WorldStateData.GetSite(4) = savedSites[1];
  g_SequenceState = savedSequence;
  g_EventServices = savedServices;
  ReleaseMemory();
}

// The battle's stage map is the session's the same way: made once into the
// slot the stage reads, taken out and freed by its destroy; a map another
// put there is not the session's to take.
TEST(BattleLoadHost, TheStageMapIsInItsSlotFromTheSessionsMakeToItsDestroy) {
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const u32 blocksBefore = g_MainHeap.CountUsedBlocks();
  ASSERT_EQ(CStageMap::Get(), nullptr);
  CStageMap* const map = host->CreateStageMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(CStageMap::Get(), map);
  EXPECT_EQ(host->CreateStageMap(), map) << "made once";
  EXPECT_GT(g_MainHeap.CountUsedBlocks(), blocksBefore) << "on the main heap";
  host->DestroyStageMap(map);
  EXPECT_EQ(CStageMap::Get(), nullptr);
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore);
  host->DestroyStageMap(nullptr);  // nothing left

  CStageMap* const other = CreateSlotStageMap(&g_MainHeap);
  ASSERT_NE(other, nullptr);
  host->DestroyStageMap(other);
  EXPECT_EQ(CStageMap::Get(), other) << "not the session's to take";
  DestroySlotStageMap(&g_MainHeap);
  ReleaseMemory();
}

// The world and its three parts are in their slots from the session's make
// (before the world's set-up) to its free (after the teardown); whichever
// scene asks, one world: a second make keeps it.
TEST(BattleLoadHost, TheWorldAndItsPartsAreInTheirSlotsFromTheSessionsMakeToItsFree) {
  CBattleSession& session = CBattleSession::Program();
  orgl::test::CTestHeap heap(u64{32} << 20);
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  ASSERT_EQ(g_pBattleWorld, nullptr);
  ASSERT_TRUE(session.MakeWorld({heap.Get(), nullptr, 0, 0, 0}));
  CBattleWorld* const world = g_pBattleWorld;
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(g_pProjectileManager, world->m_projectileManager);
  EXPECT_EQ(g_pUnitManager, world->m_unitManager);
  EXPECT_EQ(g_pCharacterSpatialIndex, world->m_spatialIndex);
  EXPECT_EQ(g_pUnitManager->GetCapacity(), 345u) << "set up in the slot";
  EXPECT_NE(world->GetWorldCharacter(), nullptr);
  EXPECT_TRUE(session.MakeWorld({heap.Get(), nullptr, 1, 0, 0}));
  EXPECT_EQ(g_pBattleWorld, world) << "one world: kept";
  session.FreeWorld();
  EXPECT_EQ(g_pBattleWorld, nullptr);
  EXPECT_EQ(g_pProjectileManager, nullptr);
  EXPECT_EQ(g_pUnitManager, nullptr);
  EXPECT_EQ(g_pCharacterSpatialIndex, nullptr);
  EXPECT_EQ(heap.Used(), before);
  session.FreeWorld();  // nothing left
  EXPECT_FALSE(session.MakeWorld({nullptr, nullptr, 0, 0, 0})) << "no heap";
  EXPECT_EQ(g_pBattleWorld, nullptr);
}

// An event scene's own stage asks the event role for its map: the session
// makes it on the scene's heap and holds it in the stage map's slot until
// the scene's builder frees it.
TEST(BattleLoadHost, AnEventStagesMapIsTheSessionsInItsSlotUntilTheSceneFreesIt) {
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const S_EVENT_SERVICES saved = g_EventServices;
  g_EventServices = adapters::EventServices();
  IGameDataFileSource* const savedSource = GetGameDataFileSource();
  orgl::IMemoryAllocator* const savedHeap = GetGameDataMainHeap();
  SetGameDataFileSource(savedSource, &g_MainHeap);
  const u32 blocksBefore = g_MainHeap.CountUsedBlocks();
  CEventStageBuilder road;
  CStageMap* const map = road.CreateStageMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(CStageMap::Get(), map);
  EXPECT_EQ(road.GetStageMap(), map);
  EXPECT_EQ(CBattleSession::Program().MakeEventStageMap(&g_MainHeap), map) << "one map at a time: kept";
  EXPECT_GT(g_MainHeap.CountUsedBlocks(), blocksBefore) << "on the game's main heap";
  road.DestroyStageMap();
  EXPECT_EQ(CStageMap::Get(), nullptr);
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore);
  g_EventServices = {};
  EXPECT_EQ(road.CreateStageMap(), nullptr) << "no battle role: no map";
  road.DestroyStageMap();
  g_EventServices = saved;
  SetGameDataFileSource(savedSource, savedHeap);
  ReleaseMemory();
}

TEST(BattleLoadHost, MakesBothActionCamerasAndFreesThemWithTheViewParts) {
  IBattleLoadHost* host = &CBattleSession::Program();
  CBattleMain* const saved = g_pBattleMain;
  CBattleMain main;
  g_pBattleMain = &main;
  host->DetachViewParts();  // none yet
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const u32 blocksBefore = g_MainHeap.CountUsedBlocks();
  ASSERT_TRUE(host->SetupActionCamera(0));
  ASSERT_TRUE(host->SetupActionCamera(1));
  // Each camera's light set and scene parameter object.
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore + 4);
  CActionCamera* const first = main.m_actionCameras[0];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(main.m_actionCameras[1], nullptr);
  EXPECT_NE(first, main.m_actionCameras[1]);
  ASSERT_TRUE(host->SetupActionCamera(0));
  EXPECT_EQ(main.m_actionCameras[0], first) << "a camera the battle holds is kept";

  auto character = std::make_unique<CCharacter>();
  first->Start(character.get(), 0, 0, 0, 0);
  EXPECT_NE(first->GetFlags() & CActionCamera::kStartPending, 0) << "the camera has its services";
  adapters::UpdateActionCameras(1.0f / 60.0f);
  EXPECT_NE(first->GetFlags() & CActionCamera::kRunning, 0);
  EXPECT_GT(first->GetTimeLeft(), 0.0f);

  const u32 blocksShowing = g_MainHeap.CountUsedBlocks();
  host->DetachViewParts();
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksShowing - 4) << "Term gave the light sets and parameter objects back";
  EXPECT_EQ(main.m_actionCameras[0], nullptr);
  EXPECT_EQ(main.m_actionCameras[1], nullptr);
  adapters::UpdateActionCameras(1.0f / 60.0f);  // nothing to step
  EXPECT_EQ(g_MainHeap.CountUsedBlocks(), blocksBefore);
  ReleaseMemory();
  g_pBattleMain = saved;
}

// The load's gauge sections reach the loading screen's bar: a section's
// weight waits while it runs and is done at its end; a reset empties the bar.
TEST(BattleLoadHost, TheLoadsSectionsFillTheLoadingScreensBar) {
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_EQ(g_pLoadingScreen, nullptr);
  host->GaugeReset(100);  // no screen: nothing to fill
  host->GaugeBeginSection(2);
  host->GaugeEndSection();
  CGameDataTestEnvironment env;
  const S_UI_SERVICES saved = g_UiServices;
  g_UiServices.mainHeap = &env.mainHeap;
  ASSERT_TRUE(CLoadingScreen::Create(nullptr));
  CLoadingScreen& screen = *g_pLoadingScreen;
  host->GaugeReset(100);
  EXPECT_EQ(screen.total.load(), 100);
  EXPECT_FALSE(screen.IsFull());
  host->GaugeBeginSection(50);
  EXPECT_EQ(screen.GetPending(), 50);
  EXPECT_EQ(screen.GetDone(), 0);
  host->GaugeEndSection();
  EXPECT_EQ(screen.GetPending(), 0);
  EXPECT_EQ(screen.GetDone(), 50);
  host->GaugeBeginSection(12);
  host->GaugeEndSection();
  EXPECT_EQ(screen.GetDone(), 62);
  host->GaugeReset(0);  // the start and the teardown
  EXPECT_EQ(screen.total.load(), 0);
  EXPECT_EQ(screen.GetDone(), 0);
  EXPECT_TRUE(screen.IsFull()) << "an empty bar holds no state back";
  CLoadingScreen::Destroy(nullptr);
  g_UiServices = saved;
}

// The HUD list's sheets go into the HUD group when no other state holds it
// and are given back with the HUD; a sheet missing from the archives fails.
TEST(BattleLoadHost, TheHudListsSheetsAreTheBattlesOnlyWhenNoOtherStateHoldsTheGroup) {
  IBattleLoadHost* host = &CBattleSession::Program();
  CGameDataTestEnvironment env;
  const S_UI_SERVICES saved = g_UiServices;
  g_UiServices.mainHeap = &env.mainHeap;
  CUiResourceGroup& hud = g_UiResourceGroups[2];
  ASSERT_TRUE(hud.IsEmpty());
  EXPECT_FALSE(host->LoadHudResources(EBattleHudList::kEvent, {}, {})) << "no sheets in the archives";
  EXPECT_TRUE(hud.IsEmpty());
  for (u32 sheet : {17218u, 17220u, 17223u, 7763u, 16326u})
    env.source.Set(sheet, talv::fixtures::WriteSheetFile(1, true));
  struct SCase {
    EBattleHudList list;
    std::vector<u32> held, notHeld;
  };
  const SCase cases[] = {
      {EBattleHudList::kEvent, {17218, 7763}, {17220, 17223}},
      {EBattleHudList::kField, {17218, 17223}, {7763}},
      {EBattleHudList::kScenario, {17218, 17220, 17223, 7763, 16326}, {}},
  };
  for (const SCase& c : cases) {
    ASSERT_TRUE(host->LoadHudResources(c.list, {}, {}));
    for (u32 sheet : c.held) EXPECT_TRUE(hud.HasSheet(sheet)) << sheet;
    for (u32 sheet : c.notHeld) EXPECT_FALSE(hud.HasSheet(sheet)) << sheet;
    host->DestroyBattleHud(nullptr);
    EXPECT_TRUE(hud.IsEmpty());
  }

  ASSERT_TRUE(hud.LoadOne(17220, 1));  // held by another state
  ASSERT_TRUE(host->LoadHudResources(EBattleHudList::kEvent, {}, {}));
  EXPECT_FALSE(hud.HasSheet(17218));
  host->DestroyBattleHud(nullptr);
  EXPECT_TRUE(hud.HasSheet(17220)) << "not the battle's to give back";
  hud.Unload();
  g_UiServices = saved;
}

// The scenario's eight map words name map sheets 7506 + the word taken as a
// byte (2 from 258 on); 255 names none; each sheet comes once.
TEST(BattleLoadHost, TheScenariosMapWordsAddTheirMapSheets) {
  S_SCENARIO_RECORD record{};
  const u16 words[8] = {0, 3, 300, 255, 256, 257, 3, 254};
  std::memcpy(reinterpret_cast<u8*>(&record) + 6, words, sizeof words);
  EXPECT_EQ(CBattleSession::BattleHudSheets(EBattleHudList::kEvent, &record),
            (std::vector<u32>{17218, 7763, 7506, 7509, 7508, 7507, 7760}));
  EXPECT_EQ(CBattleSession::BattleHudSheets(EBattleHudList::kField, nullptr), (std::vector<u32>{17218, 17223}));
}

// The scenario list takes the colour sheets of the first chapter list not
// played through and of the last opened list (once when they are the same),
// and the current sequence's picture; indices past the sheet ranges (lists
// 0-11, categories 0-6) bring none. The other lists take none of them.
TEST(BattleLoadHost, TheScenarioListTakesTheCampaignsColourAndSequenceSheets) {
  struct SCase {
    CBattleSession::SHudListProgress progress;
    std::vector<u32> sheets;
  };
  const std::vector<u32> fixed = {17220, 17223, 7763, 16326};
  auto with = [&fixed](std::vector<u32> head, std::vector<u32> tail) {
    head.insert(head.end(), fixed.begin(), fixed.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const SCase cases[] = {
      {{}, with({17218}, {})},
      {{0, -1, 2}, with({17218, 17580, 17592, 17604}, {17688})},
      {{3, 5, -1}, with({17218, 17583, 17595, 17607}, {17585, 17597, 17609})},
      {{4, 4, 6}, with({17218, 17584, 17596, 17608}, {17692})},
      {{-1, 11, 0}, with({17218}, {17686, 17591, 17603, 17615})},
      {{12, 13, 7}, with({17218}, {})},
  };
  for (const SCase& c : cases) {
    const CBattleSession::SHudListProgress& p = c.progress;
    EXPECT_EQ(CBattleSession::BattleHudSheets(EBattleHudList::kScenario, nullptr, p), c.sheets)
        << p.openList << " " << p.lastOpenedList << " " << p.sequence;
    EXPECT_EQ(CBattleSession::BattleHudSheets(EBattleHudList::kField, nullptr, p), (std::vector<u32>{17218, 17223}));
  }
}

// Each list's title icon: the sequence's, the scenario's or the exploration
// area's picture of icon groups 100-102.
TEST(BattleLoadHost, EachListsTitleIconComesFromItsIconGroup) {
  EXPECT_EQ(CBattleSession::HudListTitleImage(EBattleHudList::kScenario, 2, 150, 0), 17229);
  EXPECT_EQ(CBattleSession::HudListTitleImage(EBattleHudList::kScenario, -1, 150, 0), -1) << "no sequence";
  EXPECT_EQ(CBattleSession::HudListTitleImage(EBattleHudList::kEvent, -1, 12, 0), 17268);
  EXPECT_EQ(CBattleSession::HudListTitleImage(EBattleHudList::kField, -1, 12, 3), 17551);
}

// Each player's own character brings its portrait sheet into the event and
// field lists (once, after the fixed sheets); the player-made character, an
// empty slot and a second slot without a second player bring none. Without
// an appearance record a character reads as portrait index 0.
TEST(BattleLoadHost, EachPlayersCharacterBringsItsPortraitSheet) {
  const SBattleGlobals saved = g_BattleGlobals;
  struct SCase {
    u32 first, second, players;
    std::vector<u32> event;
  };
  const SCase cases[] = {
      {5, kBattleCharaNone, 1, {17218, 7763, 8627}},
      {kBattleCustomChara, 7, 2, {17218, 7763, 8627}},
      {kBattleCustomChara, 7, 1, {17218, 7763}},
      {5, 7, 2, {17218, 7763, 8627}},
      {kBattleCharaNone, kBattleCustomChara, 2, {17218, 7763}},
  };
  for (const SCase& c : cases) {
    g_BattleGlobals.playerCharacterIds[0] = c.first;
    g_BattleGlobals.playerCharacterIds[1] = c.second;
    g_BattleGlobals.playerCount = c.players;
    EXPECT_EQ(CBattleSession::BattleHudSheets(EBattleHudList::kEvent, nullptr), c.event) << c.first << " " << c.second;
    EXPECT_EQ(CBattleSession::BattleHudSheets(EBattleHudList::kScenario, nullptr).size(), 5u) << "none in the scenario list";
  }
  EXPECT_EQ(CBattleSession::PlayerPortraitSheet(68), 8627u);
  EXPECT_EQ(CBattleSession::PlayerPortraitSheet(kBattleCustomChara), 0u);
  EXPECT_EQ(CBattleSession::PlayerPortraitSheet(kBattleCharaNone), 0u);
  g_BattleGlobals = saved;
}

// The event list's portrait and icon requests go into the image bank's
// portrait and icon groups, each picture once; pictures missing from the
// archives are skipped, as is a player's missing portrait sheet; the HUD
// gives the groups back, and a group another state holds is kept.
TEST(BattleLoadHost, ThePersonsPicturesGoIntoThePortraitAndIconGroups) {
  IBattleLoadHost* host = &CBattleSession::Program();
  CGameDataTestEnvironment env;
  const S_UI_SERVICES saved = g_UiServices;
  const SBattleGlobals savedGlobals = g_BattleGlobals;
  g_UiServices.mainHeap = &env.mainHeap;
  g_BattleGlobals.playerCharacterIds[0] = 5;
  g_BattleGlobals.playerCount = 1;
  for (u32 sheet : {17218u, 7763u, 17223u, 16196u, 16200u, 8982u})
    env.source.Set(sheet, talv::fixtures::WriteSheetFile(1, true));
  CUiResourceGroup& hud = g_UiResourceGroups[2];
  CUiResourceGroup& portraits = g_ImageBank.Group(8);
  CUiResourceGroup& icons = g_ImageBank.Group(9);
  ASSERT_TRUE(hud.IsEmpty() && portraits.IsEmpty() && icons.IsEmpty());

  const u32 portraitIds[] = {16196, 16200, 16196, 16201};
  const u32 iconIds[] = {8983, 8982};
  ASSERT_TRUE(host->LoadHudResources(EBattleHudList::kEvent, portraitIds, iconIds))
      << "the missing portrait sheet 8627 and pictures 16201 and 8983 are skipped";
  EXPECT_FALSE(hud.HasSheet(8627));
  EXPECT_TRUE(portraits.HasSheet(16196));
  EXPECT_TRUE(portraits.HasSheet(16200));
  EXPECT_FALSE(portraits.HasSheet(16201));
  EXPECT_TRUE(icons.HasSheet(8982));
  host->DestroyBattleHud(nullptr);
  EXPECT_TRUE(hud.IsEmpty() && portraits.IsEmpty() && icons.IsEmpty());

  env.source.Set(8627, talv::fixtures::WriteSheetFile(1, true));
  const u32 noIcons[] = {8983};
  ASSERT_TRUE(host->LoadHudResources(EBattleHudList::kField, {}, noIcons));
  EXPECT_TRUE(hud.HasSheet(8627)) << "the player's portrait sheet";
  EXPECT_TRUE(portraits.IsEmpty() && icons.IsEmpty()) << "nothing requested is present";
  host->DestroyBattleHud(nullptr);

  ASSERT_TRUE(icons.LoadOne(8982, 1));  // held by another state
  ASSERT_TRUE(host->LoadHudResources(EBattleHudList::kEvent, portraitIds, iconIds));
  host->DestroyBattleHud(nullptr);
  EXPECT_TRUE(icons.HasSheet(8982)) << "not the battle's to give back";
  EXPECT_TRUE(portraits.IsEmpty());
  icons.Unload();
  g_BattleGlobals = savedGlobals;
  g_UiServices = saved;
}

// Without a music player neither remembered track can be resumed and both
// are forgotten; a resume asked for by a load job waits for the main
// thread's sound update.
TEST(BattleLoadHost, TheRememberedTracksResumeOnTheMainThreadOrAreForgotten) {
  ASSERT_EQ(g_pBgmPlayer, nullptr);
  const i32 savedA = g_BattleGlobals.bgmTrackA, savedB = g_BattleGlobals.bgmTrackB;
  g_BattleGlobals.bgmTrackA = 7;
  g_BattleGlobals.bgmTrackB = 9;
  std::thread job([] { CBattleSession::Program().ResumeMusic(7); });
  job.join();
  EXPECT_EQ(g_BattleGlobals.bgmTrackA, 7) << "waits for the main thread";
  EXPECT_TRUE(CBattleSession::ApplyDeferredBattleSound());
  EXPECT_EQ(g_BattleGlobals.bgmTrackA, -1);
  EXPECT_EQ(g_BattleGlobals.bgmTrackB, 9);
  CBattleSession::Program().ResumeMusic(9);
  EXPECT_EQ(g_BattleGlobals.bgmTrackB, -1);
  EXPECT_TRUE(CBattleSession::ApplyDeferredBattleSound());  // nothing left
  g_BattleGlobals.bgmTrackA = savedA;
  g_BattleGlobals.bgmTrackB = savedB;
}

// In game modes 1 and 2 the chosen war's record gives the stage variant and
// the lighting (its byte 110); otherwise both are 0. The stage load and the
// effects' light scale read the one answer.
TEST(BattleLoadHost, TheChosenWarsRecordGivesTheStageVariantAndLighting) {
  CGameDataTestEnvironment env;
  AddCampaignGameData(env.source);
  std::vector<u8>& wars = env.source.Get(7489);
  const u32 at = CWarTable::kWarOffset + 112 * 3 + 110;
  if (wars.size() <= at) wars.resize(at + 1, 0);
  wars[at] = 2;
  ASSERT_TRUE(g_WarTable.Load());
  const u32 savedMode = g_BattleGlobals.gameMode;
  const i32 savedWar = GetStageResultState().war;
  struct SCase {
    u32 mode;
    i32 war;
    u32 expected;
  };
  for (const SCase& c : {SCase{1, 3, 2}, SCase{2, 3, 2}, SCase{0, 3, 0}, SCase{3, 3, 0}, SCase{1, -1, 0},
                         SCase{1, 62, 0}, SCase{1, 4, 0}}) {
    g_BattleGlobals.gameMode = c.mode;
    GetStageResultState().war = c.war;
    EXPECT_EQ(adapters::BattleStageVariant(), c.expected) << c.mode << " " << c.war;
    EXPECT_EQ(CBattleSession::Program().StageVariant(), c.expected) << c.mode << " " << c.war;
    EXPECT_EQ(CBattleSession::Program().LightingByte(), c.expected) << c.mode << " " << c.war;
    EXPECT_EQ(adapters::BattleEffectStage()->GetStageVariant(), c.expected) << c.mode << " " << c.war;
  }
  g_BattleGlobals.gameMode = savedMode;
  GetStageResultState().war = savedWar;
  g_WarTable.Unload();
}

// The battle's player count is the set-up's while a world runs, and the local
// player's slot is 0 or 1, whoever asks: the in-battle host (the effects read
// the same function), the stage objects and the online layer.
TEST(BattleFacts, EveryReaderGetsThePlayerCountAndTheLocalSlotFromOneSource) {
  ASSERT_EQ(g_pBattleWorld, nullptr);
  EXPECT_EQ(adapters::BattlePlayerCount(), 1u) << "no world: one player";
  EXPECT_EQ(CBattleSession::Program().PlayerCount(), 1u);
  CBattleWorld world;
  g_pBattleWorld = &world;
  const u32 savedGlobals = g_BattleGlobals.playerCount;
  for (const u32 players : {1u, 2u}) {
    g_BattleGlobals.playerCount = players;
    EXPECT_EQ(world.PlayerCount(), players);
    EXPECT_EQ(adapters::BattlePlayerCount(), players);
    EXPECT_EQ(CBattleSession::Program().PlayerCount(), players);
  }
  g_BattleGlobals.playerCount = savedGlobals;
  g_pBattleWorld = nullptr;

  const u32 savedLocal = g_BattleGlobals.localPlayer;
  struct SCase {
    u32 word;
    u32 slot;
  };
  for (const SCase& c : {SCase{0, 0}, SCase{1, 1}, SCase{2, 0}, SCase{0xFFFFFFFF, 0}}) {
    g_BattleGlobals.localPlayer = c.word;
    EXPECT_EQ(adapters::LocalPlayerIndex(), c.slot) << c.word;
    EXPECT_EQ(adapters::StageBattle()->GetCurrentPlayerIndex(), c.slot) << c.word;
    EXPECT_EQ(adapters::NetBattle()->GetCurrentPlayer(), c.slot) << c.word;
  }
  g_BattleGlobals.localPlayer = savedLocal;
}

// A goal exploration's set-up makes the area map of its goal row (values 0
// and 1 name the two files) once; other modes, no goal row or missing files
// leave the field without one. While it and the stage map exist the
// exploration goals read both; the battle's end takes it away.
TEST(BattleLoadHost, AGoalExplorationMakesItsGoalRowsAreaMapUntilTheBattleEnds) {
  CGameDataTestEnvironment env;
  std::vector<u8> goals(CGoalTable::kDefinitionOffset, 0);
  constexpr u32 kRow = 2, kMissingRow = 3;
  talv::fixtures::PutAt<u16>(&goals, sizeof(S_GOAL_ROW) * kRow + offsetof(S_GOAL_ROW, values), 1);
  talv::fixtures::PutAt<u16>(&goals, sizeof(S_GOAL_ROW) * kRow + offsetof(S_GOAL_ROW, values) + 2, 4);
  talv::fixtures::PutAt<u16>(&goals, sizeof(S_GOAL_ROW) * kMissingRow + offsetof(S_GOAL_ROW, values), 2);
  env.source.Set(7490, goals);
  talv::fixtures::AreaMapFixture rooms;
  rooms.areas = {{0, 0, 0, 1, 0}, {1, 2, 0, 2, 0}};
  rooms.gates = {{0, 1, 0, 1}, {1, 2, 0, 2}};
  rooms.placements = {{0, 0, 0, 0, 0}, {1, 20000, 0, 0, 1}};
  rooms.links = {{0, 1}};
  env.source.Set(kAreaMapFileA + 1, talv::fixtures::WriteAreaMapFileA(rooms));
  env.source.Set(kAreaMapFileB + 4, talv::fixtures::WriteAreaMapFileB(rooms));
  ASSERT_TRUE(g_GoalTable.Load());
  const u32 savedMode = g_BattleGlobals.gameMode;
  const i32 savedRow = g_SelectionState.selectedRow;
  IExplorationMaps* const savedMaps = g_CampaignServices.exploration;
  g_CampaignServices.exploration = nullptr;
  CTestHeap heap;
  struct SCase {
    const char* name;
    u32 mode;
    i32 row;
  };
  for (const SCase& c : {SCase{"a war's exploration", 1, static_cast<i32>(kRow)}, SCase{"no goal row", 3, -1},
                         SCase{"files missing", 3, static_cast<i32>(kMissingRow)}}) {
    g_BattleGlobals.gameMode = c.mode;
    g_SelectionState.selectedRow = c.row;
    EXPECT_EQ(CBattleSession::Program().CreateExplorationAreaMap(&heap), nullptr) << c.name;
    EXPECT_EQ(g_pAreaMap, nullptr) << c.name;
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << c.name;
  }
  g_BattleGlobals.gameMode = 3;
  g_SelectionState.selectedRow = kRow;
  CAreaMap* map = CBattleSession::Program().CreateExplorationAreaMap(&heap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(g_pAreaMap, map);
  EXPECT_EQ(map->AreaCount(), 2u);
  EXPECT_EQ(map->Gate(0).linked, 1) << "file B's links";
  EXPECT_EQ(CBattleSession::Program().CreateExplorationAreaMap(&heap), map) << "made once";
  EXPECT_EQ(g_CampaignServices.exploration, nullptr) << "not before the stage map";
  ASSERT_NE(CreateSlotStageMap(&heap), nullptr);
  IExplorationMaps* maps = g_CampaignServices.exploration;
  ASSERT_NE(maps, nullptr) << "both maps: the goals read them";
  EXPECT_EQ(maps->GetAreaRegion(2500.0f, 2500.0f), 0);
  EXPECT_EQ(maps->GetAreaRegion(22500.0f, 2500.0f), 1) << "the second room placed further along";
  EXPECT_EQ(maps->GetAreaRegion(15000.0f, 2500.0f), -1) << "between the placed rooms";
  // The battle's end, through the load's own teardown call.
  CBattleSession::Program().ClearExplorationOverlay();
  EXPECT_EQ(g_pAreaMap, nullptr);
  EXPECT_EQ(g_CampaignServices.exploration, nullptr);
  CBattleSession::Program().ClearExplorationOverlay();  // nothing left to take
  DestroySlotStageMap(&heap);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  g_CampaignServices.exploration = savedMaps;
  g_SelectionState.selectedRow = savedRow;
  g_BattleGlobals.gameMode = savedMode;
  g_GoalTable.Unload();
}

// The menus' portrait scene: what each render asked to build, drawn at once.
class CLookRecordingScene final : public IMenuPortraitScene {
 public:
  void* CreateRenderTexture(u32) override { return &textures[made++ % 2]; }
  void ReleaseRenderTexture(void*) override {}
  void* CreateLightSet(const SPortraitLight*, u32, const f32*) override { return this; }
  void ReleaseLightSet(void*) override {}
  bool RequestCharacter(std::span<const u8>) override { return true; }
  void DropCharacterRequests() override { ++dropped; }
  void* CreateVisual(std::span<const u8> descriptor) override {
    looks.emplace_back(descriptor.begin(), descriptor.end());
    return this;
  }
  void PoseVisual(void*, const orgl::CMotionData2*, f32) override {}
  bool GetJointPosition(void*, u32, orgl::S_FLOAT_VECTOR4* out) override {
    *out = {};
    return true;
  }
  bool DrawVisual(void*, void*, const CSceneCamera&, void*) override { return true; }
  void ReleaseVisual(void*) override {}

  std::vector<std::vector<u8>> looks;
  u32 made = 0, dropped = 0;
  int textures[2] = {};
};
CLookRecordingScene* g_lookScene = nullptr;
IMenuPortraitScene* LookScene() { return g_lookScene; }

// Each player slot's portrait is drawn from the look its own unit record
// carries: two players' custom characters show two looks; a record too
// short to hold one draws nothing.
TEST(BattleLoadHost, EachCustomPortraitIsDrawnFromItsPlayersUnitRecord) {
  CLookRecordingScene scene;
  g_lookScene = &scene;
  const SMenuServices saved = g_MenuServices;
  test::UseMenuFakes().scenes.portraitScene = LookScene;
  SForceUnitRecord first{}, second{};
  for (u32 i = 0; i < std::size(first.rosterBlock); ++i) {
    first.rosterBlock[i] = 0x01010101u * (i + 1);
    second.rosterBlock[i] = 0x02020202u * (i + 1);
  }
  const auto bytes = [](const SForceUnitRecord& r) {
    return std::span<const u8>(reinterpret_cast<const u8*>(&r), sizeof r);
  };
  IBattleLoadHost* host = &CBattleSession::Program();
  ASSERT_TRUE(host->InitCustomPortraits());
  EXPECT_NE(host->RenderCustomPortrait(0, bytes(first)), 0u);
  EXPECT_NE(host->RenderCustomPortrait(1, bytes(second)), 0u);
  EXPECT_EQ(host->RenderCustomPortrait(0, bytes(first).first(sizeof first.growth)), 0u);
  ASSERT_EQ(scene.looks.size(), 2u);
  const auto look = [](const SForceUnitRecord& r) {
    const auto* at = reinterpret_cast<const u8*>(r.rosterBlock);
    return std::vector<u8>(at, at + sizeof r.rosterBlock);
  };
  EXPECT_EQ(scene.looks[0], look(first));
  EXPECT_EQ(scene.looks[1], look(second));
  EXPECT_EQ(scene.dropped, 2u) << "each render drops its requests";
  host->ReleaseCustomPortraits();
  g_MenuServices = saved;
  g_lookScene = nullptr;
}

}  // namespace
}  // namespace battle_session_load_test
