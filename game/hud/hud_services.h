#pragma once
// What the battle HUD calls in other subsystems. Two kinds of entry: role
// interfaces grouped by the provider that owns the data, set once by the
// composition root for the providers in the build (a null role is skipped
// and the stated default used), and the objects of the AI commands, the
// battle map, the battle event system, the effect manager and the speaking
// characters, which each owner puts in while a battle runs (null reads as
// "nothing there": no target qualifies, no event system, no map, no
// effect). Tests install fakes (hud_role_fakes.h).
#include "platform/types.h"

class CAiCommand;
class CCharacter;
class CFieldFamilyPage;
class CFieldInfoPart;
class CFieldResultPart;
namespace orgl {
class IMemoryAllocator;
}
struct SUiSpriteRecord;
struct SHudPlayerReadout;  // hud_player_panel.h

// A unit's life as the target gauge shows it (the stats block's values).
struct SHudUnitLife {
  i32 maxLife = 0;
  i32 life = 0;
  i32 lifeTrail = 0;
  u8 guard = 0;
};

// A unit as the overhead labels read it: its AI command, troop, officer
// and character.
struct SHudLabelUnit {
  bool active = false;         // the command's active word is not 0
  u64 flags = 0;               // the command's flag word (bit 0/1 player sides, 3 officer, 6 raw anchor)
  u64 characterFlags = 0;      // bit 20 no label, bit 50 excluded
  bool drawn = false;          // visual present, not hidden, opacity above 0.1
  f32 distanceSq[2] = {};      // to player characters 0 and 1
  u32 stateCode = 0;           // the command's state code
  u32 troopFlags = 0;          // bit 10 no label, 14 always named, 20 no name
  u32 leaderKind = 0;          // 0: no named leader
  u32 rank = 0;                // the troop's rank word
  u32 officerFlags = 0;        // marker flags 8 and 64; bytes 1 (bit 2), 2 (bit 2) and 3 (bit 6)
  u32 markerMask = 0;          // the officer's marker mask
  bool onPoint = false;        // an own on-field officer troop holding a side-1 point of level 1-6
  i32 life = 0, maxLife = 0;
  f32 strength = 0.0f;         // the unit's strength value for bar widths
  u8 highlight = 0;            // the character's highlight byte
  f32 anchor[3] = {};          // position raised by model height x scale (or the alternative anchor)
  f32 position[3] = {};        // the character's raw position
};

// The AI commands (units) and officers, as far as the HUD reads them.
class IHudUnits {
 public:
  virtual ~IHudUnits() = default;
  // A player's hit on this unit shows its gauge: command flag bit 20 clear
  // and bit 3 set; its troop a leader troop of level word 3 or less, or
  // flag bit 14 set; the troop's flag bit 20 clear and active word not 0.
  virtual bool IsGaugeTarget(const CAiCommand* command) = 0;
  // Command flag bit 20 (the record no longer stands for a live unit).
  virtual bool IsRemoved(const CAiCommand* command) = 0;
  // False when the command has no character.
  virtual bool ReadLife(const CAiCommand* command, SHudUnitLife* out) = 0;
  // The command's identity word.
  virtual u64 GetSerial(const CAiCommand* command) = 0;
  // Empty when unknown; never null.
  virtual const char* GetDisplayName(const CAiCommand* command) = 0;
  // Officer `officer`'s first troop, for the notice strip: its person's
  // icon (null when none), the officer's side and the troop's place (its
  // alternative position when flag bit 21 is set). False without a troop.
  virtual bool GetOfficerTroop(u32 officer, const SUiSpriteRecord** icon, u32* side, f32* x, f32* z) = 0;
  // ---- the overhead labels
  // The AI command table (216 entries), in table order; null for a free entry.
  virtual u32 GetCommandCount() = 0;
  virtual const CAiCommand* GetCommand(u32 /*i*/) = 0;
  // The command's active word is not 0.
  virtual bool IsActive(const CAiCommand* /*command*/) = 0;
  // False when the command has no character.
  virtual bool ReadLabelUnit(const CAiCommand* /*command*/, SHudLabelUnit* /*out*/) = 0;
  // Player n's reference value for bar widths; 100 without its command.
  virtual f32 GetReferenceValue(u32 /*player*/) = 0;
  // Horizontal distance from player n's character to the unit; 100 when
  // either character is missing.
  virtual f32 GetPlayerDistance(u32 /*player*/, const CAiCommand* /*command*/) = 0;
  // The squared AI activity radius.
  virtual f32 GetActivityRadiusSq() = 0;
  // The HUD display option for life bars; game mode 3's label suppression.
  virtual bool AreLifeBarsShown() { return true; }
  virtual bool AreLabelsSuppressed() { return false; }
  // The battle constants' two distance steps, in hundreds of units.
  virtual void GetDistanceSteps(i32* a, i32* b) { *a = *b = 0; }
  // The field event manager has a target and is not paused, and the target
  // is not the hidden model: the field target marker may show.
  virtual bool IsFieldTargetShown() { return false; }
  // A character's label anchor (position raised by its height); false when
  // the world no longer knows it.
  virtual bool GetCharacterAnchor(const CCharacter* /*character*/, f32 /*out*/[3]) = 0;
  // The target caption while the event HUD state's caption flag is set, else null.
  virtual const char* GetTargetCaption() { return nullptr; }
};

