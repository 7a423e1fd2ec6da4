#pragma once
// The glossary page (game/menu/system) behind the event subsystem's
// IEventGlossaryPage: what IEventMenus::CreateGlossaryPage makes for the
// field event manager.
#include "game/event/event_services.h"

namespace adapters {

// A glossary page on the main heap (tag 45); null when it cannot be made.
IEventGlossaryPage* MakeGlossaryPage();

}  // namespace adapters
