// The Vulkan executor on this machine's first Vulkan device (lavapipe in CI):
// a 1920x1080 frame of 4,608 textured triangles drawn into a swap chain's
// back buffer and presented (the present submits the frame and waits for
// it; headless, no window shows it), the cost of one small draw
// whose pipeline is cached, the translation of a shader, and the first
// draw of a start with an empty and with a filled disk cache.
//
// Lavapipe takes its thread count from LP_NUM_THREADS when the device is
// made, and a process makes one: run once per count, e.g.
//   LP_NUM_THREADS=2 bench_vulkan_executor; LP_NUM_THREADS=8 bench_vulkan_executor
// (the frame's label names the count it ran with).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/dxgi.h"
#include "platform/gpu/shader_translator.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/fixtures/shader_programs.h"
#include "tools/testing/temp_dir.h"

namespace {

namespace gpu = plat::gpu;
using plat::UINT;

struct Scene {
  talv::fixtures::TestDevice dev;
  gpu::Ref<gpu::Texture2D> target, texture;
  gpu::Ref<gpu::RenderTargetView> rtv;
  gpu::Ref<gpu::ShaderResourceView> srv;
  gpu::Ref<gpu::Buffer> vertices, matrix, tint;
  gpu::Ref<gpu::VertexShader> vs;
  gpu::Ref<gpu::PixelShader> ps;
  gpu::Ref<gpu::InputLayout> layout;
  gpu::Ref<plat::dxgi::SwapChain> chain;
  int window = 0;  // the stand-in window the swap chain presents to
  UINT vertexCount = 0;

