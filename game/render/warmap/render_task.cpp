/*
 * Runs the war map's device-bound tasks through their life cycle and tracks GPU fence handles in
 * numbered slots. The manager keeps one circular list and passes it the global graphics device;
 * the list forwards each event to its tasks, front to back. Resources come up by Attach then
 * Restore and go down by Invalidate then Detach. The list owns its nodes but not the tasks, so a
 * task must outlive its listing. The slots work apart from the manager: issuing stores a handle
 * and waiting consumes it.
 */
#include "game/render/warmap/render_task.h"

#include <cassert>
#include <new>

#include "engine/gfx/device.h"
#include "game/data/game_data_files.h"

CRenderTaskManager* g_pRenderTaskManager = nullptr;

namespace {
// Zero means empty, so every slot starts with nothing to wait for.
u64 g_renderTimestamps[kRenderTimestampSlots] = {};
}

// ---- CRenderTaskList --------------------------------------------------------------------------

CRenderTaskList::CRenderTaskList() : m_sentinel{&m_sentinel, &m_sentinel, nullptr} {}

CRenderTaskList::~CRenderTaskList() { FreeNodes(); }

// Reads `next` before the delete, since the node is gone afterwards, and relinks the sentinel to
// itself so that the list can be used again.
void CRenderTaskList::FreeNodes() {
  SRenderTaskNode* node = m_sentinel.next;
  while (node != &m_sentinel) {
    SRenderTaskNode* next = node->next;
    delete node;
    node = next;
  }
  m_sentinel.next = m_sentinel.prev = &m_sentinel;
  m_count = 0;
}

// The node argument is ignored; each task receives its own node in this list. After a failure the
// tasks already attached stay attached, and undoing that is left to the caller.
i32 CRenderTaskList::Attach(orgl::CDX11GraphicsDevice* device, SRenderTaskNode*) {
  for (SRenderTaskNode* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    if (const i32 r = n->task->Attach(device, n); r < 0) return r;
  return 0;
}

i32 CRenderTaskList::Detach(orgl::CDX11GraphicsDevice* device) {
  for (SRenderTaskNode* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    if (const i32 r = n->task->Detach(device); r < 0) return r;
  return 0;
}

i32 CRenderTaskList::Restore(orgl::CDX11GraphicsDevice* device) {
  for (SRenderTaskNode* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    if (const i32 r = n->task->Restore(device); r < 0) return r;
  return 0;
}

i32 CRenderTaskList::Invalidate(orgl::CDX11GraphicsDevice* device) {
  for (SRenderTaskNode* n = m_sentinel.next; n != &m_sentinel; n = n->next)
    if (const i32 r = n->task->Invalidate(device); r < 0) return r;
  return 0;
}

i32 CRenderTaskList::Add(orgl::CDX11GraphicsDevice* device, CRenderTask* task) {
  assert(task);
  // A failed node allocation throws, as the standard containers do.
  auto* node = new SRenderTaskNode{&m_sentinel, m_sentinel.prev, task};
  // On an empty list `prev` is the sentinel itself, so this also sets the first node; no special
  // case is needed.
  m_sentinel.prev->next = node;
  m_sentinel.prev = node;
  ++m_count;
  i32 result = task->Attach(device, node);
  if (result >= 0) result = task->Restore(device);
  return result;
}

i32 CRenderTaskList::Clear(orgl::CDX11GraphicsDevice* device) {
  for (SRenderTaskNode* n = m_sentinel.next; n != &m_sentinel; n = n->next) {
    (void)n->task->Invalidate(device);
    (void)n->task->Detach(device);
  }
  FreeNodes();
  return 0;
}

// ---- CRenderTaskManager -----------------------------------------------------------------------

i32 CRenderTaskManager::Create() {
  if (g_pRenderTaskManager) return 1;
  orgl::IMemoryAllocator* heap = GetGameDataMainHeap();
  if (!heap) return 0;
  void* block = heap->Alloc(sizeof(CRenderTaskManager), &orgl::kAllocInfoGame);
  if (!block) return 0;
  g_pRenderTaskManager = new (block) CRenderTaskManager();
  g_pRenderTaskManager->m_allocator = heap;
  return g_pRenderTaskManager != nullptr;
}

void CRenderTaskManager::Destroy() {
  CRenderTaskManager* manager = g_pRenderTaskManager;
  if (!manager) return;
  // Copied out first because the member ends with the destructor. The tasks get no calls here, so
  // their device resources must be released beforehand, as Shutdown does.
  orgl::IMemoryAllocator* heap = manager->m_allocator;
  manager->~CRenderTaskManager();
  heap->Free(manager);
  g_pRenderTaskManager = nullptr;
}

i32 CRenderTaskManager::Shutdown() {
  (void)Deactivate();
  return 0;
}

i32 CRenderTaskManager::Deactivate() {
  m_active = 0;
  // Detach runs even when Invalidate stopped early at a failing task.
  if (orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice()) {
    (void)m_taskList.Invalidate(device);
    (void)m_taskList.Detach(device);
  }
  return 0;
}

i32 CRenderTaskManager::Activate() {
  m_active = 1;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  i32 result = m_taskList.Attach(device);
  if (result >= 0) result = m_taskList.Restore(device);
  // The undo starts again from the first task, including those Attach or Restore never reached, so
  // handlers must accept that. `m_active` stays 1.
  if (result < 0) {
    (void)m_taskList.Invalidate(device);
    (void)m_taskList.Detach(device);
  }
  return 0;
}

i32 CRenderTaskManager::InvalidateAll() { return m_taskList.Invalidate(orgl::GetGraphicsDevice()); }

i32 CRenderTaskManager::RestoreAll() { return m_taskList.Restore(orgl::GetGraphicsDevice()); }

i32 CRenderTaskManager::CheckActive() { return m_active ? 0 : kMapRenderFailure; }

i32 CRenderTaskManager::Present() {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!m_active || !device) return kMapRenderFailure;
  const u8 testOnly = 0;
  device->Present(&testOnly);
  return 0;
}

i32 CRenderTaskManager::Rebuild(u32 keepTasks) {
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (const i32 r = m_taskList.Invalidate(device); r < 0) return r;
  if (const i32 r = m_taskList.Detach(device); r < 0) return r;
  // This path also marks the manager active and hides a failed restore behind Activate's 0; the
  // one below leaves `m_active` alone and reports the failure.
  if (keepTasks) return Activate();
  if (const i32 r = m_taskList.Attach(device); r < 0) return r;
  if (const i32 r = m_taskList.Restore(device); r < 0) return r;
  return 0;
}

// ---- time-stamp slots -------------------------------------------------------------------------

void IssueRenderTimestamp(u32 slot) {
  assert(slot < kRenderTimestampSlots);
  if (slot >= kRenderTimestampSlots) return;
  orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice();
  if (!device) return;
  g_renderTimestamps[slot] = device->IssueTimeStampQuery();
}

void WaitRenderTimestamp(u32 slot) {
  assert(slot < kRenderTimestampSlots);
  if (slot >= kRenderTimestampSlots || g_renderTimestamps[slot] == 0) return;
  const u64 handle = g_renderTimestamps[slot];
  // Emptied before the wait, so a second wait on the slot returns at once; without a device the
  // handle is simply dropped.
  g_renderTimestamps[slot] = 0;
  if (orgl::CDX11GraphicsDevice* device = orgl::GetGraphicsDevice()) device->WaitForFence(handle);
}

u64 GetRenderTimestamp(u32 slot) { return slot < kRenderTimestampSlots ? g_renderTimestamps[slot] : 0; }
