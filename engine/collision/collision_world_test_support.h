#pragma once
// Shared by the collision world's tests: an allocator that fails on demand,
// a world on a private heap, random scenes with their brute-force pair sets,
// and callbacks that record what they receive.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "engine/collision/collision_test_support.h"
#include "engine/collision/collision_world.h"
#include "engine/collision/task_runner_support.h"
#include "tools/testing/failing_allocator.h"

namespace collision_test {

using FailingAllocator = talv::testing::CFailingAllocator;

inline orgl::SCollisionWorldParams SmallWorldParams() {
  orgl::SCollisionWorldParams p;
  p.shapeGrowthStep = 8;
  p.jobFirstCapacity = 4;
  p.jobGrowthStep = 4;
  p.proxyGrowthStep = 8;
  p.primarySlabs = 8;
  p.secondarySlabs = 4;
  p.broadPhaseThreads = 4;
  p.jobThreads = 4;
  // Small scenes still take the parallel forms when asked.
  p.parallelShapesMin = 0;
  p.parallelJobWorkMin = 0;
  // Tests choose their forms; the steps' times may not choose for them.
  p.compareForms = false;
  return p;
}

// A collision system and a world on a private heap; everything must come
// back when the fixture ends.
struct WorldFixture {
  explicit WorldFixture(bool parallel = false, const orgl::SCollisionWorldParams& params = SmallWorldParams(),
                        u64 heapSize = 4u << 20)
      : heap(heapSize), allocator(&heap.heap) {
    system = orgl::CreateCollisionSystem(&allocator, 64);
    EXPECT_NE(system, nullptr);
    system->m_parallelStep = parallel ? 1 : 0;
    world = orgl::CreateCollisionWorld(system, params);
    EXPECT_NE(world, nullptr);
  }
  ~WorldFixture() {
    allocator.budget = -1;
    if (world) orgl::ReleaseResourceRef(world);
    orgl::ReleaseResourceRef(system);
    EXPECT_EQ(heap.heap.GetUsedSize(), 0u);
  }
  // Creates a shape and hands it to the world (which then holds its only
  // reference).
  orgl::CCollisionShape* Add(orgl::CCollisionShape* shape) {
    EXPECT_NE(shape, nullptr);
    EXPECT_TRUE(world->Add(shape));
    orgl::ReleaseResourceRef(shape);
    return shape;
  }
  orgl::CCollisionShape* AddSphere(const S_FLOAT_VECTOR4& c, f32 r) {
    return Add(orgl::CreateSphereShape(system, {c, r}));
  }
  orgl::CCollisionShape* AddBox(const S_FLOAT_VECTOR4& c, const S_FLOAT_VECTOR4& half) {
    return Add(orgl::CreateBoxShape(system, c, kIdentity, half));
  }
  bool StepSequential() { return world->Step(false, false, false, true); }

