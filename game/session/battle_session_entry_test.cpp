// The battle-entry sequence's calls over the real war-map road (with a
// recording scene and effects), the real selection pages and icon layer,
// the resource manager's capture and the stage-result state's words.
#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/session/states/state_support.h"
#include "engine/scene/shadow_mapper.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_data.h"
#include "game/data/fake_file_source.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/war_notices.h"
#include "game/data/war_records.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/suspend_data.h"
#include "game/menu/battleentry/title_banner.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_services.h"
#include "game/render/map_icon_layer.h"
#include "game/render/map_renderer.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer_test_support.h"
#include "game/render/warmap/map_environment_presets.h"
#include "game/render/warmap/map_view.h"
#include "game/render/warmap/render_task.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_test_support.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

using EntryMapCalls = std::vector<std::string>;

// File id under which BattleEntryCalls stores its place records. It has to be in the source before
// g_MapPointTable loads.
constexpr u32 kMapPlaceFile = 7493;

// Whole-string match, so "scene Update" does not match a longer entry such as "scene UpdateX". The
// order and the number of calls are not looked at.
bool HasMapCall(const EntryMapCalls& calls, const std::string& call) {
  for (const std::string& c : calls)
    if (c == call) return true;
  return false;
}

// Every picture file the Load may read: any war's with free selection.
template <class Source>
void AddEntryPictures(Source& source) {
  // Free selection gives the widest banner list, 14 files against 2 for one war, so a single call
  // covers whatever war a test loads later.
  const CBattleSession::SEntryPictureFiles f = CBattleSession::EntryPictureFiles(0, true);
  for (const std::vector<u32>* list : {&f.hud, &f.mapIcons, &f.common, &f.banners})
    for (u32 id : *list) source.Set(id, talv::fixtures::WriteSheetFile(1, true));
}

// Runs the session on the shader fixture's graphics device, which the map needs; BattleEntryCalls
// has no device, and there the same Load gives no map.
class BattleEntryMapRoad : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // set-up would go on with a half-made device.
    if (HasFatalFailure()) return;
    // The presets are zero bytes of the full file size. A test that needs light, such as a shadow
    // test, has to set the sun itself.
    env.source.Set(kMapPresetFile, std::vector<u8>(kMapPresetFileSize, 0));
    env.source.Set(kMapRequiredFile, std::vector<u8>(16, 1));
    AddEntryPictures(env.source);
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap;  // the picture groups' records
    // The session is the program's one shared object, not a fresh one for each test, so whatever a
    // test loads has to be left again before the next one starts.
    host = &CBattleSession::Program();
  }
  // Leave runs here even when the test has already left, so a second Leave must do nothing
  // harmful. The heap is counted after it, and the services are cleared last.
  void ReleaseMore() override {
    host->LeaveEntryScreen();
    EXPECT_EQ(g_pMapRenderer, nullptr);
    EXPECT_EQ(uiHeap.CountUsedBlocks(), 0u) << "the picture groups were given back";
    g_UiServices = S_UI_SERVICES{};
  }

  CGameDataTestEnvironment env;
  CTestHeap uiHeap;
  // Declared before the fakes, which take its address. Members are destroyed in reverse order, so
  // the log outlives the fakes that write to it.
  test::SMapCallLog log;
  test::SMapFakeScope fakes{&log};
  IBattleEntryHost* host = nullptr;
};

