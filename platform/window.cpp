/*
 * Provides Win32-style windows, messages, message boxes, display modes and a single-instance lock,
 * either over an SDL display or as pure bookkeeping when there is none. A window handle is a key
 * into one table, and functions look it up again under the mutex instead of keeping pointers.
 * PeekMessageA first turns display events into queued messages and state changes; DispatchMessageA
 * then hands a message to the window's procedure through SendMessageA, with the mutex released.
 * The mutex is recursive because several of these functions call one another while holding it.
 * InitWindows picks the backend and drops existing windows, so it has to run before windows are
 * created.
 */
#include "platform/window.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/detail/module_init.h"
#include "platform/detail/window_sdl.h"
#include "platform/time.h"

namespace plat {

namespace {

// State of one window, emulated or real. Position is that of the outer frame but size is that of
// the client area, so conversions between them go through FrameOf.
struct Window {
  std::string className;
  std::string title;
  WNDPROC proc = nullptr;
  HCURSOR cursor = nullptr;
  // Kept without the visible and minimized bits, which live in `visible` and `iconic`.
  // GetWindowLongA adds them back.
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND owner = nullptr;
  HMENU menu = nullptr;
  int x = 0, y = 0;                  // outer top-left
  int clientWidth = 0, clientHeight = 0;
  bool visible = false;
  bool iconic = false;
  bool topmost = false;
  bool fullscreen = false;
  // Null for an emulated window: without a display, or when the window has an owner.
  void* sdl = nullptr;
  u32 sdlId = 0;
  // Counts present calls, including those of emulated windows that draw nothing.
  u32 presents = 0;
};

// Owns the class name; the name pointer inside `info` is null while stored and is filled in for
// callers by GetClassInfoExA.
struct ClassEntry {
  std::string name;
  WNDCLASSEXA info;
};

const std::vector<DisplayMode> kDefaultModes = {
    {640, 480, 60, 1},   {800, 600, 60, 1},   {1024, 768, 60, 1},  {1280, 720, 60, 1},  {1280, 768, 60, 1},
    {1280, 960, 60, 1},  {1280, 1024, 60, 1}, {1600, 900, 60, 1},  {1920, 1080, 60, 1},
};

// Guards everything below; window procedures always run outside it.
std::recursive_mutex g_windowMutex;
// Ordered by handle, which is also creation order; FindWindowExA and GetLastActivePopup rely on
// that. Pointers to entries stay valid when others are added or removed.
std::map<uptr, Window> g_windows;
// Only ever grows, even across a reset, so a stale handle finds nothing instead of a newer window.
uptr g_nextHandle = 0x1000;
std::vector<ClassEntry> g_classes;
std::deque<MSG> g_queue;
HWND g_foreground = nullptr;
HCURSOR g_cursor = nullptr;
bool g_sdl = false;

u32 g_desktopWidth = 1920, g_desktopHeight = 1080;
std::vector<DisplayMode> g_modes = kDefaultModes;
// Answers queued by tests, used up one per message box in the order they were added.
std::deque<int> g_answers;
std::vector<test::MessageBoxRecord> g_boxes;
DWORD g_osMajor = 6, g_osMinor = 1;

// Set by tests to act as if another process held the lock. `g_lockHeld` means this process has it,
// and `g_lockFd` is the open file behind it, or -1 when there is none.
bool g_lockElsewhere = false;
bool g_lockHeld = false;
int g_lockFd = -1;

// These values serve as identities to return and compare; nothing here reads through them.
InstanceObject* const kInstance = reinterpret_cast<InstanceObject*>(uptr{0x400000});
CursorObject* const kArrow = reinterpret_cast<CursorObject*>(uptr{IDC_ARROW});
BrushObject* const kGrayBrush = reinterpret_cast<BrushObject*>(uptr{0x10 + GRAY_BRUSH});

// Class names match without regard to case. A null name matches nothing.
bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

// Call with the mutex held, and do not keep the pointer after releasing it: another thread may
// destroy the window.
Window* Find(HWND h) {
  auto it = g_windows.find(reinterpret_cast<uptr>(h));
  return it == g_windows.end() ? nullptr : &it->second;
}

HWND HandleOf(uptr key) { return reinterpret_cast<HWND>(key); }

// The pointer refers into a vector, so registering or unregistering a class can invalidate it.
ClassEntry* FindClass(const char* name) {
  for (auto& c : g_classes) {
    if (SameName(c.name, name)) return &c;
  }
  return nullptr;
}

// The frame a window's styles add around its client area.
RECT FrameOf(const Window& w) {
  // A real window has whatever borders the display gives it; the sizes below are for emulated
  // windows only.
  if (w.sdl) return detail::sdl::Borders(w.sdl);
  RECT f{0, 0, 0, 0};
  // WS_CAPTION consists of two bits, and one of them alone is a plain border, so both are tested.
  if ((w.style & WS_CAPTION) == WS_CAPTION) f = RECT{3, 26, 3, 3};
  // The edge adds 2 on each side. With a caption too, the frame is 5, 28, 5, 5, so an outer size
  // of 640x480 leaves a client area of 630x447.
  if (w.exStyle & WS_EX_CLIENTEDGE) f = RECT{f.left + 2, f.top + 2, f.right + 2, f.bottom + 2};
  return f;
}

// Converts the outer corner into the client corner the display works with. With a left border of 3
// and a top of 26, a window at 100,100 has its client area placed at 103,126.
void PlaceSdl(Window& w) {
  if (!w.sdl) return;
  const RECT f = FrameOf(w);
  detail::sdl::Place(w.sdl, w.x + f.left, w.y + f.top, w.clientWidth, w.clientHeight);
}

// Null gives an empty string. A surrogate without its partner is not rejected but encoded as three
// bytes like any other unit.
std::string ToUtf8(const WCHAR* text) {
  std::string out;
  if (!text) return out;
  for (const WCHAR* p = text; *p; ++p) {
    u32 c = *p;
    // Looking at the next unit stays inside the string: at worst it is the terminator, which is no
    // low surrogate.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      // For the pair D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, which ends up as the
      // four bytes F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // The shift binds tighter than the OR. For 0xE9 the two bytes are C3 and A9.
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The caller must hold the mutex. The mouse position is not tracked, so it is 0,0 in each message.
void Post(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  g_queue.push_back(MSG{h, message, wParam, lParam, GetTickCount(), POINT{0, 0}});
}

// Turns the display's window events into messages and window state.
void PumpDisplay() {
  if (!g_sdl) return;
  std::vector<detail::sdl::Event> events;
  detail::sdl::TakeWindowEvents(&events);
  using detail::sdl::EventKind;
  for (const auto& e : events) {
    for (auto& [key, w] : g_windows) {
      // Events carry the display's window id, not our handle. One whose window has been destroyed
      // matches nothing and is dropped.
      if (!w.sdl || w.sdlId != e.windowId) continue;
      const HWND h = HandleOf(key);
      switch (e.kind) {
        // Only asks for the close. The window lives on until its procedure handles the message,
        // and DefWindowProcA does so by destroying it.
        case EventKind::Close: Post(h, WM_CLOSE, 0, 0); break;
        case EventKind::FocusGained:
          g_foreground = h;
          Post(h, WM_ACTIVATE, WA_ACTIVE, 0);
          break;
        case EventKind::FocusLost:
          // Another of our windows may have gained focus already, so the foreground is cleared
          // only if it is still this window.
          if (g_foreground == h) g_foreground = nullptr;
          Post(h, WM_ACTIVATE, WA_INACTIVE, 0);
          break;
        case EventKind::Minimized: w.iconic = true; break;
        case EventKind::Restored: w.iconic = false; break;
        case EventKind::Shown: w.visible = true; break;
        case EventKind::Hidden: w.visible = false; break;
        case EventKind::Moved: {
          // The reverse of PlaceSdl: the event gives the client corner, and the frame is taken off
          // to get the outer one. Moves and resizes change the state but queue no message.
          const RECT f = FrameOf(w);
          w.x = e.a - f.left;
          w.y = e.b - f.top;
          break;
        }
        case EventKind::Resized:
          w.clientWidth = e.a;
          w.clientHeight = e.b;
          break;
      }
    }
  }
}

// Drops windows without sending WM_DESTROY, and the queue with them, since its messages name those
// windows. Classes stay registered. It runs before the display is shut down, while the native
// windows can still be destroyed.
void DestroyAll() {
  for (auto& [key, w] : g_windows) {
    if (w.sdl) detail::sdl::DestroyWindow(w.sdl);
  }
  g_windows.clear();
  g_queue.clear();
  g_foreground = nullptr;
}

// The low four bits of the type select the button set. Sets not listed here, such as OK and
// Cancel, answer with OK.
int FirstButton(UINT type) {
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

// Finds a per-user folder for lock files, or returns an empty string. A relative XDG_RUNTIME_DIR
// is ignored, as it would depend on the working directory.
std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/') return xdg;
  std::string folder = "/tmp/talvaren-" + std::to_string(getuid());
  // A folder left by an earlier start is fine; who owns it is checked next.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  // A folder of that name made by someone else is not ours to trust.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  return folder;
}

}  // namespace

// ---- classes and windows --------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(g_windowMutex);
  // Names that differ only in case count as the same class.
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  g_classes.push_back(ClassEntry{wc->lpszClassName, *wc});
  ClassEntry& c = g_classes.back();
  c.info.lpszClassName = nullptr;  // points at c.name once stored
  c.info.lpszMenuName = nullptr;
  // The number of classes after the insertion is added to the base, so the first one gets 0xC001;
  // 0 is left to mean failure.
  return static_cast<ATOM>(0xC000 + g_classes.size());
}

BOOL GetClassInfoExA(HINSTANCE, const char* className, WNDCLASSEXA* out) {
  std::lock_guard lock(g_windowMutex);
  ClassEntry* c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return 0;
  }
  if (out) {
    *out = c->info;
    // Points into the stored entry, so a caller that needs the name beyond the next class change
    // has to copy it.
    out->lpszClassName = c->name.c_str();
  }
  return 1;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  std::lock_guard lock(g_windowMutex);
  for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
    if (!SameName(it->name, className)) continue;
    // Refused while a window still uses the class, even though windows hold their own copy of the
    // procedure and cursor.
    for (auto& [key, w] : g_windows) {
      if (SameName(w.className, className)) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return 0;
      }
    }
    g_classes.erase(it);
    return 1;
  }
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return 0;
}

