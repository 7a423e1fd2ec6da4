#pragma once
// The battle as the online layer reads and writes it (game/online's
// INetBattle): the battle-wide state, the officer, troop and force tables,
// the AI command table, the battle world's characters and the stage. While
// no battle exists every record answers "none".
#include "game/online/net_battle.h"

namespace adapters {

INetBattle* NetBattle();

}  // namespace adapters
