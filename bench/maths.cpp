// ns per operation of the hot maths: 4×4 product and inverse, sine and cosine
// (polynomial against the C library), slerp and gradient noise.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/maths.h"
#include "engine/core/noise.h"

namespace {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;

// The determinant is 117, so BM_MatrixInverse works on a matrix that really has an inverse.
const S_FLOAT_MATRIX44 kA{{{2, 1, 0, 1}, {0, 3, 1, 0}, {1, 0, 4, 2}, {1, 2, 0, 5}}};
const S_FLOAT_MATRIX44 kB{{{0.5f, 0, 0.2f, 0}, {0.1f, 1, 0, 0}, {0, 0.3f, 1, 0}, {4, 5, 6, 1}}};

void BM_Mat44Multiply(benchmark::State& state) {
  S_FLOAT_MATRIX44 a = kA, out;
  for (auto _ : state) {
    // Letting the address escape makes the compiler assume that a may have changed, so it can't
    // compute the product once and move it out of the loop.
    benchmark::DoNotOptimize(&a);
    Mat44Multiply(&out, &a, &kB);
    benchmark::DoNotOptimize(&out);
  }
}
BENCHMARK(BM_Mat44Multiply);

void BM_MatrixInverse(benchmark::State& state) {
  S_FLOAT_MATRIX44 a = kA, out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a);
    MatrixInverse(&out, nullptr, &a);
    benchmark::DoNotOptimize(&out);
  }
}
BENCHMARK(BM_MatrixInverse);

// Angles spread over ±2π so that every reduction branch runs.
template <typename F>
void RunSinCos(benchmark::State& state, F sinCos) {
  f32 angle = -6.2f;
  for (auto _ : state) {
    f32 s, c;
    sinCos(angle, &s, &c);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(c);
    angle += 0.37f;
    // Steps of 0.37 pass 6.2 for the first time at about 6.38, which wraps to about -6.02, so
    // later laps test different angles from the first.
    if (angle > 6.2f) angle -= 12.4f;
  }
}

void BM_SinCosFast(benchmark::State& state) { RunSinCos(state, SinCos); }
BENCHMARK(BM_SinCosFast);

void BM_SinCosPrecise(benchmark::State& state) { RunSinCos(state, SinCosPrecise); }
BENCHMARK(BM_SinCosPrecise);

void BM_SinCosLibm(benchmark::State& state) {
  RunSinCos(state, [](f32 x, f32* s, f32* c) { ::sincosf(x, s, c); });
}
BENCHMARK(BM_SinCosLibm);

void BM_QuatSlerp(benchmark::State& state) {
  // Both are unit quaternions (four times 0.25 is 1) with a dot product of 0.5.
  const S_FLOAT_QUATERNION a{0, 0, 0, 1}, b{0.5f, 0.5f, 0.5f, 0.5f};
  S_FLOAT_QUATERNION out;
  f32 t = 0;
  for (auto _ : state) {
    QuatSlerp(&out, &a, &b, t);
    benchmark::DoNotOptimize(&out);
    // The test looks at the old t, so each lap ends with one call at about 1.001 before t returns
    // to 0.
    t = t > 1 ? 0 : t + 0.013f;
  }
}
BENCHMARK(BM_QuatSlerp);

void BM_Noise3(benchmark::State& state) {
  u8 permutation[256];
  InitNoisePermutation(permutation);
  f32 x = 0.1f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Noise3(permutation, x, x * 0.7f, x * 1.3f));
    x += 0.173f;
    // Keeps the coordinates bounded: y stays near 210 and z near 390 at most.
    if (x > 300) x = 0.1f;
  }
}
BENCHMARK(BM_Noise3);

}  // namespace
