// The war map's selection screen on the program's own start-up, main loop
// and shut-down, with the war map's host, driven by the keyboard as a
// player drives it: on the title the campaign stands at the boot folder's
// story step with its progress entries 20-22 in state 2 (opening goal rows
// 0, 2 and 3) and its wars unlocked, and the battle-entry driver (50) runs
// the sequence (51) for chapter list 1. The newly opened war is announced;
// the war and goal lists, the icons and the camera come from the folder's
// place table; under them the map's scene lays the folder's river, builds
// its pond's water and places its effects; the goal's reward list and its free character page with the
// status cards; the story character page's faces; leaving through the
// unlock entry's question runs the sequence again without an announcement;
// choosing the war and its pair leads out of the sequence to the war's
// battle (32, the field load 39 and its menu 40). Choosing the second war,
// whose introduction the player has not seen, preloads its scene script
// (52) and plays it before the war's characters; back on the screen, goal
// 0 chosen with its pair confirmed leaves with the command page's second
// choice, whose stored selection sets the goal's battle up as an
// exploration (32, 39 and its menu 42). A war entry of the second
// kind chooses its war on the whole map and flies the camera in to it. On
// the first screen the right stick tilts the camera up until the sun shows
// and its flare draws, turns it to look along the map (the terrain's blocks
// then stand at every level of detail), then tilts it back down.
// Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/session/battle_session.h"
#include "app/app_window.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_object.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "app/input_mapper.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "game/session/states/battle_entry_sequence_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_keys.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/progress_data.h"
#include "game/data/war_notices.h"
#include "game/data/war_records.h"
#include "game/event/scenescript/scene_script_player.h"
#include "game/menu/battleentry/battle_select_layout.h"
#include "game/menu/battleentry/chapter_select_page.h"
#include "game/menu/battleentry/free_chara_page.h"
#include "game/menu/battleentry/goal_list_page.h"
#include "game/menu/battleentry/reward_list_page.h"
#include "game/menu/battleentry/war_map_pages.h"
#include "game/menu/battleentry/story_chara_page.h"
#include "game/menu/battleentry/typed_entry_list.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/battleentry/war_list_page.h"
#include "game/menu/camp/parts/chara_status_panel.h"
#include "game/menu/result/stage_reward_pages.h"
#include "game/menu/common/chara_list.h"
#include "game/render/map_icon_layer.h"
#include "game/render/map_renderer.h"
#include "game/render/orbit_camera.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_renderer.h"
#include "game/render/warmap/map_scene_task.h"
#include "game/render/warmap/map_sun_flare.h"
#include "game/stage/area_map.h"
#include "engine/gfx/device.h"
#include "platform/gpu/testing.h"
#include "game/session/adapters/war_map_pages.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_window.h"
#include "platform/input.h"
#include "platform/window.h"
#include "tools/fixtures/battle_entry_data.h"
#include "tools/fixtures/battle_outcome_data.h"
#include "tools/fixtures/war_map_folder.h"

namespace war_map_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kDriver = 50, kSequence = 51, kScriptPreload = 52, kWarEntry = 32, kFieldMenu = 40,
              kGoalFieldMenu = 42;
constexpr u32 kHelpSeenFlag = 8047;
// The help pop-ups the screens would open on the way: seen before.
constexpr u32 kSeenHelp[] = {2, 10, 11, 33, 53, 54, 58, 71, 82};
using talv::testing::kMenuCancelButton, talv::testing::kMenuDecideButton, talv::testing::kMenuRewardButton,
    talv::testing::kMenuTabButton;
constexpr u32 kTabButton = kMenuTabButton, kRewardButton = kMenuRewardButton, kDecideButton = kMenuDecideButton,
              kCancelButton = kMenuCancelButton;

using Seq = CBattleEntrySequenceState;


// What the run saw.
struct S_MAP_RUN {
  std::vector<u32> switches;  // states made from the first 50 on
  u32 frames = 0;
  u32 visits = 0;  // the sequence's Loads
  // The announcement: the place FocusWarMapPlace was given, whether the war
  // rows at it were hidden while the sequence stood below state 3, the
  // sequence's seconds when they showed (the real frame time runs it), and
  // the icon focused then.
  i32 noticePlace = -1;
  bool rowsHiddenUntilShown = true;
  f32 shownAfter = 0.0f;
  i32 focusedWhenShown = -1;
  bool announcedBit = false;
  bool noticeOnSecondVisit = false;
  // The first BATTLE_SELECT frame.
  std::vector<i32> warRows, warPlaces;
  bool warPlacesInTable = false;
  std::vector<std::pair<u32, i32>> goalRows;
  bool unlockKindIcon = false;
  u32 icons = 0, rowsWithPlace = 0;
  bool iconsAtTheirPlaces = false;
  bool cameraOnPlaceZero = false;
  // The goal's reward list and free page.
  bool rewardListOpened = false;
  u32 rewardRows = ~0u;
  bool gradesFromItems = false;
  bool statusCards = false;
  u32 firstCard = 70, secondCard = 70;
  // The war list's reward view asked for the first war's reward page: the
  // page's stage and mode, its cards' items, states and names, and the war
  // list again after it.
  i32 warRewardStage = -1;
  u32 warRewardMode = ~0u;
  std::vector<u32> warRewardItems, warRewardStates;
  std::vector<std::string> warRewardNames;
  bool warListAfterRewards = false;
  // The story page: the offered charas and whether each one's face (sheet
  // 16066 + its person's portrait offset) was queued.
  std::vector<u32> offered;
  bool facesDrawn = false;
  // The map's scene on that frame: the river file's ribbons (lines loaded,
  // per chunk its vertex and index counts) and the placed effects (kind,
  // position; whether the instance plays a container, and where that
  // container stands).
  u32 riverLines = 0, riverPoints = 0;
  // The cloud layer: its plane and shader loaded from the map's files; its
  // two layers scrolling with the wind along x (30 degrees off it, the
  // second at half the speed), over the plane's width and each layer's
  // scale; the plane centred on grid 0, its colour between the two by the
  // coverage, which it fades to.
  bool cloudsLoaded = false, cloudsScrollWithTheWind = false, cloudsCentred = false, cloudsCovered = false;
  std::vector<std::pair<u32, u32>> riverChunks;
  struct SPlaced {
    i32 kind;
    f32 at[3];
    bool playing;
    f32 containerAt[3];
  };
  std::vector<SPlaced> placed;
  // The pond's block (water flag) and its water record when first built.
  bool pondBlockWater = false, pondSharedQuad = true;
  u32 pondVertices = 0, pondIndices = 0;
  // After the way out.
  bool placesGoneAtWarEntry = false;
  i32 stageWar = -1;
  u32 scenario = ~0u;
  u32 pair[2] = {70, 70};
  // The pair's question declined first: the page's step after it, and
  // whether the page had decided to close then.
  u32 stepAfterNo = ~0u, decidedAfterNo = ~0u;
  u32 menuFrames = 0;
  // The second war's introduction: the steps the sequence ran, the frames
  // 52 was on top, the line the scene-script player showed, and whether the
  // event counted as seen once the story page opened.
  std::vector<i32> steps;
  u32 preloadFrames = 0;
  std::string introductionLine;
  bool introductionSeen = false, seenBefore = true, storyPage = false;
  // The script's pin layer, plate and map camera when the line showed.
  u32 slotsUsed = 0;
  struct S_SLOT {
    u32 id = 0;
    f32 position[3] = {};
    i32 style = 0;
    i32 offset[2] = {};
    bool moving = false;
  };
  std::vector<S_SLOT> pins, labels;
  i32 plate[4] = {-1, -1, -1, -1};
  f32 cameraYaw = -9.0f;
  bool cameraMoving = true;
  // Then goal 0 chosen with its pair and confirmed: the selection stored
  // (row, set-up record, pair), the notice bits 70 and 71 and the battle
  // the war entry found set up from it (scenario, mode, players, charas,
  // weather, start period, the setting byte written back); the goal row
  // and exploration area the goal's field menu then plays.
  i32 selectedRow = -2, setupRecord = -2, lastRow = -2;
  u32 selectionPair[2] = {~0u, ~0u};
  bool selectionNoticesBefore = false, selectionNoticesAfter = true;
  u32 goalScenario = ~0u, goalMode = ~0u, goalPlayers = ~0u;
  u32 goalCharas[2] = {~0u, ~0u};
  u32 settingByte = ~0u, difficulty = ~0u;
  i32 fieldGoalRow = -2;
  u32 yesPresses = 0;
  bool areaMap = false;
  u32 explorationArea = ~0u;
  // Free selection: the war list over the whole map (the camera's target,
  // distance and pitch on its first frame, the icon layer's overview word,
  // the keep-distance word then and once the camera stood), the chapters
  // offered; then the flight to the chosen war's icon: the icon focused,
  // the camera target's distance from it each MAP_IN frame, and where the
  // target stood when the battle choice opened.
  bool warSelect = false;
  f32 overviewTarget[3] = {}, overviewDistance = 0.0f, overviewPitch = 0.0f;
  u32 overviewWord = 0, keepDistanceAtStart = 0, keepDistanceAfter = 1;
  u32 chaptersOffered = 0;
  i32 flownTo = -1, focusedPlace = -1;
  std::vector<f32> flight;
  f32 arrivedOff = 1e30f;
  u32 overviewWordAfter = 1;
  // Looking for the sun: the flare's visibility and the camera's pitch on
  // the first selection frame, the pitch once the right stick had held it
  // up, the highest visibility, the sun's screen point, the halo's alpha
  // and the draws of one frame of full visibility (the halo strip's and
  // the ghost list's vertex counts); the visibility once the stick had
  // tilted the camera back down.
  i32 sunBefore = -1, sunPeak = -1, sunAfter = -1;
  f32 pitchBefore = 0.0f, pitchUp = 0.0f, pitchDown = 0.0f;
  u32 tiltUpFrames = 0, tiltDownFrames = 0, sunFrames = 0, recordFrame = 0;
  // Looking along the map at the flattest pitch (the stick turned the
  // camera a quarter round): the frames the turn took and the yaw it ended
  // at; the blocks built then, those at the level their distance from the
  // eye gives, and per level 1-4 the blocks with their reduced mesh (its
  // vertex count at that level's step, its index strip the level's) and the
  // draws of one frame with that level's strip.
  u32 turnFrames = 0, lodFrames = 0;
  f32 turnedYaw = 0.0f;
  u32 blocksBuilt = 0, blocksOnTheirLevel = 0;
  u32 lodMeshes[5] = {}, lodMeshesOnTheirStep[5] = {}, lodDraws[5] = {};
  u32 screen[2] = {};  // the device's back buffer
  bool recording = false;
  f32 sunScreen[2] = {-1.0f, -1.0f};
  u32 haloAlpha = 0;
  u32 haloDraws = 0, ghostDraws = 0;
};

