#pragma once
// The key assignment page: 24 game actions with the keyboard key and the
// pad button bound to each. Decide on a row waits for the next key or pad
// button; a key or button another row holds asks first and then swaps the
// two rows' bindings. Cancel while browsing stores the arrays into the
// options block and applies it when they changed, so the bindings stay
// whatever the controls page does afterwards. Main thread only.
#include "game/menu/options/option_rows.h"
#include "game/ui/menu/menu_cursor.h"
#include "game/ui/menu/menu_window.h"

class CMenuScrollBar;

// The rows' data: current and saved key slots and pad buttons, the waiting
// flag and the pending conflict. Keys are slots of the input mapper's key
// table (136 none, 137 a saved code the table lacks); pad buttons are
// physical buttons 0-15 (32 none).
//
// Drawn as a header bar with the three column titles over nine visible
// rows: the action's name and icon, the key and the pad column. The scroll
// bar (the panel's, not owned) follows the window of visible rows.
class CKeyAssignList : public CMenuCursor {
 public:
  static constexpr u32 kRows = 24, kVisibleRows = 9;
  // The rows' place: row i of the window is centred in the 70-pixel slot
  // that starts at 280 + 70 i, beside the scroll bar.
  static constexpr f32 kLeft = 150, kRight = 1770, kTop = 280, kPitch = 70;
  static constexpr f32 kScrollBarOrigin[2] = {1770, 280}, kScrollBarSize[2] = {24, 630};
  static constexpr u32 kKeyNone = 136, kKeyAbsent = 137;
  static constexpr u32 kPadNone = 32;
  static constexpr u32 kSelectableKeys = 130;
  enum : u32 { kConflictKey = 0, kConflictPad = 1, kConflictNone = 2 };
  // The capture's results.
  enum : u32 {
    kBoundKey = 0, kKeyConflict = 1, kBoundPad = 2, kPadConflict = 3, kWaiting = 4, kNoPadButton = 5,
    kStickMoved = 6, kNotSelectable = 7
  };

  struct SConflict {
    u32 kind = kConflictNone;
    u32 row = 0;
    u32 code = 0;
    u32 otherRow = 0;
  };

  // The transitions and the scroll bar kept on the window; the panel moves
  // the cursor while browsing.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;

  // The cursor on `row` (clamped) and the window and the scroll bar moved
  // to hold it.
  void MoveTo(u32 row);
  // The window moved to hold the cursor, the scroll bar set to both.
  void Follow();
  // Row n of the window's rectangle (before the slide).
  static void GetRowRect(u32 n, f32 out[4]);
  // The row whose key the key column of `row` shows: a row with a game
  // button shows the key of the action its pad button stands for.
  u32 KeyColumnRow(u32 row) const;
  static u32 RowOfAction(u32 action);
  // The action's icon among the menu sheet's sprites.
  static u32 ActionIcon(u32 action);

  // The rows from the options block for `player` (0 or 1; another player
  // reads no pad buttons), the saved arrays taken from them; any pending
  // conflict is dropped.
  void Load(u32 player);
  // The arrays into the options block (key codes, the player's pad table).
  void Store(u32 player) const;
  [[nodiscard]] bool DiffersFromSaved() const;
  void RestoreSaved();
  // One frame of the capture for the cursor row.
  [[nodiscard]] u32 Capture(u32 player);
  // The pending conflict's binding; false (and dropped) when it is stale.
  bool BindConflict();
  void BindKey(u32 row, u32 slot);
  void BindPad(u32 row, u32 button);

  static u32 ActionOf(u32 row);
  // The game-button bit the row binds; 0 for none.
  static u32 GameButtonOf(u32 row);
  static bool TakesPadButton(u32 action) { return action >= 4 && action <= 11; }
  // Key slot `n` (0-129) of the selectable set.
  static u32 SelectableSlot(u32 n);
  // The key slot of a saved key code; 137 when the table lacks it.
  static u32 SlotOfCode(u32 code);

  u32 key[kRows] = {};
  u32 pad[kRows] = {};
  u32 savedKey[kRows] = {};
  u32 savedPad[kRows] = {};
  u32 waiting = 0;
  // Set by the panel while no prompt or message is up: the cursor row's bar
  // is lit.
  u32 active = 0;
  SConflict conflict;
  u32 firstRow = 0;
  CMenuScrollBar* bar = nullptr;

 private:
  void DrawHeader(f32 dx, f32 dy, u32 layer, u8 alpha) const;
  void DrawRow(u32 n, f32 dx, f32 dy, u32 layer, u8 alpha) const;
};

// The page's child: the list, its scroll bar, its own prompt (defaults,
// conflicts) and message box, browsing (0) or waiting (1).
class CKeyAssignPanel : public CMenuWindow {
 public:
  enum : u32 { kBrowsing = 0, kWaitingForKey = 1 };

  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;
  // The list and the bar close with the panel (the page opens them).
  void Close() override;

  // The prompts' yes actions.
  static void RunDefaults(CMenuWindow* window);
  // Built for its caller only: the list reloaded, closing after 0.42 s, mode word 2.
  static void RunDiscard(CMenuWindow* window);
  static void RunBindConflict(CMenuWindow* window);
  static void BackToBrowsing(CMenuWindow* window);

  CKeyAssignList* list = nullptr;
  CMenuScrollBar* bar = nullptr;
  u32 player = 0;
  u32 state = kBrowsing;
  f32 closeTimer = 0;
  u32 modeWord = 0;
};

class CKeyAssignPage : public CMenuWindow {
 public:
  [[nodiscard]] bool OnInit(orgl::IMemoryAllocator* allocator) override;
  void OnTerm(orgl::IMemoryAllocator* allocator) override;
  void OnOpen() override;
  void UpdateInput(f32 dt) override;
  u32 UpdateMain(f32 dt) override;

  // Whether the rows differ from their saved copies (the controls page's
  // confirm and cancel ask).
  [[nodiscard]] bool DiffersFromSaved() const { return panel && panel->list->DiffersFromSaved(); }
  // The saved arrays back into the current ones (the controls page's defaults).
  void RestoreSaved() {
    if (panel) panel->list->RestoreSaved();
  }
  // A prompt or message of the panel up.
  [[nodiscard]] bool PanelBusy() const;

  CKeyAssignPanel* panel = nullptr;
  COptionHelpLine* help = nullptr;
  f32 timer = -1;
  u32 changed = 0;
};

CMenuWindow* CreateKeyAssignPage(orgl::IMemoryAllocator* allocator);
