/*
 * Owns the game's one window, from the single-instance check and creation through display changes
 * to teardown, and answers the window's messages. Create must succeed first; InitDisplayAndInput
 * then applies the display settings and makes the DirectInput object that the pads and input
 * mapper are started with. A display change runs through ApplyDisplaySettings: SetDisplayMode
 * shapes the window from the settings, then ResetDisplay sets up the device. The settings hold the
 * wanted mode, while m_fullScreen records what SetDisplayMode applied and m_windowed what the swap
 * chain last accepted. AppWndProc reaches the game only through g_StartupHooks, whose entries may
 * be null.
 */
#include "app/app_window.h"

#include <cstdlib>

#include "app/display_setup.h"
#include "app/input_mapper.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "app/startup_hooks.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "platform/steam.h"
#include "platform/time.h"

// AppWndProc works on this object whatever window handle it is given, so the program can have only
// one CAppWindow with a live window.
CAppWindow g_AppWindow;

namespace {

// Callers pick these by position: 0 to 2 serve AskCompatibilityMode, 3 ShowNoSoundDeviceMessage
// and 4 the WM_CLOSE question. GetAppMessageText repeats the count 5 as its bound, so both change
// together.
const char16_t* const kMessageTexts[5] = {
    (u"It is recommended that you play this title in Windows 7 compatibility mode.\n* Playing using Windows 8.1, "
     u"or 10 may degrade performance.\n\nStart the game in Windows 7 compatibility mode?"),
    u"Activated Windows 7 compatibility mode successfully.\nPlease restart the game.",
    u"Failed to activate Windows 7 compatibility mode.",
    u"No valid sound devices connected.",
    u"Quit game and return to Windows?",
};

// Outer size minus client size: what the styles add.
void FrameSize(plat::HWND window, int* width, int* height) {
  // The client rectangle starts at 0,0, so only the differences count: an outer size of 816 x 639
  // around a client area of 800 x 600 gives 16 and 39.
  plat::RECT outer{}, client{};
  plat::GetWindowRect(window, &outer);
  plat::GetClientRect(window, &client);
  *width = (outer.right - outer.left) - (client.right - client.left);
  *height = (outer.bottom - outer.top) - (client.bottom - client.top);
}

// A dialog box this window owns, or null.
plat::HWND FindOwnedDialog(plat::HWND window) {
  // "#32770" is the window class Windows gives its dialog boxes. Passing the last hit back in
  // continues the search behind it, so dialogs of other programs are stepped over until one has
  // this window as its owner.
  for (plat::HWND d = plat::FindWindowExA(nullptr, nullptr, "#32770", nullptr); d;
       d = plat::FindWindowExA(nullptr, d, "#32770", nullptr)) {
    if (plat::GetWindow(d, plat::GW_OWNER) == window) return d;
  }
  return nullptr;
}

// The wanted mode, not the current one: m_windowed can differ from it until the swap chain has
// switched.
bool FullScreenSetting() { return GetConfigValue(eCONFIG_WINDOW_MODE) == 0; }

}  // namespace

const char16_t* GetAppMessageText(u32 n) { return n < 5 ? kMessageTexts[n] : u"Dummy"; }

void SetAppExitFlag(CAppWindow* app, u32 value) {
  if (app) app->m_exitFlag = value;
}

