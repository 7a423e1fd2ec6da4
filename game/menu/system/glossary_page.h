#pragma once
// CGlossaryPage: the glossary. Two uses, chosen by Setup's mode:
// - browse (2), a camp page: a tab dialog offers the categories that have
//   known terms, the list shows the tab's known terms in folded-name order
//   with a mark on the new ones, and decide opens the cursor's term in the
//   term view over a darkened screen; decide and cancel leaf through its
//   pages and leave it on the last and the first.
// - event (1), for the field event manager: only the term view, showing the
//   row at the selected index of the terms the manager added; the pad's
//   left and right step through them (wrapping), a press of a close-mask
//   bit closes the page at once.
// Showing a term marks it read (read bit set, new bit cleared at once) and
// tests the glossary achievements: the page's only change to progress.
// Main thread only.
#include "game/menu/menu_factory.h"
#include "game/menu/system/glossary_data.h"
#include "game/ui/menu/menu_window.h"

class CGlossaryList;
class CGlossaryTermView;
class CMenuDialog;
class CMenuScrollBar;

class CGlossaryPage : public CMenuWindow {
 public:
  enum : u32 { kModeEvent = 1, kModeBrowse = 2 };
  enum : u32 { kViewList = 0, kViewTerm = 2 };
  static constexpr u32 kCaptionTerm = 132, kCaptionLastPage = 133, kCaptionBrowse = 168;
  static constexpr i32 kTitleIconGroup = 29;
  static constexpr u32 kOverlayLayer = 8;
  static constexpr u32 kSeOpenTerm = 5;
  // Pad bits that step to the previous and the next term in event mode.
  static constexpr u32 kPreviousTerm = 0x1000000, kNextTerm = 0x400000;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Mode, initial selection and close mask; the list emptied, the view's
  // place for the mode, the dialog laid out over the known categories.
  // Terms are added (event mode) between Setup and OpenWithParam.
  void Setup(u32 pageMode, u32 selection, u32 mask);
  // Unsorted (event mode: the message's order) or sorted.
  void AddTerm(u32 term, bool sorted);
  // The dialog at its place with a tab per category that has known terms.
  void LayoutDialog();
  // The known terms of the current tab's category, sorted.
  void FillCategory();
  // The list at its place, the cursor and the selected index on the initial selection.
  void LayoutList();
  // The selected term in the view: read bit set, new bit cleared, achievements tested.
  void ShowTerm();
  // Event mode: the term at the selected index; browse: the cursor's (-1 past the rows).
  i32 GetSelectedTerm() const;
  // Event mode: the selected index; browse: the cursor row (0 without a list).
  u32 GetSelectedIndex() const;

  u32 GetCategoryCount() const { return categoryCount; }
  // The category under the dialog's tab; kCategoryCount without one.
  u32 GetCurrentCategory() const;

  u32 mode = kModeBrowse;
  u32 viewState = kViewList;
  CGlossaryList* list = nullptr;
  CGlossaryTermView* view = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CMenuDialog* dialog = nullptr;
  u32 selectedIndex = 0;
  u32 initialSelection = 0;
  u32 closeMask = 0;
  f32 timer = 0;
  i32 categories[glossary::kCategoryCount] = {-1, -1, -1, -1};
  u32 categoryCount = 0;

 private:
  void UpdateBrowse(f32 dt);
  void UpdateEvent();
  void InputBrowse(u32 pressed);
  void InputEvent(u32 pressed, u32 stepping);
  // Browse: back to the list from the term view.
  void ReturnToList();
  void ShowArrows(bool on);
};

// Allocated (tag 45), constructed and initialised; null on failure.
CGlossaryPage* CreateGlossaryPage(orgl::IMemoryAllocator* allocator);

// The dialog list of the pause and proceed menus is the glossary page: made
// as a page factory, and set to a mode (selection 0, no close mask) before
// it opens. A page that is not a glossary page is left as it is.
CMenuWindow* CreateDialogListPage(orgl::IMemoryAllocator* allocator);
void SetDialogListMode(CMenuWindow* page, u32 mode);
