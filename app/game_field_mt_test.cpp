// An exploration of the fixture battle on the program's own start-up, main
// loop and shut-down: the fixture event battle (game mode 1) set up on the
// title, or a war's battle set up through its war entry, entered through
// the war entry 32, which changes to the field load 39 with the preparation
// menu 40; the menu decided, the field entry 45 runs the contents' second
// half and the set-up, and the field 46 runs over the folder's stage. Left,
// 39 goes back to the title with the field unloaded; decided by the rules
// (won by fighting, lost, timed out), the field ends after the end wait and
// 39 goes on to the result screen 48, which grades, commits and saves (or
// puts the campaign back and saves it as it was), or in game mode 3 (a goal
// exploration) to the goal result screen 49. The field's support call
// notice steps once a frame while its call waits and while its end flash
// runs; player 1's use of the call spends its cost and plays the order's
// cut-in, which holds the notice. Saved from its pause menu 41, the field is continued by a second
// start from the title's load screen through the field reload 44. Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/achievement_manager.h"
#include "game/session/adapters/battle_road.h"
#include "game/session/battle_session.h"
#include "game/session/adapters/loading_tips.h"
#include "app/app_window.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_manager.h"
#include "game/session/flow_state_table.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "game/session/states/exploration_menu_states.h"
#include "game/session/states/field_state.h"
#include "game/session/states/field_states.h"
#include "app/testing/game_start_run.h"
#include "app/testing/save_request.h"
#include "app/testing/road_keys.h"
#include "app/testing/library_road.h"
#include "app/testing/road_script.h"
#include "game/session/states/save_load_state.h"
#include "game/data/system_data.h"
#include "game/data/text_bank.h"
#include "game/menu/save/save_load_page.h"
#include "game/menu/system/system_menu_page.h"
#include "game/menu/title/title_screen.h"
#include "game/menu/camp/chara_info_page.h"
#include "game/menu/camp/item_set_page.h"
#include "game/menu/camp/moves_chart.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/camp/skill_slots_page.h"
#include "game/menu/camp/skill_view_page.h"
#include "game/menu/camp/weapon_change_page.h"
#include "game/menu/library/war_pages.h"
#include "game/menu/field/battle_log_page.h"
#include "game/menu/field/field_command_page.h"
#include "game/menu/field/objectives_page.h"
#include "game/menu/field/officer_list_page.h"
#include "game/menu/field/war_info_pages.h"
#include "game/menu/field/stage_overview_page.h"
#include "game/menu/field/war_items.h"
#include "game/menu/field/stage_info_panel.h"
#include "game/menu/field/war_status_pages.h"
#include "game/menu/options/music_select_page.h"
#include "game/menu/common/image_pair_menu_page.h"
#include "game/menu/field/field_top_pages.h"
#include "game/menu/fieldroots/exploration_menu_roots.h"
#include "game/menu/common/item_list.h"
#include "game/menu/common/item_list_page.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/result/exploration_goals_page.h"
#include "game/menu/result/material_gain_page.h"
#include "game/menu/result/growth_result_page.h"
#include "game/menu/result/exploration_result_screen.h"
#include "game/session/states/exploration_result_states.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/ui_services.h"
#include "engine/collision/collision_bodies.h"
#include "engine/core/deferred_command_worker.h"
#include "game/audio/bgm_player.h"
#include "game/battle/battle_world.h"
#include "game/audio/se_manager.h"
#include "game/audio/slod_player.h"
#include "game/battle/rules/battle_managers.h"
#include "game/data/game_flags.h"
#include "game/event/scene/event_scene.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage.h"
#include "tools/fixtures/event_folder.h"
#include "game/battle/character.h"
#include "game/battle/field_items.h"
#include "game/battle/unit_manager.h"
#include "game/battle/player/player_data.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_start_copies.h"
#include "game/battle/rules/support_orders.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/state/battle_state.h"
#include "game/data/resources/resource_lookups.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_call_notice.h"
#include "game/hud/hud_cut_in.h"
#include "game/hud/hud_services.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/fieldmenu/common_menu_part.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/audio/bgm_player.h"
#include "game/data/campaign_services.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/campaign_grants.h"
#include "game/data/save_files.h"
#include "game/data/war_records.h"
#include "game/data/suspend_data.h"
#include "game/effect/post_effect_controller.h"
#include "app/testing/post_effect_reads.h"
#include "tools/fixtures/post_effect_file.h"
#include "engine/posteffect/post_effect_mgf.h"
#include "game/effect/app_post_effect_functors.h"
#include "game/ai/ai_command.h"
#include "game/battle/state/officer_record.h"
#include "game/event/field/balloon_set.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/battleentry/war_entry_data.h"
#include "game/menu/menu_services.h"
#include "game/menu/fieldroots/field_menu_roots.h"
#include "game/menu/result/result_pages.h"
#include "game/menu/result/result_sequence.h"
#include "game/menu/result/skill_result_pages.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/stage/area_map.h"
#include "game/session/frame_services.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_manager.h"
#include "game/session/adapters/field_warp.h"
#include "platform/window.h"
#include "tools/fixtures/battle_entry_data.h"
#include "tools/fixtures/fixture_texts.h"
#include "tools/fixtures/battle_outcome_data.h"
#include "tools/fixtures/battle_hud_data.h"
#include "tools/fixtures/camp_data.h"

