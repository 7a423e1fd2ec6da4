#pragma once
// The CPU graphics device of a fuzz process: the headless platform, a system
// object over a bounded block (a file claiming gigabytes fails to allocate)
// and the device with its Direct3D device. The block stays for the life of
// the process, as the device in it does.
#include <cstdlib>

#include "engine/gfx/device.h"
#include "platform/platform.h"

namespace talv {

template <u64 kBlockSize>
orgl::CDX11GraphicsDevice* FuzzGraphicsDevice() {
  static orgl::CDX11GraphicsDevice* device = [] {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    static u8* const block = new u8[kBlockSize];
    orgl::CDX11System::Create(block, kBlockSize, nullptr);
    orgl::CDX11GraphicsDevice* d = orgl::CDX11GraphicsDevice::Create(nullptr, nullptr);
    if (!d || !d->CreateDirect3DDevice()) std::abort();
    return d;
  }();
  return device;
}

}  // namespace talv
