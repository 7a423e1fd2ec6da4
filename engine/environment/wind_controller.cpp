/*
 * Runs the gust cycle as a four-state machine that Update advances by one step: calm, rising,
 * holding, falling and calm again. One phase angle drives both slopes, 0 to pi for the rise and pi
 * to 2 pi for the fall, and PowerFromPhase turns it into a power. Peaks and pauses come from a
 * file-wide generator, so the order in which controllers are stepped decides who gets which draw.
 */
#include "engine/environment/wind_controller.h"

#include <algorithm>
#include <cmath>

namespace orgl {

namespace {

u32 g_windRandom = 0;
// Keeps later constructions from restarting the sequence while other controllers are drawing from
// it.
bool g_windRandomSeeded = false;

// A zero step leaves the phase alone, also with a zero rise or fall time
// (0 / 0 would make it NaN for good).
f32 PhaseStep(f32 dt, f32 time) { return dt == 0.0f ? 0.0f : dt * trig::kPi / time; }

}  // namespace

u32 CWindController::GetSharedGeneratorState() { return g_windRandom; }

f32 CWindController::DrawAround(u32* state, f32 mean, f32 range) {
  *state = *state * 69069u + 1u;
  // The upper 16 bits are used because the low bits of such a generator repeat quickly. The unit
  // covers 0 to 1 with both ends included, so a draw lies within mean +- range / 2.
  const f32 unit = f32(*state >> 16) / 65535.0f;
  return mean + (0.5f - unit) * range;
}

CWindController::CWindController() {
  if (!g_windRandomSeeded) {
    g_windRandomSeeded = true;
    g_windRandom = 12345;
  }
}

void CWindController::SetSettings(const S_WIND_SETTINGS& settings) {
  m_settings = settings;
  // With a mean of 2 and a range of 0.5 this is 1.75; a base above it would turn a low gust into a
  // dip.
  const f32 lowestPeak = settings.peakMean - settings.peakRange * 0.5f;
  if (m_settings.basePower >= lowestPeak)
    m_settings.basePower = lowestPeak;
  else if (m_settings.basePower <= 0.0f)
    m_settings.basePower = 0.0f;
}

void CWindController::SetDirection(const S_FLOAT_VECTOR4& direction) {
  const f32 length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // Needs a vector of non-zero length, as it divides by it.
  m_direction = {direction.x / length, direction.y / length, direction.z / length, 0.0f};
}

f32 CWindController::PowerFromPhase() const {
  const f32 base = m_settings.basePower;
  // Phase 0 gives the base, pi the peak and 2 pi the base again, with flat ends; at pi / 2 a base
  // of 0.3 and a peak of 2 give 1.15.
  return base + (m_peak - base) * (1.0f + std::sin(m_phase - trig::kHalfPi)) * 0.5f;
}

void CWindController::Update(f32 dt, u32* gustStarted) {
  m_runningTime += dt;
  m_lastStep = dt;
  if (gustStarted) *gustStarted = 0;
  const f32 half = m_settings.peakRange * 0.5f;
  // Repeated in each step so that new settings also move a peak already drawn. std::clamp needs
  // ordered bounds, so the range must not be negative.
  m_peak = std::clamp(m_peak, m_settings.peakMean - half, m_settings.peakMean + half);
  switch (m_state) {
    case eCALM:
      m_power = m_settings.basePower;
      m_timer += dt;
      if (m_timer > m_pauseLength) {
        m_peak = DrawAround(&g_windRandom, m_settings.peakMean, m_settings.peakRange);
        m_phase = 0.0f;
        m_state = eRISING;
        if (gustStarted) *gustStarted = 1;
      }
      break;
    case eRISING:
      m_phase += PhaseStep(dt, m_settings.riseTime);
      if (m_phase > trig::kPi) {
        // The overshoot is dropped so that the fall starts exactly at the peak.
        m_phase = trig::kPi;
        m_timer = 0.0f;
        m_state = eHOLDING;
      }
      m_power = PowerFromPhase();
      break;
    case eHOLDING:
      m_timer += dt;
      if (m_timer > m_settings.holdTime) {
        m_timer = 0.0f;
        m_state = eFALLING;
      }
      m_power = m_peak;
      break;
    case eFALLING:
      m_phase += PhaseStep(dt, m_settings.fallTime);
      if (m_phase > 2.0f * trig::kPi) {
        m_pauseLength = DrawAround(&g_windRandom, m_settings.pauseMean, m_settings.pauseRange);
        // Reset before the power is computed below, so this step already reports the base.
        m_phase = 0.0f;
        m_timer = 0.0f;
        m_state = eCALM;
      }
      m_power = PowerFromPhase();
      break;
  }
  // A range above twice the mean allows negative peaks; the reported power still stops at 0.
  m_power = std::max(m_power, 0.0f);
  m_outputDirection = m_direction;
}

}  // namespace orgl
