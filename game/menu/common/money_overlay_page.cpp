/*
 * Builds a page around a single money counter that the page owns from OnInit to OnTerm. The
 * factories pick the header words and the close mode, OnOpen copies the words into the window's
 * header fields, and Close uses the mode to decide how the counter goes away.
 */
#include "game/menu/common/money_overlay_page.h"

namespace money_overlay {
constexpr u32 kShopCaption = 205;
constexpr i32 kShopIcon = 35;
}  // namespace money_overlay

CMoneyCounter* CreateMoneyPart(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMoneyCounter>(allocator);
}

CMenuWindow* CreateShopMoneyPage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CMoneyOverlayPage>(allocator, money_overlay::kShopCaption, money_overlay::kShopIcon,
                                             static_cast<u32>(CMoneyOverlayPage::kHidePartFirst));
}

CMenuWindow* CreatePlaceMoneyPage(orgl::IMemoryAllocator* allocator) { return CreateShopMoneyPage(allocator); }

bool CMoneyOverlayPage::OnInit(orgl::IMemoryAllocator* allocator) {
  money = CreateMoneyPart(allocator);
  if (!money || !AllocChildren(allocator, 1)) return false;
  SetChild(0, money, kDefaultChildLayer, false, false, false, false);
  // The constant holds a size but the part wants corners: right is 1302 + 534 = 1836, bottom is 54
  // + 84 = 138.
  money->rect[0] = kPartRect[0];
  money->rect[1] = kPartRect[1];
  money->rect[2] = kPartRect[0] + kPartRect[2];
  money->rect[3] = kPartRect[1] + kPartRect[3];
  return true;
}

void CMoneyOverlayPage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, money);
  money = nullptr;
}

void CMoneyOverlayPage::OnOpen() {
  captionMessage = m_caption;
  iconGroup = m_icon;
  iconIndex = -1;
}

// The part is dealt with before the page's own close starts.
void CMoneyOverlayPage::Close() {
  if (money) {
    if (m_closeMode == kHidePartFirst) {
      money->Hide();
    } else {
      money->Close();
    }
  }
  CMenuObject::Close();
}

void CMoneyOverlayPage::RefreshMoney() {
  if (money) money->SnapToValue();
}