// Takes an outer size and stores a client size. The procedure gets no message during creation, so
// a window cannot veto it or set itself up there.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE, void*) {
  std::lock_guard lock(g_windowMutex);
  ClassEntry* c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  Window w;
  w.className = c->name;
  w.title = windowName ? windowName : "";
  w.proc = c->info.lpfnWndProc;
  w.cursor = c->info.hCursor;
  w.style = style & ~(WS_VISIBLE | WS_MINIMIZE);
  w.exStyle = exStyle;
  // An unknown parent is not an error; the window simply becomes a top-level one.
  w.owner = Find(parent) ? parent : nullptr;
  w.menu = menu;
  w.visible = style & WS_VISIBLE;
  w.iconic = style & WS_MINIMIZE;
  w.topmost = exStyle & WS_EX_TOPMOST;
  w.x = x == CW_USEDEFAULT ? 0 : x;
  w.y = y == CW_USEDEFAULT ? 0 : y;
  // The native window does not exist yet, so this is the emulated frame even when a display is in
  // use.
  const RECT f = FrameOf(w);
  const int outerWidth = width == CW_USEDEFAULT ? 640 : width;
  const int outerHeight = height == CW_USEDEFAULT ? 480 : height;
  w.clientWidth = std::max(0, outerWidth - f.left - f.right);
  w.clientHeight = std::max(0, outerHeight - f.top - f.bottom);
  // Owned windows (dialogs) stay emulated: only top-level windows are shown.
  if (g_sdl && !w.owner) {
    w.sdl = detail::sdl::CreateWindow(w.title.c_str(), w.x + f.left, w.y + f.top, w.clientWidth, w.clientHeight,
                                      w.visible, (w.style & WS_CAPTION) == WS_CAPTION);
    // The window is not in the table yet, so a failure leaves nothing behind and uses up no
    // handle.
    if (!w.sdl) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    w.sdlId = detail::sdl::WindowId(w.sdl);
  }
  const uptr key = g_nextHandle;
  g_nextHandle += 0x10;
  g_windows.emplace(key, std::move(w));
  // A new visible window takes the foreground only when no other window has it.
  if (g_windows.at(key).visible && !g_foreground) g_foreground = HandleOf(key);
  return HandleOf(key);
}

