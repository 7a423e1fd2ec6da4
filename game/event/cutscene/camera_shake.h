#pragma once
// Six-channel camera shake (pan right, pan up, yaw, pitch, field of view,
// roll) chosen from 17 presets. Each channel jumps to a random target once a
// step, eases towards it and loses amplitude on every Update until it falls
// silent. Main thread only; draws from the shared random generator.
#include "platform/types.h"

namespace orgl {
class CCamera;
}

class CCameraShake {
 public:
  static constexpr u32 kChannels = 6;
  static constexpr u32 kPresets = 17;
  enum EChannel : u32 { ePAN_RIGHT, ePAN_UP, eYAW, ePITCH, eFOV, eROLL };

  // The 84-byte preset record: amplitudes (upper, lower), decay and step
  // duration per channel group, then the sign mode.
  struct Preset {
    f32 panRightUpper, panRightLower, panUpUpper, panUpLower, panDecay, panDuration;
    f32 yawUpper, yawLower, pitchUpper, pitchLower, turnDecay, turnDuration;
    f32 fovUpper, fovLower, fovDecay, fovDuration;
    f32 rollUpper, rollLower, rollDecay, rollDuration;
    u32 mode;  // 0 random sign, 1 alternating sign
  };
  static_assert(sizeof(Preset) == 84);

  struct Channel {
    f32 current = 0.0f;
    f32 target = 0.0f;
    f32 elapsed = 0.0f;
    f32 lower = 0.0f;
    f32 upper = 0.0f;
    f32 decay = 1.0f;
    f32 duration = 0.0f;  // 0: silent
    u32 sameSign = 0;
  };

  static const Preset kPresetTable[kPresets];

  // Silent and disabled.
  CCameraShake() = default;

  // Loads preset n and restarts every channel from rest; leaves the enabled
  // word alone.
  void SetPreset(u32 n);
  bool Enable() { return m_enabled = 1, true; }
  void Disable() { m_enabled = 0; }
  bool IsEnabled() const { return m_enabled != 0; }

  void Update(f32 step);
  // Adds the current offsets to the camera (pan, turn, field of view, roll).
  void Apply(orgl::CCamera& camera) const;

  const Channel& GetChannel(u32 k) const { return m_channels[k]; }
  u32 GetMode() const { return m_preset.mode; }

 private:
  void NewStep(Channel& c) const;

  Preset m_preset{};
  Channel m_channels[kChannels]{};
  u32 m_enabled = 0;
};
