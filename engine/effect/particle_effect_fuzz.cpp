// Particle effect records from file bytes: the bytes after the kind word
// either fail to load (nothing allocated) or load a body that survives a
// reset, three updates, a fade-out, commands, a clone and destruction.
#include <cstring>
#include <vector>

#include "engine/core/stream.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_emitter.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/effect_body.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

// Spawns stop at the sink: the element code has its own fuzz target. Like
// the element's particle memory, the sink fills up: a count curve may ask
// for billions, and the real sink refuses once its memory is full.
constexpr unsigned kSinkCapacity = 1u << 14;
unsigned g_sunk = 0;
bool CountOnly(orgl::S_EFFECT_ELEMENT*, const orgl::S_EMISSION*) { return g_sunk < kSinkCapacity && ++g_sunk; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  CMemoryAllocator& heap = talv::FuzzHeap();
  const u64 before = heap.GetUsedSize();
  S_PARTICLE_NODE* memory = CreateParticleMemory(&heap, 128 * 1024);
  if (!memory) __builtin_trap();
  const u64 withMemory = heap.GetUsedSize();
  g_sunk = 0;
  SetEmissionSink(CountOnly);
  CByteArrayInputStream stream;
  if (!stream.Open(size ? data : reinterpret_cast<const u8*>(""), 0, size)) __builtin_trap();
  CParticleEffect* fx = CParticleEffect::Load(&stream, &heap, nullptr, memory);
  if (fx) {
    fx->Reset();
    for (int i = 0; i < 3; ++i) fx->Advance(1.0f / 30.0f);
    fx->BeginFadeOut();
    fx->Advance(0.5f);
    (void)fx->IsBusy();
    (void)fx->IsDrawBusy();
    const u64 on = 1;
    fx->SetParameter(0 | 0x91u << 8 | 255u << 24, &on);
    const f32 two = 2.0f;
    u64 count = 0;
    std::memcpy(&count, &two, 4);
    fx->SetParameter(4 | 0x91u << 8 | 255u << 24, &count);
    fx->EmitCount(3.0f);
    // Free generators: reset and a spawn at a point; controllers: a
    // parameter and a fresh preparation.
    fx->SetParameter(1 | 0x92u << 8 | 255u << 24, &on);
    const S_FLOAT_VECTOR4 at{1, 2, 3, 1};
    const S_SPAWN_REQUEST request{2, 1, &at, nullptr};
    const u64 requestWord = reinterpret_cast<u64>(&request);
    fx->SetParameter(5 | 0x80u << 8 | 1u << 15, &requestWord);
    S_EFFECT_PARAM p = MakeFloatParam(5, 0.5f);
    const u64 paramWord = reinterpret_cast<u64>(&p);
    fx->SetParameter(6 | 0x94u << 8 | 255u << 24, &paramWord);
    fx->SetParameter(1 | 0x94u << 8 | 0u << 24, &on);
    fx->OnStepsCommitted();
    fx->OnStepsTaken();
    (void)fx->GPUParticlePassA(nullptr, 1, 0, 0);
    (void)fx->GPUParticlePassB(nullptr, 1, 0, 0);
    (void)fx->GpuFrameHandshake(0, 0);
    CEffect* copy = fx->Clone(nullptr, &heap, memory);
    if (copy) {
      copy->Advance(0.1f);
      copy->Destroy();
    }
    fx->Destroy();
  }
  SetEmissionSink(nullptr);
  if (heap.GetUsedSize() != withMemory) __builtin_trap();
  DestroyParticleMemory(memory);
  if (heap.GetUsedSize() != before) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<std::uint8_t>> out;
  auto add = [&](const PfBody& b) {
    const std::vector<u8> record = ParticleEffectRecord(WriteParticleEffectBody(b).bytes);
    out.emplace_back(record.begin() + 4, record.end());
  };
  PfBody empty;
  empty.fadeMode = 1;
  empty.fadeDuration = 0.25f;
  add(empty);
  PfBody b;
  b.elements.push_back(XfElement{});
  PfEmitter e;
  e.rate = 20.0f;
  e.flags |= orgl::kEmitterSpread | orgl::kEmitterFaded;
  PfGenerator g;
  g.element = 0;
  g.flags = 1 | orgl::kEmitInheritVelocity;
  g.countCode = AssembleCurveWords("S30 S1 #8 #2 0.0 1.0 1.0 3.0");
  e.generators.push_back(g);
  e.shape.kind = 1;
  e.shape.size = 96;
  b.emitters.push_back(e);
  b.emitters.push_back(e);
  b.fadeMode = 2;
  b.fadeDuration = 1.0f;
  b.prewarmCount = 2;
  b.prewarmStep = 0.1f;
  add(b);
  // Counts no memory holds: emission stops when the sink is full.
  PfBody flood = b;
  for (PfEmitter& fe : flood.emitters) {
    fe.rate = 3000.0f;
    fe.generators[0].countCode.clear();
    fe.generators[0].count = 1.0e9f;
  }
  add(flood);
  // Free generators (one into the element, one without) and controllers.
  PfBody f;
  f.elements.push_back(XfElement{});
  PfGenerator free;
  free.element = 0;
  free.count = 2.0f;
  f.freeGenerators = {free, PfGenerator{}};
  f.controllers = {{1.0f, 2.0f, 3.0f, 4.0f}};
  f.emitters.push_back(e);
  add(f);
  // A group whose spawners feed a chain and quads the element table leaves out.
  add(LanternBody());
  // Two such groups whose chains turn towards the eye and along the camera's down.
  add(BeaconBody());
  // A GPU quad and both GPU child kinds fed by one emitter.
  add(GpuSparkBody());
  // One emitter feeding quads whose modules carry envelopes, and a light.
  PfBody curved;
  curved.elements = CurvedSparkElements(4);
  PfEmitter ce;
  ce.rate = 60.0f;
  for (i32 el = 0; el < static_cast<i32>(curved.elements.size()); ++el) {
    PfGenerator cg;
    cg.element = el;
    ce.generators.push_back(cg);
  }
  curved.emitters.push_back(ce);
  add(curved);
  // The streamers: trails, a mesh element and quads fed by one emitter
  // that follows its container.
  add(StreamerBody(20.0f, 4));
  // Drops under regions of every shape, and emitters paced by their
  // prepared shapes' measures.
  add(PennedDropBody());
  // Emitters whose modules run the curve byte code on their records.
  add(CodedEmitterBody());
  // A GPU element fed by an emitter and a free generator.
  PfBody gpu;
  XfElement child;
  child.kind = orgl::kElementGPUChildA;
  child.flags = orgl::kElementOnGPU;
  gpu.elements.push_back(child);
  PfEmitter ge;
  ge.rate = 30.0f;
  PfGenerator gg;
  gg.element = 0;
  ge.generators.push_back(gg);
  gpu.emitters.push_back(ge);
  gpu.freeGenerators = {gg};
  add(gpu);
  return out;
}