// Works in three steps: note the procedure and owned windows under the mutex, call out without it,
// then look the window up again and remove it. The procedure may create or destroy windows, so no
// pointer or iterator is kept across the calls.
BOOL DestroyWindow(HWND h) {
  std::vector<HWND> owned;
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(g_windowMutex);
    Window* w = Find(h);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
    for (auto& [key, other] : g_windows) {
      if (other.owner == h) owned.push_back(HandleOf(key));
    }
  }
  // Owned windows go first, so their owner still exists when they receive WM_DESTROY.
  for (HWND o : owned) DestroyWindow(o);
  if (proc) proc(h, WM_DESTROY, 0, 0);
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 1;  // destroyed again from inside its own WM_DESTROY
  if (w->sdl) detail::sdl::DestroyWindow(w->sdl);
  // Messages already queued for the window stay in the queue; when dispatched they find no window
  // and do nothing.
  g_windows.erase(reinterpret_cast<uptr>(h));
  if (g_foreground == h) g_foreground = nullptr;
  return 1;
}

BOOL IsWindow(HWND h) {
  std::lock_guard lock(g_windowMutex);
  return Find(h) != nullptr;
}

// The parent is ignored. A null class or title matches any; titles compare exactly, class names
// without regard to case.
HWND FindWindowExA(HWND, HWND after, const char* className, const char* windowName) {
  std::lock_guard lock(g_windowMutex);
  // Continues with the next higher handle, which also works when `after` has been destroyed since.
  auto it = after ? g_windows.upper_bound(reinterpret_cast<uptr>(after)) : g_windows.begin();
  for (; it != g_windows.end(); ++it) {
    if (className && !SameName(it->second.className, className)) continue;
    if (windowName && it->second.title != windowName) continue;
    return HandleOf(it->first);
  }
  return nullptr;
}

