#pragma once
// The gift of items to a person met in the field: the item page in gift
// mode, the value of the gift, the person's affinity and reply, the notice
// and, at full affinity, the reward. Main thread only.
#include "game/event/field/field_event_queue.h"

namespace field_kinds {

constexpr u16 kMaxAffinity = 1000;

// Kind 10: the page in gift mode for the person, opened; sequence bit 23.
void OpenGiftPage(CFieldEventQueue& queue, u32 person);
// The step of item page mode 0 (page result r): true while it holds the frame.
bool StepGift(CFieldEventQueue& queue, u32 result);

}  // namespace field_kinds
