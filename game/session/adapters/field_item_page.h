#pragma once
// The field event queue's item page (g_EventServices.fieldPages) over the
// menus' item choice page: the gift list for a person, the use list before
// fishing, the second list before the barrage game and the third before a
// placement. The field menu's sub-dialog has no page yet. Main thread only.
#include "game/event/event_services.h"

namespace adapters {

// createItemListPage makes the page on the main heap (null when it cannot);
// createFieldSubDialog stays empty.
const S_EVENT_FIELD_PAGES* FieldPages();

// The chara whose person index record is `person`; -1 without one.
i32 CharaOfPersonRecord(u32 person);

}  // namespace adapters
