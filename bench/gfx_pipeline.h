#pragma once
// The graphics benchmarks' headless device with a small presentation window,
// and their draw pipeline: the smallest vertex and pixel shaders, a
// position-only declaration and one vertex stream.
#include <memory>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "platform/platform.h"
#include "tools/fixtures/shaders.h"

namespace talv::bench {

// The platform, the system with its memory block and a device presenting
// width x height; autoSubmit ~0u >> 1 records without ever submitting.
struct HeadlessDevice {
  HeadlessDevice(u32 autoSubmit, u32 width, u32 height) : block(new u8[kSize]) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = orgl::CDX11System::Create(block.get(), kSize, nullptr);
    orgl::S_GRAPHICS_DEVICE_DESC desc;
    desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&window);
    desc.window.settings.autoSubmitCount = autoSubmit;
    device = orgl::CDX11GraphicsDevice::Create(&desc, nullptr);
    orgl::S_PRESENTATION_DESC present;
    present.width = width;
    present.height = height;
    device->Reset(present, nullptr);
  }
  // Whatever holds device resources releases them before this runs.
  ~HeadlessDevice() {
    device->ReleaseFrameResources();
    orgl::ReleaseResourceRef(device);
    orgl::ReleaseResourceRef(system);
    plat::Shutdown();
  }
  HeadlessDevice(const HeadlessDevice&) = delete;
  HeadlessDevice& operator=(const HeadlessDevice&) = delete;

  static constexpr u64 kSize = 64u << 20;
  std::unique_ptr<u8[]> block;
  int window = 0;
  orgl::CDX11System* system = nullptr;
  orgl::CDX11GraphicsDevice* device = nullptr;
};

struct DrawPipeline {
  orgl::CDX11HLVertexShader* vs = nullptr;
  orgl::CDX11HLPixelShader* ps = nullptr;
  orgl::CDX11VertexDeclaration* declaration = nullptr;
  orgl::CDX11VertexStream* stream = nullptr;

  void CreatePipeline(orgl::CDX11GraphicsDevice* device) {
    const std::vector<u8> vsCode = talv::fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Vertex);
    const std::vector<u8> psCode = talv::fixtures::MinimalShaderBytes(plat::dxbc::ProgramType::Pixel);
    vs = device->CreateVertexShader(vsCode.data(), static_cast<u32>(vsCode.size()));
    ps = device->CreatePixelShader(psCode.data(), static_cast<u32>(psCode.size()));
    const orgl::S_VERTEX_ELEMENT position{0, 0, 3, 0, 0, 0};
    declaration = device->CreateVertexDeclaration(&position, 1);
    stream = device->CreateVertexStream(nullptr, 4096, 0);
  }

  // Before the device goes.
  void ReleasePipeline() {
    orgl::ReleaseResourceRef(stream);
    orgl::ReleaseResourceRef(declaration);
    orgl::ReleaseResourceRef(ps);
    orgl::ReleaseResourceRef(vs);
  }
};

}  // namespace talv::bench
