#pragma once
// The executor's translations kept on disk between starts: SPIR-V and the
// descriptors of each program, keyed as the executor keys its translations
// and tied to the translator's version (another version reads as empty).
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gpu/shader_translator.h"

namespace plat::gpu {

struct CachedTranslation {
  std::vector<u32> spirv;
  std::vector<ShaderDescriptor> descriptors;
};
using TranslationCache = std::unordered_map<std::string, CachedTranslation>;

// Reads a cache file's bytes made for `translator` (its version string).
// Every count and length is checked against the bytes: a malformed file is
// refused (false, with the reason) and leaves *out empty; a file of another
// translator version gives an empty cache.
[[nodiscard]] bool ReadTranslationCache(std::span<const u8> bytes, const std::string& translator, TranslationCache* out,
                                        std::string* error);
std::vector<u8> WriteTranslationCache(const TranslationCache& cache, const std::string& translator);

// Whether a pipeline cache's bytes begin with the header Vulkan gives them
// (length, version one) for this device (vendor, device, cache UUID):
// anything else is not handed to the driver.
[[nodiscard]] bool PipelineCacheFits(std::span<const u8> bytes, u32 vendorId, u32 deviceId, const u8 (&uuid)[16]);

}  // namespace plat::gpu
