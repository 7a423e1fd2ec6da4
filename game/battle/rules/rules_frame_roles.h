#pragma once
// The battle rules' roles of the frame and clock, the side gauges, the
// officers' situation checks, the pick-ups and growth, the character hooks
// and the spawned troops, one for each provider that owns the data
// (g_BattleRulesServices holds them; fakes in rules_role_fakes.h).
#include "platform/types.h"

struct SBattleGoalSlot;       // rules_services.h
struct SBattleObjectiveSlot;  // rules_services.h
struct SLeaderVitals;         // rules_services.h
struct COfficer;
struct CForce;
class CAiCommand;
class CTroop;
class CCharacter;

// The session's side of the battle frame: the pads, the flow and UI states,
// the game resource manager, what holds the clock and the leader switch,
// and the HUD's officer view, tutorial prompts and item counter.
class IBattleRulesFrame {
 public:
  virtual ~IBattleRulesFrame() = default;
  // Holds the clock: a bound scene object flagged, a HUD display timer, the
  // HUD layout busy or a field event running (game mode 3), or a player
  // force's leader in a special action.
  virtual bool ClockHeld() = 0;
  virtual bool HudLayoutBusy() = 0;  // the HUD layout object's busy word
  // Game mode 3: the field event manager's phase below 3 or its hold.
  virtual bool FieldEventHolds() = 0;
  // Game mode 0's box: the field event manager's box-opened word set.
  virtual void NoteBoxOpened() = 0;
  virtual bool PadPressed(u32 bits) = 0;  // player 0's pad, this frame
  // A game button went down on player p's (0-1) pad this frame.
  virtual bool PlayerButtonPressed(u32 player, u32 bits) = 0;
  virtual u32 FlowStateId() = 0;
  virtual u32 UiState() = 0;  // 1-3: a menu is up
  // The game resource manager: its state word (bit 27 holds the switch
  // offer, bit 28 marks a switch under way) and whether a bound scene
  // object of a player's resource set is flagged.
  virtual u32 ResourceStateWord() = 0;
  virtual void SetResourceStateBits(u32 bits, bool on) = 0;
  virtual bool ResourceSetFlagged() = 0;
  virtual void SetHudOfficerView(CCharacter* character) = 0;  // null character: none
  virtual void ShowPrompt(u32 prompt) = 0;                    // the HUD's prompt list
  // The HUD's item counter view shows `count` of an item taken.
  virtual void ShowItemCount(u32 item, u32 count) = 0;
};

// The battle event system and its event HUD state as the frame, the clock
// and the officers' situation checks use them.
class IBattleRulesFrameEvents {
 public:
  virtual ~IBattleRulesFrameEvents() = default;
  virtual u32 EventHudFlags() = 0;                // the event HUD state's flags; 0 without one
  virtual void SetEventHudFlags(u32 bits) = 0;    // ORed into them
  virtual void AdvanceEventHudTimers(f32 s) = 0;  // the event HUD state's timers
  virtual f32* AmbushTimer() = 0;                 // its countdown B; null without one
  // A battle event record {0, what, ...} handed to the event system; unused
  // words are -1.
  virtual void DispatchBattleEvent(u32 kind, const i32 record[7]) = 0;
  // One event-system update at the time-up; its pending outcome (0 a victory
  // is asked for; also 0 without an event system).
  virtual u32 RunTimeUpEventPass(f32 step) = 0;
  virtual SBattleGoalSlot* GoalSlot(u32 slot) = 0;  // null without an event system
  // False for an inactive slot (or without an event system).
  virtual bool ObjectiveSlot(u32 slot, SBattleObjectiveSlot* out) = 0;
  virtual bool EventHudStateBit() = 0;  // the event system's HUD-state test
  virtual void ShowAmbushNotice(u32 officer) = 0;  // text 7 of group 1 as a kind-5 notice
};