S_MAP_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;

void CloseWindow() { talv::testing::CloseGameWindow(); }

// One key at a time: down for a frame, up for the next, then a rest.
talv::testing::S_ROAD_KEYS g_keys;

bool g_freeRoad = false;
bool g_introRoad = false;
constexpr u32 kEntryFreeWarBit = 1;  // the battle-entry flag bit of free selection

// The campaign at the story step with the folder's goal rows opened by
// their progress entries and its wars unlocked; the help seen before; then
// the battle-entry driver for chapter list 1, as the story dispatcher routes
// a war step (no save screen: the sequence at once).
void EnterWarMap() {
  g_ProgressData.SetChapter(fx::kFixtureStoryStep);
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
  for (u16 entry : fx::kEntryGoalOpeners)
    if (entry < kEntryCount) g_ProgressData.SetEntryState(entry, 2);
  (void)UpdateProgressUnlocks();
  for (u32 n : kSeenHelp) SetGameFlag(kHelpSeenFlag + n);
  // A selection applied clears these two.
  if (g_introRoad) {
    g_ProgressData.SetBit(eNOTICE_SELECTION_A, true);
    g_ProgressData.SetBit(eNOTICE_SELECTION_B, true);
    g_run.selectionNoticesBefore = true;
  }
  IFlowProgress* progress = g_FlowServices.progress;
  ASSERT_NE(progress, nullptr);
  progress->ResetStageResultState();
  // A war entry of the second kind: the war is chosen on the whole map.
  // Its war list offers the chapters their steps have run.
  if (g_freeRoad) {
    progress->SetStageResultFlag(kEntryFreeWarBit);
    g_WarRecordData.m_cursors[fx::kEntryWarList].state = CChapterSelectPage::kOfferedState;
  }
  progress->SelectWar(fx::kEntryWarList);
  ChangeFlowState(kDriver, 1, 0, 0, 1);
}

Seq* Sequence() {
  return g_FlowStateManager.GetCurrentId() == kSequence && !g_FlowStateManager.IsLoading()
             ? dynamic_cast<Seq*>(g_FlowStateManager.GetCurrentState())
             : nullptr;
}

u16 WarRecordWord(u32 war, u32 byte) {
  const S_WAR_RECORD* record = g_WarTable.GetRecord(war);
  u16 v = 0xFFFF;
  if (record) std::memcpy(&v, reinterpret_cast<const u8*>(record) + byte, sizeof v);
  return v;
}

// The sprites queued on a layer whose texture is `texture`.
struct S_QUEUED {
  const UiTexture* texture = nullptr;
  u32 count = 0;
};
u32 QueuedWithTexture(u32 layer, const UiTexture* texture) {
  S_QUEUED q{texture, 0};
  Draw2DVisitLayer(
      layer,
      [](const CPrim2D& prim, void* context) {
        auto* q = static_cast<S_QUEUED*>(context);
        if (const auto* sprite = dynamic_cast<const CSprite2D*>(&prim); sprite && sprite->texture == q->texture)
          ++q->count;
      },
      &q);
  return q.count;
}

// The announcement, every frame of NOTICE_PLACE.
void WatchNotice(CBattleSelectLayout& layout) {
  const CPlaceFocusSequence& focus = layout.focus;
  if (g_run.noticePlace < 0) g_run.noticePlace = focus.place;
  const CTypedEntryList* wars = layout.GetWarList();
  bool shown = false;
  for (u32 n = 0; n < wars->count; ++n)
    if (wars->rows[n].place == g_run.noticePlace && wars->rows[n].shown) shown = true;
  if (focus.state < 3 && shown) g_run.rowsHiddenUntilShown = false;
  if (shown && g_run.shownAfter == 0.0f) {
    g_run.shownAfter = focus.time;
    CMapIconLayer* icons = CBattleSession::Program().EntryIconLayer();
    g_run.focusedWhenShown = icons ? icons->GetFocusedId() : -1;
  }
}

// Every frame of the screen: the pond's block and, the first time the
// scene built its water (while the block is in view), its surface.
void WatchThePond() {
  CMapRenderer* renderer = g_pMapRenderer;
  auto* task = renderer ? dynamic_cast<CMapSceneTask*>(renderer->GetSceneTask()) : nullptr;
  if (!task || !task->Scene().IsBuilt() || g_run.pondVertices) return;
  const CMapScene::Grid& grid = task->Scene().GetGrid(0);
  const u32 bx = fx::kWarMapPondBlock[0], bz = fx::kWarMapPondBlock[1];
  g_run.pondBlockWater = (grid.grid.Block(bx, bz).flags & kMapBlockWater) != 0;
  const CWaterSurfaceTask::Record& pond = grid.waterTask.At(bx, bz);
  g_run.pondSharedQuad = grid.waterTask.IsSharedQuad(pond);
  g_run.pondVertices = pond.vertexCount;
  g_run.pondIndices = pond.indexCount;
}

void LookAtTheClouds(CMapScene& scene) {
  const CMapCloudLayer& clouds = scene.Clouds();
  const orgl::CCloudPlane* plane = clouds.plane;
  g_run.cloudsLoaded = plane && clouds.shader && clouds.enabled;
  if (!plane) return;
  const f32 w = static_cast<f32>(plane->GetColumns()) * plane->m_cellX;
  const f32 d = static_cast<f32>(plane->GetRows()) * plane->m_cellZ;
  const f32 c = std::cos(0.5235988f) * clouds.windSpeed;
  const orgl::S_CLOUD_LAYER* l = plane->m_layers;
  auto near = [](f32 a, f32 b) { return std::abs(a - b) <= 1e-6f * std::max(1.0f, std::abs(b)); };
  g_run.cloudsScrollWithTheWind = w > 0.0f && l[0].scaleU == kMapCloudLayerScales[0] &&
                                  l[1].scaleU == kMapCloudLayerScales[1] && near(l[0].speedU, c / w * l[0].scaleU) &&
                                  near(l[1].speedU, 0.5f * c / w * l[1].scaleU) && l[0].speedV == 0.0f &&
                                  l[1].speedV == 0.0f;
  const CMapBlockGrid& grid = scene.GetGrid(0).grid;
  g_run.cloudsCentred = plane->m_originX == static_cast<f32>(grid.samplesX) * grid.spacingX * 0.5f - w * 0.5f &&
                        plane->m_originZ == static_cast<f32>(grid.samplesZ) * grid.spacingZ * 0.5f - d * 0.5f;
  const f32 k = clouds.coverage;
  g_run.cloudsCovered = plane->m_fadeTarget == k && near(plane->m_colour.x, clouds.colourA.x + (clouds.colourB.x - clouds.colourA.x) * k) &&
                        near(plane->m_colour.z, clouds.colourA.z + (clouds.colourB.z - clouds.colourA.z) * k);
}

