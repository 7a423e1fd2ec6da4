#pragma once
// State id 4: strike and withdraw. Every attack press is followed by three to
// four seconds of moving away from the destination point; engaged, the unit
// backs away or, far from its target, sidesteps briefly.
#include "game/ai/ai_state.h"

class CAiStateHitAndRun : public CAiState {
 public:
  void ThinkMid() override;
  void ThinkNear() override;
  bool TryAttack() override;
  bool Engage() override;
  bool SpecialMove() override;
  void ContinueCombo() override;
  virtual void BackAway();
  virtual void Strafe();
};
