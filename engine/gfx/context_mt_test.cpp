// Constant shadows grown by shader creation on one thread while another
// thread executes operations on the context.
#include <atomic>
#include <cstring>
#include <thread>

#include "engine/gfx/context_test_support.h"

namespace {

using namespace orgl;

// One thread executes draws with ever-changing constants while the main thread registers larger
// and larger constant buffer sizes on the device, so the context's shadow grows while it is in
// use. The executor takes a CExecutionScope for each step and lets go of it in between; the
// registering loop takes none. After the join the shadow must have the last registered size and
// still hold the last value written.
class ContextThreadsTest : public talv::testing::ContextTest {};

TEST_F(ContextThreadsTest, ShadowsGrowOutsideTheExecutionScope) {
  const u32 location = vs->FindConstantLocation("v");
  std::atomic<bool> done{false};
  std::atomic<u32> draws{0};
  std::thread executor([&] {
    {
      CDX11GraphicsContext::CExecutionScope scope(ctx);
      ctx->BeginFrame(0, 0, 1.0f, 0);
      ctx->SetVertexShader(vs);
      ctx->SetPixelShader(ps);
      ctx->SetVertexDeclaration(declaration);
    }
    // The value test forces at least 100 draws even when the registrations finish first, which the
    // count checked after the join relies on.
    for (f32 value = 0; !done || value < 100; ++value) {
      CDX11GraphicsContext::CExecutionScope scope(ctx);
      const f32 v[4] = {value, value, value, value};
      ctx->SetShaderConstants(kStageVertex, location, v, 16);
      ctx->Draw(3, 0, 3);
      ctx->EnableGpuMarkers(true);
      ++draws;
    }
    CDX11GraphicsContext::CExecutionScope scope(ctx);
    const f32 last[4] = {7, 7, 7, 7};
    ctx->SetShaderConstants(kStageVertex, location, last, 16);
    ctx->EndFrame(0);
  });
  u32 size = device->GetConstantBufferSize(kStageVertex, 0);
  for (u32 i = 0; i < 40; ++i) {
    size += 1024;
    EXPECT_TRUE(device->RegisterConstantBufferSize(kStageVertex, 0, size));
  }
  done = true;
  executor.join();
  EXPECT_GE(draws.load(), 100u);
  EXPECT_EQ(ctx->GetConstantShadowSize(kStageVertex, 0), size);
  f32 kept[4];
  std::memcpy(kept, ctx->GetConstantShadow(kStageVertex, 0), 16);
  EXPECT_EQ(kept[3], 7.0f);
  Draws();
}

}  // namespace
