#include "platform/gpu/byte_store.h"

#if TALV_BYTE_STORE_PAGES
#include "platform/memory.h"

namespace plat::gpu {
namespace {
// Smaller blocks come from the allocator, where they are cheap.
constexpr std::size_t kPagesFrom = 256u << 10;
}  // namespace

u8* AllocateZeroBytes(std::size_t n) {
  if (n < kPagesFrom) return static_cast<u8*>(std::calloc(n, 1));
  return static_cast<u8*>(ReserveBlock(n));  // fresh pages read zero
}

void FreeBytes(u8* bytes, std::size_t n) {
  if (!bytes) return;
  if (n < kPagesFrom) {
    std::free(bytes);
    return;
  }
  ReleaseBlock(bytes, n);
}

}  // namespace plat::gpu
#endif
