#pragma once
// The two small queues the battle events fill on the HUD: the help pop-ups
// (pop-up table entries, shown one at a time on the global guide pop-up
// once it is free) and the captions (caption ids, each queued once while
// it waits). Both keep arrival order; a full queue takes nothing.
#include "platform/types.h"

class CHudHelpPopupQueue {
 public:
  static constexpr u32 kSize = 16;
  static constexpr u8 kEnd = 98;  // the pop-up table's size: no entry

  void Clear();
  // False for an entry past the table or when the queue is full.
  [[nodiscard]] bool Push(u32 entry);
  // The oldest entry, taken off; kEnd when empty.
  u32 Pop();
  [[nodiscard]] bool IsEmpty() const { return entries[0] == kEnd; }

  u8 entries[kSize] = {kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd,
                       kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd, kEnd};
};

class CHudCaptionList {
 public:
  static constexpr u32 kSize = 4;
  static constexpr u32 kMaxId = 169;
  static constexpr u16 kEmpty = 0xFFFF;

  void Clear();
  // False for an id above 169, one already queued, or a full list.
  [[nodiscard]] bool Push(u32 id);
  // The oldest caption, taken off; kEmpty when none waits.
  u32 Pop();
  [[nodiscard]] u32 Count() const;

  u16 ids[kSize] = {kEmpty, kEmpty, kEmpty, kEmpty};
};
