// The composition root. Read it from the bottom: ConnectServices names every
// slot of every seam, filled or empty on purpose, and DisconnectServices
// empties them again. The adapters it connects live in app/adapters/, one
// file for each subsystem they adapt.
#include "app/composition_root.h"

#include "app/achievement_manager.h"
#include "game/session/adapters/ai.h"
#include "app/adapters/archives.h"
#include "game/session/adapters/battle.h"
#include "game/session/adapters/battle_hud.h"
#include "game/session/adapters/battle_world_holds.h"
#include "game/session/adapters/battle_world_roles.h"
#include "game/session/adapters/field_item_host.h"
#include "game/session/adapters/battle_road.h"
#include "game/session/adapters/field_road.h"
#include "game/session/adapters/battle_rules.h"
#include "game/session/adapters/battle_views.h"
#include "game/session/adapters/battle_cutscene.h"
#include "game/session/adapters/boot.h"
#include "game/session/adapters/camp_menu.h"
#include "game/session/adapters/custom_persons.h"
#include "app/adapters/effect.h"
#include "game/session/adapters/event.h"
#include "game/session/adapters/event_world.h"
#include "game/session/adapters/field_hud.h"
#include "game/session/adapters/field_item_page.h"
#include "game/session/flow_services.h"
#include "game/session/adapters/flow_states.h"
#include "game/session/adapters/game_data.h"
#include "game/session/adapters/hud.h"
#include "game/session/adapters/in_battle.h"
#include "app/adapters/input.h"
#include "game/session/adapters/loading_tips.h"
#include "game/session/adapters/menu.h"
#include "game/session/adapters/portrait_scene.h"
#include "game/session/adapters/online.h"
#include "game/session/adapters/online_battle.h"
#include "app/adapters/render.h"
#include "game/session/adapters/save_boxes.h"
#include "app/adapters/settings.h"
#include "app/adapters/sound.h"
#include "game/session/adapters/stage_battle.h"
#include "game/session/adapters/stage_world.h"
#include "app/adapters/startup_steps.h"
#include "game/session/adapters/stage_views.h"
#include "game/session/adapters/story_games.h"
#include "game/session/battle_session.h"
#include "app/adapters/ui.h"
#include "app/adapters/window.h"
#include "app/app_window.h"
#include "game/session/boot_states.h"
#include "app/display_setup.h"
#include "game/session/flow_state.h"
#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "app/game_data_check.h"
#include "app/graphics_device.h"
#include "app/input_mapper.h"
#include "app/memory_blocks.h"
#include "app/pad_input.h"
#include "game/session/sequence_queue.h"
#include "game/session/shell_services.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/startup_hooks.h"
#include "engine/core/back_read.h"
#include "engine/core/dlc_archive_list.h"
#include "engine/core/link_data.h"
#include "engine/effect/default_effect_shader.h"
#include "engine/effect/effect_curves.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_envelope.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture_set.h"
#include "engine/scene/terrain.h"
#include "game/ai/ai_command_update.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_system.h"
#include "game/ai/ai_troop.h"
#include "game/audio/battle_sound_director.h"
#include "game/audio/bgm_player.h"
#include "game/audio/movie_player.h"
#include "game/audio/movie_screen.h"
#include "game/audio/se_manager.h"
#include "game/audio/se_tables.h"
#include "game/audio/sound_system.h"
#include "game/audio/sound_world.h"
#include "game/audio/voice_player.h"
#include "game/battle/state/battle_state.h"
#include "game/event/event_director_state.h"
#include "game/hud/fieldmenu/field_menu.h"
#include "game/battle/state/force_record.h"
#include "game/battle/attack_volume.h"
#include "game/battle/battle_services.h"
#include "game/battle/battle_world.h"
#include "game/battle/chara_sound.h"
#include "game/battle/character.h"
#include "game/battle/character_behaviour.h"
#include "game/battle/model/chara_model_source.h"
#include "game/battle/player/game_camera.h"
#include "game/battle/player/player_data.h"
#include "game/battle/player/set_piece_cameras.h"
#include "game/battle/projectile.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_frame.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/stage_result.h"
#include "game/battle/shot_param.h"
#include "game/minigame/minigame_services.h"
#include "game/data/campaign_data.h"
#include "game/data/campaign_services.h"
#include "game/data/game_data_files.h"
#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"
#include "game/data/names.h"
#include "game/data/progress_data.h"
#include "game/data/resource_release_level.h"
#include "game/data/resources/game_resource_manager.h"
#include "game/data/resources/resource_services.h"
#include "game/data/roster_data.h"
#include "game/data/save_block.h"
#include "game/data/save_data_manager.h"
#include "game/data/save_services.h"
#include "game/effect/effect_manager.h"
#include "game/effect/effect_view_inputs.h"
#include "game/effect/figure_beam.h"
#include "game/effect/parts_model_cache.h"
#include "game/effect/post_effect_controller.h"
#include "game/effect/post_effect_services.h"
#include "game/effect/stage_effects_adapter.h"
#include "game/event/scene/scene_chara_id.h"
#include "game/hud/hud_services.h"
#include "game/menu/ui_system.h"
#include "game/online/net_connect_dialog.h"
#include "game/online/net_message.h"
#include "game/online/net_senders.h"
#include "game/online/net_session_worker.h"
#include "game/online/net_shared_state.h"
#include "game/online/net_ui.h"
#include "game/render/body_shape.h"
#include "game/render/custom_chara.h"
#include "game/render/custom_chara_cache.h"
#include "game/render/custom_chara_compositor.h"
#include "game/render/draw_list_drawing.h"
#include "game/render/map_renderer.h"
#include "game/render/orbit_camera.h"
#include "game/render/render_target_pool.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/render/screen_overlay.h"
#include "game/render/view_draw_setup.h"
#include "game/render/view_passes.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_scene_task.h"
#include "game/render/warmap/map_view.h"
#include "game/stage/stage_effects.h"
#include "game/stage/stage_flow.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_terrain.h"
#include "game/stage/stage_timeline_target.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/menu/image_slideshow.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/menu/popup_panel.h"
#include "game/ui/parts/loading_screen.h"
#include "game/ui/parts/saving_indicator.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/dxgi.h"
#include "platform/steam.h"
#include "platform/window.h"

