#pragma once
// What a character shows of itself beside effects and sounds: its model set
// and the per-part colour fades, brightness pulses and whole-model tint it
// drives there. Every character embeds two: the body and the afterimage.
#include "game/battle/model/chara_model_set.h"

// The support-joint rig entry of a model: -1 for none.
i32 SelectSupportJointRigIndex(u32 modelId, u32 modelParamFlags, u32 gameMode);

class CCharaVisual {
 public:
  static constexpr u32 kParts = CCharaModelSet::kMaxParts;

  // Every part back to white; start and target colours are kept.
  void ResetPartColours();
  void StartPartColourFade(u32 part, const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to,
                           f32 duration, bool loop);
  void StartColourFadeAll(const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 duration,
                          bool loop);
  // Immediate: back to white at once. Otherwise each fading part fades to
  // `neutral` over 0.5 and then lets go of its colour.
  void EndColourFadeAll(bool immediate, const orgl::S_FLOAT_VECTOR4& neutral);
  void EndPartColourFade(u32 part, bool immediate, const orgl::S_FLOAT_VECTOR4& neutral);
  // True when any part faded.
  bool UpdateColourFades(f32 step);

  void StartPulse(u8 displayMode, f32 baseFactor, f32 halfPeriod);
  void StopPulse(u32 part);
  void StopPulseAll();
  void UpdatePulse(f32 step);

  void SetTint(f32 intensity, const orgl::S_FLOAT_VECTOR4& colour) {
    tintIntensity = intensity;
    tintColour = colour;
  }
  void ClearTint() { tintIntensity = 0.0f; }
  void ApplyTint();

  // The translation row of a joint of this or the previous frame's
  // matrices; false (out untouched) when there are none.
  bool GetVisualJointPosition(orgl::S_FLOAT_VECTOR4* out, u32 joint) const;
  bool GetPreviousJointPosition(orgl::S_FLOAT_VECTOR4* out, u32 joint) const;
  void SetSpringStep(f32 seconds, u32 count) {
    if (!springEnabled) return;
    springStepSeconds = seconds;
    springStepCount = count;
  }

  CCharaModelSet* modelSet = nullptr;
  i16 modelId = -1;
  i16 textureId = -1;
  bool inUse = false;  // the afterimage holder is showing a copy
  u32 parameterFlags = 0;  // the model-set parameters' flags (0x800: talks)
  u32 commonFlags = 0;     // the common record's flags (0x10000: kept figure)

  orgl::S_FLOAT_VECTOR4 colour[kParts];
  orgl::S_FLOAT_VECTOR4 startColour[kParts];
  orgl::S_FLOAT_VECTOR4 targetColour[kParts];
  f32 fadeDuration[kParts] = {};
  f32 fadeElapsed[kParts] = {};
  u32 fadeMask = 0, loopMask = 0, endClearMask = 0;

  f32 pulseHalfPeriod[kParts] = {};
  f32 pulsePhase[kParts] = {};
  f32 pulseFactor[kParts] = {};
  u32 pulseActive = 0, pulseEnabled = 0, pulseRising = 0;
  f32 pulseClock = 0.0f;

  orgl::S_FLOAT_VECTOR4 tintColour{0.0f, 0.0f, 0.0f, 0.0f};
  f32 tintIntensity = 0.0f;

  u32 springEnabled = 1;
  f32 springStepSeconds = 0.0f;
  u32 springStepCount = 0;

  CCharaVisual();

 private:
  bool HasPart(u32 i) const { return modelSet && i < modelSet->partCount && i < kParts && modelSet->parts[i]; }
  void ResetPart(u32 i);
};