// False with m_otherInstance set means another copy is running, and no start-up reason is recorded
// for it; the COM and window failures do record one. The settings are loaded first because the
// window's mode and size come from them.
bool CAppWindow::Create(plat::HINSTANCE instance) {
  LoadConfig(1);
  SaveConfig();
  m_otherInstance = false;
  m_comInitialized = plat::SUCCEEDED(plat::CoInitializeEx(nullptr, plat::COINIT_APARTMENTTHREADED));
  if (!m_comInitialized) {
    SetStartupReason("COM could not be initialised");
    return false;
  }
  if (!CheckSingleInstance()) {
    m_otherInstance = true;
    Release();
    return false;
  }
  m_instance = instance;
  m_savedMenu = nullptr;
  m_windowed = GetConfigValue(eCONFIG_WINDOW_MODE) == 1;
  const u32 row = GetConfigValue(eCONFIG_RESOLUTION);
  m_clientWidth = GetResolutionWidthAt(row);
  m_clientHeight = m_windowed ? GetResolutionHeightAt(row) : GetResolutionDisplayHeightAt(row);
  m_windowedStyle = kWindowedStyle;

  // Registering a class name twice fails, so a class that is still registered is reused.
  if (!plat::GetClassInfoExA(instance, kAppWindowClass, nullptr)) {
    plat::WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = AppWndProc;
    wc.hInstance = instance;
    wc.hIcon = plat::LoadIconA(instance, 101);
    wc.hCursor = plat::LoadCursorA(nullptr, plat::IDC_ARROW);
    wc.hbrBackground = plat::GetStockBrush(plat::GRAY_BRUSH);
    wc.lpszClassName = kAppWindowClass;
    plat::RegisterClassExA(&wc);
  }
  m_window = plat::CreateWindowExA(plat::WS_EX_CLIENTEDGE, kAppWindowClass, kAppTitle,
                                   m_windowed ? kWindowedStyle : kFullScreenStyle, plat::CW_USEDEFAULT,
                                   plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, plat::CW_USEDEFAULT, nullptr, nullptr,
                                   instance, nullptr);
  if (!m_window) {
    SetStartupReason("the window could not be created");
    Release();
    return false;
  }
  // The frame's thickness is known only once the window exists, so it is created at a default
  // size, measured, then resized. For a 1280 x 720 client area and a 20 x 43 frame the outer size
  // is 1300 x 763, and on a 1920 x 1080 desktop it lands at 310,158.
  int frameWidth = 0, frameHeight = 0;
  FrameSize(m_window, &frameWidth, &frameHeight);
  const int outerWidth = static_cast<int>(m_clientWidth) + frameWidth;
  const int outerHeight = static_cast<int>(m_clientHeight) + frameHeight;
  const int desktopWidth = plat::GetSystemMetrics(plat::SM_CXSCREEN);
  const int desktopHeight = plat::GetSystemMetrics(plat::SM_CYSCREEN);
  plat::SetWindowPos(m_window, plat::HWND_TOP, (desktopWidth - outerWidth) / 2, (desktopHeight - outerHeight) / 2,
                     outerWidth, outerHeight,
                     plat::SWP_NOZORDER | (m_windowed ? plat::SWP_SHOWWINDOW : plat::SWP_HIDEWINDOW));
  m_desktopAspectClass = ClassifyAspectRatio(static_cast<u32>(desktopWidth), static_cast<u32>(desktopHeight));
  return true;
}

// Must run before this process creates its own window, which the class search would otherwise
// find. A running copy is restored if minimised and brought to the front, followed by its last
// active popup, so that an open message box is not left behind it.
bool CAppWindow::CheckSingleInstance() {
  plat::HWND other = plat::FindWindowA(kAppWindowClass, nullptr);
  if (other) {
    if (plat::IsIconic(other)) plat::ShowWindow(other, plat::SW_RESTORE);
    plat::SetForegroundWindow(other);
    plat::HWND popup = plat::GetLastActivePopup(other);
    if (popup && popup != other) plat::SetForegroundWindow(popup);
    return false;
  }
  // Another process's window cannot be seen here; its lock can.
  m_instanceLocked = plat::AcquireInstanceLock(kAppWindowClass);
  return m_instanceLocked;
}

