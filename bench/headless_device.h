#pragma once
// The graphics benchmarks' device on the headless platform: an engine
// system object over a block of its own and the graphics device, reset onto
// a back buffer of a stand-in window when a size is given.
#include <cstdlib>
#include <memory>

#include "engine/gfx/device.h"
#include "platform/platform.h"

namespace talv::bench {

// Context settings that submit on their own after `count` draws; ~0u >> 1
// records without ever submitting.
inline orgl::S_CONTEXT_SETTINGS AutoSubmitSettings(u32 count) {
  orgl::S_CONTEXT_SETTINGS s;
  s.autoSubmitCount = count;
  return s;
}

struct HeadlessDevice {
  // width 0: the Direct3D device only, no window and no back buffer.
  explicit HeadlessDevice(u64 blockBytes, u32 width = 0, u32 height = 0,
                          const orgl::S_CONTEXT_SETTINGS& settings = {})
      : block(new u8[blockBytes]) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = orgl::CDX11System::Create(block.get(), blockBytes, nullptr);
    if (!system) std::abort();
    orgl::S_GRAPHICS_DEVICE_DESC desc;
    desc.window.settings = settings;
    if (width) desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&window);
    device = orgl::CDX11GraphicsDevice::Create(&desc, nullptr);
    if (!device || !device->CreateDirect3DDevice()) std::abort();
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

  // One benchmark iteration of a 2-D frame: the frame begins untimed (with
  // `prepare` run in it), `draw` runs timed (it queues and flushes the
  // layers), and the frame ends and presents untimed.
  template <class State, class Draw, class Prepare = void (*)()>
  void Timed2DFrame(State& state, Draw draw, Prepare prepare = [] {}) {
    state.PauseTiming();
    device->BeginFrame(0, 0, 1.0f, 0);
    device->Begin2D();
    prepare();
    state.ResumeTiming();
    draw();
    state.PauseTiming();
    device->End2D();
    device->EndFrame(0);
    device->Present();
    state.ResumeTiming();
  }

  std::unique_ptr<u8[]> block;
  int window = 0;
  orgl::CDX11System* system = nullptr;
  orgl::CDX11GraphicsDevice* device = nullptr;
};

}  // namespace talv::bench
