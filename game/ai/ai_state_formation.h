#pragma once
// The troop formation states (ids 13-21): the members of a special troop act
// as one. The troop's leader command decides; its decisions reach the other
// members through their command flags and work records. When the formation
// can no longer hold, the leader ends it and every member becomes an
// ordinary unit.
#include "game/ai/ai_state.h"

// Command flag bits of the formation states.
namespace ai_formation_bits {
constexpr u64 kUnitTypeFlags = 0x3FE00;  // bits 9-17
constexpr u64 kAimed = ai_bits::Bit(38);
constexpr u64 kMove = ai_bits::Bit(41);     // also: the volley ranks' second step
constexpr u64 kRankStep = ai_bits::Bit(42);
constexpr u64 kAction = ai_bits::Bit(43);   // stance taken, strike pending, charge ended, volley sequence
constexpr u64 kLeft = ai_bits::Bit(44);     // left the formation; counts as lost
constexpr u64 kTurning = ai_bits::Bit(45);
constexpr u64 kPress1 = ai_bits::Bit(47);
constexpr u64 kPress2 = ai_bits::Bit(48);
}  // namespace ai_formation_bits

// Inputs the formations press.
constexpr u32 kAiInputRank2 = 0x2;
constexpr u32 kAiInputStanceTake = 0x40000;
constexpr u32 kAiInputStanceAdvance = 0x80000;
constexpr u32 kAiInputStanceRelease = 0x100000;
// kAiInputAim (0x200000): ai_state.h.

class CAiStateTroopMember : public CAiState {
 public:
  void ClearInput() override {}
  void Decide() override;
  bool ReactToTarget() override { return false; }
  void Idle() override {}
  void FaceTarget(f32 /*step*/) override {}
  bool PickTargetInGroup(CTroop* troop) override;
  void DestinationToTarget() override {}
  // Every member drops its unit-type flags and formation bits and becomes an
  // ordinary unit (state 1 for shooters, 3 for 0x2000, else 0). Nothing for
  // the troops that never end their formation (0x200, 0x20000).
  virtual void EndFormation();

  [[nodiscard]] bool IsFormationValid() const;
  // Code 0, then ThinkNear or ThinkOutOfReach by the leader's range mode.
  void ThinkByLeaderRange();

 protected:
  // The own command when it leads, else the troop's first command.
  CAiCommand* Leader() const;
  bool LeaderHas(u64 bits) const {
    const CAiCommand* l = Leader();
    return l && l->Has(bits);
  }
  // The target's character is striking (state bits 38 and 39).
  bool TargetStriking() const;
  // The facing's dot with the unnormalised ground vector to the target is at least cos 45°.
  bool TargetAhead() const;
  // Ground vector from the own position to the target (zero without one).
  orgl::S_FLOAT_VECTOR4 TargetVector() const;
  // The heading of `direction` is within 3° of the character's facing.
  bool FacesWithin3Degrees(const orgl::S_FLOAT_VECTOR4& direction) const;
  void RequestFacing(const orgl::S_FLOAT_VECTOR4& direction);
  // A member's formation place around the leader's destination for `heading`.
  void TakeFormationPlace(const CAiCommand* leader, f32 heading);
  // The way from the own position to `point` is free with `clearance`.
  bool IsWayFree(const orgl::S_FLOAT_VECTOR4& point, f32 clearance) const;
  u32 UnitType() const;
  void ThinkByRange(u32 rangeMode);
};

class CAiStateStanceFormation : public CAiStateTroopMember {
 public:
  void Decide() override;
  void Think() override { ThinkByLeaderRange(); }
  void ThinkOutOfReach() override;
  void ThinkNear() override;
  void FaceTarget(f32 step) override;
};

class CAiStateStanceAdvance : public CAiStateStanceFormation {
 public:
  void Think() override;
  void ThinkNear() override;
  // A leader's point 1.2 x the vector to the target beyond it, or a member's
  // place around its advancing leader's; false when there is none.
  bool PickAdvancePoint();
};

class CAiStateRush : public CAiStateTroopMember {
 public:
  void Think() override;
  void ThinkOutOfReach() override;
  void ThinkNear() override;
  void FaceTarget(f32 step) override;
};

class CAiStateVolley : public CAiStateTroopMember {
 public:
  void Decide() override;
  void Think() override;
  void ThinkOutOfReach() override;
  void ThinkNear() override;
  void FaceTarget(f32 step) override;
  // The leader has every member that is not acting press the aim.
  virtual void HoldAim();
  // The leader fires when every member is aimed; false when one is not.
  virtual bool FireVolley();
  virtual void FireSingle();
  virtual bool ShouldLeaveFormation();

  bool IsReadyToFire() const;
  bool IsLineOfFireClear() const;

 protected:
  // The reload time after a volley by the leader's level.
  f32 ReloadTime() const;
  bool RunsAimingAction() const;
};

class CAiStateTwoRankVolley : public CAiStateVolley {
 public:
  void ThinkOutOfReach() override;
  void ThinkNear() override;
  bool FireVolley() override;

 protected:
  // The members of this volley's rank, by member number (first to last).
  virtual void Rank(u32* first, u32* last) const;
  virtual u32 RankInput() const { return kAiInputRank2; }
  virtual f32 RankCountdown() const { return 2.0f; }
  // The leader's sequence after a volley; true when it is done.
  virtual void AdvanceRanks();
};

class CAiStateThreeRankVolley : public CAiStateTwoRankVolley {
 public:
  bool ShouldLeaveFormation() override { return false; }

 protected:
  void Rank(u32* first, u32* last) const override;
  u32 RankInput() const override { return kAiInputStanceMove; }
  f32 RankCountdown() const override { return 1.0f; }
  void AdvanceRanks() override;
};

class CAiStateGroupStrike : public CAiStateTroopMember {
 public:
  void Think() override { ThinkByLeaderRange(); }
  void ThinkOutOfReach() override;
  void ThinkNear() override;
  void FaceTarget(f32 step) override { CAiState::FaceTarget(step); }
  bool IsReadyToStrike() const;
};

class CAiStateMountedCharge : public CAiStateTroopMember {
 public:
  void Think() override;
  void ThinkOutOfReach() override;
  void ThinkNear() override;
  bool CanAct() override;

 protected:
  virtual void CheckChargeEnd();
  virtual u64 DroppedOnDismount() const;
  // A member follows its charging leader; true when it was handled as one.
  bool FollowLeaderCharge();
  // The leader's (or a bit-20 troop's) preconditions of a charge.
  bool MayCharge() const;
  // The points 1,500 then 500 beyond the target; true when one was free.
  bool TryChargePoints();
  // The other members of a charging leader.
  bool TroopMayCharge() const;
};

class CAiStateMountedRaid : public CAiStateMountedCharge {
 public:
  void ThinkNear() override;
  void GroupAttack();
  bool IsTargetAhead() const { return TargetAhead(); }

 protected:
  void CheckChargeEnd() override;
  u64 DroppedOnDismount() const override;
};
