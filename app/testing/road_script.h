#pragma once
// A player's script on a whole-program road (app/testing/game_start_run.h):
// steps in order, each waiting until the screen is where it acts, then
// pressing a key of player 1 or noting what the screen shows. A step that
// waits longer than the hang guard (both its frames and its seconds: the
// loader threads are slower on a busy machine while the frames are not)
// fails the test with its name and closes the window. The start-up state's
// messages are confirmed on the way.
//
// The new-campaign steps take the title's New Game by the keys, change the
// game options page's first value (the battle setting), confirm both set-up
// pages and, after the campaign's first scenes, confirm the battle load's
// prompt: the story battle of the boot folder then runs. `RoadTest` runs a
// script on the program's nominal run and closes the window after its last
// step.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/session/flow_state_manager.h"
#include "game/session/states/battle_road_states.h"
#include "game/session/states/campaign_states.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/road_keys.h"
#include "game/menu/options/settings_pages.h"
#include "game/menu/title/settings_setup_root.h"
#include "game/menu/title/title_screen.h"
#include "game/ui/menu/menu_layout.h"
#include "game/ui/menu/menu_text_box.h"
#include "game/ui/menu/menu_window.h"
#include "game/ui/ui_services.h"

namespace talv::testing {

struct S_ROAD_STEP {
  std::string name;
  std::function<bool()> ready;  // the screen is where the step acts
  std::function<void()> act;    // presses a key, notes what the screen shows
};

// The current state as type T once it has loaded and is on top; else null.
template <class T>
T* Current(u32 id) {
  if (g_FlowStateManager.GetCurrentId() != id || g_FlowStateManager.IsLoading()) return nullptr;
  return dynamic_cast<T*>(g_FlowStateManager.GetCurrentState());
}

class CRoadScript {
 public:
  static constexpr u32 kHangFrames = 1800;
  static constexpr std::chrono::seconds kHangSeconds{60};

  void Reset(std::vector<S_ROAD_STEP> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    waited_ = 0;
    hung_ = false;
    keys = {};
    confirm_ = {};
  }
  void Add(S_ROAD_STEP step) { steps_.push_back(std::move(step)); }
  void Append(std::vector<S_ROAD_STEP> steps) {
    for (S_ROAD_STEP& step : steps) steps_.push_back(std::move(step));
  }
  // Once a frame, first in the flow update (after NominalFrame).
  void Frame() {
    if (confirm_.Release()) return;
    if (g_FlowStateManager.GetCurrentId() == 2) confirm_.PressOnMessage();
    if (confirm_.down || keys.Step()) return;
    if (next_ >= steps_.size()) return;
    S_ROAD_STEP& step = steps_[next_];
    if (step.ready()) {
      step.act();
      ++next_;
      waited_ = 0;
    } else if (++waited_ == 1) {
      since_ = std::chrono::steady_clock::now();
    } else if (!hung_ && waited_ >= kHangFrames && std::chrono::steady_clock::now() - since_ >= kHangSeconds) {
      hung_ = true;
      ADD_FAILURE() << "the road waited " << waited_ << " frames and " << kHangSeconds.count() << " s at step \""
                    << step.name << "\" in flow state " << g_FlowStateManager.GetCurrentId();
      CloseGameWindow();
    }
  }
  bool Done() const { return next_ >= steps_.size(); }
  // The step the script waits at; empty when done.
  std::string Waiting() const { return Done() ? std::string() : steps_[next_].name; }
  // At a run's end: no key stays down for the next run.
  void Release() {
    keys.Release();
    confirm_.Release();
  }

  S_ROAD_KEYS keys;