// The battle map (the HUD's second object), null when it does not exist.
class IHudBattleMap {
 public:
  virtual ~IHudBattleMap() = default;
  virtual bool IsVisible() = 0;
  virtual bool IsNormalMode() = 0;
  // World x, z to a point on the 1920x1080 screen inside the map square.
  virtual void ProjectToMap(f32 x, f32 z, f32 out[2]) = 0;
  virtual void AddPointFlash(u32 point) = 0;
  // Stage point `point`'s world x, z; false without the stage point table.
  virtual bool GetStagePoint(u32 point, f32* x, f32* z) = 0;
};

struct COfficer;
class CTroop;
struct CForce;

// A route cell of the stage's route grid (cells of 5000 units from world 0).
struct SHudRouteCell {
  u8 walkable = 0;
  u8 flags = 0;   // kHudRouteCellEnclosed, kHudRouteCellPassageBits
  u8 pointX = 0;  // the cell in the 32 x 32 stage-point grid
  u8 pointY = 0;
};
constexpr u8 kHudRouteCellEnclosed = 1u << 0;
constexpr u8 kHudRouteCellPassageBits = 0x1E;  // bits 1-4 of SHudRouteCell::flags

constexpr u32 kHudPointOfficers = 5;
constexpr u32 kHudNoPoint = 32;
// The characters' portrait sheets (8627-8695, one a portrait index; the ids
// after them are another range's) and the portrait image of index 0.
constexpr u32 kHudPortraitSheetBase = 8627, kHudPortraitSheets = 69, kHudFirstPortraitImage = 16196;

// A stage point of the stage map.
struct SHudStagePoint {
  u32 active = 0;
  u8 cellX = 0, cellY = 0;  // its coarse cell
  f32 x = 0.0f, z = 0.0f;   // its world position
  u32 officers[kHudPointOfficers] = {144, 144, 144, 144, 144};  // 144 or more: empty
};

// What the player panel's stage-point band reads of a point: its owner
// (1 or 2; 0 none), whether it is shown with its display byte set, and its
// level (0 when it is absent or not displayed).
struct SHudPointBand {
  u32 owner = 0;
  bool shown = false;
  u32 level = 0;
};

// A map record of the game data: offsets in tenths of a coarse cell, bit x
// of row y for coarse cell (x, y) shown, the zoom percentage.
struct SHudMapRecord {
  u8 offsetX = 0, offsetY = 0;
  u16 rows[12] = {};
  u16 zoomPercent = 100;
};

// The battle parameter table's distances, in hundreds of world units.
struct SHudSightParams {
  i32 sensingRange = 0;
  i32 sensingExtension = 0;
  i32 innerSight = 0;
  i32 outerSight = 0;
};

// An entry of the stage's flow list.
struct SHudFlowEntry {
  f32 x = 0.0f, z = 0.0f;
  u8 stage = 0;
  u8 direction = 0;
  u8 flag = 0;
};

// A site object of the active stage data with its field site record.
struct SHudSiteObject {
  u32 kind = 0;  // 0-5
  u32 site = 0;  // world-state site number
  f32 x = 0.0f, z = 0.0f;
};

// A member of a spawned troop (its AI command).
struct SHudTroopMember {
  u64 flags = 0;  // the command's flag word
  bool hasCharacter = false;
  f32 x = 0.0f, z = 0.0f;  // the character's position (the command's rule)
  f32 facingX = 0.0f, facingZ = 1.0f;
};

// Bits of a person's flag byte (IHudMapData::GetPersonFlagByte), named
// after the portrait icon rule that reads them.
constexpr u8 kPersonFlagPortraitLit = 1u << 0;   // sprites 41 and 43 rather than 52 and 53
constexpr u8 kPersonFlagStateTwoIcon = 1u << 5;  // progress state 2 still shows sprite 46