namespace game_field_test {
namespace {

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;

constexpr u32 kFieldReload = 44, kStoryDispatch = 54;
constexpr u32 kTitle = 6, kWarEntry = 32, kFieldEntry = 45, kField = 46, kResult = 48, kGoalResult = 49,
              kSaveScreen = 71;
constexpr u32 kGoalGameMode = 3;
// The field runs until its support call has been measured (below).
constexpr u32 kMenuFrames = 20, kFieldFrames = 220;
// A menu held this long hears its music: the title's fades out first.
constexpr u32 kCampMusicMenuFrames = 120;
// Field frames over which an event runs under the motion camera (area
// flags 8 and 9, camera type 13); the post effects are read at the last.
constexpr u32 kEventFrom = 20, kEventTo = 22;
constexpr u32 kEventAreaFlags = 0x300;
// The leader switch with a new character for player 1 (mode 1), pushed over
// the field at this field frame of the run that leaves the field.
constexpr u32 kLeaderSwitch = 19, kSwitchAt = 25;
constexpr f32 kTroopLag = 2500.0f;  // how far the partner swap's troop record trails its leader
// A field that is won waits out its end delay (300 frames) before it
// leaves: it is won early, each frame costing a great deal under the
// sanitizers.
constexpr u32 kWinFrames = 30;
// The support call: asked for at this field frame, held on show once its
// cut-in is over (the fixture's parameter tables give calls no duration)
// and measured over kSupportFrames with the call waiting to be used; then
// player 1 uses it with kSupportPoints call points, and once the order's
// cut-in is over its end flash is measured over kEndFlashFrames.
constexpr u32 kSupportCallAt = kSwitchAt + 2, kSupportFrames = 60, kEndFlashFrames = 30;
constexpr u32 kSupportCall = 0, kNextSupportCall = 1;
constexpr f32 kSupportHeldFrames = 600.0f;
constexpr u32 kSupportPoints = 3500;
// The run that uses the call (the preparation walk's) uses it past the
// pouch's last press and its rest (kPouchAt, below), and its field runs on
// until the order's cut-in and the end flash after it have been measured.
constexpr u32 kUseCallAfter = 155, kUseCallFieldFrames = 330;
// A field frame by which the battle rules have run.
constexpr u32 kRulesFrame = 20;
// The game flag the last war's clear sets beside the notice byte's all-wars bit.
constexpr u32 kAllWarsClearedFlag = 14152;

struct S_FIELD_RUN {
  std::vector<u32> switches;  // states made from the change to 32 on
  bool entered = false;
  bool menuDecided = false;
  // The music the preparation menu (the field camp) asked for, and whether
  // the music player played it later on the road (once the title's faded).
  i32 campMusicAsked = -1;
  bool campMusicPlayed = false;
  u32 fieldFrames = 0;
  bool stageLoaded = false, aiRoot = false, battleWorld = false, playerCharacter = false;
  bool emptiedAfterLeave = false;
  u32 titleFramesAfter = 0;
  u32 frames = 0;
  u32 resultFrames = 0;  // frames 48 or 49 ran entered
  // 48's all-wars notice: the progress notice byte on 48's first frame;
  // once its message box showed the notice, its text, the byte and the
  // all-wars game flag.
  u8 noticeByteBefore = 0xFF, noticeByteShown = 0;
  std::string noticeText;
  bool allWarsFlag = false;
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
  // The technique the setup ran last once the event's frames were drawn,
  // and the levels its multi-level filter built.
  u32 ranTechnique = 99, filterLevels = 0;
  // The leader switch: frames it ran, and player 1's character once the
  // field came back (there, with its model ready).
  u32 switchFrames = 0;
  // The field entry's load screen: its mode and page on 45's frames, and
  // the pop-up entries its tips page showed.
  u32 tipsFrames = 0, tipsMode = 99;
  i32 tipsPage = -1;
  std::vector<i32> tipsShown;
  const CCharacter* leaderBefore = nullptr;
  // The battle state once the field's first frames have run the rules.
  f32 timeLimit = 0.0f;
  bool decided = false;
  u32 result = 0;
  u32 startPeriod = 0;
  u32 difficulty = 0, enemyLevel = 0;
  // The fight: attack presses; the enemy commander's fall, where its
  // character stood then and its troop; the battle's outcome as the event
  // system left it and the end step's mark and music.
  u32 presses = 0;
  bool commanderFell = false;
  f32 commanderAt[2] = {};
  i32 commanderTroop = -1;
  u32 outcome = 2, resultAtEnd = kBattleResultUndecided;
  // The HUD's result clock: the most it read while undecided, and once the
  // result was set its frames, first and last reading and whether no
  // frame's reading fell below the one before.
  f32 resultClockUndecided = 0.0f, resultClockFirst = -1.0f, resultClockLast = -1.0f;
  u32 resultClockFrames = 0;
  bool resultClockRising = true;
  bool endHandled = false, timeUp = false;
  i32 endMusic = -1;
  bool clockMoved = false;  // put on towards the limit, the battle undecided then
  // The drop: the field items standing once the commander fell (kind, tag
  // and place of the first); the battle's reward total.
  u32 dropsSeen = 0, dropKind = 0;
  i32 dropTag = -1;
  f32 dropAt[2] = {};
  // The drop taken by touch: the frame's rise of the reward total then.
  bool dropTaken = false;
  u32 rewardByTake = 0;
  // The HUD's pick-up log then: its lines and the first line.
  u32 pickupLines = 0;
  CBattleHud::SPickupLogEntry pickupLine{};
  u32 playerForce = kForceCount;
  u32 rewardTotal = 0;
  // A won run's second field item, a points pick-up (kind 17) put at player
  // 1's feet once the bag was taken: the frame's rise of the battle's points
  // when it went, and the HUD's log then (its lines and the last line).
  bool pointsDropQueued = false, pointsDropSeen = false, pointsDropTaken = false;
  u32 pointsBeforeTake = 0, pointsByTake = ~0u, pointsDropLines = 0;
  CBattleHud::SPickupLogEntry pointsDropLine{};
  // The growth page (3) as its first chara showed: the gains panel's values
  // and whether it was open, and the page's flow through the points pop-up.
  bool growthPageSeen = false, gainsOpen = false, pointsPopupStep = false, pointsPopupSeen = false;
  u32 gainsPoints = ~0u, gainsWeapon = 0, gainsChara = 0, growthChara = ~0u;
  // 48: what its Enter rated and queued, the values before and after the
  // commit and the war's record after the clear.
  bool resultNoted = false, resultValid = false;
  SMenuGradeResult grade;
  bool gradePage = false;
  std::vector<u32> pages;
  // The mission page's rows {number, outcome state, title, text}.
  struct SMissionRow {
    u32 number, state;
    std::string title, description;
  };
  std::vector<SMissionRow> missionRows;
  // The pages 48's root showed, in order.
  std::vector<i32> pagesShown;
  // The materials page (6) as it opened: its rows; then its detail panel,
  // opened and closed on the detail key before the page is confirmed.
  u32 materialStep = 0;  // 0 not open yet, 1 detail asked, 2 closing asked, 3 confirmed
  std::vector<SMaterialGainRow> materialRows;
  u32 giftStockAtPage = ~0u, giftStockSaved = ~0u;
  i32 materialDetailItem = -1;
  bool materialDetailShown = false, materialDetailClosed = false;
  // The skill drop recorded once the points pick-up has gone; page 4's
  // cells {skill, level} as it opened and whether its cards turned (decide
  // then closes it), page 5's roster cells once
  // it browses them (its pop-up shown on the way), and the skill's record
  // at the save screen.
  bool skillDropRecorded = false;
  std::vector<std::pair<u32, i32>> gainCells, listCells;
  bool gainTurned = false, listPopupStep = false, listPopupSeen = false;
  u8 skillFlagsSaved = 0, skillLevelSaved = 0;
  u32 listCompensation = ~0u;
  // The reward page: the reward points' rises while it showed; the frames
  // its next reward waited on the strip's count-up, and whether its go-on
  // flag was ever raised while the strip counted; the strip's stones and
  // the reward points once the page had gone.
  std::vector<u32> rewardRises;
  u32 framesWaitingOnStrip = 0;
  bool goOnWhileCounting = false;
  bool stripIsFieldMenuPart = false;
  bool rewardPageSeen = false;
  // The war-result achievements asked for by the save: 5 (the best grade
  // once) and 6 (ten times).
  bool bestGradeOnce = false, bestGradeTenTimes = true;
  u32 rewardPointsAtRewards = 0, stonesAfterRewards = ~0u, rewardPointsAfterRewards = 0;
  // The merit page: its chapter, the bonus and totals it set its counters
  // to, the counters once it waited for the confirm, and the stock then.
  i32 meritChapter = -2;
  u32 meritBonus = ~0u, meritTotalBefore = ~0u, meritTotalAfter = ~0u, meritStockBefore = ~0u, meritStockAfter = ~0u;
  i32 meritShown[2] = {-1, -1};
  u32 moneyBefore = 0, moneyAfter = 0, pointsBefore = 0, pointsAfter = 0, rewardPointsBefore = 0, rewardPointsAfter = 0;
  u32 saleTotal = 0, bonusTotal = 0, forceTotal = 0;
  u32 battlesBefore = 0, battlesAfter = 0, koTotalBefore = 0, koTotalAfter = 0;
  // The roster's saved KO total before the commit, after it and read back
  // from the save; the player force's KOs the commit adds.
  u32 rosterKosBefore = 0, rosterKosAfter = 0, rosterKosReloaded = 0, forceKos = 0;
  u8 warState = 0, warBestGrade = 0xFF;
  // The campaign when the save screen came up, and once that save had been
  // read back over a changed campaign.
  bool saveScreen = false, reloaded = false, reloadedEqual = false;
  std::vector<u8> rosterSaved, warsSaved, progressSaved;
  // The battle-start copies as 48 found them; the result code when the
  // time ran out.
  std::vector<u8> rosterCopy, warsCopy, progressCopy;
  u32 resultAtTimeUp = kBattleResultUndecided;
  bool foldedBack = false;  // on the switch's first frame, another leader character
  // The partner swap: player 1's leader troop's stored place, put off its
  // leader before the push and read on the switch's first frame, and where
  // the leader character stood.
  f32 troopBefore[2] = {}, troopAfter[2] = {}, leaderAt[2] = {};
  bool troopNoted = false;
  bool switchedCharacter = false;
  // The frame after: the world's player 1 character and what player 1's
  // camera follows are the new leader.
  bool switchWorldPlayer = false, switchCamera = false;
  // The fixture event requested over the field (a battle request naming its
  // gallery row): the battle stage's object records' fade levels (lowest and
  // highest over every record) and whether the stage's sound layout ran,
  // before the request, on the scene's playing frames and after it.
  struct SStageMarks {
    u32 records = 0;
    u32 lowest = 255, highest = 0;
    bool layoutRunning = false;
  } stageBefore, stageDuring, stageAfter;
  u32 sceneFrames = 0;
  // The event players' technique on the event's frames: the depth of
  // field's merge wrote its weight row into "texWeight" from the bound
  // camera values, each of its two rows in turn, and the hexagonal blur's
  // last step weighted a third.
  struct S_EVENT_DOF {
    u32 frames = 0, technique1 = 0;
    bool weightBound = true;
    bool written[2] = {};
    f32 aperture = -1.0f, boundAperture = -2.0f;
    std::vector<f32> hexWeight;
    // Texel 0 of the adapted luminance's two textures, and what the event's
    // environment block gives for it.
    f32 adapted[2] = {-1.0f, -1.0f}, adaptedFromBlock = -2.0f;
    std::vector<u8> row;  // the row last written, one byte a depth
  } dof;
  // The speech balloons' texts with the person of each, as they opened.
  std::vector<std::pair<std::string, i32>> balloons;
  // The support call notice: its time left over the frames the call waited
  // to be used (the HUD's support word set), then its end flash's time over
  // as many frames.
  u32 supportStep = 0, supportFrom = 0;
  f32 timeLeftFrom = 0.0f, timeLeftTo = 0.0f, endTimeFrom = 0.0f, endTimeTo = 0.0f;
  bool callWaited = true;  // the call stayed on show, not ending, every measured frame
  // Player 1 using the call: the call points before and after, the order
  // cut-in it started (its pips lit at the start and once the spent one went
  // out, the frames it ran, both of its effects' steps reached) and the
  // call's end flash held while the cut-in ran.
  u32 pointsBeforeUse = ~0u, pointsAfterUse = ~0u;
  bool cutInStarted = false;
  u32 cutInPips = ~0u, litAtStart = ~0u, litAtEnd = ~0u, cutInFrames = 0;
  bool cutInFlash = false, cutInBurst = false;
  f32 endTimeAtUse = -1.0f;
  bool endHeldInCutIn = true;
  // A second call granted during the end flash.
  bool nextCallTaken = false, nextCallShown = false, nextCallEnding = true, nextCallQueued = true;
  // A goal exploration's field shot: the nearest the field camera's blend
  // came to the shot's eye while it held the view, and the first field
  // frame it had given the view back on.
  f32 shotEyeMiss = -1.0f;
  u32 shotBackAt = 0;
};

// How a run ends its field: left by the player; won by fighting (the
// player attacks); lost or timed out by the rules while the player stands.
enum class EFieldEnd { kLeave, kWin, kStand };

S_FIELD_RUN g_run;
S_STARTUP_CONFIRM g_confirm;
talv::testing::S_ROAD_KEYS g_keys;
u32 g_titleFrames = 0;
u32 g_menuFrames = 0;
u32 g_menuFramesToDecide = kMenuFrames;
EFieldEnd g_end = EFieldEnd::kLeave;
bool g_byWar = false;  // entered through the war entry of a war of the war table
u32 g_war = 0;
u32 g_gameMode = fx::kFixtureBattleGameMode;
constexpr u8 kWonDifficulty = 2;  // the options' difficulty of the runs through a war

template <class T>
std::vector<u8> Bytes(const T& object) {
  const u8* b = reinterpret_cast<const u8*>(&object);
  return {b, b + sizeof(T)};
}

constexpr u32 kPointsPickup = 17;  // a point for the battle's points total
// The skill the won war's run records as dropped twice, new to the
// campaign, at its first level: the fixture's item of that number sells,
// so the second drop, not kept, is sold.
constexpr u32 kWonSkill = fx::kCampMaterial;
constexpr i32 kWonSkillLevel = 1;
constexpr u32 kWonSkillDrops = 2;
u32 g_attackFrom = 0;  // a won run's player attacks from this field frame on
// The timed-out battle's minute passes with the players standing alone:
// nothing on the field moves but the clock. Once the clock runs it is put
// on to kClockLeftAtMove before the limit, which the battle's own clock
// steps then cross.
bool g_clockOnToTimeUp = false;
constexpr f32 kClockLeftAtMove = 2.0f;
// A lost run's leader is left one point of life at this field frame: the
// enemy's next hit defeats it, rather than a long fight's.
bool g_leaderNearlyDown = false;
constexpr u32 kNearlyDownAt = 30;

// The goal exploration's walk: player 1 stands on fine map cells of goal
// row 0's room one frame each, along three rows that reveal the whole room;
// the row's exploration grid and the map's fog are read each frame. Then
// player 1 is put back where it began, near the enemy it fights.
bool g_fogWalk = false;
struct S_FOG_RUN {
  bool allCoveredAtEntry = false;  // every cell of the row set before the field ran
  std::vector<std::pair<i32, i32>> visited;  // the cells the map revealed around, frame by frame
  std::vector<bool> nearVisited;  // by grid cell: within two steps of a visited cell
  u32 framesChecked = 0;
  u32 framesClearAsWalked = 0;   // the row's clear cells were exactly those within two steps of the cells visited
  u32 framesFogAsTheRow = 0;     // the map's IsFogCell answered the row's bits
  u32 roomCellsAtLevel = 0;      // the room's explored cells when the goal's level rose
  u32 roomCellsAtEnd = 0;
  u8 levelAtStart = 99, levelAtEnd = 0;
  bool levelEarly = false;  // the level rose before the room was 90 % explored
  orgl::S_FLOAT_VECTOR4 start{};  // where player 1 stood as the walk began
};
S_FOG_RUN g_fog;
constexpr u32 kFogRoomCells = 15;  // the room's fine cells along each axis
constexpr u32 kFogWalkStart = 40;  // once the outing has settled
bool g_partnerSwap = false;  // the leader switch is the partner swap (mode 0)
bool g_scene = false;  // the fixture event is requested over the field
// The field frame the request is made on, and the one after the scene's
// return on which the stage is read again.
constexpr u32 kSceneRequestAt = 60, kSceneCheckAfter = 10;
u32 g_fieldFramesAtReturn = 0;

// The battle stage's active object records and its sound layout, as they
// stand; every frame's read folds into `marks`.
void NoteStage(S_FIELD_RUN::SStageMarks* marks) {
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const CStageObjectSet* objects = stage ? stage->GetActiveData() : nullptr;
  for (u32 i = 0; objects && i < objects->GetObjectCount(); ++i) {
    const u32 level = objects->GetRecord(i)->fadeLevel;
    marks->lowest = std::min(marks->lowest, level);
    marks->highest = std::max(marks->highest, level);
    ++marks->records;
  }
  const CSlodPlayer* layout = g_pSeManager ? g_pSeManager->GetLayoutPlayer() : nullptr;
  marks->layoutRunning = marks->layoutRunning || (layout && layout->IsRunning());
}

// Pop-up entries the player has seen: a field tip, the goal explorations'
// tip and the every-mode tip; the second field tip is not seen.
void SeeFixturePopups() {
  for (u32 n : {u32{fx::kFixtureFieldTipEntries[0]}, u32{fx::kFixtureGoalTipEntry}, u32{fx::kFixtureEveryModeTipEntry}})
    SetGameFlag(CPopupPanel::kSeenFlag + n);
}

// 45's load screen, on each of its frames; with tips to show it waits for
// the player's confirm, pressed once they have shown a while.
constexpr u32 kTipsConfirmFrame = 20;
void NoteFieldLoadScreen() {
  const CLoadingTipsScreen* tips = adapters::LoadingTipsScreen();
  if (!tips) return;
  if (++g_run.tipsFrames == kTipsConfirmFrame) {
    plat::test::KeyEvent(plat::DIK_RETURN, true);
    g_confirm.down = true;
  }
  g_run.tipsMode = tips->mode;
  g_run.tipsPage = tips->currentPage;
  const i32 shown = g_pPopupPanel ? g_pPopupPanel->entry : -1;
  if (shown >= 0 && std::find(g_run.tipsShown.begin(), g_run.tipsShown.end(), shown) == g_run.tipsShown.end())
    g_run.tipsShown.push_back(shown);
}

// A war's battle as its war entry sets it up: the options' difficulty,
// the war's chapter list as the war map chose it, the war chosen with the
// fixture's character alone, its battle prepared.
u8 g_pendingKind = 0;  // the progress block's pending battle kind a war's entry leaves; 0: as it was
bool g_otherWarsWon = false;  // the list's other war was won before: this war's clear is the last
void EnterByWar() {
  SeeFixturePopups();
  SelectChapter(static_cast<i32>(fx::kEntryWarList));
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
  g_ProgressData.m_settingByte = kWonDifficulty;
  g_BattleEntryState.selectedWar = static_cast<i32>(g_war);
  S_WAR_PROGRESS& war = g_WarRecordData.m_wars[g_war];
  // Open, as the war map lists it.
  war.state = std::max<u8>(war.state, eWAR_AVAILABLE);
  war.charas[0] = static_cast<u8>(fx::kFixtureBattleChara);
  war.charas[1] = static_cast<u8>(kBattleCharaNone);
  if (g_otherWarsWon)
    for (u32 other : fx::kEntryWars)
      if (other != g_war) g_WarRecordData.m_wars[other].state = eWAR_WON;
  ASSERT_TRUE(adapters::CommitWarEntry());
  if (g_pendingKind) {
    // The pending battle record a free war's entry leaves: kind 2, its list.
    g_ProgressData.m_phase = g_pendingKind;
    g_ProgressData.m_selectedRow = static_cast<u16>(fx::kEntryWarList);
  }
  g_SelectionState.selectedRow = -1;
  ChangeFlowState(kWarEntry, 0, 0, 0, 0);
  g_run.entered = true;
}

// Each officer's balloon with a text that is up, once per opening: its text
// and the person of its officer.
void NoteBalloons() {
  const CBalloonSet* set = g_pBalloonSet;
  for (u32 n = 0; set && n < CBalloonSet::kBalloonCount; ++n) {
    const CBalloonSet::SBalloon& b = set->GetBalloon(n);
    if (!b.box || !b.hasText || b.box->GetBoxState() >= 2 || !b.character) continue;
    const CAiCommand* command = b.character->m_stats.aiCommand;
    const COfficer* officer = command ? command->GetOfficer() : nullptr;
    // A fallen officer's character leaves its command while its balloon fades.
    if (!officer) continue;
    const std::pair<std::string, i32> seen{b.box->GetText(), static_cast<i32>(officer->person)};
    if (std::find(g_run.balloons.begin(), g_run.balloons.end(), seen) == g_run.balloons.end())
      g_run.balloons.push_back(seen);
  }
}

// With a partner, player 1's force has the second character beside it, as
// a two-character exploration does.
bool g_fieldPartner = false;
constexpr u32 kFieldPartnerChara = 6;

void EnterFixtureField() {
  if (g_byWar) return EnterByWar();
  IBattleHost* battle = g_CampaignServices.battle;
  ASSERT_NE(battle, nullptr);
  SeeFixturePopups();
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
  u8 setting = 1;
  // A goal exploration takes its weather from the scenario and its start
  // period from the chapter and the exploration slot, as its set-up does.
  const bool goal = g_gameMode == kGoalGameMode;
  ASSERT_TRUE(battle->SetupBattle(fx::kFixtureBattleScenario, 1, &setting, fx::kFixtureBattleChara,
                                  g_fieldPartner ? kFieldPartnerChara : kBattleCharaNone, g_gameMode, goal ? 4 : 0,
                                  goal ? 12 : 0));
  // A goal exploration plays goal row 0, whose set numbers name the
  // folder's area-map files.
  g_SelectionState.selectedRow = g_gameMode == kGoalGameMode ? 0 : -1;
  // The progress block keeps the row as its selection does (the goal
  // result's scene sequence reads it).
  if (goal) g_ProgressData.m_selectedRow = 0;
  ChangeFlowState(kWarEntry, 0, 0, 0, 0);
  g_run.entered = true;
}

// The walk's cell at step n: rows 2, 7 and 12 of the room, right, left,
// right, joined along the room's edges.
std::vector<std::pair<i32, i32>> FogWalk() {
  std::vector<std::pair<i32, i32>> path;
  const i32 last = static_cast<i32>(kFogRoomCells) - 1;
  for (i32 x = 0; x <= last; ++x) path.emplace_back(x, 2);
  for (i32 y = 3; y < 7; ++y) path.emplace_back(last, y);
  for (i32 x = last; x >= 0; --x) path.emplace_back(x, 7);
  for (i32 y = 8; y < 12; ++y) path.emplace_back(0, y);
  for (i32 x = 0; x <= last; ++x) path.emplace_back(x, 12);
  return path;
}

// The fine map cell (1000 units from 5000, in area-map space) of a world point.
std::pair<i32, i32> FogCellOf(const f32 p[2]) {
  f32 q[2] = {p[0], p[1]};
  if (IHudMapData* data = g_HudServices.mapData; data && data->HasAreaMap()) {
    f32 x = 0.0f, z = 0.0f;
    if (data->TransformToAreaMap(p[0], p[1], &x, &z) >= 0) q[0] = x, q[1] = z;
  }
  return {static_cast<i32>(std::floor((q[0] - 5000.0f) * 0.001f)), static_cast<i32>(std::floor((q[1] - 5000.0f) * 0.001f))};
}

// The goal exploration's doors as the battle's first update in the room
// left them (the battle's door list, each door's effect, its record and world
// matrix, the terrain heights the rule reads), then, frame by frame while
// player 1's leader stays in the room, whether each door still holds the
// effect it was given.
struct S_DOOR_RUN {
  u32 framesBefore = 0;  // field frames before the battle's first update with nothing listed
  u32 firstFrame = ~0u;
  i32 area = -2;
  GateNoticeList doors{};
  struct SDoor {
    u32 effectId = 0;
    EffectHandle handle = kInvalidEffectHandle;
    bool alive = false, asRecord = false;
    orgl::S_FLOAT_MATRIX44 world{};
    f32 heightAtCentre = 0.0f, heightAhead = 0.0f;  // the stage's terrain at the zone centre, 500 on
  } door[2];
  u32 framesInRoom = 0, framesKept = 0;
  std::vector<std::pair<i32, i32>> leaderCells;  // the 1000-unit cells the leader stood on, in order
};
S_DOOR_RUN g_doors;

void DoorFrame() {
  const CAreaMap* map = g_pAreaMap;
  const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (!map || map->GateCount() != 2 || !player || !player->character || !stage) return;
  if (map->CurrentArea() < 0) {
    // Until the battle's first update has seen the leader: no door listed
    // and no door effect made.
    const bool none = adapters::AreaMapBattleServices()->GetGateNotices()->count == 0 &&
                      map->Gate(0).doorEffectId == kStageEffectNone && map->Gate(1).doorEffectId == kStageEffectNone;
    g_doors.framesBefore += none ? 1 : 0;
    return;
  }
  const orgl::S_FLOAT_VECTOR4& at = player->character->m_position;
  const std::pair<i32, i32> cell{static_cast<i32>(at.x * 0.001f), static_cast<i32>(at.z * 0.001f)};
  if (g_doors.leaderCells.empty() || g_doors.leaderCells.back() != cell) g_doors.leaderCells.push_back(cell);
  if (g_doors.firstFrame == ~0u) {
    g_doors.firstFrame = g_run.fieldFrames;
    g_doors.area = map->CurrentArea();
    g_doors.doors = *adapters::AreaMapBattleServices()->GetGateNotices();
    CEffectController* controller = CEffectManager::Get() ? CEffectManager::Get()->Controller() : nullptr;
    const CEffectRecordTable* records = controller ? controller->GetRecordTable(0) : nullptr;
    for (u32 g = 0; g < 2; ++g) {
      const AreaMapGate& gate = map->Gate(g);
      S_DOOR_RUN::SDoor& d = g_doors.door[g];
      d.effectId = gate.doorEffectId;
      d.handle = gate.doorEffect;
      const EffectInstance* i = controller ? controller->GetValidInstance(gate.doorEffect) : nullptr;
      d.alive = i != nullptr;
      d.asRecord = i && records && i->record == records->Get(static_cast<i32>(gate.doorEffectId));
      if (i) d.world = i->world;
      const f32 cx = (gate.zone[0] + gate.zone[2]) * 0.5f, cz = (gate.zone[1] + gate.zone[3]) * 0.5f;
      const f32 ahead = gate.direction == 1 ? 500.0f : -500.0f;
      d.heightAtCentre = stage->GetTerrainHeight(cx, cz);
      d.heightAhead = stage->GetTerrainHeight(cx + ahead, cz);
    }
    return;
  }
  if (map->CurrentArea() != g_doors.area) return;
  ++g_doors.framesInRoom;
  bool kept = true;
  for (u32 g = 0; g < 2; ++g) {
    const AreaMapGate& gate = map->Gate(g);
    kept = kept && gate.doorEffect.serial == g_doors.door[g].handle.serial &&
           gate.doorEffect.index == g_doors.door[g].handle.index && gate.doorEffectId == g_doors.door[g].effectId;
  }
  g_doors.framesKept += kept ? 1 : 0;
}

// The input lock against a field event window in game mode 3: from field
// frame 40 the pad's left stick is held right; a message box opens at 60
// and closes at 100. Each entry: the frame's lock, window and player position.
constexpr u32 kStickFrom = 40, kWindowFrom = 60, kWindowTo = 100, kStickTo = 140;
struct SInputWatch {
  bool on = false;
  std::vector<u32> locks;
  std::vector<bool> windows;
  std::vector<orgl::S_FLOAT_VECTOR4> at;
} g_inputWatch;

void InputWatchFrame() {
  const u32 frame = g_run.fieldFrames;
  CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  auto* manager = static_cast<CFieldEventManager*>(g_pFieldEventManager);
  if (frame > kStickTo || !g_pBattleWorld || !player || !player->character || !manager) return;
  if (g_inputWatch.locks.size() <= frame) {
    g_inputWatch.locks.resize(frame + 1, 99);
    g_inputWatch.windows.resize(frame + 1, false);
    g_inputWatch.at.resize(frame + 1, orgl::S_FLOAT_VECTOR4{});
  }
  g_inputWatch.locks[frame] = g_pBattleWorld->m_inputLock;
  g_inputWatch.windows[frame] = manager->IsWindowOpen();
  g_inputWatch.at[frame] = player->character->m_position;
  // The pad as its device reading leaves it for the frame.
  g_PadInput[0].noDevice = 0;
  g_PadInput[0].stick[kStickLeftX] = frame >= kStickFrom ? 1.0f : 0.0f;
  if (frame == kWindowFrom) manager->GetQueue().ShowMessage("fixture", nullptr);
  if (frame == kWindowTo) manager->GetQueue().CloseMessageBox();
}

void FogWalkFrame() {
  const u32 row = 0;
  CBattleSubHud* map = GetBattleSubHud();
  const f32* at = map ? map->CurrentForcePosition() : nullptr;
  if (!map || !at) return;
  // The cell the map's last update revealed around.
  const std::pair<i32, i32> cell = FogCellOf(at);
  if (g_fog.visited.empty() || g_fog.visited.back() != cell) {
    g_fog.visited.push_back(cell);
    // Marked once per visited cell, not searched for every cell each frame
    // (that search was most of the road's time under the sanitizers).
    g_fog.nearVisited.resize(kGridSize * kGridSize, false);
    for (i32 dz = -2; dz <= 2; ++dz) {
      for (i32 dx = std::abs(dz) - 2; dx <= 2 - std::abs(dz); ++dx) {
        const i32 x = cell.first + dx, z = cell.second + dz;
        if (x >= 0 && z >= 0 && x < static_cast<i32>(kGridSize) && z < static_cast<i32>(kGridSize))
          g_fog.nearVisited[static_cast<u32>(z) * kGridSize + static_cast<u32>(x)] = true;
      }
    }
  }
  ++g_fog.framesChecked;
  bool asWalked = true, asTheRow = true;
  u32 roomExplored = 0;
  for (u32 z = 0; z < kGridSize; ++z) {
    for (u32 x = 0; x < kGridSize; ++x) {
      const bool clear = g_ProgressData.IsCellExplored(row, x, z);
      const bool near = !g_fog.nearVisited.empty() && g_fog.nearVisited[z * kGridSize + x];
      asWalked = asWalked && clear == near;
      asTheRow = asTheRow && map->IsFogCell(static_cast<i32>(x), static_cast<i32>(z)) == !clear;
      roomExplored += clear && x < kFogRoomCells && z < kFogRoomCells ? 1 : 0;
    }
  }
  g_fog.framesClearAsWalked += asWalked ? 1 : 0;
  g_fog.framesFogAsTheRow += asTheRow ? 1 : 0;
  const u8 level = g_ProgressData.GetGoalLevel(row, fx::kFixtureExplorationGoal);
  if (g_fog.levelAtStart == 99) g_fog.levelAtStart = level;
  if (level > g_fog.levelAtEnd && !g_fog.roomCellsAtLevel) g_fog.roomCellsAtLevel = roomExplored;
  if (level > g_fog.levelAtStart && roomExplored * 10 < kFogRoomCells * kFogRoomCells * 9) g_fog.levelEarly = true;
  g_fog.levelAtEnd = level;
  g_fog.roomCellsAtEnd = roomExplored;
  // Player 1 onto the next cell of the walk (its area-map point is its world
  // point: the room is placed where it stands).
  static const std::vector<std::pair<i32, i32>> walk = FogWalk();
  const u32 step = g_run.fieldFrames - kFogWalkStart;
  CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  if (g_run.fieldFrames < kFogWalkStart || step > walk.size() || !player || !player->character) return;
  CCharacter* c = player->character;
  if (step == 0) g_fog.start = c->m_position;
  // The walk over, back where the outing began, where the fight is.
  if (step == walk.size()) {
    c->m_position = c->m_groundPosition = g_fog.start;
    return;
  }
  c->m_position.x = c->m_groundPosition.x = 5500.0f + 1000.0f * static_cast<f32>(walk[step].first);
  c->m_position.z = c->m_groundPosition.z = 5500.0f + 1000.0f * static_cast<f32>(walk[step].second);
}

// Once the outing has settled, player 1 is put into door 0's zone: the
// door leads back into the room (it is linked to itself), so the field
// fades out, warps the leader to the door's effect point once the screen is
// black, facing along the door's normal, and fades in again.
bool g_warpRoad = false;
constexpr u32 kWarpFrom = 40, kWarpFrames = 40;
struct S_WARP_RUN {
  bool placed = false;
  f32 from[2] = {};
  std::vector<u32> fades;  // the fade state, each frame after the placing (repeats folded)
  u32 warpedAfter = 0;     // frames from the placing to the first with the leader's warped bit
  f32 at[3] = {}, facing[2] = {}, ground = 0.0f;  // then; the stage's ground there
  f32 exit[2] = {}, normal[2] = {};
  bool armed = false;
} g_warp;

// After the warp, still armed, player 1 steps into door 1's zone: a door
// with no link is a warp point left. The field asks whether to leave; the
// question is cancelled and the leader stays where it stands, disarmed.
constexpr u32 kDoorLeftFrom = kWarpFrom + kWarpFrames, kDoorLeftFrames = 60;
struct S_DOOR_LEFT_RUN {
  bool placed = false;
  u32 asked = 0;            // prompts opened while the leader stood in the door
  std::string text;         // the first prompt's text
  u32 answeredAt = 0;       // field frame the queue let go after the cancel
  bool armedAfter = true;
  u64 flagsAfter = 0;
  u32 resultAfter = 0;
  bool wasShown = false;
} g_doorLeft;

void DoorLeftFrame(CForce* player) {
  S_DOOR_LEFT_RUN& d = g_doorLeft;
  const u32 frame = g_run.fieldFrames;
  CFieldEventManager* manager = adapters::FieldEvents();
  if (d.answeredAt || frame < kDoorLeftFrom || frame >= kDoorLeftFrom + kDoorLeftFrames || !manager) return;
  CCharacter* c = player->character;
  if (!d.placed) {
    const AreaMapGate& door = g_pAreaMap->Gate(1);
    d.placed = true;
    c->m_position.x = c->m_groundPosition.x = (door.zone[0] + door.zone[2]) * 0.5f;
    c->m_position.z = c->m_groundPosition.z = (door.zone[1] + door.zone[3]) * 0.5f;
    return;
  }
  CMenuPromptBox* prompt = talv::testing::ShownPrompt(manager->GetQueue().GetPromptBox());
  if (prompt && !d.wasShown && d.asked++ == 0) d.text = prompt->text;
  d.wasShown = prompt != nullptr;
  if (prompt) {
    g_keys.Press(kUiButtonCancel);
    return;
  }
  if (d.asked && !manager->HoldsEvent() && !manager->IsWindowOpen()) {
    d.answeredAt = frame;
    d.armedAfter = player->warpArmed != 0;
    d.flagsAfter = g_BattleGlobals.flags;
    d.resultAfter = g_BattleGlobals.result;
  }
}

void WarpFrame() {
  const CAreaMap* map = g_pAreaMap;
  CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  const u32 frame = g_run.fieldFrames;
  if (map && map->GateCount() == 2 && player && player->character) DoorLeftFrame(player);
  if (!map || map->GateCount() != 2 || !player || !player->character || !stage || frame < kWarpFrom ||
      frame >= kWarpFrom + kWarpFrames)
    return;
  CCharacter* c = player->character;
  const AreaMapGate& door = map->Gate(0);
  IFlowUiHooks* ui = g_FrameServices.ui;
  const u32 fade = ui ? ui->GetFadeState() : IFlowUiHooks::kFadeClear;
  if (!g_warp.placed) {
    g_warp.placed = true;
    g_warp.from[0] = (door.zone[0] + door.zone[2]) * 0.5f;
    g_warp.from[1] = (door.zone[1] + door.zone[3]) * 0.5f;
    for (u32 a = 0; a < 2; ++a) g_warp.exit[a] = door.effectPoint[a], g_warp.normal[a] = door.normal[a];
    c->m_position.x = c->m_groundPosition.x = g_warp.from[0];
    c->m_position.z = c->m_groundPosition.z = g_warp.from[1];
    return;
  }
  if (g_warp.fades.empty() || g_warp.fades.back() != fade) g_warp.fades.push_back(fade);
  if (!g_warp.warpedAfter && (c->m_stateA & kCharaStateAWarped)) {
    g_warp.warpedAfter = frame - kWarpFrom;
    g_warp.at[0] = c->m_groundPosition.x, g_warp.at[1] = c->m_groundPosition.y, g_warp.at[2] = c->m_groundPosition.z;
    g_warp.facing[0] = c->m_facing.x, g_warp.facing[1] = c->m_facing.z;
    g_warp.ground = stage->GetTerrainHeight(g_warp.at[0], g_warp.at[2]);
    g_warp.armed = player->warpArmed != 0;
  }
}

// Observed at a field frame's start, before its update: the waiting call's
// times are taken kSupportFrames updates apart, the end flash's
// kEndFlashFrames. With `use` player 1 uses the call
// once the pouch's presses are over (the order's cut-in holds the HUD);
// else the call is ended as its use would.
void NoteTheSupportCall(bool use) {
  CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  if (!hud) return;
  CSupportCallNotice& call = hud->supportCallNotice;
  const CHudFullScreenCutIn& cut = hud->fullScreenCutIn;
  const u32 frame = g_run.fieldFrames;
  switch (g_run.supportStep) {
    case 0:
      if (frame != kSupportCallAt || !call.Request(kSupportCall)) break;
      // Its time does not run while its cut-in does.
      call.timeLeft = kSupportHeldFrames;
      g_run.supportStep = 1;
      break;
    case 1:
      if (hud::IsCallCutInRunning()) break;
      g_run.timeLeftFrom = call.timeLeft;
      g_run.supportFrom = frame;
      g_run.supportStep = 2;
      break;
    case 2:
      g_run.callWaited = g_run.callWaited && call.active && !call.ending;
      if (frame < g_run.supportFrom + kSupportFrames) break;
      g_run.timeLeftTo = call.timeLeft;
      if (use) {
        g_run.supportStep = 3;
        break;
      }
      call.End();
      g_run.endTimeFrom = call.endTime;
      g_run.supportFrom = frame;
      g_run.supportStep = 6;
      break;
    case 3:
      g_run.callWaited = g_run.callWaited && call.active && !call.ending;
      if (frame <= kUseCallAfter || g_keys.Step()) break;
      // With points for a few orders.
      SetCallPoints(kSupportPoints);
      g_run.pointsBeforeUse = GetCallPoints();
      g_keys.Press(kPadUseCall);
      g_run.supportStep = 4;
      break;
    case 4:
      (void)g_keys.Step();
      if (!call.ending) break;
      // The press was taken: the call ends and the order's cut-in runs.
      g_run.pointsAfterUse = GetCallPoints();
      g_run.cutInStarted = cut.IsBusy() && hud::IsCallCutInRunning();
      g_run.cutInPips = cut.remainingPips;
      g_run.litAtStart = cut.LitPips();
      g_run.endTimeAtUse = call.endTime;
      g_run.supportStep = 5;
      break;
    case 5:
      (void)g_keys.Step();
      if (cut.IsBusy()) {
        ++g_run.cutInFrames;
        g_run.litAtEnd = cut.LitPips();
        g_run.cutInFlash = g_run.cutInFlash || cut.flashStarted;
        g_run.cutInBurst = g_run.cutInBurst || cut.burstStarted;
      }
      // The composite holds its parts until the cut-in is idle; the
      // notice waits too while the order is active.
      if (hud::IsCallCutInRunning() || cut.IsBusy()) {
        g_run.endHeldInCutIn = g_run.endHeldInCutIn && call.endTime == g_run.endTimeAtUse;
        break;
      }
      g_run.endTimeFrom = call.endTime;
      g_run.supportFrom = frame;
      g_run.supportStep = 6;
      break;
    case 6:
      if (frame < g_run.supportFrom + kEndFlashFrames) break;
      g_run.endTimeTo = call.endTime;
      g_run.supportStep = 7;
      if (!use) break;
      // A call granted while the flash runs shows at once, its flash cut.
      g_run.nextCallTaken = call.Request(kNextSupportCall);
      g_run.nextCallShown = call.active && call.callId == static_cast<i32>(kNextSupportCall);
      g_run.nextCallEnding = call.ending != 0;
      g_run.nextCallQueued = call.queued != 0;
      break;
    default: break;
  }
}

void CloseWindow() { talv::testing::CloseGameWindow(); }

const CCharacter* CommanderCharacter() {
  const COfficer* o = g_pOfficerTable ? g_pOfficerTable->Get(fx::kFixtureCommanderOfficer) : nullptr;
  const CTroop* troop = o ? o->firstTroop : nullptr;
  const CAiCommand* command = troop ? troop->firstCommand : nullptr;
  return command ? command->character : nullptr;
}

// A goal exploration's field frames in the run that takes the shot: its
// flag set at kShotAt, then the field event manager's camera blend read
// each frame.
constexpr u32 kShotAt = 5;
bool g_fieldShot = false;
void NoteFieldShot() {
  if (!g_fieldShot || g_gameMode != kGoalGameMode || g_run.shotBackAt) return;
  if (g_run.fieldFrames == kShotAt) g_GameFlags.SetFlagFrom307(fx::kFixtureFieldShotFlag, 1);
  auto* manager = static_cast<CFieldEventManager*>(g_pFieldEventManager);
  if (g_run.fieldFrames <= kShotAt || !manager) return;
  const CBattleCameraBlend& blend = manager->GetCameraBlend();
  if (!blend.IsActive()) {
    if (g_run.shotEyeMiss >= 0.0f) g_run.shotBackAt = g_run.fieldFrames;
    return;
  }
  const orgl::S_FLOAT_VECTOR4& eye = blend.GetCamera().eye;
  const f32 dx = eye.x - fx::kFixtureFieldShotEye[0], dy = eye.y - fx::kFixtureFieldShotEye[1],
            dz = eye.z - fx::kFixtureFieldShotEye[2];
  const f32 miss = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (g_run.shotEyeMiss < 0.0f || miss < g_run.shotEyeMiss) g_run.shotEyeMiss = miss;
}

// Each field frame of a run the rules end: the player attacks every sixth of
// a second when it is to win (its pad, none plugged in headless, shows the
// attack button's map bit down for the frame); the commander's fall and
// place, the drops that stand, the outcome and the end step are noted.
void NoteTheFight() {
  if (!g_pBattleWorld) return;
  SBattleGlobals& clock = g_BattleGlobals;
  if (g_clockOnToTimeUp && !g_run.clockMoved && clock.elapsed > 0.0f && !(clock.flags & eBF_DECIDED) &&
      clock.elapsed < clock.timeLimit - kClockLeftAtMove) {
    g_run.clockMoved = true;
    clock.elapsed = clock.timeLimit - kClockLeftAtMove;
  }
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i)
    if (CDeferredCommandWorker* w = g_pBattleWorld->GetWorker(i)) w->WaitIdle();
  if (g_leaderNearlyDown && g_run.fieldFrames == kNearlyDownAt && g_pForceTable && g_pForceTable->playerForces[0] &&
      g_pForceTable->playerForces[0]->character)
    g_pForceTable->playerForces[0]->character->m_stats.life = 1;
  const COfficer* commander = g_pOfficerTable ? g_pOfficerTable->Get(fx::kFixtureCommanderOfficer) : nullptr;
  if (const CCharacter* c = CommanderCharacter(); c && !g_run.commanderFell) {
    g_run.commanderAt[0] = c->m_position.x;
    g_run.commanderAt[1] = c->m_position.z;
    g_run.commanderTroop = g_pTroopTable ? static_cast<i32>(g_pTroopTable->IndexOf(commander->firstTroop)) : -1;
  }
  if (commander && commander->Has(eOS_DEFEATED)) g_run.commanderFell = true;
  if (const CUnitManager* units = g_pBattleWorld->m_unitManager) {
    const CFieldItem* item = units->GetFieldItemHead();
    if (item && !g_run.dropsSeen) {
      g_run.dropKind = item->type;
      g_run.dropTag = item->tag;
      g_run.dropAt[0] = item->position.x;
      g_run.dropAt[1] = item->position.z;
    }
    if (units->GetFieldItemCount() > g_run.dropsSeen) g_run.dropsSeen = units->GetFieldItemCount();
    if (g_run.dropsSeen && !units->GetFieldItemCount() && !g_run.dropTaken) {
      g_run.dropTaken = true;
      g_run.rewardByTake = g_BattleGlobals.rewardTotal - g_run.rewardTotal;
      if (const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr) {
        g_run.pickupLines = hud->pickupLogCount;
        if (hud->pickupLogCount) g_run.pickupLine = hud->pickupLog[0];
      }
      if (g_pForceTable && g_pForceTable->playerForces[0])
        g_run.playerForce = g_pForceTable->IndexOf(g_pForceTable->playerForces[0]);
    }
    // Once the bag has gone, the won war run puts a points pick-up (kind 17) where
    // player 1 stands, through the battle world's drop queue (the queue a
    // fallen officer's drop goes to): its touch takes it as the bag.
    if (g_byWar && g_end == EFieldEnd::kWin && g_run.dropTaken && !g_run.pointsDropQueued) {
      CForce* p1 = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
      if (p1 && p1->character) {
        const CCharacter* c = p1->character;
        g_run.pointsDropQueued = g_pBattleWorld->QueueDropRequest(
            kPointsPickup, {c->m_position.x, c->m_position.y, c->m_position.z, 1.0f}, 0, 1, 0, 0);
        g_run.pointsBeforeTake = g_BattleGlobals.bonusTotal;
      }
    } else if (g_run.pointsDropQueued && !g_run.pointsDropTaken && units->GetFieldItemCount()) {
      g_run.pointsDropSeen = true;
    } else if (g_run.pointsDropSeen && !g_run.pointsDropTaken && !units->GetFieldItemCount()) {
      g_run.pointsDropTaken = true;
      g_run.pointsByTake = g_BattleGlobals.bonusTotal - g_run.pointsBeforeTake;
      if (const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr) {
        g_run.pointsDropLines = hud->pickupLogCount;
        if (hud->pickupLogCount) g_run.pointsDropLine = hud->pickupLog[hud->pickupLogCount - 1];
      }
    } else if (g_run.pointsDropTaken && !g_run.skillDropRecorded && g_pForceTable &&
               g_pForceTable->rewardCount + kWonSkillDrops <= kForceSkillRewards) {
      // A skill drop's roll reads drop rows the fixture's data does not
      // place: the run records what a roll of a new skill leaves, the force
      // table's entry and the record's prepared level.
      g_run.skillDropRecorded = true;
      for (u32 k = 0; k < kWonSkillDrops; ++k) {
        g_pForceTable->skillIds[g_pForceTable->rewardCount] = static_cast<i32>(kWonSkill);
        g_pForceTable->skillLevels[g_pForceTable->rewardCount] = static_cast<u32>(kWonSkillLevel);
        ++g_pForceTable->rewardCount;
      }
      g_RosterData.m_equipItems[kWonSkill].pending = static_cast<u8>(kWonSkillLevel);
    }
    // Player 1 walks onto the drop once it lies there.
    CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    if (item && g_end == EFieldEnd::kWin && player && player->character) {
      CCharacter* c = player->character;
      c->m_position.x = c->m_groundPosition.x = item->position.x;
      c->m_position.z = c->m_groundPosition.z = item->position.z;
    }
  }
  g_run.rewardTotal = g_BattleGlobals.rewardTotal;
  if (const CBattleEventSystem* events = GetBattleEventSystem()) g_run.outcome = events->GetOutcome();
  g_run.resultAtEnd = g_BattleGlobals.result;
  if (IHudBattle* hud = g_HudServices.battle) {
    const f32 t = hud->GetResultClock();
    if (g_BattleGlobals.result == kBattleResultUndecided) {
      g_run.resultClockUndecided = std::max(g_run.resultClockUndecided, t);
    } else {
      if (g_run.resultClockFrames++ == 0) g_run.resultClockFirst = t;
      else g_run.resultClockRising = g_run.resultClockRising && t >= g_run.resultClockLast;
      g_run.resultClockLast = t;
    }
  }
  if (!g_run.timeUp && (g_BattleGlobals.flags & eBF_TIME_UP)) g_run.resultAtTimeUp = g_BattleGlobals.result;
  g_run.timeUp = (g_BattleGlobals.flags & eBF_TIME_UP) != 0;
  if (!g_run.endHandled && (g_BattleGlobals.flags & eBF_END_HANDLED)) {
    g_run.endHandled = true;
    g_run.endMusic = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
  }
  if (g_end == EFieldEnd::kWin && g_run.fieldFrames >= g_attackFrom && g_run.fieldFrames % 10 == 1 && g_run.outcome == 2) {
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed |= g_pBattleWorld->m_buttonMaps[0][0];
    pad.held |= g_pBattleWorld->m_buttonMaps[0][0];
    ++g_run.presses;
  }
}

u32 Growth16(const CCharaGrowth& g, u32 at) {
  u16 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(&g) + at, sizeof v);
  return v;
}
u32 Growth32(const CCharaGrowth& g, u32 at) {
  u32 v;
  std::memcpy(&v, reinterpret_cast<const u8*>(&g) + at, sizeof v);
  return v;
}
constexpr u32 kGrowthKoTotal = 172, kGrowthBattles = 440;  // u32 word 43, u16 word 220