HWND FindWindowA(const char* className, const char* windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

HWND GetWindow(HWND h, UINT relation) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w && relation == GW_OWNER ? w->owner : nullptr;
}

// Picks the newest visible owned window by creation, not by use, and falls back to the window
// itself.
HWND GetLastActivePopup(HWND h) {
  std::lock_guard lock(g_windowMutex);
  if (!Find(h)) return nullptr;
  HWND last = h;
  for (auto& [key, w] : g_windows) {
    if (w.owner == h && w.visible) last = HandleOf(key);
  }
  return last;
}

// Returns whether the window was visible before, not whether the call worked; an unknown handle
// also gives 0.
BOOL ShowWindow(HWND h, int command) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 0;
  const bool was = w->visible;
  switch (command) {
    case SW_HIDE: w->visible = false; break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // A minimized window still counts as visible, as IsWindowVisible reports, but gives up the
      // foreground.
      w->visible = true;
      w->iconic = true;
      if (g_foreground == h) g_foreground = nullptr;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      w->visible = true;
      w->iconic = false;
      break;
    default: w->visible = true; break;
  }
  if (w->sdl) detail::sdl::Show(w->sdl, command);
  return was;
}

BOOL IsWindowVisible(HWND h) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w && w->visible;
}

BOOL IsIconic(HWND h) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w && w->iconic;
}