namespace {

// Objects the root owns and hands over whole.
// Units built from parts, and the beams' pool, while a battle loads.
CPartsModelRequests g_partsModelRequests;
CPartsModelCacheLoads g_partsModelCacheLoads;
CFigurePoolLoads g_figurePoolLoads;
// The set pieces' cameras are the players' (game/battle/player); the HUD
// lock-on indicator is the battle HUD's unit labels.
adapters::CHudSetPieceCameras g_setPieceCameras;
// The stage's effects go to the effect manager alive at each call.
CStageEffectsAdapter g_stageEffects;
// The effect draw passes read the scene root and the current battle view.
CSceneRootEffectInputs g_effectViewInputs;

}  // namespace

// ---- the start-up hooks -------------------------------------------------------------

S_STARTUP_HOOKS DefaultStartupHooks() {
  using namespace adapters;
  S_STARTUP_HOOKS h{};
  h.platformLibrary = {"platform library", StartPlatformLibrary, plat::SteamAPI_Shutdown, false};
  h.createGraphicsDevice = CreateGraphicsDeviceServices;
  h.createSoundDevice = CreateEngineSoundDevice;
  h.releaseSoundDevice = ReleaseEngineSoundDevice;
  h.overlayListener = {"overlay listener", StartOverlayListener, DestroyOverlayListener, false};
  h.archiveManager = {"archive manager", StartArchiveManager, orgl::DestroyLinkDataManager, false};
  h.backReadManager = {"background-read manager", StartBackReadManager, CBackReadMgr::Destroy, false};
  h.achievements = {"achievement manager", StartAchievementManager, DestroyAchievementManager, false};
  h.pads = {"pads", StartPads, TermPads, false};
  h.inputMapper = {"input mapper", StartInputMapper, DestroyInputMapper, false};
  // Its release destroys a save-data manager a flow state left behind.
  h.progressData = {"progress data", StartProgressData, CSaveDataManager::Destroy, false};
  h.flowStates = {"flow-state manager", StartFlowStates, StopFlowStates, false};
  h.uiSystem = {"UI system", StartUiSystem, StopUiSystem, false};
  h.boneSetPool = {"bone-set pool", StartBoneSetPool, StopBoneSetPool, false};
  h.gameSound = {"game sound", StartGameSound, TermSoundSystem, false};
  h.loadArchiveFile = LoadArchiveFile;
  h.flushBackReads = FlushBackReads;
  h.termGameData = TermGameData;
  h.releaseDlcList = orgl::CDlcArchiveList::Destroy;
  h.resetOnlineDialog = ResetOnlineDialog;
  h.rebuildDisplayTargets = RebuildDisplayTargets;

  h.game = &g_FlowStateManager;
  h.runGameLoop = RunGameLoop;
  h.requestQuit = RequestQuit;
  h.needsAsyncLoad = NeedsAsyncLoad;
  h.setFrameMode = SetFrameMode;
  h.markGameStarted = MarkGameStarted;
  return h;
}

