#pragma once
// The gokui blur of one scene: a radial blur and desaturation that fades
// in over half a second, holds, and fades out, driven by special-move
// requests and advanced once a frame.
#include "platform/types.h"

struct GokuiBlurState {
  enum : u32 { kOff = 0, kFadeIn = 1, kHold = 2, kHoldWithoutBlur = 3, kFadeOut = 4 };

  u32 scene = 0;
  u32 state = kOff;
  f32 time = 0.0f;
  f32 duration = 0.0f;
  f32 centre[2] = {0.5f, 0.5f};
  f32 inverseWidth = 0.0f, inverseHeight = 0.0f;
  f32 blurScale = 0.0f;
  f32 centreRatio = 0.0f;
  f32 saturation = 1.0f;
  f32 limbDarkening = 0.0f;  // replaces LIMB_DARKENING_WEIGHT while the state is not 0
  f32 aperture = 0.4f;       // forced into the scene view while the scene flag asks
  u32 flagLatch = 0;

  // The render size; the other fields keep their values.
  void Init(u32 sceneIndex, u32 renderWidth, u32 renderHeight);
  void Reset();
  // Only from state 0.
  void StartFadeIn();
  void Hold();
  void HoldWithoutBlur();
  // The time is kept: a fade-out asked for late in a hold ends at once.
  void StartFadeOut();

  // What an update asks of its surroundings.
  struct S_UPDATE {
    bool requestTechnique4;
    bool writeAperture;  // write `apertureValue` into the bound scene view
    f32 apertureValue;
  };
  // One frame of `step` seconds; `sceneFlags` is the game resource
  // manager's scene flag word.
  S_UPDATE Update(f32 step, u32 sceneFlags, u32 renderHeight);
};