// Changes only the recorded foreground window; nothing is raised on the display and no activation
// message is queued.
BOOL SetForegroundWindow(HWND h) {
  std::lock_guard lock(g_windowMutex);
  if (!Find(h)) return 0;
  g_foreground = h;
  return 1;
}

HWND GetForegroundWindow() {
  std::lock_guard lock(g_windowMutex);
  return g_foreground;
}

// Sizes are outer sizes. For an emulated window with a caption, 500x400 stores a client area of
// 494x371; a size smaller than the frame gives 0, not a negative number.
BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 0;
  if (!(flags & SWP_NOMOVE)) {
    w->x = x;
    w->y = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    const RECT f = FrameOf(*w);
    w->clientWidth = std::max(0, width - f.left - f.right);
    w->clientHeight = std::max(0, height - f.top - f.bottom);
  }
  if (!(flags & SWP_NOZORDER)) {
    // The topmost order is only recorded. Other values of `insertAfter` change nothing.
    if (insertAfter == HWND_TOPMOST) w->topmost = true;
    if (insertAfter == HWND_NOTOPMOST) w->topmost = false;
  }
  // Placed before any show request below, so a hidden window appears at its new position and not
  // at the old one.
  PlaceSdl(*w);
  if (flags & SWP_SHOWWINDOW) {
    w->visible = true;
    if (w->sdl) detail::sdl::Show(w->sdl, SW_SHOW);
  }
  if (flags & SWP_HIDEWINDOW) {
    w->visible = false;
    if (w->sdl) detail::sdl::Show(w->sdl, SW_HIDE);
  }
  return 1;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Adds the frame back to the client size. A captioned emulated window with a 640x480 client area
// measures 646x509.
BOOL GetWindowRect(HWND h, RECT* rect) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w || !rect) return 0;
  const RECT f = FrameOf(*w);
  *rect = RECT{w->x, w->y, w->x + f.left + w->clientWidth + f.right, w->y + f.top + w->clientHeight + f.bottom};
  return 1;
}

BOOL GetClientRect(HWND h, RECT* rect) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w || !rect) return 0;
  *rect = RECT{0, 0, w->clientWidth, w->clientHeight};
  return 1;
}

LONG GetWindowLongA(HWND h, int index) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 0;
  if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
  if (index != GWL_STYLE) return 0;
  DWORD style = w->style;
  if (w->visible) style |= WS_VISIBLE;
  if (w->iconic) style |= WS_MINIMIZE;
  return static_cast<LONG>(style);
}

LONG SetWindowLongA(HWND h, int index, LONG value) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 0;
  // Read before the change, and through the getter, so the old value includes the visible and
  // minimized bits. This takes the mutex a second time.
  const LONG old = GetWindowLongA(h, index);
  if (index == GWL_EXSTYLE) {
    w->exStyle = static_cast<DWORD>(value);
  } else if (index == GWL_STYLE) {
    // These two bits are dropped from the new value: visibility changes through ShowWindow or
    // SetWindowPos only. The client size stays as it is, so a changed frame alters the outer size
    // instead.
    w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
    if (w->sdl) detail::sdl::SetBordered(w->sdl, (w->style & WS_CAPTION) == WS_CAPTION);
  }
  return old;
}

HMENU GetMenu(HWND h) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w ? w->menu : nullptr;
}

BOOL SetMenu(HWND h, HMENU menu) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 0;
  w->menu = menu;
  return 1;
}

