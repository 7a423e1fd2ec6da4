#pragma once
// The scene's wind: a unit direction and a power that rests at a base value
// and rises into gusts at random intervals. A gust rises smoothly to a drawn
// peak, holds it and falls back; the pause before the next one is drawn too.
// Grass, trees and stage objects read the power, the output direction and
// the running time (readers at other rates difference the running time).
//
// Every controller of the program draws from one generator state (seeded
// 12345 by the first construction), so each one's gusts depend on the
// others' draws. Controllers run on the thread that updates the scene.
#include "engine/core/maths.h"

namespace orgl {

struct S_WIND_SETTINGS {
  f32 peakMean;
  f32 peakRange;
  f32 riseTime;  // seconds, the unit of the step time
  f32 fallTime;
  f32 holdTime;
  f32 basePower;
  f32 pauseMean;
  f32 pauseRange;
};

class CWindController {
 public:
  enum E_STATE : u32 { eCALM, eRISING, eHOLDING, eFALLING };

  CWindController();

  // Copies the settings; the base power is kept below the lowest peak and
  // not below 0.
  void SetSettings(const S_WIND_SETTINGS& settings);
  // The direction becomes the unit vector of (x, y, z), w 0.
  void SetDirection(const S_FLOAT_VECTOR4& direction);
  // Steps the controller by dt; *gustStarted (when given) is 1 in the step
  // that starts a gust, else 0.
  void Update(f32 dt, u32* gustStarted = nullptr);

  f32 GetPower() const { return m_power; }
  const S_FLOAT_VECTOR4& GetOutputDirection() const { return m_outputDirection; }
  f32 GetRunningTime() const { return m_runningTime; }
  f32 GetLastStep() const { return m_lastStep; }
  E_STATE GetState() const { return m_state; }
  f32 GetPeak() const { return m_peak; }
  f32 GetPauseLength() const { return m_pauseLength; }
  const S_WIND_SETTINGS& GetSettings() const { return m_settings; }

  // The generator all controllers share (x = 69069 x + 1), and one draw
  // around a mean: mean + (0.5 - (x >> 16) / 65535) x range.
  static u32 GetSharedGeneratorState();
  static f32 DrawAround(u32* state, f32 mean, f32 range);

 private:
  f32 PowerFromPhase() const;

  S_WIND_SETTINGS m_settings{};
  f32 m_phase = 0.0f;  // radians
  f32 m_timer = 0.0f;
  f32 m_pauseLength = 0.0f;
  f32 m_peak = 0.0f;
  f32 m_power = 0.0f;
  f32 m_lastStep = 0.0f;
  f32 m_runningTime = 0.0f;
  S_FLOAT_VECTOR4 m_direction{};
  S_FLOAT_VECTOR4 m_outputDirection{};
  E_STATE m_state = eCALM;
};

// What the scene view gives its controller before every step.
inline constexpr S_WIND_SETTINGS kSceneWindSettings = {2.0f, 0.5f, 3.0f, 3.0f, 8.0f, 0.3f, 7.0f, 5.0f};
inline constexpr S_FLOAT_VECTOR4 kSceneWindDirection = {0.0f, 0.0f, 1.0f, 0.0f};

}  // namespace orgl
