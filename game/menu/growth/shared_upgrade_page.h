#pragma once
// CSharedUpgradePage: page 6 of the chara upgrade screen. Raises the
// roster-wide upgrade level (0-2), which belongs to no chara: one row per
// level step the chapter opens, with its price and a done mark; decide on
// the next step asks in the prompt box and pays with money. Main thread
// only.
#include "game/menu/menu_factory.h"
#include "game/ui/lists/menu_list.h"

class CMoneyCounter;

// One level step: its label, the price and a done mark.
class CSharedUpgradeRow : public CMenuPart {
 public:
  void Draw(u32 layer) override;

  u32 selected = 0;
  u32 done = 0;
  u32 price = 0;
  u32 step = 0;  // the row offers level step + 1
};

// The step rows under a list cursor.
class CSharedUpgradeList : public CMenuList {
 public:
  static constexpr u32 kRows = 7;

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  // The transitions, the cursor while input is on, then each row's
  // selected flag and step.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void Close() override;

  CSharedUpgradeRow* rows[kRows] = {};
  u32 rowCount = 0;
};

class CSharedUpgradePage : public CMenuWindow {
 public:
  static constexpr f32 kListRect[4] = {659, 234, 1265, 306};  // left, top, right, bottom
  static constexpr f32 kMoneyRect[4] = {1302, 54, 534, 84};  // x, y, width, height
  static constexpr f32 kRowWidth = 606, kRowHeight = 72;
  static constexpr u32 kCaption = 252;
  static constexpr i32 kHeader = 76;
  static constexpr u32 kTextList = 5, kPromptEntry = 139, kMessageEntry = 140;
  static constexpr u32 kMaxLevel = 2;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;

  CSharedUpgradeList* list = nullptr;
  CMoneyCounter* money = nullptr;
  char text[256] = {};

 private:
  static void OnYes(CMenuWindow* window);
  static void OnNo(CMenuWindow* window);
};

// The rows for the current level and chapter; opens the list when it has any.
void FillSharedUpgradeRows(CSharedUpgradePage* page);

CMenuWindow* CreateSharedUpgradePage(orgl::IMemoryAllocator* allocator);
