#pragma once
// The bits of the battle world's frame-context flag word
// (SWorldFrameContext::flags), which every character step reads as its
// battleFlags. Every rule that reads or sets one of these bits uses its name
// here; where one bit serves several rules the comment says which.
#include "platform/types.h"

// Set or cleared by the world every frame: bits 0, 1, 10, 22, 25, 30, 31.
constexpr u32 kFrameContextSplitView = 1u << 0;
constexpr u32 kFrameContextHalted = 1u << 1;  // any of kBattleFlagsContextHalted: no step time
constexpr u32 kFrameContextEventA = 1u << 8;  // set by the event system; also: a gauge-2 run freezes the others
constexpr u32 kFrameContextEventB = 1u << 9;
constexpr u32 kFrameContextEvent = kFrameContextEventA | kFrameContextEventB;
// A player character has stats bit 58 (kCharaStatsHoldBattleTimer); also
// set and cleared by a gauge-2 run on a worker's copy (the others freeze).
constexpr u32 kFrameContextPlayerHoldsBattleTimer = 1u << 10;
constexpr u32 kFrameContextGauge2Player0 = 1u << 11;  // gauge-2 mode of player 0 (and 2)
constexpr u32 kFrameContextGauge2Player1 = 1u << 12;
constexpr u32 kFrameContextDuelLockView0 = 1u << 13;
constexpr u32 kFrameContextDuelLockView1 = 1u << 14;
constexpr u32 kFrameContextFrozen16 = 1u << 16;  // frozen by a gauge-2 run; also: a special action in context
constexpr u32 kFrameContextEventHideAll = 1u << 17;
constexpr u32 kFrameContextLandingA = 1u << 18;  // with kFrameContextLandingB: landing tests run, root motion stops
constexpr u32 kFrameContextDuelTwoPlayers = 1u << 19;  // also: no partner special
constexpr u32 kFrameContextDuel = 1u << 20;  // also: frozen by a gauge-2 run
constexpr u32 kFrameContextLandingB = 1u << 21;
// Player 0's current action is 160-162 in a battle without a second player,
// while kFrameContextLandingA is clear: only the engaged get step time.
constexpr u32 kFrameContextPlayer0Special = 1u << 22;
constexpr u32 kFrameContextPromptInput = 1u << 23;         // also: the others run by the slow table
constexpr u32 kFrameContextPromptOpening = 1u << 24;       // also: every character stops
constexpr u32 kFrameContextStockScaledHits = 1u << 25;  // eBF_STOCK_SCALED_HITS, copied each frame
constexpr u32 kFrameContextGauge2Runs = 1u << 26;          // a gauge-2 run starts; the uncontrolled stop
constexpr u32 kFrameContextNoSecondDuelCamera = 1u << 27;  // also: only a special action runs
constexpr u32 kFrameContextNoGauge2Start = 1u << 28;       // read only: a player cannot start a gauge-2 run
constexpr u32 kFrameContextGauge2TimeHeld = 1u << 29;
constexpr u32 kFrameContextGameMode3 = 1u << 30;  // large mounts steer; the neighbours' push rule
constexpr u32 kFrameContextGameMode0 = 1u << 31;  // no falls; items take their alternate actions; idle blends run

constexpr u32 kFrameContextsLanding = kFrameContextLandingA | kFrameContextLandingB;
// Set while a gauge-2 run freezes the other characters.
constexpr u32 kFrameContextsGauge2Frozen =
    kFrameContextEventA | kFrameContextEventB | kFrameContextPlayerHoldsBattleTimer | kFrameContextFrozen16 |
    kFrameContextDuel;
