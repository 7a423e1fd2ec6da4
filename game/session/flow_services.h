#pragma once
// What the flow states call in other subsystems through the composition
// root: role interfaces grouped by provider (the boot road's calls are
// g_BootServices). A null role is a provider the build lacks: the call is
// skipped, a query answers false. Tests install fakes (flow_role_fakes.h).
#include "platform/types.h"

struct SUiSpriteRecord;
class IInBattleHost;
class IBattleSwitchHost;
class IFieldHost;
class IExplorationResultHost;
class IBattleEntryHost;
class CCutsceneDriver;
struct SCutsceneHeader;

struct S_PENDING_STORY_ENTRY {
  u32 kind;       // 0-3; anything else waits
  u32 id;         // kind 0: an unlock value; 1, 2: a war number
  u32 parameter;  // the stored selection parameter
  u32 war;        // kind 3: the stored war number (13 or more: none)
};

// The viewer of the event subsystem (its singleton), as flow state 37 runs
// it for one of its 20 entries.
class IFlowViewer {
 public:
  virtual ~IFlowViewer() = default;
  virtual bool Exists() = 0;
  // Makes the singleton; false when it cannot be made.
  [[nodiscard]] virtual bool Create() = 0;
  virtual void Destroy() = 0;
  virtual void Init() = 0;
  virtual void LoadEntry(u32 entry) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Term() = 0;
  virtual void Update(f32 seconds) = 0;
  virtual void Draw2D() = 0;
  virtual bool IsQuitRequested() = 0;
  virtual bool IsInterfaceLocked() = 0;
  virtual void ToggleInterface() = 0;
  virtual bool CanAdvance() = 0;
  virtual void Advance() = 0;
  virtual u32 GetEntryId() = 0;
  virtual void CloseTextWindow() = 0;
};

// The battle main object and what the battle road's states 15 and 16 drive
// around it: the load and set-up jobs and the resource queue. The loading
// indicator and load screen, the battle's two music slots and the campaign
// calls of the post-battle routing are roles of their own, filled with it.
class IFlowBattleRoad {
 public:
  // The battle main object's status byte.
  enum : u8 { kStatusSetupFailed = 1u << 0, kStatusDataMissing = 1u << 1 };
  virtual ~IFlowBattleRoad() = default;

  virtual u8 GetStatus() = 0;
  // Sets status bit 0.
  virtual void MarkSetupFailed() = 0;
  // Loader thread: the render options reset, the object's first word 1 and
  // the common data (text group, text banks); false when they cannot load.
  [[nodiscard]] virtual bool PreloadCommon() = 0;
  // Loader thread: the battle into the battle main object.
  [[nodiscard]] virtual bool LoadBattle() = 0;
  // Every queued background job finished, then the battle released.
  virtual void UnloadBattle() = 0;
  // The first set-up job and the resource set-up job (background reads); a
  // failing job sets status bit 0.
  virtual void QueueSetup() = 0;
  virtual void QueueResourceSetup() = 0;
  virtual bool IsBackgroundJobRunning() = 0;
  // The player-made character's models (the result is not used).
  virtual void PreparePlayerModels() = 0;
  // Places forces, officers, troops and map points; false on failure.
  [[nodiscard]] virtual bool SetUpField() = 0;
  virtual u32 GetRequestId() = 0;
  virtual u64 GetBattleFlags() = 0;
  virtual void PostNetError(u32 code) = 0;
  virtual void ClearResumeFromSave() = 0;

  // The game resource manager: its load queue and load hold.
  virtual void KickLoads() = 0;  // the queue and the characters' pending loads
  virtual bool HasLoadCommand() = 0;
  virtual void ClearLoadQueue() = 0;
  virtual void SetLoadHold(bool hold) = 0;
};

