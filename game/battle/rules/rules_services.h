#pragma once
// What the battle rules call in other subsystems: role interfaces grouped by
// the provider that owns the data, and the entries not yet in a role, one a
// call. The composition root fills what is in the build; a null role or
// entry is skipped and the stated default used. Tests install fakes.
#include "game/battle/rules/rules_frame_roles.h"
#include "platform/types.h"

struct SBattleNotice;  // battle_hud_state.h
struct SMapRefList;   // battle_text.h
struct COfficer;
struct CForce;
class CAiCommand;
class CTroop;
class CCharacter;

// A force leader command's character values the pick-ups change.
struct SLeaderVitals {
  f32 life = 0.0f;
  f32 maxLife = 0.0f;
  f32 gaugeA = 0.0f;
  f32 gaugeAMax = 0.0f;
};

// An objective slot of the event system as the situation checks read it.
struct SBattleObjectiveSlot {
  u32 queue = 0;
  u32 id = 0;  // an area id or an officer id, by slot
};

// The field map's warp points as a player force's update meets them (game
// mode 3): the map's test of a character, the screen fade, the warp's arming
// and the field event of a left point.
class IFieldWarp {
 public:
  enum : u32 { kNone = 0, kEntered = 1, kLeft = 2 };
  virtual ~IFieldWarp() = default;
  // A menu, scene, event or the decided battle holds the warp points.
  virtual bool Blocked() = 0;
  virtual u32 Test(CCharacter* character) = 0;
  virtual bool ScreenFading() = 0;
  // Fades out, arms the map's warp and parks the character (its motion
  // cleared, the world's state 15); the cool-down in seconds (option 71 / 100).
  virtual f32 BeginWarp(CCharacter* character, f32 fadeSeconds) = 0;
  virtual void QueueLeftEvent() = 0;
  // The warp from a kept warp position: its target point and facing angle,
  // while the field map and stage exist and the screen has faded out (fade
  // state 3); false otherwise.
  virtual bool WarpTarget(const f32 from[4], f32 target[4], f32* direction) = 0;
  // After the leader's warp: action cameras stop, the world's camera values
  // reset, a player's camera moves by `offset`, and the screen fades in.
  virtual void FinishWarp(CCharacter* character, const f32 offset[4], bool playerCamera, f32 fadeSeconds) = 0;
  // The map's warp is armed: the field changes area, and the field's flow
  // state lets the player's force step the change (WarpPlayerForce).
  virtual bool AreaChanging() = 0;
};

// A goal slot of the event system (written by the goal action; the clock's
// reminder reads slot 3 and stamps it).
struct SBattleGoalSlot {
  u32 mode = 0;
  u32 officer = 0;
  u32 argument = 0;
  f32 stamp = 0.0f;  // elapsed time of the last reminder
  u32 messageKind = 2;
  u32 value = 0;  // non-zero: the slot is in use
  u32 extra = 0;
};
static_assert(sizeof(SBattleGoalSlot) == 28);

class IBattleLoadHost;
class IEventWorld;  // event_world.h
struct SSpawnGroup;  // battle_managers.h

// A gate of the stage map as the gate actions read it.
struct SEventGate {
  u16 conditions[2] = {};
  u8 state = 0;  // 0 closed
};

// A field event for the field event manager (command A and B: the AI
// commands it is about, or null).
struct SFieldEventRecord {
  u32 kind = 0;
  CAiCommand* commandA = nullptr;
  CAiCommand* commandB = nullptr;
  f32 position[4] = {};
  u32 values[9] = {};  // each a u32 or an f32's bits
};

// A cutscene between two points (the game-mode-0 form of the request).
struct SCutsceneRequest {
  u32 from[3] = {};
  u32 to[3] = {};
  u32 word = 0;
  u8 option[2] = {};
  u32 flag = 0;
  f32 position[2] = {};
};

