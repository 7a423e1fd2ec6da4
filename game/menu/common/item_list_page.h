#pragma once
// CItemListPage: the material list page. Lists either every owned material
// or only those obtained since the battle began (current count minus the
// count kept when it began), with the item detail panel on the detail key,
// the points panel and the battle's reward panel. The screen that opens it
// calls one of the three Setup presets first; the page only looks (decide
// closes with 1 only in the preset that asks for it).
//
// CMaterialRewardPanel: the reward panel, a coin bar showing one number.
// Main thread only.
#include "game/ui/menu/menu_window.h"

class CItemList;
class CItemDetailPanel;
class CMenuScrollBar;
class CPointCounterPart;

class CMaterialRewardPanel : public CMenuPart {
 public:
  static constexpr f32 kSize[2] = {534, 72};
  // The menu texts' common list: the money label (the counter is money).
  static constexpr u32 kLabelList = 6, kLabelEntry = 329;
  static constexpr u32 kCoinSprite = 75;

  void Draw(u32 layer) override;
  void SetValue(u32 n) { value = n; }

  u32 value = 0;
};

class CItemListPage : public CMenuWindow {
 public:
  enum : u32 { kObtained = 0, kOwned = 1 };
  enum : u32 { kBrowsing = 0, kDetailShown = 1 };
  static constexpr u32 kDetailButton = 0x2;
  static constexpr u32 kBadge = 3;
  static constexpr u32 kVisibleRows = 10;
  static constexpr f32 kDetailAt[2] = {606, 453};
  static constexpr f32 kPointsRect[4] = {1302, 54, 1836, 138};  // corner to corner
  static constexpr f32 kRewardRect[4] = {396, 234, 930, 306};
  static constexpr u32 kOwnedCaption = 165, kOwnedIcon = 71;
  static constexpr u32 kObtainedDecideCaption = 120, kObtainedCaption = 82, kObtainedIcon = 2;
  // With it set, the owned list shows the roster's points.
  static constexpr u32 kPointsFlag = 14159;
  static constexpr const char* kEmptyOwnedText = "所持品はありません";
  static constexpr const char* kEmptyObtainedText = "獲得したアイテムはありません";

  CItemListPage() { cancelCloses = 1; }

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // Fills the list, sets the caption, resets the close state.
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  // Keeps the detail panel on the selected item.
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Owned list, cancel only; the points panel shows the roster's points
  // when game flag 14159 is set.
  void SetupOwnedMaterialList();
  // Obtained list, cancel only; the points gained (1 or more) and the
  // reward counter.
  void SetupObtainedMaterialList();
  // Obtained list, decide closes and cancel does not; the reward counter.
  void SetupObtainedMaterialListWithDecide();

  // The list as OnOpen fills it (the kind's rows, mode, layout, row 0).
  void FillList();
  u32 RowCount() const;

  CItemList* list = nullptr;
  CItemDetailPanel* detail = nullptr;
  CMenuScrollBar* scroll = nullptr;
  CPointCounterPart* points = nullptr;
  CMaterialRewardPanel* reward = nullptr;
  u32 listKind = kOwned;
  u32 pageState = kBrowsing;
  u32 decideCloses = 0;
  u32 cancelCloses = 0;
  u32 pointsShown = 0;

 private:
  void OpenPanel(CMenuObject* panel, const f32 rect[4]);
  void CloseDetail();
};

[[nodiscard]] CMenuWindow* CreateItemListPage(orgl::IMemoryAllocator* allocator);
// The reward panel (tag 45, Init); null when either fails.
[[nodiscard]] CMaterialRewardPanel* CreateMaterialRewardPanel(orgl::IMemoryAllocator* allocator);
