#pragma once
// The engine's accessory kinds as the game starts them: every creator
// registered in start-up order, the G-buffer option table sized, and the
// shared parameter objects made current before the first shader naming
// their accessory is created. Registering twice does nothing more.
#include "engine/core/memory.h"

namespace orgl {

// Every name but "BillboardShadow", in start-up order; after "LPV",
// "VolumetricFog", "OccFader", "GlossinessFader", "Weathering" and
// "IndexedRim" their new shared objects become current (the LPV one
// committed once without a shader). False when an object or the option
// table cannot be made; the creators stay registered.
[[nodiscard]] bool RegisterEngineAccessories(IMemoryAllocator* allocator);
// The map scene renderer's own: "Billboard", "BillboardShadow", "PatternMap", "DetailMap".
void RegisterMapSceneAccessories();
// Clears the current shared objects (releasing them) and the G-buffer
// option table; creators stay registered.
void ReleaseEngineAccessories();

}  // namespace orgl
