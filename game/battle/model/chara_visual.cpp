/*
 * Animates the colour of each model part, a brightness pulse per part and a tint for the whole
 * model, and writes the results into the model set. Bit masks hold each part's fade and pulse
 * state, bit i for part i. The start and end calls only set that state; UpdateColourFades and
 * UpdatePulse have to run with the frame's step to move it on. A fading part's override in the
 * model set points at this object's colour array, so it must be cleared before the visual goes
 * away.
 */
#include "game/battle/model/chara_visual.h"

#include <algorithm>
#include <cassert>

#include "game/battle/battle_param_tables.h"
#include "game/data/resources/game_resource_manager.h"

using orgl::S_FLOAT_VECTOR4;

namespace {

constexpr S_FLOAT_VECTOR4 kVisualWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr f32 kEndFadeSeconds = 0.5f;
constexpr f32 kPulseFloor = 0.2f, kPulseSpan = 0.8f;

}  // namespace

CCharaVisual::CCharaVisual() {
  for (u32 i = 0; i < kParts; ++i) {
    colour[i] = kVisualWhite;
    startColour[i] = targetColour[i] = {0.0f, 0.0f, 0.0f, 0.0f};
    pulseFactor[i] = 1.0f;
  }
}

void CCharaVisual::ResetPart(u32 i) {
  const u32 bit = 1u << i;
  colour[i] = kVisualWhite;
  fadeDuration[i] = fadeElapsed[i] = 0.0f;
  fadeMask &= ~bit;
  loopMask &= ~bit;
  endClearMask &= ~bit;
  if (modelSet) modelSet->partOverrides[i] = nullptr;
}

void CCharaVisual::ResetPartColours() {
  for (u32 i = 0; i < kParts; ++i) ResetPart(i);
}

// Replaces a running fade of the part. The override is set here and stays after the fade has
// reached its target, until ResetPart clears it.
void CCharaVisual::StartPartColourFade(u32 i, const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to, f32 duration,
                                       bool loop) {
  assert(i < kParts);
  const u32 bit = 1u << i;
  fadeDuration[i] = duration;
  fadeElapsed[i] = 0.0f;
  fadeMask |= bit;
  loopMask = loop ? loopMask | bit : loopMask & ~bit;
  endClearMask &= ~bit;
  startColour[i] = from;
  targetColour[i] = to;
  if (modelSet) modelSet->partOverrides[i] = &colour[i];
}

void CCharaVisual::StartColourFadeAll(const S_FLOAT_VECTOR4& from, const S_FLOAT_VECTOR4& to, f32 duration,
                                      bool loop) {
  for (u32 i = 0; i < kParts; ++i)
    if (HasPart(i)) StartPartColourFade(i, from, to, duration, loop);
}

void CCharaVisual::EndPartColourFade(u32 i, bool immediate, const S_FLOAT_VECTOR4& neutral) {
  if (!HasPart(i)) return;
  if (immediate) {
    ResetPart(i);
  } else if (fadeMask & (1u << i)) {
    StartPartColourFade(i, colour[i], neutral, kEndFadeSeconds, false);
    // Set after the call above, which clears this bit for every new fade. UpdateColourFades then
    // resets the part once the fade is over.
    endClearMask |= 1u << i;
  }
}

void CCharaVisual::EndColourFadeAll(bool immediate, const S_FLOAT_VECTOR4& neutral) {
  for (u32 i = 0; i < kParts; ++i) EndPartColourFade(i, immediate, neutral);
}

bool CCharaVisual::UpdateColourFades(f32 step) {
  bool any = false;
  for (u32 i = 0; i < kParts; ++i) {
    const u32 bit = 1u << i;
    if (!HasPart(i) || !(fadeMask & bit)) continue;
    any = true;
    // The colour is taken before time advances: a fade of 0.5 with steps of 0.2 shows t = 0, 0.4,
    // 0.8 and then 1. A duration of zero goes straight to the target.
    const f32 t = fadeDuration[i] > 0.0f ? fadeElapsed[i] / fadeDuration[i] : 1.0f;
    const S_FLOAT_VECTOR4& a = startColour[i];
    const S_FLOAT_VECTOR4& b = targetColour[i];
    colour[i] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    if (fadeElapsed[i] < fadeDuration[i]) {
      fadeElapsed[i] = std::min(fadeElapsed[i] + step, fadeDuration[i]);
    } else if (loopMask & bit) {
      // A loop runs back and forth by trading its ends, so both stored colours change places at
      // each turn.
      std::swap(startColour[i], targetColour[i]);
      fadeElapsed[i] = 0.0f;
    } else {
      fadeElapsed[i] = fadeDuration[i];
      colour[i] = targetColour[i];
      if (endClearMask & bit) ResetPart(i);
    }
  }
  return any;
}

