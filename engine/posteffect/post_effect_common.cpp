/*
 * Hashes names into 32-bit keys and hands out the allocator and 16-byte aligned memory for
 * post-effect objects.
 */
#include "engine/posteffect/post_effect_common.h"

#include "engine/core/system.h"

namespace orgl {

u32 PostEffectNameHash(const char* text) {
  if (!text || !*text) return 0;
  u32 h = static_cast<u32>(static_cast<i32>(static_cast<i8>(text[0])));
  u32 m = 1;
  // The first byte counts twice: "a" gives 97 + 97 * 31 = 3104. Long texts wrap modulo 2^32.
  for (const char* c = text; *c; ++c) {
    m *= 31;
    h += static_cast<u32>(static_cast<i32>(static_cast<i8>(*c))) * m;
  }
  return h;
}

IMemoryAllocator* PostEffectDefaultAllocator() { return g_pSystem ? g_pSystem->GetAllocator() : nullptr; }

void* AllocPostEffectMemory(IMemoryAllocator* allocator, u64 size) {
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPostEffect);
  return allocator ? allocator->AllocAligned(size, 16, &info) : nullptr;
}

}  // namespace orgl
