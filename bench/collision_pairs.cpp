// Pair queries per second on one thread: ComputePenetration of sphere-sphere,
// box-box, capsule-box and hull-hull (the portal solver), over 1024 random
// pairs of which about half overlap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/mesh.h"
#include "engine/collision/pair_tests.h"
#include "tools/fixtures/collision_blocks.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// Length of the shape vectors and the wrap point in RunPairs; the two must agree or the query
// would index past the end.
constexpr size_t kPairs = 1024;

struct Random {
  // Each benchmark makes its own Random, so its pairs do not depend on which other benchmarks ran
  // before it.
  std::mt19937 engine{42};
  f32 Uniform(f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(engine); }
  // Draws from the cube and keeps only points inside the unit ball, which makes all directions
  // equally likely; scaling every cube point would favour the corners. The lower limit of 0.1
  // avoids dividing by a tiny length. About 52% of draws pass, so roughly two tries are needed.
  S_FLOAT_VECTOR4 Unit() {
    for (;;) {
      S_FLOAT_VECTOR4 d{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), 0};
      const f32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (l > 0.1f && l <= 1.0f) return {d.x / l, d.y / l, d.z / l, 0};
    }
  }
  // Builds a quaternion from a unit axis and half the angle. It has length 1 because sin² + cos² =
  // 1, which relies on Unit returning a normalised axis.
  orgl::S_FLOAT_QUATERNION Rotation() {
    const S_FLOAT_VECTOR4 axis = Unit();
    const f32 half = Uniform(-1.6f, 1.6f);
    const f32 s = std::sin(half);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
  }
  // A second centre at a distance that overlaps about half the time.
  S_FLOAT_VECTOR4 Near() {
    const S_FLOAT_VECTOR4 d = Unit();
    // Uniform in distance, not in volume, so deep overlaps are as common as near misses. Sphere
    // radii of 0.4 to 1 sum to 1.4 on average, so about 1.4 / 2.4 = 58% of sphere pairs overlap.
    const f32 r = Uniform(0.0f, 2.4f);
    return {d.x * r, d.y * r, d.z * r, 0};
  }
};

orgl::SBoxShape RandomBox(Random& r, const S_FLOAT_VECTOR4& centre) {
  orgl::SBoxShape box;
  orgl::BoxInitRotation(&box, centre, r.Rotation(), {r.Uniform(0.4f, 1), r.Uniform(0.4f, 1), r.Uniform(0.4f, 1), 0});
  return box;
}

template <typename Query>
void RunPairs(benchmark::State& state, Query query) {
  // Walks the prepared pairs in a ring, so making the shapes is not timed. The index step is,
  // equally for every query.
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(query(i));
    i = (i + 1) % kPairs;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_SphereSphere(benchmark::State& state) {
  Random r;
  std::vector<orgl::SSphereShape> a, b;
  for (size_t i = 0; i < kPairs; ++i) {
    a.push_back({{0, 0, 0, 0}, r.Uniform(0.4f, 1)});
    b.push_back({r.Near(), r.Uniform(0.4f, 1)});
  }
  RunPairs(state, [&](size_t i) {
    // The points and the normal are written to locals and dropped; only the returned value is kept
    // by RunPairs.
    S_FLOAT_VECTOR4 p, q, n;
    return orgl::ComputePenetrationSphereSphere(&p, &q, a[i], b[i], &n);
  });
}
BENCHMARK(BM_SphereSphere);

void BM_BoxBox(benchmark::State& state) {
  Random r;
  std::vector<orgl::SBoxShape> a, b;
  for (size_t i = 0; i < kPairs; ++i) {
    a.push_back(RandomBox(r, {0, 0, 0, 0}));
    b.push_back(RandomBox(r, r.Near()));
  }
  RunPairs(state, [&](size_t i) {
    S_FLOAT_VECTOR4 p, q, n;
    return orgl::ComputePenetrationBoxBox(&p, &q, a[i], b[i], &n);
  });
}
BENCHMARK(BM_BoxBox);

void BM_CapsuleBox(benchmark::State& state) {
  Random r;
  std::vector<orgl::SBoxShape> a;
  std::vector<orgl::SCapsuleShape> b;
  for (size_t i = 0; i < kPairs; ++i) {
    a.push_back(RandomBox(r, {0, 0, 0, 0}));
    b.push_back({r.Near(), r.Unit(), r.Uniform(0.3f, 1), r.Uniform(0.2f, 0.6f)});
  }
  RunPairs(state, [&](size_t i) {
    S_FLOAT_VECTOR4 p, q, n;
    return orgl::ComputePenetrationBoxCapsule(&p, &q, a[i], b[i], &n);
  });
}
BENCHMARK(BM_CapsuleBox);

// Hulls of 16 random points on a sphere.
struct Hulls {
  explicit Hulls(Random& r) {
    for (int k = 0; k < 8; ++k) {
      talv::fixtures::HullBlock hull;
      for (int i = 0; i < 16; ++i) {
        // Every point lies 0.8 from the centre, so none falls inside the hull of the others. Hulls
        // more than 1.6 apart cannot touch.
        const S_FLOAT_VECTOR4 d = r.Unit();
        hull.vertices.push_back({d.x * 0.8f, d.y * 0.8f, d.z * 0.8f});
      }
      hull.faces = talv::fixtures::ConvexHullFaces(hull.vertices);
      // The unique_ptr keeps each block's vector at a fixed address while blocks grows.
      blocks.push_back(std::make_unique<std::vector<u8>>(talv::fixtures::WriteHullBlock(hull)));
    }
  }
  orgl::SMeshShape Place(Random& r, const S_FLOAT_VECTOR4& position) {
    // Picks one of the eight hulls at random, so a pair may be the same hull twice, though each
    // gets its own rotation.
    const std::vector<u8>& block = *blocks[r.engine() % blocks.size()];
    orgl::SMeshShape m;
    orgl::InitMeshShape(&m, true, block.data(), block.size(), position, 1.0f, false);
    orgl::HullSetRotation(&m, r.Rotation());
    return m;
  }
  std::vector<std::unique_ptr<std::vector<u8>>> blocks;
};

void BM_HullHull(benchmark::State& state) {
  Random r;
  // Declared before the shapes and alive through the timed loop, so the bytes that Place hands to
  // InitMeshShape stay valid. It draws from the same generator, so the placements follow on from
  // the hull points.
  Hulls hulls(r);
  std::vector<orgl::SMeshShape> a, b;
  for (size_t i = 0; i < kPairs; ++i) {
    a.push_back(hulls.Place(r, {0, 0, 0, 0}));
    b.push_back(hulls.Place(r, r.Near()));
  }
  RunPairs(state, [&](size_t i) {
    S_FLOAT_VECTOR4 p, q, n;
    return orgl::ComputePenetrationHullHull(&p, &q, a[i], b[i], &n);
  });
}
BENCHMARK(BM_HullHull);

}  // namespace