// 48's first frame: whether its result counts, what it rated and queued,
// and the campaign's values before the commit (the player's growth as the
// force's record holds it).
void NoteTheResultScreen() {
  const CResultSequenceLayout* sequence = CBattleSession::Program().ResultSequence();
  if (!sequence || sequence->queueLength == 0) return;  // its root opens at the first step
  g_run.resultNoted = true;
  g_run.resultValid = g_BattleGlobals.result < 2;
  g_run.noticeByteBefore = GetSystemFlagByte();
  {
    g_run.pages.assign(sequence->queue, sequence->queue + sequence->queueLength);
    g_run.gradePage =
        sequence->pages && dynamic_cast<const CStageGradePage*>(sequence->pages[CResultSequenceLayout::kGrade]);
  }
  if (IMenuBattleResults* results = menu::BattleResults()) g_run.grade = results->GradeResult();
  g_run.moneyBefore = g_RosterData.m_money;
  g_run.pointsBefore = g_RosterData.m_points;
  g_run.rewardPointsBefore = g_WarRecordData.m_warCounter;
  g_run.saleTotal = g_BattleGlobals.saleTotal;
  g_run.bonusTotal = g_BattleGlobals.bonusTotal;
  const CCharaGrowth& growth = *reinterpret_cast<const CCharaGrowth*>(g_BattleGlobals.forceUnitRecords[0].growth);
  g_run.battlesBefore = Growth16(growth, kGrowthBattles);
  g_run.koTotalBefore = Growth32(growth, kGrowthKoTotal);
  g_run.forceTotal = g_pForceTable && g_pForceTable->playerForces[0] ? g_pForceTable->playerForces[0]->totalSpecialKos : 0;
  g_run.rosterKosBefore = g_RosterData.m_koTotal;
  if (CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr)
    g_run.forceKos = GetForceKoCount(force, false, false);
  const auto copy = [](EBattleStartCopy which, u64 size) {
    const u8* bytes = GetBattleStartCopyBytes(which);
    return bytes ? std::vector<u8>(bytes, bytes + size) : std::vector<u8>{};
  };
  g_run.rosterCopy = copy(eBSC_ROSTER, sizeof(CRosterData));
  g_run.warsCopy = copy(eBSC_WAR, sizeof(CWarRecordData));
  g_run.progressCopy = copy(eBSC_PROGRESS, sizeof(CProgressData));
}

// Each of 48's frames: the page on show; on the reward page the reward
// points, the strip's count-up and the page's wait on it; once it has gone,
// the strip's stones.
void NoteTheResultPages() {
  const CResultSequenceLayout* sequence = CBattleSession::Program().ResultSequence();
  if (!sequence || !sequence->pages || !sequence->IsValidPage(sequence->currentPage)) return;
  const i32 page = sequence->currentPage;
  if (g_run.pagesShown.empty() || g_run.pagesShown.back() != page) g_run.pagesShown.push_back(page);
  if (const auto* growth = page == CResultSequenceLayout::kGrowth
                               ? dynamic_cast<const CGrowthResultPage*>(sequence->pages[page])
                               : nullptr) {
    const CGrowthGainsPanel* gains = growth->gains;
    if (gains && growth->current == 0 && growth->count > 0 && !g_run.growthPageSeen && (gains->IsOpening() || gains->IsOpen())) {
      g_run.growthPageSeen = true;
      g_run.gainsOpen = true;
      g_run.gainsPoints = gains->points;
      g_run.gainsWeapon = gains->weapon;
      g_run.gainsChara = gains->chara;
      g_run.growthChara = growth->CurrentChara();
    }
    if (growth->flowState == CGrowthResultPage::kPointsPopup && g_pPopupPanel && !IsPopupPanelHidden() &&
        g_pPopupPanel->entry == static_cast<i32>(CGrowthResultPage::kPopupPoints))
      g_run.pointsPopupStep = true;
    g_run.pointsPopupSeen = IsGameFlagSet(CPopupPanel::kSeenFlag + CGrowthResultPage::kPopupPoints);
  }
  const auto cellsOf = [](const CSkillGridPage& grid) {
    std::vector<std::pair<u32, i32>> cells;
    for (u32 n = 0; n < grid.CellCount(); ++n) cells.emplace_back(grid.Cells()[n].skill, grid.Cells()[n].level);
    return cells;
  };
  if (page == CResultSequenceLayout::kSkillGain) {
    const auto* gain = dynamic_cast<const CSkillGainPage*>(sequence->pages[page]);
    if (gain && gain->browseState == CSkillGainPage::kTurning) g_run.gainTurned = true;
    if (gain && g_run.gainCells.empty()) g_run.gainCells = cellsOf(*gain);
  } else if (page == CResultSequenceLayout::kSkillList) {
    const auto* list = dynamic_cast<const CSkillListPage*>(sequence->pages[page]);
    if (list && list->revealState == CSkillListPage::kPopup && !IsPopupPanelHidden() &&
        g_pPopupPanel->entry == static_cast<i32>(CSkillListPage::kPopupEntry))
      g_run.listPopupStep = true;
    if (list && list->revealState == CSkillListPage::kBrowsing && g_run.listCells.empty()) {
      g_run.listCells = cellsOf(*list);
      g_run.listCompensation = list->compensation;
    }
    g_run.listPopupSeen = IsGameFlagSet(CPopupPanel::kSeenFlag + CSkillListPage::kPopupEntry);
  }
  const auto* header = dynamic_cast<const CResultHeaderWindow*>(sequence->pages[CResultSequenceLayout::kHeader]);
  const auto* strip = header ? dynamic_cast<const CCommonMenuPart*>(header->rewardTotal) : nullptr;
  if (!strip) return;
  g_run.stripIsFieldMenuPart = true;
  const u32 points = g_WarRecordData.m_warCounter;
  if (page == CResultSequenceLayout::kRewards) {
    const auto* rewards = dynamic_cast<const CStageRewardPage*>(sequence->pages[page]);
    if (!rewards) return;
    if (!g_run.rewardPageSeen) {
      g_run.rewardPageSeen = true;
      g_run.rewardPointsAtRewards = points;
    }
    u32 counted = g_run.rewardPointsAtRewards;
    for (u32 r : g_run.rewardRises) counted += r;
    if (points > counted) g_run.rewardRises.push_back(points - counted);
    if (rewards->WaitsToGoOn() && header->IsTotalBusy()) ++g_run.framesWaitingOnStrip;
    if (rewards->goOn && header->IsTotalBusy()) g_run.goOnWhileCounting = true;
  } else if (page == CResultSequenceLayout::kMerit) {
    const auto* merit = dynamic_cast<const CMeritResultPage*>(sequence->pages[page]);
    if (!merit) return;
    if (g_run.meritStockBefore == ~0u) {
      g_run.meritStockBefore = g_RosterData.GetExpStock();
      g_run.meritChapter = merit->chapter;
    }
    if (merit->state == 7 && g_run.meritStockAfter == ~0u) {
      g_run.meritBonus = merit->bonus;
      g_run.meritTotalBefore = merit->totalBefore;
      g_run.meritTotalAfter = merit->totalAfter;
      for (u32 k = 0; k < 2; ++k) g_run.meritShown[k] = merit->counters[k]->shown;
      g_run.meritStockAfter = g_RosterData.GetExpStock();
    }
  }
  if (page > CResultSequenceLayout::kRewards && g_run.stonesAfterRewards == ~0u && !header->IsTotalBusy()) {
    g_run.stonesAfterRewards = strip->shownStones;
    g_run.rewardPointsAfterRewards = points;
  }
}

// The won war's battle earns war 3's two rewards, as its tip actions would:
// the earned bytes the grading and the reward page read (bytes 4-7 of the
// war's progress, which the battle's start cleared); the reward states
// (bytes 0-3) are the war list's.
void EarnTheWarsRewards() {
  S_WAR_PROGRESS& war = g_WarRecordData.m_wars[g_war];
  for (u32 k = 0; k < std::size(fx::kFixtureWarRewards); ++k) reinterpret_cast<u8*>(&war.counter)[k] = 1;
}

// The materials page, frame by frame: noted once open, then the detail key
// twice (open, close) and decide. True while it takes the frame's keys.
bool WalkTheMaterialsPage() {
  const CResultSequenceLayout* sequence = CBattleSession::Program().ResultSequence();
  if (!sequence || !sequence->pages || sequence->currentPage != CResultSequenceLayout::kMaterials) return false;
  auto* page = dynamic_cast<CMaterialGainPage*>(sequence->pages[CResultSequenceLayout::kMaterials]);
  if (!page || g_run.materialStep >= 3) return false;
  if (g_keys.Step() || !page->IsOpen()) return true;
  switch (g_run.materialStep) {
    case 0:
      g_run.materialRows.assign(page->list->rows, page->list->rows + page->list->rowCount);
      g_run.giftStockAtPage = g_RosterData.m_materialStock[fx::kFixtureWarGiftMaterial];
      g_keys.Press(talv::testing::kMenuTabButton);
      break;
    case 1:
      if (!page->IsDetailShown()) return true;
      g_run.materialDetailShown = true;
      g_run.materialDetailItem = page->detail->itemId;
      g_keys.Press(talv::testing::kMenuTabButton);
      break;
    default:
      if (page->IsDetailShown()) return true;
      g_run.materialDetailClosed = true;
      g_keys.Press(talv::testing::kMenuDecideButton);
      break;
  }
  ++g_run.materialStep;
  return true;
}

// 48's message box, the first frame it shows a notice.
void NoteTheNotice() {
  const CMenuMessageBox* box = CBattleSession::Program().ResultMessage();
  if (!box || !box->IsBoxVisible() || !g_run.noticeText.empty()) return;
  g_run.noticeText = box->GetText();
  g_run.noticeByteShown = GetSystemFlagByte();
  g_run.allWarsFlag = IsGameFlagSet(kAllWarsClearedFlag);
}

// The mission page's rows, once it lists them.
void NoteTheMissionPage() {
  const CResultSequenceLayout* sequence = CBattleSession::Program().ResultSequence();
  if (!sequence || !sequence->pages || !g_run.missionRows.empty()) return;
  const auto* page = dynamic_cast<const CMissionResultPage*>(sequence->pages[CResultSequenceLayout::kMissions]);
  if (!page) return;
  for (i32 r = 0; r < page->rowCount; ++r) {
    const SMenuMission* m = FindMission(page->tables, page->rows[r]->missionNumber);
    if (m) g_run.missionRows.push_back({m->number, m->state, m->title, m->description});
  }
}

// The save screen: the commit and the clear are done; the campaign as it is saved.
void NoteTheSave() {
  g_run.saveScreen = true;
  if (const CAchievementManager* a = g_pAchievementManager) {
    g_run.bestGradeOnce = a->IsPending(5) || a->IsAchieved(5);
    g_run.bestGradeTenTimes = a->IsPending(6) || a->IsAchieved(6);
  }
  g_run.moneyAfter = g_RosterData.m_money;
  g_run.giftStockSaved = g_RosterData.m_materialStock[fx::kFixtureWarGiftMaterial];
  g_run.skillFlagsSaved = g_RosterData.m_equipItems[kWonSkill].flags;
  g_run.skillLevelSaved = g_RosterData.m_equipItems[kWonSkill].level;
  g_run.pointsAfter = g_RosterData.m_points;
  g_run.rewardPointsAfter = g_WarRecordData.m_warCounter;
  const CCharaGrowth& growth = g_RosterData.m_growth[fx::kFixtureBattleChara];
  g_run.battlesAfter = Growth16(growth, kGrowthBattles);
  g_run.koTotalAfter = Growth32(growth, kGrowthKoTotal);
  g_run.rosterKosAfter = g_RosterData.m_koTotal;
  g_run.warState = g_WarRecordData.m_wars[g_war].state;
  g_run.warBestGrade = g_WarRecordData.m_wars[g_war].byte16;
  g_run.rosterSaved = Bytes(g_RosterData);
  g_run.warsSaved = Bytes(g_WarRecordData);
  g_run.progressSaved = Bytes(g_ProgressData);
}

// After the fog walk, 49's pages are confirmed one after another: on the
// goals page, what its area panel showed, then the rewards it listed for
// the level the walk rose; once the screen has closed, the reward as the
// commit paid it.
struct S_GOAL_RESULT_NOTES {
  std::vector<i32> pages;  // the screen's pages in the order shown
  u32 caption = ~0u;
  bool goalShown = false, goalComplete = false;
  u32 goalCount = ~0u;
  std::vector<CGoalRewardList::SRow> rewards;
  std::string rewardName;
  bool messageShown = false;
  u32 stockAtGoals = ~0u, stockAfter = ~0u;
  // Once the screen has closed: the row's scene sequence, the event it
  // plays, and the save 49 pushes when it is back.
  bool closed = false;
  u32 sceneFrames = 0;
  bool eventFlagAtSave = false, saveSeen = false;
  // The obtained-items page as it opened; then its detail panel, opened on
  // the detail key and closed again before the page is confirmed.
  struct SItemsPage {
    u32 step = 0;  // 0 not open yet, 1 detail asked, 2 closing asked, 3 confirmed
    u32 caption = ~0u, listKind = ~0u, decideCloses = ~0u, cancelCloses = ~0u, pointsShown = ~0u;
    std::vector<SItemListRow> rows;
    bool rewardOpen = false;
    u32 rewardValue = ~0u, rewardTotal = ~0u;
    u32 boxStock = ~0u;
    i32 detailItem = -1;
    bool detailShown = false, detailClosed = false;
  } items;
  u32 boxStockAfter = ~0u;
};
S_GOAL_RESULT_NOTES g_goalResult;

// The field box as the walk's exploration opened it: the box item's stock
// at the field's entry, and on the frame it rose, the stock, the event HUD
// state's opened-box bit and the HUD's item log.
struct S_BOX_NOTES {
  u32 stockAtEntry = ~0u, stockTaken = ~0u;
  u32 frame = 0;
  bool openedBit = false;
  u32 materialPickups = ~0u;  // a box is no material roll
  std::vector<CBattleHud::SItemLogEntry> log;
};
S_BOX_NOTES g_box;

u32 BoxItemStock() { return g_RosterData.m_materialStock[fx::kFixtureFieldBoxItem]; }

void BoxFrame() {
  S_BOX_NOTES& b = g_box;
  if (b.frame || b.stockAtEntry == ~0u || BoxItemStock() == b.stockAtEntry) return;
  b.frame = g_run.fieldFrames;
  b.stockTaken = BoxItemStock();
  if (const CBattleEventHudState* state = g_pBattleEventHudState) {
    b.openedBit = (state->Data().openedBoxes & 1u) != 0;
    b.materialPickups = state->Data().materialPickups;
  }
  if (const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr)
    b.log.assign(hud->itemLog, hud->itemLog + hud->itemLogCount);
}

// The obtained-items page, frame by frame: noted once open, then the
// detail key twice (open, close) and decide. False while it holds the page.
bool WalkTheItemsPage(CItemListPage* page) {
  S_GOAL_RESULT_NOTES::SItemsPage& n = g_goalResult.items;
  if (g_keys.Step() || !page->IsOpen()) return false;
  switch (n.step) {
    case 0:
      n.caption = page->captionMessage;
      n.listKind = page->listKind;
      n.decideCloses = page->decideCloses;
      n.cancelCloses = page->cancelCloses;
      n.pointsShown = page->pointsShown;
      n.rows.assign(page->list->rows, page->list->rows + page->RowCount());
      n.rewardOpen = page->reward->IsOpen() || page->reward->IsOpening();
      n.rewardValue = page->reward->value;
      n.rewardTotal = g_BattleGlobals.rewardTotal;
      n.boxStock = BoxItemStock();
      g_keys.Press(talv::testing::kMenuTabButton);
      n.step = 1;
      return false;
    case 1:
      if (page->pageState != CItemListPage::kDetailShown) return false;
      n.detailShown = page->detail->IsOpen() || page->detail->IsOpening();
      n.detailItem = page->detail->itemId;
      g_keys.Press(talv::testing::kMenuTabButton);
      n.step = 2;
      return false;
    case 2:
      if (page->pageState != CItemListPage::kBrowsing) return false;
      n.detailClosed = true;
      g_keys.Press(talv::testing::kMenuDecideButton);
      n.step = 3;
      return false;
    default:
      return true;
  }
}

u32 GoalRewardStock() { return g_RosterData.m_materialStock[fx::kFixtureGoalRewardMaterial]; }

// True once the screen has closed and the stock after it is noted.
bool WalkTheGoalResult() {
  S_GOAL_RESULT_NOTES& n = g_goalResult;
  auto* state = talv::testing::Current<CGoalExplorationResultState>(kGoalResult);
  // The step is none until the state's first update.
  using S = CGoalExplorationResultState;
  if (const i32 step = state ? state->GetCurrentStep() : S::kStepResult; step > S::kStepResult && step <= S::kStepLeave) {
    n.stockAfter = GoalRewardStock();
    n.boxStockAfter = BoxItemStock();
    return true;
  }
  CExplorationResultScreen* root = CBattleSession::Program().GoalScreen();
  if (!root || !root->IsValidPage(root->currentPage)) return false;
  const i32 page = root->currentPage;
  if (n.pages.empty() || n.pages.back() != page) n.pages.push_back(page);
  if (auto* items = dynamic_cast<CItemListPage*>(root->pages[page]); items && !WalkTheItemsPage(items)) return false;
  auto* goals = dynamic_cast<CExplorationGoalsPage*>(root->pages[page]);
  // The message box holds the page while it shows.
  const CMenuMessageBox* message = goals ? goals->GetMessageBox() : nullptr;
  if (message && message->textState == CMenuTextBox::kShown) n.messageShown = true;
  if (goals && goals->IsOpen()) {
    if (n.caption == ~0u) {
      n.caption = goals->captionMessage;
      n.goalShown = goals->areaPanel->IsGoalShown(fx::kFixtureExplorationGoal);
      n.goalComplete = goals->areaPanel->IsGoalComplete(fx::kFixtureExplorationGoal);
      n.goalCount = ExplorationGoalCount(0, fx::kFixtureExplorationGoal);
      n.stockAtGoals = GoalRewardStock();
    }
    if (n.rewards.empty() && goals->rewardList->RowCount() > 0) {
      for (u32 r = 0; r < goals->rewardList->RowCount(); ++r) n.rewards.push_back(goals->rewardList->Row(r));
      n.rewardName = goals->rewardList->itemTexts[0] ? goals->rewardList->itemTexts[0] : "";
    }
    // The listed rewards wait for their message before the next confirm.
    if (!n.rewards.empty() && !n.messageShown) return false;
  }
  if (!g_keys.Step() && g_run.resultFrames % 8 == 0) g_keys.Press(talv::testing::kMenuDecideButton);
  return false;
}

// Back on 48 after its save: the save file read back over a campaign
// changed since, which must come back as it was saved.
void ReloadTheSave() {
  g_run.reloaded = true;
  g_RosterData.m_money = 0;
  g_RosterData.m_koTotal = 0;
  g_WarRecordData.m_wars[g_war].state = 0;
  g_ProgressData.m_settingByte = 0;
  std::vector<u8> transfer;
  S_SAVE_REQUEST request = RoadSaveRequest(eSAVE_REQ_AUTO_LOAD, &transfer);
  LoadData(request);
  if (!(request.result & eSAVE_RESULT_LOADED)) return;
  g_run.rosterKosReloaded = g_RosterData.m_koTotal;
  g_run.reloadedEqual = Bytes(g_RosterData) == g_run.rosterSaved && Bytes(g_WarRecordData) == g_run.warsSaved &&
                        Bytes(g_ProgressData) == g_run.progressSaved;
}

// Each frame: the start-up messages confirmed; on the title the field is
// entered; the preparation menu decided once open; the field left after its
// running frames; back on the title the window closes.
// Player 1's pause key over the field from field frame kPauseFrom: the
// pause menu (41 in game modes 1 and 2, 43 in mode 3) shows its top page
// while the battle stands still, and cancel there returns to the field.
constexpr u32 kFieldPauseMenu = 41, kGoalPauseMenu = 43;
constexpr u32 kPauseFrom = 5, kPauseHeldFrames = 30;
struct S_FIELD_PAUSE {
  bool on = false;
  bool afterBox = false;  // the key waits until the field box's material is in the stock
  u32 menuId = 0;
  u32 caption = ~0u;
  std::vector<i32> entries;  // the top page's rows, by id
  u32 topFrames = 0;         // frames the top page was open
  u32 framesAtTop = ~0u, framesHeld = ~0u;  // the battle's frame count then
  u32 framesBack = ~0u, fieldFramesBack = 0;  // on the field's first frame after
  u32 framesLater = ~0u;  // kPauseHeldFrames field frames later
  bool cancelled = false;
  // With `save`: the top page's system entry, the system page's save entry,
  // the save screen's slot under its cursor, its question answered yes and
  // its saved message confirmed; back on the menu the player backs out to
  // the field, which goes on to its leave. The pause comes once the player
  // has walked from the spawn point.
  bool save = false;
  bool saveChosen = false, saveScreen = false;
  u32 saveResult = ~0u;
  u32 savedSlot = ~0u;
  std::string savedMessage;  // the page's message once the save was done
  std::string savedText;     // the menu bank's saved message
  u32 savedRow[kSlotSummaryWords] = {};  // the slot's row the page showed then
  i32 pageAfterSave = -1;  // the menu's page once the save screen popped
  std::vector<u8> suspend;  // the record the menu wrote, as the save took it
  u32 pausedFrames = 0;  // the battle's frames under the menu
  f32 pausedClock = 0.0f, pausedClockStart = 0.0f;  // its clock
  f32 pausedAt[2] = {};  // player 1's leader there
  f32 walkFrom[2] = {};  // and where his walk began
};
S_FIELD_PAUSE g_fieldPause;
constexpr u32 kSystemEntry = 5, kSaveEntry = 5;
// The saving pause comes after the walk: the stick held right over these
// field frames.
constexpr u32 kSaveWalkFrom = 10, kSavePauseFrom = 70;
constexpr u32 kSaveMessageList = 5, kSavedMessage = 52;

bool PlayerOneAt(f32 (&at)[2]) {
  const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  if (!player || !player->character) return false;
  at[0] = player->character->m_position.x;
  at[1] = player->character->m_position.z;
  return true;
}

// The save screen over the field menu.
void FieldSaveFrame(CSaveLoadState* state, bool busy) {
  S_FIELD_PAUSE& p = g_fieldPause;
  if (!p.saveScreen) p.suspend = Bytes(g_BattleSuspendData);
  p.saveScreen = true;
  p.saveResult = state->GetResult();
  CSaveLoadPage* page = state->GetSlotPage();
  if (busy || !page || state->IsWaitingForList()) return;
  if (CMenuPromptBox* prompt = talv::testing::ShownPrompt(page->GetPromptBox())) {
    g_keys.Press(prompt->answer == 0 ? kUiButtonDecide : kUiButtonLeft);
    return;
  }
  if (CMenuMessageBox* message = page->GetMessageBox(); message && message->textState == CMenuTextBox::kShown) {
    if (p.savedMessage.empty()) {
      p.savedMessage = message->text;
      const char* text = g_MenuTextBank.GetText(kSaveMessageList, kSavedMessage);
      p.savedText = text ? text : "";
      p.savedSlot = page->GetCursor();
      std::memcpy(p.savedRow, page->panels[p.savedSlot]->summary, sizeof p.savedRow);
    }
    g_keys.Press(kUiButtonDecide);
    return;
  }
  if (p.savedSlot == ~0u && page->IsOpen() && !page->IsBoxBusy()) g_keys.Press(kUiButtonDecide);
}

// The field's frame before the saving pause: the walk, then the pause key.
void FieldSaveWalk() {
  S_FIELD_PAUSE& p = g_fieldPause;
  const u32 frame = g_run.fieldFrames;
  if (frame == kSaveWalkFrom) (void)PlayerOneAt(p.walkFrom);
  g_PadInput[0].noDevice = 0;
  g_PadInput[0].stick[kStickLeftX] = frame >= kSaveWalkFrom && frame < kSavePauseFrom && !p.menuId ? 1.0f : 0.0f;
  if (!p.menuId && frame >= kSavePauseFrom && frame % 4 == 0) g_keys.Press(kUiButtonStart);
}

// The pause menu's frames of the saving road.
void FieldSaveMenuFrame(CExplorationFieldMenuState* menu) {
  S_FIELD_PAUSE& p = g_fieldPause;
  CFieldPauseMenu* root = menu ? menu->GetRoot() : nullptr;
  if (!root || !root->IsValidPage(root->currentPage)) return;
  CMenuWindow* window = root->pages[root->currentPage];
  if (!window || !window->IsOpen() || window->IsBoxBusy()) return;
  if (p.saveChosen && !p.saveScreen) return;
  if (p.saveScreen) {
    // Back from the save screen; cancel backs out to the field.
    if (p.pageAfterSave < 0) p.pageAfterSave = root->currentPage;
    g_keys.Press(kUiButtonCancel);
    return;
  }
  if (++p.topFrames < 10) return;
  p.topFrames = 0;
  if (auto* top = dynamic_cast<CFieldPauseTopPage*>(window)) {
    g_keys.Press(top->SelectedId() == static_cast<i32>(kSystemEntry) ? kUiButtonDecide : kUiButtonDown);
  } else if (auto* system = dynamic_cast<CSystemMenuPage*>(window)) {
    p.saveChosen = GetPanelSelectionId(system->panel) == static_cast<i32>(kSaveEntry);
    g_keys.Press(p.saveChosen ? kUiButtonDecide : kUiButtonDown);
  }
}

// The preparation and pause menus' walks (below).
bool g_pauseWalk = false;
void PrepWalkFrame();

