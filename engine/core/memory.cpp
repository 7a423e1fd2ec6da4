/*
 * Carves one caller-supplied region into blocks whose headers form a chain in address order, and
 * keeps the free ones in linked lists chosen by payload size. An allocation searches the highest
 * list that holds a block, cuts off what it needs and lists the remainder; a free merges the block
 * with free neighbours and lists the result. Both rely on free blocks never being adjacent and on
 * m_highestClass never lying below the highest filled list. A second class forwards to the same
 * heap with one shared lock held around each forwarded call.
 */
#include "engine/core/memory.h"

#include <algorithm>
#include <cstring>

#include "engine/core/system.h"
#include "platform/sync.h"

namespace orgl {

// One pointer serves every heap of the process and is not owned here. While it is null, a failed
// request shows only in the null result.
IAllocationFailureHandler* g_pAllocationFailureHandler = nullptr;

// Header words: the block before this one in address order; the payload
// size (negative while used); free-list links, or the allocation info while
// used. A header may be longer than these four words when the alignment is.
struct CMemoryAllocator::Block {
  Block* prevInMemory;
  i64 size;
  union {
    Block* prevFree;
    u64 tag;
  };
  union {
    Block* nextFree;
    u64 extra;
  };

  // Zero counts as free: an aligned allocation can leave a gap that holds a header and no payload.
  bool IsFree() const { return size >= 0; }
  u64 Payload() const { return static_cast<u64>(size < 0 ? -size : size); }
};
static_assert(sizeof(void*) == 8 && sizeof(i64) == 8, "64-bit headers");

void* IMemoryAllocator::AllocZeroed(u64 size, const S_ALLOCATION_INFO* info) {
  void* p = Alloc(size, info);
  // Only the requested bytes are cleared; padding added by rounding keeps its old contents.
  if (p) std::memset(p, 0, size);
  return p;
}

void* IMemoryAllocator::AllocAlignedZeroed(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  void* p = AllocAligned(size, alignment, info);
  if (p) std::memset(p, 0, size);
  return p;
}

// ---- CMemoryAllocator -------------------------------------------------------

bool CMemoryAllocator::Initialize(void* base, u64 size, u32 alignLog2, u32 classShift, u32 classCount) {
  // Disabled first, so each early return below leaves a heap that refuses requests, even if it was
  // initialised before.
  m_base = nullptr;
  if (!base || classCount == 0 || alignLog2 > 12) return false;
  const u64 a = u64{1} << alignLog2;
  // The header is a multiple of the alignment, so an aligned block start gives an aligned payload:
  // alignment 16 gives 32, alignment 64 gives 64.
  const u64 h = std::max<u64>(32, (32 + a - 1) & ~(a - 1));
  const uptr b = reinterpret_cast<uptr>(base);
  // Blocks begin at the first aligned address after the list heads. With a 16-aligned base, 256
  // bytes and 16 classes, the heads take 128 and 128 stay usable: a 32-byte header and 96 bytes of
  // payload.
  const uptr first = (b + 8ull * classCount + a - 1) & ~(a - 1);
  if (first < b || size < first - b) return false;
  const u64 usable = (size - (first - b)) & ~(a - 1);
  if (usable < h + a) return false;

  m_alignment = a;
  m_headerSize = h;
  // Payloads are multiples of the alignment, so a smaller shift would leave classes that no size
  // maps to.
  m_classShift = std::max(classShift, alignLog2);
  m_classCount = classCount;
  m_freeLists = static_cast<Block**>(base);
  m_firstBlock = reinterpret_cast<Block*>(first);
  m_totalSize = usable;
  m_end = reinterpret_cast<u8*>(first) + usable;
  // Must be set before Reset, which returns at once while m_base is null.
  m_base = static_cast<u8*>(base);
  Reset();
  return true;
}

// Rebuilds the heap as a single free block without visiting the old ones, so pointers handed out
// earlier become invalid.
void CMemoryAllocator::Reset() {
  if (!m_base) return;
  m_usedSize = 0;
  m_peakUsedSize = 0;
  for (u32 i = 0; i < m_classCount; ++i) m_freeLists[i] = nullptr;
  Block* b = m_firstBlock;
  b->prevInMemory = nullptr;
  b->size = static_cast<i64>(m_totalSize - m_headerSize);
  b->prevFree = nullptr;
  b->nextFree = nullptr;
  PushFree(b);
  m_highestClass = static_cast<i32>(ClassOf(b->Payload()));
}

u64 CMemoryAllocator::RoundSize(u64 size) const {
  // A zero request still takes one alignment unit. A used block's negated size is therefore never
  // 0, which would read as free.
  if (size == 0) return m_alignment;
  return (size + m_alignment - 1) & ~(m_alignment - 1);
}

// The class rises with the payload and the last one is open-ended: with shift 4 and 16 classes, 96
// goes to class 6, and 240 or more to class 15.
u32 CMemoryAllocator::ClassOf(u64 payload) const {
  return static_cast<u32>(std::min<u64>(payload >> m_classShift, m_classCount - 1));
}

CMemoryAllocator::Block* CMemoryAllocator::NextOf(Block* block) const {
  u8* next = reinterpret_cast<u8*>(block) + m_headerSize + block->Payload();
  return next < m_end ? reinterpret_cast<Block*>(next) : nullptr;
}

void CMemoryAllocator::PushFree(Block* block) {
  Block*& head = m_freeLists[ClassOf(block->Payload())];
  block->prevFree = nullptr;
  block->nextFree = head;
  if (head) head->prevFree = block;
  head = block;
}

// The size must still be the one the block was listed under, because a block at the head of a list
// finds that list through its size. Callers therefore unlink first and resize afterwards.
void CMemoryAllocator::RemoveFree(Block* block) {
  if (block->prevFree) block->prevFree->nextFree = block->nextFree;
  else m_freeLists[ClassOf(block->Payload())] = block->nextFree;
  if (block->nextFree) block->nextFree->prevFree = block->prevFree;
  block->prevFree = nullptr;
  block->nextFree = nullptr;
}

// Lowers m_highestClass past empty lists and leaves it there for later calls. When nothing is free
// it returns -1 and puts the mark back to 0, a valid index for the next call.
i32 CMemoryAllocator::FindSearchClass() {
  while (m_freeLists[m_highestClass] == nullptr) {
    if (--m_highestClass < 0) {
      m_highestClass = 0;
      return -1;
    }
  }
  return m_highestClass;
}

// Turns a free block into a used one. The caller passes listed as false for a block it has just
// carved, which is in no list yet.
void* CMemoryAllocator::TakeBlock(Block* block, u64 rounded, bool listed, const S_ALLOCATION_INFO* info) {
  if (listed) RemoveFree(block);
  u64 taken = block->Payload();
  // A split needs room for a header and some payload. Taking 80 from 96 would need more than 112,
  // so all 96 are handed out and counted as used; taking 80 from 256 leaves a free block of 256 -
  // 32 - 80 = 144.
  if (m_headerSize + rounded < taken) {
    auto* rest = reinterpret_cast<Block*>(reinterpret_cast<u8*>(block) + m_headerSize + rounded);
    rest->prevInMemory = block;
    rest->size = static_cast<i64>(taken - m_headerSize - rounded);
    if (Block* after = NextOf(rest)) after->prevInMemory = rest;
    PushFree(rest);
    taken = rounded;
  }
  block->size = -static_cast<i64>(taken);
  block->tag = info ? info->tag : 0;
  block->extra = info ? info->extra : 0;
  m_usedSize += taken;
  m_peakUsedSize = std::max(m_peakUsedSize, m_usedSize);
  return reinterpret_cast<u8*>(block) + m_headerSize;
}

void* CMemoryAllocator::Alloc(u64 size, const S_ALLOCATION_INFO* info) {
  // Sizes beyond the heap would wrap when rounded; no block can serve them.
  if (m_base && size <= m_totalSize) {
    const u64 r = RoundSize(size);
    const i32 cls = FindSearchClass();
    if (cls >= 0) {
      // One class is enough: lower classes hold only smaller payloads, so if nothing here fits,
      // nothing does. Within the class the first fit wins.
      for (Block* b = m_freeLists[cls]; b; b = b->nextFree) {
        if (b->Payload() >= r) return TakeBlock(b, r, true, info);
      }
    }
  }
  if (g_pAllocationFailureHandler) g_pAllocationFailureHandler->OnAllocFailed(size, info, this);
  return nullptr;
}

void* CMemoryAllocator::AllocAlignedImpl(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  if (!m_base) return nullptr;
  if (alignment <= m_alignment) return Alloc(size, info);
  // The masks below need a power of two, and the size limit keeps RoundSize from wrapping.
  if (size > m_totalSize || (alignment & (alignment - 1)) != 0) return nullptr;
  const u64 r = RoundSize(size);
  const i32 cls = FindSearchClass();
  if (cls < 0) return nullptr;
  const u64 h = m_headerSize;
  for (Block* b = m_freeLists[cls]; b; b = b->nextFree) {
    const u64 payload = b->Payload();
    if (payload < r) continue;
    const uptr p = reinterpret_cast<uptr>(b) + h;
    uptr q = (p + alignment - 1) & ~(alignment - 1);
    u64 pad = q - p;
    // With a 32-byte header and alignment 256, a payload at offset 240 gives a pad of 16, so the
    // target moves from 256 to 512 and the pad becomes 272.
    if (pad > 0 && pad < h) {  // no room for a header in the gap
      q = (p + h + alignment - 1) & ~(alignment - 1);
      pad = q - p;
    }
    // pad is compared first because payload - pad is unsigned and would wrap.
    if (pad > payload || h + r > payload - pad) continue;
    if (pad == 0) return TakeBlock(b, r, true, info);

    // The gap stays a free block in front of the aligned one.
    auto* aligned = reinterpret_cast<Block*>(q - h);
    aligned->prevInMemory = b;
    aligned->size = static_cast<i64>(payload - pad);
    aligned->prevFree = nullptr;
    aligned->nextFree = nullptr;
    RemoveFree(b);
    // The gap keeps b's header, while the aligned block's header takes the last h bytes of the
    // pad: a pad of 48 leaves 16 bytes of payload.
    b->size = static_cast<i64>(pad - h);
    PushFree(b);
    if (Block* after = NextOf(aligned)) after->prevInMemory = aligned;
    return TakeBlock(aligned, r, false, info);
  }
  return nullptr;
}

void* CMemoryAllocator::AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  void* p = AllocAlignedImpl(size, alignment, info);
  // Small alignments are passed on to Alloc, which has already reported its own failure by now, so
  // the handler then hears of one request twice.
  if (!p && g_pAllocationFailureHandler) g_pAllocationFailureHandler->OnAllocAlignedFailed(size, alignment, info);
  return p;
}

