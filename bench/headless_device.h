#pragma once
// The graphics benchmarks' device on the headless platform: an engine
// system object over a block of its own and the graphics device, reset onto
// a back buffer of a stand-in window when a size is given.
#include <memory>

#include "engine/gfx/device.h"
#include "platform/platform.h"

namespace talv::bench {

struct HeadlessDevice {
  // width 0: the Direct3D device only, no window and no back buffer.
  explicit HeadlessDevice(u64 blockBytes, u32 width = 0, u32 height = 0,
                          const orgl::S_CONTEXT_SETTINGS& settings = {})
      : block(new u8[blockBytes]) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = orgl::CDX11System::Create(block.get(), blockBytes, nullptr);
    orgl::S_GRAPHICS_DEVICE_DESC desc;
    desc.window.settings = settings;
    if (width) desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&window);
    device = orgl::CDX11GraphicsDevice::Create(&desc, nullptr);
    device->CreateDirect3DDevice();
    if (!width) return;
    orgl::S_PRESENTATION_DESC present;
    present.width = width;
    present.height = height;
    device->Reset(present, nullptr);
  }
  ~HeadlessDevice() {
    device->ReleaseFrameResources();
    orgl::ReleaseResourceRef(device);
    orgl::ReleaseResourceRef(system);
  }
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  std::unique_ptr<u8[]> block;
  int window = 0;
  orgl::CDX11System* system = nullptr;
  orgl::CDX11GraphicsDevice* device = nullptr;
};

}  // namespace talv::bench
