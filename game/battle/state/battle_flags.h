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
  eBF_LEFT_EXPLORATION = u64{1} << 12,
  eBF_GAVE_UP_EXPLORATION = u64{1} << 13,
  eBF_BIT15 = u64{1} << 15,  // the events' pausable update stands still
  eBF_MAP_ZOOMED = u64{1} << 16,  // the battle map shows zoomed (unless eBF_MAP_ZOOM_OFF)
  eBF_ITEM_USED = u64{1} << 19,
  eBF_TIMER_SHOWN_A = u64{1} << 20,  // the battle timer shows before its warning time
  eBF_MAP_ZOOM_OFF = u64{1} << 21,
  eBF_PAUSED = u64{1} << 22,
  eBF_TIME_UP = u64{1} << 23,
  eBF_BIT24 = u64{1} << 24,  // set by event action 9, never cleared there
  eBF_TIMER_SHOWN_B = u64{1} << 26,
  eBF_TIMER_COUNTS_UP = u64{1} << 27,  // the battle timer shows the time taken
  eBF_BIT29 = u64{1} << 29,  // copied into the frame context's bit 25 every frame
  eBF_NO_ALLOWANCE = u64{1} << 32,
  eBF_FORCE_EVENT = u64{1} << 40,  // also: the player cameras skip their collision
  eBF_CUT_IN_HEADER = u64{1} << 41,
  eBF_BRIEFING_PAUSE = u64{1} << 42,
  eBF_END_HANDLED = u64{1} << 43,
  eBF_SWITCH_OFFER = u64{1} << 44,
  eBF_SWITCH_DONE = u64{1} << 45,
  eBF_BIT48 = u64{1} << 48,  // status icons hidden; the events' pausable update stands still
  eBF_BIT49 = u64{1} << 49,  // hides the battle map
  eBF_BIT50 = u64{1} << 50,  // as bit 48
  eBF_PICKUP_IN_REACH = u64{1} << 51,
  eBF_BIT55 = u64{1} << 55,  // status icons hidden (the shell game sets it while its overlay is up)
  eBF_FREEZE_CLOSE = u64{1} << 56,
};
constexpr u64 kBattleFlagsHalted = 0x85040000400000ull;  // the battle stands still (no game time)
// Any of them sets the frame context's halted bit (no character step time).
constexpr u64 kBattleFlagsContextHalted = eBF_PAUSED | eBF_BRIEFING_PAUSE | eBF_BIT48 | eBF_BIT50;
static_assert(kBattleFlagsContextHalted == 0x5040000400000ull);
// Any of them holds the players' pads (the input lock stays full).
constexpr u64 kBattleFlagsInputHeld = eBF_KEEP_A | kBattleFlagsContextHalted;
static_assert(kBattleFlagsInputHeld == 0x5040000400020ull);
// The story sequence's flag bits that hold the players' pads.
constexpr u64 kSequenceFlagsInputHeld = 0x1D00000ull;
constexpr u64 kBattleFlagsNoPendingSpawn = eBF_LEFT_EXPLORATION | eBF_GAVE_UP_EXPLORATION;

// Display flag word.
constexpr u32 kDisplayFlagGauge2Player0 = 1u << 11;  // gauge-2 mode of player 0 (and 2)
constexpr u32 kDisplayFlagGauge2Player1 = 1u << 12;
constexpr u32 kDisplayFlagDuelOnly = 1u << 20;
constexpr u32 kDisplayFlagBit23 = 1u << 23;  // cleared while a player is in target range
constexpr u32 kDisplayFlagKeepFigures = 1u << 27;
constexpr u32 kDisplayFlagsHideClones = 0x110700;  // any of these hides trail clones
