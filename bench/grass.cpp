// Grass instancing: instances generated for one 8 x 8-cell block beside a
// plain loop writing the same 48-byte records, and the per-frame culling
// and block management of a 64 x 64-block field under a moving camera.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/headless_device.h"
#include "engine/core/system.h"
#include "engine/environment/grass_instancing.h"
#include "engine/gfx/tex_context.h"

namespace {

namespace grass = orgl::grass;

talv::bench::HeadlessDevice& Device() {
  static talv::bench::HeadlessDevice device(256u << 20);
  return device;
}

// A field of one card model whose cells all hold one palette entry.
grass::CInstScene* Field(f32 size, u32 cells, u32 mode, f32 density) {
  orgl::CDX11GraphicsDevice* device = Device().device;
  grass::S_INST_SCENE_DESC d = grass::StageGrassDescription(size, size, 0, 0, cells, cells, 20000.0f, 3);
  d.buildMode = mode;
  d.budget = 64u << 20;
  d.edgeFadeWidth = 0.25f;
  grass::CInstScene* scene = grass::CInstScene::Create(nullptr, device, d, grass::kStageIndexCountHint, 1024);
  if (!scene) return nullptr;
  orgl::S_TEXTURE_STAGE_LIST list{};
  list.spMap = -1;
  static orgl::CDX11TexContext* const texture = device->CreateTexContext(1);
  const u8 model = scene->AddCardModel(device, 2, 2, 0, list, 0, nullptr, texture);
  const grass::S_INST_PALETTE_ENTRY entry = grass::S_INST_PALETTE_ENTRY::Card(model, density, 1, 1, 10, 20, 0.5f, 0.5f);
  const u8 palette = scene->AddPalette(&entry, 1);
  std::vector<u8> map(cells * cells, palette);
  (void)scene->SetPaletteMap(map.data(), u32(map.size()));
  if (!scene->Build(device)) {
    orgl::ReleaseResourceRef(scene);
    return nullptr;
  }
  return scene;
}

void BM_GenerateBlock(benchmark::State& state) {
  // 1000 x 1000 units of 8 x 8 cells: one block; 64 x 15 instances.
  grass::CInstScene* scene = Field(1000.0f, 8, grass::eBUILD_MEMORY, 10.0f);
  grass::CInstBlock* block = scene ? grass::CInstBlock::Create(orgl::g_pSystem->GetAllocator(), *scene, 0, 0) : nullptr;
  if (!block) {
    state.SkipWithError("no block");
    return;
  }
  block->m_container = scene->GetContainer();
  u64 instances = 0;
  for (auto _ : state) {
    if (!scene->Generate(block)) state.SkipWithError("generation failed");
    instances += block->m_counts[0];
    state.PauseTiming();
    block->ReleaseStreams();
    scene->GetContainer()->Housekeep();
    scene->GetContainer()->Housekeep();
    state.ResumeTiming();
  }
  state.counters["instances/ms"] = benchmark::Counter(f64(instances) / 1000.0, benchmark::Counter::kIsRate);
  block->Destroy();
  orgl::ReleaseResourceRef(scene);
}
BENCHMARK(BM_GenerateBlock)->Unit(benchmark::kMicrosecond);

// The same number of 48-byte records from a plain generator loop.
void BM_PlainRecordLoop(benchmark::State& state) {
  constexpr u32 kRecords = 64 * 15;
  std::vector<f32> out(kRecords * 12);
  u32 x = 12345;
  const auto next = [&] {
    x = x * 69069u + 1u;
    return f32(x >> 16) / 65535.0f;
  };
  for (auto _ : state) {
    for (u32 i = 0; i < kRecords; ++i) {
      f32* r = &out[i * 12];
      r[0] = next() * 125.0f;
      r[1] = 0.0f;
      r[2] = next() * 125.0f;
      r[3] = 20000.0f;
      r[4] = r[5] = 0.5f;
      r[6] = 5.0f * (1.0f + next() * 0.5f);
      r[7] = 20.0f * (1.0f + next() * 0.5f);
      r[8] = 1.0f;
      r[9] = r[10] = r[11] = next() * 0.0f;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["instances/ms"] =
      benchmark::Counter(f64(kRecords) * f64(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainRecordLoop)->Unit(benchmark::kMicrosecond);

// Culling and block management of 64 x 64 blocks, the camera sweeping along x.
void BM_CullField(benchmark::State& state) {
  grass::CInstScene* scene = Field(64000.0f, 128, grass::eBUILD_PRECOMPUTE, 0.0f);
  if (!scene) {
    state.SkipWithError("no scene");
    return;
  }
  f32 x = 0.0f;
  for (auto _ : state) {
    orgl::CCamera camera;
    camera.SetupAndUpdate({x, 300, 32000, 1}, {x + 1000, 0, 32500, 1}, {0, 1, 0, 0}, 0.0f, 1.0f, 1.0f, 20000.0f,
                          1.78f, 0.0f);
    scene->SetCamera(camera);
    scene->Update(nullptr);
    x = x > 64000.0f ? 0.0f : x + 100.0f;
    benchmark::DoNotOptimize(scene->GetLiveCount());
  }
  orgl::ReleaseResourceRef(scene);
}
BENCHMARK(BM_CullField)->Unit(benchmark::kMicrosecond);

}  // namespace
