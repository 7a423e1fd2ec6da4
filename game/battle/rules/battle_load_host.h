#pragma once
// What the battle load, start and teardown (battle_load.h) call outside the
// battle rules: files and heaps, the background-read manager and the loading
// gauge, the stage, the AI root, the views and cameras, the resource
// manager, the HUD, sound and textures. The composition root gives one host
// (`g_BattleRulesServices.loadHost`: the program's battle session); tests
// give a recording one. Every
// operation takes the battle main object's own fields as arguments, so the
// host keeps no battle state of its own.
#include <array>
#include <span>

#include "platform/types.h"

namespace orgl {
class IMemoryAllocator;
}
class CBackReadMgr;
class CStage;
class CStageMap;
class CAiSystem;
class CBattleMain;

// The HUD resource lists of the three load kinds.
enum class EBattleHudList : u32 { kScenario, kEvent, kField };

// Sound calls of the post-load set-up and of the teardown.
enum class EBattleSound : u32 {
  kRequestBank,       // value: bank id
  kLoadRequested,     // the requested banks are loaded
  kLoadLayout,        // value: stage
  kLoadCategory,      // value: category
  kPreloadVoiceSet,   // value: scenario
  kClearEmitters,
  kStopVoice,         // value: fade in milliseconds
  kResetMusicState,
  kClearStageEmitters,
  kReleaseCategory,   // value: category
  kReleaseBanksAbove,  // value: 500
  kReleaseEmitters,
  kReleaseVoiceSets,
  kReleaseLayouts,
  kResetMusicBattle,
  kLoadStageBanks,    // value: stage; kind 3's three slots by the bank table
  kResetCrowdCount,   // the sound director's crowd rings start again
};