// True when the menu took the frame.
bool FieldPauseFrame(u32 id, CFlowState* current) {
  S_FIELD_PAUSE& p = g_fieldPause;
  const bool busy = g_keys.Step();
  if (id == kField && !g_FlowStateManager.IsLoading()) {
    if (p.save) {
      if (!busy) FieldSaveWalk();
      return false;
    }
    // After the door's warp and the declined leave of the unlinked door.
    const u32 pauseFrom = !g_warpRoad ? kPauseFrom : g_doorLeft.answeredAt ? g_doorLeft.answeredAt : ~0u;
    if (!p.menuId && !busy && g_run.fieldFrames >= pauseFrom && g_run.fieldFrames % 4 == 0 &&
        (!p.afterBox || BoxItemStock() > 0))
      g_keys.Press(kUiButtonStart);
    if (p.cancelled && !p.fieldFramesBack) {
      p.fieldFramesBack = g_run.fieldFrames;
      p.framesBack = g_BattleGlobals.elapsedFrames;
    }
    if (p.fieldFramesBack && g_run.fieldFrames == p.fieldFramesBack + kPauseHeldFrames)
      p.framesLater = g_BattleGlobals.elapsedFrames;
    return false;
  }
  if (p.save && p.saveChosen && id == kSaveScreen) {
    if (auto* state = dynamic_cast<CSaveLoadState*>(current)) FieldSaveFrame(state, busy);
    return true;
  }
  if (id != kFieldPauseMenu && id != kGoalPauseMenu) return false;
  if (g_FlowStateManager.IsLoading()) return true;
  if (g_pauseWalk && p.menuId && !talv::testing::g_road.Done()) {
    PrepWalkFrame();
    return true;
  }
  if (p.save) {
    if (!p.menuId) {
      // The battle stands still under the menu.
      p.menuId = id;
      p.pausedFrames = g_BattleGlobals.elapsedFrames;
      p.pausedClock = g_BattleGlobals.clock;
      p.pausedClockStart = g_BattleGlobals.clockStart;
      (void)PlayerOneAt(p.pausedAt);
    }
    if (!busy) FieldSaveMenuFrame(dynamic_cast<CExplorationFieldMenuState*>(current));
    return true;
  }
  CFieldMenuRoot* root = nullptr;
  if (auto* menu = dynamic_cast<CExplorationFieldMenuState*>(current)) root = menu->GetRoot();
  if (auto* menu = dynamic_cast<CGoalExplorationFieldMenuState*>(current)) root = menu->GetRoot();
  CMenuWindow* window = root && root->currentPage == 0 ? root->pages[0] : nullptr;
  auto* top = window && window->IsOpen() && !window->IsBoxBusy() ? dynamic_cast<CMenuTopPage*>(window) : nullptr;
  if (!top || p.cancelled) return true;
  if (!p.menuId) {
    p.menuId = id;
    p.caption = top->captionMessage;
    for (u32 k = 0; top->panel && k < top->panel->count; ++k)
      if (!top->panel->entries[k].hidden) p.entries.push_back(top->panel->entries[k].value);
    p.framesAtTop = g_BattleGlobals.elapsedFrames;
  }
  if (++p.topFrames >= kPauseHeldFrames && !busy) {
    p.framesHeld = g_BattleGlobals.elapsedFrames;
    p.cancelled = true;
    g_keys.Press(kUiButtonCancel);
  }
  return true;
}

// ---- the preparation menu's pages ----------------------------------------------------------

// With the walk on, the preparation menu (40) is walked by player 1's keys
// before it is decided: the top page's preparation entry, each entry of the
// preparation page, then the information and officer entries; each page
// they lead to is noted and backed out of.
struct S_PREP_NOTE {
  i32 from = -1;   // the page the entry is on
  u32 entry = 0;
  i32 page = -1;   // the page it led to; -1: refused; -2: not listed
  u32 caption = ~0u;
  bool operator==(const S_PREP_NOTE&) const = default;
};
bool g_prepWalk = false;
bool g_overviewWalk = false;  // the war's camp: the information menu's overview only
constexpr u32 kStageEntryCaption = 77;  // the stage entry menus' caption
constexpr u32 kSystemMenuCaption = 169;  // the system menu page's caption
constexpr u32 kOverviewCaption = 49;     // the stage overview page's caption
std::vector<S_PREP_NOTE> g_prepPages;

// The root of the preparation menu (40) or the field pause menu (41).
CFieldMenuRoot* PrepRoot() {
  if (auto* menu = talv::testing::Current<CPreparationMenuState>(40)) return menu->GetRoot();
  if (auto* menu = talv::testing::Current<CExplorationFieldMenuState>(kFieldPauseMenu)) return menu->GetRoot();
  if (auto* menu = talv::testing::Current<CGoalExplorationFieldMenuState>(kGoalPauseMenu)) return menu->GetRoot();
  return nullptr;
}
// The root's page `page` when it is current, open, asks nothing and no pop-up shows.
CMenuWindow* PrepPage(i32 page) {
  CMenuWindow* window = talv::testing::OpenPage<CMenuWindow>(PrepRoot(), page);
  return window && !(g_pPopupPanel && g_pPopupPanel->IsVisible()) ? window : nullptr;
}
// The entry id under the cursor of a top page or a page of entries.
i32 PrepCursor(i32 page) {
  CMenuWindow* window = PrepPage(page);
  if (auto* top = dynamic_cast<CMenuTopPage*>(window)) return top->SelectedId();
  if (auto* prep = dynamic_cast<CPrepMenuPage*>(window)) return GetPanelSelectionId(prep->panel);
  if (auto* entries = dynamic_cast<CStageEntryMenuPage*>(window)) return entries->GetSelectedId();
  if (auto* system = dynamic_cast<CSystemMenuPage*>(window)) return GetPanelSelectionId(system->panel);
  return -1;
}
bool PrepEntryEnabled(i32 page) {
  CMenuWindow* window = PrepPage(page);
  if (auto* prep = dynamic_cast<CPrepMenuPage*>(window)) return prep->panel->IsEntryAllowed(0, prep->panel->cursor);
  if (auto* entries = dynamic_cast<CStageEntryMenuPage*>(window))
    return entries->panel->IsEntryAllowed(0, entries->panel->cursor);
  if (auto* system = dynamic_cast<CSystemMenuPage*>(window)) return system->panel->IsEntryAllowed(0, system->panel->cursor);
  if (auto* top = dynamic_cast<CFieldPauseTopPage*>(window)) return CFieldPauseTopPage::IsEnabled(top->SelectedId());
  return window != nullptr;
}

std::vector<talv::testing::S_ROAD_STEP> PrepEntrySteps(i32 from, u32 entry, u32 deeperButton = 0,
                                                       std::vector<talv::testing::S_ROAD_STEP> onPage = {}) {
  using namespace talv::testing;
  const std::string name = "the preparation menu's entry " + std::to_string(from) + "." + std::to_string(entry);
  auto refused = std::make_shared<bool>(false);
  // The cursor walked down the page's rows; an entry the page does not list is noted so.
  const auto at = [from, entry] { return PrepCursor(from) == static_cast<i32>(entry); };
  std::vector<S_ROAD_STEP> steps;
  const std::function<bool()> settled = Settled([from] { return PrepPage(from) != nullptr; });
  for (u32 n = 0; n < 8; ++n)
    steps.push_back(When(name, [at, settled] { return at() || settled(); }, [at] {
      if (!at()) g_road.keys.Press(kUiButtonDown);
    }));
  steps.push_back(When(name + " chosen", Settled([from] { return PrepPage(from) != nullptr; }), [from, entry, refused, at] {
    *refused = !at() || !PrepEntryEnabled(from);
    if (*refused)
      g_prepPages.push_back({from, entry, at() ? -1 : -2, ~0u});
    else
      g_road.keys.Press(kUiButtonDecide);
  }));
  const auto deeper = [from] {
    CFieldMenuRoot* root = PrepRoot();
    return root && root->currentPage > from && PrepPage(root->currentPage) != nullptr;
  };
  steps.push_back(When(name + "'s page", Settled([deeper, refused] { return *refused || deeper(); }), [from, entry, refused] {
    if (*refused) return;
    const i32 page = PrepRoot()->currentPage;
    g_prepPages.push_back({from, entry, page, PrepPage(page)->captionMessage});
  }));
  AppendSteps(&steps, std::move(onPage));
  if (deeperButton) {
    // The page's button that leads one page further.
    auto at = std::make_shared<i32>(-1);
    steps.push_back(When(name + "'s way further", Settled(deeper), [at, deeperButton] {
      *at = PrepRoot()->currentPage;
      g_road.keys.Press(deeperButton);
    }));
    steps.push_back(When(name + "'s next page",
                         Settled([at] { return PrepRoot() && PrepRoot()->currentPage != *at && PrepPage(PrepRoot()->currentPage); }),
                         [at] {
                           const i32 page = PrepRoot()->currentPage;
                           g_prepPages.push_back({*at, 0, page, PrepPage(page)->captionMessage});
                         }));
  }
  AppendSteps(&steps, PressWhenUntil(name + "'s page left", deeper, Settled([from] { return PrepPage(from) != nullptr; }),
                                     kUiButtonCancel, 8));
  return steps;
}

// What the skill pages showed and did once a skill was learned.
struct S_SKILL_WALK {
  bool refusedBefore = false;   // the chara info's skill view, before a slot held a skill
  u32 openSlots = 0;
  std::vector<u32> candidates;  // the grid's skills
  u32 caption = ~0u;            // the slots page's caption on opening
  u32 slotBefore = ~0u, slotAfter = ~0u, slotCleared = ~0u;  // the chara's first slot
  u32 viewFilled = ~0u, viewSkill = ~0u;
};
S_SKILL_WALK g_skillWalk;
// The content check's grant of an installed extra item, whose records are skills.
constexpr u32 kLearnedSkill = kFirstExtraItem;

CSkillSlotsPage* SkillSlots() { return dynamic_cast<CSkillSlotsPage*>(PrepPage(CFieldCampMenu::kSkillSlots)); }
CSkillSlotsPage* SkillSlotsIn(u32 state) {
  CSkillSlotsPage* page = SkillSlots();
  return page && page->pageState == state && !page->entering && !page->returning ? page : nullptr;
}
u32 FirstSlotSkill() { return g_RosterData.m_growth[fx::kFixtureBattleChara].m_equipSlots[0]; }

// Entry `entry` of root page `page` under the cursor (stepped by `button`) and decided.
std::vector<talv::testing::S_ROAD_STEP> ChooseSteps(const std::string& name, i32 page, u32 entry, u32 button) {
  using namespace talv::testing;
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(name, [page] { return PrepPage(page) != nullptr; },
                                                  [page, entry] { return PrepCursor(page) == static_cast<i32>(entry); },
                                                  button, 8);
  steps.push_back(Press(name + " chosen", Settled([page] { return PrepPage(page) != nullptr; }), kUiButtonDecide));
  return steps;
}

// Back on the top page with a skill learned: the preparation page's skills
// entry opens the slots page, whose grid offers the skill; chosen for the
// first slot, the chara carries it, and the chara info's skill view shows
// it; cleared again, the slot is empty.
std::vector<talv::testing::S_ROAD_STEP> LearnedSkillSteps() {
  using namespace talv::testing;
  using M = CFieldCampMenu;
  using P = CSkillSlotsPage;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("a skill learned", Settled([] { return PrepPage(M::kTop) != nullptr; }), [] {
    GrantItemRecord(kLearnedSkill, 1);
    g_skillWalk.slotBefore = FirstSlotSkill();
  }));
  AppendSteps(&steps, ChooseSteps("the preparation entry again", M::kTop, 0, kUiButtonDown));
  // The chara info first: no slot holds a skill yet, so its skill view refuses.
  AppendSteps(&steps, ChooseSteps("the chara info entry", M::kPrepare, CPrepMenuPage::kEntryCharaInfo, kUiButtonDown));
  steps.push_back(Press("the skill view asked", Settled([] { return PrepPage(M::kCharaInfo) != nullptr; }),
                        CCharaInfoPage::kPadButtonSkillView));
  steps.push_back(When("the skill view refused", Settled([] { return PrepPage(M::kCharaInfo) != nullptr; }), [] {
    g_skillWalk.refusedBefore = true;
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps, ChooseSteps("the skills entry", M::kPrepare, CPrepMenuPage::kEntrySkills, kUiButtonUp));
  steps.push_back(When("the slots page's charas", Settled([] { return SkillSlotsIn(P::kStateCharas) != nullptr; }), [] {
    g_skillWalk.caption = SkillSlots()->captionMessage;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the chara's slots", Settled([] { return SkillSlotsIn(P::kStateSlots) != nullptr; }), [] {
    CSkillSlotsPage* page = SkillSlots();
    g_skillWalk.openSlots = page->OpenSlotCount();
    for (u32 i = 0; i < page->grid->itemCount; ++i) g_skillWalk.candidates.push_back(page->grid->ids[i]);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(Press("the skill chosen", Settled([] { return SkillSlotsIn(P::kStateSkills) != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the skill in its slot", Settled([] { return SkillSlotsIn(P::kStateSlots) != nullptr; }), [] {
    g_skillWalk.slotAfter = FirstSlotSkill();
  }));
  AppendSteps(&steps, PressWhenUntil("the slots page left", [] { return SkillSlots() != nullptr; },
                                     Settled([] { return PrepPage(M::kPrepare) != nullptr; }), kUiButtonCancel, 6));
  // Now the chara info's skill view shows the slot's skill.
  AppendSteps(&steps, ChooseSteps("the chara info entry again", M::kPrepare, CPrepMenuPage::kEntryCharaInfo, kUiButtonDown));
  steps.push_back(Press("the skill view", Settled([] { return PrepPage(M::kCharaInfo) != nullptr; }),
                        CCharaInfoPage::kPadButtonSkillView));
  steps.push_back(When("the skill view's slots", Settled([] { return PrepPage(M::kSkillView) != nullptr; }), [] {
    auto* view = dynamic_cast<CSkillViewPage*>(PrepPage(M::kSkillView));
    g_skillWalk.viewFilled = view->filledSlots;
    g_skillWalk.viewSkill = view->strip->SelectedValue();
  }));
  // The skill view goes back to the chara info, and that to the preparation page.
  AppendSteps(&steps, PressWhenUntil("the skill view left",
                                     [] { return PrepPage(M::kSkillView) != nullptr || PrepPage(M::kCharaInfo) != nullptr; },
                                     Settled([] { return PrepPage(M::kPrepare) != nullptr; }), kUiButtonCancel, 6));
  // The slot cleared on the slots page: the chara carries nothing again.
  AppendSteps(&steps, ChooseSteps("the skills entry again", M::kPrepare, CPrepMenuPage::kEntrySkills, kUiButtonUp));
  steps.push_back(Press("the slots page's charas again", Settled([] { return SkillSlotsIn(P::kStateCharas) != nullptr; }),
                        kUiButtonDecide));
  steps.push_back(Press("the slot cleared", Settled([] { return SkillSlotsIn(P::kStateSlots) != nullptr; }), P::kPadButtonClear));
  steps.push_back(When("the slot empty", Settled([] { return SkillSlotsIn(P::kStateSlots) != nullptr; }), [] {
    g_skillWalk.slotCleared = FirstSlotSkill();
  }));
  AppendSteps(&steps, PressWhenUntil("the slots page left again", [] { return SkillSlots() != nullptr; },
                                     Settled([] { return PrepPage(M::kPrepare) != nullptr; }), kUiButtonCancel, 6));
  AppendSteps(&steps, PressWhenUntil("the preparation page left again", [] { return PrepPage(M::kPrepare) != nullptr; },
                                     Settled([] { return PrepPage(M::kTop) != nullptr; }), kUiButtonCancel, 4));
  return steps;
}

// The battle item pouch: the item found puts the preparation page's item
// sets entry in reach; set 0 (the one the battle takes) gets it in its first
// two places (two in stock), the field entry queues both for the battle, and
// in the field player 1's pouch opens its list (the pad's right), steps to
// the second place (right again) and uses it (the pad's down): the stock
// falls by one, one stays queued under the cursor and the item's effect
// fills player 1's special gauge.
struct S_POUCH_NOTES {
  u32 listed = ~0u, placeAfter = ~0u, secondPlaceAfter = ~0u;
  u32 queuedBefore = ~0u, queuedItem = ~0u, queuedAfter = ~0u;
  u32 stockBefore = ~0u, stockAfter = ~0u;
  u32 cursorBefore = ~0u, cursorOpened = ~0u, cursorStepped = ~0u, cursorAfter = ~0u;
  f32 listTimeOpened = -1.0f;  // the pouch list's timer after the first right
  bool usedFlag = false;
  f32 gaugeBefore = -1.0f, gaugeAfter = -1.0f, gaugeMax = -1.0f;
  u32 usedAt = 0;  // the field frame the queue shrank
  // Player 1's leader command's timed effects as the item was used: the
  // item's slot timer (-1: no slot holds it) and the kind mask.
  f32 effectTimer = -1.0f;
  i32 effectKinds = 0;
  bool found = false;
  u8 setBefore[kBattleItemSetPlaces] = {};  // the battle's set as the campaign had it
};
S_POUCH_NOTES g_pouch;
constexpr u32 kPouchStock = 2;
constexpr u32 kPouchOpenAt = 100, kPouchStepAt = 110;  // the field frames the list opens and steps
constexpr u32 kPouchAt = 150;                          // the field frame the use button is pressed
static_assert(kUseCallAfter > kPouchAt + talv::testing::S_ROAD_KEYS::kRestFrames, "the call's use waits for the pouch's");

CItemSetPage* PouchSets() { return dynamic_cast<CItemSetPage*>(PrepPage(CFieldCampMenu::kItemSets)); }
std::function<bool()> PouchSetsIn(u32 mode, u32 subState = CItemSetEditor::kChooseSet) {
  return talv::testing::Settled([mode, subState] {
    const CItemSetPage* page = PouchSets();
    return page && page->mode == mode && (mode != CItemSetPage::kModeEdit || page->editor->subState == subState);
  });
}

std::vector<talv::testing::S_ROAD_STEP> PouchItemSteps() {
  using namespace talv::testing;
  using M = CFieldCampMenu;
  using P = CItemSetPage;
  using E = CItemSetEditor;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("a battle item found", Settled([] { return PrepPage(M::kTop) != nullptr; }), [] {
    SetGameFlag(eFLAG_CATEGORY1 + fx::kFixturePouchItem);
    std::memcpy(g_pouch.setBefore, g_RosterData.m_battleItemSets[g_RosterData.m_battleItemSet], sizeof g_pouch.setBefore);
    g_pouch.found = true;
    g_RosterData.m_category1Stock[fx::kFixturePouchItem] = kPouchStock;
    SetGameFlag(CPopupPanel::kSeenFlag + CItemSetPage::kTutorialPopup);
  }));
  AppendSteps(&steps, ChooseSteps("the preparation entry for the items", M::kTop, 0, kUiButtonDown));
  AppendSteps(&steps, ChooseSteps("the item sets entry", M::kPrepare, CPrepMenuPage::kEntryItemSets, kUiButtonDown));
  steps.push_back(Press("the edit entry", PouchSetsIn(P::kModeTop), kUiButtonDown));
  steps.push_back(Press("the edit entry chosen", Settled([] { return PouchSets() && PouchSets()->panel->cursor == 1; }),
                        kUiButtonDecide));
  steps.push_back(Press("the set the battle takes", PouchSetsIn(P::kModeEdit), kUiButtonDecide));
  steps.push_back(Press("its first place", PouchSetsIn(P::kModeEdit, E::kChooseSlot), kUiButtonDecide));
  steps.push_back(When("the found item", PouchSetsIn(P::kModeEdit, E::kChooseItem), [] {
    const CItemSetPage* page = PouchSets();
    g_pouch.listed = page->list->count > 0 ? page->list->entries[0] : ~0u;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the place filled", PouchSetsIn(P::kModeEdit, E::kChooseSlot), [] {
    g_pouch.placeAfter = item_sets::SetPlace(g_RosterData.m_battleItemSet, 0);
    g_road.keys.Press(kUiButtonRight);
  }));
  steps.push_back(Press("its second place", Settled([] {
                          return PouchSets() && PouchSets()->editor->subState == E::kChooseSlot &&
                                 PouchSets()->editor->slotCursor == 1;
                        }),
                        kUiButtonDecide));
  steps.push_back(Press("the found item again", PouchSetsIn(P::kModeEdit, E::kChooseItem), kUiButtonDecide));
  steps.push_back(When("the second place filled", PouchSetsIn(P::kModeEdit, E::kChooseSlot), [] {
    g_pouch.secondPlaceAfter = item_sets::SetPlace(g_RosterData.m_battleItemSet, 1);
  }));
  AppendSteps(&steps, PressWhenUntil("the item sets left", [] { return PouchSets() != nullptr; },
                                     Settled([] { return PrepPage(M::kPrepare) != nullptr; }), kUiButtonCancel, 6));
  AppendSteps(&steps, PressWhenUntil("the preparation page left for the field", [] { return PrepPage(M::kPrepare) != nullptr; },
                                     Settled([] { return PrepPage(M::kTop) != nullptr; }), kUiButtonCancel, 4));
  return steps;
}

// The seconds left of the pouch item's timed effect on the force's leader command.
f32 PouchEffectTimer(const CForce* force) {
  const CAiCommand* command = force ? force->leaderCommand : nullptr;
  for (u32 i = 0; command && i < kUnitEffectSlots; ++i)
    if (command->effects.IsSlotActive(i) && command->effects.ids[i] == fx::kFixturePouchItem)
      return command->effects.timers[i];
  return -1.0f;
}

// Each field frame of the pouch's run: the queue the field entry filled,
// the press, and what the use left.
void PouchFrame() {
  const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CCharacter* c = player ? player->character : nullptr;
  const SBattleGlobals& g = g_BattleGlobals;
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  const CHudPlayerPanel* panel = hud ? hud->playerPanels[0] : nullptr;
  const u32 frame = g_run.fieldFrames;
  if (frame == kPouchOpenAt) {
    g_pouch.queuedBefore = g.itemCount;
    g_pouch.queuedItem = g.itemQueue[0];
    g_pouch.cursorBefore = g.itemCursor;
    g_keys.Press(kUiButtonRight);
    return;
  }
  if (frame == kPouchStepAt) {
    g_pouch.listTimeOpened = panel ? panel->pouchListTime : -1.0f;
    g_pouch.cursorOpened = g.itemCursor;
    g_keys.Press(kUiButtonRight);
    return;
  }
  if (frame == kPouchAt) {
    g_pouch.cursorStepped = g.itemCursor;
    g_pouch.stockBefore = g_RosterData.m_category1Stock[fx::kFixturePouchItem];
    g_pouch.gaugeBefore = c ? c->m_stats.gauge1.value : -1.0f;
    g_pouch.gaugeMax = c ? c->m_stats.gauge1.max : -1.0f;
    g_keys.Press(kUiButtonDown);
    return;
  }
  if (frame == kPouchOpenAt + 1 || frame == kPouchStepAt + 1 || frame == kPouchAt + 1) (void)g_keys.Step();
  if (frame > kPouchAt && !g_pouch.usedAt && g.itemCount < g_pouch.queuedBefore) {
    g_pouch.usedAt = g_run.fieldFrames;
    g_pouch.queuedAfter = g.itemCount;
    g_pouch.cursorAfter = g.itemCursor;
    g_pouch.stockAfter = g_RosterData.m_category1Stock[fx::kFixturePouchItem];
    g_pouch.usedFlag = (g.flags & eBF_ITEM_USED) != 0;
    g_pouch.gaugeAfter = c ? c->m_stats.gauge1.value : -1.0f;
    g_pouch.effectTimer = PouchEffectTimer(player);
    g_pouch.effectKinds = player && player->leaderCommand ? player->leaderCommand->effects.wordB : 0;
  }
}

// The information menu's overview: its war item rows and title plate, as
// it opened.
struct S_OVERVIEW_NOTES {
  bool seen = false;
  i32 war = -2;
  std::vector<i32> items;  // each row's item (-1: none)
  i32 plateWar = -2;
};
S_OVERVIEW_NOTES g_overview;

std::vector<talv::testing::S_ROAD_STEP> OverviewSteps() {
  using namespace talv::testing;
  return {When("the overview's rows", Settled([] { return dynamic_cast<CStageOverviewPage*>(PrepPage(CFieldCampMenu::kOverview)) != nullptr; }), [] {
    const auto* page = dynamic_cast<CStageOverviewPage*>(PrepPage(CFieldCampMenu::kOverview));
    g_overview.seen = true;
    g_overview.war = page->warIndex;
    for (const CWarItemRow* row : page->rows) g_overview.items.push_back(row->itemId);
    g_overview.plateWar = page->plate->index;
  })};
}

// The system menu's music page: the tracks it lists; the first chosen plays
// at once and is the battle's chosen music; cancel leaves it.
struct S_MUSIC_NOTES {
  bool seen = false;
  u32 rows = 0;
  i32 firstTrack = -1, chosenBefore = -2, chosenAfter = -2, playingAfter = -2, playingRow = -2;
  i32 restoreSection = -2, requestedAfterLeaving = -2;  // the section playing as the menu opened
};
S_MUSIC_NOTES g_music;

CMusicSelectPage* MusicPage() { return dynamic_cast<CMusicSelectPage*>(PrepPage(CFieldCampMenu::kMusic)); }

std::vector<talv::testing::S_ROAD_STEP> MusicSteps() {
  using namespace talv::testing;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the music page's tracks", Settled([] { return MusicPage() != nullptr; }), [] {
    const CMusicSelectPage* page = MusicPage();
    g_music.seen = true;
    g_music.rows = page->list->count;
    g_music.firstTrack = page->TrackOfRow(0);
    g_music.chosenBefore = ChosenMusicWord();
    const CFieldMenuRoot* root = PrepRoot();
    g_music.restoreSection = root->musicGroup < 0 ? -1 : root->musicGroup * 10 + root->musicVariant;
    // The camp's own tune, before the page plays another.
    if (g_pBgmPlayer) {
      g_run.campMusicAsked = g_pBgmPlayer->GetRequestedTrack();
      if (g_pBgmPlayer->GetPlayingTrack() == g_run.campMusicAsked) g_run.campMusicPlayed = true;
    }
    if (g_music.rows) g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the track chosen", Settled([] { return MusicPage() && (!g_music.rows || ChosenMusicWord() != g_music.chosenBefore); }), [] {
    g_music.chosenAfter = ChosenMusicWord();
    g_music.playingAfter = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
    g_music.playingRow = MusicPage()->list->playingRow;
  }));
  return steps;
}

// The menu opens on the war's introduction, then its guide.
std::vector<talv::testing::S_ROAD_STEP> PastTheIntroductionSteps() {
  using namespace talv::testing;
  constexpr i32 kTop = 0;
  return PressWhenUntil(
      "the war's introduction and guide",
      [] {
        CFieldMenuRoot* root = PrepRoot();
        return root && (root->currentPage == CFieldCampMenu::kIntro || root->currentPage == CFieldCampMenu::kGuide) &&
               PrepPage(root->currentPage) != nullptr;
      },
      Settled([] { return PrepPage(kTop) != nullptr; }), kUiButtonDecide, 6);
}

// The information menu's overview, visited from the top page.
std::vector<talv::testing::S_ROAD_STEP> OverviewWalkSteps() {
  std::vector<talv::testing::S_ROAD_STEP> steps = PastTheIntroductionSteps();
  talv::testing::AppendSteps(&steps, PrepEntrySteps(CFieldCampMenu::kTop, 1, 0,
                                                    PrepEntrySteps(CFieldCampMenu::kInfo, 1, 0, OverviewSteps())));
  return steps;
}

std::vector<talv::testing::S_ROAD_STEP> PrepWalkSteps() {
  using namespace talv::testing;
  constexpr i32 kTop = 0, kPrepare = 1;
  std::vector<S_ROAD_STEP> steps = PastTheIntroductionSteps();
  AppendSteps(&steps, PressWhenUntil(
      "the preparation entry", [] { return PrepPage(kTop) != nullptr; }, [] { return PrepCursor(kTop) == 0; },
      kUiButtonDown, 8));
  steps.push_back(Press("the preparation entry chosen", Settled([] { return PrepPage(kTop) != nullptr; }),
                        kUiButtonDecide));
  for (u32 entry : {CPrepMenuPage::kEntryWeapon, CPrepMenuPage::kEntryMount, CPrepMenuPage::kEntryItemSets,
                    CPrepMenuPage::kEntrySkills, CPrepMenuPage::kEntryCharaInfo})
    AppendSteps(&steps, PrepEntrySteps(kPrepare, entry, entry == CPrepMenuPage::kEntryCharaInfo ? CCharaInfoPage::kPadButtonMovesChart : 0));
  AppendSteps(&steps, PressWhenUntil("the preparation page left", [] { return PrepPage(kPrepare) != nullptr; },
                                     Settled([] { return PrepPage(kTop) != nullptr; }), kUiButtonCancel, 4));
  AppendSteps(&steps, PrepEntrySteps(kTop, 1, kUiButtonDecide));
  AppendSteps(&steps, PrepEntrySteps(kTop, 2));
  std::vector<S_ROAD_STEP> music = PrepEntrySteps(CFieldCampMenu::kSystem, 4, 0, MusicSteps());
  music.push_back(When("the music page left", Settled([] { return PrepPage(CFieldCampMenu::kSystem) != nullptr; }), [] {
    g_music.requestedAfterLeaving = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
  }));
  AppendSteps(&steps, PrepEntrySteps(kTop, 3, 0, std::move(music)));
  AppendSteps(&steps, LearnedSkillSteps());
  AppendSteps(&steps, PouchItemSteps());
  return steps;
}

// The command page over the field with a partner: the partner's force it
// commands and the cell under the cursor as it opened; decide there sends
// the force to the cell, its leader to the cell's centre.
struct S_COMMAND_NOTES {
  u32 slot = ~0u, shownOrder = ~0u;
  i32 column = -1, row = -1;
  bool targetable = false;
  bool partnerForce = false;  // the slot is the partner character's force
  u32 orderAfter = ~0u;
  i32 cellAfter[2] = {-1, -1};
  f32 goalAfter[2] = {};
  bool leaderNoted = false;
};
S_COMMAND_NOTES g_command;

CFieldCommandPage* CommandPage() { return dynamic_cast<CFieldCommandPage*>(PrepPage(CFieldPauseMenu::kCommand)); }

std::vector<talv::testing::S_ROAD_STEP> CommandSteps() {
  using namespace talv::testing;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the command page's cell", Settled([] { return CommandPage() && CommandPage()->orderBox->IsOpen(); }), [] {
    CFieldCommandPage* page = CommandPage();
    S_COMMAND_NOTES& n = g_command;
    n.slot = page->orderBox->slot;
    n.shownOrder = page->orderBox->ShownOrder();
    n.column = page->ColumnAt(page->cursor[0]);
    n.row = page->RowAt(page->cursor[1]);
    n.targetable = page->IsCellTargetable(n.column, n.row);
    const CForce* force = g_pForceTable ? g_pForceTable->Get(n.slot) : nullptr;
    n.partnerForce = force && force->character && force != g_pForceTable->playerForces[0];
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the command given", Settled([] { return CommandPage() && CommandPage()->orderBox->order == 3; }), [] {
    S_COMMAND_NOTES& n = g_command;
    const CForce* force = g_pForceTable->Get(n.slot);
    n.orderAfter = force->order;
    n.cellAfter[0] = force->orderValue;
    n.cellAfter[1] = force->orderValue2;
    if (const COfficer* leader = force->leader) {
      n.leaderNoted = true;
      n.goalAfter[0] = leader->destX;
      n.goalAfter[1] = leader->destZ;
    }
  }));
  return steps;
}

