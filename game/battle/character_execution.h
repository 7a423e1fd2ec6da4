#pragma once
// The action execution step: after the action choice, keeps the current
// action going (timers, gauges, locomotion, motion phase, turn and move) or
// switches the slot to the action the choice picked and starts it. Also the
// action start, the gauge-2 mode's upkeep and the motion channel helpers
// they share.
#include "engine/core/maths.h"
#include "platform/types.h"

class CCharacter;
struct ActionContext;
struct ActionRecord;
struct ActionTransition;
struct MotionChannel;
struct MotionEntry;
struct SCharaStepContext;

// The body's channel fade rate per second until something asks for
// another (the weapon swap's; a defeated body vanishes at 8).
constexpr f32 kChannelFadeRate = 2.0f;

// What the execution step, the action start and the gauge-2 upkeep keep on
// the character (CCharacter::m_execution).
struct SCharaExecution {
  // Copies of the started action.
  u64 runningActionFlags = 0;
  u16 runningMotionSubMode = 0;
  u16 runningAttackClass = 0;
  // The motion phase.
  u16 phaseIndex = 0;
  u16 phaseValueA = 0;
  u16 phaseValueB = 0;
  // The action being left and the one before.
  const ActionRecord* executedAction = nullptr;
  u16 lastActionId = 65535;
  u16 previousActionId = 65535;
  u16 lastActionCategory = 0;
  // Guard refill per second, struggle presses, combo counters.
  i16 guardRegenRate = 0;
  u16 struggleCount = 0;
  u16 comboCounts[2] = {};
  u16 comboLatch = 0;
  u8 stepCountdown = 0;
  f32 fadeRate = kChannelFadeRate;  // of the model's fade A, per second
  f32 timeSinceHitLanded = 0.0f;
  // Charges (amounts and buttons are the action component's).
  f32 chargeTime[2] = {};
  f32 chargeAmountSaved[2] = {};
  f32 jumpVelocity = 0.0f;
  // The fixed placement of a held character without a holder.
  u32 motionFlags = 0;  // bit 0: airborne or held in place
  f32 holdYaw = 0.0f;
  orgl::S_FLOAT_VECTOR4 holdPosition{0.0f, 0.0f, 0.0f, 1.0f};
  u16 speedStat = 0;
  // Action speed.
  f32 actionSpeedScale = 1.0f;
  u8 speedBonusA = 0;  // x 0.01
  u8 speedBonusB = 0;  // x 0.005
  f32 attackBonus = 0.0f;
  u8 attackBonusBase = 0;
  // Vertical scales of the character type (the second is the movement's
  // minimum height factor).
  f32 verticalScaleA = 1.0f;
  f32 verticalScaleC = 1.0f;
  u16 typeVariantId = 0;
  // Elements of an attack.
  u32 forcedElements = 0;  // bit e: element e at level 100
  u8 rememberedElement = 0;
  u8 elementBonusLevel = 0;
  u8 chosenElement = 0;  // 0 none, 1-7
  u8 elementCandidateCount = 0;
  u8 elementRoll[8] = {};
  u16 statusElementValue = 0;
  i16 statusElementMask = 0;
  u32 serial2 = 0;  // the second roll source
  f32 pitchOffset = 0.0f;
  // Model information.
  u8 modelFlag10 = 0;
  u8 modelFlag11 = 0;
  u8 faceVariant = 0;
  const orgl::S_FLOAT_QUATERNION* rootRotation = nullptr;  // this frame's root rotation
  // Gauge-2 mode time left, seconds.
  f32 statTimer1636 = 0.0f;
  // The action choice: frames toward the next periodic life loss, the stun
  // and special timers (seconds), the special's step word and the stocks
  // the last gauge-2 action took.
  u32 periodicFrameCount = 0;
  f32 stunTimer = 0.0f;
  f32 specialTimer = 0.0f;
  u32 specialStepWord = 0;
  u32 gauge2Used = 0;
  // Riding.
  CCharacter* mountCandidate = nullptr;
  u16 mountJoint = 0;
  u16 mountJoint2 = 0;
  u8 rideFlag = 0;
  // Point light at the character.
  orgl::S_FLOAT_VECTOR4 lightDirection{0.0f, 0.0f, 0.0f, 0.0f};
  f32 lightColour[3] = {};
  f32 lightWeight = 0.0f;
};

// The per-step state of one execution: what the choice left, and the
// battle flags the gauge-2 upkeep may change (the running thread's copy).
struct SActionExecContext {
  const ActionContext* tables = nullptr;
  const ActionRecord* currentAction = nullptr;
  const ActionRecord* frameStartAction = nullptr;
  const ActionRecord* phaseSourceAction = nullptr;
  const ActionRecord* phaseSourceCheck = nullptr;  // null after the choice
  u32 battleFlags = 0;
  i8 slowLevel = 0;
  f32 chargeDelayFrames = 0.0f;
  f32 dt = 0.0f;
  // Motion-mode parameters of the locomotion.
  f32 slideDeceleration = 0.0f;
  f32 airDecelerationA = 0.0f;
  f32 airDecelerationB = 0.0f;
  f32 aimConeDegrees = 0.0f;  // half-angle of the stick turn's aim cone
};

// Clears a channel (end frame and step time kept).
void ClearMotionChannel(MotionChannel& channel);
// Puts a motion on a channel; 0 (nothing done) when it plays already.
u32 SetMotionChannel(MotionChannel& channel, const MotionEntry& entry);

// The execution step of one character.
void ExecuteActions(CCharacter& c, SActionExecContext& ctx);
// The world's step entry (g_charaSteps[kCharaStepReactions]).
void StepCharacterExecution(CCharacter* c, const SCharaStepContext& context);

// Sub-steps, in the order the step runs them.
void BeginActionExecution(CCharacter& c, const ActionRecord* phaseSource);
void UpdateGuardPoints(CCharacter& c, const SActionExecContext& ctx);
void UpdateStruggle(CCharacter& c, const SActionExecContext& ctx);
void UpdateComboTimers(CCharacter& c, const SActionExecContext& ctx);
void UpdateMiscTimers(CCharacter& c, const SActionExecContext& ctx);
void UpdateDefeatFade(CCharacter& c, const SActionExecContext& ctx);
void UpdateCounterWindow(CCharacter& c, const SActionExecContext& ctx);
void UpdateCharge(CCharacter& c, const SActionExecContext& ctx);
void UpdateMotionPhase(CCharacter& c, const ActionRecord* phaseSource);
void ApplyTurnAndMove(CCharacter& c);
void ApplyLaunch(CCharacter& c);
void ApplyHoldPlacement(CCharacter& c);

// The action start (the choice's record becomes the slot's).
void StartExecutedAction(CCharacter& c, SActionExecContext& ctx);
void UpdateVerticalScale(CCharacter& c, const SActionExecContext& ctx);
void TakeFacingFromMotion(CCharacter& c, const SActionExecContext& ctx, const orgl::S_FLOAT_MATRIX44& basis);
void UpdateActionSpeed(CCharacter& c, const SActionExecContext& ctx);
void ChooseAttackElement(CCharacter& c);
void UpdateSpecialGaugeOnStart(CCharacter& c, const SActionExecContext& ctx);
void PayActionCost(CCharacter& c);
void SetLaunchFlags(CCharacter& c, const SActionExecContext& ctx);
// The gauge-2 mode's upkeep.
void UpdateGauge2State(CCharacter& c, SActionExecContext& ctx);