TEST_F(BattleEntryMapRoad, TheMapLoadsRunsDrawsAndIsGoneAfterLeave) {
  // The fake configuration holds only the address of this grid, so the grid has to stay in scope
  // for as long as the map is loaded.
  const CMapBlockGrid ground = test::MapGroundUnderTheStartCamera();
  test::g_mapFakeConfig.grid0 = &ground;
  ASSERT_TRUE(host->LoadEntryScreen(IBattleEntryHost::kNone, false));
  ASSERT_TRUE(host->HasMapRenderer());
  EXPECT_NE(g_pRenderTaskManager, nullptr);
  EXPECT_NE(g_pMapRenderSettings, nullptr);
  const EntryMapCalls loaded = log.Take();
  EXPECT_TRUE(HasMapCall(loaded, "scene Build"));
  EXPECT_TRUE(HasMapCall(loaded, "scene ApplyAppearance 0")) << "the view started";
  EXPECT_FALSE(host->IsSceneReady());

  // The settings object exists only between Load and Leave, so this can be set only once the map
  // is loaded.
  g_pMapRenderSettings->frameDraw = 1;
  host->UpdateMap(1.0f / 60.0f);
  EXPECT_TRUE(host->IsFrameReady());
  host->UpdateMap(1.0f / 60.0f);
  EXPECT_TRUE(host->IsSceneReady()) << "from the second frame on";
  EXPECT_TRUE(HasMapCall(log.Take(), "scene Update"));
  // A line over the ground casts into the sun's fit of the drawn frame.
  const f32 a[3] = {2500, 40, 1240}, b[3] = {2540, 60, 1260};
  // Has to be put in before DrawMap, whose shadow fit is checked below: the caster count of 1 is
  // this line alone.
  ASSERT_TRUE(test::PutShadowLine(g_pMapRenderer, a, b));
  // The fixture's presets are all zero: the sun comes from above at a slant.
  g_pMapRenderer->GetEnvironmentBlocks().mainLight.direction0 = {0.3f, -0.9f, 0.3f, 0.0f};
  host->DrawMap();
  EXPECT_TRUE(HasMapCall(log.Take(), "scene DrawGround"));
  ASSERT_NE(g_pMapRenderer->GetShadowChannel(), nullptr) << "the map's shadows are on";
  EXPECT_EQ(g_pMapRenderer->GetShadowChannel()->m_fit.casterCount, 1u);
  EXPECT_NE(g_pMapRenderer->GetShadowMapper()->m_casterMask, 0u);

  // Left here rather than in ReleaseMore, so that the test can check the globals are null and that
  // a draw without a map does no harm.
  host->LeaveEntryScreen();
  EXPECT_FALSE(host->HasMapRenderer());
  EXPECT_EQ(g_pMapRenderer, nullptr);
  EXPECT_EQ(g_pRenderTaskManager, nullptr);
  EXPECT_EQ(g_pMapRenderSettings, nullptr);
  host->DrawMap();  // nothing left to draw
  EXPECT_TRUE(HasMapCall(log.Take(), "scene ReleaseArena"));
}

// A missing map is not a failed Load: the sequence goes on without one, and its waits for the
// camera and the scene must report done or it would hang. A missing picture file, by contrast,
// does fail the Load.
TEST_F(BattleEntryMapRoad, AMapThatCannotLoadLeavesTheSequenceWithoutOneAndNothingHeld) {
  for (int fault = 0; fault < 2; ++fault) {
    SCOPED_TRACE(fault);
    // One fault is set in each round: round 0 fails the prepare step, round 1 the terrain. The
    // second comes after a successful prepare, so what was already made has to be given back too.
    test::g_mapFakeConfig.prepareFails = fault == 0;
    test::g_mapFakeConfig.terrainFails = fault == 1;
    ASSERT_TRUE(host->LoadEntryScreen(IBattleEntryHost::kNone, false));
    EXPECT_FALSE(host->HasMapRenderer());
    EXPECT_TRUE(host->TakeCameraArrived()) << "MAP_IN goes on at once";
    EXPECT_TRUE(host->IsSceneReady()) << "the tint does not wait for a scene that never comes";
    EXPECT_EQ(g_pMapRenderer, nullptr);
    EXPECT_EQ(g_pRenderTaskManager, nullptr);
    EXPECT_EQ(g_pMapRenderSettings, nullptr);
    // Both calls have to accept that there is no renderer, since the sequence makes them every
    // frame either way.
    host->UpdateMap(1.0f / 60.0f);
    host->DrawMap();
    host->LeaveEntryScreen();
  }
  // The configuration is a global, and the last round leaves terrainFails set.
  test::g_mapFakeConfig.prepareFails = false;
  test::g_mapFakeConfig.terrainFails = false;
}

