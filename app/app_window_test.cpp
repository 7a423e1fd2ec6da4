/*
 * Drives the one application window on a simulated platform and checks what it leaves in its own
 * fields, the configuration, the fake display device's log and the platform's record of message
 * boxes and sleeps. Each test starts from the fixture's 1920x1080 desktop, cleared counters and
 * start-up hooks that report to them. Tests make the window through g_AppWindow, then send
 * messages straight to the window procedure, post them for the pump or call the display methods.
 * Those that follow display switches also put the fixture's device into g_pDisplayDevice, and
 * message-box answers are queued before the call that opens the box.
 */
#include "app/app_window.h"

#include <gtest/gtest.h>

#include "game/session/frame_services.h"
#include "app/pad_input.h"
#include "app/testing/fake_startup.h"

namespace {

using talv::testing::FakeDisplayDevice;

// 1920x1200 and 2560x1440 exceed the fixture's 1920x1080 desktop, so a test can tell a mode that
// merely exists from one that also fits.
const std::vector<plat::DisplayMode> kModes = {
    {640, 480, 60, 1},   {800, 600, 60, 1},   {1024, 768, 60, 1},   {1280, 720, 60, 1},
    {1280, 768, 60, 1},  {1280, 960, 60, 1},  {1280, 1024, 60, 1},  {1600, 900, 60, 1},
    {1920, 1080, 60, 1}, {1920, 1200, 60, 1}, {2560, 1440, 60, 1},
};

// The hook lambdas capture nothing, so what they count and answer lives at namespace scope and has
// to be cleared before each test.
struct Calls {
  int quits = 0;
  bool loading = false;
} g_calls;

// A marker address that the hooks do not dereference: requestQuit compares it and needsAsyncLoad
// ignores it.
CFlowStateManager* const kGame = reinterpret_cast<CFlowStateManager*>(uptr{0x1000});

class AppWindow : public talv::testing::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    g_calls = Calls();
    g_StartupHooks.game = kGame;
    // Adds 1 when the quit request carries the marker and 0 for another pointer, so a count of 1
    // proves both the call and its argument.
    g_StartupHooks.requestQuit = [](CFlowStateManager* g) { g_calls.quits += g == kGame; };
    g_StartupHooks.needsAsyncLoad = [](CFlowStateManager*) { return g_calls.loading; };
    SetDesktop(1920, 1080, kModes);
  }

  // Has to return void, because gtest's ASSERT macros leave the function they stand in with a
  // plain return.
  void CreateWindow() {
    ASSERT_TRUE(g_AppWindow.Create(plat::GetModuleHandleA(nullptr)));
    ASSERT_NE(g_AppWindow.m_window, nullptr);
  }
  // Bypasses the message queue, so the result is the window procedure's own return value and no
  // pump call is needed.
  plat::LRESULT Send(plat::UINT message, plat::WPARAM wParam = 0) {
    return AppWndProc(g_AppWindow.m_window, message, wParam, 0);
  }

  // Not connected by SetUp; a test that needs the log of display calls points g_pDisplayDevice
  // here itself.
  FakeDisplayDevice device_;
};

