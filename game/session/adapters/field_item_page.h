#pragma once
// The field event queue's item page (g_EventServices.fieldPages) over the
// menus' item choice page: the gift list for a person, the use list before
// fishing, the second list before the barrage game and the third before a
// placement; and the field menu's sub-dialog over its notice. Main thread
// only.
#include "game/event/event_services.h"

namespace adapters {

// Both pages, made on the main heap (null when it refuses).
IEventFieldPages* FieldPages();

// The chara whose person index record is `person`; -1 without one.
i32 CharaOfPersonRecord(u32 person);

}  // namespace adapters