// The map's scene under the screen: its river and its placed effects.
void CheckTheMapScene() {
  CMapRenderer* renderer = g_pMapRenderer;
  if (!renderer) return;
  if (auto* task = dynamic_cast<CMapSceneTask*>(renderer->GetSceneTask())) {
    CMapRiverSet& rivers = task->Scene().Rivers(0);
    g_run.riverLines = rivers.LoadedCount();
    if (g_run.riverLines) g_run.riverPoints = rivers.Polylines()[0].pointCount;
    for (const CMapRiverSet::Chunk& c : rivers.Chunks()) g_run.riverChunks.emplace_back(c.vertexCount, c.indexCount);
    LookAtTheClouds(task->Scene());
  }
  auto* effects = dynamic_cast<CMapEffectSystem*>(renderer->GetEffects());
  for (u32 i = 0; effects && i < kMapEffectInstances; ++i) {
    const CMapEffectInstance* e = effects->GetInstance(i);
    if (!e || e->kind == kMapEffectNone) continue;
    S_MAP_RUN::SPlaced p{e->kind, {e->transform.m[3][0], e->transform.m[3][1], e->transform.m[3][2]}, false, {}};
    if (orgl::CEffectObject* object = e->container; object && object->GetContainerCount() > 0) {
      p.playing = true;
      const orgl::S_FLOAT_MATRIX44& local = object->GetContainer(0)->LocalMatrix();
      for (u32 a = 0; a < 3; ++a) p.containerAt[a] = local.m[3][a];
    }
    g_run.placed.push_back(p);
  }
}

// The first BATTLE_SELECT frame: the lists, the icons and the camera.
void CheckTheScreen(CBattleSelectLayout& layout) {
  CheckTheMapScene();
  const CTypedEntryList* wars = layout.GetWarList();
  g_run.warPlacesInTable = wars->count > 0;
  for (u32 n = 0; n < wars->count; ++n) {
    g_run.warRows.push_back(wars->rows[n].value);
    g_run.warPlaces.push_back(wars->rows[n].place);
    if (wars->rows[n].place != WarRecordWord(static_cast<u32>(wars->rows[n].value), 4) ||
        static_cast<u32>(wars->rows[n].place) >= g_MapPlaceCount)
      g_run.warPlacesInTable = false;
  }
  CTypedEntryList* goals = layout.GetGoalList();
  for (u32 n = 0; n < goals->count; ++n) g_run.goalRows.emplace_back(goals->rows[n].kind, goals->rows[n].value);
  // One icon for each shown row with a place, at its record's position.
  CMapIconLayer* icons = CBattleSession::Program().EntryIconLayer();
  if (icons) {
    g_run.icons = static_cast<u32>(icons->m_iconCount);
    g_run.iconsAtTheirPlaces = icons->m_iconCount > 0;
    std::vector<i32> places;
    for (const CTypedEntryList* list : {static_cast<const CTypedEntryList*>(goals), wars})
      for (u32 n = 0; n < list->count; ++n)
        if (list->rows[n].shown && FindMapPlace(list->rows[n].place)) places.push_back(list->rows[n].place);
    g_run.rowsWithPlace = static_cast<u32>(places.size());
    for (i32 i = 0; i < icons->m_iconCount; ++i) {
      const CMapIcon* icon = icons->GetIcon(static_cast<u32>(i));
      const SMapPlace* place = FindMapPlace(icon->id);
      if (!place || icon->position.x != place->x || icon->position.y != place->y || icon->position.z != place->z ||
          icon->kind != place->pageClass || std::find(places.begin(), places.end(), icon->id) == places.end())
        g_run.iconsAtTheirPlaces = false;
    }
  }
  // The map's camera aims at place 0 of the folder's table.
  if (COrbitCamera* camera = GetMapOrbitCamera()) {
    camera->ResetToMapDefault();
    g_run.cameraOnPlaceZero = camera->target.x == fx::EntryPlaceX(0) && camera->target.y == fx::EntryPlaceY(0) &&
                              camera->target.z == fx::EntryPlaceZ(0);
  }
}

// The open goal list: the unlock entry's kind icon, sprite 21 + its page
// class of the HUD sheet, queued with its row.
void CheckTheKindIcon(CTypedEntryList& goals) {
  for (u32 n = 0; n < goals.count; ++n) {
    if (goals.rows[n].kind != CTypedEntryList::kUnlockEntry) continue;
    const i32 pageClass = GetPlacePageClass(goals.rows[n].place);
    const SUiSpriteRecord* icon = GetEntrySheetSprite(CTypedEntryList::kHudSheet, 21 + static_cast<u32>(pageClass));
    const u32 before = icon ? QueuedWithTexture(7, icon->texture) : 0;
    goals.Render(7);
    g_run.unlockKindIcon = pageClass == fx::kEntryUnlockClasses[0] && icon && QueuedWithTexture(7, icon->texture) > before;
  }
}

// The story page's face row: each offered chara's face queued.
void CheckTheFaces(CStoryCharaPage& page) {
  const CStoryCharaList& list = *page.charaList;
  g_run.facesDrawn = list.rowCount > 0 && g_BattleEntryState.faceGroup;
  for (u32 n = 0; n < list.rowCount; ++n) {
    const u32 chara = list.rows[n].chara;
    g_run.offered.push_back(chara);
    const u32 offset = GetPersonAppearanceField(chara, false);
    const CUiResourceGroup* faces = g_BattleEntryState.faceGroup;
    const SUiSpriteRecord* face = GetCharaFace(faces, chara);
    const u32 before = face ? QueuedWithTexture(7, face->texture) : 0;
    page.charaList->Render(7);
    if (!face || face != faces->GetSprite(kFaceSheetBase + offset, 0) || QueuedWithTexture(7, face->texture) <= before)
      g_run.facesDrawn = false;
  }
}

// The player's script on the screen, one step at a time: each waits for
// its page and presses its key.
enum EScript : u32 {
  eNOTICE,           // the announcement, then the first BATTLE_SELECT frame
  eTO_GOALS,         // the tab to the goal list
  eREWARDS,          // goal 0's reward list
  eREWARDS_BACK,     // and back
  eGOAL,             // goal 0 chosen
  eGOAL_FIRST,       // the free page: the first chara
  eGOAL_SECOND,      // the partner, then the question
  eGOAL_NO,          // answered no
  eGOAL_BACK,        // back to the first slot
  eGOAL_LEAVE,       // and out of the page
  eTO_UNLOCK,        // the unlock entry's row on the goal list, chosen
  eUNLOCK_YES,       // its question answered yes: the sequence is left
  eSECOND_VISIT,     // the sequence again
  eWAR_REWARD_VIEW,  // the war list's first war, its reward view, button 1
  eWAR_REWARD_PAGE,  // the war's reward page, left
  eWAR_REWARD_BACK,  // the war list again
  eTO_WARS,          // the war list, war 3 chosen
  eSTORY_FIRST,      // the story page's faces, its first chara
  eSTORY_VOICE,      // past the first chara's line
  eSTORY_SECOND,     // the partner: the question
  eSTORY_NO,         // no: the partner's choice again
  eSTORY_AGAIN,      // the partner chosen again: the question
  eSTORY_YES,        // yes
  eOUT,
  eINTRO_WAR,        // the second war chosen from the first BATTLE_SELECT frame
  eINTRO,            // its introduction played; the story page opens
  eINTRO_BACK,       // the story page left: the selection screen again
  eINTRO_TO_GOALS,   // the goal list's first row
  eGOAL_YES,         // goal 0's pair confirmed: the sequence leaves with it
  eSUN_UP,           // the right stick up: the camera tilts towards the sun
  eSUN_SEEN,         // the flare faded in; one frame's draws recorded
  eLOD_TURN,         // the stick right: the camera turns to look along the map
  eLOD_SEEN,         // the blocks' levels and one frame's terrain draws
  eSUN_DOWN,         // the stick down: back to the screen's pitch
  eSUN_GONE,         // the flare faded out
};
EScript g_script = eNOTICE;

// A page's question, answered once its box has been up a while: yes (its
// first answer, the one it opens on) with decide, no with cancel.
u32 g_boxFrames = 0;
bool Answer(const CMenuWindow* window, bool yes) {
  if (!window || !window->IsBoxBusy()) {
    g_boxFrames = 0;
    return false;
  }
  if (++g_boxFrames < 12) return false;
  g_boxFrames = 0;
  g_keys.Press(yes ? kDecideButton : kCancelButton);
  return true;
}

// Tabs to page `wanted` of the screen, then moves its cursor with `move`
// until it is on the row; true once there.
bool GoTo(i32 page, i32 wanted, bool onRow, u32 move) {
  if (page != wanted) {
    if (page == CBattleSelectLayout::kWarPage || page == CBattleSelectLayout::kGoalPage) g_keys.Press(kTabButton);
    return false;
  }
  if (!onRow) g_keys.Press(move);
  return onRow;
}

