#pragma once
// CObjectivesPage: the running field's goals, one row each with a state
// icon, the goal under the cursor in a detail box and its officers and
// stage points labelled on the shared map panel. The goal list is read
// afresh at every open; the page changes nothing and ends only with 2.
// Main thread only.
#include "game/menu/menu_battle.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuMapPanel;
class CMapLabelList;
class CMenuScrollBar;

class CObjectiveList : public CMenuListEx {
 public:
  static constexpr u32 kRows = 22;
  static constexpr u32 kNoKind = 5;
  static constexpr u32 kVisibleRows = 10;
  static constexpr f32 kRowStep = 48;

  // The base list, then each visible row's state icon.
  void Draw(u32 layer) override;
  // Every row kind 5, every flag 0, and the base list's rows gone.
  void ResetGoalRows();

  u32 rowKind[kRows] = {};
  u32 rowFlag[kRows] = {};
};

class CObjectiveDetail : public CMenuPart {
 public:
  void Draw(u32 layer) override;
  // The text size (28 down) that keeps the detail under four lines.
  static f32 FitDetailSize(const char* text);

  i32 goal = -1;
};

class CObjectivesPage : public CMenuWindow {
 public:
  static constexpr u32 kCaption = 79;
  static constexpr i32 kIconGroup = 14;
  static constexpr i32 kMapLayout = 1;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  void SetMapPanel(CMenuMapPanel* panel);
  // The labels of the current row's goal; closed for none.
  void RefreshLabels();
  i32 CurrentGoal() const { return currentRow >= 0 && currentRow < 22 ? rowGoal[currentRow] : -1; }

  CObjectiveList* list = nullptr;
  CMenuScrollBar* sidePanel = nullptr;
  CObjectiveDetail* detail = nullptr;
  CMapLabelList* labels = nullptr;
  CMenuMapPanel* mapPanel = nullptr;
  i32 rowGoal[CObjectiveList::kRows] = {};
  u32 goalCount = 0;
  i32 currentRow = 0;
  u32 labelsReady = 0;
  char titles[CObjectiveList::kRows][kMenuGoalTitleBytes] = {};
};

[[nodiscard]] CMenuWindow* CreateObjectivesPage(orgl::IMemoryAllocator* allocator);