// Changes only the window and the settings; the swap chain follows in ResetDisplay and
// SetSwapChainFullscreen. The result is 0 on both paths.
u32 CAppWindow::SetDisplayMode() {
  if (FullScreenSetting()) {
    m_clientWidth = GetResolutionWidth();
    m_clientHeight = GetResolutionDisplayHeight();
    ResizeWindowCentered(m_clientWidth, m_clientHeight, plat::SWP_NOMOVE | plat::SWP_NOREDRAW);
    // Has to follow the resize, since ResizeWindowCentered puts the windowed style back whenever
    // m_windowed is set.
    plat::SetWindowLongA(m_window, plat::GWL_STYLE, static_cast<plat::LONG>(kFullScreenStyle));
    // The menu is saved only while none is held; a second full-screen call would otherwise replace
    // the saved menu with the null just set.
    if (!m_savedMenu) {
      m_savedMenu = plat::GetMenu(m_window);
      plat::SetMenu(m_window, nullptr);
    }
    m_fullScreen = 1;
  } else {
    RefreshResolutionList();
    const u32 desktopWidth = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CXSCREEN));
    const u32 desktopHeight = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CYSCREEN));
    // The fit test reads the render height before the full-screen field is
    // cleared: display heights when coming from full screen.
    if (desktopWidth < GetResolutionWidth() || desktopHeight < GetRenderHeight()) {
      // Tries the rows from the highest down to 1 and stops at the first available one that fits
      // the desktop. Each candidate is stored as the setting before the test, because the size
      // getters take no row and answer for the current setting.
      for (u32 row = kResolutionCount - 1; row >= 1; --row) {
        if (!m_resolutions[row].available) continue;
        SetConfigValue(eCONFIG_RESOLUTION, row);
        if (GetResolutionWidth() <= desktopWidth && GetRenderHeight() <= desktopHeight) break;
      }
    }
    m_fullScreen = 0;
    m_clientWidth = GetResolutionWidth();
    m_clientHeight = GetResolutionHeightAt(GetConfigValue(eCONFIG_RESOLUTION));
    ResizeWindowCentered(m_clientWidth, m_clientHeight, plat::SWP_NOMOVE);
    plat::SetWindowLongA(m_window, plat::GWL_STYLE, static_cast<plat::LONG>(m_windowedStyle));
    plat::SetMenu(m_window, m_savedMenu);
    m_savedMenu = nullptr;
  }
  m_pictureOrigin[0] = m_pictureOrigin[1] = 0;
  return 0;
}

// Does nothing while the swap chain is full screen. positionFlags goes to SetWindowPos unchanged,
// so with SWP_NOMOVE the centred position is ignored and only the size takes effect.
void CAppWindow::ResizeWindowCentered(u32 width, u32 height, plat::UINT positionFlags) {
  if (!m_windowed) return;
  int frameWidth = 0, frameHeight = 0;
  FrameSize(m_window, &frameWidth, &frameHeight);
  const u32 desktopWidth = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CXSCREEN));
  const u32 desktopHeight = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CYSCREEN));
  u32 outerWidth = width + static_cast<u32>(frameWidth);
  u32 outerHeight = height + static_cast<u32>(frameHeight);
  // The sizes are unsigned, so without this clamp the centring subtraction would wrap for a window
  // larger than the desktop. A 1940 x 1123 outer size on a 1920 x 1080 desktop becomes 1920 x 1080
  // at 0,0.
  if (outerWidth > desktopWidth) outerWidth = desktopWidth;
  if (outerHeight > desktopHeight) outerHeight = desktopHeight;
  plat::SetWindowLongA(m_window, plat::GWL_STYLE, static_cast<plat::LONG>(m_windowedStyle));
  plat::SetWindowPos(m_window, plat::HWND_NOTOPMOST, static_cast<int>((desktopWidth - outerWidth) / 2),
                     static_cast<int>((desktopHeight - outerHeight) / 2), static_cast<int>(outerWidth),
                     static_cast<int>(outerHeight), positionFlags);
}

// Fills m_displayModes with distinct sizes, at most kMaxDisplayModes of them. The driver's list
// may repeat a size: 1280 x 720 twice and 1920 x 1080 once give two entries. False when no mode or
// no scratch memory is to be had, and the count is then 0.
bool CAppWindow::EnumerateDisplayModes() {
  m_displayModeCount = 0;
  const u32 count = plat::GetDisplayModes(nullptr, 0);
  if (!count) return false;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  // The file heap may not be set up yet, in which case the C heap serves. The answer is kept
  // because the block must go back to the heap it came from.
  const bool fromHeap = g_FileHeap.GetBaseAllocator()->IsInitialized();
  const u64 bytes = sizeof(plat::DisplayMode) * count;
  auto* scratch = static_cast<plat::DisplayMode*>(fromHeap ? g_FileHeap.Alloc(bytes, &info) : std::malloc(bytes));
  if (!scratch) return false;
  const u32 got = plat::GetDisplayModes(scratch, count);
  for (u32 i = 0; i < got && m_displayModeCount < kMaxDisplayModes; ++i) {
    bool listed = false;
    for (u32 j = 0; j < m_displayModeCount && !listed; ++j) {
      listed = m_displayModes[j].width == scratch[i].width && m_displayModes[j].height == scratch[i].height;
    }
    if (!listed) m_displayModes[m_displayModeCount++] = {scratch[i].width, scratch[i].height};
  }
  if (fromHeap) g_FileHeap.Free(scratch);
  else std::free(scratch);
  return m_displayModeCount > 0;
}