// The field pause menu's walk: the status entry's pages, the command,
// information and officer entries; back on the top page the test's hold
// and cancel follow.
std::vector<talv::testing::S_ROAD_STEP> PauseWalkSteps() {
  using namespace talv::testing;
  using M = CFieldPauseMenu;
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      "the status entry", [] { return PrepPage(M::kTop) != nullptr; }, [] { return PrepCursor(M::kTop) == 0; },
      kUiButtonDown, 8);
  steps.push_back(Press("the status entry chosen", Settled([] { return PrepPage(M::kTop) != nullptr; }), kUiButtonDecide));
  for (u32 entry = 0; entry < 3; ++entry) AppendSteps(&steps, PrepEntrySteps(M::kStatus, entry));
  AppendSteps(&steps, PressWhenUntil("the status page left", [] { return PrepPage(M::kStatus) != nullptr; },
                                     Settled([] { return PrepPage(M::kTop) != nullptr; }), kUiButtonCancel, 4));
  AppendSteps(&steps, PrepEntrySteps(M::kTop, 2, 0, g_fieldPartner ? CommandSteps() : std::vector<S_ROAD_STEP>{}));
  AppendSteps(&steps, PrepEntrySteps(M::kTop, 3, kUiButtonDecide));
  AppendSteps(&steps, PrepEntrySteps(M::kTop, 4));
  return steps;
}

// The goal exploration's pause menu walk: its goals entry, whose page
// shows the row's goals as they stand.
struct S_GOAL_VIEW_NOTES {
  bool shown = false, complete = true;
  u32 count = ~0u;
};
S_GOAL_VIEW_NOTES g_goalView;
struct S_GOAL_STATUS_NOTES {
  std::vector<i32> entries;
  u32 form = ~0u, infoMode = ~0u, tabBefore = ~0u, tabAfter = ~0u, tabs = ~0u;
};
S_GOAL_STATUS_NOTES g_goalStatus;
constexpr u32 kGoalsEntry = 2;  // the top page's entry for the goals page
// The items page of the pause menu as it showed: what the exploration has
// gained so far, cancel only, the reward panel on the battle's counter.
struct S_PAUSE_ITEMS_NOTES {
  bool seen = false;
  u32 listKind = ~0u, decideCloses = ~0u, cancelCloses = ~0u;
  u32 pointsShown = ~0u;
  std::vector<SItemListRow> rows;
  u32 boxStock = ~0u;
  bool rewardOpen = false;
  u32 rewardValue = ~0u, rewardTotal = ~0u;
};
S_PAUSE_ITEMS_NOTES g_pauseItems;

std::vector<talv::testing::S_ROAD_STEP> GoalPauseWalkSteps() {
  using namespace talv::testing;
  using M = CExplorationPauseMenu;
  std::vector<S_ROAD_STEP> onPage;
  onPage.push_back(When("the goals page's rows", Settled([] {
                          return dynamic_cast<CExplorationGoalsPage*>(PrepPage(M::kGoals)) != nullptr;
                        }),
                        [] {
                          const auto* page = dynamic_cast<CExplorationGoalsPage*>(PrepPage(M::kGoals));
                          g_goalView.shown = page->areaPanel->IsGoalShown(fx::kFixtureExplorationGoal);
                          g_goalView.complete = page->areaPanel->IsGoalComplete(fx::kFixtureExplorationGoal);
                          g_goalView.count = ExplorationGoalCount(0, fx::kFixtureExplorationGoal);
                        }));
  std::vector<S_ROAD_STEP> steps = PrepEntrySteps(M::kTop, kGoalsEntry, 0, std::move(onPage));
  std::vector<S_ROAD_STEP> onItems;
  onItems.push_back(When("the items page's rows", Settled([] {
                           return dynamic_cast<CItemListPage*>(PrepPage(M::kItems)) != nullptr;
                         }),
                         [] {
                           auto* page = dynamic_cast<CItemListPage*>(PrepPage(M::kItems));
                           S_PAUSE_ITEMS_NOTES& n = g_pauseItems;
                           n.seen = true;
                           n.listKind = page->listKind;
                           n.decideCloses = page->decideCloses;
                           n.cancelCloses = page->cancelCloses;
                           n.pointsShown = page->pointsShown;
                           n.rows.assign(page->list->rows, page->list->rows + page->RowCount());
                           n.boxStock = BoxItemStock();
                           n.rewardOpen = page->reward->IsOpen() || page->reward->IsOpening();
                           n.rewardValue = page->reward->value;
                           n.rewardTotal = g_BattleGlobals.rewardTotal;
                         }));
  AppendSteps(&steps, PrepEntrySteps(M::kTop, CExplorationPauseTopPage::kIdItems, 0, std::move(onItems)));
  // The status entry: two entries over the goals-only stage info, whose
  // next tab the page buttons turn to.
  std::vector<S_ROAD_STEP> onStatus;
  const auto status = [] { return dynamic_cast<CWarStatusMenuPage*>(PrepPage(M::kStatus)); };
  onStatus.push_back(When("the status page's entries", Settled([status] { return status() != nullptr; }), [status] {
    const CWarStatusMenuPage* page = status();
    S_GOAL_STATUS_NOTES& n = g_goalStatus;
    for (u32 k = 0; k < page->panel->count; ++k) n.entries.push_back(page->panel->entries[k].value);
    n.form = page->form;
    n.infoMode = page->info->mode;
    n.tabBefore = page->info->tab;
    n.tabs = page->info->dialog.count;
    g_road.keys.Press(kUiButtonPageForward);
  }));
  onStatus.push_back(When("the stage info's next tab",
                          Settled([status] { return status() && status()->info->tab != g_goalStatus.tabBefore; }),
                          [status] { g_goalStatus.tabAfter = status()->info->tab; }));
  AppendSteps(&steps, PrepEntrySteps(M::kTop, 0, 0, std::move(onStatus)));
  return steps;
}

// The pause menus' two ways out, walked from their system pages: leave
// (system entry 8) answered no, which reopens the menu on its system page,
// then give up (41: system entry 7; 43: the top page's entry 4) answered yes.
struct S_QUIT_NOTES {
  bool on = false;
  std::string leaveText, giveUpText;  // the prompts as they showed
  i32 pageAfterNo = -1;               // the root's page once the no was taken
  u32 moneyEarned = 0;  // the roster's money as the give-up was asked (41)
  u32 moneyAtStart = ~0u;  // and the battle-start copy's
  bool suspendBefore = false, suspendAfter = true;  // the suspend record as the give-up was asked, and after (41)
  // On the result screen's first frame (43), or the battle entry driver's (41).
  bool resultNoted = false, resultValid = false;
  u32 result = ~0u;
  u64 flags = 0;
  u32 moneyAfter = ~0u;
  i32 stageChapter = -2, stageWar = -2;  // the stage result state then
  u64 stageFlags = ~u64{0};
};
S_QUIT_NOTES g_quit;
constexpr u32 kGiveUpEntry = 4, kGoalSystemEntry = 5, kLeaveEntry = 8, kFieldGiveUpEntry = 7;
constexpr u32 kFieldLoad = 39, kEntryDriver = 50;
constexpr u32 kEarnedMoney = 777;

CMenuPromptBox* PausePrompt() {
  CMenuPromptBox* box = nullptr;
  if (auto* menu = talv::testing::Current<CGoalExplorationFieldMenuState>(kGoalPauseMenu)) box = menu->GetPrompt();
  if (auto* menu = talv::testing::Current<CExplorationFieldMenuState>(kFieldPauseMenu)) box = menu->GetPrompt();
  return talv::testing::ShownPrompt(box);
}
i32 SystemCursor(i32 systemPage) {
  auto* page = dynamic_cast<CSystemMenuPage*>(PrepPage(systemPage));
  return page ? GetPanelSelectionId(page->panel) : -1;
}

// From the root's top page: its system entry, the leave entry declined.
std::vector<talv::testing::S_ROAD_STEP> DeclinedLeaveSteps(u32 systemEntry, i32 systemPage) {
  using namespace talv::testing;
  const auto top = [] { return PrepPage(0) != nullptr; };
  const auto system = [systemPage] { return dynamic_cast<CSystemMenuPage*>(PrepPage(systemPage)) != nullptr; };
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      "the system entry", top, [systemEntry] { return PrepCursor(0) == static_cast<i32>(systemEntry); }, kUiButtonDown, 8);
  steps.push_back(Press("the system entry chosen", Settled(top), kUiButtonDecide));
  AppendSteps(&steps, PressWhenUntil(
                          "the leave entry", system,
                          [systemPage] { return SystemCursor(systemPage) == static_cast<i32>(kLeaveEntry); }, kUiButtonDown, 8));
  steps.push_back(Press("the leave entry chosen", Settled(system), kUiButtonDecide));
  steps.push_back(When("the leave prompt", [] { return PausePrompt() != nullptr; },
                       [] { g_quit.leaveText = PausePrompt()->GetText(); }));
  AppendSteps(&steps, AnswerPrompt("the leave prompt", [] { return PausePrompt(); }, false));
  steps.push_back(When("the root after the no", Settled([] { return PrepRoot() && PrepPage(PrepRoot()->currentPage); }),
                       [] { g_quit.pageAfterNo = PrepRoot()->currentPage; }));
  return steps;
}
// The give-up prompt answered yes; the menu then fades out on its own, the
// test's hold and cancel stay off.
void AppendGiveUp(std::vector<talv::testing::S_ROAD_STEP>* steps) {
  using namespace talv::testing;
  steps->push_back(When("the give-up prompt", [] { return PausePrompt() != nullptr; },
                        [] { g_quit.giveUpText = PausePrompt()->GetText(); }));
  AppendSteps(steps, AnswerPrompt("the give-up prompt", [] { return PausePrompt(); }, true));
  steps->push_back(When("given up", [] { return true; }, [] { g_fieldPause.cancelled = true; }));
}

std::vector<talv::testing::S_ROAD_STEP> GoalQuitSteps() {
  using namespace talv::testing;
  using M = CExplorationPauseMenu;
  const auto top = [] { return PrepPage(M::kTop) != nullptr; };
  std::vector<S_ROAD_STEP> steps = DeclinedLeaveSteps(kGoalSystemEntry, M::kSystem);
  steps.push_back(Press("back to the top page", [] { return true; }, kUiButtonCancel));
  AppendSteps(&steps, PressWhenUntil(
                          "the give-up entry", top,
                          [] { return PrepCursor(M::kTop) == static_cast<i32>(kGiveUpEntry); }, kUiButtonDown, 8));
  steps.push_back(Press("the give-up entry chosen", Settled(top), kUiButtonDecide));
  AppendGiveUp(&steps);
  return steps;
}

// 41's give-up is on the system page the declined leave reopened; the
// money the battle earned meanwhile is the campaign's until the give-up.
std::vector<talv::testing::S_ROAD_STEP> FieldQuitSteps() {
  using namespace talv::testing;
  using M = CFieldPauseMenu;
  const auto system = [] { return dynamic_cast<CSystemMenuPage*>(PrepPage(M::kSystem)) != nullptr; };
  std::vector<S_ROAD_STEP> steps = DeclinedLeaveSteps(kSystemEntry, M::kSystem);
  AppendSteps(&steps, PressWhenUntil(
                          "the give-up entry", system,
                          [] { return SystemCursor(M::kSystem) == static_cast<i32>(kFieldGiveUpEntry); }, kUiButtonDown, 8));
  steps.push_back(When("the give-up entry chosen", Settled(system), [] {
    g_RosterData.m_money += kEarnedMoney;
    g_quit.moneyEarned = g_RosterData.m_money;
    if (const u8* copy = GetBattleStartCopyBytes(eBSC_ROSTER))
      g_quit.moneyAtStart = reinterpret_cast<const CRosterData*>(copy)->m_money;
    // As a save from this menu earlier would have left it.
    (void)g_FlowServices.fieldCampaign->WriteSuspendData();
    g_quit.suspendBefore = g_BattleSuspendData.IsValid();
    g_road.keys.Press(kUiButtonDecide);
  }));
  AppendGiveUp(&steps);
  return steps;
}

// The walk's frame: a pop-up is confirmed once it takes keys.
void PrepWalkFrame() {
  using namespace talv::testing;
  if (!g_road.keys.Busy() && g_pPopupPanel && g_pPopupPanel->IsOpen()) {
    g_road.keys.Press(kUiButtonDecide);
    return;
  }
  g_road.Frame();
}

// ---- the library after the won war ---------------------------------------------------

// After the won war's save the campaign goes on through the story to its
// battle; the camp's gallery event there leaves it for the library, whose
// war records list the war's chapter and wars, and the won war's record.
struct S_LIBRARY_AFTER_WIN {
  bool wanted = false, on = false;
  std::vector<u32> switches;  // from the save's read-back on
  u32 chapterRows = ~0u;
  std::vector<i32> wars;       // the war list's wars
  std::vector<u8> choosable;   // ... and which of them the list lets the player choose
  i32 chosenWar = -1;
  // The record page: its caption, war, header, goal counts and the
  // chapter's cleared wars its header flips between.
  u32 caption = ~0u;
  i32 war = -1;
  std::string header;
  u32 achieved = ~0u, total = ~0u, goals = ~0u;
  std::vector<i32> clearedWars;
  u32 eventsLoaded = ~0u;  // the scenario's event data read and handed to the event system
  u32 pageAfterCancel = ~0u;
};
S_LIBRARY_AFTER_WIN g_library;

CWarChapterPage* WarChapters() {
  return talv::testing::OpenPage<CWarChapterPage>(talv::testing::Library(), CLibraryLayout::kPageWarChapters);
}
CLibraryWarListPage* WarList() {
  CLibraryWarListPage* page =
      talv::testing::OpenPage<CLibraryWarListPage>(talv::testing::Library(), CLibraryLayout::kPageWarList);
  return page && page->list->inputOn ? page : nullptr;
}
CWarRecordPage* WarRecord() {
  return talv::testing::OpenPage<CWarRecordPage>(talv::testing::Library(), CLibraryLayout::kPageWarRecord);
}

std::vector<talv::testing::S_ROAD_STEP> LibraryAfterWinSteps() {
  using namespace talv::testing;
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(Press("the story battle's load prompt", [] {
    CBattleLoadState* load = Current<CBattleLoadState>(16);
    return load && load->IsPromptShown();
  }, kUiButtonDecide));
  AppendSteps(&steps, GalleryEventSteps());
  AppendSteps(&steps, LibraryMenuRowSteps("the war records row", 2));
  steps.push_back(When("the war chapters", Settled([] { return WarChapters() != nullptr; }), [] {
    g_library.chapterRows = WarChapters()->list->count;
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the war list", Settled([] { return WarList() != nullptr; }), [] {
    const CWarList& list = *WarList()->list;
    for (u32 n = 0; n < list.count && n < CTypedEntryList::kRowCapacity; ++n) {
      g_library.wars.push_back(list.rows[n].value);
      g_library.choosable.push_back(list.itemEnabled[n]);
    }
  }));
  AppendSteps(&steps, PressWhenUntil("the won war's row", [] { return WarList() != nullptr; },
                                     [] { return WarList() && WarList()->SelectedWar() == static_cast<i32>(g_war); },
                                     kUiButtonDown, 4));
  steps.push_back(When("the won war chosen", Settled([] { return WarList() != nullptr; }), [] {
    g_library.chosenWar = WarList()->SelectedWar();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the war's record", Settled([] { return WarRecord() != nullptr; }), [] {
    const CWarRecordPage& page = *WarRecord();
    g_library.caption = page.captionMessage;
    g_library.war = static_cast<i32>(page.war);
    g_library.header = page.header.label;
    g_library.achieved = page.achieved;
    g_library.total = page.total;
    g_library.goals = page.goalCount;
    for (u32 k = 0; k < page.clearedCount; ++k) g_library.clearedWars.push_back(page.clearedWars[k]);
    g_library.eventsLoaded = page.lastLoadOk;
    g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("back on the war list", Settled([] { return WarList() != nullptr; }),
                       [] { g_library.pageAfterCancel = static_cast<u32>(Library()->currentPage); }));
  return steps;
}

void LibraryAfterWinFrame() {
  PrepWalkFrame();
  if (talv::testing::g_road.Done()) CloseWindow();
}

// What the last run of the setup left of the depth of field (read from the
// event's second frame on, a run of its own behind each), and the adapted
// luminance the event's environment gave.
void NoteTheEventDof() {
  auto& dof = g_run.dof;
  const PostEffectSetup* setup = talv::testing::SelectedPostEffectSetup();
  const orgl::CPostEffectTechnique* technique = setup && setup->effect ? setup->effect->GetTechnique(1) : nullptr;
  const auto* merge = technique ? dynamic_cast<const CPostEffectFunctorAppDOFMerge*>(technique->GetFunctor(0)) : nullptr;
  if (!merge || !setup->container) return;
  ++dof.frames;
  dof.technique1 += setup->effect->GetCurrentTechnique() == 1;
  // The run flips to the other texture once it has written one.
  const u32 written = 1 - merge->GetCurrentWeight();
  const void* record = setup->container->FindValueByName("texWeight", nullptr, nullptr, nullptr);
  const orgl::S_TEXTURE_BINDING* bound = nullptr;
  // A texture record's value is the binding pointer (its type has no size).
  if (record) std::memcpy(&bound, record, sizeof bound);
  orgl::CDX11Texture* weight = merge->GetWeightTexture(written);
  dof.weightBound = dof.weightBound && weight && bound == &weight->m_binding;
  dof.written[written] = true;
  const std::vector<f32> aperture = talv::testing::PostEffectContainerFloats("cam_CAMERA_PARAM_APERTURE");
  dof.boundAperture = aperture.empty() ? -3.0f : aperture[0];
  if (CPostEffectController* controller = CPostEffectController::Get()) dof.aperture = controller->GetParams(0).aperture;
  dof.hexWeight = talv::testing::PostEffectShaderFloats("HEX_DOF_PARAM_RENDER_WEIGHT");
  dof.row = talv::testing::PostEffectTextureRow(weight, fx::kPfxSetupWeightWidth);
  const char* adapted[2] = {"texAdaptedLumCur", "texAdaptedLumLast"};
  for (u32 i = 0; i < 2; ++i) {
    const std::vector<u8> row = talv::testing::PostEffectTextureRow(talv::testing::PostEffectSlotTexture(adapted[i]), 4);
    if (row.size() == 4) std::memcpy(&dof.adapted[i], row.data(), 4);
  }
  if (CEventScene* scene = CEventScene::Get()) {
    const f32* b = scene->GetEnvironment().Current();
    const f32 luminance = 0.299f * b[0] + 0.587f * b[1] + 0.114f * b[2];
    dof.adaptedFromBlock = std::min(std::max(b[kEnvironmentAdaptKey] / (luminance * 0.18f), b[kEnvironmentAdaptMin]),
                                    b[kEnvironmentAdaptMax]);
  }
}

void ScriptFrame() {
  NominalFrame();
  // A hang guard: a road that stalls ends the run and fails on its switches.
  if (++g_run.frames > 20000) return CloseWindow();
  if (g_confirm.Release()) return;
  if (g_library.on) return LibraryAfterWinFrame();
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (g_run.campMusicAsked >= 0 && g_pBgmPlayer && g_pBgmPlayer->GetPlayingTrack() == g_run.campMusicAsked)
    g_run.campMusicPlayed = true;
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
    if ((g_prepWalk || g_overviewWalk) && !talv::testing::g_road.Done()) return PrepWalkFrame();
    if (++g_menuFrames == g_menuFramesToDecide) {
      if (g_run.campMusicAsked < 0) g_run.campMusicAsked = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
      CFieldMenuRoot* root = menu->GetRoot();
      root->exitCode = CMenuLayout::kNoExit;
      root->Close();
      root->closeResult = 1;
      g_run.menuDecided = true;
    }
    return;
  }
  if (g_fogWalk && g_goalResult.closed) {
    if (id == 34 && !g_FlowStateManager.IsLoading() && CEventScene::Get() && CEventScene::Get()->frame > 0)
      ++g_goalResult.sceneFrames;
    if (id == kSaveScreen) {
      // The save is declined: cancel on the slots once they are listed.
      if (!g_goalResult.saveSeen) g_goalResult.eventFlagAtSave = IsGameFlagSet(fx::kFixtureEventGameFlag);
      g_goalResult.saveSeen = true;
      auto* state = dynamic_cast<CSaveLoadState*>(current);
      CSaveLoadPage* page = state ? state->GetSlotPage() : nullptr;
      if (!g_keys.Step() && page && page->IsOpen() && !page->IsBoxBusy() && !state->IsWaitingForList())
        g_keys.Press(kUiButtonCancel);
      return;
    }
    if (id == kStoryDispatch) return CloseWindow();
  }
  // 48's save (a save screen before it is the field's own).
  if (id == kSaveScreen && g_run.resultNoted && !g_run.saveScreen) NoteTheSave();
  if ((id == kResult || id == kGoalResult) && !g_FlowStateManager.IsLoading()) {
    if (g_pFieldEventManager) g_run.fieldEventsAfter = true;
    if (g_pBattleMain && g_pBattleMain->m_fieldMenu) g_run.fieldMenuAfter = true;
    if (g_pHudWorldIconSource) g_run.worldIconsAfter = true;
    if (g_pAreaMap || g_CampaignServices.exploration) g_run.areaMapAfter = true;
    ++g_run.resultFrames;
    // The goal result screen only opens; 48 is stepped through its pages,
    // its commit and its save, which is then read back.
    if (id == kGoalResult && g_fogWalk) {
      if (!g_goalResult.closed) g_goalResult.closed = WalkTheGoalResult();
      return;
    }
    if (id == kGoalResult && g_quit.on && !g_quit.resultNoted) {
      g_quit.resultNoted = true;
      const auto* state = talv::testing::Current<CGoalExplorationResultState>(kGoalResult);
      g_quit.resultValid = state && state->IsValid();
      g_quit.result = g_BattleGlobals.result;
      g_quit.flags = g_BattleGlobals.flags;
    }
    if (id == kGoalResult || !g_byWar) {
      if (g_run.resultFrames == 30) return CloseWindow();
      return;
    }
    if (!g_run.resultNoted) NoteTheResultScreen();
    NoteTheMissionPage();
    NoteTheResultPages();
    NoteTheNotice();
    if (g_run.saveScreen && !g_run.reloaded) {
      ReloadTheSave();
      if (!g_library.wanted) return CloseWindow();
      g_library.on = true;
      talv::testing::g_road.Reset(LibraryAfterWinSteps());
      return;
    }
    if (WalkTheMaterialsPage()) return;
    if (!g_keys.Step() && g_run.resultFrames % 8 == 0) g_keys.Press(talv::testing::kMenuDecideButton);
    return;
  }
  if (g_fogWalk && id == kFieldEntry && !g_run.fieldFrames) {
    bool all = true;
    for (u32 z = 0; z < kGridSize; ++z)
      for (u32 x = 0; x < kGridSize; ++x) all = all && !g_ProgressData.IsCellExplored(0, x, z);
    g_fog.allCoveredAtEntry = all;
    g_box.stockAtEntry = BoxItemStock();
  }
  if (id == kFieldEntry && dynamic_cast<CFieldEntryState*>(current)) NoteFieldLoadScreen();
  if (g_scene && id == 34 && !g_FlowStateManager.IsLoading() && CEventScene::Get() && CEventScene::Get()->frame > 0) {
    ++g_run.sceneFrames;
    NoteStage(&g_run.stageDuring);
    if (g_run.sceneFrames > 1) NoteTheEventDof();
  }
  if (id == kLeaderSwitch && ++g_run.switchFrames == 1) {
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.foldedBack = player && player->character != g_run.leaderBefore;
    if (const CTroop* troop = player ? player->leaderTroop : nullptr; g_partnerSwap && troop) {
      g_run.troopAfter[0] = troop->storedX;
      g_run.troopAfter[1] = troop->storedZ;
      g_run.troopNoted = true;
    }
  }
  if (g_quit.on && id == kFieldLoad && g_fieldPause.cancelled && g_quit.suspendAfter)
    g_quit.suspendAfter = g_BattleSuspendData.IsValid();
  if (g_quit.on && id == kEntryDriver) {
    // The given-up field went back to the battle entry: the run ends here.
    g_quit.resultNoted = true;
    g_quit.result = g_BattleGlobals.result;
    g_quit.flags = g_BattleGlobals.flags;
    g_quit.moneyAfter = g_RosterData.m_money;
    g_quit.stageChapter = GetStageResultState().chapter;
    g_quit.stageWar = GetStageResultState().war;
    g_quit.stageFlags = GetStageResultState().flags;
    return CloseWindow();
  }
  if (g_fieldPause.on && FieldPauseFrame(id, current)) return;
  if (id != kField || g_FlowStateManager.IsLoading() || !dynamic_cast<CFieldState*>(current)) return;
  ++g_run.fieldFrames;
  NoteBalloons();
  if (g_scene) {
    if (g_run.fieldFrames == kSceneRequestAt - 1) NoteStage(&g_run.stageBefore);
    if (g_run.fieldFrames == kSceneRequestAt) SetBattleRequestId(fx::kFixtureEventGalleryIndex);
    if (g_run.sceneFrames > 0 && !g_fieldFramesAtReturn) g_fieldFramesAtReturn = g_run.fieldFrames;
    if (g_fieldFramesAtReturn && g_run.fieldFrames == g_fieldFramesAtReturn + kSceneCheckAfter)
      NoteStage(&g_run.stageAfter);
  }
  if (g_run.fieldFrames == 1) {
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
    if (g_byWar && g_end == EFieldEnd::kWin) EarnTheWarsRewards();
    g_run.timeLimit = g_BattleGlobals.timeLimit;
    g_run.decided = (g_BattleGlobals.flags & eBF_DECIDED) != 0;
    g_run.result = g_BattleGlobals.result;
    g_run.startPeriod = static_cast<u32>(g_BattleGlobals.clockStart / 7200.0f);
    g_run.difficulty = g_BattleGlobals.difficulty;
    g_run.enemyLevel = g_BattleGlobals.enemyLevel;
  }
  if (g_end != EFieldEnd::kLeave) NoteTheFight();
  NoteFieldShot();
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
    if (g_run.fieldFrames == kEventTo) {
      const PostEffectSetup* setup = talv::testing::SelectedPostEffectSetup();
      const orgl::CPostEffect* effect = setup ? setup->effect : nullptr;
      g_run.ranTechnique = effect ? effect->GetCurrentTechnique() : 99u;
      const orgl::CPostEffectTechnique* ougi = effect ? effect->GetTechnique(3) : nullptr;
      if (const auto* mgf = ougi ? dynamic_cast<const orgl::CPostEffectFunctorMGF*>(ougi->GetFunctor(0)) : nullptr)
        g_run.filterLevels = mgf->GetBuiltLevels();
    }
    g_BattleGlobals.displayFlags =
        on ? (g_BattleGlobals.displayFlags | kEventAreaFlags) : (g_BattleGlobals.displayFlags & ~kEventAreaFlags);
    if (g_pPlayerDataManager) g_pPlayerDataManager->SetCameraMode(0, on ? kCameraModeEntry : kCameraModeFollow);
  }
  if (g_prepWalk) PouchFrame();
  if (g_fogWalk) DoorFrame();
  if (g_fogWalk) BoxFrame();
  if (g_fogWalk) FogWalkFrame();
  if (g_warpRoad) WarpFrame();
  if (g_inputWatch.on) InputWatchFrame();
  const bool leave = g_end == EFieldEnd::kLeave;
  if (leave && g_run.fieldFrames == kSwitchAt) {
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.leaderBefore = player ? player->character : nullptr;
    if (g_partnerSwap) {
      g_BattleGlobals.flags |= eBF_SWITCH_OFFER;
      PushFlowState(kLeaderSwitch, 0, 0, 0, 0);
    } else {
      PushFlowState(kLeaderSwitch, 1, fx::kFixtureBattleChara, 0, 0);
    }
  }
  if (leave && g_run.fieldFrames == kSwitchAt + 1) {
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.switchedCharacter = player && player->character && player->character->IsModelReady();
    const CCharacter* leader = player ? player->character : nullptr;
    g_run.switchWorldPlayer = leader && g_pBattleWorld && g_pBattleWorld->m_playerCharacters[0] == leader;
    const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr;
    g_run.switchCamera = leader && r && r->cameraCharacter == leader && r->followCamera.GetCharacter() == leader;
  }
  if (leave) NoteTheSupportCall(g_prepWalk);
  if (g_run.fieldFrames != (leave ? (g_prepWalk ? kUseCallFieldFrames : kFieldFrames) : kWinFrames)) return;
  // Open only once the frames have stepped it through its opening.
  g_run.fieldMenu = g_pBattleMain && g_pBattleMain->m_fieldMenu && g_pBattleMain->m_fieldMenu->IsOpen();
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  g_run.worldIcons = hud && hud->worldIcons && hud->worldIcons->sortArray && g_pHudWorldIconSource;
  if (leave) g_BattleGlobals.flags |= eBF_LEFT_EXPLORATION;
}