TEST_F(AppWindow, WindowedWindowIsCentredOnTheDesktopWithItsClass) {
  CreateWindow();
  // Copied because the handle is tested once more after Release has destroyed the window.
  plat::HWND h = g_AppWindow.m_window;
  EXPECT_EQ(plat::FindWindowA("VELMORANTE_WIN_EU_NA", "Talvaren"), h);
  EXPECT_EQ(static_cast<plat::DWORD>(plat::GetWindowLongA(h, plat::GWL_STYLE)), kWindowedStyle);
  EXPECT_EQ(static_cast<plat::DWORD>(plat::GetWindowLongA(h, plat::GWL_EXSTYLE)), plat::WS_EX_CLIENTEDGE);
  plat::RECT client{}, outer{};
  plat::GetClientRect(h, &client);
  plat::GetWindowRect(h, &outer);
  EXPECT_EQ(client.right, 1920);  // row 9, 16:9 height
  EXPECT_EQ(client.bottom, 1080);
  // Centring uses the outer rectangle, frame included. The client area is already as wide as the
  // desktop, so a frame adding 20 pixels would give (1920 - 1940) / 2 = -10.
  EXPECT_EQ(outer.left, (1920 - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (1080 - (outer.bottom - outer.top)) / 2);
  EXPECT_TRUE(plat::IsWindowVisible(h));
  EXPECT_EQ(g_AppWindow.m_windowed, 1u);
  EXPECT_EQ(g_AppWindow.m_desktopAspectClass, 0u);
  // The settings were written back at once.
  u32 v = 0;
  EXPECT_TRUE(ReadConfigDword("Resolution", "Graphics Settings", &v));
  EXPECT_EQ(plat::test::GetCoInitializeCount(), 1u);
  // The main loop reaches the window and the display settings through its services.
  ASSERT_NE(g_FrameServices.display, nullptr);
  EXPECT_EQ(g_FrameServices.display->GetResolutionWidth(), 1920u);
  EXPECT_FALSE(g_FrameServices.display->IsFullScreen());
  ASSERT_NE(g_FrameServices.pump, nullptr);
  g_AppWindow.Release();
  EXPECT_FALSE(plat::IsWindow(h));
}

TEST_F(AppWindow, FullScreenWindowStartsHiddenWithThePopUpStyle) {
  SetDesktop(1280, 1024, kModes);
  // Written to the stored settings before creation, because Create loads them and picks the style
  // and size from them.
  WriteConfigDword("WindowMode", "Graphics Settings", 0);
  WriteConfigDword("Resolution", "Graphics Settings", 6);
  CreateWindow();
  plat::HWND h = g_AppWindow.m_window;
  EXPECT_FALSE(plat::IsWindowVisible(h));
  // The visible bit is masked on both sides: the window starts hidden, while kFullScreenStyle
  // contains the bit. What is compared is 0x80080000.
  EXPECT_EQ(static_cast<plat::DWORD>(plat::GetWindowLongA(h, plat::GWL_STYLE)) & ~plat::WS_VISIBLE,
            kFullScreenStyle & ~plat::WS_VISIBLE);
  plat::RECT client{};
  plat::GetClientRect(h, &client);
  // Row 6 gives 1280x1024 here, but 1280x720 when windowed, as the fallback test shows; full
  // screen takes the row's display height.
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 1024);  // the display height
  EXPECT_EQ(g_AppWindow.m_windowed, 0u);
  EXPECT_EQ(g_AppWindow.m_desktopAspectClass, 2u);
}

TEST_F(AppWindow, SecondInstanceBringsTheFirstForwardAndMakesNothing) {
  // Plays the earlier instance: a window with the same class name and title, but with the default
  // window procedure.
  plat::WNDCLASSEXA wc{};
  wc.lpfnWndProc = plat::DefWindowProcA;
  wc.lpszClassName = kAppWindowClass;
  plat::RegisterClassExA(&wc);
  // Starts minimised so that the restore can be observed.
  plat::HWND first = plat::CreateWindowExA(0, kAppWindowClass, "Talvaren", plat::WS_VISIBLE | plat::WS_MINIMIZE, 0, 0,
                                           100, 100, nullptr, nullptr, nullptr, nullptr);
  // Owned by the first window. The foreground has to go to this pop-up and not to its owner, so an
  // open box of the running instance is what the user sees.
  plat::HWND popup = plat::CreateWindowExA(0, kAppWindowClass, "Box", plat::WS_VISIBLE, 0, 0, 10, 10, first, nullptr,
                                           nullptr, nullptr);
  EXPECT_FALSE(g_AppWindow.Create(nullptr));
  EXPECT_TRUE(g_AppWindow.m_otherInstance);
  EXPECT_FALSE(plat::IsIconic(first));
  EXPECT_EQ(plat::GetForegroundWindow(), popup);
  EXPECT_EQ(g_AppWindow.m_window, nullptr);
  // A refused creation leaves no COM start counted.
  EXPECT_EQ(plat::test::GetCoInitializeCount(), 0u);
  // Removes the windows found above, so the second refusal can come from the held lock alone.
  plat::test::ResetWindows();

  // Another process holding the lock.
  plat::test::SetInstanceLockHeldElsewhere(true);
  EXPECT_FALSE(g_AppWindow.Create(nullptr));
  EXPECT_TRUE(g_AppWindow.m_otherInstance);
  EXPECT_EQ(plat::FindWindowA(kAppWindowClass, nullptr), nullptr);
}

