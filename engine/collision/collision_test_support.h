#pragma once
// Shared by the collision tests: vector literals, near-equality checks, a
// private heap, and builders of shape records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/collision/hull.h"
#include "engine/collision/mesh.h"
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/stream.h"

namespace collision_test {

using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

inline S_FLOAT_VECTOR4 P(f32 x, f32 y, f32 z, f32 w = 0.0f) { return {x, y, z, w}; }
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