// The battle's sound: sound effects, the music player and the playable
// characters' sound banks (game/audio).
class IBattleRulesSound {
 public:
  virtual ~IBattleRulesSound() = default;
  virtual void PlaySoundEffect(u32 id, i32 pitch) = 0;
  // The music player's PlayBgm (from the start, or at a random point of a
  // track heard before).
  virtual void PlayMusic(u32 track, u32 variant, bool fromStart) = 0;
  virtual bool MusicRequestWaiting() = 0;  // the music player's current request is set
  virtual void StopMusic(u32 fadeFrames) = 0;
  virtual i32 PlayingMusicTrack() = 0;  // the playing track; -1 when none
  virtual i32 PendingMusicTrack() = 0;  // the pending track word; 129: none
  virtual i32 SpecialMusicTrack() = 0;  // the music state's special track word; -1: none
  virtual void LoadSoundBank(u32 bank) = 0;
  virtual void UnloadSoundBank(u32 bank) = 0;
};

// The online layer as the battle rules see it: the session's status word
// and values, and what the rules tell the other member of an online battle
// (game/online).
class IBattleRulesOnline {
 public:
  virtual ~IBattleRulesOnline() = default;
  // The status word (bit 1 host, bit 4 session, bit 8 local side) and the
  // session's values; 0 without a session layer.
  virtual u32 OnlineStatus() = 0;
  virtual void ClearOnlineStatusBits(u32 bits) = 0;
  virtual u32 SessionDifficulty() = 0;
  virtual u32 SessionLocalPlayer() = 0;
  virtual void SendSessionNotice(u32 kind) = 0;
  virtual void SendGaugeChange(i32 change) = 0;  // a side gauge's change
  // A player's force relocated to its character, a local character's
  // special move, and a unit a player restored.
  virtual void NotifyRelocation() = 0;
  virtual void NotifyLocalAction(CCharacter* character) = 0;
  virtual void SendRestoredUnit(CCharacter* unit) = 0;
  // Each frame: the local player's character (its command and position, and
  // with `fullState` its officer's whole state); on the host, the life of
  // every other officer in use; a troop the troop table lost that asks for
  // the relay (the defeating officer or null, and the troop's bit 33).
  virtual void ReportLocalPlayer(CCharacter* character, bool fullState) = 0;
  virtual void ReportOfficerLives() = 0;
  virtual void ReportTroopLost(const CTroop* troop, const COfficer* defeater, bool flagBit33) = 0;
};

// The battle texts' name sources (the text manager's): the game data's text
// lists, the current scenario's record and the stage map's points. Name
// parts: 0 full, 1 given, 2 family.
class IBattleRulesNames {
 public:
  virtual ~IBattleRulesNames() = default;
  virtual const char* GeneralText(u32 entry) = 0;     // the general text list; "" past it
  virtual const char* ForceGroupName(u32 entry) = 0;  // the force-group name list
  virtual bool ScenarioFlag2() = 0;                   // the current scenario's flag 2
  // Which of the current scenario's two group lists holds the force group
  // (the second wins): 0, 1, or -1 for neither.
  virtual i32 ScenarioGroupListOf(u32 group) = 0;
  virtual const char* SideName(u32 side, bool scenarioTable) = 0;  // side 0 or 1
  // Stage point names; false without a stage map (nothing written).
  virtual bool LargePointName(u32 point, u32 form, char* out, u32 outSize) = 0;
  virtual bool SmallPointName(u32 point, u32 form, char* out, u32 outSize) = 0;
  // The portrait value of a force's player's custom character record.
  virtual u32 PlayerPortrait(u32 force) = 0;
  virtual void PersonName(u32 person, u32 part, char* out, u32 outSize) = 0;
  // The name record of a force's player (0-3).
  virtual void PlayerName(u32 force, u32 part, char* out, u32 outSize) = 0;
  virtual void CharaName(u32 chara, char* out, u32 outSize) = 0;  // a playable character's
};