namespace {

class CShellAchievements final : public IShellAchievements {
 public:
  void Unlock(u32 id) override {
    if (g_pAchievementManager) (void)g_pAchievementManager->RequestUnlock(id);
  }
  void StartStatistics() override {
    if (g_pAchievementManager) g_pAchievementManager->Start();
  }
  bool StatisticsPending() override { return g_pAchievementManager && !g_pAchievementManager->IsReady(); }
};

class CShellInput final : public IShellInput {
 public:
  void SetPlayerMapping(u32 player1, u32 player2, u32 shared) override {
    if (g_pInputMapper) g_pInputMapper->SetPlayerMapping(player1, player2, shared);
  }
  bool IsKeyDown(u32 code) override {
    const CKeyboard* keyboard = g_pInputMapper ? g_pInputMapper->GetKeyboard() : nullptr;
    return keyboard && keyboard->IsDown(code);
  }
  bool AnyKeyDown() override {
    const CKeyboard* keyboard = g_pInputMapper ? g_pInputMapper->GetKeyboard() : nullptr;
    return keyboard && keyboard->AnyDown();
  }
  u32 KeySlotCode(u32 slot) override { return GetKeySlotCode(slot); }
};

class CShellWindow final : public IShellWindow {
 public:
  u32 ConfigValue(u32 index) override { return ::GetConfigValue(index); }
  void RequestAppExit() override { SetAppExitFlag(&g_AppWindow, 1); }
};

class CShellEffects final : public IShellEffects {
 public:
  bool StartEffectManager() override { return adapters::StartEffectManager(); }
  void StopEffectManager() override { adapters::StopEffectManager(); }
};

CShellAchievements g_shellAchievements;
CShellInput g_shellInput;
CShellWindow g_shellWindow;
CShellEffects g_shellEffects;

}  // namespace

S_SHELL_SERVICES ShellServices() {
  return {&g_shellAchievements, &g_shellInput, &g_shellWindow, &g_shellEffects, adapters::ViewSceneEffectInputs()};
}

// ---- the seams --------------------------------------------------------------------
// One line a slot. A new subsystem replaces its slot's nullptr with its
// adapter (or its object) and takes its row out of the registry of
// stand-ins (app/stand_ins.md).

