#pragma once
// What the NPC AI calls in other subsystems that it does not link: role
// interfaces grouped by the provider that owns the data, set once by the
// composition root (the session's adapters implement them). A null role is
// skipped and the stated default used. Tests install fakes
// (ai_role_fakes.h).
#include "engine/core/maths.h"
#include "platform/types.h"

class CAiCommand;
class CCharacter;
class CTroop;
struct SEntryRect;

// An item effect record of the item data.
struct SAiItemEffect {
  i16 value = 0;
  i16 duration = 0;  // seconds; above 0 a timed effect
  u8 kind = 0;       // 0 life, 1 gauge A, 7 gauge B, 9 projectile set, 10/11/13 drop raises
};

// A drop request for the battle world's queue.
struct SAiDropRequest {
  orgl::S_FLOAT_VECTOR4 position{0.0f, 0.0f, 0.0f, 1.0f};
  u32 kind = 18;
  u32 troopIndex = 0;
  u32 delay = 0;  // frames
  u8 rank = 0;
  u8 flag = 0;
};

// The battle's troops, forces and units: the unit manager, the troop table,
// the force table, the battle world's drop queue and the event system.
class IAiTroops {
 public:
  virtual ~IAiTroops() = default;
  // Spawns the character of a command that was set up (its spawn point,
  // descriptor and mount); null when refused.
  virtual CCharacter* SpawnCharacter(CAiCommand* command, u32 argumentB, u32 argumentA) = 0;
  // Removes a command's character (keepState: the removal that keeps its
  // state for the troop).
  virtual void RemoveCharacter(CCharacter* character, u32 keepState) = 0;
  // Spawns a dormant troop's characters (false when refused; appear: they
  // fade in), a player's troop through its force, and despawns a troop.
  virtual bool SpawnTroop(CTroop* troop, bool appear) = 0;
  virtual bool SpawnForceTroop(u32 force) = 0;
  virtual void DespawnTroop(CTroop* troop) = 0;
  // The troop table's member-lost path.
  virtual void OnTroopMemberLost(CTroop* troop, CAiCommand* command, CAiCommand* killer, u32 argument) = 0;
  // The troop decisions.
  virtual void ThinkTroop(CTroop* troop) = 0;
  // A troop whose move decision came due starts its move.
  virtual void StartTroopMove(CTroop* troop) = 0;
  // The command of the unit the current player's force rides, thought
  // every frame (null: none).
  virtual CAiCommand* RiddenUnitCommand() = 0;
  // The force's chance roll for a player troop's damage below 1.
  virtual bool RollForceChance(u32 force, f32 chance) = 0;
  virtual void SpawnForceProjectileSet(u32 force, i32 set) = 0;
  // Queues a drop; false when the queue is full or busy.
  virtual bool QueueItemDrop(const SAiDropRequest& request) = 0;
  // The event system holds the AI.
  virtual bool IsEventSystemHeld() = 0;
};

// The game data and the progress.
class IAiGameData {
 public:
  virtual ~IAiGameData() = default;
  // Item effect record `id` (0-55); false when there is none.
  virtual bool ItemEffect(u32 id, SAiItemEffect* out) = 0;
  // The drop rows of a troop rank (0-4), the field set in game mode 3: five
  // percent weights then nine; null when the data has none.
  virtual const u8* DropRows(u32 rank, bool field) = 0;
  // The drop row count byte of a level (0-99).
  virtual u32 DropCount(u32 level) = 0;
  // Idle-action set `set` (four 6-byte entries: i16 action, i16 weight, i8
  // pause, a reserved byte); null when there is none.
  virtual const u8* IdleActionSet(u32 set) = 0;
  // Bit 0 of byte 40 of progress entry `entry`, and bit `n` of the progress
  // bit array.
  virtual bool ProgressEntryFlag(u32 entry) = 0;
  virtual bool ProgressBit(u32 n) = 0;
  // Game mode 3: the field's item is taken (the exploration's reward skill
  // is none of the 50 skills or already obtained).
  virtual bool FieldItemTaken() = 0;
  // The story class of force 0's leader officer's person; -1: none.
  virtual i32 LeaderStoryClass() = 0;
};