// What the battle map reads of the battle's records, the stage, the area map,
// the exploration fog and the game data. The records themselves are the
// battle's (game/battle/state); what the map needs beyond their fields comes
// through the queries. Without a stage map, route grid or area map the
// queries answer "none".
class IHudMapData {
 public:
  virtual ~IHudMapData() = default;
  // ---- officers, troops and forces
  virtual u32 GetOfficerCount() = 0;
  virtual const COfficer* GetOfficer(u32) = 0;  // null outside the table
  // Game mode 0: the officer's map kind, icon mode and map-visibility word.
  virtual void GetOfficerMapInfo(const COfficer* /*officer*/, u32* /*mapKind*/, u32* /*iconMode*/, u32* /*visible*/) {}
  // The troop's second flag word and its map state word (2: bobbing).
  virtual u32 GetTroopSecondFlags(const CTroop*) { return 0; }
  virtual u32 GetTroopMapState(const CTroop*) { return 0; }
  // The members of a spawned troop in command-list order; false past the end.
  virtual bool GetTroopMember(const CTroop* /*troop*/, u32 /*n*/, SHudTroopMember*) = 0;
  virtual u32 GetForceCount() = 0;
  virtual const CForce* GetForce(u32) = 0;  // null outside 0-3
  // The live object's position, else the stored one; false without the force.
  virtual bool GetForcePosition(u32 /*force*/, f32* /*x*/, f32* /*z*/) = 0;
  // 1 when the live object's state word has bit 25, else 0.
  virtual u32 GetForceRouteLayer(u32) { return 0; }
  // The force's second unit's command position, when it has one whose
  // command has a character and the linked-character test fails.
  virtual bool GetForceSecondUnit(u32 /*force*/, f32* /*x*/, f32* /*z*/) { return false; }
  // ---- the stage map
  virtual bool HasStageMap() = 0;
  virtual u32 GetPointCount() = 0;
  virtual bool GetPoint(u32, SHudStagePoint*) = 0;
  // Cell n of the point's list (1-based x, y); false past the end.
  virtual bool GetPointCell(u32 /*point*/, u32 /*n*/, u8* /*x*/, u8* /*y*/) = 0;
  virtual u32 GetCellPoint(u32 /*x*/, u32 /*y*/) = 0;  // kHudNoPoint: none
  virtual u32 GetMapCellMarker(u32 /*kind*/, u32 /*x*/, u32 /*y*/) = 0;  // 0 or 1-6
  virtual u32 GetStagePointState(u32 /*kind*/, u32 /*point*/) = 0;   // 0 or 1-6
  virtual bool IsPointCellBlocked(u32) = 0;
  virtual bool GetPointBand(u32 /*point*/, SHudPointBand* /*out*/) { return false; }
  // ---- the route grid
  virtual bool HasRouteGrid() = 0;
  virtual void GetRouteGridSize(u32*, u32*) = 0;
  virtual bool GetRouteCell(i32 /*x*/, i32 /*y*/, SHudRouteCell*) = 0;  // false: no record
  virtual bool IsRouteGridRebuilding() = 0;
  // The cell-pair entry: first-step direction mask (bits 1-10) and distance.
  virtual void GetRouteEntry(i32 /*fromX*/, i32 /*fromY*/, i32 /*toX*/, i32 /*toY*/, u32 /*layer*/,
                             u32* /*mask*/, u32* /*distance*/) = 0;
  // The neighbour in direction 1-8 or the linked cell of 9 or 10.
  virtual bool StepRouteCell(i32 /*x*/, i32 /*y*/, u32 /*direction*/, i32* /*outX*/, i32* /*outY*/) = 0;
  virtual bool CanRouteStep(i32 /*x*/, i32 /*y*/, u32 /*direction*/, u32 /*layer*/) = 0;
  // ---- the area map (-1: no area)
  virtual bool HasAreaMap() = 0;
  virtual i32 FindAreaAt(f32, f32) = 0;
  virtual i32 FindAreaAtMapPos(f32, f32) = 0;
  virtual i32 ConvertWorldToAreaMap(f32 /*x*/, f32 /*z*/, f32* /*outX*/, f32* /*outZ*/) = 0;  // the 2-D transform
  virtual i32 TransformToAreaMap(f32 /*x*/, f32 /*z*/, f32* /*outX*/, f32* /*outZ*/) = 0;     // the 3-D transform
  virtual f32 GetAreaRotationAt(f32, f32) = 0;
  virtual bool IsAreaCellInRoom(i32, i32) = 0;
  virtual bool IsAreaCellRoomOpen(i32, i32) = 0;
  // ---- the current exploration map's fog bits (fine cells 0-49)
  virtual bool IsFogBitSet(u32, u32) = 0;
  virtual void ClearFogBit(u32, u32) = 0;
  virtual void UpdateExplorationProgress() = 0;
  // ---- game data and battle-wide values
  virtual bool GetMapRecord(u32, SHudMapRecord*) { return false; }
  virtual u16 GetScenarioMapId(u32) = 0;  // the current scenario's sub-map k
  virtual i32 GetSightRadius() = 0;         // negative: off
  virtual SHudSightParams GetSightParams() { return {}; }
  virtual bool HasPlayerLoadoutKind(u32) { return false; }
  virtual u32 GetCurrentStageNumber() = 0;
  virtual bool GetFlowEntry(u32, SHudFlowEntry*) { return false; }  // false past the end
  // Site object n of the active stage data (false past the end); *shown is
  // false for an object without a site record.
  virtual bool GetSiteObject(u32 /*n*/, SHudSiteObject*, bool* /*shown*/) = 0;
  virtual bool IsWorldSiteShown(u32) = 0;
  virtual bool IsWorldSitePending(u32) = 0;
  virtual bool IsWorldSiteComplete(u32) = 0;
  // The person's flag byte in the progress data; the bits the portrait
  // icons read are kPersonFlag*.
  virtual u8 GetPersonFlagByte(u32) { return 0; }
  virtual u32 GetPersonProgressState(u32) { return 0; }
  // Player slot `slot`'s portrait; null while it is not loaded.
  virtual const SUiSpriteRecord* GetPlayerPortrait(u32) = 0;
};

