// The device's built-in 2-D resources: the viewport vertex shader, the 2-D
// pixel-shader variants, the 2-D vertex declaration and the default
// sampler. The shader containers are written here from their interfaces.
#include <cfloat>

#include "engine/gfx/declaration.h"
#include "engine/gfx/shader.h"
#include "platform/dxbc/assembler.h"
#include "platform/dxbc/dxbc.h"

namespace orgl {

using namespace plat::gpu;
namespace dxbc = plat::dxbc;
namespace dxasm = plat::dxbc::assembly;
namespace op = plat::dxbc::op;

namespace {

dxbc::SignatureElement Element(const char* name, u32 reg, u8 mask, u32 systemValue = dxbc::SV_UNDEFINED) {
  return dxbc::MakeSignatureElement(name, 0, reg, mask, systemValue);
}

// What the 2-D vertex shader hands on and the pixel shaders read.
std::vector<dxbc::SignatureElement> Interpolants() {
  return {Element("SV_Position", 0, 0xF, dxbc::SV_POSITION), Element("COLOR", 1, 0xF), Element("TEXCOORD", 2, 0x3)};
}

// Transforms pixel positions by "orglViewport" (2 / w, -2 / h, -1, 1):
// x' = x * 2 / w - 1, y' = 1 - y * 2 / h; depth, colour and texture
// coordinates pass through.
std::vector<u8> ViewportVertexShader() {
  dxbc::ShaderInfo s;
  s.programType = dxbc::ProgramType::Vertex;
  s.creator = "orgl 2-D";
  s.constantBuffers.push_back(dxbc::ConstantBufferPacker("cbViewport").Vector("orglViewport", dxbc::TYPE_FLOAT, 4).Finish());
  s.bindings.push_back(dxbc::MakeBinding("cbViewport", dxbc::INPUT_CBUFFER, dxbc::DIM_UNKNOWN));
  s.inputs = {Element("POSITION", 0, 0x7), Element("COLOR", 1, 0xF), Element("TEXCOORD", 2, 0x3)};
  s.outputs = Interpolants();
  dxasm::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 1);
  a.DclInput(0, "xyz").DclInput(1, "xyzw").DclInput(2, "xy");
  a.DclOutputSiv(0, "xyzw", dxbc::SV_POSITION).DclOutput(1, "xyzw").DclOutput(2, "xy");
  a.Op(op::MAD, {dxasm::O(0).Mask("xy"), dxasm::V(0).Swizzle("xyxx"), dxasm::CB(0, 0).Swizzle("xyxx"),
                 dxasm::CB(0, 0).Swizzle("zwzz")});
  a.Op(op::MOV, {dxasm::O(0).Mask("z"), dxasm::V(0).Swizzle("z")});
  a.Op(op::MOV, {dxasm::O(0).Mask("w"), dxasm::Imm(1.0f)});
  a.Op(op::MOV, {dxasm::O(1).Mask("xyzw"), dxasm::V(1)});
  a.Op(op::MOV, {dxasm::O(2).Mask("xy"), dxasm::V(2).Swizzle("xyxx")});
  return a.Ret().Build();
}

// Variant 0 paints the vertex colour; the others paint texture slot 0
// (variant 6 the first layer of a texture array), sampled with sampler
// slot 0, times the vertex colour. Every variant honours the emulated alpha
// test: a pixel whose alpha is below "vATest" is discarded.
std::vector<u8> PixelShader2D(u32 variant) {
  dxbc::ShaderInfo s;
  s.programType = dxbc::ProgramType::Pixel;
  s.creator = "orgl 2-D";
  s.constantBuffers.push_back(dxbc::ConstantBufferPacker("cbAlphaTest").Scalar("vATest", dxbc::TYPE_FLOAT).Finish());
  if (variant != 0) {
    s.bindings.push_back(dxbc::MakeBinding("smp", dxbc::INPUT_SAMPLER, dxbc::DIM_UNKNOWN));
    s.bindings.push_back(dxbc::MakeBinding("tex", dxbc::INPUT_TEXTURE, variant == 6 ? dxbc::DIM_TEXTURE2DARRAY : dxbc::DIM_TEXTURE2D));
  }
  s.bindings.push_back(dxbc::MakeBinding("cbAlphaTest", dxbc::INPUT_CBUFFER, dxbc::DIM_UNKNOWN));
  s.inputs = Interpolants();
  s.outputs = {Element("SV_Target", 0, 0xF, dxbc::SV_TARGET)};
  dxasm::ShaderAsm a(s);
  a.DclGlobalFlags(1).DclConstantBuffer(0, 1);
  if (variant != 0) {
    a.DclSampler(0);
    if (variant == 6)
      a.DclTexture2DArray(0);
    else
      a.DclTexture2D(0);
  }
  a.DclInputPs(1, "xyzw", dxasm::Interpolation::Linear).DclInputPs(2, "xy", dxasm::Interpolation::Linear);
  a.DclOutput(0, "xyzw").DclTemps(2);
  if (variant == 0) {
    a.Op(op::MOV, {dxasm::R(0).Mask("xyzw"), dxasm::V(1)});
  } else {
    a.Op(op::MOV, {dxasm::R(1).Mask("xy"), dxasm::V(2).Swizzle("xyxx")});
    a.Op(op::MOV, {dxasm::R(1).Mask("z"), dxasm::Imm(0.0f)});
    a.Op(op::SAMPLE, {dxasm::R(0).Mask("xyzw"), dxasm::R(1).Swizzle("xyzx"), dxasm::T(0), dxasm::S(0)});
    a.Op(op::MUL, {dxasm::R(0).Mask("xyzw"), dxasm::R(0), dxasm::V(1)});
  }
  a.Op(op::LT, {dxasm::R(1).Mask("x"), dxasm::R(0).Swizzle("w"), dxasm::CB(0, 0).Swizzle("x")});
  a.Op(op::DISCARD, {dxasm::R(1).Swizzle("x")}, dxasm::kTestNonZero);
  a.Op(op::MOV, {dxasm::O(0).Mask("xyzw"), dxasm::R(0)});
  return a.Ret().Build();
}

template <class T>
T* FromBytes(CDX11GraphicsDevice* device, T* (CDX11GraphicsDevice::*create)(const void*, u32),
             const std::vector<u8>& code) {
  return (device->*create)(code.data(), static_cast<u32>(code.size()));
}

}  // namespace

