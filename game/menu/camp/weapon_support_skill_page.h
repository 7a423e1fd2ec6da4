#pragma once
// The weapon support skill settings page of the camp roots: a place held
// for a settings screen. It shows its title alone, reads and changes no
// progress, and leaves on cancel with result 2. Main thread only.
#include "game/ui/menu/menu_window.h"

class CWeaponSupportSkillPage : public CMenuWindow {
 public:
  static constexpr const char* kTitle = "武器支援スキル設定";
  static constexpr f32 kTitleAt[2] = {960, 540};
  static constexpr f32 kTitleSize = 28;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator*) override { return true; }
  void OnTerm(orgl::IMemoryAllocator*) override {}
  // Cancel of the page's pad: result 2, sound 2; every other button nothing.
  void UpdateInput(f32 dt) override;
  void DrawMain(u32 layer) override;
};

// The camp roots' factory (tag 45, constructed, Init; null on failure).
[[nodiscard]] CWeaponSupportSkillPage* CreateWeaponSupportSkillPage(orgl::IMemoryAllocator* allocator);
