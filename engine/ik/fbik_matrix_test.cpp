// The dense kit of the full-body IK solver against hand and double-precision
// results.
#include "engine/ik/fbik_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace fbik_matrix_test {

using orgl::FbIkMatrix;

class FbIkMatrixTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16)); }
  FbIkMatrix Make(i32 rows, i32 columns, std::initializer_list<f32> values = {}) {
    FbIkMatrix m;
    m.allocator = &heap_;
    EXPECT_TRUE(orgl::Allocate(&m, rows, columns, 0));
    i32 i = 0;
    for (f32 v : values) m.data[i++] = v;
    owned_.push_back(m);
    return m;
  }
  // An output record: storage comes with its first use; Own it afterwards.
  FbIkMatrix Empty() {
    FbIkMatrix m;
    m.allocator = &heap_;
    return m;
  }
  void TearDown() override {
    for (FbIkMatrix& m : owned_) orgl::FreeMatrix(&m);
    EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
  }
  // Keeps a matrix that a test grew so TearDown frees its final storage.
  void Own(FbIkMatrix* m) { owned_.push_back(*m); }

  std::vector<u8> memory_ = std::vector<u8>(1 << 20);
  orgl::CMemoryAllocator heap_;
  std::vector<FbIkMatrix> owned_;
};

TEST_F(FbIkMatrixTest, ResizeKeepsOverlapAndZeroesTheRest) {
  FbIkMatrix m;
  m.allocator = &heap_;
  ASSERT_TRUE(orgl::Resize(&m, 3, 5));
  ASSERT_EQ(m.capacity, 15);
  for (i32 i = 0; i < 15; ++i) EXPECT_EQ(m.data[i], 0.0f);
  for (i32 i = 0; i < 15; ++i) m.data[i] = static_cast<f32>(i + 1);

  FbIkMatrix grown = m;
  const f32* before = m.data;
  ASSERT_TRUE(orgl::Resize(&grown, 4, 5));  // row count grows past the capacity
  EXPECT_NE(grown.data, before);
  for (i32 i = 0; i < 15; ++i) EXPECT_EQ(grown.data[i], static_cast<f32>(i + 1));
  for (i32 j = 0; j < 5; ++j) EXPECT_EQ(grown.at(3, j), 0.0f);

  ASSERT_TRUE(orgl::Resize(&grown, 4, 4));  // fewer columns: four kept per row
  for (i32 r = 0; r < 3; ++r) {
    for (i32 j = 0; j < 4; ++j) EXPECT_EQ(grown.at(r, j), static_cast<f32>(r * 5 + j + 1));
  }
  const f32* kept = grown.data;
  ASSERT_TRUE(orgl::Resize(&grown, 2, 4));  // shrinking rows keeps the storage
  EXPECT_EQ(grown.data, kept);
  ASSERT_TRUE(orgl::Resize(&grown, 3, 4));  // and a row grown back is zero
  for (i32 j = 0; j < 4; ++j) EXPECT_EQ(grown.at(2, j), 0.0f);
  Own(&grown);
}

TEST_F(FbIkMatrixTest, ProductsMatchPlainLoops) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<f32> value(-2.0f, 2.0f);
  for (auto [m, k, n] : {std::array<i32, 3>{3, 11, 5}, {1, 1, 1}, {9, 16, 9}, {4, 0, 3}}) {
    FbIkMatrix a = Make(m, k), b = Make(k, n), out = Empty();
    for (i32 i = 0; i < m * k; ++i) a.data[i] = value(rng);
    for (i32 i = 0; i < k * n; ++i) b.data[i] = value(rng);
    ASSERT_TRUE(orgl::Multiply(&out, a, b));
    ASSERT_EQ(out.rows, m);
    ASSERT_EQ(out.columns, n);
    for (i32 i = 0; i < m; ++i) {
      for (i32 j = 0; j < n; ++j) {
        f64 sum = 0;
        for (i32 l = 0; l < k; ++l) sum += f64{a.at(i, l)} * b.at(l, j);
        EXPECT_NEAR(out.at(i, j), sum, 1e-4) << m << "x" << k << "x" << n;
      }
    }
    Own(&out);
  }
  FbIkMatrix a = Make(2, 3), b = Make(2, 3), out = Empty();
  EXPECT_FALSE(orgl::Multiply(&out, a, b));

  // A Aᵀ through the symmetric product: both triangles filled.
  FbIkMatrix s = Make(5, 7), st = Make(7, 5), sym = Empty();
  for (i32 i = 0; i < 35; ++i) s.data[i] = value(rng);
  for (i32 i = 0; i < 5; ++i) {
    for (i32 j = 0; j < 7; ++j) st.at(j, i) = s.at(i, j);
  }
  ASSERT_TRUE(orgl::MultiplySymmetric(&sym, s, st));
  for (i32 i = 0; i < 5; ++i) {
    for (i32 j = 0; j < 5; ++j) {
      f64 sum = 0;
      for (i32 l = 0; l < 7; ++l) sum += f64{s.at(i, l)} * s.at(j, l);
      EXPECT_NEAR(sym.at(i, j), sum, 1e-4);
    }
  }
  Own(&sym);
  EXPECT_FLOAT_EQ(orgl::Norm(Make(3, 1, {3, 0, 4})), 5.0f);
}

