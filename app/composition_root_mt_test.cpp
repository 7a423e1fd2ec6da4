// The program's own wiring, connected as main connects it: every slot with a
// provider in the build is filled, and the campaign reaches the app's
// providers through it (a save round trip of the sequence block, an
// achievement request), with the game data read from archives through the
// real archive manager.
#include "app/composition_root.h"
#include "game/session/battle_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/achievement_manager.h"
#include "game/session/adapters/ai.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/event.h"
#include "game/session/adapters/event_world.h"
#include "game/session/adapters/loading_tips.h"
#include "game/session/adapters/battle_world_holds.h"
#include "game/session/adapters/battle_world_roles.h"
#include "game/session/adapters/story_games.h"
#include "app/adapters/render.h"
#include "app/app_window.h"
#include "game/session/boot_states.h"
#include "app/display_device.h"
#include "game/session/flow_services.h"
#include "game/audio/se_positioned.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/effect/post_effect_services.h"
#include "game/event/cutscene/cutscene_driver.h"
#include "game/event/cutscene/cutscene_player.h"
#include "game/render/scene_camera.h"
#include "game/event/cutscene/cutscene_services.h"
#include "game/session/flow_state.h"
#include "game/session/flow_state_manager.h"
#include "game/event/event_services.h"
#include "game/session/frame_services.h"
#include "app/input_mapper.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "app/testing/fake_startup.h"
#include "engine/core/link_data.h"
#include "engine/core/test_system.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/terrain.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_troop_spawn.h"
#include "game/battle/battle_services.h"
#include "game/battle/battle_world.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character_action_choice.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/player/player_data.h"
#include "game/battle/projectile.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/set_pieces.h"
#include "game/battle/shot_param.h"
#include "game/data/campaign_fakes.h"
#include "game/data/campaign_services.h"
#include "game/data/game_flags.h"
#include "game/data/game_data_files.h"
#include "game/data/game_data_table.h"
#include "game/data/progress_data.h"
#include "game/data/resources/resource_services.h"
#include "game/data/war_records.h"
#include "game/event/field/field_event_queue.h"
#include "game/ui/ui_services.h"
#include "game/data/names.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/save_services.h"
#include "game/effect/figure_beam.h"
#include "game/effect/parts_model_cache.h"
#include "game/effect/screen_burst.h"
#include "game/event/event_director_state.h"
#include "game/event/scene/scene_chara_id.h"
#include "game/hud/hud_services.h"
#include "game/hud/world_icon_layer.h"
#include "game/menu/menu_battle.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/menu/system/loading_tips_screen.h"
#include "game/online/net_battle.h"
#include "game/minigame/mini_game_input.h"
#include "game/minigame/minigame_services.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_ui.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/map_renderer.h"
#include "game/render/renderer.h"
#include "game/render/view_draw_setup.h"
#include "game/render/warmap/map_scene_task.h"
#include "game/render/warmap/map_view.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_terrain.h"
#include "engine/core/not_built.h"
#include "platform/file.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "tools/fixtures/link_data.h"
#include "tools/testing/temp_dir.h"