// The battle's characters and world as the leader switch, the relocation of
// a player's force and a restored unit read and change them.
class IBattleRulesCharacters {
 public:
  virtual ~IBattleRulesCharacters() = default;
  // A character as the leader switch reads it: ready (loaded and placed),
  // a state bit, and whether it cannot hand over control now (busy, stats
  // bits 58, 6 or 50, actions 1010-1012).
  virtual bool CharacterReady(const CCharacter* character) = 0;
  virtual bool CharacterStateBit(const CCharacter* character, u32 bit) = 0;
  virtual bool CharacterBlocksSwitch(const CCharacter* character) = 0;
  virtual void SetCharacterStateBit(CCharacter* character, u32 bit) = 0;
  // The player (0 or 1) whose force a character's unit belongs to (unit
  // flag bit 0, else bit 1); 2: none.
  virtual u32 UnitPlayerOf(const CCharacter* character) = 0;
  virtual u32 CharacterPlayerNumber(const CCharacter* character) = 0;
  virtual bool CharacterHasPartner(const CCharacter* character) = 0;
  // The character's position, or its logical one while state bits 62-63 are
  // set and 42 clear (the reverse otherwise).
  virtual void RelocationPosition(const CCharacter* character, f32 out[4]) = 0;
  virtual CCharacter* CommandCharacter(const CAiCommand* command) = 0;  // null: none
  // A restored unit: both characters' commands exist, and the unit's life
  // refilled (the rules skip it with the unit's state bit 50).
  virtual bool BothHaveCommands(const CCharacter* a, const CCharacter* b) = 0;
  virtual void RefillRestoredLife(CCharacter* unit) = 0;
  // The world's count the force table keeps the highest of.
  virtual u32 WorldCount() = 0;
};

// The AI's command table as the troop table, the side gauges and the
// situation checks reach its spawned troops, and the AI's frame parts.
class IBattleRulesTroops {
 public:
  virtual ~IBattleRulesTroops() = default;
  // A spawned troop's characters folded back into its record and their
  // commands released (notify: a fallen or lost troop is then lost).
  virtual void DespawnTroop(CTroop* troop, bool notify, u32 releaseA, u32 releaseB) = 0;
  // Every character of a spawned troop: life += max life x percent / 100,
  // kept within 1 and its maximum, the shown life following.
  virtual void ChangeSpawnedTroopLife(CTroop* troop, i32 percent) = 0;
  // A spawned troop's new behaviour handed to its commands as their stance
  // (the troop's strength class and ground factor with it).
  virtual void ApplyTroopStance(CTroop* troop) = 0;
  // A spawned troop's characters ready, and its re-placement at its leader.
  virtual bool TroopCharacterReady(const CTroop* troop) = 0;
  virtual void ReplaceTroopAtLeader(CTroop* troop) = 0;
  virtual void TroopsOnSideGauge(u32 side) = 0;  // the troops' reaction to a side's new state
  // A spawned troop's leader life from its command's statistics.
  virtual bool LeaderCommandLife(const CTroop* troop, f32* life, f32* maxLife) = 0;
  // Whether the troop's leader command targets a player-controlled unit.
  virtual bool CommandTargetsPlayer(const CTroop* troop) = 0;
  // The AI's per-frame parts: an officer's dirty flush and the command updates.
  virtual void FlushOfficerDirty(COfficer* officer) = 0;
  virtual void UpdateAiCommands(f32 s) = 0;
};

