#pragma once
// The exploration goals page: the five goals of one exploration area (goal
// row of the goal table) with their gauges, level badges and counts. View
// mode (the exploration camp and pause menus) only shows them and closes on
// cancel; result mode (the exploration result screen) shows them, then on
// the player's confirmation lists the rewards of the levels reached during
// the exploration and closes with 1 on the next confirmation.
//
// The goal table is data: a level count above 3 counts as 3, a goal with no
// level is skipped, reward kinds above 3 show no text and material ids past
// the material count no name or icon. Main thread only.
#include "game/ui/lists/menu_list.h"
#include "game/ui/menu/menu_window.h"

class CItemDetailPanel;
class CMenuScrollBar;

constexpr u32 kExplorationAreaCount = 32;
constexpr u32 kGoalLevelLimit = 3;  // levels with a badge and a reward record

// One reward record of a goal level: kinds 0 material (id), 1-3 fixed kinds.
struct SGoalReward {
  u32 kind = 0;
  u32 id = 0;
  u32 count = 0;
};

// A goal definition read within the table's bounds.
struct SGoalView {
  u32 kind = 0;
  u32 event = 0;
  u32 levels = 0;  // 1-3
  u32 thresholds[kGoalLevelLimit] = {};
  SGoalReward rewards[kGoalLevelLimit];
};

// False for an area past 31, a goal past 4, a goal outside the file or one
// with no level.
[[nodiscard]] bool ReadExplorationGoal(u32 area, u32 goal, SGoalView* out);
// The goal's current count: its counter for kinds 0-2, its set bits for kind 3.
u32 ExplorationGoalCount(u32 area, u32 goal);
// The gauge's filled fraction: min(level + ratio, levels) / levels; 0
// without levels.
f32 GoalFillFraction(u32 level, f32 ratio, u32 levels);
// The left edges of the level badges within the cell, level 1 first; the count.
u32 GoalBadgeLefts(u32 levels, f32 out[kGoalLevelLimit]);
// The goal's name as the panel and the list show it (by kind: a person's,
// a material's or a fixed text); empty for kinds past 3.
void FormatGoalName(const SGoalView& goal, char* out, u32 size);

// One goal's gauge and level badges (cell rectangle 516 x 48).
class CExplorationGoalCell : public CMenuObject {
 public:
  static constexpr f32 kWidth = 516, kHeight = 48;
  static constexpr u32 kFrameSprite = 102, kFillSprite = 103, kBadgeSprite = 104, kReachedSprite = 116;

  u32 Update(f32) override { return 0; }
  void Draw(u32 layer) override;

  u32 area = kExplorationAreaCount;
  u32 goal = 0;
};

class CExplorationAreaPanel : public CMenuPart {
 public:
  static constexpr f32 kRect[4] = {360, 324, 1560, 810};  // corner to corner
  static constexpr f32 kRowPitch = 72;
  static constexpr u32 kDoneSprite = 42;
  static constexpr u32 kTitleColour = 67, kNameColour = 1;

  void Draw(u32 layer) override;
  // The area's five cells (an area past 31 leaves the panel empty).
  void SetArea(i32 newArea);
  bool HasArea() const { return area >= 0 && static_cast<u32>(area) < kExplorationAreaCount; }
  // Whether goal g's row is drawn: the area has it, it has levels and it is open.
  bool IsGoalShown(u32 g) const;
  // Its last level's threshold reached.
  bool IsGoalComplete(u32 g) const;

  CExplorationGoalCell cells[5];
  i32 area = -1;
};

// The rewards earned, one row each.
class CGoalRewardList : public CMenuListEx {
 public:
  static constexpr u32 kRowCapacity = 286;
  static constexpr u32 kNoReward = 4;
  static constexpr u32 kHeaderEntries[3] = {386, 382, 384};
  static constexpr f32 kColumns[3] = {90, 540, 1110};

  struct SRow {
    u32 kind = kNoReward;
    i32 id = -1;
    u32 count = 0;
    u32 goal = 0;
    u32 flag = 0;
  };

  void Draw(u32 layer) override;
  void DrawRowText(const f32 rect[4], const f32 offset[2], bool highlighted, u32 row, u32 layer) override;

  void Clear();
  // False when the list is full.
  bool AddReward(const SGoalReward& reward, u32 goal);
  u32 RowCount() const { return rowCount; }
  const SRow& Row(u32 n) const { return rows[n]; }
  // The selected row's material (-1 for other kinds or none).
  i32 SelectedMaterial() const;

  i32 area = -1;
  CMenuScrollBar* infoPanel = nullptr;

 private:
  SRow rows[kRowCapacity];
  char texts[kRowCapacity][64] = {};
  u32 rowCount = 0;
};

class CExplorationGoalsPage : public CMenuWindow {
 public:
  static constexpr u32 kRewardSlots = 50;
  static constexpr u32 kTutorialPopup = 51, kSpecialRewardPopup = 84;
  static constexpr f32 kTutorialFrames = 60;
  static constexpr u32 kResultCaption = 114, kViewCaption = 50, kTitleIcon = 78;
  static constexpr u32 kMessageList = 5, kMessageEntry = 66;
  static constexpr f32 kListX = 282, kListY = 240, kListWidth = 1362;
  static constexpr i32 kListRows = 8, kListRowHeight = 36, kListTextSize = 36;
  static constexpr f32 kInfoAt[2] = {606, 732};
  static constexpr u32 kPopupLayer = 13;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // Before the page opens; result mode also brings the area's goals up to date.
  void Setup(u32 newPlayer, i32 newArea, u32 withTitleIcon, u32 asResult);
  // The rewards earned during the exploration into the list; false (and the
  // page closed with 1) when no level was earned.
  bool FillRewardList();
  // The page waits for the tutorial pop-up (not yet shown, or up).
  bool WaitsForTutorial() const;

  CExplorationAreaPanel* areaPanel = nullptr;
  i32 area = -1;
  u32 titleIconFlag = 1;
  CGoalRewardList* rewardList = nullptr;
  CItemDetailPanel* infoBox = nullptr;
  CMenuScrollBar* infoPanel = nullptr;
  u32 player = 0;
  u32 resultMode = 0;
  u32 listShown = 0;
  f32 frameTimer = 0;
  u32 tutorialDone = 0;
  u32 messageDone = 0;
};

[[nodiscard]] CMenuWindow* CreateExplorationGoalsPage(orgl::IMemoryAllocator* allocator);
