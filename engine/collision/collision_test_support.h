#pragma once
// Shared by the collision tests: vector literals and near-equality checks.
#include <gtest/gtest.h>

#include "engine/core/maths.h"

namespace collision_test {

using orgl::S_FLOAT_VECTOR4;

inline S_FLOAT_VECTOR4 P(f32 x, f32 y, f32 z, f32 w = 0.0f) { return {x, y, z, w}; }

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

}  // namespace collision_test
