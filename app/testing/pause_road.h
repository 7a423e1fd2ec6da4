#pragma once
// The battle's pause menu (flow state 18) on a whole-program road: its
// layout once it takes keys, its pages once open with no help pop-up over
// them, and the top page's entries chosen by player 1's keys.
#include <string>
#include <vector>

#include "app/testing/road_script.h"
#include "game/menu/camp/prep_menu_page.h"
#include "game/menu/pause/pause_menu_layout.h"
#include "game/menu/pause/pause_top_page.h"
#include "game/session/states/pause_menu_state.h"
#include "game/ui/lists/image_pair_panel.h"
#include "game/ui/menu/popup_panel.h"

namespace talv::testing {

constexpr u32 kPauseMenuState = 18;

inline CPauseMenuLayout* PauseMenu() {
  CBattlePauseMenuState* state = Current<CBattlePauseMenuState>(kPauseMenuState);
  return state && state->GetCurrentStep() == CBattlePauseMenuState::kStepMenu ? state->GetLayout() : nullptr;
}
inline bool NoPopup() { return !(g_pPopupPanel && g_pPopupPanel->IsVisible()); }
template <class T>
T* PausePage(i32 slot) {
  T* page = OpenPage<T>(PauseMenu(), slot);
  return page && NoPopup() ? page : nullptr;
}
inline CPauseTopPage* PauseTop() { return PausePage<CPauseTopPage>(CPauseMenuLayout::kTop); }

// Walks the top page's cursor down to `entry` and chooses it.
inline std::vector<S_ROAD_STEP> ChooseTopEntry(const std::string& name, u32 entry) {
  std::vector<S_ROAD_STEP> steps = PressWhenUntil(
      name, [] { return PauseTop() != nullptr; },
      [entry] { return PauseTop() && GetPanelSelectionId(PauseTop()->panel) == static_cast<i32>(entry); },
      kUiButtonDown, 8);
  steps.push_back(Press(name + " chosen", [] { return PauseTop() != nullptr; }, kUiButtonDecide));
  return steps;
}

inline CPrepMenuPage* PausePrepare() { return PausePage<CPrepMenuPage>(CPauseMenuLayout::kPrepare); }

// The top page's preparation entry chosen; the preparation page's entries
// the player may choose noted into `allowed`; its entry `entry` walked to
// and chosen.
inline std::vector<S_ROAD_STEP> PrepareEntrySteps(const std::string& name, u32 entry, std::vector<i32>* allowed) {
  std::vector<S_ROAD_STEP> steps = ChooseTopEntry("the preparation entry", CPauseTopPage::kEntryPrepare);
  steps.push_back(When("the preparation page", Settled([] { return PausePrepare() != nullptr; }), [allowed] {
    const CImagePairPanel* panel = PausePrepare()->panel;
    for (u32 k = 0; k < panel->count; ++k)
      if (!panel->entries[k].hidden && panel->entries[k].allowed[0]) allowed->push_back(panel->entries[k].value);
  }));
  AppendSteps(&steps, PressWhenUntil(
                          name, [] { return PausePrepare() != nullptr; },
                          [entry] { return PausePrepare() && GetPanelSelectionId(PausePrepare()->panel) == static_cast<i32>(entry); },
                          kUiButtonDown, 8));
  steps.push_back(Press(name + " chosen", Settled([] { return PausePrepare() != nullptr; }), kUiButtonDecide));
  return steps;
}

}  // namespace talv::testing
