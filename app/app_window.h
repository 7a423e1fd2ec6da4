#pragma once
// The one application window: class, creation and centring, the single
// instance, windowed and full-screen display, the usable resolutions, the
// window procedure, the message pump, the compatibility prompt and the
// program's message texts.
#include "app/display_device.h"
#include "engine/core/standard_pad.h"
#include "game/session/shell_data.h"
#include "platform/input.h"
#include "platform/window.h"

constexpr const char* kAppWindowClass = "VELMORANTE_WIN_EU_NA";
constexpr const char* kAppTitle = "Talvaren";
constexpr const char16_t* kAppCaption = u"Talvaren";
constexpr plat::DWORD kWindowedStyle = 0x10CA0000;    // visible, caption, system menu, minimise box
constexpr plat::DWORD kFullScreenStyle = 0x90080000;  // pop-up, visible, system menu
constexpr u32 kMaxDisplayModes = 256;

struct S_DISPLAY_MODE_SIZE {
  u32 width;
  u32 height;
};

struct S_RESOLUTION_AVAILABILITY {
  u16 width;
  u16 displayHeight;
  u8 available;
};

class CAppWindow {
 public:
  // Settings, COM, single instance, class, window. False when COM cannot
  // start, another instance runs (see m_otherInstance) or no window is made;
  // what was made is released again.
  [[nodiscard]] bool Create(plat::HINSTANCE instance);
  // False when another instance's window exists or its lock is held; a
  // window of this process is brought to the front.
  bool CheckSingleInstance();
  // Applies WindowMode and Resolution to the window.
  u32 SetDisplayMode();
  bool ApplyDisplaySettings(u32 flag);
  bool ResetDisplay(u32 flag);
  [[nodiscard]] bool InitDisplayAndInput();
  void RefreshResolutionList();
  bool IsResolutionAvailable(u32 width, u32 displayHeight);
  bool EnumerateDisplayModes();
  u32 IsWindowed() const { return m_windowed; }
  void SetSwapChainFullscreen(u32 windowed);
  void StoreSwapChainDesc();
  void ResizeWindowCentered(u32 width, u32 height, plat::UINT positionFlags);
  void PumpMessages();
  bool AskCompatibilityMode();
  void ShowNoSoundDeviceMessage();
  // Destroys the window, unregisters the class, drops the instance lock and
  // DirectInput, uninitialises COM, leaves the loop's frame services.
  bool Release();

  plat::HINSTANCE m_instance = nullptr;
  plat::HWND m_window = nullptr;
  plat::HMENU m_savedMenu = nullptr;
  u32 m_windowedStyle = kWindowedStyle;
  u32 m_windowed = 1;  // the swap chain's state
  u32 m_clientWidth = 0;
  u32 m_clientHeight = 0;
  u32 m_pictureOrigin[2] = {0, 0};
  S_SWAP_CHAIN_DESC m_swapChainDesc{};
  S_DISPLAY_MODE_SIZE m_displayModes[kMaxDisplayModes]{};
  u32 m_displayModeCount = 0;
  S_RESOLUTION_AVAILABILITY m_resolutions[15]{};
  u32 m_desktopAspectClass = 0;
  u32 m_fullScreen = 0;  // SetDisplayMode chose full screen
  // How the pads are opened: the first exclusive + foreground (flags 5), the
  // others non-exclusive + foreground (6).
  orgl::S_PAD_DESC m_padDescs[3]{};
  plat::IDirectInput8* m_directInput = nullptr;  // null when none could be made

  // Set by a user's quit (window closed, or the title's quit entry): the
  // process then ends with status 0.
  u32 m_exitFlag = 0;
  bool m_otherInstance = false;
  bool m_comInitialized = false;
  bool m_instanceLocked = false;
  bool m_releasing = false;
  bool m_displayLost = false;  // a display reset and its fallback failed
};

extern CAppWindow g_AppWindow;

plat::LRESULT AppWndProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
const char16_t* GetAppMessageText(u32 n);
bool IsWindows8OrLater();
bool WriteCompatibilityLayer();
void SetAppExitFlag(CAppWindow* app, u32 value);
