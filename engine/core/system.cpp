/*
 * Builds the single system object inside a memory block given by the caller, and hands out the
 * locks, threads and critical sections that depend on it. Create places the object at the top of
 * the block, and Initialize sets up the counter, the heap below the object and, if configured, the
 * file system; Destroy takes these down in reverse dependency order. Thread and critical-section
 * objects come from the system's allocator and return to it through g_pSystem, so the system must
 * outlive them. The file-system entry points forward to m_fileSystem when there is one.
 */
#include "engine/core/system.h"

#include <cstring>
#include <new>

#include "engine/core/file_system.h"
#include "platform/cpu.h"
#include "platform/thread.h"
#include "platform/time.h"

namespace orgl {

// The pointer holds no reference of its own: each successful Create adds one for its caller, and
// Destroy clears the pointer.
CDX11System* g_pSystem = nullptr;
// Null until Initialize installs AuxiliaryLockCallback, and null again after Destroy.
LockCallback g_pLockCallback = nullptr;

namespace {

// Pauses a thread spends on the allocator lock before it sleeps (about
// 11 us here): looks spaced ever wider leave the lock with its owner for
// runs of entries. bench/memory.cpp, 4 threads on a busy machine: 256
// pauses ~150 ns an operation, 1,024 ~105 ns, 4,096 ~85 ns (but a
// preempted owner then costs its waiters ~45 us of processor each).
constexpr plat::DWORD kAllocatorSpinCount = 1024;

// The locks are process-wide and live for the whole process, so heaps and
// counts work before the system object exists and after it has gone.
struct EngineLocks {
  plat::CRITICAL_SECTION resource;
  plat::CRITICAL_SECTION allocator;
  plat::CRITICAL_SECTION auxiliary;
  EngineLocks() {
    plat::InitializeCriticalSection(&resource);
    // Every heap operation of every thread passes this one lock, and holds it
    // for well under a microsecond: waiters spin rather than sleep.
    plat::InitializeCriticalSectionAndSpinCount(&allocator, kAllocatorSpinCount);
    plat::InitializeCriticalSection(&auxiliary);
  }
};

EngineLocks& Locks() {
  // A function-local static is built once even when several threads arrive together, so the first
  // caller may be any thread.
  static EngineLocks* locks = new EngineLocks();  // never destroyed: used during static teardown
  return *locks;
}

// A critical section is recursive, so each enter needs a matching leave from the same thread.
void AuxiliaryLockCallback(bool leave) {
  if (leave) plat::LeaveCriticalSection(&Locks().auxiliary);
  else plat::EnterCriticalSection(&Locks().auxiliary);
}

}  // namespace

plat::CRITICAL_SECTION* GetResourceLock() { return &Locks().resource; }
plat::CRITICAL_SECTION* GetAllocatorLock() { return &Locks().allocator; }

// ---- CDX11System ----------------------------------------------------------

CDX11System* CDX11System::Create(void* blockBase, u64 blockSize, const S_SYSTEM_CONFIG* config) {
  // A shared system takes precedence over any current one and replaces the global; the block is
  // then not used.
  if (config && config->sharedSystem) {
    g_pSystem = config->sharedSystem;
    AddResourceRef(g_pSystem);
    return g_pSystem;
  }
  // A repeated Create only adds a reference: its block and configuration are ignored.
  if (g_pSystem) {
    AddResourceRef(g_pSystem);
    return g_pSystem;
  }
  // The extra alignment bytes cover the rounding below, so the object stays inside the block and
  // the heap gets a size above zero.
  if (!blockBase || blockSize <= sizeof(CDX11System) + alignof(CDX11System)) return nullptr;
  const uptr top = reinterpret_cast<uptr>(blockBase) + blockSize - sizeof(CDX11System);
  // Rounds down, since rounding up could push the object past the block's end. With an alignment
  // of 8, 0x1005 becomes 0x1000.
  const uptr at = top & ~(uptr{alignof(CDX11System)} - 1);
  auto* system = new (reinterpret_cast<void*>(at)) CDX11System();
  g_pSystem = system;
  // Must precede Initialize, which allocates the file-system memory through this pointer. Destroy
  // also compares it with the device heap to decide whether the object itself needs freeing.
  system->m_allocator = &system->m_deviceHeap;
  return system->Initialize(blockBase, at - reinterpret_cast<uptr>(blockBase), config);
}

CDX11System* CDX11System::Initialize(void* heapBase, u64 heapSize, const S_SYSTEM_CONFIG* config) {
  Locks();
  u32 regs[4];
  plat::Cpuid(0, 0, regs);
  // Leaf 0 returns the highest basic leaf in EAX, so leaf 1 is queried only when it exists.
  m_hasProcessorId = regs[0] >= 1;
  m_hasTimeStampCounter = 0;
  if (m_hasProcessorId) {
    plat::Cpuid(1, 0, regs);
    // Bit 4 of EDX in leaf 1 reports the time-stamp counter.
    m_hasTimeStampCounter = (regs[3] >> 4) & 1;
  }
  m_hasPerformanceCounter = 0;
  // Matches the millisecond clock that GetCounter falls back to; it is replaced only together with
  // the performance-counter flag, so count and frequency keep the same unit.
  m_counterFrequency = 1000;
  if (m_hasTimeStampCounter) {
    i64 frequency = 0;
    if (plat::QueryPerformanceFrequency(&frequency) && frequency > 0) {
      m_hasPerformanceCounter = 1;
      m_counterFrequency = static_cast<u64>(frequency);
    }
  }
  if (heapBase && heapSize) {
    m_deviceHeap.Initialize(heapBase, heapSize, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
  }
  g_pLockCallback = AuxiliaryLockCallback;
  // The creator's reference, taken before the file system is set up so that the failure path can
  // release it and run Destroy.
  AddResourceRef(this);

  if (config && config->fileSystem.deviceMask != 0) {
    const u64 size = CFileSystem::GetRequiredSize(config->fileSystem) + 256;
    const S_ALLOCATION_INFO info = AllocInfo(kAllocTagSystem);
    m_fileSystemMemory = m_allocator->Alloc(size, &info);
    if (m_fileSystemMemory) {
      // Rounds up to a 64-byte boundary, for example 0x1010 to 0x1040. This uses at most 63 of the
      // 256 spare bytes; the unrounded pointer is kept because that is the one to free.
      const uptr aligned = (reinterpret_cast<uptr>(m_fileSystemMemory) + 63) & ~uptr{63};
      m_fileSystem = CFileSystem::Create(reinterpret_cast<void*>(aligned), config->fileSystem);
    }
    if (!m_fileSystem) {
      ReleaseResourceRef(this);  // reaches zero: Destroy frees the memory and clears the global
      g_pSystem = nullptr;
      return nullptr;
    }
  }
  return this;
}

// The file system shuts down before its memory is freed, and that memory goes back before the heap
// holding it terminates.
void CDX11System::Destroy() {
  if (m_fileSystem) {
    m_fileSystem->Shutdown();
    m_fileSystem = nullptr;
  }
  if (m_fileSystemMemory) {
    m_allocator->Free(m_fileSystemMemory);
    m_fileSystemMemory = nullptr;
  }
  m_deviceHeap.Terminate();
  g_pLockCallback = nullptr;
  // Copied to locals because members must not be read once the destructor has run.
  IMemoryAllocator* owner = m_allocator;
  const bool inBlock = owner == &m_deviceHeap;
  this->~CDX11System();
  // An object built in the caller's block is not freed here; the block stays with the caller.
  if (!inBlock && owner) owner->Free(this);
  g_pSystem = nullptr;
}

u64 CDX11System::GetCounter() const {
  if (m_hasPerformanceCounter) {
    i64 count = 0;
    plat::QueryPerformanceCounter(&count);
    return static_cast<u64>(count);
  }
  return plat::GetProcessClock();
}

CDX11SimpleThread* CDX11System::CreateThread(SimpleThreadEntry entry, void* argument, u64 stackSize,
                                             u32 priorityIndex, u64 /*reserved*/, const char* name) {
  if (!entry || priorityIndex >= 7) return nullptr;
  const u64 nameLength = name ? std::strlen(name) : 0;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagSystem);
  // One allocation holds the object, the name and its terminator: "io" adds 3 bytes. Without a
  // name the extra byte remains, but m_named stays 0.
  void* memory = m_allocator->AllocZeroed(sizeof(CDX11SimpleThread) + nameLength + 1, &info);
  if (!memory) return nullptr;
  auto* thread = new (memory) CDX11SimpleThread();
  thread->m_argument = argument;
  thread->m_entry = entry;
  thread->m_startEvent = plat::CreateEvent(false, false);
  if (thread->m_startEvent) {
    plat::DWORD id = 0;
    thread->m_thread = plat::CreateThread(stackSize, CDX11SimpleThread::ThreadEntry, thread,
                                          plat::CREATE_SUSPENDED, &id);
    thread->m_threadId = id;
  }
  // The thread handle is null in both failure cases, so only the event may need closing.
  if (!thread->m_startEvent || !thread->m_thread) {
    if (thread->m_startEvent) plat::CloseHandle(thread->m_startEvent);
    thread->~CDX11SimpleThread();
    m_allocator->Free(memory);
    return nullptr;
  }
  // The thread is still suspended, so its priority, name and reference count are in place before
  // ThreadEntry can read them.
  plat::SetThreadPriority(thread->m_thread, kThreadPriorityTable[priorityIndex]);
  if (name) {
    std::memcpy(thread->Name(), name, nameLength + 1);
    thread->m_named = 1;
  }
  // The owner's reference, and the running thread's, taken before the thread
  // can run so an early release by the owner cannot free it under the thread.
  thread->m_refCount = 2;
  // Resuming only lets the thread reach its wait on the start event; the entry runs after Start.
  plat::ResumeThread(thread->m_thread);
  return thread;
}

CDX11CriticalSection* CDX11System::CreateCriticalSection() {
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagSystem);
  void* memory = m_allocator->AllocZeroed(sizeof(CDX11CriticalSection), &info);
  if (!memory) return nullptr;
  auto* cs = new (memory) CDX11CriticalSection();
  cs->m_refCount = 1;
  plat::InitializeCriticalSection(&cs->m_cs);
  return cs;
}

