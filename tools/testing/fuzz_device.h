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
    orgl::CDX11System::Create(block, kSize, nullptr);
    orgl::CDX11GraphicsDevice* d = orgl::CDX11GraphicsDevice::Create(nullptr, nullptr);
    if (!d || !d->CreateDirect3DDevice()) std::abort();
    return d;
  }();
  return device;
}

}  // namespace talv