// The loading indicator, the load screen and the caption bar's message of
// the battle and field loads.
class IFlowLoadScreen {
 public:
  // The loading tips screen opened in a mode: the field load shows the
  // pop-up tips seen, the battle load the glossary terms known.
  enum : u32 { kLoadScreenPopups = 0, kLoadScreenGlossary = 1 };
  virtual ~IFlowLoadScreen() = default;
  virtual void ResetLoadingIndicator() = 0;
  virtual void ResetLoadingProgress(i32 total) = 0;
  virtual i32 GetLoadingProgressCount() = 0;
  virtual bool IsLoadingIndicatorFull() = 0;
  virtual void OpenLoadScreen(u32 mode) = 0;
  virtual bool LoadScreenHasPage() = 0;
  virtual void DrawLoadScreen(f32 factor, u32 layer) = 0;
  virtual void ShowCaptionMessage(u32 message) = 0;
};

// The battle's music: a slot's track (-1 none) and the music player.
class IFlowBattleMusic {
 public:
  // The battle's music slots.
  enum : u32 { kReservedTrack = 0, kSelectedTrack = 1 };
  virtual ~IFlowBattleMusic() = default;
  virtual i32 GetBattleTrack(u32 slot) = 0;
  virtual void ClearBattleTrack(u32 slot) = 0;
  [[nodiscard]] virtual bool LoadReservedTrack(i32 track) = 0;
  [[nodiscard]] virtual bool SelectTrack(i32 track) = 0;
  virtual i32 GetPlayingBgmGroup() = 0;
};

// Progress and campaign state: the game data's readiness, the progress
// flags, the stage-result state and the selected war.
class IFlowProgress {
 public:
  virtual ~IFlowProgress() = default;
  virtual bool IsGameDataReady() = 0;
  // The pending-story-scenes bit of the progress flags.
  virtual bool IsStoryPending() = 0;
  virtual void ResetStageResultState() = 0;
  virtual void SetStageResultFlag(u32 bit) = 0;
  // The current war number (a chapter list, 0-12); a war past 12 is none.
  virtual void SelectWar(u32 war) = 0;
  // The current war number; 13 when none is chosen.
  virtual u32 GetSelectedWar() = 0;
};

// What the exploration road's states 39-47 drive beside the battle road:
// the field in the battle main object and its background jobs. The battle
// globals an exploration reads and writes, the campaign sections' backups
// with the preparation menu's war entry and resources, the online ready
// exchange and the sound are roles of their own, filled with it.
// Everything the battle road already has (set-up, load queue, loading
// indicator, load screen, war selection) stays there.
class IFlowFieldRoad {
 public:
  // The battle main object's flag byte.
  enum : u8 { kStatusSetupFailed = 1u << 0, kStatusAbandoned = 1u << 1 };

  virtual ~IFlowFieldRoad() = default;

  virtual u8 GetStatus() = 0;
  virtual void SetStatusBits(u8 bits) = 0;
  // Loader thread: scene draw parameter {0, 1}, the object's first word
  // cleared, then the field; false on failure (the abandoned bit may be set).
  [[nodiscard]] virtual bool LoadField() = 0;
  // Every queued background job finished, then the field released.
  virtual void UnloadField() = 0;
  virtual void QueueUnloadJob() = 0;
  // Half 1 (first) or 0 (second) of the contents as a background job; a
  // failing half sets the set-up-failed bit.
  virtual void QueueContentsJob(u32 half) = 0;
  // Loader thread: both halves on the calling thread; false at the first
  // that fails.
  [[nodiscard]] virtual bool LoadContents() = 0;
  virtual void SetUpPlayerCharacters() = 0;
  // The load screen closed (with result 2).
  virtual void CloseLoadScreen() = 0;
  // A background read runs or waits in the queue.
  virtual bool IsBackReadBusy() = 0;
  // A background read runs.
  virtual bool IsBackReadRunning() = 0;
  virtual void CancelBackReads() = 0;
  virtual void FlushBackReads() = 0;
};

// The battle globals an exploration reads and writes.
class IFlowFieldGlobals {
 public:
  // Battle flag word bits.
  static constexpr u64 kFlagOnlineBattle = 0x8, kFlagOnlineBits = 0x18, kFlagDecided = 0x80,
                       kFlagLeftField = 0x1000, kFlagGaveUp = 0x2000, kFlagGoalGaveUp = 0x4000;
  virtual ~IFlowFieldGlobals() = default;
  virtual u32 GetGameMode() = 0;
  virtual u64 GetBattleFlags() = 0;
  virtual void SetBattleFlags(u64 bits) = 0;
  virtual u32 GetResultCode() = 0;
  // The decided bit (0x80) and the code.
  virtual void SetBattleResult(u32 code) = 0;
  virtual bool IsFieldResume() = 0;
  virtual void ClearFieldResume() = 0;
};

