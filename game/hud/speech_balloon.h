#pragma once
// A short text in a balloon over a speaking character's head: it follows the
// character on player 0's view, is drawn behind the HUD with the head's
// projected depth, and closes itself after the speech display time, giving
// the character its speech cooldown. The event presentation keeps a few,
// fills, steps and draws them. Counts seconds. Main thread only.
#include "game/ui/menu/menu_text_box.h"

class CCharacter;

class CSpeechBalloon : public CMenuTextBox {
 public:
  static constexpr u32 kBodyLayer = 4;

  void Term(orgl::IMemoryAllocator*) override {}
  // The body on layer 4, the text on `layer`.
  void Draw(u32 layer) override;
  // The reveal, the placement over the character and the display timer.
  void AdvanceReveal(f32 seconds) override;

  // The whole UTF-8 text (cut to 511 bytes); the reveal restarts at 1.
  void SetText(const char* text);
  void ClearText() { text[0] = 0; }
  void SetTextOffset(i32 x, i32 y) {
    textOffsetX = x;
    textOffsetY = y;
  }
  // The box position from the character's head on player 0's view; left as
  // it was while the head is not in front of the camera.
  void PlaceAtCharacter();

  i32 textOffsetX = 0, textOffsetY = 0;
  f32 displayTimer = 0.0f;  // below 0: not counting
  f32 cooldown = 0.0f;
  CCharacter* character = nullptr;  // not owned
  f32 depth = 0.0f;                 // the head's z / w
};