// A row is available when a listed mode has exactly its width and display height and the desktop
// is at least that large. Rows larger than the desktop are zeroed whole, so they match no size
// asked for later.
void CAppWindow::RefreshResolutionList() {
  EnumerateDisplayModes();
  const u32 desktopWidth = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CXSCREEN));
  const u32 desktopHeight = static_cast<u32>(plat::GetSystemMetrics(plat::SM_CYSCREEN));
  for (u32 row = 0; row < kResolutionCount; ++row) {
    S_RESOLUTION_AVAILABILITY& r = m_resolutions[row];
    r.width = static_cast<u16>(GetResolutionWidthAt(row));
    r.displayHeight = static_cast<u16>(GetResolutionDisplayHeightAt(row));
    r.available = 0;
    for (u32 i = 0; i < m_displayModeCount && !r.available; ++i) {
      r.available = m_displayModes[i].width == r.width && m_displayModes[i].height == r.displayHeight;
    }
    if (r.available && (r.width > desktopWidth || r.displayHeight > desktopHeight)) r = {0, 0, 0};
  }
}

bool CAppWindow::IsResolutionAvailable(u32 width, u32 displayHeight) {
  RefreshResolutionList();
  for (const auto& r : m_resolutions) {
    if (r.available && r.width == width && r.displayHeight == displayHeight) return true;
  }
  return false;
}

// The argument is inverted against the name: 0 asks for full screen, anything else for a window.
// m_windowed changes only if the device accepts the switch, so it keeps telling the real state
// after a refusal.
void CAppWindow::SetSwapChainFullscreen(u32 windowed) {
  if (g_pDisplayDevice && g_pDisplayDevice->SetFullscreenState(windowed == 0)) m_windowed = windowed;
}

void CAppWindow::StoreSwapChainDesc() {
  if (g_pDisplayDevice) g_pDisplayDevice->GetSwapChainDesc(&m_swapChainDesc);
}

// True only if the configured mode itself was set up. If that fails, row 0 in a window is stored
// and tried, and the result is false even when this works. An unavailable resolution returns
// before any setting or the device is touched.
bool CAppWindow::ResetDisplay(u32 flag) {
  if (!IsResolutionAvailable(GetResolutionWidth(), GetResolutionDisplayHeight())) return false;
  if (SetupDisplay()) {
    g_pDisplayDevice->ResetRenderStates();
    if (g_StartupHooks.rebuildDisplayTargets) g_StartupHooks.rebuildDisplayTargets(flag);
    return true;
  }
  SetConfigValue(eCONFIG_RESOLUTION, 0);
  SetConfigValue(eCONFIG_WINDOW_MODE, 1);
  if (!SetupDisplay()) {
    // No display is left to draw to: end the game rather than run on blind.
    m_displayLost = true;
    if (g_StartupHooks.requestQuit && g_StartupHooks.game) g_StartupHooks.requestQuit(g_StartupHooks.game);
  }
  return false;
}

// SetDisplayMode comes first because it may lower the resolution setting, which ResetDisplay then
// checks and uses. The device is used afterwards only when ResetDisplay succeeded.
bool CAppWindow::ApplyDisplaySettings(u32 flag) {
  SetDisplayMode();
  if (!ResetDisplay(flag)) return false;
  const u32 renderHeight = GetRenderHeight();
  g_pDisplayDevice->RecordBlackFrame(m_pictureOrigin[0], m_pictureOrigin[1], m_clientWidth, renderHeight);
  if (m_windowed) {
    ResizeWindowCentered(GetResolutionWidth(), renderHeight, plat::SWP_NOMOVE);
    plat::ShowWindow(m_window, plat::SW_SHOW);
  }
  return true;
}

