#pragma once
// The behaviour states of the NPC AI. A state is a flyweight: one object per
// state id serves every command of that id and is bound to one command before
// each use; everything that must last lives in the command. States never move
// a character themselves: they write the command's input record and command
// code, which the character's action system reads like a pad.
#include <cmath>

#include "engine/core/maths.h"
#include "game/ai/ai_command.h"
#include "platform/saturate.h"
#include "platform/types.h"

class CCharacter;
class CTroop;
struct COfficer;
struct SCharaStats;

// Command flag bits the states own or test (beyond EAiCommandFlag).
namespace ai_bits {
constexpr u64 Bit(u32 n) { return u64{1} << n; }
constexpr u64 kUnitType1382 = 0x200;
constexpr u64 kUnitType1383 = 0x20000;
constexpr u64 kSpeedDrawn = Bit(21);
constexpr u64 kCircle = Bit(22);
constexpr u64 kCircleToward = Bit(23);
constexpr u64 kCircleAway = Bit(24);
constexpr u64 kCircleSideA = Bit(25);
constexpr u64 kCircleSideB = Bit(26);
constexpr u64 kCircleDirections = kCircleToward | kCircleAway | kCircleSideA | kCircleSideB;
constexpr u64 kEvade = Bit(27);
constexpr u64 kHoldDirectionNext = Bit(28);
constexpr u64 kHoldDirection = Bit(29);
constexpr u64 kGaugeCharge = Bit(30);
constexpr u64 kGaugeRelease = Bit(31);
constexpr u64 kSpecialAttack = Bit(32);
constexpr u64 kReplan = Bit(33);
constexpr u64 kRouteActive = Bit(34);
constexpr u64 kGaugeEffect = Bit(36);
constexpr u64 kJumpAttack = Bit(39);
constexpr u64 kJumpCharge = Bit(40);
constexpr u64 kMountWait = Bit(41);
constexpr u64 kBackOff = Bit(41);  // the dasher's back-off
constexpr u64 kReacted = Bit(43);
constexpr u64 kOwnMount = Bit(44);
constexpr u64 kMountedGuard = Bit(46);
constexpr u64 kCombo = Bit(47);
constexpr u64 kCombo2 = Bit(48);
constexpr u64 kSpecial = Bit(49);
constexpr u64 kStanceTaken = Bit(50);
constexpr u64 kOperatorAtPoint = Bit(37);  // the object operator stands at its stand point
constexpr u64 kAimed = Bit(38);            // facing (and pitch) on the target; the object operator: facing the object
constexpr u64 kOperatorWalking = Bit(41);  // the object operator walks to its stand point
constexpr u64 kOperating = Bit(43);        // the object operator presses its object
constexpr u64 kFallingBack = Bit(45);      // the skirmisher falls back; the shooter backs off
constexpr u64 kNearArrival = Bit(54);
constexpr u64 kFollowing = Bit(54);  // the companion follows its target (and arrives within 100)
constexpr u64 kComradePending = Bit(60);
}  // namespace ai_bits

// Input bits of the input record.
constexpr u32 kAiInputAttack = 0x1;
constexpr u32 kAiInputCharge = 0x2;
constexpr u32 kAiInputJump = 0x4;
constexpr u32 kAiInputSpecial = 0x8;
constexpr u32 kAiInputGuard = 0x10;
constexpr u32 kAiInputStanceMove = 0x10000;
constexpr u32 kAiInputReaction = 0x20000;
constexpr u32 kAiInputStanceStrike = 0x20000;
constexpr u32 kAiInputAim = 0x200000;
constexpr u32 kAiInputWalk = 0x400000;
constexpr u32 kAiInputComrade = 0x20000000;
constexpr u32 kAiInputGaugeCharge = 0x40000000;

// Command codes.
enum EAiCode : u32 {
  eAC_IDLE = 0,
  eAC_MOVING = 1,
  eAC_ENGAGED = 2,
  eAC_PHASE3 = 3,
  eAC_LOCKED = 4,
  eAC_STANCE = 5,
  eAC_COMRADE = 6,
  eAC_MODE = 7,
};

// Angle limits the states compare headings against (radians).
constexpr f32 kAiThreeDegrees = 0.052359883f;
constexpr f32 kAiFiveDegrees = 0.08726646f;
constexpr f32 kAiQuarterPi = 0.7853982f;

// The smallest magnitude a coordinate of a set 2-D point has.
constexpr f32 kAiPointEpsilon = 1.1920929e-5f;
inline bool AiPointIsSet(f32 x, f32 z) { return (x >= kAiPointEpsilon || x <= -kAiPointEpsilon) && (z >= kAiPointEpsilon || z <= -kAiPointEpsilon); }

