#pragma once
// The 2-D scene script player's war-map pages (`IEventMenus::WarMapPages`):
// the battle-entry sequence's map page, the pin layer's plate and one pin
// widget placed and drawn for each pin the player draws.
#include "game/event/event_services.h"

class CWarMapPage;
class CWarMapPinLayer;

namespace adapters {

IEventWarMapPages* WarMapPages();
// For inspection: the page and the layer behind WarMapPages().
CWarMapPage& WarMapPage();
CWarMapPinLayer& WarMapPinLayer();

}  // namespace adapters
