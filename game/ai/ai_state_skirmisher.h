#pragma once
// Two states that keep their distance from the fight:
//   id 6   CAiStateSkirmisher      falls back at an angle near its target; faces it and
//                                  holds the stance move (0x10000) further off
//   id 22  CAiStateObjectOperator  walks to a stand point beside its officer's stage
//                                  object and presses it (0x20000) every 6 s
#include "game/ai/ai_state_melee.h"

struct SEntryRect;

class CAiStateSkirmisher : public CAiState {
 public:
  void ThinkOutOfReach() override { Idle(); }
  void ThinkFar() override { ThinkMid(); }
  void ThinkMid() override;
  void ThinkNear() override;
  // Guard and circle (bit 25 or 26) while facing the target within 5
  // degrees; never evades and ignores the officer's state bits.
  void GuardIfFacing() override;
  // Holds the stance move while its countdown runs.
  void ContinueCombo() override;
  // Away from the target, turned by -45, 0 or +45 degrees, for 80-136 frames.
  virtual void FallBack();
  // The stance move for 5 s once facing the target within 3 degrees.
  virtual void UseStanceMove();
};

class CAiStateObjectOperator : public CAiStateStanceAttacker {
 public:
  static constexpr u32 kZoneNone = 3;

  void Decide() override;
  void Think() override;
  void FaceTarget(f32 step) override;
  void ApproachObject();
  void OperateObject();
  void ContinueOperate();
  // The first entry zone (0-2) holding the character; 3 without an object
  // or stage data for it.
  u32 GetObjectZone() const;
  bool HasObject() const;

 private:
  // The officer's stage entry; false when the stage has no data for it.
  bool ObjectRect(SEntryRect* rect) const;
  // The facing of the zone-1 band's side code; false without stage data.
  bool ObjectFacing(f32* x, f32* z) const;
};