TEST_F(AppWindow, ComFailureEndsCreation) {
  plat::test::FailCoInitialize(true);
  EXPECT_FALSE(g_AppWindow.Create(nullptr));
  // Separates the two causes of a false result: a caller reading this flag must not take a COM
  // failure for a second instance.
  EXPECT_FALSE(g_AppWindow.m_otherInstance);
  EXPECT_EQ(plat::FindWindowA(kAppWindowClass, nullptr), nullptr);
}

TEST_F(AppWindow, WindowedFallbackTakesTheHighestRowThatFitsTheDesktop) {
  SetDesktop(1280, 1024, kModes);
  CreateWindow();
  // Creation keeps the stored row 9 even though 1920x1080 exceeds this desktop; the fallback is
  // made by SetDisplayMode.
  ASSERT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 9u);
  g_AppWindow.SetDisplayMode();
  // Row 6 passes because its 1280x1024 mode exists and equals the desktop size, yet the windowed
  // client height is 720.
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 6u);
  EXPECT_EQ(g_AppWindow.m_clientWidth, 1280u);
  EXPECT_EQ(g_AppWindow.m_clientHeight, 720u);
  EXPECT_EQ(g_AppWindow.m_fullScreen, 0u);

  // Without a 1280x1024 mode the next available row that fits is taken.
  SetDesktop(1280, 1024, {{1280, 960, 60, 1}, {1280, 720, 60, 1}, {1920, 1080, 60, 1}});
  // Put back to 9 because the previous call stored its fallback, 6, in the setting.
  SetConfigValue(eCONFIG_RESOLUTION, 9);
  g_AppWindow.SetDisplayMode();
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 5u);
}

TEST_F(AppWindow, RowIsAvailableOnlyWhenItsModeExistsAndFitsTheDesktop) {
  SetDesktop(1920, 1080, kModes);
  CreateWindow();
  // Fills m_resolutions from the current desktop and modes, so it has to run before the table is
  // read.
  g_AppWindow.RefreshResolutionList();
  for (u32 row = 0; row < kResolutionCount; ++row) {
    const u32 w = GetResolutionWidthAt(row), h = GetResolutionDisplayHeightAt(row);
    bool listed = false;
    for (const auto& m : kModes) listed = listed || (m.width == w && m.height == h);
    // Worked out from the mode list, independently of the window's code: 1280x1024 passes, while
    // 1920x1200 is listed but fails on 1200 > 1080.
    const bool expected = listed && w <= 1920 && h <= 1080;
    EXPECT_EQ(g_AppWindow.m_resolutions[row].available != 0, expected) << row;
    EXPECT_EQ(g_AppWindow.IsResolutionAvailable(w, h), expected) << row;
  }
  // 1920x1200 exists but is taller than the desktop.
  EXPECT_EQ(g_AppWindow.m_resolutions[10].width, 0u);
}

TEST_F(AppWindow, FullScreenModeUsesTheDisplayHeightAndPopUpStyle) {
  CreateWindow();
  SetConfigValue(eCONFIG_WINDOW_MODE, 0);
  // Row 10 is 1920x1200, which the windowed rules refuse on this desktop. Full screen accepts it,
  // since the mode exists and need not fit inside the desktop.
  SetConfigValue(eCONFIG_RESOLUTION, 10);
  g_AppWindow.SetDisplayMode();
  EXPECT_EQ(g_AppWindow.m_fullScreen, 1u);
  EXPECT_EQ(g_AppWindow.m_clientWidth, 1920u);
  EXPECT_EQ(g_AppWindow.m_clientHeight, 1200u);
  // The visible bit is set on the left side so that the comparison does not depend on whether the
  // window is shown.
  EXPECT_EQ(static_cast<plat::DWORD>(plat::GetWindowLongA(g_AppWindow.m_window, plat::GWL_STYLE)) | plat::WS_VISIBLE,
            kFullScreenStyle);
  EXPECT_EQ(GetRenderHeight(), 1200u);
}

