#pragma once
// Block-compressed data: a sequence of {u32 length, zlib stream} pairs, each
// stream inflating to one block (every block but the last exactly the
// maximum block output), ended by a zero length. The stream reader starts at
// the first length; the u32 total that ".ZL_" files and archive entries put
// before it is the caller's to skip.
//
// CZlibBlockInputStream inflates the next blocks on its worker threads,
// handed out round-robin, while the reader copies out the block ahead of
// them. A block that fails (corrupt, too large for its buffers, or a
// non-final block that is not full) ends the data for good: every later Read
// and Skip returns 0 until the stream is opened again.
#include <atomic>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "platform/types.h"

namespace orgl {
class CDX11SimpleThread;
}
struct libdeflate_decompressor;

// The inflater workers' threads.
struct S_ZLIB_THREAD_PARAMS {
  u32 priorityIndex;             // 0-6
  u64 stackSize;
  u64 reserved;                  // the engine's thread creation's extra word
  const u64* reservedPerWorker;  // one extra word per worker, or null
};

// Which decoder inflates whole blocks. Both accept and refuse the same data;
// zlib is the reference.
enum E_ZLIB_INFLATER : u32 { eZLIB_INFLATER_LIBDEFLATE, eZLIB_INFLATER_ZLIB };

// The allocation arena zlib gets for one block: a bump allocator over a
// fixed buffer; free is a no-op.
struct S_ZLIB_ARENA {
  u8* base;
  u64 used;
  u64 limit;
};
constexpr u64 kZlibArenaSize = 10240;
// items x size bytes (computed in 64 bits), zero-filled, or null when they
// do not fit.
void* ZlibBumpAlloc(void* arena, u32 items, u32 size);

struct ZlibBlockWorker;

class CZlibBlockInputStream : public orgl::IInputStream {
 public:
  CZlibBlockInputStream() = default;
  // Close, then Destroy.
  ~CZlibBlockInputStream() override;
  CZlibBlockInputStream(const CZlibBlockInputStream&) = delete;
  CZlibBlockInputStream& operator=(const CZlibBlockInputStream&) = delete;

  // Destroys any previous state, allocates every buffer at once (allocator
  // null: the system object's) and starts one worker thread per worker
  // (params null: {3, 32 KiB, 0, none}). False on any failure, with nothing
  // left behind.
  [[nodiscard]] bool Create(u32 blockSize, u32 workerCount, orgl::IMemoryAllocator* allocator, const S_ZLIB_THREAD_PARAMS* params);
  // Closes a previous source, reads the first block length and hands the
  // first blocks out. Fails when not created, for a maximum of 0 or above
  // the block size, or when 4 bytes cannot be read.
  [[nodiscard]] bool Open(orgl::IInputStream* source, u32 maxBlockOutput);
  // Waits for the workers, closes the source (its Close) and detaches it.
  void Close() override;
  // Close, stop and join the workers, free the buffers.
  void Destroy();

  // Bytes copied: short only at the end of the data or at a failed block.
  u64 Read(void* buffer, u64 offset, u64 count) override;
  u32 ReadByte(u8* out) override;
  // Lands on the same byte as a Read of count bytes would; whole blocks not
  // yet handed to a worker are passed in the source without inflating them.
  u64 Skip(u64 count) override;

  // Only while not open.
  void SetInflater(E_ZLIB_INFLATER inflater) { m_inflater = inflater; }
  // A block failed since the last Open.
  bool HasFailed() const { return m_failed; }

 private:
  static u32 WorkerMain(orgl::CDX11SimpleThread* thread, void* worker);

  bool Fetch(ZlibBlockWorker* w, u32 length, u32* next);
  void Start(ZlibBlockWorker* w);
  u32 HandBlock(ZlibBlockWorker* w, u32 length);
  void Refill();
  u32 HeldCount() const;
  u64 Take(u8* destination, u64 count, bool skipping);
  u64 PassInSource(u64 count);
  static void WaitIdle(ZlibBlockWorker* w);

  orgl::IMemoryAllocator* m_allocator = nullptr;
  orgl::IInputStream* m_source = nullptr;
  void* m_block = nullptr;
  ZlibBlockWorker* m_workers = nullptr;
  u32 m_maxOutput = 0;
  u32 m_workerCount = 0;
  u32 m_current = 0;     // the worker the next bytes come from
  u32 m_nextLength = 0;  // of the next block not yet handed out
  u32 m_blockSize = 0;
  bool m_failed = false;
  E_ZLIB_INFLATER m_inflater = eZLIB_INFLATER_LIBDEFLATE;
};
