#pragma once
// Matrix helpers shared by the rig's compound nodes and network: kit vec4
// arrays viewed as matrices, and the row normalisation the nodes apply
// before reading euler angles.
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"

inline orgl::S_FLOAT_MATRIX44 RigMatrixAt(const orgl::S_FLOAT_VECTOR4* array, i32 start, i32 item) {
  orgl::S_FLOAT_MATRIX44 m;
  std::memcpy(&m, array + start + 4 * item, sizeof m);
  return m;
}

inline void RigStoreMatrixAt(orgl::S_FLOAT_VECTOR4* array, i32 start, i32 item, const orgl::S_FLOAT_MATRIX44& m) {
  std::memcpy(array + start + 4 * item, &m, sizeof m);
}

// Rows 0-2 scaled in all four lanes by 1 / their four-lane length.
inline void RigNormalizeRows(orgl::S_FLOAT_MATRIX44* m) {
  for (int r = 0; r < 3; ++r) {
    f32* row = m->m[r];
    const f32 k = 1.0f / std::sqrt(((row[0] * row[0] + row[1] * row[1]) + row[2] * row[2]) + row[3] * row[3]);
    for (int c = 0; c < 4; ++c) row[c] *= k;
  }
}

inline orgl::S_FLOAT_MATRIX44 RigProduct(const orgl::S_FLOAT_MATRIX44& first, const orgl::S_FLOAT_MATRIX44& second) {
  orgl::S_FLOAT_MATRIX44 out;
  Mat44Multiply(&out, &first, &second);
  return out;
}

inline orgl::S_FLOAT_MATRIX44 RigInverse(const orgl::S_FLOAT_MATRIX44& m) {
  orgl::S_FLOAT_MATRIX44 out;
  MatrixInverse(&out, nullptr, &m);
  return out;
}
