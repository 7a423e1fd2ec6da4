#pragma once
// The announcement of a newly opened map place on the battle-entry screen:
// its rows are hidden and its icon taken away when it is prepared; once
// started, the map camera flies to the place after 1 s (over 1.5 s), the
// icon comes back at 2.5 s, the rows show, are selected and the icon is
// focused at 3.0 s (sound 48), the rows are marked new, and the sequence is
// idle at 4.0 s. Times run in seconds at either frame rate. The map goes
// through g_MenuServices (no camera or icon layer: those steps are
// skipped). Main thread only.
#include "game/menu/battleentry/war_entry_data.h"

class CTypedEntryList;

class CPlaceFocusSequence {
 public:
  static constexpr u32 kIdle = 6;
  static constexpr u32 kSeFocus = 48;
  static constexpr f32 kThresholds[kIdle] = {1.0f, 2.5f, 3.0f, 3.0f, 3.5f, 4.0f};
  static constexpr f32 kTimeRest = 1.1920929e-5f;  // seconds
  // What a step did that the screen follows up.
  enum : u32 { kNothing = 0, kRowsShown = 1, kEnded = 2 };

  // The place's rows on `list` are hidden and its icon hidden; a pending
  // unlock-list entry puts the camera on its place at once and selects it.
  void Prepare(i32 newPlace, CTypedEntryList* list);
  // From state 0 at time 0.
  void Start();
  bool IsRunning() const { return state < kIdle; }
  // One frame (dt: 1.0 at 60 frames a second, 2.0 at 30); what it did. A
  // place outside the place table ends the sequence at once.
  u32 Step(f32 dt);

  u32 state = kIdle;
  i32 place = -1;
  f32 time = 0.0f;
  CTypedEntryList* rows = nullptr;
};

// The place record's position; false outside the place table.
[[nodiscard]] bool GetMapPlacePosition(i32 place, f32 out[3]);
