#pragma once
// The graphics benchmarks' draw pipeline: the smallest vertex and pixel
// shaders, a position-only declaration and one vertex stream.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "tools/fixtures/shaders.h"

namespace talv::bench {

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