// The campaign around an exploration: the sections' backups, the pending
// battle record, the war entry, the story step, the suspend data, and the
// preparation menu's resources.
class IFlowFieldCampaign {
 public:
  virtual ~IFlowFieldCampaign() = default;
  // Roster, progress, war records.
  virtual void BackupCampaign() = 0;
  // Roster, war records, progress.
  virtual void RestoreCampaign() = 0;
  // The pending battle record's kind byte (0: none) and war number.
  virtual u8 GetPendingBattleKind() = 0;
  virtual u32 GetPendingBattleWar() = 0;
  // The war records' saved war number.
  virtual u32 GetSavedWar() = 0;
  // The current war entry's state byte before the visit; 1 and 2 become 3
  // and its characters below 70 get roster flag bit 1.
  virtual u8 VisitWarEntry() = 0;
  // The current goal row's progress state 2 becomes 3.
  virtual void AdvanceGoalRow() = 0;
  // Flag bit value 1 of the current story step record.
  virtual bool IsStoryStepQuiet() = 0;
  // The battle suspend data written from the running field; false when it
  // cannot be.
  virtual bool WriteSuspendData() = 0;
  virtual void ClearSuspendData() = 0;

  // ---- the preparation menu's resources
  // Loader thread: the four UI groups start loading (the weapon icons of the
  // party, the three menu groups); false when a list cannot start.
  [[nodiscard]] virtual bool LoadMenuGroups() = 0;
  // Waits for the four groups; false when one failed.
  [[nodiscard]] virtual bool PollMenuGroups() = 0;
  virtual void UnloadMenuGroups() = 0;
  // The game resource manager's kept object released.
  virtual void ReleaseKeptObject() = 0;
};

// The online ready exchange of an exploration.
class IFlowFieldOnline {
 public:
  // Online status word bits.
  static constexpr u32 kOnlineActive = 0x10, kOnlineHost = 0x100, kOnlineFieldDone = 0x20000;
  virtual ~IFlowFieldOnline() = default;
  virtual u32 GetOnlineStatus() = 0;
  virtual void SetOnlineStatusBits(u32 bits) = 0;
  virtual void SetLocalPlayerReady() = 0;
  [[nodiscard]] virtual bool SendReady() = 0;
  // Bit value 8 of the connection record's flag byte.
  virtual bool IsPeerReady() = 0;
  virtual bool AreNetPlayersReady() = 0;
  [[nodiscard]] virtual bool SendReadyMessage() = 0;
};

// The pauses of an exploration's states; their music and the resume of a
// full pause are `IFlowSound`'s.
class IFlowFieldSound {
 public:
  virtual ~IFlowFieldSound() = default;
  // Music to half level, effects paused, with the voice too when asked.
  virtual void PauseAllSound(bool withVoice) = 0;
  virtual void PauseEffectsAndVoice() = 0;
  virtual void ResumeEffectsAndVoice() = 0;
};

// Flow state 34's road through the event scene (the event subsystem's
// scene driver).
class IFlowEventScenes {
 public:
  virtual ~IFlowEventScenes() = default;
  // Loader thread: loads event `event`; false fails the state's Load.
  [[nodiscard]] virtual bool LoadEventScene(u32 event, u32 previousState) = 0;
  // False: the event is out of range and the state has already left.
  [[nodiscard]] virtual bool EnterEventScene(u32 event, u32 previousState, u32 synced) = 0;
  virtual void UpdateEventScene(f32 measuredStep) = 0;
  virtual void DrawEventScene() = 0;
  virtual void Draw2DEventScene() = 0;
  virtual void LeaveEventScene() = 0;
};

