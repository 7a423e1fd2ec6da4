#pragma once
// The pad button page: the eight assignable pad buttons of a player as a
// two-column grid over a picture of the pad, each showing the game button
// it gives. Decide on a button row opens the list of the eight game buttons;
// the chosen one swaps with the row that held it. The defaults button takes
// the default eight, the confirm button writes the grid into the player's
// pad table (the options block) and closes. Nothing reaches the table before
// confirm; cancel with a difference asks whether to discard it.
//
// The options menu loads the page (Load) and captures the table (Capture)
// when the controls page opens, so the controls page can tell whether the
// table changed since. Main thread only.
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_window.h"

// The column of the eight game buttons a pad button may give; up and down
// move, decide (sound 1) and cancel (sound 2) close it with 1 or 2.
class CPadButtonChoice : public CMenuCursor {
 public:
  static constexpr u32 kChoices = 8;
  static constexpr u32 kFirstLabel = 146;  // menu list 6

  // The transitions; while open the move, then decide or cancel.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // Opens on choice `value` (the first when past the list).
  void Start(u32 player, u32 value);

  f32 origin[2] = {1320, 300};
};

class CPadButtonPage : public CMenuWindow {
 public:
  static constexpr u32 kRows = 10;
  static constexpr u32 kDefaultsRow = 2, kConfirmRow = 3;
  static constexpr u32 kNoValue = 0xFFFFFFFFu;
  // The index shown for a value that is none of the eight game buttons.
  static constexpr u32 kOtherIndex = 8;

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  void DrawMain(u32 layer) override;

  // The player (0 or 1; others are refused) and the reset flag; the grid
  // from the player's pad table.
  void Load(u32 player, u32 reset);
  // The player's table as it stands, for Differs.
  void Capture();
  // Whether the player's pad table differs from the captured grid.
  [[nodiscard]] bool DiffersFromCapture() const;
  // Whether the grid differs from the player's pad table.
  [[nodiscard]] bool DiffersFromTable() const;
  // The captured grid back into the table (the block applied) when they
  // differ; then the grid reloaded.
  void RestoreCapture();

  // The pad table entry row `row` shows; -1 for the two buttons.
  static i32 TableEntryOf(u32 row);
  // The position of a game-button value among the eight; 8 for any other.
  static u32 ChoiceIndexOf(u32 value);
  static u32 ChoiceValue(u32 index);
  // The grid's move: direction 0 left, 1 up, 2 right, 3 down; a fresh press
  // or a repeat.
  static u32 MoveTarget(u32 row, u32 direction, bool repeat);

  // The prompts' yes actions.
  static void RunDefaults(CMenuWindow* window);
  static void RunDiscard(CMenuWindow* window);

  u32 player = 0;
  u32 reset = 0;
  u32 row = 0;
  u32 current[kRows] = {};
  u32 captured[kRows] = {};
  u32 changed = 0;
  CPadButtonChoice* choice = nullptr;

 private:
  void ReadTable(u32 (&out)[kRows]) const;
  void WriteTable(const u32 (&values)[kRows]);
  void Choose(u32 index);
};

CMenuWindow* CreatePadButtonPage(orgl::IMemoryAllocator* allocator);
