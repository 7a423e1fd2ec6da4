#pragma once
// The graphics start: the engine system object, the graphics device with the
// game's description, the display set-up with its retries and resolution
// fallback, the graphics flush, and the three pixel shaders the 2-D layer
// shares.
#include "app/display_device.h"
#include "engine/core/system.h"

// File-system configuration of the system object: the hard-disk device, 64
// open files, 1 mount point, device-thread priority 1.
extern const orgl::S_SYSTEM_CONFIG kSystemStartConfig;
// Archive files of the shared 2-D pixel shaders.
constexpr u32 kShared2DPixelShaderFiles[3] = {7397, 7399, 7401};
// The 2-D pixel-shader variant that takes its shader from the command.
constexpr u32 k2DPixelShaderVariantCustom = 5;

// The game's copy of the device description; its window block goes to every
// display set-up.
extern S_GRAPHICS_DEVICE_DESC g_DeviceDescription;
extern orgl::CResource* g_pShared2DPixelShaders[3];

// The device's defaults.
void InitDeviceDescription(S_GRAPHICS_DEVICE_DESC* description);
// The defaults with the game's own values (load allocator, window, settings).
void InitGameDeviceDescription(S_GRAPHICS_DEVICE_DESC* description);
void BuildPresentDesc(S_PRESENT_DESC* present);

// The engine system object at the top of the device block.
[[nodiscard]] bool CreateEngineSystem();
// The graphics device (creation, description copy, display set-up), then
// the window's display and DirectInput.
[[nodiscard]] bool StartupGraphics();
[[nodiscard]] bool CreateGraphicsSystem(const S_GRAPHICS_DEVICE_DESC& description);
// Resets the device (up to 10 attempts), then settles the resolution.
bool SetupDisplay();
// Presents once more and drops the device, then the system object.
void ReleaseGraphicsSystem();

void FlushGraphics();
[[nodiscard]] bool LoadShared2DPixelShaders();
void ReleaseShared2DPixelShaders();
void BindShared2DPixelShader(u32 index);

namespace test {
// The system configuration start-up uses (null: kSystemStartConfig).
void UseSystemConfig(const orgl::S_SYSTEM_CONFIG* config);
}  // namespace test
