#pragma once
// The broad phase of a collision world: a box per shape and, at every step,
// the pairs of overlapping boxes of which at least one changed since the
// last step. The space around the changed boxes is cut into 8 intervals
// along the horizontal axis in which they spread most and 4 along the other
// one (cuts from their mean and deviation); the 32 buckets are swept apart,
// each over the boxes that reach into it sorted by their lower bound. A pair
// seen by two buckets is kept only by the one holding the lower corner of
// its overlap. Slab bit sets over the whole scene (per horizontal axis)
// pre-select the boxes that can reach the buckets.
//
// Floats are compared through their ordered bit patterns (−0 below +0).
#include <cstring>

#include "engine/collision/collision_jobs.h"
#include "engine/collision/primitives.h"
#include "engine/collision/spin_lock.h"

namespace orgl {

constexpr u32 kBroadPhaseBuckets = 32;
constexpr u32 kSplitIntervals = 8;
constexpr u32 kOtherIntervals = 4;
constexpr u32 kMaxSlabs = 64;
constexpr u32 kScratchBlocks = 16;
constexpr f32 kFloatMax = 3.4028235e38f;

// The world's shape list; the broad phase reads it.
struct SShapeList {
  u64 count = 0;
  u64 capacity = 0;
  CCollisionShape** shapes = nullptr;
};

struct SBroadPhaseProxy {
  f32 max[3];
  f32 min[3];
  // The step that last recomputed it: it moved when that is this step (no
  // flag to clear afterwards, on whichever thread has the proxy).
  u32 movedInStep;
};

// A proxy as a bucket sees it, its bounds as ordered keys.
struct SSweepEntry {
  i32 max[3];
  i32 min[3];
  i32 key;  // min along the split axis
  u16 index;
  u8 moved;
  u8 splitCode;
  u8 otherCode;
};

struct SPairBucket {
  u64 count = 0;
  u64 capacity = 0;
  u32* keys = nullptr;  // (smaller index << 16) | larger index
};

// The key by which two floats compare as the broad phase compares them.
inline i32 OrderedKey(f32 value) {
  i32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits < 0 ? bits ^ 0x7FFFFFFF : bits;
}

// Code of a box [min, max] against an interval [lo, hi] it overlaps: 0
// inside, 1 crosses hi only, 9 crosses lo only, 10 both. Two boxes whose
// codes add up to 18 or more both start below lo.
inline u8 IntervalCode(i32 min, i32 max, i32 lo, i32 hi) {
  return static_cast<u8>((min < lo ? 9 : 0) + (max > hi ? 1 : 0));
}

// What recomputing a run of the dirty list found: the union of the new
// bounds and the sums of their centres and squared centres.
struct SDirtyChunk {
  SBoundingBox bounds;
  f64 sum[3];
  f64 squares[3];
  u64 count;   // proxies with sound bounds
  u64 listed;  // proxies recomputed, sound or not
};
constexpr u64 kDirtyChunkMin = 64;
constexpr u64 kDirtyShapesPerThread = 256;
constexpr u64 kMaxCellShares = 12;
constexpr u64 kMaxDirtyChunks = 64;

struct SBroadPhaseParams {
  u32 threadCount;                    // OpenMP loops, ≥ 1
  IMemoryAllocator* allocator;        // temporary memory
  IMemoryAllocator* proxyAllocator;   // the per-proxy block; null: the first
  IMemoryAllocator* systemAllocator;  // pair buckets (the collision system's)
  u64 proxyGrowthStep;
  u32 primarySlabs;    // 1-64
  u32 secondarySlabs;  // 1-64
  bool parallelScratch;  // keep the scratch of the parallel forms
};

class CCollisionBroadPhase {
 public:
  void Init(const SBroadPhaseParams& params, const SShapeList* shapes);
  // Frees every block.
  void Release();

