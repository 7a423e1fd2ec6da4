#pragma once
// The war map keeps its GPU resources in render tasks that are created,
// reset, lost and destroyed with the graphics device. The manager owns one
// list of tasks and fans the four device events out to them in insertion
// order. The time-stamp slots let one pass wait for work another recorded.
#include "engine/core/memory.h"
#include "platform/types.h"

namespace orgl {
class CDX11GraphicsDevice;
}

// The generic failure of the map renderer's loads and checks.
constexpr i32 kMapRenderFailure = static_cast<i32>(0x80004005u);

struct SRenderTaskNode;

// A device-event task. Results are negative on failure
// (kMapRenderFailure): a Restore that could not make every device resource
// of the task holds none of them.
class CRenderTask {
 public:
  virtual ~CRenderTask() = default;
  // Registration; `node` is the list node that holds the task.
  [[nodiscard]] virtual i32 Attach(orgl::CDX11GraphicsDevice* device, SRenderTaskNode* node) = 0;
  [[nodiscard]] virtual i32 Detach(orgl::CDX11GraphicsDevice* device) = 0;
  // Creates the task's device resources.
  [[nodiscard]] virtual i32 Restore(orgl::CDX11GraphicsDevice* device) = 0;
  // Releases them.
  [[nodiscard]] virtual i32 Invalidate(orgl::CDX11GraphicsDevice* device) = 0;
};

struct SRenderTaskNode {
  SRenderTaskNode* next;
  SRenderTaskNode* prev;
  CRenderTask* task;
};

// A task made of tasks; it does not own them.
class CRenderTaskList : public CRenderTask {
 public:
  CRenderTaskList();
  // Frees the nodes without calling the tasks.
  ~CRenderTaskList() override;
  CRenderTaskList(const CRenderTaskList&) = delete;
  CRenderTaskList& operator=(const CRenderTaskList&) = delete;

  // Each calls the handler on every task, first to last, and returns the
  // first negative result at once; 0 when all succeed or the list is empty.
  i32 Attach(orgl::CDX11GraphicsDevice* device, SRenderTaskNode* node = nullptr) override;
  i32 Detach(orgl::CDX11GraphicsDevice* device) override;
  i32 Restore(orgl::CDX11GraphicsDevice* device) override;
  i32 Invalidate(orgl::CDX11GraphicsDevice* device) override;

  // Appends the task, attaches it and, when that succeeded, restores it;
  // the last result. The task stays listed when a handler failed.
  i32 Add(orgl::CDX11GraphicsDevice* device, CRenderTask* task);
  // Invalidates and detaches every task in order (results ignored), then
  // empties the list; 0.
  i32 Clear(orgl::CDX11GraphicsDevice* device);

  u64 Count() const { return m_count; }
  const SRenderTaskNode* First() const { return m_sentinel.next; }
  const SRenderTaskNode* End() const { return &m_sentinel; }

 private:
  void FreeNodes();

  SRenderTaskNode m_sentinel;
  u64 m_count = 0;
};

// One per process while the war map is up, behind g_pRenderTaskManager.
// Every handler gets the global graphics device.
class CRenderTaskManager {
 public:
  // 1 when the manager exists (made now or before), else 0.
  [[nodiscard]] static i32 Create();
  static void Destroy();

  virtual ~CRenderTaskManager() = default;
  // Deactivates; 0.
  virtual i32 Shutdown();
  // Invalidates and detaches the tasks when a device exists; 0.
  virtual i32 Deactivate();
  // Attaches and restores the tasks, undoing it when either fails; always 0.
  virtual i32 Activate();
  [[nodiscard]] virtual i32 InvalidateAll();
  [[nodiscard]] virtual i32 RestoreAll();
  // 0 when active, else kMapRenderFailure.
  [[nodiscard]] virtual i32 CheckActive();
  // Presents the frame; kMapRenderFailure when inactive or without a device.
  [[nodiscard]] virtual i32 Present();
  // Invalidates and detaches, then attaches and restores again (through
  // Activate when `keepTasks`); the first negative result.
  [[nodiscard]] virtual i32 Rebuild(u32 keepTasks);

  bool IsActive() const { return m_active != 0; }
  CRenderTaskList& GetTaskList() { return m_taskList; }

 private:
  CRenderTaskManager() = default;

  u32 m_active = 0;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  CRenderTaskList m_taskList;
};

extern CRenderTaskManager* g_pRenderTaskManager;

// ---- render time-stamp slots
constexpr u32 kRenderTimestampSlots = 8;
constexpr u32 kTimestampSlotScene = 0;
constexpr u32 kTimestampSlotReflection = 3;

// Records a time-stamp query on the graphics device into the slot,
// replacing the handle there without waiting for it. Nothing without a device.
void IssueRenderTimestamp(u32 slot);
// Waits until the slot's handle has executed and empties the slot; an
// empty slot returns at once without touching the device.
void WaitRenderTimestamp(u32 slot);
// The slot's handle, 0 when empty.
u64 GetRenderTimestamp(u32 slot);
