/*
 * Checks the rig kit's array operations with GoogleTest: factor order, strides, guarded division,
 * in-place use and degenerate input. Operations() puts every operation except RigVec4Arithmetic
 * behind one signature, so two tests can sweep the same list: one with counts of 0 or less, one
 * comparing a batch with single calls. RigVec4Arithmetic gets its own loops over modes in both.
 * The later tests use small matrices worked out by hand, which lets many of them demand exact
 * results.
 */
#include "game/rig/rig_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace rig_kit_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;
using Vectors = std::vector<S_FLOAT_VECTOR4>;

// A divisor of exactly this size still counts as zero in the guarded divide, while 1.2e-5, just
// above it, divides normally. ArithmeticModes tries both sides.
constexpr f32 kEps = 1.1920929e-5f;
constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();

// Vector i is built from x = start + i, so start 1 gives {1, 1.25, -1, 1.5}, then {2, 2.25, -2,
// 2}. The starts used here give multiples of 0.25, which a float holds exactly.
Vectors Sequence(size_t n, f32 start) {
  Vectors v(n);
  f32 x = start;
  for (S_FLOAT_VECTOR4& e : v) {
    e = {x, x + 0.25f, -x, x * 0.5f + 1.0f};
    x += 1.0f;
  }
  return v;
}
// Compares bits, not values: +0 and -0 differ, and identical NaN patterns match. The size test
// comes first so that memcmp cannot run past the shorter array.
bool Same(const Vectors& a, const Vectors& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(S_FLOAT_VECTOR4)) == 0;
}
S_FLOAT_MATRIX44 MatrixAt(const Vectors& v, size_t start) {
  S_FLOAT_MATRIX44 m;
  std::memcpy(&m, &v[start], sizeof m);
  return m;
}
// Tolerance 0 asks for equal values, though -0 still passes for +0. A NaN lane fails at any
// tolerance.
void ExpectVector(const S_FLOAT_VECTOR4& v, S_FLOAT_VECTOR4 e, f32 tolerance, const char* what) {
  EXPECT_NEAR(v.x, e.x, tolerance) << what;
  EXPECT_NEAR(v.y, e.y, tolerance) << what;
  EXPECT_NEAR(v.z, e.z, tolerance) << what;
  EXPECT_NEAR(v.w, e.w, tolerance) << what;
}

// Every array operation, as a call over (count, output array, input array).
struct Operation {
  const char* name;
  std::function<void(i32, S_FLOAT_VECTOR4*, const S_FLOAT_VECTOR4*)> run;
  // Vectors per item of input and output, for comparing a batch with single
  // calls; 0 where items share inputs (no such comparison).
  size_t inStride, outStride;
};
// The starts leave room for eight items in 64-vector arrays. Multiply at count 8 reads its right
// factors from vectors 0-31 and its left factors from 32-63, so a larger count would need longer
// arrays.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = {
      {"copy", [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) { RigCopyVec4(n, d, 0, s, 0, 1, 1); }, 1, 1},
      {"copy strided",
       [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) { RigCopyVec4(n, d, 0, s, 3, 1, 4); }, 0, 0},
      {"fill", [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) { RigFillVec4(n, d, 0, s, 1); }, 0, 0},
      {"fill matrix", [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) { RigFillMatrix(n, d, 0, s, 4); }, 0,
       0},
      {"split rows",
       [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) {
         // The four outputs share one array, eight vectors apart, so they stay separate up to
         // count 8.
         RigSplitMatrixRows(n, d, 0, d, 8, d, 16, d, 24, s, 0);
       },
       0, 0},
      {"multiply",
       [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) { RigMultiplyMatrices(n, d, 0, s, 0, s, 32); }, 4, 4},
      {"scales", [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) { RigExtractScales(n, d, 0, s, 0); }, 4, 1},
      {"decompose",
       [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) {
         RigDecomposeMatrices(n, d, 0, d, 8, d, 16, s, 0);
       },
       0, 0},
      {"compose",
       [](i32 n, S_FLOAT_VECTOR4* d, const S_FLOAT_VECTOR4* s) {
         // Scales, axis-angles and translations start one vector apart and step by one, so item 0
         // reads vectors 0, 1, 2 and item 1 reads 1, 2, 3.
         RigComposeMatrices(n, d, 0, s, 0, s, 1, s, 2, 1, 1, 1);
       },
       0, 0},
  };
  return ops;
}

