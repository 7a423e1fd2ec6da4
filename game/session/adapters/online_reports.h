#pragma once
// What the battle rules and the AI tell the other member of an online
// battle, over the online layer's senders (game/online/net_senders.h).
#include "game/ai/ai_services.h"
#include "game/battle/rules/rules_services.h"

namespace adapters {

// The rules' online role: the session's status word, values and notices, the side
// gauge's change (type 22), the restored unit (17), the local player's
// special move (15), relocation (16), command and position (17) and
// officer state (27), the host's officer lives (27, life only) and the
// troop table's lost troops (14).
IBattleRulesOnline* BattleRulesOnline();
// The AI's: a troop's stage-object hit, a leader command's defeat (13), a
// character's life loss (28),
// an item drop (18: the troop, its pick-up kind and amount and the place,
// which marks the officer's one drop on the other member) and an item
// effect of a kind the session shares (20: the projectile set an item
// launched, which the other member launches from the same player's force).
IAiOnline* AiOnline();

}  // namespace adapters