// The war list's row `row`, reached with `move` and chosen; true once chosen.
bool ChooseWarRow(bool selecting, CBattleSelectLayout& layout, u32 row, u32 move) {
  if (!selecting || !GoTo(layout.currentPage, CBattleSelectLayout::kWarPage, layout.GetWarList()->cursor == row, move))
    return false;
  g_keys.Press(kDecideButton);
  return true;
}

// Free selection: the whole map under the war list, the first war chosen,
// the flight to its icon; the run ends when the battle choice opens.
void StepFreeScreen(i32 step, const CBattleSession::SEntryPages& pages) {
  COrbitCamera* camera = GetMapOrbitCamera();
  CMapIconLayer* icons = CBattleSession::Program().EntryIconLayer();
  if (!camera || !icons) return;
  if (step == Seq::kStepWarSelect) {
    if (!g_run.warSelect) {
      g_run.warSelect = true;
      for (u32 a = 0; a < 3; ++a) g_run.overviewTarget[a] = (&camera->target.x)[a];
      g_run.overviewDistance = camera->GetDistance();
      g_run.overviewPitch = camera->GetPitch();
      g_run.overviewWord = icons->m_overview;
      g_run.keepDistanceAtStart = camera->KeepDistance();
      return;
    }
    g_run.keepDistanceAfter = camera->KeepDistance();
    CChapterSelectPage* chapters = pages.chapters;
    if (g_keys.Step() || !chapters || !chapters->IsOpen()) return;
    g_run.chaptersOffered = chapters->chapterList->count;
    g_keys.Press(kDecideButton);
    return;
  }
  if (!g_run.warSelect) return;
  if (step == Seq::kStepMapIn) {
    const i32 id = icons->GetFocusedId();
    const SMapPlace* place = FindMapPlace(id);
    if (!place) return;
    if (g_run.flownTo < 0) g_run.flownTo = id;
    const f32 dx = camera->target.x - place->x, dy = camera->target.y - place->y, dz = camera->target.z - place->z;
    g_run.flight.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    return;
  }
  if (step == Seq::kStepBattleSelect && g_run.flownTo >= 0) {
    if (const SMapPlace* place = FindMapPlace(g_run.flownTo)) {
      const f32 dx = camera->target.x - place->x, dz = camera->target.z - place->z;
      g_run.arrivedOff = std::sqrt(dx * dx + dz * dz);
    }
    g_run.focusedPlace = pages.layout ? pages.layout->GetCurrentEntryPlace() : -1;
    g_run.overviewWordAfter = icons->m_overview;
    g_script = eOUT;
    CloseWindow();
  }
}

// Player 1's key for a direction of the right stick (the table's stick rows
// of the face-button bits), held down across frames.
u8 g_stickKey = 0;
u8 RightStickKey(u32 bit) {
  for (u32 row = 0; row < kKeyTableRows; ++row)
    if (kKeyMapRows[row].bit == bit && kKeyMapRows[row].stick != 0 && !(bit & kButtonDpad))
      return GetDefaultKey(1, row);
  ADD_FAILURE() << "no stick key for " << bit;
  return 0;
}
void HoldStickKey(u32 bit) {
  g_stickKey = RightStickKey(bit);
  plat::test::KeyEvent(g_stickKey, true);
}
void LetGoStickKey() {
  if (g_stickKey) plat::test::KeyEvent(g_stickKey, false);
  g_stickKey = 0;
}

constexpr f32 kHalfPi = 1.5707964f;

// Grid 0's blocks as the level pass left them with the camera standing:
// a built block is at the level its centre's distance from the eye gives
// (closer than 500, 1000, 1500, 1750, 2000 and 6200 units: levels 0-5;
// the camera is near, so no level is raised), and a block at level 1-4 has
// its reduced mesh, every 2^L-th of its 33 x 33 samples and a skirt of them
// on each edge, drawn with its level's index strip.
void LookAtTheMapLevels(const COrbitCamera& camera, plat::gpu::Device* gpu) {
  auto* task = g_pMapRenderer ? dynamic_cast<CMapSceneTask*>(g_pMapRenderer->GetSceneTask()) : nullptr;
  if (!task || !task->Scene().IsBuilt()) return;
  const CMapScene& scene = task->Scene();
  const CMapScene::Grid& g = scene.GetGrid(0);
  const CMapBlockGrid& grid = g.grid;
  constexpr f32 kDistances[6] = {500.0f, 1000.0f, 1500.0f, 1750.0f, 2000.0f, 6200.0f};
  for (u32 z = 0; z < grid.BlocksZ(); ++z)
    for (u32 x = 0; x < grid.BlocksX(); ++x) {
      const u8 level = scene.BlockLevel(0, x, z);
      if (level >= 6) continue;
      ++g_run.blocksBuilt;
      const SMapBlockBounds& b = const_cast<CMapBlockGrid&>(grid).Block(x, z);
      const f32 side = static_cast<f32>(grid.blockSamplesX) * grid.spacingX;
      const f32 dx = (static_cast<f32>(x) + 0.5f) * side + grid.originX - camera.eye.x;
      const f32 dy = (b.minHeight + b.maxHeight) * 0.5f - camera.eye.y;
      const f32 dz = (static_cast<f32>(z) + 0.5f) * side + grid.originZ - camera.eye.z;
      const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
      u32 want = 0;
      while (want < 6 && kDistances[want] <= d) ++want;
      g_run.blocksOnTheirLevel += want == level ? 1 : 0;
      if (level < 1 || level > 4) continue;
      ++g_run.lodMeshes[level];
      const CMapLodBlocks::Mesh& mesh = g.lod.Record(x, z);
      const u32 n = grid.blockSamplesX / (1u << level) + 1;
      g_run.lodMeshesOnTheirStep[level] +=
          mesh.level == level && mesh.vertexCount == n * n + 4 * n && mesh.indexCount == g.lod.LevelIndexCount(level)
              ? 1
              : 0;
    }
  if (!gpu) return;
  for (const plat::gpu::DrawRecord& d : plat::test::TakeDrawRecords(gpu)) {
    if (d.kind != plat::gpu::DrawKind::DrawIndexed) continue;
    for (u32 level = 1; level <= 4; ++level) g_run.lodDraws[level] += d.indexCount == g.lod.LevelIndexCount(level) ? 1 : 0;
  }
  plat::test::SetDrawRecording(gpu, false, false);
}

// On the selection screen the right stick tilts the map camera up to its
// flattest view, where the sun low over the map comes into the picture: the
// flare fades in while no terrain hides it, draws its halo and its ghosts,
// and fades out again once the stick has tilted the camera back down.
void StepSun() {
  COrbitCamera* camera = GetMapOrbitCamera();
  CMapRenderer* renderer = g_pMapRenderer;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!camera || !renderer || !device) return;
  CMapSunFlare& flare = renderer->GetSunFlare();
  plat::gpu::Device* gpu = device->GetD3DDevice();
  switch (g_script) {
    case eSUN_UP:
      if (!g_stickKey) {
        g_run.sunBefore = g_flareVisibility;
        g_run.pitchBefore = camera->GetPitch();
        return HoldStickKey(kButtonTriangle);
      }
      if (camera->GetPitch() < COrbitCamera::kPitchMax && ++g_run.tiltUpFrames < 120) return;
      LetGoStickKey();
      g_run.pitchUp = camera->GetPitch();
      g_script = eSUN_SEEN;
      return;
    case eSUN_SEEN: {
      ++g_run.sunFrames;
      g_run.sunPeak = std::max(g_run.sunPeak, g_flareVisibility);
      if (!g_run.recording && g_flareVisibility == kFlareVisibilityMax) {
        g_run.recording = true;
        g_run.recordFrame = g_run.sunFrames;
        const orgl::S_FLOAT_VECTOR2 screen = flare.GetSunScreen();
        g_run.sunScreen[0] = screen.x;
        g_run.sunScreen[1] = screen.y;
        g_run.haloAlpha = flare.GetHaloVertices()[0].colour >> 24;
        g_run.screen[0] = device->GetWidth();
        g_run.screen[1] = device->GetHeight();
        if (gpu) plat::test::SetDrawRecording(gpu, true, false);
        return;
      }
      if (g_run.recording && g_run.sunFrames >= g_run.recordFrame + 2) {
        if (gpu) {
          for (const plat::gpu::DrawRecord& d : plat::test::TakeDrawRecords(gpu)) {
            if (d.kind != plat::gpu::DrawKind::Draw) continue;
            g_run.haloDraws += d.vertexCount == CMapSunFlare::kHaloVertices ? 1 : 0;
            g_run.ghostDraws += d.vertexCount == CMapSunFlare::kGhostVertices ? 1 : 0;
          }
          plat::test::SetDrawRecording(gpu, false, false);
        }
        g_run.recording = false;
        g_script = eLOD_TURN;
        return;
      }
      if (g_run.sunFrames > 60) g_script = eSUN_DOWN;  // the sun never showed
      return;
    }
    case eLOD_TURN:
      if (!g_stickKey) return HoldStickKey(kButtonCircle);
      if (camera->GetYaw() > -kHalfPi && ++g_run.turnFrames < 200) return;
      LetGoStickKey();
      g_run.turnedYaw = camera->GetYaw();
      g_script = eLOD_SEEN;
      return;
    case eLOD_SEEN:
      // The level pass runs on the frame after the camera's last move.
      if (++g_run.lodFrames == 2 && gpu) plat::test::SetDrawRecording(gpu, true, false);
      if (g_run.lodFrames < 4) return;
      LookAtTheMapLevels(*camera, gpu);
      g_script = eSUN_DOWN;
      return;
    case eSUN_DOWN:
      if (!g_stickKey) return HoldStickKey(kButtonCross);
      if (camera->GetPitch() > g_run.pitchBefore && ++g_run.tiltDownFrames < 120) return;
      LetGoStickKey();
      g_run.pitchDown = camera->GetPitch();
      g_run.sunFrames = 0;
      g_script = eSUN_GONE;
      return;
    case eSUN_GONE:
      if (++g_run.sunFrames < 12) return;
      g_run.sunAfter = g_flareVisibility;
      g_script = eTO_GOALS;
      return;
    default:
      return;
  }
}

