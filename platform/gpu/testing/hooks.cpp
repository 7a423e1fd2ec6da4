// The GPU layer's test hooks (testing.h): failure injection, device
// settings, draw records, messages and the Vulkan executor beneath a test's
// device. Built into a library of their own that test, fuzz and benchmark
// binaries link (through the fixtures); the game does not.
#include "platform/gpu/testing.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "platform/gpu/detail/core.h"
#include "platform/gpu/vulkan_executor.h"

namespace plat::test {

// Changes either the process-wide configuration or the core behind one device. The functions that
// take a Device hold its core's recursive lock while they read or change it. The Vulkan counters
// go through the executor attached to that core and give zero or an empty result when there is
// none. An executor is attached either from a process-wide pair, one for each validation setting,
// or as one the device owns itself.
void FailGpuCreation(u64 n) {
  gpu::GpuConfig& c = gpu::ProcessGpuConfig();
  // Stored as a running number and not as a countdown: after 40 creations, n = 1 gives 41.
  c.failAt = n ? c.creations.load() + n : 0;
}

u64 GpuCreationCount() { return gpu::ProcessGpuConfig().creations.load(); }

void SetMultisampleQualityLevels(UINT sampleCount, UINT levels) {
  gpu::GpuConfig& c = gpu::ProcessGpuConfig();
  std::lock_guard<std::mutex> lock(c.lock);
  // The slots 0 to 3 stand for 1, 2, 4 and 8 samples; another count changes nothing.
  if (sampleCount == 1 || sampleCount == 2) c.quality[sampleCount - 1] = levels;
  if (sampleCount == 4) c.quality[2] = levels;
  if (sampleCount == 8) c.quality[3] = levels;
}

void SetMaxFeatureLevel(gpu::FeatureLevel level) {
  gpu::GpuConfig& c = gpu::ProcessGpuConfig();
  std::lock_guard<std::mutex> lock(c.lock);
  c.maxLevel = level;
}

void SetAnnotationInterfaceAvailable(bool available) { gpu::ProcessGpuConfig().annotations = available; }

void SetHeadlessDrawRecording(bool records) { gpu::ProcessGpuConfig().headlessRecords = records; }

void ResetGpuConfig() {
  // Cancels a pending failure but leaves the creation count running, so a test has to compare
  // differences and not expect a count from zero.
  FailGpuCreation(0);
  gpu::GpuConfig& c = gpu::ProcessGpuConfig();
  {
    std::lock_guard<std::mutex> lock(c.lock);
    for (UINT& q : c.quality) q = 1;
    c.maxLevel = gpu::FeatureLevel::Level_11_0;
  }
  c.annotations = true;
  c.headlessRecords = true;
}

const gpu::Subresource& SubresourceOf(const gpu::Resource* resource, UINT subresource) {
  auto* r = const_cast<gpu::Resource*>(resource);
  // Settle takes a mutable resource, hence the cast, and runs before the reference is taken.
  gpu::ResourceAccess::Core(r).Settle(r);
  return gpu::ResourceAccess::Sub(resource, subresource);
}

void SetDrawRecording(gpu::Device* device, bool records, bool captureData, size_t limit) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  core->recordDraws = records;
  core->captureData = captureData;
  // Records already kept are not trimmed here, even when the new limit is smaller.
  core->recordLimit = limit;
}