// Growing never extends a block in place: it allocates, copies and frees, so the pointer changes.
// A null info clears the tag even when the block stays where it is.
void* CMemoryAllocator::Realloc(void* pointer, u64 size, const S_ALLOCATION_INFO* info) {
  void* result = nullptr;
  if (m_base) {
    if (!pointer) return Alloc(size, info);
    auto* b = reinterpret_cast<Block*>(static_cast<u8*>(pointer) - m_headerSize);
    const u64 c = b->Payload();
    if (c >= size) {  // blocks never shrink
      b->tag = info ? info->tag : 0;
      b->extra = info ? info->extra : 0;
      return pointer;
    }
    result = Alloc(size, info);
    // The old block is freed only after the copy, so a failed growth leaves it and its contents
    // intact. Here c is smaller than size, so the whole old payload fits.
    if (result) {
      std::memcpy(result, pointer, c);
      Free(pointer);
      return result;
    }
  }
  if (g_pAllocationFailureHandler) g_pAllocationFailureHandler->OnReallocFailed(pointer, size, info);
  return nullptr;
}

void* CMemoryAllocator::ReallocAligned(void* pointer, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  void* result = nullptr;
  if (m_base) {
    if (!pointer) return AllocAligned(size, alignment, info);
    auto* b = reinterpret_cast<Block*>(static_cast<u8*>(pointer) - m_headerSize);
    const u64 c = b->Payload();
    // Alignment 0 is kept away from the modulo and goes on to AllocAligned, which handles it as a
    // plain request.
    if (alignment != 0 && reinterpret_cast<uptr>(pointer) % alignment == 0 && c >= size) {
      b->tag = info ? info->tag : 0;
      b->extra = info ? info->extra : 0;
      return pointer;
    }
    result = AllocAligned(size, alignment, info);
    if (result) {
      // Misalignment alone can force the move, so the old payload may be larger than the new
      // block.
      std::memcpy(result, pointer, std::min(c, size));
      Free(pointer);
      return result;
    }
  }
  if (g_pAllocationFailureHandler) {
    g_pAllocationFailureHandler->OnReallocAlignedFailed(pointer, size, alignment, info);
  }
  return nullptr;
}