// What the event actions ask of the running battle's stage, world and
// officers' characters: stage object requests, gates, the stage entries and
// objects of a cell, the world's raise-only value, an officer's guard
// mirror, troop wipe-out and effect.
class IBattleRulesEventStage {
 public:
  virtual ~IBattleRulesEventStage() = default;
  // Puts {object, value} in the first free of the stage's ten object request
  // slots; dropped when all are taken.
  virtual void RequestStageObject(u32 object, u32 value) = 0;
  virtual void RequestStageObjectState(u32 object, u32 state) = 0;
  // The stage map's gates: the record (false when the gate does not exist),
  // and the change: the open and closed masks, the passages, the route
  // grid, every troop's route, and the HUD told of a closed gate.
  virtual bool StageGate(u32 gate, SEventGate* out) = 0;
  virtual void ApplyStageGate(u32 gate, bool opened) = 0;
  // The stage objects standing in route cell (x, z) are triggered.
  virtual void TriggerStageObjectsInCell(u32 x, u32 z) = 0;
  // The first stage entry (index order) whose two entry points have their
  // midpoint in fine cell (x, z): its index and zone 1's corners.
  virtual bool FindStageEntryZone(u32 fineX, u32 fineZ, u32* entry, f32 a[2], f32 b[2]) = 0;
  virtual void RaiseWorldValue(i32 value) = 0;  // the battle world's raise-only value
  // The guard bit's mirror on the own troop's spawned leader character.
  virtual void SetOfficerGuardCharacter(COfficer* officer, bool on) = 0;
  // Kills the officer's own troop: a dormant troop is wiped out, a spawned
  // one's characters are killed (the AI and the characters).
  virtual void WipeOutOfficerTroop(COfficer* officer) = 0;
  // Plays effect `effect` on the ground at the officer's leader character.
  virtual void PlayOfficerEffect(COfficer* officer, u32 effect) = 0;
  // The stage map's points: whether large point `point` exists, the cells a
  // flagged one owns (0 without one), and small and large points' positions
  // in the world (false without a stage map).
  virtual bool LargePointExists(u32 point) = 0;
  virtual u32 LargePointOwnedCount(u32 point) = 0;
  virtual bool SmallPointPosition(u32 point, f32* x, f32* z) = 0;
  virtual bool LargePointPosition(u32 point, f32* x, f32* z) = 0;
  // The index of the stage entry that stage object `object` belongs to; 0 when none.
  virtual u32 StageEntryOfObject(u32 object) = 0;
  // The battle world flags its objects whose cell is restricted for a side.
  virtual void FlagRestrictedWorldObjects() = 0;
  // Offline only: the world's combo timer is frozen, or a player's resource
  // set is flagged (the event system waits).
  virtual bool WorldHoldsEvents() = 0;
  // The battle world's cutscene request: with `pending` the world's pending
  // cutscene takes it, else it is appended to the three-entry list (false
  // when the list is full).
  virtual bool RequestCutscene(const SCutsceneRequest& request, bool pending) = 0;
};

// The battle HUD's messages (game/hud): the announcement, the talk window
// and cut-ins, the notice strip's lines, the event banner, help pop-ups and
// captions, and whether a message or the notice panel holds the events.
class IBattleRulesHudMessages {
 public:
  virtual ~IBattleRulesHudMessages() = default;
  virtual void ShowAnnouncement(const char* text, i32 style, i32 extra) = 0;
  virtual void OpenTalk(u32 speakerPerson, u32 ownPerson, const char* text, i32 voice, u32 portrait,
                        bool side1) = 0;
  // The HUD layout's cut-in: (speaker, style, text, voice, officer, variant,
  // with notice).
  virtual void ShowCutIn(u32 speaker, u32 style, const char* text, i32 voice, u32 officer, i32 variant,
                         bool notice) = 0;
  // The HUD's message line: the style is its kind (0/1 a grid cell of side
  // 0/1, 2/3 an officer of side 0/1, 4 the stage points of `noticeId`'s
  // bits); `refs` what it points at (null none).
  virtual void ShowHudMessage(const char* text, u32 style, const SMapRefList* refs, i32 noticeId) = 0;
  // A force's due chatter line of `kind` (0 normal, 1 special) for player
  // `player`'s view, its leader the speaker.
  virtual void ShowForceChatter(u32 player, u32 kind, const COfficer* leader) = 0;
  // One of the leader's state notices (`ELeaderNotice`) holds this frame
  // for player `player`'s view.
  virtual void ShowLeaderNotice(u32 player, u32 kind) = 0;
  virtual void ShowEventBanner(const char* text, u32 sound, u32 style) = 0;  // style 0 or 1
  virtual void ShowHelpPopup(u32 popup) = 0;
  virtual bool QueueCaption(u32 caption) = 0;  // false: not queued
  // What holds the event system's events and queue: a blocking display, and
  // the notice panel open (it closes itself after 10 s), which the call
  // advances.
  virtual bool HudBlocking() = 0;
  virtual bool AdvanceNoticePanel() = 0;
};

