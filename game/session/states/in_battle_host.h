#pragma once
// What the in-battle state (flow state 17) calls in the battle's subsystems,
// one operation a call it makes, in the order it makes them. The battle
// session implements it (game/session/battle_session.h); the composition
// root hands the program's session in g_FlowServices.inBattle, and a null
// host leaves the state without a battle (its Enter fails). The battle's
// flag, mode and request words, the sequence state and the flow requests
// are read and written by the state itself.
#include "platform/types.h"

class IFieldHost;

// One frame of the battle: the step factor (step time x 60) and seconds,
// the tiny step of a state that waits (only the delayed event actions then
// run in place of the events and the AI), and for the field's frame its host
// (every player's view, its pad mapping and view profile, its own event
// system; the field menu steps without the in-battle rule).
struct SBattleFrame {
  f32 factor = 0.0f;
  f32 seconds = 0.0f;
  bool tinyStep = false;
  IFieldHost* field = nullptr;
};

// The clocks' answer for the frame: the pause mask and the world's step.
struct SBattleFrameStep {
  u32 mask;
  f32 scaled;
};

// A scene request's gallery entry, as the scene request handling reads it.
struct SBattleGalleryEntry {
  u32 type = 0xFFFFFFFF;  // 0-3 scene or movie, 5 viewer; others push nothing
  u32 scriptId = 0;       // type 1: below 180
  u32 movieId = 0;        // 46 and above: none
  u32 eventId = 0;        // 35 and above: none
  u32 viewerEntry = 0;    // type 5: below 20
};

// The current story step record's bytes the story-step check reads.
struct SBattleStoryStep {
  u8 kind = 0;        // 0 battle, 1 and 2 leave
  u8 flags2 = 0;      // B3
  u8 flags = 0;       // B4, also the time-of-day code
  u16 value = 0;      // the unlock category it names
  u32 firstScene = 0;  // above 245: no scene to play
};

// The escort character's ground: what the placement tests at a point.
class IEscortGround {
 public:
  virtual ~IEscortGround() = default;
  // Whether a character of the escort's radius stands free at (x, z).
  virtual bool IsFree(f32 x, f32 z) = 0;
  // Whether the route grid covers (x, z).
  virtual bool InGrid(f32 x, f32 z) = 0;
  // The stage cell map's first layer code of cell (cx, cz): 0 free, 1
  // blocked, 2-5 a blocked triangular half.
  virtual u8 CellByte(i32 cx, i32 cz) = 0;
};

class IInBattleHost {
 public:
  virtual ~IInBattleHost() = default;

  // ---- views and time (shared with the field state)
  // The scene render object's and the resource manager's bound views (two
  // battle views, two action cameras, the view set) and the renderer
  // reconnected to the battle's scene, stage and effects; the world's first
  // view is the first battle view. False when a view could not be made: the
  // battle goes on without its 3-D picture.
  [[nodiscard]] virtual bool BindBattleViews() = 0;

  // ---- Enter
  // The unlock-list text of the current battle's category; null: none.
  virtual const char* UnlockListText() = 0;
  // A 264-byte record into the progress log ring.
  virtual void PushLogEntry(const u8* record, u32 size) = 0;
  enum class EHudStart : u32 { kNone, kStarted, kFailed };
  // CBattleHud::Start of the battle's HUD.
  virtual EHudStart StartHud() = 0;
  // The music choice of Enter, its key stored; with `play` the track starts
  // (reserved, selected or plain).
  virtual void ChooseBattleMusic(bool resuming, bool play) = 0;
  // The world's sky parameters from the battle main object's sky (its hour
  // of day taken from the clock first).
  virtual void SetSkyParams() = 0;
  virtual bool StageHasStartEvent() = 0;
  // The stage sound layout's start (2,000 ms), battle music control on,
  // effect layers to their defaults, post-effect requests cleared; false
  // when the stage's layout could not be read (the rest is still done).
  [[nodiscard]] virtual bool StartBattleSound() = 0;
  // The field event manager of the battle (created and initialised when
  // absent); false when there is none after the call.
  [[nodiscard]] virtual bool EnsureFieldEventManager() = 0;
  // One view, player 1's own keys, the stick-as-dpad flag cleared, the
  // model update system told that a battle runs.
  virtual void SetupBattleInput() = 0;
  // The escort character's position; false when there is none or its stage
  // has no collision.
  virtual bool FindEscort(f32* x, f32* z) = 0;
  // The escort's ground (null without a stage); valid until the next call.
  virtual IEscortGround* EscortGround() = 0;
  // The escort found last moves to (x, z) on the ground.
  virtual void WarpEscort(f32 x, f32 z) = 0;
  // The field menu opened; with `postStartEvent` the second event system
  // receives event 1 with an empty record.
  virtual void OpenFieldMenu(bool postStartEvent) = 0;
  // Progress unlocks, officer entry states, chapter phase, the player
  // officer's entry.
  virtual void UpdateProgress() = 0;
  // The camera start; with `placePlayer` player 1 first goes to the nearest
  // stage part of kind 13 (not when the character pass ran in Enter).
  virtual void StartCameras(bool placePlayer) = 0;
  // Snapshot cleared, growth unlocked flag, gallery group 17, pass flags.
  virtual void FinishEnter() = 0;

