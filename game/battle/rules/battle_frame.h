#pragma once
// The battle's per-frame rules: the frame call the flow states make once the
// battle has started, the battle clock with its time limit, light level and
// reminder, the troop allowance, the battle-end step and its wait.
#include <initializer_list>

#include "platform/types.h"

// Mask bits of UpdateBattleRules: bit 0 runs the clock, bit 2 the leader
// switch. The flow states pass 255, or 242 while the world is paused.
constexpr u32 kBattleRulesMaskAll = 255;
constexpr u32 kBattleRulesMaskPaused = 242;
constexpr f32 kClockDaySeconds = 86400.0f;
constexpr f32 kClockPeriodSeconds = 7200.0f;
constexpr f32 kReminderInterval = 120.0f;
constexpr f32 kEndWaitSeconds = 6.0f;

// Hands the event system the battle event record {0, what, ...}; the words
// not given are -1.
void DispatchBattleEvent(u32 kind, std::initializer_list<i32> words);

// The frame: AI hooks, side gauges, clock, HUD officer view, item timers.
void UpdateBattleRules(f32 step, f32 timeScale, u32 modeMask);

// ---- leader switch (one player, two playable characters)
// Offers the switch on the switch button, performs an accepted one and
// retakes a forced target.
void UpdateLeaderSwitch();
[[nodiscard]] bool OfferLeaderSwitch();
void PerformLeaderSwitch();
[[nodiscard]] bool CanSwitchLeader();
// The menus' switch request (as the switch button makes it): a free switch
// target becomes the other of forces 0 and 1 from player 0's, and bit 28 of
// the resource manager's state (a switch under way) is raised.
void RequestLeaderSwitch();
// The player character slots holding a character.
[[nodiscard]] u32 CountPlayableCharacters();
// The leader-switch flow state's re-placements of spawned troops at their
// leaders: the players' troops; after a switch (with `check`, when the
// target force has no live leader) the other forces' priority troops.
void ReplacePlayerTroops();
void ReplaceTroopsAfterSwitch(bool check);

// ---- strong points, prompts
// A stronghold whose guards are beaten (all down, or a guard fell while its
// officers hold the point) opens; `silent` dispatches nothing.
void UpdateStrongPoints(bool silent);
void UpdateTutorialPrompts();
[[nodiscard]] bool IsPlayerResourceSetFlagged();

// ---- character hooks
class CCharacter;
struct CForce;
// The decision for a player's force whose character is away from it: 0
// nothing (the character's cell is blocked: it gets state bit 30), 1 the
// force takes a companion's spawn group at `out`, 2 its leader warps to `out`,
// 3 its leader plans a new route (within 4 route cells).
[[nodiscard]] u32 FindRelocation(f32 out[4], CForce* force, CCharacter* character);
void RelocatePlayerForce(CCharacter* character);
void NotifyPlayerAction(CCharacter* character);
void OnPlayerUnitRestored(CCharacter* restorer, CCharacter* unit);

// ---- clock
void UpdateBattleClock(f32 s, u32 modeMask);
void UpdateClockFromElapsed();
void UpdateLightLevel();
void SetClockToPeriod(u32 period);
// Starts the clock from a chapter time byte: 4-8 the afternoon period 6, 9
// period 9 (both running); any other byte its own period, frozen.
void SetClockFromTimeByte(u32 timeByte);
// The story battle's start: the current chapter's time byte through
// SetClockFromTimeByte, also stored in the current sequence's progress record.
void SetClockFromProgress();
// The time limit of a chapter battle (360 s at 60 clock seconds a second);
// the chapter time byte (0 without progress data).
u32 ResetTimeLimit();

// ---- troop quota
void UpdateTroopAllowance();
[[nodiscard]] bool IsBelowTroopQuota(u32 side);

// ---- battle end
void EndBattleStep(bool won);
// True once the wait is over (or skipped).
[[nodiscard]] bool WaitAfterBattleEnd(f32 step);