  // False when the machine has no Vulkan executor. With a cache folder the
  // device has an executor of its own that keeps its caches there. With
  // `presented` the target is a swap chain's back buffer.
  bool Make(UINT width, UINT height, UINT grid, std::string* why, const std::string* cacheFolder = nullptr,
            bool presented = false) {
    if (cacheFolder ? !plat::test::UseOwnVulkanExecutor(dev.device, *cacheFolder, why)
                    : !plat::test::UseVulkanExecutor(dev.device, /*validation=*/false, why))
      return false;
    gpu::Device* d = dev.device;
    gpu::Texture2DDesc td = talv::fixtures::TextureDesc(width, height, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_RENDER_TARGET);
    if (presented) {
      gpu::Ref<plat::dxgi::Factory> factory;
      plat::dxgi::SwapChainDesc sd;
      sd.BufferDesc.Width = width;
      sd.BufferDesc.Height = height;
      sd.BufferDesc.Format = gpu::Format::R8G8B8A8_UNORM;
      sd.BufferUsage = plat::dxgi::USAGE_RENDER_TARGET_OUTPUT;
      sd.OutputWindow = reinterpret_cast<plat::HWND>(&window);
      if (plat::dxgi::CreateFactory(factory.Put()) != plat::S_OK ||
          factory->CreateSwapChain(d, &sd, chain.Put()) != plat::S_OK ||
          chain->GetBuffer(0, target.Put()) != plat::S_OK) {
        *why = "could not make the swap chain";
        return false;
      }
    } else {
      d->CreateTexture2D(&td, nullptr, target.Put());
    }
    d->CreateRenderTargetView(target.get(), nullptr, rtv.Put());
    std::vector<u32> texels(256 * 256);
    for (u32 i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    td = talv::fixtures::TextureDesc(256, 256, gpu::Format::R8G8B8A8_UNORM, gpu::BIND_SHADER_RESOURCE);
    gpu::SubresourceData init{texels.data(), 256 * 4, 0};
    d->CreateTexture2D(&td, &init, texture.Put());
    d->CreateShaderResourceView(texture.get(), nullptr, srv.Put());
    // A grid of quads, two triangles each: position, colour, texture coordinate.
    std::vector<f32> v;
    auto vertex = [&](f32 x, f32 y) {
      v.insert(v.end(), {x * 2 - 1, y * 2 - 1, 0, 1, x, y, 1 - x, 1, x, y});
    };
    for (UINT j = 0; j < grid; ++j)
      for (UINT i = 0; i < grid; ++i) {
        f32 x0 = f32(i) / grid, x1 = f32(i + 1) / grid, y0 = f32(j) / grid, y1 = f32(j + 1) / grid;
        vertex(x0, y0), vertex(x0, y1), vertex(x1, y1);
        vertex(x0, y0), vertex(x1, y1), vertex(x1, y0);
      }
    vertexCount = static_cast<UINT>(v.size() / 10);
    vertices = dev.MakeBuffer(static_cast<UINT>(v.size() * 4), gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0, v.data());
    const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const f32 white[4] = {1, 1, 1, 1};
    matrix = dev.MakeBuffer(sizeof(identity), gpu::Usage::Default, gpu::BIND_CONSTANT_BUFFER, 0, identity);
    tint = dev.MakeBuffer(sizeof(white), gpu::Usage::Default, gpu::BIND_CONSTANT_BUFFER, 0, white);
    const std::vector<u8> vsBytes = talv::fixtures::TexturedTriangleVertexShader();
    const std::vector<u8> psBytes = talv::fixtures::TexturedTrianglePixelShader();
    d->CreateVertexShader(vsBytes.data(), vsBytes.size(), vs.Put());
    d->CreatePixelShader(psBytes.data(), psBytes.size(), ps.Put());
    const gpu::InputElementDesc elements[] = {
        {"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0},
        {"COLOR", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 16},
        {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 32},
    };
    d->CreateInputLayout(elements, 3, vsBytes.data(), vsBytes.size(), layout.Put());

    gpu::DeviceContext* c = dev.context;
    gpu::RenderTargetView* rt = rtv.get();
    c->OMSetRenderTargets(1, &rt, nullptr);
    gpu::Viewport vp{0, 0, f32(width), f32(height), 0, 1};
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(layout.get());
    c->IASetPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
    gpu::Buffer* vb = vertices.get();
    UINT stride = 40, offset = 0;
    c->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    c->VSSetShader(vs.get());
    gpu::Buffer* cb = matrix.get();
    c->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &cb);
    c->PSSetShader(ps.get());
    cb = tint.get();
    c->SetConstantBuffers(gpu::Stage::Pixel, 0, 1, &cb);
    gpu::ShaderResourceView* view = srv.get();
    c->SetShaderResources(gpu::Stage::Pixel, 0, 1, &view);
    plat::test::SetDrawRecording(dev.device, false, false);
    return true;
  }
};

// One frame: clear, 4,608 textured triangles covering 1920x1080, present.
void BM_TexturedFrame1080p(benchmark::State& state) {
  Scene scene;
  std::string why;
  if (!scene.Make(1920, 1080, 48, &why, nullptr, /*presented=*/true)) return state.SkipWithError(why.c_str());
  const f32 clear[4] = {0, 0, 0, 1};
  for (auto _ : state) {
    scene.dev.context->ClearRenderTargetView(scene.rtv.get(), clear);
    scene.dev.context->Draw(scene.vertexCount, 0);
    if (scene.chain->Present(0, 0) != plat::S_OK) return state.SkipWithError("the present failed");
  }
  // Every frame reached the swap chain.
  const std::vector<plat::dxgi::PresentRecord> log = plat::test::TakePresentLog(scene.chain.get());
  state.counters["presents_per_frame"] =
      static_cast<double>(log.empty() ? 0 : log.back().frame) / static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(std::string("LP_NUM_THREADS=") + (threads ? threads : "default"));
}
BENCHMARK(BM_TexturedFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// A draw of two triangles into 64x64 whose pipeline, shaders and resources
// are all cached: the executor's cost per draw.
void BM_CachedSmallDraw(benchmark::State& state) {
  Scene scene;
  std::string why;
  if (!scene.Make(64, 64, 1, &why)) return state.SkipWithError(why.c_str());
  for (auto _ : state) scene.dev.context->Draw(scene.vertexCount, 0);
}
BENCHMARK(BM_CachedSmallDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The first draw of a start: translations and pipeline creation, from an
// empty cache folder (arg 0) or one a previous start filled (arg 1).
void BM_FirstDrawOfAStart(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  talv::testing::TempDir folder;
  std::string why;
  if (cached) {
    Scene first;
    if (!first.Make(64, 64, 1, &why, &folder.path())) return state.SkipWithError(why.c_str());
    first.dev.context->Draw(first.vertexCount, 0);
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      talv::testing::TempDir empty;
      auto scene = std::make_unique<Scene>();
      if (!scene->Make(64, 64, 1, &why, cached ? &folder.path() : &empty.path())) return state.SkipWithError(why.c_str());
      state.ResumeTiming();
      scene->dev.context->Draw(scene->vertexCount, 0);
      state.PauseTiming();
      state.counters["translations"] = static_cast<double>(plat::test::VulkanTranslationCount(scene->dev.device));
      scene.reset();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstDrawOfAStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TranslatePixelShader(benchmark::State& state) {
  std::string why;
  auto translator = gpu::LoadVkd3dShaderTranslator(&why);
  if (!translator) return state.SkipWithError(why.c_str());
  const std::vector<u8> bytes = talv::fixtures::TexturedTrianglePixelShader();
  gpu::TranslatedShader out;
  for (auto _ : state) {
    std::string error;
    if (!translator->Translate({bytes, gpu::Stage::Pixel}, &out, &error)) return state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.spirv.data());
  }
}
BENCHMARK(BM_TranslatePixelShader)->Unit(benchmark::kMicrosecond);

}  // namespace
