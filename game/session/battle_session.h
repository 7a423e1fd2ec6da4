#pragma once
// What lives for one battle (or one field: an exploration runs on the same
// objects): the battle main object's loaded contents, the world, the AI
// system, the HUD, the field event manager and its director, the views and
// action cameras and the collision world. The battle road begins a session
// when it starts the load (on the loader thread); the battle's unload ends
// it (on the main thread, or on the background reader when the field's
// teardown job unloads). Lower libraries keep reading their g_p... slots:
// the session sets and clears the field event manager's, the world icon
// source's, the world's and its parts', and the collision world's, stage
// map's, area map's and field points' (its load calls make and destroy
// those), and a session ends only once every one of them is empty again;
// it also sets and clears the battle stage's wall grid's and object set's
// (a kept stage keeps them past a session).
//
// The session is the host of the states that run over a battle: the
// in-battle states 17 and 46 and the cutscene 36 (IInBattleHost), the
// switches 19-21 (IBattleSwitchHost); their operations are its own methods.
// It is also the battle load's host (IBattleLoadHost): the preload, load,
// post-load, start and teardown call it on whichever thread runs them, and
// those calls act on the program's heaps, archives and libraries whether a
// session is open or not (the preload runs before the load begins one).
// The program's one session object (Program()) is that host from start-up
// on; between Begin and End it is also Current(), and an operation made
// outside a session answers as a battle without one. Its frame (RunFrame) is
// the in-battle frame (its order written once, battle_frame_order.h) over
// the session's own steps.
//
// The same object is the host of the in-field state's own calls
// (IFieldHost), of the exploration result screens 48 and 49
// (IExplorationResultHost) and of the battle-entry sequence 51 with the
// menus' war map (IBattleEntryHost, IMenuWarMap). The field runs on the
// battle's objects and adds only the first view's profile. The screens are
// not the battle's: 51 runs before a battle's load, 48 and 49 after the
// field's frame, and what each makes is its own from its Load to its Leave,
// whether a session is current or not.
#include <atomic>
#include <memory>
#include <span>
#include <vector>

#include "game/battle/rules/battle_load_host.h"
#include "game/session/states/battle_switch_host.h"
#include "game/session/states/in_battle_host.h"
// The field's and the screens' around a battle.
#include "game/menu/menu_services.h"
#include "game/render/map_icon_layer.h"
#include "game/render/warmap/map_view.h"
#include "game/session/field_view_profile.h"
#include "game/session/states/battle_entry_host.h"
#include "game/session/states/exploration_result_host.h"
#include "game/session/states/field_host.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/ui/draw2d/sprite_group.h"
#include "platform/types.h"

class CActionCamera;
class CAiSystem;
class CAreaMap;
class CBattleHud;
class CBattleMain;
class CBattleView;
class CBattleWorld;
class CCharacter;
struct COfficer;
class CStage;
class CStageCollisionMap;
class CStageObjectSet;
class CEventDirectorState;
class CFieldEventManager;
class CFieldPointList;
class IHudWorldIconSource;
class IStageMapServices;
struct S_SCENARIO_RECORD;
struct SBattleWorldInit;
namespace orgl {
class CCollisionBodyTable;
class IMemoryAllocator;
}  // namespace orgl
// The screens' objects around a battle.
class CBattleSelectLayout;
class CChapterSelectPage;
class CExplorationResultScreen;
class CFreeCharaPage;
class CMenuLayout;
class CMenuMessageBox;
class CMenuPromptBox;
class CMenuWindow;
class CResultSequenceLayout;
class CStoryCharaPage;
class CTypedEntryList;
class CWarMinimap;