void StepScreen(Seq& seq) {
  const CBattleSession::SEntryPages pages = CBattleSession::Program().EntryPages();
  CBattleSelectLayout* layout = pages.layout;
  if (!layout) return;
  const i32 step = seq.GetCurrentStep();
  if (g_run.steps.empty() || g_run.steps.back() != step) g_run.steps.push_back(step);
  if (g_freeRoad) return StepFreeScreen(step, pages);
  if (step == Seq::kStepNoticePlace) WatchNotice(*layout);
  WatchThePond();
  if (g_keys.Step()) return;
  if (step == Seq::kStepIntroduction) {
    // The introduction's line, confirmed once it has shown a while.
    CSceneScriptPlayer* player = CSceneScriptPlayer::Get();
    if (!player || !player->GetMessage().IsTextOpen()) return;
    if (g_run.introductionLine.empty()) {
      g_run.introductionLine = player->GetMessage().GetTextBox().text;
      const CScenePinLayer& pins = player->GetPinLayer();
      g_run.slotsUsed = pins.CountUsed();
      for (u32 n = 0; n < CScenePinLayer::kSlotCount; ++n) {
        const CScenePinSlot& slot = pins.GetSlot(n);
        const S_MAP_RUN::S_SLOT copy{slot.id, {slot.position[0], slot.position[1], slot.position[2]}, slot.style,
                                     {slot.offset[0], slot.offset[1]}, slot.IsMoving()};
        if (slot.type == CScenePinSlot::kPin) g_run.pins.push_back(copy);
        if (slot.type == CScenePinSlot::kLabel) g_run.labels.push_back(copy);
      }
      const CWarMapPinLayer& plate = adapters::WarMapPinLayer();
      g_run.plate[0] = plate.personA;
      g_run.plate[1] = static_cast<i32>(plate.nameA);
      g_run.plate[2] = plate.personB;
      g_run.plate[3] = static_cast<i32>(plate.nameB);
    }
    // The camera as the line is confirmed: the script starts the turn to its
    // preset before the line, and the turn takes seconds of its own.
    if (const COrbitCamera* camera = GetMapOrbitCamera()) {
      g_run.cameraYaw = camera->GetYaw();
      g_run.cameraMoving = camera->IsAngleMoving();
    }
    if (++g_boxFrames % 30 == 0) g_keys.Press(kDecideButton);
    return;
  }
  const bool selecting = step == Seq::kStepBattleSelect && layout->IsOpen() && !layout->IsPlaceFocusRunning() &&
                         layout->IsValidPage(layout->currentPage) && layout->pages[layout->currentPage]->IsOpen();
  const i32 page = layout->currentPage;
  CGoalListPage* goals = layout->GoalPage();
  switch (g_script) {
    case eNOTICE:
      if (!selecting) return;
      CheckTheScreen(*layout);
      g_script = g_introRoad ? eINTRO_WAR : eSUN_UP;
      g_run.seenBefore = IsGameFlagSet(Seq::kEventSeenFlagBase + fx::kEntryWarIntroduction);
      return;
    case eSUN_UP:
    case eSUN_SEEN:
    case eLOD_TURN:
    case eLOD_SEEN:
    case eSUN_DOWN:
    case eSUN_GONE:
      return StepSun();
    case eTO_GOALS:
      if (!selecting || page != CBattleSelectLayout::kWarPage) return;
      g_keys.Press(kTabButton);
      g_script = eREWARDS;
      return;
    case eREWARDS:
      if (!selecting || page != CBattleSelectLayout::kGoalPage) return;
      CheckTheKindIcon(*goals->list);
      goals->list->SetSelection(0, -1);
      g_keys.Press(kRewardButton);
      g_script = eREWARDS_BACK;
      return;
    case eREWARDS_BACK: {
      if (!selecting || page != CBattleSelectLayout::kRewardListPage) return;
      const auto* rewards = static_cast<CRewardListPage*>(layout->pages[CBattleSelectLayout::kRewardListPage]);
      g_run.rewardListOpened = rewards->goal == 0;
      g_run.rewardRows = rewards->rewardList->count;
      g_run.gradesFromItems = true;
      for (u32 m = 0; m < 3; ++m)
        g_run.gradesFromItems &= g_BattleEntryState.materialGrades[m] == fx::kEntryMaterialGrades[m];
      g_keys.Press(kCancelButton);
      g_script = eGOAL;
      return;
    }
    case eGOAL:
      if (!selecting || page != CBattleSelectLayout::kGoalPage || goals->list->cursor != 0) return;
      g_keys.Press(kDecideButton);
      g_script = eGOAL_FIRST;
      return;
    case eGOAL_FIRST: {
      CFreeCharaPage* free = pages.free;
      if (step != Seq::kStepCharaSelect || !free || !free->IsOpen() || !free->charaList->inputOn) return;
      g_run.statusCards = true;
      for (CMenuObject* card : free->cards) {
        const auto* status = dynamic_cast<const CCharaStatusCard*>(card);
        g_run.statusCards &= status && status->portraitSource == CCharaStatusCard::kPortraitByIndex;
      }
      g_keys.Press(kDecideButton);
      g_script = eGOAL_SECOND;
      return;
    }
    case eGOAL_SECOND: {
      CFreeCharaPage* free = pages.free;
      if (!free || free->step != CFreeCharaPage::kStepSecond || !free->charaList->inputOn) return;
      if (const auto* card = dynamic_cast<const CCharaStatusCard*>(free->cards[0])) g_run.firstCard = card->chara;
      g_keys.Press(kDecideButton);
      g_script = g_introRoad ? eGOAL_YES : eGOAL_NO;
      return;
    }
    case eGOAL_YES: {
      CFreeCharaPage* free = pages.free;
      if (const auto* card = free ? dynamic_cast<const CCharaStatusCard*>(free->cards[1]) : nullptr)
        g_run.secondCard = card->chara;
      // The box takes decide once its text has opened.
      if (Answer(free, true)) ++g_run.yesPresses;
      if (g_run.yesPresses && free && !free->IsBoxBusy()) g_script = eOUT;
      return;
    }
    case eGOAL_NO: {
      CFreeCharaPage* free = pages.free;
      if (const auto* card = free ? dynamic_cast<const CCharaStatusCard*>(free->cards[1]) : nullptr)
        g_run.secondCard = card->chara;
      if (Answer(free, false)) g_script = eGOAL_BACK;
      return;
    }
    case eGOAL_BACK: {
      CFreeCharaPage* free = pages.free;
      if (!free || free->step != CFreeCharaPage::kStepSecond || free->IsBoxBusy() || !free->charaList->inputOn)
        return;
      g_keys.Press(kCancelButton);
      g_script = eGOAL_LEAVE;
      return;
    }
    case eGOAL_LEAVE: {
      CFreeCharaPage* free = pages.free;
      if (!free || free->step != CFreeCharaPage::kStepFirst || !free->IsOpen()) return;
      g_keys.Press(kCancelButton);
      g_script = eTO_UNLOCK;
      return;
    }
    case eTO_UNLOCK:
      if (!selecting || !GoTo(page, CBattleSelectLayout::kGoalPage, goals->IsUnlockRow(), kButtonDown)) return;
      g_keys.Press(kDecideButton);
      g_script = eUNLOCK_YES;
      return;
    case eUNLOCK_YES:
      if (Answer(goals, true)) g_script = eSECOND_VISIT;
      return;
    case eSECOND_VISIT:
      if (g_run.visits < 2) return;
      if (step == Seq::kStepNoticePlace) g_run.noticeOnSecondVisit = true;
      if (!selecting) return;
      g_script = eWAR_REWARD_VIEW;
      return;
    case eWAR_REWARD_VIEW: {
      if (!selecting || !GoTo(page, CBattleSelectLayout::kWarPage, layout->GetWarList()->cursor == 0, kButtonUp))
        return;
      const CWarListPage* wars = layout->WarPage();
      if (wars->viewPending != CWarListPage::kNoView) return;
      if (wars->viewShown != CWarListPage::kRewardView) return g_keys.Press(CWarListPage::kButtonRight);
      g_keys.Press(kRewardButton);
      g_script = eWAR_REWARD_PAGE;
      return;
    }
    case eWAR_REWARD_PAGE: {
      if (!selecting || page != CBattleSelectLayout::kWarRewardPage) return;
      const auto* rewards = static_cast<CStageRewardListPage*>(layout->pages[CBattleSelectLayout::kWarRewardPage]);
      g_run.warRewardStage = rewards->stageIndex;
      g_run.warRewardMode = rewards->mode;
      for (const CRewardListCard* card : rewards->cards) {
        g_run.warRewardItems.push_back(card->itemId);
        g_run.warRewardStates.push_back(card->cardState);
        g_run.warRewardNames.push_back(card->NameText());
      }
      g_keys.Press(kCancelButton);
      g_script = eWAR_REWARD_BACK;
      return;
    }
    case eWAR_REWARD_BACK:
      if (!selecting || page != CBattleSelectLayout::kWarPage) return;
      g_run.warListAfterRewards = true;
      g_script = eTO_WARS;
      return;
    case eTO_WARS:
      if (ChooseWarRow(selecting, *layout, 0, kButtonUp)) g_script = eSTORY_FIRST;
      return;
    case eSTORY_FIRST: {
      CStoryCharaPage* story = pages.story;
      if (step != Seq::kStepCharaSelect || !story || !story->IsOpen() || !story->charaList->inputAllowed ||
          story->step != CStoryCharaPage::kStepFirst)
        return;
      CheckTheFaces(*story);
      g_keys.Press(kDecideButton);
      g_script = eSTORY_VOICE;
      return;
    }
    case eSTORY_VOICE: {
      // The list waits for the first chara's line (none plays here) or decide.
      CStoryCharaPage* story = pages.story;
      if (!story) return;
      if (story->step == CStoryCharaPage::kStepFirstVoice) g_keys.Press(kDecideButton);
      if (story->step != CStoryCharaPage::kStepFirst) g_script = eSTORY_SECOND;
      return;
    }
    case eSTORY_SECOND: {
      CStoryCharaPage* story = pages.story;
      if (!story || story->step != CStoryCharaPage::kStepSecond || !story->charaList->inputAllowed) return;
      g_keys.Press(kDecideButton);
      g_script = eSTORY_NO;
      return;
    }
    case eSTORY_NO:
      if (Answer(pages.story, false)) g_script = eSTORY_AGAIN;
      return;
    case eSTORY_AGAIN: {
      CStoryCharaPage* story = pages.story;
      if (!story || story->IsBoxBusy() || story->step == CStoryCharaPage::kStepConfirm || !story->charaList->inputAllowed)
        return;
      g_run.stepAfterNo = story->step;
      g_run.decidedAfterNo = story->closeDecided;
      g_keys.Press(kDecideButton);
      g_script = eSTORY_YES;
      return;
    }
    case eSTORY_YES:
      if (Answer(pages.story, true)) g_script = eOUT;
      return;
    case eOUT:
      return;
    case eINTRO_WAR:
      if (ChooseWarRow(selecting, *layout, 1, kButtonDown)) g_script = eINTRO;
      return;
    case eINTRO: {
      CStoryCharaPage* story = pages.story;
      if (step != Seq::kStepCharaSelect || !story || !story->IsOpen()) return;
      g_run.introductionSeen = IsGameFlagSet(Seq::kEventSeenFlagBase + fx::kEntryWarIntroduction);
      g_run.storyPage = true;
      g_script = eINTRO_BACK;
      return;
    }
    case eINTRO_BACK: {
      CStoryCharaPage* story = pages.story;
      if (step != Seq::kStepCharaSelect || !story || !story->IsOpen() || !story->charaList->inputAllowed ||
          story->step != CStoryCharaPage::kStepFirst)
        return;
      g_keys.Press(kCancelButton);
      g_script = eINTRO_TO_GOALS;
      return;
    }
    case eINTRO_TO_GOALS:
      if (!selecting || !GoTo(page, CBattleSelectLayout::kGoalPage, goals->list->cursor == 0, kButtonUp)) return;
      g_script = eGOAL;
      return;
  }
}

