#pragma once
// Vector comparison shared by the maths and pose tests.
#include <gtest/gtest.h>

#include "engine/core/maths.h"

namespace talv::testing {

inline void ExpectVectorNear(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32 tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

}  // namespace talv::testing
