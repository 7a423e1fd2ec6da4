// The translation cache reader on arbitrary bytes: refused or read, never a
// crash; what it reads, written again, reads back whole.
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "platform/gpu/shader_cache.h"
#include "tools/testing/fuzz.h"

namespace {
const std::string kVersion = "vkd3d-shader 1.2";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& version = kVersion;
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

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  plat::gpu::TranslationCache cache;
  plat::gpu::CachedTranslation t;
  t.spirv = {0x07230203, 0x00010000, 0, 8, 0};
  plat::gpu::ShaderDescriptor d;
  d.kind = plat::gpu::DescriptorKind::ShaderResource;
  d.shape = plat::gpu::DescriptorShape::Texture2D;
  d.data = plat::gpu::DescriptorData::Float;
  t.descriptors = {d, plat::gpu::ShaderDescriptor{}};
  cache["DXBC program key"] = t;
  cache["another"] = t;
  return {plat::gpu::WriteTranslationCache(cache, kVersion), plat::gpu::WriteTranslationCache({}, kVersion)};
}
