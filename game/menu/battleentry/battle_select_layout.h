#pragma once
// CBattleSelectLayout: the battle-entry selection screen over the war map.
// Seven pages: 0 the chapter's wars, 1 its goals and unlock-list entries
// (the two tabs, switched with 0x2), 2 a war's stage rewards, 3 a war's
// detail page, 4 a goal's reward list, 5 a goal's detail page and 6 the
// overlay with the tab header and the guide part. 0x400 on a tab hides the
// whole screen (and takes input from every page) until pressed again. The
// layout also runs the announcement of a newly opened place. The
// battle-entry sequence drives it through the operations below. Main
// thread only.
#include "game/menu/battleentry/place_focus.h"
#include "game/ui/menu/menu_layout.h"

class CBattleSelectTabHeader;
class CGoalListPage;
class CTypedEntryList;
class CWarListPage;

// Page 6: the tab header and the guide part, opened, stepped and drawn by
// the overlay itself. Chapters 0-12 show the guide part; 13 and above (and
// none) keep both away.
class CBattleSelectOverlay : public CMenuWindow {
 public:
  static constexpr u32 kNoChapter = 0xFFFFFFFFu;
  static constexpr f32 kHeaderRect[4] = {108, 810, 576, 96};
  static constexpr f32 kGuideX = 1600, kGuideY = 100;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;
  // The header shows for a chapter below 13 while `showHeader` is set.
  bool HeaderUsed() const { return showHeader && chapter < kChapterNone; }

  CBattleSelectTabHeader* tabHeader = nullptr;
  CMenuObject* guidePart = nullptr;
  u32 chapter = kNoChapter;
  u32 showHeader = 1;
  u32 showGuide = 0;
};

class CBattleSelectLayout : public CMenuLayout {
 public:
  static constexpr i32 kPages = 7;
  enum : u32 {
    kWarPage = 0,
    kGoalPage = 1,
    kWarRewardPage = 2,
    kWarDetailPage = 3,
    kRewardListPage = 4,
    kGoalDetailPage = 5,
    kOverlayPage = 6,
    kNoStartPage = 7
  };
  static constexpr u32 kButtonTab = 0x2, kButtonHide = 0x400;
  static constexpr u32 kSeHide = 17;
  static constexpr u32 kNoChapter = 0xFFFFFFFFu;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen(u32 pad) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void UpdateInput(f32 dt) override;
  bool UsesCaption() const override { return false; }
  i32 GetPageCount() const override { return kPages; }

  // ---- the driver's operations
  // Fills both tabs for `chapter`, enables the tabs that are allowed and
  // have rows, and switches to `start` (7: page 1).
  void SetupBattleSelect(u32 chapter, u32 start, bool warTabAllowed, bool goalTabAllowed);
  // Chapter-select mode: no tab switch and no header; the war page leaves
  // the banner alone and the goal page keeps its list still.
  void SetChapterSelectLock(bool lock);
  // The screen drawn and every page taking input, or neither.
  void SetBattleSelectEnabled(bool on);
  // Prepares the announcement of `place`: its tab becomes current (and the
  // start page, which the screen opens on), its rows and icon are hidden,
  // and a pending unlock entry's place takes the camera.
  void FocusWarMapPlace(i32 place);
  // Runs the announcement from its start; the lists take no input until it ends.
  void StartPlaceFocus();
  bool IsPlaceFocusRunning() const { return focus.IsRunning(); }

  // ---- the driver's queries
  CTypedEntryList* GetWarList() const;
  CTypedEntryList* GetGoalList() const;
  // Page 1's list while page 1, 4 or 5 is current, else page 0's.
  CTypedEntryList* GetCurrentList() const;
  // The place of the current list's current row; -1 without one.
  i32 GetCurrentEntryPlace() const;
  // The current selection's row selected on page 1 and its place; else the
  // current row's place of page 1 (when current) or page 0's start row.
  i32 GetFocusPlace();
  bool IsOnWarPage() const { return currentPage == static_cast<i32>(kWarPage); }
  bool IsOnDetailPage() const { return currentPage >= 2 && currentPage <= 5; }
  bool IsUnlockEntryChosen() const;
  bool IsGoalEntryChosen() const;
  bool IsWarPageBusy() const;

  CWarListPage* WarPage() const;
  CGoalListPage* GoalPage() const;
  CBattleSelectOverlay* Overlay() const;

  u32 chapter = kNoChapter;
  u32 startPage = kNoStartPage;
  u32 lastWarValue = 0xFFFFFFFFu;
  u32 pageEnabled[kPages] = {};
  u32 shown = 1;
  u32 tabsLocked = 0;
  CPlaceFocusSequence focus;

 private:
  static void OnPageEnter(CMenuLayout* layout);
  static u32 OnPageResult(CMenuLayout* layout, u32 result);
  bool InputBlocked() const;
  void SetListsInputAllowed(u32 allowed);
  void CloseTabHeader();
  void OpenTabHeader();
  u32 StartPageOf(u32 start) const { return start == kNoStartPage ? u32{kGoalPage} : start; }
};

// CreateMenuObject's screen; null when a page cannot be made.
CBattleSelectLayout* CreateBattleSelectLayout(orgl::IMemoryAllocator* allocator);
CBattleSelectOverlay* CreateBattleSelectOverlay(orgl::IMemoryAllocator* allocator);
