#pragma once
// CGoalListPage: page 1 of the battle-entry selection screen, the chapter's
// open goals and unlock-list entries on the typed entry list with the hint
// bar. Deciding a goal closes with 1; deciding an unlock row (or cancel
// with a pending entry) asks whether to leave through it, yes closing with
// 2. On a goal with an active progress entry the shoulders switch its two
// detail panels; buttons 0x1 and 0x800 ask for the goal's reward list and
// detail page. Beside the list one of two detail panels shows the row under
// the cursor (slot 1: a goal's active entry view), the new one sliding in
// once the old one has gone. Main thread only.
#include "game/ui/menu/menu_window.h"

class CGoalInfoPanel;
class CHintBarPart;
class CMenuScrollBar;
class CTypedEntryList;

class CGoalListPage : public CMenuWindow {
 public:
  enum : u32 { kRewardListRequest = 0, kGoalDetailRequest = 1, kNoRequest = 2 };
  enum : u32 { kNoPanel = 2 };
  enum : u32 { kResultChosen = 1, kResultLeave = 2 };
  static constexpr u32 kButtonRight = 0x80, kButtonLeft = 0x40, kButtonRewards = 0x1, kButtonDetail = 0x800;
  static constexpr u32 kHeldBlock = 0x200000 | 0x400000 | 0x800000 | 0x1000000;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  u32 UpdateMain(f32 dt) override;
  void UpdateInput(f32 dt) override;
  void OnClose() override;
  void DrawMain(u32 layer) override;
  bool IsOpen() const override { return inputAllowed && CMenuWindow::IsOpen(); }

  u32 FillGoalList();
  // The current row's goal when it is a goal row, else -1.
  i32 GetChosenGoal() const;
  bool IsGoalRow() const;
  bool IsUnlockRow() const;
  // A goal row (goal below 32) whose goal has an active progress entry.
  bool IsGoalRowWithEntry() const;
  // The panel slot a change will show; a pending change takes the new slot.
  // The other panels go (at once with `quick`, else sliding out).
  void PickPanel(u32 slot, bool quick = false);
  // The pending panel filled and brought in; the hint follows the row.
  void ShowPanel();
  // Slot 0 shows the cursor row: a goal, or an unlock-list entry.
  void FillPanel();
  void UpdateGoalCaption();

  CTypedEntryList* list = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
  CHintBarPart* hint = nullptr;
  CGoalInfoPanel* panels[2] = {};
  u32 detailRequest = kNoRequest;
  u32 pendingPanel = kNoPanel;
  u32 currentPanel = kNoPanel;
  u32 previousPanel = kNoPanel;
  u32 slideFromRight = 1;
  u32 quickSwap = 0;
  u32 inputAllowed = 1;
  u32 locked = 0;
  u32 lastLocked = 0;
  u32 closingChosen = 0;
  char question[512] = {};

 private:
  void AskToLeave(u32 entry);
  void PutPanelAway(u32 slot);
  static void OnLeave(CMenuWindow* window);
};

// CreateMenuObject's page; null when it cannot be made.
CGoalListPage* CreateGoalListPage(orgl::IMemoryAllocator* allocator);
