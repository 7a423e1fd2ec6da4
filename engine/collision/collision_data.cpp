/*
 * Copies a byte block into a single allocation behind its reference-counted header, and on
 * destruction returns that memory to the allocator it came from.
 */
#include "engine/collision/collision_data.h"

#include <new>

#include "engine/core/system.h"

namespace orgl {

CCollisionData* CreateCollisionData(IMemoryAllocator* allocator, const void* bytes, u64 size) {
  if (!allocator) allocator = g_pSystem ? g_pSystem->GetDeviceHeap() : nullptr;
  // The size limit keeps header plus size from wrapping around 64 bits. Null bytes are accepted
  // with size 0, which gives an empty block.
  if (!allocator || (!bytes && size != 0) || size > ~u64{0} - sizeof(CCollisionData)) return nullptr;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagCollision);
  void* memory = allocator->AllocAligned(sizeof(CCollisionData) + size, 16, &info);
  if (!memory) return nullptr;
  CCollisionData* data = new (memory) CCollisionData();
  data->m_refCount = 1;
  data->m_size = size;
  data->m_allocator = allocator;
  if (size) std::memcpy(static_cast<u8*>(memory) + sizeof(CCollisionData), bytes, size);
  return data;
}

void CCollisionData::Destroy() {
  // The allocator is read first, because the member is gone once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CCollisionData();
  allocator->Free(this);
}

}  // namespace orgl
