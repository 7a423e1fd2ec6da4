// The quad element's particle walk (two parameter modules and a motion
// module dispatched per particle) beside a plain struct-of-arrays loop doing
// the same age arithmetic, and the screen-quad view test beside a plain clip
// test loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/effect_test_support.h"
#include "tools/fixtures/effect_files.h"

namespace {

constexpr u32 kParticles = 50000;

struct QuadBody {
  QuadBody() {
    talv::fixtures::XfElement el;
    el.particleCount = kParticles;
    el.flags2 = orgl::kEndAtLife;
    el.firstList = {0, 1};
    el.motionKind = 0;
    body = talv::fixtures::WriteEffectBody({el});
    element = reinterpret_cast<orgl::S_EFFECT_ELEMENT*>(body.bytes.data());
    orgl::ResetElement(element);
    if (!orgl::CreateResources(element, heap.Get())) return;
    for (u32 i = 0; i < kParticles; ++i) {
      orgl::S_EFFECT_PARTICLE* p = orgl::EmitParticle(element, 0.0f);
      if (!p) break;
      *reinterpret_cast<f32*>(reinterpret_cast<u8*>(p) + 104) = 1e30f;  // life
      p->flags |= orgl::kParticleDrawn;
      p->width = p->height = 0.01f;
      const f32 c[4] = {static_cast<f32>(i % 200) * 0.01f - 1.0f, static_cast<f32>(i / 200) * 0.008f - 1.0f, 0.5f, 1.0f};
      std::memcpy(p->body[0], c, sizeof c);
    }
  }
  ~QuadBody() { orgl::ReleaseResources(element, heap.Get()); }
  orgl::test::CTestHeap heap{u64{32} << 20};
  talv::fixtures::XfBody body;
  orgl::S_EFFECT_ELEMENT* element = nullptr;
};

class CountingRegister final : public orgl::IEffectEngine {
 public:
  void RegisterDrawItem(void*) override { ++count; }
  void RegisterSortedDrawItem(void*, f32) override { ++count; }
  u64 count = 0;
};

void BM_UpdateParticlesQuad(benchmark::State& state) {
  QuadBody quad;
  for (auto _ : state) orgl::UpdateParticles(quad.element, 1e-6f, false);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_UpdateParticlesQuad);

void BM_PlainAgeLoop(benchmark::State& state) {
  std::vector<f32> age(kParticles, 0.0f), life(kParticles, 1e30f);
  std::vector<u8> alive(kParticles, 1);
  for (auto _ : state) {
    for (u32 i = 0; i < kParticles; ++i) {
      age[i] += 1e-6f;
      if (age[i] * 1.0000119f >= life[i]) alive[i] = 0;
    }
    benchmark::DoNotOptimize(age.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainAgeLoop);

void BM_RegisterDrawQuad(benchmark::State& state) {
  QuadBody quad;
  orgl::CEffectCamera camera;
  camera.effectProjection = orgl::kIdentityMatrix;
  camera.effectViewProjection = orgl::kIdentityMatrix;
  CountingRegister reg;
  for (auto _ : state) orgl::RegisterDraw(quad.element, &reg, &camera);
  benchmark::DoNotOptimize(reg.count);
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_RegisterDrawQuad);

void BM_PlainClipLoop(benchmark::State& state) {
  std::vector<orgl::S_FLOAT_VECTOR4> centres(kParticles);
  for (u32 i = 0; i < kParticles; ++i)
    centres[i] = {static_cast<f32>(i % 200) * 0.01f - 1.0f, static_cast<f32>(i / 200) * 0.008f - 1.0f, 0.5f, 1.0f};
  const orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  u64 inside = 0;
  for (auto _ : state) {
    for (const orgl::S_FLOAT_VECTOR4& v : centres) {
      orgl::S_FLOAT_VECTOR4 c;
      Vec4Transform(&c, &m, &v);
      const f32 w = std::fabs(c.w), ex = 0.005f, ey = 0.005f;
      inside += (-w < c.z && c.z < w && c.x + ex > -w && c.x - ex < w && c.y + ey > -w && c.y - ey < w);
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainClipLoop);

}  // namespace