// ---- the words, the capture and the pages ---------------------------------

class BattleEntryCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_UiServices = S_UI_SERVICES{};
    g_UiServices.mainHeap = &uiHeap_;
    g_UiServices.input = &pads_;
    g_UiServices.sound = &sounds_;
    g_MenuServices = {};
    // The menus' war-map service is the session itself, so icon calls made through g_MenuServices
    // reach the same icon layer as those made through host.
    g_MenuServices.warMap = &CBattleSession::Program();
    // 200 places; goal 0's at 150.
    places_.assign(8 * 200, 0);
    // Byte 7 of each 8-byte record names the goal, and 0xFF matches none. Left at zero, all 200
    // places would belong to goal 0; this way only place 150 does, whose byte 7 is at 8 * 150 + 7
    // = 1207.
    for (u32 p = 0; p < 200; ++p) places_[8 * p + 7] = 0xFF;
    places_[8 * 150 + 0] = 100;
    places_[8 * 150 + 6] = 1;
    places_[8 * 150 + 7] = 0;
    g_BattleEntryState = SBattleEntryState();
    g_ProgressData.GetRow(0)->opened = 1;
    AddCampaignGameData(data_.source);
    data_.source.Set(kMapPlaceFile, places_);
    // The casts give the braced list one element type. The tables are of different classes, and a
    // list of mixed pointer types cannot be deduced for the loop.
    for (CGameDataTable* table : {static_cast<CGameDataTable*>(&g_GoalTable), static_cast<CGameDataTable*>(&g_CharaParamTable),
                                  static_cast<CGameDataTable*>(&g_PersonTable), static_cast<CGameDataTable*>(&g_MapPointTable)})
      ASSERT_TRUE(table->Load());
    ResetStageResultState();
    AddEntryPictures(data_.source);
    host = &CBattleSession::Program();
  }
  void TearDown() override {
    // Leave comes first, while the heap and services the pages were made with are still set. The
    // leak checks follow, and only then are the globals cleared.
    host->LeaveEntryScreen();
    EXPECT_EQ(uiHeap_.CountUsedBlocks(), 0u) << "the pages and the banner were given back";
    EXPECT_EQ(g_pTitleBanner, nullptr);
    EXPECT_EQ(g_pMapPlaceTable, nullptr);
    EXPECT_EQ(CBattleSession::Program().EntryIconLayer(), nullptr);
    g_pGameResourceManager = nullptr;
    g_UiServices = S_UI_SERVICES{};
    g_MenuServices = {};
    g_BattleEntryState = SBattleEntryState();
    // Undoes SetUp's change; the progress data is a global that outlives the fixture.
    g_ProgressData.GetRow(0)->opened = 0;
    g_MapPointTable.Unload();
    ResetStageResultState();
    ResetSelection();
  }

  CGameDataTestEnvironment data_;
  CTestHeap uiHeap_;
  talv::testing::CFakeUiInput pads_;
  talv::testing::CFakeUiSound sounds_;
  std::vector<u8> places_;
  IBattleEntryHost* host = nullptr;
};

TEST_F(BattleEntryCalls, TheEntryWordsAreTheStageResultStatesAndThePlayModeDropsToOnePlayer) {
  // Bit 40 lies outside the low 32 bits, so the entry flags read as 2 alone. The shift needs the
  // 64-bit one, as an int cannot be shifted by 40.
  GetStageResultState().flags = u64{1} << 40 | 2;
  EXPECT_EQ(host->GetBattleEntryFlags(), 2u);
  host->SetBattleEntryFlags(3);
  EXPECT_EQ(GetStageResultState().flags, (u64{1} << 40) | 3) << "the high bits stay";
  host->SetWarEntryStatus(2);
  EXPECT_EQ(GetStageResultState().entryStep, 2u);

  const SBattleGlobals saved = g_BattleGlobals;
  // Only mode 2 is dropped: 2 with two players becomes 0 with one, while mode 1 keeps its two
  // players and mode 0 its one.
  const struct {
    u32 mode, count, wantMode, wantCount;
  } cases[] = {{2, 2, 0, 1}, {1, 2, 1, 2}, {0, 1, 0, 1}};
  for (const auto& c : cases) {
    g_BattleGlobals.playerMode = c.mode;
    g_BattleGlobals.playerCount = c.count;
    host->ResetPlayMode();
    EXPECT_EQ(g_BattleGlobals.playerMode, c.wantMode);
    EXPECT_EQ(g_BattleGlobals.playerCount, c.wantCount);
  }
  // The loop uses EXPECT rather than ASSERT, so this restore is reached even when a case fails.
  g_BattleGlobals = saved;
}