void CMemoryAllocator::Free(void* pointer) {
  if (!pointer || !m_base) return;
  auto* b = reinterpret_cast<Block*>(static_cast<u8*>(pointer) - m_headerSize);
  const u64 payload = b->Payload();
  m_usedSize -= payload;

  Block* current = b;
  // One look each way is enough because free blocks are never adjacent. With 32-byte headers,
  // freeing 64 bytes between two free blocks of 64 grows the first to 160 and then to 256.
  Block* prev = b->prevInMemory;
  if (prev && prev->IsFree()) {
    RemoveFree(prev);
    prev->size += static_cast<i64>(m_headerSize + payload);
    current = prev;
    if (Block* after = NextOf(current)) after->prevInMemory = current;
  } else {
    b->size = static_cast<i64>(payload);
  }
  if (Block* next = NextOf(current); next && next->IsFree()) {
    RemoveFree(next);
    current->size += static_cast<i64>(m_headerSize + next->Payload());
    if (Block* after = NextOf(current)) after->prevInMemory = current;
  }
  PushFree(current);
  // PushFree does not raise the mark, and a merged block may belong to a higher class than any
  // listed so far; without this line the search would miss it.
  m_highestClass = std::max(m_highestClass, static_cast<i32>(ClassOf(current->Payload())));
}

