#include "engine/core/zlib_block_stream.h"
#include "engine/core/byte_order.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/resource.h"
#include "engine/core/system.h"
#include "platform/sync.h"
#include "platform/thread.h"

using orgl::CDX11SimpleThread;

namespace {

constexpr u32 kAllocTagBlockStream = 3;
constexpr u32 kIdle = 0;  // output ready or empty
constexpr u32 kBusy = 1;  // block handed over, being inflated
constexpr u32 kStop = 0x7FFFFFFF;
constexpr u32 kMaxBlockSize = 1u << 24;
constexpr u32 kMaxWorkers = 64;
constexpr int kSpinTurns = 500;
constexpr S_ZLIB_THREAD_PARAMS kDefaultThreads{3, 32 * 1024, 0, nullptr};

u64 RoundUp16(u64 n) { return (n + 15) & ~u64{15}; }

void ZlibNoFree(void*, void*) {}

void* ZlibAlloc(void* arena, uInt items, uInt size) { return ZlibBumpAlloc(arena, items, size); }

}  // namespace

void* ZlibBumpAlloc(void* arena, u32 items, u32 size) {
  auto* a = static_cast<S_ZLIB_ARENA*>(arena);
  const u64 n = u64{items} * u64{size};
  if (n > a->limit - a->used) return nullptr;
  void* p = a->base + a->used;
  std::memset(p, 0, n);
  a->used = std::min(RoundUp16(a->used + n), a->limit);  // the next block stays aligned
  return p;
}

struct ZlibBlockWorker {
  u8* output;
  u8* input;
  CDX11SimpleThread* thread;
  u64 position;  // read position in the output
  u64 available;
  u64 inputCapacity;
  u32 streamLength;  // of the block being inflated
  u32 maxOutput;
  E_ZLIB_INFLATER inflater;
  bool holding;  // a block was handed over and is not yet consumed
  bool failed;
  std::atomic<u32> state;
  plat::HANDLE done;  // auto-reset, set by the worker whenever it goes idle
  libdeflate_decompressor* decompressor;

  // One complete zlib stream into the whole output buffer.
  void Inflate() {
    const u32 next = orgl::LoadLe32(input + streamLength);
    u64 produced = 0;
    bool ok = false;
    if (inflater == eZLIB_INFLATER_LIBDEFLATE) {
      size_t out = 0;
      ok = libdeflate_zlib_decompress(decompressor, input, streamLength, output, maxOutput, &out) ==
           LIBDEFLATE_SUCCESS;
      produced = out;
    } else {
      alignas(16) u8 memory[kZlibArenaSize];  // zlib's state, fresh for every block
      S_ZLIB_ARENA arena{memory, 0, sizeof memory};
      z_stream z{};
      z.next_in = input;
      z.avail_in = streamLength;
      z.next_out = output;
      z.avail_out = maxOutput;
      z.zalloc = ZlibAlloc;
      z.zfree = ZlibNoFree;
      z.opaque = &arena;
      if (inflateInit(&z) == Z_OK) {
        ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
        produced = z.total_out;
        inflateEnd(&z);
      }
    }
    // Skipping counts every block but the last as full.
    if (ok && next != 0 && produced != maxOutput) ok = false;
    available = ok ? produced : 0;
    failed = !ok;
  }
};

namespace {

// Yields while the worker's state stays as it is, for a while; true once it
// has changed.
bool SpinWhile(ZlibBlockWorker* w, u32 state) {
  for (int turn = 0; turn < kSpinTurns; ++turn) {
    if (w->state.load(std::memory_order_acquire) != state) return true;
    plat::YieldThread();
  }
  return false;
}

}  // namespace

u32 CZlibBlockInputStream::WorkerMain(CDX11SimpleThread* thread, void* self) {
  auto* w = static_cast<ZlibBlockWorker*>(self);
  plat::SetEvent(w->done);  // running: the start signal has been taken
  for (;;) {
    // The next block usually follows as soon as the reader has copied this
    // one out: look for it a while before sleeping.
    if (!SpinWhile(w, kIdle)) plat::WaitForSingleObject(thread->GetStartEvent(), plat::INFINITE);
    const u32 state = w->state.load(std::memory_order_acquire);
    if (state == kStop) break;
    if (state != kBusy) continue;
    w->Inflate();
    w->state.store(kIdle, std::memory_order_release);
    plat::SetEvent(w->done);
  }
  return 0;
}

CZlibBlockInputStream::~CZlibBlockInputStream() {
  Close();
  Destroy();
}