TEST_F(BattleEntryCalls, TheTintColoursTheManagersCaptureInGrey) {
  CGameResourceManager manager;
  g_pGameResourceManager = &manager;
  host->SetCaptureTint(64, 191, 0.75f);
  // 191 is 0xBF and goes in the top byte; 64 is 0x40 and is repeated in the three colour bytes,
  // which makes the grey 0xBF404040.
  EXPECT_EQ(manager.GetCaptureColour(), 0xBF404040u);
  EXPECT_FLOAT_EQ(manager.GetCaptureTintFactor(), 0.75f);
  EXPECT_FALSE(host->CaptureFrame()) << "no graphics device: no surface";
  EXPECT_FALSE(manager.IsCaptured()) << "no picture";
  host->ReleaseCapture();
  g_pGameResourceManager = nullptr;  // the fixture's Leave must not reach the gone manager
}

TEST_F(BattleEntryCalls, EnterMakesThePagesTheIconsFollowTheListsAndLeaveGivesEverythingBack) {
  ASSERT_TRUE(host->LoadEntryScreen(0, false));
  EXPECT_FALSE(host->HasMapRenderer()) << "no graphics device: no map";
  // The sequence points into the loaded table rather than at a copy, so the table has to stay
  // loaded until Leave sets the pointer back to null.
  EXPECT_EQ(g_pMapPlaceTable, g_MapPointTable.GetRecord(0)) << "the loaded place table, for the sequence's life";
  EXPECT_EQ(g_MapPlaceCount, 200u);
  ASSERT_TRUE(host->EnterEntryScreen(false));
  ASSERT_NE(g_pTitleBanner, nullptr);
  EXPECT_TRUE(host->IsLayoutHidden());

  // The icons are built from the listed rows, so the list has to be filled before RebuildIcons.
  host->ListWar(0, 0, true);
  host->RebuildIcons(true, false);
  CMapIconLayer* icons = CBattleSession::Program().EntryIconLayer();
  ASSERT_NE(icons, nullptr);
  ASSERT_GE(icons->m_iconCount, 1) << "goal 0's place";
  // An icon's id is its place index, which is how SetMapIconShown finds it.
  EXPECT_EQ(icons->GetIcon(0)->id, 150);
  // The screen's icon entries reach the layer; ids past the table do nothing.
  g_MenuServices.warMap->SetMapIconShown(150, 0);
  EXPECT_EQ(icons->GetIcon(0)->enabled, 0u);
  // With 200 places the valid ids are 0 to 199, so 5000 and -3 check both ends of the range.
  g_MenuServices.warMap->SetMapIconShown(5000, 0);
  g_MenuServices.warMap->FocusMapIcon(-3);
  // Free selection adds only the first list's rows.
  host->RebuildIcons(false, true);
  // The layer may hold no icons here, in which case the loop checks nothing; what matters is that
  // goal 0's place is gone.
  for (i32 n = 0; n < icons->m_iconCount; ++n) EXPECT_NE(icons->GetIcon(static_cast<u32>(n))->id, 150);

  host->OpenLayout();
  EXPECT_FALSE(host->IsLayoutHidden());
  // No button is pressed in these frames, so the layout may open and animate but must not report a
  // result.
  for (int frame = 0; frame < 30; ++frame) {
    host->StepMenus(1.0f);
    const IBattleEntryHost::SLayoutStep r = host->StepLayout(1.0f);
    EXPECT_EQ(r.result, IBattleEntryHost::kNoResult);
    host->UpdateIcons(1.0f);
  }
  host->CloseLayout();
  host->OpenWarList();
  EXPECT_NE(host->StepWarList(1.0f), IBattleEntryHost::kDecided);
  EXPECT_EQ(host->StepCharacterPage(1.0f), IBattleEntryHost::kCancelled) << "no page open: never waits";
}