u64 CMemoryAllocator::GetLargestFreeSize() {
  if (!m_base) return 0;
  // The first filled class from the top holds the largest block, but its list can mix sizes and
  // has to be walked.
  for (i32 cls = m_highestClass; cls >= 0; --cls) {
    if (!m_freeLists[cls]) continue;
    u64 largest = 0;
    for (Block* b = m_freeLists[cls]; b; b = b->nextFree) largest = std::max(largest, b->Payload());
    return largest;
  }
  return 0;
}

u64 CMemoryAllocator::GetUsedSizeByTag(u16 tag) {
  if (!m_base) return 0;
  u64 sum = 0;
  for (Block* b = m_firstBlock; b; b = NextOf(b)) {
    if (!b->IsFree() && static_cast<u16>(b->tag) == tag) sum += b->Payload();
  }
  return sum;
}

u32 CMemoryAllocator::CountUsedBlocks() {
  // All ones marks a disabled heap, so it cannot be mistaken for an enabled one with nothing in
  // use.
  if (!m_base) return 0xFFFFFFFFu;
  u32 n = 0;
  for (Block* b = m_firstBlock; b; b = NextOf(b)) n += b->IsFree() ? 0 : 1;
  return n;
}

u64 CMemoryAllocator::GetBlockSize(void* pointer) {
  return reinterpret_cast<Block*>(static_cast<u8*>(pointer) - m_headerSize)->Payload();
}

S_ALLOCATION_INFO* CMemoryAllocator::GetBlockHeader(void* pointer) {
  // Skips prevInMemory and size; tag and extra follow in the order of S_ALLOCATION_INFO. This
  // holds only while the block is used, since a free one keeps its list links there.
  return reinterpret_cast<S_ALLOCATION_INFO*>(static_cast<u8*>(pointer) - m_headerSize + 16);
}

bool CMemoryAllocator::CheckHeap(S_HEAP_REPORT* report) const {
  if (!m_base) return false;
  S_HEAP_REPORT r{};
  Block* prev = nullptr;
  bool prevFree = false;
  for (Block* b = m_firstBlock; b; b = NextOf(b)) {
    if (b->prevInMemory != prev) return false;
    if (b->IsFree()) {
      if (prevFree) return false;
      ++r.freeBlocks;
      r.freeBytes += b->Payload();
      // Listed in its own class.
      Block* it = m_freeLists[ClassOf(b->Payload())];
      while (it && it != b) it = it->nextFree;
      if (!it) return false;
    } else {
      ++r.usedBlocks;
      r.usedBytes += b->Payload();
    }
    r.spanBytes += m_headerSize + b->Payload();
    if (reinterpret_cast<u8*>(b) + m_headerSize + b->Payload() > m_end) return false;
    prevFree = b->IsFree();
    prev = b;
  }
  u32 listed = 0;
  // The first walk proved that free blocks are listed; this one checks links and classes, and the
  // final count exposes extra entries. The report is written only after both walks pass, even if
  // the totals then disagree.
  for (u32 cls = 0; cls < m_classCount; ++cls) {
    Block* before = nullptr;
    for (Block* b = m_freeLists[cls]; b; b = b->nextFree) {
      if (!b->IsFree() || ClassOf(b->Payload()) != cls || b->prevFree != before) return false;
      if (static_cast<i32>(cls) > m_highestClass) return false;
      before = b;
      ++listed;
    }
  }
  if (report) *report = r;
  return listed == r.freeBlocks && r.spanBytes == m_totalSize && r.usedBytes == m_usedSize;
}