  Heap heap;
  FailingAllocator allocator;
  orgl::CCollisionSystem* system = nullptr;
  orgl::CCollisionWorld* world = nullptr;
};

inline u32 PairKeyOf(u64 i, u64 j) {
  return static_cast<u32>(std::min(i, j) << 16 | std::max(i, j));
}

// Every key in the buckets; duplicates fail the test.
inline std::set<u32> BucketPairs(const orgl::CCollisionBroadPhase& broadPhase) {
  std::set<u32> keys;
  for (u32 k = 0; k < orgl::kBroadPhaseBuckets; ++k) {
    const orgl::SPairBucket& bucket = broadPhase.Bucket(k);
    for (u64 i = 0; i < bucket.count; ++i) EXPECT_TRUE(keys.insert(bucket.keys[i]).second) << "duplicate pair";
  }
  return keys;
}

inline bool StrictOverlap(const orgl::SBoundingBox& a, const orgl::SBoundingBox& b) {
  return a.max.x > b.min.x && b.max.x > a.min.x && a.max.y > b.min.y && b.max.y > a.min.y && a.max.z > b.min.z &&
         b.max.z > a.min.z;
}

// The pairs a correct broad phase reports: boxes overlapping strictly, at
// least one of them changed since the last step.
inline std::set<u32> BruteForcePairs(orgl::CCollisionWorld* world, const std::set<orgl::CCollisionShape*>& moved) {
  std::set<u32> keys;
  const u64 n = world->ShapeCount();
  std::vector<orgl::SBoundingBox> bounds(n);
  for (u64 i = 0; i < n; ++i) world->Shape(i)->GetBounds(&bounds[i]);
  for (u64 i = 0; i < n; ++i)
    for (u64 j = i + 1; j < n; ++j)
      if ((moved.count(world->Shape(i)) || moved.count(world->Shape(j))) && StrictOverlap(bounds[i], bounds[j]))
        keys.insert(PairKeyOf(i, j));
  return keys;
}

// Every pair lies in the bucket whose intervals hold the lower corner of
// its overlap.
inline void ExpectPairsInTheirBuckets(orgl::CCollisionWorld* world) {
  const orgl::CCollisionBroadPhase& bp = world->m_broadPhase;
  const auto axis = [](const S_FLOAT_VECTOR4& v, u32 a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; };
  for (u32 k = 0; k < orgl::kBroadPhaseBuckets; ++k) {
    const orgl::SPairBucket& bucket = bp.Bucket(k);
    for (u64 i = 0; i < bucket.count; ++i) {
      orgl::SBoundingBox a, b;
      world->Shape(bucket.keys[i] >> 16)->GetBounds(&a);
      world->Shape(bucket.keys[i] & 0xFFFF)->GetBounds(&b);
      const f32 s = std::max(axis(a.min, bp.m_splitAxis), axis(b.min, bp.m_splitAxis));
      const f32 o = std::max(axis(a.min, bp.m_otherAxis), axis(b.min, bp.m_otherAxis));
      EXPECT_GE(s, bp.m_splitLo[k / 4]) << "bucket " << k;
      EXPECT_LT(s, bp.m_splitHi[k / 4]) << "bucket " << k;
      EXPECT_GE(o, bp.m_otherLo[k % 4]) << "bucket " << k;
      EXPECT_LT(o, bp.m_otherHi[k % 4]) << "bucket " << k;
    }
  }
}

// A scene of boxes, spheres and capsules that moves, loses and gains shapes
// from one step to the next; the same seed gives the same scene.
struct RandomScene {
  RandomScene(WorldFixture* fixture, u32 seed, u32 shapes, f32 spread, f32 movingShare)
      : w(fixture), random(seed), spread(spread), movingShare(movingShare) {
    for (u32 i = 0; i < shapes; ++i) AddOne();
  }
  // Every draw is its own statement, so that the scene does not depend on
  // the order in which a compiler evaluates a call's arguments.
  f32 Uniform(f32 lo, f32 hi) { return std::uniform_real_distribution<f32>(lo, hi)(random); }
  S_FLOAT_VECTOR4 Place() {
    const f32 x = Uniform(-spread, spread), y = Uniform(-2.0f, 2.0f), z = Uniform(-spread, spread) / 2;
    return P(x, y, z);
  }
  orgl::CCollisionShape* Create(const S_FLOAT_VECTOR4& c, f32 kind) {
    if (kind < 1.0f) return orgl::CreateSphereShape(w->system, {c, Uniform(0.2f, 1.5f)});
    if (kind < 2.0f) {
      const f32 x = Uniform(0.2f, 2.0f), y = Uniform(0.2f, 1.0f), z = Uniform(0.2f, 2.0f);
      return orgl::CreateBoxShape(w->system, c, kIdentity, P(x, y, z));
    }
    const f32 turn = Uniform(0.0f, 3.0f), halfLength = Uniform(0.2f, 1.0f), radius = Uniform(0.2f, 0.8f);
    return orgl::CreateCapsuleShape(w->system, c, AxisAngle(P(1, 0, 0), turn), halfLength, radius);
  }
  void AddOne() {
    const f32 kind = Uniform(0.0f, 3.0f);
    const S_FLOAT_VECTOR4 c = Place();
    moved.insert(w->Add(Create(c, kind)));
  }
  // Moves a share of the shapes, removes a few and adds a few.
  void Mutate() {
    moved.clear();
    const u64 n = w->world->ShapeCount();
    for (u64 i = 0; i < n; ++i)
      if (Uniform(0.0f, 1.0f) < movingShare) {
        orgl::CCollisionShape* shape = w->world->Shape(i);
        const S_FLOAT_VECTOR4 c = shape->GetCenter();
        const f32 x = Uniform(-1.0f, 1.0f), y = Uniform(-0.5f, 0.5f), z = Uniform(-1.0f, 1.0f);
        shape->SetCenter(P(c.x + x, c.y + y, c.z + z));
        moved.insert(shape);
      }
    for (int r = 0; r < 2 && w->world->ShapeCount() > 2; ++r) {
      orgl::CCollisionShape* victim = w->world->Shape(static_cast<u64>(Uniform(0.0f, 1.0f) * 0.999f *
                                                                       static_cast<f32>(w->world->ShapeCount())));
      moved.erase(victim);
      w->world->Remove(victim);
    }
    for (int a = 0; a < 2; ++a) AddOne();
  }
  std::set<u32> Expected() { return BruteForcePairs(w->world, moved); }

  WorldFixture* w;
  std::mt19937 random;
  f32 spread, movingShare;
  std::set<orgl::CCollisionShape*> moved;
};

// A result callback that keeps what it was handed: slot 0 the job's input,
// slot 1 its output.
struct ResultRecorder : gp::LazyFunctionoid<u64> {
  struct Hit {
    orgl::CCollisionShape* a;
    orgl::CCollisionShape* b;
    orgl::S_CE_BNP_OUTPUT output;
  };
  u64 Invoke() override {
    const auto* in = static_cast<const orgl::S_CE_BNP_INPUT*>(input);
    hits.push_back({in->a, in->b, *static_cast<const orgl::S_CE_BNP_OUTPUT*>(output)});
    return 1;
  }
  void GetArgument(SArgument* out, u64 index) override {
    *out = index == 0 ? SArgument{&input, sizeof input}
           : index == 1 ? SArgument{&output, sizeof output}
                        : SArgument{nullptr, 0};
  }
  const void* input = nullptr;
  const void* output = nullptr;
  std::vector<Hit> hits;
};

}  // namespace collision_test