// The force leaders' commands and characters (the AI and the force
// control): the switch of a player's force, its per-frame update, the
// leaders' life, gauges and skills, and where a relocated or restoring
// player's leader goes.
class IBattleRulesForces {
 public:
  virtual ~IBattleRulesForces() = default;
  // The force table's switch of a player to force `force` (with `retake` the
  // force is its own old force); false when refused.
  virtual bool SwitchPlayerForce(u32 player, u32 force, bool retake) = 0;
  // The per-frame update of a player's force (gauge levels, chatter, warp
  // point, facing).
  virtual void UpdateForce(CForce* force, f32 s, f32 step, u32 modeMask) = 0;
  // A force leader command's gauge A and B values; false without one.
  virtual bool LeaderGauges(const CForce* force, f32* gaugeA, f32* gaugeB) = 0;
  virtual bool ForceLife(const CForce* force, u32* life, u32* maxLife) = 0;
  virtual bool GetLeaderVitals(const CForce* force, SLeaderVitals* out) = 0;  // false without a leader command
  virtual void SetLeaderVitals(CForce* force, const SLeaderVitals& vitals) = 0;  // life also the shown life
  virtual u32 LeaderSkillValue(const CForce* force, u32 skill) = 0;              // 0 when missing
  // Relocation results: a spawn group of the force's companion at the point
  // (ridden, its command targeting the leader), the leader command's
  // character warped there, or only a new route planned.
  virtual void JoinSpawnGroup(CForce* force, const f32 position[4]) = 0;
  virtual void WarpLeaderCharacter(CForce* force, const f32 position[4]) = 0;
  virtual void ReplanLeaderRoute(CForce* force) = 0;
  // Whether the restorer's command is a player's and the unit's a kind-A
  // troop's: then the unit's spawn group becomes the restorer force's
  // ridden group.
  virtual void RideRestoredUnit(CCharacter* restorer, CCharacter* unit) = 0;
};

// The stage map and the route grid as the side gauges, the situation checks,
// the guidance and the relocation read them.
class IBattleRulesStageMap {
 public:
  virtual ~IBattleRulesStageMap() = default;
  // The stage map's per-frame report flags (bit side: the side's report bit;
  // bit 4 + side: its announce bit), its announce value and their clearing.
  virtual u32 StageReportFlags() = 0;
  virtual u32 StageAnnounceValue() = 0;
  virtual void ClearStageFrameReports() = 0;
  // The route grid's cell distance (layer 0) of two coarse cells.
  virtual u32 RouteCellDistance(u32 ax, u32 az, u32 bx, u32 bz) = 0;
  virtual bool AreaHoldsCell(u32 area, u32 cellX, u32 cellZ) = 0;
  // The stage map's number of areas, with the stage's default area.
  virtual u32 StageAreaCount(u32* defaultArea) = 0;
  virtual u32 StageCellValue(u32 kind, u32 cellX, u32 cellZ) = 0;
  // Whether a troop of the side may enter a route cell, and the route
  // query's target cell from a cell.
  virtual bool CanEnterCell(u32 cellX, u32 cellZ, u32 side) = 0;
  virtual void RouteTargetCell(u32 fromX, u32 fromZ, u32 out[2]) = 0;
  virtual void SnapToGround(f32 position[4]) = 0;
};

// The chapter's and the field's rows of the progress data and the game data
// block: the clock's time byte, the proxy officer's leave, the tutorial
// flags, the field's goal row and opened boxes, the drop rows, field
// records and rank point table of the pick-ups and growth.
class IBattleRulesChapter {
 public:
  virtual ~IBattleRulesChapter() = default;
  virtual u32 ChapterTimeByte() = 0;  // the current chapter's time byte
  virtual u32 CurrentChapter() = 0;
  virtual u32 ChapterFlagWord() = 0;
  virtual u32 TutorialFlags() = 0;
  // Game mode 3: the current field's goal row of the progress data; -1: none.
  virtual i32 CurrentFieldGoalRow() = 0;
  // Bit `box` (below 32) of the current field's opened-box bits.
  virtual void SetFieldBoxBit(u32 box) = 0;
  // The game data's drop row of a level floor (12 bytes: five class weights,
  // five growth gains, the level cap); null: none.
  virtual const u8* DropRow(u32 levelFloor) = 0;
  // Game mode 3: the current field's record (20 bytes: the material sets of
  // tiers 0-3 as u16 item set ids from byte 8, the field's skill at byte
  // 16); null: none.
  virtual const u8* CurrentFieldRecord() = 0;
  virtual u32 RankPointValue(u32 growthRank) = 0;  // the rank point table
};
