#pragma once
// The AI's roles (game/ai) as the composition root sets them.
#include "game/ai/ai_services.h"
#include "game/battle/battle_services.h"

namespace adapters {

// The troops, game data, stage and characters roles, the battle HUD's and
// the online reports'.
SAiServices AiServices();
// A field character's greeting line of the running story battle's person
// lines, spoken from the character while the voice channel is free and the
// voice is not the last greeting voice; nothing outside a story battle.
void PlayFieldGreeting(CCharacter* character, u32 personRow, u32 line);
// The story class of force 0's leader's person-index record; -1 without a
// leader or a record.
[[nodiscard]] i32 LeaderStoryClass();
// The stage's straight-way test of the AI states: true for points less than
// 0.1 apart, false for a coordinate that is negative or not a number, else
// whether the battle stage's sweep of the clearance meets nothing (free
// without a stage).
bool IsStageWayFree(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 clearance);
// The field characters' stage props are the stage's approach objects
// (kind 14): the nearest one within `radius` (by its nearer anchor point)
// gets its points for `pose`; the chosen point and its facing. False for
// another category, without a stage or when none is near.
bool PropStandPoint(const orgl::S_FLOAT_VECTOR4& from, u32 category, f32 radius, u32 pose,
                    orgl::S_FLOAT_VECTOR4* point, orgl::S_FLOAT_VECTOR4* facing);
// The attachment set of the object in a character's attachment slot 0, -1
// when the slot is empty; putting set `id` (its first variant) on the
// character in place of what it holds (ids 65534 and 65535: nothing).
i32 HeldAttachment(const CCharacter* character);
void SetHeldAttachment(CCharacter* character, u16 id);
// The battle characters' reads and writes of their AI commands.
IAiCommandTargets* AiCommandTargets();
IAiCommandRecords* AiCommandRecords();
// The mount cue of a force's leader: the force keeps the group of the
// carrier's command as the one it rides (taken from any other player force)
// and its riding state (mount byte, ridden group) follows. Nothing for a
// rider that is not its force's leader or a carrier outside the spawn groups.
void EnterRiddenMount(CAiCommand* rider, const CAiCommand* carrier);
// A player's mount takes the statistics of the roster mount its rider's
// force unit record selects (slot records 0-19); false for any other mount,
// rider or selection.
bool MountRosterSlot(const CCharacter& mount, const CCharacter& rider, u32* slot, const CRosterData** roster);

}  // namespace adapters
