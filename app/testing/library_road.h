#pragma once
// The library screen (flow state 26) on a whole-program road: the camp's
// field events, queued over the running battle as its events would queue
// them, and the gallery's event (its prompt answered yes), which leaves the
// battle for the library; the library's pages as the road finds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/testing/road_script.h"
#include "game/event/field/field_event_manager.h"
#include "game/menu/library/library_layout.h"
#include "game/menu/library/library_pages.h"
#include "game/session/adapters/in_battle.h"
#include "game/session/states/in_battle_state.h"
#include "game/session/states/menu_screen_states.h"

namespace talv::testing {

constexpr u32 kInBattleState = 17, kGalleryMenuState = 26;
constexpr u32 kGalleryFieldEvent = 39;

inline void QueueFieldEvent(u32 kind, u32 arg0 = 0, u32 arg2 = 0) {
  CFieldEventManager* events = adapters::FieldEvents();
  ASSERT_NE(events, nullptr) << "the battle has a field event manager";
  FieldEventEntry e;
  e.kind = kind;
  e.args[0] = arg0;
  e.args[2] = arg2;
  ASSERT_TRUE(events->GetQueue().PushEntry(e));
}

inline bool InBattle() { return Current<CInBattleState>(kInBattleState) != nullptr; }

inline CLibraryLayout* Library() {
  CGalleryMenuState* state = Current<CGalleryMenuState>(kGalleryMenuState);
  return state ? state->GetLayout() : nullptr;
}
inline CLibraryMenuPage* LibraryMenu() { return OpenPage<CLibraryMenuPage>(Library(), CLibraryLayout::kPageMenu); }
// The library's current page past its menu, open and asking nothing.
inline CMenuWindow* LibraryPageAny() {
  CLibraryLayout* library = Library();
  if (!library || library->currentPage <= CLibraryLayout::kPageMenu) return nullptr;
  CMenuWindow* page = library->pages[library->currentPage];
  return page && page->IsOpen() && !page->IsBoxBusy() ? page : nullptr;
}

// The gallery's field event over the battle, its prompt answered yes: the
// library's menu follows.
inline std::vector<S_ROAD_STEP> GalleryEventSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the gallery's field event", InBattle, [] { QueueFieldEvent(kGalleryFieldEvent); }));
  AppendSteps(&steps, AnswerPrompt("the gallery's prompt", []() -> CMenuPromptBox* {
    CFieldEventManager* events = InBattle() ? adapters::FieldEvents() : nullptr;
    return events ? events->GetQueue().GetPromptBox() : nullptr;
  }, true));
  steps.push_back(When("the library's menu", Settled([] { return LibraryMenu() != nullptr; }), [] {}));
  return steps;
}

// The library's menu row `row` (by id) chosen.
inline std::vector<S_ROAD_STEP> LibraryMenuRowSteps(const std::string& name, u32 row) {
  std::vector<S_ROAD_STEP> steps =
      PressWhenUntil(name, [] { return LibraryMenu() != nullptr; },
                     [row] { return LibraryMenu() && LibraryMenu()->GetSelectedId() == row; }, kUiButtonDown, 6);
  steps.push_back(Press(name + " chosen", Settled([] { return LibraryMenu() != nullptr; }), kUiButtonDecide));
  return steps;
}

}  // namespace talv::testing