// Between the field's last frame and the switch's Enter, the partner swap
// leaves player 1's leader troop record behind its leader, as a leader warped
// ahead of its troop would.
void LagPlayerTroop() {
  const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  CTroop* troop = player ? player->leaderTroop : nullptr;
  if (!troop || !troop->firstCommand) return;
  const orgl::S_FLOAT_VECTOR4 at = troop->firstCommand->GetPosition();
  g_run.leaderAt[0] = at.x;
  g_run.leaderAt[1] = at.z;
  troop->storedX = troop->liveX = at.x + kTroopLag;
  troop->storedZ = troop->liveZ = at.z - kTroopLag;
  g_run.troopBefore[0] = troop->storedX;
  g_run.troopBefore[1] = troop->storedZ;
}

void NoteSwitch(u32 id, u32) {
  if (id == kLeaderSwitch && g_partnerSwap) LagPlayerTroop();
  if (g_library.on) return g_library.switches.push_back(id);
  if (id == kWarEntry || !g_run.switches.empty()) g_run.switches.push_back(id);
}

class GameField : public GameStart {
 protected:
  // A walk over the pause menu's leave and give-up questions (`steps`),
  // the run checked to end cleanly with the walk done.
  S_FIELD_RUN RunQuitRoad(S_RUN* run, std::vector<talv::testing::S_ROAD_STEP> steps, EFieldEnd end, u32 gameMode,
                          i32 war = -1) {
    g_fieldPause = {};
    g_fieldPause.on = true;
    g_pauseWalk = true;
    g_quit = {};
    g_quit.on = true;
    talv::testing::g_road.Reset(std::move(steps));
    const S_FIELD_RUN field = RunField(run, end, gameMode, war);
    talv::testing::g_road.Release();
    g_pauseWalk = false;
    g_fieldPause.on = false;
    g_quit.on = false;
    EXPECT_TRUE(talv::testing::g_road.Done()) << "the walk stopped at \"" << talv::testing::g_road.Waiting() << "\"";
    EXPECT_EQ(run->status, eEXIT_OK) << run->err;
    EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
    return field;
  }
  // `war`: entered through that war's war entry (the options' difficulty
  // 2), else set up on the title in `gameMode`; `scene`: the fixture event
  // requested over the field.
  S_FIELD_RUN RunField(S_RUN* run, EFieldEnd end = EFieldEnd::kLeave, u32 gameMode = fx::kFixtureBattleGameMode,
                       i32 war = -1, bool scene = false) {
    g_run = {};
    g_end = end;
    g_scene = scene;
    g_fieldFramesAtReturn = 0;
    g_gameMode = gameMode;
    g_byWar = war >= 0;
    g_war = war >= 0 ? static_cast<u32>(war) : 0;
    g_confirm = {};
    g_keys = {};
    g_titleFrames = 0;
    g_menuFrames = 0;
    // The model-file rows are built into the program; the fixture's row
    // names its character model.
    SetResourceFileTables(&fx::FixtureResourceFileTables());
    const std::string documents = end != EFieldEnd::kLeave ? (gameMode == kGoalGameMode ? "documents-goal"
                                                                                   : "documents-war-" + std::to_string(war))
                                  : scene                     ? "documents-scene"
                                                              : "documents";
    // The event's flags stay this run's: later runs in the process start
    // with the flags they had.
    const CGameFlags flagsBefore = g_GameFlags;
    *run = RunNominal(dir_.File(documents), NoteSwitch, ScriptFrame);
    g_GameFlags = flagsBefore;
    g_scene = false;
    SetResourceFileTables(nullptr);
    g_confirm.Release();
    g_keys.Release();
    return g_run;
  }
};

TEST_F(GameField, ThePartnerSwapReplacesPlayerOnesTroopAtItsLeader) {
  S_RUN run;
  g_partnerSwap = true;
  const S_FIELD_RUN field = RunField(&run);
  g_partnerSwap = false;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(field.troopNoted) << "the switch ran over player 1's spawned leader troop";
  // Before: the record trailed its leader; after the switch began it stands where the leader does.
  EXPECT_FLOAT_EQ(field.troopBefore[0], field.leaderAt[0] + kTroopLag);
  EXPECT_FLOAT_EQ(field.troopBefore[1], field.leaderAt[1] - kTroopLag);
  EXPECT_NEAR(field.troopAfter[0], field.leaderAt[0], 1.0f);
  EXPECT_NEAR(field.troopAfter[1], field.leaderAt[1], 1.0f);
}

// The field's preparation menu is walked by player 1's keys before it is
// decided; the field then runs and is left to the title.
TEST_F(GameField, TheFixtureFieldLoadsThroughItsMenuRunsAndLeavesToTheTitle) {
  S_RUN run;
  g_menuFramesToDecide = kCampMusicMenuFrames;
  g_prepWalk = true;
  g_prepPages.clear();
  g_skillWalk = {};
  g_pouch = {};
  g_overview = {};
  g_music = {};
  talv::testing::g_road.Reset(PrepWalkSteps());
  const S_FIELD_RUN field = RunField(&run);
  talv::testing::g_road.Release();
  g_prepWalk = false;
  g_menuFramesToDecide = kMenuFrames;
  // The later runs in the process start without the skill, as a new campaign does.
  ResetItemRecord(g_RosterData.m_equipItems[kLearnedSkill], kLearnedSkill);
  // ... and without the battle item or a set holding it.
  g_RosterData.m_category1Stock[fx::kFixturePouchItem] = 0;
  if (g_pouch.found)
    std::memcpy(g_RosterData.m_battleItemSets[g_RosterData.m_battleItemSet], g_pouch.setBefore, sizeof g_pouch.setBefore);
  EXPECT_TRUE(talv::testing::g_road.Done()) << "the walk stopped at \"" << talv::testing::g_road.Waiting() << "\"";
  // The preparation menu's pages, walked before it is decided: the weapon
  // change and chara information open (the information's moves chart one
  // further); a new campaign has no mount, battle item or learned skill, so
  // those entries refuse. The top page's information entry leads to its
  // menu and on to the war information; its officer entry to the officers.
  using M = CFieldCampMenu;
  const std::vector<S_PREP_NOTE> prepPages = {
      {M::kPrepare, CPrepMenuPage::kEntryWeapon, M::kWeapons, CWeaponChangePage::kCaptionList},
      {M::kPrepare, CPrepMenuPage::kEntryMount, -1, ~0u},
      {M::kPrepare, CPrepMenuPage::kEntryItemSets, -1, ~0u},
      {M::kPrepare, CPrepMenuPage::kEntrySkills, -1, ~0u},
      {M::kPrepare, CPrepMenuPage::kEntryCharaInfo, M::kCharaInfo, CCharaInfoPage::kCaptionStatusOne},
      {M::kCharaInfo, 0, M::kMovesChart, CMovesChartPage::kCaption},
      {M::kTop, 1, M::kInfo, kStageEntryCaption},
      {M::kInfo, 0, M::kWarInfo, CWarInfoPage::kCaption},
      {M::kTop, 2, M::kOfficers, COfficerListPage::kCaption},
      {M::kTop, 3, M::kSystem, kSystemMenuCaption},
      {M::kSystem, 4, M::kMusic, CMusicSelectPage::kCaption}};
  EXPECT_EQ(g_prepPages, prepPages);
  // The system menu's music page lists the one unlocked, listed track;
  // decided, it is the battle's chosen music and plays from its start, its
  // row marked playing; leaving brings back the section that played as the
  // menu opened (the title's, still playing while the camp's loaded).
  ASSERT_TRUE(g_music.seen);
  EXPECT_EQ(g_music.rows, 1u);
  EXPECT_EQ(g_music.firstTrack, static_cast<i32>(fx::kFixtureListedMusic));
  EXPECT_EQ(g_music.chosenBefore, -1);
  EXPECT_EQ(g_music.chosenAfter, static_cast<i32>(fx::kFixtureListedMusic));
  EXPECT_EQ(g_music.playingAfter, static_cast<i32>(fx::kFixtureListedMusic * 10));
  EXPECT_EQ(g_music.playingRow, 0);
  EXPECT_EQ(g_music.restoreSection, static_cast<i32>(fx::kBootMusicTracks[0] * 10));
  EXPECT_EQ(g_music.requestedAfterLeaving, g_music.restoreSection);
  // A skill learned later opens the skills entry: the slots page offers it
  // to the chara's open slots, the first slot takes it, the chara info's
  // skill view (refused while no slot held one) shows it, and the slot
  // cleared again holds none.
  EXPECT_TRUE(g_skillWalk.refusedBefore);
  EXPECT_EQ(g_skillWalk.caption, CSkillSlotsPage::kCaptionOneChara) << "the one player slot's chara";
  EXPECT_GE(g_skillWalk.openSlots, 1u);
  EXPECT_EQ(g_skillWalk.candidates, (std::vector<u32>{kLearnedSkill}));
  EXPECT_EQ(g_skillWalk.slotBefore, kEmptySlot);
  EXPECT_EQ(g_skillWalk.slotAfter, kLearnedSkill);
  EXPECT_EQ(g_skillWalk.viewFilled, 1u);
  EXPECT_EQ(g_skillWalk.viewSkill, kLearnedSkill);
  EXPECT_EQ(g_skillWalk.slotCleared, kEmptySlot);
  // The found battle item put in the battle's set's first two places is
  // queued twice for the field. Player 1's pouch: the first right opens its
  // list and leaves the cursor on the first place, the second steps it to the
  // second; the use takes that one: one fewer in stock, one left queued with
  // the cursor back on it, the use flagged and its effect (kind 1) the
  // special gauge raised by its value x 100.
  EXPECT_EQ(g_pouch.listed, fx::kFixturePouchItem);
  EXPECT_EQ(g_pouch.placeAfter, fx::kFixturePouchItem);
  EXPECT_EQ(g_pouch.secondPlaceAfter, fx::kFixturePouchItem);
  EXPECT_EQ(g_pouch.queuedBefore, 2u);
  EXPECT_EQ(g_pouch.queuedItem, fx::kFixturePouchItem);
  EXPECT_EQ(g_pouch.cursorBefore, 0u);
  EXPECT_GT(g_pouch.listTimeOpened, 0.0f) << "the first right opens the pouch's list";
  EXPECT_EQ(g_pouch.cursorOpened, 0u);
  EXPECT_EQ(g_pouch.cursorStepped, 1u);
  EXPECT_EQ(g_pouch.stockBefore, kPouchStock);
  ASSERT_GT(g_pouch.usedAt, kPouchAt) << "the pouch's item was never used";
  EXPECT_LE(g_pouch.usedAt, kPouchAt + 2);
  EXPECT_EQ(g_pouch.queuedAfter, 1u);
  EXPECT_EQ(g_pouch.stockAfter, kPouchStock - 1);
  EXPECT_EQ(g_pouch.cursorAfter, 0u);
  EXPECT_TRUE(g_pouch.usedFlag);
  ASSERT_GE(g_pouch.gaugeMax, g_pouch.gaugeBefore + 100.0f * fx::kFixturePouchItemValue);
  EXPECT_EQ(g_pouch.gaugeAfter, g_pouch.gaugeBefore + 100.0f * fx::kFixturePouchItemValue);
  // The item's record gives it a time: it stays on player 1's unit for
  // that long (no item time bonus).
  EXPECT_LE(g_pouch.effectTimer, static_cast<f32>(fx::kFixturePouchItemSeconds));
  EXPECT_GT(g_pouch.effectTimer, fx::kFixturePouchItemSeconds - 0.1f);
  EXPECT_NE(g_pouch.effectKinds & (1 << fx::kFixturePouchItemKind), 0);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(field.entered) << "the title was reached";
  EXPECT_TRUE(field.menuDecided) << "the preparation menu opened";
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 19, 6})) << run.err;
  // The camp plays its own tune: one of its two tracks (by the story step),
  // a section of the music link's story pack.
  EXPECT_TRUE(field.campMusicAsked == static_cast<i32>(fx::kCampMusicTracks[0] * 10) ||
              field.campMusicAsked == static_cast<i32>(fx::kCampMusicTracks[1] * 10))
      << field.campMusicAsked;
  EXPECT_TRUE(field.campMusicPlayed);
  EXPECT_GE(field.fieldFrames, kFieldFrames);
  // The leader switch folded player 1's leader back and spawned it again
  // (the fixture's model is loaded already, so at once), popping once its
  // model was ready.
  EXPECT_GT(field.switchFrames, 0u);
  EXPECT_TRUE(field.foldedBack);
  EXPECT_TRUE(field.switchedCharacter);
  EXPECT_TRUE(field.switchWorldPlayer) << "the world's player 1 is not the new leader";
  EXPECT_TRUE(field.switchCamera) << "player 1's camera does not follow the new leader";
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
  // The setup's technique 3 ran over the event's frames: its multi-level
  // filter over the 64 x 36 work target, five levels down to 3 x 2.
  EXPECT_EQ(field.ranTechnique, 3u);
  EXPECT_EQ(field.filterLevels, orgl::CPostEffectFunctorMGF::kLevels);
  // The support call notice steps once a frame (the HUD's update; the
  // field's support step leaves it alone) while its call waits to be used
  // and while its end flash runs.
  ASSERT_EQ(field.supportStep, 7u) << "the support call was shown, used and measured";
  EXPECT_TRUE(field.callWaited);
  EXPECT_EQ(field.timeLeftFrom - field.timeLeftTo, static_cast<f32>(kSupportFrames));
  EXPECT_EQ(field.endTimeFrom - field.endTimeTo, static_cast<f32>(kEndFlashFrames));
  // Player 1's use button spent the call's cost of the call points and
  // ended the call into its end flash; the order's cut-in started with the
  // orders the points left as its pips (the spent one lit beside them
  // until it went out), played both of its effects and held the notice's
  // end flash while it ran.
  EXPECT_EQ(field.pointsBeforeUse, kSupportPoints);
  EXPECT_EQ(field.pointsAfterUse, kSupportPoints - fx::kFixtureSupportCost);
  EXPECT_TRUE(field.cutInStarted);
  const u32 ordersLeft = field.pointsAfterUse / CSupportCallNotice::kPointsPerStone;
  EXPECT_EQ(field.cutInPips, ordersLeft);
  EXPECT_EQ(field.litAtStart, ordersLeft + 1);
  EXPECT_EQ(field.litAtEnd, ordersLeft);
  EXPECT_GT(field.cutInFrames, 0u);
  EXPECT_TRUE(field.cutInFlash);
  EXPECT_TRUE(field.cutInBurst);
  EXPECT_EQ(field.endTimeAtUse, CSupportCallNotice::kEndFlash);
  EXPECT_TRUE(field.endHeldInCutIn);
  // A further call granted while the flash runs moves the notice on to it
  // at once: shown, not ending, nothing left waiting.
  EXPECT_TRUE(field.nextCallTaken);
  EXPECT_TRUE(field.nextCallShown);
  EXPECT_FALSE(field.nextCallEnding);
  EXPECT_FALSE(field.nextCallQueued);
  // The field entry's load screen shows the pop-up tips the player has
  // seen that suit game mode 1: the seen field tip and the every-mode tip,
  // never the goal explorations' tip nor the unseen one.
  EXPECT_GT(field.tipsFrames, 0u);
  EXPECT_EQ(field.tipsMode, CLoadingTipsScreen::kModePopups);
  EXPECT_EQ(field.tipsPage, CLoadingTipsScreen::kPopupPage);
  ASSERT_FALSE(field.tipsShown.empty());
  for (i32 shown : field.tipsShown)
    EXPECT_TRUE(shown == fx::kFixtureFieldTipEntries[0] || shown == fx::kFixtureEveryModeTipEntry) << shown;
}