namespace {

// One row of the checks below: a seam's name and what it holds now. The pointer is compared with
// null and never followed, so objects, functions and whole tables can share the type. The name has
// to be spelled as the registry spells its slot, since the two are matched as strings.
struct Slot {
  const char* name;
  const void* filled;
};

// Turns a function pointer into the const void* a Slot holds, so function seams and object seams
// go through the same null test. The result is an opaque mark of "filled" and is not meant to be
// called or cast back.
template <class Fn>
const void* Fn_(Fn fn) {
  return reinterpret_cast<const void*>(fn);
}

// A table of function pointers counts as filled when any entry is.
template <class Table>
const void* AnyEntry(const Table& table) {
  // The scan reads the struct as a plain array of pointers, so its size must be a whole number of
  // them. With a table of 3 pointers on a 64-bit build the loop reads 24 / 8 = 3 entries. A member
  // of another kind would be taken for a pointer, so such a struct needs its members named one by
  // one, as Seams() does for the view draw seams.
  static_assert(sizeof(Table) % sizeof(void*) == 0, "a table of pointers only");
  const void* const* entries = reinterpret_cast<const void* const*>(&table);
  for (u64 i = 0; i < sizeof(Table) / sizeof(void*); ++i)
    if (entries[i]) return entries[i];
  // Null here means that no entry at all is filled. The tests after DisconnectServices() rely on
  // this stricter reading: a single entry left behind makes the table count as filled.
  return nullptr;
}

// The slots this build leaves empty on purpose: the registry's slot rows
// (engine/core/stand_ins.inc, listed in app/stand_ins.md with what will fill
// each).
std::set<std::string> RegistrySlots() {
  // A set, because several registry rows may name the same slot: the entries of a table that is
  // counted as one slot each have their own row but can share its name.
  std::set<std::string> slots;
  for (u32 i = 0; i < kStandInCount; ++i) {
    const SStandInInfo& info = StandInInfo(static_cast<EStandIn>(i));
    // Rows whose slot text is empty describe something other than a slot of the root, so they are
    // passed over. Without the test the set would gain an empty name.
    if (*info.slot) slots.insert(info.slot);
  }
  return slots;
}
// The registry's rows of one service table's entries (their place names the
// table: "`g_HudServices.effectTimer`").
u64 RegistryRowsOf(const char* table) {
  // The opening backtick and the closing dot are part of the match. They tie the prefix to the
  // whole table name, so "`g_HudServices." matches "`g_HudServices.effectTimer`" but not a table
  // whose name merely begins with the same letters.
  const std::string head = std::string("`") + table + ".";
  u64 rows = 0;
  for (u32 i = 0; i < kStandInCount; ++i) {
    const SStandInInfo& info = StandInInfo(static_cast<EStandIn>(i));
    // Both conditions are needed: the row must name a slot and its place must begin with the
    // table. A row that mentions the table without being a slot row would otherwise upset the
    // comparison with EmptyEntries().
    if (*info.slot && std::string(info.where).starts_with(head)) ++rows;
  }
  return rows;
}
// Counts the null entries of a table read as an array of pointers, under the same size rule as
// AnyEntry(). The first test compares the result with RegistryRowsOf() for the same table, so a
// table of 10 entries with 2 null ones needs exactly 2 registry rows.
template <class Table>
u64 EmptyEntries(const Table& table) {
  static_assert(sizeof(Table) % sizeof(void*) == 0, "a table of pointers only");
  const void* const* entries = reinterpret_cast<const void* const*>(&table);
  u64 empty = 0;
  // The comparison yields 0 or 1, so each null entry adds one to the sum.
  for (u64 i = 0; i < sizeof(Table) / sizeof(void*); ++i) empty += entries[i] == nullptr;
  return empty;
}
// The start-up steps expected to lack a create or destroy call once the root is connected. The set
// is empty, so all twelve steps that MissingSteps() looks at must have both; a step whose provider
// is taken out has to be named here for the first test to pass.
const std::set<std::string> kMissingSteps = {};
// Each role of the menus' service struct is a row of Seams().
constexpr u64 kMenuRoles = 8;
// Stops the build when a role is added to the menus' struct. It compares the struct with the
// constant and cannot see the list itself, so whoever raises kMenuRoles must also add the "menu."
// row in Seams(), which has eight of them now.
static_assert(sizeof(SMenuServices) == kMenuRoles * sizeof(void*), "every menu role has its row");
// A step's slot is its job tag; the tags start at 1, so slot 0 is no step.
const char* const kStepSlotNames[kCharaStepCount] = {
    nullptr,                "battle.charaSteps[1]", "battle.charaSteps[2]",  "battle.charaSteps[3]",
    "battle.charaSteps[4]", "battle.charaSteps[5]", "battle.charaSteps[6]",  "battle.charaSteps[7]",
    "battle.charaSteps[8]", "battle.charaSteps[9]", "battle.charaSteps[10]", "battle.charaSteps[11]",
};

// The seams outside the four tables: the battle world's, the renderer's, the
// engine's and every setter or pointer that waits for its provider.
std::vector<Slot> Seams() {
  // The struct is read anew on each call of Seams(), so the row describes the state at that
  // moment, before or after the root is taken down.
  const SViewDrawSeams& v = GetViewDrawSeams();
  // The whole view draw struct is one row. One filled member is enough to count it as filled after
  // connecting, and each member tested here must be null again for the row to count as empty after
  // disconnecting. A member added to the struct has to be added to this chain by hand, as no size
  // check covers it.
  const bool viewDraws = v.registerViewLists || v.registerPlayerViewList || v.registerStageDraws || v.effectManager ||
                         v.callDrawListDraw || v.callDrawListDrawOpaqueAlternate || v.effectListDraw ||
                         v.effectListDrawAlternate || v.effectGeometry || v.effectCluster || v.submitLocalLights ||
                         v.eventSceneLights || v.figurePlaneManager || v.currentFlowState ||
                         v.setSceneDrawParameter || v.setSceneSelection;
  // Names must be unique here and against the rows in EmptySlots(). That function gathers them in
  // a set, and the first test expects as many empty names after disconnecting as there are rows,
  // so a name used twice would make the count fall short by one. Tables passed through AnyEntry()
  // have one row as a whole, beside rows for single roles that must be filled in their own right.
  std::vector<Slot> seams = {
      {"battle.rules", AnyEntry(g_BattleRulesServices)},
      {"battle.rules.sound", g_BattleRulesServices.sound},
      {"battle.rules.online", g_BattleRulesServices.online},
      {"battle.rules.names", g_BattleRulesServices.names},
      {"battle.rules.eventStage", g_BattleRulesServices.eventStage},
      {"battle.rules.hudMessages", g_BattleRulesServices.hudMessages},
      {"battle.rules.hudPanels", g_BattleRulesServices.hudPanels},
      {"battle.rules.persons", g_BattleRulesServices.persons},
      {"battle.rules.progress", g_BattleRulesServices.progress},
      {"battle.rules.messageData", g_BattleRulesServices.messageData},
      {"battle.rules.story", g_BattleRulesServices.story},
      {"battle.rules.fieldEvents", g_BattleRulesServices.fieldEvents},
      {"battle.rules.eventUnits", g_BattleRulesServices.eventUnits},
      {"battle.rules.eventHud", g_BattleRulesServices.eventHud},
      {"battle.rules.eventPosts", g_BattleRulesServices.eventPosts},
      {"battle.rules.frame", g_BattleRulesServices.frame},
      {"battle.rules.frameEvents", g_BattleRulesServices.frameEvents},
      {"battle.rules.characters", g_BattleRulesServices.characters},
      {"battle.rules.troops", g_BattleRulesServices.troops},
      {"battle.rules.forces", g_BattleRulesServices.forces},
      {"battle.rules.stageMap", g_BattleRulesServices.stageMap},
      {"battle.rules.chapter", g_BattleRulesServices.chapter},
      {"battle.ai.troops", g_AiServices.troops},
      {"battle.ai.gameData", g_AiServices.gameData},
      {"battle.ai.stage", g_AiServices.stage},
      {"battle.ai.characters", g_AiServices.characters},
      {"battle.ai.hud", g_AiServices.hud},
      {"battle.ai.online", g_AiServices.online},
      {"battle.hud.sound", g_HudServices.sound},
      {"battle.hud.gameData", g_HudServices.gameData},
      {"battle.hud.shell", g_HudServices.shell},
      {"battle.hud.fieldPages", g_HudServices.fieldPages},
      {"battle.hud.awards", g_HudServices.awards},
      {"battle.hud.markers", g_HudServices.markers},
      {"battle.hud.rules", g_HudServices.rules},
      {"battle.hud.support", g_HudServices.support},
      {"minigame.input", g_MiniGameServices.input},
      {"minigame.characters", g_MiniGameServices.characters},
      {"minigame.effects", g_MiniGameServices.effects},
      {"minigame.cameras", g_MiniGameServices.cameras},
      {"minigame.hud", g_MiniGameServices.hud},
      {"flow.services", AnyEntry(g_FlowServices)},
      {"event.services", AnyEntry(g_EventServices)},
      {"event.shell", g_EventServices.shell},
      {"event.sequence", g_EventServices.sequence},
      {"event.persons", g_EventServices.persons},
      {"event.offers", g_EventServices.offers},
      {"event.battle", g_EventServices.battle},
      {"event.menus", g_EventServices.menus},
      {"event.fieldPages", g_EventServices.fieldPages},
      {"event.storyMiniGames", g_EventServices.storyMiniGames},
      {"flow.eventScenes", g_FlowServices.eventScenes},
      {"flow.movieScript", g_FlowServices.movieScript},
      {"flow.talkScene", g_FlowServices.talkScene},
      {"flow.viewer", g_FlowServices.viewer},
      {"flow.campaignScreens", g_FlowServices.campaignScreens},
      {"flow.sound", g_FlowServices.sound},
      {"flow.battleData", g_FlowServices.battleData},
      {"flow.story", g_FlowServices.story},
      {"flow.sceneScripts", g_FlowServices.sceneScripts},
      {"flow.cutscene", g_FlowServices.cutscene},
      {"flow.loadScreen", g_FlowServices.loadScreen},
      {"flow.battleMusic", g_FlowServices.battleMusic},
      {"flow.progress", g_FlowServices.progress},
      {"flow.fieldRoad", g_FlowServices.fieldRoad},
      {"flow.fieldGlobals", g_FlowServices.fieldGlobals},
      {"flow.fieldCampaign", g_FlowServices.fieldCampaign},
      {"flow.fieldOnline", g_FlowServices.fieldOnline},
      {"flow.fieldSound", g_FlowServices.fieldSound},
      {"flow.battleEntry", g_FlowServices.battleEntry},
      {"shell.achievements", g_ShellServices.achievements},
      {"shell.input", g_ShellServices.input},
      {"shell.window", g_ShellServices.window},
      {"shell.effects", g_ShellServices.effects},
      {"shell.viewSceneEffectInputs", g_ShellServices.viewSceneEffectInputs},
      {"cutscene.services", AnyEntry(g_CutsceneServices)},
      {"cutscene.stage", g_CutsceneServices.stage},
      {"cutscene.scene", g_CutsceneServices.scene},
      {"cutscene.markers", g_CutsceneServices.markers},
      // The field map's warp points: the area map's doors.
      {"battle.rules.fieldWarp", g_BattleRulesServices.fieldWarp},
      {"battle.rules.loadHost", g_BattleRulesServices.loadHost},
      {"battle.rules.eventWorld", g_BattleRulesServices.eventWorld},
      {"ui.battle", g_UiServices.battle},
      {"ui.screenEffects", g_UiServices.screenEffects},
      {"render.drawListPartSeams.drawMaterialPart", Fn_(g_DrawListPartSeams.drawMaterialPart)},
      {"render.drawListPartSeams.drawPart", Fn_(g_DrawListPartSeams.drawPart)},
      {"render.viewDrawSeams", viewDraws ? &v : nullptr},
      {"render.rendererFlush", Fn_(GetRendererFlushFunction())},
      {"engine.terrainCollision", Fn_(orgl::g_CreateTerrainCollisionHook)},
      {"engine.texFilterQuery", Fn_(orgl::GetTexFilterQuery())},
      {"online.netUi", g_pNetUi},
      {"online.netStatusIndicator", g_pNetStatusIndicator},
      {"warmap.frameTimeSource", Fn_(GetMapFrameTimeSource())},
      {"stage.damageServices", GetStageDamageServices()},
      {"stage.battleServices", GetStageBattleServices()},
      {"data.scenarioIdQuery", Fn_(GetScenarioIdQuery())},
      {"warmap.appearanceSource", Fn_(GetMapAppearanceSource())},
      {"platform.windowFocusQuery", Fn_(plat::GetWindowFocusQuery())},
      {"event.sceneCharaTables", g_pSceneCharaTables},
      {"event.director", g_pEventDirector},
      {"event.fieldEvents", g_pFieldEventManager},
      {"hud.worldIconSource", g_pHudWorldIconSource},
      {"render.mapPlaceTable", g_pMapPlaceTable},
      {"online.netBattle", g_pNetBattle},
      {"effect.figureSeams", AnyEntry(g_FigureSeams)},
      {"effect.partsModelCacheSeams", AnyEntry(g_PartsModelCacheSeams)},
      {"effect.screenBurstSeams", AnyEntry(g_ScreenBurstSeams)},
      {"menu.sound", g_MenuServices.sound},
      {"menu.shell", g_MenuServices.shell},
      {"menu.scenes", g_MenuServices.scenes},
      {"menu.warMap", g_MenuServices.warMap},
      {"menu.playerSlots", g_MenuServices.playerSlots},
      {"menu.battle", g_MenuServices.battle},
      {"menu.warEvents", g_MenuServices.warEvents},
      {"menu.field", g_MenuServices.field},
  };
  // Beginning at kCharaStepActions and not at 0 leaves out the null name of slot 0. EmptySlots()
  // turns the name of an empty slot into a std::string, which must not be built from a null
  // pointer.
  for (u32 step = kCharaStepActions; step < kCharaStepCount; ++step)
    seams.push_back({kStepSlotNames[step], Fn_(g_charaSteps[step])});
  const SBattleWorldServices& w = g_BattleWorldServices;
  // A fixed array and not a direct insertion into the vector, because its length is then known
  // while compiling and can be held against the size of the struct below.
  const Slot world[] = {
      {"battleWorld.players", w.players},
      {"battleWorld.pads", w.pads},
      {"battleWorld.setPieces", w.setPieces},
      {"battleWorld.sound", w.sound},
      {"battleWorld.shots", w.shots},
      {"battleWorld.fieldItems", w.fieldItems},
      {"battleWorld.modelQueries", w.modelQueries},
      {"battleWorld.attachmentModels", w.attachmentModels},
      {"battleWorld.modelDescriptors", w.modelDescriptors},
      {"battleWorld.characterTables", w.characterTables},
      {"battleWorld.modelResources", w.modelResources},
      {"battleWorld.customAppearance", w.customAppearance},
      {"battleWorld.appearanceCompositor", w.appearanceCompositor},
      {"battleWorld.bodyShapes", w.bodyShapes},
      {"battleWorld.aiTargets", w.aiTargets},
      {"battleWorld.aiRecords", w.aiRecords},
      {"battleWorld.stage", w.stage},
      {"battleWorld.tables", w.tables},
      {"battleWorld.graphics", w.graphics},
      {"battleWorld.session", w.session},
      {"battleWorld.resourceFlags", w.resourceFlags},
      {"battleWorld.colourRamps", w.colourRamps},
      {"battleWorld.holds", w.holds},
  };
  // With 23 rows the struct must be exactly 23 pointers wide. A new role stops the build until it
  // gets a row. The check counts rows and does not notice one member listed twice in place of
  // another, so the names and the members have to be kept in step by eye.
  static_assert(sizeof(SBattleWorldServices) == std::size(world) * sizeof(void*),
                "every role of the battle world's services is listed");
  // Appended to the same vector, so Seams().size() includes the battle world's roles and the count
  // expected after disconnecting follows by itself when a row is added.
  seams.insert(seams.end(), std::begin(world), std::end(world));
  return seams;
}

// Names of the slots that hold null at the moment of the call, taken from the frame, campaign,
// save and resource tables and from Seams(). After ConnectServices() the result must agree with
// the registry; after DisconnectServices() it must contain the name of each row.
std::set<std::string> EmptySlots() {
  const S_FRAME_SERVICES& f = g_FrameServices;
  const S_CAMPAIGN_SERVICES& c = g_CampaignServices;
  const S_SAVE_SERVICES& s = g_SaveServices;
  const S_RESOURCE_SERVICES& r = g_ResourceServices;
  const Slot slots[] = {
      {"frame.recorder", f.recorder},
      {"frame.engine", f.engine},
      {"frame.targetPool", f.targetPool},
      {"frame.stageEnvironment", f.stageEnvironment},
      {"frame.display", f.display},
      {"frame.ui", f.ui},
      {"frame.sound", f.sound},
      {"frame.online", f.online},
      {"frame.archive", f.archive},
      {"frame.backRead", f.backRead},
      {"frame.pump", f.pump},
      {"frame.input", f.input},
      {"frame.gameData", f.gameData},
      {"frame.sequenceSetup", f.sequenceSetup},
      {"frame.overlay", f.overlay},
      {"frame.customChara", f.customChara},
      {"campaign.achievements", c.achievements},
      {"campaign.goalNotices", c.goalNotices},
      {"campaign.sceneQueue", c.sceneQueue},
      {"campaign.stageResult", c.stageResult},
      {"campaign.battle", c.battle},
      {"campaign.options", c.options},
      {"campaign.exploration", c.exploration},
      {"campaign.addOns", c.addOns},
      {"campaign.lookParts", c.lookParts},
      {"campaign.officers", c.officers},
      {"campaign.battleEvents", c.battleEvents},
      {"campaign.customPersons", c.customPersons},
      {"campaign.campMenu", c.campMenu},
      {"campaign.voicePlayer", c.voicePlayer},
      {"campaign.keyTable", c.keyTable},
      {"save.settings", s.settings},
      {"save.prompt", s.prompt},
      {"save.message", s.message},
      {"save.sound", s.sound},
      {"resource.motionFlags", r.motionFlags},
      {"resource.eventScene", r.eventScene},
      {"resource.renderSetup", r.renderSetup},
      {"resource.extraContent", r.extraContent},
      {"resource.battleWorld", r.battleWorld},
      {"resource.isListedSeId", reinterpret_cast<const void*>(r.isListedSeId)},
      {"resource.worldTables", r.worldTables},
      {"resource.units", r.units},
      {"resource.partsModels", r.partsModels},
      {"resource.customChara", r.customChara},
      {"resource.soundBanks", r.soundBanks},
      {"resource.renderStart", r.renderStart},
      {"resource.effectManager", r.effectManager},
      {"resource.screenSupport", r.screenSupport},
      {"resource.world", r.world},
      {"resource.figures", r.figures},
      {"resource.figurePlanes", r.figurePlanes},
      {"resource.modelUpdate", r.modelUpdate},
      {"resource.screenSize", r.screenSize},
      {"resource.stageEnvironment", r.stageEnvironment},
  };
  // The four tables are measured together, so the sum of their sizes must equal the rows times the
  // size of a pointer. The function pointer isListedSeId counts as one entry like the object
  // pointers. The message does not tell which table changed, only that the sum and the list
  // differ.
  static_assert(sizeof(S_FRAME_SERVICES) + sizeof(S_CAMPAIGN_SERVICES) + sizeof(S_SAVE_SERVICES) +
                        sizeof(S_RESOURCE_SERVICES) ==
                    std::size(slots) * sizeof(void*),
                "every slot of every table is listed");
  std::set<std::string> empty;
  for (const Slot& slot : slots) {
    if (!slot.filled) empty.insert(slot.name);
  }
  // Seams() builds its rows afresh for this call, so no pointer from an earlier connection can be
  // reported as still present.
  for (const Slot& slot : Seams()) {
    if (!slot.filled) empty.insert(slot.name);
  }
  return empty;
}

// Looks at the start-up steps that come as a create and destroy pair. The hooks that are single
// functions are checked separately in the first test, because they have no second half that could
// be missing.
std::set<std::string> MissingSteps() {
  S_STARTUP_HOOKS& h = g_StartupHooks;
  std::set<std::string> missing;
  // The steps are picked out by address, so a step added to S_STARTUP_HOOKS is not looked at until
  // it is listed here as well. No size check guards this list.
  for (S_STARTUP_STEP* step : {&h.platformLibrary, &h.overlayListener, &h.archiveManager, &h.backReadManager,
                               &h.achievements, &h.pads, &h.inputMapper, &h.progressData, &h.flowStates, &h.uiSystem,
                               &h.boneSetPool, &h.gameSound}) {
    // One half is not enough: a step that has create but no destroy could be started and not taken
    // down. The step is reported under the name stored in the step itself.
    if (!step->create || !step->destroy) missing.insert(step->name);
  }
  return missing;
}

// Connects the root once and checks it from three sides: the empty slots agree with the registry
// in both directions, chosen slots hold the very adapters or functions expected, and some of them
// are called to see that they forward. Then it disconnects and expects each slot to be null. The
// expectations between the two calls need the connected state, so new ones belong before
// DisconnectServices().
TEST(CompositionRoot, FillsEverySlotWithAProviderAndEmptiesThemAgain) {
  // What a test left in a step slot does not decide the production steps.
  g_charaSteps[kCharaStepGround] = [](CCharacter*, const SCharaStepContext&) {};
  g_charaSteps[kCharaStepActions] = [](CCharacter*, const SCharaStepContext&) {};
  ConnectServices();
  // Every empty slot is a registry row; every registry slot row is an empty
  // slot or an empty entry of a table counted as one slot, as many rows as
  // the table has empty entries.
  const std::set<std::string> empty = EmptySlots();
  // The set allows the first direction to be tested by name alone: an empty slot passes when the
  // registry has a row for it, whatever the row says will fill it.
  const std::set<std::string> registry = RegistrySlots();
  for (const std::string& slot : empty) EXPECT_TRUE(registry.count(slot)) << slot << " is empty but not registered";
  // Tables in which single entries may be empty although the table as a whole counts as filled.
  // The name must be the one the registry writes in its place text, because both RegistryRowsOf()
  // and the loop below match on it.
  const struct {
    const char* name;
    u64 empty;
  } tables[] = {
      {"g_BattleRulesServices", EmptyEntries(g_BattleRulesServices)},
      {"g_HudServices", EmptyEntries(g_HudServices)},
      {"g_EventServices", EmptyEntries(g_EventServices)},
      {"g_FlowServices", EmptyEntries(g_FlowServices)},
  };
  // Equality catches both mistakes: an entry that was emptied without a registry row, and a row
  // that stayed behind after its entry was filled.
  for (const auto& table : tables) EXPECT_EQ(RegistryRowsOf(table.name), table.empty) << table.name;
  // The opposite direction: a registry row must still be true. A row passes at once when its slot
  // is empty; otherwise its place must lie in one of the tables above, whose rows were just
  // counted entry by entry. A row that fits neither describes a slot that has been filled since.
  for (u32 i = 0; i < kStandInCount; ++i) {
    const SStandInInfo& info = StandInInfo(static_cast<EStandIn>(i));
    // Seams outside the root (slot "seam:...") are not slots of its tables.
    if (!*info.slot || std::string(info.slot).starts_with("seam:") || empty.count(info.slot)) continue;
    bool entry = false;
    for (const auto& table : tables)
      entry = entry || std::string(info.where).starts_with(std::string("`") + table.name + ".");
    EXPECT_TRUE(entry) << info.slot << " is registered as empty but is filled";
  }
  EXPECT_EQ(MissingSteps(), kMissingSteps);
  const S_STARTUP_HOOKS& h = g_StartupHooks;
  // The hooks outside the create and destroy pairs, joined into one condition. A failure says that
  // at least one is null but not which, so the hooks have to be looked at singly then.
  EXPECT_TRUE(h.createGraphicsDevice && h.createSoundDevice && h.releaseSoundDevice && h.loadArchiveFile &&
              h.flushBackReads && h.termGameData && h.releaseDlcList && h.game && h.runGameLoop && h.requestQuit &&
              h.needsAsyncLoad && h.setFrameMode && h.markGameStarted);
  EXPECT_EQ(GetGameDataMainHeap(), &g_MainHeap);
  EXPECT_EQ(g_BattleWorldServices.players, adapters::BattleWorldPlayers());
  EXPECT_NE(g_BattleWorldServices.setPieces, nullptr);
  // Fatal on a mismatch, because the pointer is dereferenced on the next line.
  ASSERT_EQ(g_BattleWorldServices.pads, adapters::BattleWorldPads());
  IBattleWorldPads& pads = *g_BattleWorldServices.pads;
  // A player without a pad plays on the keyboard, which fills its record.
  const PadInput kept = g_PadInput[0];
  // The test plays the keyboard case without any device: with noDevice set, the record is filled
  // by hand and Read() must still answer true and pass it on. The former record is put back as
  // soon as the reads are done, since g_PadInput is shared by the whole process.
  g_PadInput[0].noDevice = 1;
  g_PadInput[0].held = 0x200000;
  g_PadInput[0].stick[1] = 1.0f;
  // Zeroed first, so the button word 0x200000 and the 1.0 checked below can only have been written
  // by Read(). The value put in stick[1] has to come out as leftY.
  SCharaPadSample pad{};
  EXPECT_TRUE(pads.Read(0, &pad));
  EXPECT_EQ(pad.held, 0x200000u);
  EXPECT_EQ(pad.leftY, 1.0f);
  // Index 2 must be refused with false, not answered with an empty sample.
  EXPECT_FALSE(pads.Read(2, &pad));
  g_PadInput[0] = kept;
  EXPECT_EQ(pads.FrameMode(), GetFrameMode());
  ASSERT_EQ(g_BattleWorldServices.holds, adapters::BattleWorldHolds());
  // Compares the adapter's answer with the function it forwards to, so the check holds whatever
  // the flag happens to be.
  EXPECT_EQ(g_BattleWorldServices.holds->PlayerResourceSetFlagged(), IsPlayerResourceSetFlagged());
  EXPECT_EQ(g_charaSteps[kCharaStepActions], &UpdateActions);
  EXPECT_EQ(g_BattleWorldServices.sound, GetGameCharaSoundOutput());
  EXPECT_EQ(g_BattleWorldServices.shots, GetTableBattleShots());
  EXPECT_EQ(g_BattleWorldServices.stage, adapters::BattleWorldStage());
  EXPECT_EQ(g_BattleWorldServices.tables, adapters::BattleWorldTables());
  EXPECT_EQ(g_BattleWorldServices.graphics, adapters::BattleWorldGraphics());
  EXPECT_EQ(g_BattleWorldServices.session, adapters::BattleWorldSession());
  // The characters read and write their AI commands through the AI's two roles.
  EXPECT_EQ(g_BattleWorldServices.aiTargets, adapters::AiCommandTargets());
  EXPECT_EQ(g_BattleWorldServices.aiRecords, adapters::AiCommandRecords());
  EXPECT_EQ(g_BattleWorldServices.modelResources, adapters::CharaModelResources());
  EXPECT_EQ(g_BattleWorldServices.appearanceCompositor, adapters::AppearanceCompositor());
  EXPECT_EQ(g_BattleWorldServices.modelQueries, adapters::ModelLoadQueries());
  EXPECT_EQ(g_BattleWorldServices.modelDescriptors, adapters::ModelDescriptorSources());
  EXPECT_EQ(g_BattleWorldServices.characterTables, adapters::CharacterDataTables());
  EXPECT_EQ(g_BattleWorldServices.attachmentModels, adapters::AttachmentModels());
  {
    // The flow states' player count is the running battle's.
    EXPECT_EQ(GetFlowPlayerCount(), 1u);
    // The count is raised to 2 before a world exists. GetFlowPlayerCount() answered 1 without a
    // world above and must answer 2 once g_pBattleWorld is set, so the answer depends on the
    // world's presence as well as on the stored count.
    const u32 savedPlayers = g_BattleGlobals.playerCount;
    g_BattleGlobals.playerCount = 2;
    CBattleWorld world;
    g_pBattleWorld = &world;
    EXPECT_EQ(GetFlowPlayerCount(), 2u);
    // The world is a local object, so the global pointer has to be cleared before the block ends
    // and the object is destroyed.
    g_pBattleWorld = nullptr;
    g_BattleGlobals.playerCount = savedPlayers;
  }
  // Compared with the default seams and not just with null: the root is expected to install these
  // functions themselves.
  EXPECT_EQ(g_DrawListPartSeams.drawPart, DefaultDrawListPartSeams().drawPart);
  EXPECT_EQ(g_DrawListPartSeams.drawMaterialPart, DefaultDrawListPartSeams().drawMaterialPart);
  EXPECT_EQ(g_DrawListPartSeams.loadMaterialConstants, DefaultDrawListPartSeams().loadMaterialConstants);
  EXPECT_EQ(orgl::g_CreateTerrainCollisionHook, &CreateTerrainCollisionReader);
  // The item queue's uses, the sweep and the suspend section reach the AI
  // through the session's units role.
  EXPECT_NE(g_BattleRulesServices.eventUnits, nullptr);
  // The event conditions read the battle through the one world adapter.
  EXPECT_EQ(g_BattleRulesServices.eventWorld, adapters::EventWorld());
  // The save block stores the stage-result state of the battle rules.
  EXPECT_EQ(g_CampaignServices.stageResult, GetStageResultSavePart());
  // Fatal, because the block below calls through the forces role and the troops role of the AI.
  ASSERT_NE(g_BattleRulesServices.troops, nullptr);
  ASSERT_NE(g_BattleRulesServices.forces, nullptr);
  {
    // Without a battle the force and troop entries answer nothing.
    IBattleRulesForces& forces = *g_BattleRulesServices.forces;
    // Both values start at 1 so that the 0 checked afterwards shows ForceLife() writes its output
    // even when it answers false for a null force.
    u32 life = 1, maxLife = 1;
    EXPECT_FALSE(forces.ForceLife(nullptr, &life, &maxLife));
    EXPECT_EQ(life, 0u);
    CForce force;
    SLeaderVitals vitals;
    // The force was just default-made and no battle runs, so there are no vitals to hand out; the
    // skill value of the same force must be 0 and the force chance roll false.
    EXPECT_FALSE(forces.GetLeaderVitals(&force, &vitals));
    EXPECT_EQ(forces.LeaderSkillValue(&force, 3), 0u);
    EXPECT_FALSE(g_AiServices.troops->RollForceChance(4, 0.5f));
  }
  // The suspend record's battle section: the resume reads it, the AI's spawn
  // groups are part of it, the running battle writes it for the save data.
  EXPECT_TRUE(g_BattleRulesServices.story && g_BattleRulesServices.eventUnits);
  ASSERT_NE(g_CampaignServices.battle, nullptr);
  // The summary is expected to carry the scenario id of the battle globals, which shows that the
  // campaign's battle role reads the live state.
  EXPECT_EQ(g_CampaignServices.battle->GetSummary().scenario, g_BattleGlobals.scenarioId);
  // Every war-map renderer draws the real scene with the map effect system.
  EXPECT_EQ(GetMapSceneFactory(), &MakeMapSceneTask);
  // Tested for presence only, unlike the scene factory above, which must be one known function.
  EXPECT_NE(GetMapEffectsFactory(), nullptr);
  EXPECT_NE(GetMapCameraFactory(), nullptr);

  // From here on the root is taken down, and the references taken above must not be used to reach
  // an adapter through a slot any more.
  DisconnectServices();
  constexpr u64 kSlotCount =
      (sizeof(S_FRAME_SERVICES) + sizeof(S_CAMPAIGN_SERVICES) + sizeof(S_SAVE_SERVICES) + sizeof(S_RESOURCE_SERVICES)) /
      sizeof(void*);
  // The number of distinct empty names must equal the rows of the four tables plus those of
  // Seams(). This shows in one comparison that nothing stayed filled and that no two rows share a
  // name.
  EXPECT_EQ(EmptySlots().size(), kSlotCount + Seams().size());
  // The step hooks, the main heap and the map factories are not rows of EmptySlots(), so a few of
  // them are looked at by hand.
  EXPECT_EQ(g_StartupHooks.archiveManager.create, nullptr);
  EXPECT_EQ(GetGameDataMainHeap(), nullptr);
  EXPECT_EQ(g_BattleWorldServices.players, nullptr);
  EXPECT_EQ(g_BattleWorldServices.setPieces, nullptr);
  EXPECT_EQ(g_BattleWorldServices.pads, nullptr);
  EXPECT_EQ(GetMapSceneFactory(), nullptr);
  EXPECT_EQ(GetMapEffectsFactory(), nullptr);
  EXPECT_EQ(GetMapCameraFactory(), nullptr);
}

// The coarse engine and platform interfaces the root hands the game, by what
// they are: each is filled, or a registry row says what will fill it. The
// shell's own calls (g_ShellServices) are listed whole.
TEST(CompositionRoot, HandsTheGameItsEngineAndPlatformInterfaces) {
  ConnectServices();
  const S_STARTUP_HOOKS& h = g_StartupHooks;
  const S_FRAME_SERVICES& f = g_FrameServices;
  const S_CAMPAIGN_SERVICES& c = g_CampaignServices;
  const S_SAVE_SERVICES& s = g_SaveServices;
  const S_SHELL_SERVICES& shell = g_ShellServices;
  // Rows are grouped by the kind of interface they serve, and the group's label appears in the
  // failure text. One interface may draw on several tables: sound, for example, takes in start-up
  // hooks, a frame service and a save service. The slots sit in vectors because the groups differ
  // in length.
  const struct {
    const char* what;
    std::vector<Slot> slots;
  } interfaces[] = {
      {"graphics device",
       {{"startup.createGraphicsDevice", Fn_(h.createGraphicsDevice)},
        {"frame.engine", f.engine},
        {"frame.targetPool", f.targetPool},
        {"frame.display", f.display},
        {"startup.rebuildDisplayTargets", Fn_(h.rebuildDisplayTargets)}}},
      {"sound",
       {{"startup.createSoundDevice", Fn_(h.createSoundDevice)},
        {"startup.releaseSoundDevice", Fn_(h.releaseSoundDevice)},
        {"startup.gameSound", Fn_(h.gameSound.create)},
        {"frame.sound", f.sound},
        {"save.sound", s.sound}}},
      {"archives",
       {{"startup.archiveManager", Fn_(h.archiveManager.create)},
        {"startup.backReadManager", Fn_(h.backReadManager.create)},
        {"startup.loadArchiveFile", Fn_(h.loadArchiveFile)},
        {"frame.archive", f.archive},
        {"frame.backRead", f.backRead}}},
      {"input",
       {{"startup.pads", Fn_(h.pads.create)},
        {"startup.inputMapper", Fn_(h.inputMapper.create)},
        {"frame.input", f.input},
        {"frame.pump", f.pump},
        {"campaign.keyTable", c.keyTable},
        {"shell.input", shell.input}}},
      {"window and settings",
       {{"shell.window", shell.window},
        {"save.settings", s.settings}}},
      {"save storage",
       {{"startup.progressData", Fn_(h.progressData.create)},
        {"save.prompt", s.prompt},
        {"save.message", s.message}}},
      {"achievements",
       {{"startup.achievements", Fn_(h.achievements.create)},
        {"campaign.achievements", c.achievements},
        {"shell.achievements", shell.achievements}}},
      {"effects",
       {{"shell.effects", shell.effects},
        {"shell.viewSceneEffectInputs", shell.viewSceneEffectInputs}}},
      {"flow-state manager",
       {{"startup.flowStates", Fn_(h.flowStates.create)},
        {"startup.game", h.game},
        {"startup.runGameLoop", Fn_(h.runGameLoop)},
        {"startup.requestQuit", Fn_(h.requestQuit)}}},
      {"store client",
       {{"startup.platformLibrary", Fn_(h.platformLibrary.create)},
        {"frame.online", f.online},
        {"startup.resetOnlineDialog", Fn_(h.resetOnlineDialog)}}},
  };
  const std::set<std::string> registry = RegistrySlots();
  // Counts the rows that belong to g_ShellServices. The total is known only while running, as the
  // rows lie in vectors, so the completeness check is an expectation after the loop and not a
  // static_assert.
  u64 shellEntries = 0;
  for (const auto& coarse : interfaces)
    for (const Slot& slot : coarse.slots) {
      // Adds 1 for a name beginning with "shell." and 0 for any other. The prefix in a row's name
      // therefore matters for the count, not just for the message.
      shellEntries += std::string(slot.name).starts_with("shell.");
      EXPECT_TRUE(slot.filled || registry.count(slot.name))
          << coarse.what << ": " << slot.name << " is empty but not registered";
    }
  // The list has five shell rows: input, window, achievements, effects and viewSceneEffectInputs.
  // The struct must then be five pointers wide, and a sixth entry fails here until it is given a
  // row in one of the groups.
  EXPECT_EQ(shellEntries * sizeof(void*), sizeof(S_SHELL_SERVICES)) << "every shell entry is listed";
  // The game the start-up drives must be the one flow-state manager object, not merely something
  // that is not null.
  EXPECT_EQ(h.game, &g_FlowStateManager);
  DisconnectServices();
}

// The boot road's calls: each with a provider is filled; the others wait
// for theirs (app/README.md) and count as done meanwhile.
TEST(CompositionRoot, FillsTheBootRoadsCallsWithAProvider) {
  // Names of boot calls that may stay null after connecting. None may at present; a call that
  // loses its provider has to be entered here with the spelling used in the list below.
  const std::set<std::string> kEmptyBootCalls = {};
  // Returns the names of the null calls together with the number of calls listed. The lambda looks
  // at g_BootServices each time it runs, so the same code serves for the connected state, where no
  // name is expected, and the disconnected one, where the two numbers must be equal.
  auto empty = [] {
    const S_BOOT_SERVICES& b = g_BootServices;
    const Slot calls[] = {
        {"beginBatch", reinterpret_cast<const void*>(b.beginBatch)},
        {"loadUiResources", reinterpret_cast<const void*>(b.loadUiResources)},
        {"loadGameDataTables", reinterpret_cast<const void*>(b.loadGameDataTables)},
        {"kickBatch", reinterpret_cast<const void*>(b.kickBatch)},
        {"waitAll", reinterpret_cast<const void*>(b.waitAll)},
        {"dropBatch", reinterpret_cast<const void*>(b.dropBatch)},
        {"buildUiSystem", reinterpret_cast<const void*>(b.buildUiSystem)},
        {"createBattleManagers", reinterpret_cast<const void*>(b.createBattleManagers)},
        {"createPopupPanel", reinterpret_cast<const void*>(b.createPopupPanel)},
        {"createImageSlideshow", reinterpret_cast<const void*>(b.createImageSlideshow)},
        {"setupGameDataTables", reinterpret_cast<const void*>(b.setupGameDataTables)},
        {"applyDisplayOptions", reinterpret_cast<const void*>(b.applyDisplayOptions)},
        {"createResourceManager", reinterpret_cast<const void*>(b.createResourceManager)},
        {"createEffectManager", reinterpret_cast<const void*>(b.createEffectManager)},
        {"registerSeBanks", reinterpret_cast<const void*>(b.registerSeBanks)},
        {"createStageEnvironment", reinterpret_cast<const void*>(b.createStageEnvironment)},
        {"resetLoadingIndicator", reinterpret_cast<const void*>(b.resetLoadingIndicator)},
        {"destroyBattleManagers", reinterpret_cast<const void*>(b.destroyBattleManagers)},
        {"releaseResourceManager", reinterpret_cast<const void*>(b.releaseResourceManager)},
        {"termEffectManager", reinterpret_cast<const void*>(b.termEffectManager)},
        {"destroyImageSlideshow", reinterpret_cast<const void*>(b.destroyImageSlideshow)},
        {"destroyPopupPanel", reinterpret_cast<const void*>(b.destroyPopupPanel)},
        {"stopUiSystem", reinterpret_cast<const void*>(b.stopUiSystem)},
        {"unloadGameDataTables", reinterpret_cast<const void*>(b.unloadGameDataTables)},
        {"createSaveDataManager", reinterpret_cast<const void*>(b.createSaveDataManager)},
        {"destroySaveDataManager", reinterpret_cast<const void*>(b.destroySaveDataManager)},
        {"requestSaveCheck", reinterpret_cast<const void*>(b.requestSaveCheck)},
        {"isSaveBusy", reinterpret_cast<const void*>(b.isSaveBusy)},
        {"resetSaveRequest", reinterpret_cast<const void*>(b.resetSaveRequest)},
        {"requestStatistics", reinterpret_cast<const void*>(b.requestStatistics)},
        {"areStatisticsIn", reinterpret_cast<const void*>(b.areStatisticsIn)},
        {"getSystemText", reinterpret_cast<const void*>(b.getSystemText)},
        {"createExtraContentList", reinterpret_cast<const void*>(b.createExtraContentList)},
    };
    // With 33 calls listed the struct must be 33 pointers wide, so a call added to S_BOOT_SERVICES
    // stops the build until it is listed.
    static_assert(sizeof(S_BOOT_SERVICES) == std::size(calls) * sizeof(void*), "every call is listed");
    std::set<std::string> out;
    for (const Slot& call : calls)
      if (!call.filled) out.insert(call.name);
    return std::pair{out, std::size(calls)};
  };
  ConnectServices();
  EXPECT_EQ(empty().first, kEmptyBootCalls);
  EXPECT_EQ(g_StartupHooks.termGameData, &TermGameData);
  DisconnectServices();
  // The count of null calls equals the count of calls listed, so DisconnectServices() has cleared
  // the boot services completely.
  EXPECT_EQ(empty().first.size(), empty().second);
}

// The connect dialog shows the UI's text boxes: a connect opens the status
// box, sized about its text, and its prompts answer through the pad.
TEST(CompositionRoot, TheConnectDialogRunsOnTheUisBoxes) {
  ConnectServices();
  CNetConnectDialog& d = g_NetConnectDialog;
  // With the UI connected, the box on show and the box that only keeps state are two objects.
  // After DisconnectServices() the same getters must return the state box for both, which is how
  // the dialog goes on working without a UI.
  EXPECT_NE(&d.StatusBox(), &d.StatusStateBox());
  EXPECT_NE(&d.NoticeBox(), &d.NoticeStateBox());
  // The same holds for each box of the inner dialog. The index is printed on failure, as the loop
  // covers kBoxCount of them.
  for (u32 b = 0; b < CNetDialog::kBoxCount; ++b) {
    const auto which = static_cast<CNetDialog::Box>(b);
    EXPECT_NE(&d.dialog.GetBox(which), &d.dialog.GetStateBox(which)) << b;
  }
  ASSERT_NE(g_pNetUi, nullptr);
  d.StartConnect(0, 0);
  EXPECT_EQ(d.StatusBox().GetTextState(), kNetBoxFadingIn);
  // Ten steps of 1.0 are enough to carry the box from fading in to shown; a single step is not
  // claimed to be.
  for (int i = 0; i < 10; ++i) d.StatusBox().StepBox(1.0f);
  EXPECT_EQ(d.StatusBox().GetTextState(), kNetBoxShown);
  INetBox& retry = d.dialog.GetBox(CNetDialog::kPromptC);
  d.dialog.OpenRetryPrompt();
  EXPECT_TRUE(retry.IsActive());
  // A retry prompt starts with answer 1, and the test changes it to 0 by hand to show that the
  // answer is held by the box itself.
  EXPECT_EQ(retry.GetAnswer(), 1u);
  retry.SetAnswer(0);
  EXPECT_EQ(retry.GetAnswer(), 0u);
  // Term() has to hide the status box and deactivate the open prompt while the UI is still
  // connected. After DisconnectServices() the getters lead to the state boxes, so the real ones
  // could no longer be reached through them.
  d.Term();
  EXPECT_TRUE(d.StatusBox().IsHidden());
  EXPECT_FALSE(retry.IsActive());

  DisconnectServices();
  EXPECT_EQ(&d.StatusBox(), &d.StatusStateBox());
  EXPECT_EQ(&d.dialog.GetBox(CNetDialog::kPromptC), &d.dialog.GetStateBox(CNetDialog::kPromptC));
  EXPECT_EQ(g_pNetUi, nullptr);
}

// The save worker's settings store: a slot it stores reaches the registry at
// once, and an out-of-range one is refused.
TEST(CompositionRoot, TheSaveWorkerStoresItsSlotInTheSettings) {
  // The registry is cleared before the settings are loaded, so they start without values stored by
  // earlier tests. The same two calls close the test and keep slot 3 from reaching the next one.
  plat::test::ResetRegistry();
  LoadConfig(1);
  ConnectServices();
  ISaveSettings* settings = g_SaveServices.settings;
  ASSERT_NE(settings, nullptr);
  settings->StoreSaveDataSlot(3);
  EXPECT_EQ(GetConfigValue(eCONFIG_SAVE_DATA_SLOT), 3u);
  EXPECT_EQ(settings->GetSaveDataSlot(), 3u);
  u32 stored = 0;
  // Reads the registry directly and not through the settings, which shows that storing the slot
  // writes at once. The options host, by contrast, writes nothing until SaveConfig().
  ASSERT_TRUE(ReadConfigDword("SaveDataSlot", "System", &stored));
  EXPECT_EQ(stored, 3u);
  // Slot 4 is out of range, so the call must leave the earlier 3 in place and neither clamp nor
  // reset it.
  settings->StoreSaveDataSlot(4);
  EXPECT_EQ(GetConfigValue(eCONFIG_SAVE_DATA_SLOT), 3u);
  DisconnectServices();
  plat::test::ResetRegistry();
  LoadConfig(1);
}

// The options screens reach the registry settings and their presets, the
// window's resolution rows, the device's refresh rate and present interval
// and the main loop's sync and frame-mode words.
TEST(CompositionRoot, TheOptionsScreensReachTheSettingsTheDisplayAndTheLoop) {
  plat::test::ResetRegistry();
  LoadConfig(1);
  // The fake stands in for the device so that the refresh rate is known and present intervals are
  // recorded instead of reaching hardware. It is a local object, so the old pointer must be
  // restored before the test ends.
  talv::testing::FakeDisplayDevice device;
  device.refreshRate = 59.94;
  IDisplayDevice* const oldDevice = g_pDisplayDevice;
  // The sync and frame-mode words live in the global flow-state manager and outlast the root, so
  // they are noted here and written back after disconnecting.
  const u32 oldSync = g_FlowStateManager.GetVsyncOn(), oldFrameMode = g_FlowStateManager.GetFrameMode();
  g_pDisplayDevice = &device;
  ConnectServices();
  IOptionsHost* host = g_CampaignServices.options;
  ASSERT_NE(host, nullptr);

  host->SetConfigValue(kOptionSettingMovieMode, 1);
  host->SetConfigValue(kOptionSettingVsync, 3);  // past its choices: refused
  EXPECT_EQ(GetConfigValue(eCONFIG_MOVIE_MODE), 1u);
  // The refused value is checked by comparing the host's answer with the stored setting, which
  // holds whatever the default for the setting is.
  EXPECT_EQ(host->GetConfigValue(kOptionSettingVsync), GetConfigValue(eCONFIG_VSYNC));
  host->ApplyQualityPreset(2);
  EXPECT_EQ(host->GetConfigValue(kOptionSettingQualityPreset), 2u);
  host->SetMediumQualityDefaults();
  // Setting the medium defaults must also move the preset setting, from the 2 applied just before
  // to 1.
  EXPECT_EQ(host->GetConfigValue(kOptionSettingQualityPreset), 1u);
  u32 stored = 0;
  EXPECT_FALSE(ReadConfigDword("MovieMode", "Graphics Settings", &stored)) << "nothing written before the save";
  host->SaveConfig();
  ASSERT_TRUE(ReadConfigDword("MovieMode", "Graphics Settings", &stored));
  EXPECT_EQ(stored, 1u);

  // The availability flags are written straight into the window's table, so the host must be
  // reading that table row by row: row 3 answers yes and row 4 no. An index equal to
  // kResolutionRowCount is one past the last row and has to be refused without reading it.
  g_AppWindow.m_resolutions[3].available = 1;
  g_AppWindow.m_resolutions[4].available = 0;
  EXPECT_TRUE(host->IsResolutionAvailable(3));
  EXPECT_FALSE(host->IsResolutionAvailable(4));
  EXPECT_FALSE(host->IsResolutionAvailable(kResolutionRowCount)) << "past the table";
  EXPECT_DOUBLE_EQ(host->GetRefreshRate(), 59.94);
  host->SetPresentSync(1);
  // The fake keeps a list of the intervals it was given. Comparing with a list of one element
  // shows that the call was forwarded exactly once and that nothing set an interval earlier.
  EXPECT_EQ(device.presentIntervals, std::vector<u32>{1});

  host->SetSyncWord(0);
  host->SetSyncCompanionWord(-1);
  host->SetFrameMode(2);
  host->SetFrameModeFollowingWord(-1);
  EXPECT_EQ(host->GetSyncWord(), 0u);
  // The companion word and the word after the frame mode are read back through the flow-state
  // manager, which shows that they are the loop's own words and not copies kept by the host.
  EXPECT_EQ(g_FlowStateManager.GetVsyncChangeWord(), -1);
  EXPECT_EQ(host->GetFrameMode(), 2u);
  EXPECT_EQ(g_FlowStateManager.GetFrameModeChangeWord(), -1);
  // The caller provides room for kMappedKeyCount codes, and the host fills each row; the loop
  // compares them with GetDefaultKey() one at a time so that a failure names the row.
  u8 keys[kMappedKeyCount];
  host->GetDefaultKeyCodes(keys);
  for (u32 row = 0; row < kMappedKeyCount; ++row) EXPECT_EQ(keys[row], GetDefaultKey(1, row)) << row;

  DisconnectServices();
  g_FlowStateManager.SetVsyncOn(oldSync);
  g_FlowStateManager.SetFrameMode(oldFrameMode);
  g_pDisplayDevice = oldDevice;
  // Puts both changed rows back to their zeroed state, as the window object is shared by the tests
  // of the process.
  g_AppWindow.m_resolutions[3] = g_AppWindow.m_resolutions[4] = S_RESOLUTION_AVAILABILITY{};
  plat::test::ResetRegistry();
  LoadConfig(1);
}

// The game's folder with the campaign's game data in its archives.
class WiredGame : public ::testing::Test {
 protected:
  // The campaign data is made in memory, written as archives into a temporary folder, and that
  // folder becomes the current directory, so the real archive manager finds the files there.
  // Memory is reserved before the heaps are set up, and the services are connected last. The tests
  // themselves still have to create the archive manager before they load anything.
  void SetUp() override {
    // Declared before the file source that uses it, so it is destroyed after it. Both can go at
    // the end of SetUp() because the archives on disk already contain the bytes.
    CTestHeap heap;
    CFakeFileSource files(&heap);
    AddCampaignGameData(files);
    talv::fixtures::LinkDataWriter writer;
    for (const auto& [id, bytes] : files.GetFiles()) writer.Add(id, bytes);  // the game data is stored raw
    ASSERT_TRUE(writer.Write(dir_.path()));
    // The old directory is kept for TearDown(); the directory is global to the process and later
    // tests depend on it.
    ASSERT_NE(plat::GetCurrentDirectoryA(sizeof old_, old_), 0u);
    ASSERT_TRUE(plat::SetCurrentDirectoryA(dir_.path().c_str()));
    ASSERT_TRUE(ReserveMemory());
    SetupHeaps();
    // A whole-program run earlier in the process ends on its window's quit
    // request, which the archive manager's quit query would read and so
    // refuse every load.
    ::test::ResetFlowStateManager();
    ConnectServices();
  }
  // The services are disconnected while the memory still exists and the heaps are given back after
  // that. The directory is restored here because dir_ is a member and is destroyed only after
  // TearDown(), when the process should no longer stand in that folder.
  void TearDown() override {
    DisconnectServices();
    ReleaseMemory();
    EXPECT_TRUE(plat::SetCurrentDirectoryA(old_));
  }

