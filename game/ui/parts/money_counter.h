#pragma once
// CMoneyCounter: the money display of the camp, shop and item pages: a bar
// with a coin, a label and a number that counts toward the roster's money
// by 123 an update, so purchases and rewards count visibly. Pages snap it to
// the money when they open. Main thread only.
#include "game/ui/menu/menu_object.h"

class CMoneyCounter : public CMenuObject {
 public:
  static constexpr i32 kStep = 123;
  static constexpr i32 kMaxShown = 999999;
  // The menu texts' common list and its money label.
  static constexpr u32 kLabelList = 6, kLabelEntry = 329;

  // 1 in the update that completes a close.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Shows the money at once and lets the display move again.
  void SnapToValue();
  // The roster's money word, read as the signed word it is.
  static i32 Money();

  i32 displayed = 0;
  u32 hold = 0;  // non-zero: the display stays
};
