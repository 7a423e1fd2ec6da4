#pragma once
// The worker thread and mutex of a full-body IK tree. The worker waits on an
// auto-reset go event, runs the tree's SolveLocked once per wake and sets the
// manual-reset done event; a quit word set before go makes it leave with exit
// code 1. A go signalled during a solve is remembered and runs one more pass.
#include <atomic>

#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {

class CFbIkLinkTree;

inline constexpr size_t kFbIkWorkerStackSize = 65535;

struct FbIkWorker {
  plat::HANDLE go = nullptr;
  plat::HANDLE thread = nullptr;
  plat::HANDLE done = nullptr;
  std::atomic<u32> quit{0};
  CFbIkLinkTree* tree = nullptr;
};

// A recursive mutex from the tree's allocator.
struct FbIkMutex {
  IMemoryAllocator* allocator = nullptr;
  plat::HANDLE mutex = nullptr;
};

// Holds the mutex (none: nothing) for its scope.
class FbIkLock {
 public:
  explicit FbIkLock(FbIkMutex* mutex);
  ~FbIkLock();
  FbIkLock(const FbIkLock&) = delete;
  FbIkLock& operator=(const FbIkLock&) = delete;

 private:
  FbIkMutex* m_mutex;
};

// Creates the tree's worker (running, waiting for go) and mutex. False, with
// whatever was created released, when either cannot be had.
[[nodiscard]] bool StartWorker(CFbIkLinkTree* tree);
// Ends the worker thread, frees its record, closes and frees the mutex.
// Whatever was never created is skipped.
void StopWorker(CFbIkLinkTree* tree);
// Ends the worker's thread (quit, reset done, go, wait) and closes its
// events; returns the thread's exit code (0 when there was no thread).
u32 StopWorkerThread(FbIkWorker* worker);

// The client side of the handshake: reset done and signal go ...
void RequestWorkerSolve(CFbIkLinkTree* tree);
// ... then wait for done.
void WaitWorkerSolve(CFbIkLinkTree* tree);

}  // namespace orgl
