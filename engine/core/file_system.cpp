#include "engine/core/file_system.h"

#include <cassert>
#include <cstring>
#include <new>

#include "platform/file.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/time.h"

namespace orgl {

using plat::WCHAR;

namespace {

constexpr u32 kNotQueued = 0xFFFFFFFFu;
constexpr u32 kFreePriority = 2;
constexpr u32 kIndexBits = 16;  // handle = open serial << 16 | (record index + 1)
constexpr u32 kMaxFiles = (1u << kIndexBits) - 1;
constexpr size_t kDeviceStack = 128 * 1024;
constexpr u32 kDeviceCodes[3] = {4, 2, 0};  // optical, hard disk, network
constexpr u32 kDeviceCount = 3;
// A request and its answer change threads twice. Each side watches a while
// (plat::SpinBriefly) before it sleeps on its event: a small read is over
// in microseconds, and a caller reading piece after piece finds the device
// awake, where a sleep and a wake-up cost more than the read itself. The
// lock changes hands at each of those steps and is held briefly: a waiter
// spins this many pauses before it sleeps.
constexpr plat::DWORD kLockSpinCount = 256;
// Pauses of each watch before it falls back to yielding the processor: a
// yield is a system call, and on a busy machine it hands the processor to
// another program, so the watch pauses through a small read (bench/
// zlib_block_stream.cpp, 64 KiB: ~4 us) before it yields.
constexpr u32 kWatchPauses = 1024;
constexpr u32 kWatchYields = 64;

u64 Align64(u64 size) { return (size + 63) & ~u64{63}; }

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }
WCHAR FoldCase(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

u32 Length(const WCHAR* s) {
  u32 n = 0;
  while (s[n]) ++n;
  return n;
}

void Copy(WCHAR* dst, const WCHAR* src) {
  while ((*dst++ = *src++) != 0) {
  }
}

bool SameIgnoringCase(const WCHAR* a, u32 aLength, const WCHAR* b) {
  if (Length(b) != aLength) return false;
  for (u32 i = 0; i < aLength; ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// "ANSI" text to a NUL-terminated wide buffer; false when malformed or too long.
bool ToWide(const char* text, WCHAR* out, u32 capacity) {
  return text && plat::MultiByteToWideChar(plat::CP_ACP, plat::MB_ERR_INVALID_CHARS, text, -1, out,
                                           static_cast<int>(capacity)) > 0;
}

i32 FromSystemError(plat::DWORD error) {
  switch (error) {
    case plat::ERROR_SUCCESS: return eFS_OK;
    case plat::ERROR_FILE_NOT_FOUND: return eFS_FILE_NOT_FOUND;
    case plat::ERROR_NO_MORE_FILES: return eFS_NO_MORE_FILES;
    case plat::ERROR_BAD_ARGUMENTS: return eFS_BAD_ARGUMENT;
    case plat::ERROR_ALREADY_EXISTS: return eFS_ALREADY_EXISTS;
    default: return eFS_SYSTEM;
  }
}

S_FILE_DATE_TIME ToDateTime(const plat::FILETIME& time) {
  plat::FILETIME local{};
  plat::SYSTEMTIME st{};
  if (!plat::FileTimeToLocalFileTime(&time, &local) || !plat::FileTimeToSystemTime(&local, &st)) return {};
  return {st.wYear,
          static_cast<u8>(st.wMonth),
          static_cast<u8>(st.wDay),
          static_cast<u8>(st.wHour),
          static_cast<u8>(st.wMinute),
          static_cast<u8>(st.wSecond),
          0};
}

// -1 for a drive type no device serves.
i32 DeviceForDrive(const WCHAR* path) {
  const WCHAR root[4] = {path[0], u':', u'\\', 0};
  switch (plat::GetDriveTypeW(root)) {
    case plat::DRIVE_CDROM: return 0;
    case plat::DRIVE_FIXED:
    case plat::DRIVE_REMOVABLE:
    case plat::DRIVE_RAMDISK: return 1;
    case plat::DRIVE_REMOTE: return 2;
    default: return -1;
  }
}

bool IsPending(u32 state) { return state >= eFS_STATE_OPEN_PENDING && state <= eFS_STATE_CANCEL_REQUESTED; }

}  // namespace

// ---- records ------------------------------------------------------------------

struct CMountPoint {
  WCHAR name[kFsMaxMountName + 1];
  WCHAR root[kFsMaxPath + 1];
  WCHAR current[kFsMaxPath + 1];  // "" or "/a/b"
  CFileDevice* device;
  CMountPoint* next;  // free or mounted list
};

struct COpenFile {
  u32 openCount;  // 0: free; the opening request plus its views
  u32 mode;
  plat::HANDLE os;  // INVALID_HANDLE_VALUE while none
  CMountPoint* mount;
  u64 size;
  S_FILE_DATE_TIME creationTime;
  S_FILE_DATE_TIME lastWriteTime;
  S_FILE_DATE_TIME lastAccessTime;
  WCHAR path[kFsMaxPath + 1];  // inside the mount's root
};

struct CFileRequest {
  u64 handle;  // 0: free
  u32 state;
  u32 priority;
  u32 queue;  // the device queue holding it, or kNotQueued
  u32 mode;
  COpenFile* file;
  u64 base;  // 0, or the start of a view
  u64 size;  // file or view size
  u64 position;
  bool view;
  u8* buffer;  // the running read
  u64 remaining;
  u64 transferPosition;
  i32 error;  // valid in the failed state
  CFileRequest* prev;
  CFileRequest* next;
  plat::HANDLE completion;  // manual-reset; set while nothing is pending
};

struct SRequestQueue {
  CFileRequest* head;
  CFileRequest* tail;

  void Push(CFileRequest* r) {
    r->prev = tail;
    r->next = nullptr;
    if (tail) tail->next = r;
    else head = r;
    tail = r;
  }
  void Unlink(CFileRequest* r) {
    if (r->prev) r->prev->next = r->next;
    else head = r->next;
    if (r->next) r->next->prev = r->prev;
    else tail = r->prev;
    r->prev = r->next = nullptr;
  }
};

// One kind of drive: its thread performs every operating-system call of its
// requests. Everything but the thread's locals is guarded by the owner's lock.
struct CFileDevice {
  enum E_STEP { eSTEP_SERVED, eSTEP_IDLE, eSTEP_STOPPED };

  CFileSystem* owner;
  u32 index;
  bool running;
  u64 firstChunk;
  u64 nextChunk;
  u32 burstLimit;
  u64 writeChunk;  // above 0: the device can write
  CFileRequest* lastServed;
  u64 lastPosition;
  u32 burst;
  CFileRequest* serving;  // the request whose step runs outside the lock
  plat::HANDLE thread;
  plat::HANDLE wake;  // auto-reset
  std::atomic<u32> posted{0};  // counts Post, read without the lock
  std::atomic<bool> sleeping{false};  // the thread sleeps, or is about to, on wake
  SRequestQueue queues[kFsPriorityCount];
  CMountPoint systemMount;  // empty name and root: operating-system paths

  bool Writable() const { return writeChunk > 0; }

  bool Enqueue(CFileRequest* r) {
    if (!running) return false;
    queues[r->priority].Push(r);
    r->queue = r->priority;
    Post();
    return true;
  }

  // Tells the thread while it watches, and wakes it only when it sleeps:
  // the count and the flag are a pair (each side writes one, then reads
  // the other), so one side always sees the other.
  void Post() {
    posted.fetch_add(1, std::memory_order_seq_cst);
    if (sleeping.load(std::memory_order_seq_cst)) plat::SetEvent(wake);
  }

  void Remove(CFileRequest* r) {
    if (r->queue == kNotQueued) return;
    queues[r->queue].Unlink(r);
    r->queue = kNotQueued;
  }

  void Complete(CFileRequest* r, i32 error) {
    Remove(r);
    r->state = error ? eFS_STATE_FAILED : eFS_STATE_READY;
    r->error = error;
    owner->SignalCompletion(r);
  }

  // Cancels a pending request: at once when queued and idle, else at the
  // end of the step running it.
  void Cancel(CFileRequest* r) {
    if (serving == r || r->queue == kNotQueued) r->state = eFS_STATE_CANCEL_REQUESTED;
    else Complete(r, eFS_CANCELLED);
  }

  // Requests whose priority changed move to the end of their new queue.
  void Relocate() {
    for (u32 p = kFsPriorityCount; p-- > 0;) {
      for (CFileRequest* r = queues[p].head; r;) {
        CFileRequest* next = r->next;
        if (r->priority != p) {
          queues[p].Unlink(r);
          queues[r->priority].Push(r);
          r->queue = r->priority;
        }
        r = next;
      }
    }
  }

  CFileRequest* Head() const {
    for (u32 p = kFsPriorityCount; p-- > 0;) {
      if (queues[p].head) return queues[p].head;
    }
    return nullptr;
  }

  void Leave() { plat::LeaveCriticalSection(&owner->m_lock); }
  void Enter() { plat::EnterCriticalSection(&owner->m_lock); }

  // Nothing queued and no step running: a read now overtakes nothing.
  bool Idle() const { return !serving && !Head(); }

  E_STEP Step();
  void OpenStep(CFileRequest* r);
  void CloseStep(CFileRequest* r);
  void ReadStep(CFileRequest* r);
  // Reads the request's next chunk of `count` bytes outside the lock and
  // books it, completing the request when it is done, short or failed;
  // false when nothing was booked (no handle, or cancelled or completed
  // meanwhile).
  bool ReadChunk(CFileRequest* r, u64 count);
  // A read of at most one chunk on the calling thread while the device is
  // idle (the caller waits for it either way): the hand-off to the device
  // thread and back costs more than a small read, and on a loaded machine
  // each side waits for a turn on a processor.
  void ReadHere(CFileRequest* r);
  static plat::DWORD ThreadMain(void* self);
};

CFileDevice::E_STEP CFileDevice::Step() {
  plat::CriticalSectionLock lock(&owner->m_lock);
  if (!running) return eSTEP_STOPPED;
  Relocate();
  CFileRequest* r = Head();
  if (!r) return eSTEP_IDLE;
  switch (r->state) {
    case eFS_STATE_OPEN_PENDING: OpenStep(r); break;
    case eFS_STATE_CLOSE_PENDING: CloseStep(r); break;
    case eFS_STATE_READ_PENDING: ReadStep(r); break;
    case eFS_STATE_CANCEL_REQUESTED: Complete(r, eFS_CANCELLED); break;
    default: Complete(r, eFS_INTERNAL); break;
  }
  // Done with the queue: the thread watches without taking the lock again
  // (a caller that was just answered wants it now).
  return running && Head() ? eSTEP_SERVED : eSTEP_IDLE;
}

void CFileDevice::OpenStep(CFileRequest* r) {
  COpenFile* file = r->file;
  WCHAR full[2 * kFsMaxPath + 1];
  Copy(full, file->mount->root);
  Copy(full + Length(full), file->path);
  for (WCHAR* c = full; *c; ++c) {
    if (*c == u'/') *c = u'\\';
  }
  const u32 mode = file->mode;
  serving = r;
  Leave();

  const bool reads = mode & eFS_OPEN_READ, writes = mode & eFS_OPEN_WRITE;
  const bool creates = writes && (mode & eFS_OPEN_CREATE);
  const bool keeps = mode & eFS_OPEN_KEEP_EXISTING;
  const plat::DWORD access = (reads ? plat::GENERIC_READ : 0) | (writes ? plat::GENERIC_WRITE : 0);
  const plat::DWORD share = writes ? 0 : plat::FILE_SHARE_READ;
  const plat::DWORD disposition = !creates ? plat::OPEN_EXISTING : keeps ? plat::OPEN_ALWAYS : plat::CREATE_ALWAYS;
  plat::HANDLE os = plat::CreateFileW(full, access, share, disposition, plat::FILE_ATTRIBUTE_NORMAL);
  i32 error = eFS_OK;
  i64 size = 0;
  plat::FILETIME created{}, accessed{}, written{};
  if (os == plat::INVALID_HANDLE_VALUE) {
    error = FromSystemError(plat::GetLastError());
  } else if ((!(creates && !keeps) && !plat::GetFileSizeEx(os, &size)) ||
             !plat::GetFileTime(os, &created, &accessed, &written)) {
    error = FromSystemError(plat::GetLastError());
    plat::CloseHandle(os);
    os = plat::INVALID_HANDLE_VALUE;
  }

  Enter();
  serving = nullptr;
  lastServed = r;
  lastPosition = 0;
  burst = 0;
  file->os = os;  // even when cancelled meanwhile: the close closes it
  if (r->state == eFS_STATE_CANCEL_REQUESTED) {
    Complete(r, eFS_CANCELLED);
    return;
  }
  if (r->state != eFS_STATE_OPEN_PENDING) return;
  if (!error) {
    file->size = static_cast<u64>(size);
    file->creationTime = ToDateTime(created);
    file->lastWriteTime = ToDateTime(written);
    file->lastAccessTime = ToDateTime(accessed);
    r->size = file->size;
  }
  Complete(r, error);
}

void CFileDevice::CloseStep(CFileRequest* r) {
  COpenFile* file = r->file;
  plat::HANDLE os = plat::INVALID_HANDLE_VALUE;
  if (file->openCount == 1) {
    os = file->os;
    file->os = plat::INVALID_HANDLE_VALUE;
  }
  serving = r;
  Leave();
  if (os != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(os);
  Enter();
  serving = nullptr;
  lastServed = nullptr;
  plat::HANDLE unused = plat::INVALID_HANDLE_VALUE;
  owner->FreeRequest(r, &unused);
}

void CFileDevice::ReadStep(CFileRequest* r) {
  const bool continuing = r == lastServed && r->transferPosition == lastPosition;
  const u64 chunk = continuing ? nextChunk : firstChunk;
  burst = continuing ? burst + 1 : 1;
  const u64 count = r->remaining < chunk ? r->remaining : chunk;
  serving = r;
  const bool booked = ReadChunk(r, count);
  serving = nullptr;
  if (!booked) return;
  lastServed = r;
  lastPosition = r->transferPosition;
  // Still queued: more to read.
  if (r->queue != kNotQueued && burst >= burstLimit) {
    SRequestQueue& queue = queues[r->queue];
    if (queue.head != queue.tail) {
      queue.Unlink(r);
      queue.Push(r);
    } else {
      burst = 0;
    }
  }
}

// The device's turn-taking is left alone: nothing waits while it is idle.
void CFileDevice::ReadHere(CFileRequest* r) {
  assert(r->queue == kNotQueued && r->remaining <= firstChunk);
  (void)ReadChunk(r, r->remaining);
  assert(r->state != eFS_STATE_READ_PENDING);  // one chunk: done or failed
}

bool CFileDevice::ReadChunk(CFileRequest* r, u64 count) {
  plat::HANDLE os = r->file->os;
  if (os == plat::INVALID_HANDLE_VALUE) {
    Complete(r, eFS_SYSTEM);
    return false;
  }
  u8* destination = r->buffer;
  const u64 offset = r->base + r->transferPosition;
  const u64 handle = r->handle;
  const CFileSystem::ChunkObserver observer = owner->m_chunkObserver;
  void* observerContext = owner->m_chunkObserverContext;
  Leave();
  if (observer) observer(observerContext, handle, offset, count);
  plat::DWORD got = 0;
  const bool ok = plat::ReadFileAt(os, destination, static_cast<plat::DWORD>(count), &got, offset);
  const plat::DWORD systemError = ok ? plat::ERROR_SUCCESS : plat::GetLastError();
  Enter();
  if (r->state == eFS_STATE_CANCEL_REQUESTED) {
    Complete(r, eFS_CANCELLED);
    return false;
  }
  if (r->state != eFS_STATE_READ_PENDING) return false;
  r->buffer += got;
  r->remaining -= got;
  r->transferPosition += got;
  r->position = r->transferPosition;
  // A failed or short chunk fails this request only: the operating-system
  // handle may serve other views of the file and stays open until the last
  // of them closes.
  if (!ok) {
    const i32 error = FromSystemError(systemError);
    Complete(r, error ? error : eFS_SYSTEM);
  } else if (got < count) {
    Complete(r, eFS_SHORT_TRANSFER);
  } else if (r->remaining == 0) {
    Complete(r, eFS_OK);
  }
  return true;
}

plat::DWORD CFileDevice::ThreadMain(void* self) {
  auto* device = static_cast<CFileDevice*>(self);
  for (;;) {
    const u32 seen = device->posted.load(std::memory_order_acquire);
    E_STEP step;
    while ((step = device->Step()) == eSTEP_SERVED) {
    }
    if (step == eSTEP_STOPPED) return 0;
    if (plat::SpinBriefly([&] { return device->posted.load(std::memory_order_acquire) != seen; }, kWatchPauses,
                          kWatchYields))
      continue;
    // A post after the flag is up sets the event; one before it shows in
    // the count. An event left set by a post the look saw costs a spare round.
    device->sleeping.store(true, std::memory_order_seq_cst);
    if (device->posted.load(std::memory_order_seq_cst) == seen) plat::WaitForSingleObject(device->wake, plat::INFINITE);
    device->sleeping.store(false, std::memory_order_relaxed);
  }
}

// ---- path normalisation ---------------------------------------------------------

i32 NormalizeMountPath(const WCHAR* currentDirectory, const WCHAR* path, WCHAR* out) {
  u32 length = 0;
  const WCHAR* p = path;
  if (IsSeparator(*p)) {
    ++p;
  } else {
    length = Length(currentDirectory);
    if (length > kFsMaxPath) return eFS_CONVERSION;
    std::memcpy(out, currentDirectory, length * sizeof(WCHAR));
  }
  while (*p) {
    const WCHAR* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    const u32 n = static_cast<u32>(p - start);
    if (*p) ++p;
    if (n == 0) return eFS_NOT_FOUND;  // two separators in a row
    for (u32 i = 0; i < n; ++i) {
      if (start[i] < 0x20 || start[i] == 0x7F) return eFS_NOT_FOUND;
    }
    if (n == 1 && start[0] == u'.') continue;
    if (n == 2 && start[0] == u'.' && start[1] == u'.') {
      if (length == 0) return eFS_NOT_FOUND;  // above the mount's root
      while (length > 0 && out[length - 1] != u'/') --length;
      if (length > 0) --length;
      continue;
    }
    if (length + 1 + n > kFsMaxPath) return eFS_CONVERSION;
    out[length++] = u'/';
    std::memcpy(out + length, start, n * sizeof(WCHAR));
    length += n;
  }
  const u32 inputLength = Length(path);
  if (inputLength > 0 && IsSeparator(path[inputLength - 1]) && (length == 0 || out[length - 1] != u'/')) {
    if (length + 1 > kFsMaxPath) return eFS_CONVERSION;
    out[length++] = u'/';
  }
  out[length] = 0;
  return eFS_OK;
}

// ---- calls ------------------------------------------------------------------------

// Counts a public call for Shutdown's drain and takes the lock while the
// file system is initialised.
class CFileSystem::CCallScope {
 public:
  explicit CCallScope(CFileSystem* fs) : m_fs(fs) {
    fs->m_calls.fetch_add(1);
    m_live = fs->m_initialised.load() != 0;
  }
  ~CCallScope() {
    if (m_locked) plat::LeaveCriticalSection(&m_fs->m_lock);
    if (m_fs->m_calls.fetch_sub(1) == 1) m_fs->m_calls.notify_all();  // Shutdown may wait for the last one
  }
  CCallScope(const CCallScope&) = delete;
  CCallScope& operator=(const CCallScope&) = delete;

  // False (unlocked) when the file system is not initialised.
  bool Lock() {
    if (!m_live) return false;
    plat::EnterCriticalSection(&m_fs->m_lock);
    m_locked = true;
    if (m_fs->m_initialised.load(std::memory_order_relaxed)) return true;
    Unlock();
    return false;
  }
  void Unlock() {
    m_locked = false;
    plat::LeaveCriticalSection(&m_fs->m_lock);
  }
  // After a wait; Shutdown keeps the records until every call has returned.
  void Relock() {
    plat::EnterCriticalSection(&m_fs->m_lock);
    m_locked = true;
  }
  // Waits without the lock until the request is no longer pending: watches
  // the completion count a while, sleeps on the request's event when it
  // stays still, and looks at the request under the lock whenever it moved
  // (the event is set exactly while nothing is pending).
  void Wait(CFileRequest* r) {
    const plat::HANDLE event = r->completion;
    while (IsPending(r->state)) {
      const u64 seen = m_fs->m_completions.load(std::memory_order_acquire);
      Unlock();
      const bool moved = plat::SpinBriefly(
          [&] { return m_fs->m_completions.load(std::memory_order_acquire) != seen; }, kWatchPauses, kWatchYields);
      if (!moved) plat::WaitForSingleObject(event, plat::INFINITE);
      Relock();
    }
  }

 private:
  CFileSystem* m_fs;
  bool m_live = false;
  bool m_locked = false;
};

namespace {

CFileDevice* DeviceOf(const CFileRequest* r) { return r->file->mount->device; }

// The refusals shared by reads and seeks.
i32 Refusal(const CFileRequest* r) {
  switch (r->state) {
    case eFS_STATE_READY: return eFS_OK;
    case eFS_STATE_CLOSED: return eFS_NOT_OPEN;
    case eFS_STATE_FAILED: return r->error;
    default: return IsPending(r->state) ? eFS_PENDING : eFS_INTERNAL;
  }
}

i32 Outcome(const CFileRequest* r, u64 handle) {
  if (r->handle != handle) return eFS_INTERNAL;
  if (r->state == eFS_STATE_READY) return eFS_OK;
  return r->state == eFS_STATE_FAILED ? r->error : eFS_INTERNAL;
}

void CloseIfAny(plat::HANDLE os) {
  if (os != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(os);
}

}  // namespace

u64 CFileSystem::GetRequiredSize(const S_FILE_SYSTEM_CONFIG& config) {
  u64 devices = 0;
  for (u32 i = 0; i < kDeviceCount; ++i) devices += (config.deviceMask >> i) & 1;
  return Align64(sizeof(CFileSystem)) + devices * Align64(sizeof(CFileDevice)) +
         Align64(u64{config.mountPointCount} * sizeof(CMountPoint)) +
         Align64(u64{config.openFileCount} * sizeof(COpenFile)) +
         Align64(u64{config.openFileCount} * sizeof(CFileRequest));
}

CFileSystem* CFileSystem::Create(void* memory, const S_FILE_SYSTEM_CONFIG& config) {
  if (!memory || (reinterpret_cast<uptr>(memory) & 63)) return nullptr;
  auto* fs = new (memory) CFileSystem();
  return fs->Initialize(config) == eFS_OK ? fs : nullptr;
}

i32 CFileSystem::Initialize(const S_FILE_SYSTEM_CONFIG& config) {
  if (m_initialised.load()) return eFS_ALREADY_INITIALISED;
  if (config.openFileCount == 0 || config.openFileCount > kMaxFiles || config.mountPointCount == 0 ||
      (config.deviceMask & 7) == 0 || config.threadPriority < -2 || config.threadPriority > 2) {
    return eFS_BAD_ARGUMENT;
  }
  if (g_pSystem && g_pSystem->GetFileSystem() && g_pSystem->GetFileSystem() != this) return eFS_HAS_FILE_SYSTEM;

  u8* at = reinterpret_cast<u8*>(this) + Align64(sizeof(CFileSystem));
  for (u32 i = 0; i < kDeviceCount; ++i) {
    m_devices[i] = nullptr;
    if (!((config.deviceMask >> i) & 1)) continue;
    m_devices[i] = new (at) CFileDevice();
    at += Align64(sizeof(CFileDevice));
  }
  m_mountCount = config.mountPointCount;
  m_mounts = reinterpret_cast<CMountPoint*>(at);
  for (u32 i = 0; i < m_mountCount; ++i) new (&m_mounts[i]) CMountPoint();
  at += Align64(u64{m_mountCount} * sizeof(CMountPoint));
  m_fileCount = config.openFileCount;
  m_files = reinterpret_cast<COpenFile*>(at);
  at += Align64(u64{m_fileCount} * sizeof(COpenFile));
  m_requests = reinterpret_cast<CFileRequest*>(at);
  for (u32 i = 0; i < m_fileCount; ++i) {
    new (&m_files[i]) COpenFile();
    new (&m_requests[i]) CFileRequest();
  }
  plat::InitializeCriticalSectionAndSpinCount(&m_lock, kLockSpinCount);

  m_freeMounts = m_mounted = m_defaultMount = nullptr;
  for (u32 i = m_mountCount; i-- > 0;) {
    m_mounts[i].next = m_freeMounts;
    m_freeMounts = &m_mounts[i];
  }
  for (u32 i = 0; i < m_fileCount; ++i) m_files[i].os = plat::INVALID_HANDLE_VALUE;
  for (u32 i = 0; i < m_fileCount; ++i) {
    CFileRequest& r = m_requests[i];
    r.priority = kFreePriority;
    r.queue = kNotQueued;
    r.completion = plat::CreateEvent(true, true);
    if (!r.completion) {
      Unwind();
      return eFS_BAD_ARGUMENT;
    }
  }

  for (u32 i = 0; i < kDeviceCount; ++i) {
    CFileDevice* d = m_devices[i];
    if (!d) continue;
    d->owner = this;
    d->index = i;
    d->firstChunk = d->nextChunk = kFsReadChunk;
    d->burstLimit = kFsReadBurst;
    d->writeChunk = i == 1 ? kFsReadChunk : 0;  // only the hard disk writes
    d->systemMount.device = d;
    d->running = true;
    d->wake = plat::CreateEvent(false, false);
    d->thread = d->wake ? plat::CreateThread(kDeviceStack, CFileDevice::ThreadMain, d, 0, nullptr) : nullptr;
    if (!d->thread) {
      d->running = false;
      Unwind();
      return eFS_THREAD;
    }
    plat::SetThreadPriority(d->thread, config.threadPriority);
  }
  m_initialised.store(1);
  return eFS_OK;
}

// Stops and joins the device threads; a step in progress finishes first.
void CFileSystem::StopDevices() {
  for (CFileDevice*& d : m_devices) {
    if (!d) continue;
    plat::EnterCriticalSection(&m_lock);
    d->running = false;
    plat::LeaveCriticalSection(&m_lock);
    if (d->thread) {
      d->Post();
      plat::WaitForSingleObject(d->thread, plat::INFINITE);
      plat::CloseHandle(d->thread);
    }
    if (d->wake) plat::CloseHandle(d->wake);
    d = nullptr;
  }
}

// Releases every record, handle and event, and the lock.
void CFileSystem::Unwind() {
  StopDevices();
  for (u32 i = 0; i < m_fileCount; ++i) {
    CloseIfAny(m_files[i].os);
    m_files[i] = {};
    if (m_requests[i].completion) plat::CloseHandle(m_requests[i].completion);
    m_requests[i] = {};
  }
  m_freeMounts = m_mounted = m_defaultMount = nullptr;
  m_fileCount = m_mountCount = 0;
  plat::DeleteCriticalSection(&m_lock);
}

i32 CFileSystem::Shutdown() {
  if (!m_initialised.load()) return eFS_NOT_INITIALISED;
  {
    plat::CriticalSectionLock lock(&m_lock);
    if (!m_initialised.load()) return eFS_NOT_INITIALISED;
    m_initialised.store(0);
    for (CFileDevice* d : m_devices) {
      if (!d) continue;
      for (SRequestQueue& queue : d->queues) {
        for (CFileRequest* r = queue.head; r;) {
          CFileRequest* next = r->next;
          d->Cancel(r);
          r = next;
        }
      }
    }
  }
  StopDevices();
  // Callers woken by the cancellations return before the records go.
  for (i32 calls = m_calls.load(); calls != 0; calls = m_calls.load()) m_calls.wait(calls);
  Unwind();
  return eFS_OK;
}

CFileRequest* CFileSystem::Lookup(u64 handle) const {
  const u64 index = (handle & kMaxFiles) - 1;
  if (handle == 0 || index >= m_fileCount) return nullptr;
  CFileRequest* r = &m_requests[index];
  return r->handle == handle ? r : nullptr;
}

void CFileSystem::FreeRequest(CFileRequest* r, plat::HANDLE* closeLater) {
  *closeLater = plat::INVALID_HANDLE_VALUE;
  if (r->file) DeviceOf(r)->Remove(r);
  if (COpenFile* file = r->file; file && --file->openCount == 0) {
    *closeLater = file->os;
    *file = {};
    file->os = plat::INVALID_HANDLE_VALUE;
  }
  const plat::HANDLE completion = r->completion;
  *r = {};
  r->priority = kFreePriority;
  r->queue = kNotQueued;
  r->completion = completion;
  SignalCompletion(r);
}

void CFileSystem::SignalCompletion(CFileRequest* r) {
  plat::SetEvent(r->completion);
  m_completions.fetch_add(1, std::memory_order_release);
}

i32 CFileSystem::Mount(const char* root, const char* name) {
  WCHAR wideRoot[kFsMaxPath + 1], wideName[kFsMaxMountName + 1];
  if (!ToWide(root, wideRoot, kFsMaxPath + 1) || !ToWide(name, wideName, kFsMaxMountName + 1)) {
    return eFS_CONVERSION;
  }
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  if (!wideRoot[0] || wideRoot[1] != u':') return eFS_NOT_FOUND;
  const u32 nameLength = Length(wideName);
  if (nameLength < 2) return eFS_BAD_ARGUMENT;
  for (u32 i = 0; i < nameLength; ++i) {
    const WCHAR c = wideName[i];
    const bool word = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!word && !(c == u':' && i + 1 == nameLength)) return eFS_BAD_ARGUMENT;
  }
  for (CMountPoint* m = m_mounted; m; m = m->next) {
    if (SameIgnoringCase(wideName, nameLength, m->name)) return eFS_ALREADY_MOUNTED;
  }
  const i32 device = DeviceForDrive(wideRoot);
  if (device < 0) return eFS_NOT_FOUND;
  if (!m_devices[device]) return eFS_NO_DEVICE;
  CMountPoint* mount = m_freeMounts;
  if (!mount) return eFS_NO_MOUNT_POINT;
  m_freeMounts = mount->next;
  Copy(mount->name, wideName);
  Copy(mount->root, wideRoot);
  mount->current[0] = 0;
  mount->device = m_devices[device];
  mount->next = m_mounted;
  m_mounted = mount;
  if (!m_defaultMount) m_defaultMount = mount;
  return eFS_OK;
}

i32 CFileSystem::Resolve(const WCHAR* path, CMountPoint** mount, WCHAR* out) {
  if (path[0] == u'\\' && path[1] == u'\\') return eFS_NOT_FOUND;
  const WCHAR* rest = path;
  CMountPoint* found = m_defaultMount;
  for (const WCHAR* c = path; *c; ++c) {
    if (*c != u':') continue;
    const u32 nameLength = static_cast<u32>(c - path) + 1;
    found = nullptr;
    for (CMountPoint* m = m_mounted; m && !found; m = m->next) {
      if (SameIgnoringCase(path, nameLength, m->name)) found = m;
    }
    rest = c + 1;
    break;
  }
  if (!found) return eFS_NOT_FOUND;
  *mount = found;
  return NormalizeMountPath(found->current, rest, out);
}

i32 CFileSystem::OpenSystemPath(const WCHAR* path, CMountPoint** mount, WCHAR* out) {
  i32 device = 2;  // a UNC path: the network
  if (path[0] == u'\\' && path[1] == u'\\') {
    if (Length(path) > kFsMaxPath) return eFS_CONVERSION;
    Copy(out, path);
  } else {
    const plat::DWORD n = plat::GetFullPathNameW(path, kFsMaxPath + 1, out);
    if (n == 0) return eFS_NOT_FOUND;
    if (n > kFsMaxPath) return eFS_CONVERSION;
    device = DeviceForDrive(out);
  }
  if (device < 0 || !m_devices[device]) return eFS_NOT_FOUND;
  for (WCHAR* c = out; *c; ++c) {
    if (*c == u'\\') *c = u'/';
  }
  *mount = &m_devices[device]->systemMount;
  return eFS_OK;
}

i32 CFileSystem::SetCurrentDirectory(const char* path) {
  WCHAR wide[kFsMaxPath + 1], resolved[kFsMaxPath + 1];
  if (!ToWide(path, wide, kFsMaxPath + 1)) return eFS_CONVERSION;
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CMountPoint* mount = nullptr;
  if (const i32 error = Resolve(wide, &mount, resolved)) return error;
  const u32 length = Length(resolved);
  if (length > 0 && resolved[length - 1] == u'/') resolved[length - 1] = 0;
  Copy(mount->current, resolved);
  m_defaultMount = mount;
  return eFS_OK;
}

i32 CFileSystem::Open(const char* path, u32 mode, u32 priority, u64* handle, u64, bool noWait) {
  WCHAR wide[kFsMaxPath + 1], inside[kFsMaxPath + 1];
  if (!ToWide(path, wide, kFsMaxPath + 1)) return eFS_CONVERSION;
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  if (!handle || priority >= kFsPriorityCount) return eFS_BAD_ARGUMENT;
  CMountPoint* mount = nullptr;
  if (mode & eFS_OPEN_SYSTEM_PATH) {
    if (const i32 error = OpenSystemPath(wide, &mount, inside)) return error;
  } else if (const i32 error = Resolve(wide, &mount, inside)) {
    return (mode & eFS_OPEN_RESOLVE_ERROR) ? error : eFS_NOT_FOUND;
  }

  COpenFile* file = nullptr;
  CFileRequest* r = nullptr;
  for (u32 i = 0; i < m_fileCount && !file; ++i) {
    if (m_files[i].openCount == 0) file = &m_files[i];
  }
  for (u32 i = 0; i < m_fileCount && !r; ++i) {
    if (m_requests[i].handle == 0) r = &m_requests[i];
  }
  if (!file || !r) return eFS_NO_RECORD;
  file->openCount = 1;
  file->mode = mode;
  file->os = plat::INVALID_HANDLE_VALUE;
  file->mount = mount;
  Copy(file->path, inside);
  r->handle = (++m_serial << kIndexBits) | static_cast<u64>(r - m_requests + 1);
  r->state = eFS_STATE_CLOSED;
  r->priority = priority;
  r->mode = mode;
  r->file = file;
  const u64 h = r->handle;

  i32 result = eFS_OK;
  CFileDevice* device = mount->device;
  if (!(mode & (eFS_OPEN_READ | eFS_OPEN_WRITE))) result = eFS_BAD_ARGUMENT;
  else if ((mode & eFS_OPEN_WRITE) && !device->Writable()) result = eFS_MODE_NOT_ALLOWED;
  if (result == eFS_OK) {
    r->state = eFS_STATE_OPEN_PENDING;
    plat::ResetEvent(r->completion);
    if (!device->Enqueue(r)) device->Complete(r, eFS_INTERNAL);
    if (noWait) {
      *handle = h;
      return eFS_OK;
    }
    scope.Wait(r);
    result = Outcome(r, h);
    if (result == eFS_OK) {
      *handle = h;
      return eFS_OK;
    }
  }
  plat::HANDLE os = plat::INVALID_HANDLE_VALUE;
  if (r->handle == h) FreeRequest(r, &os);
  scope.Unlock();
  CloseIfAny(os);
  return result;
}

i32 CFileSystem::OpenRange(u64 handle, u64 offset, u64 length, u32 mode, u32 priority, u64* viewHandle) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* parent = Lookup(handle);
  if (!parent) return eFS_INVALID_HANDLE;
  if (!viewHandle || priority >= kFsPriorityCount) return eFS_BAD_ARGUMENT;
  COpenFile* file = parent->file;
  if (file->os == plat::INVALID_HANDLE_VALUE) return eFS_BAD_ARGUMENT;
  if (mode & eFS_OPEN_WRITE) return eFS_MODE_NOT_ALLOWED;
  if (file->mode & eFS_OPEN_WRITE) return eFS_NOT_READABLE;
  u64 base = 0, end = 0;
  if (__builtin_add_overflow(parent->base, offset, &base) || __builtin_add_overflow(offset, length, &end) ||
      end > parent->size || base + length > file->size) {
    return eFS_BAD_ARGUMENT;
  }
  CFileRequest* r = nullptr;
  for (u32 i = 0; i < m_fileCount && !r; ++i) {
    if (m_requests[i].handle == 0) r = &m_requests[i];
  }
  if (!r) return eFS_NO_RECORD;
  ++file->openCount;
  r->handle = (++m_serial << kIndexBits) | static_cast<u64>(r - m_requests + 1);
  r->state = eFS_STATE_READY;
  r->priority = priority;
  r->mode = eFS_OPEN_READ;
  r->file = file;
  r->base = base;
  r->size = length;
  r->view = true;
  *viewHandle = r->handle;
  return eFS_OK;
}

i32 CFileSystem::Read(u64 handle, void* buffer, u64 count, u64* countOut, bool noWait) {
  return StartRead(handle, false, 0, buffer, count, countOut, noWait);
}

i32 CFileSystem::ReadAt(u64 handle, u64 offset, void* buffer, u64 count, u64* countOut, bool noWait) {
  return StartRead(handle, true, offset, buffer, count, countOut, noWait);
}

i32 CFileSystem::StartRead(u64 handle, bool atOffset, u64 offset, void* buffer, u64 count, u64* countOut,
                           bool noWait) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* r = Lookup(handle);
  if (!r) return eFS_INVALID_HANDLE;
  if (const i32 refusal = Refusal(r)) return refusal;
  if (!(r->mode & eFS_OPEN_READ)) return eFS_NOT_READABLE;
  const u64 start = atOffset ? offset : r->position;
  const u64 available = start < r->size ? r->size - start : 0;
  const u64 n = count < available ? count : available;
  if (n && !buffer) return eFS_BAD_ARGUMENT;
  if (countOut) *countOut = n;
  if (n == 0) {  // nothing left to read: done at once
    r->position = start;
    return eFS_OK;
  }
  r->buffer = static_cast<u8*>(buffer);
  r->remaining = n;
  r->transferPosition = start;
  r->state = eFS_STATE_READ_PENDING;
  plat::ResetEvent(r->completion);
  CFileDevice* device = DeviceOf(r);
  if (!noWait && device->running && n <= device->firstChunk && device->Idle()) {
    device->ReadHere(r);
    return Outcome(r, handle);
  }
  if (!device->Enqueue(r)) device->Complete(r, eFS_INTERNAL);
  if (noWait) return eFS_OK;
  scope.Wait(r);
  return Outcome(r, handle);
}

i32 CFileSystem::Seek(u64 handle, i64 offset, u32 origin, u64* position, bool allowBeyondEnd) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* r = Lookup(handle);
  if (!r) return eFS_INVALID_HANDLE;
  if (const i32 refusal = Refusal(r)) return refusal;
  u64 base = 0;
  if (origin == eFS_SEEK_SET) base = 0;
  else if (origin == eFS_SEEK_CURRENT) base = r->position;
  else if (origin == eFS_SEEK_END) base = r->size;
  else return eFS_BAD_ARGUMENT;
  u64 target = base + static_cast<u64>(offset);
  if (offset < 0 && static_cast<u64>(-(offset + 1)) + 1 > base) target = 0;          // raised to 0
  if (offset > 0 && target < base) target = ~u64{0};                                  // saturated
  if (!allowBeyondEnd && target > r->size) target = r->size;
  r->position = target;
  if (position) *position = target;
  return eFS_OK;
}

i32 CFileSystem::Close(u64* handle, bool noWait) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* r = handle ? Lookup(*handle) : nullptr;
  if (!r) return eFS_INVALID_HANDLE;
  const u64 h = *handle;
  if (r->state == eFS_STATE_CLOSED) return eFS_OK;
  if (IsPending(r->state)) return eFS_PENDING;
  COpenFile* file = r->file;
  CFileDevice* device = DeviceOf(r);
  plat::HANDLE os = plat::INVALID_HANDLE_VALUE;
  if (r->view || file->openCount > 1 || !device->Writable()) {
    // Views, files with views and read-only devices close on this thread.
    FreeRequest(r, &os);
    scope.Unlock();
    CloseIfAny(os);
    *handle = 0;
    return eFS_OK;
  }
  r->state = eFS_STATE_CLOSE_PENDING;
  plat::ResetEvent(r->completion);
  if (!device->Enqueue(r)) {
    FreeRequest(r, &os);
    scope.Unlock();
    CloseIfAny(os);
    *handle = 0;
    return eFS_OK;
  }
  if (noWait) return eFS_OK;
  scope.Wait(r);
  if (r->handle == h) return r->state == eFS_STATE_FAILED ? r->error : eFS_INTERNAL;
  *handle = 0;
  return eFS_OK;
}

