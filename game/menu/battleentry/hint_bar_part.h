#pragma once
// CHintBarPart: the bar the battle-entry list pages put beside their
// information panels. It names the panel shown and carries the pictures of
// the two buttons that switch panels, each with an arrow that jumps outwards
// for 0.2 s when its button is pressed. The page sets text, buttons and
// pulses; the bar keeps them, runs its timers and draws. Its rectangle's
// top-left corner places it (432 x 60). Main thread only.
#include "game/ui/menu/menu_object.h"

class CHintBarPart : public CMenuPart {
 public:
  static constexpr u32 kTextBytes = 256;  // 255 bytes and the terminator
  static constexpr u32 kNoButton = 3;
  static constexpr f32 kPulseTime = 0.2f;  // seconds
  static constexpr f32 kPulseReach = 12.0f;
  static constexpr f32 kPulseRest = 1.1920929e-5f;  // seconds left that count as none
  enum : u32 { kLeft = 0, kRight = 1 };

  // Arrow pulses run out, then the part's transition.
  u32 Update(f32 dt) override;
  // The pulses run out whatever the state, hidden too.
  u32 Step(f32 dt) override;
  void Draw(u32 layer) override;

  // The text (cut on a character boundary at 255 bytes; null is empty) and
  // both button kinds; opening from the start, also when open already.
  void SetText(const char* newText, u32 left, u32 right);
  void SetButtons(u32 left, u32 right) {
    leftKind = left;
    rightKind = right;
  }
  // The side's arrow jumps out again from the full reach; other sides
  // change nothing.
  void PulseArrow(u32 side);

  char text[kTextBytes] = {};
  // 0, 1 or 2 name a button picture; 3 (or more) none.
  u32 leftKind = kNoButton;
  u32 rightKind = kNoButton;
  f32 leftPulse = 0.0f;  // seconds left
  f32 rightPulse = 0.0f;

 private:
  void StepPulses(f32 dt);
};

// CreateMenuObject's part on the main heap; null when it cannot be made.
CHintBarPart* CreateHintBarPart(orgl::IMemoryAllocator* mainHeap);
