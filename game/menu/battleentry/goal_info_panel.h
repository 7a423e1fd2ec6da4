#pragma once
// The detail panels beside the goal list: a goal's conditions with their
// gauges and level pips (view 0; in title mode 1 headed by the goal's
// active progress entry and its scenario's description), or an unlock-list
// entry's description and feature cells (view 1). Goals of 32 or more and
// entries outside 0-7 draw nothing but the frame. Main thread only.
#include "game/menu/battleentry/war_entry_data.h"
#include "game/ui/menu/menu_object.h"
#include "game/ui/menu/menu_window.h"

// One line in `colour`, its size from the box height lowered while wider than the box.
void DrawFittedLine(const char* text, f32 x, f32 y, f32 w, f32 h, u32 colour, u32 layer, u8 alpha);

// One goal condition's gauge: a frame, the fill up to the reached levels
// plus the ratio toward the next, and a pip per level.
class CGoalConditionRow : public CMenuPart {
 public:
  static constexpr f32 kWidth = 276, kHeight = 48;
  static constexpr u32 kFrameSprite = 102, kGaugeSprite = 103, kPipEmpty = 104, kPipFull = 116;

  u32 Update(f32) override { return 0; }
  void Draw(u32 layer) override;
  // min(level + ratio, levels) / levels; 0 without levels or outside the goals.
  f32 Fill() const;

  u32 goal = 0xFFFFFFFFu;
  u32 condition = 0;
};

class CGoalInfoPanel : public CMenuPart {
 public:
  static constexpr u32 kConditions = 5;
  static constexpr u32 kMaxGradeBoxes = 10;
  static constexpr u32 kGradeSprite = 39, kDoneStamp = 42;
  enum : u32 { kGoalView = 0, kUnlockView = 1, kNoView = 2 };
  enum : u32 { kTitleWithEntry = 1, kTitlePlain = 2 };
  static constexpr f32 kInitRect[4] = {1120, 250, 732, 618};

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  void Term(orgl::IMemoryAllocator* allocator) override;
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Each shows (opens) the rows of the goal's open conditions.
  void Hide() override;
  void Show() override;
  void Open() override;
  void Close() override;

  // View 0 with `goal` (its rows follow) or view 1 with `entry`.
  void SetGoal(u32 goal);
  void SetUnlockEntry(u32 entry);
  // Stars of the grade row: grade byte + 1, at most the row's ten boxes.
  static u32 GradeStars(u32 gradeByte);
  // Whether condition k of the subject goal is open (false outside the goals).
  bool ConditionOpen(u32 k) const;

  u32 view = kNoView;
  u32 titleMode = kTitlePlain;
  u32 subject = 0xFFFFFFFFu;
  CGoalConditionRow* rows[kConditions] = {};

 private:
  void DrawGoal(const f32 at[2], u32 layer, u8 alpha) const;
  void DrawUnlock(const f32 at[2], u32 layer, u8 alpha) const;
};

// The progress entry (0-127) linked to goal `goal` in state 2; -1 without
// one and for goals of 32 or more.
i32 GetGoalActiveEntry(i32 goal);
// The goal's scenario (its set-up record's value); 365 (none) outside the goals.
u32 GetGoalScenario(i32 goal);

CGoalInfoPanel* CreateGoalInfoPanel(orgl::IMemoryAllocator* allocator);

// Page 5 of the battle-entry screen, the goal detail page: the chosen
// goal's conditions in a goal info panel headed by its active progress
// entry, centred over the map; cancel leaves with result 2.
class CGoalDetailPage : public CMenuWindow {
 public:
  static constexpr f32 kPanelRect[4] = {594, 250, 732, 618};

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void UpdateInput(f32 dt) override;

  // The mode word and the goal the panel shows (32 or more: the frame only).
  void SetupGoalDetail(u32 newMode, i32 newGoal);

  u32 mode = 0;
  i32 goal = -1;
  CGoalInfoPanel* panel = nullptr;
};

CGoalDetailPage* CreateGoalDetailPage(orgl::IMemoryAllocator* allocator);