// ---- file-system entry points ------------------------------------------------

namespace {
// With this result the output arguments are left unwritten.
constexpr i32 kNoFileSystem = eFS_NOT_INITIALISED;
}

i32 CDX11System::FsMount(const char* root, const char* name) {
  return m_fileSystem ? m_fileSystem->Mount(root, name) : kNoFileSystem;
}
i32 CDX11System::FsSetCurrentDirectory(const char* path) {
  return m_fileSystem ? m_fileSystem->SetCurrentDirectory(path) : kNoFileSystem;
}
i32 CDX11System::FsOpen(const char* path, u32 mode, u32 priority, u64* handle, u64 reserved, bool noWait) {
  return m_fileSystem ? m_fileSystem->Open(path, mode, priority, handle, reserved, noWait) : kNoFileSystem;
}
i32 CDX11System::FsOpenRange(u64 handle, u64 offset, u64 length, u32 mode, u32 priority, u64* viewHandle) {
  return m_fileSystem ? m_fileSystem->OpenRange(handle, offset, length, mode, priority, viewHandle) : kNoFileSystem;
}
i32 CDX11System::FsRead(u64 handle, void* buffer, u64 count, u64* countOut, bool noWait) {
  return m_fileSystem ? m_fileSystem->Read(handle, buffer, count, countOut, noWait) : kNoFileSystem;
}
i32 CDX11System::FsReadAt(u64 handle, u64 offset, void* buffer, u64 count, u64* countOut, bool noWait) {
  return m_fileSystem ? m_fileSystem->ReadAt(handle, offset, buffer, count, countOut, noWait) : kNoFileSystem;
}
i32 CDX11System::FsSeek(u64 handle, i64 offset, u32 origin, u64* position, bool allowBeyondEnd) {
  return m_fileSystem ? m_fileSystem->Seek(handle, offset, origin, position, allowBeyondEnd) : kNoFileSystem;
}
i32 CDX11System::FsClose(u64* handle, bool noWait) {
  return m_fileSystem ? m_fileSystem->Close(handle, noWait) : kNoFileSystem;
}
i32 CDX11System::FsCloseAndWait(u64 handle) {
  return m_fileSystem ? m_fileSystem->CloseAndWait(handle) : kNoFileSystem;
}
i32 CDX11System::FsWaitState(u64 handle, u32* state) {
  return m_fileSystem ? m_fileSystem->WaitState(handle, state) : kNoFileSystem;
}
// Without a file system the result is -1 rather than kNoFileSystem.
i32 CDX11System::FsGetState(u64 handle, i32* error) {
  return m_fileSystem ? m_fileSystem->GetState(handle, error) : -1;
}
i32 CDX11System::FsClearError(u64 handle) { return m_fileSystem ? m_fileSystem->ClearError(handle) : kNoFileSystem; }
i32 CDX11System::FsGetInfo(u64 handle, S_FILE_INFO* info) {
  return m_fileSystem ? m_fileSystem->GetInfo(handle, info) : kNoFileSystem;
}
// The unsigned results here and in the next two getters cannot carry a negative error code, so a
// missing file system gives a plain default.
u64 CDX11System::FsGetPosition(u64 handle) { return m_fileSystem ? m_fileSystem->GetPosition(handle) : 0; }
u64 CDX11System::FsGetSize(u64 handle) { return m_fileSystem ? m_fileSystem->GetSize(handle) : 0; }
u32 CDX11System::FsGetPriority(u64 handle) { return m_fileSystem ? m_fileSystem->GetPriority(handle) : 2; }
i32 CDX11System::FsSetPriority(u64 handle, u32 priority) {
  return m_fileSystem ? m_fileSystem->SetPriority(handle, priority) : kNoFileSystem;
}