void CCharaVisual::StartPulse(u8 displayMode, f32 baseFactor, f32 halfPeriod) {
  for (u32 i = 0; i < kParts; ++i) {
    if (!HasPart(i)) continue;
    const u32 bit = 1u << i;
    if (halfPeriod <= 0.0f) {
      pulseEnabled &= ~bit;
      pulseActive &= ~bit;
      pulseRising |= bit;
      pulseHalfPeriod[i] = pulsePhase[i] = 0.0f;
    } else {
      // A pulse already running keeps its phase and direction and only takes the new half period,
      // so it does not jump back to its start.
      if (!(pulseActive & bit)) {
        pulseEnabled |= bit;
        pulseRising |= bit;
        pulsePhase[i] = 0.0f;
      }
      pulseHalfPeriod[i] = halfPeriod;
      pulseActive |= bit;
    }
    pulseFactor[i] = baseFactor;
    modelSet->partDisplayModes[i] = displayMode;
    if (modelSet->partPulseWords[i] == 0) modelSet->partPulseWords[i] = 1;
  }
  pulseClock = 0.0f;
}

void CCharaVisual::StopPulse(u32 i) {
  if (!HasPart(i)) return;
  modelSet->partDisplayModes[i] = 0;
  // Only the value 1 that StartPulse puts into an empty word is taken back; any other value stays
  // as it is.
  if (modelSet->partPulseWords[i] == 1) modelSet->partPulseWords[i] = 0;
  pulseActive &= ~(1u << i);
  pulseFactor[i] = 1.0f;
}

void CCharaVisual::StopPulseAll() {
  for (u32 i = 0; i < kParts; ++i) StopPulse(i);
}

void CCharaVisual::UpdatePulse(f32 step) {
  for (u32 i = 0; i < kParts; ++i) {
    if (!HasPart(i)) continue;
    const u32 bit = 1u << i;
    if (!(pulseEnabled & bit)) {
      pulseActive &= ~bit;
      pulseFactor[i] = 1.0f;
    } else if (pulseActive & bit) {
      const f32 half = pulseHalfPeriod[i];
      if (pulseRising & bit) {
        pulsePhase[i] += step;
        if (pulsePhase[i] >= half) {
          pulsePhase[i] = half;
          pulseRising &= ~bit;
        }
      } else {
        pulsePhase[i] -= step;
        if (pulsePhase[i] <= 0.0f) {
          pulsePhase[i] = 0.0f;
          pulseRising |= bit;
        }
      }
      // The factor runs from 0.2 at phase 0 to 1.0 at the half period; midway it is 0.6. An active
      // pulse has a half period above zero, so the division holds.
      pulseFactor[i] = pulsePhase[i] * kPulseSpan / half + kPulseFloor;
    }
    modelSet->partPulseFactors[i] = pulseFactor[i];
  }
  pulseClock += step;
}

void CCharaVisual::ApplyTint() {
  if (!modelSet) return;
  if (tintIntensity > 0.0f) {
    const f32 k = tintIntensity;
    modelSet->tint = {tintColour.x * k, tintColour.y * k, tintColour.z * k, tintColour.w * k};
  } else {
    modelSet->tint = {0.0f, 0.0f, 0.0f, 0.0f};
  }
}

bool CCharaVisual::GetVisualJointPosition(S_FLOAT_VECTOR4* out, u32 joint) const {
  return modelSet && modelSet->GetJointPosition(out, joint);
}

bool CCharaVisual::GetPreviousJointPosition(S_FLOAT_VECTOR4* out, u32 joint) const {
  if (!modelSet || !modelSet->poseView.previousJointMatrices) return false;
  const orgl::S_FLOAT_MATRIX44& m = modelSet->poseView.previousJointMatrices[joint];
  *out = {m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
  return true;
}