HCURSOR LoadCursorA(HINSTANCE, u32 id) { return id == IDC_ARROW ? kArrow : nullptr; }

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard lock(g_windowMutex);
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  // A null cursor hides the pointer. The shape is not passed on.
  if (g_sdl) detail::sdl::ShowCursor(cursor != nullptr);
  return old;
}

HICON LoadIconA(HINSTANCE, u32) { return nullptr; }

HBRUSH GetStockBrush(int id) { return id == GRAY_BRUSH ? kGrayBrush : nullptr; }

int GetSystemMetrics(int index) {
  DisplayMode desktop{};
  if (!GetDesktopDisplayMode(&desktop)) return 0;
  if (index == SM_CXSCREEN) return static_cast<int>(desktop.width);
  if (index == SM_CYSCREEN) return static_cast<int>(desktop.height);
  return 0;
}

// ---- messages ---------------------------------------------------------------

BOOL PeekMessageA(MSG* msg, HWND h, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return 0;
  std::lock_guard lock(g_windowMutex);
  // Display events are fetched here and join the end of the queue, behind messages posted earlier.
  // A program that stops peeking also stops updating focus, position and size.
  PumpDisplay();
  for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
    // A search for one window skips messages without a window, WM_QUIT among them; only a null
    // handle finds those.
    if (h && it->hwnd != h) continue;
    // Both limits at 0 mean no filter; otherwise the range includes both ends.
    if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax)) continue;
    *msg = *it;
    if (removeFlags & PM_REMOVE) g_queue.erase(it);
    return 1;
  }
  return 0;
}

BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages without a window, such as WM_QUIT, have no procedure to go to.
  if (!msg || !msg->hwnd) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(g_windowMutex);
  // A null handle is allowed and queues a message that belongs to no window.
  if (h && !Find(h)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Post(h, message, wParam, lParam);
  return 1;
}

// Calls the procedure directly on the caller's thread, past the queue. The procedure is copied out
// under the mutex and called after its release, so it can take as long as it needs without
// blocking other threads.
LRESULT SendMessageA(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(g_windowMutex);
    Window* w = Find(h);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc(h, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  std::lock_guard lock(g_windowMutex);
  // Takes its place at the end of the queue, so messages posted earlier are still delivered first.
  Post(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT DefWindowProcA(HWND h, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison. The close goes back through the
      // window's own procedure, which can handle it in its own way.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(h, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETCURSOR: {
      HCURSOR cursor = nullptr;
      {
        std::lock_guard lock(g_windowMutex);
        Window* w = Find(h);
        if (w) cursor = w->cursor;
      }
      SetCursor(cursor ? cursor : kArrow);
      return 0;
    }
    default: return 0;
  }
}

// The answer comes from a queued test answer, else from the display, else from the first button of
// the box.
int MessageBoxW(HWND owner, const WCHAR* text, const WCHAR* caption, UINT type) {
  const std::string text8 = ToUtf8(text), caption8 = ToUtf8(caption);
  int answer = -1;
  bool scripted = false;
  void* parent = nullptr;
  {
    std::lock_guard lock(g_windowMutex);
    if (!g_answers.empty()) {
      answer = g_answers.front();
      g_answers.pop_front();
      scripted = true;
    }
    Window* w = Find(owner);
    if (w) parent = w->sdl;
  }
  // Shown without the mutex, since the box may stay open for long and other threads still need
  // their windows.
  if (!scripted && g_sdl) answer = detail::sdl::MessageBox(parent, text8, caption8, type);
  if (answer < 0) {
    answer = FirstButton(type);
    // With neither a script nor a usable display, the text goes to stderr so that it is not lost.
    if (!scripted) std::fprintf(stderr, "[%s] %s\n", caption8.c_str(), text8.c_str());
  }
  std::lock_guard lock(g_windowMutex);
  g_boxes.push_back(test::MessageBoxRecord{owner, text ? std::u16string(text) : std::u16string(),
                                           caption ? std::u16string(caption) : std::u16string(), type, answer});
  return answer;
}

// ---- system ---------------------------------------------------------------

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) return 0;
  std::lock_guard lock(g_windowMutex);
  info->dwMajorVersion = g_osMajor;
  info->dwMinorVersion = g_osMinor;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = 2;
  info->szCSDVersion[0] = 0;
  return 1;
}

