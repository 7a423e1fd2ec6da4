/*
 * Carries out window work on real SDL windows: creating, showing and placing them, presenting
 * pixels, Vulkan surfaces, display modes, message boxes and events. Windows pass in and out as
 * untyped pointers that are cast back to SDL_Window, so callers need no SDL types. Init must
 * succeed before the rest is used, and it settles the one piece of shared state, whether Vulkan is
 * available; window creation, the extension list and surface creation depend on that. Events
 * travel the other way: SDL's queue is drained into a plain list keyed by SDL window id.
 */
#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstdio>

#include "platform/detail/sdl_start.h"
#include "platform/detail/window_sdl.h"

namespace plat::detail::sdl {

namespace {
SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }
// SDL found the Vulkan loader: windows are made so the graphics device can
// present to them.
bool g_vulkan = false;
}  // namespace

bool Init() {
  PrepareSdl();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "talvaren: no display could be opened (%s); windows are emulated\n", SDL_GetError());
    return false;
  }
  // A missing Vulkan loader does not fail Init; windows are then made without the Vulkan flag and
  // no surface can be created for them.
  g_vulkan = SDL_Vulkan_LoadLibrary(nullptr) == 0;
  return true;
}

void Shutdown() {
  // The loader is reached through SDL's video driver, so it is released before the video subsystem
  // quits. Clearing the flag makes later Vulkan calls return empty or 0.
  if (g_vulkan) SDL_Vulkan_UnloadLibrary();
  g_vulkan = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::vector<std::string> VulkanInstanceExtensions() {
  std::vector<std::string> out;
  unsigned count = 0;
  // SDL is asked twice: first with a null array for the count, then to fill an array of that size.
  // The names are copied into strings, and either call failing gives an empty list.
  if (!g_vulkan || !SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr)) return out;
  std::vector<const char*> names(count);
  if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data())) return out;
  for (unsigned i = 0; i < count; ++i) out.emplace_back(names[i]);
  return out;
}

u64 CreateVulkanSurface(void* window, void* instance) {
  VkSurfaceKHR surface{};
  // SDL makes surfaces only for windows created with the Vulkan flag. Nothing here destroys the
  // surface, so that falls to the caller, before the instance goes.
  if (!g_vulkan || !(SDL_GetWindowFlags(Win(window)) & SDL_WINDOW_VULKAN) ||
      !SDL_Vulkan_CreateSurface(Win(window), static_cast<VkInstance>(instance), &surface))
    return 0;
  return reinterpret_cast<u64>(surface);
}

// Negative sizes are clamped before the cast, since -1 would otherwise become 4294967295.
void DrawableSize(void* window, u32* width, u32* height) {
  int w = 0, h = 0;
  if (SDL_GetWindowFlags(Win(window)) & SDL_WINDOW_VULKAN) SDL_Vulkan_GetDrawableSize(Win(window), &w, &h);
  else SDL_GetWindowSize(Win(window), &w, &h);
  *width = static_cast<u32>(std::max(w, 0));
  *height = static_cast<u32>(std::max(h, 0));
}

void* CreateWindow(const char* title, int clientX, int clientY, int width, int height, bool visible,
                   bool bordered) {
  Uint32 flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (!bordered) flags |= SDL_WINDOW_BORDERLESS;
  // The flag is fixed at creation, so a window made before Init found the loader could not present
  // through Vulkan later.
  if (g_vulkan) flags |= SDL_WINDOW_VULKAN;
  // Zero or negative sizes become 1, as in Place. The result is null when SDL cannot create the
  // window.
  return SDL_CreateWindow(title ? title : "", clientX, clientY, width > 0 ? width : 1, height > 0 ? height : 1,
                          flags);
}

void DestroyWindow(void* window) { SDL_DestroyWindow(Win(window)); }

u32 WindowId(void* window) { return SDL_GetWindowID(Win(window)); }

void Show(void* window, int command) {
  SDL_Window* w = Win(window);
  switch (command) {
    case SW_HIDE: SDL_HideWindow(w); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: SDL_MinimizeWindow(w); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // The window may be hidden, minimised or both, so it is shown as well as restored. SW_SHOW
      // takes the default branch and only shows it.
      SDL_ShowWindow(w);
      SDL_RestoreWindow(w);
      break;
    default: SDL_ShowWindow(w); break;
  }
}

void Place(void* window, int clientX, int clientY, int width, int height) {
  SDL_SetWindowSize(Win(window), width > 0 ? width : 1, height > 0 ? height : 1);
  SDL_SetWindowPosition(Win(window), clientX, clientY);
}

void SetBordered(void* window, bool bordered) { SDL_SetWindowBordered(Win(window), bordered ? SDL_TRUE : SDL_FALSE); }

// The result holds the thickness of each frame edge, not coordinates; all are zero when SDL cannot
// tell. SDL reports top before left, RECT the reverse.
RECT Borders(void* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(Win(window), &top, &left, &bottom, &right) != 0) return RECT{0, 0, 0, 0};
  return RECT{left, top, right, bottom};
}

