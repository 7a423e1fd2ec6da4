#pragma once
// Shared by the collision tests: vector literals, near-equality checks, a
// private heap, builders of shape records, height maps and floor meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/collision/hull.h"
#include "engine/collision/mesh.h"
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "tools/fixtures/collision_blocks.h"
#include "tools/fixtures/mhv_file.h"

namespace collision_test {

using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

inline S_FLOAT_VECTOR4 P(f32 x, f32 y, f32 z, f32 w = 0.0f) { return {x, y, z, w}; }

// Three draws, x first, times scale. Drawn one by one: the order in which a
// call's arguments are evaluated differs between compilers, and so would
// the shapes a test makes.
template <typename Distribution, typename Engine>
S_FLOAT_VECTOR4 Draw3(Distribution& distribution, Engine& engine, f32 scale = 1.0f, f32 w = 0.0f) {
  const f32 x = distribution(engine), y = distribution(engine), z = distribution(engine);
  return P(x * scale, y * scale, z * scale, w);
}
constexpr S_FLOAT_QUATERNION kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

inline ::testing::AssertionResult Near3(const S_FLOAT_VECTOR4& actual, const S_FLOAT_VECTOR4& expected,
                                        f32 tolerance = 1e-5f) {
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

inline ::testing::AssertionResult Near4(const S_FLOAT_VECTOR4& actual, const S_FLOAT_VECTOR4& expected,
                                        f32 tolerance = 1e-5f) {
  ::testing::AssertionResult r = Near3(actual, expected, tolerance);
  if (!r) return r;
  if (std::fabs(actual.w - expected.w) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "w " << actual.w << " vs " << expected.w;
}

// A heap of its own, so that a test can check that everything came back.
struct Heap {
  explicit Heap(u64 size = 1 << 20) : memory(size + 16) {
    void* base = reinterpret_cast<void*>((reinterpret_cast<uptr>(memory.data()) + 15) & ~uptr{15});
    EXPECT_TRUE(heap.Initialize(base, size, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount));
  }
  std::vector<u8> memory;
  orgl::CMemoryAllocator heap;
};

// A height map from the bytes of a "_MHV" file; null when refused.
inline orgl::CHeightMapCollision* LoadHeightMap(const std::vector<u8>& bytes, orgl::IMemoryAllocator* allocator) {
  orgl::CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  return orgl::CreateHeightMapCollision(&stream, allocator);
}

// A grid whose vertex heights come from f(column, row).
inline talv::fixtures::MhvGrid Grid(u16 w, u16 h, f32 cell, f32 min, f32 max, const std::function<f32(int, int)>& f,
                                    u8 split = 0) {
  talv::fixtures::MhvGrid g;
  g.width = w;
  g.height = h;
  g.cellSize = cell;
  g.minHeight = min;
  g.maxHeight = max;
  for (int r = 0; r <= h; ++r)
    for (int c = 0; c <= w; ++c) {
      g.heights.push_back(f(c, r));
      g.splits.push_back(split);
    }
  return g;
}

// Owns one loaded map and releases it.
struct Map {
  explicit Map(const talv::fixtures::MhvGrid& grid)
      : map(LoadHeightMap(talv::fixtures::WriteMhvFile(grid), &heap.heap)) {
    EXPECT_NE(map, nullptr);
  }
  ~Map() {
    if (map) orgl::ReleaseOwnedResource(map);
  }
  Heap heap;
  orgl::CHeightMapCollision* map;
};

// A grid of quads over [0, n]² (flat on y = 0 unless height(x, z) is
// given), counter-clockwise seen from above, in a tree of the given leaf
// size and branching.
inline talv::fixtures::MeshBlock FloorMesh(int n, u32 leafSize, u32 branching,
                                           const std::function<f32(int, int)>& height = nullptr) {
  std::vector<talv::fixtures::Vec3> vertices;
  std::vector<talv::fixtures::Tri> triangles;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      vertices.push_back({static_cast<f32>(x), height ? height(x, z) : 0.0f, static_cast<f32>(z)});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const u16 a = static_cast<u16>(z * (n + 1) + x), b = static_cast<u16>(a + 1), c = static_cast<u16>(a + n + 1),
                d = static_cast<u16>(c + 1);
      triangles.push_back({a, c, b});
      triangles.push_back({b, c, d});
    }
  return talv::fixtures::BuildMeshTree(vertices, triangles, leafSize, branching);
}

// Rotation by angle (radians) about a unit axis.
inline S_FLOAT_QUATERNION AxisAngle(const S_FLOAT_VECTOR4& axis, f32 angle) {
  const f32 s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

inline orgl::SBoxShape Box(const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& half,
                           const S_FLOAT_QUATERNION& rotation = kIdentity) {
  orgl::SBoxShape box;
  orgl::BoxInitRotation(&box, centre, rotation, half);
  return box;
}

// A capsule or cylinder record from its centre, unit axis, half length and radius.
inline orgl::SCapsuleShape Round(const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& axis, f32 halfLength,
                                 f32 radius) {
  return {centre, axis, halfLength, radius};
}

inline orgl::STriangle Tri(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, const S_FLOAT_VECTOR4& c) {
  orgl::STriangle t{{a, b, c}, {}};
  orgl::UpdateTrianglePlane(&t);
  return t;
}

// A hull or mesh record over a block placed at position with a rotation and
// scale (the block must outlive the record).
inline orgl::SMeshShape Posed(const std::vector<u8>& block, bool hull, const S_FLOAT_VECTOR4& position,
                              const S_FLOAT_QUATERNION& rotation = kIdentity, f32 scale = 1.0f, bool mirror = false) {
  orgl::SMeshShape m;
  orgl::InitMeshShape(&m, hull, block.data(), block.size(), position, scale, mirror);
  if (hull) orgl::HullSetRotation(&m, rotation);
  else orgl::MeshSetRotation(&m, rotation);
  return m;
}

}  // namespace collision_test