// Returns true even if the display settings could not be applied; ResetDisplay reports a lost
// display through m_displayLost and a quit request.
bool CAppWindow::InitDisplayAndInput() {
  ApplyDisplaySettings(0);
  if (FullScreenSetting()) SetSwapChainFullscreen(0);
  PumpMessages();
  // Without DirectInput the pads and the keyboard stay absent; the game runs.
  if (plat::FAILED(plat::DirectInput8Create(0x0800, &m_directInput))) m_directInput = nullptr;
  // StartPads hands this array to InitPads and StartInputMapper passes on m_directInput, so both
  // have to run after this. The DirectInput pointer may be null here.
  for (u32 i = 0; i < 3; ++i) m_padDescs[i] = {m_window, m_directInput, i == 0 ? 5u : 6u};
  return true;
}

// Takes at most one message per call and never waits; the others stay queued for later calls.
// WM_QUIT gets no special treatment, as the game learns of the end through the exit flag and the
// quit hook set in WM_DESTROY.
void CAppWindow::PumpMessages() {
  plat::MSG msg;
  if (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
    plat::TranslateMessage(&msg);
    plat::DispatchMessageA(&msg);
  }
  plat::SteamAPI_RunCallbacks();
}

bool IsWindows8OrLater() {
  plat::OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!plat::GetVersionExA(&v)) return false;
  // Windows 7 reports 6.1 and gives false; Windows 8 reports 6.2 and a version 10.0 passes on its
  // major number.
  return (v.dwMajorVersion == 6 && v.dwMinorVersion >= 2) || v.dwMajorVersion >= 7;
}

// Windows reads this per-user key by program path, so the value's name is the executable's full
// path and its data the layer. The size 8 is the seven characters of WIN7RTM plus the terminator.
bool WriteCompatibilityLayer() {
  plat::HKEY key = nullptr;
  plat::DWORD disposition = 0;
  if (plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers",
                            plat::KEY_ALL_ACCESS, &key, &disposition) != 0) {
    return false;
  }
  bool ok = disposition == plat::REG_CREATED_NEW_KEY || disposition == plat::REG_OPENED_EXISTING_KEY;
  char path[261] = {};
  ok = ok && plat::GetModuleFileNameA(nullptr, path, 260) > 0;
  ok = ok && plat::RegSetValueExA(key, path, plat::REG_SZ, reinterpret_cast<const u8*>("WIN7RTM"), 8) == 0;
  plat::RegCloseKey(key);
  return ok;
}

// True only once the layer has been written, when the user has been told to restart. A failed
// write shows its message and asks again, so the loop ends with a success or a refusal.
bool CAppWindow::AskCompatibilityMode() {
  if (!IsWindows8OrLater()) return false;
  if (!m_windowed) plat::ShowWindow(m_window, plat::SW_HIDE);
  const plat::UINT ask = plat::MB_YESNO | plat::MB_TOPMOST;
  if (plat::MessageBoxW(m_window, GetAppMessageText(0), kAppCaption, ask) != plat::IDYES) return false;
  while (!WriteCompatibilityLayer()) {
    plat::MessageBoxW(m_window, GetAppMessageText(2), kAppCaption, plat::MB_OK | plat::MB_TOPMOST);
    if (plat::MessageBoxW(m_window, GetAppMessageText(0), kAppCaption, ask) != plat::IDYES) return false;
  }
  plat::MessageBoxW(m_window, GetAppMessageText(1), kAppCaption, plat::MB_OK | plat::MB_TOPMOST);
  return true;
}

void CAppWindow::ShowNoSoundDeviceMessage() {
  if (!m_windowed) plat::ShowWindow(m_window, plat::SW_HIDE);
  plat::MessageBoxW(m_window, GetAppMessageText(3), kAppCaption, plat::MB_OK | plat::MB_TOPMOST);
}

