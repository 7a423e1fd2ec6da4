/*
 * Serves reads at any offset of a packed stage entry by inflating one block at a time into a
 * window the caller supplies. ReadAt copies from the window and calls LoadBlock when the offset
 * lies outside it. LoadBlock reads the block's record in chunks on the calling thread while a
 * worker thread inflates the chunk before. Two events pass the shared inflater between them: m_go
 * hands it to the worker, m_done hands it back. A block that cannot be loaded sets the data size
 * to 0, which ends all later reads.
 */
#include "game/stage/stb_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/core/link_data.h"
#include "engine/core/thread.h"
#include "engine/core/zlib_block_stream.h"
#include "platform/sync.h"

// Shared by both threads without a lock. While the worker runs, the calling thread may touch only
// inputB, readPosition and entrySize; the stream, the output fields and the results are the
// worker's until m_done is set.
struct STBInflater {
  u8* output;
  u32 outputSize;
  u32 entrySize;
  u8* inputA;  // the chunk being inflated
  u8* inputB;  // the chunk being read
  u8* workArea;
  i32 lastResult;
  bool failed;  // an inflate error: the block fails
  z_stream stream;
  S_ZLIB_ARENA arena;
  // Where the chunk in inputB starts in the entry: it is moved on before the next chunk is read.
  u32 readPosition;
  u32 produced;
};

namespace {

constexpr u32 kStbThreadPriority = 3;
constexpr u64 kStbThreadStack = 32768;

class CArchiveStageEntryReader final : public IStageEntryReader {
 public:
  u32 GetStoredSize(u32 fileId) override { return orgl::GetLinkDataStoredSize(fileId); }
  bool ReadPart(u32 fileId, void* buffer, u32 offset, u32 size) override {
    return orgl::LoadLinkDataFilePart(fileId, buffer, offset, size, false) != nullptr;
  }
};

void* StbZlibAlloc(void* arena, uInt items, uInt size) { return ZlibBumpAlloc(arena, items, size); }
// Needed although it does nothing: zlib puts its own free in place of a null one, and that would
// be handed pointers into the work area.
void StbZlibFree(void*, void*) {}  // the work area goes whole with the block

void StbWait(SEventObject* event) { plat::WaitForSingleObject(event->Get(), plat::INFINITE); }

// One chunk of input: each pass gets the room left in the window, so a block
// never writes past it; a block with output left once the window is full is
// a data error.
void StbInflateChunk(STBInflater* inf) {
  z_stream& z = inf->stream;
  for (;;) {
    const u32 room = inf->outputSize - inf->produced;
    if (room == 0) {
      u8 probe = 0;
      // A stream that exactly fills the window may still have its trailer to read, and the spare
      // byte lets inflate take it. If that byte gets written, the block is larger than the window.
      z.next_out = &probe;
      z.avail_out = 1;
      const int r = inflate(&z, Z_NO_FLUSH);
      if (z.avail_out == 0 || r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR) {
        inf->lastResult = r == Z_MEM_ERROR ? Z_MEM_ERROR : Z_DATA_ERROR;
        inf->failed = true;
      } else {
        inf->lastResult = r;
      }
      return;
    }
    z.next_out = inf->output + inf->produced;
    z.avail_out = room;
    int r = inflate(&z, Z_NO_FLUSH);
    inf->produced += room - z.avail_out;
    if (r == Z_NEED_DICT) r = Z_DATA_ERROR;
    inf->lastResult = r;
    if (r == Z_DATA_ERROR || r == Z_MEM_ERROR) {
      inf->failed = true;
      return;
    }
    // Output room left over means the input is used up, so the next chunk is needed. With no room
    // left the loop goes round once more to the probe.
    if (r == Z_STREAM_END || z.avail_out != 0) return;
  }
}

}  // namespace

IStageEntryReader* GetArchiveStageEntryReader() {
  static CArchiveStageEntryReader reader;
  return &reader;
}

