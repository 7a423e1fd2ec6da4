/*
 * Checks the emulated window, message and display calls of the platform layer, plus its COM
 * initialisation counting. The window tests share a fixture that resets the emulated state before
 * and after each test and registers one class, TEST_CLASS, whose procedure logs the messages it
 * receives. A test creates windows of that class, drives them through Win32-style calls, then
 * checks return values, window state or the logged sequence. Switches in the test namespace stand
 * in for outside conditions such as the desktop size, message box answers or a lock held
 * elsewhere. The COM test runs without the fixture and must bring its own count back to zero.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/com.h"

namespace {

using namespace plat;

// Messages in the order RecordingProc received them. It lives at namespace scope because a window
// procedure is a plain function with no access to the fixture object, so SetUp has to empty it
// between tests.
std::vector<UINT> g_seen;

// Logs first, then hands the message on. The hand-over matters: the close test relies on default
// handling to turn WM_SYSCOMMAND into WM_CLOSE and then into destruction.
LRESULT RecordingProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back(message);
  return DefWindowProcA(h, message, wParam, lParam);
}

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset must precede the registration: a TEST_CLASS left registered would make
    // RegisterClassExA return 0 and stop the test here.
    test::ResetWindows();
    g_seen.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TEST_CLASS";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  void TearDown() override { test::ResetWindows(); }

  static HWND Make(DWORD style, DWORD exStyle = 0, HWND owner = nullptr, const char* cls = "TEST_CLASS") {
    return CreateWindowExA(exStyle, cls, "T", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
};

TEST_F(Windows, ClassesAreUniqueAndOutliveNoWindow) {
  WNDCLASSEXA wc{};
  wc.lpfnWndProc = RecordingProc;
  // Differs from the fixture's TEST_CLASS only in case, so the refusal shows that class names are
  // compared without regard to case.
  wc.lpszClassName = "test_class";
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  EXPECT_TRUE(GetClassInfoExA(nullptr, "Test_Class", &wc));
  EXPECT_EQ(Make(0, 0, nullptr, "NO_SUCH_CLASS"), nullptr);

  HWND h = Make(WS_POPUP);
  ASSERT_NE(h, nullptr);
  // A class can't be removed while a window of it exists; the same call succeeds once h is
  // destroyed.
  EXPECT_FALSE(UnregisterClassA("TEST_CLASS", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(h));
  EXPECT_TRUE(UnregisterClassA("TEST_CLASS", nullptr));
  EXPECT_FALSE(GetClassInfoExA(nullptr, "TEST_CLASS", &wc));
}

TEST_F(Windows, OuterSizeIsClientPlusTheFrameOfTheStyles) {
  HWND framed = Make(WS_CAPTION | WS_SYSMENU, WS_EX_CLIENTEDGE);
  HWND bare = Make(WS_POPUP);
  for (HWND h : {framed, bare}) {
    ASSERT_TRUE(SetWindowPos(h, HWND_NOTOPMOST, 10, 20, 800, 600, 0));
    RECT outer, client;
    GetWindowRect(h, &outer);
    GetClientRect(h, &client);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ(outer.right - outer.left, 800);
    EXPECT_EQ(outer.bottom - outer.top, 600);
    // A client rectangle starts at 0,0, so right and bottom are its width and height. The bare
    // popup has no frame and keeps the full 800 x 600, while caption and client edge take some of
    // it.
    if (h == bare) {
      EXPECT_EQ(client.right, 800);
      EXPECT_EQ(client.bottom, 600);
    } else {
      EXPECT_LT(client.right, 800);
      EXPECT_LT(client.bottom, 600);
    }
  }
  // A size-only change keeps the position.
  SetWindowPos(framed, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(framed, &r);
  // The call passed 0 for x, but SWP_NOMOVE makes it ignored, so the earlier 10 stays.
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 400);
}

TEST_F(Windows, ShowStatesAndStyleBits) {
  HWND h = Make(WS_CAPTION | WS_VISIBLE);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE);
  // ShowWindow returns whether the window was visible before the call, not whether the call
  // worked. A minimised window still counts as visible, hence the true result from SW_RESTORE too.
  EXPECT_TRUE(ShowWindow(h, SW_MINIMIZE));  // was visible
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(ShowWindow(h, SW_RESTORE));
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));  // was hidden
  // The new style lacks WS_VISIBLE, yet it reads back with it: writing the style doesn't hide a
  // shown window.
  SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
}

TEST_F(Windows, QueueKeepsOrderFiltersAndDispatchesToTheProcedure) {
  HWND a = Make(WS_POPUP);
  HWND b = Make(WS_POPUP);
  PostMessageA(a, WM_USER + 1, 0, 0);
  PostMessageA(b, WM_USER + 2, 0, 0);
  PostQuitMessage(3);
  MSG msg;
  // Filtering on b takes the second message posted and leaves the first one queued for a.
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  // Only the dispatched message reaches the procedure. The one for b was removed but not
  // dispatched, so it is absent here.
  EXPECT_EQ(g_seen, std::vector<UINT>{WM_USER + 1});
  // The quit message arrives after the posted ones, carries the exit code 3 in wParam, and is gone
  // once removed.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uptr{8}), WM_USER, 0, 0));
}

TEST_F(Windows, CloseDestroysTheWindowAndItsDialogs) {
  HWND main = Make(WS_CAPTION | WS_VISIBLE);
  HWND dialog = Make(WS_POPUP | WS_VISIBLE, 0, main);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), main);
  EXPECT_EQ(GetLastActivePopup(main), dialog);
  // The low four bits of a WM_SYSCOMMAND wParam are reserved for the system, so SC_CLOSE with 2
  // added must still close the window.
  SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE | 2, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(dialog));
  // One close request on the main window yields two WM_DESTROY entries, since the owned dialog
  // goes with it and uses the same recording class.
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_DESTROY}));
  EXPECT_EQ(FindWindowA("TEST_CLASS", nullptr), nullptr);
}

TEST_F(Windows, MessageBoxesTakeScriptedAnswersElseTheirFirstButton) {
  test::QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Quit?", u"Caption", MB_YESNO | MB_TOPMOST), IDNO);
  test::QueueMessageBoxAnswer(IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Note", u"Caption", MB_OK), IDOK);
  // Returns the boxes in the order they were shown, with the answer each one got.
  auto boxes = test::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, u"Quit?");
  EXPECT_EQ(boxes[0].caption, u"Caption");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_TOPMOST);
  EXPECT_EQ(boxes[0].answer, IDNO);
}

TEST_F(Windows, DesktopModesAndVersionAreTheEmulatedOnes) {
  test::SetDesktopSize(1280, 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
  // The first two entries differ only in their third value and are reported as one mode, so three
  // entries give a count of 2. With room for one mode, the call fills and returns 1.
  test::SetDisplayModes({{800, 600, 60, 1}, {800, 600, 75, 1}, {1280, 1024, 60, 1}});
  EXPECT_EQ(GetDisplayModes(nullptr, 0), 2u);
  DisplayMode modes[4];
  ASSERT_EQ(GetDisplayModes(modes, 1), 1u);
  EXPECT_EQ(modes[0].width, 800u);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
}

TEST_F(Windows, PicturesAndFullScreenStateBelongToTheirWindow) {
  HWND h = Make(WS_POPUP | WS_VISIBLE);
  const u32 pixels[4] = {0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFF0000FFu};
  PresentWindowPixels(h, pixels, 2, 2, 8, PixelOrder::Bgra);
  PresentWindowPixels(h, pixels, 2, 2, 8, PixelOrder::Bgra);
  // Presents are counted even when the picture is identical.
  EXPECT_EQ(test::GetPresentCount(h), 2u);
  EXPECT_FALSE(IsWindowFullscreen(h));
  EXPECT_TRUE(SetWindowFullscreen(h, true));
  EXPECT_TRUE(IsWindowFullscreen(h));
  DestroyWindow(h);
  // Destroying the window drops its state: full screen is refused and the present count reads 0.
  EXPECT_FALSE(SetWindowFullscreen(h, false));
  EXPECT_EQ(test::GetPresentCount(h), 0u);
}

TEST_F(Windows, InstanceLockIsRefusedWhileHeldElsewhere) {
  test::SetInstanceLockHeldElsewhere(true);
  EXPECT_FALSE(AcquireInstanceLock("X"));
  test::SetInstanceLockHeldElsewhere(false);
  EXPECT_TRUE(AcquireInstanceLock("X"));
  // Gives the lock back so that it isn't still held when a later test runs.
  ReleaseInstanceLock();
}

TEST(Com, InitialisationIsCountedPerThread) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  // A repeated call with the same mode returns S_FALSE but still counts. The refused change of
  // mode does not, which leaves the count at 2.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(test::GetCoInitializeCount(), 2u);
  CoUninitialize();
  CoUninitialize();
  // One call more than the two that counted: the count stays at 0 instead of wrapping.
  CoUninitialize();
  EXPECT_EQ(test::GetCoInitializeCount(), 0u);
  test::FailCoInitialize(true);
  EXPECT_TRUE(FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  // The switch stays on until cleared, so it is turned off before the test ends.
  test::FailCoInitialize(false);
  EXPECT_EQ(test::GetCoInitializeCount(), 0u);
}

}  // namespace
