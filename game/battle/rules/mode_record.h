#pragma once
// Game mode 3's record of a run: the goal exploration's score is the player
// side's kill tally, its target the first event's word 16 (battle parameter
// word 66 without it), and the three medals stand at one third, two thirds
// and the whole target. The best score and the medals won stay in the goal
// row's record of the progress data, which the HUD's mode 3 panel shows.
#include "platform/types.h"

constexpr u32 kModeTargetWord = 66, kModeEventTargetWord = 16;
constexpr u32 kModeMedals = 3;

// The run's target: word 16 of the first event's data, else word 66.
[[nodiscard]] u32 GetModeTarget();
// Medal k is won once the score reaches (k + 1) thirds of the target; a
// target of 0 wins none.
void RateModeRun(u32 score, u32 target, u8 (&medals)[kModeMedals]);
// The end of a goal exploration: in game mode 3, with a result other than
// 2-4 and not given up, the run goes into goal row `row`'s record. Call it
// while the battle's event system still exists. False when nothing was
// recorded.
bool RecordModeRun(i32 row);