  talv::testing::TempDir dir_;
  char old_[4096] = {};
};

// Walks a start-up by hand: archive manager, achievements, progress data, then loading and setting
// up the tables, which need the archives. The body checks a save round trip, a new game's reset
// and an achievement request, and takes the pieces down in the opposite order before the fixture
// disconnects the root.
TEST_F(WiredGame, TheCampaignReachesTheSequenceQueueAndTheAchievementManager) {
  // Has to live for the whole test, since the archive manager is created, used and destroyed while
  // it exists.
  orgl::test::CTestSystem system(orgl::test::kHardDiskOnly);
  const S_STARTUP_HOOKS& h = g_StartupHooks;
  ASSERT_TRUE(h.archiveManager.create());
  ASSERT_TRUE(h.achievements.create());
  ASSERT_TRUE(h.progressData.create());
  EXPECT_EQ(g_SequenceState.currentId, kDefaultSequenceId) << "start-up initialised the sequence state";
  ASSERT_TRUE(LoadGameDataTables());
  ASSERT_TRUE(SetupGameDataTables());

  // A save written with a sequence under way and loaded over another one
  // brings the first back, pending requests included.
  g_SequenceState.flags = 1ull << 41;
  // Sequence 160 with first parameter 24 is chosen to differ from the default state, so finding it
  // after the load shows that it came from the block.
  g_SequenceState.currentId = 160;
  g_SequenceState.params[0] = 24;
  // Queues one request of type 3 whose first parameter is 12. It must survive the round trip as a
  // pending entry, separate from the running sequence.
  ASSERT_TRUE(RequestSequenceType3(12, 2));
  std::vector<u8> block(save_block::kSize);
  // The number of bytes written must equal the full block size. Fatal, because loading a partly
  // filled block would make the checks below meaningless.
  ASSERT_EQ(StoreSaveBlock(block.data(), block.size()), save_block::kSize);
  const S_SEQUENCE_STATE saved = g_SequenceState;
  // Wipes the live state between storing and loading. Without this the comparisons would pass even
  // if LoadSaveBlock() left the sequence state alone.
  InitSequenceState();
  ASSERT_EQ(LoadSaveBlock(block.data(), block.size()), 1u);
  EXPECT_EQ(g_SequenceState.flags, saved.flags);
  EXPECT_EQ(g_SequenceState.currentId, 160u);
  EXPECT_EQ(g_SequenceState.params[0], 24u);
  EXPECT_EQ(GetSceneQueueChara(), 24u) << "the campaign reads the queue's first parameter";
  // Fatal, as the next lines read the first pending entry, which is meaningful only when the count
  // is 1.
  ASSERT_EQ(g_SequenceState.pendingCount, 1u);
  EXPECT_EQ(g_SequenceState.pending[0].type, 3u);
  EXPECT_EQ(g_SequenceState.pending[0].params[0], 12u);

  // A new game resets the queue through the same seam.
  ResetCampaignData();
  // ResetCampaignData() must bring back the default sequence and drop the pending request that the
  // load had restored.
  EXPECT_EQ(g_SequenceState.currentId, kDefaultSequenceId);
  EXPECT_EQ(g_SequenceState.pendingCount, 0u);

  // An achievement the campaign asks for reaches the manager (without a
  // store client it stays pending).
  ASSERT_NE(g_pAchievementManager, nullptr);
  g_pAchievementManager->Start();
  RequestAchievement(7);
  EXPECT_TRUE(g_pAchievementManager->IsPending(7));

  // The tables are unloaded first, and the archive manager goes last because it was created first.
  // The null pointer checked afterwards shows that destroying it also clears the engine's global.
  UnloadGameDataTables();
  h.progressData.destroy();
  h.achievements.destroy();
  h.archiveManager.destroy();
  EXPECT_EQ(orgl::g_pLinkDataManager, nullptr);
  RequestAchievement(8);  // without the manager: nothing happens
}

// The UI, the HUD and the game data's name rules read the battle rules' state.
TEST(CompositionRoot, TheBattleRulesStateReachesTheUiAndTheGameData) {
  // The battle globals are plain state shared by the process, so the test copies the whole struct
  // and writes it back at the end, after the root is gone.
  const SBattleGlobals saved = g_BattleGlobals;
  ConnectServices();
  g_BattleGlobals.scenarioId = 42;
  ASSERT_NE(GetScenarioIdQuery(), nullptr);
  EXPECT_EQ(GetScenarioIdQuery()(), 42u);
  IUiBattle* battle = g_UiServices.battle;
  ASSERT_NE(battle, nullptr);
  g_BattleGlobals.flags = 0;
  battle->SetBattleFlagBits(kBattleFlagPopup, true);
  // Compares the entire word and not just the bit: setting the pop-up flag may touch nothing else,
  // and clearing it below must return the word to 0.
  EXPECT_EQ(g_BattleGlobals.flags, kBattleFlagPopup);
  EXPECT_EQ(battle->GetBattleFlagWord(), kBattleFlagPopup);
  battle->SetBattleFlagBits(kBattleFlagPopup, false);
  EXPECT_EQ(g_BattleGlobals.flags, 0u);
  g_BattleGlobals.playerCharacterIds[1] = 12;
  g_BattleGlobals.playerCharacterIds[2] = kBattleCharaNone;
  EXPECT_EQ(battle->GetPlayerPerson(1), 12u);
  // Slot 1 holds person 12, while index 4 is past the slots and must give kUiNoPerson instead of
  // reading beyond the array.
  EXPECT_EQ(battle->GetPlayerPerson(4), kUiNoPerson);
  EXPECT_EQ(battle->GetCharacterPortrait(12, 1), nullptr);
  g_BattleGlobals.forceUnitRecords[1].growth[0] = 12;
  // Slot 1 has a person, so its growth record is handed out, and the first byte, set to 12 just
  // above, shows which record it is. Slot 2 holds kBattleCharaNone and must give null although its
  // record exists in the array.
  const CCharaGrowth* growth = battle->GetUnitGrowth(1);
  ASSERT_NE(growth, nullptr);
  EXPECT_EQ(reinterpret_cast<const u8*>(growth)[0], 12);
  EXPECT_EQ(battle->GetUnitGrowth(2), nullptr) << "no character in the slot";
  // The music answers use -1 for "none", so a caller has to test for it before treating the result
  // as a track number.
  EXPECT_EQ(g_BattleRulesServices.sound->PlayingMusicTrack(), -1) << "no music player";
  EXPECT_EQ(g_BattleRulesServices.sound->SpecialMusicTrack(), -1) << "no track to return to";
  DisconnectServices();
  g_BattleGlobals = saved;
}

// The menus' player-slot entries read and refill the battle state's slots.
TEST(CompositionRoot, TheMenusPlayerSlotsAreTheBattleStates) {
  // Kept whole and restored at the end, because the test writes player slots, unit records and
  // flags of the shared battle state.
  const SBattleGlobals saved = g_BattleGlobals;
  ConnectServices();
  g_BattleGlobals.gameMode = 2;
  g_BattleGlobals.playerCount = 2;
  g_BattleGlobals.playerCharacterIds[1] = 12;
  g_BattleGlobals.forceUnitRecords[1].mountKind = 7;
  g_BattleGlobals.forceUnitRecords[1].growth[0] = 12;
  EXPECT_EQ(menu::GameModeWord(), 2u);
  EXPECT_TRUE(menu::UsesPlayerRecords());
  EXPECT_EQ(menu::PlayerSlotCount(), 2u);
  EXPECT_EQ(menu::PlayerSlotChara(1), 12u);
  EXPECT_EQ(menu::PlayerSlotChara(4), kBattleCharaNone);
  // The expected slot for pad 1 holds when no world runs, so the check is skipped if another test
  // has left one in place.
  if (!g_pBattleWorld) {
    EXPECT_EQ(menu::PlayerSlotOfPad(1), 1u);
  }
  // All bits set is the answer for a pad that plays no slot; a caller must test for it before
  // using the number as an index.
  EXPECT_EQ(menu::PlayerSlotOfPad(2), ~0u);
  const CPlayerCharaRecord* record = menu::PlayerCharaRecord(1);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mountKind, 7u);
  EXPECT_EQ(record->growth[0], 12);
  EXPECT_EQ(menu::PlayerCharaRecord(4), nullptr);
  CPlayerCharaRecord copy{};
  ASSERT_TRUE(menu::CopyPlayerCharaRecord(1, &copy));
  // A byte comparison over the size of the menus' record: the copy must carry the battle state's
  // record unchanged, so the two layouts have to agree byte for byte over that length.
  EXPECT_EQ(std::memcmp(&copy, &g_BattleGlobals.forceUnitRecords[1], sizeof copy), 0);
  EXPECT_FALSE(menu::CopyPlayerCharaRecord(4, &copy));
  g_BattleGlobals.flags = 0x8;
  EXPECT_EQ(menu::BattleFlagWord(), 0x8u);
  // Written so that it holds with or without a world: without one the expected value is false,
  // with one it is bit 16 of the world's flags.
  EXPECT_EQ(menu::OwnSlotRecordOnly(), g_pBattleWorld && (g_pBattleWorld->m_flags & 16) != 0);
  // The moves chart's seen bits land in the record's growth copy from byte 462.
  g_BattleGlobals.forceUnitRecords[1].growth[463] = 0;
  // Flag 9 lies in byte 9 / 8 = 1 of the flag bytes, so in growth[462 + 1] = growth[463], at bit 9
  // % 8 = 1, which is 0x02. The byte was cleared just before, so the whole value can be compared.
  menu::MarkPlayerCharaFlag(1, 9);
  EXPECT_EQ(g_BattleGlobals.forceUnitRecords[1].growth[463], 0x02);
  static u8 records[sizeof g_BattleGlobals.forceUnitRecords];
  // A picture of all unit records taken before the two refused calls, so that a stray write to any
  // record is noticed and not only one to the record named.
  std::memcpy(records, g_BattleGlobals.forceUnitRecords, sizeof records);
  menu::MarkPlayerCharaFlag(4, 9);
  // Flag 48 would fall into byte 462 + 48 / 8 = 468, which is past the flag bytes, and slot 4 in
  // the call above is past the slots. Both calls must return without writing.
  menu::MarkPlayerCharaFlag(1, 48);
  EXPECT_EQ(std::memcmp(records, g_BattleGlobals.forceUnitRecords, sizeof records), 0)
      << "past the slots or the flag bytes: nothing";
  DisconnectServices();
  g_BattleGlobals = saved;
}