// Flow state 70's own event script over the movie (the event scene in its
// movie-script mode).
class IFlowMovieScript {
 public:
  virtual ~IFlowMovieScript() = default;
  // Loader thread: makes the scene on the file heap when none exists and
  // loads script `script`; false when it cannot.
  [[nodiscard]] virtual bool LoadMovieScript(u32 script) = 0;
  [[nodiscard]] virtual bool PrepareMovieScript() = 0;
  // Once a frame after the movie player stepped; the movie's end skips.
  virtual bool RunMovieScript(u64 moviePosition, bool movieEnded) = 0;
  // Stops and unloads the script, destroying the scene when it made it.
  virtual void ReleaseMovieScript() = 0;
};

// Flow state 35's road through the talk scene (its driver).
class IFlowTalkScene {
 public:
  virtual ~IFlowTalkScene() = default;
  // Loader thread: false when the scene cannot be made (the state has then
  // asked to leave).
  [[nodiscard]] virtual bool LoadTalkScene(u32 talk, u32 previousState, u32 p2, u32 p3, u32 p4) = 0;
  // False: the talk is out of range and the state has already left.
  virtual bool EnterTalkScene(u32 talk, u32 previousState) = 0;
  virtual void UpdateTalkScene(f32 measuredStep) = 0;
  virtual void DrawTalkScene() = 0;
  virtual void Draw2DTalkScene() = 0;
  virtual void LeaveTalkScene() = 0;
};

// Flow state 51's 2-D scene scripts over the war map (the scene script
// player).
class IFlowSceneScripts {
 public:
  virtual ~IFlowSceneScripts() = default;
  // One call of the player's order (ESceneScriptCall of
  // game/event/scenescript: 0 load, 1 start, 2 begin, 3 update, 4 draw,
  // 5 leave) with a script number and the frame's seconds.
  virtual bool RunSceneScriptStep(u32 call, u32 script, f32 seconds) = 0;
};

// The campaign states' screens: the UI images of states 4, 7 and 8, the
// backdrop, their texts, and the menus' caption bar and guide pop-up panel.
class IFlowCampaignScreens {
 public:
  virtual ~IFlowCampaignScreens() = default;
  // Loader thread: the UI images campaign state `state` (4, 7, 8) draws;
  // false fails its Load.
  [[nodiscard]] virtual bool LoadCampaignScreen(u32 state) = 0;
  // Enter: whether those images are ready (states 7 and 8 refuse to enter
  // otherwise); state 8 also sets up the shared menu group set.
  [[nodiscard]] virtual bool EnterCampaignScreen(u32 state) = 0;
  // Leave: the images unloaded (state 8: the menu group set released).
  virtual void LeaveCampaignScreen(u32 state) = 0;
  // The full-screen backdrop (sheet 16747) at `layer`; nothing unloaded.
  virtual void DrawCampaignBackdrop(u32 layer) = 0;
  // The backdrop's sprite record for a menu root's background; null unloaded.
  virtual const SUiSpriteRecord* CampaignBackdropSprite() = 0;
  // A campaign state's text by ECampaignText; null shows as empty.
  virtual const char* GetCampaignText(u32 role) = 0;
  // The caption bar (the button guide) of the menus.
  virtual void StepCaptionBar(f32 factor) = 0;
  virtual void DrawCaptionBar(u32 layer) = 0;
  virtual void HideCaptionBar() = 0;
  // The guide pop-up panel: drawn at `layer` while up; Term closes it.
  virtual void DrawPopupPanel(u32 layer) = 0;
  virtual void TermPopupPanel() = 0;
};

// The music and sound effects of the menus and roads.
class IFlowSound {
 public:
  virtual ~IFlowSound() = default;
  virtual void StopBgm(u32 fadeFrames) = 0;
  // Every sound resumed; `keepMuted` leaves the battle's music silent (a
  // battle that has been halted).
  virtual void ResumeAllSound(bool keepMuted) = 0;
  // The playing music as track x 10 + variant, -1 when silent; a track
  // played from a random point (the gallery's return).
  virtual i32 PlayingBgmTrack() = 0;
  virtual void PlayBgm(u32 track) = 0;
  virtual void PlaySe(u32 id) = 0;
};