class IBattleLoadHost {
 public:
  // ---- heaps, files and jobs
  virtual orgl::IMemoryAllocator* MainHeap() = 0;
  virtual orgl::IMemoryAllocator* FileHeap() = 0;
  // The stored size of an archive file; 0 when it does not exist.
  virtual u32 FileSize(u32 fileId) = 0;
  // Reads the whole file into `out` (exactly its stored size); false on failure.
  [[nodiscard]] virtual bool ReadFile(u32 fileId, std::span<u8> out) = 0;
  // The event file of an extra-content scenario (kind 0, index) into `out`;
  // false when its archive is not registered or the file does not fit.
  [[nodiscard]] virtual bool ReadExtraContent(u32 kind, u32 index, std::span<u8> out) = 0;
  // Null: jobs cannot be queued (the queue calls fail).
  virtual CBackReadMgr* BackReads() = 0;
  virtual void GaugeReset(u32 total) = 0;
  virtual void GaugeBeginSection(u32 weight) = 0;
  virtual void GaugeEndSection() = 0;
  // ---- texts
  [[nodiscard]] virtual bool LoadBattleTextGroup() = 0;  // UI list {17225, flags 5 and 1}
  virtual void UnloadBattleTextGroup() = 0;
  [[nodiscard]] virtual bool LoadTextBank(u32 bank) = 0;  // loaded and set up
  virtual void UnloadTextBank(u32 bank) = 0;
  // ---- scene and views
  virtual void SetSceneDrawParam(u32 a, u32 b) = 0;
  [[nodiscard]] virtual bool LoadEnvironmentPreset(u32 preset, u32 stage) = 0;
  // View v: screen mode, initialised with the scene root's pass set, the
  // time of day in hours, parts A, B and D added, part C with the height
  // offset when it is non-zero; false when the view cannot be initialised.
  [[nodiscard]] virtual bool SetupView(u32 view, u32 mode, f32 hours, f32 heightOffset) = 0;
  // Action camera p set up for its player with the scene root's camera record.
  [[nodiscard]] virtual bool SetupActionCamera(u32 player) = 0;
  // Parts C, D, B and A out of every view, part A released, both action
  // cameras reset; the scene root's battle passes released.
  virtual void DetachViewParts() = 0;
  virtual void SetViewPartDValue(f32 value) = 0;
  virtual bool EnvironmentExists() = 0;
  virtual void SetActionCameraWeaponClass(u32 player, u32 weaponClass) = 0;
  // The camera work of player record `player` for `character` (null: none)
  // with view v's camera distance.
  virtual void InitCameraWork(u32 view, u32 player) = 0;
  // The battle world's two player cameras, the view layout record and the
  // scene root's viewport; false without a world or its views.
  [[nodiscard]] virtual bool ApplyViewLayout(u32 mode0, u32 mode1, f32 aspect) = 0;
  virtual void SetupPostEffects() = 0;
  [[nodiscard]] virtual void* CreateTexture(std::span<const u8> file) = 0;  // null on failure
  virtual void ReleaseTexture(void* texture) = 0;
  // ---- progress: the stage variant and lighting bytes of the current
  // progress (in game modes 1 and 2 with a war up to 61: byte 110 of the
  // current war record)
  virtual u32 StageVariant() = 0;
  virtual u32 LightingByte() = 0;
  // The flow manager runs at 30 frames a second.
  virtual bool FrameModeIs30() = 0;
  // A random eligible item of item set `set` (500 or more); -1 for none.
  virtual i32 DrawItemFromSet(u32 set) = 0;
  // The number of models of custom part kind 0-3; ids at or past it are none.
  virtual u32 CustomPartModelCount(u32 part) = 0;
  // ---- stage
  virtual CStageMap* CreateStageMap() = 0;
  virtual void DestroyStageMap(CStageMap* map) = 0;
  virtual CStage* CreateStage(u32 stage, u32 variant) = 0;  // created and started
  virtual void DestroyStage(CStage* stage) = 0;
  virtual void RefreshStageId(CStage* stage, u32 stageId) = 0;
  [[nodiscard]] virtual bool StartStageLoad(CStage* stage, u32 stageId) = 0;
  // The map built from the stage and its areas set up.
  [[nodiscard]] virtual bool BuildStageMap(CStageMap* map, CStage* stage) = 0;
  virtual void TakeScenarioObjects(CStage* stage, u32 stageId) = 0;
  // False when the stage cannot take the map (not loaded, or no ground).
  [[nodiscard]] virtual bool AttachStageMap(CStage* stage, CStageMap* map) = 0;
  virtual void* CreateStageView(CStage* stage, u32 view, bool split) = 0;
  virtual void DestroyStageView(CStage* stage, void* view) = 0;
  [[nodiscard]] virtual bool FinishStageObjects(CStage* stage) = 0;
  virtual void FillPlayerOverlay(CStage* stage) = 0;  // into view 0
  virtual void SetupStageMapAreas(CStageMap* map) = 0;  // areas and paths (event battles)
  // The battle's field points from 8-byte event-data records ({i16 x, i16 z
  // in hundreds, u16 angle, u8 site, u8 enabled}), before the start-up
  // events: the list made when there is none, then filled as an event list,
  // or as a map list (area-map positions) for a goal exploration; false
  // when the list cannot be made or refuses the records.
  [[nodiscard]] virtual bool SetupFieldPoints(std::span<const std::array<u8, 8>> records, bool mapList) = 0;
  // Once the stage's objects are made: every point binds its stage part,
  // which takes the point's state as the start-up events left it.
  virtual void BindFieldPoints() = 0;
  virtual void DestroyFieldPoints() = 0;
  virtual void RefreshStageMapUnits(CStageMap* map) = 0;
  // Stage objects from section 2 of the suspend record through the map;
  // false when the stage refuses the record's part (none: nothing to do).
  [[nodiscard]] virtual bool RestoreStageObjects(CStage* stage, CStageMap* map) = 0;
  virtual void ClearExplorationOverlay() = 0;
  [[nodiscard]] virtual bool EnsureExplorationOverlay() = 0;  // game mode 3; false when it cannot be made
  // The battle's collision world and its body table (the characters'
  // proxies); false when it cannot be made (the battle then runs without).
  [[nodiscard]] virtual bool CreateCollisionWorld() = 0;
  virtual void DestroyCollisionWorld() = 0;
  // The stage's ground height at (x, z); 0 without one.
  virtual f32 GroundHeight(CStage* stage, f32 x, f32 z) = 0;
  // ---- AI root
  virtual CAiSystem* CreateAiSystem() = 0;
  virtual void DestroyAiSystem(CAiSystem* root) = 0;
  virtual void UpdateTroopActivation(CAiSystem* root) = 0;
  // The per-battle resets of game/ai: the AI command table, then the spawn groups.
  virtual void ResetAiTables() = 0;
  virtual void ResetSpawnGroups() = 0;
  virtual void RespawnSpawnGroups(bool restoring) = 0;
  // ---- event systems
  virtual bool ScenarioHoldsSuspend() = 0;
  // ---- units
  // Player forces spawned (`reset`: with their statistics reset); false when
  // a leader's troop cannot be spawned.
  [[nodiscard]] virtual bool SpawnAllPlayerForces(bool reset) = 0;
  // The world's field box at (x, z) holding `item`, index `index` in its
  // list; false when the world refuses it.
  [[nodiscard]] virtual bool PlaceFieldBox(f32 x, f32 y, f32 z, u32 item, u32 index) = 0;
  // The world's objects and counters from the suspend record; false when the
  // world refuses the record's part.
  [[nodiscard]] virtual bool RestoreWorldObjects() = 0;
  // ---- resources
  [[nodiscard]] virtual bool ConfigureResources() = 0;  // ConfigureBattle, SetupBattle (1)
  virtual void RelinkCaches() = 0;
  virtual void RequestSharedCharacterResources() = 0;
  // A person's model, motions and effects (effect class rules applied by the
  // host), `player` the slot for a player's character or 4; false when the
  // resource manager refuses the person's model.
  [[nodiscard]] virtual bool RegisterPerson(u32 person, u32 player) = 0;
  virtual void RegisterMountOrWeapon(u32 troopKind) = 0;
  virtual void RegisterExtraResources(u32 gameMode) = 0;  // steps 5, 7 and 8
  // The players' models and weapons; false when the manager refuses one.
  [[nodiscard]] virtual bool RegisterPlayerResources() = 0;
  [[nodiscard]] virtual bool LoadRequestedResources() = 0;  // loaded and awaited
  [[nodiscard]] virtual bool LoadParameterFile() = 0;       // file 9484
  [[nodiscard]] virtual bool IsResourceLoadComplete() = 0;
  virtual void BindLoadedResources() = 0;
  virtual void SetArchiveModeIdle() = 0;  // mode word 3
  virtual void ReleaseResourceScratchHeap() = 0;
  [[nodiscard]] virtual bool FinishResourceStart() = 0;
  virtual void ReleaseResourceBattle() = 0;       // the battle set-up
  virtual void ReleaseResourceBattleState() = 0;  // the battle state
  [[nodiscard]] virtual bool LoadEffectBanks() = 0;
  virtual void ReleaseEffectBanks() = 0;
  [[nodiscard]] virtual bool LoadPlayerIconResources() = 0;
  virtual void PollBattleUiGroups() = 0;
  [[nodiscard]] virtual bool LoadCustomModel(u32 player) = 0;
  virtual void ReleaseCustomModel() = 0;
  // The custom character's portraits: the renderer's two textures (false
  // when they cannot be had), then player slot `slot`'s portrait drawn from
  // its unit record: the image, 0 when none was drawn. Release empties the
  // renderer; the images are gone from then on.
  [[nodiscard]] virtual bool InitCustomPortraits() = 0;
  [[nodiscard]] virtual u64 RenderCustomPortrait(u32 slot, std::span<const u8> unitRecord) = 0;
  virtual void ReleaseCustomPortraits() = 0;
  virtual void ResumeMusic(i32 track) = 0;
  // ---- sound
  [[nodiscard]] virtual bool Sound(EBattleSound call, u32 value) = 0;
  // ---- HUD (the objects go into the battle main object)
  [[nodiscard]] virtual bool LoadHudResources(EBattleHudList list, std::span<const u32> portraits,
                                              std::span<const u32> icons) = 0;
  [[nodiscard]] virtual bool CreateBattleHud(CBattleMain* main) = 0;
  [[nodiscard]] virtual bool CreateSubHud(CBattleMain* main) = 0;
  virtual void DestroySubHud(CBattleMain* main) = 0;
  virtual void DestroyBattleHud(CBattleMain* main) = 0;
  // The running battle's adapters into the HUD, effect and AI services.
  virtual void ConnectBattle(CBattleMain* main) = 0;
  virtual void DisconnectBattle() = 0;
  // The unload has taken down every object of the battle: what held them
  // for the battle ends with it.
  virtual void BattleUnloaded() = 0;

 protected:
  ~IBattleLoadHost() = default;
};