// The battle set-up's player count is the one source: every reader answers
// it while a world runs (the effects' battle inputs ask the in-battle host's
// function); the battle's own readers answer one player without a world, the
// menus the set-up's count.
TEST(CompositionRoot, EveryReaderOfThePlayerCountAsksTheBattleSetUp) {
  const SBattleGlobals saved = g_BattleGlobals;
  ConnectServices();
  // The first half of the loop depends on there being no world, so a world left over from
  // elsewhere ends the test at once.
  ASSERT_EQ(g_pBattleWorld, nullptr);
  ASSERT_NE(g_CampaignServices.battle, nullptr);
  ASSERT_NE(g_ScreenBurstSeams.playerCount, nullptr);
  CBattleWorld world;
  // Runs with one and with two players. One player alone would not tell a reader that follows the
  // set-up from one that just answers 1 without a world.
  for (const u32 players : {1u, 2u}) {
    SCOPED_TRACE(players);
    g_BattleGlobals.playerCount = players;
    // Needed in the second round, because the first one ends with the world still set.
    g_pBattleWorld = nullptr;
    // With two players in the set-up this still has to be 1, while the menus' slot count on the
    // lines below must already be 2.
    EXPECT_EQ(adapters::BattlePlayerCount(), 1u);
    EXPECT_EQ(GetFlowPlayerCount(), 1u);
    EXPECT_EQ(menu::PlayerSlotCount(), players);
    EXPECT_EQ(g_CampaignServices.battle->GetSummary().twoPlayer, players == 2 ? 1u : 0u);
    EXPECT_EQ(IsTwoPlayerBattle(), players == 2);
    // The same world object serves both rounds. It does not hold on to the first count:
    // PlayerCount() must follow the set-up when the loop comes round with 2.
    g_pBattleWorld = &world;
    EXPECT_EQ(world.PlayerCount(), players);
    EXPECT_EQ(adapters::BattlePlayerCount(), players);
    EXPECT_EQ(GetFlowPlayerCount(), players);
    EXPECT_EQ(CBattleSession::Program().PlayerCount(), players);
    EXPECT_EQ(g_ScreenBurstSeams.playerCount(), players);
    EXPECT_EQ(menu::PlayerSlotCount(), players);
  }
  // The global pointer is cleared before the local world goes out of scope, and before the root is
  // disconnected.
  g_pBattleWorld = nullptr;
  DisconnectServices();
  g_BattleGlobals = saved;
}

