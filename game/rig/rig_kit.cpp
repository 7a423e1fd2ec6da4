/*
 * Runs loops over arrays of four-float vectors: copying, filling, per-lane arithmetic, and
 * multiplying, building and taking apart matrices. A matrix is four consecutive vectors, with its
 * axes in rows 0 to 2 and its translation in row 3, so matrix i begins at its start index + 4i.
 * Starts and strides count vectors, and a count of zero or less does nothing. No state is kept
 * between calls. RigDecomposeMatrices and RigComposeMatrices share one axis-angle form, with the
 * angle in w.
 */
#include "game/rig/rig_kit.h"

#include <cmath>
#include <cstring>

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

namespace {

S_FLOAT_MATRIX44 LoadMatrix(const S_FLOAT_VECTOR4* rows) {
  S_FLOAT_MATRIX44 m;
  std::memcpy(&m, rows, sizeof m);
  return m;
}
void StoreMatrix(S_FLOAT_VECTOR4* rows, const S_FLOAT_MATRIX44& m) { std::memcpy(rows, &m, sizeof m); }

f32 AxisLength(const S_FLOAT_VECTOR4& row) { return std::sqrt((row.x * row.x + row.y * row.y) + row.z * row.z); }

// A divisor within kMathsEpsilon of 0, or a NaN one, gives 0 instead of an infinity or NaN: 6 / 2
// is 3, but 6 / 0 is 0.
f32 GuardedDivide(f32 a, f32 d) { return d < -orgl::kMathsEpsilon || d > orgl::kMathsEpsilon ? a / d : 0.0f; }

// One loop per mode: `lanes` lanes from op, then lane w copied from a when
// asked; lanes are read just before they are stored.
template <int kLanes, bool kCopyW, typename Op>
void ArithmeticLoop(i32 count, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* a, i32 aStride, const S_FLOAT_VECTOR4* b,
                    i32 bStride, Op op) {
  // A stride of 0 gives the same operand to every element. If that operand lies inside the
  // destination, the elements after it see its new value.
  for (i32 i = 0; i < count; ++i) {
    f32* out = &d[i].x;
    const f32* pa = &a[static_cast<i64>(i) * aStride].x;
    const f32* pb = &b[static_cast<i64>(i) * bStride].x;
    for (int lane = 0; lane < kLanes; ++lane) out[lane] = op(pa[lane], pb[lane]);
    if constexpr (kCopyW) out[3] = pa[3];
  }
}

}  // namespace

void RigCopyVec4(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const S_FLOAT_VECTOR4* source,
                 i32 sourceStart, i64 destStride, i64 sourceStride) {
  // A negative count would become a huge size in the cast below.
  if (count <= 0) return;
  if (destStride == 1 && sourceStride == 1) {
    std::memmove(destination + destStart, source + sourceStart, sizeof(S_FLOAT_VECTOR4) * static_cast<u64>(count));
    return;
  }
  for (i64 i = 0; i < count; ++i) {
    // Goes upward one vector at a time, so where the ranges overlap a later read can see an
    // earlier write, unlike the memmove above.
    const S_FLOAT_VECTOR4 v = source[sourceStart + i * sourceStride];
    destination[destStart + i * destStride] = v;
  }
}

void RigFillVec4(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const S_FLOAT_VECTOR4* source,
                 i32 sourceStart) {
  for (i32 i = 0; i < count; ++i) destination[destStart + i] = source[sourceStart];
}

void RigFillMatrix(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const S_FLOAT_VECTOR4* source,
                   i32 sourceStart) {
  // The rows are read again for each copy, so a source inside the destination must start on one of
  // its four-vector slots.
  for (i32 i = 0; i < count; ++i)
    for (i32 r = 0; r < 4; ++r) destination[destStart + 4 * i + r] = source[sourceStart + r];
}

