#pragma once
// The settings store (app/settings.h) as the save worker and the engine's
// texture sets read it.
#include "game/data/save_services.h"

namespace adapters {

// Setting 20, the save-data slot; each call takes the store's lock.
ISaveSettings* SaveSettings();
// The live texture-filter setting.
u32 TexFilterSetting();

}  // namespace adapters