// The field menus' message log is the battle's notice history, record for
// record, with its write index.
TEST(CompositionRoot, TheMenusMessageLogIsTheNoticeHistory) {
  CTestHeap heap;
  ConnectServices();
  // The test makes the officer table itself on its own heap, as no battle load does it here. The
  // global must be destroyed and set to null again at the end.
  g_pOfficerTable = CreateOfficerTable(&heap);
  ASSERT_NE(g_pOfficerTable, nullptr);
  IMenuBattle* battle = menu::Battle();
  ASSERT_NE(battle, nullptr);
  EXPECT_FALSE(battle->HasMessageLog()) << "no history yet";
  SMenuLogEntry entry{};
  EXPECT_FALSE(battle->GetLogEntry(0, &entry));
  // Until this call the log answers false to both questions above, so a menu can ask without
  // knowing whether a battle has made the history.
  ASSERT_TRUE(CreateNoticeHistory());
  SBattleNotice notice{};
  notice.id = 321;
  notice.kind = 6;
  notice.sideFlag = 1;
  std::snprintf(notice.text, sizeof notice.text, "%s", "logged");
  // Only the last row of markers and a few icons are given values, so a copy that mixes up rows or
  // columns would show in the checks on points[2][1] and markerKinds.
  notice.markers[2][1] = 7.5f;
  notice.icons[2] = 11;
  notice.icons[3] = 255;
  notice.refIds[2] = 99;
  // Three equal notices take the entries 0, 1 and 2, which leaves the write index at 3. Reading
  // entry 2 therefore reads the last one written.
  for (int i = 0; i < 3; ++i) AppendNotice(notice);
  EXPECT_TRUE(battle->HasMessageLog());
  EXPECT_EQ(battle->GetLogWriteIndex(), 3u);
  ASSERT_TRUE(battle->GetLogEntry(2, &entry));
  EXPECT_EQ(entry.person, 321);
  EXPECT_EQ(entry.kind, 6);
  EXPECT_EQ(entry.side, 1);
  EXPECT_STREQ(entry.text, "logged");
  EXPECT_EQ(entry.points[2][1], 7.5f);
  EXPECT_EQ(entry.markerKinds[2], 11);
  // The value 255 must come through unchanged and not be turned into a negative number or dropped.
  EXPECT_EQ(entry.markerKinds[3], 255);
  EXPECT_EQ(entry.markerValues[2], 99u);
  // Index 50 is refused, so a caller stepping through the log must look at the return value and
  // not at the entry, which may still hold the last record.
  EXPECT_FALSE(battle->GetLogEntry(50, &entry));
  // The history goes before the officer table, in the opposite order to their creation, and both
  // before the root is disconnected.
  DestroyNoticeHistory();
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = nullptr;
  DisconnectServices();
}

