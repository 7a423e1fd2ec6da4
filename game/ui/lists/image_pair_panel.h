#pragma once
// CImagePairPanel: a vertical panel of up to 11 large choices for one or
// two players. An entry shows one picture of a pair (the lit one while a
// cursor is on it and it can be chosen), sits on a thin bar and can carry a
// hint (shown by the shared hint label), a badge and a value for the page.
// The entry under a cursor glows: a wobbling light band and a sparkle that
// waits, grows in and then turns. Hidden entries are skipped by the cursors
// and left out of the default layout; entries a player may not choose are
// grey. Pages may also draw the entries themselves and use the panel only
// as a cursor (AddPlacedEntry).
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_cursor.h"

class CImagePairPanel : public CMenuCursor {
 public:
  static constexpr u32 kMaxEntries = 11;
  static constexpr u32 kImagePairs = 90;
  static constexpr u32 kTextBytes = 128;
  enum : u32 { kLayoutRows = 0, kLayoutBottomEntry = 1, kLayoutPlaced = 2 };

  struct SEntry {
    const SUiSpriteRecord* lit;
    const SUiSpriteRecord* plain;
    f32 rect[4];  // layout 2: the entry's own place (top-left corner)
    char text[kTextBytes];  // printed when the entry has no picture
    i32 value;
    const char* hint;
    u32 allowed[2];
    u32 drawn;   // 0: the page draws it (the cursor still visits it)
    u32 hidden;  // skipped by the cursor and the default layout
  };

  // Allocated (tag 45), constructed and initialised; null when the
  // allocation fails.
  static CImagePairPanel* Create(orgl::IMemoryAllocator* allocator);

  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // 3 when a cursor moved, else 0; on the step the closing ends, the last
  // result. Also steps the hint label and the glow.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // A page's subclass may veto a player's input.
  virtual bool CanPlayerMove(u32 player);
  virtual bool IsEntryAllowed(u32 player, u32 entry);

  // Every entry cleared, count 0, no cancel entry; hidden flags and badges
  // stay.
  void Reset();
  // The next entry with pictures of pair k (k >= 90 keeps the pictures it
  // has); nothing once 11 entries exist.
  void SetEntry(i32 value, u32 k, const char* hint, u32 badge, const f32* rect);
  // The next entry drawn by the page; the panel stops drawing bars.
  void AddPlacedEntry(i32 value, u32 badge, const f32* rect);
  void SetSlotValue(u32 entry, u32 badge);
  void SetBottomEntry(i32 entry) { bottomEntry = entry; }
  // -1 leaves a player out; player 1's entry moves forward past hidden
  // entries. Opens the panel with a slide from the left.
  void Select(i32 player1Entry, i32 player2Entry);

  // The entry's place relative to the panel (before the slide).
  void GetEntryOrigin(u32 k, f32 out[2]) const;

  SEntry entries[kMaxEntries] = {};
  u32 playerActive[2] = {0, 0};
  u32 player2Cursor = ~0u;  // player 2's item, ~0u for none (like the base's cursor)
  i32 bottomEntry = -1;
  u32 lastResult = 0;
  i32 cancelEntry = -1;
  i32 jumpEntry = -1;
  u32 inputOn = 0;
  u32 badges[kMaxEntries] = {};
  u32 layoutMode = kLayoutRows;
  f32 spin = 0;           // sparkle turn, 0 to 1
  f32 wobble[2] = {0, 0};  // light-band phases, wrapping at 0.7 and 1.0 s
  f32 delay = 0;          // waited before the sparkle starts (to 0.1 s)
  f32 grow = 0;           // the sparkle's growing time (to 0.3 s)
  u32 started = 0;
  u32 frameOn = 1;  // 0: only the highlighted entry's bar, no hint

 protected:
  // The sparkle and the light band: restarted after a move (last result 3).
  void AdvanceGlow(f32 dt);

 private:
  u32 EntryInput(u32 player);
  void DrawEntry(u32 k, bool highlighted, bool selectable, u32 layer);
  bool InRange(i32 entry) const { return entry >= 0 && static_cast<u32>(entry) < count; }
  bool IsEntryHidden(u32 entry) const { return entry < kMaxEntries && entries[entry].hidden != 0; }
};
