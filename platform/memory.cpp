#include "platform/memory.h"

#include <sys/mman.h>

namespace plat {

// Pages, not the C heap: a block of a gigabyte costs nothing until used,
// and goes back whole (an allocator, and a sanitizer's, would walk it).
void* ReserveBlock(u64 size) {
  if (size == 0) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void ReleaseBlock(void* block, u64 size) {
  if (block) munmap(block, size);
}

}  // namespace plat
