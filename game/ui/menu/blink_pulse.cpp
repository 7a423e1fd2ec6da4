#include "game/ui/menu/blink_pulse.h"

#include <cmath>

CBlinkPulse g_BlinkPulse;

namespace {
// Accumulated float steps fall a hair short of the period (48 steps of 1/60
// give 0.7999999): within this the period counts as reached.
constexpr f32 kPeriodSlack = 1.1920929e-5f;
}  // namespace

void CBlinkPulse::Update(f32 factor) {
  if (!running && phaseTime <= 0.0f) {
    pulseValue = 0.0f;
    return;
  }
  phaseTime += factor * 0.016666668f;
  if (phaseTime >= period - kPeriodSlack) phaseTime = 0.0f;
  const f32 half = period * 0.5f;
  if (!(half > 0.0f)) {
    pulseValue = 0.0f;
    return;
  }
  const f32 ramp = phaseTime < half ? phaseTime / half : (period - phaseTime) / half;
  pulseValue = std::sin(ramp * 90.0f * 0.017453292f) * 0.5f;
}
