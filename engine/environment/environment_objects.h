#pragma once
// What the sky and cloud objects share: their defaults for a missing
// allocator or device, placement in an allocator's block, and dropping held
// references.
#include <new>

#include "engine/core/memory.h"
#include "engine/core/resource.h"
#include "engine/core/system.h"
#include "engine/gfx/device.h"

namespace orgl {

// Allocation tag of the environment renderers' objects.
inline constexpr S_ALLOCATION_INFO kEnvironmentAllocInfo = AllocInfo(27);

inline IMemoryAllocator* EnvironmentAllocator(IMemoryAllocator* allocator) {
  if (allocator) return allocator;
  return g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

inline CDX11GraphicsDevice* EnvironmentDevice(CDX11GraphicsDevice* device) {
  return device ? device : GetGraphicsDevice();
}

// A T constructed in a zeroed, 16-byte aligned block of sizeof(T) + extra
// bytes (the extra bytes follow the object); null when allocation fails.
template <class T>
T* NewEnvironmentObject(IMemoryAllocator* allocator, u64 extra = 0) {
  void* block = allocator->AllocAlignedZeroed(sizeof(T) + extra, 16, &kEnvironmentAllocInfo);
  return block ? new (block) T() : nullptr;
}

// Releases a held reference (if any) and clears the holder.
template <class T>
void DropEnvironmentRef(T*& held) {
  if (held) ReleaseResourceRef(held);
  held = nullptr;
}

// Moves `value` toward `target` by `step`, stopping at the target.
inline f32 StepEnvironmentValue(f32 value, f32 target, f32 step) {
  if (value < target) return value + step < target ? value + step : target;
  if (value > target) return value - step > target ? value - step : target;
  return value;
}

// Runs the destructor and gives the block back to its allocator.
template <class T>
void DeleteEnvironmentObject(T* object, IMemoryAllocator* allocator) {
  object->~T();
  allocator->Free(object);
}

}  // namespace orgl
