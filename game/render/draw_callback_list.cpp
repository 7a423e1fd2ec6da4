/*
 * Stores draw callbacks in preallocated memory and runs them in bucket order. The arena constructs
 * and destroys the items; the list merely links pointers to them through its own node array.
 * Because the list does not own the items, it must not be run after the arena has been reset or
 * freed until it has been reset too.
 */
#include "game/render/draw_callback_list.h"

#include <cassert>

#include "engine/scene/scene.h"
#include "game/render/view_pass_block.h"

void CSceneDrawItem::Execute(const FrameRecord& frame) {
  if (!frame.scene || !frame.camera) return;
  orgl::CSceneContext* context = frame.defaultContext;
  // An index from 0 to 3 with a context set selects that context; anything else, such as 8, 5 or
  // an empty entry, falls back to the default one.
  if (contextIndex != kDefaultContext && contextIndex < 4 && frame.contexts[contextIndex]) {
    context = frame.contexts[contextIndex];
  }
  // A failed Begin returns without End. Once begun, the scene is ended even when there is no
  // function to call.
  if (!frame.scene->Begin(*frame.camera, static_cast<const orgl::S_FOG_BLOCK*>(frame.vectorBlockA), context)) return;
  if (function) function(frame.scene, argument);
  frame.scene->End();
}

void CPlainDrawItem::Execute(const FrameRecord& frame) {
  // The scene is passed on without a null check, unlike in CSceneDrawItem.
  if (function) function(frame.scene, argument);
}

void CClusterDrawItem::Execute(const FrameRecord& frame) {
  if (frame.clusterLights && function) function(frame.clusterLights, argument);
}

bool CDrawCallbackArena::Init(orgl::IMemoryAllocator* allocator, u32 bytes, u32 alignment, u32 items) {
  assert(!m_buffer && "arena initialised twice");
  assert(alignment && (alignment & (alignment - 1)) == 0);
  if (!allocator || !bytes || !items) return false;
  m_allocator = allocator;
  // The extra alignment bytes let the start move up while the full requested size remains usable.
  m_buffer = static_cast<u8*>(allocator->Alloc(u64{bytes} + alignment, &orgl::kAllocInfoGame));
  m_items = static_cast<CDrawCallbackItem**>(allocator->Alloc(u64{items} * sizeof(void*), &orgl::kAllocInfoGame));
  if (!m_buffer || !m_items) {
    Free();
    return false;
  }
  m_alignment = alignment;
  const auto at = reinterpret_cast<uintptr_t>(m_buffer);
  // With alignment 16, an address ending in 8 moves up by 8. The outer remainder turns 16 into 0
  // for an address that is already aligned.
  m_first = m_buffer + ((alignment - at % alignment) % alignment);
  m_next = m_first;
  m_end = m_first + bytes;
  m_capacity = items;
  m_count = 0;
  return true;
}

void* CDrawCallbackArena::TakeCell(u64 size) {
  if (!m_buffer || m_next >= m_end || m_count >= m_capacity) return nullptr;
  // Sizes round up to whole cells, so m_next stays aligned: with alignment 16, 40 bytes take 48.
  const u64 cell = (size + m_alignment - 1) / m_alignment * m_alignment;
  if (cell > static_cast<u64>(m_end - m_next)) return nullptr;
  void* at = m_next;
  m_next += cell;
  return at;
}

void CDrawCallbackArena::Reset() {
  // Items were built by placement new, so their destructors are called by hand and the memory is
  // kept.
  for (u32 i = 0; i < m_count; ++i) m_items[i]->~CDrawCallbackItem();
  m_count = 0;
  m_next = m_first;
}

void CDrawCallbackArena::Free() {
  // Items live inside the buffer and must be destroyed before it is released.
  Reset();
  if (m_allocator) {
    if (m_buffer) m_allocator->Free(m_buffer);
    if (m_items) m_allocator->Free(m_items);
  }
  m_buffer = m_first = m_next = m_end = nullptr;
  m_items = nullptr;
  m_capacity = 0;
}

bool CDrawCallbackList::Init(orgl::IMemoryAllocator* allocator, u32 exponent, u32 capacity) {
  assert(!m_buckets && "list initialised twice");
  if (!allocator || exponent > 8 || !capacity) return false;
  m_allocator = allocator;
  m_bucketCount = 1u << exponent;
  m_buckets = static_cast<S_BUCKET*>(allocator->Alloc(u64{m_bucketCount} * sizeof(S_BUCKET), &orgl::kAllocInfoGame));
  m_entries = static_cast<S_NODE*>(allocator->Alloc(u64{capacity} * sizeof(S_NODE), &orgl::kAllocInfoGame));
  if (!m_buckets || !m_entries) {
    Free();
    return false;
  }
  // With exponent 2 the mask is 3, so key 6 lands in bucket 2.
  m_keyMask = m_bucketCount - 1;
  m_capacity = capacity;
  Reset();
  return true;
}

void CDrawCallbackList::Reset() {
  m_count = 0;
  if (!m_buckets) {
    m_first = nullptr;
    return;
  }
  for (u32 b = 0; b < m_bucketCount; ++b) {
    // Links the empty heads from the highest bucket to the lowest, for example 3, 2, 1, 0. Each
    // tail starts at its own head's link, so appended entries go in front of the next lower head.
    m_buckets[b].head.next = b ? &m_buckets[b - 1].head : nullptr;
    m_buckets[b].head.item = nullptr;
    m_buckets[b].tail = &m_buckets[b].head.next;
  }
  m_first = &m_buckets[m_bucketCount - 1].head;
}

bool CDrawCallbackList::Append(u32 key, CDrawCallbackItem* item) {
  if (!m_buckets || !item || m_count >= m_capacity) return false;
  S_BUCKET& bucket = m_buckets[key & m_keyMask];
  S_NODE& entry = m_entries[m_count++];
  entry.item = item;
  // The new entry takes over the link to the next lower head before the tail moves on. Two items
  // appended to bucket 2 give head 2, first, second, head 1.
  entry.next = *bucket.tail;
  *bucket.tail = &entry;
  bucket.tail = &entry.next;
  return true;
}

void CDrawCallbackList::Run(const FrameRecord& frame) const {
  for (const S_NODE* node = m_first; node; node = node->next) {
    if (node->item) node->item->Execute(frame);
  }
}

void CDrawCallbackList::Free() {
  // Releases the nodes only; the items remain the arena's.
  if (m_allocator) {
    if (m_buckets) m_allocator->Free(m_buckets);
    if (m_entries) m_allocator->Free(m_entries);
  }
  m_buckets = nullptr;
  m_entries = nullptr;
  m_first = nullptr;
  m_count = m_capacity = m_bucketCount = m_keyMask = 0;
}
