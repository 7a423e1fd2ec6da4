#pragma once
// The SDL side of the window module: only window.cpp calls it, always from
// the thread that owns the windows.
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat::detail::sdl {

// Video and events; false when no display can be opened.
bool Init();
void Shutdown();
// Instance extensions SDL's Vulkan surfaces need (empty without Vulkan).
std::vector<std::string> VulkanInstanceExtensions();
// A VkSurfaceKHR of the window for a VkInstance; 0 when there is none.
u64 CreateVulkanSurface(void* window, void* instance);
// The window's size in pixels.
void DrawableSize(void* window, u32* width, u32* height);

void* CreateWindow(const char* title, int clientX, int clientY, int width, int height, bool visible,
                   bool bordered);
void DestroyWindow(void* window);
u32 WindowId(void* window);
void Show(void* window, int command);
void Place(void* window, int clientX, int clientY, int width, int height);
void SetBordered(void* window, bool bordered);
// Frame sizes the window manager adds; zeros when unknown.
RECT Borders(void* window);
bool SetFullscreen(void* window, bool fullscreen);
void Present(void* window, const void* pixels, u32 width, u32 height, u32 pitch, PixelOrder order);
void ShowCursor(bool show);

bool DesktopMode(DisplayMode* mode);
void Modes(std::vector<DisplayMode>* modes);

// -1 when no box could be shown.
int MessageBox(void* parent, const std::string& text, const std::string& caption, UINT type);

enum class EventKind { Close, FocusGained, FocusLost, Minimized, Restored, Shown, Hidden, Moved, Resized };
struct Event {
  u32 windowId;
  EventKind kind;
  int a, b;
};
// Empties SDL's queue, returning its window events (input is delivered to
// the input module by its event watch as events arrive).
void TakeWindowEvents(std::vector<Event>* events);

}  // namespace plat::detail::sdl
