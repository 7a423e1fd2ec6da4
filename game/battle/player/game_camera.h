#pragma once
// The battle camera: a third-person camera that follows one character
// inside a small follow box, turns by the right stick, swings behind the
// character while it runs, tilts with the ground ahead, swings sideways when
// a wall hides the character, plays scripted moves and blends from a
// captured shot into the live picture.
//
// Angles are radians; a yaw is atan2(x, z) of a horizontal direction, stored
// wrapped into (-pi, pi]; a positive pitch looks down. Times are seconds.
// In records, kCameraNotSet (100000.0) means "not set".
#include "game/render/camera_common.h"

class CCharacter;
class CStage;

// Where a camera sits relative to its focus.
struct SCameraAngles {
  f32 yaw;
  f32 distance;  // look point to eye
  f32 pitch;
  f32 offsetX;  // the look point moves along the camera's own axes
  f32 offsetY;
  f32 offsetZ;
  f32 roll;
  f32 extra;  // the engine camera's spare value
  f32 fieldOfView;
};
static_assert(sizeof(SCameraAngles) == 36);

struct SCameraFollowParams {
  f32 boxHalfWidth = 32.0f;
  f32 boxHalfHeight = 24.0f;
  f32 boxHalfDepth = 32.0f;
  f32 pitchMin = -0.08726646f;  // -5 degrees
  f32 pitchMax = 0.7853982f;    // 45 degrees
  f32 angleStiffness = 10.0f;
  f32 damping = 0.25f;
  f32 horizontalStiffness = 8.0f;
  f32 verticalStiffness = 5.0f;
  f32 unused9 = 0.25f;
  f32 shapeStiffness = 4.0f;
  f32 unused11 = 0.25f;
  f32 distanceStiffness = 4.0f;
  f32 distanceDamping = 0.25f;
};
static_assert(sizeof(SCameraFollowParams) == 56);

// A scripted camera request; a value is present when value + 1 is below
// 65535.0, so 65535.0 keeps the camera's own value.
struct SCameraRequest {
  enum : u32 {
    kStartYaw,  // relative to the focus's facing
    kStartPitch,
    kStartRoll,
    kStartOffsetX,
    kStartOffsetY,
    kStartOffsetZ,
    kStartFieldOfView,
    kStartDistance,
    kEndYaw,  // relative to the facing unless flag bit 11
    kEndPitch,
    kEndRoll,
    kEndOffsetX,
    kEndOffsetY,
    kEndOffsetZ,
    kEndFieldOfView,
    kEndDistance,  // also the start distance with flag bit 26
    kDuration,
    kValueCount
  };
  static constexpr u32 kSlowParams = 1u << 1;
  static constexpr u32 kFastParams = 1u << 2;  // wins over kSlowParams
  static constexpr u32 kStickLock = 1u << 3;
  static constexpr u32 kRestorePresetAtEnd = 1u << 8;
  static constexpr u32 kNoSmoothReturn = 1u << 9;
  static constexpr u32 kFaceAtEnd = 1u << 10;
  static constexpr u32 kAbsoluteEndYaw = 1u << 11;
  static constexpr u32 kFocusFollowed = 1u << 18;
  static constexpr u32 kEndDistanceAsStart = 1u << 26;
  static constexpr f32 kKeep = 65535.0f;

  u32 flags;
  u32 unused;
  f32 values[kValueCount];
  f32 hold;
  f32 blendOut;
};
static_assert(sizeof(SCameraRequest) == 84);

// Reads a player slot's right stick (x, y; -1 to 1, no dead zone). The
// composition root sets it; null reads a centred stick.
using CameraStickReader = orgl::S_FLOAT_VECTOR2 (*)(u32 playerSlot);
void SetCameraStickReader(CameraStickReader reader);

// Reads the program's frame mode (1 = 60, 2 = 30 frames a second). The
// composition root sets it; null reads 60.
using CameraFrameModeReader = u32 (*)();
void SetCameraFrameModeReader(CameraFrameModeReader reader);
u32 GetCameraFrameMode();

