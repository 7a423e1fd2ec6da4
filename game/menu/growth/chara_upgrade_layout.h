#pragma once
// CCharaUpgradeLayout: the chara upgrade screen (flow state 29). A menu page
// leads to the pages that spend money (or the roster's experience stock) on
// the playable charas: the level from the stock (page 2), upgrade stages A,
// B and C (pages 3-5), the roster-wide upgrade level (page 6) and the
// level-cap stage (page 7); stage A's page can show a chara's skills (page
// 1). Leaving the menu page closes the screen with 2; the flow state then
// pops.
//
// The owning flow state: create with CreateCharaUpgradeLayout (a null
// answer fails its Enter), OpenWithParam (0: player 0) with a 0.25 s
// fade-in, step it every frame and draw it on layer 7, pop on the step's
// 2, destroy it on Leave. Main thread only.
#include "game/menu/menu_factory.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/menu_layout.h"

class CMoneyCounter;

// Page 0: the rows that lead to the other pages, each hidden by its bit of
// the upgrade lock byte, with an availability badge and a one-time pop-up.
class CCharaUpgradeMenuPage : public CMenuWindow {
 public:
  static constexpr u32 kRows = 7;  // row ids 0-6
  static constexpr u32 kExitRow = 6;
  static constexpr u32 kLockedRows = 6;
  static constexpr u32 kLockBit = 80;  // progress bit of row 0; row r is 80 + r
  static constexpr u32 kLabelList = 7;
  static constexpr u32 kPairs[kRows] = {35, 37, 22, 36, 73, 34, 38};
  static constexpr u32 kLabels[kRows] = {93, 94, 95, 96, 97, 98, 99};
  static constexpr i32 kPopups[kLockedRows] = {74, 75, 76, 77, 78, 79};
  // The order the one-time pop-ups are offered in.
  static constexpr u32 kPopupOrder[kLockedRows] = {0, 1, 2, 3, 5, 4};
  static constexpr u32 kCaption = 151;
  static constexpr i32 kHeader = 47;
  static constexpr f32 kMoneyRect[4] = {1302, 54, 534, 84};  // x, y, width, height

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;

  // The row the cursor starts on when the page next opens; the money shows
  // the roster's money at once.
  void SetRememberedRow(u32 rowId);
  // The row id of the entry under the cursor; kRows without one.
  u32 GetSelectedRow() const;

  CImagePairPanel* panel = nullptr;
  CMoneyCounter* money = nullptr;
  u32 rowShown[kLockedRows] = {};
  u32 rememberedRow = 0;
};

// Rebuilds the panel's entries and puts the cursor on `rowId` (the first
// entry when that row is hidden).
void BuildUpgradeMenuRows(CCharaUpgradeMenuPage* page, u32 rowId);
// Whether row r (0-5) has something to raise for a joined chara; money is
// not asked. Row 0 is always false.
bool IsUpgradeRowAvailable(u32 row);

class CUpgradeStageAPage;

class CCharaUpgradeLayout : public CMenuLayout {
 public:
  enum : i32 {
    kPageMenu = 0, kPageSkill = 1, kPageExp = 2, kPageStageA = 3, kPageStageB = 4, kPageStageC = 5,
    kPageShared = 6, kPageLevelCap = 7
  };
  static constexpr i32 kPageCount = 8;
  // Menu row id -> page; row 6 (8) leaves.
  static constexpr i32 kRowPages[CCharaUpgradeMenuPage::kRows] = {2, 3, 4, 5, 6, 7, 8};
  // The order the pages are made in.
  static constexpr i32 kBuildOrder[kPageCount] = {0, 7, 4, 5, 3, 2, 6, 1};

  // The page factories in page order; null entries take the screen's own.
  explicit CCharaUpgradeLayout(const MenuPageFactory* factories = nullptr);

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  // Page 0.
  void OnOpen(u32 param) override;
  bool UsesCaption() const override { return true; }
  i32 GetPageCount() const override { return kPageCount; }

  CCharaUpgradeMenuPage* MenuPage() const;
  CUpgradeStageAPage* StageAPage() const;

  static void OnEnterUpgradePage(CMenuLayout* layout);
  static u32 OnUpgradePageResult(CMenuLayout* layout, u32 pageResult);

 private:
  MenuPageFactory m_factories[kPageCount];
};

CMenuWindow* CreateCharaUpgradeMenuPage(orgl::IMemoryAllocator* allocator);
// Allocated (tag 45), constructed and initialised; null when that fails.
CCharaUpgradeLayout* CreateCharaUpgradeLayout(orgl::IMemoryAllocator* allocator);
CCharaUpgradeLayout* CreateCharaUpgradeLayoutWith(orgl::IMemoryAllocator* allocator, const MenuPageFactory* factories);