// ---- CSafeMemoryAllocator ----------------------------------------------------

namespace {
class AllocatorLock {
 public:
  AllocatorLock() : m_cs(GetAllocatorLock()) { plat::EnterCriticalSection(m_cs); }
  ~AllocatorLock() { plat::LeaveCriticalSection(m_cs); }

 private:
  plat::CRITICAL_SECTION* m_cs;
};
}  // namespace

bool CSafeMemoryAllocator::Initialize(void* base, u64 size, u32 alignLog2, u32 classShift, u32 classCount) {
  AllocatorLock lock;
  return m_allocator.Initialize(base, size, alignLog2, classShift, classCount);
}

void CSafeMemoryAllocator::Terminate() {
  AllocatorLock lock;
  m_allocator.Terminate();
}

// The lock object lives until the forwarded call has returned, so zeroing, copying and the failure
// handler all run under the lock. Calls nested within m_allocator reach the plain heap and do not
// lock again.
#define TALV_LOCKED(call) \
  AllocatorLock lock;     \
  return m_allocator.call

u64 CSafeMemoryAllocator::GetLargestFreeSize() { TALV_LOCKED(GetLargestFreeSize()); }
u64 CSafeMemoryAllocator::GetUsedSizeByTag(u16 tag) { TALV_LOCKED(GetUsedSizeByTag(tag)); }
u64 CSafeMemoryAllocator::GetUsedSize() { TALV_LOCKED(GetUsedSize()); }
u64 CSafeMemoryAllocator::GetTotalSize() { TALV_LOCKED(GetTotalSize()); }
void* CSafeMemoryAllocator::Alloc(u64 size, const S_ALLOCATION_INFO* info) { TALV_LOCKED(Alloc(size, info)); }
void* CSafeMemoryAllocator::AllocZeroed(u64 size, const S_ALLOCATION_INFO* info) {
  TALV_LOCKED(AllocZeroed(size, info));
}
void* CSafeMemoryAllocator::AllocAligned(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  TALV_LOCKED(AllocAligned(size, alignment, info));
}
void* CSafeMemoryAllocator::AllocAlignedZeroed(u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  TALV_LOCKED(AllocAlignedZeroed(size, alignment, info));
}
void* CSafeMemoryAllocator::Realloc(void* pointer, u64 size, const S_ALLOCATION_INFO* info) {
  TALV_LOCKED(Realloc(pointer, size, info));
}
void* CSafeMemoryAllocator::ReallocAligned(void* pointer, u64 size, u64 alignment, const S_ALLOCATION_INFO* info) {
  TALV_LOCKED(ReallocAligned(pointer, size, alignment, info));
}
void CSafeMemoryAllocator::Free(void* pointer) { TALV_LOCKED(Free(pointer)); }
u32 CSafeMemoryAllocator::CountUsedBlocks() { TALV_LOCKED(CountUsedBlocks()); }
u64 CSafeMemoryAllocator::GetPeakUsedSize() { TALV_LOCKED(GetPeakUsedSize()); }
u64 CSafeMemoryAllocator::ResetPeakUsedSize() { TALV_LOCKED(ResetPeakUsedSize()); }
u64 CSafeMemoryAllocator::GetBlockSize(void* pointer) { TALV_LOCKED(GetBlockSize(pointer)); }
S_ALLOCATION_INFO* CSafeMemoryAllocator::GetBlockHeader(void* pointer) { TALV_LOCKED(GetBlockHeader(pointer)); }

#undef TALV_LOCKED

}  // namespace orgl
