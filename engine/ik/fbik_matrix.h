#pragma once
// The small dense kit of the full-body IK solver: a row-major f32 matrix
// record that grows keeping its contents, products over zero-padded 8-float
// rows, a Euclidean norm, an LU decomposition with implicit row scaling and
// partial pivoting, and successive over-relaxation. Single precision.
#include "engine/core/memory.h"

namespace orgl {

// A vector is a matrix of one column. Storage is 16-byte aligned (tag 18) from
// `allocator`, or from the engine system's allocator while that is null.
struct FbIkMatrix {
  f32* data = nullptr;
  i32 rows = 0;
  i32 columns = 0;
  i32 capacity = 0;  // floats
  IMemoryAllocator* allocator = nullptr;

  f32& at(i32 row, i32 column) { return data[row * columns + column]; }
  f32 at(i32 row, i32 column) const { return data[row * columns + column]; }
};

// Fresh zeroed storage of max(4, hint, rows × columns) floats; false (old
// storage kept) when it cannot be had.
[[nodiscard]] bool Allocate(FbIkMatrix* m, i32 rows, i32 columns, i32 capacityHint);
// Keeps the overlapping entries and zeroes new ones. A change of column count
// moves the entries to new storage; a change of row count reallocates only
// when the capacity is short.
[[nodiscard]] bool Resize(FbIkMatrix* m, i32 rows, i32 columns);
// Releases the storage; the record becomes 0 × 0 (the allocator is kept).
void FreeMatrix(FbIkMatrix* m);
// out = a × b; false on a size mismatch or a failed allocation. out must be
// neither input.
[[nodiscard]] bool Multiply(FbIkMatrix* out, const FbIkMatrix& a, const FbIkMatrix& b);
// As Multiply for a product known to be symmetric: the upper triangle is
// computed and mirrored.
[[nodiscard]] bool MultiplySymmetric(FbIkMatrix* out, const FbIkMatrix& a, const FbIkMatrix& b);
// Euclidean norm over the rows of a one-column matrix.
f32 Norm(const FbIkMatrix& v);

// The LU decomposition of a square matrix (a copy is decomposed).
class FbIkLuDecomposition {
 public:
  explicit FbIkLuDecomposition(IMemoryAllocator* allocator = nullptr);
  ~FbIkLuDecomposition();
  FbIkLuDecomposition(const FbIkLuDecomposition&) = delete;
  FbIkLuDecomposition& operator=(const FbIkLuDecomposition&) = delete;

  // False when the matrix is not square, storage cannot be had or a row is
  // all zero.
  [[nodiscard]] bool Decompose(const FbIkMatrix& m);
  // Solves with the last successful decomposition; false unless rhs has its
  // row count (out is resized to it).
  [[nodiscard]] bool BackSubstitute(const FbIkMatrix& rhs, FbIkMatrix* out) const;

  const FbIkMatrix& Decomposed() const { return m_lu; }
  const i32* PivotIndex() const { return m_index; }

 private:
  bool Reserve(i32 n);

  FbIkMatrix m_lu;
  i32* m_index = nullptr;
  f32* m_scale = nullptr;
  i32 m_reserved = 0;
};

// Ten over-relaxation sweeps (factor 1.5) of a x = rhs. With `start` set, x
// holds the starting vector; otherwise it is resized and starts at zero.
[[nodiscard]] bool FbIkSolveSor(const FbIkMatrix& a, const FbIkMatrix& rhs, FbIkMatrix* x, bool start);

}  // namespace orgl
