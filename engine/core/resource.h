#pragma once
// Reference-counted engine objects. The release that takes the count to zero
// calls Destroy, which frees the object through the allocator it came from;
// destructors never free memory.
#include "platform/types.h"

namespace orgl {

class CResource {
 public:
  CResource() = default;
  CResource(const CResource&) = delete;
  CResource& operator=(const CResource&) = delete;
  virtual ~CResource() = default;
  virtual bool IsSafe() const { return false; }
  // Releases what the object holds, runs the destructor and frees the memory.
  virtual void Destroy() = 0;

  u32 GetRefCount() const { return m_refCount; }

  // Changed only under the resource lock, or by a sole owner.
  u32 m_refCount = 0;
};

// A resource whose count is changed from several threads.
class CSafeResource : public CResource {
 public:
  bool IsSafe() const override { return true; }
};

// Count + 1 under the resource lock; returns the new count.
u32 AddResourceRef(CResource* resource);
// Count - 1 under the resource lock; at zero, Destroy runs on this thread
// after the lock has been left. Returns the new count.
u32 ReleaseResourceRef(CResource* resource);
// The count as read under the resource lock (a count other threads change).
u32 ReadResourceRefCount(const CResource* resource);
// For a sole owner of a plain resource (e.g. a creator undoing a failed
// construction): no lock.
u32 ReleaseOwnedResource(CResource* resource);

}  // namespace orgl
