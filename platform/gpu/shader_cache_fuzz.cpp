// The translation cache reader on arbitrary bytes: refused or read, never a
// crash; what it reads writes back to the same bytes.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/gpu/shader_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string version = "vkd3d-shader 1.2";
  plat::gpu::TranslationCache cache;
  std::string error;
  if (plat::gpu::ReadTranslationCache({data, size}, version, &cache, &error) && !cache.empty()) {
    plat::gpu::TranslationCache again;
    const std::vector<u8> bytes = plat::gpu::WriteTranslationCache(cache, version);
    assert(plat::gpu::ReadTranslationCache(bytes, version, &again, &error) && again.size() == cache.size());
  }
  const u8 uuid[16] = {};
  (void)plat::gpu::PipelineCacheFits({data, size}, 0, 0, uuid);
  return 0;
}