// A percent roll on the shared generator: true when 1-100 is not above chance.
[[nodiscard]] bool AiRollPercent(i32 chance);
// Weighted choice: the index of the first weight whose running sum exceeds a
// draw below the total (0 without a draw when the total is below 2); the
// last index when none does.
[[nodiscard]] u32 AiWeightedChoice(const u32* weights, u32 count);

class CAiState {
 public:
  CAiState() = default;
  virtual ~CAiState() = default;
  CAiState(const CAiState&) = delete;
  CAiState& operator=(const CAiState&) = delete;

  virtual void ClearInput();
  virtual void Decide();
  virtual bool ReactToTarget();
  virtual bool OverrideMove() { return false; }
  virtual bool OverrideRoute() { return false; }
  virtual void Think();
  virtual void ThinkOutOfReach();
  virtual void ThinkFar();
  virtual void ThinkMid();
  virtual void ThinkNear();
  virtual bool TryAttack();
  virtual bool ChargeAttack();
  virtual bool TryStanceAttack();
  virtual bool TryJumpAttack();
  virtual bool TryMountedTargetAttack();
  virtual bool TryExtraAction() { return false; }
  virtual bool Engage();
  virtual bool SpecialMove() { return false; }
  virtual bool ThinkNearTroop() { return false; }
  virtual bool KeepMoving();
  virtual bool Approach();
  virtual void GuardIfFacing();
  virtual void Idle();
  virtual bool UpdateWhileHit(f32 /*step*/) { return false; }
  virtual void FaceTarget(f32 step);
  virtual void OnPhase3();
  virtual bool PickTargetInGroup(CTroop* troop);
  virtual void DestinationToTarget();
  virtual void ContinueCombo();
  virtual void ContinueCombo2();
  virtual bool MayUseSpecial() { return false; }
  virtual bool TrySpecialCombo() { return false; }
  virtual void ContinueSpecial() {}
  virtual bool EnterMode(CCharacter* /*character*/, u32 /*mode*/) { return false; }
  virtual void OnPhase7();
  virtual bool CanAct() { return true; }
  virtual bool OverrideDestination(f32 /*oldX*/, f32 /*oldZ*/) { return false; }
  virtual void PostUpdate(f32 /*step*/) {}
  virtual bool AdjustFacing(orgl::S_FLOAT_VECTOR4* /*direction*/) { return false; }
  virtual void MoveToDestination();
  virtual void Bind(CAiCommand* command);

  // ---- shared operations
  void StartAction(u32 bits, bool latch);
  void PressInput(u32 bits, bool latch);
  void ReleaseInput(u32 mask);
  void ClearDirection();
  void ClearAllInput();
  void SetMoveDirection(const orgl::S_FLOAT_VECTOR4& v);
  void MoveTowardDestination();
  void MoveAwayFromDestination();
  bool ChooseDestination();
  // A member's formation place around its troop's first command; false (no
  // destination set) for a leader, in a narrow cell, in order mode 3, or in
  // order mode 2 within the far radius.
  bool FollowFormation();
  // A side-0 leader (or narrow-cell troop) not of its officer's own troop may
  // not walk into the next cell when it is full.
  bool IsLeaderCellEntryRefused() const;
  void UpdateRangeMode();
  bool ContinueAction();
  void GroupOrderThink();
  bool SelectOrderTarget();
  bool PickOrderTroopTarget();
  bool TargetNearbyPlayer();
  bool ChooseAttack();
  bool CheckNearTarget();
  bool CheckPhase();
  bool AfterThink();
  bool TryGaugeCharge();
  void Update(f32 step);
  void OnLocked();
  void OnSpecialStance();
  void OnComradeReaction();
  void BeginComradeReaction();

  bool IsClearPath(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) const;
  bool IsWithinArrivalRadius(f32 x, f32 z) const;
  bool IsWithinActivityRadius(f32 x, f32 z, bool nearOnly) const;
  bool IsTargetReachable() const;
  bool GetFacingTarget(orgl::S_FLOAT_VECTOR4* direction) const;
  bool CanTurn() const;
  bool IsEligibleTarget(const CAiCommand* other) const;
  bool IsTargetFree(bool checkPriority) const;
  bool HasInputDirection() const;
  // Position and facing are numbers; a state holds (no input) for a frame
  // in which they are not, rather than feeding them into routes and angles.
  bool HasFinitePose() const;
  bool IsWaypointSet() const { return AiPointIsSet(m_work->waypoint[0], m_work->waypoint[1]); }
  bool IsLocked() const;
  bool IsAttacking() const;
  bool IsBeingHit() const;
  bool IsInSpecialAction() const;
  void SetTarget(CAiCommand* target);

