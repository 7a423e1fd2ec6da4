#pragma once
// Page 4 of the battle-entry selection screen: the materials a goal can
// reward, sorted by their key. A material already collected in the goal
// shows its name, stars by grade and the count owned; one not yet collected
// shows the placeholder text. Cancel (or button 0x1) goes back. Main thread
// only.
#include "game/menu/battleentry/goal_list.h"
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

class CRewardList : public CMenuList {
 public:
  static constexpr u32 kRectRows = 10;
  static constexpr u32 kGradeSprite = 39, kPlaceholderText = 2;
  static constexpr u32 kHeldFirst = 0x200000 | 0x1000000, kHeldLast = 0x400000 | 0x800000;

  void DrawRowBar(const f32*, const f32*, bool, u32, u32) override {}
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;
  // Held up or left puts the cursor on the first visible row, down or right
  // on the last; then paging and stepping. 3 when the cursor moved.
  u32 UpdateInput(u32 player) override;

  // The goal's materials as rows (none for a goal outside the table); the
  // first ten rows get rectangles from the page's corner `at`.
  u32 Fill(i32 newGoal, const f32 at[2]);
  // Whether material `m` was collected in the goal's collection condition.
  bool IsCollected(u32 m) const;

  i32 goal = -1;
  u16 materials[kRewardMaterials] = {};
  char names[kRewardMaterials][64] = {};
};

class CRewardListPage : public CMenuWindow {
 public:
  static constexpr f32 kRect[4] = {408, 312, 1122, 588};
  static constexpr u32 kButtonBack = 0x1;
  static constexpr u32 kTitleKind = 2, kCaption = 7;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  void UpdateInput(f32 dt) override;
  void OnClose() override;

  // Fills the list with `goal`'s materials and opens it; title picture 2.
  void SetRewardGoal(i32 newGoal);

  i32 goal = -1;
  CRewardList* rewardList = nullptr;
  CMenuScrollBar* scrollBar = nullptr;
};

CRewardListPage* CreateRewardListPage(orgl::IMemoryAllocator* allocator);
