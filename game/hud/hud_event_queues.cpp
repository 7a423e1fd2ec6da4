/*
 * Both queues are arrays kept packed from index 0, with a sentinel in the free slots. Push fills
 * the first free slot and Pop shifts the rest down, so index 0 is the oldest.
 */
#include "game/hud/hud_event_queues.h"

#include <algorithm>
#include <iterator>

void CHudHelpPopupQueue::Clear() { std::fill(std::begin(entries), std::end(entries), kEnd); }

bool CHudHelpPopupQueue::Push(u32 entry) {
  // kEnd itself is refused because, once stored, it would read as a free slot.
  if (entry >= kEnd) return false;
  for (u8& e : entries) {
    if (e == kEnd) {
      e = static_cast<u8>(entry);
      return true;
    }
  }
  return false;
}

u32 CHudHelpPopupQueue::Pop() {
  const u32 first = entries[0];
  // Popping an empty queue moves sentinels only, so it stays empty.
  std::copy(std::begin(entries) + 1, std::end(entries), std::begin(entries));
  entries[kSize - 1] = kEnd;
  return first;
}

void CHudCaptionList::Clear() { std::fill(std::begin(ids), std::end(ids), kEmpty); }

bool CHudCaptionList::Push(u32 id) {
  if (id > kMaxId) return false;
  // The range check above keeps this cast from changing the id.
  if (std::find(std::begin(ids), std::end(ids), static_cast<u16>(id)) != std::end(ids)) return false;
  for (u16& e : ids) {
    if (e == kEmpty) {
      e = static_cast<u16>(id);
      return true;
    }
  }
  return false;
}

u32 CHudCaptionList::Pop() {
  const u32 first = ids[0];
  std::copy(std::begin(ids) + 1, std::end(ids), std::begin(ids));
  ids[kSize - 1] = kEmpty;
  return first;
}

u32 CHudCaptionList::Count() const {
  return static_cast<u32>(std::count_if(std::begin(ids), std::end(ids), [](u16 e) { return e != kEmpty; }));
}