void ScriptFrame() {
  NominalFrame();
  // A hang guard: a road that stalls ends the run and fails on its switches.
  if (++g_run.frames > 20000) return CloseWindow();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (id == kTitle && !g_FlowStateManager.IsLoading()) {
    if (++g_titleFrames == 30) EnterWarMap();
    if (g_titleFrames > 600) CloseWindow();  // back on the title: the road went wrong
    return;
  }
  if (Seq* seq = Sequence()) return StepScreen(*seq);
  if (id == kScriptPreload) ++g_run.preloadFrames;
  if (id == kWarEntry && g_run.stageWar < 0) {
    g_run.placesGoneAtWarEntry = g_pMapPlaceTable == nullptr && g_MapPlaceCount == 0 &&
                                 g_BattleEntryState.mapPlaces == nullptr && g_BattleEntryState.faceGroup == nullptr;
    g_run.stageWar = GetStageResultState().war;
    g_run.scenario = g_BattleGlobals.scenarioId;
    const S_WAR_PROGRESS* war = g_WarRecordData.GetWar(fx::kEntryWars[0]);
    for (u32 k = 0; k < 2; ++k) g_run.pair[k] = war ? war->charas[k] : 70;
    g_run.announcedBit = IsWarNoticeAnnounced(0);
    if (g_introRoad) {
      g_run.selectedRow = g_SelectionState.selectedRow;
      g_run.setupRecord = g_SelectionState.setupRecord;
      g_run.lastRow = g_SelectionState.lastRow;
      for (u32 k = 0; k < 2; ++k) g_run.selectionPair[k] = g_SelectionState.pair[k];
      g_run.selectionNoticesAfter =
          g_ProgressData.IsBitSet(eNOTICE_SELECTION_A) || g_ProgressData.IsBitSet(eNOTICE_SELECTION_B);
      g_run.goalMode = g_BattleGlobals.gameMode;
      g_run.goalPlayers = g_BattleGlobals.playerCount;
      for (u32 k = 0; k < 2; ++k) g_run.goalCharas[k] = g_BattleGlobals.playerCharacterIds[k];
      g_run.goalScenario = g_BattleGlobals.scenarioId;
      g_run.settingByte = g_ProgressData.m_settingByte;
      g_run.difficulty = static_cast<u32>(g_BattleGlobals.difficulty);
    }
  }
  if (id == kGoalFieldMenu && !g_FlowStateManager.IsLoading() && ++g_run.menuFrames == 10) {
    g_run.fieldGoalRow = GetCurrentFieldGoalRow();
    g_run.explorationArea = ExplorationArea();
    g_run.areaMap = g_pAreaMap != nullptr;
    CloseWindow();
  }
  // The war's preparation menu is up: the road has reached the battle's set-up.
  if (id == kFieldMenu && !g_FlowStateManager.IsLoading() && ++g_run.menuFrames == 10) CloseWindow();
}