bool SetFullscreen(void* window, bool fullscreen) {
  return SDL_SetWindowFullscreen(Win(window), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void Present(void* window, const void* pixels, u32 width, u32 height, u32 pitch, PixelOrder order) {
  // Fetched on each call because a resize invalidates the window's earlier surface. SDL owns it,
  // so it is not freed here.
  SDL_Surface* target = SDL_GetWindowSurface(Win(window));
  if (!target || !pixels || !width || !height) return;
  // This surface wraps the caller's pixels without copying them, so they must stay valid until it
  // is freed; freeing it leaves them alone.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), static_cast<int>(width),
                                                           static_cast<int>(height), 32, static_cast<int>(pitch),
                                                           order == PixelOrder::Rgba ? SDL_PIXELFORMAT_RGBA32
                                                                                     : SDL_PIXELFORMAT_BGRA32);
  if (!source) return;
  SDL_BlitScaled(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(Win(window));
}

void ShowCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

bool DesktopMode(DisplayMode* mode) {
  SDL_DisplayMode m;
  // SDL gives whole hertz: 60 becomes 60/1, and an unspecified rate of 0 becomes 0/0.
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
  *mode = DisplayMode{static_cast<u32>(m.w), static_cast<u32>(m.h), static_cast<u32>(m.refresh_rate),
                      m.refresh_rate ? 1u : 0u};
  return true;
}

void Modes(std::vector<DisplayMode>* modes) {
  modes->clear();
  // An error gives a negative count, so the loop is skipped and the list stays empty. Modes
  // differing only in pixel format come out as equal entries.
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    modes->push_back(DisplayMode{static_cast<u32>(m.w), static_cast<u32>(m.h), static_cast<u32>(m.refresh_rate),
                                 m.refresh_rate ? 1u : 0u});
  }
}

int MessageBox(void* parent, const std::string& text, const std::string& caption, UINT type) {
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  auto add = [&](Uint32 flags, int id, const char* label) { buttons[count++] = {flags, id, label}; };
  const Uint32 enter = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  const Uint32 escape = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  int closed = IDOK;
  // The low four bits choose the buttons and the next four the icon. MB_YESNO with MB_ICONWARNING
  // is 0x34: 4 gives Yes and No, 0x30 the warning icon. MB_TOPMOST lies outside both masks and has
  // no effect.
  switch (type & 0xF) {
    case MB_OKCANCEL:
      add(enter, IDOK, "OK");
      add(escape, IDCANCEL, "Cancel");
      closed = IDCANCEL;
      break;
    case MB_YESNOCANCEL:
      add(enter, IDYES, "Yes");
      add(0, IDNO, "No");
      add(escape, IDCANCEL, "Cancel");
      closed = IDCANCEL;
      break;
    case MB_YESNO:
      add(enter, IDYES, "Yes");
      add(escape, IDNO, "No");
      closed = IDNO;
      break;
    default: add(enter | escape, IDOK, "OK"); break;
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  const SDL_MessageBoxData data{flags, Win(parent), caption.c_str(), text.c_str(), count, buttons, nullptr};
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return -1;
  // SDL leaves -1 when the box is closed without a button, which then counts as the cancelling
  // choice, or OK if that is the only one. A return of -1 means the box could not be shown.
  return pressed < 0 ? closed : pressed;
}

// Appends to the list without clearing it, in SDL's order. SDL requires pumping on the thread that
// initialised video.
void TakeWindowEvents(std::vector<Event>* events) {
  SDL_PumpEvents();
  SDL_Event e;
  // The queue is emptied: input reaches the input module through its event
  // watch, and SDL_QUIT follows the close of the last window, which arrives
  // on its own.
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (e.type != SDL_WINDOWEVENT) continue;
    const u32 id = e.window.windowID;
    const int a = e.window.data1, b = e.window.data2;
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE: events->push_back({id, EventKind::Close, 0, 0}); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: events->push_back({id, EventKind::FocusGained, 0, 0}); break;
      case SDL_WINDOWEVENT_FOCUS_LOST: events->push_back({id, EventKind::FocusLost, 0, 0}); break;
      case SDL_WINDOWEVENT_MINIMIZED: events->push_back({id, EventKind::Minimized, 0, 0}); break;
      case SDL_WINDOWEVENT_RESTORED: events->push_back({id, EventKind::Restored, 0, 0}); break;
      case SDL_WINDOWEVENT_SHOWN: events->push_back({id, EventKind::Shown, 0, 0}); break;
      case SDL_WINDOWEVENT_HIDDEN: events->push_back({id, EventKind::Hidden, 0, 0}); break;
      case SDL_WINDOWEVENT_MOVED: events->push_back({id, EventKind::Moved, a, b}); break;
      // SIZE_CHANGED also covers sizes set by the program, such as through Place, while SDL's
      // RESIZED reports only outside changes.
      case SDL_WINDOWEVENT_SIZE_CHANGED: events->push_back({id, EventKind::Resized, a, b}); break;
      default: break;
    }
  }
}

}  // namespace plat::detail::sdl