// The battle HUD's panels and objectives (game/hud): the battle map's zoom, the gauge display, the mission panel's
// objectives, the pick-up log and the level and rank rises.
class IBattleRulesHudPanels {
 public:
  virtual ~IBattleRulesHudPanels() = default;
  // The battle map's zoom of player p's view flips (nothing without a view).
  virtual void ToggleMapZoom(u32 player) = 0;
  // Raises the gauge display for a side (and the second HUD object's when a
  // large stage point is flagged), for a side's stage report, and for
  // message class 17's component display.
  virtual void ShowGaugeDisplay(u32 side) = 0;
  virtual void RefreshStageGaugeDisplay() = 0;
  virtual void ShowComponentDisplay() = 0;
  // The objective displays: the list refresh, an objective's result
  // recorded, the objective panel (objective, its second text), the
  // objective page, a line of the objective list, and every event frame the
  // removal of a decided mission once its 10 s of real time have passed.
  virtual void RefreshObjectiveList() = 0;
  virtual void RecordObjectiveResult(u32 objective) = 0;
  virtual void ShowObjectivePanel(u32 objective, const char* text) = 0;
  virtual void OpenObjectivePage() = 0;
  virtual void AddObjectiveLine(const char* text, u32 objective) = 0;
  virtual void UpdateMissionRemoval() = 0;
  virtual void LogPickup(const CForce* force, u32 kind, u32 amount) = 0;  // the pick-up log
  // After a level or rank rise: banners for the own force, badges for the other.
  virtual void OnForceLevelUp(CForce* force, u32 levelBefore, u32 levelNow) = 0;
  virtual void OnForceRankUp(CForce* force) = 0;
};

// The game data's person and playable character records as the officers'
// remarks, the battle texts, the proxy officer's leave, the story actions
// and the result commit read them.
class IBattleRulesPersons {
 public:
  virtual ~IBattleRulesPersons() = default;
  // Byte n (0-11) of a person group's relation record (111: none; 200 any
  // special character).
  virtual u8 RelationByte(u32 group, u32 n) = 0;
  // The person record's special character byte (255: none) and rank byte.
  virtual u32 PersonSpecialChara(u32 person) = 0;
  virtual u32 PersonRank(u32 person) = 0;
  // The chapter at which a playable character joins (byte 38 of its
  // parameter record; 255: never).
  virtual u32 CharaJoinChapter(u32 chara) = 0;
  virtual u32 CharaStoryClass(u32 chara) = 0;  // 0-6; 7 or more: none
  // The person record's group byte (groups above 111 read as 111, none).
  virtual u32 PersonGroup(u32 person) = 0;
  // A playable character's own scenario (365: none, so no hard clear is
  // recorded at the result commit).
  virtual u32 CharaOwnScenario(u32 chara) = 0;
  // Whether the officer's character may play the KO milestone sound.
  virtual bool CharaAllowsKoSound(u32 officer) = 0;
};

