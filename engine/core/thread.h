#pragma once
// The game's thread wrapper with a stop event, and small event holders.
#include "engine/core/system.h"

// A pointer-sized holder of a separately allocated, 16-byte aligned cell
// holding one event handle.
struct SEventObject {
  plat::HANDLE* cell;
  plat::HANDLE Get() const { return *cell; }
};

// Null when memory or the event cannot be had.
[[nodiscard]] SEventObject* CreateEventObject(orgl::IMemoryAllocator* allocator, bool autoReset);
[[nodiscard]] bool InitEventObject(SEventObject* holder, orgl::IMemoryAllocator* allocator, bool autoReset);
void DestroyEventObject(orgl::IMemoryAllocator* allocator, SEventObject* holder);

class CThread {
 public:
  // entry(thread, argument); polls the stop event to end its loop.
  using Entry = u32 (*)(CThread* thread, void* argument);

  // A thread named `name` (or "CThread"); started at once when startNow is
  // set, else by Resume. Null on any failure.
  [[nodiscard]] static CThread* Create(orgl::IMemoryAllocator* allocator, void* argument, Entry entry, u32 priorityIndex,
                         bool startNow, u64 stackSize, u64 reserved, const char* name);
  [[nodiscard]] static bool Start(CThread* thread, orgl::IMemoryAllocator* allocator, void* argument, Entry entry,
                    u32 priorityIndex, bool startNow, u64 stackSize, u64 reserved, const char* name);
  // Signals the stop event, lets a never-started thread run its entry once,
  // joins it and releases it.
  static void Stop(CThread* thread, orgl::IMemoryAllocator* allocator);
  // Stop, then free; nothing for null.
  static void Destroy(orgl::IMemoryAllocator* allocator, CThread* thread);

  // Starts a thread created without startNow.
  void Resume();
  bool IsStopRequested() const;
  plat::HANDLE GetStopEvent() const { return m_stopEvent ? m_stopEvent->Get() : nullptr; }
  orgl::CDX11SimpleThread* GetEngineThread() const { return m_thread; }

 private:
  static u32 ThreadEntry(orgl::CDX11SimpleThread* engineThread, void* self);

  orgl::CDX11SimpleThread* m_thread = nullptr;
  SEventObject* m_stopEvent = nullptr;
  Entry m_entry = nullptr;
  void* m_argument = nullptr;
};