i32 CFileSystem::CloseAndWait(u64 handle) {
  for (bool first = true;; first = false) {
    {
      CCallScope scope(this);
      if (!scope.Lock()) return eFS_NOT_INITIALISED;
      CFileRequest* r = Lookup(handle);
      if (!r) return first ? eFS_INVALID_HANDLE : eFS_OK;
      if (IsPending(r->state)) {
        DeviceOf(r)->Cancel(r);
        scope.Wait(r);
        continue;
      }
    }
    u64 h = handle;
    const i32 result = Close(&h, false);
    if (result == eFS_PENDING) continue;
    if (result != eFS_OK) {
      CCallScope scope(this);
      if (scope.Lock()) {
        plat::HANDLE os = plat::INVALID_HANDLE_VALUE;
        if (CFileRequest* r = Lookup(handle)) FreeRequest(r, &os);
        scope.Unlock();
        CloseIfAny(os);
      }
    }
    return eFS_OK;
  }
}

i32 CFileSystem::WaitState(u64 handle, u32* state) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* r = Lookup(handle);
  if (!r) return eFS_INVALID_HANDLE;
  scope.Wait(r);
  if (r->handle != handle) return eFS_INVALID_HANDLE;
  if (state) *state = r->state;
  return eFS_OK;
}

i32 CFileSystem::GetState(u64 handle, i32* error) {
  CCallScope scope(this);
  if (!scope.Lock()) return -1;
  const CFileRequest* r = Lookup(handle);
  if (!r) return eFS_STATE_CLOSED;
  if (error) *error = r->state == eFS_STATE_FAILED ? r->error : eFS_OK;
  return static_cast<i32>(r->state);
}