class CGameCamera : public CSceneCameraExt {
 public:
  // Flag word bits.
  static constexpr u32 kFlagVerticalNotInverted = 1u << 0;
  static constexpr u32 kFlagHorizontalNotInverted = 1u << 1;
  static constexpr u32 kFlagStickAllowed = 1u << 2;
  static constexpr u32 kFlagRecenterAllowed = 1u << 3;
  static constexpr u32 kFlagSoftenOnce = 1u << 4;
  static constexpr u32 kFlagRecenter = 1u << 5;
  static constexpr u32 kFlagAutoFollowed = 1u << 6;
  static constexpr u32 kFlagEyeTurned = 1u << 7;
  static constexpr u32 kFlagStickTurned = 1u << 8;
  static constexpr u32 kFlagRigidFollow = 1u << 9;
  static constexpr u32 kFlagPresetAtOnce = 1u << 10;
  static constexpr u32 kFlagPreset4AbsoluteYaw = 1u << 11;
  static constexpr u32 kFlagPreset4KeepPitch = 1u << 12;
  static constexpr u32 kFlagForcePreset = 1u << 13;
  static constexpr u32 kFlagPresetApplied = 1u << 14;
  static constexpr u32 kFlagHoldAutoFollow = 1u << 15;
  static constexpr u32 kFlagOverrideParams = 1u << 16;
  static constexpr u32 kFlagRecenterBoost = 1u << 18;
  static constexpr u32 kFlagNoAutoPitch = 1u << 20;
  static constexpr u32 kFlagNoPitch = 1u << 21;
  static constexpr u32 kFlagHeld = 1u << 22;
  static constexpr u32 kFlagYawJumps = 1u << 23;
  static constexpr u32 kFlagSwung = 1u << 24;

  static constexpr u32 kPresetCount = 5;
  static constexpr u32 kNoSide = 4;       // idle orbit side not chosen
  static constexpr u32 kNoSwingSide = 2;  // obstruction swing side none
  static constexpr f32 kNotSet = kCameraNotSet;

  CGameCamera();

  // Follows the character on preset 0, placed at once behind it (in front
  // of it with halfTurn). Queries go to the stage (may be null).
  void Init(const CCharacter* character, f32 aspect, u32 halfTurn, CStage* stage);
  void LoadDefaultPresets();
  // Places the camera from the current record at once, without smoothing.
  void ComputeEyeOffset();
  // One frame; player is the slot whose options apply. Hides the scene
  // camera's matrix update, which the view runs afterwards.
  void Update(u32 player, f32 dt);

  // The current record; distance and sideways offset with the low-pitch pull.
  f32 GetYaw() const;
  f32 GetDistance() const;
  f32 GetPitch() const { return m_current.pitch; }
  f32 GetOffsetX() const;
  f32 GetOffsetY() const { return m_current.offsetY; }
  f32 GetOffsetZ() const { return m_current.offsetZ; }
  f32 GetRoll() const { return m_current.roll; }
  f32 GetExtraValue() const { return m_current.extra; }
  f32 GetFieldOfView() const { return m_current.fieldOfView; }
  // The engine camera's view direction.
  f32 GetViewYaw() const;
  // The focus character's facing; 0 without a focus.
  f32 GetFocusFacingYaw() const;
  f32 GetPitchBias() const { return 0.0f; }

  void SetYawTargetRaw(f32 yaw, bool immediate);
  void SetPitchTarget(f32 pitch, bool immediate);
  void LoadPresetParams();
  // The preset's distance, offsets, roll and field of view; the angles stay.
  void CopyPresetShape(SCameraAngles* record) const;
  void LoadPresetShape(bool immediate);
  void ResetFollowAnchor();