// ---- threads and critical sections ------------------------------------------

plat::DWORD CDX11SimpleThread::ThreadEntry(void* self) {
  auto* thread = static_cast<CDX11SimpleThread*>(self);
  if (thread->m_named) plat::SetThreadName(nullptr, thread->Name());
  // A thread that is never started stays here and keeps its reference, so the owner's release
  // alone does not destroy the object.
  plat::WaitForSingleObject(thread->m_startEvent, plat::INFINITE);
  const u32 code = thread->m_entry(thread, thread->m_argument);
  // May destroy the object if the owner has already let go, which is why the exit code sits in a
  // local.
  ReleaseResourceRef(thread);
  return code;
}

// The event stays signalled until a wait consumes it, so calling this before the thread reaches
// its wait is not lost.
void CDX11SimpleThread::Start() { plat::SetEvent(m_startEvent); }

// The caller needs its own reference throughout, because Destroy closes the handle being waited
// on. An entry that itself returns 259 looks the same as an unreadable code.
u32 CDX11SimpleThread::Join() {
  plat::WaitForSingleObject(m_thread, plat::INFINITE);
  plat::DWORD code = plat::STILL_ACTIVE;
  if (!plat::GetExitCodeThread(m_thread, &code)) return plat::STILL_ACTIVE;
  return code;
}

// Can run on the thread itself when its release is the last one; closing the handle does not end
// the thread.
void CDX11SimpleThread::Destroy() {
  plat::CloseHandle(m_thread);
  plat::CloseHandle(m_startEvent);
  this->~CDX11SimpleThread();
  g_pSystem->GetAllocator()->Free(this);
}

// No thread may still hold or wait for the lock when the last reference goes.
void CDX11CriticalSection::Destroy() {
  plat::DeleteCriticalSection(&m_cs);
  this->~CDX11CriticalSection();
  g_pSystem->GetAllocator()->Free(this);
}

}  // namespace orgl