CSTBDecompress::CSTBDecompress(u32 fileId, u8* window, u32 windowSize, IStageEntryReader* reader,
                               orgl::IMemoryAllocator* allocator)
    : m_window(window),
      m_windowSize((windowSize + 2047u) & ~2047u),
      m_fileId(fileId),
      m_reader(reader ? reader : GetArchiveStageEntryReader()),
      m_allocator(allocator ? allocator : orgl::g_pSystem->GetAllocator()) {
  assert(m_windowSize == kSTBBlockSize && "a stage stream's window is one block");
  m_dataSize = m_reader->GetStoredSize(fileId);
  // Until the header is read m_dataSize holds the stored size. If the header cannot be read that
  // size stays, but the zeroed block table makes the first LoadBlock fail.
  if (m_dataSize >= kSTBHeaderSize && m_reader->ReadPart(fileId, m_header, 0, kSTBHeaderSize)) {
    m_dataSize = m_header[1];
  } else {
    std::memset(m_header, 0, sizeof m_header);
  }
  m_inflater = static_cast<STBInflater*>(m_allocator->AllocZeroed(sizeof(STBInflater), &orgl::kAllocInfoGame));
  m_go = CreateEventObject(m_allocator, false);
  m_done = CreateEventObject(m_allocator, false);
  if (m_go && m_done) {
    m_thread = CThread::Create(m_allocator, this, ThreadMain, kStbThreadPriority, false, kStbThreadStack, 0,
                               "CSTBDecompress");
  }
  if (!m_window || m_windowSize != kSTBBlockSize || !m_inflater || !m_thread) {
    m_dataSize = 0;  // nothing can be served
    // A thread that exists is started even if nothing can be served, because the destructor waits
    // for its answer. Without one the events may be null too.
    if (!m_thread) return;
  }
  plat::ResetEvent(m_go->Get());
  plat::ResetEvent(m_done->Get());
  m_running.store(1);
  m_thread->Resume();
  StbWait(m_done);
}

CSTBDecompress::~CSTBDecompress() {
  if (m_thread) {
    plat::ResetEvent(m_done->Get());
    // Must come before m_go is set: the worker tests m_running as soon as it wakes and would
    // otherwise inflate again. m_done is cleared first so that no earlier signal ends the wait
    // below.
    m_running.store(0);
    plat::SetEvent(m_go->Get());
    StbWait(m_done);  // the thread has left its loop
    CThread::Destroy(m_allocator, m_thread);
  }
  if (m_inflater) m_allocator->Free(m_inflater);
  DestroyEventObject(m_allocator, m_go);
  DestroyEventObject(m_allocator, m_done);
}

u32 CSTBDecompress::ThreadMain(CThread*, void* self) {
  auto* s = static_cast<CSTBDecompress*>(self);
  plat::SetEvent(s->m_done->Get());
  StbWait(s->m_go);
  while (s->m_running.load() != 0) {
    StbInflateChunk(s->m_inflater);
    // Cleared before m_done is set. The other way round, the calling thread could already have set
    // m_go for the next chunk, this reset would wipe it out, and both threads would wait forever.
    plat::ResetEvent(s->m_go->Get());
    plat::SetEvent(s->m_done->Get());
    StbWait(s->m_go);
  }
  plat::ResetEvent(s->m_go->Get());
  plat::SetEvent(s->m_done->Get());
  return 0;
}

u32 CSTBDecompress::ReadAt(u8* destination, u32 offset, u32 count) {
  if (count == 0) return 0;
  const u32 first = offset;
  while (count != 0) {
    if (offset >= m_dataSize) break;
    if (m_windowStart == 0xFFFFFFFFu || offset < m_windowStart || offset - m_windowStart >= m_windowSize) {
      const u32 base = offset - offset % m_windowSize;
      // On failure the rest of the destination is zeroed and 0 is returned, even if earlier blocks
      // were copied. The window may be half overwritten by then, so it is marked empty.
      if (!LoadBlock(base)) {
        m_dataSize = 0;
        m_windowStart = 0xFFFFFFFFu;
        std::memset(destination, 0, count);
        return 0;
      }
      m_windowStart = base;
    }
    const u64 end = std::min<u64>(u64{m_windowStart} + m_windowSize, m_dataSize);
    const u32 n = static_cast<u32>(std::min<u64>(count, end - offset));
    std::memcpy(destination, m_window + (offset - m_windowStart), n);
    destination += n;
    offset += n;
    count -= n;
  }
  return offset - first;
}

bool CSTBDecompress::ReadChunk(u8* buffer, u32 size) {
  return m_reader->ReadPart(m_fileId, buffer, m_inflater->readPosition, size);
}

