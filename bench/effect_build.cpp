// Building a frame's vertices: 20,000 screen quads (vertex kind 0) and
// 20,000 world quads (W12, vertex kind 40), beside a memcpy of as many
// 32-byte vertices; the ratio is the builders' cost per vertex.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_draw_test_support.h"

namespace {

constexpr u32 kQuads = 20000;

template <class T>
void RunBuild(benchmark::State& state, std::vector<T>& items) {
  orgl::test::CTestFrame frame(kQuads * 4, kQuads);
  std::vector<orgl::S_EFFECT_DRAW_ITEM*> list;
  for (T& item : items) list.push_back(&item.state);
  orgl::CEffectDrawContext context;
  for (auto _ : state) {
    frame.Build(&context, list);
    benchmark::DoNotOptimize(frame.vertices.data());
  }
  if (frame.frame.batchCount != kQuads) state.SkipWithError("items were dropped");
  state.SetItemsProcessed(state.iterations() * kQuads * 4);
}

void BM_BuildScreenQuads(benchmark::State& state) {
  std::vector<orgl::S_EFFECT_SPRITE_ITEM> items(kQuads);
  for (u32 i = 0; i < kQuads; ++i) {
    orgl::S_EFFECT_SPRITE_ITEM& s = items[i];
    s = {};
    s.colour = 0xFF808080;
    s.width = s.height = 1.0f;
    s.rect[2] = s.rect[3] = 1.0f;
    s.centre[0] = static_cast<f32>(i % 100);
    s.centre[3] = 1.0f;
  }
  RunBuild(state, items);
}
BENCHMARK(BM_BuildScreenQuads);

void BM_BuildWorldQuadsW12(benchmark::State& state) {
  std::vector<orgl::S_EFFECT_WORLD_ITEM> items(kQuads);
  for (u32 i = 0; i < kQuads; ++i) {
    orgl::S_EFFECT_WORLD_ITEM& w = items[i];
    w = {};
    w.state.type = orgl::kItemWorldQuad;
    w.state.vertexKind = 40;
    w.colour = 0xFF808080;
    w.width = w.height = 1.0f;
    w.extraFloat = 2.0f;
    w.rect[2] = w.rect[3] = 1.0f;
    const f32 basis[4][4] = {{1, 0, 0, 0}, {0, 0.8f, 0.6f, 0}, {0, -0.6f, 0.8f, 0}, {f32(i % 100), 0, 0, 1}};
    std::memcpy(w.basis, basis, sizeof basis);
  }
  RunBuild(state, items);
}
BENCHMARK(BM_BuildWorldQuadsW12);

void BM_CopyVertices(benchmark::State& state) {
  std::vector<orgl::S_EFFECT_VERTEX> from(kQuads * 4), to(kQuads * 4);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof from[0]);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetItemsProcessed(state.iterations() * kQuads * 4);
}
BENCHMARK(BM_CopyVertices);

}  // namespace
