#pragma once
// The graphics device of fuzz targets that make textures: headless, over an
// engine system object whose block is bounded (a file claiming gigabytes
// fails to allocate). Made once; it stays for the life of the process.
#include <cstdlib>

#include "engine/gfx/device.h"
#include "platform/platform.h"

namespace talv {

// The headless platform and an engine system object over a block of
// `bytes` that lives as long as the process (one per fuzz target).
inline void StartFuzzSystem(u64 bytes) {
  plat::Config config;
  config.backend = plat::Backend::Headless;
  plat::Init(config);
  static u8* const block = new u8[bytes];
  if (!orgl::CDX11System::Create(block, bytes, nullptr)) std::abort();
}

inline orgl::CDX11GraphicsDevice* FuzzGraphicsDevice() {
  static orgl::CDX11GraphicsDevice* device = [] {
    StartFuzzSystem(32u << 20);
    orgl::CDX11GraphicsDevice* d = orgl::CDX11GraphicsDevice::Create(nullptr, nullptr);
    if (!d || !d->CreateDirect3DDevice()) std::abort();
    return d;
  }();
  return device;
}

// A device that records, reset onto a 16 x 16 back buffer of a stand-in
// window and never submitting on its own (the target resets the list).
inline orgl::CDX11GraphicsDevice* FuzzRecordingDevice() {
  static orgl::CDX11GraphicsDevice* device = [] {
    StartFuzzSystem(48u << 20);
    static int window = 0;
    orgl::S_GRAPHICS_DEVICE_DESC desc;
    desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&window);
    desc.window.settings.autoSubmitCount = ~0u >> 1;
    orgl::CDX11GraphicsDevice* d = orgl::CDX11GraphicsDevice::Create(&desc, nullptr);
    orgl::S_PRESENTATION_DESC present;
    present.width = 16;
    present.height = 16;
    if (!d || !d->Reset(present, nullptr)) std::abort();
    return d;
  }();
  return device;
}

}  // namespace talv