TEST(RigKit, NonPositiveCountsWriteNothing) {
  const Vectors source = Sequence(64, 1.0f);
  for (const Operation& op : Operations()) {
    for (i32 count : {0, -1}) {
      // The output starts with values unlike the source's, and all 64 vectors are compared, so a
      // stray write anywhere shows.
      Vectors out = Sequence(64, 100.0f);
      const Vectors before = out;
      op.run(count, out.data(), source.data());
      EXPECT_TRUE(Same(out, before)) << op.name << " count " << count;
    }
  }
  for (i32 mode : {0, 3, 7}) {
    Vectors out = Sequence(8, 100.0f);
    const Vectors before = out;
    RigVec4Arithmetic(0, out.data(), 0, source.data(), 0, source.data(), 1, mode, 1, 1);
    RigVec4Arithmetic(-1, out.data(), 0, source.data(), 0, source.data(), 1, mode, 1, 1);
    EXPECT_TRUE(Same(out, before)) << mode;
  }
}

TEST(RigKit, BatchesEqualSingleCalls) {
  const Vectors source = Sequence(64, 0.5f);
  for (const Operation& op : Operations()) {
    if (op.inStride == 0) continue;
    for (i32 count : {1, 3, 4, 5, 8}) {
      // Batch and single outputs need the same preset: RigExtractScales leaves w unwritten, and
      // the bitwise comparison below includes that lane.
      Vectors batch(64, S_FLOAT_VECTOR4{3, 3, 3, 3});
      op.run(count, batch.data(), source.data());
      for (i32 i = 0; i < count; ++i) {
        // The input as seen from item i (the multiply's right factor sits 32
        // vectors after its left, and so moves along with it).
        Vectors shifted(source.begin() + static_cast<long>(op.inStride * i), source.end());
        // Only restores the length. For item 7 of the multiply the view starts at source vector
        // 28, so its factors are source vectors 28-31 and 60-63, the last real ones; the padding
        // is not read.
        shifted.resize(64);
        Vectors single(64, S_FLOAT_VECTOR4{3, 3, 3, 3});
        op.run(1, single.data(), shifted.data());
        EXPECT_EQ(std::memcmp(&batch[op.outStride * i], &single[0], op.outStride * sizeof(S_FLOAT_VECTOR4)), 0)
            << op.name << " count " << count << " item " << i;
      }
    }
  }
  for (i32 mode = 0; mode < 8; ++mode) {
    for (i32 count : {1, 3, 4, 5, 9}) {
      // No lane of b is zero (w runs -1.25, -0.75, -0.25, 0.25 and on), so the divide modes give
      // real quotients here and the guard is left to ArithmeticModes.
      const Vectors a = Sequence(9, 1.0f), b = Sequence(9, -4.5f);
      Vectors batch(9, S_FLOAT_VECTOR4{8, 8, 8, 8});
      RigVec4Arithmetic(count, batch.data(), 0, a.data(), 0, b.data(), 0, mode, 1, 1);
      for (i32 i = 0; i < count; ++i) {
        // Same preset as the batch, because mode 7 does not write w.
        S_FLOAT_VECTOR4 single{8, 8, 8, 8};
        RigVec4Arithmetic(1, &single, 0, a.data(), i, b.data(), i, mode, 1, 1);
        EXPECT_EQ(std::memcmp(&batch[i], &single, sizeof single), 0) << mode << " " << count << " " << i;
      }
    }
  }
}

