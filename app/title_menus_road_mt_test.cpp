// The title's own menus on the program's start-up, main loop and shut-down
// over the boot folder, driven by player 1's controller: the options entry
// opens the system menu over the title, whose display page changes rows
// (the resolution, the sync, the movie), confirms them and goes back to the
// title (the display refreshes at 30 Hz, where the sync also picks the
// frame mode); a second start of the program
// shows the row as it was saved. The graphics page's preset change,
// discarded, leaves the settings as they were; stepped and confirmed, it is
// stored, and the defaults question stores the medium preset. The settings
// live in a registry file, as a start with a desktop keeps them, and the
// second start reads them from it alone. The first start's system data
// has the further mode open: the title shows its notice before the menu.
// The first start is driven by a controller, the second through XInput,
// full screen on a 16:10 desktop (letterboxed);
// each start has another controller for player 2, whose held buttons the
// window's deactivation lets go, which reads nothing while the window has
// lost the focus and again once it is back.
// Headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/session/flow_state_manager.h"
#include "game/session/frame_services.h"
#include "app/game_loop.h"
#include "app/graphics_device.h"
#include "app/settings.h"
#include "game/session/states/state_support.h"
#include "game/session/states/system_states.h"
#include "game/session/states/title_state.h"
#include "app/testing/game_start_run.h"
#include "app/testing/options_road.h"
#include "app/testing/road_script.h"
#include "game/menu/options/options_menu.h"
#include "game/menu/options/settings_pages.h"
#include "game/data/system_data.h"
#include "game/menu/title/title_screen.h"
#include "game/render/renderer.h"
#include "game/render/scene_root.h"
#include "game/stage/target_pool.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/dxgi.h"
#include "platform/registry.h"

