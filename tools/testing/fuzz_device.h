#pragma once
// The graphics device of fuzz targets that make textures: headless, over an
// engine system object whose block is bounded (a file claiming gigabytes
// fails to allocate). Made once; it stays for the life of the process.
#include <cstdlib>

#include "engine/gfx/device.h"
#include "platform/platform.h"

namespace talv {

inline orgl::CDX11GraphicsDevice* FuzzGraphicsDevice() {
  static orgl::CDX11GraphicsDevice* device = [] {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    constexpr u64 kSize = 32u << 20;
    static u8* const block = new u8[kSize];
    if (!orgl::CDX11System::Create(block, kSize, nullptr)) std::abort();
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
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    constexpr u64 kSize = 48u << 20;
    static u8* const block = new u8[kSize];
    static int window = 0;
    if (!orgl::CDX11System::Create(block, kSize, nullptr)) std::abort();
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
