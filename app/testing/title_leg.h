#pragma once
// The title's leg of a whole-program road that plays the further mode and
// comes back to the title: on the title's 30th frame the mode is decided
// (once), and on the 10th title frame after the battle ran the window closes.
#include "game/session/flow_state_manager.h"
#include "game/session/states/title_state.h"
#include "app/testing/road_keys.h"
#include "game/menu/title/title_screen.h"

namespace talv::testing {

struct S_TITLE_LEG {
  static constexpr u32 kDecideFrame = 30, kCloseFramesAfter = 10;
  u32 frames = 0;       // title frames seen
  bool decided = false;
  u32 framesAfter = 0;  // title frames after the battle ran

  // One title frame (not while loading).
  void Step(bool battleRan) {
    ++frames;
    if (!decided && frames == kDecideFrame) {
      static_cast<CTitleState*>(g_FlowStateManager.GetCurrentState())->Decide(CTitleScreen::kExitFurtherMode);
      decided = true;
    } else if (battleRan && ++framesAfter == kCloseFramesAfter) {
      CloseGameWindow();
    }
  }
};

}  // namespace talv::testing
