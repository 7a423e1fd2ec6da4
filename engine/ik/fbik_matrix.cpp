/*
 * Provides dense matrix storage, products, a norm and two ways to solve a square system: LU
 * factors reusable for several right-hand sides, or a fixed run of relaxation sweeps. Output
 * records are shaped by Resize before results go in, and float storage comes through AllocFloats.
 * Decompose must succeed before BackSubstitute accepts a non-empty system. Matrix records have no
 * destructor, so their holder ends them with FreeMatrix.
 */
#include "engine/ik/fbik_matrix.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "engine/core/system.h"

namespace orgl {

namespace {

// The heap is looked up again at each free, so the allocator this yields must stay the same while
// data is held.
IMemoryAllocator* MatrixHeap(const FbIkMatrix& m) {
  if (m.allocator) return m.allocator;
  return g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

f32* AllocFloats(IMemoryAllocator* heap, i64 count) {
  if (!heap || count <= 0 || count > (i64{1} << 28)) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPose);
  return static_cast<f32*>(heap->AllocAligned(static_cast<u64>(count) * sizeof(f32), 16, &info));
}

i32 RoundUp8(i32 n) { return (n + 7) & ~7; }

// Dot product of two zero-padded rows of `blocks` 8-float blocks.
inline f32 Dot8(const f32* __restrict a, const f32* __restrict b, i32 blocks) {
  f32 acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (i32 k = 0; k < blocks; ++k, a += 8, b += 8) {
    for (i32 l = 0; l < 8; ++l) acc[l] += a[l] * b[l];
  }
  return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

bool Product(FbIkMatrix* out, const FbIkMatrix& a, const FbIkMatrix& b, bool symmetric) {
  assert(out != &a && out != &b);
  if (a.columns != b.rows) return false;
  const i32 m = a.rows, n = b.columns, inner = RoundUp8(a.columns);
  if (!Resize(out, m, n)) return false;
  if (m == 0 || n == 0) return true;
  // AllocFloats refuses a zero count, so an empty inner dimension is answered here: 4 × 0 times 0
  // × 3 gives 4 × 3 zeros.
  if (inner == 0) {
    std::memset(out->data, 0, sizeof(f32) * m * n);
    return true;
  }
  IMemoryAllocator* heap = MatrixHeap(*out);
  // One scratch block holds m padded rows of a, then the n columns of b laid out as rows for Dot8.
  // With 11 inner entries each row takes 16 floats, and the five zeros add nothing. Failure here
  // leaves out already resized.
  f32* left = AllocFloats(heap, i64{inner} * (m + n));
  if (!left) return false;
  f32* right = left + i64{inner} * m;
  std::memset(left, 0, sizeof(f32) * inner * (m + n));
  for (i32 i = 0; i < m; ++i) std::memcpy(left + i * inner, a.data + i * a.columns, sizeof(f32) * a.columns);
  for (i32 k = 0; k < b.rows; ++k) {
    for (i32 j = 0; j < n; ++j) right[j * inner + k] = b.data[k * n + j];
  }
  const i32 blocks = inner / 8;
  for (i32 i = 0; i < m; ++i) {
    for (i32 j = symmetric ? i : 0; j < n; ++j) {
      const f32 v = Dot8(left + i * inner, right + j * inner, blocks);
      out->data[i * n + j] = v;
      if (symmetric && j < m && i < n) out->data[j * n + i] = v;
    }
  }
  heap->Free(left);
  return true;
}

}  // namespace

bool Allocate(FbIkMatrix* m, i32 rows, i32 columns, i32 capacityHint) {
  if (rows < 0 || columns < 0) return false;
  i64 capacity = i64{rows} * columns;
  if (capacity < capacityHint) capacity = capacityHint;
  if (capacity < 4) capacity = 4;
  // The old block is freed only once the new one exists, so failure leaves the record untouched.
  f32* data = AllocFloats(MatrixHeap(*m), capacity);
  if (!data) return false;
  std::memset(data, 0, sizeof(f32) * capacity);
  if (m->data) MatrixHeap(*m)->Free(m->data);
  m->data = data;
  m->rows = rows;
  m->columns = columns;
  m->capacity = static_cast<i32>(capacity);
  return true;
}

bool Resize(FbIkMatrix* m, i32 rows, i32 columns) {
  if (rows < 0 || columns < 0) return false;
  if (!m->data) return Allocate(m, rows, columns, 0);
  // An unchanged column count keeps the row stride, so entries can stay in place. A different one
  // needs the copying path even when the capacity suffices.
  if (columns == m->columns && i64{rows} * columns <= m->capacity) {
    if (rows > m->rows) {
      // Rows dropped by an earlier shrink still hold old values, so regrown rows must be cleared.
      std::memset(m->data + m->rows * columns, 0, sizeof(f32) * (rows - m->rows) * columns);
    }
    m->rows = rows;
    return true;
  }
  FbIkMatrix fresh;
  fresh.allocator = m->allocator;
  if (!Allocate(&fresh, rows, columns, 0)) return false;
  const i32 keepRows = rows < m->rows ? rows : m->rows;
  const i32 keepColumns = columns < m->columns ? columns : m->columns;
  for (i32 i = 0; i < keepRows; ++i) {
    std::memcpy(fresh.data + i * columns, m->data + i * m->columns, sizeof(f32) * keepColumns);
  }
  FreeMatrix(m);
  *m = fresh;
  return true;
}

void FreeMatrix(FbIkMatrix* m) {
  if (m->data) MatrixHeap(*m)->Free(m->data);
  m->data = nullptr;
  m->rows = m->columns = m->capacity = 0;
}

bool Multiply(FbIkMatrix* out, const FbIkMatrix& a, const FbIkMatrix& b) { return Product(out, a, b, false); }

bool MultiplySymmetric(FbIkMatrix* out, const FbIkMatrix& a, const FbIkMatrix& b) {
  return Product(out, a, b, true);
}

f32 Norm(const FbIkMatrix& v) {
  f32 sum = 0.0f;
  for (i32 i = 0; i < v.rows; ++i) sum += v.data[i * v.columns] * v.data[i * v.columns];
  return std::sqrt(sum);
}

// ---- LU ---------------------------------------------------------------------

FbIkLuDecomposition::FbIkLuDecomposition(IMemoryAllocator* allocator) { m_lu.allocator = allocator; }

FbIkLuDecomposition::~FbIkLuDecomposition() {
  // m_scale points into the block that starts at m_index, so this frees both.
  if (m_index) MatrixHeap(m_lu)->Free(m_index);
  FreeMatrix(&m_lu);
}

bool FbIkLuDecomposition::Reserve(i32 n) {
  if (n <= m_reserved) return true;
  // Pivot indices and scale factors share one block.
  f32* block = AllocFloats(MatrixHeap(m_lu), i64{n} * 2);
  if (!block) return false;
  if (m_index) MatrixHeap(m_lu)->Free(m_index);
  m_index = reinterpret_cast<i32*>(block);
  m_scale = block + n;
  m_reserved = n;
  return true;
}

bool FbIkLuDecomposition::Decompose(const FbIkMatrix& source) {
  const i32 n = source.rows;
  if (source.columns != n || !Reserve(n) || !Resize(&m_lu, n, n)) return false;
  // With rows at 0 and columns at n, a pass that fails below makes BackSubstitute refuse the
  // half-made factors.
  m_lu.rows = 0;  // not decomposed until the end
  if (n > 0) std::memcpy(m_lu.data, source.data, sizeof(f32) * n * n);
  f32* a = m_lu.data;
  for (i32 i = 0; i < n; ++i) {
    f32 largest = 0.0f;
    for (i32 j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(a[i * n + j]));
    if (largest == 0.0f) return false;
    m_scale[i] = 1.0f / largest;
  }
  for (i32 k = 0; k < n; ++k) {
    i32 pivot = k;
    f32 best = -1.0f;
    for (i32 i = k; i < n; ++i) {
      // Candidates are weighed against their row's largest source entry. For rows {0, 1} and {2,
      // 0}, column 0 gives 0 and 2 × 0.5 = 1, so row 1 becomes the pivot.
      const f32 v = std::fabs(a[i * n + k]) * m_scale[i];
      if (v > best) {
        best = v;
        pivot = i;
      }
    }
    if (pivot != k) {
      // Whole rows move, including multipliers already stored left of column k, so BackSubstitute
      // can apply the swaps one by one as it eliminates.
      for (i32 j = 0; j < n; ++j) {
        const f32 t = a[pivot * n + j];
        a[pivot * n + j] = a[k * n + j];
        a[k * n + j] = t;
      }
      m_scale[pivot] = m_scale[k];
    }
    m_index[k] = pivot;
    // A singular matrix can therefore still succeed: {1, 1, 1, 1} leaves 1 - 1 × 1 = 0 here.
    if (a[k * n + k] == 0.0f) a[k * n + k] = 1e-20f;
    const f32 diagonal = a[k * n + k];
    for (i32 i = k + 1; i < n; ++i) {
      const f32 factor = a[i * n + k] /= diagonal;
      for (i32 j = k + 1; j < n; ++j) a[i * n + j] -= factor * a[k * n + j];
    }
  }
  m_lu.rows = n;
  return true;
}

bool FbIkLuDecomposition::BackSubstitute(const FbIkMatrix& rhs, FbIkMatrix* out) const {
  const i32 n = m_lu.rows;
  if (m_lu.columns != n || rhs.rows != n || rhs.columns != 1 || !Resize(out, n, 1)) return false;
  if (n > 0) std::memcpy(out->data, rhs.data, sizeof(f32) * n);
  const f32* a = m_lu.data;
  f32* x = out->data;
  i32 first = -1;
  for (i32 i = 0; i < n; ++i) {
    // Replays the row swap of step i on the right-hand side. After pivoting {0, 1, 2, 0}, {3, 4}
    // becomes {4, 3}, and the second loop gives 3 / 1 = 3 and 4 / 2 = 2.
    const i32 p = m_index[i];
    f32 sum = x[p];
    x[p] = x[i];
    if (first >= 0) {
      for (i32 j = first; j < i; ++j) sum -= a[i * n + j] * x[j];
    } else if (sum != 0.0f) {
      first = i;
    }
    x[i] = sum;
  }
  for (i32 i = n - 1; i >= 0; --i) {
    f32 sum = x[i];
    for (i32 j = i + 1; j < n; ++j) sum -= a[i * n + j] * x[j];
    x[i] = sum / a[i * n + i];
  }
  return true;
}

// ---- over-relaxation ----------------------------------------------------------

bool FbIkSolveSor(const FbIkMatrix& a, const FbIkMatrix& rhs, FbIkMatrix* x, bool start) {
  const i32 n = a.rows;
  if (a.columns != n || rhs.rows != n || rhs.columns != 1) return false;
  if (start) {
    if (x->rows != n || x->columns != 1) return false;
  } else {
    if (!Resize(x, n, 1)) return false;
    if (n > 0) std::memset(x->data, 0, sizeof(f32) * n);
  }
  constexpr i32 kSweeps = 10;
  constexpr f32 kRelaxation = 1.5f;
  // There is no convergence test, so a true result says the sizes fit, not that the residual is
  // small.
  for (i32 sweep = 0; sweep < kSweeps; ++sweep) {
    for (i32 i = 0; i < n; ++i) {
      // Uses entries already updated in this sweep. For a = 4 and rhs = 2 from zero, x goes to 1.5
      // × 2 / 4 = 0.75, then 0.75 - 1.5 × 1 / 4 = 0.375, closing in on 0.5.
      f32 residual = rhs.data[i];
      for (i32 j = 0; j < n; ++j) residual -= a.data[i * n + j] * x->data[j];
      x->data[i] += kRelaxation * residual / a.data[i * n + i];
    }
  }
  return true;
}

}  // namespace orgl