  // ---- Control --------------------------------------------------------------
  void ApplyStickRotation(u32 player, f32 dt);
  void StartRecenter(bool resetIdle);
  void SetYawTarget(bool immediate, bool halfTurn, bool fromFacing, bool absolute);
  // input 0 = nothing held; direction picks the side of the swing.
  void UpdateIdleOrbit(u32 input, f32 dt, const orgl::S_FLOAT_VECTOR4& direction);
  void ApplyWidePreset();
  void ResetControlState();
  void ResetIdle();
  // The character followed, kept through everything Init would reset.
  void SetCharacter(const CCharacter* character) { m_character = character; }
  const CCharacter* GetCharacter() const { return m_character; }
  void SetSecondaryFocus(const CCharacter* character) { m_secondaryFocus = character; }
  void ClearSecondaryFocus() { m_secondaryFocus = nullptr; }

  // ---- Scripted moves and shot blends -----------------------------------------
  struct SScriptSwitches {
    bool restorePresetAtEnd;
    bool faceCharacterAtEnd;
    bool smoothReturn;
    bool stickLock;
    bool yawRelative;
  };
  // 1 when a move started; 0 for a zero duration.
  [[nodiscard]] u32 StartScriptedMove(const SCameraRequest& request);
  [[nodiscard]] u32 BeginScriptedMove(const SCameraAngles& start, const SCameraAngles& end, f32 duration, f32 hold,
                                      f32 blendOut, const SScriptSwitches& switches, bool anyGiven,
                                      const CCharacter* focus);
  void UpdateScriptedMove(f32 dt);
  void EndScriptedMove();
  void ClearScriptedMove();
  bool IsScriptedMoveActive() const { return m_script.active != 0; }

  void StartShotBlend(const orgl::S_FLOAT_VECTOR4& target, const orgl::S_FLOAT_VECTOR4& eye, f32 fieldOfView, f32 roll,
                      f32 extra, f32 duration);
  void ApplyShotBlend(f32 dt);
  void CancelShotBlend() { m_blend.timeLeft = -1.0f; }

  // Takes over the other camera's picture and decomposes it into all four
  // records; returns out.
  SCameraAngles* CaptureFromCamera(SCameraAngles* out, const CSceneCamera& other);
  void DecomposeShot(SCameraAngles* out);

  // ---- State the owner and the views read --------------------------------------
  u32 GetFlags() const { return m_flags; }
  void SetFlags(u32 bits) { m_flags |= bits; }
  void ClearFlags(u32 bits) { m_flags &= ~bits; }
  u32 GetPresetIndex() const { return m_presetIndex; }
  void SetPresetIndex(u32 index);
  const SCameraAngles& GetPreset(u32 index) const;
  const SCameraFollowParams& GetPresetParams(u32 index) const;
  const SCameraAngles& GetCurrent() const { return m_current; }
  const SCameraAngles& GetTargetAngles() const { return m_target; }
  const SCameraFollowParams& GetActiveParams() const { return m_params; }
  const SCameraFollowParams& GetOverrideParams() const { return m_overrideParams; }
  const orgl::S_FLOAT_VECTOR4& GetSavedTarget() const { return m_savedTarget; }
  const orgl::S_FLOAT_VECTOR4& GetSavedEye() const { return m_savedEye; }
  const orgl::S_FLOAT_VECTOR4& GetHeldFocus() const { return m_heldFocus; }
  f32 GetFollowSpeed() const { return m_followSpeed; }
  f32 GetSlopePitchBias() const { return m_slopePitchBias; }
  f32 GetActionPitchBias() const { return m_actionPitchBias; }
  f32 GetIdleDelay() const { return m_idleDelay; }
  u32 GetIdleSide() const { return m_idleSide; }
  f32 GetSwingSpeed() const { return m_swingSpeed; }
  u32 GetSwingSide() const { return m_swingSide; }

 private:
  struct SShotBlend {
    orgl::S_FLOAT_VECTOR4 target;
    orgl::S_FLOAT_VECTOR4 eye;
    f32 fieldOfView;
    f32 roll;
    f32 extra;
    f32 duration;
    f32 timeLeft;  // -1: no blend runs
  };
  struct SScriptedMove {
    SCameraAngles start;
    SCameraAngles end;
    f32 duration;
    f32 elapsed;
    f32 hold;
    f32 blendOut;
    f32 savedPitch;
    const CCharacter* focus;
    u32 restorePresetAtEnd;
    u32 faceCharacterAtEnd;
    u32 smoothReturn;
    u32 stickLock;
    u32 yawFree;
    u32 pitchFree;
    u32 active;
    u32 yawRelative;
  };