// The campaign's progress and save rows (game/data): the options'
// difficulty, the chapter's and exploration's time, the war's characters,
// achievements and the roster's KO total, the progress bits, the stage
// entry of a chosen war and the stage reward points.
class IBattleRulesProgress {
 public:
  virtual ~IBattleRulesProgress() = default;
  virtual u32 OptionDifficulty() = 0;
  virtual void SetOptionDifficulty(u32 difficulty) = 0;
  virtual bool IsChapterNight() = 0;        // the chapter time byte names a night period
  virtual u32 ExplorationHour() = 0;        // the current exploration slot's hour byte
  virtual u32 ExplorationMinutes() = 0;     // its time in minutes
  // One of the war's characters (game mode 2).
  virtual bool IsExplorationChara(u32 chara) = 0;
  // Whether the current chapter locks achievements, and one asked for.
  virtual bool AchievementsLocked() = 0;
  virtual void RequestAchievement(u32 id) = 0;
  // The roster's saved KO total, raised by a battle's KOs at the result
  // commit (kept at most 9,999,999 by its owner).
  virtual u32 RosterKoTotal() = 0;
  virtual void AddRosterKoTotal(u32 n) = 0;
  // Bit n of the progress bit array, and the event byte (kept at most 255).
  virtual bool ProgressBit(u32 n) = 0;
  virtual void SetProgressBit(u32 n, bool on) = 0;
  virtual void CountUpProgressEvent() = 0;
  // The save data's battle-entry record takes the entry of a chosen war
  // (chapter, game mode 1 or 2, war); `clearEntryBits` clears bits 6 and 7
  // of its entry byte (a war of two characters).
  virtual void StoreStageEntry(i32 chapter, u32 gameMode, i32 war, bool clearEntryBits) = 0;
  // The stage reward points (at most 6,000).
  virtual u32 StageRewardPoints() = 0;
  virtual void SetStageRewardPoints(u32 points) = 0;
};

// The game data and save rows the message actions read: the result data's
// current stage index, tip flag n of a stage (18 a stage), the tip and
// caption tables' text ids, the caption threshold, a string by id, game
// flag n (-1 past the flag array), the costume variant of a force's player
// character and a model-variant table entry.
class IBattleRulesMessageData {
 public:
  virtual ~IBattleRulesMessageData() = default;
  virtual u32 CurrentStageIndex() = 0;
  virtual bool TipFlag(u32 stage, u32 tip) = 0;
  virtual void SetTipFlag(u32 stage, u32 tip) = 0;
  virtual i32 TipTextId(u32 entry) = 0;   // -1: none
  virtual i32 CaptionId(u32 entry) = 0;   // -1: none
  virtual u32 CaptionThreshold() = 0;
  virtual const char* StringById(i32 id) = 0;  // null: none
  virtual i32 GameFlag(u32 n) = 0;
  virtual void SetGameFlag(u32 n) = 0;
  virtual u32 PlayerCostumeVariant(u32 force) = 0;  // 0 without one
  virtual i32 ModelVariant(u32 entry) = 0;
};

// The story sequence (game mode 0) and its records: the sequence state's
// character parameters and flags, the chapter time byte of the current
// sequence's progress record, the story category records and bonds, the
// flow-state stack, and the suspend record a story battle resumes from.
class IBattleRulesStory {
 public:
  virtual ~IBattleRulesStory() = default;
  // Character parameter `slot` (70: none).
  virtual u32 SequenceChara(u32 slot) = 0;
  virtual void SetSequenceChara(u32 slot, u32 chara) = 0;
  // The continue flag (sequence flag bit 41, tested and cleared) and the
  // restore flag (bit 40, cleared).
  virtual bool TakeContinueFlag() = 0;
  virtual void ClearSequenceRestoreFlag() = 0;
  virtual u32 SequenceTimeByte() = 0;
  virtual void StoreSequenceTimeByte(u32 timeByte) = 0;
  // The story sequence holds the battle's events (sequence flag bit 20).
  virtual bool SequenceHoldsEvents() = 0;
  virtual u32 CurrentSequenceId() = 0;
  virtual void PushFlowState(u32 id, u32 p1, u32 p2, u32 p3, u32 p4) = 0;
  // A person-index record's bond grows by `amount`, at most 1,000.
  virtual void AddBond(u32 personIndexRecord, u32 amount) = 0;
  // Story category records: the option bits of record 0 and the pin flag of
  // the current sequence's record; a field place's progress record.
  virtual void SetStoryOptionBits(u32 mask, bool on) = 0;
  virtual void SetStoryPinFlag(u32 flag) = 0;
  virtual void SetFieldPlaceProgress(u32 place, bool enabled) = 0;
  // Whether the current snapshot slot holds a suspended battle, and the
  // battle-wide state restored from the suspend record (false when refused).
  virtual bool SnapshotHoldsSuspend() = 0;
  virtual bool RestoreFromSuspend() = 0;
};