namespace {

// Guards the array below. UseVulkanExecutor takes it after the device's lock; code that needs both
// must keep that order.
std::mutex g_sharedExecutorLock;
// Indexed by the validation flag: 0 without the layer, 1 with it. The array owns the executors,
// and a null slot is filled on demand.
gpu::VulkanExecutor* g_sharedExecutors[2] = {};

// Ends the shared executors before the leak checker runs (its exit handler
// was registered first, so it runs after this one): their driver threads
// would otherwise still run while the checker stops every thread. The driver
// stays loaded so that what it keeps can still be named by its module.
void EndSharedExecutors() {
  // Devices hold these executors without owning them, so none may use its executor once this has
  // run.
  std::lock_guard hold(g_sharedExecutorLock);
  for (gpu::VulkanExecutor*& e : g_sharedExecutors) {
    delete e;
    e = nullptr;
  }
}

// RTLD_NOLOAD finds a library only if it is already loaded, so this has to follow the creation of
// an executor. RTLD_NODELETE then keeps it in memory, and dlclose gives back just the reference
// taken here.
void KeepDriverLoaded() {
  for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
    if (void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

}  // namespace

bool UseVulkanExecutor(gpu::Device* device, bool validation, std::string* why) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  // One executor per process and setting, as a Vulkan instance with the
  // validation layer takes a second or more to make.
  std::lock_guard hold(g_sharedExecutorLock);
  // A reference to the slot, so the assignment below fills the shared array itself.
  gpu::VulkanExecutor*& e = g_sharedExecutors[validation];
  if (!e) {
    // The array takes over ownership through release(). A failed creation leaves the slot null,
    // and the next call tries again.
    e = gpu::VulkanExecutor::Create({.validation = validation, .surfaceExtensions = {}, .cacheFolder = {}}, why).release();
    if (e) {
      KeepDriverLoaded();
      // The static registers the handler once, though two executors may be made, as one run ends
      // both. Exit handlers run in reverse order, so registering after Create puts this one ahead
      // of those registered before it.
      static const bool registered = std::atexit(EndSharedExecutors) == 0;
      (void)registered;
    }
  }
  // The empty deleter keeps a device from destroying an executor that others share. On failure the
  // device is left with no executor, even if it had one before.
  core->executor = e ? std::shared_ptr<gpu::VulkanExecutor>(e, [](gpu::VulkanExecutor*) {}) : nullptr;
  return e != nullptr;
}

bool UseOwnVulkanExecutor(gpu::Device* device, const std::string& cacheFolder, std::string* why) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  // Here the pointer does own the executor, unlike the shared kind, so it is destroyed with its
  // last holder. A failure likewise clears whatever was attached before.
  core->executor = gpu::VulkanExecutor::Create({.validation = false, .surfaceExtensions = {}, .cacheFolder = cacheFolder}, why);
  return core->executor != nullptr;
}

u64 VulkanTranslationCount(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->TranslationCount() : 0;
}

u64 VulkanPipelineCount(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->PipelineCount() : 0;
}

std::vector<std::string> TakeVulkanValidationMessages(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->TakeValidationMessages() : std::vector<std::string>{};
}

u64 VulkanUploadCount(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->UploadCount() : 0;
}

u64 VulkanReadBackBytes(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->ReadBackBytes() : 0;
}

u64 VulkanUploadBytes(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->UploadBytes() : 0;
}

u64 VulkanSubmissionCount(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->SubmissionCount() : 0;
}

void FailVulkanSubmissions(gpu::Device* device, u32 n) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  // Without an executor the request is dropped and not kept for one attached later.
  if (core->executor) core->executor->FailSubmissions(n);
}

u64 VulkanTimestampFrequency(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->TimestampFrequency() : 0;
}

u64 VulkanFramebufferCount(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  return core->executor ? core->executor->CachedFramebufferCount() : 0;
}

VulkanSetCounts VulkanDescriptorSetCounts(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  if (!core->executor) return {};
  // Both counts are read under one hold of the lock, so they belong to the same moment.
  return {core->executor->SetsWritten(), core->executor->SetsReused()};
}

std::vector<gpu::DrawRecord> TakeDrawRecords(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  std::vector<gpu::DrawRecord> out(std::make_move_iterator(core->records.begin()),
                                   std::make_move_iterator(core->records.end()));
  // Moving the records out leaves emptied ones behind; without the clear, the next take would
  // return those as well.
  core->records.clear();
  return out;
}

std::vector<std::string> TakeGpuMessages(gpu::Device* device) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  // The move leaves the member empty, so the next call gives only newer messages. The result is
  // built before the guard lets go of the lock.
  return std::move(core->messages);
}

void HoldGpu(gpu::Device* device, bool hold) {
  gpu::DeviceCore* core = device->Core();
  std::lock_guard<std::recursive_mutex> guard(core->lock);
  core->gpuHeld = hold;
  // The flag is cleared first, then the work submitted in the meantime is completed, still under
  // the lock.
  if (!hold) core->CompleteSubmitted();
}

}  // namespace plat::test
