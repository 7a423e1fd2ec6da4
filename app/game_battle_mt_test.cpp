// Into the fixture battle and back on the program's own start-up, main loop
// and shut-down: the boot folder's road to the title, the fixture event
// battle set up and entered directly, the battle road 14, 33, 15, 16 and 17
// with the real battle load over the folder's stage, 300 running frames, a
// kind-1 request out of the battle (15, then the title) and the window
// closed on the title; the same battle suspended after its running frames
// and resumed from the suspend record on the same road; and the folder's
// story battle reached from the title's further mode through the story
// dispatcher on that road; and a battle file misplaced past its archive's
// end, which ends the road at the state that reads it. Headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "game/session/adapters/ai.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_cutscene.h"
#include "app/memory_blocks.h"
#include "game/ai/ai_state.h"
#include "game/ai/ai_state_formation.h"
#include "game/ai/ai_state_set.h"
#include "game/ai/ai_system.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/emitters.h"
#include "game/audio/se_manager.h"
#include "game/audio/slod_player.h"
#include "game/audio/se_positioned.h"
#include "game/battle/character_tables.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/frame_context_flags.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/event_hud_flags.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/scenario_event_system.h"
#include "game/data/game_flags.h"
#include "game/effect/post_effect_controller.h"
#include "app/testing/post_effect_reads.h"
#include "tools/fixtures/post_effect_file.h"
#include "tools/fixtures/cov_file.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/stage_grass.h"
#include "game/event/cutscene/cutscene_driver.h"
#include "game/event/cutscene/cutscene_player.h"
#include "game/event/scene/scene_motion_bank.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/screen_geometry.h"
#include "game/session/adapters/hud_units.h"
#include "game/hud/map/map_units.h"
#include "platform/audio.h"
#include "game/session/adapters/battle_talk.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/cut_in_pose.h"
#include "game/session/adapters/stage_sky.h"
#include "game/session/adapters/stage_views.h"
#include "game/session/adapters/stage_world.h"
#include "app/app_window.h"
#include "game/battle/character_spatial_index.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_view_parts.h"
#include "game/session/battle_session.h"
#include "game/session/boot_states.h"
#include "game/session/flow_services.h"
#include "game/session/flow_state_table.h"
#include "app/pad_input.h"
#include "game/ui/parts/subtitle_track.h"
#include "game/session/sequence_queue.h"
#include "game/session/frame_services.h"
#include "app/settings.h"
#include "game/session/states/battle_cutscene_state.h"
#include "game/session/states/battle_entry_host.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/model_viewer_state.h"
#include "game/session/adapters/loading_tips.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/menu/viewer/costume_screen.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/parts/icon_parts.h"
#include "game/session/states/title_state.h"
#include "app/testing/effect_particles.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_keys.h"
#include "engine/cloth/cloth_object_set.h"
#include "engine/collision/collision_bodies.h"
#include "engine/collision/parallel_loops.h"
#include "engine/core/deferred_command_worker.h"
#include "engine/core/model_update_system.h"
#include "engine/core/not_built.h"
#include "engine/effect/effect.h"
#include "engine/effect/effect_container.h"
#include "engine/effect/effect_object.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/particle_effect.h"
#include "tools/fixtures/effect_archive.h"
#include "engine/gfx/device.h"
#include "engine/scene/cascade_shadow_mapper.h"
#include "engine/scene/occluder_volume.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/cluster_culling_shaders.h"
#include "engine/scene/shadow_map_shader.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/hbao_shader.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/pb_parameters.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/surface_accessories.h"
#include "engine/shader/terrain_shader.h"
#include "engine/shader/water_shaders.h"
#include "engine/shader/weathering_accessory.h"
#include "game/ai/ai_command.h"
#include "game/battle/action_tables.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_section.h"
#include "game/battle/rules/force_pickups.h"
#include "game/battle/rules/force_control.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/state/battle_flags.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "engine/core/resource.h"
#include "game/battle/battle_world.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_options.h"
#include "game/battle/attachment_list.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_leg_ik.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/chara_visual.h"
#include "game/battle/projectile.h"
#include "game/battle/battle_services.h"
#include "game/battle/chara_effect.h"
#include "game/battle/chara_status.h"
#include "game/battle/shot_param.h"
#include "game/battle/player/player_data.h"
#include "game/battle/set_pieces.h"
#include "game/battle/unit_manager.h"
#include "game/effect/effect_controller.h"
#include "game/effect/effect_manager.h"
#include "game/battle/field_items.h"
#include "game/data/campaign_services.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/costume.h"
#include "game/data/roster_data.h"
#include "game/data/progress_queries.h"
#include "game/data/resources/resource_load_queue.h"
#include "game/data/resources/resource_lookups.h"
#include "game/data/suspend_data.h"
#include "game/data/world_state.h"
#include "game/data/war_records.h"
#include "game/ui/menu/popup_panel.h"
#include "game/battle/rules/event_objective_actions.h"
#include "game/battle/rules/objective_table.h"
#include "game/battle/rules/event_restrictions.h"
#include "game/session/adapters/hud_missions.h"
#include "game/data/item_data.h"
#include "game/event/field/field_points.h"
#include "game/event/event_director_state.h"
#include "game/event/field/field_event_manager.h"
#include "game/stage/stage_hit_trigger.h"
#include "game/stage/stage_object_kinds.h"
#include "game/stage/stage_object_markers.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/state/force_record.h"
#include "game/battle/rules/battle_frame.h"
#include "game/session/shell_data.h"
#include "game/hud/battle_hud.h"
#include "game/hud/hud_announce_panel.h"
#include "game/hud/hud_banners.h"
#include "game/hud/hud_services.h"
#include "game/hud/hud_officer_rows.h"
#include "game/hud/hud_player_panel.h"
#include "game/hud/notice_layout.h"
#include "game/hud/world_icon_layer.h"
#include "game/menu/title/title_screen.h"
#include "game/online/net_battle.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/render/battle_talk.h"
#include "game/render/battle_view.h"
#include "game/render/cluster_lists.h"
#include "game/ui/parts/caption_bar.h"
#include "game/render/environment_set.h"
#include "game/render/shader_table.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/mesh_part_drawing.h"
#include "game/render/view_passes.h"
#include "game/render/action_camera.h"
#include "game/render/render_system.h"
#include "game/render/screen_space_march_shader.h"
#include "game/render/sss_blur_shader.h"
#include "game/render/scene_root.h"
#include "game/render/warmap/map_renderer.h"
#include "game/render/warmap/map_renderer_parts.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_terrain_draw.h"
#include "game/render/warmap/map_block_grid.h"
#include "engine/scene/shadow_channel_fitting.h"
#include "engine/scene/shadow_mapper.h"
#include "game/effect/screen_burst.h"
#include "game/effect/figure_beam.h"
#include "game/render/draw_callback_list.h"
#include "game/render/renderer.h"
#include "game/data/shared_effect_params.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_gates.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_material_table.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_records.h"
#include "game/stage/stage_movement.h"
#include "game/stage/stage_turrets.h"
#include "game/stage/stage_player_view.h"
#include "game/stage/stage_environment.h"
#include "game/stage/stage_grass.h"
#include "engine/environment/cloud_particles.h"
#include "engine/environment/grass_instancing.h"
#include "game/stage/stage.h"
#include "game/stage/stage_scene_builder.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stb_sections.h"
#include "platform/input.h"
#include "platform/time.h"
#include "platform/window.h"
#include "tools/fixtures/battle_action_cues.h"
#include "tools/fixtures/battle_fight_data.h"
#include "tools/fixtures/battle_outcome_data.h"
#include "tools/fixtures/battle_hud_data.h"
#include "tools/fixtures/game_shader_files.h"
#include "tools/fixtures/terrain_shaders.h"
#include "tools/fixtures/link_data.h"
#include "tools/fixtures/battle_stage.h"
#include "tools/fixtures/motion_file.h"
#include "tools/fixtures/stage_file.h"
#include "tools/fixtures/war_map_folder.h"
#include "tools/testing/golden.h"
#include "tools/testing/sanitizers.h"
#include "game/data/flow_state_ids.h"


namespace game_battle_test {
namespace {

// True the first time `handle` is seen, which it then notes.
bool FirstSeen(std::vector<u32>* seen, u32 handle) {
  if (std::find(seen->begin(), seen->end(), handle) != seen->end()) return false;
  seen->push_back(handle);
  return true;
}

namespace fx = talv::fixtures;
using talv::testing::GameStart;
using talv::testing::NominalFrame;
using talv::testing::ProgramAudioEngine;
using talv::testing::S_RUN;
using talv::testing::S_STARTUP_CONFIRM;
using talv::testing::S_VULKAN_RUN_PICTURES;

constexpr u32 kTitle = 6, kPreBattle = 14, kStoryDispatch = 54, kRunningFrames = 300;
// Runs that check a road (or what one battle keeps for the next), not what
// the battle does over time, leave after its first second: each frame
// costs a great deal under the sanitizers.
constexpr u32 kRoadFrames = 60;
// The picture needs the battle's first running frames only: every one costs
// seconds under the sanitizers with the validation layer on.
constexpr u32 kPictureFrames = 60;
u32 g_runningFrames = kRunningFrames;
// The cloud parameters the road hands view 0 (only the whole road: the
// program itself hands over the defaults, whose surface entries are off).
bool g_handCloudParams = false;
constexpr f32 kRoadSurfaceValues[2] = {250.0f, 1500.0f};
constexpr f32 kRoadCloudCentreY = 3000.0f, kRoadPlaneHeight = 1200.0f, kRoadPlaneRed = 0.8f;
constexpr u32 kRoadCloudParticles = 16;  // active and visible
// The resource file tables a run takes in place of the fixture's; null: the fixture's.
const S_RESOURCE_FILE_TABLES* g_resourceTables = nullptr;  // the frames before the kind-1 request
u32 g_leaveRequest = 1;  // the kind of the request that leaves the battle
u32 g_battleScenario = fx::kFixtureBattleScenario;  // the event battle entered
// The battle is reached from the title's further mode (a scripted decide)
// through the story dispatcher instead of being entered directly.
bool g_fromTitle = false;
bool g_talkScript = false;  // the talk's script frames run
// On the first frame player 1's character stands in the battle the options
// swap its first two button rows and are applied, as the pad button page
// does; the script then presses the pad bit the swapped rows give the
// attack (the default row's second).
bool g_swapButtonRows = false;
constexpr u32 kSwappedAttackPadBit = 0x2;
constexpr u32 kTalkStartFrame = 20, kTalkCheckFrame = 60, kTalkEndFrame = 100, kCutTalkFrame = kRunningFrames - 5;
bool g_decided = false;
// The battle set up for two players (player 2 on its own character), and
// the game mode it is set up in.
bool g_twoPlayers = false;
bool g_partnerAlone = false;  // one player with the second character as its partner's force
constexpr u32 kSecondPlayerChara = 6;
u32 g_gameMode = fx::kFixtureBattleGameMode;
u32 g_startPeriod = 0;  // midnight: the night's ambush holds the events for 30 s

// What one run saw.
// The stage's sound layout over the running frames.
struct S_LAYOUT_HEARD {
  bool loaded = false;
  u32 emitters = 0, areas = 0;
  u32 soundingMax = 0;                 // emitters with a voice on one frame
  u32 soundedEmitters = 0;             // bit n: emitter n had a voice on some frame
  u32 zones = 0, zonesMeasured = 0;    // bit n: zone n had a distance on some frame
  u32 insideFrames = 0;                // the field's area held the listener and sounded
  u32 otherAreasInside = 0;            // frames the far areas held it
  orgl::S_FLOAT_VECTOR4 lineNearest{};  // the line set's point for the listener, last frame
  // The battle sound director over the same frames: the largest crowd it
  // counted, the moods it chose (bit n: mood n) and its highest music level.
  u32 crowdMax = 0, moods = 0;
  f32 musicLevelMax = 0.0f;
};

// The sounds of player 1's attack (battle_action_cues.h): the sound
// manager's voices of the swing and of the shout (distinct handles, the
// swing's remembered level, the motion time of the attack when each first
// sounded), and the shout in the character's voice list on its emitter:
// the frames it was listed and whether it left the list again.
struct S_ATTACK_SOUNDS {
  std::vector<u32> swingHandles, shoutHandles;
  f32 swingLevel = -1.0f;
  f32 swingTime = -1.0f, shoutTime = -1.0f;
  u32 swingPlaying = 0;  // frames a swing voice was playing
  // Each swing's first frame and last frame playing, in the order heard,
  // and the frames in which two swing voices played.
  std::vector<std::pair<u32, u32>> swingFrames;
  u32 swingOverlapFrames = 0;
  u32 shoutListedFrames = 0;
  bool shoutOnEmitter = false, shoutLeftTheList = false;
};

// Player 1's attack effect (its action effect slot kFixtureAttackEffectKey):
// the effects it started, the attack's motion time on each first frame,
// the frames the slot held one that followed the body's joint 0 and was
// posed by the record's parts, and the effects let go into the fading list
// with the record's fade time at or after the end frame, and those gone.
struct S_ATTACK_EFFECT {
  std::vector<u64> started;  // handles as serial << 32 | index
  f32 earliestStart = 1e9f, latestStart = -1.0f;
  u32 heldFrames = 0, followFrames = 0, posedFrames = 0;
  u32 outsideWindow = 0;  // frames it was held outside the start and end frames
  std::vector<u64> fading;
  u32 fadedWithTime = 0;  // let go at or after the end frame, fading over the record's frames
  u32 gone = 0;
};

// A player's force's level-ups and the level-up shots they launch from its
// leader (the fixture's shot table record kFixtureLevelUpShot).
struct S_LEVEL_UP_SHOTS {
  u32 levelAtStart = 0, levelAtEnd = 0;  // the force's unit's growth level
  u32 riseFrame = 0;                     // the first frame the level had risen
  u32 launched = 0, launchFrame = 0;     // shots seen in the leader's list; the first one's frame
  std::vector<f32> headings;             // each one's direction on the ground when first seen (radians)
  f32 launchDistance = -1.0f;            // the first one's from its leader, on that frame
  u32 ended = 0;                         // shots that left the list again
  u32 sounding = 0;                      // shots seen with their flight sound started
  u32 withEffect = 0;                    // shots seen carrying a live effect
  // The frames the leader held the power-up status, those of them with its
  // buff bit, and the frame it ended.
  u32 powerFrames = 0, powerBuffFrames = 0, powerEndFrame = 0;
  // The player's camera shake: its first frame, the frames it ran, its kind
  // and strength.
  u32 shakeFrame = 0, shakeFrames = 0, shakeType = 0;
  f32 shakeAmplitude = 0.0f;
  u32 framesMax = 0;                     // the most frames one was in the list
  f32 flownMax = 0.0f;                   // the farthest one moved from where it was first seen
  u32 hits = 0;                          // hits whose source was a level-up shot
  bool hitOwnSide = false;               // one of them on a character of player 1's force
  i32 victimLifeBefore = -1, victimLifeAfter = -1;  // the first victim's, the frame before and of the hit
};

struct S_BATTLE_RUN {
  S_LAYOUT_HEARD layout;
  std::vector<u32> switches;  // states made, from the first change to 54 or 14 on
  std::vector<u32> afterBattle;  // the current states of the frames after 17, repeats folded
  bool entered = false;       // 14 was asked for (or 54 made, from the title)
  bool storySequenceRecorded = false;  // the first battle frame: the story sequence's record holds it
  u32 battleFrames = 0;
  bool stageLoaded = false, stageMapBuilt = false, aiRoot = false, battleWorld = false;
  u32 troopsInUse = 0;
  u32 charactersAtStart = 0, charactersAtEnd = 0;  // in the battle world's active list
  u32 charactersParked = 0;      // at the end: still waiting for their models or action tables
  u32 charactersWithModels = 0;  // at the end: with a body model set
  // At the end: on the fixture character's model, and of those with its
  // body's cloth (a sheet and a Verlet grid) built.
  u32 charactersOnCharaModel = 0, charactersWithCloth = 0;
  // At the end, of those: the ones whose body's joint-distance block holds
  // the hip's reach factor, and the last factor read.
  u32 charactersWithHipReach = 0;
  f32 hipReachFactor = -1.0f;
  u32 charactersWithMotion = 0;  // at the end: playing a motion on channel 0
  u32 charaDrawEntries = 0;      // at the end: the characters' parts in view 0's draw lists
  // At the end: the figure layer's draws in view 0's main and final lists,
  // and whether the battle load read the figure-plane set's texture file.
  u32 figureLayerDraws = 0;
  bool figureTextures = false;
  f32 cameraFieldOfView = 0.0f;  // at the end: player 1's camera
  f32 cameraEyeToTarget = 0.0f;
  u32 charactersOnTypePack = 0;  // at the end: with their type's own motion entries bound
  u32 runFrames = 0, attackFrames = 0;  // character frames running the fixture's run and attack records
  // The fight: hit records registered (each taken by its victim's next
  // action choice, which opens a report slot for it), those of the player's
  // own volumes and of the enemies', the life of the characters they hit.
  u32 hitsRegistered = 0, hitsByPlayer = 0, hitsByEnemies = 0;
  S_LEVEL_UP_SHOTS levelUpShots[2];  // of player slots 0 and 1
  S_ATTACK_SOUNDS attackSounds;
  S_ATTACK_EFFECT attackEffect;
  bool playerHit = false;         // an enemy's volume hit the player
  // The hits' sparks (the fixture's effect behind the reaction records):
  // instances seen, those first seen on the frame their hit was taken and
  // within reach of its victim, those whose particles were out, and those
  // that ended; the most frames one lived.
  u32 sparks = 0, sparksAtHits = 0, sparksWithParticles = 0, sparksEnded = 0;
  u32 sparkFramesMax = 0;
  u32 sparksLive = 0;  // at the end
  // The pulled sparks' particles, in emitter space: sparks whose mean
  // distance from the field's centre shrank between the first and the last
  // frame they showed particles, and the farthest any particle was seen.
  u32 sparksPulled = 0;
  f32 sparkParticleDistanceMax = 0.0f;
  u32 playerPresses = 0;          // attack presses the script made
  // The pad bit of the attack (game button 0) before and after the options
  // swapped the rows (g_swapButtonRows).
  u32 attackBitBeforeOptions = 0, attackBitAfterOptions = 0;
  bool buttonRowsSwapped = false;
  // Defeats: of the player's enemies and of its own side; those committed by
  // their AI commands (leaving), counted by their troops (a member fewer, or
  // the leader fallen), and the officers whose leader fell marked defeated.
  u32 enemyDefeats = 0, ownSideDefeats = 0, defeatsCommitted = 0, defeatsCountedByTroops = 0;
  u32 enemyDefeatsByPlayer = 0;  // their last striker the player
  u32 officerLeadersDefeated = 0, officersDefeated = 0;  // officers' own troops' leaders; their officers marked
  u32 defeatedStillActive = 0;  // at the end: defeated characters still in the pool
  u32 sideKillsAtStart[2] = {}, sideKillsAtEnd[2] = {};
  // The first enemy the player hit: its life before the hit and when it
  // last lost life; the player's own at the end.
  const CCharacter* playerVictim = nullptr;
  i32 victimLifeBefore = 0, victimLifeAfter = 0, playerLifeAtStart = 0, playerLifeAtEnd = 0;
  u32 charactersMoved = 0;  // at the end: standing 100 or more from where they were first seen
  u32 viewRecords = 0;      // at the end: the camera records of the characters' view test
  u32 charactersInView = 0;  // at the end: tested against view 0, not culled
  u32 fieldItemsInView = 0;  // the same of the field items (a fallen officer's drop)
  u32 charactersPosed = 0;   // at the end: every joint matrix finite
  u32 ambushersIn = 0;  // ambushers brought to the player at the end
  bool playerCharacter = false;  // player 1's force leader stands in the world
  i32 musicAtStart = -2;  // the music player's playing key on the first running frame
  f32 clockAtStart = 0.0f, clockAtRequest = 0.0f;
  f32 elapsedAtStart = 0.0f, elapsedAtRequest = 0.0f;
  u64 stateHash = 0;
  // The battle talk: made with the HUD, started as a battle event starts it,
  // shown in the notice window with its camera blended in, closed, ended;
  // freed with the battle.
  bool talkMade = false, talkShowing = false, talkCameraHeld = false;
  bool talkEnded = false, talkCameraOff = false, talkGone = false;
  bool talkFast = false, talkSecondLine = false;  // cancel's fast mode ran the second line
  bool cutTalkEnded = false;  // a talk running when the battle ends leaves no talk bit or caption
  bool emptiedAfterLeave = false;
  // The battle's session: its serial and whether it held the running
  // battle's objects on the first running frame; gone after the leave, with
  // every battle-lifetime slot empty.
  u32 sessionSerial = 0;
  bool sessionHeldBattle = false;
  bool sessionGone = false, battleSlotsEmpty = false;
  bool hudAtStart = false, hudAtEnd = false;  // the composite, with the HUD's units and speakers
  bool hudObjectsOut = false;  // the HUD's battle objects taken out after the battle
  bool actionCameras = false;      // the load made both players' action cameras
  bool actionCamerasGone = false;  // the teardown released them
  bool environment = false;        // the stage's lighting environment was loaded
  bool colourPalette = false;      // the part drawer's colour palette came with the resources
  // The side materials' shader rows at the last running frame: every row
  // carries the fixture's accessories and the weathering's packed wet
  // colour as the shared weather holds it; on a row the frame drew, the
  // volumetric fog's constant ("gVfogInfo") is made from the drawing
  // camera, and the height fog's layer type is the shared one.
  u32 bodyRows = 0, bodyRowsDecorated = 0, bodyRowsWeathered = 0;
  u32 bodySidesFogged = 0;  // sides with a row the fog constants reached
  // The engine's height-fog layers the battle view handed on from its
  // environment's mask layers (values 418-504): layers whose colour, ranges,
  // speed and terms are the fixture's; rows whose own constants hold layer
  // 0's colour and ranges; and, for the players' fluctuating rows, whether
  // the shared phases are those of the timer they were last made for and a
  // row packed its terms with them.
  u32 fogLayersFromTheView = 0, bodyRowsFogLayered = 0, bodyRowsFluctuating = 0;
  bool fogPhasesOfTheTimer = false, fogPhasesMoved = false;
  // The current light-map parameter as the battle view left it: the
  // environment's fade, 1 - its occlusion, the scalers reset with diffuse
  // 1 and 2 its two colours.
  bool lightMapFromTheView = false;
  u32 bodySidesClustered = 0;  // sides with a drawn row the clustered lights set up
  u32 bodyRowsClusterWrong = 0;  // drawn rows whose cluster constants are not the draw's
  u32 bodyClusterPitch[2] = {};
  // The rows' further accessories (FixtureBodyRowAccessories): rows naming
  // all of them, and drawn rows (clustered lights set up) whose constants
  // their last draw left as each accessory makes them; the billboard kinds
  // of the drawn rows, and drawn rows with a camera-facing billboard basis.
  u32 bodyRowsExtra = 0, bodyRowsDrawn = 0, bodyRowsExtraSet = 0, bodyRowsBillboarded = 0;
  u32 bodyRowsUnregular = 0;  // drawn rows whose last draw's camera had no regular view (not finite)
  // Drawn rows left on their files' skinned, one-stage variant (skinning
  // and texture-stage block 1) for the body's one-stage list; the first
  // that was not.
  u32 bodyRowsOnServedVariants = 0;
  std::string bodyVariantsWrong;
  // The enemy's rows weather in the standard form with the dirt map: those
  // whose packed dirt-texture constants hold the shared weather's four dirt
  // texture values, five channels and the channels' places (0-4, none).
  u32 bodyRowsDirtMapped = 0;
  // The refraction pre-pass row's part draws (watched through the part
  // drawer seam): those made with the context's alpha reference at the
  // row's threshold ("fRpAlphaThres" x 255), and the references seen; the
  // references the other shaders' part draws saw.
  u32 prePassDraws = 0, prePassDrawsAtThreshold = 0;
  std::set<u32> prePassReferences, otherPartReferences;
  // Part draws whose shader binds "mL2P" (the body rows), and those after
  // which it held the draw's bone rows times its camera's "mW2P".
  u32 localToProjectionDraws = 0, localToProjectionMade = 0;
  std::vector<u32> bodyBillboardsDrawn;
  std::string bodyExtraWrong;  // the first drawn row's constants that were not
  // The subsurface transmission of the players' rows: those flagged as
  // transmit rows (and other rows wrongly flagged or not), and drawn ones
  // whose transmit constants are the frame's: the four cascades' texture
  // projections and filter planes of the mapper the renderer last drew
  // with (this frame's or the one before's), its first directional light
  // and the frame's subsurface settings.
  u32 bodyRowsTransmitFlagged = 0, bodyRowsTransmitWrongFlag = 0;
  u32 bodyRowsTransmitDrawn = 0, bodyRowsTransmitSet = 0;
  std::string bodyTransmitWrong;
  struct STransmitSource {
    bool set = false;
    orgl::S_FLOAT_MATRIX44 matrices[4] = {};
    orgl::S_FLOAT_VECTOR4 planes[4] = {};
  } transmitSources[2];  // the last two running frames'
  // The subsurface blur at the end: what its last draw committed (the
  // stage environment's width, sample count and the settings' scale, mode
  // 1, the kernel of that many samples) and read (the main depth as input
  // 128, the image and the mask beside it); what was not.
  bool subsurfaceBlurFound = false;
  std::string subsurfaceBlurWrong;
  // The light culler's cluster bounds of its last build: found, and what
  // its six frustum planes got wrong.
  bool lightCullerFound = false;
  std::string lightCullerWrong;
  // Kind-1 (material) part draws of the running frames: all, those that
  // recorded, and those with the part's node-set vectors as the scene's
  // control constants.
  u32 materialPartDraws = 0, materialPartDrawsRecorded = 0, materialPartDrawsWithVectors = 0;
  // The shader table's pattern rows, drawn with on the last running frame:
  // all, and those holding view 0's pattern (its texture, matrix and value);
  // after the frame's reset, those holding none (no texture, the identity).
  u32 patternRows = 0, patternRowsOnTheView = 0, patternRowsCleared = 0;
  // The reflection march at the end: its march pass's constants from the
  // stage environment's reflection settings over the picture's size, and
  // the last of its five level passes' half texel of the level before.
  bool reflectionMarchFound = false;
  std::string reflectionMarchWrong;
  f32 bodyFogInfo[4] = {};
  u32 sceneLights = 0;             // the stage's volume lights in the second light manager
  u32 sceneLightBatches = 0;
  bool sceneLightsGone = false;    // and reset when the state was left
  bool environmentGone = false;    // and given back with the battle
  bool lightMap = false;           // the stage's light-map parameter is the engine's current one
  bool lightMapGone = false;       // and cleared with the battle
  bool materials = false;          // the stage's material table holds every material in banks 0, 2, 3 and shadows
  bool hudSheets = false;          // the HUD list's sheets in the HUD group, with their textures
  bool playerRegistered = false;   // player 1's character model registered and loaded
  bool hudSheetsGone = false;      // and given back with the battle (the title's are there)
  bool loadQueue = false;        // the battle's scene has the load queue
  u32 loadCommandFrames = 0;     // running frames with a queued model command
  bool loadQueueGone = false;    // the queue went with the battle
  u32 netOfficers = 0;           // the online layer's officer count in the battle
  bool netTroopsRead = false;    // it read every troop in use, with its side
  bool netRecordsGone = false;   // it saw no records back on the title
  u32 collectionsAtStart = 0, charaCollections = 0;  // the characters' draw-list collections
  u32 cascadeFrames = 0, casterFrames = 0, castersMax = 0;  // view 0's cascaded slot ended, characters cast into it
  // View 0's culled light slot each drawn frame: its lights (the view's own
  // written first), the engine's cluster resources being the slot's buffers,
  // and the cluster depth range being the slot's slices for the camera.
  u32 clusterFrames = 0, clusterLightsMin = ~0u, clusterLightsMax = 0, clusterViewLightsMax = 0;
  u32 clusterInstalledFrames = 0, clusterRangeFrames = 0;
  // Drawn frames after which the receivers' first shadow matrix (the
  // ground's: its terrain receives shadows) is view 0's first cascade's
  // projection into the cascade map, as the frame fitted it.
  u32 receiverFrames = 0;
  // Drawn frames whose occlusion chain drew its four passes (the renderer
  // made the linear depth) into the renderer's AO targets, from its depths.
  u32 occlusionFrames = 0, occlusionPassesMax = 0;
  // Drawn frames whose cascades were wider than a character and held every
  // character casting in view 0; the most such characters in a frame.
  u32 castingFrames = 0, cascadesHoldCastersFrames = 0, castingCharactersMax = 0;
  u32 groundShadowBoundFrames = 0;  // drawn frames whose ground shader held the cascade map
  // Drawn frames whose ground (a soft-shadow receiver) read view 0's cascade
  // light planes and the view's soft-shadow loop count.
  u32 groundSoftShadowFrames = 0;
  u32 charaPartsGathered = 0;  // character parts the last collection before the request gathered
  u32 charaDrawListEntries = 0;  // the same collection's entries in view 0's character draw lists
  u32 weaponsInView = 0;         // at the end: drawn weapons of characters tested inside view 0
  // The player's weapon: its root joint matrix at two frames of its motion,
  // and whether its motion was the fixture's weapon motion.
  bool weaponSeen[2] = {};
  orgl::S_FLOAT_MATRIX44 weaponRoot[2] = {};
  bool weaponOnItsMotion = false;
  u32 stageFramesAtStart = 0, stageFrames = 0;      // the stage's own frame counter
  bool sceneBuilder = false;                        // the stage has its scene builder
  bool gatherSources = false;  // the gathering reads the fixture's three placed crates in their cells
  // The stage's draw lists of player 1, each running frame after the first:
  // frames with both crates' second-view keys (the single shadow slot's) in
  // bucket 8, and the fewest and most culled records seen.
  u32 stageListFrames = 0, crateSecondViewFrames = 0;
  u32 culledMin = ~0u, culledMax = 0;
  u32 hiddenCrateFrames = 0;  // frames whose lists held the timeline-hidden crate's instance
  u32 occludedFrames = 0;  // frames whose scene builder hid exactly one object behind an occluder
  // Frames whose view-0 occluders held both quads of the wall file and kept
  // one volume: the small quad behind the wall lies wholly in the wall's.
  u32 oneVolumeFrames = 0;
  // Frames whose culled list held the first crate for view 0 and the second
  // for the shadow slot alone (level 4), and frames with exactly one crate's
  // main keys.
  u32 wallFrames = 0, oneCrateMainFrames = 0;
  // The first crate's part broken at frame kCrateBreakFrame and mended by a
  // transform at kCrateMendFrame: frames its instance was of type 1 with the
  // broken look's mesh keyed, and frames after the mend with the intact one.
  u32 brokenLookFrames = 0, mendedLookFrames = 0;
  // A cut-in of player 1's character started at kCutInFrame: frames it
  // showed, frames its target stood on the character's camera bone, frames
  // its eye or target moved from the frame before, and frames its eye stood
  // where the battle camera's did not.
  u32 cutInFrames = 0, cutInOnBone = 0, cutInMoves = 0, cutInOwnEye = 0;
  f32 cutInFirstReach = 0.0f, cutInReach = 0.0f;  // eye to target, first and last cut-in frame
  orgl::S_FLOAT_VECTOR4 cutInEye{}, cutInTarget{}, cutInFirstTarget{};
  u64 worldCountdowns = 0;    // the start timeline's action 13 reached the world
  u64 skyDomesAtStart = 0, skyDomes = 0;            // sky domes the environment pass drew
  u64 skyModelMeshesAtStart = 0, skyModelMeshes = 0;  // the sky model's meshes drawn
  adapters::SkyLayerDraws skyLayersAtStart, skyLayers;  // the surface and cloud layers' draws
  // View 0's sky particles at the end: those switched on, those shown, and
  // the quads its display list last closed.
  u32 cloudParticles = 0, cloudParticlesShown = 0, cloudQuads = 0;
  // The stage's grass field: its blocks and the instance scene's live blocks.
  u32 grassBlocks = 0, grassLiveBlocks = 0;
  // Over the frames kGrassRecordFrames the device recorded: the instanced
  // draws, those of them whose instance count is a live block's card count,
  // and the live blocks that hold cards.
  u32 grassDraws = 0, grassBlockDraws = 0, grassFilledBlocks = 0;
  // The same frame's live grass cells, those whose neighbour code is the
  // one their sides give (field edge or grass: set; the bare cell: clear);
  // the live blocks with a cell beside the bare one and those of them
  // holding fewer cards than their cells' full count, and the other live
  // blocks and those of them holding exactly the full count.
  u32 grassCells = 0, grassCodedCells = 0;
  u32 grassBesideBlocks = 0, grassThinnedBlocks = 0, grassOtherBlocks = 0, grassFullBlocks = 0;
  bool grassBareLive = false;  // the bare cell was given to a block
  u64 terrainPatternsAtStart = 0, terrainPatterns = 0;  // the terrain's pattern passes that drew
  bool worldCountdownsOn = false;
  u32 buildCyclesAtStart = 0, buildCycles = 0;      // the scene builder's finished cycles
  bool stageView = false;            // the load made player 0's stage view, kept by the battle
  u32 stageDrawsAtStart = 0;         // its draws registered in the renderer's view 0
  u64 stageDrawsRunAtStart = 0, stageDrawsRun = 0;  // and run by the frames' passes
  u64 objectDrawsAtStart = 0, objectDraws = 0;      // of which the object drawers reached the mesh draw
  u64 passTexturesAtStart = 0, passTexturesLent = 0;  // the view pass textures the stage view took
  u64 riverPassesAtStart = 0, riverPasses = 0;        // river passes through the river drawing object
  u64 focusCastersAtStart = 0, focusCasters = 0;      // the stage's focus boxes fitted by view 0's single slot
  bool stageDrawsGone = false;       // none left reaching a stage view after the battle
  bool viewParts = false;            // view 0 holds parts A, B and D, D at 1.0 with the lighting
  bool viewPartsOut = false;         // part D at 0.008 after the teardown
  bool burstView = false;  // the screen bursts look through view 0's main camera and lights, into the root scene
  bool sharedEffectParams = false;  // the shared effect parameters exist while the manager does
  // The route tables marked for a rebuild, and whether the next battle
  // frame took the build up.
  bool routeTablesDirtied = false, routeBuildStepped = false;
  bool collisionWorld = false;   // the battle made its collision world
  u64 collisionStepsAtStart = 0, collisionSteps = 0;  // the world's steps
  u64 framesWithBodies = 0;      // running frames after the first whose world held bodies
  u32 proxies = 0;               // at the end: characters whose body is in the world under their number
  bool collisionGone = false;    // the world went with the battle
  u32 titleFramesAfter = 0;
  u32 fieldBoxes = 0;       // at the start: the world's pickups (standing or queued) for the event data's boxes
  u32 fieldBoxesAtEnd = 0;  // at the end
  // The characters the AI commands let go over the running frames; frames
  // in which one of them was still in the pool two frames on; frames'
  // characters pointing at a command that is free or not theirs.
  u32 aiReleases = 0, releasedStillActive = 0, staleCommandPointers = 0;
  // A stretch of running frames whose character steps ran in the form the
  // road gave the world (NoteTheStepJobs).
  struct S_STEP_JOBS {
    u32 worldFrames = 0;  // world frames of the stretch
    u32 characters = 0;   // characters active with a model over the whole stretch
    u32 jobs = 0;         // of those, stepped by a step job (not on the main thread's deferred path)
    u32 posesOnFrames = 0;  // of those, posed exactly once a world frame
    u32 offMain = 0;        // of those, every pose on a worker's thread
    u64 hash = 0;           // the job-stepped characters' places and joints at the stretch's end
    u32 rigsLent = 0;       // the computer's characters that stood on their bodies alone
    std::string note;       // each character's job, main-thread and off-main poses
    bool callerBatches = false;  // the stretch's last batches were the chosen form's main-thread ones
  } stepJobs;
};

// What a suspend-and-resume run saw: the battle's tables when it was
// suspended and when the resumed battle first ran.
struct S_RESUME_RUN {
  bool wanted = false;         // the run suspends and resumes
  bool written = false;        // the suspend record was written
  bool resumed = false;        // the resumed battle was entered
  bool resumeRead = false;     // the battle-start reset read the record
  u32 resumedFrames = 0;
  u32 sessionSerialAtResume = 0;  // the resumed battle's session
  u64 tablesAtSuspend = 0, tablesAtResume = 0;
  u32 officersAtSuspend = 0, troopsAtSuspend = 0;
  f32 elapsedAtSuspend = 0.0f, elapsedAtResume = 0.0f;
  u32 sideGaugeAtSuspend = 0, sideGaugeAtResume = 0;
  bool playerCharacterAtResume = false;
  u32 comboAtResume = 0;  // the world's combo count, 7 at the suspend
  u32 bestComboAtResume = 0;  // the force table's counter word, resumed frames later
  u32 stageWordAtResume = 0;  // the stage's kept word, kStageWordAtSuspend at the suspend
  // The music the suspended battle asked for (its events' music action,
  // track 56 with second word 2): what played and was heard before the
  // suspend, the group and digit its record kept, and what the resumed
  // battle asks for, plays and is heard.
  i32 playingAtSuspend = -1, playingAtResume = -1;
  f32 rmsBeforeSuspend = 0.0f, rmsAfterResume = 0.0f;
  u32 groupAtSuspend = 0, digitAtSuspend = 99;
  i32 requestedAtResume = -1;
  bool emptiedAfterResume = false;
  // The events: every set's event states and the HUD's objective list (index
  // and line) at the suspend and on the resumed battle's first frame, and
  // the events the resumed battle had fired by then.
  std::vector<u32> eventStatesAtSuspend, eventStatesAtResume;
  std::vector<std::pair<u32, std::string>> objectivesAtSuspend, objectivesAtResume;
  u32 firedAtSuspend = 0, firedAtResume = ~0u;
  // A story battle: its sequence's snapshot stored as it left, and held
  // by the resumed battle's start.
  bool snapshotStored = false, snapshotHeldAtResume = false;
};

S_BATTLE_RUN g_run;
constexpr u32 kStageWordAtSuspend = 0x5EA6E;

// The broad phase's step stamp counts the world's steps over its shapes.
u64 CollisionSteps() {
  const orgl::CCollisionWorldHolder* holder = orgl::g_pCollisionWorldHolder;
  return holder && holder->m_world ? holder->m_world->m_broadPhase.m_step : 0;
}

u64 CollisionShapes() {
  const orgl::CCollisionWorldHolder* holder = orgl::g_pCollisionWorldHolder;
  return holder && holder->m_world ? holder->m_world->ShapeCount() : 0;
}

// The character's body is in the world, its slot named by the character's number.
// A part whose cloth set holds the fixture body's sheet and Verlet grid.
bool HasBodyCloth(const CCharaModelSet& set) {
  for (u32 i = 0; i < set.partCount; ++i) {
    const orgl::CClothObjectSet* cloth = set.parts[i] ? set.parts[i]->GetClothSet() : nullptr;
    if (cloth && cloth->GetClothCount() == 1 && cloth->GetVerletCount() == 1) return true;
  }
  return false;
}

bool HasProxy(const CCharacter* c) {
  orgl::CCollisionBodyTable* table = orgl::g_pCollisionBodyTable;
  if (!table || !table->m_holder || !table->m_holder->m_world) return false;
  const u16 handle = c->m_collisionProxy.handle;
  orgl::CCollisionShape* shape = table->GetShape(handle);
  return shape && table->GetSlot(handle)->owner == static_cast<u16>(c->m_collisionProxy.characterNumber) &&
         table->m_holder->m_world->Contains(shape);
}
S_RESUME_RUN g_resume;
S_STARTUP_CONFIRM g_confirm;
u32 g_titleFrames = 0;

const CCharacter* ActiveHead() {
  return g_pBattleWorld && g_pBattleWorld->m_unitManager ? g_pBattleWorld->m_unitManager->GetActiveHead() : nullptr;
}

bool ActiveHas(const CCharacter* character) {
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext)
    if (c == character) return true;
  return false;
}

// FNV-1a over the battle's state after the last running frame: the stage,
// the clock, every character where it stands and the troops in use (index,
// flags, stored place). Every frame steps 1/60 s, whatever the
// other threads' waits did to the clock.
struct CHash {
  u64 value = 14695981039346656037ull;
  template <typename T>
  void Add(const T& v) {
    u8 bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (u8 b : bytes) value = (value ^ b) * 1099511628211ull;
  }
};

u64 BattleStateHash() {
  CHash h;
  const SBattleGlobals& g = g_BattleGlobals;
  h.Add(g.stageId);
  h.Add(g.scenarioId);
  h.Add(g.playerForceCount);
  h.Add(g.clock);
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    h.Add(c->m_position.x);
    h.Add(c->m_position.z);
    h.Add(c->m_stats.life);
    h.Add((c->m_stateA & kCharaStateADefeated) != 0);
  }
  h.Add(g_run.hitsRegistered);
  h.Add(g.sideTally[0]);
  h.Add(g.sideTally[1]);
  if (g_pTroopTable) {
    for (u32 i = 0; i < kTroopCount; ++i) {
      const CTroop* t = g_pTroopTable->Get(i);
      if (!(t->flags & eTF_IN_USE)) continue;
      h.Add(i);
      h.Add(t->flags);
      h.Add(t->storedX);
      h.Add(t->storedZ);
    }
  }
  return h.value;
}

// The fixture's box in the world: waiting in the pickup queue or standing as
// a pickup of its item (the world spawns queued pickups while player 0's
// character is bound).
u32 FixtureBoxesInTheWorld() {
  u32 boxes = 0;
  const CUnitManager* units = g_pBattleWorld ? g_pBattleWorld->m_unitManager : nullptr;
  for (const CFieldEffectItem* p = units ? units->GetFieldEffectItemHead() : nullptr; p; p = p->next)
    boxes += p->kind == 5 && p->value == 0 && p->position.x == 1600.0f && p->position.z == 1600.0f;
  if (const CFieldItemField* field = g_pBattleWorld ? g_pBattleWorld->m_fieldItemField : nullptr)
    boxes += field->GetPickupQueueCount();
  return boxes;
}

// Where each character of the battle was first seen, and the frames it ran
// the fixture tables' run and attack records (type 0's own ids from 0, the
// body classes' from 900).
struct S_FIRST_SEEN {
  const CCharacter* character;
  f32 x, z;
};
std::vector<S_FIRST_SEEN> g_firstSeen;

// What the fight left since the last frame. The step jobs still running
// write the characters: they are waited for first, as the next frame's
// pre-update would.
struct S_FIGHTER {
  const CCharacter* character;
  u32 ordinal;  // a freed pool record is taken again under a new one
  bool enemy;   // of another force than the player's
  i32 firstLife, lastLife;  // its life when first and last seen
  const CAiCommand* command;  // its AI command and troop, as first seen
  const CTroop* troop;
  bool leader;       // its troop's leader
  u32 troopMembers;  // its troop's members when first seen
  u8 ringIndex;      // its re-hit ring's last entry as last seen
  bool hitByPlayer, defeated, committed;
};
std::vector<S_FIGHTER> g_fighters;

const CCharacter* PlayerCharacter() { return g_pBattleWorld ? g_pBattleWorld->m_playerCharacters[0] : nullptr; }

S_FIGHTER& FighterOf(const CCharacter* c, const CCharacter* player) {
  for (S_FIGHTER& f : g_fighters)
    if (f.character == c && f.ordinal == c->m_ordinal) return f;
  const CAiCommand* command = c->m_stats.aiCommand;
  const CTroop* troop = command ? command->troop : nullptr;
  S_FIGHTER f{};
  f.character = c;
  f.ordinal = c->m_ordinal;
  f.enemy = player && c->m_stats.forceIndex != player->m_stats.forceIndex;
  f.firstLife = f.lastLife = c->m_stats.life;
  f.command = command;
  f.troop = troop;
  f.leader = command && command->IsLeader();
  f.troopMembers = troop ? troop->memberCount : 0;
  f.ringIndex = c->m_hits.rehitRingIndex;
  g_fighters.push_back(f);
  return g_fighters.back();
}

// The fighting battle (battle_fight_data.h): what its shooter, fighter and
// commander did, frame by frame.
constexpr u32 kFightGuardFrames = 150;  // player 1 guards, then attacks
// Player 1's cut-in starts at this battle frame; the player walks through it.
constexpr u32 kCutInFrame = 150, kCutInWalkFrames = 12;
// The frames the fighting battle runs longer: the special finish's slowed
// second holds the events after the fighter's fall 48 frames longer, past
// the running frames, and the line event's notice comes after them.
constexpr u32 kFinishHoldFrames = 30;
constexpr u32 kDropCollectFrames = 75;
// The log road's briefing holds the events while it shows and through its
// pause until the strip is confirmed: the fall's log line comes this much
// later.
constexpr u32 kBriefingHoldFrames = 80;
struct S_FIGHT {
  bool on = false;
  // Player 1's camera while it guards (the guard's camera entry,
  // battle_action_cues.h): the entries the battle's request table holds,
  // guarding frames, those whose camera was the entry's override, the
  // farthest and steepest the follow camera went then, and whether the
  // camera was back on the follow camera, the entry let go, once the guard
  // had ended.
  u32 cameraEntries = 0, guardingFrames = 0, guardOverrideFrames = 0;
  f32 guardCameraDistanceMax = 0.0f, guardCameraPitchMax = -10.0f;
  f32 cameraDistanceAfterGuard = 0.0f;  // the last frame's
  bool cameraFollowsAfterGuard = false;
  // The fighter: frames player 1 was posed facing it, frames it held code 7
  // then, and pressed or held the guard, and attacks it started in code 7.
  u32 posedFrames = 0, modeFrames = 0, guardFrames = 0, attacksInMode = 0;
  // The commander's troop (the shooter's, rank 0) and its command: strength
  // class and grade at side 1's first gauge level and at the next.
  u32 levelBefore = 9, classBefore = 9, gradeBefore = 99;
  u32 levelAfter = 9, classAfter = 9, gradeAfter = 99;
  // The squads (battle_fight_data.h): each leader's character as first
  // seen and its frame, the most commands its troop held at once, and
  // whether one of them thought in the squad's state.
  struct S_SQUAD {
    const CCharacter* leader = nullptr;
    u32 firstFrame = 0, commands = 0;
    bool thoughtInState = false;
    // The leader's range to its target: the nearest ground distance at
    // which it took its target as in its middle range (1), and at which
    // as near (0).
    f32 midLeast = 1e9f, nearLeast = 1e9f;
    // What the leader's command did while engaged (code 2) with its
    // target: its flags over the run; whether it moved across the way to
    // its target (its input direction within some 11 degrees of square to
    // it); whether, near, it pressed an attack or a charge.
    u64 flagsSeen = 0;
    bool sidestepped = false, struckNear = false;
  };
  S_SQUAD squads[std::size(fx::kFixtureFightSquads)];
  // The volley squads (battle_fight_data.h): the frames on which every
  // command of the troop took its reload countdown at once (the volley's
  // fire, the rank volley's rank steps), the commands then, the leader's
  // rank step after each, and which of the volley's commands (a bit each)
  // had their characters hold the attack (input 1) on its first fire's frame
  // or the next.
  struct S_VOLLEY {
    u32 fires = 0, firstFrame = 0, commands = 0, attackers = 0;
    f32 countdowns[4] = {};  // the last frame's
    bool rankStep[2] = {};
  };
  S_VOLLEY volley, rankVolley;
  // The order event's frame and what it changed: the ordered officer's
  // destination and move mode, the weakened leader's life before and at
  // the end, the ranked officer's rank, the reinforcement's officer.
  u32 orderFrame = 0;
  f32 orderedDestination[2] = {};
  u32 orderedMoveMode = 99;
  i32 weakenedLifeBefore = -1, weakenedLifeAtEnd = -1, weakenedMaxLife = -1;
  u32 rankAfter = 99;
  bool reinforcementWithdrawnBefore = false, reinforcementInUseAfter = false;
  // The officer a start-up event marked out of play before the units were
  // placed: its person and state as first seen, and whether a command
  // of its person was ever on the field.
  u32 outOfPlayPerson = 0;
  bool outOfPlayWithdrawn = false, outOfPlayNoTroops = false, outOfPlayHasTroop = true, outOfPlaySeen = false;
  // The called reinforcement's leader: its life as it appeared, the frames
  // it appeared and fell on, and the officer its defeat names.
  i32 reinforcementLife = -1, reinforcementMaxLife = -1;
  u32 reinforcementSpawnFrame = 0, reinforcementFallFrame = 0;
  u32 reinforcementDefeater = 0xFFFF;
  i32 timerCounter = -1, randomCounter = -1, listCounter = -1;
  u32 listedOfficer = 0xFFFF;
  bool noAmbush = false;
  std::vector<u32> eventStates;
  // The fall event (battle_fight_data.h): its frame; the time limit before
  // it and after; the counters and flags it set; the squads it retreated,
  // gave player 1 as a target and turned, as it left them and at the end;
  // the targeting squad's nearest to player 1 after the order.
  struct S_FALL {
    u32 frame = 0;
    f32 limitBefore = 0.0f, limitAfter = 0.0f;
    i32 koCounter = -1, leaderKoCounter = -1, tallyCounter = -1;
    u32 playerKos = 0, sideTally = 0;
    bool playerFlag = false, battleFlag = false, progressBit = false, idPair = false;
    f32 countdown = 0.0f;
    u32 sideGain = 0;
    u16 sideTop = 0;
    bool retreating = false, dismissed = false, retreatedAtEnd = false;
    bool targetIsPlayer = false;
    f32 distanceAtOrder = -1.0f, nearestAfter = -1.0f;
    u32 turnedSide = 9;
  } fall;
  // The orders event: on its frame, the ordered squads' destinations,
  // approaches and target, the gauge leader's gauge, the warped squad's
  // place, the set rates, bytes and flags, the reward list and the
  // progress event byte, counters 6 and 7; after it, the chasing squad's
  // leader's distance to player 1 (first and nearest), and whether player 1
  // is still in the id pairs at the end.
  struct S_ORDERS {
    u32 frame = 0;
    f32 coarseDest[2] = {-1.0f, -1.0f}, approachDest[2] = {};
    u32 approachState = 9, chaseApproach = 9, chaseFlag = 9;
    bool chaseTargetsPlayer = false;
    f32 gauge = -1.0f, gaugeMax = -1.0f;
    f32 warped[2] = {-1.0f, -1.0f};
    f32 rates[5] = {};
    u32 rateByte = 0, fieldEvent = 0;
    i16 talkAction = 0;
    bool ownTroopFlag = false, forceFlag = false;
    // The guarded squad (the rated one): its officer's guard bit on the
    // orders' frame; the frames after it its leader's character was on the
    // field, and those it carried the guarded character bit in.
    bool guarded = false;
    u32 guardedLeaderFrames = 0, guardedLeaderMarked = 0;
    u32 rewardKind = 99, rewardValue = 0;  // reward list 0's first entry
    u32 behaviour = 0;
    f32 attackRate = 0.0f, speed = 0.0f;
    u32 eventByteBefore = 0, eventByteAfter = 0;
    i32 leadersKoCounter = -1, bestTallyCounter = -1;
    u32 leadersKos = 0, bestTally = 0;
    f32 chaseAtOrder = -1.0f, chaseNearest = -1.0f;
    bool idPairAtEnd = true;
    // The line notices of the line event's text (as the line's names make
    // it), and whether the last marks player 1, the cell and points 0.
    u32 lineNotices = 0;
    bool lineMarksPlayer = false, lineMarksCell = false, lineMarksPoint = false, lineMarksSmallPoint = false;
    std::string lineText;
    // The warped squad, despawned and spawned again at its new place, over
    // the kWarpSettleFrames after the orders: whether its officer fell;
    // player 1's KOs on the orders' frame and at the end; side 1's
    // characters that fell in those frames (not those fallen before), with
    // no life left and with life left; and at the end whether the officer is
    // on the field, its leader character's place and life.
    u32 kosAtOrder = 0, kosSettled = 0;
    using SFallen = std::pair<const CAiCommand*, const CCharacter*>;  // a pool record may fall twice
    std::set<SFallen> fellBefore, fellSpent, fellWithLife;
    bool warpedFell = false, warpedPresent = false;
    f32 warpedLeaderAt[2] = {-1.0f, -1.0f};
    i32 warpedLife = -1, warpedMaxLife = -1;
  } orders;
  // The finish (battle_fight_data.h): the fighter's tags before its fall
  // (the finish objective's bit), its character, whether player 1's cut-in
  // ran as it fell, and the frames a special finish ran on it or player 1's
  // camera focused on it.
  // The world's time scale on the finish's first frame and at the end,
  // the event HUD state's countdown B (which holds the events after the
  // fall) on its first frame and the first after it, and player 1's camera then.
  struct S_FINISH {
    u32 tagsBeforeFall = 0;
    const CCharacter* fighter = nullptr;
    bool fell = false, cutInAtFall = false;
    u32 frames = 0, focusFrames = 0;
    f32 timeScale = 0.0f, timeScaleAfter = 0.0f;
    f32 countdownAtStart = -1.0f, countdownAfter = -1.0f;
    bool ended = false, followsAfter = false;
  } finish;
  // The fighter's drop (fx::kFixtureFighterDrop): the field items seen
  // after its fall and the first one's kind, and what player 1's force held
  // before it went and once it was taken (pick-up count B, experience
  // gained, the HUD's pick-up log and its first line).
  struct S_DROP {
    u32 fallFrame = 0, itemsSeen = 0, kind = 99, takenFrame = 0;
    u32 countBefore = 0, countAfter = 0;
    u32 logBefore = 0, logAfter = 0, force = 9, levelFloor = 0;
    CBattleHud::SPickupLogEntry line{};
  } drop;
  // The friendly officer of the help event (battle_fight_data.h): its life
  // when the event took it, the most side-1 troops after its own, the frames
  // its danger and help bits were first set, and the help message's talk
  // (the speech panel's line, name and side) as it showed.
  struct S_HELP {
    i32 lifeTaken = -1, maxLife = -1;
    u32 attackersMax = 0;
    u32 dangerFrame = 0, helpFrame = 0, talkFrame = 0;
    std::string talk, talker, helperName;  // helperName: its person's display name then
    u32 talkSide = 9;
  } help;
  // The extras event (battle_fight_data.h), on its frame: the squad's
  // destination and approach, force 0's flags, the HUD page and the sub
  // HUD's map then, the count before and at the end, the world's battle
  // timer and the music's key.
  struct S_EXTRAS {
    u32 frame = 0;
    f32 dest[2] = {-1.0f, -1.0f};
    u32 approachState = 9, approachFlag = 9;
    bool advancing = true, forceFlag2Before = true, forceFlag2 = false;
    u32 hudPage = 9, mapId = 9;
    i32 countBefore = -1, countAtEnd = -1;
    f32 worldTimerBefore = 0.0f, worldTimer = 0.0f;
    i32 musicTracks[2] = {0, 0};  // the battle's own tracks before the event
    u32 musicGroup = 0, musicDigit = 0;
    u32 counterKinds[2] = {99, 99}, counterBases[2] = {99, 99};
    i32 counterGoals[2] = {-1, -1};
    u32 stageRequests = 0;  // the stage's requests for the object with the value
    bool eventSoundBefore = true, eventSound = false;  // a record of the event's sound effect
  } extras;
  // The far squads (battle_fight_data.h), sides 1 and 0: whether their
  // troops were ever spawned, their life sums at the start and the least
  // since, the frame the side-1 troop was lost and its officer's state
  // then, and the side-0 officer's KOs at the end.
  struct S_FAR {
    bool seen = false, spawned = false;
    u32 lifeStart[2] = {}, lifeLeast[2] = {};
    u32 lostFrame = 0, kos = 0;
    bool defeated = false;
    u32 defeater = 0xFFFF;
  } far;
  // Player 1's call of its force: whether the force's leader command is
  // player 1's own, its replan bit before the call, and the frame it came.
  struct S_FORCE_CALL {
    bool ownCommand = false, replanBefore = false;
    u32 replanFrame = 0;
  } forceCall;
  // The squads in the field's states (fx::kFixtureFightFieldStateSquad on):
  // the frames their leaders were on the field, their strikes (a countdown
  // of 5-10 s set afresh) and whether they were ever engaged.
  struct S_FIELD_STATE {
    u32 frames = 0, strikes = 0;
    f32 countdown = 0.0f;
    bool engaged = false;
  } fieldStates[fx::kFixtureFightFieldStateSquads];
};
S_FIGHT g_fight;

// Player 1 stops attacking half a second before its cut-in and walks
// forward on the left stick through it, so that its pose moves.
// (A few steps only: the crates stay in view.)
bool AttacksPaused() {
  return !g_fight.on && g_run.battleFrames + 30 >= kCutInFrame && g_run.battleFrames < kCutInFrame + kCutInWalkFrames;
}
bool CutInWalk() { return AttacksPaused() && g_run.battleFrames >= kCutInFrame; }

const CAiCommand* FightCommandOf(i16 person) {
  if (!g_pAiCommandTable) return nullptr;
  for (const CAiCommand& c : g_pAiCommandTable->commands)
    if (c.inUse && c.character && c.troop && c.troop->person == static_cast<u32>(person) && c.IsLeader()) return &c;
  return nullptr;
}

std::vector<u32> EventStates();
void NoteTheReinforcement(const COfficer* reinforcement);
bool Fired(u32 eventState) { return (eventState & (eES_QUEUED | eES_STARTED)) != 0; }

// What the fall event changed, on its frame and after.
void NoteTheFall() {
  S_FIGHT::S_FALL& f = g_fight.fall;
  const u32 event = fx::FixtureFightFallEvent();
  const bool fired = g_fight.eventStates.size() > event && Fired(g_fight.eventStates[event]);
  if (!fired) {
    f.limitBefore = g_BattleGlobals.timeLimit;
    return;
  }
  const COfficer* player = g_pOfficerTable->Get(fx::kFixtureFightPlayerOfficer);
  const COfficer* retreat = g_pOfficerTable->Get(fx::kFixtureFightRetreatOfficer);
  const COfficer* targeting = g_pOfficerTable->Get(fx::kFixtureFightTargetingOfficer);
  const f32 distance = std::sqrt(GetOfficerTroopDistanceSq(targeting, player));
  if (!f.frame) {
    f.frame = g_run.battleFrames;
    f.limitAfter = g_BattleGlobals.timeLimit;
    f.koCounter = GetEventCounter(fx::kFixtureFightKoCounter);
    f.leaderKoCounter = GetEventCounter(fx::kFixtureFightLeaderKoCounter);
    f.tallyCounter = GetEventCounter(fx::kFixtureFightTallyCounter);
    f.playerKos = player->koCount;
    f.sideTally = g_BattleGlobals.sideTally[1];
    f.playerFlag = player->Has(u64{1} << GetOfficerFlagBit(0));
    f.battleFlag = (g_BattleGlobals.flags & GetBattleFlagMask(0)) != 0;
    f.progressBit = g_ProgressData.IsBitSet(fx::kFixtureFightProgressBit);
    if (g_pBattleEventHudState) {
      const SBattleEventHudData& hud = g_pBattleEventHudState->Data();
      for (const SHudIdPair& pair : hud.idPairs)
        f.idPair |= pair.id == 0 && pair.extra == fx::kFixtureFightPlayerOfficer;
      f.countdown = hud.countdownB;
    }
    f.sideGain = g_BattleGlobals.sideGains[0].pendingFlatGain;
    f.sideTop = g_BattleGlobals.sideGaugeMax[0];
    f.retreating = retreat->Has(eOS_RETREATING);
    f.dismissed = retreat->Has(eOS_DISMISSED);
    f.targetIsPlayer = targeting->target == player;
    f.distanceAtOrder = distance;
    f.turnedSide = g_pOfficerTable->Get(fx::kFixtureFightTurnedOfficer)->side;
  }
  f.nearestAfter = f.nearestAfter < 0.0f ? distance : std::min(f.nearestAfter, distance);
  f.retreatedAtEnd = !retreat->IsPresent();
}

// The frames after the orders event in which the warped squad, spawned
// again at its new place, has stood on the field.
constexpr u32 kWarpSettleFrames = 30;

void NoteTheWarpedSquad(const COfficer* player) {
  S_FIGHT::S_ORDERS& f = g_fight.orders;
  const u32 frame = f.frame ? f.frame : g_run.battleFrames;
  const bool first = !f.frame;
  if (first) f.kosAtOrder = player->koCount;
  if (g_run.battleFrames > frame + kWarpSettleFrames) return;
  const COfficer* warped = g_pOfficerTable->Get(fx::kFixtureFightWarpedOfficer);
  f.warpedFell |= warped->Has(eOS_DEFEATED);
  // A fallen command leaves its troop but keeps its character until it faded out.
  for (const CAiCommand& c : g_pAiCommandTable->commands) {
    if (!c.inUse || !c.Has(eACF_LEAVING) || !c.character || !c.troop || c.troop->side != 1) continue;
    const S_FIGHT::S_ORDERS::SFallen fallen{&c, c.character};
    if (first) f.fellBefore.insert(fallen);
    else if (!f.fellBefore.count(fallen)) (c.character->m_stats.life > 0 ? f.fellWithLife : f.fellSpent).insert(fallen);
  }
  if (g_run.battleFrames != frame + kWarpSettleFrames) return;
  f.kosSettled = player->koCount;
  f.warpedPresent = warped->IsPresent();
  const i16 person = fx::kFixtureFightSquads[fx::kFixtureFightWarpedOfficer - fx::kFixtureFightFirstSquadOfficer].person;
  if (const CAiCommand* c = FightCommandOf(person)) {
    f.warpedLeaderAt[0] = c->character->m_position.x;
    f.warpedLeaderAt[1] = c->character->m_position.z;
    f.warpedLife = c->character->m_stats.life;
    f.warpedMaxLife = c->character->m_stats.maxLife;
  }
}

// The text engine's colour controls left out.
std::string PlainText(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == static_cast<char>(kColourStart)) {
      if (p[1]) ++p;
      continue;
    }
    if (*p != static_cast<char>(kColourEnd)) out += *p;
  }
  return out;
}

// A notice's markers of a large and of a small stage point.
constexpr u8 kNoticeIconLargePoint = 9, kNoticeIconSmallPoint = 10;

// What the orders event changed, on its frame and after.
void NoteTheOrders() {
  S_FIGHT::S_ORDERS& f = g_fight.orders;
  const u32 event = fx::FixtureFightOrdersEvent();
  if (!(g_fight.eventStates.size() > event && Fired(g_fight.eventStates[event]))) {
    f.eventByteBefore = g_ProgressData.m_eventCounter;
    return;
  }
  auto officer = [](u16 id) { return g_pOfficerTable->Get(id); };
  const COfficer* player = officer(fx::kFixtureFightPlayerOfficer);
  NoteTheWarpedSquad(player);
  const COfficer* approaching = officer(fx::kFixtureFightApproaching);
  const COfficer* chasing = officer(fx::kFixtureFightChasing);
  // Where the squads' leaders stand (the troops' records move at their decisions only).
  auto leaderAt = [](u16 id) -> const orgl::S_FLOAT_VECTOR4* {
    const CAiCommand* c = FightCommandOf(fx::kFixtureFightSquads[id - fx::kFixtureFightFirstSquadOfficer].person);
    return c && c->character ? &c->character->m_position : nullptr;
  };
  const orgl::S_FLOAT_VECTOR4* chaser = leaderAt(fx::kFixtureFightChasing);
  const CCharacter* p1 = PlayerCharacter();
  if (!chaser || !p1) return;
  const f32 chase = std::hypot(chaser->x - p1->m_position.x, chaser->z - p1->m_position.z);
  if (!f.frame) {
    f.frame = g_run.battleFrames;
    const COfficer* coarse = officer(fx::kFixtureFightCoarseOrdered);
    f.coarseDest[0] = coarse->destX, f.coarseDest[1] = coarse->destZ;
    f.approachDest[0] = approaching->destX, f.approachDest[1] = approaching->destZ;
    f.approachState = approaching->approachState;
    f.chaseApproach = chasing->approachState;
    f.chaseFlag = chasing->approachFlag;
    f.chaseTargetsPlayer = chasing->target == player;
    const i16 gaugePerson =
        fx::kFixtureFightSquads[fx::kFixtureFightGaugeOfficer - fx::kFixtureFightFirstSquadOfficer].person;
    if (const CAiCommand* c = FightCommandOf(gaugePerson)) {
      f.gauge = c->character->m_stats.gauge1.value;
      f.gaugeMax = c->character->m_stats.gauge1.max;
    }
    (void)GetOfficerTroopPosition(officer(fx::kFixtureFightWarpedOfficer), &f.warped[0], &f.warped[1]);
    const COfficer* rated = officer(fx::kFixtureFightRatedOfficer);
    std::copy(rated->rates, rated->rates + 5, f.rates);
    f.rateByte = rated->byte172;
    f.fieldEvent = rated->fieldEventId;
    f.talkAction = rated->talkAction;
    f.ownTroopFlag = rated->firstTroop && (rated->firstTroop->flags & 8);
    f.guarded = rated->Has(eOS_GUARDED);
    const COfficer* paced = officer(fx::kFixtureFightPacedOfficer);
    f.behaviour = paced->firstTroop ? paced->firstTroop->behaviour : 0;
    f.attackRate = paced->firstTroop ? paced->firstTroop->rateA : 0.0f;
    f.speed = paced->firstTroop ? paced->firstTroop->speed : 0.0f;
    f.forceFlag = g_pForceTable && (g_pForceTable->Get(0)->flags & kForceFlagUnknownBit1);
    f.rewardKind = g_BattleGlobals.rewardLists[0].kinds[0];
    f.rewardValue = g_BattleGlobals.rewardLists[0].values[0];
    f.eventByteAfter = g_ProgressData.m_eventCounter;
    f.leadersKoCounter = GetEventCounter(fx::kFixtureFightLeadersKoCounter);
    f.bestTallyCounter = GetEventCounter(fx::kFixtureFightBestTallyCounter);
    for (u32 i = 0; g_pForceTable && i < kForceCount; ++i) {
      const CForce* force = g_pForceTable->Get(i);
      if (force->IsActive() && force->leader) f.leadersKos += force->leader->koCount;
      f.bestTally = std::max(f.bestTally, force->specialKos);
    }
    f.chaseAtOrder = chase;
  }
  f.chaseNearest = f.chaseNearest < 0.0f ? chase : std::min(f.chaseNearest, chase);
  if (const CAiCommand* c = FightCommandOf(
          fx::kFixtureFightSquads[fx::kFixtureFightRatedOfficer - fx::kFixtureFightFirstSquadOfficer].person);
      c && !(c->character->m_stateA & kCharaStateADefeated)) {
    ++f.guardedLeaderFrames;
    if (c->character->m_stateA & kCharaStateAGuarded) ++f.guardedLeaderMarked;
  }
  f.lineNotices = 0;
  char chara[160], name[160], point[160], small[160];
  (void)CBattleTextManager::SubstituteTag({chara, sizeof(chara)}, SBattleTextContext{}, eBTT_PY, 0);
  CBattleTextManager::GetOfficerName({name, sizeof(name)}, fx::kFixtureFightPlayerOfficer, false, false, false);
  CBattleTextManager::GetLargePointName({point, sizeof(point)}, 0, 0);
  CBattleTextManager::GetSmallPointName({small, sizeof(small)}, 0, 0);
  f.lineText = std::string(fx::kFixtureFightLineText) + PlainText(chara) + fx::kFixtureFightLineAt + name +
               PlainText(point) + PlainText(small) + ".";
  for (u32 i = 0; i < kNoticeHistorySize; ++i) {
    const SBattleNotice* n = GetNoticeHistoryRecord(i);
    if (!n || n->kind != 1 || PlainText(n->text) != f.lineText) continue;
    ++f.lineNotices;
    auto marks = [n](u32 id, f32 x, f32 z) {
      for (u32 m = 0; m < kMapRefMax && n->icons[m] != 255; ++m)
        if (n->refIds[m] == id && (x < 0.0f || (n->markers[m][0] == x && n->markers[m][1] == z))) return true;
      return false;
    };
    f.lineMarksPlayer = marks(fx::kFixtureFightPlayerOfficer, -1.0f, 0.0f);
    f.lineMarksCell = marks(0xFFFFFFFFu, fx::kFixtureFightRefCell[0] * 1000.0f + 500.0f,
                            fx::kFixtureFightRefCell[1] * 1000.0f + 500.0f);
    for (u32 m = 0; m < kMapRefMax && n->icons[m] != 255; ++m)
      (n->icons[m] == kNoticeIconLargePoint ? f.lineMarksPoint : f.lineMarksSmallPoint) |=
          n->refIds[m] == 0 && (n->icons[m] == kNoticeIconLargePoint || n->icons[m] == kNoticeIconSmallPoint);
  }
  f.idPairAtEnd = false;
  if (g_pBattleEventHudState)
    for (const SHudIdPair& pair : g_pBattleEventHudState->Data().idPairs)
      f.idPairAtEnd |= pair.id == 0 && pair.extra == fx::kFixtureFightPlayerOfficer;
}

// What the extras event changed, on its frame, and the count at the end.
void NoteTheExtras() {
  S_FIGHT::S_EXTRAS& f = g_fight.extras;
  const u32 event = fx::FixtureFightExtrasEvent();
  const bool fired = g_fight.eventStates.size() > event && Fired(g_fight.eventStates[event]);
  f.countAtEnd = GetEventCounter(fx::kFixtureFightRearmCounter);
  if (!fired) {
    f.countBefore = f.countAtEnd;
    f.forceFlag2Before = g_pForceTable && (g_pForceTable->Get(0)->flags & kForceFlagUnknownBit2);
    if (g_pBattleWorld) f.worldTimerBefore = g_pBattleWorld->m_battleTimer;
    f.musicTracks[0] = g_BattleGlobals.bgmTrackA, f.musicTracks[1] = g_BattleGlobals.bgmTrackB;
    f.eventSoundBefore = false;
    for (u32 i = 0; g_pSeManager && i < CSeManager::kRecordCount; ++i)
      f.eventSoundBefore |= g_pSeManager->GetRecord(i).handle && g_pSeManager->GetRecord(i).id == fx::kFixtureFightEventSound;
    return;
  }
  if (f.frame) return;
  f.frame = g_run.battleFrames;
  for (u32 i = 0; g_pSeManager && i < CSeManager::kRecordCount; ++i)
    f.eventSound |= g_pSeManager->GetRecord(i).handle && g_pSeManager->GetRecord(i).id == fx::kFixtureFightEventSound;
  const COfficer* squad = g_pOfficerTable->Get(fx::kFixtureFightCoarseApproaching);
  f.dest[0] = squad->destX, f.dest[1] = squad->destZ;
  f.approachState = squad->approachState;
  f.approachFlag = squad->approachFlag;
  f.advancing = squad->Has(eOS_ADVANCING);
  f.forceFlag2 = g_pForceTable && (g_pForceTable->Get(0)->flags & kForceFlagUnknownBit2);
  f.hudPage = g_BattleGlobals.hudWordA;
  if (const CBattleSubHud* map = GetBattleSubHud()) f.mapId = map->GetCurrentMapId();
  if (g_pBattleWorld) f.worldTimer = g_pBattleWorld->m_battleTimer;
  f.musicGroup = g_BattleGlobals.bgmGroup, f.musicDigit = g_BattleGlobals.bgmDigit;
  if (const CStage* stage = g_pBattleMain->m_stage)
    for (u32 i = 0; i < CStage::kObjectRequestSlots; ++i) {
      const CStage::SObjectRequest& r = stage->GetObjectRequest(i);
      f.stageRequests += r.object == fx::kFixtureFightStageObject && r.value == fx::kFixtureFightStageObjectValue;
    }
  const CObjectiveTable* table = GetEventObjectiveTable();
  const u16 counted[2] = {fx::kFixtureFightFallenCounted, fx::kFixtureFightOtherSideCounted};
  for (u32 i = 0; i < 2; ++i)
    if (const SObjective* o = table ? table->Get(counted[i]) : nullptr) {
      f.counterKinds[i] = o->counter.kind;
      f.counterBases[i] = o->counter.base;
      f.counterGoals[i] = o->counter.goal;
    }
}

// Player 1 calls its force (game button 6, held two frames): the force's
// leader command (player 1's own) is asked to plan its route again.
constexpr u32 kForceCallFrame = kFightGuardFrames + 10;
void NoteTheForceCall() {
  S_FIGHT::S_FORCE_CALL& f = g_fight.forceCall;
  if (g_run.battleFrames == kForceCallFrame || g_run.battleFrames == kForceCallFrame + 1) {
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.held |= g_pBattleWorld->m_buttonMaps[0][6];
    if (g_run.battleFrames == kForceCallFrame) pad.pressed |= g_pBattleWorld->m_buttonMaps[0][6];
  }
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CAiCommand* leader = force ? force->leaderCommand : nullptr;
  if (!leader) return;
  f.ownCommand = force->character && force->character->m_stats.aiCommand == leader;
  const bool replan = (leader->flags & ai_bits::kReplan) != 0;
  if (g_run.battleFrames <= kForceCallFrame) f.replanBefore |= replan;
  else if (replan && !f.replanFrame) f.replanFrame = g_run.battleFrames;
}

// The far squads' troops, as records only.
void NoteTheFarSquads() {
  S_FIGHT::S_FAR& f = g_fight.far;
  const CTroop* troops[2] = {};
  for (u32 i = 0; i < 2; ++i) {
    troops[i] = g_pOfficerTable->Get(fx::kFixtureFightFarOfficers[i])->firstTroop;
    if (!troops[i]) return;
  }
  for (u32 i = 0; i < 2; ++i) {
    f.spawned |= troops[i]->IsSpawned();
    if (!f.seen) f.lifeStart[i] = f.lifeLeast[i] = troops[i]->lifeSum;
    f.lifeLeast[i] = std::min(f.lifeLeast[i], troops[i]->lifeSum);
  }
  f.seen = true;
  const COfficer* lost = g_pOfficerTable->Get(fx::kFixtureFightFarOfficers[0]);
  if (!f.lostFrame && troops[0]->Has(eTF_LOST)) {
    f.lostFrame = g_run.battleFrames;
    f.defeated = lost->Has(eOS_DEFEATED);
    f.defeater = lost->defeatedBy ? g_pOfficerTable->IndexOf(lost->defeatedBy) : 0xFFFFu;
  }
  f.kos = g_pOfficerTable->Get(fx::kFixtureFightFarOfficers[1])->koCount;
}

// What the squads in the field's states asked of their leaders.
void NoteTheFieldStates() {
  for (u32 i = 0; i < fx::kFixtureFightFieldStateSquads; ++i) {
    const CAiCommand* c = FightCommandOf(fx::kFixtureFightSquads[fx::kFixtureFightFieldStateSquad + i].person);
    if (!c || !c->character) continue;
    S_FIGHT::S_FIELD_STATE& f = g_fight.fieldStates[i];
    ++f.frames;
    // A strike sets 5-10 s; it may have come a few frames before the first sight.
    f.strikes += c->work.countdown >= 4.5f && c->work.countdown > f.countdown ? 1 : 0;
    f.countdown = c->work.countdown;
    f.engaged |= c->work.code == eAC_ENGAGED;
  }
}

// A volley squad's fire: every command's countdown raised to `reload` on
// one frame (the AI's step has taken at most a frame of it since).
void NoteTheVolley(S_FIGHT::S_VOLLEY* v, u32 squad, f32 (*reload)(const CAiCommand* leader)) {
  const CAiCommand* leader = FightCommandOf(fx::kFixtureFightSquads[squad].person);
  if (!leader) return;
  const f32 t = reload(leader);
  bool all = true;
  u32 n = 0;
  for (const CAiCommand* c = leader; c && n < std::size(v->countdowns); c = c->next, ++n) {
    all &= c->work.countdown > v->countdowns[n] + 0.5f && c->work.countdown <= t && c->work.countdown >= t - 0.05f;
    v->countdowns[n] = c->work.countdown;
  }
  if (all && n > 0) {
    if (v->fires < std::size(v->rankStep)) v->rankStep[v->fires] = leader->Has(ai_formation_bits::kRankStep);
    if (!v->fires++) v->firstFrame = g_run.battleFrames, v->commands = n;
  }
  if (!v->fires || g_run.battleFrames > v->firstFrame + 1) return;
  n = 0;
  for (const CAiCommand* c = leader; c && n < 32; c = c->next, ++n)
    if (c->character && (c->character->m_input.heldB & kAiInputAttack)) v->attackers |= 1u << n;
}

void NoteTheVolleys() {
  // The reload by the leader's level A: 4 s at level 0 down to 1.5 s at 29
  // (the unit types other than 1388); the rank volley's ranks 2 s apart.
  NoteTheVolley(&g_fight.volley, fx::kFixtureFightVolleySquad, [](const CAiCommand* leader) {
    return 4.0f - 2.5f * static_cast<f32>(leader->GetLevelA()) / 29.0f;
  });
  NoteTheVolley(&g_fight.rankVolley, fx::kFixtureFightRankVolleySquad, [](const CAiCommand*) { return 2.0f; });
}

// An engaged squad leader's input against the way to its target (dx, dz).
void NoteTheEngagedLeader(const CAiCommand& leader, f32 dx, f32 dz, S_FIGHT::S_SQUAD* seen) {
  if (leader.work.code != eAC_ENGAGED) return;
  const SAiInputRecord& in = leader.input;
  const u32 pressed = in.held | in.latched;
  const f32 way = std::hypot(dx, dz), move = std::hypot(in.direction.x, in.direction.z);
  if (way > 0.0f && move > 0.0f && std::fabs(dx * in.direction.x + dz * in.direction.z) < 0.2f * way * move)
    seen->sidestepped = true;
  if (leader.work.rangeMode == 0 && (pressed & (kAiInputAttack | kAiInputCharge))) seen->struckNear = true;
}

// The squads' leaders and commands, and what the order event did to them.
void NoteTheSquads() {
  S_FIGHT& f = g_fight;
  const CAiSystem* root = g_pBattleMain ? g_pBattleMain->m_aiRoot : nullptr;
  if (!g_pOfficerTable || !root || !root->stateSet) return;
  for (size_t i = 0; i < std::size(fx::kFixtureFightSquads); ++i) {
    const fx::FixtureFightSquad& squad = fx::kFixtureFightSquads[i];
    S_FIGHT::S_SQUAD& seen = f.squads[i];
    const CAiCommand* leader = FightCommandOf(squad.person);
    if (!leader) continue;
    if (!seen.leader) {
      seen.leader = leader->character;
      seen.firstFrame = g_run.battleFrames;
    }
    u32 commands = 0;
    for (const CAiCommand* c = leader; c; c = c->next, ++commands)
      seen.thoughtInState |= c->state && c->state == root->stateSet->table[squad.state];
    if (const CAiCommand* t = leader->work.target; t && t->character && leader->character) {
      const orgl::S_FLOAT_VECTOR4 a = leader->GetPosition(), b = t->GetPosition();
      const f32 d = std::hypot(b.x - a.x, b.z - a.z);
      if (leader->work.rangeMode == 1) seen.midLeast = std::min(seen.midLeast, d);
      if (leader->work.rangeMode == 0) seen.nearLeast = std::min(seen.nearLeast, d);
      NoteTheEngagedLeader(*leader, b.x - a.x, b.z - a.z, &seen);
    }
    seen.flagsSeen |= leader->flags;
    seen.commands = std::max(seen.commands, commands);
  }
  if (const COfficer* out = g_pOfficerTable->Get(fx::kFixtureFightOutOfPlayOfficer); !f.outOfPlayPerson) {
    f.outOfPlayPerson = out->person;
    f.outOfPlayWithdrawn = out->Has(eOS_WITHDRAWN);
    f.outOfPlayNoTroops = (out->moreState & kOfficerMoreNoTroops) != 0;
    f.outOfPlayHasTroop = out->firstTroop != nullptr;
  }
  f.outOfPlaySeen |= FightCommandOf(fx::kFixtureOutOfPlayPerson) != nullptr;
  const COfficer* reinforcement = g_pOfficerTable->Get(fx::kFixtureFightReinforcementOfficer);
  const CAiCommand* weakened =
      FightCommandOf(fx::kFixtureFightSquads[fx::kFixtureFightWeakenedOfficer - fx::kFixtureFightFirstSquadOfficer].person);
  const COfficer* orderedOfficer = g_pOfficerTable->Get(fx::kFixtureFightOrderedOfficer);
  f.eventStates = EventStates();
  const bool ordered =
      f.eventStates.size() > fx::kFixtureFightOrderEvent && Fired(f.eventStates[fx::kFixtureFightOrderEvent]);
  if (!ordered) {
    f.reinforcementWithdrawnBefore = reinforcement->Has(eOS_WITHDRAWN);
    if (weakened) f.weakenedLifeBefore = weakened->character->m_stats.life;
    return;
  }
  if (!f.orderFrame) {
    f.orderFrame = g_run.battleFrames;
    f.orderedDestination[0] = orderedOfficer->destX, f.orderedDestination[1] = orderedOfficer->destZ;
    f.orderedMoveMode = orderedOfficer->moveMode;
  }
  if (weakened) {
    f.weakenedLifeAtEnd = weakened->character->m_stats.life;
    f.weakenedMaxLife = weakened->character->m_stats.maxLife;
  }
  f.rankAfter = g_pOfficerTable->Get(fx::kFixtureFightRankedOfficer)->rank;
  f.reinforcementInUseAfter = reinforcement->IsInUse() && !reinforcement->Has(eOS_WITHDRAWN);
  NoteTheReinforcement(reinforcement);
  f.timerCounter = GetEventCounter(fx::kFixtureFightTimerCounter);
  f.randomCounter = GetEventCounter(fx::kFixtureFightRandomCounter);
  f.listCounter = GetEventCounter(fx::kFixtureFightListCounter);
  f.listedOfficer = g_EventOfficerLists.lists[fx::kFixtureFightOfficerList][0];
  f.noAmbush = g_pBattleEventHudState && (g_pBattleEventHudState->Data().hudFlags & kEventHudNoAmbush);
  NoteTheFall();
  NoteTheOrders();
  NoteTheExtras();
  NoteTheFarSquads();
  NoteTheFieldStates();
}

void NoteTheGuardCamera(const CCharacter* player) {
  S_FIGHT& f = g_fight;
  const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr;
  if (!r) return;
  const SCameraRequestTable& table = g_pPlayerDataManager->GetRequestTable();
  f.cameraEntries = table.count;
  const ActionRecord* action = player->m_action.CurrentAction();
  const bool guarding = action && action->id == fx::kFixtureGuardAction;
  if (guarding) {
    ++f.guardingFrames;
    const bool entry = r->mode == kCameraModeOverride && r->appliedEntry &&
                       r->appliedEntry == table.At(fx::kFixtureGuardCameraEntry);
    f.guardOverrideFrames += entry ? 1 : 0;
    if (entry) {
      f.guardCameraDistanceMax = std::max(f.guardCameraDistanceMax, r->followCamera.GetDistance());
      f.guardCameraPitchMax = std::max(f.guardCameraPitchMax, r->followCamera.GetPitch());
    }
  } else if (f.guardingFrames > 0) {
    f.cameraDistanceAfterGuard = r->followCamera.GetDistance();
    f.cameraFollowsAfterGuard = f.cameraFollowsAfterGuard || (r->mode == kCameraModeFollow && !r->appliedEntry);
  }
}

// The fighter's fall, player 1's cut-in and the special finish.
void NoteTheFinish() {
  S_FIGHT::S_FINISH& f = g_fight.finish;
  const COfficer* fighter = g_pOfficerTable ? g_pOfficerTable->Get(fx::kFixtureFightFinishOfficer) : nullptr;
  if (!fighter || !g_pBattleMain || !g_pBattleWorld || !g_pBattleWorld->m_setPieces || !g_pPlayerDataManager) return;
  if (const CAiCommand* c = FightCommandOf(fx::kFixtureFighterPerson); c && !fighter->Has(eOS_DEFEATED)) {
    f.fighter = c->character;
    f.tagsBeforeFall = fighter->tagBits;
  }
  if (!f.fighter) return;
  if (fighter->Has(eOS_DEFEATED) && !f.fell) {
    f.fell = true;
    const CActionCamera* cutIn = g_pBattleMain->m_actionCameras[0];
    f.cutInAtFall = cutIn && (cutIn->GetFlags() & (CActionCamera::kRunning | CActionCamera::kStartPending));
  }
  const SBattleSetPieces& s = *g_pBattleWorld->m_setPieces;
  const SPlayerRecord* r = g_pPlayerDataManager->GetPlayerRecord(0);
  const f32 countdown = g_pBattleEventHudState ? g_pBattleEventHudState->Data().countdownB : -1.0f;
  if (s.finishActive && s.finishTarget == f.fighter) {
    if (f.frames++ == 0) {
      f.timeScale = g_pBattleWorld->m_slowMotionFactor;
      f.countdownAtStart = countdown;
    }
  } else if (f.frames > 0 && !f.ended) {
    f.ended = true;
    f.countdownAfter = countdown;
    f.followsAfter = r && r->mode == kCameraModeFollow;
  }
  if (f.ended) f.timeScaleAfter = g_pBattleWorld->m_slowMotionFactor;
  if (r && r->mode == kCameraModeFocus && r->lookCamera.GetTarget() == f.fighter) ++f.focusFrames;
}

void NoteTheReinforcement(const COfficer* reinforcement) {
  S_FIGHT& f = g_fight;
  const CTroop* own = reinforcement->firstTroop;
  const CCharacter* c = own && own->IsSpawned() && own->firstCommand ? own->firstCommand->character : nullptr;
  if (c && !f.reinforcementSpawnFrame) {
    f.reinforcementSpawnFrame = g_run.battleFrames;
    f.reinforcementLife = c->m_stats.life;
    f.reinforcementMaxLife = c->m_stats.maxLife;
  }
  if (!f.reinforcementFallFrame && reinforcement->Has(eOS_DEFEATED)) {
    f.reinforcementFallFrame = g_run.battleFrames;
    f.reinforcementDefeater = reinforcement->defeatedBy ? g_pOfficerTable->IndexOf(reinforcement->defeatedBy) : 0xFFFFu;
  }
}

void NoteTheHelp() {
  S_FIGHT::S_HELP& h = g_fight.help;
  const COfficer* helper = g_pOfficerTable ? g_pOfficerTable->Get(fx::kFixtureFightHelperOfficer) : nullptr;
  const CTroop* own = helper ? helper->firstTroop : nullptr;
  const CCharacter* c = own && own->IsSpawned() && own->firstCommand ? own->firstCommand->character : nullptr;
  if (!c) return;
  if (h.lifeTaken < 0 && c->m_stats.life < c->m_stats.maxLife) {  // the help event's loss comes first
    h.lifeTaken = c->m_stats.life;
    h.maxLife = static_cast<i32>(c->m_stats.maxLife);
  }
  u32 attackers = 0;
  for (u32 i = 0; g_pTroopTable && i < kTroopCount; ++i) {
    const CTroop* t = g_pTroopTable->Get(i);
    attackers += t->IsInUse() && t->side == 1 && t->target == own ? 1 : 0;
  }
  h.attackersMax = std::max(h.attackersMax, attackers);
  if (!h.dangerFrame && helper->Has(eOS_DANGER)) h.dangerFrame = g_run.battleFrames;
  if (!h.helpFrame && helper->Has(eOS_HELP)) h.helpFrame = g_run.battleFrames;
  const CBattleHud* hud = GetBattleHud();
  if (hud && !h.talkFrame && hud->speechPanel.panelState != CHudMessagePanel::kIdle &&
      std::strcmp(hud->speechPanel.text, fx::kFixtureHelpLine) == 0) {
    h.talkFrame = g_run.battleFrames;
    h.talk = hud->speechPanel.text;
    h.talker = hud->speechPanel.name;
    h.talkSide = hud->speechPanel.side;
    char name[CHudSpeechPanel::kNameBytes];
    GetPersonDisplayName(static_cast<u32>(fx::kFixtureHelperPerson), name, sizeof(name), true, 0);
    h.helperName = name;
  }
}

void NoteTheDrop() {
  S_FIGHT::S_DROP& d = g_fight.drop;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CUnitManager* units = g_pBattleWorld ? g_pBattleWorld->m_unitManager : nullptr;
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  if (!force || !units || !hud || d.takenFrame) return;
  if (!g_fight.finish.fell) {
    d.countBefore = force->pickupCountB;
    d.logBefore = hud->pickupLogCount;
    d.force = g_pForceTable->IndexOf(force);
    d.levelFloor = g_BattleGlobals.levelFloor;
    return;
  }
  if (!d.fallFrame) d.fallFrame = g_run.battleFrames;
  if (const CFieldItem* item = units->GetFieldItemHead(); item && !d.itemsSeen) d.kind = item->type;
  d.itemsSeen = std::max(d.itemsSeen, units->GetFieldItemCount());
  if (d.itemsSeen && units->GetFieldItemCount() == 0) {
    d.takenFrame = g_run.battleFrames;
    d.countAfter = force->pickupCountB;
    d.logAfter = hud->pickupLogCount;
    if (hud->pickupLogCount > d.logBefore) d.line = hud->pickupLog[d.logBefore];
  }
}

void NoteTheFightingStates(const CCharacter* player) {
  S_FIGHT& f = g_fight;
  NoteTheGuardCamera(player);
  NoteTheFinish();
  NoteTheDrop();
  NoteTheHelp();
  if (const CAiCommand* shooter = FightCommandOf(fx::kFixtureShooterPerson)) {
    // The commander's troop before side 1's gauge level changes and after.
    const CTroop* troop = shooter->troop;
    const u32 level = g_BattleGlobals.gaugeLevel[1];
    if (f.levelBefore == 9) {
      f.levelBefore = level;
      f.classBefore = troop->strengthClass;
      f.gradeBefore = shooter->grade.wordA;
    } else if (level != f.levelBefore && f.levelAfter == 9) {
      f.levelAfter = level;
      f.classAfter = troop->strengthClass;
      f.gradeAfter = shooter->grade.wordA;
    }
  }
  NoteTheSquads();
  NoteTheVolleys();
  const CAiCommand* fighter = FightCommandOf(fx::kFixtureFighterPerson);
  if (fighter && player && player->IsPosed()) {
    ++f.posedFrames;
    if (fighter->work.code == eAC_MODE) {
      ++f.modeFrames;
      const CCharacter* c = fighter->character;
      const ActionRecord* r = c->m_action.CurrentAction();
      if ((fighter->input.latched & kAiInputGuard) || (r && r->id == fx::kFixtureGuardAction)) ++f.guardFrames;
      if ((c->m_stateA & kCharaStateAStarted) && r && r->windowEnd > 0.0f) ++f.attacksInMode;
    }
  }
}

// A spark instance followed from the frame it was first seen.
struct S_SPARK {
  u32 index = 0, serial = 0;
  u32 firstFrame = 0, lastFrame = 0;
  bool particles = false, ended = false;
  f32 firstMeanDistance = -1.0f, lastMeanDistance = -1.0f;  // -1: no particles seen yet
};
std::vector<S_SPARK> g_sparks;

// The mean distance of the pulled spark's particles from its field's
// centre (emitter space), and the farthest; -1 without particles.
f32 PulledSparkMeanDistance(orgl::CEffectObject* o, f32* farthest) {
  constexpr fx::PulledSparkLayout kLayout;
  f32 sum = 0.0f;
  u32 count = 0;
  talv::testing::ForEachLiveEffectParticle(o, [&](const u8* p) {
    f32 at[3];
    std::memcpy(at, p + kLayout.emitterPosition, sizeof at);
    const f32 dx = at[0] - fx::kFixturePulledSparkCentre[0], dy = at[1] - fx::kFixturePulledSparkCentre[1],
              dz = at[2] - fx::kFixturePulledSparkCentre[2];
    const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
    *farthest = std::max(*farthest, d);
    sum += d;
    ++count;
  });
  return count ? sum / static_cast<f32>(count) : -1.0f;
}
// The victims' places of the hits taken this frame.
std::vector<orgl::S_FLOAT_VECTOR4> g_hitPlaces;

// A world-placed hit effect lies 60 along the hit's direction from the
// victim.
constexpr f32 kSparkReach = 60.5f;

// The effect worker advances the instances: the frame waits for it to be
// idle before reading them.
void NoteTheSparks() {
  CEffectManager* m = CEffectManager::Get();
  CEffectController* c = m ? m->Controller() : nullptr;
  if (!c) return;
  m->WaitForWorkerIdle();
  for (S_SPARK& s : g_sparks) {
    if (s.ended) continue;
    const EffectInstance* i = c->GetSlot(s.index);
    if (!i || !i->inUse || i->serial != s.serial) {
      s.ended = true;
      ++g_run.sparksEnded;
      g_run.sparksPulled += s.firstMeanDistance > 0.0f && s.lastMeanDistance < s.firstMeanDistance;
      continue;
    }
    s.lastFrame = g_run.battleFrames;
    g_run.sparkFramesMax = std::max(g_run.sparkFramesMax, s.lastFrame - s.firstFrame);
    if (orgl::CEffectObject* o = i->Object(); o && !s.particles) {
      u32 used = 0, capacity = 0;
      for (u32 n = 0; n < o->GetContainerCount(); ++n)
        if (orgl::CEffectContainer* k = o->GetContainer(n))
          for (u32 e = 0; e < k->GetEffectCount(); ++e)
            if (orgl::CEffect* effect = k->GetEffect(e)) effect->CountDrawItems(&used, &capacity);
      s.particles = used > 0;
      g_run.sparksWithParticles += s.particles;
    }
    if (orgl::CEffectObject* o = i->Object()) {
      const f32 mean = PulledSparkMeanDistance(o, &g_run.sparkParticleDistanceMax);
      if (mean >= 0.0f) (s.firstMeanDistance < 0.0f ? s.firstMeanDistance : s.lastMeanDistance) = mean;
    }
  }
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* i = c->GetSlot(n);
    if (!i || !i->inUse || !i->record || i->record->effectNumber != fx::kFixturePulledSparkEffect) continue;
    bool known = false;
    for (const S_SPARK& s : g_sparks) known = known || (s.index == n && s.serial == i->serial && !s.ended);
    if (known) continue;
    g_sparks.push_back({n, i->serial, g_run.battleFrames, g_run.battleFrames, false, false});
    ++g_run.sparks;
    const orgl::S_FLOAT_VECTOR4 at{i->world.m[3][0], i->world.m[3][1], i->world.m[3][2], 1.0f};
    for (const orgl::S_FLOAT_VECTOR4& p : g_hitPlaces) {
      const f32 dx = at.x - p.x, dy = at.y - p.y, dz = at.z - p.z;
      if (dx * dx + dy * dy + dz * dz <= kSparkReach * kSparkReach) {
        ++g_run.sparksAtHits;
        break;
      }
    }
  }
  g_run.sparksLive = 0;
  for (const S_SPARK& s : g_sparks) g_run.sparksLive += !s.ended;
  g_hitPlaces.clear();
}

// Player slot `slot`'s force's level: its unit record's growth.
u32 PlayerForceLevel(u32 slot) {
  CCharaGrowth growth;
  static_assert(sizeof(growth) == sizeof(g_BattleGlobals.forceUnitRecords[0].growth));
  std::memcpy(static_cast<void*>(&growth), g_BattleGlobals.forceUnitRecords[slot].growth, sizeof growth);
  return growth.m_level;
}

bool IsLevelUpShot(const CProjectile& p) { return p.shot && p.shot->shotId == fx::kFixtureLevelUpShot; }

// The stage turrets' shots and the characters they hit (the turret road).
struct S_TURRET_HIT {
  const CCharacter* victim = nullptr;
  u8 victimForce = 0, shotForce = 0;
  i32 lifeBefore = 0, lifeAfter = 0;
};
std::vector<S_TURRET_HIT> g_turretHits;
void NoteATurretShotHit(const CCharacter* victim, const CProjectile& source, i32 lifeBefore) {
  if (!source.shot || source.shot->shotId != fx::kFixtureTurretShot || !source.volumeOwner) return;
  g_turretHits.push_back({victim, victim->m_stats.forceIndex, source.volumeGroup, lifeBefore, victim->m_stats.life});
}

void NoteALevelUpShotHit(const CCharacter* victim, const CProjectile& source, i32 lifeBefore) {
  if (!IsLevelUpShot(source) || !g_pBattleWorld) return;
  for (u32 slot = 0; slot < 2; ++slot) {
    const CCharacter* leader = g_pBattleWorld->m_playerCharacters[slot];
    if (!leader || source.volumeOwner != leader) continue;
    S_LEVEL_UP_SHOTS& l = g_run.levelUpShots[slot];
    ++l.hits;
    l.hitOwnSide = l.hitOwnSide || victim->m_stats.forceIndex == leader->m_stats.forceIndex;
    if (l.victimLifeBefore >= 0) return;
    l.victimLifeBefore = lifeBefore;
    l.victimLifeAfter = victim->m_stats.life;
  }
}

// Each frame: the players' forces' levels, and the level-up shots in their
// leaders' lists (a shot is known by its record and its attack serial
// while listed).
void NoteTheLevelUpShots() {
  struct S_SHOT {
    const CProjectile* p;
    u32 serial, frames;
    orgl::S_FLOAT_VECTOR4 first;
    bool seen, sounding, effect;
  };
  static std::vector<S_SHOT> shots[2];
  for (u32 slot = 0; slot < 2; ++slot) {
    S_LEVEL_UP_SHOTS& l = g_run.levelUpShots[slot];
    std::vector<S_SHOT>& listed = shots[slot];
    const CCharacter* leader = g_pBattleWorld ? g_pBattleWorld->m_playerCharacters[slot] : nullptr;
    if (g_run.battleFrames == 1) {
      listed.clear();
      l.levelAtStart = PlayerForceLevel(slot);
    }
    l.levelAtEnd = PlayerForceLevel(slot);
    if (!l.riseFrame && l.levelAtEnd > l.levelAtStart) l.riseFrame = g_run.battleFrames;
    if (leader && leader->m_status.Has(eSTATUS_POWER_UP)) {
      ++l.powerFrames;
      l.powerBuffFrames += (leader->m_figureBuff.buffWord & kCharaBuffPowerUp) ? 1 : 0;
    } else if (l.powerFrames && !l.powerEndFrame) {
      l.powerEndFrame = g_run.battleFrames;
    }
    if (const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(slot) : nullptr;
        r && r->shakeRemaining > 0.0f) {
      if (!l.shakeFrames++) l.shakeFrame = g_run.battleFrames;
      l.shakeType = r->shakeType;
      l.shakeAmplitude = std::max(l.shakeAmplitude, r->shakeAmplitude);
    }
    for (S_SHOT& s : listed) s.seen = false;
    for (const CProjectile* p = leader ? leader->m_projectiles.first : nullptr; p; p = p->listNext) {
      if (!IsLevelUpShot(*p)) continue;
      const orgl::S_FLOAT_VECTOR4 at = p->GetPosition();
      auto known = std::find_if(listed.begin(), listed.end(),
                                [p](const S_SHOT& s) { return s.p == p && s.serial == p->attackSerial; });
      if (known == listed.end()) {
        listed.push_back({p, p->attackSerial, 0, at, true, false, false});
        l.headings.push_back(std::atan2(p->direction.x, p->direction.z));
        if (!l.launched++) {
          l.launchFrame = g_run.battleFrames;
          l.launchDistance = std::hypot(at.x - leader->m_position.x, at.z - leader->m_position.z);
        }
        continue;
      }
      known->seen = true;
      if (!known->sounding && (p->soundPlayed & 1)) known->sounding = true, ++l.sounding;
      if (!known->effect && p->effect.serial && IsEffectAlive(CEffectManager::Get(), p->effect))
        known->effect = true, ++l.withEffect;
      l.framesMax = std::max(l.framesMax, ++known->frames);
      l.flownMax = std::max(l.flownMax, std::hypot(at.x - known->first.x, at.z - known->first.z));
    }
    l.ended += static_cast<u32>(std::count_if(listed.begin(), listed.end(), [](const S_SHOT& s) { return !s.seen; }));
    std::erase_if(listed, [](const S_SHOT& s) { return !s.seen; });
  }
}

void NoteTheFight() {
  if (g_run.battleFrames == 1) {
    g_fighters.clear();
    g_run.sideKillsAtStart[0] = g_BattleGlobals.sideTally[0];
    g_run.sideKillsAtStart[1] = g_BattleGlobals.sideTally[1];
  }
  if (!g_pBattleWorld) return;
  for (u32 i = 0; i < CBattleWorld::kWorkerCount; ++i)
    if (CDeferredCommandWorker* w = g_pBattleWorld->GetWorker(i)) w->WaitIdle();
  const CCharacter* player = PlayerCharacter();
  if (!player) return;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    S_FIGHTER& f = FighterOf(c, player);
    // Each registered hit the victim took since wrote its attack instance
    // into its re-hit ring (the fixture's attacks are refused again for
    // good), in the order of its hit records, which stay.
    const SCharaHits& h = c->m_hits;
    const u32 fresh = std::min<u32>((h.rehitRingIndex - f.ringIndex) % SCharaHits::kRingSize, SCharaHits::kMaxHits);
    f.ringIndex = h.rehitRingIndex;
    for (u32 i = 0; i < fresh; ++i) {
      const CProjectile* source = h.receivedHits[i].source;
      const CCharacter* owner = source ? source->volumeOwner : nullptr;
      if (!owner) continue;
      ++g_run.hitsRegistered;
      g_hitPlaces.push_back(c->m_position);
      if (source->shot) {
        NoteALevelUpShotHit(c, *source, f.lastLife);
        NoteATurretShotHit(c, *source, f.lastLife);
        continue;
      }
      if (owner == player) {
        ++g_run.hitsByPlayer;
        f.hitByPlayer = true;
      } else if (owner->m_stats.forceIndex != player->m_stats.forceIndex) {
        ++g_run.hitsByEnemies;
        if (c == player) g_run.playerHit = true;
      }
    }
    // The first enemy the player hit: its life before the hit and after.
    if (f.hitByPlayer && f.enemy && !g_run.playerVictim) {
      g_run.playerVictim = c;
      g_run.victimLifeBefore = f.lastLife;
    }
    if (g_run.playerVictim == c && c->m_stats.life < f.lastLife) g_run.victimLifeAfter = c->m_stats.life;
    f.lastLife = c->m_stats.life;
    if (c == player) {
      g_run.playerLifeAtStart = f.firstLife;
      g_run.playerLifeAtEnd = c->m_stats.life;
    }
    if ((c->m_stateA & kCharaStateADefeated) && !f.defeated) {
      f.defeated = true;
      ++(f.enemy ? g_run.enemyDefeats : g_run.ownSideDefeats);
      g_run.enemyDefeatsByPlayer += f.enemy && c->m_lastStriker == player ? 1 : 0;
    }
  }
  NoteTheSparks();
  // A defeated character's command takes the defeat (leaving) before it
  // lets the character go.
  for (S_FIGHTER& f : g_fighters) {
    const CAiCommand* command = f.command;
    if (f.defeated && !f.committed && command && command->inUse && command->character == f.character)
      f.committed = command->Has(eACF_LEAVING);
  }
  // The player presses the attack every sixth of a second: its pad (none is
  // plugged in headless) shows the attack button's map bit down for the
  // frame, which the next pre-update reads.
  if (g_swapButtonRows && !g_run.buttonRowsSwapped) {
    g_run.buttonRowsSwapped = true;
    g_run.attackBitBeforeOptions = g_pBattleWorld->m_buttonMaps[0][0];
    g_GameOptions.ResetButtonRow(0);  // each run swaps the default rows
    std::swap(g_GameOptions.m_buttons[0][0], g_GameOptions.m_buttons[0][1]);
    ApplyOptions(g_GameOptions);
    g_run.attackBitAfterOptions = g_pBattleWorld->m_buttonMaps[0][0];
  }
  if (g_fight.on && g_run.battleFrames <= kFightGuardFrames) {
    // The fighting battle's player 1 holds its guard (game button 4) first.
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.held |= g_pBattleWorld->m_buttonMaps[0][4];
    if (g_run.battleFrames == 1) pad.pressed |= g_pBattleWorld->m_buttonMaps[0][4];
  } else if (g_run.battleFrames % 10 == 1 && !AttacksPaused()) {
    const u32 attack = g_swapButtonRows ? kSwappedAttackPadBit : g_pBattleWorld->m_buttonMaps[0][0];
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed |= attack;
    pad.held |= attack;
    ++g_run.playerPresses;
  }
  if (g_fight.on) NoteTheForceCall();
  if (CutInWalk()) {
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.stick[kStickLeftY] = pad.rawStick[kStickLeftY] = 1.0f;
  }
  if (g_fight.on) NoteTheFightingStates(player);
}

// At the end: what the AI, the troops and the officers made of the defeats,
// and whether the defeated are still in the pool.
void NoteTheSkyAndGrass(const CStage* stage) {
  const CStagePlayerView* view = stage ? stage->GetPlayerView(0) : nullptr;
  const CStagePlayerEnvironment* sky = view ? view->GetEnvironment() : nullptr;
  if (const orgl::CCloudParticleObject* particles = sky ? sky->GetCloudParticles() : nullptr) {
    g_run.cloudParticles = particles->GetActiveCount();
    g_run.cloudParticlesShown = particles->GetVisibleCount();
  }
  if (const orgl::CCloudDisplayList* list = sky ? sky->GetCloudList() : nullptr) g_run.cloudQuads = list->GetDrawnQuadCount();
  if (const CStageGrassField* grass = stage ? stage->GetCurrentGrass() : nullptr) {
    g_run.grassBlocks = grass->GetBlockCount();
    g_run.grassLiveBlocks = grass->GetScene() ? grass->GetScene()->GetLiveCount() : 0;
  }
}

void NoteTheDefeats() {
  g_run.sideKillsAtEnd[0] = g_BattleGlobals.sideTally[0];
  g_run.sideKillsAtEnd[1] = g_BattleGlobals.sideTally[1];
  for (const S_FIGHTER& f : g_fighters) {
    if (!f.defeated) continue;
    g_run.defeatsCommitted += f.committed ? 1 : 0;
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext)
      g_run.defeatedStillActive += c == f.character && c->m_ordinal == f.ordinal ? 1 : 0;
    const CTroop* troop = f.troop;
    if (!troop) continue;
    // A member is one fewer; a fallen leader marks its troop, and an
    // officer's own troop's fallen leader the officer.
    g_run.defeatsCountedByTroops += f.leader ? troop->Has(eTF_LEADER_FELL) : troop->memberCount < f.troopMembers;
    if (f.leader && troop->Has(eTF_LEADER) && troop->officer) {
      ++g_run.officerLeadersDefeated;
      g_run.officersDefeated += troop->officer->Has(eOS_DEFEATED) ? 1 : 0;
    }
  }
}

void NoteTheAttackSounds() {
  const CCharacter* player = PlayerCharacter();
  if (!player || !g_pSeManager) return;
  S_ATTACK_SOUNDS& a = g_run.attackSounds;
  const ActionRecord* action = player->m_action.CurrentAction();
  const bool attacking = action && action->id == fx::kFixtureAttackAction;
  u32 swingsPlaying = 0;
  for (u32 i = 0; i < CSeManager::kRecordCount; ++i) {
    const S_SE_RECORD& r = g_pSeManager->GetRecord(i);
    if (!r.handle) continue;
    if (r.id == fx::kFixtureAttackSwingSound) {
      const bool playing = g_pSeManager->IsPlaying(r.handle);
      a.swingPlaying += playing ? 1 : 0;
      swingsPlaying += playing ? 1 : 0;
      if (FirstSeen(&a.swingHandles, r.handle)) {
        a.swingLevel = r.volume;
        if (attacking && a.swingTime < 0.0f) a.swingTime = player->m_motionTime;
        a.swingFrames.emplace_back(g_run.battleFrames, g_run.battleFrames);
      }
      const size_t n = std::find(a.swingHandles.begin(), a.swingHandles.end(), r.handle) - a.swingHandles.begin();
      if (playing) a.swingFrames[n].second = g_run.battleFrames;
    } else if (r.id == fx::kFixtureAttackShoutSound && FirstSeen(&a.shoutHandles, r.handle) && attacking &&
               a.shoutTime < 0.0f) {
      a.shoutTime = player->m_motionTime;
    }
  }
  a.swingOverlapFrames += swingsPlaying > 1 ? 1 : 0;
  const CCharaVoiceList* voices = player->m_voiceRecord;
  if (!voices) return;
  bool listed = false;
  for (i32 i = 0; i < voices->count; ++i) {
    const CCharaVoiceList::Entry& e = voices->entries[i];
    if (e.id != fx::kFixtureAttackShoutSound) continue;
    listed = true;
    a.shoutOnEmitter = a.shoutOnEmitter || (e.emitter && e.emitter->id == fx::kFixtureAttackShoutSound);
  }
  if (!listed && a.shoutListedFrames > 0) a.shoutLeftTheList = true;
  a.shoutListedFrames += listed ? 1 : 0;
}

// The effect worker advances the instances: read them once it is idle.
void NoteTheAttackEffect() {
  const CCharacter* player = PlayerCharacter();
  CEffectManager* m = CEffectManager::Get();
  CEffectController* controller = m ? m->Controller() : nullptr;
  if (!player || !controller) return;
  m->WaitForWorkerIdle();
  S_ATTACK_EFFECT& a = g_run.attackEffect;
  const ActionRecord* action = player->m_action.CurrentAction();
  const bool attacking = action && action->id == fx::kFixtureAttackAction;
  const f32 time = player->m_motionTime;
  const CCharaActionEffects& effects = player->m_actionEffects;
  auto key = [](EffectHandle h) { return u64{h.serial} << 32 | h.index; };
  auto seen = [](const std::vector<u64>& keys, u64 k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EffectHandle held = kInvalidEffectHandle;
  for (const ActionEffectSlot& slot : effects.slots)
    if (slot.key == fx::kFixtureAttackEffectKey) held = slot.main;
  if (const EffectInstance* i = controller->GetValidInstance(held)) {
    ++a.heldFrames;
    if (!seen(a.started, key(held))) {
      a.started.push_back(key(held));
      if (attacking) a.earliestStart = std::min(a.earliestStart, time), a.latestStart = std::max(a.latestStart, time);
    }
    if (!attacking || time * 60.0f < fx::kFixtureAttackEffectStart - 0.01f ||
        time * 60.0f > fx::kFixtureAttackEffectEnd + 1.01f)
      ++a.outsideWindow;
    // The joint matrices are two buffers the pose step swaps: the effect
    // keeps joint 0 of the one its start frame took.
    const CCharaModelSet* set = player->GetModel();
    const bool onRoot = i->matrixSource && set &&
                        (i->matrixSource == set->poseView.jointMatrices ||
                         i->matrixSource == set->poseView.previousJointMatrices);
    a.followFrames += onRoot ? 1 : 0;
    // The record's scale on the diagonal, its lift in the translation.
    const orgl::S_FLOAT_MATRIX44& l = i->local;
    const bool posed = std::fabs(l.m[0][0] - fx::kFixtureAttackEffectScale) < 1e-4f &&
                       std::fabs(l.m[1][1] - fx::kFixtureAttackEffectScale) < 1e-4f &&
                       std::fabs(l.m[2][2] - fx::kFixtureAttackEffectScale) < 1e-4f &&
                       std::fabs(l.m[3][1] - fx::kFixtureAttackEffectLift) < 1e-3f && std::fabs(l.m[3][0]) < 1e-4f &&
                       std::fabs(l.m[3][2]) < 1e-4f;
    a.posedFrames += posed ? 1 : 0;
  }
  for (EffectHandle h : effects.fading) {
    if (!seen(a.started, key(h)) || key(h) == key(held) || seen(a.fading, key(h))) continue;
    a.fading.push_back(key(h));
    const EffectInstance* i = controller->GetValidInstance(h);
    const bool late = !attacking || time * 60.0f >= fx::kFixtureAttackEffectEnd - 0.01f;
    a.fadedWithTime += i && late && (i->stateFlags & kEffectStateFading) &&
                               std::fabs(i->fadeTime - fx::kFixtureAttackEffectFadeFrames / 60.0f) < 1e-5f
                           ? 1
                           : 0;
  }
  a.gone = 0;
  for (u64 k : a.fading)
    a.gone += controller->GetValidInstance({static_cast<u32>(k >> 32), static_cast<u32>(k)}) ? 0 : 1;
}

// The run's blend as the characters' poses show it: the lean joint's z,
// which the stand leaves at rest (0) and the run's motion holds at
// kFixtureRunLean. Each blending frame takes the run's pose at the blend
// weight over the pose the frame before left.
struct S_BLEND_SEEN {
  const CCharacter* character = nullptr;
  f32 lean = 0.0f;  // the pose the frame before left
  bool blending = false;
};
struct S_RUN_BLEND {
  std::vector<S_BLEND_SEEN> seen;
  u32 blendFrames = 0, firstBlendFrames = 0;
  u32 standFrames = 0, runFrames = 0;  // frames with the stand's and the run's own pose
  f32 worstMix = 0.0f;                 // largest |lean - (w run + (1 - w) before)|
  f32 firstWeightWorst = 0.0f;         // largest |w - step / blend time| on a blend's first frame
  bool weightsInside = true;           // 0 < w < 1 and the lean between before and the run's
  f32 standWorst = 0.0f, runWorst = 0.0f;
};
S_RUN_BLEND g_runBlend;
// The stretch of running frames whose step jobs the road looks at
// (NoteTheStepJobs), and the form it gives the world there.
constexpr u32 kStepJobsFrom = 150, kStepJobsFrames = 30;
std::optional<CBattleWorld::EWorkerForm> g_stepJobForm;
// A character moved between the deferred path, whose pose follows a frame
// later, and a step job poses twice in the frame it enters the jobs and not
// at all in the frame it leaves them: no blend is looked at in those.
bool StepPathSwitchFrame() {
  return g_stepJobForm &&
         (g_run.battleFrames == kStepJobsFrom + 1 || g_run.battleFrames == kStepJobsFrom + kStepJobsFrames + 1);
}
void NoteTheRunBlend(const CCharacter& c) {
  const CCharaModelSet* set = c.GetModel();
  const SPoseBuffer* pose = set ? set->poseRecord : nullptr;
  if (!pose || !pose->stored || set->poseView.jointCount <= fx::kFixtureLeanJoint) return;
  auto it = std::find_if(g_runBlend.seen.begin(), g_runBlend.seen.end(),
                         [&](const S_BLEND_SEEN& s) { return s.character == &c; });
  if (it == g_runBlend.seen.end()) it = g_runBlend.seen.insert(g_runBlend.seen.end(), S_BLEND_SEEN{&c});
  const f32 lean = pose->stored[fx::kFixtureLeanJoint].position[2];
  const MotionChannel& ch = set->channels[0];
  const ActionRecord* action = c.m_action.CurrentAction();
  const bool running = action && (action->id == fx::kFixtureRunAction || action->id == 900 + fx::kFixtureRunAction);
  const bool blending = running && IsMotionUsable(ch.motionIn) && !ch.motion;
  if (StepPathSwitchFrame()) {
  } else if (blending) {
    const f32 w = ch.blendWeight, before = it->lean;
    ++g_runBlend.blendFrames;
    g_runBlend.worstMix = std::max(g_runBlend.worstMix, std::fabs(lean - (w * fx::kFixtureRunLean + (1.0f - w) * before)));
    g_runBlend.weightsInside = g_runBlend.weightsInside && w > 0.0f && w < 1.0f && lean >= before &&
                               lean <= fx::kFixtureRunLean;
    if (!it->blending && before == 0.0f) {
      // Out of the stand: the first step's share of the blend time.
      ++g_runBlend.firstBlendFrames;
      g_runBlend.firstWeightWorst =
          std::max(g_runBlend.firstWeightWorst, std::fabs(w - ch.blendElapsed / fx::kFixtureRunBlendSeconds));
    }
  } else if (running && IsMotionUsable(ch.motion) && !ch.motionIn) {
    ++g_runBlend.runFrames;
    g_runBlend.runWorst = std::max(g_runBlend.runWorst, std::fabs(lean - fx::kFixtureRunLean));
  } else if (action && (action->id == fx::kFixtureStandAction || action->id == 900 + fx::kFixtureStandAction) &&
             !ch.motionIn) {
    ++g_runBlend.standFrames;
    g_runBlend.standWorst = std::max(g_runBlend.standWorst, std::fabs(lean));
  }
  it->lean = lean;
  it->blending = blending;
}

void NoteCharacterActions() {
  if (g_run.battleFrames == 1) g_firstSeen.clear(), g_runBlend = {};
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    const bool seen = std::any_of(g_firstSeen.begin(), g_firstSeen.end(),
                                  [c](const S_FIRST_SEEN& s) { return s.character == c; });
    if (!seen) g_firstSeen.push_back({c, c->m_position.x, c->m_position.z});
    const ActionRecord* action = c->m_action.CurrentAction();
    const u32 id = !action ? 0xFFFFu : action->id < 900 ? action->id : action->id < 1000 ? action->id - 900u : 0xFFFFu;
    g_run.runFrames += id == fx::kFixtureRunAction ? 1 : 0;
    g_run.attackFrames += id == fx::kFixtureAttackAction ? 1 : 0;
    NoteTheRunBlend(*c);
  }
}

// Each command's character as the last frame saw it (its pool record and
// ordinal: a freed record is taken again by a later spawn under a new one).
struct S_COMMAND_SEEN {
  const CCharacter* character = nullptr;
  u32 ordinal = 0;
  u32 frame = 0;  // the frame its command let it go
};
std::vector<S_COMMAND_SEEN> g_commandsSeen, g_released;

// A character its command let go leaves the pool when the next frame
// begins (checked two frames on), and no character in the pool points at
// a command that is free or holds another character.
void NoteAiReleases() {
  const CAiCommandTable* table = g_pAiCommandTable;
  if (g_run.battleFrames == 1) {
    g_commandsSeen.assign(kAiCommandCount, {});
    g_released.clear();
  }
  if (!table) return;
  for (u32 i = 0; i < kAiCommandCount; ++i) {
    const CAiCommand& command = table->commands[i];
    const CCharacter* now = command.inUse ? command.character : nullptr;
    S_COMMAND_SEEN& seen = g_commandsSeen[i];
    if (seen.character && (now != seen.character || now->m_ordinal != seen.ordinal)) {
      g_released.push_back({seen.character, seen.ordinal, g_run.battleFrames});
      ++g_run.aiReleases;
    }
    seen = {now, now ? now->m_ordinal : 0, 0};
  }
  for (const S_COMMAND_SEEN& r : g_released) {
    if (g_run.battleFrames < r.frame + 2) continue;
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext)
      g_run.releasedStillActive += c == r.character && c->m_ordinal == r.ordinal ? 1 : 0;
  }
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    const CAiCommand* command = c->m_stats.aiCommand;
    g_run.staleCommandPointers += command && (!command->inUse || command->character != c) ? 1 : 0;
  }
}

void NoteCharactersAtTheEnd() {
  for (const S_FIRST_SEEN& s : g_firstSeen) {
    bool active = false;
    for (const CCharacter* c = ActiveHead(); c && !active; c = c->m_poolNext) active = c == s.character;
    if (!active) continue;
    const f32 dx = s.character->m_position.x - s.x, dz = s.character->m_position.z - s.z;
    g_run.charactersMoved += dx * dx + dz * dz >= 100.0f * 100.0f ? 1 : 0;
  }
}

// The joint-distance factor of the fixture body's record: the hip's
// distance from the root within the record's near and far distances, 1 at
// near, falling to 0 at far.
f32 ExpectedHipReachFactor() {
  const f32 length = std::hypot(fx::kFixtureHipSide, fx::kFixtureHipHeight);
  return (fx::kFixtureHipReachFar - length) / (fx::kFixtureHipReachFar - fx::kFixtureHipReachNear);
}

// The factor the worker wrote into the joint-distance block of the set's
// part with a joint-distance table (model 0's body); -1 without one.
f32 HipReachFactorOf(const CCharaModelSet& set) {
  for (u32 i = 0; i < set.partCount && i < CCharaModelSet::kMaxParts; ++i) {
    const CGameCharaModel* m = set.parts[i];
    const orgl::S_MODEL_EXTRA_TABLE* extra = m && m->modelData ? m->modelData->GetExtra() : nullptr;
    if (extra && extra->count == 1 && m->distanceOutput) return m->distanceOutput[0].x;
  }
  return -1.0f;
}

// The items of view 0's main and final lists that run the figure layer.
u32 FigureLayerDraws() {
  const CViewPassBlock* block = g_pRenderer ? g_pRenderer->GetViewBlock(0) : nullptr;
  u32 draws = 0;
  for (const u32 list : {eLIST_MAIN, eLIST_FINAL})
    for (const CDrawCallbackList::S_NODE* n = block ? block->lists[list].First() : nullptr; n; n = n->next) {
      const auto* item = dynamic_cast<const CSceneDrawItem*>(n->item);
      draws += item && item->function == &CallFigureLayerDraw && item->argument == reinterpret_cast<u64>(&g_FigureLayer);
    }
  return draws;
}

// A skeleton whose rest pose is not a pose (the model file's bone records)
// skins the body to infinity: nothing of it reaches the picture.
// The player's weapon (its first attachment): its root joint at two frames
// a quarter of a second apart, late in the run.
void NoteThePlayersWeapon() {
  const CCharacter* player = g_pBattleWorld ? g_pBattleWorld->m_playerCharacters[0] : nullptr;
  const CVisualObject* weapon = player ? player->m_attachments.objects : nullptr;
  const CCharaModelSet* set = weapon ? weapon->modelSet : nullptr;
  if (!set || !set->poseView.jointMatrices || !set->poseView.jointCount) return;
  const u32 frames[2] = {g_runningFrames - 30, g_runningFrames - 15};
  for (u32 i = 0; i < 2; ++i) {
    if (g_run.battleFrames != frames[i]) continue;
    g_run.weaponSeen[i] = true;
    g_run.weaponRoot[i] = set->poseView.jointMatrices[0];
  }
  const SCharaMotion* motion = set->channels[0].motion;
  g_run.weaponOnItsMotion = g_run.weaponOnItsMotion || (IsMotionUsable(motion) && set->channels[0].endFrame > 0.9f);
}

bool PoseIsFinite(const CCharaModelSet& set) {
  if (!set.poseView.jointMatrices || !set.poseView.jointCount) return false;
  for (u32 j = 0; j < set.poseView.jointCount; ++j)
    for (const auto& row : set.poseView.jointMatrices[j].m)
      for (const f32 v : row)
        if (!std::isfinite(v) || std::fabs(v) > 1.0e7f) return false;
  return true;
}

bool HudRunning(const CBattleMain* main) {
  return main && main->m_battleHud && g_HudServices.units && g_HudServices.speakers && g_pHudWorldIconSource;
}

// FNV-1a over what the suspend record keeps of the tables: each officer in
// use (index, person, side, KO count), each troop in use (index, officer,
// person, side, force) and the forces' leaders.
u64 TablesHash(u32* officers = nullptr, u32* troops = nullptr) {
  CHash h;
  u32 officerCount = 0, troopCount = 0;
  if (g_pOfficerTable) {
    for (u32 i = 0; i < kOfficerCount; ++i) {
      const COfficer* o = g_pOfficerTable->Get(i);
      if (!o->IsInUse()) continue;
      ++officerCount;
      h.Add(i);
      h.Add(o->person);
      h.Add(o->side);
      h.Add(o->koCount);
    }
  }
  if (g_pTroopTable) {
    for (u32 i = 0; i < kTroopCount; ++i) {
      const CTroop* t = g_pTroopTable->Get(i);
      if (!(t->flags & eTF_IN_USE)) continue;
      ++troopCount;
      h.Add(i);
      h.Add(g_pOfficerTable ? g_pOfficerTable->IndexOf(t->officer) : 0u);
      h.Add(t->person);
      h.Add(t->side);
      h.Add(t->force);
    }
  }
  if (g_pForceTable && g_pOfficerTable)
    for (const CForce& f : g_pForceTable->forces) h.Add(f.leader ? g_pOfficerTable->IndexOf(f.leader) : kOfficerCount);
  if (officers) *officers = officerCount;
  if (troops) *troops = troopCount;
  return h.value;
}

// The dispatcher (54) has brought the campaign to the folder's story step
// and had its scenes played (53) before any battle: a step left to come, or
// its pending scenes, would end the battle at its first story-step check.
void StandAtTheStoryStep() {
  g_ProgressData.m_chapter = fx::kFixtureStoryStep;
  g_ProgressData.m_chapterFlags &= static_cast<u8>(~kStoryScenesPending);
}

// The fixture event battle (game mode 1) entered directly: its set-up
// through the campaign's battle host, then the change into 14 (p1 1: no save
// screen before the battle).
// With `resume` the battle side is prepared as before and then resumed from
// the suspend record, as the campaign load does for a saved suspended battle.
void EnterFixtureBattle(bool resume = false) {
  IBattleHost* battle = g_CampaignServices.battle;
  ASSERT_NE(battle, nullptr);
  StandAtTheStoryStep();
  u8 setting = 1;
  ASSERT_TRUE(battle->SetupBattle(g_battleScenario, g_twoPlayers ? 2 : 1, &setting, fx::kFixtureBattleChara,
                                  g_twoPlayers || g_partnerAlone ? kSecondPlayerChara : kBattleCharaNone, g_gameMode, 0,
                                  g_startPeriod));
  if (resume) {
    ASSERT_NE(g_FlowServices.battleData, nullptr);
    g_FlowServices.battleData->PrepareBattleResume(g_BattleSuspendData.m_gameMode);
    g_resume.resumeRead = g_BattleGlobals.resumeFromSuspend != 0;
    g_resume.resumed = true;
  }
  ChangeFlowState(kPreBattle, 1, 0, 0, 0);
  g_run.entered = true;
}

// The resumed battle: its first running frame notes the tables, the music
// is heard over kCaptureFrames from kResumeHearFrame, and after
// kResumeFrames a kind-1 request leaves.
constexpr u32 kResumeTrack = 56, kResumeTrackVariant = 2;
constexpr u32 kResumeMusicFrame = 10;  // of the first battle: the music action
// A switch of track waits for the playing one's 500 ms fade-out (30 frames)
// and the new track's first section; the mix is heard well after it.
constexpr u32 kCaptureFrames = 20;
constexpr u32 kResumeHearFrame = 55;
constexpr u32 kResumeFrames = kResumeHearFrame + kCaptureFrames + 5;

// The mixed output captured from `from` to `to` (frames of the caller),
// its RMS level and sample count.
struct S_MIX_CAPTURE {
  f32 rms = 0.0f;
  u32 samples = 0;
};
void StartMixCapture() {
  const ProgramAudioEngine engine;
  if (engine.Get()) (void)plat::test::StartAudioCapture(engine.Get());
}
// The mixer runs on the device's clock and the frames on the manual one, so
// a busy machine can end the frames' window after a few passes, or while a
// starved stream still fills: the capture also spans kHeardPasses passes.
constexpr u32 kHeardPasses = 12;
S_MIX_CAPTURE TakeMixCapture() {
  S_MIX_CAPTURE out;
  const ProgramAudioEngine engine;
  if (!engine.Get()) return out;
  (void)plat::test::RunAudioPasses(engine.Get(), kHeardPasses);
  const std::vector<f32> samples = plat::test::TakeAudioCapture(engine.Get());
  f64 sum = 0.0;
  for (f32 v : samples) sum += static_cast<f64>(v) * v;
  out.samples = static_cast<u32>(samples.size());
  out.rms = samples.empty() ? 0.0f : static_cast<f32>(std::sqrt(sum / static_cast<f64>(samples.size())));
  return out;
}

// The mix heard over kCaptureFrames from kResumeHearFrame (of either
// battle), and the track playing at its start.
void HearTheMusic(u32 frame, i32* playing, f32* rms) {
  if (frame == kResumeHearFrame) {
    *playing = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1;
    StartMixCapture();
  } else if (frame == kResumeHearFrame + kCaptureFrames) {
    *rms = TakeMixCapture().rms;
  }
}

// The running battle's event system, whichever kind its game mode makes.
IEventSystem* RunningEventSystem() {
  if (IEventSystem* battle = GetBattleEventSystem()) return battle;
  return GetScenarioEventSystem();
}
u32 FiredEvents() {
  if (const CBattleEventSystem* battle = GetBattleEventSystem()) return battle->FiredCount();
  const CScenarioEventSystem* story = GetScenarioEventSystem();
  return story ? story->FiredCount() : 0;
}
std::vector<u32> EventStates() {
  std::vector<u32> states;
  IEventSystem* system = RunningEventSystem();
  for (u32 i = 0; system && i < system->GetEventSetCount(); ++i)
    if (const CBattleEventSet* set = system->GetEventSet(i)) states.insert(states.end(), set->states.begin(), set->states.end());
  return states;
}
std::vector<std::pair<u32, std::string>> HudObjectives() {
  std::vector<std::pair<u32, std::string>> lines;
  const CBattleHud* hud = GetBattleHud();
  for (u32 i = 0; hud && i < CHudMissionPanel::kMissions; ++i)
    if (hud->missionPanel.entries[i].name[0]) lines.emplace_back(i, hud->missionPanel.entries[i].name);
  return lines;
}

void ResumedBattleFrame() {
  if (g_resume.resumedFrames == 0) g_resume.requestedAtResume = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
  HearTheMusic(g_resume.resumedFrames, &g_resume.playingAtResume, &g_resume.rmsAfterResume);
  if (++g_resume.resumedFrames == 1) {
    const CBattleSession* session = CBattleSession::Current();
    g_resume.sessionSerialAtResume = session ? session->Serial() : 0;
    g_resume.tablesAtResume = TablesHash();
    g_resume.elapsedAtResume = g_BattleGlobals.elapsed;
    g_resume.sideGaugeAtResume = g_BattleGlobals.sideGauge[1];
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_resume.playerCharacterAtResume = player && player->character;
    g_resume.comboAtResume = g_pBattleWorld ? g_pBattleWorld->m_comboCount : 0;
    g_resume.stageWordAtResume = g_pBattleMain && g_pBattleMain->m_stage ? g_pBattleMain->m_stage->m_keptWord : 0;
    g_resume.eventStatesAtResume = EventStates();
    g_resume.objectivesAtResume = HudObjectives();
    g_resume.firedAtResume = FiredEvents();
    g_resume.snapshotHeldAtResume = g_BattleGlobals.snapshotHeld != 0;
  }
  if (g_resume.resumedFrames == kResumeFrames) {
    g_resume.bestComboAtResume = g_pForceTable ? g_pForceTable->counterWord : 0;
    S_SEQUENCE_REQUEST request{};
    request.type = 1;
    ASSERT_TRUE(RequestSequence(request));
  }
}

// The war map's road: on the title the battle-entry driver (50) is entered
// in its sequence phase and pushes the battle-entry sequence (51). With
// `g_warMapClose` the window closes after that many frames on 51.
bool g_viaWarMap = false;
u32 g_warMapClose = 0;
u32 g_warMapFrames = 0;
bool g_warMapNoHost = false;  // the build without the war map's host
// The war map's picture groups were ready on 51 (map icons, common
// pictures, the goal list's banner, found by the banner's look-up).
bool g_warMapPictures = false;
// The war map was loaded from the folder's files and drew its frames on 51.
bool g_warMapDrawn = false;
// The war map scene's shader sets as the frames left them: shaders made
// (of kMapSceneShaderCount); the two waters on their second technique with
// the map's amplitude, their depths' range ((-1/d, 1, -d, d) of the map's
// depth d down to 0) and, for the stream, its own wave vector.
struct S_MAP_WATER {
  u32 shaders = 0;
  u32 watersSet = 0;
  std::string wrong;  // the first water value that was not
};
S_MAP_WATER g_mapWater;

// The renderer's slots loaded with an option mask: each file's two option
// blocks (words 0 and the mask) start on the first; a slot with a mask
// chose the block of its mask, one without it (26, on 58's file) kept the
// first. Slots checked, and what was wrong.
struct S_MAP_OPTION_SLOTS {
  u32 checked = 0;
  u32 shadowSlots = 0;  // shadow-map shaders of slots 31 and 64 on the map's mapper
  std::string wrong;
};
S_MAP_OPTION_SLOTS g_mapOptionSlots;

void NoteMapOptionSlots(const CMapRenderer* map) {
  g_mapOptionSlots = {};
  if (!map) return;
  struct SSlot {
    u32 slot, mask;
  };
  // The line casters' slot ends each shadow pass back on option word 0.
  std::vector<SSlot> slots = {{34, 256}, {56, 256}, {26, 0}, {31, 0}, {64, 2064}};
  for (const fx::WarMapOptionSlot& s : fx::kWarMapOptionSlots) slots.push_back({s.slot, s.mask});
  for (const SSlot& s : slots) {
    const orgl::CShader* shader = map->GetShader(s.slot);
    const std::string at = " slot " + std::to_string(s.slot);
    if (!shader) {
      g_mapOptionSlots.wrong += at + " not loaded";
      continue;
    }
    ++g_mapOptionSlots.checked;
    if (const auto* casters = dynamic_cast<const orgl::CShadowMapShader*>(shader))
      g_mapOptionSlots.shadowSlots += casters->m_shadowMapper == map->GetShadowMapper() && casters->m_shadowMapper ? 1 : 0;
    if (shader->m_indices[orgl::CShader::eSB_OPTIONS] != (s.mask ? 1u : 0u) || shader->m_options != s.mask)
      g_mapOptionSlots.wrong += at + " on block " + std::to_string(shader->m_indices[orgl::CShader::eSB_OPTIONS]) +
                                " word " + std::to_string(shader->m_options);
  }
}

const f32* OwnFloats(const orgl::CShader* shader, const char* name);

void NoteMapWater(const CMapRenderer* map) {
  const IMapRendererScene* scene = map ? map->GetSceneTask() : nullptr;
  if (!scene) return;
  g_mapWater = {};
  for (u32 i = 0; i < kMapSceneShaderCount; ++i) {
    g_mapWater.shaders += scene->GetSceneShader(i) ? 1 : 0;
    if (!scene->GetSceneShader(i)) g_mapWater.wrong += " no shader " + std::to_string(i);
  }
  for (u32 index : {kMapShaderCalmWater, kMapShaderStreamWater}) {
    auto* water = static_cast<orgl::CWaterShaderBase*>(scene->GetSceneShader(index));
    if (!water) continue;
    const f32 depth = index == kMapShaderCalmWater ? kMapCalmWaterDepth : kMapStreamWaterDepth;
    const f32 range[4] = {-1.0f / depth, 1.0f, -depth, depth};
    const f32* held = water->m_depthRange ? water->m_depthRange->Slot(0).value.floats : nullptr;
    const f32* amplitude = OwnFloats(water, "wtAmp");
    static constexpr f32 kWave[4] = {0.4f, 0.4f, -0.07f, -0.13f};
    const f32* speed = OwnFloats(water, "swSpd");
    std::string wrong;
    if (water->m_indices[orgl::CShader::eSB_TECHNIQUE] != 1) wrong += " technique";
    if (!amplitude || amplitude[0] != kMapWaterAmplitude) wrong += " wtAmp";
    if (!held || !std::equal(held, held + 4, range)) wrong += " wtDRange";
    if (index == kMapShaderStreamWater && (!speed || !std::equal(speed, speed + 4, kWave))) wrong += " swSpd";
    g_mapWater.watersSet += wrong.empty() ? 1 : 0;
    g_mapWater.wrong += wrong;
  }
}

// The war map's shadow fit as its worker left it: the sun of the folder's
// presets fitted over the ground the draw camera sees. The map draws no
// casters, so the fit encloses the receivers: every sampled ground point
// inside the camera's view lies inside the light's clip box, and the light
// looks along the sun.
struct S_MAP_SHADOW_FIT {
  bool fitted = false;      // the worker's answer came back with receivers and was applied
  u32 casters = ~0u;        // casters the worker took
  u32 groundInView = 0;     // sampled ground points inside the camera's view
  u32 groundInLight = 0;    // of those, inside the light's clip box
  f32 spanX = 0.0f;         // their spread across the light's clip x
  f32 sunAcross = 1.0f;     // |x| + |y| of the sun direction through the light's matrix
  bool sunHeld = false;     // the mapper's light is the presets' sun, normalised
  // The map's two receivers read the mapper's constants (below).
  bool softShadows = false, lightSize = false;
};
S_MAP_SHADOW_FIT g_mapShadowFit;

// The map's receivers, through the scene's shadow link, as the last drawn
// frame left the scene constants: the soft-shadow receiver reads the
// mapper's light planes, its two filter rows through the map's shadow
// texture matrix T and the light plane (the light direction through T's
// inverse, with the direction's w term), the light direction through T as
// its "jitter" and the mapper's soft-shadow loop count; the light-size
// receiver reads the mapper's light-depth parameters and a light size of
// the filter radius x 0.003.
void NoteMapShadowReceivers(const orgl::CShadowMapper& mapper) {
  static_assert(fx::kWarMapShadowReceivers[0][1] == 8 && fx::kWarMapShadowReceivers[1][1] == 9);
  const orgl::CShaderStateManager* manager = orgl::CShaderStateManager::Peek();
  const orgl::CShaderParameterTable* scene = manager ? manager->GetTable(orgl::eST_SCENE) : nullptr;
  if (!scene) return;
  orgl::S_FLOAT_MATRIX44 t, inverse;
  orgl::BuildTextureProjectionMatrix(&t, &mapper.m_lightViewProjection);
  MatrixInverse(&inverse, nullptr, &t);
  orgl::S_FLOAT_VECTOR4 a, b, jitter;
  Vec4Transform(&a, &t, &mapper.m_filterAxisA);
  Vec4Transform(&b, &t, &mapper.m_filterAxisB);
  const orgl::S_FLOAT_VECTOR4& d = mapper.m_lightDirection;
  Vec4Transform(&jitter, &t, &d);
  f32 plane[4];
  for (u32 k = 0; k < 4; ++k)
    plane[k] = inverse.m[k][0] * d.x + inverse.m[k][1] * d.y + inverse.m[k][2] * d.z + inverse.m[k][3] * d.w;
  plane[3] = mapper.m_directionW;
  const auto near = [](const f32* got, const f32 (&w)[4]) {
    for (u32 k = 0; k < 4; ++k)
      if (!(std::fabs(got[k] - w[k]) <= 1e-5f * std::max(1.0f, std::fabs(w[k])))) return false;
    return true;
  };
  const auto row = [](const orgl::S_FLOAT_VECTOR4& v) { return std::array<f32, 4>{v.x, v.y, v.z, v.w}; };
  const orgl::S_SHADER_PARAM& planes = scene->Slot(orgl::eSS_LIGHT_PLANE);
  const orgl::S_FLOAT_VECTOR4* rows = mapper.m_filterVectors;
  const f32 expectA[4] = {a.x, a.y, a.z, a.w};
  const f32 expectB[4] = {b.x, b.y, b.z, b.w};
  const f32 expectJitter[4] = {jitter.x, jitter.y, jitter.z, jitter.w};
  g_mapShadowFit.softShadows = planes.valueState == orgl::eSVS_STORAGE && planes.value.storage == rows &&
                               near(row(rows[0]).data(), expectA) && near(row(rows[1]).data(), expectB) &&
                               near(row(rows[2]).data(), plane) &&
                               near(scene->Slot(orgl::eSS_JITTER).value.floats, expectJitter) &&
                               scene->Slot(orgl::eSS_SOFT_SHADOW_LOOP).value.words[0] == mapper.m_softShadowLoop;
  const orgl::S_SHADER_PARAM& depths = scene->Slot(orgl::eSS_S2LZ);
  g_mapShadowFit.lightSize = depths.valueState == orgl::eSVS_STORAGE && depths.value.storage == mapper.m_depthParameters &&
                             scene->Slot(orgl::eSS_LIGHT_SIZE).value.floats[0] == mapper.m_filterRadius * 0.003f;
}

void NoteMapShadowFit(const CMapRenderer* map) {
  g_mapShadowFit = {};
  const IMapRendererScene* scene = map ? map->GetSceneTask() : nullptr;
  const orgl::CShadowMapper* mapper = map ? map->GetShadowMapper() : nullptr;
  const orgl::CShadowMapChannelResult* result = map ? map->GetShadowChannel() : nullptr;
  const CMapBlockGrid* grid = scene ? scene->GetGrid0() : nullptr;
  if (!mapper || !result || !grid || grid->blocks.empty()) return;
  g_mapShadowFit.fitted = result->m_fit.words[orgl::kShadowFitWordReceivers] == 1 &&
                          result->m_fit.words[orgl::kShadowFitWordMode] == orgl::kShadowModeDirectional &&
                          mapper->m_view.mode == orgl::kShadowModeDirectional;
  g_mapShadowFit.casters = result->m_fit.casterCount;
  const f32* sun = fx::kWarMapSun;
  const f32 length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  const orgl::S_FLOAT_VECTOR4& light = mapper->m_view.light[0];
  g_mapShadowFit.sunHeld = std::fabs(light.x - sun[0] / length) < 1e-5f &&
                           std::fabs(light.y - sun[1] / length) < 1e-5f &&
                           std::fabs(light.z - sun[2] / length) < 1e-5f && light.w == 0.0f;
  const orgl::S_FLOAT_MATRIX44& lvp = mapper->m_lightViewProjection;
  orgl::S_FLOAT_VECTOR4 across;
  const orgl::S_FLOAT_VECTOR4 direction{sun[0] / length, sun[1] / length, sun[2] / length, 0.0f};
  Vec4Transform(&across, &lvp, &direction);
  g_mapShadowFit.sunAcross = std::fabs(across.x) + std::fabs(across.y);

  // Ground points in view: rays through a grid of the screen, from the
  // near face to the far face of the camera's frustum, meet the ground's
  // heights.
  const orgl::S_CAMERA& camera = map->GetDrawCamera();
  orgl::S_FLOAT_MATRIX44 viewProjection, clipToWorld;
  Mat44Multiply(&viewProjection, &camera.view, &camera.projection);
  if (!MatrixInverseIfRegular(&clipToWorld, &viewProjection)) return;
  const auto unproject = [&](f32 x, f32 y, f32 z) {
    const orgl::S_FLOAT_VECTOR4 c{x, y, z, 1.0f};
    orgl::S_FLOAT_VECTOR4 p;
    Vec4Transform(&p, &clipToWorld, &c);
    return orgl::S_FLOAT_VECTOR4{p.x / p.w, p.y / p.w, p.z / p.w, 1.0f};
  };
  f32 low = HUGE_VALF, high = -HUGE_VALF;
  for (const SMapBlockBounds& b : grid->blocks) low = std::min(low, b.minHeight), high = std::max(high, b.maxHeight);
  // The light's map may be snapped by a texel or so; the samples keep clear
  // of the frustum's faces.
  constexpr f32 kLightSlack = 0.01f, kScreen = 0.9f;
  constexpr u32 kSteps = 24;
  f32 minX = HUGE_VALF, maxX = -HUGE_VALF;
  for (f32 height : {low, high})
    for (u32 i = 0; i <= kSteps; ++i)
      for (u32 k = 0; k <= kSteps; ++k) {
        const f32 sx = kScreen * (2.0f * static_cast<f32>(i) / kSteps - 1.0f);
        const f32 sy = kScreen * (2.0f * static_cast<f32>(k) / kSteps - 1.0f);
        const orgl::S_FLOAT_VECTOR4 a = unproject(sx, sy, 0.0f), b = unproject(sx, sy, 1.0f);
        if (!(std::fabs(b.y - a.y) > 1e-6f)) continue;
        const f32 t = (height - a.y) / (b.y - a.y);
        if (!(t > 0.01f && t < 0.99f)) continue;
        const orgl::S_FLOAT_VECTOR4 p{a.x + (b.x - a.x) * t, height, a.z + (b.z - a.z) * t, 1.0f};
        const f32 gridX = p.x - grid->originX, gridZ = p.z - grid->originZ;
        if (gridX < 0.0f || gridZ < 0.0f || gridX > static_cast<f32>(grid->samplesX) * grid->spacingX ||
            gridZ > static_cast<f32>(grid->samplesZ) * grid->spacingZ)
          continue;  // past the ground's edge
        ++g_mapShadowFit.groundInView;
        orgl::S_FLOAT_VECTOR4 l;
        Vec4Transform(&l, &lvp, &p);
        if (std::fabs(l.w - 1.0f) > 1e-4f) continue;  // a directional light's clip is orthographic
        if (std::fabs(l.x) > 1.0f + kLightSlack || std::fabs(l.y) > 1.0f + kLightSlack || l.z < -kLightSlack ||
            l.z > 1.0f + kLightSlack)
          continue;
        ++g_mapShadowFit.groundInLight;
        minX = std::min(minX, l.x);
        maxX = std::max(maxX, l.x);
      }
  if (g_mapShadowFit.groundInLight) g_mapShadowFit.spanX = maxX - minX;
}

// The campaign's current sequence when the war map is entered: the folder's
// story battle, or none (365) as in a fresh campaign.
u32 g_warMapSequence = fx::kFixtureStoryScenario;

void EnterWarMap() {
  StandAtTheStoryStep();
  // The campaign's current sequence is the folder's story battle: leaving
  // the war map by its first choice sets it up (the driver's result 5).
  g_SequenceState.currentId = g_warMapSequence;
  g_FlowServices.battleEntry = g_warMapNoHost ? nullptr : &CBattleSession::Program();
  ChangeFlowState(50, 1, 0, 0, 1);
  g_run.entered = true;
}

// Each frame: player 1 confirms the start-up state's messages (key down in
// one frame, up in the next); on the title the battle is entered (or the
// further mode decided); in the battle the frames are counted and, after the running
// frames, a kind-1 request leaves; back on the title the window closes.
// A battle event's talk: two lines and the talk camera blending in over ten
// frames; once shown, player 1's confirm gives the second line and cancel
// runs the rest in the fast mode: the window closes; the camera blends back.
void TalkScriptFrame() {
  CBattleTalk* talk = adapters::GetBattleTalk();
  CBattleHud* hud = GetBattleHud();
  CNoticeLayout* window = hud ? hud->noticeLayout : nullptr;
  const u32 frame = g_run.battleFrames;
  if (frame == kTalkStartFrame) {
    g_run.talkMade = talk && !talk->IsActive() && talk->GetLineCount() == 0;
    if (!talk) return;
    talk->AddLine(1, 0, "First line.", -1, -1, 0, 0);
    talk->AddLine(kTalkLastNamedPerson + 1, 0, "Second line.", -1, -1, 0, 0);
    talk->Start();
    (void)talk->StartCamera({0.0f, 500.0f, -800.0f, 1.0f}, {0.0f, 100.0f, 0.0f, 1.0f}, 10.0f);
  } else if (frame == kTalkCheckFrame && talk && window) {
    g_run.talkShowing = talk->IsActive() && talk->GetCurrentLine() == 1 && window->textState == CNoticeLayout::kShown &&
                        std::strcmp(window->lines[0], "First line.") == 0 && hud->IsTalkShowing() &&
                        (g_BattleGlobals.flags & eBF_TALKING) && g_pCaptionBar &&
                        g_pCaptionBar->messageId == kCaptionTalk;
    g_run.talkCameraHeld = talk->GetCameraState() == CBattleTalk::kCameraHeld &&
                           adapters::TalkCamera().eye.y == 500.0f && adapters::TalkCamera().fieldOfView > 0.69f &&
                           adapters::TalkCamera().fieldOfView < 0.70f;
    // Player 1's confirm shows the second line; cancel in the next frame,
    // while it is revealed, turns the talk's fast mode on: the line reveals
    // ten times faster and, once revealed, the talk goes on by itself: past
    // the last line it closes the window.
    g_PadInput[0].pressed |= DecideButtonMask;
    (void)talk->EndCamera(10.0f);
  } else if (frame > kTalkCheckFrame && frame < kTalkEndFrame && talk && window) {
    if (frame == kTalkCheckFrame + 1) g_PadInput[0].pressed |= CancelButtonMask();
    if (talk->IsFastMode()) g_run.talkFast = true;
    if (std::strcmp(window->lines[0], "Second line.") == 0) g_run.talkSecondLine = true;
  } else if (frame == kTalkEndFrame && talk) {
    g_run.talkEnded = !talk->IsActive() && talk->GetLineCount() == 0 && !(g_BattleGlobals.flags & eBF_TALKING) &&
                      (g_BattleGlobals.flags & eBF_TALK_COOL_DOWN) && window && !window->IsBoxVisible() &&
                      hud && !hud->IsTalkShowing() &&
                      g_pCaptionBar && g_pCaptionBar->messageId == kCaptionNone;
    g_run.talkCameraOff = talk->GetCameraState() == CBattleTalk::kCameraOff;
  } else if (frame == kCutTalkFrame && talk) {
    talk->AddLine(1, 0, "Cut off.", -1, -1, 0, 0);
    talk->Start();
  }
}

constexpr u32 kCrateBreakFrame = 100, kCrateMendFrame = 200;

// Player 1's cut-in: started once, followed while it shows.
void FollowCutIn(const CBattleMain* main) {
  CActionCamera* camera = main ? main->m_actionCameras[0] : nullptr;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  if (!camera || !force || !force->character) return;
  // The fighting battle's fighter falls without it: its special finish runs.
  if (g_run.battleFrames == kCutInFrame && !g_fight.on) camera->Start(force->character, 0, 0, 0, 0);
  if (!camera->IsShowing()) return;
  const orgl::S_FLOAT_VECTOR4 eye = camera->GetEye(), target = camera->GetTarget();
  auto differs = [](const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
  };
  // The camera's target stands at its camera bone (bone 0) carried by the
  // eye offset of the variant the battle loaded into the camera table.
  const orgl::S_FLOAT_MATRIX44* bone = adapters::CutInCameraBone(force->character);
  const orgl::S_FLOAT_VECTOR4& offset = g_CameraTable[0].variants[0].v[7];
  orgl::S_FLOAT_VECTOR4 onBone{}, from = {offset.x, offset.y, offset.z, 1.0f};
  if (bone) Vec4Transform(&onBone, bone, &from);
  const auto near = [](const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
    return std::fabs(a.x - b.x) < 1e-2f && std::fabs(a.y - b.y) < 1e-2f && std::fabs(a.z - b.z) < 1e-2f;
  };
  if (bone && offset.y > 0.0f && near(target, onBone)) ++g_run.cutInOnBone;
  // The eye draws in towards its target (the variant's zoom settles).
  const f32 reach = std::sqrt((eye.x - target.x) * (eye.x - target.x) + (eye.y - target.y) * (eye.y - target.y) +
                              (eye.z - target.z) * (eye.z - target.z));
  if (g_run.cutInFrames == 0) g_run.cutInFirstReach = reach;
  g_run.cutInReach = reach;
  if (g_run.cutInFrames > 0 && differs(target, g_run.cutInTarget)) ++g_run.cutInMoves;
  if (g_run.cutInFrames == 0) g_run.cutInFirstTarget = target;
  ++g_run.cutInFrames;
  g_run.cutInEye = eye;
  g_run.cutInTarget = target;
  if (const CSceneCamera* battle = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr)
    g_run.cutInOwnEye += differs(eye, battle->eye) ? 1 : 0;
}

// The first crate's look: breaking its part through the stage damage path
// (as a hit that breaks it does), mending it with its placed transform.
void ChangeCrateLook(const CBattleMain* main) {
  CStage* stage = main ? main->m_stage : nullptr;
  CStageObjectSet* set = stage ? stage->GetActiveObjectSet() : nullptr;
  auto* crate = set ? dynamic_cast<CStagePlacedObject*>(set->GetObject(0)) : nullptr;
  if (!crate) return;
  if (g_run.battleFrames == kCrateBreakFrame)
    BreakStageObjectPart(crate, 0, *crate->GetPosition(), orgl::S_FLOAT_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f});
  if (g_run.battleFrames == kCrateMendFrame) crate->SetTransform(crate->m_baseTransform);
}

// The frame's lists stand between frames: the battle's stage frame waits
// for the scene builder's cycle.
void NoteStageLists(const CBattleMain* main) {
  const CStage* stage = main ? main->m_stage : nullptr;
  const CStagePlayerView* view = stage ? stage->GetPlayerView(0) : nullptr;
  const CStageDrawListSet* lists = view ? view->GetDrawRecord().drawLists : nullptr;
  if (!lists) return;
  ++g_run.stageListFrames;
  const StageListDesc& culled = lists->Array(1);
  const u32 count = std::min(culled.count, culled.capacity);
  g_run.culledMin = std::min(g_run.culledMin, count);
  g_run.culledMax = std::max(g_run.culledMax, count);
  const auto* records = static_cast<const StageCulledInstance*>(culled.items);
  bool hidden = false;
  u32 crateLevel[2] = {~0u, ~0u};
  for (u32 i = 0; i < count; ++i) {
    hidden = hidden || records[i].instance == 2;
    if (records[i].instance < 2) crateLevel[records[i].instance] = records[i].level & 0x7F;
  }
  g_run.hiddenCrateFrames += hidden ? 1 : 0;
  g_run.wallFrames += crateLevel[0] == 0 && crateLevel[1] == 4 ? 1 : 0;
  if (stage->m_sceneBuilder && stage->m_sceneBuilder->GetHiddenObjects(0) == 1) ++g_run.occludedFrames;
  if (const CStagePlayerView* view = stage->GetPlayerView(0))
    if (const orgl::COccluder* occluder = view->GetOccluder())
      g_run.oneVolumeFrames += occluder->GetQuadsInUse() == 2 && occluder->GetVolumeCount() == 1 ? 1 : 0;
  // The crates' meshes: level 0 of resource 0's intact and broken looks,
  // one part each.
  const StageDrawTables& tables = stage->GetDrawTables();
  const StageMesh* intact = tables.models[0] ? tables.models[0][0].mesh[0] : nullptr;
  const StageMesh* broken = tables.models[1] ? tables.models[1][0].mesh[0] : nullptr;
  const StageListDesc& items = lists->Array(3);
  const auto* keys = static_cast<const StageSortKey*>(items.items);
  u32 main0 = 0, secondView8 = 0;
  bool brokenKeyed = false, intactKeyed = false;  // the first crate's main keys
  for (u32 i = 0; i < std::min(items.count, items.capacity); ++i) {
    const StageSortKey& key = keys[i];
    const u32 bucket = StageKeyBucket(key.packed);
    const bool isIntact = intact && key.part == intact->parts, isBroken = broken && key.part == broken->parts;
    // No cascades in the fixture battle: its shadows take the single slot,
    // which the second-view keys (level 0's mesh) feed from bucket 8.
    const bool second = (key.packed & kStageKeySecondView) != 0;
    main0 += (isIntact || isBroken) && !second && bucket == 0 ? 1 : 0;
    secondView8 += (isIntact || isBroken) && second && bucket == 8 ? 1 : 0;
    if (second || !key.item || key.item->instance != 0) continue;
    brokenKeyed = brokenKeyed || isBroken;
    intactKeyed = intactKeyed || isIntact;
  }
  g_run.oneCrateMainFrames += main0 == 1 ? 1 : 0;
  g_run.crateSecondViewFrames += secondView8 == 2 ? 1 : 0;
  const StageDrawInstanceRecord* first = tables.instanceCount ? &tables.instances[0] : nullptr;
  const u32 frame = g_run.battleFrames;
  if (frame > kCrateBreakFrame + 1 && frame < kCrateMendFrame)
    g_run.brokenLookFrames += first && first->type == 1 && brokenKeyed && !intactKeyed ? 1 : 0;
  if (frame > kCrateMendFrame + 1)
    g_run.mendedLookFrames += first && first->type == 0 && intactKeyed && !brokenKeyed ? 1 : 0;
}

constexpr f32 kCharacterWidth = 50.0f;  // well under the fixture body's box

// The ground's terrain is a kind-8 receiver sampling one cascade (n = 1):
// the scene's "vLPlane" is the mapper's filter vectors, whose rows 0 and 1
// are the filter axes through cascade 0's shadow texture matrix T and whose
// row 2n is cascade 0's light plane (the light direction through T's
// inverse, with the direction's w term); "nSSLoop" is the mapper's loop
// count, the view's shadow limit word.
void NoteSoftShadowReceiver(const orgl::CCascadeShadowMapper& mapper, const orgl::CShaderStateManager& manager) {
  static_assert(talv::fixtures::kGroundShadowKind == 8, "the ground is the soft-shadow receiver");
  constexpr u32 kViewShadowLimit = 4;
  const orgl::CShaderParameterTable* scene = manager.GetTable(orgl::eST_SCENE);
  if (!scene) return;
  const orgl::S_SHADER_PARAM& planes = scene->Slot(orgl::eSS_LIGHT_PLANE);
  if (planes.valueState != orgl::eSVS_STORAGE || planes.value.storage != mapper.m_cascadeFilterVectors) return;
  orgl::S_FLOAT_MATRIX44 t, inverse;
  orgl::BuildTextureProjectionMatrix(&t, &mapper.m_cascadeProjections[0]);
  MatrixInverse(&inverse, nullptr, &t);
  orgl::S_FLOAT_VECTOR4 a, b;
  Vec4Transform(&a, &t, &mapper.m_filterAxisA);
  Vec4Transform(&b, &t, &mapper.m_filterAxisB);
  const orgl::S_FLOAT_VECTOR4& d = mapper.m_lightDirection;
  f32 plane[4];
  for (u32 k = 0; k < 4; ++k)
    plane[k] = inverse.m[k][0] * d.x + inverse.m[k][1] * d.y + inverse.m[k][2] * d.z + inverse.m[k][3] * d.w;
  plane[3] = mapper.m_directionW;
  const auto near = [](const orgl::S_FLOAT_VECTOR4& v, const f32 (&w)[4]) {
    const f32 got[4] = {v.x, v.y, v.z, v.w};
    for (u32 k = 0; k < 4; ++k)
      if (!(std::fabs(got[k] - w[k]) <= 1e-5f * std::max(1.0f, std::fabs(w[k])))) return false;
    return true;
  };
  const orgl::S_FLOAT_VECTOR4* rows = mapper.m_cascadeFilterVectors;
  const bool filters = near(rows[0], {a.x, a.y, a.z, a.w}) && near(rows[1], {b.x, b.y, b.z, b.w});
  const bool lightPlane = near(rows[2], plane);
  const bool loop = mapper.m_softShadowLoop == kViewShadowLimit && manager.m_softShadowLoop == kViewShadowLimit &&
                    scene->Slot(orgl::eSS_SOFT_SHADOW_LOOP).value.words[0] == kViewShadowLimit;
  g_run.groundSoftShadowFrames += filters && lightPlane && loop ? 1 : 0;
}

void NoteShadowReceivers(const CViewPassBlock& block) {
  const orgl::CShaderStateManager* manager = orgl::CShaderStateManager::Peek();
  const orgl::CShaderParameterTable* transform = manager ? manager->GetTable(orgl::eST_TRANSFORM) : nullptr;
  const orgl::S_SHADER_PARAM* slot = transform ? &transform->Slot(orgl::eTS_W2S) : nullptr;
  if (!block.cascadeMapper || !slot || slot->valueState != orgl::eSVS_STORAGE || !slot->value.storage) return;
  orgl::S_FLOAT_MATRIX44 expected;
  orgl::BuildTextureProjectionMatrix(&expected, &block.cascadeMapper->m_cascadeProjections[0]);
  g_run.receiverFrames += std::memcmp(slot->value.storage, &expected, sizeof expected) == 0 ? 1 : 0;
  // The cascades' windows: every character that casts (in view 0, within
  // the shadow distance) inside the window of a cascade it was given to,
  // and that window finite and wider than a character both ways.
  const orgl::CCascadeShadowMapper& mapper = *block.cascadeMapper;
  u32 casting = 0, inside = 0;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    const CCharaModelSet* model = c->GetModel();
    const SCharaViewBlock* view = model ? &model->DrawBlock() : nullptr;
    // A block never placed (no culling matrix yet) has no box to cast.
    if (!view || view->culling.m[3][3] != 1.0f || (view->state & (ViewCulled(0) | ViewOutOfNearRange(0))) ||
        !(model->flags & kModelSetNearRange))
      continue;
    ++casting;
    const orgl::S_FLOAT_VECTOR4 at = {view->culling.m[3][0], view->culling.m[3][1] + kCharacterWidth,
                                      view->culling.m[3][2], 1.0f};
    bool held = false;
    for (u32 i = 0; i < mapper.m_cascadeCount && !held; ++i) {
      if (!(mapper.m_casterMask >> i & 1)) continue;
      const orgl::S_FLOAT_MATRIX44& p = mapper.m_cascadeProjections[i];
      // The window's size: the world lengths that map onto the texture's two axes.
      const auto scale = [&p](u32 k) { return std::sqrt(p.m[0][k] * p.m[0][k] + p.m[1][k] * p.m[1][k] + p.m[2][k] * p.m[2][k]); };
      const f32 across = 2.0f / scale(0), down = 2.0f / scale(1);
      orgl::S_FLOAT_MATRIX44 t;
      orgl::BuildTextureProjectionMatrix(&t, &p);
      orgl::S_FLOAT_VECTOR4 uv;
      Vec4Transform(&uv, &t, &at);
      held = std::isfinite(across) && std::isfinite(down) && across > kCharacterWidth && down > kCharacterWidth &&
             uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f && uv.z >= 0.0f && uv.z <= 1.0f;
    }
    inside += held ? 1 : 0;
  }
  g_run.castingCharactersMax = std::max(g_run.castingCharactersMax, casting);
  g_run.castingFrames += casting > 0 ? 1 : 0;
  // The ground's terrain shader holds the cascade map in its shadow sampler.
  const CBattleMain* main = g_pBattleMain;
  const CStageTerrain* terrain = main && main->m_stage ? main->m_stage->m_terrain : nullptr;
  const orgl::CShader* ground = terrain ? terrain->GetSlot(0).shader : nullptr;
  const u32 base = ground ? ground->m_samplerCounts[orgl::CShader::eSC_SHADOW_BASE] : ~0u;
  g_run.groundShadowBoundFrames += ground && base < orgl::CShader::kTextureSlots && mapper.GetShadowTexture(0) &&
                                           ground->m_textureSlots[base] == mapper.GetShadowTexture(0)
                                       ? 1
                                       : 0;
  g_run.cascadesHoldCastersFrames += casting > 0 && inside == casting ? 1 : 0;
  NoteSoftShadowReceiver(mapper, *manager);
}

void NoteOcclusionChain() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const CRenderer* renderer = g_pSceneRoot ? g_pSceneRoot->renderer : nullptr;
  using Hbao = orgl::CHorizonBasedAmbientOcclusionShader;
  const auto* hbao = render ? dynamic_cast<const Hbao*>(render->GetSpecialShader(eSPECIAL_AMBIENT_OCCLUSION)) : nullptr;
  if (!hbao || !renderer) return;
  const u32 passes = renderer->GetOcclusionPassesDrawn();
  g_run.occlusionPassesMax = std::max(g_run.occlusionPassesMax, passes);
  const bool targets = hbao->GetPassTarget(Hbao::ePASS_LINEAR_DEPTH) == renderer->GetPoolTarget(25) &&
                       hbao->GetPassTarget(Hbao::ePASS_SECOND) == renderer->GetPoolTarget(9) &&
                       hbao->GetPassTarget(Hbao::ePASS_OCCLUSION) == renderer->GetPoolTarget(14) &&
                       hbao->GetPassTarget(Hbao::ePASS_BLUR1) == renderer->GetPoolTarget(10) &&
                       hbao->GetDepthTexture() == renderer->GetDepthTarget() && renderer->GetPoolTarget(11);
  g_run.occlusionFrames += passes == 4 && targets ? 1 : 0;
}

void NoteClusterLights() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const CClusterLightList* list = render ? render->GetLightList() : nullptr;
  if (!list || list->GetCurrentSlot() == CClusterRing::kNoSlot) return;
  const u32 slot = list->GetCurrentSlot();
  ++g_run.clusterFrames;
  g_run.clusterLightsMin = std::min(g_run.clusterLightsMin, list->GetLightCount(slot));
  g_run.clusterLightsMax = std::max(g_run.clusterLightsMax, list->GetLightCount(slot));
  g_run.clusterViewLightsMax = std::max(g_run.clusterViewLightsMax, list->GetViewGroupCount(slot));
  using Accessory = orgl::CClusterLightListAccessory;
  const CClusterLightList::SSlot& buffers = list->GetSlot(slot);
  const bool installed = Accessory::GetBuffer(Accessory::eBUF_INDICES) == list->GetIndexBuffer() &&
                         Accessory::GetBuffer(Accessory::eBUF_POSITIONS) == buffers.positions &&
                         Accessory::GetBuffer(Accessory::eBUF_ATTRIBUTES) == buffers.parameters &&
                         Accessory::GetBuffer(Accessory::eBUF_EX_ATTRIBUTES) == buffers.attributes;
  g_run.clusterInstalledFrames += installed ? 1 : 0;
  f32 start = 0.0f, end = 0.0f;
  Accessory::GetClusterDepthRange(&start, &end);
  const f32* slices = list->GetSliceTable();
  const u32 d = list->GetSettings().slices;
  g_run.clusterRangeFrames += slices && start == slices[1] && end == slices[d] && start < end ? 1 : 0;
}

void NoteTheSoundLayout() {
  const CBattleSoundDirector& director = BattleSoundDirector();
  S_LAYOUT_HEARD& l = g_run.layout;
  l.crowdMax = std::max(l.crowdMax, director.GetLastCrowd());
  l.moods |= 1u << director.GetMood();
  l.musicLevelMax = std::max(l.musicLevelMax, director.GetMusicLevel());
  CSlodPlayer* p = g_pSeManager ? g_pSeManager->GetLayoutPlayer() : nullptr;
  if (!p) return;
  l.loaded = true;
  l.emitters = p->GetEmitterCount(), l.areas = p->GetAreaCount();
  u32 sounding = 0;
  for (u32 e = 0; e < l.emitters; ++e) {
    sounding += p->Emitter(e).voice != 0 ? 1 : 0;
    if (p->Emitter(e).voice != 0 && e < 32) l.soundedEmitters |= 1u << e;
  }
  l.zones = p->GetZoneCount();
  for (u32 z = 0; z < l.zones && z < 32; ++z)
    if (p->Zone(z).distance >= 0.0f) l.zonesMeasured |= 1u << z;
  l.soundingMax = std::max(l.soundingMax, sounding);
  constexpr u32 kHeard = kSlodAreaStatusInside | kSlodAreaStatusSounding;
  l.insideFrames += l.areas && (p->GetAreaStatus(0) & kHeard) == kHeard ? 1 : 0;
  for (u32 a = 1; a < l.areas; ++a) {
    // Before its first update an area counts the listener as inside.
    const u32 status = p->GetAreaStatus(static_cast<i32>(a));
    l.otherAreasInside += (status & kSlodAreaStatusInside) && !(status & kSlodAreaStatusNotUpdated) ? 1 : 0;
  }
  if (l.emitters > 1) l.lineNearest = p->Emitter(1).lastPosition;
}

// The cascades the renderer last handed the transmit accessories, as the
// texture projections and planes the rows' constants should hold.
void NoteTransmitSource() {
  g_run.transmitSources[1] = g_run.transmitSources[0];
  CRenderer* renderer = g_pSceneRoot ? g_pSceneRoot->renderer : nullptr;
  const orgl::CCascadeShadowMapper* mapper = renderer ? renderer->GetFrame().cascadeMapper : nullptr;
  auto& source = g_run.transmitSources[0];
  source.set = mapper != nullptr;
  if (!mapper) return;
  for (u32 c = 0; c < 4; ++c) {
    const orgl::S_FLOAT_MATRIX44 m = mapper->GetCascadeMatrix(c);
    orgl::BuildTextureProjectionMatrix(&source.matrices[c], &m);
    source.planes[c] = mapper->m_cascadeFilterVectors[c];
  }
}

// The grass field's draws over a few frames: the device records them.
constexpr u32 kGrassRecordFrames[2] = {100, 104};

// The fixture field's grid with one bare cell (the road's grass file),
// and the cards a whole cell holds: its area (500 x 500) x the kind's
// density (50) / 10^4.
constexpr u32 kGrassGrid = 4, kBareGrassRow = 2, kBareGrassColumn = 2;
constexpr u32 kGrassCardsPerCell = 1250;

void NoteTheGrassCells(const orgl::grass::CInstBlock& block, u32 cards) {
  bool beside = false;
  for (u32 c = 0; c < block.m_cellCount; ++c) {
    const orgl::grass::CInstBlock::S_CELL& cell = block.m_cells[c];
    const u32 r = cell.fieldRow, k = cell.fieldColumn;
    ++g_run.grassCells;
    g_run.grassBareLive |= r == kBareGrassRow && k == kBareGrassColumn;
    // Sides in code order: previous row, next row, previous column, next column.
    const bool bare[4] = {r == kBareGrassRow + 1 && k == kBareGrassColumn, r + 1 == kBareGrassRow && k == kBareGrassColumn,
                          r == kBareGrassRow && k == kBareGrassColumn + 1, r == kBareGrassRow && k + 1 == kBareGrassColumn};
    u32 want = 0;
    for (u32 side = 0; side < 4; ++side) {
      want |= bare[side] ? 0u : 1u << side;
      beside = beside || bare[side];
    }
    g_run.grassCodedCells += cell.neighbours == want ? 1 : 0;
  }
  const u32 full = block.m_cellCount * kGrassCardsPerCell;
  if (beside) {
    ++g_run.grassBesideBlocks;
    g_run.grassThinnedBlocks += cards < full ? 1 : 0;
  } else {
    ++g_run.grassOtherBlocks;
    g_run.grassFullBlocks += cards == full ? 1 : 0;
  }
}

void NoteTheGrassDraws(const CBattleMain* main) {
  const CStage* stage = main ? main->m_stage : nullptr;
  const CStageGrassField* grass = stage ? stage->GetCurrentGrass() : nullptr;
  const orgl::grass::CInstScene* scene = grass ? grass->GetScene() : nullptr;
  plat::gpu::Device* gpu = orgl::GetGraphicsDevice() ? orgl::GetGraphicsDevice()->GetD3DDevice() : nullptr;
  if (!scene || !gpu) return;
  if (g_run.battleFrames == kGrassRecordFrames[0]) plat::test::SetDrawRecording(gpu, true, false);
  if (g_run.battleFrames != kGrassRecordFrames[1]) return;
  std::set<u32> counts;
  g_run.grassFilledBlocks = 0;
  for (u32 i = 0; i < scene->GetLiveCount(); ++i) {
    const orgl::grass::CInstBlock* block = scene->GetLiveBlock(i);
    const u32 n = scene->GetPrecomputedCount(block->m_row, block->m_column, 0);
    if (n) counts.insert(n), ++g_run.grassFilledBlocks;
    NoteTheGrassCells(*block, n);
  }
  for (const plat::gpu::DrawRecord& d : plat::test::TakeDrawRecords(gpu)) {
    if (d.kind != plat::gpu::DrawKind::DrawIndexedInstanced) continue;
    ++g_run.grassDraws;
    g_run.grassBlockDraws += counts.count(d.instanceCount) ? 1 : 0;
  }
  plat::test::SetDrawRecording(gpu, false, false);
}

// The stage's lists, the crate's looks and the cut-in, each running frame.
void NoteTheStage(const CBattleMain* main) {
  if (g_run.battleFrames > g_runningFrames) return;
  // The last drawn frame's cascaded slot and the characters it took.
  const CViewPassBlock* block = g_pSceneRoot && g_pSceneRoot->renderer ? g_pSceneRoot->renderer->GetViewBlock(0) : nullptr;
  if (block && g_run.battleFrames > 1) {
    g_run.cascadeFrames += block->status.cascadedDone ? 1 : 0;
    const u32 casters = adapters::CharaShadowCasters();
    g_run.casterFrames += casters ? 1 : 0;
    g_run.castersMax = std::max(g_run.castersMax, casters);
    NoteShadowReceivers(*block);
  }
  if (g_run.battleFrames > 1) NoteClusterLights();
  NoteTransmitSource();
  if (g_run.battleFrames > 1) NoteOcclusionChain();
  if (g_run.battleFrames > 1) NoteStageLists(main);
  NoteTheSoundLayout();
  NoteTheAttackSounds();
  NoteTheAttackEffect();
  if (g_runningFrames > kCrateMendFrame) ChangeCrateLook(main);
  NoteTheGrassDraws(main);
  FollowCutIn(main);
}

// The value of the shader's own constant `name`, or null.
const orgl::S_SHADER_PARAM* OwnConstant(const orgl::CShader* shader, const char* name) {
  const orgl::CShaderParameterTable* table = shader->m_ownTable;
  const u32 id = table ? table->FindParameter(0, name) : orgl::CShaderParameterTable::kNoParameter;
  return id == orgl::CShaderParameterTable::kNoParameter ? nullptr : &table->Slot(id & 0xFF);
}

// The signed fractional part, as the fog's phases take it.
f32 FogFrac(f32 x) { return x - std::trunc(x); }

void NoteBodyFogLayers(const CRenderSystem* render) {
  namespace fx = talv::fixtures;
  const orgl::S_HEIGHT_FOG_STATE& fog = orgl::CHeightFogAccessory::State();
  for (u32 l = 0; l < 3; ++l) {
    const f32* w = fx::kFixtureMaskLayerWords[l];
    const orgl::S_HEIGHT_FOG_LAYER& layer = fog.layers[l];
    // (1 / (b - a), -a / (b - a), k, -k c) with k = 1 / (d - c) for a second
    // range that runs forwards, else (0, 1).
    const bool second = w[1] > w[0];
    const f32 k = second ? 1.0f / (w[1] - w[0]) : 0.0f;
    const f32 expected[4] = {1.0f / (w[3] - w[2]), -w[2] / (w[3] - w[2]), k, second ? -k * w[0] : 1.0f};
    bool same = layer.enabled && std::equal(w + 4, w + 8, layer.colour) && layer.speed == w[8];
    for (u32 c = 0; c < 4; ++c) same = same && std::abs(layer.parameters[c] - expected[c]) < 1e-6f;
    for (u32 t = 0; t < 4; ++t) {
      const orgl::S_HEIGHT_FOG_TERM& term = layer.terms[t];
      const f32* e = w + 9 + 5 * t;
      same = same && term.amplitude == e[0] && term.value == e[1] && term.speed1 == e[2] && term.value2 == e[3] &&
             term.speed2 == e[4];
    }
    g_run.fogLayersFromTheView += same ? 1 : 0;
  }
  // phase = frac(r T.x + frac(r T.z) T.y), r the layer's speed times the term's.
  const f32* timer = fog.lastTimer;
  auto phase = [&](f32 rate) { return FogFrac(rate * timer[0] + FogFrac(rate * timer[2]) * timer[1]); };
  bool phases = true, moved = false;
  for (const orgl::S_HEIGHT_FOG_LAYER& layer : fog.layers)
    for (const orgl::S_HEIGHT_FOG_TERM& t : layer.terms) {
      phases = phases && std::abs(t.phase1 - phase(layer.speed * t.speed1)) < 1e-6f &&
               std::abs(t.phase2 - phase(layer.speed * t.speed2)) < 1e-6f;
      moved = moved || t.phase1 != 0.0f || t.phase2 != 0.0f;
    }
  g_run.fogPhasesOfTheTimer = phases;
  g_run.fogPhasesMoved = moved;
  const orgl::S_HEIGHT_FOG_LAYER& first = fog.layers[0];
  for (const char* name : fx::kFixtureSideMaterials) {
    const SSceneMaterial* material = FindSceneMaterial(HashMaterialName(name));
    for (u32 row : {material ? material->entryA : ~0u, material ? material->entryB : ~0u}) {
      const orgl::CShader* shader = render->GetShaderTable().GetShader(row);
      const f32* colour = shader ? OwnFloats(shader, "cHFog") : nullptr;
      const f32* ranges = shader ? OwnFloats(shader, "hFogParam") : nullptr;
      if (!first.enabled || !colour || !ranges || !std::equal(colour, colour + 4, first.colour) ||
          !std::equal(ranges, ranges + 4, first.parameters))
        continue;
      ++g_run.bodyRowsFogLayered;
      const f32* terms = OwnFloats(shader, "hFogFlucPrms");
      bool packed = terms != nullptr;
      for (u32 t = 0; packed && t < 4; ++t) {
        const orgl::S_HEIGHT_FOG_TERM& term = first.terms[t];
        const f32 want[5] = {term.amplitude, term.value, term.phase1, term.value2, term.phase2};
        packed = std::equal(want, want + 5, terms + 5 * t);
      }
      g_run.bodyRowsFluctuating += packed ? 1 : 0;
    }
  }
}

void NoteViewLightMap() {
  const orgl::CLightMapParameter* lm = orgl::CLightMapParameter::PeekCurrent();
  if (!lm) return;
  const f32* w = talv::fixtures::kFixtureLightMapWords;
  auto is = [](const orgl::S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 a) {
    return v.x == x && v.y == y && v.z == z && v.w == a;
  };
  bool same = lm->m_dofFade == w[9] && lm->m_maxOcclusion == 1.0f - w[8] && is(lm->m_diffuse[0], 0, 0, 0, 1) &&
              is(lm->m_diffuse[1], w[0], w[1], w[2], 1) && is(lm->m_diffuse[2], w[4], w[5], w[6], 1) &&
              is(lm->m_specular[0], 0, 0, 0, 1) && is(lm->m_specular[1], 1, 1, 1, 1) && is(lm->m_specular[2], 0, 0, 0, 1);
  for (u32 d = 3; d < orgl::CLightMapParameter::kDiffuseScalers; ++d) same = same && is(lm->m_diffuse[d], 0, 0, 0, 1);
  g_run.lightMapFromTheView = same;
}

void NoteBodyShaders() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const orgl::CVolumetricFogParameter* fog = orgl::CVolumetricFogAccessory::GetParameter();
  const orgl::CWeatheringParameter* weather = orgl::CWeatheringAccessory::GetParameter();
  if (!render || !fog || !weather) return;
  std::copy(fog->GetInfo(), fog->GetInfo() + 4, g_run.bodyFogInfo);
  const orgl::S_HEIGHT_FOG_LAYER& layer = orgl::CHeightFogAccessory::State().layers[0];
  for (const char* name : talv::fixtures::kFixtureSideMaterials) {
    const SSceneMaterial* material = FindSceneMaterial(HashMaterialName(name));
    bool fogged = false;
    for (u32 row : {material ? material->entryA : ~0u, material ? material->entryB : ~0u}) {
      orgl::CShader* shader = render->GetShaderTable().GetShader(row);
      if (!shader) continue;
      ++g_run.bodyRows;
      bool decorated = true;
      for (const char* accessory : talv::fixtures::kFixtureBodyAccessories)
        decorated = decorated && shader->FindAccessory(accessory);
      g_run.bodyRowsDecorated += decorated ? 1 : 0;
      const orgl::S_SHADER_PARAM* info = OwnConstant(shader, "gVfogInfo");
      const orgl::S_SHADER_PARAM* type = OwnConstant(shader, "hFogType");
      // (n f / (f - n) / n, f / (n - f), f s0 / n, s1) of the camera it last drew for.
      const f32* v = info ? info->value.floats : nullptr;
      fogged = fogged || (v && v[1] < 0.0f && std::abs(v[0] + v[1]) < 1e-4f * -v[1] && v[2] > 0.0f && type &&
                          type->value.words[0] == u32(layer.type));
      const orgl::S_SHADER_PARAM* packed = OwnConstant(shader, "wtPkPrms");
      const f32* wet = packed ? packed->value.floats : nullptr;
      const f32 w = std::clamp(weather->m_wetness * weather->m_wetColour.w, 0.0f, 1.0f);
      g_run.bodyRowsWeathered += wet && wet[0] == std::clamp(weather->m_wetColour.x * w, 0.0f, 1.0f) &&
                                         wet[1] == std::clamp(weather->m_wetColour.y * w, 0.0f, 1.0f) &&
                                         wet[2] == std::clamp(weather->m_wetColour.z * w, 0.0f, 1.0f)
                                     ? 1
                                     : 0;
      const orgl::S_SHADER_PARAM* dirt = OwnConstant(shader, "wtDtPkTxPrms");
      const f32* d = dirt && dirt->valueState == orgl::eSVS_STORAGE && dirt->storageSize >= 11 * sizeof(f32)
                         ? OwnFloats(shader, "wtDtPkTxPrms")
                         : nullptr;
      static constexpr f32 kChannels[7] = {5, 0, 1, 2, 3, 4, -1};
      g_run.bodyRowsDirtMapped += d && std::equal(d, d + 4, weather->m_dirtTextureParams) &&
                                          std::equal(kChannels, kChannels + 7, d + 4) && OwnConstant(shader, "wtAtCnPrms")
                                      ? 1
                                      : 0;
    }
    g_run.bodySidesFogged += fogged ? 1 : 0;
  }
  NoteBodyFogLayers(render);
  NoteViewLightMap();
}

// The clustered lights' constants of a body row as its last draw left them:
// the grid over the render size, the logarithmic slices of the current
// depth range for the camera's planes, and the fade before the range's end.
// Null for a row that never drew (no grid written).
std::optional<bool> ClusterConstantsSet(const orgl::CShader* shader, u32 width, u32 height) {
  const orgl::S_SHADER_PARAM* pitch = OwnConstant(shader, "nClstPtch");
  const orgl::S_SHADER_PARAM* depth = OwnConstant(shader, "vClstZPrm");
  const orgl::S_SHADER_PARAM* fade = OwnConstant(shader, "vFadeDist");
  if (!pitch || !depth || !fade) return false;
  const u32* p = pitch->value.words;
  if (p[0] == 0) return std::nullopt;
  std::copy(p, p + 2, g_run.bodyClusterPitch);
  constexpr u32 s = talv::fixtures::kFixtureClusterSize;
  const u32 across = (width + s - 1) / s, rows = (height + s - 1) / s;
  f32 start = 0.0f, end = 0.0f;
  orgl::CClusterLightListAccessory::GetClusterDepthRange(&start, &end);
  const f32 k = f32(talv::fixtures::kFixtureClusterSlices - 1) / (std::log2(start) - std::log2(end));
  // (1/f - 1/n, 1/n, k, k log2(start) + 1) of the drawing camera's n < f.
  const f32* z = depth->value.floats;
  const f32 inverseFar = z[0] + z[1];
  const bool planes = z[1] > 0.0f && inverseFar > 0.0f && inverseFar < z[1];
  const bool slices = z[2] == k && std::abs(z[3] - (k * std::log2(start) + 1.0f)) < 1e-5f * std::abs(z[3]);
  const f32* d = fade->value.floats;
  const bool fades = d[0] == -std::max(end - orgl::CClusterLightListAccessory::kFadeMargin, 0.0f) && d[1] == -end;
  return p[0] == across && p[1] == across * rows && planes && slices && fades;
}

void NoteBodyClusters() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  if (!render) return;
  for (const char* name : talv::fixtures::kFixtureSideMaterials) {
    const SSceneMaterial* material = FindSceneMaterial(HashMaterialName(name));
    bool clustered = false;
    for (u32 row : {material ? material->entryA : ~0u, material ? material->entryB : ~0u}) {
      const orgl::CShader* shader = render->GetShaderTable().GetShader(row);
      std::optional<bool> set =
          shader ? ClusterConstantsSet(shader, render->GetConfig().width, render->GetConfig().height) : false;
      // A row whose last draw cast into view 0's first cascade has the grid of that cell.
      const CViewPassBlock* block = g_pSceneRoot && g_pSceneRoot->renderer ? g_pSceneRoot->renderer->GetViewBlock(0) : nullptr;
      if (set == false && shader && block && block->cascadeMapper) {
        const orgl::S_CASCADE_VIEWPORT& cell = block->cascadeMapper->m_viewports[0];
        set = ClusterConstantsSet(shader, cell.width + 2, cell.height + 2);
      }
      clustered = clustered || set.value_or(false);
      g_run.bodyRowsClusterWrong += set.has_value() && !*set ? 1 : 0;
    }
    g_run.bodySidesClustered += clustered ? 1 : 0;
  }
}

bool Near(f32 a, f32 b) { return std::abs(a - b) <= 1e-4f * std::max(1.0f, std::abs(b)); }

// The three rows (or columns) of a billboard's 3x4 upper part are
// mutually orthogonal and not zero: a rotation scaled along its axes.
bool ScaledBasis(const f32* m, bool columns) {
  auto at = [&](u32 i, u32 k) { return columns ? m[4 * k + i] : m[4 * i + k]; };
  for (u32 i = 0; i < 3; ++i) {
    f32 own = 0.0f;
    for (u32 k = 0; k < 3; ++k) own += at(i, k) * at(i, k);
    if (!(own >= 1e-6f)) return false;
    for (u32 j = i + 1; j < 3; ++j) {
      f32 dot = 0.0f;
      for (u32 k = 0; k < 3; ++k) dot += at(i, k) * at(j, k);
      if (!(std::abs(dot) <= 1e-3f * own)) return false;
    }
  }
  return true;
}

const f32* OwnFloats(const orgl::CShader* shader, const char* name) {
  const orgl::S_SHADER_PARAM* p = OwnConstant(shader, name);
  if (!p) return nullptr;
  return p->valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(p->value.storage) : p->value.floats;
}

// What the billboard of `kind` left: the camera-facing matrices (columns
// scaled for the plain kinds, rows for the rolled sprite), the turned step
// direction (t, -t, u) of unit (t, u) where a step mode is on, and the
// eye-oriented kind's unit up axis at the camera's eye.
bool BillboardSet(const orgl::CShader* shader, const talv::fixtures::SFixtureBillboard& kind) {
  if (kind.type == 2) {
    const f32* axis = OwnFloats(shader, "BbAxisY");
    const f32* eye = OwnFloats(shader, "BbPos");
    return axis && eye && Near(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2], 1.0f) &&
           eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2] > 0.0f;
  }
  const f32* l2w = OwnFloats(shader, "mBbL2W");
  const f32* l2p = OwnFloats(shader, "mBbL2P");
  if (!l2w || !l2p || !ScaledBasis(l2w, kind.type != 10)) return false;
  static constexpr f32 kIdentityRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  if (std::equal(l2w, l2w + 12, kIdentityRows) || std::equal(l2p, l2p + 12, kIdentityRows)) return false;
  if (kind.step == 0) return true;
  const f32* dir = OwnFloats(shader, "BbDir");
  return dir && dir[1] == -dir[0] && Near(dir[0] * dir[0] + dir[2] * dir[2], 1.0f);
}

// The other accessories' constants of a drawn row: the faders' as their
// shared objects hold them, the rim colour of its scale and sharpness (2),
// the clustered decals' grid the lights' one, the G-buffer's transposed
// inverse view (a rotation with the camera's eye in its last column), the
// shadow mask's fade 0 and the extra targets' white.
std::string ExtraConstantsWrong(const orgl::CShader* shader) {
  std::string wrong;
  auto check = [&](const char* name, bool ok) {
    if (!ok) wrong += std::string(wrong.empty() ? "" : ", ") + name;
  };
  const f32* gloss = OwnFloats(shader, "vGfPrm");
  const orgl::CGlossinessFaderParameter* glossiness = orgl::CGlossinessFaderAccessory::GetParameter();
  check("vGfPrm", gloss && glossiness && std::equal(gloss, gloss + 4, glossiness->m_constant));
  const f32* occ = OwnFloats(shader, "vOccRate");
  const orgl::COcclusionFaderParameter* occlusion = orgl::COcclusionFaderAccessory::GetParameter();
  check("vOccRate", occ && occlusion && std::equal(occ, occ + 2, occlusion->m_rates));
  const f32* rim = OwnFloats(shader, "cRim");
  check("cRim", rim && rim[0] == 2.0f && rim[1] == 2.0f && rim[2] == 2.0f && rim[3] == 2.0f);
  // The decals' grid is the lights' grid of the same draw.
  const orgl::S_SHADER_PARAM* decals = OwnConstant(shader, "nDecalClstPtch");
  const orgl::S_SHADER_PARAM* lights = OwnConstant(shader, "nClstPtch");
  check("nDecalClstPtch", decals && lights && decals->value.words[0] == lights->value.words[0] &&
                              decals->value.words[1] == lights->value.words[1]);
  const f32* v = OwnFloats(shader, "mITW2V");
  bool rotation = v != nullptr;
  for (u32 i = 0; rotation && i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) {
      f32 dot = 0.0f;
      for (u32 k = 0; k < 3; ++k) dot += v[4 * i + k] * v[4 * j + k];
      rotation = rotation && std::abs(dot - (i == j ? 1.0f : 0.0f)) < 1e-3f;
    }
  check("mITW2V", rotation && v[3] * v[3] + v[7] * v[7] + v[11] * v[11] > 0.0f && v[12] == 0.0f &&
                      v[13] == 0.0f && v[14] == 0.0f && Near(v[15], 1.0f));
  const f32* fade = OwnFloats(shader, "fSdmFade");
  check("fSdmFade", fade && fade[0] == 0.0f);
  const f32* rgb = OwnFloats(shader, "vRGB");
  check("vRGB", rgb && rgb[0] == 1.0f && rgb[1] == 1.0f && rgb[2] == 1.0f && rgb[3] == 1.0f);
  return wrong;
}

// The transmit constants of a drawn row: the cascades' matrices and planes
// of one of the last two frames' mappers (held by the accessory, so the
// latest), the light and scales as the row's last draw wrote them.
std::string TransmitConstantsWrong(const orgl::CShader* shader) {
  std::string wrong;
  auto check = [&](const char* name, bool ok) {
    if (!ok) wrong += std::string(wrong.empty() ? "" : ", ") + name;
  };
  const f32* matrices = OwnFloats(shader, "mTrsW2S");
  const f32* planes = OwnFloats(shader, "vCOffset");
  bool cascades = false;
  for (const auto& source : g_run.transmitSources)
    cascades = cascades || (source.set && matrices && planes &&
                            std::memcmp(matrices, source.matrices, sizeof source.matrices) == 0 &&
                            std::memcmp(planes, source.planes, sizeof source.planes) == 0);
  check("mTrsW2S/vCOffset", cascades);
  CRenderer* renderer = g_pSceneRoot ? g_pSceneRoot->renderer : nullptr;
  const FrameRecord* frame = renderer ? &renderer->GetFrame() : nullptr;
  const orgl::CSceneContext* light = frame ? frame->contexts[0] : nullptr;
  const bool sun = light && light->LightCount(orgl::eLIGHT_DIRECTIONAL) > 0;
  const f32* direction = OwnFloats(shader, "vcLightDir");
  const f32* diffuse = OwnFloats(shader, "clLightDiffuse");
  check("vcLightDir", sun && direction && std::memcmp(direction, &light->Lights(orgl::eLIGHT_DIRECTIONAL)[0], 16) == 0 &&
                          Near(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2], 1.0f));
  check("clLightDiffuse", sun && diffuse && std::memcmp(diffuse, &light->Lights(orgl::eLIGHT_DIRECTIONAL)[1], 16) == 0);
  // The stage environment's subsurface values 154 and 155 and the settings'
  // screen scale 100, through the frame's subsurface record.
  const f32 a = talv::fixtures::kFixtureSubsurfaceWords[1], b = talv::fixtures::kFixtureSubsurfaceWords[2];
  const f32 screen = 100.0f;
  const f32* scale = OwnFloats(shader, "sssScl");
  check("sssScl", scale && Near(scale[0], (1.0f - a) * 8.25f / b));
  const f32* screenScale = OwnFloats(shader, "sssScnScl");
  check("sssScnScl", screenScale && Near(screenScale[0], screen) && Near(screenScale[1], 1.0f / screen) &&
                         Near(screenScale[2], screen * 0.005f) && screenScale[3] == 0.0f);
  return wrong;
}

// The light culler builds its cluster bounds (technique word 5) in its
// first pass from the camera it culls for: six outward planes (left, right,
// bottom, top, near, far) of unit normals; near and far face away from each
// other, each side pair sums along the near normal (a centred frustum), the
// four sides meet in one apex in front of which the near plane lies, and
// the far plane lies no further than the last slice's depth.
void NoteLightCuller() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const auto* culler =
      render ? dynamic_cast<const orgl::CClusterLightCullingShader*>(render->GetSpecialShader(eSPECIAL_LIGHT_CULLING))
             : nullptr;
  g_run.lightCullerFound = culler != nullptr;
  if (!culler) return;
  std::string& wrong = g_run.lightCullerWrong;
  auto check = [&](const std::string& what, bool ok) {
    if (!ok) wrong += (wrong.empty() ? "" : ", ") + what;
  };
  const orgl::S_FLOAT_VECTOR4* p = culler->m_planes;
  auto dot3 = [](const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
  };
  auto at = [](const orgl::S_FLOAT_VECTOR4& plane, const f64 q[3]) {
    return plane.x * q[0] + plane.y * q[1] + plane.z * q[2] + plane.w;
  };
  for (u32 i = 0; i < 6; ++i) check("plane " + std::to_string(i) + " not unit", std::abs(dot3(p[i], p[i]) - 1.0f) < 1e-3f);
  check("near and far not opposite", dot3(p[4], p[5]) < -0.999f);
  for (u32 pair : {0u, 2u}) {
    orgl::S_FLOAT_VECTOR4 sum{p[pair].x + p[pair + 1].x, p[pair].y + p[pair + 1].y, p[pair].z + p[pair + 1].z, 0};
    const f32 length = std::sqrt(dot3(sum, sum));
    check("sides " + std::to_string(pair) + " off axis", length > 1e-4f && dot3(sum, p[4]) > 0.999f * length);
  }
  // The apex: where planes 0, 2 and 3 meet (Cramer's rule).
  const f64 m[3][3] = {{p[0].x, p[0].y, p[0].z}, {p[2].x, p[2].y, p[2].z}, {p[3].x, p[3].y, p[3].z}};
  const f64 r[3] = {-p[0].w, -p[2].w, -p[3].w};
  auto det = [](const f64 a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const f64 d = det(m);
  check("sides meet in no point", std::abs(d) > 1e-6);
  if (std::abs(d) <= 1e-6) return;
  f64 apex[3];
  for (u32 k = 0; k < 3; ++k) {
    f64 mk[3][3];
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j) mk[i][j] = j == k ? r[i] : m[i][j];
    apex[k] = det(mk) / d;
  }
  const f64 scale = std::max({1.0, std::abs(apex[0]), std::abs(apex[1]), std::abs(apex[2])});
  check("right side misses the apex", std::abs(at(p[1], apex)) < 1e-3 * scale);
  const f64 nearDistance = at(p[4], apex), farDistance = -at(p[5], apex);
  check("apex not behind the near plane", nearDistance > 0.0);
  check("far plane not past the near one", farDistance > nearDistance);
  const CClusterLightList* lights = render->GetLightList();
  const u32 slices = lights ? std::min(lights->GetSettings().slices, orgl::CClusterCullingShader::kMaxSlices) : 0;
  check("no light list", lights != nullptr);
  check("far plane past the last slice", farDistance <= culler->m_sliceDepths[slices] * (1.0 + 1e-3) + 1e-3 * scale);
}

// The battle view hands every pattern row of the shader table its pattern:
// the environment's fifth texture set's first texture (white without one),
// its first physically based record's pattern matrix and its value 590.
void NotePatternRows(const CBattleMain* main) {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const CSceneView* view = main ? main->m_views[0] : nullptr;
  if (!render || !view || g_run.patternRows) return;
  const CEnvironmentSet* environment = view->GetEnvironmentTextures() ? view->GetEnvironmentTextures() : g_pSceneRoot->environment;
  const orgl::CDX11TexContext* set = environment ? environment->textures[4] : nullptr;
  const orgl::S_TEXTURE_BINDING* texture = set && set->GetCount() ? set->GetSlot(0) : nullptr;
  if (!texture && g_pSceneRoot->white) texture = &g_pSceneRoot->white->m_binding;
  const CShaderTable& table = render->GetShaderTable();
  for (u32 row = 0; row < table.GetCount(); ++row) {
    orgl::CShader* shader = table.GetShader(row);
    if (!shader || !(kGameShaderDescriptors[row].flags & kShaderFlagPattern)) continue;
    ++g_run.patternRows;
    const auto* accessory = static_cast<const orgl::CPatternMapAccessory*>(shader->FindAccessory("PatternMap"));
    const f32* matrix = OwnFloats(shader, "mW2Pt");
    const f32* value = OwnFloats(shader, "fPtn");
    g_run.patternRowsOnTheView += accessory && accessory->GetView() == texture && matrix && value &&
                                          std::memcmp(matrix, &view->GetPbrRecord(0).scales[0], 64) == 0 &&
                                          value[0] == view->GetEnvironment()[kPatternValueIndex]
                                      ? 1
                                      : 0;
  }
}

void NotePatternRowsCleared() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  if (!render) return;
  const CShaderTable& table = render->GetShaderTable();
  for (u32 row = 0; row < table.GetCount(); ++row) {
    orgl::CShader* shader = table.GetShader(row);
    if (!shader || !(kGameShaderDescriptors[row].flags & kShaderFlagPattern)) continue;
    const auto* accessory = static_cast<const orgl::CPatternMapAccessory*>(shader->FindAccessory("PatternMap"));
    const f32* matrix = OwnFloats(shader, "mW2Pt");
    g_run.patternRowsCleared += accessory && !accessory->GetView() && matrix &&
                                        std::memcmp(matrix, &orgl::kIdentityMatrix, 64) == 0
                                    ? 1
                                    : 0;
  }
}

void NoteSubsurfaceBlur() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const CRenderer* renderer = g_pSceneRoot ? g_pSceneRoot->renderer : nullptr;
  const auto* blur = render ? dynamic_cast<const CSubsurfaceScatteringBlurShader*>(
                                  render->GetSpecialShader(eSPECIAL_SUBSURFACE))
                            : nullptr;
  g_run.subsurfaceBlurFound = blur && renderer && blur->m_ownTable;
  if (!g_run.subsurfaceBlurFound) return;
  std::string& wrong = g_run.subsurfaceBlurWrong;
  auto check = [&](const char* name, bool ok) {
    if (!ok) wrong += std::string(wrong.empty() ? "" : ", ") + name;
  };
  using Blur = CSubsurfaceScatteringBlurShader;
  const orgl::CShaderParameterTable& t = *blur->m_ownTable;
  const u32 samples = static_cast<u32>(talv::fixtures::kFixtureSubsurfaceWords[4]);
  check("samples", t.Slot(Blur::eSSS_SAMPLE_COUNT).value.words[0] == samples && blur->GetSampleCount() == i32(samples));
  // (The environment blends its records: the values come back within rounding.)
  check("width", Near(t.Slot(Blur::eSSS_WIDTH).value.floats[0], talv::fixtures::kFixtureSubsurfaceWords[0]));
  check("scale", Near(t.Slot(Blur::eSSS_INV_SCALE).value.floats[0], 1.0f / 100.0f));
  check("mode", blur->GetMode() == Blur::kModeKeepHalfTexel);
  // Each channel sums to 1; the centre sample first; offsets -2 to 2 (up to 20 samples).
  const orgl::S_FLOAT_VECTOR4* k = blur->GetKernel();
  f32 sums[3] = {}, low = 0.0f, high = 0.0f;
  for (u32 i = 0; i < samples; ++i) {
    sums[0] += k[i].x, sums[1] += k[i].y, sums[2] += k[i].z;
    low = std::min(low, k[i].w), high = std::max(high, k[i].w);
  }
  check("kernel", Near(sums[0], 1.0f) && Near(sums[1], 1.0f) && Near(sums[2], 1.0f) && k[0].w == 0.0f &&
                      Near(low, -2.0f) && Near(high, 2.0f));
  // The texture slots of the inputs (0, 1, 2 in the fixture's file) as the last pass left them.
  const orgl::CDX11Texture* depth = renderer->GetDepthTarget();
  const orgl::S_TEXTURE_BINDING* const* slots = blur->m_textureSlots;
  check("inputs", depth && slots[0] == &depth->m_binding && slots[1] && slots[2] && slots[1] != slots[0] &&
                      slots[2] != slots[0] && slots[1] != slots[2]);
}

void NoteReflectionMarch() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  const auto* march =
      render ? dynamic_cast<const CScreenSpaceMarchShader*>(render->GetSpecialShader(eSPECIAL_REFLECTIONS)) : nullptr;
  g_run.reflectionMarchFound = march && march->m_ownTable;
  if (!g_run.reflectionMarchFound) return;
  std::string& wrong = g_run.reflectionMarchWrong;
  auto check = [&](const char* name, bool ok) {
    if (!ok) wrong += std::string(wrong.empty() ? "" : ", ") + name;
  };
  auto same = [](const f32* v, std::array<f32, 4> e) {
    return Near(v[0], e[0]) && Near(v[1], e[1]) && Near(v[2], e[2]) && Near(v[3], e[3]);
  };
  using March = CScreenSpaceMarchShader;
  const orgl::CShaderParameterTable& t = *march->m_ownTable;
  const auto& r = talv::fixtures::kFixtureReflectionWords;
  const f32 w = static_cast<f32>(render->GetConfig().width), h = static_cast<f32>(render->GetConfig().height);
  const u32 steps = static_cast<u32>(r[2]);
  check("steps", t.Slot(March::eMARCH_STEP_COUNT).value.words[0] == steps);
  check("range", same(t.Slot(March::eMARCH_RANGE).value.floats, {2.0f / h, w / h, 1.0f / (r[4] - r[3]), -r[3] / (r[4] - r[3])}));
  check("distance", same(t.Slot(March::eMARCH_DISTANCE).value.floats, {r[6], 1.0f / (r[6] - r[5]), -r[5] / (r[6] - r[5]), 0.0f}));
  const f32 from = std::trunc(static_cast<f32>(steps) * r[1]), span = static_cast<f32>(steps) - from;
  check("fade", same(t.Slot(March::eMARCH_STEP_FADE).value.floats, {1.0f / span, -from / span, 2.0f / r[7], 1.0f - 1.0f / r[7]}));
  // Level pass 5 reads level 4: the picture's size halved four times.
  const u32 wi = render->GetConfig().width, hi = render->GetConfig().height;
  check("level", same(t.Slot(March::eMARCH_LEVEL).value.floats,
                      {0.5f / static_cast<f32>(std::max(wi >> 4, 1u)), 0.5f / static_cast<f32>(std::max(hi >> 4, 1u)), 4.0f, 0.0f}));
}

// The part drawer the composition root filled, while the watch below stands in.
void (*g_realDrawPart)(SDrawContext*, orgl::CShader*) = nullptr;

// Whether the scene's "mL2P" is the transform table's bone rows (three
// float4 rows holding the columns of the first matrix) times "mW2P".
bool LocalToProjectionMade(const orgl::CShaderStateManager& manager) {
  const orgl::CShaderParameterTable* scene = manager.GetTable(orgl::eST_SCENE);
  const orgl::CShaderParameterTable* transform = manager.GetTable(orgl::eST_TRANSFORM);
  auto floats = [](const orgl::S_SHADER_PARAM& p) {
    return p.valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(p.value.storage) : p.value.floats;
  };
  const f32* l2p = floats(scene->Slot(orgl::eSS_L2P));
  const f32* rows = floats(transform->Slot(orgl::eTS_L2W));
  const f32* w2p = floats(transform->Slot(orgl::eTS_W2P));
  if (!l2p || !rows || !w2p) return false;
  orgl::S_FLOAT_MATRIX44 local{}, camera, expected;
  for (u32 c = 0; c < 3; ++c)
    for (u32 r = 0; r < 4; ++r) local.m[r][c] = rows[4 * c + r];
  local.m[3][3] = 1.0f;
  std::memcpy(&camera, w2p, sizeof camera);
  Mat44Multiply(&expected, &local, &camera);
  for (u32 i = 0; i < 16; ++i)
    if (!Near(l2p[i], (&expected.m[0][0])[i])) return false;
  return true;
}

void WatchPrePassDraw(SDrawContext* context, orgl::CShader* shader) {
  g_realDrawPart(context, shader);
  if (!shader || !shader->m_context) return;
  if (const orgl::CShaderStateManager* manager = shader->m_stateManager;
      manager && (manager->GetTable(orgl::eST_SCENE)->m_active >> orgl::eSS_L2P & 1)) {
    ++g_run.localToProjectionDraws;
    g_run.localToProjectionMade += LocalToProjectionMade(*manager) ? 1 : 0;
  }
  if (!shader->FindAccessory("RefractionPrePass")) {
    g_run.otherPartReferences.insert(shader->m_context->GetAlphaRef());
    return;
  }
  const f32* threshold = OwnFloats(shader, "fRpAlphaThres");
  const u32 reference = shader->m_context->GetAlphaRef();
  ++g_run.prePassDraws;
  g_run.prePassDrawsAtThreshold += threshold && reference == static_cast<u32>(threshold[0] * 255.0f) ? 1 : 0;
  g_run.prePassReferences.insert(reference);
}

// The material part drawer the composition root filled, while its watch stands in.
void (*g_realDrawMaterialPart)(SDrawContext*, orgl::CShader*) = nullptr;

// A kind-1 part (the weapon's and the field items' drawn part) draws with
// its node set's parameter vectors in the scene's control constants, and
// its draw records (its commit and its sub-mesh draws).
void WatchMaterialPartDraw(SDrawContext* context, orgl::CShader* shader) {
  const u32* before = shader && shader->m_context ? shader->m_context->GetWritePointer() : nullptr;
  g_realDrawMaterialPart(context, shader);
  if (g_run.battleFrames + 1 == g_runningFrames) NotePatternRows(g_pBattleMain);
  if (!shader || !shader->m_context || !shader->m_stateManager) return;
  ++g_run.materialPartDraws;
  g_run.materialPartDrawsRecorded += shader->m_context->GetWritePointer() != before ? 1 : 0;
  const orgl::S_SHADER_PARAM& ctrl = shader->m_stateManager->GetTable(orgl::eST_SCENE)->Slot(orgl::eSS_CTRL);
  const auto* vectors = ctrl.valueState == orgl::eSVS_STORAGE ? static_cast<const f32*>(ctrl.value.storage) : nullptr;
  g_run.materialPartDrawsWithVectors +=
      vectors && std::memcmp(vectors, talv::fixtures::kFixtureWeaponPartVectors,
                             sizeof talv::fixtures::kFixtureWeaponPartVectors) == 0
          ? 1
          : 0;
}

using DrawPartSeam = void (*)(SDrawContext*, orgl::CShader*);

// A watch stands in for a filled seam (keeping the real drawer) and gives it back.
void StandIn(DrawPartSeam* seam, DrawPartSeam* real, DrawPartSeam watch, bool on) {
  const bool watching = *seam == watch;
  if (on && !watching && *seam) {
    *real = *seam;
    *seam = watch;
  } else if (!on && watching) {
    *seam = *real;
  }
}

// The watches stand in for the running frames only.
void WatchPrePassDraws(bool on) {
  StandIn(&g_DrawListPartSeams.drawMaterialPart, &g_realDrawMaterialPart, &WatchMaterialPartDraw, on);
  StandIn(&g_DrawListPartSeams.drawPart, &g_realDrawPart, &WatchPrePassDraw, on);
}

void NoteBodyRowAccessories() {
  const CRenderSystem* render = g_pSceneRoot ? g_pSceneRoot->renderSystem : nullptr;
  if (!render) return;
  u32 index = 0;
  for (const char* name : talv::fixtures::kFixtureSideMaterials) {
    const SSceneMaterial* material = FindSceneMaterial(HashMaterialName(name));
    for (u32 row : {material ? material->entryA : ~0u, material ? material->entryB : ~0u}) {
      const u32 bodyRow = index++ % 4;
      const talv::fixtures::SFixtureBillboard& kind = talv::fixtures::kFixtureBodyBillboards[bodyRow];
      const bool transmits = bodyRow < talv::fixtures::kFixtureTransmitBodyRows;
      orgl::CShader* shader = render->GetShaderTable().GetShader(row);
      if (!shader) continue;
      bool named = true;
      for (const char* accessory : talv::fixtures::kFixtureBodyRowAccessories)
        named = named && shader->FindAccessory(accessory);
      g_run.bodyRowsExtra += named ? 1 : 0;
      const SShaderRecord* record = render->GetShaderTable().GetRecord(row);
      const bool flagged = record && (record->flags & kShaderFlagTransmit);
      g_run.bodyRowsTransmitFlagged += flagged && transmits && shader->FindAccessory("SSSTransmit") ? 1 : 0;
      g_run.bodyRowsTransmitWrongFlag += flagged != transmits ? 1 : 0;
      const orgl::S_SHADER_PARAM* pitch = OwnConstant(shader, "nClstPtch");
      if (!pitch || pitch->value.words[0] == 0) continue;
      ++g_run.bodyRowsDrawn;
      g_run.bodyBillboardsDrawn.push_back(kind.type);
      const f32* view = OwnFloats(shader, "mITW2V");
      if (!view || !std::all_of(view, view + 16, [](f32 x) { return std::isfinite(x); })) {
        ++g_run.bodyRowsUnregular;
        continue;
      }
      g_run.bodyRowsBillboarded += BillboardSet(shader, kind) ? 1 : 0;
      const u32 skinning = shader->m_indices[orgl::CShader::eSB_SKINNING];
      const u32 stages = shader->m_indices[orgl::CShader::eSB_STAGES];
      // The body's list: one stage on coordinate set 16, no map.
      const orgl::S_TEXTURE_STAGE_LIST& list = shader->m_stageList;
      const bool listed = list.stageCount == 1 && list.entries[0].coordinates != 0 && list.spMap < 0 &&
                          shader->m_textureStages.stageCount == 1;
      if (skinning == 1 && stages == 1 && listed)
        ++g_run.bodyRowsOnServedVariants;
      else if (g_run.bodyVariantsWrong.empty())
        g_run.bodyVariantsWrong = "row " + std::to_string(row) + ": skinning block " + std::to_string(skinning) +
                                  ", stage block " + std::to_string(stages) + (listed ? "" : ", not the body's list");
      const std::string wrong = ExtraConstantsWrong(shader);
      g_run.bodyRowsExtraSet += wrong.empty() ? 1 : 0;
      if (g_run.bodyExtraWrong.empty()) g_run.bodyExtraWrong = wrong;
      if (!transmits) continue;
      ++g_run.bodyRowsTransmitDrawn;
      const std::string transmit = TransmitConstantsWrong(shader);
      g_run.bodyRowsTransmitSet += transmit.empty() ? 1 : 0;
      if (g_run.bodyTransmitWrong.empty()) g_run.bodyTransmitWrong = transmit;

    }
  }
}

// The character step jobs over a stretch of running frames, in the form
// the road gives the world (the cost chooser's otherwise): every character
// a step job steps is posed once a world frame, on a worker's thread when
// the form is the workers'. A step job runs on a copy of the frame context
// (a worker's, or the step pass's), the deferred main-thread path on the
// world's own: that tells the two apart. Both fixture models carry a rig,
// and a rigged character steps on the deferred path: over the stretch the
// computer's characters stand on their bodies alone, as a model without a
// rig set does, and take their rigs back after it.
struct S_STEP_COUNT {
  u32 jobPoses = 0, mainPoses = 0, offMain = 0;
  bool activeAtStart = false;
};
// Keyed before the stretch and only read-modified in it: each character's
// job runs on one worker, and the world waits for them before the road
// reads the counts.
std::map<const CCharacter*, S_STEP_COUNT> g_stepCounts;
std::thread::id g_roadThread;
CharaStepFn g_realPoseStep = nullptr;
u32 g_stepJobsFrameCounter = 0;
struct S_LENT_RIG {
  const CCharacter* character;
  CCharaModelSet* set;
  EvaluateSupportJointRig* rig;
  orgl::CResource* params;  // a reference the road holds over the stretch
};
std::vector<S_LENT_RIG> g_lentRigs;

void CountedPoseStep(CCharacter* c, const SCharaStepContext& context) {
  const auto it = g_stepCounts.find(c);
  if (it != g_stepCounts.end()) {
    S_STEP_COUNT& n = it->second;
    if (context.frame == &g_pBattleWorld->m_frameContext) {
      ++n.mainPoses;
    } else {
      ++n.jobPoses;
      n.offMain += std::this_thread::get_id() != g_roadThread;
    }
  }
  g_realPoseStep(c, context);
}

bool SteppedWithModel(const CCharacter* c) {
  const CCharaModelSet* model = c->GetModel();
  return (c->m_stateA & kCharaStateAActive) && model &&
         (model->channels[0].motionIn || model->channels[0].motion || model->parts[0]);
}

// Runs after NoteTheFight, which waited for the last frame's step jobs.
void NoteTheStepJobs() {
  CBattleWorld* world = g_pBattleWorld;
  if (!g_stepJobForm || !world) return;
  if (g_run.battleFrames == kStepJobsFrom) {
    g_stepCounts.clear();
    g_lentRigs.clear();
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
      g_stepCounts[c].activeAtStart = SteppedWithModel(c);
      CCharaModelSet* set = c->GetModel();
      if ((c->m_kindFlags & kCharaKindPlayer) || !set || !set->rig || !set->rigParams) continue;
      g_lentRigs.push_back({c, set, set->rig, set->rigParams});
      static_cast<void>(orgl::AddResourceRef(set->rigParams));
      set->ReleaseRig();
    }
    g_roadThread = std::this_thread::get_id();
    g_realPoseStep = g_charaSteps[kCharaStepPose];
    g_charaSteps[kCharaStepPose] = &CountedPoseStep;
    g_stepJobsFrameCounter = world->m_frameContext.frameCounter;
    world->SetWorkerForm(*g_stepJobForm);
  } else if (g_run.battleFrames == kStepJobsFrom + kStepJobsFrames) {
    world->SetWorkerForm(CBattleWorld::EWorkerForm::kChosen);
    g_charaSteps[kCharaStepPose] = g_realPoseStep;
    for (const S_LENT_RIG& lent : g_lentRigs) {
      bool kept = false;
      for (const CCharacter* c = ActiveHead(); c && !kept; c = c->m_poolNext) kept = c == lent.character && c->GetModel() == lent.set;
      if (kept) static_cast<void>(lent.set->SetRig(lent.rig, lent.params));
      orgl::ReleaseResourceRef(lent.params);
    }
    g_run.stepJobs.rigsLent = static_cast<u32>(g_lentRigs.size());
    g_lentRigs.clear();
    S_BATTLE_RUN::S_STEP_JOBS& r = g_run.stepJobs;
    r.worldFrames = world->m_frameContext.frameCounter - g_stepJobsFrameCounter;
    r.callerBatches = world->m_batchesOnCaller;
    CHash h;
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
      const auto it = g_stepCounts.find(c);
      if (it == g_stepCounts.end() || !it->second.activeAtStart || !SteppedWithModel(c)) continue;
      const S_STEP_COUNT& n = it->second;
      ++r.characters;
      if (!n.jobPoses) continue;
      ++r.jobs;
      // The one main-thread pose: the deferred step the frame before the
      // stretch left to the next pre-pass.
      r.posesOnFrames += n.jobPoses == r.worldFrames && n.mainPoses <= 1;
      r.offMain += n.offMain == n.jobPoses;
      h.Add(c->m_position);
      const SCharaPoseView& pose = c->GetModel()->poseView;
      for (u32 j = 0; pose.jointMatrices && j < pose.jointCount; ++j) h.Add(pose.jointMatrices[j]);
    }
    r.hash = h.value;
    for (const auto& [c, n] : g_stepCounts)
      r.note += " " + std::to_string(n.jobPoses) + "/" + std::to_string(n.mainPoses) + "/" + std::to_string(n.offMain);
    g_stepCounts.clear();
  }
}

void ScriptFrame() {
  NominalFrame();
  if (g_confirm.Release()) return;
  const u32 id = g_FlowStateManager.GetCurrentId();
  if (!g_titleFrames) g_confirm.PressOnMessage();
  if (g_run.battleFrames > 0 && id != eSTATE_IN_BATTLE && (g_run.afterBattle.empty() || g_run.afterBattle.back() != id))
    g_run.afterBattle.push_back(id);
  if (id == kTitle && !g_FlowStateManager.IsLoading()) {
    ++g_titleFrames;
    if (!g_run.entered && g_titleFrames == 30) {
      if (g_fromTitle) {
        // Entered once the dispatcher is made; the title fades out first.
        if (!g_decided)
          static_cast<CTitleState*>(g_FlowStateManager.GetCurrentState())->Decide(CTitleScreen::kExitFurtherMode);
        g_decided = true;
      } else if (g_viaWarMap) {
        EnterWarMap();
      } else {
        EnterFixtureBattle();
      }
    } else if (g_resume.wanted && !g_resume.resumed && g_run.entered && ++g_run.titleFramesAfter == 10) {
      g_run.titleFramesAfter = 0;
      if (g_fromTitle) {
        // The campaign goes on into its story as a loaded one does: the
        // dispatcher finds the chapter's sequence again, whose snapshot
        // holds the battle as it was left.
        g_resume.snapshotStored = CurrentSnapshotHoldsBattle();
        ChangeFlowState(kStoryDispatch, 0, 0, 0, 0);
        g_resume.resumed = true;
      } else {
        EnterFixtureBattle(true);
      }
    } else if (g_resume.resumed && g_resume.resumedFrames && ++g_run.titleFramesAfter == 10) {
      g_resume.emptiedAfterResume = g_pBattleMain && g_pBattleMain->IsEmpty();
      plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
    } else if (!g_resume.wanted && g_run.entered && ++g_run.titleFramesAfter == 10) {
      const CBattleMain* main = g_pBattleMain;
      g_run.emptiedAfterLeave = main && main->IsEmpty();
      g_run.sceneLightsGone = g_pSceneRoot && g_pSceneRoot->lightManagers[1].GetCount() == 0 &&
                              g_pSceneRoot->lightManagers[1].GetBatchCount() == 0;
      g_run.actionCamerasGone = main && !main->m_actionCameras[0] && !main->m_actionCameras[1];
      // The title holds the HUD group again, with its own sheets.
      g_run.hudSheetsGone = !g_UiResourceGroups[2].HasSheet(17218) && !g_UiResourceGroups[2].HasSheet(7763);
      g_run.lightMapGone = orgl::CLightMapParameter::PeekCurrent() == nullptr;
      g_run.environmentGone = g_pSceneRoot && g_pSceneRoot->environment &&
                              !g_pSceneRoot->environment->presetCount && !g_pSceneRoot->environment->textures[0];
      g_run.hudObjectsOut =
          !g_HudServices.units && !g_HudServices.speakers && !g_HudServices.battle && !g_pHudWorldIconSource;
      g_run.loadQueueGone = g_pResourceLoadQueue == nullptr;
      g_run.stageDrawsGone = adapters::LiveStageDrawCount() == 0;
      g_run.viewPartsOut = adapters::BattleViewParts(0).d.value == CViewLevelPart::kHidden;
      g_run.collisionGone = !orgl::g_pCollisionBodyTable && !orgl::g_pCollisionWorldHolder;
      g_run.sessionGone = CBattleSession::Current() == nullptr;
      g_run.battleSlotsEmpty = !g_pBattleWorld && !g_pUnitManager && !g_pProjectileManager && !g_pCharacterSpatialIndex &&
                               !orgl::g_pCollisionBodyTable && !orgl::g_pCollisionWorldHolder && !g_pFieldEventManager &&
                               !g_pEventDirector && !g_pHudWorldIconSource && !g_pFieldPointList && !g_pAreaMap &&
                               !g_pCurrentBattleView;
      g_run.talkGone = main && !main->m_talk && !adapters::GetBattleTalk();
      g_run.cutTalkEnded = !(g_BattleGlobals.flags & eBF_TALKING) && g_pCaptionBar &&
                           g_pCaptionBar->messageId != kCaptionTalk;
      NetTroopView view{};
      g_run.netRecordsGone = g_pNetBattle && g_pNetBattle->GetOfficerCount() == 0 && !g_pNetBattle->GetTroop(0, &view);
      plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
    }
    return;
  }
  if (id == 51 && !g_FlowStateManager.IsLoading()) {
    ++g_warMapFrames;
    if (g_warMapFrames == 30)
      g_warMapPictures = g_ImageBank.Group(3).IsReady() && g_ImageBank.Group(3).HasSheet(16135) &&
                         g_ImageBank.Group(4).HasSheet(18310) && g_ImageBank.FindGroupSprite(17421) != nullptr;
    if (g_warMapFrames == 30) {
      const CMapRenderer* map = g_pMapRenderer;
      g_warMapDrawn = g_FlowServices.battleEntry && g_FlowServices.battleEntry->HasMapRenderer() && map &&
                      map->drawEnabled && map->drawReady;
      NoteMapWater(map);
      NoteMapOptionSlots(map);
      NoteMapShadowFit(map);
      if (map && map->GetShadowMapper()) NoteMapShadowReceivers(*map->GetShadowMapper());
    }
    // Closed on request, or by the hang guard.
    if ((g_warMapClose && g_warMapFrames == g_warMapClose) || g_warMapFrames == 1200)
      plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
  }
  if (id != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  if (g_resume.resumed) return ResumedBattleFrame();
  const CBattleMain* main = g_pBattleMain;
  if (const CResourceLoadQueue* queue = g_pResourceLoadQueue) {
    g_run.loadQueue = true;
    g_run.loadCommandFrames += queue->HasCommand() ? 1 : 0;
  }
  if (++g_run.battleFrames > 1 && g_run.battleFrames <= g_runningFrames && CollisionShapes() > 0)
    ++g_run.framesWithBodies;
  if (g_run.battleFrames <= g_runningFrames) {
    NoteTheFight();
    NoteTheStepJobs();
    NoteCharacterActions();
    NoteAiReleases();
    NoteTheLevelUpShots();
  }
  if (g_run.battleFrames == 1) {
    g_run.musicAtStart = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -2;
    g_run.storySequenceRecorded =
        RecordHoldsSequence(FindUnlockCategory(fx::kFixtureStoryScenario), fx::kFixtureStoryScenario);
    g_run.clockAtStart = g_BattleGlobals.clock;
    g_run.elapsedAtStart = g_BattleGlobals.elapsed;
    g_run.stageLoaded = main && main->m_stage;
    g_run.stageMapBuilt = main && main->m_stageMap;
    g_run.aiRoot = main && main->m_aiRoot;
    g_run.battleWorld = g_pBattleWorld != nullptr;
    if (const CBattleSession* session = CBattleSession::Current()) {
      g_run.sessionSerial = session->Serial();
      g_run.sessionHeldBattle = session->Main() == main && session->World() == g_pBattleWorld && session->World() &&
                                session->Ai() == main->m_aiRoot && session->Ai() && session->Hud() &&
                                session->FieldEvents() && session->FieldEvents() == g_pFieldEventManager &&
                                session->Collision() == orgl::g_pCollisionBodyTable && session->View(0) &&
                                session->View(0) == main->m_views[0] && session->ActionCamera(0) &&
                                session->ActionCamera(1) == main->m_actionCameras[1];
    }
    g_run.hudAtStart = HudRunning(main);
    // Each camera made its light set and scene parameter object.
    g_run.actionCameras = main && main->m_actionCameras[0] && main->m_actionCameras[1] &&
                          main->m_actionCameras[0] != main->m_actionCameras[1];
    for (u32 i = 0; g_run.actionCameras && i < 2; ++i)
      g_run.actionCameras = main->m_actionCameras[i]->GetLightSet() && main->m_actionCameras[i]->GetParameterObject();
    g_run.collectionsAtStart = adapters::CharaDrawCollections();
    if (const CGameResourceManager* resources = g_pGameResourceManager) {
      const i32 model = resources->GetRegisteredCharacter(0);
      g_run.playerRegistered = model >= 0 && resources->GetPlayerSlot(0).modelId == model &&
                               resources->GetCaches().model->IsLoaded(static_cast<u32>(model));
    }
    g_run.hudSheets = g_UiResourceGroups[2].IsReady() && g_UiResourceGroups[2].HasSheet(17218) &&
                      g_UiResourceGroups[2].HasSheet(7763);
    const CEnvironmentSet* environment = g_pSceneRoot ? g_pSceneRoot->environment : nullptr;
    g_run.environment = environment && environment->presetCount && environment->textures[0] &&
                        environment->textures[1] && g_pSceneRoot->environmentIndex == 4;
    g_run.colourPalette = g_pModelColorPalette != nullptr;
    if (const CStage* stage = main ? main->m_stage : nullptr) {
      g_run.lightMap = stage->m_lightMap && stage->m_lightMap == orgl::CLightMapParameter::PeekCurrent() &&
                       stage->m_lightMap->m_stageSize[0] == 64000.0f;
      g_run.stageFramesAtStart = stage->m_frameCounter;
      if (const CStageMaterialTable* table = stage->GetMaterialTable()) {
        g_run.materials = true;
        for (u32 id = kStageMaterialFirst; id <= kStageMaterialLast; ++id)
          for (u32 bank = 0; bank < kStageMaterialBanks; ++bank)
            g_run.materials = g_run.materials && table->GetRecord(bank, id).shader;
      }
      g_run.sceneBuilder = stage->m_sceneBuilder != nullptr;
      if (const StageJobSources* sources = stage->m_jobSources) {
        // The fine cell of 500 under the first crate holds it.
        const StageObjectIndexes& indexes = sources->indexes;
        const f32* at = talv::fixtures::kFixtureCratePositions[0];
        const u64 cell = u64(at[0] / 500.0f) + (u64(at[2] / 500.0f) << sources->columnShift);
        const u32* from = indexes.cellOffsets.Get(cell);
        const u32* to = indexes.cellOffsets.Get(cell + 1);
        const StagePlacedObjectRecord* object = sources->objects.Get(0);
        bool listed = false;
        for (u32 k = from ? *from : 0; from && to && k < *to; ++k)
          listed = listed || (indexes.cellArray.Get(k) && *indexes.cellArray.Get(k) == 0);
        g_run.gatherSources = sources->objects.count == 3 && object && object->world.m[3][0] == at[0] && listed;
      }
      if (stage->m_sceneBuilder) g_run.buildCyclesAtStart = stage->m_sceneBuilder->GetCyclesRun();
      g_run.stageView = stage->GetPlayerView(0) && main->m_stageViews[0] == stage->GetPlayerView(0) &&
                        !stage->GetPlayerView(1) && !main->m_stageViews[1] && stage->GetObjectDrawData() &&
                        stage->GetPlayerView(0)->GetDrawRecord().objectDrawData == stage->GetObjectDrawData();
    }
    g_run.stageDrawsAtStart = adapters::LiveStageDrawCount();
    g_run.viewParts = main && main->m_views[0] && main->m_views[0]->GetPartCount() == 3 &&
                      adapters::BattleViewParts(0).d.value == CViewLevelPart::kVisible;
    g_run.stageDrawsRunAtStart = adapters::StageDrawsRun();
    g_run.skyDomesAtStart = adapters::SkyDomesDrawn();
    g_run.skyModelMeshesAtStart = adapters::SkyModelMeshesDrawn();
    g_run.skyLayersAtStart = adapters::SkyLayersDrawn();
    // View 0's owner hands the sky its cloud parameters: one surface entry
    // switched on, the clouds centred away from the origin, the sky model
    // at unit scale.
    if (CSceneView* view0 = main && g_handCloudParams ? main->m_views[0] : nullptr) {
      SStageCloudParams clouds = view0->GetCloudParams();
      clouds.surface[2] = {1, {kRoadSurfaceValues[0], kRoadSurfaceValues[1]}};
      clouds.centre = {4000.0f, kRoadCloudCentreY, 8000.0f, 1.0f};
      clouds.planeHeight = kRoadPlaneHeight;
      clouds.planeColour = {kRoadPlaneRed, 0.5f, 0.5f, 1.0f};
      clouds.skyModelScale = 1.0f;
      clouds.particleCounts[0] = clouds.particleCounts[1] = kRoadCloudParticles;
      view0->SetCloudParams(clouds);
    }
    if (const CStage* stage = main ? main->m_stage : nullptr)
      g_run.terrainPatternsAtStart = stage->m_terrain ? stage->m_terrain->GetPatternPassesDrawn() : 0;
    g_run.objectDrawsAtStart = adapters::StageObjectDrawsRun();
    SScreenBurstView burst;
    const CSceneView* view0 = main ? main->m_views[0] : nullptr;
    g_run.burstView = view0 && g_ScreenBurstSeams.getView && g_ScreenBurstSeams.getView(0, &burst) &&
                      burst.camera == &view0->GetCamera(1) && burst.lights == view0->GetContext(0) &&
                      burst.lights && g_ScreenBurstSeams.rootScene() == g_pSceneRoot->scene &&
                      g_ScreenBurstSeams.playerCount() == adapters::BattlePlayerCount();
    g_run.sharedEffectParams = g_pSharedEffectParams != nullptr;
    g_run.passTexturesAtStart = adapters::StagePassTexturesLent();
    g_run.riverPassesAtStart = adapters::RiverPassesRun();
    g_run.focusCastersAtStart = adapters::StageFocusCastersAdded();
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) ++g_run.charactersAtStart;
    g_run.fieldBoxes = FixtureBoxesInTheWorld();
    g_run.collisionWorld = orgl::g_pCollisionBodyTable && main && main->m_collisionWorldFlag;
    g_run.collisionStepsAtStart = CollisionSteps();
  }
  // The route tables marked for a rebuild one frame before the end: that
  // frame's AI still sees them as every run does, then its route step
  // takes the build up (each slice builds at least one cell).
  NoteTheStage(main);
  CRouteGrid* grid = main && main->m_stageMap ? main->m_stageMap->GetRouteGrid() : nullptr;
  if (g_talkScript) TalkScriptFrame();
  // The battle events' music action (11): track 56 with second word 2,
  // played as the action plays it while no slot is set.
  if (g_resume.wanted && g_run.battleFrames == kResumeMusicFrame && g_BattleRulesServices.sound)
    g_BattleRulesServices.sound->PlayMusic(kResumeTrack, kResumeTrackVariant, false);
  if (g_resume.wanted) HearTheMusic(g_run.battleFrames, &g_resume.playingAtSuspend, &g_resume.rmsBeforeSuspend);
  if (grid && g_run.battleFrames == g_runningFrames - 1) {
    grid->MarkTablesDirty();
    g_run.routeTablesDirtied = true;
  }
  NoteThePlayersWeapon();
  WatchPrePassDraws(g_run.battleFrames < g_runningFrames);
  if (g_run.battleFrames == g_runningFrames) {
    NoteBodyShaders();
    NoteBodyClusters();
    NoteBodyRowAccessories();
    NoteSubsurfaceBlur();
    NoteReflectionMarch();
    NoteLightCuller();
    NotePatternRowsCleared();
    g_run.charaPartsGathered = adapters::GatheredCharaParts();
    g_run.charaDrawListEntries = adapters::CharaDrawListEntries(0);
    if (const CSceneRoot* root = g_pSceneRoot) {
      g_run.sceneLights = root->lightManagers[1].GetCount();
      g_run.sceneLightBatches = root->lightManagers[1].GetBatchCount();
    }
    g_run.routeBuildStepped =
        grid && g_run.routeTablesDirtied && (!grid->IsTableBuildPending() || grid->BuildCursor() != kRouteBuildComplete);
    g_run.clockAtRequest = g_BattleGlobals.clock;
    g_run.elapsedAtRequest = g_BattleGlobals.elapsed;
    g_run.hudAtEnd = HudRunning(main);
    g_run.charaCollections = adapters::CharaDrawCollections() - g_run.collectionsAtStart;
    g_run.charaDrawEntries = adapters::CollectedCharaDrawEntries();
    g_run.figureLayerDraws = FigureLayerDraws();
    g_run.figureTextures = GetFigureTextures() != nullptr;
    if (const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr) {
      g_run.cameraFieldOfView = camera->fieldOfView;
      const f32 d[3] = {camera->eye.x - camera->target.x, camera->eye.y - camera->target.y,
                        camera->eye.z - camera->target.z};
      g_run.cameraEyeToTarget = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    if (const CStage* stage = main ? main->m_stage : nullptr) {
      g_run.stageFrames = stage->m_frameCounter - g_run.stageFramesAtStart;
      if (stage->m_sceneBuilder) g_run.buildCycles = stage->m_sceneBuilder->GetCyclesRun() - g_run.buildCyclesAtStart;
    }
    NoteTheDefeats();
    g_run.stateHash = BattleStateHash();
    NoteCharactersAtTheEnd();
    static_cast<void>(adapters::BattleViewRecords(&g_run.viewRecords));
    g_run.stageDrawsRun = adapters::StageDrawsRun() - g_run.stageDrawsRunAtStart;
    g_run.worldCountdowns = adapters::StageWorldCountdowns().requests;
    g_run.skyDomes = adapters::SkyDomesDrawn() - g_run.skyDomesAtStart;
    g_run.skyModelMeshes = adapters::SkyModelMeshesDrawn() - g_run.skyModelMeshesAtStart;
    g_run.skyLayers = adapters::SkyLayersDrawn();
    NoteTheSkyAndGrass(main ? main->m_stage : nullptr);
    if (const CStage* stage = main ? main->m_stage : nullptr)
      g_run.terrainPatterns =
          (stage->m_terrain ? stage->m_terrain->GetPatternPassesDrawn() : 0) - g_run.terrainPatternsAtStart;
    g_run.worldCountdownsOn = adapters::StageWorldCountdowns().on;
    g_run.objectDraws = adapters::StageObjectDrawsRun() - g_run.objectDrawsAtStart;
    g_run.passTexturesLent = adapters::StagePassTexturesLent() - g_run.passTexturesAtStart;
    g_run.riverPasses = adapters::RiverPassesRun() - g_run.riverPassesAtStart;
    g_run.focusCasters = adapters::StageFocusCastersAdded() - g_run.focusCastersAtStart;
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) ++g_run.charactersAtEnd;
    g_run.fieldBoxesAtEnd = FixtureBoxesInTheWorld();
    // The model work recorded this frame has run: the joint-distance blocks
    // hold this frame's factors.
    if (orgl::g_pModelUpdateSystem) orgl::g_pModelUpdateSystem->Drain();
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
      g_run.charactersParked += (c->m_stats.flags & kCharaStatsParked) ? 1 : 0;
      const CCharaModelSet* model = c->GetModel();
      g_run.charactersWithModels += model ? 1 : 0;
      g_run.charactersOnCharaModel += c->m_spawnParams.model.modelId == fx::kFixtureCharaModel ? 1 : 0;
      g_run.charactersWithCloth += model && HasBodyCloth(*model) ? 1 : 0;
      if (model && c->m_spawnParams.model.modelId == fx::kFixtureCharaModel) {
        g_run.hipReachFactor = HipReachFactorOf(*model);
        g_run.charactersWithHipReach += std::fabs(g_run.hipReachFactor - ExpectedHipReachFactor()) < 1e-3f ? 1 : 0;
      }
      g_run.charactersWithMotion += model && (model->channels[0].motion || model->channels[0].motionIn) ? 1 : 0;
      g_run.charactersOnTypePack += c->m_action.motionTable && c->m_action.motionCount ? 1 : 0;
      const SCharaViewBlock* tested = model ? &model->DrawBlock() : nullptr;
      const bool inView = tested && tested->depth[0] > 0.0f && !(tested->state & ViewCulled(0));
      g_run.charactersInView += inView ? 1 : 0;
      const CVisualObject* weapon = c->m_attachments.objects;
      g_run.weaponsInView += inView && weapon && weapon->modelSet && (weapon->modelSet->flags & kModelSetDrawn) ? 1 : 0;
      g_run.charactersPosed += model && PoseIsFinite(*model) ? 1 : 0;
      g_run.proxies += HasProxy(c) ? 1 : 0;
    }
    const CUnitManager* units = g_pBattleWorld ? g_pBattleWorld->m_unitManager : nullptr;
    for (const CFieldItem* item = units ? units->GetFieldItemHead() : nullptr; item; item = item->next) {
      const SCharaViewBlock* tested = item->modelSet ? &item->modelSet->DrawBlock() : nullptr;
      g_run.fieldItemsInView += tested && tested->depth[0] > 0.0f && !(tested->state & ViewCulled(0)) ? 1 : 0;
    }
    g_run.collisionSteps = CollisionSteps() - g_run.collisionStepsAtStart;
    if (g_pOfficerTable)
      for (u32 i = 0; i < kOfficerCount; ++i) {
        const COfficer* o = g_pOfficerTable->Get(i);
        g_run.ambushersIn += o->IsInUse() && o->Has(eOS_AMBUSHER) && o->Has(eOS_HIDDEN) ? 1 : 0;
      }
    if (g_pTroopTable)
      for (u32 i = 0; i < kTroopCount; ++i) g_run.troopsInUse += (g_pTroopTable->Get(i)->flags & eTF_IN_USE) ? 1 : 0;
    const CForce* player = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
    g_run.playerCharacter = player && player->character;
    if (INetBattle* net = g_pNetBattle; net && g_pTroopTable) {
      g_run.netOfficers = net->GetOfficerCount();
      g_run.netTroopsRead = g_run.troopsInUse > 0;
      for (u32 i = 0; i < kTroopCount; ++i) {
        const CTroop* t = g_pTroopTable->Get(i);
        NetTroopView view{};
        if (t->IsInUse()) g_run.netTroopsRead &= net->GetTroop(i, &view) && view.side == t->side;
      }
    }
    if (g_resume.wanted) {
      // A combo the resumed battle's world must carry on.
      if (g_pBattleWorld) {
        g_pBattleWorld->m_comboCount = 7;
        g_pBattleWorld->m_comboTimer = 100.0f;
      }
      // And a stage state word the resumed stage must read back.
      if (g_pBattleMain && g_pBattleMain->m_stage) g_pBattleMain->m_stage->m_keptWord = kStageWordAtSuspend;
      g_resume.tablesAtSuspend = TablesHash(&g_resume.officersAtSuspend, &g_resume.troopsAtSuspend);
      g_resume.elapsedAtSuspend = g_BattleGlobals.elapsed;
      g_resume.sideGaugeAtSuspend = g_BattleGlobals.sideGauge[1];
      g_resume.eventStatesAtSuspend = EventStates();
      g_resume.objectivesAtSuspend = HudObjectives();
      g_resume.firedAtSuspend = FiredEvents();
      if (!g_fromTitle) g_resume.written = WriteBattleSuspendData();
      g_resume.groupAtSuspend = g_BattleGlobals.bgmGroup;
      g_resume.digitAtSuspend = g_BattleGlobals.bgmDigit;
    }
    S_SEQUENCE_REQUEST request{};
    request.type = g_leaveRequest;
    ASSERT_TRUE(RequestSequence(request));
  }
}

void NoteSwitch(u32 id, u32) {
  if (id == kStoryDispatch) g_run.entered = true;
  const bool first = id == kPreBattle || id == kStoryDispatch || (g_viaWarMap && id == 50);
  if (first || !g_run.switches.empty()) g_run.switches.push_back(id);
}
// The switch observer RunBattle hands the run.
test::FlowSwitchObserver g_switchNote = NoteSwitch;

// The stand-ins a run reached, with their calls: what the run did not do.
void PrintReachedStandIns(const char* run) {
  u32 reached = 0;
  for (u32 i = 0; i < kStandInCount; ++i) reached += StandInCalls(static_cast<EStandIn>(i)) != 0;
  std::printf("%s reached %u of the %u stand-ins:\n", run, reached, kStandInCount);
  for (u32 i = 0; i < kStandInCount; ++i) {
    const EStandIn id = static_cast<EStandIn>(i);
    if (const u64 calls = StandInCalls(id))
      std::printf("  %-32s %8llu  %s\n", StandInInfo(id).name, static_cast<unsigned long long>(calls),
                  StandInInfo(id).where);
  }
}

class GameBattle : public GameStart {
 protected:
  // The fighting battle by day (no ambush holds its events), its folder
  // changed by `damage`, for its frames, the fall's held second and the
  // drop's collection; the battle scenario and the fight's switches put back.
  S_BATTLE_RUN RunFightBattle(S_RUN* run, test::FlowFrameObserver frame,
                              std::function<bool(const std::string&)> damage, u32 extraFrames = 0) {
    g_startPeriod = fx::kFixtureFightPeriod;
    damage_ = std::move(damage);
    const S_BATTLE_RUN battle =
        RunBattle(run, frame, false, kRunningFrames + kFinishHoldFrames + kDropCollectFrames + extraFrames);
    damage_ = nullptr;
    g_startPeriod = 0;
    g_fight.on = false;
    g_battleScenario = fx::kFixtureBattleScenario;
    return battle;
  }
  S_BATTLE_RUN RunBattle(S_RUN* run, test::FlowFrameObserver frame = ScriptFrame, bool resume = false,
                         u32 runningFrames = kRunningFrames, bool fromTitle = false) {
    g_run = {};
    g_sparks.clear();
    g_hitPlaces.clear();
    g_fromTitle = fromTitle;
    g_decided = false;
    g_resume = {};
    g_resume.wanted = resume;
    g_confirm = {};
    g_titleFrames = 0;
    g_runningFrames = runningFrames;
    const std::string documents = dir_.File("documents" + std::to_string(runs_));
    // The model-file rows are built into the program; the fixture's row
    // names its character model.
    SetResourceFileTables(g_resourceTables ? g_resourceTables : &fx::FixtureResourceFileTables());
    *run = RunNominal(documents, g_switchNote, frame);
    SetResourceFileTables(nullptr);
    g_confirm.Release();
    return g_run;
  }
};

// The fighter's fall to player 1 sets off the fall event (battle_fight_data.h):
// what it loaded, extended, ordered and turned, and what the squads then did.
void ExpectTheFallEvent() {
  const S_FIGHT::S_FALL& f = g_fight.fall;
  ASSERT_GT(f.frame, 0u) << "the fall event never fired";
  // 30 s more to the 30 minutes.
  EXPECT_EQ(f.limitBefore, fx::kFixtureFightMinutes * 60.0f);
  EXPECT_EQ(f.limitAfter, f.limitBefore + fx::kFixtureFightExtendSeconds);
  // The counters: player 1's KOs (the fighter's among them), the player
  // leaders' (player 1 alone), side 1's tally.
  EXPECT_GE(f.koCounter, 1);
  EXPECT_EQ(static_cast<u32>(f.koCounter), f.playerKos);
  EXPECT_EQ(f.leaderKoCounter, f.koCounter);
  EXPECT_EQ(static_cast<u32>(f.tallyCounter), f.sideTally);
  EXPECT_TRUE(f.playerFlag);
  EXPECT_TRUE(f.battleFlag);
  EXPECT_TRUE(f.progressBit);
  EXPECT_TRUE(f.idPair) << "player 1 never came into the HUD's id pairs";
  EXPECT_FLOAT_EQ(f.countdown, fx::kFixtureFightCountdownFrames / 60.0f);
  EXPECT_EQ(f.sideTop, fx::kFixtureFightSideTop);
  EXPECT_GE(f.sideGain, fx::kFixtureFightSideGain + 111u);  // the flat gain and grade 2's
  // The retreating squad turned back and left the field; the targeting
  // squad took player 1 and closed in; the turned squad is side 0's.
  EXPECT_TRUE(f.retreating);
  EXPECT_TRUE(f.dismissed);
  EXPECT_TRUE(f.retreatedAtEnd) << "the retreating squad never left the field";
  EXPECT_TRUE(f.targetIsPlayer);
  EXPECT_LT(f.nearestAfter, f.distanceAtOrder) << "the targeting squad never closed in on player 1";
  EXPECT_EQ(f.turnedSide, 0u);
}

// Then the orders event: where it sent each squad and what it set.
void ExpectTheOrdersEvent() {
  const S_FIGHT::S_ORDERS& f = g_fight.orders;
  ASSERT_EQ(f.frame, g_fight.fall.frame) << "the orders event never came with the fall event";
  // The coarse cell (5,000 units a side): an open fine cell's centre in it.
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_GE(f.coarseDest[i], fx::kFixtureFightCoarseCell[i] * 5000.0f + 500.0f);
    EXPECT_LT(f.coarseDest[i], (fx::kFixtureFightCoarseCell[i] + 1) * 5000.0f);
  }
  EXPECT_EQ(f.approachDest[0], fx::kFixtureFightApproachCell[0] * 1000.0f + 500.0f);
  EXPECT_EQ(f.approachDest[1], fx::kFixtureFightApproachCell[1] * 1000.0f + 500.0f);
  EXPECT_EQ(f.approachState, 3u) << "an order without an approach advances at once";
  EXPECT_TRUE(f.chaseTargetsPlayer);
  EXPECT_EQ(f.chaseFlag, 1u);
  EXPECT_EQ(f.chaseApproach, 2u) << "a spawned side-1 squad's wanted approach is state 2";
  ASSERT_GT(f.gaugeMax, 0.0f);
  EXPECT_FLOAT_EQ(f.gauge, f.gaugeMax * fx::kFixtureFightGaugePercent / 100.0f);
  EXPECT_EQ(f.warped[0], fx::kFixtureFightWarpCell[0] * 1000.0f + 500.0f);
  EXPECT_EQ(f.warped[1], fx::kFixtureFightWarpCell[1] * 1000.0f + 500.0f);
  // The warp despawned the squad and spawned it again there: its officer
  // stayed on the field, its leader whole in the warp cell, and player 1
  // was credited no KO for it.
  EXPECT_FALSE(f.warpedFell) << "the warped squad's officer fell at its warp";
  EXPECT_TRUE(f.warpedPresent);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_GE(f.warpedLeaderAt[i], fx::kFixtureFightWarpCell[i] * 1000.0f) << "axis " << i;
    EXPECT_LT(f.warpedLeaderAt[i], (fx::kFixtureFightWarpCell[i] + 1) * 1000.0f) << "axis " << i;
  }
  EXPECT_GT(f.warpedMaxLife, 0);
  EXPECT_EQ(f.warpedLife, f.warpedMaxLife);
  EXPECT_TRUE(f.fellWithLife.empty()) << f.fellWithLife.size() << " of side 1 fell with life left";
  EXPECT_LE(f.kosSettled - f.kosAtOrder, f.fellSpent.size()) << "player 1 was credited KOs no one fell for";
  for (u32 i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(f.rates[i], fx::kFixtureFightRates[i] / 100.0f) << "rate " << i;
  EXPECT_EQ(f.rateByte, fx::kFixtureFightRateByte);
  EXPECT_EQ(f.fieldEvent, fx::kFixtureFightFieldEvent);
  EXPECT_EQ(f.talkAction, kOfficerTalkActions[0]);
  EXPECT_TRUE(f.ownTroopFlag);
  // The guard (flag 28) guarded the officer and marked its leader's
  // character on every frame it stood on the field after.
  EXPECT_TRUE(f.guarded);
  EXPECT_GT(f.guardedLeaderFrames, 0u) << "the guarded squad's leader was never on the field after the orders";
  EXPECT_EQ(f.guardedLeaderMarked, f.guardedLeaderFrames);
  EXPECT_EQ(f.behaviour, fx::kFixtureFightBehaviour);
  EXPECT_FLOAT_EQ(f.attackRate, fx::kFixtureFightAttackRate / 100.0f);
  EXPECT_EQ(f.speed, fx::kFixtureFightSpeed);
  EXPECT_TRUE(f.forceFlag);
  EXPECT_EQ(f.rewardKind, 0u);
  EXPECT_EQ(f.rewardValue, fx::kFixtureFightReward);
  EXPECT_EQ(f.eventByteAfter, f.eventByteBefore + 1);
  EXPECT_EQ(static_cast<u32>(f.leadersKoCounter), f.leadersKos);
  EXPECT_EQ(static_cast<u32>(f.bestTallyCounter), f.bestTally);
  // What the chasing squad then did: it closed in on player 1. The release event, held behind
  // the second countdown, took player 1 out of the id pairs again.
  ASSERT_GT(g_fight.eventStates.size(), fx::FixtureFightOrdersEvent() + 1);
  EXPECT_TRUE(Fired(g_fight.eventStates[fx::FixtureFightOrdersEvent() + 1]));
  EXPECT_LT(f.chaseNearest, f.chaseAtOrder) << "the chasing squad never closed in on player 1";
  EXPECT_FALSE(f.idPairAtEnd);
  // The queued line event announced its numbered line, kept as one line
  // notice with the references taken before it.
  ASSERT_GT(g_fight.eventStates.size(), fx::FixtureFightOrdersEvent() + 2);
  EXPECT_TRUE(Fired(g_fight.eventStates[fx::FixtureFightOrdersEvent() + 2]));
  EXPECT_EQ(f.lineNotices, 1u) << "the line event's line noticed other than once: " << f.lineText;
  EXPECT_TRUE(f.lineMarksPlayer);
  EXPECT_TRUE(f.lineMarksCell);
  EXPECT_TRUE(f.lineMarksPoint) << "the line's large point is not marked";
  EXPECT_TRUE(f.lineMarksSmallPoint) << "the line's small point is not marked";
}

// The far squads never came onto the field: their troops met as records,
// whose clashes took the side-1 troop's life until it was lost to the other.
void ExpectTheFarClash() {
  const S_FIGHT::S_FAR& f = g_fight.far;
  ASSERT_TRUE(f.seen);
  EXPECT_FALSE(f.spawned);
  EXPECT_GT(f.lifeStart[0], 0u);
  EXPECT_GT(f.lifeStart[1], 0u);
  EXPECT_EQ(f.lifeLeast[0], 0u) << "the side-1 troop kept life";
  ASSERT_GT(f.lostFrame, 0u) << "the side-1 troop was never lost";
  EXPECT_TRUE(f.defeated);
  EXPECT_EQ(f.defeater, fx::kFixtureFightFarOfficers[1]);
  EXPECT_GE(f.kos, 1u);
}

// With them the extras event: the squad it sent, the flag, the HUD page,
// the count event armed again, the world's timer and the music.
void ExpectTheExtrasEvent() {
  const S_FIGHT::S_EXTRAS& f = g_fight.extras;
  ASSERT_EQ(f.frame, g_fight.fall.frame) << "the extras event never came with the fall event";
  // The coarse cell's open fine cell; a spawned side-1 squad wanting its
  // approach waits for it (state 2) instead of advancing.
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_GE(f.dest[i], fx::kFixtureFightApproachCoarseCell[i] * 5000.0f + 500.0f) << "axis " << i;
    EXPECT_LT(f.dest[i], (fx::kFixtureFightApproachCoarseCell[i] + 1) * 5000.0f) << "axis " << i;
  }
  EXPECT_EQ(f.approachState, 2u);
  EXPECT_EQ(f.approachFlag, 0u);
  EXPECT_FALSE(f.advancing);
  EXPECT_FALSE(f.forceFlag2Before);
  EXPECT_TRUE(f.forceFlag2);
  // The page whose sub-map word holds the map id, and the sub HUD laid out on that map.
  EXPECT_EQ(f.hudPage, fx::kFixtureFightHudPage);
  EXPECT_EQ(f.mapId, fx::kFixtureFightHudMap);
  // Counted at the start, and once more when armed again.
  EXPECT_EQ(f.countBefore, 1);
  EXPECT_EQ(f.countAtEnd, 2);
  // The world's battle timer raised from unset (it runs down a step a frame at most since).
  EXPECT_LT(f.worldTimerBefore, 0.0f);
  EXPECT_LE(f.worldTimer, fx::kFixtureFightWorldTimer);
  EXPECT_GE(f.worldTimer, fx::kFixtureFightWorldTimer - 1.0f / 30.0f);
  // With no track of the battle's own the event's takes the music.
  EXPECT_LT(f.musicTracks[0], 0);
  EXPECT_LT(f.musicTracks[1], 0);
  EXPECT_EQ(f.musicGroup, fx::kFixtureFightMusic[0]);
  EXPECT_EQ(f.musicDigit, fx::kFixtureFightMusic[1]);
  EXPECT_EQ(f.stageRequests, 1u) << "the stage holds no request for the object";
  // The event's sound effect played from its frame, none before.
  EXPECT_FALSE(f.eventSoundBefore);
  EXPECT_TRUE(f.eventSound) << "sound effect " << fx::kFixtureFightEventSound << " never played";
  // The counters start from the listed fighter: defeated on side 1, and of a side other than 0.
  EXPECT_EQ(f.counterKinds[0], fx::kFixtureFightFallenKind);
  EXPECT_EQ(f.counterKinds[1], fx::kFixtureFightOtherSideKind);
  for (u32 i = 0; i < 2; ++i) {
    EXPECT_EQ(f.counterBases[i], 1u) << "counter " << i;
    EXPECT_EQ(f.counterGoals[i], fx::kFixtureFightCountedGoal) << "counter " << i;
  }
}

// The finish objective tagged the fighter, a key officer of rank 1, whose
// fall to player 1 its defeat notice hands to the unit hook, which starts
// the special finish on it (the fighting battle runs without the road's
// cut-in, which would keep the finish off).
void ExpectTheSpecialFinish() {
  const S_FIGHT::S_FINISH& f = g_fight.finish;
  EXPECT_TRUE(f.tagsBeforeFall & (1u << fx::kFixtureFightFinishObjective)) << "the finish objective never tagged the fighter";
  ASSERT_NE(f.fighter, nullptr);
  ASSERT_TRUE(f.fell);
  EXPECT_FALSE(f.cutInAtFall);
  // Its second of real time (60 frames) at a fifth of the speed, player
  // 1's camera on the fighter; then normal speed and the follow camera.
  ASSERT_GT(f.frames, 0u) << "no special finish on the fighter";
  EXPECT_NEAR(f.frames, kSpecialFinishDuration * 60.0f, 2.0f);
  EXPECT_GT(f.focusFrames, 0u) << "player 1's camera never focused on the fighter";
  EXPECT_FLOAT_EQ(f.timeScale, kSpecialFinishTimeScale);
  ASSERT_TRUE(f.ended);
  EXPECT_FLOAT_EQ(f.timeScaleAfter, 1.0f);
  EXPECT_TRUE(f.followsAfter);
  // The events' countdown B counts the game's time: the slowed second took
  // a fifth of a second off it, so the held events (the line event among
  // them) come 0.8 s later than without the finish.
  ASSERT_GT(f.countdownAtStart, 0.0f) << "the fall's countdown did not run with the finish";
  EXPECT_NEAR(f.countdownAtStart - f.countdownAfter, kSpecialFinishDuration * kSpecialFinishTimeScale, 0.02f);
}

// The fighter's own drop (its officer's field 76): one field item of kind
// 5 after its fall, which player 1 took by itself 3 s on; its force counted
// it (pick-up count B), and the HUD's pick-up log shows the experience it
// was worth: its value times the level floor.
void ExpectTheFightersDrop() {
  const S_FIGHT::S_DROP& d = g_fight.drop;
  ASSERT_GT(d.fallFrame, 0u);
  ASSERT_EQ(d.itemsSeen, 1u) << "the fighter dropped no item";
  EXPECT_EQ(d.kind, fx::kFixtureFighterDrop);
  ASSERT_GT(d.takenFrame, 0u) << "the drop was never taken";
  EXPECT_GE(d.takenFrame - d.fallFrame, 3u * 60u) << "taken before it was auto-collected";
  EXPECT_EQ(d.countAfter, d.countBefore + 1);
  ASSERT_GT(d.levelFloor, 0u);
  const u32 gained = static_cast<u32>(fx::kFixtureFighterDropValue) * d.levelFloor;
  ASSERT_EQ(d.logAfter, d.logBefore + 1) << "the HUD logged no pick-up";
  EXPECT_EQ(d.line.force, d.force);
  EXPECT_EQ(d.line.kind, fx::kFixtureFighterDrop);
  EXPECT_EQ(d.line.amount, gained);
}

// The help event's friendly officer: brought to a fifth of its life and
// made an objective's officer, it drew side 1's troops, was in danger (its
// own troop flagged against the danger message) and, beside player 1,
// called for help: the talk window showed the help line under its name,
// on side 0's side.
void ExpectTheCallForHelp() {
  const S_FIGHT::S_HELP& h = g_fight.help;
  ASSERT_GT(h.maxLife, 0) << "the help event never took the friendly officer";
  EXPECT_EQ(h.lifeTaken, h.maxLife * (100 - fx::kFixtureHelperLifeLoss) / 100);
  EXPECT_GE(h.attackersMax, 1u) << "no side-1 troop went for the objective's officer";
  ASSERT_GT(h.dangerFrame, 0u) << "the friendly officer was never in danger";
  ASSERT_GE(h.helpFrame, h.dangerFrame) << "a call for help without the danger";
  ASSERT_GE(h.talkFrame, h.helpFrame) << "the call for help never showed";
  EXPECT_EQ(h.talk, fx::kFixtureHelpLine);
  EXPECT_FALSE(h.helperName.empty());
  EXPECT_EQ(h.talker, h.helperName);
  EXPECT_EQ(h.talkSide, 0u);
}

// The fighting battle (battle_fight_data.h) through the real wiring: its
// fighter, facing player 1 while player 1 guards (attack class 10: posed),
// guards in code 7 instead of attacking; once player 1 attacks and the
// fighter falls, side 1's gauge drops a level and the commander's troop
// (the shooter's on the raised corner) takes a lower strength class, its
// command a lower grade.
TEST_F(GameBattle, EnemiesGuardAPosedPlayerAndFollowTheSideGauge) {
  S_RUN run;
  g_battleScenario = fx::kFixtureFightScenario;
  g_fight = {};
  g_fight.on = true;
  // The finish's slowed second holds the fall's events 0.8 s longer; the
  // fighter's drop lies 3 s of game time before it is collected.
  const S_BATTLE_RUN battle = RunFightBattle(&run, ScriptFrame, [](const std::string& folder) {
    return fx::ReplaceLinkDataFile(folder, fx::kBattleLineFileId, fx::FixtureFightLineFile(), true);
  });
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(battle.entered);
  EXPECT_GE(battle.battleFrames, kRunningFrames);
  const S_FIGHT& f = g_fight;
  // The fighter guarded the posed player 1 in code 7 and never attacked it.
  EXPECT_GT(f.posedFrames, 0u) << "player 1 never guarded";
  EXPECT_GT(f.modeFrames, 0u) << "the fighter never entered code 7";
  EXPECT_EQ(f.guardFrames, f.modeFrames) << "code 7 without the guard";
  EXPECT_EQ(f.attacksInMode, 0u);
  // Player 1's guard played its camera entry from the battle's parameter
  // files: for the guard the follow camera was the entry's override, which
  // drew it out to the entry's distance and pitch (40 degrees); once the
  // guard ended, the camera was the follow camera again, back at its own
  // distance.
  EXPECT_EQ(f.cameraEntries, 2u) << "the battle's camera-request table was not installed";
  ASSERT_GT(f.guardingFrames, 0u);
  EXPECT_GT(f.guardOverrideFrames, 0u) << "the guard's camera entry never drove player 1's camera";
  EXPECT_NEAR(f.guardCameraDistanceMax, fx::kFixtureGuardCameraDistance, 1.0f);
  EXPECT_NEAR(f.guardCameraPitchMax, fx::kFixtureGuardCameraPitch * 0.017453292f, 1e-3f);
  EXPECT_TRUE(f.cameraFollowsAfterGuard) << "the camera stayed on the guard's entry";
  EXPECT_GT(std::fabs(f.cameraDistanceAfterGuard - fx::kFixtureGuardCameraDistance), 50.0f)
      << "the follow camera kept the entry's distance";
  // Side 1 fell from level 2 to 1: the commander's troop class 2 to 1, its
  // command's grade (class + behaviour 1) 3 to 2.
  EXPECT_EQ(f.levelBefore, 2u);
  EXPECT_EQ(f.levelAfter, 1u) << "side 1's gauge never changed its level";
  EXPECT_EQ(f.classBefore, 2u);
  EXPECT_EQ(f.classAfter, 1u);
  EXPECT_EQ(f.gradeBefore, 3u);
  EXPECT_EQ(f.gradeAfter, 2u);
  // Every squad came onto the field with its members and thought in its
  // person's state; the reinforcement only once called.
  ASSERT_GT(f.orderFrame, 0u) << "the order event never fired";
  for (size_t i = 0; i < std::size(fx::kFixtureFightSquads); ++i) {
    const fx::FixtureFightSquad& squad = fx::kFixtureFightSquads[i];
    const S_FIGHT::S_SQUAD& seen = f.squads[i];
    SCOPED_TRACE(testing::Message() << "squad of person " << squad.person << ", state " << u32{squad.state});
    ASSERT_NE(seen.leader, nullptr) << "never on the field";
    EXPECT_EQ(seen.commands, 1u + squad.members * 3u / 2u);
    EXPECT_TRUE(seen.thoughtInState);
    // The dasher and the ranged fighter are near only within 300 (their
    // range file's records): standing some 720 off their target, they took
    // it as in their middle range, where the others, near within 1,500,
    // take it as near.
    if (fx::IsFixtureMidSquadState(squad.state)) {
      EXPECT_LT(seen.midLeast, 1000.0f) << "never thought its target in its middle range";
    }
    if (squad.flags & 1) EXPECT_GT(seen.firstFrame, f.orderFrame) << "a withdrawn squad came before it was called";
    else EXPECT_EQ(seen.firstFrame, f.squads[0].firstFrame);
  }
  // Engaged with player 1, the squads' leaders did what their states
  // choose (their wait between thoughts is the draw alone): the hit-and-run
  // struck to withdraw after (its combo bit) and sidestepped across the
  // way to it, the stance attacker and the stance fighter struck at it
  // near, the dasher guarded circling.
  const auto squadOfState = [&](u8 state) -> const S_FIGHT::S_SQUAD& {
    for (size_t i = 0; i < std::size(fx::kFixtureFightSquads); ++i)
      if (fx::kFixtureFightSquads[i].state == state) return f.squads[i];
    return f.squads[0];
  };
  EXPECT_NE(squadOfState(4).flagsSeen & ai_bits::kCombo, 0u) << "the hit-and-run never struck";
  EXPECT_TRUE(squadOfState(4).sidestepped) << "the hit-and-run never sidestepped";
  EXPECT_TRUE(squadOfState(3).struckNear) << "the stance attacker never struck";
  EXPECT_TRUE(squadOfState(9).struckNear) << "the stance fighter never struck";
  EXPECT_NE(squadOfState(2).flagsSeen & ai_bits::kCircle, 0u) << "the dasher never guarded";
  // The volley squad, its target straight ahead, aimed and fired together:
  // both its commands took the reload time on one frame and their
  // characters held the attack. The
  // rank volley's four fired by ranks: the second rank (members 5-9, none
  // in a troop of four) and then the first, the leader's rank step set
  // after the one and cleared after the other.
  EXPECT_GE(f.volley.fires, 1u) << "the volley squad never fired";
  EXPECT_EQ(f.volley.commands, 2u);
  EXPECT_EQ(f.volley.attackers, 0x3u) << "not every member of the volley fired";
  EXPECT_GE(f.rankVolley.fires, 2u) << "the rank volley never went through its ranks";
  EXPECT_EQ(f.rankVolley.commands, 4u);
  EXPECT_TRUE(f.rankVolley.rankStep[0]);
  EXPECT_FALSE(f.rankVolley.rankStep[1]);
  // The start-up event's preparatory step marked its officer's placement
  // out of play: withdrawn without troops from the start, never on the field.
  EXPECT_EQ(f.outOfPlayPerson, static_cast<u32>(fx::kFixtureOutOfPlayPerson));
  EXPECT_TRUE(f.outOfPlayWithdrawn);
  EXPECT_TRUE(f.outOfPlayNoTroops);
  EXPECT_FALSE(f.outOfPlayHasTroop);
  EXPECT_FALSE(f.outOfPlaySeen);
  EXPECT_TRUE(f.reinforcementWithdrawnBefore);
  EXPECT_TRUE(f.reinforcementInUseAfter);
  // Called in within reach of player 1's attacks with its person's full
  // life (twenty), the reinforcement fell to player 1, its defeater.
  ASSERT_GT(f.reinforcementSpawnFrame, f.orderFrame) << "the reinforcement never came onto the field";
  EXPECT_EQ(f.reinforcementLife, f.reinforcementMaxLife);
  ASSERT_GT(f.reinforcementFallFrame, f.reinforcementSpawnFrame) << "the reinforcement never fell";
  EXPECT_EQ(f.reinforcementDefeater, fx::kFixtureFightPlayerOfficer);
  // The ordered squad's officer took the move mode and the fine cell for its destination.
  EXPECT_EQ(f.orderedDestination[0], fx::kFixtureFightOrderCell[0] * 1000.0f + 500.0f);
  EXPECT_EQ(f.orderedDestination[1], fx::kFixtureFightOrderCell[1] * 1000.0f + 500.0f);
  EXPECT_EQ(f.orderedMoveMode, fx::kFixtureFightOrderedMoveMode);
  // The weakened squad's leader lost its share of life; the ranked officer is rank 2.
  EXPECT_GT(f.weakenedLifeBefore, 0);
  EXPECT_LE(f.weakenedLifeAtEnd, f.weakenedLifeBefore - f.weakenedMaxLife * fx::kFixtureFightLifeLoss / 100);
  EXPECT_EQ(f.rankAfter, fx::kFixtureFightNewRank);
  // Timer 1 ran out a second after the orders and set the counters, the
  // list (the fighter's officer at its first place) and the flag.
  EXPECT_EQ(f.timerCounter, fx::kFixtureFightTimerCount);
  EXPECT_GE(f.randomCounter, fx::kFixtureFightRandomSpan[0]);
  EXPECT_LE(f.randomCounter, fx::kFixtureFightRandomSpan[1]);
  EXPECT_EQ(f.listCounter, 1);
  EXPECT_EQ(f.listedOfficer, fx::kFixtureFightFighterOfficer);
  EXPECT_TRUE(f.noAmbush);
  ASSERT_GE(f.eventStates.size(), fx::kFixtureFightFirstProbe + fx::FixtureFightProbes().size());
  EXPECT_TRUE(Fired(f.eventStates[fx::kFixtureFightTimerEvent]));
  // The probes fired where the battle's state meets their conditions.
  for (size_t i = 0; i < fx::FixtureFightProbes().size(); ++i) {
    const fx::FixtureFightProbe& probe = fx::FixtureFightProbes()[i];
    EXPECT_EQ(Fired(f.eventStates[fx::kFixtureFightFirstProbe + i]), probe.holds)
        << "probe " << i << " (condition " << probe.condition.id << ")";
  }
  ExpectTheFallEvent();
  ExpectTheOrdersEvent();
  ExpectTheExtrasEvent();
  ExpectTheFarClash();
  // Called by player 1, its force's leader (its own command) replans its
  // route on the frame after the call was read.
  EXPECT_TRUE(g_fight.forceCall.ownCommand);
  EXPECT_FALSE(g_fight.forceCall.replanBefore);
  EXPECT_EQ(g_fight.forceCall.replanFrame, kForceCallFrame + 2) << "the force call was never answered";
  // The stationary attacker (the first of the field's states) struck where
  // it stood, engaged, its next strike 5-10 s after the last: once or twice
  // in the run.
  const S_FIGHT::S_FIELD_STATE& stationary = g_fight.fieldStates[0];
  ASSERT_GT(stationary.frames, 5u * 60u);
  EXPECT_TRUE(stationary.engaged);
  EXPECT_GE(stationary.strikes, 1u);
  EXPECT_LE(stationary.strikes, 2u);
  ExpectTheSpecialFinish();
  ExpectTheCallForHelp();
  ExpectTheFightersDrop();
}

// The fighting battle with a general line file whose lines name
// themselves (battle_fight_data.h): what the announcement and the talk
// window took while it ran, in order.
struct S_SHOWN_LINE {
  std::string text;
  i32 style = -1;  // the announcement's category, the talk's voice
  std::string speaker;
  u32 frame = 0;  // the battle frame it first showed on
};
struct S_LOG_RUN {
  std::vector<S_SHOWN_LINE> announced, talked;
  std::string fighter, side1, shooter;  // as the texts name them, without colours
  u32 fighterDefeater = kOfficerCount;
  u32 chara = kBattleCharaNone;  // player 0's character
  // The talk notices of the dialogue line and whether one marked the fighter.
  u32 dialogueNotices = 0;
  bool dialogueMarksFighter = false;
  SBriefingGroupRecord briefing;  // group 0 of the event system's briefing
  // The briefing's announcement and its banner: the states it went through;
  // at its pause the pause flag, the map's mode and rectangle and the strip
  // waiting; a few frames on the strip is confirmed; then the flag, the
  // map and the banner once it ended.
  std::string briefingText;
  std::vector<u32> bannerStates;
  u32 pauseFrames = 0;
  bool pausedFlag = false, pausedLarge = false, headerFlagAtPause = true;
  f32 pausedRect[4] = {};
  bool confirmed = false;
  u32 pauseFramesAtConfirm = 0;
  bool flagAfter = true, largeAfter = true;
  f32 rectAfter[4] = {};
  // The two squad officers of the area orders, once their destination first
  // changed: where to, their approach state and advancing bit, the frame;
  // and the frame the fighter fell.
  f32 ordered[2][2] = {};
  u32 orderedApproach[2] = {99, 99};
  bool orderedAdvancing[2] = {};
  u32 orderedFrame[2] = {}, fallFrame = 0;
};
S_LOG_RUN g_log;

// The briefing banner frame by frame; in its pause player 1 confirms the
// strip once it holds its text (the return key is let go on the next frame).
void NoteTheBriefingBanner(const CBattleHud& hud) {
  S_LOG_RUN& r = g_log;
  const CHudBriefingBanner& banner = hud.briefingBanner;
  const CBattleSubHud* map = GetBattleSubHud();
  if (banner.bannerState == CHudBannerBase::kNeverStarted || !map) return;
  if (r.bannerStates.empty() || r.bannerStates.back() != banner.bannerState) r.bannerStates.push_back(banner.bannerState);
  if (banner.bannerState == CHudBannerBase::kPaused) {
    if (r.pauseFrames++ == 0) {
      r.pausedFlag = (g_BattleGlobals.flags & eBF_BRIEFING_PAUSE) != 0;
      r.headerFlagAtPause = (g_BattleGlobals.flags & eBF_CUT_IN_HEADER) != 0;
      r.pausedLarge = map->mode == CBattleSubHud::kModeLarge;
      std::copy(std::begin(map->mapRect), std::end(map->mapRect), r.pausedRect);
    }
    // Once the strip holds its text (phase 1) the confirm ends the pause.
    if (!r.confirmed && hud.phase == 1 && hud.panelState == CHudMessagePanel::kHolding && !g_confirm.down) {
      plat::test::KeyEvent(plat::DIK_RETURN, true);
      g_confirm.down = true;
      r.confirmed = true;
      r.pauseFramesAtConfirm = r.pauseFrames;
    }
    return;
  }
  if (banner.bannerState == CHudBannerBase::kEnded && r.confirmed && r.rectAfter[2] == 0.0f) {
    r.flagAfter = (g_BattleGlobals.flags & eBF_BRIEFING_PAUSE) != 0;
    r.largeAfter = map->mode == CBattleSubHud::kModeLarge;
    std::copy(std::begin(map->mapRect), std::end(map->mapRect), r.rectAfter);
  }
}

void LogLineFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  if (!hud || !g_pOfficerTable) return;
  S_LOG_RUN& r = g_log;
  char text[160];
  CBattleTextManager::GetOfficerName({text, sizeof(text)}, fx::kFixtureFightFighterOfficer, false, false, false);
  r.fighter = text;
  CBattleTextManager::GetSideName({text, sizeof(text)}, 1, true, false);
  r.side1 = text;
  CBattleTextManager::GetOfficerName({text, sizeof(text)}, fx::kFixtureFightShooterOfficer, false, false, false);
  r.shooter = text;
  r.chara = g_BattleGlobals.playerCharacterIds[0];
  for (u32 i = 0; i < 2; ++i) {
    const COfficer* o = g_pOfficerTable->Get(fx::kFixtureFightAreaOrdered[i]);
    if (r.orderedFrame[i] || (o->destX == 0.0f && o->destZ == 0.0f)) continue;
    r.orderedFrame[i] = g_run.battleFrames;
    r.ordered[i][0] = o->destX, r.ordered[i][1] = o->destZ;
    r.orderedApproach[i] = o->approachState;
    r.orderedAdvancing[i] = o->Has(eOS_ADVANCING);
  }
  if (CBattleEventSystem* events = GetBattleEventSystem(); events && events->GetBriefing())
    r.briefing = events->GetBriefing()->groups[0];
  r.dialogueNotices = 0;
  for (u32 i = 0; i < kNoticeHistorySize; ++i) {
    const SBattleNotice* n = GetNoticeHistoryRecord(i);
    if (!n || n->kind != 6 || std::strcmp(n->text, fx::kFixtureFightDialogueText) != 0) continue;
    ++r.dialogueNotices;
    for (u32 m = 0; m < kMapRefMax && n->icons[m] != 255; ++m)
      r.dialogueMarksFighter |= n->refIds[m] == fx::kFixtureFightFighterOfficer;
  }
  const COfficer* fighter = g_pOfficerTable->Get(fx::kFixtureFightFighterOfficer);
  if (fighter->Has(eOS_DEFEATED)) {
    if (fighter->defeatedBy) r.fighterDefeater = g_pOfficerTable->IndexOf(fighter->defeatedBy);
    if (!r.fallFrame) r.fallFrame = g_run.battleFrames;
  }
  NoteTheBriefingBanner(*hud);
  const std::string shown = PlainText(hud->text);
  if (hud->category == CHudAnnouncePanel::kCategoryBriefing) {
    if (hud->panelState != CHudMessagePanel::kIdle && r.briefingText.empty()) r.briefingText = shown;
  } else if (hud->panelState != CHudMessagePanel::kIdle && (r.announced.empty() || r.announced.back().text != shown)) {
    r.announced.push_back({shown, static_cast<i32>(hud->category), {}, g_run.battleFrames});
  }
  const CHudSpeechPanel& talk = hud->speechPanel;
  const std::string said = PlainText(talk.text);
  if (talk.panelState != CHudMessagePanel::kIdle && (r.talked.empty() || r.talked.back().text != said))
    r.talked.push_back({said, talk.voiceId, PlainText(talk.name), g_run.battleFrames});
}

// With the general lines filled, the fighting battle's messages show them:
// the fighter, meeting player 0's force, speaks its encounter dialogue (the
// event file's dialogue record for player 0's character and the fighter's
// person) with the line's voice number, kept as a talk notice marking the
// fighter; once player 1 defeats it, the defeat's log line (line 0/4)
// names the fighter and side 1 in the line's own style. The start's
// briefing message made briefing group 0 of the fighter and the shooter
// and announced it with its banner, whose pause held the battle until
// player 1 confirmed the strip, and the speaker line of a person not in the battle was never said; the
// fall's area orders sent two squad officers to area 0's cell.
TEST_F(GameBattle, TheBattleLogShowsTheFightersFallWithItsName) {
  S_RUN run;
  g_battleScenario = fx::kFixtureFightScenario;
  g_fight = {};
  g_fight.on = true;
  g_log = {};
  const S_BATTLE_RUN battle = RunFightBattle(
      &run, LogLineFrame,
      [](const std::string& folder) {
        return fx::ReplaceLinkDataFile(folder, fx::kBattleLineFileId, fx::FixtureLogLineFile(), true) &&
               fx::ReplaceLinkDataFile(folder, fx::kFixtureFightEventFile, fx::FixtureLogFightEventFile());
      },
      kBriefingHoldFrames);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(battle.entered);
  const S_LOG_RUN& r = g_log;
  ASSERT_FALSE(r.fighter.empty());
  ASSERT_FALSE(r.side1.empty());
  // The encounter dialogue, before anything else spoke.
  EXPECT_EQ(r.chara, fx::kFixtureBattleChara);
  ASSERT_FALSE(r.talked.empty()) << "the talk window showed no line";
  const S_SHOWN_LINE& meeting = r.talked.front();
  EXPECT_EQ(meeting.text, fx::kFixtureFightDialogueText);
  EXPECT_EQ(meeting.style, fx::kFixtureFightDialogueVoice);
  EXPECT_EQ(meeting.speaker, r.fighter);
  EXPECT_EQ(r.dialogueNotices, 1u);
  EXPECT_TRUE(r.dialogueMarksFighter) << "the dialogue's notice does not mark its speaker";
  // The fall's log line.
  EXPECT_EQ(r.fighterDefeater, fx::kFixtureFightPlayerOfficer) << "player 1 never defeated the fighter";
  ASSERT_FALSE(r.announced.empty()) << "no log line showed";
  EXPECT_EQ(r.announced.front().text, "L0.04 " + r.fighter + "/ " + r.side1);
  EXPECT_EQ(r.announced.front().style, static_cast<i32>(fx::kFixtureLogStyle));
  // The briefing's banner: its timeline to the pause, where the battle map
  // stood large in the middle (600, 78, 720 x 720) with the pause flag set
  // and the header's cleared; confirmed on the strip it ended, the pause
  // flag cleared and the map back at its corner (1416, 105, 360 x 360).
  EXPECT_EQ(r.briefingText, "L2.01 " + r.fighter + "/" + r.shooter) << "line 2/1 with its group's two officers";
  EXPECT_EQ(r.bannerStates, (std::vector<u32>{0, 1, 2, 3, CHudBannerBase::kPaused, CHudBannerBase::kEnded}));
  EXPECT_GT(r.pauseFramesAtConfirm, 1u) << "the strip held its text in the pause";
  EXPECT_EQ(r.pauseFrames, r.pauseFramesAtConfirm + 1) << "the pause held until the strip was confirmed";
  EXPECT_TRUE(r.pausedFlag);
  EXPECT_FALSE(r.headerFlagAtPause);
  EXPECT_TRUE(r.pausedLarge);
  EXPECT_EQ(std::vector<f32>(std::begin(r.pausedRect), std::end(r.pausedRect)), (std::vector<f32>{600, 78, 1320, 798}));
  ASSERT_TRUE(r.confirmed);
  EXPECT_FALSE(r.flagAfter);
  EXPECT_FALSE(r.largeAfter);
  EXPECT_EQ(std::vector<f32>(std::begin(r.rectAfter), std::end(r.rectAfter)), (std::vector<f32>{1416, 105, 1776, 465}));
  // The briefing group and the absent speaker.
  EXPECT_EQ(r.briefing.entry, static_cast<i32>(fx::kFixtureFightBriefingKind));
  EXPECT_EQ(r.briefing.mode, 0u);
  EXPECT_EQ(r.briefing.officers[0], fx::kFixtureFightFighterOfficer);
  EXPECT_EQ(r.briefing.officers[1], fx::kFixtureFightShooterOfficer);
  EXPECT_EQ(r.briefing.officers[2], 255u);
  EXPECT_EQ(r.briefing.point, 255u);
  for (const S_SHOWN_LINE& l : r.talked) EXPECT_NE(l.text, fx::kFixtureFightSpeakerText) << "an absent speaker spoke";
  // The area orders of the fall: both officers bound for a fine cell of the
  // area's coarse cell, the plain order's approach cleared, the spawned
  // officer that was to approach in state 2 (on the field: not advancing).
  ASSERT_GT(r.fallFrame, 0u);
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "ordered officer " << i);
    ASSERT_GT(r.orderedFrame[i], 0u) << "never ordered";
    EXPECT_GE(r.orderedFrame[i], r.fallFrame) << "ordered before the fall";
    for (u32 axis = 0; axis < 2; ++axis) {
      EXPECT_GE(r.ordered[i][axis], fx::kFixtureFightAreaCell[axis] * 5000.0f) << "axis " << axis;
      EXPECT_LT(r.ordered[i][axis], (fx::kFixtureFightAreaCell[axis] + 1) * 5000.0f) << "axis " << axis;
    }
  }
  EXPECT_EQ(r.orderedApproach[0], 0u);
  EXPECT_EQ(r.orderedApproach[1], 2u);
  EXPECT_FALSE(r.orderedAdvancing[1]);
}

TEST_F(GameBattle, TheFixtureBattleLoadsRunsAndLeavesToTheTitle) {
  S_RUN run;
  struct TalkScriptOn {
    TalkScriptOn() { g_talkScript = true, g_handCloudParams = true, g_swapButtonRows = true; }
    ~TalkScriptOn() {
      g_talkScript = false, g_handCloudParams = false, g_swapButtonRows = false;
      g_GameOptions.ResetButtonRow(0);
    }
  } talkScript;
  // An occluder stands between player 1's camera (west of the crates, looking
  // east along z 1500) and the second crate: a wall at x 1700 across its
  // side of the view, clear of the first crate's. A small quad stands
  // behind it, wholly in its shadow.
  damage_ = [](const std::string& folder) {
    fx::CovFile wall;
    wall.quads = {{{{1700.0f, -100.0f, 1580.0f, 1.0f},
                    {1700.0f, -100.0f, 1900.0f, 1.0f},
                    {1700.0f, 300.0f, 1900.0f, 1.0f},
                    {1700.0f, 300.0f, 1580.0f, 1.0f}}},
                  {{{1800.0f, 0.0f, 1700.0f, 1.0f},
                    {1800.0f, 0.0f, 1760.0f, 1.0f},
                    {1800.0f, 80.0f, 1760.0f, 1.0f},
                    {1800.0f, 80.0f, 1700.0f, 1.0f}}}};
    // The field fades its grass towards a side without grass over half a
    // cell; one cell is bare.
    fx::StageGrassHeader grass = fx::FixtureStageGrassHeader();
    grass.parameters[12] = std::bit_cast<u32>(0.5f);
    grass.paletteMap[kBareGrassRow * kGrassGrid + kBareGrassColumn] = 99;  // past the palettes: no grass
    // The sky model's mesh is of the bound kind: its node set's nodes skin it.
    fx::McMeshSpec sky;
    sky.meshName = fx::kCharaBodyMaterial;
    sky.meshKind = 1;
    sky.binding = 0;
    sky.records = true;  // node set 0 among them
    fx::McFile skyFile = fx::McMeshModel(sky);
    // The writer's "RTXE" is filler bytes, which no loader takes.
    std::erase_if(skyFile.chunks, [](const fx::McChunk& c) { return c.magic == "RTXE"; });
    fx::McComputeFileInfo(skyFile);
    return fx::ReplaceLinkDataFile(folder, GetStageOccluderFileId(fx::kFixtureBattleStage), fx::WriteCovFile(wall)) &&
           fx::ReplaceLinkDataFile(folder, GetStageGrassHeaderFileId(fx::kFixtureBattleStage, 0),
                                   fx::WriteStageGrassHeader(grass)) &&
           fx::ReplaceLinkDataFile(folder, kStageSkyModelFile, fx::WriteModelFile(skyFile));
  };
  ResetStandInCalls();
  struct StepJobsOn {
    StepJobsOn() { g_stepJobForm = CBattleWorld::EWorkerForm::kWorkers; }
    ~StepJobsOn() { g_stepJobForm.reset(); }
  } stepJobs;
  const S_BATTLE_RUN first = RunBattle(&run);
  damage_ = nullptr;
  PrintReachedStandIns("the fixture battle");
  const u64 skyBoundItems = StandInCalls(EStandIn::kStageSkyModelItems);
  // Over the stretch on the workers' threads every character a step job
  // steps was posed once a world frame, each time off the main thread.
  EXPECT_EQ(first.stepJobs.worldFrames, kStepJobsFrames);
  EXPECT_GT(first.stepJobs.jobs, 0u) << first.stepJobs.characters << " characters, all on the deferred path";
  EXPECT_EQ(first.stepJobs.posesOnFrames, first.stepJobs.jobs) << first.stepJobs.note;
  EXPECT_EQ(first.stepJobs.offMain, first.stepJobs.jobs);
  EXPECT_EQ(first.stepJobs.rigsLent, first.stepJobs.jobs) << "a computer's character without its rig stayed deferred";
  EXPECT_FALSE(first.stepJobs.callerBatches);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(first.entered) << "the title was reached";
  EXPECT_EQ(first.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6})) << run.err;
  EXPECT_EQ(first.afterBattle, (std::vector<u32>{15, 6})) << "the kind-1 request pops to the battle frame";
  EXPECT_GE(first.battleFrames, kRunningFrames);
  // The battle load made the battle from the folder's files.
  EXPECT_TRUE(first.stageLoaded);
  EXPECT_TRUE(first.stageMapBuilt);
  EXPECT_TRUE(first.routeTablesDirtied);
  EXPECT_TRUE(first.routeBuildStepped) << "the battle frame steps the route tables' build";
  EXPECT_TRUE(first.aiRoot);
  EXPECT_TRUE(first.battleWorld);
  EXPECT_GT(first.troopsInUse, 0u) << "the fixture forces' troops";
  EXPECT_TRUE(first.playerCharacter) << "player 1's force leader was spawned into the world";
  // No chosen track and no music action: the battle starts no music, and
  // the title's music (track 128) goes on.
  EXPECT_EQ(first.musicAtStart, 1280);
  // The stage's sound layout plays around the listener: its emitters sound
  // on their shapes, the line set's from the point of the line nearest the
  // listener; the field's area holds the listener and sounds its loop, the
  // far areas never hold it.
  ASSERT_TRUE(first.layout.loaded) << "the battle loaded no stage sound layout";
  EXPECT_EQ(first.layout.emitters, fx::kFixtureLayoutEmitters);
  EXPECT_EQ(first.layout.areas, fx::kFixtureLayoutAreas);
  EXPECT_GE(first.layout.soundingMax, 2u) << "the layout's emitters never sounded together";
  // Every placement of every shape found a point for the listener.
  EXPECT_EQ(first.layout.soundedEmitters, (1u << fx::kFixtureLayoutEmitters) - 1);
  EXPECT_EQ(first.layout.zones, fx::kFixtureLayoutZones);
  EXPECT_EQ(first.layout.zonesMeasured, (1u << fx::kFixtureLayoutZones) - 1);
  EXPECT_GT(first.layout.insideFrames, kRunningFrames / 2);
  EXPECT_EQ(first.layout.otherAreasInside, 0u);
  EXPECT_FLOAT_EQ(first.layout.lineNearest.z, fx::kFixtureLayoutLineZ);
  EXPECT_LE(std::fabs(first.layout.lineNearest.x), 5000.0f);
  // The battle sound director counted the enemies fighting near player 1,
  // took the fighting mood (5) for them and raised the music from its 0.7.
  EXPECT_GT(first.layout.crowdMax, 0u) << "the director never counted a fighting enemy near player 1";
  EXPECT_NE(first.layout.moods & (1u << 5), 0u) << "moods chosen: " << first.layout.moods;
  EXPECT_GT(first.layout.musicLevelMax, 0.7f);
  // The fixture forces' characters stand in the world from the first
  // running frame to the last. The battle starts at midnight (start period
  // 0) in game mode 1, so the battle events' night-ambush check brings the
  // first of the five ambushers to player 1's troop on the first frame; its
  // 30-second ambush timer keeps the others out for the rest of the run.
  EXPECT_GT(first.charactersAtStart, 1u);
  EXPECT_EQ(first.ambushersIn, 1u);
  EXPECT_EQ(first.charactersAtEnd, first.charactersAtStart + 1 - first.aiReleases)
      << "the ambusher's leader joined the world, and those the AI let go left it";
  // The unit load brought their model, rig and action tables from the
  // folder: every character is set up on its body model.
  EXPECT_EQ(first.charactersParked, 0u);
  EXPECT_EQ(first.charactersWithModels, first.charactersAtEnd);
  // The fixture character's body wears cloth: each of them has it built.
  EXPECT_GT(first.charactersOnCharaModel, 0u);
  EXPECT_EQ(first.charactersWithCloth, first.charactersOnCharaModel);
  // The body's joint-distance table: each frame the model work measured
  // the hip's place from the root (100.5 units) between the record's near
  // 90 and far 110, a factor of 0.475, in every such character.
  EXPECT_EQ(first.charactersWithHipReach, first.charactersOnCharaModel)
      << "factor " << first.hipReachFactor << ", expected " << ExpectedHipReachFactor();
  // Their bodies (part 1 of each set; part 0 is the set's base) are shown
  // and collected into the view's draw lists for the renderer.
  EXPECT_GT(first.charaDrawEntries, 0u) << "no character's body reached the view's draw lists";
  // The battle's figure-plane set loaded its texture file, and its layer
  // draws in view 0's main and final lists.
  EXPECT_TRUE(first.figureTextures);
  EXPECT_EQ(first.figureLayerDraws, 2u);
  // The battle set-up put player 1's camera behind its force's character:
  // a field of view a projection can be made of, the eye near the target.
  EXPECT_GT(first.cameraFieldOfView, 0.1f);
  EXPECT_LT(first.cameraFieldOfView, 3.0f) << "the camera's field of view was never set";
  EXPECT_GT(first.cameraEyeToTarget, 10.0f);
  EXPECT_LT(first.cameraEyeToTarget, 5000.0f) << "the camera drifted away from its character";
  // Battle row 0 names type 0's motion pack: the unit load brought it and
  // every character runs on its motion entries.
  EXPECT_EQ(first.charactersOnTypePack, first.charactersAtEnd);
  // Each starts its own table's first record on set-up: motion 0 of the
  // type's pack plays on channel 0, so the character pass steps it.
  EXPECT_EQ(first.charactersWithMotion, first.charactersAtEnd);
  // The fixture's action tables move them: the AI commands steer the enemy
  // troops at player 1's character and their own at the enemy, on the run
  // record while a direction is held, and the ones that reach their target
  // press the attack (the fixture AI parameters choose it when near); the
  // script presses player 1's.
  EXPECT_GT(first.runFrames, 0u) << "no character ran";
  // The run blends in out of the stand: on each blending frame the lean
  // joint lies between the pose the frame before left and the run's, at the
  // blend weight; the blend's first frame weighs one step of the blend time.
  // Standing leaves the joint at rest, running on holds the run's lean.
  std::printf("run blend: %u frames (%u first), mix %g, first weight %g, stand %u/%g, run %u/%g\n",
              g_runBlend.blendFrames, g_runBlend.firstBlendFrames, g_runBlend.worstMix, g_runBlend.firstWeightWorst,
              g_runBlend.standFrames, g_runBlend.standWorst, g_runBlend.runFrames, g_runBlend.runWorst);
  EXPECT_GT(g_runBlend.firstBlendFrames, 0u) << "no run blended in out of the stand";
  EXPECT_GT(g_runBlend.blendFrames, g_runBlend.firstBlendFrames);
  EXPECT_TRUE(g_runBlend.weightsInside);
  EXPECT_LT(g_runBlend.worstMix, 1e-3f);
  EXPECT_LT(g_runBlend.firstWeightWorst, 1e-3f);
  EXPECT_GT(g_runBlend.standFrames, 0u);
  EXPECT_EQ(g_runBlend.standWorst, 0.0f);
  EXPECT_GT(g_runBlend.runFrames, 0u);
  EXPECT_LT(g_runBlend.runWorst, 1e-3f);
  EXPECT_GT(first.charactersMoved, 0u) << "every character stood where it was first seen";
  ASSERT_GT(first.attackFrames, 0u) << "no character attacked";  // what the fight below needs
  // The attacks land: their own volumes open in the attack record's window,
  // touch the characters of the other side and register hits, which the
  // victims take.
  // The options moved the attack: player 1's first two button rows swapped
  // on the first frame took the attack from the pad's first bit to its
  // second, and the script's presses of that second bit are what swing.
  EXPECT_EQ(first.attackBitBeforeOptions, 0x1u);
  EXPECT_EQ(first.attackBitAfterOptions, kSwappedAttackPadBit);
  EXPECT_GT(first.playerPresses, 0u);
  EXPECT_GT(first.hitsRegistered, 0u) << "no hit was registered";
  EXPECT_GT(first.hitsByPlayer, 0u) << "the player's swing hit nobody";
  EXPECT_GT(first.hitsByEnemies, 0u) << "no enemy's swing hit anyone";
  EXPECT_TRUE(first.playerHit) << "no enemy hit the player";
  // Each swing of player 1 sounds its attack's timed sounds: the swing as
  // the motion passes its frame, on no emitter (player 1's own sounds are
  // not placed), at its volume level (0.707945 of level 2); the shout,
  // a listed sound, from its frame on an emitter, kept in the character's
  // voice list and let go once its time ran out.
  const S_ATTACK_SOUNDS& sounds = first.attackSounds;
  EXPECT_FALSE(sounds.swingHandles.empty()) << "the attack's swing never sounded";
  EXPECT_GT(sounds.swingPlaying, 0u) << "no swing voice was heard";
  EXPECT_FLOAT_EQ(sounds.swingLevel, 0.707945f);
  EXPECT_GE(sounds.swingTime, fx::kFixtureAttackSwingFrame / 60.0f - 1.0f / 60.0f);
  EXPECT_LE(sounds.swingTime, fx::kFixtureAttackSwingFrame / 60.0f + 2.0f / 60.0f);
  // The swing's tone outlasts the gap between swings (it plays raised by
  // its pitch, so for seconds / 2^(cents / 1200)), but its sound is held to
  // one instance: each swing stops the one still sounding as it starts (a
  // frame of both at most, while the start is handed to the mixer).
  const f32 swingLength = fx::kFixtureAttackSwingSeconds * 60.0f / std::exp2(fx::kFixtureAttackSwingPitch / 1200.0f);
  u32 cutShort = 0;
  for (size_t n = 1; n < sounds.swingFrames.size(); ++n) {
    const auto& [before, now] = std::pair{sounds.swingFrames[n - 1], sounds.swingFrames[n]};
    if (static_cast<f32>(now.first - before.first) + 2.0f >= swingLength) continue;
    ++cutShort;
    EXPECT_LE(before.second, now.first + 1) << "swing " << n - 1 << " sounded on beside swing " << n;
  }
  EXPECT_GT(cutShort, 0u) << "no swing came while the one before still sounded";
  EXPECT_LE(sounds.swingOverlapFrames, sounds.swingFrames.size()) << "two swings sounded together";
  EXPECT_FALSE(sounds.shoutHandles.empty()) << "the attack's shout never sounded";
  EXPECT_LT(sounds.shoutTime, sounds.swingTime) << "the shout comes before the swing";
  EXPECT_TRUE(sounds.shoutOnEmitter) << "the shout played on no emitter of the voice list";
  EXPECT_TRUE(sounds.shoutLeftTheList) << "the shout's time ran out and it stayed listed";
  EXPECT_LE(sounds.shoutListedFrames, (fx::kFixtureAttackShoutEndFrame - fx::kFixtureAttackShoutFrame + 2u) *
                                          std::max<size_t>(sounds.shoutHandles.size(), 1))
      << "the shout was listed past its time";
  // Each swing starts the attack's effect from its effect parameter record:
  // at the record's start frame, on the body's joint 0, scaled and lifted
  // by its parts, held only inside its frames; at its end frame it is let
  // go into the fading list with the record's fade time and then ends.
  const S_ATTACK_EFFECT& effect = first.attackEffect;
  ASSERT_FALSE(effect.started.empty()) << "the attack started no effect";
  EXPECT_GE(effect.earliestStart * 60.0f, fx::kFixtureAttackEffectStart - 0.01f);
  EXPECT_LE(effect.latestStart * 60.0f, fx::kFixtureAttackEffectStart + 1.01f);
  EXPECT_EQ(effect.outsideWindow, 0u);
  EXPECT_EQ(effect.followFrames, effect.heldFrames) << "the effect did not follow joint 0";
  EXPECT_EQ(effect.posedFrames, effect.heldFrames) << "the effect's pose is not the record's";
  EXPECT_GE(effect.fading.size() + 1, effect.started.size()) << "an ended effect never faded";
  EXPECT_EQ(effect.fadedWithTime, effect.fading.size());
  EXPECT_GT(effect.gone, 0u) << "no faded effect ended";
  // The hits hurt: the first enemy the player hit had its full life (the
  // fixture's 20) and lost it to the hit (100 at attack 10 against defence
  // 10); the player, of 3,000 life, lost life to the enemies' hits and
  // outlasted them.
  EXPECT_EQ(first.victimLifeBefore, 20);
  EXPECT_EQ(first.victimLifeAfter, 0) << "the player's hit took no life";
  EXPECT_LT(first.playerLifeAtEnd, first.playerLifeAtStart) << "the enemies' hits took no life";
  EXPECT_GT(first.playerLifeAtEnd, 0);
  // Each hit shows its reaction effect, the fixture's spark: played on the
  // frame the victim took the hit, in the world where the hit met it (60
  // along the hit's direction), its emitter putting particles out, and
  // freed once its container's half second ran out (30 frames of 1/60 s).
  EXPECT_EQ(first.sparks, first.hitsRegistered) << "a hit showed no spark";
  EXPECT_EQ(first.sparksAtHits, first.sparks) << "a spark played away from its hit, or on another frame";
  EXPECT_EQ(first.sparksWithParticles, first.sparks) << "a spark put out no particles";
  EXPECT_EQ(first.sparksEnded, first.sparks) << "a spark outlived its life";
  EXPECT_EQ(first.sparksLive, 0u);
  EXPECT_GT(first.sparkFramesMax, 0u);
  EXPECT_LE(first.sparkFramesMax, static_cast<u32>(fx::kFixtureSparkLength * 60.0f));
  // Its particles start at the emitter, 30 from the field's centre, and the
  // field pulls them in: every spark's mean distance from the centre
  // shrinks over its frames, and none is ever pushed past where it began.
  EXPECT_EQ(first.sparksPulled, first.sparks) << "a spark's particles were not drawn toward the field's centre";
  EXPECT_GT(first.sparkParticleDistanceMax, 0.0f);
  EXPECT_LE(first.sparkParticleDistanceMax, fx::kFixturePulledSparkCentre[1] + 1e-3f);
  // The player's hits defeat enemies: each defeat is committed by its AI
  // command, counted by its troop (a member fewer, or its leader fallen),
  // and the enemy officer whose own troop's leader fell is defeated.
  EXPECT_GT(first.enemyDefeats, 0u) << "no enemy was defeated";
  EXPECT_EQ(first.enemyDefeatsByPlayer, first.enemyDefeats);
  EXPECT_EQ(first.ownSideDefeats, 0u);
  EXPECT_EQ(first.defeatsCommitted, first.enemyDefeats);
  EXPECT_EQ(first.defeatsCountedByTroops, first.enemyDefeats);
  EXPECT_GT(first.officerLeadersDefeated, 0u) << "the enemy officer's leader stood";
  EXPECT_EQ(first.officersDefeated, first.officerLeadersDefeated);
  // A kill of the player's counts twice on side 0's tally: once as its
  // officer's side, once as a credited player kill; side 1 lost none.
  EXPECT_EQ(first.sideKillsAtEnd[0] - first.sideKillsAtStart[0], 2 * first.enemyDefeats);
  EXPECT_EQ(first.sideKillsAtEnd[1], first.sideKillsAtStart[1]);
  // The defeated leave: their commands let them go, and neither they nor
  // any other character the AI let go is left in the pool; no character
  // keeps a command that let it go.
  EXPECT_GE(first.aiReleases, first.enemyDefeats);
  EXPECT_EQ(first.defeatedStillActive, 0u);
  EXPECT_EQ(first.releasedStillActive, 0u) << first.aiReleases << " characters released";
  EXPECT_EQ(first.staleCommandPointers, 0u);
  // The view's camera record reaches the characters' view test: one view,
  // and the characters near player 1's camera are tested inside it.
  EXPECT_EQ(first.viewRecords, 1u);
  EXPECT_GT(first.charactersInView, 0u) << "no character was tested inside the view";
  EXPECT_EQ(first.charactersPosed, first.charactersAtEnd) << "a character's joints are not a pose";
  EXPECT_NE(first.clockAtRequest, first.clockAtStart) << "the battle clock runs";
  EXPECT_TRUE(first.emptiedAfterLeave) << "the battle frame unloaded the battle";
  EXPECT_GT(first.sessionSerial, 0u) << "the battle load began a session";
  EXPECT_TRUE(first.sessionHeldBattle) << "the session holds the running battle's objects";
  EXPECT_TRUE(first.sessionGone) << "leaving the battle ended its session";
  EXPECT_TRUE(first.battleSlotsEmpty) << "a battle-lifetime slot outlived the battle";
  EXPECT_TRUE(first.hudAtStart) << "the battle load made the HUD and put its units and speakers in";
  EXPECT_TRUE(first.hudAtEnd);
  EXPECT_TRUE(first.hudObjectsOut);
  EXPECT_TRUE(first.actionCameras) << "the support call's and the set pieces' cut-ins have cameras to run";
  // The cut-in's camera follows player 1's character: while it shows its
  // target is the character's camera bone every frame and its eye its own,
  // not the battle camera's. The character runs its first frames (11 units
  // a frame) and stands after: the camera moves with it on each of those
  // frames (its pose is a frame or two behind the pad) and no further.
  EXPECT_GE(first.cutInFrames, 40u);
  EXPECT_EQ(first.cutInOnBone, first.cutInFrames);
  EXPECT_EQ(first.cutInOwnEye, first.cutInFrames);
  EXPECT_GT(first.cutInReach, 0.0f) << "the cut-in's eye sits on its target";
  EXPECT_LT(first.cutInReach, first.cutInFirstReach);
  EXPECT_GE(first.cutInMoves, kCutInWalkFrames - 2);
  EXPECT_LE(first.cutInMoves, kCutInWalkFrames);
  orgl::S_FLOAT_VECTOR4 walked;
  Vec4Sub(&walked, &first.cutInTarget, &first.cutInFirstTarget);
  EXPECT_NEAR(std::sqrt(walked.x * walked.x + walked.z * walked.z), 11.0f * static_cast<f32>(first.cutInMoves), 1.0f);
  EXPECT_TRUE(first.actionCamerasGone);
  EXPECT_TRUE(first.environment) << "stage 3 at the first lighting takes environment 4";
  EXPECT_TRUE(first.colourPalette);
  // The stage's one volume light goes to the scene lights every frame (a
  // ring of two batches holds it twice) and the state's end resets them.
  EXPECT_EQ(first.sceneLights, 2u);
  EXPECT_GE(first.sceneLightBatches, 2u);
  EXPECT_TRUE(first.sceneLightsGone);
  EXPECT_TRUE(first.playerRegistered) << "the load registered and loaded player 1's character model";
  EXPECT_TRUE(first.environmentGone);
  EXPECT_TRUE(first.lightMap) << "the stage set up the battle's light-map parameter";
  EXPECT_TRUE(first.lightMapGone);
  EXPECT_TRUE(first.materials) << "the stage made its material table from the fixture's shader sets";
  // Both sides' bodies draw with fog and weathering: each of the four rows
  // carries the accessories its file names, drawing a row of each side put
  // the fog's terms of the camera it drew for (f / (n - f) for a forward
  // depth) into its constants, and every row holds the dry weather's wet
  // colour.
  EXPECT_EQ(first.bodyRows, 4u);
  EXPECT_EQ(first.bodyRowsDecorated, 4u);
  EXPECT_EQ(first.bodySidesFogged, 2u);
  EXPECT_EQ(first.bodyRowsWeathered, 4u);
  EXPECT_EQ(first.bodyRowsDirtMapped, 2u) << "the enemy's rows";
  EXPECT_LT(first.bodyFogInfo[1], 0.0f) << "no drawing camera reached the shared volumetric fog";
  // The battle view handed its environment's three mask layers to the
  // engine's height fog: each layer's colour, ranges (a backwards or empty
  // second range keeps the plain mapping), speed and terms. A drawn row of
  // each side holds layer 0 in its constants; the players' rows fluctuate:
  // the shared phases are the ones of the timer they were made for, and
  // the last of those rows drawn packed its terms with them.
  EXPECT_EQ(first.fogLayersFromTheView, 3u);
  // It handed its light-map values to the stage's light-map parameter.
  EXPECT_TRUE(first.lightMapFromTheView);
  EXPECT_GE(first.bodyRowsFogLayered, 2u);
  EXPECT_GE(first.bodyRowsFluctuating, 1u);
  EXPECT_TRUE(first.fogPhasesOfTheTimer);
  EXPECT_TRUE(first.fogPhasesMoved) << "the scene timer never moved the fog's phases";
  // Every drawn row's clustered lights (a row of each side draws) gave it
  // the render set-up's grid, the slices of the lights' depth range for its
  // camera and the fade before the range's far end.
  EXPECT_EQ(first.bodySidesClustered, 2u) << "cluster pitch " << first.bodyClusterPitch[0] << ", "
                                          << first.bodyClusterPitch[1];
  EXPECT_EQ(first.bodyRowsClusterWrong, 0u);
  // Their further accessories: every row names them; each drawn row's
  // draw left the faders' shared values, the rim colour, the decals' grid,
  // the camera's view normals, the mask's fade and the targets' white in
  // its constants, and its billboard faced the camera.
  EXPECT_EQ(first.bodyRowsExtra, 4u);
  EXPECT_GE(first.bodyRowsDrawn - first.bodyRowsUnregular, 2u) << first.bodyRowsUnregular << " drawn for no regular view";
  // Every row's last camera, the cut-in's included, had a finite view.
  EXPECT_EQ(first.bodyRowsUnregular, 0u);
  EXPECT_EQ(first.bodyRowsExtraSet, first.bodyRowsDrawn - first.bodyRowsUnregular) << first.bodyExtraWrong;
  EXPECT_EQ(first.bodyRowsTransmitFlagged, talv::fixtures::kFixtureTransmitBodyRows);
  EXPECT_EQ(first.bodyRowsTransmitWrongFlag, 0u);
  EXPECT_GE(first.bodyRowsTransmitDrawn, 1u);
  EXPECT_EQ(first.bodyRowsTransmitSet, first.bodyRowsTransmitDrawn) << first.bodyTransmitWrong;
  EXPECT_TRUE(first.subsurfaceBlurFound);
  EXPECT_EQ(first.subsurfaceBlurWrong, "");
  EXPECT_TRUE(first.reflectionMarchFound);
  EXPECT_EQ(first.reflectionMarchWrong, "");
  // The light culler built its cluster bounds as a centred frustum for the
  // camera it culled for, cut at the lights' last slice.
  EXPECT_TRUE(first.lightCullerFound);
  EXPECT_EQ(first.lightCullerWrong, "");
  // The characters' weapons draw as material parts: each draw loaded the
  // part's node-set vectors as the scene's control constants and drew.
  // Every pattern row of the shader table holds view 0's pattern.
  EXPECT_GT(first.patternRows, 0u);
  EXPECT_EQ(first.patternRowsOnTheView, first.patternRows);
  EXPECT_EQ(first.patternRowsCleared, first.patternRows) << "the frame's reset clears them all";
  EXPECT_GT(first.materialPartDraws, 0u);
  EXPECT_EQ(first.materialPartDrawsRecorded, first.materialPartDraws);
  EXPECT_EQ(first.materialPartDrawsWithVectors, first.materialPartDraws);
  EXPECT_EQ(first.bodyRowsBillboarded, first.bodyRowsExtraSet) << ::testing::PrintToString(first.bodyBillboardsDrawn);
  // The rows' files start on their unskinned, stageless variants: the
  // skinned bodies' draws of their one-stage list (on a coordinate set of
  // its own) chose the skinned, one-stage ones with free coordinates (the
  // picture's side colours show no body drawn in another).
  EXPECT_EQ(first.bodyRowsOnServedVariants, first.bodyRowsDrawn - first.bodyRowsUnregular) << first.bodyVariantsWrong;
  // The enemy's second row draws with the context's alpha reference at its
  // pre-pass threshold (0.75 of 255); its shader's end gives the reference
  // back, so no other shader's part draws with it.
  EXPECT_GT(first.prePassDraws, 0u);
  EXPECT_EQ(first.prePassDrawsAtThreshold, first.prePassDraws) << ::testing::PrintToString(first.prePassReferences);
  // The body rows' programs take the local-to-projection matrix: each of
  // their part draws made it from its bone rows and its camera.
  EXPECT_GT(first.localToProjectionDraws, 0u);
  EXPECT_EQ(first.localToProjectionMade, first.localToProjectionDraws);
  EXPECT_FALSE(first.otherPartReferences.empty());
  EXPECT_EQ(first.otherPartReferences.count(static_cast<u32>(0.75f * 255.0f)), 0u) << ::testing::PrintToString(first.otherPartReferences);
  EXPECT_TRUE(first.hudSheets) << "the event list's sheets";
  EXPECT_EQ(first.fieldBoxes, 1u) << "the event data's box went to the world as a pickup of its item";
  EXPECT_EQ(first.fieldBoxesAtEnd, 0u) << "player 1, standing beside it, took it";
  EXPECT_TRUE(first.hudSheetsGone);
  // Parked characters' model commands go to the battle scene's load queue,
  // which is released with the battle.
  EXPECT_TRUE(first.loadQueue);
  EXPECT_GT(first.loadCommandFrames, 0u);
  EXPECT_TRUE(first.loadQueueGone);
  EXPECT_GT(first.netOfficers, 0u) << "the online layer reads the running battle";
  EXPECT_TRUE(first.netTroopsRead);
  EXPECT_TRUE(first.netRecordsGone) << "and no records once it is gone";
  EXPECT_GE(first.charaCollections, kRunningFrames - 2) << "each drawn frame collects the characters' draw lists";
  // Each character and field item the view test keeps (inside view 0, not
  // culled) has its part (model 0's second model) gathered for view 0.
  // Every part the drawn sets show went into the views' character draw
  // lists through the sets' own submission, once: the characters' bodies,
  // the field items and the weapons the characters hold.
  EXPECT_GT(first.weaponsInView, 0u) << "no character held its weapon in view";
  EXPECT_EQ(first.charaPartsGathered, first.charactersInView + first.fieldItemsInView + first.weaponsInView);
  EXPECT_EQ(first.charaDrawListEntries, first.charaPartsGathered) << "a submitted part had nothing to draw";
  // The player's weapon plays its class's motion: its joints move from one
  // frame of the motion to another.
  ASSERT_TRUE(first.weaponSeen[0] && first.weaponSeen[1]) << "the player held no posed weapon";
  EXPECT_TRUE(first.weaponOnItsMotion);
  EXPECT_NE(std::memcmp(&first.weaponRoot[0], &first.weaponRoot[1], sizeof first.weaponRoot[0]), 0)
      << "the weapon kept its pose";
  // The whole stage update runs every battle frame, its scene builder fed
  // each frame's views (a missing input would hold the frame for ever).
  EXPECT_EQ(first.stageFrames, static_cast<u32>(kRunningFrames - 1));
  EXPECT_TRUE(first.sceneBuilder);
  EXPECT_TRUE(first.gatherSources);
  // The stage is drawn: every running frame the scene builder found the
  // second crate behind the occluder's wall, and the culling kept the first
  // crate's instance for the view (one part, level 0) and the second's for
  // the shadow slot alone; the draw-item job put the first crate's main
  // mesh parts in bucket 0 and, the battle having no cascades, both crates'
  // second-view keys (the single shadow slot's casters) in bucket 8: a
  // hidden crate still casts its shadow.
  EXPECT_EQ(first.stageListFrames, static_cast<u32>(kRunningFrames - 1));
  EXPECT_EQ(first.occludedFrames, first.stageListFrames);
  // The occluders sort their volumes near to far and drop the small quad
  // behind the wall, which the wall's volume holds whole.
  EXPECT_EQ(first.oneVolumeFrames, first.stageListFrames);
  EXPECT_EQ(first.wallFrames, first.stageListFrames) << first.culledMin << ".." << first.culledMax;
  EXPECT_EQ(first.oneCrateMainFrames, first.stageListFrames);
  EXPECT_EQ(first.crateSecondViewFrames, first.stageListFrames);
  // The terrain's pattern pass and the sky dome draw every rendered frame.
  EXPECT_GE(first.terrainPatterns, first.stageListFrames - 1);
  EXPECT_GE(first.skyDomes, first.stageListFrames - 1);
  // The surface layer and the cloud plane draw every rendered frame with
  // the values view 0 handed over: the switched-on entry's two values, the
  // plane's height over the cloud centre and its colour.
  EXPECT_GE(first.skyLayers.surfaceEntries - first.skyLayersAtStart.surfaceEntries, first.stageListFrames - 1);
  EXPECT_EQ(first.skyLayers.surfaceValues[0], kRoadSurfaceValues[0]);
  EXPECT_EQ(first.skyLayers.surfaceValues[1], kRoadSurfaceValues[1]);
  EXPECT_GE(first.skyLayers.cloudPlanes - first.skyLayersAtStart.cloudPlanes, first.stageListFrames - 1);
  EXPECT_FLOAT_EQ(first.skyLayers.planeHeight, kRoadCloudCentreY + kRoadPlaneHeight);
  EXPECT_FLOAT_EQ(first.skyLayers.planeColour.x, kRoadPlaneRed);
  // Each view's cloud circle is made over the stage's cloud texture set and
  // draws with its first texture every rendered frame (without one it would
  // record nothing).
  EXPECT_GE(first.skyLayers.cloudCircles - first.skyLayersAtStart.cloudCircles, first.stageListFrames - 1);
  // With a sky model scale handed over, the sky model's mesh draws every
  // rendered frame with its scene slot's shader.
  EXPECT_GE(first.skyModelMeshes, first.stageListFrames - 1);
  // Its mesh is of the bound kind: each draw went through the bound
  // submission and asked for the mesh's post-effect items first.
  EXPECT_GE(skyBoundItems, first.skyModelMeshes);
  // The handed particle counts switch view 0's sky particles on and the sky
  // camera's list closes a quad for each particle shown. None fades in: the
  // update sets no visible target.
  EXPECT_EQ(first.cloudParticles, kRoadCloudParticles);
  EXPECT_EQ(first.cloudQuads, first.cloudParticlesShown);
  // The stage's grass field is built from its two files and follows the camera.
  EXPECT_EQ(first.grassBlocks, 1u);
  EXPECT_GT(first.grassLiveBlocks, 0u);
  // Each grass pass draws the cards of every live block that holds some in
  // one instanced draw of that many instances.
  EXPECT_GT(first.grassFilledBlocks, 0u);
  EXPECT_GT(first.grassDraws, 0u);
  EXPECT_EQ(first.grassBlockDraws, first.grassDraws) << "an instanced draw of another count";
  EXPECT_EQ(first.grassDraws % (2 * first.grassFilledBlocks), 0u) << "not both passes over every filled block";
  // The bare cell is in no block; every live cell's neighbour code tells
  // which of its sides end the grass; the blocks beside the bare cell lose
  // cards to the fade towards it, the others hold their cells' full count.
  EXPECT_FALSE(first.grassBareLive);
  EXPECT_EQ(first.grassCodedCells, first.grassCells);
  ASSERT_GT(first.grassBesideBlocks, 0u) << "no live block beside the bare cell";
  EXPECT_EQ(first.grassThinnedBlocks, first.grassBesideBlocks);
  EXPECT_EQ(first.grassFullBlocks, first.grassOtherBlocks);
  // Timelines act: the stage's start timelines hid the third crate's group
  // (its instance is in no list) and turned the world list's countdowns on.
  EXPECT_EQ(first.hiddenCrateFrames, 0u);
  // A broken part draws its broken look until a transform mends it.
  EXPECT_EQ(first.brokenLookFrames, kCrateMendFrame - kCrateBreakFrame - 2);
  EXPECT_EQ(first.mendedLookFrames, static_cast<u32>(kRunningFrames) - kCrateMendFrame - 1);
  EXPECT_GE(first.worldCountdowns, 1u);
  EXPECT_TRUE(first.worldCountdownsOn);
  EXPECT_EQ(first.buildCycles, static_cast<u32>(kRunningFrames - 1));
  // The load gave the one rendered view its stage view; the renderer's view 0
  // runs its 22 draws every frame, and none reaches it once the battle is gone.
  EXPECT_TRUE(first.stageView);
  EXPECT_EQ(first.stageDrawsAtStart, 22u);
  EXPECT_GT(first.stageDrawsRun, 0u);
  EXPECT_GT(first.objectDraws, 0u) << "the stage objects' drawers draw with the stage's materials";
  EXPECT_GT(first.passTexturesLent, 0u);
  EXPECT_GT(first.riverPasses, 0u);
  EXPECT_GT(first.focusCasters, 0u) << "the stage's focus box reaches view 0's single shadow slot";
  // The battle's environment gives the sun a shadow distance: view 0's
  // cascaded slot is fitted and ended every drawn frame, and characters
  // cast into it.
  EXPECT_EQ(first.cascadeFrames, first.stageListFrames);
  EXPECT_GT(first.casterFrames, 0u) << "no character cast a shadow";
  EXPECT_GE(first.castersMax, 2u) << "the cascades took one character at most";
  // Every drawn frame's light culling wrote the stage's lights into a slot
  // of the render system's light list as the view's own, built the slot for
  // the camera and installed it: list A and, the battle clock standing at
  // midnight, the night list B.
  constexpr u32 kNightLights = talv::fixtures::kFixtureStageLightsA + talv::fixtures::kFixtureStageLightsB;
  EXPECT_EQ(first.clusterFrames, first.stageListFrames);
  EXPECT_EQ(first.clusterLightsMin, kNightLights) << "lights of the slot each frame";
  EXPECT_EQ(first.clusterLightsMax, kNightLights);
  EXPECT_EQ(first.clusterViewLightsMax, kNightLights);
  EXPECT_EQ(first.clusterInstalledFrames, first.clusterFrames);
  EXPECT_EQ(first.clusterRangeFrames, first.clusterFrames);
  // The ground receives the cascades: the main passes' scene held view 0's
  // cascade mapper, whose constants the ground's terrain read.
  EXPECT_EQ(first.receiverFrames, first.cascadeFrames);
  // The characters within the shadow distance cast into the cascades, whose
  // windows hold them every drawn frame they stand in the view.
  EXPECT_GT(first.castingFrames, first.cascadeFrames / 2);
  EXPECT_EQ(first.cascadesHoldCastersFrames, first.castingFrames);
  EXPECT_GE(first.castingCharactersMax, 2u);
  EXPECT_EQ(first.groundShadowBoundFrames, first.cascadeFrames);
  // The ground receives soft shadows: every drawn frame it read view 0's
  // cascade 0 light planes and the view's soft-shadow loop count.
  EXPECT_EQ(first.groundSoftShadowFrames, first.cascadeFrames);
  // Ambient occlusion runs every drawn frame: the chain's second pass, the
  // occlusion and the two blurs, each into the target the renderer gave it.
  EXPECT_EQ(first.occlusionFrames, first.stageListFrames) << first.occlusionPassesMax << " passes at most";
  EXPECT_TRUE(first.stageDrawsGone);
  EXPECT_TRUE(first.viewParts) << "stage 3 has no height offset: no part C";
  EXPECT_TRUE(first.viewPartsOut);
  EXPECT_TRUE(first.burstView);
  EXPECT_TRUE(first.sharedEffectParams);
  // The characters' proxies stand in the battle's collision world, which
  // steps once in each running frame that finds bodies in it (none stand
  // there while the characters wait for their models) and goes with the
  // battle.
  EXPECT_TRUE(first.collisionWorld);
  EXPECT_GT(first.proxies, 1u) << "the player's leader and the fixture forces' characters";
  EXPECT_LE(first.proxies, first.charactersAtEnd);
  EXPECT_GT(first.framesWithBodies, 0u);
  EXPECT_EQ(first.collisionSteps, first.framesWithBodies);
  EXPECT_TRUE(first.collisionGone);
  EXPECT_TRUE(first.talkMade);
  EXPECT_TRUE(first.talkShowing) << "the first line shows in the HUD's notice window with the talk caption";
  EXPECT_TRUE(first.talkCameraHeld) << "the talk camera blended in and holds the event's eye";
  EXPECT_TRUE(first.talkFast) << "cancel turned the talk's fast mode on";
  EXPECT_TRUE(first.talkSecondLine) << "the fast mode went on to the second line";
  EXPECT_TRUE(first.talkEnded) << "the last line closed the window and ended the talk: talking bit off, cool-down bit on";
  EXPECT_TRUE(first.talkCameraOff);
  EXPECT_TRUE(first.talkGone);
  EXPECT_TRUE(first.cutTalkEnded);
  EXPECT_EQ(run.err.find("boot:"), std::string::npos) << run.err;

  // The same run again on one processor (every parallel loop in order, no
  // pool workers): the same battle state after the running frames (where
  // every character stands, its life and defeat, the hits registered and
  // the sides' kills). A run without threads gives ThreadSanitizer nothing
  // to see: the other trees check it.
  if (talv::testing::kThreadSanitizer) return;
  // And on 2, 4 and 8: the same battle, the same hits, lives and defeats.
  // Those runs step the stretch's jobs on the main thread (on one
  // processor the chosen form keeps them in its own batches, without the
  // workers): the jobs posed the same characters in the same places and
  // joints.
  for (const u32 processors : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(processors);
    g_stepJobForm = processors == 1 ? CBattleWorld::EWorkerForm::kChosen : CBattleWorld::EWorkerForm::kMainThread;
    orgl::test::SetUsableProcessors(processors);
    const S_BATTLE_RUN again = RunBattle(&run);
    orgl::test::SetUsableProcessors(0);
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    EXPECT_EQ(again.switches, first.switches);
    EXPECT_GT(again.hitsRegistered, 0u);
    EXPECT_GT(again.enemyDefeats, 0u);
    EXPECT_EQ(again.hitsRegistered, first.hitsRegistered);
    EXPECT_EQ(again.enemyDefeats, first.enemyDefeats);
    EXPECT_EQ(again.stateHash, first.stateHash);
    EXPECT_EQ(again.stepJobs.jobs, first.stepJobs.jobs);
    EXPECT_EQ(again.stepJobs.posesOnFrames, again.stepJobs.jobs);
    EXPECT_EQ(again.stepJobs.offMain, 0u) << "the main-thread form ran a job on a worker's thread";
    EXPECT_EQ(again.stepJobs.hash, first.stepJobs.hash);
    EXPECT_EQ(again.stepJobs.callerBatches, processors == 1);
  }
}

// From the war map's sequence into the battle: on the title the
// battle-entry driver (50) is entered in its sequence phase and pushes the
// battle-entry sequence (51); without the war map's host the sequence leaves
// by its first choice at once, pops with 5, and the driver sets up the
// campaign's current sequence (the folder's story battle) and changes to the
// pre-battle state: the battle road runs and the battle leaves to the title.
// Then a window closed on the war map with its host, and the fixture battle
// entered directly in the same process afterwards: nothing the sequence, the
// driver or the host keeps for the process stops the next battle loading.
TEST_F(GameBattle, TheWarMapLeadsIntoTheBattleAndLeavesNothingBehind) {
  S_RUN run;
  const u32 savedSequence = g_SequenceState.currentId;
  g_viaWarMap = true;
  g_warMapNoHost = true;
  g_warMapFrames = 0;
  const S_BATTLE_RUN battle = RunBattle(&run, ScriptFrame, false, kRoadFrames);
  g_warMapNoHost = false;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(battle.switches, (std::vector<u32>{50, 51, 14, 71, 33, 15, 16, 17, 6})) << run.err;
  EXPECT_GE(battle.battleFrames, kRoadFrames);
  EXPECT_EQ(g_BattleGlobals.scenarioId, fx::kFixtureStoryScenario);
  EXPECT_TRUE(battle.stageLoaded);
  EXPECT_TRUE(battle.emptiedAfterLeave);

  g_warMapClose = 60;
  g_warMapFrames = 0;
  g_warMapPictures = false;
  g_warMapDrawn = false;
  g_mapShadowFit = {};
  (void)RunBattle(&run);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_GE(g_warMapFrames, 60u) << "the window closed on the war map";
  EXPECT_TRUE(g_warMapPictures) << "the folder's war-map pictures loaded";
  EXPECT_TRUE(g_warMapDrawn) << "the folder's war map loaded and drew";
  EXPECT_EQ(g_mapWater.shaders, kMapSceneShaderCount) << "the folder's scene shader sets:" << g_mapWater.wrong;
  EXPECT_EQ(g_mapWater.watersSet, 2u) << g_mapWater.wrong;
  EXPECT_EQ(g_mapOptionSlots.checked, std::size(fx::kWarMapOptionSlots) + 5) << g_mapOptionSlots.wrong;
  EXPECT_EQ(g_mapOptionSlots.shadowSlots, 2u) << "the shadow pass's shaders hold the map's shadow mapper";
  EXPECT_EQ(g_mapOptionSlots.wrong, "");
  EXPECT_TRUE(g_mapShadowFit.fitted) << "the shadow worker fitted the sun to the ground and the mapper took it";
  EXPECT_EQ(g_mapShadowFit.casters, 0u) << "the map draws no casters";
  EXPECT_TRUE(g_mapShadowFit.sunHeld) << "the mapper's light is the folder's sun";
  EXPECT_LT(g_mapShadowFit.sunAcross, 1e-3f) << "the light looks along the sun";
  EXPECT_GT(g_mapShadowFit.groundInView, 0u);
  EXPECT_EQ(g_mapShadowFit.groundInLight, g_mapShadowFit.groundInView)
      << "every ground point in view lies inside the fitted shadow map";
  EXPECT_GT(g_mapShadowFit.spanX, 1.0f) << "the fit is tight: the ground in view spans the map";
  EXPECT_TRUE(g_mapShadowFit.softShadows) << "the soft-shadow receiver reads the map mapper's light planes and loop count";
  EXPECT_TRUE(g_mapShadowFit.lightSize) << "the light-size receiver reads the light depths and the light size";
  EXPECT_EQ(g_pMapRenderer, nullptr) << "the war map was released at Leave";
  for (u32 g : {3u, 4u, 5u}) EXPECT_TRUE(g_ImageBank.Group(g).IsEmpty()) << "given back at Leave";
  g_warMapClose = 0;
  g_viaWarMap = false;
  g_SequenceState.currentId = savedSequence;

  const S_BATTLE_RUN next = RunBattle(&run, ScriptFrame, false, kRoadFrames);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(next.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6})) << run.err;
}

// A fresh campaign's current sequence names no battle: leaving the war map
// by its first choice (at once, without the war map's host) must not take
// the pre-battle road, whose load would fail and end the game; the driver
// goes to the title, and the run ends there normally.
TEST_F(GameBattle, LeavingTheWarMapWithoutABattleReturnsToTheTitle) {
  S_RUN run;
  const u32 savedSequence = g_SequenceState.currentId;
  g_viaWarMap = true;
  g_warMapNoHost = true;
  g_warMapSequence = kDefaultSequenceId;
  g_warMapFrames = 0;
  const S_BATTLE_RUN run1 = RunBattle(&run, ScriptFrame, false, kRoadFrames);
  g_warMapNoHost = false;
  g_warMapSequence = fx::kFixtureStoryScenario;
  g_viaWarMap = false;
  g_SequenceState.currentId = savedSequence;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(run1.switches, (std::vector<u32>{50, 51, 6})) << run.err;
  EXPECT_EQ(run1.battleFrames, 0u);
}

// The same battle reached the way the player reaches it: the title's further
// mode (entry 12) starts the campaign at the fixture's story step, the
// dispatcher plays the step's (empty) scenes through 53, routes by the step's
// chapter through its sequence to the pre-battle state, and the battle runs
// and leaves to the title as above.
TEST_F(GameBattle, TheTitlesFurtherModeLeadsIntoTheBattleAndBack) {
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, ScriptFrame, false, kRoadFrames, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(battle.entered) << "the title was reached";
  EXPECT_EQ(battle.switches, (std::vector<u32>{54, 53, 14, 33, 15, 16, 17, 6})) << run.err;
  EXPECT_EQ(battle.afterBattle, (std::vector<u32>{15, 6}));
  EXPECT_GE(battle.battleFrames, kRoadFrames);
  // The story battle of the step's chapter, made from the folder's files.
  EXPECT_EQ(g_BattleGlobals.scenarioId, fx::kFixtureStoryScenario);
  EXPECT_EQ(g_BattleGlobals.gameMode, 0u);
  EXPECT_TRUE(battle.stageLoaded);
  EXPECT_TRUE(battle.aiRoot);
  EXPECT_TRUE(battle.playerCharacter) << "player 1's force leader was spawned into the world";
  EXPECT_GT(battle.charactersAtStart, 1u);
  // In the campaign the characters run on their body class's tables (layout
  // 115, motion pack 108): set up, each plays its first record's motion.
  EXPECT_EQ(battle.charactersParked, 0u);
  EXPECT_EQ(battle.charactersWithModels, battle.charactersAtEnd);
  EXPECT_EQ(battle.charactersWithMotion, battle.charactersAtEnd);
  // A story battle's clock of day stands; its battle time runs.
  EXPECT_GT(battle.elapsedAtRequest, battle.elapsedAtStart);
  EXPECT_TRUE(battle.emptiedAfterLeave) << "the battle frame unloaded the battle";
  EXPECT_EQ(g_ProgressData.m_chapter, fx::kFixtureStoryStep);
  // In the battle the chapter's sequence record (its unlock category's
  // world record) held the story battle's sequence.
  EXPECT_TRUE(battle.storySequenceRecorded);
}

// The battle as a picture: the same run on the Vulkan executor (the
// validation layer on) at the smallest resolution; the presented picture of
// the last running frame (the stage, the characters and the HUD) matches
// the golden. Its own test, so that the golden can be made again alone.
S_VULKAN_RUN_PICTURES g_pictures;
fx::RgbaImage g_battlePicture;
bool g_pictureTaken = false;

// The executor goes beneath the device a few frames before the picture:
// what was drawn before leaves nothing in it.
constexpr u32 kPictureLeadFrames = 5;

void VulkanScriptFrame() {
  if (g_run.battleFrames + kPictureLeadFrames >= g_runningFrames) g_pictures.StartOnce();
  // The frame before presented the last running frame's picture.
  if (g_pictures.started && !g_pictureTaken && g_run.battleFrames == g_runningFrames) {
    g_battlePicture = g_pictures.LastPresented();
    g_pictureTaken = true;
    g_pictures.Finish();
  }
  ScriptFrame();
}

// What a picture of the fixture battle shows of its colours. The presented
// picture is sRGB-encoded; the fixture's lighting only scales an albedo.
f32 LinearOf(u8 level) {
  const f32 v = static_cast<f32>(level) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}
u8 EncodedOf(f32 linear) {
  const f32 v = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<u8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
// Pixels that show `albedo` lit by any share of the sun: in linear light a
// multiple of it (from the ambient share up) within a quantisation step.
u32 CountLitPixels(const fx::RgbaImage& picture, const f32 (&albedo)[3]) {
  u32 count = 0;
  const f32 norm = albedo[0] * albedo[0] + albedo[1] * albedo[1] + albedo[2] * albedo[2];
  for (size_t at = 0; at + 3 < picture.rgba.size(); at += 4) {
    const f32 c[3] = {LinearOf(picture.rgba[at]), LinearOf(picture.rgba[at + 1]), LinearOf(picture.rgba[at + 2])};
    const f32 k = (c[0] * albedo[0] + c[1] * albedo[1] + c[2] * albedo[2]) / norm;
    if (k < fx::kFixtureAmbient - 0.02f || k > 1.02f) continue;
    bool near = true;
    for (u32 n = 0; n < 3; ++n) near = near && std::fabs(c[n] - k * albedo[n]) < 0.012f;
    count += near ? 1 : 0;
  }
  return count;
}
// Pixels of exactly `albedo` on the flat ground: lit facing up.
u32 CountGroundPixels(const fx::RgbaImage& picture, const f32 (&albedo)[3]) {
  const f32 lit = fx::kFixtureAmbient + (1.0f - fx::kFixtureAmbient) * fx::kFixtureSunDirection[1];
  u32 count = 0;
  for (size_t at = 0; at + 3 < picture.rgba.size(); at += 4) {
    bool near = true;
    for (u32 n = 0; n < 3; ++n) near = near && std::abs(picture.rgba[at + n] - EncodedOf(lit * albedo[n])) <= 2;
    count += near ? 1 : 0;
  }
  return count;
}

TEST_F(GameBattle, TheBattleFrameOnVulkanMatchesTheGolden) {
  g_pictures = {};
  g_battlePicture = {};
  g_pictureTaken = false;
  ASSERT_TRUE(WriteConfigDword("Resolution", "Graphics Settings", 0));  // 640 x 360
  ASSERT_TRUE(WriteConfigDword("WindowMode", "Graphics Settings", 1));
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, VulkanScriptFrame, false, kPictureFrames);
  plat::dxgi::SetPresentHook(nullptr);
  if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6})) << run.err;
  ASSERT_TRUE(g_pictureTaken) << "the battle ran its frames";
  ASSERT_EQ(g_battlePicture.width, 640u) << "no battle frame was presented";
  ASSERT_EQ(g_battlePicture.height, 360u);
  EXPECT_TRUE(talv::testing::MatchesGolden("battle_frame", g_battlePicture));
  // A person reads the picture: the ground in its colour crossed by the
  // grid's lines, and the two sides' characters in their body colours
  // (player 1 and its allies, the enemy officer at the right).
  EXPECT_GT(CountGroundPixels(g_battlePicture, fx::kFixtureGroundColour), 20000u) << "the ground";
  EXPECT_GT(CountGroundPixels(g_battlePicture, fx::kFixtureGroundLineColour), 2000u) << "the grid's lines";
  EXPECT_GT(CountLitPixels(g_battlePicture, fx::kFixtureSideColours[0]), 5000u) << "the players' side";
  EXPECT_GT(CountLitPixels(g_battlePicture, fx::kFixtureSideColours[1]), 500u) << "the enemy's side";
}

// The battle suspended after its running frames (the suspend record written
// through the campaign's battle host) and resumed on the same road: the
// battle-start reset reads the record, the load restores the tables instead
// of building them, and the resumed battle runs on from where it stood.
TEST_F(GameBattle, TheSuspendedFixtureBattleResumesFromItsRecord) {
  S_RUN run;
  const S_BATTLE_RUN first = RunBattle(&run, ScriptFrame, true, kResumeFrames);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(first.entered);
  EXPECT_TRUE(g_resume.written) << "the suspend record holds every section";
  ASSERT_TRUE(g_resume.resumed);
  EXPECT_TRUE(g_resume.resumeRead) << "the battle-start reset accepted the record";
  EXPECT_EQ(first.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6, 14, 33, 15, 16, 17, 6})) << run.err;
  EXPECT_GE(g_resume.resumedFrames, kResumeFrames);
  EXPECT_GT(g_resume.sessionSerialAtResume, first.sessionSerial) << "the second battle made a fresh session";
  EXPECT_GT(first.sessionSerial, 0u);
  EXPECT_GT(g_resume.officersAtSuspend, 0u);
  EXPECT_GT(g_resume.troopsAtSuspend, 0u);
  EXPECT_EQ(g_resume.tablesAtResume, g_resume.tablesAtSuspend) << "the tables came back from the record";
  EXPECT_EQ(g_resume.sideGaugeAtResume, g_resume.sideGaugeAtSuspend);
  // The clock goes on from the suspended elapsed time (the resumed battle's
  // first frame may already have stepped it).
  EXPECT_EQ(g_resume.comboAtResume, 7u) << "the world's counters came back from the record's part 3";
  EXPECT_EQ(g_resume.bestComboAtResume, 7u) << "the force table keeps the highest combo the world counted";
  EXPECT_EQ(g_resume.stageWordAtResume, kStageWordAtSuspend) << "the stage's state came back from the record's part 2";
  EXPECT_GE(g_resume.elapsedAtResume, g_resume.elapsedAtSuspend);
  EXPECT_LT(g_resume.elapsedAtResume, g_resume.elapsedAtSuspend + 1.0f);
  EXPECT_TRUE(g_resume.playerCharacterAtResume) << "player 1's force leader was spawned again";
  EXPECT_TRUE(g_resume.emptiedAfterResume) << "the resumed battle was unloaded";
  // The music: the action's track follows the title's music once that has
  // faded and is heard (the fixture's music table gives it no variants:
  // section 560); the record keeps it as group and digit, and the resumed
  // battle's Enter plays it again, the digit as the request's second word,
  // after the title's music has faded once more.
  const i32 resumeKey = static_cast<i32>(kResumeTrack * 10);
  EXPECT_EQ(g_resume.playingAtSuspend, resumeKey);
  EXPECT_GT(g_resume.rmsBeforeSuspend, 0.01f) << "the action's track is heard";
  EXPECT_EQ(g_resume.groupAtSuspend, kResumeTrack);
  EXPECT_EQ(g_resume.digitAtSuspend, 0u);
  EXPECT_EQ(g_resume.requestedAtResume, resumeKey);
  EXPECT_EQ(g_resume.playingAtResume, resumeKey);
  EXPECT_GT(g_resume.rmsAfterResume, 0.01f) << "the saved track is heard in the resumed battle";
  // The events came back from the record: their states as they stood, the
  // running objective once in the HUD's list, and no event fired again by
  // the start passes. The live panel shows the message's second text; the
  // resumed list is formatted again from the objective's display text.
  EXPECT_FALSE(g_resume.eventStatesAtSuspend.empty());
  EXPECT_EQ(g_resume.eventStatesAtResume, g_resume.eventStatesAtSuspend);
  const auto indices = [](const std::vector<std::pair<u32, std::string>>& lines) {
    std::vector<u32> out;
    for (const auto& line : lines) out.push_back(line.first);
    return out;
  };
  EXPECT_EQ(indices(g_resume.objectivesAtSuspend), std::vector<u32>{fx::kFixtureObjective});
  EXPECT_EQ(indices(g_resume.objectivesAtResume), indices(g_resume.objectivesAtSuspend));
  ASSERT_FALSE(g_resume.objectivesAtResume.empty());
  EXPECT_NE(g_resume.objectivesAtResume[0].second, "");
  EXPECT_GT(g_resume.firedAtSuspend, 0u) << "the objective's event fired in the first battle";
  EXPECT_EQ(g_resume.firedAtResume, 0u);
  EXPECT_EQ(run.err.find("boot:"), std::string::npos) << run.err;
  g_BattleSuspendData.Reset();
}

// The story battle left by a kind-1 request after its start-up event (the
// talker's lines) fired: the in-battle state stores the battle in the
// chapter's sequence snapshot as it leaves, and the campaign going on into
// its story enters the same battle again from that snapshot: its tables and
// event states as they were, none of its events fired again.
TEST_F(GameBattle, TheStoryBattleLeftAndEnteredAgainComesBackFromItsSnapshot) {
  // An earlier run's story battle may have left its snapshot behind.
  for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) snapshot.Clear();
  S_RUN run;
  const S_BATTLE_RUN road = RunBattle(&run, ScriptFrame, true, kRoadFrames, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  ASSERT_TRUE(g_resume.resumed);
  // The second time the pre-battle state offers its save (71) first.
  EXPECT_EQ(road.switches, (std::vector<u32>{54, 53, 14, 33, 15, 16, 17, 6, 54, 14, 71, 33, 15, 16, 17, 6})) << run.err;
  EXPECT_TRUE(g_resume.snapshotStored) << "leaving the story battle stored its snapshot";
  EXPECT_GE(g_resume.resumedFrames, kResumeFrames);
  EXPECT_TRUE(g_resume.snapshotHeldAtResume);
  EXPECT_EQ(g_BattleGlobals.scenarioId, fx::kFixtureStoryScenario);
  EXPECT_GT(g_resume.firedAtSuspend, 0u) << "the start-up events fired in the first battle";
  EXPECT_EQ(g_resume.firedAtResume, 0u) << "an event fired again in the resumed battle";
  ASSERT_FALSE(g_resume.eventStatesAtSuspend.empty());
  EXPECT_EQ(g_resume.eventStatesAtResume, g_resume.eventStatesAtSuspend);
  EXPECT_EQ(g_resume.objectivesAtResume, g_resume.objectivesAtSuspend);
  EXPECT_EQ(g_resume.tablesAtResume, g_resume.tablesAtSuspend) << "the tables came back from the snapshot";
  for (CSequenceSnapshot& snapshot : g_SequenceSnapshots) snapshot.Clear();
}

// A battle file placed past its archive's end: the battle frame's text
// sheet, or a sheet of the HUD lists the battle load reads. The state that
// reads it fails to load, the entry is named before its line, and the run
// ends with status 2 leaving no block or GPU object behind.
TEST_F(GameBattle, ADamagedBattleFileEndsTheRoadNamingItsEntry) {
  const std::pair<u32, u32> cases[] = {{fx::kBattleTextSheetFile, 15}, {fx::kBattleHudOnlySheets[0], 16}};
  for (const auto& [id, state] : cases) {
    SCOPED_TRACE(id);
    damage_ = [id = id](const std::string& folder) {
      fx::LinkDataEntryRecord record;
      if (!fx::ReadLinkDataRecord(folder, id, &record)) return false;
      record.startBlock += 1u << 20;
      return fx::WriteLinkDataRecord(folder, id, record);
    };
    S_RUN run;
    const S_BATTLE_RUN seen = RunBattle(&run, ScriptFrame, false, kRoadFrames);
    damage_ = nullptr;
    EXPECT_EQ(run.status, eEXIT_GAME_FAILED) << run.err;
    EXPECT_EQ(seen.battleFrames, 0u);
    ASSERT_FALSE(seen.switches.empty());
    EXPECT_EQ(seen.switches.back(), state);
    const auto [archive, local] = fx::LinkDataLocation(id);
    const std::string entry = std::string("talvaren: ") + fx::kLinkDataLayouts[archive].name + " entry " +
                              std::to_string(local) + " (file " + std::to_string(id) +
                              ") is cut short: it runs past the end of the archive\n";
    const size_t named = run.err.find(entry);
    EXPECT_NE(named, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("talvaren: flow state " + std::to_string(state) + " failed to load\n", named),
              std::string::npos)
        << run.err;
  }
}

// ---- what the HUD shows of the fixture battle -------------------------------

// The mission panel's first officer row as the HUD drew it, each running
// frame: the mission on show, the row's troop, the name it printed, its
// portrait and life bar share, and the troop's leader life then.
struct S_OFFICER_ROW_RUN {
  u32 framesShown = 0;         // frames the fixture objective was on show
  u32 framesOnTheTroop = 0;    // of them, frames the first row held the officer's own troop
  u32 framesOnTheOfficer = 0;  // ... and had been drawn since (the overhead parts wait for the players' sets)
  u32 framesNamed = 0;         // ... and printed the officer's display name
  u32 framesWithPortrait = 0;  // ... and drew the officer's portrait sprite
  u32 framesRatioFollows = 0;  // ... and a bar share of the leader's life
  std::string name, displayName;
  const SUiSpriteRecord* portrait = nullptr;
  const SUiSpriteRecord* expectedPortrait = nullptr;
  f32 firstRatio = -1.0f, lastRatio = -1.0f, lowestRatio = 2.0f;
  f32 lastShare = -1.0f;
  i32 firstLife = -1, lastLife = -1;
  bool officerHit = false;  // the officer's leader took a registered hit
};
S_OFFICER_ROW_RUN g_rows;

// The officer's troop leader's life and maximum (its character once spawned).
bool OfficerLeaderLife(const CTroop* troop, i32* life, i32* maxLife) {
  const CAiCommand* command = troop && troop->IsSpawned() ? troop->firstCommand : nullptr;
  const CCharacter* c = command && command->troop == troop ? command->character : nullptr;
  if (!c) return false;
  *life = std::max(c->m_stats.life, 0);
  *maxLife = c->m_stats.maxLife;
  return true;
}

void OfficerRowFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  const CBattleHud* hud = GetBattleHud();
  const COfficer* officer = g_pOfficerTable ? g_pOfficerTable->Get(fx::kFixtureOfficer) : nullptr;
  if (!hud || !officer || hud->missionPanel.current != fx::kFixtureObjective) return;
  ++g_rows.framesShown;
  const CHudOfficerRows& rows = hud->missionPanel.targetRows;
  const CTroop* troop = rows.troops[0];
  if (!troop || troop != officer->firstTroop) return;
  ++g_rows.framesOnTheTroop;
  // From the first draw after the mission came on show.
  const CHudOfficerRows::SRowShown& shown = rows.shown[0];
  if (shown.lifeRatio == 0.0f) return;
  ++g_rows.framesOnTheOfficer;
  char display[128];
  const S_TROOP_VIEW view{troop->flags, troop->person, troop->force < kForceCount ? troop->force : 0};
  GetTroopDisplayName(view, display, sizeof display, true, 0);
  g_rows.name = shown.name;
  g_rows.displayName = display;
  g_rows.framesNamed += g_rows.name == display ? 1 : 0;
  g_rows.portrait = shown.portrait;
  g_rows.expectedPortrait = g_ImageBank.GetModeSprite8(fx::kFixtureOfficerPortraitFile);
  g_rows.framesWithPortrait += shown.portrait && shown.portrait == g_rows.expectedPortrait ? 1 : 0;
  i32 life = 0, maxLife = 0;
  // A troop whose leader fell shows the least bar.
  const bool fell = troop->Has(eTF_LEADER_FELL);
  if (fell || (OfficerLeaderLife(troop, &life, &maxLife) && maxLife > 0)) {
    // The row was drawn from the life of the frame before or of this one.
    const f32 share = fell ? 0.01f : std::clamp(static_cast<f32>(life) / static_cast<f32>(maxLife), 0.01f, 1.0f);
    g_rows.framesRatioFollows += shown.lifeRatio == share || shown.lifeRatio == g_rows.lastShare ? 1 : 0;
    g_rows.lastShare = share;
    if (g_rows.firstLife < 0) g_rows.firstLife = life;
    g_rows.lastLife = life;
  }
  if (g_rows.firstRatio < 0.0f) g_rows.firstRatio = shown.lifeRatio;
  g_rows.lastRatio = shown.lifeRatio;
  g_rows.lowestRatio = std::min(g_rows.lowestRatio, shown.lifeRatio);
  for (const S_FIGHTER& f : g_fighters) {
    const CAiCommand* command = f.character->m_stats.aiCommand;
    if (command && command->troop == troop && f.hitByPlayer) g_rows.officerHit = true;
  }
}

// Player 1's panel over gauge states the road sets late in the battle (its
// character's stock gauge full, its special gauge at two lamps and 150, the
// battle world's combo at 100, the leader's KOs from 99 to 100): what the
// panel took to show a few frames on.
// The KO counter takes a new tally once its last pop (0.2 s) is over.
constexpr u32 kGaugeFrame = 250, kKoFrame = kGaugeFrame + 20, kGaugeLookFrame = kKoFrame + 10;
constexpr i32 kGaugeSpecial = 2 * CHudPlayerPanel::kLampSpecialStep + 150;
struct S_PANEL_GAUGES {
  bool set = false, seen = false;
  i32 stockMax = 0, stockValue = 0, specialValue = 0;
  u32 lampLimit = 0, lampMask = 0, lampsAlive = 0, glintCount = 0;
  u32 comboShown = 0, comboDigits[4] = {};
  f32 comboPeriod = 0.0f, comboGlow = 0.0f;
  u32 koDigits[6] = {}, milestoneDigits[6] = {}, milestoneBig = 2;
  f32 milestoneTimer = 0.0f;
  // The special gauge drawn once more at the look: its bent pieces' corners
  // (left top, bend top), and the bend point where they meet.
  std::vector<std::array<f32, 4>> bentPieces;
  f32 bend[2] = {};
  // The charge gauge drawn at the look over the panel's readout in the
  // gauge-2 mode (two charges, 1.25 turns of time, the inner gauge at 100):
  // its pie pieces (corners) and its glow's corners on the glow layer.
  std::vector<std::array<f32, 8>> chargePieces, chargeGlow;
  f32 ringCentre[2] = {}, glowBottomRight[2] = {}, glowTopLeft[2] = {};
};
S_PANEL_GAUGES g_gauges;

// The quads a draw added to a layer after its first `skip` prims.
std::vector<std::array<f32, 8>> QuadsAfter(u32 layer, u32 skip) {
  struct SVisit {
    u32 skip;
    std::vector<std::array<f32, 8>> quads;
  } visit{skip, {}};
  Draw2DVisitLayer(
      layer,
      [](const CPrim2D& prim, void* context) {
        auto* v = static_cast<SVisit*>(context);
        if (v->skip > 0) {
          --v->skip;
          return;
        }
        if (const auto* quad = dynamic_cast<const CQuad2D*>(&prim)) {
          std::array<f32, 8> c;
          std::copy(std::begin(quad->corners), std::end(quad->corners), c.begin());
          v->quads.push_back(c);
        }
      },
      &visit);
  return visit.quads;
}

void NoteThePanelGauges() {
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CBattleHud* hud = GetBattleHud();
  const CHudPlayerPanel* panel = hud ? hud->playerPanels[0] : nullptr;
  if (!force || !force->character || !force->leader || !g_pBattleWorld || !panel) return;
  const u32 frame = g_run.battleFrames;
  if (frame == kGaugeFrame) {
    SCharaStats& stats = force->character->m_stats;
    stats.gauge1.value = stats.gauge1.max;
    stats.gauge2.value = static_cast<f32>(kGaugeSpecial);
    g_pBattleWorld->m_comboCount = 100;
    g_pBattleWorld->m_comboTimer = 100.0f;
    force->leader->koCount = 99;
    g_gauges.set = true;
  } else if (g_gauges.set && frame == kKoFrame) {
    force->leader->koCount = 100;
  } else if (g_gauges.set && frame == kGaugeLookFrame) {
    g_gauges.seen = true;
    const SHudPlayerReadout& r = panel->shown;
    g_gauges.stockMax = r.stockMax;
    g_gauges.stockValue = r.stockValue;
    g_gauges.specialValue = r.specialValue;
    g_gauges.lampLimit = r.lampLimit;
    g_gauges.lampMask = panel->lampMask;
    for (u32 k = 0; k < CHudPlayerPanel::kLampCount; ++k)
      g_gauges.lampsAlive |= g_HudServices.effects && g_HudServices.effects->IsAlive(panel->lampEffects[k]) ? 1u << k : 0;
    g_gauges.glintCount = panel->glintCount;
    g_gauges.comboShown = panel->comboShown;
    std::copy(std::begin(panel->comboDigits), std::end(panel->comboDigits), g_gauges.comboDigits);
    g_gauges.comboPeriod = panel->comboPeriod;
    g_gauges.comboGlow = panel->comboGlow;
    std::copy(std::begin(panel->koDigits), std::end(panel->koDigits), g_gauges.koDigits);
    std::copy(std::begin(panel->milestoneDigits), std::end(panel->milestoneDigits), g_gauges.milestoneDigits);
    g_gauges.milestoneBig = panel->milestoneBig;
    g_gauges.milestoneTimer = panel->milestoneTimer;
    const u32 queued = Draw2DCountLayer(kHudLayerMain);
    const f32 x = panel->blockRect[0], y = panel->blockRect[1];
    panel->DrawSpecialGauge(x, y, r.specialValue, r.lampLimit, r.awakened, 255, 0.25f);
    for (const std::array<f32, 8>& quad : QuadsAfter(kHudLayerMain, queued))
      g_gauges.bentPieces.push_back({quad[0], quad[1], quad[2], quad[3]});
    // The gauge's bar rectangle (0, 150) - (156, 198) bends 54 in from its left.
    g_gauges.bend[0] = ScaleX(x + 54.0f);
    g_gauges.bend[1] = ScaleY(y + 150.0f);
    SHudPlayerReadout charge = r;
    charge.chargeEnabled = true;
    charge.chargeStopsAtLimit = false;
    charge.chargeCount = 2;
    charge.chargeValue = 15.0f;
    charge.chargeFill = 100.0f;
    constexpr u32 kGlowLayer = 9;
    const u32 mainBefore = Draw2DCountLayer(kHudLayerMain), glowBefore = Draw2DCountLayer(kGlowLayer);
    panel->DrawChargeGauge(charge);
    g_gauges.chargePieces = QuadsAfter(kHudLayerMain, mainBefore);
    g_gauges.chargeGlow = QuadsAfter(kGlowLayer, glowBefore);
    // The gauge's plate sits at (882, 100): its ring (12, 60) - (144, 192),
    // its glow (-24, 24) - (180, 228).
    g_gauges.ringCentre[0] = ScaleX(882.0f + 78.0f);
    g_gauges.ringCentre[1] = ScaleY(100.0f + 126.0f);
    g_gauges.glowTopLeft[0] = ScaleX(882.0f - 24.0f);
    g_gauges.glowTopLeft[1] = ScaleY(100.0f + 24.0f);
    g_gauges.glowBottomRight[0] = ScaleX(882.0f + 180.0f);
    g_gauges.glowBottomRight[1] = ScaleY(100.0f + 228.0f);
  }
}

// The special gauge: two lamps lit, each with its lamp effect running, and
// the bar's remainder 150 (bent past its straight 110); the full stock
// segment glints; the combo at its first milestone pulses with its glow;
// the KO counter reads 100 and its milestone shows the hundreds.
void ExpectThePanelGauges() {
  const S_PANEL_GAUGES& g = g_gauges;
  ASSERT_TRUE(g.seen) << "the panel's gauges were never looked at";
  EXPECT_EQ(g.specialValue, kGaugeSpecial);
  ASSERT_EQ(g.lampLimit, CHudPlayerPanel::kLampCount) << "gauge 2's maximum allows every lamp";
  EXPECT_EQ(CHudPlayerPanel::SpecialRemainder(g.specialValue, g.lampLimit), 150);
  EXPECT_EQ(g.lampMask, 0b11u) << "two lamps lit";
  EXPECT_EQ(g.lampsAlive, 0b11u) << "each lit lamp's effect plays";
  EXPECT_EQ(g.stockValue, g.stockMax);
  EXPECT_EQ(g.glintCount, CHudPlayerPanel::StockSegments(g.stockMax)) << "every stock segment full";
  EXPECT_EQ(g.comboShown, 100u);
  EXPECT_EQ((std::vector<u32>(std::begin(g.comboDigits), std::end(g.comboDigits))), (std::vector<u32>{0, 0, 1, 0}));
  EXPECT_FLOAT_EQ(g.comboPeriod, 1.5f) << "the 100 milestone's pulse";
  EXPECT_FLOAT_EQ(g.comboGlow, 64.0f);
  EXPECT_EQ((std::vector<u32>(std::begin(g.koDigits), std::end(g.koDigits))), (std::vector<u32>{0, 0, 1, 0, 0, 0}));
  EXPECT_GT(g.milestoneTimer, 0.0f) << "the KO milestone still shows";
  EXPECT_EQ(g.milestoneBig, 0u);
  EXPECT_EQ(g.milestoneDigits[2], 1u) << "one hundred";
  EXPECT_EQ(g.milestoneDigits[3], 0u);
  // Above 110 the bar's rest bends up at the bend point: one piece plain,
  // one additive for a value of 80 or more.
  ASSERT_EQ(g.bentPieces.size(), 2u) << "the special bar did not bend";
  for (const std::array<f32, 4>& piece : g.bentPieces) {
    EXPECT_NEAR(piece[2], g.bend[0], 0.5f);
    EXPECT_NEAR(piece[3], g.bend[1], 0.5f);
    EXPECT_LT(piece[0], piece[2]) << "the bent piece starts left of the bend";
    EXPECT_LT(piece[1], piece[3]) << "and above it";
  }
  // The charge gauge below its limit: a whole turn of time fills the ring
  // (four quarter pieces), the quarter turn left one piece more and, past
  // 0.7 of the turn spent, its flash once again; the inner gauge's half two
  // quarters. Every piece fans out from the ring's centre. The glow turns
  // twice per turn of time: three quarters spent, 540 degrees, so its
  // first corner lies at its box's bottom right and its last at the top left.
  ASSERT_EQ(g.chargePieces.size(), 4u + 1u + 2u + 1u) << "the charge ring's pie pieces";
  for (const std::array<f32, 8>& piece : g.chargePieces) {
    EXPECT_NEAR(piece[0], g.ringCentre[0], 0.5f);
    EXPECT_NEAR(piece[1], g.ringCentre[1], 0.5f);
  }
  ASSERT_EQ(g.chargeGlow.size(), 1u) << "the charge glow";
  EXPECT_NEAR(g.chargeGlow[0][0], g.glowBottomRight[0], 0.5f);
  EXPECT_NEAR(g.chargeGlow[0][1], g.glowBottomRight[1], 0.5f);
  EXPECT_NEAR(g.chargeGlow[0][6], g.glowTopLeft[0], 0.5f);
  EXPECT_NEAR(g.chargeGlow[0][7], g.glowTopLeft[1], 0.5f);
}

// The reactions of the characters the hits struck, with the folder's
// reaction tables (fx::WriteFixtureReactionTables): each reaction as it
// started (its id, the struck character's life the frame before and on its
// first frame, where it stood the frame before, its speeds and knockback
// direction then, its last attacker's place), how far it moved while the
// reaction ran, and what came after it.
struct S_REACTION {
  u16 id = 0;
  bool player = false, defeated = false;
  i32 lifeBefore = 0, lifeAfter = 0;
  orgl::S_FLOAT_VECTOR4 before{}, away{};
  f32 horizontalSpeed = -1.0f, fallVelocity = -1.0f;
  orgl::S_FLOAT_VECTOR4 moveVelocity{};
  f32 movedMax = 0.0f;
  u32 frames = 0;
  u16 nextId = 65535;  // 65535: still in it at the end, or let go in it
};
struct S_REACTION_WATCH {
  u16 id = 65535;
  i32 life = 0;
  orgl::S_FLOAT_VECTOR4 position{};
  i32 open = -1;  // index of its running reaction
};
std::vector<S_REACTION> g_reactions;
std::map<const CCharacter*, S_REACTION_WATCH> g_reactionWatch;

bool IsFixtureReaction(u16 id) {
  return (id >= fx::kFixtureFlinchFirst && id <= fx::kFixtureFlinchLast) ||
         (id >= fx::kFixtureFallFirst && id <= fx::kFixtureFallLast);
}

void NoteTheReactions() {
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading() || !g_pBattleWorld) return;
  const CCharacter* player = PlayerCharacter();
  std::erase_if(g_reactionWatch, [](const auto& w) { return !ActiveHas(w.first); });
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    const ActionRecord* action = c->m_action.CurrentAction();
    const u16 id = action ? action->id : 65535;
    auto [it, fresh] = g_reactionWatch.try_emplace(c);
    S_REACTION_WATCH& w = it->second;
    if (!fresh && id != w.id) {
      if (w.open >= 0) g_reactions[static_cast<size_t>(w.open)].nextId = id;
      w.open = -1;
      if (IsFixtureReaction(id)) {
        S_REACTION r;
        r.id = id;
        r.player = c == player;
        r.defeated = (c->m_stateA & kCharaStateADefeated) != 0;
        r.lifeBefore = w.life;
        r.lifeAfter = c->m_stats.life;
        r.before = w.position;
        if (const CCharacter* a = c->m_hits.lastAttacker) {
          const f32 x = w.position.x - a->m_position.x, z = w.position.z - a->m_position.z;
          const f32 length = std::hypot(x, z);
          if (length > 0.0f) r.away = {x / length, 0.0f, z / length, 0.0f};
        }
        r.horizontalSpeed = c->m_locomotion.horizontalSpeed;
        r.fallVelocity = c->m_locomotion.fallVelocity;
        r.moveVelocity = c->m_locomotion.moveVelocity;
        w.open = static_cast<i32>(g_reactions.size());
        g_reactions.push_back(r);
      }
    }
    if (w.open >= 0) {
      S_REACTION& r = g_reactions[static_cast<size_t>(w.open)];
      ++r.frames;
      r.movedMax = std::max(r.movedMax, std::hypot(c->m_position.x - r.before.x, c->m_position.z - r.before.z));
    }
    w.id = id;
    w.life = c->m_stats.life;
    w.position = c->m_position;
  }
}

// The attack's weapon cues (fx::WriteFixtureWeaponCues), as every
// attacking character plays them: the swish and the cheer as the sound
// manager started them (each handle once; whether a character was in the
// attack past the cue's frame then, and whether it played in the world),
// the puffs that started away from any action slot (those on the ground
// under an attacker: the swishes' weapon effects, and of them those turned
// to the attacker's facing), and the effects slot kFixtureWeaponEffectKey held (which effect,
// the attack's motion time when each first showed).
struct S_WEAPON_CUES {
  std::vector<u32> swishHandles, cheerHandles;
  u32 swishTimed = 0, cheerTimed = 0, swishPositioned = 0;
  std::vector<u64> swishEffects;
  u32 swishEffectsPlaced = 0, swishEffectsFacing = 0;
  std::vector<u64> slotEffects;
  u32 slotEffectsOfTheWeapon = 0;
  f32 slotEarliest = 1e9f, slotLatest = -1.0f;
};
S_WEAPON_CUES g_weaponCues;

void NoteTheWeaponCues() {
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading() || !g_pBattleWorld ||
      !g_pSeManager)
    return;
  S_WEAPON_CUES& w = g_weaponCues;
  // An attacker whose motion has passed `frame` (and not by more than two
  // frames: the observer sees the frame that played it).
  auto attackerAt = [](u16 frame) {
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
      const ActionRecord* action = c->m_action.CurrentAction();
      const f32 t = c->m_motionTime * 60.0f;
      if (action && action->id == fx::kFixtureAttackAction && t + 0.01f >= frame && t <= frame + 2.01f) return true;
    }
    return false;
  };
  for (u32 i = 0; i < CSeManager::kRecordCount; ++i) {
    const S_SE_RECORD& r = g_pSeManager->GetRecord(i);
    if (!r.handle) continue;
    if (r.id == fx::kFixtureWeaponSwishSound && FirstSeen(&w.swishHandles, r.handle)) {
      w.swishTimed += attackerAt(fx::kFixtureWeaponSwishFrame) ? 1 : 0;
      w.swishPositioned += (r.flags & kSeRecordPositioned) ? 1 : 0;
    } else if (r.id == fx::kFixtureWeaponCheerSound && FirstSeen(&w.cheerHandles, r.handle)) {
      w.cheerTimed += attackerAt(fx::kFixtureWeaponCheerFrame) ? 1 : 0;
    }
  }
  CEffectManager* m = CEffectManager::Get();
  CEffectController* controller = m ? m->Controller() : nullptr;
  if (!controller) return;
  m->WaitForWorkerIdle();
  auto key = [](EffectHandle h) { return u64{h.serial} << 32 | h.index; };
  auto seen = [](const std::vector<u64>& keys, u64 k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  std::vector<u64> held;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    for (const ActionEffectSlot& slot : c->m_actionEffects.slots) {
      const EffectInstance* instance = controller->GetValidInstance(slot.main);
      if (!instance) continue;
      held.push_back(key(slot.main));
      if (slot.key != fx::kFixtureWeaponEffectKey || seen(w.slotEffects, key(slot.main))) continue;
      w.slotEffects.push_back(key(slot.main));
      // Records 500 up play the stage's effects: 508 the puff.
      static_assert(fx::kFixtureWeaponEffectId == fx::kFixturePuffRecord);
      w.slotEffectsOfTheWeapon += instance->effectIndex == fx::kFixturePuffEffect ? 1 : 0;
      const f32 t = c->m_motionTime * 60.0f;
      w.slotEarliest = std::min(w.slotEarliest, t), w.slotLatest = std::max(w.slotLatest, t);
    }
  }
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* instance = controller->GetSlot(n);
    static_assert(fx::kFixtureWeaponSwishEffect == fx::kFixturePuffRecord);
    if (!instance || !instance->inUse || instance->effectIndex != fx::kFixturePuffEffect) continue;
    const u64 k = u64{instance->serial} << 32 | n;
    if (seen(held, k) || seen(w.slotEffects, k) || seen(w.swishEffects, k)) continue;
    w.swishEffects.push_back(k);
    const orgl::S_FLOAT_MATRIX44& at = instance->world;
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
      if (std::fabs(at.m[3][0] - c->m_position.x) > 1.0f || std::fabs(at.m[3][2] - c->m_position.z) > 1.0f ||
          std::fabs(at.m[3][1] - c->m_groundPosition.y) > 1.0f)
        continue;
      ++w.swishEffectsPlaced;
      const orgl::S_FLOAT_VECTOR4& f = c->m_facing;
      const f32 along = at.m[2][0] * f.x + at.m[2][1] * f.y + at.m[2][2] * f.z;
      w.swishEffectsFacing += along > 0.99f * std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z) ? 1 : 0;
      break;
    }
  }
}

void OfficerRowAndReactionFrame() {
  OfficerRowFrame();
  NoteThePanelGauges();
  NoteTheReactions();
  NoteTheWeaponCues();
}

// With the weapon cues every attack sounds its swish and its cheer as its
// motion passes their frames, the swish placed in the world (no road plays
// these for a local player: the others' attacks sound them as well); each
// swish puts its weapon's puff on the ground under its attacker, turned to
// the attacker's facing; the second effect record's weapon effect is the
// weapon's own (kind 0 keeps the id) and shows from its start frame to its
// end frame.
void ExpectTheWeaponCues() {
  const S_WEAPON_CUES& w = g_weaponCues;
  std::printf("weapon cues: swishes %zu (%u timed, %u positioned), cheers %zu (%u timed), puffs %zu (%u placed, %u "
              "facing), slot effects %zu (%u the weapon's, frames %.2f .. %.2f)\n",
              w.swishHandles.size(), w.swishTimed, w.swishPositioned, w.cheerHandles.size(), w.cheerTimed,
              w.swishEffects.size(), w.swishEffectsPlaced, w.swishEffectsFacing, w.slotEffects.size(),
              w.slotEffectsOfTheWeapon, w.slotEarliest, w.slotLatest);
  ASSERT_FALSE(w.swishHandles.empty()) << "no attack sounded its swish";
  EXPECT_EQ(w.swishTimed, w.swishHandles.size()) << "a swish sounded with no attacker at its frame";
  EXPECT_GT(w.swishPositioned, 0u) << "no swish was placed in the world";
  ASSERT_FALSE(w.cheerHandles.empty()) << "no attack sounded its cheer";
  EXPECT_EQ(w.cheerTimed, w.cheerHandles.size()) << "a cheer sounded with no attacker at its frame";
  // The stage's own puff (its placement) is one of them, deep under the ground.
  ASSERT_GT(w.swishEffectsPlaced, 0u) << "no swish put its weapon's effect under its attacker";
  EXPECT_LE(w.swishEffectsPlaced, w.swishHandles.size());
  EXPECT_EQ(w.swishEffectsFacing, w.swishEffectsPlaced) << "a swish's effect did not face along its attacker";
  ASSERT_FALSE(w.slotEffects.empty()) << "the second effect record never started";
  EXPECT_EQ(w.slotEffectsOfTheWeapon, w.slotEffects.size());
  EXPECT_GE(w.slotEarliest, fx::kFixtureWeaponEffectStart - 0.01f);
  EXPECT_LE(w.slotLatest, fx::kFixtureWeaponEffectEnd + 1.01f);
}

// The fixture battle's objective names the enemy officer: once the mission
// panel shows it, its first officer row holds the officer's own troop and,
// every frame, prints the officer's display name (the troop's display name,
// the fixture's name of the person), draws the fixture portrait (image
// 16196 + the person's portrait index) and a life bar share that is the
// leader character's life over its maximum; once the player's hits land on
// the officer the share falls.
// With the reaction tables, the hits that land start the struck
// character's reaction from them: player 1, of 3,000 life, flinches (the
// flinch table's ids, the back-hit ones odd) under an enemy's hit that took
// life (as the objective's officer under the player's), its knockback set along the hit (away from its attacker) at the
// attack's speed of 0, so it stays where it stood; after the flinch (a
// sixth of a second) it is back on the stand. An enemy the player's hit defeats (its
// life to 0) falls with a defeat fall, knocked back by nothing, and stays
// down: the fall goes on to itself until its command lets it go.
void ExpectTheReactions() {
  u32 flinches = 0, flinchesEnded = 0, falls = 0;
  for (const S_REACTION& r : g_reactions) {
    SCOPED_TRACE(testing::Message() << "reaction " << r.id << " of " << (r.player ? "player 1" : "an enemy"));
    const bool flinch = r.id <= fx::kFixtureFlinchLast;
    EXPECT_EQ(flinch, !r.defeated) << "a living character fell, or a defeated one flinched";
    EXPECT_LT(r.lifeAfter, r.lifeBefore) << "a reaction without a hit that took life";
    EXPECT_EQ(r.horizontalSpeed, 0.0f);
    EXPECT_EQ(r.fallVelocity, 0.0f);
    EXPECT_LT(r.movedMax, 1.0f) << "a hit with no knockback pushed the character " << r.movedMax;
    if (flinch) {
      flinches += r.player ? 1 : 0;
      EXPECT_GT(r.lifeAfter, 0);
      // The knockback direction runs from the attacker to the struck.
      EXPECT_GT(r.moveVelocity.x * r.away.x + r.moveVelocity.z * r.away.z, 0.99f);
      // Unless a further hit struck first, the flinch's sixth of a second
      // went on to the stand.
      if (!IsFixtureReaction(r.nextId)) {
        EXPECT_EQ(r.nextId, fx::kFixtureStandAction) << "the flinch went on to " << r.nextId;
        EXPECT_GE(r.frames + 1, static_cast<u32>(60.0f / fx::kFixtureFlinchSpeed));
        ++flinchesEnded;
      }
    } else {
      ++falls;
      EXPECT_FALSE(r.player);
      EXPECT_LE(r.lifeAfter, 0);
      EXPECT_EQ(r.nextId, 65535) << "a fallen enemy got up into " << r.nextId;
    }
  }
  std::printf("reactions: %zu (player 1's flinches %u, %u to their end; falls %u)\n", g_reactions.size(), flinches,
              flinchesEnded, falls);
  EXPECT_GT(flinches, 0u) << "player 1 never flinched";
  EXPECT_GT(flinchesEnded, 0u) << "no flinch ran to its end";
  EXPECT_GT(falls, 0u) << "no defeated enemy fell";
}

// The mission panel's officer row, the reactions and weapon cues of the
// fight, and player 1's panel over the gauge states set late in the run.
TEST_F(GameBattle, TheMissionPanelNamesTheObjectivesOfficerWithItsPortraitAndLife) {
  g_rows = {};
  g_gauges = {};
  g_reactions.clear();
  g_reactionWatch.clear();
  g_weaponCues = {};
  S_RUN run;
  damage_ = [](const std::string& folder) {
    return fx::WriteFixtureReactionTables(folder) && fx::WriteFixtureWeaponCues(folder);
  };
  const S_BATTLE_RUN battle = RunBattle(&run, OfficerRowAndReactionFrame);
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_GE(battle.battleFrames, kRunningFrames);
  ASSERT_GT(g_rows.framesShown, 0u) << "the objective never showed in the mission panel";
  EXPECT_EQ(g_rows.framesOnTheTroop, g_rows.framesShown);
  ASSERT_GT(g_rows.framesOnTheOfficer, 0u) << "the row was never drawn";
  EXPECT_EQ(g_rows.framesNamed, g_rows.framesOnTheOfficer) << g_rows.name << " / " << g_rows.displayName;
  EXPECT_EQ(g_rows.name, fx::kFixtureOfficerName);
  ASSERT_NE(g_rows.expectedPortrait, nullptr) << "the officer's portrait was loaded with the HUD's lists";
  EXPECT_EQ(g_rows.framesWithPortrait, g_rows.framesOnTheOfficer);
  EXPECT_EQ(g_rows.framesRatioFollows, g_rows.framesOnTheOfficer)
      << g_rows.firstLife << " .. " << g_rows.lastLife << ", " << g_rows.firstRatio << " .. " << g_rows.lastRatio;
  EXPECT_EQ(g_rows.firstRatio, 1.0f);
  // The player's hits land on the officer and take its life: the bar falls.
  EXPECT_TRUE(g_rows.officerHit) << "the player's swings reached the officer";
  EXPECT_LT(g_rows.lastLife, g_rows.firstLife);
  EXPECT_LT(g_rows.lowestRatio, g_rows.firstRatio) << "the player's hits on the officer lowered its bar";
  ExpectTheReactions();
  ExpectTheWeaponCues();
  ExpectThePanelGauges();
}

// Two players: player 1's panel draws the partner panel of player 2's
// force every frame; a level-up the rules post for player 2's force (its
// experience through the force growth) shows the level badge over the
// partner's portrait for 1.1 s, fading in over 0.3 s and out over the last
// 0.3 s, then no more.
constexpr u32 kPartnerLevelFrame = 60;
struct S_PARTNER_RUN {
  u32 framesDrawn = 0;  // running frames after the first while player 1's command was active
  CHudPlayerPanel::SPartnerDraws first{}, last{};
  bool twoViews = false;  // split view, both pads plugged
  u32 padProducts[2] = {};  // the product word of each player's controller
  u32 partnerForce = kForceCount;
  std::vector<f32> badgeAlphas;  // the level badge's alpha each frame after the post (-1 not drawn)
  u32 levelBefore = 0, levelAfter = 0;
};
S_PARTNER_RUN g_partner;
constexpr u32 kPartnerExperience = 100000;

// A player force's level: its unit record's growth.
u32 GetForceLevel(const CForce* force) {
  if (!force || force->index < 0 || static_cast<u32>(force->index) >= kBattlePlayerSlots) return 0;
  CCharaGrowth growth;
  static_assert(sizeof growth == sizeof g_BattleGlobals.forceUnitRecords[0].growth);
  std::memcpy(&growth, g_BattleGlobals.forceUnitRecords[force->index].growth, sizeof growth);
  return growth.m_level;
}

// Player 2's force gains a level through the force growth, which posts the
// rise to the HUD; its growth is made one that can rise (the fixture's zero
// tables give no level cap).
void RaisePartnersLevel(CForce* partner) {
  if (partner->index < 0 || static_cast<u32>(partner->index) >= kBattlePlayerSlots) return;
  CCharaGrowth growth;
  u8* record = g_BattleGlobals.forceUnitRecords[partner->index].growth;
  std::memcpy(&growth, record, sizeof growth);
  growth.m_capStage = 5;
  growth.m_level = 1;
  std::memcpy(record, &growth, sizeof growth);
  AddForceExperience(partner, kPartnerExperience);
}

void PartnerFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  for (u32 p = 0; p < 2; ++p)
    if (g_PadInput[p].device) g_partner.padProducts[p] = g_PadInput[p].device->GetProductWord();
  const CBattleHud* hud = GetBattleHud();
  const CHudPlayerPanel* panel = hud ? hud->playerPanels[0] : nullptr;
  // The running frames; the leave's fade draws no HUD.
  if (!panel || g_run.battleFrames > g_runningFrames) return;
  const u32 frame = g_run.battleFrames;
  if (frame == 2) {
    g_partner.twoViews = (g_BattleGlobals.flags & eBF_SPLIT_VIEW) != 0 && hud->playerPanels[1] != nullptr;
    g_partner.partnerForce = g_BattleGlobals.forceOfPlayer[1];
  }
  // From the first frame the overhead parts draw, the main block (and the
  // partner panel in it) draws while player 1's own command is active and
  // player 2's leader troop stands, until the battle is decided: the
  // fixture players' troops fall to their first hits, and both lose it.
  SHudPlayerReadout own{}, other{};
  const bool shown = !(g_BattleGlobals.flags & eBF_DECIDED) && hud::PlayerReadout(0, &own) && own.commandActive && hud::PlayerReadout(1, &other) &&
                     IsPartnerLeaderShown(other.leaderTroop);
  if (!g_partner.framesDrawn && panel->partnerDraws.panels != 0) g_partner.first = panel->partnerDraws;
  if (shown && (g_partner.framesDrawn || panel->partnerDraws.panels != 0)) ++g_partner.framesDrawn;
  g_partner.last = panel->partnerDraws;
  CForce* partner = g_pForceTable ? g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[1]) : nullptr;
  static u32 badgeDraws = 0;
  if (frame == kPartnerLevelFrame && partner) {
    g_partner.levelBefore = GetForceLevel(partner);
    RaisePartnersLevel(partner);
    g_partner.levelAfter = GetForceLevel(partner);
    badgeDraws = panel->partnerDraws.levelBadges;
  } else if (frame > kPartnerLevelFrame) {
    const bool drawn = panel->partnerDraws.levelBadges != badgeDraws;
    badgeDraws = panel->partnerDraws.levelBadges;
    g_partner.badgeAlphas.push_back(drawn ? panel->partnerDraws.levelBadgeAlpha : -1.0f);
  }
}

TEST_F(GameBattle, TwoPlayersSeeThePartnerPanelAndItsLevelBadge) {
  g_partner = {};
  g_twoPlayers = true;
  S_RUN run;
  S_BATTLE_RUN battle;
  {
    // A controller for each player, pressing nothing: the common class for
    // player 1 and a 0x054C:0x0268 pad of 17 buttons for player 2.
    const talv::testing::S_ROAD_PAD first;
    const int second = plat::test::AddVirtualJoystick({0x054C, 0x0268, 6, 17, 1, "Second Pad"});
    battle = RunBattle(&run, PartnerFrame, false, kPartnerLevelFrame + 120);
    plat::test::RemoveVirtualJoystick(second);
  }
  g_twoPlayers = false;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6})) << run.err;
  EXPECT_TRUE(g_partner.twoViews) << "the two-player battle runs in split view with both panels";
  EXPECT_EQ(g_partner.padProducts[0], 0x028E045Eu);
  EXPECT_EQ(g_partner.padProducts[1], 0x0268054Cu);
  ASSERT_LT(g_partner.partnerForce, kForceCount);
  // Every drawn frame: the panel with the partner's portrait in its frame,
  // life, stock and lamps.
  const CHudPlayerPanel::SPartnerDraws& a = g_partner.first;
  const CHudPlayerPanel::SPartnerDraws& b = g_partner.last;
  ASSERT_GT(g_partner.framesDrawn, 60u);
  const u32 frames = b.panels - a.panels;
  EXPECT_GE(frames + 1, g_partner.framesDrawn) << "the partner panel drew every frame";
  EXPECT_LE(frames, g_partner.framesDrawn + 1);
  EXPECT_EQ(b.portraits - a.portraits, frames);
  EXPECT_EQ(b.lives - a.lives, frames);
  EXPECT_EQ(b.stocks - a.stocks, frames);
  EXPECT_EQ(b.lamps - a.lamps, frames);
  // The level-up of the partner's force, and its badge for 66 frames.
  EXPECT_GT(g_partner.levelAfter, g_partner.levelBefore) << "the partner's force rose a level";
  // The rise launched the force's level-up shot from player 2's leader on
  // the next frame: its volley fanned round the leader 45 degrees apart,
  // each riding the ground outward at its speed for its life and gone after
  // it. An enemy in their way took a hit that cost it its life; player 1's
  // side took none. Each started its flight sound and carried its effect
  // as it flew. The launch gave the leader its power-up for the shot's
  // status time, the buff on all the while, and shook player 2's camera for
  // its quarter second, no more than the launch shake's 12 units; player
  // 1's camera stayed still. Player 1's
  // force, which never rose, launched none.
  const S_LEVEL_UP_SHOTS& shots = battle.levelUpShots[1];
  EXPECT_EQ(shots.riseFrame, kPartnerLevelFrame + 1);
  EXPECT_EQ(shots.launchFrame, shots.riseFrame) << "the level-up shot";
  EXPECT_EQ(shots.launched, fx::kFixtureLevelUpShotVolley);
  EXPECT_LT(shots.launchDistance, 1.0f) << "launched away from player 2's leader";
  ASSERT_EQ(shots.headings.size(), size_t{fx::kFixtureLevelUpShotVolley});
  std::vector<f32> headings = shots.headings;
  std::sort(headings.begin(), headings.end());
  headings.push_back(headings.front() + 2.0f * orgl::trig::kPi);
  for (size_t i = 1; i < headings.size(); ++i)
    EXPECT_NEAR(headings[i] - headings[i - 1], orgl::trig::kPi / 4.0f, 1e-3f) << "shot " << i;
  EXPECT_EQ(shots.framesMax, static_cast<u32>(fx::kFixtureLevelUpShotFrames) - 1);
  EXPECT_NEAR(shots.flownMax, fx::kFixtureLevelUpShotSpeed * (fx::kFixtureLevelUpShotFrames - 1.0f), 0.1f);
  EXPECT_EQ(shots.ended, shots.launched) << "a shot outlived its life";
  EXPECT_EQ(shots.sounding, shots.launched) << "a shot flew without its flight sound";
  EXPECT_EQ(shots.withEffect, shots.launched) << "a shot flew without its effect";
  EXPECT_NEAR(static_cast<f32>(shots.powerFrames), fx::kFixtureLevelUpPowerFrames, 1.0f);
  EXPECT_EQ(shots.powerBuffFrames, shots.powerFrames);
  EXPECT_EQ(shots.powerEndFrame, shots.launchFrame + shots.powerFrames) << "the power-up ended";
  EXPECT_EQ(shots.shakeFrame, shots.launchFrame) << "the launch shook no camera";
  EXPECT_EQ(shots.shakeType, 3u);
  EXPECT_GT(shots.shakeAmplitude, 0.0f);
  EXPECT_LE(shots.shakeAmplitude, 12.0f);
  EXPECT_NEAR(static_cast<f32>(shots.shakeFrames), 15.0f, 1.0f);
  EXPECT_EQ(battle.levelUpShots[0].shakeFrames, 0u);
  EXPECT_GT(shots.hits, 0u) << "the level-up shot hit nobody";
  EXPECT_FALSE(shots.hitOwnSide);
  EXPECT_EQ(shots.victimLifeBefore, 20);
  EXPECT_EQ(shots.victimLifeAfter, 0);
  EXPECT_EQ(battle.levelUpShots[0].launched, 0u);
  const std::vector<f32>& alphas = g_partner.badgeAlphas;
  const auto drawn = std::count_if(alphas.begin(), alphas.end(), [](f32 v) { return v >= 0.0f; });
  EXPECT_GE(drawn, 65);
  EXPECT_LE(drawn, 66) << "1.1 s of frames";
  ASSERT_GT(alphas.size(), 80u);
  EXPECT_GT(alphas[0], 0.0f);
  EXPECT_LT(alphas[0], 60.0f) << "fading in";
  EXPECT_EQ(alphas[30], 255.0f) << "held";
  EXPECT_LT(alphas[62], 100.0f) << "fading out";
  for (size_t i = 1; i < 18; ++i) EXPECT_GT(alphas[i], alphas[i - 1]) << i;
  for (size_t i = 70; i < alphas.size(); ++i) EXPECT_EQ(alphas[i], -1.0f) << "no badge after 1.1 s: " << i;
}

// ---- the leader switch ---------------------------------------------------

// One player whose partner's force stands beside it: player 1's switch key
// (the select button) hands player 1 the partner's leader, and the leader
// it left is the computer's again.
struct S_FORCE_VIEW {
  u32 playerForce = ~0u;
  bool leaderIsPlayers = false, troopIsPlayers = false, commandIsPlayers = false;
  bool leaderPlayable = false;   // a playable officer no player controls
  bool commandComputers = false; // the command the computer drives (player bit 3)
  const CCharacter* character = nullptr;
};
struct S_SWITCH_RUN {
  S_FORCE_VIEW before[2], after[2];  // forces 0 and 1
  u32 playableCharacters = 0;
  u32 pressFrame = 0, switchedFrame = 0;
  const CCharacter* controlledBefore = nullptr;
  const CCharacter* controlledAfter = nullptr;
  bool hudFlagged = false;
  // At the watch's end: the world's player 1 character, what player 1's
  // follow and lock-on cameras follow, and whether the character left is
  // still bound to the player.
  const CCharacter* worldPlayer = nullptr;
  const CCharacter* cameraCharacter = nullptr;
  const CCharacter* followCharacter = nullptr;
  bool leftStillControlled = true;
};
S_SWITCH_RUN g_switch;
constexpr u32 kSwitchPressFrame = 20, kSwitchWatchFrames = 40;
u8 g_switchKey = 0;

S_FORCE_VIEW ViewForce(u32 f) {
  S_FORCE_VIEW v;
  const CForce* force = g_pForceTable ? g_pForceTable->Get(f) : nullptr;
  if (!force) return v;
  v.playerForce = g_BattleGlobals.forceOfPlayer[0];
  v.character = force->character;
  if (const COfficer* o = force->leader) {
    v.leaderIsPlayers = o->Has(eOS_PLAYER1);
    v.leaderPlayable = o->Has(eOS_PLAYABLE) && !o->Has(eOS_PLAYER1 | eOS_PLAYER2);
  }
  if (const CTroop* t = force->leaderTroop) v.troopIsPlayers = t->Has(eTF_PLAYER1);
  if (const CAiCommand* c = force->leaderCommand) {
    v.commandIsPlayers = c->Has(eACF_PLAYER1);
    v.commandComputers = c->Has(eACF_PLAYER3) && !c->Has(eACF_PLAYER1 | eACF_PLAYER2);
  }
  return v;
}

void SwitchFrame() {
  if (g_switchKey) {
    plat::test::KeyEvent(g_switchKey, false);
    g_switchKey = 0;
  }
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  const u32 frame = g_run.battleFrames;
  const CForce* own = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  if (frame == kSwitchPressFrame) {
    for (u32 f = 0; f < 2; ++f) g_switch.before[f] = ViewForce(f);
    g_switch.playableCharacters = CountPlayableCharacters();
    g_switch.controlledBefore = own ? own->character : nullptr;
    g_switch.pressFrame = frame;
    g_switchKey = talv::testing::KeyFor(kButtonSelect);
    plat::test::KeyEvent(g_switchKey, true);
  } else if (frame > kSwitchPressFrame && !g_switch.switchedFrame && g_BattleGlobals.forceOfPlayer[0] != 0) {
    g_switch.switchedFrame = frame;
  } else if (frame == kSwitchPressFrame + kSwitchWatchFrames) {
    for (u32 f = 0; f < 2; ++f) g_switch.after[f] = ViewForce(f);
    g_switch.controlledAfter = own ? own->character : nullptr;
    g_switch.worldPlayer = g_pBattleWorld ? g_pBattleWorld->m_playerCharacters[0] : nullptr;
    if (const SPlayerRecord* r = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr) {
      g_switch.cameraCharacter = r->cameraCharacter;
      g_switch.followCharacter = r->followCamera.GetCharacter();
    }
    if (const CCharacter* left = g_switch.controlledBefore)
      g_switch.leftStillControlled = (left->m_kindFlags & kCharaKindControlled) != 0;
  }
}

TEST_F(GameBattle, TheSwitchKeyHandsPlayerOneThePartnersLeaderAndTheComputerTheOther) {
  g_switch = {};
  g_partnerAlone = true;
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, SwitchFrame, false, kSwitchPressFrame + kSwitchWatchFrames + 10);
  g_partnerAlone = false;
  if (g_switchKey) plat::test::KeyEvent(g_switchKey, false);
  g_switchKey = 0;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6})) << run.err;
  ASSERT_EQ(g_switch.playableCharacters, 2u) << "the partner's character is playable";
  // Before: player 1 leads force 0; force 1's leader is playable and the computer's.
  const S_FORCE_VIEW& a0 = g_switch.before[0];
  const S_FORCE_VIEW& a1 = g_switch.before[1];
  EXPECT_EQ(a0.playerForce, 0u);
  EXPECT_TRUE(a0.leaderIsPlayers && a0.troopIsPlayers && a0.commandIsPlayers);
  EXPECT_TRUE(a1.leaderPlayable);
  EXPECT_FALSE(a1.leaderIsPlayers || a1.troopIsPlayers || a1.commandIsPlayers);
  ASSERT_NE(a1.character, nullptr) << "the partner's leader stands in the battle";
  // After: player 1 leads force 1, and controls its character; force 0's
  // leader is playable again and its command the computer's.
  ASSERT_GT(g_switch.switchedFrame, g_switch.pressFrame) << "the switch key changed nothing";
  EXPECT_LE(g_switch.switchedFrame, g_switch.pressFrame + 3) << "the partner was ready: no wait";
  const S_FORCE_VIEW& b0 = g_switch.after[0];
  const S_FORCE_VIEW& b1 = g_switch.after[1];
  EXPECT_EQ(b1.playerForce, 1u);
  EXPECT_TRUE(b1.leaderIsPlayers && b1.troopIsPlayers && b1.commandIsPlayers);
  EXPECT_EQ(g_switch.controlledAfter, a1.character);
  EXPECT_NE(g_switch.controlledAfter, g_switch.controlledBefore);
  EXPECT_TRUE(b0.leaderPlayable);
  EXPECT_FALSE(b0.leaderIsPlayers || b0.troopIsPlayers || b0.commandIsPlayers);
  EXPECT_TRUE(b0.commandComputers);
  // The world handed player 1 the partner's character: it is the world's
  // player character, player 1's cameras follow it, and the leader it left
  // is no longer bound to the player.
  EXPECT_EQ(g_switch.worldPlayer, a1.character) << "the world's player 1 is still the leader it left";
  EXPECT_EQ(g_switch.cameraCharacter, a1.character) << "player 1's camera stayed on the leader it left";
  EXPECT_EQ(g_switch.followCharacter, a1.character);
  EXPECT_FALSE(g_switch.leftStillControlled);
}

// The fixture battle with type 0's type record saying "never hit" (bit 10
// of its flag word): every character is of type 0 and reads the bit at
// set-up; they still attack, and no attack registers a hit.
u32 g_neverHitCharacters = 0, g_charactersAtEnd = 0;

void NeverHitFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  if (g_run.battleFrames != g_runningFrames) return;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    ++g_charactersAtEnd;
    if (c->m_typeRecord && (c->m_hits.typeFlags & SCharaTypeRecord::kFlagNeverHit)) ++g_neverHitCharacters;
  }
}

TEST_F(GameBattle, CharactersWhoseTypeRecordSaysNeverHitTakeNoHits) {
  static std::vector<u8> rows;
  static S_RESOURCE_FILE_TABLES tables;
  tables = fx::FixtureResourceFileTables();
  const S_WORLD_BATTLE_ROWS fixture = tables.battleRows;
  rows.assign(fixture.bytes, fixture.bytes + size_t{fixture.count} * kWorldBattleRowSize);
  rows[1] |= static_cast<u8>(SCharaTypeRecord::kFlagNeverHit >> 8);
  tables.battleRows = {rows.data(), fixture.count};
  g_resourceTables = &tables;
  g_neverHitCharacters = g_charactersAtEnd = 0;
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, NeverHitFrame);
  g_resourceTables = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_GT(g_charactersAtEnd, 1u);
  EXPECT_EQ(g_neverHitCharacters, g_charactersAtEnd) << "every character read its type's flag word";
  EXPECT_GT(battle.attackFrames, 0u) << "the characters still attacked";
  EXPECT_EQ(battle.hitsRegistered, 0u);
  EXPECT_EQ(battle.enemyDefeats, 0u);
}

// The leg IK on the fixture bodies' legs, on the stage whose crates can be
// stood on: the first crate broken to its slab (kFixtureSlabHeight above
// the ground) at frame kSlabFrame, player 1's character, its attack presses
// dropped and facing +z, is placed each frame beside the slab with the
// slab's edge between its legs. Standing there, one foot is lifted onto the
// slab while the other stays on the ground, each foot end its own height
// above the ground under it (measured once the ground the leg IK blends
// toward has settled, ten frames after the first placing). An enemy, whose
// body is the full-body IK rig's humanoid, is placed the same way across
// the slab's other edge, its centre on the ground: the rig's leg chains
// lift the foot over the slab onto it and keep the other on the ground.
// From kStickFrom to kStickTo player 1 holds its controller's right stick to the side:
// its view's camera turns about the character, which stands still. The
// variant's crates take kCrateHits hits and attacks strike them: after the
// step, player 1's swings break the second crate (HitCrateFrame). Its gate
// record and gate object stand shut from the set-up on until the battle's
// timed event opens them (GateRecord, FollowGate).
constexpr u32 kSlabFrame = 2, kStepFrom = 20, kStepSettled = kStepFrom + 10, kStepFrames = 80;
constexpr u32 kStickFrom = 40, kStickTo = 60;
struct S_STEP_RUN {
  bool legIkOnEveryBody = true;  // the leg IK or the full-body rig
  u32 bodies = 0, rigBodies = 0;
  i32 sideSign = 0;           // +1 or -1: the first leg's side of the body in world x
  u32 standingFrames = 0;     // frames player 1 stood across the edge
  u32 footOnSlabFrames = 0;   // of these, frames one foot end stood on the slab, the other on the ground
  f32 worstFootError = 0.0f;  // the largest distance of a foot end from its ground plus its height
  f32 slabFoot = 0.0f, groundFoot = 0.0f;  // the two foot ends' heights on the last such frame
  // The same of the rig's enemy, its ankles kFixtureRigFootHeight above ground.
  const CCharacter* rigEnemy = nullptr;
  u32 rigFrames = 0, rigFootOnSlabFrames = 0;
  f32 worstRigFootError = 0.0f, worstRigClearanceGap = 0.0f, rigSlabFoot = 0.0f, rigGroundFoot = 0.0f;
  f32 bearingAtStick = 0.0f, bearingAfterStick = 0.0f;  // view 0's eye about its target (radians)
  bool stickSeen = false;
  f32 stickX = 0.0f;  // the most player 1's record read of the controller's right stick
  // The second crate under player 1's own attacks: its hit points each
  // time they changed, the frame its part broke, whether a hit marked the
  // attacker's action (one part a swing), and the ground over the crate's
  // middle on the first frame and once broken.
  std::vector<u16> crateHitPoints;
  u32 crateBrokenFrame = 0;
  bool attackerMarked = false;
  f32 groundOverCrate[2] = {};
  // The variant's gate on the first frame and on the last: its open state,
  // its controller's phase, its part's x and whether the stage map's gate
  // (and the route passage under it) stood closed.
  struct S_GATE {
    bool seen = false;
    u32 openState = 0;
    u8 phase = 0;
    f32 partX = 0.0f;
    bool mapClosed = false;
    u8 passage = 0;  // route cell (0, 0)'s passage east
  } gate[2];
  // Each frame's gate from the first on: the frame its record opened, the
  // frames it was opening and the first it rested open, its part's x then.
  u32 gateOpenedFrame = 0, gateRestFrame = 0;
  std::vector<u32> gateOpeningFrames;
  std::vector<f32> gatePartX;  // by frame - 1
};
S_STEP_RUN g_step;

// From kCrateHitFrom player 1 keeps to its scripted attack presses while
// it charges the second crate along +x: the fixture's attack volume is a
// sphere about the body's origin, which meets a box only as it crosses
// into it, so each tenth of a second the body starts kCrateRunUp short of
// the near face and closes kCrateCharge a frame. One swing damages one
// part once; the second swing starts after the cut-in's pause.
constexpr u32 kCrateHitFrom = kStepFrames + 1, kCrateHitFrames = kStepFrames + 115;
constexpr u16 kCrateHits = 2;
constexpr f32 kCrateRunUp = 200.0f, kCrateCharge = 40.0f;

// The battle's gate record (table C of its event file): route cell (0, 0)'s
// passage east, closed at set-up, over the variant's gate object. A
// start-up event starts event timer kGateTimer at kGateSeconds; once it has
// run out, an immediate event opens gate 0 (action 15). The start-up event
// also turns the night ambush off (battle flag 18, action 13): its notice
// holds the battle's events for 30 s, longer than this battle lasts.
// The timer runs out in the first frame's clock step and the event opens
// the gate in that frame, which the next frame's script sees.
constexpr u16 kGateTimer = 3, kGateSeconds = 0;
constexpr u32 kGateOpenFrame = 2;
fx::FixtureEventFileExtras GateRecord() {
  constexpr u8 kStartUp = 1u << 0, kImmediate = 1u << 1;
  // Condition 23: 0 > the time left, which only a run-out timer passes.
  constexpr u16 kTimerStart = 0, kGreater = 0, kTimeLeft = 1, kOpen = 1, kNoAmbushFlag = 18;
  fx::FixtureEventFileExtras extras;
  extras.gates = {fx::BattleEventGate{}};
  extras.events = {
      {.kind = 0, .flags = kStartUp, .conditions = {}, .actions = {{.id = 13, .p = {kNoAmbushFlag, 1}}, {.id = 0, .p = {kGateTimer, kTimerStart, kGateSeconds}}}},
      {.kind = 2,
       .flags = kImmediate,
       .conditions = {{.id = 23, .p = {kGateTimer, 0, kGreater, kTimeLeft}}},
       .actions = {{.id = 15, .p = {0, kOpen}}}}};
  return extras;
}

void NoteGate(const CStage* stage, u32 slot) {
  const CStageObjectSet* objects = stage ? stage->GetActiveObjectSet() : nullptr;
  const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
  const StageGate* mapGate = map ? map->GetGate(0) : nullptr;
  for (u32 i = 0; objects && mapGate && i < objects->GetObjectCount(); ++i) {
    const auto* gate = dynamic_cast<const CStageGate*>(objects->GetObject(i));
    if (!gate || !gate->Parts()) continue;
    S_STEP_RUN::S_GATE& g = g_step.gate[slot];
    g.seen = true;
    g.openState = gate->GetOpenState();
    g.phase = gate->m_controller.phase;
    g.partX = gate->Parts()[0].world.m[3][0];
    g.mapClosed = (mapGate->flags & kStageGateClosed) != 0;
    const RouteCell* cell = map->GetRouteGrid() ? map->GetRouteGrid()->GetCell(0, 0) : nullptr;
    g.passage = cell ? cell->passages[0] : 0;
  }
}

void FollowGate(const CStage* stage, u32 frame) {
  NoteGate(stage, 1);
  const S_STEP_RUN::S_GATE& g = g_step.gate[1];
  if (!g.seen) return;
  g_step.gatePartX.resize(frame, g.partX);
  g_step.gatePartX[frame - 1] = g.partX;
  if (!g.mapClosed && !g_step.gateOpenedFrame) g_step.gateOpenedFrame = frame;
  if (g.phase == kGateOpening) g_step.gateOpeningFrames.push_back(frame);
  if (g.phase == kGateOpen && !g_step.gateRestFrame) g_step.gateRestFrame = frame;
}

void HitCrateFrame(CStage* stage, CStageObjectSet* objects, CCharacter* player, u32 frame) {
  auto* crate = objects ? objects->GetObject(1) : nullptr;
  const StageObjectRecord* record = crate ? crate->Record() : nullptr;
  if (!stage || !record || !player || crate->PartCount() == 0) return;
  if (g_step.crateHitPoints.empty() || g_step.crateHitPoints.back() != record->hitPoints)
    g_step.crateHitPoints.push_back(record->hitPoints);
  const orgl::S_FLOAT_VECTOR4& at = *crate->GetPosition();
  const orgl::S_FLOAT_VECTOR4 above{at.x, at.y + 2.0f * fx::kFixtureCrateHeight, at.z, 1.0f};
  if (frame == kCrateHitFrom) g_step.groundOverCrate[0] = stage->GroundHeightAt(above);
  if (!g_step.crateBrokenFrame && crate->Parts()[0].broken) {
    g_step.crateBrokenFrame = frame;
    g_step.groundOverCrate[1] = stage->GroundHeightAt(above);
  }
  g_step.attackerMarked = g_step.attackerMarked || (player->m_stateB & kCharaStateBHitStageObject) != 0;
  player->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
  const f32 step = static_cast<f32>((frame - kCrateHitFrom) % 10);
  player->m_position.x = player->m_groundPosition.x =
      at.x - fx::kFixtureCrateHalfWidth - kCrateRunUp + kCrateCharge * step;
  player->m_position.z = player->m_groundPosition.z = at.z;
}

f32 CameraBearing() {
  const CSceneCamera* camera = g_pPlayerDataManager ? g_pPlayerDataManager->GetCameraParams(0) : nullptr;
  return camera ? std::atan2(camera->eye.x - camera->target.x, camera->eye.z - camera->target.z) : 0.0f;
}

// The two feet of a body against the ground under each: the largest error
// of a foot's height above its ground from `height`, and, when the ground
// under one lies a slab higher than under the other, the high foot's and the
// low foot's heights.
struct S_FEET {
  f32 worstError = 0.0f;
  bool acrossSlab = false;
  f32 high = 0.0f, low = 0.0f;
  f32 clearanceGap = 0.0f;  // between the two feet's heights above their grounds
};
S_FEET MeasureFeet(const CCharaModelSet& body, CStage* stage, const u32 (&feet)[2], f32 height) {
  S_FEET out;
  f32 at[2], grounds[2];
  for (u32 k = 0; k < 2; ++k) {
    const orgl::S_FLOAT_MATRIX44& m = body.poseView.jointMatrices[feet[k]];
    const orgl::S_FLOAT_VECTOR4 p{m.m[3][0], m.m[3][1], m.m[3][2], 1.0f};
    at[k] = p.y;
    grounds[k] = stage->GroundHeightAt(p);
    out.worstError = std::max(out.worstError, std::fabs(at[k] - grounds[k] - height));
  }
  const u32 high = grounds[0] > grounds[1] ? 0 : 1;
  out.acrossSlab = std::fabs(grounds[high] - grounds[1 - high] - fx::kFixtureSlabHeight) < 0.5f;
  out.high = at[high];
  out.low = at[1 - high];
  out.clearanceGap = std::fabs((at[high] - grounds[high]) - (at[1 - high] - grounds[1 - high]));
  return out;
}

f32 JointWorldX(const CCharaModelSet& set, u32 joint) { return set.poseView.jointMatrices[joint].m[3][0]; }

void StepEdgeFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading() || !g_pBattleWorld)
    return;
  const u32 frame = g_run.battleFrames;
  PadInput& pad = g_PadInput[0];
  if (frame < kCrateHitFrom) {
    pad.pressed &= ~g_pBattleWorld->m_buttonMaps[0][0];
    pad.held &= ~g_pBattleWorld->m_buttonMaps[0][0];
  }
  if (frame == kStickFrom) g_step.bearingAtStick = CameraBearing();
  if (frame == kStickTo) {
    g_step.bearingAfterStick = CameraBearing();
    g_step.stickSeen = true;
  }
  // On the controller: a reading set now is read by the next frame's pads.
  if (frame + 1 == kStickFrom || frame + 1 == kStickTo) {
    plat::JoystickReading reading = plat::CenteredReading();
    if (frame + 1 == kStickFrom) reading.axes[3] = 32767;  // the common class's right stick, x
    plat::test::SetVirtualJoystickReading(talv::testing::g_roadPad, reading);
  }
  if (frame >= kStickFrom && frame < kStickTo) g_step.stickX = std::max(g_step.stickX, pad.stick[kStickRightX]);
  const CBattleMain* main = g_pBattleMain;
  CStage* stage = main ? main->m_stage : nullptr;
  CStageObjectSet* objects = stage ? stage->GetActiveObjectSet() : nullptr;
  auto* crate = objects ? dynamic_cast<CStagePlacedObject*>(objects->GetObject(0)) : nullptr;
  if (frame == kSlabFrame && crate)
    BreakStageObjectPart(crate, 0, *crate->GetPosition(), orgl::S_FLOAT_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f});
  auto* player = const_cast<CCharacter*>(PlayerCharacter());
  if (frame == 1) NoteGate(stage, 0);
  if (frame >= 1) FollowGate(stage, frame);
  if (frame >= kCrateHitFrom) return HitCrateFrame(stage, objects, player, frame);
  if (frame == kStepFrom)
    for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
      const CCharaVisual& body = c->m_bodyVisual;
      ++g_step.bodies;
      const bool rig = body.ikRig != nullptr;
      g_step.rigBodies += rig ? 1 : 0;
      if (rig && !g_step.rigEnemy && c != player) g_step.rigEnemy = c;
      g_step.legIkOnEveryBody = g_step.legIkOnEveryBody && (rig || (body.legIk && body.legIk->IsConfigured()));
    }
  const CCharaModelSet* set = player ? player->GetModel() : nullptr;
  if (!stage || !set || !set->poseView.jointMatrices || frame < kStepFrom || frame > kStepFrames) return;
  const auto& [left, right] = fx::kFixtureLegJoints;
  // What the last frame made of the body where it stood.
  const CCharaModelSet& body = *set;
  const ActionRecord* action = player->m_action.CurrentAction();
  if (frame >= kStepSettled && action && action->id == fx::kFixtureStandAction) {
    ++g_step.standingFrames;
    const S_FEET feet = MeasureFeet(body, stage, {left[3], right[3]}, fx::kFixtureFootEndHeight);
    g_step.worstFootError = std::max(g_step.worstFootError, feet.worstError);
    if (feet.acrossSlab) {
      ++g_step.footOnSlabFrames;
      g_step.slabFoot = feet.high;
      g_step.groundFoot = feet.low;
    }
  }
  auto* enemy = const_cast<CCharacter*>(g_step.rigEnemy);
  const CCharaModelSet* enemySet = enemy && ActiveHas(enemy) ? enemy->GetModel() : nullptr;
  if (enemySet && enemySet->poseView.jointMatrices && frame >= kStepSettled) {
    ++g_step.rigFrames;
    const S_FEET feet = MeasureFeet(*enemySet, stage, fx::kFixtureRigFeet, fx::kFixtureRigFootHeight);
    g_step.worstRigFootError = std::max(g_step.worstRigFootError, feet.worstError);
    g_step.worstRigClearanceGap = std::max(g_step.worstRigClearanceGap, feet.clearanceGap);
    if (feet.acrossSlab) {
      ++g_step.rigFootOnSlabFrames;
      g_step.rigSlabFoot = feet.high;
      g_step.rigGroundFoot = feet.low;
    }
  }
  // Facing +z, the body beside the slab and the legs' middle (half a hip's
  // side toward the first leg: the feet reach forward in model x) over its
  // edge: the first leg over the slab, which it must step up onto.
  if (!crate) return;
  const f32 side = JointWorldX(body, left[0]) - JointWorldX(body, right[0]);
  g_step.sideSign = side > 0.0f ? 1 : -1;
  const f32 sign = static_cast<f32>(g_step.sideSign);
  const f32 edge = crate->GetPosition()->x - fx::kFixtureCrateHalfWidth * sign;
  const f32 x = edge - 0.5f * fx::kFixtureHipSide * sign;
  player->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  player->m_position.x = player->m_groundPosition.x = x;
  player->m_position.z = player->m_groundPosition.z = crate->GetPosition()->z;
  if (!enemySet) return;
  // The enemy at the other edge, facing +z, its centre on the ground half a
  // hip's side out and its second leg over the slab.
  const u32 (&feet)[2] = fx::kFixtureRigFeet;
  const f32 enemySign =
      JointWorldX(*enemySet, feet[0]) - JointWorldX(*enemySet, feet[1]) > 0.0f ? 1.0f : -1.0f;
  const f32 otherEdge = crate->GetPosition()->x + fx::kFixtureCrateHalfWidth * enemySign;
  enemy->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  enemy->m_position.x = enemy->m_groundPosition.x = otherEdge + 0.5f * fx::kFixtureHipSide * enemySign;
  enemy->m_position.z = enemy->m_groundPosition.z = crate->GetPosition()->z;
}

TEST_F(GameBattle, TheLegIkStandsEachFootOnTheGroundUnderItAcrossAStep) {
  g_step = {};
  damage_ = [](const std::string& folder) {
    fx::FixtureBattleStageOptions stage;
    stage.standableCrates = true;
    stage.crateHitPoints = kCrateHits;
    stage.gate = true;
    return fx::ReplaceLinkDataFile(folder, GetStageFileId(fx::kFixtureBattleStage, 0),
                                   fx::WriteStageFile(fx::BuildFixtureBattleStageObjects(stage))) &&
           fx::ReplaceLinkDataFile(folder, fx::kFixtureBattleEventFile, fx::FixtureBattleEventFile(GateRecord()));
  };
  S_RUN run;
  S_BATTLE_RUN battle;
  {
    const talv::testing::S_ROAD_PAD controller;
    battle = RunBattle(&run, StepEdgeFrame, false, kCrateHitFrames);
  }
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_GE(battle.battleFrames, kStepFrames);
  // Every body in the battle stands on the fixture's legs, the leg IK made
  // and set up over them.
  EXPECT_GT(g_step.bodies, 1u);
  EXPECT_TRUE(g_step.legIkOnEveryBody);
  ASSERT_GT(g_step.standingFrames, 0u) << "player 1 never stood";
  EXPECT_EQ(g_step.footOnSlabFrames, g_step.standingFrames) << "one foot on the slab, one below its edge";
  EXPECT_LT(g_step.worstFootError, 1.0f) << "a foot end off the ground under it";
  EXPECT_NEAR(g_step.slabFoot - g_step.groundFoot, fx::kFixtureSlabHeight, 1.0f);
  // The enemies' bodies carry the full-body rig, whose leg chains put the
  // enemy's feet on the ground under each: one on the slab, one beside it.
  EXPECT_GT(g_step.rigBodies, 0u);
  ASSERT_NE(g_step.rigEnemy, nullptr) << "no enemy body carries the rig";
  ASSERT_GT(g_step.rigFrames, 0u);
  EXPECT_EQ(g_step.rigFootOnSlabFrames, g_step.rigFrames) << "the enemy not across the slab's edge";
  // The chains keep the motion's ankle height (a little below the bind
  // pose's) over each foot's own ground: both feet stand as high above it.
  EXPECT_LT(g_step.worstRigFootError, 1.5f) << "an ankle of the rig's body off the ground under it";
  EXPECT_LT(g_step.worstRigClearanceGap, 0.5f) << "one foot higher above its ground than the other";
  EXPECT_NEAR(g_step.rigSlabFoot - g_step.rigGroundFoot, fx::kFixtureSlabHeight, 1.0f);
  // A third of a second of the controller's right stick, pushed full to
  // the side (127 of the axis' 128 steps, outside the dead band), turned
  // player 1's camera well round its standing character.
  ASSERT_TRUE(g_step.stickSeen);
  EXPECT_FLOAT_EQ(g_step.stickX, 127.0f / 128.0f);
  const f32 turn = std::remainder(g_step.bearingAfterStick - g_step.bearingAtStick, 2.0f * std::numbers::pi_v<f32>);
  EXPECT_GT(std::fabs(turn), 0.5f) << "the camera turned by " << turn;
  // Player 1's swings at the second crate: its attack volumes swept against
  // the stage met the crate's box, each swing took one of its hit points,
  // and the last broke it down to its slab, which is the ground there now.
  const std::vector<u16> countdown = {kCrateHits, kCrateHits - 1, 0};
  EXPECT_EQ(g_step.crateHitPoints, countdown);
  ASSERT_GT(g_step.crateBrokenFrame, kCrateHitFrom) << "the crate never broke";
  EXPECT_TRUE(g_step.attackerMarked) << "no swing marked its action as having hit a stage object";
  EXPECT_NEAR(g_step.groundOverCrate[0], fx::kFixtureGroundHeight + fx::kFixtureCrateHeight, 0.5f);
  EXPECT_NEAR(g_step.groundOverCrate[1], fx::kFixtureGroundHeight + fx::kFixtureSlabHeight, 0.5f);
  // The gate: the stage map found the gate object over its record's
  // passage and shut both as the battle was set up.
  const S_STEP_RUN::S_GATE& shut = g_step.gate[0];
  ASSERT_TRUE(shut.seen) << "no gate on the stage";
  EXPECT_TRUE(shut.mapClosed);
  EXPECT_EQ(shut.openState, 3u);
  EXPECT_EQ(shut.phase, kGateClosed);
  EXPECT_EQ(shut.partX, fx::kFixtureGatePosition[0]);
  EXPECT_EQ(shut.passage & (kPassageOpen | kPassageOpenPair), 0) << "the route passage under the shut gate is open";
  // Its timer ran out after kGateSeconds and the immediate event opened
  // the record in that frame; from the next frame's object update on the
  // gate's part slid, away from where it stood shut, to its open place,
  // where it rests to the end with the route passage open.
  const u32 opened = g_step.gateOpenedFrame;
  ASSERT_GT(opened, 1u) << "the gate's event never opened it";
  EXPECT_EQ(opened, kGateOpenFrame);
  const std::vector<u32>& moving = g_step.gateOpeningFrames;
  ASSERT_GT(moving.size(), 2u) << "the gate's part never slid";
  EXPECT_EQ(moving.front(), opened + 1);
  EXPECT_EQ(moving.back() - moving.front() + 1, moving.size()) << "the gate stopped part way";
  ASSERT_EQ(g_step.gateRestFrame, moving.back() + 1);
  const std::vector<f32>& x = g_step.gatePartX;
  ASSERT_GE(x.size(), g_step.gateRestFrame);
  const f32 closedX = fx::kFixtureGatePosition[0], openX = x[g_step.gateRestFrame - 1];
  EXPECT_GT(std::fabs(openX - closedX), 1.0f) << "the open gate's part stands where it was shut";
  for (u32 f = 1; f <= opened; ++f) EXPECT_EQ(x[f - 1], closedX) << "frame " << f;
  f32 last = closedX;
  for (u32 f : moving) {
    const f32 at = x[f - 1];
    EXPECT_GE(std::fabs(at - closedX), std::fabs(last - closedX)) << "frame " << f << " slid back";
    EXPECT_LE(std::fabs(at - closedX), std::fabs(openX - closedX)) << "frame " << f << " slid past its open place";
    last = at;
  }
  EXPECT_GT(std::fabs(x[moving.back() - 1] - closedX), std::fabs(x[moving.front() - 1] - closedX));
  for (u32 f = g_step.gateRestFrame; f <= x.size(); ++f) EXPECT_EQ(x[f - 1], openX) << "frame " << f;
  const S_STEP_RUN::S_GATE& open = g_step.gate[1];
  EXPECT_FALSE(open.mapClosed);
  EXPECT_EQ(open.openState, 2u);
  EXPECT_EQ(open.phase, kGateOpen);
  EXPECT_EQ(open.passage & (kPassageOpen | kPassageOpenPair), kPassageOpen | kPassageOpenPair);
}

// The status shots of the fixture's shot table launched by player 1's
// leader as its own shots are (from its weapon bone, tag 1), each starting
// its status on the leader: at kSpreadFrom three spread clones, which
// step out 4 units a frame to either side and ahead of it until 200 out,
// and the quick barrage, five turret shots from behind and above it over
// 1.5 s, and status 31 with the shot's value; at kTrailFrom, the leader walked along +x by the road, two trail
// clones, each standing where the leader stood ten frames before the one
// ahead of it; at kCompanionFrom the companion, floating behind it. Each
// status ends after its time and takes its figures with it. The value
// shot also gives the leader 7 % of its maximum life. At kReleaseFrom a
// second spread, whose clones the release shot's launch at kReleaseAt lets
// go at once while the status still runs.
constexpr u32 kSpreadFrom = 5, kTrailFrom = 110, kCompanionFrom = 180;
constexpr u32 kReleaseFrom = kCompanionFrom + fx::kFixtureCompanionFrames + 10, kReleaseAt = kReleaseFrom + 10;
constexpr u32 kStatusFrames = kReleaseAt + 5;
constexpr f32 kTrailWalk = 6.0f;  // units a frame along +x
struct S_STATUS_RUN {
  bool launched[7] = {};
  i32 lifeBefore = 0, lifeAfter = 0, maxLife = 0;  // around the value shot's launch
  // The second spread's live clones the frame before the release shot and
  // the frame after, and whether its status still ran then.
  u32 clonesBeforeRelease = 0, clonesAfterRelease = 0;
  bool spreadAfterRelease = false;
  // Status 31: the frames it held the shot's value; its end.
  u32 valueFrames = 0, valueEnd = 0;
  // The leader's afterimage from that launch: the frames it was drawn in
  // the launch's colour, whether it posed the body's skeleton, its
  // opacity on the first and the last of those frames and the frame it went.
  u32 afterimageFrames = 0, afterimageGone = 0;
  bool afterimagePose = false;
  f32 afterimageOpacity[2] = {-1.0f, -1.0f};
  // The spread: each frame's spread counter with the distance between
  // clones 0 and 1 and clone 2's from their middle; the most clones live
  // at once; whether each was marked a figure; the frame the status ended
  // and the frame its clones had all left the world.
  struct S_SPREAD {
    u16 counter;
    f32 across, ahead;
  };
  std::vector<S_SPREAD> spread;
  u32 spreadClones = 0, spreadEnd = 0, spreadGone = 0;
  bool spreadFigures = true;
  // The barrage: the turret shots it launched (by projectile and serial),
  // how many came from behind the leader and above it, its end frame.
  std::vector<std::pair<const CProjectile*, u32>> barrageShots;
  u32 barrageBehind = 0, barrageEnd = 0;
  // The trail: the leader's ground x each frame from kTrailFrom, and each
  // frame's clones' ground x; the most live at once; the frame it ended,
  // the frame its clones had left.
  std::vector<f32> trailOwnerX;
  std::vector<std::pair<f32, f32>> trailCloneX;
  u32 trailClones = 0, trailEnd = 0, trailGone = 0;
  // The companion: the frames it floated 70 behind its owner over the
  // owner's ground less 10 at 1.5 times its size, marked a mimic, the
  // owner's buff bit set; those it was tinted and translucent; its end.
  u32 companionFrames = 0, companionPlaced = 0, companionTinted = 0, companionEnd = 0, companionGone = 0;
  // Of its frames, those it had a skeleton of more than 8 joints, and of
  // those the ones whose figure bones (5-8, 25-26) had their axes shrunk to
  // a ten-thousandth while bones 1-4 kept theirs; the first such frame and
  // the frames after it that showed them again.
  u32 companionPosed = 0, companionBonesHidden = 0, companionFirstHidden = 0, companionShownAfterHidden = 0;
  // The fixture's effect definition on the leader: its glow's slot before
  // the companion, the frames it played on the leader's root joint while
  // the companion lasted, and whether, once it ended, the slot gave the
  // glow to the fading list.
  bool glowBefore = true, glowFaded = false;
  u32 glowFrames = 0;
  EffectHandle glow = kInvalidEffectHandle;
  bool companionBuffAfter = true;
};
S_STATUS_RUN g_status;

bool LaunchStatusShot(CCharacter* leader, u16 id) {
  IBattleShotServices* shots = g_BattleWorldServices.shots;
  const ShotParam* shot = shots ? shots->GetShotParam(id) : nullptr;
  if (!shot) return false;
  CProjectile* out[16] = {};
  const orgl::S_FLOAT_MATRIX44* bone = leader->GetBoneMatrix(static_cast<u32>(std::max<i16>(leader->m_weaponBone, 0)));
  return shots->SpawnAimedProjectiles(leader, shot, bone, 1, -1.0f, 0, out, 16) > 0;
}

u32 LiveFigures(const CCharacter* owner, u32 count) {
  u32 live = 0;
  for (u32 i = 0; i < count; ++i) live += owner->m_linkedFigures[0][i] && ActiveHas(owner->m_linkedFigures[0][i]);
  return live;
}

f32 GroundDistance(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

void StatusShotsFrame(u32 frame) {
  auto* leader = const_cast<CCharacter*>(PlayerCharacter());
  if (!leader || frame > kStatusFrames) return;
  S_STATUS_RUN& s = g_status;
  CCharaStatus& status = leader->m_status;
  if (frame == kSpreadFrom) {
    s.launched[0] = LaunchStatusShot(leader, fx::kFixtureSpreadShot);
    s.launched[1] = LaunchStatusShot(leader, fx::kFixtureBarrageShot);
    s.maxLife = leader->m_stats.maxLife;
    leader->m_stats.life = s.maxLife / 2;
    s.lifeBefore = leader->m_stats.life;
    s.launched[4] = LaunchStatusShot(leader, fx::kFixtureValueShot);
    s.lifeAfter = leader->m_stats.life;
  }
  if (frame > kSpreadFrom && frame < kTrailFrom) {
    const CCharaModelSet* after = leader->m_afterimageVisual.modelSet;
    const CCharaModelSet* body = leader->GetModel();
    if (after && (after->flags & kModelSetDrawn) && body) {
      // The half the last frame wrote (the halves swap each frame).
      const orgl::S_FLOAT_VECTOR4* tinted = nullptr;
      for (const SCharaViewBlock& block : after->blocks)
        if (block.colour[0].x == 0.1f && block.colour[0].y == 0.1f && block.colour[0].z == 0.2f)
          tinted = &block.colour[0];
      if (tinted) {
        const orgl::S_FLOAT_VECTOR4& colour = *tinted;
        if (!s.afterimageFrames++)
          s.afterimagePose = after->poseView.jointMatrices && body->poseView.jointMatrices &&
                             after->poseView.jointCount == body->poseView.jointCount;
        s.afterimageOpacity[s.afterimageFrames == 1 ? 0 : 1] = colour.w;
      }
    } else if (s.afterimageFrames && !s.afterimageGone) {
      s.afterimageGone = frame;
    }
    if (status.Has(eSTATUS_VALUE_31)) s.valueFrames += status.FindSlot(eSTATUS_VALUE_31).value == fx::kFixtureValueShotValue;
    else if (!s.valueEnd) s.valueEnd = frame;
  }
  if (frame == kTrailFrom) s.launched[2] = LaunchStatusShot(leader, fx::kFixtureTrailShot);
  CCharaEffectState* effects = GetEffectState(*leader);
  if (frame == kCompanionFrom) {
    s.glowBefore = effects && IsEffectAlive(CEffectManager::Get(), effects->definitions[0]);
    s.launched[3] = LaunchStatusShot(leader, fx::kFixtureCompanionShot);
  }
  if (frame == kReleaseFrom) s.launched[5] = LaunchStatusShot(leader, fx::kFixtureSpreadShot);
  if (frame == kReleaseAt) {
    s.clonesBeforeRelease = LiveFigures(leader, fx::kFixtureSpreadClones);
    s.launched[6] = LaunchStatusShot(leader, fx::kFixtureReleaseShot);
  }
  if (frame == kReleaseAt + 2) {
    s.clonesAfterRelease = LiveFigures(leader, fx::kFixtureSpreadClones);
    for (u32 i = 0; i < fx::kFixtureSpreadClones; ++i) s.clonesAfterRelease += leader->m_linkedFigures[0][i] != nullptr;
    s.spreadAfterRelease = status.Has(eSTATUS_SPREAD_CLONES);
  }
  CCharacter* const* figures = leader->m_linkedFigures[0];
  // The spread, from the frame after its launch.
  if (frame > kSpreadFrom && frame < kTrailFrom) {
    if (status.Has(eSTATUS_SPREAD_CLONES)) {
      const StatusSlot& slot = status.FindSlot(eSTATUS_SPREAD_CLONES);
      s.spreadClones = std::max(s.spreadClones, LiveFigures(leader, fx::kFixtureSpreadClones));
      if (figures[0] && figures[1] && figures[2]) {
        const orgl::S_FLOAT_VECTOR4 &a = figures[0]->m_position, &b = figures[1]->m_position;
        const orgl::S_FLOAT_VECTOR4 middle{(a.x + b.x) * 0.5f, 0.0f, (a.z + b.z) * 0.5f, 1.0f};
        s.spread.push_back({slot.value2, GroundDistance(a, b), GroundDistance(figures[2]->m_position, middle)});
        for (u32 i = 0; i < fx::kFixtureSpreadClones; ++i)
          s.spreadFigures = s.spreadFigures && (figures[i]->m_stats.flags & kCharaStatsFigure);
      }
    } else if (!s.spreadEnd) {
      s.spreadEnd = frame;
    }
    if (s.spreadEnd && !s.spreadGone && LiveFigures(leader, fx::kFixtureSpreadClones) == 0) s.spreadGone = frame;
    // The barrage's shots as they show in the leader's list.
    const orgl::S_FLOAT_VECTOR4& body = leader->m_position;
    for (const CProjectile* p = leader->m_projectiles.first; p; p = p->listNext) {
      if (!p->shot || p->shot->shotId != fx::kFixtureTurretShot) continue;
      const std::pair<const CProjectile*, u32> key{p, p->attackSerial};
      if (std::find(s.barrageShots.begin(), s.barrageShots.end(), key) != s.barrageShots.end()) continue;
      s.barrageShots.push_back(key);
      const orgl::S_FLOAT_VECTOR4 at = p->GetPosition();
      const f32 along = (at.x - body.x) * leader->m_facing.x + (at.z - body.z) * leader->m_facing.z;
      s.barrageBehind += along < -200.0f && at.y - body.y > 300.0f;
    }
    if (!status.Has(eSTATUS_QUICK_BARRAGE) && !s.barrageEnd) s.barrageEnd = frame;
  }
  // The trail: the leader walks +x; its clones follow on its way.
  if (frame >= kTrailFrom && frame < kCompanionFrom) {
    if (frame > kTrailFrom && status.Has(eSTATUS_TRAIL_CLONES)) {
      s.trailClones = std::max(s.trailClones, LiveFigures(leader, fx::kFixtureTrailClones));
      s.trailOwnerX.push_back(leader->m_groundPosition.x);
      s.trailCloneX.emplace_back(figures[0] ? figures[0]->m_groundPosition.x : NAN,
                                 figures[1] ? figures[1]->m_groundPosition.x : NAN);
    } else if (frame > kTrailFrom && !s.trailEnd) {
      s.trailEnd = frame;
    }
    if (s.trailEnd && !s.trailGone && LiveFigures(leader, fx::kFixtureTrailClones) == 0) s.trailGone = frame;
    if (!s.trailEnd) {
      leader->m_position.x += kTrailWalk;
      leader->m_groundPosition.x += kTrailWalk;
    }
  }
  // The companion.
  if (frame > kCompanionFrom && frame < kReleaseFrom) {
    const CCharacter* companion = figures[0];
    if (status.Has(eSTATUS_COMPANION) && companion) {
      ++s.companionFrames;
      const orgl::S_FLOAT_VECTOR4 &o = leader->m_position, &f = leader->m_facing, &c = companion->m_position;
      const orgl::S_FLOAT_VECTOR4 behind{o.x - f.x * 70.0f, o.y + 50.0f, o.z - f.z * 70.0f, 1.0f};
      // Tinted white-hot and translucent in the half its sync wrote.
      bool tinted = false;
      if (const CCharaModelSet* model = companion->GetModel())
        for (const SCharaViewBlock& block : model->blocks)
          tinted = tinted || (block.colour[0].x == 10.0f && block.colour[0].w > 0.0f && block.colour[0].w <= 0.8f &&
                              (block.state & kRenderBlockTranslucent) == kRenderBlockTranslucent);
      s.companionPlaced += GroundDistance(c, behind) < 1.0f &&
                           companion->m_groundPosition.y == leader->m_groundPosition.y - 10.0f &&
                           companion->m_scale == 1.5f && (companion->m_kindFlags & kCharaKindMimic) &&
                           (leader->m_figureBuff.buffWord & kCharaBuffCompanion) && ActiveHas(companion);
      s.companionTinted += tinted;
      if (const CCharaModelSet* model = companion->GetModel();
          model && model->poseView.jointMatrices && model->poseView.jointCount > 8) {
        ++s.companionPosed;
        const SCharaPoseView& view = model->poseView;
        auto axes = [&view](u32 b) {
          f32 most = 0.0f;
          for (u32 row = 0; row < 3; ++row)
            most = std::max(most, std::sqrt(view.jointMatrices[b].m[row][0] * view.jointMatrices[b].m[row][0] +
                                            view.jointMatrices[b].m[row][1] * view.jointMatrices[b].m[row][1] +
                                            view.jointMatrices[b].m[row][2] * view.jointMatrices[b].m[row][2]));
          return most;
        };
        bool hidden = true;
        for (u32 b = 1; b < view.jointCount && b <= 26; ++b) {
          const bool figure = (b >= 5 && b <= 8) || b == 25 || b == 26;
          hidden = hidden && (figure ? axes(b) < 1e-3f : b > 4 || axes(b) > 0.1f);
        }
        s.companionBonesHidden += hidden ? 1 : 0;
        if (hidden && !s.companionFirstHidden) s.companionFirstHidden = frame;
        s.companionShownAfterHidden += !hidden && s.companionFirstHidden ? 1 : 0;
      }
    } else if (!s.companionEnd) {
      s.companionEnd = frame;
      s.companionBuffAfter = (leader->m_figureBuff.buffWord & kCharaBuffCompanion) != 0;
    }
    if (s.companionEnd && !s.companionGone && !(companion && ActiveHas(companion))) s.companionGone = frame;
    if (effects && !s.companionEnd && IsEffectAlive(CEffectManager::Get(), effects->definitions[0])) {
      ++s.glowFrames;
      s.glow = effects->definitions[0];
    }
    const auto same = [](EffectHandle a, EffectHandle b) { return a.serial == b.serial && a.index == b.index; };
    if (effects && s.companionEnd && frame <= s.companionEnd + 2 && !same(effects->definitions[0], s.glow))
      for (EffectHandle h : effects->fading) s.glowFaded = s.glowFaded || same(h, s.glow);
  }
}

// The battle timer against the HUD's timer panels: set running at frame
// 20, it counts down until the cut-in banner starts showing at frame 40
// (panel 1 idle), stands while it shows and runs again once it has ended at
// frame 60. Each entry is the timer at a running frame's start.
constexpr u32 kTimerSetFrame = 20, kBannerFrom = 40, kBannerTo = 60, kTimerFrames = 90;
std::vector<f32> g_battleTimers;  // by battle frame
bool g_timerHalted = false;       // a halting battle flag stood while the banner showed

// Player 1's force rises a weapon grade at frame kGradeUpFrame (as a KO's
// rank points would raise it): the HUD's
// grade-up banner, each frame from then on (its state and its three tracks'
// phases), and the force's grade before and after.
constexpr u32 kGradeUpFrame = 2;
struct S_GRADE_BANNER_FRAME {
  u32 state = ~0u;
  i32 band = -1, title = -1, emblem = -1;
  bool levelBannerHidden = false;
};
struct S_GRADE_UP_RUN {
  u32 rankBefore = ~0u, rankAfter = ~0u;
  bool hiddenBefore = false;
  std::vector<S_GRADE_BANNER_FRAME> frames;
};
S_GRADE_UP_RUN g_gradeUp;

u32 OwnWeaponRank(const CForce* force) {
  if (!force || force->index < 0 || static_cast<u32>(force->index) >= kBattlePlayerSlots) return ~0u;
  CCharaGrowth growth;
  std::memcpy(&growth, g_BattleGlobals.forceUnitRecords[force->index].growth, sizeof growth);
  return growth.m_weaponRank;
}

void NoteTheGradeUp(u32 frame, CBattleHud* hud) {
  CForce* own = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  if (!hud || !hud->bannerB || !own) return;
  if (frame == kGradeUpFrame) {
    g_gradeUp.hiddenBefore = hud->bannerB->IsHidden();
    g_gradeUp.rankBefore = OwnWeaponRank(own);
    AddForceRankPoints(own, kRankPointsPerRank);
    g_gradeUp.rankAfter = OwnWeaponRank(own);
  } else if (frame > kGradeUpFrame) {
    const CHudLevelBanner& b = *hud->bannerB;
    g_gradeUp.frames.push_back({b.state, b.bandPhase, b.titlePhase, b.emblemPhase, hud->bannerA && hud->bannerA->IsHidden()});
  }
}

void BattleTimerFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading() || !g_pBattleWorld)
    return;
  const u32 frame = g_run.battleFrames;
  NoteTheGradeUp(frame, GetBattleHud());
  StatusShotsFrame(frame);
  if (frame > kTimerFrames) return;
  if (g_battleTimers.size() <= frame) g_battleTimers.resize(frame + 1, -2.0f);
  g_battleTimers[frame] = g_pBattleWorld->m_battleTimer;
  if (frame > kBannerFrom && frame <= kBannerTo && (g_BattleGlobals.flags & kBattleFlagsHalted)) g_timerHalted = true;
  CBattleHud* hud = GetBattleHud();
  if (frame == kTimerSetFrame) g_pBattleWorld->m_battleTimer = 100.0f;
  if (hud && frame == kBannerFrom) hud->cutInBanner.SetState(CHudBannerBase::kStarted);
  if (hud && frame == kBannerTo) hud->cutInBanner.SetState(CHudBannerBase::kEnded);
}

TEST_F(GameBattle, TheBattleTimerStandsWhileAHudTimerPanelIsIdleAndTheLeadersStatusShotsRunOut) {
  g_battleTimers.clear();
  g_timerHalted = false;
  g_gradeUp = {};
  S_RUN run;
  g_status = {};
  // The grade-up banner closes about frame 120, the status shots' last status later.
  static_assert(kStatusFrames + 10 >= kTimerFrames + 35);
  const S_BATTLE_RUN battle = RunBattle(&run, BattleTimerFrame, false, kStatusFrames + 10);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_GT(g_battleTimers.size(), kTimerFrames) << "the battle ran its frames";
  EXPECT_FALSE(g_timerHalted) << "nothing but the banner held the timer";
  const std::vector<f32>& t = g_battleTimers;
  EXPECT_LT(t[kTimerSetFrame + 2], t[kTimerSetFrame + 1]);
  EXPECT_LT(t[kBannerFrom], t[kTimerSetFrame + 2]) << "the timer ran before the banner";
  EXPECT_LT(t[kBannerFrom + 1], 100.0f);
  for (u32 f = kBannerFrom + 2; f <= kBannerTo; ++f) EXPECT_EQ(t[f], t[kBannerFrom + 1]) << "stood at frame " << f;
  EXPECT_LT(t[kTimerFrames], t[kBannerTo + 1]) << "ran again once the banner had ended";
  EXPECT_GT(t[kTimerFrames], 0.0f);
  // Player 1's grade rose one: the HUD's grade-up banner opened (the
  // level-up banner stayed hidden). Its tracks count the HUD's frames, which
  // stand while the cut-in banner shows (frames kBannerFrom-kBannerTo): its
  // band opened, held and went in its 25 frames, before the cut-in; its
  // emblem took its 40 and its title zoomed in, flashed, held and faded
  // (85) with the cut-in's frames between, after which the banner closed
  // itself.
  EXPECT_EQ(g_gradeUp.rankAfter, g_gradeUp.rankBefore + 1);
  EXPECT_TRUE(g_gradeUp.hiddenBefore);
  const std::vector<S_GRADE_BANNER_FRAME>& b = g_gradeUp.frames;
  ASSERT_GT(b.size(), 100u);
  EXPECT_EQ(b[0].state, static_cast<u32>(CMenuObject::kOpening)) << "the rise opened the banner";
  for (const S_GRADE_BANNER_FRAME& f : b) EXPECT_TRUE(f.levelBannerHidden);
  std::vector<i32> titlePhases;
  for (const S_GRADE_BANNER_FRAME& f : b)
    if (titlePhases.empty() || titlePhases.back() != f.title) titlePhases.push_back(f.title);
  EXPECT_EQ(titlePhases, (std::vector<i32>{0, 1, 2, 3, 4, 5})) << "each title phase in turn";
  const auto firstFrame = [&](auto pred) {
    for (size_t i = 0; i < b.size(); ++i)
      if (pred(b[i])) return i;
    return b.size();
  };
  const size_t open = firstFrame([](const S_GRADE_BANNER_FRAME& f) { return f.state == static_cast<u32>(CMenuObject::kOpen); });
  const size_t bandDone = firstFrame([](const S_GRADE_BANNER_FRAME& f) { return f.band >= CHudLevelBanner::kBandPhases; });
  const size_t emblemDone = firstFrame([](const S_GRADE_BANNER_FRAME& f) { return f.emblem >= CHudLevelBanner::kEmblemPhases; });
  const size_t closing = firstFrame([](const S_GRADE_BANNER_FRAME& f) {
    return f.state == static_cast<u32>(CMenuObject::kClosing) || f.state == static_cast<u32>(CMenuObject::kHidden);
  });
  ASSERT_LT(closing, b.size()) << "the banner never closed";
  constexpr f32 kCutInFrames = kBannerTo - kBannerFrom;
  EXPECT_NEAR(static_cast<f32>(bandDone - open), 25.0f, 2.0f);
  EXPECT_NEAR(static_cast<f32>(emblemDone - open), 40.0f + kCutInFrames, 2.0f);
  EXPECT_NEAR(static_cast<f32>(closing - open), 85.0f + kCutInFrames, 2.0f) << "closed once its longest track ended";
  EXPECT_GE(b[closing].title, CHudLevelBanner::kTitlePhases);
  (void)battle;

  // The statuses the leader's own shots started (StatusShotsFrame).
  const S_STATUS_RUN& s = g_status;
  for (u32 k = 0; k < 7; ++k) EXPECT_TRUE(s.launched[k]) << "status shot " << k;
  // The value shot's life gain: 7 % of the maximum on half of it.
  ASSERT_GT(s.maxLife, 0);
  EXPECT_EQ(s.lifeAfter, s.lifeBefore + s.maxLife * fx::kFixtureValueShotValue / 100);
  // Status 31 held the shot's value for its time.
  EXPECT_NEAR(static_cast<f32>(s.valueFrames), fx::kFixtureValueFrames, 2.0f);
  EXPECT_NEAR(static_cast<f32>(s.valueEnd - kSpreadFrom), fx::kFixtureValueFrames, 2.0f);
  // Its launch's afterimage: two thirds of a second of a dark blue copy of
  // the body's pose fading to its floor, then released.
  EXPECT_NEAR(static_cast<f32>(s.afterimageFrames), 40.0f, 2.0f);
  EXPECT_TRUE(s.afterimagePose);
  EXPECT_NEAR(s.afterimageOpacity[0], 1.0f, 0.05f);
  EXPECT_NEAR(s.afterimageOpacity[1], 0.255f, 1e-3f);
  EXPECT_GT(s.afterimageGone, kSpreadFrom);
  // Spread clones: all three out, each a figure, spreading 4 units a frame
  // to 200 (clones 0 and 1 either side, clone 2 ahead of their middle).
  EXPECT_EQ(s.spreadClones, u32{fx::kFixtureSpreadClones});
  EXPECT_TRUE(s.spreadFigures);
  ASSERT_GE(s.spread.size(), 50u);
  u32 spreadSteps = 0;
  for (const S_STATUS_RUN::S_SPREAD& r : s.spread) {
    if (r.counter >= 50) continue;
    ++spreadSteps;
    EXPECT_NEAR(r.across, 8.0f * r.counter, 0.05f) << "counter " << r.counter;
    EXPECT_NEAR(r.ahead, 4.0f * r.counter, 0.05f) << "counter " << r.counter;
  }
  EXPECT_GE(spreadSteps, 45u);
  for (size_t i = 1; i < s.spread.size(); ++i) EXPECT_EQ(s.spread[i].counter, std::min(s.spread[i - 1].counter + 1, 50)) << "entry " << i;
  EXPECT_EQ(s.spread.back().counter, u16{50});
  EXPECT_NEAR(static_cast<f32>(s.spreadEnd - kSpreadFrom), fx::kFixtureSpreadFrames, 2.0f);
  EXPECT_GT(s.spreadGone, 0u) << "the clones left with their status";
  EXPECT_LE(s.spreadGone, s.spreadEnd + 2);
  // The barrage: its five shots, each from behind and above the leader; over in 1.5 s.
  EXPECT_EQ(s.barrageShots.size(), size_t{fx::kFixtureBarrageShots});
  EXPECT_EQ(s.barrageBehind, u32{fx::kFixtureBarrageShots});
  EXPECT_NEAR(static_cast<f32>(s.barrageEnd - kSpreadFrom), 90.0f, 2.0f);
  // The trail: two clones on the leader's way, clone 0 where it stood
  // about ten frames before (its ring's tenth last entry, taken within a
  // frame's update), clone 1 ten entries behind clone 0; until the ring
  // reached them they stood where they were made.
  EXPECT_EQ(s.trailClones, u32{fx::kFixtureTrailClones});
  const std::vector<f32>& way = s.trailOwnerX;
  ASSERT_GE(way.size(), 40u);
  ASSERT_EQ(s.trailCloneX.size(), way.size());
  // Entries `from` to `to` of the way (the first entries when `from` lies before them).
  const auto onTheWay = [&](f32 x, std::ptrdiff_t from, std::ptrdiff_t to) {
    const auto [low, high] = std::minmax_element(way.begin() + std::max<std::ptrdiff_t>(from, 0), way.begin() + to + 1);
    return x >= *low && x <= *high;
  };
  for (size_t i = 0; i < way.size(); ++i) {
    const auto [x0, x1] = s.trailCloneX[i];
    SCOPED_TRACE(testing::Message() << "frame " << kTrailFrom + 1 + i);
    if (i < 10) EXPECT_EQ(x0, s.trailCloneX[0].first);
    else EXPECT_TRUE(onTheWay(x0, static_cast<std::ptrdiff_t>(i) - 11, static_cast<std::ptrdiff_t>(i) - 8)) << x0;
    if (i < 20) EXPECT_EQ(x1, s.trailCloneX[0].second);
    else EXPECT_TRUE(onTheWay(x1, static_cast<std::ptrdiff_t>(i) - 21, static_cast<std::ptrdiff_t>(i) - 18)) << x1;
  }
  EXPECT_GE(way.back() - way.front(), kTrailWalk * static_cast<f32>(way.size() - 1)) << "the leader walked";
  EXPECT_NEAR(static_cast<f32>(s.trailEnd - kTrailFrom), fx::kFixtureTrailFrames, 2.0f);
  EXPECT_GT(s.trailGone, 0u);
  EXPECT_LE(s.trailGone, s.trailEnd + 2);
  // The companion: behind and above the leader every frame it lasted.
  EXPECT_NEAR(static_cast<f32>(s.companionFrames), fx::kFixtureCompanionFrames, 2.0f);
  EXPECT_EQ(s.companionPlaced, s.companionFrames);
  // Its sync tints the half of its view blocks the next frame draws; the
  // halves take turns, so at least every other frame shows it.
  EXPECT_GE(s.companionTinted, s.companionFrames / 2);
  // It shows its owner's likeness only: from its first steps (the frame it
  // came and the next show the set-up's skeleton) each frame's pose shrank
  // its figure bones away.
  ASSERT_GT(s.companionPosed, 0u);
  ASSERT_GT(s.companionFirstHidden, 0u) << "the companion's figure bones stayed";
  EXPECT_LE(s.companionFirstHidden, kCompanionFrom + 4);
  EXPECT_EQ(s.companionShownAfterHidden, 0u);
  EXPECT_GE(s.companionBonesHidden + 4, s.companionPosed);
  // The effect definition of the companion's condition: nothing before it,
  // the glow on every frame of it, faded out through the fading list after.
  EXPECT_FALSE(s.glowBefore);
  EXPECT_EQ(s.glowFrames, s.companionFrames);
  EXPECT_TRUE(s.glowFaded);
  EXPECT_FALSE(s.companionBuffAfter);
  EXPECT_GT(s.companionGone, 0u);
  EXPECT_LE(s.companionGone, s.companionEnd + 2);
  // The release shot let the second spread's three clones go at once; the
  // status ran on without them.
  EXPECT_EQ(s.clonesBeforeRelease, u32{fx::kFixtureSpreadClones});
  EXPECT_EQ(s.clonesAfterRelease, 0u);
  EXPECT_TRUE(s.spreadAfterRelease);
}

// The HUD's picture on the Vulkan executor: running frame 60 of the
// two-player fixture battle at 640 x 360, 20 frames after player 2's force
// rose a level: both players' panels in split view, player 1's partner panel
// with player 2's portrait and the level badge over it, the mission panel's
// officer row with the fixture officer's name and portrait, and the balance
// gauge of the visible battle map, over the drawn stage.
constexpr u32 kHudPictureFrame = 60, kHudBadgeFrame = kHudPictureFrame - 20;
fx::RgbaImage g_hudPicture;
bool g_hudPictureTaken = false;

void HudPictureFrame() {
  if (g_run.battleFrames + kPictureLeadFrames >= kHudPictureFrame) g_pictures.StartOnce();
  for (u32 p = 0; p < 2; ++p) g_PadInput[p].noDevice = 0;
  if (g_pictures.started && !g_hudPictureTaken && g_run.battleFrames == kHudPictureFrame) {
    g_hudPicture = g_pictures.LastPresented();
    g_hudPictureTaken = true;
    g_pictures.Finish();
  }
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  if (g_run.battleFrames != kHudBadgeFrame || !g_pForceTable) return;
  if (CForce* partner = g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[1])) RaisePartnersLevel(partner);
}

TEST_F(GameBattle, TheHudOnVulkanMatchesTheGolden) {
  g_pictures = {};
  g_hudPicture = {};
  g_hudPictureTaken = false;
  g_twoPlayers = true;
  ASSERT_TRUE(WriteConfigDword("Resolution", "Graphics Settings", 0));  // 640 x 360
  ASSERT_TRUE(WriteConfigDword("WindowMode", "Graphics Settings", 1));
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, HudPictureFrame, false, kHudPictureFrame + 1);
  g_twoPlayers = false;
  plat::dxgi::SetPresentHook(nullptr);
  if (!g_pictures.started) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 6})) << run.err;
  ASSERT_TRUE(g_hudPictureTaken) << "the battle ran its frames";
  ASSERT_EQ(g_hudPicture.width, 640u) << "no battle frame was presented";
  ASSERT_EQ(g_hudPicture.height, 360u);
  EXPECT_TRUE(talv::testing::MatchesGolden("battle_hud", g_hudPicture));
}

// The map-zoom button (game button 0x400) on player 1's pad: a press flips
// the zoom preference of player 1's view and the map lays out its zoomed
// frame, a second press flips it back; while the notice hold runs (below
// 4 s) a press sets the preference; in a story battle (game mode 0) the
// button does nothing.
constexpr u32 kZoomPressFrames[4] = {20, 40, 60, 80};
struct S_ZOOM_RUN {
  u32 preferenceAfter[4] = {9, 9, 9, 9};
  u32 modeAfter[4] = {9, 9, 9, 9};
  u32 preferenceBefore = 9;
  f32 holdAtLastPress = -1.0f;
  bool mapSeen = false;
};
S_ZOOM_RUN g_zoom;

void ZoomFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  CBattleSubHud* map = GetBattleSubHud();
  if (!map) return;
  g_zoom.mapSeen = true;
  const u32 frame = g_run.battleFrames;
  for (u32 k = 0; k < 4; ++k) {
    // The press is read by the next frame's force update; its outcome two frames on.
    if (frame == kZoomPressFrames[k]) {
      if (k == 0) g_zoom.preferenceBefore = map->zoomPreference[0];
      if (k == 3) {
        map->HoldNotice();  // a briefing's notice holds the map
        g_zoom.holdAtLastPress = map->noticeHold;
      }
      g_PadInput[0].noDevice = 0;
      g_PadInput[0].pressed |= kMapZoomButton;
    } else if (frame == kZoomPressFrames[k] + 2) {
      g_zoom.preferenceAfter[k] = map->zoomPreference[0];
      g_zoom.modeAfter[k] = map->mode;
    }
  }
}

TEST_F(GameBattle, TheMapButtonFlipsPlayerOnesMapZoomOutsideTheStory) {
  g_zoom = {};
  S_RUN run;
  (void)RunBattle(&run, ZoomFrame, false, kRoadFrames + 20);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_zoom.mapSeen);
  EXPECT_EQ(g_zoom.preferenceBefore, 0u);
  EXPECT_EQ(g_zoom.preferenceAfter[0], 1u) << "the first press zooms player 1's view";
  EXPECT_EQ(g_zoom.modeAfter[0], CBattleSubHud::kModeZoomed) << "and the map lays out its zoomed frame";
  EXPECT_EQ(g_zoom.preferenceAfter[1], 0u) << "the second press takes it back";
  EXPECT_EQ(g_zoom.modeAfter[1], CBattleSubHud::kModeNormal);
  EXPECT_EQ(g_zoom.preferenceAfter[2], 1u);
  EXPECT_LT(g_zoom.holdAtLastPress, CBattleSubHud::kNoticeHold);
  EXPECT_EQ(g_zoom.preferenceAfter[3], 1u) << "during the notice hold a press sets the zoom, it does not flip it";
  EXPECT_EQ(g_zoom.modeAfter[3], CBattleSubHud::kModeZoomed) << "the press ends the hold: the zoomed frame";

  // The story battle: the same presses change nothing.
  g_zoom = {};
  (void)RunBattle(&run, ZoomFrame, false, kRoadFrames + 20, true);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_BattleGlobals.gameMode, 0u);
  ASSERT_TRUE(g_zoom.mapSeen);
  for (u32 k = 0; k < 3; ++k) EXPECT_EQ(g_zoom.preferenceAfter[k], 0u) << k;
}

// ---- the stage map's points and the field points on the battle map --------

// The battle map's symbols of the stage, every running frame: the stage
// map's points as the battle read them, the blocked-point icons and the
// site icons the map queued, and the field point list's site.
struct S_MAP_SYMBOL_RUN {
  bool mapSeen = false;
  u32 points = 0;
  i32 pointType = -1;
  bool pointBlocked = false, pointActive = false;
  u32 framesWithBlockedIcon = 0, framesWithoutBlockedIcon = 0;
  u32 fieldPoints = 0;
  u32 siteFramesBefore = 0, siteFramesAfter = 0;  // frames with one site icon, before and after pending
  u32 spriteBefore = 0, spriteAfter = 0;
};
S_MAP_SYMBOL_RUN g_symbols;
constexpr u32 kPendingFrame = 40;  // the site's world state turns pending
constexpr u8 kFixtureSite = 5;     // a producing site of kind 1 (a harvest spot)
constexpr u8 kFixtureSiteKind = 1;

// The fixture event file's one area as an active stage point of `type`
// without links, held by `officer` (-1: by none).
fx::FixtureEventFileExtras StagePointArea(i8 type, i16 officer = -1) {
  fx::FixtureEventFileExtras extras;
  extras.area.type = type;
  extras.area.active = 1;
  std::fill(std::begin(extras.area.officers), std::end(extras.area.officers), i16{-1});
  extras.area.officers[0] = officer;
  std::fill(std::begin(extras.area.links), std::end(extras.area.links), i8{-1});
  return extras;
}

void MapSymbolFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  const CBattleSubHud* map = GetBattleSubHud();
  const CStageMap* stageMap = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
  if (!map || !stageMap) return;
  g_symbols.mapSeen = true;
  g_symbols.points = stageMap->GetPointCount();
  if (const StagePoint* p = g_symbols.points ? stageMap->GetPoint(0) : nullptr) {
    g_symbols.pointType = p->type;
    g_symbols.pointActive = p->active != 0;
    g_symbols.pointBlocked = stageMap->IsPointCellBlocked(0);
  }
  (map->blockedPointIcons ? g_symbols.framesWithBlockedIcon : g_symbols.framesWithoutBlockedIcon) += 1;
  if (g_pFieldPointList) g_symbols.fieldPoints = g_pFieldPointList->GetCount();
  const u32 frame = g_run.battleFrames;
  if (frame == kPendingFrame) {
    S_WORLD_SITE* site = g_WorldStateData.GetSite(kFixtureSite);
    ASSERT_TRUE(site);
    site->firstState = 1;
    site->secondState = 0;
  }
  if (map->siteIcons != 1) return;
  if (frame < kPendingFrame) {
    ++g_symbols.siteFramesBefore;
    g_symbols.spriteBefore = map->lastSiteSprite;
  } else if (frame > kPendingFrame + 1) {
    ++g_symbols.siteFramesAfter;
    g_symbols.spriteAfter = map->lastSiteSprite;
  }
}

// The fixture battle whose area is a stage point of type 1 (active, no
// officers) on the open route cell (1, 1), which no side passage opens: the
// battle load gives the stage map the event data's points, the point's cell
// reads as blocked, and the battle map blinks its blocked-point icon there
// (on for 0.8 s of each 1.8-s cycle of the point clock, off for the rest).
TEST_F(GameBattle, AStagePointItsSideMayNotEnterBlinksOnTheBattleMap) {
  g_symbols = {};
  damage_ = [](const std::string& folder) {
    return fx::ReplaceLinkDataFile(folder, fx::kFixtureBattleEventFile, fx::FixtureBattleEventFile(StagePointArea(1)));
  };
  S_RUN run;
  (void)RunBattle(&run, MapSymbolFrame, false, kRoadFrames + 120);
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_symbols.mapSeen);
  EXPECT_EQ(g_symbols.points, 1u) << "the event data's one area is the map's point";
  EXPECT_EQ(g_symbols.pointType, 1);
  EXPECT_TRUE(g_symbols.pointActive);
  EXPECT_TRUE(g_symbols.pointBlocked);
  EXPECT_GT(g_symbols.framesWithBlockedIcon, 30u) << "the icon shows while the point clock is in 0.8-1.6 s";
  EXPECT_GT(g_symbols.framesWithoutBlockedIcon, 30u) << "and blinks off for the rest of the cycle";

  // The folder's own fixture: its area has type 0, no point the map marks.
  g_symbols = {};
  (void)RunBattle(&run, MapSymbolFrame, false, kRoadFrames);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_symbols.mapSeen);
  EXPECT_EQ(g_symbols.pointType, 0);
  EXPECT_EQ(g_symbols.framesWithBlockedIcon, 0u);
}

// The fixture battle whose area is a stage point of type 2 held by the
// enemy commander (officer 0): once the player's attacks defeat it, the
// point falls, and that frame's side gauge rule reads the stage map's
// reports of side 1: the HUD raises its balance gauge, and the fall's
// announcement (message class 12) shows the fallen points' line on the
// notice strip as a stage-point notice. The reports are cleared with the
// frame.
struct S_GAUGE_REPORT_RUN {
  bool pointSeen = false, pointFell = false;
  u32 fallenPoints = 0;          // the stage map's fallen points once it fell
  u32 reportsAfterFrames = 0;    // frames after the fall whose reports were left set
  bool gaugeAfter = false;       // the HUD's balance gauge raised on the fall's frame
  i32 noticeKind = -1;           // the notice strip's kind after the fall
  std::string noticeText;
};
constexpr char kPointFallenLine[] = "The stronghold has fallen";
S_GAUGE_REPORT_RUN g_gaugeReports;

void GaugeReportFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  const CStageMap* stageMap = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
  CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  const StagePoint* point = stageMap && stageMap->GetPointCount() ? stageMap->GetPoint(0) : nullptr;
  if (!point || !hud) return;
  S_GAUGE_REPORT_RUN& r = g_gaugeReports;
  r.pointSeen = true;
  if (!r.pointFell) {
    // Lowered while the point stands: raised on the fall's frame, it is the
    // fall's report that raised it.
    if (point->active) {
      hud->SetGaugeVisible(0);
      return;
    }
    r.pointFell = true;
    r.fallenPoints = stageMap->GetFallenPoints();
    r.gaugeAfter = hud->gaugeVisible != 0;
  }
  r.reportsAfterFrames += stageMap->GetPointEvents() != 0 ? 1 : 0;
  if (hud->noticeStrip && hud->noticeStrip->IsShown() && r.noticeKind != CHudNoticeStrip::kKindStagePoints) {
    r.noticeKind = hud->noticeStrip->kind;
    r.noticeText = hud->noticeStrip->text;
  }
}

TEST_F(GameBattle, TheCommandersFallReportsItsStagePointOnTheGaugeAndTheNoticeStrip) {
  g_gaugeReports = {};
  damage_ = [](const std::string& folder) {
    const fx::FixtureEventFileExtras extras = StagePointArea(2, static_cast<i16>(fx::kFixtureOfficer));
    // General line 1/5, the fall's notice.
    std::array<std::vector<std::string>, 4> lines;
    lines[1] = {"", "", "", "", "", kPointFallenLine};
    return fx::ReplaceLinkDataFile(folder, fx::kFixtureBattleEventFile, fx::FixtureBattleEventFile(extras)) &&
           fx::ReplaceLinkDataFile(folder, fx::kBattleLineFileId, fx::WriteBattleLineFile(lines), true);
  };
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, GaugeReportFrame);
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(battle.entered);
  const S_GAUGE_REPORT_RUN& r = g_gaugeReports;
  ASSERT_TRUE(r.pointSeen);
  ASSERT_TRUE(r.pointFell) << "the commander's point stood";
  EXPECT_EQ(r.fallenPoints, 1u) << "point 0 fell";
  EXPECT_TRUE(r.gaugeAfter) << "side 1's report raised no gauge display";
  EXPECT_EQ(r.noticeKind, static_cast<i32>(CHudNoticeStrip::kKindStagePoints)) << "no stage-point notice";
  EXPECT_EQ(r.noticeText, kPointFallenLine);
  EXPECT_EQ(r.reportsAfterFrames, 0u) << "the side gauge rule clears the frame's reports";
}

// The fixture battle's events wait while the world plays an event scene:
// the scene raises the world's event bits, the world turns them into its
// event-scene flag (0x400), and the event system holds. An event whose game
// flag is set during the scene sets its counter only once the scene is
// over; the HUD state's event countdown stands with it. The story
// sequence's hold (sequence flag bit 20) then stops only that countdown:
// an event fired meanwhile still sets its counter.
struct S_EVENT_HOLD_RUN {
  bool worldFlagDuring = true, worldFlagAfter = true;
  i32 counterDuring = -1, counterAfter = -1;  // the scene's event
  f32 countdownSceneFrom = 0.0f, countdownSceneTo = 0.0f, countdownAfterScene = 0.0f;
  i32 sequenceCounter = -1;  // the event fired under the sequence's hold
  f32 countdownHeldFrom = 0.0f, countdownHeldTo = 0.0f, countdownAfterHold = 0.0f;
};
S_EVENT_HOLD_RUN g_holds;
constexpr u32 kSceneFrom = 40, kSceneTo = 70, kSequenceFrom = 100, kSequenceTo = 130;
// The same run, after the holds: the third objective's targets
// (fx::FixtureObjectiveTargetEvents) as the HUD's mission panel and map
// read them once it runs, the notice its start posts, and its record once
// the targets are taken off and it is hidden.
struct S_OBJECTIVE_TARGETS_RUN {
  bool running = false, hidden = false;
  SHudMissionRecord shown{}, after{};
  i32 progress = -1;
  u32 variant = 0;
  bool timeLimit = false, timerActive = false;
  bool guided = false, appliesAfter = true;  // the player's force
  f32 goal[2] = {};
  f32 secondsLeft = -1.0f;
  u16 officerEnabled = 0, smallEnabled = 0, largeEnabled = 0;
  u16 baseAfter = 0;
  // Goal slot 1 once set: its officer, line and level; the frame the
  // commander's approach state was first set, and the notice of its line.
  u32 slotOfficer = 99, slotLine = 99, slotLevel = 99;
  u32 untargetFrame = 0, approachFrame = 0, approachNoticeKind = 0, approachNoticeRefs = 0;
  bool approachNotice = false;
  // The restricted cell: the frames it was closed to side 1 (and to side
  // 0), the sweeps left when first seen and whether it opened again; the
  // marked cell's mark once set; and the commander's life across it.
  u32 restrictedFrames = 0, restrictedForSide0 = 0, sweepsAtFirst = 0;
  bool reopened = false, marked = false;
  u32 timerFifth = 0;
  bool brightLight = false;
  // Player 1's leader troop (x, z) at the untarget event and as last seen.
  f32 playerAt[2] = {-1.0f, -1.0f}, playerAfter[2] = {-1.0f, -1.0f};
  i32 commanderLifeAtUntarget = -1, commanderLifeAfter = -1;
  // The help pop-up: its seen flag, and the entry the pop-up panel showed.
  bool popupSeen = false;
  i32 popupEntry = -1;
  // The notice history's last record once it runs: the start's notice.
  u32 noticeKind = 0, noticeRefs = 0;
  std::string noticeText;
};
S_OBJECTIVE_TARGETS_RUN g_targets;
constexpr u32 kTargetsAt = kSequenceTo + 12, kTargetsEnd = kSequenceTo + 60;

void ObjectiveTargetsFrame(u32 frame) {
  S_OBJECTIVE_TARGETS_RUN& r = g_targets;
  const CObjectiveTable* table = GetEventObjectiveTable();
  const SObjective* o = table ? table->Get(fx::kFixtureTargetsObjective) : nullptr;
  const CBattleHud* hud = g_pBattleMain ? g_pBattleMain->m_battleHud : nullptr;
  adapters::CHudMissions* missions = adapters::BattleHudMissions();
  if (!o || !hud) return;
  if (frame == kTargetsAt) g_GameFlags.SetFlagFrom307(fx::kFixtureTargetsFlag, 1);
  // The frame after the counter is set: the event's last action.
  if (!r.running && o->state == eOBS_ACTIVE &&
      g_pBattleEventHudState->Data().counters[fx::kFixtureTargetsCounter] == fx::kFixtureTargetsCount) {
    r.running = true;
    r.shown = *missions->GetMission(fx::kFixtureTargetsObjective);
    r.progress = missions->GetProgress(fx::kFixtureTargetsObjective, false);
    r.variant = missions->GetCounterVariant(fx::kFixtureTargetsObjective);
    r.timeLimit = missions->HasTimeLimit(fx::kFixtureTargetsObjective);
    r.secondsLeft = missions->GetTimeLimit(fx::kFixtureTargetsObjective, false);
    r.timerActive = g_pBattleEventHudState->Data().timers[fx::kFixtureTargetsTimer].active != 0;
    r.guided = missions->ResolveForceGoal(fx::kFixtureTargetsObjective, g_BattleGlobals.forceOfPlayer[0], &r.goal[0], &r.goal[1]);
    r.smallEnabled = o->smallEnabled;
    r.officerEnabled = o->officerEnabled;
    r.largeEnabled = o->largeEnabled;
    const u32 last = (GetNoticeHistoryWriteIndex() + kNoticeHistorySize - 1) % kNoticeHistorySize;
    if (const SBattleNotice* n = GetNoticeHistoryRecord(last)) {
      r.noticeKind = n->kind;
      r.noticeText = n->text;
      // 255 closes the list.
      while (r.noticeRefs < std::size(n->icons) && n->icons[r.noticeRefs] != 255) ++r.noticeRefs;
    }
    g_GameFlags.SetFlagFrom307(fx::kFixtureUntargetFlag, 1);
  }
  if (r.running && !r.untargetFrame) r.untargetFrame = frame;
  if (const SBattleGoalSlot* slot = GetBattleEventSystem() ? GetBattleEventSystem()->GetGoalSlot(1) : nullptr;
      slot && slot->value != 0 && r.slotOfficer == 99) {
    r.slotOfficer = slot->officer;
    r.slotLine = slot->argument;
    r.slotLevel = slot->messageKind;
  }
  const COfficer* commander = g_pOfficerTable ? g_pOfficerTable->Get(fx::kFixtureCommanderOfficer) : nullptr;
  if (!r.approachFrame && commander && commander->Has(eOS_OBJECTIVE0 << 1)) r.approachFrame = frame;
  if (r.untargetFrame) {
    const i32 cx = fx::kFixtureRestrictedCell[0], cz = fx::kFixtureRestrictedCell[1];
    const bool closed = IsCellRestricted(cx, cz, 1);
    if (closed && !r.restrictedFrames) r.sweepsAtFirst = GetRestrictionSweepsLeft();
    r.restrictedFrames += closed ? 1 : 0;
    r.restrictedForSide0 += IsCellRestricted(cx, cz, 0) ? 1 : 0;
    r.reopened = r.reopened || (r.restrictedFrames && !closed);
    r.marked = IsCellMarked(fx::kFixtureMarkedCell[0], fx::kFixtureMarkedCell[1], fx::kFixtureCellMark);
    const SBattleEventHudData& hudData = g_pBattleEventHudState->Data();
    r.timerFifth = hudData.timers[fx::kFixtureTargetsTimer].fifth;
    r.brightLight = (hudData.hudFlags & kEventHudBrightLight) != 0;
    if (const CForce* pf = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr; pf && pf->leaderTroop) {
      const CTroop& lt = *pf->leaderTroop;
      f32* at = r.playerAt[0] < 0.0f ? r.playerAt : r.playerAfter;
      at[0] = lt.IsSpawned() ? lt.liveX : lt.storedX;
      at[1] = lt.IsSpawned() ? lt.liveZ : lt.storedZ;
    }
    const CTroop* t = commander ? commander->firstTroop : nullptr;
    if (t) (r.commanderLifeAtUntarget < 0 ? r.commanderLifeAtUntarget : r.commanderLifeAfter) = static_cast<i32>(t->leaderLife);
  }
  if (r.untargetFrame && g_pPopupPanel && g_pPopupPanel->entry >= 0 && r.popupEntry < 0) r.popupEntry = g_pPopupPanel->entry;
  r.popupSeen = g_GameFlags.IsSet(CPopupPanel::kSeenFlag + fx::kFixtureTargetsPopup);
  if (r.approachFrame && !r.approachNotice) {
    const u32 last = (GetNoticeHistoryWriteIndex() + kNoticeHistorySize - 1) % kNoticeHistorySize;
    if (const SBattleNotice* n = GetNoticeHistoryRecord(last); n && std::strcmp(n->text, fx::kFixtureCommanderLine) == 0) {
      r.approachNotice = true;
      r.approachNoticeKind = n->kind;
      while (r.approachNoticeRefs < std::size(n->icons) && n->icons[r.approachNoticeRefs] != 255) ++r.approachNoticeRefs;
    }
  }
  if (r.running && !r.hidden && (o->flags & eOBF_DONE)) {
    r.hidden = true;
    r.after = *missions->GetMission(fx::kFixtureTargetsObjective);
    r.baseAfter = o->counter.base;
    r.appliesAfter = ObjectiveAppliesToForce(table, fx::kFixtureTargetsObjective, g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[0]));
  }
}

void ExpectObjectiveTargets(const S_OBJECTIVE_TARGETS_RUN& r) {
  ASSERT_TRUE(r.running) << "the third objective never ran with its counter set";
  const SHudMissionRecord& m = r.shown;
  EXPECT_EQ(m.status, eOBS_ACTIVE);
  EXPECT_EQ(u32{m.mapOfficers[0]}, fx::kFixtureOfficer);
  EXPECT_EQ(m.mapOfficers[1], SHudMissionRecord::kNone);
  EXPECT_EQ(m.mapTroops[0], fx::kFixtureTargetsLargePoint) << "the large point";
  EXPECT_EQ(m.furtherTroops[0], fx::kFixtureTargetsSmallPoint) << "the small point";
  // Action 49 disabled the three entries, which the lists still show.
  EXPECT_EQ(r.smallEnabled & 1u, 0u) << "the small point's entry disabled";
  EXPECT_EQ(r.officerEnabled & 1u, 0u) << "the officer's entry disabled";
  EXPECT_EQ(r.largeEnabled & 1u, 0u) << "the large point's entry disabled";
  EXPECT_EQ(m.cells[0][0], fx::kFixtureTargetsCell[0]);
  EXPECT_EQ(m.cells[0][1], fx::kFixtureTargetsCell[1]);
  EXPECT_EQ(m.cells[1][0], SHudMissionRecord::kCellEnd);
  EXPECT_EQ(m.secondCells[0][0], fx::kFixtureTargetsValueCell[0]);
  EXPECT_EQ(m.secondCells[0][1], fx::kFixtureTargetsValueCell[1]);
  EXPECT_EQ(u32{m.objectiveKind}, 7u);
  EXPECT_EQ(m.targetCount, fx::kFixtureTargetsGoal);
  EXPECT_EQ(r.progress, static_cast<i32>(fx::kFixtureTargetsCount)) << "the panel's counter";
  EXPECT_EQ(r.variant, 5u) << "kind 7's icon class";
  EXPECT_TRUE(r.timeLimit);
  EXPECT_GT(r.secondsLeft, fx::kFixtureTargetsSeconds - 1.0f) << "the linked timer's limit";
  EXPECT_TRUE(r.timerActive) << "started with the objective";
  // The mission panel leads the player's force to its cell (no display officer).
  EXPECT_TRUE(r.guided);
  EXPECT_EQ(r.goal[0], fx::kFixtureTargetsCell[0] * 1000.0f + 500.0f);
  EXPECT_EQ(r.goal[1], fx::kFixtureTargetsCell[1] * 1000.0f + 500.0f);
  // Its start goes into the notice history with its map references.
  EXPECT_EQ(r.noticeKind, 1u);
  EXPECT_EQ(r.noticeText, fx::kFixtureObjectiveName);
  EXPECT_EQ(r.noticeRefs, 4u) << "the officer, the two points and the cell";
  ASSERT_TRUE(r.hidden) << "the objective was never hidden";
  const SHudMissionRecord& a = r.after;
  EXPECT_EQ(a.mapOfficers[0], SHudMissionRecord::kNone);
  EXPECT_EQ(a.mapTroops[0], SHudMissionRecord::kNone);
  EXPECT_EQ(a.furtherTroops[0], SHudMissionRecord::kNone);
  EXPECT_EQ(a.cells[0][0], SHudMissionRecord::kCellEnd);
  EXPECT_EQ(a.secondCells[0][0], SHudMissionRecord::kCellEnd);
  EXPECT_EQ(u32{r.baseAfter}, u32{fx::kFixtureTargetsCount} - fx::kFixtureTargetsBaseLess);
  EXPECT_NE(a.flags & eOBF_DONE, 0) << "hidden";
  EXPECT_FALSE(r.appliesAfter) << "for every force but the players'";
  // Goal slot 1 named the commander, which is near itself: its own
  // approach (rank 1, side 1) posted the slot's announcement (message
  // class 14), which showed numbered line 0 and kept it as a line notice
  // with the pending reference to the small point (the line names no one).
  EXPECT_EQ(r.slotOfficer, fx::kFixtureCommanderOfficer);
  EXPECT_EQ(r.slotLine, 0u);
  EXPECT_EQ(r.slotLevel, 2u);
  ASSERT_GT(r.approachFrame, 0u) << "the commander's approach was never announced";
  EXPECT_GE(r.approachFrame, r.untargetFrame);
  ASSERT_TRUE(r.approachNotice) << "the slot's line never showed";
  EXPECT_EQ(r.approachNoticeKind, 1u);
  EXPECT_EQ(r.approachNoticeRefs, 1u) << "the small point";
  // Action 62 closed the coarse cell to side 1 for its three sweeps (the
  // side-1 commander elsewhere untouched), then the cell was open again;
  // action 65 left its mark on the other cell.
  EXPECT_EQ(r.sweepsAtFirst, kRestrictionSweeps);
  EXPECT_GT(r.restrictedFrames, 0u) << "the cell was never closed";
  EXPECT_EQ(r.restrictedForSide0, 0u);
  EXPECT_TRUE(r.reopened) << "the restriction outlived its sweeps";
  EXPECT_TRUE(r.marked);
  EXPECT_EQ(r.commanderLifeAfter, r.commanderLifeAtUntarget);
  EXPECT_EQ(r.timerFifth, 1u) << "action 20";
  // The second action 62 closed the players' coarse cell (0, 0) to side 0:
  // the sweep moved player 1's leader to the centre of the nearest free
  // coarse cell, (1, 0).
  EXPECT_LT(r.playerAt[0], 5000.0f);
  EXPECT_LT(r.playerAt[1], 5000.0f);
  EXPECT_FLOAT_EQ(r.playerAfter[0], 7500.0f);
  EXPECT_FLOAT_EQ(r.playerAfter[1], 2500.0f);
  EXPECT_TRUE(r.brightLight) << "action 108";
  // The help pop-up showed once: its seen flag is set.
  EXPECT_TRUE(r.popupSeen);
  EXPECT_EQ(r.popupEntry, static_cast<i32>(fx::kFixtureTargetsPopup));
}
constexpr u16 kSceneFlag = 238, kSequenceFlag = 239;  // condition 77: game flag p0 + 307
constexpr u16 kSceneCounter = 10, kSceneValue = 5, kSequenceCounter = 11, kSequenceValue = 6;
constexpr u64 kSequenceHoldBit = u64{1} << 20;

void EventHoldFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  CBattleWorld* world = g_pBattleWorld;
  const CBattleEventHudState* hud = g_pBattleEventHudState;
  if (!world || !hud) return;
  S_EVENT_HOLD_RUN& r = g_holds;
  const u32 frame = g_run.battleFrames;
  const SBattleEventHudData& d = hud->Data();
  if (frame == kSceneFrom) world->m_frameContext.flags |= kFrameContextEventA;  // an event scene begins
  if (frame == kSceneFrom + 2) {
    r.countdownSceneFrom = d.countdownA;
    g_GameFlags.SetFlagFrom307(kSceneFlag, 1);  // while the world plays it
  }
  if (frame >= kSceneFrom + 2 && frame < kSceneTo) {
    r.worldFlagDuring = r.worldFlagDuring && (world->m_flags & kWorldFlagEvent) != 0;
    r.counterDuring = std::max(r.counterDuring, d.counters[kSceneCounter]);
  }
  if (frame == kSceneTo) {
    r.countdownSceneTo = d.countdownA;
    world->m_frameContext.flags &= ~kFrameContextEvent;  // and ends
  }
  if (frame == kSceneTo + 10) {
    r.worldFlagAfter = (world->m_flags & kWorldFlagEvent) != 0;
    r.counterAfter = d.counters[kSceneCounter];
    r.countdownAfterScene = d.countdownA;
  }
  if (frame == kSequenceFrom) {
    g_SequenceState.flags |= kSequenceHoldBit;
    g_GameFlags.SetFlagFrom307(kSequenceFlag, 1);
  }
  if (frame == kSequenceFrom + 2) r.countdownHeldFrom = d.countdownA;
  if (frame == kSequenceTo) {
    r.countdownHeldTo = d.countdownA;
    r.sequenceCounter = d.counters[kSequenceCounter];
    g_SequenceState.flags &= ~kSequenceHoldBit;
  }
  if (frame == kSequenceTo + 10) r.countdownAfterHold = d.countdownA;
  ObjectiveTargetsFrame(frame);
}

TEST_F(GameBattle, TheBattlesEventsWaitForAnEventSceneAndTheSequenceHoldsTheirCountdown) {
  g_holds = {};
  damage_ = [](const std::string& folder) {
    fx::FixtureEventFileExtras extras;
    for (const auto& [flag, counter, value] : {std::tuple{kSceneFlag, kSceneCounter, kSceneValue},
                                              std::tuple{kSequenceFlag, kSequenceCounter, kSequenceValue}})
      extras.events.push_back({.kind = 2,
                               .flags = 0,
                               .conditions = {{.id = 77, .p = {flag, 1}}},
                               .actions = {{.id = 1, .p = {counter, value, 0}}}});
    const std::vector<fx::BattleEventSpec> targets = fx::FixtureObjectiveTargetEvents();
    extras.events.insert(extras.events.end(), targets.begin(), targets.end());
    return fx::ReplaceLinkDataFile(folder, fx::kFixtureBattleEventFile, fx::FixtureBattleEventFile(extras));
  };
  S_RUN run;
  g_targets = {};
  g_startPeriod = fx::kFixtureBattlePeriod;  // by day: no ambush holds the events
  const S_BATTLE_RUN battle = RunBattle(&run, EventHoldFrame, false, kTargetsEnd);
  g_startPeriod = 0;
  damage_ = nullptr;
  g_SequenceState.flags &= ~kSequenceHoldBit;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_GE(battle.battleFrames, kSequenceTo + 10);
  const S_EVENT_HOLD_RUN& r = g_holds;
  // The scene: the world's flag up, the event not run, the countdown standing.
  EXPECT_TRUE(r.worldFlagDuring) << "the world never flagged its event scene";
  EXPECT_EQ(r.counterDuring, 0) << "an event ran while the world played its scene";
  EXPECT_GT(r.countdownSceneFrom, 0.0f);
  EXPECT_EQ(r.countdownSceneTo, r.countdownSceneFrom);
  // After it: the flag down, the held event run, the countdown falling.
  EXPECT_FALSE(r.worldFlagAfter);
  EXPECT_EQ(r.counterAfter, kSceneValue) << "the held event never ran";
  EXPECT_LT(r.countdownAfterScene, r.countdownSceneTo);
  // The sequence's hold: the countdown stands, the events go on.
  EXPECT_GT(r.countdownHeldFrom, 0.0f);
  EXPECT_EQ(r.countdownHeldTo, r.countdownHeldFrom) << "the countdown ran under the sequence's hold";
  EXPECT_EQ(r.sequenceCounter, kSequenceValue);
  EXPECT_LT(r.countdownAfterHold, r.countdownHeldTo) << "the countdown stood after the hold";
  ExpectObjectiveTargets(g_targets);
}

// The story battle whose event data names one field point (table C0) at a
// kind-13 stage part, for world-state site 5, a harvest spot (kind 1) of a
// producing kind: the battle rules make the field point list and bind the
// part, the enabled point shows its site, and the battle map draws the
// site's icon (sprite 33 + state) at the part; once the site's world state
// turns pending the icon is the pending one.
TEST_F(GameBattle, TheStoryBattleMapShowsItsFieldSiteAndItsPendingState) {
  g_symbols = {};
  damage_ = [](const std::string& folder) {
    fx::FixtureEventFileExtras extras;
    extras.fieldPoints = {{.x = 150, .z = 150, .site = kFixtureSite, .enabled = 1}};
    fx::FixtureBattleStageOptions stage;
    stage.startParts = {{15000.0f, 15000.0f}};  // beyond the player's start-part reach
    std::vector<u8> sites(CWorldSiteTable::kSiteOffset + kWorldSiteCount * sizeof(S_WORLD_SITE_RECORD), 0);
    const size_t at = CWorldSiteTable::kSiteOffset + kFixtureSite * sizeof(S_WORLD_SITE_RECORD);
    sites[at + offsetof(S_WORLD_SITE_RECORD, siteClass)] = kFixtureSiteKind;
    sites[at + offsetof(S_WORLD_SITE_RECORD, productionKind)] = 1;
    return fx::ReplaceLinkDataFile(folder, fx::kFixtureStoryEventFile, fx::FixtureStoryEventFile(extras)) &&
           fx::ReplaceLinkDataFile(folder, GetStageFileId(fx::kFixtureBattleStage, 0),
                                   fx::WriteStageFile(fx::BuildFixtureBattleStageObjects(stage))) &&
           fx::ReplaceLinkDataFile(folder, 7488, sites);
  };
  S_RUN run;
  (void)RunBattle(&run, MapSymbolFrame, false, kRoadFrames, true);
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_BattleGlobals.gameMode, 0u);
  ASSERT_TRUE(g_symbols.mapSeen);
  EXPECT_EQ(g_symbols.fieldPoints, 1u) << "the story event data's one field point";
  EXPECT_GT(g_symbols.siteFramesBefore, 0u) << "the map draws the site at its part";
  EXPECT_EQ(g_symbols.spriteBefore, 33u) << "a harvest spot in no state";
  EXPECT_GT(g_symbols.siteFramesAfter, 0u);
  EXPECT_EQ(g_symbols.spriteAfter, 34u) << "the pending harvest spot";
}

// The story battle's events on its field place and its talker. The place
// (site 6, a part switch) stands on the kind-13 stage part at (150, 150):
// once game flag kCloseFlag is set action 133 closes it (its flag and the
// site's progress bit cleared, the part hidden and without collision); once
// kOpenFlag is set action 132 opens it again, and the site's bit is still
// set after the battle. Once kEscortFlag is set action 148 (p1 0) names the
// talker by its person-index record: nobody is being talked to, so only its
// second step runs, the field event from force 0's leader to the talker
// (kind 19), with which the field events start the talker's escort.
struct S_PLACE_STATE {
  bool seen = false, flag = false, progress = false, shown = false, collides = false;
};
// What the story actions (fx::FixtureStoryActEvents) left, read on the
// frame their event ran, with the values before it.
struct S_STORY_ACTS {
  bool ran = false;
  u32 moneyBefore = 0, money = 0, itemsBefore = 0, items = 0, pointsBefore = 0, points = 0;
  bool bitBefore = true, bit = false;
  u16 optionsBefore = 0, options = 0;
  u32 bondBefore = 0, bond = 0;
  COfficer enemy, talker, silent;
  const COfficer* talkerAt = nullptr;
  const COfficer* silentAt = nullptr;
  SScenarioPinData pins{};
  f32 blackoutHold = 0.0f;
  u8 rowOpenedBefore = 1, rowOpened = 0;
  i32 popupEntry = -1;
  bool popupSeen = false;
  f32 enemyTroopX = 0.0f, enemyTroopZ = 0.0f;
};
struct S_STORY_EVENT_RUN {
  S_PLACE_STATE closed, opened;
  S_STORY_ACTS acts;
  bool progressAfterBattle = false;
  u32 partner = 0;
  u32 moveModeBefore = 99, moveModeAfter = 99;
  bool escortBefore = true;
  bool kind19FromLeaderToTalker = false;
  bool escortIsTalker = false;
};
S_STORY_EVENT_RUN g_storyEvents;
constexpr u8 kPlaceSite = 6;
constexpr u16 kCloseFlag = 240, kOpenFlag = 241, kEscortFlag = 242;
constexpr u32 kCloseAt = 10, kClosedReadAt = 20, kOpenAt = 22, kOpenedReadAt = 30, kEscortAt = 40, kEscortReadAt = 60;
constexpr u32 kEscortStartKind = 19;
constexpr u32 kActsAt = 64;

S_PLACE_STATE ReadPlace() {
  S_PLACE_STATE s;
  FieldPoint* point = g_pFieldPointList ? g_pFieldPointList->Find(kPlaceSite) : nullptr;
  const S_WORLD_SITE* site = g_WorldStateData.GetSite(kPlaceSite);
  if (!point || !site || !g_pStageObjectSet) return s;
  s.seen = true;
  s.flag = (point->flags & FieldPoint::kEnabled) != 0;
  s.progress = (site->byte0 & 1) != 0;
  for (u32 i = 0; i < g_pStageObjectSet->GetObjectCount(); ++i) {
    const CStageMarker* m = AsStageMarker(g_pStageObjectSet->GetObject(i));
    if (!m || m->m_markerId != point->sourceIndex || !m->Record()) continue;
    s.shown = (m->Record()->stateFlags & kStageStateVisible) == kStageStateVisible;
    s.collides = (m->Record()->stateFlags & kStageStateCollision) != 0;
  }
  return s;
}

// The story battle's folder with `extras` in its event file, the place's
// stage part (kind 13 at (150, 150), beyond the player's start-part reach)
// and the place's site a part switch.
bool WritePlaceFolder(const std::string& folder, const fx::FixtureEventFileExtras& extras) {
  fx::FixtureBattleStageOptions stage;
  stage.startParts = {{15000.0f, 15000.0f}};
  std::vector<u8> sites(CWorldSiteTable::kSiteOffset + kWorldSiteCount * sizeof(S_WORLD_SITE_RECORD), 0);
  sites[CWorldSiteTable::kSiteOffset + kPlaceSite * sizeof(S_WORLD_SITE_RECORD) +
        offsetof(S_WORLD_SITE_RECORD, siteClass)] = CFieldPointList::kPartSwitch;
  return fx::ReplaceLinkDataFile(folder, fx::kFixtureStoryEventFile, fx::FixtureStoryEventFile(extras)) &&
         fx::ReplaceLinkDataFile(folder, GetStageFileId(fx::kFixtureBattleStage, 0),
                                 fx::WriteStageFile(fx::BuildFixtureBattleStageObjects(stage))) &&
         fx::ReplaceLinkDataFile(folder, 7488, sites);
}

CAiCommand* StoryCommandOfRecord(i32 record) {
  if (!g_pAiCommandTable) return nullptr;
  for (CAiCommand& c : g_pAiCommandTable->commands) {
    const COfficer* officer = c.inUse && c.character ? c.GetOfficer() : nullptr;
    if (officer && officer->personIndexRecord == record) return &c;
  }
  return nullptr;
}

COfficer* StoryOfficerOfRecord(i32 record) {
  if (!g_pOfficerTable) return nullptr;
  for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i)
    if (COfficer* o = g_pOfficerTable->Get(i); o->personIndexRecord == record) return o;
  return nullptr;
}

u8* GoalRowOpenedByte() {
  // The opened byte is the level byte of the row's goal 5.
  S_GOAL_ROW_PROGRESS* row = g_ProgressData.GetRow(0);
  return row ? reinterpret_cast<u8*>(row) + 5 * sizeof(S_GOAL_PROGRESS) : nullptr;
}

void ReadStoryActs(S_STORY_ACTS* a, bool before) {
  const COfficer* enemy = StoryOfficerOfRecord(1);
  const COfficer* talker = StoryOfficerOfRecord(fx::kFixtureTalkerRecord);
  const COfficer* silent = StoryOfficerOfRecord(fx::kFixtureSilentRecord);
  const S_WORLD_PERSON* person = g_WorldStateData.GetPerson(fx::kFixtureTalkerRecord);
  const u8* opened = GoalRowOpenedByte();
  (before ? a->moneyBefore : a->money) = g_RosterData.m_money;
  (before ? a->itemsBefore : a->items) = g_RosterData.GetItemCount(fx::kFixtureFoundItem);
  (before ? a->pointsBefore : a->points) = g_WarRecordData.m_warCounter;
  (before ? a->bitBefore : a->bit) = g_ProgressData.IsBitSet(fx::kFixtureActsProgressBit);
  (before ? a->optionsBefore : a->options) = g_WorldStateData.m_records[0].flags;
  (before ? a->bondBefore : a->bond) = person ? person->friendship : 0;
  (before ? a->rowOpenedBefore : a->rowOpened) = opened ? *opened : 0;
  if (before || !enemy || !talker || !silent) return;
  a->ran = true;
  a->enemy = *enemy;
  a->talker = *talker;
  a->silent = *silent;
  a->talkerAt = talker;
  a->silentAt = silent;
  if (const CTroop* t = enemy->firstTroop) {
    a->enemyTroopX = t->storedX;
    a->enemyTroopZ = t->storedZ;
  }
  if (CScenarioEventSystem* system = GetScenarioEventSystem()) {
    a->pins = system->Pins().Data();
    a->blackoutHold = system->Pins().blackoutHold;
  }
  if (g_pPopupPanel) a->popupEntry = g_pPopupPanel->entry;
  a->popupSeen = g_GameFlags.IsSet(CPopupPanel::kSeenFlag + fx::kFixtureGoalTipEntry);
}

void StoryEventFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  CFieldEventManager* manager = dynamic_cast<CFieldEventManager*>(g_pFieldEventManager);
  if (!manager) return;
  S_STORY_EVENT_RUN& r = g_storyEvents;
  const u32 frame = g_run.battleFrames;
  if (frame == kCloseAt) g_GameFlags.SetFlagFrom307(kCloseFlag, 1);
  if (frame == kClosedReadAt) r.closed = ReadPlace();
  if (frame == kOpenAt) g_GameFlags.SetFlagFrom307(kOpenFlag, 1);
  if (frame == kOpenedReadAt) r.opened = ReadPlace();
  const CAiCommand* talker = StoryCommandOfRecord(fx::kFixtureTalkerRecord);
  if (!talker) return;
  if (frame == kEscortAt) {
    r.partner = manager->GetTalkPartnerChara();
    r.moveModeBefore = talker->GetOfficer()->moveMode;
    r.escortBefore = manager->GetEscortCommand() != nullptr;
    g_GameFlags.SetFlagFrom307(kEscortFlag, 1);
  }
  const CFieldEventQueue& queue = manager->GetQueue();
  // The entry last run (the head is the next).
  if (frame > kEscortAt && queue.GetCurrentEntry().kind == kEscortStartKind) {
    const FieldEventEntry& e = queue.GetCurrentEntry();
    r.kind19FromLeaderToTalker = e.first == manager->GetPlayerCommand() && e.second == talker;
  }
  if (frame == kEscortReadAt) {
    r.moveModeAfter = talker->GetOfficer()->moveMode;
    r.escortIsTalker = manager->GetEscortCommand() == talker;
  }
  if (frame == kActsAt) {
    ReadStoryActs(&r.acts, true);
    g_GameFlags.SetFlagFrom307(fx::kFixtureStoryActsFlag, 1);
  }
  if (frame > kActsAt && !r.acts.ran && g_RosterData.m_money != r.acts.moneyBefore) ReadStoryActs(&r.acts, false);
}

// The story actions' event: what each action left in the campaign, the
// officers and the battle map's pins.
void ExpectStoryActs(const S_STORY_ACTS& a) {
  ASSERT_TRUE(a.ran) << "the money never changed: the actions' event did not run";
  EXPECT_EQ(a.money, a.moneyBefore + u32{fx::kFixtureActsMoney});
  EXPECT_EQ(a.items, a.itemsBefore + u32{fx::kFixtureActsItemGiven} - u32{fx::kFixtureActsItemTaken});
  EXPECT_EQ(a.points, a.pointsBefore + u32{fx::kFixtureActsRewardPoints});
  EXPECT_FALSE(a.bitBefore);
  EXPECT_TRUE(a.bit);
  EXPECT_EQ(a.optionsBefore & 0x2u, 0u);
  EXPECT_EQ(a.options & 0x2u, 0x2u) << "progress bit 21 mirrors into story option bit 0x2";
  EXPECT_EQ(a.bond, a.bondBefore + u32{fx::kFixtureActsBond}) << "the talker's friendship";
  // The silent person: patrolling about its fixed point, the talker's
  // partner, a valued talk, bits 14 and 15, then withdrawn.
  const COfficer& s = a.silent;
  EXPECT_NE(s.extraBits & kOfficerExtraPatrols, 0u);
  EXPECT_EQ(u32{s.patrolMode}, 1u);
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(s.patrolPoints[k][0], fx::kFixtureActsPatrol[k][0]) << k;
    EXPECT_EQ(s.patrolPoints[k][1], fx::kFixtureActsPatrol[k][1]) << k;
  }
  EXPECT_NE(s.extraBits & kOfficerExtraFixedPoint, 0u);
  EXPECT_EQ(s.fixedPoint[0], fx::kFixtureActsFixedPoint[0]);
  EXPECT_EQ(s.fixedPoint[1], fx::kFixtureActsFixedPoint[1]);
  EXPECT_EQ(s.partner, a.talkerAt);
  EXPECT_EQ(a.talker.partner, a.silentAt);
  EXPECT_NE(s.extraBits & kOfficerExtraSpecialTalk, 0u);
  EXPECT_EQ(s.extraBits & kOfficerExtraTalksBySelf, 0u);
  EXPECT_EQ(s.word220, u32{fx::kFixtureActsTalkValue});
  EXPECT_EQ(s.voiceLines[0], u32{fx::kFixtureActsLines[0]});
  EXPECT_EQ(s.voiceLines[1], u32{fx::kFixtureActsLines[1]});
  EXPECT_NE(s.extraBits & kOfficerExtraUnknownBit14, 0u);
  EXPECT_NE(s.extraBits & kOfficerExtraNoTurn, 0u);
  EXPECT_TRUE(s.Has(eOS_WITHDRAWN));
  // The talker holds a talk reward and speaks first, its target line over
  // the reward's.
  EXPECT_NE(a.talker.extraBits & kOfficerExtraRewardPending, 0u);
  EXPECT_EQ(u32{a.talker.talkReward}, u32{fx::kFixtureActsReward});
  EXPECT_NE(a.talker.extraBits & kOfficerExtraTalksBySelf, 0u);
  EXPECT_EQ(a.talker.extraBits & (kOfficerExtraTalked | kOfficerExtraSpecialTalk), 0u);
  EXPECT_EQ(a.talker.voiceLines[0], u32{fx::kFixtureActsTargetLine});
  EXPECT_EQ(a.talker.voiceLines[1], u32{fx::kFixtureActsTargetLine});
  // The enemy officer: its line and voice, pinned, warped.
  const COfficer& e = a.enemy;
  EXPECT_EQ(e.voiceLines[0], u32{fx::kFixtureActsLines[2]});
  EXPECT_EQ(e.fieldEventId, u32{fx::kFixtureActsVoice});
  EXPECT_NE(e.extraBits & kOfficerExtraPinned, 0u);
  EXPECT_NE(e.extraBits & kOfficerExtraUnknownBit1, 0u);
  EXPECT_FALSE(e.Has(eOS_WITHDRAWN));
  EXPECT_NEAR(a.enemyTroopX, fx::kFixtureActsWarp[0], 1.0f);
  EXPECT_NEAR(a.enemyTroopZ, fx::kFixtureActsWarp[1], 1.0f);
  // The map's pins: the enemy officer's (persistent) and the position's.
  u32 officerPins = 0, positionPins = 0;
  for (const SScenarioPin& pin : a.pins.pins) {
    if (!pin.active) continue;
    if (pin.kind == 0 && pin.target[0] == 0 && pin.persistent) ++officerPins;
    if (pin.kind == 1) ++positionPins;
  }
  EXPECT_EQ(officerPins, 1u);
  EXPECT_EQ(positionPins, 1u);
  EXPECT_EQ(a.pins.flags, u64{1} << 1);
  // The screen is clear, not faded out: no blackout starts.
  EXPECT_EQ(a.pins.blackoutFade, 0.0f);
  EXPECT_EQ(a.blackoutHold, 0.0f);
  EXPECT_EQ(u32{a.rowOpenedBefore}, 0u);
  EXPECT_EQ(u32{a.rowOpened}, 1u) << "goal row 0's opened byte";
  EXPECT_EQ(a.popupEntry, static_cast<i32>(fx::kFixtureGoalTipEntry));
  EXPECT_TRUE(a.popupSeen);
}

TEST_F(GameBattle, TheStoryEventsSwitchAFieldPlaceAndStartTheTalkersEscort) {
  g_storyEvents = {};
  damage_ = [](const std::string& folder) {
    fx::FixtureEventFileExtras extras;
    extras.fieldPoints = {{.x = 150, .z = 150, .site = kPlaceSite, .enabled = 1}};
    const auto onFlag = [](u16 flag, fx::BattleEventAction action) {
      return fx::BattleEventSpec{
          .kind = 0, .flags = 0, .conditions = {{.id = 77 - 65, .p = {flag, 1}}}, .actions = {action}};
    };
    extras.events = {
        onFlag(kCloseFlag, {.id = 133 - 111, .p = {kPlaceSite}}),
        onFlag(kOpenFlag, {.id = 132 - 111, .p = {kPlaceSite}}),
        onFlag(kEscortFlag, {.id = 148 - 111, .p = {fx::kFixtureTalkerRecord, 0}}),
    };
    const std::vector<fx::BattleEventSpec> acts = fx::FixtureStoryActEvents();
    extras.events.insert(extras.events.end(), acts.begin(), acts.end());
    return WritePlaceFolder(folder, extras);
  };
  S_RUN run;
  (void)RunBattle(&run, StoryEventFrame, false, kRoadFrames + 20, true);
  damage_ = nullptr;
  const S_WORLD_SITE* site = g_WorldStateData.GetSite(kPlaceSite);
  g_storyEvents.progressAfterBattle = site && (site->byte0 & 1);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_BattleGlobals.gameMode, 0u);
  const S_STORY_EVENT_RUN& r = g_storyEvents;
  // Closed by one flag's event, opened by the other's.
  ASSERT_TRUE(r.closed.seen) << "the story's field place";
  EXPECT_FALSE(r.closed.flag);
  EXPECT_FALSE(r.closed.progress);
  EXPECT_FALSE(r.closed.shown);
  EXPECT_FALSE(r.closed.collides);
  ASSERT_TRUE(r.opened.seen);
  EXPECT_TRUE(r.opened.flag);
  EXPECT_TRUE(r.opened.progress);
  EXPECT_TRUE(r.opened.shown);
  EXPECT_TRUE(r.opened.collides);
  EXPECT_TRUE(r.progressAfterBattle) << "the opened place's progress bit after the battle";
  // Nobody talked to: action 148 only asks for the escort, which starts.
  EXPECT_EQ(r.partner, 70u);
  EXPECT_FALSE(r.escortBefore);
  EXPECT_NE(r.moveModeBefore, CFieldEventManager::kEscortMoveMode);
  EXPECT_TRUE(r.kind19FromLeaderToTalker) << "no kind 19 from the leader to the talker";
  EXPECT_TRUE(r.escortIsTalker);
  EXPECT_EQ(r.moveModeAfter, CFieldEventManager::kEscortMoveMode);
  ExpectStoryActs(r.acts);
}

// A start-up event of the story battle closes the field place (action 133):
// the load lists the field points before the start pass, so the place is
// closed from the first frame (its flag and progress bit clear, its stage
// part hidden and without collision) and stays closed after the battle.
struct S_STARTUP_PLACE_RUN {
  S_PLACE_STATE first;
  bool progressAfterBattle = true;
};
S_STARTUP_PLACE_RUN g_startupPlace;

void StartUpPlaceFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  if (g_run.battleFrames == 1) g_startupPlace.first = ReadPlace();
}

TEST_F(GameBattle, AStartUpEventClosesAFieldPlaceBeforeTheFirstFrame) {
  g_startupPlace = {};
  damage_ = [](const std::string& folder) {
    constexpr u8 kStartUp = 1;
    fx::FixtureEventFileExtras extras;
    extras.fieldPoints = {{.x = 150, .z = 150, .site = kPlaceSite, .enabled = 1}};
    extras.events = {{.kind = 0, .flags = kStartUp, .conditions = {}, .actions = {{.id = 133 - 111, .p = {kPlaceSite}}}}};
    return WritePlaceFolder(folder, extras);
  };
  S_RUN run;
  (void)RunBattle(&run, StartUpPlaceFrame, false, kRoadFrames, true);
  damage_ = nullptr;
  const S_WORLD_SITE* site = g_WorldStateData.GetSite(kPlaceSite);
  g_startupPlace.progressAfterBattle = site && (site->byte0 & 1);
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_BattleGlobals.gameMode, 0u);
  const S_PLACE_STATE& first = g_startupPlace.first;
  ASSERT_TRUE(first.seen) << "the story's field place";
  EXPECT_FALSE(first.flag) << "the start-up event's action 133 found no field point list";
  EXPECT_FALSE(first.progress);
  EXPECT_FALSE(first.shown);
  EXPECT_FALSE(first.collides);
  EXPECT_FALSE(g_startupPlace.progressAfterBattle);
}

// ---- the in-battle host's steps over the fixture battle ----------------------

// The camp's chosen battle music (the music page writes the chosen-music
// word and needs the track's heard flag; set here as the page sets them
// before the road starts): fixture track 1, a steady tone of pack 0.
constexpr u32 kChosenTrack = 1;
constexpr u32 kCutsceneFrame = 60;
constexpr u32 kCutsceneLength = 120;  // frames of the cutscene's header
constexpr u16 kCutsceneMarkers = 1;  // its markers on
// The running frame of 36 start is pressed on: past the camera motion's
// second and before the last 40 frames (the closing fade of the last 30
// frames would hold a skip's black until the header's end).
constexpr u32 kSkipAt = 70;
static_assert(kSkipAt + 40 < kCutsceneLength);
// The model set's view-block bit the cutscene forces on a filmed body.
constexpr u32 kBlockForcedDraw = 0x80000;
constexpr u32 kMovieGalleryEntry = fx::kFixtureSubtitledMovieGalleryIndex;  // movie 3, with subtitles

struct S_HOST_RUN {
  i32 requestedAtFirstFrame = -1;  // the music player's request on 17's first running frame
  i32 playingAtFirstFrame = -1;
  // The stage and kind 3's three bank slots at the first running frame.
  u32 stageAtFirstFrame = 0;
  u32 stageBanks[3] = {};
  i32 playingAfterCapture = -1;
  u32 captureFrom = 0;  // the running frame the capture started on
  f32 rms = 0.0f;  // of the mixed output over the capture's frames
  u32 captured = 0;
  std::vector<u32> switches;  // from 17's first frame on, repeats folded
  // The cutscene (state 36).
  u32 cutsceneFrames = 0;
  u32 aiUpdatesAtStart = 0, aiUpdatesAtEnd = 0;
  u32 musicFadesAtStart = 0, musicFadesAtEnd = 0;
  bool soundsHeld = true, cutsceneCamera = true, oneView = true;
  // Its header turns the markers on: the characters' bodies it films, both
  // view blocks forced drawn on every frame of 36 after its first; the
  // markers the HUD knows, sorted near to far from the cutscene's eye; no
  // body left forced once the battle is back.
  u32 forcedFrames = 0, bodiesSeen = 0, markersSeen = 0;
  bool allForced = true, markersSorted = true, forcedAfter = false;
  // An enemy officer made the battle map's sensing unit by the events'
  // officer flag action (action 4, flag 39: state bit 18) as the cutscene
  // is asked for: the bit it holds after; in the cutscene its character's
  // marker, listed, is the short one (the distance marker, not the plate);
  // back in the battle the map's markers draw its sensing circle, one
  // sprite in the sensing colour on the map's layer 5, centred on the
  // troop's map point.
  i32 sensingOfficer = -1;
  bool sensingBit = false, sensingListed = false, sensingShortMarker = false, sensingDrawn = false;
  // One circle for each troop of the officer's chain (its own first), each
  // on a troop's map point (within half a pixel).
  u32 sensingCircles = ~0u, sensingTroops = 0, circlesOnTroops = 0;
  // Start pressed on the cutscene's frame kSkipAt: the player skips (its
  // 10-frame fade-out) and the scene ends before its header's length.
  u8 skipKey = 0;
  bool skipped = false;
  u32 framesAfterSkip = 0;
  // The cutscene camera's motion on each frame of 36: its time after the
  // frame's step, camera A's eye, field of view and roll.
  bool cameraMotion = true;
  struct S_CAMERA_FRAME {
    f32 time;
    orgl::S_FLOAT_VECTOR4 eye;
    f32 fieldOfView, roll;
  };
  std::vector<S_CAMERA_FRAME> cameraFrames;
  // The player 36 plays is the battle world's own event scene player.
  bool worldsPlayer = true;
  std::vector<std::pair<const CCharacter*, orgl::S_FLOAT_VECTOR4>> aiPositions;
  u32 aiMoved = 0;
  bool soundsLetGoAfter = false, playerCameraAfter = false, mapResumedAfter = false;
  // The music after the cutscene: the track the scene interrupted, played
  // again at the fade-in, and the mix over kCaptureFrames from then.
  i32 playingAfterScene = -1;
  f32 rmsAfterScene = 0.0f;
  // The special post effect: the gokui blur each running frame from the
  // cutscene's return until the movie request, at the movie request's black,
  // and once the battle has run on after the movie.
  u32 techniqueAfterReturn = 0;
  std::vector<GokuiBlurState> blurAfterReturn;
  u32 gokuiAtBlack = 0;
  u32 techniqueAfterMovie = 0, gokuiAfterMovie = 0;
  // The gokui technique's passes at a frame of the hold: the setup's
  // container and shader table after the run, the scene's colour scale the
  // brightness pass read, and the adapted luminance's slot on that frame
  // and the next.
  u32 effectTechnique = 99;
  std::vector<f32> ccSc, ccOff, shaderCcSc, z2w, starMerge, starWeights;
  f32 colourScaleRed = 0.0f;
  u32 lumSlots[2] = {~0u, ~0u};
  u32 flareSampling = 0;  // the sampler key's addressing bits of the flare's texture
  // The movie request's troop release.
  u32 spawnedBefore = 0, keptBefore = 0, spawnedWhileWaiting = 0;
  bool tinyStep = false, waitedForMemory = false, moviePushed = false;
  // The movie's frames in 70: its subtitle track's entries, whether the
  // cue entry was spent (its text's first byte zeroed), the most vibration
  // frames pad 1's motors were given and their strengths; the track after
  // the movie.
  u32 movieFrames = 0, subtitleEntries = 0;
  bool cueSpent = false;
  u32 vibrationFrames[2] = {};
  f32 vibrationStrength[2] = {};
  bool trackAfterMovie = true;
};
S_HOST_RUN g_host;
// 0 music, 1 cutscene asked, 2 in 36, 3 back, 4 movie asked, 5 waited,
// 6 in 70, 7 back from the movie, 8 done
u32 g_hostStep = 0;
u32 g_lastHostState = 0;
u32 g_hostStepFrame = 0;  // the running frame the current step began on
// The running frames after the cutscene's return before the movie request:
// the blur's 0.5 s fade-in and some of its hold; and after the movie's
// return until the blur's fade-out has surely ended.
constexpr u32 kBlurFrames = 40, kAfterMovieFrames = 40;
// After the cutscene's return the fade-in (and the waiting track) starts on
// the seventh running update.
constexpr u32 kSceneMusicFrame = 10;

const GokuiBlurState* Gokui() {
  CPostEffectController* controller = CPostEffectController::Get();
  return controller ? controller->FindGokui(0) : nullptr;
}
u32 GokuiState() { return Gokui() ? Gokui()->state : 99u; }

u32 PostTechnique() { return GetPostEffectManager() ? GetPostEffectManager()->GetTechnique() : 99u; }

// Spawned troops on the field (the active ones: a troop whose last member
// fell has left it), and of them those the release keeps (a player's, kind
// 7, spawn groups, bit 18).
void CountSpawnedTroops(u32* spawned, u32* kept) {
  *spawned = *kept = 0;
  if (!g_pTroopTable) return;
  constexpr u64 kKept = eTF_PLAYER1 | eTF_PLAYER2 | eTF_KIND7 | eTF_SPAWN_GROUP | (u64{1} << 18);
  for (const CTroop* t = g_pTroopTable->m_activeHead; t; t = t->nextActive) {
    if (!t->IsSpawned()) continue;
    ++*spawned;
    *kept += t->Has(kKept) ? 1 : 0;
  }
}

// What the gokui technique's passes left in the selected setup: read while
// the blur holds, once a run of technique 4 lies behind the frame.
void NoteTheGokuiPasses() {
  namespace t = talv::testing;
  const PostEffectSetup* setup = t::SelectedPostEffectSetup();
  g_host.effectTechnique = setup && setup->effect ? setup->effect->GetCurrentTechnique() : 99u;
  g_host.ccSc = t::PostEffectContainerFloats("ccSc");
  g_host.ccOff = t::PostEffectContainerFloats("ccOff");
  g_host.shaderCcSc = t::PostEffectShaderFloats("ccSc");
  g_host.z2w = t::PostEffectContainerFloats("z2w");
  g_host.starMerge = t::PostEffectShaderFloats("g_fStarMergeWeight");
  g_host.starWeights = t::PostEffectShaderFloats("g_vStarWeight");
  if (CPostEffectController* controller = CPostEffectController::Get())
    g_host.colourScaleRed = controller->GetParams(0).colourScale.x;
  g_host.lumSlots[0] = t::PostEffectSlotSampler("texAdaptedLumCur");
  if (const orgl::CDX11Texture* flare = t::PostEffectListTexture("rtStar"))
    g_host.flareSampling = static_cast<u32>(flare->m_binding.samplerKey & 0xF);
}

// The cutscene's camera motion (motion 0 of the cutscene motion file): one
// second whose first half holds key A and second half key B, the eye and
// target offsets added to the request's, A's view direction the request's
// own (so the motion is not turned).
const fx::CutsceneCameraKey kCameraKeyA{{0.0f, 0.0f, 0.0f}, {2000.0f, -500.0f, 2000.0f}, 0.0f, 0.6f};
const fx::CutsceneCameraKey kCameraKeyB{{0.0f, 300.0f, 0.0f}, {2000.0f, -200.0f, 2000.0f}, 0.1f, 0.9f};
constexpr f32 kCameraMotionSeconds = 1.0f;

// A cutscene request as the battle events' action 59 makes it: eye and
// target, camera motion 0 (option 0 is the motion + 1), the length.
void RequestFixtureCutscene() {
  CBattleEvent event;
  SEventAction action;
  action.id = 59;
  const u16 params[10] = {1000, 600, 1000, 3000, 100, 3000, 1, kCutsceneLength, 0, kCutsceneMarkers};
  std::copy(std::begin(params), std::end(params), action.p);
  PerformEventAction(action, event, 4, 0, false);
}

// The first enemy officer in the field with its character: made the
// sensing unit through the events' officer flag action.
void MakeASensingUnit() {
  const CForce* own = g_pForceTable ? g_pForceTable->Get(0) : nullptr;
  if (!own || !own->leader || !g_pOfficerTable) return;
  for (u32 i = 0; i < g_pOfficerTable->GetCount(); ++i) {
    const COfficer* o = g_pOfficerTable->Get(i);
    const CTroop* t = o->firstTroop;
    if (!o->IsInUse() || o->side == own->leader->side || o->Has(eOS_DEFEATED) || !t || !t->IsSpawned() ||
        !t->firstCommand || !t->firstCommand->character)
      continue;
    CBattleEvent event;
    SEventAction action;
    action.id = 4;
    const u16 params[3] = {static_cast<u16>(i), 39, 1};
    std::copy(std::begin(params), std::end(params), action.p);
    PerformEventAction(action, event, 4, 0, false);
    g_host.sensingOfficer = static_cast<i32>(i);
    g_host.sensingBit = o->Has(eOS_SENSING);
    return;
  }
}

const CCharacter* SensingCharacter() {
  const COfficer* o = g_host.sensingOfficer >= 0 && g_pOfficerTable
                          ? g_pOfficerTable->Get(static_cast<u32>(g_host.sensingOfficer))
                          : nullptr;
  const CTroop* t = o ? o->firstTroop : nullptr;
  return t && t->firstCommand ? t->firstCommand->character : nullptr;
}

// The map's markers drawn once more: the sensing colour's sprites on layer 5
// and where the sensing officer's troops stand on the map.
void NoteTheSensingCircle() {
  CBattleSubHud* map = GetBattleSubHud();
  const COfficer* o = g_host.sensingOfficer >= 0 ? g_pOfficerTable->Get(static_cast<u32>(g_host.sensingOfficer)) : nullptr;
  if (!map || !o) return;
  std::vector<std::array<f32, 2>> circles, troops;
  map->DrawUnitMarkers();
  Draw2DVisitLayer(
      5,
      [](const CPrim2D& prim, void* context) {
        const auto* sprite = dynamic_cast<const CSprite2D*>(&prim);
        if (!sprite || sprite->colour != (184u | 184u << 8 | 50u << 16 | 175u << 24)) return;
        static_cast<std::vector<std::array<f32, 2>>*>(context)->push_back(
            {(sprite->rect[0] + sprite->rect[2]) / 2.0f, (sprite->rect[1] + sprite->rect[3]) / 2.0f});
      },
      &circles);
  for (const CTroop* t = o->firstTroop; t && troops.size() < 64; t = t->next) {
    f32 pos[2], p[2];
    TroopMapPosition(t, pos);
    map->ProjectToMap(pos[0], pos[1], p);
    troops.push_back({ScaleX(p[0]), ScaleY(p[1])});
  }
  g_host.sensingCircles = static_cast<u32>(circles.size());
  g_host.sensingTroops = static_cast<u32>(troops.size());
  g_host.circlesOnTroops = static_cast<u32>(std::count_if(circles.begin(), circles.end(), [&troops](const auto& c) {
    return std::any_of(troops.begin(), troops.end(), [&c](const auto& t) {
      return std::abs(c[0] - t[0]) <= 0.5f && std::abs(c[1] - t[1]) <= 0.5f;
    });
  }));
}

// The bodies the cutscene films and the markers its last 2-D pass sorted.
void NoteTheFilmedBodies(const CCutscenePlayer& player) {
  ++g_host.forcedFrames;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    const CCharaModelSet* body = c->GetModel();
    if (!body || (body->flags & kModelSetNoUpdate)) continue;
    ++g_host.bodiesSeen;
    g_host.allForced = g_host.allForced && (body->blocks[0].state & kBlockForcedDraw) &&
                       (body->blocks[1].state & kBlockForcedDraw);
  }
  if (const orgl::S_SORT_ARRAY* list = player.GetMarkerList()) {
    const CCharacter* sensing = SensingCharacter();
    for (u32 i = 0; sensing && i < list->count; ++i) {
      SCutsceneMarker marker;
      if (list->entries[i].pointer != sensing || !adapters::HudCutsceneMarkers()->Find(*sensing, &marker)) continue;
      g_host.sensingListed = true;
      g_host.sensingShortMarker = (marker.typeByte & (1u << 2)) != 0;  // the cutscene's short-marker bit
      // Drawn: its flag byte's bit 3, no no-draw unit flag, a unit kind it shows.
      g_host.sensingDrawn = g_host.sensingDrawn || ((marker.flagByte & 8u) && !(marker.unitFlags & (1u << 20)) &&
                                                    (marker.unitKind <= 3 || (marker.unitFlags & 0x4000u)));
    }
    g_host.markersSeen = std::max(g_host.markersSeen, list->count);
    for (u32 i = 1; i < list->count; ++i)
      g_host.markersSorted = g_host.markersSorted && list->entries[i - 1].key <= list->entries[i].key;
  }
}

bool AnyBodyForced() {
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext)
    if (const CCharaModelSet* body = c->GetModel())
      if ((body->blocks[0].state | body->blocks[1].state) & kBlockForcedDraw) return true;
  return false;
}

// Each frame of 70: the subtitle track the movie loaded and what its cue
// entry (the file's first) did to pad 1.
void NoteTheMovieSubtitles() {
  ++g_host.movieFrames;
  if (const CSubtitleTrack* track = FindSubtitleTrack(); track && track->IsLoaded()) {
    g_host.subtitleEntries = track->GetEntryCount();
    u32 first;
    std::memcpy(&first, track->data + 8, sizeof first);
    g_host.cueSpent = first + 8 < track->size && track->data[first + 8] == 0;
  }
  const PadInput& pad = g_PadInput[0];
  for (u32 m = 0; m < 2; ++m) {
    if (pad.vibrationFrames[m] <= g_host.vibrationFrames[m]) continue;
    g_host.vibrationFrames[m] = pad.vibrationFrames[m];
    g_host.vibrationStrength[m] = pad.vibrationStrength[m];
  }
}

void HostStepsFrame() {
  const u32 id = g_FlowStateManager.GetCurrentId();
  const bool loading = g_FlowStateManager.IsLoading();
  if (g_run.battleFrames > 0 && (g_host.switches.empty() || g_host.switches.back() != id)) g_host.switches.push_back(id);
  // The chosen music, set after the battle's set-up cleared the slots and
  // before the battle load selects it.
  if (id == kPreBattle && ChosenMusicWord() < 0) {
    ChosenMusicWord() = kChosenTrack;
    SetGameFlag(kChosenTrack, 1);
  }

  if (id == 36 && !loading) {
    // Read once no load runs: the battle load sets the AI root on the loader thread.
    const CAiSystem* ai = g_pBattleMain ? g_pBattleMain->m_aiRoot : nullptr;
    CCutscenePlayer* player = adapters::BattleCutsceneDriver()->GetPlayer();
    if (g_hostStep == 1) {
      g_hostStep = 2;
      g_host.aiUpdatesAtStart = ai ? ai->updates : 0;
      g_host.musicFadesAtStart = BattleSoundDirector().GetMusicFadeUpdates();
      for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext)
        if (!(c->m_kindFlags & kCharaKindPlayer)) g_host.aiPositions.emplace_back(c, c->m_position);
    }
    ++g_host.cutsceneFrames;
    if (player && g_host.cutsceneFrames > 1) NoteTheFilmedBodies(*player);
    if (g_host.skipKey) plat::test::KeyEvent(g_host.skipKey, false), g_host.skipKey = 0;
    if (g_host.cutsceneFrames == kSkipAt) {
      g_host.skipKey = talv::testing::KeyFor(kButtonStart);
      plat::test::KeyEvent(g_host.skipKey, true);
    }
    if (player && player->GetState() == CCutscenePlayer::kSkipping) g_host.skipped = true;
    if (g_host.skipped) ++g_host.framesAfterSkip;
    if (player) {
      const CCutsceneCameraTrack& track = player->GetTrack();
      g_host.cameraMotion = g_host.cameraMotion && track.motion != nullptr;
      g_host.cameraFrames.push_back({track.motionTime, track.cameraA.eye, track.cameraA.fieldOfView, track.cameraA.roll});
    }
    g_host.aiUpdatesAtEnd = ai ? ai->updates : 0;
    g_host.musicFadesAtEnd = BattleSoundDirector().GetMusicFadeUpdates();
    g_host.soundsHeld = g_host.soundsHeld && g_pSeManager && g_pSeManager->AreBattleSoundsHeld();
    g_host.worldsPlayer =
        g_host.worldsPlayer && player && g_pBattleWorld && player == g_pBattleWorld->GetEventScenePlayer();
    g_host.cutsceneCamera = g_host.cutsceneCamera && player && g_pCurrentBattleView == &player->GetView();
    g_host.oneView = g_host.oneView && adapters::PlayerCameraAspect(0) == 1.7777778f;
    // Player 1's force leader carries the special post-effect flag from the
    // cutscene's last update on (the level mode it stands for asks the blur
    // itself once the character steps).
    if (static_cast<CBattleCutsceneState*>(g_FlowStateManager.GetCurrentState())->IsFinished()) {
      CForce* force = g_pForceTable ? g_pForceTable->Get(0) : nullptr;
      if (force && force->character) force->character->m_stats.flags |= kCharaStatsLevelled;
    }
    for (const auto& [c, at] : g_host.aiPositions) {
      const f32 dx = c->m_position.x - at.x, dz = c->m_position.z - at.z;
      if (dx * dx + dz * dz > 1.0f) ++g_host.aiMoved;
    }
    g_host.aiPositions.erase(std::remove_if(g_host.aiPositions.begin(), g_host.aiPositions.end(),
                                            [](const auto& e) {
                                              const f32 dx = e.first->m_position.x - e.second.x;
                                              const f32 dz = e.first->m_position.z - e.second.z;
                                              return dx * dx + dz * dz > 1.0f;
                                            }),
                             g_host.aiPositions.end());
  }
  if (id == 70 && g_hostStep == 5) {
    g_host.moviePushed = true;
    g_hostStep = 6;
  }
  if (id == 70 && g_hostStep == 6) NoteTheMovieSubtitles();
  ScriptFrame();
  if (id != eSTATE_IN_BATTLE || loading) {
    g_lastHostState = id;
    return;
  }
  auto* state = static_cast<CInBattleState*>(g_FlowStateManager.GetCurrentState());
  const u32 frame = g_run.battleFrames;
  if (frame == 1) {
    g_host.requestedAtFirstFrame = g_pBgmPlayer ? g_pBgmPlayer->GetRequestedTrack() : -1;
    g_host.playingAtFirstFrame = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1;
    g_host.stageAtFirstFrame = g_BattleGlobals.stageId;
    for (u32 slot = 0; slot < 3; ++slot) g_host.stageBanks[slot] = g_pSeManager ? g_pSeManager->GetSlotBank(3, slot) : 0;
  }
  // The capture starts once the chosen track plays: its stream opens on the
  // file thread, which the frames do not pace.
  const i32 playing = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1;
  if (frame >= 1 && !g_host.captureFrom && playing == static_cast<i32>(kChosenTrack * 10)) {
    g_host.captureFrom = frame;
    StartMixCapture();
  } else if (g_host.captureFrom && frame == g_host.captureFrom + kCaptureFrames) {
    g_host.playingAfterCapture = playing;
    const S_MIX_CAPTURE mix = TakeMixCapture();
    g_host.captured = mix.samples;
    g_host.rms = mix.rms;
  } else if (frame >= kCutsceneFrame && g_host.captured && g_hostStep == 0) {
    MakeASensingUnit();
    RequestFixtureCutscene();
    g_hostStep = 1;
  }
  if (g_hostStep == 2 && g_lastHostState != eSTATE_IN_BATTLE) {
    // Back from the cutscene: its Resume restarted the special post effect.
    g_hostStep = 3;
    g_hostStepFrame = frame;
    g_host.techniqueAfterReturn = PostTechnique();
    g_host.soundsLetGoAfter = g_pSeManager && !g_pSeManager->AreBattleSoundsHeld();
    g_host.playerCameraAfter = g_pBattleMain && g_pCurrentBattleView == g_pBattleMain->m_views[0];
    g_host.mapResumedAfter = GetBattleSubHud() && !GetBattleSubHud()->IsSuspended();
    g_host.forcedAfter = AnyBodyForced();
    NoteTheSensingCircle();
    // The leader's level mode is over before the next scene: only the
    // scene's black ends the blur then.
    if (CForce* force = g_pForceTable ? g_pForceTable->Get(0) : nullptr; force && force->character)
      force->character->m_stats.flags &= ~kCharaStatsLevelled;
  }
  if (g_hostStep == 3) {
    if (const GokuiBlurState* gokui = Gokui()) g_host.blurAfterReturn.push_back(*gokui);
    if (frame == g_hostStepFrame + kBlurFrames - 1) NoteTheGokuiPasses();
    if (frame == g_hostStepFrame + kBlurFrames) g_host.lumSlots[1] = talv::testing::PostEffectSlotSampler("texAdaptedLumCur");
    if (frame == g_hostStepFrame + kSceneMusicFrame) {
      g_host.playingAfterScene = g_pBgmPlayer ? g_pBgmPlayer->GetPlayingTrack() : -1;
      StartMixCapture();
    } else if (frame == g_hostStepFrame + kSceneMusicFrame + kCaptureFrames) {
      g_host.rmsAfterScene = TakeMixCapture().rms;
    }
  }
  if (g_hostStep == 3 && frame == g_hostStepFrame + kBlurFrames) {
    // A movie request with little memory left and priority troops spawned.
    if (g_pTroopTable)
      for (CTroop* t = g_pTroopTable->m_activeHead; t; t = t->nextActive)
        if (t->IsSpawned()) t->flags |= eTF_PRIORITY;
    CountSpawnedTroops(&g_host.spawnedBefore, &g_host.keptBefore);
    test::ReportMainHeapLargestFree(1u << 20);
    SetBattleRequestId(kMovieGalleryEntry);
    g_hostStep = 4;
  } else if (g_hostStep == 4 && state->IsTinyStep()) {
    // The scene request's black: the special post effect fades out; the
    // movie waits on the tiny step while the troops go.
    g_host.gokuiAtBlack = GokuiState();
    g_host.tinyStep = true;
    u32 kept = 0;
    CountSpawnedTroops(&g_host.spawnedWhileWaiting, &kept);
    g_host.waitedForMemory = g_FlowStateManager.GetRequestKind() == eFLOW_NONE;
    test::ReportMainHeapLargestFree(~u64{0});
    g_hostStep = 5;
  } else if (g_hostStep == 6) {
    g_hostStep = 7;
    g_hostStepFrame = frame;
    g_host.trackAfterMovie = FindSubtitleTrack() != nullptr;
  } else if (g_hostStep == 7 && frame == g_hostStepFrame + kAfterMovieFrames) {
    g_host.techniqueAfterMovie = PostTechnique();
    g_host.gokuiAfterMovie = GokuiState();
    g_hostStep = 8;
  }
  g_lastHostState = id;
}

// The host's steps over the fixture battle on the program's road: the
// chosen music plays from the first running frame and is heard in the
// mix; a cutscene request (the events' action 59) fades out and pushes 47,
// which goes on to 36 with its markers on: the world it films keeps moving
// under its AI with the battle's sounds held, in one view, through the
// cutscene's camera, its bodies forced drawn, with the music fade stepped
// each frame, until start skips it; back in 17 the battle's camera, map and
// sounds are back, the interrupted track plays again and is heard, and the
// player's leader with the special post-effect flag starts the gokui blur,
// which fades in over the running frames; the next scene request (a movie)
// fades it out at its black and, with the main heap's largest block
// reported below 64 MB, waits on the tiny step while the priority troops
// are despawned, then pushes 70, which plays the subtitled movie with its
// subtitle file (the file's cue shakes pad 1); after the movie the blur's
// fade-out ends.
TEST_F(GameBattle, TheHostsStepsRunOverTheFixtureBattle) {
  g_host = {};
  g_hostStep = 0;
  g_lastHostState = 0;
  g_hostStepFrame = 0;
  ChosenMusicWord() = -1;
  damage_ = [](const std::string& folder) {
    return fx::ReplaceLinkDataFile(folder, CSceneMotionBank::kCutsceneFile,
                                   fx::WriteCutsceneMotionFile({fx::A1gCameraMotion(kCameraKeyA, kCameraKeyB,
                                                                                    kCameraMotionSeconds)}));
  };
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, HostStepsFrame, false, 400);
  damage_ = nullptr;
  test::ReportMainHeapLargestFree(~u64{0});
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();

  // The battle load loaded the stage's three banks into kind 3 by the bank table.
  {
    const u32 stage = g_host.stageAtFirstFrame;
    ASSERT_LT(stage, 60u) << "the fixture stage takes its third bank at 170 + stage";
    EXPECT_EQ(g_host.stageBanks[0], 20 + stage);
    EXPECT_EQ(g_host.stageBanks[1], 95 + stage);
    EXPECT_EQ(g_host.stageBanks[2], 170 + stage);
  }

  // Music at Enter: the selected slot played (its key is track x 10).
  EXPECT_EQ(g_host.requestedAtFirstFrame, static_cast<i32>(kChosenTrack * 10));
  EXPECT_EQ(g_host.playingAfterCapture, static_cast<i32>(kChosenTrack * 10));
  ASSERT_GT(g_host.captured, 0u) << "the program's mix was captured";
  EXPECT_GT(g_host.rms, 0.01f) << "the chosen track is heard in the mix";

  // The cutscene: 47 goes on to 36, which pops back to 17; then the movie.
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 47, 36, 70, 6})) << run.err;
  EXPECT_EQ(g_host.switches, (std::vector<u32>{17, 47, 36, 17, 70, 17, 15, 6}));
  EXPECT_GE(g_host.cutsceneFrames, kCutsceneLength / 2);
  // Start skipped it: the skip's fade-out, then the battle, before the
  // header's length ran out.
  EXPECT_TRUE(g_host.skipped) << "start did not skip the cutscene";
  EXPECT_LT(g_host.cutsceneFrames, kCutsceneLength);
  EXPECT_GE(g_host.framesAfterSkip, static_cast<u32>(CCutscenePlayer::kSkipFadeFrames));
  EXPECT_EQ(g_host.aiUpdatesAtEnd - g_host.aiUpdatesAtStart, g_host.cutsceneFrames - 1)
      << "the AI root stepped on every running frame of 36";
  EXPECT_GT(g_host.aiMoved, 0u) << "an AI-driven character moved while the cutscene filmed";
  EXPECT_TRUE(g_host.soundsHeld) << "the battle's sounds were held for the scene";
  // The markers' header: every filmed body drawn forced through the scene,
  // the markers sorted near to far, the force gone after it.
  EXPECT_GT(g_host.bodiesSeen, g_host.forcedFrames) << "the scene filmed no bodies";
  EXPECT_TRUE(g_host.allForced);
  EXPECT_GT(g_host.markersSeen, 0u) << "the HUD's markers were not collected";
  ASSERT_GE(g_host.sensingOfficer, 0) << "no enemy officer stood in the field";
  EXPECT_TRUE(g_host.sensingBit) << "the officer flag action set state bit 18";
  EXPECT_TRUE(g_host.sensingListed) << "the sensing unit's character was filmed";
  EXPECT_TRUE(g_host.sensingShortMarker) << "the sensing unit shows the distance marker";
  EXPECT_TRUE(g_host.sensingDrawn) << "its marker is one the cutscene draws";
  EXPECT_GT(g_host.sensingTroops, 0u);
  EXPECT_EQ(g_host.sensingCircles, g_host.sensingTroops) << "a sensing circle for each of its troops";
  EXPECT_EQ(g_host.circlesOnTroops, g_host.sensingCircles) << "each on a troop's map point";
  EXPECT_TRUE(g_host.markersSorted);
  EXPECT_FALSE(g_host.forcedAfter);
  EXPECT_TRUE(g_host.cutsceneCamera) << "the world looked through the cutscene's camera";
  // Through the camera motion: key A's field of view and roll at the
  // request's eye for the first half second, key B's, the eye 300 higher,
  // after it.
  EXPECT_TRUE(g_host.cameraMotion) << "the cutscene's camera played no motion";
  u32 halves[2] = {};
  for (const S_HOST_RUN::S_CAMERA_FRAME& f : g_host.cameraFrames) {
    // The camera was set from the time before the frame's step (none
    // before the first update).
    if (f.time <= 0.0f) continue;
    const f32 sampled = f.time - 1.0f / 60.0f;
    if (std::fabs(sampled - 0.5f * kCameraMotionSeconds) < 0.02f) continue;
    const bool second = sampled > 0.5f * kCameraMotionSeconds;
    const fx::CutsceneCameraKey& key = second ? kCameraKeyB : kCameraKeyA;
    ++halves[second ? 1 : 0];
    EXPECT_FLOAT_EQ(f.fieldOfView, key.fieldOfView) << f.time;
    EXPECT_FLOAT_EQ(f.roll, key.roll) << f.time;
    EXPECT_NEAR(f.eye.x, 1000.0f + key.eye[0], 0.01f) << f.time;
    EXPECT_NEAR(f.eye.y, 600.0f + key.eye[1], 0.01f) << f.time;
    EXPECT_NEAR(f.eye.z, 1000.0f + key.eye[2], 0.01f) << f.time;
  }
  EXPECT_GT(halves[0], 10u);
  EXPECT_GT(halves[1], 10u);
  EXPECT_TRUE(g_host.worldsPlayer) << "the cutscene played on the battle world's own player";
  EXPECT_EQ(g_pBattleWorld, nullptr);
  EXPECT_EQ(adapters::BattleCutsceneDriver()->GetPlayer(), nullptr) << "the player went with the world";
  EXPECT_TRUE(g_host.oneView);
  EXPECT_EQ(g_host.musicFadesAtEnd - g_host.musicFadesAtStart, g_host.cutsceneFrames - 1)
      << "the music fade was stepped on every running frame of 36";
  EXPECT_TRUE(g_host.soundsLetGoAfter);
  EXPECT_TRUE(g_host.playerCameraAfter) << "player 1's view is the battle's current view again";
  EXPECT_TRUE(g_host.mapResumedAfter);

  // The music after the scene: the interrupted track again, and heard.
  EXPECT_EQ(g_host.playingAfterScene, static_cast<i32>(kChosenTrack * 10));
  EXPECT_GT(g_host.rmsAfterScene, 0.01f) << "the chosen track is heard after the cutscene";

  // The special post effect: the gokui blur fades in over the running
  // frames after the return, each frame's real time (0.5 s), to its hold at
  // full blur; the next scene's black fades it out, which ends once the
  // battle runs on after the movie, the technique back to 2.
  EXPECT_EQ(g_host.techniqueAfterReturn, 4u);
  const std::vector<GokuiBlurState>& blur = g_host.blurAfterReturn;
  ASSERT_EQ(blur.size(), kBlurFrames + 1);
  EXPECT_EQ(blur.front().state, GokuiBlurState::kFadeIn) << "the gokui blur fades in";
  EXPECT_LT(blur.front().blurScale, 1.0f);
  u32 fadeFrames = 0;
  bool steady = true;
  for (size_t i = 1; i < blur.size() && blur[i].state == GokuiBlurState::kFadeIn; ++i, ++fadeFrames)
    steady = steady && std::fabs(blur[i].time - blur[i - 1].time - 1.0f / 60.0f) < 1e-4f &&
             blur[i].blurScale > blur[i - 1].blurScale && blur[i].saturation < blur[i - 1].saturation;
  EXPECT_TRUE(steady) << "each running frame moves the fade by its time: more blur, less colour";
  EXPECT_GE(fadeFrames, 28u);
  EXPECT_LE(fadeFrames, 30u);
  EXPECT_EQ(blur.back().state, GokuiBlurState::kHold);
  EXPECT_FLOAT_EQ(blur.back().blurScale, 8.0f);
  EXPECT_EQ(g_host.gokuiAtBlack, GokuiBlurState::kFadeOut) << "and fades out at the next scene's black";
  EXPECT_EQ(g_hostStep, 8u);
  EXPECT_EQ(g_host.gokuiAfterMovie, GokuiBlurState::kOff) << "the fade-out ended";
  EXPECT_EQ(g_host.techniqueAfterMovie, 2u);

  // The movie (gallery entry 6, movie 3, subtitled) played for its second
  // with its subtitle file loaded: both entries; the cue entry, spent on
  // the first frame of the movie's picture, shook pad 1 for the frames up
  // to its end (0.5 s at 60 frames: at most 30), motor 0 at full and motor
  // 1 at a quarter; the track went with the movie.
  EXPECT_GT(g_host.movieFrames, 30u) << "the movie did not play";
  EXPECT_EQ(g_host.subtitleEntries, 2u);
  EXPECT_TRUE(g_host.cueSpent);
  for (u32 m = 0; m < 2; ++m) {
    EXPECT_GT(g_host.vibrationFrames[m], 0u) << m;
    EXPECT_LE(g_host.vibrationFrames[m], static_cast<u32>(fx::kFixtureSubtitleCueEnd * 60.0f)) << m;
  }
  EXPECT_EQ(g_host.vibrationStrength[0], 1.0f);
  EXPECT_EQ(g_host.vibrationStrength[1], 0.25f);
  EXPECT_FALSE(g_host.trackAfterMovie);

  // What the blur's technique drew besides the picture (the setup's last
  // pass copies the picture unchanged): brightness and contrast from the
  // file's brightness 0.25 and contrast 0.5 in red over the scene's colour
  // scale, its scales in the shader's table for the next pass; the colour
  // correction's depth constants from near 1 and far 101; the star's four
  // lines after the anamorphic streak, the last pass's first sample mixed a
  // third towards its chroma; the lens flare over the star's target; and
  // the adapted luminance's two slots swapped by every run.
  EXPECT_EQ(g_host.effectTechnique, 4u);
  EXPECT_EQ(g_host.ccSc, (std::vector<f32>{2, 1, 1}));
  ASSERT_EQ(g_host.ccOff.size(), 3u);
  EXPECT_FLOAT_EQ(g_host.ccOff[0], 0.5f - g_host.colourScaleRed);
  EXPECT_EQ(g_host.ccOff[1], 0.0f);
  EXPECT_EQ(g_host.shaderCcSc, g_host.ccSc) << "the brightness pass's scales reached the shader table";
  ASSERT_EQ(g_host.z2w.size(), 4u);
  EXPECT_FLOAT_EQ(g_host.z2w[0], 101.0f);
  EXPECT_FLOAT_EQ(g_host.z2w[1], 1.01f);
  EXPECT_FLOAT_EQ(g_host.z2w[2], -100.0f);
  EXPECT_EQ(g_host.starMerge, (std::vector<f32>{1.0f / fx::kPfxSetupStarLines}));
  ASSERT_EQ(g_host.starWeights.size(), 32u);
  EXPECT_FLOAT_EQ(g_host.starWeights[0], (0.5f * ((2.0f / 3.0f) * 0.5f + 0.63f / 3.0f) + 0.315f) * 1.5f);
  EXPECT_EQ(g_host.starWeights[3], 0.0f);
  EXPECT_NE(g_host.lumSlots[0], ~0u);
  EXPECT_NE(g_host.lumSlots[1], ~0u);
  EXPECT_NE(g_host.lumSlots[0], g_host.lumSlots[1]) << "the adapted luminance's slots change places each run";
  EXPECT_EQ(g_host.flareSampling, 0xFu) << "the lens flare drew the star's target with border addressing";

  // The troop release.
  EXPECT_TRUE(g_host.tinyStep);
  EXPECT_TRUE(g_host.waitedForMemory);
  EXPECT_GT(g_host.spawnedBefore, g_host.keptBefore) << "priority troops to release";
  EXPECT_EQ(g_host.spawnedWhileWaiting, g_host.keptBefore) << "the releasable troops were despawned";
  EXPECT_TRUE(g_host.moviePushed);
  ChosenMusicWord() = -1;
}


// ---- the battle's start over variants of the fixture stage ---------------------

// Player 1's character stands at (1000, 1000) (the story battle's player
// entry), its allied officer at (1200, 1200), in cell (2, 2) of the stage's
// 500-unit cells.
constexpr f32 kPlayerStart[2] = {1000.0f, 1000.0f};
constexpr f32 kAllyStart[2] = {1200.0f, 1200.0f};
constexpr u32 kAllyPerson = 1;
constexpr u32 kMenuOpenFrame = 30;  // the field menu's opening is over
constexpr u64 kSkipStartEvent = u64{1} << 43;  // the sequence flag: no start event for the story events

struct S_START_CASE {
  const char* name;
  f32 partOffset;  // the start part's distance from the player's start, toward +z
  std::vector<std::pair<u32, u32>> blockedCells;
  bool skipStartEvent;  // sequence flag bit 43 set before the battle
  f32 escortAt[2];      // where the escort stands after Enter
};

// What the battle's first running frame saw, right after Enter.
struct S_START_RUN {
  bool partnerSet = false;
  orgl::S_FLOAT_VECTOR4 escortBefore{}, escortAfter{};
  orgl::S_FLOAT_VECTOR4 player{}, cameraTarget{}, cameraEye{};
  f32 cameraYaw = 0.0f, facingYaw = 0.0f;
  SCameraAngles widePreset{}, cameraGoal{};
  f32 distanceValue = 0.0f;
  bool fieldMenuOpening = false;  // on the first frame
  bool fieldMenuOpen = false;     // on kMenuOpenFrame
  u32 startEvents = 0;  // event 1 with an empty record in the scenario events' queue
  bool skipFlagLeft = true;
  bool seen = false;
  // The chapter time byte the clock started from, as the sequence's record
  // keeps it (a stale value put there before the load), and the chapter's.
  i32 storedTimeByte = -1;
  u32 chapterTimeByte = 0;
  u32 playerKind = 0, escortKind = 0;  // kind flags on the last battle frame
};
S_START_RUN g_start;
constexpr u8 kStaleTimeByte = 99;
const S_START_CASE* g_startCase = nullptr;
const CCharacter* g_escort = nullptr;

// The story battle's allied officer (not a player's) and its character.
COfficer* AllyOfficer() {
  if (!g_pOfficerTable) return nullptr;
  for (u32 i = 0; i < kOfficerCount; ++i) {
    COfficer* o = g_pOfficerTable->Get(i);
    if (!o->IsInUse() || o->forceIndex != kOfficerForceNone || !o->firstTroop || !o->firstTroop->firstCommand)
      continue;
    const CCharacter* c = o->firstTroop->firstCommand->character;
    if (c && std::fabs(c->m_position.x - kAllyStart[0]) < 1.0f && std::fabs(c->m_position.z - kAllyStart[1]) < 1.0f)
      return o;
  }
  return nullptr;
}

// The folder's battle stage replaced by a variant of the fixture stage.
bool ReplaceFixtureStage(const std::string& folder, const fx::FixtureBattleStageOptions& options) {
  return fx::ReplaceLinkDataFile(folder, GetStageFileId(fx::kFixtureBattleStage, 0),
                                 fx::WriteStageFile(fx::BuildFixtureBattleStageObjects(options)));
}

void StartFrame() {
  const u32 id = g_FlowStateManager.GetCurrentId();
  const bool loading = g_FlowStateManager.IsLoading();
  // Before the story dispatch prepares the battle: every sequence record
  // holds a stale time byte.
  if (id == kStoryDispatch)
    for (S_WORLD_RECORD& record : g_WorldStateData.m_records) record.battleTimeByte = kStaleTimeByte;
  // The loader thread fills the officer table: read it only once the load is done.
  if ((id == 15 || id == 16) && !loading && g_run.battleFrames == 0) {
    // The ally is the sequence's partner, the battle's escort (the fixture's
    // person index table gives every record person 0: the ally gets one of
    // its own); its place right before Enter.
    if (COfficer* ally = AllyOfficer()) {
      ally->person = kAllyPerson;
      g_SequenceState.initWords[0] = kAllyPerson;
      g_escort = ally->firstTroop->firstCommand->character;
      g_start.escortBefore = g_escort->m_position;
      g_start.partnerSet = true;
    }
    if (g_startCase->skipStartEvent) g_SequenceState.flags |= kSkipStartEvent;
    // As a talk with a partner leaves it.
    if (g_pGameResourceManager) g_pGameResourceManager->distanceValue = 10.0f;
  }
  ScriptFrame();
  if (id != eSTATE_IN_BATTLE || loading) return;
  // The kind flags of the last battle frame (a character's model is ready
  // some frames in: until then it is parked, no one's).
  if (const CForce* f = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr; f && f->character) {
    g_start.playerKind = f->character->m_kindFlags;
  }
  if (g_escort) g_start.escortKind = g_escort->m_kindFlags;
  if (g_run.battleFrames == kMenuOpenFrame) {
    const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
    g_start.fieldMenuOpen = menu && menu->IsOpen();
  }
  if (g_run.battleFrames != 1) return;
  g_start.seen = true;
  if (g_escort) g_start.escortAfter = g_escort->m_position;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  if (const CCharacter* player = force ? force->character : nullptr) {
    g_start.player = player->m_position;
    g_start.facingYaw = std::atan2(player->m_facing.x, player->m_facing.z);
  }
  if (const SPlayerRecord* record = g_pPlayerDataManager ? g_pPlayerDataManager->GetPlayerRecord(0) : nullptr) {
    const CGameCamera& camera = record->followCamera;
    g_start.cameraTarget = camera.GetSavedTarget();
    g_start.cameraEye = camera.GetSavedEye();
    g_start.cameraYaw = camera.GetCurrent().yaw;
    g_start.widePreset = camera.GetPreset(0);
    g_start.cameraGoal = camera.GetTargetAngles();
  }
  g_start.distanceValue = g_pGameResourceManager ? g_pGameResourceManager->distanceValue : 0.0f;
  const CFieldMenu* menu = g_pBattleMain ? g_pBattleMain->m_fieldMenu : nullptr;
  g_start.fieldMenuOpening = menu && (menu->IsOpening() || menu->IsOpen());
  g_start.skipFlagLeft = (g_SequenceState.flags & kSkipStartEvent) != 0;
  if (const i32 n = GetCurrentSequenceRecord(); n >= 0 && static_cast<u32>(n) < CWorldStateData::kRecordCount)
    g_start.storedTimeByte = g_WorldStateData.m_records[n].battleTimeByte;
  g_start.chapterTimeByte = g_ProgressData.GetChapterByte(0);
  if (CScenarioEventSystem* events = GetScenarioEventSystem(); events && events->GetQueue()) {
    SEventQueueEntry entry;
    for (u32 n = 0; events->GetQueue()->GetEntry(n, &entry); ++n)
      if (entry.kind == 1 && entry.handler && entry.handler->GetId(entry.argument) == kBattleMessageIdBase)
        ++g_start.startEvents;
  }
}

// The story battle on variants of the fixture stage: a kind-13 start part
// 1,000 units from player 1, who stands at its marker point after Enter with
// the camera put behind it at once, or 100 units off, reached without
// re-aiming; either way the follow camera's wide preset and the resource
// manager's distance value of 30. The sequence's partner, the allied officer,
// is the escort: it starts on a blocked cell and stands after Enter at the
// first free walkable cell centre in the search's order, or keeps its place
// when every centre is blocked. The field menu is open after Enter, and the
// scenario event system got event 1 once, none when sequence flag bit 43 was
// set, which Enter clears.
TEST_F(GameBattle, TheStoryBattleStartsAtItsStartPartWithItsEscortOnFreeGround) {
  std::vector<std::pair<u32, u32>> everyCentre;
  for (u32 x = 0; x <= 4; ++x)
    for (u32 z = 0; z <= 4; ++z) everyCentre.emplace_back(x, z);
  const S_START_CASE cases[] = {
      {"a far part, the escort's cell and the next blocked", 1000.0f, {{2, 2}, {2, 1}}, false, {1250.0f, 1750.0f}},
      {"a near part, every centre blocked", 100.0f, everyCentre, true, {kAllyStart[0], kAllyStart[1]}},
  };
  for (const S_START_CASE& c : cases) {
    SCOPED_TRACE(c.name);
    g_start = {};
    g_startCase = &c;
    g_escort = nullptr;
    const f32 part[2] = {kPlayerStart[0], kPlayerStart[1] + c.partOffset};
    fx::FixtureBattleStageOptions options;
    options.startParts = {{part[0], part[1]}};
    options.blockedCells = c.blockedCells;
    damage_ = [options](const std::string& folder) { return ReplaceFixtureStage(folder, options); };
    S_RUN run;
    const S_BATTLE_RUN battle = RunBattle(&run, StartFrame, false, kRoadFrames, true);
    damage_ = nullptr;
    EXPECT_EQ(run.status, eEXIT_OK) << run.err;
    EXPECT_EQ(battle.switches, (std::vector<u32>{54, 53, 14, 33, 15, 16, 17, 6})) << run.err;
    ASSERT_TRUE(g_start.seen);
    EXPECT_EQ(g_BattleGlobals.gameMode, 0u);
    // The clock was set from the chapter's time byte, which the sequence's
    // record now keeps for a resume.
    EXPECT_EQ(g_start.storedTimeByte, static_cast<i32>(g_start.chapterTimeByte));

    // Player 1's character is its player's and controlled by it; the escort is neither.
    EXPECT_EQ(g_start.playerKind & (kCharaKindPlayer | kCharaKindControlled), kCharaKindPlayer | kCharaKindControlled);
    EXPECT_EQ(g_start.escortKind & (kCharaKindPlayer | kCharaKindControlled), 0u);

    // The camera start.
    EXPECT_NEAR(g_start.player.x, part[0], 0.01f);
    EXPECT_NEAR(g_start.player.z, part[1], 0.01f);
    const f32 tx = g_start.cameraTarget.x - g_start.player.x, tz = g_start.cameraTarget.z - g_start.player.z;
    const f32 targetOff = std::sqrt(tx * tx + tz * tz);
    if (c.partOffset > 225.0f) {
      // Put behind the character at once: looking at it (its look offsets
      // apart), along its facing.
      EXPECT_LT(targetOff, 25.0f);
      const f32 ex = g_start.player.x - g_start.cameraEye.x, ez = g_start.player.z - g_start.cameraEye.z;
      const f32 reach = std::sqrt(ex * ex + ez * ez);
      EXPECT_GT(reach, 100.0f);
      EXPECT_GT((ex * std::sin(g_start.facingYaw) + ez * std::cos(g_start.facingYaw)) / reach, 0.999f)
          << "the eye stands behind the character";
      EXPECT_NEAR(g_start.cameraYaw, g_start.facingYaw, 1e-4f);
    } else {
      EXPECT_NEAR(targetOff, c.partOffset, 1.0f) << "the camera still looks where the character started";
    }
    const SCameraAngles& wide = g_start.widePreset;
    EXPECT_EQ(std::tie(wide.distance, wide.fieldOfView, wide.pitch, wide.offsetX, wide.offsetY, wide.offsetZ),
              std::make_tuple(450.0f, 0.7330383f, 0.12217305f, 0.0f, 30.0f, 0.0f))
        << "the wide preset's six follow values";
    EXPECT_EQ(g_start.cameraGoal.distance, 450.0f) << "the follow camera heads for the wide preset";
    EXPECT_EQ(g_start.distanceValue, CGameResourceManager::kDefaultDistanceValue);

    // The escort.
    ASSERT_TRUE(g_start.partnerSet);
    EXPECT_NEAR(g_start.escortBefore.x, kAllyStart[0], 0.01f);
    EXPECT_NEAR(g_start.escortBefore.z, kAllyStart[1], 0.01f);
    EXPECT_NEAR(g_start.escortAfter.x, c.escortAt[0], 0.01f);
    EXPECT_NEAR(g_start.escortAfter.z, c.escortAt[1], 0.01f);

    // The field menu and the story events' start event.
    EXPECT_TRUE(g_start.fieldMenuOpening) << "Enter opened the field menu";
    EXPECT_TRUE(g_start.fieldMenuOpen);
    EXPECT_EQ(g_start.startEvents, c.skipStartEvent ? 0u : 1u);
    EXPECT_FALSE(g_start.skipFlagLeft) << "Enter clears sequence flag bit 43";
  }
}

// The ground cells under the story battle's characters: player 1 and the
// allied officer start on cell (2, 2), whose first layer is blocked. The
// view pass's cell tests mark every character standing on it with the
// first test's bit and the cell's code, and no character elsewhere.
constexpr u32 kGroundCellFrame = 10;  // the characters have been in play for some frames
struct S_GROUND_CELL_RUN {
  bool seen = false;
  orgl::S_FLOAT_VECTOR4 player{};
  u32 playerFlags = 0;
  u8 playerCell = 0;
  u32 onBlocked = 0, elsewhere = 0, wrong = 0;
};
S_GROUND_CELL_RUN g_groundCells;

void GroundCellFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  if (g_run.battleFrames != kGroundCellFrame) return;
  const CForce* force = g_pForceTable ? g_pForceTable->playerForces[0] : nullptr;
  const CCharacter* player = force ? force->character : nullptr;
  if (!player) return;
  g_groundCells.seen = true;
  g_groundCells.player = player->m_position;
  g_groundCells.playerFlags = player->m_frame.groundFlags;
  g_groundCells.playerCell = player->m_frame.groundCell;
  constexpr u32 kCellBits = SCharaFrameState::kGroundCellFirst | SCharaFrameState::kGroundCellSecond;
  for (const CCharacter* c = ActiveHead(); c; c = c->m_poolNext) {
    if (!(c->m_stateA & kCharaStateAActive)) continue;
    const bool blocked = std::floor(c->m_position.x / fx::kFixtureStageCellSize) == 2.0f &&
                         std::floor(c->m_position.z / fx::kFixtureStageCellSize) == 2.0f;
    ++(blocked ? g_groundCells.onBlocked : g_groundCells.elsewhere);
    const u32 expected = blocked ? SCharaFrameState::kGroundCellFirst : 0u;
    if ((c->m_frame.groundFlags & kCellBits) != expected) ++g_groundCells.wrong;
  }
}

// Then, on the same stage, a wall of solid wall cells stands between the
// allied officer and the point an order sends it to, in the same route cell:
// its way is blocked, and the cell's path of two nodes west of the wall
// (after the centre node) takes it round the wall's west end; it walks there
// without ever standing in the wall.
constexpr u32 kRouteOrderFrame = 20, kRouteFrames = 300;
constexpr f32 kRouteGoal[2] = {2200.0f, 2900.0f};
// Cells x 3-4 of row 4: x 1,500-2,500, z 2,000-2,500.
constexpr f32 kWallMinX = 1500.0f, kWallZ[2] = {2000.0f, 2500.0f};
constexpr f32 kPathStart[2] = {600.0f, 1800.0f}, kPathEnd[2] = {600.0f, 2800.0f};
// Once there, an order sends it on to a point two route cells east
// (kFarGoal), beyond a second wall (cells x 6, rows 6-7) across the straight
// way: a far route over the cells' centre nodes, from its own cell's node
// toward the next cell's, walked east.
constexpr u32 kFurtherOrderDelay = 20;
constexpr f32 kFarGoal[2] = {12000.0f, 4000.0f};
struct S_ROUTE_LEG {
  u32 orderFrame = 0, plannedFrame = 0;
  RouteState route{};
  f32 xAtOrder = 0.0f, xAfter = 0.0f;
};
struct S_ROUTE_RUN {
  S_ROUTE_LEG far;
  bool ordered = false;
  orgl::S_FLOAT_VECTOR4 from{};
  u32 plannedFrame = 0;  // the first frame the ally's command walked a route
  RouteState route{};
  bool wayFreeAtOrder = true;
  u32 framesInWall = 0;
  u32 framesBesideWall = 0;  // in the wall's z band, west of it
  orgl::S_FLOAT_VECTOR4 last{};
  u32 arrivedFrame = 0;
};
S_ROUTE_RUN g_route;
COfficer* g_routeAlly = nullptr;

void RouteAroundWallFrame() {
  GroundCellFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  if (g_run.battleFrames == kRouteOrderFrame) {
    g_routeAlly = AllyOfficer();
    if (!g_routeAlly) return;
    g_route.ordered = true;
    g_route.from = g_routeAlly->firstTroop->firstCommand->character->m_position;
    const orgl::S_FLOAT_VECTOR4 goal{kRouteGoal[0], g_route.from.y, kRouteGoal[1], 1.0f};
    g_route.wayFreeAtOrder = adapters::IsStageWayFree(g_route.from, goal, 50.0f);
    // As a story event's move order: mode 2, then the point.
    SetOfficerMoveMode(g_routeAlly, 2);
    SetOfficerPosition(g_routeAlly, kRouteGoal[0], kRouteGoal[1]);
    return;
  }
  if (!g_route.ordered || g_run.battleFrames < kRouteOrderFrame) return;
  const CAiCommand* command = g_routeAlly->firstTroop ? g_routeAlly->firstTroop->firstCommand : nullptr;
  if (!command || !command->character) return;
  const orgl::S_FLOAT_VECTOR4 p = command->character->m_position;
  g_route.last = p;
  if (!g_route.plannedFrame && (command->flags & ai_bits::kRouteActive)) {
    g_route.plannedFrame = g_run.battleFrames;
    g_route.route = command->work.route;
  }
  if (p.z > kWallZ[0] && p.z < kWallZ[1]) ++(p.x > kWallMinX ? g_route.framesInWall : g_route.framesBesideWall);
  if (!g_route.arrivedFrame && std::hypot(p.x - kRouteGoal[0], p.z - kRouteGoal[1]) <= 300.0f)
    g_route.arrivedFrame = g_run.battleFrames;
  if (!g_route.arrivedFrame) return;
  const auto leg = [&](S_ROUTE_LEG* l, const f32 (&goal)[2], u32 at) {
    if (g_run.battleFrames == at) {
      l->orderFrame = at;
      l->xAtOrder = p.x;
      SetOfficerMoveMode(g_routeAlly, 2);
      SetOfficerPosition(g_routeAlly, goal[0], goal[1]);
      return;
    }
    if (!l->orderFrame || g_run.battleFrames < at || g_run.battleFrames > at + kFurtherOrderDelay) return;
    l->xAfter = p.x;
    const RouteState& r = command->work.route;
    if (!l->plannedFrame && (command->flags & ai_bits::kRouteActive) && r.final[0] == goal[0] && r.final[1] == goal[1]) {
      l->plannedFrame = g_run.battleFrames;
      l->route = r;
    }
  };
  leg(&g_route.far, kFarGoal, g_route.arrivedFrame + kFurtherOrderDelay);
}

TEST_F(GameBattle, TheViewPassMarksTheBlockedCellUnderStoryCharacters) {
  g_groundCells = {};
  g_route = {};
  g_routeAlly = nullptr;
  fx::FixtureBattleStageOptions options;
  options.blockedCells = {{2, 2}};
  options.routeNodes = true;
  options.firstCellPath = {{static_cast<i16>(kPathStart[0] / 100.0f), static_cast<i16>(kPathStart[1] / 100.0f)},
                           {static_cast<i16>(kPathEnd[0] / 100.0f), static_cast<i16>(kPathEnd[1] / 100.0f)}};
  options.wallCells = {{3, 4}, {4, 4}, {6, 6}, {6, 7}};
  damage_ = [options](const std::string& folder) { return ReplaceFixtureStage(folder, options); };
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, RouteAroundWallFrame, false, kRouteFrames, true);
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_TRUE(g_groundCells.seen);
  EXPECT_NEAR(g_groundCells.player.x, kPlayerStart[0], 0.01f);
  EXPECT_NEAR(g_groundCells.player.z, kPlayerStart[1], 0.01f);
  EXPECT_EQ(g_groundCells.playerFlags & SCharaFrameState::kGroundCellFirst, SCharaFrameState::kGroundCellFirst);
  EXPECT_EQ(g_groundCells.playerCell, 1u) << "the cell's first layer code";
  EXPECT_GE(g_groundCells.onBlocked, 2u) << "the player and the ally";
  EXPECT_GT(g_groundCells.elsewhere, 0u);
  EXPECT_EQ(g_groundCells.wrong, 0u);

  // The route around the wall.
  ASSERT_TRUE(g_route.ordered);
  EXPECT_NEAR(g_route.from.x, kAllyStart[0], 1.0f);
  EXPECT_NEAR(g_route.from.z, kAllyStart[1], 1.0f);
  EXPECT_FALSE(g_route.wayFreeAtOrder) << "the wall stands across the straight way";
  ASSERT_GT(g_route.plannedFrame, 0u) << "the ally never planned a route";
  // Start and goal share route cell (0, 0): a local route on the path's
  // link (node 1's first) from its start to its end, then the goal. The
  // path's end is in straight reach of the ally: on the route's first frame
  // it already walks to the end, the goal next.
  const u32 link = RouteNodeCode(0, 0, 1, 0);
  EXPECT_EQ(g_route.route.currentNode, link);
  EXPECT_EQ(g_route.route.goalNode, link);
  EXPECT_EQ(g_route.route.step, 3u) << "the final point next";
  EXPECT_EQ(g_route.route.target[0], kPathEnd[0]);
  EXPECT_EQ(g_route.route.target[1], kPathEnd[1]);
  EXPECT_EQ(g_route.route.final[0], kRouteGoal[0]);
  EXPECT_EQ(g_route.route.final[1], kRouteGoal[1]);
  EXPECT_EQ(g_route.framesInWall, 0u) << "the ally stood in the wall";
  EXPECT_GT(g_route.framesBesideWall, 0u) << "the ally never went round the wall's end";
  EXPECT_GT(g_route.arrivedFrame, g_route.plannedFrame) << "the ally stopped at " << g_route.last.x << ", "
                                                        << g_route.last.z;
  // The far order: a route for the goal's cell over the next cell's centre
  // node (node 0 of route cell (1, 0)), walked toward at once.
  const S_ROUTE_LEG& far = g_route.far;
  ASSERT_GT(far.orderFrame, g_route.arrivedFrame);
  ASSERT_GT(far.plannedFrame, 0u) << "the ally never planned the far route";
  EXPECT_LE(far.plannedFrame, far.orderFrame + 2);
  EXPECT_EQ(far.route.goalCell, RouteCellCode(2, 0));
  EXPECT_EQ(far.route.currentNode, RouteNodeCode(1, 0, 0, 0));
  EXPECT_EQ(far.route.goalNode, RouteNodeCode(1, 0, 0, 0));
  EXPECT_EQ(far.route.step, 2u) << "the near leg in the next cell";
  EXPECT_EQ(far.route.target[0], 7500.0f);
  EXPECT_EQ(far.route.target[1], 2500.0f);
  EXPECT_EQ(far.route.final[0], kFarGoal[0]);
  EXPECT_EQ(far.route.final[1], kFarGoal[1]);
  EXPECT_GT(far.xAfter, far.xAtOrder + 100.0f) << "the ally never walked east";
  (void)battle;
}

// ---- the stage's turret and presence spot ---------------------------------

// The fixture battle on a variant of its stage with a turret (kind 18)
// kTurretAt behind the enemies' start, its muzzle toward player 1's, and a
// presence spot (kind 10) at player 1's start. The turret's update
// bit is off until the stage's start timeline switches its group on; then
// its one muzzle fires the turret shot after 2 s and every 2.2 s on, from
// the muzzle along its direction, for side 0: the shot flies straight on
// and hits the enemy in its way, who loses life to it, and none of player
// 1's side. While player 1 stands within 100 units of the spot the
// stage's player-area word is 1 (near a presence spot); once moved away,
// 0 again; inside the box of a presence area (kind 11) where it is put
// later, 2, and 0 once it walks out. A strike trap (kind 5) adds its ground rectangle to the
// stage's object rectangles as it is placed; of two progress objects (kind
// 16) the one of parameter 0 shows and collides, the one of parameter 1 is
// hidden (every scenario flag reads clear); a sequence object (kind 15) of
// parameter 0 shows outside a sequence; an area object (kind 9) is an
// 800-unit square, updated and never drawn. Once the shots are fired
// player 1 is put kWalkFrom west of a box object (kind 8) whose part walls
// off the sweeps: the stage's segment query finds no way across it but one
// beside it, and player 1, walking along +x, climbs a slope box on the
// way (the ground following the slope), steps down off its high end and
// stops at the wall box's face; put west of a second slope whose low side
// is higher than its sweep there, it stops at that side as at a wall, and
// put west of a flat box of the slopes' flags taller than its sweep, at
// that box's face.
// A bombardment (kind 6) of the stage info tables' record 0, in the
// turret's group (switched on with it), launches half
// a second in and every 3 s on; each launch aims at once at player 1,
// standing in the record's target cell, and 1.5 s later drops its shot
// straight down from 5000 above open ground in that 5000-unit cell; each
// launch plays its cue (stage effect 0, the falling drops) at its muzzle
// facing along the muzzle, each aim its warning cue on the ground under the
// drop. A
// hit trigger (kind 3) of the HUD-counted class shows while it waits; an
// approach object (kind 14) without anchors has its approach point where
// it stands and shows always; a barricade (kind 17) of breakable parts
// stands intact and keeps updating, its passage shut. At kCellBreakSeconds
// the battle's timed event (action 110) sets off the stage objects of
// route cell (1, 0): the trigger is counted by the HUD (its record's
// bit), hides and breaks at once and drops its collision half a second
// later; the barricade's parts break, its part's break entry of the hit
// table plays the spark on it, and on its next update its passage opens
// and it stops updating.
// The stage's start fires the state entries of a fifth timeline (the
// variant's info tables name it): stage flag word 2 set, one stage spot
// added, the approach object's group's box taken as area slot 0.
constexpr f32 kTurretAt[2] = {1560.0f, 2600.0f};
constexpr f32 kBombardmentAt[2] = {3500.0f, 3500.0f}, kApproachAt[2] = {1000.0f, 3500.0f}, kApproachHalfWidth = 100.0f;
constexpr f32 kTriggerAt[2] = {6500.0f, 1000.0f}, kBarricadeAt[2] = {5500.0f, 1000.0f};
constexpr u16 kCellBreakTimer = 3, kCellBreakSeconds = 2;
// Three plain objects move by the object data's placement motions: one
// travels along +z at kTravelSpeed for kTravelPeriod and starts again, one
// turns about y at kTurnSpeed, one swings kSwingAmplitude either way about
// a pivot kSwingHeight above its origin, once every kSwingPeriod.
constexpr f32 kMoverAt[3][2] = {{4000.0f, 4000.0f}, {4300.0f, 4000.0f}, {4600.0f, 4000.0f}};
constexpr f32 kTravelSpeed = 100.0f, kTravelPeriod = 2.0f, kTurnSpeed = 90.0f, kTurnPeriod = 4.0f;
constexpr f32 kSwingAmplitude = 20.0f, kSwingHeight = 200.0f, kSwingPeriod = 2.0f;
constexpr u32 kBeforeCellBreak = 100, kAfterCellBreak = 200;
constexpr f32 kSpotAt[2] = {1500.0f, 1500.0f};  // player 1's start
constexpr f32 kTrapAt[2] = {3000.0f, 500.0f}, kTrapHalfWidth = 50.0f;
constexpr f32 kWallBoxAt[2] = {2500.0f, 1500.0f}, kWalkFrom[2] = {2100.0f, 1500.0f};
// On the way to the wall box a slope rising along +x (shape code 2), whose
// ground height the walk climbs and leaves at its top.
constexpr fx::FixtureSlopeBox kSlope{
    .x = 2190.0f, .z = 1500.0f, .halfLength = 60.0f, .halfWidth = 100.0f, .height = 25.0f, .code = 2};
// Once at the wall box player 1 walks again along +x from kSideWalkFrom into
// the low side of a slope rising along +z (code 1), where it is higher than
// the walk's sweep.
constexpr fx::FixtureSlopeBox kSideSlope{
    .x = 2400.0f, .z = 2300.0f, .halfLength = 60.0f, .halfWidth = 110.0f, .height = 100.0f, .code = 1};
constexpr f32 kSideWalkFrom[2] = {2100.0f, 2400.0f};
constexpr u32 kSideWalkFrame = 270;
// Then from kStepWalkFrom into a flat box of the slopes' flags (code 4),
// taller than the move's sweep stands over the ground.
constexpr fx::FixtureSlopeBox kStepBox{
    .x = 2300.0f, .z = 3000.0f, .halfLength = 60.0f, .halfWidth = 60.0f, .height = 80.0f, .code = 4};
constexpr f32 kStepWalkFrom[2] = {2100.0f, 3000.0f};
constexpr u32 kStepWalkFrame = 290;
constexpr f32 kTurretFrames = 330;  // two shots
constexpr u32 kSpotCheckFrom = 10, kSpotLeaveFrame = 200;
struct S_TURRET_SHOT {
  const CProjectile* p;
  u32 serial, frame;
  orgl::S_FLOAT_VECTOR4 first, last, direction;
};
struct S_TURRET_RUN {
  bool found = false, updating = false;
  u32 kind = 0;
  std::vector<S_TURRET_SHOT> shots;
  orgl::S_FLOAT_VECTOR4 muzzle{}, muzzleDirection{};
  u32 framesNearSpot = 0, framesAwayFromSpot = 0, wrongArea = 0;
  u32 areaAfterLeave = 99;
  u32 rects = 0;
  f32 rectMin[2][2] = {}, rectMax[2][2] = {};
  u32 progressFlags[2] = {};
  u32 progressSeen = 0;
  u32 sequenceFlags = 0, areaFlags = 0;
  orgl::S_FLOAT_VECTOR4 areaHalfExtent{};
  u32 framesInArea = 0;
  bool wayAcrossFree = true, wayBesideFree = false;
  f32 walkMaxX = 0.0f, bodyRadius = 0.0f;
  orgl::S_FLOAT_VECTOR4 walkEnd{};
  // Player 1 on the walk, frame by frame: (x, ground height, height).
  std::vector<std::array<f32, 3>> walk;
  f32 sideWalkMaxX = 0.0f, stepWalkMaxX = 0.0f;
  orgl::S_FLOAT_VECTOR4 sideWalkEnd{}, stepWalkEnd{};
  // The bombardment's drops and player 1 on their frames.
  std::vector<S_TURRET_SHOT> drops;
  std::vector<orgl::S_FLOAT_VECTOR4> playerAtDrop;
  std::vector<f32> groundAtDrop;  // the stage's terrain under each
  // The approach object on the first frame; the trigger's and barricade's
  // state before and after the cell's objects were set off.
  u32 approachKind = 0, approachFlags = 0, approachRecord = 0;
  // The stage after its start timelines: the flag word, the spots, the
  // area slots.
  u32 flagWord = 0, spots = 0;
  orgl::S_FLOAT_VECTOR4 spot{}, spotVector{};
  i32 slotCount = -1, slotFlag = -1;
  f32 slotA[2] = {}, slotB[2] = {};
  u16 slotId = 0xFFFF;
  orgl::S_FLOAT_VECTOR4 approachPoint{}, approachPosition{};
  struct S_CELL_OBJECTS {
    bool seen = false;
    u32 triggerFlags = 0, triggered = 0, triggerValue = 0, barricadeFlags = 0, passageOpen = 9;
    bool barricadeBroken = false;
    u32 hudSetOff = 0;
    u64 hudBits = 0;
  } cell[2];
  u32 triggerRecord = 0;
  u32 triggerHiddenFrame = 0, triggerCollisionGoneFrame = 0;
  // The frame the barricade was first seen broken, and then the spark
  // instance nearest to its place.
  u32 barricadeBrokenFrame = 0;
  f32 breakSparkDistance = 1e30f;
  // Each instance of the falling drops (the bombardment's cues, and the
  // stage's placed drops): its world matrix when last seen.
  std::vector<std::pair<const EffectInstance*, orgl::S_FLOAT_MATRIX44>> cues;
  // The movers' world matrices, frame by frame.
  std::vector<orgl::S_FLOAT_MATRIX44> movers[3];
};
S_TURRET_RUN g_turret;

void NoteMovers(const CStageObjectSet* set) {
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    const auto* o = dynamic_cast<const CStagePlacedObject*>(set->GetObject(i));
    if (!o || !o->Record() || o->ClassKind() != 0) continue;
    for (u32 k = 0; k < 3; ++k)
      if (o->m_baseTransform.position[0] == kMoverAt[k][0] && o->m_baseTransform.position[2] == kMoverAt[k][1])
        g_turret.movers[k].push_back(o->Record()->world);
  }
}

void NoteCellObjects(const CStageObjectSet* set, S_TURRET_RUN::S_CELL_OBJECTS* out) {
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    const CStageObject* o = set->GetObject(i);
    if (!o || !o->Record() || !o->m_class) continue;
    if (const auto* t = dynamic_cast<const CStageHitTrigger*>(o)) {
      out->seen = true;
      out->triggerFlags = o->Record()->stateFlags;
      out->triggered = t->m_triggered;
      out->triggerValue = t->m_triggerValue;
      g_turret.triggerRecord = o->m_recordIndex;
    }
    if (const auto* b = dynamic_cast<const CStageBarricade*>(o)) {
      out->barricadeFlags = o->Record()->stateFlags;
      out->passageOpen = b->m_passageOpen;
      out->barricadeBroken = AreStageObjectPartsInState(o, 1);
    }
  }
  if (g_pBattleEventHudState) {
    const SBattleEventHudData& d = g_pBattleEventHudState->Data();
    out->hudSetOff = d.stageObjectsSetOff;
    out->hudBits = d.stageObjectBits[0];
  }
}

void NoteCues() {
  CEffectManager* m = CEffectManager::Get();
  const CEffectController* c = m ? m->Controller() : nullptr;
  if (!c) return;
  m->WaitForWorkerIdle();
  for (u32 n = 0; n < kEffectInstanceCount; ++n) {
    const EffectInstance* e = c->GetSlot(n);
    if (!e || !e->inUse || !e->record || e->record->effectNumber != fx::kFixtureFallingDropEffect) continue;
    auto known = std::find_if(g_turret.cues.begin(), g_turret.cues.end(), [e](const auto& k) { return k.first == e; });
    if (known == g_turret.cues.end())
      g_turret.cues.emplace_back(e, e->world);
    else
      known->second = e->world;  // placed after it was made
  }
}

void FollowTrigger(const CStageObjectSet* set, u32 frame) {
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    const CStageObject* o = set->GetObject(i);
    if (dynamic_cast<const CStageBarricade*>(o) && !g_turret.barricadeBrokenFrame && AreStageObjectPartsInState(o, 1)) {
      g_turret.barricadeBrokenFrame = frame;
      CEffectManager* m = CEffectManager::Get();
      const CEffectController* c = m ? m->Controller() : nullptr;
      if (m) m->WaitForWorkerIdle();
      for (u32 n = 0; c && n < kEffectInstanceCount; ++n) {
        const EffectInstance* e = c->GetSlot(n);
        if (!e || !e->inUse || !e->record || e->record->effectNumber != fx::kFixtureSparkEffect) continue;
        const f32 dx = e->world.m[3][0] - kBarricadeAt[0], dy = e->world.m[3][1] - fx::kFixtureGroundHeight,
                  dz = e->world.m[3][2] - kBarricadeAt[1];
        g_turret.breakSparkDistance = std::min(g_turret.breakSparkDistance, std::sqrt(dx * dx + dy * dy + dz * dz));
      }
    }
    if (!dynamic_cast<const CStageHitTrigger*>(o) || !o->Record()) continue;
    const u32 flags = o->Record()->stateFlags;
    if (!(flags & kStageStateVisible) && !g_turret.triggerHiddenFrame) g_turret.triggerHiddenFrame = frame;
    if (!(flags & kStageStateCollision) && !g_turret.triggerCollisionGoneFrame)
      g_turret.triggerCollisionGoneFrame = frame;
  }
}

void TurretFrame() {
  ScriptFrame();
  if (g_FlowStateManager.GetCurrentId() != eSTATE_IN_BATTLE || g_FlowStateManager.IsLoading()) return;
  const CStage* stage = g_pBattleMain ? g_pBattleMain->m_stage : nullptr;
  if (!stage || !g_pStageObjectSet || !g_pBattleWorld) return;
  if (g_run.battleFrames == 1) {
    g_turret.flagWord = stage->m_flagWords[fx::kFixtureTimelineFlagWord];
    g_turret.spots = stage->CountSpots();
    stage->GetSpot(0, &g_turret.spot, &g_turret.spotVector);
    g_turret.slotCount = stage->GetSlotCount();
    g_turret.slotFlag = stage->GetSlotFlag(0);
    stage->GetEntryPoints(0, g_turret.slotA, g_turret.slotB);
    g_turret.slotId = stage->m_slotIds[0];
    g_turret.rects = stage->GetObjectRectCount();
    for (u32 r = 0; r < 2; ++r) (void)stage->GetObjectRect(r, g_turret.rectMin[r], g_turret.rectMax[r]);
    for (u32 i = 0; i < g_pStageObjectSet->GetObjectCount(); ++i) {
      const CStageObject* o = g_pStageObjectSet->GetObject(i);
      if (!o || !o->Record() || !o->m_class) continue;
      if (o->ClassKind() == 15) g_turret.sequenceFlags = o->Record()->stateFlags;
      if (o->ClassKind() == 9) {
        g_turret.areaFlags = o->Record()->stateFlags;
        g_turret.areaHalfExtent = o->Record()->halfExtent;
      }
      if (const auto* a = AsStageApproachObject(const_cast<CStageObject*>(o))) {
        g_turret.approachKind = o->ClassKind();
        g_turret.approachFlags = o->Record()->stateFlags;
        g_turret.approachPoint = a->m_points[0];
        g_turret.approachPosition = *o->GetPosition();
        g_turret.approachRecord = o->m_recordIndex;
      }
      if (o->ClassKind() != 16) continue;
      ++g_turret.progressSeen;
      g_turret.progressFlags[o->m_class->parameter ? 1 : 0] = o->Record()->stateFlags;
    }
  }
  for (u32 i = 0; i < g_pStageObjectSet->GetObjectCount() && !g_turret.found; ++i) {
    const CStageObject* o = g_pStageObjectSet->GetObject(i);
    if (!o || o->m_groupId != fx::kFixtureTurretGroup || !o->Record()) continue;
    g_turret.found = true;
    g_turret.kind = o->ClassKind();
    g_turret.updating = (o->Record()->stateFlags & kStageStateUpdate) != 0;
    if (!GetStageMuzzle(o, 0, &g_turret.muzzle, &g_turret.muzzleDirection)) g_turret.muzzle.w = 0.0f;
  }
  // The world character's list holds the world's shots.
  const CCharacter* world = g_pBattleWorld->GetWorldCharacter();
  CCharacter* player = g_pBattleWorld->m_playerCharacters[0];
  for (const CProjectile* p = world ? world->m_projectiles.first : nullptr; p; p = p->listNext) {
    if (!p->shot) continue;
    const bool drop = p->shot->shotId == fx::kFixtureDropShot;
    if (!drop && p->shot->shotId != fx::kFixtureTurretShot) continue;
    std::vector<S_TURRET_SHOT>& shots = drop ? g_turret.drops : g_turret.shots;
    auto known = std::find_if(shots.begin(), shots.end(),
                              [p](const S_TURRET_SHOT& s) { return s.p == p && s.serial == p->attackSerial; });
    if (known == shots.end()) {
      shots.push_back({p, p->attackSerial, g_run.battleFrames, p->GetPosition(), p->GetPosition(), p->direction});
      if (drop && player) g_turret.playerAtDrop.push_back(player->m_position);
      if (drop) g_turret.groundAtDrop.push_back(stage->GetTerrainHeight(p->GetPosition().x, p->GetPosition().z));
      continue;
    }
    known->last = p->GetPosition();
  }
  if (g_run.battleFrames == 1) NoteCellObjects(g_pStageObjectSet, &g_turret.cell[0]);
  if (g_run.battleFrames == kBeforeCellBreak) NoteCellObjects(g_pStageObjectSet, &g_turret.cell[0]);
  if (g_run.battleFrames == kAfterCellBreak) NoteCellObjects(g_pStageObjectSet, &g_turret.cell[1]);
  FollowTrigger(g_pStageObjectSet, g_run.battleFrames);
  if (g_run.battleFrames <= kTurretFrames) NoteCues();
  if (g_run.battleFrames <= kTurretFrames) NoteMovers(g_pStageObjectSet);  // then the battle closes
  if (!player) return;
  // The stage's frame runs before the characters move: the word follows
  // where player 1 stood at the end of the frame before (once placed).
  static bool nearBefore = false, inAreaBefore = false;
  if (g_run.battleFrames > kSpotCheckFrom) {
    ++(nearBefore ? g_turret.framesNearSpot : g_turret.framesAwayFromSpot);
    g_turret.framesInArea += inAreaBefore ? 1 : 0;
    if (stage->m_playerArea != (nearBefore ? 1u : inAreaBefore ? 2u : 0u)) ++g_turret.wrongArea;
  }
  if (g_run.battleFrames > kSpotLeaveFrame + 1) g_turret.areaAfterLeave = stage->m_playerArea;
  if (g_run.battleFrames == kSpotLeaveFrame) {
    player->m_position.x = player->m_groundPosition.x = kWalkFrom[0];
    player->m_position.z = player->m_groundPosition.z = kWalkFrom[1];
    player->m_facing = {1.0f, 0.0f, 0.0f, 0.0f};
    const orgl::S_FLOAT_VECTOR4 from{kWalkFrom[0], player->m_position.y + 50.0f, kWalkFrom[1], 1.0f};
    const orgl::S_FLOAT_VECTOR4 across{kWallBoxAt[0] + 400.0f, from.y, kWalkFrom[1], 1.0f};
    const orgl::S_FLOAT_VECTOR4 beside{kWallBoxAt[0] + 400.0f, from.y, kWalkFrom[1] + 400.0f, 1.0f};
    g_turret.wayAcrossFree = adapters::IsStageWayFree(from, across, 30.0f);
    g_turret.wayBesideFree = adapters::IsStageWayFree(from, beside, 30.0f);
  }
  if (g_run.battleFrames > kSpotLeaveFrame) {
    // Player 1 walks along +x into the wall box, attacking no more.
    PadInput& pad = g_PadInput[0];
    pad.noDevice = 0;
    pad.pressed = pad.held = 0;
    pad.stick[kStickLeftY] = pad.rawStick[kStickLeftY] = 1.0f;
    g_turret.bodyRadius = player->m_bodyRadius;
    if (g_run.battleFrames == kSideWalkFrame) {
      player->m_position.x = player->m_groundPosition.x = player->m_previousPosition.x = kSideWalkFrom[0];
      player->m_position.z = player->m_groundPosition.z = player->m_previousPosition.z = kSideWalkFrom[1];
    }
    if (g_run.battleFrames == kStepWalkFrame) {
      player->m_position.x = player->m_groundPosition.x = player->m_previousPosition.x = kStepWalkFrom[0];
      player->m_position.z = player->m_groundPosition.z = player->m_previousPosition.z = kStepWalkFrom[1];
    }
    if (g_run.battleFrames > kStepWalkFrame) {
      g_turret.stepWalkMaxX = std::max(g_turret.stepWalkMaxX, player->m_position.x);
      g_turret.stepWalkEnd = player->m_position;
    } else if (g_run.battleFrames > kSideWalkFrame && g_run.battleFrames < kStepWalkFrame) {
      g_turret.sideWalkMaxX = std::max(g_turret.sideWalkMaxX, player->m_position.x);
      g_turret.sideWalkEnd = player->m_position;
    } else if (g_run.battleFrames < kSideWalkFrame) {
      g_turret.walkMaxX = std::max(g_turret.walkMaxX, player->m_position.x);
      g_turret.walk.push_back({player->m_position.x, player->m_groundPosition.y, player->m_position.y});
      g_turret.walkEnd = player->m_position;
    }
  }
  nearBefore = std::fabs(player->m_position.x - kSpotAt[0]) <= 100.0f &&
               std::fabs(player->m_position.z - kSpotAt[1]) <= 100.0f;
  inAreaBefore = std::fabs(player->m_position.x - kWalkFrom[0]) < fx::kFixtureCrateHalfWidth + 0.1f &&
                 std::fabs(player->m_position.z - kWalkFrom[1]) < fx::kFixtureCrateHalfWidth + 0.1f;
}

TEST_F(GameBattle, TheStageObjectKindsShootMarkAndShowOnTheFixtureStage) {
  g_turret = {};
  g_turretHits.clear();
  fx::FixtureBattleStageOptions options;
  options.turrets = {{.x = kTurretAt[0], .z = kTurretAt[1], .direction = {0.0f, 0.0f, -1.0f}}};
  options.wallBoxes = {{kWallBoxAt[0], kWallBoxAt[1]}};
  options.slopeBoxes = {kSlope, kSideSlope, kStepBox};
  options.kindObjects = {{.classIndex = fx::kFixturePresenceSpotClass, .x = kSpotAt[0], .z = kSpotAt[1]},
                         {.classIndex = fx::kFixtureStrikeTrapClass, .x = kTrapAt[0], .z = kTrapAt[1],
                          .halfWidth = kTrapHalfWidth, .height = 100.0f},
                         {.classIndex = fx::kFixtureProgressShownClass, .x = kTrapAt[0] + 400.0f, .z = kTrapAt[1]},
                         {.classIndex = fx::kFixtureProgressHiddenClass, .x = kTrapAt[0] + 800.0f, .z = kTrapAt[1]},
                         {.classIndex = fx::kFixtureSequenceClass, .x = kTrapAt[0] + 1200.0f, .z = kTrapAt[1]},
                         {.classIndex = fx::kFixtureAreaClass, .x = kTrapAt[0] + 1600.0f, .z = kTrapAt[1]},
                         {.classIndex = fx::kFixturePresenceAreaClass, .x = kWalkFrom[0], .z = kWalkFrom[1],
                          .crateResource = true},
                         {.classIndex = fx::kFixtureBombardmentClass, .x = kBombardmentAt[0], .z = kBombardmentAt[1],
                          .switchGroup = fx::kFixtureTurretGroup, .muzzle = true},
                         {.classIndex = fx::kFixtureApproachClass, .x = kApproachAt[0], .z = kApproachAt[1],
                          .halfWidth = kApproachHalfWidth, .height = 100.0f, .switchGroup = fx::kFixtureTimelineGroup},
                         {.classIndex = fx::kFixtureHitTriggerClass, .x = kTriggerAt[0], .z = kTriggerAt[1],
                          .halfWidth = 50.0f, .height = 100.0f, .crateResource = true, .breakMode = 1},
                         {.classIndex = fx::kFixtureBarricadeClass, .x = kBarricadeAt[0], .z = kBarricadeAt[1],
                          .crateResource = true, .breakMode = 1, .breakEffect = fx::kFixtureBreakSparkEntry},
                         {.classIndex = 0, .x = kMoverAt[0][0], .z = kMoverAt[0][1], .motion = 0},
                         {.classIndex = 0, .x = kMoverAt[1][0], .z = kMoverAt[1][1], .motion = 1},
                         {.classIndex = 0, .x = kMoverAt[2][0], .z = kMoverAt[2][1], .motion = 2}};
  options.motions.resize(3);
  options.motions[0].period = kTravelPeriod;
  options.motions[0].velocity[2] = kTravelSpeed;
  options.motions[1].period = kTurnPeriod;
  options.motions[1].angularSpeed[1] = kTurnSpeed;
  options.motions[2].period = kSwingPeriod;
  options.motions[2].swingHeight = kSwingHeight;
  options.motions[2].swingAmplitude = kSwingAmplitude;
  // A start-up event turns the night ambush off (battle flag 18, whose
  // notice would hold the events) and starts a timer; once it has run out
  // an immediate event sets off the objects of route cell (1, 0).
  fx::FixtureEventFileExtras events;
  {
    constexpr u8 kStartUp = 1u << 0, kImmediate = 1u << 1;
    constexpr u16 kTimerStart = 0, kGreater = 0, kTimeLeft = 1, kNoAmbushFlag = 18;
    events.events = {{.kind = 0,
                      .flags = kStartUp,
                      .conditions = {},
                      .actions = {{.id = 13, .p = {kNoAmbushFlag, 1}},
                                  {.id = 0, .p = {kCellBreakTimer, kTimerStart, kCellBreakSeconds}}}},
                     {.kind = 2,
                      .flags = kImmediate,
                      .conditions = {{.id = 23, .p = {kCellBreakTimer, 0, kGreater, kTimeLeft}}},
                      .actions = {{.id = 110, .p = {1, 0}}}}};
  }
  damage_ = [options, events](const std::string& folder) {
    return ReplaceFixtureStage(folder, options) &&
           fx::ReplaceLinkDataFile(folder, fx::kFixtureBattleEventFile, fx::FixtureBattleEventFile(events)) &&
           fx::ReplaceLinkDataFile(folder, kStageInfoTablesFileId, fx::BuildFixtureStageInfoTablesFile(fx::kFixtureBattleStage, true));
  };
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, TurretFrame, false, static_cast<u32>(kTurretFrames));
  damage_ = nullptr;
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  ASSERT_GE(battle.battleFrames, static_cast<u32>(kTurretFrames));
  ASSERT_TRUE(g_turret.found) << "no object of the turret group";
  EXPECT_EQ(g_turret.kind, 18u);
  EXPECT_TRUE(g_turret.updating) << "the start timeline left the turret off";
  ASSERT_EQ(g_turret.muzzle.w, 1.0f);
  EXPECT_NEAR(g_turret.muzzle.x, kTurretAt[0], 0.01f);
  EXPECT_NEAR(g_turret.muzzle.y, fx::kFixtureGroundHeight + fx::kFixtureMuzzleHeight, 0.01f);
  EXPECT_NEAR(g_turret.muzzle.z, kTurretAt[1], 0.01f);
  // Two shots 2.2 s apart, the first 2 s in, each from the muzzle along its
  // direction at the shot's speed.
  ASSERT_EQ(g_turret.shots.size(), 2u);
  EXPECT_NEAR(static_cast<f32>(g_turret.shots[1].frame - g_turret.shots[0].frame), 2.2f * 60.0f, 2.0f);
  EXPECT_NEAR(static_cast<f32>(g_turret.shots[0].frame), 2.0f * 60.0f, 3.0f);
  for (const S_TURRET_SHOT& s : g_turret.shots) {
    EXPECT_LT(std::hypot(s.first.x - g_turret.muzzle.x, s.first.z - g_turret.muzzle.z), 2.0f * fx::kFixtureTurretShotSpeed);
    EXPECT_NEAR(s.direction.x, 0.0f, 1e-3f);
    EXPECT_NEAR(s.direction.z, -1.0f, 1e-3f);
    EXPECT_NEAR(s.last.x, s.first.x, 0.5f) << "the shot turned";
    EXPECT_LT(s.last.z, s.first.z - 10.0f * fx::kFixtureTurretShotSpeed) << "the shot stood";
  }
  // The hits: the enemy in the line of fire lost life; player 1's side took
  // none.
  ASSERT_FALSE(g_turretHits.empty()) << "the turret's shots hit nobody";
  for (const S_TURRET_HIT& h : g_turretHits) {
    EXPECT_NE(h.victimForce, h.shotForce) << "the shot hit its own side";
    EXPECT_LT(h.lifeAfter, h.lifeBefore) << "the hit took no life";
  }
  // The presence spot.
  EXPECT_GT(g_turret.framesNearSpot, 0u);
  EXPECT_GT(g_turret.framesAwayFromSpot, 0u);
  EXPECT_GT(g_turret.framesInArea, 0u);
  EXPECT_EQ(g_turret.wrongArea, 0u) << "the player-area word missed the spot";
  EXPECT_EQ(g_turret.areaAfterLeave, 0u);
  // The strike trap's rectangle, the progress objects' presence.
  // The load places the objects twice (after the build, and once the
  // models are in): the trap holds one rectangle and is counted once.
  EXPECT_EQ(g_turret.rects, 1u);
  EXPECT_EQ(g_turret.rectMin[0][0], kTrapAt[0] - kTrapHalfWidth);
  EXPECT_EQ(g_turret.rectMin[0][1], kTrapAt[1] - kTrapHalfWidth);
  EXPECT_EQ(g_turret.rectMax[0][0], kTrapAt[0] + kTrapHalfWidth);
  EXPECT_EQ(g_turret.rectMax[0][1], kTrapAt[1] + kTrapHalfWidth);
  EXPECT_EQ(g_turret.rectMin[1][0], 0.0f) << "a second rectangle was registered";
  EXPECT_EQ(g_turret.rectMin[1][1], 0.0f) << "a second rectangle was registered";
  // The wall box: no way across it, one beside it; player 1 walked up to
  // its face and no further.
  EXPECT_FALSE(g_turret.wayAcrossFree);
  EXPECT_TRUE(g_turret.wayBesideFree);
  // The move's sweep keeps its radius (the body's and the lift) off the face.
  const f32 face = kWallBoxAt[0] - fx::kFixtureCrateHalfWidth - StageMoveRadius(g_turret.bodyRadius);
  ASSERT_GT(g_turret.bodyRadius, 0.0f);
  EXPECT_LE(g_turret.walkMaxX, face + 0.5f) << "player 1 walked into the box";
  EXPECT_GT(g_turret.walkEnd.x, face - 5.0f) << "player 1 stopped short of the box";
  EXPECT_NEAR(g_turret.walkEnd.z, kWalkFrom[1], 1.0f);
  // The slope on the way: its part's flags take the tests by shape code, so
  // the walls pass let player 1 onto it from its low end, and the ground's
  // object height (part flag 0x40) rose along +x with the slope, 15 over its
  // top at the high end; the placed box is 3 wider each side (part flag
  // 0x10). Each frame's ground is the one under the frame before's place.
  // Off its high end the ground dropped less than a fall takes: player 1
  // stepped down and walked on to the wall box.
  const f32 slopeMin = kSlope.x - kSlope.halfLength - 3.0f, slopeMax = kSlope.x + kSlope.halfLength + 3.0f;
  const auto slopeGround = [&](f32 x) {
    return (x - slopeMin) / (slopeMax - slopeMin) * (kSlope.height + 15.0f) + fx::kFixtureGroundHeight;
  };
  u32 onSlope = 0, pastSlope = 0;
  f32 highest = 0.0f;
  for (size_t k = 1; k < g_turret.walk.size(); ++k) {
    const f32 before = g_turret.walk[k - 1][0], ground = g_turret.walk[k][1];
    EXPECT_EQ(g_turret.walk[k][2], ground) << "player 1 off the ground at x " << g_turret.walk[k][0];
    if (before > slopeMin + 0.1f && before < slopeMax - 0.1f) {
      ++onSlope;
      highest = std::max(highest, ground);
      EXPECT_NEAR(ground, slopeGround(before), 0.05f) << "on the slope at x " << before;
    } else if (before > slopeMax + 0.1f) {
      ++pastSlope;
      EXPECT_NEAR(ground, fx::kFixtureGroundHeight, 0.01f) << "past the slope at x " << before;
    }
  }
  EXPECT_GE(onSlope, 5u) << "player 1 never walked up the slope";
  EXPECT_GT(pastSlope, 0u) << "player 1 never left the slope's high end";
  EXPECT_GT(highest, slopeGround(slopeMax - 20.0f)) << "player 1 never neared the slope's top";
  // The second walk met the side slope across its low-x face where the
  // slope (rising along +z) stands higher than the move's sweep: that face
  // stopped player 1 as the wall box's did, on the ground.
  const f32 sideFace = kSideSlope.x - kSideSlope.halfLength - 3.0f - StageMoveRadius(g_turret.bodyRadius);
  const f32 crossing = (kSideWalkFrom[1] - (kSideSlope.z - kSideSlope.halfWidth - 3.0f)) /
                           (2.0f * (kSideSlope.halfWidth + 3.0f)) * kSideSlope.height +
                       fx::kFixtureGroundHeight;
  ASSERT_GT(crossing, fx::kFixtureGroundHeight + 50.0f) << "the fixture's slope is lower than the sweep there";
  EXPECT_LE(g_turret.sideWalkMaxX, sideFace + 0.5f) << "player 1 walked into the slope's side";
  EXPECT_GT(g_turret.sideWalkEnd.x, sideFace - 5.0f) << "player 1 stopped short of the slope";
  EXPECT_NEAR(g_turret.sideWalkEnd.z, kSideWalkFrom[1], 1.0f);
  EXPECT_NEAR(g_turret.sideWalkEnd.y, fx::kFixtureGroundHeight, 0.01f);
  // The flat box of the slopes' flags stands taller than the sweep: its
  // walls stop player 1 at its face, on the ground, as the wall box's do.
  const f32 stepFace = kStepBox.x - kStepBox.halfLength - 3.0f - StageMoveRadius(g_turret.bodyRadius);
  EXPECT_LE(g_turret.stepWalkMaxX, stepFace + 0.5f) << "player 1 walked into the tall box";
  EXPECT_GT(g_turret.stepWalkEnd.x, stepFace - 5.0f) << "player 1 stopped short of the tall box";
  EXPECT_NEAR(g_turret.stepWalkEnd.z, kStepWalkFrom[1], 1.0f);
  EXPECT_NEAR(g_turret.stepWalkEnd.y, fx::kFixtureGroundHeight, 0.01f);
  ASSERT_EQ(g_turret.progressSeen, 2u);
  constexpr u32 kPresent = kStageStateVisible | kStageStateCollision;
  EXPECT_EQ(g_turret.progressFlags[0] & kPresent, kPresent) << "parameter 0: shown";
  EXPECT_EQ(g_turret.progressFlags[1] & kPresent, 0u) << "parameter 1: hidden";
  EXPECT_EQ(g_turret.sequenceFlags & kPresent, kPresent) << "no sequence of categories 4-6: parameter 0 shown";
  // The area object: an 800-unit square, updated, never drawn.
  EXPECT_EQ(g_turret.areaFlags & (kStageStateVisible | kStageStateUpdate), kStageStateUpdate);
  EXPECT_EQ(g_turret.areaHalfExtent.x, 400.0f);
  EXPECT_EQ(g_turret.areaHalfExtent.z, 400.0f);
  // The bombardment: two drops 3 s apart, the first 2 s in (half a second
  // to the launch, 1.5 s to the drop), each falling straight down from
  // 5000 above the ground inside player 1's 5000-unit cell.
  ASSERT_EQ(g_turret.drops.size(), 2u);
  EXPECT_NEAR(static_cast<f32>(g_turret.drops[0].frame), 2.0f * 60.0f, 3.0f);
  EXPECT_NEAR(static_cast<f32>(g_turret.drops[1].frame - g_turret.drops[0].frame), 3.0f * 60.0f, 3.0f);
  for (size_t k = 0; k < g_turret.drops.size(); ++k) {
    const S_TURRET_SHOT& d = g_turret.drops[k];
    EXPECT_NEAR(d.direction.y, -1.0f, 1e-3f);
    EXPECT_LT(std::hypot(d.direction.x, d.direction.z), 1e-3f);
    EXPECT_NEAR(d.first.y, g_turret.groundAtDrop[k] + 5000.0f, 2.0f * fx::kFixtureTurretShotSpeed);
    EXPECT_LT(d.last.y, d.first.y - 10.0f * fx::kFixtureTurretShotSpeed) << "the drop stood";
    EXPECT_NEAR(d.last.x, d.first.x, 0.5f);
    EXPECT_NEAR(d.last.z, d.first.z, 0.5f);
    const orgl::S_FLOAT_VECTOR4& at = g_turret.playerAtDrop[k];
    EXPECT_EQ(std::floor(d.first.x / 5000.0f), std::floor(at.x / 5000.0f)) << "drop " << k;
    EXPECT_EQ(std::floor(d.first.z / 5000.0f), std::floor(at.z / 5000.0f)) << "drop " << k;
  }
  // The fifth start timeline's state entries.
  EXPECT_EQ(g_turret.flagWord, 1u);
  EXPECT_EQ(g_turret.spots, 1u);
  EXPECT_EQ(g_turret.spot.x, fx::kFixtureTimelineSpot[0]);
  EXPECT_EQ(g_turret.spot.y, fx::kFixtureTimelineSpot[1]);
  EXPECT_EQ(g_turret.spot.z, fx::kFixtureTimelineSpot[2]);
  EXPECT_EQ(g_turret.spotVector.x, static_cast<f32>(fx::kFixtureTimelineSpotVector[0]));
  EXPECT_EQ(g_turret.spotVector.z, static_cast<f32>(fx::kFixtureTimelineSpotVector[2]));
  ASSERT_EQ(g_turret.slotCount, 1) << "the group's one object: one area slot";
  EXPECT_EQ(g_turret.slotFlag, static_cast<i32>(fx::kFixtureTimelineGroup));
  EXPECT_EQ(g_turret.slotId, g_turret.approachRecord);
  EXPECT_NEAR(g_turret.slotA[0], kApproachAt[0] - kApproachHalfWidth, 0.01f);
  EXPECT_NEAR(g_turret.slotA[1], kApproachAt[1] - kApproachHalfWidth, 0.01f);
  EXPECT_NEAR(g_turret.slotB[0], kApproachAt[0] + kApproachHalfWidth, 0.01f);
  EXPECT_NEAR(g_turret.slotB[1], kApproachAt[1] + kApproachHalfWidth, 0.01f);
  // The bombardment's cues: one at its muzzle, 100 above its place, facing
  // along +x; one on the ground under each drop.
  const auto cueAt = [](f32 x, f32 y, f32 z) {
    return std::find_if(g_turret.cues.begin(), g_turret.cues.end(), [&](const auto& c) {
      return std::fabs(c.second.m[3][0] - x) < 0.01f && std::fabs(c.second.m[3][1] - y) < 0.01f &&
             std::fabs(c.second.m[3][2] - z) < 0.01f;
    });
  };
  const auto launch = cueAt(kBombardmentAt[0], fx::kFixtureGroundHeight + fx::kFixtureMuzzleHeight, kBombardmentAt[1]);
  ASSERT_NE(launch, g_turret.cues.end()) << "no launch cue at the muzzle";
  EXPECT_NEAR(launch->second.m[2][0], 1.0f, 1e-5f) << "the cue faces along the muzzle";
  EXPECT_NEAR(launch->second.m[1][1], 1.0f, 1e-5f);
  for (size_t k = 0; k < g_turret.drops.size(); ++k)
    EXPECT_NE(cueAt(g_turret.drops[k].first.x, g_turret.groundAtDrop[k], g_turret.drops[k].first.z), g_turret.cues.end())
        << "no warning cue under drop " << k;
  // The approach object: its point where it stands, shown.
  EXPECT_EQ(g_turret.approachKind, 14u);
  EXPECT_EQ(g_turret.approachFlags & kPresent, kPresent);
  EXPECT_EQ(g_turret.approachPoint.x, g_turret.approachPosition.x);
  EXPECT_EQ(g_turret.approachPoint.z, g_turret.approachPosition.z);
  EXPECT_EQ(g_turret.approachPosition.x, kApproachAt[0]);
  // Route cell (1, 0) before the timed event: the trigger waiting and
  // shown, the barricade intact, updating, its passage shut.
  const S_TURRET_RUN::S_CELL_OBJECTS& before = g_turret.cell[0];
  const S_TURRET_RUN::S_CELL_OBJECTS& after = g_turret.cell[1];
  ASSERT_TRUE(before.seen) << "no hit trigger";
  EXPECT_EQ(before.triggered, 0u);
  EXPECT_EQ(before.triggerFlags & kPresent, kPresent);
  EXPECT_EQ(before.hudSetOff, 0u);
  EXPECT_FALSE(before.barricadeBroken);
  EXPECT_EQ(before.passageOpen, 0u);
  EXPECT_NE(before.barricadeFlags & kStageStateUpdate, 0u);
  // After it: the trigger set off for the first player, counted by the HUD
  // under its record's bit, hidden on its next update and without
  // collision half a second later; the barricade broken, open, idle.
  EXPECT_EQ(after.triggered, 1u);
  EXPECT_EQ(after.triggerValue, 0u);
  EXPECT_EQ(after.triggerFlags & kPresent, 0u);
  EXPECT_EQ(after.hudSetOff, 1u);
  ASSERT_LT(g_turret.triggerRecord, 64u);
  EXPECT_EQ(after.hudBits, u64{1} << g_turret.triggerRecord);
  ASSERT_GT(g_turret.triggerHiddenFrame, kBeforeCellBreak);
  EXPECT_NEAR(static_cast<f32>(g_turret.triggerHiddenFrame), kCellBreakSeconds * 60.0f, 6.0f);
  EXPECT_NEAR(static_cast<f32>(g_turret.triggerCollisionGoneFrame - g_turret.triggerHiddenFrame), 0.5f * 60.0f, 2.0f);
  EXPECT_TRUE(after.barricadeBroken);
  EXPECT_NEAR(static_cast<f32>(g_turret.barricadeBrokenFrame), kCellBreakSeconds * 60.0f, 6.0f);
  EXPECT_LT(g_turret.breakSparkDistance, 0.01f) << "no spark on the broken barricade";
  EXPECT_EQ(after.passageOpen, 1u);
  EXPECT_EQ(after.barricadeFlags & kStageStateUpdate, 0u);
  // The movers, over every frame of the battle.
  for (const auto& m : g_turret.movers) ASSERT_GE(m.size(), static_cast<size_t>(kTurretFrames) - 1);
  // The traveller: kTravelSpeed / 60 a frame along +z from its place, back
  // to it once a period, never turned.
  f32 furthest = 0.0f;
  u32 restarts = 0, steady = 0;
  for (size_t f = 1; f < g_turret.movers[0].size(); ++f) {
    const orgl::S_FLOAT_MATRIX44& m = g_turret.movers[0][f];
    const f32 offset = m.m[3][2] - kMoverAt[0][1], before = g_turret.movers[0][f - 1].m[3][2] - kMoverAt[0][1];
    EXPECT_EQ(m.m[3][0], kMoverAt[0][0]);
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-5f);
    EXPECT_GE(offset, 0.0f);
    furthest = std::max(furthest, offset);
    if (offset < before) ++restarts;
    else if (std::fabs(offset - before - kTravelSpeed / 60.0f) < 0.01f) ++steady;
  }
  EXPECT_NEAR(furthest, kTravelSpeed * kTravelPeriod, 2.0f * kTravelSpeed / 60.0f);
  // 330 frames hold two or three starts of a 120-frame period.
  EXPECT_GE(restarts, 2u);
  EXPECT_LE(restarts, 3u);
  EXPECT_EQ(steady + restarts, g_turret.movers[0].size() - 1) << "a frame moved by another step";
  // The turner: stands where placed, its x axis turning 1.5 degrees a frame
  // about y, its y axis upright.
  u32 otherTurns = 0;
  for (size_t f = 1; f < g_turret.movers[1].size(); ++f) {
    const orgl::S_FLOAT_MATRIX44 &m = g_turret.movers[1][f], &b = g_turret.movers[1][f - 1];
    EXPECT_EQ(m.m[3][0], kMoverAt[1][0]);
    EXPECT_EQ(m.m[3][2], kMoverAt[1][1]);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-4f);
    const f32 dot = m.m[0][0] * b.m[0][0] + m.m[0][1] * b.m[0][1] + m.m[0][2] * b.m[0][2];
    const f32 turn = std::acos(std::clamp(dot, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
    otherTurns += std::fabs(turn - kTurnSpeed / 60.0f) < 0.05f ? 0 : 1;
  }
  EXPECT_LE(otherTurns, 2u) << "frames turned by another angle (the period's restart may)";
  // The swinger: its pivot kSwingHeight above its place stays put while
  // its upright tilts up to kSwingAmplitude.
  f32 widest = 0.0f;
  for (const orgl::S_FLOAT_MATRIX44& m : g_turret.movers[2]) {
    const f32 pivot[3] = {m.m[1][0] * kSwingHeight + m.m[3][0], m.m[1][1] * kSwingHeight + m.m[3][1],
                          m.m[1][2] * kSwingHeight + m.m[3][2]};
    EXPECT_NEAR(pivot[0], kMoverAt[2][0], 0.05f);
    EXPECT_NEAR(pivot[1], fx::kFixtureGroundHeight + kSwingHeight, 0.05f);
    EXPECT_NEAR(pivot[2], kMoverAt[2][1], 0.05f);
    const f32 tilt = std::acos(std::clamp(m.m[1][1], -1.0f, 1.0f)) * 180.0f / 3.1415927f;
    EXPECT_LE(tilt, kSwingAmplitude + 0.05f);
    widest = std::max(widest, tilt);
  }
  EXPECT_NEAR(widest, kSwingAmplitude, 0.5f);
}

// ---- the costume screen after the battle ---------------------------------

constexpr u32 kCostumeState = 30, kCostumeFrames = 90;

// What the battle load's screen and the costume screen did.
struct S_COSTUME_RUN {
  u32 loadScreenMode = 99;   // the tips screen's mode on 16
  u32 costumeFrames = 0;     // frames 30 ran entered
  u32 returnId = 0;
  bool groupsHeld = true;    // P (17220, 16747) and R (icon 84) on every frame of 30
  bool leftTo54 = false;
  bool groupsGone = false;   // both empty once 30 left
  u32 closeFrame = 0;
  // The sound listener on a frame of 30, and the preview camera's eye.
  bool listenerAtCamera = false;
  std::array<f32, 3> eye{};
  // The preview's request for the costume worn, and whether its part models
  // were loaded midway through 30 and are still loaded once it left.
  u32 requestChara = 0;
  i32 requestVariant = -2;
  std::vector<u16> requestParts;
  bool partsLoaded = false;
  bool partsKept = true;
  // The preview view's hour and the battle clock's on that frame.
  f32 viewHour = -1.0f, clockHour = -2.0f;
  // Frames of 30 drawn, and those whose draws held the background: one
  // full-size quad of the 3-D picture's size inside a target set cleared
  // (mask 31, depth 1).
  u32 drawnFrames = 0, backgroundFrames = 0;
  // Frames that collected the characters' draw lists (the preview drew),
  // those of them whose background quad came first; the parts gathered and
  // the entries submitted to view 0's lists midway.
  u32 previewFrames = 0, orderedFrames = 0, gatheredParts = 0, listEntries = 0;
  // The costume model requested and the character the preview spawned from
  // it, on that frame: its model, drawn parts, fade and view-0 flag.
  u32 requestModel = 0;
  bool spawned = false;
  u32 spawnedModel = 0, spawnedParts = 0;  // parts: those drawn, from the first drawn one
  f32 spawnedFade = 0.0f;
  bool spawnedFlagged = true, spawnedDrawn = false;
  // The number it spawned under: the world's second player slot.
  i16 spawnedSlot = -1;
  // Counts on the switch into 30 and on the switch out of it to 54: used
  // main-heap blocks, loaded models and part models, and the UI groups'
  // sheets.
  struct SCounts {
    u32 heapBlocks = 0, models = 0, partModels = 0, sheets = 0;  // sheets: the groups' sprite records
    bool operator==(const SCounts&) const = default;
  };
  SCounts before, after;
  // The page's costume list, walked by the keys once the picture frames are
  // past: chosen from the chara list, its rows (the values: -1 the default
  // look, else a costume number) and the variant the preview asked for on
  // each row; the costume decided and the value stored; the exit question
  // refused once (the chara list takes input again), then accepted.
  u32 listStep = 0, listWait = 0;
  u32 charaRows = 0;
  std::vector<i32> costumeRows;
  i32 currentShown = -2;
  i32 shownOnRow[2] = {-2, -2}, previewOnRow[2] = {-2, -2};
  i32 decidedCurrent = -2, storedCostume = -2;
  u32 modeAfterCancel = ~0u;
  bool inputAfterRefusal = false;
  u32 exitFrame = 0;  // the frame the accepted question closed the page
};
S_COSTUME_RUN g_costume;
talv::testing::S_ROAD_KEYS g_costumeKeys;

S_COSTUME_RUN::SCounts CostumeCounts() {
  S_COSTUME_RUN::SCounts c;
  c.heapBlocks = g_MainHeap.CountUsedBlocks();
  if (CGameResourceManager* manager = g_pGameResourceManager) {
    for (u32 id = 0; id < CModelCache::kCapacity; ++id) c.models += manager->IsModelLoaded(id);
    for (u32 id = 0; id < CPartModelCache::kCapacity; ++id) c.partModels += manager->IsPartModelLoaded(id);
  }
  for (const CUiResourceGroup& group : g_UiResourceGroups) c.sheets += group.GetRecordCount();
  for (u32 i = 0; i < CImageBank::kGroupCount; ++i) c.sheets += g_ImageBank.Group(i).GetRecordCount();
  return c;
}

// The switch observer of the costume road: counts taken between the state
// left and the next one's load.
void NoteCostumeSwitch(u32 id, u32 param) {
  if (id == kCostumeState) g_costume.before = CostumeCounts();
  if (id == kStoryDispatch && g_costume.costumeFrames) g_costume.after = CostumeCounts();
  NoteSwitch(id, param);
}

// The program's recorder under 30's frames, noting the background's draws.
class CBackgroundWatch final : public IFrameRecorder {
 public:
  IFrameRecorder* inner = nullptr;
  bool BeginFrame(u32 mask, u32 colour, f32 depth, u32 stencil) override {
    m_target = m_quad = m_quadFirst = false;
    m_collections = adapters::CharaDrawCollections();
    return inner->BeginFrame(mask, colour, depth, stencil);
  }
  void EndFrame(u32 flags) override {
    ++g_costume.drawnFrames;
    if (m_quad) ++g_costume.backgroundFrames;
    if (adapters::CharaDrawCollections() > m_collections) {
      ++g_costume.previewFrames;
      if (m_quadFirst) ++g_costume.orderedFrames;
    }
    inner->EndFrame(flags);
  }
  bool Begin2D() override { return inner->Begin2D(); }
  void End2D() override { inner->End2D(); }
  void ReadRenderStates(S_SAVED_RENDER_STATES* out) override { inner->ReadRenderStates(out); }
  void RecordStateCommand(u32 header) override { inner->RecordStateCommand(header); }
  bool BeginRenderTargetWithDepth(FlowRenderTarget target, u32 mask, u32 colour, f32 depth, u32 stencil) override {
    m_target = mask == 31 && depth == 1.0f;
    return inner->BeginRenderTargetWithDepth(target, mask, colour, depth, stencil);
  }
  void EndRenderTarget() override {
    m_target = false;
    inner->EndRenderTarget();
  }
  void SetTargetTexture(u32 stage, u32 slot, FlowRenderTarget target) override { inner->SetTargetTexture(stage, slot, target); }
  void SetPictureTexture(u32 stage, u32 slot, const orgl::S_TEXTURE_BINDING* binding) override {
    inner->SetPictureTexture(stage, slot, binding);
  }
  void Set2DVertexShaderOverride(void* shader) override { inner->Set2DVertexShaderOverride(shader); }
  void Set2DPixelShader(u32 variant) override { inner->Set2DPixelShader(variant); }
  void DrawRect2D(f32 left, f32 top, f32 right, f32 bottom, f32 u0, f32 v0, f32 u1, f32 v1, u32 colour,
                  f32 depth) override {
    if (m_target && left == 0.0f && top == 0.0f && right == static_cast<f32>(GetResolutionWidth()) &&
        bottom == static_cast<f32>(GetRenderHeight())) {
      m_quad = true;
      m_quadFirst = adapters::CharaDrawCollections() == m_collections;
    }
    inner->DrawRect2D(left, top, right, bottom, u0, v0, u1, v1, colour, depth);
  }
  void UnbindAll() override { inner->UnbindAll(); }

 private:
  bool m_target = false, m_quad = false, m_quadFirst = false;
  u32 m_collections = 0;
};
CBackgroundWatch g_backgroundWatch;

// The watch stands in for the recorder while 30 runs entered.
void WatchTheBackground(bool on) {
  IFrameRecorder*& recorder = g_FrameServices.recorder;
  if (on && recorder != &g_backgroundWatch && recorder) {
    g_backgroundWatch.inner = recorder;
    recorder = &g_backgroundWatch;
  } else if (!on && recorder == &g_backgroundWatch) {
    recorder = g_backgroundWatch.inner;
  }
}

bool FixtureCostumePartsLoaded() {
  const CGameResourceManager* manager = g_pGameResourceManager;
  if (!manager) return false;
  for (u16 part : fx::kFixtureCostumeParts)
    if (!manager->IsPartModelLoaded(part + 18u)) return false;
  return true;
}

// One key at a time; a step acts once its screen has held for 10 frames.
void CostumeListFrame(CCharaModelViewerState& state) {
  S_COSTUME_RUN& n = g_costume;
  if (g_costumeKeys.Step()) return;
  CCostumePage* page = state.GetLayout() ? state.GetLayout()->GetCostumePage() : nullptr;
  // The page is not open while it asks.
  if (!page) return;
  CMenuPromptBox* prompt = page->GetPromptBox();
  if (prompt && prompt->textState != CMenuTextBox::kShown) prompt = nullptr;
  CCostumeList* list = page->costumeList;
  const auto settledOn = [](bool ready) {
    S_COSTUME_RUN& r = g_costume;
    r.listWait = ready ? r.listWait + 1 : 0;
    if (r.listWait < 10) return false;
    r.listWait = 0;
    return true;
  };
  const auto next = [](u32 button) {
    g_costumeKeys.Press(button);
    ++g_costume.listStep;
  };
  const i32 previewed = state.GetViewer().GetRequest().variant;
  switch (n.listStep) {
    case 0:
      if (!settledOn(page->IsOpen() && page->mode == 0)) return;
      n.charaRows = page->charaList->count;
      n.currentShown = page->GetShownCostume();
      return next(kUiButtonDecide);
    case 1:
      if (!settledOn(page->mode == 1 && list->IsOpen())) return;
      n.costumeRows.assign(list->values, list->values + list->rowCount);
      n.shownOnRow[0] = page->GetShownCostume();
      n.previewOnRow[0] = previewed;
      return next(kUiButtonDown);
    case 2:
      if (!settledOn(list->cursor == 1)) return;
      n.shownOnRow[1] = page->GetShownCostume();
      n.previewOnRow[1] = previewed;
      return next(kUiButtonDecide);
    case 3:
      if (!settledOn(true)) return;
      n.decidedCurrent = list->current;
      n.storedCostume = GetCurrentCostume(fx::kFixtureBattleChara);
      return next(kUiButtonCancel);
    case 4:
      if (!settledOn(page->IsOpen() && page->mode == 0)) return;
      n.modeAfterCancel = page->mode;
      return next(kUiButtonCancel);
    case 5:  // the exit question: no
      if (!settledOn(prompt != nullptr)) return;
      return next(kUiButtonRight);
    case 6:
      if (!settledOn(prompt && prompt->answer == 1)) return;
      return next(kUiButtonDecide);
    case 7:
      if (!settledOn(page->IsOpen() && page->mode == 0)) return;
      n.inputAfterRefusal = page->charaList->inputOn != 0;
      return next(kUiButtonCancel);
    case 8:  // asked again: yes
      if (!settledOn(prompt != nullptr)) return;
      return next(kUiButtonLeft);
    case 9:
      if (!settledOn(prompt && prompt->answer == 0)) return;
      n.exitFrame = n.costumeFrames;
      return next(kUiButtonDecide);
    default: return;
  }
}

// Off on the picture road, which closes the page after its picture.
bool g_costumeWalk = true;
void CostumeScreenFrame() {
  const u32 id = g_FlowStateManager.GetCurrentId();
  const bool loading = g_FlowStateManager.IsLoading();
  // The battle chara owns costume 0 and wears it once the battle runs.
  if (id == eSTATE_IN_BATTLE && !loading && !CharaHasCostume(fx::kFixtureBattleChara)) {
    g_CharaNoticeRecord.masks[fx::kFixtureBattleChara] |= 1u;
    SetCurrentCostume(fx::kFixtureBattleChara, 0);
  }
  if (id == eSTATE_BATTLE_LOAD)
    if (const CLoadingTipsScreen* tips = adapters::LoadingTipsScreen()) g_costume.loadScreenMode = tips->mode;
  WatchTheBackground(id == kCostumeState && !loading);
  if (id == kCostumeState && !loading) {
    auto* state = dynamic_cast<CCharaModelViewerState*>(g_FlowStateManager.GetCurrentState());
    if (!state) return ScriptFrame();
    ++g_costume.costumeFrames;
    g_costume.returnId = state->GetReturnId();
    g_costume.groupsHeld = g_costume.groupsHeld && g_UiResourceGroups[2].HasSheet(17220) &&
                           g_UiResourceGroups[2].HasSheet(16747) &&
                           g_ImageBank.Group(2).HasSheet(static_cast<u32>(GetIconImageId(84, -1)));
    if (g_costume.costumeFrames == kCostumeFrames / 2) {
      const orgl::S_FLOAT_VECTOR4& eye = state->GetViewer().GetCamera()->eye;
      const orgl::S_FLOAT_VECTOR4& at = g_SeListeners[0].position;
      g_costume.listenerAtCamera = at.x == eye.x && at.y == eye.y && at.z == eye.z;
      g_costume.eye = {eye.x, eye.y, eye.z};
      const SPreviewRequest& request = state->GetViewer().GetRequest();
      g_costume.requestChara = request.chara;
      g_costume.requestVariant = request.variant;
      g_costume.requestParts.assign(request.parts, request.parts + std::min(request.partCount, kPreviewMaxParts));
      g_costume.partsLoaded = FixtureCostumePartsLoaded();
      g_costume.requestModel = request.costumeModel;
      g_costume.gatheredParts = adapters::GatheredCharaParts();
      g_costume.listEntries = adapters::CharaDrawListEntries(0);
      const CMenuModelViewer& viewer = state->GetViewer();
      if (const auto* c = static_cast<const CCharacter*>(viewer.GetSlot(viewer.GetCurrentSlot()))) {
        g_costume.spawned = true;
        g_costume.spawnedModel = c->m_spawnParams.model.modelId;
        g_costume.spawnedDrawn = (c->m_stateA & kCharaStateAVisible) != 0;
        g_costume.spawnedSlot = (c->m_kindFlags & kCharaKindPlayer) ? c->m_playerSlot : -2;
        if (const CCharaModelSet* set = c->GetModel()) {
          g_costume.spawnedParts = set->partCount - set->firstDrawnPart;
          g_costume.spawnedFade = set->fadeValue;
          g_costume.spawnedFlagged = ((set->blocks[0].state | set->blocks[1].state) & ViewPass(0)) != 0;
        }
      }
      if (const CBattleView* view = g_pCurrentBattleView) {
        g_costume.viewHour = view->GetTimeOfDay();
        g_costume.clockHour = adapters::BattleHour();
      }
    }
    if (g_costume.costumeFrames > kCostumeFrames && g_costumeWalk) CostumeListFrame(*state);
    // The picture road closes the page as the walk's yes would: the walk
    // itself is the road above's.
    if (g_costume.costumeFrames == kCostumeFrames && !g_costumeWalk && state->GetLayout()) {
      state->GetLayout()->Close();
      state->GetLayout()->closeResult = 2;
    }
    // A hang guard: the walk closes the page itself long before.
    if (g_costume.costumeFrames == kCostumeFrames * 10 && state->GetLayout()) {
      ADD_FAILURE() << "the costume list's walk stopped at its step " << g_costume.listStep;
      state->GetLayout()->Close();
      state->GetLayout()->closeResult = 2;
      g_costume.closeFrame = g_costume.costumeFrames;
    }
    NominalFrame();
    return;
  }
  if (id == kStoryDispatch && g_costume.costumeFrames && !g_costume.leftTo54) {
    g_costume.leftTo54 = true;
    g_costume.groupsGone = !g_UiResourceGroups[2].HasSheet(17220) && !g_UiResourceGroups[2].HasSheet(16747) &&
                           g_ImageBank.Group(2).IsEmpty();
    g_costume.partsKept = FixtureCostumePartsLoaded();
    plat::PostMessageA(plat::FindWindowA(kAppWindowClass, nullptr), plat::WM_CLOSE, 0, 0);
  }
  ScriptFrame();
}

// The shop's special entry posts a kind-15 request: the battle leaves for
// its frame, which changes to the costume screen 30 with return id 54; 30
// holds its sheets and icon from Load to Leave, previews the chara and,
// closed, returns to 54 with its groups empty again.
TEST_F(GameBattle, AKind15RequestLeavesTheBattleForTheCostumeScreenAndItsReturn) {
  g_costume = {};
  g_costumeKeys = {};
  g_leaveRequest = 15;
  damage_ = fx::WriteFixtureCostumeArchive;  // the costume model is extra content
  g_switchNote = NoteCostumeSwitch;
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, CostumeScreenFrame, false, kRoadFrames);
  g_switchNote = NoteSwitch;
  damage_ = nullptr;
  g_leaveRequest = 1;
  g_costumeKeys.Release();
  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr) << g_FlowStateManager.GetQuitReason();
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 30, 54})) << run.err;
  EXPECT_EQ(g_costume.loadScreenMode, CLoadingTipsScreen::kModeGlossary) << "the battle load shows glossary terms";
  EXPECT_GE(g_costume.costumeFrames, kCostumeFrames);
  EXPECT_EQ(g_costume.returnId, kStoryDispatch);
  EXPECT_TRUE(g_costume.groupsHeld);
  EXPECT_TRUE(g_costume.listenerAtCamera) << "the sound listener sits at the preview camera";
  EXPECT_EQ(g_costume.eye, (std::array<f32, 3>{10000.0f, 120.0f, 1100.0f})) << "the camera frames the posed character";
  EXPECT_EQ(g_costume.requestChara, fx::kFixtureBattleChara);
  EXPECT_EQ(g_costume.requestVariant, 0) << "the costume the chara wears";
  EXPECT_EQ(g_costume.requestParts, (std::vector<u16>{fx::kFixtureCostumeParts[0] + 18, fx::kFixtureCostumeParts[1] + 18}))
      << "the costume's model-info part ids name part-model entries id + 18";
  EXPECT_TRUE(g_costume.partsLoaded) << "the preview loads its part models";
  EXPECT_EQ(g_costume.requestModel, fx::kFixtureCostumeModel) << "862 + the costume's model-info index";
  EXPECT_TRUE(g_costume.spawned) << "the costume model loaded from the extra-content archive";
  EXPECT_EQ(g_costume.spawnedModel, fx::kFixtureCostumeModel);
  EXPECT_TRUE(g_costume.spawnedDrawn);
  EXPECT_GE(g_costume.spawnedParts, 1u);
  EXPECT_EQ(g_costume.spawnedFade, -1.0f) << "drawn without fading";
  EXPECT_FALSE(g_costume.spawnedFlagged) << "only models 57 and 104 take the view-0 flag";
  EXPECT_EQ(g_costume.spawnedSlot, 1) << "spawned as number 1, a player slot";
  EXPECT_GT(g_costume.before.heapBlocks, 0u);
  EXPECT_EQ(g_costume.after, g_costume.before) << "heap blocks " << g_costume.before.heapBlocks << " -> "
                                               << g_costume.after.heapBlocks << ", models " << g_costume.before.models
                                               << " -> " << g_costume.after.models << ", part models "
                                               << g_costume.before.partModels << " -> " << g_costume.after.partModels
                                               << ", sprite records " << g_costume.before.sheets << " -> "
                                               << g_costume.after.sheets;
  EXPECT_EQ(g_costume.viewHour, g_costume.clockHour) << "the preview is lit at the battle clock's hour";
  EXPECT_GT(g_costume.drawnFrames, 0u);
  EXPECT_EQ(g_costume.backgroundFrames, g_costume.drawnFrames) << "every frame of 30 draws its background";
  EXPECT_GT(g_costume.previewFrames, 0u);
  EXPECT_LT(g_costume.previewFrames, g_costume.drawnFrames) << "the fade-out draws the background alone";
  EXPECT_EQ(g_costume.orderedFrames, g_costume.previewFrames) << "the background, then the preview's draw lists";
  EXPECT_EQ(g_costume.gatheredParts, g_costume.spawnedParts) << "the costume's drawn parts reach the lists";
  EXPECT_EQ(g_costume.listEntries, g_costume.gatheredParts);
  EXPECT_FALSE(g_costume.partsKept) << "and gives them back on leaving";
  EXPECT_TRUE(g_costume.leftTo54);
  EXPECT_TRUE(g_costume.groupsGone);
  // The walk of the costume list after the picture frames: deciding the
  // chara opens its costumes (the default look first, then costume 0, the
  // one worn), the preview follows the row under the cursor, deciding a row
  // stores it, cancel goes back to the charas, and cancel there asks before
  // leaving: no keeps the page, yes leaves for 54.
  EXPECT_EQ(g_costume.charaRows, 1u) << "only the battle chara owns a costume";
  EXPECT_EQ(g_costume.currentShown, 0) << "the chara list shows the costume worn";
  EXPECT_EQ(g_costume.costumeRows, (std::vector<i32>{-1, 0})) << "the default look, then costume 0";
  EXPECT_EQ(g_costume.shownOnRow[0], -1);
  EXPECT_EQ(g_costume.previewOnRow[0], -1) << "the preview asks for the default look on its row";
  EXPECT_EQ(g_costume.shownOnRow[1], 0);
  EXPECT_EQ(g_costume.previewOnRow[1], 0) << "and for costume 0 on the next";
  EXPECT_EQ(g_costume.decidedCurrent, 0) << "the row decided is marked as the one worn";
  EXPECT_EQ(g_costume.storedCostume, 0);
  EXPECT_EQ(g_costume.modeAfterCancel, 0u) << "cancel goes back to the chara list";
  EXPECT_TRUE(g_costume.inputAfterRefusal) << "no to the exit question keeps the chara list taking input";
  EXPECT_GT(g_costume.exitFrame, 0u);
  EXPECT_EQ(g_costume.closeFrame, 0u) << "yes closed the page; the guard never did";
}



// The costume screen as a picture: the same road on the Vulkan executor;
// a frame of 30 presented after the preview showed its character holds the
// background (sheet 16747's sprite, the whole 3-D picture) with the
// character in front of it and the screen's pages over both, not the view's
// cleared black.
fx::RgbaImage g_costumePicture;
void CostumeVulkanFrame() {
  // The executor goes beneath the device shortly before the picture: the
  // boot and the battle before it draw nothing the picture holds.
  if (g_costume.costumeFrames >= kCostumeFrames / 2) g_pictures.StartOnce();
  if (g_pictures.started && g_costume.costumeFrames == kCostumeFrames / 2 + 20 && !g_costumePicture.width)
    g_costumePicture = g_pictures.LastPresented();
  CostumeScreenFrame();
  if (g_pictures.started && g_costume.leftTo54) {
    g_pictures.Finish();
    g_pictures.started = false;
  }
}

TEST_F(GameBattle, TheCostumeScreenOnVulkanShowsItsBackgroundBehindThePreview) {
  g_pictures = {};
  g_costume = {};
  g_costumeKeys = {};
  g_costumePicture = {};
  g_costumeWalk = false;
  g_leaveRequest = 15;
  damage_ = fx::WriteFixtureCostumeArchive;
  ASSERT_TRUE(WriteConfigDword("Resolution", "Graphics Settings", 0));  // 640 x 360
  ASSERT_TRUE(WriteConfigDword("WindowMode", "Graphics Settings", 1));
  S_RUN run;
  const S_BATTLE_RUN battle = RunBattle(&run, CostumeVulkanFrame, false, kRoadFrames);
  plat::dxgi::SetPresentHook(nullptr);
  g_costumeKeys.Release();
  g_costumeWalk = true;
  damage_ = nullptr;
  g_leaveRequest = 1;
  if (!g_pictures.noVulkan.empty()) GTEST_SKIP() << "no Vulkan executor: " << g_pictures.noVulkan;

  EXPECT_EQ(run.status, eEXIT_OK) << run.err;
  EXPECT_EQ(battle.switches, (std::vector<u32>{14, 33, 15, 16, 17, 30, 54})) << run.err;
  ASSERT_EQ(g_costumePicture.width, 640u) << "no frame of 30 was presented";
  ASSERT_EQ(g_costumePicture.height, 360u);
  u32 black = 0;
  for (size_t at = 0; at + 3 < g_costumePicture.rgba.size(); at += 4)
    black += g_costumePicture.rgba[at] == 0 && g_costumePicture.rgba[at + 1] == 0 && g_costumePicture.rgba[at + 2] == 0;
  EXPECT_LT(black, 640u * 360u / 20) << "the background covers the picture";
  auto pixel = [](u32 x, u32 y) {
    const size_t at = (size_t{y} * 640 + x) * 4;
    return std::array<u8, 3>{g_costumePicture.rgba[at], g_costumePicture.rgba[at + 1], g_costumePicture.rgba[at + 2]};
  };
  const std::array<u8, 3> background = pixel(320, 320);  // under the label, inside the rim
  EXPECT_NE(background, (std::array<u8, 3>{0, 0, 0}));
  // The character stands right of the middle (the camera aims 75 units to
  // its side), drawn over the background.
  EXPECT_NE(pixel(420, 250), background) << "the costume's body in front of the background";
  EXPECT_EQ(pixel(600, 250), background);
}

}  // namespace
}  // namespace game_battle_test