  // ---- operations several classes share
  // Jumps again in the air: a side-1 troop without player bits, tension of a
  // level or more, difficulty 1 or more, range mode 0 or 1; chance tension x
  // 0.05, or 50 against a player command whose character has a level of tension.
  bool TryAirJump();
  // The special (continuation 32) on a locked target: a full bar, troop rank
  // 1 or better, no player troop, difficulty 1 or more, range mode 0; chance
  // 2 x level A.
  bool TrySpecialOnLocked();
  // A follow-up on a standing target in range mode 0: A byte 15 rolls it, a
  // charge (A byte 16) while attacking, else an attack.
  bool TryFollowUpAttack();
  // Action class 2, stats bit 34, and a level of tension, stats bit 3 or 56.
  bool IsJumpable() const;
  // The current action is one of the aiming actions (112, 302).
  bool IsAiming() const;
  // The straight way from the character to its target's is free for the
  // clearance (every way is free without the stage's test).
  bool IsWayToTargetClear(f32 clearance) const;
  // Only the idle wait: (random below 40 + 2 x B byte 14) / 60 s.
  void SetIdleWait();
  // The ground vector to the target's character; false without one or when
  // it is zero.
  bool VectorToTarget(orgl::S_FLOAT_VECTOR4* v) const;

  // ---- continuations
  void ContinueCircling();
  void ContinueEvade();
  void ContinueGaugeCharge();
  void ContinueGaugeRelease();
  void ContinueSpecialAttack();
  void ContinueGaugeEffect();
  void ContinueJumpAttack();
  void ContinueJumpCharge();
  void ContinueMountedGuard();

  CAiCommand* command() const { return m_command; }

 protected:
  CAiCommand* m_command = nullptr;
  CCharacter* m_character = nullptr;
  SCharaStats* m_stats = nullptr;
  SAiWorkRecord* m_work = nullptr;
  CTroop* m_troop = nullptr;
  CTroop* m_strength = nullptr;
  CTroop* m_order = nullptr;
  COfficer* m_officer = nullptr;

  bool Flag(u64 bits) const { return m_command->Has(bits); }
  void SetFlag(u64 bits) { m_command->flags |= bits; }
  void ClearFlag(u64 bits) { m_command->flags &= ~bits; }
  u32 Code() const { return m_work->code; }
  void SetCode(u32 code) { m_command->SetCommand(code); }
  orgl::S_FLOAT_VECTOR4 Position() const { return m_command->GetPosition(); }
  u8 ParamA(u32 byte) const;
  u8 ParamB(u32 byte) const;
  // The character accepts input: action class 0, 1, 4 or 11, or an open input window.
  bool AcceptsInput() const;
  u32 ActionClass() const;
  void SetDestinationPoint(f32 x, f32 y, f32 z);
  // The waypoint on the stage's ground (height 0 without a route grid).
  orgl::S_FLOAT_VECTOR4 WaypointGround() const;
  // On arrival in game mode 0: the patrol wait restarts and a patrol officer
  // moves to its next point; true when the character started fading out.
  bool PatrolStep();
  // The troop's position (its spawned one when spawned) lies in a stage region.
  bool InStageRegion() const;
  // The units of the world's unit grid within `distance` of the ground
  // segment a-b (0 outside a battle).
  static u32 CountUnitsNearSegment(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 distance);
};

// The character tests shared with the command code.
bool AiCharacterLocked(const CCharacter* c);
bool AiCharacterAttacking(const CCharacter* c);
bool AiCharacterAcceptsInput(const CCharacter* c);
// Not defeated, no state flags 3 bits 4 and 8, neither stats bit 10 nor 51.
bool AiCharacterStanding(const CCharacter* c);
// In a special action: stats bit 51, or action 160 or one with flag bit 0;
// and then stats bit 58.
bool AiCharacterInSpecialAction(const CCharacter* c);
// Combat pose 10 or 11.
bool AiCharacterPosed(const CCharacter* c);
// Heading difference of two ground vectors (headings atan2(x, z)): signed,
// wrapped to -pi..pi, and its absolute value.
f32 AiHeadingDelta(f32 ax, f32 az, f32 bx, f32 bz);
inline f32 AiHeadingGap(f32 ax, f32 az, f32 bx, f32 bz) { return std::fabs(AiHeadingDelta(ax, az, bx, bz)); }
// A member of the fallen command's troop (after its first command) reacts
// with chance 1/(level B + 1): comrade input and code 6 after a countdown.
void ReactToFallenComrade(CAiCommand* fallen);
void BeginComradeReaction(CAiCommand* command);
// Gauge = value clamped to 0 and the maximum.
void SetSpecialGauge(SCharaStats* stats, f32 value);
// The route cell of a coordinate (5,000-unit cells).
inline i32 AiRouteCell(f32 v) { return SaturateToInt<i32>(v * 0.0002f); }
