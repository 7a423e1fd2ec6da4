#include "engine/collision/broad_phase.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "engine/collision/collision_data.h"
#include "engine/collision/parallel_loops.h"
#include "engine/collision/step_phases.h"
#include "platform/thread.h"

namespace orgl {

namespace {

using V4 = S_FLOAT_VECTOR4;

constexpr SBoundingBox kEmptyBounds{{-kFloatMax, -kFloatMax, -kFloatMax, 0.0f},
                                    {kFloatMax, kFloatMax, kFloatMax, 0.0f}};
constexpr SBoundingBox kWholeSpace{{kFloatMax, kFloatMax, kFloatMax, 0.0f}, {-kFloatMax, -kFloatMax, -kFloatMax, 0.0f}};
constexpr u32 kBucketGrowth = 128;

f32& At(V4& v, u32 axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
f32 At(const V4& v, u32 axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

f32 OrderedMax(f32 a, f32 b) { return OrderedKey(a) >= OrderedKey(b) ? a : b; }
f32 OrderedMin(f32 a, f32 b) { return OrderedKey(a) <= OrderedKey(b) ? a : b; }

// Proxies whose bounds were refused hold the float maximum everywhere.
bool Valid(const SBroadPhaseProxy& p) { return p.max[0] != kFloatMax; }

void Grow(SBoundingBox* box, const f32 max[3], const f32 min[3]) {
  for (u32 a = 0; a < 3; ++a) {
    At(box->max, a) = OrderedMax(At(box->max, a), max[a]);
    At(box->min, a) = OrderedMin(At(box->min, a), min[a]);
  }
}
void Grow(SBoundingBox* box, const SBroadPhaseProxy& p) { Grow(box, p.max, p.min); }
void Grow(SBoundingBox* box, const SBoundingBox& other) {
  const f32 max[3] = {other.max.x, other.max.y, other.max.z}, min[3] = {other.min.x, other.min.y, other.min.z};
  Grow(box, max, min);
}

u64 AlignUp(u64 value) { return (value + 15) & ~u64{15}; }

// Interval edges e[0..count] from the range [a, b] and the mean and
// deviation of the changed shapes. Rounding may not reorder the cuts: every
// point of [a, b) must fall into exactly one interval.
void FixEdges(f32* e, u32 count) {
  for (u32 i = 1; i < count; ++i) e[i] = std::min(std::max(e[i], e[i - 1]), e[count]);
}

void SetIntervals(const f32* edges, u32 count, f32* lo, f32* hi, i32* loKey, i32* hiKey) {
  for (u32 k = 0; k < count; ++k) {
    lo[k] = edges[k];
    hi[k] = edges[k + 1];
    loKey[k] = OrderedKey(lo[k]);
    hiKey[k] = OrderedKey(hi[k]);
  }
}

// The mean lies strictly inside the range unless the changed shapes are all
// flat at one coordinate of the axis: then one interval over everything
// holds every pair (a flat shape reaches no interval starting at its own
// coordinate). An empty range gives none.
bool DegenerateRange(f32 a, f32 b, f32 mu, f32* edges, u32 count) {
  if (a < mu && mu < b) return false;
  const bool flat = a <= b;
  edges[0] = flat ? -kFloatMax : kFloatMax;
  for (u32 k = 1; k <= count; ++k) edges[k] = flat ? kFloatMax : -kFloatMax;
  return true;
}

void SplitEdges(f32 a, f32 b, f32 mu, f32 sigma, f32 e[kSplitIntervals + 1]) {
  if (DegenerateRange(a, b, mu, e, kSplitIntervals)) return;
  const f32 l = mu - a, r = b - mu;
  e[0] = a;
  if (l > 1.15f * sigma) {
    e[1] = mu - 1.15f * sigma;
    e[2] = mu - 0.67f * sigma;
    e[3] = mu - 0.32f * sigma;
  } else {
    e[1] = a + l / 4;
    e[2] = a + l / 2;
    e[3] = a + 3 * l / 4;
  }
  e[4] = mu;
  if (r > 1.15f * sigma) {
    e[5] = mu + 0.32f * sigma;
    e[6] = mu + 0.67f * sigma;
    e[7] = mu + 1.15f * sigma;
  } else {
    e[5] = mu + r / 4;
    e[6] = mu + r / 2;
    e[7] = mu + 3 * r / 4;
  }
  e[8] = b;
  FixEdges(e, kSplitIntervals);
}

void OtherEdges(f32 a, f32 b, f32 mu, f32 sigma, f32 e[kOtherIntervals + 1]) {
  if (DegenerateRange(a, b, mu, e, kOtherIntervals)) return;
  const f32 l = mu - a, r = b - mu;
  e[0] = a;
  e[1] = l > 0.67f * sigma ? mu - 0.67f * sigma : a + l / 2;
  e[2] = mu;
  e[3] = r > 0.67f * sigma ? mu + 0.67f * sigma : mu + r / 2;
  e[4] = b;
  FixEdges(e, kOtherIntervals);
}

}  // namespace

// ---- Set-up and memory ------------------------------------------------------------------------------

void CCollisionBroadPhase::Init(const SBroadPhaseParams& params, const SShapeList* shapes) {
  m_threadCount = std::max(params.threadCount, 1u);
  m_allocator = params.allocator;
  m_proxyAllocator = params.proxyAllocator ? params.proxyAllocator : params.allocator;
  m_systemAllocator = params.systemAllocator;
  m_proxyGrowthStep = params.proxyGrowthStep;
  m_slabCount[0] = std::clamp(params.primarySlabs, 1u, kMaxSlabs);
  m_slabCount[1] = std::clamp(params.secondarySlabs, 1u, kMaxSlabs);
  m_parallel = 0;
  m_parallelScratch = params.parallelScratch;
  m_shapeList = shapes;
  m_grid = kEmptyBounds;
  m_dirtyBounds = kEmptyBounds;
  m_removed = kEmptyBounds;
}

void CCollisionBroadPhase::Release() {
  if (m_block) m_proxyAllocator->Free(m_block);
  m_block = nullptr;
  m_proxies = nullptr;
  m_scratch = nullptr;
  m_proxyCapacity = 0;
  m_proxyCount = 0;
  m_dirty.count.store(0);
  m_dirty.capacity = 0;
  m_dirty.shapes = nullptr;
  m_dirty.freeCount = 0;
  m_dirty.freeSlots = nullptr;
  for (SPairBucket& bucket : m_buckets) {
    if (bucket.keys) m_systemAllocator->Free(bucket.keys);
    bucket = {};
  }
}

bool CCollisionBroadPhase::ReserveProxies(u64 capacity) {
  if (capacity <= m_proxyCapacity) return true;
  const u64 words = (capacity + 31) / 32;
  const u32 slabSets = m_slabCount[0] + m_slabCount[1];
  const u64 proxyBytes = AlignUp(capacity * sizeof(SBroadPhaseProxy));
  const u64 bitBytes = AlignUp((slabSets + 2) * words * sizeof(u32));
  const u64 cellBytes = AlignUp(kSplitIntervals * capacity * sizeof(SSweepEntry));
  const u64 listBytes = AlignUp(capacity * sizeof(CCollisionShape*));
  const u64 freeBytes = AlignUp(capacity * sizeof(u64));
  const u64 scratchBytes = m_parallelScratch ? AlignUp(kBroadPhaseBuckets * capacity * sizeof(SSweepEntry)) : 0;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
  u8* block = static_cast<u8*>(m_proxyAllocator->AllocAligned(
      proxyBytes + bitBytes + cellBytes + listBytes + freeBytes + scratchBytes, 16, &info));
  if (!block) return false;

  SBroadPhaseProxy* proxies = reinterpret_cast<SBroadPhaseProxy*>(block);
  u32* bits = reinterpret_cast<u32*>(block + proxyBytes);
  SSweepEntry* cells = reinterpret_cast<SSweepEntry*>(block + proxyBytes + bitBytes);
  CCollisionShape** dirty = reinterpret_cast<CCollisionShape**>(block + proxyBytes + bitBytes + cellBytes);
  u64* freeSlots = reinterpret_cast<u64*>(block + proxyBytes + bitBytes + cellBytes + listBytes);
  SSweepEntry* scratch =
      m_parallelScratch
          ? reinterpret_cast<SSweepEntry*>(block + proxyBytes + bitBytes + cellBytes + listBytes + freeBytes)
          : nullptr;

  // New proxies overlap nothing until their shapes are bounded.
  for (u64 i = 0; i < capacity; ++i) {
    SBroadPhaseProxy& p = proxies[i];
    if (i < m_proxyCapacity) {
      p = m_proxies[i];
      continue;
    }
    std::fill(p.max, p.max + 3, kFloatMax);
    std::fill(p.min, p.min + 3, kFloatMax);
    p.movedInStep = 0;
  }
  std::memset(bits, 0, (slabSets + 2) * words * sizeof(u32));
  for (u32 slot = 0; slot < 2; ++slot)
    for (u32 k = 0; k < m_slabCount[slot]; ++k) {
      u32* set = bits + (slot * m_slabCount[0] + k) * words;
      if (m_slabBits[slot][k]) std::memcpy(set, m_slabBits[slot][k], m_slabWords * sizeof(u32));
      m_slabBits[slot][k] = set;
    }
  m_candidates[0] = bits + slabSets * words;
  m_candidates[1] = bits + (slabSets + 1) * words;
  const u64 dirtyCount = std::min(m_dirty.count.load(std::memory_order_relaxed), m_dirty.capacity);
  if (dirtyCount) std::memcpy(dirty, m_dirty.shapes, dirtyCount * sizeof(CCollisionShape*));
  if (m_dirty.freeCount) std::memcpy(freeSlots, m_dirty.freeSlots, m_dirty.freeCount * sizeof(u64));
  for (u32 k = 0; k < kSplitIntervals; ++k) m_cells[k] = cells + k * capacity;

  if (m_block) m_proxyAllocator->Free(m_block);
  m_block = block;
  m_proxies = proxies;
  m_slabWords = words;
  m_scratch = scratch;
  m_dirty.shapes = dirty;
  m_dirty.freeSlots = freeSlots;
  m_dirty.capacity = capacity;
  m_proxyCapacity = capacity;
  return true;
}

// ---- Changes between steps --------------------------------------------------------------------------

bool CCollisionBroadPhase::AppendDirtyShape(CCollisionShape* shape) { return orgl::AppendDirtyShape(&m_dirty, shape); }

void CCollisionBroadPhase::ForgetProxy(u64 index) {
  CCollisionShape* shape = m_shapeList->shapes[index];
  if (shape->m_dirty) {
    const u64 count = std::min(m_dirty.count.load(std::memory_order_relaxed), m_dirty.capacity);
    for (u64 i = 0; i < count; ++i) {
      if (m_dirty.shapes[i] != shape) continue;
      m_dirty.shapes[i] = nullptr;
      if (m_dirty.freeCount < m_dirty.capacity) m_dirty.freeSlots[m_dirty.freeCount++] = i;
      break;
    }
  }
  SBroadPhaseProxy bounds;
  if (UpdateProxyBounds(&bounds, shape)) Grow(&m_removed, bounds);
}

void CCollisionBroadPhase::SwapProxies(u64 i, u64 l) {
  if (i < m_proxyCapacity && l < m_proxyCapacity) std::swap(m_proxies[i], m_proxies[l]);
}

void CCollisionBroadPhase::SwapSlabBits(u64 i, u64 l) {
  if (i >= m_proxyCapacity || l >= m_proxyCapacity) return;
  for (u32 slot = 0; slot < 2; ++slot)
    for (u32 k = 0; k < m_slabCount[slot]; ++k) {
      u32* set = m_slabBits[slot][k];
      const bool bi = set[i / 32] >> (i % 32) & 1, bl = set[l / 32] >> (l % 32) & 1;
      set[i / 32] = (set[i / 32] & ~(1u << (i % 32))) | u32{bl} << (i % 32);
      set[l / 32] = (set[l / 32] & ~(1u << (l % 32))) | u32{bi} << (l % 32);
    }
}

void CCollisionBroadPhase::Clear() {
  m_dirty.count.store(0, std::memory_order_relaxed);
  m_dirty.freeCount = 0;
  m_dirty.overflowed.store(false, std::memory_order_relaxed);
  m_removed = kWholeSpace;
}

// ---- Bounds ---------------------------------------------------------------------------------------------

bool CCollisionBroadPhase::UpdateProxyBounds(SBroadPhaseProxy* proxy, const CCollisionShape* shape) {
  SBoundingBox b;
  shape->GetBounds(&b);
  const f32 values[6] = {b.max.x, b.max.y, b.max.z, b.min.x, b.min.y, b.min.z};
  for (f32 v : values)
    if (!std::isfinite(v) || v == kFloatMax) {
      std::fill(proxy->max, proxy->max + 3, kFloatMax);
      std::fill(proxy->min, proxy->min + 3, kFloatMax);
      return false;
    }
  std::copy(values, values + 3, proxy->max);
  std::copy(values + 3, values + 6, proxy->min);
  return true;
}

void CCollisionBroadPhase::RecomputeInto(u64 first, u64 end, SDirtyChunk* out) {
  SDirtyChunk chunk{kEmptyBounds, {}, {}, 0, 0};
  for (u64 i = first; i < end; ++i) {
    CCollisionShape* shape = m_dirty.shapes[i];
    if (!shape) continue;
    // Cleared here, by the thread that has the shape's lines: clearing it at
    // the step's end fetched every line again (4 us for 2,048 shapes on
    // one thread, 22 on a team). A step that fails sets it again.
    shape->m_dirty = 0;
    if (shape->m_indexInWorld >= m_proxyCount) continue;
    SBroadPhaseProxy& proxy = m_proxies[shape->m_indexInWorld];
    ++chunk.listed;
    // Refused bounds stay out of D: one bad shape must not spoil everyone's step.
    if (!UpdateProxyBounds(&proxy, shape)) continue;
    proxy.movedInStep = m_step;
    Grow(&chunk.bounds, proxy);
    for (u32 a = 0; a < 3; ++a) {
      const f64 c = (static_cast<f64>(proxy.max[a]) + proxy.min[a]) / 2;
      chunk.sum[a] += c;
      chunk.squares[a] += c * c;
    }
    ++chunk.count;
  }
  *out = chunk;
}

// The dirty list is cut into chunks by its length alone, and their sums are
// added in chunk order, so every form and thread count gets the same
// statistics.
u64 CCollisionBroadPhase::DirtyCount() const {
  return std::min(m_dirty.count.load(std::memory_order_acquire), m_dirty.capacity);
}

u64 CCollisionBroadPhase::DirtyChunkSize() const {
  return std::max<u64>(kDirtyChunkMin, (DirtyCount() + kMaxDirtyChunks - 1) / kMaxDirtyChunks);
}

u64 CCollisionBroadPhase::DirtyChunks() const {
  const u64 size = DirtyChunkSize();
  return (DirtyCount() + size - 1) / size;
}

// A thread per kDirtyShapesPerThread changed shapes: fewer are not worth a
// hand-off (the chunks stay the same, only who runs them changes).
u32 CCollisionBroadPhase::RecomputeThreads() const {
  return static_cast<u32>(std::clamp<u64>(DirtyCount() / kDirtyShapesPerThread, 1, m_threadCount));
}

void CCollisionBroadPhase::RecomputeDirtyChunk(u64 chunk) {
  assert(chunk < kMaxDirtyChunks);
  const u64 size = DirtyChunkSize(), count = DirtyCount();
  const u64 first = std::min(chunk * size, count);
  RecomputeInto(first, std::min(first + size, count), &m_dirtyChunks[chunk]);
}

SBoundingBox CCollisionBroadPhase::GatherDirtyChunks() {
  SDirtyChunk total{kEmptyBounds, {}, {}, 0, 0};
  for (u64 c = 0, n = DirtyChunks(); c < n; ++c) {
    const SDirtyChunk& chunk = m_dirtyChunks[c];
    Grow(&total.bounds, chunk.bounds);
    for (u32 a = 0; a < 3; ++a) {
      total.sum[a] += chunk.sum[a];
      total.squares[a] += chunk.squares[a];
    }
    total.count += chunk.count;
    total.listed += chunk.listed;
  }
  m_dirtyStats = total;
  return total.bounds;
}

SBoundingBox CCollisionBroadPhase::RecomputeInOrder() {
  for (u64 c = 0, n = DirtyChunks(); c < n; ++c) RecomputeDirtyChunk(c);
  return GatherDirtyChunks();
}

// On OpenMP a static split (claimed chunks, which scatter the shapes over
// the team's caches, made the recompute, the sweeps and the job runs 10-15%
// slower on two threads); a runner's tasks claim the chunks. A
// member that starts late is handled by the team's size (CTeamSizer).
SBoundingBox CCollisionBroadPhase::RecomputeInParts(ITaskRunner* runner) {
  StepForStatic(runner, RecomputeThreads(), DirtyChunks(), [this](u64 c) { RecomputeDirtyChunk(c); });
  return GatherDirtyChunks();
}

// A refused append left a dirty shape out of the list: list every dirty
// shape again from the flags.
void CCollisionBroadPhase::RecoverDirtyList() {
  if (!m_dirty.overflowed.exchange(false, std::memory_order_acq_rel)) return;
  u64 count = 0;
  for (u64 i = 0; i < m_proxyCount; ++i)
    if (m_shapeList->shapes[i]->m_dirty) m_dirty.shapes[count++] = m_shapeList->shapes[i];
  m_dirty.count.store(count, std::memory_order_release);
  m_dirty.freeCount = 0;
}

// ---- Grid, statistics and intervals --------------------------------------------------------------------

void CCollisionBroadPhase::UpdateGrid() {
  const SBoundingBox &d = m_dirtyBounds, &r = m_removed, &g = m_grid;
  bool rebuild = false;
  for (u32 a = 0; a < 3; ++a) {
    const i32 gMax = OrderedKey(At(g.max, a)), gMin = OrderedKey(At(g.min, a));
    rebuild = rebuild || OrderedKey(At(d.max, a)) > gMax || OrderedKey(At(d.min, a)) < gMin ||
              OrderedKey(At(r.max, a)) >= gMax || OrderedKey(At(r.min, a)) <= gMin;
  }
  if (rebuild) {
    // When every proxy was recomputed (a shape is listed once), D is already
    // the union of the sound ones: a pass over them all on this thread would
    // only find it again (12 us for 2,048 shapes, each step they all move).
    if (m_dirtyStats.listed == m_proxyCount) {
      m_grid = d;
    } else {
      m_grid = kEmptyBounds;
      for (u64 i = 0; i < m_proxyCount; ++i)
        if (Valid(m_proxies[i])) Grow(&m_grid, m_proxies[i]);
    }
    m_rebuilt = 1;
    m_slabBitsStale = true;
  }
  const f32 extentX = m_grid.max.x - m_grid.min.x, extentZ = m_grid.max.z - m_grid.min.z;
  m_slabAxis[0] = extentZ > extentX ? 2 : 0;
  m_slabAxis[1] = 2 - m_slabAxis[0];
  for (u32 slot = 0; slot < 2; ++slot) {
    const u32 axis = m_slabAxis[slot];
    m_slabStart[slot] = At(m_grid.min, axis);
    m_slabWidth[slot] = (At(m_grid.max, axis) - At(m_grid.min, axis)) / static_cast<f32>(m_slabCount[slot]);
  }
}

void CCollisionBroadPhase::ComputeIntervals() {
  const f64* sum = m_dirtyStats.sum;
  const f64* squares = m_dirtyStats.squares;
  const u64 m = m_dirtyStats.count;
  f32 mean[3] = {}, deviation[3] = {};
  for (u32 a = 0; a < 3 && m; ++a) {
    const f64 mu = sum[a] / static_cast<f64>(m), variance = squares[a] / static_cast<f64>(m) - mu * mu;
    mean[a] = static_cast<f32>(mu);
    deviation[a] = variance > 0 ? static_cast<f32>(std::sqrt(variance)) : 0.0f;
  }
  const SBoundingBox& d = m_dirtyBounds;
  m_splitAxis = d.max.z - d.min.z > d.max.x - d.min.x ? 2 : 0;
  m_otherAxis = 2 - m_splitAxis;
  f32 split[kSplitIntervals + 1], other[kOtherIntervals + 1];
  const u32 s = m_splitAxis, o = m_otherAxis;
  SplitEdges(At(d.min, s), At(d.max, s), mean[s], deviation[s], split);
  OtherEdges(At(d.min, o), At(d.max, o), mean[o], deviation[o], other);
  SetIntervals(split, kSplitIntervals, m_splitLo, m_splitHi, m_splitLoKey, m_splitHiKey);
  SetIntervals(other, kOtherIntervals, m_otherLo, m_otherHi, m_otherLoKey, m_otherHiKey);
}

// ---- Slab bits and cells -------------------------------------------------------------------------------

bool CCollisionBroadPhase::SlabRange(u32 slabAxis, f32 lo, f32 hi, u32* first, u32* last) const {
  if (OrderedKey(lo) > OrderedKey(hi)) return false;
  const u32 count = m_slabCount[slabAxis];
  const f32 start = m_slabStart[slabAxis], width = m_slabWidth[slabAxis];
  if (!(width > 0.0f) || !std::isfinite(width)) {
    *first = 0;
    *last = count - 1;
    return true;
  }
  // Monotone in the value, so any two ranges that overlap share a slab.
  const auto index = [&](f32 v) -> u32 {
    const f32 t = (v - start) / width;
    if (!(t > 0.0f)) return 0;
    return t >= static_cast<f32>(count) ? count - 1 : static_cast<u32>(t);
  };
  *first = index(lo);
  *last = index(hi);
  return true;
}

void CCollisionBroadPhase::SetSlabBits(u32 slabAxis, const SBroadPhaseProxy& proxy, u64 index) {
  if (!Valid(proxy)) return;
  const u32 axis = m_slabAxis[slabAxis];
  u32 first, last;
  if (!SlabRange(slabAxis, proxy.min[axis], proxy.max[axis], &first, &last)) return;
  for (u32 k = first; k <= last; ++k) m_slabBits[slabAxis][k][index / 32] |= 1u << (index % 32);
}

// Starts from clear sets: a full build covers every proxy, and bits of
// shapes long gone would only widen the pre-selection.
void CCollisionBroadPhase::BuildSlabBits(u32 slabAxis) { SlabBitsShare(slabAxis, true, 0, 1); }

void CCollisionBroadPhase::UpdateSlabBits(u32 slabAxis) { SlabBitsShare(slabAxis, false, 0, 1); }

// Share `share` of `shares` owns a run of bit words and the proxies they
// stand for, so shares never write the same word.
void CCollisionBroadPhase::SlabBitsShare(u32 slabAxis, bool build, u64 share, u64 shares) {
  assert(share < shares);
  const u64 firstWord = m_slabWords * share / shares, endWord = m_slabWords * (share + 1) / shares;
  const u64 first = std::min(firstWord * 32, m_proxyCount), end = std::min(endWord * 32, m_proxyCount);
  if (build) {
    for (u32 k = 0; k < m_slabCount[slabAxis]; ++k)
      std::memset(m_slabBits[slabAxis][k] + firstWord, 0, (endWord - firstWord) * sizeof(u32));
    for (u64 i = first; i < end; ++i) SetSlabBits(slabAxis, m_proxies[i], i);
    return;
  }
  const u64 count = std::min(m_dirty.count.load(std::memory_order_acquire), m_dirty.capacity);
  for (u64 i = 0; i < count; ++i) {
    const CCollisionShape* shape = m_dirty.shapes[i];
    if (!shape) continue;
    const u64 index = shape->m_indexInWorld;
    if (index >= first && index < end) SetSlabBits(slabAxis, m_proxies[index], index);
  }
}

u64 CCollisionBroadPhase::SlabBitShares() const {
  return std::max<u64>(1, std::min<u64>({m_threadCount, m_slabWords, kMaxRunnerTasks / 2}));
}

void CCollisionBroadPhase::GatherSlabCandidates() {
  const u64 words = (m_proxyCount + 31) / 32;
  for (u32 slot = 0; slot < 2; ++slot) {
    u32* set = m_candidates[slot];
    std::memset(set, 0, words * sizeof(u32));
    const bool split = m_slabAxis[slot] == m_splitAxis;
    const f32 lo = split ? m_splitLo[0] : m_otherLo[0];
    const f32 hi = split ? m_splitHi[kSplitIntervals - 1] : m_otherHi[kOtherIntervals - 1];
    u32 first, last;
    if (!SlabRange(slot, lo, hi, &first, &last)) continue;
    for (u32 k = first; k <= last; ++k)
      for (u64 w = 0; w < words; ++w) set[w] |= m_slabBits[slot][k][w];
  }
  for (u64 w = 0; w < words; ++w) m_candidates[0][w] &= m_candidates[1][w];
}

SSweepEntry CCollisionBroadPhase::SweepEntryOf(u64 index) const {
  const SBroadPhaseProxy& p = m_proxies[index];
  SSweepEntry entry;
  for (u32 a = 0; a < 3; ++a) {
    entry.max[a] = OrderedKey(p.max[a]);
    entry.min[a] = OrderedKey(p.min[a]);
  }
  entry.key = entry.min[m_splitAxis];
  entry.index = static_cast<u16>(index);
  entry.moved = p.movedInStep == m_step;
  entry.splitCode = 0;
  entry.otherCode = 0;
  return entry;
}

// The entry goes to every interval the walk reaches, at at[k]++.
void CCollisionBroadPhase::FillCell(u64 index, u64* at) {
  SSweepEntry entry = SweepEntryOf(index);
  const u32 s = m_splitAxis;
  for (u32 k = 0; k < kSplitIntervals && m_splitLoKey[k] < entry.max[s]; ++k) {
    if (m_splitHiKey[k] <= entry.min[s]) continue;
    entry.splitCode = IntervalCode(entry.min[s], entry.max[s], m_splitLoKey[k], m_splitHiKey[k]);
    m_cells[k][at[k]++] = entry;
  }
}

void CCollisionBroadPhase::FillCellsBySlabs() {
  std::fill(m_cellCounts, m_cellCounts + kSplitIntervals, 0);
  GatherSlabCandidates();
  const u64 words = (m_proxyCount + 31) / 32;
  for (u64 w = 0; w < words; ++w)
    for (u32 bits = m_candidates[0][w]; bits; bits &= bits - 1) {
      const u64 i = w * 32 + static_cast<u64>(__builtin_ctz(bits));
      if (i < m_proxyCount) FillCell(i, m_cellCounts);
    }
}

u64 CCollisionBroadPhase::CellShares() const {
  return std::max<u64>(1, std::min<u64>({m_threadCount, (m_proxyCount + 31) / 32, kMaxCellShares}));
}

// Share `share` of `shares` of the candidate words. The first pass counts
// what each cell gets from the share; the second writes the entries from
// the share's offsets, so the cells end as FillCellsBySlabs fills them.
void CCollisionBroadPhase::FillCellShare(u64 share, u64 shares, bool write) {
  assert(share < shares && shares <= kMaxCellShares);
  const u64 words = (m_proxyCount + 31) / 32;
  // A copy: the shares' rows share cache lines.
  u64 at[kSplitIntervals] = {};
  if (write) std::copy(m_cellShareAt[share], m_cellShareAt[share] + kSplitIntervals, at);
  const u32 s = m_splitAxis;
  for (u64 w = words * share / shares, end = words * (share + 1) / shares; w < end; ++w)
    for (u32 bits = m_candidates[0][w]; bits; bits &= bits - 1) {
      const u64 i = w * 32 + static_cast<u64>(__builtin_ctz(bits));
      if (i >= m_proxyCount) continue;
      if (write) {
        FillCell(i, at);
        continue;
      }
      const i32 max = OrderedKey(m_proxies[i].max[s]), min = OrderedKey(m_proxies[i].min[s]);
      for (u32 k = 0; k < kSplitIntervals && m_splitLoKey[k] < max; ++k)
        if (m_splitHiKey[k] > min) ++at[k];
    }
  if (!write) std::copy(at, at + kSplitIntervals, m_cellShareAt[share]);
}

// Counts into offsets: each share starts where the shares before it end.
void CCollisionBroadPhase::PlaceCellShares(u64 shares) {
  for (u32 k = 0; k < kSplitIntervals; ++k) {
    u64 run = 0;
    for (u64 share = 0; share < shares; ++share) {
      const u64 count = m_cellShareAt[share][k];
      m_cellShareAt[share][k] = run;
      run += count;
    }
    m_cellCounts[k] = run;
  }
}

// ---- Sweeps -----------------------------------------------------------------------------------------------

u64 CCollisionBroadPhase::CopyBucketEntries(u32 bucket, SSweepEntry* moved, SSweepEntry* still, u64* movedCount) {
  const u32 cell = bucket / kOtherIntervals, j = bucket % kOtherIntervals, o = m_otherAxis;
  const i32 lo = m_otherLoKey[j], hi = m_otherHiKey[j];
  u64 nm = 0, ns = 0;
  for (u64 i = 0; i < m_cellCounts[cell]; ++i) {
    const SSweepEntry& e = m_cells[cell][i];
    if (e.max[o] <= lo || e.min[o] >= hi) continue;
    SSweepEntry& copy = still && !e.moved ? still[ns++] : moved[nm++];
    copy = e;
    copy.otherCode = IntervalCode(e.min[o], e.max[o], lo, hi);
  }
  const auto byKey = [](const SSweepEntry& a, const SSweepEntry& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  };
  std::sort(moved, moved + nm, byKey);
  if (still) std::sort(still, still + ns, byKey);
  *movedCount = nm;
  return ns;
}

void CCollisionBroadPhase::AppendPair(SPairBucket& b, u32 key) {
  if (b.count == b.capacity) {
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
    u32* keys;
    {
      CSpinLockGuard guard(m_allocLock);
      keys = static_cast<u32*>(
          m_systemAllocator->ReallocAligned(b.keys, (b.capacity + kBucketGrowth) * sizeof(u32), 16, &info));
    }
    if (!keys) {
      m_droppedPairs.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    b.keys = keys;
    b.capacity += kBucketGrowth;
  }
  b.keys[b.count++] = key;
}

namespace {

// Both boxes overlap strictly on every axis, and the bucket holds the lower
// corner of their overlap (not both start below either interval).
inline bool Paired(const SSweepEntry& e, const SSweepEntry& f, u32 s, u32 o) {
  return e.splitCode + f.splitCode < 18 && e.otherCode + f.otherCode < 18 && e.max[o] > f.min[o] &&
         f.max[o] > e.min[o] && e.max[1] > f.min[1] && f.max[1] > e.min[1] && f.max[s] > e.min[s];
}

inline u32 PairKey(const SSweepEntry& e, const SSweepEntry& f) {
  const u32 a = std::min(e.index, f.index), b = std::max(e.index, f.index);
  return a << 16 | b;
}

}  // namespace

void CCollisionBroadPhase::SweepBucketTwoLists(u32 bucket, SSweepEntry* moved, SSweepEntry* still) {
  // Filled in a copy: buckets share cache lines, and parallel sweeps would
  // pass them back and forth at every pair.
  SPairBucket pairs = m_buckets[bucket];
  u64 nm;
  const u64 ns = CopyBucketEntries(bucket, moved, still, &nm);
  const u32 s = m_splitAxis, o = m_otherAxis;
  for (u64 a = 0; a < nm; ++a) {
    const SSweepEntry& e = moved[a];
    for (u64 b = a + 1; b < nm && moved[b].key < e.max[s]; ++b)
      if (Paired(e, moved[b], s, o)) AppendPair(pairs, PairKey(e, moved[b]));
    for (u64 b = 0; b < ns && still[b].key < e.max[s]; ++b)
      if (Paired(e, still[b], s, o)) AppendPair(pairs, PairKey(e, still[b]));
  }
  m_buckets[bucket] = pairs;
}

SSweepEntry* CCollisionBroadPhase::AcquireScratchBlock() {
  // A runner may start more bucket tasks at once than there are blocks: the
  // extra ones wait for a block to come back (holders never wait).
  for (;;) {
    {
      CSpinLockGuard guard(m_poolLock);
      if (m_poolFreeCount) return m_scratch + m_poolFree[--m_poolFreeCount] * 2 * m_proxyCapacity;
    }
    plat::YieldThread();
  }
}

void CCollisionBroadPhase::ReleaseScratchBlock(SSweepEntry* block) {
  CSpinLockGuard guard(m_poolLock);
  m_poolFree[m_poolFreeCount++] = static_cast<u32>((block - m_scratch) / (2 * m_proxyCapacity));
}

void CCollisionBroadPhase::FillScratchPool() {
  m_poolFreeCount = kScratchBlocks;
  for (u32 b = 0; b < kScratchBlocks; ++b) m_poolFree[b] = kScratchBlocks - 1 - b;
}

void CCollisionBroadPhase::SweepBucketOnScratch(u32 bucket) {
  SSweepEntry* block = AcquireScratchBlock();
  SweepBucketTwoLists(bucket, block, block + m_proxyCapacity);
  ReleaseScratchBlock(block);
}

void CCollisionBroadPhase::PrepareSweeps() {
  const bool build = m_slabBitsStale;
  for (u32 slot = 0; slot < 2; ++slot) build ? BuildSlabBits(slot) : UpdateSlabBits(slot);
  m_slabBitsStale = false;
  phases::Mark(phases::eSlabBits);
  FillCellsBySlabs();
  phases::Mark(phases::eCells);
}

bool CCollisionBroadPhase::SweepOnThisThread() {
  PrepareSweeps();
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
  SSweepEntry* block = static_cast<SSweepEntry*>(m_allocator->Alloc(m_proxyCount * 2 * sizeof(SSweepEntry), &info));
  if (!block) return false;
  for (u32 k = 0; k < kBroadPhaseBuckets; ++k) {
    SweepBucketTwoLists(k, block, block + m_proxyCount);
    if (m_bucketSwept) m_bucketSwept(m_bucketSweptContext, k);
  }
  m_allocator->Free(block);
  phases::Mark(phases::eSweeps);
  return true;
}

// The slab bits and the cells in shares of words, then the buckets:
// the same two-list sweeps, each on a block of the scratch pool. Every part
// writes only its own words, cell or bucket, so the result is the
// sequential form's whichever thread runs it.
void CCollisionBroadPhase::SweepInParts(ITaskRunner* runner) {
  const bool build = m_slabBitsStale;
  const u64 shares = SlabBitShares();
  StepForStatic(runner, m_threadCount, 2 * shares,
                [&](u64 item) { SlabBitsShare(static_cast<u32>(item / shares), build, item % shares, shares); });
  m_slabBitsStale = false;
  GatherSlabCandidates();
  phases::Mark(phases::eSlabBits);
  const u64 cellShares = CellShares();
  StepForStatic(runner, m_threadCount, cellShares, [&](u64 share) { FillCellShare(share, cellShares, false); });
  PlaceCellShares(cellShares);
  StepForStatic(runner, m_threadCount, cellShares, [&](u64 share) { FillCellShare(share, cellShares, true); });
  phases::Mark(phases::eCells);
  FillScratchPool();
  StepForDynamic(runner, m_threadCount, kBroadPhaseBuckets,
                 [this](u64 k) {
                   SweepBucketOnScratch(static_cast<u32>(k));
                   if (m_bucketSwept) m_bucketSwept(m_bucketSweptContext, static_cast<u32>(k));
                 });
  phases::Mark(phases::eSweeps);
}

// ---- The step ------------------------------------------------------------------------------------------

bool CCollisionBroadPhase::UpdateBroadPhase(ITaskRunner* runner) {
  for (SPairBucket& bucket : m_buckets) bucket.count = 0;
  m_droppedPairs.store(0, std::memory_order_relaxed);
  const u64 n = m_shapeList->count;
  if (n > m_proxyCapacity && !ReserveProxies(n + m_proxyGrowthStep)) return false;
  m_proxyCount = n;
  if (n == 0) return true;
  m_rebuilt = 0;
  RecoverDirtyList();
  NextStep();

  const bool parallel = m_parallel && m_scratch;
  m_dirtyBounds = parallel ? RecomputeInParts(runner) : RecomputeInOrder();
  phases::Mark(phases::eRecompute);
  UpdateGrid();
  ComputeIntervals();
  phases::Mark(phases::eGridIntervals);

  if (parallel) SweepInParts(runner);
  const bool ok = (parallel || SweepOnThisThread()) && m_droppedPairs.load(std::memory_order_relaxed) == 0;
  if (!ok) KeepShapesDirty();
  return ok;
}

// The recompute cleared the flags; a failed step leaves its shapes dirty
// (and listed) for the next one.
void CCollisionBroadPhase::KeepShapesDirty() {
  for (u64 i = 0, count = DirtyCount(); i < count; ++i)
    if (CCollisionShape* shape = m_dirty.shapes[i]) shape->m_dirty = 1;
}

// A new stamp for the proxies this step recomputes. When the count wraps,
// every stamp starts again from 0, so an old one never looks current.
void CCollisionBroadPhase::NextStep() {
  if (++m_step != 0) return;
  for (u64 i = 0; i < m_proxyCapacity; ++i) m_proxies[i].movedInStep = 0;
  m_step = 1;
}

void CCollisionBroadPhase::FinishBroadPhase() {
  m_dirty.count.store(0, std::memory_order_release);
  m_dirty.freeCount = 0;
  m_removed = kEmptyBounds;
}

u64 CCollisionBroadPhase::PairCount() const {
  u64 total = 0;
  for (const SPairBucket& bucket : m_buckets) total += bucket.count;
  return total;
}

}  // namespace orgl
