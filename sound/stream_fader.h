#pragma once
// The stream fader: a level moving from a start to a target over a time
// along one of four curves (1 linear, 2 sine, 3 square, 4 S-curve), frozen
// while its owner is paused. The stream player uses it for its fade-in and
// its stop fade.
#include "platform/types.h"

enum E_ORSL_FADE_CURVE : u32 {
  eORSL_FADE_LINEAR = 1,
  eORSL_FADE_SINE = 2,
  eORSL_FADE_SQUARE = 3,
  eORSL_FADE_S_CURVE = 4,
};

struct SOrslFader {
  u32 timeScaleNumerator;    // elapsed time x numerator / denominator (set by the owner)
  u32 timeScaleDenominator;
  u32 curve;
  f32 duration;   // ms; 0 when no fade runs
  u32 startTime;  // ms
  u32 elapsed;    // ms
  f32 from;
  f32 to;
  f32 current;
  u8 restart;     // a fade was begun or thawed: the owner sets startTime = now - elapsed and clears it
  u8 accumulate;  // the time given to each step is a delta, not an absolute time
};

// Begins a fade (a duration of 0 jumps to the target); curves other than 1-4
// become linear.
void OrslFaderStart(SOrslFader* fader, u32 durationMs, f32 from, f32 to, u32 curve);
void OrslFaderSetCurve(SOrslFader* fader, u32 curve);
// The fader's curve at x in 0-1.
f32 OrslFaderCurve(const SOrslFader* fader, f32 x);
// Advances the fade to `timeMs` (or by it, when accumulating); true when the
// level changed. Nothing moves while no fade runs or a restart is pending.
bool OrslFaderStep(SOrslFader* fader, u32 timeMs);
