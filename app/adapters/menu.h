#pragma once
// The menu screens' calls (game/menu) as the composition root fills them.
#include "game/menu/menu_services.h"

namespace adapters {

SMenuServices MenuServices();

}  // namespace adapters
