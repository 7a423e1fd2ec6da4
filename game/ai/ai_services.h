#pragma once
// What the NPC AI calls in other subsystems that it does not link, one entry
// a call. The composition root fills the entries whose provider is in the
// build; a null entry is skipped and the stated default used. Tests install
// fakes.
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

struct SAiServices {
  // ---- unit manager: spawns the character of a command that was set up
  // (its spawn point, descriptor and mount); null when refused.
  CCharacter* (*spawnCharacter)(CAiCommand* command, u32 argumentB, u32 argumentA);
  // ---- unit manager: removes a command's character (keepState: the removal
  // that keeps its state for the troop).
  void (*removeCharacter)(CCharacter* character, u32 keepState);
  // ---- battle world: queues a drop; false when the queue is full or busy.
  bool (*queueItemDrop)(const SAiDropRequest& request);
  // ---- item data: effect record `id` (0-55); false when there is none.
  bool (*itemEffect)(u32 id, SAiItemEffect* out);
  // The drop rows of a troop rank (0-4), the field set in game mode 3: five
  // percent weights then nine; null when the data has none.
  const u8* (*dropRows)(u32 rank, bool field);
  // The drop row count byte of a level (0-99).
  u32 (*dropCount)(u32 level);
  // ---- battle HUD
  void (*showPickupNotice)(CAiCommand* command, u32 kind, i32 amount);
  void (*showEnemyLife)(CAiCommand* command);
  // Either display panel of the battle HUD is in a state other than 5 or 6.
  bool (*isHudPanelBusy)();
  // ---- battle rules
  // The event system holds the AI (false without one).
  bool (*isEventSystemHeld)();
  // The troop table's member-lost path; without it the AI records only the
  // defeating player on the command.
  void (*onTroopMemberLost)(CTroop* troop, CAiCommand* command, CAiCommand* killer, u32 argument);
  void (*spawnForceProjectileSet)(u32 force, i32 set);
  // ---- troop table: spawns a dormant troop's characters (false when
  // refused; appear: they fade in), a player's troop through its force, and
  // despawns a troop.
  bool (*spawnTroop)(CTroop* troop, bool appear);
  bool (*spawnForceTroop)(u32 force);
  void (*despawnTroop)(CTroop* troop);
  // ---- progress: bit 0 of byte 40 of progress entry `entry`.
  bool (*progressEntryFlag)(u32 entry);
  // ---- game mode 3: the field's item is taken (the exploration's reward
  // skill is none of the 50 skills or already obtained); null: taken.
  bool (*fieldItemTaken)();
  // ---- stage map: the closed-cell table's value of route cell (x, y) for
  // the side (cells without an entry are open).
  bool (*isCellClosedForSide)(u32 x, u32 y, u32 side);
  // ---- stage (AI states): a cell of the route grid has an area; a wall
  // segment of the stage crosses the segment a-b (only asked for points
  // within a cell of each other); the swept test of the straight way a-b
  // with the given clearance. Null: no areas, no walls, every way free.
  bool (*cellHasArea)(f32 x, f32 z);
  bool (*isWallBetween)(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b);
  bool (*isWayFree)(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance);
  // The stage's region test (game mode 3); null: no regions.
  bool (*isInStageRegion)(f32 x, f32 z);
  // ---- game data: idle-action set `set` (four 6-byte entries: i16 action,
  // i16 weight, i8 pause, a reserved byte); null when there is none.
  const u8* (*idleActionSet)(u32 set);
  // ---- field events: the character the field event manager talks through
  // (the speaker), null when none; the HUD layout object is busy.
  CCharacter* (*fieldSpeaker)();
  bool (*isHudLayoutBusy)();
  // ---- stage (object operator): the two corners of stage entry `entry`
  // while the active stage data has entries for it; false when it has none
  // (the object is gone). Null: no stage entries.
  bool (*stageEntryRect)(u32 entry, SEntryRect* rect);
  // ---- character: in its special stance (its own-position mode with the
  // model's active pose slot weighted above 0.1). Null: never.
  bool (*isInSpecialStance)(const CCharacter* character);
  // ---- spawn groups: the command of the unit the current player's force
  // rides, thought every frame (null: none).
  CAiCommand* (*riddenUnitCommand)();
  // ---- troop decisions (null: not built)
  void (*thinkTroop)(CTroop* troop);
  // ---- stage map: the fine cell at (x, z) has the blocked flag (0x8); spawn
  // groups are not placed there. Null: nothing is blocked.
  bool (*isFineCellBlocked)(f32 x, f32 z);
  // ---- troop clashes by numbers
  // The force's chance roll for a player troop's damage below 1; null: a
  // percent roll of the shared generator against the damage.
  bool (*rollForceChance)(u32 force, f32 chance);
  // ---- sound: a sound effect (the force switch's cue).
  void (*playSoundEffect)(u32 id);
  // ---- field events: the player's character the field event manager talks
  // for (its conversation and greeting phase live on the characters); null:
  // no greeting and no chat with the player.
  CCharacter* (*fieldPlayerCharacter)();
  // ---- story battles: greeting line `line` of the person's group spoken on
  // the character (the scenario system's person line, unless it repeats the
  // last greeting voice or the voice channel is busy); null: silent.
  void (*playGreeting)(CCharacter* character, u32 personRow, u32 line);
  // The story class of force 0's leader officer's person; null: none (-1).
  i32 (*leaderStoryClass)();
  // ---- stage: the nearest stage prop of `category` within `radius` of the
  // point, and its stand point and facing for `pose`; false when none.
  bool (*propStandPoint)(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                         orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing);
  // ---- characters: the attachment id in slot 0 (-1: empty) and putting one
  // there; null: no attachments.
  i32 (*heldAttachment)(const CCharacter* character);
  void (*setAttachment)(CCharacter* character, u16 id);
  // ---- stage (troops at a stage object): stage entry `entry`'s object
  // takes a troop's hit. Null: nothing is hit.
  void (*hitStageObject)(u32 entry);
  // ---- online: the hit is sent to the other machine (the host hits).
  // Null: not sent.
  void (*sendStageObjectHit)(u32 entry);
  // ---- online reports to the other member of an online battle (null: not
  // sent): a leader command's defeat by `killer` (null: none); the life a
  // command's character lost, with its hitter's command (null: none); a
  // queued item drop (its troop, pick-up kind, amount and place), whose
  // answer is the drop's; an item effect of the local player's command
  // (its kind and value), sent when its kind is one the session shares.
  void (*reportCommandDefeat)(const CAiCommand* command, const CAiCommand* killer);
  void (*reportLifeLoss)(const CAiCommand* command, const CAiCommand* hitter, f32 loss);
  bool (*reportItemDrop)(const CTroop* troop, u32 kind, u32 amount, const orgl::S_FLOAT_VECTOR4& position);
  void (*reportItemEffect)(u32 kind, i32 value);
  // ---- field map (game mode 3): the exit point nearest (x, z); false when
  // there is none. Null: no field map.
  bool (*fieldExitPoint)(f32 x, f32 z, f32* exitX, f32* exitZ);
  // ---- field map (game mode 3): the area under (x, z), 0xFFFFFFFF outside
  // every area. Null: no field map (every troop shares the player's area).
  u32 (*fieldAreaAt)(f32 x, f32 z);
  // ---- progress: bit `n` of the progress bit array. Null: clear.
  bool (*progressBit)(u32 n);
  // ---- troop table: a troop whose move decision came due starts its move.
  // Null: nothing more than the decision's stamp.
  void (*startTroopMove)(CTroop* troop);
};

extern SAiServices g_AiServices;
