#pragma once
// Matrix comparison for the model-object, motion and face tests.
#include <gtest/gtest.h>

#include "engine/core/maths.h"

namespace talv::testing {

inline void ExpectMatrixNear(const orgl::S_FLOAT_MATRIX44& a, const orgl::S_FLOAT_MATRIX44& b, f32 tolerance = 1e-4f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "row " << r << " column " << c;
}

}  // namespace talv::testing
