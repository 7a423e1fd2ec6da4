// The curve byte code beside hand-written C++ for the same values: an S30
// key curve of 8 keys and a V11 transform of a literal by a literal; and an
// emitter's Emit of 1,000 particles into a counting generator beside a plain
// loop over the same number of spawns.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/stream.h"
#include "engine/effect/emit_target.h"
#include "engine/effect/effect_test_support.h"
#include "engine/effect/particle_curve.h"
#include "engine/effect/particle_effect.h"
#include "engine/effect/particle_emitter.h"
#include "tools/fixtures/effect_body.h"

namespace {

// Eight key and value pairs, each value the square of its key. HandKeys keeps the same numbers in
// t and v, so a change here must be made there too.
const char* kKeys = "S30 S1 #0 #8 0.0 0.0 1.0 1.0 2.0 4.0 3.0 9.0 4.0 16.0 5.0 25.0 6.0 36.0 7.0 49.0";

void BM_CurveKeys8(benchmark::State& state) {
  const talv::fixtures::CurveProgram p(kKeys);
  alignas(16) f32 x = 0.0f;
  const auto* b = reinterpret_cast<const u8*>(&x);
  // The context points at x itself and spans its four bytes, so the loop only has to change x for
  // the next evaluation to see the new input.
  const orgl::S_CURVE_CONTEXT ctx{b, {b, b + 4}};
  for (auto _ : state) {
    x += 0.37f;
    // Steps of 0.37 reach 7.77 and then 8.14, which wraps to 0. The inputs therefore visit every
    // key interval and also pass the last key at 7.
    if (x > 8.0f) x = 0.0f;
    // A new cursor each time makes every evaluation start at the beginning of the program.
    orgl::S_CURVE_CURSOR c = orgl::MakeCurveCursor({p.Data(), p.End()}, p.Data(), ctx.span);
    benchmark::DoNotOptimize(orgl::EvalCurveScalar(c, ctx));
  }
}
BENCHMARK(BM_CurveKeys8);

// Finds the first key above x and interpolates from the key before it. For x = 2.5 that is i = 3,
// giving 4 + (9 - 4) * 0.5 = 6.5. Inputs below 0 give 0, and inputs from 7 up give 49.
f32 HandKeys(f32 x) {
  static const f32 t[8] = {0, 1, 2, 3, 4, 5, 6, 7}, v[8] = {0, 1, 4, 9, 16, 25, 36, 49};
  if (x < t[0]) return v[0];
  for (int i = 1; i < 8; ++i)
    if (t[i] > x) return v[i - 1] + (v[i] - v[i - 1]) * (x - t[i - 1]) / (t[i] - t[i - 1]);
  return v[7];
}
void BM_HandKeys8(benchmark::State& state) {
  f32 x = 0.0f;
  for (auto _ : state) {
    x += 0.37f;
    if (x > 8.0f) x = 0.0f;
    benchmark::DoNotOptimize(HandKeys(x));
  }
}
BENCHMARK(BM_HandKeys8);

void BM_CurveTransform(benchmark::State& state) {
  const talv::fixtures::CurveProgram p("V11 V1 < 1 2 3 1 > M1 < 1 0 0 0 0 1 0 0 0 0 1 0 10 20 30 1 >");
  orgl::S_FLOAT_VECTOR4 dst;
  for (auto _ : state) {
    orgl::S_CURVE_CURSOR c = orgl::MakeCurveCursor({p.Data(), p.End()}, p.Data(), {});
    // The context is empty because the program's operands are all literals.
    benchmark::DoNotOptimize(orgl::EvalCurveVector(c, {}, &dst));
  }
}
BENCHMARK(BM_CurveTransform);

void BM_HandTransform(benchmark::State& state) {
  const orgl::S_FLOAT_VECTOR4 v{1, 2, 3, 1};
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  // With the identity's other rows this is the matrix literal of BM_CurveTransform, whose last
  // four numbers are 10 20 30 1.
  m.m[3][0] = 10, m.m[3][1] = 20, m.m[3][2] = 30;
  orgl::S_FLOAT_VECTOR4 dst;
  for (auto _ : state) {
    // Passing the address out makes the compiler assume that m may have changed, so it cannot work
    // out the product once and reuse it.
    benchmark::DoNotOptimize(&m);
    Vec4Transform(&dst, &m, &v);
    benchmark::DoNotOptimize(dst);
  }
}
BENCHMARK(BM_HandTransform);

u64 g_count = 0;
// Ignores both arguments, which is why BM_PlainSpawnLoop may call it with null pointers.
bool Count(orgl::S_EFFECT_ELEMENT*, const orgl::S_EMISSION*) {
  ++g_count;
  return true;
}

void BM_Emit1000(benchmark::State& state) {
  orgl::test::CTestHeap heap;
  orgl::S_PARTICLE_NODE* memory = orgl::CreateParticleMemory(heap.Get(), 64 * 1024);
  talv::fixtures::PfBody b;
  b.elements.push_back(talv::fixtures::XfElement{});
  talv::fixtures::PfEmitter e;
  talv::fixtures::PfGenerator g;
  g.element = 0;
  e.generators.push_back(g);
  b.emitters.push_back(e);
  const std::vector<u8> record = talv::fixtures::ParticleEffectRecord(talv::fixtures::WriteParticleEffectBody(b).bytes);
  orgl::CByteArrayInputStream stream;
  // The stream starts after the record's first four bytes, and its length is shortened by the same
  // four.
  if (!stream.Open(record.data() + 4, 0, record.size() - 4)) return;
  orgl::CParticleEffect* fx = orgl::CParticleEffect::Load(&stream, heap.Get(), nullptr, memory);
  if (!fx) {
    state.SkipWithError("body refused");
    return;
  }
  orgl::SetEmissionSink(Count);
  for (auto _ : state) fx->EmitCount(1000.0f);
  // The sink is global to the effect code, so it is cleared before other benchmarks run.
  orgl::SetEmissionSink(nullptr);
  state.SetItemsProcessed(state.iterations() * 1000);
  // The effect was loaded with this particle memory, so it goes first and the memory after it.
  fx->Destroy();
  orgl::DestroyParticleMemory(memory);
}
BENCHMARK(BM_Emit1000);

void BM_PlainSpawnLoop(benchmark::State& state) {
  orgl::S_FLOAT_VECTOR4 p{0, 0, 0, 1};
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      p.x += 1.0f;
      benchmark::DoNotOptimize(Count(nullptr, nullptr));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlainSpawnLoop);

}  // namespace