  const CCharacter* GetFocus() const;
  bool IsPreset4With(u32 bit) const { return m_presetIndex == 4 && (m_flags & bit) != 0; }
  const SCameraAngles& Preset() const { return m_presets[m_presetIndex]; }
  // The unit horizontal direction from eye to target; the last good one when
  // the two coincide horizontally.
  orgl::S_FLOAT_VECTOR4 HorizontalViewDirection(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target);
  f32 GetFocusTravel() const;
  orgl::S_FLOAT_VECTOR4 ComputeLookPoint(bool skipOffsets);
  orgl::S_FLOAT_VECTOR4 ClampToFollowBox(const orgl::S_FLOAT_VECTOR4& previous, const orgl::S_FLOAT_VECTOR4& look);
  void ApplyPresetChange();
  void SelectParams();
  void UpdateAutoFollow(f32 travel, f32 dt);
  void UpdateSlopePitch(f32 travel, f32 dt, u32 player);
  void UpdateActionPitch(f32 dt);
  void SmoothShape(f32 dt, u32 player);
  void SmoothAngles(f32 dt, u32 player, f32 pitchStiffness);
  void UpdatePositions(f32 dt);
  void RotateEyeYaw(f32 angle);
  void RotateEyeAboutTargetX(f32 angle);
  void AvoidObstruction(f32 dt);
  void KeepEyeAboveFocus();
  void SetAllYaws(f32 yaw);
  void SetAllPitches(f32 pitch);
  void ResetHeightOffsets();
  void ResetIdleCommon();
  void SetAllFromPreset();

  SShotBlend m_blend{};
  SScriptedMove m_script{};
  orgl::S_FLOAT_VECTOR4 m_savedTarget{};
  orgl::S_FLOAT_VECTOR4 m_savedEye{};
  orgl::S_FLOAT_VECTOR4 m_followPoint{};
  orgl::S_FLOAT_VECTOR4 m_unrotatedEye{};
  orgl::S_FLOAT_VECTOR4 m_wantedUnrotatedEye{};
  orgl::S_FLOAT_VECTOR4 m_followAnchor{};
  orgl::S_FLOAT_VECTOR4 m_heldFocus{};
  orgl::S_FLOAT_VECTOR4 m_lastDirection{0.0f, 0.0f, 1.0f, 0.0f};
  // The last axes the view built finite: a view straight down has none.
  orgl::S_FLOAT_MATRIX44 m_lastAxes = orgl::kIdentityMatrix;
  bool m_haveAxes = false;
  const CCharacter* m_character = nullptr;
  const CCharacter* m_secondaryFocus = nullptr;
  f32 m_idleTime = 0.0f;
  f32 m_idleDelay = 0.0f;
  u32 m_idleSide = kNoSide;
  f32 m_followSpeed = 0.0f;
  f32 m_followTime = 0.0f;
  f32 m_lastFacingDiff = 0.0f;
  u32 m_presetIndex = 0;
  u32 m_presetApplied = 0;
  CStage* m_stage = nullptr;
  u32 m_flags = 0;
  f32 m_slopePitchBias = 0.0f;
  f32 m_actionPitchBias = 0.0f;
  SCameraAngles m_current;
  SCameraAngles m_previous;
  SCameraAngles m_target;
  SCameraAngles m_previousTarget;
  SCameraFollowParams m_params;
  SCameraFollowParams m_overrideParams;
  SCameraAngles m_presets[kPresetCount];
  SCameraFollowParams m_presetParams[kPresetCount];
  f32 m_swingSpeed = 0.0f;
  u32 m_swingSide = kNoSwingSide;
};