i32 CFileSystem::ClearError(u64 handle) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* r = Lookup(handle);
  if (!r) return eFS_INVALID_HANDLE;
  if (r->state == eFS_STATE_FAILED) {
    r->state = eFS_STATE_READY;
    r->error = eFS_OK;
  }
  return eFS_OK;
}

i32 CFileSystem::GetInfo(u64 handle, S_FILE_INFO* info) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  const CFileRequest* r = Lookup(handle);
  if (!r) return eFS_INVALID_HANDLE;
  if (!info) return eFS_BAD_ARGUMENT;
  const COpenFile* file = r->file;
  *info = {};
  info->entryType = 1;
  info->deviceCode = kDeviceCodes[DeviceOf(r)->index];
  info->size = r->size;
  info->creationTime = file->creationTime;
  info->lastWriteTime = file->lastWriteTime;
  info->lastAccessTime = file->lastAccessTime;
  if (!r->view) {
    WCHAR name[kFsMaxMountName + kFsMaxPath + 1];
    Copy(name, file->mount->name);
    Copy(name + Length(name), file->path);
    char narrow[4 * (kFsMaxMountName + kFsMaxPath) + 1];
    if (plat::WideCharToMultiByte(plat::CP_ACP, 0, name, -1, narrow, sizeof narrow) > 0) {
      // Cut at a character boundary to fit.
      size_t n = std::strlen(narrow);
      if (n >= sizeof info->name) {
        n = sizeof info->name - 1;
        while (n > 0 && (static_cast<u8>(narrow[n]) & 0xC0) == 0x80) --n;
      }
      std::memcpy(info->name, narrow, n);
    }
  }
  return eFS_OK;
}