// The battle's globals, the battle main object's words, the game resource
// manager's capture, the background reads and the field event manager's
// saved queue, as the campaign and story states read and reset them.
class IFlowBattleData {
 public:
  virtual ~IFlowBattleData() = default;
  // The battle's game mode (0 story, 1-2 chosen battles, 3 exploration) and
  // scenario.
  virtual u32 BattleGameMode() = 0;
  virtual u32 BattleScenario() = 0;
  // The battle main object's report-discard bit, cleared when it was set.
  virtual bool TakeDiscardReport() = 0;
  // The suspended battle's game mode and the resume-battle flag.
  virtual void PrepareBattleResume(u32 gameMode) = 0;
  // Whether the game resource manager holds a valid captured frame.
  virtual bool IsCaptureValid() = 0;
  // The game resource manager's capture surface (made when absent).
  virtual void CreateCaptureSurface() = 0;
  virtual void FlushBackReads() = 0;
  // The field events saved from the last battle (CFieldEventManager's saved
  // queue), and that queue emptied.
  virtual u32 SavedFieldEventCount() = 0;
  virtual void ResetFieldNotices() = 0;
};

// The story states 53 and 54, the battle-entry driver 50 and the war entry
// 32: the progress block's pending entry, the sequence records' chapter
// bytes, the wars' introduction events and the battle rules' entry calls.
class IFlowStory {
 public:
  virtual ~IFlowStory() = default;
  // The progress block's pending battle entry: kind 0 a chapter's unlock
  // entry (id), 1 and 2 a war (id), 3 the stored war; the stored selection
  // parameter. False: none pending (kind 4).
  virtual bool GetPendingEntry(S_PENDING_STORY_ENTRY* entry) = 0;
  // The chapter flag bytes stored with the sequence record of unlock
  // category `category`. False: none stored, nothing compared.
  virtual bool GetStoredChapterBytes(i32 category, u8* first, u8* second) = 0;
  // Keeps the chapter flag bytes with that record once compared.
  virtual void StoreChapterBytes(i32 category, u8 first, u8 second) = 0;
  // The battle rules' war-entry calls.
  virtual void CommitWarEntry() = 0;
  virtual void CommitBattleEntry() = 0;
  // False when the stored selection's battle could not be set up.
  [[nodiscard]] virtual bool ApplyStoredSelection() = 0;
  // Whether the finished stage has a result event.
  virtual bool HasStageResultEvent() = 0;
  // The war's pending introduction event (49: none), which the battle-entry
  // sequence plays.
  virtual void SetWarIntroduction(u32 war, u32 event) = 0;
};

// The battle around flow state 36's cutscene: its queue of at most three
// cutscene headers, the world's characters, the scene, listener and music.
class IFlowBattleCutscene {
 public:
  virtual ~IFlowBattleCutscene() = default;
  // First in first out: push false when full, pop false when empty.
  virtual bool PushCutsceneHeader(const SCutsceneHeader& header) = 0;
  virtual bool PopCutsceneHeader(SCutsceneHeader* out) = 0;
  // The battle world's characters and objects hidden (false) while a
  // cutscene films the world, shown again (true) after it.
  virtual void ShowWorldCharacters(bool shown) = 0;
  // Begin (once the player's view is made): the battle's sounds held, one
  // full view, the battle's map suspended, the scene renderer's default
  // parameter, the cutscene's view as the first bound object and the effect
  // view, the paused effect layers (layer 0 off too while no battle world
  // runs), the battle's draws and pass flags and the resource manager's
  // cutscene bit; each update the sound listener at the cutscene's camera;
  // end: the layout for the battle, the map resumed, the sounds let go, the
  // bound objects and the renderer's draws cleared (the battle's Resume
  // binds them again) and the bit cleared.
  virtual void BeginCutsceneScene() = 0;
  virtual void PlaceCutsceneListener() = 0;
  virtual void EndCutsceneScene() = 0;
  // Each update the music level's control over the screen fade (the
  // battle sound director's UpdateMusicFade with no new countdown).
  virtual void UpdateCutsceneMusic(f32 factor) = 0;
};