// The field event manager and the field point list (game/event/field) as
// the event actions and the story actions reach them.
class IBattleRulesFieldEvents {
 public:
  virtual ~IBattleRulesFieldEvents() = default;
  // The manager runs an entry (its active-entry index is 0 or more), and
  // game mode 3's hold: the HUD layout is busy, or a field event or its
  // window runs.
  virtual bool FieldEventActive() = 0;
  virtual bool FieldEventsBusy() = 0;
  // A field event {kind, values 0-8} (command A and B none, position 0), and
  // one with its commands and position; a full queue drops either.
  virtual void PushFieldEvent(u32 kind, const u32 values[9]) = 0;
  virtual void PushFieldEventRecord(const SFieldEventRecord& record) = 0;
  // An item given with its notice, the talk partner's character (70: none),
  // the command the manager holds (null: none) and a talk between two
  // commands.
  virtual void PushItemGet(u32 item, u32 count) = 0;
  virtual u32 TalkPartnerChara() = 0;
  virtual CAiCommand* FieldEventHeldCommand() = 0;
  virtual void PushTalkEntry(CAiCommand* a, CAiCommand* b) = 0;
  // The field point list, when the battle has one: the last point of a
  // place enabled or disabled with its site bit and stage parts (false
  // without the list or the point). The field place actions take it before
  // the last field place of a place id (its five words: stage object, kind,
  // place, a fourth word, flags; null without the list or the place).
  virtual bool SetFieldPointEnabled(u32 place, bool enable) = 0;
  virtual u32* LastFieldPlace(u32 place) = 0;
};

// What the event actions, the restricted-cell sweep, the item queue, the
// objectives and the suspend record ask of the AI (game/ai): its commands,
// spawned troops and spawn groups, and the force table's orders and figures.
class IBattleRulesEventUnits {
 public:
  virtual ~IBattleRulesEventUnits() = default;
  // A spawned troop's members (command in use, without command flag bit 20,
  // with a character) standing in a cell restricted for the troop's side
  // (`IsPositionRestricted` of the character's position, or else its second
  // one) are killed unless defeated already; with `allHit`, and after its
  // group leader was hit, every member counts as hit. True when the group
  // leader was hit.
  virtual bool SweepSpawnedTroop(CTroop* troop, bool allHit) = 0;
  virtual void WipeOutTroop(CTroop* troop) = 0;  // a dormant troop's soldiers all fall
  // The spawn group's character position (x, z); false without a character
  // or while it is busy (carrying a rider with an action pending).
  virtual bool SpawnGroupPosition(const SSpawnGroup* group, f32 out[2]) = 0;
  virtual void WarpSpawnGroup(SSpawnGroup* group, f32 x, f32 z, f32 heading) = 0;
  // The command's character carries a rider (the rider link set).
  virtual bool CommandCarriesRider(const CAiCommand* command) = 0;
  // The troop's first command's character, when mounted, gets state flags 2
  // bit 50.
  virtual void FlagMountedTroopCharacter(CTroop* troop) = 0;
  // The first command's character's stats gauge: emptied, then percent of
  // its maximum.
  virtual void SetCommandGaugePercent(CAiCommand* command, u32 percent) = 0;
  // The position of a command's character (four floats); false without one.
  virtual bool CommandPosition(const CAiCommand* command, f32 out[4]) = 0;
  // A battle item's effect on a command (the AI's item effects); a negative
  // duration takes the item's own.
  virtual void ApplyItemEffect(CAiCommand* command, u32 item, i32 duration, bool deferred) = 0;
  // The AI's target choice of a force leader (255: none).
  virtual u32 FindOfficerTarget(const COfficer* leader) = 0;
  // A force figure for the progress counters (figure 0-2: the first, second
  // and third tally, force 4 all active forces with the player pool's
  // share; 3: the force table's current value).
  virtual u32 ForceTallyFigure(u32 figure, u32 force) = 0;
  virtual void RefreshForceOrders() = 0;  // the force table's order refresh
  // The AI's parts of a restore: its command table and spawn groups reset,
  // and the spawn groups' image (kBattleSectionSpawnImageSize bytes; null
  // when it does not fit or is refused).
  virtual void ResetAiCommands() = 0;
  virtual void ResetSpawnGroups() = 0;
  virtual u8* WriteSpawnGroups(u8* out, u64 size) = 0;
  virtual const u8* ReadSpawnGroups(const u8* in, u64 size) = 0;
};

