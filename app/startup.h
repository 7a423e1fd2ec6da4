#pragma once
// The program's road: window, engine start, game initialisation, the game
// loop, game termination, engine stop; what each failure releases; and the
// process's exit status.
#include "platform/window.h"

class CFlowStateManager;

// Exit statuses of the process.
enum eEXIT_STATUS : int {
  eEXIT_OK = 0,                // the user quit (or another instance runs)
  eEXIT_STARTUP_FAILED = 1,    // window, engine start or game initialisation failed
  eEXIT_GAME_FAILED = 2,       // the game ended without the user quitting (a failed state)
  eEXIT_NO_SOUND_DEVICE = 3,
  eEXIT_NO_GAME_DATA = 4,
};

// The whole program after the data check; returns the exit status.
int WinMain(plat::HINSTANCE instance);

// Blocks, platform library, system object, heaps, graphics, sound device.
// Stops at the first failure (see GetStartupFailure); ShutdownEngine
// releases what was made.
[[nodiscard]] bool StartupEngine();
void ShutdownEngine();
[[nodiscard]] bool CreateSoundDevice();

[[nodiscard]] bool InitGame(CFlowStateManager* game);
[[nodiscard]] bool InitGameSubsystems(CFlowStateManager* game);
// Safe after a partial or failed InitGame: releases only what was made.
void TerminateGame(CFlowStateManager* game);

// 2 (30 frames a second) when vertical sync is on and the display refreshes
// at 30.000011 Hz or less; else 1 (60). An unknown rate (0) counts as 60 Hz.
u32 ChooseFrameMode(u32 vsyncSetting, f64 refreshHz);

// The step at which the last start-up or initialisation stopped, or null;
// and the reason that step gave ("" when none, or when nothing failed).
const char* GetStartupFailure();
const char* GetStartupFailureReason();
