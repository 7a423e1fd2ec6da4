#pragma once
// The hand-to-hand unit states: small variations of the base state.
//   id 0     CAiStateFootSoldier     approaches and keeps moving only while the way is not crowded
//   id 9     CAiStateStanceFighter   as 0, and fights from a special stance for up to 10 s
//   id 2     CAiStateDasher          guards, backs off, leaps in; dashes at targets with a free lane
//   ids 3, 7 CAiStateStanceAttacker  attacks whatever its stance and keeps pressing while out of reach
//   id 5     CAiStateEvader          dashes 500 units away from targets that come near
#include "game/ai/ai_state.h"

class CAiStateFootSoldier : public CAiState {
 public:
  bool KeepMoving() override;
  bool Approach() override;
};

class CAiStateStanceFighter : public CAiStateFootSoldier {
 public:
  void Decide() override;
  bool OverrideRoute() override;
  bool SpecialMove() override;
  void Idle() override;
  bool CanAct() override;
  // A target in range mode 0 lies ahead: the facing's dot product with the
  // (unnormalised) vector to it is at least cos 45 degrees.
  bool IsTargetAhead() const;
};

class CAiStateDasher : public CAiState {
 public:
  void ThinkMid() override;
  bool Engage() override;
  bool Approach() override;
  void ContinueCombo() override;
  void ContinueCombo2() override;
  // The dash (0x10000) toward the destination when at most two units stand
  // within 100 of the lane.
  virtual bool TryDash();
};

class CAiStateStanceAttacker : public CAiState {
 public:
  bool TryStanceAttack() override;
  bool TryJumpAttack() override { return false; }
  bool TryMountedTargetAttack() override { return false; }
  bool SpecialMove() override;
  void ContinueCombo() override;
};

class CAiStateEvader : public CAiState {
 public:
  void Decide() override;
  // Dashes 500 units away from the target: the first of -45, 0 and +45
  // degrees that meets the officer's destination, else a drawn free one,
  // else a sidestep at 45 degrees toward the target.
  virtual void Evade();
  // The strongest enemy troop within the near radius whose leader may be
  // chased (a player's, or one aiming at the own troop); true when found.
  bool PickNearbyEnemy();
};

// The stance attacker's special move (0x10000 toward the destination, engaged),
// which other classes take over as it is.
bool StanceAttackerSpecialMove(CAiState* state);