// The battle event HUD's displays (game/hud): the second HUD object's
// battle map page and minimap list, the field menu's screen fade and
// display, the pop-up panel, the portrait cut-in and the reward list.
class IBattleRulesEventHud {
 public:
  virtual ~IBattleRulesEventHud() = default;
  // The minimap list: whether the battle has one, one entry (kind 0
  // officer-style with its icon, 1 point, 2 cell) and the clearing of its
  // refresh word.
  virtual bool HasMinimap() = 0;
  virtual void AddMinimapEntry(u32 kind, u32 icon, f32 x, f32 z, i32 sideFlag) = 0;
  virtual void ClearMinimapRefresh() = 0;
  // The page the event actions chose, and a marker of it at (x, z).
  virtual void ShowHudPage(u32 page) = 0;
  virtual void AddHudPageEntry(f32 x, f32 z, u32 icon) = 0;
  // The field menu's screen fade: its state (kScenarioFadeNone without a
  // field menu; 1 and 2 running, 3 at rest) and a fade out or in; the
  // field menu's display of message class 24 (game mode 0).
  virtual u32 ScreenFadeState() = 0;
  virtual void ScreenFade(bool fadeIn, f32 seconds) = 0;
  virtual void ShowFieldMenuDisplay() = 0;
  virtual void ShowPopupPanel(u32 a, u32 entry, u32 b, u32 c, u32 d, u32 e) = 0;
  // The battle view's portrait cut-in of a speaking officer with its line
  // and voice (false: none, the talk window speaks the line); the HUD
  // layout's cut-in closes after the current one.
  virtual bool StartPortraitCutIn(u32 person, const char* text, i32 voice, u32 officer) = 0;
  virtual void CloseCutInAfter() = 0;
  virtual void ShowRewardList(u32 list) = 0;
};

// The battle event system's records as the tables and the event HUD state
// hand them on: a battle event record (kind = message class, queue = its
// level, four parameters) and a notice for its history (which stamps the
// clock).
class IBattleRulesEventPosts {
 public:
  virtual ~IBattleRulesEventPosts() = default;
  virtual void PostBattleEvent(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d) = 0;
  virtual void AppendNotice(const SBattleNotice& notice) = 0;
};

