#pragma once
// CBattleSelectTabHeader: the bar of the battle-entry selection screen that
// names the list shown (wars or goals) beside the tab-switch button, whose
// arrow jumps 5 px right for 0.2 s when the button is pressed, even when
// there is no other list to switch to. Main thread only.
#include "game/ui/menu/menu_object.h"

class CBattleSelectTabHeader : public CMenuPart {
 public:
  static constexpr f32 kFlashTime = 0.2f;  // seconds
  static constexpr f32 kFlashReach = 5.0f;
  enum : u32 { kWarTab = 0, kGoalTab = 1 };

  [[nodiscard]] bool Init(orgl::IMemoryAllocator*) override { return true; }
  // The flash runs out (not below 0), then the transition.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Flash() { flash = kFlashTime; }
  // The label's font size: 30 lowered by 1 while wider than 240 px.
  static f32 LabelSize(const char* text);

  u32 tab = kWarTab;
  f32 flash = 0.0f;
};

// The tab after `current` (0 or 1) in the order {0, 1}, wrapping, whose
// entry of `enabled` is set; `current` itself when no other is.
u32 NextSelectTab(u32 current, const u32 (&enabled)[2]);