  // Room for c proxies in one block (proxies, slab bits, candidate sets,
  // cell lists, dirty list, free-slot stack and, for parallel steps, the
  // sweep scratch). Proxies, dirty list, free slots and slab bits keep their
  // contents. False, nothing changed, when the block cannot be had.
  bool ReserveProxies(u64 capacity);
  // Reuses a removed shape's dirty-list entry when one is free (the world's
  // Add).
  bool AppendDirtyShape(CCollisionShape* shape);
  // For the shape at index: out of the dirty list, its bounds into the
  // removed bounds (the world's Remove).
  void ForgetProxy(u64 index);
  void SwapProxies(u64 i, u64 l);
  void SwapSlabBits(u64 i, u64 l);
  // Dirty list and free slots emptied; the removed bounds cover everything,
  // so that the next step rebuilds the grid (the world's Clear).
  void Clear();

  // The shape's bounds into the proxy; false (all six values at the float
  // maximum, overlapping nothing) for bounds that are not finite.
  static bool UpdateProxyBounds(SBroadPhaseProxy* proxy, const CCollisionShape* shape);
  // Fills the 32 pair buckets. The forms: OpenMP when the parallel flag is
  // set without a runner, tasks on the runner when both are given, else in
  // order on this thread. False when memory ran out (pairs may be missing).
  bool UpdateBroadPhase(ITaskRunner* runner);
  // Dirty list emptied (the recompute cleared the flags), removed bounds
  // empty.
  void FinishBroadPhase();

  // Parts of the step, public for the tasks and tests.
  void BuildSlabBits(u32 slabAxis);   // 0 primary, 1 secondary: every proxy
  void UpdateSlabBits(u32 slabAxis);  // the dirty proxies only
  // Either of the two on share `share` of `shares` of the bit words.
  void SlabBitsShare(u32 slabAxis, bool build, u64 share, u64 shares);
  // The cells filled as FillCellsBySlabs would, from the gathered
  // candidates, in shares of their words: a counting pass on every share,
  // PlaceCellShares, then a writing pass.
  void FillCellShare(u64 share, u64 shares, bool write);
  void PlaceCellShares(u64 shares);
  // Recomputes chunk c of the dirty list (DirtyChunks of them) into its
  // slot: the union of the new bounds and the sums of their centres.
  void RecomputeDirtyChunk(u64 chunk);
  u64 DirtyChunks() const;
  void SweepBucketTwoLists(u32 bucket, SSweepEntry* moved, SSweepEntry* still);
  SSweepEntry* AcquireScratchBlock();
  void ReleaseScratchBlock(SSweepEntry* block);
  // SweepBucketTwoLists on a block taken from the scratch pool.
  void SweepBucketOnScratch(u32 bucket);

  const SPairBucket& Bucket(u32 k) const { return m_buckets[k]; }
  u64 PairCount() const;
  SDirtyShapeList* DirtyList() { return &m_dirty; }

