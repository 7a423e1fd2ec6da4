#pragma once
// Window classes, top-level windows, styles and placement, the message queue
// and pump, message boxes, the desktop and its display modes, the system
// version, the module's identity and the single-instance lock.
//
// Real: each window is an SDL window; window events (close, focus, minimise,
// move, size) arrive as messages; the input module sees input through its
// own event watch. Headless (and Real without a usable display): windows,
// desktop and modes are emulated; message boxes take scripted answers.
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window_handle.h"

namespace plat {

struct InstanceObject;
using HINSTANCE = InstanceObject*;
struct MenuObject;
using HMENU = MenuObject*;
struct CursorObject;
using HCURSOR = CursorObject*;
struct IconObject;
using HICON = IconObject*;
struct BrushObject;
using HBRUSH = BrushObject*;

using WPARAM = u64;
using LPARAM = i64;
using LRESULT = i64;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct POINT {
  LONG x, y;
};
struct RECT {
  LONG left, top, right, bottom;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// WM_SYSCOMMAND commands; the low four bits are the system's own.
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr UINT GW_OWNER = 4;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Message boxes.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr u32 IDC_ARROW = 32512;
constexpr int GRAY_BRUSH = 2;

constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

// ---- classes and windows --------------------------------------------------

// Fails (0, ERROR_CLASS_ALREADY_EXISTS) when a class of that name exists.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
BOOL GetClassInfoExA(HINSTANCE instance, const char* className, WNDCLASSEXA* out);
// Fails while windows of the class exist.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);

// `parent` of a pop-up is its owner. Null when the class is unknown.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY, then removes the window and the windows it owns.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// By class and/or title (null matches any); windows of this process only.
HWND FindWindowA(const char* className, const char* windowName);
// The first window after `after` (null: from the start) matching class and
// title; the parent is ignored (only top-level windows exist).
HWND FindWindowExA(HWND parent, HWND after, const char* className, const char* windowName);
HWND GetWindow(HWND window, UINT relation);
// The window itself when it owns no visible pop-up.
HWND GetLastActivePopup(HWND window);

// Returns whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();

// Sizes are outer sizes (client area plus frame).
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
LONG GetWindowLongA(HWND window, int index);
// Returns the previous value.
LONG SetWindowLongA(HWND window, int index, LONG value);
HMENU GetMenu(HWND window);
BOOL SetMenu(HWND window, HMENU menu);

HCURSOR LoadCursorA(HINSTANCE instance, u32 id);
// Null hides the cursor. Returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
// Null: this build carries no icon resources.
HICON LoadIconA(HINSTANCE instance, u32 id);
HBRUSH GetStockBrush(int id);

int GetSystemMetrics(int index);

// ---- messages ---------------------------------------------------------------

// One message of the calling thread's queue in posting order (the window
// filter and range are honoured); false when none waits.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// WM_CLOSE destroys the window, SC_CLOSE sends WM_CLOSE; else 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Modal; returns the button pressed (IDOK, IDYES, ...).
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type);

// ---- system ---------------------------------------------------------------

// This platform has no compatibility layers and reports 6.1.
BOOL GetVersionExA(OSVERSIONINFOA* info);
// Null name: the program itself.
HINSTANCE GetModuleHandleA(const char* moduleName);
// The program's path in Windows shape ("C:" is "/"); the length written.
DWORD GetModuleFileNameA(HINSTANCE instance, char* buffer, DWORD size);

// ---- display ----------------------------------------------------------------

struct DisplayMode {
  u32 width;
  u32 height;
  u32 refreshNumerator;    // 0/0: unknown
  u32 refreshDenominator;
};
// The modes of the first display, distinct and in the display's order;
// with null `modes` only the count. Returns the number written (or present).
u32 GetDisplayModes(DisplayMode* modes, u32 capacity);
bool GetDesktopDisplayMode(DisplayMode* mode);
// Borderless full screen over the desktop, or back to a window.
BOOL SetWindowFullscreen(HWND window, bool fullscreen);
bool IsWindowFullscreen(HWND window);
// Shows a picture (rows of four bytes a pixel in `order`) scaled to the
// window's client area; null `pixels` (a window that shows none) only
// counts the present.
enum class PixelOrder { Bgra, Rgba };
void PresentWindowPixels(HWND window, const void* pixels, u32 width, u32 height, u32 pitch, PixelOrder order);
// Whether the window shows pictures on a desktop (an emulated one shows none).
bool WindowShowsPixels(HWND window);

// For the graphics device's Vulkan presentation. The instance extensions a
// surface of the desktop's windows needs (empty when windows are emulated or
// SDL has no Vulkan), and a surface (a VkSurfaceKHR, 0 when the window has
// none) of the window for an instance (a VkInstance). Any thread.
std::vector<std::string> VulkanSurfaceExtensions();
u64 CreateVulkanSurface(HWND window, void* instance);
// The window's size in pixels (false for no such window).
bool WindowPixelSize(HWND window, u32* width, u32* height);

// ---- single instance --------------------------------------------------------

// A lock named `name` in the user's runtime folder, held until released or
// the process ends; false while another process holds it.
bool AcquireInstanceLock(const char* name);
void ReleaseInstanceLock();

namespace test {
struct MessageBoxRecord {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  int answer;
};
// Destroys every window without messages, forgets classes, queue, answers
// and shown boxes, and restores the default desktop (1920x1080) and modes.
void ResetWindows();
void SetDesktopSize(u32 width, u32 height);
void SetDisplayModes(const std::vector<DisplayMode>& modes);
// Answers of the coming message boxes, in order. An unscripted box takes its
// first button and is written to stderr.
void QueueMessageBoxAnswer(int answer);
std::vector<MessageBoxRecord> TakeMessageBoxes();
void SetOsVersion(DWORD major, DWORD minor);
// Pretends that another process holds every instance lock.
void SetInstanceLockHeldElsewhere(bool held);
u32 GetPresentCount(HWND window);
}  // namespace test

}  // namespace plat