void ConnectServices() {
  g_StartupHooks = DefaultStartupHooks();
  g_ShellServices = ShellServices();
  g_BootServices = adapters::BootServices();
  g_BattleRulesServices = adapters::BattleRulesServices();
  g_BattleRulesServices.eventWorld = adapters::EventWorld();
  g_AiServices = adapters::AiServices();
  g_HudServices = adapters::HudServices();
  g_MenuServices = adapters::MenuServices();
  g_EventServices = adapters::EventServices();
  // Fishing (game 1) and the barrage game (game 3) of the field's places.
  g_EventServices.storyMiniGames = adapters::StoryMiniGames();
  // The item page of gifts, the mini-game selections and placements.
  g_EventServices.fieldPages = adapters::FieldPages();
  adapters::FillEventSceneFlowServices(&g_FlowServices);
  adapters::FillCampaignFlowServices(&g_FlowServices);
  adapters::FillBattleRoadFlowServices(&g_FlowServices);
  adapters::FillFieldRoadFlowServices(&g_FlowServices);
  g_FlowServices.inBattle = &CBattleSession::Program();
  g_FlowServices.battleSwitch = &CBattleSession::Program();
  g_FlowServices.fieldHost = &CBattleSession::Program();
  g_FlowServices.explorationResult = &CBattleSession::Program();
  // The battle-entry sequence's war map, icon layer, capture and pages.
  g_FlowServices.battleEntry = &CBattleSession::Program();
  g_MenuServices.warMap = &CBattleSession::Program();
  adapters::FillBattleCutsceneFlowServices(&g_FlowServices);
  g_CutsceneServices = adapters::CutsceneServices();
  // The mini-games read the decide button as the HUD does.
  g_MiniGameServices.input = adapters::MiniGameInput();
  // The story games' field world: characters, cameras, shots, effects, HUD.
  adapters::FillStoryWorldServices(&g_MiniGameServices);

  S_FRAME_SERVICES& f = g_FrameServices;
  f.recorder = GetGraphicsFrameRecorder();
  f.engine = GetGraphicsEngineFrame();
  f.targetPool = adapters::RenderTargetPool();
  f.stageEnvironment = nullptr;  // the stage environment (game/render)
  f.display = adapters::WindowDisplay();
  f.ui = adapters::FlowUi();
  f.sound = adapters::GameSoundHooks();
  f.online = adapters::OnlineFront();
  f.archive = adapters::ArchiveBatches();
  f.backRead = adapters::BackReads();
  f.pump = adapters::WindowMessagePump();
  f.input = adapters::FrameInput();
  f.gameData = adapters::FlowGameData();
  f.sequenceSetup = adapters::SequenceSetup();
  f.overlay = adapters::ScreenOverlay();
  f.customChara = adapters::CustomCharaFrame();

  S_CAMPAIGN_SERVICES& c = g_CampaignServices;
  c.achievements = adapters::CampaignAchievements();
  c.goalNotices = adapters::HudGoalNotices();
  c.sceneQueue = adapters::SceneRequestQueue();
  c.stageResult = GetStageResultSavePart();
  c.battle = adapters::BattleHost();
  c.options = adapters::OptionsHost();
  c.exploration = nullptr;  // the area and stage maps (game/stage)
  c.addOns = adapters::AddOnContent();
  // The look records' parts: their textures' extra content and the look presets.
  c.lookParts = GetLookParts();
  c.officers = adapters::CampaignOfficers();
  c.battleEvents = adapters::BattleEvents();
  c.customPersons = adapters::CustomPersons();
  c.campMenu = adapters::CampMenu();
  c.voicePlayer = adapters::VoicePlayer();
  c.keyTable = adapters::InputKeyTable();

  S_SAVE_SERVICES& s = g_SaveServices;
  s.settings = adapters::SaveSettings();
  s.prompt = adapters::SavePromptBox();
  s.message = adapters::SaveMessageBox();
  s.sound = adapters::SaveSoundEffects();

  S_POST_EFFECT_SERVICES& p = g_PostEffectServices;
  p.game = adapters::PostEffectGameInputs();
  p.scene = adapters::PostEffectSceneInputs();
  // g_EffectServices (game/effect): stage, players and battle are the
  // running battle's, installed and cleared by the in-battle state's host;
  // the scene inputs are the views' own outside a battle, the battle's in one.
  g_EffectServices.view = &g_effectViewInputs;
  g_EffectServices.scene = adapters::ViewSceneEffectInputs();

  SBattleWorldServices& w = g_BattleWorldServices;
  // The battle world makes its players' data (cameras, views) through the
  // player library, which sits above the battle.
  w.players = adapters::BattleWorldPlayers();
  // The characters' behaviour frame reaches the pads and the flow's frame mode.
  w.pads = adapters::BattleWorldPads();
  // The set pieces' focus camera, shakes and recentre go to the players'
  // cameras; their action cameras, AI commands, HUD and sprites answer
  // "none" until the battle presentation, AI and HUD override them.
  w.setPieces = &g_setPieceCameras;
  // The characters' sounds and side effects go to game sound and the effect manager.
  w.sound = GetGameCharaSoundOutput();
  // Shots come from the loaded parameter tables and launch through the projectile pool.
  w.shots = GetTableBattleShots();
  // Items and pickups go to the player forces; the pick-up test reads pad 0.
  w.fieldItems = adapters::FieldItemHost();
  // Spawns wait for their models in the game resource manager's caches.
  w.modelQueries = adapters::ModelLoadQueries();
  // Attachments take their entries and models from the parameter tables' model table.
  w.attachmentModels = adapters::AttachmentModels();
  // The visuals build their models from the game resource manager's caches.
  w.modelResources = adapters::CharaModelResources();
  // Custom characters build the parts their equipment puts in place.
  w.customAppearance = adapters::CustomAppearance();
  // Their body, face and part textures are composed by the custom compositor.
  w.appearanceCompositor = adapters::AppearanceCompositor();
  // Their body shapes come from the start-up bone-set pool.
  w.bodyShapes = adapters::BodyShapePool();
  // Spawn descriptors come from the game data's person and chara tables.
  w.modelDescriptors = adapters::ModelDescriptorSources();
  // The characters run the action records and motions of the loaded
  // battle layouts and motion packs.
  w.characterTables = adapters::CharacterDataTables();
  // The characters read their AI commands' character and side and write their sync value.
  w.aiTargets = adapters::AiCommandTargets();
  w.aiRecords = adapters::AiCommandRecords();
  // The pads and the battle timer wait for the field's events, menu, story
  // sequence and HUD banners.
  w.holds = adapters::BattleWorldHolds();
  // The ground, the route cells and the volumes' sweep are the running
  // battle's stage.
  w.stage = adapters::BattleWorldStage();
  // Shots, hit shapes and effect definitions come from the parameter tables
  // and files read when the battle world is made.
  w.tables = adapters::BattleWorldTables();
  // The view camera and the fences are the effect manager's and the
  // engine graphics context's.
  w.graphics = adapters::BattleWorldGraphics();
  // The online status word, the mounts' rosters, the effect inputs and the
  // in-battle cutscene's player.
  w.session = adapters::BattleWorldSession();
  // A player's landed hit clears a bit of the game resource manager's flag
  // word; the attachments read it (hide new ones, keep them updating).
  w.resourceFlags = adapters::ResourceFlagWord();
  // The character steps of the world's frame that are built.
  InstallCharacterSteps();

  SetGameDataFileSource(adapters::ArchiveFiles(), &g_MainHeap);
  // The name rules' scenario substitutions follow the battle rules' current scenario.
  SetScenarioIdQuery(&adapters::CurrentScenarioId);
  S_RESOURCE_SERVICES& r = g_ResourceServices;
  r.motionFlags = nullptr;  // no motion-flag table is known: every motion of a pack loads
  r.eventScene = nullptr;   // the event scenes' texture switch (game/event)
  r.renderSetup = adapters::ResourceRenderSetup();
  r.extraContent = GetEngineExtraContentSource();
  // The battle layouts' effect parameter tables (game/battle).
  r.battleWorld = adapters::BattleLayoutWorld();
  r.isListedSeId = &se::IsListedSeId;
  // The parameter tables' model table and model-set parameters (game/battle).
  r.worldTables = adapters::ResourceWorldTables();
  r.units = nullptr;        // the battle world's unit manager and the battle's unit slot count (game/battle)
  r.partsModels = &g_partsModelRequests;
  r.customChara = adapters::CustomCharaResources();
  // The load queue's bank commands load and release the game sound manager's character banks.
  r.soundBanks = GetSeBankLoads();
  r.renderStart = adapters::ResourceRenderStart();
  r.effectManager = nullptr;  // none of its own: the boot state makes the game effect manager
  r.screenSupport = adapters::LoadingTipsNeighbour();  // the loading tips screen (game/menu/system)
  // The world sub-manager (the battle parameter tables) and the battle world (game/battle).
  r.world = adapters::ResourceWorld();
  r.figures = &g_partsModelCacheLoads;
  r.figurePlanes = &g_figurePoolLoads;
  // The model update system drives the character model pools (game/battle):
  // made at the manager's start, recorded each frame, destroyed at its end.
  r.modelUpdate = GetCharaModelUpdateServices();
  r.screenSize = adapters::ResourceScreenSize();
  r.stageEnvironment = adapters::ResourceStageEnvironment();
  // g_pGameResourceManager: made by the boot state's second pass, released by
  // TermGameData (g_BootServices above).
  S_UI_SERVICES& u = g_UiServices;
  u.mainHeap = &g_MainHeap;
  u.frame = adapters::UiFrame();
  u.screenEffects = adapters::UiScreenEffects();  // the game effect manager's screen pass
  u.input = adapters::UiInput();
  u.sound = adapters::UiSound();
  u.battle = adapters::UiBattle();
  // A composed character waits for the game resource manager's loads of its look.
  SetCustomCharaCompositorServices({&adapters::IsCustomCharaReady, &BindShared2DPixelShader});
  SetGameSoundWorld(adapters::GameSoundWorld());
  SetBattleSoundWorld(adapters::BattleSoundWorld());
  SetCameraStickReader(&adapters::CameraStick);
  // Motion cameras count fixed sample times in frames of the frame mode.
  SetCameraFrameModeReader(&GetFrameMode);
  // The renderer's frame reads the graphics settings every frame.
  SetRendererSettingsReader(&GetConfigValue);
  SetDisplayModeSeams(adapters::DisplayModeSeams());
  // Each view pass lends the battle stage's player view the pool's pass
  // textures.
  SetStageViewPassTextures(adapters::StageViewPassTextures());
  // The model draw lists draw their parts with the mesh-part drawers.
  g_DrawListPartSeams = DefaultDrawListPartSeams();
  // The renderer empties the graphics queue through the frame's flush.
  SetRendererFlushFunction(&FlushGraphics);
  // The renderer's view draws: the model draw-list set, the scene views'
  // local lights and the current flow state; the effect manager's part is
  // set by the boot road's effect-manager step while the manager exists
  // (adapters::StartEffectManager), the battle's scene view by the
  // in-battle state while a battle runs. The stage's draws and the figure
  // planes stay out until they register with the renderer.
  SetViewDrawSeams(adapters::WithSceneViewDraws(GetViewDrawSeams()));
  // The engine's texture sets follow the live texture-filter setting.
  orgl::SetTexFilterQuery(&adapters::TexFilterSetting);
  // g_pMapRenderer (game/render/warmap) is made by LoadMapScene, and
  // g_pMapPlaceTable (game/render) is the loaded place table the
  // battle-entry sequence's host hands over for the sequence's life; every
  // map renderer takes the orbit camera, the map effect system and the
  // render scene.
  UseOrbitCameraForWarMap();
  UseMapEffectSystem();
  UseMapSceneTask();
  SetMapFrameTimeSource(&adapters::FlowStepTime);
  SetMapAppearanceSource(&adapters::WarMapAppearanceSet);
  SetMapPadReader(&adapters::MapPadSticks);
  // The numbered and event movie screens; flow state 70 (CMovieState, not
  // built yet) and the event scenes create them and play through them.
  orgl::SetMovieServices(adapters::MovieServices());
  // In flow state 48 only the first three online message types are handled.
  SetNetFlowStateQuery(&adapters::CurrentFlowStateId);
  // The connect dialog shows the UI's text boxes and dims through the 2-D
  // layer; the state screens' status indicator is the one a flow state made.
  adapters::AttachNetBoxes(true);
  g_pNetUi = adapters::NetUi();
  g_pNetStatusIndicator = adapters::NetStatusIndicatorSlot();
  // The battle the online layer reads and its receipt handlers write.
  g_pNetBattle = adapters::NetBattle();
  // Effect records of kind 1 load as particle effects.
  orgl::SetParticleEffectLoader(&orgl::ParticleEffectLoader());
  // Effects whose elements bring no shader draw with the built-in default effect shader.
  orgl::SetEffectDefaultShaderFactory(&orgl::CreateDefaultEffectShader);
  // The parameter modules' time curves are the twelve envelope kinds.
  orgl::InstallEnvelopes();
  // orgl::CEffectSystem (engine/effect): made by the game effect manager (game/effect,
  // kBattleEffectSystemParam, 9 lists of 8192 buckets and 3 frames) and the war-map renderer
  // (kWarMapEffectSystemParam, 8 lists of 128 buckets and 2 frames); each is the IEffectRuntime
  // of the effect channels its owner creates.
  plat::dxgi::SetPresentHook(&adapters::PresentToWindow, &plat::WindowShowsPixels);
  // Terrain files carry the stage's collision height map; the terrain hands that block to this reader.
  orgl::g_CreateTerrainCollisionHook = &CreateTerrainCollisionReader;
  // IStageRenderServices (game/stage, the stage terrain's passes): the battle presentation fills it.
  // The flow states count the players on screen as the battle world does.
  SetPlayerCountQuery(&adapters::BattlePlayerCount);
  // The stage's culling camera, build slots and occlusion test follow flow states 34 and 36.
  SetStageFlowStateQuery(&adapters::CurrentFlowStateId);
  // The stage objects' sounds and effects.
  SetStageSounds(adapters::StageSounds());
  SetStageEffects(&g_stageEffects);
  // The stage object kinds' shots, players and battle state.
  SetStageBattleServices(adapters::StageBattle());
  SetStageDamageServices(adapters::StageDamage());
  SetStageWorldTarget(adapters::StageWorld());
  // Event scenes resolve scene character ids through the game data's tables.
  g_pSceneCharaTables = adapters::SceneCharaTables();
  // The stage (CStage, not built yet) creates its job manager, scene builder and the players' culling
  // results at stage start; the stage drawing fills the builder's IStageJobPosts and the stage its
  // IStageVisibilityData.
  //
  // Empty on purpose until their providers exist, or filled only while
  // their state runs (their registry rows, app/stand_ins.md): plat::SetWindowFocusQuery,
  // orgl::SetDlcMergeTarget, g_pEventDirector, g_pFieldEventManager (game/event),
  // g_pMapPlaceTable (game/render: the battle-entry sequence), g_FigureSeams
  // (game/effect: the beam shader).
  // The screen bursts' and the parts model cache's scene, views and device.
  adapters::ConnectEffectObjectSeams();
}