namespace title_menus_road_test {
namespace {

using talv::testing::AnswerPrompt;
using talv::testing::OptionsConfirmSteps;
using talv::testing::OptionsDefaultsSteps;
using talv::testing::AppendSteps;
using talv::testing::Current;
using talv::testing::OpenPage;
using talv::testing::g_road;
using talv::testing::Press;
using talv::testing::PressUntil;
using talv::testing::ShownPrompt;
using talv::testing::PressWhenUntil;
using talv::testing::S_ROAD_STEP;
using talv::testing::S_RUN;
using talv::testing::Settled;
using talv::testing::TitleMenu;
using talv::testing::When;

constexpr u32 kTitle = 6, kSystemMenu = 11;
constexpr i32 kDisplayEntry = 3, kGraphicsEntry = 4;  // the top page's entries in the title's mode
constexpr u32 kResolutionRow = 1, kVsyncRow = 2, kMovieRow = 3, kConfirmRow = 5;  // the display page's rows

COptionsMenu* Options() {
  CSystemMenuState* state = Current<CSystemMenuState>(kSystemMenu);
  return state ? state->GetRoot() : nullptr;
}
COptionsTopPage* Top() { return OpenPage<COptionsTopPage>(Options(), COptionsMenu::kSlotTop); }
COptionsSettingsPage* Display() { return OpenPage<COptionsSettingsPage>(Options(), COptionsMenu::kSlotDisplay); }
COptionsSettingsPage* Graphics() { return OpenPage<COptionsSettingsPage>(Options(), COptionsMenu::kSlotGraphics); }
// The page of `slot` while it is current, asking or not (its prompt's owner).
CMenuWindow* Asking(i32 slot) {
  COptionsMenu* options = Options();
  return options && options->currentPage == slot ? options->pages[slot] : nullptr;
}

// What the screens showed.
struct S_OPTIONS_NOTES {
  std::vector<u32> switches;
  u32 mode = ~0u;  // the system menu's mode
  u32 padProduct = 0;  // the product word of player 1's controller
  // Player 2's controller: its product word and the buttons the game read
  // while its raw buttons 10 and 11 were down.
  u32 secondProduct = 0, secondHeld = ~0u;
  // Player 2's buttons as the game holds them once the window lost its
  // activation, the controller's buttons still down; three frames later,
  // the focus still away; and three frames after it came back, with the
  // product of the controller player 2 is read from then.
  u32 secondHeldInactive = ~0u, secondHeldUnfocused = ~0u, secondHeldRefocused = ~0u, secondProductRefocused = 0;
  // Whether the window was minimised once it lost its activation, and still
  // once it had it back (only a full-screen window minimises).
  bool iconicInactive = false, iconicRefocused = true;
  // The frames' borrows of the letterbox target between the display entry
  // and the focus going, and the target's size.
  u32 letterboxBorrows = 0, letterboxSize[2] = {0, 0};
  u32 before = ~0u, after = ~0u;  // the movie row's value
  u32 stored = ~0u;  // the setting after the confirm
  // The resolution row stepped and confirmed: its values, the setting
  // stored, and the scene root's main target's size before and after with
  // the size the setting renders at.
  u32 resolutionBefore = ~0u, resolutionAfter = ~0u, resolutionStored = ~0u;
  u32 targetSizeBefore[2] = {0, 0}, targetSize[2] = {0, 0}, renderSize[2] = {1, 1};
  // The sync row stepped with them: its values, the setting stored, the
  // program's sync word and the interval the device presents with.
  u32 vsyncBefore = ~0u, vsyncAfter = ~0u, vsyncStored = ~0u, syncWordBefore = ~0u, syncWord = ~0u, presentInterval = ~0u;
  // On a 30 Hz display the sync setting also picks the frame mode: the
  // program's mode before and after the confirm, its following word and the
  // nominal step after.
  u32 frameModeBefore = ~0u, frameModeAfter = ~0u;
  i32 frameModeWord = 0;
  f32 nominalStep = 0.0f;
  bool backAtTitle = false;
  // The graphics page's rows (the preset, then the quality rows) as it
  // opened, after a step of the preset, and as it opened again after the
  // step was discarded.
  std::vector<u32> graphicsBefore, graphicsStepped, graphicsAgain;
  // The graphics preset stored by a confirm, the rows after the defaults
  // and the settings after their confirm.
  u32 presetStored = ~0u;
  std::vector<u32> graphicsDefault, graphicsDefaultStored;
  // The title's quit entry: declined, the menu takes input again and the
  // game goes on; accepted, the game quits.
  bool inputAfterNo = false, quitAfterNo = true;
  // The title's notices: the system flag byte as the title found it, the
  // notices it collected, the text shown and the byte once it closed.
  u32 flagsAtTitle = ~0u, noticeCount = ~0u, notice = ~0u, flagsAfterNotice = ~0u;
  std::string noticeText, furtherText;
};
// The first start's system data carries the flag a cleared campaign leaves
// (the further mode open, not yet noticed).
bool g_seedFurtherMode = false;
constexpr u8 kFurtherOpen = CTitleState::kFlagFurther;

constexpr u32 kGraphicsRows = 11;  // the preset and the ten quality rows
std::vector<u32> GraphicsRows() {
  std::vector<u32> rows;
  for (u32 row = 0; row < kGraphicsRows; ++row) rows.push_back(Graphics()->GetValue(row));
  return rows;
}
S_OPTIONS_NOTES g_notes;

// The frame loop's render-target pool, its borrows of the letterbox target
// noted; lent to the frame loop while a stretch of a start runs.
class CLetterboxWatch final : public IRenderTargetPool {
 public:
  FlowRenderTarget Acquire(u32 id) override {
    FlowRenderTarget target = inner ? inner->Acquire(id) : nullptr;
    if (id == kLetterboxTargetId && target) {
      ++g_notes.letterboxBorrows;
      const auto* texture = static_cast<const orgl::CDX11Texture*>(target);
      g_notes.letterboxSize[0] = texture->m_binding.width;
      g_notes.letterboxSize[1] = texture->m_binding.height;
    }
    return target;
  }
  void Release(FlowRenderTarget target) override {
    if (inner) inner->Release(target);
  }
  void Watch() {
    inner = g_FrameServices.targetPool;
    g_FrameServices.targetPool = this;
  }
  void Stop() {
    if (g_FrameServices.targetPool == this) g_FrameServices.targetPool = inner;
    inner = nullptr;
  }
  IRenderTargetPool* inner = nullptr;
};
CLetterboxWatch g_letterboxWatch;
plat::HWND GameWindow() { return plat::FindWindowA(kAppWindowClass, nullptr); }
int g_secondPad = 0;  // player 2's controller while a start has one

// Player 2's raw buttons 10 and 11 down: both drivers of the second pads
// remap them to the stick presses (unmapped they would be select and start).
void HoldSecondPadButtons(bool down) {
  if (!g_secondPad) return;
  plat::JoystickReading reading = plat::CenteredReading();
  if (down) reading.buttons[10] = reading.buttons[11] = 0x80;
  plat::test::SetVirtualJoystickReading(g_secondPad, reading);
}

// From the title's options entry to the display page.
std::vector<S_ROAD_STEP> ToDisplaySteps() {
  std::vector<S_ROAD_STEP> steps = talv::testing::TitleEntrySteps(CTitleMenuPage::kOptions);
  AppendSteps(&steps, PressWhenUntil("the display entry", [] { return Top() != nullptr; },
                                     [] { return Top() && Top()->GetChosenEntry() == kDisplayEntry; }, kUiButtonDown, 6));
  steps.push_back(When("the display entry chosen", Settled([] { return Top() != nullptr; }), [] {
    g_notes.mode = Current<CSystemMenuState>(kSystemMenu)->GetMode();
    g_notes.padProduct = g_PadInput[0].device ? g_PadInput[0].device->GetProductWord() : 0;
    g_notes.secondProduct = g_PadInput[1].device ? g_PadInput[1].device->GetProductWord() : 0;
    HoldSecondPadButtons(true);
    g_letterboxWatch.Watch();
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("player 2's buttons read", Settled([] { return Display() != nullptr; }), [] {
    g_notes.secondHeld = g_PadInput[1].held;
    g_letterboxWatch.Stop();
    // The window loses the system's focus with its activation.
    plat::test::SetInputFocus(false);
    plat::SendMessageA(GameWindow(), plat::WM_ACTIVATE, plat::WA_INACTIVE, 0);
    g_notes.secondHeldInactive = g_PadInput[1].held;
    g_notes.iconicInactive = plat::IsIconic(GameWindow());
  }));
  steps.push_back(When("the focus gone", Settled([] { return Display() != nullptr; }, 3), [] {
    g_notes.secondHeldUnfocused = g_PadInput[1].held;
    plat::test::SetInputFocus(true);
    plat::SendMessageA(GameWindow(), plat::WM_ACTIVATE, plat::WA_ACTIVE, 0);
    g_notes.iconicRefocused = plat::IsIconic(GameWindow());
  }));
  steps.push_back(When("the focus back", Settled([] { return Display() != nullptr; }, 3), [] {
    g_notes.secondHeldRefocused = g_PadInput[1].held;
    g_notes.secondProductRefocused = g_PadInput[1].device ? g_PadInput[1].device->GetProductWord() : 0;
    HoldSecondPadButtons(false);
  }));
  AppendSteps(&steps, PressWhenUntil("the movie row", [] { return Display() != nullptr; },
                                     [] { return Display() && Display()->GetCursorRow() == kMovieRow; }, kUiButtonDown, 6));
  return steps;
}

// The top page's cursor walked to `entry` (it opens on the entry of the
// page left) and chosen.
std::vector<S_ROAD_STEP> ChooseTopEntry(const std::string& name, i32 entry) {
  std::vector<S_ROAD_STEP> steps;
  const auto done = [entry] { return Top() && Top()->GetChosenEntry() == entry; };
  const std::function<bool()> settled = Settled([] { return Top() != nullptr; });
  for (u32 n = 0; n < 8; ++n)
    steps.push_back(When(name, [done, settled] { return done() || settled(); }, [done, entry] {
      if (!done()) g_road.keys.Press(Top()->GetChosenEntry() > entry ? kUiButtonUp : kUiButtonDown);
    }));
  steps.push_back(When(name + " (reached)", done, [] {}));
  steps.push_back(Press(name + " chosen", Settled([] { return Top() != nullptr; }), kUiButtonDecide));
  return steps;
}

// The graphics page's preset stepped (the quality rows follow it), then
// cancel, whose question answered yes puts the settings back: the page
// opened again shows the rows it first showed.
std::vector<S_ROAD_STEP> GraphicsSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseTopEntry("the graphics entry", kGraphicsEntry);
  steps.push_back(When("the graphics page", Settled([] { return Graphics() != nullptr; }), [] {
    g_notes.graphicsBefore = GraphicsRows();
    g_road.keys.Press(kUiButtonRight);
  }));
  steps.push_back(When("the preset stepped", Settled([] { return Graphics() != nullptr; }), [] {
    g_notes.graphicsStepped = GraphicsRows();
    g_road.keys.Press(kUiButtonCancel);
  }));
  AppendSteps(&steps, AnswerPrompt("the discard question", []() -> CMenuWindow* {
    COptionsMenu* options = Options();
    return options && options->currentPage == COptionsMenu::kSlotGraphics ? options->pages[COptionsMenu::kSlotGraphics]
                                                                          : nullptr;
  }, true));
  AppendSteps(&steps, ChooseTopEntry("the graphics entry again", kGraphicsEntry));
  steps.push_back(When("the graphics page again", Settled([] { return Graphics() != nullptr; }), [] {
    g_notes.graphicsAgain = GraphicsRows();
    g_road.keys.Press(kUiButtonCancel);
  }));
  return steps;
}

// The settings the graphics page's rows show, in its order.
constexpr u32 kGraphicsSettings[kGraphicsRows] = {
    eCONFIG_QUALITY_PRESET, eCONFIG_CROWD_DENSITY, eCONFIG_TEX_FILTER,   eCONFIG_PARTICLES_QUALITY,
    eCONFIG_ENV_QUALITY,    eCONFIG_REFLECTION,    eCONFIG_SHADOWS,      eCONFIG_GRASS_QUALITY,
    eCONFIG_LIGHT_SHAFT,    eCONFIG_ANTI_ALIAS,    eCONFIG_AO};

constexpr u32 kGraphicsDefaults = 11, kGraphicsConfirm = 12;

// The graphics preset stepped up and confirmed; then the defaults taken
// and confirmed.
std::vector<S_ROAD_STEP> GraphicsDefaultsSteps() {
  std::vector<S_ROAD_STEP> steps = ChooseTopEntry("the graphics entry to store", kGraphicsEntry);
  steps.push_back(Press("the graphics page to store", Settled([] { return Graphics() != nullptr; }), kUiButtonRight));
  AppendSteps(&steps, OptionsConfirmSteps("the stepped graphics page", Graphics, kGraphicsConfirm));
  steps.push_back(When("the top page after the graphics confirm", Settled([] { return Top() != nullptr; }),
                       [] { g_notes.presetStored = GetConfigValue(eCONFIG_QUALITY_PRESET); }));
  AppendSteps(&steps, ChooseTopEntry("the graphics entry for the defaults", kGraphicsEntry));
  AppendSteps(&steps, OptionsDefaultsSteps("the graphics page", Graphics, [] { return Asking(COptionsMenu::kSlotGraphics); }, kGraphicsDefaults));
  steps.push_back(When("the graphics defaults", Settled([] { return Graphics() != nullptr; }),
                       [] { g_notes.graphicsDefault = GraphicsRows(); }));
  AppendSteps(&steps, OptionsConfirmSteps("the graphics page", Graphics, kGraphicsConfirm));
  steps.push_back(When("the top page after the graphics defaults", Settled([] { return Top() != nullptr; }), [] {
    for (u32 setting : kGraphicsSettings) g_notes.graphicsDefaultStored.push_back(GetConfigValue(setting));
  }));
  return steps;
}

// The scene root's main colour target (the title's 3-D picture draws into it).
const orgl::CDX11Texture* MainTarget() {
  return g_pSceneRoot && g_pSceneRoot->renderer ? g_pSceneRoot->renderer->GetMainTarget() : nullptr;
}

// The movie row and the resolution row changed and confirmed, the menu left
// to the title.
CTitleState* Title() { return Current<CTitleState>(kTitle); }
// The title's notice over its menu, closed with decide.
std::vector<S_ROAD_STEP> TitleNoticeSteps() {
  std::vector<S_ROAD_STEP> steps;
  steps.push_back(When("the title's notice", [] {
    return Title() && Title()->MessageBox().textState == CMenuTextBox::kShown;
  }, [] {
    g_notes.noticeCount = Title()->GetNoticeCount();
    g_notes.notice = Title()->GetNotice(0);
    g_notes.noticeText = Title()->MessageBox().GetText();
    g_notes.furtherText = states::SystemText(eSYSTEXT_TITLE_NOTICE0);
    g_road.keys.Press(kUiButtonDecide);
  }));
  steps.push_back(When("the title's notice closed", Settled([] {
    return Title() && !Title()->MessageBox().IsBoxVisible() && TitleMenu() != nullptr;
  }), [] { g_notes.flagsAfterNotice = GetSystemFlagByte(); }));
  return steps;
}

std::vector<S_ROAD_STEP> ChangeSteps() {
  std::vector<S_ROAD_STEP> steps = ToDisplaySteps();
  // Past the title's prompt and its menu's opening, before the entry is walked to.
  std::vector<S_ROAD_STEP> notice = TitleNoticeSteps();
  steps.insert(steps.begin() + 2, std::make_move_iterator(notice.begin()), std::make_move_iterator(notice.end()));
  steps.push_back(When("the movie row's value", Settled([] { return Display() != nullptr; }), [] {
    g_notes.before = Display()->GetValue(kMovieRow);
    g_road.keys.Press(kUiButtonRight);
  }));
  steps.push_back(When("the movie row changed", Settled([] { return Display() != nullptr; }),
                       [] { g_notes.after = Display()->GetValue(kMovieRow); }));
  AppendSteps(&steps, PressWhenUntil("the resolution row", [] { return Display() != nullptr; },
                                     [] { return Display() && Display()->GetCursorRow() == kResolutionRow; }, kUiButtonUp, 4));
  steps.push_back(When("the resolution row's value", Settled([] { return Display() != nullptr; }), [] {
    g_notes.resolutionBefore = Display()->GetValue(kResolutionRow);
    if (const orgl::CDX11Texture* target = MainTarget()) {
      g_notes.targetSizeBefore[0] = target->m_binding.width;
      g_notes.targetSizeBefore[1] = target->m_binding.height;
    }
    g_road.keys.Press(kUiButtonRight);
  }));
  steps.push_back(When("the resolution row changed", Settled([] { return Display() != nullptr; }),
                       [] { g_notes.resolutionAfter = Display()->GetValue(kResolutionRow); }));
  AppendSteps(&steps, PressWhenUntil("the sync row", [] { return Display() != nullptr; },
                                     [] { return Display() && Display()->GetCursorRow() == kVsyncRow; }, kUiButtonDown, 2));
  steps.push_back(When("the sync row's value", Settled([] { return Display() != nullptr; }), [] {
    g_notes.vsyncBefore = Display()->GetValue(kVsyncRow);
    g_notes.syncWordBefore = g_FlowStateManager.GetVsyncOn();
    g_notes.frameModeBefore = g_FlowStateManager.GetFrameMode();
    g_road.keys.Press(kUiButtonRight);
  }));
  steps.push_back(When("the sync row changed", Settled([] { return Display() != nullptr; }),
                       [] { g_notes.vsyncAfter = Display()->GetValue(kVsyncRow); }));
  AppendSteps(&steps, PressWhenUntil("the confirm button", [] { return Display() != nullptr; },
                                     [] { return Display() && Display()->GetCursorRow() == kConfirmRow; }, kUiButtonDown, 6));
  steps.push_back(Press("the page confirmed", Settled([] { return Display() != nullptr; }), kUiButtonDecide));
  steps.push_back(When("the top page again", Settled([] { return Top() != nullptr; }), [] {
    g_notes.stored = GetConfigValue(eCONFIG_MOVIE_MODE);
    g_notes.resolutionStored = GetConfigValue(eCONFIG_RESOLUTION);
    if (const orgl::CDX11Texture* target = MainTarget()) {
      g_notes.targetSize[0] = target->m_binding.width;
      g_notes.targetSize[1] = target->m_binding.height;
    }
    g_notes.renderSize[0] = GetResolutionWidth();
    g_notes.renderSize[1] = GetRenderHeight();
    g_notes.vsyncStored = GetConfigValue(eCONFIG_VSYNC);
    g_notes.syncWord = g_FlowStateManager.GetVsyncOn();
    g_notes.frameModeAfter = g_FlowStateManager.GetFrameMode();
    g_notes.frameModeWord = g_FlowStateManager.GetFrameModeChangeWord();
    g_notes.nominalStep = g_FlowStateManager.GetNominalStep();
    if (const orgl::CDX11GraphicsDevice* device = GetEngineGraphicsDevice()) g_notes.presentInterval = device->GetSyncInterval();
  }));
  AppendSteps(&steps, GraphicsSteps());
  AppendSteps(&steps, GraphicsDefaultsSteps());
  steps.push_back(Press("the menu left", Settled([] { return Top() != nullptr; }), kUiButtonCancel));
  steps.push_back(When("back at the title", [] { return TitleMenu() != nullptr; }, [] { g_notes.backAtTitle = true; }));
  return steps;
}

constexpr const char* kQuitStep = "the game quit by the title";

// The title menu page's question (the page is not open while it asks).
CMenuPromptBox* TitleQuestion() {
  CTitleScreen* screen = talv::testing::TitleScreen();
  return screen && screen->menuPage ? screen->menuPage->GetPromptBox() : nullptr;
}

// The title's quit entry asked: declined once, then accepted.
std::vector<S_ROAD_STEP> QuitSteps() {
  std::vector<S_ROAD_STEP> steps =
      PressUntil("the quit entry", [] { return TitleMenu() && TitleMenu()->list->CursorKind() == CTitleMenuPage::kQuit; },
                 kUiButtonDown, 8);
  steps.push_back(Press("the quit entry chosen", Settled([] { return TitleMenu() != nullptr; }), kUiButtonDecide));
  AppendSteps(&steps, AnswerPrompt("the quit question", TitleQuestion, false));
  steps.push_back(When("the quit declined",
                       Settled([] { return TitleMenu() && !ShownPrompt(TitleQuestion()) && TitleMenu()->list->inputEnabled; }),
                       [] {
                         g_notes.inputAfterNo = true;
                         g_notes.quitAfterNo = g_FlowStateManager.IsQuitRequested();
                         g_road.keys.Press(kUiButtonDecide);
                       }));
  AppendSteps(&steps, AnswerPrompt("the quit question again", TitleQuestion, true));
  // The quit ends the run before this step's frame: the road stays on it
  // and never closes the window itself.
  steps.push_back(When(kQuitStep, [] { return false; }, [] {}));
  return steps;
}

std::vector<S_ROAD_STEP> ReadBackSteps() {
  std::vector<S_ROAD_STEP> steps = ToDisplaySteps();
  steps.push_back(When("the movie row's value", Settled([] { return Display() != nullptr; }),
                       [] { g_notes.before = Display()->GetValue(kMovieRow); }));
  AppendSteps(&steps, PressWhenUntil("the menu left for the title", [] { return Display() != nullptr || Top() != nullptr; },
                                     [] { return TitleMenu() != nullptr; }, kUiButtonCancel, 6));
  AppendSteps(&steps, QuitSteps());
  return steps;
}

void NoteSwitch(u32 id, u32) {
  if (id == kTitle && g_notes.flagsAtTitle == ~0u) {
    if (g_seedFurtherMode) SetSystemFlagBits(kFurtherOpen, true);
    g_notes.flagsAtTitle = GetSystemFlagByte();
  }
  g_notes.switches.push_back(id);
}

class TitleMenusRoad : public talv::testing::RoadTest {
 protected:
  S_RUN RunTitle(std::vector<S_ROAD_STEP> steps) {
    g_notes = {};
    S_RUN run = RunRoad(std::move(steps), NoteSwitch);
    g_letterboxWatch.Stop();
    return run;
  }
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The registry file's line of a DWORD value.
std::string DwordLine(const char* name, u32 value) {
  char line[64];
  std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, value);
  return line;
}

TEST_F(TitleMenusRoad, TheSystemMenusDisplayPageSavesAChangedRowThatTheNextStartShows) {
  // A folder that does not exist yet: the first write makes it.
  const std::string registryFile = dir_.File("config/talvaren/registry.txt");
  plat::test::UseRegistryFile(registryFile);
  struct SMemoryRegistryAfter {
    ~SMemoryRegistryAfter() { plat::test::UseRegistryFile(""); }
  } memoryRegistryAfter;
  S_RUN changed;
  {
    // Player 2 on a 0x054C:0x05C4 controller of 14 buttons.
    const talv::testing::S_ROAD_PAD pad;
    g_secondPad = plat::test::AddVirtualJoystick({0x054C, 0x05C4, 6, 14, 1, "Second Pad"});
    // The first start's display refreshes at 30 Hz.
    struct SDisplayAfter {
      plat::dxgi::DisplayConfig saved = plat::dxgi::GetDisplayConfig();
      ~SDisplayAfter() { plat::dxgi::SetDisplayConfig(saved); }
    } displayAfter;
    plat::dxgi::DisplayConfig display = displayAfter.saved;
    display.refreshRate = {30, 1};
    plat::dxgi::SetDisplayConfig(display);
    g_seedFurtherMode = true;
    changed = RunTitle(ChangeSteps());
    g_seedFurtherMode = false;
    plat::test::RemoveVirtualJoystick(g_secondPad);
    g_secondPad = 0;
  }
  EXPECT_EQ(changed.status, eEXIT_OK) << changed.err;
  ASSERT_TRUE(g_road.Done()) << "the road stopped at \"" << g_road.Waiting() << "\"";
  const S_OPTIONS_NOTES first = g_notes;
  // The further mode open and not noticed: the title shows its one notice
  // over the menu, the further mode's text, and marks it noticed.
  EXPECT_EQ(first.flagsAtTitle, kFurtherOpen);
  EXPECT_EQ(first.noticeCount, 1u);
  EXPECT_EQ(first.notice, u32{CTitleState::kNoticeFurther});
  EXPECT_FALSE(first.furtherText.empty());
  EXPECT_EQ(first.noticeText, first.furtherText);
  EXPECT_EQ(first.flagsAfterNotice, u32{kFurtherOpen | CTitleState::kFlagFurtherNoticed});
  // The options entry pushes the system menu over the title, which resumes.
  ASSERT_FALSE(first.switches.empty());
  EXPECT_EQ(first.switches.back(), kSystemMenu);
  EXPECT_EQ(first.mode, CSystemMenuState::kModeTitle);
  // Every press of this start came from player 1's controller; player 2's
  // raw buttons 10 and 11 read as the stick presses.
  EXPECT_EQ(first.padProduct, 0x028E045Eu);
  EXPECT_EQ(first.secondProduct, 0x05C4054Cu);
  EXPECT_EQ(first.secondHeld, kButtonL3 | kButtonR3);
  // The window's deactivation lets go of every button the game held; while
  // the focus is away the controllers (exclusive, foreground) are not
  // acquired and read nothing though their buttons stay down; once it is
  // back the same controller is acquired again and read.
  EXPECT_EQ(first.secondHeldInactive, 0u);
  EXPECT_EQ(first.secondHeldUnfocused, 0u);
  EXPECT_EQ(first.secondHeldRefocused, kButtonL3 | kButtonR3);
  EXPECT_EQ(first.secondProductRefocused, 0x05C4054Cu);
  EXPECT_TRUE(first.backAtTitle);
  // A window on a desktop of the picture's shape draws straight to the
  // back buffer, and stays as it is when it loses its activation.
  EXPECT_EQ(first.letterboxBorrows, 0u);
  EXPECT_FALSE(first.iconicInactive);
  EXPECT_FALSE(first.iconicRefocused);
  // The row changes to its other choice and confirm stores it.
  EXPECT_NE(first.after, first.before);
  EXPECT_EQ(first.stored, first.after);
  // The resolution steps to the next row and confirm stores it; the display
  // is set up again and the scene root's renderer takes new targets at the
  // size the new setting renders at.
  EXPECT_EQ(first.resolutionAfter, first.resolutionBefore + 1);
  EXPECT_EQ(first.resolutionStored, first.resolutionAfter);
  EXPECT_NE(first.targetSizeBefore[0], first.renderSize[0]) << "the new setting renders at another size";
  EXPECT_EQ(first.targetSize[0], first.renderSize[0]);
  EXPECT_EQ(first.targetSize[1], first.renderSize[1]);
  // The sync row steps to its other choice (the row shows the setting
  // inverted); confirmed, the setting, the program's sync word and the
  // device's present interval all take it.
  EXPECT_EQ(first.vsyncAfter, 1 - first.vsyncBefore);
  EXPECT_EQ(first.vsyncStored, 1 - first.vsyncAfter);
  EXPECT_EQ(first.syncWordBefore, 1 - first.vsyncStored);
  EXPECT_EQ(first.syncWord, first.vsyncStored);
  EXPECT_EQ(first.presentInterval, first.vsyncStored);
  // The display refreshes at 30 Hz: the start chose the 30-frame mode when
  // the sync was on; the stored sync picks the mode again (a step of 1/30 s
  // with the sync on, 1/60 s without), and the following word is cleared.
  EXPECT_EQ(first.frameModeBefore, first.syncWordBefore ? kFrameMode30 : kFrameMode60);
  EXPECT_EQ(first.frameModeAfter, first.vsyncStored ? kFrameMode30 : kFrameMode60);
  EXPECT_NE(first.frameModeAfter, first.frameModeBefore);
  EXPECT_EQ(first.frameModeWord, -1);
  EXPECT_FLOAT_EQ(first.nominalStep, first.vsyncStored ? 1.0f / 30.0f : 1.0f / 60.0f);
  // The graphics preset steps up one and the quality rows take its values;
  // discarded, the settings are as before: the page opens on them again.
  ASSERT_EQ(first.graphicsBefore.size(), kGraphicsRows);
  ASSERT_EQ(first.graphicsStepped.size(), kGraphicsRows);
  EXPECT_EQ(first.graphicsStepped[0], first.graphicsBefore[0] + 1);
  EXPECT_NE(std::vector<u32>(first.graphicsStepped.begin() + 1, first.graphicsStepped.end()),
            std::vector<u32>(first.graphicsBefore.begin() + 1, first.graphicsBefore.end()));
  EXPECT_EQ(first.graphicsAgain, first.graphicsBefore);
  // The graphics preset confirmed a step up is stored; the defaults are the
  // medium preset, and their confirm stores them.
  EXPECT_EQ(first.presetStored, first.graphicsBefore[0] + 1);
  const std::vector<u32> medium = {1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0};
  EXPECT_EQ(first.graphicsDefault, medium);
  EXPECT_EQ(first.graphicsDefaultStored, medium);

  // The file holds the stored values under the settings' groups.
  const std::string text = ReadText(registryFile);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vandrel\\Talvaren\\Graphics Settings]\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find(DwordLine("MovieMode", first.after)), std::string::npos) << text;
  EXPECT_NE(text.find(DwordLine("Resolution", first.resolutionAfter)), std::string::npos) << text;

