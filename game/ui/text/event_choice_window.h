#pragma once
// CEventChoiceWindow: the two or three answers an event scene offers, one
// bar each on the right of the screen. Up and down move a highlight (the
// first press only shows it); the bars fade in one after the other when
// the window opens, and on closing the chosen bar moves to the middle row
// and fades while the others slide away. The event scene reads the cursor
// as the answer, closes the window and waits until it is no longer busy.
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/menu/menu_cursor.h"

// The event scene's sheet (bars, cursor, banner band, overlay pieces),
// loaded into the owner's resource group.
inline constexpr u32 kEventSheetId = 7404;

class CEventChoiceWindow : public CMenuCursor {
 public:
  static constexpr u32 kMaxChoices = 3;
  static constexpr f32 kMiddleRowY = 273.0f;

  explicit CEventChoiceWindow(const CUiResourceGroup& group) : group(group) {}

  // Allocated (tag 45), constructed and initialised; null when the
  // allocation fails.
  [[nodiscard]] static CEventChoiceWindow* Create(orgl::IMemoryAllocator* allocator, const CUiResourceGroup& group);

  // No choices, result value 0.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator) override;
  // 3 when the highlight moved this frame; the result value in the frame
  // the close ends (the window hides then); else 0.
  u32 Update(f32 dt) override;
  void Draw(u32 layer) override;
  // The close animation: 0.6 s for the middle of three, 0.95 s with two
  // choices, else 1.1 s. Nothing unless open or opening.
  void Close() override;
  // Choice i's row: left, top, right, bottom.
  virtual f32* GetItemRect(u32 i, f32 out[4]) const;

  // As Init, and the highlight hidden again.
  void Clear();
  // Ignored once three are held. The caller keeps the text alive.
  void AddChoice(const char* text);
  // Opens with the cursor at `at`; -1 opens without reading the pad.
  void OpenAt(i32 at);
  // The pad step: with the highlight shown the cursor moves (true when it
  // did); otherwise up or down shows it.
  using CMenuObject::UpdateInput;
  bool UpdateInput(i32 pad);
  bool IsBusy() const;
  bool IsActive() const { return IsOpen() && cursorActive; }
  // The close's length for the current choices and cursor.
  f32 GetCloseDuration() const;

  const CUiResourceGroup& group;
  const char* texts[kMaxChoices] = {"", "", ""};
  u32 inputFlag = 0;
  u32 cursorActive = 0;
  u32 resultValue = 0;
  f32 closeTimer = 0.0f;  // seconds
  f32 fadeTimer = 0.0f;   // seconds
  f32 chosenY = kMiddleRowY;

 private:
  // Sprite n of the event sheet; null while the group lacks the sheet.
  const SUiSpriteRecord* Sprite(u32 n) const;
  void DrawChoice(u32 i, u32 layer) const;
};
