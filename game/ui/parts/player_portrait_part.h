#pragma once
// CPlayerPortraitPart: the portraits of the player characters in one
// rectangle (left, top, right, bottom), slot 0 in the left half and slot 1
// in the right half; the second only while its visibility word is set (its
// owner decides that). A slot without a person, or whose portrait is not
// loaded, draws nothing. Main thread only.
#include "game/ui/menu/menu_object.h"

class CPlayerPortraitPart : public CMenuPart {
 public:
  static constexpr u32 kSlots = 2;

  void Draw(u32 layer) override;

  // Where portrait `slot` goes: a square of the rectangle's height at the
  // start of the slot's half, with the slide offsets.
  void GetPortraitRect(u32 slot, f32 out[4]) const;
  // How many portraits a draw shows: 1, or 2 with the second visible.
  [[nodiscard]] u32 ShownSlots() const { return secondVisible ? kSlots : 1; }

  u32 secondVisible = 0;
};