// The layout's help for the first war shows once that war is open, takes
// the frame while up and, seen, never again; the goal help (33, 53) follows
// the progress counter and the second war's (58) runs the one-time grant.
TEST_F(BattleEntryCalls, TheLayoutsHelpPopUpsShowOnceEachWhenTheirConditionsHold) {
  std::vector<u8>& wars = data_.source.Get(7489);
  // Room for 62 war records of 112 bytes each, 6944 bytes after kWarOffset. The max keeps a longer
  // file from being cut.
  wars.resize(std::max<size_t>(wars.size(), CWarTable::kWarOffset + 112 * 62), 0);
  // The scenario id is the u16 at byte 2 of a record. Zero would make every added record a
  // scenario 0 war, so all get 365 first and then single wars are picked out.
  for (u32 w = 0; w < 62; ++w) PutField<u16>(wars, CWarTable::kWarOffset + 112 * w + 2, 365);
  PutField<u16>(wars, CWarTable::kWarOffset + 112 * 4 + 2, 0);  // war 4: scenario 0
  ASSERT_TRUE(g_WarTable.Load());
  const CWarRecordData savedWars = g_WarRecordData;
  const CGameFlags savedFlags = g_GameFlags;
  g_WarRecordData.Reset();
  // The panel comes from the fixture's heap, so it has to be destroyed before TearDown counts the
  // used blocks.
  ASSERT_NE(CPopupPanel::Create(&uiHeap_), nullptr);

  ASSERT_TRUE(host->LoadEntryScreen(0, false));
  ASSERT_TRUE(host->EnterEntryScreen(false));
  host->ShowInHelp();
  EXPECT_TRUE(g_pPopupPanel->IsHidden()) << "the IN step's help waits for scenario 1's high result";
  host->ListWar(0, 1, true);
  host->OpenLayout();
  for (int frame = 0; frame < 30; ++frame) (void)host->StepLayout(1.0f);
  EXPECT_FALSE(host->StepHelp(1.0f)) << "war 4 is locked";
  g_WarRecordData.m_wars[4].state = eWAR_AVAILABLE;
  EXPECT_TRUE(host->StepHelp(1.0f));
  EXPECT_EQ(g_pPopupPanel->entry, 11);
  EXPECT_TRUE(host->StepHelp(1.0f)) << "the open panel takes the frame";
  // Hides the panel directly instead of playing its closing, so the next StepHelp is free to judge
  // the conditions again.
  g_pPopupPanel->state = CMenuObject::kHidden;
  EXPECT_FALSE(host->StepHelp(1.0f)) << "seen: not again";

  // The goal row under the cursor: 33 once the progress counter counts, 53
  // with entry 0 at 3 and the counter above 2.
  const CProgressData savedProgress = g_ProgressData;
  g_ProgressData.Reset();
  ASSERT_TRUE(host->StepLayout(1.0f).result == IBattleEntryHost::kNoResult);
  EXPECT_FALSE(host->StepHelp(1.0f)) << "the counter stands at 0";
  g_ProgressData.m_eventCounter = 2;
  // Entry 0 already meets its part of help 53, but the counter of 2 does not, so only 33 can show.
  // Raising the counter to 3 below completes 53.
  g_ProgressData.m_entries[0][0] = 3;
  EXPECT_TRUE(host->StepHelp(1.0f));
  EXPECT_EQ(g_pPopupPanel->entry, 33);
  g_pPopupPanel->state = CMenuObject::kHidden;
  EXPECT_FALSE(host->StepHelp(1.0f)) << "53 waits for a counter above 2";
  g_ProgressData.m_eventCounter = 3;
  EXPECT_TRUE(host->StepHelp(1.0f));
  EXPECT_EQ(g_pPopupPanel->entry, 53);
  g_pPopupPanel->state = CMenuObject::kHidden;

  // The second war's help, and with it the one-time grant.
  PutField<u16>(wars, CWarTable::kWarOffset + 112 * 5 + 2, 1);  // war 5: scenario 1
  // Loaded again because the file's bytes were changed after the first Load.
  ASSERT_TRUE(g_WarTable.Load());
  g_WarRecordData.m_wars[5].state = eWAR_AVAILABLE;
  EXPECT_TRUE(host->StepHelp(1.0f));
  EXPECT_EQ(g_pPopupPanel->entry, 58);
  // The grant raises the counter from 3 to 4. The later StepHelp must leave it at 4, or the grant
  // would repeat each frame.
  EXPECT_EQ(g_ProgressData.m_eventCounter, 4) << "granted once";
  g_pPopupPanel->state = CMenuObject::kHidden;
  EXPECT_FALSE(host->StepHelp(1.0f));
  EXPECT_EQ(g_ProgressData.m_eventCounter, 4);
  g_ProgressData = savedProgress;

  // The session is left before the panel it uses is destroyed, and the saved globals are put back
  // after both.
  host->LeaveEntryScreen();
  CPopupPanel::Destroy(&uiHeap_);
  g_WarTable.Unload();
  g_WarRecordData = savedWars;
  g_GameFlags = savedFlags;
}