// The battle event system and the battle-wide tests the HUD's draws make.
class IHudBattle {
 public:
  virtual ~IHudBattle() = default;
  virtual bool HasEventSystem() = 0;
  // The event phase below 2: the battle has ended.
  virtual bool IsPhaseActive() = 0;
  virtual bool TestHudStateBit() = 0;
  // The first timer entry of the HUD state object: its timer and the value
  // after it; false without the object.
  virtual bool GetFirstTimer(f32* timer, f32* limit) = 0;
  // Seconds since the result was set.
  virtual f32 GetResultClock() = 0;
  virtual bool IsPlayerResourceSetFlagged() = 0;
  // The battle world's HUD-suppression bit.
  virtual bool IsHudSuppressed() = 0;
  // Game mode 3: a field event manager runs and is busy or its director is
  // in a phase below 3.
  virtual bool IsFieldEventBusy() = 0;
};

// The game effect manager's handles, as the HUD's result effect uses them.
struct SHudEffect {
  u32 id = 0;
  u32 serial = 0xFFFFFFFF;  // {0, 0xFFFFFFFF}: no effect
  u64 extra = 0;
};

class IHudEffects {
 public:
  virtual ~IHudEffects() = default;
  // Plays `effect` at the world origin; the handle stays invalid on failure.
  virtual void PlayAtOrigin(u32 effect, SHudEffect* out) = 0;
  virtual bool IsAlive(const SHudEffect& effect) = 0;
  virtual void Release(const SHudEffect& effect) = 0;
  // Plays `effect` on an effect layer at a screen point (x, y on the
  // 1920 x 1080 screen, depth) with its emitters scaled; the handle stays
  // invalid when the manager refuses it.
  virtual void PlayOnScreen(u32 /*effect*/, u32 /*layer*/, const f32 /*screen*/[3], f32 /*emitterScale*/,
                            SHudEffect* out) = 0;
  // Tells the effect's emitters to stop; the effect ends once its particles die.
  virtual void StopEmitters(const SHudEffect& /*effect*/) = 0;
};

// The item pouch of the battle (the pouch globals and item use) as the
// player panel's pouch input reads it.
class IHudPouch {
 public:
  virtual ~IHudPouch() = default;
  virtual u32 GetSlotCount() = 0;
  virtual u32 GetCurrentSlot() = 0;  // 0-3; 4 is the slot that holds no item
  virtual void SetCurrentSlot(u32 slot) = 0;
  virtual u32 GetSlotItem(u32 slot) = 0;  // kHudNoItem or more: empty
  // The item table's usable flag for the current time of day.
  virtual bool IsUsableNow(u32 item) = 0;
  virtual void UseItem(u32 player, u32 item) = 0;
  // Bit 22 of the battle's second flag word: item input is refused.
  virtual bool IsInputRefused() { return false; }
};
constexpr u32 kHudNoItem = 56;

// A speaking character as the speech balloon reads it.
struct SHudSpeaker {
  f32 position[3] = {};
  f32 modelHeight = 0.0f;  // the model's height value
  f32 scale = 1.0f;
  bool hasModel = false;
  bool modelHidden = false;  // bit 2 of the model object's current state word
  u32 speechState = 0;       // 1 speaking
};

