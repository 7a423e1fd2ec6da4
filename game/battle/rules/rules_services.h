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

// The battle HUD's panels and objectives (game/hud): the HUD composite
// itself, the battle map's zoom, the gauge display, the mission panel's
// objectives, the pick-up log and the level and rank rises.
class IBattleRulesHudPanels {
 public:
  virtual ~IBattleRulesHudPanels() = default;
  // The battle load's HUD composite (g_pBattleMain->m_battleHud): made and
  // initialised before the battle map (false fails the set-up), destroyed
  // after it at the tear-down.
  virtual bool CreateBattleHud() = 0;
  virtual void DestroyBattleHud() = 0;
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
// remarks, the proxy officer's leave and the story actions read them.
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
};

struct SBattleRulesServices {
  // ---- roles (null: none of the role's calls; each caller's default)
  IBattleRulesSound* sound;
  IBattleRulesOnline* online;
  // Null: empty names, no scenario flag or group list, and the game data's
  // person, player and character names.
  IBattleRulesNames* names;
  IBattleRulesEventStage* eventStage;
  IBattleRulesHudMessages* hudMessages;  // null: nothing shown, nothing holds the events
  IBattleRulesHudPanels* hudPanels;  // null: no HUD composite, nothing shown
  // Null: no relation (111), no special character (255), rank 0, a
  // character never joins, no story class (7).
  IBattleRulesPersons* persons;
  // ---- options and progress
  u32 (*getOptionDifficulty)();  // default 1
  void (*setOptionDifficulty)(u32 difficulty);
  // The sequence state's character parameter `slot` (0 or 1), game mode 0.
  void (*setSequenceChara)(u32 slot, u32 chara);
  // Game mode 0: whether the current snapshot slot holds a suspended battle.
  bool (*snapshotHoldsSuspend)();
  // Restores the battle-wide state from the suspend record; false when refused.
  bool (*restoreFromSuspend)();
  bool (*isChapterNight)();         // the chapter time byte names a night period
  u32 (*explorationHour)();         // the current exploration slot's hour byte
  u32 (*explorationMinutes)();      // its time in minutes
  bool (*isExplorationChara)(u32 chara);  // one of the slot list's 14 characters (game mode 2)
  // ---- battle messages: a battle event record handed to the event system
  // (kind = message class, queue = its level, four parameters).
  void (*postBattleEvent)(u32 kind, u32 queue, u32 a, u32 b, u32 c, u32 d);
  // ---- achievements: whether the current chapter locks them, and the roster's
  // saved KO total.
  bool (*achievementsLocked)();
  u32 (*rosterKoTotal)();
  void (*requestAchievement)(u32 id);
  // ---- progress: bit n of the progress bit array (false without progress data).
  bool (*progressBit)(u32 n);
  // ---- the person records
  u32 (*personGroup)(u32 person);  // the person record's group byte; default 0
  // The battle view's portrait cut-in of a speaking officer with its line and voice.
  void (*startPortraitCutIn)(u32 person, const char* text, i32 voice, u32 officer);
  // The field menu's display of message class 24 (game mode 0).
  void (*showFieldMenuDisplay)();
  // The cells a flagged large stage point owns; 0 (the default) without one.
  u32 (*largePointOwnedCount)(u32 point);
  // ---- battle event HUD state. The second HUD object's minimap list: whether
  // the battle has one, one entry (kind 0 officer-style with its icon, 1
  // point, 2 cell) and the clearing of its refresh word.
  bool (*hasMinimap)();
  void (*addMinimapEntry)(u32 kind, u32 icon, f32 x, f32 z, i32 sideFlag);
  void (*clearMinimapRefresh)();
  // The story sequence holds the battle's events (sequence flag bit 20).
  bool (*sequenceHoldsEvents)();
  // Stage point positions in the world; false without a stage map.
  bool (*smallPointPosition)(u32 point, f32* x, f32* z);
  bool (*largePointPosition)(u32 point, f32* x, f32* z);
  // Appends a notice to the event system's notice history (which stamps the clock).
  void (*appendNotice)(const SBattleNotice& notice);
  // Whether the officer's character may play the KO milestone sound; default false.
  bool (*charaAllowsKoSound)(u32 officer);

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
  // ---- stage results: the save data's battle-entry record takes the entry
  // of a chosen war (chapter, game mode 1 or 2, war); `clearEntryBits`
  // clears bits 6 and 7 of its entry byte (a war of two characters).
  void (*storeStageEntry)(i32 chapter, u32 gameMode, i32 war, bool clearEntryBits);
  // ---- the result commit: a playable character's own scenario (365, the
  // default: none, so no hard clear is recorded) and the roster's saved KO
  // total raised by a battle's KOs (kept at most 9,999,999 by its owner).
  u32 (*charaOwnScenario)(u32 chara);
  void (*addRosterKoTotal)(u32 n);
  // ---- battle event system. Game mode 3: the HUD layout is busy, or a field event or its window runs.
  bool (*fieldEventsBusy)();
  // Offline only: the world's combo timer is frozen, or a player's resource set is flagged.
  bool (*worldHoldsEvents)();
  // ---- event actions (progress data, stage objects, field events, world).
  void (*setProgressBit)(u32 n, bool on);
  void (*countUpProgressEventByte)();  // kept at most 255 by the progress data
  // Pushes a field event {kind, values 0-8} (command A and B none, position
  // 0); a full queue drops it.
  void (*pushFieldEvent)(u32 kind, const u32 values[9]);
  // Whether large stage point `point` exists on the stage map.
  bool (*largePointExists)(u32 point);
  void (*refreshForceOrders)();  // the force table's order refresh
  void (*showHudPage)(u32 page);        // the HUD's second object
  // ---- objectives and guidance. A force figure for the progress counters
  // (figure 0-2: the first, second and third tally, force 4 all active forces
  // with the player pool's share; 3: the force table's current value); 0
  // when null. The AI's target choice of a force leader (255: none).
  u32 (*forceTallyFigure)(u32 figure, u32 force);
  u32 (*findOfficerTarget)(const COfficer* leader);
  // The index of the stage entry that stage object `object` belongs to; 0 when none.
  u32 (*stageEntryOfObject)(u32 object);
  void (*showRewardList)(u32 list);  // the reward list display
  // The HUD layout's cut-in closes after the current one.
  void (*closeCutInAfter)();
  // Game data and save rows the message actions read: the current stage
  // index of the result data, tip flag n of a stage (18 a stage) and its
  // setting, the tip and caption tables' text ids, the caption threshold, a
  // string by id, game flag n and its setting, the costume variant of a
  // force's player character (0 without one), a model-variant table entry.
  u32 (*currentStageIndex)();
  bool (*tipFlag)(u32 stage, u32 tip);
  void (*setTipFlag)(u32 stage, u32 tip);
  i32 (*tipTextId)(u32 entry);
  i32 (*captionId)(u32 entry);
  u32 (*captionThreshold)();
  const char* (*stringById)(i32 id);
  i32 (*gameFlag)(u32 n);  // -1 past the flag array
  void (*setGameFlag)(u32 n);
  u32 (*playerCostumeVariant)(u32 force);
  i32 (*modelVariant)(u32 entry);
  // ---- the rest of the event actions and the restricted-cell sweep.
  // A spawned troop's members (command in use, without command flag bit 20,
  // with a character) standing in a cell restricted for the troop's side
  // (`IsPositionRestricted` of the character's position, or else its second
  // one) are killed unless defeated already; with `allHit`, and after its
  // group leader was hit, every member counts as hit. True when the group
  // leader was hit.
  bool (*sweepSpawnedTroop)(CTroop* troop, bool allHit);
  void (*wipeOutTroop)(CTroop* troop);  // a dormant troop's soldiers all fall
  // The spawn group's character position (x, z); false without a character
  // or while it is busy (carrying a rider with an action pending).
  bool (*spawnGroupPosition)(const SSpawnGroup* group, f32 out[2]);
  void (*warpSpawnGroup)(SSpawnGroup* group, f32 x, f32 z, f32 heading);
  // The battle world flags its objects whose cell is restricted for a side.
  void (*flagRestrictedWorldObjects)();
  // The command's character carries a rider (the rider link set).
  bool (*commandCarriesRider)(const CAiCommand* command);
  // The troop's first command's character, when mounted, gets state flags 2
  // bit 50.
  void (*flagMountedTroopCharacter)(CTroop* troop);
  // The first command's character's stats gauge: emptied, then percent of
  // its maximum.
  void (*setCommandGaugePercent)(CAiCommand* command, u32 percent);
  // ---- the item queue
  // A battle item's effect on a command (the AI's item effects); a negative
  // duration takes the item's own.
  void (*applyItemEffect)(CAiCommand* command, u32 item, i32 duration, bool deferred);
  // ---- the battle section of the suspend record
  // The AI's parts of a restore: its command table and spawn groups reset,
  // and the spawn groups' image (kBattleSectionSpawnImageSize bytes; null
  // when it does not fit or is refused). Without them no section is written
  // or read.
  void (*resetAiCommands)();
  void (*resetSpawnGroups)();
  u8* (*writeSpawnGroups)(u8* out, u64 size);
  const u8* (*readSpawnGroups)(const u8* in, u64 size);
  // The story sequence: character parameter `slot` (70, the default: none),
  // the continue flag (sequence flag bit 41, tested and cleared), the restore
  // flag (bit 40, cleared), and the chapter time byte stored in the current
  // sequence's progress record.
  u32 (*sequenceChara)(u32 slot);
  bool (*takeContinueFlag)();
  void (*clearSequenceRestoreFlag)();
  u32 (*sequenceTimeByte)();
  void (*storeSequenceTimeByte)(u32 timeByte);
  // ---- event conditions: what they read of characters, commands, the stage
  // object, objectives, the scenario event system and save rows (event_world.h);
  // null: those conditions are false.
  IEventWorld* eventWorld;
  // ---- the scenario event system of game mode 0 and the story-mode actions
  // The field event manager runs an entry (its active-entry index is 0 or more).
  bool (*fieldEventActive)();
  // The field menu's screen fade: its state (kScenarioFadeNone without a
  // field menu; 1 and 2 running, 3 at rest) and a fade out or in.
  u32 (*screenFadeState)();
  void (*screenFade)(bool fadeIn, f32 seconds);
  // A marker of the battle map's page (the second HUD object) at (x, z).
  void (*addHudPageEntry)(f32 x, f32 z, u32 icon);
  // A person-index record's bond grows by `amount`, at most 1,000.
  void (*addBond)(u32 personIndexRecord, u32 amount);
  // The stage reward points (at most 6,000).
  u32 (*stageRewardPoints)();
  void (*setStageRewardPoints)(u32 points);
  // Story category records: the option bits of record 0 and the pin flag of
  // the current sequence's record.
  void (*setStoryOptionBits)(u32 mask, bool on);
  void (*setStoryPinFlag)(u32 flag);
  void (*showPopupPanel)(u32 a, u32 entry, u32 b, u32 c, u32 d, u32 e);
  void (*pushFlowState)(u32 id, u32 p1, u32 p2, u32 p3, u32 p4);
  u32 (*currentSequenceId)();
  // A field event with its commands and position; a full queue drops it.
  void (*pushFieldEventRecord)(const SFieldEventRecord& record);
  // The field event manager: an item given with its notice, the talk
  // partner's character (70: none), the command it holds (null: none) and a
  // talk between two commands.
  void (*pushItemGet)(u32 item, u32 count);
  u32 (*talkPartnerChara)();
  CAiCommand* (*fieldEventHeldCommand)();
  void (*pushTalkEntry)(CAiCommand* a, CAiCommand* b);
  // The position of a command's character (four floats); false without one.
  bool (*commandPosition)(const CAiCommand* command, f32 out[4]);
  // The last field place of a place id (its five words: stage object, kind,
  // place, a fourth word, flags); null without the list or the place.
  u32* (*lastFieldPlace)(u32 place);
  void (*setFieldPlaceProgress)(u32 place, bool enabled);
  // The field point list (game/event/field), when the battle has one: the
  // last point of a place enabled or disabled with its site bit and stage
  // parts (false without the list or the point), the points of a kind
  // marked used, and whether a point of the place was used. The field
  // place actions take it before the place words above.
  bool (*setFieldPointEnabled)(u32 place, bool enable);
  void (*markFieldPointsUsed)(u32 kind);
  bool (*isFieldPointUsed)(u32 place);
  // The battle world's cutscene request: with `pending` the world's pending
  // cutscene takes it, else it is appended to the three-entry list (false
  // when the list is full).
  bool (*requestCutscene)(const SCutsceneRequest& request, bool pending);
  // ---- game mode 3's warp points; null: none.
  IFieldWarp* fieldWarp;
  // ---- the battle load, start and teardown's outside calls (battle_load.h);
  // null: no battle loads.
  IBattleLoadHost* loadHost;
};

extern SBattleRulesServices g_BattleRulesServices;
