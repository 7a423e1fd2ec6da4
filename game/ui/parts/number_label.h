#pragma once
// CUiNumberLabel: the quantity field of item and shop pages. A small panel
// with the number in two or three digits (leading zeros grey) and an arrow
// above and below. The owning page reads the pad, sets the number and bumps
// the arrow of the direction it moved; the label only draws and animates.
// Main thread only.
#include "game/ui/menu/menu_object.h"

class CUiNumberLabel : public CMenuObject {
 public:
  enum : u32 { kTwoDigits = 0, kThreeDigits = 1 };
  static constexpr f32 kBumpTime = 0.2f;  // seconds
  static constexpr f32 kBumpHeight = 5.0f;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Two digits up to a maximum of 99, three up to 999; a larger maximum
  // keeps the layout.
  void SetValue(i32 number, i32 max);
  void PulseUp() { upBump = kBumpTime; }
  void PulseDown() { downBump = kBumpTime; }

  i32 value = 0;
  i32 maximum = 0;
  u32 layout = kThreeDigits;
  f32 upBump = 0.0f;  // seconds left
  f32 downBump = 0.0f;
};