// The characters that speak, the players' cameras and the speech timings of
// the game parameters.
class IHudSpeakers {
 public:
  virtual ~IHudSpeakers() = default;
  // False for a character the world no longer knows.
  virtual bool GetSpeaker(const CCharacter* character, SHudSpeaker* out) = 0;
  virtual void SetSpeechTimer(CCharacter* character, f32 seconds) = 0;
  // Speech over: timer 0, the cooldown, speaking flag 0, the AI's speech
  // vector zeroed, speech state 2.
  virtual void EndSpeech(CCharacter* character, f32 cooldown) = 0;
  // Player `player`'s view-projection matrix (row vectors); false without
  // its camera.
  virtual bool GetViewProjection(u32 player, f32 out[16]) = 0;
  // The general block's speech cooldown (word 5), seconds.
  virtual f32 GetSpeechCooldown() = 0;
};

// A goal of the progress data as its notice shows it.
struct SHudGoalInfo {
  u32 kind = 0;        // 0 person goal, 1 item goal, 2 and 3 fixed titles
  u32 subject = 0;     // the goal's person or item
  u32 levelCount = 0;  // 1-3 in practice
  u32 level = 0;       // levels reached
  f32 ratio = 0.0f;    // progress toward the next level, 0-1
};

// The event system's two "troop" lookups are the stage points: the first
// takes small point ids (an event marker set's kind 1), the second large
// point ids (kind 2).
inline constexpr u32 kPointLookupSmall = 0;
inline constexpr u32 kPointLookupLarge = 1;

// The world marker lists a mission passes, in its record's order: officers,
// the large points ("map troops"), the small points ("further troops") and
// the goal cells.
enum EHudWorldMarkerList : u32 {
  eHWM_OFFICERS = 0,
  eHWM_LARGE_POINTS = 1,
  eHWM_SMALL_POINTS = 2,
  eHWM_CELLS = 3,
};

// The voice player and the sound system (game/audio); channel 0 is the
// HUD's.
class IHudSound {
 public:
  virtual ~IHudSound() = default;
  virtual bool RequestVoice(u32 channel, i32 id) = 0;                 // false when refused
  virtual void StopVoice(u32 channel, u32 fadeMs, bool cancel) = 0;  // cancel drops a pending load
  virtual bool IsVoiceBusy(u32 channel) = 0;                         // playing or loading
  virtual bool IsVoiceStreamBusy() = 0;                              // the streaming side's busy test
  virtual bool IsVoicePlaying(u32 channel) = 0;
  virtual void FadeInVoice(u32 channel, f32 seconds) = 0;  // level 1.0 from 0.0 over the time
  virtual void PauseAllSound(bool withVoice) = 0;
  virtual void ResumeAllSound() = 0;
};

// The game data, the progress data and the text banks as the panels read
// them: people, the current scenario, goals, tips, the texts of `EHudText`,
// the field's area and the mode records.
class IHudGameData {
 public:
  virtual ~IHudGameData() = default;
  // Writes the person's display name.
  virtual void PersonDisplayName(u32 person, char* out, u32 outSize) = 0;
  // The person's icon image and portrait (null until loaded).
  virtual const SUiSpriteRecord* PersonIconImage(u32 person, u32 variant) = 0;
  virtual const SUiSpriteRecord* PersonPortrait(u32 person, u32 variant) = 0;
  // The body index of a custom character (persons 1929-1932); 0 otherwise.
  virtual u32 CustomBodyIndex(u32 person) = 0;
  // Byte n of the current scenario's progress entry, its two gauge
  // thresholds, and a scenario's battle length value (its override where
  // the scenario has one).
  virtual u8 ScenarioEntryByte(u32 n) = 0;
  virtual void ScenarioGaugeThresholds(u32* first, u32* second) = 0;
  virtual u32 ScenarioBattleLength(u32 scenarioId) = 0;
  // Text n of `which` (EHudText); null or empty when the text is not there.
  virtual const char* HudText(u32 which, u32 n) = 0;
  // A goal's definition and progress; false without the goal.
  virtual bool GoalInfo(u32 row, u32 goal, SHudGoalInfo* out) = 0;
  // A tip's record: its display kind (255 none) and alternative text (255 none).
  virtual void TipRecord(u32 tip, u8* displayKind, u8* alternative) = 0;
  // The current scenario's unlock category (-1: no title card) and the
  // current area index (13: no gauge).
  virtual i32 TitleCategory() = 0;
  virtual u32 CurrentAreaIndex() = 0;
  // The game mode 3 panel: the progress data's record index of the mode and
  // a record's score word and three medal bytes (false without the record).
  virtual u32 ModeRecordIndex() = 0;
  virtual bool ModeRecord(u32 index, u32* score, u8 medals[3]) = 0;
};