TEST(RigKit, MultiplyOrderAndInPlaceOperands) {
  // M turns and stretches x and y, so the factor order shows in row 3: T × M gives (-1, 8, 10, 1),
  // M × T gives (6, 8, 10, 1). Only x tells them apart.
  const S_FLOAT_MATRIX44 m = {{{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
  const S_FLOAT_MATRIX44 t = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
  Vectors v(8);
  std::memcpy(&v[0], &t, sizeof t);  // left factor: the translation
  std::memcpy(&v[4], &m, sizeof m);  // right factor
  Vectors out(4);
  RigMultiplyMatrices(1, out.data(), 0, v.data(), 4, v.data(), 0);
  // Row 3 = t.x·row 0 + t.y·row 1 + t.z·row 2 + row 3 of M; axes of M.
  const S_FLOAT_MATRIX44 product = MatrixAt(out, 0);
  ExpectVector(out[3], {1 * 0 + 2 * -3 + 5, 1 * 2 + 6, 3 * 1 + 7, 1}, 0.0f, "translation on the left");
  ExpectVector(out[0], {0, 2, 0, 0}, 0.0f, "axis");
  Vectors inLeft = v, inRight = v;
  RigMultiplyMatrices(1, inLeft.data(), 0, inLeft.data(), 4, inLeft.data(), 0);
  // Each output row depends on all four rows of the right factor, so writing over that factor
  // works only if they are read before the first store.
  RigMultiplyMatrices(1, inRight.data(), 4, inRight.data(), 4, inRight.data(), 0);
  EXPECT_EQ(std::memcmp(&inLeft[0], &product, sizeof product), 0);
  EXPECT_EQ(std::memcmp(&inRight[4], &product, sizeof product), 0);
  // With M on the left the translation only adds to row 3.
  RigMultiplyMatrices(1, out.data(), 0, v.data(), 0, v.data(), 4);
  ExpectVector(out[3], {6, 8, 10, 1}, 0.0f, "translation on the right");
}

TEST(RigKit, CopiesFillsAndSplits) {
  // A stride-1 copy over an overlapping range shifts the vectors by one.
  Vectors v = Sequence(6, 1.0f);
  const Vectors original = v;
  // Reads vectors 0-4 and writes 1-5. A plain forward loop would smear vector 0 over the whole
  // range.
  RigCopyVec4(5, v.data(), 1, v.data(), 0, 1, 1);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(std::memcmp(&v[i], &original[i - 1], 16), 0) << i;
  // Source stride 4 from vector 3 collects translation rows.
  const Vectors matrices = Sequence(24, 0.0f);
  Vectors rows(6);
  RigCopyVec4(6, rows.data(), 0, matrices.data(), 3, 1, 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&rows[i], &matrices[4 * i + 3], 16), 0) << i;

  // The w lanes are deliberately not 0 or 1: a length that counted w would give sqrt(85) instead
  // of 2 for row 0, and the split must replace 9 by 0 and 4 by 1.
  const Vectors m = {{2, 0, 0, 9}, {0, 3, 0, 9}, {0, 0, 0.5f, 9}, {7, 8, 9, 4}};
  Vectors scales(1, S_FLOAT_VECTOR4{0, 0, 0, 1});
  RigExtractScales(1, scales.data(), 0, m.data(), 0);
  ExpectVector(scales[0], {2, 3, 0.5f, 1}, 0.0f, "scales keep w");
  Vectors split(4);
  RigSplitMatrixRows(1, split.data(), 0, split.data(), 1, split.data(), 2, split.data(), 3, m.data(), 0);
  ExpectVector(split[0], {2, 0, 0, 0}, 0.0f, "x axis");
  ExpectVector(split[2], {0, 0, 0.5f, 0}, 0.0f, "z axis");
  ExpectVector(split[3], {7, 8, 9, 1}, 0.0f, "translation");
  Vectors filled(8);
  RigFillMatrix(2, filled.data(), 0, m.data(), 0);
  EXPECT_EQ(std::memcmp(&filled[4], m.data(), 64), 0);
}

TEST(RigKit, ArithmeticModes) {
  struct Case {
    const char* name;
    i32 mode;
    // The preset is the destination's content before the call; it shows which lanes a mode leaves
    // unwritten.
    S_FLOAT_VECTOR4 a, b, preset, expected;
  };
  // About 250000, the quotient for a divisor just outside the guard. Its size is what selects the
  // wider tolerance of 1 below.
  const f32 big = 3.0f / 1.2e-5f;
  const Case cases[] = {
      {"add", 0, {1, 2, 3, 4}, {10, 20, 30, 40}, {9, 9, 9, 9}, {11, 22, 33, 44}},
      {"subtract a - b", 1, {1, 2, 3, 4}, {10, 20, 30, 40}, {9, 9, 9, 9}, {-9, -18, -27, -36}},
      {"multiply", 2, {1, 2, 3, 4}, {10, 20, 30, 40}, {9, 9, 9, 9}, {10, 40, 90, 160}},
      {"divide guarded", 3, {1, 1, 1, 1}, {2, kEps, -kEps, kNaN}, {9, 9, 9, 9}, {0.5f, 0, 0, 0}},
      {"divide small", 3, {3, 3, 3, 2}, {1.2e-5f, -1.2e-5f, kNaN, -4}, {9, 9, 9, 9}, {big, -big, 0, -0.5f}},
      {"add xyz", 4, {1, 2, 3, 4}, {10, 20, 30, kNaN}, {9, 9, 9, 9}, {11, 22, 33, 4}},
      {"subtract xyz", 5, {1, 2, 3, 4}, {10, 20, 30, 0}, {9, 9, 9, 9}, {-9, -18, -27, 4}},
      {"multiply xyz", 6, {1, 2, 3, 4}, {10, 20, 30, INFINITY}, {9, 9, 9, 9}, {10, 40, 90, 4}},
      {"divide xyz keeps w", 7, {4, 4, 4, 4}, {2, 0, 8, 2}, {9, 9, 9, 9}, {2, 0, 0.5f, 9}},
      {"mode 8", 8, {4, 4, 4, 4}, {2, 2, 2, 2}, {9, 9, 9, 9}, {9, 9, 9, 9}},
      {"mode 100", 100, {4, 4, 4, 4}, {2, 2, 2, 2}, {9, 9, 9, 9}, {9, 9, 9, 9}},
      {"mode -1", -1, {4, 4, 4, 4}, {2, 2, 2, 2}, {9, 9, 9, 9}, {9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    S_FLOAT_VECTOR4 out = c.preset;
    RigVec4Arithmetic(1, &out, 0, &c.a, 0, &c.b, 0, c.mode, 1, 1);
    ExpectVector(out, c.expected, std::fabs(c.expected.x) > 1000 ? 1.0f : 0.0f, c.name);
    // ExpectVector cannot tell -0 from +0, so the sign is checked here. In both mode 3 cases lane
    // z has a guarded divisor, -kEps or NaN, and must give +0.
    EXPECT_FALSE(std::signbit(c.mode == 3 ? out.z : 0.0f)) << c.name;
    // The destination may be a or b itself.
    S_FLOAT_VECTOR4 asA = c.a, asB = c.b;
    // Mode 7 leaves w and modes outside 0-7 leave everything unwritten, so an in-place result
    // would keep the operand's lanes, not the preset's. The cast turns -1 into a large value,
    // which covers negative modes too.
    if (c.mode == 7 || static_cast<u32>(c.mode) > 7) continue;
    RigVec4Arithmetic(1, &asA, 0, &asA, 0, &c.b, 0, c.mode, 1, 1);
    RigVec4Arithmetic(1, &asB, 0, &c.a, 0, &asB, 0, c.mode, 1, 1);
    EXPECT_EQ(std::memcmp(&asA, &out, 16), 0) << c.name;
    EXPECT_EQ(std::memcmp(&asB, &out, 16), 0) << c.name;
  }
  // Stride 0 broadcasts an operand.
  const Vectors a = Sequence(3, 1.0f);
  const S_FLOAT_VECTOR4 scale = {2, 3, 4, 5};
  Vectors out(3);
  // Mode 6 takes w from a, so the 5 in scale.w has no effect: a[0] = {1, 1.25, -1, 1.5} becomes
  // {2, 3.75, -4, 1.5}.
  RigVec4Arithmetic(3, out.data(), 0, a.data(), 0, &scale, 0, 6, 1, 0);
  for (int i = 0; i < 3; ++i) ExpectVector(out[i], {a[i].x * 2, a[i].y * 3, a[i].z * 4, a[i].w}, 0.0f, "broadcast");
}

TEST(RigKit, DecomposeAndCompose) {
  const Vectors identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Vectors parts(3);
  RigDecomposeMatrices(1, parts.data(), 0, parts.data(), 1, parts.data(), 2, identity.data(), 0);
  ExpectVector(parts[0], {1, 1, 1, 1}, 0.0f, "identity scale");
  ExpectVector(parts[1], {0, 0, 1, 0}, 0.0f, "identity rotation");
  ExpectVector(parts[2], {0, 0, 0, 1}, 0.0f, "identity translation");

  struct Case {
    const char* name;
    Vectors matrix;
    S_FLOAT_VECTOR4 scale, axisAngle;
  };
  // A half turn has a symmetric matrix, so its axis cannot be found from the differences of
  // opposite entries, which are all 0. With a zero row the other two lengths are still reported.
  const Case cases[] = {
      {"scaled rows", {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}}, {2, 3, 4, 1}, {0, 0, 1, 0}},
      {"half turn about x", {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}, {1, 1, 1, 1},
       {1, 0, 0, 3.1415927f}},
      {"zero axis row", {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 1, 1, 1}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    RigDecomposeMatrices(1, parts.data(), 0, parts.data(), 1, nullptr, 0, c.matrix.data(), 0);
    ExpectVector(parts[0], c.scale, 1e-6f, c.name);
    ExpectVector(parts[1], c.axisAngle, 2e-5f, c.name);
  }

  // Axis of squared length 9e-6 is no rotation; 1.6e-5 is a turn about X.
  const Vectors inputs = {{1, 1, 1, 0}, {0.003f, 0, 0, 1}, {0.004f, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 2}};
  Vectors out(8);
  // Stride 0 shares one scale and one translation between both items, while stride 1 gives each
  // its own axis-angle.
  RigComposeMatrices(2, out.data(), 0, inputs.data(), 0, inputs.data(), 1, inputs.data(), 3, 0, 1, 0);
  const S_FLOAT_MATRIX44 none = MatrixAt(out, 0), turned = MatrixAt(out, 4);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(none.m[r][k], r == k ? 1.0f : 0.0f);
  // The axis is only 0.004 long yet the turn is the full 1 radian, so length does not weaken the
  // rotation. The sine signs follow row vectors: the y axis turns towards z.
  EXPECT_NEAR(turned.m[1][1], std::cos(1.0f), 2e-5f);
  EXPECT_NEAR(turned.m[1][2], std::sin(1.0f), 2e-5f);
  EXPECT_NEAR(turned.m[2][1], -std::sin(1.0f), 2e-5f);
  EXPECT_EQ(turned.m[0][0], 1.0f);
  // A zero axis ignores its angle; a NaN length is no rotation either.
  const Vectors odd = {{2, 3, 4, 9}, {0, 0, 0, 2}, {kNaN, 0, 0, 1}, {5, 6, 7, 0}};
  // The scale's w of 9 and the translation's w of 0 must not reach the matrices.
  RigComposeMatrices(2, out.data(), 0, odd.data(), 0, odd.data(), 1, odd.data(), 3, 0, 1, 0);
  for (int item = 0; item < 2; ++item) {
    const S_FLOAT_MATRIX44 m = MatrixAt(out, 4 * item);
    ExpectVector(out[4 * item], {2, 0, 0, 0}, 0.0f, "pure scale");
    ExpectVector(out[4 * item + 3], {5, 6, 7, 1}, 0.0f, "translation w 1");
    EXPECT_EQ(m.m[2][2], 4.0f);
  }

  // A rigid matrix decomposes and composes back with unit scale.
  const Vectors rigid = {{0.36f, 0.48f, -0.8f, 0}, {-0.8f, 0.6f, 0, 0}, {0.48f, 0.64f, 0.6f, 0}, {1, 2, 3, 1}};
  const S_FLOAT_VECTOR4 unit = {1, 1, 1, 1};
  Vectors axisAngle(1), translation(1), back(4);
  RigDecomposeMatrices(1, nullptr, 0, axisAngle.data(), 0, translation.data(), 0, rigid.data(), 0);
  RigComposeMatrices(1, back.data(), 0, &unit, 0, axisAngle.data(), 0, translation.data(), 0, 0, 1, 1);
  for (int r = 0; r < 4; ++r) ExpectVector(back[r], rigid[r], 5e-5f, "round trip");
}

}  // namespace rig_kit_test
