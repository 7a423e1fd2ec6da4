// An exploration of the fixture battle on the program's own start-up, main
// loop and shut-down: the fixture event battle (game mode 1) set up on the
// title and entered through the war entry 32, which changes to the field
// load 39 with the preparation menu 40;
// the menu decided, the field entry 45 runs the contents' second half and
// the set-up, the field 46 runs over the folder's stage and is left, and 39
// goes back to the title with the field unloaded; or the field is won, ends
// after its delay and 39 goes on to the result screen 48, or in game mode 3
// (a goal exploration) to the goal result screen 49. Headless.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app_window.h"
#include "app/flow_services.h"
#include "app/flow_state_manager.h"
#include "app/flow_state_table.h"
#include "app/states/exploration_menu_states.h"
#include "app/states/field_state.h"
#include "app/testing/game_start_run.h"
#include "engine/collision/collision_bodies.h"
#include "game/battle/character.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/resources/resource_lookups.h"
#include "game/hud/battle_hud.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"
#include "game/data/suspend_data.h"
#include "game/effect/post_effect_controller.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "game/stage/area_map.h"
#include "platform/window.h"

namespace game_field_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kTitle = 6, kWarEntry = 32, kField = 46, kResult = 48, kGoalResult = 49;
constexpr u32 kGoalGameMode = 3;
constexpr u32 kMenuFrames = 20, kFieldFrames = 120;
// Field frames over which an event runs under the motion camera (area
// flags 8 and 9, camera type 13); the post effects are read at the last.
constexpr u32 kEventFrom = 20, kEventTo = 22;
constexpr u32 kEventAreaFlags = 0x300;
// The leader switch with a new character for player 1 (mode 1), pushed over
// the field at this field frame of the run that leaves the field.
constexpr u32 kLeaderSwitch = 19, kSwitchAt = 25;
// A field that is won waits out its end delay (300 frames) before it
// leaves: it is won early, each frame costing a great deal under the
// sanitizers.
constexpr u32 kWinFrames = 30;
// A field frame by which the battle rules have run.
constexpr u32 kRulesFrame = 20;

struct S_FIELD_RUN {
  std::vector<u32> switches;  // states made from the change to 32 on
  bool entered = false;
  bool menuDecided = false;
  u32 fieldFrames = 0;
  bool stageLoaded = false, aiRoot = false, battleWorld = false, playerCharacter = false;
  bool emptiedAfterLeave = false;
  u32 titleFramesAfter = 0;
  u32 frames = 0;
  u32 resultFrames = 0;  // frames 48 or 49 ran entered
  bool fieldEvents = false;       // the field event manager ran with the field
  bool collisionWorld = false;    // the field has its collision world
  bool collisionGone = false;     // and it went with the field
  bool fieldEventsAfter = false;  // and was still there once the field had gone
  bool areaMap = false;           // the goal row's area map, offered to the exploration goals
  bool areaMapAfter = false;      // and still there once the field had gone
  bool fieldMenu = false;         // the HUD set-up's field menu, stepped open with the field
  bool fieldMenuAfter = false;    // and still held once the field had gone
  bool worldIcons = false;        // the HUD's world icon layer with its source
  bool worldIconsAfter = false;   // the source still in once the field had gone
  // The post effects the field's view profile asked for while the event ran.
  bool postEffects = false;
  u32 technique = 0;
  f32 ougiCentre[2] = {}, ougiWeight = 0.0f, aperture = 0.0f;
  // The leader switch: frames it ran, and player 1's character once the
  // field came back (there, with its model ready).
  u32 switchFrames = 0;
  const CCharacter* leaderBefore = nullptr;
  // The battle state once the field's first frames have run the rules.
  f32 timeLimit = 0.0f;
  bool decided = false;
  u32 result = 0;
  u32 startPeriod = 0;
  bool foldedBack = false;  // on the switch's first frame, another leader character
  bool switchedCharacter = false;
};

