#pragma once
// Locomotion by motion mode: run speeds, jumps and falls, slides, fixed-direction
// steps, turning within a turn rate and the relaxation of a tilted facing.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;

// The character's locomotion state (CCharacter::m_locomotion).
struct SCharaLocomotion {
  orgl::S_FLOAT_VECTOR4 moveVelocity{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 prevMoveVelocity{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 contactNormal{0.0f, 0.0f, 0.0f, 0.0f};  // cleared when an action starts
  orgl::S_FLOAT_VECTOR4 turnTarget{0.0f, 0.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 aimPoint{0.0f, 0.0f, 0.0f, 0.0f};  // all zero: none
  orgl::S_FLOAT_VECTOR4 steerDirection{0.0f, 0.0f, 0.0f, 0.0f};  // the AI's, for non-players
  f32 horizontalSpeed = 0.0f;  // units per 1/60 s
  f32 horizontalAccel[2] = {};
  f32 fallVelocity = 0.0f;
  f32 gravityScale = 1.0f;
  f32 hangTime = 0.0f;
  f32 moveSpeed = 0.0f;
  f32 moveSpeedScale = 1.0f;
  f32 moveSpeedScale2 = 1.0f;
  f32 statusSpeedFactor = 1.0f;
  f32 altMoveSpeed = 0.0f;
  f32 stepSpeed = 0.0f;
  f32 dashSpeed = 0.0f;
  f32 runSpeedB = 0.0f;
  f32 runSpeedC = 0.0f;
  f32 moveDistance = 0.0f;  // applied by the turn-and-move sub-step
  f32 turnSin = 0.0f;
  f32 turnCos = 1.0f;
  f32 actionFreezeTimer = 0.0f;
  f32 shakeAmplitude = 0.0f;
  f32 idleSwayWeight = 0.0f;  // 0 to 1
  u16 modelTypeId = 0;        // 75 and 79 sway while idle
  u32 periodicFlags = 0;
  i8 periodicLifeLoss = 0;
  u8 modelFlag14 = 0;
  u8 modelVariant = 0;
  bool turnReached = false;
};

constexpr u32 kPeriodicHang = 1u << 1;       // the hang at the top of the arc runs
constexpr u32 kPeriodicStopAir = 1u << 4;    // no horizontal air speed
constexpr u32 kPeriodicLifeLoss = 1u << 7;   // the run speed loses periodicLifeLoss
constexpr u64 kActionFlags2Gravity = u64{1} << 0;

// What one locomotion step reads of the action and the battle parameters.
struct LocomotionInputs {
  u16 motionMode = 0;
  bool hasNextAction = false;  // an action starts this step
  u64 recordFlags = 0;
  u64 recordFlags2 = 0;
  f32 dt = 0.0f;               // step seconds
  f32 turnRate = 0.0f;         // radians per second
  bool canTurn = true;         // the turn window of the motion is still open
  u16 currentActionId = 65535; // the current slot's
  u32 battleFlags = 0;
  f32 slideDeceleration = 0.0f;
  f32 airDecelerationA = 0.0f;
  f32 airDecelerationB = 0.0f;
  f32 aimConeDegrees = 0.0f;  // inside the cone the stick turns toward the aim target
};

// Run speed of modes 1, 2, 3, 11 and 36.
[[nodiscard]] f32 RunSpeed(const CCharacter& c);
// The stats' move speed: the base run speed (3.0 more with stats flag bit
// 56) times the two speed scales.
[[nodiscard]] f32 GetStatMoveSpeed(const CCharacter& c);
// Turns toward direction t by at most maxAngle: sets turnCos/turnSin, and
// turnReached/turnTarget when t lies within the angle.
void TurnToward(CCharacter& c, f32 maxAngle, const orgl::S_FLOAT_VECTOR4& t);
void MoveBallistic(CCharacter& c, f32 f);
void MoveAirborne(CCharacter& c, const LocomotionInputs& in, f32 f);
void MoveSlide(CCharacter& c, const LocomotionInputs& in, f32 f);
void MoveStrafe(CCharacter& c, f32 f);
void MoveStep(CCharacter& c, f32 angle, f32 f);
// Mode 11: the mount's run; a non-player turns itself toward the stick and
// clears allowTurn.
void MoveMountRun(CCharacter& c, const LocomotionInputs& in, f32 f, bool* allowTurn);
// Any of x, y, z of the aim point is not zero.
[[nodiscard]] bool HasAimPoint(const CCharacter& c);
// The turn of the step: toward the stick, or toward the aim, lock or
// contact target when the stick points into the aim cone or is idle.
void TurnForStep(CCharacter& c, const LocomotionInputs& in);
// Motion-mode movement, the stick turn, pitch relaxation and the freeze.
void UpdateLocomotion(CCharacter& c, const LocomotionInputs& in);
// Writes the sway bone overrides from swayAngle and the idle sway.
void UpdateSway(CCharacter& c, u16 currentActionId, f32 dt);
// Rotates point about centre, about the axis from x to (normalised), by the
// angle of the given sine and cosine.
void RotatePointAboutAxis(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& point,
                          const orgl::S_FLOAT_VECTOR4& centre, const orgl::S_FLOAT_VECTOR4& from,
                          const orgl::S_FLOAT_VECTOR4& to, f32 sine, f32 cosine);
// Rotates point about centre by the rotation taking `from` to `to`.
void RotatePointBetweenDirections(orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& point,
                                  const orgl::S_FLOAT_VECTOR4& centre, const orgl::S_FLOAT_VECTOR4& from,
                                  const orgl::S_FLOAT_VECTOR4& to);
