#pragma once
// The executor's caches between starts, in a host folder: translations
// ("translations.bin", tied to the translator's version) and the driver's
// pipeline cache ("pipelines.bin", handed to the driver only when its header
// names this device). Both are read when the executor begins and written
// back (whole or not at all) when it goes.
#include <string>

#include "platform/gpu/shader_cache.h"
#include "platform/gpu/vulkan/device.h"

namespace plat::gpu::vkexec {

class DiskCaches {
 public:
  explicit DiskCaches(VulkanDevice& vk) : vk_(vk) {}
  ~DiskCaches();
  DiskCaches(const DiskCaches&) = delete;
  DiskCaches& operator=(const DiskCaches&) = delete;

  // Reads what `folder` holds (empty: in memory only) and makes the
  // pipeline cache with it. A file that does not read is said on stderr
  // and left out.
  void Load(const std::string& folder, const std::string& translatorVersion);
  // Writes what changed since Load; `pipelinesCompiled`: the driver's cache
  // may hold more than was read.
  void Save(bool pipelinesCompiled);

  // The translation of a program key kept from an earlier start, or null.
  const CachedTranslation* Find(const std::string& key) const;
  void Add(const std::string& key, CachedTranslation translation);
  // The driver's pipeline cache (null when it could not be made).
  VkPipelineCache PipelineCache() const { return pipelineCache_; }

 private:
  VulkanDevice& vk_;
  std::string folder_;
  std::string translatorVersion_;
  TranslationCache translations_;  // by program key
  bool changed_ = false;
  bool loaded_ = false;
  VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
};

}  // namespace plat::gpu::vkexec