S_FIELD_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;
u32 g_menuFrames = 0;
bool g_win = false;  // the field is won instead of left
u32 g_gameMode = fx::kFixtureBattleGameMode;

void EnterFixtureField() {
  IBattleHost* battle = g_CampaignServices.battle;
  ASSERT_NE(battle, nullptr);
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
  u8 setting = 1;
  // A goal exploration takes its weather from the scenario and its start
  // period from the chapter and the exploration slot, as its set-up does.
  const bool goal = g_gameMode == kGoalGameMode;
  battle->SetupBattle(fx::kFixtureBattleScenario, 1, &setting, fx::kFixtureBattleChara, kBattleCharaNone,
                      g_gameMode, goal ? 4 : 0, goal ? 12 : 0);
  // A goal exploration plays goal row 0, whose set numbers name the
  // folder's area-map files.
  g_SelectionState.selectedRow = g_gameMode == kGoalGameMode ? 0 : -1;
  ChangeFlowState(kWarEntry, 0, 0, 0, 0);
  g_run.entered = true;
}

void CloseWindow() { plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0); }

// Each frame: the start-up messages confirmed; on the title the field is
// entered; the preparation menu decided once open; the field left after its
// running frames; back on the title the window closes.
void ScriptFrame() {
  NominalFrame();
  // A hang guard: a road that stalls ends the run and fails on its switches.
  if (++g_run.frames > 20000) return CloseWindow();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (id == kTitle && !g_FlowStateManager.IsLoading()) {
    ++g_titleFrames;
    if (!g_run.entered && g_titleFrames == 30) {
      EnterFixtureField();
    } else if (g_run.entered && ++g_run.titleFramesAfter == 10) {
      g_run.emptiedAfterLeave = g_pBattleMain && g_pBattleMain->IsEmpty();
      g_run.collisionGone = !orgl::g_pCollisionBodyTable;
      CloseWindow();
    }
    return;
  }
  CFlowState* current = g_FlowStateManager.GetCurrentState();
  if (auto* menu = dynamic_cast<CPreparationMenuState*>(current); menu && menu->GetRoot() && !g_run.menuDecided) {
    if (++g_menuFrames == kMenuFrames) {
      CFieldMenuRoot* root = menu->GetRoot();
      root->exitCode = CMenuLayout::kNoExit;
      root->Close();
      root->closeResult = 1;
      g_run.menuDecided = true;
    }
    return;
  }
  if ((id == kResult || id == kGoalResult) && !g_FlowStateManager.IsLoading()) {
    if (g_pFieldEventManager) g_run.fieldEventsAfter = true;
    if (g_pBattleMain && g_pBattleMain->m_fieldMenu) g_run.fieldMenuAfter = true;
    if (g_pHudWorldIconSource) g_run.worldIconsAfter = true;
    if (g_pAreaMap || g_CampaignServices.exploration) g_run.areaMapAfter = true;
    if (++g_run.resultFrames == 30) return CloseWindow();
  }
  if (id == kLeaderSwitch && ++g_run.switchFrames == 1) {
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.foldedBack = player && player->character != g_run.leaderBefore;
  }
  if (id != kField || g_FlowStateManager.IsLoading() || !dynamic_cast<CFieldState*>(current)) return;
  if (++g_run.fieldFrames == 1) {
    const CBattleMain* main = g_pBattleMain;
    g_run.stageLoaded = main && main->m_stage;
    g_run.aiRoot = main && main->m_aiRoot;
    g_run.battleWorld = g_pBattleWorld != nullptr;
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.playerCharacter = player && player->character;
    g_run.fieldEvents = g_pFieldEventManager != nullptr;
    g_run.collisionWorld = orgl::g_pCollisionBodyTable && main && main->m_collisionWorldFlag;
    g_run.areaMap = g_pAreaMap && g_pAreaMap->AreaCount() == 1 && g_CampaignServices.exploration;
  }
  if (g_run.fieldFrames == kRulesFrame) {
    g_run.timeLimit = g_BattleGlobals.timeLimit;
    g_run.decided = (g_BattleGlobals.flags & eBF_DECIDED) != 0;
    g_run.result = g_BattleGlobals.result;
    g_run.startPeriod = static_cast<u32>(g_BattleGlobals.clockStart / 7200.0f);
  }
  if (g_run.fieldFrames >= kEventFrom && g_run.fieldFrames <= kEventTo + 1) {
    const bool on = g_run.fieldFrames <= kEventTo;
    CPostEffectController* controller = CPostEffectController::Get();
    if (g_run.fieldFrames == kEventFrom && controller) {
      // Cleared first, so only the profile can have set them.
      controller->SetOugiBlurCoord(0, 0.0f, 0.0f);
      controller->SetOugiBlurWeight(0, 0.0f);
      controller->SetGokuiAperture(0, 0.0f);
    }
    if (g_run.fieldFrames == kEventTo) {
      CPostEffectManager* post = GetPostEffectManager();
      g_run.postEffects = post && controller;
      if (g_run.postEffects) {
        g_run.technique = post->GetTechnique();
        const PostEffectSceneParams& params = controller->GetParams(0);
        g_run.ougiCentre[0] = params.ougiBlurCoord.x;
        g_run.ougiCentre[1] = params.ougiBlurCoord.y;
        g_run.ougiWeight = params.ougiBlurWeight;
        g_run.aperture = controller->FindGokui(0)->aperture;
      }
    }
    g_BattleGlobals.displayFlags =
        on ? (g_BattleGlobals.displayFlags | kEventAreaFlags) : (g_BattleGlobals.displayFlags & ~kEventAreaFlags);
    if (g_pPlayerDataManager) g_pPlayerDataManager->SetCameraMode(0, on ? kCameraModeEntry : kCameraModeFollow);
  }
  if (!g_win && g_run.fieldFrames == kSwitchAt) {
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.leaderBefore = player ? player->character : nullptr;
    PushFlowState(kLeaderSwitch, 1, fx::kFixtureBattleChara, 0, 0);
  }
  if (!g_win && g_run.fieldFrames == kSwitchAt + 1) {
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.switchedCharacter = player && player->character && player->character->IsModelReady();
  }
  if (g_run.fieldFrames != (g_win ? kWinFrames : kFieldFrames)) return;
  // Open only once the frames have stepped it through its opening.
  g_run.fieldMenu = g_pBattleMain && g_pBattleMain->m_fieldMenu && g_pBattleMain->m_fieldMenu->IsOpen();
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  g_run.worldIcons = hud && hud->worldIcons && hud->worldIcons->sortArray && g_pHudWorldIconSource;
  if (!g_win) {
    g_BattleGlobals.flags |= eBF_LEFT_EXPLORATION;
  } else if (CBattleEventSystem* events = GetBattleEventSystem()) {
    events->SetOutcome(kOutcomeVictory, 0);
  }
}

