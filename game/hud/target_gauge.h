#pragma once
// The life gauge of the unit the player last hit, at the top centre of the
// screen: its name and a bar with its life and trailing life, for three
// seconds after each qualifying hit. Counts seconds. Main thread only.
#include "game/hud/hud_services.h"

class CHudTargetGauge {
 public:
  static constexpr f32 kShowSeconds = 3.0f;

  // Starts (or restarts) the gauge when the unit qualifies (IHudUnits::
  // IsGaugeTarget); a unit without a character keeps the previous values.
  void SetTarget(const CAiCommand* command);
  void Update(f32 seconds);
  // Idle again; the identity word stays.
  void Clear();
  void Draw(u32 layer);
  bool IsShown() const { return timer > 0.0f; }

  f32 timer = 0.0f;
  const CAiCommand* target = nullptr;  // not owned
  f32 maxLife = 0.0f;
  f32 life = 0.0f;
  f32 lifeTrail = 0.0f;
  u64 targetSerial = 0;
};