TEST_F(FbIkMatrixTest, LuPivotsAndSolves) {
  orgl::FbIkLuDecomposition lu(&heap_);
  // A zero first pivot swaps the rows.
  ASSERT_TRUE(lu.Decompose(Make(2, 2, {0, 1, 2, 0})));
  EXPECT_EQ(lu.PivotIndex()[0], 1);
  FbIkMatrix x = Empty();
  ASSERT_TRUE(lu.BackSubstitute(Make(2, 1, {3, 4}), &x));
  EXPECT_FLOAT_EQ(x.data[0], 2.0f);
  EXPECT_FLOAT_EQ(x.data[1], 3.0f);
  // A zero diagonal left after elimination becomes 1e-20.
  ASSERT_TRUE(lu.Decompose(Make(2, 2, {1, 1, 1, 1})));
  EXPECT_EQ(lu.Decomposed().at(1, 1), 1e-20f);
  // A zero row fails, and the wrong right-hand side size is refused.
  EXPECT_FALSE(lu.Decompose(Make(2, 2, {1, 2, 0, 0})));
  EXPECT_FALSE(lu.BackSubstitute(Make(2, 1, {1, 1}), &x));
  ASSERT_TRUE(lu.Decompose(Make(2, 2, {2, 1, 1, 3})));
  EXPECT_FALSE(lu.BackSubstitute(Make(3, 1), &x));

  // A random well-conditioned system against double precision.
  std::mt19937 rng(3);
  std::uniform_real_distribution<f32> value(-1.0f, 1.0f);
  constexpr i32 n = 7;
  FbIkMatrix a = Make(n, n), b = Make(n, 1);
  for (i32 i = 0; i < n * n; ++i) a.data[i] = value(rng);
  for (i32 i = 0; i < n; ++i) a.at(i, i) += 4.0f, b.data[i] = value(rng);
  ASSERT_TRUE(lu.Decompose(a));
  ASSERT_TRUE(lu.BackSubstitute(b, &x));
  for (i32 i = 0; i < n; ++i) {
    f64 sum = 0;
    for (i32 j = 0; j < n; ++j) sum += f64{a.at(i, j)} * x.data[j];
    EXPECT_NEAR(sum, b.data[i], 1e-5);
  }
  Own(&x);
}

TEST_F(FbIkMatrixTest, OverRelaxationRunsTenSweeps) {
  // x_k = (1 − (−0.5)^k) b / a: 1.5, 0.75, 1.125, ... whatever the residual.
  FbIkMatrix x = Empty();
  ASSERT_TRUE(orgl::FbIkSolveSor(Make(1, 1, {4}), Make(1, 1, {2}), &x, false));
  EXPECT_FLOAT_EQ(x.data[0], (1.0f - std::pow(0.5f, 10.0f)) * 0.5f);
  // Started from the solution it stays there.
  x.data[0] = 0.5f;
  ASSERT_TRUE(orgl::FbIkSolveSor(Make(1, 1, {4}), Make(1, 1, {2}), &x, true));
  EXPECT_FLOAT_EQ(x.data[0], 0.5f);
  // A start vector of the wrong size is refused.
  EXPECT_FALSE(orgl::FbIkSolveSor(Make(2, 2, {1, 0, 0, 1}), Make(2, 1), &x, true));
  Own(&x);
}

}  // namespace fbik_matrix_test
