/*
 * Keeps engine reference counts under one shared lock, with a lock-free release for sole owners;
 * the release that reaches zero runs Destroy.
 */
#include "engine/core/resource.h"

#include "engine/core/system.h"
#include "platform/sync.h"

namespace orgl {

u32 AddResourceRef(CResource* resource) {
  plat::CriticalSectionLock lock(GetResourceLock());
  return ++resource->m_refCount;
}

u32 ReleaseResourceRef(CResource* resource) {
  u32 count;
  {
    plat::CriticalSectionLock lock(GetResourceLock());
    count = --resource->m_refCount;
  }
  // Tests the local copy because another thread's release may free the object once the lock is
  // left.
  if (count == 0) resource->Destroy();
  return count;
}

u32 ReadResourceRefCount(const CResource* resource) {
  plat::CriticalSectionLock lock(GetResourceLock());
  return resource->m_refCount;
}

u32 ReleaseOwnedResource(CResource* resource) {
  const u32 count = resource->m_refCount;
  resource->m_refCount = count - 1;
  if (count == 1) resource->Destroy();
  return count - 1;
}

}  // namespace orgl