// The application's side: the online layer's status word, the decide
// button's setting, the input mapping after a field menu page, the pop-up
// menus' UI resource set and the background reads.
class IHudShell {
 public:
  virtual ~IHudShell() = default;
  virtual u32 OnlineStatus() = 0;
  // The pad bit of decide; 0 means 4 (cancel is then 8, else 4).
  virtual u32 DecideButtonMask() = 0;
  virtual void SetPlayerMapping(u32 player, u32 shared, u32 flag) = 0;
  // A load of the pop-up menus' resource set still runs; its unload.
  virtual bool MenuResourcesLoading() = 0;
  virtual void UnloadMenuResources() = 0;
  virtual void FlushBackReads() = 0;
};

// The menu page families' pages of the field menu (game/menu): pages 3 and
// 4, the info part of page 2 and the result part of page 5 (null: none
// made).
class IHudFieldPages {
 public:
  virtual ~IHudFieldPages() = default;
  virtual CFieldFamilyPage* CreateFieldFamilyPage(u32 page, orgl::IMemoryAllocator* allocator) = 0;
  virtual CFieldInfoPart* CreateFieldInfoPart(orgl::IMemoryAllocator* allocator) = 0;
  virtual CFieldResultPart* CreateFieldResultPart(orgl::IMemoryAllocator* allocator) = 0;
};

// The award records of the progress: their states (0-12) and the pending
// award id (-1 none).
class IHudAwards {
 public:
  virtual ~IHudAwards() = default;
  virtual u8 AwardState(u32 award) = 0;
  virtual void SetAwardState(u32 award, u8 state) = 0;
  virtual i32 PendingAward() = 0;
  virtual void ClearPendingAward() = 0;
};

// The battle map's large mode and markers (world x, z; colour index;
// style), the positions they come from and the battle's world markers and
// event marker sets.
class IHudMapMarkers {
 public:
  virtual ~IHudMapMarkers() = default;
  virtual void EnterMapLargeMode() = 0;
  virtual bool IsMapLargeMode() = 0;
  virtual void LeaveMapLargeMode() = 0;
  virtual void SetMapRect(f32 x, f32 y, f32 w, f32 h) = 0;
  virtual void AddMapMarker(f32 x, f32 z, u32 colour, u32 style) = 0;
  virtual void AddMapGrowingPing(f32 x, f32 z, u32 style) = 0;
  virtual void AddMapShrinkingPing(f32 x, f32 z, u32 style) = 0;
  // An officer in battle and not hidden, beaten, leaving or excluded: its
  // character's position and its force; false otherwise.
  virtual bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force) = 0;
  // A troop's position by the event system's first (kPointLookupSmall) or
  // second (kPointLookupLarge) lookup.
  virtual bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z) = 0;
  // The position of a force's leader (0-3); false without one.
  virtual bool ForceLeaderPosition(u32 force, f32* x, f32* z) = 0;
  // A force's route arrow on the battle map, from its leader to its goal.
  virtual void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ) = 0;
  // The battle's world markers: the lists of `EHudWorldMarkerList`, cells as
  // x, z pairs, each with its marker kind.
  virtual void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count) = 0;
  // Event marker set n of the battle globals; null when there is none.
  virtual const struct SHudEventMarkerSet* EventMarkerSet(u32 n) = 0;
};

// The running battle's rules and records as the panels read them.
class IHudBattleRules {
 public:
  virtual ~IHudBattleRules() = default;
  // The battle messages' window timers run out.
  virtual void ExpireIdleWindowTimers() = 0;
  // The mission panel's target display fades in; whether the mission on
  // show asks to end the announcement's briefing layout.
  virtual void StartTargetFade() = 0;
  virtual bool MissionEndsBriefingLayout() = 0;
  // Remaining and total seconds of timed battle effect k (0-13); false
  // without one.
  virtual bool EffectTimer(u32 k, f32* remaining, f32* total) = 0;
  // What player n's force and character show this frame; false without a
  // battle (the panel then keeps what it shows).
  virtual bool PlayerReadout(u32 player, SHudPlayerReadout* out) = 0;
  // A battle event with its parameter block for the event system.
  virtual void PostBattleEvent(u32 kind, const u8* block, u32 size) = 0;
  // Player n's camera's view-projection matrix (row vectors) and eye; false
  // without the view (no labels drawn for it).
  virtual bool PlayerCamera(u32 player, f32 viewProjection[16], f32 eye[3]) = 0;
  // The officer rows: a spawned troop's leader character's life and maximum
  // (false without one), a troop's display name and a stage point's current
  // and maximum value (false without the point).
  virtual bool TroopLeaderLife(const CTroop* troop, f32* life, f32* maxLife) = 0;
  virtual void TroopDisplayName(const CTroop* troop, char* out, u32 outSize) = 0;
  virtual bool StagePointValue(u32 point, i32* value, i32* maxValue) = 0;
  // Word n of the first event's data; false without the battle event system
  // or its first event.
  virtual bool FirstEventWord(u32 word, u32* out) = 0;
};