  // ---- requests
  virtual void WaitAndKickLoads() = 0;
  virtual bool LoadHoldSet() = 0;
  // Kicks the load queue and the characters' pending loads; true when the
  // queue had or still has a current command.
  virtual bool DrainLoadQueue() = 0;
  virtual bool GalleryEntry(u32 id, SBattleGalleryEntry* out) = 0;
  virtual void EndSpecialPostEffect() = 0;
  virtual void BeginSpecialPostEffectIfLeader() = 0;
  virtual u64 LargestFreeBlock() = 0;
  // Despawns idle troops; false when none can be released.
  virtual bool ReleaseIdleTroops() = 0;
  virtual void SaveFieldEventQueue() = 0;
  // The playing track kept as selected track and position; load hold cleared.
  virtual void StoreSceneMusic() = 0;
  // The current sequence's battle snapshot; false when it could not be
  // written (a battle with no sequence record has none to store).
  [[nodiscard]] virtual bool StoreBattleSnapshot() = 0;
  virtual void StorePlayingMusicGroup() = 0;
  virtual bool GameFlag(u32 flag) = 0;
  virtual void SetGameFlag(u32 flag) = 0;
  virtual void ShowPopup(u32 player, u32 entry) = 0;
  virtual u32 HudNoticeWord() = 0;
  virtual u32 PressedWord(u32 player) = 0;
  virtual u32 PlayerCount() = 0;
  virtual bool IsAchievementLockedChapter() = 0;
  virtual void ShowPauseNotice() = 0;
  virtual void PlaySe(u32 id) = 0;
  // The field event manager's state (all false without one).
  virtual bool FieldEventWindowOpen() = 0;
  virtual bool FieldEventHasEntry() = 0;
  virtual bool HasFieldEventManager() = 0;
  // False when the field event queue had no room for it.
  [[nodiscard]] virtual bool PushFieldEventEntry(u32 flagIndex) = 0;
  virtual u8 FieldEventFlag(u32 index) = 0;
  virtual void SetFieldEventFlag(u32 index, u8 value) = 0;
  // The field menu's last page state (0 none) and whether it is idle on a
  // busy page.
  virtual u32 FieldMenuPageState() = 0;
  virtual bool FieldMenuBusy() = 0;
  // The story step: read, advanced (the pending-story-scenes bit), cleared.
  virtual SBattleStoryStep CurrentStoryStep() = 0;
  virtual bool AdvanceStoryStep() = 0;
  virtual void ClearPendingStoryScenes() = 0;
  virtual i32 UnlockCategory() = 0;
  virtual u32 UnlockValueForChapter(i32 category) = 0;
  virtual u32 CurrentBattleId() = 0;
  virtual void SetBattleClockFromStep() = 0;
  // HUD notice.
  virtual bool AutoNotice() = 0;
  virtual f32 HudNoticeTimer() = 0;
  virtual void StepHudNotice(f32 frames) = 0;
  virtual u32 HudNoticeEntry() = 0;
  virtual void ResetHudNotice() = 0;
  virtual void PauseAllSound() = 0;
  virtual void SetPausedEffectLayers() = 0;
  // Achievements.
  virtual u32 PlayerCharacter(u32 player) = 0;
  // The current sequence's record (unlock category); -1 when none.
  virtual i32 SequenceRecord() = 0;
  virtual void UnlockAchievement(u32 id) = 0;

  // ---- the frame, whose order is battle_frame_order.h's.
  virtual SBattleFrameStep RunFrame(const SBattleFrame& frame) = 0;
  // The characters' pass (run once with a zero step at the start of a
  // battle).
  virtual void RunCharacterPass(f32 scaled, f32 seconds) = 0;
  // The world a cutscene (flow state 36) films, stepped by `step`.
  virtual void RunFilmedWorld(f32 step) = 0;

  // ---- draws, leave, suspend, resume
  // The 3-D frame; `field` takes the field's differences (overlay pass,
  // every playing cut-in, the depth clear after the cut-ins).
  virtual void Draw3D(bool field) = 0;
  virtual void Draw2D(bool popupOpen) = 0;
  virtual void Leave() = 0;
  virtual void Suspend() = 0;
  // An event scene (states 34 and 35) starts over the battle or ends: the
  // battle map parks its effects in the event layout, then lays itself out
  // for the battle again.
  virtual void EnterMapEventMode() = 0;
  virtual void EnterMapNormalMode() = 0;
  // Progress unlocks, officer entry states and phase; field events resumed.
  virtual void ResumeProgress() = 0;
  // Player 1's keys (its own while no field event runs), the model update
  // system told that a battle runs, default effect layers, the fade overlay
  // cleared, growth flags; after state 20 the field events' escort re-bound.
  virtual void ResumeBattle(u32 previousState) = 0;
  virtual void ResetPlayerCamera() = 0;
  virtual void PauseStageSounds() = 0;
  virtual void ResumeStageSounds() = 0;
  // A waiting selected track plays from its saved position; both reset.
  virtual void PlayWaitingTrack() = 0;
  virtual void SetFadeBlack() = 0;
  virtual void FadeOutAllSound(u32 frames) = 0;
};
