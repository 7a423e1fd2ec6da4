#pragma once
// The lock-on camera: frames the player's character together with a target,
// keeps the player inside a follow box, turns so the target stays in view,
// zooms with the distance between the two, tilts with their height
// difference, lets the right stick nudge the view a little and can cut to a
// fixed dramatic shot of both. Conventions as the battle camera's
// (game_camera.h): radians, yaw = atan2(x, z), positive pitch looks down,
// 100000.0 "not set".
#include "game/battle/player/game_camera.h"

class CLockOnCamera : public CSceneCameraExt {
 public:
  // Modes 0-2 frame the player and a target, 3 and 4 follow the player
  // only, 5 holds the fixed dramatic shot.
  static constexpr u32 kModeCount = 6;
  static constexpr u32 kModeDramatic = 5;

  static constexpr u8 kFlagYawRequest = 1u << 0;
  static constexpr u8 kFlagStickMoved = 1u << 1;
  static constexpr u8 kFlagTimed = 1u << 2;
  static constexpr u8 kFlagBattleTime = 1u << 3;

  static constexpr f32 kNotSet = CGameCamera::kNotSet;

  // The first twelve fields of the battle camera's parameters.
  struct SParams {
    f32 boxHalfWidth;
    f32 boxHalfHeight;
    f32 boxHalfDepth;
    f32 pitchMin;  // not read by this camera
    f32 pitchMax;  // not read by this camera
    f32 angleStiffness;
    f32 damping;
    f32 horizontalStiffness;
    f32 verticalStiffness;
    f32 unused9;
    f32 shapeStiffness;
    f32 shapeDamping;
  };

  using SShot = CTransitionCamera::SShot;

  CLockOnCamera();

  void Init(const CCharacter* player, f32 aspect);
  void SetPlayer(const CCharacter* player);
  void LoadCharacterPresets(const CCharacter& player);
  // Forgets the target, unless a timed shot runs.
  void ReleaseTarget();
  void ClearTarget();
  // Modes 3-5 always; otherwise the target must be present, shown and
  // driven. A failing target is forgotten.
  bool IsTargetValid();
  void RequestYawTarget();
  void SetYawTarget(f32 yaw, bool immediate);
  // Fields of set other than "not set" replace the current record's.
  void ApplyOverrides(const SCameraAngles& set);

  void StartShot(const SCameraAngles& set, const SShot& shot, u32 mode, bool immediate);
  void Start(const CCharacter* target, const SCameraAngles& set, const SShot& shot, u32 mode, i32 jointSlot,
             bool immediate);
  void StartTimed(const CCharacter* target, const SCameraAngles& set, const SShot& shot, u32 mode, f32 duration,
                  bool battleTime, i32 jointSlot, bool immediate);
  // Modes 3 and 4 on a point the owner chooses instead of a character: the
  // camera follows the player and keeps its eye off the point as it would
  // off a target; no height tilt (a point has no height).
  void StartOnPoint(const orgl::S_FLOAT_VECTOR4& point, const SCameraAngles& set, const SShot& shot, u32 mode,
                    bool immediate);
  void StartTimedOnPoint(const orgl::S_FLOAT_VECTOR4& point, const SCameraAngles& set, const SShot& shot, u32 mode,
                         f32 duration, bool battleTime, bool immediate);
  // A fixed shot of the player and otherPoint from the side; 1 when it
  // started, 0 when no good eye was found (mode and shot kept then).
  [[nodiscard]] u32 StartDramaticShot(const orgl::S_FLOAT_VECTOR4* otherPoint, const SShot& shot, f32 duration,
                                      f32 reach);
  // The eye on the circle through the player and otherPoint that frames both
  // across the view, on the hint's side of them, pushed out by extra (y 0).
  orgl::S_FLOAT_VECTOR4 ComputeCircleEye(const orgl::S_FLOAT_VECTOR4& player, const orgl::S_FLOAT_VECTOR4& other,
                                         const orgl::S_FLOAT_VECTOR4& hint, f32 extra) const;

  // The right stick of the player slot nudges the view.
  void ApplyStick(u32 player, f32 dt);
  // One frame; the owner ends a timed shot once GetElapsed reaches GetDuration.
  void Update(u32 player, f32 dt);

  u32 GetMode() const { return m_mode; }
  u8 GetFlags() const { return m_flags; }
  const CCharacter* GetTarget() const { return m_target; }
  const orgl::S_FLOAT_VECTOR4& GetTrackedPoint() const { return m_trackedPoint; }
  const orgl::S_FLOAT_VECTOR4& GetShotTarget() const { return m_shotTarget; }
  const orgl::S_FLOAT_VECTOR4& GetShotEye() const { return m_shotEye; }
  i32 GetJointSlot() const { return m_jointSlot; }
  f32 GetStickPitchOffset() const { return m_stickPitch; }
  f32 GetStickYawOffset() const { return m_stickYaw; }
  f32 GetHeightPitchBias() const { return m_heightPitchBias; }
  f32 GetZoom() const { return m_zoom; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetDuration() const { return m_duration; }
  const SCameraAngles& GetCurrent() const { return m_current; }
  const SCameraAngles& GetTargetAngles() const { return m_targetAngles; }
  const SCameraAngles& GetPreset(u32 mode) const;
  const SParams& GetActiveParams() const { return m_params; }
  const SParams& GetModeParams(u32 mode) const;

  // Frame steps, public for the owner's tests of each.
  void UpdateFraming(f32 dt);
  void UpdateZoom();
  void TrackTargetPoint(const orgl::S_FLOAT_VECTOR4& halfSizes);
  void UpdateHeightPitch(f32 dt);

 private:
  orgl::S_FLOAT_VECTOR4 ComputeLookPoint(const orgl::S_FLOAT_VECTOR4& halfSizes);
  f32 GetHeightOffset() const;
  f32 NearDistance() const;
  void UpdateDistanceAndYaw(bool immediate);
  f32 GetYawToTargetPoint(const orgl::S_FLOAT_VECTOR4& from) const;
  void SetupEngineCamera();

  u32 m_mode = 0;
  u8 m_flags = 0;
  const CCharacter* m_player = nullptr;
  const CCharacter* m_target = nullptr;
  orgl::S_FLOAT_VECTOR4 m_trackedPoint{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_shotTarget{0.0f, 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 m_shotEye{0.0f, 0.0f, 0.0f, 1.0f};
  // The last good horizontal view direction, for an eye above the target.
  orgl::S_FLOAT_VECTOR4 m_lastDirection{0.0f, 0.0f, 1.0f, 0.0f};
  i32 m_jointSlot = -1;
  f32 m_stickPitch = 0.0f;
  f32 m_stickYaw = 0.0f;
  f32 m_heightPitchBias = 0.0f;
  f32 m_zoom = 1.0f;
  f32 m_elapsed = 0.0f;
  f32 m_duration = 0.0f;
  SCameraAngles m_current;
  SCameraAngles m_targetAngles;
  SCameraAngles m_previousTarget;
  SCameraAngles m_presets[kModeCount];
  SParams m_params;
  SParams m_modeParams[kModeCount];
};