// The field command page reads and writes the force table and the
// leaders' officer records; the route grid is the stage's (none here).
TEST(CompositionRoot, TheFieldCommandPageOrdersTheForceTable) {
  CTestHeap heap;
  ConnectServices();
  g_pOfficerTable = CreateOfficerTable(&heap);
  ASSERT_NE(g_pOfficerTable, nullptr);
  IMenuBattle* battle = menu::Battle();
  ASSERT_NE(battle, nullptr);
  SMenuForce force{};
  // A missing force table is answered with false, so the page can be asked before a battle has
  // made one.
  EXPECT_FALSE(battle->GetForce(0, &force)) << "no force table";
  g_pForceTable = CreateForceTable(&heap);
  ASSERT_NE(g_pForceTable, nullptr);
  // Officer 5 is given a target, a goal and tag bits. The target is a pointer to officer 7, which
  // the menu must later report as the number 7.
  COfficer* leader = g_pOfficerTable->Get(5);
  leader->state |= eOS_IN_USE;
  leader->target = g_pOfficerTable->Get(7);
  leader->destX = 12000.0f;
  leader->destZ = 23000.0f;
  leader->tagBits2 = 4;
  CForce* f = g_pForceTable->Get(1);
  f->leader = leader;
  f->order = eFO_HELD;
  // The stored position differs from the leader's goal of 12000 and 23000. When GetForce() answers
  // 15000 and 26000, the place has come from the force's own stored position, reduced to its x and
  // z.
  f->storedPosition = {15000.0f, 0.0f, 26000.0f, 1.0f};

  ASSERT_TRUE(battle->GetForce(1, &force));
  EXPECT_EQ(force.order, 4u);
  EXPECT_EQ(force.leader, 5);
  EXPECT_EQ(force.position[0], 15000.0f);
  EXPECT_EQ(force.position[1], 26000.0f);
  // A force without a leader is still a valid answer: the call succeeds and the leader is -1.
  // Index 4 on the line further down is past the table and fails.
  ASSERT_TRUE(battle->GetForce(0, &force));
  EXPECT_EQ(force.leader, -1);
  EXPECT_FALSE(battle->GetForce(4, &force));
  SMenuOfficer officer{};
  ASSERT_TRUE(battle->GetOfficer(5, &officer));
  EXPECT_EQ(officer.hasTarget, 1u);
  EXPECT_EQ(officer.targetOfficer, 7u);
  EXPECT_EQ(officer.moveGoal[0], 12000.0f);
  EXPECT_EQ(officer.moveGoal[1], 23000.0f);
  // The menu's state word is the officer's tagBits2 and not its state flags, which is why the 4
  // set above appears here.
  EXPECT_EQ(officer.stateWord, 4u);
  EXPECT_EQ(officer.leaderTroopOnField, 0u) << "no troop";

  battle->SetForceOrder(1, 1);
  EXPECT_EQ(f->order, u32{eFO_ADVANCE});
  // The cell is stored in the two order values of the force. A first coordinate of -1, as in the
  // next call, is stored as -1, so it can serve as the mark for no cell.
  battle->SetForceTargetCell(1, 3, 4);
  EXPECT_EQ(f->orderValue, 3);
  EXPECT_EQ(f->orderValue2, 4);
  battle->SetForceTargetCell(1, -1, 0);
  EXPECT_EQ(f->orderValue, -1);
  // Pointer and flag have to change together: a target number sets both the pointer and
  // eOS_HAS_TARGET, and -1 clears both. Code that tests only one of them would otherwise disagree
  // with the other.
  battle->SetOfficerTarget(5, 9);
  EXPECT_EQ(leader->target, g_pOfficerTable->Get(9));
  EXPECT_TRUE(leader->Has(eOS_HAS_TARGET));
  battle->SetOfficerTarget(5, -1);
  EXPECT_EQ(leader->target, nullptr);
  EXPECT_FALSE(leader->Has(eOS_HAS_TARGET));
  const f32 goal[2] = {7500.0f, 2500.0f};
  battle->SetOfficerMoveGoal(5, goal);
  // Replaces x alone. The goal written just before leaves z at 2500, and that value must still be
  // there afterwards.
  battle->SetOfficerMoveGoalX(5, 0.0f);
  EXPECT_EQ(leader->destX, 0.0f);
  EXPECT_EQ(leader->destZ, 2500.0f);
  battle->SetOfficerMoveWords(5, 3, 1);
  EXPECT_EQ(leader->moveMode, 3u);
  EXPECT_EQ(leader->moveWord2, 1u);
  // The page's "route dirty" request is kept in the officer's eOS_ADVANCING flag, so setting and
  // clearing it also changes what other readers of that flag see.
  battle->SetOfficerRouteDirty(5, true);
  EXPECT_TRUE(leader->Has(eOS_ADVANCING));
  battle->SetOfficerRouteDirty(5, false);
  EXPECT_FALSE(leader->Has(eOS_ADVANCING));
  // Cleared first, because the earlier setters may have raised it; the 1 checked below then
  // belongs to this call alone.
  leader->dirty = 0;
  battle->RaiseOfficerUpdateFlag(5);
  EXPECT_EQ(leader->dirty, 1);
  battle->SetOfficerTarget(200, 5);  // out of range: ignored
  SMenuRouteCell cell{};
  EXPECT_FALSE(battle->GetRouteCell(0, 0, &cell)) << "no stage map";
  // Called without a stage map to show that stopping a build that was never begun simply returns.
  battle->StopRouteTableBuild();
  EXPECT_EQ(battle->PlayGroupVoice(87, 26, 1, 0.0f), 0u) << "no voice set";

  // The objective slots are the goal display table.
  const SBattleGlobals saved = g_BattleGlobals;
  // A free objective slot carries 0xFFFFFFFF, so all slots are freed before slot 3 is given goal
  // 6. The look-up below goes by goal id and not by slot number: it finds goal 6 in slot 3 and
  // nothing for goal 5.
  for (u32& id : g_BattleGlobals.objectiveId) id = 0xFFFFFFFFu;
  g_BattleGlobals.objectiveId[3] = 6;
  // Fills the title to its last byte and leaves no terminator. The copy handed to the menu must
  // end by itself after 63 characters, because the page treats it as a string.
  std::memset(g_BattleGlobals.objectiveTitle[3], 'T', sizeof g_BattleGlobals.objectiveTitle[3]);
  std::snprintf(g_BattleGlobals.objectiveText[3], sizeof g_BattleGlobals.objectiveText[3], "%s", "hold the gate");
  g_BattleGlobals.objectiveIcon[3] = 1;
  SMenuGoalDisplay display{};
  ASSERT_TRUE(battle->GetGoalDisplay(6, &display));
  EXPECT_EQ(std::strlen(display.title), 63u) << "an unterminated title is cut";
  EXPECT_STREQ(display.detail, "hold the gate");
  EXPECT_EQ(display.flag, 1);
  EXPECT_FALSE(battle->GetGoalDisplay(5, &display));
  // The mark for a free slot is itself a value a caller could pass in. It has to be refused, or
  // the first free slot would be returned as a goal.
  EXPECT_FALSE(battle->GetGoalDisplay(0xFFFFFFFFu, &display)) << "free slots name no goal";
  g_BattleGlobals = saved;

  // The force table goes first, since force 1 still points to an officer in the other table. It is
  // given the heap it was made on.
  DestroyForceTable(&heap, g_pForceTable);
  g_pForceTable = nullptr;
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = nullptr;
  DisconnectServices();
}

// The campaign rules read the officers through the officer table and write
// their group flag back into the record.
TEST(CompositionRoot, TheCampaignReadsTheOfficerTable) {
  CTestHeap heap;
  ConnectServices();
  IOfficerTable* officers = g_CampaignServices.officers;
  ASSERT_NE(officers, nullptr);
  EXPECT_EQ(officers->GetOfficerCount(), 0u) << "no table yet";
  g_pOfficerTable = CreateOfficerTable(&heap);
  ASSERT_NE(g_pOfficerTable, nullptr);
  // The count decides how many records are in play, so officer 1 used below is the last of two.
  g_pOfficerTable->SetCount(2);
  COfficer* o = g_pOfficerTable->Get(1);
  o->state = eOS_IN_USE | eOS_WITHDRAWN | eOS_HIDDEN;
  o->person = 12;
  o->side = 1;
  o->voiceKind = 3;
  // Starts at 0 so that the 1 checked at the end can only come from WriteGroupFlags().
  o->dirty = 0;
  // The view splits the one state word into separate fields: in use appears as 0x01 in state,
  // withdrawn as 0x20 in flags2 and hidden as 0x02 in flags3. The campaign therefore sees flag
  // bytes and never the word itself.
  const S_OFFICER_VIEW v = officers->GetOfficer(1);
  EXPECT_EQ(v.state, 0x01);
  EXPECT_EQ(v.flags2, 0x20) << "withdrawn";
  EXPECT_EQ(v.flags3, 0x02) << "hidden";
  EXPECT_EQ(v.person, 12u);
  EXPECT_EQ(v.side, 1u);
  EXPECT_EQ(v.kind, 3u);
  // The group flag 0x02 arrives as eOS_EVENT_25 in the state word. The three flags that were set
  // before must survive, so the write replaces its own part of the word and not the whole, and it
  // marks the record as changed.
  officers->WriteGroupFlags(1, 0x02);
  EXPECT_EQ(o->state, eOS_IN_USE | eOS_WITHDRAWN | eOS_HIDDEN | eOS_EVENT_25);
  EXPECT_EQ(o->dirty, 1);
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = nullptr;
  DisconnectServices();
}

