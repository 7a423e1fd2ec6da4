#pragma once
// Shared set-up of the AI benchmarks' troops.
#include "game/ai/ai_command.h"
#include "game/battle/character.h"

namespace bench {

// Member `m` of troop `t`: command `c` linked after the member before it,
// its character placed and standing at (x + 60 m, z), in state `stateId`.
inline void PlaceTroopMember(CAiCommand* c, CTroop* t, u32 m, CCharacter* ch, f32 x, f32 z, u32 stateId) {
  constexpr u64 kPlaced = (u64{1} << 62) | (u64{1} << 63);
  LinkCommand(c, m == 0 ? nullptr : c - 1);
  SetupCommandFlags(c, t, m);
  ch->m_stats.aiCommand = c;
  ch->m_stateA |= kPlaced;
  ch->m_position = ch->m_groundPosition = {x + 60.0f * static_cast<f32>(m), 0.0f, z, 1.0f};
  ch->m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  c->character = ch;
  c->stateId = stateId;
  c->inUse = 1;
}

}  // namespace bench