bool SelectOnlineLoopback(plat::LoopbackEndpoint* endpoint) { return adapters::StartLoopbackOnline(endpoint); }

void DisconnectServices() {
  adapters::StopLoopbackOnline();
  adapters::StopSaveBoxes();
  g_pSceneCharaTables = nullptr;
  g_MiniGameServices = {};
  orgl::g_CreateTerrainCollisionHook = nullptr;
  plat::dxgi::SetPresentHook(nullptr);
  g_pNetBattle = nullptr;
  g_pNetStatusIndicator = nullptr;
  g_pNetUi = nullptr;
  adapters::AttachNetBoxes(false);
  SetNetFlowStateQuery(nullptr);
  SetStageFlowStateQuery(nullptr);
  SetPlayerCountQuery(nullptr);
  SetStageSounds(nullptr);
  SetStageEffects(nullptr);
  SetStageBattleServices(nullptr);
  SetStageDamageServices(nullptr);
  SetStageWorldTarget(nullptr);
  g_EffectServices.view = nullptr;
  g_EffectServices.scene = nullptr;
  adapters::DisconnectEffectObjectSeams();
  orgl::SetTimeCurveOperations(nullptr, 0);
  orgl::SetEffectDefaultShaderFactory(nullptr);
  orgl::SetParticleEffectLoader(nullptr);
  g_UiServices = {};
  SetCustomCharaCompositorServices({});
  g_ResourceServices = {};
  g_BattleWorldServices = {};
  RemoveCharacterSteps();
  SetGameDataFileSource(nullptr, nullptr);
  SetScenarioIdQuery(nullptr);
  SetGameSoundWorld(nullptr);
  SetBattleSoundWorld(nullptr);
  SetCameraStickReader(nullptr);
  SetCameraFrameModeReader(nullptr);
  SetRendererSettingsReader(nullptr);
  SetRendererFlushFunction(nullptr);
  SetDisplayModeSeams({});
  SetStageViewPassTextures({});
  g_DrawListPartSeams = {};
  SetViewDrawSeams({});
  orgl::SetTexFilterQuery(nullptr);
  SetMapFrameTimeSource(nullptr);
  SetMapAppearanceSource(nullptr);
  SetMapPadReader(nullptr);
  SetMapCameraFactory(nullptr);
  SetMapEffectsFactory(nullptr);
  SetMapSceneFactory(nullptr);
  orgl::DestroyMoviePlayer();
  orgl::DestroyNumberedMovieScreen();
  orgl::SetMovieServices(nullptr);
  g_PostEffectServices = {};
  g_SaveServices = {};
  g_CampaignServices = {};
  g_FrameServices = {};
  g_HudServices = {};
  g_MenuServices = {};
  g_FlowServices = {};
  g_ShellServices = {};
  g_CutsceneServices = {};
  g_EventServices = {};
  g_AiServices = {};
  g_BattleRulesServices = {};
  g_BootServices = {};
  g_StartupHooks = {};
}