TEST_F(AppWindow, CloseAsksAndOnlyYesQuits) {
  CreateWindow();
  plat::test::QueueMessageBoxAnswer(plat::IDNO);
  // Answering No still has to return 0 without default processing, which would destroy the window
  // on WM_CLOSE.
  EXPECT_EQ(Send(plat::WM_CLOSE), 0);
  EXPECT_TRUE(plat::IsWindow(g_AppWindow.m_window));
  EXPECT_EQ(g_calls.quits, 0);
  auto boxes = plat::test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Quit game and return to Windows?");
  EXPECT_EQ(boxes[0].caption, u"Talvaren");
  EXPECT_EQ(boxes[0].type, plat::MB_YESNO | plat::MB_TOPMOST);

  plat::test::QueueMessageBoxAnswer(plat::IDYES);
  Send(plat::WM_CLOSE);
  EXPECT_FALSE(plat::IsWindow(g_AppWindow.m_window));
  EXPECT_EQ(g_calls.quits, 1);
  EXPECT_EQ(g_AppWindow.m_exitFlag, 1u);
  // Exactly one sleep, of 100 ms, belongs to the confirmed close.
  EXPECT_EQ(plat::test::TakeSleepLog(), std::vector<plat::DWORD>{100});
  plat::MSG msg;
  // The destroyed window must have posted a quit message; PM_REMOVE also takes it out of the
  // queue.
  ASSERT_TRUE(plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(msg.message, plat::WM_QUIT);
}

TEST_F(AppWindow, DeactivationClearsInputAndLeavesFullScreenBeforeTheTitle) {
  CreateWindow();
  g_pDisplayDevice = &device_;
  // Fills the input fields with non-zero values so that the clearing can be seen.
  for (PadInput& record : g_PadInput) {
    record.held = record.pressed = record.repeat = record.pressedButtons = 0x11;
    record.stick[0] = 0.5f;
    record.stickHeld = 1;
  }
  Send(plat::WM_ACTIVATE, plat::WA_INACTIVE);
  for (const PadInput& record : g_PadInput) {
    // The OR is zero exactly when each of the fields is zero.
    EXPECT_EQ(record.held | record.pressed | record.repeat | record.pressedButtons | record.stickHeld, 0u);
    EXPECT_EQ(record.stick[0], 0.0f);
  }
  EXPECT_TRUE(device_.log.empty()) << "windowed: nothing to leave";
  EXPECT_FALSE(plat::IsIconic(g_AppWindow.m_window));

  SetConfigValue(eCONFIG_WINDOW_MODE, 0);
  // Both values are needed: the setting asks for full screen, and m_windowed says that the swap
  // chain is in it.
  g_AppWindow.m_windowed = 0;
  Send(plat::WM_ACTIVATE, plat::WA_INACTIVE);
  EXPECT_EQ(device_.log, std::vector<std::string>{"windowed"});
  EXPECT_EQ(g_AppWindow.m_windowed, 1u);
  EXPECT_TRUE(plat::IsIconic(g_AppWindow.m_window));

  // Coming back restores the window and full screen.
  Send(plat::WM_ACTIVATE, plat::WA_ACTIVE);
  EXPECT_FALSE(plat::IsIconic(g_AppWindow.m_window));
  EXPECT_EQ(g_AppWindow.m_windowed, 0u);

  // After the title was entered, full screen stays while leaving, and a
  // loading state keeps the window windowed when coming back.
  g_FirstReady = 1;
  // Dropped so that the following checks see just the switches made after the title was entered.
  device_.log.clear();
  Send(plat::WM_ACTIVATE, plat::WA_INACTIVE);
  EXPECT_TRUE(device_.log.empty());
  // Set by hand, because this deactivation kept full screen; the next activation then has
  // something to switch.
  g_AppWindow.m_windowed = 1;
  g_calls.loading = true;
  Send(plat::WM_ACTIVATE, plat::WA_CLICKACTIVE);
  EXPECT_TRUE(device_.log.empty());
  g_calls.loading = false;
  // Repeats the activation with loading finished, which shows that the loading answer alone held
  // the switch back.
  Send(plat::WM_ACTIVATE, plat::WA_ACTIVE);
  EXPECT_EQ(device_.log, std::vector<std::string>{"fullscreen"});
}

TEST_F(AppWindow, ActivationWithAnOpenDialogShowsTheDialogAndStaysMinimised) {
  CreateWindow();
  // With full screen configured, a display switch made by mistake would show up in the device log.
  SetConfigValue(eCONFIG_WINDOW_MODE, 0);
  g_pDisplayDevice = &device_;
  plat::WNDCLASSEXA wc{};
  wc.lpfnWndProc = plat::DefWindowProcA;
  // The class name of standard Windows dialogs, by which an open dialog can be recognised.
  wc.lpszClassName = "#32770";
  plat::RegisterClassExA(&wc);
  // Created without the visible style, so the window procedure itself has to show it.
  plat::HWND dialog = plat::CreateWindowExA(0, "#32770", "", 0, 0, 0, 10, 10, g_AppWindow.m_window, nullptr,
                                            nullptr, nullptr);
  Send(plat::WM_ACTIVATE, plat::WA_ACTIVE);
  EXPECT_TRUE(plat::IsWindowVisible(dialog));
  EXPECT_TRUE(plat::IsIconic(g_AppWindow.m_window));
  EXPECT_TRUE(device_.log.empty());
  plat::DestroyWindow(dialog);
}

TEST_F(AppWindow, ScreenSaverAndMonitorPowerAreBlockedAndTheCursorHiddenInFullScreen) {
  CreateWindow();
  EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE), 1);
  // Windows uses the low four bits of this parameter internally, so they have to be masked off
  // before comparing: 0xF172 & 0xFFF0 = 0xF170.
  EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_MONITORPOWER | 2), 1);
  EXPECT_EQ(Send(plat::WM_SYSCOMMAND, 0xF020), 0);  // minimise: default processing
  EXPECT_EQ(Send(plat::WM_SETCURSOR), 0);
  g_AppWindow.m_windowed = 0;
  EXPECT_EQ(Send(plat::WM_SETCURSOR), 1);
  // SetCursor returns the previous cursor; null shows that the message had already hidden it.
  EXPECT_EQ(plat::SetCursor(nullptr), nullptr);
}

