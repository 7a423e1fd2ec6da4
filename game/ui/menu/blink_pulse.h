#pragma once
// The clock behind every blinking, glowing or pulsing element: a smooth
// rise and fall from 0 to 0.5 and back over a period (0.8 s). One shared
// instance is stepped once a frame by the UI system's update; screens start
// it (running 1, phase 0) and stop it (running 0), and a stopped pulse runs
// to the end of its period before it rests at 0. The prompt box steps a
// pulse of its own.
#include "platform/types.h"

struct CBlinkPulse {
  u32 running = 0;
  f32 phaseTime = 0.0f;   // seconds into the period
  f32 pulseValue = 0.0f;  // 0 to 0.5
  f32 period = 0.8f;

  // factor: the frame's step time x 60.
  void Update(f32 factor);
  void Start() {
    running = 1;
    phaseTime = 0.0f;
  }
  void Stop() { running = 0; }
  // phaseTime / period, 0 to 1.
  f32 GetPhase() const { return period > 0.0f ? phaseTime / period : 0.0f; }
};

// The names other subsystems use for it.
using CUiBlinkPulse = CBlinkPulse;
using CMenuPulse = CBlinkPulse;
using UiPulseTimer = CBlinkPulse;
using MenuHighlightPulse = CBlinkPulse;

extern CBlinkPulse g_BlinkPulse;