// The AI reads the battle items' effect records from the loaded item data.
TEST_F(WiredGame, TheAiReadsItemEffectsFromTheItemData) {
  orgl::test::CTestSystem system(orgl::test::kHardDiskOnly);
  ASSERT_TRUE(g_StartupHooks.archiveManager.create());
  ASSERT_NE(g_AiServices.gameData, nullptr);
  SAiItemEffect effect;
  // The role exists from the moment the root is connected, but it has data only after
  // LoadGameDataTables(). Until then it must answer false and not read a table that is not there.
  EXPECT_FALSE(g_AiServices.gameData->ItemEffect(0, &effect)) << "no item data yet";
  ASSERT_TRUE(LoadGameDataTables());
  // Item 55 is the last one with an effect record and 56 the first one refused, so the pair fixes
  // the upper bound exactly.
  EXPECT_TRUE(g_AiServices.gameData->ItemEffect(55, &effect));
  EXPECT_FALSE(g_AiServices.gameData->ItemEffect(56, &effect)) << "past the battle items";
  UnloadGameDataTables();
  g_StartupHooks.archiveManager.destroy();
}

// The online front: the pump stands still (the layer is never set up), the
// frame's status flag is the local-only bit, and termination leaves the
// connect dialog idle.
TEST(CompositionRoot, TheOnlineFrontAndItsReset) {
  ConnectServices();
  IOnlineHooks* online = g_FrameServices.online;
  ASSERT_NE(online, nullptr);
  // Called although the online layer was never set up: it must return without needing a
  // connection.
  online->UpdateFront(1.0f);
  g_NetSharedState.NetStatusFlags = kNetStatusLocalOnly;
  // The answer follows the shared status word: true for the local-only value and false for the
  // online value. The word is set back to 0 afterwards, as it is global.
  EXPECT_TRUE(online->IsStatusFlagSet());
  g_NetSharedState.NetStatusFlags = kNetStatusOnline;
  EXPECT_FALSE(online->IsStatusFlagSet());
  g_NetSharedState.NetStatusFlags = 0;

  (void)g_NetConnectDialog.StartConnect(1, 2);
  ASSERT_NE(g_StartupHooks.resetOnlineDialog, nullptr);
  // Called while a connect is under way. The dialog must return to idle and lose its run mode and
  // its stored parameter, so that a later connect does not start with leftovers.
  g_StartupHooks.resetOnlineDialog();
  EXPECT_EQ(g_NetConnectDialog.state, kNetConnectIdle);
  EXPECT_EQ(g_NetConnectDialog.runMode, 0u);
  EXPECT_EQ(g_NetConnectDialog.param1, 0u);
  DisconnectServices();
}

// The mini-games reach the decide button through g_MiniGameServices.
TEST(CompositionRoot, TheMiniGamesReadTheDecideButton) {
  // The decide mask is a global that the test overwrites twice, so the old value is kept and
  // restored after disconnecting.
  const u32 saved = DecideButtonMask;
  ConnectServices();
  ASSERT_NE(g_MiniGameServices.input, nullptr);
  DecideButtonMask = 8;
  EXPECT_EQ(MiniGameDecideBit(), 8u);
  // The two buttons trade places: with decide on 8 cancel must be 4, and with decide on 4 cancel
  // must be 8. The mini-games thus follow a change of the mask at once, with no call to tell them.
  EXPECT_EQ(MiniGameCancelBit(), 4u);
  DecideButtonMask = 4;
  EXPECT_EQ(MiniGameDecideBit(), 4u);
  EXPECT_EQ(MiniGameCancelBit(), 8u);
  DisconnectServices();
  EXPECT_EQ(g_MiniGameServices.input, nullptr);
  DecideButtonMask = saved;
}

// The story games reach the field world through g_MiniGameServices, and the
// field's places make them through the event subsystem's story-game entry.
TEST(CompositionRoot, TheStoryGamesReachTheFieldWorldAndTheFieldsPlacesMakeThem) {
  ConnectServices();
  const SMiniGameServices& m = g_MiniGameServices;
  EXPECT_EQ(m.characters, adapters::StoryWorldCharacters());
  EXPECT_EQ(m.effects, adapters::StoryWorldEffects());
  EXPECT_EQ(m.cameras, adapters::StoryWorldCameras());
  EXPECT_EQ(m.hud, adapters::StoryWorldHud());
  // The comparisons above would also pass if both sides were null, so each role is tested for
  // presence as well.
  for (const void* role :
       {(const void*)m.characters, (const void*)m.effects, (const void*)m.cameras, (const void*)m.hud})
    EXPECT_NE(role, nullptr);
  EXPECT_EQ(g_EventServices.storyMiniGames, adapters::StoryMiniGames());
  ASSERT_NE(g_EventServices.storyMiniGames, nullptr);
  // The item page the places' selections open and the notices' sub-dialog.
  ASSERT_NE(g_EventServices.fieldPages, nullptr);
  // Having a fieldPages role is not enough: it must also report that it can provide the item list
  // and the sub-dialog.
  EXPECT_TRUE(g_EventServices.fieldPages->HasItemListPage());
  EXPECT_TRUE(g_EventServices.fieldPages->HasFieldSubDialog());
  DisconnectServices();
  EXPECT_EQ(g_MiniGameServices.characters, nullptr);
}

// Flow states 34 and 70 reach the event scene through g_FlowServices, flow
// state 37 the portrait dialogue viewer.
TEST(CompositionRoot, FillsTheFlowStatesEventCallsAndTheViewer) {
  ConnectServices();
  const S_FLOW_SERVICES& f = g_FlowServices;
  EXPECT_NE(f.eventScenes, nullptr);
  EXPECT_NE(f.movieScript, nullptr);
  EXPECT_NE(f.talkScene, nullptr);
  EXPECT_NE(f.sceneScripts, nullptr) << "flow state 51's 2-D scene scripts";
  EXPECT_EQ(f.viewer, adapters::FlowViewer());
  // The states that run over a battle call the program's battle session.
  EXPECT_EQ(f.inBattle, static_cast<IInBattleHost*>(&CBattleSession::Program()));
  // The session implements several interfaces, and a pointer to one of them can differ in address
  // from a pointer to the whole object. The cast names the interface that is compared, so the
  // check is that each slot leads to the one program session.
  EXPECT_EQ(f.battleSwitch, static_cast<IBattleSwitchHost*>(&CBattleSession::Program()));
  EXPECT_EQ(g_BattleRulesServices.loadHost, static_cast<IBattleLoadHost*>(&CBattleSession::Program()))
      << "the battle load's host";
  // So do the field, the result screens, the battle entry and the menus' war map.
  EXPECT_EQ(f.fieldHost, static_cast<IFieldHost*>(&CBattleSession::Program()));
  EXPECT_EQ(f.explorationResult, static_cast<IExplorationResultHost*>(&CBattleSession::Program()));
  EXPECT_EQ(f.battleEntry, static_cast<IBattleEntryHost*>(&CBattleSession::Program()));
  EXPECT_EQ(g_MenuServices.warMap, static_cast<IMenuWarMap*>(&CBattleSession::Program()));
  DisconnectServices();
  // Tested over the whole table, so an entry that stayed behind is noticed even if no line above
  // names it.
  EXPECT_EQ(AnyEntry(g_FlowServices), nullptr);
}

// Flow state 36 reaches the cutscene player through its driver and the
// battle's header queue; the player's outside calls are filled but for the
// stage's event player, object level and grid owner and the HUD's markers.
TEST(CompositionRoot, FillsTheBattleCutsceneDriverAndItsHeaderQueue) {
  ConnectServices();
  const S_FLOW_SERVICES& f = g_FlowServices;
  ASSERT_NE(f.battleCutscene, nullptr);
  EXPECT_EQ(f.battleCutscene->GetPlayer(), nullptr) << "no world, no player";
  // A request marked as pending is meant for the player's own header. Without a world there is no
  // player to take it, so the call must answer false.
  SCutsceneRequest pendingWithoutWorld;
  pendingWithoutWorld.word = 45;
  ASSERT_NE(g_BattleRulesServices.eventStage, nullptr);
  EXPECT_FALSE(g_BattleRulesServices.eventStage->RequestCutscene(pendingWithoutWorld, true));
  // The world's player is the one the driver plays, until the world goes.
  auto world = std::make_unique<CBattleWorld>();
  // The world gets its player only through this call. The driver must then hand out the same
  // object that the world owns, and null again once the world is destroyed.
  AttachEventScenePlayer(*world);
  ASSERT_NE(world->GetEventScenePlayer(), nullptr);
  ASSERT_EQ(f.battleCutscene->GetPlayer(), world->GetEventScenePlayer());
  EXPECT_EQ(f.battleCutscene->GetPlayer()->GetState(), CCutscenePlayer::kIdle);
  EXPECT_NE(g_CutsceneServices.stage, nullptr);
  EXPECT_NE(g_CutsceneServices.scene, nullptr);
  ASSERT_NE(f.cutscene, nullptr);
  const SBattleGlobals saved = g_BattleGlobals;
  // The queue lives in the battle globals, so it is emptied first; the copy taken on the line
  // above brings back the former state at the end.
  g_BattleGlobals.queuedCutsceneCount = 0;
  SCutsceneHeader h;
  // The length field serves as a label, 1 to 3, so the order of the headers can be recognised when
  // they are taken out. Three fit; the fourth, labelled 4, must be refused and must not push out
  // the oldest.
  for (u16 i = 1; i <= 3; ++i) {
    h.length = i;
    EXPECT_TRUE(f.cutscene->PushCutsceneHeader(h));
  }
  h.length = 4;
  EXPECT_FALSE(f.cutscene->PushCutsceneHeader(h)) << "three headers at most";
  for (u16 i = 1; i <= 3; ++i) {
    ASSERT_TRUE(f.cutscene->PopCutsceneHeader(&h));
    EXPECT_EQ(h.length, i) << "first in, first out";
  }
  // The three pops above emptied the queue, so this one must report that nothing is left.
  EXPECT_FALSE(f.cutscene->PopCutsceneHeader(&h));
  // The battle events' requests: a pending one is the player's header, the
  // others are queued.
  ASSERT_NE(g_BattleRulesServices.eventStage, nullptr);
  SCutsceneRequest request;
  // Each field gets a value of its own so that the translation can be followed: to[2] becomes
  // target[2], word becomes length, option[0] becomes cameraMotion and flag becomes markerRefresh.
  request.to[2] = 700;
  request.word = 45;
  request.option[0] = 3;
  request.flag = 1;
  EXPECT_TRUE(g_BattleRulesServices.eventStage->RequestCutscene(request, true));
  const SCutsceneHeader& own = f.battleCutscene->GetPlayer()->Header();
  EXPECT_EQ(own.length, 45);
  EXPECT_EQ(own.target[2], 700);
  EXPECT_EQ(own.cameraMotion, 3);
  EXPECT_EQ(own.markerRefresh, 1);
  // The pending request went into the player's header and must not have been queued as well, or
  // the cutscene would be found twice.
  EXPECT_EQ(g_BattleGlobals.queuedCutsceneCount, 0u);
  request.word = 46;
  // With false as the second argument the same kind of request goes to the queue, and word 46
  // comes back from PopCutsceneHeader() as the length.
  EXPECT_TRUE(g_BattleRulesServices.eventStage->RequestCutscene(request, false));
  ASSERT_TRUE(f.cutscene->PopCutsceneHeader(&h));
  EXPECT_EQ(h.length, 46);
  f.battleCutscene->GetPlayer()->Header() = SCutsceneHeader{};
  world.reset();
  EXPECT_EQ(f.battleCutscene->GetPlayer(), nullptr) << "the player went with its world";
  g_BattleGlobals = saved;
  DisconnectServices();
  EXPECT_EQ(g_FlowServices.battleCutscene, nullptr);
  EXPECT_EQ(AnyEntry(g_CutsceneServices), nullptr);
}

