#pragma once
// Large blocks of memory straight from the system, as the game reserves its
// heaps: zero-filled pages, backed as they are first touched.
#include "platform/types.h"

namespace plat {

// A block of `size` bytes; null when the system refuses it.
[[nodiscard]] void* ReserveBlock(u64 size);
// Returns a block of ReserveBlock with the size it was reserved with; null
// is ignored.
void ReleaseBlock(void* block, u64 size);

}  // namespace plat
