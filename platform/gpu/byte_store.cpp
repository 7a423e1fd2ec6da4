#include "platform/gpu/byte_store.h"

#if TALV_BYTE_STORE_PAGES
#include <sys/mman.h>

#include <cassert>

namespace plat::gpu {
namespace {
// Smaller blocks come from the allocator, where they are cheap.
constexpr std::size_t kPagesFrom = 256u << 10;
}  // namespace

u8* AllocateZeroBytes(std::size_t n) {
  if (n < kPagesFrom) return static_cast<u8*>(std::calloc(n, 1));
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<u8*>(p);
}

void FreeBytes(u8* bytes, std::size_t n) {
  if (!bytes) return;
  if (n < kPagesFrom) {
    std::free(bytes);
    return;
  }
  [[maybe_unused]] const int unmapped = munmap(bytes, n);
  assert(unmapped == 0);
}

}  // namespace plat::gpu
#endif