struct SBattleRulesServices {
  // ---- roles (null: none of the role's calls; each caller's default)
  IBattleRulesSound* sound;
  IBattleRulesOnline* online;
  // Null: empty names, no scenario flag or group list, and the game data's
  // person, player and character names.
  IBattleRulesNames* names;
  // Null: no stage requests or gates, no large point, no point positions,
  // stage entry 0, nothing holds the events and no cutscene.
  IBattleRulesEventStage* eventStage;
  IBattleRulesHudMessages* hudMessages;  // null: nothing shown, nothing holds the events
  IBattleRulesHudPanels* hudPanels;  // null: nothing shown
  // Null: no relation (111), no special character (255), rank 0, a
  // character never joins, no story class (7), no group (111; the battle
  // texts read group 0's lines then), no own scenario (365), no KO sound.
  IBattleRulesPersons* persons;
  // Null: difficulty 1, no night, hour and minutes 0, no war character (a
  // game mode 2 force of the character is unknown, its unit entry kept),
  // no achievements, a roster KO total and stage reward points of 0, no
  // progress bits; nothing stored.
  IBattleRulesProgress* progress;
  // Null: no tips, help pop-ups or captions, costume variant 0 and the
  // cut-in's own variant.
  IBattleRulesMessageData* messageData;
  // Null: no sequence character (70), no continue flag, time byte 0 (the
  // resume takes the chapter's clock unless the saved period is 0), the
  // sequence holds nothing, sequence id none, nothing pushed or stored, no
  // suspended battle and a refused restore.
  IBattleRulesStory* story;
  // Null: no field event runs or holds, nothing pushed, no talk partner
  // (70) or held command, no field point or place.
  IBattleRulesFieldEvents* fieldEvents;
  // Null: no sweep, wipe-out, spawn group warp or rider, no gauge or
  // mount flags, no item effects, no officer target (255), force figures 0,
  // no order refresh, and no suspend section written or read.
  IBattleRulesEventUnits* eventUnits;
  // Null: no minimap or HUD page, no fade (kScenarioFadeNone), no pop-up,
  // cut-in, reward list or field menu display.
  IBattleRulesEventHud* eventHud;
  IBattleRulesEventPosts* eventPosts;  // null: nothing posted, no notice history
  // ---- the frame and clock, side gauges, officer situation checks, force
  // pick-ups and growth, the character hooks and the spawned troops
  // (rules_frame_roles.h). Null: the clock never held, no pad pressed, flow
  // state and UI state 0, the resource word 0 and no set flagged, no officer
  // view, prompt or item count shown, no box noted.
  IBattleRulesFrame* frame;
  // Null: event HUD flags 0, no timers or ambush countdown, no event
  // dispatched, a time-up pass outcome of 0, no goal or objective slot, the
  // HUD-state bit clear, no ambush notice.
  IBattleRulesFrameEvents* frameEvents;
  // Null: no character ready, state bits clear, nothing blocks a switch, a
  // character of no player's unit (the relocation does nothing) with player
  // number 0, no partner, relocation from (0, 0, 0), no command's character,
  // no restored unit, a world count of 0.
  IBattleRulesCharacters* characters;
  // Null: a spawned troop is only marked dormant, its life does not change
  // and its commands keep the stance they had; no troop re-placed at its
  // leader, no reaction to a side gauge, no leader command life, no command
  // targets a player, no officer flushed, no AI command updated.
  IBattleRulesTroops* troops;
  // Null: no switch, no force update, no leader gauges (no tutorial prompt),
  // life or vitals, skills 0, a relocated player's leader neither joins,
  // warps nor replans, a restored unit is not ridden.
  IBattleRulesForces* forces;
  // Null: no stage reports; the route distance each caller's far value (the
  // situation checks' 0xFFFFFFFF, the guidance's unreachable rank, the
  // relocation's near bound, so no replan), no area holds a cell (no
  // nearest-area order), cell values 0, every cell enterable, a cell its own
  // route target, no snap to the ground.
  IBattleRulesStageMap* stageMap;
  // Null: time byte, chapter, flag word and tutorial flags 0; no field goal
  // row (-1), box bit, drop row (a skill drop does nothing) or field record;
  // KOs raise no rank points.
  IBattleRulesChapter* chapter;
  // ---- event conditions: what they read of characters, commands, the stage
  // object, objectives, the scenario event system and save rows (event_world.h);
  // null: those conditions are false.
  IEventWorld* eventWorld;
  // ---- game mode 3's warp points; null: none.
  IFieldWarp* fieldWarp;
  // ---- the battle load, start and teardown's outside calls (battle_load.h);
  // null: no battle loads.
  IBattleLoadHost* loadHost;
};

extern SBattleRulesServices g_BattleRulesServices;