// The icons' HUD sheets are read at Load and given back at Leave, unless
// another state holds the HUD group.
TEST_F(BattleEntryCalls, TheHudSheetsAreTheSequencesOnlyWhenNoOtherStateHoldsThem) {
  CUiResourceGroup& hud = states::HudGroup();
  // The group is shared between states; if it already held sheets, the first Load would leave it
  // alone and the checks below would fail.
  ASSERT_TRUE(hud.IsEmpty());
  ASSERT_TRUE(host->LoadEntryScreen(0, false));
  EXPECT_TRUE(hud.HasSheet(17221));
  host->LeaveEntryScreen();
  EXPECT_TRUE(hud.IsEmpty());

  ASSERT_TRUE(hud.LoadOne(17220, 1));  // held by another state
  ASSERT_TRUE(host->LoadEntryScreen(0, false));
  // Load finds the group in use and adds nothing to it, so Leave must not empty it either. Both
  // steps depend on who filled the group.
  EXPECT_FALSE(hud.HasSheet(17221));
  host->LeaveEntryScreen();
  EXPECT_TRUE(hud.HasSheet(17220)) << "not the sequence's to give back";
  // Leave kept this sheet, so the test that loaded it has to give it back.
  hud.Unload();
}

TEST(BattleEntryPictures, TheGroupsFilesByWarAndFreeSelection) {
  const CBattleSession::SEntryPictureFiles f = CBattleSession::EntryPictureFiles(3, false);
  EXPECT_EQ(f.hud, (std::vector<u32>{17220, 17221, 17218}));
  // Both ends count: 16135 - 16066 + 1 = 70.
  ASSERT_EQ(f.mapIcons.size(), 70u);
  EXPECT_EQ(f.mapIcons.front(), 16066u);
  EXPECT_EQ(f.mapIcons.back(), 16135u);
  EXPECT_EQ(f.common, (std::vector<u32>{18232, 18310, 18308}));
  // A war's banner is 17408 plus its number, so war 3 gives 17411; 17421 is the goal list's.
  EXPECT_EQ(f.banners, (std::vector<u32>{17411, 17421}));
  EXPECT_EQ(CBattleSession::EntryPictureFiles(IBattleEntryHost::kNone, false).banners, (std::vector<u32>{17421}));
  // Thirteen war banners, 17408 to 17420, and 17421 make 14.
  EXPECT_EQ(CBattleSession::EntryPictureFiles(3, true).banners.size(), 14u) << "every war's and the goal list's";
}

