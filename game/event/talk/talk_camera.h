#pragma once
// The talk scene's camera: seven timed channels carrying eye, target, field
// of view, roll, the extra scalar, near and far from a start to an end
// value; an orbit of the eye about the target; a dolly, a pan and a
// field-of-view change by a total over a time; and a preset placement on a
// subject character that glides there or cuts.
//
// Times are seconds, angles in tables and Start calls degrees. Main thread only.
#include <array>
#include <span>

#include "engine/core/maths.h"
#include "game/render/camera_common.h"

// One preset record (48 bytes): eye, target, field of view and roll in
// degrees, two words the camera does not read.
struct STalkCameraRecord {
  orgl::S_FLOAT_VECTOR4 eye;
  orgl::S_FLOAT_VECTOR4 target;
  f32 fieldOfView;
  f32 roll;
  f32 unread[2];
};
static_assert(sizeof(STalkCameraRecord) == 48);

inline constexpr u32 kTalkCameraPresetSets = 6;
inline constexpr u32 kTalkCameraPresetsPerSet = 14;
using TalkCameraTable = std::array<STalkCameraRecord, kTalkCameraPresetSets * kTalkCameraPresetsPerSet>;

// Indexed by preset set x 14 + preset. The follow offsets are in the
// subject's frame (+z its facing); presets 12 and 13 are all zero.
extern const TalkCameraTable TalkCameraFollowOffsets;
// World placements; the talk-script camera commands read their positions,
// ApplyPreset only field of view and roll.
extern const TalkCameraTable TalkCameraPresets;

// Heading of b minus heading of a on the ground plane (heading = atan2(x, z),
// 0 for a direction without a ground-plane part), wrapped to [-pi, pi]
// when asked.
f32 AngleBetweenXZ(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, bool wrap);

class CTalkCamera : public CSceneCameraExt {
 public:
  enum EChannel : u32 { eEYE, eTARGET, eFIELD_OF_VIEW, eROLL, eEXTRA, eNEAR, eFAR, eCHANNEL_COUNT };
  enum ECurve : u32 { eIDLE, eJUMP, eEASE_OUT, eDOUBLE_EASE_OUT, eEASE_IN_OUT, eSPLINE };
  enum EOrbit : u32 { eORBIT_OFF, eYAW_POSITIVE, eYAW_NEGATIVE, ePITCH_NEGATIVE, ePITCH_POSITIVE };
  enum EDolly : u32 { eDOLLY_OFF, eDOLLY_FORWARD, eDOLLY_REVERSED };
  // A preset that chooses 6 or 7 by the subject's side of the stage.
  static constexpr i32 kPresetBySide = -1;
  static constexpr u32 kMaxTestedActors = 10;
  static constexpr f32 kDefaultOrbitAngle = 3.0f;

  // 96 bytes; scalar channels carry their value in x.
  struct SChannel {
    u32 mode = eIDLE;
    orgl::S_FLOAT_VECTOR4 start{};
    orgl::S_FLOAT_VECTOR4 end{};
    orgl::S_FLOAT_VECTOR4 controlA{};  // the spline's first point
    orgl::S_FLOAT_VECTOR4 controlB{};  // and its last
    f32 duration = 0.0f;
    f32 remaining = 0.0f;
  };
  static_assert(sizeof(SChannel) == 96);

  struct SOrbit {
    u32 mode = eORBIT_OFF;
    f32 remaining = 0.0f;
    f32 duration = 0.0f;
    f32 angle = kDefaultOrbitAngle;
  };
  // The dolly's and the field-of-view change's state (the change is
  // reversed for mode 1, forward for any other non-zero mode).
  struct SMove {
    u32 mode = 0;
    f32 remaining = 0.0f;
    f32 duration = 0.0f;
    f32 amount = 0.0f;
  };
  struct SPan {
    f32 remaining = 0.0f;
    f32 duration = 0.0f;
    f32 right = 0.0f;
    f32 up = 0.0f;
  };

  CTalkCamera() = default;

  // Stops everything but the pan, enables presets, forgets the last preset; 1.
  i32 Reset();
  // Reset with presets disabled.
  void Clear();
  // Idles the seven channels and stops orbit, dolly, pan and field-of-view
  // change; channels-active keeps its value.
  void StopAnimations();
  // Channel `index` takes the record, starting from the camera's current
  // value. The caller sets channels-active.
  void StartChannel(const SChannel& record, u32 index);
  // All seven records as given, each with its whole duration left.
  void StartChannels(const SChannel (&records)[eCHANNEL_COUNT]);
  void StartPan(f32 time, f32 right, f32 up);
  // Mode 1 or 2 the yaw, 3 or 4 the pitch; other modes stop both. Angle 0 is 3.
  void StartOrbit(i32 mode, f32 time, f32 angle);
  void StartDolly(u32 mode, f32 time, f32 distance);
  void StartFovChange(u32 mode, f32 time, f32 angle);
  // Places the camera on a subject by the follow offsets of `preset` (or
  // the side choice), gliding there or cutting. `actors` are the positions
  // of the cast's active actors (the first ten are tested). A preset set or
  // an index past the tables, and presets 12 and 13, do nothing.
  void ApplyPreset(const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& facing,
                   std::span<const orgl::S_FLOAT_VECTOR4> actors, f32 pullBack, i32 preset);
  // Once a frame.
  void Update(f32 step);

  void SetPresetSet(u32 set) { m_extension = set; }
  u32 GetPresetSet() const { return m_extension; }
  void SetChannelsActive(bool on) { m_channelsActive = on ? 1 : 0; }
  bool AreChannelsActive() const { return m_channelsActive != 0; }
  // Set by a preset cut; cleared by the next Update.
  bool WasCut() const { return m_cut != 0; }
  bool ArePresetsEnabled() const { return m_presetsEnabled != 0; }
  i32 GetLastPreset() const { return m_lastPreset; }
  const SChannel& GetChannel(u32 index) const;
  const SOrbit& GetYaw() const { return m_yaw; }
  const SOrbit& GetPitch() const { return m_pitch; }
  const SMove& GetDolly() const { return m_dolly; }
  const SMove& GetFovChange() const { return m_fov; }
  const SPan& GetPan() const { return m_pan; }

 private:
  void StopTimedAnimations();
  void StepOrbit(f32 step);
  void StepChannels(f32 step);
  orgl::S_FLOAT_VECTOR4 CurrentValue(u32 channel) const;
  void StoreValue(u32 channel, const orgl::S_FLOAT_VECTOR4& value);
  bool IsLineBlocked(const orgl::S_FLOAT_VECTOR4& newEye, std::span<const orgl::S_FLOAT_VECTOR4> actors) const;

  SChannel m_channels[eCHANNEL_COUNT];
  u32 m_channelsActive = 0;
  u32 m_cut = 0;
  u32 m_presetsEnabled = 0;
  i32 m_lastPreset = -1;
  SOrbit m_yaw;
  SOrbit m_pitch;
  SMove m_dolly;
  SPan m_pan;
  SMove m_fov;
};