HINSTANCE GetModuleHandleA(const char* moduleName) { return moduleName ? nullptr : kInstance; }

DWORD GetModuleFileNameA(HINSTANCE, char* buffer, DWORD size) {
  if (!buffer || !size) return 0;
  char path[4096];
  // readlink adds no terminator, so the length it returns is used to build the string.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return 0;
  }
  // A program at /opt/game/bin is reported as C:\opt\game\bin.
  std::string shaped = "C:" + std::string(path, static_cast<size_t>(n));
  for (char& c : shaped) {
    if (c == '/') c = '\\';
  }
  // A path too long for the buffer is cut to leave room for the terminator, and the cut length is
  // returned.
  const size_t len = std::min<size_t>(shaped.size(), size - 1);
  std::memcpy(buffer, shaped.data(), len);
  buffer[len] = 0;
  return static_cast<DWORD>(len);
}

// ---- display ----------------------------------------------------------------

u32 GetDisplayModes(DisplayMode* modes, u32 capacity) {
  std::vector<DisplayMode> all;
  {
    std::lock_guard lock(g_windowMutex);
    if (g_sdl) detail::sdl::Modes(&all);
    else all = g_modes;
  }
  std::vector<DisplayMode> distinct;
  for (const auto& m : all) {
    bool seen = false;
    // Modes that differ only in refresh rate count as one, and the first in the list is kept.
    for (const auto& d : distinct) seen = seen || (d.width == m.width && d.height == m.height);
    if (!seen) distinct.push_back(m);
  }
  // A null array asks for the count, so a caller can size its array and call again.
  if (!modes) return static_cast<u32>(distinct.size());
  const u32 n = std::min<u32>(capacity, static_cast<u32>(distinct.size()));
  for (u32 i = 0; i < n; ++i) modes[i] = distinct[i];
  return n;
}

bool GetDesktopDisplayMode(DisplayMode* mode) {
  if (!mode) return false;
  std::lock_guard lock(g_windowMutex);
  if (g_sdl) return detail::sdl::DesktopMode(mode);
  *mode = DisplayMode{g_desktopWidth, g_desktopHeight, 60, 1};
  return true;
}

BOOL SetWindowFullscreen(HWND h, bool fullscreen) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return 0;
  // If the display refuses, the flag keeps its old value. Emulated windows always succeed.
  if (w->sdl && !detail::sdl::SetFullscreen(w->sdl, fullscreen)) return 0;
  w->fullscreen = fullscreen;
  return 1;
}

bool IsWindowFullscreen(HWND h) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w && w->fullscreen;
}

void PresentWindowPixels(HWND h, const void* pixels, u32 width, u32 height, u32 pitch, PixelOrder order) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return;
  // Counted before the check for a native window, so tests can count frames without a display.
  ++w->presents;
  if (w->sdl && pixels) detail::sdl::Present(w->sdl, pixels, width, height, pitch, order);
}

bool WindowShowsPixels(HWND h) {
  std::lock_guard lock(g_windowMutex);
  const Window* w = Find(h);
  return w && w->sdl;
}

std::vector<std::string> VulkanSurfaceExtensions() {
  std::lock_guard lock(g_windowMutex);
  return g_sdl ? detail::sdl::VulkanInstanceExtensions() : std::vector<std::string>{};
}

u64 CreateVulkanSurface(HWND h, void* instance) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w && w->sdl ? detail::sdl::CreateVulkanSurface(w->sdl, instance) : 0;
}