void RigSplitMatrixRows(i32 count, S_FLOAT_VECTOR4* xAxes, i32 xStart, S_FLOAT_VECTOR4* yAxes, i32 yStart,
                        S_FLOAT_VECTOR4* zAxes, i32 zStart, S_FLOAT_VECTOR4* translations, i32 translationStart,
                        const S_FLOAT_VECTOR4* matrices, i32 matrixStart) {
  for (i32 i = 0; i < count; ++i) {
    const S_FLOAT_VECTOR4* m = matrices + matrixStart + 4 * i;
    // Only x, y and z are taken from each row. The matrix's last column is replaced by 0 for the
    // axes and 1 for the translation.
    S_FLOAT_VECTOR4 row = m[0];
    xAxes[xStart + i] = {row.x, row.y, row.z, 0.0f};
    row = m[1];
    yAxes[yStart + i] = {row.x, row.y, row.z, 0.0f};
    row = m[2];
    zAxes[zStart + i] = {row.x, row.y, row.z, 0.0f};
    row = m[3];
    translations[translationStart + i] = {row.x, row.y, row.z, 1.0f};
  }
}

void RigMultiplyMatrices(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const S_FLOAT_VECTOR4* right,
                         i32 rightStart, const S_FLOAT_VECTOR4* left, i32 leftStart) {
  for (i32 i = 0; i < count; ++i) {
    // Computes left * right, although right comes first in the parameters; with row vectors, left
    // applies first. Both are loaded before the store, so the destination may be either input at
    // the same start.
    const S_FLOAT_MATRIX44 l = LoadMatrix(left + leftStart + 4 * i);
    const S_FLOAT_MATRIX44 r = LoadMatrix(right + rightStart + 4 * i);
    S_FLOAT_MATRIX44 product;
    Mat44Multiply(&product, &l, &r);
    StoreMatrix(destination + destStart + 4 * i, product);
  }
}

void RigExtractScales(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const S_FLOAT_VECTOR4* matrices,
                      i32 matrixStart) {
  for (i32 i = 0; i < count; ++i) {
    const S_FLOAT_VECTOR4* m = matrices + matrixStart + 4 * i;
    S_FLOAT_VECTOR4& out = destination[destStart + i];
    // w keeps what the destination held. Signs are lost in the length, so a mirrored axis can't be
    // told apart: (-3, 4, 0) and (3, 4, 0) both give 5.
    out.x = AxisLength(m[0]);
    out.y = AxisLength(m[1]);
    out.z = AxisLength(m[2]);
  }
}

void RigVec4Arithmetic(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const S_FLOAT_VECTOR4* a, i32 aStart,
                       const S_FLOAT_VECTOR4* b, i32 bStart, i32 mode, i32 aStride, i32 bStride) {
  // The cast turns negative modes into large numbers (-1 becomes 4294967295), so one comparison
  // rejects both ends. A rejected mode leaves the destination untouched.
  if (static_cast<u32>(mode) > 7 || count <= 0) return;
  S_FLOAT_VECTOR4* d = destination + destStart;
  const S_FLOAT_VECTOR4* pa = a + aStart;
  const S_FLOAT_VECTOR4* pb = b + bStart;
  const auto add = [](f32 x, f32 y) { return x + y; };
  const auto sub = [](f32 x, f32 y) { return x - y; };
  const auto mul = [](f32 x, f32 y) { return x * y; };
  // Modes 0 to 3 work on all four lanes; modes 4 to 6 work on x, y and z and copy w from a.
  switch (mode) {
    case 0: return ArithmeticLoop<4, false>(count, d, pa, aStride, pb, bStride, add);
    case 1: return ArithmeticLoop<4, false>(count, d, pa, aStride, pb, bStride, sub);
    case 2: return ArithmeticLoop<4, false>(count, d, pa, aStride, pb, bStride, mul);
    case 3: return ArithmeticLoop<4, false>(count, d, pa, aStride, pb, bStride, GuardedDivide);
    case 4: return ArithmeticLoop<3, true>(count, d, pa, aStride, pb, bStride, add);
    case 5: return ArithmeticLoop<3, true>(count, d, pa, aStride, pb, bStride, sub);
    case 6: return ArithmeticLoop<3, true>(count, d, pa, aStride, pb, bStride, mul);
    // Only mode 7 gets here, and unlike modes 4 to 6 it leaves the destination's w as it was.
    default: return ArithmeticLoop<3, false>(count, d, pa, aStride, pb, bStride, GuardedDivide);
  }
}

