#pragma once
// The object placement worker ("ObjectPlacementUpdate"): once a frame the
// stage hands it the active object set and the step; it runs the set's
// worker pass while the main thread runs the main-thread pass, and raises
// its done event when the records are settled for the draw and the ground
// queries.
#include <atomic>

#include "engine/core/thread.h"
#include "game/stage/stage_object_set.h"

inline constexpr u32 kObjectPlacementPriority = 2;

class CStageObjectWorker {
 public:
  // Null when the events or the thread cannot be had.
  [[nodiscard]] static CStageObjectWorker* Create(orgl::IMemoryAllocator* allocator);
  // Stops the thread after the pass it runs, if any.
  static void Destroy(CStageObjectWorker* worker);

  // Starts the worker pass of the set (one per frame; the previous one must
  // have been waited for).
  void StartFrame(CStageObjectSet* set, f32 step);
  // Blocks until the frame's worker pass has finished; at once without one.
  void WaitDone();
  u32 GetFramesRun() const { return m_framesRun.load(std::memory_order_acquire); }

 private:
  explicit CStageObjectWorker(orgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  static u32 ThreadMain(CThread* thread, void* self);

  orgl::IMemoryAllocator* m_allocator;
  CThread* m_thread = nullptr;
  SEventObject* m_start = nullptr;
  SEventObject* m_done = nullptr;
  CStageObjectSet* m_set = nullptr;
  f32 m_step = 0.0f;
  bool m_pending = false;
  std::atomic<u32> m_framesRun{0};
};

// One frame of the stage objects: the worker pass on the worker, the main
// pass here, then the wait for the worker. Without a worker both passes run
// here.
void UpdateStageObjects(CStageObjectWorker* worker, CStageObjectSet* set, f32 step);
