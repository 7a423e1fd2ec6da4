#pragma once
// The per-frame command update (hits, falls and departures of the command's
// character, its input and rates), the defeat of a command's character with
// its credit and item drops, item effects applied to a command (its timed
// set is the battle rules' CUnitEffectSet), and the character stats a
// command sets up.
#include "game/ai/ai_command.h"

class CAiCommandTable;
struct SAiItemEffect;
struct SForceUnitRecord;

constexpr u32 kPickupNone = 18;

// ---- update
void UpdateAiCommand(CAiCommandTable* table, CAiCommand* command, f32 step);
// False when the command was released or handed to the defeat this frame.
// Every command in use, once a frame inside the battle rules.
void UpdateAiCommands(CAiCommandTable* table, f32 step);
bool CheckCommandCharacter(CAiCommandTable* table, CAiCommand* command);
void ApplyInputToCharacter(SAiInputRecord* input, CCharacter* character);
void RefreshCommandRates(CAiCommand* command, f32 step);
void AdoptHitterAsTarget(CAiCommand* command, CCharacter* hitter);

// ---- defeat
// True when the defeat was carried out.
bool OnCommandCharacterDefeated(CAiCommand* command, CAiCommand* killer, u32 mode);
bool CommitCommandDefeat(CAiCommand* command, CAiCommand* killer, u32 mode, u32 argument);
// Without the troop table a lost member records only its defeating player
// (and its pending drop) on the command.
void RecordDefeatingPlayer(CAiCommand* command, const CAiCommand* killer);

// ---- item drops
[[nodiscard]] u32 ChooseItemDrop(CAiCommand* command);
[[nodiscard]] u32 RollRankDrop(const CAiCommand* command);
bool DropCommandItems(CAiCommand* command);
bool QueueItemDrop(CAiCommand* command, u32 kind, u32 index, u32 amount, u32 delay);

// ---- item effects; a negative duration takes the record's own.
void ApplyItemEffect(CAiCommand* command, u32 effectId, i32 duration, bool deferred);
void SpawnPendingEffectProjectiles(CAiCommand* command);

// ---- character stats
// The force unit record of a player command's troop's force; null for
// other commands.
[[nodiscard]] const SForceUnitRecord* GetCommandUnitRecord(const CAiCommand* command);
void SetupCharacterStats(CAiCommand* command, bool setLife);
// Gauge B += amount, kept within 0 and its maximum (0 for a maximum below 0).
void AddGaugeBValue(SCharaStats* stats, f32 amount);
void UpdatePlayerCommandRates(CAiCommand* command, f32 step);
void SetGaugeBValue(SCharaStats* stats, f32 value);
