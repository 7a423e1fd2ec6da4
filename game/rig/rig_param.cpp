/*
 * Creates and destroys a parameter block made of two allocations from one allocator, the data copy
 * and the object.
 */
#include "game/rig/rig_param.h"

#include <cstring>
#include <new>

CRigParamResource* CRigParamResource::Create(const void* bytes, u32 size, orgl::IMemoryAllocator* allocator) {
  if (!allocator) return nullptr;
  const orgl::S_ALLOCATION_INFO info = orgl::kAllocInfoGame;
  // An empty block still asks for one byte, so null here means failure.
  auto* data = static_cast<u8*>(allocator->AllocAligned(size ? size : 1, 16, &info));
  if (!data) return nullptr;
  void* memory = allocator->AllocAligned(sizeof(CRigParamResource), alignof(CRigParamResource), &info);
  if (!memory) {
    // No object owns the data yet, so it is released here.
    allocator->Free(data);
    return nullptr;
  }
  if (size) std::memcpy(data, bytes, size);
  auto* resource = new (memory) CRigParamResource(data, size, allocator);
  resource->m_refCount = 1;
  return resource;
}

void CRigParamResource::Destroy() {
  // Kept in a local because the member is gone once the destructor has run.
  orgl::IMemoryAllocator* allocator = m_allocator;
  allocator->Free(m_data);
  this->~CRigParamResource();
  allocator->Free(this);
}
