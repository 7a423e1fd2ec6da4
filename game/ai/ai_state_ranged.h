#pragma once
// Single units that are no plain foot fighters:
//   id 1   CAiStateShooter        holds its aim (0x200000), turns and pitches onto the
//                                 target, fires (1) at a standing target; backs off by weight
//   id 8   CAiStateRangedFighter  faces its target, shoots (0x10000) down a clear lane,
//                                 guards and circles, backs off near the target
//   id 12  CAiStateMounted        strikes to one side, guards ahead, swerves otherwise,
//                                 aims past the target, jumps obstacle cells (also every
//                                 mounted character without a mounted formation)
//   id 23  CAiStateCompanion      follows its target while it may; stops being a
//                                 companion when no player is near (every kind-A command)
#include "game/ai/ai_state.h"

class CAiStateShooter : public CAiState {
 public:
  void ClearInput() override;
  bool ReactToTarget() override { return false; }
  bool OverrideRoute() override;
  void Think() override;
  void ThinkOutOfReach() override;
  void ThinkFar() override;
  void ThinkMid() override;
  void ThinkNear() override;
  void Idle() override;
  // Turns toward the target and takes half the line's pitch; aimed (bit 38)
  // once facing within 3 degrees and pitched within 2.
  void FaceTarget(f32 step) override;
  bool CanAct() override;
  virtual void ReadyAim();
  virtual void Fire();
  virtual void Reposition();
  // A troop with flag 0x200 fires blind; others need a lane with clearance
  // 5 and walk on (or keep aiming) when it is blocked.
  bool CheckLineOfFire();
  bool ShouldFire() const;
};

class CAiStateRangedFighter : public CAiState {
 public:
  bool ReactToTarget() override { return false; }
  void ThinkOutOfReach() override { ThinkFar(); }
  void ThinkFar() override;
  void ThinkMid() override;
  void ThinkNear() override;
  void GuardIfFacing() override;
  void FaceTarget(f32 step) override;
  virtual void Shoot();
  virtual void Reposition();
  // A lane with clearance 5 to the target; a blocked one drops the aim and walks on.
  bool IsLaneClear();
  bool ShouldShoot() const;
};

class CAiStateMounted : public CAiState {
 public:
  // A waypoint on an obstacle cell (flag 8) is jumped.
  bool OverrideMove() override;
  void Think() override;
  void ThinkFar() override;
  void ThinkMid() override;
  // Strikes a target -135 to -45 degrees off its facing, guards one within
  // 45 degrees ahead, else swerves at a right angle (bit 28).
  void ThinkNear() override;
  bool TryExtraAction() override;
  void FaceTarget(f32 /*step*/) override {}
  // 90 units beside the target, square to the own facing.
  void DestinationToTarget() override;
};

class CAiStateCompanion : public CAiState {
 public:
  void Decide() override;
  void FaceTarget(f32 /*step*/) override {}
};