 private:
  std::vector<S_ROAD_STEP> steps_;
  size_t next_ = 0;
  u32 waited_ = 0;
  std::chrono::steady_clock::time_point since_{};
  bool hung_ = false;
  S_STARTUP_CONFIRM confirm_;
};

inline CRoadScript g_road;

// `ready` once it has held for `frames` frames on end (a screen's pop-ups
// and fades come a few frames after its page opens).
inline std::function<bool()> Settled(std::function<bool()> ready, u32 frames = 10) {
  auto held = std::make_shared<u32>(0);
  return [ready = std::move(ready), held, frames] {
    *held = ready() ? *held + 1 : 0;
    return *held >= frames;
  };
}

// A step that presses `button` whenever `ready` holds, until `done` does.
inline std::vector<S_ROAD_STEP> PressWhenUntil(const std::string& name, std::function<bool()> ready,
                                               std::function<bool()> done, u32 button, u32 most = 16) {
  std::vector<S_ROAD_STEP> steps;
  std::function<bool()> settled = Settled(ready);
  for (u32 n = 0; n < most; ++n)
    steps.push_back({name, [done, settled] { return done() || settled(); }, [done, button] {
                       if (!done()) g_road.keys.Press(button);
                     }});
  steps.push_back({name + " (reached)", done, [] {}});
  return steps;
}

inline void AppendSteps(std::vector<S_ROAD_STEP>* steps, std::vector<S_ROAD_STEP> more) {
  for (S_ROAD_STEP& step : more) steps->push_back(std::move(step));
}

// A step that presses `button` once `ready` holds.
inline S_ROAD_STEP Press(std::string name, std::function<bool()> ready, u32 button) {
  return {std::move(name), std::move(ready), [button] { g_road.keys.Press(button); }};
}
// A step that runs `act` once `ready` holds.
inline S_ROAD_STEP When(std::string name, std::function<bool()> ready, std::function<void()> act) {
  return {std::move(name), std::move(ready), std::move(act)};
}
// A step that presses `button` until `done` holds (a cursor walk).
inline std::vector<S_ROAD_STEP> PressUntil(const std::string& name, std::function<bool()> done, u32 button,
                                           u32 most = 16) {
  std::vector<S_ROAD_STEP> steps;
  for (u32 n = 0; n < most; ++n)
    steps.push_back({name, [] { return true; }, [done, button] {
                       if (!done()) g_road.keys.Press(button);
                     }});
  steps.push_back({name + " (reached)", done, [] {}});
  return steps;
}

// A menu root's page `page` as T when it is current, open and asks nothing.
template <class T>
T* OpenPage(CMenuLayout* layout, i32 page) {
  if (!layout || page < 0 || layout->currentPage != page) return nullptr;
  CMenuWindow* window = layout->pages[page];
  return window && window->IsOpen() && !window->IsBoxBusy() ? dynamic_cast<T*>(window) : nullptr;
}

// A window's yes/no prompt answered once it is shown: left to the first
// answer for yes (the prompts open on the second), then decide.
inline CMenuPromptBox* ShownPrompt(CMenuPromptBox* prompt) {
  return prompt && prompt->textState == CMenuTextBox::kShown ? prompt : nullptr;
}
inline std::vector<S_ROAD_STEP> AnswerPrompt(const std::string& name, std::function<CMenuPromptBox*()> box, bool yes) {
  const u32 answer = yes ? 0 : 1;
  return {Press(name + ": the answer", [box] { return ShownPrompt(box()) != nullptr; },
                yes ? kUiButtonLeft : kUiButtonRight),
          Press(name + ": answered",
                [box, answer] {
                  CMenuPromptBox* prompt = ShownPrompt(box());
                  return prompt && prompt->answer == answer;
                },
                kUiButtonDecide)};
}
inline std::vector<S_ROAD_STEP> AnswerPrompt(const std::string& name, std::function<CMenuWindow*()> window, bool yes) {
  return AnswerPrompt(
      name, [window]() -> CMenuPromptBox* { CMenuWindow* w = window(); return w ? w->GetPromptBox() : nullptr; }, yes);
}

// ---- a road's run ------------------------------------------------------------------------

// Taken first each frame, before the script: true when it used the frame
// (a help pop-up dismissed, say).
inline std::function<bool()> g_roadFrameHook;

inline void RoadFrame() {
  NominalFrame();
  if (g_roadFrameHook && g_roadFrameHook()) return;
  g_road.Frame();
  if (g_road.Done()) CloseGameWindow();
}

// The program's nominal run on the boot folder's documents, driven by the
// script until its last step, then closed.
class RoadTest : public GameStart {
 protected:
  S_RUN RunRoad(std::vector<S_ROAD_STEP> steps, ::test::FlowSwitchObserver onSwitch,
                std::function<bool()> frameHook = {}) {
    g_road.Reset(std::move(steps));
    g_roadFrameHook = std::move(frameHook);
    SetResourceFileTables(&fixtures::FixtureResourceFileTables());
    const S_RUN run = RunNominal(dir_.File("documents"), onSwitch, RoadFrame);
    SetResourceFileTables(nullptr);
    g_road.Release();
    g_roadFrameHook = {};
    return run;
  }
};

// ---- the title and the new campaign's set-up ----------------------------------------------

inline CTitleScreen* TitleScreen() {
  CTitleState* title = Current<CTitleState>(6);
  return title ? title->GetTitleScreen() : nullptr;
}
inline CTitleMenuPage* TitleMenu() {
  CTitleScreen* screen = TitleScreen();
  return screen && screen->currentPage == CTitleScreen::kMenu && screen->menuPage && screen->menuPage->IsOpen() &&
                 screen->menuPage->list
             ? screen->menuPage
             : nullptr;
}
// The title's prompt passed: the menu with the cursor on `kind`.
inline std::vector<S_ROAD_STEP> TitleEntrySteps(u32 kind) {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(Press("the title's prompt",
                        [] {
                          CTitleScreen* screen = TitleScreen();
                          return screen && screen->currentPage == CTitleScreen::kPressStart && screen->pressStart &&
                                 screen->pressStart->IsOpen();
                        },
                        kUiButtonDecide));
  steps.push_back(When("the title menu", [] { return TitleMenu() != nullptr; }, [] {}));
  for (S_ROAD_STEP& step :
       PressUntil("the title menu's entry", [kind] { return TitleMenu() && TitleMenu()->list->CursorKind() == kind; },
                  kUiButtonDown, 8))
    steps.push_back(std::move(step));
  steps.push_back(Press("the title menu's entry chosen", [] { return TitleMenu() != nullptr; }, kUiButtonDecide));
  return steps;
}

// The set-up's page `page` when it is current and open.
inline COptionsSettingsPage* SetupPage(i32 page) {
  CNewCampaignState* state = Current<CNewCampaignState>(7);
  CSettingsSetupRoot* root = state ? state->GetPage() : nullptr;
  if (!root || root->currentPage != page) return nullptr;
  auto* window = dynamic_cast<COptionsSettingsPage*>(root->pages[page]);
  return window && window->IsOpen() && !window->IsBoxBusy() ? window : nullptr;
}

// Up from the first row wraps to the page's last row, its confirm button.
inline std::vector<S_ROAD_STEP> ConfirmSetupPage(const std::string& name, i32 page) {
  return {Press(name + ": up to its confirm button",
                [page] { return SetupPage(page) && SetupPage(page)->GetCursorRow() == 0; }, kUiButtonUp),
          Press(name + ": confirmed", [page] { return SetupPage(page) && SetupPage(page)->GetCursorRow() > 0; },
                kUiButtonDecide)};
}

// What the new campaign's set-up saw.
struct S_NEW_GAME_NOTES {
  u32 settingBefore = ~0u, settingAfter = ~0u;  // the game options page's first value
};
inline S_NEW_GAME_NOTES g_newGame;

// From the title through the set-up's pages into the campaign; with
// `intoBattle`, on to the story battle's first frame past the load prompt.
// `onControls`, when given, takes the controls page's turn: its steps end
// with the page confirmed.
inline std::vector<S_ROAD_STEP> NewCampaignSteps(bool intoBattle, std::vector<S_ROAD_STEP> onControls = {}) {
  g_newGame = {};
  std::vector<S_ROAD_STEP> steps = TitleEntrySteps(CTitleMenuPage::kNewGame);
  steps.push_back(When("the game options page", [] { return SetupPage(CSettingsSetupRoot::kPageA) != nullptr; },
                       [] {
                         g_newGame.settingBefore = SetupPage(CSettingsSetupRoot::kPageA)->GetValue(0);
                         g_road.keys.Press(kUiButtonRight);
                       }));
  steps.push_back(When("the game options page's first value changed",
                       [] { return SetupPage(CSettingsSetupRoot::kPageA) != nullptr; },
                       [] { g_newGame.settingAfter = SetupPage(CSettingsSetupRoot::kPageA)->GetValue(0); }));
  for (S_ROAD_STEP& step : ConfirmSetupPage("the game options page", CSettingsSetupRoot::kPageA))
    steps.push_back(std::move(step));
  if (onControls.empty()) onControls = ConfirmSetupPage("the controls page", CSettingsSetupRoot::kPageB);
  for (S_ROAD_STEP& step : onControls) steps.push_back(std::move(step));
  if (intoBattle) {
    steps.push_back(Press("the battle load's prompt",
                          [] {
                            CBattleLoadState* load = Current<CBattleLoadState>(16);
                            return load && load->IsPromptShown();
                          },
                          kUiButtonDecide));
    steps.push_back(When("the story battle", [] { return Current<CFlowState>(17) != nullptr; }, [] {}));
  }
  return steps;
}

}  // namespace talv::testing
