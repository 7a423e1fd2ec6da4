/*
 * Builds the state that context tests start from and takes it down again. SetUp makes the built-in
 * resources and the frame surfaces before the context, and ReleaseObjects drops the context before
 * them. Objects made through Keep or Make are owned by the `objects` list, while the context, the
 * surfaces and the declaration are dropped by name. A derived fixture changes the context through
 * Settings and frees its extras in ReleaseContextObjects.
 */
#pragma once
// Base of the executing-context tests: the device's built-in 2-D resources,
// a 64 x 32 back buffer with a depth surface, and a context that drives the
// immediate device context (so draws are recorded at once), with small
// shaders and a position-only declaration for 3-D draws.
#include <vector>

#include "engine/gfx/buffer.h"
#include "engine/gfx/context.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "tools/fixtures/shaders.h"

namespace talv::testing {

class ContextTest : public GfxTest {
 protected:
  static constexpr u32 kWidth = 64, kHeight = 32;

  void SetUp() override {
    GfxTest::SetUp();
    ASSERT_TRUE(device->CreateBuiltInResources());
    backBuffer = MakeColourSurface(kWidth, kHeight, &backTexture);
    depth = device->CreateDepthSurface(kWidth, kHeight, 5, 0, 0);
    ASSERT_NE(backBuffer, nullptr);
    ASSERT_NE(depth, nullptr);
    device->SetFrameSurfaces(backBuffer, depth);
    ctx = device->CreateGraphicsContext(Settings());
    ASSERT_NE(ctx, nullptr);
    const orgl::S_VERTEX_ELEMENT position{0, 0, 3, 0, 0, 0};
    declaration = device->CreateVertexDeclaration(&position, 1);
    vs = Vertex(fixtures::MinimalShader(plat::dxbc::ProgramType::Vertex));
    ps = Pixel(fixtures::MinimalShader(plat::dxbc::ProgramType::Pixel));
    ASSERT_TRUE(declaration && vs && ps);
    // The result is thrown away: taking the records here keeps draws made during set-up out of a
    // test's first Draws().
    plat::test::TakeDrawRecords(D3D());
  }

  void ReleaseObjects() override {
    ReleaseContextObjects();
    Drop(ctx);
    for (orgl::CResource*& object : objects) Drop(object);
    Drop(declaration);
    // SetFrameSurfaces took its own references in SetUp, so the device has to let go as well as
    // this fixture before the surfaces can die.
    device->SetFrameSurfaces(nullptr, nullptr);
    Drop(backBuffer);
    Drop(depth);
    backTexture.Reset();
    device->ReleaseBuiltInResources();
  }
  // Fixtures that keep more objects drop them here (before the context).
  virtual void ReleaseContextObjects() {}
  // The flag makes CreateGraphicsContext build the context over a deferred one and then switch it
  // to the immediate one.
  virtual orgl::S_CONTEXT_SETTINGS Settings() {
    orgl::S_CONTEXT_SETTINGS settings;
    settings.immediateExecution = 1;
    return settings;
  }

  plat::gpu::Device* D3D() const { return device->GetD3DDevice(); }
  const plat::gpu::PipelineState& Bound() const { return ctx->GetDeviceContext()->GetBoundState(); }
  std::vector<plat::gpu::DrawRecord> Draws() { return plat::test::TakeDrawRecords(D3D()); }

  template <class T>
  T* Keep(T* object) {
    // Null passes through unlisted, so a caller can still test for a failed creation.
    if (object) objects.push_back(object);
    return object;
  }
  template <class T>
  T* Make(T* (orgl::CDX11GraphicsDevice::*create)(const void*, u32), const plat::dxbc::ShaderInfo& info) {
    const std::vector<u8> code = plat::dxbc::WriteShader(info);
    // A raw pointer of the exact class, as `->*` needs to apply the member pointer whatever type
    // `device` has.
    orgl::CDX11GraphicsDevice* maker = device;
    return Keep((maker->*create)(code.data(), static_cast<u32>(code.size())));
  }
  orgl::CDX11HLVertexShader* Vertex(const plat::dxbc::ShaderInfo& info) {
    return Make(&orgl::CDX11GraphicsDevice::CreateVertexShader, info);
  }
  orgl::CDX11HLPixelShader* Pixel(const plat::dxbc::ShaderInfo& info) {
    return Make(&orgl::CDX11GraphicsDevice::CreatePixelShader, info);
  }
  orgl::CDX11HLGeometryShader* Geometry(const plat::dxbc::ShaderInfo& info) {
    return Make(&orgl::CDX11GraphicsDevice::CreateGeometryShader, info);
  }
  orgl::CDX11HLHullShader* Hull(const plat::dxbc::ShaderInfo& info) {
    return Make(&orgl::CDX11GraphicsDevice::CreateHullShader, info);
  }

  // A colour surface with its own shader-readable texture (format code 1).
  orgl::CDX11Surface* MakeColourSurface(u32 width, u32 height, plat::gpu::Ref<plat::gpu::Texture2D>* texture,
                                        u32 samples = 1) {
    plat::gpu::Texture2DDesc desc =
        fixtures::TextureDesc(width, height, plat::gpu::Format::B8G8R8A8_UNORM,
                              plat::gpu::BIND_RENDER_TARGET | plat::gpu::BIND_SHADER_RESOURCE, 1, 1,
                              plat::gpu::Usage::Default, 0, samples);
    // The caller's Ref owns the texture from here on, separately from the surface, and has to be
    // reset at tear-down.
    if (plat::FAILED(D3D()->CreateTexture2D(&desc, nullptr, texture->Put()))) return nullptr;
    // The fourth argument is a multisample index, not a count: 1 sample gives 0 and 2 samples give
    // 1. Other counts have no mapping here.
    return device->CreateBackBufferSurface(width, height, 1, samples == 2 ? 1 : 0, false, texture->get());
  }

  // A frame with the 3-D shaders and declaration bound.
  void Begin3D() {
    // A failed assertion returns from this helper only, so the calling test goes on with no
    // shaders or declaration set.
    ASSERT_TRUE(ctx->BeginFrame(0, 0, 1.0f, 0));
    ctx->SetVertexShader(vs);
    ctx->SetPixelShader(ps);
    ctx->SetVertexDeclaration(declaration);
  }

  orgl::CDX11GraphicsContext* ctx = nullptr;
  orgl::CDX11Surface* backBuffer = nullptr;
  orgl::CDX11Surface* depth = nullptr;
  plat::gpu::Ref<plat::gpu::Texture2D> backTexture;
  orgl::CDX11VertexDeclaration* declaration = nullptr;
  // Borrowed pointers: the references to vs and ps sit in `objects`, so dropping them by name too
  // would release them twice.
  orgl::CDX11HLVertexShader* vs = nullptr;
  orgl::CDX11HLPixelShader* ps = nullptr;
  std::vector<orgl::CResource*> objects;
};

}  // namespace talv::testing