bool CSTBDecompress::LoadBlock(u32 base) {
  STBInflater* inf = m_inflater;
  const u32 index = base / kSTBBlockSize;
  m_blockIndex = static_cast<i32>(index);
  if (!inf || !m_thread || index >= kSTBMaxBlocks) return false;
  const u32 entrySize = m_reader->GetStoredSize(m_fileId);
  const u32 recordOffset = m_header[kSTBBlockTableWord + index];
  // A record inside the header is no block (an unreadable header leaves
  // them all at 0); nor is one without room for its lead word and a stream.
  if (recordOffset < kSTBHeaderSize || recordOffset >= entrySize ||
      entrySize - recordOffset <= kSTBRecordLeadSize) {
    return false;
  }
  ++m_blockLoads;

  u8* a = static_cast<u8*>(m_allocator->Alloc(kSTBInputChunkSize, &orgl::kAllocInfoGame));
  u8* b = static_cast<u8*>(m_allocator->Alloc(kSTBInputChunkSize, &orgl::kAllocInfoGame));
  u8* work = static_cast<u8*>(m_allocator->Alloc(kSTBWorkAreaSize, &orgl::kAllocInfoGame));
  auto freeBuffers = [&] {
    if (inf->inputA) m_allocator->Free(inf->inputA);
    if (inf->inputB) m_allocator->Free(inf->inputB);
    if (inf->workArea) m_allocator->Free(inf->workArea);
    inf->inputA = inf->inputB = inf->workArea = nullptr;
  };
  // Stored before the null check, so that freeBuffers also releases what was obtained when only
  // some of the three succeed.
  inf->inputA = a;
  inf->inputB = b;
  inf->workArea = work;
  if (!a || !b || !work) {
    freeBuffers();
    return false;
  }

  inf->output = m_window;
  inf->outputSize = kSTBBlockSize;
  inf->entrySize = entrySize;
  // A new arena for each block, as freeing gives nothing back to it. It has to be set up before
  // inflateInit, which already allocates from it.
  inf->arena = S_ZLIB_ARENA{work, 0, kSTBWorkAreaSize};
  inf->lastResult = Z_OK;
  inf->failed = false;
  inf->stream = z_stream{};
  inf->stream.zalloc = StbZlibAlloc;
  inf->stream.zfree = StbZlibFree;
  inf->stream.opaque = &inf->arena;
  if (inflateInit(&inf->stream) != Z_OK) {
    freeBuffers();
    return false;
  }
  inf->readPosition = recordOffset;
  inf->produced = 0;

  auto finish = [&](bool ok) {
    // The inflate state lives in the work area, so the stream is closed before the buffers go.
    inflateEnd(&inf->stream);
    freeBuffers();
    if (ok && inf->produced < kSTBBlockSize) {
      // A record cut short: what could not be inflated reads as zeros.
      std::memset(m_window + inf->produced, 0, kSTBBlockSize - inf->produced);
    }
    return ok;
  };

  u32 next = std::min(entrySize - inf->readPosition, kSTBInputChunkSize);
  if (!ReadChunk(inf->inputB, next)) return finish(false);
  bool firstChunk = true;
  for (;;) {
    plat::ResetEvent(m_go->Get());
    // The chunk just read goes to the worker as inputA, and the used buffer is free for the next
    // read.
    std::swap(inf->inputA, inf->inputB);
    const u32 chunk = next;
    inf->readPosition += chunk;
    next = std::min(entrySize - inf->readPosition, kSTBInputChunkSize);
    const u32 skip = firstChunk ? kSTBRecordLeadSize : 0;
    firstChunk = false;
    inf->stream.next_in = inf->inputA + skip;
    inf->stream.avail_in = chunk - skip;
    // Cleared before the worker is woken; clearing it later could wipe out the signal of a chunk
    // already finished.
    plat::ResetEvent(m_done->Get());
    plat::SetEvent(m_go->Get());
    if (next == 0) {
      StbWait(m_done);
      // The entry ends here, so a stream without its end still counts as loaded unless inflating
      // failed.
      return finish(!inf->failed);
    }
    const bool read = ReadChunk(inf->inputB, next);
    // Waits even when the read failed, because the worker is still using the buffers that finish
    // frees.
    StbWait(m_done);
    if (!read || inf->failed) return finish(false);
    if (inf->lastResult == Z_STREAM_END) return finish(true);
  }
}
