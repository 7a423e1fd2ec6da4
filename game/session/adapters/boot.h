#pragma once
// The boot and start-up states' calls as the composition root fills them.
#include "game/session/boot_states.h"

namespace adapters {

S_BOOT_SERVICES BootServices();

}  // namespace adapters