bool CDX11GraphicsDevice::CreateBuiltInResources() {
  ReleaseBuiltInResources();
  m_2DVertexShader = FromBytes(this, &CDX11GraphicsDevice::CreateVertexShader, ViewportVertexShader());
  bool ok = m_2DVertexShader != nullptr;
  if (ok) m_2DViewportLocation = m_2DVertexShader->FindConstantLocation("orglViewport");
  for (u32 variant = 0; ok && variant < 7; ++variant) {
    if (variant == 5) continue;
    m_2DPixelShaders[variant] = FromBytes(this, &CDX11GraphicsDevice::CreatePixelShader, PixelShader2D(variant));
    ok = m_2DPixelShaders[variant] != nullptr;
  }
  // x, y, depth as three floats; colour as four bytes; one coordinate pair.
  static const S_VERTEX_ELEMENT kElements[3] = {{0, 0, 2, 0, 0, 0}, {0, 12, 13, 0, 10, 0}, {0, 16, 1, 0, 5, 0}};
  if (ok) ok = (m_2DDeclaration = CreateVertexDeclaration(kElements, 3)) != nullptr;
  if (ok) {
    SamplerDesc desc;  // linear, clamped, LOD bias 0, anisotropy 1
    desc.Filter = Filter::MinMagMipLinear;
    desc.ComparisonFunc = ComparisonFunc::Never;
    for (f32& c : desc.BorderColor) c = 1.0f;
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    ok = plat::SUCCEEDED(m_device->CreateSamplerState(&desc, m_defaultSampler.Put()));
  }
  if (!ok) ReleaseBuiltInResources();
  return ok;
}

void CDX11GraphicsDevice::ReleaseBuiltInResources() {
  auto drop = [](auto*& object) {
    if (object) ReleaseResourceRef(object);
    object = nullptr;
  };
  drop(m_2DVertexShader);
  for (CDX11HLPixelShader*& shader : m_2DPixelShaders) drop(shader);
  drop(m_2DDeclaration);
  m_2DViewportLocation = 0;
  m_defaultSampler.Reset();
}

}  // namespace orgl
