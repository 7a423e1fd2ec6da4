/*
 * Brings up the engine system object and the graphics device, fits the display to the settings,
 * and takes both down again. StartupGraphics fills a description, and CreateGraphicsSystem turns
 * it into g_pDisplayDevice, through which the display set-up, the flush and the shader functions
 * then work. g_DeviceDescription is the game's copy, and its window block goes into each reset.
 * The window has to exist before the description is filled, because its handle is copied at that
 * moment.
 */
#include "app/display_setup.h"

#include <iterator>

#include "app/app_window.h"
#include "app/memory_blocks.h"
#include "app/settings.h"
#include "app/startup_hooks.h"

const orgl::S_SYSTEM_CONFIG kSystemStartConfig{{2, 64, 1, 1}, nullptr};

IDisplayDevice* g_pDisplayDevice = nullptr;
S_GRAPHICS_DEVICE_DESC g_DeviceDescription{};
orgl::CResource* g_pShared2DPixelShaders[3] = {};

namespace {
const orgl::S_SYSTEM_CONFIG* g_systemConfig = nullptr;
// Set only when CreateEngineSystem succeeded, so that ReleaseGraphicsSystem drops no reference
// this code did not obtain.
bool g_systemCreated = false;

// Attempt values of the display set-up, in order.
constexpr u32 kAttempts[10] = {9, 8, 7, 6, 5, 4, 3, 2, 0, 1};

bool WindowedSetting() { return GetConfigValue(eCONFIG_WINDOW_MODE) == 1; }
}  // namespace

void InitDeviceDescription(S_GRAPHICS_DEVICE_DESC* d) {
  *d = S_GRAPHICS_DEVICE_DESC{};
  const u32 capacities[5] = {32, 100, 100, 100, 100};
  const u32 settings[11] = {1024, 16, 4194304, 262144, 32, 128, 3, 65536, 8, 1024, 0};
  for (u32 i = 0; i < 5; ++i) d->capacities[i] = capacities[i];
  for (u32 i = 0; i < 11; ++i) d->window.contextSettings[i] = settings[i];
  d->textureViewFlags = 1;
  d->window.frameSets = 4;
  d->window.windowed = 1;
}

void InitGameDeviceDescription(S_GRAPHICS_DEVICE_DESC* d) {
  InitDeviceDescription(d);
  d->loadAllocator = &g_FileHeap;
  d->hookedWindow = g_AppWindow.m_window;
  d->window.presentationWindow = g_AppWindow.m_window;
  d->window.contextSettings[8] = 16;
}

// The attempt field starts at 0 here and SetupDisplay overwrites it before each reset. With
// resolution row 7 and vertical sync off this gives 1600x900 and a sync interval of 0.
void BuildPresentDesc(S_PRESENT_DESC* p) {
  const u32 width = GetResolutionWidth();
  const u32 height = GetRenderHeight();
  *p = S_PRESENT_DESC{width, height, 3, 9, 108, IsVsyncOn() ? 1u : 0u, 0, 0, width, height, 0, 1};
}

bool CreateEngineSystem() {
  const orgl::S_SYSTEM_CONFIG* config = g_systemConfig ? g_systemConfig : &kSystemStartConfig;
  g_systemCreated = orgl::CDX11System::Create(g_pDeviceBlock, kDeviceBlockSize, config) != nullptr;
  if (!g_systemCreated) SetStartupReason("it could not be made in the device block");
  return g_systemCreated;
}

// When the window's part fails, the device stays in g_pDisplayDevice for ReleaseGraphicsSystem to
// drop.
bool StartupGraphics() {
  S_GRAPHICS_DEVICE_DESC description;
  InitGameDeviceDescription(&description);
  if (!CreateGraphicsSystem(description)) return false;
  return g_AppWindow.InitDisplayAndInput();
}

bool CreateGraphicsSystem(const S_GRAPHICS_DEVICE_DESC& description) {
  if (!g_StartupHooks.createGraphicsDevice) {
    ReportMissingStep("graphics device");
    SetStartupReason("not available in this build");
    return false;
  }
  // The global is set before SetupDisplay runs, which reads the device from there. A failed set-up
  // clears it again, so later null checks see no device.
  g_pDisplayDevice = g_StartupHooks.createGraphicsDevice(&description);
  if (!g_pDisplayDevice) {
    SetStartupReason("the engine's graphics device could not be created");
    return false;
  }
  // This overwrites the whole copy, so the two window fields have to be set after it.
  g_pDisplayDevice->GetDescription(&g_DeviceDescription);
  g_DeviceDescription.window.windowed = WindowedSetting();
  g_DeviceDescription.window.afterWindowed = 1;
  if (SetupDisplay()) {
    g_pDisplayDevice->ResetRenderStates();
    return true;
  }
  g_pDisplayDevice->Release();
  g_pDisplayDevice = nullptr;
  return false;
}

