#pragma once
// The motion camera: plays a camera path stored as a motion (track 0 carries
// eye, target, roll and field of view over time) in the frame of a character
// or in a frame the owner gives. Special attacks and scripted moments start
// it; the owner reads its blend weight to ease into the next camera and
// switches away once it has ended.
#include "game/battle/player/game_camera.h"

namespace orgl {
class CMotionData;
}

// A frame: three axes and an origin; points map as x X + y Y + z Z + origin.
struct SCameraFrame {
  orgl::S_FLOAT_VECTOR4 xAxis{1.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 yAxis{0.0f, 1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 zAxis{0.0f, 0.0f, 1.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 origin{0.0f, 0.0f, 0.0f, 1.0f};
};

// What the owner builds from its camera-motion data.
struct SCameraMotionRequest {
  static constexpr u32 kSwitchCount = 15;
  orgl::S_FLOAT_VECTOR4 exitBlock[5];
  SCameraFrame frame;  // used without a character
  const orgl::CMotionData* motion;
  f32 duration;          // negative: the motion's length
  f32 fixedSampleTime;   // frames; negative: none
  f32 nearZ;
  f32 farZ;
  f32 aspect;
  const CCharacter* character;
  i32 jointSlot;
  u32 switches[kSwitchCount];  // non-zero = on; index 0 is the first switch
  u32 ownerWords[2];
};

class CMotionCamera : public CSceneCameraExt {
 public:
  static constexpr u32 kFlagFrameEachUpdate = 1u << 0;
  static constexpr u32 kFlagTargetAtOrigin = 1u << 2;
  static constexpr u32 kFlagHold = 1u << 5;
  static constexpr u32 kFlagHoldSecond = 1u << 6;
  static constexpr u32 kFlagFrameOnce = 1u << 7;  // rebuild the frame at the next update
  static constexpr u32 kFlagSecondPosition = 1u << 8;
  static constexpr u32 kFlagPlainFacing = 1u << 9;
  static constexpr u32 kFlagEndWhenObstructed = 1u << 10;
  static constexpr u32 kFlagEnded = 1u << 11;
  static constexpr u32 kFlagBattleTime = 1u << 12;
  static constexpr u32 kFlagEndBehind = 1u << 13;

  static constexpr f32 kNoBlend = -1.0f;

  CMotionCamera();

  // 1 when the camera started; 0 without a motion, or when the path must
  // stay clear (12th switch) and is blocked somewhere.
  [[nodiscard]] u32 Start(const SCameraMotionRequest& request);
  void Update(f32 dt, f32 battleDt);
  // -1 outside the blend-out; 0 -> 1 across it.
  f32 GetBlendWeight() const;
  // Starts a blend-out over the time left once the eye stands more than 100
  // degrees round from the frame's forward direction (with kFlagEndBehind).
  u32 CheckBehind();
  [[nodiscard]] bool IsObstructed(const orgl::S_FLOAT_VECTOR4& target, const orgl::S_FLOAT_VECTOR4& eye) const;
  [[nodiscard]] bool IsPathBlocked(const SCameraFrame& frame, const orgl::CMotionData& motion, f32 step,
                                   f32 length) const;
  static void ComputeFrame(SCameraFrame* frame, const CCharacter& character, i32 jointSlot, bool secondPosition,
                           bool plainFacing);

  bool HasEnded() const { return (m_flags & kFlagEnded) != 0 || m_elapsed >= m_duration; }
  u32 GetFlags() const { return m_flags; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetDuration() const { return m_duration; }
  const SCameraFrame& GetFrame() const { return m_frame; }
  const orgl::S_FLOAT_VECTOR4& GetFrameLimits() const { return m_frameLimits; }
  const orgl::S_FLOAT_VECTOR4* GetExitBlock() const { return m_exit; }
  f32 GetBlendOutTime() const { return m_exit[4].x; }

 private:
  void ResetExitBlock();
  void RebuildFrame();

  orgl::S_FLOAT_VECTOR4 m_exit[5];
  orgl::S_FLOAT_VECTOR4 m_frameLimits{0.0f, 0.0f, 0.0f, 0.0f};
  SCameraFrame m_frame;
  const orgl::CMotionData* m_motion = nullptr;
  f32 m_near = kDefaultNear;
  f32 m_far = kDefaultFar;
  const CCharacter* m_character = nullptr;
  i32 m_jointSlot = -1;
  f32 m_elapsed = 0.0f;
  f32 m_duration = 0.0f;
  f32 m_fixedSampleTime = -1.0f;
  u32 m_flags = 0;
};