TEST_F(AppWindow, OneMessageIsHandledEachFrame) {
  CreateWindow();
  // One answer for each posted close, since each opens a box of its own.
  plat::test::QueueMessageBoxAnswer(plat::IDNO);
  plat::test::QueueMessageBoxAnswer(plat::IDNO);
  plat::PostMessageA(g_AppWindow.m_window, plat::WM_CLOSE, 0, 0);
  plat::PostMessageA(g_AppWindow.m_window, plat::WM_CLOSE, 0, 0);
  g_AppWindow.PumpMessages();
  EXPECT_EQ(plat::test::TakeMessageBoxes().size(), 1u);
  g_AppWindow.PumpMessages();
  EXPECT_EQ(plat::test::TakeMessageBoxes().size(), 1u);
  // The queue is empty by now, and the call has to return without waiting for a message.
  g_AppWindow.PumpMessages();
  EXPECT_EQ(plat::test::TakeMessageBoxes().size(), 0u);
}

TEST_F(AppWindow, CompatibilityPromptOnlyOnNewerVersions) {
  CreateWindow();
  EXPECT_FALSE(g_AppWindow.AskCompatibilityMode());  // this platform reports 6.1
  EXPECT_TRUE(plat::test::TakeMessageBoxes().empty());

  plat::test::SetOsVersion(10, 0);
  plat::test::QueueMessageBoxAnswer(plat::IDNO);
  EXPECT_FALSE(g_AppWindow.AskCompatibilityMode());
  EXPECT_EQ(plat::test::TakeMessageBoxes().size(), 1u);

  // Answers are used in order: Yes to the question, then OK to the notice that follows it.
  plat::test::QueueMessageBoxAnswer(plat::IDYES);
  plat::test::QueueMessageBoxAnswer(plat::IDOK);
  EXPECT_TRUE(g_AppWindow.AskCompatibilityMode());
  auto boxes = plat::test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, GetAppMessageText(1));
  plat::HKEY key = nullptr;
  ASSERT_EQ(plat::RegOpenKeyExA(plat::HKEY_CURRENT_USER,
                                "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                                plat::KEY_READ, &key),
            0);
  // The registry value is named after the full path of the running program.
  char path[261] = {};
  ASSERT_GT(plat::GetModuleFileNameA(nullptr, path, 260), 0u);
  char value[16] = {};
  // Holds the buffer's capacity going in and the number of bytes stored coming out.
  plat::DWORD size = sizeof value, type = 0;
  ASSERT_EQ(plat::RegQueryValueExA(key, path, &type, reinterpret_cast<u8*>(value), &size), 0);
  EXPECT_EQ(type, plat::REG_SZ);
  // Seven characters of WIN7RTM plus the terminating zero.
  EXPECT_EQ(size, 8u);
  EXPECT_STREQ(value, "WIN7RTM");
  plat::RegCloseKey(key);
}

