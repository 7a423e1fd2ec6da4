#pragma once
// Two states that stand apart from the troop fighting: the stationary
// attacker (id 24) never walks and attacks every 5-10 s; the field evader
// (id 39) walks, dashes away from near enemy troop leaders and plays idle
// actions while it stands.
#include "game/ai/ai_state_melee.h"

class CAiStateStationaryAttacker : public CAiState {
 public:
  void Decide() override;
};

// Keeps the evader's dash (CAiStateEvader::Evade).
class CAiStateFieldEvader : public CAiStateEvader {
 public:
  void Decide() override;
  // Turning toward the speaker while the player's character talks to it.
  bool AdjustFacing(orgl::S_FLOAT_VECTOR4* direction) override;
  // The nearest enemy troop leader within the near range radius, highest
  // priority first; true when one became the target.
  bool FindEnemyTroopLeader();
  void UpdateIdleTimer(f32 step);
  void PlayIdleActionSet(f32 step, u32 set);
};

// One entry of an idle-action set of the game data (6 bytes stored; 4 a set).
struct SAiIdleActionEntry {
  i16 actionId = -1;
  i16 weight = 0;
  i8 pause = 0;
};