// Each step checks its own handle or flag, so this also cleans up after a Create that stopped
// halfway and can be called twice. The window goes before its class, which cannot be unregistered
// while in use, and COM is closed last, after the DirectInput object is released.
bool CAppWindow::Release() {
  if (m_window && plat::IsWindow(m_window)) {
    // DestroyWindow sends WM_DESTROY before it returns; without the flag a teardown would set the
    // exit flag and request a quit.
    m_releasing = true;  // the window procedure no longer speaks for the game
    plat::DestroyWindow(m_window);
    m_releasing = false;
  }
  m_window = nullptr;
  plat::UnregisterClassA(kAppWindowClass, m_instance);
  if (m_directInput) m_directInput->Release();
  m_directInput = nullptr;
  if (m_instanceLocked) plat::ReleaseInstanceLock();
  m_instanceLocked = false;
  if (m_comInitialized) plat::CoUninitialize();
  m_comInitialized = false;
  return true;
}

plat::LRESULT AppWndProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  CAppWindow& app = g_AppWindow;
  if (app.m_releasing) return plat::DefWindowProcA(window, message, wParam, lParam);
  const S_STARTUP_HOOKS& hooks = g_StartupHooks;
  switch (message) {
    case plat::WM_CLOSE:
      if (plat::MessageBoxW(window, GetAppMessageText(4), kAppCaption, plat::MB_YESNO | plat::MB_TOPMOST) != plat::IDYES) {
        // Returning here keeps DefWindowProcA from destroying the window, which is its own answer
        // to WM_CLOSE.
        return 0;
      }
      plat::DestroyWindow(window);
      break;
    case plat::WM_DESTROY:
      SetAppExitFlag(&app, 1);
      if (hooks.requestQuit && hooks.game) hooks.requestQuit(hooks.game);
      plat::PostQuitMessage(0);
      plat::Sleep(100);
      break;
    case plat::WM_ACTIVATE:
      if ((wParam & 0xFFFF) != plat::WA_INACTIVE) {
        if (!FullScreenSetting()) break;
        // A message box owned by the game would be hidden by a full-screen picture, so the box is
        // shown and the game's window is minimised without taking the focus.
        if (plat::HWND dialog = FindOwnedDialog(window)) {
          plat::ShowWindow(dialog, plat::SW_SHOW);
          plat::ShowWindow(window, plat::SW_SHOWMINNOACTIVE);
          break;
        }
        // ShowWindow returns whether the window was visible before the call, not whether it
        // succeeded.
        const bool wasVisible = plat::ShowWindow(window, plat::SW_RESTORE) != 0;
        bool switchBack = true;
        if (g_FirstReady) {
          const bool loading = hooks.needsAsyncLoad && hooks.game && hooks.needsAsyncLoad(hooks.game);
          // Once g_FirstReady is set, full screen is taken back only if the window was visible, no
          // load is running and the swap chain is windowed at that moment. Before that, every
          // activation in full-screen mode switches.
          switchBack = wasVisible && !loading && app.m_windowed;
        }
        if (switchBack) app.SetSwapChainFullscreen(0);
        break;
      }
      ClearInputForDeactivation();  // no key or pad button stays down
      [[fallthrough]];
    case plat::WM_CANCELMODE:
      if (FullScreenSetting()) {
        if (!g_FirstReady) app.SetSwapChainFullscreen(1);
        plat::ShowWindow(window, plat::SW_MINIMIZE);
      }
      break;
    case plat::WM_SETCURSOR:
      if (app.m_windowed) break;
      // Over the full-screen picture the pointer is hidden, and the 1 returned stops the default
      // handling from setting the class's arrow again.
      plat::SetCursor(nullptr);
      return 1;
    case plat::WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, hence the mask. Answering here keeps
      // the screen saver and monitor power-down from starting during play.
      if ((wParam & 0xFFF0) == plat::SC_SCREENSAVE || (wParam & 0xFFF0) == plat::SC_MONITORPOWER) return 1;
      break;
    default: break;
  }
  return plat::DefWindowProcA(window, message, wParam, lParam);
}