// The support call: the battle constants' words, the player's call points,
// the call's cut-in (both players' action cameras ended, a linked copy of
// player 0's force leader spawned and player 0's action camera started on
// it in mode 2, cut-in bit 27 raised) and the player resource manager's
// order-active bit (27) the order cut-in raises and clears.
class IHudSupportCall {
 public:
  virtual ~IHudSupportCall() = default;
  virtual u32 BattleConstant(u32 word) = 0;
  virtual u32 CallPoints() = 0;
  // Takes `cost` from the call points (not below 0, at most 6000 after) and
  // answers what remains.
  virtual u32 SpendCallPoints(u32 cost) = 0;
  virtual void StartCallCutIn() = 0;
  virtual bool IsCallCutInRunning() = 0;
  virtual void RaiseOrderActive() = 0;
  virtual void ClearOrderActive() = 0;
};

struct SHudServices {
  // ---- roles, filled by the composition root (null: none of the role's
  // calls; the defaults the hud:: calls name)
  // Null: no voice plays or is busy, nothing pauses or resumes.
  IHudSound* sound;
  // Null: empty names, no icon or portrait, body 0, scenario bytes,
  // thresholds and battle length 0, the texts' built-in defaults, no goal,
  // tips of display kind 0 without an alternative (255), no title card
  // (-1), area 13 (no gauge), mode record index 0 and no record.
  IHudGameData* gameData;
  // Null: online status 0, decide on 4 (cancel 8), no mapping, no menu
  // resource load running, nothing unloaded or flushed.
  IHudShell* shell;
  // Null: inert pages that close with result 1, parts that show nothing
  // and are ready at once.
  IHudFieldPages* fieldPages;
  // Null: every award in state 0, no pending award (-1), nothing changes.
  IHudAwards* awards;
  // Null: no large mode, markers and routes dropped, no positions, no
  // event marker sets.
  IHudMapMarkers* markers;
  // Null: nothing expires, fades or posts, no briefing end, no effect
  // timers, no readout (the panels keep what they show), no camera, no
  // troop life, empty troop names, no stage point values, no event words.
  IHudBattleRules* rules;
  // Null: constants and call points 0, nothing spent, no cut-in runs,
  // the order-active bit untouched.
  IHudSupportCall* support;

  // ---- the battle's objects, put in by their owners while a battle runs
  // (null outside one)
  IHudUnits* units;
  IHudBattleMap* battleMap;
  IHudBattle* battle;
  IHudEffects* effects;
  IHudSpeakers* speakers;
  IHudPouch* pouch;
  // The battle's records, stage and data as the battle map reads them.
  IHudMapData* mapData;
};

// The texts `IHudGameData::HudText` answers: item n's name, the item name plate's format
// (%s the name), the stage-point plate's format (%d the level) and the
// online partner's name; the goal notices' title formats (%s the person's or
// the item's name) and fixed titles (by goal kind 2 or 3), tip n's text and
// alternative text n, call n's name (0-169), the field menu cards' entry
// name and description n (0-127), the counter plate's label n (0-1) and
// the mode-3 panel's score title, score format (%d the score, %d the
// target) and medal title, a player leader's state notice n (0-4: riding,
// riding into a fight, carried, out of bounds, an item in reach) and a
// leader's chatter line n (0 normal, 1 after a special action).
enum EHudText : u32 {
  eHT_ITEM_NAME,
  eHT_ITEM_PLATE_FORMAT,
  eHT_POINT_FORMAT,
  eHT_PARTNER_NAME,
  eHT_GOAL_PERSON_FORMAT,
  eHT_GOAL_ITEM_FORMAT,
  eHT_GOAL_FIXED,
  eHT_TIP,
  eHT_TIP_ALTERNATIVE,
  eHT_CALL_NAME,
  eHT_ENTRY_NAME,
  eHT_ENTRY_DESCRIPTION,
  eHT_COUNTER_LABEL,
  eHT_MODE_SCORE_TITLE,
  eHT_MODE_SCORE_FORMAT,
  eHT_MODE_MEDAL_TITLE,
  eHT_LEADER_NOTICE,
  eHT_FORCE_CHATTER,
};

// An event marker set as the battle globals hold it: kinds 255-terminated
// (0 officer, 1 troop, 2 troop by the second lookup, 3 grid cell); for kinds
// 0-2 value i is the id, for kind 3 the values are 16 i16 x then 16 i16 z.
struct SHudEventMarkerSet {
  u32 word;
  u8 kinds[16];
  u32 values[16];
};
static_assert(sizeof(SHudEventMarkerSet) == 84);

