#pragma once
// The road into a battle and out of it: the load procedures of the two
// event-system kinds (the scenario battle of game mode 0 and the event
// battle of game modes 1-3), the staged post-load chain and completion that
// run as background-read jobs, the start, and the teardown that empties the
// battle main object again. The flow states call these in their Load, Enter,
// Update and Leave slots. Everything outside the rules goes through
// `g_BattleRulesServices.loadHost` (battle_load_host.h); without a host the
// load fails at once and the teardown has nothing to release.
//
// Threads: the load procedures run on the flow-state loader thread, the
// post-load chain, completion and teardown jobs on the background-read
// thread (one job at a time), StartBattle and the queue calls on the main
// thread, which only polls while a job runs.
#include <span>

#include "game/battle/state/battle_state.h"

class IBattleLoadHost;
struct COfficer;
struct SEventLayout;
struct SOfficerPlacement;
struct SPersonIndexPlacement;

// ---- person image requests (the battle main object's work block)
struct SPersonImageRequest {
  u32 fileId;
  u32 wanted;   // 1 once added
  u32 wanted2;  // 1 once added
  u32 word3;
  u32 word4;
};
struct SBattleWorkBlock {
  static constexpr u32 kPortraitCapacity = 130;
  static constexpr u32 kIconCapacity = 480;
  SPersonImageRequest portraits[kPortraitCapacity];
  SPersonImageRequest icons[kIconCapacity];
  u32 portraitCount;
  u32 iconCount;
};
constexpr u32 kFirstPortraitFile = 16196;  // 130 portraits
constexpr u32 kFirstIconFile = 8982;       // 480 icons
constexpr u32 kPersonWithoutImages = 1439;

// Post-load results; a cancelled chain answers kPostLoadFailed after the
// step that saw the cancel.
constexpr u32 kPostLoadFailed = 0;
constexpr u32 kPostLoadDone = 2;

// Buffers of the event files, from the file heap.
constexpr u32 kScenarioEventBufferSize = 0x22000;
constexpr u32 kBattleEventBufferSize = 0x20000;

// A load step the battle can go on without failed: said on the error
// stream, and the load goes on.
void ReportSkippedLoadStep(const char* what);

// ---- the load
// Sets the scene draw parameter to {0, 1}; true.
bool BeginBattleLoad();
// The battle text group and the text banks 5, 6, 7, 9 and 10; false at the first failure.
[[nodiscard]] bool PreloadBattleTexts();
// eventSystemKind 1 (game mode 0) and 0 (game modes 1-3); false at the first
// failing step. A missing extra-content event file sets loadErrors bit 1.
[[nodiscard]] bool LoadScenarioBattle(CBattleMain* main);
[[nodiscard]] bool LoadEventBattle(CBattleMain* main);
// The eight post-load steps; kPostLoadDone, or kPostLoadFailed at a failing
// step or after a step that finds loadCancel or the background manager's
// cancel word set.
// Hands the host the field points of the battle's event data (after the
// stage's objects are made).
void SetupBattleFieldPoints(IBattleLoadHost* host);
[[nodiscard]] u32 RunBattlePostLoad(CBattleMain* main);
// The chain on the calling thread with the gauge reset to 100 first.
[[nodiscard]] bool RunBattlePostLoadSync(CBattleMain* main);
[[nodiscard]] bool CompleteBattleLoad(CBattleMain* main);
[[nodiscard]] bool CompleteBattleLoadWithMusic(CBattleMain* main);
// Jobs over g_pBattleMain at priority 32; a failing body sets loadErrors
// bit 0. False when the manager takes no job.
bool QueueBattlePostLoad(bool withMusic);
bool QueueBattleCompletion();
bool QueueBattleTeardown();
// Whether a job of this file is queued or running.
bool IsBattleJobPending();

// ---- the field of an exploration (game modes 1-3)
// The field's stage, world and units: the event battle's load (the goal
// exploration's overlay and field HUD list in game mode 3).
[[nodiscard]] bool LoadField(CBattleMain* main);
// The two halves of the field's contents: the post-load chain with the
// gauge's total set to 100 first, then the completion. False on failure.
[[nodiscard]] bool LoadFieldContents(CBattleMain* main);
[[nodiscard]] bool FinishFieldContents(CBattleMain* main);
// Half 1 (the first) or 0 (the second) as a job over g_pBattleMain at
// priority 32; a failing half sets loadErrors bit 0. False when the manager
// takes no job.
bool QueueFieldContentsJob(u32 half);