// The map-icon, common and war-banner groups: the war's banner and the goal
// list's, every war's when the war is chosen on the map; a picture file
// that cannot be read fails the Load with nothing left held.
TEST_F(BattleEntryCalls, TheSequencesPictureGroupsFollowTheWarAndAMissingFileFailsTheLoad) {
  const struct {
    u32 war;
    bool freeSelection;
    std::vector<u32> banners, notBanners;
  } cases[] = {
      {3, false, {17411, 17421}, {17408, 17420}},
      {IBattleEntryHost::kNone, false, {17421}, {17408, 17411}},
      {3, true, {17408, 17411, 17420, 17421}, {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(host->LoadEntryScreen(c.war, c.freeSelection));
    for (u32 sheet : {16066u, 16135u}) EXPECT_TRUE(g_ImageBank.Group(3).HasSheet(sheet));
    for (u32 sheet : {18232u, 18310u, 18308u}) EXPECT_TRUE(g_ImageBank.Group(4).HasSheet(sheet));
    for (u32 sheet : c.banners) EXPECT_TRUE(g_ImageBank.Group(5).HasSheet(sheet)) << sheet;
    for (u32 sheet : c.notBanners) EXPECT_FALSE(g_ImageBank.Group(5).HasSheet(sheet)) << sheet;
    host->LeaveEntryScreen();
    // Checked in each round, so that a sheet left from one case cannot pass for one loaded by the
    // next.
    for (u32 g : {3u, 4u, 5u}) EXPECT_TRUE(g_ImageBank.Group(g).IsEmpty());
  }

  // A file from the middle of the map-icon range, so the Load fails with part of its pictures
  // already asked for.
  data_.source.Remove(16100);
  EXPECT_FALSE(host->LoadEntryScreen(0, false));
  // Leave has to be allowed after a failed Load as well.
  host->LeaveEntryScreen();
  for (u32 g : {3u, 4u, 5u}) EXPECT_TRUE(g_ImageBank.Group(g).IsEmpty());
  EXPECT_TRUE(states::HudGroup().IsEmpty());
}

// The war records are the progress data's new-war notices: a war that came
// open is unlocked and not announced until the sequence announces it; a
// record holding an entry past the wars (a damaged save) is none.
TEST_F(BattleEntryCalls, TheWarRecordsAreTheProgressDatasNewWarNotices) {
  const CProgressData saved = g_ProgressData;
  g_ProgressData.Reset();
  for (u32 record = 0; record < 32; ++record) {
    EXPECT_FALSE(host->IsWarRecordUnlocked(record));
    EXPECT_EQ(host->GetWarRecordEntry(record), IBattleEntryHost::kNone);
  }
  // The first notice takes the first free record, so war 7 is found in record 0.
  NoteWarUnlocked(7);
  EXPECT_TRUE(host->IsWarRecordUnlocked(0));
  EXPECT_FALSE(host->IsWarRecordAnnounced(0));
  EXPECT_EQ(host->GetWarRecordEntry(0), 7u);
  host->SetWarRecordAnnounced(0);
  EXPECT_TRUE(host->IsWarRecordAnnounced(0));
  NoteChapterListUnlocked(3);
  host->CopyUnlockedToSeen();
  EXPECT_EQ(WarNotices().listsSeen, 1u << 3);
  // The unlocked flag is set, yet entry 200 is past the 62 wars, so the record has to read as
  // locked and without an entry.
  WarNotices().records[1] = {200, kWarNoticeUnlocked};
  EXPECT_FALSE(host->IsWarRecordUnlocked(1));
  EXPECT_EQ(host->GetWarRecordEntry(1), IBattleEntryHost::kNone);
  // Records run from 0 to 31, so 32 is the first index past the end.
  EXPECT_FALSE(host->IsWarRecordAnnounced(32));
  host->SetWarRecordAnnounced(32);  // past the records: nothing
  g_ProgressData = saved;
}

}  // namespace
