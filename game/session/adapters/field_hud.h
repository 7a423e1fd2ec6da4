#pragma once
// The HUD parts the field events drive (IEventBattle::FieldHud) over the
// battle's field menu: the notices open its pages (entry card, award, info,
// result, the families' page 3), its "last page" is the call-point gauge
// strip that steps aside while a conversation or an activity runs, a shown
// page holds the field events back, and the speech balloons are menu text
// boxes on the main heap. Without a field menu the notices show nothing.
// Main thread only.
#include "game/event/event_services.h"

namespace adapters {

// The adapter; its field menu calls do nothing while the battle has no
// field menu (game modes other than 0 and 3), its balloons work without.
IEventFieldHud* FieldHud();

}  // namespace adapters