void NoteSwitch(u32 id, u32) {
  if (id == kWarEntry || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class GameField : public GameStart {
 protected:
  S_FIELD_RUN RunField(S_RUN* run, bool win = false, u32 gameMode = fx::kFixtureBattleGameMode) {
    g_run = {};
    g_win = win;
    g_gameMode = gameMode;
    g_confirm = {};
    g_titleFrames = 0;
    g_menuFrames = 0;
    // The model-file rows are built into the program; the fixture's row
    // names its character model.
    SetResourceFileTables(&fx::FixtureResourceFileTables());
    *run = RunNominal(dir_.File(win ? (gameMode == kGoalGameMode ? "documents-goal" : "documents-won") : "documents"),
                      NoteSwitch, ScriptFrame);
    SetResourceFileTables(nullptr);
    g_confirm.Release();
    return g_run;
  }
};

TEST_F(GameField, TheFixtureFieldLoadsThroughItsMenuRunsAndLeavesToTheTitle) {
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(field.entered) << "the title was reached";
  EXPECT_TRUE(field.menuDecided) << "the preparation menu opened";
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 19, 6})) << run.err;
  EXPECT_GE(field.fieldFrames, kFieldFrames);
  // The leader switch folded player 1's leader back and spawned it again
  // (the fixture's model is loaded already, so at once), popping once its
  // model was ready.
  EXPECT_GT(field.switchFrames, 0u);
  EXPECT_TRUE(field.foldedBack);
  EXPECT_TRUE(field.switchedCharacter);
  // The field load made the field from the folder's files.
  EXPECT_TRUE(field.stageLoaded);
  EXPECT_TRUE(field.aiRoot);
  EXPECT_TRUE(field.battleWorld);
  EXPECT_TRUE(field.playerCharacter) << "player 1's force leader was spawned into the field";
  EXPECT_TRUE(field.emptiedAfterLeave) << "39 unloaded the field";
  EXPECT_TRUE(field.collisionWorld);
  EXPECT_TRUE(field.collisionGone);
  // An event under the motion camera: the fixture stage's ougi blur at the
  // screen's middle with weight 12 (technique 3) and its aperture.
  ASSERT_TRUE(field.postEffects);
  EXPECT_EQ(field.technique, 3u);
  EXPECT_EQ(field.ougiCentre[0], 0.5f);
  EXPECT_EQ(field.ougiCentre[1], 0.5f);
  EXPECT_EQ(field.ougiWeight, 12.0f);
  EXPECT_EQ(field.aperture, 0.4f);
}

