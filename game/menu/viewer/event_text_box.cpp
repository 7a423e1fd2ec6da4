/*
 * Ends a text box with its memory or in place, by one flag bit.
 */
#include "game/menu/viewer/event_text_box.h"

void CEventTextBox::DeleteWithFlags(CEventTextBox* box, u32 flags, orgl::IMemoryAllocator* allocator) {
  if (!box) return;
  if (flags & kDeleteFreesMemory) {
    CMenuObject::Delete(allocator, box);
    return;
  }
  box->~CEventTextBox();
}