void RigDecomposeMatrices(i32 count, S_FLOAT_VECTOR4* scales, i32 scaleStart, S_FLOAT_VECTOR4* axisAngles,
                          i32 axisAngleStart, S_FLOAT_VECTOR4* translations, i32 translationStart,
                          const S_FLOAT_VECTOR4* matrices, i32 matrixStart) {
  for (i32 i = 0; i < count; ++i) {
    const S_FLOAT_MATRIX44 m = LoadMatrix(matrices + matrixStart + 4 * i);
    if (scales || axisAngles) {
      const f32 l[3] = {AxisLength({m.m[0][0], m.m[0][1], m.m[0][2], 0.0f}),
                        AxisLength({m.m[1][0], m.m[1][1], m.m[1][2], 0.0f}),
                        AxisLength({m.m[2][0], m.m[2][1], m.m[2][2], 0.0f})};
      if (scales) scales[scaleStart + i] = {l[0], l[1], l[2], 1.0f};
      if (axisAngles) {
        // Axis Z with angle 0 stands for no rotation; RigComposeMatrices turns it back into the
        // identity quaternion.
        S_FLOAT_VECTOR4 axisAngle = {0.0f, 0.0f, 1.0f, 0.0f};
        // A zero axis row carries no rotation.
        if (l[0] != 0.0f && l[1] != 0.0f && l[2] != 0.0f) {
          S_FLOAT_MATRIX44 rotation = m;
          for (int r = 0; r < 3; ++r) {
            const f32 inv = 1.0f / l[r];
            for (int c = 0; c < 3; ++c) rotation.m[r][c] *= inv;
          }
          S_FLOAT_QUATERNION q;
          MatrixToQuaternion(&q, &rotation);
          const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
          q = {q.x / length, q.y / length, q.z / length, q.w / length};
          QuaternionToAxisAngle(&axisAngle, &q);
        }
        axisAngles[axisAngleStart + i] = axisAngle;
      }
    }
    // w is passed on from the matrix, whereas RigSplitMatrixRows writes 1.
    if (translations) translations[translationStart + i] = {m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
  }
}

void RigComposeMatrices(i32 count, S_FLOAT_VECTOR4* matrices, i32 matrixStart, const S_FLOAT_VECTOR4* scales,
                        i32 scaleStart, const S_FLOAT_VECTOR4* axisAngles, i32 axisAngleStart,
                        const S_FLOAT_VECTOR4* translations, i32 translationStart, i32 scaleStride,
                        i32 axisAngleStride, i32 translationStride) {
  for (i32 i = 0; i < count; ++i) {
    const S_FLOAT_VECTOR4 s = scales[scaleStart + static_cast<i64>(i) * scaleStride];
    const S_FLOAT_VECTOR4 a = axisAngles[axisAngleStart + static_cast<i64>(i) * axisAngleStride];
    const S_FLOAT_VECTOR4 t = translations[translationStart + static_cast<i64>(i) * translationStride];
    const f32 n2 = a.x * a.x + a.y * a.y + a.z * a.z;
    S_FLOAT_QUATERNION q = {0.0f, 0.0f, 0.0f, 1.0f};
    // An axis of almost no length, or a NaN one, keeps the identity rotation. A NaN fails both
    // range comparisons and would count as a usable length without the isnan test.
    if (!(n2 >= -orgl::kMathsEpsilon && n2 <= orgl::kMathsEpsilon) && !std::isnan(n2)) {
      const f32 k = 1.0f / std::sqrt(n2);
      f32 sine, cosine;
      // The axis needn't have unit length. Axis (0, 0, 2) with angle pi gives n2 = 4, k = 0.5,
      // sine 1 and cosine 0, so q is (0, 0, 1, 0), a half turn about Z.
      SinCos(a.w * 0.5f, &sine, &cosine);
      q = {a.x * k * sine, a.y * k * sine, a.z * k * sine, cosine};
    }
    const f32 scale[3] = {s.x, s.y, s.z};
    S_FLOAT_MATRIX44 m;
    MatrixFromScaleRotTrans(&m, scale, &q, &t);
    StoreMatrix(matrices + matrixStart + 4 * i, m);
  }
}
