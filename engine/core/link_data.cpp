/*
 * Loads archive entries by id, and loose files by path, through one queue served by two threads.
 * The free functions reach the single manager, which plans a read and passes it to Submit; there
 * it completes before the call returns, or is staged in the calling thread's open batch. The
 * reader takes requests in m_order, reads raw ones into their buffers and hands compressed ones to
 * the decompressor. m_lock guards the queue, and m_gate admits one synchronous load at a time.
 * Once both idle events are set, FinishLocked reports results and frees what failed.
 */
#include "engine/core/link_data.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/file_system.h"
#include "engine/core/stream.h"
#include "engine/core/thread.h"
#include "engine/core/zlib_block_stream.h"
#include "platform/file.h"
#include "platform/thread.h"

namespace orgl {

// One queued load.
struct LinkDataRequest {
  u64 fileOffset;   // id: absolute in the archive; path: inside the file (raw loads)
  u64 size;         // bytes delivered
  u64 skip;         // inflating loads: unpacked bytes passed over first
  u64 storedSize;   // inflating id loads: the stored entry's bytes
  u64 handle;       // the archive's file; 0 for a path request
  void* buffer;
  // Comes from m_fileHeap in ReadStored. After the hand-over the decompressor frees it, or
  // FinishLocked does if that thread was stopped first.
  void* temp;       // the stored bytes of an entry being inflated
  IMemoryAllocator* allocator;  // set when a failure must free the buffer
  LinkRequestStatus* status;   // the caller's word, or null
  u32 id;           // kPathRequest for a path request
  u32 unpackedTotal;  // what a compressed entry must start with (0: any)
  // Atomic because the reader and the decompressor change it without holding m_lock in several
  // places.
  std::atomic<u32> flags;
  char path[kLinkDataMaxPath];
};

CLinkDataManager* g_pLinkDataManager = nullptr;

namespace {
// Test hooks, off while null. The first runs on the thread that asks for the load, the second on
// the reader thread.
std::atomic<void (*)(u32)> g_readObserver{nullptr};
std::atomic<void (*)(u32)> g_archiveReadObserver{nullptr};

std::mutex g_damageLock;
// One slot: a new note overwrites an older one that was not taken yet.
S_LINK_DATA_DAMAGE g_damage;  // eLINK_DAMAGE_NONE: nothing noted
}  // namespace

namespace {

// Being the largest u32, it also sorts path requests behind the ids in QueueStagedLocked.
constexpr u32 kPathRequest = 0xFFFFFFFF;
constexpr u32 kRecordCount = 2 * kLinkDataMaxRequests;  // staged, then synchronous
// Bits of LinkDataRequest::flags. Done is set once the bytes are in the buffer. FinishLocked
// treats a request without it as failed, so a step that gives up only has to leave it clear.
constexpr u32 kFlagDone = 0x1;
constexpr u32 kFlagAwaitingInflate = 0x2;
constexpr u32 kFlagInflate = 0x8;
constexpr u32 kFlagBatch = 0x20;

constexpr u64 kThreadStack = 32768;
constexpr u32 kLinkFilePriority = 2;
constexpr S_ALLOCATION_INFO kLinkGameInfo = AllocInfo(kAllocTagGame);

bool IsSignalled(plat::HANDLE event) { return plat::WaitForSingleObject(event, 0) == plat::WAIT_OBJECT_0; }

// Waits for the event unless the thread is told to stop first.
bool WaitUnlessStopped(CThread* thread, plat::HANDLE event) {
  const plat::HANDLE handles[2] = {thread->GetStopEvent(), event};
  // If both events are signalled the lower index is returned, so a stop wins over waiting work.
  return plat::WaitForMultipleObjects(2, handles, false, plat::INFINITE) == plat::WAIT_OBJECT_0 + 1;
}

u32 CurrentThread() { return plat::GetCurrentThreadId(); }

void Report(const LinkDataRequest& r, u32 status) {
  if (r.status) r.status->store(status);
}

}  // namespace

// ---- life ----------------------------------------------------------------------

bool CLinkDataManager::Initialize(IMemoryAllocator* allocator, const S_LINK_DATA_SETUP& setup) {
  // A failing step returns at once and leaves what was made so far in the members. The caller must
  // then run Shutdown, as CreateLinkDataManager does.
  m_allocator = allocator;
  m_fileHeap = setup.fileHeap ? setup.fileHeap : allocator;
  m_defaultAllocator.store(m_fileHeap);
  m_failure = {};
  if (!g_pSystem || !g_pSystem->GetFileSystem()) return Fail(eLINK_DATA_NO_FILE_SYSTEM);

  char root[kFsMaxPath + 1];
  const char* mountRoot = setup.mountRoot;
  if (!mountRoot) {
    const plat::DWORD n = plat::GetCurrentDirectoryA(sizeof root, root);
    // A buffer that is too small gives the size needed instead of the length written, so a value
    // of sizeof root or more is a failure too.
    if (n == 0 || n >= sizeof root) return Fail(eLINK_DATA_NO_MOUNT);
    mountRoot = root;
  }
  // A manager created again over the same file system finds its mount there.
  const i32 mounted = g_pSystem->FsMount(mountRoot, "DATA:");
  if ((mounted != eFS_OK && mounted != eFS_ALREADY_MOUNTED) || g_pSystem->FsSetCurrentDirectory("DATA:/") != eFS_OK) {
    return Fail(eLINK_DATA_NO_MOUNT);
  }

  plat::InitializeCriticalSection(&m_lock);
  plat::InitializeCriticalSection(&m_gate);
  m_locksReady = true;
  // The wake events reset themselves when a wait takes them, so one kick starts one pass. The idle
  // events stay set until reset by hand, so polling them or waiting from several threads does not
  // use them up.
  m_readerWake = plat::CreateEvent(false, false);
  m_readerIdle = plat::CreateEvent(true, false);
  m_decompressorWake = plat::CreateEvent(false, false);
  m_decompressorIdle = plat::CreateEvent(true, false);
  if (!m_readerWake || !m_readerIdle || !m_decompressorWake || !m_decompressorIdle) {
    return Fail(eLINK_DATA_NO_RESOURCES);
  }

  m_requests = static_cast<LinkDataRequest*>(
      allocator->AllocAligned(sizeof(LinkDataRequest) * kRecordCount, 16, &kLinkGameInfo));
  if (!m_requests) return Fail(eLINK_DATA_NO_RESOURCES);
  for (u32 i = 0; i < kRecordCount; ++i) new (&m_requests[i]) LinkDataRequest();

  m_inflater = NewObject<CZlibBlockInputStream>(allocator, kAllocTagGame);
  const S_ZLIB_THREAD_PARAMS workers{3, kThreadStack, 0, nullptr};
  if (!m_inflater || !m_inflater->Create(kLinkDataInflateBlockSize, kLinkDataInflateWorkers, m_fileHeap, &workers)) {
    return Fail(eLINK_DATA_NO_RESOURCES);
  }

  m_reader = CThread::Create(allocator, this, ReaderMain, 0, true, kThreadStack, 0, nullptr);
  m_decompressor = CThread::Create(allocator, this, DecompressorMain, 0, true, kThreadStack, 0, nullptr);
  if (!m_reader || !m_decompressor) return Fail(eLINK_DATA_NO_RESOURCES);

  {
    plat::CriticalSectionLock lock(&m_lock);
    m_count = 0;
    m_nextRead = 0;
    m_stagedCount = 0;
    m_syncCount = 0;
    m_batchOwner = 0;
    m_busy = false;
    m_batchFailed = false;
    m_refusing = false;
  }
  // Returns once both new threads have signalled idle for the first time.
  WaitAll();
  return OpenArchives();
}

// Also runs after an Initialize that stopped half way, so each part is tested before use. The
// order matters: new work is refused first, then the threads end, and only then go the inflater,
// events, archives and records they use. The locks go last because the steps above still take
// them.
void CLinkDataManager::Shutdown() {
  if (m_locksReady) {
    plat::CriticalSectionLock lock(&m_lock);
    m_refusing = true;
  }
  CThread::Destroy(m_allocator, m_reader);
  m_reader = nullptr;
  CThread::Destroy(m_allocator, m_decompressor);
  m_decompressor = nullptr;
  if (m_requests) {
    plat::CriticalSectionLock lock(&m_lock);
    FinishLocked();  // frees what the stopped threads left
    // Loads of a batch that was not kicked are not in m_order, so FinishLocked did not see them.
    // Their buffers stay with the caller.
    for (u32 i = 0; i < m_stagedCount; ++i) Report(m_requests[i], eLINK_REQUEST_FAILED);
    m_stagedCount = 0;
  }
  DeleteObject(m_allocator, m_inflater);
  m_inflater = nullptr;
  for (plat::HANDLE* event : {&m_readerWake, &m_readerIdle, &m_decompressorWake, &m_decompressorIdle}) {
    if (*event) plat::CloseHandle(*event);
    *event = nullptr;
  }
  CloseArchives();
  if (m_requests) {
    for (u32 i = 0; i < kRecordCount; ++i) m_requests[i].~LinkDataRequest();
    m_allocator->Free(m_requests);
    m_requests = nullptr;
  }
  if (m_locksReady) {
    plat::DeleteCriticalSection(&m_gate);
    plat::DeleteCriticalSection(&m_lock);
    m_locksReady = false;
  }
}

bool CLinkDataManager::Fail(E_LINK_DATA_FAILURE kind, u32 archive) {
  m_failure = {kind, archive};
  return false;
}

// Stops at the first archive that fails; Shutdown closes the ones opened.
bool CLinkDataManager::OpenArchives() {
  for (u32 a = 0; a < kLinkDataArchiveCount; ++a) {
    const S_LINK_DATA_ARCHIVE_INFO& info = kLinkDataArchives[a];
    char path[64];
    std::snprintf(path, sizeof path, "Data/%s", info.name);
    Archive& archive = m_archives[a];
    if (g_pSystem->FsOpen(path, eFS_OPEN_READ, kLinkFilePriority, &archive.handle, 0, false) != eFS_OK) {
      // Zero marks the slot as not open, so CloseArchives passes over it.
      archive.handle = 0;
      return Fail(eLINK_DATA_NOT_OPENED, a);
    }
    archive.size = g_pSystem->FsGetSize(archive.handle);
    u8* header = static_cast<u8*>(m_allocator->AllocAligned(info.headerLength, 16, &kLinkGameInfo));
    if (!header) return Fail(eLINK_DATA_NO_RESOURCES);
    // Stored before the read, so CloseArchives frees the header if the read or the check fails. On
    // success it stays in memory for GetEntry.
    archive.header = header;
    if (!ReadFile(archive.handle, 0, header, info.headerLength)) return Fail(eLINK_DATA_NOT_READ, a);
    if (!CheckLinkDataHeader(header, info.headerLength)) return Fail(eLINK_DATA_BAD_HEADER, a);
  }
  return true;
}

void CLinkDataManager::CloseArchives() {
  for (Archive& archive : m_archives) {
    if (archive.header) m_allocator->Free(archive.header);
    if (archive.handle) g_pSystem->FsClose(&archive.handle, false);
    // With the record cleared, a second call finds nothing to free or close.
    archive = Archive{};
  }
}

void CLinkDataManager::SetDefaultAllocator(IMemoryAllocator* allocator) {
  // Null goes back to the file heap chosen in Initialize.
  m_defaultAllocator.store(allocator ? allocator : m_fileHeap);
}

bool CLinkDataManager::GetEntry(u32 id, S_LINK_DATA_ENTRY* entry) const {
  // The id is split into an archive and an index inside that archive; the entry is then decoded
  // from the header OpenArchives kept.
  const u32 a = GetLinkDataArchiveRecord(id);
  const S_LINK_DATA_ARCHIVE_INFO& info = kLinkDataArchives[a];
  return ReadLinkDataEntry(m_archives[a].header, info.headerLength, info.entryCount, GetLinkDataLocalIndex(id), entry);
}

// ---- loads ---------------------------------------------------------------------

void* CLinkDataManager::LoadById(u32 id, void* buffer, IMemoryAllocator* allocator, u64 offset, u64 size, bool whole,
                                 bool inflate, u32* outSize, LinkRequestStatus* status) {
  if (status) status->store(eLINK_REQUEST_NONE);
  // Called before the lookup, so an id without an entry is observed too.
  if (auto observe = g_readObserver.load(std::memory_order_acquire)) observe(id);
  S_LINK_DATA_ENTRY entry;
  if (!GetEntry(id, &entry)) return nullptr;
  // A whole load ignores the caller's offset and size and takes them from the entry.
  if (whole) {
    offset = 0;
    size = GetLinkDataLoadSize(entry, inflate);
  }
  S_LINK_DATA_READ plan;
  const Archive& archive = m_archives[GetLinkDataArchiveRecord(id)];
  S_LINK_DATA_DAMAGE why;
  if (!PlanLinkDataRead(entry, archive.size, offset, size, inflate, &plan, &why)) {
    // The planner is not given the id, so it is filled in here. A refusal with eLINK_DAMAGE_NONE
    // leaves the earlier note in place.
    if (why.what != eLINK_DAMAGE_NONE) {
      why.id = id;
      NoteLinkDataDamage(why);
    }
    return nullptr;
  }
  return Submit(plan, archive.handle, id, nullptr, buffer, allocator, outSize, status);
}

// A partial load does not open the file here. A missing file or a range past its end is found on
// the reader thread, and comes back as null, or as a failed status in a batch.
void* CLinkDataManager::LoadByPath(const char* path, void* buffer, IMemoryAllocator* allocator, u64 offset, u64 size,
                                   bool whole, bool inflate, u32* outSize, LinkRequestStatus* status) {
  if (status) status->store(eLINK_REQUEST_NONE);
  if (!path || std::strlen(path) >= kLinkDataMaxPath) return nullptr;
  if (whole) {
    offset = 0;
    size = inflate ? GetZlibFileUnpackedSize(path) : GetFileSizeByPath(path);
    if (size > 0xFFFFFFFFu) return nullptr;  // sizes are reported in 32 bits
  }
  // This also ends a whole load of a missing or empty file, and an inflating one whose path lacks
  // ".ZL_", because the size queries return 0 for them.
  if (size == 0) return nullptr;
  // An inflating load reads the whole file; its stored size is known once open.
  S_LINK_DATA_READ plan{};
  // The offset of an inflating load counts unpacked bytes. Offset 100 and size 50 read the file
  // from 0, pass over 100 unpacked bytes and deliver the next 50.
  plan.fileOffset = inflate ? 0 : offset;
  plan.size = size;
  plan.skip = inflate ? offset : 0;
  plan.unpackedTotal = whole && inflate ? static_cast<u32>(size) : 0;
  plan.inflate = inflate;
  return Submit(plan, 0, kPathRequest, path, buffer, allocator, outSize, status);
}

bool CLinkDataManager::IsBatchCallerLocked() const { return m_batchOwner != 0 && m_batchOwner == CurrentThread(); }

// Shared end of id and path loads. In the caller's own batch it fills a staged record and returns
// the buffer before the data are in it, so the caller must wait for the batch before reading.
// Otherwise it queues one request, waits, and returns null on failure. With a null buffer it
// allocates one.
void* CLinkDataManager::Submit(const S_LINK_DATA_READ& plan, u64 handle, u32 id, const char* path, void* buffer,
                               IMemoryAllocator* allocator, u32* outSize, LinkRequestStatus* status) {
  bool batch;
  {
    plat::CriticalSectionLock lock(&m_lock);
    // The answer stays true after the lock is released: only the owning thread can kick or drop
    // its batch, and BeginBatch stores only the id of the thread that calls it.
    batch = IsBatchCallerLocked();
  }
  // A staged request outlives this call: only the caller's own word may be kept.
  LinkRequestStatus local{eLINK_REQUEST_NONE};
  LinkRequestStatus* result = status ? status : batch ? nullptr : &local;
  if (!batch) {
    plat::EnterCriticalSection(&m_gate);
    // Collects what was queued before, such as a kicked batch. If part of that failed, this load
    // is not tried and returns null; a batch failure also stays in m_batchFailed for WaitAll.
    const bool earlierDone = WaitAndFinish();
    const QuitQuery quit = m_quitQuery.load();
    if (!earlierDone || (!path && quit && quit())) {  // loads by path go on while quitting
      plat::LeaveCriticalSection(&m_gate);
      return nullptr;
    }
  }
  // Stays null when the caller supplied the buffer, so no failure path frees the caller's memory.
  IMemoryAllocator* owner = nullptr;
  if (!buffer) {
    owner = allocator ? allocator : m_defaultAllocator.load();
    buffer = owner->AllocAligned(plan.size, 16, &kLinkGameInfo);
  }
  bool queued = false;
  if (buffer) {
    plat::CriticalSectionLock lock(&m_lock);
    // Staged requests fill the first half of m_requests and synchronous ones the second. The third
    // staged load gets index 2, the first synchronous one index kLinkDataMaxRequests. A full half
    // refuses the load.
    u32& used = batch ? m_stagedCount : m_syncCount;
    if (!m_refusing && used < kLinkDataMaxRequests) {
      const u32 index = (batch ? 0 : kLinkDataMaxRequests) + used++;
      LinkDataRequest& r = m_requests[index];
      r.fileOffset = plan.fileOffset;
      r.size = plan.size;
      r.skip = plan.skip;
      r.storedSize = plan.storedSize;
      r.handle = handle;
      r.buffer = buffer;
      r.temp = nullptr;
      r.allocator = batch ? nullptr : owner;  // a batch's buffers stay with the caller
      r.status = result;
      r.id = id;
      r.unpackedTotal = plan.unpackedTotal;
      r.flags.store((plan.inflate ? kFlagInflate : 0) | (batch ? kFlagBatch : 0));
      if (path) std::memcpy(r.path, path, std::strlen(path) + 1);
      Report(r, eLINK_REQUEST_QUEUED);
      if (!batch) {
        // A synchronous request enters the read order at once; a staged one enters it in
        // KickBatch.
        m_order[m_count++] = static_cast<u16>(index);
        KickLocked();
      }
      queued = true;
    }
  }
  if (!queued) {
    // Reached when there was no memory, no free record or a shutdown under way. A buffer from the
    // caller is left alone.
    if (owner && buffer) owner->Free(buffer);
    if (!batch) plat::LeaveCriticalSection(&m_gate);
    return nullptr;
  }
  if (!batch) {
    // Another thread, in WaitAll for example, may collect this request first, and the return value
    // also covers other requests. The request's own status word therefore decides below.
    WaitAndFinish();
    plat::LeaveCriticalSection(&m_gate);
    if (result->load() != eLINK_REQUEST_DONE) return nullptr;  // the buffer went back to its allocator
  }
  if (outSize) *outSize = static_cast<u32>(plan.size);
  return buffer;
}

// ---- batches and waiting --------------------------------------------------------

void CLinkDataManager::KickLocked() {
  // Idle is cleared under m_lock before the wake, so a waiter cannot mistake the idle state of the
  // last run for the end of this one.
  plat::ResetEvent(m_readerIdle);
  plat::SetEvent(m_readerWake);
}

// Under m_lock this means the queue is drained. The reader signals idle only when it has no
// request left to take, and it clears the decompressor's event before that if it handed one over.
bool CLinkDataManager::BothIdle() const { return IsSignalled(m_readerIdle) && IsSignalled(m_decompressorIdle); }

bool CLinkDataManager::WaitAndFinish() {
  const plat::HANDLE idle[2] = {m_readerIdle, m_decompressorIdle};
  for (;;) {
    {
      plat::CriticalSectionLock lock(&m_lock);
      if (m_refusing) return false;
      if (BothIdle()) return FinishLocked();
    }
    // Waits without m_lock, which the reader needs to get on. More work may be queued before the
    // lock is taken again, so the loop tests anew.
    plat::WaitForMultipleObjects(2, idle, true, plat::INFINITE);
  }
}

// Ends a run; call it with m_lock held and both threads idle or stopped. It gives the queued
// requests their final status, frees the buffers and stored bytes of failed ones, and empties the
// queue. An empty queue returns true.
bool CLinkDataManager::FinishLocked() {
  bool allDone = true;
  for (u32 i = 0; i < m_count; ++i) {
    LinkDataRequest& r = m_requests[m_order[i]];
    const u32 flags = r.flags.load();
    if (flags & kFlagDone) {
      Report(r, eLINK_REQUEST_DONE);
      continue;
    }
    allDone = false;
    // Only batch failures are remembered for WaitAll; a synchronous load reads its own status
    // word.
    if (flags & kFlagBatch) m_batchFailed = true;
    if (r.allocator) r.allocator->Free(r.buffer);
    if (r.temp) m_fileHeap->Free(r.temp);
    r.buffer = r.temp = nullptr;
    Report(r, eLINK_REQUEST_FAILED);
  }
  m_count = 0;
  m_nextRead = 0;
  m_syncCount = 0;
  m_busy = false;
  return allDone;
}

// Opens a batch for the calling thread, whose loads are then staged until KickBatch or DropBatch.
// Other threads' loads still run synchronously. If another thread already has a batch open, this
// returns with no sign of it, and the caller's loads run synchronously too.
void CLinkDataManager::BeginBatch() {
  {
    plat::CriticalSectionLock lock(&m_lock);
    if (m_refusing || m_batchOwner != 0) return;  // one batch at a time
  }
  plat::EnterCriticalSection(&m_gate);
  WaitAndFinish();
  {
    plat::CriticalSectionLock lock(&m_lock);
    // Tested again because another thread may have opened its batch while this one waited for the
    // gate.
    if (m_batchOwner == 0) m_batchOwner = CurrentThread();
  }
  plat::LeaveCriticalSection(&m_gate);
}

void CLinkDataManager::KickBatch() {
  plat::CriticalSectionLock lock(&m_lock);
  if (!IsBatchCallerLocked()) return;
  QueueStagedLocked();
  m_batchOwner = 0;
  m_busy = true;
  // An earlier batch's failure that was not yet returned is forgotten here, so call WaitAll first
  // if it matters.
  m_batchFailed = false;
  KickLocked();
}

// Nothing staged has reached the reader, so nothing is read. The buffers returned by the staged
// loads remain the caller's to free.
void CLinkDataManager::DropBatch() {
  plat::CriticalSectionLock lock(&m_lock);
  if (!IsBatchCallerLocked()) return;
  for (u32 i = 0; i < m_stagedCount; ++i) Report(m_requests[i], eLINK_REQUEST_FAILED);
  m_stagedCount = 0;
  m_batchOwner = 0;
}

void CLinkDataManager::QueueStagedLocked() {
  // Exchange sort: archives in id order, one id's loads by ascending offset,
  // path loads last.
  u16 staged[kLinkDataMaxRequests];
  for (u32 i = 0; i < m_stagedCount; ++i) staged[i] = static_cast<u16>(i);
  // True when `a` must come after `b`, which makes the loop swap them. Path loads compare as equal
  // and may change places: staging path A, path B and id 5 swaps A with 5 and yields 5, B, A.
  auto before = [this](u16 a, u16 b) {
    const LinkDataRequest& ra = m_requests[a];
    const LinkDataRequest& rb = m_requests[b];
    if (ra.id != rb.id) return ra.id > rb.id;  // path requests carry the largest key
    return rb.id != kPathRequest && ra.fileOffset > rb.fileOffset;
  };
  for (u32 i = 0; i + 1 < m_stagedCount; ++i) {
    for (u32 j = i + 1; j < m_stagedCount; ++j) {
      if (before(staged[i], staged[j])) std::swap(staged[i], staged[j]);
    }
  }
  for (u32 i = 0; i < m_stagedCount; ++i) m_order[m_count++] = staged[i];
  m_stagedCount = 0;
}

// Polls without waiting for the threads: 0 while a kicked batch runs, 1 when it is finished or
// none is in flight. A 1 does not mean success; the status words or WaitAll tell that.
u32 CLinkDataManager::UpdateBatch() {
  plat::CriticalSectionLock lock(&m_lock);
  if (!m_busy) return 1;
  if (!BothIdle()) return 0;
  FinishLocked();
  return 1;
}

bool CLinkDataManager::WaitAll() {
  const bool done = WaitAndFinish();
  plat::CriticalSectionLock lock(&m_lock);
  // `done` covers what this call collected, m_batchFailed a batch that UpdateBatch or another load
  // collected earlier.
  const bool ok = done && !m_batchFailed;
  m_batchFailed = false;  // reported
  return ok;
}

bool CLinkDataManager::IsBatchBusy() {
  plat::CriticalSectionLock lock(&m_lock);
  // Stays true after the threads have finished, until some call runs FinishLocked.
  return m_busy;
}

// ---- the reader -------------------------------------------------------------------

u32 CLinkDataManager::ReaderMain(CThread* thread, void* self) {
  auto* m = static_cast<CLinkDataManager*>(self);
  for (;;) {
    {
      plat::CriticalSectionLock lock(&m->m_lock);
      // The test and the signal share m_lock with KickLocked. Otherwise a kick could fall between
      // them, and idle would be set again with a request still queued.
      if (m->m_nextRead >= m->m_count) plat::SetEvent(m->m_readerIdle);
    }
    if (!WaitUnlessStopped(thread, m->m_readerWake)) return 0;
    m->ReadPass(thread);
  }
}

// Takes requests until the queue is empty, a read fails or a stop is asked for. While one entry
// inflates, the next can already be read, so the reader stays one entry ahead.
void CLinkDataManager::ReadPass(CThread* thread) {
  for (;;) {
    if (thread->IsStopRequested()) return;
    LinkDataRequest* r;
    u32 position;
    {
      plat::CriticalSectionLock lock(&m_lock);
      if (m_nextRead >= m_count) return;
      position = m_nextRead++;
      r = &m_requests[m_order[position]];
    }
    if (auto observe = g_archiveReadObserver.load(std::memory_order_acquire); observe && r->id != kPathRequest) {
      observe(r->id);
    }
    const bool inflate = (r->flags.load() & kFlagInflate) != 0;
    bool ok;
    if (!inflate) {
      ok = ReadRaw(*r);
      if (ok) r->flags.fetch_or(kFlagDone);
      else NoteDamage(*r, eLINK_DAMAGE_READ_SHORT);
    } else if ((ok = ReadStored(*r))) {
      // One request awaits or undergoes inflation at a time.
      if (!WaitUnlessStopped(thread, m_decompressorIdle)) {
        // Not handed over yet, so the reader still owns the stored bytes. The request stays
        // without Done and is reported as failed in Shutdown.
        m_fileHeap->Free(r->temp);
        r->temp = nullptr;
        return;
      }
      plat::CriticalSectionLock lock(&m_lock);
      // Flag and index are set before the wake because the decompressor reads them right after it.
      // Clearing its idle event here, before the reader can signal its own, leaves no moment when
      // both look idle with this entry still packed.
      r->flags.fetch_or(kFlagAwaitingInflate);
      m_inflateIndex = static_cast<u32>(r - m_requests);
      plat::ResetEvent(m_decompressorIdle);
      plat::SetEvent(m_decompressorWake);
    }
    if (!ok) {
      // The failing request and every later one stay not done.
      plat::CriticalSectionLock lock(&m_lock);
      // With four requests and a failed read at position 1, requests 1 to 3 end as failed and
      // m_nextRead becomes 4. Request 0 may still be inflating and is not touched.
      for (u32 p = position; p < m_count; ++p) m_requests[m_order[p]].flags.fetch_and(~kFlagDone);
      m_nextRead = m_count;
      return;
    }
  }
}

bool CLinkDataManager::ReadFile(u64 handle, u64 offset, void* buffer, u64 size) {
  u64 n = 0;
  // A read that succeeds but returns fewer bytes than asked counts as failed.
  if (g_pSystem->FsReadAt(handle, offset, buffer, size, &n, false) == eFS_OK && n == size) return true;
  g_pSystem->FsClearError(handle);  // the archive stays usable for the next request
  return false;
}

bool CLinkDataManager::ReadRaw(LinkDataRequest& r) {
  if (r.handle) return ReadFile(r.handle, r.fileOffset, r.buffer, r.size);
  u64 handle = 0;
  if (g_pSystem->FsOpen(r.path, eFS_OPEN_READ, kLinkFilePriority, &handle, 0, false) != eFS_OK) return false;
  const u64 fileSize = g_pSystem->FsGetSize(handle);
  // Written as a subtraction so that a large offset plus size cannot wrap. In a file of 100 bytes,
  // offset 40 leaves 60, so a size of 70 is refused; the first test keeps the subtraction from
  // going below zero.
  const bool ok = r.fileOffset <= fileSize && r.size <= fileSize - r.fileOffset &&
                  ReadFile(handle, r.fileOffset, r.buffer, r.size);
  g_pSystem->FsClose(&handle, false);
  return ok;
}

// Reads the packed bytes into r.temp and checks their prefix before any inflation. On success
// r.temp is left for the decompressor; on failure it is freed and null again.
bool CLinkDataManager::ReadStored(LinkDataRequest& r) {
  u64 handle = r.handle;
  if (!handle && g_pSystem->FsOpen(r.path, eFS_OPEN_READ, kLinkFilePriority, &handle, 0, false) != eFS_OK) return false;
  // A loose ".ZL_" file is one whole stored entry.
  const u64 stored = r.handle ? r.storedSize : g_pSystem->FsGetSize(handle);
  bool ok = stored >= kLinkDataMinCompressedSize;
  if (ok) {
    r.temp = m_fileHeap->AllocAligned(stored, 16, &kLinkGameInfo);
    ok = r.temp != nullptr;  // no memory: nothing wrong with the entry
    if (ok && !ReadFile(handle, r.fileOffset, r.temp, stored)) {
      NoteDamage(r, eLINK_DAMAGE_READ_SHORT);
      ok = false;
    } else if (ok && !CheckCompressedPrefix(static_cast<u8*>(r.temp), stored, r.unpackedTotal, r.skip, r.size)) {
      NoteDamage(r, eLINK_DAMAGE_TOTAL);
      ok = false;
    }
  }
  if (!r.handle) g_pSystem->FsClose(&handle, false);
  if (ok) {
    // A path load learns its stored size only here, and Inflate needs it.
    r.storedSize = stored;
    return true;
  }
  if (r.temp) m_fileHeap->Free(r.temp);
  r.temp = nullptr;
  return false;
}

// ---- the decompressor ---------------------------------------------------------------

u32 CLinkDataManager::DecompressorMain(CThread* thread, void* self) {
  auto* m = static_cast<CLinkDataManager*>(self);
  for (;;) {
    // Set at the start and again after each request, when its flags are final and r->temp is
    // freed. A waiter that sees idle can thus rely on both.
    plat::SetEvent(m->m_decompressorIdle);
    if (!WaitUnlessStopped(thread, m->m_decompressorWake)) return 0;
    LinkDataRequest* r;
    {
      plat::CriticalSectionLock lock(&m->m_lock);
      r = &m->m_requests[m->m_inflateIndex];
    }
    if (!(r->flags.load() & kFlagAwaitingInflate)) continue;
    // A failed inflation costs only this request; the reader goes on with later ones, unlike after
    // a failed read.
    if (m->Inflate(*r)) r->flags.fetch_or(kFlagDone);
    m->m_fileHeap->Free(r->temp);
    r->temp = nullptr;
    r->flags.fetch_and(~kFlagAwaitingInflate);
  }
}

bool CLinkDataManager::Inflate(LinkDataRequest& r) {
  E_LINK_DATA_DAMAGE why = eLINK_DAMAGE_NONE;
  if (InflateLinkDataEntry(m_inflater, static_cast<const u8*>(r.temp), r.storedSize, r.skip, r.size, r.buffer, &why))
    return true;
  NoteDamage(r, why);
  return false;
}

void CLinkDataManager::NoteDamage(const LinkDataRequest& r, E_LINK_DATA_DAMAGE what) {
  // A path load has no archive entry to name, so its failure shows only in the result and the
  // status word.
  if (r.id == kPathRequest) return;
  S_LINK_DATA_DAMAGE damage;
  damage.id = r.id;
  damage.what = what;
  NoteLinkDataDamage(damage);
}

// ---- the one manager and the free functions ----------------------------------------

bool InflateLinkDataEntry(CZlibBlockInputStream* inflater, const u8* stored, u64 storedSize, u64 skip, u64 size,
                          void* out, E_LINK_DATA_DAMAGE* why) {
  // The caller must ensure this size, as ReadStored does, because the assert is absent in builds
  // with NDEBUG. The first 4 bytes hold the unpacked total, so 1000 stored bytes leave 996 for the
  // block stream.
  assert(storedSize >= kLinkDataMinCompressedSize);
  CByteArrayInputStream source;
  source.Open(stored, 4, storedSize - 4);  // after the unpacked total
  bool ok = inflater->Open(&source, kLinkDataInflateBlockSize);
  // Fewer bytes than asked for, from Skip or Read, is a failure, and a short Skip keeps Read from
  // running.
  ok = ok && inflater->Skip(skip) == skip && inflater->Read(out, 0, size) == size;
  // A block that failed, or blocks that ended first (Close forgets which).
  if (!ok && why) *why = inflater->HasFailed() ? eLINK_DAMAGE_BAD_BLOCK : eLINK_DAMAGE_ENDS_EARLY;
  inflater->Close();
  return ok;
}

void NoteLinkDataDamage(const S_LINK_DATA_DAMAGE& damage) {
  std::lock_guard<std::mutex> lock(g_damageLock);
  g_damage = damage;
}

// Empties the slot, so one damage is handed out once. With nothing noted, `out` is left unchanged.
bool TakeLinkDataDamage(S_LINK_DATA_DAMAGE* out) {
  std::lock_guard<std::mutex> lock(g_damageLock);
  if (g_damage.what == eLINK_DAMAGE_NONE) return false;
  *out = g_damage;
  g_damage = {};
  return true;
}

void ClearLinkDataDamage() {
  std::lock_guard<std::mutex> lock(g_damageLock);
  g_damage = {};
}

// Writes one line of text, cut to fit `size` and terminated. For eLINK_DAMAGE_TOO_SMALL with size
// 12 and limit 16 it ends in "12 bytes where at least 16 are needed". A null text or zero size
// writes nothing.
void FormatLinkDataDamage(const S_LINK_DATA_DAMAGE& d, char* text, u64 size) {
  if (!text || size == 0) return;
  char what[160];
  switch (d.what) {
    case eLINK_DAMAGE_PAST_END: std::snprintf(what, sizeof what, "is cut short: it runs past the end of the archive"); break;
    case eLINK_DAMAGE_READ_SHORT: std::snprintf(what, sizeof what, "is cut short: its read came back short"); break;
    case eLINK_DAMAGE_TOTAL:
      std::snprintf(what, sizeof what, "has a size mismatch: its unpacked size is not its record's");
      break;
    case eLINK_DAMAGE_BAD_BLOCK: std::snprintf(what, sizeof what, "has a bad compressed block"); break;
    case eLINK_DAMAGE_ENDS_EARLY: std::snprintf(what, sizeof what, "is cut short: its compressed data end early"); break;
    case eLINK_DAMAGE_TOO_SMALL:
      std::snprintf(what, sizeof what, "has a size mismatch: %llu bytes where at least %llu are needed",
                    static_cast<unsigned long long>(d.size), static_cast<unsigned long long>(d.limit));
      break;
    case eLINK_DAMAGE_TOO_LARGE:
      std::snprintf(what, sizeof what, "has a size mismatch: %llu bytes where at most %llu fit",
                    static_cast<unsigned long long>(d.size), static_cast<unsigned long long>(d.limit));
      break;
    case eLINK_DAMAGE_MALFORMED: std::snprintf(what, sizeof what, "is malformed: its reader refused it"); break;
    default: std::snprintf(what, sizeof what, "could not be used"); break;
  }
  const u32 archive = GetLinkDataArchiveRecord(d.id);
  std::snprintf(text, size, "%s entry %u (file %u) %s", kLinkDataArchives[archive].name, GetLinkDataLocalIndex(d.id),
                d.id, what);
}

bool CreateLinkDataManager(IMemoryAllocator* allocator, const S_LINK_DATA_SETUP* setup, S_LINK_DATA_FAILURE* failure) {
  if (failure) *failure = {};
  // An existing manager is kept and the new setup is ignored.
  if (g_pLinkDataManager) return true;
  ClearLinkDataDamage();  // a run's damage is its own
  auto* manager = NewObject<CLinkDataManager>(allocator, kAllocTagGame);
  if (!manager) {
    if (failure) *failure = {eLINK_DATA_NO_RESOURCES, 0};
    return false;
  }
  if (!manager->Initialize(allocator, setup ? *setup : S_LINK_DATA_SETUP{})) {
    // Copied before the manager that holds it is deleted.
    if (failure) *failure = manager->GetFailure();
    manager->Shutdown();
    DeleteObject(allocator, manager);
    return false;
  }
  // Published only after Initialize succeeded, so the free functions do not see a half-built
  // manager.
  g_pLinkDataManager = manager;
  return true;
}

void DestroyLinkDataManager() {
  CLinkDataManager* manager = g_pLinkDataManager;
  if (!manager) return;
  // Cleared before Shutdown, so later calls to the free functions find no manager and return null
  // or 0.
  g_pLinkDataManager = nullptr;
  IMemoryAllocator* allocator = manager->GetAllocator();
  manager->Shutdown();
  DeleteObject(allocator, manager);
}

namespace {

void* ById(u32 id, void* buffer, IMemoryAllocator* allocator, u64 offset, u64 size, bool whole, bool inflate,
           u32* outSize, LinkRequestStatus* status) {
  // Set here as well, so that the caller's word is defined even when there is no manager.
  if (status) status->store(eLINK_REQUEST_NONE);
  CLinkDataManager* m = g_pLinkDataManager;
  return m ? m->LoadById(id, buffer, allocator, offset, size, whole, inflate, outSize, status) : nullptr;
}

void* ByPath(const char* path, void* buffer, IMemoryAllocator* allocator, u64 offset, u64 size, bool whole,
             bool inflate, u32* outSize, LinkRequestStatus* status) {
  if (status) status->store(eLINK_REQUEST_NONE);
  CLinkDataManager* m = g_pLinkDataManager;
  return m ? m->LoadByPath(path, buffer, allocator, offset, size, whole, inflate, outSize, status) : nullptr;
}

// Opens a loose file for a query; 0 when it does not open.
u64 OpenForQuery(const char* path) {
  u64 handle = 0;
  if (!g_pSystem || !path || g_pSystem->FsOpen(path, eFS_OPEN_READ, kLinkFilePriority, &handle, 0, false) != eFS_OK) {
    return 0;
  }
  return handle;
}

}  // namespace

// Like the other wrappers below, this only fixes arguments: a null buffer asks Submit to allocate,
// a null allocator means the default one, and `whole` makes the offset and size unused.
void* LoadLinkDataFile(u32 id, IMemoryAllocator* allocator, u32* outSize, bool inflate, LinkRequestStatus* status) {
  return ById(id, nullptr, allocator, 0, 0, true, inflate, outSize, status);
}

void* LoadLinkDataFileTo(u32 id, void* buffer, u32* outSize, bool inflate, LinkRequestStatus* status) {
  return ById(id, buffer, nullptr, 0, 0, true, inflate, outSize, status);
}

void* LoadLinkDataFileAlloc(u32 id, bool inflate) { return LoadLinkDataFileTo(id, nullptr, nullptr, inflate); }

void* LoadLinkDataFilePart(u32 id, void* buffer, u64 offset, u64 size, bool inflate, LinkRequestStatus* status) {
  return ById(id, buffer, nullptr, offset, size, false, inflate, nullptr, status);
}

void* LoadLinkDataFileHead(u32 id, void* buffer, u64 size, bool inflate, LinkRequestStatus* status) {
  return ById(id, buffer, nullptr, 0, size, false, inflate, nullptr, status);
}

void* LoadLinkDataFilePartAlloc(u32 id, IMemoryAllocator* allocator, u64 offset, u64 size, bool inflate,
                                LinkRequestStatus* status) {
  return ById(id, nullptr, allocator, offset, size, false, inflate, nullptr, status);
}

void* LoadLinkDataFileHeadAlloc(u32 id, IMemoryAllocator* allocator, u64 size, bool inflate,
                                LinkRequestStatus* status) {
  return ById(id, nullptr, allocator, 0, size, false, inflate, nullptr, status);
}

void* LoadFileByPath(const char* path, IMemoryAllocator* allocator, u32* outSize, bool inflate,
                     LinkRequestStatus* status) {
  return ByPath(path, nullptr, allocator, 0, 0, true, inflate, outSize, status);
}

void* LoadFileByPathPart(const char* path, void* buffer, u64 offset, u64 size, bool inflate,
                         LinkRequestStatus* status) {
  return ByPath(path, buffer, nullptr, offset, size, false, inflate, nullptr, status);
}

void* LoadFileByPathHead(const char* path, IMemoryAllocator* allocator, u64 size, bool inflate,
                         LinkRequestStatus* status) {
  return ByPath(path, nullptr, allocator, 0, size, false, inflate, nullptr, status);
}

bool IsLinkDataFileCompressed(u32 id) {
  S_LINK_DATA_ENTRY entry;
  // A nonzero unpacked size is what marks an entry as compressed; an unknown id or no manager
  // gives false.
  return g_pLinkDataManager && g_pLinkDataManager->GetEntry(id, &entry) && entry.unpackedSize != 0;
}

u32 GetLinkDataStoredSize(u32 id) {
  S_LINK_DATA_ENTRY entry;
  return g_pLinkDataManager && g_pLinkDataManager->GetEntry(id, &entry) ? entry.storedSize : 0;
}

// Returns 0 for an empty file as well as for one that does not open.
u64 GetFileSizeByPath(const char* path) {
  u64 handle = OpenForQuery(path);
  if (!handle) return 0;
  const u64 size = g_pSystem->FsGetSize(handle);
  g_pSystem->FsClose(&handle, false);
  return size;
}

u32 GetZlibFileUnpackedSize(const char* path) {
  // The name decides, not the content: without ".ZL_" somewhere in the path, in that letter case,
  // the file is not opened.
  if (!path || !std::strstr(path, ".ZL_")) return 0;
  u64 handle = OpenForQuery(path);
  if (!handle) return 0;
  u8 total[4] = {};
  u64 n = 0;
  const bool ok = g_pSystem->FsReadAt(handle, 0, total, 4, &n, false) == eFS_OK && n == 4;
  g_pSystem->FsClose(&handle, false);
  // The total is stored low byte first: bytes 00 10 00 00 give 0x1000, which is 4096.
  return ok ? u32{total[0]} | u32{total[1]} << 8 | u32{total[2]} << 16 | u32{total[3]} << 24 : 0;
}

// Null switches the observer off. The release store pairs with the acquire load in LoadById, so
// what the test wrote beforehand is visible to the observer.
void test::SetLinkDataReadObserver(void (*observer)(u32 id)) { g_readObserver.store(observer, std::memory_order_release); }

void test::SetLinkDataArchiveReadObserver(void (*observer)(u32 id)) {
  g_archiveReadObserver.store(observer, std::memory_order_release);
}

}  // namespace orgl
