#pragma once
// CItemChoicePage: the list a field event asks the player to pick an item
// from: give an item to a character (then a count, and a yes/no prompt),
// use an item (item 102 first, counting what the event's character may
// still use), or one of two further filtered lists. The field event
// manager sets the mode, opens and steps the page, and reads the choice
// back once it closed with 1. Main thread only.
#include "game/hud/fieldmenu/field_pages.h"

class CItemList;
class CItemDetailPanel;
class CMenuScrollBar;

class CItemChoicePage : public CFieldWindow {
 public:
  enum : u32 { kGive = 0, kUse = 1, kSecond = 2, kThird = 3, kNoMode = 4 };
  static constexpr u32 kLimitItem = 102;
  static constexpr u32 kVisibleRows = 8;
  // Badges of the give list: the character's favourite item, an item of
  // its liked kind, any other; the other lists' rows carry 3.
  enum : u32 { kBadgePlain = 0, kBadgeLikedKind = 1, kBadgeFavourite = 2, kBadgeOther = 3 };
  static constexpr u32 kPromptList = 5;
  static constexpr u32 kPrompts[4] = {85, 87, 91, 94};
  static constexpr u32 kListCaptions[4] = {149, 303, 196, 201};
  static constexpr u32 kCountCaptions[4] = {150, 303, 197, 202};
  static constexpr const char* kEmptyText = "所持品はありません";
  static constexpr f32 kDetailRect[4] = {234, 666, 954, 930};  // corner to corner

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // Fills the list; with rows the detail panel opens on row 0.
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;
  bool IsPageDone() override { return false; }
  bool CanLeavePage() override { return true; }

  void SetItemChoiceUse() { SetMode(kUse); }
  void SetItemChoiceSecond() { SetMode(kSecond); }
  void SetItemChoiceThird() { SetMode(kThird); }
  void SetItemChoiceGive(i32 chara);

  // The chosen count (1 in the lists without a count), the badge and the
  // item of the selected row (0 and 70 without rows).
  i32 GetItemChoiceCount() const;
  u32 GetItemChoiceBadge() const;
  u32 GetItemChoiceItem() const;

  // The list as OnOpen fills it.
  void FillList();
  // max(0, limit - used) for item 102: the limit from data, the used count
  // of the field event's character from the save, in 32-bit signed.
  static i32 LimitItemCount();

  CItemList* list = nullptr;
  CItemDetailPanel* detail = nullptr;
  CMenuScrollBar* scroll = nullptr;
  u32 mode = kNoMode;
  i32 chara = -1;
  u32 counted = 0;
  u32 decideEnabled = 1;
  char prompt[512] = {};

 private:
  void SetMode(u32 m);
  void Decide();
  void ShowCaption(const u32 (&captions)[4]) const;
  static void OnYes(CMenuWindow* window);
  static void OnNo(CMenuWindow* window);
};

[[nodiscard]] CItemChoicePage* CreateItemChoicePage(orgl::IMemoryAllocator* allocator);
// The chara parameter data's value word holding the use limit of item 102,
// and the growth record counter holding how many a character has used.
inline constexpr u32 kItemUseLimitWord = 3;
inline constexpr u32 kItemUseCounter = 3;
