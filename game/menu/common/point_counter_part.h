#pragma once
// CPointCounterPart: the points display of the material list page and the
// recruit screen: a bar with an icon, a label and a number. Reset, it rolls
// one point a frame toward the roster's points; given a fixed value (the
// points gained in the last battle) it shows that value under the second
// label and stays. Main thread only.
#include "game/ui/menu/menu_object.h"

class CPointCounterPart : public CMenuPart {
 public:
  // The menu texts' common list: the points label and the gained label.
  static constexpr u32 kLabelList = 6, kPointsLabel = 339, kGainedLabel = 145;
  static constexpr u32 kIconSprite = 191;
  static constexpr f32 kSize[2] = {534, 84};
  enum : u32 { kRolling = 0, kFixed = 1 };

  // 1 in the update that completes a close (the base part's); while open
  // and rolling, the shown value steps one toward the points.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // Shows the roster's points and rolls after them.
  void ResetPointCounter();
  // Shows the value under the second label, without rolling.
  void ShowValue(u32 value);

  u32 shown = 0;
  u32 labelSwitch = kRolling;
};

// The points panel (tag 45, Init); null when either fails.
CPointCounterPart* CreatePointsPanel(orgl::IMemoryAllocator* allocator);