// Can be called again after a settings change: the description and the window mode are read afresh
// each time. A missing resolution is not a failure; only a missing device or ten failed resets
// return false.
bool SetupDisplay() {
  IDisplayDevice* device = g_pDisplayDevice;
  if (!device) return false;
  S_PRESENT_DESC present;
  BuildPresentDesc(&present);
  g_DeviceDescription.window.windowed = WindowedSetting();
  bool reset = false;
  // Stops at the first reset that succeeds. After three failures (9, 8, 7) the fourth call carries
  // 6 and ends the loop.
  for (u32 attempt : kAttempts) {
    present.attempt = attempt;
    if ((reset = device->Reset(present, &g_DeviceDescription.window))) break;
  }
  if (!reset) {
    SetStartupReason("no Direct3D device, swap chain and frame surfaces could be made for %ux%u %s (%zu attempts)",
                     present.width, present.height,
                     g_DeviceDescription.window.windowed ? "in a window" : "in full screen", std::size(kAttempts));
    return false;
  }
  g_AppWindow.StoreSwapChainDesc();
  g_AppWindow.SetSwapChainFullscreen(WindowedSetting());
  // The resolution getters read the current setting, so each candidate row is written to the
  // settings before it is tested. The loop ends with the first available row still set.
  if (!g_AppWindow.IsResolutionAvailable(GetResolutionWidth(), GetResolutionDisplayHeight())) {
    bool found = false;
    for (u32 row = 0; row < kResolutionCount && !found; ++row) {
      SetConfigValue(eCONFIG_RESOLUTION, row);
      found = g_AppWindow.IsResolutionAvailable(GetResolutionWidth(), GetResolutionDisplayHeight());
    }
    // The search has left the last row in the settings, so row 0 is written back along with
    // windowed mode.
    if (!found) {
      SetConfigValue(eCONFIG_RESOLUTION, 0);
      SetConfigValue(eCONFIG_WINDOW_MODE, 1);
      g_AppWindow.SetSwapChainFullscreen(1);
    }
  }
  if (!g_AppWindow.IsWindowed()) g_AppWindow.RefreshResolutionList();
  return true;
}

// The device goes before the system object. Pointer and flag are cleared, so a second call does
// nothing.
void ReleaseGraphicsSystem() {
  if (g_pDisplayDevice) {
    g_pDisplayDevice->Present();  // waits for the dispatcher
    g_pDisplayDevice->Release();
    g_pDisplayDevice = nullptr;
  }
  if (g_systemCreated && orgl::g_pSystem) orgl::ReleaseResourceRef(orgl::g_pSystem);
  g_systemCreated = false;
}

void FlushGraphics() {
  if (g_pDisplayDevice) g_pDisplayDevice->Flush();
}

bool LoadShared2DPixelShaders() {
  if (!g_StartupHooks.loadArchiveFile) {
    ReportMissingStep("archive file loading");
    SetStartupReason("archive file loading is not available in this build");
    return false;
  }
  if (!g_pDisplayDevice) {
    SetStartupReason("there is no graphics device");
    return false;
  }
  for (u32 i = 0; i < 3; ++i) {
    u64 size = 0;
    // The buffer comes from g_FileHeap and belongs to this loop, which returns it to the same heap
    // once the shader is made.
    void* bytes = g_StartupHooks.loadArchiveFile(kShared2DPixelShaderFiles[i], &g_FileHeap, &size);
    if (!bytes) {  // the shaders made so far stay
      SetStartupReason("archive file %u could not be loaded", kShared2DPixelShaderFiles[i]);
      return false;
    }
    g_pShared2DPixelShaders[i] = g_pDisplayDevice->CreatePixelShader(bytes, size);
    g_FileHeap.Free(bytes);
  }
  return true;
}

// Emptying the slots makes BindShared2DPixelShader ignore them and lets a later load fill them
// again.
void ReleaseShared2DPixelShaders() {
  for (auto& shader : g_pShared2DPixelShaders) {
    if (shader) orgl::ReleaseResourceRef(shader);
    shader = nullptr;
  }
}

// Skips an index past 2, an empty slot and a shader the context already holds, so repeated binds
// add no commands.
void BindShared2DPixelShader(u32 index) {
  if (index >= 3 || !g_pShared2DPixelShaders[index] || !g_pDisplayDevice) return;
  orgl::CResource* shader = g_pShared2DPixelShaders[index];
  if (g_pDisplayDevice->Is2DPixelShaderRecorded(k2DPixelShaderVariantCustom, shader)) return;
  g_pDisplayDevice->Record2DPixelShader(k2DPixelShaderVariantCustom, shader);
}

namespace test {
// Only the pointer is kept, so the configuration must stay alive until CreateEngineSystem has run.
void UseSystemConfig(const orgl::S_SYSTEM_CONFIG* config) { g_systemConfig = config; }
}  // namespace test
