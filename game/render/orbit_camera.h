#pragma once
// The war map's camera: looks at a target point on the map from a point on a
// sphere around it, told by yaw, pitch and distance, and glides to a new
// target, distance and angle over a given time. The map renderer owns it and
// steps it once a frame; the pads pan and turn it while its stick-control
// word is set.
//
// Angles in radians; yaw = atan2(x, z) of the target-to-eye direction
// (0 puts the eye on the +z side); a negative pitch looks down here, limited
// to -80 to -10 degrees. Times are seconds.
#include "game/render/camera_common.h"

// Pad 0's sticks (left x, left y, right x, right y; -1 to 1, y up, no dead
// zone) for the war map. The composition root sets it; null reads centred
// sticks.
using MapPadReader = orgl::S_FLOAT_VECTOR4 (*)();
void SetMapPadReader(MapPadReader reader);
orgl::S_FLOAT_VECTOR4 ReadMapPad();

class COrbitCamera : public CSceneCameraExt {
 public:
  static constexpr f32 kPitchMin = -1.3962634f;  // -80 degrees
  static constexpr f32 kPitchMax = -0.17453292f;  // -10 degrees
  static constexpr f32 kPitchRange = 1.2217305f;
  static constexpr f32 kFocusDistance = 246.42879f;
  static constexpr f32 kFocusPitch = -0.5235988f;  // -30 degrees
  static constexpr f32 kFieldOfView = 0.6108653f;  // 35 degrees
  // The panned target stays on the map.
  static constexpr f32 kPanMinX = 0.0f, kPanMaxX = 3800.0f;
  static constexpr f32 kPanMinZ = 200.0f, kPanMaxZ = 1900.0f;

  COrbitCamera();

  void Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ,
             f32 fieldOfView, f32 roll, f32 aspect);

  // 1 at -80 degrees, 0 at -10.
  f32 GetPitchFactor() const;
  f32 GetDistance() const;
  // A target move runs; an angle move alone does not count.
  bool IsMoving() const { return m_moveDuration > 0.0f; }

  // Stores the angles (yaw wrapped once, pitch limited) and places the eye at
  // once; unless the distance is kept, steeper views sit farther away. A
  // non-finite angle keeps the stored one.
  void SetAngles(f32 yaw, f32 pitch);
  void SetDistance(f32 distance);
  // distance 0 or less keeps the current one; moveTime 0 or less jumps.
  void SetOrbitTarget(const orgl::S_FLOAT_VECTOR4& target, f32 distance, f32 moveTime);
  // The yaw is interpolated on its stored values, not the short way round.
  void StartAngleMove(f32 yaw, f32 pitch, f32 moveTime);
  void StartOrbit(const orgl::S_FLOAT_VECTOR4& target, f32 distance, f32 yaw, f32 pitch, f32 moveTime);
  void OrbitTo(const orgl::S_FLOAT_VECTOR4& target, f32 moveTime);
  // The whole map; sets the keep-distance word, which the owner clears once
  // the move has ended.
  void StartOverview(f32 moveTime);
  // The war map's starting view at the first place of the place table.
  void ResetToMapDefault();

  // Runs the moves and the stick control; the owner rebuilds the view.
  void Update(f32 dt);
  using CSceneCamera::Update;
  void UpdateStickControl(f32 dt);

  f32 GetYaw() const { return m_yaw; }
  f32 GetPitch() const { return m_pitch; }
  bool IsAngleMoving() const { return m_angleDuration > 0.0f; }

  // Non-zero: distance kept, target moves linear, sticks ignored.
  u32& KeepDistance() { return m_extension; }
  // Non-zero: the pads pan and turn the camera in Update.
  u32 m_stickControl = 0;

 private:
  // Unit target-to-eye direction; (0, 0, 1) when the eye sits on the target.
  orgl::S_FLOAT_VECTOR4 EyeDirection() const;
  void PlaceEye(const orgl::S_FLOAT_VECTOR4& direction, f32 distance);

  f32 m_yaw = 0.0f;
  f32 m_pitch = kFocusPitch;
  orgl::S_FLOAT_VECTOR4 m_fromTarget{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_toTarget{0.0f, 0.0f, 0.0f, 1.0f};
  f32 m_fromDistance = 0.0f;
  f32 m_toDistance = 0.0f;
  f32 m_moveDuration = 0.0f;
  f32 m_moveElapsed = 0.0f;
  f32 m_fromYaw = 0.0f;
  f32 m_toYaw = 0.0f;
  f32 m_fromPitch = 0.0f;
  f32 m_toPitch = 0.0f;
  f32 m_angleDuration = 0.0f;
  f32 m_angleElapsed = 0.0f;
};
