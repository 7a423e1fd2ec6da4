#pragma once
// The fighter (ids 10 and 11, one object): never uses the plain charge,
// spends a gauge bar on an item effect when hurt, chains charges into
// specials against players, jumps out of hit stun, guards and evades the
// attacks a player aims at it, leaves targets that many others attack, and
// jumps again in the air.
#include "game/ai/ai_state.h"

class CAiStateFighter : public CAiState {
 public:
  bool ReactToTarget() override;
  void ThinkMid() override;
  bool ChargeAttack() override { return false; }
  bool TryExtraAction() override;
  bool SpecialMove() override;
  bool ThinkNearTroop() override;
  // The hit-stun escape: the class timer counts the stun, jump away or aside.
  bool UpdateWhileHit(f32 step) override;
  void OnPhase3() override;
  bool MayUseSpecial() override;
  bool TrySpecialCombo() override;
  void ContinueSpecial() override;
  bool EnterMode(CCharacter* character, u32 mode) override;
  void OnPhase7() override;
};