// ---- start and teardown
[[nodiscard]] bool StartBattle(CBattleMain* main);
// The player-made character's model of player slots 0 and 1; true when
// neither holds it.
// Then RenderCustomPortraits.
[[nodiscard]] bool LoadCustomCharacterModels(CBattleMain* main);
// Player slots 0 and 1 that play the player-made character get its 3-D
// portrait in their `m_customPortraits` holder; nothing when neither does.
void RenderCustomPortraits(CBattleMain* main);
// Every queued background job finished, then UnloadBattle.
void FlushAndUnloadBattle(CBattleMain* main);
// The twelve teardown steps; an empty object runs them without error.
void UnloadBattle(CBattleMain* main);

// ---- steps the flow states and tests reach
// The event system's unit-arrival hook: marks the officer's character for
// the finish (state word B bit 43; kind 2 also chains it, word A bit 17).
// Always 1.
u32 OnUnitArrived(const COfficer* unit, u32 kind);
[[nodiscard]] bool LoadBattleStage(CBattleMain* main);
[[nodiscard]] bool SetupBattleWorld(CBattleMain* main);
[[nodiscard]] bool SetupBattleViews(CBattleMain* main);
[[nodiscard]] bool SetupBattleSound(CBattleMain* main);
[[nodiscard]] bool SetupStageViews(CBattleMain* main);
[[nodiscard]] bool LoadMapTextures(CBattleMain* main);
[[nodiscard]] bool PlaceBattleCameras(CBattleMain* main);
void SetupCustomCharacterParts(CBattleMain* main);
// Marks player-slot entries usable and takes the unplayable ones out of play
// (flag bit 30); nothing in game mode 3.
void AdjustPlayerUnitEntries(SEventLayout* layout);
// Fills the tables from the event layout; a resumed battle restores them
// from the suspend record instead (neither layout nor map is read).
[[nodiscard]] bool SetupBattleUnitsFromEvent(const SEventLayout* layout, CStageMap* map);
// Each used stage point of the set-up map writes its index into the
// officers it names (the post-load, once the points are set up).
void AssignOfficerStagePoints(const CStageMap* map);
// Story battles: the tables from the scenario's two person-index lists (the
// proxy officer after them, player slot 0's force only); a held snapshot
// restores them instead. False without either list.
[[nodiscard]] bool SetupBattleUnitsFromLists(std::span<const SPersonIndexPlacement> first,
                                             std::span<const SPersonIndexPlacement> second);
[[nodiscard]] bool CreateBattleWorkBlock(CBattleMain* main);
// Adds the person's portrait and icon files, each once; a full list takes
// nothing more.
void RequestPersonImages(SBattleWorkBlock* block, u32 person);
// The player-made character of slot `slot`: its stock image (9050 + its
// portrait kind 1-2, else 9051 + its sex), which the icon group holds.
void RequestCustomCharacterImages(SBattleWorkBlock* block, u32 slot);
void RegisterBattleResources(CBattleMain* main);
[[nodiscard]] bool LoadBattleHud(CBattleMain* main, u32 list);

// ---- queries
// The current scenario is one of 212, 219, 228, 229, 234 and 244.
bool IsExtraTextScenario();
// The stage's view height offset: non-zero for stages 50-52, 60, 61 and 63.
f32 GetStageHeightOffset(u32 stage);
// 0.4 for stages 0-112; other ids leave `out` untouched and answer false.
// The stage's two camera factors: 0.5 and 0.5 for stages 61-112 but 103
// and 104. False, the outputs untouched, for a stage without known factors
// (those below 61, 103 and 104) and for ids past the 113 stages.
[[nodiscard]] bool GetStageCameraFactors(u32 stage, f32* first, f32* second);
bool GetStageViewFactor(u32 stage, f32* out);
// The environment preset of a stage for the lighting byte.
u32 GetEnvironmentPreset(u32 stage, u32 lighting);
// The sound bank of a player's character (349 + voice for the player-made one).
u32 GetCharacterSoundBank(u32 chara, u32 voice);
// The shared event file behind a scenario's own, by unlock category.
u32 GetSharedEventFile(i32 unlockCategory);

// ---- the battle main object's accessors
const SEventLayout* GetBattleFirstEventData();
// One 16:9 view, or with split view (and not forceSingle) the two halves at
// 32:9; nothing before the battle world and its views exist.
void SetBattleViewLayout(bool forceSingle);
