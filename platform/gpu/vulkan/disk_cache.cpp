// The executor's translations and pipeline cache kept between starts.
#include "platform/gpu/vulkan/disk_cache.h"

#include <cassert>
#include <cstdio>
#include <filesystem>

namespace plat::gpu::vkexec {

namespace {

// A file that cannot be opened gives the same empty vector as an empty one, and Load takes either
// as nothing kept.
std::vector<u8> ReadCacheFile(const std::string& path) {
  std::vector<u8> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  u8 chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Whole or not at all: a temporary file renamed over the old one.
bool WriteCacheFile(const std::string& path, const std::vector<u8>& bytes) {
  const std::string temp = path + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  // Buffered bytes may reach the disk only at fclose, so its result counts as much as fwrite's. It
  // also comes first in the test below, so the file is closed on every path and before the rename.
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Destroys the handle through the borrowed device, so the device must outlive this object. Nothing
// is written here: Save has to be called before.
DiskCaches::~DiskCaches() {
  if (pipelineCache_) vkDestroyPipelineCache(vk_.device, pipelineCache_, nullptr);
}

void DiskCaches::Load(const std::string& folder, const std::string& translatorVersion) {
  assert(vk_.device && !loaded_);  // once, on a device
  loaded_ = true;
  folder_ = folder;
  translatorVersion_ = translatorVersion;
  std::vector<u8> pipelineBytes;
  if (!folder_.empty()) {
    std::string error;
    const std::vector<u8> translations = ReadCacheFile(folder_ + "/translations.bin");  // empty: none yet
    if (!translations.empty() && !ReadTranslationCache(translations, translatorVersion_, &translations_, &error))
      std::fprintf(stderr, "translation cache in %s not read: %s\n", folder_.c_str(), error.c_str());
    pipelineBytes = ReadCacheFile(folder_ + "/pipelines.bin");
    const VkPhysicalDeviceProperties& p = vk_.properties;
    // Cleared bytes lead to an initialDataSize of 0 below, so the driver starts with an empty
    // cache instead of failing.
    if (!PipelineCacheFits(pipelineBytes, p.vendorID, p.deviceID, p.pipelineCacheUUID)) pipelineBytes.clear();
  }
  VkPipelineCacheCreateInfo pcci{};
  pcci.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
  pcci.initialDataSize = pipelineBytes.size();
  pcci.pInitialData = pipelineBytes.empty() ? nullptr : pipelineBytes.data();
  // A failure here is not fatal: the handle stays null and Save then leaves pipelines.bin alone.
  if (vkCreatePipelineCache(vk_.device, &pcci, nullptr, &pipelineCache_) != VK_SUCCESS) pipelineCache_ = VK_NULL_HANDLE;
}

void DiskCaches::Save(bool pipelinesCompiled) {
  // The executor's destructor calls Save whenever a device exists, so also after an Init that
  // failed before Load.
  if (!loaded_) return;
  // Without a compiled pipeline the driver's cache holds what was read.
  const bool pipelines = pipelineCache_ && pipelinesCompiled;
  if (folder_.empty() || (!changed_ && !pipelines)) return;
  std::error_code failed;
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  if (std::filesystem::create_directories(folder_, failed), failed) return;
  if (changed_) (void)WriteCacheFile(folder_ + "/translations.bin", WriteTranslationCache(translations_, translatorVersion_));
  // Asked twice: first for the size, then for the data. The second call sets `size` to the bytes
  // it wrote, which the resize below trims to.
  size_t size = 0;
  if (!pipelines || vkGetPipelineCacheData(vk_.device, pipelineCache_, &size, nullptr) != VK_SUCCESS || !size) return;
  std::vector<u8> data(size);
  if (vkGetPipelineCacheData(vk_.device, pipelineCache_, &size, data.data()) != VK_SUCCESS) return;
  data.resize(size);
  (void)WriteCacheFile(folder_ + "/pipelines.bin", data);
}

const CachedTranslation* DiskCaches::Find(const std::string& key) const {
  auto it = translations_.find(key);
  return it == translations_.end() ? nullptr : &it->second;
}

// Replaces an entry of the same key. The flag makes Save write the whole translation file again.
void DiskCaches::Add(const std::string& key, CachedTranslation translation) {
  translations_[key] = std::move(translation);
  changed_ = true;
}

}  // namespace plat::gpu::vkexec
