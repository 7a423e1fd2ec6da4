#pragma once
// The battle's player persons 1929-1932 as the name texts ask for them: the
// character of each player slot's unit record and the roster's look record
// of the player-made character.
#include "game/data/campaign_services.h"

namespace adapters {

ICustomPersons* CustomPersons();

}  // namespace adapters