bool CZlibBlockInputStream::Create(u32 blockSize, u32 workerCount, orgl::IMemoryAllocator* allocator,
                                   const S_ZLIB_THREAD_PARAMS* params) {
  Destroy();
  if (!allocator && orgl::g_pSystem) allocator = orgl::g_pSystem->GetAllocator();
  if (!allocator || !orgl::g_pSystem || blockSize == 0 || blockSize > kMaxBlockSize || workerCount == 0 ||
      workerCount > kMaxWorkers) {
    return false;
  }
  if (!params) params = &kDefaultThreads;
  const u64 outputSize = RoundUp16(blockSize);
  const u64 inputSize = RoundUp16(outputSize * 12 / 10);
  const u64 records = RoundUp16(u64{workerCount} * sizeof(ZlibBlockWorker));
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(kAllocTagBlockStream);
  u8* block = static_cast<u8*>(allocator->AllocZeroed(records + workerCount * (outputSize + inputSize), &info));
  if (!block) return false;
  m_allocator = allocator;
  m_block = block;
  m_workers = reinterpret_cast<ZlibBlockWorker*>(block);
  m_workerCount = workerCount;
  m_blockSize = blockSize;
  for (u32 i = 0; i < workerCount; ++i) {
    ZlibBlockWorker* w = new (&m_workers[i]) ZlibBlockWorker();
    w->output = block + records + i * (outputSize + inputSize);
    w->input = w->output + outputSize;
    w->inputCapacity = inputSize;
  }
  for (u32 i = 0; i < workerCount; ++i) {
    ZlibBlockWorker* w = &m_workers[i];
    w->done = plat::CreateEvent(false, false);
    w->decompressor = w->done ? libdeflate_alloc_decompressor() : nullptr;
    const u64 reserved = params->reservedPerWorker ? params->reservedPerWorker[i] : params->reserved;
    if (w->decompressor) {
      w->thread = orgl::g_pSystem->CreateThread(WorkerMain, w, params->stackSize, params->priorityIndex, reserved,
                                                nullptr);
    }
    if (!w->thread) {
      Destroy();
      return false;
    }
    w->thread->Start();
    plat::WaitForSingleObject(w->done, plat::INFINITE);
  }
  return true;
}

void CZlibBlockInputStream::Destroy() {
  if (!m_workers) return;
  Close();
  for (u32 i = 0; i < m_workerCount; ++i) {
    ZlibBlockWorker* w = &m_workers[i];
    if (w->thread) {
      w->state.store(kStop, std::memory_order_release);
      plat::SetEvent(w->thread->GetStartEvent());
      w->thread->Join();
      orgl::ReleaseResourceRef(w->thread);
    }
    if (w->done) plat::CloseHandle(w->done);
    if (w->decompressor) libdeflate_free_decompressor(w->decompressor);
    w->~ZlibBlockWorker();
  }
  m_allocator->Free(m_block);
  m_block = nullptr;
  m_workers = nullptr;
  m_workerCount = 0;
  m_blockSize = 0;
  m_allocator = nullptr;
}

// The reader has nothing else to do: it spins (yielding) through a block's
// inflation, and sleeps on the worker's event only when that takes long.
void CZlibBlockInputStream::WaitIdle(ZlibBlockWorker* w) {
  if (SpinWhile(w, kBusy)) return;
  while (w->state.load(std::memory_order_acquire) != kIdle) plat::WaitForSingleObject(w->done, plat::INFINITE);
}

bool CZlibBlockInputStream::Open(orgl::IInputStream* source, u32 maxBlockOutput) {
  if (!m_workers || !source || maxBlockOutput == 0 || maxBlockOutput > m_blockSize) return false;
  Close();
  u8 first[4];
  if (source->Read(first, 0, 4) != 4) return false;
  m_source = source;
  m_maxOutput = maxBlockOutput;
  m_failed = false;
  m_current = 0;
  m_nextLength = orgl::LoadLe32(first);
  for (u32 i = 0; i < m_workerCount; ++i) {
    m_workers[i].maxOutput = maxBlockOutput;
    m_workers[i].inflater = m_inflater;
  }
  Refill();
  return true;
}

void CZlibBlockInputStream::Close() {
  for (u32 i = 0; i < m_workerCount; ++i) {
    ZlibBlockWorker* w = &m_workers[i];
    WaitIdle(w);
    w->position = w->available = 0;
    w->holding = false;
  }
  if (m_source) m_source->Close();
  m_source = nullptr;
  m_nextLength = 0;
  m_current = 0;
  m_failed = false;
}