  // ---- State ------------------------------------------------------------------------------
  u32 m_threadCount = 1;
  IMemoryAllocator* m_allocator = nullptr;
  IMemoryAllocator* m_proxyAllocator = nullptr;
  IMemoryAllocator* m_systemAllocator = nullptr;
  const SShapeList* m_shapeList = nullptr;
  u64 m_proxyCount = 0;
  u64 m_proxyCapacity = 0;
  SBroadPhaseProxy* m_proxies = nullptr;
  u64 m_slabWords = 0;  // u32 words per bit set (bit i = proxy i)
  u32* m_slabBits[2][kMaxSlabs] = {};  // [primary, secondary][slab]
  u32* m_candidates[2] = {};
  SSweepEntry* m_cells[kSplitIntervals] = {};
  u64 m_cellCounts[kSplitIntervals] = {};
  u64 m_cellShareAt[kMaxCellShares][kSplitIntervals] = {};  // counts, then offsets
  SPairBucket m_buckets[kBroadPhaseBuckets];
  SSweepEntry* m_scratch = nullptr;  // 32 lists of capacity entries
  SDirtyShapeList m_dirty;
  // Bucket tasks share 16 scratch blocks of two lists.
  CSpinLock m_poolLock;
  u32 m_poolFree[kScratchBlocks] = {};
  u32 m_poolFreeCount = 0;
  SBoundingBox m_grid{};     // G: every proxy at the last rebuild
  SBoundingBox m_dirtyBounds{};  // D: the proxies recomputed in this step
  SDirtyChunk m_dirtyChunks[kMaxDirtyChunks] = {};
  SDirtyChunk m_dirtyStats{};    // the chunks added up
  SBoundingBox m_removed{};  // R: grown by every removal since the last step
  f32 m_slabStart[2] = {};   // grid minimum along the primary and secondary axis
  f32 m_slabWidth[2] = {};
  u32 m_slabAxis[2] = {0, 2};  // primary, secondary: 0 x or 2 z
  u32 m_slabCount[2] = {1, 1};
  u32 m_splitAxis = 0;
  u32 m_otherAxis = 2;
  f32 m_splitLo[kSplitIntervals] = {}, m_splitHi[kSplitIntervals] = {};
  f32 m_otherLo[kOtherIntervals] = {}, m_otherHi[kOtherIntervals] = {};
  i32 m_splitLoKey[kSplitIntervals] = {}, m_splitHiKey[kSplitIntervals] = {};
  i32 m_otherLoKey[kOtherIntervals] = {}, m_otherHiKey[kOtherIntervals] = {};
  u8 m_parallel = 0;
  u32 m_step = 1;  // proxies recomputed in this step have movedInStep == m_step
  bool m_parallelScratch = false;
  u64 m_proxyGrowthStep = 0;
  u8 m_rebuilt = 0;            // G was recomputed in this step
  bool m_slabBitsStale = true;  // G changed since the bits were last built
  // Called on the thread that swept a bucket, right after its sweep (every
  // form): the world counts the bucket's jobs while its pairs and shapes
  // are in that thread's cache, with no loop of its own.
  using BucketSwept = void (*)(void* context, u32 bucket);
  BucketSwept m_bucketSwept = nullptr;
  void* m_bucketSweptContext = nullptr;
  // Pairs lost to a bucket that could not grow in this step.
  std::atomic<u64> m_droppedPairs{0};

 private:
  CSpinLock m_allocLock;  // bucket growth from parallel sweeps
  void* m_block = nullptr;

  u64 DirtyCount() const;
  u64 DirtyChunkSize() const;
  u32 RecomputeThreads() const;
  void RecomputeInto(u64 first, u64 end, SDirtyChunk* out);
  SBoundingBox GatherDirtyChunks();
  SBoundingBox RecomputeInOrder();
  SBoundingBox RecomputeInParts(ITaskRunner* runner);
  void RecoverDirtyList();
  void KeepShapesDirty();
  void NextStep();
  void UpdateGrid();
  void ComputeIntervals();
  void FillCell(u64 index, u64* at);
  u64 CellShares() const;
  SSweepEntry SweepEntryOf(u64 index) const;
  u64 SlabBitShares() const;
  void FillCellsBySlabs();
  void GatherSlabCandidates();
  void SetSlabBits(u32 slabAxis, const SBroadPhaseProxy& proxy, u64 index);
  u64 CopyBucketEntries(u32 bucket, SSweepEntry* moved, SSweepEntry* still, u64* movedCount);
  void AppendPair(SPairBucket& bucket, u32 key);
  bool SlabRange(u32 slabAxis, f32 lo, f32 hi, u32* first, u32* last) const;
  // Slab bits brought up to date and the cells filled through them.
  void PrepareSweeps();
  void FillScratchPool();
  bool SweepOnThisThread();
  void SweepInParts(ITaskRunner* runner);
};

}  // namespace orgl