// Around a cutscene the resource manager carries the world-hidden and
// cutscene bits and the listener stands at the cutscene's camera.
TEST(CompositionRoot, TheBattleAroundACutsceneCarriesItsBitsAndTheListenerFollowsTheCamera) {
  ConnectServices();
  const S_FLOW_SERVICES& f = g_FlowServices;
  ASSERT_NE(f.cutscene, nullptr);
  // The manager and the world below are local objects placed behind the global pointers. The
  // former pointers are kept and put back before the test ends.
  CGameResourceManager manager;
  CGameResourceManager* savedManager = g_pGameResourceManager;
  g_pGameResourceManager = &manager;
  CBattleWorld world;
  AttachEventScenePlayer(world);
  CBattleWorld* savedWorld = g_pBattleWorld;
  g_pBattleWorld = &world;

  f.cutscene->BeginCutsceneScene();
  EXPECT_TRUE(manager.HasFlags(CGameResourceManager::kFlagCutsceneRunning));
  f.cutscene->ShowWorldCharacters(false);
  EXPECT_TRUE(manager.HasFlags(CGameResourceManager::kFlagWorldHidden));
  CSceneCamera camera;
  // The target lies 100 units further along z than the eye, so the normalised direction is (0, 0,
  // 1). The listener must stand at the eye and face that way.
  camera.SetEye({10.0f, 20.0f, 30.0f, 1.0f});
  camera.SetTarget({10.0f, 20.0f, 130.0f, 1.0f});
  // The camera is handed to the player's own view, because PlaceCutsceneListener() takes no
  // argument and has to find the place through the running battle's player.
  f.battleCutscene->GetPlayer()->GetView().SyncCameras(camera);
  f.cutscene->PlaceCutsceneListener();
  EXPECT_EQ(g_SeListeners[0].position.x, 10.0f);
  EXPECT_EQ(g_SeListeners[0].position.y, 20.0f);
  EXPECT_EQ(g_SeListeners[0].position.z, 30.0f);
  EXPECT_NEAR(g_SeListeners[0].front.z, 1.0f, 1e-5f) << "facing the camera's target";
  // Showing the characters again clears the hidden bit while the cutscene still runs. The two bits
  // are separate, and EndCutsceneScene() clears the other one.
  f.cutscene->ShowWorldCharacters(true);
  EXPECT_FALSE(manager.HasFlags(CGameResourceManager::kFlagWorldHidden));
  f.cutscene->EndCutsceneScene();
  EXPECT_FALSE(manager.HasFlags(CGameResourceManager::kFlagCutsceneRunning));

  // The listeners are global as well, so the place taken from this camera is wiped for later
  // tests.
  ResetSeListeners();
  g_pBattleWorld = savedWorld;
  g_pGameResourceManager = savedManager;
  DisconnectServices();
}

// The post effects (the gokui blur's aperture bit) and the attachments read
// the one scene flag word of the resource manager; none is set without it.
TEST(CompositionRoot, ThePostEffectsAndTheAttachmentsReadTheResourceManagersSceneFlagWord) {
  ConnectServices();
  ASSERT_NE(g_PostEffectServices.game, nullptr);
  ASSERT_NE(g_BattleWorldServices.resourceFlags, nullptr);
  CGameResourceManager* savedManager = g_pGameResourceManager;
  // Without a manager both readers must answer 0, which lets the post effects and the attachments
  // ask at any time.
  g_pGameResourceManager = nullptr;
  EXPECT_EQ(g_PostEffectServices.game->GetSceneFlags(), 0u);
  EXPECT_EQ(g_BattleWorldServices.resourceFlags->Word(), 0u);
  CGameResourceManager manager;
  g_pGameResourceManager = &manager;
  const u32 words[] = {0x100, 0x200 | CGameResourceManager::kFlagWorldHidden, 0};
  for (u32 word : words) {
    // SetFlags() changes only the bits it is given, so the old word is cleared first. For the last
    // word, 0, the second call sets nothing, and without the clearing the bits of the word before
    // would still be there.
    manager.SetFlags(~0u, false);
    manager.SetFlags(word, true);
    EXPECT_EQ(g_PostEffectServices.game->GetSceneFlags(), word);
    EXPECT_EQ(g_BattleWorldServices.resourceFlags->Word(), word);
  }
  // The loop ended with an empty word, so the value seen by the post effects must be exactly
  // 0x100. Writing goes through the battle world's role and reading through the other one, which
  // shows that they share the word.
  g_BattleWorldServices.resourceFlags->Set(0x100, true);
  EXPECT_EQ(g_PostEffectServices.game->GetSceneFlags(), 0x100u) << "one word: what the world sets the post effects see";
  g_pGameResourceManager = savedManager;
  DisconnectServices();
}

// The battle road's states reach the battle main object through one host;
// the field event manager's saved queue waits for the event subsystem (none
// saved). Without a battle loaded the host answers the empty battle.
TEST(CompositionRoot, FillsTheBattleRoadWithTheSavedFieldEventCount) {
  ConnectServices();
  const S_FLOW_SERVICES& f = g_FlowServices;
  ASSERT_NE(f.battleRoad, nullptr);
  ASSERT_NE(f.loadScreen, nullptr);
  ASSERT_NE(f.battleData, nullptr);
  // The count comes from a saved queue that outlasts a test, so it is emptied before 0 is
  // expected.
  ClearSavedFieldEventQueue();
  EXPECT_EQ(f.battleData->SavedFieldEventCount(), 0u);
  EXPECT_FALSE(f.loadScreen->LoadScreenHasPage()) << "no loading tips screen before the resource manager starts";
  // The content check takes the battle main object's report of an abandoned
  // load once; a failed load step alone is no report.
  CBattleMain* const savedMain = g_pBattleMain;
  g_pBattleMain = nullptr;
  EXPECT_FALSE(f.battleData->TakeDiscardReport()) << "no battle main object";
  CBattleMain main;
  g_pBattleMain = &main;
  // A row gives the error bits before the call, whether a report is expected, and the bits that
  // must be left afterwards.
  struct Case {
    u8 errors;
    bool report;
    u8 left;
  };
  const Case cases[] = {
      {0, false, 0},
      {CBattleMain::kLoadErrorStep, false, CBattleMain::kLoadErrorStep},
      {CBattleMain::kLoadErrorEventData, true, 0},
      {CBattleMain::kLoadErrorStep | CBattleMain::kLoadErrorEventData, true, CBattleMain::kLoadErrorStep},
  };
  for (const Case& c : cases) {
    main.m_loadErrors = c.errors;
    // Taking the report clears the event-data bit and leaves the step bit. With both set, the
    // first call answers true and leaves kLoadErrorStep, and the second call answers false because
    // the remaining bit alone is no report.
    EXPECT_EQ(f.battleData->TakeDiscardReport(), c.report) << int{c.errors};
    EXPECT_EQ(main.m_loadErrors, c.left) << int{c.errors};
    EXPECT_FALSE(f.battleData->TakeDiscardReport()) << "taken once";
  }
  g_pBattleMain = savedMain;
  DisconnectServices();
  EXPECT_EQ(g_FlowServices.battleRoad, nullptr);
}

// The load screens are the resource manager's loading tips screen: the
// battle load's on its glossary page, the field load's on its pop-up page
// (no known term or seen pop-up here: no tips, no prompt).
TEST_F(WiredGame, TheLoadScreensAreTheLoadingTipsScreenInTheirModes) {
  IFlowLoadScreen* road = g_FlowServices.loadScreen;
  ASSERT_NE(road, nullptr);
  // No term known and no pop-up seen, whatever an earlier road left.
  const CGameFlags savedFlags = g_GameFlags;
  // The tips depend on the terms and pop-ups recorded in the game flags. Emptying them makes it
  // certain that the screen has no page to show in either mode.
  g_GameFlags.Reset();
  struct Case {
    u32 mode;
    u32 screenMode;
    i32 page;
  };
  // Each row pairs the mode the flow states ask for with the mode and the page the tips screen
  // must then have, so the mapping is checked for the battle load and for the field load.
  for (const Case c : {Case{IFlowLoadScreen::kLoadScreenGlossary, CLoadingTipsScreen::kModeGlossary,
                            CLoadingTipsScreen::kGlossaryPage},
                       Case{IFlowLoadScreen::kLoadScreenPopups, CLoadingTipsScreen::kModePopups,
                            CLoadingTipsScreen::kPopupPage}}) {
    SCOPED_TRACE(c.mode);
    // The screen exists between Start() and Stop(). OpenLoadScreen() needs it, and after Stop()
    // the getter must return null while LoadScreenHasPage() still answers false.
    ASSERT_TRUE(adapters::LoadingTipsNeighbour()->Start());
    road->OpenLoadScreen(c.mode);
    const CLoadingTipsScreen* tips = adapters::LoadingTipsScreen();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->mode, c.screenMode);
    EXPECT_EQ(tips->currentPage, c.page);
    EXPECT_FALSE(road->LoadScreenHasPage());
    adapters::LoadingTipsNeighbour()->Stop();
    EXPECT_EQ(adapters::LoadingTipsScreen(), nullptr);
    EXPECT_FALSE(road->LoadScreenHasPage());
  }
  g_GameFlags = savedFlags;
}

// The field event manager makes the glossary page through its own table;
// the page comes up in event mode with the message's terms.
TEST_F(WiredGame, GivesTheEventSubsystemTheGlossaryPage) {
  ASSERT_NE(g_EventServices.menus, nullptr);
  // The page is made through the event subsystem's menu role and belongs to the caller, who must
  // give it back with Release() as at the end of this test.
  IEventGlossaryPage* page = CreateEventGlossaryPage();
  ASSERT_NE(page, nullptr);
  page->Setup(1, 0x3);
  page->AddTerm(4);
  page->AddTerm(2);
  // Setting up the page and adding terms do not show it: it stays hidden, with the first entry
  // selected.
  EXPECT_TRUE(page->IsHidden());
  EXPECT_EQ(page->GetSelectedIndex(), 0u);
  page->Release();
}

// The story and war-entry states reach the capture surface, the battle's
// mode and scenario, the stored selection, the wars' introduction events
// the pending battle entry, the battle-entry commits, the stage-result event
// and the sequence records' chapter bytes.
TEST(CompositionRoot, FillsTheStoryRoadsCalls) {
  ConnectServices();
  const S_FLOW_SERVICES& f = g_FlowServices;
  ASSERT_NE(f.battleData, nullptr);
  ASSERT_NE(f.story, nullptr);
  // The war's introduction event goes to its chapter list's cursor; a war
  // past the lists is dropped, an event past 48 is none.
  const CWarRecordData savedWars = g_WarRecordData;
  g_WarRecordData.Reset();
  // War 4 with event 6 is the plain case. War 12 is the last list, but event 60 is past 48, so its
  // cursor must hold kNoIntroductionEvent; war 13 is past the lists and must write nothing at all.
  f.story->SetWarIntroduction(4, 6);
  f.story->SetWarIntroduction(12, 60);
  f.story->SetWarIntroduction(13, 7);
  EXPECT_EQ(g_WarRecordData.m_cursors[4].introductionEvent, 6);
  EXPECT_EQ(g_WarRecordData.m_cursors[12].introductionEvent, kNoIntroductionEvent);
  // Looks at some of the other cursors, to see that no call wrote to a neighbouring list.
  for (u32 list : {0u, 3u, 5u, 11u}) EXPECT_EQ(g_WarRecordData.m_cursors[list].introductionEvent, kNoIntroductionEvent);
  g_WarRecordData = savedWars;
  // The pending battle entry of the progress data: a chapter's sequence is
  // the sequence state's, a war the progress word, the stored war the war
  // records' saved war number.
  const CProgressData savedProgress = g_ProgressData;
  const S_SEQUENCE_STATE savedSequence = g_SequenceState;
  // A row gives the kind, the progress word and the saved war number, followed by the id and the
  // war that GetPendingEntry() must make of them.
  struct PendingCase {
    u8 kind;
    u16 word;
    i32 savedWar;
    u32 id, war;
  };
  // Sequence 160 with parameter 12 stays the same for all the cases, so a case that ignores the
  // sequence shows by its id.
  g_SequenceState.currentId = 160;
  g_SequenceState.params[0] = 12;
  // Kind 0 takes its id from the sequence, so it gives 160 although the word is 7; the other kinds
  // here take the word itself, 7 or 65535. A saved war of -1 means none and comes out as 13, one
  // past the last list, while 3, 12 and 13 pass through unchanged.
  for (const PendingCase& c : {PendingCase{0, 7, 3, 160, 3}, PendingCase{2, 7, -1, 7, 13},
                               PendingCase{3, 65535, 12, 65535, 12}, PendingCase{5, 65535, 13, 65535, 13}}) {
    SCOPED_TRACE(static_cast<u32>(c.kind));
    g_ProgressData.m_phase = c.kind;
    g_ProgressData.m_selectedRow = c.word;
    g_WarRecordData.m_lastOpenedList = c.savedWar;
    S_PENDING_STORY_ENTRY entry{};
    ASSERT_TRUE(f.story->GetPendingEntry(&entry));
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.id, c.id);
    EXPECT_EQ(entry.parameter, 12u);
    EXPECT_EQ(entry.war, c.war);
  }
  // Applying a chapter's sequence makes it the pending entry (kind 0).
  g_ProgressData.m_phase = 5;
  ASSERT_NE(g_FrameServices.sequenceSetup, nullptr);
  // Kind 0 with sequence 160 must replace the kind 5 set above, so that the next pending entry is
  // read as a chapter's sequence.
  g_FrameServices.sequenceSetup->SetProgressGlobals(0, 160, 65535);
  EXPECT_EQ(g_ProgressData.m_phase, 0);
  g_ProgressData = savedProgress;
  g_SequenceState = savedSequence;
  EXPECT_NE(g_FrameServices.sequenceSetup, nullptr) << "the sequence's battle set-up";
  DisconnectServices();
  EXPECT_EQ(AnyEntry(g_FlowServices), nullptr);
  EXPECT_EQ(g_FrameServices.sequenceSetup, nullptr);
}

}  // namespace
