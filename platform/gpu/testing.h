#pragma once
// Test hooks of the GPU layer: failure injection, GPU progress, draw records,
// the messages a debug layer would print, and device capabilities.
#include <string>
#include <vector>

#include "platform/gpu/context.h"

namespace plat::test {

// The nth creation from now (1: the next) of any device object, device,
// swap chain or DXGI factory fails with E_OUTOFMEMORY; 0 cancels.
void FailGpuCreation(u64 n);
// Creations attempted so far (a test can count a path's creations, then
// fail each of them in turn).
u64 GpuCreationCount();

// While held, nothing handed to the GPU completes: queries stay not done.
void HoldGpu(gpu::Device* device, bool hold);

// Draw records are kept (and data copied into them) by default on the
// headless backend. Records beyond `limit` push out the oldest.
void SetDrawRecording(gpu::Device* device, bool records, bool captureData, size_t limit = 1 << 16);
std::vector<gpu::DrawRecord> TakeDrawRecords(gpu::Device* device);
// Whether devices made from now on the headless backend record draws
// (default yes); a run of the whole program reads none.
void SetHeadlessDrawRecording(bool records);

// Calls the device dropped, with the reason (what a debug layer reports).
std::vector<std::string> TakeGpuMessages(gpu::Device* device);

// Quality levels reported per sample count (1, 2, 4, 8; default 1 each) and
// the highest feature level devices support (default 11_0).
void SetMultisampleQualityLevels(UINT sampleCount, UINT levels);
void SetMaxFeatureLevel(gpu::FeatureLevel level);
// Whether contexts offer the annotation interface (default yes).
void SetAnnotationInterfaceAvailable(bool available);
// Back to the defaults of everything above.
void ResetGpuConfig();

// Puts a Vulkan executor beneath the device (validation layer on when
// asked; one executor per setting serves every device of the process): false with the reason when the machine has no Vulkan device, no
// shader translator or no validation layer.
[[nodiscard]] bool UseVulkanExecutor(gpu::Device* device, bool validation, std::string* why);
// Puts an executor of the device's own beneath it (no validation layer),
// keeping translations and pipelines in `cacheFolder` (a host path; empty:
// in memory only); it goes, writing its caches, with the device.
[[nodiscard]] bool UseOwnVulkanExecutor(gpu::Device* device, const std::string& cacheFolder, std::string* why);
// Programs the executor beneath the device translated (not found in its
// disk cache), and pipelines it compiled (not answered by its pipeline cache).
u64 VulkanTranslationCount(gpu::Device* device);
u64 VulkanPipelineCount(gpu::Device* device);
// The validation layer's warnings and errors since the last call.
std::vector<std::string> TakeVulkanValidationMessages(gpu::Device* device);
// Uploads of resources whose device copy was out of date, since the
// executor beneath the device began (0 without one).
u64 VulkanUploadCount(gpu::Device* device);
// Bytes the executor beneath the device read back from its device copies
// into resources' bytes, since it began (0 without one).
u64 VulkanReadBackBytes(gpu::Device* device);
// Bytes the executor beneath the device uploaded from resources' bytes
// into its device copies, and the batches it submitted, since it began.
u64 VulkanUploadBytes(gpu::Device* device);
u64 VulkanSubmissionCount(gpu::Device* device);
// The next `n` batch submissions of the executor beneath the device fail
// as on a lost device (0: none).
void FailVulkanSubmissions(gpu::Device* device, u32 n);
// Framebuffers the executor beneath the device keeps (they go with the
// last of their views).
u64 VulkanFramebufferCount(gpu::Device* device);
// Descriptor sets the executor beneath the device allocated and wrote,
// and sets a later work of the same batch reused (same layout, views,
// buffers and samplers), since it began.
struct VulkanSetCounts {
  u64 written = 0;
  u64 reused = 0;
};
VulkanSetCounts VulkanDescriptorSetCounts(gpu::Device* device);
// Ticks a second of the GPU time stamps the executor beneath the device
// gives (0 without one, or when its queue keeps no time stamps).
u64 VulkanTimestampFrequency(gpu::Device* device);

// The bytes of a subresource.
const gpu::Subresource& SubresourceOf(const gpu::Resource* resource, UINT subresource);

}  // namespace plat::test
