#pragma once
// The bits of the battle flag word (SBattleGlobals::flags) and of the display
// flag word the frame takes from the game resource manager
// (SBattleGlobals::displayFlags). Every battle, AI and HUD rule that reads or
// sets one of these bits uses its name here.
#include "platform/types.h"

// Battle flag word.
enum EBattleFlag : u64 {
  eBF_ONE_PLAYER = u64{1} << 0,
  eBF_TWO_PLAYERS = u64{1} << 1,
  eBF_SPLIT_VIEW = u64{1} << 2,  // two local players; also: no splash effects
  eBF_ONLINE = u64{1} << 3,
  eBF_ONLINE_HOST = u64{1} << 4,
  // Kept over the battle-start reset; forces difficulty 1; a camera request
  // cannot set the end yaw; characters ignore the player kind; HUD panels
  // wait to close.
  eBF_KEEP_A = u64{1} << 5,
  eBF_KEEP_B = u64{1} << 6,  // also: HUD panels wait to close
  eBF_DECIDED = u64{1} << 7,
  eBF_LEADER_DOWN = u64{1} << 8,
  eBF_AI_HOLD = u64{1} << 9,
  eBF_REQUEST = u64{1} << 10,
  eBF_SCENE_RETURN = u64{1} << 11,  // back from a scene: the pause input waits for the fade-in
  eBF_LEFT_EXPLORATION = u64{1} << 12,
  eBF_GAVE_UP_EXPLORATION = u64{1} << 13,
  // Set with eBF_DECIDED by the field event that ends a battle (kind 50);
  // nothing reads it.
  eBF_UNKNOWN_BIT14 = u64{1} << 14,
  eBF_EVENTS_HELD = u64{1} << 15,  // the events' pausable update stands still
  eBF_MAP_ZOOMED = u64{1} << 16,  // the battle map shows zoomed (unless eBF_MAP_ZOOM_OFF)
  eBF_ITEM_USED = u64{1} << 19,
  eBF_TIMER_SHOWN_A = u64{1} << 20,  // the battle timer shows before its warning time
  eBF_MAP_ZOOM_OFF = u64{1} << 21,
  eBF_PAUSED = u64{1} << 22,
  eBF_TIME_UP = u64{1} << 23,
  // Set by event action 9, never cleared there; it keeps the pause away.
  eBF_UNKNOWN_BIT24 = u64{1} << 24,
  eBF_TIMER_SHOWN_B = u64{1} << 26,
  eBF_TIMER_COUNTS_UP = u64{1} << 27,  // the battle timer shows the time taken
  eBF_STOCK_SCALED_HITS = u64{1} << 29,  // a controlled victim's hits scale by the attacker's stocks
  eBF_NO_ALLOWANCE = u64{1} << 32,
  eBF_UNKNOWN_BIT34 = u64{1} << 34,  // keeps the pause away; nothing sets it
  eBF_FORCE_EVENT = u64{1} << 40,  // also: the player cameras skip their collision
  eBF_CUT_IN_HEADER = u64{1} << 41,
  eBF_BRIEFING_PAUSE = u64{1} << 42,
  eBF_END_HANDLED = u64{1} << 43,
  eBF_SWITCH_OFFER = u64{1} << 44,
  eBF_SWITCH_DONE = u64{1} << 45,
  // Bits 48 and 50 halt the battle, hide the status icons and the map and
  // stop the events' pausable update; nothing sets them.
  eBF_UNKNOWN_BIT48 = u64{1} << 48,
  eBF_MAP_HIDDEN = u64{1} << 49,  // hides the battle map; nothing sets it
  eBF_UNKNOWN_BIT50 = u64{1} << 50,
  eBF_PICKUP_IN_REACH = u64{1} << 51,
  eBF_TALKING = u64{1} << 52,         // a battle talk's lines are shown
  eBF_TALK_COOL_DOWN = u64{1} << 53,  // a battle talk ended; the next waits
  eBF_MINI_GAME_OVERLAY = u64{1} << 55,  // a mini-game's overlay is up: the battle halts, status icons hidden
  eBF_FREEZE_CLOSE = u64{1} << 56,
};
// The battle stands still (no game time).
constexpr u64 kBattleFlagsHalted =
    eBF_PAUSED | eBF_BRIEFING_PAUSE | eBF_UNKNOWN_BIT48 | eBF_UNKNOWN_BIT50 | eBF_MINI_GAME_OVERLAY;
static_assert(kBattleFlagsHalted == 0x85040000400000ull);
// The battle frame's mode mask (the pause mask of the in-battle states):
// bit 0 runs the clock and the timers, bit 2 the leader switch and the forces'
// map zoom; bit 1 is passed on and read by nothing. A remote force gets bits 0-1.
constexpr u32 kBattleModeTime = 1u << 0, kBattleModeUnknownBit1 = 1u << 1, kBattleModeLeaderSwitch = 1u << 2;
constexpr u32 kBattleModeRemoteForce = kBattleModeTime | kBattleModeUnknownBit1;
// Any of them sets the frame context's halted bit (no character step time).
constexpr u64 kBattleFlagsContextHalted = eBF_PAUSED | eBF_BRIEFING_PAUSE | eBF_UNKNOWN_BIT48 | eBF_UNKNOWN_BIT50;
static_assert(kBattleFlagsContextHalted == 0x5040000400000ull);
// Any of them holds the players' pads (the input lock stays full).
constexpr u64 kBattleFlagsInputHeld = eBF_KEEP_A | kBattleFlagsContextHalted;
static_assert(kBattleFlagsInputHeld == 0x5040000400020ull);
constexpr u64 kBattleFlagsNoPendingSpawn = eBF_LEFT_EXPLORATION | eBF_GAVE_UP_EXPLORATION;

// Display flag word.
constexpr u32 kDisplayFlagGauge2Player0 = 1u << 11;  // gauge-2 mode of player 0 (and 2)
constexpr u32 kDisplayFlagGauge2Player1 = 1u << 12;
constexpr u32 kDisplayFlagDuelOnly = 1u << 20;
constexpr u32 kDisplayFlagUnknownBit23 = 1u << 23;  // nothing sets it; cleared while a player is in target range
constexpr u32 kDisplayFlagKeepFigures = 1u << 27;
constexpr u32 kDisplayFlagsHideClones = 0x110700;  // any of these hides trail clones
