/*
 * Moves a level from a start to a target over a time in milliseconds. Starting a fade stores its
 * ends and raises the restart flag; steps do nothing until the owner clears it. Each step then
 * turns the elapsed time into a fraction, bends it by the chosen curve and, once the duration is
 * reached, lands on the target and zeroes the duration, which ends the fade.
 */
#include "sound/stream_fader.h"

#include "engine/core/maths.h"

namespace {

u32 KnownCurve(u32 curve) { return curve >= eORSL_FADE_LINEAR && curve <= eORSL_FADE_S_CURVE ? curve : eORSL_FADE_LINEAR; }

}  // namespace

void OrslFaderStart(SOrslFader* fader, u32 durationMs, f32 from, f32 to, u32 curve) {
  fader->from = from;
  fader->to = to;
  fader->current = durationMs != 0 ? from : to;
  fader->curve = KnownCurve(curve);
  fader->elapsed = 0;
  fader->duration = static_cast<f32>(durationMs);
  fader->restart = 1;
}

void OrslFaderSetCurve(SOrslFader* fader, u32 curve) { fader->curve = KnownCurve(curve); }

f32 OrslFaderCurve(const SOrslFader* fader, f32 x) {
  constexpr f32 kPi = orgl::trig::kPi;
  switch (fader->curve) {
    case eORSL_FADE_SINE:
      return FastSin(x * kPi * 0.5f);
    case eORSL_FADE_SQUARE:
      return x * x;
    case eORSL_FADE_S_CURVE:
      return (FastSin((x - 0.5f) * kPi) + 1.0f) * 0.5f;
    default:
      return x;
  }
}

bool OrslFaderStep(SOrslFader* fader, u32 timeMs) {
  if (!(fader->duration > 0.0f) || fader->restart) return false;
  fader->elapsed = fader->accumulate ? fader->elapsed + timeMs : timeMs - fader->startTime;
  const u32 scaled = fader->timeScaleDenominator
                         ? fader->timeScaleNumerator * fader->elapsed / fader->timeScaleDenominator
                         : fader->elapsed;
  const f32 t = static_cast<f32>(scaled);
  const f32 before = fader->current;
  if (t < fader->duration) {
    const f32 x = t / fader->duration;
    // A falling fade runs the rising curve backwards: square from 1 to 0 at x = 0.25 gives 0.75 *
    // 0.75 = 0.5625.
    if (fader->from <= fader->to)
      fader->current = fader->from + OrslFaderCurve(fader, x) * (fader->to - fader->from);
    else
      fader->current = fader->to + OrslFaderCurve(fader, 1.0f - x) * (fader->from - fader->to);
  } else {
    fader->current = fader->to;
    fader->duration = 0.0f;
  }
  return fader->current != before;
}
