/*
 * Builds a collision system, world, holder and body table on one allocator, runs sphere bodies
 * through them and tears them down again. A body is made in two steps: AddBody fills a slot with a
 * prepared shape, and AddToWorld then makes that shape part of the stepping. The table and the
 * world hold separate references to a shape, so removal undoes both. CreateCollisionBodies
 * publishes a finished table through the two globals, and DestroyCollisionBodyTable withdraws it
 * from them before freeing it.
 */
#include "engine/collision/collision_bodies.h"

#include <cassert>

#include "engine/collision/collision_data.h"

namespace orgl {

CCollisionWorldHolder* g_pCollisionWorldHolder = nullptr;
CCollisionBodyTable* g_pCollisionBodyTable = nullptr;

// ---- Holder -------------------------------------------------------------------------------------------

CCollisionShape* CCollisionWorldHolder::CreateBodyShape(u32 group, const SSphereShape& description) {
  CCollisionShape* shape = CreateSphereShape(m_system, description);
  if (!shape) return nullptr;
  CSpinLockGuard guard(shape->m_lock);
  // Group 40 gives bit 8, since 40 % 32 = 8. Group 31 gives 0x80000000, which is negative as an
  // i32, so the widening sets bits 31 to 63.
  shape->m_groupBits = static_cast<u64>(static_cast<i64>(static_cast<i32>(1u << (group % 32))));
  return shape;
}

bool CCollisionWorldHolder::AddShape(CCollisionShape* shape) {
  if (!m_world) return false;
  // A repeated add stops here and reports success, so the world does not take the shape a second
  // time.
  if (m_world->Contains(shape)) return true;
  return m_world->Add(shape);
}

void CCollisionWorldHolder::RemoveShape(CCollisionShape* shape) {
  if (m_world && m_world->Contains(shape)) m_world->Remove(shape);
}

void CCollisionWorldHolder::Step() {
  if (!m_world) return;
  m_world->Step(true, true, true, true, nullptr);
  m_world->DispatchResults();
}

void CCollisionWorldHolder::Terminate() {
  // The world is emptied while its reference is still held, and it goes before the system it was
  // created from. The nulled pointers turn later calls on this holder into no-ops.
  if (m_world) m_world->Clear();
  if (m_world) ReleaseResourceRef(m_world);
  if (m_system) ReleaseResourceRef(m_system);
  m_world = nullptr;
  m_system = nullptr;
}

// ---- Body table ----------------------------------------------------------------------------------------

u16 CCollisionBodyTable::FindFreeSlot() {
  // With a hint of 6 the first pass looks at 6 to 2047 and the second at 0 to 2047. A hint of 2048
  // leaves the first pass empty.
  for (u32 pass = 0; pass < 2; ++pass)
    for (u32 slot = pass == 0 ? m_nextFree : 0; slot < kCollisionBodySlots; ++slot) {
      if (m_slots[slot].shape) continue;
      // Only the hint moves here. The slot still counts as free until a shape is stored in it.
      m_nextFree = slot + 1;
      return static_cast<u16>(slot);
    }
  m_nextFree = 0;
  return kNoCollisionBody;
}

u16 CCollisionBodyTable::AddBody(u32 group, const SSphereShape& description) {
  const u16 slot = FindFreeSlot();
  if (slot == kNoCollisionBody) return kNoCollisionBody;
  // The owner goes back to 0xFFFF and is left for the caller to set through GetSlot. If no shape
  // can be made, the slot simply stays free.
  m_slots[slot] = {};
  CCollisionShape* shape = m_holder ? m_holder->CreateBodyShape(group, description) : nullptr;
  if (!shape) return kNoCollisionBody;
  {
    CSpinLockGuard guard(shape->m_lock);
    // Groups past the table's masks ignore nothing.
    shape->m_ignoreMask = group < kCollisionBodyGroups ? m_groupIgnoreMasks[group] : 0;
    shape->m_userWord = slot;
  }
  // Stored last, because a non-null shape is what marks the slot as taken.
  m_slots[slot].shape = shape;
  return slot;
}

SCollisionBodySlot* CCollisionBodyTable::GetSlot(u16 slot) {
  return slot < kCollisionBodySlots ? &m_slots[slot] : nullptr;
}

CCollisionShape* CCollisionBodyTable::GetShape(u16 slot) {
  return slot < kCollisionBodySlots ? m_slots[slot].shape : nullptr;
}

void CCollisionBodyTable::AddToWorld(CCollisionShape* shape) {
  if (shape && m_holder) m_holder->AddShape(shape);
}

void CCollisionBodyTable::RemoveBody(u16 slot) {
  if (slot >= kCollisionBodySlots) return;
  CCollisionShape* shape = m_slots[slot].shape;
  // The slot is emptied first, with the pointer kept in a local. The table's reference then keeps
  // the shape alive until the world has let go of it.
  m_slots[slot] = {};
  if (!shape) return;
  if (m_holder) m_holder->RemoveShape(shape);
  ReleaseResourceRef(shape);
}

void CCollisionBodyTable::Update() {
  if (m_holder) m_holder->Step();
}

CCollisionBodyTable* MakeCollisionBodies(const SCollisionBodiesParams& params) {
  if (!params.allocator) return nullptr;
  CCollisionSystem* system = CreateCollisionSystem(params.allocator, params.shapesPerBlock);
  if (!system) return nullptr;
  system->m_parallelStep = params.parallelStep ? 1 : 0;
  CCollisionWorld* world = CreateCollisionWorld(system, params.world);
  CCollisionWorldHolder* holder = world ? NewObject<CCollisionWorldHolder>(params.allocator, kAllocTagCollision) : nullptr;
  CCollisionBodyTable* table = holder ? NewObject<CCollisionBodyTable>(params.allocator, kAllocTagCollision) : nullptr;
  // A null table stands for a failure of the world, the holder or the table itself. The holder has
  // not been given its pointers yet, so the world and system references are dropped directly.
  if (!table) {
    DeleteObject(params.allocator, holder);
    if (world) ReleaseResourceRef(world);
    ReleaseResourceRef(system);
    return nullptr;
  }
  holder->m_world = world;
  holder->m_system = system;
  table->m_allocator = params.allocator;
  table->m_holder = holder;
  std::copy(params.groupIgnoreMasks, params.groupIgnoreMasks + kCollisionBodyGroups, table->m_groupIgnoreMasks);
  return table;
}

void FreeCollisionBodies(CCollisionBodyTable* table) {
  if (!table) return;
  assert(table != g_pCollisionBodyTable && table->m_holder != g_pCollisionWorldHolder &&
         "a table in the globals is freed with them");
  // The bodies' shapes go back to the system's pool before the system goes.
  for (SCollisionBodySlot& slot : table->m_slots) {
    if (slot.shape) ReleaseResourceRef(slot.shape);
    slot = {};
  }
  if (CCollisionWorldHolder* holder = table->m_holder) {
    holder->Terminate();
    DeleteObject(table->m_allocator, holder);
    table->m_holder = nullptr;
  }
  // The allocator is read from the table, so the table has to go last.
  DeleteObject(table->m_allocator, table);
}

bool CreateCollisionBodies(const SCollisionBodiesParams& params) {
  // Either global being set is enough to refuse, which keeps an existing set from being
  // overwritten.
  if (g_pCollisionBodyTable || g_pCollisionWorldHolder) return false;
  CCollisionBodyTable* table = MakeCollisionBodies(params);
  if (!table) return false;
  g_pCollisionWorldHolder = table->m_holder;
  g_pCollisionBodyTable = table;
  return true;
}

void DestroyCollisionBodyTable() {
  CCollisionBodyTable* table = g_pCollisionBodyTable;
  if (!table) return;
  // Both globals are cleared before the call below, whose assert rejects a table that is still
  // installed.
  if (table->m_holder == g_pCollisionWorldHolder) g_pCollisionWorldHolder = nullptr;
  g_pCollisionBodyTable = nullptr;
  FreeCollisionBodies(table);
}

}  // namespace orgl