void NoteSwitch(u32 id, u32) {
  if (id == kSequence) ++g_run.visits;
  if (id == kDriver || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class WarMapRoad : public GameStart {
 protected:
  // `intro`: the second war is chosen from the first selection screen.
  S_MAP_RUN RunWarMap(S_RUN* run, bool intro = false, bool free = false) {
    g_freeRoad = free;
    g_run = {};
    g_confirm = {};
    g_titleFrames = 0;
    g_keys = {};
    g_boxFrames = 0;
    g_script = eNOTICE;
    g_introRoad = intro;
    // The model-file rows are built into the program; the fixture's row
    // names its character model.
    *run = RunFixtureNominal(dir_.File("documents"), NoteSwitch, ScriptFrame);
    g_confirm.Release();
    g_keys.Release();
    LetGoStickKey();
    g_introRoad = false;
    g_freeRoad = false;
    return g_run;
  }
};

TEST_F(WarMapRoad, TheSelectionScreenListsAnnouncesAndLeadsIntoTheChosenWarsBattle) {
  S_RUN run;
  const S_MAP_RUN map = RunWarMap(&run);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  // Out through the unlock entry's question (result 5: a fresh campaign's
  // sequence names no battle, so 50 runs the sequence again), then into
  // the chosen war (result 2: the war entry and its field load).
  EXPECT_EQ(map.switches, (std::vector<u32>{kDriver, kSequence, kSequence, kWarEntry, 39, kFieldMenu})) << run.err;
  EXPECT_EQ(g_script, eOUT) << "the script got as far as step " << g_script;

  // The new war announced at its place: its rows hidden until state 3 of the
  // place focus (3.0 s), its icon focused then; announced once.
  EXPECT_EQ(map.noticePlace, fx::kEntryWarPlaces[0]);
  EXPECT_TRUE(map.rowsHiddenUntilShown);
  EXPECT_GE(map.shownAfter, 3.0f - CPlaceFocusSequence::kTimeRest) << "on the sequence's own clock";
  EXPECT_EQ(map.focusedWhenShown, fx::kEntryWarPlaces[0]);
  EXPECT_FALSE(map.noticeOnSecondVisit) << "its announced bit keeps the next visit from announcing it";
  EXPECT_TRUE(map.announcedBit);

  // The lists: the chapter's wars at the places their records name; the
  // opened goals by display group (goal 1 is not open: goal 2 after it in
  // group 0 is not listed) and the open unlock entry with its kind icon.
  EXPECT_EQ(map.warRows, (std::vector<i32>{static_cast<i32>(fx::kEntryWars[0]), static_cast<i32>(fx::kEntryWars[1])}));
  EXPECT_EQ(map.warPlaces, (std::vector<i32>{fx::kEntryWarPlaces[0], fx::kEntryWarPlaces[1]}));
  EXPECT_TRUE(map.warPlacesInTable);
  const std::vector<std::pair<u32, i32>> goals = {{CTypedEntryList::kGoal, 0},
                                                  {CTypedEntryList::kGoal, 3},
                                                  {CTypedEntryList::kUnlockEntry, static_cast<i32>(fx::kEntryOpenUnlock)}};
  EXPECT_EQ(map.goalRows, goals);
  EXPECT_TRUE(map.unlockKindIcon);
  EXPECT_EQ(map.icons, map.rowsWithPlace);
  EXPECT_EQ(map.icons, 5u);
  EXPECT_TRUE(map.iconsAtTheirPlaces);
  EXPECT_TRUE(map.cameraOnPlaceZero);

  // Under the screen, the map's scene: the river file's one line laid as one
  // ribbon (two vertices a point, one strip index each) and the placement
  // file's three effects at their places, as kinds 3, 4 and 6. In view by
  // the announced war's place, the spark of kind 3 plays, its container
  // moved onto its placement; the other two have nothing to play and are
  // retired the frame they start.
  EXPECT_TRUE(map.cloudsLoaded) << "the cloud layer's texture or shader set did not load";
  EXPECT_TRUE(map.cloudsScrollWithTheWind);
  EXPECT_TRUE(map.cloudsCentred);
  EXPECT_TRUE(map.cloudsCovered);
  EXPECT_EQ(map.riverLines, 1u);
  EXPECT_EQ(map.riverPoints, std::size(fx::kWarMapRiverPoints));
  const u32 ribbon = 2 * static_cast<u32>(std::size(fx::kWarMapRiverPoints));
  EXPECT_EQ(map.riverChunks, (std::vector<std::pair<u32, u32>>{{ribbon, ribbon}}));
  ASSERT_EQ(map.placed.size(), std::size(fx::kWarMapPlacements));
  constexpr i32 kPlacedKinds[3] = {3, 4, 6};
  for (u32 i = 0; i < map.placed.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& p = map.placed[i];
    EXPECT_EQ(p.kind, kPlacedKinds[i]);
    for (u32 a = 0; a < 3; ++a) EXPECT_EQ(p.at[a], fx::kWarMapPlacements[i].position[a]);
    EXPECT_EQ(p.playing, i == 0);
  }
  for (u32 a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(map.placed[0].containerAt[a], fx::kWarMapPlacements[0].position[a]);
  // The pond's block is a water block; in the map's first view the scene
  // builds its surface: a quad a sample over each of its four watered tiles
  // (16 each), four vertices a quad, strip-joined by two indices between
  // quads.
  EXPECT_TRUE(map.pondBlockWater);
  EXPECT_FALSE(map.pondSharedQuad);
  constexpr u32 kPondQuads = fx::kWarMapPondSide * fx::kWarMapPondSide * 16;
  EXPECT_EQ(map.pondVertices, 4 * kPondQuads);
  EXPECT_EQ(map.pondIndices, 4 * kPondQuads + 2 * (kPondQuads - 1));
  // The right stick up tilts the camera to its flattest view (-10 degrees)
  // at 30 degrees a second; the sun, out of the picture at the screen's
  // pitch, comes into it with nothing of the terrain in the way: the flare
  // fades in to its full visibility, its halo at full alpha (42 of 255)
  // about the sun's screen point; each frame draws the halo strip and the
  // ghost list. Tilted back down, the sun leaves the picture and the flare
  // fades out.
  EXPECT_EQ(map.sunBefore, 0);
  EXPECT_FLOAT_EQ(map.pitchBefore, COrbitCamera::kFocusPitch);
  EXPECT_FLOAT_EQ(map.pitchUp, COrbitCamera::kPitchMax);
  EXPECT_NEAR(static_cast<f32>(map.tiltUpFrames), 20.0f, 1.0f);
  EXPECT_EQ(map.sunPeak, kFlareVisibilityMax);
  EXPECT_EQ(map.haloAlpha, 42u);
  EXPECT_GT(map.sunScreen[0], 0.0f);
  EXPECT_LT(map.sunScreen[0], static_cast<f32>(map.screen[0]));
  EXPECT_GT(map.sunScreen[1], 0.0f);
  EXPECT_LT(map.sunScreen[1], static_cast<f32>(map.screen[1]));
  EXPECT_GE(map.haloDraws, 1u);
  EXPECT_EQ(map.haloDraws, map.ghostDraws);
  EXPECT_LE(map.pitchDown, map.pitchBefore);
  EXPECT_EQ(map.sunAfter, 0);
  // Held right at the flattest pitch, the stick turns the camera a quarter
  // round in 90 frames (60 degrees a second), to look along the map: every
  // block built is at the level its distance gives, blocks of each reduced
  // level 1-4 are built with their own mesh and strip, and a frame draws
  // each of them as often as any other.
  EXPECT_NEAR(static_cast<f32>(map.turnFrames), 90.0f, 1.0f);
  EXPECT_NEAR(map.turnedYaw, -kHalfPi, 0.02f);
  ASSERT_GT(map.blocksBuilt, 0u);
  EXPECT_EQ(map.blocksOnTheirLevel, map.blocksBuilt);
  for (u32 level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    ASSERT_GT(map.lodMeshes[level], 0u) << "no block at this level";
    EXPECT_EQ(map.lodMeshesOnTheirStep[level], map.lodMeshes[level]);
    EXPECT_GE(map.lodDraws[level], map.lodMeshes[level]);
    EXPECT_EQ(map.lodDraws[level] * map.lodMeshes[1], map.lodDraws[1] * map.lodMeshes[level]);
  }

  // Goal 0's reward list: no data gives the reward table, the list is empty;
  // the grades are the item file's. Its free page: the status cards with the
  // chosen pair.
  EXPECT_TRUE(map.rewardListOpened);
  EXPECT_EQ(map.rewardRows, 0u);
  EXPECT_TRUE(map.gradesFromItems);
  EXPECT_TRUE(map.statusCards);
  EXPECT_EQ(map.firstCard, fx::kEntryCharas[0]);
  EXPECT_EQ(map.secondCard, fx::kEntryCharas[1]);

  // The first war's reward view, button 1: its reward page in the browse
  // mode shows the war's two rewards (items 0 and 1 of the folder) as not
  // yet had, both under the placeholder name, and no other card; leaving it
  // gives the war list back.
  EXPECT_EQ(map.warRewardStage, static_cast<i32>(fx::kEntryWars[0]));
  EXPECT_EQ(map.warRewardMode, u32{CStageRewardListPage::kBrowseMode});
  EXPECT_EQ(map.warRewardItems, (std::vector<u32>{fx::kFixtureWarRewards[0].item, fx::kFixtureWarRewards[1].item,
                                                  CRewardListCard::kNoItem, CRewardListCard::kNoItem}));
  EXPECT_EQ(map.warRewardStates, std::vector<u32>(4, u32{CRewardListCard::kNotHad}));
  ASSERT_EQ(map.warRewardNames.size(), 4u);
  EXPECT_FALSE(map.warRewardNames[0].empty());
  EXPECT_EQ(map.warRewardNames[1], map.warRewardNames[0]);
  EXPECT_EQ(map.warRewardNames[2], "");
  EXPECT_TRUE(map.warListAfterRewards);

  // The story page's faces; the pair confirmed for the war.
  EXPECT_EQ(map.offered, (std::vector<u32>{fx::kEntryCharas[0], fx::kEntryCharas[1]}));
  EXPECT_TRUE(map.facesDrawn);
  EXPECT_EQ(map.pair[0], fx::kEntryCharas[0]);
  EXPECT_EQ(map.pair[1], fx::kEntryCharas[1]);
  // Declined first: the page goes back to the partner's choice without
  // deciding to close; the partner chosen again asks once more.
  EXPECT_EQ(map.stepAfterNo, u32{CStoryCharaPage::kStepSecond});
  EXPECT_EQ(map.decidedAfterNo, 0u);

  // Out of the sequence: the place table and the faces went with it; the
  // war's battle is set up.
  EXPECT_TRUE(map.placesGoneAtWarEntry);
  EXPECT_EQ(map.stageWar, static_cast<i32>(fx::kEntryWars[0]));
  EXPECT_EQ(map.scenario, fx::kEntryWarScenarios[0]);
}

// The second war's row carries an introduction the player has not seen:
// choosing it pushes the script preload (52), which loads the war's scene
// script while the sequence keeps running under it; the sequence then plays
// the introduction (its narrated line shown, confirmed by the player) and
// goes on to the war's story character page. Left, the screen takes goal
// 0 with its pair confirmed: the stored selection sets up its exploration.
TEST_F(WarMapRoad, AChosenWarsUnseenIntroductionIsPreloadedAndPlayedBeforeItsCharacters) {
  S_RUN run;
  const S_MAP_RUN map = RunWarMap(&run, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(g_script, eOUT) << "the script got as far as step " << g_script;
  // Then the goal's pair confirmed: the command page's second choice (3)
  // applies the stored selection and the war entry plays it as the goal's
  // exploration (39 with its menu 42).
  EXPECT_EQ(map.switches, (std::vector<u32>{kDriver, kSequence, kScriptPreload, kWarEntry, 39, kGoalFieldMenu}))
      << run.err;
  EXPECT_FALSE(map.seenBefore);
  EXPECT_GT(map.preloadFrames, 0u);
  // BATTLE_SELECT, then INTRODUCTION_PRE's push, INTRODUCTION and CHARA_SELECT;
  // the story page left, BATTLE_SELECT again, the goal's CHARA_SELECT and OUT.
  const auto select = std::find(map.steps.begin(), map.steps.end(), static_cast<i32>(Seq::kStepBattleSelect));
  ASSERT_NE(select, map.steps.end());
  EXPECT_EQ(std::vector<i32>(select, map.steps.end()),
            (std::vector<i32>{Seq::kStepBattleSelect, Seq::kStepIntroductionPre, Seq::kStepIntroduction,
                              Seq::kStepCharaSelect, Seq::kStepBattleSelect, Seq::kStepCharaSelect, Seq::kStepOut}));
  EXPECT_EQ(map.introductionLine, fx::kEntryIntroductionLine);
  // Before the line the script turned the camera to its preset (where it
  // stands as the line is confirmed), put the pair on the plate, left one
  // label (the other taken off again) and glided its pin to the second
  // place in the new style.
  EXPECT_NEAR(map.cameraYaw, 0.7853982f, 1e-3f) << "preset 1 looks from 45 degrees";
  EXPECT_FALSE(map.cameraMoving);
  EXPECT_EQ(std::vector<i32>(std::begin(map.plate), std::end(map.plate)),
            (std::vector<i32>{fx::kEntryIntroPlatePersons[0], static_cast<i32>(fx::kEntryCharas[0]),
                              fx::kEntryIntroPlatePersons[1], static_cast<i32>(fx::kEntryCharas[1])}));
  EXPECT_EQ(map.slotsUsed, 2u);
  ASSERT_EQ(map.labels.size(), 1u);
  EXPECT_EQ(map.labels[0].id, fx::kEntryIntroLabelPlace);
  EXPECT_EQ(map.labels[0].position[0], fx::EntryPlaceX(fx::kEntryIntroLabelPlace));
  EXPECT_EQ(map.labels[0].position[2], fx::EntryPlaceZ(fx::kEntryIntroLabelPlace));
  ASSERT_EQ(map.pins.size(), 1u);
  const S_MAP_RUN::S_SLOT& pin = map.pins[0];
  EXPECT_FALSE(pin.moving) << "the glide of " << fx::kEntryIntroPinTicks << " ticks ended in the wait";
  EXPECT_EQ(pin.style, fx::kEntryIntroPinStyle);
  const u16 to = fx::kEntryIntroPinPlaces[1];
  EXPECT_EQ(std::vector<f32>(pin.position, pin.position + 3),
            (std::vector<f32>{fx::EntryPlaceX(to), fx::EntryPlaceY(to), fx::EntryPlaceZ(to)}));
  EXPECT_EQ(std::vector<i32>(pin.offset, pin.offset + 2), (std::vector<i32>{85, -85})) << "style 2's offset";
  EXPECT_TRUE(map.introductionSeen);
  EXPECT_TRUE(map.storyPage);

  // Back on the screen, goal 0 chosen and its fixed pair confirmed: the
  // selection holds the row (also as the last row), the set-up record its
  // progress entry's override names and the pair; applying it cleared the
  // notice bits 70 and 71 (the pair has a second chara) and set the battle
  // up from the set-up record's scenario as an exploration (mode 3) of one
  // player with the pair, the setting byte taking the battle's difficulty.
  EXPECT_EQ(map.firstCard, fx::kEntryCharas[0]);
  EXPECT_EQ(map.secondCard, fx::kEntryCharas[1]);
  EXPECT_EQ(map.selectedRow, 0);
  EXPECT_EQ(map.lastRow, 0);
  EXPECT_EQ(map.setupRecord, 0);
  EXPECT_EQ(map.selectionPair[0], fx::kEntryCharas[0]);
  EXPECT_EQ(map.selectionPair[1], fx::kEntryCharas[1]);
  EXPECT_TRUE(map.selectionNoticesBefore);
  EXPECT_FALSE(map.selectionNoticesAfter);
  EXPECT_EQ(map.goalScenario, fx::kEntryGoalScenario);
  EXPECT_EQ(map.goalMode, 3u);
  EXPECT_EQ(map.goalPlayers, 1u);
  EXPECT_EQ(map.goalCharas[0], fx::kEntryCharas[0]);
  EXPECT_EQ(map.goalCharas[1], fx::kEntryCharas[1]);
  EXPECT_EQ(map.settingByte, map.difficulty);
  // The goal's field menu plays the selected row's exploration area.
  EXPECT_EQ(map.fieldGoalRow, 0);
  EXPECT_EQ(map.explorationArea, 0u);
  EXPECT_TRUE(map.areaMap) << "the field load made the row's area map";
}

// A war entry of the second kind chooses the war on the whole map: the war
// list opens over the camera's overview (pulled back at once to the map's
// centre, 4190 units off, looking down at 76 degrees; the icons at full size;
// its kept distance let go once the camera stands), and the war chosen there
// has the camera fly in to its icon: from at most 200 units short of it,
// nearer every frame, until it looks at the icon when the battle choice
// opens.
TEST_F(WarMapRoad, AFreeWarChoiceShowsTheWholeMapAndFliesToTheChosenWar) {
  S_RUN run;
  const S_MAP_RUN map = RunWarMap(&run, false, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(g_script, eOUT) << "the script got as far as step " << g_script;
  ASSERT_TRUE(map.warSelect) << "the sequence never showed the war list";
  EXPECT_EQ(map.steps.front(), static_cast<i32>(Seq::kStepWarSelect));
  EXPECT_FLOAT_EQ(map.overviewTarget[0], 1812.5f);
  EXPECT_FLOAT_EQ(map.overviewTarget[1], 0.0f);
  EXPECT_FLOAT_EQ(map.overviewTarget[2], 960.0f);
  EXPECT_NEAR(map.overviewDistance, 4190.0f, 0.5f);
  EXPECT_NEAR(map.overviewPitch, -76.0f * 0.017453292f, 1e-5f);
  EXPECT_EQ(map.overviewWord, 1u);
  EXPECT_EQ(map.keepDistanceAfter, 0u);
  EXPECT_EQ(map.chaptersOffered, 1u) << "the war list's chapter";

  ASSERT_GE(map.flownTo, 0) << "no icon flown to";
  EXPECT_EQ(map.flownTo, map.focusedPlace) << "the layout's current war";
  EXPECT_EQ(map.flownTo, fx::kEntryWarPlaces[0]) << "the chapter's first war";
  EXPECT_GE(map.flight.size(), 20u) << "a flight of 0.5 s";
  ASSERT_GE(map.flight.size(), 2u);
  EXPECT_LE(map.flight.front(), 200.0f + 1e-2f);
  for (size_t n = 1; n < map.flight.size(); ++n) EXPECT_LE(map.flight[n], map.flight[n - 1] + 1e-3f) << n;
  EXPECT_LT(map.flight.back(), map.flight.front());
  EXPECT_LT(map.arrivedOff, 1e-2f);
  EXPECT_EQ(map.overviewWordAfter, 0u);
}

}  // namespace
}  // namespace war_map_test
