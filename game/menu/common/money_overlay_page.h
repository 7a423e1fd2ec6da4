#pragma once
// CMoneyOverlayPage: the money overlay of the camp screens (the equipment
// screen, the shop, the place event screen). One money part at the top
// right that stays on screen while the screen's other pages change; the
// root snaps it to the roster's money before opening it. Each screen's page
// differs only in its header words and in how it closes. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/parts/money_counter.h"

class CMoneyOverlayPage : public CMenuWindow {
 public:
  static constexpr f32 kPartRect[4] = {1302, 54, 534, 84};  // x, y, width, height

  // How Close treats the money part: closed with the page (the page waits
  // for it), or hidden at once first.
  enum : u32 { kCloseWithPart = 0, kHidePartFirst = 1 };

  CMoneyOverlayPage(u32 caption, i32 icon, u32 closeMode)
      : m_caption(caption), m_icon(icon), m_closeMode(closeMode) {}

  // The money part as child 0 (layer 7, no flags) at its rectangle.
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32) override { return 0; }
  void Close() override;

  // The part shows the roster's money at once.
  void RefreshMoney();

  CMoneyCounter* money = nullptr;

 private:
  u32 m_caption;
  i32 m_icon;
  u32 m_closeMode;
};

// The money part (tag 45, Init); null when either fails.
CMoneyCounter* CreateMoneyPart(orgl::IMemoryAllocator* allocator);
// The shop's and the place event screen's overlays: header 205/35, the part
// hidden at once when the page closes.
CMenuWindow* CreateShopMoneyPage(orgl::IMemoryAllocator* allocator);
CMenuWindow* CreatePlaceMoneyPage(orgl::IMemoryAllocator* allocator);