class CBattleSession final : public IInBattleHost,
                             public IBattleSwitchHost,
                             public IBattleLoadHost,
                             public IFieldHost,
                             public IExplorationResultHost,
                             public IBattleEntryHost,
                             public IMenuWarMap {
 public:
  // The program's session object: the states' host, open or not.
  static CBattleSession& Program();
  // A fresh session over the boot-made battle main object (null in a
  // program without one). One at a time: a session left open by a load
  // that was never unloaded is ended first.
  static CBattleSession& Begin(CBattleMain* main);
  // Releases what the session owns and clears the slots it set; asserts
  // that every battle-lifetime slot is empty. Nothing without a session.
  static void End();
  [[nodiscard]] static CBattleSession* Current() { return s_current.load(std::memory_order_acquire); }
  // Sessions begun since the program started (the first is 1).
  [[nodiscard]] u32 Serial() const { return m_serial; }

  // ---- what the session holds
  [[nodiscard]] CBattleMain* Main() const { return m_main; }
  [[nodiscard]] CBattleWorld* World() const;
  [[nodiscard]] CAiSystem* Ai() const;
  [[nodiscard]] CBattleHud* Hud() const;
  [[nodiscard]] CEventDirectorState* Director() const;
  [[nodiscard]] orgl::CCollisionBodyTable* Collision() const;
  [[nodiscard]] CFieldEventManager* FieldEvents() const { return m_fieldEvents; }
  // The battle views (0-1: the second only with a second player) and both
  // players' action cameras, in the battle main object from the state's
  // Enter (the views) and the load (the cameras) to the unload.
  [[nodiscard]] CBattleView* View(u32 view) const;
  [[nodiscard]] CActionCamera* ActionCamera(u32 player) const;

  // The field event manager, made by state 17's (or 46's) Enter over the
  // game's field world and put with its director and balloons in their
  // slots (g_pFieldEventManager, g_pEventDirector, g_pBalloonSet), asserting
  // them empty; taken out and released at the state's Leave and at the
  // latest when the session ends.
  CFieldEventManager* MakeFieldEvents(orgl::IMemoryAllocator* heap);
  void ReleaseFieldEvents();
  // The world with its parts, made for the scene the resource manager
  // starts (the battle's, an event scene's or the model preview's): put in
  // g_pBattleWorld, g_pProjectileManager, g_pUnitManager and
  // g_pCharacterSpatialIndex before its set-up and taken out after its
  // teardown, asserting the slots are empty and then its own. A world that
  // exists is kept (true); a failed set-up frees everything.
  [[nodiscard]] bool MakeWorld(const SBattleWorldInit& init);
  void FreeWorld();
  // The stage map of an event scene's own stage on `heap`, the session's
  // as the battle's is (CreateStageMap): in g_pStageMap until
  // FreeEventStageMap; a map the session holds is kept and returned.
  [[nodiscard]] CStageMap* MakeEventStageMap(orgl::IMemoryAllocator* heap);
  void FreeEventStageMap();
  // The HUD's world icon source while the loaded battle is connected.
  void ConnectWorldIcons(IHudWorldIconSource* source);
  void DisconnectWorldIcons(IHudWorldIconSource* source);

  // ---- the frame
  // The in-battle frame in order: the clocks, the view and cameras, the sky,
  // the stage between two character passes, the events and the AI, the
  // field events, the character pass, music, routes, the collision step,
  // effects and post effects, the render submission and the HUD or the
  // pop-up menus.
  // Outside a session: the pause mask and no step.
  SBattleFrameStep RunFrame(const SBattleFrame& frame) override;
  // The characters' pass of the frame (also run once with a zero step at
  // the start of a battle): cameras and timers, models, the event cameras,
  // the characters' step jobs, shadows and the action cameras.
  void RunCharacterPass(f32 scaled, f32 seconds) override;
  // The world a cutscene films (flow state 36), stepped by `step`.
  void RunFilmedWorld(f32 step) override;

  // ---- the frame's steps, in its order (battle_session_frame.cpp). Each
  // reaches its provider while that exists and answers as a battle without
  // it while it does not.
  // The global shared shader holder's time vector advanced by `seconds`.
  void AdvanceShaderTime(f32 seconds);
  [[nodiscard]] f32 WorldTimeScale() const;
  // Unit state counts flushed, battle clock and rules advanced.
  void AdvanceBattleClock(f32 seconds, f32 worldScale, u32 mask);
  // The battle's view 0 alone; the field's frame processes every player's.
  void UpdateBattleView(f32 seconds);
  void UpdatePlayerViews(f32 seconds);
  void ApplyCameras();
  // The battle main object's hour of day and weather band (a new band
  // blending in over `seconds`), then the world's sky parameters.
  void UpdateSkyAndWeather(f32 seconds);
  void UpdateStage(f32 scaled);
  void UpdateEventsAndAi(f32 scaled);
  // The tiny step's event work: what runs while battle events are held.
  void RunDelayedEventActions(f32 seconds);
  void UpdateFieldEvents(f32 seconds);
  void UpdateBattleMusic(f32 factor);
  void TrackRoutes(f32 scaled);
  void UpdateLateCharacters();
  void SetupEffectViews(f32 scaled, f32 seconds);
  // The battle's post-effect mode for the frame (the field sets its own
  // with the pad mapping), then the timed post effects of view 0 stepped by
  // the frame's real time (the gokui blur's fades among them).
  void SetFramePostEffectMode();
  void UpdateTimedPostEffects(f32 seconds);
  void SubmitRender();
  void SubmitPlayerViews();
  // Bit 22's menus: the pop-up stepped; true once closed.
  static bool StepPopupMenus(f32 factor);
  void RestoreAfterPopup();
  void KeepPopupMapping();
  void UpdateHud(f32 factor);
  // The field menu steps; one the battle closed opens again first.
  void StepFieldMenu(f32 factor);
  // Closes an open field menu (a talk holds the events, a state is pushed).
  void CloseFieldMenu();
  // The battle main object's field HUD (the in-field frame only).
  void UpdateFieldHud(f32 seconds);
  void UpdateSubHud(f32 seconds);

  // ---- the character pass's steps, in its order
  // The world's camera and timer update with the pass's control flags (the
  // combo step of the pass): the pre-update (views' targets, pre-pass,
  // neighbour and ordered passes, the players' pads, which drive their
  // characters only with `playerControl`), then the timers (the players'
  // cameras with `cameraControl`, their views with `playerControl`, the
  // combo, duel and battle timers, pending spawns) with `scaled`. The
  // neighbour jobs, which read the joints, end before the models update.
  void UpdateCamerasAndTimers(f32 seconds, f32 scaled, bool playerControl, bool cameraControl);
  void UpdateModels(f32 seconds);
  [[nodiscard]] static bool DirectorPlaying();
  // The event director is in a phase below 3 while the field event manager
  // holds an event: the camera is not the player's.
  [[nodiscard]] static bool EventHoldsCamera();
  // The field event manager's window and entry (false without one).
  [[nodiscard]] bool FieldEventWindowOpen() override;
  [[nodiscard]] bool FieldEventHasEntry() override;
  // Each player's camera into its view's camera record.
  void SyncPlayerCameras();
  // The battle's AI root steps (nothing without one).
  void UpdateAiRoot(f32 step);
  void UpdateEventCameras(f32 seconds);
  void UpdateCharacters(f32 seconds, f32 scaled);
  void RefreshShadows();
  void UpdateActionCameras(f32 scaled, f32 seconds);

  // ---- the in-battle states' own calls (battle_session_host.cpp): the
  // views, Enter, the requests, the draws, leave, suspend and resume. Their
  // contracts are IInBattleHost's.
  [[nodiscard]] bool BindBattleViews() override;
  const char* UnlockListText() override;
  void PushLogEntry(const u8* record, u32 size) override;
  EHudStart StartHud() override;
  void ChooseBattleMusic(bool resuming, bool play) override;
  void SetSkyParams() override;
  bool StageHasStartEvent() override;
  [[nodiscard]] bool StartBattleSound() override;
  [[nodiscard]] bool EnsureFieldEventManager() override;
  void SetupBattleInput() override;
  bool FindEscort(f32* x, f32* z) override;
  IEscortGround* EscortGround() override;
  void WarpEscort(f32 x, f32 z) override;
  void OpenFieldMenu(bool postStartEvent) override;
  void UpdateProgress() override;
  void StartCameras(bool placePlayer) override;
  void FinishEnter() override;
  void WaitAndKickLoads() override;
  bool LoadHoldSet() override;
  bool DrainLoadQueue() override;
  bool GalleryEntry(u32 id, SBattleGalleryEntry* out) override;
  void EndSpecialPostEffect() override;
  void BeginSpecialPostEffectIfLeader() override;
  u64 LargestFreeBlock() override;
  bool ReleaseIdleTroops() override;
  void SaveFieldEventQueue() override;
  void StoreSceneMusic() override;
  [[nodiscard]] bool StoreBattleSnapshot() override;
  void StorePlayingMusicGroup() override;
  bool GameFlag(u32 flag) override;
  void SetGameFlag(u32 flag) override;
  void ShowPopup(u32 player, u32 entry) override;
  u32 HudNoticeWord() override;
  u32 PressedWord(u32 player) override;
  u32 PlayerCount() override;
  bool IsAchievementLockedChapter() override;
  void ShowPauseNotice() override;
  void PlaySe(u32 id) override;
  bool HasFieldEventManager() override;
  [[nodiscard]] bool PushFieldEventEntry(u32 flagIndex) override;
  u8 FieldEventFlag(u32 index) override;
  void SetFieldEventFlag(u32 index, u8 value) override;
  u32 FieldMenuPageState() override;
  bool FieldMenuBusy() override;
  SBattleStoryStep CurrentStoryStep() override;
  bool AdvanceStoryStep() override;
  void ClearPendingStoryScenes() override;
  i32 UnlockCategory() override;
  u32 UnlockValueForChapter(i32 category) override;
  u32 CurrentBattleId() override;
  void SetBattleClockFromStep() override;
  bool AutoNotice() override;
  f32 HudNoticeTimer() override;
  void StepHudNotice(f32 frames) override;
  u32 HudNoticeEntry() override;
  void ResetHudNotice() override;
  void PauseAllSound() override;
  void SetPausedEffectLayers() override;
  u32 PlayerCharacter(u32 player) override;
  i32 SequenceRecord() override;
  void UnlockAchievement(u32 id) override;
  void Draw3D(bool field) override;
  void Draw2D(bool popupOpen) override;
  void Leave() override;
  void Suspend() override;
  void EnterMapEventMode() override;
  void EnterMapNormalMode() override;
  void ResumeProgress() override;
  void ResumeBattle(u32 previousState) override;
  void ResetPlayerCamera() override;
  void PauseStageSounds() override;
  void ResumeStageSounds() override;
  void PlayWaitingTrack() override;
  void SetFadeBlack() override;
  void FadeOutAllSound(u32 frames) override;

  // ---- the switch states' calls (battle_session_switch.cpp); their
  // contracts are IBattleSwitchHost's.
  void KickLoads() override;
  bool HasLoadCommand() override;
  void ReplaceTroops(bool check) override;
  u32 SwitchTargetForce() override;
  void DespawnInactiveTroops() override;
  bool ForceHasCharacter(u32 force) override;
  [[nodiscard]] bool SpawnForceLeader(u32 force) override;
  u32 ChangePlayerCharacter(u32 chara, bool field) override;
  bool IsForceLeaderReady(u32 force) override;
  bool BeginOfficerChange(u32 chara) override;
  bool SpawnOfficerTroop() override;
  bool IsOfficerTroopReady() override;
  void BindEscortToOfficer() override;
  void SetBattleClock(u32 code) override;

  // ---- the battle load's calls (battle_session_load.cpp): files and heaps,
  // the loading gauge, texts, the scene, views and cameras, the stage, the
  // collision world, the AI root, the units, resources, sound and the HUD.
  // The loader keeps IBattleLoadHost as its view; the contracts are its.
  orgl::IMemoryAllocator* MainHeap() override;
  orgl::IMemoryAllocator* FileHeap() override;
  u32 FileSize(u32 fileId) override;
  [[nodiscard]] bool ReadFile(u32 fileId, std::span<u8> out) override;
  [[nodiscard]] bool ReadExtraContent(u32 kind, u32 index, std::span<u8> out) override;
  CBackReadMgr* BackReads() override;
  void GaugeReset(u32 total) override;
  void GaugeBeginSection(u32 weight) override;
  void GaugeEndSection() override;
  [[nodiscard]] bool LoadBattleTextGroup() override;
  void UnloadBattleTextGroup() override;
  [[nodiscard]] bool LoadTextBank(u32 bank) override;
  void UnloadTextBank(u32 bank) override;
  void SetSceneDrawParam(u32 a, u32 b) override;
  [[nodiscard]] bool LoadEnvironmentPreset(u32 preset, u32 stage) override;
  [[nodiscard]] bool SetupView(u32 view, u32 mode, f32 hours, f32 heightOffset) override;
  [[nodiscard]] bool SetupActionCamera(u32 player) override;
  void DetachViewParts() override;
  void SetViewPartDValue(f32 value) override;
  bool EnvironmentExists() override;
  void SetActionCameraWeaponClass(u32 player, u32 weaponClass) override;
  void InitCameraWork(u32 view, u32 player) override;
  [[nodiscard]] bool ApplyViewLayout(u32 mode0, u32 mode1, f32 aspect) override;
  void SetupPostEffects() override;
  [[nodiscard]] void* CreateTexture(std::span<const u8> file) override;
  void ReleaseTexture(void* texture) override;
  u32 StageVariant() override;
  u32 LightingByte() override;
  bool FrameModeIs30() override;
  i32 DrawItemFromSet(u32 set) override;
  u32 CustomPartModelCount(u32 part) override;
  CStageMap* CreateStageMap() override;
  void DestroyStageMap(CStageMap* map) override;
  CStage* CreateStage(u32 stage, u32 variant) override;
  void DestroyStage(CStage* stage) override;
  void RefreshStageId(CStage* stage, u32 stageId) override;
  [[nodiscard]] bool StartStageLoad(CStage* stage, u32 stageId) override;
  [[nodiscard]] bool BuildStageMap(CStageMap* map, CStage* stage) override;
  void TakeScenarioObjects(CStage* stage, u32 stageId) override;
  [[nodiscard]] bool AttachStageMap(CStage* stage, CStageMap* map) override;
  void* CreateStageView(CStage* stage, u32 view, bool split) override;
  void DestroyStageView(CStage* stage, void* view) override;
  [[nodiscard]] bool FinishStageObjects(CStage* stage) override;
  void FillPlayerOverlay(CStage* stage) override;
  void SetupStageMapAreas(CStageMap* map) override;
  [[nodiscard]] bool SetupFieldPoints(std::span<const std::array<u8, 8>> records, bool mapList) override;
  void BindFieldPoints() override;
  void DestroyFieldPoints() override;
  void RefreshStageMapUnits(CStageMap* map) override;
  [[nodiscard]] bool RestoreStageObjects(CStage* stage, CStageMap* map) override;
  void ClearExplorationOverlay() override;
  [[nodiscard]] bool EnsureExplorationOverlay() override;
  [[nodiscard]] bool CreateCollisionWorld() override;
  void DestroyCollisionWorld() override;
  f32 GroundHeight(CStage* stage, f32 x, f32 z) override;
  CAiSystem* CreateAiSystem() override;
  void DestroyAiSystem(CAiSystem* root) override;
  void UpdateTroopActivation(CAiSystem* root) override;
  void ResetAiTables() override;
  void ResetSpawnGroups() override;
  void RespawnSpawnGroups(bool restoring) override;
  bool ScenarioHoldsSuspend() override;
  [[nodiscard]] bool SpawnAllPlayerForces(bool reset) override;
  [[nodiscard]] bool PlaceFieldBox(f32 x, f32 y, f32 z, u32 item, u32 index) override;
  [[nodiscard]] bool RestoreWorldObjects() override;
  [[nodiscard]] bool ConfigureResources() override;
  void RelinkCaches() override;
  void RequestSharedCharacterResources() override;
  [[nodiscard]] bool RegisterPerson(u32 person, u32 player) override;
  void RegisterMountOrWeapon(u32 troopKind) override;
  void RegisterExtraResources(u32 gameMode) override;
  [[nodiscard]] bool RegisterPlayerResources() override;
  [[nodiscard]] bool LoadRequestedResources() override;
  [[nodiscard]] bool LoadParameterFile() override;
  [[nodiscard]] bool IsResourceLoadComplete() override;
  void BindLoadedResources() override;
  void SetArchiveModeIdle() override;
  void ReleaseResourceScratchHeap() override;
  [[nodiscard]] bool FinishResourceStart() override;
  void ReleaseResourceBattle() override;
  void ReleaseResourceBattleState() override;
  [[nodiscard]] bool LoadEffectBanks() override;
  void ReleaseEffectBanks() override;
  [[nodiscard]] bool LoadPlayerIconResources() override;
  void PollBattleUiGroups() override;
  [[nodiscard]] bool LoadCustomModel(u32 player) override;
  void ReleaseCustomModel() override;
  [[nodiscard]] bool InitCustomPortraits() override;
  [[nodiscard]] u64 RenderCustomPortrait(u32 slot, std::span<const u8> unitRecord) override;
  void ReleaseCustomPortraits() override;
  void ResumeMusic(i32 track) override;
  [[nodiscard]] bool Sound(EBattleSound call, u32 value) override;
  [[nodiscard]] bool LoadHudResources(EBattleHudList list, std::span<const u32> portraits, std::span<const u32> icons) override;
  [[nodiscard]] bool CreateBattleHud(CBattleMain* main) override;
  [[nodiscard]] bool CreateSubHud(CBattleMain* main) override;
  void DestroySubHud(CBattleMain* main) override;
  void DestroyBattleHud(CBattleMain* main) override;
  void ConnectBattle(CBattleMain* main) override;
  void DisconnectBattle() override;
  void BattleUnloaded() override;
  // What the load's calls share with the HUD, the sound update and the
  // tests. The HUD group's sheets of a HUD resource list: the list's fixed
  // sheets (the scenario list's with its campaign sheets), then the map
  // sheets the scenario's record names (none without a record). The event
  // and field lists add the portrait sheet of each player's character
  // (PlayerPortraitSheet) after their fixed sheets. The scenario list's
  // sheets chosen by the campaign: the colour sheets of the first chapter
  // list not yet played through (17580, 17592 and 17604 + it) and of the
  // last opened list, and the current sequence's picture (17686 + its
  // category). -1: none.
  struct SHudListProgress {
    i32 openList = -1;
    i32 lastOpenedList = -1;
    i32 sequence = -1;
  };
  // The campaign's answers now: the first chapter cursor whose state is
  // below 2, the war records' last opened list, the current sequence's
  // category.
  [[nodiscard]] static SHudListProgress CurrentHudListProgress();
  // Without progress: the lists' sheets the campaign does not choose.
  [[nodiscard]] static std::vector<u32> BattleHudSheets(EBattleHudList list, const S_SCENARIO_RECORD* scenario);
  [[nodiscard]] static std::vector<u32> BattleHudSheets(EBattleHudList list, const S_SCENARIO_RECORD* scenario,
                                                        const SHudListProgress& progress);
  // The title icon a HUD list loads last into the icon group: the current
  // sequence's of icon group 100 (none without a sequence) for the scenario
  // list, the scenario's of group 101 for the event list, the exploration
  // area's of group 102 for the field list.
  [[nodiscard]] static i32 HudListTitleImage(EBattleHudList list, i32 sequence, u32 scenario, u32 area);
  // The portrait sheet (8627 + the portrait index) of playable character
  // `chara`; 0 for the player-made character, an empty slot, or a portrait
  // outside the sheets.
  [[nodiscard]] static u32 PlayerPortraitSheet(u32 chara);
  // The player-made character's look record a force unit record carries
  // behind its growth copy; empty for a record too short to hold it.
  [[nodiscard]] static std::span<const u8> UnitRecordLook(std::span<const u8> unitRecord);
  // The load's sound calls on the game's sound manager, voice and music
  // players; without a sound manager the bank calls answer true (a silent
  // battle). False when a bank cannot be requested or loaded. Calls on what
  // the main thread's sound update steps (emitters, voice and music
  // players, the battle sound director, the stage's layout) made on another
  // thread (a load or teardown job) answer true and wait for
  // ApplyDeferredBattleSound.
  [[nodiscard]] static bool BattleSound(EBattleSound call, u32 value);
  // The waiting calls in their order; main thread, before the sound update.
  // False when one of them fails (of those, only the voice set's preload
  // can): the load that asked for it has gone on without.
  [[nodiscard]] static bool ApplyDeferredBattleSound();
  // A remembered battle track resumed after the load: the reserved track
  // (bgmTrackA) prepared, the selected one (bgmTrackB) played; the one that
  // cannot be is forgotten. Off the main thread it waits for
  // ApplyDeferredBattleSound.
  static void ResumeBattleMusic(i32 track);
  // The room-built stage's area map of a goal exploration (game mode 3),
  // made once while none exists from the two set numbers of the current
  // goal row (values 0 and 1: files 15868 + a and 15872 + b) on `heap` (the
  // program's main heap). Null outside game mode 3, without a goal row or
  // when its files are missing: the field then runs without one. The area
  // and stage maps offer themselves to the exploration goals while both
  // exist.
  CAreaMap* CreateExplorationAreaMap(orgl::IMemoryAllocator* heap);
  // The battle's end: the area map goes, whichever mode made it.
  void DestroyExplorationAreaMap();

  // ---- the in-field state 46's own calls beside the in-battle ones
  // (battle_session_field.cpp); their contracts are IFieldHost's. The field
  // (an exploration) is loaded and ended as a battle and runs on the same
  // objects; what it adds is the view profile on the first view, which its
  // frame updates and its Leave releases before the views go.
  void RefreshSupportOfficers() override;
  void DispatchFieldStartEvent() override;
  void SetActionCameraDraws(bool enabled) override;
  bool IsEventPhaseActive() override;
  bool TestHudStateBit() override;
  bool WaitBattleEndDelay(f32 seconds) override;
  void UpdateEventSystemAndAi(f32 scaled) override;
  bool FieldEventRunning() override;
  bool AreaChangeUnderway() override;
  void StepAreaChange(f32 seconds, bool snapCamera) override;
  bool GoalRequestsHeld() override;
  bool PartnerMenuAvailable() override;
  void EndActionCameras() override;
  void SyncModelUpdates() override;
  void FadeOutVoiceAndEffects() override;
  void RecordFieldEnd() override;
  bool SupportRequested() override;
  bool SupportPanelIdle() override;
  bool SupportCharacterOut() override;
  u32 SupportGauge() override;
  void SetSupportGauge(u32 count) override;
  u32 SupportCost() override;
  void ShowSupportGauge(u32 calls) override;
  void StepSupportPart(f32 frames) override;
  [[nodiscard]] bool SummonSupport() override;
  void UpdatePadMapping() override;
  void UpdateViewProfile() override;
  void ReleaseViewProfile() override;
  void DrawField2D(bool popupOpen) override;
  void QueueRenderMode(u32 layer) override;

  // ---- the exploration result screens' calls (flow states 48 and 49,
  // battle_session_exploration.cpp); their contracts are
  // IExplorationResultHost's, and the achievement calls are the in-battle
  // states' own. Unlike the battle's objects, what the screens make (the six
  // UI groups, the result root and its two boxes) is theirs from their Load
  // to their Leave, whether a session is open or not; their commits write
  // the campaign data.
  [[nodiscard]] bool LoadGroups(u32 mode) override;
  [[nodiscard]] bool PollGroups() override;
  void UnloadGroups() override;
  [[nodiscard]] bool CreateScreen(u32 screen) override;
  void DestroyScreen() override;
  void OpenRoot(u32 firstClear, u32 valid) override;
  u32 StepRoot(f32 factor) override;
  void DrawRoot(u32 layer) override;
  void UpdateBoxes(f32 factor) override;
  void DrawBoxes(u32 layer) override;
  void OpenNotice(u32 kind) override;
  bool IsNoticeDone() override;
  void OpenSaveQuestion() override;
  i32 TakeSaveAnswer() override;
  bool IsSpecialWarRecord() override;
  bool HasStageResultEvent() override;
  u32 GetCurrentWarEntry() override;
  u32 GetScenarioWarEntry() override;
  u32 GetGoalSubRow() override;
  void RateStageResult() override;
  void TallyExplorationFinds() override;
  void GrantPartyWeaponFlags() override;
  void SetMissionFlags() override;
  bool ApplyFirstClear() override;
  void CommitExplorationGains() override;
  void CommitWarTallies() override;
  void MarkWarEntryCharacters() override;
  void CommitPartyRecords() override;
  void UpdateJoinFlags() override;
  void ClearNewFlags() override;
  void RefreshFieldPoints() override;
  void CommitWarResult() override;
  void RefreshRosterNoticeFlags() override;
  u8 GetProgressNotice() override;
  void SetProgressNoticeBits(u8 bits) override;
  // The war result screen's root while state 48 shows it, else null.
  [[nodiscard]] CResultSequenceLayout* ResultSequence() const { return m_resultSequence; }
  // State 48's message box (its notices) while the screen is made, else null.
  [[nodiscard]] CMenuMessageBox* ResultMessage() const { return m_resultMessage; }
  // The goal result screen's root while state 49 shows it, else null.
  [[nodiscard]] CExplorationResultScreen* GoalScreen() const { return m_goalScreen; }
  // The files (id, sprite count) of the result screen's six UI groups for
  // load mode 1 (a war's exploration) or 3 (a goal exploration): the
  // party's weapon icons, the third menu group, the HUD group, the icon
  // sheets 8982-9052, the portraits and the result icons.
  struct SResultGroupFile {
    u32 id;
    u32 sprites;
  };
  [[nodiscard]] static std::vector<SResultGroupFile> ResultGroupFiles(u32 group, u32 mode);

  // ---- the battle-entry sequence's calls (flow state 51,
  // battle_session_entry.cpp); their contracts are IBattleEntryHost's, and
  // the menus' war map (IMenuWarMap) is the same screen's. The sequence runs
  // before a battle's load, outside a session: what it makes (the war map's
  // view and renderer, the icon layer, the capture and its fade, the
  // pages, the prompt and message boxes, its picture groups) lives from the
  // screen's load (on the loader thread) to its leave.
  u32 GetBattleEntryFlags() override;
  void SetBattleEntryFlags(u32 bits) override;
  void SetWarEntryStatus(u32 status) override;
  void ResetPlayMode() override;
  bool IsStoryStepMusicFlag() override;
  bool IsWarRecordUnlocked(u32 record) override;
  bool IsWarRecordAnnounced(u32 record) override;
  void SetWarRecordAnnounced(u32 record) override;
  u32 GetWarRecordEntry(u32 record) override;
  void CopyUnlockedToSeen() override;
  [[nodiscard]] bool LoadEntryScreen(u32 war, bool freeSelection) override;
  [[nodiscard]] bool EnterEntryScreen(bool freeSelection) override;
  void LeaveEntryScreen() override;
  bool HasMapRenderer() override;
  void UpdateMap(f32 seconds) override;
  void DrawMap() override;
  bool TakeCameraArrived() override;
  bool IsSceneReady() override;
  bool IsFrameReady() override;
  bool IsCameraMoving() override;
  void MoveCamera(u32 move) override;
  void ResetCamera() override;
  void SetCaptureTint(u8 brightness, u8 alpha, f32 t) override;
  [[nodiscard]] bool CaptureFrame() override;
  void ReleaseCapture() override;
  void AdvanceCaptureFade(f32 seconds) override;
  void StartCaptureFade(f32 seconds) override;
  void DrawCaptureFade() override;
  void UpdateIcons(f32 frames) override;
  void RebuildIcons(bool focus, bool freeSelection) override;
  void FocusEntry(u32 entry) override;
  void FocusCurrentRow() override;
  void ListWar(u32 war, u32 mode, bool focus) override;
  void OpenLayout() override;
  void CloseLayout() override;
  bool IsLayoutHidden() override;
  bool IsLayoutFocused() override;
  bool IsLayoutIdleOnBattleList() override;
  void ShowNotice(u32 entry) override;
  bool IsEntryNoticeDone() override;
  SLayoutStep StepLayout(f32 frames) override;
  u32 GetCurrentRowEntry() override;
  void OpenCharacterPage(u32 choice, bool party) override;
  u32 StepCharacterPage(f32 frames) override;
  void OpenWarList() override;
  u32 StepWarList(f32 frames) override;
  u32 GetCurrentWar() override;
  bool StepPrompt(f32 frames) override;
  void StepMenus(f32 frames) override;
  bool StepHelp(f32 frames) override;
  void ShowInHelp() override;
  bool IsCancelPressed() override;
  void DrawEntry2D(u32 step, bool guideHidden) override;
  void DrawEntryBoxes(u32 layer) override;
  void CloseMapItemSet() override;
  void DrawMapOverlays(u32 layer) override;
  bool MoveMapCamera(f32 x, f32 y, f32 z, f32 seconds) override;
  void SetMapIconShown(i32 place, u32 shown) override;
  void FocusMapIcon(i32 place) override;
  // The icon layer while the sequence holds one; null otherwise.
  [[nodiscard]] CMapIconLayer* EntryIconLayer() const { return m_entryIcons.get(); }
  // The sequence's screen and character pages while it runs; null otherwise.
  struct SEntryPages {
    CBattleSelectLayout* layout = nullptr;
    CStoryCharaPage* story = nullptr;
    CFreeCharaPage* free = nullptr;
    CChapterSelectPage* chapters = nullptr;  // the war list of free selection
  };
  [[nodiscard]] SEntryPages EntryPages() const { return {m_entryLayout, m_storyPage, m_freePage, m_chapterPage}; }
  // The picture files the sequence's load reads for a war (none: 13 or
  // more), by group: the HUD group's sheets, the map-icon group's, the
  // common group's title pictures and the war banners (every war's with
  // free selection).
  struct SEntryPictureFiles {
    std::vector<u32> hud, mapIcons, common, banners;
  };
  [[nodiscard]] static SEntryPictureFiles EntryPictureFiles(u32 war, bool freeSelection);

  CBattleSession(const CBattleSession&) = delete;
  CBattleSession& operator=(const CBattleSession&) = delete;

 private:
  // The stage map in its slot (`services` its questions; a held map is
  // kept), and out of it again.
  CStageMap* PutStageMap(orgl::IMemoryAllocator* heap, IStageMapServices* services);
  void TakeStageMap();

  // The escort's ground: a capsule of the escort's sweep radius standing on
  // the ground, the stage cell map's extent and first layer codes.
  class CEscortGround final : public IEscortGround {
   public:
    CEscortGround() = default;
    CEscortGround(CStage* stage, f32 radius) : m_stage(stage), m_radius(radius) {}
    bool IsFree(f32 x, f32 z) override;
    bool InGrid(f32 x, f32 z) override;
    u8 CellByte(i32 cx, i32 cz) override;

   private:
    CStage* m_stage = nullptr;
    f32 m_radius = 0.0f;
  };

  CBattleSession() = default;
  // Never destroyed: the program's states hold it to the end.
  ~CBattleSession() override = default;

  static std::atomic<CBattleSession*> s_current;

  CBattleMain* m_main = nullptr;
  u32 m_serial = 0;
  CFieldEventManager* m_fieldEvents = nullptr;
  IHudWorldIconSource* m_worldIcons = nullptr;
  // What the states' steps carry from one call to the next: the escort
  // FindEscort found and its ground, the officer of the officer change.
  CCharacter* m_escort = nullptr;
  CEscortGround m_ground;
  COfficer* m_officer = nullptr;
  // CloseFieldMenu closed the field menu: nothing else opens it again
  // before the in-battle state's next Enter, and the notices a field event
  // opens on it would never step.
  bool m_fieldMenuHeld = false;
  // What the load's calls keep from one call to the next
  // (battle_session_load.cpp).
  struct SLoadHold;
  static SLoadHold* MakeLoadHold();
  SLoadHold* const m_load = MakeLoadHold();
  // The battle's collision world while the load's CreateCollisionWorld has
  // it in the collision slots (until DestroyCollisionWorld).
  orgl::CCollisionBodyTable* m_collision = nullptr;

  // ---- the field's: the first view's profile while the in-field frame runs.
  CFieldViewProfile m_fieldProfile;

  // ---- the exploration result screens': from their Load to their Leave.
  [[nodiscard]] CMenuLayout* ResultRoot() const;
  static constexpr u32 kResultGroupCount = 6;
  CUiResourceGroup m_resultGroups[kResultGroupCount];
  CMenuPromptBox* m_resultPrompt = nullptr;
  CMenuMessageBox* m_resultMessage = nullptr;
  CResultSequenceLayout* m_resultSequence = nullptr;
  CExplorationResultScreen* m_goalScreen = nullptr;

  // ---- the battle entry's: from the screen's load to its leave.
  void AddListIcons(const CTypedEntryList* list);
  void FollowCurrentRow();
  u32 ChosenWar();
  // The HUD sheets, when no other state holds the HUD group.
  [[nodiscard]] bool LoadHudSheets(const std::vector<u32>& sheets);
  void ReleaseHudSheets();
  [[nodiscard]] bool LoadPictureGroups(const SEntryPictureFiles& files);
  void ReleasePictureGroup(u32 group);
  // The map's road on the loader thread; without one the sequence goes on.
  void LoadMap();
  void ReleaseMap();
  CMapView m_entryView;
  CMenuPromptBox* m_entryPrompt = nullptr;
  CMenuMessageBox* m_entryMessage = nullptr;
  std::unique_ptr<CMapIconLayer> m_entryIcons;
  CScreenCaptureFade m_captureFade;
  CBattleSelectLayout* m_entryLayout = nullptr;
  CWarMinimap* m_entryGuide = nullptr;
  CStoryCharaPage* m_storyPage = nullptr;
  CFreeCharaPage* m_freePage = nullptr;
  CChapterSelectPage* m_chapterPage = nullptr;
  CMenuWindow* m_charaPage = nullptr;
  u32 m_entryWar = kNone;
  u32 m_chosenWar = kNone;
  u32 m_lastChapter = kNone;
  i32 m_noticePlace = -1;
  i32 m_followedPlace = -1;
  bool m_entryFreeSelection = false;
  bool m_mapLoaded = false;
  bool m_mapSettingsMade = false;
  bool m_mapTasksMade = false;
  bool m_entryHudLoaded = false;
  bool m_pictureGroupLoaded[3] = {};

  // ---- the battle's own objects in the lower libraries' slots: each set
  // by the load call that makes it and cleared by the one that frees it.
  CFieldPointList* m_fieldPoints = nullptr;  // g_pFieldPointList
  CStageMap* m_stageMap = nullptr;           // g_pStageMap
  orgl::IMemoryAllocator* m_stageMapHeap = nullptr;
  CAreaMap* m_areaMap = nullptr;             // g_pAreaMap
  // The battle stage's wall grid (g_pStageWallGrid), set by CreateStage and
  // cleared by DestroyStage: a kept stage outlives its session.
  CStageCollisionMap* m_stageWallGrid = nullptr;
  // Its default object set (g_pStageObjectSet), from its StartStageLoad.
  CStageObjectSet* m_stageObjects = nullptr;
  // g_pBattleWorld, with its parts in g_pProjectileManager, g_pUnitManager
  // and g_pCharacterSpatialIndex.
  CBattleWorld* m_world = nullptr;
};
