#pragma once
// The graphics benchmarks' draw pipeline: the smallest vertex and pixel
// shaders, a position-only declaration and one vertex stream, and a frame's
// worth of draws through it.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/device.h"
#include "engine/gfx/render_state.h"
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

  // Binds the pipeline and records `draws` draws of `kind`, each after new
  // vertex constants and a depth-function change: three commands a draw.
  // Draws of kind 5 are counted and decoded but dropped by the executing side.
  void RecordDraws(orgl::CDX11GraphicsDevice* device, u32 draws, u32 kind) const {
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetVertexStream(0, stream, 16, 0);
    const u32 location = vs->FindConstantLocation("v");
    f32 v[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < draws; ++i) {
      v[0] = static_cast<f32>(i);
      device->SetShaderConstants(orgl::kStageVertex, location, v, sizeof v);
      device->SetDepthFunc(i & 1 ? orgl::kCompareLessEqual : orgl::kCompareLess);
      device->Draw(kind, 0, 3);
    }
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