TEST_F(AppWindow, MessageTexts) {
  EXPECT_EQ(std::u16string(GetAppMessageText(3)), u"No valid sound devices connected.");
  EXPECT_EQ(std::u16string(GetAppMessageText(5)), u"Dummy");
  CreateWindow();
  // Marks the swap chain as full screen; in that state the window has to be hidden for the
  // message.
  g_AppWindow.m_windowed = 0;
  g_AppWindow.ShowNoSoundDeviceMessage();
  EXPECT_FALSE(plat::IsWindowVisible(g_AppWindow.m_window));
  auto boxes = plat::test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"No valid sound devices connected.");
  EXPECT_EQ(boxes[0].caption, u"Talvaren");
  EXPECT_EQ(boxes[0].type, plat::MB_OK | plat::MB_TOPMOST);
}

TEST_F(AppWindow, ApplyingDisplaySettingsResetsAndRecordsOneBlackFrame) {
  CreateWindow();
  g_pDisplayDevice = &device_;
  // Any start value other than the expected 1 would do; it proves that the hook ran with the flag
  // passed in.
  u32 rebuilt = 7;
  // Lets the captureless hook reach the local variable. The pointer is set again on each run and
  // is good just while this test is running.
  static u32* s_rebuilt;
  s_rebuilt = &rebuilt;
  g_StartupHooks.rebuildDisplayTargets = [](u32 flag) { *s_rebuilt = flag; };
  SetConfigValue(eCONFIG_RESOLUTION, 7);
  ASSERT_TRUE(g_AppWindow.ApplyDisplaySettings(1));
  EXPECT_EQ(rebuilt, 1u);
  // A single entry means that the first reset succeeded and no retry was made.
  EXPECT_EQ(device_.attempts, std::vector<u32>{9});
  // Guards back() against an empty log and also demands an entry before the black frame.
  ASSERT_GE(device_.log.size(), 2u);
  EXPECT_EQ(device_.log.back(), "black frame 0,0 1600x900");
}

TEST_F(AppWindow, DisplayResetFallsBackToWindowedRowZeroAndEndsTheGameWhenThatFails) {
  CreateWindow();
  g_pDisplayDevice = &device_;
  SetConfigValue(eCONFIG_RESOLUTION, 7);
  device_.failingResets = 10;  // the first set-up fails, the fallback works
  EXPECT_FALSE(g_AppWindow.ResetDisplay(0));
  EXPECT_EQ(GetConfigValue(eCONFIG_RESOLUTION), 0u);
  EXPECT_EQ(GetConfigValue(eCONFIG_WINDOW_MODE), 1u);
  // Ten failed attempts and one that worked, 10 + 1 = 11. ResetDisplay still returns false,
  // because the requested mode was not reached.
  EXPECT_EQ(device_.attempts.size(), 11u);
  EXPECT_FALSE(g_AppWindow.m_displayLost);
  EXPECT_EQ(g_calls.quits, 0);

  // Makes the fallback fail too, which sets m_displayLost and asks for the quit.
  device_.failingResets = -1;
  EXPECT_FALSE(g_AppWindow.ResetDisplay(0));
  EXPECT_TRUE(g_AppWindow.m_displayLost);
  EXPECT_EQ(g_calls.quits, 1);

  // A row whose mode is missing is refused before any reset.
  device_.attempts.clear();
  SetDesktop(1920, 1080, {{1920, 1080, 60, 1}});
  SetConfigValue(eCONFIG_RESOLUTION, 7);
  EXPECT_FALSE(g_AppWindow.ResetDisplay(0));
  // failingResets is still -1, so the empty list shows that the row was refused before the device
  // was touched.
  EXPECT_TRUE(device_.attempts.empty());
}

}  // namespace