// Reads a block's stream and the length after it into the worker's input.
// False at the end of the source, or (marking the stream failed) for a
// block that cannot fit the input buffer.
bool CZlibBlockInputStream::Fetch(ZlibBlockWorker* w, u32 length, u32* next) {
  if (u64{length} + 4 > w->inputCapacity) {
    m_failed = true;
    return false;
  }
  if (m_source->Read(w->input, 0, u64{length} + 4) != u64{length} + 4) return false;
  w->streamLength = length;
  *next = orgl::LoadLe32(w->input + length);
  return true;
}

void CZlibBlockInputStream::Start(ZlibBlockWorker* w) {
  w->position = w->available = 0;
  w->failed = false;
  w->holding = true;
  w->state.store(kBusy, std::memory_order_release);
  plat::SetEvent(w->thread->GetStartEvent());
}

// Gives a consumed worker the next block; returns the length after it (0 at
// the end of the data).
u32 CZlibBlockInputStream::HandBlock(ZlibBlockWorker* w, u32 length) {
  u32 next = 0;
  if (w->holding || length == 0 || !Fetch(w, length, &next)) return 0;
  Start(w);
  return next;
}

// Hands blocks to the empty workers from the current one on, in order.
void CZlibBlockInputStream::Refill() {
  for (u32 i = 0; i < m_workerCount && m_nextLength != 0 && !m_failed; ++i) {
    ZlibBlockWorker* w = &m_workers[(m_current + i) % m_workerCount];
    if (!w->holding) m_nextLength = HandBlock(w, m_nextLength);
  }
}

u32 CZlibBlockInputStream::HeldCount() const {
  u32 n = 0;
  for (u32 i = 0; i < m_workerCount; ++i) n += m_workers[i].holding;
  return n;
}

// Consumes up to count bytes of the current worker's block (copying them
// when destination is set). A consumed worker gets the next block, except
// while skipping past every block already handed out and the next one too:
// those are passed in the source instead.
u64 CZlibBlockInputStream::Take(u8* destination, u64 count, bool skipping) {
  ZlibBlockWorker* w = &m_workers[m_current];
  if (!w->holding) {
    Refill();
    if (!w->holding) return 0;  // the end of the data
  }
  WaitIdle(w);
  if (w->failed) {
    m_failed = true;
    return 0;
  }
  const u64 rest = w->available - w->position;
  const u64 n = count < rest ? count : rest;
  if (destination) std::memcpy(destination, w->output + w->position, n);
  w->position += n;
  if (w->position == w->available) {
    w->holding = false;
    const bool pass = skipping && m_nextLength != 0 && count - n >= u64{HeldCount() + 1} * m_maxOutput;
    if (!pass) m_nextLength = HandBlock(w, m_nextLength);
    m_current = (m_current + 1) % m_workerCount;
  }
  return n;
}

// With every worker empty: passes whole blocks in the source while count
// covers them. The final block is handed out instead, since only inflating
// it tells its size.
u64 CZlibBlockInputStream::PassInSource(u64 count) {
  ZlibBlockWorker* w = &m_workers[m_current];
  u64 passed = 0;
  while (count - passed >= m_maxOutput && m_nextLength != 0) {
    u32 next = 0;
    if (!Fetch(w, m_nextLength, &next)) {
      m_nextLength = 0;
      break;
    }
    if (next == 0) {
      Start(w);
      m_nextLength = 0;
      break;
    }
    m_nextLength = next;
    passed += m_maxOutput;
  }
  return passed;
}

u64 CZlibBlockInputStream::Read(void* buffer, u64 offset, u64 count) {
  if (!m_source || m_failed || !buffer) return 0;
  u8* out = static_cast<u8*>(buffer) + offset;
  u64 done = 0;
  while (done < count) {
    const u64 n = Take(out + done, count - done, false);
    if (n == 0) break;
    done += n;
  }
  return done;
}

u32 CZlibBlockInputStream::ReadByte(u8* out) { return static_cast<u32>(Read(out, 0, 1)); }

u64 CZlibBlockInputStream::Skip(u64 count) {
  if (!m_source || m_failed) return 0;
  u64 done = 0;
  while (done < count && !m_failed) {
    if (!m_workers[m_current].holding && m_nextLength != 0 && HeldCount() == 0) {
      done += PassInSource(count - done);
      Refill();
      continue;
    }
    const u64 n = Take(nullptr, count - done, true);
    if (n == 0) break;
    done += n;
  }
  return done;
}