extern SHudServices g_HudServices;

// The entries with their defaults.
namespace hud {
bool RequestVoice(u32 channel, i32 id);
void StopVoice(u32 channel, u32 fadeMs, bool cancel);
bool IsVoiceBusy(u32 channel);
bool IsVoiceStreamBusy();
bool IsVoicePlaying(u32 channel);
void FadeInVoice(u32 channel, f32 seconds);
void PauseAllSound(bool withVoice);
void ResumeAllSound();
void PersonDisplayName(u32 person, char* out, u32 outSize);
const SUiSpriteRecord* PersonIconImage(u32 person, u32 variant);
u32 CustomBodyIndex(u32 person);
u8 ScenarioEntryByte(u32 n);
void ScenarioGaugeThresholds(u32* first, u32* second);
u32 OnlineStatus();
void ExpireIdleWindowTimers();
void EnterMapLargeMode();
bool IsMapLargeMode();
void LeaveMapLargeMode();
void SetMapRect(f32 x, f32 y, f32 w, f32 h);
void AddMapMarker(f32 x, f32 z, u32 colour, u32 style);
void AddMapGrowingPing(f32 x, f32 z, u32 style);
void AddMapShrinkingPing(f32 x, f32 z, u32 style);
bool OfficerMapPosition(u32 officer, f32* x, f32* z, u32* force);
bool TroopMapPosition(u32 troop, u32 lookup, f32* x, f32* z);
const SHudEventMarkerSet* EventMarkerSet(u32 n);
bool ForceLeaderPosition(u32 force, f32* x, f32* z);
void SetForceRoute(u32 force, f32 fromX, f32 fromZ, f32 toX, f32 toZ);
void SetWorldMarkers(u32 list, u32 kind, const i32* values, u32 count);
// The centre of grid cell (x, z): 1000-unit cells.
inline f32 CellCentre(i32 c) { return static_cast<f32>(c) * 1000.0f + 500.0f; }
void StartTargetFade();
bool MissionEndsBriefingLayout();
bool EffectTimer(u32 k, f32* remaining, f32* total);
u32 DecideButtonMask();
u32 CancelButtonMask();
bool PlayerReadout(u32 player, SHudPlayerReadout* out);
u32 ScenarioBattleLength(u32 scenarioId);
void PostBattleEvent(u32 kind, const u8* block, u32 size);
// Never null: the entry's text, else "" for names, "%s", "%d" and "%d/%d" for
// the three formats, and the built-in lines of the leader notices and chatter.
const char* HudText(u32 which, u32 n);
bool PlayerCamera(u32 player, f32 viewProjection[16], f32 eye[3]);
bool GoalInfo(u32 row, u32 goal, SHudGoalInfo* out);
bool TroopLeaderLife(const CTroop* troop, f32* life, f32* maxLife);
void TroopDisplayName(const CTroop* troop, char* out, u32 outSize);
const SUiSpriteRecord* PersonPortrait(u32 person, u32 variant);
bool StagePointValue(u32 point, i32* value, i32* maxValue);
u32 BattleConstant(u32 word);
u32 CallPoints();
u32 SpendCallPoints(u32 cost);
void StartCallCutIn();
bool IsCallCutInRunning();
void SetPlayerMapping(u32 player, u32 shared, u32 flag);
bool MenuResourcesLoading();
void FlushBackReads();
void UnloadMenuResources();
u8 AwardState(u32 award);
void SetAwardState(u32 award, u8 state);
i32 PendingAward();
void ClearPendingAward();
u32 CurrentAreaIndex();
i32 TitleCategory();
void TipRecord(u32 tip, u8* displayKind, u8* alternative);
void RaiseOrderActive();
void ClearOrderActive();
u32 ModeRecordIndex();
// False (score 0, no medals) without the record.
bool ModeRecord(u32 index, u32* score, u8 medals[3]);
bool FirstEventWord(u32 word, u32* out);
}  // namespace hud

// Sprite n of the HUD sheet (17218) in the HUD group, of the common sheet
// (17217) in the common group, or of another HUD-group sheet; null when the
// group does not hold it.
const SUiSpriteRecord* HudSprite(u32 n);
const SUiSpriteRecord* HudSheetSprite(u32 sheet, u32 n);
const SUiSpriteRecord* CommonSprite(u32 n);
// UI colour n as R, G, B, A.
void HudColour(u32 index, u8 out[4]);

// p (x, y, z, 1) through a row-vector matrix: x, y, z, w.
void HudTransformPoint(const f32 m[16], const f32 p[3], f32 out[4]);

// Battle-wide reads with their fallbacks.
bool HudIsHudSuppressed();
bool HudIsPlayerResourceSetFlagged();
bool HudIsBattleEnded();