// War 3's battle (the fixture battle, scenario 1) entered through its war
// entry at the options' difficulty 2 and won by the rules: the player's
// attacks defeat the enemy commander; its drop, a bag of money, lies where
// it fell and player 1 takes it; the victory event decides the battle, the
// end step runs won (the war's own objective failed by the same fall), and
// after the end wait the field goes on to 48. 48 rates the battle (war 3's
// criteria: grade 0; its two earned rewards), shows the mission page with
// both objectives, then the grade, reward, growth and skill pages, the
// reward page's rewards counted onto the header's strip one after the
// other, commits the battle's gains when its pages are through, records the
// war cleared (the chapter's last: war 4 was won before, so the all-wars
// notice shows), and saves; the save read back over a changed campaign gives
// the campaign as it was saved. The campaign then goes on to the story's
// battle, and the library's war records there show war 3 won.
TEST_F(GameField, AWarBattleWonByTheRulesIsGradedCommittedAndSaved) {
  S_RUN run;
  g_library = {};
  g_library.wanted = true;
  g_overview = {};
  g_prepPages.clear();
  g_overviewWalk = true;
  talv::testing::g_road.Reset(OverviewWalkSteps());
  g_otherWarsWon = true;
  const S_FIELD_RUN field = RunField(&run, EFieldEnd::kWin, fx::kFixtureBattleGameMode, fx::kEntryWars[0]);
  g_otherWarsWon = false;
  g_overviewWalk = false;
  const S_LIBRARY_AFTER_WIN library = g_library;
  g_library = {};
  talv::testing::g_road.Release();
  // The later runs in the process start without the dropped skill.
  ResetItemRecord(g_RosterData.m_equipItems[kWonSkill], kWonSkill);
  EXPECT_TRUE(talv::testing::g_road.Done()) << "the road stopped at \"" << talv::testing::g_road.Waiting() << "\"";
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 48, kSaveScreen})) << run.err;
  // The camp's information menu leads to the war's overview: its title plate
  // and a row for each of the war's items (its two reward slots).
  EXPECT_EQ(g_prepPages, (std::vector<S_PREP_NOTE>{{CFieldCampMenu::kTop, 1, CFieldCampMenu::kInfo, kStageEntryCaption},
                                                   {CFieldCampMenu::kInfo, 1, CFieldCampMenu::kOverview, kOverviewCaption}}));
  ASSERT_TRUE(g_overview.seen);
  EXPECT_EQ(g_overview.war, static_cast<i32>(fx::kEntryWars[0]));
  EXPECT_EQ(g_overview.plateWar, static_cast<i32>(fx::kEntryWars[0]));
  ASSERT_EQ(g_overview.items.size(), size_t{kWarItemSlots});
  for (u32 k = 0; k < kWarItemSlots; ++k)
    EXPECT_EQ(g_overview.items[k], k < std::size(fx::kFixtureWarRewards) ? static_cast<i32>(fx::kFixtureWarRewards[k].item) : -1) << k;
  // The options' difficulty and the scenario's enemy level of it (byte 41).
  EXPECT_EQ(field.difficulty, kWonDifficulty);
  EXPECT_EQ(field.enemyLevel, fx::kFixtureEnemyLevels[kWonDifficulty]);
  // The fight and the victory.
  EXPECT_GT(field.presses, 0u);
  ASSERT_TRUE(field.commanderFell) << "the player's attacks did not defeat the commander";
  EXPECT_EQ(field.outcome, 0u) << "the victory event set the outcome";
  EXPECT_EQ(field.resultAtEnd, 0u) << "the victory's result code";
  // The HUD's result clock: 0 until the victory, then counting up.
  EXPECT_EQ(field.resultClockUndecided, 0.0f);
  EXPECT_GT(field.resultClockFrames, 1u);
  EXPECT_LT(field.resultClockFirst, 0.1f);
  EXPECT_TRUE(field.resultClockRising);
  EXPECT_GT(field.resultClockLast, field.resultClockFirst);
  EXPECT_FALSE(field.timeUp);
  EXPECT_TRUE(field.endHandled) << "the end step ran";
  EXPECT_EQ(field.endMusic / 10, 125) << "the end step of a won battle plays track 125";
  // The drop: one field item of the commander's kind, tagged with its
  // troop, where it fell.
  EXPECT_EQ(field.dropsSeen, 1u);
  EXPECT_EQ(field.dropKind, fx::kFixtureCommanderDrop);
  EXPECT_EQ(field.dropTag, field.commanderTroop);
  EXPECT_NEAR(field.dropAt[0], field.commanderAt[0], 1.0f);
  EXPECT_NEAR(field.dropAt[1], field.commanderAt[1], 1.0f);
  // Player 1 walking onto it takes it: the bag's effect adds its value to
  // the battle's reward total.
  ASSERT_TRUE(field.dropTaken) << "the drop was never taken";
  EXPECT_EQ(field.rewardByTake, static_cast<u32>(fx::kFixtureDropValue));
  // The HUD logs the pick-up: player 1's force, the bag's kind and its worth.
  EXPECT_EQ(field.pickupLines, 1u);
  EXPECT_EQ(field.pickupLine.force, field.playerForce);
  EXPECT_EQ(field.pickupLine.kind, fx::kFixtureCommanderDrop);
  EXPECT_EQ(field.pickupLine.amount, static_cast<u32>(fx::kFixtureDropValue));
  // A points pick-up (kind 17) where player 1 stands is taken by its touch
  // too: one point more for the battle, logged after the bag with no worth.
  ASSERT_TRUE(field.pointsDropQueued);
  ASSERT_TRUE(field.pointsDropTaken) << "the points pick-up was never taken";
  EXPECT_EQ(field.pointsBeforeTake, 0u);
  EXPECT_EQ(field.pointsByTake, 1u);
  EXPECT_EQ(field.pointsDropLines, 2u);
  EXPECT_EQ(field.pointsDropLine.force, field.playerForce);
  EXPECT_EQ(field.pointsDropLine.kind, kPointsPickup);
  EXPECT_EQ(field.pointsDropLine.amount, 0u);
  EXPECT_EQ(field.bonusTotal, 1u) << "48 found the battle's one point";
  // 48: valid; the grade page shows the four criteria war 3 names, each of
  // the best class, grade 0 and its bonus; the pages of a won battle
  // without skills or materials, and war 3's first clear of its list.
  EXPECT_TRUE(field.resultValid);
  EXPECT_TRUE(field.gradePage);
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(field.grade.rows[k].kind, fx::kFixtureCriteria[k]);
    EXPECT_EQ(field.grade.rows[k].rank, 0u);
  }
  EXPECT_EQ(field.grade.grade, 0u);
  EXPECT_EQ(field.grade.bonus, fx::kFixtureGradeReward);
  EXPECT_EQ(field.pages, (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(field.pagesShown, (std::vector<i32>{0, 1, 2, 3, 4, 5, 6, 7})) << "the mission page first, then the rest in turn";
  // The skill dropped twice in the battle: page 4 shows both cards, the
  // skill at the level each drop handed, and turns them over on decide;
  // the commit made the first the roster's and sold the second, so page 5
  // lists the skill once (at the roster's level) after its pop-up explained
  // the list, once, and tells the sale; listing it cleared its new flag,
  // and it is saved owned at that level.
  ASSERT_TRUE(field.skillDropRecorded);
  EXPECT_TRUE(field.gainTurned);
  EXPECT_EQ(field.gainCells,
            (std::vector<std::pair<u32, i32>>{{kWonSkill, kWonSkillLevel}, {kWonSkill, kWonSkillLevel}}));
  EXPECT_TRUE(field.listPopupStep);
  EXPECT_TRUE(field.listPopupSeen);
  EXPECT_EQ(field.listCells, (std::vector<std::pair<u32, i32>>{{kWonSkill, -1}}));
  EXPECT_EQ(field.saleTotal, u32{fx::kCampMaterialSellPrice}) << "the second drop sold";
  EXPECT_EQ(field.listCompensation, field.saleTotal);
  EXPECT_EQ(field.skillFlagsSaved & (skill_result::kOwned | skill_result::kNew), skill_result::kOwned);
  EXPECT_EQ(field.skillLevelSaved, static_cast<u8>(kWonSkillLevel));
  // The growth page of a won battle with points: its gains panel opened
  // with the first chara, the battle's one point and no new weapon; the page
  // explained the points with their pop-up, once.
  ASSERT_TRUE(field.growthPageSeen) << "the gains panel never opened";
  EXPECT_TRUE(field.gainsOpen);
  EXPECT_EQ(field.gainsPoints, 1u);
  EXPECT_EQ(field.gainsWeapon, growth_result::kNoWeapon);
  EXPECT_LT(field.gainsChara, growth_result::kNoChara);
  EXPECT_EQ(field.gainsChara, field.growthChara);
  EXPECT_TRUE(field.pointsPopupStep);
  EXPECT_TRUE(field.pointsPopupSeen);
  // The materials page: the war's gift, given when the commander fell, is
  // the one material raised since the battle began; the detail key showed
  // it in the detail panel and hid it again before the page was confirmed.
  EXPECT_EQ(field.materialStep, 3u) << "the page was walked";
  ASSERT_EQ(field.materialRows.size(), 1u);
  EXPECT_EQ(field.materialRows[0].id, static_cast<i32>(fx::kFixtureWarGiftMaterial));
  EXPECT_EQ(field.materialRows[0].count, fx::kFixtureWarGiftCount);
  EXPECT_EQ(field.giftStockAtPage, fx::kFixtureWarGiftCount);
  EXPECT_TRUE(field.materialDetailShown);
  EXPECT_EQ(field.materialDetailItem, static_cast<i32>(fx::kFixtureWarGiftMaterial));
  EXPECT_TRUE(field.materialDetailClosed);
  EXPECT_EQ(field.giftStockSaved, fx::kFixtureWarGiftCount) << "the commit keeps it";
  // The merit page of the first clear: the chapter's bonus counted up beside
  // the experience stock it was added to, once.
  EXPECT_EQ(field.meritChapter, static_cast<i32>(fx::kEntryWarList));
  EXPECT_EQ(field.meritBonus, fx::kFixtureChapterBonus);
  EXPECT_EQ(field.meritTotalBefore, field.meritStockBefore);
  EXPECT_EQ(field.meritTotalAfter, field.meritTotalBefore + fx::kFixtureChapterBonus);
  EXPECT_EQ(field.meritStockAfter, field.meritTotalAfter);
  EXPECT_EQ(field.meritShown[0], static_cast<i32>(fx::kFixtureChapterBonus));
  EXPECT_EQ(field.meritShown[1], static_cast<i32>(field.meritTotalAfter));
  // The mission page lists the battle's two objectives in their order: the
  // one the commander's fall won, then the war's own, which it failed.
  ASSERT_EQ(field.missionRows.size(), 2u);
  EXPECT_EQ(field.missionRows[0].number, fx::kFixtureObjective);
  EXPECT_EQ(field.missionRows[0].state, static_cast<u32>(eOBS_SUCCEEDED)) << "the commander's fall settled it";
  EXPECT_FALSE(field.missionRows[0].title.empty());
  EXPECT_EQ(field.missionRows[0].description, fx::kFixtureObjectiveName) << "the objective message's main line";
  EXPECT_EQ(field.missionRows[1].number, fx::kFixtureWarObjective);
  EXPECT_EQ(field.missionRows[1].state, static_cast<u32>(eOBS_FAILED)) << "the commander's fall failed it";
  EXPECT_FALSE(field.missionRows[1].title.empty());
  EXPECT_EQ(field.missionRows[1].description, fx::kFixtureWarObjectiveName);
  // Page 8's strip is the field menu part. The reward page adds each earned
  // reward once, in slot order; its second waits while the strip counts
  // the first's stone up, and never starts while it counts; once the page
  // has gone the strip's stones stand for the reward points.
  EXPECT_TRUE(field.stripIsFieldMenuPart);
  EXPECT_EQ(field.rewardRises, (std::vector<u32>{fx::kFixtureWarRewards[0].points, fx::kFixtureWarRewards[1].points}));
  EXPECT_GT(field.framesWaitingOnStrip, 0u);
  EXPECT_FALSE(field.goOnWhileCounting);
  EXPECT_EQ(field.rewardPointsAfterRewards,
            field.rewardPointsAtRewards + fx::kFixtureWarRewards[0].points + fx::kFixtureWarRewards[1].points);
  EXPECT_EQ(field.stonesAfterRewards, CCommonMenuPart::StonesOf(field.rewardPointsAfterRewards));
  EXPECT_GT(field.stonesAfterRewards, CCommonMenuPart::StonesOf(field.rewardPointsAtRewards));
  // The commit: the money by the reward and sale totals, the points by the
  // bonus total, the grade bonus and the two rewards into the reward points; the player's
  // growth record one battle more and its KO total raised by the force's.
  EXPECT_EQ(field.moneyAfter, field.moneyBefore + field.rewardTotal + field.saleTotal);
  EXPECT_EQ(field.pointsAfter, field.pointsBefore + field.bonusTotal);
  EXPECT_EQ(field.rewardPointsAfter, field.rewardPointsBefore + fx::kFixtureGradeReward +
                                         fx::kFixtureWarRewards[0].points + fx::kFixtureWarRewards[1].points);
  EXPECT_EQ(field.battlesAfter, field.battlesBefore + 1);
  EXPECT_EQ(field.koTotalAfter, field.koTotalBefore + field.forceTotal);
  // The roster's saved KO total rises by the force's KOs (the commander's
  // fall among them), and comes back so from the save.
  EXPECT_GT(field.forceKos, 0u);
  EXPECT_EQ(field.rosterKosAfter, field.rosterKosBefore + field.forceKos);
  // Its grade 0 asked for the best-grade achievement once, not ten times.
  EXPECT_TRUE(field.bestGradeOnce);
  EXPECT_FALSE(field.bestGradeTenTimes);
  // The clear: war 3 won with its best grade.
  EXPECT_GE(field.warState, 4u);
  EXPECT_EQ(field.warBestGrade, 0u);
  // War 4 was won before, so war 3's clear leaves no counted war uncleared:
  // the clear sets the all-wars flag and the notice byte's all-wars bit,
  // and 48's notices step marks the notice shown before its message box
  // shows the all-wars text (the title's own); the save comes only once
  // decide has closed it.
  using Host = IExplorationResultHost;
  constexpr u8 kAllWarsBits = Host::kNoticeAllWarsDue | Host::kNoticeAllWarsBlocked | Host::kNoticeAllWarsShown;
  ASSERT_NE(field.noticeByteBefore, 0xFF);
  EXPECT_EQ(field.noticeByteBefore & kAllWarsBits, 0);
  ASSERT_EQ(field.noticeText, "Every war has been cleared.") << "48 showed no all-wars notice";
  EXPECT_EQ(field.noticeByteShown, field.noticeByteBefore | Host::kNoticeAllWarsDue | Host::kNoticeAllWarsShown);
  EXPECT_TRUE(field.allWarsFlag);
  // Saved and read back.
  EXPECT_TRUE(field.saveScreen);
  ASSERT_TRUE(field.reloaded);
  EXPECT_TRUE(field.reloadedEqual) << "the save read back differs from the campaign saved";
  EXPECT_EQ(field.rosterKosReloaded, field.rosterKosAfter);
  // After the save the story goes on to its battle (its pre-battle save
  // on the way), whose gallery event leaves it for the library. The war
  // records, as the read-back save holds them (the read-back began with
  // war 3 uncleared): the war's chapter, its two wars, both choosable as
  // cleared; war 3's record under its caption names its scenario, reads
  // the scenario's event data into the event system, counts no goals (its
  // scenario has none) and its header flips between the chapter's two
  // cleared wars; cancel goes back to the war list.
  EXPECT_EQ(library.switches, (std::vector<u32>{54, 53, 14, kSaveScreen, 33, 15, 16, 17, 26}));
  EXPECT_EQ(library.chapterRows, 1u);
  EXPECT_EQ(library.wars, (std::vector<i32>{static_cast<i32>(fx::kEntryWars[0]), static_cast<i32>(fx::kEntryWars[1])}));
  EXPECT_EQ(library.choosable, (std::vector<u8>{1, 1}));
  EXPECT_EQ(library.chosenWar, static_cast<i32>(fx::kEntryWars[0]));
  EXPECT_EQ(library.caption, CWarRecordPage::kCaption);
  EXPECT_EQ(library.war, static_cast<i32>(fx::kEntryWars[0]));
  constexpr u32 kMainBank = 1, kScenarioNameList = 29, kFixtureBattleName = 0;  // the fixture battle's scenario names it
  EXPECT_EQ(library.header, fx::FixtureTextOf(kMainBank, kScenarioNameList, kFixtureBattleName));
  EXPECT_EQ(library.achieved, 0u);
  EXPECT_EQ(library.total, 0u);
  EXPECT_EQ(library.goals, 0u);
  EXPECT_EQ(library.eventsLoaded, 1u);
  EXPECT_EQ(library.clearedWars, (std::vector<i32>{static_cast<i32>(fx::kEntryWars[0]), static_cast<i32>(fx::kEntryWars[1])}));
  EXPECT_EQ(library.pageAfterCancel, static_cast<u32>(CLibraryLayout::kPageWarList));
}

// War 3's battle lost by the rules (the player stands while the enemy
// commander's troop fights it: its leader falls, the defeat event decides
// the battle) and war 4's run out of time (scenario 2, one minute, the
// players alone, its clock put on to two seconds before the limit once it
// runs: the time-up rule decides it). Either way 48 does not
// count the result: it queues only the growth page, puts the battle-start
// copies back (its party records aside, which 48 writes in any case), grades
// and clears nothing, and saves the campaign as it was before the battle.
TEST_F(GameField, ALostOrTimedOutWarBattleCommitsNothingAndSavesTheCampaignAsItWas) {
  struct Case {
    const char* name;
    u32 war;
    u32 outcome;  // the event system's: 1 defeat
  };
  for (const Case& c : {Case{"lost", fx::kEntryWars[0], 1}, Case{"timed out", fx::kEntryWars[1], 1}}) {
    SCOPED_TRACE(c.name);
    S_RUN run;
    g_clockOnToTimeUp = c.war == fx::kEntryWars[1];
    g_leaderNearlyDown = !g_clockOnToTimeUp;
    const S_FIELD_RUN field = RunField(&run, EFieldEnd::kStand, fx::kFixtureBattleGameMode, static_cast<i32>(c.war));
    g_clockOnToTimeUp = g_leaderNearlyDown = false;
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 48, kSaveScreen})) << run.err;
    EXPECT_EQ(field.presses, 0u);
    EXPECT_EQ(field.outcome, c.outcome);
    EXPECT_GE(field.resultAtEnd, 2u) << "a result that does not count";
    EXPECT_TRUE(field.endHandled);
    if (c.war == fx::kEntryWars[1]) {
      // The time-up rule's result 3 is followed in the same frame by the
      // defeat it posts (its battle event of kind 8), which records 2.
      EXPECT_EQ(field.timeLimit, 60.0f * fx::kFixtureShortBattleMinutes);
      EXPECT_TRUE(field.clockMoved) << "the clock ran with the battle undecided";
      EXPECT_TRUE(field.timeUp);
      EXPECT_EQ(field.resultAtTimeUp, 2u);
    } else {
      EXPECT_FALSE(field.timeUp);
    }
    EXPECT_TRUE(field.resultNoted);
    EXPECT_FALSE(field.resultValid);
    EXPECT_EQ(field.pages, (std::vector<u32>{3}));
    ASSERT_TRUE(field.saveScreen);
    // The campaign the save screen saves is the battle-start copies: the
    // war records and the progress whole, the roster's money and points.
    EXPECT_EQ(field.warsSaved, field.warsCopy);
    EXPECT_EQ(field.progressSaved, field.progressCopy);
    ASSERT_EQ(field.rosterCopy.size(), sizeof(CRosterData));
    const CRosterData& before = *reinterpret_cast<const CRosterData*>(field.rosterCopy.data());
    EXPECT_EQ(field.moneyAfter, before.m_money);
    EXPECT_EQ(field.pointsAfter, before.m_points);
    ASSERT_TRUE(field.reloaded);
    EXPECT_TRUE(field.reloadedEqual) << "the save read back differs from the campaign saved";
  }
}

// A goal exploration of the same field: 32 opens the goal preparation menu
// 42, and the won field goes on to the goal result screen 49, which loads
// its images with mode 3 and runs. Early on the field, the battle's shot
// event takes the field camera to its eye and gives the view back.
TEST_F(GameField, AWonGoalExplorationGoesToTheGoalResultScreen) {
  S_RUN run;
  g_fieldShot = true;
  const S_FIELD_RUN field = RunField(&run, EFieldEnd::kWin, kGoalGameMode);
  g_fieldShot = false;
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
  // The enemy officer (person 100) within the balloon distance: its balloon
  // shows the battle text message its start-up action named.
  EXPECT_EQ(field.balloons, (std::vector<std::pair<std::string, i32>>{{fx::kFixtureBalloonText, 100}}));
  // The field shot: the camera at the shot's eye at once, and the view
  // given back about its second later.
  EXPECT_GE(field.shotEyeMiss, 0.0f) << "the field camera never took the shot";
  EXPECT_LT(field.shotEyeMiss, 1.0f);
  EXPECT_GT(field.shotBackAt, kShotAt + fx::kFixtureFieldShotBack * 60u - 10u);
}

// The fixture event requested over the field by a battle request that names
// its gallery row: the field fades out and pushes 47, which runs the event
// (34) over the field. While it plays, the battle stage's objects stand at
// level 0 (fade level 0 in every object record) and the stage's sound
// layout is paused; back in the field the records are at 10 again and the
// layout runs.
TEST_F(GameField, AnEventRequestedOverTheFieldFadesTheStageObjectsAndPausesItsSounds) {
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run, EFieldEnd::kLeave, fx::kFixtureBattleGameMode, -1, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 19, 47, 34, 6})) << run.err;
  ASSERT_GT(field.sceneFrames, 0u) << "the event played over the field";
  ASSERT_GT(field.stageBefore.records, 0u) << "the fixture stage has objects";
  EXPECT_EQ(field.stageBefore.lowest, 10u);
  EXPECT_EQ(field.stageBefore.highest, 10u);
  EXPECT_TRUE(field.stageBefore.layoutRunning);
  EXPECT_EQ(field.stageDuring.records, field.stageBefore.records * field.sceneFrames);
  EXPECT_EQ(field.stageDuring.highest, 0u) << "every object record at level 0 on every frame the event played";
  EXPECT_FALSE(field.stageDuring.layoutRunning) << "the stage's sounds wait from Load to Leave";
  EXPECT_EQ(field.stageAfter.records, field.stageBefore.records);
  EXPECT_EQ(field.stageAfter.lowest, 10u);
  EXPECT_EQ(field.stageAfter.highest, 10u);
  EXPECT_TRUE(field.stageAfter.layoutRunning);
  // The event's player asked technique 1 of the setups on every frame: the
  // application's DOF merge rebuilt "texWeight" from the camera values the
  // game bound (the scene view's aperture among them) into one of its two
  // rows, the other on the next frame; the hexagonal blur ran its last
  // step, weighted a third, after it.
  const auto& dof = field.dof;
  ASSERT_EQ(dof.frames, field.sceneFrames - 1);
  EXPECT_EQ(dof.technique1, dof.frames);
  EXPECT_TRUE(dof.weightBound) << "texWeight names the row the merge just wrote";
  EXPECT_TRUE(dof.written[0] && dof.written[1]) << "the two rows take turns";
  EXPECT_EQ(dof.boundAperture, dof.aperture);
  // The event's view has an aperture of 0: every depth of the row is in
  // focus (127, the middle between near and far blur).
  EXPECT_EQ(dof.aperture, 0.0f);
  EXPECT_EQ(dof.row, std::vector<u8>(fx::kPfxSetupWeightWidth, 127));
  EXPECT_EQ(dof.hexWeight, (std::vector<f32>{1.0f / 3.0f}));
  // The event's time-of-day preset handed its block's exposure values on:
  // key / (0.18 x the reference colour's luminance) within the bounds, in
  // texel 0 of both adapted-luminance textures.
  EXPECT_GT(dof.adaptedFromBlock, 1.0f);
  EXPECT_EQ(dof.adapted[0], dof.adaptedFromBlock);
  EXPECT_EQ(dof.adapted[1], dof.adaptedFromBlock);
}

// The goal exploration's fog of war: before the field runs every cell of
// goal row 0's exploration grid is set; as player 1 walks three rows of the
// field map's room, every frame exactly the cells within two steps of the
// cells it stood on are clear, the battle map's fog answers the same, and
// the row's exploration goal rises its level once the room is 90 % explored.
TEST_F(GameField, TheGoalExplorationsFogClearsWhereThePlayerWalks) {
  g_fog = {};
  g_doors = {};
  g_goalResult = {};
  g_box = {};
  g_fogWalk = true;
  g_attackFrom = kFogWalkStart + static_cast<u32>(FogWalk().size()) + 5;
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run, EFieldEnd::kWin, kGoalGameMode);
  g_fogWalk = false;
  g_attackFrom = 0;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  // Closed, 49 plays the row's scene (33 runs the story event, 34) and,
  // back on 49, offers the save (71); declined, it goes on to the story.
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 42, 45, 46, 49, 33, 34, kSaveScreen, kStoryDispatch})) << run.err;
  EXPECT_GT(g_goalResult.sceneFrames, 0u) << "the event played";
  EXPECT_TRUE(g_goalResult.eventFlagAtSave) << "the event's gallery flag is set once it has played";
  EXPECT_TRUE(g_fog.allCoveredAtEntry) << "a new campaign's exploration grids are all covered";
  ASSERT_GT(g_fog.framesChecked, FogWalk().size());
  EXPECT_EQ(g_fog.framesClearAsWalked, g_fog.framesChecked) << "the row's bits against the cells walked";
  EXPECT_EQ(g_fog.framesFogAsTheRow, g_fog.framesChecked) << "the map's fog against the row's bits";
  EXPECT_EQ(g_fog.roomCellsAtEnd, kFogRoomCells * kFogRoomCells) << "the walk uncovered the whole room";
  EXPECT_EQ(g_fog.levelAtStart, 0u);
  EXPECT_EQ(g_fog.levelAtEnd, 1u) << "the exploration goal counted the room";
  EXPECT_FALSE(g_fog.levelEarly);
  EXPECT_GE(g_fog.roomCellsAtLevel * 10, kFogRoomCells * kFogRoomCells * 9) << g_fog.roomCellsAtLevel;
  // The room's two doors: listed and given their effects by the battle's
  // first update, 500 on from the door into the room at the ground (+10), turned
  // to face it; the walk across the room made none again.
  const S_DOOR_RUN& d = g_doors;
  ASSERT_NE(d.firstFrame, ~0u);
  EXPECT_EQ(d.framesBefore + 1, d.firstFrame) << "the first update that saw the leader made them";
  EXPECT_EQ(d.area, 0);
  ASSERT_EQ(d.doors.count, 2u);
  struct SDoorCase {
    f32 centre[2];  // the zone centre: 1500 from the tile's centre against the door's facing
    i32 linkedArea;
    u32 effect;
    f32 ahead[2];
    f32 turn;
  };
  const SDoorCase cases[2] = {
      {{16000.0f, 2500.0f}, 0, fx::kFixtureDoorEffectRecords[0], {16500.0f, 2500.0f}, -1.57079633f},
      {{4000.0f, 17500.0f}, -1, fx::kFixtureDoorEffectRecords[1], {3500.0f, 17500.0f}, 1.57079633f}};
  for (u32 g = 0; g < 2; ++g) {
    const SDoorCase& c = cases[g];
    const GateNotice& n = d.doors.notices[g];
    SCOPED_TRACE("door " + std::to_string(g));
    EXPECT_FLOAT_EQ(n.point.x, c.centre[0]);
    EXPECT_FLOAT_EQ(n.point.z, c.centre[1]);
    EXPECT_FLOAT_EQ(n.point.y, d.door[g].heightAtCentre);
    EXPECT_EQ(n.linkedArea, c.linkedArea);
    EXPECT_EQ(d.door[g].effectId, c.effect);
    ASSERT_TRUE(d.door[g].alive);
    EXPECT_TRUE(d.door[g].asRecord) << "the instance plays the door's record";
    const orgl::S_FLOAT_MATRIX44& w = d.door[g].world;
    const f32 cs = std::cos(c.turn), sn = std::sin(c.turn);
    const f32 want[4][4] = {{cs, 0, -sn, 0}, {0, 1, 0, 0}, {sn, 0, cs, 0}, {c.ahead[0], d.door[g].heightAhead + 10.0f, c.ahead[1], 1}};
    for (u32 r = 0; r < 4; ++r)
      for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(w.m[r][k], want[r][k], 1e-3f) << r << "," << k;
  }
  EXPECT_GT(d.leaderCells.size(), FogWalk().size() / 2) << "the leader crossed the room";
  EXPECT_GT(d.framesInRoom, FogWalk().size());
  EXPECT_EQ(d.framesKept, d.framesInRoom) << "moving inside the room made no door effect again";
  // 49's last page is the row's goals: the exploration goal shown and
  // complete at its one room; confirmed, the page lists its level's reward,
  // which the commit pays once the screen has closed.
  const S_GOAL_RESULT_NOTES& r = g_goalResult;
  ASSERT_FALSE(r.pages.empty());
  EXPECT_EQ(r.pages.back(), CExplorationResultScreen::kGoals);
  EXPECT_EQ(r.caption, CExplorationGoalsPage::kResultCaption);
  EXPECT_TRUE(r.goalShown);
  EXPECT_TRUE(r.goalComplete);
  EXPECT_EQ(r.goalCount, 1u);
  ASSERT_EQ(r.rewards.size(), 1u);
  EXPECT_EQ(r.rewards[0].kind, 0u);
  EXPECT_EQ(r.rewards[0].id, fx::kFixtureGoalRewardMaterial);
  EXPECT_EQ(r.rewards[0].count, fx::kFixtureGoalRewardCount);
  EXPECT_EQ(r.rewards[0].goal, fx::kFixtureExplorationGoal);
  EXPECT_EQ(r.rewardName, fx::kFixtureGoalRewardName);
  EXPECT_TRUE(r.messageShown) << "the rewards' message";
  EXPECT_EQ(r.stockAtGoals, 0u);
  EXPECT_EQ(r.stockAfter, r.stockAtGoals + fx::kFixtureGoalRewardCount);
  // Player 1 stood beside the field box: opened, it gave its one material
  // (the roster's stock, the HUD's item log) and set its opened bit.
  const S_BOX_NOTES& b = g_box;
  EXPECT_EQ(b.stockAtEntry, 0u);
  ASSERT_NE(b.frame, 0u) << "the box was opened on the field";
  EXPECT_EQ(b.stockTaken, 1u);
  EXPECT_TRUE(b.openedBit);
  EXPECT_EQ(b.materialPickups, 0u);
  ASSERT_EQ(b.log.size(), 1u);
  EXPECT_EQ(b.log[0].kind, 0u);
  EXPECT_EQ(b.log[0].subIndex, fx::kFixtureFieldBoxItem);
  EXPECT_EQ(b.log[0].count, 1u);
  // With a material gained the sequence holds the obtained-items page
  // before the goals (no skill was obtained: no page 2).
  EXPECT_EQ(r.pages, (std::vector<i32>{CExplorationResultScreen::kFirst, CExplorationResultScreen::kSecond,
                                       CExplorationResultScreen::kObtainedItems, CExplorationResultScreen::kGoals}));
  const S_GOAL_RESULT_NOTES::SItemsPage& items = r.items;
  EXPECT_EQ(items.step, 3u) << "the page was walked";
  EXPECT_EQ(items.caption, CItemListPage::kObtainedDecideCaption);
  EXPECT_EQ(items.listKind, CItemListPage::kObtained);
  EXPECT_EQ(items.decideCloses, 1u);
  EXPECT_EQ(items.cancelCloses, 0u);
  EXPECT_EQ(items.pointsShown, 0u);
  ASSERT_EQ(items.rows.size(), 1u) << "only what the exploration gained";
  EXPECT_EQ(items.rows[0].itemId, fx::kFixtureFieldBoxItem);
  EXPECT_EQ(items.rows[0].count, 1);
  EXPECT_EQ(items.rows[0].badge, CItemListPage::kBadge);
  EXPECT_TRUE(items.rewardOpen);
  EXPECT_EQ(items.rewardValue, items.rewardTotal) << "the reward panel shows the battle's reward counter";
  EXPECT_EQ(items.boxStock, 1u);
  EXPECT_TRUE(items.detailShown);
  EXPECT_EQ(items.detailItem, static_cast<i32>(fx::kFixtureFieldBoxItem));
  EXPECT_TRUE(items.detailClosed);
  EXPECT_EQ(r.boxStockAfter, 1u) << "the won exploration keeps its material";
}