bool WindowPixelSize(HWND h, u32* width, u32* height) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  if (!w) return false;
  // The drawable size is in pixels and can differ from the client size on a scaled display.
  if (w->sdl) {
    detail::sdl::DrawableSize(w->sdl, width, height);
  } else {
    *width = static_cast<u32>(std::max(w->clientWidth, 0));
    *height = static_cast<u32>(std::max(w->clientHeight, 0));
  }
  return true;
}

// ---- single instance --------------------------------------------------------

bool AcquireInstanceLock(const char* name) {
  std::lock_guard lock(g_windowMutex);
  // Taking the lock again in the same process succeeds without opening the file twice.
  if (g_lockHeld) return true;
  if (g_lockElsewhere) return false;
  if (!g_sdl) {
    // Emulated: test processes run side by side and must not see each other.
    g_lockHeld = true;
    return true;
  }
  const std::string folder = RuntimeFolder();
  if (folder.empty() || !name) return true;  // nowhere to keep a lock: allow the start
  const std::string path = folder + "/" + name + ".lock";
  // The file is not inherited by programs started from here; a child holding it would keep the
  // lock alive after this process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  // Does not wait: a lock held by another process means an instance is running. The system drops
  // the lock when its holder ends, so a leftover file blocks nobody.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The file has to stay open, as closing it gives the lock up.
  g_lockFd = fd;
  g_lockHeld = true;
  return true;
}

void ReleaseInstanceLock() {
  std::lock_guard lock(g_windowMutex);
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = -1;
  g_lockHeld = false;
}

// ---- backend --------------------------------------------------------------

namespace detail {

// Can be called again to change backends: windows go first, then the old display. If the display
// cannot start, emulation is used without an error.
void InitWindows(bool headless) {
  std::lock_guard lock(g_windowMutex);
  DestroyAll();
  if (g_sdl) sdl::Shutdown();
  g_sdl = !headless && sdl::Init();
}

void ShutdownWindows() {
  std::lock_guard lock(g_windowMutex);
  DestroyAll();
  if (g_sdl) sdl::Shutdown();
  g_sdl = false;
}

}  // namespace detail

namespace test {

// Restores the defaults between tests. The backend and the handle counter are left alone, so
// handles from an earlier test still find nothing.
void ResetWindows() {
  std::lock_guard lock(g_windowMutex);
  DestroyAll();
  g_classes.clear();
  g_answers.clear();
  g_boxes.clear();
  g_desktopWidth = 1920;
  g_desktopHeight = 1080;
  g_modes = kDefaultModes;
  g_osMajor = 6;
  g_osMinor = 1;
  g_lockElsewhere = false;
  g_lockHeld = false;
  g_cursor = nullptr;
}

void SetDesktopSize(u32 width, u32 height) {
  std::lock_guard lock(g_windowMutex);
  g_desktopWidth = width;
  g_desktopHeight = height;
}

void SetDisplayModes(const std::vector<DisplayMode>& modes) {
  std::lock_guard lock(g_windowMutex);
  g_modes = modes;
}

void QueueMessageBoxAnswer(int answer) {
  std::lock_guard lock(g_windowMutex);
  g_answers.push_back(answer);
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::lock_guard lock(g_windowMutex);
  std::vector<MessageBoxRecord> out;
  // Swapping hands over the records and leaves an empty list, so each box is reported once.
  out.swap(g_boxes);
  return out;
}

void SetOsVersion(DWORD major, DWORD minor) {
  std::lock_guard lock(g_windowMutex);
  g_osMajor = major;
  g_osMinor = minor;
}

void SetInstanceLockHeldElsewhere(bool held) {
  std::lock_guard lock(g_windowMutex);
  g_lockElsewhere = held;
}

u32 GetPresentCount(HWND h) {
  std::lock_guard lock(g_windowMutex);
  Window* w = Find(h);
  return w ? w->presents : 0;
}

}  // namespace test

}  // namespace plat
