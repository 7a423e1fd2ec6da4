// Building a frame's vertices: 20,000 screen quads (vertex kind 0) and
// 20,000 world quads (W12, vertex kind 40), beside a memcpy of as many
// 32-byte vertices; the ratio is the builders' cost per vertex.
// Drawing a frame: DrawFrame of 2,000 batches alternating two techniques
// through the effect shader, beside recording as many draws with fixed
// state; the ratio is the cost of the technique and state tracking. Only
// the recording side runs: every list is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/effect/effect_draw_context.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/effect/effect_shader.h"
#include "engine/gfx/buffer.h"
#include "engine/shader/shader_accessory.h"
#include "engine/shader/shader_state_manager.h"
#include "bench/headless_device.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

// Times the two halves of effect drawing separately: turning items into vertices, and turning
// batches into device commands. The build runs share one template that feeds prepared items
// through a test frame, and a plain copy of equally many vertices is their baseline. The draw runs
// share a fixture holding a device, a one-shader-pair effect shader and a hand-filled frame, so
// vertex building plays no part in them. Both draw runs reset the command list after each
// iteration, keeping its size constant.
constexpr u32 kQuads = 20000;

// The list holds pointers to the state inside each item, so the vector must not grow while the
// frame is in use. The frame has room for 80,000 vertices and 20,000 batches, which is exactly one
// quad and one batch per item.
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
  // Looks at the last build only. A smaller count means that some items gave no batch of their
  // own, and the time per vertex would be too low.
  if (frame.frame.batchCount != kQuads) state.SkipWithError("items were dropped");
  // Counts vertices, not quads, as BM_CopyVertices does, so the two rates can be divided directly.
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
    // Spreads the quads over 100 positions, so the items are not all identical.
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
    // The zeroed state would describe the other kind of item, so type and vertex kind are both set
    // here.
    w.state.type = orgl::kItemWorldQuad;
    w.state.vertexKind = 40;
    w.colour = 0xFF808080;
    w.width = w.height = 1.0f;
    w.extraFloat = 2.0f;
    w.rect[2] = w.rect[3] = 1.0f;
    // The second and third rows are a rotation about x (0.8² + 0.6² = 1), so the quad is tilted
    // but not scaled. The last row moves it 0 to 99 along x.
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

constexpr u32 kBatches = 2000;

// Everything a draw run needs, built once per benchmark call and outside the timed loop. The base
// class owns the device, so it is constructed before these members and destroyed after them.
struct DrawState : talv::bench::HeadlessDevice {
  DrawState()
      : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)), frame(kBatches * 4, kBatches) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    talv::fixtures::ShaderFileSpec spec;
    spec.formatTag = orgl::FourCC("5300");
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    spec.shaders[0] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {})};
    spec.shaders[1] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vEffectColor"})};
    spec.textureLists = {{0, {}}};
    talv::fixtures::ShaderFilePass pass;
    // Every technique gets this one pass, so all of them use the same vertex and pixel shader.
    // Switching technique therefore costs tracking work without a change of shader code.
    pass.shaders[0] = pass.shaders[1] = 0;
    spec.passCount = orgl::kEffectTechniqueCount;
    spec.passes.assign(spec.passCount, pass);
    const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(spec);
    orgl::CByteArrayInputStream in;
    in.Open(bytes.data(), 0, bytes.size());
    shader = static_cast<orgl::CORGLEffectShader*>(orgl::CreateShader<orgl::CORGLEffectShader>(
        device, orgl::CShaderFile::Load(&in, nullptr, nullptr), 0, nullptr, nullptr, true));
    stream = device->CreateVertexStream(nullptr, kBatches * 4 * sizeof(orgl::S_EFFECT_VERTEX), 0);
    if (!manager || !shader || !stream || !context.Init(device)) std::abort();
    // The one array serves as two tables laid end to end, each kEffectBlendKinds long.
    orgl::InitEffectBlendTables(tables, tables + orgl::kEffectBlendKinds);
    orgl::S_EFFECT_FRAME& f = frame.frame;
    f.vertexStream = stream;
    f.camera.nearZ = 1.0f;
    f.camera.farZ = 100.0f;
    for (u32 i = 0; i < kBatches; ++i) {
      orgl::S_EFFECT_BATCH& b = f.batches[i];
      b = {};
      // Shifts bind tighter than the ors. The field from bit 3 up cycles through 0 to 4: batch 7
      // gives 4 | 2 << 3 | 4 << 20 = 0x400014.
      b.word = 4 | (i % 5) << 3 | 4u << 20;
      b.firstVertex = 4 * i;
      // Odd batches take 3 and even ones 7, so no two neighbours share a technique.
      b.technique = (i & 1) ? 3 : 7;
      // Wraps at 256, so batch 300 gets 44. Neighbours always differ, which adds a state change to
      // each batch.
      b.alphaRef = static_cast<u8>(i);
    }
    f.frontCount = kBatches;
  }
  ~DrawState() {
    // The context lets go of its resources before the stream, shader and manager are released, and
    // the device is still alive for all of them.
    context.Term();
    orgl::ReleaseResourceRef(stream);
    orgl::ReleaseOwnedResource(shader);
    orgl::ReleaseResourceRef(manager);
  }

  orgl::CShaderStateManager* manager = nullptr;
  orgl::CORGLEffectShader* shader = nullptr;
  orgl::CDX11VertexStream* stream = nullptr;
  orgl::CEffectDrawContext context;
  orgl::test::CTestFrame frame;
  u32 tables[2 * orgl::kEffectBlendKinds] = {};
};

void BM_DrawFrameAlternatingTechniques(benchmark::State& state) {
  DrawState s;
  u64 words = 0;
  for (auto _ : state) {
    const u32* from = s.device->GetWritePointer();
    if (!s.context.DrawFrame(&s.frame.frame, s.shader, nullptr, 0, s.tables, nullptr, false, true, 0))
      state.SkipWithError("DrawFrame failed");
    words += u64(s.device->GetWritePointer() - from);
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kBatches);
  // The write pointer steps in 32-bit words, hence four bytes each.
  state.SetBytesProcessed(i64(words * 4));
}
BENCHMARK(BM_DrawFrameAlternatingTechniques);

void BM_DrawsWithFixedState(benchmark::State& state) {
  // Uses the same fixture as the run above, but leaves its shader and batches alone: only the bare
  // draw calls are recorded.
  DrawState s;
  u64 words = 0;
  for (auto _ : state) {
    const u32* from = s.device->GetWritePointer();
    for (u32 i = 0; i < kBatches; ++i) s.device->Draw(4, 4 * i, 4);
    words += u64(s.device->GetWritePointer() - from);
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kBatches);
  state.SetBytesProcessed(i64(words * 4));
}
BENCHMARK(BM_DrawsWithFixedState);

}  // namespace
