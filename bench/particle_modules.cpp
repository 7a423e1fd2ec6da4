// Transform modules and weight fields per particle, beside plain loops of
// the same arithmetic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/effect/effect_element.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/transform_modules.h"
#include "engine/effect/weight_field.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

constexpr u32 kParticles = 1024;
// A multiple of 16, so aligning the first particle aligns them all. The last attribute, a vector
// at 304, ends at 320 and fits.
constexpr u32 kStride = 400;

// The type of v decides how many bytes are written, so a literal's type must match the field: 13
// and 3u each write four bytes.
template <class T>
void PutAt(u8* base, u32 at, const T& v) {
  orgl::StoreField(base + at, v);
}

struct Particles {
  orgl::S_EFFECT_ELEMENT element{};
  // The 16 spare bytes leave room for the shift that At applies to the start.
  std::vector<u8> bytes = std::vector<u8>(kParticles * kStride + 16);
  alignas(16) u8 body[512] = {};
  // Rounds the start up to a 16-byte boundary. An address ending in 8 is moved by 8, and an
  // aligned one by 16 % 16 = 0.
  u8* At(u32 i) { return bytes.data() + (16 - reinterpret_cast<uintptr_t>(bytes.data()) % 16) % 16 + i * kStride; }
  Particles() {
    // Every attribute starts as absent, so only the seven listed below count as present.
    for (i32& a : element.attributeOffsets) a = orgl::kAttributeAbsent;
    const std::pair<u32, i32> attrs[] = {{orgl::kAttrWorldMatrix, 0},          {orgl::kAttrOrientation, 64},
                                         {orgl::kAttrInverseOrientation, 128}, {orgl::kAttrVelocity, 192},
                                         {orgl::kAttrAngularVelocity, 208},    {orgl::kAttrLocalToWorld, 224},
                                         {orgl::kAttrInertia, 304}};
    for (auto [id, at] : attrs) element.attributeOffsets[id] = at;
    for (u32 i = 0; i < kParticles; ++i) {
      u8* p = At(i);
      // Sets the four matrices to identity. The velocity at 192 is not written and keeps the
      // vector's zeros.
      for (u32 m : {0u, 64u, 128u, 224u}) PutAt(p, m, orgl::kIdentityMatrix);
      PutAt(p, 208, S_FLOAT_VECTOR4{0.1f * (i % 7), 0.2f, 0.05f, 0});
      PutAt(p, 304, S_FLOAT_VECTOR4{1, 2, 3, 0});
    }
  }
};

