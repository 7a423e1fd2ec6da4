#pragma once
// Shared read-only data blocks of the hull and triangle-mesh shapes, and the
// little-endian readers every routine uses on them. A block comes from stage
// or model files; shapes check it when they are created (hull.h, mesh.h) and
// hold one counted reference on it.
#include <cstring>
#include "engine/core/byte_order.h"

#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {

// Every allocation of the collision library carries this tag.
constexpr u32 kAllocTagCollision = 17;

// One allocation: these fields, then the block's bytes (16-aligned).
class alignas(16) CCollisionData : public CResource {
 public:
  void Destroy() override;

  const u8* Bytes() const { return reinterpret_cast<const u8*>(this) + sizeof(CCollisionData); }
  u64 Size() const { return m_size; }

  u64 m_size = 0;
  IMemoryAllocator* m_allocator = nullptr;
};
static_assert(sizeof(CCollisionData) % 16 == 0);

// A copy of size bytes with a reference count of 1; null on a failed
// allocation. A null allocator means the engine's device heap. The bytes are
// not checked here: the shape creators check them for their kind.
[[nodiscard]] CCollisionData* CreateCollisionData(IMemoryAllocator* allocator, const void* bytes, u64 size);

// Unaligned little-endian reads.
inline S_FLOAT_VECTOR4 ReadVec4(const u8* p) {
  S_FLOAT_VECTOR4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Positions inside both block kinds count from this byte.
constexpr u64 kDataBlockBase = 32;

// True when [base + position, base + position + length) lies inside a block
// of size bytes, in 64-bit arithmetic.
inline bool BlockRangeFits(u64 size, u64 position, u64 length) {
  const u64 start = kDataBlockBase + position;
  return start <= size && length <= size - start;
}

}  // namespace orgl