// The stage, its map and the field map.
class IAiStage {
 public:
  virtual ~IAiStage() = default;
  // The closed-cell table's value of route cell (x, y) for the side (cells
  // without an entry are open).
  virtual bool IsCellClosedForSide(u32 x, u32 y, u32 side) = 0;
  // The AI states: a cell of the route grid has an area; a wall segment of
  // the stage crosses the segment a-b (only asked for points within a cell
  // of each other); the swept test of the straight way a-b with the given
  // clearance.
  virtual bool CellHasArea(f32 x, f32 z) = 0;
  virtual bool IsWallBetween(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) = 0;
  virtual bool IsWayFree(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance) = 0;
  // The stage's region test (game mode 3).
  virtual bool IsInStageRegion(f32 x, f32 z) = 0;
  // The object operator: the two corners of stage entry `entry` while the
  // active stage data has entries for it; false when it has none (the
  // object is gone).
  virtual bool StageEntryRect(u32 entry, SEntryRect* rect) = 0;
  // The fine cell at (x, z) has the blocked flag (0x8); spawn groups are
  // not placed there.
  virtual bool IsFineCellBlocked(f32 x, f32 z) = 0;
  // The nearest stage prop of `category` within `radius` of the point, and
  // its stand point and facing for `pose`; false when none.
  virtual bool PropStandPoint(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                              orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing) = 0;
  // Troops at a stage object: stage entry `entry`'s object takes a troop's
  // hit.
  virtual void HitStageObject(u32 entry) = 0;
  // The field map (game mode 3): the exit point nearest (x, z), false when
  // there is none; the area under (x, z), 0xFFFFFFFF outside every area.
  virtual bool FieldExitPoint(f32 x, f32 z, f32* exitX, f32* exitZ) = 0;
  virtual u32 FieldAreaAt(f32 x, f32 z) = 0;
};

// The battle characters, the field event manager and the sound.
class IAiCharacters {
 public:
  virtual ~IAiCharacters() = default;
  // In its special stance (its own-position mode with the model's active
  // pose slot weighted above 0.1).
  virtual bool IsInSpecialStance(const CCharacter* character) = 0;
  // The attachment id in slot 0 (-1: empty) and putting one there.
  virtual i32 HeldAttachment(const CCharacter* character) = 0;
  virtual void SetAttachment(CCharacter* character, u16 id) = 0;
  // The character the field event manager talks through (the speaker), and
  // the player's character it talks for (its conversation and greeting
  // phase live on the characters); null when none.
  virtual CCharacter* FieldSpeaker() = 0;
  virtual CCharacter* FieldPlayerCharacter() = 0;
  // Story battles: greeting line `line` of the person's group spoken on the
  // character (the scenario system's person line, unless it repeats the
  // last greeting voice or the voice channel is busy).
  virtual void PlayGreeting(CCharacter* character, u32 personRow, u32 line) = 0;
  // A sound effect (the force switch's cue).
  virtual void PlaySoundEffect(u32 id) = 0;
  // The battle world makes the character player `player`'s (0 or 1): its
  // player slot, and the player's cameras follow it.
  virtual void HandToPlayer(CCharacter* character, u32 player) = 0;
};

// The battle HUD.
class IAiHud {
 public:
  virtual ~IAiHud() = default;
  virtual void ShowPickupNotice(CAiCommand* command, u32 kind, i32 amount) = 0;
  virtual void ShowEnemyLife(CAiCommand* command) = 0;
  // Either display panel of the battle HUD is in a state other than 5 or 6.
  virtual bool IsHudPanelBusy() = 0;
  // The HUD layout object is busy.
  virtual bool IsHudLayoutBusy() = 0;
};

// What the AI tells the other member of an online battle.
class IAiOnline {
 public:
  virtual ~IAiOnline() = default;
  // A troop's stage-object hit (the host hits).
  virtual void SendStageObjectHit(u32 entry) = 0;
  // A leader command's defeat by `killer` (null: none); the life a
  // command's character lost, with its hitter's command (null: none); a
  // queued item drop (its troop, pick-up kind, amount and place), whose
  // answer is the drop's; an item effect of the local player's command (its
  // kind and value), sent when its kind is one the session shares.
  virtual void ReportCommandDefeat(const CAiCommand* command, const CAiCommand* killer) = 0;
  virtual void ReportLifeLoss(const CAiCommand* command, const CAiCommand* hitter, f32 loss) = 0;
  virtual bool ReportItemDrop(const CTroop* troop, u32 kind, u32 amount, const orgl::S_FLOAT_VECTOR4& position) = 0;
  virtual void ReportItemEffect(u32 kind, i32 value) = 0;
};

struct SAiServices {
  // Null: no character spawns or is removed, no troop spawns, despawns,
  // thinks or moves beyond its decision's stamp, no ridden unit, no drop is
  // queued and no projectile set launched, nothing holds the AI; a lost
  // member records only the defeating player on the command
  // (RecordDefeatingPlayer) and a force's chance is a percent roll of the
  // shared generator (TroopPercentRoll).
  IAiTroops* troops = nullptr;
  // Null: no item effects, drop rows or idle-action sets (drop count 0), the
  // progress flags and bits clear, the field's item taken, no story class
  // (-1).
  IAiGameData* gameData = nullptr;
  // Null: no cell closed, no areas, no walls, every way free, no regions, no
  // stage entries, nothing blocked, no props, nothing hit, no field map
  // (no exit; every troop shares the player's area).
  IAiStage* stage = nullptr;
  // Null: never in the special stance, no attachments, no speaker and no
  // player character (no greeting and no chat with the player), silent.
  IAiCharacters* characters = nullptr;
  // Null: no notices, no enemy life shown, neither panel nor layout busy.
  IAiHud* hud = nullptr;
  // Null: nothing is sent (a drop's answer is the queue's).
  IAiOnline* online = nullptr;
};

extern SAiServices g_AiServices;