// Won, the field waits out its delay, fades and pops; 39 goes on to the
// result screen of game mode 1, which loads its images and runs.
TEST_F(GameField, AWonFieldEndsAfterItsDelayAndGoesToTheResultScreen) {
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 48})) << run.err;
  EXPECT_GE(field.fieldFrames, kWinFrames + 300) << "the field's six seconds of end delay";
  EXPECT_EQ(field.resultFrames, 30u) << "the result screen loaded and ran";
}

// A goal exploration of the same field: 32 opens the goal preparation menu
// 42, and the won field goes on to the goal result screen 49, which loads
// its images with mode 3 and runs.
TEST_F(GameField, AWonGoalExplorationGoesToTheGoalResultScreen) {
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run, true, kGoalGameMode);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_TRUE(field.menuDecided) << "the goal preparation menu opened";
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 42, 45, 46, 49})) << run.err;
  EXPECT_EQ(field.resultFrames, 30u) << "the goal result screen loaded and ran";
  EXPECT_TRUE(field.fieldEvents) << "a goal exploration runs the field event manager";
  EXPECT_FALSE(field.fieldEventsAfter) << "the field's Leave frees it";
  EXPECT_TRUE(field.fieldMenu) << "game mode 3's HUD set-up makes and opens the field menu";
  EXPECT_FALSE(field.fieldMenuAfter) << "the HUD teardown frees it";
  EXPECT_TRUE(field.worldIcons) << "game mode 3's HUD has the world icon layer, fed while the field runs";
  EXPECT_FALSE(field.worldIconsAfter) << "the battle's end takes the source out";
  EXPECT_TRUE(field.areaMap) << "the goal row's area map, read by the exploration goals while the field runs";
  EXPECT_FALSE(field.areaMapAfter) << "the battle's end frees it";
  // Scenario 1 lies outside 225-252: its time comes from the exploration
  // slot, which gives none, so the battle runs without a limit and is not
  // decided by time; it starts at the chapter's period (its time byte 0 is
  // night: 4 - 0 / 2).
  EXPECT_TRUE(std::isinf(field.timeLimit)) << field.timeLimit;
  EXPECT_FALSE(field.decided);
  EXPECT_EQ(field.result, kBattleResultUndecided);
  EXPECT_EQ(field.startPeriod, 4u);
}

}  // namespace
}  // namespace game_field_test