  // The value in memory put back and the registry emptied: the next start
  // reads the saved one from the file. It is driven through user 0's XInput
  // state of a 0x045E:0x02FF controller, player 2 on a 0x0583:0xA021 one.
  SetConfigValue(eCONFIG_MOVIE_MODE, first.before);
  plat::test::ResetRegistry();
  plat::test::UseRegistryFile(registryFile);
  // It runs full screen on a 16:10 desktop.
  ASSERT_TRUE(WriteConfigDword("WindowMode", "Graphics Settings", 0));
  struct SDesktopAfter {
    ~SDesktopAfter() { plat::test::SetDesktopSize(1920, 1080); }
  } desktopAfter;
  plat::test::SetDesktopSize(1920, 1200);
  S_RUN again;
  {
    const talv::testing::S_ROAD_PAD pad(talv::testing::ERoadPad::kXInput);
    g_secondPad = plat::test::AddVirtualJoystick({0x0583, 0xA021, 6, 12, 1, "Second Pad"});
    again = RunTitle(ReadBackSteps());
    plat::test::RemoveVirtualJoystick(g_secondPad);
    g_secondPad = 0;
  }
  EXPECT_EQ(again.status, eEXIT_OK) << again.err;
  EXPECT_EQ(g_road.Waiting(), kQuitStep);
  EXPECT_EQ(g_notes.before, first.after);
  // Its quit entry asks first: declined, the menu takes input again and the
  // game runs on; accepted, the title quits the game itself (the road never
  // closed the window), without an error.
  EXPECT_TRUE(g_notes.inputAfterNo);
  EXPECT_FALSE(g_notes.quitAfterNo);
  EXPECT_TRUE(g_FlowStateManager.IsQuitRequested());
  EXPECT_EQ(g_FlowStateManager.GetQuitReason(), nullptr);
  EXPECT_EQ(g_notes.padProduct, 0x02FF045Eu);
  EXPECT_EQ(g_notes.secondProduct, 0xA0210583u);
  EXPECT_EQ(g_notes.secondHeld, kButtonL3 | kButtonR3);
  EXPECT_EQ(g_notes.secondHeldUnfocused, 0u);
  EXPECT_EQ(g_notes.secondHeldRefocused, kButtonL3 | kButtonR3);
  // Full screen on a desktop of another shape than the picture's, every
  // frame draws through the letterbox target, of the size the setting
  // renders at; the window minimises when it loses its activation and is
  // restored when it has it back.
  EXPECT_GT(g_notes.letterboxBorrows, 0u);
  EXPECT_EQ(g_notes.letterboxSize[0], GetResolutionWidth());
  EXPECT_EQ(g_notes.letterboxSize[1], GetRenderHeight());
  EXPECT_TRUE(g_notes.iconicInactive);
  EXPECT_FALSE(g_notes.iconicRefocused);
}

}  // namespace
}  // namespace title_menus_road_test
