// Road steps of the options menu's settings pages, shared by the roads that
// open it from the title's system menu and from the battle's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/testing/road_script.h"
#include "game/menu/options/settings_pages.h"

namespace talv::testing {

// The page's cursor walked up (wrapping past the confirm button) to the
// defaults button, the question asked (on the window `asking` gives) and
// answered yes.
inline std::vector<S_ROAD_STEP> OptionsDefaultsSteps(const std::string& name, COptionsSettingsPage* (*page)(),
                                                     std::function<CMenuWindow*()> asking, u32 row) {
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(name + ": the defaults button", [page] { return page() != nullptr; },
                                                  [page, row] { return page() && page()->GetCursorRow() == row; },
                                                  kUiButtonUp, 4);
  steps.push_back(Press(name + ": defaults asked", Settled([page] { return page() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt(name + ": the defaults question", std::move(asking), true));
  return steps;
}

// The page's cursor walked down to the confirm button and decided.
inline std::vector<S_ROAD_STEP> OptionsConfirmSteps(const std::string& name, COptionsSettingsPage* (*page)(), u32 row) {
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(name + ": the confirm button", [page] { return page() != nullptr; },
                                                  [page, row] { return page() && page()->GetCursorRow() == row; },
                                                  kUiButtonDown, 12);
  steps.push_back(Press(name + ": confirmed", Settled([page] { return page() != nullptr; }), kUiButtonDecide));
  return steps;
}

}  // namespace talv::testing
