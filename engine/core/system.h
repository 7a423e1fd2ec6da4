#pragma once
// The engine's process-wide system object: locks, processor and counter
// facts, the device heap and the file system; it creates every engine thread
// and critical-section object.
#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "platform/sync.h"

namespace orgl {

class CFileSystem;
struct S_FILE_INFO;
class CDX11SimpleThread;

// File-system configuration given once at creation.
struct S_FILE_SYSTEM_CONFIG {
  u32 deviceMask;       // bit 0 optical, bit 1 hard disk, bit 2 network device
  u32 openFileCount;    // also the number of request records
  u32 mountPointCount;
  i32 threadPriority;   // a Windows priority value, -2..2
};

// What the system object is created with: the file-system configuration and
// an existing system object to share (or null).
struct S_SYSTEM_CONFIG {
  S_FILE_SYSTEM_CONFIG fileSystem;
  class CDX11System* sharedSystem;
};

// entry(thread object, argument) -> exit code
using SimpleThreadEntry = u32 (*)(CDX11SimpleThread* thread, void* argument);

// Priority index 0-6 to Windows priorities.
constexpr int kThreadPriorityTable[7] = {-15, -2, -1, 0, 1, 2, 15};

class CDX11SimpleThread : public CSafeResource {
 public:
  // Lets the thread run its entry.
  void Start();
  // Waits for the thread to end; its exit code, or 259 when unreadable.
  u32 Join();
  void Destroy() override;

  plat::HANDLE GetHandle() const { return m_thread; }
  plat::HANDLE GetStartEvent() const { return m_startEvent; }
  u32 GetThreadId() const { return m_threadId; }
  const char* GetName() const { return m_named ? Name() : ""; }

 private:
  friend class CDX11System;
  static plat::DWORD ThreadEntry(void* self);

  u32 m_threadId = 0;
  plat::HANDLE m_thread = nullptr;
  plat::HANDLE m_startEvent = nullptr;
  u32 m_named = 0;
  void* m_argument = nullptr;
  SimpleThreadEntry m_entry = nullptr;
  // The name follows the object in the same allocation.
  char* Name() const { return reinterpret_cast<char*>(const_cast<CDX11SimpleThread*>(this) + 1); }
};

class CDX11CriticalSection : public CSafeResource {
 public:
  void Enter() { plat::EnterCriticalSection(&m_cs); }
  void Leave() { plat::LeaveCriticalSection(&m_cs); }
  plat::CRITICAL_SECTION* Get() { return &m_cs; }
  void Destroy() override;

  plat::CRITICAL_SECTION m_cs;
};

class CDX11System : public CSafeResource {
 public:
  // The existing system object (one more reference), or a new one built in
  // the last bytes of the block with the device heap over the rest. Null
  // when the block is too small or the file system cannot be created.
  [[nodiscard]] static CDX11System* Create(void* blockBase, u64 blockSize, const S_SYSTEM_CONFIG* config);

  // The performance counter, or without one the milliseconds since the
  // process started.
  u64 GetCounter() const;
  u64 GetCounterFrequency() const { return m_counterFrequency; }
  bool HasTimeStampCounter() const { return m_hasTimeStampCounter != 0; }

  // A suspended thread waiting for its start event, or null. The priority
  // index must be 0-6.
  [[nodiscard]] CDX11SimpleThread* CreateThread(SimpleThreadEntry entry, void* argument, u64 stackSize, u32 priorityIndex,
                                  u64 reserved, const char* name);
  [[nodiscard]] CDX11CriticalSection* CreateCriticalSection();

  IMemoryAllocator* GetAllocator() const { return m_allocator; }
  CSafeMemoryAllocator* GetDeviceHeap() { return &m_deviceHeap; }
  CFileSystem* GetFileSystem() const { return m_fileSystem; }

  // The file system's operations (engine/core/file_system.h), passed on
  // unchanged; -12 (not initialised) without a file system.
  [[nodiscard]] i32 FsMount(const char* root, const char* name);
  i32 FsSetCurrentDirectory(const char* path);
  [[nodiscard]] i32 FsOpen(const char* path, u32 mode, u32 priority, u64* handle, u64 reserved, bool noWait);
  [[nodiscard]] i32 FsOpenRange(u64 handle, u64 offset, u64 length, u32 mode, u32 priority, u64* viewHandle);
  i32 FsRead(u64 handle, void* buffer, u64 count, u64* countOut, bool noWait);
  i32 FsReadAt(u64 handle, u64 offset, void* buffer, u64 count, u64* countOut, bool noWait);
  i32 FsSeek(u64 handle, i64 offset, u32 origin, u64* position, bool allowBeyondEnd);
  i32 FsClose(u64* handle, bool noWait);
  i32 FsCloseAndWait(u64 handle);
  i32 FsWaitState(u64 handle, u32* state);
  i32 FsGetState(u64 handle, i32* error);
  i32 FsClearError(u64 handle);
  i32 FsGetInfo(u64 handle, S_FILE_INFO* info);
  u64 FsGetPosition(u64 handle);
  u64 FsGetSize(u64 handle);
  u32 FsGetPriority(u64 handle);
  i32 FsSetPriority(u64 handle, u32 priority);

  void Destroy() override;

 private:
  CDX11System() = default;
  CDX11System* Initialize(void* heapBase, u64 heapSize, const S_SYSTEM_CONFIG* config);

  u8 m_hasProcessorId = 0;
  u8 m_hasTimeStampCounter = 0;
  u8 m_hasPerformanceCounter = 0;
  u64 m_counterFrequency = 1000;
  IMemoryAllocator* m_allocator = nullptr;
  CSafeMemoryAllocator m_deviceHeap;
  CFileSystem* m_fileSystem = nullptr;
  void* m_fileSystemMemory = nullptr;
};

// The one system object, or null.
extern CDX11System* g_pSystem;

// The engine's process-wide locks: reference counts and registries,
// every safe heap, and the auxiliary lock reachable only via the callback.
plat::CRITICAL_SECTION* GetResourceLock();
plat::CRITICAL_SECTION* GetAllocatorLock();

// While the system object lives: called with false enters the auxiliary
// lock, with true leaves it.
using LockCallback = void (*)(bool leave);
extern LockCallback g_pLockCallback;

}  // namespace orgl