// What the flow states call in other subsystems: role interfaces grouped by
// the provider that owns the data, and the battle session's hosts, set by
// the composition root. A null role is a provider the build lacks: its calls
// are skipped, its queries answer as stated.
struct S_FLOW_SERVICES {
  // ---- flow state 34: null, every step succeeds and does nothing.
  IFlowEventScenes* eventScenes = nullptr;
  // ---- flow state 70: null, the movie plays alone.
  IFlowMovieScript* movieScript = nullptr;
  // ---- flow state 35: null, none in the build (35 pops at once).
  IFlowTalkScene* talkScene = nullptr;
  // ---- flow state 37: the viewer (null: none in the build, 37 pops).
  IFlowViewer* viewer = nullptr;
  // ---- the campaign states 4, 5, 7-12 and the menus: null, every load and
  // enter succeeds, nothing drawn, no texts (empty), no backdrop.
  IFlowCampaignScreens* campaignScreens = nullptr;
  // Null: silent (no music playing, -1); a resume is the HUD's plain one.
  IFlowSound* sound = nullptr;
  // Null: game mode 0 and scenario 365, no discard report, no resume
  // prepared, no capture, no saved field events, nothing flushed.
  IFlowBattleData* battleData = nullptr;
  // ---- the story states 53 and 54, 50 and 32: null, none pending, no
  // chapter bytes stored or kept, no commits, the stored selection set up,
  // no stage-result event, no introduction kept.
  IFlowStory* story = nullptr;
  // ---- flow state 51: null, no player in the build (the sequence plays no
  // scripts).
  IFlowSceneScripts* sceneScripts = nullptr;
  // ---- the battle road states 14-16, 31, 33 --------------------------------
  // Null: the build has no battle; 15 and 16 then fail their Load. The
  // three roles after it are filled with it and null with it.
  IFlowBattleRoad* battleRoad = nullptr;
  IFlowLoadScreen* loadScreen = nullptr;
  IFlowBattleMusic* battleMusic = nullptr;
  IFlowProgress* progress = nullptr;
  // ---- the exploration road 39-47 -----------------------------------------
  // Null: the build has no field; 39 then finds the load abandoned and goes
  // back to the title. The four roles after it are filled with it and null
  // with it.
  IFlowFieldRoad* fieldRoad = nullptr;
  IFlowFieldGlobals* fieldGlobals = nullptr;
  IFlowFieldCampaign* fieldCampaign = nullptr;
  IFlowFieldOnline* fieldOnline = nullptr;
  IFlowFieldSound* fieldSound = nullptr;
  // ---- the in-battle state 17 ----------------------------------------------
  // The battle's systems as state 17 steps, draws and leaves them
  // (game/session/states/in_battle_host.h); null: no battle runs (17 cannot enter).
  IInBattleHost* inBattle = nullptr;
  // ---- flow states 19-21: leader switch, officer change, time of day -------
  // The battle rules' and world's calls (game/session/states/battle_switch_host.h);
  // null: the states only wait out their minimum time and pop.
  IBattleSwitchHost* battleSwitch = nullptr;
  // ---- the in-field state 46 ----------------------------------------------
  // The field's own calls beside inBattle (game/session/states/field_host.h); null:
  // no field runs (46 cannot enter).
  IFieldHost* fieldHost = nullptr;
  // ---- the exploration result screens 48 and 49 ---------------------------
  // Their images, roots and commits (game/session/states/exploration_result_host.h);
  // null: the screens fail their Load, naming themselves.
  IExplorationResultHost* explorationResult = nullptr;
  // ---- flow state 36: the in-battle cutscene -------------------------------
  // The driver the state runs over the cutscene player (null: none in the
  // build; 36 then ends at once), and the battle around it (null: left as
  // it is, the header queue always empty and full).
  CCutsceneDriver* battleCutscene = nullptr;
  IFlowBattleCutscene* cutscene = nullptr;
  // ---- flow state 51: the 2-D scene scripts over the war map ----------------
  // The war map, its pages and the battle rules' entry words as the
  // sequence drives them (game/session/states/battle_entry_host.h); null: no war map
  // in the build, the sequence leaves at once towards the battle (result 5).
  IBattleEntryHost* battleEntry = nullptr;
};

extern S_FLOW_SERVICES g_FlowServices;