// Game mode 3's field with the stick held: the player walks, stands with
// the input lock at 8 while a field event's message box is open, and walks
// again once 8 frames have passed after it closed.
TEST_F(GameField, AFieldEventWindowHoldsThePlayerAndInputReturnsEightFramesAfter) {
  g_inputWatch = {};
  g_inputWatch.on = true;
  g_attackFrom = kStickTo + 5;
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run, EFieldEnd::kWin, kGoalGameMode);
  g_inputWatch.on = false;
  g_attackFrom = 0;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  const SInputWatch& w = g_inputWatch;
  ASSERT_GT(w.locks.size(), kStickTo) << "the field ran its frames";
  // Horizontal distance walked from frame a to frame b.
  const auto walked = [](u32 a, u32 b) {
    const SInputWatch& run = g_inputWatch;
    return std::hypot(run.at[b].x - run.at[a].x, run.at[b].z - run.at[a].z);
  };
  std::string trace;
  for (u32 f = kStickFrom - 2; f <= kStickTo; ++f)
    trace += std::to_string(f) + ":" + std::to_string(w.locks[f]) + (w.windows[f] ? "w" : "") + "@" +
             std::to_string(static_cast<i32>(w.at[f].x)) + "," + std::to_string(static_cast<i32>(w.at[f].z)) + " ";
  EXPECT_GT(walked(kStickFrom, kWindowFrom), 50.0f) << "the stick walks the player: " << trace;
  for (u32 f = kWindowFrom + 2; f <= kWindowTo; ++f) {
    EXPECT_TRUE(w.windows[f]) << f;
    EXPECT_EQ(w.locks[f], 8u) << f << ' ' << trace;
  }
  EXPECT_EQ(walked(kWindowFrom + 2, kWindowTo + 1), 0.0f) << "the player stood while the window was open: " << trace;
  for (u32 n = 1; n <= 8; ++n) EXPECT_EQ(w.locks[kWindowTo + n], 8u - n) << "counting down after it closed";
  EXPECT_EQ(walked(kWindowTo + 1, kWindowTo + 8), 0.0f) << "still held for the lock's frames: " << trace;
  EXPECT_GT(walked(kWindowTo + 9, kStickTo), 50.0f) << "it walks again: " << trace;
  (void)field;
}

// The pause key over the exploration's field opens the field pause menu
// (41) on its top page, whose entries player 1 walks into and back out of:
// the battle stands still under it, cancel returns to the field, whose
// battle runs on, and the road goes on to leave the field.
TEST_F(GameField, ThePauseKeyOpensTheFieldPauseMenuWhichHoldsTheBattleUntilCancelled) {
  g_fieldPause = {};
  g_fieldPause.on = true;
  g_pauseWalk = true;
  g_fieldPartner = true;
  g_command = {};
  g_prepPages.clear();
  talv::testing::g_road.Reset(PauseWalkSteps());
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run);
  talv::testing::g_road.Release();
  g_pauseWalk = false;
  g_fieldPartner = false;
  g_fieldPause.on = false;
  EXPECT_TRUE(talv::testing::g_road.Done()) << "the walk stopped at \"" << talv::testing::g_road.Waiting() << "\"";
  // Walked before the hold: the status entry's objectives, chara
  // information and battle log; the command entry (open with the partner
  // as a second player character); the information entry's war
  // information and the officers.
  using M = CFieldPauseMenu;
  const std::vector<S_PREP_NOTE> pausePages = {
      {M::kStatus, 0, M::kObjectives, CObjectivesPage::kCaption},
      {M::kStatus, 1, M::kCharaInfo, CCharaInfoPage::kCaptionStatusOne},
      {M::kStatus, 2, M::kBattleLog, CBattleLogPage::kCaption},
      {M::kTop, 2, M::kCommand, CFieldCommandPage::kCaption},
      {M::kTop, 3, M::kInfo, kStageEntryCaption},
      {M::kInfo, 0, M::kWarInfo, CWarInfoPage::kCaption},
      {M::kTop, 4, M::kOfficers, COfficerListPage::kCaption}};
  EXPECT_EQ(g_prepPages, pausePages);
  // The command page commands the partner's force, shown with no order yet,
  // its cursor on an open cell; decide there orders the force to the cell
  // (order 3, the cell's column and row) and its leader to the cell's centre.
  const S_COMMAND_NOTES& c = g_command;
  EXPECT_TRUE(c.partnerForce) << "slot " << c.slot;
  EXPECT_EQ(c.shownOrder, 0u);
  EXPECT_TRUE(c.targetable) << c.column << "," << c.row;
  EXPECT_EQ(c.orderAfter, 3u);
  EXPECT_EQ(c.cellAfter[0], c.column - 1);
  EXPECT_EQ(c.cellAfter[1], c.row - 1);
  ASSERT_TRUE(c.leaderNoted);
  EXPECT_EQ(c.goalAfter[0], (static_cast<f32>(c.column - 1) + 0.5f) * CFieldCommandPage::kWorldCell);
  EXPECT_EQ(c.goalAfter[1], (static_cast<f32>(c.row - 1) + 0.5f) * CFieldCommandPage::kWorldCell);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  const S_FIELD_PAUSE& p = g_fieldPause;
  EXPECT_EQ(p.menuId, kFieldPauseMenu);
  EXPECT_EQ(p.caption, CFieldPauseTopPage::kCaption);
  std::vector<i32> shown;  // mode 0 lists ids 0-6 as the page's rules show them
  for (u32 id = 0; id < CFieldPauseTopPage::kIdCount; ++id)
    if (CFieldPauseTopPage::IsShown(0, id)) shown.push_back(static_cast<i32>(id));
  EXPECT_EQ(p.entries, shown);
  EXPECT_FALSE(p.entries.empty());
  EXPECT_TRUE(p.cancelled);
  EXPECT_EQ(p.framesHeld, p.framesAtTop) << "the battle ran under the menu";
  EXPECT_LE(p.framesBack, p.framesAtTop + 1);
  EXPECT_GE(p.framesLater, p.framesBack + kPauseHeldFrames - 1) << "the battle did not resume";
  EXPECT_NE(std::find(field.switches.begin(), field.switches.end(), kFieldPauseMenu), field.switches.end());
  EXPECT_EQ(field.switches.back(), kTitle) << "the field was left after the menu";
}

// In the goal exploration (game mode 3) the pause key, pressed once the
// field box's material is in, opens its own pause menu (43); its goals and
// items entries are looked at; cancelled, the field runs on to the won
// goal's result screen.
TEST_F(GameField, ThePauseKeyInTheGoalExplorationOpensItsPauseMenuAndTheGoalIsStillWon) {
  g_fieldPause = {};
  g_fieldPause.on = true;
  g_fieldPause.afterBox = true;
  g_pauseWalk = true;
  g_goalView = {};
  g_goalStatus = {};
  g_pauseItems = {};
  g_prepPages.clear();
  talv::testing::g_road.Reset(GoalPauseWalkSteps());
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run, EFieldEnd::kWin, kGoalGameMode);
  talv::testing::g_road.Release();
  g_pauseWalk = false;
  g_fieldPause.on = false;
  EXPECT_TRUE(talv::testing::g_road.Done()) << "the walk stopped at \"" << talv::testing::g_road.Waiting() << "\"";
  // The goals entry shows the row's exploration goal, open and not yet
  // reached: no room explored before the pause.
  using M = CExplorationPauseMenu;
  EXPECT_EQ(g_prepPages, (std::vector<S_PREP_NOTE>{{M::kTop, kGoalsEntry, M::kGoals, CExplorationGoalsPage::kViewCaption},
                                                   {M::kTop, CExplorationPauseTopPage::kIdItems, M::kItems,
                                                    CItemListPage::kObtainedCaption},
                                                   {M::kTop, 0, M::kStatus, 77u}}));  // the entry pages' caption
  // The status entry lists ids 1 and 2 over the goals-only stage info
  // (form 1), open on its first goal's tab after the two objective tabs;
  // page forward turns it round to the first tab.
  EXPECT_EQ(g_goalStatus.entries, (std::vector<i32>{1, 2}));
  EXPECT_EQ(g_goalStatus.form, 1u);
  EXPECT_EQ(g_goalStatus.infoMode, CStageInfoPanel::kModeGoalsOnly);
  EXPECT_EQ(g_goalStatus.tabs, 3u) << "two objective tabs and the open goal's";
  EXPECT_EQ(g_goalStatus.tabBefore, 2u);
  EXPECT_EQ(g_goalStatus.tabAfter, 0u);
  // The items entry lists what the exploration gained so far: the field
  // box's material, opened where player 1 stood before the pause; the page
  // is left by cancel.
  const S_PAUSE_ITEMS_NOTES& items = g_pauseItems;
  ASSERT_TRUE(items.seen);
  EXPECT_EQ(items.listKind, CItemListPage::kObtained);
  EXPECT_EQ(items.decideCloses, 0u);
  EXPECT_EQ(items.cancelCloses, 1u);
  EXPECT_EQ(items.pointsShown, 0u) << "no points were gained";
  ASSERT_EQ(items.rows.size(), 1u);
  EXPECT_EQ(items.rows[0].itemId, fx::kFixtureFieldBoxItem);
  EXPECT_EQ(items.rows[0].count, 1);
  EXPECT_EQ(items.boxStock, 1u);
  EXPECT_TRUE(items.rewardOpen);
  EXPECT_EQ(items.rewardValue, items.rewardTotal);
  EXPECT_TRUE(g_goalView.shown);
  EXPECT_FALSE(g_goalView.complete);
  EXPECT_EQ(g_goalView.count, 0u);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  const S_FIELD_PAUSE& p = g_fieldPause;
  EXPECT_EQ(p.menuId, kGoalPauseMenu);
  EXPECT_EQ(p.caption, CExplorationPauseTopPage::kCaption);
  std::vector<i32> shown;
  for (u32 id = 0; id < CExplorationPauseTopPage::kIdCount; ++id)
    if (CExplorationPauseTopPage::IsShown(id)) shown.push_back(static_cast<i32>(id));
  EXPECT_EQ(p.entries, shown);
  EXPECT_FALSE(p.entries.empty());
  EXPECT_EQ(p.framesHeld, p.framesAtTop) << "the battle ran under the menu";
  EXPECT_LE(p.framesBack, p.framesAtTop + 1);
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 42, 45, 46, kGoalPauseMenu, kGoalResult})) << run.err;
  EXPECT_EQ(field.resultFrames, 30u) << "the goal result screen loaded and ran";
}

// First player 1 steps into door 0's zone and is warped through it, then
// into door 1's, which leads nowhere, and declines to leave. Then leave is
// asked and declined (the menu reopens on its system page), give
// up is asked and taken: the goal exploration ends lost, marked given up,
// on the goal result screen, though the player never attacked.
TEST_F(GameField, GivingUpTheGoalExplorationFromItsPauseMenuEndsItLostAfterTheLeaveIsDeclined) {
  g_attackFrom = ~0u;
  g_warp = {};
  g_doorLeft = {};
  g_warpRoad = true;
  S_RUN run;
  const S_FIELD_RUN field = RunQuitRoad(&run, GoalQuitSteps(), EFieldEnd::kWin, kGoalGameMode);
  g_warpRoad = false;
  g_attackFrom = 0;
  // In the door's zone the field fades out, and once the screen is black
  // moves the leader to the linked door's effect point on the ground,
  // facing along its normal, and fades in again; the force stays armed.
  const S_WARP_RUN& w = g_warp;
  ASSERT_TRUE(w.placed);
  EXPECT_EQ(w.fades, (std::vector<u32>{IFlowUiHooks::kFadeOut, IFlowUiHooks::kFadeBlack, IFlowUiHooks::kFadeIn,
                                       IFlowUiHooks::kFadeClear}));
  ASSERT_GT(w.warpedAfter, 0u) << "the leader was never warped";
  EXPECT_FLOAT_EQ(w.at[0], w.exit[0]);
  EXPECT_FLOAT_EQ(w.at[2], w.exit[1]);
  EXPECT_FLOAT_EQ(w.at[1], w.ground);
  const f32 n = std::hypot(w.normal[0], w.normal[1]);
  EXPECT_NEAR(w.facing[0], w.normal[0] / n, 1e-5f);
  EXPECT_NEAR(w.facing[1], w.normal[1] / n, 1e-5f);
  EXPECT_TRUE(w.armed);
  // Door 1 leads nowhere: stepping into it armed asks once whether to
  // leave (field text 131); cancelled, nothing is decided, the force is
  // disarmed (standing on in the door asks no more) and the pause menu
  // opens as before.
  const S_DOOR_LEFT_RUN& d = g_doorLeft;
  ASSERT_TRUE(d.placed);
  EXPECT_EQ(d.asked, 1u);
  EXPECT_EQ(d.text, fx::FixtureTextOf(0, 5, 131));
  ASSERT_GT(d.answeredAt, 0u) << "the leave question never let go";
  EXPECT_FALSE(d.armedAfter);
  EXPECT_EQ(d.flagsAfter & eBF_DECIDED, 0u);
  EXPECT_EQ(d.resultAfter, kBattleResultUndecided);
  const S_QUIT_NOTES& q = g_quit;
  EXPECT_EQ(q.leaveText, fx::WrittenFixtureText(0, exploration_menus::kPromptList, exploration_menus::kLeavePrompt));
  EXPECT_EQ(q.giveUpText,
            fx::WrittenFixtureText(0, exploration_menus::kPromptList, exploration_menus::kGoalGiveUpPrompt));
  EXPECT_EQ(q.pageAfterNo, CExplorationPauseMenu::kSystem);
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 42, 45, 46, kGoalPauseMenu, kGoalResult})) << run.err;
  ASSERT_TRUE(q.resultNoted);
  EXPECT_TRUE(q.resultValid) << "a goal given up still counts as a result";
  EXPECT_EQ(q.result, 0u);
  EXPECT_NE(q.flags & IFlowFieldGlobals::kFlagGoalGaveUp, 0u);
  EXPECT_NE(q.flags & eBF_DECIDED, 0u);
  EXPECT_EQ(q.flags & IFlowFieldGlobals::kFlagLeftField, 0u) << "the declined leave set nothing";
}

// In a war's field (41) the same declined leave reopens the system page,
// whose give-up, taken, ends the field as given up: the campaign goes back
// to the battle-start copies (the money earned meanwhile is gone), the
// suspend record is dropped, and the battle entry driver takes over with
// no result screen, as the pending battle record says.
TEST_F(GameField, GivingUpAWarFieldFromItsPauseMenuRestoresTheCampaignAndReturnsToTheBattleEntry) {
  g_pendingKind = 2;
  S_RUN run;
  const S_FIELD_RUN field = RunQuitRoad(&run, FieldQuitSteps(), EFieldEnd::kStand, fx::kFixtureBattleGameMode,
                                        static_cast<i32>(fx::kEntryWars[0]));
  g_pendingKind = 0;
  const S_QUIT_NOTES& q = g_quit;
  EXPECT_EQ(q.leaveText, fx::WrittenFixtureText(0, exploration_menus::kPromptList, exploration_menus::kLeavePrompt));
  EXPECT_EQ(q.giveUpText, fx::WrittenFixtureText(0, exploration_menus::kPromptList, exploration_menus::kGiveUpPrompt));
  EXPECT_EQ(q.pageAfterNo, CFieldPauseMenu::kSystem);
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, kFieldPauseMenu, kEntryDriver})) << run.err;
  ASSERT_TRUE(q.resultNoted);
  EXPECT_NE(q.flags & IFlowFieldGlobals::kFlagGaveUp, 0u);
  EXPECT_EQ(q.flags & IFlowFieldGlobals::kFlagLeftField, 0u) << "the declined leave set nothing";
  ASSERT_NE(q.moneyAtStart, ~0u);
  EXPECT_EQ(q.moneyEarned, q.moneyAtStart + kEarnedMoney);
  EXPECT_EQ(q.moneyAfter, q.moneyAtStart) << "the campaign is the battle-start copies again";
  EXPECT_TRUE(q.suspendBefore) << "a suspend record stood as the give-up was asked";
  EXPECT_FALSE(q.suspendAfter) << "the given-up field cannot be continued";
  // The pending record's kind 2: the stage result state starts over with
  // the free-war bit, on the record's list.
  EXPECT_EQ(q.stageWar, -1);
  EXPECT_EQ(q.stageFlags, u64{1} << field_road::kEntryFreeWarBit);
  EXPECT_EQ(q.stageChapter, static_cast<i32>(fx::kEntryWarList));
}

// The exploration saved from its pause menu (the system page's save entry,
// a slot of the save screen) writes the field's suspend record into the
// slot; a second start continues it from the title's load screen: the
// record read back is the one saved, the field load reloads the field
// through 44, whose menu root shows once and, cancelled, goes on to the
// field where the save left it.
struct S_CONTINUE_NOTES {
  std::vector<u32> switches;
  u32 loadedSlot = ~0u;
  u32 loadedRow[kSlotSummaryWords] = {};  // the used slot's row on the load screen
  std::vector<u8> suspend;  // the record once the load was done
  bool reloadMenu = false;  // 44's root open on its top page
  u32 reloadCaption = ~0u;
  std::vector<i32> reloadEntries;
  bool suspendCleared = false;
  // On the resumed field's first frame.
  u32 scenario = ~0u, gameMode = ~0u, elapsedFrames = 0;
  f32 clock = 0.0f;
  bool playerNoted = false;
  f32 playerAt[2] = {};
};
S_CONTINUE_NOTES g_continue;

CSaveLoadPage* LoadSlotPage() {
  CSaveLoadState* state = talv::testing::Current<CSaveLoadState>(kSaveScreen);
  CSaveLoadPage* page = state ? state->GetSlotPage() : nullptr;
  return page && page->IsOpen() && !page->IsBoxBusy() && !state->IsWaitingForList() ? page : nullptr;
}
CFieldPauseTopPage* ReloadTop() {
  auto* state = talv::testing::Current<CFieldReloadState>(kFieldReload);
  CFieldPauseMenu* root = state ? state->GetRoot() : nullptr;
  return talv::testing::OpenPage<CFieldPauseTopPage>(root, CFieldPauseMenu::kTop);
}

std::vector<talv::testing::S_ROAD_STEP> ContinueSteps() {
  using talv::testing::Current;
  using talv::testing::When;
  std::vector<talv::testing::S_ROAD_STEP> steps = talv::testing::TitleEntrySteps(CTitleMenuPage::kContinue);
  steps.push_back(When("the load screen's slots", talv::testing::Settled([] { return LoadSlotPage() != nullptr; }), [] {
    CSaveLoadPage* page = LoadSlotPage();
    for (u32 slot = 0; slot < CSaveLoadPage::kSlots && g_continue.loadedSlot == ~0u; ++slot) {
      if (!page->panels[slot] || !page->panels[slot]->IsUsed()) continue;
      g_continue.loadedSlot = slot;
      std::memcpy(g_continue.loadedRow, page->panels[slot]->summary, sizeof g_continue.loadedRow);
    }
  }));
  talv::testing::AppendSteps(&steps, talv::testing::PressWhenUntil(
      "the used slot", [] { return LoadSlotPage() != nullptr; },
      [] { return LoadSlotPage() && LoadSlotPage()->GetCursor() == g_continue.loadedSlot; }, kUiButtonDown, 4));
  steps.push_back(talv::testing::Press("the used slot chosen",
                                       talv::testing::Settled([] { return LoadSlotPage() != nullptr; }),
                                       kUiButtonDecide));
  talv::testing::AppendSteps(&steps, talv::testing::AnswerPrompt("the load's question", []() -> CMenuWindow* {
    CSaveLoadState* state = Current<CSaveLoadState>(kSaveScreen);
    return state ? state->GetSlotPage() : nullptr;
  }, true));
  // The content check runs on the loaded campaign before the field load.
  steps.push_back(When("the loaded campaign", [] { return Current<CFlowState>(9) != nullptr; },
                       [] { g_continue.suspend = Bytes(g_BattleSuspendData); }));
  steps.push_back(When("the field reload's menu", talv::testing::Settled([] { return ReloadTop() != nullptr; }), [] {
    const CFieldPauseTopPage* top = ReloadTop();
    g_continue.reloadMenu = true;
    g_continue.reloadCaption = top->captionMessage;
    for (u32 k = 0; top->panel && k < top->panel->count; ++k)
      if (!top->panel->entries[k].hidden) g_continue.reloadEntries.push_back(top->panel->entries[k].value);
    g_continue.suspendCleared = !g_BattleSuspendData.IsValid();
    talv::testing::g_road.keys.Press(kUiButtonCancel);
  }));
  steps.push_back(When("the resumed field", [] { return Current<CFieldState>(kField) != nullptr; }, [] {
    g_continue.scenario = g_BattleGlobals.scenarioId;
    g_continue.gameMode = g_BattleGlobals.gameMode;
    g_continue.elapsedFrames = g_BattleGlobals.elapsedFrames;
    g_continue.clock = g_BattleGlobals.clock;
    g_continue.playerNoted = PlayerOneAt(g_continue.playerAt);
  }));
  return steps;
}

void NoteContinueSwitch(u32 id, u32) { g_continue.switches.push_back(id); }

TEST_F(GameField, AnExplorationSavedFromItsPauseMenuContinuesThroughTheFieldReload) {
  g_fieldPause = {};
  g_fieldPause.on = true;
  g_fieldPause.save = true;
  S_RUN run;
  const S_FIELD_RUN field = RunField(&run);
  g_fieldPause.on = false;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  const S_FIELD_PAUSE saved = g_fieldPause;
  EXPECT_EQ(saved.menuId, kFieldPauseMenu);
  ASSERT_TRUE(saved.saveChosen);
  EXPECT_EQ(saved.saveResult, static_cast<u32>(eSAVELOAD_SAVED));
  EXPECT_FALSE(saved.savedMessage.empty());
  EXPECT_EQ(saved.savedMessage, saved.savedText);
  // The record 41 wrote before it pushed the save screen, and the slot's
  // row as the page showed it after the save: the suspended field.
  ASSERT_EQ(saved.suspend.size(), sizeof(CBattleSuspendData));
  CBattleSuspendData record;
  std::memcpy(&record, saved.suspend.data(), sizeof record);
  ASSERT_TRUE(record.IsValid());
  EXPECT_EQ(record.m_gameMode, fx::kFixtureBattleGameMode);
  EXPECT_EQ(record.m_scenario, fx::kFixtureBattleScenario);
  EXPECT_EQ(record.m_firstChara, fx::kFixtureBattleChara);
  EXPECT_FLOAT_EQ(record.m_elapsed, saved.pausedClock - saved.pausedClockStart);
  EXPECT_GE(saved.savedSlot, 1u) << "slot 0 is never saved to";
  EXPECT_EQ(saved.savedRow[eSLOT_IN_USE], 1u);
  EXPECT_EQ(saved.savedRow[eSLOT_KIND], static_cast<u32>(eSITUATION_SUSPENDED));
  EXPECT_EQ(saved.savedRow[eSLOT_KIND_ARG], fx::kFixtureBattleScenario);
  EXPECT_EQ(saved.savedRow[eSLOT_FIRST_CHARA], fx::kFixtureBattleChara);
  EXPECT_EQ(saved.pageAfterSave, CFieldPauseMenu::kSystem) << "the menu came back on its system page";
  EXPECT_EQ(field.switches, (std::vector<u32>{32, 39, 40, 45, 46, 19, kFieldPauseMenu, kSaveScreen, kTitle}));

  // The campaign's record is gone before the second start: only the save
  // can bring it back.
  ResetBattleSuspendData();
  g_continue = {};
  talv::testing::g_road.Reset(ContinueSteps());
  const S_RUN second = RunFixtureNominal(dir_.File("documents"), NoteContinueSwitch, talv::testing::RoadFrame);
  talv::testing::g_road.Release();
  EXPECT_EQ(second.status, eEXIT_OK) << second.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(talv::testing::g_road.Done()) << "the road stopped at \"" << talv::testing::g_road.Waiting() << "\"";
  const std::vector<u32>& s = g_continue.switches;
  const auto load = std::find(s.begin(), s.end(), 8u);
  ASSERT_NE(load, s.end());
  EXPECT_EQ(std::vector<u32>(load, s.end()), (std::vector<u32>{8, kSaveScreen, 9, 39, kFieldReload, kField}));
  // The load screen showed the saved slot as the save screen left it, and
  // the record read back is the one saved.
  EXPECT_EQ(g_continue.loadedSlot, saved.savedSlot);
  EXPECT_TRUE(std::equal(std::begin(saved.savedRow), std::end(saved.savedRow), std::begin(g_continue.loadedRow)));
  EXPECT_TRUE(g_continue.suspend == saved.suspend) << "the suspend record read back differs";
  // 44's menu root in its mode 1: the pause menu's top page without the
  // partner switch.
  EXPECT_TRUE(g_continue.reloadMenu);
  EXPECT_EQ(g_continue.reloadCaption, CFieldPauseTopPage::kCaption);
  std::vector<i32> shown;
  for (u32 id = 0; id < CFieldPauseTopPage::kIdCount; ++id)
    if (CFieldPauseTopPage::IsShown(1, id)) shown.push_back(static_cast<i32>(id));
  EXPECT_EQ(g_continue.reloadEntries, shown);
  EXPECT_TRUE(g_continue.suspendCleared) << "the resumed field's record is used up";
  // The field goes on from the save: its scenario, its clock, player 1
  // where the walk had taken him.
  EXPECT_EQ(g_continue.scenario, fx::kFixtureBattleScenario);
  EXPECT_EQ(g_continue.gameMode, fx::kFixtureBattleGameMode);
  EXPECT_GE(g_continue.elapsedFrames, saved.pausedFrames);
  EXPECT_LE(g_continue.elapsedFrames, saved.pausedFrames + 2);
  EXPECT_NEAR(g_continue.clock, saved.pausedClock, 2.0f);
  ASSERT_TRUE(g_continue.playerNoted);
  EXPECT_GT(std::hypot(saved.pausedAt[0] - saved.walkFrom[0], saved.pausedAt[1] - saved.walkFrom[1]), 100.0f)
      << "the walk took player 1 from where he stood";
  EXPECT_NEAR(g_continue.playerAt[0], saved.pausedAt[0], 1.0f);
  EXPECT_NEAR(g_continue.playerAt[1], saved.pausedAt[1], 1.0f);
}

}  // namespace
}  // namespace game_field_test