u64 CFileSystem::GetPosition(u64 handle) {
  CCallScope scope(this);
  if (!scope.Lock()) return 0;
  const CFileRequest* r = Lookup(handle);
  if (!r) return 0;
  if (IsPending(r->state) && r->remaining) return r->transferPosition + r->remaining;
  return r->position;
}

u64 CFileSystem::GetSize(u64 handle) {
  CCallScope scope(this);
  if (!scope.Lock()) return 0;
  const CFileRequest* r = Lookup(handle);
  return r ? r->size : 0;
}

u32 CFileSystem::GetPriority(u64 handle) {
  CCallScope scope(this);
  if (!scope.Lock()) return kFreePriority;
  const CFileRequest* r = Lookup(handle);
  return r ? r->priority : kFreePriority;
}

i32 CFileSystem::SetPriority(u64 handle, u32 priority) {
  CCallScope scope(this);
  if (!scope.Lock()) return eFS_NOT_INITIALISED;
  CFileRequest* r = Lookup(handle);
  if (!r) return eFS_INVALID_HANDLE;
  if (priority >= kFsPriorityCount) return eFS_BAD_ARGUMENT;
  if (r->state == eFS_STATE_CLOSED) return eFS_NOT_OPEN;
  r->priority = priority;
  return eFS_OK;
}

void CFileSystem::SetChunkObserver(ChunkObserver observer, void* context) {
  CCallScope scope(this);
  if (!scope.Lock()) return;
  m_chunkObserver = observer;
  m_chunkObserverContext = context;
}

}  // namespace orgl