// Binds the transform module written into the particles' body and applies
// it to every particle each iteration.
void RunTransformModule(benchmark::State& state, Particles& ps) {
  auto* m = reinterpret_cast<orgl::S_MODULE_HEAD*>(ps.body);
  orgl::BindTransformModule(m);
  for (auto _ : state) {
    for (u32 i = 0; i < kParticles; ++i) orgl::ApplyTransformModule(m, &ps.element, ps.At(i), 1.0f / 60);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_TransformRigidKind13(benchmark::State& state) {
  Particles ps;
  PutAt(ps.body, 4, 13);
  PutAt(ps.body, 16, 3u);
  // Each offset is counted from its own field. For i = 1 the field is at 24 and its target at 64 +
  // 48 = 112, so 88 is stored.
  for (u32 i = 0; i < 3; ++i) PutAt(ps.body, 20 + 4 * i, static_cast<i32>(64 + 48 * i - (20 + 4 * i)));
  const i32 kinds[] = {0, 1, 2};
  // The three sub-records lie 48 bytes apart, each with its kind at +4 and its vector at +16.
  for (u32 i = 0; i < 3; ++i) {
    PutAt(ps.body, 64 + 48 * i + 4, kinds[i]);
    PutAt(ps.body, 64 + 48 * i + 16, S_FLOAT_VECTOR4{0.1f, 0.2f, 0.3f, 0});
  }
  RunTransformModule(state, ps);
}
BENCHMARK(BM_TransformRigidKind13);

// The rotation part by hand: torque sum, ω += h t, RotateOrientation.
void BM_HandRigidRotation(benchmark::State& state) {
  Particles ps;
  for (auto _ : state) {
    for (u32 i = 0; i < kParticles; ++i) {
      u8* p = ps.At(i);
      S_FLOAT_MATRIX44 r;
      S_FLOAT_VECTOR4 w;
      std::memcpy(&r, p + 64, 64);
      std::memcpy(&w, p + 208, 16);
      // The three sub-records of BM_TransformRigidKind13 each hold (0.1, 0.2, 0.3), which sum to
      // (0.3, 0.6, 0.9). Dividing by 60 applies one time step.
      w.x += 0.3f / 60, w.y += 0.6f / 60, w.z += 0.9f / 60;
      orgl::RotateOrientation(&r, &w, 1.0f / 60);
      // Both results are stored back, so rotation and angular velocity build up from one iteration
      // to the next.
      std::memcpy(p + 64, &r, 64);
      std::memcpy(p + 208, &w, 16);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_HandRigidRotation);

void BM_TransformComposeKind8(benchmark::State& state) {
  Particles ps;
  PutAt(ps.body, 4, 8);
  PutAt(ps.body, 16 + 4, 0);
  RunTransformModule(state, ps);
}
BENCHMARK(BM_TransformComposeKind8);

void BM_HandCompose(benchmark::State& state) {
  Particles ps;
  for (auto _ : state) {
    for (u32 i = 0; i < kParticles; ++i) {
      u8* p = ps.At(i);
      S_FLOAT_MATRIX44 a, b, w;
      std::memcpy(&a, p + 64, 64);
      std::memcpy(&b, p + 224, 64);
      // World is orientation (64) times local-to-world (224), written at 0. The inputs are never
      // overwritten, so every iteration does the same product.
      Mat44Multiply(&w, &a, &b);
      std::memcpy(p, &w, 64);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_HandCompose);

// A product of two linear point falloffs.
void BM_WeightFieldTwoLevels(benchmark::State& state) {
  alignas(16) u8 body[256] = {};
  u8 owner[64] = {};
  PutAt(body, 4, 0);
  PutAt(body, 16, 2u);
  // Offsets relative to their own fields again: 12 leads from 20 to the first child at 32, and 88
  // from 24 to the second at 112.
  PutAt(body, 20, 32 - 20);
  PutAt(body, 24, 112 - 24);
  for (u32 at : {32u, 112u}) {
    PutAt(body, at + 4, 4);
    // The two centres are at x = 1 and x = -1, the same points that BM_HandWeight measures its
    // distances from.
    PutAt(body, at + 32, S_FLOAT_VECTOR4{at == 32 ? 1.0f : -1.0f, 0, 0, 0});
    PutAt(body, at + 64 + 4, 1);
    // Full weight up to a distance of 0.5, then a linear fall over the next 4, as in
    // BM_HandWeight's lambda.
    PutAt(body, at + 64 + 16, 0.5f);
    PutAt(body, at + 64 + 20, 4.0f);
  }
  if (!orgl::CheckWeightField(body, sizeof body, 0, sizeof owner)) state.SkipWithError("field refused");
  orgl::BindWeightField(body, owner);
  for (auto _ : state) {
    f32 sum = 0;
    for (u32 i = 0; i < kParticles; ++i) {
      const S_FLOAT_VECTOR4 p = {0.01f * i, 0.5f, 0.0f, 1};
      sum += orgl::EvaluateWeightField(body, &p);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_WeightFieldTwoLevels);

void BM_HandWeight(benchmark::State& state) {
  // Gives 1 below 0.5 and 0 from 4.5 on. In between, d = 2.5 gives 1 - 2 / 4 = 0.5.
  auto linear = [](f32 d) { return 0.5f > d ? 1.0f : (4.0f > d - 0.5f ? 1.0f - (d - 0.5f) / 4.0f : 0.0f); };
  for (auto _ : state) {
    f32 sum = 0;
    for (u32 i = 0; i < kParticles; ++i) {
      const f32 x = 0.01f * i, y = 0.5f;
      const f32 a = linear(std::sqrt((x - 1) * (x - 1) + y * y));
      // A zero first factor skips the second square root. With y = 0.5 this happens from about x =
      // 5.48, so for nearly half of the particles.
      sum += a == 0.0f ? 0.0f : a * linear(std::sqrt((x + 1) * (x + 1) + y * y));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_HandWeight);

}  // namespace
