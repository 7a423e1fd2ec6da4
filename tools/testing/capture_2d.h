#pragma once
// 2-D pictures for tests: a device reset onto a back buffer of the game's
// sizes (1920x1080 or 1280x720), whose recorded stream is run through the
// headless GPU (Present executes the lists), and a decoder that turns each
// 2-D batch's vertex and index bytes back into quads (corners, UVs, colours,
// depth) together with the draw's texture, blend word, scissor and 2-D
// pixel-shader variant.
#include <cstring>
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/stream_test_support.h"

namespace talv::testing {

struct S_2D_CORNER {
  f32 x = 0, y = 0, u = 0, v = 0;
  u32 colour = 0;
};

// Corners top-left, top-right, bottom-left, bottom-right, as the 2-D calls
// take them.
struct S_CAPTURED_QUAD {
  S_2D_CORNER corner[4];
  f32 depth = 0;

  f32 Left() const { return corner[0].x; }
  f32 Top() const { return corner[0].y; }
  f32 Right() const { return corner[3].x; }
  f32 Bottom() const { return corner[3].y; }
  f32 Width() const { return Right() - Left(); }
  f32 Height() const { return Bottom() - Top(); }
  u32 Colour() const { return corner[0].colour; }
};

struct S_CAPTURED_DRAW {
  std::vector<S_CAPTURED_QUAD> quads;
  const plat::gpu::ShaderResourceView* texture = nullptr;  // pixel slot 0
  u32 variant = ~0u;  // 2-D pixel-shader variant 0-6; 5: a custom shader
  const plat::gpu::Shader* pixelShader = nullptr;
  bool blendEnable = false;
  u32 blendWord = 0;  // the engine's packed word of target 0
  u8 writeMask = 0;   // target 0: bits 0-3 red, green, blue, alpha
  bool scissorEnable = false;
  plat::gpu::Rect scissor;
  bool depthEnable = false;
};

// The engine's code of a Direct3D blend factor (the codes the 2-D modes use
// come first, so an alpha factor gives 4/5 rather than 2/3).
inline u32 BlendFactorCode(plat::gpu::Blend blend, bool alpha) {
  static constexpr u32 kOrder[11] = {0, 1, 4, 5, 8, 9, 10, 2, 3, 6, 7};
  for (u32 code : kOrder) {
    plat::gpu::Blend b;
    if (orgl::BlendFactorOf(code, alpha, &b) && b == blend) return code;
  }
  return 0xF;
}

inline u32 BlendOpCode(plat::gpu::BlendOp op) {
  for (u32 code = 0; code < orgl::kBlendOpCount; ++code) {
    plat::gpu::BlendOp o;
    if (orgl::BlendOpOf(code, &o) && o == op) return code;
  }
  return 0xF;
}

inline u32 PackBlendWord(const plat::gpu::RenderTargetBlendDesc& d) {
  return BlendOpCode(d.BlendOp) | BlendOpCode(d.BlendOpAlpha) << 4 | BlendFactorCode(d.SrcBlend, false) << 8 |
         BlendFactorCode(d.SrcBlendAlpha, true) << 12 | BlendFactorCode(d.DestBlend, false) << 16 |
         BlendFactorCode(d.DestBlendAlpha, true) << 20;
}

// The 2-D draws among the records (indexed triangle batches of 24-byte
// vertices), each quad's six indices read back to its four corners.
inline std::vector<S_CAPTURED_DRAW> Decode2DDraws(const orgl::CDX11GraphicsDevice* device,
                                                  const std::vector<plat::gpu::DrawRecord>& records) {
  std::vector<S_CAPTURED_DRAW> out;
  for (const plat::gpu::DrawRecord& r : records) {
    if (r.kind != plat::gpu::DrawKind::DrawIndexed || r.vertexRanges.empty()) continue;
    const plat::gpu::PipelineState& s = r.state;
    if (s.vertexBuffers[0].stride != sizeof(orgl::S_2D_VERTEX)) continue;
    S_CAPTURED_DRAW d;
    const plat::gpu::StageState& pixel = s.Of(plat::gpu::Stage::Pixel);
    d.texture = pixel.resources[0].get();
    d.pixelShader = pixel.shader.get();
    for (u32 v = 0; v < 7; ++v) {
      const orgl::CDX11HLPixelShader* shader = device->Get2DPixelShader(v);
      if (shader && shader->GetShader() == d.pixelShader) d.variant = v;
    }
    if (d.variant == ~0u) d.variant = 5;
    if (s.blend) {
      const plat::gpu::RenderTargetBlendDesc& b = s.blend->Description().RenderTarget[0];
      d.blendEnable = b.BlendEnable != 0;
      d.blendWord = PackBlendWord(b);
      d.writeMask = b.RenderTargetWriteMask;
    }
    if (s.rasterizer) d.scissorEnable = s.rasterizer->Description().ScissorEnable != 0;
    d.scissor = s.scissors[0];
    d.depthEnable = s.depthStencilState && s.depthStencilState->Description().DepthEnable != 0;

    const std::vector<u8>& vb = r.vertexRanges[0].bytes;
    const std::vector<u8>& ib = r.indexRange.bytes;
    auto vertex = [&](u32 index, S_2D_CORNER* c, f32* depth) {
      orgl::S_2D_VERTEX v{};
      const u64 at = u64{index - r.minIndex} * sizeof v;
      if (at + sizeof v <= vb.size()) std::memcpy(&v, vb.data() + at, sizeof v);
      *c = S_2D_CORNER{v.x, v.y, v.u, v.v, v.colour};
      if (depth) *depth = v.z;
    };
    for (u64 i = 0; i + 12 <= ib.size(); i += 12) {
      u16 idx[6];
      std::memcpy(idx, ib.data() + i, 12);
      S_CAPTURED_QUAD q;
      // Written top-left, bottom-left, bottom-right, top-right.
      vertex(idx[0], &q.corner[0], &q.depth);
      vertex(idx[1], &q.corner[2], nullptr);
      vertex(idx[2], &q.corner[3], nullptr);
      vertex(idx[5], &q.corner[1], nullptr);
      d.quads.push_back(q);
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Every quad of the draws in order.
inline std::vector<S_CAPTURED_QUAD> AllQuads(const std::vector<S_CAPTURED_DRAW>& draws) {
  std::vector<S_CAPTURED_QUAD> out;
  for (const S_CAPTURED_DRAW& d : draws) out.insert(out.end(), d.quads.begin(), d.quads.end());
  return out;
}

// A device on a back buffer of width x height; BeginCapture opens a frame in
// 2-D mode, EndCapture closes it, presents and decodes what was drawn.
class Capture2DTest : public StreamTest {
 protected:
  explicit Capture2DTest(u32 width = 1920, u32 height = 1080, u32 srgb = 1)
      : m_width(width), m_height(height), m_srgb(srgb) {}

  orgl::S_PRESENTATION_DESC Presentation() override {
    orgl::S_PRESENTATION_DESC present;
    present.width = m_width;
    present.height = m_height;
    present.srgb = m_srgb;
    return present;
  }

  void BeginCapture() {
    plat::test::TakeDrawRecords(device->GetD3DDevice());
    ASSERT_TRUE(device->BeginFrame(0, 0, 1.0f, 0));
    ASSERT_TRUE(device->Begin2D());
  }
  // Closes the frame BeginCapture opened.
  std::vector<S_CAPTURED_DRAW> EndCapture() {
    device->End2D();
    device->EndFrame(0);
    device->Present();
    return Decode2DDraws(device, plat::test::TakeDrawRecords(device->GetD3DDevice()));
  }

  u32 m_width, m_height, m_srgb;
};

}  // namespace talv::testing
