/*
 * Runs one scene's blur on a clock and turns the clock into shader values. The start and hold
 * calls only choose a state and its duration; Update advances the time, ends a fade that has run
 * out, and derives blur scale and saturation from one fade weight. What has to reach the scene
 * view is returned to the caller, not written here.
 */
#include "game/effect/gokui_blur_state.h"

#include "game/effect/post_effect_services.h"

namespace {

constexpr f32 kFadeSeconds = 0.5f;
constexpr f32 kMaxBlurScale = 8.0f;
constexpr f32 kSaturationDrop = 0.7f;

}  // namespace

void GokuiBlurState::Init(u32 sceneIndex, u32 renderWidth, u32 renderHeight) {
  scene = sceneIndex;
  centre[0] = centre[1] = 0.5f;
  inverseWidth = 1.0f / static_cast<f32>(renderWidth);
  inverseHeight = 1.0f / static_cast<f32>(renderHeight);
  centreRatio = 120.0f / static_cast<f32>(renderHeight);
}

void GokuiBlurState::Reset() {
  state = kOff;
  time = 1.0f;
  duration = 1.0f;
  saturation = 1.0f;
}

void GokuiBlurState::StartFadeIn() {
  if (state != kOff) return;
  state = kFadeIn;
  time = 0.0f;
  duration = kFadeSeconds;
}

void GokuiBlurState::Hold() {
  state = kHold;
  duration = 1.0f;
}

void GokuiBlurState::HoldWithoutBlur() {
  state = kHoldWithoutBlur;
  duration = 1.0f;
}

void GokuiBlurState::StartFadeOut() {
  state = kFadeOut;
  duration = kFadeSeconds;
}

GokuiBlurState::S_UPDATE GokuiBlurState::Update(f32 step, u32 sceneFlags, u32 renderHeight) {
  S_UPDATE out{};
  saturation = 1.0f;
  if (state == kOff) return out;
  time += step;
  if (time > duration) {
    if (state == kFadeIn) {
      state = kHold;
      time = 0.0f;
      duration = 3.0f;
    } else if (state == kFadeOut) {
      state = kOff;
      time = 0.0f;
      duration = 1.0f;
      limbDarkening = 0.0f;
    }
  }
  // Both holds keep weight 1. A fade-in 0.125 s old has 0.125 / 0.5 = 0.25, so blur scale 2 and
  // saturation 0.825. A fade-out that ended just above is already kOff and gets 0.
  f32 weight = 1.0f;
  if (state == kOff)
    weight = 0.0f;
  else if (state == kFadeIn)
    weight = time / duration;
  else if (state == kFadeOut)
    weight = 1.0f - time / duration;
  blurScale = state == kHoldWithoutBlur ? 0.0f : kMaxBlurScale * weight;
  const f32 height = static_cast<f32>(renderHeight);
  centreRatio = 120.0f / height;
  if (sceneFlags & kSceneFlagGokuiAperture) {
    blurScale = 0.0f;
    centreRatio = 180.0f / height;
    flagLatch = 1;
    out.writeAperture = true;
    out.apertureValue = aperture;
  } else if (flagLatch == 1) {
    // Clearing the latch makes the aperture of 0 go out once, not every frame.
    flagLatch = 0;
    out.requestTechnique4 = true;
    out.writeAperture = true;
    out.apertureValue = 0.0f;
  }
  limbDarkening = 0.0f;
  saturation = 1.0f - kSaturationDrop * weight;
  out.requestTechnique4 = true;
  return out;
}
